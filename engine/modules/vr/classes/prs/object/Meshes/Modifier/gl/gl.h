// The GL client of a mesh modifier: a copy of its resource's geometry in the dynamic pool or blocks of its own, whose
// positions three compiled functions compute every frame from the positions copied.
#pragma once
#include <cstdint>

struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// The Resource hook and the level's full update, on the frame thread (a call on another thread
// hands it over and waits): the empty path releases the copy and stops the update; a path that
// names no mesh resource or modifier of this machine (or a modifier that leads back to this one)
// is warned of ("Failed to find mesh resource <path>.\n"), keeps the copy and stops the update;
// otherwise the resource's undeformed geometry is copied. 1.
uint32_t MESHMODIFIER_ResourceChanged(uint32_t modifier);

// The per-frame "Update": copies the geometry again when the resource has loaded since the copy,
// then computes every position from the copied one with xVertex, yVertex and zVertex (three
// doubles in, one out). Nothing while there is no resource or a function has no code. A function
// whose call is refused (a definition it reads is gone or changed) leaves the vertices at their
// copied positions, with the compiler's one report for that function, until it is callable
// again. 1.
uint32_t MeshModifierGlClientClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                          OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
