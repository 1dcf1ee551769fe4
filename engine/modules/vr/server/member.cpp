// The member machinery of the scene server classes: installing a class's members, the data methods and compiled accessors with the notify pass, the member message, UpdateAllData and the object protocol shared by every server class.
#include "modules/vr/server/member.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/vr/server/server_internal.h"
#include "modules/vr/vr/vr.h"

namespace {

// The typed accessors of each family, in the order of the family numbers.
struct SRV_FamilyAccessors {
  ISP_BoundFunction Set;
  ISP_BoundFunction Get;
  ISP_CompiledAccessor CompGet;
  ISP_CompiledAccessor CompSet;
  const char *(*Type)();
};
#define SRV_FAMILY(F) {ISP_Set##F, ISP_Get##F, ISP_CompGet##F, ISP_CompSet##F, ISP_Comp##F}
const SRV_FamilyAccessors SRV_Families[VR_FamilyCount] = {
    SRV_FAMILY(Boolean),  SRV_FAMILY(ULong),    SRV_FAMILY(Long),     SRV_FAMILY(Float),    SRV_FAMILY(Double),
    SRV_FAMILY(Rational), SRV_FAMILY(Vector2l), SRV_FAMILY(Vector2f), SRV_FAMILY(Vector3f), SRV_FAMILY(Vector4f),
    SRV_FAMILY(Quatf),    SRV_FAMILY(Matrix4f), SRV_FAMILY(String)};
#undef SRV_FAMILY

// The value of a member while an accessor works on it: accessors get an aligned copy of the
// field, which goes back into the block only when the accessor succeeds, so that a refused value
// leaves the field as it was, every element of it.
struct alignas(16) SRV_Value {
  uint8_t Bytes[VR_StringSize];
};

uint8_t *SRV_Field(const SRV_ServerClassTable *table, const VR_MemberRow &row, void *object) {
  OBJSYS_ObjectRecord *record = (OBJSYS_ObjectRecord *)object;
  return (row.Flags & VR_MemberOwnField ? SRV_OwnData(record, table) : SRV_Block(record, table)) + row.Offset;
}

void SRV_BeforeRead(const SRV_ServerClassTable *table, uint32_t member, void *object) {
  if (table->Hooks && table->Hooks->Reading) table->Hooks->Reading((OBJSYS_ObjectRecord *)object, member);
}

// The member's notify list, then the lists of the other names of its field, each once.
void SRV_NotifyMember(const SRV_ServerClassTable *table, uint32_t member, const SRV_ClientSnapshot &clients) {
  SRV_NotifyClients(table->Heads[member], clients);
  for (uint32_t other = table->SameField[member]; other != member; other = table->SameField[other])
    SRV_NotifyClients(table->Heads[other], clients);
}

// What a stored value means to the clients, on the frame thread: the class's own messages, its
// hook of script and compiled sets, then the local clients' notify pass (an Own member has none).
void SRV_PublishSet(OBJSYS_ObjectRecord *object, const void *data, uint32_t member) {
  const SRV_ServerClassTable *table = (const SRV_ServerClassTable *)data;
  if (table->Hooks && table->Hooks->Published) table->Hooks->Published(object, member);
  if (table->Hooks && table->Hooks->Assigned) table->Hooks->Assigned(object, member);
  if (table->Interface->Rows[member].Flags & VR_MemberOwnField) return;
  if (SRV_HasNoClients(object)) return;
  const SRV_ClientSnapshot clients(object);
  SRV_NotifyMember(table, member, clients);
}

// What follows a new value that a setter stored. The object's own fields follow it at once, so
// that it reads back at once wherever it was set; what reaches the clients (callbacks that make
// OpenGL or sound calls among them) runs on the frame thread: a setter evaluated on another
// thread (a peer's text on the main window thread or a pipe's listener) queues it for the next
// frame's start, in the order of the sets.
void SRV_AfterSet(const SRV_ServerClassTable *table, uint32_t member, void *object) {
  OBJSYS_ObjectRecord *record = (OBJSYS_ObjectRecord *)object;
  if (table->Hooks && table->Hooks->Changed) table->Hooks->Changed(record, member);
  if (SRV_IsOffFrame())
    SRV_DeferTask(SRV_PublishSet, record, table, member);
  else
    SRV_PublishSet(record, table, member);
}

// "<Class>_<Member>", the function that the member's reports name.
std::string SRV_MemberFunction(const SRV_ServerClassTable *table, const VR_MemberRow &row) {
  return std::string(table->ClassName) + "_" + row.Name;
}

uint32_t SRV_RefuseShortMessage(const SRV_ServerClassTable *table, const VR_MemberRow &row,
                                const OBJSYS_MethodBlock *block) {
  GUI_StringClass text;
  text.AddString(table->ClassName).AddString("_").AddString(row.Name).AddString(", Member message \"");
  text.AddString(row.Name).AddString("\" refused: its payload of ").AddUnsigned(block->length);
  text.AddString(" bytes is shorter than ").AddUnsigned(VR_MessageLength(row.Family)).AddString(".\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, SRV_MemberFunction(table, row).c_str(), ERR_Error,
                        ERR_Administrator, text.GetData() ? text.GetData() : "Member message refused.\n");
  return 0;
}

// The header of an UpdateAllData message, its length apart: level 0, asynchronous and channel
// bits set, everything else 0. Made once, so that no message hashes the name again.
const OBJSYS_MethodBlock &SRV_UpdateHeader() {
  static const OBJSYS_MethodBlock header = [] {
    OBJSYS_MethodBlock block;
    OBJSYS_InitBlock(&block, "UpdateAllData", OBJSYS_BlockHeaderSize, 0, 0, OBJSYS_LevelSystem);
    return block;
  }();
  return header;
}

// A member whose setter the language may skip for a constant default: its level and row.
struct SRV_PlainMember {
  const SRV_ServerClassTable *Table;
  uint32_t Member;
};

// One entry for each member installed, kept while the program runs (the language holds its
// address beside the setter).
std::mutex SRV_PlainMembersLock;
std::map<const SRV_MemberFunctions *, SRV_PlainMember> SRV_PlainMembers;

// Whether a set through the member's setter runs hooks of the class after it stores the value.
bool SRV_SetRunsHooks(const SRV_ServerClassTable *table) {
  const SRV_MemberHooks *hooks = table->Hooks;
  return hooks && (hooks->Changed || hooks->Published || hooks->Assigned);
}

// The member's field and width while a set through its setter stores the value and does nothing
// else, or only what SRV_PlainAfterSet does after it: the set is on the frame thread (off it the
// rest is queued) and the object has no clients to hear of it; else null. The hooks of a class
// change other fields than the one set (PRS_Changed the matrix or the parts it is made of,
// BITMAP_Assigned the start time), so that the field holds what the setter stored when they ran.
uint8_t *SRV_PlainField(void *address, const void *data, const OBJSYS_ObjectIdClass *, uint32_t *width) {
  const SRV_PlainMember *plain = (const SRV_PlainMember *)data;
  const SRV_ServerClassTable *table = plain->Table;
  OBJSYS_ObjectRecord *object = (OBJSYS_ObjectRecord *)address;
  if (SRV_IsOffFrame() || !SRV_HasNoClients(object)) return nullptr;
  const VR_MemberRow &row = table->Interface->Rows[plain->Member];
  *width = row.Width;
  return SRV_Field(table, row, object);
}

// What the setter of a member of a class with hooks does after it stored the value.
void SRV_PlainAfterSet(void *address, const void *data, OBJSYS_ObjectIdClass *) {
  const SRV_PlainMember *plain = (const SRV_PlainMember *)data;
  SRV_AfterSet(plain->Table, plain->Member, address);
}

}  // namespace

