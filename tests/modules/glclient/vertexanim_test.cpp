// The vertex animation of a multi-resolution mesh on the files of tests/fixtures/mesh/animation (made by
// make_mrm.py from the formats' tables): vertex list files read or refused with their messages, Ofl files read line
// by line into frames, the frames matched to the mesh and reordered, and the mesh left whole after every failure,
// with nothing freed still referenced and nothing left held once the mesh is freed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "support/capture.h"
#include "support/message_levels.h"

namespace {

typedef std::vector<float> Positions;

// A position of a file in hundredths as the readers hold it.
float Scaled(float hundredths) { return static_cast<float>(static_cast<double>(hundredths) * 0.01); }

// The quad of quad.mrm as loaded, in its vertex order.
const Positions Quad = {Scaled(100), Scaled(-250), Scaled(3), Scaled(200), Scaled(-250), Scaled(3),
                        Scaled(200), Scaled(50),   Scaled(3), Scaled(100), Scaled(50),   Scaled(3)};

// The quad lifted by the hundredths, as the frames "reversed*.vl" come out once reordered.
Positions Lifted(float hundredths) {
  Positions lifted = Quad;
  for (uint32_t i = 0; i < 4; i++) lifted[3 * i + 2] = Scaled(3 + hundredths);
  return lifted;
}

Positions Frame(const float *frame, uint32_t vertices) {
  return frame != nullptr ? Positions(frame, frame + 3 * vertices) : Positions();
}

const char DontSuit[] = "Error, Administrator, MRM_LoadVertexList, The vertex list don't suit to the mesh.\n";
const char Shorter[] = "Error, User, MRM_LoadVertexList, The vertex list is shorter than its vertex count.\n";
const char Already[] = "Error, User, MRM_LoadVertexAnimation, Vertex animation already loaded.\n";

std::string NotOpened(const std::string &name) {
  return "Error, User, MRM_LoadMeshFile, Failed to open file \"" + name + "\".\n";
}
std::string NotLoaded(const std::string &name) {
  return "Error, User, MRM_LoadVertexAnimation, Failed to load binary vertex list \"" + name + "\"\n";
}

// The animation files' directory is the working directory while a test runs: the Ofl files name their frames
// relative to it.
class VertexAnimation : public ::testing::Test {
 protected:
  PrintCapture capture;

  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / "animation");
    FILE_Startup();
    ERR_Startup();
    capture.clear();
  }
  void TearDown() override {
    ERR_Cleanup();
    FILE_Cleanup();
    std::filesystem::current_path(home_);
  }

  static MRM_Object *LoadQuad() {
    MRM_Object *mrm = nullptr;
    const std::string quad = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh" / "quad.mrm").string();
    EXPECT_EQ(MRM_LoadFile(&mrm, quad.c_str()), 1u);
    return mrm;
  }

  // Expects the mesh's own positions as the vertex list's one entry, in their place and unchanged.
  static void ExpectWhole(const MRM_Object &mrm, const float *own) {
    ASSERT_EQ(mrm.VertexList.Count, 1u);
    EXPECT_EQ(mrm.VertexList.Entries[0], own);
    EXPECT_EQ(mrm.Mesh->Positions, own);
    EXPECT_EQ(Frame(own, 4), Quad);
    EXPECT_EQ(mrm.VertexList.Locked, 0u);
  }

 private:
  std::filesystem::path home_;
};

// Each vertex list file read for the expected count: the frame in engine units, or the refusal with its message and
// the caller's reference untouched; a count whose bytes overflow 32 bits is refused before anything is allocated.
TEST_F(VertexAnimation, VertexListFilesAreReadOrRefusedWithTheirMessages) {
  const Positions reversed = {Scaled(100), Scaled(50),   Scaled(3), Scaled(200), Scaled(50),   Scaled(3),
                              Scaled(200), Scaled(-250), Scaled(3), Scaled(100), Scaled(-250), Scaled(3)};
  const struct {
    const char *file;
    uint32_t count, loads;
    std::string printed;
    Positions frame;
  } cases[] = {
      {"reversed.vl", 4, 1, "", reversed},
      {"empty.vl", 0, 1, "", {}},
      {nullptr, 4, 0, "Error, Developer, MRM_LoadMeshFile, Invalid filename.\n", {}},
      {"", 4, 0, "Error, Developer, MRM_LoadMeshFile, Invalid filename.\n", {}},
      {"missing.vl", 4, 0, NotOpened("missing.vl"), {}},
      {"short.vl", 4, 0, DontSuit, {}},     // one vertex too few
      {"reversed.vl", 5, 0, DontSuit, {}},  // one too many
      {"cut.vl", 4, 0, Shorter, {}},
      {"wrap.vl", 0x15555556u, 0, Shorter, {}},  // 8 bytes in 32 bits
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file != nullptr ? c.file : "(null)");
    capture.clear();
    float sentinel = 0;
    float *frame = &sentinel;
    EXPECT_EQ(MRM_LoadVertexList(&frame, c.count, c.file), c.loads);
    EXPECT_EQ(capture.text(), c.printed);
    if (c.loads) {
      EXPECT_EQ(Frame(frame, c.count), c.frame);
      if (frame != nullptr) MEM_FreeMem(&frame);
    } else {
      EXPECT_EQ(frame, &sentinel);
    }
    LevelsOff quiet;
    const uint32_t before = MEM_GetCurrentBytes();
    if (MRM_LoadVertexList(&frame, c.count, c.file) && frame != nullptr) MEM_FreeMem(&frame);
    EXPECT_EQ(MEM_GetCurrentBytes(), before);
  }
}

