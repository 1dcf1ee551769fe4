// The names of the member notify lists, made from the classes' member lists: a row marked Notify gives "<Short>_<M>".
#include "modules/vr/server/notifynames.h"

#include "modules/vr/classes/Input/intrface.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/classes/material/link/intrface.h"
#include "modules/vr/classes/prs/camera/intrface.h"
#include "modules/vr/classes/prs/camera/screen/intrface.h"
#include "modules/vr/classes/prs/camera/texture/intrface.h"
#include "modules/vr/classes/prs/intrface.h"
#include "modules/vr/classes/prs/micro/intrface.h"
#include "modules/vr/classes/prs/micro/speaker/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/intrface.h"
#include "modules/vr/classes/prs/object/brnstein/intrface.h"
#include "modules/vr/classes/prs/object/intrface.h"
#include "modules/vr/classes/prs/object/light/intrface.h"
#include "modules/vr/classes/prs/object/map/bitmap/intrface.h"
#include "modules/vr/classes/prs/object/map/intrface.h"
#include "modules/vr/classes/prs/object/mesh/intrface.h"
#include "modules/vr/classes/prs/object/mesh/particle/intrface.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/intrface.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/intrface.h"
#include "modules/vr/classes/prs/object/param/intrface.h"
#include "modules/vr/classes/prs/object/text/Notebook/intrface.h"
#include "modules/vr/classes/prs/object/text/font/intrface.h"
#include "modules/vr/classes/prs/object/text/intrface.h"
#include "modules/vr/classes/prs/source/intrface.h"

