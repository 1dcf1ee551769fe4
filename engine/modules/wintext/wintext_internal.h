// The state of the "wintext" module, shared by its class and its window.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/os/os.h"
#include "modules/input/input.h"

// One set per process: the module drives exactly one window. The drawing objects and the scroll
// values belong to the main window thread, which alone runs the window's procedure; the flags
// that other threads set are changed only while no window exists.
struct WINTEXT_ModuleState {
  std::atomic<PLAT_Window> WindowHandle{0};
  std::atomic<uint32_t> FastDraw{1};
  std::atomic<uint32_t> CloseEndsEngine{1};
  std::atomic<uint32_t> PrintPending{0};
  uint32_t Maximised = 0;
  INP_Context InputContext = INP_NoContext;
  int32_t ClientWidth = 0, ClientHeight = 0;
  int32_t LineHeight = 0;
  int32_t Position = 0, Maximum = 0;
  uint64_t DroppedSeen = 0;  // the kernel's count of released lines when last looked at
  PLAT_Dc Surface = 0;
  PLAT_Font Font = 0;
  PLAT_Font SurfaceDefaultFont = 0;
};
extern WINTEXT_ModuleState WINTEXT_State;
