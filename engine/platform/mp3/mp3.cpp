// MPEG audio streams over libmpg123's feed decoder, and the frame scan over its reader; the only unit that includes
// the library's header.
#include "platform/mp3/mp3.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <mpg123.h>

// Decodes compressed MPEG audio to 16-bit PCM in one fixed format, and separately counts the PCM
// bytes that a whole source would give. A stream pairs a libmpg123 feed handle with a byte store:
// conversion feeds the handle and appends decoded frames to Waiting, and taking copies them out
// from Taken onwards. The scan needs no stream: it makes its own handle, whose reads and seeks
// reach the caller's routine through a ScanSource. No lock guards a stream, so calls on one stream
// must not overlap.
struct PLAT_Mp3Stream {
  mpg123_handle *Handle = nullptr;
  std::vector<unsigned char> Waiting;  // decoded PCM; the bytes before Taken are gone
  size_t Taken = 0;
};

namespace {

// Libraries before 1.27 want one call before the first handle; later ones take it as a no-op.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

// A handle that decodes quietly (its diagnostics would go to stderr) to the one output format.
mpg123_handle *NewHandle(const PLAT_Mp3Format *format, uint32_t *result) {
  InitLibrary();
  int error = MPG123_OK;
  mpg123_handle *handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) {
    *result = error == MPG123_OUT_OF_MEM ? PLAT_Mp3NoMemory : PLAT_Mp3Error;
    return nullptr;
  }
  // The format table is cleared before the one format is added, so the decoder has no other output
  // to choose; in the reverse order the clearing would remove it too.
  if (mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK || mpg123_format_none(handle) != MPG123_OK ||
      mpg123_format(handle, static_cast<long>(format->Rate), static_cast<int>(format->Channels),
                    MPG123_ENC_SIGNED_16) != MPG123_OK) {
    mpg123_delete(handle);
    *result = PLAT_Mp3BadFormat;
    return nullptr;
  }
  *result = PLAT_Mp3Ok;
  return handle;
}

// The upper bound keeps the rate positive when NewHandle casts it to long, even where long has 32
// bits.
bool UsableFormat(const PLAT_Mp3Format *format) {
  return format != nullptr && (format->Channels == 1 || format->Channels == 2) && format->Rate > 0 &&
         format->Rate <= 0x7FFFFFFFu;
}

// The frame scan's reader: the caller's routine behind the library's read and seek calls.
struct ScanSource {
  PLAT_Mp3ReadRoutine Read;
  void *Context;
  uint64_t Length;
  // Next byte to read; a seek may leave it past Length, which reads as the end.
  uint64_t Offset;
};

mpg123_ssize_t ScanRead(void *handle, void *bytes, size_t count) {
  ScanSource *source = static_cast<ScanSource *>(handle);
  // Without the comparison an Offset of 1200 in a Length of 1000 would wrap to a huge unsigned
  // remainder instead of giving 0.
  const uint64_t left = source->Offset < source->Length ? source->Length - source->Offset : 0;
  uint64_t wanted = count < left ? count : left;
  // The cap keeps the count within the routine's 32-bit parameter and the result positive in a
  // signed size; a larger request is answered short.
  if (wanted > 0x40000000u) wanted = 0x40000000u;
  const uint32_t got =
      wanted > 0 ? source->Read(source->Context, source->Offset, bytes, static_cast<uint32_t>(wanted)) : 0;
  // Advances by what was delivered, not by what was asked, so after a short read the next one
  // continues at the right byte.
  source->Offset += got;
  return static_cast<mpg123_ssize_t>(got);
}

// Only moves Offset and reads nothing. With a Length of 1000, SEEK_END and -128 give 872; an
// unknown whence or a target before the start returns -1 and leaves the position alone.
off_t ScanSeek(void *handle, off_t offset, int whence) {
  ScanSource *source = static_cast<ScanSource *>(handle);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(source->Offset)
                       : whence == SEEK_END ? static_cast<int64_t>(source->Length)
                                            : -1;
  if (base < 0 || base + offset < 0) return -1;
  source->Offset = static_cast<uint64_t>(base + offset);
  return static_cast<off_t>(source->Offset);
}

}  // namespace

uint32_t PLAT_Mp3GetVersion() {
  unsigned major = 0, minor = 0, build = 0;
#if MPG123_API_VERSION >= 48
  mpg123_distversion(&major, &minor, &build);
#else
  std::sscanf(PLAT_MP3_LIBRARY_VERSION, "%u.%u.%u", &major, &minor, &build);
#endif
  // Version 1.32.3 packs to 0x01200003.
  return (major & 0xFFu) << 24 | (minor & 0xFFu) << 16 | (build & 0xFFFFu);
}

uint32_t PLAT_Mp3SuggestFormat(const PLAT_Mp3Format *format) {
  if (!UsableFormat(format)) return PLAT_Mp3BadFormat;
  uint32_t result = PLAT_Mp3Ok;
  mpg123_handle *handle = NewHandle(format, &result);
  if (handle != nullptr) mpg123_delete(handle);
  return result;
}

uint32_t PLAT_Mp3Open(PLAT_Mp3Stream **stream, const PLAT_Mp3Format *format) {
  if (stream == nullptr) return PLAT_Mp3Error;
  *stream = nullptr;
  if (!UsableFormat(format)) return PLAT_Mp3BadFormat;
  uint32_t result = PLAT_Mp3Ok;
  mpg123_handle *handle = NewHandle(format, &result);
  if (handle == nullptr) return result;
  PLAT_Mp3Stream *opened = new (std::nothrow) PLAT_Mp3Stream;
  // The feed is opened only if the allocation succeeded; both failures share the cleanup, as
  // deleting a null pointer does nothing.
  if (opened == nullptr || mpg123_open_feed(handle) != MPG123_OK) {
    delete opened;
    mpg123_delete(handle);
    return opened == nullptr ? PLAT_Mp3NoMemory : PLAT_Mp3Error;
  }
  opened->Handle = handle;
  *stream = opened;
  return PLAT_Mp3Ok;
}