SRV_LevelLink::SRV_LevelLink(SRV_ServerClassTable *table) {
  // Made on first use: the tables of every unit are entered while the program's static objects
  // are made, in no order the units could rely on.
  static std::vector<SRV_ServerClassTable *> tables;
  table->ShortNameLength = (uint32_t)strnlen(table->Interface->ShortName, VR_ShortNameSize - 1);
  OBJSYS_MethodBlock header = SRV_UpdateHeader();
  header.length = (uint32_t)VR_ShortNameSize + table->Interface->BlockSize;
  std::memset(table->UpdatePrefix, 0, sizeof(table->UpdatePrefix));
  std::memcpy(table->UpdatePrefix, &header, OBJSYS_BlockHeaderSize);
  std::memcpy(table->UpdatePrefix + OBJSYS_BlockHeaderSize, table->Interface->ShortName, table->ShortNameLength);
  for (SRV_ServerClassTable *other : tables) {
    if (other->Interface == table->Interface->Parent) table->ParentTable = other;
    if (other->Interface->Parent == table->Interface) other->ParentTable = table;
  }
  tables.push_back(table);
}

uint8_t *SRV_OwnData(OBJSYS_ObjectRecord *object, const SRV_ServerClassTable *table) {
  return (uint8_t *)object + VR_OwnDataOffset(table->Interface);
}

