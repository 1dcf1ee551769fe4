// The member machinery: a material's and a link's UpdateAllData byte for byte, the data methods with their defaults, member messages of every value family (placement and the refusal of short payloads), which clients hear of a change, and the UpdateAllData chain at the user level.
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/classes/classes.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/classes/material/link/intrface.h"
#include "modules/vr/classes/material/srv/srv.h"
#include "modules/vr/server/member.h"
#include "modules/vr/server/records.h"
#include "modules/vr/vr/serverdata.h"
#include "scene_test.h"

// A class with one member of every value family, made as every scene class is: a block struct,
// its member list and the two macros; its records come from the records macro of the module.
#pragma pack(push, 1)
struct ProbeInterfaceData {
  uint8_t Flag;
  uint8_t Reserved[3];
  uint32_t Count;
  int32_t Offset;
  float Scale;
  double Weight;
  int32_t Rate[2];
  int32_t Cell[2];
  float Size[2];
  float Place[3];
  float Tint[4];
  float Turn[4];
  float Frame[16];
  char Label[256];
};
#pragma pack(pop)
static_assert(sizeof(ProbeInterfaceData) == 412);
#define PROBE_MEMBERS(X)                                          \
  X(Probe, Flag, Boolean, "False", Notify)                        \
  X(Probe, Count, ULong, "7", Notify)                             \
  X(Probe, Offset, Long, "-7", Notify)                            \
  X(Probe, Scale, Float, "0.25", Notify)                          \
  X(Probe, Weight, Double, "2.5", Notify)                         \
  X(Probe, Rate, Rational, "Rational[3,4]", Notify)               \
  X(Probe, Cell, Vector2l, "{1, 2}", Notify)                      \
  X(Probe, Size, Vector2f, "{1.0, 2.0}", Notify)                  \
  X(Probe, Place, Vector3f, "{1.0, 2.0, 3.0}", Notify)            \
  X(Probe, Tint, Vector4f, "{1.0, 2.0, 3.0, 4.0}", Notify)        \
  X(Probe, Turn, Quatf, "{1.0, {0.0, 0.0, 1.0}}", Notify)         \
  X(Probe, Frame, Matrix4f, "{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}", \
    Notify)                                                       \
  X(Probe, Label, String, "\"probe\"", Notify)

VR_DEFINE_INTERFACE(Probe, nullptr, 12, PROBE_MEMBERS)
SRV_DECLARE_SERVER_CLASS(Probe, PROBE_MEMBERS)
SRV_DEFINE_SERVER_CLASS(Probe, PROBE_MEMBERS)

// A class derived from it: its block follows the probe's block and the probe's 12 bytes of own
// fields, at the next multiple of 8.
#pragma pack(push, 1)
struct ChildInterfaceData {
  float Extra;
  uint8_t Reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(ChildInterfaceData) == 8);
#define CHILD_MEMBERS(X) X(Child, Extra, Float, "1.0", Notify)
extern const VR_InterfaceTable ChildInterface;
VR_DEFINE_INTERFACE(Child, &ProbeInterface, 0, CHILD_MEMBERS)
SRV_DECLARE_SERVER_CLASS(Child, CHILD_MEMBERS)
SRV_DEFINE_SERVER_CLASS(Child, CHILD_MEMBERS)

// A class whose hooks follow every set through its setters, as those of the placement do: Changed
// counts the sets in the block and makes Twice, a field that is no member, twice Base; Published
// counts the sets that would reach the clients.
#pragma pack(push, 1)
struct HookedInterfaceData {
  float Base;
  uint32_t Mode;
  uint32_t Sets;
  float Twice;
};
#pragma pack(pop)
#define HOOKED_MEMBERS(X)               \
  X(Hooked, Base, Float, "1.5", Notify) \
  X(Hooked, Mode, ULong, "3", Notify)

extern const SRV_MemberHooks HookedServerClass_Hooks;
VR_DEFINE_INTERFACE(Hooked, nullptr, 0, HOOKED_MEMBERS)
SRV_DECLARE_SERVER_CLASS(Hooked, HOOKED_MEMBERS)
SRV_DEFINE_SERVER_CLASS_WITH_HOOKS(Hooked, HOOKED_MEMBERS, &HookedServerClass_Hooks)

