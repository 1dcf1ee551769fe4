// The GL client of a notebook: its Startup, Cleanup and deferred Update with the notebook list, its outline font and the 272 display lists that draw all of its text, its "Content" parsed and laid out as a formula of boxes, and its draw in the render pass.
//
// Lengths are in font heights: one line of text is 1.0 high. Everything here runs on the frame
// thread, where the rendering context is current.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"

struct GLCLN_RenderView;
struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// One box of a notebook's layout. A box covers x to x + Width and Y down to Y - Height. While
// the tree is laid out a child's position is relative to its parent's top left corner; once it
// is built every position is absolute, the root at (0, 0). A text box (an atom) holds its printed
// form and no children; a fraction (head Divide, two arguments) holds the numerator's and the
// denominator's boxes; any other expression h[a1, ..., an] holds the head's box, then one box per
// argument.
struct NotebookBox {
  float X, Y, Width, Height;
  ISP_Expression *Expression;  // the part of the content this box shows; not owned
  char *Text;                  // the printed atom, owned; null for a compound box
  NotebookBox *Parent;         // null for the root
  MEM_SArrayClass<NotebookBox *> Children;  // owned, in layout order
};

// The class's handlers: Startup (the lists reserved, the font built, the object entered into
// the notebook list), Cleanup (all of it released, the content and layout included) and Update
// (the deferred rebuild of the font and its lists, once). Each answers 1, but a Startup that a
// parent class refuses answers the refusal.
uint32_t NotebookGlClientClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// Builds the notebook's font from "FontName", one font height high (a name no face has gets
// fontconfig's substitute), and its display lists: base + 32 to base + 254 the outline glyphs of
// characters 32 to 254, each advancing by its cell increment, with their metrics; base + 9 (tab)
// a step of "TabSpace" to the right, base + 10 (line feed) the line's start "LineSpace" lower,
// base + 13 (carriage return) the line's start; the other control lists empty. A font the object
// had before is deleted first. 1, or 0 after "FONT_UpdateFont, Failed to create font.\n" (no
// list rebuilt) or "FONT_UpdateFont, Failed to select font.\n" (no output window: no list
// rebuilt); an old font that cannot be deleted is reported and dropped.
uint32_t NOTEBOOK_CreateFont(OBJSYS_ObjectRecord *notebook);
// Deletes the notebook's font: the deletion's result, or 1 when it has none.
uint32_t NOTEBOOK_DeleteFont(OBJSYS_ObjectRecord *notebook);

// The hooks, each with the client's handle, 1. "FontName", "LineSpace" and "TabSpace": the
// font and its lists are built again by the object's Update in the next frame's update pass,
// once however many changes came. "Content": NOTEBOOK_ContentUpdate. UpdateAllData: the content,
// then the font change.
uint32_t NOTEBOOK_FontChanged(uint32_t notebook);
uint32_t NOTEBOOK_ContentUpdate(uint32_t notebook);
uint32_t NOTEBOOK_AllDataUpdate(uint32_t notebook);

// The layout. context is the notebook's own local id: its glyph metrics measure the texts.
// The box tree of the expression, positions absolute with the root at (0, 0); null when the root
// cannot be made. A box that cannot be made (memory) leaves its subtree out; a fraction or an
// application whose numerator, denominator or head cannot be made is left out itself.
NotebookBox *NOTEBOOK_BuildLayout(ISP_Expression *expression, OBJSYS_ObjectIdClass *context);
// 1 when the expression is laid out as a fraction: its head is the symbol Divide and it has two
// arguments or more (a Divide with fewer is an application).
uint32_t NOTEBOOK_IsFraction(const ISP_Expression *expression);
// Lays the expression out into the box (emptied first): a fraction for Divide with two arguments
// or more, a text box for what prints as an atom, an application otherwise. 1, or 0 when it
// cannot be made.
uint32_t NOTEBOOK_LayoutBox(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box);
// Numerator over denominator, centred, 0.1 free on every side and 0.2 between the two. 1 or 0.
uint32_t NOTEBOOK_LayoutFraction(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box);
// The printed atom as the box's text, measured. 1; 0 for what does not print as an atom and
// when the text cannot be kept.
uint32_t NOTEBOOK_LayoutAtom(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box);
// The head 0.1 from the left, "[" after it, the arguments separated by ", ", then "]", all
// centred on one line 0.2 higher than the highest. 1 or 0.
uint32_t NOTEBOOK_LayoutApplication(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, NotebookBox *box);
// Width and height of a text in the notebook's font: 1.0 a line (a line feed adds 1.0, a
// carriage return starts the line again), each character 32 to 254 its advance, the others
// nothing; the widest line. 1.
uint32_t NOTEBOOK_MeasureText(const char *text, OBJSYS_ObjectIdClass *context, float size[2]);
float NOTEBOOK_TextWidth(const char *text, OBJSYS_ObjectIdClass *context);
// Frees the box with its whole subtree: the children first, in order, then the text, the child
// array and the box. 1.
uint32_t NOTEBOOK_FreeBox(NotebookBox *box);
// Releases the storage of the box's child array (the children are their owner's to free).
void NOTEBOOK_DestroyBox(NotebookBox *box);
// NOTEBOOK_DestroyBox, then, when bit 0 of flags is set, the box itself.
void NOTEBOOK_DeleteBox(NotebookBox *box, uint32_t flags);
// Makes the positions below the box absolute: each child gets its parent's position added, from
// the top down.
void NOTEBOOK_PlaceBoxes(NotebookBox *box);

// The draw table's NotebookDraw: a notebook that the view does not reject is drawn at its world
// matrix with its first material's pass 0: its layout when it has one, else its "Text" from its
// origin. 1.
uint32_t NOTEBOOK_Draw(OBJSYS_ObjectRecord *notebook, GLCLN_RenderView *view);
// A box and, below it, its children: its outline first when "BoundingBoxes" is set, then its
// text, or the fraction bar, or the brackets and commas of an application.
void NOTEBOOK_DrawBox(NotebookBox *box, OBJSYS_ObjectRecord *notebook);
void NOTEBOOK_DrawBoundingBox(const NotebookBox *box);
void NOTEBOOK_DrawBoxText(const NotebookBox *box);
void NOTEBOOK_DrawBrackets(const NotebookBox *box);
void NOTEBOOK_DrawFractionBar(const NotebookBox *box);
