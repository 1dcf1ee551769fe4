// Tests of the Root object: its methods, the shortcut list and the machine table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"
#include "support/capture.h"
#include "support/objsys_setup.h"

namespace {

// A deletion callback that answers 0 refuses the deletion, whatever object is asked about.
uint32_t Veto(OBJSYS_ObjectIdClass *, uint32_t) { return 0; }

#pragma pack(push, 1)
// The message of a "SetMachine" call, packed so that the fields follow the header without gaps.
// After the header come 1 + 64 + 4 * 4 + 8 = 89 bytes, the payload length that the tests below
// state.
struct SetMachineBlock {
  OBJSYS_MethodBlock header;
  uint8_t pad;
  char name[64];
  uint32_t remoteAccess, localAccess, hops, reserved;
  int64_t ping;
};
#pragma pack(pop)
// 112 bytes less the 89 of the payload leave 23 for the header. If the header or the packing
// changes, this stops the build before a wrongly laid out block is sent.
static_assert(sizeof(SetMachineBlock) == 112);

// A remote machine's child id: driver, address word, address half-word, its Machine object's handle.
OBJSYS_ObjectIdClass Remote(uint16_t driver, uint32_t word, uint32_t handle) {
  // The half-word is the same for all ids, so they differ by driver, address word and handle
  // alone.
  return OBJSYS_InitObjectIdParts(driver, word, 7, handle);
}

// Makes a row's data with remote access, hops and ping at 0. The local access flag decides whether
// the Root resolves the machine's name.
OBJSYS_MachineEntry Entry(const char *name, uint32_t localAccess) {
  OBJSYS_MachineEntry entry;
  std::memset(&entry, 0, sizeof(entry));
  // Copies at most one byte less than the field holds; the last byte stays 0 from the memset, so a
  // long name is still terminated.
  std::strncpy(entry.name, name, sizeof(entry.name) - 1);
  entry.localAccess = localAccess;
  return entry;
}

// Builds a Root with a local Machine, the shortcut "~" to it and a printer object P below it. P
// serves as the caller in most tests: replies sent to it are recorded by its "Print" method, while
// errors go to the print output that PrintCapture collects.
class RootTest : public ::testing::Test {
 protected:
  OBJSYS_ClassRecord *base = nullptr, *rootClass = nullptr, *printerClass = nullptr;
  OBJSYS_RootRecord *root = nullptr;
  OBJSYS_ObjectIdClass rootId{}, machineId{}, printerId{};

