// Mp3Class: the frame header's formats and chunk lengths, the header search with its refusals, files made by lame and
// ffmpeg decoded as the mpg123 command line decodes them, Reads by compressed position with their ends and restarts,
// a chunk that cannot be decoded, and Reads from two threads and a Cleanup during a Read.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/resource/readers_test.h"
#include "modules/winmp3/winmp3.h"

namespace readers_test {
namespace {

std::string Mp3(const std::string &name) { return Fixture(name + ".mp3", "mp3").string(); }
std::string Raw(const std::string &name) { return ReadFile(Fixture(name + ".raw", "mp3")); }

const char Cbr[] = "lame_cbr128_stereo_44100";

class Mp3Test : public ReadersTest {
 protected:
  OBJSYS_ObjectIdClass AddMp3(const char *name, const std::string &file) { return Add(name, file, "Mp3Class"); }
  static Mp3Class_Record *RecordOf(OBJSYS_ObjectIdClass id) {
    return reinterpret_cast<Mp3Class_Record *>(OBJSYS_GetObjectIdObject(id));
  }
  // A Read through the real call: the stream block, and the bytes it delivered.
  static SoundStreamBlock Read(OBJSYS_ObjectIdClass id, Buffer &buffer, uint32_t count, uint32_t position,
                               std::string *bytes = nullptr) {
    OBJSYS_ObjectIdClass user = readers::User();
    SoundReadRequest request{buffer.Id(), count, position};
    SoundStreamBlock stream{9, 9, 9};
    EXPECT_EQ(RESOURCE_CallRead(&id, &user, &request, &stream), 1u);
    if (bytes != nullptr) *bytes = buffer.Head(stream.bytesRead);
    return stream;
  }
};

// The open file descriptors of the process.
int OpenFiles() {
  int count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) count++;
    closedir(dir);
  }
  return count;
}

// The source format and chunk length that a first header gives.
TEST(Mp3Header, FormatsAndChunkLengthsOfHeaders) {
  struct Case {
    uint8_t header[4];
    uint16_t channels;
    uint32_t rate, averageBytes;
    uint16_t blockSize, framesPerBlock, codecDelay;
    uint32_t chunk;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 2, 44100, 16000, 2, 2, 0, 417},  // MPEG-1 Layer III 128 kbit/s, joint stereo
      {{0xFF, 0xFB, 0x92, 0x64}, 2, 44100, 16000, 2, 2, 0, 418},  // the same, padded
      {{0xFF, 0xF3, 0x80, 0xC4}, 1, 22050, 8000, 8, 0, 0, 417},   // MPEG-2 Layer III 64 kbit/s, single channel
      {{0xFF, 0xFF, 0x90, 0x00}, 2, 44100, 36000, 1, 0, 0, 312},  // MPEG-1 Layer I 288 kbit/s, stereo
      {{0xFF, 0xFF, 0x92, 0x00}, 2, 44100, 36000, 1, 0, 0, 316},  // the same, padded by 4
      {{0xFF, 0xFD, 0xA0, 0x87}, 2, 44100, 24000, 4, 0, 3, 626},  // MPEG-1 Layer II 192 kbit/s, dual channel
      {{0xFF, 0xFB, 0x00, 0x64}, 2, 44100, 0, 2, 2, 0, 0},        // free format: nothing per second
      {{0xFF, 0xFB, 0xF0, 0x64}, 2, 44100, 4294967171u, 2, 2, 0, 0xFFFFFFFFu},  // forbidden index: -1 × 125
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> storage(sizeof(Mp3Class_Record), 0);
    Mp3Class_Record *record = reinterpret_cast<Mp3Class_Record *>(storage.data());
    std::memcpy(record->header, c.header, 4);
    ASSERT_EQ(WINMP3_GetFormat(record), 1u);
    const std::string format(reinterpret_cast<const char *>(record->sourceFormat), WINMP3_SourceFormatSize);
    const std::string expected = Le16(0x0055) + Le16(c.channels) + Le32(c.rate) + Le32(c.averageBytes) + Le16(1) +
                                 Le16(0) + Le16(12) + Le16(1) + Le32(0) + Le16(c.blockSize) + Le16(c.framesPerBlock) +
                                 Le16(c.codecDelay) + std::string(10, '\0');
    EXPECT_TRUE(format == expected) << std::hex << int(c.header[2]) << " " << int(c.header[3]);
    ASSERT_EQ(WINMP3_GetFrameSize(record), 1u);
    // The forbidden index wraps (1152 × 4294967171 in 32 bits); the header search never takes it.
    if (c.chunk != 0xFFFFFFFFu) {
      EXPECT_EQ(record->chunkBuffer.size, c.chunk) << std::hex << int(c.header[2]);
    }
  }
  // The first vector's 40 bytes as written out.
  std::vector<uint8_t> storage(sizeof(Mp3Class_Record), 0);
  Mp3Class_Record *record = reinterpret_cast<Mp3Class_Record *>(storage.data());
  const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
  std::memcpy(record->header, header, 4);
  WINMP3_GetFormat(record);
  const uint8_t bytes[40] = {0x55, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x01, 0x00,
                             0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};
  EXPECT_EQ(std::memcmp(record->sourceFormat, bytes, 40), 0);
}

