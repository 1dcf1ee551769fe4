// The instance records of the GL client classes: one allocation for the whole class chain, base first, each level adding the pointer to its private block (level.h of the client module) and its own fields.
//
// A level's block is never read through these pointers directly: CLN_LevelBlock gives the
// private block where there is one and the server's block in place otherwise (GLCLN_Block below).
// Each class's own fields join its record with the class's part (its gl/ directory).
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/glclient/render.h"
#include "modules/measure/measure.h"
#include "modules/opengl/text/text.h"
#include "modules/vr/classes/prs/camera/screen/Streaming/streaming.h"
#include "modules/video/video.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/pool.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/client/client.h"

struct MRM_Object;
struct RDSTATIC_SurfaceInfo;
struct NVBuffer;
struct NVBufferVertex;

typedef ClientClass_Record GlClientClass_Record;
typedef ClientClass_Record GraphicsGlClientClass_Record;

// A material: its map stages, one a pass, the handles of its children in the order of its child
// list (an array the object owns).
struct MaterialGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *Material;
  uint32_t StageCount;
  uint32_t *Stages;
};
struct LinkGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *Link;
  OBJSYS_ObjectIdClass Target;  // the resolved target of the link; unset while there is none
};
// A target screen: its viewport on the output window as fractions of the display mode, and the
// measurements of its wait and swap, made when it joins the screens of this machine.
struct TargetScreenGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *TargetScreen;
  double Origin[2];
  double Size[2];
  MSR_Measurement WaitMeasurement;
  MSR_Measurement SwapMeasurement;
  SCREEN_Recording Recording;  // the recorded rectangle, the frame buffer and the recorder's state
};
// A target texture: the bitmap its Target names, the record of its render, and its countdown.
struct TargetTextureGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *TargetTexture;
  OBJSYS_ObjectIdClass TargetId;  // all zero while no target is known
  GLCLN_RenderTarget RenderTarget;
  uint32_t Countdown;             // frames left until the next render
  MSR_Measurement Measurement;    // "Texture Wait for Gl"
};
// A font: the GL font built from its members; a list base of 0 marks it as not built.
struct FontGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *Font;
  GLTXT_Font GlFont;
};

// Prs: the placement, and the object in whose space it is given.
struct PrsGlClientClass_Record {
  GlClientClass_Record Gl;
  uint8_t *Prs;
  uint32_t ParentSpace;  // handle of the parent-space client object, 0 for none
};
struct CameraGlClientClass_Record {
  PrsGlClientClass_Record Prs;
  uint8_t *Camera;
  uint32_t VisibleGroup;  // bit n - 1 for group n
};
// A bitmap: its texture, the picture or video that fills it, and the frame in it.
enum : uint32_t { BITMAP_NoFrame = 0xFFFFFFFFu };
struct BitmapGlClientClass_Record {
  PrsGlClientClass_Record Prs;
  uint8_t *Bitmap;
  uint32_t Texture;           // OpenGL texture name, made at Startup
  char *File;                 // "File": the image file's name; null for none
  VIDEO_Video Video;          // the reader, open or closed
  VIDEO_Image *CurrentImage;  // the image last fetched; the reader's
  uint32_t Width, Height;     // of the image last uploaded
  uint32_t CurrentFrame;      // the frame in the texture; BITMAP_NoFrame for none
  uint8_t TriLinear;          // "TriLinear"
  uint8_t Compress;           // "Compress"
  int32_t Ratio[2];           // "Ratio": compressed over uncompressed bytes, reduced
};

// Object: what every drawable object adds, with the client-only members of its scripts.
struct ObjectGlClientClass_Record {
  PrsGlClientClass_Record Prs;
  uint8_t *Object;
  MEM_SArrayClass<uint32_t> *Materials;  // handles of the link children's targets; null when it could not be had
  uint32_t VisibilityGroup;              // bit n - 1 for group n
  uint8_t Fogging;
  float Radius;  // of the bounding sphere, for the view-cone test
};

// A parametric surface: the code compiled from its six texts (x, y, z, then the three normals),
// each slot empty while its text is empty or does not compile, and the code of each position
// function while the language refuses its calls (else null).
enum : uint32_t { PARAMETRIC_FunctionCount = 6, PARAMETRIC_PositionCount = 3 };
struct ParametricGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Parametric;
  ISP_CompiledFunctionRecord Functions[PARAMETRIC_FunctionCount];
  const void *Refused[PARAMETRIC_PositionCount];
};
// A Bernstein surface: its matrix of control vertices, rows x columns vertices of three floats,
// row after row; null with both counts 0 for none.
struct BernsteinGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Bernstein;
  uint32_t Columns;
  uint32_t Rows;
  float *ControlVertices;
};

