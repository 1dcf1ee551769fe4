// Tests of the list built-ins: element access and relinking with every index case, Join, Flatten, Thread, Transpose, Sort and Signature against independent references, shared nodes left untouched, and PrependTo with its lock.
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "library_test.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/equality/equality.h"

namespace {

// Flag words of results taken over from the parsed text: a user symbol carries Determined.
const uint16_t SYMBOL = 0x0400;

std::string Error(const std::string &text) { return "Error, User, " + text; }

class IspLists : public IspLibraryTest {
 protected:
  // RunTable, and every row gives back every node it took.
  void RunCounted(const std::vector<IspCase> &cases) {
    for (const IspCase &c : cases) {
      const uint32_t before = ISP_CountUsedPoolSize();
      RunTable({c});
      EXPECT_EQ(ISP_CountUsedPoolSize(), before) << "nodes left in use by " << c.text;
    }
  }

  // A list of pool nodes built in C++: the call's argument chain is linked by hand, so that a
  // shared node can stand in it.
  static ISP_Expression *List(std::initializer_list<ISP_Expression *> elements) { return Call(ISP_IdList, elements); }

  // Random atoms with many ties: Integers and Reals of few values (an Integer and a Real of one
  // value are not tied), a few strings and symbols.
  static ISP_Expression *RandomAtom(std::mt19937 &random) {
    static const char *const texts[] = {"a", "b", "B", "ab", ""};
    const uint32_t value = random() % 5;
    switch (random() % 4) {
      case 0:
        return Int((int32_t)value - 2);
      case 1:
        return Real((double)value / 2.0 - 1.0);
      case 2:
        return Str(texts[value]);
      default:
        return Sym(value == 4 ? "x" : texts[value]);
    }
  }

