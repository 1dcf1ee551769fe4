// The scene server's hot paths: "Diffuse" member messages to a material with one local client and two notify callbacks, beside a 12-byte memcpy and two indirect calls; SetDiffuse[{...}] evaluated in a material's context with 0, 1 and 3 local clients, beside a struct write and one std::function call per client; UpdateAllData of 1,000 materials with one local client each, called as a method and through RequestUpdate, beside a memcpy of each block into one buffer and one std::function call; "TMatrix" member messages to a mesh with one local client and two callbacks, beside a 64-byte memcpy and two indirect calls, and to a mesh with one client on another machine over the test transfer driver, beside the driver's own send of the block; 10,000 materials created with their defaults, beside malloc and memset of records of the same size; 10,000 lights created with their 26 defaults, beside Lua 5.4 building 10,000 tables of the same 26 fields and beside malloc and memset of light records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <lua.hpp>

#include "bench_modules.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/objsys/base/object.h"
#include "modules/isp/isp.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/classes/prs/object/light/intrface.h"
#include "modules/vr/server/server.h"
#include "modules/vr/vr/serverdata.h"
#include "../tests/support/testdriver.h"

namespace {

constexpr int Materials = 10000;
// The "TMatrix" messages of one run of each of their benchmarks.
constexpr int Messages = 1000000;
// The materials of the full-update benchmarks, each with one client of its own.
constexpr int Updated = 1000;
// The script sets of one run of each of their benchmarks.
constexpr int Sets = 1000000;

uint32_t callbacks = 0;
uint32_t Heard(uint32_t) {
  callbacks++;
  return 1;
}

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// The clients of the full updates: objects of a class whose UpdateAllData counts the blocks and
// their bytes, and checks each block's level name.
uint64_t updateBlocks = 0, updateBytes = 0, updateMisnamed = 0;
uint32_t TakeUpdate(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  updateBlocks++;
  updateBytes += block->length;
  if (block->length < 64 || std::strcmp((const char *)OBJSYS_GetBlockPayload(block), "Material") != 0)
    updateMisnamed++;
  return 1;
}

// The materials "~/Vr/Server/Many/U<i>", the clients "~/Sinks/S<i>", the i-th client connected to
// the i-th material.
std::vector<OBJSYS_ObjectIdClass> updatedMaterials;
void AddUpdatedMaterials() {
  OBJSYS_AddClass("UpdateSinkClass", "BaseClass");
  MODULE_InstallClassMethod("UpdateSinkClass", "UpdateAllData", TakeUpdate, OBJSYS_LevelUser);
  SHL_CallMessageDefine("~/Vr/Server/AddObject Many GraphicsServerClass;~/AddObject Sinks BaseClass;");
  OBJSYS_ObjectRecord *many = OBJSYS_GetObjectIdObject(Path("~/Vr/Server/Many"));
  OBJSYS_ObjectRecord *sinks = OBJSYS_GetObjectIdObject(Path("~/Sinks"));
  OBJSYS_EmptyBlock connect("Connect");
  for (int i = 0; i < Updated; i++) {
    const std::string n = std::to_string(i);
    OBJSYS_CallLocalClassStringMethod(many, nullptr, many->classRecord, "AddObject",
                                      ("U" + n + " MaterialServerClass").c_str(), 0, 0);
    OBJSYS_CallLocalClassStringMethod(sinks, nullptr, sinks->classRecord, "AddObject",
                                      ("S" + n + " UpdateSinkClass").c_str(), 0, 0);
    OBJSYS_ObjectIdClass material = Path(("~/Vr/Server/Many/U" + n).c_str()), sink = Path(("~/Sinks/S" + n).c_str());
    if (!OBJSYS_IsObjectIdValid(material) || !OBJSYS_IsObjectIdValid(sink)) std::abort();
    OBJSYS_CallMethodAsyncId(&material, &sink, &connect);
    updatedMaterials.push_back(material);
  }
}

// A client object on the machine 10.0.0.2 of the test transfer driver.
OBJSYS_ObjectIdClass RemoteClient() { return OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, 7); }

