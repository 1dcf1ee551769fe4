// Tests of the parser: operators and priorities, markers, comments, atoms, messages with their positions, depth, normalisation and locale.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pars_test.h"

namespace {

using IspParse = IspParseTest;

std::string Repeat(const std::string &part, size_t count) {
  std::string out;
  out.reserve(part.size() * count);
  for (size_t i = 0; i < count; i++) out += part;
  return out;
}

TEST_F(IspParse, TextsGiveTheirFullForm) {
  struct Case {
    const char *text;
    const char *form;
  } cases[] = {
      // Empty texts.
      {"", "Null"},
      {" \t\r\n ", "Null"},
      {"/* a /* nested */ comment */\n", "Null"},
      // Priorities and associativity.
      {"a-b+c", "Plus[Minus[a,b],c]"},
      {"a+b-c", "Plus[a,Minus[b,c]]"},
      {"a-b-c", "Minus[Minus[a,b],c]"},
      {"a/b*c", "Times[Divide[a,b],c]"},
      {"a*b/c", "Times[a,Divide[b,c]]"},
      {"-a^2", "Power[Minus[a],2]"},
      {"2^3^4", "Power[2,Power[3,4]]"},
      {"a=b=c", "Set[a,Set[b,c]]"},
      {"a*-b", "Times[a,Minus[b]]"},
      {"-f[x]", "Minus[f[x]]"},
      {"a->b|c", "Rule[a,Alternatives[b,c]]"},
      {"a- -b", "Minus[a,Minus[b]]"},
      {"a==-b", "Equal[a,Minus[b]]"},
      {"a:=b:>c-->d", "SetDelayed[a,RuleDelayed[b,RuleEvaluated[c,d]]]"},
      {"a||b&&!c", "Or[a,And[b,Not[c]]]"},
      {"a===b=!=c", "UnsameQ[SameQ[a,b],c]"},
      {"a<b<=c>d>=e!=f", "Unequal[GreaterEqual[Greater[LessEqual[Less[a,b],c],d],e],f]"},
      {"a'b%c", "Context[a,Part[b,c]]"},
      {"(a+b)*c", "Times[Plus[a,b],c]"},
      // Patterns and slots.
      {"x:_", "Pattern[x,Blank[]]"},
      {"x:_Integer", "Pattern[x,Blank[Integer]]"},
      {"x:__", "Pattern[x,BlankSequence[]]"},
      {"x:___", "Pattern[x,BlankNullSequence[]]"},
      {"_f[x]", "Blank[f][x]"},
      {"x_", "x_"},
      {"_*a", "Times[Blank[],a]"},
      {"#", "Slot[]"},
      {"#1", "Slot[1]"},
      {"#+1", "Slot[Plus[1]]"},
      {"##2", "SlotSequence[2]"},
      {"f[#]", "f[Slot[]]"},
      // Compound expressions.
      {"a;", "CompoundExpression[a,Null]"},
      {"a;;b", "CompoundExpression[a,Null,b]"},
      {"a;b;c", "CompoundExpression[a,b,c]"},
      {"(a;b);c", "CompoundExpression[a,b,c]"},
      {"a;(b;c)", "CompoundExpression[a,CompoundExpression[b,c]]"},
      {"((a;b;);c);d", "CompoundExpression[a,b,Null,c,d]"},
      {"f[a;]", "f[CompoundExpression[a,Null]]"},
      {"CompoundExpression[x]", "CompoundExpression[x,Null]"},
      {"g[CompoundExpression[x]]", "g[CompoundExpression[x,Null]]"},
      {"CompoundExpression[True]", "CompoundExpression[True,Null]"},
      {"a;-b", "CompoundExpression[a,Minus[b]]"},
      // A trailing operator before "]", "}" or the end.
      {"a+", "Plus[a]"},
      {"f[a*]", "f[Times[a]]"},
      {"{a^}", "List[Power[a]]"},
      {"-", "Minus[]"},
      // Calls and lists.
      {"f[]", "f[]"},
      {"{}", "List[]"},
      {"f[a][b,c]", "f[a][b,c]"},
      {"{1,{2},f[{}]}", "List[1,List[2],f[List[]]]"},
      {"Plus[1, True]", "Plus[1,True]"},
      // Numbers.
      {"010", "8"},
      {"09", "9.000000"},
      {"0x1F", "31"},
      {"0", "0"},
      {"1.", "1.000000"},
      {"1e3", "1000.000000"},
      {".5", "0.500000"},
      {"2.5E-1", "0.250000"},
      {"0x1.8p1", "3.000000"},
      {"2147483647", "2147483647"},
      {"3000000000", "2147483647"},
      {"0xFFFFFFFF", "2147483647"},
      {"99999999999999999999999", "2147483647"},
      // Strings.
      {"\"\\q\"", "\"q\""},
      {"\"a\\\"b\"", "\"a\\\"b\""},
      {"\"(]/*\"", "\"(]/*\""},
      // Comments.
      {"a /* x /* y */ z */ + b", "Plus[a,b]"},
      {"f[a/**/,b]", "f[a,b]"},
  };
  for (const Case &c : cases) EXPECT_EQ(Form(c.text), c.form) << "text: " << c.text;
}

TEST_F(IspParse, FailuresReportTheirMessageAndStop) {
  const std::string general = "Error, User, ToExpression, General Syntax, ";
  const std::string syntax = "Error, User, ToExpression, Syntax, ";
  struct Case {
    const char *text;
    std::string messages;
    long stop;
  } cases[] = {
      {"f[#, 1]", general + "Operator expected, found ,.\n", 3},
      {"(a+)", general + "Operator expected, found ).\n", 3},
      {"()", general + "Operator expected, found ).\n", 1},
      {"f[a,]", syntax + "Operator expected, found ']'.\n", 4},
      {"{a,}", syntax + "Operator expected, found '}'.\n", 3},
      {"{,a}", general + "Operator expected, found ,.\n", 1},
      {"a,b", syntax + "end of text expected, found ','.\n", 1},
      {"a]", syntax + "Unexpected error.\n", 1},
      {"a)", syntax + "Unexpected error.\n", 1},
      {"a}", syntax + "Unexpected error.\n", 1},
      {"(a]", syntax + "')' expected, found ']'.\n", 2},
      {"(a}", syntax + "')' expected, found '}'.\n", 2},
      {"(a,b)", syntax + "')' expected, found ','.\n", 2},
      {"f[a)", syntax + "']' expected, found ')'.\n", 3},
      {"f[a}", syntax + "']' expected, found '}'.\n", 3},
      {"{a)", syntax + "'}' expected, found ')'.\n", 2},
      {"{a]", syntax + "'}' expected, found ']'.\n", 2},
      {"(a", syntax + "')' expected, found end of text.\n", 2},
      {"f[a", syntax + "']' expected, found end of text.\n", 3},
      {"{a", syntax + "'}' expected, found end of text.\n", 2},
      {"a(b)", general + "Operand expected, found (.\n", 1},
      {"a{b}", general + "Operand expected, found {.\n", 1},
      {"[a]", general + "Operator expected, found [.\n", 0},
      // Operator positions that hold no infix operator fail without a message of their own.
      {"a--b", "", 1},
      {"a=!b", "", 1},
      {"a&b", "", 1},
      {"a!b", "", 1},
      {"a b", "", 2},
      {"2x", "", 1},
      {"123abc", "", 3},
      {"a\"s\"", "", 1},
      // Atoms.
      {"@", "Error, User, ToExpression, General syntax error.\n", 0},
      {"a+.", "Error, User, ToExpression, General syntax error.\n", 2},
      {"\v5", "Error, User, ToExpression, General syntax error.\n", 0},
      {"f[\"ab", "Error, User, ToExpression, Syntax error: Ending \" missing for string constant.\n", 2},
      {"\"ab\\\"", "Error, User, ToExpression, Syntax error: Ending \" missing for string constant.\n", 0},
      {"\"ab\\", "Error, User, ToExpression, Syntax error: Ending \" missing for string constant.\n", 0},
      // Comments.
      {"a */ b", "Error, User, Begin of comment (\"/*\") missing.\n", 2},
      {"a*/*c*/b", "Error, User, Begin of comment (\"/*\") missing.\n", 1},
      {"a /* b", "Error, User, End of comment (\"*/\") missing.\n", 6},
      {"a /* /* b */", "Error, User, End of comment (\"*/\") missing.\n", 12},
      {"a /*", "Error, User, End of comment (\"*/\") missing.\n", 4},
  };
  for (const Case &c : cases) {
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.ok, 0u) << "text: " << c.text;
    EXPECT_EQ(parsed.messages, c.messages) << "text: " << c.text;
    EXPECT_EQ(parsed.stop, c.stop) << "text: " << c.text;
  }
}

