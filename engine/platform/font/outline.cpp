// Glyph outlines as polygons: FreeType's lines, conic and cubic arcs walked and cut into straight
// edges within a tolerance, contour by contour.
#include <algorithm>
#include <cmath>

#include "platform/font/internal.h"
#include FT_OUTLINE_H

namespace platfont {
namespace {

struct Walk {
  double Scale, Tolerance;
  std::vector<uint32_t> *Sizes;
  std::vector<float> *Points;
  size_t ContourStart = 0;  // index of the current contour's first point in Points (pairs)
  double PenX = 0.0, PenY = 0.0;
  bool Open = false;
};

void Add(Walk &w, double x, double y) {
  w.Points->push_back((float)(x * w.Scale));
  w.Points->push_back((float)(y * w.Scale));
  w.PenX = x;
  w.PenY = y;
}

// Ends the contour being walked: its closing point goes where it repeats the first, and a
// contour of fewer than three points goes altogether.
void Close(Walk &w) {
  if (!w.Open) return;
  w.Open = false;
  std::vector<float> &p = *w.Points;
  size_t count = p.size() / 2 - w.ContourStart;
  if (count > 1 && p[2 * w.ContourStart] == p[p.size() - 2] && p[2 * w.ContourStart + 1] == p.back()) {
    p.resize(p.size() - 2);
    count--;
  }
  if (count < 3) {
    p.resize(2 * w.ContourStart);
    return;
  }
  w.Sizes->push_back((uint32_t)count);
}

// The number of edges for an arc whose second derivative (in font units) is bounded as given:
// the distance of a chord from its arc is at most that bound × step² / 8.
int Steps(double secondDerivativeBound, const Walk &w) {
  const double reach = secondDerivativeBound * w.Scale / (8.0 * w.Tolerance);
  if (!(reach > 1.0)) return 1;
  return (int)std::min(256.0, std::ceil(std::sqrt(reach)));
}

int MoveTo(const FT_Vector *to, void *user) {
  Walk &w = *(Walk *)user;
  Close(w);
  w.ContourStart = w.Points->size() / 2;
  w.Open = true;
  Add(w, (double)to->x, (double)to->y);
  return 0;
}

int LineTo(const FT_Vector *to, void *user) {
  Add(*(Walk *)user, (double)to->x, (double)to->y);
  return 0;
}

int ConicTo(const FT_Vector *control, const FT_Vector *to, void *user) {
  Walk &w = *(Walk *)user;
  const double x0 = w.PenX, y0 = w.PenY, x1 = (double)control->x, y1 = (double)control->y, x2 = (double)to->x,
               y2 = (double)to->y;
  // B'' = 2 (p0 - 2 p1 + p2) everywhere.
  const int n = Steps(2.0 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), w);
  for (int i = 1; i <= n; i++) {
    const double t = (double)i / n, s = 1.0 - t;
    Add(w, s * s * x0 + 2 * s * t * x1 + t * t * x2, s * s * y0 + 2 * s * t * y1 + t * t * y2);
  }
  return 0;
}

int CubicTo(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
  Walk &w = *(Walk *)user;
  const double x0 = w.PenX, y0 = w.PenY, x1 = (double)c1->x, y1 = (double)c1->y, x2 = (double)c2->x,
               y2 = (double)c2->y, x3 = (double)to->x, y3 = (double)to->y;
  // B'' = 6 ((1 - t) (p0 - 2 p1 + p2) + t (p1 - 2 p2 + p3)), bounded by 6 × the larger of the two.
  const double a = std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), b = std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3);
  const int n = Steps(6.0 * std::max(a, b), w);
  for (int i = 1; i <= n; i++) {
    const double t = (double)i / n, s = 1.0 - t;
    const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
    Add(w, k0 * x0 + k1 * x1 + k2 * x2 + k3 * x3, k0 * y0 + k1 * y1 + k2 * y2 + k3 * y3);
  }
  return 0;
}

}  // namespace

bool FlattenOutline(const FT_Outline &outline, double scale, double tolerance, std::vector<uint32_t> &sizes,
                    std::vector<float> &points) {
  sizes.clear();
  points.clear();
  Walk walk{scale, tolerance, &sizes, &points};
  const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(const_cast<FT_Outline *>(&outline), &funcs, &walk)) {
    sizes.clear();
    points.clear();
    return false;
  }
  Close(walk);
  return true;
}

}  // namespace platfont
