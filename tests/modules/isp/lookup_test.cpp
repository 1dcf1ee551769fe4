// Look-ups that a thread remembers: a definition made, hidden, removed or changed after a symbol was
// last read is what the next read sees, on the same thread and while another thread changes it.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "eval_test.h"
#include "modules/objsys/handle/handle.h"

namespace isp_eval {
namespace {

class IspLookup : public IspEvalTest {};

TEST_F(IspLookup, ReadsFollowEveryChangeOfTheChain) {
  // Each step reads x in the object after a change of where, or whether, x is defined; the
  // Block steps make and remove an entry in the object's own store that hides the global one,
  // so a read that kept the removed entry would read a released value.
  Steps({{"x", {1, "x"}, ""}, {"x = 1", {1, "1"}, ""}}, &global);
  Steps({
      {"x", {1, "1"}, ""},
      {"Block[{x}, x = 2; x]", {1, "2"}, ""},
      {"x", {1, "1"}, ""},
      {"Block[{x}, x]", {1, "Null"}, ""},
      {"x", {1, "1"}, ""},
      {"x = 3", {1, "3"}, ""},
      {"x", {1, "3"}, ""},
  },
        &object);
  // Changed in place in the global context, and hidden there by a Block of its own.
  Steps({{"x = 4", {1, "4"}, ""}, {"Block[{x}, x = 5; x]", {1, "5"}, ""}}, &global);
  Steps({{"x", {1, "4"}, ""}, {"Block[{y}, y = x; y]", {1, "4"}, ""}, {"y", {1, "y"}, ""}}, &object);
  // A name read inside a delayed value and a function body that the Block changes meanwhile.
  Steps({{"f := x + 1", {1, "Plus[x,1]"}, ""},
         {"f", {1, "5"}, ""},
         {"Block[{x}, x = 10; f]", {1, "11"}, ""},
         {"f", {1, "5"}, ""},
         {"g = Function[{n}, n + x]", {1, "Function[List[n],Plus[n,x]]"}, ""},
         {"Block[{x}, x = 20; g[1]]", {1, "21"}, ""},
         {"g[1]", {1, "5"}, ""}},
        &object);
}

TEST_F(IspLookup, AContextThatStartsWhereAReadFoundNoneIsReadThrough) {
  // Contexts that start leave what reads remember as it is, unless a read found no context where
  // one now starts: the object's context goes, a read from it finds nothing, and once the context
  // is there again the read goes through it to the global definition.
  Steps({{"z = 5", {1, "5"}, ""}}, &global);
  const OBJSYS_ObjectIdClass other = AddContext("Other");
  Steps({{"z", {1, "5"}, ""}}, &other);
  OBJSYS_ObjectRecord *record = OBJSYS_LookupObjectHandle(other.handle);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(ISP_CleanupContext(record), 1u);
  const Outcome without = Eval("z", other);
  EXPECT_NE(without.text, "5");
  ASSERT_EQ(ISP_StartupContext(record, nullptr, &ISP_GlobalContextId), 1u);
  Steps({{"z", {1, "5"}, ""}}, &other);
  // Contexts that start after it leave the read as it is; a new value is read at once.
  AddContext("Third");
  Steps({{"z", {1, "5"}, ""}}, &other);
  Steps({{"z = 6", {1, "6"}, ""}}, &global);
  Steps({{"z", {1, "6"}, ""}}, &other);
  Take();
}

TEST_F(IspLookup, AnotherThreadDefiningAndRemovingIsSeenWhole) {
  // One thread reads w in the object again and again while another defines it, in the global
  // context and in the object, and takes each definition away again. Every read gives one of
  // the values w ever had (Null while a Block has made it and not yet set it, or w itself,
  // undefined); under the sanitisers a read of a released value fails the run.
  std::atomic<bool> done{false};
  std::atomic<uint32_t> wrong{0};
  std::thread changer([&] {
    for (uint32_t k = 0; k < 4000; k++) {
      const OBJSYS_ObjectIdClass where = k % 2 ? global : object;
      if (!Eval(k % 3 ? "Block[{w}, w = 7; w]" : "Block[{w}, w = 8; w]", where).ok) wrong++;
    }
    done = true;
  });
  uint32_t reads = 0;
  while (!done.load() || reads < 1000) {
    const Outcome o = Eval("w", object);
    if (!o.ok || (o.text != "w" && o.text != "Null" && o.text != "7" && o.text != "8")) wrong++;
    reads++;
  }
  changer.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(Eval("w", object), (Outcome{1, "w"}));
  EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace isp_eval
