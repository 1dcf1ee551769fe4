// The sky's update of each frame: the coefficients of the daylight model from the turbidity and the sun's position, every vertex's radiosity from the luminance and chromaticity in its direction, and the sky's mean colour.
#include <cmath>

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/math/transform.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace {

constexpr double EARTHSKY_Pi = 3.141592653589793;
// Luminance to the model's unit of radiosity: close to 1 / 0.683, kept as the sky has always used it.
constexpr double EARTHSKY_LuminanceScale = 1.4641288433382138;

// The Perez coefficients A to E as a T + b, for the luminance Y and the chromaticities x and y.
constexpr double EARTHSKY_PerezY[5][2] = {
    {0.1787, -1.4630}, {-0.3554, 0.4275}, {-0.0227, 5.3251}, {0.1206, -2.5771}, {-0.0670, 0.3703}};
constexpr double EARTHSKY_PerezX[5][2] = {
    {-0.0193, -0.2592}, {-0.0665, 0.0008}, {-0.0004, 0.2125}, {-0.0641, -0.8989}, {-0.0033, 0.0452}};
constexpr double EARTHSKY_PerezYc[5][2] = {
    {-0.0167, -0.2608}, {-0.0950, 0.0092}, {-0.0079, 0.2102}, {-0.0441, -1.6537}, {-0.0109, 0.0529}};

void EARTHSKY_Coefficients(const double table[5][2], double t, double *out) {
  for (uint32_t k = 0; k < 5; k++) out[k] = table[k][0] * t + table[k][1];
}

// F(theta, gamma) = (1 + A exp(B / cos theta)) (1 + C exp(D gamma) + E cos^2 gamma).
double EARTHSKY_Perez(const double *k, double cosTheta, double gamma, double cosGamma) {
  return (1.0 + k[0] * std::exp(k[1] / cosTheta)) * (1.0 + k[2] * std::exp(k[3] * gamma) + k[4] * cosGamma * cosGamma);
}

// The angle of a cosine, the cosine first held to [-1, 1]: a normalised float vector may give a
// dot product a rounding beyond 1.
double EARTHSKY_Angle(double cosine) { return std::acos(cosine > 1.0 ? 1.0 : cosine < -1.0 ? -1.0 : cosine); }

// A chromaticity held to [0, 1]; one that is not a number becomes 0.
float EARTHSKY_Unit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

}  // namespace

uint32_t EARTHSKY_Update(OBJSYS_ObjectRecord *object) {
  EarthSkyGlClientClass_Record *sky = (EarthSkyGlClientClass_Record *)object;
  const EarthSkyInterfaceData *data = GLCLN_Block<EarthSkyInterfaceData>(object, EarthSkyGlLevel);
  if (!data) return 1;
  const double t = data->Turbidity, thetaS = data->SolarPosition[0], phiS = data->SolarPosition[1];
  EARTHSKY_Coefficients(EARTHSKY_PerezY, t, sky->PerezLuminance);
  EARTHSKY_Coefficients(EARTHSKY_PerezX, t, sky->PerezX);
  EARTHSKY_Coefficients(EARTHSKY_PerezYc, t, sky->PerezY);
  const double chi = (4.0 / 9.0 - t / 120.0) * (EARTHSKY_Pi - 2.0 * thetaS);
  const double t2 = t * t, s2 = thetaS * thetaS, s3 = s2 * thetaS;
  sky->ZenithLuminance = (4.0453 * t - 4.9710) * std::tan(chi) - 0.2155 * t + 2.4192;
  sky->ZenithX = (0.00166 * t2 - 0.02903 * t + 0.11693) * s3 + (-0.00375 * t2 + 0.06377 * t - 0.21196) * s2 +
                 (0.00209 * t2 - 0.03202 * t + 0.06052) * thetaS + (0.00394 * t + 0.25886);
  sky->ZenithY = (0.00275 * t2 - 0.04214 * t + 0.15346) * s3 + (-0.00610 * t2 + 0.08970 * t - 0.26756) * s2 +
                 (0.00317 * t2 - 0.04153 * t + 0.06670) * thetaS + (0.00516 * t + 0.26688);
  const double sun[3] = {-std::sin(thetaS) * std::sin(phiS), std::sin(thetaS) * std::cos(phiS), std::cos(thetaS)};
  // The model's values at the zenith (theta 0, gamma the sun's zenith angle), which every
  // direction's are taken relative to.
  const double cosSun = std::cos(thetaS);
  const double zenithY = EARTHSKY_Perez(sky->PerezLuminance, 1.0, thetaS, cosSun);
  const double zenithX = EARTHSKY_Perez(sky->PerezX, 1.0, thetaS, cosSun);
  const double zenithYc = EARTHSKY_Perez(sky->PerezY, 1.0, thetaS, cosSun);
  const BsdGeometry &geometry = sky->StaticMesh.Geometry;
  double sum[3] = {0.0, 0.0, 0.0};
  uint64_t coloured = 0;
  for (uint32_t i = 0; sky->StaticMesh.Radiosity && i < sky->StaticMesh.RadiosityCount; i++) {
    RDSTATIC_SurfaceInfo &record = sky->StaticMesh.Radiosity[i];
    if (i >= geometry.SurfaceCount || !geometry.Surfaces || !geometry.Surfaces[i].OwnVertices) continue;
    const BsdSurface &surface = geometry.Surfaces[i];
    const uint32_t count = record.VertexCount < surface.VertexCount ? record.VertexCount : surface.VertexCount;
    for (uint32_t j = 0; j < count; j++) {
      // The direction from the sky's own origin; a vertex at the origin keeps the zero vector and
      // so looks at the horizon, at right angles to the sun.
      float d[3] = {surface.OwnVertices[j].Position[0], surface.OwnVertices[j].Position[1],
                    surface.OwnVertices[j].Position[2]};
      MTH_UnitVector3fv(d);
      const double theta = EARTHSKY_Angle(d[2]), gamma = EARTHSKY_Angle(MTH_DotVV3fdv(d, sun));
      const double cosTheta = std::cos(theta), cosGamma = std::cos(gamma);
      const float luminance =
          (float)(sky->ZenithLuminance * (EARTHSKY_Perez(sky->PerezLuminance, cosTheta, gamma, cosGamma) / zenithY));
      const float x = (float)(sky->ZenithX * (EARTHSKY_Perez(sky->PerezX, cosTheta, gamma, cosGamma) / zenithX));
      const float y = (float)(sky->ZenithY * (EARTHSKY_Perez(sky->PerezY, cosTheta, gamma, cosGamma) / zenithYc));
      const double scaled = EARTHSKY_LuminanceScale * (double)luminance;
      const float in[3] = {scaled > 0.0 ? (float)scaled : 0.0f, EARTHSKY_Unit(x), EARTHSKY_Unit(y)};
      float *radiosity = record.Radiosity + 4 * (uint64_t)j;
      EARTHSKY_XyYToRGB(in, radiosity);
      for (uint32_t c = 0; c < 3; c++) sum[c] += radiosity[c];
      coloured++;
    }
  }
  // A sky that coloured nothing has no mean colour: black.
  float *mean = sky->StaticMesh.GlobalEmission;
  for (uint32_t c = 0; c < 3; c++) mean[c] = coloured ? (float)(sum[c] / (double)coloured) : 0.0f;
  mean[3] = 1.0f;
  return 1;
}

uint32_t EARTHSKY_UpdateHandle(uint32_t handle) {
  if (OBJSYS_ObjectRecord *sky = GLCLN_ObjectOfClass(handle, "EarthSkyGlClientClass")) EARTHSKY_Update(sky);
  return 1;
}
