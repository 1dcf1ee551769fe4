// The GL client of a parametric surface: Startup and Cleanup with the parametric list, the hooks that compile each of
// its six texts into its slot, and the grid that its draw samples.
#include "modules/vr/classes/prs/object/param/gl/gl.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/functions.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/isp.h"

namespace {

ParametricGlClientClass_Record *PARAMETRIC_Record(OBJSYS_ObjectRecord *parametric) {
  return (ParametricGlClientClass_Record *)parametric;
}

// Each slot's text in the block and the hook that names it in its reports.
struct PARAMETRIC_Slot {
  uint32_t Offset;
  const char *Hook;
};
constexpr PARAMETRIC_Slot PARAMETRIC_Slots[PARAMETRIC_FunctionCount] = {
    {offsetof(ParametricInterfaceData, xFunction), "PARAMETRIC_xFunctionUpdate"},
    {offsetof(ParametricInterfaceData, yFunction), "PARAMETRIC_yFunctionUpdate"},
    {offsetof(ParametricInterfaceData, zFunction), "PARAMETRIC_zFunctionUpdate"},
    {offsetof(ParametricInterfaceData, xNormal), "PARAMETRIC_xNormalUpdate"},
    {offsetof(ParametricInterfaceData, yNormal), "PARAMETRIC_yNormalUpdate"},
    {offsetof(ParametricInterfaceData, zNormal), "PARAMETRIC_zNormalUpdate"},
};

// The text of a server on another machine is data, never run here: it is parsed, and only one
// pure function Function[body] is handed to the compiler (which evaluates nothing). Null after
// the parser's report or this one.
ISP_Expression *PARAMETRIC_ParseRemote(const char *text, OBJSYS_ObjectIdClass *context, const char *hook) {
  ISP_Expression *parsed = nullptr;
  if (!ISP_ToExpression(text, &parsed, context, nullptr) || !parsed) return nullptr;
  if (!ISP_IsBuiltIn(parsed) && ISP_HasHeadId(parsed, ISP_IdFunction)) return parsed;
  ISP_FreeExpressionDefine(parsed);
  ERR_PushMessageDefine(
      __FILE__, (uint16_t)__LINE__, hook, ERR_Error, ERR_User,
      (std::string(hook) + ", Pure function Function[body] expected from a server on another machine; "
                           "the text is not evaluated.\n")
          .c_str());
  return nullptr;
}

// The slot's code from its text, in the client object's context, so that names in the text
// resolve there. The field holds at most 255 characters; a copy of another machine's may lack
// its zero.
uint32_t PARAMETRIC_Compile(OBJSYS_ObjectRecord *parametric, uint32_t slot) {
  ParametricGlClientClass_Record *record = PARAMETRIC_Record(parametric);
  const uint8_t *data = (const uint8_t *)GLCLN_Block<ParametricInterfaceData>(parametric, ParametricGlLevel);
  if (!data) return 1;
  char text[VR_StringSize];
  std::memcpy(text, data + PARAMETRIC_Slots[slot].Offset, sizeof(text));
  text[sizeof(text) - 1] = '\0';
  GLCLN_ReplaceFunction(&record->Functions[slot], {});
  if (slot < PARAMETRIC_PositionCount) record->Refused[slot] = nullptr;
  // The server's default: an empty text is no function, and asks nothing of the compiler.
  if (!text[0]) return 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(parametric->handle);
  ISP_Expression *function = CLN_IsServerLocal(parametric)
                                 ? ISP_EvaluateString(text, &self)
                                 : PARAMETRIC_ParseRemote(text, &self, PARAMETRIC_Slots[slot].Hook);
  if (!function) return 1;
  void *code = ISP_Compile(function, &self);
  ISP_FreeExpressionDefine(function);
  if (code) GLCLN_ReplaceFunction(&record->Functions[slot], {code, nullptr, ISP_CompiledFunctionTag});
  return 1;
}

template <uint32_t slot>
uint32_t PARAMETRIC_CompileSlot(OBJSYS_ObjectRecord *parametric) {
  return PARAMETRIC_Compile(parametric, slot);
}

template <uint32_t slot>
uint32_t PARAMETRIC_Update(uint32_t handle) {
  OBJSYS_ObjectRecord *parametric = GLCLN_ObjectOfClass(handle, "ParametricGlClientClass");
  if (parametric) GLCLN_RunOnFrameThread(parametric, PARAMETRIC_CompileSlot<slot>, PARAMETRIC_Slots[slot].Hook);
  return 1;
}

// What the parent levels may read already: six empty slots, nothing refused.
void PARAMETRIC_Prepare(OBJSYS_ObjectRecord *parametric) {
  ParametricGlClientClass_Record *record = PARAMETRIC_Record(parametric);
  for (ISP_CompiledFunctionRecord &function : record->Functions) function = ISP_CompiledFunctionRecord{};
  for (const void *&refused : record->Refused) refused = nullptr;
}

// Nothing is compiled yet: the first full update (or text change) does. A surface without a
// block to read is never drawn and stays out of the list; a list that cannot grow leaves it out.
void PARAMETRIC_Started(OBJSYS_ObjectRecord *parametric) {
  if (GLCLN_Block<ParametricInterfaceData>(parametric, ParametricGlLevel)) PARAMETRIC_List.Append(parametric->handle);
}

void PARAMETRIC_Release(OBJSYS_ObjectRecord *parametric) {
  PARAMETRIC_List.DeleteElement(parametric->handle);
  ParametricGlClientClass_Record *record = PARAMETRIC_Record(parametric);
  for (ISP_CompiledFunctionRecord &function : record->Functions) GLCLN_ReplaceFunction(&function, {});
  for (const void *&refused : record->Refused) refused = nullptr;
}

}  // namespace