// The quad animated by each Ofl file: its frames in the Ofl's order, each reordered into the mesh's order (the first
// holds the quad's positions reversed, so the map is 3, 2, 1, 0 and every frame comes out reversed), the first
// drawn by the mesh, the files that do not load reported and skipped; empty lines, a last line without line feed
// and CR LF endings make no extra frames, and a line of more than 1,023 characters is read as two. A mesh at a
// lower level of detail takes full-length frames. A second animation is refused while there are several frames.
// Loading, animating and freeing leaves no kernel byte held.
TEST_F(VertexAnimation, TheOflFilesFramesReplaceTheMeshsPositions) {
  const std::string longName(1030, 'x');
  const std::string skipped = DontSuit + NotLoaded("short.vl") + Shorter + NotLoaded("cut.vl") +
                              NotOpened("missing.vl") + NotLoaded("missing.vl");
  const std::string pieces = NotOpened(longName.substr(0, 1023)) + NotLoaded(longName.substr(0, 1023)) +
                             NotOpened(longName.substr(1023)) + NotLoaded(longName.substr(1023));
  const struct {
    const char *ofl;
    uint32_t vertices;  // the mesh's vertex count before the animation
    std::vector<float> lifts;
    std::string printed;
  } cases[] = {
      {"three.ofl", 4, {0, 100, 200}, ""}, {"gaps.ofl", 4, {0, 100, 200}, ""},    {"nofinal.ofl", 4, {0, 100, 200}, ""},
      {"crlf.ofl", 4, {0, 100, 200}, ""},  {"skipped.ofl", 4, {0, 100}, skipped}, {"long.ofl", 4, {0}, pieces},
      {"three.ofl", 2, {0, 100, 200}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.ofl) + " at " + std::to_string(c.vertices) + " vertices");
    MRM_Object *mrm = LoadQuad();
    ASSERT_NE(mrm, nullptr);
    MRM_SetVertexCount(mrm, c.vertices);
    capture.clear();
    EXPECT_EQ(MRM_LoadVertexAnimation(mrm, c.ofl), 1u);
    EXPECT_EQ(capture.text(), c.printed);
    const MRM_VertexList &list = mrm->VertexList;
    ASSERT_EQ(list.Count, c.lifts.size());
    for (uint32_t k = 0; k < list.Count; k++) EXPECT_EQ(Frame(list.Entries[k], 4), Lifted(c.lifts[k])) << k;
    EXPECT_EQ(mrm->Mesh->Positions, list.Entries[0]);
    EXPECT_EQ(list.GrowthFailed, 0u);
    EXPECT_EQ(list.Locked, 0u);
    // The mesh goes on through every level of detail on the first frame.
    MRM_SetVertexCount(mrm, 0);
    MRM_SetVertexCount(mrm, 4);
    EXPECT_EQ(Frame(mrm->Mesh->Positions, 4), Quad);
    if (list.Count > 1) {
      capture.clear();
      const std::vector<float *> frames(list.Entries, list.Entries + list.Count);
      EXPECT_EQ(MRM_LoadVertexAnimation(mrm, "three.ofl"), 0u);
      EXPECT_EQ(capture.text(), Already);
      EXPECT_EQ(std::vector<float *>(list.Entries, list.Entries + list.Count), frames);
    }
    EXPECT_EQ(MRM_Free(mrm), 1u);

    LevelsOff quiet;
    const uint32_t before = MEM_GetCurrentBytes();
    mrm = LoadQuad();
    ASSERT_NE(mrm, nullptr);
    MRM_SetVertexCount(mrm, c.vertices);
    EXPECT_EQ(MRM_LoadVertexAnimation(mrm, c.ofl), 1u);
    EXPECT_EQ(MRM_Free(mrm), 1u);
    EXPECT_EQ(MEM_GetCurrentBytes(), before);
  }
}

