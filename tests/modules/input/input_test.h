// The input module loaded in-process after the language, as the kernel loads it: a fake clock for its repeaters,
// probe objects that record what reaches them (event functions bound into script contexts, replies and calls), and
// event blocks sent to input objects.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/extern/extern.h"
#include "modules/input/input.h"
#include "modules/input/object/object.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/module_test.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"

namespace input_test {

// What reached a probe, in order: "<probe> <text>".
inline std::vector<std::string> &Seen() {
  static std::vector<std::string> seen;
  return seen;
}
inline std::string SeenText() {
  std::string all;
  for (const std::string &s : Seen()) all += s + "\n";
  return all;
}

// Pressed, Released and Analog bound in a probe's context: the probe's and the function's name
// (the data word) with the call's arguments in full form; an action may run after it is recorded.
typedef void (*ProbeAction)(ISP_Expression *call, OBJSYS_ObjectIdClass *context);
inline ProbeAction &Action() {
  static ProbeAction action = nullptr;
  return action;
}
inline uint32_t RecordEvent(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t, void *data) {
  std::string seen = std::string(static_cast<const char *>(data)) + "[";
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    char *text = nullptr;
    ISP_ToString(arg, &text);
    seen += std::string(arg == call->Args ? "" : ",") + (text ? text : "<null>");
    if (text) MEM_FreeMem(&text);
  }
  Seen().push_back(seen + "]");
  if (Action()) Action()(call, context);
  return 1;
}

// The probes' class: its objects record the Print replies and "Tick" calls they get, and keep
// the last "SetLayout" block whole.
inline std::vector<uint8_t> &LastLayoutBlock() {
  static std::vector<uint8_t> bytes;
  return bytes;
}
inline uint32_t ProbePrint(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  Seen().push_back(std::string(object->name) + " Print " + (text ? text : "<no text>"));
  return 1;
}
typedef void (*TickAction)(OBJSYS_ObjectRecord *object);
inline TickAction &OnTick() {
  static TickAction action = nullptr;
  return action;
}
inline uint32_t ProbeTick(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  Seen().push_back(std::string(object->name) + " Tick " + (text ? text : ""));
  if (OnTick()) OnTick()(object);
  return 1;
}
inline uint32_t ProbeSetLayout(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block);
  LastLayoutBlock().assign(bytes, bytes + OBJSYS_BlockHeaderSize + block->length);
  return 1;
}

// The fake clock of the repeaters, in microseconds.
inline uint64_t &Now() {
  static uint64_t now = 0;
  return now;
}
inline uint32_t FakeClock(uint64_t *stamp) {
  *stamp = Now();
  return 1;
}

class InputModuleTest : public isp_module::IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    Seen().clear();
    LastLayoutBlock().clear();
    Action() = nullptr;
    OnTick() = nullptr;
    Now() = 1000000;
    INP_SetRepeaterClock(FakeClock);
    ASSERT_EQ(OBJSYS_AddClass("ProbeClass", "IspClass"), 1u);
    for (const auto &m : {std::pair<const char *, OBJSYS_MethodHandler>{"Print", ProbePrint},
                          {"Tick", ProbeTick},
                          {"SetLayout", ProbeSetLayout}})
      ASSERT_EQ(MODULE_InstallClassMethod("ProbeClass", m.first, m.second, OBJSYS_LevelUser), 1u);
    ASSERT_EQ(StartInput(), 1u) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    Action() = nullptr;
    OnTick() = nullptr;
    if (inputUp) {
      EXPECT_EQ(StopInput(), 1u) << capture.text();
    }
    OBJSYS_DelClass("ProbeClass");
    INP_SetRepeaterClock(nullptr);
    IspModuleTest::TearDown();
  }
  uint32_t StartInput() {
    inputUp = EXT_AddModule("input", EXT_ModeStrict) != 0;
    return inputUp;
  }
  uint32_t StopInput() {
    const uint32_t removed = EXT_DelModule("input", EXT_ModeStrict);
    if (removed) inputUp = false;
    return removed;
  }

  // A probe "~/<name>" whose context records Pressed, Released and Analog under its name.
  OBJSYS_ObjectIdClass Probe(const char *name) {
    EXPECT_EQ(Shell(std::string("~/AddObject ") + name + " ProbeClass;"), 1u) << capture.text();
    OBJSYS_ObjectIdClass id = Id((std::string("~/") + name).c_str());
    for (const char *function : {"Pressed", "Released", "Analog"})
      ISP_DefFunctionInterface(&id, function, RecordEvent,
                               names.emplace_back(new std::string(std::string(name) + " " + function))->data(), nullptr,
                               nullptr, 0);
    return id;
  }
  // The object's id written as a script reads it.
  static std::string Script(const OBJSYS_ObjectIdClass &id) {
    return "Object[" + std::to_string(id.driver) + ", " + std::to_string(id.addressWord) + ".0, " +
           std::to_string(id.handle) + "]";
  }
  // An object as the printer writes it: by its path below the machine.
  static std::string Path(const std::string &below) { return "GetObject[\"Root/Machine/" + below + "\"]"; }
  // Whether an accessor call was refused: it stays a call of the bound function.
  static bool Refused(const std::string &result) { return result.rfind("CFunction[", 0) == 0; }
  // The full form of the text evaluated in the object's context.
  static std::string In(const OBJSYS_ObjectIdClass &context, const std::string &text) {
    return Eval(text.c_str(), context);
  }

  // An event record from the atom: digital with the value, or analog with the float.
  static INP_EventData Digital(const OBJSYS_ObjectIdClass &atom, uint32_t value) {
    INP_EventData event{};
    event.AtomId = atom;
    event.Value = value;
    event.Kind = 1;
    return event;
  }
  static INP_EventData Analog(const OBJSYS_ObjectIdClass &atom, float value) {
    INP_EventData event = Digital(atom, 0);
    INP_SetAnalogValue(&event, value);
    event.Analog = 1;
    return event;
  }
  // Sends "Event" (or another method carrying the record) asynchronously from the source.
  static uint32_t Send(const OBJSYS_ObjectIdClass &target, const INP_EventData &event, const char *method = "Event",
                       OBJSYS_ObjectIdClass source = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot)) {
    INP_EventBlock block;
    INP_InitEventBlock(&block, method, event);
    OBJSYS_ObjectIdClass to = target;
    return OBJSYS_CallMethodAsyncId(&to, &source, &block);
  }

  bool inputUp = false;
  std::vector<std::unique_ptr<std::string>> names;
};

}  // namespace input_test
