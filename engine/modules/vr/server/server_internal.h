// What the server module's own units share: the client lists of server objects, the frame thread's queue of blocks from other threads, and the notify map's life.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/vr/server/frame.h"
#include "modules/vr/server/server.h"
#include "modules/vr/vr/serverdata.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

inline ServerClass_Record *SRV_ServerRecord(OBJSYS_ObjectRecord *object) { return (ServerClass_Record *)object; }

// Client lists. A list is changed and copied only under its own lock, and never walked while
// the lock is held: a walk that makes calls works on a copy, so that a client that connects or
// disconnects meanwhile (on another thread, or from inside a call of the walk) never moves the
// entries under it. A list of at most SRV_QuickClients entries is copied from the quick copy in
// the record, without the lock, unless a change is being written.
// The class is the module's own (hidden from the program's other modules), so that the sends
// of its unit may take the copy inline.
enum : uint32_t { SRV_InlineClients = 32 };
class [[gnu::visibility("hidden")]] SRV_ClientSnapshot {
 public:
  // Copies the object's list; an object without a list (before Startup, after Cleanup) has no
  // clients. A copy longer than SRV_InlineClients is taken on the heap; without memory it is
  // empty (after the allocator's report).
  explicit SRV_ClientSnapshot(OBJSYS_ObjectRecord *object);
  ~SRV_ClientSnapshot();
  SRV_ClientSnapshot(const SRV_ClientSnapshot &) = delete;
  SRV_ClientSnapshot &operator=(const SRV_ClientSnapshot &) = delete;

  const OBJSYS_ObjectIdClass *Ids() const { return heap_ ? heap_ : inline_; }
  uint32_t Count() const { return count_; }
  uint32_t RemoteCount() const { return remote_; }
  // Copies the object's list again unless its change count is still the one read before this
  // copy was taken (every change of the list moves it), so that a walk that sends several
  // blocks in turn reaches, with each, the clients listed at that time.
  void Follow(OBJSYS_ObjectRecord *object);

 private:
  void Take(OBJSYS_ObjectRecord *object);

  OBJSYS_ObjectIdClass inline_[SRV_InlineClients];
  OBJSYS_ObjectIdClass *heap_ = nullptr;
  uint32_t count_ = 0;
  uint32_t remote_ = 0;
  uint32_t change_ = 1;  // the list's change count before the copy; odd: it was being changed
};

// Tells the language that the installed members' setters are plain no more (at clean-up).
void SRV_ForgetPlainSetters();

// 1 when the object lists no client (or has no list), read from the quick copy without the
// lock: a walk would find nothing to send or notify. 0 when it may list one.
uint32_t SRV_HasNoClients(OBJSYS_ObjectRecord *object);

// Makes and deletes the object's list (ServerClass's Startup and Cleanup; Remove deletes one
// that is still there). Make gives 0 after a report when memory is short.
uint32_t SRV_MakeClientList(OBJSYS_ObjectRecord *object);
void SRV_DeleteClientList(OBJSYS_ObjectRecord *object);
// Appends the id (no test for duplicates) and removes the first entry equal to it in all 12
// bytes; both keep the has-remote-client flag telling whether an entry of another machine is
// listed. Append gives 0 when the list cannot grow; Remove 0 when the id is not listed.
uint32_t SRV_ListClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id);
uint32_t SRV_UnlistClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id);
// Empties the object's list (an object without one is left as it is).
void SRV_ForgetClients(OBJSYS_ObjectRecord *object);
// 1 when the id is listed (equal in all 12 bytes).
uint32_t SRV_IsListedClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id);

// Whom a send reaches.
enum : uint32_t { SRV_AllClients = 0, SRV_RemoteClients = 1 };
// Sends the block asynchronously to the clients of the copy, with the object as sender, and puts
// its asynchronous bit back; the body of the SRV_Call exports. failure is the text reported
// under function for a failed send or a client that is gone (which leaves the list). 1 when
// every send succeeded.
uint32_t SRV_SendToClients(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                           OBJSYS_MethodBlock *block, const SRV_ClientSnapshot &clients, uint32_t recipients);
// The notify pass: every callback of the list from the head, for each client of this machine in
// the copy, with its handle (the Root's stand-in replaced by the Root's handle).
void SRV_NotifyClients(SRV_NotifyNode *head, const SRV_ClientSnapshot &clients);

// The frame thread's queue (frame.h): start-up makes the calling thread the frame thread and the
// queue; clean-up drops what is queued and ends the queuing. Run takes every queued call and
// runs it, oldest first.
uint32_t SRV_StartDeferred();
void SRV_StopDeferred();
void SRV_RunDeferred();

// The notify map: emptied and given its hash function at start-up; at clean-up every list is
// emptied and the map released.
void SRV_ResetNotifyMap();
void SRV_ReleaseNotifyMap();
// The number of lists the map holds.
uint32_t SRV_NotifyListCount();

// The server root "~/Vr/Server": its id (set at start-up) and the simulation time it writes
// every frame, which SRV_GetTimeStamp reads.
void SRV_SetRootId(const OBJSYS_ObjectIdClass &id);
const OBJSYS_ObjectIdClass &SRV_GetRootId();
void SRV_PublishTime(uint64_t time);
// The compiled setter of the root's UpdateRate: the value from compiled code's slots, refused as
// the script setter refuses it (a numerator or denominator of 0 or less), with its message.
void SRV_CompSetUpdateRate(void *value, void *top);
