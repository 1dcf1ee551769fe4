// The priority token parser: longest match, priority hand-back, actions and their data, errors.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>
#include "support/capture.h"
#include "support/temp_dir.h"
#include "modules/parser/parser.h"

namespace {

// Every action call, as "<token tag>@<priority>#<data count>".
std::vector<std::string> calls;

// Returning 1 tells the parser to go on. A token without data words is tagged "-", so data[0] is
// read only when count is not 0.
uint32_t Record(const char **, const PARS_Word *data, uint32_t count, uint32_t priority, const PARS_CallRecord *) {
  std::string tag = count ? std::to_string(data[0]) : "-";
  calls.push_back(tag + "@" + std::to_string(priority) + "#" + std::to_string(count));
  return 1;
}

// A binary operator: parses its right operand at its own priority.
uint32_t Operator(const char **position, const PARS_Word *data, uint32_t count, uint32_t priority,
                  const PARS_CallRecord *call) {
  // Logging comes before the nested parse, so an operator stands in calls ahead of its right
  // operand.
  Record(position, data, count, priority, call);
  // A nested parse at the operator's own priority stops at a token of equal priority, so "1+2+3"
  // groups from the left, while in "1+2*3" the tighter "*" is still taken into the right operand.
  return PARS_ParsStringPriority(position, call->list, priority);
}

// One token list mixes text pointers, action pointers and plain numbers, so each is cast to the
// same word type.
#define W(x) ((PARS_Word)(x))

}  // namespace

TEST(Parser, LongestMatchAndLastOfEqualLength) {
  // Each entry is a text, an optional priority, an action and its data words, closed by 0; a
  // further 0 ends the list.
  const PARS_Word list[] = {W("a"), W(Record), 1, 0, W("ab"), W(Record), 2, 0, W("ab"), W(Record), 3, 0, 0};
  const char *text = "ab a";
  const char *position = text;
  // The log is shared by the tests in this file, so it is emptied before each parse.
  calls.clear();
  EXPECT_EQ(PARS_ParsStringPriority(&position, list, 100), 1u);
  // Tokens without a priority run at one below the call's, here 100 - 1 = 99.
  EXPECT_EQ(calls, (std::vector<std::string>{"3@99#1", "1@99#1"}));
  EXPECT_EQ(*position, 0);
}

TEST(Parser, PrioritiesHandBackTokensToTheEnclosingLevel) {
  // "+" binds looser (10) than "*" (5); digits have no priority of their own.
  const PARS_Word list[] = {W("+"), 10, W(Operator), 43,        0, W("*"), 5,      W(Operator),
                            42,     0,  W("1"),      W(Record), 1, 0,      W("2"), W(Record),
                            2,      0,  W("3"),      W(Record), 3, 0,      0};
  const char *position = "1*2+3";
  calls.clear();
  EXPECT_EQ(PARS_ParsStringPriority(&position, list, 100), 1u);
  // "1" at 99; "*" at 5 parses "2" at 4 and hands "+" back; "+" at 10 parses "3" at 9.
  EXPECT_EQ(calls, (std::vector<std::string>{"1@99#1", "42@5#1", "2@4#1", "43@10#1", "3@9#1"}));

  // A token of the call's own priority is not consumed.
  const char *at = "+3";
  calls.clear();
  // Stopping at such a token counts as success, which lets a nested operand return 1 and leave the
  // token to its caller.
  EXPECT_EQ(PARS_ParsStringPriority(&at, list, 10), 1u);
  EXPECT_TRUE(calls.empty());
  EXPECT_STREQ(at, "+3");
}

