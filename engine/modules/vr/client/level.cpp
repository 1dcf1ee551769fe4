// The class levels of client classes: the private blocks of a client, the member message and the UpdateAllData chain through the levels, with their hooks.
#include "modules/vr/client/level.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/vr/client/client_internal.h"
#include "modules/vr/server/frame.h"

namespace {

// A private block: a link of the client's list, the place of its pointer in the client record,
// then the block itself.
struct CLN_LevelCopy {
  CLN_LevelCopy *Next;
  // The offset identifies a block in the list. CLN_AllocOwnedBlock frees the block at an offset
  // before it links a new one, so no two links carry the same offset.
  uint32_t Offset;
  uint32_t Size;
};
// With 8-byte pointers the link takes 8 + 4 + 4 = 16 bytes and passes; with 4-byte pointers it
// would take 12 and the build would stop here.
static_assert(sizeof(CLN_LevelCopy) % 8 == 0, "the block behind the link starts 8-aligned");

// Gives the pointer field inside the client record itself, not a copy of it. Null there means that
// the level has no private block.
uint8_t *&CLN_CopyPointer(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level) {
  return *(uint8_t **)((uint8_t *)client + level->CopyOffset);
}

void CLN_LevelReport(const std::string &function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function.c_str(), ERR_Error, ERR_Administrator, text);
}

// The level's block for a handler that may store into it: its private block, or the server's in
// place (written by the server only). Null when there is neither.
uint8_t *CLN_StoreBlock(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level, bool *local) {
  *local = CLN_CopyPointer(client, level) == nullptr;
  // A null private pointer sets local even when the server's block cannot be had either, so
  // callers test the returned address before they trust the flag.
  return CLN_LevelBlock(client, level);
}

// 1 when the caller is the client's server; the report is made (and its text built) only when it
// is not, so that an accepted block costs no allocation.
bool CLN_FromOwnServer(OBJSYS_ObjectRecord *client, const OBJSYS_ObjectIdClass *source, const char *className,
                       const char *method) {
  const OBJSYS_ObjectIdClass &server = CLN_ClientRecord(client)->ServerId;
  if (source && OBJSYS_IsObjectIdValid(server) && OBJSYS_IsObjectIdEqual(*source, server)) return true;
  // Repeats the test that has just failed, this time for its report, under a name such as
  // "PrsGlClientClass_UpdateAllData".
  CLN_IsFromServer(client, source, (std::string(className) + "_" + method).c_str());
  return false;
}

}  // namespace

OBJSYS_ObjectRecord *CLN_ObjectOfHandle(uint32_t handle) {
  return OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(handle));
}

uint8_t *CLN_LevelBlock(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level) {
  if (!client || !level) return nullptr;
  uint8_t *copy = CLN_CopyPointer(client, level);
  // A remote server gives null here, so a client whose private block could not be allocated has
  // nothing to read.
  return copy ? copy : CLN_ServerBlockOf(client, level->Interface);
}

uint8_t *CLN_AllocOwnedBlock(OBJSYS_ObjectRecord *client, uint32_t offset, uint32_t size) {
  // Freeing first also clears the record's pointer, so a failed allocation below leaves null there
  // and not the address of freed memory. The old contents are not carried over.
  CLN_FreeOwnedBlock(client, offset);
  CLN_LevelCopy *copy =
      (CLN_LevelCopy *)MEM_GetMemDefine((uint32_t)sizeof(CLN_LevelCopy) + size, __FILE__, (uint16_t)__LINE__);
  if (!copy) return nullptr;
  std::memset((void *)copy, 0, sizeof(CLN_LevelCopy) + size);
  ClientClass_Record *record = CLN_ClientRecord(client);
  copy->Next = (CLN_LevelCopy *)record->Copies;
  copy->Offset = offset;
  copy->Size = size;
  record->Copies = copy;
  // The block lies directly behind its link in one allocation. The address handed out is therefore
  // not the allocation's start and must be released through CLN_FreeOwnedBlock or
  // CLN_FreeLevelBlocks.
  uint8_t *block = (uint8_t *)(copy + 1);
  *(uint8_t **)((uint8_t *)client + offset) = block;
  return block;
}

void CLN_FreeOwnedBlock(OBJSYS_ObjectRecord *client, uint32_t offset) {
  ClientClass_Record *record = CLN_ClientRecord(client);
  // Walks the addresses of the links, so that taking out the head of the list needs no case of its
  // own.
  for (CLN_LevelCopy **link = (CLN_LevelCopy **)&record->Copies; *link; link = &(*link)->Next) {
    if ((*link)->Offset != offset) continue;
    CLN_LevelCopy *copy = *link;
    *link = copy->Next;
    *(uint8_t **)((uint8_t *)client + offset) = nullptr;
    MEM_FreeMemDefine(&copy, __FILE__, (uint16_t)__LINE__);
    return;
  }
}

