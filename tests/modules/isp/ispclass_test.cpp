// IspClass's methods: the answer blocks of ToExpression, StringEvaluate, NetEvaluate and BinEvaluate byte for byte,
// ConEvaluate's and Print's printed text, refused blocks, and the raw block's growth.
#include <cstring>
#include <new>
#include <optional>

#include "module_test.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/evaluate.h"

namespace {

using namespace isp_module;

// Two IspClass objects below "~", O and P.
class IspMethods : public IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    ASSERT_EQ(Shell("~/AddObject O IspClass; ~/AddObject P IspClass;"), 1u);
    o = Id("~/O");
    p = Id("~/P");
    capture.clear();
  }
  void TearDown() override {
    EXPECT_EQ(Shell("~/DelObject O; ~/DelObject P;"), 1u);
    IspModuleTest::TearDown();
  }
  OBJSYS_ObjectIdClass o{}, p{};
};

std::string Tagged(const std::string &text) {
  return std::string(
             "\x00\xFE"
             "Ev",
             4) +
         text + std::string(1, '\0');
}
std::string Zero(const std::string &text) { return text + std::string(1, '\0'); }

TEST_F(IspMethods, AnswerBlocksToALocalCaller) {
  const struct {
    const char *object;
    const char *method;
    const char *text;
    std::string payload;
  } cases[] = {
      {"O", "StringEvaluate", "x = 5", Zero("5")},
      {"O", "StringEvaluate", "x", Zero("5")},
      {"P", "StringEvaluate", "x", Zero("x")},  // x is O's own
      {"O", "ToExpression", "1 + 2", Zero("Plus[1,2]")},
      {"O", "StringEvaluate", "{1 + 2, 2.5, \"a\"}", Zero("List[3,2.500000,\"a\"]")},
      {"O", "StringEvaluate", "f[", Zero("Error at line 1 col 3\n")},
      {"O", "StringEvaluate", "\tf[", Zero("Error at line 1 col 11\n")},  // a tab counts 8 columns
      {"O", "ToExpression", "a;\r\n  {b", Zero("Error at line 2 col 5\n")},
      {"O", "ToExpression", "1\r+)", Zero("Error at line 1 col 2\n")},  // a lone carriage return ends no line
      {"O", "NetEvaluate", "1 + 2", Tagged("3")},
      {"O", "NetEvaluate", "{0.1, x}", Tagged("List[0.1,5]")},  // Reals as they read back
      {"O", "NetEvaluate", "f[", Zero("Error at line 1 col 3\n")},
      {"O", "BinEvaluate", "{1, 2.5, True, y, False}", Words({1, FloatBits(2.5f), 1, 0})},
      {"O", "BinEvaluate", "{-1, {x, {}}, f[3][4]}", Words({0xFFFFFFFFu, 5, 4})},  // heads are not walked
      {"P", "BinEvaluate", "x", ""},
      {"O", "BinEvaluate", "f[", ""},
  };
  for (const auto &c : cases) {
    capture.clear();
    const Answer a = Call(Id((std::string("~/") + c.object).c_str()), c.method, c.text);
    ASSERT_TRUE(a.present) << c.text;
    EXPECT_EQ(a.ok, 1u) << c.text;
    EXPECT_EQ(a.payload, c.payload) << c.method << " " << c.text;
    EXPECT_EQ(a.header.nameHash, OBJSYS_GetHashCode(c.method, (uint32_t)std::strlen(c.method))) << c.text;
    EXPECT_EQ(a.header.length, c.payload.size()) << c.text;
    // Level 0, the answer, asynchronous and channel bits.
    EXPECT_EQ(a.header.flags, 0x70) << c.text;
  }
  EXPECT_EQ(Global("x"), "x");  // O's definition stayed in O
}

TEST_F(IspMethods, ConEvaluateAndPrintPrintOnTheTextOutput) {
  const struct {
    const char *method;
    const char *text;
    const char *printed;
  } cases[] = {
      {"ConEvaluate", "1 + 2", "\n 3\n"},
      {"ConEvaluate", "s = \"a\tb\"", "\n \"a\\tb\"\n"},
      {"Print", "no line break", "no line break"},
      {"Print", "", ""},
  };
  for (const auto &c : cases) {
    capture.clear();
    const Answer a = Call(o, c.method, c.text);
    // Nothing is answered: the caller gets the acknowledge with the handler's 1.
    ASSERT_TRUE(a.present) << c.text;
    EXPECT_EQ(a.header.length, 5u) << c.text;
    EXPECT_EQ(a.payload.substr(1), Words({1})) << c.text;
    EXPECT_EQ(capture.text(), c.printed) << c.text;
  }
  capture.clear();
  Call(o, "ConEvaluate", "g[1,");
  EXPECT_NE(capture.text().find("Error at line 1 col 5\n"), std::string::npos) << capture.text();
}

