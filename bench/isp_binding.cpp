// Members bound through the class member table: SetPosition and GetPosition on a Vector of three Reals, beside a Lua 5.4 userdata's __newindex and __index in the same program; UpdateFunction[] on 1,000 objects per frame; each again on a worked expression pool.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "isp_bench_pool.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/update/update.h"
#include "modules/shell/shell.h"

namespace {

const int64_t Calls = 1000000;
const int UpdatedObjects = 1000;

// A scriptable object with a position, as a scene object keeps it.
struct BenchRecord {
  IspInterfaceClass_Record Base;
  double Position[3];
};

uint32_t peakNodes = 0;  // the most nodes in use seen inside an accessor, while counting

// The position's accessors: three Reals (or Integers) in a list, and back.
uint32_t SetPosition(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  ISP_Expression *list = call->Args;
  if (!list || !ISP_HasHeadId(list, ISP_IdList)) return 0;
  double v[3];
  const ISP_Expression *e = list->Args;
  for (int i = 0; i < 3; i++, e = e->Next) {
    if (!e || !ISP_IsNumber(e)) return 0;
    v[i] = ISP_NumberValue(e);
  }
  std::memcpy(value, v, sizeof(v));
  if (peakNodes) peakNodes = std::max(peakNodes, ISP_CountUsedPoolSize());
  ISP_MoveResult(call, list);
  return 1;
}
uint32_t GetPosition(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *value) {
  const double *v = (const double *)value;
  ISP_Expression *x = ISP_NewRealResult(v[0]), *y = ISP_NewRealResult(v[1]), *z = ISP_NewRealResult(v[2]);
  if (!x || !y || !z) return 0;
  if (peakNodes) peakNodes = std::max(peakNodes, ISP_CountUsedPoolSize());
  x->Next = y;
  y->Next = z;
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), x);
  return 1;
}

uint32_t BenchCreate(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(BenchRecord), "BenchCreate, Insufficient memory for object.\n");
}
uint32_t BenchStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                      OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return ISP_StartupObject(object, "BenchShipClass");
}

OBJSYS_ObjectIdClass Path(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  OBJSYS_GetObjectByPath(&root, path, &id);
  return id;
}

// The language module started as the kernel starts it, in a directory of its own, with the
// class BenchShipClass and its position members, and one object "~/Ship"; once for the run.
OBJSYS_ObjectIdClass StartLanguage() {
  static const OBJSYS_ObjectIdClass ship = [] {
    char pattern[] = "/tmp/isp_binding_XXXXXX";
    if (mkdtemp(pattern)) std::filesystem::current_path(pattern);
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    for (const char *name : {"measure", "objsys", "shell", "isp"}) EXT_AddModule(name, EXT_ModeStrict);
    OBJSYS_AddClass("BenchShipClass", "IspInterfaceClass");
    MODULE_InstallClassMethod("BenchShipClass", "Create", BenchCreate, OBJSYS_LevelSystem);
    MODULE_InstallClassMethod("BenchShipClass", "Startup", BenchStartup, OBJSYS_LevelSystem);
    ISP_DefStrDataMethod("BenchShipClass", "GetPosition", offsetof(BenchRecord, Position), GetPosition, nullptr,
                         nullptr, nullptr);
    ISP_DefStrDataMethod("BenchShipClass", "SetPosition", offsetof(BenchRecord, Position), SetPosition,
                         "{0.0, 0.0, 0.0}", nullptr, nullptr);
    SHL_CallMessageDefine("~/AddObject Ship BenchShipClass;");
    return Path("~/Ship");
  }();
  return ship;
}

ISP_Expression *Parse(const char *text) {
  ISP_Expression *e = nullptr;
  ISP_ToExpression(text, &e, nullptr, nullptr);
  return e;
}

