// The multi-resolution mesh loader on the files of tests/fixtures/mesh (made by make_mrm.py from the format's
// tables): files accepted and refused with their exact messages and nothing kept, files cut at every record
// boundary, the loaded mesh and its update data, the supplied attributes of files without them, the integrity
// switch, the material chains against the scans that define them, and the vertex list's lock held by another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "support/capture.h"
#include "support/message_levels.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t None = IMESH_None;

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/" + name; }

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Opened(const std::string &path) {
  return "Information, Administrator, Multi Resolution Mesh  \"" + path + "\":\n";
}

class Mrm : public ::testing::Test {
 protected:
  PrintCapture capture;

  void SetUp() override {
    FILE_Startup();
    ERR_Startup();
    MRM_IntegrityCheck = 0;
    capture.clear();
  }
  void TearDown() override {
    MRM_IntegrityCheck = 0;
    ERR_Cleanup();
    FILE_Cleanup();
  }

  // The kernel bytes that loading the file and freeing what it gave leave held, with nothing printed.
  static int64_t BytesLeft(const std::string &path) {
    LevelsOff quiet;
    const int64_t before = MEM_GetCurrentBytes();
    MRM_Object *mesh = nullptr;
    if (MRM_LoadFile(&mesh, path.c_str())) {
      EXPECT_EQ(MRM_Free(mesh), 1u);
    }
    return static_cast<int64_t>(MEM_GetCurrentBytes()) - before;
  }

  // Loads the file and expects what it prints after its first line, the reference left alone on failure, and no
  // kernel byte held once the mesh is freed.
  void Expect(const std::string &path, uint32_t loads, const std::string &printed) {
    capture.clear();
    MRM_Object sentinel{};
    MRM_Object *mesh = &sentinel;
    EXPECT_EQ(MRM_LoadFile(&mesh, path.c_str()), loads) << path;
    EXPECT_EQ(capture.text(), Opened(path) + printed) << path;
    if (loads) {
      EXPECT_NE(mesh, &sentinel);
      EXPECT_EQ(MRM_Free(mesh), 1u);
    } else {
      EXPECT_EQ(mesh, &sentinel) << path;
    }
    EXPECT_EQ(BytesLeft(path), 0) << path;
  }

  MRM_Object *Load(const std::string &name) {
    MRM_Object *mesh = nullptr;
    EXPECT_EQ(MRM_LoadFile(&mesh, Fixture(name).c_str()), 1u) << name << "\n" << capture.text();
    return mesh;
  }
};

const char NoMrm[] = "Error, User, MRM_Load, No valid MRM file format\n";
const char DontSuit[] = "Error, Administrator, MRM_Load, The update data don't suit to the mesh.\n";
const char Generic[] = "Error, Administrator, Generic data not supported jet.\n";

std::string NoImesh(const std::string &reason) { return "Error, User, No valid IMESH file format (" + reason + ")\n"; }

