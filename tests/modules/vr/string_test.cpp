// The String value type: its setter's rules and messages, the getter within the field's 256 bytes, compiled access and its type pattern, and a link's Target through them.
#include <cstring>
#include <string>

#include "modules/vr/vr/member.h"
#include "modules/vr/vr/vr.h"
#include "scene_test.h"

namespace scene_test {
namespace {

// Checks the String value type on a plain field of VR_StringSize bytes, with the setter and getter
// called directly, and then on a link object's Target. Set and Get each parse an expression, let
// the function under test rewrite it in place, and return the result code and the printed
// expression as one string. One comparison thus covers both, as in "1 "path/to/o"" for success or
// "0 f[12]" for a refusal that left the call as it was.
class StringTest : public SceneTest {
 protected:
  void TearDown() override {
    // The base class deletes only the recording clients, so objects added below the server have to
    // go here, while the scene's modules still run.
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  // Calls the setter on the parsed call text with the field; its result, the call afterwards.
  std::string Set(const std::string &callText, char *field) {
    ISP_Expression *call = nullptr;
    EXPECT_EQ(ISP_ToExpression(callText.c_str(), &call, nullptr, nullptr), 1u) << callText;
    OBJSYS_ObjectIdClass global = *ISP_GetGlobal();
    const uint32_t ok = ISP_SetString(call, &global, 0, field);
    // Printed after the setter ran, because a successful call is replaced by its argument.
    const std::string out = std::to_string(ok) + " " + Printed(call);
    ISP_FreeExpressionDefine(call);
    return out;
  }
  std::string Get(char *field) {
    ISP_Expression *target = nullptr;
    // The getter overwrites this call, so its name and arguments are only filler that must not
    // show in the result.
    EXPECT_EQ(ISP_ToExpression("f[1, 2]", &target, nullptr, nullptr), 1u);
    OBJSYS_ObjectIdClass global = *ISP_GetGlobal();
    const uint32_t ok = ISP_GetString(target, &global, 0, field);
    const std::string out = std::to_string(ok) + " " + Printed(target);
    ISP_FreeExpressionDefine(target);
    return out;
  }
  static std::string Printed(const ISP_Expression *e) {
    char *text = nullptr;
    ISP_ToString(e, &text);
    // The text is copied before its buffer is freed.
    const std::string out = text ? text : "<null>";
    if (text) MEM_FreeMem(&text);
    return out;
  }
};

TEST_F(StringTest, TheSetterStoresAtMost255CharactersAndZeroBytesBehind) {
  struct Case {
    std::string argument;  // the text of the String argument
    std::string stored;    // what the field holds before its zero bytes
  };
  const Case cases[] = {
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'b'), std::string(255, 'b')},
      {std::string(300, 'c'), std::string(255, 'c')},
      {"", ""},
      {"path/to/o", "path/to/o"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument.size());
    char field[VR_StringSize];
    // Filling with a nonzero byte proves that the setter itself writes the zeros behind the text.
    std::memset(field, 'z', sizeof(field));
    // The call's result is the whole argument even when the field is cut: 300 characters come
    // back, 255 are stored.
    EXPECT_EQ(Set("f[\"" + c.argument + "\"]", field), "1 \"" + c.argument + "\"");
    EXPECT_EQ(std::string(field, c.stored.size()), c.stored);
    // The whole rest of the field must be zero: 1 byte after 255 characters, 247 after the 9 of
    // "path/to/o", all 256 after the empty string.
    EXPECT_EQ(std::string(field + c.stored.size(), VR_StringSize - c.stored.size()),
              std::string(VR_StringSize - c.stored.size(), '\0'));
    EXPECT_EQ(Get(field), "1 \"" + c.stored + "\"");
  }
}

TEST_F(StringTest, TheSetterRefusesAnythingButAStringAndKeepsTheValue) {
  struct Case {
    const char *call;
    const char *report;
  };
  const Case cases[] = {
      {"f[]", "Error, User, SetString, Wrong number of arguments. (1 expected)\n"},
      {"f[12]", "Error, User, ISP_SetString, String expression expected.\n"},
      {"f[name]", "Error, User, ISP_SetString, String expression expected.\n"},
      {"f[String]", "Error, User, ISP_SetString, String expression expected.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    char field[VR_StringSize] = "kept";
    capture.clear();
    EXPECT_EQ(Set(c.call, field), std::string("0 ") + c.call);
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    EXPECT_STREQ(field, "kept");
  }
  char field[VR_StringSize] = "";
  // Only a missing argument is a wrong count; a second one is ignored.
  EXPECT_EQ(Set("f[\"first\", \"second\"]", field), "1 \"first\"");
}

// A field filled by a member message need not hold a zero byte: it is read within its 256 bytes.
TEST_F(StringTest, AFieldWithoutAZeroByteReadsAs255Characters) {
  char field[VR_StringSize];
  std::memset(field, 'q', sizeof(field));
  EXPECT_EQ(Get(field), "1 \"" + std::string(255, 'q') + "\"");
  ASSERT_EQ(Add("L", "LinkServerClass"), 1u);
  const OBJSYS_ObjectIdClass link = Id("~/Vr/Server/L");
  // The message fills all 256 bytes of the field, leaving no room for a zero byte.
  ASSERT_EQ(Send(link, link, "Target", std::string(256, 'r')), 1u);
  EXPECT_EQ(At("~/Vr/Server/L", "GetTarget[]"), "\"" + std::string(255, 'r') + "\"");
  EXPECT_EQ(At("~/Vr/Server/L", ("SetTarget[\"" + std::string(270, 's') + "\"]").c_str()),
            "\"" + std::string(270, 's') + "\"");
  EXPECT_EQ(At("~/Vr/Server/L", "GetTarget[]"), "\"" + std::string(255, 's') + "\"");
}

TEST_F(StringTest, CompiledAccessTakesOneSlotOfATextAddress) {
  EXPECT_STREQ(ISP_CompString(), "_String");
  char field[VR_StringSize];
  std::memset(field, 'w', sizeof(field));
  char *slots[2] = {nullptr, nullptr};
  // The compiled functions take the address just past their slot, so passing &slots[2] makes them
  // use slots[1].
  ISP_CompGetString(&slots[2], field);
  ASSERT_NE(slots[1], nullptr);
  EXPECT_EQ(std::string(slots[1]), std::string(255, 'w'));
  // The getter's text belongs to the caller, who frees it before the slot is used again.
  MEM_FreeMem(&slots[1]);
  const std::string text(400, 'v');
  slots[1] = (char *)text.c_str();
  ISP_CompSetString(field, &slots[2]);
  EXPECT_EQ(std::string(field), std::string(255, 'v'));
  EXPECT_EQ(field[255], '\0');
}

}  // namespace
}  // namespace scene_test
