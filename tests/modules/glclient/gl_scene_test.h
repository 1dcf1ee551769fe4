// The GL client's classes over a scene of this machine on SDL's offscreen driver, 800 x 600: the entity "E" with its Graphics node, a camera "C" and a mesh "M", mirrored below ~/Vr/Client by GL clients, with the pixel and depth readers of the tests that draw.
#pragma once
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "kernel/memory/memory.h"
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/string/string.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/objsys/classes/classes.h"
#include "modules/opengl/display_test.h"
#include "modules/opengl/extensions.h"

namespace display_test {

class GlClientRender : public DisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DisplayTest::SetUp());
    // The time-stamp module needs the processor's features, which the kernel reads when it starts.
    static const uint32_t features = SYSINFO_Startup();
    ASSERT_NE(features, 0u);
    for (const char *name : {"math", "cputime", "vr", "server", "client"}) ASSERT_EQ(Add(name), 1u) << capture.text();
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    ASSERT_EQ(MODULE_AddClassList(*tables->classList), 1u);
    ASSERT_EQ(MODULE_InstallMethodList(*tables->methodList), 1u);
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    GLCLN_MachineName = STR_StringDup("Here");
    ASSERT_TRUE(Open());
    ASSERT_EQ(InGraphics("SetResolution[{800, 600}]"), "List[800,600]");
    ASSERT_TRUE(WaitFor([] { return InGraphics("GetResolution[]") == "List[800,600]"; }));
    ASSERT_EQ(GFX_GetModeInfo(&mode), 1u);
    GLCLN_ReadStencilBits();  // as the start-up reads them
    for (const char *line : {"~/Vr/Server/AddObject E EntityServerClass;",
                             "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject C CameraServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject M MeshServerClass;", "~/Vr/Client/ClassUsage Graphics Gl;",
                             "~/Vr/Client/Connect ~/Vr/Server;"})
      ASSERT_EQ(Shell(line), 1u) << line << capture.text();
    camera = Object("~/Vr/Client/E/Graphics/C");
    mesh = Object("~/Vr/Client/E/Graphics/M");
    ASSERT_TRUE(camera && mesh) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    if (fourUnits) NVBUFFER_TextureUnitCount = startupUnits;
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    GFX_RestoreGfxMode();
    GLCLN_StencilBits = 0;
    EXPECT_EQ(MODULE_RemoveClassList(*GLCLN_GetModuleTables()->classList), 1u) << capture.text();
    MEM_FreeMem(&GLCLN_MachineName);
    GLCLN_MachineName = nullptr;
    DisplayTest::TearDown();
  }
  // Four texture units for the draws under test, with the extension entry points loaded; the
  // count that the start-up found comes back at TearDown.
  void UseFourTextureUnits() {
    GFX_LoadExtensions();
    if (!fourUnits) startupUnits = NVBUFFER_TextureUnitCount;
    fourUnits = true;
    NVBUFFER_TextureUnitCount = 4;
  }
  static OBJSYS_ObjectRecord *Object(const char *path) { return OBJSYS_GetObjectIdObject(Id(path)); }
  // How often the handle stands in the object list.
  static uint32_t Entries(const GLCLN_ObjectList &list, uint32_t handle) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.Count; i++) n += list.Data[i] == handle;
    return n;
  }
  static std::string Server(const char *path, const char *text) {
    return Eval(text, Id((std::string("~/Vr/Server/E/Graphics/") + path).c_str()));
  }
  // The colour (0xRRGGBB) and depth of a pixel of the back buffer.
  static uint32_t Colour(int x, int y) {
    uint8_t rgb[3] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
  }
  static float Depth(int x, int y) {
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
  }
  static int Stencil(int x, int y) {
    uint8_t stencil = 0xFF;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
  }
  // Green colour and depth one half over the whole window.
  void Fill() {
    glViewport(0, 0, mode.width, mode.height);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
  }
  GLCLN_RenderTarget Target(uint8_t clearColour, uint8_t clearDepth) {
    GLCLN_RenderTarget target{};
    target.Width = (uint32_t)mode.width;
    target.Height = (uint32_t)mode.height;
    target.AspectNumerator = 4.0;
    target.AspectDenominator = 3.0;
    target.ClearColor = clearColour;
    target.ClearDepth = clearDepth;
    return target;
  }

  GFX_ModeInfo mode{};
  OBJSYS_ObjectRecord *camera = nullptr, *mesh = nullptr;
  bool fourUnits = false;
  uint32_t startupUnits = 0;
};

}  // namespace display_test
