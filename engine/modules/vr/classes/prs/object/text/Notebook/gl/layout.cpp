// The formula layout of a notebook: the box tree of a parsed expression (fractions, texts of atoms, applications with brackets and commas), measured with the notebook's glyph metrics in font heights, every sum in 32-bit floats.
#include <algorithm>
#include <new>

#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/glclient/levels.h"
#include "modules/isp/isp.h"
#include "modules/isp/symbolid/ids.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"

namespace {

NotebookBox *NOTEBOOK_NewBox(NotebookBox *parent) {
  void *memory = MEM_OperatorNew(sizeof(NotebookBox));
  if (!memory) return nullptr;
  NotebookBox *box = new (memory) NotebookBox();
  box->Parent = parent;
  return box;
}

// The expression laid out into a new box appended to the parent's children; null, with nothing
// of it left, when the box cannot be made or appended.
NotebookBox *NOTEBOOK_LayoutChild(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *parent) {
  NotebookBox *child = NOTEBOOK_NewBox(parent);
  if (!child) return nullptr;
  if (!NOTEBOOK_LayoutBox(expression, context, child) || !parent->Children.Append(child)) {
    NOTEBOOK_FreeBox(child);
    return nullptr;
  }
  return child;
}

}  // namespace

NotebookBox *NOTEBOOK_BuildLayout(ISP_Expression *expression, OBJSYS_ObjectIdClass *context) {
  NotebookBox *root = NOTEBOOK_NewBox(nullptr);
  if (!root) return nullptr;
  if (!NOTEBOOK_LayoutBox(expression, context, root)) {
    NOTEBOOK_FreeBox(root);
    return nullptr;
  }
  NOTEBOOK_PlaceBoxes(root);
  return root;
}

uint32_t NOTEBOOK_IsFraction(const ISP_Expression *expression) {
  return expression && ISP_HasHeadId(expression, ISP_IdDivide) && expression->Args && expression->Args->Next;
}

uint32_t NOTEBOOK_LayoutBox(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box) {
  for (uint32_t i = 0; i < box->Children.Count; i++) NOTEBOOK_FreeBox(box->Children.Data[i]);
  box->Children.Release();
  if (box->Text) MEM_FreeMem(&box->Text);
  box->Text = nullptr;
  box->Expression = expression;
  box->X = box->Y = box->Width = box->Height = 0.0f;
  if (!expression) return 0;
  if (NOTEBOOK_IsFraction(expression)) return NOTEBOOK_LayoutFraction(expression, context, box);
  if (NOTEBOOK_LayoutAtom(expression, context, box)) return 1;
  // An atom whose text could not be kept is left out, not shown as an application of its type.
  if (ISP_IsAtom(expression)) return 0;
  return NOTEBOOK_LayoutApplication(expression, context, box);
}

uint32_t NOTEBOOK_LayoutFraction(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box) {
  ISP_Expression *a = expression->Args, *b = a ? a->Next : nullptr;
  if (!b) return 0;
  NotebookBox *n = NOTEBOOK_LayoutChild(a, context, box);
  NotebookBox *d = n ? NOTEBOOK_LayoutChild(b, context, box) : nullptr;
  if (!d) return 0;
  const float widest = std::max(n->Width, d->Width);
  const float w = widest + 0.2f;
  const float h = n->Height + d->Height + 0.4f;
  n->X = (w - n->Width) * 0.5f;
  n->Y = -0.1f;
  d->X = (w - d->Width) * 0.5f;
  d->Y = -0.3f - n->Height;
  box->Width = w;
  box->Height = h;
  return 1;
}

uint32_t NOTEBOOK_LayoutAtom(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box) {
  GUI_StringClass builder;
  if (!ISP_AtomToString(expression, context, &builder, "")) return 0;
  box->Text = STR_StringDup(builder.GetData() ? builder.GetData() : "");
  if (!box->Text) return 0;
  float size[2];
  NOTEBOOK_MeasureText(box->Text, context, size);
  box->Width = size[0];
  box->Height = size[1];
  return 1;
}

