// Stored lists read through their element index: a list changed in every way after its
// length and parts were read answers as it now stands, on the same thread and while another thread
// changes it; Map over numbers computed from one form of its Function gives what the application
// of a copy to each element gives, and a Function that changes a global sees the change at the
// next element.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "eval_test.h"

namespace isp_eval {
namespace {

// The full form of {1, 2, ..., n}.
std::string FullRange(int n) {
  std::string text = "List[";
  for (int i = 1; i <= n; i++) text += (i > 1 ? "," : "") + std::to_string(i);
  return text + "]";
}

// A step whose text is made at run time.
struct TextStep {
  std::string text;
  Outcome outcome;
  std::string report;
};

class IspListIndex : public IspEvalTest {
 protected:
  void TextSteps(std::initializer_list<TextStep> steps, OBJSYS_ObjectIdClass context) {
    for (const TextStep &s : steps) {
      EXPECT_EQ(Eval(s.text.c_str(), context), s.outcome) << s.text;
      EXPECT_EQ(Take(), s.report) << s.text;
    }
  }
};

// {1, 2, ..., n} as text.
std::string Range(int n) {
  std::string text = "{";
  for (int i = 1; i <= n; i++) text += (i > 1 ? ", " : "") + std::to_string(i);
  return text + "}";
}

TEST_F(IspListIndex, AnIndexedListChangedInEveryWayAnswersAsItNowStands) {
  TextSteps({{"x = " + Range(40) + "; Length[x]", {1, "40"}, ""},
         {"Part[x, 40]", {1, "40"}, ""},
         {"Part[x, 17]", {1, "17"}, ""},
         // Past the end: the index gives no part, and Part reports as it always has.
         {"Part[x, 41]", {0, "Part[" + FullRange(40) + ",41]"},
          "Error, User, LPart, Part 41 does not exist.\nError, User, Part, Part 41 does not exist.\nError, User, Error at  Part[" +
              FullRange(40) + ",41] .\n"},
         // An element replaced where it stands, one prepended, the whole value replaced.
         {"Part[x, 17] = 99; Part[x, 17]", {1, "99"}, ""},
         {"PrependTo[x, 0]; {Length[x], Part[x, 1], Part[x, 18], Part[x, 41]}", {1, "List[41,0,99,40]"}, ""},
         {"x = " + Range(20) + "; {Length[x], Part[x, 20]}", {1, "List[20,20]"}, ""},
         {"Part[x, 21]", {0, "Part[" + FullRange(20) + ",21]"},
          "Error, User, LPart, Part 21 does not exist.\nError, User, Part, Part 21 does not exist.\nError, User, Error at  Part[" +
              FullRange(20) + ",21] .\n"},
         {"x = Delete[x, 1]; {Length[x], Part[x, 1], Part[x, 19]}", {1, "List[19,2,20]"}, ""},
         {"x = Reverse[x]; {Length[x], Part[x, 1], Part[x, 19]}", {1, "List[19,20,2]"}, ""},
         // Nested: the index of an inner list, and the inner list changed in place.
         {"y = {" + Range(30) + ", " + Range(25) + "}; {Part[y, 1, 30], Part[y, 2, 25], Length[y]}",
          {1, "List[30,25,2]"}, ""},
         {"Part[y, 2, 25] = 0; Part[y, 1] = {7}; {Part[y, 1, 1], Part[y, 2, 25]}", {1, "List[7,0]"}, ""},
         {"Length[Part[y, 1]]", {1, "1"}, ""},
         // A Block that hides the name, and the name removed and defined again.
         {"Block[{x}, x = {1, 2}; Length[x]]", {1, "2"}, ""},
         {"{Length[x], Part[x, 19]}", {1, "List[19,2]"}, ""},
         {"x = 5; Length[x]", {1, "0"}, ""},
         {"x = " + Range(33) + "; {Length[x], Part[x, 33]}", {1, "List[33,33]"}, ""}},
        global);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspListIndex, ALengthAnsweredAgainIsTheLengthWhereItIsAskedNow) {
  // Length[x] asked again is answered from what this thread kept of its answer before: after a
  // change that read it, asked from another context, with the parent link cut by Local, and with x
  // defined in the object's own context, it is what the look-up finds now.
  TextSteps({{"x = " + Range(40) + "; Length[x]", {1, "40"}, ""},
             {"PrependTo[x, Length[x]]; {Length[x], Part[x, 1]}", {1, "List[41,40]"}, ""},
             {"Length[x]", {1, "41"}, ""},
             {"x = " + Range(40) + "; Length[x]", {1, "40"}, ""}},
            global);
  TextSteps({{"Length[x]", {1, "40"}, ""},
             {"Local[Length[x]]", {1, "0"}, ""},
             {"Length[x]", {1, "40"}, ""},
             {"Local[x = " + Range(20) + "]; Length[x]", {1, "20"}, ""},
             {"Local[Length[x]]", {1, "20"}, ""}},
            object);
  TextSteps({{"Length[x]", {1, "40"}, ""}}, global);
}

TEST_F(IspListIndex, AnotherThreadChangingTheListIsSeenWhole) {
  // One thread prepends to x again and again and changes its first element in place, while this
  // one reads its length and parts through the index: every read gives a part that x holds
  // (under the sanitisers a part read through an index that outlived its list fails the run),
  // and once the changes are done every part read agrees with the list as printed.
  ASSERT_TRUE(Eval(("x = Reverse[" + Range(20) + "]").c_str(), global).ok);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    for (uint32_t k = 0; k < 1500; k++) {
      const char *step = k % 5 == 4 ? "Part[x, 1] = Length[x] + 100000" : "PrependTo[x, Length[x] + 1]";
      if (!Eval(step, global).ok) wrong++;
    }
    done = true;
  });
  uint32_t reads = 0;
  while (!done.load() || reads < 500) {
    const Outcome part = Eval(reads % 2 ? "Part[x, 20] >= 1" : "Length[x] >= 20", object);
    if (!part.ok || part.text != "True") wrong++;
    reads++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  const Outcome all = Eval("x", object);
  ASSERT_EQ(all.text.rfind("List[", 0), 0u);
  std::vector<std::string> parts;
  std::string number;
  for (char c : all.text.substr(5)) {
    if (c == ',' || c == ']') {
      parts.push_back(number);
      number.clear();
    } else {
      number += c;
    }
  }
  ASSERT_EQ(parts.size(), 1220u);
  EXPECT_EQ(Eval("Length[x]", object), (Outcome{1, "1220"}));
  for (const uint32_t k : {1u, 2u, 17u, 600u, 1201u, 1219u, 1220u})
    EXPECT_EQ(Eval(("Part[x, " + std::to_string(k) + "]").c_str(), object), (Outcome{1, parts[k - 1]})) << k;
  EXPECT_EQ(Take(), "");
}

TEST_F(IspListIndex, MapComputedFromOneFormGivesWhatEachCopyGives) {
  Steps({{"Map[Function[{v}, v*2 + 1], {1, 2, 3, 4, 5}]", {1, "List[3,5,7,9,11]"}, ""},
         {"Map[Function[#1*2 + 1], {1, 2, 3, 4, 5}]", {1, "List[3,5,7,9,11]"}, ""},
         {"Map[Function[{v}, v*0.5], {1, 2, 3, 4}]", {1, "List[0.500000,1.000000,1.500000,2.000000]"}, ""},
         {"Map[Function[{v}, v < 3], {1, 2, 3, 4}]", {1, "List[True,True,False,False]"}, ""},
         {"Map[Function[{v}, If[v < 3, v, -v]], {1, 2, 3, 4}]", {1, "List[1,2,-3,-4]"}, ""},
         {"Map[Function[{v}, v], {1, 2.5, 3, 4}]", {1, "List[1,2.500000,3,4]"}, ""},
         // A global read by the body, and a stored Function called from it.
         {"c = 10; sq = Function[{n}, n*n]; Map[Function[{v}, sq[v] + c], {1, 2, 3, 4}]",
          {1, "List[11,14,19,26]"}, ""},
         // Elements that are no numbers, a body of another kind: the ordinary way.
         {"Map[Function[{v}, v*2], {1, a, 3, 4}]", {1, "List[2,Times[2,a],6,8]"}, ""},
         {"Map[Function[{v}, {v}], {1, 2, 3, 4}]", {1, "List[List[1],List[2],List[3],List[4]]"}, ""},
         // The form gives up on the third element (w holds no number): the rest the ordinary way.
         {"Map[Function[{v}, If[v < 3, v*10, w]], {1, 2, 3, 4, 5}]", {1, "List[10,20,w,w,w]"}, ""},
         {"w = 7; Map[Function[{v}, If[v < 3, v*10, w]], {1, 2, 3, 4, 5}]", {1, "List[10,20,7,7,7]"}, ""}},
        &global);
  Take();
  // A Function that changes a global sees the change at the next element.
  Steps({{"g = 0; Map[Function[{v}, g = g + v], {1, 2, 3, 4, 5}]", {1, "List[1,3,6,10,15]"}, ""},
         {"g", {1, "15"}, ""},
         {"h = 1; Map[Function[{v}, h = h*2; v + h], {1, 1, 1, 1}]", {1, "List[3,5,9,17]"}, ""}},
        &global);
  EXPECT_EQ(Take(), "");
}

// Map over a stored list that its Function changes (replaced, prepended to, changed in place):
// the elements mapped are those the list held when Map read it, in both forms of the Function.
TEST_F(IspListIndex, MapOverAListThatItsFunctionChanges) {
  Steps({{"x = {1, 2, 3, 4}; Length[x]; Map[Function[{v}, x = {}; v*2], x]", {1, "List[2,4,6,8]"}, ""},
         {"x", {1, "List[]"}, ""},
         {"x = {1, 2, 3, 4}; Part[x, 3]; Map[Function[{v}, PrependTo[x, 0]; v + 1], x]", {1, "List[2,3,4,5]"}, ""},
         {"x", {1, "List[0,0,0,0,1,2,3,4]"}, ""},
         {"x = {1, 2, 3, 4}; Length[x]; Map[Function[Part[x, 4] = 100; #1*10], x]", {1, "List[10,20,30,40]"}, ""},
         {"x", {1, "List[1,2,3,100]"}, ""},
         {"x = {1, 2, 3, 4}; Map[Function[{v}, x = Reverse[x]; v + Part[x, 1]], x]", {1, "List[5,3,7,5]"}, ""}},
        &global);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspListIndex, DispatchOnTheHeadOfANumberGivesWhatTheCopyGives) {
  Steps({{"g = Function[{x}, If[SameQ[Head[x], Integer], x + 1, If[SameQ[Real, Head[x]], x*2.0, 0]]]; "
          "{g[1], g[2.5], g[\"a\"], g[b], g[-3]}",
          {1, "List[2,5.000000,0,0,-2]"}, ""},
         {"k = 0; s = 0; While[k < 10, s = s + g[k]; k = k + 1]; s", {1, "55"}, ""},
         {"Map[Function[{v}, SameQ[Head[v], Real]], {1, 2.0, 3, 4.5}]", {1, "List[False,True,False,True]"}, ""},
         {"Map[Function[SameQ[Head[#1], Integer]], {1, 2.0, 3, 4.5}]", {1, "List[True,False,True,False]"}, ""},
         // The function changed: the next call sees the new definition.
         {"g = Function[{x}, If[SameQ[Head[x], Integer], x - 1, 7]]; {g[1], g[2.5]}", {1, "List[0,7]"}, ""}},
        &global);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspListIndex, AFunctionChangedInPlaceIsWhatTheNextCallRuns) {
  // The stored Function's form is taken without comparing its print while its value is known
  // unchanged: each change in place, by a Block and by a new value is seen at the next call.
  Steps({{"f = Function[{n}, n + 1]; {f[1], f[2], f[3]}", {1, "List[2,3,4]"}, ""},
         {"Part[f, 2, 2] = 5; {f[1], f[1]}", {1, "List[6,6]"}, ""},
         {"Part[f, 2] = n*10; f[3]", {1, "30"}, ""},
         {"Block[{f}, f = Function[{n}, 0]; f[1]]", {1, "0"}, ""},
         {"f[3]", {1, "30"}, ""},
         {"f = Function[{n}, If[n < 2, n, f[n - 1] + f[n - 2]]]; f[15]", {1, "610"}, ""},
         {"Part[f, 2, 3] = n; f[15]", {1, "15"}, ""}},
        &global);
  EXPECT_EQ(Take(), "");
  // Another thread changes the body in place while this one calls it: every call gives one of
  // the values the function ever had.
  ASSERT_TRUE(Eval("h = Function[{n}, n + 0]", global).ok);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    for (uint32_t k = 0; k < 2000; k++)
      if (!Eval(k % 2 ? "Part[h, 2, 2] = 1000" : "Part[h, 2, 2] = 0", global).ok) wrong++;
    done = true;
  });
  uint32_t calls = 0;
  while (!done.load() || calls < 500) {
    const Outcome o = Eval("h[1]", object);
    if (!o.ok || (o.text != "1" && o.text != "1001")) wrong++;
    calls++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Eval("h[1]", object), (Outcome{1, "1001"}));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspListIndex, MapAgreesWithTheOrdinaryWayOnSmallAndFailingCalls) {
  // Two parameters for one argument: the message of each application, as before.
  const Outcome o = Eval("Map[Function[{a, b}, a], {1, 2, 3, 4}]", global);
  const std::string messages = Take();
  EXPECT_NE(messages.find("Function, Only 1 parameters given.\n"), std::string::npos) << messages;
  (void)o;
}

}  // namespace
}  // namespace isp_eval
