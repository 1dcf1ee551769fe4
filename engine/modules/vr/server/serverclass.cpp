// ServerClass: the client list of a server object, the replication messages between server objects and their clients, ClientEvaluate, and the grouping classes.
#include "modules/vr/server/serverclass.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/callmth/inplace.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/reply/reply.h"
#include "modules/vr/server/server_internal.h"

namespace {

#pragma pack(push, 1)
// "AddClient" and "DelClient": the client's 12-byte id as the whole payload.
struct SRV_ClientIdBlock {
  OBJSYS_MethodBlock Header;
  OBJSYS_ObjectIdClass Client;
  SRV_ClientIdBlock(const char *method, const OBJSYS_ObjectIdClass &client) : Client(client) {
    OBJSYS_InitSizedBlock(&Header, method, sizeof(*this));
  }
};
// A string method with the empty text: the header and the terminating zero.
struct SRV_EmptyTextBlock {
  OBJSYS_MethodBlock Header;
  char Text[1];
};
#pragma pack(pop)
static_assert(sizeof(SRV_ClientIdBlock) == OBJSYS_BlockHeaderSize + 12);
static_assert(sizeof(SRV_EmptyTextBlock) == OBJSYS_BlockHeaderSize + 1);

// "UpdateAllData" with the empty text at the system level, without the asynchronous bit, as a
// synchronous call carries it; made once.
SRV_EmptyTextBlock SRV_UpdateRequestBlock() {
  static const SRV_EmptyTextBlock block = [] {
    SRV_EmptyTextBlock made{};
    OBJSYS_InitBlock(&made.Header, "UpdateAllData", sizeof(made), 0, 0, OBJSYS_LevelSystem);
    made.Header.flags &= (uint8_t)~OBJSYS_BlockAsync;
    return made;
  }();
  return block;
}
static_assert(offsetof(SRV_ClientIdBlock, Client) == OBJSYS_BlockHeaderSize);

void SRV_Report(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

// Sends the block to every child in child order, synchronously (the answer not kept) or
// asynchronously, with the object as sender; a child that cannot be called is reported and
// passed over.
void SRV_CallChildren(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block, uint32_t synchronous,
                      const char *function, const char *failure) {
  OBJSYS_ChildList children;
  if (!OBJSYS_CopyChildren(object, &children)) return;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (uint32_t i = 0; i < children.Count; i++) {
    OBJSYS_ObjectIdClass child = children.Data[i];
    const uint32_t called =
        synchronous ? OBJSYS_CallMethodSyncId(&child, &self, block, nullptr) : OBJSYS_CallMethodAsync(&child, object, block);
    if (!called) SRV_Report(function, failure);
  }
}

// The client id of an "AddClient" or "DelClient" block. Only the object's parent sends these (it
// tells its children of its own clients): a block from anyone else, which could make the object
// send requests to an id of the sender's choice, is refused, as is a payload too short for an id.
uint32_t SRV_ClientOfBlock(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass *source,
                           const OBJSYS_MethodBlock *block, const char *function, OBJSYS_ObjectIdClass *client) {
  if (block->length < sizeof(OBJSYS_ObjectIdClass)) {
    SRV_Report(function, (std::string(function) + ", Client id of 12 bytes expected.\n").c_str());
    return 0;
  }
  const bool fromParent = source && OBJSYS_IsObjectIdLocal(*source) && object->parentId.handle != 0 &&
                          OBJSYS_ResolveRootHandle(source->handle) == object->parentId.handle;
  if (!fromParent) {
    SRV_Report(function, (std::string(function) + ", Accepted only from the parent object.\n").c_str());
    return 0;
  }
  std::memcpy((void *)client, OBJSYS_GetBlockPayload(block), sizeof(*client));
  return 1;
}

// The ClientLoad text: the symbol ClientLoad evaluated in the object's context, in full form (the
// symbol's own name while a script has set nothing), and the level it goes to the clients at.
// Both come from an evaluation at the level of the request (below the system level with the
// object as its home), and a value that an evaluation below the system level stored keeps its
// rights: its text goes out at no higher than the user level, whoever asks.
struct SRV_LoadText {
  std::string Text;
  uint32_t Level;
};
SRV_LoadText SRV_ClientLoadText(OBJSYS_ObjectRecord *object, uint32_t level) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_EvaluationLevelScope scope(level, &self);
  SRV_LoadText load{"ClientLoad", ISP_GetEvaluationLevel()};
  ISP_Expression *value = ISP_EvaluateString("ClientLoad", &self);
  if (value && ISP_HoldsUserCode(value) && load.Level < OBJSYS_LevelUser) load.Level = OBJSYS_LevelUser;
  char *printed = nullptr;
  if (value) ISP_ToString(value, &printed);
  ISP_FreeExpressionDefine(value);
  if (printed) {
    load.Text = printed;
    MEM_FreeMem(&printed);
  }
  return load;
}

// ClientLoad to every client, at the level the block carries; the queued copy of a call from
// another thread keeps it.
SRV_HANDLER(SRV_SendClientLoad) {
  SRV_RUN_ON_FRAME_THREAD(SRV_SendClientLoad, object, source, classRecord, block);
  const SRV_LoadText load = SRV_ClientLoadText(object, OBJSYS_GetBlockLevel(block));
  SRV_CallClientStringMethodAt(object, "ClientLoad", (load.Text + "[]").c_str(), load.Level);
  return 1;
}

}  // namespace

