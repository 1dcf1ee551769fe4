// The whole program on the shipped default project, headless on SDL's offscreen driver, with a scene of this machine whose camera a screen of 200 x 150 pixels records: the lines that build it, the run, and the recorded frames with their pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"

namespace glclient_program {

class RecordedScene : public ProgramRun {
 protected:
  explicit RecordedScene(const char *prefix) : ProgramRun(prefix, "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    std::filesystem::create_directories(dir / "shots");
  }
  static constexpr const char *server = "~/Vr/Server/Scene/Graphics/", *client = "~/Vr/Client/Scene/Graphics/";
  // The lines of a scene on this machine whose camera "Cam", looking along -z from the origin
  // over a black background, is recorded by a screen of 200 x 150 pixels as "shots/<name>": the
  // scene's own lines come before the connection, then the client's lines and a full update.
  static std::string Scene(const std::string &name, const std::string &objects, const std::string &clients = "") {
    return "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n"
           "~/Vr/Server/AddObject Scene EntityServerClass;\n"
           "~/Vr/Server/Scene/AddObject Graphics GraphicsServerClass;\n" +
           Add("", "Cam", "CameraServerClass") + Add("Cam", "Screen", "TargetScreenServerClass") + objects +
           "~/Vr/Client/ClassUsage Graphics Gl;\n~/Vr/Client/Connect ~/Vr/Server;\n" + client +
           "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" + clients + "~/Vr/Client/RequestUpdate;\n" +
           At("Cam/Screen", "SetMachineName[GetObjectName[GetObject[\"~\"]]]") +
           At("Cam/Screen", "SetFileName[\"shots/" + name + "\"]") + At("Cam/Screen", "SetStreamToFile[True]");
  }
  // The recorded frames of "shots/<name>", in the order of the list.
  std::vector<std::string> Frames(const std::string &name) {
    const std::string list = Read("shots/" + name + ".ifl");
    std::vector<std::string> frames;
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
      frames.push_back(Read(list.substr(at, end - at)));
    return frames;
  }
  // A pixel of a recorded frame (x from the left, y from the bottom) as 0xRRGGBB.
  static uint32_t Pixel(const std::string &tga, int x, int y) {
    const size_t at = 18 + 3 * ((size_t)y * 200 + x);
    if (tga.size() < at + 3) return 0xFFFFFFFFu;
    const uint8_t *p = (const uint8_t *)tga.data() + at;
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  }
  // The line that evaluates the call in the server object at the path below the Graphics node.
  static std::string At(const std::string &path, const std::string &call) {
    return std::string(server) + path + "/ConEvaluate " + call + ";\n";
  }
  static std::string Add(const std::string &path, const std::string &name, const char *serverClass) {
    return std::string(server) + (path.empty() ? "" : path + "/") + "AddObject " + name + " " + serverClass + ";\n";
  }
  // Runs the program on the cycle's lines, which record "shots/<name>", with the frame files given
  // (the recording stops and the engine exits after frame last), and answers the recorded frames.
  std::vector<std::string> Record(const std::string &name, const std::string &cycle, int last,
                                  const std::vector<std::pair<int, std::string>> &frameFiles = {}) {
    Write("cycle1.msg", cycle);
    for (const auto &[frame, lines] : frameFiles) Write("frame" + std::to_string(frame) + ".msg", lines);
    Write("frame" + std::to_string(last) + ".msg", At("Cam/Screen", "SetStreamToFile[False]") + "~/Kernel/Exit;\n");
    EXPECT_EQ(Run(), 1) << Log();
    return Frames(name);
  }
};

}  // namespace glclient_program
