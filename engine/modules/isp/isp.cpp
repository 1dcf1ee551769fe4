// The "isp" module: its classes, methods and exports, the language's start-up and clean-up in steps, the global context "~/Isp" and the set-up texts.
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/comp/define.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/compile/ncompile/ncompile.h"
#include "modules/isp/compile/runtime/runtime.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/ispclass.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/cputime/cputime.h"
#include "modules/measure/measure.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/update/update.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/objsys/classes/classes.h"

ISP_Expression *ISP_UpdateFunction = nullptr;

namespace {

const char ISP_GlobalObjectPath[] = "~/Isp";

// The measurements the language and its compiled code are timed with.
MSR_Measurement ISP_EvaluationMeasurement = nullptr;
MSR_Measurement ISP_CompiledExecutionMeasurement = nullptr;
MSR_Measurement ISP_CompiledCallMeasurement = nullptr;

struct ISP_NamedMeasurement {
  MSR_Measurement *Handle;
  const char *Name;
};
// In the order they are made; they are deleted in the reverse order.
const ISP_NamedMeasurement ISP_Measurements[] = {
    {&ISP_EvaluationMeasurement, "iSP Evaluation"},
    {&ISP_CompiledExecutionMeasurement, "cKex execution"},
    {&ISP_CompiledCallMeasurement, "cKex calling overhead"},
};

// A measurement that cannot be made stays none; the language works without it.
uint32_t ISP_StartupMeasurements() {
  for (const ISP_NamedMeasurement &m : ISP_Measurements) {
    *m.Handle = MSR_NewMeasurement(nullptr);
    if (*m.Handle) MSR_MeasurementName(*m.Handle, m.Name);
  }
  return 1;
}

uint32_t ISP_CleanupMeasurements() {
  for (size_t i = sizeof(ISP_Measurements) / sizeof(ISP_Measurements[0]); i-- > 0;) {
    if (*ISP_Measurements[i].Handle) MSR_DelMeasurement(*ISP_Measurements[i].Handle);
    *ISP_Measurements[i].Handle = nullptr;
  }
  return 1;
}

}  // namespace

void ISP_BeginCompiledMeasurement(uint32_t which) {
  MSR_Measurement m = which == ISP_CompiledExecution ? ISP_CompiledExecutionMeasurement : ISP_CompiledCallMeasurement;
  if (m) MSR_BeginMeasurement(m);
}

void ISP_EndCompiledMeasurement(uint32_t which) {
  MSR_Measurement m = which == ISP_CompiledExecution ? ISP_CompiledExecutionMeasurement : ISP_CompiledCallMeasurement;
  if (m) MSR_EndMeasurement(m);
}

namespace {

// The registered IspClass record: objects are evaluation contexts when their class derives from it.
uint32_t ISP_FindIspClass() {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, "ISP_Startup");
  OBJSYS_ClassRecord *record = nullptr;
  if (!OBJSYS_GetClass(&guard, "IspClass", &record)) return 0;
  ISP_IspClassRecord = record;
  return 1;
}

uint32_t ISP_ForgetIspClass() {
  ISP_IspClassRecord = nullptr;
  return 1;
}

uint32_t ISP_InstallPrinters() {
  ISP_SetTreeFormPrinter(ISP_ToStringTreeFormMode);
  ISP_SetPaddedFormReader(ISP_SetPaddedForm);
  return 1;
}

uint32_t ISP_RemovePrinters() {
  ISP_SetTreeFormPrinter(nullptr);
  ISP_SetPaddedFormReader(nullptr);
  return 1;
}

uint32_t ISP_StartupUpdateFunction() {
  ISP_Expression *update = nullptr;
  if (!ISP_ToExpression("UpdateFunction[]", &update, nullptr, nullptr)) return 0;
  ISP_UpdateFunction = update;
  return 1;
}

uint32_t ISP_CleanupUpdateFunction() {
  ISP_FreeExpressionDefine(ISP_UpdateFunction);
  ISP_UpdateFunction = nullptr;
  return 1;
}

// Native code from codelets needs nothing at start-up; its blocks go at clean-up.
uint32_t ISP_NCompileStartup() { return 1; }

// The Define data accessors of the binding read and write their records with the native
// compiler's typed marshalling.
uint32_t ISP_InstallTypeMarshalling() {
  ISP_SetTypeMarshalling(ISP_PushTypeArguments, ISP_PopTypeResult);
  return 1;
}

