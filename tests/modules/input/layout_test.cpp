// Key layouts: the member Layout and its refusals, the methods SetLayout and Info, and the layout answer to GetLayout
// byte for byte.
#include "input_test.h"

namespace input_test {
namespace {

// A key "~/Input/Key" and the probe A, which asks it.
class Layouts : public InputModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    ASSERT_EQ(Shell("~/Input/AddObject Key InputKeyClass;"), 1u) << capture.text();
    key = Id("~/Input/Key");
    a = Probe("A");
    capture.clear();
  }
  std::string Stored() {
    const INP_KeyLayout &layout = reinterpret_cast<INP_KeyRecord *>(OBJSYS_GetObjectIdObject(key))->Layout;
    std::string chars;
    for (uint32_t i = 0; i < 4; i++) chars += layout.Char[i / 2][i % 2] ? (char)layout.Char[i / 2][i % 2] : '0';
    return chars;
  }
  // The method called from the probe A at the user level.
  uint32_t Method(const char *method, const char *text) {
    OBJSYS_ObjectIdClass to = key, from = a;
    return OBJSYS_CallStringMethodAsyncId(&to, &from, method, text, 0, OBJSYS_LevelUser);
  }
  OBJSYS_ObjectIdClass key{}, a{};
};

TEST_F(Layouts, TheLayoutMemberTakesFourStringsOfOneCharacter) {
  EXPECT_EQ(In(key, "GetLayout[]"), "List[\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(In(key, "SetLayout[{\"a\", \"A\", \"\", \"\"}]"), "List[\"a\",\"A\",\"\",\"\"]");
  EXPECT_EQ(Stored(), "aA00");
  EXPECT_EQ(In(key, "GetLayout[]"), "List[\"a\",\"A\",\"\",\"\"]");
  EXPECT_EQ(capture.text(), "");
  const std::string four = "KeyLayout, List of 4 one character strings expected.\n";
  const struct {
    const char *argument;
    std::string report;
  } cases[] = {
      {"{\"ab\", \"A\", \"\", \"\"}", four},
      {"{\"x\", \"y\", \"z\"}", four},
      {"{\"1\", \"2\", \"3\", \"4\", \"5\"}", four},
      {"{\"1\", 2, \"3\", \"4\"}", four},
      {"\"abcd\"", "INP_SetKeyLayout, List expected.\n"},
      {"", "INP_SetKeyLayout, Wrong number of arguments. (1 expected)\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    EXPECT_TRUE(Refused(In(key, std::string("SetLayout[") + c.argument + "]"))) << c.argument;
    EXPECT_EQ(countOf(capture.text(), c.report), 1) << c.argument << "\n" << capture.text();
    EXPECT_EQ(Stored(), "aA00") << c.argument;
  }
}

TEST_F(Layouts, TheSetLayoutMethodTakesTheFirstCharacterOfFourWords) {
  const struct {
    const char *text;
    uint32_t result;
    const char *stored;
  } cases[] = {
      {"a A x X", 1, "aAxX"},   {"abc B \"\" \"\"", 1, "aB00"},       {"q w e", 0, "aB00"},
      {"1 2 3 4 5", 0, "aB00"}, {"\\\" \"x y\" \\\\ z", 1, "\"x\\z"},
  };
  const std::string usage = "Usage: SetLayout \"char[0][0]\" \"char[0][1]\" \"char[1][0]\" \"char [1][1]\"\n";
  for (const auto &c : cases) {
    Seen().clear();
    EXPECT_EQ(Method("SetLayout", c.text), c.result) << c.text;
    EXPECT_EQ(Stored(), c.stored) << c.text;
    EXPECT_EQ(SeenText(), c.result ? "" : "A Print " + usage + "\n") << c.text;
  }
}

TEST_F(Layouts, InfoPrintsTheFourCharacters) {
  In(key, "SetLayout[{\"a\", \"A\", \"\", \"\"}]");
  ASSERT_EQ(Method("Info", ""), 1u);
  EXPECT_EQ(SeenText(),
            "A Print char[0][0] = \"a\"\n\nA Print char[0][1] = \"A\"\n\n"
            "A Print char[1][0] = \"\"\n\nA Print char[1][1] = \"\"\n\n");
}

// The answer: "SetLayout" at the system level to the caller, with the request's synchronous-call
// id, the key's name cut to 29 characters, its four characters, three zero bytes and the
// request's 20 event bytes as they came, pad bytes included.
TEST_F(Layouts, GetLayoutAnswersWithTheEightyByteBlock) {
  const std::string longName(35, 'k');
  ASSERT_EQ(Shell("~/Input/AddObject Escape InputKeyClass; ~/Input/AddObject " + longName + " InputKeyClass;"), 1u);
  const struct {
    std::string name;
    std::string field;
  } cases[] = {{"Escape", "Escape"}, {longName, longName.substr(0, 29)}};
  for (const auto &c : cases) {
    OBJSYS_ObjectIdClass k = Id(("~/Input/" + c.name).c_str());
    In(k, "SetLayout[{\"1\", \"!\", \"\", \"\"}]");
    INP_EventData event = Digital(k, 1);
    event.Pad[0] = 0xAB;
    event.Pad[1] = 0xCD;
    INP_EventBlock request;
    INP_InitEventBlock(&request, "GetLayout", event);
    request.syncId = 0x12345678;
    OBJSYS_ObjectIdClass to = k, from = a;
    LastLayoutBlock().clear();
    ASSERT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, &request), 1u) << capture.text();
    const std::vector<uint8_t> &got = LastLayoutBlock();
    ASSERT_EQ(got.size(), 80u) << c.name;
    OBJSYS_MethodBlock header;
    std::memcpy(&header, got.data(), sizeof(header));
    EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("SetLayout", 9));
    EXPECT_EQ(header.length, 57u);
    EXPECT_EQ(header.syncId, 0x12345678u);
    EXPECT_EQ(header.flags & (OBJSYS_BlockLevelMask | OBJSYS_BlockAnswer), 0);  // system level, no answer
    std::string name(30, '\0');
    std::memcpy(name.data(), c.field.data(), c.field.size());
    EXPECT_EQ(std::string(got.begin() + 23, got.begin() + 53), name);
    EXPECT_EQ(std::string(got.begin() + 53, got.begin() + 60), std::string("1!\0\0\0\0\0", 7));
    const uint8_t *sent = reinterpret_cast<const uint8_t *>(&request) + 24;
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 60, got.end()), std::vector<uint8_t>(sent, sent + 20));
    EXPECT_NE(request.flags & OBJSYS_BlockAsync, 0);
  }
}

