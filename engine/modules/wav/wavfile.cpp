// The WAV file as WavClass reads it: the RIFF header, the walk over the chunks for the format and data chunks, and closing.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/wav/wav.h"

namespace {

// The format chunk read whole, header included, into a cleared record of this size: a body of
// at most 18 bytes fits, and fields a shorter body does not reach stay 0.
constexpr uint32_t FormatRecordSize = 26;
constexpr uint32_t FormatBodyMax = FormatRecordSize - 8;
constexpr uint32_t ChunkHeaderSize = 8;
constexpr uint16_t FormatTagPcm = 1;

uint16_t Word16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t Word32(const uint8_t *bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void Report(ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "WAV_OpenFile", type, level, text);
}

// "Unknown chunk "<id>", ignored.": the id's bytes as characters, each that is no printable
// character shown as "?", so that bytes of a file never act on the text output.
void ReportUnknownChunk(const uint8_t *id) {
  char shown[5] = {};
  for (int i = 0; i < 4; i++) shown[i] = id[i] >= 0x20 && id[i] < 0x7F ? static_cast<char>(id[i]) : '?';
  GUI_StringClass text;
  text.AddString("Unknown chunk \"").AddString(shown).AddString("\", ignored.\n");
  Report(ERR_Warning, ERR_Administrator, text.GetData() ? text.GetData() : "Unknown chunk, ignored.\n");
}

// Reads count bytes at the offset into bytes; bytes the file does not hold stay as they were.
void ReadAt(FILE_Handle *file, uint32_t offset, uint8_t *bytes, uint32_t count) {
  if (FILE_SetFileOffset(file, offset) != 0) return;
  FILE_ReadBinary(bytes, count, file);
}

// The format chunk at the offset, with its body size already checked: 1 when it holds PCM whose
// channels, bits (a whole number of bytes) and rate are usable and fit the format, the values stored.
uint32_t TakeFormat(WavClass_Record *record, uint32_t offset, uint32_t bodySize) {
  uint8_t format[FormatRecordSize] = {};
  ReadAt(record->file, offset, format, ChunkHeaderSize + bodySize);
  const uint16_t tag = Word16(format + 8);
  const uint16_t channels = Word16(format + 10);
  const uint32_t rate = Word32(format + 12);
  const uint16_t bits = Word16(format + 22);
  // The user divides by each of them and counts bytes of whole samples; a frame of all channels and the bytes of a
  // second must fit the format's own 16-bit and 32-bit fields.
  const uint64_t blockAlign = static_cast<uint64_t>(channels) * bits / 8;
  const uint64_t byteRate = blockAlign * rate;
  if (tag != FormatTagPcm || channels == 0 || rate == 0 || bits == 0 || bits % 8 != 0 || blockAlign > 0xFFFFu ||
      byteRate > 0xFFFFFFFFu) {
    Report(ERR_Error, ERR_Administrator, "Invalid wav PCM file.\n");
    return 0;
  }
  record->channels = channels;
  record->samplesPerSecond = rate;
  record->bitsPerSample = bits;
  return 1;
}

// Walks the chunks from offset 12 until both a usable format chunk and a data chunk were seen.
// Offsets are 64-bit and each next header lies behind the one before (a chunk of odd size is
// followed by its pad byte), so the walk ends at the end of the file whatever the sizes say.
uint32_t WalkChunks(WavClass_Record *record) {
  const uint64_t fileLength = FILE_GetFileLength(record->file);
  bool haveFormat = false, haveData = false;
  for (uint64_t offset = 12; offset + ChunkHeaderSize <= fileLength;) {
    uint8_t header[ChunkHeaderSize] = {};
    if (FILE_SetFileOffset(record->file, static_cast<uint32_t>(offset)) != 0 ||
        !FILE_ReadBinary(header, ChunkHeaderSize, record->file))
      break;
    const uint32_t size = Word32(header + 4);
    const uint64_t body = offset + ChunkHeaderSize;
    if (memcmp(header, "fmt ", 4) == 0) {
      if (size > FormatBodyMax)
        Report(ERR_Error, ERR_Administrator, "Invalid format chunk.\n");
      else if (TakeFormat(record, static_cast<uint32_t>(offset), size))
        haveFormat = true;
    } else if (memcmp(header, "data", 4) == 0) {
      record->dataOffset = static_cast<uint32_t>(body);
      record->dataSize = size;
      haveData = true;
    } else if (memcmp(header, "fact", 4) != 0) {
      ReportUnknownChunk(header);
    }
    if (haveFormat && haveData) return 1;
    offset = body + size + (size & 1u);
  }
  Report(ERR_Error, ERR_Administrator, "Invalid WAV file, no format or data chunk found.\n");
  return 0;
}

}  // namespace

uint32_t WAV_OpenFile(WavClass_Record *record) {
  record->file = FILE_OpenFile(record->fileName, FILE_ModeRead);
  if (record->file == nullptr) {
    GUI_StringClass text;
    text.AddString("Unable to open WAV file \"").AddString(record->fileName).AddString("\".\n");
    Report(ERR_Error, ERR_Administrator, text.GetData() ? text.GetData() : "Unable to open WAV file.\n");
    return 0;
  }
  uint8_t riff[12] = {};
  FILE_ReadBinary(riff, sizeof(riff), record->file);
  uint32_t opened = 0;
  if (memcmp(riff, "RIFF", 4) != 0)
    Report(ERR_Error, ERR_User, "Invalid RIFF file.\n");
  else if (memcmp(riff + 8, "WAVE", 4) != 0)
    Report(ERR_Error, ERR_User, "Invalid WAVE file.\n");
  else
    opened = WalkChunks(record);
  if (!opened) WAV_CloseFile(record);
  return opened;
}

uint32_t WAV_CloseFile(WavClass_Record *record) {
  if (record->file != nullptr) FILE_CloseFile(record->file);
  record->file = nullptr;
  return 1;
}
