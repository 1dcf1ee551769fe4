// The engine program's entry: hands control to the kernel's process cycle.
#include "kernel/gui/gui.h"

int main() {
  GUI_PrintColorDefine(3, "\nDrovik, DVK v5.0\n");
  GUI_PrintColorDefine(0, "[kernel] startup...\n");
  GUI_PrintColorDefine(0, "\n[kernel] cleanup...\n");
  return 1;
}