namespace {
uint32_t hookedPublished = 0;
void HookedChanged(OBJSYS_ObjectRecord *object, uint32_t member) {
  HookedInterfaceData *block = (HookedInterfaceData *)SRV_Block(object, &HookedServerClass_Table);
  block->Sets++;
  if (member == Hooked_Member_Base) block->Twice = 2.0f * block->Base;
}
void HookedPublished(OBJSYS_ObjectRecord *, uint32_t) { hookedPublished++; }
}  // namespace
const SRV_MemberHooks HookedServerClass_Hooks = {nullptr, HookedChanged, nullptr, nullptr, nullptr, HookedPublished};

namespace {
MODULE_BEGIN_CLASSES
MODULE_CLASS(ProbeServerClass, "ServerClass")
MODULE_CLASS(ChildServerClass, "ProbeServerClass")
MODULE_CLASS(HookedServerClass, "ServerClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
SRV_MEMBER_CLASS_METHODS(Probe, PROBE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Child, CHILD_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Hooked, HOOKED_MEMBERS)
MODULE_END_METHODS
}  // namespace

namespace scene_test {
namespace {

using isp_module::IspModuleTest;

// Callbacks that note their list and the thread they run on.
struct Heard {
  std::string list;
  std::thread::id thread;
};
std::mutex heardLock;
std::vector<Heard> heard;
void Hear(const char *list) {
  std::lock_guard<std::mutex> guard(heardLock);
  heard.push_back({list, std::this_thread::get_id()});
}
uint32_t HearDiffuse(uint32_t) { return Hear("Diffuse"), 1; }
uint32_t HearEmission(uint32_t) { return Hear("Emission"), 1; }
uint32_t HearScale(uint32_t) { return Hear("Scale"), 1; }
std::string HeardOn(std::thread::id frame) {
  std::lock_guard<std::mutex> guard(heardLock);
  std::string all;
  for (const Heard &h : heard) all += h.list + (h.thread == frame ? "@frame " : "@other ");
  return all;
}

// A client that records its UpdateAllData messages and, while the first level ("Child") reaches
// it, makes the change to the server's client list that a test gives it, once.
std::function<void()> turn;
uint32_t TurnUpdate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                    OBJSYS_MethodBlock *block) {
  Record(object->name ? object->name : "?", block);
  if (turn && std::strcmp((const char *)OBJSYS_GetBlockPayload(block), "Child") == 0) std::exchange(turn, nullptr)();
  return 1;
}

class MemberTest : public SceneTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
    ASSERT_EQ(MODULE_AddClassList(MODULE_Glue::MODULE_ClassList), 1u);
    ASSERT_EQ(MODULE_InstallMethodList(MODULE_Glue::MODULE_MethodList), 1u);
    ASSERT_EQ(SRV_InstallMembers(&ProbeServerClass_Table), 1u);
    ASSERT_EQ(SRV_InstallMembers(&ChildServerClass_Table), 1u);
    ASSERT_EQ(SRV_InstallMembers(&HookedServerClass_Table), 1u);
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    OBJSYS_DelClass("HookedServerClass");
    OBJSYS_DelClass("ChildServerClass");
    OBJSYS_DelClass("ProbeServerClass");
    SceneTest::TearDown();
  }
  static uint8_t *Field(const char *path, const SRV_ServerClassTable &table, const char *member) {
    const VR_InterfaceTable *face = table.Interface;
    for (uint32_t i = 0; i < face->RowCount; i++)
      if (std::strcmp(face->Rows[i].Name, member) == 0) return SRV_Block(Object(path), &table) + face->Rows[i].Offset;
    return nullptr;
  }
  static std::string FieldBytes(const char *path, const SRV_ServerClassTable &table, const char *member,
                                uint32_t width) {
    return std::string((const char *)Field(path, table, member), width);
  }
};

