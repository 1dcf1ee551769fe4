// A probe class chain for the object built-ins, registered with the real object system: ProbeClass (based on
// BaseClass), ProbeMidClass and ProbeLeafClass below it, and methods that record what reached them or answer with a
// given payload.
#pragma once
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"

namespace isp_probe {

// What the probe's methods saw last, and what "Tagged" answers with.
struct Seen {
  std::string payload;  // the payload bytes of the last Record, Echo or Secret call
  uint8_t flags = 0;    // its flags byte
  OBJSYS_ObjectIdClass source{};
  int records = 0, secrets = 0, echoes = 0;
  std::string answer;          // the payload "Tagged" answers with
  void (*during)() = nullptr;  // run inside "Hook"
};
inline Seen &State() {
  static Seen seen;
  return seen;
}

inline void Keep(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block) {
  State().payload.assign(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block)), block->length);
  State().flags = block->flags;
  State().source = source ? *source : OBJSYS_ClearObjectId();
}
inline uint32_t ProbeRecord(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  Keep(source, block);
  State().records++;
  return 1;
}
inline uint32_t ProbeEcho(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  Keep(source, block);
  State().echoes++;
  return 1;
}
inline uint32_t ProbeSecret(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  Keep(source, block);
  State().secrets++;
  return 1;
}
inline uint32_t ProbeRefuse(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 0;
}
inline uint32_t ProbeHook(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  if (State().during) State().during();
  return 1;
}
// Answers the call with State().answer as its payload, as a handler that sends its own answer does.
inline uint32_t ProbeTagged(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  const std::string &payload = State().answer;
  std::vector<uint8_t> storage(OBJSYS_BlockHeaderSize + payload.size());
  OBJSYS_MethodBlock *answer = new (storage.data()) OBJSYS_MethodBlock;
  OBJSYS_InitBlock(answer, "Tagged", (uint32_t)storage.size(), 0, 1, OBJSYS_LevelSystem);
  std::memcpy(OBJSYS_GetBlockPayload(answer), payload.data(), payload.size());
  answer->syncId = block->syncId;
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  return OBJSYS_CallMethodAsyncId(source, &self, answer);
}

// Registers the chain and its methods; 1 when all went in.
inline uint32_t AddProbeClasses() {
  State() = Seen{};
  if (!OBJSYS_AddClass("ProbeClass", "BaseClass") || !OBJSYS_AddClass("ProbeMidClass", "ProbeClass") ||
      !OBJSYS_AddClass("ProbeLeafClass", "ProbeMidClass"))
    return 0;
  const struct {
    const char *name;
    OBJSYS_MethodHandler handler;
    uint32_t level;
  } methods[] = {
      {"Record", ProbeRecord, OBJSYS_LevelUser},   {"Echo", ProbeEcho, OBJSYS_LevelUser},
      {"Secret", ProbeSecret, OBJSYS_LevelSystem}, {"Refuse", ProbeRefuse, OBJSYS_LevelUser},
      {"Tagged", ProbeTagged, OBJSYS_LevelUser},   {"Hook", ProbeHook, OBJSYS_LevelUser},
  };
  for (const auto &m : methods)
    if (!MODULE_InstallClassMethod("ProbeClass", m.name, m.handler, m.level)) return 0;
  return 1;
}
// Removes the chain, derived classes first; its objects must be gone.
inline uint32_t RemoveProbeClasses() {
  return OBJSYS_DelClass("ProbeLeafClass") & OBJSYS_DelClass("ProbeMidClass") & OBJSYS_DelClass("ProbeClass");
}

}  // namespace isp_probe