// Each file with the loader's answer and what it prints after naming the file.
TEST_F(Mrm, FilesAreAcceptedOrRefusedWithTheirMessagesAndNothingKept) {
  const struct {
    const char *file;
    uint32_t loads;
    std::string printed;
  } cases[] = {
      {"quad.mrm", 1, ""},
      {"letters.mrm", 1, ""},  // "MRM" and letters: version 0
      {"spaced.mrm", 1, ""},   // white space before "0.5e0" and "1"
      {"bare.mrm", 1, ""},     // the magic letters and zero bytes
      {"noupdates.mrm", 1, ""},
      {"noattributes.mrm", 1, ""},
      {"nomaterials.mrm", 1, ""},
      {"integrity.mrm", 1, ""},  // the switch is off
      {"lower.mrm", 0, NoMrm},
      {"version101.mrm", 0, "Error, User, MRM_Load, Incompatible MRM version.\n"},
      {"version2.mrm", 0, "Error, User, MRM_Load, Incompatible MRM version.\n"},
      {"updatecount_high.mrm", 0, NoMrm},  // the splits' own counts add up to 3
      {"updatecount_low.mrm", 0, NoMrm},
      {"splits_huge.mrm", 0, NoMrm},   // N beyond the file's end
      {"updates_huge.mrm", 0, NoMrm},  // U agrees with the splits but lies beyond the file's end
      {"imesh_magic.mrm", 0, "Error, User, No valid IMESH file format (\"IMESX1.0 mesh\")\n"},
      {"imesh_lower.mrm", 0, "Error, User, No valid IMESH file format (\"imesh1.0\")\n"},
      {"imesh_long.mrm", 0, "Error, User, No valid IMESH file format (\"XMESH6789012345678901234567890A\")\n"},
      {"imesh_version.mrm", 0, "Error, User, Incompatible IMESH version\n"},
      {"generic2.mrm", 0, Generic},
      {"generic3.mrm", 0, Generic},
      {"generic4.mrm", 0, Generic},
      {"generic5.mrm", 0, Generic},
      {"strips.mrm", 0, "Error, Administrator, Triangle strips are not allowed in a MRM.\n"},
      {"vertices_huge.mrm", 0, NoImesh("file too short")},
      {"faces_huge.mrm", 0, NoImesh("file too short")},
      {"corner_out.mrm", 0, NoImesh("corner index out of range")},
      {"material_out.mrm", 0, NoImesh("material index out of range")},
      {"texcoord_out.mrm", 0, NoImesh("texture coordinate index out of range")},
      {"normal_out.mrm", 0, NoImesh("normal index out of range")},
      {"splits_differ.mrm", 0, DontSuit},
      {"faces_differ.mrm", 0, DontSuit},
      {"update_face_out.mrm", 0, NoMrm},
      {"update_corner_out.mrm", 0, NoMrm},
      {"update_collapsed_out.mrm", 0, NoMrm},
      {"update_normal_out.mrm", 0, NoMrm},
      {"update_texcoord_out.mrm", 0, NoMrm},
  };
  for (const auto &c : cases) Expect(Fixture(c.file), c.loads, c.printed);

  capture.clear();
  MRM_Object *mesh = nullptr;
  EXPECT_EQ(MRM_LoadFile(&mesh, "missing.mrm"), 0u);
  EXPECT_EQ(capture.text(), "Error, User, Failed to open file \"missing.mrm\"\n");
  EXPECT_EQ(mesh, nullptr);
  EXPECT_EQ(MRM_Free(nullptr), 1u);
}

// The quad cut at every record boundary and one byte before it: refused as no MRM file while the cut lies in the
// MRM section, as a short IMESH section behind it.
TEST_F(Mrm, FilesCutAtEveryRecordBoundaryAreRefused) {
  const std::string quad = ReadFile(Fixture("quad.mrm"));
  ASSERT_EQ(quad.size(), 3124u);
  // record count and size, in file order
  const std::vector<std::pair<uint32_t, uint32_t>> records = {
      {1, 32}, {1, 8},   {4, 16}, {1, 4},  {3, 16},                              // MRM section
      {1, 32}, {1, 284}, {4, 12}, {2, 12}, {3, 824}, {4, 8}, {1, 12}, {2, 32}};  // IMESH section
  const uint32_t imeshStart = 156;
  std::vector<uint32_t> cuts;
  uint32_t at = 0;
  for (const auto &[count, size] : records)
    for (uint32_t i = 0; i < count; i++) {
      cuts.push_back(at);
      if (at > 0) cuts.push_back(at - 1);
      at += size;
    }
  ASSERT_EQ(at, quad.size());
  cuts.push_back(at - 1);
  TempDir dir("gl5mrm");
  for (uint32_t cut : cuts) {
    const std::string path = dir.Path("cut" + std::to_string(cut) + ".mrm");
    std::ofstream(path, std::ios::binary).write(quad.data(), cut);
    Expect(path, 0, cut < imeshStart ? std::string(NoMrm) : NoImesh("file too short"));
  }
}

