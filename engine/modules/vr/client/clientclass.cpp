// ClientClass, the base of every client object: the server id, Connect and Disconnect around the object's life, the mirror's children, the request for a full update, the script text that the server sends, and the calls to the server that client classes use.
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/path/path.h"
#include "modules/vr/client/client_internal.h"
#include "modules/vr/client/level.h"
#include "modules/vr/server/frame.h"
#include "modules/vr/server/server.h"
#include "modules/vr/vr/member.h"

namespace {

void CLN_Report(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

// "<function>, <text>" under the function's name.
void CLN_ReportIn(const char *function, const char *text) {
  GUI_StringClass message;
  message.AddString(function).AddString(", ").AddString(text);
  CLN_Report(function, message.GetData() ? message.GetData() : text);
}

// Sends the block from the client to its server and puts the asynchronous bit back.
uint32_t CLN_SendBlock(OBJSYS_ObjectRecord *client, OBJSYS_MethodBlock *block) {
  const uint8_t async = block->flags & OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass server = CLN_ClientRecord(client)->ServerId;
  const uint32_t sent = OBJSYS_IsObjectIdValid(server) && OBJSYS_CallMethodAsync(&server, client, block);
  block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockAsync) | async);
  return sent;
}

// ClientLoad and ClientEvaluate: the text, taken only from the client's server and only when it
// ends inside the payload, runs in the object's context at the level of whoever sent it (never
// above the level of an evaluation that is running on this thread; below the system level it may
// change the object's own definitions only), relative names taken in the directory (none: the
// current one). 1, or 0 after the report.
uint32_t CLN_RunServerText(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass *source,
                           const OBJSYS_MethodBlock *block, const char *function, const char *directory) {
  if (!CLN_IsFromServer(object, source, function)) return 0;
  const char *text = OBJSYS_GetBlockString(block);
  if (!text) {
    CLN_ReportIn(function, "Text argument does not end inside the method block.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_EvaluationLevelScope level(OBJSYS_GetBlockLevel(block), &self);
  ISP_EvaluateStringVoidIn(text, &self, directory);
  return 1;
}

// A caller that is a server object: one of this machine's server classes, or any object of another
// machine (whose class cannot be seen from here).
bool CLN_IsFromServerObject(const OBJSYS_ObjectIdClass *source) {
  if (!source || !OBJSYS_IsObjectIdValid(*source)) return false;
  if (!OBJSYS_IsObjectIdLocal(*source)) return true;
  const OBJSYS_ObjectRecord *caller = OBJSYS_GetObjectIdObject(*source);
  return caller && OBJSYS_IsObjectOf(caller, "ServerClass");
}

// 1 when the block names a child that the object does not have.
bool CLN_IsMirrorGone(OBJSYS_ObjectRecord *object, const OBJSYS_MethodBlock *block) {
  const char *name = OBJSYS_GetBlockString(block);
  OBJSYS_ChildList children;
  if (!name || !OBJSYS_CopyChildren(object, &children)) return false;
  for (uint32_t i = 0; i < children.Count; i++) {
    const OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i]);
    if (child && child->name && std::strcmp(child->name, name) == 0) return false;
  }
  return true;
}

}  // namespace

uint32_t CLN_IsClientObject(const OBJSYS_ObjectRecord *object) {
  return object && OBJSYS_IsObjectOf(object, "ClientClass") ? 1 : 0;
}

uint32_t CLN_IsServerLocal(OBJSYS_ObjectRecord *client) {
  return CLN_IsClientObject(client) && OBJSYS_IsObjectIdLocal(CLN_ClientRecord(client)->ServerId);
}

OBJSYS_ObjectRecord *CLN_GetServerObject(OBJSYS_ObjectRecord *client) {
  if (!CLN_IsServerLocal(client)) return nullptr;
  const OBJSYS_ObjectIdClass &server = CLN_ClientRecord(client)->ServerId;
  return OBJSYS_IsObjectIdValid(server) ? OBJSYS_GetObjectIdObject(server) : nullptr;
}

uint32_t CLN_IsOfClass(const OBJSYS_ObjectRecord *object, const char *className) {
  if (!object || !className) return 0;
  for (const OBJSYS_ClassRecord *c = object->classRecord; c; c = c->parent)
    if (c->name && std::strcmp(c->name, className) == 0) return 1;
  return 0;
}

uint8_t *CLN_ServerBlock(OBJSYS_ObjectRecord *client, const VR_InterfaceTable *level) {
  return CLN_IsClientObject(client) ? CLN_ServerBlockOf(client, level) : nullptr;
}