uint32_t ISP_RemoveTypeMarshalling() {
  ISP_SetTypeMarshalling(nullptr, nullptr);
  return 1;
}

uint32_t ISP_DeleteGlobalObject() { return MODULE_DelServiceObject(ISP_GlobalObjectPath, SHL_CallMessageDefine); }

// "~/Isp", the global context: made through the shell, its id kept, its parent none; syntax
// errors of script files are evaluated in it from now on.
uint32_t ISP_StartupGlobalContext() {
  // An object of that name made by someone else would stand where the global context is looked
  // for: the start-up does not share the name.
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), other = OBJSYS_ClearObjectId();
  if (OBJSYS_GetObjectByPath(&root, ISP_GlobalObjectPath, &other) ||
      !SHL_CallMessageDefine("~/AddObject Isp IspClass;")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "ISP_Startup, Failed to add Isp Global object.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  ISP_ContextData *context = SHL_GetObjectDefine(&id, ISP_GlobalObjectPath) ? ISP_GetContextData(&id) : nullptr;
  if (!context) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "ISP_Startup, Failed to get Isp Global object.\n");
    ISP_DeleteGlobalObject();
    return 0;
  }
  ISP_GlobalContextId = id;
  context->Parent = nullptr;
  ISP_DefinitionsChanged();
  ISP_ReleaseContextData(context);
  // The global context is the language's own: only the system level deletes it.
  OBJSYS_SetSystemOwned(id.handle);
  ISP_SetScriptFileEvaluator(ISP_Evaluate);
  return 1;
}

// Deletes "~/Isp" with everything below it, then every other object of IspClass or a class
// derived from it that is still alive, as removing the class would, but while the pool that
// holds their definitions is still there. An object that could not be deleted keeps the
// language up: the step fails, to be run again once the object is gone.
uint32_t ISP_CleanupGlobalContext() {
  ISP_SetScriptFileEvaluator(nullptr);
  if (!ISP_DeleteGlobalObject())
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Cleanup, Failed to delete Isp Global object.\n");
  uint32_t alive = 0;
  if (OBJSYS_ClassList *list = *OBJSYS_ClassPtr) {
    OBJSYS_ClassGuard guard(list, "ISP_Cleanup");
    OBJSYS_ClassRecord *record = nullptr;
    if (OBJSYS_GetClass(&guard, "IspClass", &record)) {
      const OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
      OBJSYS_DelObjectsByClass(&guard, &root, record);
      alive = record->objectCount;
    }
  }
  if (alive) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Cleanup, Objects of IspClass are still alive.\n");
    return 0;
  }
  ISP_GlobalContextId = OBJSYS_ClearObjectId();
  return 1;
}

// name = value, evaluated in the global context. The value is made as nodes, never as text, so
// that nothing in a directory's name can change what runs. Its result is not looked at: a
// set-up script that is missing or fails has been reported by Get.
void ISP_EvaluateSetupText(const char *name, ISP_Expression *value) {
  ISP_Expression *set = ISP_CreateExpression(ISP_StaticExpression(ISP_IdSet));
  ISP_Expression *symbol = ISP_CreateSymbol(STR_StringDup(name), 0);
  if (!set || !symbol || !value) {
    ISP_FreeExpressionDefine(set);
    ISP_FreeExpressionDefine(symbol);
    ISP_FreeExpressionDefine(value);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to make a set-up text.\n");
    return;
  }
  set->Args = symbol;
  symbol->Next = value;
  ISP_Evaluate(set, &ISP_GlobalContextId);
  ISP_FreeExpressionDefine(set);
}

ISP_Expression *ISP_DirectoryString(const char *text) { return ISP_CreateString(STR_StringDup(text ? text : ""), 0); }