uint32_t CLN_StartupLevel(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level) {
  const VR_InterfaceTable *face = level->Interface;
  const bool remote = !CLN_IsServerLocal(client);
  // A server on this machine without the level (a mesh resource has no placement) leaves the
  // level to a block of the client's own, which never receives data.
  const bool own = !remote && CLN_GetServerObject(client) && !CLN_ServerBlock(client, face);
  // A block that is already there is kept with its contents. A local server that has the level
  // gets no private block: its data is read in place.
  if ((remote || own) && !CLN_CopyPointer(client, level)) {
    uint8_t *block = CLN_AllocOwnedBlock(client, level->CopyOffset, face->BlockSize);
    if (!block) {
      CLN_LevelReport(std::string(face->ShortName) + "_StartupObject", "Failed to allocate client interface data.\n");
      // The object still starts: without a block, its member messages and hooks are skipped.
      return 1;
    }
    // Only the local case is initialised; the block of a remote server's client stays zero until
    // the server's data arrives.
    if (own && level->Initialise) level->Initialise(block);
  }
  ISP_StartupObject(client, level->ClassName);
  return 1;
}

uint32_t CLN_RegisterNotifies(const VR_InterfaceTable *face, const SRV_NotifyCallback *hooks,
                              CLN_NotifyNameVisitor registered) {
  uint32_t names = 0;
  // Stops before the UpdateAllData slot, which lies behind the member slots and gets no notify
  // name; CLN_LevelUpdateAllData runs that hook.
  for (uint32_t i = 0; i < face->RowCount; i++) {
    const VR_MemberRow &row = face->Rows[i];
    if (!(row.Flags & VR_MemberHasNotify)) continue;
    const std::string name = std::string(face->ShortName) + "_" + row.Name;
    SRV_AddClientNotify(name.c_str(), hooks[i]);
    // The name lives only for this pass of the loop, so a visitor that keeps it must copy the
    // text.
    if (registered) registered(name.c_str());
    names++;
  }
  return names;
}

// Hooks must have room for RowCount + 1 entries: with 5 rows, slots 0 to 4 belong to members and
// slot 5 to UpdateAllData. Rows that are not listed keep what their slots held.
void CLN_FillLevelHooks(CLN_ClientLevel *level, std::initializer_list<CLN_RowHook> rows, SRV_NotifyCallback allData) {
  for (const CLN_RowHook &row : rows) level->Hooks[row.Row] = row.Hook;
  level->Hooks[CLN_UpdateAllDataSlot(level)] = allData;
}

uint32_t CLN_RegisterLevelHooks(CLN_ClientLevel *level, std::initializer_list<CLN_RowHook> rows,
                                SRV_NotifyCallback allData) {
  CLN_FillLevelHooks(level, rows, allData);
  return CLN_RegisterLevelNotifies(level);
}

uint32_t CLN_StartupChain(const CLN_ClientLevel *level, void (*prepare)(OBJSYS_ObjectRecord *),
                          void (*started)(OBJSYS_ObjectRecord *), OBJSYS_ObjectRecord *object,
                          OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Runs before ClientClass_Startup has stored the ServerId, so prepare must not ask for the
  // server or a level's block. Nothing here undoes its work if the parent then refuses.
  if (prepare) prepare(object);
  if (classRecord && classRecord->parent && !OBJSYS_CallLocalClassMethod(object, source, classRecord->parent, block))
    return 0;
  if (level)
    CLN_StartupLevel(object, level);
  else if (classRecord)
    ISP_StartupObject(object, classRecord->name);
  // The result of CLN_StartupLevel is not looked at, so this runs even when the level's block
  // could not be allocated; started must expect a null CLN_LevelBlock.
  if (started) started(object);
  return 1;
}

