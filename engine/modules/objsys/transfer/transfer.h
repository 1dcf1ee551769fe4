// Transfer drivers: the table of installed drivers that carry method blocks to and from other machines.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

enum : uint32_t {
  OBJSYS_TransferDriverSlots = 16,  // slot = 2 x driver id + channel
  OBJSYS_TransferNormal = 0,        // send to the one machine of the target id
  OBJSYS_TransferBroadcast = 1      // send to every machine a driver reaches
};

// One installed driver. A driver module keeps its record as static data and installs it; the
// table holds its own copy.
struct OBJSYS_TransferDriverRecord {
  char name[16];       // zero-terminated, shown in messages and listings
  uint16_t driverId;   // the driver id that ids of machines reached through this driver carry
  uint32_t installed;  // nonzero while the slot holds a driver
  uint32_t channel;    // 0 or 1, compared with the channel bit of a block
  // Delivers the whole block (header and payload) to the target id's machine (mode 0) or to
  // every machine the driver reaches (mode 1); 1, or 0 after the driver's own message.
  uint32_t (*SendMethodBlock)(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode);
  // Rewrites the id's address to the one under which the requester reaches this machine.
  uint32_t (*AdjustObjectId)(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester);
  // A newly allocated text of the id's machine address; the caller frees it.
  uint32_t (*AddressToText)(OBJSYS_ObjectIdClass *id, char **text);
  // Lets the driver handle its pending network events on the calling thread.
  uint32_t (*Update)();
  // 1 while a thread of the driver's own, other than the calling one, hands every block that
  // arrives to the object system as it arrives: a call that has waited a little while then
  // leaves the driver out of its pump and sleeps until its answer wakes it. Null, or 0: the
  // driver is pumped for as long as a call waits.
  uint32_t (*HasOwnThread)();
};

// The table's address. It has no lock: slots are written only on the main thread while the
// object system and the driver modules start and stop.
extern OBJSYS_TransferDriverRecord *const OBJSYS_TransferDriverPtr;

// Empties every slot and makes the table the way remote calls leave and wait; part of the
// object system's start-up. 1.
uint32_t OBJSYS_StartTransferDrivers();
// Takes the remote-call hooks back and empties every slot; the last step of the clean-up. 1.
uint32_t OBJSYS_CleanupTransferDrivers();

uint32_t OBJSYS_InstallTransferDriver(OBJSYS_TransferDriverRecord *record);
// Clears the installed flag of the record's slot; the slot's record is not compared.
uint32_t OBJSYS_RemoveTransferDriver(OBJSYS_TransferDriverRecord *record);
// Calls Update of every installed driver in slot order; 0 when any of them failed.
uint32_t OBJSYS_UpdateTransferDriver();
// The pump of a waiting synchronous call: Update of the installed drivers in slot order, every
// one (everyDriver 1) or only those that do not hand their blocks in on a thread of their own;
// the number of drivers without such a thread that it pumped.
uint32_t OBJSYS_PumpTransferDrivers(uint32_t everyDriver);
// Fills the header's handles and sends the block through the matching driver or drivers.
uint32_t OBJSYS_SendMethodBlock(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                uint32_t mode);
// The entry for drivers: source carries the driver's id and the sender's address, received the
// number of bytes that arrived. The block passes the security check and goes to its local target
// at no higher level than the peer was granted. Always 1: a refused block is dropped unanswered.
uint32_t OBJSYS_ReceiveMethodBlock(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received);
// The same for a driver that tells the channel the block came in on: the driver channel it
// installed itself for (never the block's own channel bit, which the sender chose) and its own
// nonzero number for the connection, or 0 when it has no connections (its datagrams are one
// channel). The channel is what a check-in binds to: a machine that checked in on one channel
// is not checked in on another of the same address.
uint32_t OBJSYS_ReceiveMethodBlockOn(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received,
                                     uint32_t driverChannel, uint64_t connection);
// For a driver's thread that is not the window thread where blocks are handled: hands the block
// in only when it is an answer that a synchronous call of this machine waits for and takes, after
// the checks of OBJSYS_ReceiveMethodBlockOn (length, security check on the channel, target);
// 1 then, the call having its answer and being woken. 0, with nothing reported, for any other
// block (or one that a check refuses): the driver then hands it in as usual, where its handlers
// run and every refusal is reported.
uint32_t OBJSYS_ReceiveAwaitedAnswerOn(OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t received,
                                       uint32_t driverChannel, uint64_t connection);
// The channel of the received block whose check or handler runs on the calling thread: nonzero
// for a block that a driver handed in with OBJSYS_ReceiveMethodBlockOn, 0 for one handed in with
// OBJSYS_ReceiveMethodBlock and outside any received block.
uint64_t OBJSYS_GetReceiveChannel();
// Copies the machine address of other into id; driver id and handle stay. 1.
uint32_t OBJSYS_PostAdjustId(OBJSYS_ObjectIdClass *id, const OBJSYS_ObjectIdClass *other);

// The security check of incoming blocks: 1 to let the block in, with *grantedLevel set to the
// most powerful level the peer may call at; 0 refuses it. Until machines install their own,
// every block passes at level "user". Null puts that default back.
typedef uint32_t (*OBJSYS_SecurityCheckHook)(OBJSYS_MethodBlock *block, uint32_t targetHandle,
                                             OBJSYS_ObjectIdClass *source, uint32_t *grantedLevel);
void OBJSYS_SetSecurityCheckHook(OBJSYS_SecurityCheckHook hook);
