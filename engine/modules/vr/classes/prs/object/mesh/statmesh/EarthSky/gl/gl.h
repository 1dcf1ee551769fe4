// The GL client of a sky: a static mesh whose vertex colours the sky update computes from the daylight model, with the colour conversion of the model's values.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// Linear red, green and blue (Rec. 709 primaries, D65 white) of a colour given as luminance Y and
// chromaticity x, y (in: Y, x, y): a component below 0 becomes 0, none is limited above; a
// chromaticity y of 0 or below (or one that is not a number) gives black. 1.
uint32_t EARTHSKY_XyYToRGB(const float *in, float *out);

// The sky's frame: its 18 coefficients rewritten from Turbidity and SolarPosition (the server's
// values as they are now), the radiosity of every vertex of its radiosity records set from the
// daylight model in the vertex's direction from the sky's origin (red, green and blue; the fourth
// value kept), and GlobalEmission the mean of those colours with 1.0 behind it, black when no
// vertex was coloured. A sky without its block to read is left as it was. 1.
uint32_t EARTHSKY_Update(OBJSYS_ObjectRecord *sky);
// The same for a handle of the sky list (the frame table's entry); nothing for one of no sky. 1.
uint32_t EARTHSKY_UpdateHandle(uint32_t sky);
