// Vertex animation matching: the 10,000 vertices of a 100 x 100 grid (1 unit apart) matched to a frame that holds
// the grid moved by half a unit along x, in a shuffled order, so that nearly every vertex has two nearest frame
// vertices at the same distance and the lower index must win. MRM_VertexComparison's search of all n x n pairs
// beside a uniform-grid search with the same distances (float32) and the same tie rule; both reorder the frame by
// their map, and the two maps are checked to be the same before anything is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

constexpr uint32_t Side = 100, Count = Side * Side;

// The grid and the frame, made once.
struct Data {
  std::vector<float> grid, frame;
  Data() : grid(3 * Count), frame(3 * Count) {
    std::vector<uint32_t> order(Count);
    for (uint32_t i = 0; i < Count; i++) order[i] = i;
    uint32_t seed = 77;
    for (uint32_t i = Count - 1; i > 0; i--)
      std::swap(order[i], order[(seed = seed * 1664525u + 1013904223u) % (i + 1)]);
    for (uint32_t i = 0; i < Count; i++) {
      const float at[3] = {static_cast<float>(i % Side), static_cast<float>(i / Side), 0.03f};
      std::memcpy(&grid[3 * i], at, sizeof at);
      const float moved[3] = {at[0] + 0.5f, at[1], at[2]};
      std::memcpy(&frame[3 * order[i]], moved, sizeof moved);
    }
  }
};
const Data &Shared() {
  static const Data data;
  return data;
}

float *Block(const std::vector<float> &values) {
  auto *block = static_cast<float *>(MEM_GetMem(static_cast<uint32_t>(values.size() * sizeof(float))));
  std::memcpy(block, values.data(), values.size() * sizeof(float));
  return block;
}

// A mesh record of the grid's vertex count whose vertex list holds the frame; the reference is its own positions.
struct Animation {
  MRM_Update update{};
  IMESH_Mesh mesh{};
  MRM_Object mrm{};
  float *reference;
  Animation() {
    update.VertexCount = Count;
    mrm.Update = &update;
    mrm.Mesh = &mesh;
    reference = mesh.Positions = Block(Shared().grid);
    MRM_AppendVertexList(&mrm.VertexList, Block(Shared().frame));
  }
  ~Animation() {
    if (mesh.Positions != mrm.VertexList.Entries[0]) MEM_FreeMem(&mesh.Positions);
    MEM_FreeMem(&mrm.VertexList.Entries[0]);
    MEM_FreeMem(&mrm.VertexList.Entries);
  }
};

