// The engine program's entry: keeps the start record and hands control to the kernel's cycles.
#include "kernel/kernel.h"
#include "platform/dll/dll.h"
#include <string>

int main(int argc, char **argv) {
  static std::string commandLine;
  for (int i = 1; i < argc; i++) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  KRN_ExecuteInfo *info = KRN_GetExecuteInfo();
  info->processInstance = PLAT_LibraryProgram();
  info->previousInstance = nullptr;
  info->commandLine = commandLine.c_str();
  info->showFlag = 1;
  KRN_InstallStopSignals();
  return (int)KRN_Process();
}