uint32_t PLAT_Mp3Convert(PLAT_Mp3Stream *stream, const void *bytes, uint32_t count) {
  if (stream == nullptr || (bytes == nullptr && count > 0)) return PLAT_Mp3Error;
  if (count > 0 && mpg123_feed(stream->Handle, static_cast<const unsigned char *>(bytes), count) != MPG123_OK)
    return PLAT_Mp3NoMemory;
  for (;;) {
    off_t frame = 0;
    unsigned char *pcm = nullptr;
    size_t size = 0;
    const int decoded = mpg123_decode_frame(stream->Handle, &frame, &pcm, &size);
    if (decoded == MPG123_NEED_MORE) return PLAT_Mp3Ok;
    // Announces a format and brings no PCM; the output format is fixed, so there is nothing to
    // adapt.
    if (decoded == MPG123_NEW_FORMAT) continue;
    if (decoded != MPG123_OK) return decoded == MPG123_OUT_OF_MEM ? PLAT_Mp3NoMemory : PLAT_Mp3BadData;
    if (size == 0) continue;
    try {
      // The PCM lies in the handle's own buffer, which the next decode reuses, so it is copied out
      // now.
      stream->Waiting.insert(stream->Waiting.end(), pcm, pcm + size);
    } catch (const std::bad_alloc &) {
      return PLAT_Mp3NoMemory;
    }
  }
}

uint32_t PLAT_Mp3GetSize(PLAT_Mp3Stream *stream, uint32_t *size) {
  if (stream == nullptr || size == nullptr) return PLAT_Mp3Error;
  const size_t waiting = stream->Waiting.size() - stream->Taken;
  // A backlog beyond 32 bits is refused rather than reported truncated; PLAT_Mp3Take can still
  // drain it in pieces.
  if (waiting > 0xFFFFFFFFu) return PLAT_Mp3Error;
  *size = static_cast<uint32_t>(waiting);
  return PLAT_Mp3Ok;
}

uint32_t PLAT_Mp3Take(PLAT_Mp3Stream *stream, void *bytes, uint32_t size, uint32_t *moved) {
  if (stream == nullptr || moved == nullptr || (bytes == nullptr && size > 0)) return PLAT_Mp3Error;
  const size_t waiting = stream->Waiting.size() - stream->Taken;
  // With 5000 bytes waiting and room for 4096, the first call moves 4096 and the next the
  // remaining 904, which empties the store.
  const size_t n = size < waiting ? size : waiting;
  if (n > 0) std::memcpy(bytes, stream->Waiting.data() + stream->Taken, n);
  stream->Taken += n;
  // The store is emptied whole once taken, so it never moves what waits.
  if (stream->Taken == stream->Waiting.size()) {
    stream->Waiting.clear();
    stream->Taken = 0;
  }
  *moved = static_cast<uint32_t>(n);
  return PLAT_Mp3Ok;
}

uint32_t PLAT_Mp3Reset(PLAT_Mp3Stream *stream) {
  if (stream == nullptr) return PLAT_Mp3Error;
  // Waiting and Taken are reset together: a Taken beyond the store's size would make the waiting
  // count wrap.
  stream->Waiting.clear();
  stream->Taken = 0;
  // A new feed keeps the handle's output format and starts the decoder afresh.
  return mpg123_open_feed(stream->Handle) == MPG123_OK ? PLAT_Mp3Ok : PLAT_Mp3Error;
}

uint32_t PLAT_Mp3Close(PLAT_Mp3Stream *stream) {
  if (stream == nullptr) return PLAT_Mp3Error;
  mpg123_delete(stream->Handle);
  delete stream;
  return PLAT_Mp3Ok;
}

uint32_t PLAT_Mp3Scan(PLAT_Mp3ReadRoutine read, void *context, uint64_t length, const PLAT_Mp3Format *format,
                      uint64_t *bytes) {
  if (read == nullptr || bytes == nullptr) return PLAT_Mp3Error;
  *bytes = 0;
  if (!UsableFormat(format)) return PLAT_Mp3BadFormat;
  uint32_t result = PLAT_Mp3Ok;
  mpg123_handle *handle = NewHandle(format, &result);
  if (handle == nullptr) return result;
  // The handle keeps a pointer to this local, so it must be deleted before the function returns.
  ScanSource source{read, context, length, 0};
  result = PLAT_Mp3BadData;
  if (mpg123_replace_reader_handle(handle, ScanRead, ScanSeek, nullptr) == MPG123_OK &&
      mpg123_open_handle(handle, &source) == MPG123_OK) {
    // A stream without a single frame has no length: it gives no PCM.
    const off_t samples = mpg123_scan(handle) == MPG123_OK ? mpg123_length(handle) : 0;
    *bytes = samples > 0 ? static_cast<uint64_t>(samples) * format->Channels * 2 : 0;
    // A scan that finds no length still succeeds with 0 bytes; bad data is reported only when the
    // source cannot be opened. Otherwise 44100 stereo sample frames count as 44100 * 2 * 2 =
    // 176400 bytes.
    result = PLAT_Mp3Ok;
    mpg123_close(handle);
  }
  mpg123_delete(handle);
  return result;
}
