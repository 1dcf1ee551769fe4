// The "isputil" module: HashTestClass and its methods, the exports of the extended value types, and the start-up that binds the vector built-ins.
#include "modules/isputil/isputil.h"

#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/hashtest/hashtest.h"
#include "modules/objsys/classes/classes.h"

namespace {

// Pairs the name a script writes with the function that evaluates it. Adding a vector built-in
// takes one more row in the list below; ISPUTIL_Startup loops over the whole list and needs no
// change.
struct ISPUTIL_NamedFunction {
  const char *Name;
  ISP_BoundFunction Function;
};
// The vector built-ins, bound in this order in the global context.
const ISPUTIL_NamedFunction ISPUTIL_VectorBuiltins[] = {
    {"Distance", ISPUTIL_EvaluateDistance},
    {"VectorAdd", ISPUTIL_EvaluateVectorAdd},
    {"VectorSub", ISPUTIL_EvaluateVectorSub},
    {"VectorScale", ISPUTIL_EvaluateVectorScale},
    {"Dot", ISPUTIL_EvaluateDot},
};

}  // namespace

// Makes the vector built-ins callable from scripts by binding each one under its name.
// HashTestClass needs nothing from this step: its own functions are bound per object, in that
// object's Startup handler.
uint32_t ISPUTIL_Startup() {
  // The global id is copied into a local, whose address is then passed to each binding.
  // ISP_GetGlobal is dereferenced without a test, so the language must already have its global
  // context when this runs.
  OBJSYS_ObjectIdClass global = *ISP_GetGlobal();
  // The data word is null, unlike in HashTestClass_Startup, where it carries the object's record:
  // these functions work on their arguments alone and have no state to be given.
  for (const ISPUTIL_NamedFunction &f : ISPUTIL_VectorBuiltins)
    ISP_DefFunctionInterface(&global, f.Name, f.Function, nullptr, nullptr, nullptr, 0);
  // Gives 1 whatever the bindings returned, as their results are not examined.
  return 1;
}

// Nothing to undo: the vector built-ins stay bound in the global context.
uint32_t ISPUTIL_Cleanup() { return 1; }

