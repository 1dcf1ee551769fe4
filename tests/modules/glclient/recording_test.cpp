// The frame recorders of a target screen without OpenGL: a read-back that draws a known pattern feeds TGA sequences,
// checked byte by byte with their lists, and AVI files, read back as bytes, by the engine's AVI reader and by ffprobe;
// the starts and frames that fail, the file byte limit and the resolution checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "modules/vr/classes/prs/camera/screen/Streaming/streaming.h"
#include "platform/avi/avi.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// Pixel (x, y) of frame f, channel c (0 blue, 1 green, 2 red), y counted from the bottom row.
uint8_t Pattern(uint32_t f, uint32_t x, uint32_t y, uint32_t c) {
  return static_cast<uint8_t>(x * 7 + y * 13 + c * 85 + f * 31);
}

// The read-back of the tests: the next frame of the pattern, rows packed, bottom row first.
void DrawPattern(SCREEN_Recording *recording) {
  uint32_t *frame = static_cast<uint32_t *>(recording->ReadBackContext);
  uint8_t *out = recording->FrameBuffer;
  for (uint32_t y = 0; y < recording->Height; y++)
    for (uint32_t x = 0; x < recording->Width; x++)
      for (uint32_t c = 0; c < 3; c++) *out++ = Pattern(*frame, x, y, c);
  ++*frame;
}

// Frame f as the reader delivers it: red first, rows bottom first and packed.
std::string PatternRgb(uint32_t f, uint32_t width, uint32_t height) {
  std::string rgb;
  for (uint32_t y = 0; y < height; y++)
    for (uint32_t x = 0; x < width; x++)
      for (uint32_t c : {2u, 1u, 0u}) rgb += static_cast<char>(Pattern(f, x, y, c));
  return rgb;
}

// Frame f as the recorders store it: blue first, rows bottom first, packed (TGA) or each padded with zeros to four
// bytes (AVI).
std::string PatternBgr(uint32_t f, uint32_t width, uint32_t height, bool padded) {
  std::string bgr;
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++)
      for (uint32_t c = 0; c < 3; c++) bgr += static_cast<char>(Pattern(f, x, y, c));
    if (padded) bgr.append((4 - (3 * width) % 4) % 4, '\0');
  }
  return bgr;
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

