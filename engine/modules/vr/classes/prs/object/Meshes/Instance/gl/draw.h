// The draw of a mesh instance: the surfaces of the resource (or modifier) it names, under its own placement and materials.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;

// Draws a MeshInstance client object for the view (the draw table's MeshInstanceDraw): nothing for
// an instance whose resource is gone or was never found. 1.
uint32_t MESHINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view);
