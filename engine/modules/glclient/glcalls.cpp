// The module's table of ordered OpenGL calls, filled with libGL's functions and the display module's entry points.
#include "modules/glclient/glcalls.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "modules/opengl/extensions.h"
#include "modules/opengl/text/text.h"

namespace {

// The entry point is looked up at each call, because GLCLN_Gl is filled during static
// initialisation, before a context exists to load it from. While it is null the call does nothing.
void GLCLN_MultiTexCoord(uint32_t unit, const float *coordinate) {
  if (GFX_Extensions.glMultiTexCoord2fvARB) GFX_Extensions.glMultiTexCoord2fvARB(unit, coordinate);
}

// A missing entry point drops the draw without any sign to the caller, hence the check with
// GLCLN_DrawRangeSupported beforehand.
void GLCLN_DrawRange(uint32_t mode, uint32_t start, uint32_t end, int32_t count, uint32_t type, const void *indices) {
  if (GFX_Extensions.glDrawRangeElements) GFX_Extensions.glDrawRangeElements(mode, start, end, count, type, indices);
}

}  // namespace

GLCLN_GlCalls GLCLN_DefaultGlCalls() {
  // The entries are matched to the fields of GLCLN_GlCalls by position alone. Neighbours such as
  // glPushMatrix and glPopMatrix share a signature, so a swapped pair would still compile.
  return {[](uint32_t mode) { glBegin(mode); },
          glEnd,
          glNormal3fv,
          glTexCoord2fv,
          GLCLN_MultiTexCoord,
          glVertex3fv,
          glColor4ubv,
          glColor4fv,
          [](uint32_t capability) { glEnable(capability); },
          [](uint32_t capability) { glDisable(capability); },
          [](uint32_t face, uint32_t mode) { glColorMaterial(face, mode); },
          [](uint32_t face, uint32_t name, const float *values) { glMaterialfv(face, name, values); },
          [](uint32_t face, uint32_t name, float value) { glMaterialf(face, name, value); },
          GLCLN_DrawRange,
          GFX_Print,
          [](uint32_t list, uint32_t mode) { glNewList(list, mode); },
          glEndList,
          [](uint32_t base) { glListBase(base); },
          [](int32_t count, uint32_t type, const void *lists) { glCallLists(count, type, lists); },
          glPushMatrix,
          glPopMatrix,
          glTranslatef,
          glVertex2f};
}

GLCLN_GlCalls GLCLN_Gl = GLCLN_DefaultGlCalls();

uint32_t GLCLN_DrawRangeSupported() {
  if (!GFX_Extensions.glDrawRangeElements) return 0;
  const char *version = (const char *)glGetString(GL_VERSION);
  int major = 0, minor = 0;
  // Both numbers must be read from the start of the text; a null version, as without a current
  // context, counts as unsupported.
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
  // "1.1" gives 0 and "1.2.0" gives 1; "2.0" passes on its major number, although its minor is
  // below 2.
  return major > 1 || (major == 1 && minor >= 2) ? 1 : 0;
}