// count frames of one header each followed by its body of zeros: what the search sees as a stream.
std::string Frames(const char (&header)[5], uint32_t length, int count) {
  std::string frame = std::string(header, 4) + std::string(length - 4, '\0');
  std::string frames;
  for (int i = 0; i < count; i++) frames += frame;
  return frames;
}

const char NoFrame[] = "File is no valid MP3 file.\n";
const char NoHeader[] = "Failed to read file header.\n";
const char NotOpened[] = "Failed to open MP3 file.\n";

// Where the search finds the first frame: behind zeros, behind an ID3v2 tag whose content holds a header pair, behind
// a lone sync pattern; and the headers it refuses.
TEST_F(Mp3Test, TheHeaderSearch) {
  const std::string mp3 = ReadFile(Mp3(Cbr));
  const std::string fakePair = "\xFF\xFB\x90\x64" + std::string(413, 'a') + "\xFF\xFB\x90\x64";
  const std::string tagBody = "TIT2" + std::string("\x00\x00\x03\x40\x00\x00", 6) + fakePair;
  const uint32_t tagSize = static_cast<uint32_t>(tagBody.size());
  const std::string tag = std::string("ID3\x03\x00\x00", 6) + static_cast<char>(tagSize >> 21 & 0x7F) +
                          static_cast<char>(tagSize >> 14 & 0x7F) + static_cast<char>(tagSize >> 7 & 0x7F) +
                          static_cast<char>(tagSize & 0x7F) + tagBody;
  struct Case {
    const char *label;
    std::string bytes;
    bool starts;
    uint32_t firstFrame;
  };
  const Case cases[] = {
      {"the frames alone", mp3, true, 0},
      {"ten zero bytes first", std::string(10, '\0') + mp3, true, 10},
      // Mended: the tag is passed over by its size, and the header pair inside it is not taken.
      {"an ID3v2 tag holding a header pair", tag + mp3, true, static_cast<uint32_t>(tag.size())},
      // Mended: a sync pattern that no second header follows is not a frame.
      {"a lone header before the frames", "\xFF\xFB\x90\x64" + std::string(500, 'b') + mp3, true, 504},
      {"three zero bytes", std::string(3, '\0'), false, 0},
      {"no sync pattern", std::string(2000, '\x7F'), false, 0},
      // Mended: bitrate index 15, rate index 3, free format and the reserved layer are no headers.
      {"bitrate index 15", Frames("\xFF\xFB\xF0\x64", 417, 4), false, 0},
      {"rate index 3", Frames("\xFF\xFB\x9C\x64", 417, 4), false, 0},
      {"free format", Frames("\xFF\xFB\x00\x64", 417, 4), false, 0},
      {"reserved layer", Frames("\xFF\xF9\x90\x64", 417, 4), false, 0},
      {"a frame without a header behind it", Frames("\xFF\xFB\x90\x64", 417, 1) + "\xFF\xFB", false, 0},
  };
  for (const Case &c : cases) {
    capture.clear();
    const int filesBefore = OpenFiles();
    OBJSYS_ObjectIdClass id = AddMp3("M", Write("case.mp3", c.bytes));
    if (!c.starts) {
      EXPECT_FALSE(OBJSYS_IsObjectIdValid(id)) << c.label;
      ExpectMessages(capture.text(), {c.label, "", {NoFrame, NoHeader, NotOpened}, false, 0});
      EXPECT_EQ(OpenFiles(), filesBefore) << c.label << ": the file stays open";
      continue;
    }
    ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << c.label << "\n" << capture.text();
    EXPECT_EQ(RecordOf(id)->firstFrameOffset, c.firstFrame) << c.label;
    // Read at position 0 reads from the first frame: the PCM of the file itself.
    EXPECT_TRUE(readers::ReadSound(id, 4096).bytes == Raw(Cbr)) << c.label;
    EXPECT_EQ(readers::DelResource("M"), 1u);
  }
}

