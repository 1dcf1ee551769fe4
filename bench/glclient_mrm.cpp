// Multi-resolution meshes: a 50,000-face MRM file (a 126 x 201 grid of 25,326 vertices, 8 materials, two face updates
// per split) loaded and freed by the mesh loader, beside a raw read of the same file through the kernel's file unit
// (MB/s of file); and the material chains of 100,000 faces built in one pass, beside the scans that define them (for
// each material the lowest face, for each face the lowest higher face of its material), with 16, 1,024 and 50,000
// materials spread at random (each scan stops at its first match, so the scans cost faces times materials: with
// 50,000 materials, two faces each, they are quadratic in the faces); both builds are checked to give the same chains
// before they are timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"
#include "mrm_grid.h"

namespace {

constexpr uint32_t GridWidth = 126, GridHeight = 201;
constexpr uint32_t ChainFaces = 100000;

uint32_t Quiet(const char *, uint32_t) { return 1; }

// The grid file in a directory of its own that goes at exit, and the kernel's files and messages.
struct MeshSetup {
  std::string directory, fileName;
  size_t bytes = 0;
  bool up = false;

  MeshSetup() {
    char pattern[] = "/tmp/glclient_mrm_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
    directory = pattern;
    GUI_InstallCallBack(Quiet);
    FILE_Startup();
    ERR_Startup();
    const std::string file = BENCH_GridFile(GridWidth, GridHeight);
    bytes = file.size();
    fileName = directory + "/grid.mrm";
    FILE *out = fopen(fileName.c_str(), "wb");
    if (out == nullptr) return;
    up = fwrite(file.data(), 1, file.size(), out) == file.size();
    fclose(out);
  }
  ~MeshSetup() {
    std::error_code ignored;
    if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
  }
};

MeshSetup &Setup() {
  static MeshSetup setup;
  return setup;
}

void LoadMrm(benchmark::State &state) {
  MeshSetup &setup = Setup();
  if (!setup.up) return state.SkipWithError("no mesh file");
  for (auto _ : state) {
    MRM_Object *mesh = nullptr;
    if (!MRM_LoadFile(&mesh, setup.fileName.c_str())) return state.SkipWithError("the mesh did not load");
    benchmark::DoNotOptimize(mesh->Mesh->Positions[0]);
    MRM_Free(mesh);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.bytes));
  state.counters["faces"] = 2 * (GridWidth - 1) * (GridHeight - 1);
}

// The peer: the file's bytes into one block, as a loader that only reads would take them.
void RawRead(benchmark::State &state) {
  MeshSetup &setup = Setup();
  if (!setup.up) return state.SkipWithError("no mesh file");
  for (auto _ : state) {
    FILE_Handle *file = FILE_OpenFile(setup.fileName.c_str(), FILE_ModeRead);
    if (file == nullptr) return state.SkipWithError("the file did not open");
    const uint32_t length = FILE_GetFileLength(file);
    void *block = MEM_GetMem(length);
    FILE_ReadBinary(block, length, file);
    benchmark::DoNotOptimize(static_cast<uint8_t *>(block)[length - 1]);
    MEM_FreeMem(&block);
    FILE_CloseFile(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.bytes));
}

// 100,000 faces whose materials are spread at random over the count.
struct ChainMesh {
  std::vector<IMESH_FaceAttribute> attributes;
  IMESH_Mesh mesh{};

  explicit ChainMesh(uint32_t materials) : attributes(ChainFaces) {
    uint32_t seed = 2024;
    for (IMESH_FaceAttribute &a : attributes) a.Material = ((seed = seed * 1664525u + 1013904223u) >> 8) % materials;
    mesh.MaterialCount = materials;
    mesh.FaceCount = ChainFaces;
    mesh.FaceAttributes = attributes.data();
  }
  ~ChainMesh() { FreeChains(); }
  void FreeChains() {
    if (IMESH_OptimizationData *data = mesh.Optimization) {
      if (data->FirstFace != nullptr) MEM_FreeMem(&data->FirstFace);
      if (data->NextFace != nullptr) MEM_FreeMem(&data->NextFace);
      MEM_FreeMem(&data);
      mesh.Optimization = nullptr;
    }
  }
};

// The chains by their definition: for each material a scan from the first face, for each face a scan upwards, each
// stopping at its first match.
void ScanChains(const IMESH_Mesh &mesh, std::vector<uint32_t> *first, std::vector<uint32_t> *next) {
  const uint32_t faces = mesh.FaceCount;
  for (uint32_t m = 0; m < mesh.MaterialCount; m++) {
    (*first)[m] = IMESH_None;
    for (uint32_t f = 0; f < faces; f++)
      if (mesh.FaceAttributes[f].Material == m) {
        (*first)[m] = f;
        break;
      }
  }
  for (uint32_t f = 0; f < faces; f++) {
    (*next)[f] = IMESH_None;
    for (uint32_t g = f + 1; g < faces; g++)
      if (mesh.FaceAttributes[g].Material == mesh.FaceAttributes[f].Material) {
        (*next)[f] = g;
        break;
      }
  }
}

bool SameChains(uint32_t materials) {
  ChainMesh chains(materials);
  std::vector<uint32_t> first(materials), next(ChainFaces);
  ScanChains(chains.mesh, &first, &next);
  if (!IMESH_CreateOptimizationData(&chains.mesh)) return false;
  return std::memcmp(first.data(), chains.mesh.Optimization->FirstFace, materials * 4) == 0 &&
         std::memcmp(next.data(), chains.mesh.Optimization->NextFace, ChainFaces * 4) == 0;
}

void ChainsOnePass(benchmark::State &state) {
  const uint32_t materials = static_cast<uint32_t>(state.range(0));
  if (!SameChains(materials)) return state.SkipWithError("the chains differ from the scans'");
  ChainMesh chains(materials);
  for (auto _ : state) {
    IMESH_CreateOptimizationData(&chains.mesh);
    benchmark::DoNotOptimize(chains.mesh.Optimization->NextFace[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ChainFaces);
}

void ChainsScans(benchmark::State &state) {
  const uint32_t materials = static_cast<uint32_t>(state.range(0));
  if (!SameChains(materials)) return state.SkipWithError("the chains differ from the scans'");
  ChainMesh chains(materials);
  std::vector<uint32_t> first(materials), next(ChainFaces);
  for (auto _ : state) {
    ScanChains(chains.mesh, &first, &next);
    benchmark::DoNotOptimize(next[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ChainFaces);
}

}  // namespace

BENCHMARK(LoadMrm)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ChainsOnePass)->Arg(16)->Arg(1024)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChainsScans)->Arg(16)->Arg(1024)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
