// The display modules as the default project loads them, on SDL's offscreen driver, with the
// output window open: made once for a benchmark program's run, in a directory of its own; and the
// GL client's classes over it.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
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

// The GL client's classes over the open display, as a scene of this machine needs them: the scene
// modules started, the client module's class and method tables installed and its classes'
// hooks registered, without the module's own start-up. False when any of it fails.
inline bool BENCH_StartGlClientClasses() {
  if (!TheDisplay().open) return false;
  // The time-stamp module needs the processor's features, which the kernel reads when it starts.
  SYSINFO_Startup();
  for (const char *name : {"time", "cputime", "math", "vr", "server", "client"})
    if (!EXT_AddModule(name, EXT_ModeStrict)) return false;
  const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
  return MODULE_AddClassList(*tables->classList) && MODULE_InstallMethodList(*tables->methodList) &&
         GLCLN_InitClientClasses();
}

// The benchmark's frames: the camera's scene pass into the target, each finished; the faces that
// the frames counted.
template <class State>
uint64_t BENCH_RenderFrames(State &state, OBJSYS_ObjectRecord *camera, GLCLN_RenderTarget *target) {
  uint64_t faces = 0;
  for (auto _ : state) {
    GLCLN_FaceCount = 0;
    CAMERA_RenderScene(camera, target);
    glFinish();
    faces += GLCLN_FaceCount;
  }
  return faces;
}