// The modules started as the default project starts them, in a directory of their own, with the
// material "~/Vr/Server/M", its client "~/C" and two callbacks on "Material_Diffuse"; the
// materials "~/Vr/Server/S0", "S1" and "S3" with 0, 1 and 3 clients ("~/C", "~/C1", "~/C2"); the
// materials of the full updates with their clients; once a run.
void StartScene() {
  static const bool started = [] {
    BENCH_StartModules("scene_bench",
                       {"time", "cputime", "math", "measure", "objsys", "shell", "isp", "isputil", "vr", "server"});
    SRV_AddClientNotify("Material_Diffuse", Heard);
    SRV_AddClientNotify("Material_Diffuse", Heard);
    SRV_AddClientNotify("Prs_TMatrix", Heard);
    SRV_AddClientNotify("Prs_TMatrix", Heard);
    SHL_CallMessageDefine(
        "~/Vr/Server/AddObject M MaterialServerClass;~/Vr/Server/AddObject Mesh MeshServerClass;"
        "~/Vr/Server/AddObject Far MeshServerClass;~/AddObject C BaseClass;~/AddObject Set BaseClass;");
    SHL_CallMessageDefine(
        "~/Vr/Server/AddObject S0 MaterialServerClass;~/Vr/Server/AddObject S1 MaterialServerClass;"
        "~/Vr/Server/AddObject S3 MaterialServerClass;~/AddObject C1 BaseClass;~/AddObject C2 BaseClass;");
    OBJSYS_ObjectIdClass client = Path("~/C"), remote = RemoteClient();
    OBJSYS_EmptyBlock connect("Connect");
    for (const char *server : {"~/Vr/Server/M", "~/Vr/Server/Mesh", "~/Vr/Server/S1", "~/Vr/Server/S3"}) {
      OBJSYS_ObjectIdClass id = Path(server);
      OBJSYS_CallMethodAsyncId(&id, &client, &connect);
    }
    for (const char *other : {"~/C1", "~/C2"}) {
      OBJSYS_ObjectIdClass id = Path("~/Vr/Server/S3"), from = Path(other);
      OBJSYS_CallMethodAsyncId(&id, &from, &connect);
    }
    AddUpdatedMaterials();
    // "~/Vr/Server/Far" has one client, on the machine 10.0.0.2 at the other end of a socket pair
    // on the test transfer driver; a thread reads and drops what arrives there.
    int fds[2];
    if (!testdriver::Install() || !testdriver::Pair(fds)) std::abort();
    testdriver::AddLink(fds[0], testdriver::Address(2), testdriver::Address(1));
    std::thread([fd = fds[1]] {
      static char sink[65536];
      while (read(fd, sink, sizeof(sink)) > 0) {
      }
    }).detach();
    OBJSYS_ObjectIdClass far = Path("~/Vr/Server/Far");
    OBJSYS_CallMethodAsyncId(&far, &remote, &connect);
    return true;
  }();
  (void)started;
}

#pragma pack(push, 1)
// A member message of N floats: a pad byte, then the value.
template <int N>
struct ValueBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  float Value[N];
};
#pragma pack(pop)

// The next value: a colour whose components all move, or a moving placement whose translation
// changes every time while the rest is a rotation times a scaling, which the server also takes
// apart into its stored rotation and scaling.
void Next(ValueBlock<3> &block, float step) { block.Value[0] = block.Value[1] = block.Value[2] = step; }
void Next(ValueBlock<16> &block, float step) {
  const float m[16] = {0, -2, 0, step, 2, 0, 0, 1, 0, 0, 2, 2, 0, 0, 0, 1};
  std::memcpy(block.Value, m, sizeof(m));
}

// Sends the member message with a new value every iteration from "~/C" to the object.
template <int N>
void SendMessages(benchmark::State &state, const char *path, const char *method) {
  OBJSYS_ObjectIdClass to = Path(path), from = Path("~/C");
  ValueBlock<N> block{};
  OBJSYS_InitSizedBlock(&block.Header, method, sizeof(block));
  float step = 0.0f;
  for (auto _ : state) {
    Next(block, step += 1.0f);
    benchmark::DoNotOptimize(OBJSYS_CallMethodAsyncId(&to, &from, &block.Header));
  }
}

