// The module's own start-up and clean-up: the graphics mode, the checks of the OpenGL implementation, the module-wide state, the font list and the global settings.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/rdupdate.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/remote/remote.h"
#include "modules/opengl/extensions.h"
#include "modules/opengl/opengl.h"
#include "modules/shell/shell.h"
#include "platform/font/font.h"

// Brings the OpenGL side of the module up in a fixed order and takes it down again. After the
// client classes, the steps open the graphics mode, check the implementation, store its limits in
// globals, and then create the measurements, the scratch memory, the pools and the settings. A
// step that fails leads to the same release routine that the clean-up uses, so whatever a step
// takes must be released there under a test that also holds when the step was not reached. The
// font list for scripts and the default radiosity accumulation are here too.
uint8_t GLCLN_PointParametersSupported = 0;
uint8_t GLCLN_DrawRangeAvailable = 0;
uint8_t UseCompiledVertexArray = 0;
// Both pool priorities stay at -1.0 without GL_NV_vertex_array_range. With it the static pool gets
// 1.0 and the dynamic pool 0.5.
float VideoMemoryPriority = -1.0f;
float GLCLN_DynamicPoolPriority = -1.0f;
uint32_t NVBUFFER_TextureUnitCount = 0;
uint32_t GLCLN_DepthBits = 0;
uint32_t GLCLN_StencilBits = 0;
char *GLCLN_MachineName = nullptr;
MSR_Measurement GLCLN_FrameMeasurement = nullptr;
MSR_Measurement GLCLN_RadiosityMeasurement = nullptr;
void *GLCLN_RadiosityScratch = nullptr;
GLCLN_AccumulationRoutine GLCLN_RadiosityAccumulation = nullptr;
GLCLN_ExposureFunction GLCLN_FilmExposure = nullptr;
uint8_t GLCLN_TextureTriLinear = 0;
uint8_t GLCLN_TextureCompress = 0;