TEST_F(IspParse, BalancePreCheckWhenSwitchedOn) {
  const std::string error = "Error, User, ToExpression, ";
  struct Case {
    const char *text;
    std::string messages;
  } cases[] = {
      {"f[\"(\"]", error + "Parentheeses not ballanced\n"},
      {"f[(a", error + "Parentheeses not ballanced\n" + error + "Bracket not ballanced\n"},
      {"{{a}", error + "Brace not ballanced\n"},
      {"a)(", error + "Parentheeses closed without opending '(' .\n"},
      {"a]", error + "Bracket closed without opending '[' .\n"},
      {"}", error + "Brace closed without opending '{' .\n"},
      {"a */", error + "Comment closed without previous comment open.\n"},
  };
  ISP_SetPerformBallanceCheck(1);
  for (const Case &c : cases) {
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.ok, 0u) << "text: " << c.text;
    EXPECT_EQ(parsed.messages, c.messages) << "text: " << c.text;
    EXPECT_EQ(parsed.stop, 0) << "text: " << c.text;
  }
  // Brackets inside a comment do not count; a text that passes is parsed as usual.
  EXPECT_EQ(Form("/* ( */ f[(a)]"), "f[a]");
  EXPECT_EQ(Form("/* a"), "<failed at 4> Error, User, End of comment (\"*/\") missing.\n");
  // Off, the same text is reported by the parser itself.
  ISP_SetPerformBallanceCheck(0);
  EXPECT_EQ(Form("f[(a"), "<failed at 4> Error, User, ToExpression, Syntax, ')' expected, found end of text.\n");
}

