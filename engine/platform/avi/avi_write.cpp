// AVI video files written over libavformat: one stream of uncompressed 24-bit bitmaps, rows bottom first and padded
// to four bytes, written frame by frame under a byte limit that keeps every size and offset of the file in 32 bits.
#include "platform/avi/avi.h"
#include "platform/avi/riff.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
}

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

struct PLAT_AviFile {
  AVFormatContext *format = nullptr;
  std::string name;
  uint64_t limit = 0;
  bool hasStream = false;
  bool headerWritten = false;
  uint32_t scale = 0, rate = 0;
  uint32_t frameBytes = 0;  // the bitmap header's image size
  uint32_t next = 0;        // the first position not written yet
  uint64_t chunks = 0;      // chunks written to the stream, the empty ones included
};

struct PLAT_AviOutStream {
  PLAT_AviFile *file = nullptr;
  bool compressed = false;  // the stream the frames are written through
};

namespace {

constexpr uint64_t DefaultByteLimit = 0xFFFFFFFFull;
std::atomic<uint64_t> byteLimit{DefaultByteLimit};

// What the file's close adds at most beyond its chunks and their index entries: the ends of its RIFF lists and the
// header's updates.
constexpr uint64_t CloseReserve = 8192;
// Index bytes a chunk costs at the file's close: its entry in the file's index and in its list's own index.
constexpr uint64_t IndexBytesPerChunk = 24;

uint16_t Le16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

uint64_t PaddedFrameBytes(uint32_t width, uint32_t height) {
  return ((static_cast<uint64_t>(width) * 24 + 31) / 32) * 4 * height;
}

void NoRelease(void *, uint8_t *) {}

// The bitmap header the library writes counts rows without their padding: its image size becomes the padded one, as
// the frames are.
void DeclarePaddedImageSize(const std::string &name, uint32_t frameBytes) {
  std::FILE *file = std::fopen(name.c_str(), "r+b");
  if (file == nullptr) return;
  uint8_t riff[12];
  long hdrl = 0, strl = 0, strf = 0;
  uint32_t hdrlSize = 0, strlSize = 0, strfSize = 0;
  if (std::fread(riff, 1, 12, file) == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
      PLAT_RiffFindChunk(file, 12, 12 + static_cast<long>(PLAT_RiffLe32(riff + 4)), "LIST", "hdrl", &hdrl, &hdrlSize) &&
      PLAT_RiffFindChunk(file, hdrl + 4, hdrl + static_cast<long>(hdrlSize), "LIST", "strl", &strl, &strlSize) &&
      PLAT_RiffFindChunk(file, strl + 4, strl + static_cast<long>(strlSize), "strf", nullptr, &strf, &strfSize) &&
      strfSize >= 40) {
    const uint8_t value[4] = {static_cast<uint8_t>(frameBytes), static_cast<uint8_t>(frameBytes >> 8),
                              static_cast<uint8_t>(frameBytes >> 16), static_cast<uint8_t>(frameBytes >> 24)};
    if (std::fseek(file, strf + 20, SEEK_SET) == 0) std::fwrite(value, 1, 4, file);
  }
  std::fclose(file);
}

bool WritePacket(PLAT_AviFile *file, uint32_t position, const void *buffer, uint32_t bytes) {
  AVPacket *packet = av_packet_alloc();
  if (packet == nullptr) return false;
  if (bytes > 0) {
    // The caller's frame is written as it lies, without a copy.
    packet->buf = av_buffer_create(static_cast<uint8_t *>(const_cast<void *>(buffer)), static_cast<int>(bytes),
                                   NoRelease, nullptr, AV_BUFFER_FLAG_READONLY);
    if (packet->buf == nullptr) {
      av_packet_free(&packet);
      return false;
    }
    packet->data = packet->buf->data;
    packet->size = static_cast<int>(bytes);
  }
  packet->stream_index = 0;
  packet->pts = packet->dts = position;
  packet->duration = 1;
  packet->flags = AV_PKT_FLAG_KEY;
  const int written = av_write_frame(file->format, packet);
  av_packet_free(&packet);
  if (written < 0 || file->format->pb->error < 0) return false;
  file->chunks++;
  return true;
}

}  // namespace

void PLAT_AviSetFileByteLimit(uint64_t bytes) { byteLimit.store(bytes == 0 ? DefaultByteLimit : bytes); }

