// The sound client's class levels for a server on another machine: the mirrors' classes, the zero-filled private blocks, the checked UpdateAllData chain through the levels, and member messages taken with their length from the client's own server only.
#include <gtest/gtest.h>

#include <string>

#include "modules/vr/classes/prs/micro/ds/ds.h"
#include "modules/vr/classes/prs/micro/speaker/ds/ds.h"
#include "modules/vr/classes/prs/source/ds/ds.h"
#include "remote_scene.h"

namespace scene_test {
namespace {

std::string Identity() {
  std::string bytes;
  for (uint32_t i = 0; i < 16; i++) bytes += Bytes(i % 5 == 0 ? 1.0f : 0.0f);
  return bytes;
}

// The requests of the other machine's objects make sound clients; a request without
// "ClientClass" goes on unchanged and makes no sound client.
TEST_F(SoundRemote, TheOtherMachinesObjectsGetSoundClients) {
  const struct {
    const char *name, *requested, *made;
  } cases[] = {{"N", "SoundClientClass", "SoundDsClientClass"},
               {"P", "PrsClientClass", "PrsDsClientClass"},
               {"L", "MicroClientClass", "MicroDsClientClass"},
               {"T", "TargetSpeakerClientClass", "TargetSpeakerDsClientClass"}};
  uint32_t h = 70;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.requested);
    Mirror(c.name, c.requested, h++);
    EXPECT_EQ(ClassAt(("~/Vr/Client/G/" + std::string(c.name)).c_str()), c.made);
  }
  capture.clear();
  EXPECT_EQ(Send(Id("~/Vr/Client/G"), RemoteId(5, 80), "AddObject", std::string("X EntityServerClass") + '\0'), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/G/X"), "EntityServerClass");
  // Each level has its zero-filled block of the server level's size.
  OBJSYS_ObjectRecord *listener = Object("~/Vr/Client/G/L");
  EXPECT_EQ(BlockBytes(listener, PrsDsLevel), std::string(320, '\0'));
  EXPECT_EQ(BlockBytes(listener, MicroDsLevel), std::string(4, '\0'));
  EXPECT_EQ(BlockBytes(Object("~/Vr/Client/G/T"), TargetSpeakerDsLevel), std::string(256, '\0'));
}

// Blocks walk down the listener's chain to the level they name, each checked for its size; an
// unknown name is dropped; member messages carry their family's length; nothing is taken from
// another sender.
TEST_F(SoundRemote, TheListenersLevelsTakeOnlyTheirCheckedBlocks) {
  OBJSYS_ObjectRecord *listener = Mirror("L", "MicroClientClass", 77);
  OBJSYS_ObjectRecord *placed = Mirror("P", "PrsClientClass", 78);
  ASSERT_TRUE(listener && placed) << capture.text();
  const char *path = "~/Vr/Client/G/L";
  const struct {
    const char *what, *target, *method;
    uint32_t from;
    std::string payload;
    uint32_t result;
    const char *message;
  } cases[] = {
      {"a Prs block of 100 bytes", "~/Vr/Client/G/P", "UpdateAllData", 78, Named("Prs", std::string(100, 'x')), 0,
       "Error, Administrator, Invalid data size for initialization.\n"
       "   Class: \"Prs\"   Interface Size: 320   Block Data Size: 100\n"},
      {"a Micro block of 5 bytes", path, "UpdateAllData", 77, Named("Micro", std::string(5, 'x')), 0,
       "   Class: \"Micro\"   Interface Size: 4   Block Data Size: 5\n"},
      {"a block that no level claims", path, "UpdateAllData", 77, Named("Source", std::string(292, 'x')), 1, ""},
      {"a speed one byte short", path, "SoundSpeed", 77, std::string(4, '\0'), 0,
       "MicroDsClientClass_SoundSpeed, Member message \"SoundSpeed\" refused: its payload of 4 bytes is not 5.\n"},
      {"a matrix one float short", path, "TMatrix", 77, '\0' + Identity().substr(4), 0, "is not 65.\n"},
      {"a text of 255 bytes", path, "ParentSpace", 77, std::string(255, 'a'), 0, "is not 256.\n"},
      {"a speed from another object", path, "SoundSpeed", 78, '\0' + Bytes(660.0f), 0,
       "MicroDsClientClass_SoundSpeed, Accepted only from the server object.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    EXPECT_EQ(Send(Id(c.target), RemoteId(5, c.from), c.method, c.payload), c.result);
    if (*c.message) {
      EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    } else {
      EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(BlockBytes(listener, PrsDsLevel), std::string(320, '\0'));
    EXPECT_EQ(BlockBytes(listener, MicroDsLevel), std::string(4, '\0'));
    EXPECT_EQ(BlockBytes(placed, PrsDsLevel), std::string(320, '\0'));
  }
  // A Prs block passes the Micro level and is stored by the Prs level; the members by message.
  const std::string prs = Identity() + "../Room" + std::string(249, '\0');
  EXPECT_EQ(Send(Id(path), RemoteId(5, 77), "UpdateAllData", Named("Prs", prs)), 1u);
  EXPECT_EQ(BlockBytes(listener, PrsDsLevel), prs);
  EXPECT_EQ(Send(Id(path), RemoteId(5, 77), "UpdateAllData", Named("Micro", Bytes(330.0f))), 1u);
  EXPECT_EQ(Send(Id(path), RemoteId(5, 77), "SoundSpeed", '\0' + Bytes(165.0f)), 1u);
  EXPECT_EQ(BlockBytes(listener, MicroDsLevel), Bytes(165.0f));
  // A listener that does not play tells the unit nothing.
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// A level whose private block could not be had (taken away here) is skipped: its member
// messages and full updates are answered without a store, its hooks and the frame's Update do
// nothing, and a playing listener, its speaker and a source tell the unit nothing.
TEST_F(SoundRemote, ALevelWithoutItsBlockIsSkipped) {
  OBJSYS_ObjectRecord *listener = Mirror("L", "MicroClientClass", 77);
  OBJSYS_ObjectRecord *speaker = Mirror("T", "TargetSpeakerClientClass", 78, "/L");
  OBJSYS_ObjectRecord *source = Mirror("Src", "SourceClientClass", 79);
  ASSERT_TRUE(listener && speaker && source) << capture.text();
  std::string machine = MachineName();
  machine.resize(256, '\0');
  ASSERT_EQ(Send(Id("~/Vr/Client/G/L/T"), RemoteId(5, 78), "MachineName", machine), 1u);
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(((MicroDsClientClass_Record *)listener)->Playing, 1u) << capture.text();
  CLN_FreeOwnedBlock(listener, PrsDsLevel.CopyOffset);
  CLN_FreeOwnedBlock(listener, MicroDsLevel.CopyOffset);
  CLN_FreeOwnedBlock(speaker, TargetSpeakerDsLevel.CopyOffset);
  CLN_FreeOwnedBlock(source, SourceDsLevel.CopyOffset);
  Calls();
  capture.clear();
  const struct {
    const char *target;
    uint32_t from;
    const char *method;
    std::string payload;
  } cases[] = {
      {"~/Vr/Client/G/L", 77, "SoundSpeed", '\0' + Bytes(660.0f)},
      {"~/Vr/Client/G/L", 77, "TMatrix", '\0' + Identity()},
      {"~/Vr/Client/G/L", 77, "UpdateAllData", Named("Micro", Bytes(660.0f))},
      {"~/Vr/Client/G/L", 77, "UpdateAllData", Named("Prs", std::string(320, '\0'))},
      {"~/Vr/Client/G/L/T", 78, "MachineName", std::string(256, '\0')},
      {"~/Vr/Client/G/L/T", 78, "UpdateAllData", Named("TargetSpeaker", std::string(256, '\0'))},
      {"~/Vr/Client/G/Src", 79, "Playing", std::string(1, '\1')},
      {"~/Vr/Client/G/Src", 79, "UpdateAllData", Named("Source", std::string(292, '\1'))},
  };
  for (const auto &c : cases) EXPECT_EQ(Send(Id(c.target), RemoteId(5, c.from), c.method, c.payload), 1u) << c.method;
  for (uint32_t (*hook)(uint32_t) : {MICRO_SoundSpeedUpdate, MICRO_TMatrixUpdate, MICRO_AllDataUpdate})
    EXPECT_EQ(hook(listener->handle), 1u);
  EXPECT_EQ(SPEAKER_MachineNameUpdate(speaker->handle), 1u);
  for (uint32_t (*hook)(uint32_t) : {SOURCE_PlayingUpdate, SOURCE_ResourceObjectUpdate, SOURCE_AllDataUpdate})
    EXPECT_EQ(hook(source->handle), 1u);
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace scene_test