// Asked synchronously, the key answers only with its SetLayout call: the request's caller gets no
// acknowledge and waits until its time-out (a clock that passes a second at each reading).
TEST_F(Layouts, GetLayoutSendsNoAcknowledge) {
  static uint64_t clock = 0;
  OBJSYS_SetCallClock([](uint64_t *stamp) {
    *stamp = clock += 1000000;
    return 1u;
  });
  INP_EventBlock request;
  INP_InitEventBlock(&request, "GetLayout", Digital(key, 1));
  OBJSYS_ObjectIdClass to = key, from = a;
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_CallMethodSyncId(&to, &from, &request, &answer);
  OBJSYS_SetCallClock(nullptr);
  EXPECT_EQ(answer, nullptr);
  EXPECT_EQ(LastLayoutBlock().size(), 80u);
}

TEST_F(Layouts, ShortRequestsAreRefusedBeforeTheyAreRead) {
  for (uint32_t payload : {0u, 20u}) {
    INP_EventBlock request;
    INP_InitEventBlock(&request, "GetLayout", Digital(key, 1));
    request.length = payload;
    OBJSYS_ObjectIdClass to = key, from = a;
    capture.clear();
    EXPECT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, &request), 0u);
    EXPECT_TRUE(capture.contains("Invalid layout request block.\n")) << capture.text();
  }
  EXPECT_TRUE(LastLayoutBlock().empty());
  // A SetLayout text that does not end inside its payload cannot be split.
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "SetLayout", "a b c d", 0, OBJSYS_LevelUser), 1u);
  block->length = 3;
  OBJSYS_ObjectIdClass to = key, from = a;
  capture.clear();
  EXPECT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, block), 0u);
  EXPECT_TRUE(capture.contains("InputDeviceAtomKeyClass_SetLayout, Failed to create string array.\n"))
      << capture.text();
  MEM_FreeMem(&block);
  EXPECT_EQ(Stored(), "0000");
}

}  // namespace
}  // namespace input_test