  void SetUp() override {
    // The recorded text outlives a single test, so it is emptied before the next one starts.
    ClearRecorded();
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base), 1u);
    ASSERT_EQ(ObjsysAddTableClass(OBJSYS_GetModuleTables(), "RootClass", &rootClass), 1u);
    ASSERT_EQ(ObjsysAddClass("PrinterClass", "BaseClass", {{"Print", RecordingPrint, OBJSYS_LevelUser}}, &printerClass),
              1u);
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    // Made by hand here; OBJSYS_StartupRoot makes a list itself when there is none, which a test
    // below covers.
    ASSERT_EQ(OBJSYS_CreateShortcutList(), 1u);
    ASSERT_EQ(OBJSYS_StartupRoot(), 1u);
    root = OBJSYS_GetRootObject();
    ASSERT_NE(root, nullptr);
    OBJSYS_GetRootObjectId(&rootId);
    // The first object added to the Root becomes the local machine and takes row 0 of the machine
    // table. It must exist before "~" can point to it.
    ASSERT_EQ(Call("AddObject", "Machine BaseClass"), 1u);
    ASSERT_EQ(Call("AddShortCut", "~ Root/Machine"), 1u);
    machineId = Id("~");
    // Machine is an ordinary BaseClass object, so P is added through BaseClass and not through
    // Call, which goes to the Root.
    ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(Object(machineId), nullptr, base, "AddObject", "P PrinterClass", 0, 0),
              1u);
    printerId = Id("~/P");
  }
  void TearDown() override {
    // The clean-up deletes the Root with whatever it still holds, remote machines included.
    EXPECT_EQ(OBJSYS_CleanupRoot(), 1u);
    EXPECT_EQ(OBJSYS_GetRootObject(), nullptr);
    // The clean-up ends the Root's class as well, so a test that starts the Root again must first
    // add the class again.
    EXPECT_EQ(OBJSYS_GetRootClass(), nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_DestroyShortcutList(), 1u);
    EXPECT_EQ(OBJSYS_HasShortcutList(), 0u);
    // P, the object of this class, is gone by now, deleted together with the Root's tree.
    EXPECT_EQ(OBJSYS_DelClass("PrinterClass"), 1u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  // Runs a Root method at the level with the recording object as caller.
  uint32_t Call(const char *method, const char *text, uint8_t level = 0) {
    // Level 0 passes the access checks that refuse level 1 for methods such as "AddObject"; tests
    // of user calls pass 1.
    return OBJSYS_CallLocalClassStringMethod(root, &printerId, rootClass, method, text, 0, level);
  }
  static OBJSYS_ObjectRecord *Object(const OBJSYS_ObjectIdClass &id) { return OBJSYS_GetObjectIdObject(id); }
  OBJSYS_ObjectIdClass Id(const char *path) {
    OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
    EXPECT_EQ(OBJSYS_GetObjectByPath(&rootId, path, &id), 1u) << path;
    return id;
  }
  // For paths that may fail: unlike Id it does not mark the test as failed.
  bool Resolves(const OBJSYS_ObjectIdClass &start, const char *path) {
    OBJSYS_ObjectIdClass from = start, id;
    return OBJSYS_GetObjectByPath(&from, path, &id) != 0;
  }
  // The list comes as replies to the printer, so older replies are cleared first. It runs at level
  // 1, as a user may ask for it.
  std::string List() {
    ClearRecorded();
    EXPECT_EQ(Call("ShortCutList", "", 1), 1u);
    return RecordedText();
  }
  // Returns the names in the machine table and checks its main rule on the way: row i belongs to
  // child i of the Root, with equal counts. Each test that calls it therefore also checks that
  // table and child list were changed together.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    OBJSYS_MachineTableAccess access("Rows");
    EXPECT_EQ(access.Table->Count, root->children->Count);
    for (uint32_t i = 0; i < access.Table->Count; i++) {
      EXPECT_TRUE(OBJSYS_IsObjectIdEqual(access.Table->Data[i].childId, root->children->Data[i])) << i;
      rows.push_back(access.Table->Data[i].entry.name);
    }
    return rows;
  }
};

TEST_F(RootTest, StartupMakesTheRootWithTheLocalMachineFirst) {
  EXPECT_EQ(OBJSYS_GetRootClass(), rootClass);
  EXPECT_EQ(rootId.handle, root->handle);
  EXPECT_STREQ(root->name, "Root");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"Machine"}));
  {
    OBJSYS_MachineTableAccess access("test");
    const OBJSYS_MachineSlot &row = access.Table->Data[0];
    EXPECT_TRUE(OBJSYS_IsObjectIdEqual(row.childId, machineId));
    // The local machine starts with both access flags set, so its name resolves without a login.
    EXPECT_EQ(row.entry.remoteAccess, 1u);
    EXPECT_EQ(row.entry.localAccess, 1u);
    EXPECT_EQ(row.entry.hops, 0u);
    EXPECT_EQ(row.entry.ping, 0);
  }
  // "~" resolves from any object; ".." of the Root is nothing.
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("Root/Machine"), machineId));
  // A shortcut counts at any segment and not just at the start of a path.
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("~/P/~"), machineId));
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("~/.."), rootId));
  EXPECT_FALSE(Resolves(rootId, ".."));
  OBJSYS_MethodBlock *answer = nullptr;
  // "Name" with an empty text asks for the name; the answer comes back in a block that the test
  // must release.
  ASSERT_EQ(OBJSYS_CallStringMethodSync(&rootId, Object(printerId), "Name", "", 0, &answer), 1u);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(OBJSYS_GetBlockString(answer), "Root\n");
  OBJSYS_ReleaseBlock(answer);
  ClearRecorded();
  EXPECT_EQ(Call("MethodList", "user", 1), 1u);
  const std::string printed = RecordedText();
  // A position of 0 means that the list begins with the methods of BaseClass. The last of them
  // must also stand before the first of RootClass, so inherited methods come first and the two
  // groups do not mix.
  EXPECT_EQ(printed.find("BaseClass::"), 0u) << printed;
  EXPECT_NE(printed.find("RootClass::ShortCutList\n"), std::string::npos) << printed;
  EXPECT_LT(printed.rfind("BaseClass::"), printed.find("RootClass::"));
}

