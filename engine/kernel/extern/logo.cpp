// The module system's line in the logo window while a module loads or unloads.
#include "kernel/extern/logo.h"
#include "kernel/os/os.h"
#include <string>

// The logo window shows the line while it is up; without one nothing is shown.
void EXT_ShowLogoText(const char *verb, const char *name) {
  std::string line = std::string(verb) + (name ? name : "") + " - Please wait ...";
  WIN_SetLogoText(line.c_str());
}
