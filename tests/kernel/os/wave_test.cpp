// Wave playback through the sound library's file-writing back end: the samples that reach
// the output file, looping, playlists, stopping and the files that are refused.
#include "os_test.h"
#include "kernel/os/os.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

using namespace ostest;

namespace {

// The output device writes 16-bit mono at 22050 Hz into a file named by a configuration file;
// both are set before the sound library first starts.
struct Output {
  TempDir dir{"wave"};
  std::string file = dir.Path("out.wav");
  Output() {
    std::ofstream conf(dir.Path("alsoft.conf"));
    conf << "[general]\nfrequency = 22050\nchannels = mono\nsample-type = int16\nperiod_size = 256\n"
         << "[wave]\nfile = " << file << "\n";
    conf.close();
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", dir.Path("alsoft.conf").c_str(), 1);
  }
};
Output &TheOutput() {
  static Output output;
  return output;
}
const bool OutputReady = (TheOutput(), true);

constexpr uint32_t Rate = 22050;

// A distinct 16-bit mono sound: a sawtooth whose step depends on the seed.
std::vector<int16_t> Sound(uint32_t frames, int seed) {
  std::vector<int16_t> samples;
  for (uint32_t i = 0; i < frames; i++)
    samples.push_back((int16_t)(((int)(i * (37 + seed)) % 4000) - 2000 + seed * 100));
  return samples;
}

// A wave file; the format fields can be spoilt to test the refusals.
struct WaveSpec {
  uint16_t tag = 1, channels = 1, align = 2, bits = 16;
  uint32_t rate = Rate, fmtSize = 16;
  bool chunkBetween = false;
};
std::vector<uint8_t> WaveFile(const std::vector<int16_t> &samples, const WaveSpec &spec = {}) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put32(out, 0);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, spec.fmtSize);
  std::vector<uint8_t> fmt;
  Put16(fmt, spec.tag);
  Put16(fmt, spec.channels);
  Put32(fmt, spec.rate);
  Put32(fmt, spec.rate * spec.align);
  Put16(fmt, spec.align);
  Put16(fmt, spec.bits);
  fmt.resize(spec.fmtSize, 0);
  out.insert(out.end(), fmt.begin(), fmt.end());
  if (spec.chunkBetween) {
    out.insert(out.end(), {'L', 'I', 'S', 'T'});
    Put32(out, 4);
    out.insert(out.end(), {'I', 'N', 'F', 'O'});
  }
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, (uint32_t)samples.size() * 2);
  for (int16_t s : samples) Put16(out, (uint16_t)s);
  return out;
}

// The samples of the output file (its "data" chunk).
std::vector<int16_t> OutputSamples() {
  std::ifstream in(TheOutput().file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | ((uint32_t)bytes[at + 7] << 24);
    if (!std::memcmp(&bytes[at], "data", 4)) {
      for (size_t i = at + 8; i + 1 < bytes.size(); i += 2)
        samples.push_back((int16_t)(bytes[i] | (bytes[i + 1] << 8)));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// Where the whole sound appears in the output, allowing the mixer a small rounding error.
std::vector<size_t> Occurrences(const std::vector<int16_t> &output, const std::vector<int16_t> &sound) {
  std::vector<size_t> found;
  for (size_t start = 0; start + sound.size() <= output.size(); start++) {
    size_t i = 0;
    while (i < sound.size() && std::abs(output[start + i] - sound[i]) <= 2) i++;
    if (i == sound.size()) {
      found.push_back(start);
      start += sound.size() - 1;
    }
  }
  return found;
}

class WaveTest : public ::testing::Test {
 protected:
  TempDir dir{"sounds"};
  std::vector<int16_t> first = Sound(5000, 0), second = Sound(3000, 3);
  std::string firstPath = dir.Path("first.wav"), secondPath = dir.Path("second.wav");
  void SetUp() override {
    WriteFile(firstPath, WaveFile(first));
    WriteFile(secondPath, WaveFile(second));
  }
  void TearDown() override { OS_StopWave(); }
  // Plays, lets the device run for the time given, and stops (which closes the output file).
  std::vector<int16_t> PlayFor(const std::string &path, uint32_t loop, std::chrono::milliseconds time) {
    EXPECT_EQ(OS_PlayWave(path.c_str(), loop), 1u);
    std::this_thread::sleep_for(time);
    EXPECT_EQ(OS_StopWave(), 1u);
    return OutputSamples();
  }
};

}  // namespace

TEST_F(WaveTest, PlaysAFileOnceIntoTheDevice) {
  std::vector<int16_t> output = PlayFor(firstPath, 0, std::chrono::milliseconds(1500));
  EXPECT_EQ(Occurrences(output, first).size(), 1u) << output.size() << " samples written";
}

TEST_F(WaveTest, LoopingRepeatsTheSoundUntilStopped) {
  std::vector<int16_t> output = PlayFor(firstPath, 1, std::chrono::milliseconds(1500));
  EXPECT_GE(Occurrences(output, first).size(), 3u) << "5000 frames last 0.23 s";
}

TEST_F(WaveTest, PlaylistPlaysItsEntriesInOrder) {
  // Entries are relative to the playlist's directory; a blank ends the name.
  WriteFile(dir.Path("list.m3u"), std::vector<uint8_t>{});
  std::ofstream(dir.Path("list.m3u")) << "first.wav\n"
                                      << "second.wav ignored.wav\n";
  std::vector<int16_t> output = PlayFor(dir.Path("list.m3u"), 0, std::chrono::milliseconds(1500));
  auto a = Occurrences(output, first), b = Occurrences(output, second);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], a[0] + first.size()) << "the second entry follows the first directly";
}

