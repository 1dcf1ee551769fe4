// AVI video files read over libavformat, libavcodec and libswscale: the first video stream, its header's values
// read field by field, and frames decoded on demand with a cached position.
#include "platform/avi/avi.h"
#include "platform/avi/riff.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

struct PLAT_AviStream {
  AVFormatContext *format = nullptr;
  int index = -1;  // of the first video stream among the file's streams
  PLAT_AviStreamInfo info{};
};

struct PLAT_AviFrameGetter {
  PLAT_AviStream *stream = nullptr;
  AVCodecContext *codec = nullptr;
  AVFrame *decoded = nullptr;    // the frame taken from the decoder last
  AVFrame *pending = nullptr;    // a frame taken from the decoder that lies after the one asked for
  AVFrame *candidate = nullptr;  // the latest frame before the one asked for, while the getter decodes towards it
  AVPacket *packet = nullptr;
  SwsContext *scaler = nullptr;
  // What the scaler writes into: a picture of the library's own layout, whose rows and end carry
  // the padding its vector code may write over; the rows are then copied into the pixels.
  AVFrame *scaled = nullptr;
  uint32_t rawBits = 0;  // the depth of uncompressed pixels, 0 for a compressed stream
  std::vector<uint8_t> pixels;
  PLAT_AviFrame frame{};
  int64_t last = -1;           // the frame number the pixels were delivered for, -1 for none
  int64_t held = -1;           // the number of the decoded frame whose picture is in the pixels, -1 for none
  bool heldIsLatest = false;   // held is the latest frame taken from the decoder but the pending one
  int64_t reached = -1;        // the number of the latest frame taken from the decoder since the last seek
  int64_t pendingNumber = -1;  // the number of pending, -1 when there is none
  int64_t candidateNumber = -1;
  int64_t firstStamp = AV_NOPTS_VALUE;  // the stamp of the first packet sent since the last seek
  int64_t delay = 0;                    // what the decoder's stamps lie behind their frames' numbers
  bool delayKnown = false;
  bool reorders = false;     // the stream shows frames in another order than it stores them: seeks go to its start
  bool drained = false;      // the end of the file was sent to the decoder
  bool endOfStream = false;  // the decoder gave its last frame: it must seek before it decodes again
};

