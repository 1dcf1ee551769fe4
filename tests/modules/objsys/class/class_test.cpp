// The class registry: name hash, registration order, method tables, listings, removal, class tests and casts.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include "support/capture.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/cast/cast.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"

namespace {

// Exercises the class registry through its calls and record fields, checking results of 1 or 0,
// exact printed text, and the order of lists and tables. The ClassTest fixture creates the class
// context before a test and destroys it afterwards. PrintCapture collects the messages, while
// replies and object deletion arrive through callbacks that report into the globals replies,
// replyHandle and tree, so a test has to reset those before reading them. HandlerA and HandlerB
// serve as addresses to store and compare; their different return values keep the two bodies
// distinct even for a linker that folds identical functions.
uint32_t HandlerA(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}
uint32_t HandlerB(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 0;
}

// A fresh, empty class list for every test.
class ClassTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OBJSYS_CreateClassContext(), 1u); }
  // The hook and the Root handle are put back so that one test's settings don't reach the next:
  // DelClassWithoutRootDeletesNothing relies on starting with no Root set. The list pointer must
  // be null again afterwards, which the ClassContext test at the end asserts before it starts.
  void TearDown() override {
    OBJSYS_SetDelObjectsByClassHook(nullptr);
    OBJSYS_SetRootHandle(0);
    EXPECT_EQ(OBJSYS_DestroyClassContext(), 1u);
    EXPECT_EQ(*OBJSYS_ClassPtr, nullptr);
  }

  // The guard is released on return, so the record pointer is handed out without the lock. It
  // stays usable only until its class is removed; tests look a class up again after a removal
  // instead of reusing an old pointer.
  static OBJSYS_ClassRecord *Find(const char *name) {
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    OBJSYS_ClassRecord *record = nullptr;
    return OBJSYS_GetClass(&guard, name, &record) ? record : nullptr;
  }
  // Names are copied into strings while the guard is held, so the result can still be compared
  // after classes have been removed.
  static std::vector<std::string> ClassNames() {
    std::vector<std::string> names;
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    for (OBJSYS_ClassRecord *r = guard.First(); r; r = guard.Next()) names.push_back(r->name);
    return names;
  }
  // Returns the names in table order, which is ascending hash and not the order in which the
  // methods were added. The copies outlive later changes of the table.
  static std::vector<std::string> MethodNames(const OBJSYS_ClassRecord *record) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < record->methodCount; i++) names.push_back(record->methods[i].name);
    return names;
  }
  // Base <- Mid <- Leaf, and Other beside them.
  static void MakeChain() {
    // Parents come first because OBJSYS_AddClass refuses a parent that is not registered yet. A
    // failed ASSERT here leaves only MakeChain; the calling test runs on.
    ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Mid", "Base"), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Leaf", "Mid"), 1u);
    ASSERT_EQ(OBJSYS_AddClass("Other", "Base"), 1u);
  }
};

// Passes the length explicitly, so an embedded zero byte is hashed like any other byte instead of
// ending the text.
uint32_t Hash(const std::string &text) { return OBJSYS_GetHashCode(text.data(), (uint32_t)text.size()); }

