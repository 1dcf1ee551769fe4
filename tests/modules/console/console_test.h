// The console module loaded in-process after the input module, as the default project loads it: key objects of
// InputKeyClass made by the test, keys pressed and released by evaluating Pressed[...] and Released[...] in the
// console's context, and the console's line, previous line and exec buffer read from its record.
#pragma once
#include <map>
#include <string>

#include "kernel/kernel.h"
#include "modules/console/console.h"
#include "modules/console/console_internal.h"
#include "modules/input/input_test.h"

namespace console_test {

class ConsoleTest : public input_test::InputModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    Write("const.cmd", "");
    Write("concl.cmd", "");
    CON_FirstPromptFlag = 1;
    ASSERT_EQ(StartConsole(), 1u) << capture.text();
    console = Id("~/Console");
    for (const char *name : {"Enter", "Backspace", "ShiftLeft", "ShiftRight", "AltLeft", "AltRight", "F1", "F3",
                             "Escape", "Tabulator"})
      MakeKey(name, "\"\", \"\", \"\", \"\"");
    capture.clear();
  }
  void TearDown() override {
    if (consoleUp) {
      EXPECT_EQ(StopConsole(), 1u) << capture.text();
    }
    InputModuleTest::TearDown();
  }
  uint32_t StartConsole() {
    consoleUp = EXT_AddModule("console", EXT_ModeStrict) != 0;
    return consoleUp;
  }
  uint32_t StopConsole() {
    const uint32_t removed = EXT_DelModule("console", EXT_ModeStrict);
    if (removed) consoleUp = false;
    return removed;
  }

  ConsoleClass_Record *Record() { return reinterpret_cast<ConsoleClass_Record *>(OBJSYS_GetObjectIdObject(console)); }
  std::string Line() { return Record()->Line ? Record()->Line : "<null>"; }
  std::string Previous() { return Record()->PreviousLine ? Record()->PreviousLine : "<null>"; }
  std::string Buffer() { return Record()->ExecBuffer ? Record()->ExecBuffer : "<null>"; }
  std::string Path() { return Record()->ObjectPath ? Record()->ObjectPath : "<null>"; }

  // A key "~/Input/<name>" with the layout written as four script strings.
  OBJSYS_ObjectIdClass MakeKey(const std::string &name, const std::string &layout) {
    EXPECT_EQ(Shell("~/Input/AddObject " + name + " InputKeyClass;"), 1u) << capture.text();
    OBJSYS_ObjectIdClass key = Id(("~/Input/" + name).c_str());
    In(key, "SetLayout[{" + layout + "}]");
    keys[name] = key;
    return key;
  }
  // The key that types the character plainly (made on first use).
  OBJSYS_ObjectIdClass CharKey(char c) {
    const std::string name = "Char" + std::to_string((int)(unsigned char)c);
    if (!keys.count(name)) {
      std::string quoted = (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
      MakeKey(name, "\"" + quoted + "\", \"\", \"\", \"\"");
    }
    return keys[name];
  }
  std::string Press(const OBJSYS_ObjectIdClass &key) { return In(console, "Pressed[" + Script(key) + "]"); }
  std::string Release(const OBJSYS_ObjectIdClass &key) { return In(console, "Released[" + Script(key) + "]"); }
  // A named key pressed and released.
  void Tap(const std::string &name) {
    Press(keys.at(name));
    Release(keys.at(name));
  }
  void Type(const std::string &text) {
    for (char c : text) {
      Press(CharKey(c));
      Release(CharKey(c));
    }
  }
  // The prompt as the console draws it.
  std::string Prompt(const std::string &line, const std::string &path = "Root/Machine") {
    return "\r" + path + ">" + line;
  }

  OBJSYS_ObjectIdClass console{};
  std::map<std::string, OBJSYS_ObjectIdClass> keys;
  bool consoleUp = false;
};

}  // namespace console_test