// The messages to an object whose one client is on this machine, heard by two callbacks each.
template <int N>
void SendHeardMessages(benchmark::State &state, const char *path, const char *method) {
  StartScene();
  callbacks = 0;
  SendMessages<N>(state, path, method);
  if (callbacks != 2u * (uint32_t)state.iterations()) state.SkipWithError("the callbacks did not run");
  state.counters["callbacks"] = benchmark::Counter((double)callbacks, benchmark::Counter::kAvgIterations);
}

// The least such a message must do: copy the value and call two callbacks through pointers.
uint32_t (*volatile peerCallbacks[2])(uint32_t) = {Heard, Heard};
template <int N>
void CopyAndTwoCalls(benchmark::State &state) {
  float field[N] = {};
  ValueBlock<N> block{};
  float step = 0.0f;
  for (auto _ : state) {
    Next(block, step += 1.0f);
    std::memcpy(field, &block.Value, sizeof(field));
    benchmark::DoNotOptimize(field);
    peerCallbacks[0](1);
    peerCallbacks[1](1);
  }
}

// "Diffuse" (12 bytes) to a material.
void BM_SceneDiffuseMessage(benchmark::State &state) { SendHeardMessages<3>(state, "~/Vr/Server/M", "Diffuse"); }
BENCHMARK(BM_SceneDiffuseMessage);
void BM_PeerCopyAndTwoCalls(benchmark::State &state) { CopyAndTwoCalls<3>(state); }
BENCHMARK(BM_PeerCopyAndTwoCalls);

// "TMatrix" (64 bytes) to a mesh: the message is handled by the positioned object's level.
void BM_SceneTMatrixMessage(benchmark::State &state) { SendHeardMessages<16>(state, "~/Vr/Server/Mesh", "TMatrix"); }
BENCHMARK(BM_SceneTMatrixMessage)->Iterations(Messages);
void BM_PeerCopy64AndTwoCalls(benchmark::State &state) { CopyAndTwoCalls<16>(state); }
BENCHMARK(BM_PeerCopy64AndTwoCalls)->Iterations(Messages);

// "TMatrix" to a mesh whose one client is on another machine: the server stores it and forwards
// the block through the test transfer driver.
void BM_SceneTMatrixToRemoteClient(benchmark::State &state) {
  StartScene();
  // The server sends on only while it lists a client on another machine.
  const ServerClass_Record *far = (const ServerClass_Record *)OBJSYS_GetObjectIdObject(Path("~/Vr/Server/Far"));
  if (!far || !far->HasRemoteClient || testdriver::Get().links.size() != 1) {
    state.SkipWithError("no client on the other machine");
    return;
  }
  SendMessages<16>(state, "~/Vr/Server/Far", "TMatrix");
  if (!far->HasRemoteClient) state.SkipWithError("the client on the other machine was dropped");
}
BENCHMARK(BM_SceneTMatrixToRemoteClient)->Iterations(Messages);

// The driver's own send of the same block to the same machine.
void BM_PeerDriverSend(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass target = RemoteClient();
  ValueBlock<16> block{};
  OBJSYS_InitSizedBlock(&block.Header, "TMatrix", sizeof(block));
  float step = 0.0f;
  for (auto _ : state) {
    Next(block, step += 1.0f);
    if (!testdriver::SendMethodBlock(&block.Header, &target, OBJSYS_TransferNormal)) {
      state.SkipWithError("the driver did not send");
      break;
    }
  }
}
BENCHMARK(BM_PeerDriverSend)->Iterations(Messages);

