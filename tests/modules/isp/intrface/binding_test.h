// The object binding on the language module started for real: evaluation with its result and reports, variables of every basic type bound into the global context, and scriptable test classes with members of their own.
#pragma once
#include <cstddef>
#include <string>

#include "../module_test.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/handle/handle.h"

namespace isp_binding {

// What an evaluation gave: its result flag, the full form afterwards and what it reported.
struct Result {
  uint32_t ok;
  std::string text;
  std::string report;
};

// The record of the test classes: a scriptable object with a few members of its own.
struct ShipRecord {
  IspInterfaceClass_Record Base;
  double Speed;
  uint32_t Counted;
  double Position[3];
};

inline uint32_t countedSets = 0;
// A setter that counts its calls, so that a test sees how often a default is applied.
inline uint32_t CountingSet(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  countedSets++;
  return ISP_SetULong(call, context, depth, value);
}

inline uint32_t ShipCreate(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(ShipRecord), "ShipCreate, Insufficient memory for object.\n");
}
// Each class's Startup passes Startup on, then applies its own class's defaults.
inline uint32_t ShipStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return ISP_StartupObject(object, classRecord->name);
}

class IspBindingTest : public isp_module::IspModuleTest {
 protected:
  void TearDown() override {
    ISP_SetSimulationTimeFunction(nullptr);
    for (const char *c : {"TestFastShipClass", "TestShipClass"})
      if (classes & (c[4] == 'F' ? 2u : 1u)) OBJSYS_DelClass(c);
    IspModuleTest::TearDown();
  }

  Result Try(const char *text, OBJSYS_ObjectIdClass context) {
    capture.clear();
    ISP_Expression *e = nullptr;
    if (!ISP_ToExpression(text, &e, &context, nullptr)) return {0, "<unreadable>", capture.text()};
    const uint32_t ok = ISP_EvaluateDef(e, &context, 0);
    char *printed = nullptr;
    ISP_ToString(e, &printed);
    ISP_FreeExpressionDefine(e);
    Result run{ok, printed ? printed : "<null>", capture.text()};
    if (printed) MEM_FreeMem(&printed);
    capture.clear();
    return run;
  }
  Result G(const char *text) { return Try(text, *ISP_GetGlobal()); }

  // TestShipClass (parent IspInterfaceClass) and TestFastShipClass (parent TestShipClass), with
  // the record above.
  void AddShipClasses() {
    ASSERT_EQ(OBJSYS_AddClass("TestShipClass", "IspInterfaceClass"), 1u);
    classes |= 1;
    ASSERT_EQ(OBJSYS_AddClass("TestFastShipClass", "TestShipClass"), 1u);
    classes |= 2;
    for (const char *c : {"TestShipClass", "TestFastShipClass"}) {
      ASSERT_EQ(MODULE_InstallClassMethod(c, "Create", ShipCreate, OBJSYS_LevelSystem), 1u);
      ASSERT_EQ(MODULE_InstallClassMethod(c, "Startup", ShipStartup, OBJSYS_LevelSystem), 1u);
    }
  }
  // A new object below "~" and its id.
  OBJSYS_ObjectIdClass Add(const char *name, const char *className) {
    EXPECT_EQ(Shell(std::string("~/AddObject ") + name + " " + className + ";"), 1u) << capture.text();
    return Id((std::string("~/") + name).c_str());
  }
  static ShipRecord *Ship(const OBJSYS_ObjectIdClass &id) { return (ShipRecord *)OBJSYS_LookupObjectHandle(id.handle); }
  static IspInterfaceClass_Record *Record(const OBJSYS_ObjectIdClass &id) {
    return (IspInterfaceClass_Record *)OBJSYS_LookupObjectHandle(id.handle);
  }

  uint32_t classes = 0;
};

}  // namespace isp_binding
