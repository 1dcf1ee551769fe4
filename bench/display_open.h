// The display modules as the default project loads them, on SDL's offscreen driver, with the
// output window open: made once for a benchmark program's run, in a directory of its own; the GL
// client's classes over them, a square render target, and one frame of a camera.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/objsys/classes/classes.h"
#include "modules/opengl/opengl.h"

struct Display {
  bool open = false;
  Display() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    char pattern[] = "/tmp/bench_display_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    WIN_StartupMainWindow();
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "output", "audio", "opengl"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    open = GFX_SetGfxMode("Bench") != 0;
  }
};

inline Display &TheDisplay() {
  static Display display;
  return display;
}

// With the output window open: the modules named, then the GL client's classes installed and
// registered as the module's start-up does. false when any step fails.
inline bool BENCH_StartGlClient(std::initializer_list<const char *> modules) {
  if (!TheDisplay().open) return false;
  // The time-stamp module needs the processor's features, which the kernel reads when it starts.
  SYSINFO_Startup();
  for (const char *name : modules)
    if (!EXT_AddModule(name, EXT_ModeStrict)) return false;
  const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
  return MODULE_AddClassList(*tables->classList) && MODULE_InstallMethodList(*tables->methodList) &&
         GLCLN_InitClientClasses();
}

// A size x size target of aspect 1 that clears its colour and depth.
inline GLCLN_RenderTarget BENCH_SquareTarget(uint32_t size) {
  GLCLN_RenderTarget target{};
  target.Width = target.Height = size;
  target.AspectNumerator = target.AspectDenominator = 1.0;
  target.ClearColor = 1;
  target.ClearDepth = 1;
  return target;
}

// One scene render of the camera into the target, finished: the faces it drew.
inline uint32_t BENCH_RenderFrame(OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target) {
  GLCLN_FaceCount = 0;
  CAMERA_RenderScene(camera, target);
  glFinish();
  return GLCLN_FaceCount;
}

// For a peer that draws the same in plain GL: one render of the camera into the target, then an
// identity model-view under the projection it left, in the target's viewport.
inline void BENCH_PeerView(OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target) {
  CAMERA_RenderScene(camera, target);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, (GLsizei)target->Width, (GLsizei)target->Height);
}

// The benchmark's frames: one scene render a round; the faces that they counted.
template <class State>
uint64_t BENCH_RenderFrames(State &state, OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target) {
  uint64_t faces = 0;
  for (auto _ : state) faces += BENCH_RenderFrame(camera, target);
  return faces;
}
