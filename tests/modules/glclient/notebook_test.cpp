// Notebooks of the GL client over a scene of this machine on SDL's offscreen driver: their outline font and display lists recorded, the deferred rebuild, the formula layout with glyph metrics the tests give, and the draw of texts, brackets, fraction bars and outlines.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/glclient_test.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"
#include "platform/font/font.h"

namespace display_test {
namespace {

// The scene with a notebook N beside the camera.
class GlClientNotebook : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject N NotebookServerClass;"), 1u) << capture.text();
    notebook = Object("~/Vr/Client/E/Graphics/N");
    ASSERT_NE(notebook, nullptr) << capture.text();
    capture.clear();
  }
  NotebookGlClientClass_Record *Record() { return (NotebookGlClientClass_Record *)notebook; }
  OBJSYS_ObjectIdClass Self() { return OBJSYS_MakeLocalObjectId(notebook->handle); }
  // Glyph metrics of the test's own: character c advances by Advance(c), nothing else is read.
  static float Advance(unsigned char c) { return 0.01f * (float)(c - 31); }
  void GiveMetrics() {
    for (uint32_t c = 32; c < 255; c++) Record()->GlyphMetrics[c - 32][4] = Advance((unsigned char)c);
  }
  float W(const char *text) { return NOTEBOOK_TextWidth(text, &self); }
  // The layout of a content, laid out with the test's metrics.
  const NotebookBox *Layout(const char *content) {
    GiveMetrics();
    self = Self();
    Server("N", (std::string("SetContent[\"") + content + "\"]").c_str());
    return Record()->Layout;
  }
  // The layout of the content, drawn under the recorder (its calls stay in Ops()).
  const NotebookBox *Drawn(const char *content) {
    const NotebookBox *box = Layout(content);
    GlRecording recording;
    Draw();
    return box;
  }
  // Draws the notebook under the recorder with the model-view matrix the identity.
  void Draw() {
    GLCLN_RenderView view{};
    view.VisibleGroup = 0xFFFFFFFFu;
    view.Far = 1000.0f;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_EQ(NOTEBOOK_Draw(notebook, &view), 1u);
  }
  // The recorded calls of the given names, in order, as one string of names.
  static std::string Names(const std::vector<std::string> &keep) {
    std::string names;
    for (const GlOp &op : Ops())
      if (std::find(keep.begin(), keep.end(), op.name) != keep.end())
        names += (names.empty() ? "" : " ") + (op.name == "cl" ? "cl\"" + op.text + "\"" : op.name);
    return names;
  }
  static std::vector<GlOp> Of(const char *name) {
    std::vector<GlOp> found;
    for (const GlOp &op : Ops())
      if (op.name == name) found.push_back(op);
    return found;
  }

  OBJSYS_ObjectRecord *notebook = nullptr;
  OBJSYS_ObjectIdClass self{};
};

