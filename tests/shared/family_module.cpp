// A module with a parent and a derived class, linked into the glue tests' program.
#include "glue_modules.h"

GlueFamilySwitches GlueFamily;
std::string GlueTrace;

uint32_t GlueParent_Ping(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}
uint32_t GlueChild_Pong(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 0;
}

namespace {

// The name goes into the trace before the result is returned, so a step set to fail still shows:
// with startup at 0 the trace ends in "first;startup;".
uint32_t Step(const char *name, uint32_t result) {
  GlueTrace += name;
  GlueTrace += ';';
  return result;
}
uint32_t FirstStep() { return Step("first", GlueFamily.firstStep); }
uint32_t Startup() { return Step("startup", GlueFamily.startup); }
uint32_t Cleanup() { return Step("cleanup", GlueFamily.cleanup); }
uint32_t LastStep() { return Step("last", GlueFamily.lastStep); }
// Leaves no entry in GlueTrace; the tests check just that the descriptor's update pointer is set.
uint32_t Update() { return 1; }

}  // namespace

// GlueParentClass has to stand before GlueChildClass, because classes register in declaration
// order and a child needs its parent present. Ping and Create share one handler, so their levels
// tell the two records apart.
MODULE_BEGIN_CLASSES
MODULE_CLASS(GlueParentClass, "")
MODULE_CLASS(GlueChildClass, "GlueParentClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(GlueParentClass, "Ping", GlueParent_Ping, OBJSYS_LevelUser)
MODULE_METHOD(GlueParentClass, "Create", &GlueParent_Ping, OBJSYS_LevelSystem)
MODULE_METHOD(GlueChildClass, "Pong", GlueChild_Pong, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES_STEPS("gluefamily", FirstStep, Startup, Update, Cleanup, LastStep)

const MODULE_ClassRecord *GlueFamilyClassList() { return MODULE_Glue::MODULE_ClassList; }
const MODULE_MethodRecord *GlueFamilyMethodList() { return MODULE_Glue::MODULE_MethodList; }
uint32_t GlueFamilyClassCount() { return MODULE_Glue::MODULE_ClassCount; }
uint32_t GlueFamilyMethodCount() { return MODULE_Glue::MODULE_MethodCount; }