TEST_F(RootTest, TheRootStartsAgainAndMakesAShortcutListWhenNoneExists) {
  EXPECT_EQ(OBJSYS_CleanupRoot(), 1u);
  EXPECT_EQ(OBJSYS_GetRootObject(), nullptr);
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
  // With the old list gone, the start-up below has to make its own.
  ASSERT_EQ(OBJSYS_DestroyShortcutList(), 1u);
  // The clean-up ended RootClass, while the core and BaseClass are still there and need no new
  // start.
  ASSERT_EQ(ObjsysAddTableClass(OBJSYS_GetModuleTables(), "RootClass", &rootClass), 1u);
  ASSERT_EQ(OBJSYS_StartupRoot(), 1u);
  EXPECT_EQ(OBJSYS_HasShortcutList(), 1u);
  root = OBJSYS_GetRootObject();
  ASSERT_NE(root, nullptr);
  // Id starts its walks from rootId, so the id must be that of the new Root.
  OBJSYS_GetRootObjectId(&rootId);
  // Call is not used here, because it names the printer object as the caller and that object went
  // with the old tree.
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(root, nullptr, rootClass, "AddObject", "Machine BaseClass", 0, 0), 1u);
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(root, nullptr, rootClass, "AddShortCut", "~ Root/Machine", 0, 0), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("~/.."), rootId));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine"}));
  // The clean-up in TearDown ends the list this start-up made.
}

TEST_F(RootTest, DelObjectOfSpecialNamesFindsNothing) {
  // Both the Root and an ordinary object are tried, since they delete children through different
  // classes.
  for (OBJSYS_ObjectRecord *parent : {static_cast<OBJSYS_ObjectRecord *>(root), Object(machineId)}) {
    // In a path these names lead to an object, but "DelObject" takes a child's plain name. "~"
    // must not delete Machine by way of the shortcut.
    for (const char *name : {".", "..", "~", "Root"}) {
      PrintCapture capture;
      EXPECT_EQ(OBJSYS_CallLocalClassStringMethod(parent, nullptr, parent->classRecord, "DelObject", name, 0, 0), 0u);
      const std::string notFound =
          std::string("Object \"") + name + "\" in parent object \"" + parent->name + "\" not found.\n";
      EXPECT_NE(capture.text().find(notFound), std::string::npos) << capture.text();
    }
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine"}));
  EXPECT_NE(Object(printerId), nullptr);
  // Root, Machine and P, all three still there.
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 3u);
}

TEST_F(RootTest, ShortCutListRepliesOneLinePerShortcut) {
  EXPECT_EQ(List(), "Short cut \"~\" => \"Root/Machine\"\n");
  // The shortcut is given as "~/P" but listed as "Root/Machine/P": the list prints the full path
  // of the object and not the text that was typed.
  ASSERT_EQ(Call("AddShortCut", "pr ~/P", 1), 1u);
  EXPECT_EQ(List(), "Short cut \"~\" => \"Root/Machine\"\nShort cut \"pr\" => \"Root/Machine/P\"\n");
}

TEST_F(RootTest, ShortCutListGoesOnPastAPathItCannotMake) {
  // A logged-in remote machine resolves, but without a transfer driver its path cannot be made.
  const OBJSYS_ObjectIdClass far = Remote(1, 10, 100);
  // Local access is set so that "Root/Far" resolves and the shortcut can be made at all.
  const OBJSYS_MachineEntry entry = Entry("Far", 1);
  ASSERT_EQ(OBJSYS_AddMachineChild(&far, &entry), 1u);
  ASSERT_EQ(Call("AddShortCut", "far Root/Far", 1), 1u);
  ASSERT_EQ(Call("AddShortCut", "pr ~/P", 1), 1u);
  ClearRecorded();
  PrintCapture capture;
  // The shortcut that fails stands between two good ones. Both are still listed, the failure is
  // printed, and the method answers 0, which is why List, expecting 1, is not used here.
  EXPECT_EQ(Call("ShortCutList", "", 1), 0u);
  EXPECT_EQ(RecordedText(), "Short cut \"~\" => \"Root/Machine\"\nShort cut \"pr\" => \"Root/Machine/P\"\n");
  EXPECT_NE(capture.text().find("Error, Administrator, Failed to get object path of shortcut \"far\".\n"),
            std::string::npos)
      << capture.text();
}

