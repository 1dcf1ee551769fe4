// Tests of the shell: the command-line grammar, variables, aliases, message files and the Shell object's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/capture.h"
#include "kernel/file/file.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/listing/listing.h"
#include "modules/shell/shell.h"
#include "support/objsys_setup.h"

namespace {

// What the recording object saw: "Method(arguments)" per call and the texts replied to it.
std::mutex recordLock;
// Handlers append here through Record, which holds recordLock. The tests clear and read the list
// without the lock, which works because no command is running at that point.
std::vector<std::string> calls;
// Inner pushes two entries per call: the active counter first, then the result of its cleanup
// attempt. The order matters, since the test compares the whole list.
std::vector<uint32_t> activeSeen;

void Record(const std::string &what) {
  std::lock_guard<std::mutex> guard(recordLock);
  calls.push_back(what);
}

// One handler serves many method names. It takes the name from the block's hash through the class
// record, so the list shows which method the shell really picked: "Echo x;" becomes "Echo(x)", and
// a missing text becomes empty parentheses.
uint32_t RecCall(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *classRecord,
                 OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  Record(std::string(OBJSYS_GetBlockHashName(block, classRecord)) + "(" + (text ? text : "") + ")");
  return 1;
}
uint32_t RecFail(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 0;
}
// Answers with a two-byte text: no acknowledge, and too short to hold a word at offset 24.
uint32_t RecText(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                 OBJSYS_MethodBlock *block) {
  OBJSYS_PrintAckDefine(source, object, classRecord, block, "");
  return 1;
}
// Records the working directory at the moment of the call, which is how the file tests see where a
// message file runs. The string from FILE_GetDir belongs to the caller and is freed here.
uint32_t RecCwd(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  char *dir = FILE_GetDir();
  Record(std::string("Cwd(") + (dir ? dir : "") + ")");
  MEM_FreeMem(&dir);
  return 1;
}
// Sends a line of its own through the shell, then tries to clean the shell up from inside a command.
uint32_t RecInner(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  SHL_CallMessageDefine("~/Rec/Echo inner;");
  // The nested line has already returned, so the counter read here covers just the outer command,
  // and the expected value is 1.
  activeSeen.push_back(SHL_ShellActive.load());
  activeSeen.push_back(SHL_Cleanup());
  return 1;
}

// A command that pumps updates: while it runs, another line reaches the buffer that runs it.
SHL_ExecBuffer *pumpBuffer = nullptr;
OBJSYS_ObjectIdClass pumpId;
uint32_t RecPump(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  Record("Pump()");
  // The pointer is null except in the test that sets it, so elsewhere Pump merely records itself.
  // The added text holds one finished command and the unfinished "Echo b", to show what happens to
  // each when the buffer is already busy.
  if (pumpBuffer) SHL_AddExecBufferSimulate(pumpBuffer, &pumpId, &pumpId, "Echo typed meanwhile;Echo b", 0, 0, 1);
  return 1;
}

// Kept global because the shortcut resolver is a plain function and cannot reach the fixture.
// SetUp fills it before the resolver is installed.
OBJSYS_ObjectIdClass machineId;
uint32_t ResolveTilde(const char *name, OBJSYS_ObjectIdClass *id) {
  if (std::string(name) != "~") return 0;
  *id = machineId;
  return 1;
}

// Builds a small object tree, Root with Machine below it and Rec below Machine, and starts the
// shell on top. The tests send command text through Run and judge it by three traces: the calls
// Rec recorded, the texts replied to it and the printed output.
class ShellTest : public ::testing::Test {
 protected:
  OBJSYS_ClassRecord *base = nullptr, *shell = nullptr, *rec = nullptr;
  OBJSYS_ObjectRecord *root = nullptr;
  OBJSYS_ObjectIdClass recId{}, rootId{};