namespace {

// The four macros below turn a row's last column into text or nothing. Notify gives a string with
// its comma, so a row X(Light, Spot, ..., Notify) becomes "Light_Spot", while the other markers
// expand to nothing and leave no gap in the array.
#define SRV_NOTIFY_NAME_Notify(S, M) #S "_" #M,
#define SRV_NOTIFY_NAME_NoNotify(S, M)
// SRV_InstallMembers leaves such a member out, so there is no list whose name could be given.
#define SRV_NOTIFY_NAME_NotInstalled(S, M)
// An Own member has no notify pass, so it must add no name here.
#define SRV_NOTIFY_NAME_Own(S, M)
// The marker is pasted as it is spelled, which picks one of the macros above; a new marker in a
// member list needs its own macro here or the arrays below do not compile. S and M, in contrast,
// are macro-expanded before they are passed on, so a macro bearing a member's name would change
// the string.
#define SRV_NOTIFY_NAME(S, M, F, D, N) SRV_NOTIFY_NAME_##N(S, M)

// Each array takes its length from the rows marked Notify and keeps their order. A class needs at
// least one such row, as standard C++ has no array of length zero. The part before Names must be
// the short name given to SRV_CLASS_NAMES, which pastes the two together.
const char *const PrsNames[] = {PRS_MEMBERS(SRV_NOTIFY_NAME)};
const char *const CameraNames[] = {CAMERA_MEMBERS(SRV_NOTIFY_NAME)};
const char *const TargetScreenNames[] = {TARGETSCREEN_MEMBERS(SRV_NOTIFY_NAME)};
const char *const TargetTextureNames[] = {TARGETTEXTURE_MEMBERS(SRV_NOTIFY_NAME)};
const char *const ObjectNames[] = {OBJECT_MEMBERS(SRV_NOTIFY_NAME)};
const char *const LightNames[] = {LIGHT_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MeshNames[] = {MESH_MEMBERS(SRV_NOTIFY_NAME)};
const char *const ParticlesNames[] = {PARTICLES_MEMBERS(SRV_NOTIFY_NAME)};
const char *const StaticMeshNames[] = {STATICMESH_MEMBERS(SRV_NOTIFY_NAME)};
const char *const EarthSkyNames[] = {EARTHSKY_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MeshResourceNames[] = {MESHRESOURCE_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MeshInstanceNames[] = {MESHINSTANCE_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MeshModifierNames[] = {MESHMODIFIER_MEMBERS(SRV_NOTIFY_NAME)};
const char *const TextNames[] = {TEXT_MEMBERS(SRV_NOTIFY_NAME)};
const char *const FontNames[] = {FONT_MEMBERS(SRV_NOTIFY_NAME)};
const char *const NotebookNames[] = {NOTEBOOK_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MapStageNames[] = {MAPSTAGE_MEMBERS(SRV_NOTIFY_NAME)};
const char *const BitmapNames[] = {BITMAP_MEMBERS(SRV_NOTIFY_NAME)};
const char *const ParametricNames[] = {PARAMETRIC_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MicroNames[] = {MICRO_MEMBERS(SRV_NOTIFY_NAME)};
const char *const TargetSpeakerNames[] = {TARGETSPEAKER_MEMBERS(SRV_NOTIFY_NAME)};
const char *const SourceNames[] = {SOURCE_MEMBERS(SRV_NOTIFY_NAME)};
const char *const MaterialNames[] = {MATERIAL_MEMBERS(SRV_NOTIFY_NAME)};
const char *const LinkNames[] = {LINK_MEMBERS(SRV_NOTIFY_NAME)};
const char *const BernsteinNames[] = {BERNSTEIN_MEMBERS(SRV_NOTIFY_NAME)};
const char *const FloatNames[] = {FLOAT_MEMBERS(SRV_NOTIFY_NAME)};
const char *const Vector4fNames[] = {VECTOR4F_MEMBERS(SRV_NOTIFY_NAME)};

// Light gives {"LightServerClass", LightNames, count}, the same class name that
// SRV_DEFINE_SERVER_CLASS puts in its table. The division counts elements only because S##Names is
// the array itself; with a pointer it would give a wrong count.
#define SRV_CLASS_NAMES(S) \
  { #S "ServerClass", S##Names, (uint32_t)(sizeof(S##Names) / sizeof(S##Names[0])) }
// The order of installation at the server's start-up.
const SRV_ClassNotifyNames SRV_NotifyNames[] = {
    SRV_CLASS_NAMES(Prs),           SRV_CLASS_NAMES(Camera),       SRV_CLASS_NAMES(TargetScreen),
    SRV_CLASS_NAMES(TargetTexture), SRV_CLASS_NAMES(Object),       SRV_CLASS_NAMES(Light),
    SRV_CLASS_NAMES(Mesh),          SRV_CLASS_NAMES(Particles),    SRV_CLASS_NAMES(StaticMesh),
    SRV_CLASS_NAMES(EarthSky),      SRV_CLASS_NAMES(MeshResource), SRV_CLASS_NAMES(MeshInstance),
    SRV_CLASS_NAMES(MeshModifier),  SRV_CLASS_NAMES(Text),         SRV_CLASS_NAMES(Font),
    SRV_CLASS_NAMES(Notebook),      SRV_CLASS_NAMES(MapStage),     SRV_CLASS_NAMES(Bitmap),
    SRV_CLASS_NAMES(Parametric),    SRV_CLASS_NAMES(Micro),        SRV_CLASS_NAMES(TargetSpeaker),
    SRV_CLASS_NAMES(Source),        SRV_CLASS_NAMES(Material),     SRV_CLASS_NAMES(Link),
    SRV_CLASS_NAMES(Bernstein),     SRV_CLASS_NAMES(Float),        SRV_CLASS_NAMES(Vector4f),
};

}  // namespace

// The table is constant data that lives as long as the program, so the caller keeps the pointer
// freely and must not free it.
const SRV_ClassNotifyNames *SRV_GetNotifyNames(uint32_t *count) {
  // This counts classes, 27 here, not names; each entry's Count holds the number of its names. A
  // caller that needs no count may pass null.
  if (count) *count = (uint32_t)(sizeof(SRV_NotifyNames) / sizeof(SRV_NotifyNames[0]));
  return SRV_NotifyNames;
}
