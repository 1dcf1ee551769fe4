// Positioned objects: position, rotation and scaling rebuild the matrix T * R * S and send it to every client, from script setters, member messages and compiled setters alike; a matrix given whole is taken apart again when it is a rotation times a positive scaling; GetTMatrix answers the caller.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "modules/math/transform.h"
#include "modules/vr/classes/prs/srv/srv.h"
#include "modules/vr/server/member.h"
#include "scene_test.h"

namespace scene_test {
namespace {

constexpr float Pi = 3.14159265358979f;

typedef std::vector<float> Matrix;

// T(position) * R(angle, axis) * S(scaling), made with the maths module's builders.
Matrix Trs(std::vector<float> p, std::vector<float> r, std::vector<float> s) {
  Matrix m(16);
  MTH_Identity4f(m.data());
  MTH_Translate4f(m.data(), p[0], p[1], p[2]);
  MTH_Rotate4fAngle(m.data(), r[0], r[1], r[2], r[3]);
  MTH_Scale4f(m.data(), s[0], s[1], s[2]);
  return m;
}

std::string Near(const float *got, const std::vector<float> &want) {
  std::string differ;
  for (size_t i = 0; i < want.size(); i++)
    if (std::fabs(got[i] - want[i]) > 1e-5f)
      differ += " [" + std::to_string(i) + "] " + std::to_string(got[i]) + " != " + std::to_string(want[i]);
  return differ;
}

std::string Numbers(const std::vector<float> &values) {
  std::string text;
  for (float v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

// How a part or the matrix is set: by the script setter, by the member message, by the compiled
// setter.
enum How { Script, Message, Compiled };
const char *const HowNames[] = {"script", "message", "compiled"};

class PlacementTest : public SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
    ASSERT_EQ(SRV_AddClientNotify("Prs_TMatrix", NotifyA), 1u);
  }
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  static float *TMatrix(const char *path) {
    return SRV_BlockAs<PrsInterfaceData>(Object(path), &PrsServerClass_Table)->TMatrix;
  }
  static PrsOwnData *Stored(const char *path) { return (PrsOwnData *)SRV_OwnData(Object(path), &PrsServerClass_Table); }
  // The script form of the value: {x, y, z}, {angle, {x, y, z}} or the rows of a matrix.
  static std::string Text(const char *member, const std::vector<float> &v) {
    if (std::strcmp(member, "Rotation") == 0)
      return "{" + std::to_string(v[0]) + ", {" + Numbers({v[1], v[2], v[3]}) + "}}";
    if (std::strcmp(member, "TMatrix") == 0) {
      std::string rows;
      for (int r = 0; r < 4; r++)
        rows += (r ? ", {" : "{") + Numbers({v[r * 4], v[r * 4 + 1], v[r * 4 + 2], v[r * 4 + 3]}) + "}";
      return "{" + rows + "}";
    }
    return "{" + Numbers(v) + "}";
  }
  // Sets the member of the object at the path; the compiled setter takes its components from
  // 8-byte slots counted down from the top.
  void Set(How how, const char *path, const char *member, const std::vector<float> &value) {
    SCOPED_TRACE(std::string(HowNames[how]) + " " + member);
    if (how == Script) {
      const std::string set = std::string("Set") + member + "[" + Text(member, value) + "]";
      // A refused set leaves the call, its data method's head in front.
      EXPECT_EQ(At(path, set.c_str()).find("DataMethod"), std::string::npos) << set << capture.text();
    } else if (how == Message) {
      std::string payload(1, '\0');
      for (float v : value) payload += Bytes(v);
      EXPECT_EQ(Send(Id(path), Id("~/C"), member, payload), 1u) << capture.text();
    } else {
      std::vector<double> slots(value.size());
      for (size_t i = 0; i < value.size(); i++) slots[value.size() - 1 - i] = value[i];
      void (*const setters[])(void *, void *) = {PrsServerClass_CompSetPosition, PrsServerClass_CompSetRotation,
                                                 PrsServerClass_CompSetScaling, PrsServerClass_CompSetTMatrix};
      const char *const names[] = {"Position", "Rotation", "Scaling", "TMatrix"};
      for (int i = 0; i < 4; i++)
        if (std::strcmp(names[i], member) == 0) setters[i](Object(path), slots.data() + slots.size());
    }
  }
};

struct PartCase {
  const char *name;
  std::vector<std::pair<const char *, std::vector<float>>> sets;
  Matrix want;
};

// Every setter of a part rebuilds the matrix from all three and sends it as one "TMatrix" message
// (a pad byte, the 16 floats) to each client, on this machine and on another; the notify list of
// TMatrix is not run.
TEST_F(PlacementTest, EachPartRebuildsTheMatrixAndSendsItToEveryClient) {
  const PartCase cases[] = {
      {"position", {{"Position", {1, 2, 3}}}, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
      {"scaling before rotation",
       {{"Rotation", {Pi / 2, 0, 0, 1}}, {"Scaling", {2, 2, 2}}},
       {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
      {"scaled, rotated, then moved",
       {{"Scaling", {1, 2, 3}}, {"Rotation", {Pi, 1, 0, 0}}, {"Position", {1, 2, 3}}},
       {1, 0, 0, 1, 0, -2, 0, 2, 0, 0, -3, 3, 0, 0, 0, 1}},
      {"zero axis", {{"Rotation", {1.0f, 0, 0, 0}}}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  const OBJSYS_ObjectIdClass local = Client("C"), remote = RemoteId(0x0200000A, 9);
  for (How how : {Script, Message, Compiled})
    for (const PartCase &c : cases) {
      SCOPED_TRACE(std::string(HowNames[how]) + ": " + c.name);
      ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
      ASSERT_EQ(Connect(Id("~/Vr/Server/P"), local), 1u);
      ASSERT_EQ(Connect(Id("~/Vr/Server/P"), remote), 1u);
      ClearInbox();
      NotifyLog().clear();
      for (const auto &[member, value] : c.sets) Set(how, "~/Vr/Server/P", member, value);
      EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), c.want), "");
      const std::vector<Received> sent = Messages("TMatrix");
      ASSERT_EQ(sent.size(), 2 * c.sets.size()) << Log();
      const std::string last = std::string(1, '\0') + std::string((const char *)TMatrix("~/Vr/Server/P"), 64);
      EXPECT_EQ(sent[sent.size() - 2].client, "C");
      EXPECT_EQ(sent[sent.size() - 2].payload, last);
      EXPECT_EQ(sent[sent.size() - 1].client, "remote33554442/9");
      EXPECT_EQ(sent[sent.size() - 1].payload, last);
      EXPECT_EQ(sent.back().flags & 0x7F, OBJSYS_BlockAsync | OBJSYS_BlockChannel);
      // The parts themselves go to no one.
      EXPECT_EQ(Messages("Position").size() + Messages("Rotation").size() + Messages("Scaling").size(), 0u);
      EXPECT_EQ(Joined(NotifyLog()), "");
      ASSERT_EQ(Shell("~/Vr/Server/DelObject P;"), 1u);
    }
}

struct AdoptCase {
  const char *name;
  Matrix given;
  bool taken;  // whether its rotation and scaling are a rotation times a positive scaling
  std::vector<float> rotation, scaling;
};

// A matrix set whole gives the stored position its translation, and the stored rotation and
// scaling its parts when it has them, so that a later setter of one part keeps the others; a
// sheared or mirrored matrix leaves the stored rotation and scaling as they were.
TEST_F(PlacementTest, AMatrixSetWholeIsKeptByTheNextSetterOfOnePart) {
  const std::vector<float> before = {0.3f, 1, 0, 0}, beforeScaling = {2, 2, 2};
  const AdoptCase cases[] = {
      {"rotated and scaled", Trs({5, 6, 7}, {Pi / 2, 0, 0, 1}, {2, 3, 4}), true, {Pi / 2, 0, 0, 1}, {2, 3, 4}},
      {"half a turn", Trs({5, 6, 7}, {Pi, 0, 1, 0}, {1, 1, 1}), true, {Pi, 0, 1, 0}, {1, 1, 1}},
      {"oblique axis",
       Trs({5, 6, 7}, {2.0f, 0.6f, 0.0f, 0.8f}, {0.5f, 0.5f, 3}),
       true,
       {2.0f, 0.6f, 0, 0.8f},
       {0.5f, 0.5f, 3}},
      // No rotation: the stored axis stays, with the angle 0.
      {"no rotation", Trs({5, 6, 7}, {0, 1, 0, 0}, {3, 3, 3}), true, {0, 1, 0, 0}, {3, 3, 3}},
      {"sheared", {1, 0.5f, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1}, false, before, beforeScaling},
      {"mirrored", Trs({5, 6, 7}, {0, 1, 0, 0}, {-1, 1, 1}), false, before, beforeScaling},
  };
  Client("C");
  for (How how : {Script, Message, Compiled})
    for (const AdoptCase &c : cases) {
      SCOPED_TRACE(std::string(HowNames[how]) + ": " + c.name);
      ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
      Set(Script, "~/Vr/Server/P", "Position", {9, 9, 9});
      Set(Script, "~/Vr/Server/P", "Rotation", before);
      Set(Script, "~/Vr/Server/P", "Scaling", beforeScaling);
      Set(how, "~/Vr/Server/P", "TMatrix", c.given);
      EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), c.given), "");
      const PrsOwnData *stored = Stored("~/Vr/Server/P");
      EXPECT_EQ(Near(stored->Position, {5, 6, 7}), "");
      EXPECT_EQ(Near(stored->Rotation, c.rotation), "");
      EXPECT_EQ(Near(stored->Scaling, c.scaling), "");
      // A new scaling keeps the given position and rotation.
      Set(Script, "~/Vr/Server/P", "Scaling", {1, 1, 1});
      EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), Trs({5, 6, 7}, c.taken ? c.rotation : before, {1, 1, 1})), "");
      EXPECT_EQ(At("~/Vr/Server/P", "GetPosition[]"), "List[5.000000,6.000000,7.000000]");
      ASSERT_EQ(Shell("~/Vr/Server/DelObject P;"), 1u);
    }
}

