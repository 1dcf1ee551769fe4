// The GL client of a text: Startup and Cleanup with the text list and "Content", the font that its "Font" names, the placement of its text at an anchor in window pixels, and its draw in the render pass's text layer.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct GLTXT_Font;
struct OBJSYS_ObjectRecord;

// The "Font" hook, also the level's UpdateAllData hook: the object that the path names, resolved
// from the text client itself, becomes the text's font object; an empty path or one that names
// nothing leaves it without one. 1.
uint32_t TEXT_FontChanged(uint32_t text);
// The font the text is drawn with: the GL font of its font object while that object is a font
// client of this machine whose font is built, else the display module's default font.
const GLTXT_Font *TEXT_GetFont(OBJSYS_ObjectRecord *text);

// x moved to the nearest multiple of step, halves upwards, on either side of zero (-12.5 goes to
// -12, 12.5 to 13); x itself for a step of 0 or one that is not finite. The step's sign is not
// read.
double TEXT_SnapToStep(double x, double step);
// The shift of a text w wide and h high, in a font of that ascent, by the alignment code: bits 0
// and 1 horizontally (2 ends the text at the anchor, 3 centres it, 0 and 1 start it there), bits
// 2 and 3 vertically (4 top, 8 bottom, 12 centred, 0 the first base line at the anchor).
void TEXT_AlignmentShift(uint32_t alignment, double w, double h, double ascent, double *dx, double *dy);

// Places and prints the text in the current context, whose model-view matrix maps window pixels:
// its base point the anchor moved by "Offset", clipped to its window, shifted by its alignment
// and moved by "TextPosition" after "TextVelocity" was added to it, snapped to "PixelFractional",
// with the glyphs scaled by (scaleX, scaleY). Writes "TextSize" and "TextPosition" into the block
// in use (a server's of this machine in place). The units are the pixels of one text unit. 1; 0
// for an object that is no text with a block.
uint32_t TEXT_PlaceText(OBJSYS_ObjectRecord *text, double anchorX, double anchorY, double unitX, double unitY,
                        double scaleX, double scaleY);
// The draw table's TextDraw: a text not culled, of a group the camera sees and in front of it
// (its origin projects to a depth from 0 to 1), placed at its origin's window position in its
// colour, with the units of the view and its own "TextScaling". 1.
uint32_t TEXT_Draw(OBJSYS_ObjectRecord *text, GLCLN_RenderView *view);
