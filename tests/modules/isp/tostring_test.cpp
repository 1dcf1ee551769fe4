// Tests of the full-form printer: atom texts, compounds, wrappers, raw data, object atoms, read-back Reals.
#include "modules/isp/tostring/tostring.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "isp_test.h"
#include "kernel/gui/guistring.h"
#include "modules/objsys/path/path.h"
#include "support/objsys_setup.h"

namespace {

// Builds expressions by hand, prints them and compares the text, and in many tests also what was
// reported meanwhile. Text leaves its expression to the caller, who frees it, while expressions
// given to TextOf are not freed afterwards. Take hands out the pending reports and empties them,
// so each check sees only what came since the last one. The tree and padded printers are hooks
// shared by the whole program: the fixture takes them out before a test and puts them back after
// it, and a test that needs one installs a fake.
class IspPrint : public IspCoreTest {
 protected:
  void SetUp() override {
    // The base comes first here and last in TearDown, so the hooks are changed only while the base
    // fixture is set up.
    IspCoreTest::SetUp();
    // These tests print the wrappers without the tree and padded printers, whatever is installed.
    tree = ISP_SetTreeFormPrinter(nullptr);
    // Both setters return the hook that was installed before, which is the only record of it and
    // has to be kept for TearDown.
    padded = ISP_SetPaddedFormReader(nullptr);
  }
  // Tests may install fakes and leave them in place, because both hooks are overwritten here with
  // the saved ones. Without this a fake would go on printing in later tests of the same program.
  void TearDown() override {
    ISP_SetTreeFormPrinter(tree);
    ISP_SetPaddedFormReader(padded);
    IspCoreTest::TearDown();
  }
  // A head (user symbol or writable copy of a record) that carries the Private bit.
  static ISP_Expression *Private(ISP_Expression *head) {
    // The flag must go on what this call returns and not on the argument: set directly on a
    // built-in record it would make that head private for every later test.
    head = ISP_DynamicExpressionDefine(head);
    head->Flags |= ISP_FlagPrivate;
    return head;
  }

