// The GL client of a sky: a static mesh whose vertex colours the sky update computes from the daylight model, with the colour conversion of the model's values.
#pragma once
#include <cstdint>

// Linear red, green and blue (Rec. 709 primaries, D65 white) of a colour given as luminance Y and
// chromaticity x, y (in: Y, x, y): a component below 0 becomes 0, none is limited above; a
// chromaticity y of 0 or below (or one that is not a number) gives black. 1.
uint32_t EARTHSKY_XyYToRGB(const float *in, float *out);
