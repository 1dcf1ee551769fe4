// The "glclient" module's exports: the module-wide state that every frame reads, the object lists of the client classes, the frame driver with its routine table, the start-up checks and the module's records.
//
// Every OpenGL call of the module, the start-up's, each frame's and the clean-up's, runs on the
// thread that runs the frames (the kernel's update loop), on which the display module made the
// rendering context current at start-up. The lists and the state below are read and changed on
// that thread only; handlers that peers reach begin with SRV_RUN_ON_FRAME_THREAD.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/measure/measure.h"
#include "modules/objsys/block/block.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

struct ISP_Expression;
struct RDSTATIC_SurfaceInfo;
struct MODULE_ClassGlueRecord;
struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

// ---------------------------------------------------------------------------------------------
// The object lists: the 32-bit handles of client objects, in the order in which they entered.
typedef MEM_SArrayClass<uint32_t> GLCLN_ObjectList;

// Every list in the order of the static-data list; BITMAP_PendingList last (it has no record of
// its own: the start-up and the clean-up empty it themselves).
#define GLCLN_OBJECT_LISTS(X)                                                                                      \
  X(CAMERA_List)                                                                                                   \
  X(SCREEN_RenderList)                                                                                             \
  X(TARGETTEXTURE_List)                                                                                            \
  X(MESH_CuttableList)                                                                                             \
  X(MESH_NonCuttableList)                                                                                          \
  X(BOOLEAN_List)                                                                                                  \
  X(PARTICLES_List)                                                                                                \
  X(STATICMESH_CuttableList)                                                                                       \
  X(STATICMESH_NonCuttableList)                                                                                    \
  X(STATICMESH_CutThruList)                                                                                        \
  X(STATICMESH_RadiosityList)                                                                                      \
  X(EARTHSKY_List)                                                                                                 \
  X(MESHINSTANCE_CuttableList)                                                                                     \
  X(MESHINSTANCE_NonCuttableList)                                                                                  \
  X(MESHINSTANCE_CutThruList)                                                                                      \
  X(BOOLEANINSTANCE_List)                                                                                          \
  X(PARAMETRIC_List)                                                                                               \
  X(LIGHT_List)                                                                                                    \
  X(LIGHT_DepthMapList)                                                                                            \
  X(LIGHT_VolumeList)                                                                                              \
  X(LIGHT_GlowList)                                                                                                \
  X(TEXT_List)                                                                                                     \
  X(NOTEBOOK_List)                                                                                                 \
  X(BITMAP_PendingList)

#define GLCLN_DECLARE_LIST(name) extern GLCLN_ObjectList &name;
GLCLN_OBJECT_LISTS(GLCLN_DECLARE_LIST)
#undef GLCLN_DECLARE_LIST
enum : uint32_t { GLCLN_ObjectListCount = 24 };
// The lists in the order above.
GLCLN_ObjectList *GLCLN_GetObjectList(uint32_t index);
// A pair of lists that a flag chooses between (cuttable or not): the handle into the list of the
// flag and out of the other, each at most once. The state says where it stands: 1 in the list of
// the flag set, 0 in the other, any other value in neither yet. The new state, 1 or 0.
uint32_t GLCLN_PlaceByFlag(uint32_t handle, uint32_t flag, uint32_t state, GLCLN_ObjectList &set,
                           GLCLN_ObjectList &clear);

// The static-data list: what the start-up initialises and the clean-up releases, in list order.
// Initialise and Release take the record's data (a list, or the texture path's reference).
struct GLCLN_StaticDataRecord {
  GLCLN_StaticDataRecord *Next;
  uint32_t (*Initialise)(void *data);
  uint32_t (*Release)(void *data);
  void *Data;
};
GLCLN_StaticDataRecord *GLCLN_GetStaticDataList();
uint32_t GLCLN_ResetStaticList(void *list);    // no storage, count 0; 1
uint32_t GLCLN_ReleaseStaticList(void *list);  // frees the storage; 1
uint32_t BITMAP_InitTexturePath(void *path);   // a fresh copy of ""; 0 when memory is short
uint32_t BITMAP_ReleaseTexturePath(void *path);  // frees it when set; 1
// Walks the list: every initialiser, stopping at the first that answers 0 (its result), or every
// release (1).
uint32_t GLCLN_InitialiseStaticData();
uint32_t GLCLN_ReleaseStaticData();

// The prefix of texture file names, the member "Path" of the textures options objects.
extern char *BITMAP_TexturePath;

// ---------------------------------------------------------------------------------------------
// Module-wide state, set at start-up (the table of the module's start-up).
extern uint8_t GLCLN_PointParametersSupported;
extern uint8_t GLCLN_DrawRangeAvailable;  // glDrawRangeElements may be called (GLCLN_DrawRangeSupported)
extern uint8_t UseCompiledVertexArray;
extern float VideoMemoryPriority;
extern float GLCLN_DynamicPoolPriority;
extern uint32_t NVBUFFER_TextureUnitCount;
extern uint32_t GLCLN_DepthBits;  // GL_DEPTH_BITS of the output window, read once it is open
// GL_STENCIL_BITS of the output window, read at start-up: without any the stencil draws (Boolean
// and cut-through objects, and the depth reset of their openings) draw nothing.
extern uint32_t GLCLN_StencilBits;
extern char *GLCLN_MachineName;
extern MSR_Measurement GLCLN_FrameMeasurement;      // "Graphic Client"
extern MSR_Measurement GLCLN_RadiosityMeasurement;  // "Radiosity", below it
extern void *GLCLN_RadiosityScratch;                // 16 bytes aligned to 16

