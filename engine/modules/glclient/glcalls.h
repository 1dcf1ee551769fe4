// The module's table of the OpenGL calls whose order the geometry draws and the outline fonts fix, with the display module's print: libGL's functions by default; a test puts a recorder in their place that notes each call and passes it on.
#pragma once
#include <cstdint>

// The enumerations are OpenGL's (GLenum) as 32-bit words, so that this header needs no GL header.
struct GLCLN_GlCalls {
  void (*Begin)(uint32_t mode);
  void (*End)();
  void (*Normal3fv)(const float *normal);
  void (*TexCoord2fv)(const float *coordinate);
  void (*MultiTexCoord2fv)(uint32_t unit, const float *coordinate);  // GL_TEXTURE0_ARB + i
  void (*Vertex3fv)(const float *position);
  void (*Color4ubv)(const uint8_t *colour);
  void (*Color4fv)(const float *colour);
  void (*Enable)(uint32_t capability);
  void (*Disable)(uint32_t capability);
  void (*ColorMaterial)(uint32_t face, uint32_t mode);
  void (*Materialfv)(uint32_t face, uint32_t name, const float *values);
  void (*Materialf)(uint32_t face, uint32_t name, float value);
  // glDrawRangeElements (OpenGL 1.2); the draws call it only while GLCLN_DrawRangeSupported says so.
  void (*DrawRangeElements)(uint32_t mode, uint32_t start, uint32_t end, int32_t count, uint32_t type,
                            const void *indices);
  // GFX_Print of the display module: the text in the font last set, from the current position.
  uint32_t (*Print)(const char *text);
  // Display lists and the model-view matrix, as the outline fonts and the notebook draw use them.
  void (*NewList)(uint32_t list, uint32_t mode);
  void (*EndList)();
  void (*ListBase)(uint32_t base);
  void (*CallLists)(int32_t count, uint32_t type, const void *lists);
  void (*PushMatrix)();
  void (*PopMatrix)();
  void (*Translatef)(float x, float y, float z);
  void (*Vertex2f)(float x, float y);
};
extern GLCLN_GlCalls GLCLN_Gl;
// The table as the module starts: libGL's functions and the display module's entry points.
GLCLN_GlCalls GLCLN_DefaultGlCalls();
// Whether the context offers glDrawRangeElements: OpenGL 1.2 or later with the entry point loaded.
uint32_t GLCLN_DrawRangeSupported();
