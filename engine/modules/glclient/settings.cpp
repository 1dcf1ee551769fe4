// The option classes TexturesOptionsClass and RadiosityOptionsClass, which make the module's texture and radiosity settings reachable from scripts, and the accessors of the film exposure.
#include <cstring>

#include "modules/glclient/glclient.h"
#include "kernel/error/error.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

// Holds the defaults of three module-wide settings and binds them, with the texture path and the
// film exposure, to names that scripts can use. Each class start-up runs its parent's method first
// and then registers names on its own object, passing the address of a global variable with a
// getter and a setter. The storage is global, so objects of the same class share one set of
// values. The exposure is stored as a function pointer, so it has its own accessors here, which
// translate between the pointer and a symbol.
uint8_t BITMAP_LoadOnDemand = 1;
uint32_t RADIOSITY_UpdatePeriod = 1;
double FILM_DynamicRange = 1000.0;

namespace {

// The line recorded is the one in this helper, so the function name is what tells the accessors
// apart in a report.
void GLCLN_SettingReport(const char *function, const char *text) {
  ERR_PushMessageDefine("glclient", (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
}

}  // namespace

// The value parameter is the address of the exposure function pointer. Both outcomes that return 0
// leave that pointer as it was, and a report has been pushed by then.
uint32_t ISP_SetFilmExposure(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *argument = call ? call->Args : nullptr;
  if (!argument) {
    GLCLN_SettingReport(__func__, "SetFilmExposure, Wrong number of arguments. (1 expected)\n");
    return 0;
  }
  // Only a bare symbol passes. One with arguments of its own is refused, and so is one without
  // text, so the comparisons below have a string to read.
  if (!ISP_HasHeadId(argument, ISP_IdSymbol) || argument->Args || !argument->Data) {
    GLCLN_SettingReport(__func__, "ISP_GetFilmExposure, Atomic symbol expected.\n");
    return 0;
  }
  GLCLN_ExposureFunction *exposure = (GLCLN_ExposureFunction *)value;
  if (std::strcmp(argument->Data, "Linear") == 0) {
    *exposure = FILM_LinearExposure;
  } else if (std::strcmp(argument->Data, "Logarithmic") == 0) {
    *exposure = FILM_LogarithmicExposure;
  } else {
    GLCLN_SettingReport(__func__, "ISP_GetFilmExposure, Invalid film exposure mode.\n");
    return 0;
  }
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t ISP_GetFilmExposure(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const GLCLN_ExposureFunction exposure = *(const GLCLN_ExposureFunction *)value;
  const char *name = exposure == FILM_LinearExposure        ? "Linear"
                     : exposure == FILM_LogarithmicExposure ? "Logarithmic"
                                                            : "Unkown";
  // The flags are taken before ISP_WriteCallResult rewrites the call, without the built-in and
  // static bits, and are put back with the new ones afterwards.
  const uint16_t flags = (uint16_t)(call->Flags & ~(ISP_FlagBuiltIn | ISP_FlagStatic));
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdSymbol), nullptr);
  // The data is a string literal, so the flag must mark it as not owned by the expression.
  call->Flags = (uint16_t)(flags | ISP_FlagNotOwned);
  call->Data = (char *)name;
  // The length counts the terminating zero: "Linear" gives 7.
  call->Length = (uint32_t)std::strlen(name) + 1;
  return 1;
}

uint32_t TexturesOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "Path", &BITMAP_TexturePath, "\"\"", ISP_GetDynString, ISP_SetDynString,
                      ISP_CompGetDynString, ISP_CompSetDynString, ISP_CompDynString());
  // The default is script text, not a C++ value; it agrees with the initial 1 of the variable.
  ISP_DefStrInterface(&self, "LoadOnDemand", &BITMAP_LoadOnDemand, "True", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  return 1;
}

uint32_t RadiosityOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "UpdatePeriod", &RADIOSITY_UpdatePeriod, "1", ISP_GetULong, ISP_SetULong,
                      ISP_CompGetULong, ISP_CompSetULong, ISP_CompULong());
  ISP_DefStrInterface(&self, "FilmDynamicRange", &FILM_DynamicRange, "1000.0", ISP_GetDouble, ISP_SetDouble,
                      ISP_CompGetDouble, ISP_CompSetDouble, ISP_CompDouble());
  // The three compile entries are null, so the exposure is bound with its plain getter and setter
  // alone. The default text is one of the two symbols that the setter accepts.
  ISP_DefStrInterface(&self, "FilmExposure", &GLCLN_FilmExposure, "Logarithmic", ISP_GetFilmExposure,
                      ISP_SetFilmExposure, nullptr, nullptr, nullptr);
  return 1;
}