uint32_t SRV_InstallMembers(SRV_ServerClassTable *table) {
  const VR_InterfaceTable *face = table->Interface;
  // Each row points to the next row of the same field, the last back to the first.
  for (uint32_t i = 0; i < face->RowCount; i++) {
    const VR_MemberRow &row = face->Rows[i];
    const auto same = [&](uint32_t j) {
      const VR_MemberRow &other = face->Rows[j];
      return other.Offset == row.Offset && other.Width == row.Width &&
             (other.Flags & VR_MemberOwnField) == (row.Flags & VR_MemberOwnField);
    };
    uint32_t next = i;
    for (uint32_t j = i + 1; j < face->RowCount && next == i; j++)
      if (same(j)) next = j;
    for (uint32_t j = 0; j < i && next == i; j++)
      if (same(j)) next = j;
    table->SameField[i] = (uint8_t)next;
  }
  for (uint32_t i = 0; i < face->RowCount; i++) {
    const VR_MemberRow &row = face->Rows[i];
    if (!(row.Flags & VR_MemberInstalled)) continue;
    const SRV_FamilyAccessors &family = SRV_Families[row.Family];
    const SRV_MemberFunctions &functions = table->Functions[i];
    const char *type = family.Type();
    const std::string getName = std::string("Get") + row.Name, setName = std::string("Set") + row.Name;
    ISP_DefStrDataMethod(table->ClassName, getName.c_str(), 0, functions.Get, nullptr, type, functions.CompGet);
    ISP_DefStrDataMethod(table->ClassName, setName.c_str(), 0, functions.Set, row.Default, type, functions.CompSet);
    const SRV_PlainMember *plain = nullptr;
    {
      std::lock_guard<std::mutex> hold(SRV_PlainMembersLock);
      plain = &SRV_PlainMembers.try_emplace(&functions, SRV_PlainMember{table, i}).first->second;
    }
    ISP_SetPlainSetter(functions.Set, SRV_PlainField, plain, SRV_SetRunsHooks(table) ? SRV_PlainAfterSet : nullptr);
    if (row.Flags & VR_MemberHasNotify) {
      const std::string list = std::string(face->ShortName) + "_" + row.Name;
      SRV_CreateClientNotify(list.c_str(), &table->Heads[i]);
    }
  }
  return 1;
}

void SRV_ForgetPlainSetters() {
  std::lock_guard<std::mutex> hold(SRV_PlainMembersLock);
  for (const auto &member : SRV_PlainMembers) ISP_SetPlainSetter(member.first->Set, nullptr, nullptr);
}

uint32_t SRV_MemberGet(const SRV_ServerClassTable *table, uint32_t member, ISP_Expression *target,
                       OBJSYS_ObjectIdClass *context, uint32_t depth, void *object) {
  const VR_MemberRow &row = table->Interface->Rows[member];
  SRV_BeforeRead(table, member, object);
  SRV_Value value;
  std::memcpy(value.Bytes, SRV_Field(table, row, object), row.Width);
  return SRV_Families[row.Family].Get(target, context, depth, value.Bytes);
}

uint32_t SRV_MemberSet(const SRV_ServerClassTable *table, uint32_t member, ISP_Expression *call,
                       OBJSYS_ObjectIdClass *context, uint32_t depth, void *object) {
  const VR_MemberRow &row = table->Interface->Rows[member];
  uint8_t *field = SRV_Field(table, row, object);
  SRV_Value value;
  std::memcpy(value.Bytes, field, row.Width);
  if (!SRV_Families[row.Family].Set(call, context, depth, value.Bytes)) return 0;
  std::memcpy(field, value.Bytes, row.Width);
  SRV_AfterSet(table, member, object);
  return 1;
}

void SRV_MemberCompGet(const SRV_ServerClassTable *table, uint32_t member, void *top, void *object) {
  const VR_MemberRow &row = table->Interface->Rows[member];
  SRV_BeforeRead(table, member, object);
  SRV_Value value;
  std::memcpy(value.Bytes, SRV_Field(table, row, object), row.Width);
  SRV_Families[row.Family].CompGet(top, value.Bytes);
}

void SRV_MemberCompSet(const SRV_ServerClassTable *table, uint32_t member, void *object, void *top) {
  const VR_MemberRow &row = table->Interface->Rows[member];
  uint8_t *field = SRV_Field(table, row, object);
  SRV_Value value;
  std::memcpy(value.Bytes, field, row.Width);
  SRV_Families[row.Family].CompSet(value.Bytes, top);
  std::memcpy(field, value.Bytes, row.Width);
  SRV_AfterSet(table, member, object);
}

