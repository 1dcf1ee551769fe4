// The extension entry-point table with its loader and report, the whole-name extension test and
// the OpenGL error report.
#include "modules/opengl/extensions.h"

#include <GL/glu.h>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "modules/opengl/opengl.h"
#include "modules/opengl/opengl_internal.h"

// Keeps the process's table of extension function pointers and fills it from the current OpenGL
// context. One list macro produces the table's members, the names, the loader and the pointer
// copy, so an index means the same entry point in all of them. The report relies on that when it
// pairs a copied pointer with its name.
GFX_ExtensionTable GFX_Extensions = {};

// A list longer than GFX_ExtensionCount does not compile; a shorter one would leave null names at
// the end.
const char *const GFX_ExtensionNames[GFX_ExtensionCount] = {
#define GFX_EXTENSION_NAME(type, name) #name,
    GFX_EXTENSION_ENTRY_POINTS(GFX_EXTENSION_NAME)
#undef GFX_EXTENSION_NAME
};

void GFX_GetExtensionPointers(const void *pointers[GFX_ExtensionCount]) {
  uint32_t i = 0;
#define GFX_EXTENSION_POINTER(type, name) pointers[i++] = reinterpret_cast<const void *>(GFX_Extensions.name);
  GFX_EXTENSION_ENTRY_POINTS(GFX_EXTENSION_POINTER)
#undef GFX_EXTENSION_POINTER
}

uint32_t GFX_LoadExtensions() {
#define GFX_EXTENSION_LOAD(type, name) GFX_Extensions.name = reinterpret_cast<type>(PLAT_GlGetProcAddress(#name));
  GFX_EXTENSION_ENTRY_POINTS(GFX_EXTENSION_LOAD)
#undef GFX_EXTENSION_LOAD
  return 1;
}

uint32_t GFX_ExtensionListHas(const char *list, const char *name) {
  if (!list || !name || !name[0]) return 0;
  const size_t length = std::strlen(name);
  for (const char *word = list; *word;) {
    while (*word == ' ') ++word;
    const char *end = word;
    while (*end && *end != ' ') ++end;
    // The lengths must agree first, so GL_EXT_texture does not match the word GL_EXT_texture3D.
    // The empty word after trailing blanks cannot match, as length is at least 1.
    if ((size_t)(end - word) == length && std::memcmp(word, name, length) == 0) return 1;
    word = end;
  }
  return 0;
}

uint32_t GFX_IsExtensionSupported(const char *name) {
  return GFX_ExtensionListHas(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)), name);
}

namespace {

// The reported groups: table entries from first on, their count, the extension's title and suffix.
struct GFX_ReportGroup {
  uint32_t First;
  uint32_t Count;
  const char *Title;
  const char *Suffix;
};
// The ranges are positions in the entry-point list and must move with it: {43, 9} covers 43 to 51,
// glArrayElementEXT to glGetPointervEXT. Entries 34 to 40, 54 and 57 to 61 are in no group.
const GFX_ReportGroup GFX_ReportGroups[] = {
    {0, 34, "Multitexture Extension", "ARB"}, {41, 2, "Point Parameter Extension", "EXT"},
    {43, 9, "Vertex Array Extension", "EXT"}, {52, 2, "Compiled Vertex Array Extension", "EXT"},
    {55, 2, "Cull Vertex Extension", "EXT"},
};

}  // namespace

void GFX_ExtensionReport() {
  const void *pointers[GFX_ExtensionCount];
  GFX_GetExtensionPointers(pointers);
  for (const GFX_ReportGroup &group : GFX_ReportGroups) {
    bool whole = true;
    for (uint32_t i = group.First; i < group.First + group.Count; i++) {
      if (!pointers[i]) {
        whole = false;
        continue;
      }
      GUI_PrintColorDefine(0, (std::string("Info: \"") + GFX_ExtensionNames[i] + "\" available\n").c_str());
    }
    if (whole)
      GUI_PrintColorDefine(
          0, (std::string("Info: ") + group.Title + " (suffix: \"" + group.Suffix + "\") available\n\n").c_str());
  }
}

uint32_t GFX_ErrorReport(const char *caller) {
  // OpenGL may hold several error flags and hands out one per call, so the loop drains them.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    const char *text = reinterpret_cast<const char *>(gluErrorString(error));
    std::string message = std::string(caller ? caller : "") + ", OpenGL, ";
    if (text) {
      message += text;
    } else {
      static const char digits[] = "0123456789ABCDEF";
      message += "unknown error 0x";
      // Four digits from the low 16 bits, highest first: 0x0A1F gives 0, A, 1, F.
      for (int shift = 12; shift >= 0; shift -= 4) message += digits[(error >> shift) & 0xF];
    }
    ERR_PushMessage(ERR_Error, ERR_Administrator, (message + "\n").c_str());
  }
  return 1;
}
