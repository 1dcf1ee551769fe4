// The "math" module as the kernel sees it: loaded by name, its start-up and clean-up lines, and
// its 314 exports, found by name in the module's documented order.
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include "support/module_system.h"
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The order as the module's documentation lists it, built from its rules.
std::vector<std::string> documentedOrder() {
  std::vector<std::string> names = {"MTH_Rotate4dAngle",
                                    "MTH_Rotate4d",
                                    "MTH_Scale4d",
                                    "MTH_Translate4d",
                                    "MTH_Identity4d",
                                    "MTH_Rotate4fAngle",
                                    "MTH_Rotate4f",
                                    "MTH_Scale4f",
                                    "MTH_Translate4f",
                                    "MTH_Identity4f",
                                    "MTH_RotationMatrix3fAngle",
                                    "MTH_RotationMatrix3f",
                                    "MTH_RotationMatrix3dAngle",
                                    "MTH_RotationMatrix3d",
                                    "MTH_UnitVector3fv",
                                    "MTH_SubVector3fdv",
                                    "MTH_SubVector3fv",
                                    "MTH_AddVector3fv",
                                    "MTH_ScaleVector3fv",
                                    "MTH_DotMV4fv",
                                    "MTH_DotMV3fdv",
                                    "MTH_DotVV3fv",
                                    "MTH_DotVV3fdv",
                                    "MTH_CrossVector3fv",
                                    "MTH_CrossVector3d"};
  const char *const ops[] = {"SubMatrix",   "Inverse",   "Transpose", "Det",      "DotVM",
                             "DotMV",       "DotMM",     "SetMatrix", "DotVV",    "LengthVector",
                             "ScaleVector", "SubVector", "AddVector", "SetVector"};
  for (char type : std::string("csldf"))
    for (int n = 4; n >= 1; --n)
      for (const char *op : ops)
        if (n > 1 || std::string(op) != "SubMatrix") names.push_back(std::string("MTH_") + op + char('0' + n) + type);
  for (const char *name : {"MTH_CancelDownv", "MTH_CancelDown", "MTH_PrintInt64Hex", "MTH_PrintInt64Dec", "MTH_dInt64",
                           "MTH_lInt64", "MTH_sInt64", "MTH_cInt64", "MTH_Int64d", "MTH_Int64l", "MTH_Int64s",
                           "MTH_Int64c", "MTH_SeedRandom", "MTH_Random"})
    names.push_back(name);
  return names;
}

MODULE_DescriptorRecord *mathDescriptor() {
  for (MODULE_DescriptorRecord *d = MODULE_StaticModuleList.head; d; d = d->next)
    if (d->name && std::string(d->name) == "math") return d;
  return nullptr;
}

class MathModule : public ModuleSystem {};

}  // namespace

TEST(MathExports, RecordsListEveryExportInOrder) {
  const MODULE_DescriptorRecord *d = mathDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->update, nullptr);
  const MODULE_LogListRecord *info = d->info;
  EXPECT_EQ(info->versionMajor, 1u);
  EXPECT_EQ(info->versionMinor, 23u);
  EXPECT_EQ(info->versionBuild, 35u);
  EXPECT_EQ(*info->exportCount, 314u);
  EXPECT_EQ(*info->importCount, 0u);
  EXPECT_EQ(*info->importList, nullptr);
  const std::vector<std::string> want = documentedOrder();
  ASSERT_EQ(want.size(), 314u);
  std::set<void *> addresses;
  size_t i = 0;
  for (const MODULE_SymbolNode *n = *info->exportList; n; n = n->next, ++i) {
    ASSERT_LT(i, want.size());
    EXPECT_EQ(n->name, want[i]) << "entry " << i;
    EXPECT_NE(n->address, nullptr) << want[i];
    addresses.insert(n->address);
  }
  EXPECT_EQ(i, 314u);
  EXPECT_EQ(addresses.size(), 314u) << "every export has its own function";
}

TEST_F(MathModule, LoadsPrintsAndResolvesEveryNameInOrder) {
  ASSERT_EQ(EXT_AddModule("math", EXT_ModeStrict), 1u) << Printed;
  EXPECT_EQ(Printed, "[math] startup ...\n");
  const std::vector<std::string> want = documentedOrder();
  const MODULE_SymbolNode *n = *mathDescriptor()->info->exportList;
  for (const std::string &name : want) {
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(EXT_GetSymbol(name.c_str()), n->address) << name;
    EXT_FreeSymbol(name.c_str());
    n = n->next;
  }
  // A function reached by name is the one of that name.
  auto det3l = reinterpret_cast<int32_t (*)(MTH_Matrix3l)>(EXT_GetSymbol("MTH_Det3l"));
  ASSERT_NE(det3l, nullptr);
  EXPECT_EQ(det3l(MTH_SetMatrix3l(1, 2, 3, 4, 5, 6, 7, 8, 10)), -3);
  EXT_FreeSymbol("MTH_Det3l");
  EXPECT_EQ(EXT_GetSymbol("MTH_Inverse4f"), reinterpret_cast<void *>(&MTH_Inverse4f));
  EXT_FreeSymbol("MTH_Inverse4f");
  Printed.clear();
  EXPECT_EQ(EXT_DelModule("math", EXT_ModeStrict), 1u);
  EXPECT_NE(Printed.find("[math] cleanup ...\n"), std::string::npos) << Printed;
}