TEST_F(Mp3Test, StartupNamesWhatItCouldNotOpen) {
  const OpenCase cases[] = {
      {"", "", {"MP3 file name not specified.\n"}, false, 0},
      {"x.mp3", "", {"Failed to open MP3 file \"x.mp3\".\n", NotOpened}, false, 0},
  };
  for (const OpenCase &c : cases) {
    capture.clear();
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(AddMp3("M", c.label))) << c.label;
    ExpectMessages(capture.text(), c);
  }
}

// The files of lame and ffmpeg: the format of the file, a size equal to the PCM, and the PCM that `mpg123 -s` wrote,
// in Reads of 1000 and 4096 bytes.
TEST_F(Mp3Test, FilesOfOtherToolsDecodeAsTheMpg123CommandLineDecodesThem) {
  struct Case {
    const char *file;
    uint32_t channels, rate, chunk;
  };
  const Case cases[] = {
      {"lame_cbr128_stereo_44100", 2, 44100, 417},     {"lame_vbr_stereo_44100", 2, 44100, 417},
      {"lame_mpeg2_64_mono_22050", 1, 22050, 417},     {"lame_id3v2_stereo_44100", 2, 44100, 417},
      {"ffmpeg_mp2_192_stereo_44100", 2, 44100, 626},
  };
  for (const Case &c : cases) {
    const std::string raw = Raw(c.file);
    ASSERT_FALSE(raw.empty()) << c.file;
    for (uint32_t count : {1000u, 4096u}) {
      capture.clear();
      OBJSYS_ObjectIdClass id = AddMp3("M", Mp3(c.file));
      ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << c.file << "\n" << capture.text();
      const Mp3Class_Record *record = RecordOf(id);
      const uint32_t audio = static_cast<uint32_t>(std::filesystem::file_size(Mp3(c.file))) - record->firstFrameOffset;
      // Every nextPosition is a whole number of chunks while the file lasts, and the last one its end.
      Buffer buffer(count);
      std::string pcm, bytes;
      SoundStreamBlock stream{};
      uint32_t position = 0;
      for (int reads = 0; reads < 1000; reads++) {
        stream = Read(id, buffer, count, position, &bytes);
        pcm += bytes;
        EXPECT_TRUE(stream.nextPosition % c.chunk == 0 || stream.nextPosition == audio)
            << c.file << " " << stream.nextPosition;
        if (stream.endOfData) break;
        position = stream.nextPosition;
      }
      EXPECT_EQ(stream.endOfData, 1u) << c.file;
      EXPECT_EQ(stream.nextPosition, audio) << c.file;
      EXPECT_TRUE(pcm == raw) << c.file << " in Reads of " << count << ": " << pcm.size() << " of " << raw.size();
      const readers::SoundDump dump = readers::ReadSound(id, count);
      EXPECT_EQ(dump.format.channels, c.channels) << c.file;
      EXPECT_EQ(dump.format.bitsPerSample, 16u) << c.file;
      EXPECT_EQ(dump.format.samplesPerSecond, c.rate) << c.file;
      EXPECT_EQ(dump.size, raw.size()) << c.file;
      EXPECT_EQ(capture.text(), "") << c.file;
      EXPECT_EQ(readers::DelResource("M"), 1u);
    }
  }
}