// The member call evaluated in the object's context on a fresh copy of the parsed text (the
// copy, the name's resolution through the context chain and the member table, the call and the
// release are timed). Counter: the pool nodes the call holds at its deepest point, in the
// accessor before it writes its result (the copy, the resolved head, the argument or the new
// value), above what was in use before the copy was made.
void MemberCalls(benchmark::State &state, const char *text, const char *result) {
  OBJSYS_ObjectIdClass ship = StartLanguage();
  ISP_Expression *expression = Parse(text);
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(expression);
    ISP_EvaluateDef(copy, &ship, 0);
    benchmark::DoNotOptimize(copy->Args);
    ISP_FreeExpressionDefine(copy);
  }
  const uint32_t before = ISP_CountUsedPoolSize();
  peakNodes = before;
  ISP_Expression *check = ISP_DupExpressionDefine(expression);
  ISP_EvaluateDef(check, &ship, 0);
  state.counters["pool_nodes"] = peakNodes - before;
  peakNodes = 0;
  char *printed = nullptr;
  ISP_ToString(check, &printed);
  if (!printed || std::strcmp(printed, result) != 0) state.SkipWithError(printed ? printed : "no result");
  if (printed) MEM_FreeMem(&printed);
  ISP_FreeExpressionDefine(check);
  ISP_FreeExpressionDefine(expression);
}

void BM_IspMemberSetPosition(benchmark::State &state) {
  MemberCalls(state, "SetPosition[{1.0, 2.0, 3.0}]", "List[1.000000,2.000000,3.000000]");
}
BENCHMARK(BM_IspMemberSetPosition)->Iterations(Calls);
void BM_IspMemberGetPosition(benchmark::State &state) {
  MemberCalls(state, "GetPosition[]", "List[1.000000,2.000000,3.000000]");
}
BENCHMARK(BM_IspMemberGetPosition)->Iterations(Calls);

// Lua 5.4: a full userdata holding three doubles, whose metatable's __newindex takes
// o.position = {x, y, z} and whose __index gives o.position as a new table, called from C once
// per access as the engine calls a script, the table built each time as the list is above.
int LuaNewIndex(lua_State *lua) {
  double *p = (double *)luaL_checkudata(lua, 1, "Ship");
  if (std::strcmp(luaL_checkstring(lua, 2), "position") != 0) return luaL_error(lua, "no such member");
  luaL_checktype(lua, 3, LUA_TTABLE);
  for (int i = 0; i < 3; i++) {
    lua_rawgeti(lua, 3, i + 1);
    p[i] = luaL_checknumber(lua, -1);
    lua_pop(lua, 1);
  }
  return 0;
}
int LuaIndex(lua_State *lua) {
  const double *p = (const double *)luaL_checkudata(lua, 1, "Ship");
  if (std::strcmp(luaL_checkstring(lua, 2), "position") != 0) return 0;
  lua_createtable(lua, 3, 0);
  for (int i = 0; i < 3; i++) {
    lua_pushnumber(lua, p[i]);
    lua_rawseti(lua, -2, i + 1);
  }
  return 1;
}

lua_State *StartLua() {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  double *p = (double *)lua_newuserdatauv(lua, 3 * sizeof(double), 0);
  p[0] = p[1] = p[2] = 0.0;
  luaL_newmetatable(lua, "Ship");
  lua_pushcfunction(lua, LuaNewIndex);
  lua_setfield(lua, -2, "__newindex");
  lua_pushcfunction(lua, LuaIndex);
  lua_setfield(lua, -2, "__index");
  lua_setmetatable(lua, -2);
  lua_setglobal(lua, "ship");
  luaL_dostring(lua,
                "function setposition() ship.position = {1.0, 2.0, 3.0} end "
                "function getposition() return ship.position end");
  return lua;
}

void LuaCalls(benchmark::State &state, const char *function) {
  lua_State *lua = StartLua();
  lua_getglobal(lua, "setposition");
  lua_call(lua, 0, 0);
  for (auto _ : state) {
    lua_getglobal(lua, function);
    lua_call(lua, 0, 1);
    benchmark::DoNotOptimize(lua_type(lua, -1));
    lua_pop(lua, 1);
  }
  lua_getglobal(lua, "getposition");
  lua_call(lua, 0, 1);
  lua_rawgeti(lua, -1, 3);
  if (lua_tonumber(lua, -1) != 3.0) state.SkipWithError("Lua gave another position");
  lua_close(lua);
}