// A notebook: its "Content" parsed and laid out (both or neither), and its outline font: the
// platform font, its display lists and the glyph metrics of characters 32 to 255 (record c - 32
// for character c, six floats each; 255's is never filled). The layout's types and routines are
// the class's part (Notebook/gl).
struct NotebookBox;
enum : uint32_t { NOTEBOOK_ListCount = 272, NOTEBOOK_FirstGlyph = 32, NOTEBOOK_GlyphCount = 223 };
struct NotebookGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Notebook;
  ISP_Expression *Content;  // owned; null for none
  NotebookBox *Layout;      // owned; null for none
  uint32_t ListBase;
  uint32_t ListCount;       // NOTEBOOK_ListCount once the lists are reserved
  uint32_t Font;            // the platform font; 0 for none
  float GlyphMetrics[NOTEBOOK_GlyphCount + 1][6];
  uint32_t FontBuilds;      // how often the lists were built
  uint8_t Listed;           // in NOTEBOOK_List
};

// A light: the OpenGL light it holds, what its three switches have set up, its per-object
// settings, and its depth map with the projection and viewport of the map's last render.
struct LightGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Light;
  int32_t Slot;                 // GL_LIGHT0 + Slot; -1 while it holds none
  uint8_t LightCastingState;    // each 1 on, 0 off, 2 not yet set up
  uint8_t VolumeCastingState;
  uint8_t GlowState;
  uint8_t DepthOnly;            // "DepthOnly"
  uint8_t GlowOcclusion;        // "GlowOcclusion"
  uint8_t VolumeListed;         // in LIGHT_DepthMapList and LIGHT_VolumeList
  uint8_t MapFilled;            // a depth render has filled the map since it was allocated
  uint32_t VisibleGroup;        // "VisibleGroup": the groups drawn into the depth map
  float *DepthMap;              // MapWidth x MapHeight window depths, row by row; null for none
  int32_t MapWidth, MapHeight;  // the size the map was allocated with
  double LightProjection[16];   // GL_PROJECTION_MATRIX of the last depth render
  int32_t LightViewport[4];     // GL_VIEWPORT of it
};

// A text: the object that its "Font" names, looked up again at every placement, and its own
// "Content", shown instead of "Text" when it is not empty.
struct TextGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Text;
  OBJSYS_ObjectIdClass FontObject;  // all zero for none
  char *Content;                    // "Content"; null only when memory was short
};

// A map stage: one pass of its material, compiled into a display list, with the depth flags of
// its scripts.
struct MapStageGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *MapStage;
  uint8_t ZWrite;
  uint8_t ZRead;
  uint32_t DisplayList;  // 0: none
};

// A multi-resolution mesh: the loaded file and its level-of-detail settings, and where it stands
// in the draw lists (MESH_InCuttableList and the others of its class's part).
struct MeshGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *Mesh;
  MRM_Object *Mrm;     // the mesh of "File"; null while none is loaded
  char *File;          // "File"
  float Factor;        // "Factor"
  float HalfDistance;  // ln 2 over the square of "HalfDistance"
  float Begin;         // "Begin"
  uint32_t ListState;
};