uint8_t *CLN_ServerBlockOf(OBJSYS_ObjectRecord *client, const VR_InterfaceTable *level) {
  const OBJSYS_ObjectIdClass &id = CLN_ClientRecord(client)->ServerId;
  if (!level || !OBJSYS_IsObjectIdLocal(id) || !OBJSYS_IsObjectIdValid(id)) return nullptr;
  OBJSYS_ObjectRecord *server = OBJSYS_GetObjectIdObject(id);
  if (!server) return nullptr;
  // The server's class is "<ShortName>ServerClass" or derives from it; asked without building the
  // name, since clients ask at every read.
  const size_t length = std::strlen(level->ShortName);
  for (const OBJSYS_ClassRecord *c = server->classRecord; c; c = c->parent)
    if (c->name && std::strncmp(c->name, level->ShortName, length) == 0 &&
        std::strcmp(c->name + length, "ServerClass") == 0)
      return (uint8_t *)server + VR_BlockOffset(level);
  return nullptr;
}

uint32_t CLN_CreateRecord(OBJSYS_MethodBlock *block, uint32_t size, const char *function) {
  const std::string text = std::string(function) + ", Insufficient memory for object.\n";
  return OBJSYS_CreateRecordDefine(block, size, __FILE__, (uint16_t)__LINE__, function, text.c_str());
}

uint32_t CLN_RemoveRecord(OBJSYS_MethodBlock *block) { return OBJSYS_RemoveRecordDefine(block, __FILE__, (uint16_t)__LINE__); }

uint32_t CLN_ListMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t CLN_HasServer(OBJSYS_ObjectRecord *client) {
  const OBJSYS_ObjectIdClass &server = CLN_ClientRecord(client)->ServerId;
  if (!OBJSYS_IsObjectIdValid(server)) return 0;
  return !OBJSYS_IsObjectIdLocal(server) || OBJSYS_GetObjectIdObject(server) != nullptr;
}

uint32_t CLN_SendToServer(OBJSYS_ObjectRecord *client, const char *method) {
  OBJSYS_EmptyBlock block(method);
  return CLN_SendBlock(client, &block);
}

uint32_t CLN_IsFromServer(OBJSYS_ObjectRecord *client, const OBJSYS_ObjectIdClass *source, const char *function) {
  const OBJSYS_ObjectIdClass &server = CLN_ClientRecord(client)->ServerId;
  if (source && OBJSYS_IsObjectIdValid(server) && OBJSYS_IsObjectIdEqual(*source, server)) return 1;
  CLN_ReportIn(function, "Accepted only from the server object.\n");
  return 0;
}

uint32_t CLN_CallServerMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block) {
  if (!CLN_IsClientObject(object) || !block) {
    CLN_Report(__func__, "CLN_CallServerMethod, No object given.\n");
    return 0;
  }
  if (CLN_SendBlock(object, block)) return 1;
  CLN_Report(__func__, "CLN_CallServerMethod, Server call method failed.\n");
  return 0;
}

uint32_t CLN_CallServerStringMethod(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
  if (!CLN_IsClientObject(object) || !method) {
    CLN_Report(__func__, "CLN_CallServerStringMethod, No object given.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass server = CLN_ClientRecord(object)->ServerId;
  if (OBJSYS_IsObjectIdValid(server) &&
      OBJSYS_CallStringMethodAsync(&server, object, method, text ? text : "", 0, OBJSYS_LevelSystem))
    return 1;
  CLN_Report(__func__, "CLN_CallServerStringMethod, Server call method failed.\n");
  return 0;
}

char *CLN_ClientClassName(const char *request, const char *infix) {
  const char *blank = request ? std::strchr(request, ' ') : nullptr;
  const char *syllable = blank ? std::strstr(blank + 1, "ClientClass") : nullptr;
  if (!syllable) return nullptr;
  GUI_StringClass text;
  for (const char *c = request; c < syllable; c++) text.AddChar(*c);
  text.AddString(infix ? infix : "").AddString("ClientClass");
  return text.GetData() ? STR_StringDup(text.GetData()) : nullptr;
}

uint32_t CLN_AddChildObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            const char *text) {
  OBJSYS_MethodBlock *request = nullptr;
  if (!OBJSYS_InitStringBlock(&request, "AddObject", text, 0, OBJSYS_LevelSystem)) return 0;
  const uint32_t added = OBJSYS_CallParentClassMethod(object, source, classRecord, request);
  MEM_FreeMem(&request);
  return added;
}

uint32_t CLN_AddMirrorObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, const char *infix) {
  const char *text = OBJSYS_GetBlockString(block);
  char *request = text ? CLN_ClientClassName(text, infix) : nullptr;
  if (!request) return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  const uint32_t added = CLN_AddChildObject(object, source, classRecord, request);
  MEM_FreeMem(&request);
  return added;
}