namespace {

std::atomic<int> initCount{0};
int previousLogLevel = AV_LOG_INFO;

// The stream header of the first "vids" stream list of the file's header list: its length, rate and scale as
// written. false when the file holds none where an AVI file keeps it.
bool ReadVideoHeader(const char *fileName, PLAT_AviStreamInfo *info) {
  std::FILE *file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  bool found = false;
  uint8_t riff[12];
  long listBody = 0, strlBody = 0, strhBody = 0;
  uint32_t listSize = 0, strlSize = 0, strhSize = 0;
  if (std::fread(riff, 1, 12, file) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
      std::memcmp(riff + 8, "AVI ", 4) == 0 &&
      PLAT_RiffFindChunk(file, 12, 12 + static_cast<long>(PLAT_RiffLe32(riff + 4)), "LIST", "hdrl", &listBody,
                         &listSize)) {
    long at = listBody + 4;
    const long listEnd = listBody + static_cast<long>(listSize);
    while (!found && PLAT_RiffFindChunk(file, at, listEnd, "LIST", "strl", &strlBody, &strlSize)) {
      uint8_t strh[36];
      if (PLAT_RiffFindChunk(file, strlBody + 4, strlBody + static_cast<long>(strlSize), "strh", nullptr, &strhBody,
                             &strhSize) &&
          strhSize >= 36 && std::fseek(file, strhBody, SEEK_SET) == 0 && std::fread(strh, 1, 36, file) == 36 &&
          std::memcmp(strh, "vids", 4) == 0) {
        info->scale = PLAT_RiffLe32(strh + 20);
        info->rate = PLAT_RiffLe32(strh + 24);
        info->length = PLAT_RiffLe32(strh + 32);
        found = true;
      }
      at = strlBody + static_cast<long>(strlSize) + (strlSize & 1);
    }
  }
  std::fclose(file);
  return found;
}

AVStream *StreamOf(const PLAT_AviFrameGetter *getter) { return getter->stream->format->streams[getter->stream->index]; }

// The depth a frame is delivered in: uncompressed pixels keep theirs, decoded ones have 32 bits with alpha, else 24.
uint32_t BitCountOf(const PLAT_AviFrameGetter *getter, AVPixelFormat format) {
  if (getter->rawBits != 0) return getter->rawBits;
  const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
}

// Converts the decoded frame into the getter's pixels: red first, rows bottom first, no padding.
bool Deliver(PLAT_AviFrameGetter *getter) {
  AVFrame *decoded = getter->decoded;
  const uint32_t width = static_cast<uint32_t>(decoded->width), height = static_cast<uint32_t>(decoded->height);
  const uint32_t bitCount = BitCountOf(getter, static_cast<AVPixelFormat>(decoded->format));
  getter->frame = PLAT_AviFrame{width, height, bitCount, nullptr};
  AVPixelFormat target;
  switch (bitCount) {
    case 16:
      target = AV_PIX_FMT_RGB555LE;
      break;
    case 24:
      target = AV_PIX_FMT_RGB24;
      break;
    case 32:
      target = AV_PIX_FMT_RGBA;
      break;
    default:
      return true;  // a depth the getter does not convert: the frame without pixels
  }
  if (width == 0 || height == 0) return false;
  const size_t rowBytes = static_cast<size_t>(width) * (bitCount / 8);
  AVFrame *scaled = getter->scaled;
  if (scaled->width != decoded->width || scaled->height != decoded->height || scaled->format != target) {
    av_frame_unref(scaled);
    scaled->width = decoded->width;
    scaled->height = decoded->height;
    scaled->format = target;
    if (av_frame_get_buffer(scaled, 0) < 0) {
      av_frame_unref(scaled);
      return false;
    }
  }
  getter->scaler =
      sws_getCachedContext(getter->scaler, decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                           decoded->width, decoded->height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (getter->scaler == nullptr) return false;
  if (sws_scale(getter->scaler, decoded->data, decoded->linesize, 0, decoded->height, scaled->data,
                scaled->linesize) != decoded->height)
    return false;
  // The decoder gives the top row first; the pixels hold the bottom row first, rows without padding.
  getter->pixels.resize(rowBytes * height);
  for (uint32_t row = 0; row < height; row++)
    std::memcpy(getter->pixels.data() + static_cast<size_t>(height - 1 - row) * rowBytes,
                scaled->data[0] + static_cast<ptrdiff_t>(row) * scaled->linesize[0], rowBytes);
  if (bitCount == 16) {
    // x-5-5-5 with red on top becomes 5-5-5-1, the one bit opaque.
    for (size_t i = 0; i + 1 < getter->pixels.size(); i += 2) {
      const uint16_t value = static_cast<uint16_t>(getter->pixels[i] | (getter->pixels[i + 1] << 8));
      const uint16_t packed = static_cast<uint16_t>(((value & 0x7FFF) << 1) | 1);
      getter->pixels[i] = static_cast<uint8_t>(packed & 0xFF);
      getter->pixels[i + 1] = static_cast<uint8_t>(packed >> 8);
    }
  }
  getter->frame.bits = getter->pixels.data();
  return true;
}

int64_t StartOf(const AVStream *stream) { return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time; }

// The frame number of the frame just decoded: its time stamp in the stream's frame units, less what the decoder's
// stamps lag behind after a seek (a decoder that reorders frames gives each the stamp of a later packet), else the
// one after the last; numbers always grow, so that a file of bad stamps still ends.
int64_t NumberOf(PLAT_AviFrameGetter *getter) {
  const int64_t stamp = getter->decoded->best_effort_timestamp;
  int64_t number = getter->reached + 1;
  if (stamp != AV_NOPTS_VALUE) {
    const int64_t start = StartOf(StreamOf(getter));
    if (!getter->delayKnown) {
      getter->delay = getter->firstStamp == AV_NOPTS_VALUE ? 0 : stamp - getter->firstStamp;
      if (getter->delay < 0) getter->delay = 0;
      getter->delayKnown = true;
    }
    number = stamp - start - getter->delay;
  }
  if (number <= getter->reached) number = getter->reached + 1;
  return number;
}

// Takes the next frame from the decoder into decoded (the pending one first), feeding it the stream's packets; empty
// packets (the chunks of repeated frames) are passed over. false at the end of the stream.
bool TakeNext(PLAT_AviFrameGetter *getter, int64_t *number) {
  if (getter->pendingNumber >= 0) {
    av_frame_unref(getter->decoded);
    av_frame_move_ref(getter->decoded, getter->pending);
    *number = getter->pendingNumber;
    getter->pendingNumber = -1;
    return true;
  }
  for (;;) {
    av_frame_unref(getter->decoded);
    const int received = avcodec_receive_frame(getter->codec, getter->decoded);
    if (received == 0) {
      if (getter->codec->has_b_frames > 0) getter->reorders = true;
      *number = NumberOf(getter);
      getter->reached = *number;
      return true;
    }
    if (received != AVERROR(EAGAIN) || getter->drained) {
      getter->endOfStream = true;  // drained or broken: the next frame seeks
      return false;
    }
    const int read = av_read_frame(getter->stream->format, getter->packet);
    if (read < 0) {
      avcodec_send_packet(getter->codec, nullptr);
      getter->drained = true;
      continue;
    }
    if (getter->packet->stream_index == getter->stream->index && getter->packet->size > 0) {
      if (getter->firstStamp == AV_NOPTS_VALUE)
        getter->firstStamp = getter->packet->dts != AV_NOPTS_VALUE ? getter->packet->dts : getter->packet->pts;
      avcodec_send_packet(getter->codec, getter->packet);  // a packet the decoder refuses is passed over
    }
    av_packet_unref(getter->packet);
  }
}

// Moves the file to the key frame at or before the position and empties the decoder; what it had decoded is gone,
// but the pixels stay as they are.
bool SeekTo(PLAT_AviFrameGetter *getter, int64_t position) {
  AVStream *stream = StreamOf(getter);
  const int64_t start = StartOf(stream);
  if (av_seek_frame(getter->stream->format, getter->stream->index, position + start, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(getter->stream->format, getter->stream->index, start, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  avcodec_flush_buffers(getter->codec);
  av_frame_unref(getter->pending);
  av_frame_unref(getter->candidate);
  getter->pendingNumber = -1;
  getter->candidateNumber = -1;
  getter->reached = -1;
  getter->firstStamp = AV_NOPTS_VALUE;
  getter->delayKnown = false;
  getter->drained = false;
  getter->endOfStream = false;
  getter->heldIsLatest = false;
  return true;
}

// The pixels of the frame asked for: the candidate's picture, the latest frame taken from the decoder before the
// pending one, converted unless it is the one in the pixels already.
const PLAT_AviFrame *DeliverCandidate(PLAT_AviFrameGetter *getter, int64_t wanted) {
  if (getter->candidateNumber >= 0) {
    av_frame_unref(getter->decoded);
    av_frame_move_ref(getter->decoded, getter->candidate);
    const int64_t number = getter->candidateNumber;
    getter->candidateNumber = -1;
    getter->held = -1;
    getter->heldIsLatest = false;
    const bool delivered = Deliver(getter);
    av_frame_unref(getter->decoded);
    if (!delivered) return nullptr;
    getter->held = number;
  }
  getter->heldIsLatest = true;
  getter->last = wanted;
  return &getter->frame;
}

// The key frame at or before the position, as the file's index knows it; -1 when it knows none.
int64_t KeyFrameBefore(PLAT_AviFrameGetter *getter, int64_t position) {
  AVStream *stream = StreamOf(getter);
  const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  const int entry = av_index_search_timestamp(stream, position + start, AVSEEK_FLAG_BACKWARD);
  if (entry < 0) return -1;
  const AVIndexEntry *key = avformat_index_get_entry(stream, entry);
  return key == nullptr ? -1 : key->timestamp - start;
}

}  // namespace

uint32_t PLAT_AviFileInit() {
  if (initCount.fetch_add(1) == 0) {
    previousLogLevel = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
  }
  return 1;
}

uint32_t PLAT_AviFileExit() {
  if (initCount.load() > 0 && initCount.fetch_sub(1) == 1) av_log_set_level(previousLogLevel);
  return 1;
}

uint32_t PLAT_AviStreamOpenFromFile(PLAT_AviStream **stream, const char *fileName) {
  if (stream == nullptr) return 0;
  *stream = nullptr;
  if (fileName == nullptr) return 0;
  PLAT_AviStream *opened = new (std::nothrow) PLAT_AviStream();
  if (opened == nullptr) return 0;
  const AVInputFormat *avi = av_find_input_format("avi");
  if (avi == nullptr || avformat_open_input(&opened->format, fileName, avi, nullptr) < 0) {
    delete opened;
    return 0;
  }
  for (unsigned i = 0; i < opened->format->nb_streams; i++) {
    if (opened->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      opened->index = static_cast<int>(i);
      break;
    }
  }
  if (opened->index < 0) {
    avformat_close_input(&opened->format);
    delete opened;
    return 0;
  }
  // Only this stream's packets are read.
  for (unsigned i = 0; i < opened->format->nb_streams; i++)
    if (static_cast<int>(i) != opened->index) opened->format->streams[i]->discard = AVDISCARD_ALL;
  if (!ReadVideoHeader(fileName, &opened->info)) {
    const AVStream *video = opened->format->streams[opened->index];
    opened->info.length =
        video->nb_frames > 0 && video->nb_frames <= UINT32_MAX ? static_cast<uint32_t>(video->nb_frames) : 0;
    opened->info.scale = static_cast<uint32_t>(video->time_base.num);
    opened->info.rate = static_cast<uint32_t>(video->time_base.den);
  }
  *stream = opened;
  return 1;
}

uint32_t PLAT_AviStreamInfoGet(PLAT_AviStream *stream, PLAT_AviStreamInfo *info) {
  if (stream == nullptr || info == nullptr) return 0;
  *info = stream->info;
  return 1;
}

PLAT_AviFrameGetter *PLAT_AviStreamGetFrameOpen(PLAT_AviStream *stream) {
  if (stream == nullptr) return nullptr;
  const AVCodecParameters *parameters = stream->format->streams[stream->index]->codecpar;
  const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) return nullptr;
  PLAT_AviFrameGetter *getter = new (std::nothrow) PLAT_AviFrameGetter();
  if (getter == nullptr) return nullptr;
  getter->stream = stream;
  getter->codec = avcodec_alloc_context3(decoder);
  getter->decoded = av_frame_alloc();
  getter->pending = av_frame_alloc();
  getter->candidate = av_frame_alloc();
  getter->scaled = av_frame_alloc();
  getter->packet = av_packet_alloc();
  if (getter->codec == nullptr || getter->decoded == nullptr || getter->pending == nullptr ||
      getter->candidate == nullptr || getter->scaled == nullptr || getter->packet == nullptr ||
      avcodec_parameters_to_context(getter->codec, parameters) < 0 ||
      avcodec_open2(getter->codec, decoder, nullptr) < 0) {
    PLAT_AviStreamGetFrameClose(getter);
    return nullptr;
  }
  // Uncompressed bitmaps (no compression code, or bit fields) keep their depth, as a bitmap of the file states it.
  if (parameters->codec_id == AV_CODEC_ID_RAWVIDEO && (parameters->codec_tag == 0 || parameters->codec_tag == 3))
    getter->rawBits =
        parameters->bits_per_coded_sample > 0 ? static_cast<uint32_t>(parameters->bits_per_coded_sample) : 24;
  // The first frame is decoded now and kept: from then on the getter knows whether the stream reorders its frames
  // before it seeks anywhere.
  getter->reorders = parameters->video_delay > 0;
  int64_t first = -1;
  if (TakeNext(getter, &first)) {
    av_frame_move_ref(getter->pending, getter->decoded);
    getter->pendingNumber = first;
  }
  return getter;
}

const PLAT_AviFrame *PLAT_AviStreamGetFrame(PLAT_AviFrameGetter *getter, uint32_t position) {
  if (getter == nullptr) return nullptr;
  const int64_t wanted = position;
  if (getter->stream->info.length > 0 && wanted >= getter->stream->info.length) return nullptr;
  if (wanted == getter->last) return &getter->frame;
  // A frame whose chunk is empty repeats the picture before it: the one in the pixels, when the next picture the
  // decoder gave lies after the frame, or the stream ended behind it.
  if (getter->heldIsLatest && getter->held <= wanted &&
      (wanted == getter->held || getter->pendingNumber > wanted ||
       (getter->endOfStream && getter->pendingNumber < 0))) {
    getter->last = wanted;
    return &getter->frame;
  }
  getter->last = -1;
  // Forward from where the decoder stands, unless the frame lies behind it or a key frame lies between; a stream
  // that reorders its frames is decoded from its start, since its key frames are not where its numbers are.
  const int64_t next = getter->pendingNumber >= 0 ? getter->pendingNumber : getter->reached + 1;
  const bool forward = !getter->endOfStream && wanted >= next;
  if (!forward || (!getter->reorders && KeyFrameBefore(getter, wanted) > next)) {
    if (!SeekTo(getter, getter->reorders ? 0 : wanted)) return nullptr;
  }
  // The picture in the pixels answers while no later frame at or before the one asked for comes.
  bool haveCandidate = getter->heldIsLatest && getter->pendingNumber < 0 && getter->held <= wanted;
  for (;;) {
    int64_t number = -1;
    if (!TakeNext(getter, &number)) return haveCandidate ? DeliverCandidate(getter, wanted) : nullptr;
    if (number < wanted) {
      av_frame_unref(getter->candidate);
      av_frame_move_ref(getter->candidate, getter->decoded);
      getter->candidateNumber = number;
      haveCandidate = true;
      continue;
    }
    if (number == wanted) {
      av_frame_unref(getter->candidate);
      av_frame_move_ref(getter->candidate, getter->decoded);
      getter->candidateNumber = number;
      return DeliverCandidate(getter, wanted);
    }
    // A frame after the one asked for: kept for the next call.
    av_frame_unref(getter->pending);
    av_frame_move_ref(getter->pending, getter->decoded);
    getter->pendingNumber = number;
    return haveCandidate ? DeliverCandidate(getter, wanted) : nullptr;
  }
}

void PLAT_AviStreamGetFrameClose(PLAT_AviFrameGetter *getter) {
  if (getter == nullptr) return;
  sws_freeContext(getter->scaler);
  av_packet_free(&getter->packet);
  av_frame_free(&getter->decoded);
  av_frame_free(&getter->pending);
  av_frame_free(&getter->candidate);
  av_frame_free(&getter->scaled);
  avcodec_free_context(&getter->codec);
  delete getter;
}

void PLAT_AviStreamRelease(PLAT_AviStream *stream) {
  if (stream == nullptr) return;
  avformat_close_input(&stream->format);
  delete stream;
}
