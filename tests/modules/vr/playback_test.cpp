// A bitmap's playback clock and the messages it sends ("Playing", "StartTime") through its Playing setters, "Play" and the member message; the single values' "Value" and "ValueSet".
#include <cstring>
#include <string>

#include "modules/vr/classes/Input/srv/srv.h"
#include "modules/vr/classes/prs/object/map/bitmap/srv/srv.h"
#include "scene_test.h"

namespace scene_test {
namespace {

class PlaybackTest : public SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
    // Fixed steps of 40000 microseconds, one per frame.
    ASSERT_EQ(At("~/Vr/Server", "SetRealTime[False]"), "False");
  }
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  static uint64_t Now() {
    uint64_t now = 0;
    SRV_GetTimeStamp(&now);
    return now;
  }
  static BitmapInterfaceData *Bitmap(const char *path) {
    return SRV_BlockAs<BitmapInterfaceData>(Object(path), &BitmapServerClass_Table);
  }
  // The methods and payloads that reached the clients, in order.
  static std::string Sent() {
    std::lock_guard<std::mutex> guard(InboxLock());
    std::string all;
    for (const Received &r : Inbox()) {
      all += (all.empty() ? "" : " ") + r.client + ":" + r.method + "[";
      for (unsigned char b : r.payload) all += std::to_string(b) + ",";
      all += "]";
    }
    return all;
  }
  static std::string TimePayload(uint64_t time) {
    std::string bytes = std::string(1, '\0') + Bytes(time), text;
    for (unsigned char b : bytes) text += std::to_string(b) + ",";
    return "[" + text + "]";
  }
};

TEST_F(PlaybackTest, TheBitmapsClockStartsWithTheObjectAndWithEveryScriptedPlaying) {
  Frame();
  ASSERT_EQ(Add("B", "BitmapServerClass"), 1u) << capture.text();
  EXPECT_EQ(Bitmap("~/Vr/Server/B")->StartTime, Now());
  ASSERT_EQ(Connect(Id("~/Vr/Server/B"), Client("C")), 1u);
  const struct {
    const char *set;
    bool sendsTime;
  } cases[] = {
      {"SetPlaying[True]", true},  // already playing: the clock still starts again
      {"SetPlaying[False]", false},
      {"SetPlaying[True]", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.set);
    Frame();
    Frame();
    ClearInbox();
    At("~/Vr/Server/B", c.set);
    EXPECT_EQ(Bitmap("~/Vr/Server/B")->StartTime, Now());
    EXPECT_EQ(Sent(), c.sendsTime ? "C:StartTime" + TimePayload(Now()) : "");
  }
  // A refused value changes nothing.
  Frame();
  const uint64_t before = Bitmap("~/Vr/Server/B")->StartTime;
  ClearInbox();
  At("~/Vr/Server/B", "SetPlaying[3]");
  EXPECT_EQ(Bitmap("~/Vr/Server/B")->StartTime, before);
  EXPECT_EQ(Sent(), "");
}