// Count 0 reads nothing; the Read that reaches the end delivers the last chunk's PCM (mended); PCM that waits belongs to
// the position the last Read ended at, so a restart at 0 and a Read at another position get the bytes of their own
// position (mended).
TEST_F(Mp3Test, ReadsByCompressedPosition) {
  const std::string raw = Raw(Cbr);
  OBJSYS_ObjectIdClass id = AddMp3("M", Mp3(Cbr));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  Buffer buffer(2 * static_cast<uint32_t>(raw.size()));
  std::string bytes;

  SoundStreamBlock stream = Read(id, buffer, 0, 834);
  EXPECT_EQ(stream.endOfData, 0u);
  EXPECT_EQ(stream.bytesRead, 0u);
  EXPECT_EQ(stream.nextPosition, 834u);
  EXPECT_TRUE(buffer.UntouchedFrom(0));

  // One Read of more than the whole sound: all of it, and the end.
  stream = Read(id, buffer, 2 * static_cast<uint32_t>(raw.size()), 0, &bytes);
  EXPECT_EQ(stream.endOfData, 1u);
  EXPECT_TRUE(bytes == raw) << bytes.size() << " of " << raw.size();
  EXPECT_TRUE(buffer.UntouchedFrom(raw.size()));

  // To the end in Reads of 1000 bytes, then from 0 again: the first bytes, not the old tail.
  uint32_t position = 0;
  for (stream = Read(id, buffer, 1000, 0); !stream.endOfData; stream = Read(id, buffer, 1000, position))
    position = stream.nextPosition;
  stream = Read(id, buffer, 4096, 0, &bytes);
  EXPECT_EQ(stream.endOfData, 0u);
  EXPECT_TRUE(bytes == raw.substr(0, 4096));

  // A Read that leaves PCM waiting, then one at another position, then one at the first's end: each gets what a
  // fresh object gives at that position.
  const SoundStreamBlock first = Read(id, buffer, 1000, 0);
  ASSERT_EQ(first.endOfData, 0u);
  std::string elsewhere, after;
  Read(id, buffer, 1000, 8 * 417, &elsewhere);
  Read(id, buffer, 1000, first.nextPosition, &after);
  for (const auto &[position, expected] : {std::pair{8u * 417, elsewhere}, std::pair{first.nextPosition, after}}) {
    OBJSYS_ObjectIdClass fresh = AddMp3("F", Mp3(Cbr));
    std::string got;
    Read(fresh, buffer, 1000, position, &got);
    EXPECT_TRUE(got == expected) << position;
    EXPECT_EQ(readers::DelResource("F"), 1u);
  }
  // And the same position twice: the same bytes, not the first Read's waiting tail.
  std::string once, twice;
  Read(id, buffer, 1000, 0, &once);
  Read(id, buffer, 1000, 0, &twice);
  EXPECT_TRUE(once == twice);
  EXPECT_TRUE(once == raw.substr(0, 1000));
  EXPECT_EQ(capture.text(), "");
}

// Bytes that are no MPEG audio between the frames: the Read answers endOfData with the PCM decoded before them, and a
// Read at 0 then starts again at the first bytes.
TEST_F(Mp3Test, AChunkThatCannotBeDecodedEndsTheSound) {
  const std::string mp3 = ReadFile(Mp3(Cbr)), raw = Raw(Cbr);
  // Behind the fifth frame (each 417 bytes, one more with the padding bit).
  size_t cut = 0;
  for (int frame = 0; frame < 5; frame++) cut += 417 + (static_cast<uint8_t>(mp3[cut + 2]) >> 1 & 1);
  const std::string junk(3000, '\x5A');
  OBJSYS_ObjectIdClass id = AddMp3("M", Write("junk.mp3", mp3.substr(0, cut) + junk + mp3.substr(cut)));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  capture.clear();
  Buffer buffer(static_cast<uint32_t>(raw.size()));
  std::string bytes;
  const SoundStreamBlock stream = Read(id, buffer, static_cast<uint32_t>(raw.size()), 0, &bytes);
  EXPECT_EQ(stream.endOfData, 1u);
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_LT(bytes.size(), raw.size());
  EXPECT_TRUE(raw.compare(0, bytes.size(), bytes) == 0) << bytes.size();
  ExpectMessages(capture.text(),
                 {"junk", "", {"Failed to convert stream.\n", "Failed to convert frame.\n"}, false, 0});
  std::string again;
  Read(id, buffer, 4096, 0, &again);
  EXPECT_TRUE(again == raw.substr(0, 4096));
}