// A refused part changes nothing and sends nothing.
TEST_F(PlacementTest, ARefusedPartLeavesTheMatrixAndSendsNothing) {
  ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
  ASSERT_EQ(Connect(Id("~/Vr/Server/P"), Client("C")), 1u);
  Set(Script, "~/Vr/Server/P", "Position", {1, 2, 3});
  ClearInbox();
  capture.clear();
  const std::string refused = At("~/Vr/Server/P", "SetRotation[{1.0, 2.0}]");
  EXPECT_NE(refused.find("DataMethod"), std::string::npos) << refused;
  EXPECT_TRUE(capture.contains("SetQuatf")) << capture.text();
  EXPECT_EQ(Near(Stored("~/Vr/Server/P")->Rotation, {0, 1, 0, 0}), "");
  EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), Trs({1, 2, 3}, {0, 1, 0, 0}, {1, 1, 1})), "");
  // A message too short for three floats is refused.
  EXPECT_EQ(Send(Id("~/Vr/Server/P"), Id("~/C"), "Position", std::string(1, '\0') + Floats({4, 5})), 0u);
  EXPECT_TRUE(capture.contains("Member message \"Position\" refused")) << capture.text();
  EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), Trs({1, 2, 3}, {0, 1, 0, 0}, {1, 1, 1})), "");
  EXPECT_EQ(Log(), "");
}