  // The hooks found by SetUp; null is a valid value and means that none was installed.
  ISP_TreeFormPrinter tree = nullptr;
  ISP_PaddedFormReader padded = nullptr;
};

// Nesting is printed by plain recursion, but some rows leave it: FullForm prints its first
// argument and drops the others, a private Raw shows the word Private for its digits, and a
// private head hides its arguments as well. An Object whose first or third part is 0 prints
// InvalidObject without any report.
TEST_F(IspPrint, FullFormOfAtomsAndCompounds) {
  struct Case {
    ISP_Expression *e;
    const char *text;
  } cases[] = {
      {Int(0), "0"},
      {Int(-5), "-5"},
      {Int(INT32_MIN), "-2147483648"},
      {Real(0.1), "0.100000"},
      {Real(2.5), "2.500000"},
      {Real(3.14159), "3.141589"},  // its double lies just below: digits are cut, not rounded
      {Real(2.0 / 3.0), "0.666666"},
      {Real(-2.25), "-2.250000"},
      {Real(-0.0), "0.000000"},
      {Real(1e20), "100000000000000000000.000000"},
      {Real(1e-7), "0.000000"},
      {RealBits(0xFFF8000000000000ull), "Indeterminate"},
      {Real(INFINITY), "Infinity"},
      {Real(-INFINITY), "-Infinity"},
      {Str("a\nb\tc\"d\\e"), "\"a\\nb\\tc\\\"d\\\\e\""},
      {Str("\r\f\v\b\a"), "\"\\r\\f\\v\\b\\a\""},
      {Str("\x01\xC8"), "\"\x01\xC8\""},
      {Str(""), "\"\""},
      {Sym("x"), "x"},
      {Sym("a b[\""), "a b[\""},  // names print as stored, unquoted
      {Record(ISP_IdNull), "Null"},
      {Call(Sym("f")), "f[]"},
      {Call(ISP_IdList), "List[]"},
      {Call(ISP_IdList, {Int(1), Real(2.5), Sym("x")}), "List[1,2.500000,x]"},
      {Call(ISP_IdRule, {Sym("a"), Sym("b")}), "Rule[a,b]"},
      {Call(Call(Sym("f"), {Sym("x")}), {Sym("y")}), "f[x][y]"},
      {Call(ISP_IdList, {Call(ISP_IdList, {Int(1)}), Call(ISP_IdList, {Call(ISP_IdList)})}),
       "List[List[1],List[List[]]]"},
      {Call(ISP_IdFullForm, {Call(ISP_IdFullForm, {Sym("x")})}), "x"},
      {Call(ISP_IdFullForm, {Sym("a"), Sym("b")}), "a"},
      {Call(ISP_IdInputForm, {Sym("x")}), "InputForm[x]"},
      {Call(ISP_IdTreeForm, {Sym("x")}), "TreeForm[x]"},              // no tree printer installed
      {Call(ISP_IdPaddedForm, {Int(7), Int(4)}), "PaddedForm[7,4]"},  // nor a padded one
      {Raw(Record(ISP_IdRational), {0, 171, 255}), "Raw[Rational,\"00ABFF\"]"},
      {Raw(Private(Record(ISP_IdRational)), {1, 2}), "Raw[Rational,Private]"},
      {Call(Private(Sym("h")), {Int(1), Int(2)}), "<<h>>"},
      {Call(ISP_IdObject, {Int(1), Real(5.0), Int(0)}), "InvalidObject"},
      {Call(ISP_IdObject, {Int(0), Real(5.0), Int(7)}), "InvalidObject"},
  };
  // Reports are not looked at row by row; the Take at the end of the test covers all rows
  // together.
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.e), c.text);
    ISP_FreeExpressionDefine(c.e);
  }
  // Raw data longer than one piece of digits.
  std::string bytes, digits;
  // 300 bytes give 600 digits. From i = 256 the byte values start again at 0, and the mask with
  // 255 makes the expected digits do the same. For i = 171 the upper half is 10 and the lower 11,
  // which gives "AB".
  for (uint32_t i = 0; i < 300; i++) {
    bytes += (char)i;
    digits += "0123456789ABCDEF"[(i & 255) >> 4];
    digits += "0123456789ABCDEF"[i & 15];
  }
  // The first byte is 0, so the data is passed as a std::string, which carries its length; a C
  // string would end at once.
  EXPECT_EQ(TextOf(Raw(Record(ISP_IdRational), bytes)), "Raw[Rational,\"" + digits + "\"]");
  // Nothing printed so far may have reported anything, the InvalidObject rows included.
  EXPECT_EQ(Take(), "");
}

// An Object made of Integer, Real and Integer is well formed even if it names nothing. With any
// other count or type of parts, as in these rows, it prints like an ordinary call and is reported.
// A wrapper without argument adds no text, so List[1,FullForm[]] keeps its comma and becomes
// "List[1,]".
TEST_F(IspPrint, MalformedPartsAreReportedAndTheTextGoesOn) {
  struct Case {
    ISP_Expression *e;
    const char *text;
    std::string report;
  } cases[] = {
      {Call(ISP_IdFullForm), "", "Error, User, FullForm, Wrong number of arguments. (1 expected)\n"},
      {Call(ISP_IdTreeForm), "", "Error, User, TreeForm, Wrong number of arguments. (1 expected)\n"},
      {Call(ISP_IdPaddedForm), "", "Error, User, PaddedForm, Wrong number of arguments. (1 expected)\n"},
      {Call(ISP_IdList, {Int(1), Call(ISP_IdFullForm)}), "List[1,]",
       "Error, User, FullForm, Wrong number of arguments. (1 expected)\n"},
      {Call(ISP_IdObject, {Int(1), Real(5.0)}), "Object[1,5.000000]",
       "Error, User, ToString, Invalid object identifier.\n"},
      {Call(ISP_IdObject, {Int(1), Int(5), Int(2)}), "Object[1,5,2]",
       "Error, User, ToString, Invalid object identifier.\n"},
      {Call(ISP_IdObject, {Int(1), Real(5.0), Int(2), Int(3)}), "Object[1,5.000000,2,3]",
       "Error, User, ToString, Invalid object identifier.\n"},
  };
  for (const Case &c : cases) {
    // Printing has to come before Take, since it is the printing that reports. Take also empties
    // the reports, so the next row starts with none.
    EXPECT_EQ(Text(c.e), c.text);
    EXPECT_EQ(Take(), c.report) << c.text;
    ISP_FreeExpressionDefine(c.e);
  }
  // The full form's own result tells a wrapper without argument from everything else.
  ISP_Expression *bare = Call(ISP_IdFullForm, {Call(ISP_IdFullForm)});
  // The same empty wrapper one level down: the list around it still has text of its own, so the
  // result is 1 and not 0.
  ISP_Expression *inside = Call(ISP_IdList, {Call(ISP_IdFullForm)});
  GUI_StringClass builder;
  // The outer FullForm passes on the 0 of the inner one.
  EXPECT_EQ(ISP_ToStringFullForm(bare, &ISP_GlobalContextId, &builder), 0u);
  EXPECT_EQ(ISP_ToStringFullForm(inside, &ISP_GlobalContextId, &builder), 1u);
  // Both calls used one builder that was not cleared in between, so this text also shows that the
  // first call added nothing.
  EXPECT_STREQ(builder.GetData(), "List[]");
  // The reports of these two calls are dropped unread; their wording is checked in the table
  // above.
  Take();
  ISP_FreeExpressionDefine(bare);
  ISP_FreeExpressionDefine(inside);
}

