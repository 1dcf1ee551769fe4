// Fuzz target: arbitrary bytes handed to the object system as a method block received from a transfer driver.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/gui/gui.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

OBJSYS_ObjectRecord root{};

// Replies go to the peer through a driver that takes every block and sends nothing.
uint32_t Swallow(OBJSYS_MethodBlock *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }
uint32_t Quiet(const char *, uint32_t) { return 1; }

// Splits its argument text and answers every word to the caller, as text handlers do.
uint32_t Words(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
               OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  if (text == nullptr) return 0;
  static OBJSYS_StringArray words;
  OBJSYS_CreateStringArray(text, &words);
  for (uint32_t i = 0; i < words.count; ++i) OBJSYS_PrintDefine(source, object, classRecord, block, words.words[i]);
  return 1;
}
uint32_t Nothing(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}

void Start() {
  GUI_InstallCallBack(Quiet);
  OBJSYS_CreateClassContext();
  OBJSYS_CreateCallMethod();
  OBJSYS_AddClass("Fuzz", nullptr);
  OBJSYS_ClassRecord *classRecord = nullptr;
  {
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    OBJSYS_GetClass(&guard, "Fuzz", &classRecord);
  }
  OBJSYS_AddMethod(classRecord, "Words", Words, 1);
  OBJSYS_AddMethod(classRecord, "Secret", Nothing, 0);
  OBJSYS_AddMethod(classRecord, "Update", Nothing, 1);
  OBJSYS_InitObjectRecord(&root, classRecord);
  root.handle = OBJSYS_RegisterObjectHandle(&root);
  OBJSYS_SetRootHandle(root.handle);
  OBJSYS_StartTransferDrivers();
  for (uint32_t channel = 0; channel < 2; ++channel) {
    OBJSYS_TransferDriverRecord record{};
    strncpy(record.name, "Fuzz", sizeof(record.name) - 1);
    record.driverId = 1;
    record.channel = channel;
    record.SendMethodBlock = Swallow;
    OBJSYS_InstallTransferDriver(&record);
  }
}

// The methods that blocks name most of the time, so that inputs reach handlers; the empty name
// is that of answers.
const char *const MethodNames[] = {"Words", "Secret", "Update", "Create", "Remove", "Startup", "Cleanup", ""};

}  // namespace

// The first byte chooses the form. With bit 7 set the rest is the whole block as received.
// Otherwise the rest is: flags, a target choice, four bytes of sync id, then the payload; the
// header names a known method (first byte) and states the payload's true length unless the
// target choice's bit 7 asks for a lie.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size == 0 || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes;
  if (data[0] & 0x80) {
    bytes.assign(data + 1, data + size);
  } else if (size >= 7) {
    const size_t payload = size - 7;
    bytes.resize(OBJSYS_BlockHeaderSize + payload);
    OBJSYS_MethodBlock *block = reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data());
    const char *name = MethodNames[data[0] % (sizeof(MethodNames) / sizeof(MethodNames[0]))];
    OBJSYS_InitBlock(block, name, static_cast<uint32_t>(bytes.size()), 0, 0, 0);
    block->flags = data[1];
    block->target = (data[2] & 1) ? OBJSYS_HandleRoot : root.handle + (data[2] >> 1 & 3);
    if (data[2] & 0x80) block->length = static_cast<uint32_t>(payload) + data[2];
    memcpy(&block->syncId, data + 3, sizeof(block->syncId));
    block->source = 0x1234;
    if (payload != 0) memcpy(bytes.data() + OBJSYS_BlockHeaderSize, data + 7, payload);
  } else {
    return 0;
  }
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, 0x0200000A, 0, 0);
  // The block lies in storage of exactly the received bytes, so that ASan sees every read past them.
  OBJSYS_ReceiveMethodBlock(&from, bytes.empty() ? nullptr : reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
  return 0;
}