// GetTMatrix answers a synchronous call itself, and an asynchronous one from another machine: a
// block named "GetTMatrix" with the matrix after a pad byte, the answer bit and level 0; no
// automatic acknowledge follows it.
TEST_F(PlacementTest, GetTMatrixAnswersTheCallerWithTheMatrix) {
  ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
  capture.clear();
  isp_module::Answer answer = Call(Id("~/Vr/Server/P"), "GetTMatrix", "");
  EXPECT_EQ(answer.ok, 1u) << capture.text();
  ASSERT_TRUE(answer.present);
  EXPECT_EQ(answer.header.nameHash, OBJSYS_GetHashCode("GetTMatrix", 10));
  EXPECT_EQ(answer.header.flags & (OBJSYS_BlockAnswer | OBJSYS_BlockLevelMask), OBJSYS_BlockAnswer);
  EXPECT_NE(answer.header.syncId, 0u);
  EXPECT_EQ(answer.payload, std::string(1, '\0') + Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(At("~/Vr/Server/P", "GetTMatrix[]"),
            "List[List[1.000000,0.000000,0.000000,0.000000],List[0.000000,1.000000,0.000000,0.000000],"
            "List[0.000000,0.000000,1.000000,0.000000],List[0.000000,0.000000,0.000000,1.000000]]");
  Set(Script, "~/Vr/Server/P", "Position", {1, 2, 3});
  answer = Call(Id("~/Vr/Server/P"), "GetTMatrix", "");
  EXPECT_EQ(answer.payload, std::string(1, '\0') + Floats({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  // An asynchronous request from another machine is answered all the same, through its link: the
  // same block, with the request's id 0. One from this machine, where no call could take an
  // answer, is sent none.
  ClearInbox();
  EXPECT_EQ(Send(Id("~/Vr/Server/P"), RemoteId(5, 9), "GetTMatrix"), 1u);
  const std::vector<Received> answers = Messages("GetTMatrix");
  ASSERT_EQ(answers.size(), 1u) << Log();
  EXPECT_EQ(answers[0].client, "remote5/9");
  EXPECT_EQ(answers[0].flags & (OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockLevelMask),
            OBJSYS_BlockAnswer | OBJSYS_BlockAsync);
  EXPECT_EQ(answers[0].payload, std::string(1, '\0') + Floats({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  ClearInbox();
  EXPECT_EQ(Send(Id("~/Vr/Server/P"), Client("C"), "GetTMatrix", std::string(1, '\0')), 1u);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(capture.text(), "");
}

// A request that arrives on another thread is answered from the frame thread at the next frame;
// the caller waits for that answer and gets no acknowledge before it.
TEST_F(PlacementTest, GetTMatrixFromAnotherThreadIsAnsweredAtTheNextFrame) {
  ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
  Set(Script, "~/Vr/Server/P", "Position", {1, 2, 3});
  capture.clear();
  const OBJSYS_ObjectIdClass target = Id("~/Vr/Server/P");
  std::atomic<bool> done{false};
  isp_module::Answer answer;
  std::thread caller([&] {
    answer = Call(target, "GetTMatrix", "");
    done = true;
  });
  // The call gives up by itself after its wait; until then frames run.
  while (!done) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  EXPECT_EQ(answer.ok, 1u) << capture.text();
  ASSERT_TRUE(answer.present);
  EXPECT_EQ(answer.header.nameHash, OBJSYS_GetHashCode("GetTMatrix", 10));
  EXPECT_EQ(answer.payload, std::string(1, '\0') + Floats({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
  EXPECT_FALSE(capture.contains("Sync entry not found")) << capture.text();
}

// A position set by text evaluated on another thread reads back at once, in the matrix too; the
// matrix reaches the clients at the next frame, from the frame thread.
TEST_F(PlacementTest, APositionSetOffTheFrameThreadReadsBackAtOnceAndIsSentAtTheNextFrame) {
  ASSERT_EQ(Add("P", "PrsServerClass"), 1u) << capture.text();
  ASSERT_EQ(Connect(Id("~/Vr/Server/P"), Client("C")), 1u);
  ClearInbox();
  const OBJSYS_ObjectIdClass target = Id("~/Vr/Server/P");
  std::string read;
  std::thread other([&] { read = Eval("SetPosition[{1.0, 2.0, 3.0}]; GetPosition[]", target); });
  other.join();
  EXPECT_EQ(read, "List[1.000000,2.000000,3.000000]");
  EXPECT_EQ(Near(TMatrix("~/Vr/Server/P"), Trs({1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1})), "");
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(Frame(), 1u);
  const std::vector<Received> sent = Messages("TMatrix");
  ASSERT_EQ(sent.size(), 1u) << Log();
  EXPECT_EQ(sent[0].payload, std::string(1, '\0') + Floats({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace scene_test