// An atom is written after the prefix and gives 1. A compound gives 0 and leaves the builder
// untouched, prefix included, so that a caller can go on to print it in another way.
TEST_F(IspPrint, AtomTextWithPrefix) {
  struct Case {
    ISP_Expression *e;
    uint32_t result;
    const char *text;
  } cases[] = {
      {Int(5), 1, "> 5"},
      {Str("s"), 1, "> \"s\""},
      {Sym("x"), 1, "> x"},
      {Raw(Record(ISP_IdComplex), {16}), 1, "> Raw[Complex,\"10\"]"},
      {Call(ISP_IdObject, {Int(1), Real(0.0), Int(0)}), 1, "> InvalidObject"},
      {Call(Sym("f")), 0, ""},
      {Call(ISP_IdList, {Int(1)}), 0, ""},
      {Call(ISP_IdObject, {Int(1)}), 0, ""},
  };
  for (const Case &c : cases) {
    // A new builder for each row, because the check for an untouched builder needs one that was
    // empty before.
    GUI_StringClass builder;
    EXPECT_EQ(ISP_AtomToString(c.e, &ISP_GlobalContextId, &builder, "> "), c.result) << c.text;
    // A builder that never got any text may return null, which EXPECT_STREQ does not take as equal
    // to "".
    EXPECT_STREQ(builder.GetData() ? builder.GetData() : "", c.text);
    ISP_FreeExpressionDefine(c.e);
  }
  // Only Object[1] reports. The compounds f[] and List[1] are refused silently, and so is the
  // well-formed Object with a 0 in it printed silently.
  EXPECT_EQ(Take(), "Error, User, ToString, Invalid object identifier.\n");
}

// Quotes around the prefix make an empty one visible in the result. The expression received is the
// argument of TreeForm and not the whole call, so its Data is the name x.
uint32_t FakeTree(const ISP_Expression *e, OBJSYS_ObjectIdClass *, GUI_StringClass *builder, const char *prefix,
              uint32_t) {
  builder->AddString("<tree '").AddString(prefix).AddString("' ").AddString(e->Data).AddString(">");
  return 1;
}
// An Integer carries its value in Length, so Int(5) sets a width of 5. Without an option the width
// is 0 and the result is 0, and the number must still be printed, as "7".
uint32_t FakePadded(const ISP_Expression *option, GUI_StringClass *builder) {
  builder->SetWidth(option ? option->Length : 0);
  return option != nullptr;
}
// Returns 1 like a printer that succeeded, so the loss of the earlier text can be noticed only
// through the builder.
uint32_t LosingTree(const ISP_Expression *, OBJSYS_ObjectIdClass *, GUI_StringClass *builder, const char *, uint32_t) {
  builder->Clear();  // as a builder that could not grow gives its text up
  builder->AddString("tail");
  return 1;
}

