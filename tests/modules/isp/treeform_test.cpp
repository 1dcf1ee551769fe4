// The tree form and the padded form: the tree's lines with the default and other options, wrappers inside trees and
// trees inside full forms, PaddedForm's options and messages, and numbers in their fields.
#include <cmath>
#include <string>

#include "kernel/memory/memory.h"
#include "modules/isp/tostring/tostring.h"
#include "pars_test.h"

namespace {

class IspTreeForm : public IspParseTest {
 protected:
  void SetUp() override {
    IspParseTest::SetUp();
    tree = ISP_SetTreeFormPrinter(ISP_ToStringTreeFormMode);
    padded = ISP_SetPaddedFormReader(ISP_SetPaddedForm);
  }
  void TearDown() override {
    ISP_SetTabbing(nullptr);
    ISP_SetNewLine(nullptr);
    ISP_SetTreeFormPrinter(tree);
    ISP_SetPaddedFormReader(padded);
    IspParseTest::TearDown();
  }
  // The printed text of the script text, and then what was reported.
  std::string Print(const char *text) {
    ISP_Expression *e = nullptr;
    if (!ISP_ToExpression(text, &e, nullptr, nullptr)) return "<unreadable>";
    return Print(e);
  }
  // The same for an expression made here.
  std::string Print(ISP_Expression *e) {
    const std::string text = TextOf(e);
    return text + Take();
  }
  // A writable copy of a built-in record, to stand as an argument.
  static ISP_Expression *Copy(uint8_t id) { return ISP_DynamicExpressionDefine(Record(id)); }
  static ISP_Expression *Padded(ISP_Expression *x, int32_t width) { return Call(ISP_IdPaddedForm, {x, Int(width)}); }
  static ISP_Expression *Zeros(ISP_Expression *x, int32_t width) {
    return Call(ISP_IdPaddedForm, {x, Int(width), Copy(ISP_IdTrue)});
  }

