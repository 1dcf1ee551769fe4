// The reference scene in plain OpenGL 1.1 and GLU. Its description follows the lines that
// tests/fixtures/gl/reference/make.sh writes; its files are read here by readers of our own, from the
// file layouts alone: MRM meshes (an MRM section of vertex splits and face updates, then the IMESH
// mesh in hundredths of a unit), BSD surfaces and uncompressed TGA pictures.
//
// What one screen draws, in this order: the clear to the camera's background, its exponential fog
// (density ln 2 over the half distance 10, which the camera's fog start sets: the
// two are one value) and eight positional lights; the cuttable meshes (the 200 sheets, then the
// block), the cuttable static meshes (the floor, then the window), the cuttable instance, the
// parametric surface, the Boolean cutter's stencil cut into the block, the cut-through window's
// stencil marks and the depth reset behind them. Meshes, static meshes and instances are cuttable
// unless the scene says otherwise, and it never does: nothing is left for after the depth reset.
// Every map stage of the scene multiplies its colour into the frame (source and destination
// colour factors), so that at these distances an object shows as twice its fog colour times what lay
// behind it: the surface and the block's top band show the sheets drawn before them. The notebook, the particles, the light volume, the glow and the text are not drawn:
// the comparisons leave out their rectangles.
#include "reference.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace glreference {
namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Bytes {
  const std::string &data;
  bool ok = true;
  uint32_t U32(size_t at) {
    if (at + 4 > data.size()) return ok = false, 0;
    uint32_t v;
    std::memcpy(&v, data.data() + at, 4);
    return v;
  }
  uint16_t U16(size_t at) {
    if (at + 2 > data.size()) return ok = false, 0;
    uint16_t v;
    std::memcpy(&v, data.data() + at, 2);
    return v;
  }
  float F32(size_t at) {
    const uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
};

// A triangle mesh of the MRM file at full resolution: per face its corners' positions, normals and
// texture coordinates and its material.
struct Face {
  uint32_t position[3], normal[3], texcoord[3], material;
};
struct Mesh {
  std::vector<float> positions, normals, texcoords;
  std::vector<Face> faces;
  uint32_t materials = 0;
};

bool ReadMrm(const std::string &path, Mesh *mesh) {
  const std::string data = ReadFile(path);
  Bytes b{data};
  if (data.compare(0, 3, "MRM") != 0) return false;
  const uint32_t splits = b.U32(32);
  uint64_t updates = 0;
  for (uint32_t s = 0; s < splits; s++) updates += b.U16(40 + 16ull * s + 14);
  if (b.U32(40 + 16ull * splits) != updates) return false;
  const size_t im = 44 + 16ull * splits + 16 * updates;
  if (data.compare(im, 5, "IMESH") != 0) return false;
  const uint32_t v = b.U32(im + 288), f = b.U32(im + 292), m = b.U32(im + 296), t = b.U32(im + 300),
                 n = b.U32(im + 304), flags = b.U32(im + 312);
  if (!(flags & 1)) return false;
  size_t at = im + 316;
  for (uint32_t i = 0; i < 3 * v; i++) mesh->positions.push_back(0.01f * b.F32(at + 4 * i));
  at += 12ull * v;
  const size_t faces = at;
  at += 12ull * f + 824ull * m;
  for (uint32_t i = 0; i < 2 * t; i++) mesh->texcoords.push_back(b.F32(at + 4 * i));
  at += 8ull * t;
  for (uint32_t i = 0; i < 3 * n; i++) mesh->normals.push_back(b.F32(at + 4 * i));
  at += 12ull * n;
  for (uint32_t i = 0; i < f; i++) {
    Face face;
    for (int c = 0; c < 3; c++) {
      face.position[c] = b.U32(faces + 12ull * i + 4 * c);
      face.texcoord[c] = b.U32(at + 32ull * i + 8 + 4 * c);
      face.normal[c] = b.U32(at + 32ull * i + 20 + 4 * c);
      if (face.position[c] >= v || face.texcoord[c] >= t || face.normal[c] >= n) return false;
    }
    face.material = b.U32(at + 32ull * i);
    mesh->faces.push_back(face);
  }
  mesh->materials = m;
  return b.ok;
}

// The surfaces of a BSD file: four floats per position and normal, two per texture coordinate.
struct Surface {
  std::vector<float> positions, normals, texcoords;
  std::vector<uint32_t> indices;
};

bool ReadBsd(const std::string &path, std::vector<Surface> *surfaces) {
  const std::string data = ReadFile(path);
  Bytes b{data};
  if (data.size() < 40 || std::strcmp(data.c_str(), "Binary Surface Description file") != 0) return false;
  const uint32_t count = b.U32(32), table = b.U32(36);
  for (uint32_t s = 0; s < count; s++) {
    const size_t r = table + 24ull * s;
    const uint32_t v = b.U32(r), pos = b.U32(r + 4), nrm = b.U32(r + 8), tex = b.U32(r + 12), i = b.U32(r + 16),
                   idx = b.U32(r + 20);
    Surface surface;
    for (uint32_t k = 0; k < 4 * v; k++) {
      surface.positions.push_back(b.F32(pos + 4ull * k));
      surface.normals.push_back(b.F32(nrm + 4ull * k));
    }
    for (uint32_t k = 0; k < 2 * v; k++) surface.texcoords.push_back(b.F32(tex + 4ull * k));
    for (uint32_t k = 0; k < i; k++) {
      surface.indices.push_back(b.U32(idx + 4ull * k));
      if (surface.indices.back() >= v) return false;
    }
    surfaces->push_back(std::move(surface));
  }
  return b.ok;
}

// An uncompressed true-colour TGA as rows of RGBA from the bottom up.
bool ReadTga(const std::string &path, int *width, int *height, std::vector<uint8_t> *rgba) {
  const std::string data = ReadFile(path);
  if (data.size() < 18) return false;
  const auto *h = (const uint8_t *)data.data();
  const int w = h[12] | h[13] << 8, ht = h[14] | h[15] << 8, bpp = h[16], top = h[17] & 0x20;
  if (h[2] != 2 || (bpp != 24 && bpp != 32)) return false;
  const size_t at = 18 + h[0], px = bpp / 8;
  if (data.size() < at + px * w * ht) return false;
  rgba->resize(4ull * w * ht);
  for (int y = 0; y < ht; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t *p = h + at + px * ((size_t)(top ? ht - 1 - y : y) * w + x);
      uint8_t *q = rgba->data() + 4 * ((size_t)y * w + x);
      q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = px == 4 ? p[3] : 255;
    }
  *width = w, *height = ht;
  return true;
}

// A map stage's pass: its lighting material and current colour, depth test on, and its operation 1,
// which multiplies the fragment into the frame buffer twice (source and destination colour factors),
// with depth writes and the alpha test above 0.
struct Material {
  float ambient[4], diffuse[4], specular[4], shininess;
  bool textured, doubleSided;
};
const Material TexMat{{0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 2.0f, true, false};
const Material Plain{{0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.3f, 0.2f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, 20.0f, false, false};
const Material Both{{0.0f, 0.0f, 0.0f, 1.0f}, {0.2f, 0.8f, 0.3f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 2.0f, false, true};

GLuint texture = 0;
GLint textureUnits = 1;
Mesh sheet, block, cutter;
std::vector<Surface> square, cube;
unsigned long triangles = 0;

// Sets the pass of the material; answers the texture units it bound.
int SetMaterial(const Material &m) {
  if (m.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
  glColor4fv(m.diffuse);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
  glDepthMask(GL_TRUE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  int unit = 0;
  if (m.textured) {
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    unit = 1;
  }
  for (int u = unit; u < textureUnits; u++) {
    glActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_2D);
  }
  glMatrixMode(GL_MODELVIEW);
  return unit;
}

// The placement of an object: its position, then its rotation about an axis, then its scaling.
struct Place {
  float x, y, z, angle = 0.0f, ax = 1.0f, ay = 0.0f, az = 0.0f, sx = 1.0f, sy = 1.0f, sz = 1.0f;
};
void Multiply(const Place &p) {
  glTranslatef(p.x, p.y, p.z);
  if (p.angle != 0.0f) glRotatef(p.angle * 180.0f / (float)M_PI, p.ax, p.ay, p.az);
  glScalef(p.sx, p.sy, p.sz);
}

void Corner(const Mesh &mesh, const Face &f, int c, int units) {
  glNormal3fv(&mesh.normals[3 * f.normal[c]]);
  if (units) glTexCoord2fv(&mesh.texcoords[2 * f.texcoord[c]]);
  glVertex3fv(&mesh.positions[3 * f.position[c]]);
}

// A mesh with its list of materials, group by group in face order, its enables kept.
void DrawMesh(const Mesh &mesh, const Place &place, std::initializer_list<const Material *> materials) {
  glPushMatrix();
  Multiply(place);
  glPushAttrib(GL_ENABLE_BIT);
  uint32_t m = 0;
  for (const Material *material : materials) {
    if (m >= mesh.materials) break;
    glDisable(GL_COLOR_MATERIAL);
    const int units = SetMaterial(*material);
    glBegin(GL_TRIANGLES);
    for (const Face &f : mesh.faces)
      if (f.material == m) {
        for (int c = 0; c < 3; c++) Corner(mesh, f, c, units);
        triangles++;
      }
    glEnd();
    m++;
  }
  glPopAttrib();
  glPopMatrix();
}

void DrawSurfaces(const std::vector<Surface> &surfaces, int units, bool normals) {
  for (const Surface &s : surfaces) {
    glBegin(GL_TRIANGLES);
    for (uint32_t i : s.indices) {
      if (units) glTexCoord2fv(&s.texcoords[2 * i]);
      if (normals) glNormal3fv(&s.normals[4 * i]);
      glVertex3fv(&s.positions[4 * i]);
    }
    glEnd();
    triangles += s.indices.size() / 3;
  }
}

// A static mesh or an instance with one material.
void DrawStatic(const std::vector<Surface> &surfaces, const Place &place, const Material &material) {
  glPushMatrix();
  Multiply(place);
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_COLOR_MATERIAL);
  DrawSurfaces(surfaces, SetMaterial(material), true);
  glPopAttrib();
  glPopMatrix();
}

// The floor takes its colours from its radiosity, unlit: a lone surface without emission sends
// and receives nothing, so its radiosity stays 0, which the logarithmic film exposure shows as black.
void DrawFloor() {
  glPushMatrix();
  Multiply({0.0f, -4.0f, -14.0f, -(float)M_PI / 2.0f, 1.0f, 0.0f, 0.0f, 12.0f, 12.0f, 1.0f});
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_COLOR_MATERIAL);
  SetMaterial(Plain);
  glDisable(GL_LIGHTING);
  for (const Surface &s : square) {
    glBegin(GL_TRIANGLES);
    for (uint32_t i : s.indices) {
      glColor4ub(0, 0, 0, 255);
      glVertex3fv(&s.positions[4 * i]);
    }
    glEnd();
  }
  glPopAttrib();
  glPopMatrix();
}

// The parametric surface x = u - 0.5, y = v - 0.5, z = 0 on 10 x 10 samples, without normals.
void DrawParametric() {
  glPushMatrix();
  glTranslatef(2.5f, 1.5f, -7.0f);
  SetMaterial(Both);
  const float d = 1.0f / 9.0f;
  float u = 0.0f;
  for (int i = 0; i < 9; i++) {
    const float u1 = u + d;
    glBegin(GL_QUAD_STRIP);
    float v = 0.0f;
    for (int j = 0; j < 10; j++) {
      glVertex3f(u - 0.5f, v - 0.5f, 0.0f);
      glVertex3f(u1 - 0.5f, v - 0.5f, 0.0f);
      v += d;
    }
    glEnd();
    u = u1;
  }
  glPopMatrix();
}

// The cutter: its faces count the layers in the stencil where they lie behind what is drawn, then
// those behind exactly one layer are drawn there, with whatever pass state the surface left.
void DrawBoolean() {
  glPushMatrix();
  Multiply({0.0f, -2.0f, -8.2f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f});
  glStencilFunc(GL_ALWAYS, 0, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glDisable(GL_ALPHA_TEST);
  glDepthFunc(GL_GREATER);
  glBegin(GL_TRIANGLES);
  for (const Face &f : cutter.faces)
    for (int c = 0; c < 3; c++) Corner(cutter, f, c, 0);
  glEnd();
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glFrontFace(GL_CCW);
  glDisable(GL_COLOR_MATERIAL);
  glBegin(GL_TRIANGLES);
  for (const Face &f : cutter.faces)
    if (f.material == 0) {
      for (int c = 0; c < 3; c++) Corner(cutter, f, c, 0);
      triangles++;
    }
  glEnd();
  glPopMatrix();
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LEQUAL);
  glFrontFace(GL_CCW);
}

const Place window{4.0f, -1.0f, -9.0f};

// The window marks stencil 1 where it is seen, in the lit colour that the state before it leaves.
void DrawCut() {
  glPushMatrix();
  Multiply(window);
  glFrontFace(GL_CW);
  glColor4d(1.0, 0.0, 0.0, 0.0);
  glDisable(GL_BLEND);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFF);
  glStencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
  glEnable(GL_STENCIL_TEST);
  DrawSurfaces(square, 0, true);
  glPopMatrix();
  glFrontFace(GL_CCW);
}

// Where the stencil holds 1 the depth goes back to the far plane, under a quad over the viewport.
void ResetDepth() {
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  glDisable(GL_BLEND);
  glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFF);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColor3d(0.0, 1.0, 0.0);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  glVertex3d(0.0, 0.0, -1.0);
  glVertex3d(1.0, 0.0, -1.0);
  glVertex3d(1.0, 1.0, -1.0);
  glVertex3d(0.0, 1.0, -1.0);
  glEnd();
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_STENCIL_TEST);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void RenderScreen(int x, int y, int w, int h, double aspect) {
  glViewport(x, y, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, aspect, 1.0, 60.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.05f, 0.05f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  const float fog[4] = {0.3f, 0.3f, 0.4f, 1.0f};
  glEnable(GL_FOG);
  glFogfv(GL_FOG_COLOR, fog);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, std::log(2.0f) / 10.0f);
  for (int k = 0; k < 8; k++) {
    const float position[4] = {-9.0f + 18.0f * (float)(k % 4) / 3.0f, k < 4 ? 4.0f : -1.0f, -10.0f, 1.0f};
    glLightfv(GL_LIGHT0 + k, GL_POSITION, position);
    glEnable(GL_LIGHT0 + k);
  }
  glEnable(GL_LIGHTING);

  for (int k = 0; k < 200; k++) {
    Place p{-9.5f + (float)(k % 20), -2.5f + (float)(k / 20), -20.0f};
    p.sx = p.sy = p.sz = 0.45f;
    DrawMesh(sheet, p, {&TexMat, &Plain});
  }
  DrawMesh(block, {0.0f, -2.0f, -9.0f}, {&Plain});
  DrawFloor();
  DrawStatic(square, window, Both);
  DrawStatic(cube, {-4.0f, -2.0f, -9.0f}, Plain);
  DrawParametric();
  DrawBoolean();
  DrawCut();
  ResetDepth();

  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glFrontFace(GL_CCW);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace

bool Load(const std::string &directory, std::string *error) {
  const std::string d = directory + "/";
  sheet = block = cutter = Mesh();
  square.clear(), cube.clear();
  if (texture) glDeleteTextures(1, &texture);
  for (auto [name, mesh] : {std::pair{"sheet.mrm", &sheet}, {"cube.mrm", &block}, {"inward.mrm", &cutter}})
    if (!ReadMrm(d + name, mesh)) return *error = std::string("cannot read ") + name, false;
  if (!ReadBsd(d + "square.bsd", &square)) return *error = "cannot read square.bsd", false;
  if (!ReadBsd(d + "cube.bsd", &cube)) return *error = "cannot read cube.bsd", false;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!ReadTga(d + "tex.tga", &w, &h, &rgba)) return *error = "cannot read tex.tga", false;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &textureUnits);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Every light: dim ambient and diffuse, white specular, no attenuation, seen from the eye.
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f}, ambient[4] = {0.05f, 0.05f, 0.05f, 1.0f},
              diffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f}, white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glEnable(GL_NORMALIZE);
  for (int k = 0; k < 8; k++) {
    glLightfv(GL_LIGHT0 + k, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0 + k, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0 + k, GL_SPECULAR, white);
    glLightf(GL_LIGHT0 + k, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(GL_LIGHT0 + k, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(GL_LIGHT0 + k, GL_QUADRATIC_ATTENUATION, 0.0f);
  }
  return glGetError() == GL_NO_ERROR || (*error = "OpenGL error while loading", false);
}

unsigned long DrawScreen(int width, int height, bool corner) {
  triangles = 0;
  if (corner)
    RenderScreen((int)(0.7 * width), (int)(0.7 * height), (int)(0.3 * width), (int)(0.3 * height), 4.0 / 3.0);
  else
    RenderScreen(0, 0, width, height, 4.0 / 3.0);
  return triangles;
}

}  // namespace glreference
