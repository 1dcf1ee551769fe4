// Outline fonts as display lists, the GL client's stand-in for the system's outline-font lists: the glyphs of a platform font tessellated into triangles with the GLU tessellator, one display list a glyph, with the glyph metrics.
#pragma once
#include <cstdint>

// The glyphs of codes first to first + count - 1 of the font (a platform font handle) as the
// display lists listBase + i, lengths in cell heights of the face: each list is the glyph's
// triangles (normal (0, 0, 1), counter-clockwise seen from +z), then a translation by the glyph's
// cell increment, so that a run of lists draws a line of text. metrics[i] receives the six
// metrics of code first + i, in their order (black box width and height, origin x and y, cell
// increment x and y). A glyph that cannot be read gets a list that draws nothing and moves by
// nothing, with zero metrics. 1 when every glyph was built, else 0. On the frame thread, with
// the rendering context current; the lists go through the module's GL table (GLCLN_Gl).
uint32_t GLCLN_UseFontOutlines(uint32_t font, uint32_t first, uint32_t count, uint32_t listBase, float (*metrics)[6]);
