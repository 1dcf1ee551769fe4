// glreference DIR OUT.tga: draws one frame of the reference scene, whose files DIR holds, at
// 800 x 600 on SDL's offscreen driver and writes what the full-window screen shows as an
// uncompressed 24-bit TGA, rows from the bottom up.
#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"

// Load makes a texture and sets light state, so it runs only once a context is current; wrong
// arguments exit with 2, any later failure with 1.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: glreference DIR OUT.tga\n");
    return 2;
  }
  // The final 0 keeps a driver that the environment already names.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "glreference: %s\n", SDL_GetError());
    return 1;
  }
  const int w = 800, h = 600;
  // SDL reads these attributes when it creates the window and context, so they come first; the
  // scene's glBegin and matrix-stack calls need the compatibility profile, its cutter the stencil
  // bits.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window *window = SDL_CreateWindow("glreference", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "glreference: %s\n", SDL_GetError());
    return 1;
  }
  std::string error;
  if (!glreference::Load(argv[1], &error)) {
    std::fprintf(stderr, "glreference: %s\n", error.c_str());
    return 1;
  }
  glreference::DrawScreen(w, h, false);
  glFinish();
  std::vector<unsigned char> tga(18 + 3ull * w * h);
  // Sizes go low byte first: 800 gives 32 and 3, 600 gives 88 and 2. Byte 17 stays 0, which means
  // rows from the bottom up, the order glReadPixels delivers.
  tga[2] = 2, tga[12] = w & 255, tga[13] = w >> 8, tga[14] = h & 255, tga[15] = h >> 8, tga[16] = 24;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // No buffer swap happens, so the frame is still in the back buffer.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, tga.data() + 18);
  FILE *out = std::fopen(argv[2], "wb");
  // Buffered bytes may fail to be written only at fclose, so its result counts too.
  if (!out || std::fwrite(tga.data(), 1, tga.size(), out) != tga.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "glreference: cannot write %s\n", argv[2]);
    return 1;
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