// Each mesh vertex takes the nearest vertex of the first frame: of two at the same distance the lower index (frame
// vertices 1 and 2 lie half a unit right and left of mesh vertex 0, so the map is 1, 0, 3, 3, no permutation); the
// quad moved right by a tenth of its width, its vertices in another order, comes out moved in the mesh's order.
TEST_F(VertexAnimation, EachMeshVertexTakesTheNearestFrameVertex) {
  Positions moved = Quad;
  for (uint32_t i = 0; i < 4; i++) moved[3 * i] = Scaled(i == 0 || i == 3 ? 110 : 210);
  const float y = Scaled(-250), z = Scaled(3);
  const struct {
    const char *ofl;
    Positions frame;
  } cases[] = {
      {"tie.ofl", {Scaled(150), y, z, Scaled(200), y, z, Scaled(100), Scaled(50), z, Scaled(100), Scaled(50), z}},
      {"moved.ofl", moved},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ofl);
    MRM_Object *mrm = LoadQuad();
    ASSERT_NE(mrm, nullptr);
    EXPECT_EQ(MRM_LoadVertexAnimation(mrm, c.ofl), 1u) << capture.text();
    ASSERT_EQ(mrm->VertexList.Count, 1u);
    EXPECT_EQ(Frame(mrm->Mesh->Positions, 4), c.frame);
    EXPECT_EQ(mrm->Mesh->Positions, mrm->VertexList.Entries[0]);
    MRM_Free(mrm);
  }
}

// An animation that fails once the mesh's positions are set aside (no Ofl file, no frame that loads) puts them back
// as the vertex list's one entry: the mesh stays whole, holds nothing more, and a later animation succeeds.
TEST_F(VertexAnimation, AFailedAnimationLeavesTheMeshWhole) {
  const struct {
    const char *ofl;
    std::string printed;
  } cases[] = {
      {"missing.ofl", "Error, User, MRM_LoadVertexAnimation, Failed to open Ofl file \"missing.ofl\"\n"},
      {"none.ofl", DontSuit + NotLoaded("short.vl") + NotOpened("missing.vl") + NotLoaded("missing.vl")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ofl);
    MRM_Object *mrm = LoadQuad();
    ASSERT_NE(mrm, nullptr);
    float *const own = mrm->Mesh->Positions;
    capture.clear();
    const uint32_t before = MEM_GetCurrentBytes();
    {
      LevelsOff quiet;
      EXPECT_EQ(MRM_LoadVertexAnimation(mrm, c.ofl), 0u);
      EXPECT_EQ(MEM_GetCurrentBytes(), before);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(*mrm, own));
    EXPECT_EQ(MRM_LoadVertexAnimation(mrm, c.ofl), 0u);
    EXPECT_EQ(capture.text(), c.printed);
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(*mrm, own));
    EXPECT_EQ(MRM_LoadVertexAnimation(mrm, "three.ofl"), 1u);
    EXPECT_EQ(mrm->VertexList.Count, 3u);
    MRM_Free(mrm);
  }
  // No mesh, or a record without frames: nothing said.
  capture.clear();
  MRM_Object empty{};
  IMESH_Mesh mesh{};
  MRM_Update update{};
  empty.Mesh = &mesh;
  empty.Update = &update;
  EXPECT_EQ(MRM_LoadVertexAnimation(nullptr, "three.ofl"), 0u);
  EXPECT_EQ(MRM_LoadVertexAnimation(&empty, "three.ofl"), 0u);
  EXPECT_EQ(capture.text(), "");
}

// The matching on frames made in memory: a reference vertex whose distances are no numbers takes the previous
// vertex's choice (0 for the first); a map that cannot be made is reported, the frames stay in file order and the
// reference is kept.
TEST_F(VertexAnimation, MatchingWithoutNumbersOrWithoutAMap) {
  const float nan = NAN;
  auto Block = [](const Positions &values) {
    auto *block = static_cast<float *>(MEM_GetMem(static_cast<uint32_t>(values.size() * sizeof(float))));
    std::copy(values.begin(), values.end(), block);
    return block;
  };
  const Positions frame = {0, 0, 0, 5, 0, 0, 9, 0, 0};
  const Positions reference = {nan, 0, 0, 6, 0, 0, 0, nan, 0};
  MRM_Update update{};
  IMESH_Mesh mesh{};
  MRM_Object mrm{};
  mrm.Update = &update;
  mrm.Mesh = &mesh;
  ASSERT_EQ(MRM_AppendVertexList(&mrm.VertexList, Block(frame)), 1u);
  ASSERT_EQ(MRM_AppendVertexList(&mrm.VertexList, Block(frame)), 1u);
  float *own = Block(reference);
  mesh.Positions = own;

  update.VertexCount = 0x20000000;  // a map of 2 GiB
  EXPECT_EQ(MRM_VertexComparison(&mrm, own), 0u);
  EXPECT_EQ(capture.text(), "Error, User, MRM_VertexComparison, Illegal Error.\n");
  EXPECT_EQ(mesh.Positions, own);
  EXPECT_EQ(Frame(mrm.VertexList.Entries[1], 3), frame);

  update.VertexCount = 3;
  EXPECT_EQ(MRM_VertexComparison(&mrm, own), 1u);  // the map 0, 1, 1
  const Positions matched = {0, 0, 0, 5, 0, 0, 5, 0, 0};
  for (uint32_t k = 0; k < 2; k++) EXPECT_EQ(Frame(mrm.VertexList.Entries[k], 3), matched) << k;
  EXPECT_EQ(mesh.Positions, mrm.VertexList.Entries[0]);
  for (uint32_t k = 0; k < 2; k++) MEM_FreeMem(&mrm.VertexList.Entries[k]);
  MEM_FreeMem(&mrm.VertexList.Entries);
}

}  // namespace