void BM_LuaUserdataNewIndex(benchmark::State &state) { LuaCalls(state, "setposition"); }
BENCHMARK(BM_LuaUserdataNewIndex)->Iterations(Calls);
void BM_LuaUserdataIndex(benchmark::State &state) { LuaCalls(state, "getposition"); }
BENCHMARK(BM_LuaUserdataIndex)->Iterations(Calls);

// One frame of the object system's update with 1,000 IspInterfaceClass objects registered at
// UpdateTime 0, each evaluating UpdateFunction[] = Function[n = n + 1] on its own n.
void BM_IspUpdateFunctionThousandObjects(benchmark::State &state) {
  StartLanguage();
  static bool made = false;
  if (!made) {
    made = true;
    for (int i = 0; i < UpdatedObjects; i++) {
      const std::string name = "U" + std::to_string(i);
      SHL_CallMessageDefine(("~/AddObject " + name + " IspInterfaceClass;").c_str());
      OBJSYS_ObjectIdClass id = Path(("~/" + name).c_str());
      ISP_EvaluateStringVoid("n = 0; UpdateFunction = Function[n = n + 1]; SetDoUpdate[True]", &id);
    }
  }
  for (auto _ : state) OBJSYS_UpdateBase();
  OBJSYS_ObjectIdClass last = Path(("~/U" + std::to_string(UpdatedObjects - 1)).c_str());
  ISP_Expression *n = ISP_EvaluateString("n", &last);
  if (!n || !ISP_HasHeadId(n, ISP_IdInteger) || ISP_GetInteger(n) < (int32_t)state.iterations())
    state.SkipWithError("UpdateFunction[] did not run every frame");
  ISP_FreeExpressionDefine(n);
  state.counters["objects"] = UpdatedObjects;
  state.counters["ns_per_object"] =
      benchmark::Counter((double)UpdatedObjects * (double)state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IspUpdateFunctionThousandObjects)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The peer of the frame: 1,000 Lua tables, each with its own n and an update function that adds
// 1 to it, called once per frame from a Lua loop over the objects.
void BM_LuaUpdateThousandObjects(benchmark::State &state) {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  const std::string setup = "objects = {} for i = 1, " + std::to_string(UpdatedObjects) +
                            " do objects[i] = {n = 0, update = function(o) o.n = o.n + 1 end} end "
                            "function frame() for i = 1, #objects do local o = objects[i] o.update(o) end end";
  if (luaL_dostring(lua, setup.c_str())) std::abort();
  for (auto _ : state) {
    lua_getglobal(lua, "frame");
    lua_call(lua, 0, 0);
  }
  if (luaL_dostring(lua, "return objects[#objects].n") || lua_tointeger(lua, -1) != (lua_Integer)state.iterations())
    state.SkipWithError("Lua did not update every object every frame");
  lua_close(lua);
  state.counters["ns_per_object"] =
      benchmark::Counter((double)UpdatedObjects * (double)state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LuaUpdateThousandObjects)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The member calls and the frame again, after every case above, on a worked expression pool.
void BM_IspMemberSetPositionWorked(benchmark::State &state) {
  StartLanguage();
  isp_bench::WorkPool();
  BM_IspMemberSetPosition(state);
}
BENCHMARK(BM_IspMemberSetPositionWorked)->Iterations(Calls);
void BM_IspMemberGetPositionWorked(benchmark::State &state) {
  StartLanguage();
  isp_bench::WorkPool();
  BM_IspMemberGetPosition(state);
}
BENCHMARK(BM_IspMemberGetPositionWorked)->Iterations(Calls);
void BM_IspUpdateFunctionThousandObjectsWorked(benchmark::State &state) {
  StartLanguage();
  isp_bench::WorkPool();
  BM_IspUpdateFunctionThousandObjects(state);
}
BENCHMARK(BM_IspUpdateFunctionThousandObjectsWorked)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