TEST_F(IspParse, AtomsCarryTheirFlagsAndData) {
  ISP_Expression *e = nullptr;
  ASSERT_EQ(ISP_ToExpression("{7, 2.5, \"s\", name, True, Pi, pi}", &e, nullptr, nullptr), 1u);
  ISP_Expression *integer = e->Args, *real = integer->Next, *text = real->Next, *symbol = text->Next,
                 *truth = symbol->Next, *pi = truth->Next, *lower = pi->Next;
  EXPECT_EQ(integer->Flags, 0x0304);
  EXPECT_EQ(ISP_GetInteger(integer), 7);
  EXPECT_EQ(real->Flags, 0x0304);
  EXPECT_EQ(ISP_GetReal(real), 2.5);
  EXPECT_EQ(text->Flags, 0x0200);
  EXPECT_STREQ(text->Data, "s");
  EXPECT_EQ(text->Length, 2u);
  EXPECT_EQ(symbol->Flags, 0x0400);
  EXPECT_STREQ(symbol->Data, "name");
  EXPECT_EQ(symbol->Length, 5u);
  EXPECT_EQ(symbol->Head, Record(ISP_IdSymbol));
  // A static built-in stands for itself, but as an argument a writable copy of it is linked.
  EXPECT_EQ(truth->SymbolId, ISP_IdTrue);
  EXPECT_EQ(ISP_IsStatic(truth), 0u);
  EXPECT_EQ(pi->SymbolId, ISP_IdPi);
  EXPECT_NE(pi, Record(ISP_IdPi));
  EXPECT_EQ(lower->SymbolId, 0);
  EXPECT_STREQ(lower->Data, "pi");
  ISP_FreeExpressionDefine(e);

  // Alone: the static True record itself; Pi a new node with every field of its record.
  ASSERT_EQ(ISP_ToExpression("True", &e, nullptr, nullptr), 1u);
  EXPECT_EQ(e, Record(ISP_IdTrue));
  ASSERT_EQ(ISP_ToExpression("Pi", &e, nullptr, nullptr), 1u);
  EXPECT_NE(e, Record(ISP_IdPi));
  EXPECT_EQ(ISP_IsStatic(e), 0u);
  EXPECT_EQ(e->SymbolId, ISP_IdPi);
  EXPECT_EQ(e->Data, Record(ISP_IdPi)->Data);
  ISP_FreeExpressionDefine(e);
  // Every occurrence of a user name is a node of its own; the nodes share the name's text, which
  // outlives them (a copy made after both are released still reads it).
  ASSERT_EQ(ISP_ToExpression("f[x, x]", &e, nullptr, nullptr), 1u);
  EXPECT_NE(e->Args, e->Args->Next);
  EXPECT_EQ(e->Args->Data, e->Args->Next->Data);
  EXPECT_EQ(e->Args->Flags, 0x0400);
  ISP_Expression *copy = ISP_DupExpressionDefine(e->Args);
  ISP_FreeExpressionDefine(e);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->Data, "x");
  ISP_FreeExpressionDefine(copy);
}