uint32_t SRV_MemberMessage(const SRV_ServerClassTable *table, uint32_t member, OBJSYS_ObjectRecord *object,
                           OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  SRV_RUN_ON_FRAME_THREAD(table->Functions[member].Message, object, source, classRecord, block);
  const VR_MemberRow &row = table->Interface->Rows[member];
  // The stated length is the payload there is (received blocks are checked against it): a
  // payload too short for the family's layout is refused before any byte of it is read.
  if (block->length < VR_MessageLength(row.Family)) return SRV_RefuseShortMessage(table, row, block);
  std::memcpy(SRV_Field(table, row, object), OBJSYS_GetBlockPayload(block) + VR_MessageValueOffset(row.Family),
              row.Width);
  if (table->Hooks && table->Hooks->Changed) table->Hooks->Changed(object, member);
  if (table->Hooks && table->Hooks->Published) table->Hooks->Published(object, member);
  // A value of the server object alone goes nowhere; what it changes is the hook's matter.
  if (row.Flags & VR_MemberOwnField) return 1;
  if (SRV_HasNoClients(object)) return 1;
  // Clients on other machines get the block itself, on the datagram channel; clients on this
  // machine read the block in place and hear of the change through the notify pass alone.
  const SRV_ClientSnapshot clients(object);
  if (clients.RemoteCount()) {
    block->flags &= (uint8_t)~OBJSYS_BlockChannel;
    SRV_SendToClients("SRV_CallClientMethod", "Client call method failed.\n", object, block, clients,
                      SRV_RemoteClients);
  }
  SRV_NotifyMember(table, member, clients);
  return 1;
}

uint32_t SRV_MemberAnswer(const SRV_ServerClassTable *table, uint32_t member, const char *method,
                          OBJSYS_MethodHandler self, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                          OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Only a synchronous request, which carries its synchronous-call id, waits for the answer: sent
  // to an asynchronous one, it would reach no waiting call.
  if ((block->flags & OBJSYS_BlockAsync) && block->syncId == 0) return 1;
  // The answer comes from the frame thread; the dispatcher must not acknowledge the request
  // meanwhile (the queued copy keeps the id).
  if (SRV_IsOffFrame()) {
    block->flags |= OBJSYS_BlockAsync;
    return SRV_DeferCall(self, object, source, classRecord, block);
  }
  const VR_MemberRow &row = table->Interface->Rows[member];
  SRV_BeforeRead(table, member, object);
  struct alignas(8) {
    uint8_t Bytes[OBJSYS_BlockHeaderSize + 1 + VR_StringSize];
  } storage = {};
  OBJSYS_MethodBlock *answer = (OBJSYS_MethodBlock *)storage.Bytes;
  OBJSYS_InitBlock(answer, method, OBJSYS_BlockHeaderSize + VR_MessageLength(row.Family), 0, 1, OBJSYS_LevelSystem);
  answer->syncId = block->syncId;
  std::memcpy(OBJSYS_GetBlockPayload(answer) + VR_MessageValueOffset(row.Family), SRV_Field(table, row, object),
              row.Width);
  block->flags |= OBJSYS_BlockAsync;
  if (!source || !OBJSYS_IsObjectIdValid(*source)) return 1;
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle), to = *source;
  if (OBJSYS_CallMethodAsyncId(&to, &from, answer)) return 1;
  const std::string function = std::string(table->ClassName) + "_" + method;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function.c_str(), ERR_Error, ERR_Administrator,
                        (function + ", Failed to call response method.\n").c_str());
  return 0;
}

uint32_t SRV_MemberStartup(const SRV_ServerClassTable *table, OBJSYS_ObjectRecord *object,
                           OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  if (table->Hooks && table->Hooks->Starting) table->Hooks->Starting(object);
  ISP_StartupObject(object, table->ClassName);
  if (table->Hooks && table->Hooks->Started) table->Hooks->Started(object);
  return 1;
}

uint32_t SRV_MemberStore(const SRV_ServerClassTable *table, uint32_t member, OBJSYS_ObjectRecord *object,
                         OBJSYS_MethodBlock *block) {
  const VR_MemberRow &row = table->Interface->Rows[member];
  if (block->length < VR_MessageLength(row.Family)) return SRV_RefuseShortMessage(table, row, block);
  std::memcpy(SRV_Field(table, row, object), OBJSYS_GetBlockPayload(block) + VR_MessageValueOffset(row.Family),
              row.Width);
  return 1;
}

uint32_t SRV_CreateServerRecord(OBJSYS_MethodBlock *block, uint32_t size, const char *function, const char *text) {
  return OBJSYS_CreateRecordDefine(block, size, __FILE__, (uint16_t)__LINE__, function, text);
}

uint32_t SRV_RemoveServerRecord(OBJSYS_MethodBlock *block) {
  OBJSYS_PointerBlock *remove = (OBJSYS_PointerBlock *)block;
  OBJSYS_ObjectRecord **slot = remove && block->length >= sizeof(void *) + 1 ? (OBJSYS_ObjectRecord **)remove->pointer
                                                                              : nullptr;
  if (slot && *slot) SRV_DeleteClientList(*slot);
  return OBJSYS_RemoveRecord(block);
}

uint32_t SRV_ListMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}
