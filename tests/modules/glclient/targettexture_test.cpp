// Target textures on SDL's offscreen driver, over a scene of this machine: the frames in which a texture renders, the viewport its bitmap's image or "SetResolution" gives, the copy into the bitmap's texture (clipped to the window), and the targets that draw nothing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/opengl/display_test.h"
#include "modules/vr/classes/prs/camera/texture/gl/gl.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"

namespace display_test {
namespace {

// A camera C with a red background, its target texture T and a bitmap B beside it: T's path to B
// from T itself is "../../B", from the Root "~/Vr/Client/E/Graphics/B".
class GlClientTargetTexture : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_EQ(mode.width, 800);
    ASSERT_EQ(mode.height, 600);
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;",
                             "~/Vr/Server/E/Graphics/C/AddObject T TargetTextureServerClass;"})
      ASSERT_EQ(Shell(line), 1u) << line << capture.text();
    Server("C", "SetBgColor[{1.0, 0.0, 0.0, 1.0}]");
    bitmap = Object("~/Vr/Client/E/Graphics/B");
    ASSERT_NE(bitmap, nullptr) << capture.text();
    ASSERT_NE(Texture(), nullptr) << capture.text();
    // No image until a test gives it one.
    Bitmap()->CurrentFrame = BITMAP_NoFrame;
    capture.clear();
  }
  void TearDown() override {
    if (bitmap && Object("~/Vr/Client/E/Graphics/B") == bitmap) {
      Bitmap()->CurrentImage = nullptr;
      Bitmap()->CurrentFrame = BITMAP_NoFrame;
    }
    if (madeTexture) glDeleteTextures(1, &madeTexture);
    GlClientRender::TearDown();
  }
  static std::string Server(const std::string &path, const std::string &text) {
    return GlClientRender::Server(path.c_str(), text.c_str());
  }
  static OBJSYS_ObjectRecord *Texture(const char *name = "T") {
    return Object((std::string("~/Vr/Client/E/Graphics/C/") + name).c_str());
  }
  BitmapGlClientClass_Record *Bitmap() { return (BitmapGlClientClass_Record *)bitmap; }

  // Level 0 of the bitmap's texture filled blue, width x height, as its image last uploaded.
  void GiveImage(uint32_t width, uint32_t height) {
    BitmapGlClientClass_Record *record = Bitmap();
    if (!record->Texture) {
      glGenTextures(1, &madeTexture);
      record->Texture = madeTexture;
    }
    const std::vector<uint8_t> blue = Pixels(width, height, 0x0000FF);
    glBindTexture(GL_TEXTURE_2D, record->Texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, (GLsizei)width, (GLsizei)height, 0, GL_RGB, GL_UNSIGNED_BYTE, blue.data());
    image.width = width;
    image.height = height;
    record->Width = width;
    record->Height = height;
    record->CurrentFrame = 0;
    record->CurrentImage = &image;
  }
  static std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, uint32_t rgb) {
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = (uint8_t)(rgb >> 16);
      pixels[i + 1] = (uint8_t)(rgb >> 8);
      pixels[i + 2] = (uint8_t)rgb;
    }
    return pixels;
  }
  // The colour (0xRRGGBB) of texel (x, y) of level 0 of the bitmap's texture.
  uint32_t Texel(const std::vector<uint8_t> &texels, uint32_t x, uint32_t y) {
    const size_t i = ((size_t)y * Bitmap()->Width + x) * 3;
    return (uint32_t)texels[i] << 16 | (uint32_t)texels[i + 1] << 8 | texels[i + 2];
  }
  std::vector<uint8_t> Texels() {
    std::vector<uint8_t> texels((size_t)Bitmap()->Width * Bitmap()->Height * 3);
    glBindTexture(GL_TEXTURE_2D, Bitmap()->Texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
  }
  // The whole window green and a viewport that no render sets.
  void Sentinel() {
    glViewport(0, 0, mode.width, mode.height);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(1, 2, 3, 4);
  }
  static std::vector<GLint> Viewport() {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return std::vector<GLint>(viewport, viewport + 4);
  }
  // One frame of the texture alone; true when it rendered (it set the viewport).
  bool Frame(OBJSYS_ObjectRecord *texture) {
    glViewport(1, 2, 3, 4);
    EXPECT_EQ(TARGETTEXTURE_Render(texture->handle), 1u);
    return Viewport() != std::vector<GLint>{1, 2, 3, 4};
  }
  // "SetResolution" with the payload given, from the texture's server; the handler's answer.
  uint32_t SetResolution(OBJSYS_ObjectRecord *texture, const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> bytes(OBJSYS_BlockHeaderSize + payload.size());
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)bytes.data();
    OBJSYS_InitBlock(block, "SetResolution", (uint32_t)bytes.size(), 0, 0, OBJSYS_LevelSystem);
    if (!payload.empty()) std::memcpy(OBJSYS_GetBlockPayload(block), payload.data(), payload.size());
    OBJSYS_ObjectIdClass server = Id("~/Vr/Server/E/Graphics/C/T");
    return OBJSYS_CallLocalClassMethod(texture, &server, texture->classRecord, block);
  }
  static std::vector<uint8_t> Resolution(uint32_t width, uint32_t height) {
    std::vector<uint8_t> payload(9, 0);
    std::memcpy(&payload[1], &width, 4);
    std::memcpy(&payload[5], &height, 4);
    return payload;
  }

  OBJSYS_ObjectRecord *bitmap = nullptr;
  GLuint madeTexture = 0;
  VIDEO_Image image{};
};