// ProjectDirectory and EngineDirectory, then BasicSetup = Get[<engine directory>/Setup.script]:
// the set-up script's definitions land in the global context and its value in BasicSetup.
uint32_t ISP_RunSetupTexts() {
  ISP_EvaluateSetupText("ProjectDirectory", ISP_DirectoryString(FILE_GetProjectDir()));
  ISP_EvaluateSetupText("EngineDirectory", ISP_DirectoryString(FILE_GetWorkingDir()));
  const std::string setup = std::string(FILE_GetWorkingDir() ? FILE_GetWorkingDir() : "") + "/Setup.script";
  ISP_Expression *get = ISP_CreateExpression(ISP_StaticExpression(ISP_IdGet));
  ISP_Expression *file = ISP_DirectoryString(setup.c_str());
  if (get && file) {
    get->Args = file;
  } else {
    ISP_FreeExpressionDefine(get);
    ISP_FreeExpressionDefine(file);
    get = nullptr;
  }
  ISP_EvaluateSetupText("BasicSetup", get);
  return 1;
}

// The compiler's object "~/Isp/Compiler", below the global context and deleted with it. A
// failure has been reported as a critical error, which asks the kernel to stop; the language's
// start-up goes on.
uint32_t ISP_StartupCompilerContext() {
  ISP_NewCompileStartup();
  return 1;
}

// The language's start-up steps in their order, each with the clean-up that takes it back.
struct ISP_ModuleStep {
  uint32_t (*Startup)();
  uint32_t (*Cleanup)();
};
const ISP_ModuleStep ISP_ModuleSteps[] = {
    {ISP_StartupMeasurements, ISP_CleanupMeasurements},
    {ISP_FindIspClass, ISP_ForgetIspClass},
    {ISP_StartupClassTable, ISP_CleanupClassTable},
    {ISP_StartupPool, ISP_CleanupPool},
    {ISP_StartupContexts, ISP_ReleaseContexts},
    {ISP_SymbolIdStartup, ISP_SymbolIdCleanup},
    {ISP_ParsStartup, ISP_ParsCleanup},
    {ISP_InstallPrinters, ISP_RemovePrinters},
    {ISP_CompileTemplateStartup, ISP_CompileCleanup},
    {ISP_NCompileStartup, ISP_NCompileCleanup},
    {ISP_InstallTypeMarshalling, ISP_RemoveTypeMarshalling},
    {ISP_StartupMemberTables, ISP_ReleaseMemberTables},
    {ISP_StartDefineRecords, ISP_ReleaseDefineRecords},
    {ISP_StartupUpdateFunction, ISP_CleanupUpdateFunction},
    {ISP_StartupGlobalContext, ISP_CleanupGlobalContext},
    {ISP_StartupCompilerContext, nullptr},
    {IspInterfaceClass_Install, IspInterfaceClass_Uninstall},
    {ISP_RunSetupTexts, nullptr},
};

// How many steps are up: clean-up takes them back from the last.
uint32_t ISP_StepsUp = 0;

uint32_t ISP_TakeStepsBack() {
  while (ISP_StepsUp > 0) {
    const ISP_ModuleStep &step = ISP_ModuleSteps[ISP_StepsUp - 1];
    if (step.Cleanup && !step.Cleanup()) return 0;
    ISP_StepsUp--;
  }
  return 1;
}

}  // namespace

uint32_t ISP_Startup() {
  // A start-up after a refused clean-up first finishes that clean-up.
  if (!ISP_TakeStepsBack()) return 0;
  for (const ISP_ModuleStep &step : ISP_ModuleSteps) {
    if (!step.Startup()) {
      ISP_TakeStepsBack();
      return 0;
    }
    ISP_StepsUp++;
  }
  return 1;
}

uint32_t ISP_Cleanup() { return ISP_TakeStepsBack(); }

