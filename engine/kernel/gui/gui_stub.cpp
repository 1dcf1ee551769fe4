// Least body of the print path until text output lands: the text goes to stderr.
#include "kernel/gui/gui.h"
#include <cstdio>

uint32_t GUI_PrintColorDefine(uint32_t, const char *text) {
  if (text) fputs(text, stderr);
  return 1;
}
uint32_t GUI_PrintDirectDefine(const char *text) {
  if (FILE *f = fopen("kernel.txt", "a")) {
    if (text) fputs(text, f);
    fclose(f);
  }
  return 1;
}
