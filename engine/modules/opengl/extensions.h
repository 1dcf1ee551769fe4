// The OpenGL extension entry points of the process, which this module and the GL client share,
// their loader, the extension-string test, the availability report and the error report.
#pragma once
#include <cstdint>
#include <GL/gl.h>
#include <GL/glext.h>

// The vertex-array-range memory calls have no header here; their published shapes.
typedef void *(APIENTRYP GFX_PFNWGLALLOCATEMEMORYNVPROC)(GLsizei size, GLfloat readFrequency, GLfloat writeFrequency,
                                                         GLfloat priority);
typedef void(APIENTRYP GFX_PFNWGLFREEMEMORYNVPROC)(void *pointer);

// Every entry point in the order in which the loader fetches it, with its type.
#define GFX_EXTENSION_ENTRY_POINTS(X)                                  \
  X(PFNGLMULTITEXCOORD1SARBPROC, glMultiTexCoord1sARB)                 \
  X(PFNGLMULTITEXCOORD2SARBPROC, glMultiTexCoord2sARB)                 \
  X(PFNGLMULTITEXCOORD3SARBPROC, glMultiTexCoord3sARB)                 \
  X(PFNGLMULTITEXCOORD4SARBPROC, glMultiTexCoord4sARB)                 \
  X(PFNGLMULTITEXCOORD1IARBPROC, glMultiTexCoord1iARB)                 \
  X(PFNGLMULTITEXCOORD2IARBPROC, glMultiTexCoord2iARB)                 \
  X(PFNGLMULTITEXCOORD3IARBPROC, glMultiTexCoord3iARB)                 \
  X(PFNGLMULTITEXCOORD4IARBPROC, glMultiTexCoord4iARB)                 \
  X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB)                 \
  X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)                 \
  X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB)                 \
  X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB)                 \
  X(PFNGLMULTITEXCOORD1DARBPROC, glMultiTexCoord1dARB)                 \
  X(PFNGLMULTITEXCOORD2DARBPROC, glMultiTexCoord2dARB)                 \
  X(PFNGLMULTITEXCOORD3DARBPROC, glMultiTexCoord3dARB)                 \
  X(PFNGLMULTITEXCOORD4DARBPROC, glMultiTexCoord4dARB)                 \
  X(PFNGLMULTITEXCOORD1SVARBPROC, glMultiTexCoord1svARB)               \
  X(PFNGLMULTITEXCOORD2SVARBPROC, glMultiTexCoord2svARB)               \
  X(PFNGLMULTITEXCOORD3SVARBPROC, glMultiTexCoord3svARB)               \
  X(PFNGLMULTITEXCOORD4SVARBPROC, glMultiTexCoord4svARB)               \
  X(PFNGLMULTITEXCOORD1IVARBPROC, glMultiTexCoord1ivARB)               \
  X(PFNGLMULTITEXCOORD2IVARBPROC, glMultiTexCoord2ivARB)               \
  X(PFNGLMULTITEXCOORD3IVARBPROC, glMultiTexCoord3ivARB)               \
  X(PFNGLMULTITEXCOORD4IVARBPROC, glMultiTexCoord4ivARB)               \
  X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB)               \
  X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB)               \
  X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB)               \
  X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB)               \
  X(PFNGLMULTITEXCOORD1DVARBPROC, glMultiTexCoord1dvARB)               \
  X(PFNGLMULTITEXCOORD2DVARBPROC, glMultiTexCoord2dvARB)               \
  X(PFNGLMULTITEXCOORD3DVARBPROC, glMultiTexCoord3dvARB)               \
  X(PFNGLMULTITEXCOORD4DVARBPROC, glMultiTexCoord4dvARB)               \
  X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)                     \
  X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)         \
  X(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3DARB)       \
  X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB)       \
  X(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB)       \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3DARB) \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB) \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB) \
  X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB)     \
  X(PFNGLPOINTPARAMETERFEXTPROC, glPointParameterfEXT)                 \
  X(PFNGLPOINTPARAMETERFVEXTPROC, glPointParameterfvEXT)               \
  X(PFNGLARRAYELEMENTEXTPROC, glArrayElementEXT)                       \
  X(PFNGLDRAWARRAYSEXTPROC, glDrawArraysEXT)                           \
  X(PFNGLVERTEXPOINTEREXTPROC, glVertexPointerEXT)                     \
  X(PFNGLNORMALPOINTEREXTPROC, glNormalPointerEXT)                     \
  X(PFNGLCOLORPOINTEREXTPROC, glColorPointerEXT)                       \
  X(PFNGLINDEXPOINTEREXTPROC, glIndexPointerEXT)                       \
  X(PFNGLTEXCOORDPOINTEREXTPROC, glTexCoordPointerEXT)                 \
  X(PFNGLEDGEFLAGPOINTEREXTPROC, glEdgeFlagPointerEXT)                 \
  X(PFNGLGETPOINTERVEXTPROC, glGetPointervEXT)                         \
  X(PFNGLLOCKARRAYSEXTPROC, glLockArraysEXT)                           \
  X(PFNGLUNLOCKARRAYSEXTPROC, glUnlockArraysEXT)                       \
  X(PFNGLDRAWRANGEELEMENTSEXTPROC, glDrawRangeElementsEXT)             \
  X(PFNGLCULLPARAMETERFVEXTPROC, glCullParameterfvEXT)                 \
  X(PFNGLCULLPARAMETERDVEXTPROC, glCullParameterdvEXT)                 \
  X(PFNGLVERTEXARRAYRANGENVPROC, glVertexArrayRangeNV)                 \
  X(PFNGLFLUSHVERTEXARRAYRANGENVPROC, glFlushVertexArrayRangeNV)       \
  X(GFX_PFNWGLALLOCATEMEMORYNVPROC, wglAllocateMemoryNV)               \
  X(GFX_PFNWGLFREEMEMORYNVPROC, wglFreeMemoryNV)                       \
  X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements)

// The one table of the process, all null until GFX_LoadExtensions. Its members carry the entry
// points' own names; being members, they neither clash with the GL headers' prototypes nor stand
// in for libGL's functions. Callers write GFX_Extensions.glActiveTextureARB(...).
struct GFX_ExtensionTable {
#define GFX_EXTENSION_MEMBER(type, name) type name;
  GFX_EXTENSION_ENTRY_POINTS(GFX_EXTENSION_MEMBER)
#undef GFX_EXTENSION_MEMBER
};
extern GFX_ExtensionTable GFX_Extensions;

enum : uint32_t { GFX_ExtensionCount = 62 };
// The entry points' names, and the table's pointers as they stand, both in table order.
extern const char *const GFX_ExtensionNames[GFX_ExtensionCount];
void GFX_GetExtensionPointers(const void *pointers[GFX_ExtensionCount]);

// Fetches every entry point in table order for the current context, null included. 1.
uint32_t GFX_LoadExtensions();
// 1 when the current context's extension string names the extension as a whole word.
uint32_t GFX_IsExtensionSupported(const char *name);
// 1 when the blank-separated list holds the name as one of its words; never for "".
uint32_t GFX_ExtensionListHas(const char *list, const char *name);
// Prints the entry points of five extensions that are loaded, with a summary for each extension
// whose entry points are all there.
void GFX_ExtensionReport();
