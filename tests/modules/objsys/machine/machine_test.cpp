// Tests of the Machine and Network objects: start-up under the Root, renaming with the machine entry, echo, the access
// switches and the password store, the driver list and clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/objsys_setup.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

// Checks what the Machine and Network objects reply and what state they leave behind. Start builds
// the core, the classes and then the objects from the Root downwards, and Stop takes them down and
// checks that no object remains; some tests call both themselves to act out a restart. Reply calls
// a method as the recording caller and returns the text that reached it, while EntryName and Name
// read back the two places that hold the machine's name. The access switch, the protection flag
// and the password outlive Stop, so TearDown resets them. Two send functions stand in for a
// transport, one ignoring blocks and one copying them.
uint32_t SendNothing(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }
// The bytes of every block a driver was handed.
std::vector<std::vector<uint8_t>> kept;
// Copies header and payload, so that a test can read the block after the sender is done with it.
uint32_t Keep(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *, uint32_t) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block);
  kept.emplace_back(bytes, bytes + OBJSYS_BlockHeaderSize + block->length);
  return 1;
}

class MachineTest : public ::testing::Test {
 protected:
  // Start fills these anew, so a pointer copied from here before a Stop must not be used after it.
  OBJSYS_ClassRecord *base = nullptr, *root = nullptr, *machine = nullptr, *network = nullptr, *caller = nullptr;
  // Found by path at the end of Start; after a restart the caller is a new object and the id is
  // looked up again.
  OBJSYS_ObjectIdClass callerId{};

  void SetUp() override { Start(); }
  void TearDown() override {
    Stop();
    // Stop does not touch these three settings, so without the reset one test's password or switch
    // would reach the next.
    OBJSYS_SetAccess(1);
    OBJSYS_SetProtected(0);
    OBJSYS_SetPassword("");
  }

  // The object system's pieces as its module starts them, with a stand-in Root.
  void Start() {
    ClearRecorded();
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(OBJSYS_StartTransferDrivers(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base), 1u);
    ASSERT_EQ(ObjsysAddTableClass(OBJSYS_GetModuleTables(), "RootClass", &root), 1u);
    // This class is added without methods and gets them from the module tables afterwards, while
    // RootClass and NetworkClass are made from the tables in one call.
    ASSERT_EQ(ObjsysAddClass("MachineClass", "BaseClass"), 1u);
    {
      // The guard is needed for the lookup only and ends with the braces, before methods are
      // added; the record itself lives on until the core is destroyed.
      OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
      machine = OBJSYS_GetMachineClass(&guard);
      ASSERT_NE(machine, nullptr);
    }
    ASSERT_EQ(ObjsysAddTableMethods(OBJSYS_GetModuleTables(), "MachineClass", machine), 1u);
    ASSERT_EQ(ObjsysAddTableClass(OBJSYS_GetModuleTables(), "NetworkClass", &network), 1u);
    // A reply reaches its caller through the caller's Print method, so this class is what makes
    // replies visible to the tests.
    ASSERT_EQ(ObjsysAddClass("CallerClass", "BaseClass", {{"Print", RecordingPrint, OBJSYS_LevelUser}}, &caller), 1u);
    // The order follows the tree: the shortcut list has to exist before the Machine object gets
    // its "~", the Root before the Machine object, and that before the Network object placed under
    // it.
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    ASSERT_EQ(OBJSYS_CreateShortcutList(), 1u);
    ASSERT_EQ(OBJSYS_StartupRoot(), 1u);
    ASSERT_EQ(OBJSYS_StartupMachine(), 1u);
    ASSERT_EQ(OBJSYS_StartupNetwork(), 1u);
    // The recording caller hangs under the Machine object, after the Network object.
    OBJSYS_ObjectIdClass machineId{};
    OBJSYS_GetMachineObjectId(&machineId);
    ASSERT_EQ(OBJSYS_CallStringMethodAsync(&machineId, nullptr, "AddObject", "Caller CallerClass", 0, 0), 1u);
    ASSERT_EQ(Find("~/Caller", &callerId), 1u);
  }

