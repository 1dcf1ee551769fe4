// The maths module's export table: 314 functions, by name, in the module's order.
#include "modules/math/exports.h"
#include "modules/math/mth.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The order as the module's documentation lists it, built from its rules.
std::vector<std::string> documentedOrder() {
  std::vector<std::string> names = {
      "MTH_Rotate4dAngle", "MTH_Rotate4d", "MTH_Scale4d", "MTH_Translate4d", "MTH_Identity4d",
      "MTH_Rotate4fAngle", "MTH_Rotate4f", "MTH_Scale4f", "MTH_Translate4f", "MTH_Identity4f",
      "MTH_RotationMatrix3fAngle", "MTH_RotationMatrix3f", "MTH_RotationMatrix3dAngle", "MTH_RotationMatrix3d",
      "MTH_UnitVector3fv", "MTH_SubVector3fdv", "MTH_SubVector3fv", "MTH_AddVector3fv", "MTH_ScaleVector3fv",
      "MTH_DotMV4fv", "MTH_DotMV3fdv", "MTH_DotVV3fv", "MTH_DotVV3fdv", "MTH_CrossVector3fv", "MTH_CrossVector3d"};
  const char *const ops[] = {"SubMatrix", "Inverse", "Transpose", "Det", "DotVM", "DotMV", "DotMM",
                             "SetMatrix", "DotVV", "LengthVector", "ScaleVector", "SubVector", "AddVector",
                             "SetVector"};
  for (char type : std::string("csldf"))
    for (int n = 4; n >= 1; --n)
      for (const char *op : ops)
        if (n > 1 || std::string(op) != "SubMatrix")
          names.push_back(std::string("MTH_") + op + char('0' + n) + type);
  for (const char *name : {"MTH_CancelDownv", "MTH_CancelDown", "MTH_PrintInt64Hex", "MTH_PrintInt64Dec",
                           "MTH_dInt64", "MTH_lInt64", "MTH_sInt64", "MTH_cInt64", "MTH_Int64d", "MTH_Int64l",
                           "MTH_Int64s", "MTH_Int64c", "MTH_SeedRandom", "MTH_Random"})
    names.push_back(name);
  return names;
}

void *addressOf(const char *name) {
  for (uint32_t i = 0; i < MTH_ExportCount; ++i)
    if (std::string(MTH_ExportTable[i].name) == name) return MTH_ExportTable[i].address;
  return nullptr;
}

}  // namespace

TEST(MathExports, TableHoldsEveryFunctionInOrder) {
  const std::vector<std::string> want = documentedOrder();
  ASSERT_EQ(want.size(), 314u);
  ASSERT_EQ(MTH_ExportCount, 314u);
  std::set<void *> addresses;
  for (uint32_t i = 0; i < MTH_ExportCount; ++i) {
    EXPECT_EQ(MTH_ExportTable[i].name, want[i]) << "entry " << i;
    EXPECT_NE(MTH_ExportTable[i].address, nullptr) << want[i];
    addresses.insert(MTH_ExportTable[i].address);
  }
  EXPECT_EQ(addresses.size(), 314u) << "every export has its own function";
  EXPECT_EQ(std::string(MTH_ExportTable[0].name), "MTH_Rotate4dAngle");
  EXPECT_EQ(std::string(MTH_ExportTable[25].name), "MTH_SubMatrix4c");
  EXPECT_EQ(std::string(MTH_ExportTable[299].name), "MTH_SetVector1f");
}

// A function reached by name is the one of that name: call a few through their addresses.
TEST(MathExports, NamesResolveToTheirFunctions) {
  EXPECT_EQ(addressOf("MTH_Inverse4f"), reinterpret_cast<void *>(&MTH_Inverse4f));
  EXPECT_EQ(addressOf("MTH_Random"), reinterpret_cast<void *>(&MTH_Random));
  EXPECT_EQ(addressOf("MTH_NoSuchFunction"), nullptr);
  auto det3l = reinterpret_cast<int32_t (*)(MTH_Matrix3l)>(addressOf("MTH_Det3l"));
  ASSERT_NE(det3l, nullptr);
  EXPECT_EQ(det3l(MTH_SetMatrix3l(1, 2, 3, 4, 5, 6, 7, 8, 10)), -3);
  auto length2s = reinterpret_cast<int16_t (*)(MTH_Vector2s)>(addressOf("MTH_LengthVector2s"));
  ASSERT_NE(length2s, nullptr);
  EXPECT_EQ(length2s(MTH_SetVector2s(181, 0)), 181);
  auto cancel = reinterpret_cast<MTH_Fraction (*)(int32_t, int32_t)>(addressOf("MTH_CancelDown"));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel(6, -4).denominator, 2);
}
