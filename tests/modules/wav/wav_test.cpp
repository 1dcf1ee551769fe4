// WavClass: files written by Python's wave module, sox and ffmpeg read as their tools wrote them, byte-built files of
// every chunk-walk case, Reads by byte offset with their ends, and Reads from several threads at once.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "modules/resource/readers_test.h"

namespace readers_test {
namespace {

using WavTest = ReadersTest;

// The tools' files: format and size as the tool wrote them, and the PCM bytes of the raw file the tool was given, in
// Reads of a few bytes and of whole pages.
TEST_F(WavTest, FilesOfOtherToolsReadAsTheyWroteThem) {
  struct Case {
    const char *file;
    uint32_t channels, bits, rate;
    int listWarnings;
  };
  const Case cases[] = {
      {"py_mono8_8000", 1, 8, 8000, 0},        {"py_stereo16_44100", 2, 16, 44100, 0},
      {"sox_mono16_48000", 1, 16, 48000, 0},   {"sox_stereo8_11025", 2, 8, 11025, 0},
      {"sox_mono8_22050_odd", 1, 8, 22050, 0}, {"ffmpeg_list_16000", 1, 16, 16000, 1},
  };
  for (const Case &c : cases) {
    const std::string raw = ReadFile(Fixture(std::string(c.file) + ".raw"));
    ASSERT_FALSE(raw.empty()) << c.file;
    for (uint32_t chunk : {7u, 4096u}) {
      capture.clear();
      OBJSYS_ObjectIdClass id = Add("S", Fixture(std::string(c.file) + ".wav").string());
      ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << c.file << "\n" << capture.text();
      EXPECT_EQ(countOf(capture.text(), "Unknown chunk \"LIST\", ignored.\n"), c.listWarnings) << c.file;
      const readers::SoundDump dump = readers::ReadSound(id, chunk);
      EXPECT_EQ(dump.ok, 1u) << c.file << "\n" << capture.text();
      EXPECT_EQ(dump.format.channels, c.channels) << c.file;
      EXPECT_EQ(dump.format.bitsPerSample, c.bits) << c.file;
      EXPECT_EQ(dump.format.samplesPerSecond, c.rate) << c.file;
      EXPECT_EQ(dump.size, raw.size()) << c.file;
      EXPECT_TRUE(dump.bytes == raw) << c.file << " in Reads of " << chunk;
      EXPECT_EQ(readers::DelResource("S"), 1u);
    }
  }
}

const char NoChunks[] = "Invalid WAV file, no format or data chunk found.\n";
const char Failed[] = "Failed to open WAV file.\n";

TEST_F(WavTest, TheChunkWalkOfRefusedToolFiles) {
  const OpenCase cases[] = {
      {"sox_float32", "", {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"sox_pcm24", "", {"Invalid format chunk.\n", NoChunks, Failed}, false, 0},
  };
  for (const OpenCase &c : cases) {
    capture.clear();
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(Add("S", Fixture(std::string(c.label) + ".wav").string()))) << c.label;
    ExpectMessages(capture.text(), c);
  }
}

TEST_F(WavTest, TheChunkWalkOfByteBuiltFiles) {
  const std::string data = Pattern(40);
  const std::string fmt = Pcm16Format();
  const OpenCase cases[] = {
      {"a LIST chunk between format and data", Riff(fmt + Chunk("LIST", "INFOISFT" + Le32(4) + "sox!") + Chunk("data", data)),
       {"Unknown chunk \"LIST\", ignored.\n"}, true, 40},
      {"data before format", Riff(Chunk("data", data) + fmt), {}, true, 40},
      {"format tag 3", Riff(Chunk("fmt ", FormatBody(3, 1, 8000, 32)) + Chunk("data", data)),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"a 40-byte format body", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 16, std::string(24, '\0'))) + Chunk("data", data)),
       {"Invalid format chunk.\n", NoChunks, Failed}, false, 0},
      {"3 bytes", "RIF", {"Invalid RIFF file.\n", Failed}, false, 0},
      {"8 bytes", "RIFF" + Le32(100), {"Invalid WAVE file.\n", Failed}, false, 0},
      {"RIFF and WAVE only", Riff(""), {NoChunks, Failed}, false, 0},
      {"an 18-byte format body", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 16, Le16(0))) + Chunk("data", data)), {}, true, 40},
      // Mended: the pad byte behind a chunk of odd size is passed over.
      {"an odd chunk before data", Riff(fmt + Chunk("junk", "abc") + Chunk("data", data)),
       {"Unknown chunk \"junk\", ignored.\n"}, true, 40},
      // Mended: "fact" is passed over by its declared size.
      {"a fact chunk of 8 bytes", Riff(fmt + Chunk("fact", Le32(20) + Le32(0)) + Chunk("data", data)), {}, true, 40},
      // Mended: a size that would wrap 32 bits back onto the same chunk ends the walk.
      {"a chunk size that wraps", Riff(fmt + ChunkDeclaring("junk", 0xFFFFFFF8u, "") + Chunk("data", data)),
       {"Unknown chunk \"junk\", ignored.\n", NoChunks, Failed}, false, 0},
      {"a body running past the end", Riff(fmt + ChunkDeclaring("junk", 0x7FFFFFFFu, "xy") + Chunk("data", data)),
       {"Unknown chunk \"junk\", ignored.\n", NoChunks, Failed}, false, 0},
      // Mended: formats the user would divide by zero with, or whose samples are no whole bytes.
      {"0 channels", Riff(Chunk("fmt ", FormatBody(1, 0, 8000, 16)) + Chunk("data", data)),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"0 bits", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 0)) + Chunk("data", data)),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"12 bits", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 12)) + Chunk("data", data)),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"0 samples per second", Riff(Chunk("fmt ", FormatBody(1, 1, 0, 16)) + Chunk("data", data)),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      {"a refused format, then a good one", Riff(Chunk("fmt ", FormatBody(1, 0, 8000, 16)) + fmt + Chunk("data", data)),
       {"Invalid wav PCM file.\n"}, true, 40},
      {"a format body cut by the end of the file", Riff(Chunk("data", data) + ChunkDeclaring("fmt ", 16, FormatBody(1, 1, 8000, 16).substr(0, 10))),
       {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0},
      // Bytes of the file that would act on the text output are shown as "?".
      {"an id of control characters", Riff(fmt + Chunk("\b\r\n\x01", "") + Chunk("data", data)),
       {"Unknown chunk \"????\", ignored.\n"}, true, 40},
  };
  for (const OpenCase &c : cases) {
    capture.clear();
    OBJSYS_ObjectIdClass id = Add("S", Write("case.wav", c.bytes));
    EXPECT_EQ(OBJSYS_IsObjectIdValid(id) != 0, c.starts) << c.label << "\n" << capture.text();
    ExpectMessages(capture.text(), c);
    if (c.messages.empty()) {
      EXPECT_EQ(capture.text(), "") << c.label;
    }
    if (!OBJSYS_IsObjectIdValid(id)) continue;
    const readers::SoundDump dump = readers::ReadSound(id, 64);
    EXPECT_EQ(dump.size, c.dataSize) << c.label;
    EXPECT_TRUE(dump.bytes == data) << c.label;
    EXPECT_EQ(dump.format.samplesPerSecond, 8000u) << c.label;
    EXPECT_EQ(readers::DelResource("S"), 1u);
  }
}