  // Evaluates a call built in C++ in the global context; its success and full form afterwards.
  std::pair<uint32_t, std::string> EvaluateCall(ISP_Expression *call) {
    const uint32_t ok = ISP_EvaluateDef(call, &global, 0);
    return {ok, Text(call)};
  }
};

TEST_F(IspLists, FirstLastPrependAppend) {
  RunCounted({
      {"First[{a, b}]", "a", SYMBOL},
      {"First[{a, b}, c]", "a", SYMBOL},
      {"First[{{a, b}, c}]", "List[a,b]", CALL},
      {"Last[{a, b, c}]", "c", SYMBOL},
      {"Last[f[1, 2]]", "2", NUMBER},
      {"First[{}]", "First[List[]]", CALL, Failed("First, Expression contains no elements.\n", "First[List[]]")},
      {"First[5]", "First[5]", CALL, Failed("First, Expression contains no elements.\n", "First[5]")},
      {"Last[\"abc\"]", "Last[\"abc\"]", CALL, Failed("Last, Expression contains no elements.\n", "Last[\"abc\"]")},
      {"First[]", "First[]", CALL, Failed(Count("First", "1"), "First[]")},
      {"Last[]", "Last[]", CALL, Failed(Count("Last", "1"), "Last[]")},

      {"Prepend[{a}, b, c]", "List[b,a]", CALL},
      {"Prepend[{}, b]", "List[b]", CALL},
      {"Prepend[f[x], y]", "f[y,x]", CALL},
      {"Append[{a}, b, c]", "List[a,b,c]", CALL},
      {"Append[{}, b]", "List[b]", CALL},
      {"Append[f[x], {y}]", "f[x,List[y]]", CALL},
      {"Prepend[{a}]", "Prepend[List[a]]", CALL, Failed(Count("Prepend", "2"), "Prepend[List[a]]")},
      {"Append[{a}]", "Append[List[a]]", CALL, Failed(Count("Append", "2"), "Append[List[a]]")},
      // An atom has no element chain to link into.
      {"Prepend[5, x]", "Prepend[5,x]", CALL, Failed("Prepend, An atom cannot hold elements.\n", "Prepend[5,x]")},
      {"Append[\"s\", x]", "Append[\"s\",x]", CALL,
       Failed("Append, An atom cannot hold elements.\n", "Append[\"s\",x]")},
      {"Append[y, x]", "Append[y,x]", CALL, Failed("Append, An atom cannot hold elements.\n", "Append[y,x]")},
  });
}

TEST_F(IspLists, InsertAtEveryIndex) {
  const std::string atFive = Failed("Insert, Element #5 does not exist.\n", "Insert[List[a,b,c],x,5]");
  RunCounted({
      {"Insert[{a, b, c}, x, 0]", "List[x,a,b,c]", CALL},
      {"Insert[{a, b, c}, x, 1]", "List[x,a,b,c]", CALL},
      {"Insert[{a, b, c}, x, 2]", "List[a,x,b,c]", CALL},
      {"Insert[{a, b, c}, x, 3]", "List[a,b,x,c]", CALL},
      {"Insert[{a, b, c}, x, 4]", "List[a,b,c,x]", CALL},
      {"Insert[{a, b, c}, x, 5]", "Insert[List[a,b,c],x,5]", CALL, atFive},
      // A negative index stands for n + L.
      {"Insert[{a, b, c}, x, -1]", "List[a,x,b,c]", CALL},
      {"Insert[{a, b, c}, x, -2]", "List[x,a,b,c]", CALL},
      {"Insert[{a, b, c}, x, -3]", "List[x,a,b,c]", CALL},
      {"Insert[{a, b, c}, x, -4]", "Insert[List[a,b,c],x,-4]", CALL,
       Failed("Insert, Element #-4 does not exist.\n", "Insert[List[a,b,c],x,-4]")},
      {"Insert[{}, x, 1]", "List[x]", CALL},
      {"Insert[{}, x, 2]", "Insert[List[],x,2]", CALL,
       Failed("Insert, Element #2 does not exist.\n", "Insert[List[],x,2]")},
      {"Insert[{}, x, -1]", "Insert[List[],x,-1]", CALL,
       Failed("Insert, Element #-1 does not exist.\n", "Insert[List[],x,-1]")},
      {"Insert[{a}, x, -2147483647]", "Insert[List[a],x,-2147483647]", CALL,
       Failed("Insert, Element #-2147483647 does not exist.\n", "Insert[List[a],x,-2147483647]")},
      {"Insert[f[a], x, 2, y]", "f[a,x]", CALL},
      {"Insert[{a}, x, 1.0]", "Insert[List[a],x,1.000000]", CALL,
       Failed("Insert, Integer expected.\n", "Insert[List[a],x,1.000000]")},
      {"Insert[{a}, x]", "Insert[List[a],x]", CALL, Failed(Count("Insert", "3"), "Insert[List[a],x]")},
      {"Insert[5, x, 1]", "Insert[5,x,1]", CALL, Failed("Insert, An atom cannot hold elements.\n", "Insert[5,x,1]")},
  });
}

TEST_F(IspLists, DeleteAtEveryIndex) {
  RunCounted({
      {"Delete[{a, b, c}, 0]", "List[b,c]", CALL},
      {"Delete[{a, b, c}, 1]", "List[b,c]", CALL},
      {"Delete[{a, b, c}, 2]", "List[a,c]", CALL},
      {"Delete[{a, b, c}, 3]", "List[a,b]", CALL},
      {"Delete[{a, b, c}, 4]", "Delete[List[a,b,c],4]", CALL,
       Failed("Delete, Cannot delete element #4.\n", "Delete[List[a,b,c],4]")},
      {"Delete[{a, b, c}, 5]", "Delete[List[a,b,c],5]", CALL,
       Failed("Delete, Element #5 does not exist.\n", "Delete[List[a,b,c],5]")},
      // A negative index stands for n + L, so it never reaches the last element.
      {"Delete[{a, b, c}, -1]", "List[a,c]", CALL},
      {"Delete[{a, b, c}, -2]", "List[b,c]", CALL},
      {"Delete[{a, b, c}, -3]", "List[b,c]", CALL},
      {"Delete[{a, b, c}, -4]", "Delete[List[a,b,c],-4]", CALL,
       Failed("Delete, Element #-4 does not exist.\n", "Delete[List[a,b,c],-4]")},
      {"Delete[{a}, -1]", "List[]", CALL},
      {"Delete[{}, 0]", "Delete[List[],0]", CALL, Failed("Delete, Cannot delete element #0.\n", "Delete[List[],0]")},
      {"Delete[{}, 1]", "Delete[List[],1]", CALL, Failed("Delete, Cannot delete element #1.\n", "Delete[List[],1]")},
      {"Delete[{}, 2]", "Delete[List[],2]", CALL, Failed("Delete, Element #2 does not exist.\n", "Delete[List[],2]")},
      {"Delete[{}, -1]", "Delete[List[],-1]", CALL,
       Failed("Delete, Element #-1 does not exist.\n", "Delete[List[],-1]")},
      {"Delete[f[{a}, b], 1]", "f[b]", CALL},
      {"Delete[{a}, x]", "Delete[List[a],x]", CALL, Failed("Delete, Integer expected.\n", "Delete[List[a],x]")},
      {"Delete[{a}]", "Delete[List[a]]", CALL, Failed(Count("Delete", "2"), "Delete[List[a]]")},
  });
}

TEST_F(IspLists, TakeAndDropAtEveryIndex) {
  const char *e = "{a, b, c, d, e5}";
  const std::string form = "List[a,b,c,d,e5]";
  struct Row {
    int32_t n;
    const char *take, *drop;  // null: the element message naming n
  };
  const Row rows[] = {
      {1, "List[a]", "List[b,c,d,e5]"},
      {2, "List[a,b]", "List[c,d,e5]"},
      {5, "List[a,b,c,d,e5]", "List[]"},
      {6, nullptr, nullptr},
      {0, "List[]", "List[a,b,c,d,e5]"},
      // -1 follows the rule of the other negative indices: all but the last one.
      {-1, "List[a,b,c,d]", "List[e5]"},
      {-2, "List[a,b,c]", "List[d,e5]"},
      {-4, "List[a]", "List[b,c,d,e5]"},
      {-5, "List[]", "List[a,b,c,d,e5]"},
      {-6, "List[]", "List[a,b,c,d,e5]"},
      {-7, nullptr, nullptr},
      {-2147483647, nullptr, nullptr},
  };
  for (const Row &row : rows)
    for (const char *name : {"Take", "Drop"}) {
      const std::string text = std::string(name) + "[" + e + ", " + std::to_string(row.n) + "]";
      const std::string call = std::string(name) + "[" + form + "," + std::to_string(row.n) + "]";
      const char *result = name[0] == 'T' ? row.take : row.drop;
      if (result)
        RunCounted({{text.c_str(), result, CALL}});
      else
        RunCounted({{text.c_str(), call.c_str(), CALL,
                     Failed(std::string(name) + ", Element #" + std::to_string(row.n) + " does not exist.\n", call)}});
    }
  RunCounted({
      {"Take[{}, -1]", "List[]", CALL},
      {"Drop[{}, -1]", "List[]", CALL},
      {"Take[f[a, b], 1]", "f[a]", CALL},
      {"Take[5, 0]", "5", NUMBER},
      {"Take[{a, b}, 1.0]", "Take[List[a,b],1.000000]", CALL,
       Failed("Take, Integer expected.\n", "Take[List[a,b],1.000000]")},
      {"Drop[{a, b}, \"1\"]", "Drop[List[a,b],\"1\"]", CALL,
       Failed("Drop, Integer expected.\n", "Drop[List[a,b],\"1\"]")},
      {"Take[{a}]", "Take[List[a]]", CALL, Failed(Count("Take", "2"), "Take[List[a]]")},
      {"Drop[]", "Drop[]", CALL, Failed(Count("Drop", "2"), "Drop[]")},
  });
}

TEST_F(IspLists, ReverseRotateLeftJoin) {
  RunCounted({
      {"Reverse[f[a, b, c]]", "f[c,b,a]", CALL},
      {"Reverse[{}]", "List[]", CALL},
      {"Reverse[{a}, b]", "List[a]", CALL},
      {"Reverse[5]", "5", NUMBER},
      {"Reverse[]", "Reverse[]", CALL, Failed(Count("Reverse", "1"), "Reverse[]")},

      {"RotateLeft[{a, b, c}]", "List[b,c,a]", CALL},
      {"RotateLeft[{a, b, c}, 2]", "List[c,a,b]", CALL},
      {"RotateLeft[{a, b, c}, 3]", "List[a,b,c]", CALL},
      {"RotateLeft[{a, b, c}, 4]", "List[b,c,a]", CALL},
      {"RotateLeft[{a, b, c}, 0]", "List[a,b,c]", CALL},
      {"RotateLeft[{a, b, c}, -1]", "List[a,b,c]", CALL},
      // Whole turns change nothing, so even the largest count is one relink.
      {"RotateLeft[{a, b, c}, 2147483647]", "List[b,c,a]", CALL},
      {"RotateLeft[{a}, 7]", "List[a]", CALL},
      {"RotateLeft[f[1, 2]]", "f[2,1]", CALL},
      {"RotateLeft[{a, b}, x]", "RotateLeft[List[a,b],x]", CALL,
       Failed("RotateLeft, Integer expected.\n", "RotateLeft[List[a,b],x]")},
      {"RotateLeft[]", "RotateLeft[]", CALL, Failed(Count("RotateLeft", "1 or 2"), "RotateLeft[]")},

      {"Join[]", "List[]", CALL},
      {"Join[{a}]", "List[a]", CALL},
      {"Join[{a}, {}, {b, c}]", "List[a,b,c]", CALL},
      {"Join[f[a], f[b]]", "f[a,b]", CALL},
      {"Join[g[x][a], g[x][b, c]]", "g[x][a,b,c]", CALL},
      // A refused call keeps all its arguments: the heads are compared before anything moves.
      {"Join[{a}, f[b]]", "Join[List[a],f[b]]", CALL, Failed("Heads must be the same.\n", "Join[List[a],f[b]]")},
      {"Join[{a}, f[b], {c}]", "Join[List[a],f[b],List[c]]", CALL,
       Failed("Heads must be the same.\n", "Join[List[a],f[b],List[c]]")},
      {"Join[{a}, 5]", "Join[List[a],5]", CALL, Failed("Join, An atom cannot hold elements.\n", "Join[List[a],5]")},
  });
}

TEST_F(IspLists, Flatten) {
  RunCounted({
      {"Flatten[{a, {b, {c}}}]", "List[a,b,c]", CALL},
      {"Flatten[{a, {b, {c}}}, 1]", "List[a,b,List[c]]", CALL},
      {"Flatten[{{{a}}, {{b}}, c}, 2]", "List[a,b,c]", CALL},
      {"Flatten[{{{a}, b}, {{c}}}, 1]", "List[List[a],b,List[c]]", CALL},
      {"Flatten[{a, {b}}, 0]", "List[a,List[b]]", CALL},
      {"Flatten[{a, {b}}, -1]", "List[a,List[b]]", CALL},
      {"Flatten[{a, {b}}, 1, c]", "List[a,b]", CALL},
      // Lists under other heads are not entered.
      {"Flatten[f[{a}, {b}]]", "f[List[a],List[b]]", CALL},
      {"Flatten[{g[{a}], {b}}]", "List[g[List[a]],b]", CALL},
      {"Flatten[{}]", "List[]", CALL},
      {"Flatten[{{}, {{}}}]", "List[]", CALL},
      {"Flatten[5]", "5", NUMBER},
      {"Flatten[{a}, x]", "Flatten[List[a],x]", CALL,
       Failed("Flatten, Integer level specification expected as second argument.\n", "Flatten[List[a],x]")},
      {"Flatten[]", "Flatten[]", CALL, Failed(Count("Flatten", "1 or 2"), "Flatten[]")},
  });
}

TEST_F(IspLists, FlattenUnwindsNestingOfAnyDepth) {
  // {1, {2, {3, ... {n}}}}, built from the inside out.
  const int32_t depth = 100000;
  ISP_Expression *nested = List({Int(depth)});
  for (int32_t i = depth - 1; i >= 1; i--) nested = List({Int(i), nested});
  ISP_Expression *all = Call(ISP_IdFlatten, {ISP_DupExpressionDefine(nested)});
  ASSERT_EQ(ISP_EvaluateDef(all, &global, 0), 1u);
  ASSERT_EQ(ISP_CountArguments(all), (uint32_t)depth);
  int32_t expected = 1;
  for (const ISP_Expression *element = all->Args; element; element = element->Next)
    ASSERT_EQ(ISP_GetInteger(element), expected++);
  ISP_FreeExpressionDefine(all);

  // n levels give the first n + 1 numbers and the rest of the nesting.
  const int32_t levels = depth / 2;
  ISP_Expression *some = Call(ISP_IdFlatten, {nested, Int(levels)});
  ASSERT_EQ(ISP_EvaluateDef(some, &global, 0), 1u);
  ASSERT_EQ(ISP_CountArguments(some), (uint32_t)levels + 2);
  const ISP_Expression *element = some->Args;
  for (int32_t i = 1; i <= levels + 1; i++, element = element->Next) ASSERT_EQ(ISP_GetInteger(element), i);
  ASSERT_TRUE(ISP_HasHeadId(element, ISP_IdList));
  EXPECT_EQ(ISP_GetInteger(element->Args), levels + 2);
  ISP_FreeExpressionDefine(some);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspLists, Thread) {
  RunCounted({
      {"Thread[f[{a, b}, {1, 2}]]", "List[f[a,1],f[b,2]]", CALL},
      {"Thread[f[{a, b, c}, x]]", "List[f[a,x],f[b,x],f[c,x]]", CALL},
      {"Thread[f[{a, b, c}, {1, 2}]]", "List[f[a,1],f[b,2]]", CALL},
      {"Thread[f[x, {a, b}, g[y]]]", "List[f[x,a,g[y]],f[x,b,g[y]]]", CALL},
      {"Thread[g[h][{a, b}]]", "List[g[h][a],g[h][b]]", CALL},
      {"Thread[f[x, y]]", "f[x,y]", CALL},
      {"Thread[{{a, b}, {1, 2}}]", "List[List[a,1],List[b,2]]", CALL},
      // An empty list argument gives no rows.
      {"Thread[f[{}, {1, 2}]]", "List[]", CALL},
      {"Thread[f[x, {}]]", "List[]", CALL},
      {"Thread[5]", "5", NUMBER},
      {"Thread[]", "Thread[]", CALL, Failed(Count("Thread", "1"), "Thread[]")},
      {"Thread[f[{a}], g[{b}]]", "Thread[f[List[a]],g[List[b]]]", CALL,
       Failed(Count("Thread", "1"), "Thread[f[List[a]],g[List[b]]]")},
  });
}

TEST_F(IspLists, Transpose) {
  const std::string ragged = "Error, User, Dot, Non-rectangular tensor occured.\n";
  RunCounted({
      {"Transpose[{{a, b}, {c, d}, {g, h}}]", "List[List[a,c,g],List[b,d,h]]", CALL},
      {"Transpose[{{a, b}}]", "List[List[a],List[b]]", CALL},
      {"Transpose[{{a}, {b}}]", "List[List[a,b]]", CALL},
      // The element at i, j, k ends at j, k, i.
      {"Transpose[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}]", "List[List[List[1,5],List[2,6]],List[List[3,7],List[4,8]]]",
       CALL},
      {"Transpose[f[{a, b}]]", "f[List[a,b]]", CALL, Error("Dot, List expected as second argument.\n")},
      {"Transpose[{a, b}]", "List[a,b]", CALL},
      {"Transpose[{}]", "List[]", CALL},
      {"Transpose[x]", "x", SYMBOL, Error("Dot, List expected as second argument.\n")},
      // A shorter row merges into the front of the columns without a message.
      {"Transpose[{{a}, {b, c}}]", "List[List[a,b],List[c]]", CALL},
      // A row that does not fit stops the merge at once: one report, and the call stays as it was.
      {"Transpose[{{a, b}, c}]", "Transpose[List[List[a,b],c]]", CALL,
       ragged + "Error, User, Error at  Transpose[List[List[a,b],c]] .\n"},
      {"Transpose[{{a, b}, {c}}]", "Transpose[List[List[a,b],List[c]]]", CALL,
       ragged + "Error, User, Error at  Transpose[List[List[a,b],List[c]]] .\n"},
      {"Transpose[{{a}, {{b}}, {c}}]", "Transpose[List[List[a],List[List[b]],List[c]]]", CALL,
       ragged + "Error, User, Error at  Transpose[List[List[a],List[List[b]],List[c]]] .\n"},
      {"Transpose[]", "Transpose[]", CALL, Failed(Count("Transpose", "1"), "Transpose[]")},
  });
}

TEST_F(IspLists, TransposeNestingIsBoundedByTheRecursionLimit) {
  const uint32_t limit = ISP_RecursionLimit;
  ISP_RecursionLimit = 3;
  RunCounted({
      {"Transpose[{{{a}}, {{b}}}]", "List[List[List[a,b]]]", CALL},
      {"Transpose[{{{{a}}}}]", "Transpose[List[List[List[List[a]]]]]", CALL,
       "Error, Administrator, Transpose, Recursion limit of 3 exceeded\n"
       "Error, User, Error at  Transpose[List[List[List[List[a]]]]] .\n"},
  });
  ISP_RecursionLimit = limit;
}

TEST_F(IspLists, SortAndSignature) {
  RunCounted({
      {"Sort[{c, a, b}]", "List[a,b,c]", CALL},
      {"Sort[f[3, 1, 2]]", "f[1,2,3]", CALL},
      {"Sort[{b, 2, \"s\", 1.5, a, f[x], 1}]", "List[1,1.500000,2,\"s\",a,b,f[x]]", CALL},
      {"Sort[{1.0, 1}]", "List[1,1.000000]", CALL},
      {"Sort[{}]", "List[]", CALL},
      {"Sort[5]", "5", NUMBER},
      {"Sort[{b, a}, c]", "List[a,b]", CALL},
      {"Sort[]", "Sort[]", CALL, Failed(Count("Sort", "1"), "Sort[]")},

      {"Signature[{a, b, c}]", "1", NUMBER},
      {"Signature[{b, a, c}]", "-1", NUMBER},
      {"Signature[{c, a, b}]", "1", NUMBER},
      {"Signature[{c, b, a}]", "-1", NUMBER},
      {"Signature[{a, b, a}]", "0", NUMBER},
      {"Signature[{2, 1.0, 2}]", "0", NUMBER},
      {"Signature[{}]", "1", NUMBER},
      {"Signature[{a}]", "1", NUMBER},
      {"Signature[x]", "1", NUMBER},
      {"Signature[]", "Signature[]", CALL, Failed(Count("Signature", "1"), "Signature[]")},
  });
}

TEST_F(IspLists, SortIsTheStableSortOfTheCanonicalOrder) {
  std::mt19937 random(2024);
  for (uint32_t trial = 0; trial < 300; trial++) {
    const uint32_t length = trial < 280 ? random() % 40 : 3000;
    std::vector<ISP_Expression *> nodes;
    ISP_Expression *list = List({});
    ISP_Expression **tail = &list->Args;
    for (uint32_t i = 0; i < length; i++) {
      nodes.push_back(RandomAtom(random));
      *tail = nodes.back();
      tail = &nodes.back()->Next;
    }
    std::vector<ISP_Expression *> expected = nodes;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ISP_Expression *a, const ISP_Expression *b) { return ISP_CompareOrder(a, b) == 1; });
    ISP_Expression *call = Call(ISP_IdSort, {list});
    ASSERT_EQ(ISP_EvaluateDef(call, &global, 0), 1u);
    // The same nodes, relinked: tied ones keep their order.
    std::vector<ISP_Expression *> sorted;
    for (ISP_Expression *element = call->Args; element; element = element->Next) sorted.push_back(element);
    ASSERT_EQ(sorted, expected) << "trial " << trial;
    ISP_FreeExpressionDefine(call);
  }
}