// These tables describe the module to the object system. HashTestClass names IspInterfaceClass as
// its parent, which must agree with its record starting with IspInterfaceClass_Record and with
// Startup calling the parent method first. Create, Remove and Startup are registered at system
// level, MethodList at user level. The exports cover the value accessors, with only compiled
// access for Vector4d; the vector built-ins are absent because scripts reach them through the
// bindings made in ISPUTIL_Startup. That function and ISPUTIL_Cleanup are handed over at the end,
// so a new handler or accessor needs its own row here.
MODULE_BEGIN_CLASSES
MODULE_CLASS(HashTestClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(HashTestClass, "Create", HashTestClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(HashTestClass, "Remove", HashTestClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(HashTestClass, "MethodList", HashTestClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(HashTestClass, "Startup", HashTestClass_Startup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(ISP_GetFloat)
MODULE_EXPORT(ISP_GetRational)
MODULE_EXPORT(ISP_GetVector2l)
MODULE_EXPORT(ISP_GetVector2f)
MODULE_EXPORT(ISP_GetVector3f)
MODULE_EXPORT(ISP_GetVector2d)
MODULE_EXPORT(ISP_GetVector3d)
MODULE_EXPORT(ISP_GetVector4f)
MODULE_EXPORT(ISP_GetMatrix3d)
MODULE_EXPORT(ISP_GetMatrix4f)
MODULE_EXPORT(ISP_GetQuatf)
MODULE_EXPORT(ISP_GetClass)
MODULE_EXPORT(ISP_GetFunction)
MODULE_EXPORT(ISP_GetULongGroup)
MODULE_EXPORT(ISP_SetSymbolName)
MODULE_EXPORT(ISP_FreeSymbolName)
MODULE_EXPORT(ISP_SetFloat)
MODULE_EXPORT(ISP_SetRational)
MODULE_EXPORT(ISP_SetVector2l)
MODULE_EXPORT(ISP_SetVector2f)
MODULE_EXPORT(ISP_SetVector3f)
MODULE_EXPORT(ISP_SetVector2d)
MODULE_EXPORT(ISP_SetVector3d)
MODULE_EXPORT(ISP_SetVector4f)
MODULE_EXPORT(ISP_SetMatrix3d)
MODULE_EXPORT(ISP_SetMatrix4f)
MODULE_EXPORT(ISP_SetQuatf)
MODULE_EXPORT(ISP_SetClass)
MODULE_EXPORT(ISP_SetFunction)
MODULE_EXPORT(ISP_SetULongGroup)
MODULE_EXPORT(ISP_CreateFloat)
MODULE_EXPORT(ISP_CreateRational)
MODULE_EXPORT(ISP_CreateVector3f)
MODULE_EXPORT(ISP_CreateVector4f)
MODULE_EXPORT(ISP_CreateVector3d)
MODULE_EXPORT(ISP_CompGetFloat)
MODULE_EXPORT(ISP_CompSetFloat)
MODULE_EXPORT(ISP_CompFloat)
MODULE_EXPORT(ISP_CompGetVector2l)
MODULE_EXPORT(ISP_CompSetVector2l)
MODULE_EXPORT(ISP_CompVector2l)
MODULE_EXPORT(ISP_CompGetVector2f)
MODULE_EXPORT(ISP_CompSetVector2f)
MODULE_EXPORT(ISP_CompVector2f)
MODULE_EXPORT(ISP_CompGetVector3f)
MODULE_EXPORT(ISP_CompSetVector3f)
MODULE_EXPORT(ISP_CompVector3f)
MODULE_EXPORT(ISP_CompGetVector4f)
MODULE_EXPORT(ISP_CompSetVector4f)
MODULE_EXPORT(ISP_CompVector4f)
MODULE_EXPORT(ISP_CompGetVector2d)
MODULE_EXPORT(ISP_CompSetVector2d)
MODULE_EXPORT(ISP_CompVector2d)
MODULE_EXPORT(ISP_CompGetVector3d)
MODULE_EXPORT(ISP_CompSetVector3d)
MODULE_EXPORT(ISP_CompVector3d)
MODULE_EXPORT(ISP_CompGetVector4d)
MODULE_EXPORT(ISP_CompSetVector4d)
MODULE_EXPORT(ISP_CompVector4d)
MODULE_EXPORT(ISP_CompGetMatrix3d)
MODULE_EXPORT(ISP_CompSetMatrix3d)
MODULE_EXPORT(ISP_CompMatrix3d)
MODULE_EXPORT(ISP_CompGetMatrix4f)
MODULE_EXPORT(ISP_CompSetMatrix4f)
MODULE_EXPORT(ISP_CompMatrix4f)
MODULE_EXPORT(ISP_CompGetQuatf)
MODULE_EXPORT(ISP_CompSetQuatf)
MODULE_EXPORT(ISP_CompQuatf)
MODULE_EXPORT(ISP_CompGetClass)
MODULE_EXPORT(ISP_CompSetClass)
MODULE_EXPORT(ISP_CompClass)
MODULE_EXPORT(ISP_CompGetFunction)
MODULE_EXPORT(ISP_CompSetFunction)
MODULE_EXPORT(ISP_CompFunction)
MODULE_EXPORT(ISP_CompGetULongGroup)
MODULE_EXPORT(ISP_CompSetULongGroup)
MODULE_EXPORT(ISP_CompULongGroup)
MODULE_EXPORT(ISP_CompGetRational)
MODULE_EXPORT(ISP_CompSetRational)
MODULE_EXPORT(ISP_CompRational)
MODULE_END_EXPORTS
// What the module calls of the language and of the object system.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(ISP_StaticExpression)
MODULE_IMPORT(ISP_CreateExpression)
MODULE_IMPORT(ISP_CreateList)
MODULE_IMPORT(ISP_CreateLong)
MODULE_IMPORT(ISP_CreateDouble)
MODULE_IMPORT(ISP_DupExpressionDefine)
MODULE_IMPORT(ISP_DynamicExpressionDefine)
MODULE_IMPORT(ISP_ReplaceExpressionDefine)
MODULE_IMPORT(ISP_RemoveExpressionDefine)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_FreeFullExpressionDefine)
MODULE_IMPORT(ISP_GetGlobal)
MODULE_IMPORT(ISP_Compile)
MODULE_IMPORT(ISP_ReleaseCode)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("isputil", ISPUTIL_Startup, nullptr, ISPUTIL_Cleanup)
MODULE_PUBLISH_TABLES(ISPUTIL_GetModuleTables)
