// The GL client of a font description: Startup and Cleanup with its GL font, the rebuild from its members, and the font's selection for drawing.
#include "modules/vr/classes/prs/object/text/font/gl/gl.h"

#include <cmath>
#include <cstring>

#include "modules/glclient/levels.h"
#include "modules/opengl/text/text.h"

namespace {

FontGlClientClass_Record *FONT_Record(OBJSYS_ObjectRecord *font) { return (FontGlClientClass_Record *)font; }

// A member value as a 32-bit integer, cut toward zero; NaN and what lies outside the range give
// -2147483648.
int32_t FONT_Truncate(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return (int32_t)value;
}

void FONT_Release(FontGlClientClass_Record *record) {
  if (!record->GlFont.listBase) return;
  GLTXT_ReleaseFont(&record->GlFont);
  record->GlFont.listBase = 0;
}

}  // namespace

void FONT_GetParameters(const FontInterfaceData *data, GLTXT_FontParameters *parameters, int32_t *height,
                        int32_t *width) {
  *parameters = *GLTXT_GetDefaultFontParameters();
  parameters->lineSpacing = data->Leading;
  parameters->tabSpaces = data->TabSize;
  parameters->escapement = FONT_Truncate(data->Escapement);
  parameters->orientation = FONT_Truncate(data->Orientation);
  // The product in single precision, as the member holds it: 0.7 asks for 700, not 699.
  parameters->weight = FONT_Truncate(data->Weight * 1000.0f);
  parameters->italic = data->Italic ? 1 : 0;
  parameters->underline = data->Underline ? 1 : 0;
  parameters->strikeOut = data->StrikeOut ? 1 : 0;
  parameters->pitchAndFamily = data->Pitch == 1 || data->Pitch == 2 ? data->Pitch : 0;
  *height = FONT_Truncate(data->Height);
  *width = FONT_Truncate(data->Width);
}

uint32_t FONT_ParametersUpdate(uint32_t handle) {
  OBJSYS_ObjectRecord *font = GLCLN_ObjectOfClass(handle, "FontGlClientClass");
  const FontInterfaceData *data = font ? GLCLN_Block<FontInterfaceData>(font, FontGlLevel) : nullptr;
  if (!data) return 1;
  FontGlClientClass_Record *record = FONT_Record(font);
  FONT_Release(record);
  GLTXT_FontParameters parameters;
  int32_t height = 0, width = 0;
  FONT_GetParameters(data, &parameters, &height, &width);
  // The field holds at most 255 characters; a copy of another machine's may lack its zero.
  char face[VR_StringSize];
  std::memcpy(face, data->FontName, sizeof(face));
  face[sizeof(face) - 1] = '\0';
  if (!GLTXT_CreateFont(&record->GlFont, face, height, width, &parameters)) record->GlFont.listBase = 0;
  return 1;
}

uint32_t FONT_Select(OBJSYS_ObjectRecord *font) {
  if (const GLTXT_Font *built = FONT_GetBuiltFont(font)) GLTXT_SetFont(built);
  return 1;
}

const GLTXT_Font *FONT_GetBuiltFont(OBJSYS_ObjectRecord *font) {
  if (!font || !CLN_IsOfClass(font, "FontGlClientClass")) return nullptr;
  const GLTXT_Font &built = FONT_Record(font)->GlFont;
  return built.listBase ? &built : nullptr;
}

// The font is built by the first full update, not here.
CLN_LEVEL_HANDLER(FontGlClientClass_Startup) {
  return GLCLN_StartupChain(
      &FontGlLevel, [](OBJSYS_ObjectRecord *font) { FONT_Record(font)->GlFont.listBase = 0; }, nullptr, object,
      source, classRecord, block);
}

CLN_LEVEL_HANDLER(FontGlClientClass_Cleanup) {
  return GLCLN_CleanupChain([](OBJSYS_ObjectRecord *font) { FONT_Release(FONT_Record(font)); }, false, object, source,
                            classRecord, block);
}