  // Undoes Start nearly in reverse. The steps use EXPECT, so a failing one is reported and the
  // rest still run.
  void Stop() {
    OBJSYS_ObjectIdClass machineId{};
    // The kept id is used instead of the path "~", because a test may have deleted that shortcut
    // already.
    OBJSYS_GetMachineObjectId(&machineId);
    EXPECT_EQ(OBJSYS_CallStringMethodAsync(&machineId, nullptr, "DelObject", "Caller", 0, 0), 1u);
    EXPECT_EQ(OBJSYS_CleanupNetwork(), 1u);
    EXPECT_EQ(OBJSYS_CleanupMachine(), 1u);
    EXPECT_EQ(OBJSYS_GetMachineObject(), nullptr);
    EXPECT_EQ(OBJSYS_CleanupRoot(), 1u);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_DestroyShortcutList(), 1u);
    // Possible only now that the object of this class has been deleted above.
    EXPECT_EQ(OBJSYS_DelClass("CallerClass"), 1u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(OBJSYS_CleanupTransferDrivers(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }

  // Paths start at the Root, so both "Root/Machine" and the shortcut form "~/Network" can be
  // given.
  static uint32_t Find(const char *path, OBJSYS_ObjectIdClass *id) {
    OBJSYS_ObjectIdClass start = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
    return OBJSYS_GetObjectByPath(&start, path, id);
  }
  // Calls the method of the object at path from the recording caller, synchronously at user
  // level; the handler's result is expected, and what was replied is returned.
  std::string Reply(const char *path, const char *method, const char *text, uint32_t expect = 1) {
    OBJSYS_ObjectIdClass target{};
    EXPECT_EQ(Find(path, &target), 1u) << path;
    // Cleared right before the call, so the returned text holds this call's replies alone.
    ClearRecorded();
    EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&target, &callerId, method, text, OBJSYS_LevelUser, nullptr), expect)
        << method << " " << text;
    return RecordedText();
  }
  // The name in the local machine's row; "<bad>" when the row is not the Machine object's or
  // a field other than the name changed.
  static std::string EntryName() {
    // The access object stays alive until the function returns; the name is copied into the
    // returned string before that.
    OBJSYS_MachineTableAccess access("EntryName");
    if (access.Table == nullptr || access.Table->Count == 0) return "<none>";
    const OBJSYS_MachineSlot &row = access.Table->Data[0];
    // This local id hides the list of copied blocks that has the same name.
    OBJSYS_ObjectIdClass kept{};
    OBJSYS_GetMachineObjectId(&kept);
    if (!OBJSYS_IsObjectIdEqual(row.childId, kept) || row.entry.hops != 0 || row.entry.ping != 0 ||
        row.entry.remoteAccess != 1 || row.entry.localAccess != 1)
      return "<bad>";
    return row.entry.name;
  }
  static std::string Name(const char *path) {
    OBJSYS_ObjectIdClass id{};
    char *name = nullptr;
    if (!Find(path, &id) || !OBJSYS_GetObjectName(&id, &name)) return "<none>";
    // The name comes back in memory that the caller has to free, so it is copied first.
    std::string copy = name;
    MEM_FreeMem(&name);
    return copy;
  }
};

TEST_F(MachineTest, StartupMakesMachineAndNetworkUnderRoot) {
  OBJSYS_ObjectIdClass viaPath{}, viaShortcut{}, kept{}, net{};
  ASSERT_EQ(Find("Root/Machine", &viaPath), 1u);
  ASSERT_EQ(Find("~", &viaShortcut), 1u);
  OBJSYS_GetMachineObjectId(&kept);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(viaPath, viaShortcut));
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(viaPath, kept));
  ASSERT_NE(OBJSYS_GetMachineObject(), nullptr);
  EXPECT_EQ(OBJSYS_GetMachineObject()->classRecord, machine);
  EXPECT_EQ(OBJSYS_GetMachineObject()->parentId.handle, OBJSYS_GetRootHandle());
  ASSERT_EQ(Find("~/Network", &net), 1u);
  EXPECT_EQ(OBJSYS_GetObjectIdObject(net)->classRecord, network);
  EXPECT_EQ(EntryName(), "Machine");
  // Comparing the whole text also proves that "~" is the one shortcut present after the start.
  EXPECT_EQ(Reply("Root", "ShortCutList", ""), "Short cut \"~\" => \"Root/Machine\"\n");
  // Listings show the base class's methods before the class's own.
  const std::string list = Reply("~/Network", "MethodList", "");
  EXPECT_NE(list.find("BaseClass::AddObject, user\n"), std::string::npos) << list;
  // The position of the first base class line is compared with that of the class's own method, as
  // the full listing is not fixed here.
  EXPECT_LT(list.find("BaseClass::"), list.find("NetworkClass::DriverList, user\n")) << list;
  const std::string own = Reply("~", "MethodList", "");
  EXPECT_LT(own.find("BaseClass::"), own.find("MachineClass::Echo, system\n")) << own;
}

