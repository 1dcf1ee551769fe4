// The MPEG audio file as Mp3Class reads it: the search for the first frame behind any ID3v2 tag, the formats built
// from its header, the chunks read at one fixed length and converted through the decoder, the frame scan, closing.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/winmp3/winmp3.h"
#include "platform/mp3/mp3.h"

namespace {

// Sampling rate by version bit (0 MPEG-2, 1 MPEG-1) and rate index; index 3 is reserved.
const uint32_t Rates[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
// Bitrate in kbit/s by version bit, layer field (0 reserved, 1 Layer III, 2 Layer II, 3 Layer I)
// and bitrate index: index 0 is free format, 15 is forbidden.
const int16_t Bitrates[2][4][16] = {
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1}},
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1}}};
// By channel mode (stereo, joint stereo, dual channel, single channel).
const uint16_t ChannelsOfMode[4] = {2, 2, 2, 1};
const uint16_t CodeOfMode[4] = {1, 2, 4, 8};
// Padding bytes by layer field and padding bit.
const uint32_t PaddingBytes[4][2] = {{0, 0}, {0, 1}, {0, 1}, {0, 4}};

constexpr uint32_t LayerOne = 3, LayerThree = 1;
constexpr uint32_t SearchBlock = 4096;

struct HeaderFields {
  uint32_t version, layer, bitrateIndex, rateIndex, padding, mode, modeExtension, emphasis;
};

HeaderFields FieldsOf(const uint8_t *header) {
  return {static_cast<uint32_t>(header[1] >> 3 & 1), static_cast<uint32_t>(header[1] >> 1 & 3),
          static_cast<uint32_t>(header[2] >> 4), static_cast<uint32_t>(header[2] >> 2 & 3),
          static_cast<uint32_t>(header[2] >> 1 & 1), static_cast<uint32_t>(header[3] >> 6),
          static_cast<uint32_t>(header[3] >> 4 & 3), static_cast<uint32_t>(header[3] & 3)};
}

uint32_t RateOf(const HeaderFields &f) { return Rates[f.version][f.rateIndex]; }
// The signed bitrate entry times 125, as an unsigned 32-bit value (-1 gives 4294967171).
uint32_t AverageBytesOf(const HeaderFields &f) {
  return static_cast<uint32_t>(static_cast<int32_t>(Bitrates[f.version][f.layer][f.bitrateIndex]) * 125);
}

// The chunk length that the first header gives every chunk, in 32-bit arithmetic; 0 for a rate of 0.
uint32_t ChunkLengthOf(const uint8_t *header) {
  const HeaderFields f = FieldsOf(header);
  const uint32_t rate = RateOf(f);
  if (rate == 0) return 0;
  const uint32_t average = AverageBytesOf(f);
  const uint32_t body = f.layer == LayerOne ? 96u * average / rate * 4u : 1152u * average / rate;
  return body + PaddingBytes[f.layer][f.padding];
}

// The length of the frame itself: the chunk length, but for MPEG-2 Layer III, whose frames hold
// 576 samples, half of it.
uint32_t FrameLengthOf(const uint8_t *header) {
  const HeaderFields f = FieldsOf(header);
  if (f.version == 0 && f.layer == LayerThree && RateOf(f) != 0)
    return 576u * AverageBytesOf(f) / RateOf(f) + PaddingBytes[f.layer][f.padding];
  return ChunkLengthOf(header);
}

bool HasSync(const uint8_t *bytes) { return bytes[0] == 0xFF && (bytes[1] & 0xF0) == 0xF0; }

// A header whose every field has a meaning: a layer, a bitrate that is neither free format (a
// chunk length of nothing) nor forbidden, and a rate.
bool IsUsableHeader(const uint8_t *header) {
  const HeaderFields f = FieldsOf(header);
  return HasSync(header) && f.layer != 0 && f.bitrateIndex != 0 && f.bitrateIndex != 15 && f.rateIndex != 3;
}