// The width applies to each number and not to the list: with width 5, 1 gets four spaces and 22
// gets three, while brackets and commas stay unpadded.
TEST_F(IspPrint, WrappersHandOverToTheirPrinters) {
  ISP_SetTreeFormPrinter(FakeTree);
  ISP_SetPaddedFormReader(FakePadded);
  struct Case {
    ISP_Expression *e;
    const char *text;
  } cases[] = {
      {Call(ISP_IdList, {Call(ISP_IdTreeForm, {Sym("x")}), Int(1)}), "List[<tree '' x>,1]"},
      {Call(ISP_IdPaddedForm, {Call(ISP_IdList, {Int(1), Int(22)}), Int(5)}), "List[    1,   22]"},
      // The outer width is back after the wrapper.
      {Call(ISP_IdList, {Call(ISP_IdPaddedForm, {Int(7), Int(3)}), Int(8)}), "List[  7,8]"},
      {Call(ISP_IdPaddedForm, {Int(7)}), "7"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.e), c.text);
    ISP_FreeExpressionDefine(c.e);
  }
  // A text that lost a part is no text at all.
  ISP_SetTreeFormPrinter(LosingTree);
  // The 1 stands before the tree so that the builder already holds text when LosingTree clears it.
  ISP_Expression *e = Call(ISP_IdList, {Int(1), Call(ISP_IdTreeForm, {Sym("x")})});
  // A value other than null, so that the check below proves that the failing call itself sets the
  // pointer. It is never read through or freed.
  char *text = reinterpret_cast<char *>(1);
  EXPECT_EQ(ISP_ToString(e, &text), 0u);
  EXPECT_EQ(text, nullptr);
  ISP_FreeExpressionDefine(e);
  // The lost text shows only in the result 0 and the null pointer; no report is made.
  EXPECT_EQ(Take(), "");
}

// Display cuts a Real after six decimals, but here the text must give back the same double: 2.0 /
// 3.0 needs sixteen digits. A whole number keeps its ".0", which tells 5.0 from the Integer 5.
TEST_F(IspPrint, RealsForReadingBack) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {
      {0.1, "0.1"},
      {3.14159, "3.14159"},
      {5.0, "5.0"},
      {-0.0, "Times[-1,0.0]"},  // "-0.0" would read as Minus[0.0], which is +0.0
      {1e20, "1e+20"},
      {1e-7, "1e-07"},
      {2.0 / 3.0, "0.6666666666666666"},
      {123456789012.0, "123456789012.0"},
      {5e-324, "5e-324"},
  };
  for (const Case &c : cases) {
    ISP_Expression *e = Real(c.value);
    char *text = nullptr;
    // Stops the test on failure, since the lines below read the text.
    ASSERT_EQ(ISP_ToStringReadBack(e, &text), 1u);
    EXPECT_STREQ(text, c.text);
    // The text of -0.0 is a call and no number, so strtod would give +0.0 for it. For zeros the
    // comparison is therefore left to the text alone.
    const double back = c.value == 0.0 ? c.value : std::strtod(text, nullptr);
    // Compares the bits, so a result that is off in the last place fails.
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << text;
    // The text belongs to the caller and goes back through MEM_FreeMem.
    MEM_FreeMem(&text);
    ISP_FreeExpressionDefine(e);
  }
  // The rule for Reals also holds inside a list, while strings and Integers print as for display
  // and a NaN prints by name.
  ISP_Expression *list = Call(ISP_IdList, {Real(0.1), Str("q"), Int(3), RealBits(0xFFF8000000000000ull)});
  char *text = nullptr;
  ASSERT_EQ(ISP_ToStringReadBack(list, &text), 1u);
  EXPECT_STREQ(text, "List[0.1,\"q\",3,Indeterminate]");
  MEM_FreeMem(&text);
  ISP_FreeExpressionDefine(list);
}

