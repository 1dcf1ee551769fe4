// The sound client's class records and class levels: one level per client class that mirrors a server level (Prs, Micro, TargetSpeaker, Source), made from the server's member lists with the client module's level machinery, and what the classes' hooks share (the object of a hook's handle, the module lock, the reports).
//
// Each level is a CLN_ClientLevel (level.h of the client module) named <Short>DsLevel; its hook
// slots are <Short>DsLevel.Hooks[<Short>_Row_<Member>] and, for UpdateAllData,
// Hooks[CLN_UpdateAllDataSlot(&<Short>DsLevel)]. DSCLN_InitNotifies fills them before it
// registers them with the server's notify lists.
#pragma once
#include <cstdint>

#include "kernel/os/sound.h"
#include "modules/dsclient/dsclient.h"
#include "modules/vr/classes/prs/intrface.h"
#include "modules/vr/classes/prs/micro/intrface.h"
#include "modules/vr/classes/prs/micro/speaker/intrface.h"
#include "modules/vr/classes/prs/source/intrface.h"
#include "modules/vr/client/client.h"
#include "modules/vr/client/level.h"

// The records: one allocation for the whole class chain, base first, each level adding the
// pointer to its private block and its own fields. A level's block is read through
// CLN_LevelBlock (DSCLN_Block), never through these pointers.
typedef ClientClass_Record DsClientClass_Record;
typedef ClientClass_Record SoundDsClientClass_Record;
struct PrsDsClientClass_Record {
  DsClientClass_Record Ds;
  uint8_t *Prs;
};
// A listener: the device's primary buffer and 3-D listener while it has them.
struct MicroDsClientClass_Record {
  PrsDsClientClass_Record Prs;
  uint8_t *Micro;
  PLAT_SoundBufferDesc PrimaryDesc;
  PLAT_SoundBuffer Primary;
  PLAT_SoundListener Listener;
  uint8_t Playing;  // 1 once Play completed every step; 0 after Startup, a Stop or a failed Play
};
// A speaker: whether its Play request reached the listener, whether it names this machine,
// whether it had its first frame, and the format it asks the listener for.
struct TargetSpeakerDsClientClass_Record {
  DsClientClass_Record Ds;
  uint8_t *TargetSpeaker;
  uint8_t Playing;
  uint8_t Selected;
  uint8_t Started;
  uint32_t Channels;       // "Channels"
  uint32_t BitsPerSample;  // "BitsPerSample"
  uint32_t SamplingRate;   // "SamplingRate"
};
// A 3-D sound source: its buffers, refill thread and streaming state (the source's own unit).
struct SOURCE_Stream;
struct SourceDsClientClass_Record {
  PrsDsClientClass_Record Prs;
  uint8_t *Source;
  SOURCE_Stream *Stream;  // from Startup to Cleanup
};

// The levels in the order of the module's records, each with its server member list.
#define DSCLN_LEVELS(X) \
  X(Prs, PRS_MEMBERS)   \
  X(Micro, MICRO_MEMBERS) \
  X(TargetSpeaker, TARGETSPEAKER_MEMBERS) \
  X(Source, SOURCE_MEMBERS)

#define DSCLN_DECLARE_MEMBER(S, M, F, D, N) CLN_LEVEL_MEMBER_DECLARE_##N(S##DsClientClass, M)
#define DSCLN_DECLARE_LEVEL(S, LIST) \
  CLN_LEVEL_ROWS(S, LIST)            \
  extern CLN_ClientLevel S##DsLevel; \
  LIST(DSCLN_DECLARE_MEMBER)         \
  CLN_LEVEL_HANDLER(S##DsClientClass_UpdateAllData);
DSCLN_LEVELS(DSCLN_DECLARE_LEVEL)
#undef DSCLN_DECLARE_LEVEL

// The level's block of a client object, typed; null when there is none to read.
template <class T>
T *DSCLN_Block(OBJSYS_ObjectRecord *object, const CLN_ClientLevel &level) {
  return (T *)CLN_LevelBlock(object, &level);
}
// The client object of a hook's handle, through the handle table, when the module is started,
// the object is of the class (or derives from it) and its Cleanup has not begun; else null.
OBJSYS_ObjectRecord *DSCLN_ClientOfHandle(uint32_t handle, const char *className);

// The module lock for the scope of a hook or a method, entered while the module is started (and
// the lock exists); Held() says whether it was.
class DSCLN_LockScope {
 public:
  explicit DSCLN_LockScope(const char *who);
  ~DSCLN_LockScope();
  DSCLN_LockScope(const DSCLN_LockScope &) = delete;
  DSCLN_LockScope &operator=(const DSCLN_LockScope &) = delete;
  bool Held() const { return Who != nullptr; }

 private:
  const char *Who;
};

// The Startup and Cleanup of a class with a per-frame Update: the level's Startup chain, then the
// object registered for the Update (the chain's 0 registers nothing); the registration removed,
// then the Cleanup chain (CLN_StartupChain, CLN_CleanupChain).
uint32_t DSCLN_StartupUpdated(const CLN_ClientLevel *level, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t DSCLN_CleanupUpdated(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                              OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                              OBJSYS_MethodBlock *block);

// A failure of the sound device or of an object's step: an Error at level Administrator.
void DSCLN_Report(const char *function, const char *text);