typedef MeshGlClientClass_Record BooleanGlClientClass_Record;
// A particle emitter: its pool with the live list (newest first), the clock and schedule of its
// emission, and the client-only members with the compiled forces and colours.
enum : uint32_t { PARTICLES_ColourFunctions = 4, PARTICLES_ForceFunctions = 3 };
struct ParticlesGlClientClass_Record {
  MeshGlClientClass_Record Mesh;
  uint8_t *Particles;
  ParticleRecord *Pool;        // null while the object has none
  uint32_t PoolSize;           // records after the sentinel
  uint32_t NextUnused;         // the first record never handed out; those from it on are free
  ParticleRecord Live;         // the live list's sentinel
  uint64_t LastTimeStamp;      // of the last update, microseconds
  float PreviousEmission[3];   // world birth point of the last particle born
  double EmissionTime;         // seconds: of the event being handled
  double NextEmissionTime;     // seconds
  float PointDistance;         // "PointDistance"
  uint8_t DrawPoints;          // "DrawPoints"
  uint8_t EnableForce;         // "EnableForce"
  uint8_t EnableColor;         // "EnableColor"
  uint8_t SpeedColor;          // "SpeedColor"
  ISP_CompiledFunctionRecord Colour[PARTICLES_ColourFunctions];  // "RColor", "GColor", "BColor", "AColor"
  ISP_CompiledFunctionRecord Force[PARTICLES_ForceFunctions];    // "xForce", "yForce", "zForce"
  // The code of each function while the language refuses its calls, else null: colours, then forces.
  const void *Refused[PARTICLES_ColourFunctions + PARTICLES_ForceFunctions];
};
// A static mesh: the surfaces of its file, their radiosity records while "Radiosity" is on, and
// where it stands in the draw lists (STATICMESH_InList and the others of its class's part).
struct StaticMeshGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *StaticMesh;
  BsdGeometry Geometry;                    // empty while no file is loaded
  uint32_t RadiosityCount;                 // records in Radiosity: the surface count when built, else 0
  RDSTATIC_SurfaceInfo *Radiosity;         // one per surface; null when not built
  char *File;                              // "File"
  uint16_t CuttableState;                  // in the cuttable list, the non-cuttable list, or neither
  uint16_t CutThruState;                   // in the cut-through list, left it, or never entered
  uint32_t RadiosityState;                 // in the radiosity list, left it, or never entered
  float GlobalEmission[4];                 // "GlobalEmission": the sky's average colour, 1.0 behind it
  float GlobalEmissionColor[4];            // "GlobalEmissionColor", for scripts
  uint8_t UseVertexBuffer;                 // "UseVertexBuffer": the file may load into the static pool
};
// A sky: the coefficients of its daylight model, which the sky update computes every frame from
// the turbidity and the sun's zenith angle: Perez A to E of the luminance Y and of the
// chromaticities x and y, then the zenith's Y, x and y.
struct EarthSkyGlClientClass_Record {
  StaticMeshGlClientClass_Record StaticMesh;
  uint8_t *EarthSky;
  double PerezLuminance[5];
  double PerezX[5];
  double PerezY[5];
  double ZenithLuminance, ZenithX, ZenithY;
};

// A mesh resource: the geometry of its BSD file, held once for every instance that names it. The
// geometry and the buffer of its pooled surfaces come first, as in a mesh modifier, so that
// instances and modifiers read them alike from either.
struct MeshResourceGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  BsdGeometry Geometry;
  NVBuffer *VertexBuffer;  // NVBUFFER_StaticPool
  uint8_t *MeshResource;
  char *File;               // "File"
  uint8_t UseVertexBuffer;  // "UseVertexBuffer"
  uint32_t Loads;           // counts every change of the geometry: modifiers copy again when it moved
};
// A drawn instance of a resource (or of a modifier's copy), with the lists it stands in.
struct MeshInstanceGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  uint8_t *MeshInstance;
  uint32_t Resource;       // handle of the resource or modifier that "Resource" names; 0 for none
  uint16_t CuttableState;  // MESHINSTANCE_InCuttableList and the others of its class's part
  uint16_t CutThruState;
};
typedef MeshInstanceGlClientClass_Record BooleanInstanceGlClientClass_Record;
// A mesh modifier: a copy of its resource's geometry whose positions its three functions compute
// every frame from the positions copied, which Input keeps; the computed ones are what its
// geometry holds (a pooled surface's in the pool, system copy and draw memory alike).
struct MeshModifierGlClientClass_Record {
  ObjectGlClientClass_Record Object;
  BsdGeometry Geometry;
  NVBuffer *VertexBuffer;  // NVBUFFER_DynamicPool
  uint8_t *MeshModifier;
  uint32_t Resource;                     // handle of the resource or modifier copied; 0 for none
  uint8_t UseVertexBuffer;               // "UseVertexBuffer": stored; the copy always tries the pool
  ISP_CompiledFunctionRecord Vertex[3];  // "xVertex", "yVertex", "zVertex"
  NVBufferVertex **Input;                // per surface: the vertices as copied
  uint32_t Loads;                        // counts the copies, as a resource counts its loads
  uint32_t ResourceLoads;                // the resource's count when it was copied
  const void *Refused[3];                // the code of each function while its call is refused, else null
};
