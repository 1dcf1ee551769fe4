// The GL client's member message: a TMatrix from a server on another machine stored in the client's copy and its hook run, called directly and through the object system, beside a memcpy of the same bytes with one std::function call; and the same message sent on another thread, queued for the frame thread, beside a push of the same bytes into a mutex-protected queue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_modules.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/objsys/update/update.h"
#include "modules/shell/shell.h"

namespace {

constexpr uint32_t Batch = 1000;

uint32_t hookCalls = 0;
uint32_t Hook(uint32_t) {
  hookCalls++;
  return 1;
}
uint32_t SendNowhere(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }
uint32_t AdjustNothing(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *) { return 1; }

// The server object of the mirror: object 77 of machine 10.0.0.5 on a driver that sends nowhere.
OBJSYS_ObjectIdClass server;
OBJSYS_ObjectRecord *mesh = nullptr;

// The scene modules in a directory of their own, the GL client's classes, and a GL mesh client
// of a server on another machine, with a hook in the TMatrix slot. Once a run, on the thread that
// then runs the frames.
void StartScene() {
  static const bool started = [] {
    BENCH_StartModules("glclient_members", {"time", "cputime", "math", "measure", "objsys", "shell", "isp",
                                            "isputil", "vr", "server", "client"});
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    PrsGlLevel.Hooks[Prs_Row_TMatrix] = Hook;
    if (!MODULE_AddClassList(*tables->classList) || !MODULE_InstallMethodList(*tables->methodList) ||
        !GLCLN_InitClientClasses())
      std::abort();
    for (uint32_t channel = 0; channel < 2; channel++) {
      OBJSYS_TransferDriverRecord record{};
      std::strcpy(record.name, "Bench");
      record.driverId = 1;
      record.channel = channel;
      record.SendMethodBlock = SendNowhere;
      record.AdjustObjectId = AdjustNothing;
      OBJSYS_InstallTransferDriver(&record);
    }
    SHL_CallMessageDefine("~/Vr/Server/AddObject S EntityServerClass;");
    OBJSYS_ObjectIdClass entity = BENCH_Path("~/Vr/Server/S");
    OBJSYS_ObjectRecord *root = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client"));
    OBJSYS_CallLocalClassStringMethod(root, &entity, root->classRecord, "AddObject", "G GlClientClass", 0, 0);
    OBJSYS_ObjectRecord *gl = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/G"));
    server = OBJSYS_InitObjectIdParts(1, 10u | (5u << 24), 0, 77);
    OBJSYS_CallLocalClassStringMethod(gl, &server, gl->classRecord, "AddObject", "M MeshClientClass", 0, 0);
    mesh = OBJSYS_GetObjectIdObject(BENCH_Path("~/Vr/Client/G/M"));
    if (!mesh || !CLN_LevelBlock(mesh, &PrsGlLevel)) std::abort();
    return true;
  }();
  (void)started;
}

// A TMatrix message: the pad byte, then 16 floats.
struct Message {
  alignas(8) uint8_t bytes[OBJSYS_BlockHeaderSize + 65];
  Message() {
    OBJSYS_InitBlock(block(), "TMatrix", sizeof(bytes), 0, 0, OBJSYS_LevelSystem);
    for (uint32_t i = 0; i < 16; i++) {
      const float v = i % 5 == 0 ? 1.0f : 0.0f;
      std::memcpy(OBJSYS_GetBlockPayload(block()) + 1 + 4 * i, &v, 4);
    }
  }
  OBJSYS_MethodBlock *block() { return (OBJSYS_MethodBlock *)bytes; }
};

void BM_MemberMessageHandler(benchmark::State &state) {
  StartScene();
  Message message;
  OBJSYS_ClassRecord *prs = mesh->classRecord->parent->parent;
  for (auto _ : state) benchmark::DoNotOptimize(PrsGlClientClass_TMatrix(mesh, &server, prs, message.block()));
  if (hookCalls == 0) state.SkipWithError("the hook did not run");
}
BENCHMARK(BM_MemberMessageHandler);

void BM_MemberMessageDispatched(benchmark::State &state) {
  StartScene();
  Message message;
  for (auto _ : state)
    benchmark::DoNotOptimize(OBJSYS_CallLocalClassMethod(mesh, &server, mesh->classRecord, message.block()));
}
BENCHMARK(BM_MemberMessageDispatched);

// The peer: the same 64 bytes copied into a block and one std::function call.
void BM_PeerMemcpyAndCall(benchmark::State &state) {
  Message message;
  alignas(8) uint8_t target[320] = {};
  uint32_t calls = 0;
  std::function<void(uint32_t)> hook = [&calls](uint32_t) { calls++; };
  for (auto _ : state) {
    std::memcpy(target, OBJSYS_GetBlockPayload(message.block()) + 1, 64);
    benchmark::DoNotOptimize(target);
    hook(1);
  }
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_PeerMemcpyAndCall);

// Batch messages sent on another thread (each queued with a copy of its block), timed there; the
// frame thread then runs them.
void BM_QueuedFromAnotherThread(benchmark::State &state) {
  StartScene();
  Message message;
  OBJSYS_ClassRecord *prs = mesh->classRecord->parent->parent;
  for (auto _ : state) {
    double seconds = 0;
    std::thread peer([&] {
      const auto start = std::chrono::steady_clock::now();
      for (uint32_t i = 0; i < Batch; i++) PrsGlClientClass_TMatrix(mesh, &server, prs, message.block());
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    peer.join();
    state.SetIterationTime(seconds);
    const uint32_t before = hookCalls;
    OBJSYS_UpdateBase();
    if (hookCalls - before != Batch) state.SkipWithError("the queued messages did not all run");
  }
  state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_QueuedFromAnotherThread)->UseManualTime();

// The peer: the same blocks pushed as copies into a mutex-protected queue, which the frame thread
// then empties.
void BM_PeerMutexQueue(benchmark::State &state) {
  Message message;
  std::mutex lock;
  std::deque<std::vector<uint8_t>> queue;
  for (auto _ : state) {
    double seconds = 0;
    std::thread peer([&] {
      const auto start = std::chrono::steady_clock::now();
      for (uint32_t i = 0; i < Batch; i++) {
        std::vector<uint8_t> copy(message.bytes, message.bytes + sizeof(message.bytes));
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(copy));
      }
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    peer.join();
    state.SetIterationTime(seconds);
    std::lock_guard<std::mutex> guard(lock);
    queue.clear();
  }
  state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_PeerMutexQueue)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
