// Least bodies of the message system until it lands: print the report, carry out its action.
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Reports go to stderr as type, level and text. ERR_PushMessageDefine also hands the type to
// ERR_MessageAction, so a push can end the process, while ERR_MessageDefine prints and returns.
static const char *const ERR_TypeNames[] = {"Information", "Warning", "Error", "Critical error", "Fatal error"};
static const char *const ERR_LevelNames[] = {"User", "Administrator", "Developer", "Debug"};

uint32_t ERR_PushMessageDefine(const char *, uint16_t, const char *, ERR_MessageType type,
                               ERR_MessageLevel level, const char *text) {
  if (type >= ERR_TypeCount || level >= ERR_LevelCount) {
    fprintf(stderr, "Error, Invalid message type or level.\n");
    return 0;
  }
  fprintf(stderr, "%s, %s, %s", ERR_TypeNames[type], ERR_LevelNames[level], text ? text : "");
  ERR_MessageAction(type);
  return 1;
}
uint32_t ERR_MessageDefine(const char *, uint16_t, const char *, ERR_MessageType type, const char *text) {
  fprintf(stderr, "%s, %s", type < ERR_TypeCount ? ERR_TypeNames[type] : "Error", text ? text : "");
  return 1;
}
void ERR_MessageAction(ERR_MessageType type) {
  // A critical error calls KRN_SetKernelExit and returns to the caller; a fatal one ends the
  // process here with status 3, without atexit handlers or stdio flushing.
  if (type == ERR_CriticalError) KRN_SetKernelExit(1);
  if (type == ERR_FatalError) _exit(3);
}
