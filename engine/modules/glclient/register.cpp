// The registration of the GL client classes, run once per start-up before OpenGL is examined: each class fills its hook slots, registers every member's slot with the server's notify list of that member, declares its client-only script members, then registers the classes below it.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "modules/glclient/functions.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/vr/server/server.h"
#include "modules/vr/classes/prs/object/Meshes/BooleanInst/gl/draw.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/draw.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"
#include "modules/vr/classes/material/link/gl/gl.h"
#include "modules/vr/classes/prs/camera/screen/gl/gl.h"
#include "modules/vr/classes/prs/camera/texture/gl/gl.h"
#include "modules/vr/classes/prs/object/light/gl/gl.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"
#include "modules/vr/classes/prs/object/map/gl/gl.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/boolean/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/rdupdate.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/param/gl/gl.h"
#include "modules/vr/classes/prs/object/text/font/gl/gl.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"
#include "modules/vr/classes/prs/object/text/gl/gl.h"

namespace {

// The server's clean-up empties its notify lists: they hold the hooks from the first start of this
// module after each start of the server on, and a later start of this module registers nothing
// again (each change would run its hook once more for every start). The slots are filled at every
// start all the same.
uint32_t GLCLN_RegisteredServerStart = 0;
// Set afresh by each GLCLN_InitClientClasses run and read by GLCLN_RegisterNotifies. It keeps its
// last value after the run, so it tells something only while the class steps below are running.
bool GLCLN_Registering = false;
std::vector<std::string> GLCLN_NotifyNameList;  // the names of that registration, in order

// Handed to CLN_RegisterLevelNotifies as its callback. The name is copied into a std::string, so
// the caller's text need not outlive the call.
void GLCLN_NoteNotifyName(const char *name) { GLCLN_NotifyNameList.push_back(name); }

// Each notify name of the level ("<Short>_<Member>") gets the member's slot, empty or not.
void GLCLN_RegisterNotifies(const CLN_ClientLevel &level) {
  // Outside a registering run this does nothing at all, so neither the server's lists nor the name
  // list grows when the module starts again under the same server start.
  if (GLCLN_Registering) CLN_RegisterLevelNotifies(&level, GLCLN_NoteNotifyName);
}

// Fills a level's hook slots, each member row's and the UpdateAllData slot, then registers them.
void GLCLN_RegisterHooks(CLN_ClientLevel &level, std::initializer_list<CLN_RowHook> rows,
                         SRV_NotifyCallback allData) {
  // The slots are filled before the level is registered, so that registration finds the hooks in
  // place. This line runs at every start, even when the next one does nothing.
  CLN_FillLevelHooks(&level, rows, allData);
  GLCLN_RegisterNotifies(level);
}

// "Get<M>" and "Set<M>" of a field of the client record. The language keeps a class's members
// while it runs, through this module's clean-up: a later start finds them defined.
void GLCLN_DataMethod(const char *className, const char *member, uint32_t offset, ISP_BoundFunction get,
                      ISP_BoundFunction set, const char *defaultText, const char *type, ISP_CompiledAccessor compGet,
                      ISP_CompiledAccessor compSet) {
  // The two accessors are defined together, so finding the setter is enough to skip both. A member
  // with a getter alone cannot come through here, because this test would not find it.
  if (ISP_HasClassMember(className, (std::string("Set") + member).c_str())) return;
  // The getter gets null where the setter gets the default text, so the default is given once for
  // the pair. The offset counts from the start of the whole record, base levels included, since
  // each record begins with its base's.
  ISP_DefStrDataMethod(className, (std::string("Get") + member).c_str(), offset, get, nullptr, type, compGet);
  ISP_DefStrDataMethod(className, (std::string("Set") + member).c_str(), offset, set, defaultText, type, compSet);
}

void TargetScreenGlClientClass_InitClass() {
  // Only the members listed here are given a routine of their own. The last argument goes to the
  // UpdateAllData slot, which stands apart from the member rows.
  GLCLN_RegisterHooks(TargetScreenGlLevel,
                      {{TargetScreen_Row_MachineName, SCREEN_MachineNameUpdate},
                       {TargetScreen_Row_StreamToFile, SCREEN_StreamToFileUpdate},
                       {TargetScreen_Row_WriteFrames, SCREEN_WriteFramesUpdate}},
                      SCREEN_AllDataUpdate);
  const char *screen = "TargetScreenGlClientClass";
  // Origin and Size are fractions of the display mode, so the two defaults together cover it
  // whole. A Size of {0.5, 1.0} would take half the width at full height.
  GLCLN_DataMethod(screen, "Origin", offsetof(TargetScreenGlClientClass_Record, Origin), ISP_GetVector2d,
                   ISP_SetVector2d, "{0.0, 0.0}", ISP_CompVector2d(), ISP_CompGetVector2d, ISP_CompSetVector2d);
  GLCLN_DataMethod(screen, "Size", offsetof(TargetScreenGlClientClass_Record, Size), ISP_GetVector2d, ISP_SetVector2d,
                   "{1.0, 1.0}", ISP_CompVector2d(), ISP_CompGetVector2d, ISP_CompSetVector2d);
  // Assigned at every start, whether or not GLCLN_Registering is set, as are the other entries of
  // the two routine tables in these functions.
  GLCLN_FrameRoutines.RenderScreen = SCREEN_RenderHandle;
}
void TargetTextureGlClientClass_InitClass() {
  // One routine serves both the Target row and the UpdateAllData slot, because Target is the only
  // member hooked at this level.
  GLCLN_RegisterHooks(TargetTextureGlLevel, {{TargetTexture_Row_Target, TARGETTEXTURE_TargetUpdate}},
                      TARGETTEXTURE_TargetUpdate);
  GLCLN_FrameRoutines.RenderTargetTexture = TARGETTEXTURE_Render;
}

void CameraGlClientClass_InitClass() {
  // The camera level fills no hooks here, so it skips GLCLN_RegisterHooks, but its notify names
  // must still be registered.
  GLCLN_RegisterNotifies(CameraGlLevel);
  // The default names all 32 groups, which is every bit of the mask: 0xFFFFFFFF. An object's
  // default VisibilityGroup is {1}, bit 0, so by default the two masks share a bit.
  GLCLN_DataMethod("CameraGlClientClass", "VisibleGroup", offsetof(CameraGlClientClass_Record, VisibleGroup),
                   ISP_GetULongGroup, ISP_SetULongGroup, GLCLN_AllGroups(), ISP_CompULongGroup(),
                   ISP_CompGetULongGroup, ISP_CompSetULongGroup);
  TargetScreenGlClientClass_InitClass();
  TargetTextureGlClientClass_InitClass();
}

// The client-only members in their order; the force and colour functions behind the setter that
// leaves a function that does not compile without code, which the switches check.
void ParticlesGlClientClass_InitClass() {
  // The particle record begins with a mesh record, yet these hooks belong to the particle level
  // alone; those of the mesh level are filled in MeshGlClientClass_InitClass.
  GLCLN_RegisterHooks(ParticlesGlLevel,
                      {{Particles_Row_CreationRate, PARTICLES_CreationRateChanged},
                       {Particles_Row_MaxParticles, PARTICLES_MaxParticlesChanged},
                       {Particles_Row_Reset, PARTICLES_ResetChanged},
                       {Particles_Row_Kill, PARTICLES_KillChanged}},
                      PARTICLES_AllDataChanged);
  GLCLN_DrawRoutines.ParticlesDraw = PARTICLES_Draw;
  const char *particles = "ParticlesGlClientClass";
  GLCLN_DataMethod(particles, "DrawPoints", offsetof(ParticlesGlClientClass_Record, DrawPoints), ISP_GetBoolean,
                   ISP_SetBoolean, "False", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  GLCLN_DataMethod(particles, "PointDistance", offsetof(ParticlesGlClientClass_Record, PointDistance), ISP_GetFloat,
                   ISP_SetFloat, "1.0", ISP_CompFloat(), ISP_CompGetFloat, ISP_CompSetFloat);
  // Unlike DrawPoints, this switch has a setter of the class's own, and it passes null for the
  // type and both compiled accessors. Keep those null: a plain compiled setter would store the
  // byte without going through PARTICLES_SetEnableColor.
  GLCLN_DataMethod(particles, "EnableColor", offsetof(ParticlesGlClientClass_Record, EnableColor), ISP_GetBoolean,
                   PARTICLES_SetEnableColor, "False", nullptr, nullptr, nullptr);
  GLCLN_DataMethod(particles, "SpeedColor", offsetof(ParticlesGlClientClass_Record, SpeedColor), ISP_GetBoolean,
                   ISP_SetBoolean, "False", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  // The order must match the record's Colour array, because the loop below turns a name's index
  // into the array element.
  const char *colours[PARTICLES_ColourFunctions] = {"RColor", "GColor", "BColor", "AColor"};
  // Each name is bound to one array element: "BColor" has f = 2 and so lands at the offset of
  // Colour plus two record sizes, which is Colour[2]. The default is a constant 1.0 for all four
  // channels.
  for (uint32_t f = 0; f < PARTICLES_ColourFunctions; f++)
    GLCLN_DataMethod(
        particles, colours[f],
        (uint32_t)(offsetof(ParticlesGlClientClass_Record, Colour) + f * sizeof(ISP_CompiledFunctionRecord)),
        GLCLN_GetFunction, PARTICLES_SetFunction, "Function[1.0]", nullptr, nullptr, nullptr);
  GLCLN_DataMethod(particles, "EnableForce", offsetof(ParticlesGlClientClass_Record, EnableForce), ISP_GetBoolean,
                   PARTICLES_SetEnableForce, "False", nullptr, nullptr, nullptr);
  // As with the colours, the index picks the element, so "zForce" with f = 2 is Force[2].
  const char *forces[PARTICLES_ForceFunctions] = {"xForce", "yForce", "zForce"};
  // The default is the constant 0.0, so an emitter whose force is switched on before its functions
  // are set gets no force from them.
  for (uint32_t f = 0; f < PARTICLES_ForceFunctions; f++)
    GLCLN_DataMethod(
        particles, forces[f],
        (uint32_t)(offsetof(ParticlesGlClientClass_Record, Force) + f * sizeof(ISP_CompiledFunctionRecord)),
        GLCLN_GetFunction, PARTICLES_SetFunction, "Function[0.0]", nullptr, nullptr, nullptr);
}

void MeshGlClientClass_InitClass() {
  // Cuttable is the one member hooked at this level, so its routine also serves the UpdateAllData
  // slot.
  GLCLN_RegisterHooks(MeshGlLevel, {{Mesh_Row_Cuttable, MESH_CuttableChanged}}, MESH_CuttableChanged);
  GLCLN_DrawRoutines.MeshDraw = MESH_Draw;
  // The boolean class shares the mesh record type and has no step of its own here; its draw
  // routine is installed with the mesh's.
  GLCLN_DrawRoutines.BooleanDraw = BOOLEAN_Draw;
  const char *mesh = "MeshGlClientClass";
  GLCLN_DataMethod(mesh, "Factor", offsetof(MeshGlClientClass_Record, Factor), ISP_GetFloat, ISP_SetFloat, "1.0",
                   ISP_CompFloat(), ISP_CompGetFloat, ISP_CompSetFloat);
  // The field holds ln 2 over the square of the distance, not the distance itself, so it needs
  // converting accessors and gets no compiled ones that would touch the raw value. A distance of 2
  // is kept as 0.693 / 4, about 0.173; the default "Infinity" corresponds to 0.
  GLCLN_DataMethod(mesh, "HalfDistance", offsetof(MeshGlClientClass_Record, HalfDistance),
                   MeshGlClientClass_GetHalfDistance, MeshGlClientClass_SetHalfDistance, "Infinity", nullptr, nullptr,
                   nullptr);
  GLCLN_DataMethod(mesh, "Begin", offsetof(MeshGlClientClass_Record, Begin), ISP_GetFloat, ISP_SetFloat, "0.0",
                   ISP_CompFloat(), ISP_CompGetFloat, ISP_CompSetFloat);
  // Reading is a plain string fetch, but writing goes through MESH_SetFile, since the loaded mesh
  // has to follow the name. Defaults are texts in the language's own syntax, so a string default
  // carries its quotes.
  GLCLN_DataMethod(mesh, "File", offsetof(MeshGlClientClass_Record, File), ISP_GetDynString, MESH_SetFile, "\"\"",
                   nullptr, nullptr, nullptr);
  // Called last, so the mesh's members are defined before those of the class built on it.
  ParticlesGlClientClass_InitClass();
}

void StaticMeshGlClientClass_InitClass() {
  // Each of the three switches moves the mesh in or out of a different draw list, so each has its
  // own routine, and a fourth handles a change of all data.
  GLCLN_RegisterHooks(StaticMeshGlLevel,
                      {{StaticMesh_Row_Cuttable, STATICMESH_CuttableChanged},
                       {StaticMesh_Row_CutThru, STATICMESH_CutThruChanged},
                       {StaticMesh_Row_Radiosity, STATICMESH_RadiosityChanged}},
                      STATICMESH_AllDataChanged);
  GLCLN_DrawRoutines.StaticMeshDraw = STATICMESH_Draw;
  GLCLN_DrawRoutines.StaticMeshDrawCut = STATICMESH_DrawCut;
  const char *mesh = "StaticMeshGlClientClass";
  GLCLN_DataMethod(mesh, "File", offsetof(StaticMeshGlClientClass_Record, File), ISP_GetDynString, STATICMESH_SetFile,
                   "\"\"", nullptr, nullptr, nullptr);
  GLCLN_DataMethod(mesh, "UseVertexBuffer", offsetof(StaticMeshGlClientClass_Record, UseVertexBuffer), ISP_GetBoolean,
                   ISP_SetBoolean, "True", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  // The field has four floats, but scripts see a vector of three. The fourth, which the record
  // keeps at 1.0, is not reachable through these accessors.
  GLCLN_DataMethod(mesh, "GlobalEmission", offsetof(StaticMeshGlClientClass_Record, GlobalEmission), ISP_GetVector3f,
                   ISP_SetVector3f, "{ 0.0, 0.0, 0.0 }", ISP_CompVector3f(), ISP_CompGetVector3f, ISP_CompSetVector3f);
  // Here all four components belong to the script, so the four-float accessors are used and the
  // default spells out the last one.
  GLCLN_DataMethod(mesh, "GlobalEmissionColor", offsetof(StaticMeshGlClientClass_Record, GlobalEmissionColor),
                   ISP_GetVector4f, ISP_SetVector4f, "{ 0.0, 0.0, 0.0, 1.0 }", ISP_CompVector4f(), ISP_CompGetVector4f,
                   ISP_CompSetVector4f);
  // The sky level has no function of its own in the chain. It fills no hooks and defines no script
  // members, so registering its notify names here is all it needs besides its frame routine below.
  GLCLN_RegisterNotifies(EarthSkyGlLevel);
  GLCLN_FrameRoutines.UpdateRadiosity = RADIOSITY_Update;
  GLCLN_FrameRoutines.UpdateSky = EARTHSKY_UpdateHandle;
}

void TextGlClientClass_InitClass() {
  GLCLN_RegisterHooks(TextGlLevel, {{Text_Row_Font, TEXT_FontChanged}}, TEXT_FontChanged);
  // The generic string setter is enough here: the class runs no code of its own when the content
  // changes.
  GLCLN_DataMethod("TextGlClientClass", "Content", offsetof(TextGlClientClass_Record, Content), ISP_GetDynString,
                   ISP_SetDynString, "\"\"", nullptr, nullptr, nullptr);
  GLCLN_DrawRoutines.TextDraw = TEXT_Draw;
  // The font and notebook levels are registered from here too. All nine font members share one
  // routine because the GL font is built from them together, so a change to one of them concerns
  // the whole font.
  GLCLN_RegisterHooks(FontGlLevel,
                      {{Font_Row_FontName, FONT_ParametersUpdate},
                       {Font_Row_Width, FONT_ParametersUpdate},
                       {Font_Row_Height, FONT_ParametersUpdate},
                       {Font_Row_Escapement, FONT_ParametersUpdate},
                       {Font_Row_Orientation, FONT_ParametersUpdate},
                       {Font_Row_Weight, FONT_ParametersUpdate},
                       {Font_Row_Italic, FONT_ParametersUpdate},
                       {Font_Row_Underline, FONT_ParametersUpdate},
                       {Font_Row_StrikeOut, FONT_ParametersUpdate}},
                      FONT_ParametersUpdate);
  // The font name, line space and tab space share a routine, while Content has its own, so new
  // text alone does not take the font's path.
  GLCLN_RegisterHooks(NotebookGlLevel,
                      {{Notebook_Row_Content, NOTEBOOK_ContentUpdate},
                       {Notebook_Row_FontName, NOTEBOOK_FontChanged},
                       {Notebook_Row_LineSpace, NOTEBOOK_FontChanged},
                       {Notebook_Row_TabSpace, NOTEBOOK_FontChanged}},
                      NOTEBOOK_AllDataUpdate);
  GLCLN_DrawRoutines.NotebookDraw = NOTEBOOK_Draw;
}

void BitmapGlClientClass_InitClass() {
  // RepeatU, RepeatV and FPS are the server's members; the members defined below exist only in the
  // client's record.
  GLCLN_RegisterHooks(BitmapGlLevel,
                      {{Bitmap_Row_RepeatU, BITMAP_RepeatUUpdate},
                       {Bitmap_Row_RepeatV, BITMAP_RepeatVUpdate},
                       {Bitmap_Row_FPS, BITMAP_FPSUpdate}},
                      BITMAP_AllDataUpdate);
  const char *bitmap = "BitmapGlClientClass";
  GLCLN_DataMethod(bitmap, "TriLinear", offsetof(BitmapGlClientClass_Record, TriLinear), ISP_GetBoolean,
                   ISP_SetBoolean, "False", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  GLCLN_DataMethod(bitmap, "Compress", offsetof(BitmapGlClientClass_Record, Compress), ISP_GetBoolean,
                   ISP_SetBoolean, "False", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  // Ratio can be read but not set, so it has no setter and is defined directly. The test must ask
  // for "GetRatio" itself; asking for a setter would never succeed, and the getter would be
  // defined again at every start.
  if (!ISP_HasClassMember(bitmap, "GetRatio"))
    ISP_DefStrDataMethod(bitmap, "GetRatio", offsetof(BitmapGlClientClass_Record, Ratio), ISP_GetRational, nullptr,
                       nullptr, nullptr);
  GLCLN_DataMethod(bitmap, "File", offsetof(BitmapGlClientClass_Record, File), ISP_GetDynString,
                   BitmapGlClientClass_SetFile, "\"\"", nullptr, nullptr, nullptr);
  GLCLN_FrameRoutines.LoadPendingTextures = BITMAP_LoadPendingTextures;
}

void MapStageGlClientClass_InitClass() {
  // A stage is compiled into a single display list, so a change to any member calls for the same
  // recompilation. The bound is inclusive because the UpdateAllData slot must be filled too: if it
  // were slot 12, the loop would fill slots 0 to 12, thirteen in all.
  for (uint32_t slot = 0; slot <= CLN_UpdateAllDataSlot(&MapStageGlLevel); slot++)
    MapStageGlLevel.Hooks[slot] = MAPSTAGE_ReCompile;
  // The slots were filled by hand rather than by GLCLN_RegisterHooks, so the notify names have to
  // be registered separately, after the loop.
  GLCLN_RegisterNotifies(MapStageGlLevel);
  // Both flags use the same setter and differ only in the offset they are bound to. The name is
  // compared as a std::string because comparing the two char pointers would test addresses, not
  // text.
  for (const char *flag : {"ZWrite", "ZRead"})
    GLCLN_DataMethod("MapStageGlClientClass", flag,
                     std::string(flag) == "ZWrite" ? offsetof(MapStageGlClientClass_Record, ZWrite)
                                                   : offsetof(MapStageGlClientClass_Record, ZRead),
                     ISP_GetBoolean, MapStageGlClientClass_SetZWrite, "True", nullptr, nullptr, nullptr);
  BitmapGlClientClass_InitClass();
}

void MeshResourceGlClientClass_InitClass() {
  // The resource level has no hooks to fill. Its work starts from the client-only "File" below,
  // whose setter is the class's own.
  GLCLN_RegisterNotifies(MeshResourceGlLevel);
  const char *resource = "MeshResourceGlClientClass";
  GLCLN_DataMethod(resource, "File", offsetof(MeshResourceGlClientClass_Record, File), ISP_GetDynString,
                   MESHRESOURCE_SetFile, "\"\"", nullptr, nullptr, nullptr);
  GLCLN_DataMethod(resource, "UseVertexBuffer", offsetof(MeshResourceGlClientClass_Record, UseVertexBuffer),
                   ISP_GetBoolean, ISP_SetBoolean, "True", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
}

void MeshInstanceGlClientClass_InitClass() {
  // Resource, Cuttable and CutThru each affect a different part of the instance's record: the
  // handle it draws from and its two list states.
  GLCLN_RegisterHooks(MeshInstanceGlLevel,
                      {{MeshInstance_Row_Resource, MESHINSTANCE_ResourceChanged},
                       {MeshInstance_Row_Cuttable, MESHINSTANCE_CuttableChanged},
                       {MeshInstance_Row_CutThru, MESHINSTANCE_CutThruChanged}},
                      MESHINSTANCE_AllDataChanged);
  GLCLN_DrawRoutines.MeshInstanceDraw = MESHINSTANCE_Draw;
  GLCLN_DrawRoutines.MeshInstanceDrawCut = MESHINSTANCE_DrawCut;
  // The boolean instance shares the mesh instance's record type, and its draw routine is installed
  // here along with the instance's own.
  GLCLN_DrawRoutines.BooleanInstanceDraw = BOOLEANINSTANCE_Draw;
}

// The three functions keep their records behind accessors of the class's own, which change a
// record only while no frame computes with it.
void MeshModifierGlClientClass_InitClass() {
  // A change of all data is handled as a change of Resource, the only member of this level with a
  // hook.
  GLCLN_RegisterHooks(MeshModifierGlLevel, {{MeshModifier_Row_Resource, MESHMODIFIER_ResourceChanged}},
                      MESHMODIFIER_ResourceChanged);
  const char *modifier = "MeshModifierGlClientClass";
  GLCLN_DataMethod(modifier, "UseVertexBuffer", offsetof(MeshModifierGlClientClass_Record, UseVertexBuffer),
                   ISP_GetBoolean, ISP_SetBoolean, "True", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  const char *names[3] = {"xVertex", "yVertex", "zVertex"};
  // Each default returns the argument at its own place: called with 2, 5 and 7, the three give 2,
  // 5 and 7 again. The order must match the names above, or the default would swap coordinates.
  const char *defaults[3] = {"Function[#1]", "Function[#2]", "Function[#3]"};
  // The index selects the element of Vertex, so "yVertex" with f = 1 is bound one record size past
  // the start of the array.
  for (uint32_t f = 0; f < 3; f++)
    GLCLN_DataMethod(
        modifier, names[f],
        (uint32_t)(offsetof(MeshModifierGlClientClass_Record, Vertex) + f * sizeof(ISP_CompiledFunctionRecord)),
        GLCLN_GetFunction, GLCLN_SetFunction, defaults[f], nullptr, nullptr, nullptr);
  GLCLN_FrameRoutines.RefreshDynamicPool = NVBUFFER_Refresh;
}

void ParametricGlClientClass_InitClass() {
  // Each text has its own routine, so a change can be dealt with for that one function while the
  // other five keep their compiled code. The rows follow the order of the record's Functions
  // array: three positions, then three normals.
  GLCLN_RegisterHooks(ParametricGlLevel,
                      {{Parametric_Row_xFunction, PARAMETRIC_xFunctionUpdate},
                       {Parametric_Row_yFunction, PARAMETRIC_yFunctionUpdate},
                       {Parametric_Row_zFunction, PARAMETRIC_zFunctionUpdate},
                       {Parametric_Row_xNormal, PARAMETRIC_xNormalUpdate},
                       {Parametric_Row_yNormal, PARAMETRIC_yNormalUpdate},
                       {Parametric_Row_zNormal, PARAMETRIC_zNormalUpdate}},
                      PARAMETRIC_AllDataUpdate);
  GLCLN_DrawRoutines.ParametricDraw = PARAMETRIC_Draw;
}

void LightGlClientClass_InitClass() {
  // VolumeCutoff and VolumeFar share a routine, since both shape the volume's size. The three
  // switches and the colour settings each have their own.
  GLCLN_RegisterHooks(LightGlLevel,
                      {{Light_Row_Glow, LIGHT_GlowUpdate},
                       {Light_Row_LightCasting, LIGHT_LightCastingUpdate},
                       {Light_Row_VolumeCasting, LIGHT_VolumeCastingUpdate},
                       {Light_Row_Ambient, LIGHT_AmbientUpdate},
                       {Light_Row_Diffuse, LIGHT_DiffuseUpdate},
                       {Light_Row_Specular, LIGHT_SpecularUpdate},
                       {Light_Row_Attenuation, LIGHT_AttenuationUpdate},
                       {Light_Row_VolumeCutoff, LIGHT_VolumeSizeUpdate},
                       {Light_Row_VolumeFar, LIGHT_VolumeSizeUpdate},
                       {Light_Row_VolumeMap, LIGHT_VolumeMapUpdate}},
                      LIGHT_AllDataUpdate);
  GLCLN_DrawRoutines.LightDrawVolume = LIGHT_DrawVolume;
  GLCLN_DrawRoutines.LightDrawGlow = LIGHT_DrawGlow;
  GLCLN_DrawRoutines.LightSlot = LIGHT_Slot;
  // This goes into the frame table, not the draw table with the three above.
  GLCLN_FrameRoutines.RenderDepthMap = LIGHT_RenderDepthMap;
}

void ObjectGlClientClass_InitClass() {
  GLCLN_RegisterNotifies(ObjectGlLevel);
  const char *object = "ObjectGlClientClass";
  // Group n is bit n - 1, so the default {1} is stored as 1, and {1, 3} would be stored as 4 + 1 =
  // 5.
  GLCLN_DataMethod(object, "VisibilityGroup", offsetof(ObjectGlClientClass_Record, VisibilityGroup),
                   ISP_GetULongGroup, ISP_SetULongGroup, "{1}", ISP_CompULongGroup(), ISP_CompGetULongGroup,
                   ISP_CompSetULongGroup);
  GLCLN_DataMethod(object, "Fogging", offsetof(ObjectGlClientClass_Record, Fogging), ISP_GetBoolean, ISP_SetBoolean,
                   "True", ISP_CompBoolean(), ISP_CompGetBoolean, ISP_CompSetBoolean);
  // The radius feeds the view-cone test, so the infinite default treats an object as unbounded
  // until a script gives it a real size.
  GLCLN_DataMethod(object, "Radius", offsetof(ObjectGlClientClass_Record, Radius), ISP_GetFloat, ISP_SetFloat,
                   "Infinity", ISP_CompFloat(), ISP_CompGetFloat, ISP_CompSetFloat);
  // The subclasses follow the object's own members. Their order is also the order of their names
  // in GLCLN_NotifyNameList, so moving a call changes which index GLCLN_RegisteredNotifyName gives
  // for a name.
  LightGlClientClass_InitClass();
  MeshGlClientClass_InitClass();
  StaticMeshGlClientClass_InitClass();
  MeshResourceGlClientClass_InitClass();
  MeshInstanceGlClientClass_InitClass();
  MeshModifierGlClientClass_InitClass();
  TextGlClientClass_InitClass();
  MapStageGlClientClass_InitClass();
  ParametricGlClientClass_InitClass();
}

void PrsGlClientClass_InitClass() {
  // The placement level is the root of both the camera and the object branch, so its hook and
  // names come before theirs.
  GLCLN_RegisterHooks(PrsGlLevel, {{Prs_Row_ParentSpace, PRS_ParentSpaceUpdate}}, PRS_ParentSpaceUpdate);
  CameraGlClientClass_InitClass();
  ObjectGlClientClass_InitClass();
}

void MaterialGlClientClass_InitClass() {
  GLCLN_RegisterNotifies(MaterialGlLevel);
  // The link level has no separate step; it is registered together with the material, whose own
  // level has no hooks.
  GLCLN_RegisterHooks(LinkGlLevel, {{Link_Row_Target, LINK_TargetUpdate}}, LINK_TargetUpdate);
}

}  // namespace

// Written out: the language has no Range to build the list with.
const char *GLCLN_AllGroups() {
  // Built once, on the first call, and kept for the rest of the program, so the pointer returned
  // stays valid and is the same for every caller.
  static const std::string groups = [] {
    std::string list = "{1";
    // The first group is already in the text, so each turn can put its comma in front: after n = 2
    // the list reads "{1, 2". It ends at 32, the number of bits in the group mask.
    for (uint32_t n = 2; n <= 32; n++) list += ", " + std::to_string(n);
    return list + "}";
  }();
  return groups.c_str();
}

// The Bernstein surface has member handlers but no step here: its slots stay empty and its
// notify names are not registered (a local client reads its server's values directly).
uint32_t GLCLN_InitClientClasses() {
  GLCLN_FrameRoutines.UploadPool = NVBUFFER_Upload;
  const uint32_t serverStart = SRV_GetStartCount();
  // The recorded count starts at 0. With a server count of 1 the first run registers and records
  // 1; another start of this module under that server finds 1 again and registers nothing; a
  // restarted server with count 2 makes it register anew.
  GLCLN_Registering = serverStart != GLCLN_RegisteredServerStart;
  if (GLCLN_Registering) {
    GLCLN_RegisteredServerStart = serverStart;
    // Only the names of the latest registration are kept. A run that registers nothing leaves the
    // list as it was.
    GLCLN_NotifyNameList.clear();
  }
  // The two roots of the class tree; every other step is reached from these calls.
  // GLCLN_Registering must be settled before them, as they read it on the way down.
  PrsGlClientClass_InitClass();
  MaterialGlClientClass_InitClass();
  return 1;
}

// Still gives the count of the last registration after a start that registered nothing, and 0
// before the first one.
uint32_t GLCLN_RegisteredNotifyCount() { return (uint32_t)GLCLN_NotifyNameList.size(); }

// An index at or past the count gives null. The text belongs to the name list, so the pointer must
// not be kept across a later registration, which clears the list.
const char *GLCLN_RegisteredNotifyName(uint32_t index) {
  return index < GLCLN_NotifyNameList.size() ? GLCLN_NotifyNameList[index].c_str() : nullptr;
}