TEST_F(RootTest, ShortcutMethodsAnswerUsageAndNotFound) {
  // Wrong word counts are answered to the caller with the usage line, while a name that cannot be
  // found is printed as an error. Each case checks both places, so a message in the wrong one
  // fails.
  const struct {
    const char *method;
    const char *text;
    const char *reply;    // to the caller
    const char *message;  // printed
  } cases[] = {
      {"AddShortCut", "", "Usage: AddShortCut Name Object\n", ""},
      {"AddShortCut", "a", "Usage: AddShortCut Name Object\n", ""},
      {"AddShortCut", "a ~ b", "Usage: AddShortCut Name Object\n", ""},
      {"AddShortCut", "a ~/Nowhere", "", "Error, User, Object \"~/Nowhere\" not found.\n"},
      {"DelShortCut", "", "Usage: DelShortCut Name\n", ""},
      {"DelShortCut", "~ a", "Usage: DelShortCut Name\n", ""},
      {"DelShortCut", "a", "", "Error, User, Shortcut \"a\" not found.\n"},
  };
  for (const auto &c : cases) {
    ClearRecorded();
    PrintCapture capture;
    EXPECT_EQ(Call(c.method, c.text, 1), 0u) << c.method << " " << c.text;
    EXPECT_EQ(RecordedText(), c.reply) << c.method << " " << c.text;
    EXPECT_EQ(capture.text(), c.message) << c.method << " " << c.text;
  }
  // None of the refused calls may have changed the list.
  EXPECT_EQ(List(), "Short cut \"~\" => \"Root/Machine\"\n");
}

TEST_F(RootTest, TheFirstOfTwoEqualShortcutsWinsUntilItIsDeleted) {
  ASSERT_EQ(Call("AddShortCut", "s ~/P", 1), 1u);
  ASSERT_EQ(Call("AddShortCut", "s Root", 1), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("s"), printerId));
  ASSERT_EQ(Call("DelShortCut", "s", 1), 1u);
  // Deleting "s" removed the first entry alone, so the second one, to the Root, now answers.
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("~/s"), rootId));
  ASSERT_EQ(Call("DelShortCut", "s", 1), 1u);
  EXPECT_FALSE(Resolves(machineId, "s"));
  // Without any shortcut "~" is a name like any other.
  ASSERT_EQ(Call("DelShortCut", "~", 1), 1u);
  EXPECT_FALSE(Resolves(rootId, "~"));
  EXPECT_EQ(List(), "");
}

TEST_F(RootTest, DeletingAnObjectDropsItsShortcuts) {
  OBJSYS_ObjectRecord *machine = Object(machineId);
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(machine, nullptr, base, "AddObject", "Tmp BaseClass", 0, 0), 1u);
  // Two shortcuts lead to Tmp, with one to P between them, so dropping both must leave their
  // neighbour in place.
  for (const char *text : {"t ~/Tmp", "u ~/P", "t2 Root/Machine/Tmp"}) ASSERT_EQ(Call("AddShortCut", text, 1), 1u);
  const OBJSYS_ObjectIdClass tmp = Id("t");
  // A deletion that another callback refuses keeps the object and its shortcuts.
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Veto, 0), 1u);
  {
    PrintCapture capture;
    // Veto makes the deletion fail, and the shortcuts may go only with an object that is really
    // deleted.
    EXPECT_EQ(OBJSYS_CallLocalClassStringMethod(machine, nullptr, base, "DelObject", "Tmp", 0, 0), 0u);
  }
  // Left in place, Veto would refuse the later deletions too, including those of the clean-up.
  ASSERT_EQ(OBJSYS_DelDelObjectCallback(Veto), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("t2"), tmp));
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(machine, nullptr, base, "DelObject", "Tmp", 0, 0), 1u);
  // The id still holds the old handle, but no object answers to it any more.
  EXPECT_EQ(Object(tmp), nullptr);
  OBJSYS_ObjectIdClass id;
  EXPECT_EQ(OBJSYS_FindShortcut("t", &id), 0u);
  EXPECT_FALSE(Resolves(machineId, "t2"));
  EXPECT_EQ(List(), "Short cut \"~\" => \"Root/Machine\"\nShort cut \"u\" => \"Root/Machine/P\"\n");
  PrintCapture capture;
  EXPECT_EQ(Call("DelShortCut", "t", 1), 0u);
  EXPECT_EQ(capture.text(), "Error, User, Shortcut \"t\" not found.\n");
}

