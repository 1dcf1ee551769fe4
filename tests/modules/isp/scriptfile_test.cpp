// Tests of script files: plain and scrambled files, line and column of syntax errors, SyntaxError through the evaluator seam, unreadable files.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/isp/pars/scramble.h"
#include "pars_test.h"

namespace {

// The key the scrambled fixture was written with.
const uint32_t FixtureKey = 0x2A5F0C91u;

std::string Fixture(const char *name) { return std::string(ENGINE_TEST_FIXTURES) + "/isp/" + name; }

// What the installed evaluator was given: the full form of each expression and its context.
struct Evaluated {
  std::vector<std::string> forms;
  std::vector<OBJSYS_ObjectIdClass *> contexts;
};
Evaluated &Seen() {
  static Evaluated seen;
  return seen;
}
uint32_t RecordEvaluation(ISP_Expression *expression, OBJSYS_ObjectIdClass *context) {
  char *text = nullptr;
  ISP_ToString(expression, &text);
  Seen().forms.push_back(text ? text : "<null>");
  Seen().contexts.push_back(context);
  if (text) MEM_FreeMem(&text);
  return 1;
}

class IspScriptFile : public IspParseTest {
 protected:
  void SetUp() override {
    IspParseTest::SetUp();
    Seen() = Evaluated();
  }
  void TearDown() override {
    ISP_SetScriptFileEvaluator(nullptr);
    IspParseTest::TearDown();
  }

  // Reads the file: its full form, or "<failed>" and what was printed.
  std::string Read(const std::string &name, uint32_t key = 0) {
    ISP_Expression *e = nullptr;
    capture.clear();
    const uint32_t ok = ISP_FileToExpression(name.c_str(), &e, key);
    const std::string printed = Take();
    if (!ok) return "<failed> " + printed;
    EXPECT_EQ(printed, "") << name;
    return TextOf(e);
  }

  // A file of these bytes in the working directory.
  static std::string Write(const char *name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
  }

