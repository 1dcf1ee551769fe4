// Transfer drivers: the 16-slot driver table, sending blocks to other machines and taking in blocks that arrive.
#include "modules/objsys/transfer/transfer.h"

#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/handle/handle.h"

namespace {

// Routes method blocks between this machine and others through a fixed table indexed by driver id
// and channel. An outgoing block gets its header handles rewritten, then goes to one slot's driver
// or to each installed driver of its channel. An incoming block passes a length check, a security
// hook that grants a level, and a target lookup before its method is called. A second entry takes
// only answers that a call here awaits. The channel of the block in hand is kept per thread, so
// the hook and handlers can ask for it.
OBJSYS_TransferDriverRecord driverTable[OBJSYS_TransferDriverSlots];

uint32_t PassAtUserLevel(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *grantedLevel) {
  *grantedLevel = OBJSYS_LevelUser;
  return 1;
}

// Never holds null: it starts with the default and OBJSYS_SetSecurityCheckHook stores that in
// place of null, so the receive paths call the loaded hook without a test. Atomic, so a hook can
// be stored while another thread loads it.
std::atomic<OBJSYS_SecurityCheckHook> securityCheck{PassAtUserLevel};

// The channel of the received block being checked or handled on this thread; a block received
// inside a handler (a synchronous call pumps the drivers) has its own and gives it back after.
thread_local uint64_t receiveChannel = 0;

// The member initialiser saves the old channel before the constructor body overwrites it, so
// scopes nest: a block on channel B received while A is handled sees B, and A is back when the
// inner scope ends.
struct ChannelScope {
  explicit ChannelScope(uint64_t channel) : previous(receiveChannel) { receiveChannel = channel; }
  ~ChannelScope() { receiveChannel = previous; }
  uint64_t previous;
};

// The driver's slot above the connection's number: channels of two drivers never meet.
uint64_t ChannelId(uint32_t driverId, uint32_t driverChannel, uint64_t connection) {
  // The added 1 keeps the result nonzero even for driver 0, channel 0, connection 0, which gives 1
  // << 40; 0 stays free to mean no channel. Driver 1, channel 1, connection 5 gives (4 << 40) | 5.
  // Connection numbers are cut to their low 40 bits, so they cannot spill into the driver part.
  return (static_cast<uint64_t>(2 * driverId + (driverChannel & 1) + 1) << 40) | (connection & 0xFFFFFFFFFFull);
}

uint32_t Receive(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received, uint64_t channel) {
  if (source == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid source id.\n");
    return 1;
  }
  // Nothing beyond what arrived is read, the header included.
  if (block == nullptr || !OBJSYS_CheckBlockBytes(block, received)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Received method block has an invalid length.\n");
    return 1;
  }
  // Must stand before the security check, because the hook may ask OBJSYS_GetReceiveChannel which
  // channel the block came in on.
  ChannelScope scope(channel);
  // The driver fills in only the sender's driver id and address; the handle comes from the block's
  // header, completing the id that the hook and the called method see.
  source->handle = block->source;
  // Resolved before the check, so the hook judges the same handle that the lookup below uses.
  if (block->target == OBJSYS_HandleRoot) block->target = OBJSYS_GetRootHandle();
  uint32_t granted = OBJSYS_LevelNone;
  if (!securityCheck.load()(block, block->target, source, &granted)) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Remote access denied.\n");
    return 1;
  }
  OBJSYS_ObjectRecord *object = block->target != 0 ? OBJSYS_LookupObjectHandle(block->target) : nullptr;
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target object.\n");
    return 1;
  }
  OBJSYS_CallReceivedMethod(object, source, block, received, granted);
  return 1;
}

// Driver 3 on channel 1 has slot 7. With 16 slots the ids 0 to 7 fit; id 8 on channel 0 would be
// slot 16 and is refused by the callers' range checks.
uint32_t SlotOf(uint32_t driverId, uint32_t channel) { return 2 * driverId + channel; }

uint32_t BlockChannel(const OBJSYS_MethodBlock *block) { return (block->flags & OBJSYS_BlockChannel) ? 1 : 0; }

// A driver's name as it stands in its record, even when the record lacks the terminating zero.
GUI_StringClass &AddName(GUI_StringClass &text, const OBJSYS_TransferDriverRecord &record) {
  return text.AddBytes(record.name, static_cast<uint32_t>(strnlen(record.name, sizeof(record.name))));
}

// Takes the function name as a parameter because __func__ in a shared helper would name the helper
// instead of the operation that failed.
void Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, level, text);
}

// "Driver id out of range " when the slot is beyond the table; 1 when it is inside.
uint32_t CheckSlot(const char *function, const OBJSYS_TransferDriverRecord &record) {
  if (SlotOf(record.driverId, record.channel) < OBJSYS_TransferDriverSlots) return 1;
  GUI_StringClass text;
  text.AddString("Driver id out of range ")
      .AddUnsigned(record.driverId)
      .AddString(" vs. ")
      .AddUnsigned(OBJSYS_TransferDriverSlots)
      .AddString(".\n");
  Report(function, ERR_Error, ERR_Administrator, text.GetData());
  return 0;
}