TEST_F(MemberTest, ANewMaterialAndANewLinkSendTheirDefaultsByteForByte) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("L", "LinkServerClass"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass client = Client("C");
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), client), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/L"), client), 1u);
  EXPECT_EQ(At("~/Vr/Server/M", "{GetDoubleSided[], GetIOR[], GetEmission[], GetDiffuse[]}"),
            "List[False,1.399999,List[0.000000,0.000000,0.000000],List[0.500000,0.500000,0.500000]]");
  EXPECT_EQ(At("~/Vr/Server/L", "GetTarget[]"), "\"\"");
  ClearInbox();
  capture.clear();
  // Called at the user level, as a command line or a script calls it.
  EXPECT_EQ(Call(Id("~/Vr/Server/M"), "UpdateAllData", "", 1).ok, 1u);
  EXPECT_EQ(Call(Id("~/Vr/Server/L"), "UpdateAllData", "", 1).ok, 1u);
  EXPECT_FALSE(capture.contains("Access to method")) << capture.text();
  const std::vector<Received> sent = Messages("UpdateAllData");
  ASSERT_EQ(sent.size(), 2u) << Log();
  const std::string zeros56(56, '\0'), zeros60(60, '\0');
  const std::string material = std::string("Material") + zeros56 + std::string(4, '\0') +
                               std::string("\x33\x33\xB3\x3F", 4) + std::string(12, '\0') +
                               Floats({0.5f, 0.5f, 0.5f});
  ASSERT_EQ(material.size(), 96u);
  EXPECT_EQ(sent[0].payload, material);
  EXPECT_EQ(sent[1].payload, std::string("Link") + zeros60 + std::string(256, '\0'));
  // Caller level 0, the asynchronous and channel bits set, the answer bit clear.
  EXPECT_EQ(sent[0].flags & 0x7F, OBJSYS_BlockAsync | OBJSYS_BlockChannel);
}

// One case per family: the payload a sender sends and the field it leaves.
struct Placement {
  const char *member;
  uint32_t width;
  std::string payload;
  std::string field;
};

TEST_F(MemberTest, AMemberMessageTakesItsValueWhereItsFamilySaysAndRefusesAShortPayload) {
  ASSERT_EQ(Add("P", "ProbeServerClass"), 1u) << capture.text();
  const std::string label = std::string("abc") + '\0' + std::string(252, 'x');
  const Placement cases[] = {
      {"Flag", 1, "\x01", "\x01"},
      {"Count", 4, "\xEE" + Bytes(uint32_t{0xDEADBEEF}), Bytes(uint32_t{0xDEADBEEF})},
      {"Offset", 4, "\xEE" + Bytes(int32_t{-5}), Bytes(int32_t{-5})},
      {"Scale", 4, "\xEE" + Floats({2.0f}), Floats({2.0f})},
      {"Weight", 8, "\xEE" + Bytes(double{-1.5}), Bytes(double{-1.5})},
      {"Rate", 8, "\xEE" + Bytes(int32_t{30}) + Bytes(int32_t{1}), Bytes(int32_t{30}) + Bytes(int32_t{1})},
      {"Cell", 8, "\xEE" + Bytes(int32_t{-1}) + Bytes(int32_t{9}), Bytes(int32_t{-1}) + Bytes(int32_t{9})},
      {"Size", 8, "\xEE" + Floats({3.0f, 4.0f}), Floats({3.0f, 4.0f})},
      {"Place", 12, "\xEE" + Floats({5.0f, 6.0f, 7.0f}), Floats({5.0f, 6.0f, 7.0f})},
      {"Tint", 16, "\xEE" + Floats({0.1f, 0.2f, 0.3f, 0.4f}), Floats({0.1f, 0.2f, 0.3f, 0.4f})},
      {"Turn", 16, "\xEE" + Floats({1.0f, 0.0f, 1.0f, 0.0f}), Floats({1.0f, 0.0f, 1.0f, 0.0f})},
      {"Frame", 64, "\xEE" + std::string(64, '\x41'), std::string(64, '\x41')},
      {"Label", 256, label, label},
  };
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/P");
  const OBJSYS_ObjectIdClass remote = RemoteId(0x0200000A, 77);
  ASSERT_EQ(Connect(server, remote), 1u);
  for (const Placement &c : cases) {
    SCOPED_TRACE(c.member);
    const std::string before = FieldBytes("~/Vr/Server/P", ProbeServerClass_Table, c.member, c.width);
    // One byte short: refused before a byte is read, with a report naming the member.
    ClearInbox();
    capture.clear();
    EXPECT_EQ(Send(server, remote, c.member, c.payload.substr(0, c.payload.size() - 1)), 0u);
    EXPECT_EQ(FieldBytes("~/Vr/Server/P", ProbeServerClass_Table, c.member, c.width), before);
    EXPECT_TRUE(capture.contains(std::string("Member message \"") + c.member + "\" refused")) << capture.text();
    EXPECT_EQ(Log(), "");
    // The whole layout (and more, which is not read) is taken.
    EXPECT_EQ(Send(server, remote, c.member, c.payload + "tail"), 1u);
    EXPECT_EQ(FieldBytes("~/Vr/Server/P", ProbeServerClass_Table, c.member, c.width), c.field);
    EXPECT_EQ(Messages(c.member).size(), 1u) << Log();
  }
}

