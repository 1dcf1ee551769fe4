// The sound resource protocol: the modules' tables, the base class's refusals, the answer blocks byte for byte, the
// Read request's buffer ids and refusals, Reads from another machine and the user's checks of the answers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/resource/resource.h"
#include "modules/wav/wav.h"
#include "modules/winmp3/winmp3.h"
#include "readers_test.h"
#include "support/objsys_setup.h"
#include "support/testdriver.h"

namespace readers_test {
namespace {

uint32_t Hash(const char *name) { return OBJSYS_GetHashCode(name, static_cast<uint32_t>(std::strlen(name))); }

// A class's methods as its module installs them: name and level, in table order.
std::vector<std::string> MethodRows(const MODULE_ClassGlueRecord *tables, const char *className) {
  std::vector<std::string> rows;
  for (const MODULE_MethodRecord *m = *tables->methodList; m != nullptr; m = m->next)
    if (std::strcmp(m->classRecord->name, className) == 0) rows.push_back(std::string(m->name) + " " + std::to_string(m->level));
  std::reverse(rows.begin(), rows.end());
  return rows;
}

using ModuleTables = ReadersTest;

TEST_F(ModuleTables, ClassesMethodsAndExportsAsDesigned) {
  EXPECT_EQ(MethodRows(RESOURCE_GetModuleTables(), "SoundResourceClass"),
            (std::vector<std::string>{"Create 0", "Remove 0", "MethodList 1", "GetSize 0", "GetFormat 0", "Read 0"}));
  const std::pair<const MODULE_ClassGlueRecord *, const char *> readers[] = {{WAV_GetModuleTables(), "WavClass"},
                                                                             {WINMP3_GetModuleTables(), "Mp3Class"}};
  for (const auto &[tables, className] : readers) {
    EXPECT_EQ(MethodRows(tables, className),
              (std::vector<std::string>{"Create 0", "Remove 0", "MethodList 1", "Startup 0", "Cleanup 0", "GetSize 0",
                                        "GetFormat 0", "Read 0"}));
    const OBJSYS_ClassRecord *reader = ObjsysClass(className);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->parent, nullptr);
    EXPECT_STREQ(reader->parent->name, "SoundResourceClass");
    ASSERT_NE(reader->parent->parent, nullptr);
    EXPECT_STREQ(reader->parent->parent->name, "IspInterfaceClass");
  }
  // The sound client binds the registry's two functions by name.
  for (const char *name : {"RESOURCE_RegisterBuffer", "RESOURCE_ReleaseBuffer"}) {
    EXPECT_NE(EXT_GetSymbol(name), nullptr) << name;
    EXT_FreeSymbol(name);
  }
}

// The base class serves no request; the text names the class of the object that received it, here the base class
// itself and a class derived from it that adds no handler.
TEST_F(ModuleTables, TheBaseClassRefusesEveryRequestNamingTheObjectsClass) {
  ASSERT_EQ(ObjsysAddClass("BareResourceClass", "SoundResourceClass"), 1u);
  for (const char *className : {"SoundResourceClass", "BareResourceClass"}) {
    OBJSYS_ObjectIdClass id = Add("B", "unused", className);
    ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << className << capture.text();
    Buffer buffer(16);
    for (const char *method : {"GetSize", "GetFormat", "Read"}) {
      capture.clear();
      const Answer answer = std::strcmp(method, "Read") == 0 ? CallRead(id, buffer.Id(), 16, 0) : CallEmpty(id, method);
      EXPECT_TRUE(Refused(answer)) << className << " " << method;
      const std::string expected = std::string("Method not implemented in class \"") + className + "\".\n";
      EXPECT_EQ(countOf(capture.text(), expected), 1) << method << "\n" << capture.text();
    }
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_EQ(readers::DelResource("B"), 1u);
  }
  EXPECT_EQ(OBJSYS_DelClass("BareResourceClass"), 1u);
}

// Three answers byte for byte: their names, payload lengths 5 and 13, fields from offset 24, the request's
// synchronous-call id, reserved word 0, and the answer, asynchronous and channel flags at level 0.
TEST_F(ModuleTables, AnswerBlocksByteForByte) {
  const std::string data = Pattern(1000);
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format(2, 22050) + Chunk("data", data))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  Buffer buffer(600);
  struct Case {
    const char *method;
    const char *answerName;
    std::vector<uint32_t> fields;
  };
  const Case cases[] = {{"GetSize", "SetSize", {1000}},
                        {"GetFormat", "SetFormat", {2, 16, 22050}},
                        {"Read", "", {0, 600, 600}}};
  for (const Case &c : cases) {
    alignas(8) RESOURCE_FieldsBlock request{};
    const bool read = std::strcmp(c.method, "Read") == 0;
    OBJSYS_InitSizedBlock(&request, c.method, read ? static_cast<uint32_t>(sizeof(request)) : static_cast<uint32_t>(OBJSYS_BlockHeaderSize));
    request.fields[0] = buffer.Id();
    request.fields[1] = 600;
    request.fields[2] = 0;
    const Answer answer = Call(id, &request);
    ASSERT_TRUE(answer.present) << c.method;
    EXPECT_EQ(answer.ok, 1u) << c.method;
    EXPECT_EQ(answer.header.nameHash, Hash(c.answerName)) << c.method;
    EXPECT_EQ(answer.header.length, 1 + 4 * c.fields.size()) << c.method;
    EXPECT_EQ(answer.header.syncId, request.syncId) << c.method;
    EXPECT_EQ(answer.header.reserved, 0) << c.method;
    EXPECT_EQ(answer.header.flags, OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel) << c.method;
    std::string fields;
    for (uint32_t f : c.fields) fields += Le32(f);
    EXPECT_EQ(answer.payload.substr(1), fields) << c.method;
  }
  EXPECT_EQ(buffer.Head(600), data.substr(0, 600));
  EXPECT_EQ(capture.text(), "");
}