uint32_t SendNormal(OBJSYS_ObjectIdClass *target, OBJSYS_MethodBlock *block) {
  const uint32_t driverId = target->driver;
  const uint32_t slot = SlotOf(driverId, BlockChannel(block));
  GUI_StringClass text;
  if (slot >= OBJSYS_TransferDriverSlots || !driverTable[slot].installed) {
    text.AddString("Transfer driver with id ").AddUnsigned(driverId).AddString(" not found.\n");
  } else {
    const OBJSYS_TransferDriverRecord &driver = driverTable[slot];
    // A driver without a send function falls through to the same failure message as one whose send
    // returned 0.
    if (driver.SendMethodBlock != nullptr && driver.SendMethodBlock(block, target, OBJSYS_TransferNormal)) return 1;
    text.AddString("Driver with id ").AddUnsigned(driverId).AddString(" failed to send method block.\n");
  }
  Report("OBJSYS_SendMethodBlockNormal", ERR_Error, ERR_Administrator, text.GetData());
  return 0;
}

// A failing driver does not stop the loop: the rest still get the block, and the result is 0 if
// one or more failed. With no installed driver on the block's channel nothing is sent and the
// result is 1.
uint32_t SendBroadcast(OBJSYS_ObjectIdClass *target, OBJSYS_MethodBlock *block) {
  const uint32_t channel = BlockChannel(block);
  uint32_t result = 1;
  for (OBJSYS_TransferDriverRecord &driver : driverTable) {
    if (!driver.installed || driver.channel != channel) continue;
    if (driver.SendMethodBlock != nullptr && driver.SendMethodBlock(block, target, OBJSYS_TransferBroadcast)) continue;
    GUI_StringClass text;
    AddName(text.AddString("Driver \""), driver).AddString("\" failed to send method block.\n");
    Report("OBJSYS_SendMethodBlockBroadcast", ERR_Error, ERR_Administrator, text.GetData());
    result = 0;
  }
  return result;
}

// Clears only the flags; names and function pointers stay in the slots, so code that reads a slot
// must test installed first.
void EmptyTable() {
  for (OBJSYS_TransferDriverRecord &driver : driverTable) driver.installed = 0;
}

}  // namespace

OBJSYS_TransferDriverRecord *const OBJSYS_TransferDriverPtr = driverTable;

uint32_t OBJSYS_StartTransferDrivers() {
  // The table is emptied before the hooks lead remote calls to it; the clean-up goes the other way
  // round and takes the hooks away first.
  EmptyTable();
  OBJSYS_SetRemoteCallHooks(OBJSYS_SendMethodBlock, OBJSYS_PumpTransferDrivers);
  return 1;
}

uint32_t OBJSYS_CleanupTransferDrivers() {
  OBJSYS_SetRemoteCallHooks(nullptr, nullptr);
  EmptyTable();
  return 1;
}

uint32_t OBJSYS_InstallTransferDriver(OBJSYS_TransferDriverRecord *record) {
  // A channel other than 0 or 1 would land in another driver id's slot.
  if (record == nullptr || record->channel > 1) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid transfer driver.\n");
    return 0;
  }
  // Set before the copy into the table, since the copied flag is what marks the slot as taken.
  record->installed = 1;
  // Must come before the table is indexed. The channel is already known to be 0 or 1 here, so only
  // the driver id can push the slot out of range.
  if (!CheckSlot(__func__, *record)) return 0;
  OBJSYS_TransferDriverRecord &slot = driverTable[SlotOf(record->driverId, record->channel)];
  // An occupied slot is never overwritten; to replace a driver, remove the old one first.
  if (slot.installed) {
    GUI_StringClass text;
    AddName(text.AddString("Driver with id ").AddUnsigned(record->driverId).AddString(" ("), slot)
        .AddString(") already installed.\n");
    ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData());
    return 0;
  }
  slot = *record;
  return 1;
}

uint32_t OBJSYS_RemoveTransferDriver(OBJSYS_TransferDriverRecord *record) {
  if (record == nullptr || record->channel > 1) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid transfer driver.\n");
    return 0;
  }
  if (!CheckSlot(__func__, *record)) return 0;
  driverTable[SlotOf(record->driverId, record->channel)].installed = 0;
  return 1;
}

// Drivers after a failing one are still updated, and a driver without an Update function does not
// count as failed.
uint32_t OBJSYS_UpdateTransferDriver() {
  uint32_t result = 1;
  for (OBJSYS_TransferDriverRecord &driver : driverTable)
    if (driver.installed && driver.Update != nullptr && !driver.Update()) result = 0;
  return result;
}