// Of 70 characters the first 63 are kept, and the object and the machine entry must be cut alike.
// Quotes and blanks stay in the name because the text is not split into words.
TEST_F(MachineTest, RenameGoesToTheMachineEntryThenTheObject) {
  const std::string seventy(70, 'h');
  const struct {
    const char *text;
    std::string name;  // of the object and the entry afterwards
  } cases[] = {
      {"host-a", "host-a"},
      {"\"two words\"", "\"two words\""},  // the name is the whole text, not a word
      {seventy.c_str(), seventy.substr(0, 63)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Reply("~", "Name", c.text), "");
    EXPECT_EQ(EntryName(), c.name) << c.text;
    EXPECT_EQ(OBJSYS_GetMachineObject()->name, c.name);
    EXPECT_EQ(Name("~"), c.name);
  }
  // An empty text only answers the name, as the answer of the call.
  OBJSYS_ObjectIdClass target{};
  ASSERT_EQ(Find("~", &target), 1u);
  OBJSYS_MethodBlock *answer = nullptr;
  // With an answer pointer the name comes back in a block that the test must release, and it ends
  // in a newline that is not part of the name.
  ASSERT_EQ(OBJSYS_CallStringMethodSyncId(&target, &callerId, "Name", "", OBJSYS_LevelUser, &answer), 1u);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(OBJSYS_GetBlockString(answer), (seventy.substr(0, 63) + "\n").c_str());
  OBJSYS_ReleaseBlock(answer);
  EXPECT_EQ(EntryName(), seventy.substr(0, 63));
}

TEST_F(MachineTest, RefusedEntryUpdateKeepsTheName) {
  // The Machine object's Name method depends on this Root method to update the entry. With it gone
  // the rename returns 0, and since the object's own name is unchanged too, the entry has to be
  // updated first.
  ASSERT_EQ(OBJSYS_DelMethod(root, "SetMachine", RootClass_SetMachine, 0), 1u);
  EXPECT_EQ(Reply("~", "Name", "elsewhere", 0), "");
  EXPECT_EQ(Name("~"), "Machine");
  EXPECT_EQ(EntryName(), "Machine");
}

// The clean-up has to find its objects by identity: looking for a child called "Machine" or
// "Network" would miss both after these renames.
TEST_F(MachineTest, CleanupAfterRenameStillDeletesTheMachine) {
  ASSERT_EQ(Reply("~", "Name", "my host"), "");
  ASSERT_EQ(Name("~"), "my host");
  // Network renamed too: it also goes as the object it is.
  ASSERT_EQ(Reply("~/Network", "Name", "net"), "");
  const uint32_t machines = machine->objectCount;
  ASSERT_EQ(machines, 1u);
  // TearDown cleans up and checks that nothing is left.
}

TEST_F(MachineTest, CleanupAfterAUserRemovedShortcutOrNetwork) {
  const struct {
    const char *path, *method, *text;
  } cases[] = {{"Root", "DelShortCut", "~"}, {"~", "DelObject", "Network"}};
  for (const auto &c : cases) {
    ASSERT_EQ(Reply(c.path, c.method, c.text), "") << c.method;
    // Stop runs inside the output capture, so a clean-up step that complains about the missing
    // shortcut or object shows up as "Failed" in the log.
    const std::string log = Printed([&] { Stop(); });
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // The next case needs a complete system again, and after the last case so does the Stop in
    // TearDown.
    Start();
  }
}