// Mended: a format whose frame of all channels (channels x bits / 8) does not fit the 16-bit block alignment, or whose
// bytes per second do not fit 32 bits, is refused as the other formats that no user can play; the largest that fit
// are taken.
TEST_F(WavTest, FormatsThatDoNotFitTheirFieldsAreRefused) {
  const struct {
    uint16_t channels, bits;
    uint32_t rate;
    bool starts;
  } cases[] = {
      {65535, 64, 268435455u, false},  // a block of 524,280 bytes
      {32768, 16, 8000, false},        // 65,536
      {4096, 128, 8000, false},        // 65,536
      {65535, 8, 8000, true},          // 65,535: the largest block
      {65535, 8, 65537, true},         // 4,294,967,295 bytes a second: the largest rate of bytes
      {65535, 8, 65538, false},
      {2, 16, 1u << 30, false},        // 2^32 bytes a second
      {2, 16, (1u << 30) - 1, true},
  };
  const std::string data = Pattern(40);
  for (const auto &c : cases) {
    const std::string label = std::to_string(c.channels) + " x " + std::to_string(c.bits) + " bits at " +
                              std::to_string(c.rate);
    capture.clear();
    OBJSYS_ObjectIdClass id =
        Add("S", Write("case.wav", Riff(Chunk("fmt ", FormatBody(1, c.channels, c.rate, c.bits)) + Chunk("data", data))));
    EXPECT_EQ(OBJSYS_IsObjectIdValid(id) != 0, c.starts) << label << "\n" << capture.text();
    if (!c.starts) {
      ExpectMessages(capture.text(), OpenCase{label.c_str(), "", {"Invalid wav PCM file.\n", NoChunks, Failed}, false, 0});
      continue;
    }
    EXPECT_EQ(capture.text(), "") << label;
    const readers::SoundDump dump = readers::ReadSound(id, 64);
    EXPECT_EQ(dump.format.channels, c.channels) << label;
    EXPECT_EQ(dump.format.bitsPerSample, c.bits) << label;
    EXPECT_EQ(dump.format.samplesPerSecond, c.rate) << label;
    EXPECT_TRUE(dump.bytes == data) << label;
    EXPECT_EQ(readers::DelResource("S"), 1u);
  }
}

