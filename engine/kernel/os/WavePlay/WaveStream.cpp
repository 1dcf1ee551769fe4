// Sound streams: the stream factory, PCM wave files and playlists.
#include "kernel/os/WavePlay/WaveStream.h"
#include "kernel/error/error.h"
#include "kernel/os/os.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Turns a path into a stream of PCM frames, either from one wave file or from a playlist whose
// entries are opened through the same factory. A playlist's Read drains its current entry, moves
// to the next line when that runs short and goes on filling the same buffer. Playlists can hold
// playlists, and a depth passed down through the factory bounds the nesting. A stream must be
// opened before use; Close releases what it holds and is also run by the destructors.
uint32_t GetU32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t GetU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The copy takes length bytes and adds its own terminator, so text need not end there. The caller
// releases it with free.
char *CopyText(const char *text, size_t length) {
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Compares field by field because a byte comparison of the structs could also take in padding.
bool SameFormat(const WaveStreamFormat &a, const WaveStreamFormat &b) {
  return a.SamplesPerSec == b.SamplesPerSec && a.Channels == b.Channels && a.BitsPerSample == b.BitsPerSample &&
         a.BlockAlign == b.BlockAlign;
}

}  // namespace

WaveStreamClass *WIN_OpenWaveStreamAt(const char *path, uint32_t depth) {
  if (!path) return nullptr;
  WaveStreamClass *stream = nullptr;
  if (std::strstr(path, ".wav")) {
    stream = new (std::nothrow) WaveFileStreamClass;
  } else if (std::strstr(path, ".m3u")) {
    // A path opened directly has depth 0 and each enclosing playlist adds one. A playlist at depth
    // 8 still opens; one named inside it arrives with 9 and is refused, while a wave file at 9 is
    // accepted.
    if (depth > WIN_MaxPlaylistDepth) {
      std::string text = std::string("Playlists nested too deep: ") + path + "\n";
      ERR_PushMessage(ERR_Error, ERR_Developer, text.c_str());
      return nullptr;
    }
    stream = new (std::nothrow) PlaylistStreamClass(depth);
  }
  if (!stream) return nullptr;
  if (!stream->Open(path)) {
    delete stream;
    return nullptr;
  }
  return stream;
}

WaveStreamClass *WIN_OpenWaveStream(const char *path) { return WIN_OpenWaveStreamAt(path, 0); }

// Null is accepted, and the playlist relies on that: its Current is null before the first entry
// and after the last.
uint32_t WIN_DeleteWaveStream(WaveStreamClass *stream) {
  if (!stream) return 0;
  stream->Close();
  delete stream;
  return 1;
}

// A RIFF wave file: "fmt " (PCM) directly followed by "data". Files whose format the player
// cannot carry (a block of 0 or more than 255 bytes, a rate above 65535) are refused.
uint32_t WaveFileStreamClass::Open(const char *path) {
  Close();
  File = std::fopen(path, "rb");
  if (!File) return 0;
  uint8_t riff[12], chunk[8];
  uint8_t *fmt = nullptr;
  bool ok = std::fread(riff, 1, 12, File) == 12 && !std::memcmp(riff, "RIFF", 4) && !std::memcmp(riff + 8, "WAVE", 4) &&
            std::fread(chunk, 1, 8, File) == 8 && !std::memcmp(chunk, "fmt ", 4);
  uint32_t fmtSize = ok ? GetU32(chunk + 4) : 0;
  // At least 16 bytes are needed because the last field read below ends there. The whole chunk is
  // read even when longer, say 18 bytes, so that the file stands at its end for the next header.
  ok = ok && fmtSize >= 16 && fmtSize <= 65535 && (fmt = static_cast<uint8_t *>(std::malloc(fmtSize))) &&
       std::fread(fmt, 1, fmtSize, File) == fmtSize;
  if (ok) {
    uint16_t tag = GetU16(fmt), channels = GetU16(fmt + 2), align = GetU16(fmt + 12), bits = GetU16(fmt + 14);
    uint32_t rate = GetU32(fmt + 4);
    ok = tag == 1 && channels >= 1 && channels <= 255 && rate >= 1 && rate <= 65535 && align >= 1 && align <= 255 &&
         bits >= 1 && bits <= 255;
    // The casts keep the values only when the checks above passed. Otherwise the stream is closed
    // below, and GetFormat gives nothing without a file.
    Format = {(uint16_t)rate, (uint8_t)channels, (uint8_t)bits, (uint8_t)align};
  }
  std::free(fmt);
  // A chunk of odd size is followed by one pad byte.
  if (ok && (fmtSize & 1)) ok = std::fgetc(File) != EOF;
  ok = ok && std::fread(chunk, 1, 8, File) == 8 && !std::memcmp(chunk, "data", 4);
  if (ok) {
    // Frame positions count from this offset. With a 16-byte format chunk it is 12 + 8 + 16 + 8 =
    // 44.
    DataStart = std::ftell(File);
    Name = CopyText(path, std::strlen(path));
    ok = DataStart >= 0 && Name;
  }
  if (!ok) {
    Close();
    return 0;
  }
  return 1;
}

uint32_t WaveFileStreamClass::Close() {
  std::free(Name);
  Name = nullptr;
  if (!File) return 0;
  std::fclose(File);
  File = nullptr;
  return 1;
}