// The display lists through the recording table: tab, line feed and carriage return move as the
// members say, the other control lists are empty, and every glyph list ends with the move by its
// cell increment. The metrics of "A" are FreeType's advance at one cell height, within 1 %.
TEST_F(GlClientNotebook, TheFontBuildsItsControlAndGlyphLists) {
  Server("N", "SetFontName[\"DejaVu Sans\"]; SetLineSpace[1.5]; SetTabSpace[3.0]");
  GlRecording recording;
  ASSERT_EQ(NOTEBOOK_CreateFont(notebook), 1u) << capture.text();
  const uint32_t base = Record()->ListBase;
  ASSERT_NE(base, 0u);
  // Each list from its glNewList to its glEndList.
  std::vector<std::vector<GlOp>> lists(NOTEBOOK_ListCount);
  std::vector<uint32_t> order;
  for (size_t i = 0; i < Ops().size(); i++) {
    if (Ops()[i].name != "nl") continue;
    const uint32_t list = Ops()[i].word - base;
    ASSERT_LT(list, 255u);
    order.push_back(list);
    for (size_t j = i + 1; j < Ops().size() && Ops()[j].name != "el"; j++) lists[list].push_back(Ops()[j]);
  }
  ASSERT_EQ(order.size(), 255u);
  std::sort(order.begin(), order.end());
  for (uint32_t i = 0; i < 255; i++) EXPECT_EQ(order[i], i);
  auto names = [](const std::vector<GlOp> &ops) {
    std::string text;
    for (const GlOp &op : ops) text += (text.empty() ? "" : " ") + op.name;
    return text;
  };
  EXPECT_EQ(names(lists[10]), "pop tr push");
  EXPECT_EQ(lists[10][1].values, (std::vector<float>{0.0f, -1.5f, 0.0f}));
  EXPECT_EQ(names(lists[9]), "tr");
  EXPECT_EQ(lists[9][0].values, (std::vector<float>{3.0f, 0.0f, 0.0f}));
  EXPECT_EQ(names(lists[13]), "pop push");
  for (uint32_t i = 0; i < 32; i++) {
    if (i != 9 && i != 10 && i != 13) {
      EXPECT_EQ(names(lists[i]), "") << i;
    }
  }
  const NotebookGlClientClass_Record *record = Record();
  for (uint32_t c = 32; c < 255; c++) {
    SCOPED_TRACE(c);
    const std::vector<GlOp> &list = lists[c];
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().name, "tr");
    EXPECT_EQ(list.back().values, (std::vector<float>{record->GlyphMetrics[c - 32][4], 0.0f, 0.0f}));
    // Independent triangles only: every begin is one of them, three corners each.
    uint32_t corners = 0;
    for (const GlOp &op : list) {
      if (op.name == "b?" || op.name == "bl" || op.name == "bln") ADD_FAILURE() << op.name;
      corners += op.name == "v";
    }
    EXPECT_EQ(corners % 3, 0u);
    if (c == 'A' || c == 'O' || c == 0xE9) {
      EXPECT_GT(corners, 9u);
    }
    if (c == ' ') {
      EXPECT_EQ(corners, 0u);
    }
  }
  // "A" at one cell height beside FreeType's advance at a cell of 1000 pixels.
  PLAT_FontRequest request{};
  request.Height = 1000;
  const PLAT_Font face = PLAT_CreateFont(&request, "DejaVu Sans");
  ASSERT_NE(face, 0u);
  PLAT_GlyphMetrics a{};
  ASSERT_NE(PLAT_GetGlyphGray8(face, 'A', &a, 0, nullptr), PLAT_GlyphError);
  PLAT_DeleteFont(face);
  EXPECT_NEAR(record->GlyphMetrics['A' - 32][4], a.CellIncX / 1000.0f, 0.01f * a.CellIncX / 1000.0f);
  EXPECT_GT(record->GlyphMetrics['A' - 32][1], 0.5f);  // the black box's height
  EXPECT_EQ(record->GlyphMetrics[255 - 32][4], 0.0f);
  EXPECT_EQ(capture.text(), "");
}

// The triangles of "A" face the viewer: drawn with back faces culled, its list still covers
// pixels.
TEST_F(GlClientNotebook, TheGlyphsFaceTheViewer) {
  Server("N", "SetFontName[\"DejaVu Sans\"]");
  ASSERT_EQ(NOTEBOOK_CreateFont(notebook), 1u);
  Fill();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, 4.0, 0.0, 3.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glColor3f(1.0f, 0.0f, 0.0f);
  glTranslatef(1.0f, 1.0f, 0.0f);
  glScalef(2.0f, 2.0f, 1.0f);
  glListBase(Record()->ListBase);
  glCallLists(1, GL_UNSIGNED_BYTE, "A");
  glDisable(GL_CULL_FACE);
  uint32_t red = 0;
  for (int y = 200; y < 500; y += 4)
    for (int x = 200; x < 500; x += 4) red += Colour(x, y) == 0xFF0000;
  EXPECT_GT(red, 100u);
}

