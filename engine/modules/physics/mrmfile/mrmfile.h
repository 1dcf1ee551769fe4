// The physical mesh of a physics object from a multi-resolution mesh file: positions in engine units and triangles.
#pragma once
#include <cstdint>

struct FILE_Handle;
struct PhysicsClass_Record;

// Opens the file (binary) and loads it with PHYSICS_LoadMesh: 1, or 0 after the messages.
uint32_t PHYSICS_LoadMeshFile(PhysicsClass_Record *object, const char *name);
// Reads the file from its start and, when the whole mesh is good, replaces the object's mesh
// with it (the previous one freed) under the collidable list's lock: 1. A file that is refused
// leaves the object's mesh as it was: 0 after its message.
uint32_t PHYSICS_LoadMesh(PhysicsClass_Record *object, FILE_Handle *file);