TEST_F(RootTest, RootRefusesRenamesAndUserLevelTreeChanges) {
  // Level 0 gets past the access check, so the Root's own handler refuses and gives its reason.
  // Level 1 is stopped before the handler, with "Access to method ... denied".
  const struct {
    const char *method;
    const char *text;
    uint8_t level;
    const char *message;
  } cases[] = {
      {"Name", "Top", 0, "Error, Developer, Root object may not be renamed.\n"},
      {"Name", "Top", 1, "Warning, User, Access to method \"Name\" denied.\n"},
      {"AddObject", "X BaseClass", 1, "Warning, User, Access to method \"AddObject\" denied.\n"},
      {"DelObject", "Machine", 1, "Warning, User, Access to method \"DelObject\" denied.\n"},
      {"AddObject", "X BaseClass", 0, "Error, Developer, Local machine must be installed first.\n"},
  };
  for (const auto &c : cases) {
    PrintCapture capture;
    OBJSYS_MethodBlock *answer = nullptr;
    // A local call whose handler fails or is refused returns 0 with its 0 acknowledge.
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&rootId, Object(printerId), c.method, c.text, c.level, &answer), 0u);
    // Even a refused call hands back an answer block, which must be released like a successful
    // one.
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(static_cast<OBJSYS_ValueBlock *>(answer)->value, 0u) << c.method << " " << c.text;
    OBJSYS_ReleaseBlock(answer);
    // The handler or the access check prints its own line first, and the failed local call adds
    // the second.
    EXPECT_EQ(capture.text(), std::string(c.message) + "Error, Administrator, Failed to call local method.\n")
        << c.method << " " << c.text;
  }
  EXPECT_STREQ(root->name, "Root");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine"}));
}

TEST_F(RootTest, MachineNamesResolveOnlyWhileLoggedIn) {
  const OBJSYS_ObjectIdClass far = Remote(1, 0x0100007F, 0x1234);
  // Local access 0 stands for a machine that is listed but not logged in: it has a row, yet its
  // name is not found.
  const OBJSYS_MachineEntry entry = Entry("Far", 0);
  ASSERT_EQ(OBJSYS_AddMachineChild(&far, &entry), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine", "Far"}));
  OBJSYS_ObjectIdClass id;
  EXPECT_EQ(OBJSYS_GetObject("Far", &rootId, &id), 0u);
  {
    // The braces end the access to the table before the lookups that follow.
    OBJSYS_MachineTableAccess access("test");
    access.Table->Data[OBJSYS_FindMachineByName("Far")].entry.localAccess = 1;
  }
  ASSERT_EQ(OBJSYS_GetObject("Far", &rootId, &id), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, far));
  EXPECT_EQ(OBJSYS_GetObject("far", &rootId, &id), 0u);
  // While a remote machine is listed the local one cannot go; the Root's own deletion at the
  // clean-up forgets the remote one.
  PrintCapture capture;
  // The local machine has to be the last to go; the refused call leaves both rows as they were.
  EXPECT_EQ(Call("DelObject", "Machine"), 0u);
  EXPECT_EQ(capture.text(), "Error, Developer, Local machine must be removed last.\n");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine", "Far"}));
}