uint32_t NOTEBOOK_LayoutApplication(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box) {
  NotebookBox *head = NOTEBOOK_LayoutChild(expression->Head, context, box);
  if (!head) return 0;
  // An argument whose box cannot be made is left out; the others keep their places.
  for (ISP_Expression *argument = expression->Args; argument; argument = argument->Next)
    NOTEBOOK_LayoutChild(argument, context, box);
  const MEM_SArrayClass<NotebookBox *> &children = box->Children;
  float tallest = 0.0f;
  for (uint32_t i = 0; i < children.Count; i++) tallest = std::max(tallest, children.Data[i]->Height);
  const float h = tallest + 0.2f;
  for (uint32_t i = 0; i < children.Count; i++) children.Data[i]->Y = (h - children.Data[i]->Height) * -0.5f;
  // The head stands 0.1 in from the left edge, and "[" follows it: the arguments and the width
  // count that inset, so that the draw's "[" after the head never covers the first argument.
  head->X = 0.1f;
  const float comma = NOTEBOOK_TextWidth(", ", context);
  float cursor = head->X + head->Width + NOTEBOOK_TextWidth("[", context);
  for (uint32_t i = 1; i < children.Count; i++) {
    NotebookBox *argument = children.Data[i];
    argument->X = i == 1 ? cursor : cursor + comma;
    cursor = i == 1 ? cursor + argument->Width : cursor + argument->Width + comma;
  }
  box->Width = cursor + NOTEBOOK_TextWidth("]", context);
  box->Height = h;
  return 1;
}

uint32_t NOTEBOOK_MeasureText(const char *text, OBJSYS_ObjectIdClass *context, float size[2]) {
  OBJSYS_ObjectRecord *notebook = context && OBJSYS_IsObjectIdLocal(*context)
                                      ? GLCLN_ObjectOfClass(context->handle, "NotebookGlClientClass")
                                      : nullptr;
  const NotebookGlClientClass_Record *record = (const NotebookGlClientClass_Record *)notebook;
  float width = 0.0f, height = 1.0f, line = 0.0f;
  for (const unsigned char *c = (const unsigned char *)(text ? text : ""); *c; ++c) {
    if (*c == 10 || *c == 13) {
      if (*c == 10) height += 1.0f;
      width = std::max(width, line);
      line = 0.0f;
    } else if (*c >= NOTEBOOK_FirstGlyph && *c < NOTEBOOK_FirstGlyph + NOTEBOOK_GlyphCount && record) {
      // Every character that has a glyph list is measured, 128 to 254 as well.
      line += record->GlyphMetrics[*c - NOTEBOOK_FirstGlyph][4];
    }
  }
  size[0] = std::max(width, line);
  size[1] = height;
  return 1;
}

float NOTEBOOK_TextWidth(const char *text, OBJSYS_ObjectIdClass *context) {
  float size[2];
  NOTEBOOK_MeasureText(text, context, size);
  return size[0];
}

uint32_t NOTEBOOK_FreeBox(NotebookBox *box) {
  if (!box) return 1;
  for (uint32_t i = 0; i < box->Children.Count; i++) NOTEBOOK_FreeBox(box->Children.Data[i]);
  if (box->Text) MEM_FreeMem(&box->Text);
  box->Text = nullptr;
  NOTEBOOK_DeleteBox(box, 1);
  return 1;
}

void NOTEBOOK_DestroyBox(NotebookBox *box) { box->Children.Release(); }

void NOTEBOOK_DeleteBox(NotebookBox *box, uint32_t flags) {
  NOTEBOOK_DestroyBox(box);
  if (!(flags & 1)) return;
  box->~NotebookBox();
  MEM_OperatorDelete(box);
}

void NOTEBOOK_PlaceBoxes(NotebookBox *box) {
  for (uint32_t i = 0; i < box->Children.Count; i++) {
    NotebookBox *child = box->Children.Data[i];
    child->X += box->X;
    child->Y += box->Y;
    NOTEBOOK_PlaceBoxes(child);
  }
}