// Setting "FontName", "LineSpace" and "TabSpace" in one frame rebuilds the lists once, in the next
// update pass; until then the old lists are drawn. A face that no font has builds from
// fontconfig's substitute, without a message.
TEST_F(GlClientNotebook, FontChangesRebuildOnceInTheNextFrame) {
  const uint32_t builds = Record()->FontBuilds, callbacks = OBJSYS_GetUpdateCallbackCount();
  ASSERT_GE(builds, 1u);
  const uint32_t font = Record()->Font;
  Server("N", "SetFontName[\"NoSuchFont\"]; SetLineSpace[2.0]; SetTabSpace[4.0]; SetText[\"a\"]");
  EXPECT_EQ(Record()->FontBuilds, builds);
  EXPECT_EQ(Record()->Font, font);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), callbacks + 1);
  {
    GlRecording recording;
    Draw();
    EXPECT_EQ(Names({"nl", "cl"}), "cl\"a\"");
  }
  {
    GlRecording recording;
    EXPECT_EQ(OBJSYS_UpdateBase(), 1u);
    EXPECT_EQ(Of("nl").size(), 255u);
  }
  EXPECT_EQ(Record()->FontBuilds, builds + 1);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), callbacks);
  EXPECT_EQ(OBJSYS_UpdateBase(), 1u);
  EXPECT_EQ(Record()->FontBuilds, builds + 1);
  PLAT_FaceMatch match{};
  ASSERT_EQ(PLAT_GetFontFace(Record()->Font, &match), 1u);
  EXPECT_EQ(match.Substituted, 1u);
  EXPECT_GT(Record()->GlyphMetrics['A' - 32][4], 0.0f);
  // A full update lays the content out and schedules the font once more.
  EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), callbacks + 1);
  EXPECT_EQ(OBJSYS_UpdateBase(), 1u);
  EXPECT_EQ(Record()->FontBuilds, builds + 2);
  EXPECT_EQ(capture.text(), "");
}

// The notebook list holds the started notebook once; its clean-up takes it out, with a rebuild
// still pending, and releases the font and the lists.
TEST_F(GlClientNotebook, CleanupReleasesTheListsTheFontAndTheLayout) {
  EXPECT_EQ(Entries(NOTEBOOK_List, notebook->handle), 1u);
  ASSERT_NE(Layout("f[x, 1/2]"), nullptr);
  const uint32_t handle = notebook->handle, count = NOTEBOOK_List.Count, base = Record()->ListBase;
  const uint32_t fonts = PLAT_GetFontCount(), callbacks = OBJSYS_GetUpdateCallbackCount();
  EXPECT_TRUE(glIsList(base + 'A'));
  Server("N", "SetTabSpace[1.0]");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), callbacks + 1);
  EXPECT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject N;"), 1u);
  EXPECT_EQ(Entries(NOTEBOOK_List, handle), 0u);
  EXPECT_EQ(NOTEBOOK_List.Count, count - 1);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), callbacks);
  EXPECT_EQ(PLAT_GetFontCount(), fonts - 1);
  EXPECT_FALSE(glIsList(base + 'A'));
  EXPECT_EQ(capture.text(), "");
}