TEST_F(RootTest, MachineLookupsAndRemovalGoByTheRow) {
  // With the local machine in row 0, A, B and C take rows 1, 2 and 3. A and C share driver 1,
  // which the search by driver needs.
  const OBJSYS_ObjectIdClass ids[] = {Remote(1, 10, 100), Remote(2, 20, 200), Remote(1, 30, 300)};
  const char *names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; i++) {
    const OBJSYS_MachineEntry entry = Entry(names[i], 0);
    ASSERT_EQ(OBJSYS_AddMachineChild(&ids[i], &entry), 1u);
  }
  const OBJSYS_ObjectIdClass otherHandle = Remote(2, 20, 999), unknown = Remote(2, 21, 200);
  EXPECT_EQ(OBJSYS_FindMachineByName("B"), 2u);
  EXPECT_EQ(OBJSYS_FindMachineByName("Nobody"), MEM_NotFound);
  EXPECT_EQ(OBJSYS_FindMachineByAddress(&otherHandle), 2u);  // the handle is not compared
  EXPECT_EQ(OBJSYS_FindMachineByAddress(&unknown), MEM_NotFound);
  EXPECT_EQ(OBJSYS_FindMachineByAddress(&printerId), 0u);  // any local id finds the local machine
  EXPECT_EQ(OBJSYS_FindMachineByDriver(1), 1u);
  // The second argument is the row where the search starts: from row 2 on it passes over A in row
  // 1 and finds C in row 3.
  EXPECT_EQ(OBJSYS_FindMachineByDriver(1, 2), 3u);
  EXPECT_EQ(OBJSYS_FindMachineByDriver(3), MEM_NotFound);
  // Unlike the search by address, this one compares the handle too, so 999 does not match B's 200.
  EXPECT_EQ(OBJSYS_FindMachineByChild(&otherHandle), MEM_NotFound);

  // Removal needs the exact child id as well, so an id with the right address but another handle
  // removes nothing.
  EXPECT_EQ(OBJSYS_DelMachineChild(&otherHandle), 0u);
  ASSERT_EQ(OBJSYS_DelMachineChild(&ids[1]), 1u);
  // The rows behind the removed one move up and keep their order: C goes from row 3 to row 2.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine", "A", "C"}));
  OBJSYS_MachineTable copy;
  ASSERT_EQ(OBJSYS_CopyMachineTable(&copy), 1u);
  ASSERT_EQ(copy.Count, 3u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(copy.Data[2].childId, ids[2]));
}

TEST_F(RootTest, RowsAndChildrenStayPairedUnderConcurrentChanges) {
  // Each thread uses its own driver number, so the ids and names of the two never collide. Even
  // rounds delete what they added, so 100 of 200 machines stay for each thread.
  auto churn = [](uint16_t driver) {
    for (uint32_t i = 0; i < 200; i++) {
      const OBJSYS_ObjectIdClass id = Remote(driver, i, i + 1);
      const OBJSYS_MachineEntry entry = Entry(("m" + std::to_string(driver) + "_" + std::to_string(i)).c_str(), 1);
      EXPECT_EQ(OBJSYS_AddMachineChild(&id, &entry), 1u);
      if (i % 2 == 0) {
        EXPECT_EQ(OBJSYS_DelMachineChild(&id), 1u);
      }
    }
  };
  std::thread first(churn, 1), second(churn, 2);
  OBJSYS_ObjectIdClass id;
  // Lookups run while both threads add and remove rows. The local machine is never touched, so its
  // name must be found each time.
  for (int i = 0; i < 200; i++) EXPECT_EQ(OBJSYS_GetObject("Machine", &rootId, &id), 1u);
  first.join();
  second.join();
  const std::vector<std::string> rows = Rows();  // checks every row against its child
  // The local machine and 100 machines from each thread make 1 + 2 * 100 = 201.
  ASSERT_EQ(rows.size(), 201u);
  EXPECT_EQ(rows[0], "Machine");
  // 199 is odd, so this machine was kept; its handle is i + 1 = 200.
  ASSERT_EQ(OBJSYS_GetObject("m2_199", &rootId, &id), 1u);
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(id, Remote(2, 199, 200)));
}