// The hash is a product modulo 2^32, starting at 1, with the factor 3 x (i + 1) x weight for the
// byte at index i. For "abc" that is (3 x 255) x (6 x 254) x (9 x 253) = 2654663220. With 34 bytes
// the positions alone contribute 34!, which holds 32 factors of two, so the result is 0 whatever
// the letters are.
TEST(HashCode, KnownNamesAndWeights) {
  struct Case {
    std::string text;
    uint32_t hash;
  } cases[] = {
      {"", 1},
      {"abc", 2654663220u},
      {"Create", 3829085952u},
      {"Print", 3595585920u},
      {"a", 255 * 3},  // letters weigh 255 down to 230
      {"z", 230 * 3},
      {"A", 228 * 3},  // capitals 228 down to 203
      {"Z", 203 * 3},
      {"0", 203 * 3},  // digits 203 down to 194: '0' weighs as much as 'Z'
      {"9", 194 * 3},
      {"_", 3},  // every other byte weighs 1
      {std::string(1, '\xFF'), 3},
      {std::string(1, '\0'), 3},
      {std::string(34, 'x'), 0},  // 34 factors of 3 x (i + 1) leave no bit standing
      {std::string(100, 'q'), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Hash(c.text), c.hash) << "\"" << c.text << "\"";
}

TEST(HashCode, ReadsExactlyTheGivenBytesAndIgnoresOrder) {
  // The length decides where reading ends, so "abcdef" cut to 3 gives the hash of "abc". With
  // length 0 the pointer is not read and the empty product 1 remains.
  EXPECT_EQ(OBJSYS_GetHashCode("abcdef", 3), 2654663220u);
  EXPECT_EQ(OBJSYS_GetHashCode(nullptr, 0), 1u);
  // The steps multiply, so anagrams share their hash; case matters.
  EXPECT_EQ(Hash("Update"), Hash("etadpU"));
  EXPECT_NE(Hash("update"), Hash("Update"));
  EXPECT_NE(Hash("Create"), Hash("Remove"));
}

TEST_F(ClassTest, ClassesKeepRegistrationOrderAndParentLinks) {
  MakeChain();
  EXPECT_EQ(ClassNames(), (std::vector<std::string>{"Base", "Mid", "Leaf", "Other"}));
  OBJSYS_ClassRecord *leaf = Find("Leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->parent, Find("Mid"));
  EXPECT_EQ(Find("Mid")->parent, Find("Base"));
  EXPECT_EQ(Find("Base")->parent, nullptr);
  EXPECT_EQ(leaf->objectCount, 0u);
  EXPECT_EQ(leaf->methodCount, 0u);
  EXPECT_EQ(Find("leaf"), nullptr);  // names are case-sensitive
}

// The first case fails on the missing parent, the other two on the duplicate name, whether or not
// a parent is given. The same "Child" under "Later" succeeds at the end, which shows that the
// failed attempt left nothing behind.
TEST_F(ClassTest, RegistrationErrorsRegisterNothing) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  struct Case {
    const char *name;
    const char *parent;
    std::string message;
  } cases[] = {
      {"Child", "Later", "Error, Administrator, Parent class \"Later\" not found.\n"},
      {"Base", nullptr, "Error, Administrator, Class \"Base\" already exists.\n"},
      {"Base", "Base", "Error, Administrator, Class \"Base\" already exists.\n"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_AddClass(c.name, c.parent), 0u) << c.name;
    EXPECT_EQ(capture.text(), c.message);
  }
  EXPECT_EQ(ClassNames(), std::vector<std::string>{"Base"});
  // Registered once its parent is there.
  EXPECT_EQ(OBJSYS_AddClass("Later", "Base"), 1u);
  EXPECT_EQ(OBJSYS_AddClass("Child", "Later"), 1u);
}

// Classes are found by name through an index beside the list: every registration and removal
// is followed, and the guard's cursor is left on the node found (on none after a miss).
TEST_F(ClassTest, LookUpByNameFollowsEveryRegistrationAndRemoval) {
  MakeChain();
  std::vector<std::string> many;
  for (int i = 0; i < 300; i++) many.push_back("Many" + std::to_string(i));
  for (const std::string &name : many) ASSERT_EQ(OBJSYS_AddClass(name.c_str(), "Leaf"), 1u);
  for (const std::string &name : many) {
    OBJSYS_ClassRecord *record = Find(name.c_str());
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(std::string(record->name), name);
    EXPECT_EQ(record->parent, Find("Leaf"));
  }
  // Near misses on both sides: "Many" is the common prefix of the registered names, and "Many3000"
  // extends the registered "Many30". Neither may match, so names have to be compared over their
  // full length.
  EXPECT_EQ(Find("Many"), nullptr);
  EXPECT_EQ(Find("Many3000"), nullptr);
  {
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    OBJSYS_ClassRecord *record = nullptr;
    ASSERT_EQ(OBJSYS_GetClass(&guard, "Mid", &record), 1u);
    EXPECT_EQ(guard.Element(), record);
    // The walk goes on from there in registration order.
    ASSERT_NE(guard.Next(), nullptr);
    EXPECT_STREQ(guard.Element()->name, "Leaf");
    EXPECT_EQ(OBJSYS_GetClass(&guard, "Nowhere", &record), 0u);
    EXPECT_EQ(guard.Element(), nullptr);
  }
  for (const std::string &name : many) ASSERT_EQ(OBJSYS_DelClass(name.c_str()), 1u);
  // Removing Mid hands its child Leaf to Mid's own parent, Base. The new Mid is then registered
  // under Leaf, which turns the old order of the two around, and it stands at the end of the list
  // because registration appends.
  ASSERT_EQ(OBJSYS_DelClass("Mid"), 1u);
  EXPECT_EQ(Find("Mid"), nullptr);
  EXPECT_EQ(Find("Many7"), nullptr);
  EXPECT_EQ(Find("Leaf")->parent, Find("Base"));
  // The name may be registered again, as a new record with its own parent.
  ASSERT_EQ(OBJSYS_AddClass("Mid", "Leaf"), 1u);
  ASSERT_NE(Find("Mid"), nullptr);
  EXPECT_EQ(Find("Mid")->parent, Find("Leaf"));
  EXPECT_EQ(ClassNames(), (std::vector<std::string>{"Base", "Leaf", "Other", "Mid"}));
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_AddClass("Mid", nullptr), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Class \"Mid\" already exists.\n");
}

