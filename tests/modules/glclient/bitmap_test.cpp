// The GL client's bitmaps on SDL's offscreen driver: the frame that the time selects, the upload of pictures and videos read back from the texture, the file opened through the textures' path, the compression ratio, the member hooks and the queue of first loads.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/video/video.h"
#include "modules/vr/client/client.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"

namespace display_test {
namespace {

// Frame choice: 10 frames at 5 a second; a position of 2.5 s is frame 12.5.
TEST(BitmapFrames, ThePositionSelectsAFrameInsideTheVideo) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double position;
    uint32_t fps, count;
    bool looping;
    uint32_t frame;
  } cases[] = {
      {2.5, 5, 10, true, 2},     {2.5, 5, 10, false, 9},   {0.0, 5, 10, true, 0},   {1.0, 5, 10, false, 5},
      {-10.0, 5, 10, false, 9},  {-0.1, 5, 10, false, 0},  {-0.3, 5, 10, true, 8},  {-2.0, 5, 10, true, 0},
      {-1e12, 5, 10, true, 0},   {2.5, 0, 10, true, 0},    {2.5, 0, 10, false, 0},  {2.5, 5, 0, true, 0},
      {2.5, 5, 0, false, 0},     {nan, 5, 10, true, 0},    {inf, 5, 10, true, 0},   {inf, 5, 10, false, 9},
      {1e300, 30, 10, false, 9}, {1.9999, 1, 1, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " s at " << c.fps << " of " << c.count << " frames"
                                    << (c.looping ? " looping" : ""));
    const uint32_t frame = BITMAP_FrameIndex(c.position, c.fps, c.count, c.looping);
    EXPECT_EQ(frame, c.frame);
    if (c.count) {
      EXPECT_LT(frame, c.count);
    }
  }
}

class GlClientBitmap : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;"), 1u);
    bitmap = Object("~/Vr/Client/E/Graphics/B");
    ASSERT_NE(bitmap, nullptr);
    record = (BitmapGlClientClass_Record *)bitmap;
    capture.clear();
  }
  void TearDown() override {
    BITMAP_LoadOnDemand = 1;
    GLCLN_TextureTriLinear = GLCLN_TextureCompress = 0;
    GlClientRender::TearDown();
  }
  static std::string Fixture(const char *name) { return (std::filesystem::path(ENGINE_TEST_FIXTURES) / name).string(); }
  std::string Client(const std::string &text) { return Eval(text.c_str(), Id("~/Vr/Client/E/Graphics/B")); }
  std::string SetFile(const std::string &file) { return Client("SetFile[\"" + file + "\"]"); }
  GLint TexParameter(GLenum name) {
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, record->Texture);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  }
  // Level 0 of the texture as format and type give it.
  std::vector<uint8_t> Level0(GLenum format, GLenum type, size_t bytesPerPixel) {
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, record->Texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> pixels((size_t)width * (size_t)height * bytesPerPixel);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels.data());
    return pixels;
  }
  // The reader's pixels of a frame of the file.
  static std::vector<uint8_t> ReaderPixels(const std::string &file, uint32_t frame, size_t bytesPerPixel) {
    VIDEO_Video video{};
    VIDEO_SetClosed(&video);
    EXPECT_EQ(VIDEO_Open(file.c_str(), &video), 1u) << file;
    std::vector<uint8_t> pixels;
    if (const VIDEO_Image *image = video.isOpen ? video.GetImage(&video, frame) : nullptr)
      pixels.assign(image->pixels, image->pixels + (size_t)image->width * image->height * bytesPerPixel);
    if (video.isOpen) video.Close(&video);
    return pixels;
  }

  OBJSYS_ObjectRecord *bitmap = nullptr;
  BitmapGlClientClass_Record *record = nullptr;
};

