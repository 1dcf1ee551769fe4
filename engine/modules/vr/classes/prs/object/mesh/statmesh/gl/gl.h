// The GL client of a static mesh: its BSD file, the draw lists it enters by its Cuttable and CutThru flags, and its radiosity records while Radiosity is on.
#pragma once
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ObjectIdClass;

// Where a static mesh stands in the draw lists: the cuttable state, the cut-through state and the
// radiosity state each read 1 in their list, 0 after leaving it (the cuttable state: in the
// non-cuttable list) and 2 before their first update.
enum : uint32_t { STATICMESH_Out = 0, STATICMESH_In = 1, STATICMESH_NotPlaced = 2 };

// "SetFile": stores the name, frees the geometry and the radiosity records held and loads the named
// file on the frame thread (a setter on another thread waits for it), into the static pool while
// Radiosity is off and "UseVertexBuffer" is set. 1, or 0 with the report; the name stays either way.
uint32_t STATICMESH_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// The member hooks: each takes the client's handle and answers 1.
uint32_t STATICMESH_CuttableChanged(uint32_t mesh);
uint32_t STATICMESH_CutThruChanged(uint32_t mesh);
uint32_t STATICMESH_RadiosityChanged(uint32_t mesh);
uint32_t STATICMESH_AllDataChanged(uint32_t mesh);