MODULE_BEGIN_CLASSES
MODULE_CLASS(IspClass, "BaseClass")
MODULE_CLASS(IspInterfaceClass, "IspClass")
MODULE_CLASS(IspOptionsClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(IspClass, "Create", IspClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(IspClass, "Remove", IspClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(IspClass, "MethodList", IspClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(IspInterfaceClass, "Create", IspInterfaceClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(IspInterfaceClass, "Remove", IspInterfaceClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(IspInterfaceClass, "MethodList", IspClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(IspOptionsClass, "Create", IspOptionsClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(IspOptionsClass, "Remove", IspOptionsClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(IspOptionsClass, "MethodList", IspClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(IspInterfaceClass, "Startup", IspInterfaceClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(IspInterfaceClass, "Update", IspInterfaceClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(IspOptionsClass, "Startup", IspOptionsClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(IspClass, "Startup", IspClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(IspClass, "Cleanup", IspClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(IspClass, "Print", IspClass_Print, OBJSYS_LevelUser)
MODULE_METHOD(IspClass, "ToExpression", IspClass_ToExpression, OBJSYS_LevelUser)
MODULE_METHOD(IspClass, "StringEvaluate", IspClass_StringEvaluate, OBJSYS_LevelUser)
MODULE_METHOD(IspClass, "NetEvaluate", IspClass_NetEvaluate, OBJSYS_LevelUser)
MODULE_METHOD(IspClass, "BinEvaluate", IspClass_BinEvaluate, OBJSYS_LevelUser)
MODULE_METHOD(IspClass, "ConEvaluate", IspClass_ConEvaluate, OBJSYS_LevelUser)
MODULE_END_METHODS
// The exports in their groups; the functions of the groups still missing join at their places.
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(ISP_GetGlobal)
MODULE_EXPORT(ISP_NewExpressionDefine)
MODULE_EXPORT(ISP_DupExpressionDefine)
MODULE_EXPORT(ISP_DupFullExpressionDefine)
MODULE_EXPORT(ISP_ReplaceExpressionDefine)
MODULE_EXPORT(ISP_DynamicExpressionDefine)
MODULE_EXPORT(ISP_RemoveExpressionDefine)
MODULE_EXPORT(ISP_FreeExpressionDefine)
MODULE_EXPORT(ISP_FreeFullExpressionDefine)
MODULE_EXPORT(ISP_ByteCount)
MODULE_EXPORT(ISP_PrependSubExpression)
MODULE_EXPORT(ISP_AppendSubExpression)
MODULE_EXPORT(ISP_DelSubExpressions)
MODULE_EXPORT(ISP_InsertLevelExpression)
MODULE_EXPORT(ISP_GetBoolean)
MODULE_EXPORT(ISP_GetDouble)
MODULE_EXPORT(ISP_GetLong)
MODULE_EXPORT(ISP_GetULong)
MODULE_EXPORT(ISP_GetDynString)
MODULE_EXPORT(ISP_GetObject)
MODULE_EXPORT(ISP_SetBoolean)
MODULE_EXPORT(ISP_SetDouble)
MODULE_EXPORT(ISP_SetLong)
MODULE_EXPORT(ISP_SetULong)
MODULE_EXPORT(ISP_SetDynString)
MODULE_EXPORT(ISP_SetObject)
MODULE_EXPORT(ISP_CreateList)
MODULE_EXPORT(ISP_CreateString)
MODULE_EXPORT(ISP_CreateSymbol)
MODULE_EXPORT(ISP_CreateExpression)
MODULE_EXPORT(ISP_CreateBoolean)
MODULE_EXPORT(ISP_CreateLong)
MODULE_EXPORT(ISP_CreateULong)
MODULE_EXPORT(ISP_CreateDouble)
MODULE_EXPORT(ISP_CreateVector2l)
MODULE_EXPORT(ISP_CreateObject)
MODULE_EXPORT(ISP_StaticExpression)
// The run-time library of compiled code.
MODULE_EXPORT(ISP_StringDup)
MODULE_EXPORT(ISP_StringLen)
MODULE_EXPORT(ISP_StringCompare)
MODULE_EXPORT(ISP_StringMatch)
MODULE_EXPORT(ISP_StringAdd)
MODULE_EXPORT(ISP_FreeMem)
MODULE_EXPORT(ISP_IntegerToString)
MODULE_EXPORT(ISP_RealToString)
MODULE_EXPORT(ISP_IntegerToStringPadded)
MODULE_EXPORT(ISP_RealToStringPadded)
MODULE_EXPORT(ISP_SeedRandom)
MODULE_EXPORT(ISP_SeedRandomTime)
MODULE_EXPORT(ISP_Random)
MODULE_EXPORT(ISP_Print)
MODULE_EXPORT(ISP_BreakPoint)
MODULE_EXPORT(ISP_Directory)
MODULE_EXPORT(ISP_System)
MODULE_EXPORT(ISP_AbsoluteTime)
MODULE_EXPORT(ISP_MachineName)
MODULE_EXPORT(ISP_CpuSpeed)
MODULE_EXPORT(ISP_CompByteCount)
MODULE_EXPORT(ISP_GetRawBytes)
MODULE_EXPORT(ISP_GetIspBytes)
MODULE_EXPORT(ISP_TotalMemory)
MODULE_EXPORT(ISP_TotalPhysicalMemory)
MODULE_EXPORT(ISP_GetObjectName)
MODULE_EXPORT(ISP_GetRelativePath)
MODULE_EXPORT(ISP_IsObjectOf)
MODULE_EXPORT(ISP_ClassOf)
MODULE_EXPORT(ISP_CompDerivedFromQ)
MODULE_EXPORT(ISP_CompGlobal)
MODULE_EXPORT(ISP_CompCallMethod)
MODULE_EXPORT(ISP_CompCallMethodParam)
MODULE_EXPORT(ISP_CompRetrieveObject)
MODULE_EXPORT(ISP_Evaluate)
MODULE_EXPORT(ISP_EvaluateDef)
MODULE_EXPORT(ISP_EvaluateString)
MODULE_EXPORT(ISP_EvaluateStringVoid)
MODULE_EXPORT(ISP_EvaluateFileDef)
MODULE_EXPORT(ISP_Compile)
// Compiled code is released and called only through the compiler's own functions.
MODULE_EXPORT(ISP_ReleaseCode)
MODULE_EXPORT(ISP_CallCompiledCode)
MODULE_EXPORT(ISP_CompiledCodeCallable)
MODULE_EXPORT(ISP_CallCode)
MODULE_EXPORT(ISP_ToExpression)
MODULE_EXPORT(ISP_ToString)
MODULE_EXPORT(ISP_AtomToString)
MODULE_EXPORT(ISP_DefDataMethod)
MODULE_EXPORT(ISP_DefStrDataMethod)
MODULE_EXPORT(ISP_SetPlainSetter)
MODULE_EXPORT(ISP_StartupObject)
MODULE_EXPORT(ISP_SetSimulationTimeFunction)
MODULE_EXPORT(ISP_DefInterface)
MODULE_EXPORT(ISP_DefStrInterface)
MODULE_EXPORT(ISP_DefFunctionInterface)
MODULE_EXPORT(ISP_DefStrFunctionInterface)
MODULE_EXPORT(ISP_CompGetBoolean)
MODULE_EXPORT(ISP_CompSetBoolean)
MODULE_EXPORT(ISP_CompBoolean)
MODULE_EXPORT(ISP_CompGetDouble)
MODULE_EXPORT(ISP_CompSetDouble)
MODULE_EXPORT(ISP_CompDouble)
MODULE_EXPORT(ISP_CompGetLong)
MODULE_EXPORT(ISP_CompSetLong)
MODULE_EXPORT(ISP_CompLong)
MODULE_EXPORT(ISP_CompGetULong)
MODULE_EXPORT(ISP_CompSetULong)
MODULE_EXPORT(ISP_CompULong)
MODULE_EXPORT(ISP_CompGetObject)
MODULE_EXPORT(ISP_CompSetObject)
MODULE_EXPORT(ISP_CompObject)
MODULE_EXPORT(ISP_CompGetDynString)
MODULE_EXPORT(ISP_CompSetDynString)
MODULE_EXPORT(ISP_CompDynString)
MODULE_END_EXPORTS
// What the module and its glue call of the object system, the shell and the measurements.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_DelObjectsByClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CreateObjectPath)
MODULE_IMPORT(OBJSYS_GetHashCode)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(MSR_NewMeasurement)
MODULE_IMPORT(MSR_MeasurementName)
MODULE_IMPORT(MSR_DelMeasurement)
// What the runtime library of compiled code and the calls of compiled code reach.
MODULE_IMPORT(MSR_BeginMeasurement)
MODULE_IMPORT(MSR_EndMeasurement)
MODULE_IMPORT(OBJSYS_CallStringMethodSyncId)
MODULE_IMPORT(OBJSYS_GetObjectName)
MODULE_IMPORT(OBJSYS_CreateRelativeObjectPath)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_IsClassOf)
MODULE_IMPORT(OBJSYS_GetMachineName)
MODULE_IMPORT(OBJSYS_GetRootObjectId)
MODULE_IMPORT(MSR_GetMeasurementResult)
MODULE_IMPORT(MSR_GetUPS)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("isp", ISP_Startup, nullptr, ISP_Cleanup)