// The radiosity accumulation routine: for each of n vertices (16-byte elements, three floats
// used) adds the energy that the emitter at position q with normal e sends to it. Set at start-up.
typedef void (*GLCLN_AccumulationRoutine)(const float *colour, float *out, const float *positions,
                                          const float *normals, const float *emitterNormal,
                                          const float *emitterPosition, uint32_t count);
extern GLCLN_AccumulationRoutine GLCLN_RadiosityAccumulation;
void GLCLN_AccumulateRadiosity(const float *colour, float *out, const float *positions, const float *normals,
                               const float *emitterNormal, const float *emitterPosition, uint32_t count);

// The film exposure in use ("Linear" or "Logarithmic"): fills a radiosity record's vertex colours
// from its radiosity with the reference level of red, green and blue.
// FILM_LinearExposure and FILM_LogarithmicExposure are the two (the static meshes' radiosity part).
typedef uint32_t (*GLCLN_ExposureFunction)(RDSTATIC_SurfaceInfo *record, const float *level);
extern GLCLN_ExposureFunction GLCLN_FilmExposure;

// The settings behind the script names.
extern uint8_t GLCLN_TextureTriLinear;
extern uint8_t GLCLN_TextureCompress;
extern uint8_t BITMAP_LoadOnDemand;
extern uint32_t RADIOSITY_UpdatePeriod;
extern double FILM_DynamicRange;

// ---------------------------------------------------------------------------------------------
// The frame driver.
extern uint32_t GLCLN_FaceCount;  // triangles drawn in the current frame

// The routines of the frame that the client classes provide; an empty entry is skipped. Each
// answers 1 or 0, and the frame goes on either way. The per-object routines take the object's
// handle as the lists hold it.
struct GLCLN_FrameRoutineTable {
  uint32_t (*LoadPendingTextures)();
  uint32_t (*UploadPool)(NVBuffer *pool);  // the static pool, when its uploaded flag is clear
  uint32_t (*RefreshDynamicPool)();
  uint32_t (*UpdateRadiosity)();
  uint32_t (*UpdateSky)(uint32_t sky);
  uint32_t (*RenderTargetTexture)(uint32_t texture);
  uint32_t (*RenderDepthMap)(uint32_t light);
  uint32_t (*RenderScreen)(uint32_t screen);
};
extern GLCLN_FrameRoutineTable GLCLN_FrameRoutines;

// Renders one frame. A frame asked for while one runs (a routine that waits in KRN_Update) does
// nothing. 1.
uint32_t GLCLN_RenderFrame();
uint32_t GLCLN_Update();

// ---------------------------------------------------------------------------------------------
// Start-up and clean-up.
uint32_t GLCLN_Startup();
uint32_t GLCLN_Cleanup();
// The registration of the client classes' member hooks and data methods. 1.
uint32_t GLCLN_InitClientClasses();
// The notify names that the registration registered since the server last started, and each of
// them in the order registered (null past the last).
uint32_t GLCLN_RegisteredNotifyCount();
const char *GLCLN_RegisteredNotifyName(uint32_t index);
// Every group, 1 to 32, as the list that a ULongGroup setter reads: the default of the members
// that name groups to draw.
const char *GLCLN_AllGroups();

// 1 when the installed version text is at least the required one: each text is cut at "." into
// at most 16 numbers (automatic base, a number ends at the first character that is not part of
// it, missing components 0), compared as unsigned numbers first component first.
uint32_t GLCLN_CompareVersion(const char *installed, const char *required);
// GL_VERSION against the required version; 0 after the "Critical error" box.
uint32_t GLCLN_CheckVersion(const char *required);
// The same with the installed text given.
uint32_t GLCLN_CheckVersionText(const char *required, const char *installed);
// 1 when the current context supports the extension (its whole name); 0 after the box.
uint32_t GLCLN_CheckExtension(const char *name);
// The same against a blank-separated extension list.
uint32_t GLCLN_CheckExtensionIn(const char *extensions, const char *name);
// Sets FontList in the global context to the installed font families. 1, or 0 after the report.
uint32_t GLCLN_EnumFonts();
// Reads GLCLN_StencilBits from the current context; a context without stencil bits is reported
// with a warning, once for each call. The bits.
uint32_t GLCLN_ReadStencilBits();
// The script function GetDepthBits[]: the depth buffer's precision. 1.
uint32_t GLCLN_GetDepthBits(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// How the module shows its message boxes: the kernel's, unless a test put its own in place
// (null puts the kernel's back).
typedef void (*GLCLN_MessageBoxFunction)(uint32_t type, const char *text);
void GLCLN_SetMessageBox(GLCLN_MessageBoxFunction box);

// The typed accessors of "FilmExposure".
uint32_t ISP_SetFilmExposure(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetFilmExposure(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// Handlers of the module's own classes.
uint32_t GlClientClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t TexturesOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t RadiosityOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t StaticMeshOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                        OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *GLCLN_GetModuleTables();