TEST_F(MemberTest, DataMethodsReadTheDefaultsAndARefusedSetKeepsTheValueAndCallsNoCallback) {
  ASSERT_EQ(SRV_AddClientNotify("Probe_Place", NotifyA), 1u);
  ASSERT_EQ(Add("P", "ProbeServerClass"), 1u) << capture.text();
  ASSERT_EQ(Connect(Id("~/Vr/Server/P"), Client("C")), 1u);
  EXPECT_EQ(At("~/Vr/Server/P", "{GetFlag[], GetCount[], GetOffset[], GetScale[], GetWeight[], GetRate[], GetCell[]}"),
            "List[False,7,-7,0.250000,2.500000,Rational[3,4],List[1,2]]");
  EXPECT_EQ(At("~/Vr/Server/P", "{GetSize[], GetPlace[], GetTint[], GetTurn[], GetLabel[]}"),
            "List[List[1.000000,2.000000],List[1.000000,2.000000,3.000000],"
            "List[1.000000,2.000000,3.000000,4.000000],List[1.000000,List[0.000000,0.000000,1.000000]],\"probe\"]");
  const std::string before = FieldBytes("~/Vr/Server/P", ProbeServerClass_Table, "Place", 12);
  // The second element is refused after the first was converted: the field keeps all three.
  const std::string refused = At("~/Vr/Server/P", "SetPlace[{9.0, \"x\", 9.0}]");
  EXPECT_NE(refused.find("[List[9.000000,\"x\",9.000000]]"), std::string::npos) << refused;
  EXPECT_TRUE(capture.contains("SetVector3f")) << capture.text();
  EXPECT_EQ(FieldBytes("~/Vr/Server/P", ProbeServerClass_Table, "Place", 12), before);
  EXPECT_EQ(Joined(NotifyLog()), "");
  EXPECT_EQ(At("~/Vr/Server/P", "SetPlace[{9.0, 8.0, 7.0}]"), "List[9.000000,8.000000,7.000000]");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
  EXPECT_EQ(At("~/Vr/Server/P", "GetPlace[]"), "List[9.000000,8.000000,7.000000]");
}

TEST_F(MemberTest, CompiledAccessorsMoveTheValueAndTheSetterNotifies) {
  ASSERT_EQ(SRV_AddClientNotify("Probe_Scale", NotifyA), 1u);
  ASSERT_EQ(Add("P", "ProbeServerClass"), 1u) << capture.text();
  ASSERT_EQ(Connect(Id("~/Vr/Server/P"), Client("C")), 1u);
  OBJSYS_ObjectRecord *probe = Object("~/Vr/Server/P");
  double slots[2] = {0.0, 0.0};
  ProbeServerClass_CompGetScale(&slots[2], probe);
  EXPECT_EQ(slots[1], 0.25);
  slots[1] = 4.0;
  ProbeServerClass_CompSetScale(probe, &slots[2]);
  EXPECT_EQ(At("~/Vr/Server/P", "GetScale[]"), "4.000000");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
}

// A local client reads the block in place and hears of the change through its callback once;
// clients on other machines get the message itself on the datagram channel, also after a remote
// client has come and gone.
TEST_F(MemberTest, AChangeReachesEachClientOnce) {
  ASSERT_EQ(SRV_AddClientNotify("Material_IOR", NotifyA), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  const OBJSYS_ObjectIdClass local = Client("C"), first = RemoteId(0x0200000A, 5), second = RemoteId(0x0300000A, 6);
  ASSERT_EQ(Connect(server, local), 1u);
  ASSERT_EQ(Connect(server, first), 1u);
  ASSERT_EQ(Disconnect(server, first), 1u);
  ClearInbox();
  EXPECT_EQ(Send(server, local, "IOR", std::string(1, '\0') + Floats({2.0f})), 1u);
  EXPECT_EQ(At("~/Vr/Server/M", "GetIOR[]"), "2.000000");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
  EXPECT_EQ(((ServerClass_Record *)Object("~/Vr/Server/M"))->HasRemoteClient, 0u);
  ASSERT_EQ(Connect(server, second), 1u);
  EXPECT_EQ(((ServerClass_Record *)Object("~/Vr/Server/M"))->HasRemoteClient, 1u);
  ClearInbox();
  NotifyLog().clear();
  EXPECT_EQ(Send(server, local, "IOR", std::string(1, '\0') + Floats({3.0f})), 1u);
  EXPECT_EQ(Log(), "remote50331658/6:IOR ");
  EXPECT_EQ(Messages("IOR")[0].flags & OBJSYS_BlockChannel, 0);
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
  // Script setters tell only the local clients; the others see the value with the next update.
  ClearInbox();
  NotifyLog().clear();
  EXPECT_EQ(At("~/Vr/Server/M", "SetIOR[1.5]"), "1.500000");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Joined(NotifyLog()), "A@C");
}

