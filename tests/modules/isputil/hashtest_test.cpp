// Tests of HashTestClass: objects made and removed through the object system, and the table's script functions with growth, resizing and removal.
#include "modules/isputil/hashtest/hashtest.h"

#include "kernel/memory/memory.h"
#include "modules/isputil/util_test.h"
#include "modules/objsys/handle/handle.h"

namespace isputil_test {
namespace {

// Exercises a hash table that lives inside an object. A test adds the object H below the Root,
// reaches its table through the object's handle, and passes parsed argument lists straight to the
// table functions; the last test goes through scripts in the object's context instead. A function
// overwrites the call it is given with its result, so the text of that call afterwards is the
// value on success and f[...] on failure. Each test removes H again at its end.
std::string User(const std::string &text) { return "Error, User, " + text; }

class HashTest : public UtilTest {
 public:
  // A fatal failure in SetUp keeps the test body from running, so no test works with a class that
  // was not registered.
  void SetUp() override {
    UtilTest::SetUp();
    // IspInterfaceClass as the language registers it, here without handlers of its own.
    ASSERT_EQ(ObjsysAddClass("IspInterfaceClass", "IspClass"), 1u);
    ASSERT_EQ(ObjsysAddTableClass(ISPUTIL_GetModuleTables(), "HashTestClass"), 1u);
  }

  // A new HashTestClass object below the Root; its local id.
  OBJSYS_ObjectIdClass AddHash(const char *name) {
    const std::string line = std::string(name) + " HashTestClass";
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(ObjsysCall(root, "AddObject", line.c_str()), 1u);
    OBJSYS_ObjectIdClass parent = OBJSYS_MakeLocalObjectId(root->handle), id = OBJSYS_ClearObjectId();
    EXPECT_EQ(OBJSYS_GetObject(name, &parent, &id), 1u);
    return id;
  }
  // The cast holds only for ids of HashTestClass objects, such as those from AddHash.
  ISPUTIL_HashTestRecord *Record(const OBJSYS_ObjectIdClass &id) {
    return reinterpret_cast<ISPUTIL_HashTestRecord *>(OBJSYS_LookupObjectHandle(id.handle));
  }
  ISPUTIL_HashTable *Table(const OBJSYS_ObjectIdClass &id) { return ISPUTIL_GetHashTable(Record(id)); }