TEST_F(IspLists, SignatureIsTheParityOfTheInversions) {
  std::mt19937 random(77);
  for (uint32_t trial = 0; trial < 400; trial++) {
    const uint32_t length = trial < 380 ? random() % 12 : 1500;
    ISP_Expression *list = List({});
    ISP_Expression **tail = &list->Args;
    // Half of the lists hold distinct Integers, the others random atoms with ties.
    std::vector<int32_t> values(length);
    for (uint32_t i = 0; i < length; i++) values[i] = (int32_t)i;
    std::shuffle(values.begin(), values.end(), random);
    for (uint32_t i = 0; i < length; i++) {
      *tail = trial % 2 ? Int(values[i]) : RandomAtom(random);
      tail = &(*tail)->Next;
    }
    // Count pairs in the wrong order, one by one.
    int32_t expected = 1;
    for (const ISP_Expression *a = list->Args; a && expected; a = a->Next)
      for (const ISP_Expression *b = a->Next; b; b = b->Next) {
        const int32_t order = ISP_CompareOrder(a, b);
        if (order == 0) {
          expected = 0;
          break;
        }
        if (order == -1) expected = -expected;
      }
    ISP_Expression *call = Call(ISP_IdSignature, {list});
    ASSERT_EQ(ISP_EvaluateDef(call, &global, 0), 1u);
    ASSERT_EQ(Text(call), std::to_string(expected)) << "trial " << trial;
    ISP_FreeExpressionDefine(call);
  }
}