// Text printed for a caller below the system level shows its control characters other than line
// feed and tab as escapes: the Print method by its block's level, ConEvaluate and the built-in
// Print by the level the text ran at (here that of the evaluation that called).
TEST_F(IspMethods, TextBelowTheSystemLevelShowsItsControlCharactersAsEscapes) {
  const struct {
    const char *method;
    const char *text;
    uint8_t level;
    const char *printed;
  } cases[] = {
      {"Print", "a\rb\bc", 0, "a\rb\bc"},
      {"Print", "a\rb\bc", 1, "a\\rb\\bc"},
      {"Print", "\a\f\v\x1B[2J\x7F\x01 tab\tand\n \xE9", 1, "\\a\\f\\v\\x1B[2J\\x7F\\x01 tab\tand\n \xE9"},
      {"ConEvaluate", "ToSymbol[FromCharacterCode[{97, 13, 98}]]", 0, "\n a\rb\n"},
      {"ConEvaluate", "ToSymbol[FromCharacterCode[{97, 13, 98}]]", 1, "\n a\\rb\n"},
      {"ConEvaluate", "Print[ToSymbol[FromCharacterCode[{99, 8}]]]", 1, "c\\b\n\n Null\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    {
      // ConEvaluate runs a local caller's text at the system level unless the caller's own
      // evaluation runs lower.
      std::optional<ISP_EvaluationLevelScope> scope;
      if (std::strcmp(c.method, "ConEvaluate") == 0) scope.emplace(c.level, &o);
      Call(o, c.method, c.text, c.level);
    }
    EXPECT_EQ(capture.text(), c.printed) << c.method << " " << c.text << " at " << (int)c.level;
  }
}

// A text method's block whose text has no terminating zero inside the payload.
OBJSYS_MethodBlock *Unterminated(void *storage, const char *method, const char *text) {
  OBJSYS_MethodBlock *block = new (storage) OBJSYS_MethodBlock;
  const uint32_t length = (uint32_t)std::strlen(text);
  OBJSYS_InitBlock(block, method, OBJSYS_BlockHeaderSize + length, 0, 0, 0);
  std::memcpy(OBJSYS_GetBlockPayload(block), text, length);
  return block;
}

TEST_F(IspMethods, ATextThatDoesNotEndInsideTheBlockIsRefused) {
  for (const char *method : {"StringEvaluate", "NetEvaluate", "BinEvaluate", "ConEvaluate", "ToExpression", "Print"}) {
    alignas(8) uint8_t storage[64] = {};
    OBJSYS_MethodBlock *block = Unterminated(storage, method, "q = 1");
    OBJSYS_ObjectIdClass to = o, from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
    OBJSYS_MethodBlock *answer = nullptr;
    capture.clear();
    OBJSYS_CallMethodSyncId(&to, &from, block, &answer);
    ASSERT_NE(answer, nullptr) << method;
    EXPECT_EQ(reinterpret_cast<OBJSYS_ValueBlock *>(answer)->value, 0u) << method;  // the acknowledge of a failure
    OBJSYS_ReleaseBlock(answer);
    EXPECT_EQ(countOf(capture.text(), "Text argument does not end inside the method block.\n"), 1) << capture.text();
    EXPECT_EQ(Eval("q", o), "q") << method;
  }
}

TEST_F(IspMethods, ARawBlockThatCannotGrowIsGivenUp) {
  OBJSYS_MethodBlock *block = nullptr;
  ISP_Expression *list = ISP_EvaluateString("{1, 2}", &o);
  ASSERT_EQ(ISP_BuildDynamicRawBlock(list, &block), 1u);
  ISP_FreeExpressionDefine(list);
  EXPECT_EQ(block->length, 8u);
  capture.clear();
  EXPECT_EQ(ISP_DynamicGrowBlock(&block, 0xFFFFFFF0u), 0u);  // past what a block can hold
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(capture.text(), "Error, Administrator, Failed to reallocate memory for raw data block.\n");
}

}  // namespace
