// The GL client of a sky: Startup and Cleanup with the sky list, and the conversion of the daylight model's colours to red, green and blue.
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"

#include <cmath>

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"

uint32_t EARTHSKY_XyYToRGB(const float *in, float *out) {
  const float luminance = in[0], x = in[1], y = in[2];
  if (!(y > 0.0f)) {
    out[0] = out[1] = out[2] = 0.0f;
    return 1;
  }
  const float scale = luminance * (1.0f / y);
  const float cx = x * scale, cz = (1.0f - x - y) * scale;
  const float rgb[3] = {3.240479f * cx - 1.53715f * luminance - 0.498535f * cz,
                        -0.969256f * cx + 1.875992f * luminance + 0.041556f * cz,
                        0.055648f * cx - 0.204043f * luminance + 1.057311f * cz};
  // A luminance beyond the float range (the model's pole near the horizon at low turbidities) gives
  // no colour that numbers can hold: such a direction is black, like one without chromaticity.
  if (!std::isfinite(rgb[0]) || !std::isfinite(rgb[1]) || !std::isfinite(rgb[2])) {
    out[0] = out[1] = out[2] = 0.0f;
    return 1;
  }
  for (uint32_t c = 0; c < 3; c++) out[c] = rgb[c] > 0.0f ? rgb[c] : 0.0f;
  return 1;
}

// The static mesh's Startup runs first (its geometry, states and interface data), then the sky's
// level, then the sky joins the sky list.
CLN_LEVEL_HANDLER(EarthSkyGlClientClass_Startup) {
  return GLCLN_StartupChain(
      &EarthSkyGlLevel,
      [](OBJSYS_ObjectRecord *sky) {
        EarthSkyGlClientClass_Record *record = (EarthSkyGlClientClass_Record *)sky;
        for (uint32_t i = 0; i < 5; i++) record->PerezLuminance[i] = record->PerezX[i] = record->PerezY[i] = 0.0;
        record->ZenithLuminance = record->ZenithX = record->ZenithY = 0.0;
      },
      [](OBJSYS_ObjectRecord *sky) { EARTHSKY_List.Append(sky->handle); }, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(EarthSkyGlClientClass_Cleanup) {
  return GLCLN_CleanupChain([](OBJSYS_ObjectRecord *sky) { EARTHSKY_List.DeleteElement(sky->handle); }, false, object,
                            source, classRecord, block);
}