// With parentFirst, own runs after ClientClass_Cleanup has freed the private blocks and cleared
// their pointers. Work that still reads them needs parentFirst false.
uint32_t CLN_CleanupChain(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                          OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (parentFirst) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  if (own) own(object);
  if (!parentFirst) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

void CLN_FreeLevelBlocks(OBJSYS_ObjectRecord *client) {
  ClientClass_Record *record = CLN_ClientRecord(client);
  for (CLN_LevelCopy *copy = (CLN_LevelCopy *)record->Copies; copy;) {
    // Read before the link is freed, since the list runs through the freed memory.
    CLN_LevelCopy *next = copy->Next;
    *(uint8_t **)((uint8_t *)client + copy->Offset) = nullptr;
    MEM_FreeMemDefine(&copy, __FILE__, (uint16_t)__LINE__);
    copy = next;
  }
  // An empty list makes a second call harmless.
  record->Copies = nullptr;
}

uint32_t CLN_RunLevelHook(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level, uint32_t slot) {
  SRV_NotifyCallback hook = level->Hooks ? level->Hooks[slot] : nullptr;
  // The hook receives a handle and finds the object again through CLN_ObjectOfHandle. The block
  // test spares it a call with nothing to read.
  if (hook && CLN_LevelBlock(client, level)) hook(client->handle);
  return 1;
}

uint32_t CLN_LevelMemberMessage(const CLN_ClientLevel *level, uint32_t row, OBJSYS_MethodHandler self,
                                OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  SRV_RUN_ON_FRAME_THREAD(self, object, source, classRecord, block);
  const VR_MemberRow &member = level->Interface->Rows[row];
  if (!CLN_FromOwnServer(object, source, level->ClassName, member.Name)) return 0;
  // Must come before the copy below, which reads the member's width from the payload without a
  // check of its own.
  if (!CLN_LevelLengthAccepted(level, member.Name, "Member message", block, VR_MessageLength(member.Family))) return 0;
  bool local = false;
  uint8_t *data = CLN_StoreBlock(object, level, &local);
  // A level without a block to read (its copy could not be had, its server is gone) is skipped.
  if (!data) return 1;
  if (!local)
    std::memcpy(data + member.Offset, OBJSYS_GetBlockPayload(block) + VR_MessageValueOffset(member.Family),
                member.Width);
  // Row indices double as hook slots, so the table's row order and the hook order must agree.
  return CLN_RunLevelHook(object, level, row);
}

uint32_t CLN_LevelLengthAccepted(const CLN_ClientLevel *level, const char *name, const char *kind,
                        const OBJSYS_MethodBlock *block, uint32_t length) {
  // The length must match exactly: a longer payload is refused like a shorter one, and a null
  // block is reported as 0 bytes.
  if (block && block->length == length) return 1;
  const std::string function = std::string(level->ClassName) + "_" + name;
  GUI_StringClass text;
  text.AddString(function.c_str()).AddString(", ").AddString(kind).AddString(" \"").AddString(name);
  text.AddString("\" refused: its payload of ").AddUnsigned(block ? block->length : 0).AddString(" bytes is not ");
  text.AddUnsigned(length).AddString(".\n");
  CLN_LevelReport(function, text.GetData() ? text.GetData() : "Payload refused.\n");
  return 0;
}


uint32_t CLN_LevelMethodAccepted(const CLN_ClientLevel *level, const char *method, OBJSYS_ObjectRecord *object,
                                 const OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block, uint32_t length) {
  // The sender is checked first, so a wrong caller gets that one report and its payload is not
  // judged.
  return CLN_FromOwnServer(object, source, level->ClassName, method) &&
         CLN_LevelLengthAccepted(level, method, "Method", block, length);
}

uint8_t *CLN_LevelStoreBlock(OBJSYS_ObjectRecord *object, const CLN_ClientLevel *level) {
  bool local = false;
  uint8_t *data = CLN_StoreBlock(object, level, &local);
  return local ? nullptr : data;
}

uint32_t CLN_LevelUpdateAllData(const CLN_ClientLevel *level, OBJSYS_MethodHandler self, OBJSYS_ObjectRecord *object,
                                OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                OBJSYS_MethodBlock *block) {
  SRV_RUN_ON_FRAME_THREAD(self, object, source, classRecord, block);
  const VR_InterfaceTable *face = level->Interface;
  if (!CLN_FromOwnServer(object, source, level->ClassName, "UpdateAllData")) return 0;
  const char *name = (const char *)OBJSYS_GetBlockPayload(block);
  // The length test stands first so that the comparison stays inside the payload. A shorter block
  // counts as another level's and goes down the chain.
  const bool named = block->length >= VR_ShortNameSize && std::strncmp(name, face->ShortName, VR_ShortNameSize) == 0;
  if (!named) {
    // Another level's block walks down the chain and answers what the level that claims it
    // answers; at the chain's base nothing claims it.
    if (level->Parent && classRecord && classRecord->parent)
      return OBJSYS_CallLocalClassMethod(object, source, classRecord->parent, block);
    return 1;
  }
  // Cannot wrap below zero, because a named block holds at least the name. With a 64-byte name and
  // a BlockSize of 200 the payload must be 264 bytes; 260 leaves 196 and is refused.
  const uint32_t size = block->length - VR_ShortNameSize;
  if (size != face->BlockSize) {
    const std::string function = std::string(level->ClassName) + "_UpdateAllData";
    GUI_StringClass text;
    text.AddString("Invalid data size for initialization.\n   Class: \"").AddString(face->ShortName);
    text.AddString("\"   Interface Size: ").AddUnsigned(face->BlockSize).AddString("   Block Data Size: ");
    text.AddUnsigned(size).AddString("\n");
    CLN_LevelReport(function, text.GetData() ? text.GetData() : "Invalid data size for initialization.\n");
    return 0;
  }
  bool local = false;
  uint8_t *data = CLN_StoreBlock(object, level, &local);
  if (!data) return 1;
  // Replaces every member at once, without running the member hooks. The UpdateAllData hook below
  // has to bring the client up to date for the whole level.
  if (!local) std::memcpy(data, name + VR_ShortNameSize, size);
  return CLN_RunLevelHook(object, level, CLN_UpdateAllDataSlot(level));
}
