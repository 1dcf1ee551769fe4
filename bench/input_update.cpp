// The input devices' update with three idle devices (a keyboard, a mouse and a joystick of the fake backend, all
// acquired, nothing buffered), beside one atomic load per device, the least an update that looks at each device's
// notification flag can cost, in the same program.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "modules/inpdx/inpdx_internal.h"
#include "platform/input/fake.h"

namespace {

// The modules as the kernel loads them, in a directory of its own, with the three devices; once
// for the run. False when a module did not start.
bool StartDevices() {
  static const bool started = [] {
    char pattern[] = "/tmp/input_update_XXXXXX";
    if (mkdtemp(pattern)) std::filesystem::current_path(pattern);
    std::ofstream("Layout.script") << "Null";
    FILE_Startup();
    ERR_Startup();
    EXT_Startup();
    PLAT_FakeInputInstall();
    const PLAT_FakeInputObject key{PLAT_InputGuidKey, 0x1E, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0x1E), 0, "A", 0, 0};
    const PLAT_FakeInputObject axis{PLAT_InputGuidXAxis, 0, PLAT_InputMakeType(DIDFT_RELAXIS, 0), 0, "X", 0, 0};
    const PLAT_FakeInputObject stick{PLAT_InputGuidXAxis, 0, PLAT_InputMakeType(DIDFT_ABSAXIS, 0), 0, "X", 0, 65535};
    PLAT_FakeInputAddDevice(DIDEVTYPE_KEYBOARD, "Keyboard", "Keyboard", &key, 1, 0);
    PLAT_FakeInputAddDevice(DIDEVTYPE_MOUSE, "Mouse", "Mouse", &axis, 1, 0);
    PLAT_FakeInputAddDevice(DIDEVTYPE_JOYSTICK, "Stick", "Stick", &stick, 1, 0);
    for (const char *name : {"measure", "objsys", "shell", "isp", "isputil", "input", "inpdx"})
      if (!EXT_AddModule(name, EXT_ModeStrict)) return false;
    INPDX_FocusChange(1);
    INPDX_Update();
    return INPDX_State.Devices.Count == 3;
  }();
  return started;
}

void BM_UpdateThreeIdleDevices(benchmark::State &state) {
  if (!StartDevices()) {
    state.SkipWithError("the input devices did not start");
    return;
  }
  uint32_t failed = 0;
  for (auto _ : state) failed += INPDX_Update() ? 0 : 1;
  if (failed) state.SkipWithError("an update failed");
}
BENCHMARK(BM_UpdateThreeIdleDevices);

// Three flags, each read once per pass as a device's notification flag is.
void BM_AtomicLoadPerDevice(benchmark::State &state) {
  static std::atomic<uint32_t> flags[3];
  for (auto _ : state)
    for (std::atomic<uint32_t> &flag : flags) {
      uint32_t value = flag.load();
      benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_AtomicLoadPerDevice);

}  // namespace

BENCHMARK_MAIN();
