// The line editor: typing by Shift and Alt, Backspace, Escape and Enter, lines joined in the exec buffer, F1 and F3
// with what F3 takes back, "co", passwords kept out of the echo, and completion by Tab.
#include <algorithm>

#include "console_test.h"
#include "modules/objsys/machine/machine.h"

namespace console_test {
namespace {

class Editor : public ConsoleTest {};

TEST_F(Editor, TheFirstFrameDrawsThePrompt) {
  KRN_Update();
  KRN_Update();
  EXPECT_EQ(capture.colouredText(), "3:" + Prompt(""));
}

TEST_F(Editor, CharactersFollowShiftAndAlt) {
  const OBJSYS_ObjectIdClass a = MakeKey("A", "\"a\", \"A\", \"b\", \"\"");
  const struct {
    std::vector<const char *> held;
    std::string added;
  } cases[] = {
      {{}, "a"},
      {{"ShiftLeft"}, "A"},
      {{"ShiftRight"}, "A"},
      {{"AltLeft"}, "b"},
      {{"AltRight", "ShiftLeft"}, ""},  // the key types nothing with Alt and Shift
  };
  for (const auto &c : cases) {
    CON_SetText(&Record()->Line, "x");
    for (const char *modifier : c.held) Press(keys.at(modifier));
    capture.clear();
    Press(a);
    Release(a);
    EXPECT_EQ(Line(), "x" + c.added) << c.added;
    EXPECT_EQ(capture.colouredText(), c.added.empty() ? "" : "3:" + Prompt("x" + c.added)) << c.added;
    for (const char *modifier : c.held) Release(keys.at(modifier));
  }
  // Releasing one Shift key while the other is held clears the state.
  Press(keys.at("ShiftLeft"));
  Press(keys.at("ShiftRight"));
  Release(keys.at("ShiftLeft"));
  CON_SetText(&Record()->Line, "");
  Press(a);
  EXPECT_EQ(Line(), "a");
}

TEST_F(Editor, BackspaceEscapeAndEnterOnShortLines) {
  const struct {
    const char *line;
    const char *key;
    std::string after;
    std::string printed;
  } cases[] = {
      {"ab", "Backspace", "a", "3:" + Prompt("a") + " \b"},
      {"", "Backspace", "", ""},
      {"abc", "Escape", "", "3:" + Prompt("")},
      {"", "Enter", "", "3:" + Prompt("") + "\n3:" + Prompt("")},
  };
  for (const auto &c : cases) {
    CON_SetText(&Record()->Line, c.line);
    CON_SetText(&Record()->PreviousLine, "kept");
    capture.clear();
    Tap(c.key);
    EXPECT_EQ(Line(), c.after) << c.key << " on \"" << c.line << "\"";
    EXPECT_EQ(capture.colouredText(), c.printed) << c.key << " on \"" << c.line << "\"";
    EXPECT_EQ(Previous(), "kept") << c.key;
    EXPECT_EQ(Buffer(), "") << c.key;
  }
}

// A line without ";" waits in the exec buffer and is joined to the next one; the command runs
// from the current object as the console, whose Print shows the reply.
TEST_F(Editor, AnUnfinishedLineWaitsForTheNextOne) {
  Type("~/Console/Repeater");
  Tap("Enter");
  EXPECT_EQ(Buffer(), "~/Console/Repeater");
  EXPECT_EQ(Line(), "");
  EXPECT_FALSE(capture.contains("Repeater is"));
  Type(" status;");
  capture.clear();
  Tap("Enter");
  EXPECT_EQ(Buffer(), "");
  EXPECT_EQ(Previous(), " status;");
  EXPECT_EQ(capture.colouredText(),
            "3:" + Prompt(" status;") + "\n0:Repeater is disabled.\n3:" + Prompt(""));
}

TEST_F(Editor, F1AndF3RecallThePreviousLine) {
  CON_SetText(&Record()->PreviousLine, "abc");
  const struct {
    const char *line;
    const char *key;
    std::string after;
  } cases[] = {
      {"", "F1", "a"}, {"a", "F3", "abc"}, {"ab", "F1", "abc"}, {"abc", "F1", "abc"},
      {"abc", "F3", "abc"}, {"xyzw", "F3", "xyzw"}, {"x", "F3", "xbc"},
  };
  for (const auto &c : cases) {
    CON_SetText(&Record()->Line, c.line);
    capture.clear();
    Tap(c.key);
    EXPECT_EQ(Line(), c.after) << c.key << " on \"" << c.line << "\"";
    EXPECT_EQ(capture.colouredText(), "3:" + Prompt(c.after)) << c.key << " on \"" << c.line << "\"";
  }
}

// F3 takes back exactly what the last Enter left pending: never a command that ran, never text
// pending from before, and without a report about the buffer it replaces.
TEST_F(Editor, F3TakesBackWhatTheLastEnterLeftPending) {
  const struct {
    std::vector<std::string> entered;
    std::string typed;
    std::string buffer;  // after F3
    std::string line;
  } cases[] = {
      {{"~/Console/Repeater"}, "", "", "~/Console/Repeater"},
      {{"abc", "de"}, "", "abc", "de"},
      {{"~/Console/Repeater status;x"}, "", "", "~/Console/Repeater status;x"},
      {{"abcdefgh", "x"}, "xy", "abcdefgh", "xy"},
      {{"ab", "~/Console/Repeater status;"}, "", "", "~/Console/Repeater status;"},
  };
  for (const auto &c : cases) {
    CON_SetText(&Record()->PreviousLine, "");
    for (const std::string &line : c.entered) {
      Type(line);
      Tap("Enter");
    }
    Type(c.typed);
    capture.clear();
    Tap("F3");
    EXPECT_EQ(Buffer(), c.buffer) << c.entered.back();
    EXPECT_EQ(Line(), c.line) << c.entered.back();
    EXPECT_FALSE(capture.contains("Exec buffer is not empty")) << capture.text();
    // A second F3 takes nothing more.
    Tap("F3");
    EXPECT_EQ(Buffer(), c.buffer) << c.entered.back();
    Tap("Escape");
    SHL_DiscardExecBuffer(&Record()->ExecBuffer);
    SHL_CreateExecBuffer(&Record()->ExecBuffer);
  }
}

TEST_F(Editor, CoChangesTheCurrentObjectWithoutTheShell) {
  Type("co ..");
  Tap("Enter");
  EXPECT_EQ(Path(), "Root");
  EXPECT_TRUE(capture.text().rfind(Prompt("", "Root")) == capture.text().size() - Prompt("", "Root").size())
      << capture.text();
  capture.clear();
  Type("co ~/Input;");  // ";" is a blank here
  Tap("Enter");
  EXPECT_EQ(Path(), "Root/Machine/Input");
  EXPECT_EQ(Buffer(), "");
  capture.clear();
  Type("co a b");
  Tap("Enter");
  EXPECT_TRUE(capture.contains("Usage: ChangeObject objectpath\n")) << capture.text();
  EXPECT_EQ(Path(), "Root/Machine/Input");
  // A path of any length arrives whole.
  const std::string longPath(2000, 'p');
  CON_SetText(&Record()->Line, ("co " + longPath).c_str());
  capture.clear();
  Tap("Enter");
  EXPECT_TRUE(capture.contains("Invalid object path \"" + longPath + "\".\n")) << capture.text().size();
  EXPECT_EQ(Path(), "Root/Machine/Input");
}

TEST_F(Editor, PasswordsAreNeitherEchoedNorKept) {
  ASSERT_EQ(Shell("~/AddObject Vault IspClass;"), 1u);
  const std::string line = "~/Vault/SetPassword hunter2; ~/Vault/CheckIn \"pass word\"";
  Type(line);
  Tap("Enter");
  // Every drawing of the prompt line, the echo included, begins with a carriage return.
  for (const std::string &piece : capture.pieces())
    if (!piece.empty() && piece[0] == '\r') {
      EXPECT_EQ(piece.find("hunter2"), std::string::npos) << piece;
      EXPECT_EQ(piece.find("pass word"), std::string::npos) << piece;
    }
  EXPECT_TRUE(capture.contains(Prompt("~/Vault/SetPassword <password>; ~/Vault/CheckIn <password>\n")))
      << capture.text();
  EXPECT_EQ(Previous(), "~/Vault/SetPassword <password>; ~/Vault/CheckIn <password>");
  // What is not a password is shown as typed (once the CheckIn left pending is gone: a line
  // joined to it would belong to its arguments).
  SHL_DiscardExecBuffer(&Record()->ExecBuffer);
  SHL_CreateExecBuffer(&Record()->ExecBuffer);
  capture.clear();
  Type("~/Console/Repeater status;");
  Tap("Enter");
  EXPECT_EQ(Previous(), "~/Console/Repeater status;");
}

// The commands as the shell's scan ends them: a ";" in quotes or in a comment ends none, a
// backslash takes the quote after it along, and a comment inside the method's word is cut out.
TEST_F(Editor, MaskingFollowsTheShellsScan) {
  const struct {
    const char *text;
    const char *shown;
  } cases[] = {
      {"~/Network/SetPassword abc;", "~/Network/SetPassword <password>;"},
      {"LogIn user pw", "LogIn <password>"},
      {"  ~/CheckIn \"a;b\"; x;", "  ~/CheckIn <password>; x;"},
      {"~/CheckIn a\\\"b;c", "~/CheckIn <password>;c"},
      {"~/SetPassword /* ; */ pw;", "~/SetPassword <password>;"},
      {"~/Set/*x*/Password pw;", "~/SetPassword <password>;"},
      {"~/SetPassword;~/SetPassword ;", "~/SetPassword;~/SetPassword ;"},  // nothing to hide
      {"~/SetPasswords pw; Console/Repeater on", "~/SetPasswords pw; Console/Repeater on"},
  };
  for (const auto &c : cases) EXPECT_EQ(CON_MaskCommands(c.text), c.shown) << c.text;
}

// The password command split into two lines at every place: neither drawing of either line shows
// a character of the password, the previous line is what the echo showed, and the method gets the
// password whole.
TEST_F(Editor, APasswordIsMaskedWhereverItsCommandIsSplit) {
  const std::string command = "~/Network/SetPassword Q9Z7K;", secret = "Q9Z7K";
  for (size_t at = 1; at < command.size(); at++) {
    const std::string first = command.substr(0, at), second = command.substr(at);
    OBJSYS_SetPassword("");
    capture.clear();
    Type(first);
    Tap("Enter");
    Type(second);
    Tap("Enter");
    EXPECT_EQ(Buffer(), "") << first << " | " << second;
    EXPECT_STREQ(OBJSYS_GetPassword(), secret.c_str()) << first << " | " << second;
    for (const std::string &piece : capture.pieces())
      if (!piece.empty() && piece[0] == '\r') {
        EXPECT_EQ(piece.find_first_of(secret, 1), std::string::npos) << first << " | " << second << ": " << piece;
      }
    EXPECT_TRUE(capture.contains(Prompt(Previous() + "\n"))) << first << " | " << second << "\n" << capture.text();
    EXPECT_EQ(Previous().find_first_of(secret), std::string::npos) << Previous();
  }
  OBJSYS_SetPassword("");
}

// F3 brings an unfinished password line back as it was shown, drawn whole.
TEST_F(Editor, F3BringsBackAnUnfinishedPasswordLineAsShown) {
  Type("~/Network/SetPassword Q9Z7K");
  Tap("Enter");
  capture.clear();
  Tap("F3");
  EXPECT_EQ(Buffer(), "");
  EXPECT_EQ(Line(), "~/Network/SetPassword <password>");
  EXPECT_EQ(capture.colouredText(), "3:" + Prompt("~/Network/SetPassword <password>"));
  Tap("Escape");
}

// Text left pending in the exec buffer when the console goes is reported masked.
TEST_F(Editor, PendingTextIsReportedMaskedAtCleanup) {
  Type("~/Network/SetPassword Q9Z7K");
  Tap("Enter");
  ASSERT_EQ(Buffer(), "~/Network/SetPassword Q9Z7K");
  capture.clear();
  ASSERT_EQ(StopConsole(), 1u);
  EXPECT_TRUE(capture.contains("Exec buffer is not empty \"~/Network/SetPassword <password>\".\n")) << capture.text();
  EXPECT_FALSE(capture.contains("Q9Z7K")) << capture.text();
}

TEST_F(Editor, TabCompletesMethodNames) {
  const struct {
    const char *line;
    std::string completed;
  } cases[] = {
      {"~/Console/Rep", "~/Console/Repeater"},
      {"~/Console/Rep on", "~/Console/Repeater on"},
      {"~/Console/Zq", "~/Console/Zq"},
      {"~/Nowhere/Rep", "~/Nowhere/Rep"},
  };
  for (const auto &c : cases) {
    Tap("Escape");
    CON_SetText(&Record()->Line, c.line);
    for (int tab = 0; tab < 3; tab++) {
      Tap("Tabulator");
      EXPECT_EQ(Line(), c.completed) << c.line << " after " << tab + 1 << " Tabs";
    }
  }
  // From the current object, with the path part empty, cycling through every candidate.
  Tap("Escape");
  Type("co ~/Console");
  Tap("Enter");
  CON_SetText(&Record()->Line, "P");
  std::vector<std::string> seen;
  for (int tab = 0; tab < 3; tab++) {
    Tap("Tabulator");
    seen.push_back(Line());
  }
  for (const std::string &line : seen) EXPECT_TRUE(line == "Pause" || line == "Print") << line;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Pause"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "Print"), seen.end());
  // Another key ends the cycle: the next Tab completes the line as it stands.
  Type(" ");
  Tap("Backspace");
  Tap("Tabulator");
  EXPECT_EQ(Line(), seen.back());
}

// A key object answers only for itself: the same answer from any other object is not heard.
TEST_F(Editor, OnlyKeyObjectsOfThisMachineType) {
  const OBJSYS_ObjectIdClass a = MakeKey("A", "\"a\", \"A\", \"\", \"\"");
  Press(a);
  ASSERT_EQ(Line(), "a");
  INP_LayoutBlock answer{};
  OBJSYS_InitSizedBlock(&answer, "SetLayout", sizeof(answer));
  std::memcpy(answer.Name, "A", 2);
  answer.Layout[0] = 'z';
  answer.Event.Value = 1;
  answer.Event.Kind = 1;
  const OBJSYS_ObjectIdClass from[] = {Probe("P"), Id("~/Input"), a};
  for (const OBJSYS_ObjectIdClass &source : from) {
    OBJSYS_ObjectIdClass to = console, caller = source;
    OBJSYS_CallMethodAsyncId(&to, &caller, &answer);
  }
  EXPECT_EQ(Line(), "az");
  // The marker bytes must be as a request leaves them.
  answer.Event.Kind = 0;
  OBJSYS_ObjectIdClass to = console, caller = a;
  OBJSYS_CallMethodAsyncId(&to, &caller, &answer);
  EXPECT_EQ(Line(), "az");
}

TEST_F(Editor, KeyFunctionsWantAnObjectIdentifier) {
  const struct {
    std::string call;
    std::string report;
  } cases[] = {
      {"Pressed[]", "Invalid expression.\n"},
      {"Pressed[7]", "CON_PressedFunc, Object identifier is expected as argument.\n"},
      {"Released[Object[1, 2, 3]]", "CON_ReleasedFunc, Invalid object identifier.\n"},
      {"Pressed[Object[1, 2.0, 3, 4]]", "CON_PressedFunc, Invalid object identifier.\n"},
      {"Pressed[Object[65535, 0.0, 99999]]", "Failed to get key layout.\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    In(console, c.call);
    EXPECT_TRUE(capture.contains(c.report)) << c.call << "\n" << capture.text();
  }
}

}  // namespace
}  // namespace console_test