// The record found last is remembered for the next look-up of its name; a class that goes is
// not found again, and a class registered again under its name is found as the new record.
TEST_F(ClassTest, TheClassFoundLastIsForgottenWhenItGoes) {
  MakeChain();
  OBJSYS_ClassRecord *mid = Find("Mid");
  ASSERT_NE(mid, nullptr);
  // The second look-up of the same name must give the same record, whether it comes from the
  // remembered one or from the index.
  EXPECT_EQ(Find("Mid"), mid);
  ASSERT_EQ(OBJSYS_DelClass("Mid"), 1u);
  EXPECT_EQ(Find("Mid"), nullptr);
  ASSERT_EQ(OBJSYS_AddClass("Mid", "Other"), 1u);
  // The new record may land at the address of the removed one, so it is not compared with mid; its
  // name and its new parent identify it instead.
  OBJSYS_ClassRecord *again = Find("Mid");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->name, "Mid");
  EXPECT_EQ(again->parent, Find("Other"));
  EXPECT_EQ(Find("Mid"), again);
  EXPECT_EQ(OBJSYS_IsClassOf("Mid", "Other"), 1u);
  // Leaf moved to Base when the old Mid was removed. Registering the name again does not restore
  // the link, so Leaf is not based on the new Mid.
  EXPECT_EQ(OBJSYS_IsClassOf("Leaf", "Mid"), 0u);
}

// The walk begins at the class itself, so a class is based on itself. Leaf on Base matches at the
// third step (Leaf, Mid, Base), while Mid on Leaf runs through Mid and Base and ends without a
// match.
TEST_F(ClassTest, ClassTestsFollowTheParentChainByName) {
  MakeChain();
  struct Case {
    const char *a;
    const char *b;
    uint32_t based;
  } cases[] = {
      {"Leaf", "Leaf", 1}, {"Leaf", "Mid", 1},   {"Leaf", "Base", 1}, {"Mid", "Leaf", 0},
      {"Base", "Mid", 0},  {"Other", "Base", 1}, {"Other", "Mid", 0}, {"Leaf", "Other", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(OBJSYS_IsClassOf(c.a, c.b), c.based) << c.a << " on " << c.b;
    EXPECT_EQ(OBJSYS_IsBasedOn(Find(c.a), Find(c.b)), c.based) << c.a << " on " << c.b;
  }
  // Compared by name, not by record: a record of the same name elsewhere matches.
  char midName[] = "Mid";
  // Only the name is filled in. Its null parent doesn't matter, because the chain that is followed
  // belongs to the first argument.
  OBJSYS_ClassRecord lookalike = {midName, 0, nullptr, 0, nullptr, nullptr, 0};
  EXPECT_EQ(OBJSYS_IsBasedOn(Find("Leaf"), &lookalike), 1u);
  EXPECT_EQ(OBJSYS_IsBasedOn(nullptr, Find("Base")), 0u);

  // An unknown name on either side fails the test with a single message per call.
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_IsClassOf("Leaf", "Nope"), 0u);
  EXPECT_EQ(OBJSYS_IsClassOf("Nope", "Leaf"), 0u);
  EXPECT_EQ(capture.text(),
            "Error, Administrator, Class \"Nope\" not found.\nError, Administrator, Class \"Nope\" not found.\n");
}

