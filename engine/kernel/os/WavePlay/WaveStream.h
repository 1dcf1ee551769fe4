// Sound streams for the wave player: PCM wave files and playlists of them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

struct WaveStreamFormat {
  uint16_t SamplesPerSec;
  uint8_t Channels;
  uint8_t BitsPerSample;
  uint8_t BlockAlign;
};

// An opened sound: frames of BlockAlign bytes, read in order.
class WaveStreamClass {
 public:
  virtual ~WaveStreamClass() = default;
  virtual uint32_t Open(const char *path) = 0;
  virtual uint32_t Close() = 0;
  virtual uint32_t Seek(uint32_t frame) = 0;
  virtual uint32_t Tell() = 0;
  virtual uint32_t Length() = 0;
  virtual uint32_t GetFormat(WaveStreamFormat *format) = 0;
  virtual uint32_t Read(void *buffer, uint32_t frames) = 0;
};

class WaveFileStreamClass : public WaveStreamClass {
 public:
  char *Name = nullptr;
  FILE *File = nullptr;
  WaveStreamFormat Format = {};
  long DataStart = 0;

  ~WaveFileStreamClass() override { Close(); }
  uint32_t Open(const char *path) override;
  uint32_t Close() override;
  uint32_t Seek(uint32_t frame) override;
  uint32_t Tell() override;
  uint32_t Length() override;
  uint32_t GetFormat(WaveStreamFormat *format) override;
  uint32_t Read(void *buffer, uint32_t frames) override;
};

// A playlist: one sound file per line, relative to the playlist's directory. Its format is
// that of its first entry; later entries of another format are skipped.
class PlaylistStreamClass : public WaveStreamClass {
 public:
  char *Name = nullptr;
  FILE *File = nullptr;
  char Line[1024] = {};
  WaveStreamClass *Current = nullptr;
  char *Directory = nullptr;
  uint32_t Depth = 0;  // how deep in other playlists this one is opened
  WaveStreamFormat Format = {};
  uint32_t LineNumber = 0;       // of the entry now open, from 1
  std::vector<uint32_t> Warned;  // entries of another format already reported, by line

  explicit PlaylistStreamClass(uint32_t depth) : Depth(depth) {}
  ~PlaylistStreamClass() override { Close(); }
  uint32_t Open(const char *path) override;
  uint32_t Close() override;
  uint32_t Seek(uint32_t frame) override;
  uint32_t Tell() override;
  uint32_t Length() override;
  uint32_t GetFormat(WaveStreamFormat *format) override;
  uint32_t Read(void *buffer, uint32_t frames) override;

 private:
  uint32_t OpenNext(bool first);
};

// Playlists inside playlists are followed this deep; a deeper one is refused with a message,
// so a playlist that names itself ends.
enum : uint32_t { WIN_MaxPlaylistDepth = 8 };
WaveStreamClass *WIN_OpenWaveStreamAt(const char *path, uint32_t depth);