uint32_t WaveFileStreamClass::Seek(uint32_t frame) {
  if (!File) return 0;
  // With DataStart 44 and 4-byte frames, frame 100 lies at byte 444.
  return std::fseek(File, DataStart + (long)frame * Format.BlockAlign, SEEK_SET) == 0;
}

uint32_t WaveFileStreamClass::Tell() {
  if (!File) return 0;
  long position = std::ftell(File);
  return position > DataStart ? (uint32_t)((position - DataStart) / Format.BlockAlign) : 0;
}

uint32_t WaveFileStreamClass::Length() {
  if (!File) return 0;
  // The position is remembered and put back, so asking for the length does not disturb reading.
  long position = std::ftell(File);
  std::fseek(File, 0, SEEK_END);
  long end = std::ftell(File);
  std::fseek(File, position, SEEK_SET);
  return end > DataStart ? (uint32_t)((end - DataStart) / Format.BlockAlign) : 0;
}

uint32_t WaveFileStreamClass::GetFormat(WaveStreamFormat *format) {
  if (!File || !format) return 0;
  *format = Format;
  return 1;
}

uint32_t WaveFileStreamClass::Read(void *buffer, uint32_t frames) {
  if (!File || !buffer) return 0;
  // Using the frame as the element size makes fread return whole frames. A count below the request
  // tells the playlist to go on to its next entry.
  return (uint32_t)std::fread(buffer, Format.BlockAlign, frames, File);
}

uint32_t PlaylistStreamClass::Open(const char *path) {
  Close();
  const char *slash = std::strrchr(path, '/');
  if (!slash) slash = std::strrchr(path, '\\');
  // The separator is kept, so "music/a.m3u" gives "music/" and an entry can simply be appended.
  // Without a separator the length is 0 and entries stay as written.
  Directory = CopyText(path, slash ? (size_t)(slash - path + 1) : 0);
  Name = CopyText(path, std::strlen(path));
  File = Directory && Name ? std::fopen(path, "r") : nullptr;
  // The first entry supplies the format, so a playlist whose first entry cannot be opened is not
  // opened either.
  if (!File || !OpenNext(true)) {
    Close();
    return 0;
  }
  return 1;
}

// Opens the next line's sound. The entry's path is taken relative to the playlist's
// directory by joining the two, so the process's current directory is never changed.
uint32_t PlaylistStreamClass::OpenNext(bool first) {
  WIN_DeleteWaveStream(Current);
  Current = nullptr;
  if (first) LineNumber = 0;
  // At the end of the list File stays open with Current null, which lets Seek rewind and start
  // over.
  if (!File || !std::fgets(Line, sizeof Line, File)) return 0;
  LineNumber++;
  // An entry ends at its first blank or line end, so "b.wav loud" names "b.wav".
  Line[std::strcspn(Line, "\t\n\r ")] = 0;
  std::string entry = Line;
  if (entry.empty() || entry[0] != '/') entry = std::string(Directory) + entry;
  Current = WIN_OpenWaveStreamAt(entry.c_str(), Depth + 1);
  if (!Current) {
    // An entry that fails to open ends the whole playlist, unlike one of another format, which
    // Read passes over. With File closed, Seek fails too.
    Close();
    return 0;
  }
  if (first) Current->GetFormat(&Format);
  return 1;
}

uint32_t PlaylistStreamClass::Close() {
  std::free(Directory);
  Directory = nullptr;
  WIN_DeleteWaveStream(Current);
  Current = nullptr;
  if (File) std::fclose(File);
  File = nullptr;
  std::free(Name);
  Name = nullptr;
  return 1;
}

// The frame number is ignored: a seek restarts the list at its first entry and takes the format
// from it again.
uint32_t PlaylistStreamClass::Seek(uint32_t) {
  if (!File) return 0;
  std::rewind(File);
  if (!OpenNext(true)) {
    Close();
    return 0;
  }
  return 1;
}

uint32_t PlaylistStreamClass::Tell() { return 0; }
uint32_t PlaylistStreamClass::Length() { return 0; }

uint32_t PlaylistStreamClass::GetFormat(WaveStreamFormat *format) {
  if (!File || !Current || !format) return 0;
  *format = Format;
  return 1;
}

// Reads on through the entries. Frames are counted in the playlist's format; an entry of
// another format is passed over with a warning.
uint32_t PlaylistStreamClass::Read(void *buffer, uint32_t frames) {
  if (!Current || !buffer) return 0;
  auto *bytes = static_cast<uint8_t *>(buffer);
  // Current is in the playlist's format here, because the loop below leaves an entry of another
  // format only by opening the next or running out.
  uint32_t total = Current->Read(bytes, frames);
  while (total < frames) {
    if (!OpenNext(false)) break;
    WaveStreamFormat format = {};
    Current->GetFormat(&format);
    if (!SameFormat(format, Format)) {
      // Reported once per entry, not again on every pass of a looping playlist.
      if (std::find(Warned.begin(), Warned.end(), LineNumber) == Warned.end()) {
        Warned.push_back(LineNumber);
        std::string text = std::string("Skipping playlist entry of another format: ") + Line + "\n";
        ERR_PushMessage(ERR_Warning, ERR_Developer, text.c_str());
      }
      continue;
    }
    // If 1000 frames are wanted and the last entry gave 300, up to 700 are placed behind those
    // 300. The equal BlockAlign checked above makes the offset right.
    total += Current->Read(bytes + (size_t)total * Format.BlockAlign, frames - total);
  }
  return total;
}