TEST_F(ClassTest, ObjectTestsAndCasts) {
  MakeChain();
  char name[] = "lamp";
  // Only the leading part of an object record exists here, its name and class. Code called with
  // this pointer may read no further than that head.
  OBJSYS_ObjectRecordHead head = {name, Find("Leaf")};
  OBJSYS_ObjectRecord *object = reinterpret_cast<OBJSYS_ObjectRecord *>(&head);

  struct Case {
    const char *className;
    uint32_t isObjectOf;
    std::string message;  // printed by the cast
  } cases[] = {
      {"Leaf", 1, ""},
      {"Base", 1, ""},
      {"Other", 0, "Warning, Developer, Object \"lamp\" is not based on class \"Other\".\n"},
      {"Nope", 0,
       "Error, Administrator, Class \"Nope\" not found.\n"
       "Warning, Developer, Object \"lamp\" is not based on class \"Nope\".\n"},
  };
  for (const Case &c : cases) {
    // Called before the capture starts, so that whatever it prints stays out of the text expected
    // from the cast.
    EXPECT_EQ(OBJSYS_IsObjectOf(object, c.className), c.isObjectOf) << c.className;
    PrintCapture capture;
    // The cast returns the object unchanged even when the class doesn't fit or doesn't exist; a
    // mismatch shows in the printed warning alone. Callers can't use the result to tell whether
    // the cast was right.
    EXPECT_EQ(OBJSYS_CastDefine(c.className, object), object) << c.className;
    EXPECT_EQ(capture.text(), c.message);
  }

  PrintCapture capture;
  // Null is treated differently by the two calls: the object test reports an error, while the cast
  // passes null through silently.
  EXPECT_EQ(OBJSYS_IsObjectOf(nullptr, "Base"), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Invalid object.\n");
  capture.clear();
  EXPECT_EQ(OBJSYS_CastDefine("Base", nullptr), nullptr);
  EXPECT_EQ(capture.text(), "");
}

TEST_F(ClassTest, MethodTableStaysSortedByHash) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  ASSERT_EQ(OBJSYS_AddClass("Mid", "Base"), 1u);
  OBJSYS_ClassRecord *base = Find("Base");
  const char *names[] = {"Create", "Startup", "Update", "Cleanup", "Remove", "AddObject", "Name", "MethodList", "x"};
  uint32_t level = 0;
  // Levels alternate from 0, so the names at even positions get 0: Create, Update, Remove, Name
  // and "x". The look-ups below rely on that for Update and Remove.
  for (const char *n : names) ASSERT_EQ(OBJSYS_AddMethod(base, n, &HandlerA, level++ % 2), 1u) << n;
  ASSERT_EQ(base->methodCount, 9u);
  for (uint32_t i = 0; i < base->methodCount; i++) {
    EXPECT_EQ(base->methods[i].hash, Hash(base->methods[i].name));
    if (i) {
      // Equal neighbours are allowed, since different names may share a hash.
      EXPECT_LE(base->methods[i - 1].hash, base->methods[i].hash) << i;
    }
  }

  OBJSYS_MethodPair *pair = nullptr;
  ASSERT_EQ(OBJSYS_GetMethod(base, "Update", &pair), 1u);
  EXPECT_EQ(pair->handler, &HandlerA);
  EXPECT_EQ(pair->level, 0u);
  ASSERT_EQ(OBJSYS_GetMethod(base, "Remove", &pair), 1u);
  EXPECT_EQ(pair->level, 0u);
  // The output pointer may be null when only the existence of the method matters.
  EXPECT_EQ(OBJSYS_GetMethod(base, "Startup", nullptr), 1u);
  EXPECT_EQ(OBJSYS_GetMethod(base, "update", &pair), 0u);
  // Only the class's own table is searched.
  EXPECT_EQ(OBJSYS_GetMethod(Find("Mid"), "Update", &pair), 0u);

  // A set method lands in its sorted place too.
  const OBJSYS_MethodPair set = {&HandlerB, 1};
  ASSERT_EQ(OBJSYS_SetMethod(Find("Mid"), "Print", &set), 1u);
  ASSERT_EQ(OBJSYS_GetMethod(Find("Mid"), "Print", &pair), 1u);
  EXPECT_EQ(pair->handler, &HandlerB);
  EXPECT_EQ(pair->level, 1u);
}

