// The submerged part of a body's faces below a height field: the per-face columns, summed, for any way of computing the heights.
#pragma once
#include <cstdint>

#include "modules/math/scalar.h"
#include "modules/physics/physics.h"

// What the faces of one body give below the surface: the submerged volume Vs, its x and y
// moments and the sum of the surface speeds sampled at the faces' third vertices.
struct HYDRO_SurfaceSums {
  double Volume = 0.0;
  double MomentX = 0.0;
  double MomentY = 0.0;
  double Speed = 0.0;
};

namespace hydro_surface {

inline double CrossZ(const float *a, const float *b) { return (double)a[0] * b[1] - (double)a[1] * b[0]; }

// The face's column (sign +1) or its removal (-1): volume w and its centre's x, y.
inline void Add(HYDRO_SurfaceSums *sums, double sign, double w, double x, double y) {
  MTH_IndeterminateTrap(&w);
  sums->Volume += sign * w;
  sums->MomentX += sign * w * x;
  sums->MomentY += sign * w * y;
}

// The prism between the whole face and the surface, D the sum of the three depths.
inline void FullColumn(HYDRO_SurfaceSums *sums, double sign, const PHYSICS_Face &face, const double d[3], double D) {
  const float *q0 = face.Vertex[0], *e0 = face.Edge[0], *e2 = face.Edge[2];
  const double w = CrossZ(face.Edge[1], e0) * D / 6.0;
  const double alpha = (d[1] + D) / (4.0 * D), beta = (d[2] + D) / (4.0 * D);
  Add(sums, sign, w, q0[0] + alpha * e0[0] - beta * e2[0], q0[1] + alpha * e0[1] - beta * e2[1]);
}

// The small triangle that the surface cuts off at vertex a, with the column between it and the
// surface.
inline void CornerColumn(HYDRO_SurfaceSums *sums, double sign, const PHYSICS_Face &face, const double d[3], int a) {
  const int b = (a + 1) % 3, c = (a + 2) % 3;
  const double tb = d[a] / (d[a] - d[b]), tc = d[a] / (d[a] - d[c]);
  const float *qa = face.Vertex[a], *ea = face.Edge[a], *ec = face.Edge[c];
  const double w = CrossZ(face.Edge[b], ea) * tb * tc * d[a] / 6.0;
  Add(sums, sign, w, qa[0] + tb / 4.0 * ea[0] - tc / 4.0 * ec[0], qa[1] + tb / 4.0 * ea[1] - tc / 4.0 * ec[1]);
}

// By the mask of the vertices above the surface (bit k: vertex k): the vertex alone on its side
// and whether it is the one above.
struct Lone {
  int Vertex;
  bool Above;
};
constexpr Lone LoneVertex[8] = {{0, false}, {0, true}, {1, true}, {2, false},
                                {2, true},  {1, false}, {0, false}, {0, false}};

}  // namespace hydro_surface

// Sums the columns of the faces below the surface whose origin is p; height(x, y, &h) and
// speed(x, y, &s) give the surface's height above p.z and its vertical speed at (x, y) relative
// to p, and answer false when they cannot: then the sums are abandoned (false).
template <class Height, class Speed>
bool HYDRO_SumSurfaceFaces(const PHYSICS_Face *faces, uint32_t count, const double p[3], Height &height, Speed &speed,
                           HYDRO_SurfaceSums *sums) {
  using namespace hydro_surface;
  for (uint32_t i = 0; i < count; i++) {
    const PHYSICS_Face &face = faces[i];
    double d[3];
    uint32_t mask = 0;
    for (int k = 0; k < 3; k++) {
      const float *q = face.Vertex[k];
      double h;
      if (!height(q[0] - p[0], q[1] - p[1], &h)) return false;
      d[k] = p[2] + h - q[2];
      if (d[k] < 0.0) mask |= 1u << k;
    }
    double s;
    if (!speed(face.Vertex[2][0] - p[0], face.Vertex[2][1] - p[1], &s)) return false;
    sums->Speed += s;
    if (mask == 7) continue;
    const double D = d[0] + d[1] + d[2];
    if (mask == 0) {
      if (!(D > 0.0)) continue;
      FullColumn(sums, 1.0, face, d, D);
    } else if (!LoneVertex[mask].Above) {
      CornerColumn(sums, 1.0, face, d, LoneVertex[mask].Vertex);
    } else {
      if (D != 0.0) FullColumn(sums, 1.0, face, d, D);
      CornerColumn(sums, -1.0, face, d, LoneVertex[mask].Vertex);
    }
    double zMoment = 0.0;
    MTH_IndeterminateTrap(&sums->MomentX);
    MTH_IndeterminateTrap(&sums->MomentY);
    MTH_IndeterminateTrap(&zMoment);
  }
  return true;
}
