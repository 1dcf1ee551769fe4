// A bitmap's video texture refreshed frame by frame: a 512 x 512 picture list of 8 TGA frames played by a GL bitmap client (SetCurrentImage, each iteration the next frame: read, uploaded to level 0, bound), beside glTexImage2D of the same pixels in the same context and a memcpy of them. The rate is frames per second.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display_open.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/vr/client/client.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"

namespace {

constexpr uint32_t Side = 512, Frames = 8, Fps = 30;

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// Frame k of the list: a TGA file of 24 bits, bottom row first, whose bytes depend on k.
std::vector<uint8_t> FramePixels(uint32_t k) {
  std::vector<uint8_t> pixels(3ull * Side * Side);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 7 + k * 31 + i / 1536);
  return pixels;
}
void WriteList() {
  std::FILE *list = std::fopen("frames.ifl", "w");
  for (uint32_t k = 0; k < Frames; k++) {
    const std::string name = "frame" + std::to_string(k) + ".tga";
    uint8_t header[18] = {0, 0, 2};
    header[12] = Side & 0xFF;
    header[13] = Side >> 8;
    header[14] = Side & 0xFF;
    header[15] = Side >> 8;
    header[16] = 24;
    std::FILE *file = std::fopen(name.c_str(), "wb");
    std::fwrite(header, 1, sizeof header, file);
    const std::vector<uint8_t> pixels = FramePixels(k);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
    std::fprintf(list, "%s\n", name.c_str());
  }
  std::fclose(list);
}

struct BitmapScene {
  OBJSYS_ObjectRecord *bitmap = nullptr;
  BitmapInterfaceData *server = nullptr;
  BitmapScene() {
    if (!TheDisplay().open) return;
    // The time-stamp module needs the processor's features, which the kernel reads when it starts.
    SYSINFO_Startup();
    for (const char *name : {"time", "cputime", "math", "vr", "server", "client", "video"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return;
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
        !GLCLN_InitClientClasses())
      return;
    WriteList();
    for (const char *line : {"~/Vr/Server/AddObject E EntityServerClass;",
                             "~/Vr/Server/E/AddObject Graphics GraphicsServerClass;",
                             "~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;", "~/Vr/Client/ClassUsage Graphics Gl;",
                             "~/Vr/Client/Connect ~/Vr/Server;"})
      SHL_CallMessageDefine(line);
    bitmap = OBJSYS_GetObjectIdObject(Path("~/Vr/Client/E/Graphics/B"));
    if (!bitmap) return;
    server = GLCLN_Block<BitmapInterfaceData>(bitmap, BitmapGlLevel);
    SHL_CallMessageDefine("~/Vr/Client/E/Graphics/B/ConEvaluate SetFile[\"frames.ifl\"];");
    if (!server || !((BitmapGlClientClass_Record *)bitmap)->Video.isOpen) bitmap = nullptr;
  }
};

BitmapScene &Scene() {
  static BitmapScene scene;
  return scene;
}

// Each iteration the position of the next frame: the server's block is read in place, its clock
// at 0 as the client's is.
void BM_SetCurrentImageNextFrame(benchmark::State &state) {
  BitmapScene &scene = Scene();
  if (!scene.bitmap) {
    state.SkipWithError("no bitmap scene");
    return;
  }
  scene.server->StartTime = 0;
  scene.server->Playing = 1;
  scene.server->Looping = 1;
  uint32_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % Frames;
    scene.server->SeekTime = ((float)frame + 0.5f) / (float)Fps;
    if (!SetCurrentImage(scene.bitmap)) {
      state.SkipWithError("no image");
      break;
    }
  }
  glFinish();
  if (((BitmapGlClientClass_Record *)scene.bitmap)->Width != Side) state.SkipWithError("wrong frame size");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetCurrentImageNextFrame)->Unit(benchmark::kMicrosecond);

void BM_PeerTexImage2D(benchmark::State &state) {
  if (!Scene().bitmap) {
    state.SkipWithError("no bitmap scene");
    return;
  }
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t k = 0; k < Frames; k++) frames.push_back(FramePixels(k));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  uint32_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % Frames;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, Side, Side, 0, GL_RGB, GL_UNSIGNED_BYTE, frames[frame].data());
  }
  glFinish();
  glDeleteTextures(1, &texture);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerTexImage2D)->Unit(benchmark::kMicrosecond);

void BM_PeerMemcpy(benchmark::State &state) {
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t k = 0; k < Frames; k++) frames.push_back(FramePixels(k));
  std::vector<uint8_t> target(frames[0].size());
  uint32_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % Frames;
    std::memcpy(target.data(), frames[frame].data(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
