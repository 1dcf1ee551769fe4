// The device event hook of the video service thread's pump, and tasks on that thread.
#include "platform/window/hook.h"

#include <atomic>

#include "platform/window/internal.h"

namespace {
std::atomic<PLAT_DeviceEventHook> DeviceEventHook{nullptr};
}  // namespace

PLAT_DeviceEventHook PLAT_SetDeviceEventHook(PLAT_DeviceEventHook hook) { return DeviceEventHook.exchange(hook); }

void platwin::RunDeviceEventHook(const void *event) {
  if (PLAT_DeviceEventHook hook = DeviceEventHook.load(std::memory_order_acquire)) hook(event);
}

uint32_t PLAT_RunOnDeviceEventThread(void (*task)(void *user), void *user) {
  if (!task) return 0;
  return platwin::VideoRun([&] { task(user); }) ? 1 : 0;
}