uint32_t Le32(const std::string &bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
         (static_cast<uint8_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}
uint16_t Le16(const std::string &bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// The chunks of an AVI file that the tests read: the stream header, the bitmap header and the movie's chunks.
struct AviChunks {
  std::string strh, strf;
  std::vector<std::string> frames;  // the bodies of the "00dc" chunks, in file order
};

void Walk(const std::string &file, size_t at, size_t end, AviChunks *chunks) {
  while (at + 8 <= end && at + 8 <= file.size()) {
    const std::string id = file.substr(at, 4);
    const uint32_t size = Le32(file, at + 4);
    if (id == "RIFF" || id == "LIST")
      Walk(file, at + 12, at + 8 + size, chunks);
    else if (id == "strh" && chunks->strh.empty())
      chunks->strh = file.substr(at + 8, size);
    else if (id == "strf" && chunks->strf.empty())
      chunks->strf = file.substr(at + 8, size);
    else if (id == "00dc")
      chunks->frames.push_back(file.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
}

AviChunks ChunksOf(const std::string &file) {
  AviChunks chunks;
  Walk(file, 0, file.size(), &chunks);
  return chunks;
}

// What ffprobe says of the file's video stream: "width,height,rate,frames".
std::string Probe(const std::filesystem::path &file) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                              file.string() + "' 2>&1";
  std::FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no ffprobe";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The engine's AVI reader on the file: the header's length, rate and scale, and every frame's pixels.
struct ReadBack {
  uint32_t opened = 0;
  PLAT_AviStreamInfo info{};
  std::vector<std::string> frames;
};
ReadBack ReadWithEngine(const std::filesystem::path &file) {
  ReadBack result;
  PLAT_AviStream *stream = nullptr;
  result.opened = PLAT_AviStreamOpenFromFile(&stream, file.string().c_str());
  if (!result.opened) return result;
  PLAT_AviStreamInfoGet(stream, &result.info);
  PLAT_AviFrameGetter *getter = PLAT_AviStreamGetFrameOpen(stream);
  for (uint32_t k = 0; getter != nullptr && k < result.info.length; k++) {
    const PLAT_AviFrame *frame = PLAT_AviStreamGetFrame(getter, k);
    if (frame == nullptr || frame->bits == nullptr || frame->bitCount != 24) break;
    result.frames.emplace_back(reinterpret_cast<const char *>(frame->bits),
                               static_cast<size_t>(frame->width) * frame->height * 3);
  }
  PLAT_AviStreamGetFrameClose(getter);
  PLAT_AviStreamRelease(stream);
  return result;
}

class Recording : public ::testing::Test {
 protected:
  TempDir dir{"gl3rec", TempDir::Enter};
  PrintCapture capture;
  SCREEN_Recording screen;
  std::vector<uint8_t> buffer;
  uint32_t drawn = 0;

  void SetUp() override {
    ASSERT_TRUE(dir.Made());
    FILE_Startup();
    ERR_Startup();
    PLAT_AviFileInit();
    capture.clear();
  }
  void TearDown() override {
    AVI_StopStreaming(&screen);
    IFL_StopStreaming(&screen);
    PLAT_AviSetFileByteLimit(0);
    PLAT_AviFileExit();
    ERR_Cleanup();
    FILE_Cleanup();
  }
  // A screen of the size and kind, its frame buffer allocated as the screen allocates it.
  void Screen(uint32_t width, uint32_t height, uint32_t kind, uint32_t numerator = 25, uint32_t denominator = 1) {
    SCREEN_SetRecordedRectangle(&screen, 0, 0, width, height);
    screen.Kind = kind;
    screen.RateNumerator = numerator;
    screen.RateDenominator = denominator;
    buffer.assign(SCREEN_FrameBufferSize(screen), 0xEE);
    screen.FrameBuffer = buffer.data();
    screen.ReadBack = DrawPattern;
    screen.ReadBackContext = &drawn;
  }
  // Records the frames under the base name with the screen's kind; the results of the frames.
  std::vector<uint32_t> Record(const char *base, uint32_t frames, uint32_t firstFrame = 0) {
    std::vector<uint32_t> results;
    const uint32_t started = screen.Kind == 0 ? AVI_StartStreaming(&screen, base) : IFL_StartStreaming(&screen, base);
    EXPECT_EQ(started, 1u) << base << "\n" << capture.text();
    if (!started) return results;
    EXPECT_EQ(screen.Recording, 1u);
    screen.FrameCounter = firstFrame;
    drawn = 0;
    for (uint32_t k = 0; k < frames; k++)
      results.push_back(screen.Kind == 0 ? AVI_StreamFrame(&screen) : IFL_StreamFrame(&screen));
    EXPECT_EQ(screen.Kind == 0 ? AVI_StopStreaming(&screen) : IFL_StopStreaming(&screen), 1u);
    EXPECT_EQ(screen.Recording, 0u);
    return results;
  }
};

std::string TgaHeader(uint16_t width, uint16_t height) {
  std::string header(18, '\0');
  header[2] = 2;
  header[12] = static_cast<char>(width & 0xFF);
  header[13] = static_cast<char>(width >> 8);
  header[14] = static_cast<char>(height & 0xFF);
  header[15] = static_cast<char>(height >> 8);
  header[16] = 24;
  header[17] = 8;
  return header;
}

// Every frame is one TGA file of the 18-byte header (width and height in their low 16 bits, descriptor 8) and the
// pixels as read back, rows packed; its name has the frame number in six digits or more, and the list names the
// files as they were created, directory included.
TEST_F(Recording, TgaSequencesWriteTheFramesAsReadBackAndListThem) {
  const struct {
    const char *base;
    uint32_t width, height, frames, firstFrame;
    std::vector<std::string> names;
  } cases[] = {
      {"run", 4, 3, 2, 0, {"run_000000.tga", "run_000001.tga"}},
      {"shots/run", 202, 2, 3, 0, {"shots/run_000000.tga", "shots/run_000001.tga", "shots/run_000002.tga"}},
      {"long", 1, 1, 2, 999999, {"long_999999.tga", "long_1000000.tga"}},
      {"wide", 65537, 1, 1, 0, {"wide_000000.tga"}},
  };
  std::filesystem::create_directory(dir / "shots");
  for (const auto &c : cases) {
    capture.clear();
    Screen(c.width, c.height, 1);
    EXPECT_EQ(Record(c.base, c.frames, c.firstFrame), std::vector<uint32_t>(c.frames, 1u)) << c.base;
    EXPECT_EQ(capture.text(), "") << c.base;
    std::string list;
    for (uint32_t k = 0; k < c.frames; k++) {
      const std::string pixels = PatternBgr(k, c.width, c.height, false);
      const std::string file = ReadFile(dir / c.names[k]);
      EXPECT_EQ(file.size(), 18 + 3ull * c.width * c.height) << c.names[k];
      EXPECT_TRUE(file == TgaHeader(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height)) + pixels)
          << c.names[k];
      list += c.names[k] + "\n";
    }
    EXPECT_EQ(ReadFile(dir / (std::string(c.base) + ".ifl")), list) << c.base;
  }
}

// A new recording under a base name starts anew: the TGA list names its frames only, whose files overwrite the old
// ones from the first on; the AVI file is truncated and holds its frames only.
TEST_F(Recording, ASecondRecordingUnderTheSameNameHoldsOnlyItsOwnFrames) {
  Screen(3, 2, 1);
  Record("again", 3);
  Record("again", 1);
  EXPECT_EQ(ReadFile(dir / "again.ifl"), "again_000000.tga\n");
  EXPECT_EQ(ReadFile(dir / "again_000000.tga").substr(18), PatternBgr(0, 3, 2, false));
  EXPECT_TRUE(std::filesystem::exists(dir / "again_000002.tga"));  // the old run's file stays, unlisted

  Screen(3, 2, 0);
  Record("again", 3);
  Record("again", 1);
  const ReadBack read = ReadWithEngine(dir / "again.avi");
  EXPECT_EQ(read.info.length, 1u);
  ASSERT_EQ(read.frames.size(), 1u);
  EXPECT_TRUE(read.frames[0] == PatternRgb(0, 3, 2));
  EXPECT_EQ(ChunksOf(ReadFile(dir / "again.avi")).frames.size(), 1u);
}

// The AVI file as its bytes say (stream header rate and scale, the buffer size and image size of padded rows, frame
// chunks of padded rows, bottom row first), as the engine's reader decodes it and as ffprobe sees it.
TEST_F(Recording, AviFilesHoldUncompressedFramesThatReadersReadBack) {
  const struct {
    uint32_t width, height, numerator, denominator, frames;
    const char *probed;
  } cases[] = {
      {202, 3, 30000, 1001, 4, "202,3,30000/1001,4"},
      {8, 2, 25, 1, 3, "8,2,25/1,3"},
      {5, 7, 50, 2, 2, "5,7,25/1,2"},
  };
  for (const auto &c : cases) {
    const std::string name = "movie" + std::to_string(c.width);
    const std::filesystem::path file = dir / (name + ".avi");
    capture.clear();
    Screen(c.width, c.height, 0, c.numerator, c.denominator);
    EXPECT_EQ(Record(name.c_str(), c.frames), std::vector<uint32_t>(c.frames, 1u)) << name;
    EXPECT_EQ(capture.text(), "") << name;

    const uint32_t rowBytes = (3 * c.width + 3) / 4 * 4;
    const AviChunks chunks = ChunksOf(ReadFile(file));
    ASSERT_GE(chunks.strh.size(), 56u) << name;
    ASSERT_EQ(chunks.strf.size(), 40u) << name;
    EXPECT_EQ(chunks.strh.substr(0, 4), "vids");
    const uint32_t divisor = c.numerator % c.denominator == 0 ? c.denominator : 1;  // the rate as a reduced fraction
    EXPECT_EQ(Le32(chunks.strh, 20), c.denominator / divisor) << name;  // scale
    EXPECT_EQ(Le32(chunks.strh, 24), c.numerator / divisor) << name;    // rate
    EXPECT_EQ(Le32(chunks.strh, 32), c.frames) << name;                 // length
    EXPECT_EQ(Le32(chunks.strh, 36), rowBytes * c.height) << name;      // suggested buffer size
    EXPECT_EQ(Le16(chunks.strh, 52), c.width);
    EXPECT_EQ(Le16(chunks.strh, 54), c.height);
    EXPECT_EQ(Le32(chunks.strf, 0), 40u);
    EXPECT_EQ(Le32(chunks.strf, 4), c.width);
    EXPECT_EQ(Le32(chunks.strf, 8), c.height);  // positive: bottom row first
    EXPECT_EQ(Le16(chunks.strf, 12), 1u);
    EXPECT_EQ(Le16(chunks.strf, 14), 24u);
    EXPECT_EQ(Le32(chunks.strf, 16), 0u);                       // uncompressed
    EXPECT_EQ(Le32(chunks.strf, 20), rowBytes * c.height) << name;  // image size of padded rows
    ASSERT_EQ(chunks.frames.size(), c.frames) << name;
    for (uint32_t k = 0; k < c.frames; k++)
      EXPECT_TRUE(chunks.frames[k] == PatternBgr(k, c.width, c.height, true)) << name << " frame " << k;

    const ReadBack read = ReadWithEngine(file);
    ASSERT_EQ(read.opened, 1u) << name;
    EXPECT_EQ(read.info.length, c.frames);
    ASSERT_EQ(read.frames.size(), c.frames) << name;
    for (uint32_t k = 0; k < c.frames; k++)
      EXPECT_TRUE(read.frames[k] == PatternRgb(k, c.width, c.height)) << name << " frame " << k;

    EXPECT_EQ(Probe(file), c.probed) << name;
  }
}

// A start that fails says why, leaves no recording and holds nothing open; a frame whose file cannot be created
// says so, uses up its number, and the next frame tries again.
TEST_F(Recording, FailedStartsAndFramesReportTheirMessages) {
  const struct {
    uint32_t kind;
    const char *base;
    uint32_t width, numerator, denominator;
    const char *printed;
  } cases[] = {
      {0, "missing/movie", 4, 25, 1, "Error, User, Failed to open video file.\n"},
      {0, "norate", 4, 0, 1, "Error, User, Failed to create video stream.\n"},
      {0, "noscale", 4, 25, 0, "Error, User, Failed to create video stream.\n"},
      {0, "negative", 4, 0x80000000u, 1, "Error, User, Failed to create video stream.\n"},
      {0, "empty", 0, 25, 1, "Error, User, Failed to set video stream format.\n"},
      {1, "missing/run", 4, 25, 1, "Error, User, IFL_Open, Failed to open ILF file \"missing/run.ifl\".\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    Screen(c.width, 2, c.kind, c.numerator, c.denominator);
    EXPECT_EQ(c.kind == 0 ? AVI_StartStreaming(&screen, c.base) : IFL_StartStreaming(&screen, c.base), 0u) << c.base;
    EXPECT_EQ(capture.text(), c.printed) << c.base;
    EXPECT_EQ(screen.Recording, 0u);
    EXPECT_EQ(screen.AviFile, nullptr);
    EXPECT_EQ(screen.AviStream, nullptr);
    EXPECT_EQ(screen.AviCompressed, nullptr);
    EXPECT_EQ(screen.BaseName, nullptr);
  }

  capture.clear();
  Screen(2, 2, 1);
  std::filesystem::create_directory(dir / "gone");
  ASSERT_EQ(IFL_StartStreaming(&screen, "gone/run"), 1u);
  std::filesystem::remove_all(dir / "gone");
  EXPECT_EQ(IFL_StreamFrame(&screen), 0u);
  EXPECT_EQ(capture.text(), "Error, User, TGA_Open, Failed to create TGA file \"gone/run_000000.tga\".\n");
  std::filesystem::create_directory(dir / "gone");
  EXPECT_EQ(IFL_StreamFrame(&screen), 1u);
  EXPECT_EQ(ReadFile(dir / "gone/run.ifl"), "gone/run_000001.tga\n");
  EXPECT_EQ(screen.Recording, 1u);
}

// A frame that would take the file past its byte limit is refused, as are the frames after it; the recording goes
// on, and the file closes whole with the frames written before, within the limit.
TEST_F(Recording, AviFramesPastTheFileLimitAreRefusedAndTheFileStaysWhole) {
  constexpr uint64_t Limit = 40000;
  PLAT_AviSetFileByteLimit(Limit);
  Screen(32, 16, 0);
  const std::vector<uint32_t> results = Record("limited", 40);
  uint32_t written = 0;
  while (written < results.size() && results[written] == 1) written++;
  EXPECT_GE(written, 10u);
  EXPECT_LT(written, 40u);
  EXPECT_EQ(results, [&] {
    std::vector<uint32_t> expected(40, 0u);
    std::fill(expected.begin(), expected.begin() + written, 1u);
    return expected;
  }());
  EXPECT_EQ(countOf(capture.text(), "Error, User, Failed to write frame to video stream.\n"), static_cast<int>(40 - written));
  const std::filesystem::path file = dir / "limited.avi";
  EXPECT_LE(std::filesystem::file_size(file), Limit);
  const ReadBack read = ReadWithEngine(file);
  ASSERT_EQ(read.opened, 1u);
  EXPECT_EQ(read.info.length, written);
  ASSERT_EQ(read.frames.size(), written);
  EXPECT_TRUE(read.frames.back() == PatternRgb(written - 1, 32, 16));
  EXPECT_EQ(Probe(file), "32,16,25/1," + std::to_string(written));
}

// The resolution checks stop a recording of another size than the display mode's with their message.
TEST_F(Recording, ResolutionChecksStopARecordingOfAnotherSize) {
  const struct {
    uint32_t kind, modeWidth, modeHeight, result;
    const char *printed;
  } cases[] = {
      {0, 6, 4, 1, ""},
      {0, 6, 5, 0, "Error, User, Screen resolution must not be changed during streaming to file. Streaming stoped.\n"},
      {1, 6, 4, 1, ""},
      {1, 7, 4, 0, "Error, User, Screen resolution must not be changed during streaming to file. Streaming stoped.\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    Screen(6, 4, c.kind);
    ASSERT_EQ(c.kind == 0 ? AVI_StartStreaming(&screen, "check") : IFL_StartStreaming(&screen, "check"), 1u);
    EXPECT_EQ(SCREEN_StreamResolutionCheck(&screen, c.modeWidth, c.modeHeight), c.result);
    EXPECT_EQ(capture.text(), c.printed);
    EXPECT_EQ(screen.Recording, c.result);
    EXPECT_EQ(screen.AviFile == nullptr && screen.BaseName == nullptr, c.result == 0);
    AVI_StopStreaming(&screen);
    IFL_StopStreaming(&screen);
  }
}

}  // namespace