TEST_F(PlaybackTest, PlayTellsEveryClientAndTheMemberMessageLeavesTheClockAlone) {
  ASSERT_EQ(Add("B", "BitmapServerClass"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass bitmap = Id("~/Vr/Server/B"), client = Client("C"), remote = RemoteId(0x0200000A, 5);
  ASSERT_EQ(Connect(bitmap, client), 1u);
  ASSERT_EQ(Connect(bitmap, remote), 1u);
  // The member message stops playback, goes on to the client on the other machine, and keeps the
  // start time.
  Frame();
  const uint64_t start = Bitmap("~/Vr/Server/B")->StartTime;
  ClearInbox();
  ASSERT_EQ(Send(bitmap, client, "Playing", std::string(1, '\0')), 1u);
  EXPECT_EQ(At("~/Vr/Server/B", "GetPlaying[]"), "False");
  EXPECT_EQ(Bitmap("~/Vr/Server/B")->StartTime, start);
  EXPECT_EQ(Sent(), "remote33554442/5:Playing[0,]");
  // "Play" is a user's method; the flag and the clock go to every client, local or not.
  Frame();
  ClearInbox();
  ASSERT_EQ(Send(bitmap, client, "Play", "", 1), 1u);
  EXPECT_EQ(At("~/Vr/Server/B", "GetPlaying[]"), "True");
  EXPECT_EQ(Bitmap("~/Vr/Server/B")->StartTime, Now());
  EXPECT_NE(Now(), start);
  const std::string time = TimePayload(Now());
  EXPECT_EQ(Sent(),
            "C:Playing[1,] remote33554442/5:Playing[1,] C:StartTime" + time + " remote33554442/5:StartTime" + time);
  // Without clients it sends nothing and still starts.
  ASSERT_EQ(Add("Q", "BitmapServerClass"), 1u) << capture.text();
  At("~/Vr/Server/Q", "SetPlaying[False]");
  Frame();
  ClearInbox();
  ASSERT_EQ(Send(Id("~/Vr/Server/Q"), client, "Play", "", 1), 1u);
  EXPECT_EQ(At("~/Vr/Server/Q", "GetPlaying[]"), "True");
  EXPECT_EQ(Bitmap("~/Vr/Server/Q")->StartTime, Now());
  EXPECT_EQ(Sent(), "");
}

// "ValueSet" stores alone: no client hears of it until the next UpdateAllData, whose last bytes
// are the value; "Value" goes to the client on the other machine and runs the notify list.
TEST_F(PlaybackTest, ValueSetStoresSilentlyAndValueTellsTheClients) {
  ASSERT_EQ(SRV_AddClientNotify("Float_Value", NotifyA), 1u);
  ASSERT_EQ(SRV_AddClientNotify("Vector4f_Value", NotifyB), 1u);
  const struct {
    const char *className;
    std::string value;
    const char *read;
  } cases[] = {
      {"FloatServerClass", Floats({2.5f}), "2.500000"},
      {"Vector4fServerClass", Floats({1, 2, 3, 4}), "List[1.000000,2.000000,3.000000,4.000000]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.className);
    ASSERT_EQ(Add("V", c.className), 1u) << capture.text();
    const OBJSYS_ObjectIdClass value = Id("~/Vr/Server/V"), client = Client(std::string("C") + c.className);
    ASSERT_EQ(Connect(value, client), 1u);
    ASSERT_EQ(Connect(value, RemoteId(0x0200000A, 6)), 1u);
    ClearInbox();
    NotifyLog().clear();
    ASSERT_EQ(Send(value, client, "ValueSet", std::string(1, '\0') + c.value), 1u);
    EXPECT_EQ(At("~/Vr/Server/V", "GetValue[]"), c.read);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Joined(NotifyLog()), "");
    ASSERT_EQ(Call(value, "UpdateAllData", "", 1).ok, 1u);
    const std::vector<Received> sent = Messages("UpdateAllData");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].payload.substr(sent[0].payload.size() - c.value.size()), c.value);
    // A payload too short for the value is refused and stores nothing.
    capture.clear();
    Send(value, client, "ValueSet", std::string(2, '\0'));
    EXPECT_TRUE(capture.contains("Member message \"Value\" refused")) << capture.text();
    EXPECT_EQ(At("~/Vr/Server/V", "GetValue[]"), c.read);
    ClearInbox();
    ASSERT_EQ(Send(value, client, "Value", std::string(1, '\0') + std::string(c.value.size(), '\0')), 1u);
    EXPECT_EQ(Log(), "remote33554442/6:Value ");
    EXPECT_EQ(NotifyLog().size(), 1u);
    ASSERT_EQ(Shell("~/Vr/Server/DelObject V;"), 1u);
  }
}

}  // namespace
}  // namespace scene_test
