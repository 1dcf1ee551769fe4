// A recorder of the GL client's table of ordered OpenGL calls for the draw tests: each call noted as a short token and passed on to OpenGL.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "modules/glclient/glcalls.h"

namespace display_test {

// The calls of the module's GL table, noted and passed on: "b" (triangles), "bl" (a line loop), "bp" (points) and
// "e" for glBegin and glEnd, "n", "t", "u<unit>", "c" and "v" for a corner's normal, texture
// coordinate, coordinate of a unit, colour and vertex, "r<first>-<last>/<count>" for a ranged draw,
// "+<cap>"/"-<cap>" for glEnable and glDisable of lighting (L) and colour material (M), "cm" and
// "col" for glColorMaterial of the emission and glColor4fv, "ma", "md", "ms" and "msh" for
// glMaterial of the ambient, diffuse and specular colours and the shininess, "p" for a print
// (with its record in Prints()); for the lists and the matrix, "nl" and "el" for glNewList and
// glEndList, "lb" and "cl" for glListBase and glCallLists, "push", "pop", "tr" and "v2" for
// glPushMatrix, glPopMatrix, glTranslatef and glVertex2f, and "bln" for glBegin of lines. Those
// calls, the corners and the begins and ends are noted with their values in Ops() as well.
inline std::string &Calls() {
  static std::string calls;
  return calls;
}
// A call with its values: a list, base or mode in Word, the floats it sent, the bytes of a
// glCallLists, and after a glCallLists the model-view translation (x, y) that the lists left.
struct GlOp {
  std::string name;
  uint32_t word = 0;
  std::vector<float> values;
  std::string text;
};
inline std::vector<GlOp> &Ops() {
  static std::vector<GlOp> ops;
  return ops;
}
inline void Note(const char *name, uint32_t word = 0, std::vector<float> values = {}, std::string text = {}) {
  Calls() += std::string(name) + " ";
  Ops().push_back(GlOp{name, word, std::move(values), std::move(text)});
}
// What a print met: its text, the model-view matrix's translation and scale, and the scissor.
struct PrintRecord {
  std::string text;
  double x, y, scaleX, scaleY;
  bool scissor;
  GLint box[4];
};
inline std::vector<PrintRecord> &Prints() {
  static std::vector<PrintRecord> prints;
  return prints;
}
inline GLCLN_GlCalls Forward;
inline std::string Cap(uint32_t capability) {
  return capability == GL_LIGHTING ? "L" : capability == GL_COLOR_MATERIAL ? "M" : std::to_string(capability);
}
inline GLCLN_GlCalls Recorder() {
  Forward = GLCLN_DefaultGlCalls();
  GLCLN_GlCalls r = Forward;
  r.Begin = [](uint32_t mode) {
    Note(mode == GL_TRIANGLES    ? "b"
         : mode == GL_LINE_LOOP ? "bl"
         : mode == GL_LINES     ? "bln"
         : mode == GL_POINTS    ? "bp"
                                : "b?",
         mode);
    Forward.Begin(mode);
  };
  r.End = [] { Note("e"); Forward.End(); };
  r.Normal3fv = [](const float *v) { Note("n", 0, {v[0], v[1], v[2]}); Forward.Normal3fv(v); };
  r.TexCoord2fv = [](const float *v) { Calls() += "t "; Forward.TexCoord2fv(v); };
  r.MultiTexCoord2fv = [](uint32_t unit, const float *v) {
    Calls() += "u" + std::to_string(unit - GL_TEXTURE0_ARB) + " ";
    Forward.MultiTexCoord2fv(unit, v);
  };
  r.Vertex3fv = [](const float *v) { Note("v", 0, {v[0], v[1], v[2]}); Forward.Vertex3fv(v); };
  r.Color4ubv = [](const uint8_t *c) { Calls() += "c "; Forward.Color4ubv(c); };
  r.Color4fv = [](const float *c) { Calls() += "col "; Forward.Color4fv(c); };
  r.Enable = [](uint32_t c) { Calls() += "+" + Cap(c) + " "; Forward.Enable(c); };
  r.Disable = [](uint32_t c) { Calls() += "-" + Cap(c) + " "; Forward.Disable(c); };
  r.ColorMaterial = [](uint32_t face, uint32_t mode) {
    Calls() += face == GL_FRONT_AND_BACK && mode == GL_EMISSION ? "cm " : "cm? ";
    Forward.ColorMaterial(face, mode);
  };
  r.Materialfv = [](uint32_t face, uint32_t name, const float *values) {
    Calls() += name == GL_AMBIENT ? "ma " : name == GL_DIFFUSE ? "md " : name == GL_SPECULAR ? "ms " : "m? ";
    Forward.Materialfv(face, name, values);
  };
  r.Materialf = [](uint32_t face, uint32_t name, float value) {
    Calls() += name == GL_SHININESS ? "msh " : "m? ";
    Forward.Materialf(face, name, value);
  };
  r.DrawRangeElements = [](uint32_t mode, uint32_t start, uint32_t end, int32_t count, uint32_t type,
                           const void *indices) {
    Calls() += "r" + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(count) + " ";
    Forward.DrawRangeElements(mode, start, end, count, type, indices);
  };
  r.Print = [](const char *text) {
    Calls() += "p ";
    PrintRecord print{text, 0, 0, 0, 0, glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, {}};
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    print.x = m[12];
    print.y = m[13];
    print.scaleX = m[0];
    print.scaleY = m[5];
    glGetIntegerv(GL_SCISSOR_BOX, print.box);
    Prints().push_back(print);
    return Forward.Print(text);
  };
  r.NewList = [](uint32_t list, uint32_t mode) { Note("nl", list); Forward.NewList(list, mode); };
  r.EndList = [] { Note("el"); Forward.EndList(); };
  r.ListBase = [](uint32_t base) { Note("lb", base); Forward.ListBase(base); };
  r.CallLists = [](int32_t count, uint32_t type, const void *lists) {
    Forward.CallLists(count, type, lists);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    Note("cl", (uint32_t)count, {m[12], m[13]}, std::string((const char *)lists, (size_t)count));
  };
  r.PushMatrix = [] { Note("push"); Forward.PushMatrix(); };
  r.PopMatrix = [] { Note("pop"); Forward.PopMatrix(); };
  r.Translatef = [](float x, float y, float z) { Note("tr", 0, {x, y, z}); Forward.Translatef(x, y, z); };
  r.Vertex2f = [](float x, float y) { Note("v2", 0, {x, y}); Forward.Vertex2f(x, y); };
  return r;
}
// The calls of a string with each corner's run "n v " written as one "nv " and so on: the count of
// each token in order, e.g. "b nv*3 e".
inline std::string Squeeze(const std::string &calls) {
  std::vector<std::string> tokens;
  for (size_t at = 0, end; (end = calls.find(' ', at)) != std::string::npos; at = end + 1)
    tokens.push_back(calls.substr(at, end - at));
  std::vector<std::string> merged;
  for (size_t i = 0; i < tokens.size(); i++) {
    if (tokens[i] == "v" && !merged.empty() && merged.back().back() != 'v' && merged.back()[0] != 'b' &&
        merged.back() != "e" && merged.back()[0] != '+' && merged.back()[0] != '-') {
      merged.back() += "v";
    } else {
      merged.push_back(tokens[i]);
    }
  }
  std::string out;
  for (size_t i = 0; i < merged.size();) {
    size_t j = i;
    while (j < merged.size() && merged[j] == merged[i]) j++;
    out += (out.empty() ? "" : " ") + merged[i] + (j - i > 1 ? "*" + std::to_string(j - i) : "");
    i = j;
  }
  return out;
}

// Records the table's calls from its making to its end, then puts libGL's functions back.
struct GlRecording {
  GlRecording() {
    Calls().clear();
    Prints().clear();
    Ops().clear();
    GLCLN_Gl = Recorder();
  }
  ~GlRecording() { GLCLN_Gl = GLCLN_DefaultGlCalls(); }
  std::string Squeezed() const { return Squeeze(Calls()); }
};

}  // namespace display_test
