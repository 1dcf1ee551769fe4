// The protocol's two sides: the Read requests and answers of a resource, and the requests of its user with their answers checked.
#include <cstring>

#include "kernel/error/error.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/resource/resource.h"
#include "modules/resource/resource_internal.h"

namespace {

void Report(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

uint32_t HashOf(const char *name) { return OBJSYS_GetHashCode(name, static_cast<uint32_t>(strlen(name))); }

// The 32-bit field at offset 24 + 4 * index of a block whose payload length was checked.
uint32_t FieldOf(const OBJSYS_MethodBlock *block, uint32_t index) {
  uint32_t value = 0;
  memcpy(&value, OBJSYS_GetBlockPayload(block) + 1 + 4 * index, sizeof(value));
  return value;
}

// Steps 2 to 4 of every answer: the request marked asynchronous, the answer's header built over
// its payload, and the answer sent to the caller.
uint32_t SendAnswer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                    OBJSYS_MethodBlock *answer, const char *name, uint32_t size, bool fromLocalId) {
  if (object == nullptr || source == nullptr || request == nullptr) {
    Report("RESOURCE_Answer", "Invalid request.\n");
    return 0;
  }
  request->flags |= OBJSYS_BlockAsync;
  OBJSYS_InitBlock(answer, name, size, 0, 1, OBJSYS_LevelSystem);
  answer->syncId = request->syncId;
  answer->flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  uint32_t sent = 0;
  if (fromLocalId) {
    OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
    sent = OBJSYS_CallMethodAsyncId(source, &self, answer);
  } else {
    sent = OBJSYS_CallMethodAsync(source, object, answer);
  }
  return sent;
}

uint32_t AnswerFields(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                      const char *name, const uint32_t (&fields)[3], bool fromLocalId) {
  RESOURCE_FieldsBlock answer{};
  answer.pad = 0;
  memcpy(answer.fields, fields, sizeof(answer.fields));
  return SendAnswer(object, source, request, &answer, name, sizeof(answer), fromLocalId);
}

// A user's request and the check of its answer: the call succeeded, an answer came with the
// answer flag, the expected name and at least the payload. 1 with the answer, which the
// caller releases; 0 with a message and nothing to release.
uint32_t CallResource(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user, OBJSYS_MethodBlock *request,
                      const char *answerName, uint32_t payload, const char *function, const char *failure,
                      OBJSYS_MethodBlock **answer) {
  *answer = nullptr;
  if (resource == nullptr || user == nullptr) {
    Report(function, failure);
    return 0;
  }
  const uint32_t called = OBJSYS_CallMethodSyncId(resource, user, request, answer);
  if (!called || *answer == nullptr) {
    if (*answer != nullptr) OBJSYS_ReleaseBlock(*answer);
    *answer = nullptr;
    Report(function, failure);
    return 0;
  }
  // A failing handler is answered by the automatic acknowledge: the empty name and 5 bytes.
  const OBJSYS_MethodBlock *got = *answer;
  if (!(got->flags & OBJSYS_BlockAnswer) || got->nameHash != HashOf(answerName) || got->length < payload) {
    OBJSYS_ReleaseBlock(*answer);
    *answer = nullptr;
    Report(function, failure);
    return 0;
  }
  return 1;
}

}  // namespace

uint32_t RESOURCE_BeginRead(OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block, RESOURCE_ReadJob *job) {
  if (job == nullptr || block == nullptr) {
    Report(__func__, "Invalid read request.\n");
    return 0;
  }
  job->request = SoundReadRequest{0, 0, 0};
  job->buffer = nullptr;
  // The buffer is memory of the caller's process: only a caller of this process may name one.
  if (source == nullptr || !OBJSYS_IsObjectIdLocal(*source)) {
    Report(__func__, "Read refused for a caller on another machine.\n");
    return 0;
  }
  if (block->length < RESOURCE_FieldsPayload) {
    Report(__func__, "Invalid read request.\n");
    return 0;
  }
  job->request.buffer = FieldOf(block, 0);
  job->request.count = FieldOf(block, 1);
  job->request.position = FieldOf(block, 2);
  return RESOURCE_LeaseBuffer(job->request.buffer, job->request.count, &job->buffer);
}

void RESOURCE_EndRead(RESOURCE_ReadJob *job) {
  if (job == nullptr || job->buffer == nullptr) return;
  RESOURCE_EndLease(job->request.buffer);
  job->buffer = nullptr;
}

uint32_t RESOURCE_AnswerSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                             uint32_t size) {
  RESOURCE_SizeBlock answer{};
  answer.pad = 0;
  answer.size = size;
  return SendAnswer(object, source, request, &answer, "SetSize", sizeof(answer), false);
}

uint32_t RESOURCE_AnswerFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_MethodBlock *request, const SoundFormat *format) {
  const uint32_t fields[3] = {format->channels, format->bitsPerSample, format->samplesPerSecond};
  return AnswerFields(object, source, request, "SetFormat", fields, false);
}

uint32_t RESOURCE_AnswerRead(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                             const SoundStreamBlock *stream) {
  const uint32_t fields[3] = {stream->endOfData, stream->bytesRead, stream->nextPosition};
  return AnswerFields(object, source, request, "", fields, true);
}

void RESOURCE_UndoStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                          OBJSYS_ClassRecord *classRecord) {
  OBJSYS_EmptyBlock cleanup("Cleanup");
  OBJSYS_CallParentClassMethod(object, source, classRecord, &cleanup);
}

uint32_t RESOURCE_CallGetSize(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user, uint32_t *size) {
  OBJSYS_EmptyBlock request("GetSize");
  OBJSYS_MethodBlock *answer = nullptr;
  if (!CallResource(resource, user, &request, "SetSize", RESOURCE_SizePayload, __func__,
                    "Failed to get the size of the sound resource.\n", &answer))
    return 0;
  *size = FieldOf(answer, 0);
  OBJSYS_ReleaseBlock(answer);
  return 1;
}

uint32_t RESOURCE_CallGetFormat(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user, SoundFormat *format) {
  OBJSYS_EmptyBlock request("GetFormat");
  OBJSYS_MethodBlock *answer = nullptr;
  if (!CallResource(resource, user, &request, "SetFormat", RESOURCE_FieldsPayload, __func__,
                    "Failed to get the format of the sound resource.\n", &answer))
    return 0;
  format->channels = FieldOf(answer, 0);
  format->bitsPerSample = FieldOf(answer, 1);
  format->samplesPerSecond = FieldOf(answer, 2);
  OBJSYS_ReleaseBlock(answer);
  return 1;
}

uint32_t RESOURCE_CallRead(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user,
                           const SoundReadRequest *request, SoundStreamBlock *stream) {
  RESOURCE_FieldsBlock block{};
  OBJSYS_InitSizedBlock(&block, "Read", sizeof(block));
  block.pad = 0;
  block.fields[0] = request->buffer;
  block.fields[1] = request->count;
  block.fields[2] = request->position;
  OBJSYS_MethodBlock *answer = nullptr;
  if (!CallResource(resource, user, &block, "", RESOURCE_FieldsPayload, __func__,
                    "Failed to read the sound resource.\n", &answer))
    return 0;
  const SoundStreamBlock got{FieldOf(answer, 0), FieldOf(answer, 1), FieldOf(answer, 2)};
  OBJSYS_ReleaseBlock(answer);
  // The user trusts bytesRead to stay within what it asked for.
  if (got.bytesRead > request->count) {
    Report(__func__, "Sound resource answered more bytes than asked.\n");
    return 0;
  }
  *stream = got;
  return 1;
}