// ToSymbol of a literal name that is no plain name is read as that symbol itself, held or not:
// it is how such a symbol is written for reading back. Every other ToSymbol call stays a call.
TEST_F(IspParse, QuotedSymbolNamesReadAsTheirSymbols) {
  const struct {
    const char *text;
    const char *name;  // null: the call stays
  } cases[] = {
      {"ToSymbol[\"a b\"]", "a b"},
      {"ToSymbol[\"x]; System[\\\"rm\\\"]; [\"]", "x]; System[\"rm\"]; ["},
      {"ToSymbol[\"l\\nf\"]", "l\nf"},
      {"ToSymbol[\"\"]", ""},
      {"ToSymbol[\"_x\"]", "_x"},
      {"ToSymbol[\"plain\"]", nullptr},
      {"ToSymbol[\"a b\", 1]", nullptr},
      {"ToSymbol[x]", nullptr},
      {"ToSymbol[\"a b\"][1]", nullptr},
  };
  for (const auto &c : cases) {
    ISP_Expression *e = nullptr;
    ASSERT_EQ(ISP_ToExpression(c.text, &e, nullptr, nullptr), 1u) << c.text;
    const ISP_Expression *symbol = e->Head == Record(ISP_IdSymbol) ? e : nullptr;
    if (c.name) {
      ASSERT_NE(symbol, nullptr) << c.text;
      EXPECT_STREQ(symbol->Data, c.name);
      EXPECT_EQ(symbol->Args, nullptr);
      EXPECT_EQ(symbol->Flags, 0x0400) << c.text;
    } else {
      EXPECT_NE(e->Head, Record(ISP_IdSymbol)) << c.text;
    }
    ISP_FreeExpressionDefine(e);
  }
  EXPECT_EQ(Form("Hold[ToSymbol[\"a b\"], ToSymbol[\"ab\"]]"), "Hold[a b,ToSymbol[\"ab\"]]");
  EXPECT_EQ(Take(), "");
}

TEST_F(IspParse, StringEscapes) {
  ISP_Expression *e = nullptr;
  ASSERT_EQ(ISP_ToExpression("\"\\a\\b\\f\\n\\r\\t\\v\\q\\\\\\\"x\"", &e, nullptr, nullptr), 1u);
  EXPECT_EQ(std::string(e->Data), std::string("\a\b\f\n\r\t\vq\\\"x"));
  EXPECT_EQ(e->Length, 12u);
  ISP_FreeExpressionDefine(e);
}

// The Null of a trailing ";" is the shared static record: flattening a chain around it must
// never write into it.
TEST_F(IspParse, FlatteningLeavesStaticRecordsAlone) {
  for (const char *text : {"a;;b", "(a;);b", "(a;True);b", "((a;Null);b);c"}) {
    EXPECT_EQ(Parse(text).ok, 1u) << text;
    EXPECT_EQ(Record(ISP_IdNull)->Next, nullptr) << text;
    EXPECT_EQ(Record(ISP_IdTrue)->Next, nullptr) << text;
  }
  EXPECT_EQ(Form("(a;True);b"), "CompoundExpression[a,True,b]");
}

