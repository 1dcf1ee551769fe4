// The modules that the glue tests link into their program, and the switches that steer them.
#pragma once
#include <cstdint>
#include <string>
#include "modules/objsys/classes/classes.h"

// "gluefamily": GlueParentClass and GlueChildClass (derived from it) with three methods; its
// first step, own start-up, own clean-up and last step append their names to GlueTrace and
// answer the results set here.
struct GlueFamilySwitches {
  uint32_t firstStep = 1;
  uint32_t startup = 1;
  uint32_t cleanup = 1;
  uint32_t lastStep = 1;
};
extern GlueFamilySwitches GlueFamily;
extern std::string GlueTrace;
const MODULE_ClassRecord *GlueFamilyClassList();
const MODULE_MethodRecord *GlueFamilyMethodList();
uint32_t GlueFamilyClassCount();
uint32_t GlueFamilyMethodCount();

// Handlers of the family's methods: Ping answers 1, Pong 0.
uint32_t GlueParent_Ping(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *);
uint32_t GlueChild_Pong(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *);

// "gluedisorder" declares GlueLateChildClass before its parent GlueLateParentClass, and
// GlueLoneClass; "glueempty" uses the class glue with no classes and no methods; "glueplain" is
// a module without classes (MODULE_DEFINE) that exports GluePlainValue.
extern uint32_t GluePlainValue;
extern uint32_t GluePlainStarts;