TEST_F(IspLists, RelinkingNeverWritesASharedNode) {
  // A static node at the end of a chain (as the parser leaves the Null of "a;") and a list
  // marked static: the built-ins work on copies of what they must change.
  ISP_Expression *null = Record(ISP_IdNull);
  const struct {
    const char *text;  // applied to the chain {b, a, Null} or, with "S", to the static list
    const char *form;
  } cases[] = {
      {"Reverse", "List[Null,a,b]"},
      {"Sort", "List[Null,a,b]"},
      {"RotateLeft", "List[a,Null,b]"},
      {"Append", "List[b,a,Null,x]"},
      {"Insert3", "List[b,a,Null,x]"},
      {"Take2", "List[b,a]"},
      {"Drop1", "List[a,Null]"},
      {"Delete2", "List[b,Null]"},
      {"Join", "List[b,a,Null,b,a,Null]"},
      {"Flatten", "List[b,a,Null,b,a,Null]"},
      {"Last", "Null"},
  };
  auto chain = [&] { return List({Sym("b"), Sym("a"), null}); };
  for (const auto &c : cases) {
    const std::string name = c.text;
    ISP_Expression *call = nullptr;
    if (name == "Reverse") call = Call(ISP_IdReverse, {chain()});
    if (name == "Sort") call = Call(ISP_IdSort, {chain()});
    if (name == "RotateLeft") call = Call(ISP_IdRotateLeft, {chain()});
    if (name == "Append") call = Call(ISP_IdAppend, {chain(), Sym("x")});
    if (name == "Insert3") call = Call(ISP_IdInsert, {chain(), Sym("x"), Int(4)});
    if (name == "Take2") call = Call(ISP_IdTake, {chain(), Int(2)});
    if (name == "Drop1") call = Call(ISP_IdDrop, {chain(), Int(1)});
    if (name == "Delete2") call = Call(ISP_IdDelete, {chain(), Int(2)});
    if (name == "Join") call = Call(ISP_IdJoin, {chain(), chain()});
    if (name == "Flatten") call = Call(ISP_IdFlatten, {List({chain(), chain()})});
    if (name == "Last") call = Call(ISP_IdLast, {chain()});
    ASSERT_NE(call, nullptr) << name;
    EXPECT_EQ(EvaluateCall(call), std::make_pair(1u, std::string(c.form))) << name;
    EXPECT_EQ(null->Next, nullptr) << name;
    EXPECT_EQ(null->Flags & ISP_FlagStatic, ISP_FlagStatic) << name;
    ISP_FreeExpressionDefine(call);
    EXPECT_EQ(ISP_CountUsedPoolSize(), 0u) << name;
  }

  // The same built-ins on a list that is itself shared.
  const struct {
    uint8_t id;
    int32_t index;  // a second argument when not 0
    const char *form;
  } shared[] = {
      {ISP_IdReverse, 0, "List[a,b,c]"},    {ISP_IdSort, 0, "List[a,b,c]"},
      {ISP_IdRotateLeft, 0, "List[b,a,c]"}, {ISP_IdTake, 1, "List[c]"},
      {ISP_IdDrop, 1, "List[b,a]"},         {ISP_IdDelete, 1, "List[b,a]"},
      {ISP_IdInsert, 2, "List[c,x,b,a]"},   {ISP_IdPrepend, 0, "List[x,c,b,a]"},
      {ISP_IdAppend, 0, "List[c,b,a,x]"},   {ISP_IdFirst, 0, "c"},
      {ISP_IdFlatten, 0, "List[c,b,a]"},    {ISP_IdSignature, 0, "-1"},
      {ISP_IdTranspose, 0, "List[c,b,a]"},  {ISP_IdJoin, 0, "List[c,b,a]"},
  };
  for (const auto &c : shared) {
    ISP_Expression *list = List({Sym("c"), Sym("b"), Sym("a")});
    list->Flags |= ISP_FlagStatic;
    // The arguments after it are the call's, linked behind the shared list by hand.
    ISP_Expression *call = Call(c.id, {list});
    ISP_Expression **after = &list->Next;
    if (c.id == ISP_IdInsert || c.id == ISP_IdPrepend || c.id == ISP_IdAppend) {
      *after = Sym("x");
      after = &(*after)->Next;
    }
    if (c.index) *after = Int(c.index);
    const std::string name = ISP_StaticExpression(c.id)->Data;
    EXPECT_EQ(EvaluateCall(call), std::make_pair(1u, std::string(c.form))) << name;
    EXPECT_EQ(Text(list), "List[c,b,a]") << name;
    ISP_FreeExpressionDefine(call);
    list->Flags &= (uint16_t)~ISP_FlagStatic;
    list->Next = nullptr;
    ISP_FreeExpressionDefine(list);
    EXPECT_EQ(ISP_CountUsedPoolSize(), 0u) << name;
  }
  EXPECT_EQ(Take(), "");
}