uint32_t PARAMETRIC_xFunctionUpdate(uint32_t parametric) { return PARAMETRIC_Update<0>(parametric); }
uint32_t PARAMETRIC_yFunctionUpdate(uint32_t parametric) { return PARAMETRIC_Update<1>(parametric); }
uint32_t PARAMETRIC_zFunctionUpdate(uint32_t parametric) { return PARAMETRIC_Update<2>(parametric); }
uint32_t PARAMETRIC_xNormalUpdate(uint32_t parametric) { return PARAMETRIC_Update<3>(parametric); }
uint32_t PARAMETRIC_yNormalUpdate(uint32_t parametric) { return PARAMETRIC_Update<4>(parametric); }
uint32_t PARAMETRIC_zNormalUpdate(uint32_t parametric) { return PARAMETRIC_Update<5>(parametric); }

uint32_t PARAMETRIC_AllDataUpdate(uint32_t parametric) {
  for (SRV_NotifyCallback hook : {PARAMETRIC_xFunctionUpdate, PARAMETRIC_yFunctionUpdate, PARAMETRIC_zFunctionUpdate,
                                  PARAMETRIC_xNormalUpdate, PARAMETRIC_yNormalUpdate, PARAMETRIC_zNormalUpdate})
    hook(parametric);
  return 1;
}

PARAMETRIC_Grid PARAMETRIC_GetGrid(const ParametricInterfaceData *data) {
  if (data->uTile < 2 || data->vTile < 2) return {0, 0};
  return {data->uTile < PARAMETRIC_MaxSamples ? data->uTile : PARAMETRIC_MaxSamples,
          data->vTile < PARAMETRIC_MaxSamples ? data->vTile : PARAMETRIC_MaxSamples};
}

CLN_LEVEL_HANDLER(ParametricGlClientClass_Startup) {
  return GLCLN_StartupChain(&ParametricGlLevel, PARAMETRIC_Prepare, PARAMETRIC_Started, object, source, classRecord,
                            block);
}

// The private copy of the block goes with ClientClass's Cleanup, at the end of the chain.
CLN_LEVEL_HANDLER(ParametricGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(PARAMETRIC_Release, false, object, source, classRecord, block);
}
