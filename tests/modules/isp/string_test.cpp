// Tests of the string built-ins and of StringMatchQ: results, the calls that stay unevaluated, the exact messages, character codes both ways, and symbols and expressions made from texts.
#include <string>

#include "eval_test.h"

namespace isp_eval {
namespace {

class IspString : public IspEvalTest {};

// The closing line of a failed evaluation. The text has to be the call in full form, so a call
// typed with {65, 1.5} is expected here with List[65,1.500000].
std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
// Puts the message before the line that names the call, in the order they are printed. The message
// has to end with its own line feed, because none is added between the two parts.
std::string Fails(const std::string &message, const std::string &call) {
  return "Error, User, " + message + ErrorAt(call);
}

// A positive count works from the front and a negative one from the end, so for "abcde" and -2
// StringTake keeps "de" and StringDrop leaves "abc". Counts of exactly the length, 5 or -5, are
// still valid. An argument of the wrong type leaves the call as it is with result 1 and no
// message, while a missing argument gives result 0 and a message. Surplus arguments do not count:
// StringLength["a", "bcd"] is 1.
TEST_F(IspString, JoinLengthTakeAndDrop) {
  Steps({
      {"StringJoin[]", {1, "\"\""}, ""},
      {"StringJoin[\"\", \"\"]", {1, "\"\""}, ""},
      {"StringJoin[\"ab\", \"cd\", \"e\"]", {1, "\"abcde\""}, ""},
      {"StringJoin[\"a\", 1]", {1, "StringJoin[\"a\",1]"}, ""},
      {"StringLength[\"abc\"]", {1, "3"}, ""},
      {"StringLength[\"a\", \"bcd\"]", {1, "1"}, ""},
      {"StringLength[x]", {1, "StringLength[x]"}, ""},
      {"StringLength[]",
       {0, "StringLength[]"},
       Fails("StringLength, Wrong number of arguments. (1 expected)\n", "StringLength[]")},
      {"StringTake[\"abcde\", 2]", {1, "\"ab\""}, ""},
      {"StringTake[\"abcde\", -2]", {1, "\"de\""}, ""},
      {"StringTake[\"abcde\", 0]", {1, "\"\""}, ""},
      {"StringTake[\"abcde\", 5]", {1, "\"abcde\""}, ""},
      {"StringTake[\"abcde\", -5]", {1, "\"abcde\""}, ""},
      {"StringDrop[\"abcde\", 2]", {1, "\"cde\""}, ""},
      {"StringDrop[\"abcde\", -2]", {1, "\"abc\""}, ""},
      {"StringDrop[\"abcde\", 0]", {1, "\"abcde\""}, ""},
      {"StringDrop[\"abcde\", 5]", {1, "\"\""}, ""},
      {"StringDrop[\"abcde\", -5]", {1, "\"\""}, ""},
      {"StringDrop[\"abcde\", 1.5]", {1, "StringDrop[\"abcde\",1.500000]"}, ""},
      {"StringTake[5, 1]", {1, "StringTake[5,1]"}, ""},
      {"StringTake[\"abc\", 1, 2]", {1, "\"a\""}, ""},
  });
}

// The failing counts start one past the length: 4 for "abc", 1 for the empty text. Each message
// names the direction (first or last), the count without its sign, and the singular for a count of
// 1. The failed call keeps its form. StringTake[x] shows the order of the checks: x is no text, so
// the call stays unevaluated with result 1 and its missing count is not reported.
TEST_F(IspString, TakeAndDropReportCountsBeyondTheText) {
  Steps({
      {"StringTake[\"abc\", 4]",
       {0, "StringTake[\"abc\",4]"},
       Fails("StringTake, Cannot take the first 4 characters from a string that is only 3 long.\n",
             "StringTake[\"abc\",4]")},
      {"StringTake[\"\", -1]",
       {0, "StringTake[\"\",-1]"},
       Fails("StringTake, Cannot take the last 1 character from a string that is only 0 long.\n",
             "StringTake[\"\",-1]")},
      {"StringDrop[\"\", 1]",
       {0, "StringDrop[\"\",1]"},
       Fails("StringDrop, Cannot drop the first 1 character from a string that is only 0 long.\n",
             "StringDrop[\"\",1]")},
      {"StringDrop[\"ab\", -3]",
       {0, "StringDrop[\"ab\",-3]"},
       Fails("StringDrop, Cannot drop the last 3 characters from a string that is only 2 long.\n",
             "StringDrop[\"ab\",-3]")},
      // The second argument is missed only after the first has passed.
      {"StringTake[\"abc\"]",
       {0, "StringTake[\"abc\"]"},
       Fails("StringTake, Wrong number of arguments. (2 expected)\n", "StringTake[\"abc\"]")},
      {"StringDrop[]",
       {0, "StringDrop[]"},
       Fails("StringDrop, Wrong number of arguments. (2 expected)\n", "StringDrop[]")},
      {"StringTake[x]", {1, "StringTake[x]"}, ""},
  });
  // The lowest Integer counts 2147483648 bytes from the end.
  ISP_Expression *call = Call(ISP_IdStringTake, {Str("abc"), Int(INT32_MIN)});
  // The magnitude of INT32_MIN is one more than the largest int32_t, 2147483647, so the count
  // cannot be negated in 32 signed bits. A wrapped value would stay negative and could pass for a
  // count within the text.
  EXPECT_EQ(ISP_EvaluateDef(call, &global, 0), 0u);
  // A failed evaluation leaves the call with its caller, so the test releases it here just as it
  // would a result.
  ISP_FreeExpressionDefine(call);
  EXPECT_EQ(Take(), Fails("StringTake, Cannot take the last 2147483648 characters from a string that is only 3 long.\n",
                          "StringTake[\"abc\",-2147483648]"));
}

// Positions are pairs of first and last character, counted from 1 with both ends included. Matches
// may overlap: in "aaa" the text "aa" is found at 1 to 2 and again at 2 to 3, so the search goes
// on one character after the start of a match, not after its end. An empty search text gives no
// positions rather than one at every place.
TEST_F(IspString, PositionListsEveryOccurrence) {
  Steps({
      {"StringPosition[\"abcabc\", \"bc\"]", {1, "List[List[2,3],List[5,6]]"}, ""},
      {"StringPosition[\"aaa\", \"aa\"]", {1, "List[List[1,2],List[2,3]]"}, ""},
      {"StringPosition[\"abc\", \"\"]", {1, "List[]"}, ""},
      {"StringPosition[\"abc\", \"x\"]", {1, "List[]"}, ""},
      {"StringPosition[\"abcabc\", \"bc\", 7]", {1, "List[List[2,3],List[5,6]]"}, ""},
      {"StringPosition[\"abc\", x]", {1, "StringPosition[\"abc\",x]"}, ""},
      {"StringPosition[\"abc\"]",
       {0, "StringPosition[\"abc\"]"},
       Fails("StringPosition, Wrong number of arguments. (2-3 expected)\n", "StringPosition[\"abc\"]")},
  });
}

// Codes are signed bytes: \xC8 is 200 and comes out as 200 - 256 = -56. The way back keeps only
// the low byte, so 321 = 256 + 65 gives "A". A zero ends the text, so {65, 0, 66} gives "A" as
// well, but the elements after it are still checked for their type. Unlike StringLength[x],
// ToCharacterCode[5] is an error and not a call left unevaluated.
TEST_F(IspString, CharacterCodesBothWays) {
  Steps({
      {"ToCharacterCode[\"AB\"]", {1, "List[65,66]"}, ""},
      {"ToCharacterCode[\"\xC8\"]", {1, "List[-56]"}, ""},
      {"ToCharacterCode[\"\"]", {1, "List[]"}, ""},
      {"ToCharacterCode[5]",
       {0, "ToCharacterCode[5]"},
       Fails("ToCharacterCode, String expected.\n", "ToCharacterCode[5]")},
      {"ToCharacterCode[]",
       {0, "ToCharacterCode[]"},
       Fails("ToCharacterCode, Wrong number of arguments. (1 expected)\n", "ToCharacterCode[]")},
      {"FromCharacterCode[{72, 105}]", {1, "\"Hi\""}, ""},
      {"FromCharacterCode[{65, 0, 66}]", {1, "\"A\""}, ""},
      {"FromCharacterCode[{}]", {1, "\"\""}, ""},
      {"FromCharacterCode[{321, 98}]", {1, "\"Ab\""}, ""},
      {"FromCharacterCode[{65, 1.5}]",
       {0, "FromCharacterCode[List[65,1.500000]]"},
       Fails("FramCharacterCode, Integer expected.\n", "FromCharacterCode[List[65,1.500000]]")},
      // Every element is an Integer, also those behind a zero.
      {"FromCharacterCode[{0, x}]",
       {0, "FromCharacterCode[List[0,x]]"},
       Fails("FramCharacterCode, Integer expected.\n", "FromCharacterCode[List[0,x]]")},
      {"FromCharacterCode[\"a\"]",
       {0, "FromCharacterCode[\"a\"]"},
       Fails("FromCharacterCode, List expected.\n", "FromCharacterCode[\"a\"]")},
      {"FromCharacterCode[]",
       {0, "FromCharacterCode[]"},
       Fails("FramCharacterCode, Wrong number of arguments. (1 expected)\n", "FromCharacterCode[]")},
  });
  // Every byte but zero comes back: codes -128 to -1 stand for the bytes 128 to 255.
  std::string all;
  // Starts at 1 because a zero byte would end the text and could not make the round trip.
  for (int byte = 1; byte < 256; byte++) all += (char)byte;
  // The texts are handed over as nodes and not as source to parse, so the quotes, the line feed
  // and the bytes above 127 need no escaping.
  for (const std::string &text : {std::string(), std::string("a"), std::string("x = \"1\";\n"), all}) {
    // ToCharacterCode sits inside as the argument, so one evaluation runs both directions, and the
    // list of codes passes straight from one built-in to the other.
    ISP_Expression *call = Call(ISP_IdFromCharacterCode, {Call(ISP_IdToCharacterCode, {Str(text.c_str())})});
    ASSERT_EQ(ISP_EvaluateDef(call, &global, 0), 1u);
    // The result takes the place of the call in the same node, so call now has to be a String. The
    // assertion stops the test before Data is read from anything else.
    ASSERT_TRUE(ISP_HasHeadId(call, ISP_IdString));
    EXPECT_EQ(std::string(call->Data), text);
    // Length counts the closing zero: 1 for the empty text, 256 for the text of all 255 bytes.
    // Comparing Data alone would not notice a wrong Length.
    EXPECT_EQ(call->Length, text.size() + 1);
    ISP_FreeExpressionDefine(call);
  }
  EXPECT_EQ(Take(), "");
}

// ToString writes the full form, so a text gets its quotes. ToSymbol and ToExpression return what
// they make without evaluating it: "1 + 2" becomes Plus[1,2], not 3. The step x = 7 has to come
// before ToSymbol["x"], or a second evaluation of x would go unnoticed. After a syntax error the
// parser's own message comes first, then the text left where it stopped: nothing for "f[", and "]"
// for "{1, 2]".
TEST_F(IspString, ToStringToSymbolAndToExpression) {
  Steps({
      {"ToString[5]", {1, "\"5\""}, ""},
      {"ToString[\"a\"]", {1, "\"\\\"a\\\"\""}, ""},
      {"ToString[f[x, {1}]]", {1, "\"f[x,List[1]]\""}, ""},
      {"ToString[]", {0, "ToString[]"}, Fails("ToString, Wrong number of arguments. (1 expected)\n", "ToString[]")},
      {"x = 7", {1, "7"}, ""},
      // The symbol is the result; it is not evaluated again.
      {"ToSymbol[\"x\"]", {1, "x"}, ""},
      {"ToSymbol[5]", {1, "ToSymbol[5]"}, ""},
      {"ToSymbol[\"Plus\"][1, 2]", {1, "3"}, ""},
      {"ToSymbol[]", {0, "ToSymbol[]"}, Fails("ToSymbol, Wrong number of arguments. (1 expected)\n", "ToSymbol[]")},
      {"ToExpression[\"f[x]\"]", {1, "f[x]"}, ""},
      {"ToExpression[\"\"]", {1, "Null"}, ""},
      {"ToExpression[\"1 + 2\"]", {1, "Plus[1,2]"}, ""},
      {"ToExpression[\"Pi\"]", {1, "Pi"}, ""},
      {"ToExpression[7]", {1, "ToExpression[7]"}, ""},
      {"ToExpression[\"f[\"]",
       {0, "ToExpression[\"f[\"]"},
       "Error, User, ToExpression, Syntax, ']' expected, found end of text.\n" +
           Fails("ToExpression, Syntax error at  \n", "ToExpression[\"f[\"]")},
      {"ToExpression[\"{1, 2]\"]",
       {0, "ToExpression[\"{1, 2]\"]"},
       "Error, User, ToExpression, Syntax, '}' expected, found ']'.\n" +
           Fails("ToExpression, Syntax error at ] \n", "ToExpression[\"{1, 2]\"]")},
  });
  // ToString of a text: the text in quotes, three bytes.
  ISP_Expression *call = Call(ISP_IdToString, {Str("a")});
  ASSERT_EQ(ISP_EvaluateDef(call, &global, 0), 1u);
  EXPECT_EQ(std::string(call->Data), "\"a\"");
  // With the not-owned bit clear, the new text belongs to the node, and releasing the node has to
  // release the text too.
  EXPECT_EQ(call->Flags & ISP_FlagNotOwned, 0u);
  ISP_FreeExpressionDefine(call);
  // A built-in's name gives that built-in, its text owned by the node; another name a symbol.
  for (const char *name : {"True", "x"}) {
    ISP_Expression *symbol = Call(ISP_IdToSymbol, {Str(name)});
    ASSERT_EQ(ISP_EvaluateDef(symbol, &global, 0), 1u);
    // One comparison serves both names: True must be recognized as the built-in and x must not.
    // The next line checks the reverse for user symbols.
    EXPECT_EQ(ISP_IsTrue(symbol), std::string(name) == "True") << name;
    EXPECT_EQ(ISP_IsUserSymbol(symbol), std::string(name) == "x") << name;
    // The record of True has both bits set (its flag word is 0x0207), so a plain copy of the
    // record's flags would fail here.
    EXPECT_EQ(symbol->Flags & (ISP_FlagStatic | ISP_FlagNotOwned), 0u) << name;
    EXPECT_EQ(symbol->Args, nullptr);
    ISP_FreeExpressionDefine(symbol);
  }
}

// A pattern has to cover the whole text, so "ab" and "b*" do not match "abc". A star stands for
// any run of characters, also an empty one, and a question mark only for itself.
TEST_F(IspString, StringMatchQWithAndWithoutIgnoreCase) {
  struct Case {
    const char *text, *pattern, *options;
    bool matches;
  };
  // Options may be given with -> or :>, and when IgnoreCase is given twice the last one holds:
  // True followed by False compares with case.
  const Case cases[] = {
      {"abc", "abc", "", true},
      {"abc", "a*", "", true},
      {"abc", "*c", "", true},
      {"abc", "*b*", "", true},
      {"abc", "*", "", true},
      {"abc", "a*b*c", "", true},
      {"abc", "b*", "", false},
      {"abc", "ab", "", false},
      {"abc", "abcd", "", false},
      {"", "", "", true},
      {"", "*", "", true},
      {"", "***", "", true},
      {"", "a", "", false},
      {"abc", "a?c", "", false},
      {"a?c", "a?c", "", true},
      {"ABC", "a*", "", false},
      {"ABC", "a*", ", IgnoreCase -> True", true},
      {"ABC", "a*", ", IgnoreCase -> False", false},
      {"ABC", "a*", ", IgnoreCase :> True", true},
      {"ABC", "a*", ", IgnoreCase -> True, IgnoreCase -> False", false},
      {"ab[1]", "AB[*]", ", IgnoreCase -> True", true},
  };
  for (const Case &c : cases) {
    // The options bring their own leading comma, so an empty string gives the plain call with two
    // arguments.
    const std::string text = std::string("StringMatchQ[\"") + c.text + "\", \"" + c.pattern + "\"" + c.options + "]";
    // A text that does not match is a proper result: evaluation returns 1 and the call becomes
    // False.
    EXPECT_EQ(Eval(text.c_str()), (Outcome{1, c.matches ? "True" : "False"})) << text;
  }
  EXPECT_EQ(Take(), "");
  // Faulty options fail with result 0, but a text or pattern that is no String leaves the call
  // unevaluated with result 1. An option's name is checked as well as its value: Foo is refused
  // although True would be a valid Boolean.
  Steps({
      {"StringMatchQ[\"a\", \"a\", Foo -> True]",
       {0, "StringMatchQ[\"a\",\"a\",Rule[Foo,True]]"},
       Fails("StringMatchQ, Unkown option \"Foo\".\n", "StringMatchQ[\"a\",\"a\",Rule[Foo,True]]")},
      {"StringMatchQ[\"a\", \"a\", IgnoreCase -> 1]",
       {0, "StringMatchQ[\"a\",\"a\",Rule[IgnoreCase,1]]"},
       Fails("StringMatchQ_Option_IgnoreCase, Boolean expected.\n", "StringMatchQ[\"a\",\"a\",Rule[IgnoreCase,1]]")},
      {"StringMatchQ[\"a\", \"a\", 5]",
       {0, "StringMatchQ[\"a\",\"a\",5]"},
       Fails("StringMatchQ, Option rule expected.\n", "StringMatchQ[\"a\",\"a\",5]")},
      // The first faulty option decides the message.
      {"StringMatchQ[\"a\", \"a\", IgnoreCase -> x, Foo -> True]",
       {0, "StringMatchQ[\"a\",\"a\",Rule[IgnoreCase,x],Rule[Foo,True]]"},
       Fails("StringMatchQ_Option_IgnoreCase, Boolean expected.\n",
             "StringMatchQ[\"a\",\"a\",Rule[IgnoreCase,x],Rule[Foo,True]]")},
      {"StringMatchQ[\"a\"]",
       {0, "StringMatchQ[\"a\"]"},
       Fails("StringMatchQ, Wrong number of arguments. (2 expected)\n", "StringMatchQ[\"a\"]")},
      {"StringMatchQ[\"a\", p]", {1, "StringMatchQ[\"a\",p]"}, ""},
      {"StringMatchQ[1, \"*\"]", {1, "StringMatchQ[1,\"*\"]"}, ""},
  });
}

// In the words below 0x0100 is Numeric, 0x0200 Constant and 0x0004 data not owned, so 0x0304 is a
// constant number and 0x0104 a number without Constant. 0x0205 is the record's 0x0207 without the
// static bit 0x0002, which a copy must not carry.
TEST_F(IspString, ResultsCarryTheirFlagWords) {
  // Texts own their bytes; StringLength's number is Numeric and Constant; list elements are
  // Numeric only; a pair has a clear flag word; Booleans are copies of True and False.
  const struct {
    const char *text;
    uint16_t flags, firstElement;
  } cases[] = {
      {"StringJoin[\"a\", \"b\"]", 0x0000, 0},    {"StringLength[\"abc\"]", 0x0304, 0},
      {"ToCharacterCode[\"A\"]", 0x0000, 0x0104}, {"StringPosition[\"aa\", \"a\"]", 0x0000, 0x0000},
      {"StringMatchQ[\"a\", \"*\"]", 0x0205, 0},  {"StringMatchQ[\"a\", \"b\"]", 0x0205, 0},
      {"FromCharacterCode[{65}]", 0x0000, 0},     {"ToString[1]", 0x0000, 0},
  };
  for (const auto &c : cases) {
    ISP_Expression *e = Parse(c.text);
    ASSERT_EQ(ISP_EvaluateDef(e, &global, 0), 1u) << c.text;
    EXPECT_EQ(e->Flags, c.flags) << c.text;
    // Only the list results have arguments. For the other rows firstElement is a filler that is
    // not compared.
    if (e->Args) {
      EXPECT_EQ(e->Args->Flags, c.firstElement) << c.text;
    }
    ISP_FreeExpressionDefine(e);
  }
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace isp_eval
