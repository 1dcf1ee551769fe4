// Device events for the platform's input unit: a hook that sees every event the video service
// thread takes from its pump, on that thread, before the windows hear of it.
#pragma once

// The event is the pump's own record (an SDL_Event). The hook must not wait for the video thread.
typedef void (*PLAT_DeviceEventHook)(const void *event);

// Installs the hook (null removes it) and returns the one installed before.
PLAT_DeviceEventHook PLAT_SetDeviceEventHook(PLAT_DeviceEventHook hook);

namespace platwin {
// Called by the pump for each event it takes.
void RunDeviceEventHook(const void *event);
}  // namespace platwin
