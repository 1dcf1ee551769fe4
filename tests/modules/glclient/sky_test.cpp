// The sky update against the daylight model computed again here in double precision: the stored coefficients and zenith values, the zenith's colour, every vertex of a dome above and below the horizon, the mean colour, a vertex at the sky's origin, colours beyond the float range and skies that colour nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace display_test {
namespace {

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

// The model of the sky for a turbidity and the sun's zenith angle: the Perez coefficients of Y, x
// and y, then the zenith's Y, x and y.
struct Daylight {
  double Y[5], x[5], y[5], Yz, xz, yz;
};
Daylight Model(double t, double s) {
  const double table[3][5][2] = {
      {{0.1787, -1.4630}, {-0.3554, 0.4275}, {-0.0227, 5.3251}, {0.1206, -2.5771}, {-0.0670, 0.3703}},
      {{-0.0193, -0.2592}, {-0.0665, 0.0008}, {-0.0004, 0.2125}, {-0.0641, -0.8989}, {-0.0033, 0.0452}},
      {{-0.0167, -0.2608}, {-0.0950, 0.0092}, {-0.0079, 0.2102}, {-0.0441, -1.6537}, {-0.0109, 0.0529}}};
  Daylight m{};
  double *rows[3] = {m.Y, m.x, m.y};
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 5; k++) rows[r][k] = table[r][k][0] * t + table[r][k][1];
  const double chi = (4.0 / 9.0 - t / 120.0) * (M_PI - 2.0 * s);
  m.Yz = (4.0453 * t - 4.9710) * std::tan(chi) - 0.2155 * t + 2.4192;
  m.xz = (0.00166 * t * t - 0.02903 * t + 0.11693) * s * s * s + (-0.00375 * t * t + 0.06377 * t - 0.21196) * s * s +
         (0.00209 * t * t - 0.03202 * t + 0.06052) * s + (0.00394 * t + 0.25886);
  m.yz = (0.00275 * t * t - 0.04214 * t + 0.15346) * s * s * s + (-0.00610 * t * t + 0.08970 * t - 0.26756) * s * s +
         (0.00317 * t * t - 0.04153 * t + 0.06670) * s + (0.00516 * t + 0.26688);
  return m;
}
double Perez(const double *k, double theta, double gamma) {
  return (1.0 + k[0] * std::exp(k[1] / std::cos(theta))) *
         (1.0 + k[2] * std::exp(k[3] * gamma) + k[4] * std::cos(gamma) * std::cos(gamma));
}
double Unit(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

// The colour of the direction d (not necessarily of unit length; zero for none) under the sun at
// (s, phi), before and after negative components become 0; the luminance L it was scaled from.
struct SkyColour {
  double raw[3], rgb[3], L;
};
SkyColour Expected(const Daylight &m, double s, double phi, const double p[3]) {
  const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double d[3] = {length > 0 ? p[0] / length : 0.0, length > 0 ? p[1] / length : 0.0,
                       length > 0 ? p[2] / length : 0.0};
  const double sun[3] = {-std::sin(s) * std::sin(phi), std::sin(s) * std::cos(phi), std::cos(s)};
  const double theta = std::acos(d[2]), gamma = std::acos(d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]);
  const double Y = m.Yz * Perez(m.Y, theta, gamma) / Perez(m.Y, 0.0, s);
  const double x = Unit(m.xz * Perez(m.x, theta, gamma) / Perez(m.x, 0.0, s));
  const double y = Unit(m.yz * Perez(m.y, theta, gamma) / Perez(m.y, 0.0, s));
  SkyColour c{};
  c.L = std::max(0.0, 1.4641288433382138 * Y);
  if (!(y > 0.0)) return c;
  const double X = x * c.L / y, Z = (1.0 - x - y) * c.L / y;
  c.raw[0] = 3.240479 * X - 1.537150 * c.L - 0.498535 * Z;
  c.raw[1] = -0.969256 * X + 1.875992 * c.L + 0.041556 * Z;
  c.raw[2] = 0.055648 * X - 0.204043 * c.L + 1.057311 * Z;
  for (int k = 0; k < 3; k++) c.rgb[k] = std::max(0.0, c.raw[k]);
  return c;
}