// SetDiffuse[{...}] evaluated in the context of a material with the clients given, on a fresh copy
// of the parsed text (the copy, the member's resolution, the set with its notify pass and the
// release are timed), as a script sets a member.
void ScriptSets(benchmark::State &state, const char *path, uint32_t clients) {
  StartScene();
  OBJSYS_ObjectIdClass material = Path(path);
  ISP_Expression *expression = nullptr;
  ISP_ToExpression("SetDiffuse[{0.25, 0.5, 0.75}]", &expression, nullptr, nullptr);
  if (!expression) {
    state.SkipWithError("the text did not parse");
    return;
  }
  callbacks = 0;
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(expression);
    ISP_EvaluateDef(copy, &material, 0);
    benchmark::DoNotOptimize(copy->Args);
    ISP_FreeExpressionDefine(copy);
  }
  ISP_FreeExpressionDefine(expression);
  // Two callbacks listen to Diffuse: each set calls both for every client.
  if (callbacks != 2u * clients * (uint32_t)state.iterations()) state.SkipWithError("the callbacks did not run");
  const MaterialInterfaceData *block =
      (const MaterialInterfaceData *)((const uint8_t *)OBJSYS_GetObjectIdObject(material) +
                                      VR_BlockOffset(&MaterialInterface));
  if (block->Diffuse[0] != 0.25f || block->Diffuse[1] != 0.5f || block->Diffuse[2] != 0.75f)
    state.SkipWithError("the value was not stored");
  state.counters["callbacks"] = benchmark::Counter((double)callbacks, benchmark::Counter::kAvgIterations);
}
void BM_SceneScriptSetDiffuse0(benchmark::State &state) { ScriptSets(state, "~/Vr/Server/S0", 0); }
BENCHMARK(BM_SceneScriptSetDiffuse0)->Iterations(Sets);
void BM_SceneScriptSetDiffuse1(benchmark::State &state) { ScriptSets(state, "~/Vr/Server/S1", 1); }
BENCHMARK(BM_SceneScriptSetDiffuse1)->Iterations(Sets);
void BM_SceneScriptSetDiffuse3(benchmark::State &state) { ScriptSets(state, "~/Vr/Server/S3", 3); }
BENCHMARK(BM_SceneScriptSetDiffuse3)->Iterations(Sets);

// The least such a set must do: write the value into a struct and call one std::function for
// each client.
void PeerSets(benchmark::State &state, int clients) {
  MaterialInterfaceData block{};
  uint32_t heard = 0;
  std::vector<std::function<void(uint32_t)>> notify(clients, [&heard](uint32_t) { heard++; });
  float step = 0.0f;
  for (auto _ : state) {
    step += 1.0f;
    block.Diffuse[0] = step;
    block.Diffuse[1] = step;
    block.Diffuse[2] = step;
    benchmark::DoNotOptimize(block);
    for (const auto &f : notify) f(1);
  }
  benchmark::DoNotOptimize(heard);
}
void BM_PeerStructWrite0(benchmark::State &state) { PeerSets(state, 0); }
BENCHMARK(BM_PeerStructWrite0)->Iterations(Sets);
void BM_PeerStructWrite1(benchmark::State &state) { PeerSets(state, 1); }
BENCHMARK(BM_PeerStructWrite1)->Iterations(Sets);
void BM_PeerStructWrite3(benchmark::State &state) { PeerSets(state, 3); }
BENCHMARK(BM_PeerStructWrite3)->Iterations(Sets);

// Checks what the clients of the full updates received: one "Material" block of 64 + 32 bytes
// per material and iteration.
void CheckUpdates(benchmark::State &state) {
  const uint64_t expected = (uint64_t)Updated * (uint64_t)state.iterations();
  if (updateBlocks != expected || updateBytes != expected * (64 + sizeof(MaterialInterfaceData)) || updateMisnamed)
    state.SkipWithError("the clients did not receive every block");
  state.counters["materials"] = benchmark::Counter(Updated, benchmark::Counter::kIsIterationInvariantRate);
}

// Each iteration calls UpdateAllData on 1,000 materials, as a command line or another object does
// (asynchronously, at the system level); each sends its block to its one client.
void BM_SceneUpdateAllData(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock update("UpdateAllData");
  updateBlocks = updateBytes = updateMisnamed = 0;
  for (auto _ : state)
    for (OBJSYS_ObjectIdClass &material : updatedMaterials) {
      update.flags = OBJSYS_LevelSystem;
      OBJSYS_CallMethodAsyncId(&material, &root, &update);
    }
  CheckUpdates(state);
}
BENCHMARK(BM_SceneUpdateAllData)->Unit(benchmark::kMicrosecond);