// The parser leaves the shared Null at the end of "a; b;": a list built-in relinks a copy of it.
TEST_F(IspLists, TheNullOfATrailingSemicolonStaysShared) {
  RunCounted({
      {"Reverse[First[Hold[a; b;]]]", "CompoundExpression[Null,b,a]", CALL},
      {"Append[First[Hold[a;]], x]", "CompoundExpression[a,Null,x]", CALL},
      {"Join[First[Hold[a;]], First[Hold[b;]]]", "CompoundExpression[a,Null,b,Null]", CALL},
  });
  EXPECT_EQ(Record(ISP_IdNull)->Next, nullptr);
}

// Random nestings of the list built-ins over atoms, lists, ragged and nested lists and the
// shared Null of "a;": every evaluation ends with a printable tree and gives back every node it
// took, and the shared records stay unlinked.
TEST_F(IspLists, RandomNestingsLeaveWholeTrees) {
  const char *heads[] = {"First",  "Last",      "Prepend", "Append",     "Insert", "Delete",
                         "Take",   "Drop",      "Reverse", "RotateLeft", "Join",   "Flatten",
                         "Thread", "Transpose", "Sort",    "Signature",  "f",      "List"};
  const char *atoms[] = {"0",
                         "1",
                         "-1",
                         "2",
                         "-3",
                         "2.5",
                         "x",
                         "\"s\"",
                         "{}",
                         "{a, b, c}",
                         "{{1, 2}, {3, 4}}",
                         "{{a}, {b, c}}",
                         "f[a, {b}]",
                         "Null",
                         "True",
                         "First[Hold[a; b;]]",
                         "{{a, b}, c}"};
  std::mt19937 random(11u);
  std::function<std::string(int)> make = [&](int depth) -> std::string {
    if (depth == 0 || random() % 3 == 0) return atoms[random() % (sizeof atoms / sizeof *atoms)];
    std::string text = heads[random() % (sizeof heads / sizeof *heads)];
    text += "[";
    for (uint32_t n = random() % 4, i = 0; i < n; i++) text += (i ? ", " : "") + make(depth - 1);
    return text + "]";
  };
  for (int i = 0; i < 3000; i++) {
    const std::string text = make(4);
    const uint32_t before = ISP_CountUsedPoolSize();
    const IspOutcome outcome = Evaluate(text.c_str(), global);
    ASSERT_FALSE(outcome.form.empty()) << text;
    ASSERT_EQ(ISP_CountUsedPoolSize(), before) << text;
  }
  for (uint8_t id : {ISP_IdNull, ISP_IdTrue, ISP_IdList}) EXPECT_EQ(Record(id)->Next, nullptr);
}