TEST_F(RootTest, SetMachineUpdatesTheCallersOwnRow) {
  const OBJSYS_ObjectIdClass far = Remote(1, 10, 100);
  const OBJSYS_MachineEntry farEntry = Entry("Far", 1);
  ASSERT_EQ(OBJSYS_AddMachineChild(&far, &farEntry), 1u);
  const std::string longName(70, 'n');
  // The row is chosen by the caller's address: handle 5 finds the row made with handle 100, while
  // address word 11 finds none. An empty name keeps the old one. A stated length of 88, one less
  // than the payload, is refused. A name that fills all 64 bytes is cut to 63 characters.
  const struct {
    OBJSYS_ObjectIdClass source;
    const char *name;  // null: the 64-byte field filled without a terminator
    uint32_t hops;
    int64_t ping;
    uint32_t length;  // stated payload length
    uint32_t result;
    const char *message;
    std::vector<std::string> rows;
  } cases[] = {
      {Remote(1, 10, 5), "Near", 3, 42, 89, 1, "", {"Machine", "Near"}},
      {Remote(1, 10, 5), "", 0, 0, 89, 1, "", {"Machine", "Near"}},
      {Remote(1, 11, 100),
       "Other",
       0,
       0,
       89,
       0,
       "Error, Administrator, Entry of machine not found.\n",
       {"Machine", "Near"}},
      {Remote(1, 10, 100),
       "Short",
       0,
       0,
       88,
       0,
       "Error, Administrator, Invalid machine entry block.\n",
       {"Machine", "Near"}},
      {Remote(1, 10, 100), nullptr, 0, 0, 89, 1, "", {"Machine", std::string(63, 'n')}},
  };
  for (const auto &c : cases) {
    SetMachineBlock block;
    std::memset(static_cast<void *>(&block), 0, sizeof(block));
    OBJSYS_InitSizedBlock(&block.header, "SetMachine", sizeof(block));
    // Replaces the length that the call above set, so that a block can state a size that is too
    // short.
    block.header.length = c.length;
    if (c.name != nullptr)
      std::strcpy(block.name, c.name);
    else
      std::memcpy(block.name, longName.data(), sizeof(block.name));
    block.hops = c.hops;
    block.ping = c.ping;
    block.remoteAccess = block.localAccess = 0;  // never applied
    OBJSYS_ObjectIdClass source = c.source;
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_CallLocalClassMethod(root, &source, rootClass, &block.header), c.result) << c.message;
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(Rows(), c.rows) << c.message;
  }
  OBJSYS_MachineTableAccess access("test");
  const OBJSYS_MachineEntry &entry = access.Table->Data[1].entry;
  // The last accepted case sent 0 for both hops and ping, yet the values 3 and 42 from the first
  // case remain: a 0 leaves the stored value alone.
  EXPECT_EQ(entry.hops, 3u);
  EXPECT_EQ(entry.ping, 42);
  EXPECT_EQ(entry.remoteAccess, 0u);
  // The block carried 0 here, but the row keeps the 1 it was added with, so a caller cannot change
  // its own access.
  EXPECT_EQ(entry.localAccess, 1u);
}

TEST_F(RootTest, ARenamedLocalMachineIsFoundAndDeletedByItsId) {
  SetMachineBlock block;
  std::memset(static_cast<void *>(&block), 0, sizeof(block));
  OBJSYS_InitSizedBlock(&block.header, "SetMachine", sizeof(block));
  std::strcpy(block.name, "Box");
  // The local machine is the caller, so the message changes row 0. The call has taken effect when
  // it returns, as the check of the rows right after it shows.
  ASSERT_EQ(OBJSYS_CallMethodAsyncId(&rootId, &machineId, &block.header), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Box"}));
  // The Root answers machine names from its rows, so the path follows the row's name.
  EXPECT_TRUE(OBJSYS_IsObjectIdEqual(Id("Root/Box/P"), printerId));
  EXPECT_FALSE(Resolves(rootId, "Machine"));
  // The object keeps its name "Machine"; its deletion removes its row all the same.
  PrintCapture capture;
  // "DelObject" goes by the object's own name, and the row is then found by id. If it were looked
  // up by the name "Machine", the row, now called "Box", would be left without a child.
  ASSERT_EQ(Call("DelObject", "Machine"), 1u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(List(), "");
  // The local machine can be installed again.
  ASSERT_EQ(Call("AddObject", "Machine2 BaseClass"), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine2"}));
}

TEST_F(RootTest, AddAndDelObjectNeedTheirWordCounts) {
  // "DelObject" takes exactly one word; with two words or none it must leave Machine in place.
  ASSERT_EQ(Call("DelObject", "Machine Extra"), 0u);
  ASSERT_EQ(Call("DelObject", ""), 0u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Machine"}));
  ASSERT_EQ(Call("DelShortCut", "~", 1), 1u);
  ASSERT_EQ(OBJSYS_CallLocalClassStringMethod(Object(machineId), nullptr, base, "DelObject", "P", 0, 0), 1u);
  // The local machine is removed first, so the calls below fail because of their word count and
  // not because a machine is already installed.
  ASSERT_EQ(Call("DelObject", "Machine"), 1u);
  for (const char *text : {"", "M", "M BaseClass extra"}) {
    PrintCapture capture;
    EXPECT_EQ(Call("AddObject", text), 0u) << text;
    // Unlike the refusal when a machine is already installed, a wrong word count prints nothing.
    EXPECT_EQ(capture.text(), "") << text;
  }
  EXPECT_TRUE(Rows().empty());
  // Just the Root is left, so none of the refused calls added an object.
  EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 1u);
}

}  // namespace