// The quad as loaded: positions in engine units, the counts, the block and materials as read, the update data
// with each split's own range of face updates (the update of kind 10 kept), the chains, and the vertex list.
TEST_F(Mrm, TheLoadedQuadHoldsItsFileInEngineUnits) {
  MRM_Object *mrm = Load("quad.mrm");
  ASSERT_NE(mrm, nullptr);
  const IMESH_Mesh &mesh = *mrm->Mesh;
  const float expected[] = {1.0f, -2.5f, 0.03f, 2.0f, -2.5f, 0.03f, 2.0f, 0.5f, 0.03f, 1.0f, 0.5f, 0.03f};
  for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(mesh.Positions[i], expected[i]) << i;
  EXPECT_EQ(mesh.Positions[2], static_cast<float>(3.0 * 0.01));
  EXPECT_EQ(mesh.VertexCount, 4u);
  EXPECT_EQ(mesh.FaceCount, 2u);
  EXPECT_EQ(mesh.MaterialCount, 3u);
  EXPECT_EQ(mesh.TexCoordCount, 4u);
  EXPECT_EQ(mesh.NormalCount, 1u);
  EXPECT_EQ(mesh.StripCount, 0u);
  EXPECT_EQ(mesh.Flags, 0x43u);
  for (uint32_t i = 0; i < 256; i++) ASSERT_EQ(mesh.Block[i], i);
  EXPECT_EQ(std::vector<uint32_t>(mesh.Faces, mesh.Faces + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(mesh.Materials[1].Diffuse[1], 0.8f);
  EXPECT_EQ(mesh.Materials[0].Shininess, 20.0f);
  EXPECT_EQ(mesh.TexCoords[5], 1.0f);
  EXPECT_EQ(mesh.Normals[2], 1.0f);
  EXPECT_EQ(mesh.FaceAttributes[0].Material, 2u);
  EXPECT_EQ(mesh.FaceAttributes[0].Reserved, 0xDEADu);
  EXPECT_EQ(mesh.FaceAttributes[1].TexCoord[2], 3u);
  // material 1 is used by no face; the last face of each material ends its chain
  EXPECT_EQ(std::vector<uint32_t>(mesh.Optimization->FirstFace, mesh.Optimization->FirstFace + 3),
            (std::vector<uint32_t>{1, None, 0}));
  EXPECT_EQ(std::vector<uint32_t>(mesh.Optimization->NextFace, mesh.Optimization->NextFace + 2),
            (std::vector<uint32_t>{None, None}));

  const MRM_Update &update = *mrm->Update;
  EXPECT_EQ(update.VertexCount, 4u);
  EXPECT_EQ(update.FaceCount, 2u);
  EXPECT_EQ(update.NormalCount, 1u);
  EXPECT_EQ(update.TexCoordCount, 4u);
  const MRM_VertexUpdate *splits = update.VertexUpdates;
  EXPECT_EQ(splits[0].Reserved0, 7u);
  EXPECT_EQ(splits[0].Reserved1, 8u);
  EXPECT_EQ(splits[0].NormalsAdded, 1u);
  EXPECT_EQ(splits[3].FacesAdded, 1u);
  EXPECT_EQ(splits[3].TexCoordsAdded, 1u);
  const MRM_FaceUpdate *all = splits[0].FaceUpdates;
  ASSERT_NE(all, nullptr);
  const uint32_t firsts[] = {0, 0, 0, 1}, counts[] = {0, 0, 1, 2};
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(splits[i].FaceUpdates, all + firsts[i]) << i;
    EXPECT_EQ(splits[i].FaceUpdateCount, counts[i]) << i;
  }
  EXPECT_EQ(all[0].Face, 0u);
  EXPECT_EQ(all[0].Kind, 10u);
  EXPECT_EQ(all[0].Collapsed, 7u);
  EXPECT_EQ(all[0].Applied, 8u);
  EXPECT_EQ(all[1].Kind, 3u);
  EXPECT_EQ(all[2].Kind, 5u);

  // one entry, the mesh's own positions, freed once with the record
  EXPECT_EQ(mrm->VertexList.Count, 1u);
  EXPECT_EQ(mrm->VertexList.Entries[0], mesh.Positions);
  EXPECT_EQ(mrm->VertexList.GrowthFailed, 0u);
  EXPECT_EQ(mrm->VertexList.Locked, 0u);
  EXPECT_EQ(MRM_Free(mrm), 1u);
}

// Without face updates every split's range is empty; without face attributes every face gets material 0 (none
// when there is no material) with no normal and no texture coordinate, and the chains follow them.
TEST_F(Mrm, FilesWithoutUpdatesOrAttributesLoadWithEmptyRangesAndSuppliedAttributes) {
  MRM_Object *noUpdates = Load("noupdates.mrm");
  ASSERT_NE(noUpdates, nullptr);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(noUpdates->Update->VertexUpdates[i].FaceUpdates, nullptr);
    EXPECT_EQ(noUpdates->Update->VertexUpdates[i].FaceUpdateCount, 0u);
  }
  MRM_Free(noUpdates);

  const struct {
    const char *file;
    uint32_t material;
    std::vector<uint32_t> first, next;
  } cases[] = {
      {"noattributes.mrm", 0, {0, None, None}, {1, None}},
      {"nomaterials.mrm", None, {}, {None, None}},
  };
  for (const auto &c : cases) {
    MRM_Object *mrm = Load(c.file);
    ASSERT_NE(mrm, nullptr);
    const IMESH_Mesh &mesh = *mrm->Mesh;
    EXPECT_EQ(mesh.Flags & IMESH_FlagFaceAttributes, 0u);
    ASSERT_NE(mesh.FaceAttributes, nullptr) << c.file;
    for (uint32_t f = 0; f < 2; f++) {
      EXPECT_EQ(mesh.FaceAttributes[f].Material, c.material) << c.file;
      for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(mesh.FaceAttributes[f].Normal[k], None);
        EXPECT_EQ(mesh.FaceAttributes[f].TexCoord[k], None);
      }
    }
    const IMESH_OptimizationData &chains = *mesh.Optimization;
    EXPECT_EQ(std::vector<uint32_t>(chains.FirstFace, chains.FirstFace + c.first.size()), c.first) << c.file;
    if (c.first.empty()) {
      EXPECT_EQ(chains.FirstFace, nullptr);
    }
    EXPECT_EQ(std::vector<uint32_t>(chains.NextFace, chains.NextFace + 2), c.next) << c.file;
    EXPECT_EQ(mesh.Materials == nullptr, c.first.empty());
    MRM_Free(mrm);
  }
}