// A notebook's clean-up frees its content expression and its layout: notebooks started, given a
// content and removed over and over leave the memory where it was.
TEST_F(GlClientNotebook, CleanupFreesTheContentAndTheLayout) {
  auto round = [&] {
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject U NotebookServerClass;"), 1u);
    Server("U", "SetContent[\"f[x, (a+b)/c, g[y, 1/2], \\\"s\\\"]\"]");
    const auto *record = (const NotebookGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/U");
    ASSERT_TRUE(record && record->Content && record->Layout) << capture.text();
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject U;"), 1u);
  };
  for (int i = 0; i < 2; i++) ASSERT_NO_FATAL_FAILURE(round());
  const int64_t before = MEM_GetCurrentBytes();
  for (int i = 0; i < 10; i++) ASSERT_NO_FATAL_FAILURE(round());
  EXPECT_LT((int64_t)MEM_GetCurrentBytes() - before, 1000);
  EXPECT_EQ(capture.text(), "");
}

// The render pass draws the notebooks after the meshes that are not cut and before the
// particles: the notebook stands in the lists around its own, whose draws only say their names.
TEST_F(GlClientNotebook, ThePassDrawsNotebooksAfterTheUncutMeshesAndBeforeTheParticles) {
  static std::string order;
  order.clear();
  const GLCLN_DrawRoutineTable saved = GLCLN_DrawRoutines;
  GLCLN_DrawRoutines.StaticMeshDraw = [](OBJSYS_ObjectRecord *, GLCLN_RenderView *) {
    order += "static ";
    return 1u;
  };
  GLCLN_DrawRoutines.MeshInstanceDraw = [](OBJSYS_ObjectRecord *, GLCLN_RenderView *) {
    order += "instance ";
    return 1u;
  };
  GLCLN_DrawRoutines.NotebookDraw = [](OBJSYS_ObjectRecord *, GLCLN_RenderView *) {
    order += "notebook ";
    return 1u;
  };
  GLCLN_DrawRoutines.ParticlesDraw = [](OBJSYS_ObjectRecord *, GLCLN_RenderView *) {
    order += "particles ";
    return 1u;
  };
  GLCLN_ObjectList *around[] = {&STATICMESH_NonCuttableList, &MESHINSTANCE_NonCuttableList, &PARTICLES_List};
  for (GLCLN_ObjectList *list : around) EXPECT_EQ(list->Append(notebook->handle), 1u);
  GLCLN_RenderTarget target = Target(1, 1);
  EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  for (GLCLN_ObjectList *list : around) list->DeleteElement(notebook->handle);
  GLCLN_DrawRoutines = saved;
  EXPECT_EQ(order, "static instance notebook particles ");
}

// The layout with the test's glyph metrics: texts, fractions and applications with their
// constants, operators in their function form, strings with their quotes, nested fractions at
// absolute places.
TEST_F(GlClientNotebook, TheContentIsLaidOutAsBoxes) {
  {
    SCOPED_TRACE("x");
    const NotebookBox *box = Layout("x");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Text, "x");
    EXPECT_EQ(box->Children.Count, 0u);
    EXPECT_EQ(box->Parent, nullptr);
    EXPECT_EQ(box->X, 0.0f);
    EXPECT_EQ(box->Y, 0.0f);
    EXPECT_FLOAT_EQ(box->Width, Advance('x'));
    EXPECT_EQ(box->Height, 1.0f);
  }
  {
    SCOPED_TRACE("1/2");
    const NotebookBox *box = Layout("1/2");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Children.Count, 2u);
    const NotebookBox *n = box->Children.Data[0], *d = box->Children.Data[1];
    const float w = std::max(W("1"), W("2")) + 0.2f;
    EXPECT_FLOAT_EQ(box->Width, w);
    EXPECT_FLOAT_EQ(box->Height, 2.4f);
    EXPECT_STREQ(n->Text, "1");
    EXPECT_STREQ(d->Text, "2");
    EXPECT_FLOAT_EQ(n->X, (w - W("1")) / 2);
    EXPECT_FLOAT_EQ(n->Y, -0.1f);
    EXPECT_FLOAT_EQ(d->X, (w - W("2")) / 2);
    EXPECT_FLOAT_EQ(d->Y, -1.3f);
    EXPECT_EQ(n->Parent, box);
  }
  {
    SCOPED_TRACE("f[x, y]");
    const NotebookBox *box = Layout("f[x, y]");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Children.Count, 3u);
    const NotebookBox *f = box->Children.Data[0], *x = box->Children.Data[1], *y = box->Children.Data[2];
    EXPECT_STREQ(f->Text, "f");
    EXPECT_STREQ(x->Text, "x");
    EXPECT_STREQ(y->Text, "y");
    EXPECT_FLOAT_EQ(box->Height, 1.2f);
    for (const NotebookBox *child : {f, x, y}) EXPECT_FLOAT_EQ(child->Y, -0.1f);
    // The head's inset of 0.1 counts for the arguments and the width.
    EXPECT_FLOAT_EQ(f->X, 0.1f);
    EXPECT_FLOAT_EQ(x->X, 0.1f + W("f") + W("["));
    EXPECT_FLOAT_EQ(y->X, 0.1f + W("f") + W("[") + W("x") + W(", "));
    EXPECT_FLOAT_EQ(box->Width, 0.1f + W("f") + W("[") + W("x") + W(", ") + W("y") + W("]"));
  }
  const struct {
    const char *content, *head;
    std::vector<const char *> arguments;
  } applications[] = {
      {"a+b", "Plus", {"a", "b"}},
      {"f[]", "f", {}},
      {"Divide[a]", "Divide", {"a"}},  // too few arguments for a fraction
      {"g[\\\"hi\\\", 2.5]", "g", {"\"hi\"", "2.500000"}},
  };
  for (const auto &c : applications) {
    SCOPED_TRACE(c.content);
    const NotebookBox *box = Layout(c.content);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text, nullptr);
    ASSERT_EQ(box->Children.Count, c.arguments.size() + 1);
    EXPECT_STREQ(box->Children.Data[0]->Text, c.head);
    for (size_t i = 0; i < c.arguments.size(); i++) EXPECT_STREQ(box->Children.Data[i + 1]->Text, c.arguments[i]);
  }
  {
    SCOPED_TRACE("a quoted string");
    const NotebookBox *box = Layout("\\\"Hi\\\"");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->Text, "\"Hi\"");
    EXPECT_FLOAT_EQ(box->Width, 2 * Advance('"') + Advance('H') + Advance('i'));
  }
  {
    SCOPED_TRACE("(a/b)/c");
    const NotebookBox *box = Layout("(a/b)/c");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->Children.Count, 2u);
    const NotebookBox *inner = box->Children.Data[0], *c = box->Children.Data[1];
    ASSERT_EQ(inner->Children.Count, 2u);
    const NotebookBox *a = inner->Children.Data[0], *b = inner->Children.Data[1];
    EXPECT_STREQ(a->Text, "a");
    EXPECT_STREQ(b->Text, "b");
    EXPECT_STREQ(c->Text, "c");
    const float innerWidth = std::max(W("a"), W("b")) + 0.2f, outerWidth = std::max(innerWidth, W("c")) + 0.2f;
    EXPECT_FLOAT_EQ(inner->Height, 2.4f);
    EXPECT_FLOAT_EQ(box->Height, 3.8f);
    EXPECT_FLOAT_EQ(box->Width, outerWidth);
    // Absolute: each box's place is its parent's plus its own.
    EXPECT_FLOAT_EQ(inner->X, (outerWidth - innerWidth) / 2);
    EXPECT_FLOAT_EQ(inner->Y, -0.1f);
    EXPECT_FLOAT_EQ(a->X, inner->X + (innerWidth - W("a")) / 2);
    EXPECT_FLOAT_EQ(a->Y, -0.2f);
    EXPECT_FLOAT_EQ(b->Y, -0.1f - 1.3f);
    EXPECT_FLOAT_EQ(c->Y, -0.3f - 2.4f);
    EXPECT_FLOAT_EQ(c->X, (outerWidth - W("c")) / 2);
  }
  // No content: no expression, no layout.
  Layout("");
  EXPECT_EQ(Record()->Content, nullptr);
  EXPECT_EQ(Record()->Layout, nullptr);
  EXPECT_EQ(capture.text(), "");
  // A content that does not parse: the parser's message, nothing kept.
  Layout("f[x");
  EXPECT_EQ(Record()->Content, nullptr);
  EXPECT_EQ(Record()->Layout, nullptr);
  EXPECT_NE(capture.text().find("Error"), std::string::npos) << capture.text();
}