  ISP_TreeFormPrinter tree = nullptr;
  ISP_PaddedFormReader padded = nullptr;
};

const std::string Wrong(const char *name) {
  return std::string("Error, User, ") + name + ", Wrong number of arguments. (1 expected)\n";
}

TEST_F(IspTreeForm, LinesOfTheTree) {
  const struct {
    const char *text;
    std::string printed;
  } cases[] = {
      {"TreeForm[f[a, g[b], 1]]", "f\r\n[\r\n  a,\r\n  g\r\n  [\r\n    b\r\n  ],\r\n  1\r\n]"},
      {"TreeForm[x]", "x"},
      {"TreeForm[\"a b\"]", "\"a b\""},
      {"TreeForm[f[]]", "f\r\n[\r\n]"},
      {"TreeForm[f[x][y]]", "f\r\n[\r\n  x\r\n]\r\n[\r\n  y\r\n]"},
      {"TreeForm[{2.5, \"s\"}]", "List\r\n[\r\n  2.500000,\r\n  \"s\"\r\n]"},
      // A tree inside a tree starts again at the left margin; a full form stands on its line unindented.
      {"TreeForm[TreeForm[x]]", "x"},
      {"TreeForm[f[TreeForm[g[a]]]]", "f\r\n[\r\ng\r\n[\r\n  a\r\n]\r\n]"},
      {"TreeForm[f[FullForm[g[a, b]]]]", "f\r\n[\r\ng[a,b]\r\n]"},
      {"{1, TreeForm[f[a]]}", "List[1,f\r\n[\r\n  a\r\n]]"},
      {"TreeForm[f[a, b, c]]", "f\r\n[\r\n  a,\r\n  b,\r\n  c\r\n]"},
      // Wrappers without their argument leave their place empty.
      {"TreeForm[f[FullForm[], a]]", "f\r\n[\r\n,\r\n  a\r\n]" + Wrong("FullForm")},
      {"TreeForm[f[TreeForm[]]]", "f\r\n[\r\n\r\n]" + Wrong("TreeForm")},
      {"TreeForm[f[PaddedForm[]]]", "f\r\n[\r\n\r\n]" + Wrong("PaddedForm")},
      {"TreeForm[]", Wrong("TreeForm")},
  };
  for (const auto &c : cases) EXPECT_EQ(Print(c.text), c.printed) << c.text;
}

TEST_F(IspTreeForm, PrivateHeadsAndOtherOptions) {
  ISP_Expression *head = Sym("h");
  head->Flags |= ISP_FlagPrivate;
  EXPECT_EQ(Print(Call(ISP_IdTreeForm, {Call(Sym("f"), {Call(head, {Sym("secret")})})})), "f\r\n[\r\n<<  h>>\r\n]");

  ISP_SetTabbing("\t");
  ISP_SetNewLine("\n");
  EXPECT_EQ(Print("TreeForm[f[a, g[b]]]"), "f\n[\n\ta,\n\tg\n\t[\n\t\tb\n\t]\n]");
  char *tabbing = ISP_GetTabbing();
  EXPECT_STREQ(tabbing, "\t");
  MEM_FreeMem(&tabbing);
  ISP_SetTabbing(nullptr);  // back to the defaults
  ISP_SetNewLine(nullptr);
  EXPECT_EQ(Print("TreeForm[f[a]]"), "f\r\n[\r\n  a\r\n]");
}

TEST_F(IspTreeForm, ADeepTreePrintsWhole) {
  // Nesting is kept on the heap: as deep as the parser could never read, with empty indentation to keep it short.
  const int depth = 200000;
  ISP_Expression *e = Sym("x");
  for (int i = 0; i < depth; i++) e = Call(Sym("f"), {e});
  ISP_SetTabbing("");
  ISP_SetNewLine("\n");
  const std::string text = Print(Call(ISP_IdTreeForm, {e}));
  EXPECT_EQ(text.size(), (size_t)depth * 6 + 1);  // "f\n[\n" before and "\n]" after each level
  EXPECT_EQ(text.substr(0, 8), "f\n[\nf\n[\n");
}

TEST_F(IspTreeForm, PaddedFormOptions) {
  const struct {
    const char *text;
    std::string printed;
  } cases[] = {
      {"PaddedForm[{1, 22, 333}, 4]", "List[   1,  22, 333]"},
      {"PaddedForm[7, 3, True]", "007"},
      {"PaddedForm[7, 3, False]", "  7"},
      {"PaddedForm[{1, PaddedForm[2, 5], 3}, 3]", "List[  1,    2,  3]"},  // the outer width again after the inner
      {"{PaddedForm[1, 3, True], 2}", "List[001,2]"},
      {"PaddedForm[12, 5, Maybe]",
       "   12Error, User, PaddedForm, True|False expected as third argument to specify whether leading zeros should be "
       "printed or not.\n"},
      {"PaddedForm[x]", "x" + Wrong("PaddedForm")},
      {"PaddedForm[7, 2.0]", "7Error, User, PaddedForm, Integer expected.\n"},
      {"PaddedForm[7, 3, True, more]", "007"},
      {"TreeForm[PaddedForm[f[1, 22], 3]]", "f\r\n[\r\n    1,\r\n   22\r\n]"},
      {"PaddedForm[TreeForm[f[1]], 2]", "f\r\n[\r\n   1\r\n]"},
  };
  for (const auto &c : cases) EXPECT_EQ(Print(c.text), c.printed) << c.text;
}

TEST_F(IspTreeForm, NumbersInTheirFields) {
  const struct {
    ISP_Expression *e;
    std::string printed;
  } cases[] = {
      {Padded(Int(42), 5), "   42"},
      {Zeros(Int(42), 5), "00042"},
      {Padded(Int(-42), 5), "  -42"},
      {Zeros(Int(-42), 5), "-0042"},
      {Padded(Int(123456), 3), "123456"},  // never cut
      {Padded(Real(2.5), 10), "  2.500000"},
      {Zeros(Real(2.5), 10), "002.500000"},
      {Padded(Real(-2.5), 10), " -2.500000"},
      {Zeros(Real(-2.5), 10), "-02.500000"},
      {Padded(Real(2.5), 4), "2.50"},  // the field cuts fraction digits, down to the first
      {Padded(Real(2.5), 3), "2.5"},
      {Padded(Real(2.5), 1), "2.5"},
      {Padded(Real(123456.0), 5), "123456.0"},  // and never an integer digit
      {Padded(Real(-123456.0), 5), "-123456.0"},
      {Padded(Real(1.25), 70), std::string(62, ' ') + "1.250000"},  // every digit in a wide field
      {Padded(RealBits(0xFFF8000000000000ull), 20), "Indeterminate"},
      {Padded(Real(INFINITY), 12), "Infinity"},
      {Padded(Int(1), -5), "1"},  // a negative width is none
  };
  for (auto &c : cases) {
    const std::string text = Text(c.e);
    EXPECT_EQ(text, c.printed) << text;
    ISP_FreeExpressionDefine(c.e);
  }
  EXPECT_EQ(Take(), "");
  // A field is never wider than the limit.
  EXPECT_EQ(Print(Padded(Int(1), 100000)), std::string(ISP_PaddedFormMaxWidth - 1, ' ') + "1");
}

// Printed for reading back (as Put writes), a field keeps its width for Reals as for Integers,
// and a Real keeps every digit that gives its double back, whatever the field.
TEST_F(IspTreeForm, NumbersInTheirFieldsForReadingBack) {
  const struct {
    ISP_Expression *e;
    const char *printed;
  } cases[] = {
      {Padded(Real(1.5), 10), "       1.5"},
      {Zeros(Real(-2.5), 8), "-00002.5"},
      {Padded(Real(0.123456789), 3), "0.123456789"},
      {Padded(Real(2.5e-9), 10), "   2.5e-09"},
      {Padded(Int(7), 5), "    7"},
      {Call(ISP_IdList, {Padded(Real(1.5), 6), Real(0.1)}), "List[   1.5,0.1]"},
  };
  for (auto &c : cases) {
    char *text = nullptr;
    ASSERT_EQ(ISP_ToStringReadBack(c.e, &text), 1u);
    EXPECT_STREQ(text, c.printed);
    MEM_FreeMem(&text);
    ISP_FreeExpressionDefine(c.e);
  }
  EXPECT_EQ(Take(), "");
}

// A tree printed for reading back (as Save writes an object's data) keeps the Reals' digits and
// quotes the names that are no plain names; for display it shows a key as <key>.
TEST_F(IspTreeForm, TreesForReadingBackAndKeys) {
  ISP_Expression *data = Call(Sym("f"), {Real(0.123456789), Sym("a b"), Real(-0.0)});
  ISP_Expression *tree = Call(ISP_IdTreeForm, {data});
  char *text = nullptr;
  ASSERT_EQ(ISP_ToStringReadBack(tree, &text), 1u);
  EXPECT_STREQ(text, "f\r\n[\r\n  0.123456789,\r\n  ToSymbol[\"a b\"],\r\n  Times[-1,0.0]\r\n]");
  MEM_FreeMem(&text);
  EXPECT_EQ(Print(tree), "f\r\n[\r\n  0.123456,\r\n  a b,\r\n  0.000000\r\n]");
  EXPECT_EQ(Print("TreeForm[g[Get[\"f\", \"secret\", x]]]"),
            "g\r\n[\r\n  Get\r\n  [\r\n    \"f\",\r\n    <key>,\r\n    x\r\n  ]\r\n]");
}

}  // namespace