float SquaredDistance(const float *a, const float *b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// The peer: the frame's vertices sorted into cubic cells, each mesh vertex searching shells of cells around its own
// until no nearer vertex can lie further out. Ties go to the lower index, as in the full search. Finite
// coordinates only.
void GridMatch(const float *reference, const float *frame, uint32_t n, uint32_t *map) {
  float low[3], high[3];
  for (uint32_t k = 0; k < 3; k++) low[k] = high[k] = frame[k];
  for (uint32_t j = 0; j < n; j++)
    for (uint32_t k = 0; k < 3; k++)
      low[k] = std::min(low[k], frame[3 * j + k]), high[k] = std::max(high[k], frame[3 * j + k]);
  // About two vertices a cell over the axes that have an extent.
  double volume = 1;
  uint32_t axes = 0;
  const double largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2], 1e-6f});
  for (uint32_t k = 0; k < 3; k++)
    if (high[k] - low[k] > largest * 1e-6) volume *= high[k] - low[k], axes++;
  // At most 1,000 cells along an axis, so that every cell is as wide as the search assumes.
  const double cell = std::max(axes > 0 ? std::pow(2.0 * volume / n, 1.0 / axes) : 1.0, largest / 1000);
  int dims[3];
  for (uint32_t k = 0; k < 3; k++) dims[k] = std::max(1, static_cast<int>((high[k] - low[k]) / cell) + 1);
  auto cellOf = [&](const float *p, int *c) {
    for (uint32_t k = 0; k < 3; k++) c[k] = std::clamp(static_cast<int>((p[k] - low[k]) / cell), 0, dims[k] - 1);
  };
  auto index = [&](const int *c) { return (static_cast<size_t>(c[2]) * dims[1] + c[1]) * dims[0] + c[0]; };
  const size_t cells = static_cast<size_t>(dims[0]) * dims[1] * dims[2];
  std::vector<uint32_t> start(cells + 1, 0), items(n);
  std::vector<uint32_t> home(n);
  for (uint32_t j = 0; j < n; j++) {
    int c[3];
    cellOf(frame + 3 * j, c);
    home[j] = static_cast<uint32_t>(index(c));
    start[home[j] + 1]++;
  }
  for (size_t i = 0; i < cells; i++) start[i + 1] += start[i];
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (uint32_t j = 0; j < n; j++) items[fill[home[j]]++] = j;  // ascending within each cell

  for (uint32_t i = 0; i < n; i++) {
    const float *p = reference + 3 * i;
    int c[3];
    cellOf(p, c);
    float best = INFINITY;
    uint32_t choice = 0;
    const int most = std::max({dims[0], dims[1], dims[2]});
    for (int r = 0; r <= most; r++) {
      for (int z = std::max(0, c[2] - r); z <= std::min(dims[2] - 1, c[2] + r); z++)
        for (int y = std::max(0, c[1] - r); y <= std::min(dims[1] - 1, c[1] + r); y++)
          for (int x = std::max(0, c[0] - r); x <= std::min(dims[0] - 1, c[0] + r); x++) {
            if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
            const int at[3] = {x, y, z};
            const size_t k = index(at);
            for (uint32_t s = start[k]; s < start[k + 1]; s++) {
              const uint32_t j = items[s];
              const float d = SquaredDistance(p, frame + 3 * j);
              if (d < best || (d == best && j < choice)) best = d, choice = j;
            }
          }
      // Every vertex beyond shell r lies at least r cells away along some axis.
      const double reach = r * cell;
      if (best < INFINITY && reach * reach > best * (1.0 + 1e-5)) break;
    }
    map[i] = choice;
  }
}

bool SameMaps() {
  Animation full;
  if (!MRM_VertexComparison(&full.mrm, full.reference)) return false;
  std::vector<uint32_t> map(Count);
  GridMatch(Shared().grid.data(), Shared().frame.data(), Count, map.data());
  std::vector<float> reordered(Shared().frame), scratch(3 * Count);
  MRM_ReorderVertexList(reordered.data(), scratch.data(), Count, map.data());
  return std::memcmp(reordered.data(), full.mrm.VertexList.Entries[0], reordered.size() * sizeof(float)) == 0;
}

void FullSearch(benchmark::State &state) {
  if (!SameMaps()) return state.SkipWithError("the searches gave different maps");
  for (auto _ : state) {
    state.PauseTiming();
    auto *animation = new Animation;
    state.ResumeTiming();
    MRM_VertexComparison(&animation->mrm, animation->reference);
    state.PauseTiming();
    benchmark::DoNotOptimize(animation->mesh.Positions[0]);
    delete animation;
    state.ResumeTiming();
  }
  state.counters["vertices"] = Count;
}

void GridSearch(benchmark::State &state) {
  if (!SameMaps()) return state.SkipWithError("the searches gave different maps");
  std::vector<uint32_t> map(Count);
  std::vector<float> scratch(3 * Count);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<float> frame(Shared().frame);
    state.ResumeTiming();
    GridMatch(Shared().grid.data(), frame.data(), Count, map.data());
    MRM_ReorderVertexList(frame.data(), scratch.data(), Count, map.data());
    benchmark::DoNotOptimize(frame[0]);
  }
  state.counters["vertices"] = Count;
}

}  // namespace

BENCHMARK(FullSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(GridSearch)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