// Measuring: the widest line, 1.0 a line (whatever "LineSpace" says), a carriage return starting
// the line again, tabs and the other control characters adding nothing; every character with a
// glyph counts, 128 to 254 as well, and 255, which has none, nothing.
TEST_F(GlClientNotebook, TextsAreMeasuredLineByLine) {
  GiveMetrics();
  self = Self();
  Server("N", "SetLineSpace[3.0]");
  const struct {
    const char *text;
    float width, height;
  } cases[] = {
      {"", 0.0f, 1.0f},
      {"a\nbc", Advance('b') + Advance('c'), 2.0f},
      {"abc\nd", Advance('a') + Advance('b') + Advance('c'), 2.0f},
      {"a\tb", Advance('a') + Advance('b'), 1.0f},
      {"ab\rc", Advance('a') + Advance('b'), 1.0f},
      {"\x01\x1f", 0.0f, 1.0f},
      {"\xe9\x80", Advance(0xE9) + Advance(0x80), 1.0f},
      {"a\xff", Advance('a'), 1.0f},
      {"\n\n", 0.0f, 3.0f},
  };
  for (const auto &c : cases) {
    float size[2] = {-1.0f, -1.0f};
    EXPECT_EQ(NOTEBOOK_MeasureText(c.text, &self, size), 1u);
    EXPECT_FLOAT_EQ(size[0], c.width) << c.text;
    EXPECT_EQ(size[1], c.height) << c.text;
  }
}