// The same full update as RequestUpdate runs it after the ClientLoad text (sent only to a caller
// that is a listed client, which the Root is not).
void BM_SceneRequestUpdateAllData(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_EmptyBlock request("RequestUpdate");
  updateBlocks = updateBytes = updateMisnamed = 0;
  for (auto _ : state)
    for (OBJSYS_ObjectIdClass &material : updatedMaterials) {
      request.flags = OBJSYS_LevelSystem;
      OBJSYS_CallMethodAsyncId(&material, &root, &request);
    }
  CheckUpdates(state);
}
BENCHMARK(BM_SceneRequestUpdateAllData)->Unit(benchmark::kMicrosecond);

// The least a full update must do: copy each material's block into one buffer behind the name
// and call its client's std::function with it.
void BM_PeerCopyBlocksAndCall(benchmark::State &state) {
  struct PeerMaterial {
    MaterialInterfaceData Block;
    std::function<void(const uint8_t *, uint32_t)> Client;
  };
  uint32_t blocks = 0;
  std::vector<PeerMaterial> materials(Updated);
  for (PeerMaterial &m : materials) m.Client = [&blocks](const uint8_t *, uint32_t) { blocks++; };
  uint8_t buffer[OBJSYS_BlockHeaderSize + 64 + sizeof(MaterialInterfaceData)] = {};
  std::strcpy((char *)buffer + OBJSYS_BlockHeaderSize, "Material");
  for (auto _ : state)
    for (PeerMaterial &m : materials) {
      std::memcpy(buffer + OBJSYS_BlockHeaderSize + 64, &m.Block, sizeof(m.Block));
      m.Client(buffer, sizeof(buffer));
    }
  if (blocks != (uint32_t)Updated * (uint32_t)state.iterations()) state.SkipWithError("the clients were not called");
  state.counters["materials"] = benchmark::Counter(Updated, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerCopyBlocksAndCall)->Unit(benchmark::kMicrosecond);

// Each iteration makes 10,000 materials below "~/Set", each with its object record, script
// context and defaults applied; deleting them is not timed.
void BM_SceneCreateMaterials(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectRecord *set = OBJSYS_GetObjectIdObject(Path("~/Set"));
  std::string names[Materials];
  for (int i = 0; i < Materials; i++) names[i] = "M" + std::to_string(i) + " MaterialServerClass";
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++)
      OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "AddObject", names[i].c_str(), 0, 0);
    state.PauseTiming();
    if (OBJSYS_GetChildCount(set) != (uint32_t)Materials) state.SkipWithError("materials missing");
    OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "DelChildren", "", 0, 0);
    state.ResumeTiming();
  }
  state.counters["materials"] = benchmark::Counter(Materials, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneCreateMaterials)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same records from malloc, filled with memset; freeing them is not timed.
void BM_PeerMallocMemset(benchmark::State &state) {
  StartScene();
  const size_t size = VR_RecordSize(&MaterialInterface);
  void *records[Materials];
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++) {
      records[i] = std::malloc(size);
      std::memset(records[i], 0, size);
    }
    benchmark::DoNotOptimize(records);
    state.PauseTiming();
    for (int i = 0; i < Materials; i++) std::free(records[i]);
    state.ResumeTiming();
  }
  state.counters["bytes"] = (double)size;
}
BENCHMARK(BM_PeerMallocMemset)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration makes 10,000 lights below "~/Set", each with its object record, script context
// and its 26 defaults (and those of its parent levels) applied; deleting them is not timed.
void BM_SceneCreateLights(benchmark::State &state) {
  StartScene();
  OBJSYS_ObjectRecord *set = OBJSYS_GetObjectIdObject(Path("~/Set"));
  std::string names[Materials];
  for (int i = 0; i < Materials; i++) names[i] = "L" + std::to_string(i) + " LightServerClass";
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++)
      OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "AddObject", names[i].c_str(), 0, 0);
    state.PauseTiming();
    if (OBJSYS_GetChildCount(set) != (uint32_t)Materials) state.SkipWithError("lights missing");
    OBJSYS_CallLocalClassStringMethod(set, nullptr, set->classRecord, "DelChildren", "", 0, 0);
    state.ResumeTiming();
  }
  state.counters["lights"] = benchmark::Counter(Materials, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneCreateLights)->Unit(benchmark::kMillisecond)->Iterations(5);

