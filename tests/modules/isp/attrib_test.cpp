// Tests of attributes: the bits that lists of attribute symbols set and clear on a definition.
#include "modules/isp/evaluate/symbol/attrib.h"

#include "library_test.h"

namespace {

using IspAttributes = IspLibraryTest;

// Only attribute bits change; a list with anything that is no attribute changes nothing.
TEST_F(IspAttributes, BitsOfAttributeLists) {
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
  for (const Case &c : cases) {
    ISP_Expression *definition = Read("5");
    definition->Flags = start;
    ISP_Expression *list = Read(c.list);
    Take();
    EXPECT_EQ(c.set ? ISP_SetAttribute(definition, list) : ISP_ClearAttribute(definition, list), c.ok) << c.list;
    EXPECT_EQ(definition->Flags, c.flags) << c.list;
    EXPECT_EQ(Take(), c.printed) << c.list;
    ISP_FreeExpressionDefine(definition);
    ISP_FreeExpressionDefine(list);
  }
}

}  // namespace