// A Read writes only into a live registration and never more than its size; a request shorter than its 13 bytes is
// refused before a field is read (the block's storage ends with its payload, so ASan sees any read past it).
TEST_F(ModuleTables, ReadRefusesWhatItCannotServeAndWritesNothing) {
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + Chunk("data", Pattern(1000)))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  Buffer buffer(100);
  uint32_t released = 0;
  {
    Buffer gone(100);
    released = gone.Id();
  }
  struct Case {
    const char *label;
    uint32_t id;
    uint32_t count;
    const char *message;
  };
  const Case cases[] = {
      {"no id", 0, 10, "Invalid sound buffer id.\n"},
      {"a released id", released, 10, "Invalid sound buffer id.\n"},
      {"another generation of the slot", buffer.Id() ^ (1u << 20), 10, "Invalid sound buffer id.\n"},
      {"a slot never handed out", buffer.Id() + 1000, 10, "Invalid sound buffer id.\n"},
      {"a count above the registered size", buffer.Id(), 101, "Read count above the size of the sound buffer.\n"},
  };
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_TRUE(Refused(CallRead(id, c.id, c.count, 0))) << c.label;
    EXPECT_EQ(countOf(capture.text(), c.message), 1) << c.label << "\n" << capture.text();
    EXPECT_TRUE(buffer.UntouchedFrom(0)) << c.label;
  }
  for (uint32_t length : {0u, 1u, 12u}) {
    capture.clear();
    std::vector<uint8_t> storage(OBJSYS_BlockHeaderSize + length, 0);
    OBJSYS_MethodBlock *block = reinterpret_cast<OBJSYS_MethodBlock *>(storage.data());
    OBJSYS_InitSizedBlock(block, "Read", OBJSYS_BlockHeaderSize + length);
    EXPECT_TRUE(Refused(Call(id, block))) << length;
    EXPECT_EQ(countOf(capture.text(), "Invalid read request.\n"), 1) << length << "\n" << capture.text();
  }
  EXPECT_TRUE(buffer.UntouchedFrom(0));
  // The registry refuses what names no memory and releases an id once.
  uint32_t none = 1;
  capture.clear();
  EXPECT_EQ(RESOURCE_RegisterBuffer(nullptr, 10, &none), 0u);
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(RESOURCE_RegisterBuffer(&none, 0, &none), 0u);
  EXPECT_EQ(RESOURCE_ReleaseBuffer(released), 0u);
  EXPECT_EQ(countOf(capture.text(), "Invalid sound buffer.\n"), 2) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Invalid sound buffer id.\n"), 1) << capture.text();
}

