// The reaction to the main window's activation and the data handler of the devices.
#include "modules/inpdx/inpdx_internal.h"

// The activation callback: the focus flag follows the main window. Written on the main window
// thread, read on the main thread.
uint32_t INPDX_FocusChange(uint32_t active) {
  INPDX_State.Focus.store(active ? 1 : 0);
  return 1;
}

// The data handler of every device: the list of atoms that changed, here none.
INPDX_AtomRecord *INPDX_DefaultHandle(INPDX_DeviceRecord *) { return nullptr; }