// Normalisation of a tree that did not come from the parser walks all of it.
TEST_F(IspParse, NormalizeAnyTree) {
  ISP_Expression *e = Call(ISP_IdList, {Call(Sym("f"), {Call(ISP_IdCompoundExpression, {Sym("x")})}),
                                        Call(ISP_IdCompoundExpression, {Call(ISP_IdCompoundExpression, {Sym("a"), Sym("b")}),
                                                                         Sym("c")})});
  ASSERT_EQ(ISP_NormalizeExpression(e), 1u);
  EXPECT_EQ(TextOf(e), "List[f[CompoundExpression[x,Null]],CompoundExpression[a,b,c]]");
  // The marks that lead normalisation through a parse result are gone from it afterwards.
  ASSERT_EQ(ISP_ToExpression("g[{a; b}, h[(c; d); e]][1]", &e, nullptr, nullptr), 1u);
  std::vector<ISP_Expression *> pending = {e};
  while (!pending.empty()) {
    ISP_Expression *n = pending.back();
    pending.pop_back();
    if (ISP_IsStatic(n)) continue;
    EXPECT_EQ(ISP_HasCompoundMark(n), 0u);
    if (n->Head) pending.push_back(n->Head);
    for (ISP_Expression *arg = n->Args; arg; arg = arg->Next) pending.push_back(arg);
  }
  EXPECT_EQ(TextOf(e), "g[List[CompoundExpression[a,b]],h[CompoundExpression[c,d,e]]][1]");
}

TEST_F(IspParse, StackOverflowBoundary) {
  const std::string overflow = "Error, User, ToExpression, Pop stack overflow. Too many nested operators used.\n";
  // 4093 nested parentheses around one operand parse; the 4094th opener fails where it stands.
  EXPECT_EQ(Form(Repeat("(", 4093) + "a" + Repeat(")", 4093)), "a");
  Parsed parsed = Parse(Repeat("(", 4094) + "a" + Repeat(")", 4094));
  EXPECT_EQ(parsed.messages, overflow);
  EXPECT_EQ(parsed.stop, 4093);
  // A prefix operator that overflows stops just after itself.
  EXPECT_EQ(Form(Repeat("-", 4093) + "a").substr(0, 6), "Minus[");
  parsed = Parse(Repeat("-", 4094) + "a");
  EXPECT_EQ(parsed.messages, overflow);
  EXPECT_EQ(parsed.stop, 4094);
  // Far deeper texts end with the same message, and everything built so far is released.
  parsed = Parse(Repeat("f[{", 50000));
  EXPECT_EQ(parsed.messages, overflow);
  parsed = Parse(Repeat("!(", 100000));
  EXPECT_EQ(parsed.messages, overflow);
}

// Left-nested results of any depth come from the stack's reductions alone: they are flattened,
// printed and released without recursion.
TEST_F(IspParse, LongChainsParseFlattenAndRelease) {
  const size_t count = 200000;
  ISP_Expression *e = nullptr;
  std::string text = "a" + Repeat(";a", count - 1);
  ASSERT_EQ(ISP_ToExpression(text.c_str(), &e, nullptr, nullptr), 1u);
  size_t arguments = 0;
  for (ISP_Expression *arg = e->Args; arg; arg = arg->Next) arguments++;
  EXPECT_EQ(arguments, count);
  ISP_FreeExpressionDefine(e);

  text = "a" + Repeat("+a", count - 1);
  ASSERT_EQ(ISP_ToExpression(text.c_str(), &e, nullptr, nullptr), 1u);
  EXPECT_EQ(Text(e).size(), count * 8 - 7);  // "Plus[" and ",a]" for every term but the first
  ISP_FreeExpressionDefine(e);

  text = Repeat("(", 3000) + "a" + Repeat(";a)", 3000);
  ASSERT_EQ(ISP_ToExpression(text.c_str(), &e, nullptr, nullptr), 1u);
  arguments = 0;
  for (ISP_Expression *arg = e->Args; arg; arg = arg->Next) arguments++;
  EXPECT_EQ(arguments, 3001u);
  ISP_FreeExpressionDefine(e);
}