// Count 0 answers 0 bytes at the same position, and no answer has more bytes than asked: the buffer's bytes behind
// those delivered stay as they were.
TEST_F(ModuleTables, NoReadAnswersMoreBytesThanAsked) {
  const std::string data = Pattern(1000);
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + Chunk("data", data))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  Buffer buffer(1100);
  for (uint32_t position : {0u, 1u, 499u, 999u, 1000u, 1001u, 5000u, 0xFFFFFFFFu}) {
    for (uint32_t count : {0u, 1u, 7u, 512u, 1000u, 1100u}) {
      buffer.Reset();
      const Answer answer = CallRead(id, buffer.Id(), count, position);
      ASSERT_EQ(answer.header.length, 13u) << position << " " << count;
      const uint32_t endOfData = Word(answer.payload, 1), bytesRead = Word(answer.payload, 5),
                     next = Word(answer.payload, 9);
      EXPECT_LE(bytesRead, count) << position << " " << count;
      EXPECT_EQ(next, position + bytesRead) << position << " " << count;
      EXPECT_EQ(endOfData, static_cast<uint64_t>(position) + count > data.size() ? 1u : 0u) << position << " " << count;
      if (bytesRead > 0) {
        EXPECT_EQ(buffer.Head(bytesRead), data.substr(position, bytesRead)) << position << " " << count;
      }
      EXPECT_TRUE(buffer.UntouchedFrom(bytesRead)) << position << " " << count;
    }
  }
}

// Switches every message level on or off; printed lines stay in the kernel's text buffer and would count as memory.
void SetMessageLevels(uint32_t on) {
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "SetMessageLevels");
  for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = on;
}

// A failed Startup hands back everything its parent classes made: many failing objects leave the kernel's byte count
// where it was.
TEST_F(ModuleTables, AFailedStartupLeavesNothingBehind) {
  Write("bad.wav", "RIFF");
  SetMessageLevels(0);
  Add("Warm", "missing.wav");
  const uint32_t before = MEM_GetCurrentBytes();
  for (int i = 0; i < 20; i++) {
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(Add("S", i % 2 ? "missing.wav" : "bad.wav")));
    EXPECT_FALSE(OBJSYS_IsObjectIdValid(Add("E", "")));
  }
  const uint32_t after = MEM_GetCurrentBytes();
  SetMessageLevels(1);
  EXPECT_EQ(after, before);
}

// Grants every machine the system level, as the security check does for one that has checked in.
uint32_t GrantSystem(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *granted) {
  *granted = OBJSYS_LevelSystem;
  return 1;
}

// This process is both machines: a block sent to 10.0.0.2 comes back in as if from 10.0.0.1, at the system level. Its
// buffer ids name memory of another process: the Read fails and writes nothing, while GetSize is answered.
TEST_F(ModuleTables, AReadFromAnotherMachineWritesNothingAndFails) {
  OBJSYS_ObjectIdClass id = Add("S", Write("s.wav", Riff(Pcm16Format() + Chunk("data", Pattern(1000)))));
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  ASSERT_EQ(testdriver::Install(), 1u);
  int fds[2] = {-1, -1};
  ASSERT_TRUE(testdriver::LinkTwoMachines(fds));
  OBJSYS_SetSecurityCheckHook(GrantSystem);
  OBJSYS_ObjectIdClass remote = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, id.handle);
  Buffer buffer(100);
  capture.clear();
  const Answer size = CallEmpty(remote, "GetSize");
  EXPECT_EQ(size.header.nameHash, Hash("SetSize")) << capture.text();
  EXPECT_EQ(Word(size.payload, 1), 1000u);
  const Answer read = CallRead(remote, buffer.Id(), 100, 0);
  EXPECT_TRUE(Refused(read)) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Read refused for a caller on another machine.\n"), 1) << capture.text();
  EXPECT_TRUE(buffer.UntouchedFrom(0));
  OBJSYS_SetSecurityCheckHook(OBJSYS_CheckSecurityLevel);
  testdriver::CloseLinks();
  testdriver::Remove();
}

