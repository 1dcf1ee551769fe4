// Input events through three levels of input objects (a key, its device and "~/Input"), each with one binding to a
// trivial script function, beside Lua 5.4 calling a trivial function through pcall from C once per binding, in the same
// program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "modules/input/input.h"
#include "modules/isp/isp.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"

namespace {

const int64_t Events = 100000;
const int64_t BindingsPerEvent = 3;

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// The modules as the kernel loads them, in a directory of its own; a target "~/T" whose Pressed
// counts, and the key "~/Input/Dev/Key" below the device "~/Input/Dev", each of the three with one
// binding to "~/T" in the context "Global". Once for the run.
OBJSYS_ObjectIdClass StartInput() {
  static const OBJSYS_ObjectIdClass key = [] {
    char pattern[] = "/tmp/input_events_XXXXXX";
    if (mkdtemp(pattern)) std::filesystem::current_path(pattern);
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp", "input"}) EXT_AddModule(name, EXT_ModeStrict);
    SHL_CallMessageDefine(
        "~/AddObject T IspClass; ~/Input/AddObject Dev InputClass; ~/Input/Dev/AddObject Key InputKeyClass;");
    OBJSYS_ObjectIdClass t = Path("~/T");
    ISP_EvaluateStringVoid("Pressed[s_, p_] := p", &t);
    for (const char *path : {"~/Input", "~/Input/Dev", "~/Input/Dev/Key"}) {
      OBJSYS_ObjectIdClass object = Path(path);
      ISP_EvaluateStringVoid("SetBindList[{InputBind[GetObject[\"~/T\"], \"Global\", 1]}]", &object);
    }
    return Path("~/Input/Dev/Key");
  }();
  return key;
}

// One "Event" sent to the key as its device would send it: dispatched there, at the device and
// at "~/Input", each evaluating Pressed[Object[...], 1] in the target's context.
void BM_InputEventThreeLevels(benchmark::State &state) {
  OBJSYS_ObjectIdClass key = StartInput();
  INP_EventData event{};
  event.AtomId = key;
  event.Value = 1;
  event.Kind = 1;
  INP_EventBlock block;
  INP_InitEventBlock(&block, "Event", event);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  uint32_t failed = 0;
  for (auto _ : state) failed += OBJSYS_CallMethodAsyncId(&key, &root, &block) ? 0 : 1;
  if (failed) state.SkipWithError("an event was not delivered");
  state.counters["bindings_per_event"] = BindingsPerEvent;
  state.counters["ns_per_binding"] = benchmark::Counter((double)BindingsPerEvent * (double)state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InputEventThreeLevels)->Iterations(Events);

// Lua 5.4: a trivial function of two arguments called from C through lua_pcall, as an engine
// calls a script's handler, once per binding of the events above.
void BM_LuaPcallTrivialFunction(benchmark::State &state) {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  luaL_dostring(lua, "function pressed(source, parameter) return parameter end");
  uint32_t failed = 0;
  for (auto _ : state) {
    lua_getglobal(lua, "pressed");
    lua_pushlightuserdata(lua, lua);
    lua_pushinteger(lua, 1);
    failed += lua_pcall(lua, 2, 1, 0) != LUA_OK;
    benchmark::DoNotOptimize(lua_tointeger(lua, -1));
    lua_pop(lua, 1);
  }
  lua_close(lua);
  if (failed) state.SkipWithError("a call failed");
}
BENCHMARK(BM_LuaPcallTrivialFunction)->Iterations(Events *BindingsPerEvent);

}  // namespace

BENCHMARK_MAIN();