// Each level sends its own block, the most derived first, and the chain stops above ServerClass,
// whose level-0 UpdateAllData would refuse a call at the user level.
TEST_F(MemberTest, UpdateAllDataAtTheUserLevelSendsEveryLevelWithoutAnAccessWarning) {
  ASSERT_EQ(Add("D", "ChildServerClass"), 1u) << capture.text();
  EXPECT_EQ(At("~/Vr/Server/D", "{GetExtra[], GetScale[], GetLabel[]}"), "List[1.000000,0.250000,\"probe\"]");
  EXPECT_EQ(ChildServerClass_Table.BlockOffset, ProbeServerClass_Table.BlockOffset + 432u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/D"), Client("C")), 1u);
  ClearInbox();
  capture.clear();
  EXPECT_EQ(Call(Id("~/Vr/Server/D"), "UpdateAllData", "", 1).ok, 1u);
  EXPECT_FALSE(capture.contains("Access to method")) << capture.text();
  const std::vector<Received> sent = Messages("UpdateAllData");
  ASSERT_EQ(sent.size(), 2u) << Log();
  EXPECT_EQ(sent[0].payload.size(), 64u + 8u);
  EXPECT_EQ(sent[0].payload.substr(0, 6), std::string("Child") + '\0');
  EXPECT_EQ(sent[0].payload.substr(64, 4), Floats({1.0f}));
  EXPECT_EQ(sent[1].payload.size(), 64u + 412u);
  EXPECT_EQ(sent[1].payload.substr(0, 6), std::string("Probe") + '\0');
}

// A peer's text evaluated on another thread (as a transfer driver's or the pipe's) stores the
// values at once; the local client hears of them on the frame thread, at the start of the next
// frame, in the order of the sets. A compiled setter called there does the same.
TEST_F(MemberTest, SetsOffTheFrameThreadReachTheLocalClientsAtTheNextFrame) {
  {
    std::lock_guard<std::mutex> guard(heardLock);
    heard.clear();
  }
  ASSERT_EQ(SRV_AddClientNotify("Material_Diffuse", HearDiffuse), 1u);
  ASSERT_EQ(SRV_AddClientNotify("Material_Emission", HearEmission), 1u);
  ASSERT_EQ(SRV_AddClientNotify("Probe_Scale", HearScale), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("P", "ProbeServerClass"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass material = Id("~/Vr/Server/M"), probe = Id("~/Vr/Server/P");
  ASSERT_EQ(Connect(material, Client("C")), 1u);
  ASSERT_EQ(Connect(probe, Id("~/C")), 1u);
  const std::thread::id frame = std::this_thread::get_id();
  const std::string text = std::string("SetDiffuse[{1.0, 0.0, 0.0}]; SetEmission[{0.0, 0.5, 0.0}]") + '\0';
  uint32_t sent = 0;
  std::thread peer([&] {
    sent = Send(material, RemoteId(0x0200000A, 9), "ConEvaluate", text, OBJSYS_LevelUser);
    double slots[2] = {0.0, 8.0};
    ProbeServerClass_CompSetScale(Object("~/Vr/Server/P"), &slots[2]);
  });
  peer.join();
  EXPECT_EQ(sent, 1u) << capture.text();
  EXPECT_EQ(HeardOn(frame), "");
  EXPECT_EQ(At("~/Vr/Server/M", "{GetDiffuse[], GetEmission[]}"),
            "List[List[1.000000,0.000000,0.000000],List[0.000000,0.500000,0.000000]]");
  EXPECT_EQ(At("~/Vr/Server/P", "GetScale[]"), "8.000000");
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(HeardOn(frame), "Diffuse@frame Emission@frame Scale@frame ");
  // On the frame thread a set is heard at once.
  EXPECT_EQ(At("~/Vr/Server/M", "SetDiffuse[{0.0, 0.0, 1.0}]"), "List[0.000000,0.000000,1.000000]");
  EXPECT_EQ(HeardOn(frame), "Diffuse@frame Emission@frame Scale@frame Diffuse@frame ");
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// Each new object gets its class's defaults as they stand when it starts, byte for byte as the
// first one got them: a default changed later reaches the objects made after it. An object made
// off the frame thread stores them at once and its clients hear of them at the next frame.
TEST_F(MemberTest, EachNewObjectStoresTheDefaultsAsTheyStandWhenItStarts) {
  {
    std::lock_guard<std::mutex> guard(heardLock);
    heard.clear();
  }
  ASSERT_EQ(SRV_AddClientNotify("Probe_Scale", HearScale), 1u);
  const uint32_t size = ProbeInterface.BlockSize;
  const auto block = [&](const char *path) {
    return std::string((const char *)SRV_Block(Object(path), &ProbeServerClass_Table), size);
  };
  for (const char *name : {"P1", "P2", "P3"}) ASSERT_EQ(Add(name, "ProbeServerClass"), 1u) << capture.text();
  EXPECT_EQ(block("~/Vr/Server/P2"), block("~/Vr/Server/P1"));
  EXPECT_EQ(block("~/Vr/Server/P3"), block("~/Vr/Server/P1"));
  EXPECT_EQ(At("~/Vr/Server/P3", "{GetScale[], GetPlace[], GetLabel[]}"),
            "List[0.250000,List[1.000000,2.000000,3.000000],\"probe\"]");
  ASSERT_EQ(ISP_DefStrDataMethod("ProbeServerClass", "SetScale", 0, ProbeServerClass_SetScale, "0.75", nullptr,
                                 nullptr),
            1u);
  ASSERT_EQ(ISP_DefStrDataMethod("ProbeServerClass", "SetLabel", 0, ProbeServerClass_SetLabel, "\"later\"", nullptr,
                                 nullptr),
            1u);
  ASSERT_EQ(Add("P4", "ProbeServerClass"), 1u) << capture.text();
  EXPECT_EQ(At("~/Vr/Server/P4", "{GetScale[], GetPlace[], GetLabel[]}"),
            "List[0.750000,List[1.000000,2.000000,3.000000],\"later\"]");
  EXPECT_EQ(At("~/Vr/Server/P1", "{GetScale[], GetLabel[]}"), "List[0.250000,\"probe\"]");
  EXPECT_EQ(HeardOn(std::this_thread::get_id()), "");
  // Below the Root, which makes its children where it is called.
  uint32_t added = 0;
  std::thread other([&] { added = Add("Q", "ProbeServerClass", "~"); });
  other.join();
  ASSERT_EQ(added, 1u) << capture.text();
  EXPECT_EQ(At("~/Q", "{GetScale[], GetLabel[]}"), "List[0.750000,\"later\"]");
  EXPECT_EQ(HeardOn(std::this_thread::get_id()), "");
  ASSERT_EQ(Connect(Id("~/Q"), Client("C")), 1u);
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(HeardOn(std::this_thread::get_id()), "Scale@frame ");
  EXPECT_EQ(Shell("~/DelObject Q;"), 1u);
}

// The defaults of a class with hooks reach every new object as they reach the first: each of its
// sets runs the hooks after it, also where the start-up writes what the first object's setters
// wrote.
TEST_F(MemberTest, EveryNewObjectOfAClassWithHooksRunsThemAfterEachDefault) {
  hookedPublished = 0;
  const auto block = [](const char *path) {
    return *(const HookedInterfaceData *)SRV_Block(Object(path), &HookedServerClass_Table);
  };
  for (const char *name : {"H1", "H2", "H3"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Add(name, "HookedServerClass"), 1u) << capture.text();
    const HookedInterfaceData made = block((std::string("~/Vr/Server/") + name).c_str());
    EXPECT_EQ(made.Base, 1.5f);
    EXPECT_EQ(made.Mode, 3u);
    EXPECT_EQ(made.Sets, 2u);
    EXPECT_EQ(made.Twice, 3.0f);
  }
  EXPECT_EQ(hookedPublished, 6u);
  EXPECT_EQ(At("~/Vr/Server/H3", "{SetBase[2.0], GetMode[]}"), "List[2.000000,3]");
  EXPECT_EQ(block("~/Vr/Server/H3").Twice, 4.0f);
  EXPECT_EQ(block("~/Vr/Server/H3").Sets, 3u);
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// A member call resolves its name once in a context: the same call again there runs the member's
// accessor at once, as long as the name means that member. Each step is one evaluation in the
// context of M or N; a text that comes again is answered from what its first evaluation found.
TEST_F(MemberTest, ACallOfAMemberFoundBeforeRunsAsTheFirstOneDidUntilTheNameMeansSomethingElse) {
  ASSERT_EQ(SRV_AddClientNotify("Material_IOR", NotifyA), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u) << capture.text();
  ASSERT_EQ(Add("N", "MaterialServerClass"), 1u) << capture.text();
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), Client("C")), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/N"), Client("D")), 1u);
  struct Step {
    const char *path;
    const char *text;
    const char *result;
    const char *iors;  // M's and N's IOR afterwards
    const char *heard;
  };
  const Step steps[] = {
      {"~/Vr/Server/M", "SetIOR[1.5]", "1.500000", "1.500000 1.399999", "A@C"},
      {"~/Vr/Server/M", "SetIOR[2.5]", "2.500000", "2.500000 1.399999", "A@C"},
      {"~/Vr/Server/N", "SetIOR[3.5]", "3.500000", "2.500000 3.500000", "A@D"},
      {"~/Vr/Server/M", "SetIOR[2.5 + 1.0]", "3.500000", "3.500000 3.500000", "A@C"},
      {"~/Vr/Server/M", "GetIOR[]", "3.500000", "3.500000 3.500000", ""},
      {"~/Vr/Server/M", "GetIOR[]", "3.500000", "3.500000 3.500000", ""},
      // The argument gives the name a definition in M: this call still sets the member it was
      // resolved to before its arguments ran, the next one calls the definition.
      {"~/Vr/Server/M", "SetIOR[SetIOR = 7; 4.5]", "4.500000", "4.500000 3.500000", "A@C"},
      {"~/Vr/Server/M", "SetIOR[5.5]", "7[5.500000]", "4.500000 3.500000", ""},
      {"~/Vr/Server/N", "SetIOR[5.5]", "5.500000", "4.500000 5.500000", "A@D"},
      // ClientEvaluate holds its argument, however it is called.
      {"~/Vr/Server/N", "ClientEvaluate[1 + 2]", "Null", "4.500000 5.500000", ""},
      {"~/Vr/Server/N", "ClientEvaluate[1 + 2]", "Null", "4.500000 5.500000", ""},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.path) + " " + step.text);
    NotifyLog().clear();
    EXPECT_EQ(At(step.path, step.text), step.result);
    EXPECT_EQ(Joined(NotifyLog()), step.heard);
    EXPECT_EQ(At("~/Vr/Server/M", "GetIOR[]") + " " + At("~/Vr/Server/N", "GetIOR[]"), step.iors);
  }
  const std::vector<Received> texts = Messages("ClientEvaluate");
  ASSERT_EQ(texts.size(), 2u) << Log();
  EXPECT_EQ(texts[0].payload, std::string("Plus[1,2]") + '\0');
  EXPECT_EQ(texts[1].payload, texts[0].payload);
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
  // A refused call is left and reported as the first one was: with the member's head in place.
  std::string results[2], reports[2];
  for (int i = 0; i < 2; i++) {
    capture.clear();
    results[i] = At("~/Vr/Server/N", "SetIOR[\"x\"]");
    reports[i] = capture.text();
  }
  EXPECT_EQ(results[0].rfind("CSetDataMethod[", 0), 0u) << results[0];
  EXPECT_NE(reports[0].find("Error at  CSetDataMethod["), std::string::npos) << reports[0];
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(reports[1], reports[0]);
  EXPECT_EQ(At("~/Vr/Server/N", "GetIOR[]"), "5.500000");
}

// A full update sends each level to the clients listed as that level goes out: a client that
// joins or leaves while the first level reaches the clients (in the handler of one of them) is
// sent the second level or not, whether the list fits the copy that sends read without the
// list's lock before the change, after it, or neither time.
TEST_F(MemberTest, EachLevelOfAFullUpdateReachesTheClientsListedAsItGoesOut) {
  ASSERT_EQ(OBJSYS_AddClass("TurnClientClass", "BaseClass"), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("TurnClientClass"), "UpdateAllData", TurnUpdate, OBJSYS_LevelUser), 1u);
  constexpr int Join = -1;
  const struct {
    const char *name;
    uint32_t others;  // recording clients listed after the turning one
    int change;       // Join: a new client connects; else the listed client of that place leaves
  } cases[] = {
      {"a client joins a short list", 1, Join},
      {"the client that changes the list leaves it", 1, 0},
      {"a full quick copy's list grows past it", SRV_QuickClients - 1, Join},
      {"a long list loses its last client", SRV_QuickClients + 1, (int)SRV_QuickClients + 1},
      {"a long list loses a client in the middle", SRV_QuickClients + 1, 2},
      {"a long list grows", SRV_QuickClients + 1, Join},
  };
  int serial = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(serial++);
    ASSERT_EQ(Add("D" + n, "ChildServerClass"), 1u) << capture.text();
    const OBJSYS_ObjectIdClass server = Id(("~/Vr/Server/D" + n).c_str());
    ASSERT_EQ(Shell("~/AddObject T" + n + " TurnClientClass;"), 1u);
    std::vector<std::string> listed{"T" + n};
    for (uint32_t i = 0; i < c.others; i++) listed.push_back("R" + n + "_" + std::to_string(i));
    for (size_t i = 0; i < listed.size(); i++)
      ASSERT_EQ(Connect(server, i ? Client(listed[i]) : Id(("~/" + listed[0]).c_str())), 1u);
    std::vector<std::string> after = listed;
    if (c.change == Join) {
      const std::string joining = "J" + n;
      const OBJSYS_ObjectIdClass id = Client(joining);
      after.push_back(joining);
      turn = [server, id] { EXPECT_EQ(Connect(server, id), 1u); };
    } else {
      const OBJSYS_ObjectIdClass id = Id(("~/" + listed[c.change]).c_str());
      after.erase(after.begin() + c.change);
      turn = [server, id] { EXPECT_EQ(Disconnect(server, id), 1u); };
    }
    std::string expected;
    for (const std::string &name : listed) expected += name + ":Child ";
    for (const std::string &name : after) expected += name + ":Probe ";
    ClearInbox();
    capture.clear();
    EXPECT_EQ(Call(server, "UpdateAllData", "", 1).ok, 1u);
    EXPECT_FALSE(turn) << "the first level did not reach the turning client";
    std::string levels;
    for (const Received &r : Messages("UpdateAllData")) levels += r.client + ":" + r.payload.c_str() + " ";
    EXPECT_EQ(levels, expected);
    EXPECT_FALSE(capture.contains("Error")) << capture.text();
    turn = nullptr;
    EXPECT_EQ(Shell("~/DelObject T" + n + ";"), 1u);
  }
  OBJSYS_DelClass("TurnClientClass");
}