// The user's side checks every answer before it reads a field: a resource class whose answers are short, wrongly
// named or claim more bytes than asked is refused, and a well-formed one is taken.
struct ProbeAnswer {
  const char *name;
  uint32_t length;
  uint32_t fields[3];
};
ProbeAnswer probe{};

uint32_t ProbeAnswerHandler(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  RESOURCE_FieldsBlock answer{};
  OBJSYS_InitBlock(&answer, probe.name, OBJSYS_BlockHeaderSize + probe.length, 0, 1, 0);
  answer.syncId = block->syncId;
  std::memcpy(answer.fields, probe.fields, sizeof(answer.fields));
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  return OBJSYS_CallMethodAsyncId(source, &self, &answer);
}

TEST_F(ModuleTables, TheUserChecksEachAnswerBeforeItReadsAField) {
  ASSERT_EQ(ObjsysAddClass("ProbeResourceClass", "SoundResourceClass",
                           {{"GetSize", ProbeAnswerHandler, 0},
                            {"GetFormat", ProbeAnswerHandler, 0},
                            {"Read", ProbeAnswerHandler, 0}}),
            1u);
  OBJSYS_ObjectIdClass id = Add("P", "unused", "ProbeResourceClass"), user = readers::User();
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(id)) << capture.text();
  struct Case {
    const char *request;
    ProbeAnswer answer;
    uint32_t taken;
  };
  const Case cases[] = {
      {"GetSize", {"SetSize", 5, {77}}, 1},
      {"GetSize", {"SetSize", 4, {77}}, 0},
      {"GetSize", {"SetFormat", 5, {77}}, 0},
      {"GetFormat", {"SetFormat", 13, {2, 16, 44100}}, 1},
      {"GetFormat", {"SetFormat", 5, {2, 16, 44100}}, 0},
      {"Read", {"", 13, {1, 10, 10}}, 1},
      {"Read", {"", 5, {1, 10, 10}}, 0},
      {"Read", {"", 13, {0, 11, 11}}, 0},  // more bytes than the 10 asked
  };
  for (const Case &c : cases) {
    probe = c.answer;
    capture.clear();
    uint32_t taken = 0;
    if (std::strcmp(c.request, "GetSize") == 0) {
      uint32_t size = 0;
      taken = RESOURCE_CallGetSize(&id, &user, &size);
      if (taken) {
        EXPECT_EQ(size, 77u);
      }
    } else if (std::strcmp(c.request, "GetFormat") == 0) {
      SoundFormat format{};
      taken = RESOURCE_CallGetFormat(&id, &user, &format);
      if (taken) {
        EXPECT_EQ(format.samplesPerSecond, 44100u);
      }
    } else {
      SoundReadRequest request{0, 10, 0};
      SoundStreamBlock stream{};
      taken = RESOURCE_CallRead(&id, &user, &request, &stream);
      if (taken) {
        EXPECT_EQ(stream.bytesRead, 10u);
      }
    }
    EXPECT_EQ(taken, c.taken) << c.request << " " << c.answer.name << " " << c.answer.length << "\n" << capture.text();
    EXPECT_EQ(capture.text().empty(), c.taken == 1) << capture.text();
  }
  EXPECT_EQ(readers::DelResource("P"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("ProbeResourceClass"), 1u);
}

}  // namespace
}  // namespace readers_test
