// The GL client of a notebook: Startup, Cleanup and the deferred Update with the notebook list, its outline font and control lists, and the hooks that parse and lay out its "Content".
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"

#include <GL/gl.h>

#include <cstring>

#include "kernel/error/error.h"
#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/outlines.h"
#include "modules/isp/isp.h"
#include "modules/objsys/update/update.h"
#include "modules/opengl/opengl.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/field.h"
#include "platform/font/font.h"

namespace {

// The class whose Update runs the deferred font rebuild, kept by every Startup.
OBJSYS_ClassRecord *NOTEBOOK_ClassRecord = nullptr;

NotebookGlClientClass_Record *NOTEBOOK_Record(OBJSYS_ObjectRecord *notebook) {
  return (NotebookGlClientClass_Record *)notebook;
}

void NOTEBOOK_Report(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "NOTEBOOK_CreateFont", ERR_Error, ERR_Administrator, text);
}

// The content expression and its layout, both gone.
void NOTEBOOK_FreeContent(NotebookGlClientClass_Record *record) {
  if (record->Layout) NOTEBOOK_FreeBox(record->Layout);
  record->Layout = nullptr;
  if (record->Content) ISP_FreeExpressionDefine(record->Content);
  record->Content = nullptr;
}

// What Cleanup may read whatever the parents did: no lists, no font, no content.
void NOTEBOOK_Prepare(OBJSYS_ObjectRecord *notebook) {
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  record->Content = nullptr;
  record->Layout = nullptr;
  record->ListBase = 0;
  record->ListCount = 0;
  record->Font = 0;
  record->FontBuilds = 0;
  record->Listed = 0;
  std::memset(record->GlyphMetrics, 0, sizeof(record->GlyphMetrics));
}

// A notebook without a block to read (its private copy could not be had) reserves no lists,
// builds no font and stays out of the list, so that it is never drawn. A list that cannot grow
// leaves it out too.
void NOTEBOOK_Started(OBJSYS_ObjectRecord *notebook) {
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  if (!GLCLN_Block<NotebookInterfaceData>(notebook, NotebookGlLevel)) return;
  record->ListCount = NOTEBOOK_ListCount;
  record->ListBase = glGenLists((GLsizei)NOTEBOOK_ListCount);
  NOTEBOOK_CreateFont(notebook);
  record->Listed = NOTEBOOK_List.Append(notebook->handle) ? 1 : 0;
}

void NOTEBOOK_Release(OBJSYS_ObjectRecord *notebook) {
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  if (record->Listed) NOTEBOOK_List.DeleteElement(notebook->handle);
  record->Listed = 0;
  // A rebuild still pending would run for an object that is gone.
  if (NOTEBOOK_ClassRecord) {
    const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(notebook->handle);
    OBJSYS_RemoveUpdateCallback(&self, NOTEBOOK_ClassRecord);
  }
  NOTEBOOK_DeleteFont(notebook);
  if (record->ListBase) glDeleteLists(record->ListBase, (GLsizei)record->ListCount);
  record->ListBase = 0;
  record->ListCount = 0;
  NOTEBOOK_FreeContent(record);
}

// The control characters' lists: tab, line feed and carriage return move the position, the
// other 29 draw nothing.
void NOTEBOOK_BuildControlLists(uint32_t base, const NotebookInterfaceData &data) {
  for (uint32_t i = 0; i < NOTEBOOK_FirstGlyph; i++) {
    GLCLN_Gl.NewList(base + i, GL_COMPILE);
    if (i == 13) {
      GLCLN_Gl.PopMatrix();
      GLCLN_Gl.PushMatrix();
    } else if (i == 10) {
      GLCLN_Gl.PopMatrix();
      GLCLN_Gl.Translatef(0.0f, -data.LineSpace, 0.0f);
      GLCLN_Gl.PushMatrix();
    } else if (i == 9) {
      GLCLN_Gl.Translatef(data.TabSpace, 0.0f, 0.0f);
    }
    GLCLN_Gl.EndList();
  }
}

}  // namespace