// The sky "K" with Radiosity on and the dome loaded.
class GlClientSky : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    sky = AddSky("K", "dome.bsd");
    ASSERT_NE(sky, nullptr);
    ASSERT_EQ(Record(sky)->StaticMesh.RadiosityCount, 1u);
  }
  OBJSYS_ObjectRecord *AddSky(const char *name, const char *file, bool radiosity = true) {
    EXPECT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/AddObject ") + name + " EarthSkyServerClass;"), 1u);
    EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    if (radiosity) Server(name, "SetRadiosity[True]");
    if (*file) Client(name, std::string("SetFile[\"") + Fixture(file) + "\"]");
    return Object((std::string("~/Vr/Client/E/Graphics/") + name).c_str());
  }
  static std::string Client(const char *name, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + name).c_str()));
  }
  static EarthSkyGlClientClass_Record *Record(OBJSYS_ObjectRecord *object) {
    return (EarthSkyGlClientClass_Record *)object;
  }
  static const RDSTATIC_SurfaceInfo &Surface(OBJSYS_ObjectRecord *object) {
    return Record(object)->StaticMesh.Radiosity[0];
  }
  static const float *Position(OBJSYS_ObjectRecord *object, uint32_t vertex) {
    return Record(object)->StaticMesh.Geometry.Surfaces[0].OwnVertices[vertex].Position;
  }
  OBJSYS_ObjectRecord *sky = nullptr;
};

// The 18 stored values follow the turbidity and the sun's zenith angle as the server holds them
// at the update.
TEST_F(GlClientSky, TheCoefficientsFollowTheTurbidityAndTheSun) {
  const struct {
    float t, s;
  } cases[] = {{2.0f, 0.0f}, {3.0f, 0.7f}, {6.0f, 1.4f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.t << " " << c.s);
    Server("K", ("SetTurbidity[" + std::to_string(c.t) + "]; SetSolarPosition[{" + std::to_string(c.s) + ", 1.0}]")
                    .c_str());
    EXPECT_EQ(EARTHSKY_Update(sky), 1u);
    const Daylight m = Model(c.t, c.s);
    const EarthSkyGlClientClass_Record *r = Record(sky);
    for (int k = 0; k < 5; k++) {
      EXPECT_DOUBLE_EQ(r->PerezLuminance[k], m.Y[k]) << k;
      EXPECT_DOUBLE_EQ(r->PerezX[k], m.x[k]) << k;
      EXPECT_DOUBLE_EQ(r->PerezY[k], m.y[k]) << k;
    }
    EXPECT_DOUBLE_EQ(r->ZenithLuminance, m.Yz);
    EXPECT_DOUBLE_EQ(r->ZenithX, m.xz);
    EXPECT_DOUBLE_EQ(r->ZenithY, m.yz);
  }
}

// With the sun at the zenith (the default position) the dome's pole (0, 0, 5) takes the zenith's
// Y, x and y exactly: its colour is theirs converted, and the model's computed here.
TEST_F(GlClientSky, TheZenithTakesTheZenithValues) {
  EXPECT_EQ(EARTHSKY_Update(sky), 1u);
  ASSERT_EQ(std::vector<float>(Position(sky, 0), Position(sky, 0) + 3), (std::vector<float>{0, 0, 5}));
  const EarthSkyGlClientClass_Record *r = Record(sky);
  const float zenith[3] = {(float)(1.4641288433382138 * (double)(float)r->ZenithLuminance), (float)r->ZenithX,
                           (float)r->ZenithY};
  float converted[3] = {};
  EARTHSKY_XyYToRGB(zenith, converted);
  const float *pole = Surface(sky).Radiosity;
  EXPECT_EQ(std::vector<float>(pole, pole + 3), std::vector<float>(converted, converted + 3));
  const double up[3] = {0, 0, 1};
  const SkyColour c = Expected(Model(3.0, 0.0), 0.0, (float)M_PI, up);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(pole[k], c.rgb[k], 1e-5 * c.L) << k;
  EXPECT_GT(pole[2], 1.0f);
}

// A turbid sky under a low sun: every vertex of the dome, above the horizon and below it, has the
// model's colour, some above 1.0 and none negative although the model gives some negative
// components; GlobalEmission is the mean of the colours with 1.0 behind it; the fourth value of
// each radiosity stays. A sun moved by the server changes the colours at the next update.
TEST_F(GlClientSky, EveryVertexTakesTheModelsColourAndTheMeanIsReported) {
  Server("K", "SetTurbidity[8.0]; SetSolarPosition[{0.7, 0.5}]");
  const RDSTATIC_SurfaceInfo &surface = Surface(sky);
  for (uint32_t j = 0; j < surface.VertexCount; j++) surface.Radiosity[4 * j + 3] = 7.0f;
  EXPECT_EQ(EARTHSKY_Update(sky), 1u);
  const Daylight m = Model(8.0, (float)0.7);
  double sum[3] = {0, 0, 0};
  uint32_t below = 0, bright = 0, clamped = 0;
  for (uint32_t j = 0; j < surface.VertexCount; j++) {
    const float *p = Position(sky, j);
    const double position[3] = {p[0], p[1], p[2]};
    const SkyColour c = Expected(m, (float)0.7, (float)0.5, position);
    const float *rgb = surface.Radiosity + 4 * j;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(rgb[k], c.rgb[k], 2e-5 * (c.L + 1e-3)) << "vertex " << j << " channel " << k;
      EXPECT_GE(rgb[k], 0.0f);
      sum[k] += rgb[k];
      bright += rgb[k] > 1.0f;
      clamped += c.raw[k] < 0.0;
    }
    EXPECT_EQ(rgb[3], 7.0f);
    below += p[2] < 0.0f && c.L > 0.0;
  }
  EXPECT_GT(below, 0u);
  EXPECT_GT(bright, 0u);
  EXPECT_GT(clamped, 0u);
  const float *mean = Record(sky)->StaticMesh.GlobalEmission;
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(mean[k], (float)(sum[k] / surface.VertexCount)) << k;
  EXPECT_EQ(mean[3], 1.0f);
  const std::vector<float> before(surface.Radiosity, surface.Radiosity + 4 * surface.VertexCount);
  Server("K", "SetSolarPosition[{1.2, 0.5}]");
  EXPECT_EQ(EARTHSKY_Update(sky), 1u);
  EXPECT_NE(std::vector<float>(surface.Radiosity, surface.Radiosity + 4 * surface.VertexCount), before);
  EXPECT_EQ(capture.text(), "");
}

