// A sound source mirrored for a server on another machine (the scene fixtures' recording transfer driver): the checked Source block of UpdateAllData, a resource path that was not ended inside its block, and a stress of play, pause, resume, stop and clean-up while the refill thread streams and member messages arrive from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <utility>
#include <chrono>
#include <random>
#include <thread>

#include "remote_scene.h"
#include "source_scene.h"
#include "support/wait.h"

namespace scene_test {
namespace {

class SourceRemote : public SoundRemote {
 protected:
  void SetUp() override {
    // The refill thread follows a play cursor that moves: the device is OpenAL's.
    ASSERT_FALSE(WaveOutput().empty());
    recorded = false;
    ASSERT_NO_FATAL_FAILURE(SoundRemote::SetUp());
    ASSERT_EQ(WavResources::Start(), 1u) << capture.text();
    source = Mirror("Src", "SourceClientClass", 77);
    ASSERT_TRUE(source) << capture.text();
    ASSERT_EQ(ClassAt("~/Vr/Client/G/Src"), "SourceDsClientClass");
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/G/DelObject Src;");
    resources.Remove();
    StopSound();
    WavResources::Stop();
    SoundRemote::TearDown();
  }
  // A member message from the source's server.
  static uint32_t Member(const char *member, const std::string &payload) {
    return Send(Id("~/Vr/Client/G/Src"), RemoteId(5, 77), member, payload);
  }
  static std::string Flag(bool on) { return std::string(1, on ? '\1' : '\0'); }
  static std::string Text(const std::string &text) {
    std::string field(VR_StringSize, '\0');
    field.replace(0, std::min(text.size(), field.size()), text);
    return field;
  }
  SourceInterfaceData *Copy() { return DSCLN_Block<SourceInterfaceData>(source, SourceDsLevel); }
  SOURCE_Stream *Stream() { return ((SourceDsClientClass_Record *)source)->Stream; }

  OBJSYS_ObjectRecord *source = nullptr;
  WavResources resources;
};

// The Source block is taken only with its size; another level's block goes down the chain.
TEST_F(SourceRemote, TheSourceBlockIsTakenOnlyWithItsSize) {
  EXPECT_EQ(Send(Id("~/Vr/Client/G/Src"), RemoteId(5, 77), "UpdateAllData", Named("Source", std::string(100, 'x'))),
            0u);
  EXPECT_TRUE(capture.contains("Invalid data size for initialization.\n"
                               "   Class: \"Source\"   Interface Size: 292   Block Data Size: 100\n"))
      << capture.text();
  EXPECT_EQ(BlockBytes(source, SourceDsLevel), std::string(292, '\0'));
  capture.clear();
  const std::string prs = '\0' + std::string(319, '\0');
  EXPECT_EQ(Send(Id("~/Vr/Client/G/Src"), RemoteId(5, 77), "UpdateAllData", Named("Prs", prs)), 1u);
  EXPECT_EQ(capture.text().find("Invalid data size"), std::string::npos) << capture.text();
}

// A path of 256 characters without its end is read as the 255 that fit; the source stays
// unbound; a later path binds it, and a second binding through the full block is refused.
TEST_F(SourceRemote, AResourcePathIsReadWithinItsBlock) {
  EXPECT_EQ(Member("ResourceObject", std::string(256, 'x')), 1u);
  EXPECT_TRUE(capture.contains("Failed to find object " + std::string(255, 'x') + ".\n")) << capture.text();
  EXPECT_EQ(Stream()->SoundBuffer, 0u);
  const std::string path = resources.Add("Tone", 1, 22050, 16, std::string(4410, '\0'));
  capture.clear();
  EXPECT_EQ(Member("ResourceObject", Text(path)), 1u);
  EXPECT_NE(Stream()->SoundBuffer, 0u) << capture.text();
  std::string block(sizeof(SourceInterfaceData), '\0');
  std::memcpy(block.data(), Copy(), block.size());
  capture.clear();
  EXPECT_EQ(Send(Id("~/Vr/Client/G/Src"), RemoteId(5, 77), "UpdateAllData", Named("Source", block)), 1u);
  EXPECT_TRUE(capture.contains("Resource object already set.\n")) << capture.text();
}

// Play, pause, resume and stop from the frame thread and from member messages of another
// thread, while the refill thread streams; then the source's clean-up in the middle of it.
TEST_F(SourceRemote, PlayPauseAndStopWhileStreamingRunClean) {
  const std::string path = resources.Add("Long", 1, 22050, 8, std::string(800000, 'x'));
  ASSERT_EQ(Member("ResourceObject", Text(path)), 1u);
  ASSERT_EQ(Stream()->Cached, 0u) << capture.text();
  Stream()->FirstWait = 0.01;
  // The server's defaults, as its full update would bring them.
  for (const auto &[member, value] : {std::pair<const char *, float>{"MinDistance", 1.0f}, {"MaxDistance", 1000.0f},
                                      {"Volume", 1.0f}, {"Frequency", 1.0f}}) {
    std::string payload(5, '\0');
    std::memcpy(payload.data() + 1, &value, 4);
    ASSERT_EQ(Member(member, payload), 1u) << member;
  }
  // The first distance alone is refused beside the other's zero.
  capture.clear();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    std::mt19937 random(7);
    while (!done) {
      const bool on = random() & 1;
      Member(random() & 1 ? "Playing" : "Pausing", Flag(on));
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 5));
    }
  });
  std::mt19937 random(11);
  const uint32_t handle = source->handle;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    Frame();
    switch (random() % 4) {
      case 0: SOURCE_PlayingUpdate(handle); break;
      case 1: SOURCE_PausingUpdate(handle); break;
      case 2: SOURCE_TMatrixUpdate(handle); break;
      default: break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
  }
  Member("Playing", Flag(true));
  Member("Pausing", Flag(false));
  Frame();
  done = true;
  sender.join();
  Frame();
  // The stream ends in the clean-up while it plays.
  Shell("~/Vr/Client/G/DelObject Src;");
  Frame();
  EXPECT_EQ(ClassAt("~/Vr/Client/G/Src"), "-");
  EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
}

}  // namespace
}  // namespace scene_test
