// Least bodies of the kernel process until its life cycle lands: exit flag and instance number.
#include "kernel/kernel.h"
#include "kernel/gui/gui.h"
#include <cstdlib>

static uint32_t KRN_ExitFlag = 0;
static uint32_t KRN_RestartFlag = 0;
static KRN_ExecuteInfo KRN_Info = {};

uint32_t KRN_SetKernelExit(uint32_t flag) {
  if (flag) GUI_PrintColorDefine(0, "Shutting down kernel...\n");
  KRN_ExitFlag = flag;
  return 1;
}
uint32_t KRN_GetKernelExit() { return KRN_ExitFlag; }
uint32_t KRN_SetKernelRestart(uint32_t flag) {
  KRN_RestartFlag = flag;
  return 1;
}
void TOOL_Exit(int32_t exitCode) { std::exit(exitCode); }
KRN_ExecuteInfo *KRN_GetExecuteInfo() { return &KRN_Info; }
uint32_t KRN_GetInstanceNr() { return KRN_Info.instanceNr; }
uint32_t KRN_IsFirstInstance() { return 1; }
void *KRN_GetProcessInstance() { return KRN_Info.processInstance; }