uint32_t PLAT_AviFileOpenWrite(PLAT_AviFile **file, const char *fileName) {
  if (file == nullptr) return 0;
  *file = nullptr;
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  PLAT_AviFile *opened = new (std::nothrow) PLAT_AviFile();
  if (opened == nullptr) return 0;
  opened->name = fileName;
  opened->limit = byteLimit.load();
  // The name is a file's, never a protocol's.
  const std::string url = "file:" + opened->name;
  if (avformat_alloc_output_context2(&opened->format, nullptr, "avi", nullptr) < 0 || opened->format == nullptr ||
      avio_open(&opened->format->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
    avformat_free_context(opened->format);
    delete opened;
    return 0;
  }
  *file = opened;
  return 1;
}

uint32_t PLAT_AviFileCreateStream(PLAT_AviFile *file, PLAT_AviOutStream **stream, const PLAT_AviStreamHeader *header) {
  if (stream == nullptr) return 0;
  *stream = nullptr;
  if (file == nullptr || header == nullptr || file->hasStream || std::memcmp(header->type, "vids", 4) != 0 ||
      header->scale == 0 || header->rate == 0 || header->scale > INT_MAX || header->rate > INT_MAX)
    return 0;
  PLAT_AviOutStream *created = new (std::nothrow) PLAT_AviOutStream();
  if (created == nullptr) return 0;
  AVStream *video = avformat_new_stream(file->format, nullptr);
  if (video == nullptr) {
    delete created;
    return 0;
  }
  video->time_base = AVRational{static_cast<int>(header->scale), static_cast<int>(header->rate)};
  video->avg_frame_rate = AVRational{static_cast<int>(header->rate), static_cast<int>(header->scale)};
  video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  file->hasStream = true;
  file->scale = header->scale;
  file->rate = header->rate;
  created->file = file;
  *stream = created;
  return 1;
}

uint32_t PLAT_AviSaveOptions(PLAT_AviOutStream *stream, PLAT_AviCompressOptions *options) {
  if (stream == nullptr || options == nullptr) return 0;
  *options = PLAT_AviCompressOptions{};
  std::memcpy(options->handler, "DIB ", 4);
  return 1;
}

uint32_t PLAT_AviMakeCompressedStream(PLAT_AviOutStream **compressed, PLAT_AviOutStream *stream,
                                      const PLAT_AviCompressOptions *options) {
  if (compressed == nullptr) return 0;
  *compressed = nullptr;
  static const char none[4] = {0, 0, 0, 0};
  if (stream == nullptr || options == nullptr || stream->compressed ||
      (std::memcmp(options->handler, "DIB ", 4) != 0 && std::memcmp(options->handler, none, 4) != 0))
    return 0;
  PLAT_AviOutStream *made = new (std::nothrow) PLAT_AviOutStream();
  if (made == nullptr) return 0;
  made->file = stream->file;
  made->compressed = true;
  *compressed = made;
  return 1;
}

uint32_t PLAT_AviStreamSetFormat(PLAT_AviOutStream *stream, uint32_t position, const void *format, uint32_t size) {
  if (stream == nullptr || format == nullptr || position != 0 || size != 40) return 0;
  PLAT_AviFile *file = stream->file;
  if (file->headerWritten) return 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(format);
  const uint32_t headerSize = PLAT_RiffLe32(bytes), compression = PLAT_RiffLe32(bytes + 16),
                 sizeImage = PLAT_RiffLe32(bytes + 20);
  const int32_t width = static_cast<int32_t>(PLAT_RiffLe32(bytes + 4)),
                height = static_cast<int32_t>(PLAT_RiffLe32(bytes + 8));
  const uint16_t planes = Le16(bytes + 12), bitCount = Le16(bytes + 14);
  if (headerSize != 40 || width <= 0 || height <= 0 || planes != 1 || bitCount != 24 || compression != 0) return 0;
  const uint64_t padded = PaddedFrameBytes(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (padded > INT_MAX || (sizeImage != 0 && sizeImage != padded)) return 0;
  AVCodecParameters *parameters = file->format->streams[0]->codecpar;
  parameters->codec_id = AV_CODEC_ID_RAWVIDEO;
  parameters->codec_tag = 0;
  parameters->format = AV_PIX_FMT_BGR24;
  parameters->width = width;
  parameters->height = height;
  parameters->bits_per_coded_sample = 24;
  AVDictionary *options = nullptr;
  av_dict_set(&options, "flipped_raw_rgb", "1", 0);  // the rows come bottom first, as a positive height says
  const int written = avformat_write_header(file->format, &options);
  av_dict_free(&options);
  if (written < 0 || file->format->pb->error < 0) return 0;
  file->headerWritten = true;
  file->frameBytes = static_cast<uint32_t>(padded);
  return 1;
}

uint32_t PLAT_AviStreamWrite(PLAT_AviOutStream *stream, uint32_t position, uint32_t samples, const void *buffer,
                             uint64_t bytes, uint32_t) {
  if (stream == nullptr || buffer == nullptr || samples != 1) return 0;
  PLAT_AviFile *file = stream->file;
  if (!file->headerWritten || bytes != file->frameBytes || position < file->next) return 0;
  // The file as it will be once closed with this frame: the chunks written so far, the empty chunks of the skipped
  // positions and this one, each with its index entries.
  const uint64_t skipped = position - file->next;
  const int64_t now = avio_tell(file->format->pb);
  if (now < 0) return 0;
  const uint64_t projected = static_cast<uint64_t>(now) + skipped * 8 + 8 + bytes + (bytes & 1) +
                             (file->chunks + skipped + 1) * IndexBytesPerChunk + CloseReserve;
  if (projected > file->limit) return 0;
  for (uint32_t empty = file->next; empty < position; empty++)
    if (!WritePacket(file, empty, nullptr, 0)) return 0;
  file->next = position;
  if (!WritePacket(file, position, buffer, static_cast<uint32_t>(bytes))) return 0;
  file->next = position + 1;
  return 1;
}

void PLAT_AviOutStreamRelease(PLAT_AviOutStream *stream) { delete stream; }

void PLAT_AviFileRelease(PLAT_AviFile *file) {
  if (file == nullptr) return;
  const bool finished = file->headerWritten && av_write_trailer(file->format) == 0;
  avio_closep(&file->format->pb);
  avformat_free_context(file->format);
  if (finished) DeclarePaddedImageSize(file->name, file->frameBytes);
  delete file;
}