// With the switch on, the highest split above split 0 that has corner updates must match the faces; a pass is
// reported once per load, also when no split has corner updates. With the switch off nothing is checked or said.
TEST_F(Mrm, TheIntegritySwitchChecksTheHighestSplitWithCornerUpdates) {
  const std::string passed = "Information, Administrator, MRM data integrity check: passed\n";
  const struct {
    const char *file;
    uint8_t check;
    uint32_t loads;
    std::string printed;
  } cases[] = {
      {"quad.mrm", 0, 1, ""},
      {"quad.mrm", 1, 1, passed},
      {"integrity_below.mrm", 1, 1, passed},  // a lower split's wrong value is not looked at
      {"noupdates.mrm", 1, 1, passed},
      {"integrity.mrm", 0, 1, ""},
      {"integrity.mrm", 1, 0, "Error, User, MRM_Load, MRM data integrity check failure\n"},
  };
  for (const auto &c : cases) {
    MRM_IntegrityCheck = c.check;
    Expect(Fixture(c.file), c.loads, c.printed);
  }
}

// The chains by their definition: the lowest face of each material, and for each face the lowest higher face of its
// material, each found by a scan.
void ScannedChains(const std::vector<uint32_t> &materials, uint32_t count, std::vector<uint32_t> *first,
                   std::vector<uint32_t> *next) {
  first->assign(count, None);
  next->assign(materials.size(), None);
  for (uint32_t m = 0; m < count; m++)
    for (uint32_t f = 0; f < materials.size(); f++)
      if (materials[f] == m) {
        (*first)[m] = f;
        break;
      }
  for (uint32_t f = 0; f < materials.size(); f++)
    for (uint32_t g = f + 1; g < materials.size(); g++)
      if (materials[g] == materials[f]) {
        (*next)[f] = g;
        break;
      }
}