// Reads count bytes at the offset; the number read.
uint32_t ReadAt(FILE_Handle *file, uint64_t offset, void *bytes, uint32_t count) {
  if (offset > 0xFFFFFFFFu || FILE_SetFileOffset(file, static_cast<uint32_t>(offset)) != 0) return 0;
  FILE_ReadBinary(bytes, count, file);
  return file->lastCount;
}

// The offset behind the ID3v2 tags that stand at the offset, one after another: each is "ID3",
// a version and revision below 0xFF, flags, and a size of four 7-bit bytes that counts what
// follows the 10-byte header (and a 10-byte footer when flag bit 4 says so).
uint64_t SkipTags(FILE_Handle *file, uint64_t offset) {
  for (;;) {
    uint8_t tag[10];
    if (ReadAt(file, offset, tag, sizeof(tag)) != sizeof(tag) || std::memcmp(tag, "ID3", 3) != 0 || tag[3] == 0xFF ||
        tag[4] == 0xFF || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
      return offset;
    const uint64_t size = static_cast<uint64_t>(tag[6]) << 21 | tag[7] << 14 | tag[8] << 7 | tag[9];
    offset += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
  }
}

// A usable header at the offset that a second header of the same version, layer and rate
// follows at the frame's length.
bool IsFirstFrame(FILE_Handle *file, uint64_t offset, const uint8_t *header) {
  if (!IsUsableHeader(header)) return false;
  uint8_t next[4];
  if (ReadAt(file, offset + FrameLengthOf(header), next, sizeof(next)) != sizeof(next) || !IsUsableHeader(next))
    return false;
  const HeaderFields a = FieldsOf(header), b = FieldsOf(next);
  return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex;
}

void Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, level, text);
}
uint32_t Fail(const char *function, const char *text) {
  Report(function, ERR_Error, ERR_Administrator, text);
  return 0;
}

void Put16(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void Put32(uint8_t *at, uint32_t value) {
  Put16(at, value);
  Put16(at + 2, value >> 16);
}

// The frame scan's reads: the file from the first frame on.
struct ScanContext {
  FILE_Handle *file;
  uint64_t base;
};
uint32_t ScanRead(void *context, uint64_t offset, void *bytes, uint32_t count) {
  const ScanContext *scan = static_cast<const ScanContext *>(context);
  return ReadAt(scan->file, scan->base + offset, bytes, count);
}

// Releases the block of every record of the list and empties it; the caller holds the list lock.
void ReleaseRecords(MEM_ArrayClass<ACMMEM_Buffer> *list) {
  for (uint32_t i = 0; i < list->Count; i++) ACMMEM_Free(&list->Data[i]);
  list->ClearUnlocked();
}

}  // namespace

uint32_t WINMP3_OpenFile(Mp3Class_Record *record) {
  record->file = FILE_OpenFile(record->fileName, FILE_ModeRead);
  if (record->file == nullptr) {
    GUI_StringClass text;
    text.AddString("Failed to open MP3 file \"").AddString(record->fileName).AddString("\".\n");
    return Fail(__func__, text.GetData() ? text.GetData() : "Failed to open MP3 file.\n");
  }
  uint32_t opened = 0;
  if (!WINMP3_SeekHeader(record)) {
    Fail(__func__, "Failed to read file header.\n");
  } else {
    WINMP3_GetFormat(record);
    const HeaderFields f = FieldsOf(record->header);
    const PLAT_Mp3Format suggested{ChannelsOfMode[f.mode], RateOf(f)};
    PLAT_Mp3Format output{2, 44100};
    if (PLAT_Mp3SuggestFormat(&suggested) == PLAT_Mp3Ok)
      output = suggested;
    else
      Report(__func__, ERR_Warning, ERR_Administrator, "Failed to suggest destination format.\n");
    const uint32_t align = output.Channels * 2;
    record->destinationFormat = WINMP3_WaveFormat{1,  static_cast<uint16_t>(output.Channels), output.Rate,
                                                  output.Rate * align, static_cast<uint16_t>(align), 16, 0};
    if (PLAT_Mp3Open(&record->stream, &output) != PLAT_Mp3Ok) {
      record->stream = nullptr;
      Fail(__func__, "Failed to open stream.\n");
    } else {
      opened = 1;
    }
  }
  if (!opened) {
    FILE_CloseFile(record->file);
    record->file = nullptr;
  }
  return opened;
}