  // The scrambled image of a text, as the writer makes it.
  static std::string Scramble(const std::string &text, uint32_t key) {
    const uint32_t marker = ISP_ScrambledFileMarker();
    std::string image = {(char)(marker >> 24), (char)(marker >> 16), (char)(marker >> 8), (char)marker};
    for (size_t i = 0; i < text.size(); i += 4) {
      uint32_t word = 0;
      for (size_t b = 0; b < 4 && i + b < text.size(); b++) word |= (uint32_t)(uint8_t)text[i + b] << (8 * b);
      const uint32_t scrambled = ISP_ScrambleWord(word, key);
      for (int b = 0; b < 4; b++) image += (char)(scrambled >> (8 * b));
    }
    return image;
  }
};

TEST_F(IspScriptFile, PlainFilesParseWhole) {
  EXPECT_EQ(Read(Fixture("plain.script")),
            "CompoundExpression[SetDelayed[f[x_],Power[x,2]],Set[values,List[1,2.500000,\"three\"]]]");
  // The key is only for scrambled files.
  EXPECT_EQ(Read(Fixture("plain.script"), 12345), Read(Fixture("plain.script")));
  EXPECT_EQ(Read(Fixture("empty.script")), "Null");
  EXPECT_EQ(Read(Fixture("comments.script")), "Null");
  // Files of 1 to 3 bytes are plain text, whatever they hold.
  EXPECT_EQ(Read(Write("one.script", "7")), "7");
  EXPECT_EQ(Read(Write("three.script", std::string("\xC3\xEF\x9B", 3))),
            "<failed> Error, User, ToExpression, General syntax error.\n"
            "Error, User, ToExpression, Syntax error in file \"three.script\" at line 1, column 1.\n");
  EXPECT_TRUE(Seen().forms.empty()) << "nothing is evaluated without an evaluator";
}

TEST_F(IspScriptFile, SyntaxErrorsNameFileLineAndColumn) {
  ISP_SetScriptFileEvaluator(RecordEvaluation);
  // The third line holds "]" after a tab and three characters: column 1 + 2 + 3. A carriage
  // return and a line feed end one line; a carriage return alone only starts the column again,
  // as the kernel's PARS_StrPos counts it.
  for (const char *name : {"tab_error.script", "crlf_error.script", "cr_error.script"}) {
    const std::string file = Fixture(name);
    const char *line = std::string(name) == "cr_error.script" ? "1" : "3";
    EXPECT_EQ(Read(file), "<failed> Error, User, ToExpression, Syntax, Unexpected error.\n"
                          "Error, User, ToExpression, Syntax error in file \"" + file + "\" at line " + line +
                              ", column 6.\n");
  }
  ASSERT_EQ(Seen().forms.size(), 3u);
  EXPECT_EQ(Seen().forms[0], "SyntaxError[\"" + Fixture("tab_error.script") + "\",3,6]");
  EXPECT_EQ(Seen().contexts[0], &ISP_GlobalContextId);
  // A failed balance pre-check stops at the start of the text.
  ISP_SetPerformBallanceCheck(1);
  EXPECT_EQ(Read(Write("open.script", "\n\tf[(a")),
            "<failed> Error, User, ToExpression, Parentheeses not ballanced\n"
            "Error, User, ToExpression, Bracket not ballanced\n"
            "Error, User, ToExpression, Syntax error in file \"open.script\" at line 1, column 1.\n");
  EXPECT_EQ(Seen().forms.back(), "SyntaxError[\"open.script\",1,1]");
}

TEST_F(IspScriptFile, ScrambledFiles) {
  ISP_SetScriptFileEvaluator(RecordEvaluation);
  // A file scrambled once, by the material fixed in the program, reads with its key in every run.
  EXPECT_EQ(Read(Fixture("scrambled.script"), FixtureKey), "Set[Scene,List[1,\"two\",Rule[three,4.500000]]]");
  // With another key it gives other bytes, which do not parse; no place in the file is named.
  const std::string wrong = Read(Fixture("scrambled.script"), FixtureKey + 1);
  EXPECT_EQ(wrong.rfind("<failed> ", 0), 0u) << wrong;
  EXPECT_EQ(wrong.find("Syntax error in file"), std::string::npos) << wrong;
  // A scrambled file with a syntax error: the parser's message alone, and nothing evaluated.
  EXPECT_EQ(Read(Write("error.script", Scramble("f[a", 99)), 99),
            "<failed> Error, User, ToExpression, Syntax, ']' expected, found end of text.\n");
  EXPECT_TRUE(Seen().forms.empty());
  // The marker alone, or with fewer than four bytes after it, is the empty text.
  for (size_t extra = 0; extra < 4; extra++)
    EXPECT_EQ(Read(Write("short.script", Scramble("", 5) + std::string(extra, 'x')), 5), "Null") << extra;
  // Bytes after the last whole word are ignored; texts of every length come back whole.
  for (const char *text : {"a", "ab", "abc", "abcd", "abcde", "{1, 2}"})
    EXPECT_EQ(Read(Write("text.script", Scramble(text, 0xFFFFFFFFu) + "zz"), 0xFFFFFFFFu),
              Form(text)) << text;
  // A restart of the language module does not prepare the material again.
  ISP_ParsCleanup();
  ASSERT_EQ(ISP_ParsStartup(), 1u);
  ASSERT_EQ(ISP_PrepareScrambler(), 1u);
  EXPECT_EQ(Read(Fixture("scrambled.script"), FixtureKey), "Set[Scene,List[1,\"two\",Rule[three,4.500000]]]");
}

TEST_F(IspScriptFile, WordTransformsUndoEachOther) {
  const uint32_t words[] = {0, 1, 0x20202020u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  const uint32_t keys[] = {0, 1, FixtureKey, 0xFFFFFFFFu};
  for (uint32_t key : keys)
    for (uint32_t word : words) {
      EXPECT_EQ(ISP_UnscrambleWord(ISP_ScrambleWord(word, key), key), word) << word << " " << key;
      EXPECT_NE(ISP_UnscrambleWord(ISP_ScrambleWord(word, key), key + 1), word) << word << " " << key;
    }
  const uint32_t marker = ISP_ScrambledFileMarker();
  const uint8_t bytes[4] = {(uint8_t)(marker >> 24), (uint8_t)(marker >> 16), (uint8_t)(marker >> 8), (uint8_t)marker};
  EXPECT_EQ(ISP_IsScrambledFileMarker(bytes), 1u);
  const uint8_t reversed[4] = {bytes[3], bytes[2], bytes[1], bytes[0]};
  EXPECT_EQ(ISP_IsScrambledFileMarker(reversed), 0u);
}

TEST_F(IspScriptFile, UnreadableFiles) {
  EXPECT_EQ(Read("missing.script"), "<failed> Error, User, ToExpression, Failed to open file \"missing.script\".\n");
  // Something that is no file does not read as an empty script.
  std::filesystem::create_directory("folder.script");
  EXPECT_EQ(Read("folder.script").rfind("<failed>", 0), 0u);
  // Nor does a file longer than 32 bits can count (its length reads as 0).
  {
    std::ofstream("huge.script") << "";
  }
  if (truncate("huge.script", (off_t)5 << 30) == 0) {
    EXPECT_EQ(Read("huge.script").rfind("<failed>", 0), 0u);
  }
  std::filesystem::remove("huge.script");
}

}  // namespace