TEST_F(Mrm, ChainsBuiltInOnePassAreTheChainsOfTheScans) {
  std::vector<uint32_t> random(3000);
  uint32_t seed = 12345;
  for (uint32_t &m : random) m = ((seed = seed * 1103515245u + 12345u) >> 16) & 7;  // material 7 of 8 used too
  const struct {
    uint32_t materials;
    std::vector<uint32_t> faces;
  } cases[] = {
      {1, {}},
      {1, {0, 0, 0}},
      {5, {3, 3, 0, 3, 1, 0, 0}},  // materials 2 and 4 unused
      {9, random},                 // material 8 unused
  };
  for (const auto &c : cases) {
    std::vector<IMESH_FaceAttribute> attributes(c.faces.size());
    for (size_t f = 0; f < c.faces.size(); f++) attributes[f].Material = c.faces[f];
    IMESH_Mesh mesh{};
    mesh.MaterialCount = c.materials;
    mesh.FaceCount = static_cast<uint32_t>(c.faces.size());
    mesh.FaceAttributes = attributes.empty() ? nullptr : attributes.data();
    ASSERT_EQ(IMESH_CreateOptimizationData(&mesh), 1u);
    std::vector<uint32_t> first, next;
    ScannedChains(c.faces, c.materials, &first, &next);
    EXPECT_EQ(std::vector<uint32_t>(mesh.Optimization->FirstFace, mesh.Optimization->FirstFace + c.materials), first);
    EXPECT_EQ(std::vector<uint32_t>(mesh.Optimization->NextFace, mesh.Optimization->NextFace + mesh.FaceCount), next);
    if (mesh.Optimization->FirstFace != nullptr) MEM_FreeMem(&mesh.Optimization->FirstFace);
    if (mesh.Optimization->NextFace != nullptr) MEM_FreeMem(&mesh.Optimization->NextFace);
    MEM_FreeMem(&mesh.Optimization);
  }
}

// Another thread holds the vertex list's lock: while the kernel stops the wait ends at once and the change is not
// made, and the free keeps everything; once the holder lets go within a running kernel, the wait ends with the lock.
TEST_F(Mrm, AVertexListLockedElsewhereIsWaitedForOnlyWhileTheKernelRuns) {
  MRM_Object *mrm = Load("quad.mrm");
  ASSERT_NE(mrm, nullptr);
  std::atomic<int> stage{0};
  auto hold = [&](int releaseAt) {
    EXPECT_EQ(MRM_LockVertexList(&mrm->VertexList), 1u);
    stage = 1;
    while (stage < releaseAt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MRM_UnlockVertexList(&mrm->VertexList);
  };
  const std::string locked = "Warning, Array is locked.\n";

  std::thread holder(hold, 2);
  while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  capture.clear();
  KRN_SetKernelExitQuiet();
  EXPECT_EQ(MRM_AppendVertexList(&mrm->VertexList, nullptr), 0u);
  EXPECT_EQ(MRM_Free(mrm), 0u);
  KRN_SetKernelExit(0);
  EXPECT_EQ(capture.text(), locked + locked);
  EXPECT_EQ(mrm->VertexList.Count, 1u);
  EXPECT_EQ(mrm->VertexList.GrowthFailed, 0u);
  EXPECT_EQ(mrm->VertexList.Entries[0], mrm->Mesh->Positions);
  stage = 2;
  holder.join();

  stage = 0;
  std::thread late(hold, 3);
  while (stage < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  capture.clear();
  // The holder lets go once the append has found the lock held and said so.
  std::thread release([&] {
    while (!capture.contains(locked)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stage = 3;
  });
  EXPECT_EQ(MRM_AppendVertexList(&mrm->VertexList, nullptr), 1u);
  release.join();
  late.join();
  EXPECT_EQ(capture.text(), locked);
  EXPECT_EQ(mrm->VertexList.Count, 2u);
  EXPECT_EQ(mrm->VertexList.Locked, 0u);
  EXPECT_EQ(MRM_Free(mrm), 1u);
}

}  // namespace