// With one driver that has its own thread and one that has none, everyDriver 1 updates both and
// everyDriver 0 only the second; both return 1. A result of 0 means no installed driver relied on
// this pump. What Update returns is ignored here.
uint32_t OBJSYS_PumpTransferDrivers(uint32_t everyDriver) {
  uint32_t pumped = 0;
  for (OBJSYS_TransferDriverRecord &driver : driverTable) {
    if (!driver.installed || driver.Update == nullptr) continue;
    const bool ownThread = driver.HasOwnThread != nullptr && driver.HasOwnThread();
    if (ownThread && !everyDriver) continue;
    driver.Update();
    if (!ownThread) pumped++;
  }
  return pumped;
}

// Writes the two handles into the caller's own block, so a block that is sent again gets them set
// afresh for the new target and source.
uint32_t OBJSYS_SendMethodBlock(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                uint32_t mode) {
  const char *invalid = block == nullptr    ? "Invalid block.\n"
                        : target == nullptr ? "Invalid target id.\n"
                        : source == nullptr ? "Invalid source id.\n"
                                            : nullptr;
  if (invalid != nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, invalid);
    return 0;
  }
  // May be 0; the root != 0 test below then keeps a target handle of 0 from being sent as the mark
  // for the other machine's Root.
  const uint32_t root = OBJSYS_GetRootHandle();
  // The other machine reads 0xFFFFFFFF as its own Root, and answers to a real handle of ours.
  block->target = (target->handle == OBJSYS_HandleRoot || (root != 0 && target->handle == root))
                      ? static_cast<uint32_t>(OBJSYS_HandleRoot)
                      : target->handle;
  block->source = source->handle == OBJSYS_HandleRoot ? root : source->handle;
  switch (mode) {
    case OBJSYS_TransferNormal:
      if (SendNormal(target, block)) return 1;
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to send method block.\n");
      return 0;
    case OBJSYS_TransferBroadcast:
      if (SendBroadcast(target, block)) return 1;
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to broadcast method block.\n");
      return 0;
    default:
      ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid transfer mode.\n");
      return 0;
  }
}

uint32_t OBJSYS_ReceiveMethodBlock(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received) {
  return Receive(source, block, received, 0);
}

uint32_t OBJSYS_ReceiveMethodBlockOn(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received,
                                     uint32_t driverChannel, uint64_t connection) {
  // The source is read here, ahead of the null check in Receive, so a null one gets channel 0 and
  // is left for Receive to report.
  const uint64_t channel = source != nullptr ? ChannelId(source->driver, driverChannel, connection) : 0;
  return Receive(source, block, received, channel);
}

uint32_t OBJSYS_ReceiveAwaitedAnswerOn(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received,
                                       uint32_t driverChannel, uint64_t connection) {
  // These tests come first because they change nothing: a block that is no answer, or arrives
  // while no call waits, goes back to the driver untouched.
  if (source == nullptr || block == nullptr || !OBJSYS_CheckBlockBytes(block, received) ||
      (block->flags & OBJSYS_BlockAnswer) == 0 || OBJSYS_GetWaitingCallCount() == 0)
    return 0;
  // The steps of Receive and OBJSYS_CallReceivedMethod, each refusal left to the usual hand-in. The
  // target and the level are put into the block as those steps put them; doing so again is harmless.
  ChannelScope scope(ChannelId(source->driver, driverChannel, connection));
  // Works on a copy, so the caller's id keeps its handle when the block is refused here and handed
  // in again.
  OBJSYS_ObjectIdClass sender = *source;
  sender.handle = block->source;
  if (block->target == OBJSYS_HandleRoot) block->target = OBJSYS_GetRootHandle();
  uint32_t granted = OBJSYS_LevelNone;
  if (!securityCheck.load()(block, block->target, &sender, &granted)) return 0;
  OBJSYS_ObjectRecord *object = block->target != 0 ? OBJSYS_LookupObjectHandle(block->target) : nullptr;
  // A block naming a local-only method is not taken here; it goes back for the usual hand-in.
  if (object == nullptr || OBJSYS_GetLocalOnlyMethod(block->nameHash) != nullptr) return 0;
  const uint32_t floor = granted & OBJSYS_BlockLevelMask;
  // A higher number is a weaker level, so the block is only ever moved towards less power: with a
  // floor of 2, a block at level 1 is set to 2 and one at 3 keeps 3. The other flag bits are
  // preserved.
  if (OBJSYS_GetBlockLevel(block) < floor)
    block->flags = static_cast<uint8_t>((block->flags & ~OBJSYS_BlockLevelMask) | floor);
  return OBJSYS_TakeAwaitedAnswer(object, &sender, block);
}

// The value is per thread: a handler that passes work to another thread must read it first and
// hand it over.
uint64_t OBJSYS_GetReceiveChannel() { return receiveChannel; }

// With either id null nothing is copied, and the result is still 1.
uint32_t OBJSYS_PostAdjustId(OBJSYS_ObjectIdClass *id, const OBJSYS_ObjectIdClass *other) {
  if (id != nullptr && other != nullptr) OBJSYS_SetObjectIdAddress(id, other->addressWord, other->addressHalf);
  return 1;
}

void OBJSYS_SetSecurityCheckHook(OBJSYS_SecurityCheckHook hook) {
  securityCheck.store(hook != nullptr ? hook : PassAtUserLevel);
}
