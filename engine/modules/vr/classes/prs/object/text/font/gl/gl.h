// The GL client of a font description: the GL font that the display module builds from its members, rebuilt at each change of a member that shapes it and released with the object, and its selection for drawing.
#pragma once
#include <cstdint>

struct FontInterfaceData;
struct GLTXT_Font;
struct GLTXT_FontParameters;
struct OBJSYS_ObjectRecord;

// The hook of the members that shape the font and of the level's UpdateAllData: the font held is
// released, and a new one is built from the face name, the height and width in pixels (cut
// toward zero) and the display module's default parameters with the members' leading, tab size,
// escapement, orientation, weight (times 1000), the three styles and the pitch (1 fixed, 2
// variable, every other value 0). A font that cannot be built is left not built, with the
// display module's messages. 1.
uint32_t FONT_ParametersUpdate(uint32_t font);
// What the rebuild asks the display module for: the parameters, and the height and width.
void FONT_GetParameters(const FontInterfaceData *data, GLTXT_FontParameters *parameters, int32_t *height,
                        int32_t *width);
// Makes the object's GL font the current one (GLTXT_SetFont). 1.
uint32_t FONT_Select(OBJSYS_ObjectRecord *font);
// The GL font of a font client object while it is built; null for another object or a font
// not built.
const GLTXT_Font *FONT_GetBuiltFont(OBJSYS_ObjectRecord *font);