TEST_F(MachineTest, EchoReturnsTheRequestAsItsAnswer) {
  OBJSYS_ObjectIdClass target{};
  ASSERT_EQ(Find("~", &target), 1u);
  OBJSYS_TextBlock request("Echo");
  strcpy(request.text, "payload 123");
  OBJSYS_MethodBlock *answer = nullptr;
  // The block is sent as it was built, without the user level that Reply passes, which is why Echo
  // accepts it here and refuses the call at the end.
  ASSERT_EQ(OBJSYS_CallMethodSyncId(&target, &callerId, &request, &answer), 1u);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->nameHash, request.nameHash);
  EXPECT_EQ(answer->syncId, request.syncId);
  EXPECT_EQ(answer->length, request.length);
  EXPECT_NE(answer->flags & OBJSYS_BlockAnswer, 0);
  // Compares the whole text array and not only the string, so bytes behind its ending zero must
  // come back as well.
  EXPECT_EQ(memcmp(OBJSYS_GetBlockPayload(answer), request.text, sizeof(request.text)), 0);
  OBJSYS_ReleaseBlock(answer);
  // Echo is a system method: a user caller is refused.
  EXPECT_EQ(Reply("~", "Echo", "", 0), "");
}

TEST_F(MachineTest, EchoAnswersARemoteCallerOnce) {
  OBJSYS_TransferDriverRecord drivers[2] = {};
  // Both channels of driver 1 keep their blocks, so an extra block is counted whichever channel it
  // takes.
  for (uint32_t channel = 0; channel < 2; channel++) {
    strcpy(drivers[channel].name, "peer");
    drivers[channel].driverId = 1;
    drivers[channel].channel = channel;
    drivers[channel].SendMethodBlock = Keep;
    ASSERT_EQ(OBJSYS_InstallTransferDriver(&drivers[channel]), 1u);
  }
  OBJSYS_TextBlock request("Echo");
  strcpy(request.text, "ping");
  request.syncId = 77;
  request.flags = OBJSYS_BlockChannel;  // a synchronous call at level 0
  // The first part selects the driver installed above, and the last is the caller's handle, which
  // must come back as the answer's target.
  OBJSYS_ObjectIdClass peer = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, 0x1234);
  kept.clear();
  ASSERT_EQ(OBJSYS_CallLocalMethod(OBJSYS_GetMachineObject(), &peer, &request), 1u);
  ASSERT_EQ(kept.size(), 1u);  // the answer and no acknowledge after it
  const OBJSYS_MethodBlock *answer = reinterpret_cast<const OBJSYS_MethodBlock *>(kept[0].data());
  EXPECT_EQ(answer->nameHash, request.nameHash);
  EXPECT_EQ(answer->syncId, 77u);
  EXPECT_EQ(answer->target, 0x1234u);
  EXPECT_EQ(answer->source, OBJSYS_GetMachineObject()->handle);
  EXPECT_NE(answer->flags & OBJSYS_BlockAnswer, 0);
  // The text must begin at byte 23 of the copied block, so a changed header size makes this line
  // fail.
  EXPECT_STREQ(reinterpret_cast<const char *>(kept[0].data() + 23), "ping");
}

