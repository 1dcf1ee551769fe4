// The font unit's steps shared between its files: a FreeType outline flattened into closed
// contours of straight edges.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

namespace platfont {

// The contours of the outline with every coordinate multiplied by scale (the y axis kept up),
// each curve cut into edges that stay within tolerance (in scaled units) of it. A contour's last
// point is dropped where it repeats its first, and a contour left with fewer than three points
// is left out. sizes and points are filled anew. false when FreeType cannot walk the outline.
bool FlattenOutline(const FT_Outline &outline, double scale, double tolerance, std::vector<uint32_t> &sizes,
                    std::vector<float> &points);

}  // namespace platfont