// A field of the light's 26 for the Lua peer: a number or Boolean (count 0), or a list of count
// numbers.
struct LuaField {
  const char *name;
  int count;
  double values[4];
  bool boolean;
};
const double LuaDegree = 3.14159265358979323846 / 180.0;
const LuaField LightFields[26] = {
    {"Spot", 0, {0}, true},
    {"Glow", 0, {0}, true},
    {"LightCasting", 0, {1}, true},
    {"ShadowCasting", 0, {0}, true},
    {"VolumeCasting", 0, {0}, true},
    {"Ambient", 4, {0.1, 0.1, 0.1, 1.0}, false},
    {"Diffuse", 4, {1, 1, 1, 1}, false},
    {"Specular", 4, {1, 1, 1, 1}, false},
    {"Attenuation", 3, {1, 0, 0}, false},
    {"SpotCutoff", 0, {15.0 * LuaDegree}, false},
    {"SpotExponent", 0, {0}, false},
    {"GlowColor", 4, {1, 1, 1, 1}, false},
    {"GlowSize", 2, {0.1, 0.1}, false},
    {"Secondaries", 4, {0.3, -0.8, -0.8, -1.2}, false},
    {"SecondarySizes", 4, {0.1, 0.5, 0.5, 0.3}, false},
    {"ShadowCutoff", 0, {15.0 * LuaDegree}, false},
    {"ShadowNear", 0, {1}, false},
    {"ShadowFar", 0, {10}, false},
    {"ShadowMap", 2, {16, 16}, false},
    {"ShadowDetail", 0, {0.25}, false},
    {"VolumeColor", 4, {1, 1, 1, 1}, false},
    {"VolumeCutoff", 0, {15.0 * LuaDegree}, false},
    {"VolumeNear", 0, {1}, false},
    {"VolumeFar", 0, {10}, false},
    {"VolumeMap", 2, {16, 16}, false},
    {"VolumeDetail", 0, {0.1}, false},
};

// Lua 5.4 builds 10,000 tables of the light's 26 fields (lists as tables of their own), kept in
// one array; collecting them is not timed.
void BM_PeerLuaLightTables(benchmark::State &state) {
  lua_State *lua = luaL_newstate();
  for (auto _ : state) {
    lua_createtable(lua, Materials, 0);
    for (int i = 0; i < Materials; i++) {
      lua_createtable(lua, 0, 26);
      for (const LuaField &field : LightFields) {
        if (field.count == 0 && field.boolean)
          lua_pushboolean(lua, field.values[0] != 0);
        else if (field.count == 0)
          lua_pushnumber(lua, field.values[0]);
        else {
          lua_createtable(lua, field.count, 0);
          for (int k = 0; k < field.count; k++) {
            lua_pushnumber(lua, field.values[k]);
            lua_rawseti(lua, -2, k + 1);
          }
        }
        lua_setfield(lua, -2, field.name);
      }
      lua_rawseti(lua, -2, i + 1);
    }
    state.PauseTiming();
    if (lua_rawlen(lua, -1) != (lua_Unsigned)Materials) state.SkipWithError("tables missing");
    lua_pop(lua, 1);
    lua_gc(lua, LUA_GCCOLLECT, 0);
    state.ResumeTiming();
  }
  lua_close(lua);
  state.counters["tables"] = benchmark::Counter(Materials, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerLuaLightTables)->Unit(benchmark::kMillisecond)->Iterations(5);

// Light records from malloc, filled with memset; freeing them is not timed.
void BM_PeerMallocMemsetLights(benchmark::State &state) {
  StartScene();
  const size_t size = VR_RecordSize(&LightInterface);
  void *records[Materials];
  for (auto _ : state) {
    for (int i = 0; i < Materials; i++) {
      records[i] = std::malloc(size);
      std::memset(records[i], 0, size);
    }
    benchmark::DoNotOptimize(records);
    state.PauseTiming();
    for (int i = 0; i < Materials; i++) std::free(records[i]);
    state.ResumeTiming();
  }
  state.counters["bytes"] = (double)size;
}
BENCHMARK(BM_PeerMallocMemsetLights)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