SRV_DEFINE_OBJECT_PROTOCOL(ServerClass, sizeof(ServerClass_Record))

SRV_HANDLER(ServerClass_Startup) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  if (!SRV_MakeClientList(object)) return 0;
  ISP_StartupObject(object, "ServerClass");
  return 1;
}

SRV_HANDLER(ServerClass_Cleanup) {
  SRV_DeleteClientList(object);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

SRV_HANDLER(SRV_AnswerOne) {
  (void)object, (void)source, (void)classRecord, (void)block;
  return 1;
}

SRV_HANDLER(ServerClass_Connect) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_Connect, object, source, classRecord, block);
  if (!source || !OBJSYS_IsObjectIdValid(*source)) return 0;
  if (!SRV_ListClient(object, *source)) return 0;
  SRV_ClientIdBlock add("AddClient", *source);
  SRV_CallChildren(object, &add.Header, 0, __func__, "ServerClass_AddClient, Failed to call AddClient method.\n");
  return 1;
}

SRV_HANDLER(ServerClass_Disconnect) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_Disconnect, object, source, classRecord, block);
  if (!source) return 1;
  SRV_ClientIdBlock del("DelClient", *source);
  SRV_CallChildren(object, &del.Header, 1, __func__, "ServerClass_DelClient, Failed to call DelClient method.\n");
  SRV_UnlistClient(object, *source);
  return 1;
}

SRV_HANDLER(ServerClass_AddClient) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_AddClient, object, source, classRecord, block);
  OBJSYS_ObjectIdClass client;
  if (!SRV_ClientOfBlock(object, source, block, __func__, &client)) return 0;
  // "<name> <class>", with the class's "ServerClass" made "ClientClass" and the text ended there.
  std::string text = std::string(object->name ? object->name : "") + " " + object->classRecord->name;
  const size_t blank = text.find(' ');
  const size_t syllable = text.find("ServerClass", blank);
  if (syllable == std::string::npos) {
    SRV_Report(__func__,
               ("ServerClass_AddClient, Classname of object must contain the syllable \"ServerClass\". (" + text + ")\n")
                   .c_str());
    return 0;
  }
  text = text.substr(0, syllable) + "ClientClass";
  if (!OBJSYS_CallStringMethodAsync(&client, object, "AddObject", text.c_str(), 0, OBJSYS_LevelSystem)) {
    SRV_Report(__func__, "ServerClass_AddClient, Failed to call \"AddObject\" at client.\n");
    return 0;
  }
  return 1;
}

SRV_HANDLER(ServerClass_DelClient) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_DelClient, object, source, classRecord, block);
  OBJSYS_ObjectIdClass client;
  if (!SRV_ClientOfBlock(object, source, block, __func__, &client)) return 0;
  if (!OBJSYS_CallStringMethodAsync(&client, object, "DelObject", object->name ? object->name : "", 0,
                                    OBJSYS_LevelSystem)) {
    SRV_Report(__func__, "ServerClass_DelClient, Failed to call \"DelObject\" at client.\n");
    return 0;
  }
  return 1;
}

