// The GL client of a light: the OpenGL light it holds from the module's slot table, its colours and attenuation, its depth map and the light volume drawn from it, and its glow.
//
// The hooks take the light's handle as the server's notify lists and the member messages give
// it; every one runs on the frame thread (the member messages and full updates of another
// machine's server are queued there) and answers 1 unless its comment says otherwise.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;

// The OpenGL lights: a busy flag for each of at most 1024, and how many are busy. A light takes
// the lowest free one among the first GL_MAX_LIGHTS while LightCasting is on.
enum : uint32_t { LIGHT_MaxSlots = 1024 };
struct LIGHT_SlotTableRecord {
  uint8_t Busy[LIGHT_MaxSlots];
  uint32_t Count;
};
extern LIGHT_SlotTableRecord LIGHT_SlotTable;

// What each of the three switches of a light has set up.
enum : uint8_t { LIGHT_StateOff = 0, LIGHT_StateOn = 1, LIGHT_StateNotSetUp = 2 };

// The colours and the attenuation of the light's OpenGL light, while it holds one.
uint32_t LIGHT_AmbientUpdate(uint32_t light);
uint32_t LIGHT_DiffuseUpdate(uint32_t light);
uint32_t LIGHT_SpecularUpdate(uint32_t light);
uint32_t LIGHT_AttenuationUpdate(uint32_t light);
// VolumeCasting: on, the light gets its depth map and enters LIGHT_DepthMapList and
// LIGHT_VolumeList; off, it leaves them and the map goes. 0 when the map could not be had.
uint32_t LIGHT_VolumeCastingUpdate(uint32_t light);
// VolumeMap: a volume-casting light gets a map of the new size (the one before goes), and stands
// in the two lists exactly while it has one. A size of 0 or below gives no map and no volume,
// without a report; a map larger than the output window, whose depth the render reads, is refused
// with the allocation report. 0 when refused.
uint32_t LIGHT_VolumeMapUpdate(uint32_t light);
// VolumeCutoff and VolumeFar: the light's Radius becomes VolumeFar / cos(VolumeCutoff), the
// distance to the middle of an edge of the volume's far end.
uint32_t LIGHT_VolumeSizeUpdate(uint32_t light);
// LightCasting: on, the light takes an OpenGL light (with "allowes only N lights" when none is
// free, after which it takes none until LightCasting goes off and on again); off, it gives its
// light back, and lighting and normalisation go off with the last one.
uint32_t LIGHT_LightCastingUpdate(uint32_t light);
// Glow: in LIGHT_GlowList while on, once.
uint32_t LIGHT_GlowUpdate(uint32_t light);
// UpdateAllData: every hook above in the order ambient, diffuse, specular, attenuation, volume
// casting, volume map, volume size, light casting, glow.
uint32_t LIGHT_AllDataUpdate(uint32_t light);

// The light's OpenGL light (GL_LIGHT0 plus it), or -1 while it holds none (the draw table's
// LightSlot).
int32_t LIGHT_Slot(OBJSYS_ObjectRecord *light);

// 1 when a depth map of width x height samples lies inside the output window, whose depth buffer
// the depth render reads (0 without a window).
uint32_t LIGHT_MapFitsWindow(int32_t width, int32_t height);
// Reads width x height window depths at (x, y) of the depth buffer into out, row by row, as tight
// rows of floats whatever the pixel store state is (which it leaves as it was).
void LIGHT_ReadDepth(int32_t x, int32_t y, int32_t width, int32_t height, float *out);

// The frame's depth render of a light of LIGHT_DepthMapList (the frame table's RenderDepthMap):
// the scene's geometry lists as the light sees them, into the depth buffer over the map's size at
// the window's origin, then read back into the map; the projection and viewport are kept for the
// volume. Nothing for a light without a map.
uint32_t LIGHT_RenderDepthMap(uint32_t light);
// The light's volume in the view, additively blended, from its depth map: nothing for a
// depth-only target or a map that no depth render has filled yet (1), nothing for a light the
// view-cone test culls (0). 1 when drawn.
uint32_t LIGHT_DrawVolume(OBJSYS_ObjectRecord *light, GLCLN_RenderView *view);
// The light's glow, its four secondaries and the full-view layer by the passes of its first
// material, in the glow layer of the scene render pass (a unit square around the view's centre);
// nothing when the light is out of the view's groups, off its viewport, behind the viewer or
// hidden (with GlowOcclusion) behind nearer depth. 1.
uint32_t LIGHT_DrawGlow(OBJSYS_ObjectRecord *light, GLCLN_RenderView *view);
