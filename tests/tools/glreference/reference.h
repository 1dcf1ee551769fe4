// The reference renderer of the GL client's tests: the reference scene of tests/fixtures/gl/reference
// drawn with plain OpenGL 1.1 and GLU calls, from its own readers of the scene's mesh, surface and
// picture files, into the current context.
#pragma once
#include <string>

namespace glreference {

// Reads the scene's files from the directory and makes its texture in the current context; false
// (with the reason in *error) when a file cannot be read.
bool Load(const std::string &directory, std::string *error);

// Draws what one of the camera's two screens shows in a window of width x height pixels: the
// whole window, or, when corner is set, the screen in its upper right corner; answers the
// triangles that the meshes and surfaces sent.
unsigned long DrawScreen(int width, int height, bool corner);

}  // namespace glreference