// A texture renders in the first frame that begins with its target known, then every
// UpdatePeriod frames; a relative path, which the Root cannot resolve, is found from the texture
// in frame 1, which renders nothing. A period of 0 renders every frame, as 1 does. Each texture
// is listed while it lives.
TEST_F(GlClientTargetTexture, ATextureRendersEveryUpdatePeriodFramesOnceItsTargetIsKnown) {
  GiveImage(16, 16);
  const struct {
    const char *target;
    uint32_t period;
    std::vector<int> frames;
  } cases[] = {
      {"../../B", 1, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"../../B", 2, {2, 4, 6, 8}},
      {"../../B", 3, {2, 5, 8}},
      {"../../B", 0, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"~/Vr/Client/E/Graphics/B", 2, {1, 3, 5, 7, 9}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.target) + " every " + std::to_string(c.period));
    const std::string name = "P" + std::to_string(n++);
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/C/AddObject " + name + " TargetTextureServerClass;"), 1u);
    OBJSYS_ObjectRecord *texture = Texture(name.c_str());
    ASSERT_NE(texture, nullptr) << capture.text();
    EXPECT_NE(TARGETTEXTURE_List.Find(texture->handle), MEM_NotFound);
    EXPECT_NE(((TargetTextureGlClientClass_Record *)texture)->Measurement, nullptr);
    capture.clear();
    Server("C/" + name, "SetUpdatePeriod[" + std::to_string(c.period) + "]; SetTarget[\"" + c.target + "\"]");
    EXPECT_EQ(capture.contains("Failed to get object by path.\n"), c.target[0] == '.') << capture.text();
    std::vector<int> rendered;
    for (int frame = 1; frame <= 9; frame++)
      if (Frame(texture)) rendered.push_back(frame);
    EXPECT_EQ(rendered, c.frames);
    const uint32_t handle = texture->handle;
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/C/DelObject " + name + ";"), 1u);
    EXPECT_EQ(TARGETTEXTURE_List.Find(handle), MEM_NotFound);
  }
}

// The frame driver renders the texture: the viewport is the bitmap's 256 x 128 image at the
// lower-left corner, exactly that rectangle of the frame buffer gets the camera's background and
// lands in the texture, with linear filters. "SetResolution" sizes the viewport while the bitmap
// has no image; once it has one its size wins.
TEST_F(GlClientTargetTexture, TheViewportIsTheImagesSizeOrTheResolutionSetAndTheCopyFillsTheTexture) {
  OBJSYS_ObjectRecord *texture = Texture();
  Server("C/T", "SetTarget[\"~/Vr/Client/E/Graphics/B\"]");
  ASSERT_EQ(SetResolution(texture, Resolution(128, 64)), 1u) << capture.text();
  ASSERT_TRUE(Frame(texture));
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 128, 64}));

  GiveImage(256, 128);
  Sentinel();
  ASSERT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 256, 128}));
  EXPECT_EQ(Colour(0, 0), 0xFF0000u);
  EXPECT_EQ(Colour(255, 127), 0xFF0000u);
  EXPECT_EQ(Colour(256, 0), 0x00FF00u);
  EXPECT_EQ(Colour(0, 128), 0x00FF00u);
  const std::vector<uint8_t> texels = Texels();
  EXPECT_EQ(texels, Pixels(256, 128, 0xFF0000));
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A still picture, whose reader went once it was uploaded, receives the copy all the same.
TEST_F(GlClientTargetTexture, AStillPictureReceivesTheCopy) {
  const std::string picture = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "textures/tex_24.tga").string();
  Eval(("SetFile[\"" + picture + "\"]").c_str(), Id("~/Vr/Client/E/Graphics/B"));
  ASSERT_EQ(SetCurrentImage(bitmap), 1u) << capture.text();
  ASSERT_EQ(Bitmap()->CurrentImage, nullptr);
  Server("C/T", "SetTarget[\"~/Vr/Client/E/Graphics/B\"]");
  Sentinel();
  ASSERT_EQ(GLCLN_RenderFrame(), 1u);
  EXPECT_EQ(Viewport(), (std::vector<GLint>{0, 0, 16, 8}));
  EXPECT_EQ(Texels(), Pixels(16, 8, 0xFF0000));
}