TEST_F(WaveTest, ALoopingPlaylistWarnsOncePerEntryOfAnotherFormat) {
  WaveSpec stereo;
  stereo.channels = 2;
  stereo.align = 4;
  WriteFile(dir.Path("stereo.wav"), WaveFile(second, stereo));
  std::ofstream(dir.Path("mixed.m3u")) << "first.wav\n"
                                       << "stereo.wav\n";
  Capture capture;
  std::vector<int16_t> output = PlayFor(dir.Path("mixed.m3u"), 1, std::chrono::milliseconds(1500));
  EXPECT_GE(Occurrences(output, first).size(), 3u) << "the list passed several times";
  const std::string text = capture.Text();
  size_t warnings = 0;
  const std::string warning = "Skipping playlist entry of another format: stereo.wav\n";
  for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) warnings++;
  EXPECT_EQ(warnings, 1u) << text;
}

TEST_F(WaveTest, StopReturnsPromptlyWhileLooping) {
  WriteFile(dir.Path("empty.wav"), WaveFile({}));
  for (const std::string &path : {firstPath, dir.Path("empty.wav")}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(OS_PlayWave(path.c_str(), 1), 1u);
    std::clock_t cpuBefore = std::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    double cpu = (double)(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_LT(cpu, 0.3) << "the player must wait for the device, not spin";
    // A stop that waited for the looping sound to end would never return (the test's time-out
    // ends it); how long a stop takes on a busy machine is not asserted.
    EXPECT_EQ(OS_StopWave(), 1u);
  }
  EXPECT_EQ(OS_StopWave(), 1u) << "no player";
}

TEST_F(WaveTest, RefusedSoundsAreReportedWithTheirPath) {
  auto spoilt = [&](auto change) {
    WaveSpec spec;
    change(spec);
    return WaveFile(first, spec);
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no-extension", WaveFile(first)},
      {"upper.WAV", WaveFile(first)},
      {"float.wav", spoilt([](WaveSpec &s) { s.tag = 3; })},
      {"short-fmt.wav", spoilt([](WaveSpec &s) { s.fmtSize = 14; })},
      {"align-0.wav", spoilt([](WaveSpec &s) { s.align = 0; })},
      {"rate-70000.wav", spoilt([](WaveSpec &s) { s.rate = 70000; })},
      {"chunk-between.wav", spoilt([](WaveSpec &s) { s.chunkBetween = true; })},
      {"empty-line.m3u", {'\n', 'f', 'i', 'r', 's', 't', '.', 'w', 'a', 'v', '\n'}},
      {"self.m3u", {'s', 'e', 'l', 'f', '.', 'm', '3', 'u', '\n'}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path(c.name);
    WriteFile(path, c.bytes);
    Capture capture;
    EXPECT_EQ(OS_PlayWave(path.c_str(), 0), 0u);
    EXPECT_TRUE(capture.Contains("Information, Developer, Failed to open " + path + "\n")) << capture.Text();
    if (std::string(c.name) == "self.m3u") {
      EXPECT_TRUE(capture.Contains("Playlists nested too deep: "));
    }
  }
}

TEST_F(WaveTest, NoSoundDeviceIsReportedAndPlayingGoesOnLater) {
  // The output file cannot be made while a directory has its name: the device does not open.
  std::filesystem::remove(TheOutput().file);
  std::filesystem::create_directory(TheOutput().file);
  {
    Capture capture;
    EXPECT_EQ(OS_PlayWave(firstPath.c_str(), 0), 0u);
    EXPECT_TRUE(
        capture.Contains("Error, Administrator, Failed to open a WaveOut devive: There is no device driver present\n"))
        << capture.Text();
    EXPECT_TRUE(capture.Contains("Information, Developer, Failed to open wave output\n"));
  }
  EXPECT_EQ(OS_StopWave(), 1u);
  std::filesystem::remove(TheOutput().file);
  std::vector<int16_t> output = PlayFor(firstPath, 0, std::chrono::milliseconds(1000));
  EXPECT_EQ(Occurrences(output, first).size(), 1u);
}
