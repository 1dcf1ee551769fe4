// The sound resource protocol: its payloads and blocks, the registry of the buffers that Read requests name by id, the answers a resource sends and the calls its user makes.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/block/block.h"

struct OBJSYS_ClassRecord;

// The record of a SoundResourceClass object: exactly the scriptable object's record. A derived
// resource class begins its own record with it.
typedef IspInterfaceClass_Record SoundResourceClass_Record;

// The sample format of a resource: PCM as a WAV file holds it (channels interleaved,
// little-endian, 8-bit samples unsigned, wider ones signed).
struct SoundFormat {
  uint32_t channels;          // interleaved channels
  uint32_t bitsPerSample;     // bits of one sample of one channel
  uint32_t samplesPerSecond;  // sample frames per second
};

// A Read request: which registered buffer takes the bytes, how many are wanted and where
// reading starts (0, or a nextPosition that an earlier answer of the same resource gave).
struct SoundReadRequest {
  uint32_t buffer;  // an id from RESOURCE_RegisterBuffer, never an address
  uint32_t count;
  uint32_t position;
};

// The answer to Read, the "streaming block".
struct SoundStreamBlock {
  uint32_t endOfData;     // 1 when the request reached past the end or fewer bytes came than asked
  uint32_t bytesRead;     // bytes written into the buffer, never more than count
  uint32_t nextPosition;  // the position that continues behind the delivered bytes
};

// Payload lengths of the protocol's blocks, the pad byte at offset 23 counted: "SetSize" carries
// one 32-bit field, "SetFormat", "Read" and the Read answer three, all from offset 24.
enum : uint32_t { RESOURCE_SizePayload = 5, RESOURCE_FieldsPayload = 13 };

#pragma pack(push, 1)
// A block of one 32-bit field (the "SetSize" answer), 28 bytes.
struct RESOURCE_SizeBlock : OBJSYS_MethodBlock {
  uint8_t pad;
  uint32_t size;
};
// A block of three 32-bit fields ("SetFormat", "Read" and the Read answer), 36 bytes.
struct RESOURCE_FieldsBlock : OBJSYS_MethodBlock {
  uint8_t pad;
  uint32_t fields[3];
};
#pragma pack(pop)
static_assert(sizeof(RESOURCE_SizeBlock) == 23 + 5);
static_assert(sizeof(RESOURCE_FieldsBlock) == 23 + 13);

// The registry of users' buffers. A user registers the memory that Read may fill (the address
// and its size in bytes) and sends the id it gets in its Read requests; the id is a slot number
// (low 20 bits, from 1) with the slot's generation (high 12 bits), never 0. A Read writes only
// into a live registration, never more than its size. Releasing waits for the Reads that are
// writing into the buffer at that moment and makes the id stale: a later Read with it is
// refused. 1, or 0 with a message (no address or size 0, the registry full, an id that is not
// live).
uint32_t RESOURCE_RegisterBuffer(void *address, uint32_t size, uint32_t *id);
uint32_t RESOURCE_ReleaseBuffer(uint32_t id);
// Drops every registration (the module's clean-up); the ids go stale. The number dropped.
uint32_t RESOURCE_DropBuffers();

// A Read request taken in by a resource: its fields and the caller's buffer, held until
// RESOURCE_EndRead.
struct RESOURCE_ReadJob {
  SoundReadRequest request;
  uint8_t *buffer;  // request.count bytes that may be written
};
// Takes a Read request in: refuses a caller outside this process, a payload shorter than 13
// bytes (before a field is read), a buffer id that is not live and a count above the buffer's
// size, each with its message, writing nothing; 1 with the job's buffer held for writing.
uint32_t RESOURCE_BeginRead(OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block, RESOURCE_ReadJob *job);
// Lets the buffer of a job that RESOURCE_BeginRead accepted go.
void RESOURCE_EndRead(RESOURCE_ReadJob *job);

// A resource's answers to the request in block: the request is marked asynchronous (no
// automatic acknowledge follows), the answer carries the request's synchronous-call id, the
// answer, asynchronous and channel flags at level 0, the name and payload of the protocol, and
// goes to the caller. 1 when it was delivered or sent, else 0: the caller's synchronous call
// then fails or times out. The resource reports its own failure text.
uint32_t RESOURCE_AnswerSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                             uint32_t size);
uint32_t RESOURCE_AnswerFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_MethodBlock *request, const SoundFormat *format);
uint32_t RESOURCE_AnswerRead(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *request,
                             const SoundStreamBlock *stream);

// Undoes what the parent classes' Startup made (the script context) when a resource's own
// Startup fails: the object system takes a failed object apart without a Cleanup.
void RESOURCE_UndoStartup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                          OBJSYS_ClassRecord *classRecord);

// A user's requests, each a synchronous call from the user's id to the resource at the system
// level, its answer checked (the call's result, the answer flag, the name, the payload length,
// and for Read that no more bytes came than asked) before a field is read, and released. 1 with
// the answer's fields, or 0 with a message.
uint32_t RESOURCE_CallGetSize(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user, uint32_t *size);
uint32_t RESOURCE_CallGetFormat(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user, SoundFormat *format);
uint32_t RESOURCE_CallRead(OBJSYS_ObjectIdClass *resource, OBJSYS_ObjectIdClass *user,
                           const SoundReadRequest *request, SoundStreamBlock *stream);

// The class's handlers: Create allocates exactly the parent's record, GetSize, GetFormat and
// Read refuse with "Method not implemented in class "<class of the object>".".
uint32_t SoundResourceClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t SoundResourceClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t SoundResourceClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t SoundResourceClass_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t SoundResourceClass_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t SoundResourceClass_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The module's tables, for tests.
struct MODULE_ClassGlueRecord;
const MODULE_ClassGlueRecord *RESOURCE_GetModuleTables();