// The text is only read: a constant one parses, and threads may share one text.
TEST_F(IspParse, ConstantTextsAndSharedTexts) {
  ISP_Expression *e = nullptr;
  ASSERT_EQ(ISP_ToExpression("UpdateFunction[]", &e, nullptr, nullptr), 1u);
  EXPECT_EQ(TextOf(e), "UpdateFunction[]");

  static const char shared[] = "f[x_, {1, 2.5, \"s\"}] := If[x > 0, x; y, -x]";
  std::vector<std::string> forms(4);
  std::vector<std::thread> threads;
  for (std::string &form : forms)
    threads.emplace_back([&form] {
      for (int i = 0; i < 200; i++) {
        ISP_Expression *result = nullptr;
        if (!ISP_ToExpression(shared, &result, nullptr, nullptr)) return;
        if (i == 0) form = Text(result);
        ISP_FreeExpressionDefine(result);
      }
    });
  for (std::thread &t : threads) t.join();
  for (const std::string &form : forms)
    EXPECT_EQ(form, "SetDelayed[f[x_,List[1,2.500000,\"s\"]],If[Greater[x,0],CompoundExpression[x,y],Minus[x]]]");
}

TEST_F(IspParse, RestartAndMissingTables) {
  ASSERT_EQ(ISP_ParsStartup(), 1u);  // a second start-up builds the trees afresh
  EXPECT_EQ(Form("a+b*c"), "Plus[a,Times[b,c]]");
  ISP_ParsCleanup();
  ISP_Expression *e = nullptr;
  const char *stop = nullptr;
  EXPECT_EQ(ISP_ToExpression("a", &e, nullptr, &stop), 0u);
  EXPECT_EQ(Take(), "Error, Administrator, ToExpression, The operator tables are not set up.\n");
  ASSERT_EQ(ISP_ParsStartup(), 1u);
}

// A locale whose decimal point is a comma, for LC_NUMERIC: the system's German locale, or one
// made for the test in a directory of its own (no root needed). Empty when neither can be had.
class GermanNumbers {
 public:
  GermanNumbers() {
    previous_ = setlocale(LC_NUMERIC, nullptr);
    if (Use("de_DE.UTF-8")) return;
    char pattern[] = "/tmp/isp_locale_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    std::ofstream(dir_ + "/source") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                       "grouping 3;3\nEND LC_NUMERIC\n";
    // localedef warns about the categories left out, and says so in its exit code.
    const std::string command = "localedef -c -i '" + dir_ + "/source' '" + dir_ + "/de_DE' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;
    setenv("LOCPATH", dir_.c_str(), 1);
    Use("de_DE");
  }
  ~GermanNumbers() {
    setlocale(LC_NUMERIC, previous_.c_str());
    if (!dir_.empty()) {
      unsetenv("LOCPATH");
      std::filesystem::remove_all(dir_);
    }
  }
  const std::string &Name() const { return name_; }

 private:
  bool Use(const char *name) {
    if (!setlocale(LC_NUMERIC, name) || std::string(localeconv()->decimal_point) != ",") return false;
    name_ = name;
    return true;
  }
  std::string previous_, dir_, name_;
};

TEST_F(IspParse, NumbersReadTheSameUnderAGermanLocale) {
  GermanNumbers german;
  if (german.Name().empty()) GTEST_SKIP() << "no locale with a decimal comma could be had (no localedef?)";
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale is in force for the C library";
  ISP_Expression *e = nullptr;
  ASSERT_EQ(ISP_ToExpression("{1.5, 2.5e3, .25, 0x1.8p1, 7}", &e, nullptr, nullptr), 1u);
  const double expected[] = {1.5, 2500.0, 0.25, 3.0};
  ISP_Expression *arg = e->Args;
  for (double value : expected) {
    ASSERT_TRUE(ISP_HasHeadId(arg, ISP_IdReal));
    EXPECT_EQ(ISP_GetReal(arg), value);
    arg = arg->Next;
  }
  EXPECT_EQ(ISP_GetInteger(arg), 7);
  ISP_FreeExpressionDefine(e);
  // The comma stays a separator.
  EXPECT_EQ(Parse("1,5").messages, "Error, User, ToExpression, Syntax, end of text expected, found ','.\n");
}

}  // namespace