// A still picture is uploaded once with its mipmaps and its file closed; what level 0 holds is
// what the reader read, for 24 and 32 bits. Time and playback change nothing afterwards.
TEST_F(GlClientBitmap, APictureIsUploadedOnceAsTheReaderReadsIt) {
  EXPECT_NE(record->Texture, 0u);
  EXPECT_EQ(record->CurrentFrame, BITMAP_NoFrame);
  EXPECT_EQ(SetCurrentImage(bitmap), 0u);  // no file yet
  const struct {
    const char *file;
    GLenum format;
    size_t bytes;
    GLint internal;
  } cases[] = {{"textures/tex_24.tga", GL_RGB, 3, GL_RGB8}, {"textures/tex_32.tga", GL_RGBA, 4, GL_RGBA8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(SetFile(Fixture(c.file)), "\"" + Fixture(c.file) + "\"") << capture.text();
    EXPECT_TRUE(record->Video.isOpen);
    EXPECT_EQ(record->CurrentFrame, BITMAP_NoFrame);
    ASSERT_EQ(SetCurrentImage(bitmap), 1u) << capture.text();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(record->Video.isOpen);
    EXPECT_EQ(record->CurrentImage, nullptr);
    EXPECT_EQ(record->CurrentFrame, 0u);
    EXPECT_EQ(record->Width, 16u);
    EXPECT_EQ(record->Height, 8u);
    const std::vector<uint8_t> read = ReaderPixels(Fixture(c.file), 0, c.bytes);
    ASSERT_EQ(read.size(), 16u * 8u * c.bytes);
    EXPECT_TRUE(Level0(c.format, GL_UNSIGNED_BYTE, c.bytes) == read);
    GLint internal = 0, levels = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &levels);
    EXPECT_EQ(internal, c.internal);
    EXPECT_EQ(levels, 1);  // 16, 8, 4, 2, 1
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  }
  Server("B", "SetSeekTime[3.0]");
  Server("B", "SetPlaying[False]");
  EXPECT_EQ(SetCurrentImage(bitmap), 1u);
  EXPECT_EQ(record->CurrentFrame, 0u);
  // The empty name closes nothing more and keeps the frame in the texture.
  EXPECT_EQ(SetFile(""), "\"\"");
  EXPECT_EQ(SetCurrentImage(bitmap), 1u);
  // TriLinear applies from the next upload.
  Client("SetTriLinear[True]");
  SetFile(Fixture("textures/tex_24.tga"));
  ASSERT_EQ(SetCurrentImage(bitmap), 1u);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// A video is uploaded without mipmaps, one frame a time: a paused one shows frame 0, as the reader
// reads it, 24 bits and 16 (5551) alike; on a video "Compress" leaves the texture uncompressed
// and measures level 0 only.
TEST_F(GlClientBitmap, AVideoFillsLevelZeroWithTheFrameOfItsTime) {
  Server("B", "SetPlaying[False]");
  Client("SetCompress[True]");
  const struct {
    const char *file;
    GLenum format, type;
    size_t bytes;
  } cases[] = {{"video/ff_bgr24.avi", GL_RGB, GL_UNSIGNED_BYTE, 3},
               {"video/ff_rgb555.avi", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(SetFile(Fixture(c.file)), "\"" + Fixture(c.file) + "\"") << capture.text();
    EXPECT_EQ(record->Video.framesPerSecond, 30u);  // "FPS", not the file's 25
    ASSERT_EQ(SetCurrentImage(bitmap), 1u) << capture.text();
    EXPECT_TRUE(record->Video.isOpen);
    EXPECT_NE(record->CurrentImage, nullptr);
    EXPECT_EQ(record->CurrentFrame, 0u);
    EXPECT_EQ(record->Width, 30u);
    EXPECT_EQ(record->Height, 20u);
    EXPECT_TRUE(Level0(c.format, c.type, c.bytes) == ReaderPixels(Fixture(c.file), 0, c.bytes));
    GLint compressed = 1, level1 = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
    EXPECT_EQ(compressed, 0);
    EXPECT_EQ(level1, 0);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Client("GetRatio[]"), "Rational[1,1]");
  }
  // The frame rate follows "FPS"; the wrap modes follow RepeatU and RepeatV.
  Server("B", "SetFPS[7]");
  EXPECT_EQ(record->Video.framesPerSecond, 7u);
  Server("B", "SetRepeatU[False]");
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
  Server("B", "SetRepeatV[False]");
  EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// The frame of a 10-frame video at "FPS" 5 by the client's time: the start time lies the given
// seconds before now (after it for a negative value, which makes the position negative), then
// "SeekTime" is added; a paused video shows frame 0 whatever the time says.
TEST_F(GlClientBitmap, TheClientsTimeSelectsTheVideosFrame) {
  ASSERT_EQ(SetFile(Fixture("video/ff_bgr24.avi")), "\"" + Fixture("video/ff_bgr24.avi") + "\"") << capture.text();
  ASSERT_EQ(record->Video.frameCount, 10u);
  Server("B", "SetFPS[5]");
  BitmapInterfaceData *data = GLCLN_Block<BitmapInterfaceData>(bitmap, BitmapGlLevel);
  ASSERT_NE(data, nullptr);
  const struct {
    const char *members;
    double since;
    uint32_t frame;
  } cases[] = {
      {"SetLooping[True]; SetSeekTime[0.0]", 2.5, 2},     {"SetLooping[False]; SetSeekTime[0.0]", 2.5, 9},
      {"SetLooping[False]; SetSeekTime[-10.0]", 0.001, 9}, {"SetLooping[False]; SetSeekTime[-0.1]", 0.0, 0},
      {"SetLooping[True]; SetSeekTime[-3.2]", 2.5, 6},    {"SetLooping[True]; SetSeekTime[0.0]", -1.0, 5},
      {"SetLooping[True]; SetSeekTime[-1e6]", 2.5, 2},    {"SetPlaying[False]; SetSeekTime[1.0]", 2.5, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.members << ", " << c.since << " s after the start");
    Server("B", c.members);
    // The server's setters restart its clock: the start time is written after them.
    uint64_t now = 0;
    CLN_GetTimeStamp(&now);
    data->StartTime = now - (uint64_t)(int64_t)(c.since * 1e6);
    ASSERT_EQ(SetCurrentImage(bitmap), 1u) << capture.text();
    EXPECT_EQ(record->CurrentFrame, c.frame);
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// "Compress" on a still picture: the ratio is the compressed bytes of the levels over their
// 3 bytes a texel (5,461 texels from 64 x 64 down to 1 x 1), as OpenGL reports them, reduced.
TEST_F(GlClientBitmap, TheCompressionRatioIsMeasuredOverTheMipChain) {
  Client("SetCompress[True]");
  SetFile(Fixture("textures/t64.tga"));
  ASSERT_EQ(SetCurrentImage(bitmap), 1u) << capture.text();
  glBindTexture(GL_TEXTURE_2D, record->Texture);
  int64_t compressed = 0;
  for (GLint level = 0; level <= 6; level++) {
    GLint isCompressed = 0, size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &isCompressed);
    if (!isCompressed) GTEST_SKIP() << "the driver left level " << level << " uncompressed";
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    compressed += size;
  }
  int64_t a = compressed, b = 16383;
  while (b) {
    const int64_t r = a % b;
    a = b;
    b = r;
  }
  EXPECT_EQ(Client("GetRatio[]"),
            "Rational[" + std::to_string(compressed / a) + "," + std::to_string(16383 / a) + "]");
}

// Files that do not open: the name, then the textures' path before it; the report names the
// second; the name stays and nothing is bound.
TEST_F(GlClientBitmap, AFileThatDoesNotOpenIsReportedWithThePath) {
  BITMAP_TexturePath = STR_StringDup((std::filesystem::path(ENGINE_TEST_FIXTURES) / "textures/").string().c_str());
  EXPECT_EQ(SetFile("tex_24.tga"), "\"tex_24.tga\"");
  EXPECT_TRUE(record->Video.isOpen) << capture.text();
  capture.clear();
  SetFile("none.tga");
  EXPECT_TRUE(capture.contains("Error, User, Failed to open video \"" + Fixture("textures/") + "none.tga\"."))
      << capture.text();
  EXPECT_EQ(Client("GetFile[]"), "\"none.tga\"");
  EXPECT_FALSE(record->Video.isOpen);
  EXPECT_EQ(SetCurrentImage(bitmap), 0u);
  MEM_FreeMem(&BITMAP_TexturePath);
  BITMAP_TexturePath = STR_StringDup("");
}

// The queue of first loads: with loading on demand the frame only empties it; without, every
// bitmap started since the last frame is loaded before it. A bitmap removed before the frame
// leaves the queue. The module's texture settings replace what the start-up script set.
TEST_F(GlClientBitmap, TheFrameLoadsTheBitmapsStartedSinceTheLastOne) {
  EXPECT_NE(BITMAP_PendingList.Find(bitmap->handle), MEM_NotFound);
  SetFile(Fixture("textures/tex_24.tga"));
  BITMAP_LoadOnDemand = 1;
  EXPECT_EQ(BITMAP_LoadPendingTextures(), 1u);
  EXPECT_EQ(BITMAP_PendingList.Count, 0u);
  EXPECT_EQ(record->CurrentFrame, BITMAP_NoFrame);

  BITMAP_LoadOnDemand = 0;
  GLCLN_TextureTriLinear = GLCLN_TextureCompress = 1;
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject B2 BitmapServerClass;",
                           "~/Vr/Server/E/Graphics/AddObject B3 BitmapServerClass;"})
    ASSERT_EQ(Shell(line), 1u);
  OBJSYS_ObjectRecord *second = Object("~/Vr/Client/E/Graphics/B2");
  const uint32_t third = Object("~/Vr/Client/E/Graphics/B3")->handle;
  ASSERT_EQ(BITMAP_PendingList.Count, 2u);
  EXPECT_EQ(Eval("{GetTriLinear[], GetCompress[]}", Id("~/Vr/Client/E/Graphics/B2")), "List[True,True]");
  Eval(("SetFile[\"" + Fixture("textures/tex_32.tga") + "\"]").c_str(), Id("~/Vr/Client/E/Graphics/B2"));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject B3;"), 1u);
  EXPECT_EQ(BITMAP_PendingList.Find(third), MEM_NotFound);
  EXPECT_EQ(BITMAP_LoadPendingTextures(), 1u);
  EXPECT_EQ(((BitmapGlClientClass_Record *)second)->CurrentFrame, 0u) << capture.text();
  EXPECT_EQ(BITMAP_PendingList.Count, 0u);
}

}  // namespace
}  // namespace display_test