// "ab" and "ba" both hash to 255 x 254 x 18 = 1165860, and "aab" and "aba" to 2675648700, while
// "zz" at 952200 collides with none of them. The full order is therefore zz, ba, ab, aba, aab. The
// duplicate messages of the two calls differ in that OBJSYS_SetMethod prints the name without
// quotes.
TEST_F(ClassTest, DuplicatesFailAndCollisionsWarn) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  OBJSYS_ClassRecord *base = Find("Base");
  ASSERT_EQ(OBJSYS_AddMethod(base, "ab", &HandlerA, 0), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(base, "zz", &HandlerA, 0), 1u);

  const OBJSYS_MethodPair pair = {&HandlerB, 1};
  struct Case {
    uint32_t set;  // OBJSYS_SetMethod instead of OBJSYS_AddMethod
    const char *name;
    uint32_t result;
    std::string message;
  } cases[] = {
      {0, "ab", 0, "Error, Administrator, Method \"ab\" already exists.\n"},
      {1, "ab", 0, "Error, Administrator, Method ab already exists.\n"},
      // Anagrams share the hash: both stand in the table, the newer one first.
      {0, "ba", 1, "Warning, Developer, Method \"ba\" caused a collission with method \"ab\".\n"},
      {1, "aab", 1, ""},
      {0, "aba", 1, "Warning, Developer, Method \"aba\" caused a collission with method \"aab\".\n"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    const uint32_t result =
        c.set ? OBJSYS_SetMethod(base, c.name, &pair) : OBJSYS_AddMethod(base, c.name, &HandlerB, 1);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(capture.text(), c.message) << c.name;
  }
  std::vector<std::string> names = MethodNames(base);
  ASSERT_EQ(names.size(), 5u);
  // Gives the position in the table, or the table's size when the name is absent.
  auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_EQ(at("ba") + 1, at("ab"));
  EXPECT_EQ(at("aba") + 1, at("aab"));
  OBJSYS_MethodPair *found = nullptr;
  // "ba" stands before "ab" under the same hash and has HandlerB, so finding HandlerA proves that
  // the look-up compares names within a run of equal hashes.
  ASSERT_EQ(OBJSYS_GetMethod(base, "ab", &found), 1u);
  EXPECT_EQ(found->handler, &HandlerA);  // the failed duplicates changed nothing
}

// Removal needs name, handler and level to agree. An unknown name fails silently, a wrong handler
// or level fails with a message, and in these cases the table stays as it was.
TEST_F(ClassTest, DelMethodChecksHandlerAndLevel) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  OBJSYS_ClassRecord *base = Find("Base");
  for (const char *n : {"Create", "Startup", "Name"}) ASSERT_EQ(OBJSYS_AddMethod(base, n, &HandlerA, 1), 1u);
  const std::vector<std::string> before = MethodNames(base);

  struct Case {
    const char *name;
    OBJSYS_MethodHandler handler;
    uint32_t level;
    std::string message;
  } cases[] = {
      {"Missing", &HandlerA, 1, ""},
      {"Name", &HandlerB, 1, "Error, Developer, Method \"Name\" with wrong ptr or security.\n"},
      {"Name", &HandlerA, 0, "Error, Developer, Method \"Name\" with wrong ptr or security.\n"},
  };
  for (const Case &c : cases) {
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_DelMethod(base, c.name, c.handler, c.level), 0u);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(MethodNames(base), before);
  }

  EXPECT_EQ(OBJSYS_DelMethod(base, "Startup", &HandlerA, 1), 1u);
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), "Startup"));
  EXPECT_EQ(MethodNames(base), expected);
  EXPECT_EQ(OBJSYS_DelMethod(base, "Create", &HandlerA, 1), 1u);
  EXPECT_EQ(OBJSYS_DelMethod(base, "Name", &HandlerA, 1), 1u);
  // Removing the last method also resets the table pointer to null, so an empty table has neither
  // entries nor storage.
  EXPECT_EQ(base->methodCount, 0u);
  EXPECT_EQ(base->methods, nullptr);
  // The table grows again from empty, and CleanupMethods empties it.
  EXPECT_EQ(OBJSYS_AddMethod(base, "Name", &HandlerA, 1), 1u);
  EXPECT_EQ(OBJSYS_CleanupMethods(base), 1u);
  EXPECT_EQ(base->methodCount, 0u);
  EXPECT_EQ(OBJSYS_GetMethod(base, "Name", nullptr), 0u);
}

