// The engine program's entry: keeps the start record and hands control to the kernel's cycles.
#include "kernel/kernel.h"
#include "platform/dll/dll.h"
#include "platform/window/window.h"
#include <cstdio>
#include <cstdlib>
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
  const int result = (int)KRN_Process();
  // With the display lost, the exit-time clean-up of the OpenGL and display libraries would wait
  // for ever on the lock that the parked video thread holds: the engine's own clean-up has run
  // whole and its files are closed, so the process ends here with its exit code.
  if (PLAT_DisplayLost()) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
