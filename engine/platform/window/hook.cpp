// The device event hook of the video service thread's pump.
#include "platform/window/hook.h"

#include <atomic>

namespace {
std::atomic<PLAT_DeviceEventHook> DeviceEventHook{nullptr};
}  // namespace

PLAT_DeviceEventHook PLAT_SetDeviceEventHook(PLAT_DeviceEventHook hook) { return DeviceEventHook.exchange(hook); }

void platwin::RunDeviceEventHook(const void *event) {
  if (PLAT_DeviceEventHook hook = DeviceEventHook.load(std::memory_order_acquire)) hook(event);
}