CLN_DEFINE_OBJECT_PROTOCOL(ClientClass, sizeof(ClientClass_Record))

CLN_HANDLER(ClientClass_MethodList) { return OBJSYS_ListClassMethods(object, source, classRecord, block); }

// A client object that cannot tell its server of itself is not made: it would never be filled.
CLN_HANDLER(ClientClass_Startup) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ClientClass_Record *record = CLN_ClientRecord(object);
  record->ServerId = source ? *source : OBJSYS_ClearObjectId();
  record->Closing = 0;
  if (OBJSYS_IsObjectOf(object, "ClientRootClass")) return 1;
  if (CLN_SendToServer(object, "Connect")) return 1;
  CLN_Report(__func__, "ClientClass_Startup, Failed to call Connect method.\n");
  OBJSYS_EmptyBlock cleanup("Cleanup");
  OBJSYS_CallParentClassMethod(object, source, classRecord, &cleanup);
  return 0;
}

// From here on the object is going: the DelObject requests that its server's children send back
// for their mirrors (which went before their parent) are dropped.
CLN_HANDLER(ClientClass_Cleanup) {
  CLN_ClientRecord(object)->Closing = 1;
  if (CLN_HasServer(object) && !CLN_SendToServer(object, "Disconnect"))
    CLN_Report(__func__, "ClientClass_Cleanup, Failed to call Disconnect method.\n");
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  CLN_FreeLevelBlocks(object);
  return 1;
}

// The mirror's children are made on the frame thread.
CLN_HANDLER(ClientClass_AddObject) {
  SRV_RUN_ON_FRAME_THREAD(ClientClass_AddObject, object, source, classRecord, block);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// A server object that asks for its mirror to go (its client disconnects) may find it gone
// already, deleted by a user: that is the state it asks for, and nothing is said. A request from
// anyone else for a child that is not there is reported as ever.
CLN_HANDLER(ClientClass_DelObject) {
  SRV_RUN_ON_FRAME_THREAD(ClientClass_DelObject, object, source, classRecord, block);
  if (CLN_ClientRecord(object)->Closing) return 1;
  if (CLN_IsFromServerObject(source) && CLN_IsMirrorGone(object, block)) return 1;
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// Children first, in the order of the children list, then the server: each server answers with
// its ClientLoad and its blocks, so the leaves of the mirror are refreshed before their parents.
// The block goes on at the level it came with, or the lower level this thread evaluates at.
CLN_HANDLER(ClientClass_RequestUpdate) {
  const uint32_t evaluation = ISP_GetEvaluationLevel();
  if (evaluation > OBJSYS_GetBlockLevel(block)) SRV_SetBlockLevel(block, evaluation);
  SRV_RUN_ON_FRAME_THREAD(ClientClass_RequestUpdate, object, source, classRecord, block);
  (void)classRecord;
  const uint8_t async = block->flags & OBJSYS_BlockAsync;
  OBJSYS_ChildList children;
  if (OBJSYS_CopyChildren(object, &children)) {
    for (uint32_t i = 0; i < children.Count; i++) {
      OBJSYS_ObjectIdClass child = children.Data[i];
      if (!OBJSYS_CallMethodAsync(&child, object, block))
        CLN_Report(__func__, "ClienClass_RequestUpdate, Failed to call RequestUpdate method at child.\n");
      block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockAsync) | async);
    }
  }
  if (CLN_HasServer(object)) CLN_SendBlock(object, block);
  return 1;
}

// The working directory of the start-up is the base of relative names; the process's current
// directory, which every thread shares, stays as it is.
CLN_HANDLER(ClientClass_ClientLoad) {
  SRV_RUN_ON_FRAME_THREAD(ClientClass_ClientLoad, object, source, classRecord, block);
  return CLN_RunServerText(object, source, block, __func__, FILE_GetWorkingDir());
}

CLN_HANDLER(ClientClass_ClientEvaluate) {
  SRV_RUN_ON_FRAME_THREAD(ClientClass_ClientEvaluate, object, source, classRecord, block);
  return CLN_RunServerText(object, source, block, __func__, nullptr);
}
