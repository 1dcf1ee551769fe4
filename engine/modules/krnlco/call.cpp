// The call helpers of the Kernel object's handlers: argument text, words, replies, remote callers.
#include "modules/krnlco/call.h"

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"

const char *KCO_Call::Text() const {
  const char *text = OBJSYS_GetBlockString(block);
  return text ? text : "";
}

uint32_t KCO_Call::Reply(const std::string &text) const {
  return OBJSYS_PrintDefine(source, object, classRecord, block, text.c_str());
}

uint32_t KCO_Call::IsRemote() const { return source != nullptr && source->driver != OBJSYS_DriverLocal ? 1 : 0; }

uint32_t KCO_Call::RefuseRemote(const char *method) const {
  if (!IsRemote()) return 1;
  Reply(std::string(method) + " can not be called remote.\n");
  return 0;
}
