// The reference renderer of the GL client's tests: the reference scene of tests/fixtures/gl/reference
// drawn with plain OpenGL 1.1 and GLU calls, from its own readers of the scene's mesh, surface and
// picture files, into the current context.
#pragma once
#include <string>

namespace glreference {

// Reads the scene's files from the directory and makes its texture in the current context; false
// (with the reason in *error) when a file cannot be read.
bool Load(const std::string &directory, std::string *error);

// Draws the camera's full-window screen of width x height pixels, then, when corner is set, the
// screen in the upper right corner: what one frame of the scene shows, before the swap.
void DrawFrame(int width, int height, bool corner);

// The triangles that one screen's draw sends.
unsigned long TrianglesPerScreen();

}  // namespace glreference