CLN_LEVEL_HANDLER(NotebookGlClientClass_Startup) {
  NOTEBOOK_ClassRecord = classRecord;
  return GLCLN_StartupChain(&NotebookGlLevel, NOTEBOOK_Prepare, NOTEBOOK_Started, object, source, classRecord, block);
}

// The private copy of the block goes with ClientClass's Cleanup, at the end of the chain.
CLN_LEVEL_HANDLER(NotebookGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(NOTEBOOK_Release, false, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(NotebookGlClientClass_Update) {
  (void)source;
  (void)block;
  NOTEBOOK_CreateFont(object);
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  return 1;
}

uint32_t NOTEBOOK_CreateFont(OBJSYS_ObjectRecord *notebook) {
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  const NotebookInterfaceData *data = GLCLN_Block<NotebookInterfaceData>(notebook, NotebookGlLevel);
  if (!data) return 0;
  if (record->Font && !PLAT_DeleteFont(record->Font)) NOTEBOOK_Report("FONT_UpdateFont, Failed to delete old font.\n");
  record->Font = 0;
  // One font height high; the outlines keep the face's own proportions at that height.
  PLAT_FontRequest request{};
  request.Height = 1;
  request.Width = 1;
  request.OutPrecision = 8;
  char face[VR_StringSize];
  NOTEBOOK_Field(data->FontName, face);
  record->Font = PLAT_CreateFont(&request, face);
  if (!record->Font) {
    NOTEBOOK_Report("FONT_UpdateFont, Failed to create font.\n");
    return 0;
  }
  // The lists are made for the output window's context: without it nothing is built.
  if (!GFX_GetDeviceContext()) {
    NOTEBOOK_Report("FONT_UpdateFont, Failed to select font.\n");
    return 0;
  }
  // Lists that could not be reserved are never written: base 0 would overwrite other lists.
  if (!record->ListBase) return 1;
  GLCLN_UseFontOutlines(record->Font, NOTEBOOK_FirstGlyph, NOTEBOOK_GlyphCount, record->ListBase + NOTEBOOK_FirstGlyph,
                        record->GlyphMetrics);
  NOTEBOOK_BuildControlLists(record->ListBase, *data);
  record->FontBuilds++;
  return 1;
}

uint32_t NOTEBOOK_DeleteFont(OBJSYS_ObjectRecord *notebook) {
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  if (!record->Font) return 1;
  const uint32_t deleted = PLAT_DeleteFont(record->Font);
  record->Font = 0;
  return deleted;
}

uint32_t NOTEBOOK_FontChanged(uint32_t handle) {
  OBJSYS_ObjectRecord *notebook = GLCLN_ObjectOfClass(handle, "NotebookGlClientClass");
  if (!notebook || !NOTEBOOK_ClassRecord) return 1;
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(notebook->handle);
  // Installed once: a second change in the same frame finds it there.
  OBJSYS_InstallUpdateCallback(&self, NOTEBOOK_ClassRecord);
  return 1;
}

uint32_t NOTEBOOK_ContentUpdate(uint32_t handle) {
  const NotebookInterfaceData *data = nullptr;
  OBJSYS_ObjectRecord *notebook = GLCLN_ObjectWithBlock(handle, "NotebookGlClientClass", NotebookGlLevel, &data);
  if (!notebook) return 1;
  NotebookGlClientClass_Record *record = NOTEBOOK_Record(notebook);
  NOTEBOOK_FreeContent(record);
  char content[VR_StringSize];
  NOTEBOOK_Field(data->Content, content);
  if (!content[0]) return 1;
  // Parsed, not evaluated: the formula shows what was written. The parser reports a failure.
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(notebook->handle);
  ISP_Expression *expression = nullptr;
  if (!ISP_ToExpression(content, &expression, &self, nullptr) || !expression) return 1;
  record->Layout = NOTEBOOK_BuildLayout(expression, &self);
  // The expression and its layout exist together or not at all.
  if (record->Layout)
    record->Content = expression;
  else
    ISP_FreeExpressionDefine(expression);
  return 1;
}

uint32_t NOTEBOOK_AllDataUpdate(uint32_t handle) {
  NOTEBOOK_ContentUpdate(handle);
  return NOTEBOOK_FontChanged(handle);
}