// Lists longer and shorter than those that sends copy without the list's lock: a change reaches
// the clients listed at that time, each once, in the order they connected, after clients joined
// at the end and left from the middle of the list.
TEST_F(MemberTest, EveryListedClientHearsOfAChangeInTheOrderTheyConnectedWhateverTheListsLength) {
  ASSERT_EQ(SRV_AddClientNotify("Material_IOR", NotifyA), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  std::vector<std::string> listed;
  // What one script set and one UpdateAllData reach now.
  const auto check = [&] {
    std::string expected, updated;
    for (const std::string &name : listed) {
      expected += (expected.empty() ? "" : " ") + ("A@" + name);
      updated += name + ":UpdateAllData ";
    }
    NotifyLog().clear();
    ClearInbox();
    EXPECT_EQ(At("~/Vr/Server/M", "SetIOR[2.0]"), "2.000000");
    EXPECT_EQ(Joined(NotifyLog()), expected);
    EXPECT_EQ(Call(server, "UpdateAllData", "", 1).ok, 1u);
    EXPECT_EQ(Log(), updated);
  };
  const uint32_t longest = 2 * SRV_QuickClients + 1;
  for (uint32_t i = 0; i < longest; i++) {
    const std::string name = "C" + std::to_string(i);
    ASSERT_EQ(Connect(server, Client(name)), 1u);
    listed.push_back(name);
    SCOPED_TRACE(listed.size());
    check();
  }
  for (uint32_t at : {1u, 3u, 0u, 2u, 4u, 1u, 0u, 1u, 0u}) {
    ASSERT_LT(at, listed.size());
    ASSERT_EQ(Disconnect(server, Id(("~/" + listed[at]).c_str())), 1u);
    listed.erase(listed.begin() + at);
    SCOPED_TRACE(listed.size());
    check();
  }
  EXPECT_TRUE(listed.empty());
}

}  // namespace
}  // namespace scene_test