TEST_F(IspLists, PrependToChangesTheStoredValueAndLeavesItsLock) {
  const std::string noValue = "PrependTo, Left side is no variable with a value assigned to.\n";
  const std::string noLeft = "PrependTo, Only left expressions can be assigned to.\n";
  const std::vector<IspCase> steps = {
      {"x = {1, 2}", "List[1,2]", CALL},
      {"PrependTo[x, 0]", "List[0,1,2]", CALL},
      {"x", "List[0,1,2]", CALL},
      {"PrependTo[x, 0]", "List[0,0,1,2]", CALL},
      {"y = {a}; PrependTo[x, y]", "List[List[a],0,0,1,2]", CALL},
      // The element is a copy: changing where it came from does not change x.
      {"PrependTo[y, b]; x", "List[List[a],0,0,1,2]", CALL},
      {"y", "List[b,a]", CALL},
      {"m = {{1}, {2}}; PrependTo[Part[m, 2], 3]", "List[3,2]", CALL},
      {"m", "List[List[1],List[3,2]]", CALL},
      {"PrependTo[z, 1]", "PrependTo[z,1]", CALL, Failed(noValue, "PrependTo[z,1]")},
      {"PrependTo[3, 1]", "PrependTo[3,1]", CALL, Failed(noLeft, "PrependTo[3,1]")},
      {"PrependTo[Part[m, 5], 1]", "PrependTo[Part[m,5],1]", CALL,
       Error("LeftPart, Part 5 does not exist.\n") + Failed(noLeft, "PrependTo[Part[m,5],1]")},
      {"PrependTo[x]", "PrependTo[x]", CALL, Failed(Count("PrependTo", "2"), "PrependTo[x]")},
      {"PrependTo[]", "PrependTo[]", CALL, Failed(Count("PrependTo", "2"), "PrependTo[]")},
      // An atom has no elements: it stays as it was.
      {"n = 5", "5", NUMBER},
      {"PrependTo[n, 1]", "PrependTo[n,1]", CALL,
       Failed("PrependTo, An atom cannot hold elements.\n", "PrependTo[n,1]")},
      {"n", "5", NUMBER},
      {"p = {1}", "List[1]", CALL},
      {"SetAttributes[p, {Protected}]", "Null", NULLWORD},
      {"PrependTo[p, 0]", "PrependTo[p,0]", CALL,
       Error("LeftSymbol, The protected symbol p cannot be modified.\n") + Failed(noLeft, "PrependTo[p,0]")},
  };
  for (const IspCase &step : steps) {
    RunTable({step});
    EXPECT_TRUE(LockFree(global)) << step.text;
  }

  // A variable of the global context changed from an object context: the lock of the context
  // that holds it is the one left.
  RunTable({{"PrependTo[x, 9]", "List[9,List[a],0,0,1,2]", CALL}}, &object);
  EXPECT_TRUE(LockFree(global));
  EXPECT_TRUE(LockFree(object));
  EXPECT_EQ(Stored(global, "x"), "List[9,List[a],0,0,1,2]");
}

// A PrependTo whose value is dropped (a step before the last, a While body, the last step of a
// dropped CompoundExpression) changes the stored list all the same; one whose value is read
// gives the whole list.
TEST_F(IspLists, PrependToWhoseValueIsDroppedStillChangesTheList) {
  RunTable({
      {"g = {}; k = 0; While[k < 3, PrependTo[g, k]; k = k + 1]; g", "List[2,1,0]", CALL},
      {"While[Length[g] < 5, PrependTo[g, 7]]; g", "List[7,7,2,1,0]", CALL},
      {"(PrependTo[g, 5]; PrependTo[g, 6]); 0", "0", NUMBER},
      {"h = (PrependTo[g, 8]; PrependTo[g, 9])", "List[9,8,6,5,7,7,2,1,0]", CALL},
      {"h", "List[9,8,6,5,7,7,2,1,0]", CALL},
      {"{PrependTo[g, 1]; 2, PrependTo[g, 3]}", "List[2,List[3,1,9,8,6,5,7,7,2,1,0]]", CALL},
  });
  EXPECT_TRUE(LockFree(global));
}

}  // namespace