// An image wider than the window is copied only as far as the window reaches: the texels beyond
// its right edge keep what the texture held, and no OpenGL error is left.
TEST_F(GlClientTargetTexture, TheCopyStopsAtTheWindowsEdge) {
  GiveImage(1024, 64);
  Server("C/T", "SetTarget[\"~/Vr/Client/E/Graphics/B\"]");
  while (glGetError() != GL_NO_ERROR) {
  }
  ASSERT_TRUE(Frame(Texture()));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  const std::vector<uint8_t> texels = Texels();
  for (uint32_t y : {0u, 63u}) {
    EXPECT_EQ(Texel(texels, 0, y), 0xFF0000u);
    EXPECT_EQ(Texel(texels, 799, y), 0xFF0000u);
    EXPECT_EQ(Texel(texels, 800, y), 0x0000FFu);
    EXPECT_EQ(Texel(texels, 1023, y), 0x0000FFu);
  }
}

// A Target that is empty, names nothing, or names what is no bitmap client of this machine (the
// camera, the bitmap's server) draws nothing and copies nothing, frame after frame: the viewport
// and the frame buffer stay as they were and the texture keeps its texels. A bitmap that goes is
// looked for again, and found once it is back.
TEST_F(GlClientTargetTexture, ATargetThatIsNoBitmapClientDrawsNothing) {
  GiveImage(32, 32);
  OBJSYS_ObjectRecord *texture = Texture();
  for (const char *target : {"", "../../Nowhere", "..", "~/Vr/Server/E/Graphics/B"}) {
    SCOPED_TRACE(std::string("\"") + target + "\"");
    Server("C/T", std::string("SetTarget[\"") + target + "\"]");
    for (int frame = 1; frame <= 3; frame++) {
      Sentinel();
      EXPECT_EQ(TARGETTEXTURE_Render(texture->handle), 1u);
      EXPECT_EQ(Viewport(), (std::vector<GLint>{1, 2, 3, 4}));
      EXPECT_EQ(Colour(0, 0), 0x00FF00u);
    }
    EXPECT_EQ(Texels(), Pixels(32, 32, 0x0000FF));
  }
  const TargetTextureGlClientClass_Record *record = (const TargetTextureGlClientClass_Record *)texture;
  Server("C/T", "SetTarget[\"../../B\"]");
  ASSERT_FALSE(Frame(texture));
  ASSERT_TRUE(Frame(texture));
  Bitmap()->CurrentImage = nullptr;
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject B;"), 1u);
  bitmap = nullptr;
  EXPECT_FALSE(Frame(texture));
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(record->TargetId));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;"), 1u);
  bitmap = Object("~/Vr/Client/E/Graphics/B");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_FALSE(Frame(texture));  // found in this frame
  EXPECT_EQ(record->TargetId.handle, bitmap->handle);
}

// "SetResolution" takes one pad byte and two 32-bit values, nothing shorter or longer: a payload
// of another length is refused with its length named, and the size stays.
TEST_F(GlClientTargetTexture, ASetResolutionOfAnotherLengthIsRefused) {
  OBJSYS_ObjectRecord *texture = Texture();
  const GLCLN_RenderTarget &target = ((const TargetTextureGlClientClass_Record *)texture)->RenderTarget;
  ASSERT_EQ(SetResolution(texture, Resolution(128, 64)), 1u);
  for (size_t length : {0u, 5u, 8u, 10u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> payload = Resolution(7, 7);
    payload.resize(length, 7);
    capture.clear();
    EXPECT_EQ(SetResolution(texture, payload), 0u);
    EXPECT_TRUE(capture.contains("TargetTextureGlClientClass_SetResolution, Method \"SetResolution\" refused: its "
                                 "payload of " +
                                 std::to_string(length) + " bytes is not 9.\n"))
        << capture.text();
    EXPECT_EQ(target.Width, 128u);
    EXPECT_EQ(target.Height, 64u);
  }
}

}  // namespace
}  // namespace display_test