// Cleanup after Reads that left PCM waiting, after one that reached the end and after none: the kernel's byte count
// is back where it was.
TEST_F(Mp3Test, CleanupAfterAnyReadsFreesEverything) {
  uint32_t before = 0;
  // The first round warms what the engine keeps once made (the registry's slots, the tree's name index).
  for (uint32_t count : {1000u, 0u, 1000u, 100000u}) {
    if (before == 0 && count == 0) before = MEM_GetCurrentBytes();
    OBJSYS_ObjectIdClass id = AddMp3("M", Mp3(Cbr));
    ASSERT_TRUE(OBJSYS_IsObjectIdValid(id));
    {
      Buffer buffer(100000);
      if (count > 0) Read(id, buffer, count, 0);
      // 1000 bytes leave the rest of a chunk's PCM waiting.
      EXPECT_EQ(RecordOf(id)->bufferList->Count, count == 1000 ? 1u : 0u);
    }
    EXPECT_EQ(readers::DelResource("M"), 1u);
    if (before != 0) {
      EXPECT_EQ(MEM_GetCurrentBytes(), before) << count;
    }
  }
  EXPECT_EQ(capture.text(), "");
}

// The sound of the fixture, its frames behind its first repeated: a few seconds to decode.
std::string LongSound(int copies) {
  const std::string mp3 = ReadFile(Mp3(Cbr));
  std::string sound = mp3;
  for (int i = 1; i < copies; i++) sound += mp3.substr(417);
  return sound;
}

// Two users of one object on two threads, each at its own position again and again: every Read gets the bytes that a
// fresh object gives at that position.
TEST_F(Mp3Test, TwoThreadsAtTheirOwnPositions) {
  OBJSYS_ObjectIdClass id = AddMp3("M", Write("long.mp3", LongSound(8)));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  const uint32_t positions[2] = {0, 30 * 417}, counts[2] = {1000, 4096};
  std::string expected[2];
  for (int t = 0; t < 2; t++) {
    OBJSYS_ObjectIdClass fresh = AddMp3("F", "long.mp3");
    Buffer buffer(counts[t]);
    Read(fresh, buffer, counts[t], positions[t], &expected[t]);
    ASSERT_EQ(expected[t].size(), counts[t]);
    EXPECT_EQ(readers::DelResource("F"), 1u);
  }
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; t++) {
    threads.emplace_back([&, t] {
      Buffer buffer(counts[t]);
      OBJSYS_ObjectIdClass user = readers::User();
      for (int i = 0; i < 60; i++) {
        SoundReadRequest request{buffer.Id(), counts[t], positions[t]};
        SoundStreamBlock stream{};
        if (!RESOURCE_CallRead(&id, &user, &request, &stream)) {
          failed++;
          return;
        }
        if (buffer.Head(stream.bytesRead) != expected[t]) wrong++;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0) << capture.text();
  EXPECT_EQ(wrong.load(), 0);
}

// DelObject while a Read on another thread is decoding: Cleanup waits for it, the Read completes, and the object is
// gone afterwards.
TEST_F(Mp3Test, CleanupDuringARead) {
  const std::string sound = LongSound(60);
  OBJSYS_ObjectIdClass id = AddMp3("M", Write("long.mp3", sound));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  const uint32_t count = 8u << 20;
  Buffer buffer(count, '\x5A');
  std::atomic<uint32_t> result{2};
  SoundStreamBlock stream{};
  std::thread reader([&] {
    OBJSYS_ObjectIdClass user = readers::User();
    SoundReadRequest request{buffer.Id(), count, 0};
    result = RESOURCE_CallRead(&id, &user, &request, &stream);
  });
  // The Read is inside its handler once it writes into the buffer (the canary goes); decoding to the end takes far
  // longer than that.
  const char *bytes = buffer.Bytes().data();
  const auto started = std::chrono::steady_clock::now();
  auto written = [&] {
    for (size_t i = 0; i < 4096; i++)
      if (__atomic_load_n(bytes + i, __ATOMIC_RELAXED) != '\x5A') return true;
    return false;
  };
  while (!written() && result.load() == 2 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
    std::this_thread::yield();
  EXPECT_EQ(readers::DelResource("M"), 1u);
  reader.join();
  EXPECT_EQ(result.load(), 1u) << capture.text();
  EXPECT_EQ(stream.endOfData, 1u);
  EXPECT_GT(stream.bytesRead, 0u);
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(readers::Find("~/M")));
}

}  // namespace
}  // namespace readers_test