TEST(Parser, DataWordsAndEmptyTexts) {
  // The first 0 ends the data, so "x" passes two words, 7 and 9, and "y" passes none.
  const PARS_Word list[] = {W("x"), W(Record), 7, 9, 0, W("y"), W(Record), 0, 0};
  const char *position = " x\ty\n";
  calls.clear();
  EXPECT_EQ(PARS_ParsStringPriority(&position, list, 3), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"7@2#2", "-@2#0"}));
  for (const char *blank : {"", " \r\n\t"}) {
    const char *p = blank;
    calls.clear();
    EXPECT_EQ(PARS_ParsStringPriority(&p, list, 3), 1u);
    EXPECT_TRUE(calls.empty());
  }
}

TEST(Parser, Errors) {
  // PARS_SyntaxError is an action that fails. In "x;x" the position has already passed ";" when it
  // runs, so parsing stops at the second "x".
  const PARS_Word list[] = {W("x"), W(Record), 0, W(";"), W(PARS_SyntaxError), 0, 0};
  struct Case {
    const char *text;
    uint32_t priority;
    const char *message;
    const char *stop;
  } cases[] = {
      {"x y", 5, "Error, User, General syntax error\n", "y"},
      {"x", 1, "Error, User, Choosing higher token priority is not possible.\n", "x"},
      {"x;x", 5, "Error, User, Syntax error\n", "x"},
  };
  for (const Case &c : cases) {
    PrintCapture p;
    const char *position = c.text;
    EXPECT_EQ(PARS_ParsStringPriority(&position, list, c.priority), 0u) << c.text;
    EXPECT_EQ(p.text(), c.message) << c.text;
    EXPECT_STREQ(position, c.stop) << c.text;
  }
  PrintCapture p;
  const char *position = "  x";
  EXPECT_EQ(PARS_ParsStringPriority(&position, nullptr, 5), 0u);
  EXPECT_EQ(p.text(), "Error, User, No pars list given.\n");
  EXPECT_STREQ(position, "  x");  // no white space skipped before the check
}

TEST(Parser, FileErrorsGiveLineAndColumn) {
  const TempDir dir("parser");
  ASSERT_TRUE(dir.Made());
  std::string name = dir.Path("in.txt");
  FILE *f = fopen(name.c_str(), "wb");
  // In the third line the tab moves "x" to column 9, so the unknown "?" stands at column 11.
  fputs("x\nx x\n\tx ?\n", f);
  // Closing flushes the buffered text to disk before the parser opens the file.
  fclose(f);
  const PARS_Word list[] = {W("x"), W(Record), 0, 0};
  {
    PrintCapture p;
    EXPECT_EQ(PARS_ParsFilePriority(name.c_str(), list, 5), 0u);
    EXPECT_EQ(p.text(),
              "Error, User, General syntax error\nError, User, \"" + name + "\": Error after Line 3 Col 11\n");
  }
  {
    PrintCapture p;
    std::string missing = dir.Path("missing.txt");
    EXPECT_EQ(PARS_ParsFilePriority(missing.c_str(), list, 5), 0u);
    EXPECT_NE(p.text().find("Error, User, Failed to open file \"" + missing + "\".\n"), std::string::npos);
  }
}

TEST(Parser, TextOperations) {
  uint32_t line = 0, column = 0;
  const char *text = "ab\ncd\r\nx\ty";
  struct Case {
    int offset;
    uint32_t line, column;
  } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {7, 3, 1}, {9, 3, 10}, {10, 3, 11}};
  for (const Case &c : cases) {
    PARS_StrPos(text, text + c.offset, &line, &column, 8);
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
  }
  const char *position = "a b;c";
  // PARS_StrAt stops on the match and PARS_StrAfter just behind it; a failed search returns 0 and
  // leaves the position alone.
  EXPECT_EQ(PARS_StrAt(&position, ";"), 1u);
  EXPECT_STREQ(position, ";c");
  EXPECT_EQ(PARS_StrAfter(&position, ";"), 1u);
  EXPECT_STREQ(position, "c");
  EXPECT_EQ(PARS_StrAt(&position, ";"), 0u);
  EXPECT_STREQ(position, "c");
}