// The draws through the recording table against the layout's boxes.
TEST_F(GlClientNotebook, TheDrawShowsTheTextOrTheBoxes) {
  {
    SCOPED_TRACE("nothing to show: the state pushed and popped");
    GlRecording recording;
    Draw();
    EXPECT_EQ(Names({"push", "pop", "cl", "tr", "b", "bl", "bln", "v2"}), "push push pop pop");
    ASSERT_EQ(Of("lb").size(), 1u);
    EXPECT_EQ(Of("lb")[0].word, Record()->ListBase);
  }
  GiveMetrics();
  {
    SCOPED_TRACE("two lines of text: from the origin, the second one line space lower");
    Server("N", "SetText[\"ab\\ncd\"]; SetLineSpace[1.5]");
    EXPECT_EQ(OBJSYS_UpdateBase(), 1u);
    GlRecording recording;
    Draw();
    EXPECT_EQ(Names({"push", "pop", "cl", "tr"}), "push push cl\"ab\ncd\" pop pop");
    const GlOp call = Of("cl")[0];
    // What the lists left on the matrix: the second line's end, 1.5 below the first.
    const float *metrics = Record()->GlyphMetrics[0];
    EXPECT_NEAR(call.values[0], metrics[('c' - 32) * 6 + 4] + metrics[('d' - 32) * 6 + 4], 1e-5f);
    EXPECT_NEAR(call.values[1], -1.5f, 1e-5f);
  }
  const struct {
    const char *content, *calls;
  } cases[] = {
      {"f[]", "cl\"[\" cl\"]\" cl\"f\""},
      {"f[a, b, c]", "cl\"[\" tr cl\", \" tr cl\", \" tr cl\"]\" cl\"f\" cl\"a\" cl\"b\" cl\"c\""},
      {"Divide[a, b]", "bln cl\"a\" cl\"b\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    ASSERT_NE(Drawn(c.content), nullptr);
    // The text boxes' own moves are left out: the order of glyph calls and of the brackets' moves.
    std::string calls;
    for (const GlOp &op : Ops()) {
      if (op.name == "cl") calls += (calls.empty() ? "" : " ") + ("cl\"" + op.text + "\"");
      if (op.name == "bln" || (op.name == "tr" && op.values[1] == 0.0f)) calls += (calls.empty() ? "" : " ") + op.name;
    }
    EXPECT_EQ(calls, c.calls);
  }
  {
    SCOPED_TRACE("f[a, b, c]: the brackets after the head, spaced by the arguments' widths");
    const NotebookBox *box = Drawn("f[a, b, c]");
    const std::vector<GlOp> moves = Of("tr");
    ASSERT_GE(moves.size(), 4u);
    EXPECT_FLOAT_EQ(moves[0].values[0], box->X + box->Children.Data[0]->Width + 0.1f);
    EXPECT_FLOAT_EQ(moves[0].values[1], box->Y - 0.25f - 0.5f * box->Height);
    for (uint32_t i = 1; i <= 3; i++) EXPECT_EQ(moves[i].values, (std::vector<float>{box->Children.Data[i]->Width, 0, 0}));
    // Each text box's baseline 0.75 below its top.
    const std::vector<GlOp> texts(moves.begin() + 4, moves.end());
    ASSERT_EQ(texts.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
      EXPECT_EQ(texts[i].values[0], box->Children.Data[i]->X);
      EXPECT_FLOAT_EQ(texts[i].values[1], box->Children.Data[i]->Y - 0.75f);
    }
  }
  {
    SCOPED_TRACE("Divide[a, b]: one bar across the box, 0.2 below the numerator");
    const NotebookBox *box = Drawn("Divide[a, b]");
    const std::vector<GlOp> corners = Of("v2");
    ASSERT_EQ(corners.size(), 2u);
    const float bar = box->Y - 0.2f - box->Children.Data[0]->Height;
    EXPECT_EQ(corners[0].values, (std::vector<float>{box->X, bar}));
    EXPECT_EQ(corners[1].values, (std::vector<float>{box->X + box->Width, bar}));
  }
  {
    SCOPED_TRACE("BoundingBoxes: one outline a box, before its content");
    Server("N", "SetBoundingBoxes[True]");
    const NotebookBox *box = Drawn("f[x]");
    EXPECT_EQ(Names({"bl", "cl"}), "bl cl\"[\" cl\"]\" bl cl\"f\" bl cl\"x\"");
    const std::vector<GlOp> corners = Of("v2");
    ASSERT_EQ(corners.size(), 12u);
    const NotebookBox *boxes[3] = {box, box->Children.Data[0], box->Children.Data[1]};
    for (uint32_t i = 0; i < 3; i++) {
      const NotebookBox *b = boxes[i];
      EXPECT_EQ(corners[4 * i].values, (std::vector<float>{b->X, b->Y}));
      EXPECT_EQ(corners[4 * i + 1].values, (std::vector<float>{b->X + b->Width, b->Y}));
      EXPECT_EQ(corners[4 * i + 2].values, (std::vector<float>{b->X + b->Width, b->Y - b->Height}));
      EXPECT_EQ(corners[4 * i + 3].values, (std::vector<float>{b->X, b->Y - b->Height}));
    }
  }
  {
    SCOPED_TRACE("culled: nothing");
    Server("N", "SetCulling[True]");
    GlRecording recording;
    Draw();
    EXPECT_EQ(Calls(), "");
  }
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace display_test

namespace scene_test {
namespace {

// Without the output window, for a server on another machine: the font is made but cannot be
// selected, so no list is built, with the message; an old font that cannot be deleted is
// reported and dropped. The server's member message fills the client's own copy, and its
// content is laid out from there.
class GlClientNotebookHeadless : public GlClientScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientScene::SetUp());
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    capture.clear();
  }
};

TEST_F(GlClientNotebookHeadless, WithoutTheWindowTheFontBuildsNoLists) {
  const OBJSYS_ObjectIdClass server = RemoteId(5, 78);
  ASSERT_EQ(Send(Id("~/Vr/Client/G"), server, "AddObject", std::string("N NotebookClientClass") + '\0'), 1u);
  OBJSYS_ObjectRecord *notebook = Object("~/Vr/Client/G/N");
  ASSERT_NE(notebook, nullptr) << capture.text();
  NotebookGlClientClass_Record *record = (NotebookGlClientClass_Record *)notebook;
  EXPECT_EQ(capture.text(), "Error, Administrator, FONT_UpdateFont, Failed to select font.\n");
  EXPECT_NE(record->Font, 0u);
  EXPECT_EQ(record->FontBuilds, 0u);
  capture.clear();
  record->Font = 0xDEAD0001u;  // a handle that no font has
  EXPECT_EQ(NOTEBOOK_CreateFont(notebook), 0u);
  EXPECT_EQ(capture.text(),
            "Error, Administrator, FONT_UpdateFont, Failed to delete old font.\n"
            "Error, Administrator, FONT_UpdateFont, Failed to select font.\n");
  EXPECT_NE(record->Font, 0xDEAD0001u);
  EXPECT_NE(record->Font, 0u);
  std::string content(256, '\0');
  content.replace(0, 3, "a/b");
  EXPECT_EQ(Send(Id("~/Vr/Client/G/N"), server, "Content", content), 1u) << capture.text();
  const NotebookInterfaceData *data = GLCLN_Block<NotebookInterfaceData>(notebook, NotebookGlLevel);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->Content, "a/b");
  ASSERT_NE(record->Layout, nullptr);
  EXPECT_EQ(record->Layout->Children.Count, 2u);
}

}  // namespace
}  // namespace scene_test