  // The order counts: classes and methods come before the base startup, then the objects from the
  // root downwards, then the resolver. The resolver must be in place before "~/Rec" is looked up,
  // because "~" means nothing without it.
  void SetUp() override {
    calls.clear();
    ClearRecorded();
    activeSeen.clear();
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddBaseClass(&base), 1u);
    ASSERT_EQ(ObjsysAddTableClass(SHL_GetModuleTables(), "ShellClass", &shell), 1u);
    ASSERT_EQ(ObjsysAddClass("RecClass", "BaseClass",
                             {{"Print", RecordingPrint, 1},
                              {"Fail", RecFail, 1},
                              {"Text", RecText, 1},
                              {"Cwd", RecCwd, 1},
                              {"Inner", RecInner, 1},
                              {"Pump", RecPump, 1}},
                             &rec),
              1u);
    for (const char *name : {"a", "b", "ab", "d", "x", "y", "z", "Echo", "Echox", "Next", "MethodList"})
      ASSERT_EQ(OBJSYS_AddMethod(rec, name, RecCall, 1), 1u) << name;
    // Registered with 0 where the other methods have 1. Run sends its text at level 1, so this
    // method tells user lines apart from module lines, which run at level 0.
    ASSERT_EQ(OBJSYS_AddMethod(rec, "Sys", RecCall, 0), 1u);
    ASSERT_EQ(OBJSYS_StartupBase(), 1u);
    ASSERT_EQ(Call(nullptr, "AddObject", "Root BaseClass"), 1u);
    root = OBJSYS_GetRootBaseObject();
    ASSERT_NE(root, nullptr);
    rootId = OBJSYS_MakeLocalObjectId(root->handle);
    ASSERT_EQ(Call(root, "AddObject", "Machine BaseClass"), 1u);
    ASSERT_EQ(OBJSYS_GetObject("Machine", &rootId, &machineId), 1u);
    OBJSYS_SetShortcutResolver(ResolveTilde);
    ASSERT_EQ(Call(OBJSYS_GetObjectIdObject(machineId), "AddObject", "Rec RecClass"), 1u);
    ASSERT_EQ(OBJSYS_GetObjectByPath(&rootId, "~/Rec", &recId), 1u);
    ASSERT_EQ(SHL_Startup(), 1u);
    calls.clear();
  }
  void TearDown() override {
    // A counter left above zero would make the cleanup on the next line refuse, so this check
    // points at the real cause first.
    EXPECT_EQ(SHL_ShellActive.load(), 0u);
    EXPECT_EQ(SHL_Cleanup(), 1u);
    OBJSYS_ObjectIdClass gone{};
    EXPECT_EQ(OBJSYS_GetObjectByPath(&rootId, "~/Shell", &gone), 0u);
    // Machine and Rec are not deleted one by one: they go with Root, which the object count of
    // zero below confirms.
    EXPECT_EQ(Call(nullptr, "DelObject", "Root"), 1u);
    OBJSYS_SetShortcutResolver(nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
    EXPECT_EQ(OBJSYS_CleanupBase(), 1u);
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  uint32_t Call(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
    return ObjsysCall(object, method, text);
  }
  // Appends the pieces to one buffer from the recording object, as the recording object, at
  // level 1; the pending text is left in *pending. 1 when every append succeeded.
  uint32_t Run(const std::vector<std::string> &pieces, std::string *pending = nullptr,
               OBJSYS_ObjectIdClass *start = nullptr) {
    // Each call gets a buffer of its own, so text left unfinished by one Run cannot join the text
    // of the next.
    SHL_ExecBuffer buffer = nullptr;
    EXPECT_EQ(SHL_CreateExecBuffer(&buffer), 1u);
    uint32_t result = 1;
    // A failing piece clears the result but does not end the loop, so later pieces still reach the
    // buffer. The last argument, 1, is the level the commands run at.
    for (const std::string &piece : pieces)
      if (!SHL_AddExecBufferSimulate(&buffer, start ? start : &recId, &recId, piece.c_str(), 0, 0, 1)) result = 0;
    // Copied before the flush, which leaves an empty string behind. The buffer itself stays
    // allocated until SHL_RemoveExecBuffer frees it and sets the pointer to null.
    if (pending) *pending = buffer;
    SHL_FlushExecBuffer(&buffer);
    EXPECT_STREQ(buffer, "");
    SHL_RemoveExecBuffer(&buffer);
    EXPECT_EQ(buffer, nullptr);
    return result;
  }
  uint32_t Run(const std::string &text) { return Run(std::vector<std::string>{text}); }
  // Runs the text and hands back what was replied to the recording object.
  std::string Reply(const std::string &text) {
    // Drops earlier replies, so that the returned text stems from this run alone.
    ClearRecorded();
    Run(text);
    return RecordedText();
  }
  std::vector<std::string> Calls(const std::string &text) {
    calls.clear();
    Run(text);
    return calls;
  }
};

using Strings = std::vector<std::string>;

// Each case feeds its pieces to one buffer and names the calls made and the text left over. With
// "a" and then "b;", the first piece stays pending and the second completes it, so the single call
// is "ab()". Line ends and tabs vanish without separating words: "x\n" and "y;" give the argument
// "xy", and "Echo\tx;" calls Echox.
TEST_F(ShellTest, GrammarCutsCommandsAndComments) {
  const struct {
    Strings pieces;
    Strings calls;
    std::string pending;
  } cases[] = {
      {{"a;b;"}, {"a()", "b()"}, ""},
      {{"a"}, {}, "a"},
      {{"a", "b;"}, {"ab()"}, ""},
      {{"~/Rec/Echo x\n", "y;"}, {"Echo(xy)"}, ""},
      {{"Echo\tx;"}, {"Echox()"}, ""},
      {{"Echo \"a;b\";"}, {"Echo(\"a;b\")"}, ""},
      {{"Echo a\\;b;"}, {"Echo(a\\;b)"}, ""},
      {{"Echo \"a;b;", "c;"}, {}, "Echo \"a;b;c;"},
      {{"a/*x;y*/b;"}, {"ab()"}, ""},
      {{"/**/a;"}, {"a()"}, ""},
      {{"/*/a;"}, {"a()"}, ""},
      {{"/* a /* b */ c */d;"}, {"d()"}, ""},
      {{"Echo \"a/*x*/b\"; Next;"}, {"Echo(\"ab\")", "Next()"}, ""},
      {{"x /* it\"s */; y;"}, {"x()", "y()"}, ""},
      {{"/* open", " still */ z;"}, {"z()"}, ""},
      {{"/* open; a;"}, {}, "/* open; a;"},
      {{"Echo */ x;"}, {"Echo(*/ x)"}, ""},
      {{"Echo \\/* x;"}, {"Echo(\\/* x)"}, ""},
      {{";;", "   ;", "~/;"}, {}, ""},
      {{"~/Rec/Echo  a  b  ;"}, {"Echo(a  b  )"}, ""},
      {{"Echo x;/Echo y;"}, {"Echo(x)", "Echo(y)"}, ""},
      {{"Echo x;  b"}, {"Echo(x)"}, "  b"},
      // A step that needs the next character waits for the next piece.
      {{"Echo a\\", ";b;"}, {"Echo(a\\;b)"}, ""},
      {{"a/", "*x*/b;"}, {"ab()"}, ""},
      {{"/* x *", "/ y;"}, {"y()"}, ""},
      {{"Echo \"q", ";\";", "z;"}, {"Echo(\"q;\")", "z()"}, ""},
  };
  for (const auto &c : cases) {
    calls.clear();
    std::string pending;
    // Unfinished text is no failure: Run is expected to return 1 even for the cases that leave
    // something pending.
    std::string printed = Printed([&] { EXPECT_EQ(Run(c.pieces, &pending), 1u) << c.pieces[0]; });
    EXPECT_EQ(calls, c.calls) << c.pieces[0];
    EXPECT_EQ(pending, c.pending) << c.pieces[0];
    if (!c.pending.empty()) {
      EXPECT_NE(printed.find("Exec buffer is not empty \"" + c.pending + "\".\n"), std::string::npos);
    }
  }
}

TEST_F(ShellTest, TextAddedWhileACommandRunsRunsOnceInOrder) {
  SHL_ExecBuffer buffer = nullptr;
  ASSERT_EQ(SHL_CreateExecBuffer(&buffer), 1u);
  pumpBuffer = &buffer;
  pumpId = recId;
  // Without a ";" this text just waits. The ";" that opens the next piece ends it, so both Echo a
  // and Pump run within the second append, and Pump then adds its text while that append is still
  // under way.
  EXPECT_EQ(SHL_AddExecBufferSimulate(&buffer, &recId, &recId, "Echo a", 0, 0, 1), 1u);
  EXPECT_EQ(SHL_AddExecBufferSimulate(&buffer, &recId, &recId, ";Pump;", 0, 0, 1), 1u);
  // The buffer is a local variable, so the global pointer must not outlive it; a later Pump would
  // otherwise write through a dangling pointer.
  pumpBuffer = nullptr;
  // "Echo a" ran before the pump and not again; the line that came meanwhile ran whole, after
  // the command that was running, and what it left pending is kept.
  EXPECT_EQ(calls, (Strings{"Echo(a)", "Pump()", "Echo(typed meanwhile)"}));
  EXPECT_STREQ(buffer, "Echo b");
  // Removed without a flush, so the report about the pending text has to come from the removal
  // itself.
  const std::string printed = Printed([&] { SHL_RemoveExecBuffer(&buffer); });
  EXPECT_NE(printed.find("Exec buffer is not empty \"Echo b\".\n"), std::string::npos);
}

TEST_F(ShellTest, PendingTextIsCapped) {
  SHL_ExecBuffer buffer = nullptr;
  ASSERT_EQ(SHL_CreateExecBuffer(&buffer), 1u);
  const std::string piece(1000, 'x');
  uint32_t failed = 0;
  const std::string printed = Printed([&] {
    // 1048 pieces make 1048000 characters, still within the limit of 1048576. Piece 1049 would
    // make 1049000, so exactly one append fails.
    for (int i = 0; i < 1049; i++)  // the last piece passes the megabyte
      if (!SHL_AddExecBufferSimulate(&buffer, &recId, &recId, piece.c_str(), 0, 0, 1)) failed++;
  });
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(countOf(printed, "Command text of more than 1048576 characters without \";\" is discarded.\n"), 1);
  // What was discarded never runs; the buffer goes on with the next text.
  EXPECT_EQ(SHL_AddExecBufferSimulate(&buffer, &recId, &recId, ";Echo ok;", 0, 0, 1), 1u);
  EXPECT_EQ(calls.back(), "Echo(ok)");
  SHL_RemoveExecBuffer(&buffer);
}

// The command word is cut at its last "/": what stands before it is the path, what follows is the
// method. Blanks between the method and its arguments are dropped, while those inside and behind
// the arguments are kept. "~/" yields the path "~" and an empty method.
TEST_F(ShellTest, ParseSplitsPathMethodAndArguments) {
  const struct {
    const char *line, *path, *method, *arguments;
  } cases[] = {
      {"~/Kernel/Echo  a  b  ", "~/Kernel", "Echo", "a  b  "},
      {"   Echo x", "", "Echo", "x"},
      {"/Echo x", "", "Echo", "x"},
      {"~/", "~", "", ""},
      {"", "", "", ""},
  };
  for (const auto &c : cases) {
    // The parser allocates the three strings, empty ones included, and the caller frees each of
    // them.
    char *path = nullptr, *method = nullptr, *arguments = nullptr;
    ASSERT_EQ(SHL_ParseMessage(c.line, &path, &method, &arguments), 1u);
    EXPECT_STREQ(path, c.path) << c.line;
    EXPECT_STREQ(method, c.method) << c.line;
    EXPECT_STREQ(arguments, c.arguments) << c.line;
    MEM_FreeMem(&path);
    MEM_FreeMem(&method);
    MEM_FreeMem(&arguments);
  }
}

TEST_F(ShellTest, FailuresArePrintedAndTheNextCommandStillRuns) {
  const struct {
    const char *line, *printed;
  } cases[] = {
      {"nowhere/Echo x;", "Invalid object path \"nowhere\".\n"},
      {"Nope;", "Failed to execute method \"Nope\".\n"},
      {"Fail;", "Failed to execute method \"Fail\".\n"},
  };
  for (const auto &c : cases) {
    calls.clear();
    uint32_t result = 1;
    // Both commands travel in one piece, so the result must remember the first failure although
    // Echo after succeeds behind it.
    const std::string printed = Printed([&] { result = Run(std::string(c.line) + "Echo after;"); });
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    EXPECT_EQ(result, 0u) << c.line;  // the failure reaches the sender
    EXPECT_EQ(calls, Strings{"Echo(after)"}) << c.line;
  }
  // A text answer is no acknowledge: its bytes are never read as the handler's result.
  const std::string printed = Printed([&] { EXPECT_EQ(Run("Text;"), 1u); });
  EXPECT_EQ(printed.find("Failed to execute"), std::string::npos) << printed;
}

TEST_F(ShellTest, ModuleLinesPassTheResultUp) {
  std::string printed = Printed([] { EXPECT_EQ(SHL_CallMessageDefine("~/AddObject Dup NoSuchClass;"), 0u); });
  EXPECT_NE(printed.find("Failed to exec message line \"~/AddObject Dup NoSuchClass;\".\n"), std::string::npos);
  EXPECT_EQ(SHL_CallMessageDefine("~/Rec/Echo sys;"), 1u);
  // The line names no path, so the command runs on the start object handed in, here Rec.
  EXPECT_EQ(SHL_CallMessageObjectIdDefine(&recId, "Echo start;"), 1u);
  EXPECT_EQ(calls, (Strings{"Echo(sys)", "Echo(start)"}));
  // Level 0 reaches system methods, a user line does not.
  calls.clear();
  // Sys was registered with level 0. The same line passes here and is refused below, where Run
  // sends it at level 1.
  EXPECT_EQ(SHL_CallMessageDefine("~/Rec/Sys;"), 1u);
  EXPECT_EQ(Run("~/Rec/Sys;"), 0u);
  EXPECT_EQ(calls, Strings{"Sys()"});
  // Without its final ";" nothing is called and the pending text is reported.
  calls.clear();
  printed = Printed([] { EXPECT_EQ(SHL_CallMessageDefine("~/Rec/Echo open"), 1u); });
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(printed.find("Exec buffer is not empty \"~/Rec/Echo open\".\n"), std::string::npos);
  OBJSYS_ObjectIdClass id{};
  EXPECT_EQ(SHL_GetObjectDefine(&id, "~/Rec"), 1u);
  EXPECT_EQ(id.handle, recId.handle);
  EXPECT_EQ(SHL_GetObjectDefine(&id, "~/None"), 0u);
  EXPECT_EQ(SHL_GetObjectDefine(nullptr, "~/Rec"), 0u);
}

TEST_F(ShellTest, ActiveStateCountsNestedCalls) {
  // Inner sends a line of its own and then tries SHL_Cleanup while it is itself still running. The
  // recorded pair is the counter, 1, and the refusal, 0.
  const std::string printed = Printed([&] { EXPECT_EQ(Run("~/Rec/Inner;"), 1u); });
  EXPECT_EQ(calls, (Strings{"Echo(inner)"}));
  // The inner command has returned, the outer one still runs: the shell may not be cleaned up.
  EXPECT_EQ(activeSeen, (std::vector<uint32_t>{1u, 0u}));
  EXPECT_NE(printed.find("Shell is still active.\n"), std::string::npos);
  EXPECT_EQ(Reply("~/Shell/Set;"), "");  // the lists survived
}

// A name after "$" is the longest run of letters, matched whole and by case. "$w2" is therefore w
// followed by "2" and gives "1 22"; "$wx" stays as written although w and wxy exist; "$my_v" looks
// for "my" and stays too. A backslash does not stop the replacement.
TEST_F(ShellTest, VariablesSubstituteInArgumentsOnly) {
  Run("~/Shell/Set w \"1 2\";~/Shell/Set wxy 3;~/Shell/Set abc 2;~/Shell/Set ab 1;");
  // a is set before b exists, so its value is stored as the text "$b". "Echo $a" then needs two
  // passes, from "$a" to "$b" to "1". The reverse order would store "1" at once and test nothing.
  Run("~/Shell/Set MyVar 1;~/Shell/Set myvar 2;~/Shell/Set my_v 5;~/Shell/Set a $b;~/Shell/Set b 1;");
  const struct {
    const char *line, *call;
  } cases[] = {
      {"Echo $w;", "Echo(1 2)"},          {"Echo $wx;", "Echo($wx)"},      {"Echo $w2;", "Echo(1 22)"},
      {"Echo $1 $ a$;", "Echo($1 $ a$)"}, {"Echo $ab $abc;", "Echo(1 2)"}, {"Echo $MyVar$myvar;", "Echo(12)"},
      {"Echo $my_v;", "Echo($my_v)"},     {"Echo $a;", "Echo(1)"},         {"Echo \\$w;", "Echo(\\1 2)"},
  };
  for (const auto &c : cases) EXPECT_EQ(Calls(c.line), Strings{c.call}) << c.line;
  // The path is looked up with "$w" still in it, as the message shows, although w is defined.
  EXPECT_EQ(Printed([&] { Run("~/$w/Echo;"); }), "Invalid object path \"~/$w\".\n");
  EXPECT_EQ(Reply("~/Shell/Set a;"), "a: \"$b\"\n");
}

TEST_F(ShellTest, VariablePassesAreBounded) {
  // x is not yet defined when the line is read, so "$x" reaches Set unchanged and would refer to
  // itself. The definition is refused, and the query below finds no x.
  std::string printed = Printed([&] { Run("~/Shell/Set x \"$x\";"); });
  EXPECT_NE(printed.find("Recursive var nesting is not allowed.\n"), std::string::npos);
  EXPECT_EQ(Reply("~/Shell/Set x;"), "Var \"x\" not found\n");
  // va refers to vb and so on: fifteen replacing passes settle, sixteen do not. Each variable
  // is defined before the one it refers to, so that its reference is stored as written.
  for (int n : {15, 16}) {
    // Set does not replace an existing variable, so the second round must first remove what the
    // first one defined.
    for (int i = 0; i < 16; i++) Run(std::string("~/Shell/UnSet v") + char('a' + i) + ";");
    for (int i = 0; i < n; i++) {
      // With n at 15, va to vn each name the next variable and vo holds "end": fourteen passes
      // lead to "$vo" and the fifteenth to "end". With n at 16, vp holds "end" and one more pass
      // is needed, which is refused.
      const std::string value = i + 1 < n ? std::string("$v") + char('a' + i + 1) : "end";
      Run(std::string("~/Shell/Set v") + char('a' + i) + " " + value + ";");
    }
    calls.clear();
    printed = Printed([&] { Run("Echo $va;"); });
    if (n == 15) {
      EXPECT_EQ(calls, Strings{"Echo(end)"});
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_NE(printed.find("Recursive var nesting is not allowed.\n"), std::string::npos);
    }
  }
}

TEST_F(ShellTest, TextsThatMultiplyAreStopped) {
  // Eight references per pass would need petabytes after fifteen passes.
  std::string printed = Printed([&] { Run("~/Shell/Set x \"$x$x$x$x$x$x$x$x\";"); });
  EXPECT_NE(printed.find("Recursive var nesting is not allowed.\n"), std::string::npos);
  EXPECT_EQ(Reply("~/Shell/Set x;"), "Var \"x\" not found\n");
  // Each alias passes its whole argument text on eight times.
  for (int i = 1; i <= 9; i++) {
    // Each of m1 to m8 hands eight copies of its arguments to the next alias, and m9 ends the
    // chain with Echo. "m8 a" thus becomes "m9 a a a a a a a a" and then a single Echo with eight
    // a's.
    const std::string next = i < 9 ? "m" + std::to_string(i + 1) + " $ $ $ $ $ $ $ $" : "Echo $";
    Run("~/Shell/Alias m" + std::to_string(i) + " \"" + next + "\";");
  }
  EXPECT_EQ(Calls("m8 a;"), Strings{"Echo(a a a a a a a a)"});
  uint32_t result = 1;
  calls.clear();
  // A text of L characters grows to 8L + 7 with each alias: 8 become 71, then 575, then 4607, and
  // more than two million after the sixth. The chain is just nine aliases deep, so the length
  // limit has to stop it, not the nesting limit.
  printed = Printed([&] { result = Run("m1 12345678;"); });
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(printed.find("Alias expansion is too long.\n"), std::string::npos);
}

// The cases share one shell and depend on their order: the bare Alias lists ls alone because
// nothing else is defined yet. A second definition is refused and leaves the first value in place.
// Variables are replaced when an alias is defined, so e keeps "Echo 5", while the unknown "$none"
// is stored as written.
TEST_F(ShellTest, AliasCommandsReplyAndDefine) {
  const struct {
    const char *line, *reply;
  } cases[] = {
      {"~/Shell/Alias ls MethodList;", ""},
      {"~/Shell/Alias;", "ls: \"MethodList\"\n"},
      {"~/Shell/Alias ls;", "ls: \"MethodList\"\n"},
      {"~/Shell/Alias ls Echo;", "Alias \"ls\" already exists.\n"},
      {"~/Shell/Alias ls;", "ls: \"MethodList\"\n"},
      {"~/Shell/Alias nothere;", "Alias \"nothere\" not found\n"},
      {"~/Shell/UnAlias nothere;", "Alias \"nothere\" not found.\n"},
      {"~/Shell/Alias a b c;", "Usage: Alias [AliasName [Command]]\n"},
      {"~/Shell/UnAlias;", "Usage: UnAlias AliasName\n"},
      {"~/Shell/Set a b c;", "Usage: Set [Var [String]]\n"},
      {"~/Shell/UnSet a b;", "Usage: UnSet Var\n"},
      {"~/Shell/UnSet nothere;", "Var \"nothere\" not found.\n"},
      {"~/Shell/Set v 1;~/Shell/Set v 2;", "Var \"v\" already exists.\n"},
      {"~/Shell/Set v;", "v: \"1\"\n"},
      {"~/Shell/UnSet v;~/Shell/Set v;", "Var \"v\" not found\n"},
      {"~/Shell/Set x 5;~/Shell/Alias e \"Echo $x\";~/Shell/Alias e;", "e: \"Echo 5\"\n"},
      {"~/Shell/Alias f \"Echo $none\";~/Shell/Alias f;", "f: \"Echo $none\"\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(Reply(c.line), c.reply) << c.line;
  EXPECT_EQ(Calls("~/Rec/ls;"), Strings{"MethodList()"});
  EXPECT_EQ(Calls("~/Rec/e;"), Strings{"Echo(5)"});

  // The refusal is printed, not replied, hence the empty reply. The query that follows shows that
  // the alias was not kept.
  const std::string printed = Printed([&] { EXPECT_EQ(Reply("~/Shell/Alias loop loop;"), ""); });
  EXPECT_EQ(countOf(printed, "Recursive alias nesting is not allowed.\n"), 1);
  EXPECT_EQ(Reply("~/Shell/Alias loop;"), "Alias \"loop\" not found\n");
  EXPECT_EQ(Reply("~/Shell/UnAlias ls;~/Shell/Alias ls;"), "Alias \"ls\" not found\n");
}

// "$1" and "$2" take single arguments, with quotes grouping words and then dropped: x with a and
// "b c" gives "Echo b c a". "$" before another character such as a blank takes the whole argument
// text with its quotes and spacing. Numbers without an argument, here 0 and 3, become empty.
TEST_F(ShellTest, AliasExpansionTakesArgumentsAndPath) {
  Run("~/Shell/Alias x \"Echo $2 $1\";~/Shell/Alias n \"Echo <$0$3>\";~/Shell/Alias all \"Echo [$ ]\";");
  Run("~/Shell/Alias y \"Echo $1\";~/Shell/Alias abs \"/~/Rec/Echo abs\";~/Shell/Alias two \"a;b\";");
  // This alias lasts just for the first case. The second case removes it at its start, so the
  // cases cannot be reordered.
  Run("~/Shell/Alias Echo Next;");
  const struct {
    const char *line;
    Strings calls;
  } cases[] = {
      {"x a \"b c\";", {"Next()"}},  // the alias Echo hides the method Echo
      {"~/Shell/UnAlias Echo;x a \"b c\";", {"Echo(b c a)"}},
      {"n p q;", {"Echo(<>)"}},
      {"all p  \"q\";", {"Echo([p  \"q\" ])"}},
      {"~/Rec/y q;", {"Echo(q)"}},
      {"~/Rec/abs;", {"Echo(abs)"}},
      {"~/Rec/two;", {"a()", "b()"}},
  };
  OBJSYS_ObjectIdClass machine = machineId;
  for (const auto &c : cases) {
    calls.clear();
    Run(Strings{c.line}, nullptr, &recId);
    EXPECT_EQ(calls, c.calls) << c.line;
  }
  // From the Machine object, only the expansion's first command gets the path prefix.
  calls.clear();
  // "Rec/two;" expands to "Rec/a;b": a still goes to Rec, but b runs on the start object Machine,
  // which has no such method.
  const std::string printed = Printed([&] { Run(Strings{"~/Rec/y q;Rec/two;"}, nullptr, &machine); });
  EXPECT_EQ(calls, (Strings{"Echo(q)", "a()"}));
  EXPECT_NE(printed.find("Failed to execute method \"b\".\n"), std::string::npos);

  char *out = nullptr;
  // Leading blanks of the command are dropped and the path is put in front with a "/". "$1" gives
  // "a" and the closing "$" gives "a b", which join to "aa b". The caller frees the result.
  ASSERT_EQ(SHL_CreateAliasMessage("p", "  Echo $1$", "a b", &out), 1u);
  EXPECT_STREQ(out, "p/Echo aa b");
  MEM_FreeMem(&out);
}

TEST_F(ShellTest, AliasNestingStopsAtDepthSixteen) {
  for (int n : {15, 16}) {
    for (int i = 0; i < n; i++) {
      const std::string next = i + 1 < n ? "al" + std::to_string(i + 1) : "Echo deep";
      // Removed first because an existing alias is not overwritten. In the second round al14 must
      // change from "Echo deep" to "al15", or the chain would stay fifteen long and the limit
      // would not be reached.
      Run("~/Shell/UnAlias al" + std::to_string(i) + ";~/Shell/Alias al" + std::to_string(i) + " \"" + next + "\";");
    }
    calls.clear();
    uint32_t result = 1;
    const std::string printed = Printed([&] { result = Run("al0;"); });
    if (n == 15) {
      EXPECT_EQ(result, 1u);
      EXPECT_EQ(calls, Strings{"Echo(deep)"});
    } else {
      EXPECT_EQ(result, 0u);
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(countOf(printed, "Recursive alias nesting is not allowed.\n"), 1);
    }
  }
}

// Adds a temporary tree with the folders work and res and makes work the current directory.
// Relative names such as "../res/x.cmd" can then show whether the shell enters a file's directory
// and comes back.
class ShellFileTest : public ShellTest {
 protected:
  std::filesystem::path previous, dir;
  void SetUp() override {
    ShellTest::SetUp();
    previous = std::filesystem::current_path();
    char pattern[] = "/tmp/shell_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Resolved to its real path, since the tests compare it with the current directory, which is
    // reported without symbolic links.
    dir = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(dir / "work");
    std::filesystem::create_directories(dir / "res");
    std::filesystem::current_path(dir / "work");
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is restored before the tree below
    // it is deleted and before other tests run.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    ShellTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // shell opens the file.
  static void Write(const std::filesystem::path &path, const std::string &text) { std::ofstream(path) << text; }
};

TEST_F(ShellFileTest, MessageFilesRunInTheirDirectoryAndRestoreIt) {
  // Covers a CRLF line end, a command and a comment that each run over a line end, a failing
  // method, and a last command without ";" that is reported instead of run.
  Write(dir / "res" / "x.cmd", "~/Rec/Cwd;\r\n~/Rec/Echo x\ny; /* a\ncomment */ ~/Rec/Fail;\n~/Rec/Echo tail");
  calls.clear();
  uint32_t result = 1;
  std::string printed = Printed([&] { result = SHL_ExecMessageFile(&recId, &recId, "../res/x.cmd"); });
  EXPECT_EQ(calls, (Strings{"Cwd(" + (dir / "res").string() + ")", "Echo(xy)"}));
  // The file ran to its end: the failing method is reported once, by its own line.
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(countOf(printed, "Failed to execute method \"Fail\".\n"), 1) << printed;
  EXPECT_EQ(printed.find("Failed to exec message block"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Exec buffer is not empty \"~/Rec/Echo tail\".\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::current_path(), dir / "work");

  // A missing file in another directory, a missing directory, and a missing file in the current
  // one: each has to fail and still leave the working directory as it was.
  for (const char *name : {"../res/none.cmd", "../nodir/x.cmd", "none.cmd"}) {
    printed = Printed([&] { result = SHL_ExecMessageFile(&recId, &recId, name); });
    EXPECT_EQ(result, 0u) << name;
    EXPECT_NE(printed.find("Failed to open file"), std::string::npos) << name;
    EXPECT_EQ(std::filesystem::current_path(), dir / "work") << name;
  }

  // A plain name is read in the current directory; a line longer than one piece is one command.
  const std::string longArgument(3000, 'q');
  Write(dir / "work" / "const.cmd", "~/Rec/Cwd;\n~/Rec/Echo " + longArgument + ";\n");
  calls.clear();
  EXPECT_EQ(SHL_ExecMessageFile(&recId, &recId, "const.cmd"), 1u);
  EXPECT_EQ(calls, (Strings{"Cwd(" + (dir / "work").string() + ")", "Echo(" + longArgument + ")"}));
}

TEST_F(ShellFileTest, NestedFilesAreBoundedAndZeroBytesRefused) {
  // A file that runs itself stops at the nesting bound with one message, and every level that
  // ran goes on to its end.
  Write(dir / "work" / "self.msg", "~/Rec/Echo level;~/Shell/Exec self.msg;");
  calls.clear();
  std::string printed = Printed([&] { EXPECT_EQ(SHL_ExecMessageFile(&recId, &recId, "self.msg"), 1u); });
  // Each level records one Echo before it runs the file again, so the number of calls equals the
  // number of levels that ran. The attempt beyond the bound adds no call, just the message.
  EXPECT_EQ(calls.size(), (size_t)SHL_MaxFileDepth);
  EXPECT_EQ(countOf(printed, "Message file \"self.msg\" not run: more than 32 message files nested.\n"), 1);

  // A line holding a zero byte is refused whole, its pieces beyond the first included.
  const std::string longTail(1500, 'q');
  // The zero byte is added as a character, since inside a literal it would cut the text short. The
  // long tail moves the second hidden command into a later piece of the same line, which must be
  // skipped as well.
  Write(dir / "work" / "zero.msg", std::string("~/Rec/Echo before;\n~/Rec/Echo a") + '\0' + ";~/Rec/Echo hidden" +
                                       longTail + ";~/Rec/Echo hidden;\n~/Rec/Echo after;\n");
  calls.clear();
  printed = Printed([&] { EXPECT_EQ(SHL_ExecMessageFile(&recId, &recId, "zero.msg"), 1u); });
  EXPECT_EQ(calls, (Strings{"Echo(before)", "Echo(after)"}));
  EXPECT_NE(printed.find("Line 2 of file \"zero.msg\" holds a zero byte.\n"), std::string::npos) << printed;
}

TEST_F(ShellFileTest, ExecMethodRunsFilesForItsCaller) {
  // Three things are checked through one file: the Echo shows that it runs, the reply to Set must
  // reach whoever called Exec, and Sys must be refused because the caller's level applies.
  Write(dir / "res" / "s.cmd", "~/Rec/Echo from file;~/Shell/Set;~/Rec/Sys;");
  Run("~/Shell/Set k v;");
  calls.clear();
  ClearRecorded();
  uint32_t result = 0;
  std::string printed = Printed([&] { result = Run("~/Shell/Exec ../res/s.cmd;"); });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(calls, Strings{"Echo(from file)"});  // the file runs at level 1
  // The refused call is reported by the object system; the file itself ran, so no failure of
  // the file is replied.
  EXPECT_EQ(RecordedText(), "k: \"v\"\n");
  EXPECT_EQ(Reply("~/Shell/Exec nothing.cmd;"), "Failed to exec file \"nothing.cmd\"\n");
  // A file that cannot be opened is answered with a text, and Exec itself still counts as
  // successful, so the sender sees no failed method.
  printed = Printed([&] { EXPECT_EQ(Run("~/Shell/Exec nothing.cmd;"), 1u); });
  EXPECT_EQ(printed.find("Failed to execute method"), std::string::npos);
}

TEST_F(ShellTest, DefinitionsAndCommandsFromTwoThreadsDoNotDeadlock) {
  Run("~/Shell/Alias show \"Echo $val\";~/Shell/Set val 1;");
  // This thread rewrites one variable while reading another, and the main thread expands an alias
  // and reads the same variable. A deadlock would show as a test that hangs, not as a failed
  // check.
  std::thread definer([&] {
    for (int i = 0; i < 200; i++) Run("~/Shell/UnSet other;~/Shell/Set other \"$val\";");
  });
  for (int i = 0; i < 200; i++) Run("~/Rec/show;");
  definer.join();
  std::lock_guard<std::mutex> guard(recordLock);
  // The definer's commands go to the Shell object and not to Rec, so the count comes from the main
  // thread's 200 runs alone. val is not changed meanwhile, so the last call must still carry 1.
  EXPECT_EQ(calls.size(), 200u);
  EXPECT_EQ(calls.back(), "Echo(1)");
}

}  // namespace