TEST_F(MachineTest, AccessAndPasswordAnswers) {
  // This text has 20 characters, of which the store keeps the first 15, up to the letter "o".
  const std::string sixteen = "abcdefghijklmnopqrst";
  // The rows run in order on one system, and the last three columns give the state after the call,
  // so moving a row changes what later rows must expect. The status follows the switch and the
  // stored password, not the protection flag: UnSetPassword clears the flag but keeps the text,
  // and the status stays enabled. "ON" returns 1 yet changes nothing, as options respect case.
  const struct {
    const char *method;
    const char *text;
    uint32_t result;
    const char *reply;
    uint32_t access, isProtected;
    const char *password;
  } cases[] = {
      // Until a password is set every remote block is refused, and the status says so.
      {"Access", "status", 1, "Remote access is disabled.\n", 1, 0, ""},
      {"Access", "", 0, "Usage: Access on|off|status\n", 1, 0, ""},
      {"Access", "on off", 0, "Usage: Access on|off|status\n", 1, 0, ""},
      {"Access", "off", 1, "Remote access disabled.\n", 0, 0, ""},
      {"Access", "ON", 1, "Invalid option.\n", 0, 0, ""},
      {"Access", "status", 1, "Remote access is disabled.\n", 0, 0, ""},
      {"Access", "on", 1, "Remote access enabled.\n", 1, 0, ""},
      {"UnSetPassword", "", 1, "Password protection disabled\n", 1, 0, ""},
      {"SetPassword", "", 0, "Usage: SetPassword Password\n", 1, 0, ""},
      {"SetPassword", "one two", 0, "Usage: SetPassword Password\n", 1, 0, ""},
      {"SetPassword", sixteen.c_str(), 1, "Password protection enabled\n", 1, 1, "abcdefghijklmno"},
      {"SetPassword", "\"with blank\"", 1, "Password protection enabled\n", 1, 1, "with blank"},
      {"Access", "status", 1, "Remote access is enabled.\n", 1, 1, "with blank"},
      {"UnSetPassword", "ignored words", 1, "Password protection disabled\n", 1, 0, "with blank"},
      {"Access", "status", 1, "Remote access is enabled.\n", 1, 0, "with blank"},
      {"SetPassword", "short", 1, "Password protection enabled\n", 1, 1, "short"},
  };
  for (const auto &c : cases) {
    std::string reply;
    // The reply is stored from inside the capture, which separates what the caller receives from
    // what is printed meanwhile.
    const std::string log = Printed([&] { reply = Reply("~/Network", c.method, c.text, c.result); });
    EXPECT_EQ(reply, c.reply) << c.method << " " << c.text;
    EXPECT_EQ(OBJSYS_GetAccess(), c.access) << c.method << " " << c.text;
    EXPECT_EQ(OBJSYS_GetProtected(), c.isProtected) << c.method << " " << c.text;
    EXPECT_STREQ(OBJSYS_GetPassword(), c.password) << c.method << " " << c.text;
    // Nothing shows the password text.
    if (c.password[0] != 0) {
      // Searching for an empty text succeeds at position 0, so this is checked only when a
      // password is stored.
      EXPECT_EQ(log.find(c.password), std::string::npos) << log;
    }
  }
}

TEST_F(MachineTest, SwitchesAndPasswordSurviveARestart) {
  ASSERT_EQ(Reply("~/Network", "SetPassword", "kept"), "Password protection enabled\n");
  ASSERT_EQ(Reply("~/Network", "Access", "off"), "Remote access disabled.\n");
  // TearDown will call Stop once more, so this one has to be followed by a Start.
  Stop();
  Start();
  EXPECT_STREQ(OBJSYS_GetPassword(), "kept");
  EXPECT_EQ(OBJSYS_GetProtected(), 1u);
  EXPECT_EQ(Reply("~/Network", "Access", "status"), "Remote access is disabled.\n");
}

TEST_F(MachineTest, DriverListShowsInstalledSlots) {
  EXPECT_EQ(Reply("~/Network", "DriverList", ""), "");
  OBJSYS_TransferDriverRecord drivers[3] = {};
  const struct {
    const char *name;
    uint16_t id;
    uint32_t channel;
  } rows[] = {{"tcp", 1, 0}, {"udp", 1, 1}, {"sixteen-chars-xx", 3, 0}};
  for (int i = 0; i < 3; i++) {
    // Copies no more than the field holds and adds no zero. The records start zeroed, so shorter
    // names are still ended, while one that fills its field has no ending and the listing must
    // stop at the field's size.
    memcpy(drivers[i].name, rows[i].name, std::min(strlen(rows[i].name), sizeof(drivers[i].name)));
    drivers[i].driverId = rows[i].id;
    drivers[i].channel = rows[i].channel;
    drivers[i].SendMethodBlock = SendNothing;
    ASSERT_EQ(OBJSYS_InstallTransferDriver(&drivers[i]), 1u);
  }
  EXPECT_EQ(Reply("~/Network", "DriverList", ""), "tcp, id 1\nudp, id 1\nsixteen-chars-xx, id 3\n");
  // Removing the middle driver must leave no gap or blank line, and the others keep their order.
  ASSERT_EQ(OBJSYS_RemoveTransferDriver(&drivers[1]), 1u);
  EXPECT_EQ(Reply("~/Network", "DriverList", ""), "tcp, id 1\nsixteen-chars-xx, id 3\n");
}

}  // namespace