SRV_HANDLER(ServerClass_AddObject) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_AddObject, object, source, classRecord, block);
  const uint32_t before = OBJSYS_GetChildCount(object);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ChildList children;
  if (!OBJSYS_CopyChildren(object, &children) || children.Count <= before) return 0;
  OBJSYS_ObjectIdClass child = children.Data[children.Count - 1];
  const SRV_ClientSnapshot clients(object);
  for (uint32_t i = 0; i < clients.Count(); i++) {
    SRV_ClientIdBlock add("AddClient", clients.Ids()[i]);
    if (!OBJSYS_CallMethodAsync(&child, object, &add.Header))
      SRV_Report(__func__, "ServerClass_AddClient, Failed to call AddClient method.\n");
  }
  return 1;
}

SRV_HANDLER(ServerClass_DelObject) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_DelObject, object, source, classRecord, block);
  // The clients delete their mirrors of the child with the block at level 0; the block then
  // goes to the local delete as it came, asynchronous bit included, so that a call nobody waits
  // for is not answered.
  const uint8_t level = (uint8_t)(block->flags & OBJSYS_BlockLevelMask);
  block->flags &= (uint8_t)~OBJSYS_BlockLevelMask;
  SRV_CallAllClientMethod(object, block);
  block->flags |= level;
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

// The block carries the level of whoever asked (the client root puts it there); the ClientLoad
// text goes back to the asking client at that level. The call waits for the client's answer, so
// it goes only to a client that is listed: a caller that never connected is sent no text.
SRV_HANDLER(ServerClass_RequestUpdate) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_RequestUpdate, object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  if (source && OBJSYS_IsObjectIdValid(*source) && SRV_IsListedClient(object, *source)) {
    OBJSYS_ObjectIdClass caller = *source;
    const SRV_LoadText load = SRV_ClientLoadText(object, OBJSYS_GetBlockLevel(block));
    OBJSYS_CallStringMethodSyncId(&caller, &self, "ClientLoad", (load.Text + "[];").c_str(), (uint8_t)load.Level,
                                  nullptr);
  }
  // The object's own UpdateAllData chain, run here at the system level with the object as
  // caller and an empty text, as a call of the object to itself would run it.
  SRV_EmptyTextBlock update = SRV_UpdateRequestBlock();
  OBJSYS_CallLocalClassMethodInPlace(object, &self, object->classRecord, &update.Header);
  return 1;
}

// The level of the caller is taken here, on its own thread, before the call may be queued.
SRV_HANDLER(ServerClass_ClientLoad) {
  SRV_SetBlockLevel(block, SRV_RequesterLevel(source, block));
  return SRV_SendClientLoad(object, source, classRecord, block);
}

SRV_HANDLER(ServerClass_ClientList) {
  SRV_RUN_ON_FRAME_THREAD(ServerClass_ClientList, object, source, classRecord, block);
  const SRV_ClientSnapshot clients(object);
  for (uint32_t i = 0; i < clients.Count(); i++) {
    OBJSYS_ObjectIdClass id = clients.Ids()[i];
    char *machine = nullptr;
    if (!OBJSYS_GetMachineName(&id, &machine)) {
      SRV_Report(__func__, "Failed to get machine name.\n");
      continue;
    }
    GUI_StringClass line;
    line.AddString(" Client #").AddUnsigned(i).AddString("  \"").AddString(machine).AddString("\n");
    MEM_FreeMem(&machine);
    OBJSYS_PrintDefine(source, object, classRecord, block, line.GetData() ? line.GetData() : "");
  }
  return 1;
}

uint32_t SERVER_ClientEvaluate(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *object) {
  if (!call->Args) {
    ERR_PushMessage(ERR_Error, ERR_User, "ClientEvaluate, Wrong number of arguments. (1 expected)\n");
    return 0;
  }
  char *text = nullptr;
  if (!ISP_ToString(call->Args, &text)) return 0;
  SRV_CallClientStringMethod((OBJSYS_ObjectRecord *)object, "ClientEvaluate", text);
  MEM_FreeMem(&text);
  ISP_SetterResult(call, ISP_StaticExpression(ISP_IdNull));
  return 1;
}

// The grouping classes.
SRV_DEFINE_OBJECT_PROTOCOL(GraphicsServerClass, sizeof(ServerClass_Record))
SRV_DEFINE_OBJECT_PROTOCOL(SoundServerClass, sizeof(ServerClass_Record))
SRV_DEFINE_OBJECT_PROTOCOL(EntityServerClass, sizeof(ServerClass_Record))
SRV_DEFINE_OBJECT_PROTOCOL(ControlServerClass, sizeof(ServerClass_Record))