uint32_t WINMP3_SeekHeader(Mp3Class_Record *record) {
  FILE_Handle *file = record->file;
  const uint64_t length = FILE_GetFileLength(file);
  uint8_t block[SearchBlock + 3];
  for (uint64_t base = SkipTags(file, 0); base + 4 <= length; base += SearchBlock) {
    const uint32_t got = ReadAt(file, base, block, sizeof(block));
    for (uint32_t i = 0; i < SearchBlock && i + 4 <= got; i++) {
      if (!HasSync(block + i) || !IsFirstFrame(file, base + i, block + i)) continue;
      std::memcpy(record->header, block + i, sizeof(record->header));
      record->firstFrameOffset = static_cast<uint32_t>(base + i);
      FILE_SetFileOffset(file, record->firstFrameOffset);
      return 1;
    }
  }
  Report(__func__, ERR_Error, ERR_User, "File is no valid MP3 file.\n");
  return 0;
}

uint32_t WINMP3_GetFormat(Mp3Class_Record *record) {
  const HeaderFields f = FieldsOf(record->header);
  uint8_t *format = record->sourceFormat;
  std::memset(format, 0, WINMP3_SourceFormatSize);
  Put16(format + 0, 0x0055);  // MPEG layer-3, whatever the header's layer
  Put16(format + 2, ChannelsOfMode[f.mode]);
  Put32(format + 4, RateOf(f));
  Put32(format + 8, AverageBytesOf(f));
  Put16(format + 12, 1);   // block align
  Put16(format + 14, 0);   // bits per sample
  Put16(format + 16, 12);  // extra size
  Put16(format + 18, 1);   // wID: MPEG
  Put32(format + 20, 0);   // fdwFlags: ISO padding
  Put16(format + 24, CodeOfMode[f.mode]);
  Put16(format + 26, f.modeExtension);
  Put16(format + 28, f.emphasis);
  return 1;
}

uint32_t WINMP3_GetFrameSize(Mp3Class_Record *record) {
  record->chunkBuffer.size = ChunkLengthOf(record->header);
  return 1;
}

uint32_t WINMP3_ReadFrame(Mp3Class_Record *record) {
  WINMP3_GetFrameSize(record);
  if (record->chunkBuffer.size == 0) return Fail(__func__, "Failed to get frame size.\n");
  if (!ACMMEM_Alloc(record->chunkBuffer.size, &record->chunkBuffer))
    return Fail(__func__, "Insufficient memory for frame.\n");
  // A short read is no failure: the bytes the file lacks stay zero and the chunk keeps its length.
  FILE_ReadBinary(record->chunkBuffer.bytes, record->chunkBuffer.size, record->file);
  return 1;
}

