// Fuzz target: arbitrary bytes handed to the object system as a method block received from a transfer driver.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "remote/machine_fixture.h"

namespace {

using namespace machine_fixture;

// The methods that blocks name most of the time, so that inputs reach the handlers of the Root,
// Machine and Network objects; the empty name is that of answers.
const char *const MethodNames[] = {"AddMachine", "DelMachine", "SetMachine", "CheckIn",    "CheckOut",
                                   "Refresh",    "Ping",       "LogIn",      "LogOut",     "Kick",
                                   "ObjectList", "GetObjectId", "Name",      "Echo",       "PutFile",
                                   "CreateFile", "WriteFile",  "CloseFile",  "SetFileBuffer", "AddObject",
                                   "DelObject",  "Startup",    "Create",     "Update",     ""};
constexpr size_t MethodCount = sizeof(MethodNames) / sizeof(MethodNames[0]);

uint32_t Quiet(const char *, uint32_t) { return 1; }

// One machine "A" that hears from machines 10.0.0.2 to 10.0.0.5; received files land below the
// current directory.
void Start() {
  if (!StartMachine("A")) abort();
  GUI_RemoveCallBack(CollectOutput);
  GUI_InstallCallBack(Quiet);
  // Messages are switched off at every level: each would be appended to the log file.
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  testdriver::Remove();
  for (uint32_t channel = 0; channel < 2; ++channel) {
    OBJSYS_TransferDriverRecord record = testdriver::Record(channel);
    // Asynchronous blocks go nowhere; synchronous calls fail at once instead of waiting for
    // an answer that never comes.
    record.SendMethodBlock = [](OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *, uint32_t) -> uint32_t {
      return (block->flags & OBJSYS_BlockAsync) ? 1 : 0;
    };
    record.Update = nullptr;
    OBJSYS_InstallTransferDriver(&record);
  }
}

}  // namespace

// The first byte chooses the form: with bit 7 set the rest is the whole block as received.
// Otherwise the rest is: flags, a target choice, the sending machine and password protection,
// four bytes of sync id, then the payload; the header names a known method (first byte) and
// states the payload's true length unless the target choice's bit 7 asks for a lie.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size == 0 || size > (1u << 20)) return 0;
  uint8_t machine = 2;
  std::vector<uint8_t> bytes;
  if (data[0] & 0x80) {
    bytes.assign(data + 1, data + size);
  } else if (size >= 8) {
    const size_t payload = size - 8;
    bytes.resize(OBJSYS_BlockHeaderSize + payload);
    OBJSYS_MethodBlock *block = reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data());
    OBJSYS_InitBlock(block, MethodNames[data[0] % MethodCount], static_cast<uint32_t>(bytes.size()), 0, 0, 0);
    block->flags = data[1];
    // The Root, the Machine or Network object, or a handle near them.
    const uint32_t choice = data[2] & 0x7F;
    const uint32_t targets[] = {OBJSYS_HandleRoot, PathId("~").handle, PathId("~/Network").handle,
                                PathId("~/Console").handle};
    block->target = targets[choice % 4] + choice / 4;
    if (data[2] & 0x80) block->length = static_cast<uint32_t>(payload) + data[3];
    machine = static_cast<uint8_t>(2 + (data[3] & 3));
    OBJSYS_SetProtected((data[3] >> 2) & 1);
    memcpy(&block->syncId, data + 4, sizeof(block->syncId));
    block->source = 0x1234;
    if (payload != 0) memcpy(bytes.data() + OBJSYS_BlockHeaderSize, data + 8, payload);
  } else {
    return 0;
  }
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(machine), 0, 0);
  // The block lies in storage of exactly the received bytes, so that ASan sees every read past them.
  OBJSYS_ReceiveMethodBlock(&from, bytes.empty() ? nullptr : reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
  return 0;
}