// A look-up by hash finds the first entry of that hash in table order (the newest of equal
// hashes), and none for a hash the table lacks, after every addition and removal, in tables of
// every size; long names share their hash more often than not.
TEST_F(ClassTest, LookUpByHashFollowsEveryChangeOfTheTable) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  OBJSYS_ClassRecord *base = Find("Base");
  std::vector<std::string> names;
  // Names with swapped digits share a hash, such as "M14" and "M41" or "LongerMethodName12" and
  // "LongerMethodName21", so runs of equal hashes arise besides the three anagrams added next.
  for (int i = 0; i < 70; i++) names.push_back((i % 3 ? "M" : "LongerMethodName") + std::to_string(i));
  for (const char *anagram : {"abc", "cab", "bca"}) names.push_back(anagram);
  const auto hashOf = [](const std::string &n) { return OBJSYS_GetHashCode(n.c_str(), (uint32_t)n.size()); };
  const auto check = [&](const char *step) {
    for (const std::string &n : names) {
      const uint32_t hash = hashOf(n);
      // A plain scan from the front gives the reference answer. Comparing entry addresses rather
      // than hashes checks that the first entry of a run is returned, and a hash no longer in the
      // table must give null.
      const OBJSYS_MethodEntry *first = nullptr;
      for (uint32_t i = 0; i < base->methodCount && !first; i++)
        if (base->methods[i].hash == hash) first = &base->methods[i];
      ASSERT_EQ(OBJSYS_FindMethodByHash(base, hash), first) << n << " " << step;
    }
    // From the second character on, the factor 6 makes a hash even, and the names in the table
    // have at least two characters. Flipping the lowest bit gives an odd value, which none of them
    // can have.
    ASSERT_EQ(OBJSYS_FindMethodByHash(base, hashOf("NoSuchMethodAtAll") ^ 1u), nullptr) << step;
  };
  PrintCapture quiet;  // the collision warnings
  for (const std::string &n : names) {
    ASSERT_EQ(OBJSYS_AddMethod(base, n.c_str(), &HandlerA, 1), 1u);
    check("after adding");
  }
  // Takes away every second name, which splits runs of equal hashes. Of the anagrams "abc" goes
  // first and leaves "bca" in front; when "bca" goes too, the look-up must move on to "cab".
  for (size_t i = 0; i < names.size(); i += 2) {
    ASSERT_EQ(OBJSYS_DelMethod(base, names[i].c_str(), &HandlerA, 1), 1u);
    check("after removing");
  }
  EXPECT_EQ(OBJSYS_CleanupMethods(base), 1u);
  check("after the clean-up");
}

// The texts of the "Print" replies sent, and to whom.
std::vector<std::string> replies;
uint32_t replyHandle = 0;
uint32_t CollectReply(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *, OBJSYS_MethodBlock *block) {
  replyHandle = target->handle;
  const char *text = OBJSYS_GetBlockString(block);
  replies.push_back(text ? text : "<none>");
  return 1;
}
// Records the text before reporting failure, so the test can count the attempts as well as the
// error messages.
uint32_t RefuseReply(OBJSYS_ObjectIdClass *, OBJSYS_ObjectRecord *, OBJSYS_MethodBlock *block) {
  replies.push_back(OBJSYS_GetBlockString(block));
  return 0;
}