TEST_F(WavTest, StartupNamesWhatItCouldNotOpen) {
  const OpenCase cases[] = {
      {"", "", {"WAV file name not specified.\n"}, false, 0},
      {"x.wav", "", {"Unable to open WAV file \"x.wav\".\n", Failed}, false, 0},
      {"a directory", "", {"Unable to open WAV file \"a directory\".\n", Failed}, false, 0},
  };
  std::filesystem::create_directory(temp->Dir() / "a directory");
  for (const OpenCase &c : cases) {
    capture.clear();
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(Add("S", c.label))) << c.label;
    ExpectMessages(capture.text(), c);
  }
}

// Reads by byte offset into a data chunk of 1000 bytes: the delivered bytes, endOfData and nextPosition, and nothing
// written behind what was delivered.
TEST_F(WavTest, ReadsByByteOffsetAndTheirEnds) {
  const std::string data = Pattern(1000);
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + Chunk("data", data))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  Buffer buffer(1000);
  struct Case {
    uint32_t position, count;
    uint32_t bytesRead, endOfData, next;
  };
  const Case cases[] = {
      {0, 600, 600, 0, 600},     {600, 600, 400, 1, 1000},       {1000, 10, 0, 1, 1000},
      {1200, 10, 0, 1, 1200},    {0, 1000, 1000, 0, 1000},       {999, 1, 1, 0, 1000},
      {500, 0, 0, 0, 500},       {0xFFFFFFF0u, 0x20, 0, 1, 0xFFFFFFF0u},
  };
  for (const Case &c : cases) {
    buffer.Reset();
    const Answer answer = CallRead(id, buffer.Id(), c.count, c.position);
    ASSERT_EQ(answer.header.length, 13u) << c.position;
    EXPECT_EQ(Word(answer.payload, 1), c.endOfData) << c.position << " " << c.count;
    EXPECT_EQ(Word(answer.payload, 5), c.bytesRead) << c.position << " " << c.count;
    EXPECT_EQ(Word(answer.payload, 9), c.next) << c.position << " " << c.count;
    if (c.bytesRead > 0) {
      EXPECT_EQ(buffer.Head(c.bytesRead), data.substr(c.position, c.bytesRead));
    }
    EXPECT_TRUE(buffer.UntouchedFrom(c.bytesRead)) << c.position << " " << c.count;
  }
  EXPECT_EQ(capture.text(), "");
}

// A data chunk that declares 1000 bytes of which the file holds 700: the size is the declared one, a Read ends early.
TEST_F(WavTest, ADataChunkLongerThanTheFileEndsTheReadEarly) {
  const std::string data = Pattern(700);
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + ChunkDeclaring("data", 1000, data))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  EXPECT_EQ(Word(CallEmpty(id, "GetSize").payload, 1), 1000u);
  Buffer buffer(1000);
  const Answer answer = CallRead(id, buffer.Id(), 1000, 0);
  EXPECT_EQ(Word(answer.payload, 1), 1u);
  EXPECT_EQ(Word(answer.payload, 5), 700u);
  EXPECT_EQ(Word(answer.payload, 9), 700u);
  EXPECT_EQ(buffer.Head(700), data);
  EXPECT_TRUE(buffer.UntouchedFrom(700));
}

// Four users of one object, each on its own thread and at its own positions, each get the bytes of their positions.
TEST_F(WavTest, FourThreadsReadingOneObjectEachGetTheirOwnBytes) {
  const std::string data = Pattern(64 * 1024);
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + Chunk("data", data))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      const uint32_t chunk = 97 + 64 * t;
      Buffer buffer(chunk);
      OBJSYS_ObjectIdClass user = readers::User();
      // Each thread walks the data from its own start, wrapping round, for a few hundred Reads.
      uint32_t position = t * 16000;
      for (int i = 0; i < 300; i++) {
        SoundReadRequest request{buffer.Id(), chunk, position};
        SoundStreamBlock stream{};
        if (!RESOURCE_CallRead(&id, &user, &request, &stream)) {
          failed++;
          break;
        }
        if (buffer.Head(stream.bytesRead) != data.substr(position, stream.bytesRead)) wrong++;
        position = stream.endOfData ? 0 : stream.nextPosition;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0) << capture.text();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace readers_test
