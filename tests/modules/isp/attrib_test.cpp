// Tests of attributes: the bits that lists of attribute symbols set and clear on a definition, and Attributes, SetAttributes and ClearAttributes along the chain of contexts.
#include "modules/isp/evaluate/symbol/attrib.h"

#include "library_test.h"

namespace {

using IspAttributes = IspLibraryTest;

// Only attribute bits change; a list with anything that is no attribute changes nothing.
TEST_F(IspAttributes, BitsOfAttributeLists) {
  // The start word mixes two bits that no list here touches, Delayed and NotOwned, with two
  // attributes, Flat and Determined. A wrong write therefore shows in either direction: clearing
  // {Flat, Determined} must leave exactly Delayed and NotOwned, and setting {Flat, Flat} must
  // leave the word as it was.
  const uint16_t start = ISP_FlagDelayed | ISP_FlagNotOwned | ISP_FlagFlat | ISP_FlagDetermined;
  struct Case {
    const char *list;
    uint32_t set;
    uint32_t ok;
    uint16_t flags;
    std::string printed = "";
  } cases[] = {
      {"{}", 1, 1, start},
      {"{HoldFirst, Protected}", 1, 1, start | ISP_FlagHoldFirst | ISP_FlagProtected},
      {"{HoldFirst, HoldRest, Flat, Orderless, Listable, Numeric, Constant, Determined, Protected, Locked}", 1, 1,
       start | ISP_AttributeFlags},
      {"{Flat, Flat}", 1, 1, start},
      {"{Flat, Determined}", 0, 1, ISP_FlagDelayed | ISP_FlagNotOwned},
      {"{Locked}", 0, 1, start},
      {"{HoldFirst, Foo, HoldRest}", 1, 0, start, "Error, User, SetAttributes, Foo is not a known attribute.\n"},
      {"{HoldAll}", 1, 0, start, "Error, User, SetAttributes, HoldAll is not a known attribute.\n"},
      {"{Flat, \"Protected\"}", 1, 0, start, "Error, User, SetAttributes, Protected is not a known attribute.\n"},
      {"{5, x}", 1, 0, start, "Error, User, SetAttributes, 5 is not a known attribute.\n"},
      {"{HoldFirst[x]}", 1, 0, start, "Error, User, SetAttributes, HoldFirst[x] is not a known attribute.\n"},
      {"{Flat, Null}", 0, 0, start, "Error, User, ClearAttributes, Null is not a known attribute.\n"},
  };
  // In the failing rows a valid name stands before the bad one: {HoldFirst, Foo, HoldRest} must
  // end with the start word, so HoldFirst may not be written before the whole list has been
  // checked. {5, x} expects a report for 5 alone, so the check ends at the first element that is
  // no attribute.
  for (const Case &c : cases) {
    ISP_Expression *definition = Parse("5");
    // Overwrites the whole word, so the flags the parser gave the number 5 play no part in the
    // comparison below.
    definition->Flags = start;
    ISP_Expression *list = Parse(c.list);
    // Drops whatever the two parses printed; the Take below then holds only the report of the set
    // or clear call.
    Take();
    EXPECT_EQ(c.set ? ISP_SetAttribute(definition, list) : ISP_ClearAttribute(definition, list), c.ok) << c.list;
    EXPECT_EQ(definition->Flags, c.flags) << c.list;
    EXPECT_EQ(Take(), c.printed) << c.list;
    // The list is still the caller's after the call, whether it succeeded or failed, so both trees
    // are freed here.
    ISP_FreeExpressionDefine(definition);
    ISP_FreeExpressionDefine(list);
  }
}

// Puts the function's name in front of the message, as the report carries it: "Symbol f not
// defined.\n" becomes "SetAttributes, Symbol f not defined.\n". Refusals of the argument count go
// to Failed directly, because Count is given the name itself.
std::string Set(const char *message, const char *form) {
  return Failed("SetAttributes, " + std::string(message), form);
}
std::string Clear(const char *message, const char *form) {
  return Failed("ClearAttributes, " + std::string(message), form);
}

TEST_F(IspAttributes, AttributesOfSymbols) {
  // The rows share one context and depend on their order: x has Determined until x = 5 runs, then
  // Numeric and Constant. Attributes holds its arguments, so x still arrives as a symbol after the
  // assignment; evaluated to 5 it would be refused like Attributes[5].
  RunTable({
      {"Attributes[Plus]", "List[Flat,Orderless,Listable,Numeric,Determined]", CALL},
      {"Attributes[SetAttributes]", "List[HoldFirst,Determined]", CALL},
      {"Attributes[Attributes]", "List[HoldFirst,HoldRest,Determined]", CALL},
      {"Attributes[Pi]", "List[Numeric,Constant]", CALL},
      {"Attributes[HoldAll]", "List[]", CALL},
      // A user symbol without definition has Determined; a definition has its value's word.
      {"Attributes[x]", "List[Determined]", CALL},
      {"x = 5", "5", NUMBER},
      {"Attributes[x]", "List[Numeric,Constant]", CALL},
      {"Attributes[x, y]", "List[Numeric,Constant]", CALL},
      {"Attributes[]", "Attributes[]", CALL, Failed(Count("EvaluateAttributes", "1"), "Attributes[]")},
      {"Attributes[5]", "Attributes[5]", CALL, Failed("Attributes, Symbol expected as argument.\n", "Attributes[5]")},
      // Symbol applied to something has no name (the printer shows it as a nameless symbol).
      {"Attributes[Symbol[x]]", "Attributes[]", CALL,
       Failed("Attributes, Symbol expected as argument.\n", "Attributes[]")},
  });
}

TEST_F(IspAttributes, SetAndClearAttributes) {
  // The refusals need f undefined, so they come before f = 1. SetAttributes[f, Protected] breaks
  // two rules at once, and its report about the list shows that the list is checked before the
  // definition. Later, setting {HoldFirst} again keeps Protected: bits are added, not replaced,
  // while Numeric and Constant come from the value 1.
  RunTable({
      // Refusals in their order: count, symbol, hard-coded symbol, list, definition.
      {"SetAttributes[f]", "SetAttributes[f]", CALL, Failed(Count("SetAttributes", "2"), "SetAttributes[f]")},
      {"SetAttributes[5, {Flat}]", "SetAttributes[5,List[Flat]]", CALL,
       Set("Symbol expected as first argument.\n", "SetAttributes[5,List[Flat]]")},
      {"SetAttributes[Plus, {Protected}]", "SetAttributes[Plus,List[Protected]]", CALL,
       Set("Attributes of hard coded symbols cannot be modified.\n", "SetAttributes[Plus,List[Protected]]")},
      {"SetAttributes[f, Protected]", "SetAttributes[f,Protected]", CALL,
       Set("List of attributes expected as second argument.\n", "SetAttributes[f,Protected]")},
      {"SetAttributes[f, {Protected}]", "SetAttributes[f,List[Protected]]", CALL,
       Set("Symbol f not defined.\n", "SetAttributes[f,List[Protected]]")},
      {"ClearAttributes[f, {Protected}]", "ClearAttributes[f,List[Protected]]", CALL,
       Clear("Symbol f not defined.\n", "ClearAttributes[f,List[Protected]]")},
      {"ClearAttributes[]", "ClearAttributes[]", CALL, Failed(Count("ClearAttributes", "2"), "ClearAttributes[]")},

      {"f = 1", "1", NUMBER},
      // A list with anything that is no attribute fails and changes nothing.
      {"SetAttributes[f, {HoldAll}]", "SetAttributes[f,List[HoldAll]]", CALL,
       Set("HoldAll is not a known attribute.\n", "SetAttributes[f,List[HoldAll]]")},
      {"SetAttributes[f, {HoldFirst, Foo, HoldRest}]", "SetAttributes[f,List[HoldFirst,Foo,HoldRest]]", CALL,
       Set("Foo is not a known attribute.\n", "SetAttributes[f,List[HoldFirst,Foo,HoldRest]]")},
      {"SetAttributes[f, {\"Protected\"}]", "SetAttributes[f,List[\"Protected\"]]", CALL,
       Set("Protected is not a known attribute.\n", "SetAttributes[f,List[\"Protected\"]]")},
      {"ClearAttributes[f, {Numeric, 7}]", "ClearAttributes[f,List[Numeric,7]]", CALL,
       Clear("7 is not a known attribute.\n", "ClearAttributes[f,List[Numeric,7]]")},
      {"Attributes[f]", "List[Numeric,Constant]", CALL},
      {"SetAttributes[f, {}]", "Null", NULLWORD},
      {"SetAttributes[f, {HoldFirst, Protected}]", "Null", NULLWORD},
      {"SetAttributes[f, {HoldFirst}]", "Null", NULLWORD},
      {"Attributes[f]", "List[HoldFirst,Numeric,Constant,Protected]", CALL},
  });
  // Protected is what assignment looks at.
  const IspOutcome assigned = Evaluate("f = 2", global);
  EXPECT_EQ(assigned.ok, 0u);
  // Searches for the message instead of comparing the whole output, so other text around it does
  // not matter.
  EXPECT_NE(assigned.printed.find("LeftSymbol, The protected symbol f cannot be modified.\n"), std::string::npos);
  // Starts from the attributes the first table left on f. Flat was not set, yet clearing it
  // succeeds. Locked has to come after every change, since it cannot be cleared again: later calls
  // are refused, and only reading still works.
  RunTable({
      {"ClearAttributes[f, {Protected, Numeric, Flat}]", "Null", NULLWORD},
      {"Attributes[f]", "List[HoldFirst,Constant]", CALL},
      // Locked keeps the attributes as they are.
      {"SetAttributes[f, {Locked}]", "Null", NULLWORD},
      {"SetAttributes[f, {Flat}]", "SetAttributes[f,List[Flat]]", CALL,
       Set("Attributes of locked symbols connot be modified anymore.\n", "SetAttributes[f,List[Flat]]")},
      {"ClearAttributes[f, {Locked}]", "ClearAttributes[f,List[Locked]]", CALL,
       Clear("Attributes of locked symbols connot be modified anymore.\n", "ClearAttributes[f,List[Locked]]")},
      {"Attributes[f]", "List[HoldFirst,Constant,Locked]", CALL},
  });
  // The calls above ended at different points, many of them in a refusal; none may leave the
  // context locked.
  EXPECT_TRUE(LockFree(global));
}

// The definition found first along the chain of contexts is the one changed: the object's own
// before the global one.
TEST_F(IspAttributes, LookupAlongTheContextChain) {
  // g gets a definition in both contexts and h only in the global one, so g tests which definition
  // wins and h tests the step on to the global context.
  RunTable({{"g = 1", "1", NUMBER}}, &object);
  RunTable({{"g = 2", "2", NUMBER}, {"h = 3", "3", NUMBER}});
  RunTable({{"SetAttributes[g, {Flat}]", "Null", NULLWORD},
            {"SetAttributes[h, {Listable}]", "Null", NULLWORD},
            {"Attributes[g]", "List[Flat,Numeric,Constant]", CALL},
            {"Attributes[h]", "List[Listable,Numeric,Constant]", CALL}},
           &object);
  // The same symbols seen from the global context: g lacks Flat, so only the object's definition
  // was changed, and h has Listable, so the call from the object changed the global definition
  // itself and not a copy.
  RunTable(
      {{"Attributes[g]", "List[Numeric,Constant]", CALL}, {"Attributes[h]", "List[Listable,Numeric,Constant]", CALL}});
  EXPECT_TRUE(LockFree(object));
  EXPECT_TRUE(LockFree(global));

  // A context on another machine is refused before any lookup (a hard-coded symbol before that).
  OBJSYS_ObjectIdClass remote = object;
  // Only the driver differs from the object, where g is defined, so the refusals of g below come
  // from the driver and not from a missing definition.
  remote.driver = 1;
  RunTable({{"SetAttributes[g, {Flat}]", "SetAttributes[g,List[Flat]]", CALL,
             Set("Only local contexts are supported yet.\n", "SetAttributes[g,List[Flat]]")},
            {"ClearAttributes[Plus, {Flat}]", "ClearAttributes[Plus,List[Flat]]", CALL,
             Clear("Attributes of hard coded symbols cannot be modified.\n", "ClearAttributes[Plus,List[Flat]]")},
            {"Attributes[g]", "Attributes[g]", CALL,
             Failed("Attributes, Only local contexts are supported yet.\n", "Attributes[g]")}},
           &remote);
}

}  // namespace