// Level 0 is listed as "system" and level 1 as "user". Without a filter, by null or empty text,
// the lines carry the level; with a filter they show the name alone. The filter is case-sensitive,
// and a word that is neither level, such as "none" or "User", lists nothing.
TEST_F(ClassTest, MethodListRepliesByLevel) {
  ASSERT_EQ(OBJSYS_AddClass("Lamp", nullptr), 1u);
  OBJSYS_ClassRecord *lamp = Find("Lamp");
  ASSERT_EQ(OBJSYS_AddMethod(lamp, "On", &HandlerA, 1), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(lamp, "Create", &HandlerA, 0), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(lamp, "Off", &HandlerA, 1), 1u);
  std::vector<std::string> order = MethodNames(lamp);  // ascending hash

  OBJSYS_ObjectIdClass caller = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, 0x20003);
  // The sender is kept outside the class list, so the previous one is saved here and put back at
  // the end of the test.
  const OBJSYS_ReplySender previous = OBJSYS_SetReplySender(&CollectReply);
  struct Case {
    const char *text;  // null: a block without payload
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr, {}}, {"", {}}, {"user", {}}, {"system", {"Lamp::Create\n"}}, {"none", {}}, {"User", {}},
  };
  // The expected lines are built at run time because they follow the table's hash order. "system"
  // needs no loop, having Create as its single line.
  for (const std::string &n : order) {
    const std::string level = n == "Create" ? "system" : "user";
    cases[0].lines.push_back("Lamp::" + n + ", " + level + "\n");
    cases[1].lines.push_back("Lamp::" + n + ", " + level + "\n");
    if (level == "user") cases[2].lines.push_back("Lamp::" + n + "\n");
  }
  for (const Case &c : cases) {
    replies.clear();
    OBJSYS_MethodBlock *block = nullptr;
    OBJSYS_EmptyBlock empty("MethodList");
    if (c.text) {
      ASSERT_EQ(OBJSYS_InitStringBlock(&block, "MethodList", c.text, 0, 1), 1u);
    }
    const OBJSYS_MethodListContext context = {&caller, nullptr, lamp, c.text ? block : &empty};
    EXPECT_EQ(OBJSYS_ShowMethodList(lamp, &context), 1u);
    EXPECT_EQ(replies, c.lines) << (c.text ? c.text : "(no text)");
    // The string block belongs to the test and is freed in each round that made one; in the null
    // case block stays null and the empty block on the stack is used.
    if (block) MEM_FreeMem(&block);
  }
  EXPECT_EQ(replyHandle, 0x20003u);

  // Without a caller nothing is sent; a failed reply does not stop the listing.
  replies.clear();
  OBJSYS_EmptyBlock empty("MethodList");
  OBJSYS_ObjectIdClass unset = OBJSYS_ClearObjectId();
  OBJSYS_MethodListContext context = {&unset, nullptr, lamp, &empty};
  EXPECT_EQ(OBJSYS_ShowMethodList(lamp, &context), 1u);
  EXPECT_TRUE(replies.empty());
  OBJSYS_SetReplySender(&RefuseReply);
  context.caller = &caller;
  {
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_ShowMethodList(lamp, &context), 1u);
    // Three methods give three attempts and three messages, so the listing went on after each
    // refusal.
    EXPECT_EQ(countOf(capture.text(), "Failed to call async response method.\n"), 3);
  }
  EXPECT_EQ(replies.size(), 3u);
  OBJSYS_SetReplySender(previous);
}

// The object tree's part of class removal, played by the test: every "object" is a count on
// a class and its parents; a refused object stays.
struct FakeTree {
  // Stays null until the hook runs, which lets a test prove that it was not called.
  OBJSYS_ClassRecord *seenClass = nullptr;
  uint32_t seenHandle = 0;
  uint32_t refuse = 0;  // objects whose deletion is vetoed
  uint32_t result = 1;
  uint32_t reentered = 0;  // the class tests answered from inside, under the held list lock
} tree;
// Deletes what is not refused and lowers the counts up the parent chain. With 2 objects and 1
// refused, deleted is 1 and Leaf, Mid and Base each drop by 1. The counts are unsigned, so refuse
// must not exceed the record's own count or the subtraction wraps.
uint32_t FakeDelObjects(OBJSYS_ClassGuard *guard, const OBJSYS_ObjectIdClass *start, OBJSYS_ClassRecord *record) {
  EXPECT_NE(guard, nullptr);
  tree.seenClass = record;
  tree.seenHandle = OBJSYS_ResolveRootHandle(start->handle);
  // The caller already holds the list lock here, so this call can return only if the same thread
  // may take the lock again.
  tree.reentered = OBJSYS_IsClassOf(record->name, "Base");
  const uint32_t deleted = record->objectCount - tree.refuse;
  for (OBJSYS_ClassRecord *r = record; r; r = r->parent) r->objectCount -= deleted;
  return tree.result;
}

