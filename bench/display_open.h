// The display modules as the default project loads them, on SDL's offscreen driver, with the
// output window open: made once for a benchmark program's run, in a directory of its own.
#pragma once
#include <cstdlib>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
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