uint32_t WINMP3_ConvertFrame(Mp3Class_Record *record) {
  const uint32_t converted = PLAT_Mp3Convert(record->stream, record->chunkBuffer.bytes, record->chunkBuffer.size);
  if (converted != PLAT_Mp3Ok) {
    Fail(__func__, "Failed to convert stream.\n");
    if (converted != PLAT_Mp3BadData) return 0;
    // The decoder lost the stream: the frames it decoded before are whole PCM and are queued, and
    // reading on gives nothing more.
    record->streamEnd = 1;
  }
  uint32_t size = 0;
  if (PLAT_Mp3GetSize(record->stream, &size) != PLAT_Mp3Ok)
    return Fail(__func__, "Failed to get size of target buffer\n");
  // A chunk that completes no frame leaves nothing to queue.
  if (size == 0) return converted == PLAT_Mp3Ok;
  ACMMEM_Buffer decoded{nullptr, nullptr, size};
  if (!ACMMEM_Alloc(size, &decoded)) return Fail(__func__, "Insufficient memory for destination buffer.\n");
  uint32_t moved = 0;
  uint32_t result = 1;
  if (PLAT_Mp3Take(record->stream, decoded.bytes, size, &moved) != PLAT_Mp3Ok)
    result = Fail(__func__, "Failed to prepare stream header.\n");
  else if (moved != size)
    result = Fail(__func__, " Error during convertion.\n");
  if (result) {
    // The Read holds the list lock already; the lock is re-entrant.
    MEM_WriteAccessArrayClass<ACMMEM_Buffer> list(record->bufferList, "WINMP3_ConvertFrame");
    if (!list.Append(decoded)) result = Fail(__func__, "Failed to add buffer.\n");
  }
  // Only a whole conversion is queued.
  if (!result) ACMMEM_Free(&decoded);
  return converted == PLAT_Mp3Ok ? result : 0;
}

uint32_t WINMP3_FreeFrame(Mp3Class_Record *record) { return ACMMEM_Free(&record->chunkBuffer); }

uint32_t WINMP3_ResetStream(Mp3Class_Record *record) {
  MEM_WriteAccessArrayClass<ACMMEM_Buffer> list(record->bufferList, "WINMP3_ResetStream");
  ReleaseRecords(record->bufferList);
  record->streamEnd = 0;
  if (PLAT_Mp3Reset(record->stream) != PLAT_Mp3Ok) return Fail(__func__, "Failed to reset stream.\n");
  return 1;
}

uint32_t WINMP3_ScanSize(Mp3Class_Record *record, uint32_t *size) {
  *size = 0;
  if (record->file == nullptr || record->stream == nullptr) return 0;
  // The list lock keeps the scan apart from every Read of the object.
  MEM_WriteAccessArrayClass<ACMMEM_Buffer> list(record->bufferList, "WINMP3_ScanSize");
  const int32_t offset = FILE_GetFileOffset(record->file);
  const uint64_t fileLength = FILE_GetFileLength(record->file);
  const uint64_t length = fileLength > record->firstFrameOffset ? fileLength - record->firstFrameOffset : 0;
  const PLAT_Mp3Format format{record->destinationFormat.channels, record->destinationFormat.samplesPerSecond};
  ScanContext context{record->file, record->firstFrameOffset};
  uint64_t bytes = 0;
  const uint32_t scanned = PLAT_Mp3Scan(ScanRead, &context, length, &format, &bytes) == PLAT_Mp3Ok;
  if (offset >= 0) FILE_SetFileOffset(record->file, static_cast<uint32_t>(offset));
  // Sizes are 32-bit: a sound of more bytes answers the largest.
  *size = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  return scanned;
}

uint32_t WINMP3_CloseFile(Mp3Class_Record *record) {
  // The list lock first: a Read that is running on another thread finishes before the file and
  // the stream go.
  if (record->bufferList != nullptr) SYNC_EnterCriticalSection(&record->bufferList->Lock.Section, __func__);
  if (record->file != nullptr) FILE_CloseFile(record->file);
  record->file = nullptr;
  if (record->stream != nullptr && PLAT_Mp3Close(record->stream) != PLAT_Mp3Ok)
    Fail(__func__, "Failed to close stream handle\n");
  record->stream = nullptr;
  ACMMEM_Free(&record->chunkBuffer);
  if (record->bufferList == nullptr) return 1;
  ReleaseRecords(record->bufferList);
  SYNC_LeaveCriticalSection(&record->bufferList->Lock.Section, __func__);
  record->bufferList->~MEM_ArrayClass<ACMMEM_Buffer>();
  MEM_FreeMem(&record->bufferList);
  record->bufferList = nullptr;
  return 1;
}
