// The draw of a notebook in the render pass: its view test, placement, fog switch and material, then its plain text or its layout's boxes (texts, fraction bars, brackets and commas, outlines) through its outline-font lists.
#include <GL/gl.h>

#include <cstring>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/field.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"

namespace {

void NOTEBOOK_CallText(const char *text) {
  const size_t length = std::strlen(text);
  if (length) GLCLN_Gl.CallLists((int32_t)length, GL_UNSIGNED_BYTE, text);
}

void NOTEBOOK_DrawTree(const NotebookBox *box, bool outlines) {
  if (outlines) NOTEBOOK_DrawBoundingBox(box);
  if (box->Text) {
    NOTEBOOK_DrawBoxText(box);
    return;
  }
  if (NOTEBOOK_IsFraction(box->Expression) && box->Children.Count == 2)
    NOTEBOOK_DrawFractionBar(box);
  else
    NOTEBOOK_DrawBrackets(box);
  for (uint32_t i = 0; i < box->Children.Count; i++) NOTEBOOK_DrawTree(box->Children.Data[i], outlines);
}

}  // namespace

uint32_t NOTEBOOK_Draw(OBJSYS_ObjectRecord *notebook, GLCLN_RenderView *view) {
  if (!notebook || !view || !CLN_IsOfClass(notebook, "NotebookGlClientClass")) return 1;
  const NotebookGlClientClass_Record *record = (const NotebookGlClientClass_Record *)notebook;
  const NotebookInterfaceData *data = GLCLN_Block<NotebookInterfaceData>(notebook, NotebookGlLevel);
  // Without its lists a notebook has nothing to draw with: list base 0 would call other lists.
  if (!data || !record->ListBase) return 1;
  float world[16];
  if (OBJECT_ViewConeTest(notebook, world, view) < 0.0f) return 1;
  glPushAttrib(GL_ENABLE_BIT);
  if (!record->Object.Fogging && glIsEnabled(GL_FOG)) glDisable(GL_FOG);
  glMatrixMode(GL_MODELVIEW);
  GLCLN_Gl.PushMatrix();
  float columns[16];
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) columns[c * 4 + r] = world[r * 4 + c];
  glMultMatrixf(columns);
  // Pass 0 of the first material, whatever the view's materials say; further passes are not drawn.
  if (OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(notebook, 0, "MaterialGlClientClass")) {
    uint32_t passes = 0;
    MATERIAL_TextureSetup setup{};
    float ior = 0.0f;
    MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior);
    // The bitmaps may leave the texture matrix current.
    glMatrixMode(GL_MODELVIEW);
  }
  GLCLN_Gl.ListBase(record->ListBase);
  if (record->Layout) {
    NOTEBOOK_DrawBox(record->Layout, notebook);
  } else {
    char text[VR_StringSize];
    NOTEBOOK_Field(data->Text, text);
    GLCLN_Gl.PushMatrix();
    NOTEBOOK_CallText(text);
    GLCLN_Gl.PopMatrix();
  }
  GLCLN_Gl.PopMatrix();
  glPopAttrib();
  return 1;
}

void NOTEBOOK_DrawBox(NotebookBox *box, OBJSYS_ObjectRecord *notebook) {
  const NotebookInterfaceData *data = GLCLN_Block<NotebookInterfaceData>(notebook, NotebookGlLevel);
  if (box && data) NOTEBOOK_DrawTree(box, data->BoundingBoxes != 0);
}

void NOTEBOOK_DrawBoundingBox(const NotebookBox *box) {
  GLCLN_Gl.Begin(GL_LINE_LOOP);
  GLCLN_Gl.Vertex2f(box->X, box->Y);
  GLCLN_Gl.Vertex2f(box->X + box->Width, box->Y);
  GLCLN_Gl.Vertex2f(box->X + box->Width, box->Y - box->Height);
  GLCLN_Gl.Vertex2f(box->X, box->Y - box->Height);
  GLCLN_Gl.End();
}

// The first line's baseline lies 0.75 below the box's top; line feeds step by "LineSpace".
void NOTEBOOK_DrawBoxText(const NotebookBox *box) {
  GLCLN_Gl.PushMatrix();
  GLCLN_Gl.Translatef(box->X, box->Y - 0.75f, 0.0f);
  GLCLN_Gl.PushMatrix();
  NOTEBOOK_CallText(box->Text);
  GLCLN_Gl.PopMatrix();
  GLCLN_Gl.PopMatrix();
}

// Only the glyphs: "[" after the head, ", " between the arguments, "]" after the last, spaced
// by the argument boxes' widths; the arguments are drawn at their own places by the recursion.
void NOTEBOOK_DrawBrackets(const NotebookBox *box) {
  const MEM_SArrayClass<NotebookBox *> &children = box->Children;
  const float head = children.Count ? children.Data[0]->Width : 0.0f;
  GLCLN_Gl.PushMatrix();
  GLCLN_Gl.Translatef(box->X + head + 0.1f, box->Y - 0.25f - 0.5f * box->Height, 0.0f);
  GLCLN_Gl.CallLists(1, GL_UNSIGNED_BYTE, "[");
  for (uint32_t i = 1; i < children.Count; i++) {
    if (i > 1) GLCLN_Gl.CallLists(2, GL_UNSIGNED_BYTE, ", ");
    GLCLN_Gl.Translatef(children.Data[i]->Width, 0.0f, 0.0f);
  }
  GLCLN_Gl.CallLists(1, GL_UNSIGNED_BYTE, "]");
  GLCLN_Gl.PopMatrix();
}

void NOTEBOOK_DrawFractionBar(const NotebookBox *box) {
  const float bar = box->Y - 0.2f - box->Children.Data[0]->Height;
  GLCLN_Gl.Begin(GL_LINES);
  GLCLN_Gl.Vertex2f(box->X, bar);
  GLCLN_Gl.Vertex2f(box->X + box->Width, bar);
  GLCLN_Gl.End();
}