// A vertex at the sky's origin looks at the horizon at right angles to the sun and gets the
// model's finite colour there; a sky without a file, and one with a file but Radiosity off,
// colour nothing and report black.
TEST_F(GlClientSky, AVertexAtTheOriginAndSkiesWithoutVertices) {
  OBJSYS_ObjectRecord *origin = AddSky("O", "two.bsd");
  ASSERT_NE(origin, nullptr);
  ASSERT_EQ(std::vector<float>(Position(origin, 0), Position(origin, 0) + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(EARTHSKY_Update(origin), 1u);
  const Daylight m = Model(3.0, 0.0);
  const double horizon[3] = {1, 0, 0};  // any direction at right angles to the zenith sun
  const SkyColour c = Expected(m, 0.0, (float)M_PI, horizon);
  for (int k = 0; k < 3; k++) {
    EXPECT_TRUE(std::isfinite(Surface(origin).Radiosity[k]));
    EXPECT_NEAR(Surface(origin).Radiosity[k], c.rgb[k], 1e-5 * (c.L + 1e-3)) << k;
  }
  const struct {
    const char *name, *file;
    bool radiosity;
  } cases[] = {{"N", "", true}, {"R", "dome.bsd", false}};
  for (const auto &s : cases) {
    SCOPED_TRACE(s.name);
    OBJSYS_ObjectRecord *bare = AddSky(s.name, s.file, s.radiosity);
    ASSERT_NE(bare, nullptr);
    Client(s.name, "SetGlobalEmission[{1.0, 2.0, 3.0}]");
    EXPECT_EQ(EARTHSKY_UpdateHandle(bare->handle), 1u);
    EXPECT_EQ(Client(s.name, "GetGlobalEmission[]"), "List[0.000000,0.000000,0.000000]");
    EXPECT_EQ(Record(bare)->StaticMesh.GlobalEmission[3], 1.0f);
  }
  EXPECT_EQ(capture.text(), "");
}

// Below a turbidity of about 1.2 the luminance's exponential grows without bound towards the
// horizon, and in a thin band of directions just above it the colour leaves the float range while
// the luminance does not. Vertex 0 is swept through that band: every colour and the mean stay
// finite, a direction whose colour cannot be held being black.
TEST_F(GlClientSky, ColoursBeyondTheFloatRangeAreBlackAndTheMeanStaysFinite) {
  OBJSYS_ObjectRecord *near = AddSky("H", "two.bsd");
  ASSERT_NE(near, nullptr);
  Server("H", "SetTurbidity[1.0]; SetSolarPosition[{0.26, 1.0}]");
  float *position = Record(near)->StaticMesh.Geometry.Surfaces[0].OwnVertices[0].Position;
  const RDSTATIC_SurfaceInfo &surface = Surface(near);
  uint32_t lit = 0, black = 0;
  for (uint32_t step = 0; step <= 4000; step++) {
    const float z = 1e-4f + 1.9e-3f * (float)step / 4000.0f;
    position[0] = 1.0f, position[1] = 0.0f, position[2] = z;
    ASSERT_EQ(EARTHSKY_Update(near), 1u);
    for (uint32_t j = 0; j < surface.VertexCount; j++)
      for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(surface.Radiosity[4 * j + k])) << z << " " << j << " " << k;
    for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(Record(near)->StaticMesh.GlobalEmission[k])) << z << " " << k;
    (surface.Radiosity[0] + surface.Radiosity[1] + surface.Radiosity[2] > 0.0f ? lit : black)++;
  }
  // The sweep runs from directions that the model colours into the band where it cannot.
  EXPECT_GT(lit, 0u);
  EXPECT_GT(black, 0u);
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace display_test