namespace {

// The kernel's box, or the one a test put in place.
void GLCLN_KernelMessageBox(uint32_t type, const char *text) { ERR_MessageBoxDefine(type, text); }
// Never null: GLCLN_SetMessageBox puts the kernel's box back when it is given null, so callers
// need no test.
GLCLN_MessageBoxFunction GLCLN_MessageBox = GLCLN_KernelMessageBox;

// Whether this start-up opened the graphics mode, so that a failed start-up and the clean-up
// close only what was opened.
bool GLCLN_ModeOpen = false;

void GLCLN_Report(const char *function, const char *text) {
  ERR_PushMessageDefine("glclient", (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

// A version text as numbers: a copy cut at each ".", every piece read from its start.
enum : uint32_t { GLCLN_VersionComponents = 16 };
void GLCLN_SplitVersion(const char *text, uint32_t components[GLCLN_VersionComponents]) {
  // Parts that the text does not have stay 0, so "1.1" and "1.1.0" compare as equal. Parts after
  // the sixteenth are ignored.
  std::memset(components, 0, sizeof(uint32_t) * GLCLN_VersionComponents);
  const char *piece = text ? text : "";
  for (uint32_t i = 0; i < GLCLN_VersionComponents; i++) {
    components[i] = (uint32_t)STR_StringToInt(piece, nullptr, 0);
    const char *dot = std::strchr(piece, '.');
    if (!dot) break;
    piece = dot + 1;
  }
}

// The families as text atoms at the end of the list; 0 stops the walk when no atom can be made.
uint32_t GLCLN_EnumFontsCallback(const char *family, void *user) {
  char *copy = STR_StringDupDefine(family, "glclient", (uint16_t)__LINE__);
  if (!copy) return 0;
  // The copy goes into the atom; it is freed here only when no atom was made to hold it.
  ISP_Expression *atom = ISP_CreateString(copy, 0);
  if (!atom) {
    MEM_FreeMem(&copy);
    return 0;
  }
  return ISP_AppendSubExpression((ISP_Expression *)user, atom);
}

// The radiosity and texture settings that the start-up binds in the global context.
void GLCLN_BindGlobalSettings() {
  OBJSYS_ObjectIdClass *global = ISP_GetGlobal();
  ISP_DefStrInterface(global, "TextureTriLinear", &GLCLN_TextureTriLinear,
                      "ReplaceAll[TextureFiltering, BasicSetup] =!= \"Trilinear\"", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefStrInterface(global, "TextureCompress", &GLCLN_TextureCompress, "ReplaceAll[TextureCompression, BasicSetup]",
                      ISP_GetBoolean, ISP_SetBoolean, ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefFunctionInterface(global, "GetDepthBits", GLCLN_GetDepthBits, nullptr, nullptr, nullptr, 0);
}

// What a start-up took, released; safe on a start-up that stopped half-way and on a second call.
void GLCLN_ReleaseState() {
  // Pools, pending list and static data are released before the graphics mode closes, so that any
  // OpenGL call made on the way still has its context.
  NVBUFFER_Release(&NVBUFFER_StaticPool);
  NVBUFFER_Release(&NVBUFFER_DynamicPool);
  GLCLN_ReleaseStaticList(&BITMAP_PendingList);
  GLCLN_ReleaseStaticData();
  if (GLCLN_ModeOpen) GFX_RestoreGfxMode();
  // Cleared so that a second release does not restore the mode again.
  GLCLN_ModeOpen = false;
  // "Radiosity" first: it stands below "Graphic Client".
  if (GLCLN_RadiosityMeasurement) MSR_DelMeasurement(GLCLN_RadiosityMeasurement);
  if (GLCLN_FrameMeasurement) MSR_DelMeasurement(GLCLN_FrameMeasurement);
  GLCLN_RadiosityMeasurement = nullptr;
  GLCLN_FrameMeasurement = nullptr;
  if (GLCLN_RadiosityScratch) MEM_FreeAlignedMem(GLCLN_RadiosityScratch);
  GLCLN_RadiosityScratch = nullptr;
  if (GLCLN_MachineName) MEM_FreeMem(&GLCLN_MachineName);
  GLCLN_MachineName = nullptr;
  GLCLN_DepthBits = 0;
  // With 0 here CUT_ResetDepth returns before its first OpenGL call, which matters once the mode
  // is closed.
  GLCLN_StencilBits = 0;
}

// The start-up's steps from the graphics mode on; 0 at the first that fails.
uint32_t GLCLN_StartupSteps() {
  // A failure here leaves GLCLN_ModeOpen false, so the release that follows does not try to
  // restore a mode that was not set.
  if (!GFX_SetGfxMode(nullptr)) {
    GLCLN_MessageBox(ERR_CriticalError, "No sufficient accelerated graphics mode available.");
    return 0;
  }
  // Set at once, before any further step can fail, so that the release closes the mode.
  GLCLN_ModeOpen = true;
  // Extension functions are looked up through a current context, so this must come after the mode
  // is set.
  GFX_LoadExtensions();
  if (!GLCLN_CheckVersion("1.1")) return 0;
  if (!GLCLN_CheckExtension("GL_ARB_multitexture")) return 0;
  GLCLN_PointParametersSupported = GFX_IsExtensionSupported("GL_EXT_point_parameters") ? 1 : 0;
  GLCLN_DrawRangeAvailable = GLCLN_DrawRangeSupported() ? 1 : 0;
  UseCompiledVertexArray = GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array") ? 1 : 0;
  const bool range = GFX_IsExtensionSupported("GL_NV_vertex_array_range") != 0;
  VideoMemoryPriority = range ? 1.0f : -1.0f;
  GLCLN_DynamicPoolPriority = range ? 0.5f : -1.0f;
  GLint units = 0;
  // The variable starts at 0, so a query that OpenGL rejects leaves a count of 0 and not a random
  // number.
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  NVBUFFER_TextureUnitCount = units > 0 ? (uint32_t)units : 0;
  // The depth precision does not change while the mode is open; GetDepthBits answers it from any
  // thread without an OpenGL call.
  GLint depth = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  GLCLN_DepthBits = depth > 0 ? (uint32_t)depth : 0;
  GLCLN_ReadStencilBits();
  // The result is not read, and neither is that of the stencil query: a missing font list or
  // stencil buffer does not stop the start-up.
  GLCLN_EnumFonts();
  OBJSYS_ObjectIdClass machine = OBJSYS_ClearObjectId();
  // The name stays null when the object "~" is not found, so readers of it must allow for null.
  if (SHL_GetObjectDefine(&machine, "~")) OBJSYS_GetMachineName(&machine, &GLCLN_MachineName);
  if (!GLCLN_InitialiseStaticData()) return 0;
  GLCLN_FrameMeasurement = MSR_NewMeasurement(nullptr);
  MSR_MeasurementName(GLCLN_FrameMeasurement, "Graphic Client");
  // Created with the frame measurement as its parent, so the frame measurement must exist first.
  GLCLN_RadiosityMeasurement = MSR_NewMeasurement(GLCLN_FrameMeasurement);
  MSR_MeasurementName(GLCLN_RadiosityMeasurement, "Radiosity");
  // Sixteen bytes on a 16-byte boundary, the room of four floats.
  GLCLN_RadiosityScratch = MEM_GetAlignedMem(16, 16);
  if (!GLCLN_RadiosityScratch) return 0;
  GLCLN_RadiosityAccumulation = GLCLN_AccumulateRadiosity;
  RADIOSITY_ResetProgress();
  // The exposure has a valid function from here on, before the settings are bound.
  GLCLN_FilmExposure = FILM_LogarithmicExposure;
  GLCLN_ResetStaticList(&BITMAP_PendingList);
  // The priorities must already hold the values chosen from the extension test above.
  NVBUFFER_Init(&NVBUFFER_StaticPool, VideoMemoryPriority);
  NVBUFFER_Init(&NVBUFFER_DynamicPool, GLCLN_DynamicPoolPriority);
  GLCLN_BindGlobalSettings();
  return 1;
}

}  // namespace

void GLCLN_SetMessageBox(GLCLN_MessageBoxFunction box) { GLCLN_MessageBox = box ? box : GLCLN_KernelMessageBox; }

// A start-up that fails releases what it took, the graphics mode included, so that a later
// start-up begins clean; the kernel stops on the critical error it showed.
uint32_t GLCLN_Startup() {
  // Nothing has been taken yet at this point, so a failure returns without the release.
  if (!GLCLN_InitClientClasses()) return 0;
  if (GLCLN_StartupSteps()) return 1;
  GLCLN_ReleaseState();
  return 0;
}

uint32_t GLCLN_Cleanup() {
  GLCLN_ReleaseState();
  return 1;
}

// The first part that differs decides, compared as a number and not as text: "1.10" against a
// required "1.9" gives 10 over 9 and so 1. Versions equal in all parts also give 1.
uint32_t GLCLN_CompareVersion(const char *installed, const char *required) {
  uint32_t have[GLCLN_VersionComponents], want[GLCLN_VersionComponents];
  GLCLN_SplitVersion(installed, have);
  GLCLN_SplitVersion(required, want);
  for (uint32_t i = 0; i < GLCLN_VersionComponents; i++)
    if (have[i] != want[i]) return have[i] > want[i] ? 1 : 0;
  return 1;
}

// Takes both texts as parameters, so the comparison and its message work without an OpenGL
// context.
uint32_t GLCLN_CheckVersionText(const char *required, const char *installed) {
  if (GLCLN_CompareVersion(installed, required)) return 1;
  GUI_StringClass text;
  text.AddString("The required version of OpenGL is not installed\n(required: ").AddString(required ? required : "");
  text.AddString(", installed: ").AddString(installed ? installed : "").AddString(")\n");
  GLCLN_MessageBox(ERR_CriticalError, text.GetData() ? text.GetData() : "");
  return 0;
}

uint32_t GLCLN_CheckVersion(const char *required) {
  // glGetString gives null when it fails, for example without a current context; the check then
  // receives an empty text.
  const char *installed = (const char *)glGetString(GL_VERSION);
  return GLCLN_CheckVersionText(required, installed ? installed : "");
}

namespace {

// The result is 0 in every case, so that a check can show the message and return its failure in
// one expression.
uint32_t GLCLN_RefuseExtension(const char *name) {
  GUI_StringClass text;
  text.AddString("The required OpenGL extension ").AddString(name ? name : "").AddString(" is not available.\n");
  GLCLN_MessageBox(ERR_CriticalError, text.GetData() ? text.GetData() : "");
  return 0;
}

}  // namespace

uint32_t GLCLN_CheckExtension(const char *name) {
  return GFX_IsExtensionSupported(name) ? 1 : GLCLN_RefuseExtension(name);
}

// The same check against a list passed in, instead of what GFX_IsExtensionSupported finds.
uint32_t GLCLN_CheckExtensionIn(const char *extensions, const char *name) {
  return GFX_ExtensionListHas(extensions, name) ? 1 : GLCLN_RefuseExtension(name);
}

// Builds the expression that assigns the list of font families to the symbol FontList and
// evaluates it in the global context. On failure nothing is evaluated, so FontList is not changed.
uint32_t GLCLN_EnumFonts() {
  ISP_Expression *set = ISP_CreateExpression(ISP_StaticExpression(ISP_IdSet));
  ISP_Expression *symbol = set ? ISP_CreateSymbol((char *)"FontList", 1) : nullptr;
  // Each piece is made only if the one before it was, so a null list stands for a failure of any
  // of the three.
  ISP_Expression *list = symbol ? ISP_CreateList() : nullptr;
  if (!list) {
    if (symbol) ISP_FreeExpressionDefine(symbol);
    if (set) ISP_FreeExpressionDefine(set);
    return 0;
  }
  // Once appended, the symbol and the list belong to the set expression, and freeing that one is
  // enough on both paths below.
  ISP_AppendSubExpression(set, symbol);
  ISP_AppendSubExpression(set, list);
  if (!PLAT_EnumFontFamilies(GLCLN_EnumFontsCallback, list)) {
    ISP_FreeExpressionDefine(set);
    GLCLN_Report("GLCLN_EnumFonts", "GLCLN_EnumFonts, Failed to enumerate installed fonts.\n");
    return 0;
  }
  ISP_Evaluate(set, ISP_GetGlobal());
  ISP_FreeExpressionDefine(set);
  return 1;
}

uint32_t GLCLN_ReadStencilBits() {
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  GLCLN_StencilBits = stencil > 0 ? (uint32_t)stencil : 0;
  if (!GLCLN_StencilBits)
    ERR_PushMessageDefine("glclient", (uint16_t)__LINE__, "GLCLN_Startup", ERR_Warning, ERR_Administrator,
                          "GLCLN_Startup, The output window has no stencil buffer: Boolean and cut-through objects "
                          "are not drawn.\n");
  return GLCLN_StencilBits;
}

// Hands the getter a local copy, so the stored depth cannot be changed through the pointer.
uint32_t GLCLN_GetDepthBits(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *) {
  uint32_t bits = GLCLN_DepthBits;
  return ISP_GetULong(call, context, depth, &bits);
}

// Adds the light of one emitter to a row of points. Positions, normals and output advance by four
// floats per point, and the results are added to what the output already holds, so the caller must
// clear it first for a fresh sum.
void GLCLN_AccumulateRadiosity(const float *colour, float *out, const float *positions, const float *normals,
                               const float *emitterNormal, const float *emitterPosition, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    const float *p = positions + 4 * i, *n = normals + 4 * i;
    const float d[3] = {p[0] - emitterPosition[0], p[1] - emitterPosition[1], p[2] - emitterPosition[2]};
    const float s = emitterNormal[0] * d[0] + emitterNormal[1] * d[1] + emitterNormal[2] * d[2];
    const float t = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    // The point must lie in front of the emitter and face it. A point at the emitter's own
    // position gives s = 0 and is skipped here, which also keeps the division below away from
    // zero.
    if (!(s > 0 && t < 0)) continue;
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The direction is not normalised, so s and t each carry the distance once; dividing by its
    // fourth power leaves both cosines over the squared distance. Emitter at the origin facing +z,
    // point at z = 2 facing back: s = 2, t = -2, squared = 4, factor = 4 / 16 = 0.25. The normals
    // must have unit length for this.
    const float factor = s * -t / (squared * squared);
    // The fourth float of each output element is left alone.
    for (int c = 0; c < 3; c++) out[4 * i + c] += colour[c] * factor;
  }
}