TEST_F(ClassTest, DelClassDeletesObjectsFirstOrRefuses) {
  MakeChain();
  for (const char *n : {"Create", "Name"}) ASSERT_EQ(OBJSYS_AddMethod(Find("Leaf"), n, &HandlerA, 0), 1u);
  OBJSYS_SetDelObjectsByClassHook(&FakeDelObjects);
  OBJSYS_SetRootHandle(0x10001);
  // An object counts on its class and on the parents above it, so the whole chain is raised,
  // mirroring what FakeDelObjects takes off.
  auto live = [](uint32_t n) {
    for (OBJSYS_ClassRecord *r = Find("Leaf"); r; r = r->parent) r->objectCount += n;
  };

  // Counts carry over between cases. The first leaves 1 object, so removal is refused. The second
  // adds 1 and the hook clears both, yet its result of 0 still stops the removal. The third adds
  // 3, all are deleted, and the class goes.
  struct Case {
    uint32_t objects, refuse, hookResult, result;
    std::string message;
  } cases[] = {
      {2, 1, 1, 0, "Error, Administrator, Failed to del class \"Leaf\" because still used by 1 object(s).\n"},
      {1, 0, 0, 0, "Error, Administrator, Failed to remove objects based on class \"Leaf\".\n"},
      {3, 0, 1, 1, ""},
  };
  for (const Case &c : cases) {
    live(c.objects);
    tree = FakeTree{nullptr, 0, c.refuse, c.hookResult, 0};
    // Fetched before the call because the last case removes the record. Afterwards the pointer is
    // compared but not followed.
    OBJSYS_ClassRecord *leaf = Find("Leaf");
    PrintCapture capture;
    EXPECT_EQ(OBJSYS_DelClass("Leaf"), c.result);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(tree.seenClass, leaf);
    EXPECT_EQ(tree.seenHandle, 0x10001u);  // from the Root down
    EXPECT_EQ(tree.reentered, 1u);
  }
  EXPECT_EQ(Find("Leaf"), nullptr);
  EXPECT_EQ(Find("Mid")->objectCount, 0u);
  EXPECT_EQ(ClassNames(), (std::vector<std::string>{"Base", "Mid", "Other"}));

  PrintCapture capture;
  EXPECT_EQ(OBJSYS_DelClass("Leaf"), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Class \"Leaf\" not found.\n");
}

TEST_F(ClassTest, DelClassWithoutRootDeletesNothing) {
  MakeChain();
  OBJSYS_SetDelObjectsByClassHook(&FakeDelObjects);
  tree = FakeTree{};
  // With no Root set the hook is not called, although it is installed, so the count set by hand
  // stays and blocks the removal. It has to be cleared again before the class can go.
  Find("Other")->objectCount = 1;
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_DelClass("Other"), 0u);
  EXPECT_EQ(tree.seenClass, nullptr);
  EXPECT_EQ(capture.text(), "Error, Administrator, Failed to del class \"Other\" because still used by 1 object(s).\n");
  Find("Other")->objectCount = 0;
  // The record's own name may be passed, as the clean-up of remaining classes does.
  EXPECT_EQ(OBJSYS_DelClass(Find("Other")->name), 1u);
  // A class removed from the middle of a chain leaves its descendants on its parent.
  EXPECT_EQ(OBJSYS_DelClass("Mid"), 1u);
  EXPECT_EQ(Find("Leaf")->parent, Find("Base"));
  EXPECT_EQ(OBJSYS_IsClassOf("Leaf", "Base"), 1u);
  // Base has no parent, so its child Leaf becomes a class without one.
  EXPECT_EQ(OBJSYS_DelClass(Find("Base")->name), 1u);
  EXPECT_EQ(Find("Leaf")->parent, nullptr);
  EXPECT_EQ(ClassNames(), std::vector<std::string>{"Leaf"});
  // What is still registered is freed with the list (the sanitizer sees any leak).
}

TEST_F(ClassTest, ThreadsRegisterUnderTheListLock) {
  ASSERT_EQ(OBJSYS_AddClass("Base", nullptr), 1u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([t] {
      // The thread number in the name keeps the registrations distinct, so each one must succeed.
      // The class test right after it searches the list while other threads may be adding to it.
      for (int i = 0; i < 50; i++) {
        const std::string name = "C" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(OBJSYS_AddClass(name.c_str(), "Base"), 1u);
        EXPECT_EQ(OBJSYS_IsClassOf(name.c_str(), "Base"), 1u);
      }
    });
  for (std::thread &thread : threads) thread.join();
  // 4 threads x 50 classes, plus Base, make 201; a lost registration would lower the count.
  EXPECT_EQ(ClassNames().size(), 201u);
}

// Runs without the fixture, so no class context exists. The three calls must return 0 and print
// one message each instead of following the null list pointer.
TEST(ClassContext, WithoutTheListEveryCallFailsCleanly) {
  ASSERT_EQ(*OBJSYS_ClassPtr, nullptr);
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_AddClass("Base", nullptr), 0u);
  EXPECT_EQ(OBJSYS_DelClass("Base"), 0u);
  EXPECT_EQ(OBJSYS_IsClassOf("Base", "Base"), 0u);
  EXPECT_EQ(countOf(capture.text(), "Error, Administrator, Class list not created.\n"), 3);
}

}  // namespace
