// The progressive radiosity solution of the static meshes whose Radiosity is on: each cycle every face shoots its radiosity to the vertices of its group, spread over UpdatePeriod frames, and at the cycle's end every vertex reflects what it received.
#pragma once
#include <cstdint>

// Where the solution stands between two frames. A cycle begins with the world placement of every
// record, shoots the faces from (next object, next surface, next face) on within each frame's
// budget, and ends with the reflection, which counts its shots as the last cycle's.
struct RADIOSITY_Progress {
  uint32_t NextObject;       // index in the radiosity list where shooting resumes
  uint32_t NextSurface;      // radiosity record of that object
  uint32_t NextFace;         // face of that record
  uint32_t ShotsThisCycle;   // faces shot since the cycle began
  uint32_t FramesThisCycle;  // calls since the cycle began
  uint32_t ShotsLastCycle;   // faces shot in the last completed cycle; 0xFFFFFFFF before the first
};
extern RADIOSITY_Progress RADIOSITY_State;

// The progress as at program start: nothing shot, no cycle completed. The module's start-up
// calls it.
void RADIOSITY_ResetProgress();

// One frame's share of the solution, timed by the "Radiosity" measurement. The shot energy of a
// face is the mean of its corners' radiosities over pi; a vertex receives it where it stands in
// front of the face and faces it, by the point-to-point form factor (no occluders). The
// reflection gives every vertex its energy times its material's Diffuse plus its Emission; a
// surface without a material (a null entry, or one beyond the list) reflects nothing, and a face
// with a corner outside its record shoots nothing. 1.
uint32_t RADIOSITY_Update();