// For reading back, a symbol whose name the parser would not read as that one symbol is
// written as ToSymbol["name"]; for display every name stands as it is.
TEST_F(IspPrint, SymbolNamesForReadingBack) {
  // The place of a character counts: x_1 stays bare, but _x and 1a are wrapped. Inside ToSymbol
  // the name is escaped like any string, so a line feed becomes \n.
  const struct {
    const char *name;
    const char *readBack;
  } cases[] = {
      {"plain", "plain"},
      {"x_1", "x_1"},
      {"a b", "ToSymbol[\"a b\"]"},
      {"x]; System[\"touch planted\"]; [", "ToSymbol[\"x]; System[\\\"touch planted\\\"]; [\"]"},
      {"line\nfeed", "ToSymbol[\"line\\nfeed\"]"},
      {"c;d", "ToSymbol[\"c;d\"]"},
      {"", "ToSymbol[\"\"]"},
      {"_x", "ToSymbol[\"_x\"]"},
      {"1a", "ToSymbol[\"1a\"]"},
      {"<key>", "ToSymbol[\"<key>\"]"},
  };
  for (const auto &c : cases) {
    // The name is used as head and as argument, so both places are checked at once: "a b" must
    // give ToSymbol["a b"][ToSymbol["a b"]], and a b[a b] for display.
    ISP_Expression *e = Call(Sym(c.name), {Sym(c.name)});
    char *text = nullptr;
    ASSERT_EQ(ISP_ToStringReadBack(e, &text), 1u);
    EXPECT_EQ(std::string(text), std::string(c.readBack) + "[" + c.readBack + "]");
    MEM_FreeMem(&text);
    EXPECT_EQ(Text(e), std::string(c.name) + "[" + c.name + "]");
    ISP_FreeExpressionDefine(e);
  }
}

// The key argument of Get and Encode shows as <key> wherever a call is printed for display, what
// ever the argument is; the other arguments, and calls of other heads, print as they are.
TEST_F(IspPrint, KeysAreNeverShown) {
  // The place decides and not the content: the second argument of Get and the third of Encode are
  // replaced. Encode["a","secret"] has no third argument, so both of its strings are printed.
  struct Case {
    ISP_Expression *e;
    const char *text;
  } cases[] = {
      {Call(ISP_IdGet, {Str("f"), Str("secret"), Call(ISP_IdMinus, {})}), "Get[\"f\",<key>,Minus[]]"},
      {Call(ISP_IdGet, {Str("f"), Int(1234)}), "Get[\"f\",<key>]"},
      {Call(ISP_IdGet, {Call(ISP_IdMinus, {}), Call(Sym("g"), {Str("secret")})}), "Get[Minus[],<key>]"},
      {Call(ISP_IdGet, {Str("f")}), "Get[\"f\"]"},
      {Call(ISP_IdEncode, {Str("a"), Str("b"), Str("secret"), Int(4)}), "Encode[\"a\",\"b\",<key>,4]"},
      {Call(ISP_IdEncode, {Str("a"), Str("secret")}), "Encode[\"a\",\"secret\"]"},
      {Call(ISP_IdList, {Call(ISP_IdEncode, {Str("a"), Str("b"), Int(77)}), Str("secret")}),
       "List[Encode[\"a\",\"b\",<key>],\"secret\"]"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.e), c.text);
    ISP_FreeExpressionDefine(c.e);
  }
}

TEST_F(IspPrint, ObjectPathsAreQuoted) {
  // Core, base class and running base build on each other in this order, and the end of the test
  // takes them down the other way round.
  ASSERT_EQ(ObjsysCreateCore(), 1u);
  ASSERT_EQ(ObjsysAddBaseClass(), 1u);
  OBJSYS_ObjectRecord *root = nullptr;
  ASSERT_EQ(ObjsysStartBase(&root), 1u);
  // An object name may hold quotes and brackets; printed inside GetObject["..."] they must not
  // end the string and turn into script text.
  const char *name = "a\"];Print[\"b";
  // The line holds the name and the class with a space between them, so the name itself contains
  // no space.
  ASSERT_EQ(ObjsysCall(root, "AddObject", (std::string(name) + " BaseClass").c_str()), 1u);
  OBJSYS_ObjectIdClass start = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id;
  // The path starts with Root, although the search also starts there; the printed path has the
  // same form.
  ASSERT_EQ(OBJSYS_GetObjectByPath(&start, (std::string("Root/") + name).c_str(), &id), 1u);

  ISP_Expression *child = ISP_CreateObject(&id);
  ISP_Expression *top = ISP_CreateObject(&start);
  // Only the two quotes of the name get a backslash. The bracket and the semicolon need none, as
  // they stay inside the string.
  EXPECT_EQ(TextOf(child), "GetObject[\"Root/a\\\"];Print[\\\"b\"]");
  EXPECT_EQ(TextOf(top), "GetObject[\"Root\"]");
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(ObjsysStopBase(), 1u);
  EXPECT_EQ(ObjsysDestroyCore(), 1u);
}

}  // namespace