  typedef uint32_t (*TableFunction)(ISPUTIL_HashTable *, ISP_Expression *);
  // The text must be taken after the function has run, because the call then holds the result.
  // Take comes last and leaves no report behind for the next run.
  Result Run(TableFunction function, ISPUTIL_HashTable *table, const char *args) {
    ISP_Expression *call = Arguments(args);
    const uint32_t ok = function(table, call);
    const std::string text = TextOf(call);
    return {ok, text, Take()};
  }
};

TEST_F(HashTest, AnObjectGetsItsTableAtStartupAndGivesEverythingBackWhenRemoved) {
  // Measured before the object exists, so its record, its table and all elements count in the
  // comparison at the end.
  const uint32_t before = MEM_GetCurrentBytes();
  const OBJSYS_ObjectIdClass h = AddHash("H");
  ISPUTIL_HashTable *table = Table(h);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->BucketCount, 32u);
  EXPECT_EQ(table->GrowThreshold, 12u);
  EXPECT_EQ(table->ShrinkThreshold, 4u);
  // The parent's Startup ran too: the object is an evaluation context.
  EXPECT_NE(Data(h), nullptr);
  // A list, a string and a nested call, so that values of different shape have to be released.
  for (const char *args : {"\"a\", {1, 2}", "\"b\", \"text\"", "\"c\", f[x, y]"})
    EXPECT_EQ(Run(ISPUTIL_HashAdd, table, args).ok, 1u) << args;
  // One element goes by itself and two are left for the removal of the object, so both ways of
  // releasing are covered.
  EXPECT_EQ(Run(ISPUTIL_HashDel, table, "\"b\"").ok, 1u);
  EXPECT_EQ(ObjsysCall(root, "DelObject", "H"), 1u);
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
}

TEST_F(HashTest, ElementsAreStoredAndCopiedOut) {
  ISPUTIL_HashTable *table = Table(AddHash("H"));
  struct Step {
    TableFunction function;
    const char *args;
    Result result;
  };
  // The steps share one table and depend on their order. A refused duplicate leaves the stored 5
  // alone, but its call comes back as f["a"], already without the value, whereas a key of the
  // wrong type leaves f[a,5] whole. Keys differ by case. Reading "v" twice shows that Get hands
  // out a copy and keeps its own.
  const Step steps[] = {
      {ISPUTIL_HashAdd, "\"a\", 5", {1, "5", ""}},
      {ISPUTIL_HashGet, "\"a\"", {1, "5", ""}},
      {ISPUTIL_HashAdd, "\"a\", 6", {0, "f[\"a\"]", User("AddHashElement, Entry \"a\" already exists.\n")}},
      {ISPUTIL_HashGet, "\"a\"", {1, "5", ""}},
      {ISPUTIL_HashGet, "\"b\"", {0, "f[\"b\"]", User("GetHashElement, Entry \"b\" not found.\n")}},
      {ISPUTIL_HashGet, "\"A\"", {0, "f[\"A\"]", User("GetHashElement, Entry \"A\" not found.\n")}},
      {ISPUTIL_HashAdd, "\"v\", {1, 2}, 3", {1, "List[1,2]", ""}},
      {ISPUTIL_HashGet, "\"v\"", {1, "List[1,2]", ""}},
      {ISPUTIL_HashGet, "\"v\"", {1, "List[1,2]", ""}},
      {ISPUTIL_HashAdd, "a, 5", {0, "f[a,5]", User("AddHashElement, String expected.\n")}},
      {ISPUTIL_HashAdd, "\"k\"", {0, "f[\"k\"]", User("AddHashElement, Wrong number of arguments. (2 expected)\n")}},
      {ISPUTIL_HashAdd, "", {0, "f[]", User("AddHashElement, Wrong number of arguments. (2 expected)\n")}},
      {ISPUTIL_HashGet, "", {0, "f[]", User("GetHashElement, Wrong number of arguments. (1 expected)\n")}},
      {ISPUTIL_HashGet, "5", {0, "f[5]", User("GetHashElement, String expected.\n")}},
      // A removed entry is not found; its key can be added again.
      {ISPUTIL_HashDel, "\"a\"", {1, "Null", ""}},
      {ISPUTIL_HashGet, "\"a\"", {0, "f[\"a\"]", User("GetHashElement, Entry \"a\" not found.\n")}},
      {ISPUTIL_HashDel, "\"a\"", {0, "f[\"a\"]", User("DelHashElement, Entry \"a\" not found.\n")}},
      {ISPUTIL_HashAdd, "\"a\", 7", {1, "7", ""}},
      {ISPUTIL_HashGet, "\"a\"", {1, "7", ""}},
  };
  for (const Step &s : steps) EXPECT_EQ(Run(s.function, table, s.args), s.result) << s.args;
  // Left are "v" and the "a" added again; the deleted "a" no longer counts.
  EXPECT_EQ(table->LiveCount, 2u);
  EXPECT_EQ(ObjsysCall(root, "DelObject", "H"), 1u);
}

TEST_F(HashTest, TheTableGrowsAndResizesWithEveryKeyRetrievable) {
  const OBJSYS_ObjectIdClass h = AddHash("H");
  ISPUTIL_HashTable *table = Table(h);
  // The quotes are part of the result, since it is parsed as script text: key(3) is the string
  // "k3".
  auto key = [](int i) { return "\"k" + std::to_string(i) + "\""; };
  struct Growth {
    // The total reached so far and not the number added in this row.
    int additions;
    uint32_t buckets, grow, shrink;
  };
  int added = 0;
  // The table grows when the count passes the threshold: 12 elements still fit into 32 buckets,
  // the 13th makes them 48. Each step multiplies the buckets by 1.5. The thresholds agree with
  // three eighths and one eighth of the buckets, rounded: for 108 these are 40.5 and 13.5, so 41
  // and 14.
  for (const Growth &g :
       {Growth{12, 32, 12, 4}, Growth{13, 48, 18, 6}, Growth{19, 72, 27, 9}, Growth{28, 108, 41, 14}}) {
    for (; added < g.additions; added++)
      ASSERT_EQ(Run(ISPUTIL_HashAdd, table, (key(added) + ", " + std::to_string(added)).c_str()).ok, 1u);
    EXPECT_EQ(table->BucketCount, g.buckets) << g.additions;
    EXPECT_EQ(table->GrowThreshold, g.grow) << g.additions;
    EXPECT_EQ(table->ShrinkThreshold, g.shrink) << g.additions;
  }
  struct Resize {
    const char *args;
    Result result;
    uint32_t buckets;
  };
  const std::string range = User("ResizeHashTable, Bucket count between 1 and 16777216 expected.\n");
  // The rows follow each other on one table: each refused request must leave the 1 bucket set by
  // the second row.
  const Resize resizes[] = {
      {"7", {1, "7", ""}, 7},
      {"1", {1, "1", ""}, 1},
      {"0", {0, "f[0]", range}, 1},
      {"-1", {0, "f[-1]", range}, 1},
      {"16777217", {0, "f[16777217]", range}, 1},
      {"2.0", {0, "f[2.000000]", User("ResizeHashTable, Integer expected.\n")}, 1},
      {"", {0, "f[]", User("ResizeHashTable, Wrong number of arguments. (1 expected)\n")}, 1},
  };
  for (const Resize &r : resizes) {
    ISP_Expression *call = Arguments(r.args);
    const uint32_t ok = ISPUTIL_HashResize(table, call);
    // Braces evaluate from left to right, so the call is printed before Take collects the reports.
    EXPECT_EQ((Result{ok, TextOf(call), Take()}), r.result) << r.args;
    EXPECT_EQ(table->BucketCount, r.buckets) << r.args;
    // All 28 keys are read after each request, refused ones too. With a single bucket they all
    // share it and must still be told apart.
    for (int i = 0; i < added; i++)
      EXPECT_EQ(Run(ISPUTIL_HashGet, table, key(i).c_str()), (Result{1, std::to_string(i), ""})) << r.args << " " << i;
  }
  // After ResizeTable[1] the grow threshold is 0: the next addition grows the table.
  EXPECT_EQ(Run(ISPUTIL_HashAdd, table, "\"more\", 1").ok, 1u);
  // Only growth is checked here, not the exact new size.
  EXPECT_GT(table->BucketCount, 1u);
  EXPECT_EQ(ObjsysCall(root, "DelObject", "H"), 1u);
}

TEST_F(HashTest, ScriptsInTheObjectsContextReachItsTable) {
  const OBJSYS_ObjectIdClass h = AddHash("H");
  // Passing the id of h makes the object the context, and that is how the three names find its
  // table.
  Steps({{"AddElement[\"a\", {1, 2}]", {1, "List[1,2]"}, ""},
         {"GetElement[\"a\"]", {1, "List[1,2]"}, ""},
         {"ResizeTable[7]", {1, "7"}, ""},
         {"GetElement[\"a\"]", {1, "List[1,2]"}, ""}},
        &h);
  EXPECT_EQ(Table(h)->BucketCount, 7u);
  // The functions are the object's own: the global context has none.
  EXPECT_EQ(Eval("GetElement[\"a\"]"), (isp_eval::Outcome{1, "GetElement[\"a\"]"}));
  EXPECT_EQ(ObjsysCall(root, "DelObject", "H"), 1u);
}

}  // namespace
}  // namespace isputil_test
