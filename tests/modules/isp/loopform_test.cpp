// Loops run from their compact form, Apply[StringJoin, x] read from x's stored value, and stored bodies run from their kept shadow give what the quick steps, the copies and the evaluation at the user level give: values, flag words and reports, also while another thread changes the lists, definitions and functions they hold.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "library_test.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/quick.h"

namespace {

using IspLoopForm = IspLibraryTest;

// {1, 2, ..., n} with the element at the place given replaced.
std::string Numbers(int n, int at = 0, const char *element = "") {
  std::string text = "{";
  for (int i = 1; i <= n; i++) text += (i > 1 ? ", " : "") + (i == at ? std::string(element) : std::to_string(i));
  return text + "}";
}

// The number a form reads as, or -1 for a form that is no number.
int64_t NumberIn(const std::string &form) {
  if (form.empty() || form.find_first_not_of("-0123456789") != std::string::npos) return -1;
  return std::stoll(form);
}

TEST_F(IspLoopForm, LoopsGiveWhatTheirQuickStepsAndTheUserLevelGive) {
  // Each loop runs three ways after the same set-up: from its compact form, from the quick steps
  // alone (forms switched off) and at the user level, where nothing runs quick. The first two
  // agree in everything, flag words included; the third in values and reports.
  struct Row {
    std::string setup;
    const char *loop;
    const char *names;
  };
  ASSERT_EQ(Evaluate("limit = 7", global).ok, 1u);
  const Row rows[] = {
      {"i = 0", "While[i < 1500, i = i + 1]", "{i}"},
      {"x = 0.5; y = 0", "While[y < 10, y = y + 1; x = x * 1.5 - y]", "{x, y}"},
      {"x = 2147483000; y = 0", "While[y < 700, y = y + 1; x = x + 1]", "{x, y}"},
      {"x = 10.0", "While[x >= 0, x = x - 0.75]", "{x}"},
      {"x = 3; y = 0", "While[y < 5, y = y + 1; x = -x + y]", "{x, y}"},
      {"x = 1; y = 0", "While[y < 10, y = y + 1; x = Times[x, 2, 0.5, y]; x = Plus[]]", "{x, y}"},
      {"l = " + Numbers(40) + "; k = 1; s = 0", "While[k <= Length[l], s = s + Part[l, k]; k = k + 1]", "{s, k}"},
      {"l = " + Numbers(40, 13, "2.5") + "; k = 1; s = 0", "While[k <= Length[l], s = s + Part[l, k]; k = k + 1]",
       "{s, k}"},
      // A part that is no number: the round goes on the ordinary way from that step.
      {"l = " + Numbers(30, 17, "\"a\"") + "; k = 1; s = 0", "While[k <= Length[l], s = s + Part[l, k]; k = k + 1]",
       "{s, k}"},
      {"l = " + Numbers(30, 17, "{5}") + "; k = 0; s = 0", "While[k < Length[l], k = k + 1; s = Part[l, k]]",
       "{s, k}"},
      // Past the end: the second step fails, reported with the first step's value.
      {"l = " + Numbers(20) + "; k = 0; s = 0", "While[k < 25, k = k + 1; s = s + Part[l, k]]", "{s, k}"},
      {"l = " + Numbers(20) + "; k = 0", "While[Part[l, k + 1] < 30, k = k + 1]", "{k}"},
      {"l = " + Numbers(5) + "; k = 1; s = 0", "While[k <= Length[l], s = s + Part[l, k]; k = k + 1]", "{s, k}"},
      // A name of the global context beside one of the object's, a delayed one, one undefined.
      {"x = 0", "While[x < limit, x = x + 1]", "{x}"},
      {"x := 1; y = 0", "While[y < 3, y = y + x]", "{x, y}"},
      {"y = 0", "While[y < 3, y = y + w]", "{y}"},
      {"x = 1", "While[x < 0]", "{x}"},
      {"x = 0; SetAttributes[x, {Listable}]", "While[x <= 3, x = x + 1]", "{x, Attributes[x]}"},
  };
  for (const Row &row : rows) {
    std::string outcomes[3];
    for (int way = 0; way < 3; way++) {
      ASSERT_EQ(Evaluate(row.setup.c_str(), object).ok, 1u) << row.setup;
      IspOutcome o;
      if (way == 1) {
        ISP_QuickOffScope off;
        o = Evaluate(row.loop, object);
      } else if (way == 2) {
        ISP_EvaluationLevelScope level(OBJSYS_LevelUser, &object);
        o = Evaluate(row.loop, object);
      } else {
        o = Evaluate(row.loop, object);
      }
      const IspOutcome after = Evaluate(row.names, object);
      outcomes[way] = std::to_string(o.ok) + " " + o.form + " " + o.printed + " " + after.form;
      if (way < 2) {
        outcomes[way] += " " + std::to_string(o.flags);
        for (const char *name : {"i", "x", "y", "s", "k"}) outcomes[way] += " " + std::to_string(Evaluate(name, object).flags);
      }
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << row.loop;
    EXPECT_EQ(outcomes[0].substr(0, outcomes[2].size()), outcomes[2]) << row.loop;
  }
}

TEST_F(IspLoopForm, AnotherThreadChangesWhatALoopHolds) {
  // This thread sums a list of ones by Part while another prepends to it, changes an element in
  // place and gives it a new value whole: every sum counts the rounds the loop made (under the
  // sanitisers a part read through an index that outlived its list fails the run).
  std::string ones = "{1";
  for (int k = 1; k < 40; k++) ones += ", 1";
  ASSERT_EQ(Evaluate(("l = " + ones + "}").c_str(), global).ok, 1u);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    for (uint32_t k = 0; k < 600; k++) {
      const char *step = k % 3 == 0 ? "PrependTo[l, 1]" : k % 3 == 1 ? "Part[l, 1] = 1" : "l = Reverse[l]";
      if (!Evaluate(step, global).ok) wrong++;
    }
    done = true;
  });
  uint32_t loops = 0;
  while (!done.load() || loops < 20) {
    const IspOutcome o =
        Evaluate("k = 1; s = 0; While[k <= Length[l], s = s + Part[l, k]; k = k + 1]; s == k - 1", object);
    if (!o.ok || o.form != "True") wrong++;
    loops++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  // A loop whose counter another thread gives a value that is no number ends there; one whose
  // stop another thread sets ends when it is set.
  ASSERT_EQ(Evaluate("i = 0; stop = 0", global).ok, 1u);
  std::thread looper([&] {
    if (!Evaluate("While[stop < 1, i = i + 1]; While[i < 2000000000, i = i + 1]", object).ok) wrong++;
  });
  while (Evaluate("i > 1000", global).form != "True") std::this_thread::yield();
  Evaluate("stop = 1", global);
  while (Evaluate("i < 0", global).form != "Less[List[],0]" && Evaluate("Head[i]", global).form != "Plus") {
    Evaluate("i = {}", global);
    std::this_thread::yield();
  }
  looper.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspLoopForm, ApplyStringJoinReadsTheStoredListAsItsCopyWouldBeRead) {
  // Apply[StringJoin, x] from x's stored value against the evaluation at the user level, which
  // copies x: the same values, flag words and reports, for every kind of value x may hold.
  ASSERT_EQ(Evaluate("d := {\"p\", \"q\"}", global).ok, 1u);
  {
    ISP_EvaluationLevelScope level(OBJSYS_LevelUser, &object);
    ASSERT_EQ(Evaluate("u = {\"u\", \"v\"}", object).ok, 1u);
  }
  const char *rows[][2] = {
      {"x = {\"ab\", \"\", \"c\"}", "Apply[StringJoin, x]"},
      {"x = {}", "Apply[StringJoin, x]"},
      {"x = h[\"a\", \"b\"]", "Apply[StringJoin, x]"},
      {"x = {\"a\", 1, \"b\"}", "Apply[StringJoin, x]"},
      {"x = {\"a\", y, \"b\"}; y = \"c\"", "Apply[StringJoin, x]"},
      {"x = \"abc\"", "Apply[StringJoin, x]"},
      {"x = 5", "Apply[StringJoin, x]"},
      {"x = {}", "Apply[StringJoin, nowhere]"},
      {"x = {\"a\"}", "Apply[StringJoin, d]"},
      {"x = {\"a\"}", "Apply[StringJoin, u]"},
      {"x = {\"a\", \"b\"}", "Apply[StringLength, x]"},
      {"x = {\"a\", \"b\"}", "Apply[StringJoin, x, 3]"},
  };
  for (const auto &row : rows) {
    ASSERT_EQ(Evaluate(row[0], global).ok, 1u) << row[0];
    const IspOutcome read = Evaluate(row[1], object);
    IspOutcome copied;
    {
      ISP_EvaluationLevelScope level(OBJSYS_LevelUser, &object);
      copied = Evaluate(row[1], object);
    }
    EXPECT_EQ(read.ok, copied.ok) << row[0];
    EXPECT_EQ(read.form, copied.form) << row[0];
    EXPECT_EQ(read.flags, copied.flags) << row[0];
    EXPECT_EQ(read.printed, copied.printed) << row[0];
  }
  EXPECT_EQ(Evaluate("x = {\"ab\", \"c\"}; StringLength[Apply[StringJoin, x]]", global).form, "3");
}

TEST_F(IspLoopForm, AStoredBodyFollowsEveryChangeOfItsFunction) {
  // f[] with f = Function[body] runs its body from the shadow the value keeps: each change of f
  // in place, by a Block and by a new value is what the next call runs.
  RunTable({
      {"n = 0; f = Function[n = n + 1]; {f[], f[], n}", "List[1,2,2]", CALL},
      {"Part[f, 1, 2, 2] = 10; {f[], n}", "List[12,12]", CALL},
      {"Part[f, 1, 1] = m; m = 0; {f[], f[], n}", "List[22,22,12]", CALL},
      {"Block[{f}, f = Function[n = -1]; f[]]", "-1", NUMBER},
      {"{f[], n}", "List[9,-1]", CALL},
      {"f = Function[n = n + 1; {n}]; f[]", "List[0]", CALL},
      {"f = Function[n = {n}]; f[]", "List[0]", CALL},
      {"f = Function[m = m + 0.5]; {f[], f[]}", "List[9.500000,10.000000]", CALL},
  });
  // The same names in the contexts of many objects: each object's function counts its own n.
  std::vector<OBJSYS_ObjectIdClass> objects;
  for (int k = 0; k < 40; k++) {
    objects.push_back(AddContext(("U" + std::to_string(k)).c_str()));
    ASSERT_EQ(
        Evaluate(("count = " + std::to_string(k * 100) + "; g = Function[count = count + 1]").c_str(), objects.back()).ok,
        1u);
  }
  for (int round = 0; round < 3; round++)
    for (const OBJSYS_ObjectIdClass &o : objects) Evaluate("g[]", o);
  for (int k = 0; k < 40; k++) EXPECT_EQ(Evaluate("count", objects[k]).form, std::to_string(k * 100 + 3)) << k;
  EXPECT_EQ(Take(), "");
}

TEST_F(IspLoopForm, AnotherThreadChangesAStoredBodyBetweenCalls) {
  // One thread calls h[] again and again while another changes h's body in place and gives h a
  // new value: every call adds what one of h's bodies adds (under the sanitisers a shadow read
  // after its value went fails the run).
  ASSERT_EQ(Evaluate("c = 0; h = Function[c = c + 1]", global).ok, 1u);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    for (uint32_t k = 0; k < 1500; k++) {
      const char *step = k % 3 == 0 ? "Part[h, 1, 2, 2] = 1000" : k % 3 == 1 ? "h = Function[c = c + 1]"
                                                                              : "Part[h, 1, 2, 2] = 1";
      if (!Evaluate(step, global).ok) wrong++;
    }
    done = true;
  });
  uint32_t calls = 0;
  while (!done.load() || calls < 300) {
    const IspOutcome before = Evaluate("c", global);
    const IspOutcome o = Evaluate("h[]", object);
    const int64_t added = NumberIn(o.form) - NumberIn(before.form);
    if (!o.ok || NumberIn(o.form) < 0 || (added != 1 && added != 1000)) wrong++;
    calls++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspLoopForm, AnotherThreadChangesARememberedCallBetweenCalls) {
  // h[] called in the context that holds h and its two counters, which remembers the call, while
  // another thread changes h's body in place, gives h new values counting the other counter and
  // defines other names there: every call adds what one of h's bodies adds to one counter.
  ASSERT_EQ(Evaluate("c = 0; d = 0; h = Function[c = c + 1]", object).ok, 1u);
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    const char *steps[] = {"Part[h, 1, 2, 2] = 1000", "h = Function[c = c + 1]", "", "Part[h, 1, 2, 2] = 1",
                           "h = Function[d = d + 1]"};
    for (uint32_t k = 0; k < 2000; k++) {
      const std::string step = *steps[k % 5] ? steps[k % 5] : "other" + std::to_string(k) + " = 1";
      if (!Evaluate(step.c_str(), object).ok) wrong++;
    }
    done = true;
  });
  // The two counters read as "List[c,d]".
  const auto counters = [&] {
    const std::string form = Evaluate("{c, d}", object).form;
    const size_t comma = form.find(',');
    if (form.rfind("List[", 0) != 0 || comma == std::string::npos) return std::pair<int64_t, int64_t>{-1, -1};
    return std::pair<int64_t, int64_t>{NumberIn(form.substr(5, comma - 5)),
                                       NumberIn(form.substr(comma + 1, form.size() - comma - 2))};
  };
  uint32_t calls = 0;
  while (!done.load() || calls < 300) {
    const auto before = counters();
    const IspOutcome o = Evaluate("h[]", object);
    const auto after = counters();
    // One counter moved, by 1 or 1000, to the value the call gave.
    const int64_t dc = after.first - before.first, dd = after.second - before.second;
    const int64_t added = dc ? dc : dd, now = dc ? after.first : after.second;
    if (!o.ok || before.first < 0 || (dc && dd) || (added != 1 && added != 1000) || NumberIn(o.form) != now) wrong++;
    calls++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Take(), "");
}

}  // namespace
