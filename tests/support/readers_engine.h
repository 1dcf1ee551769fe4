// The engine's core and the reader modules started in-process as the kernel starts them, resource objects made
// through the object tree, and a whole sound read through the real synchronous calls: what the reader tests, the
// readers' test tool and the readers' fuzz targets share.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/resource/resource.h"

namespace readers {

// The modules the readers need, in the order of the default project's start-up: the object
// system, the shell through which the language makes "~/Isp", the language whose
// IspInterfaceClass the resource classes derive from, then the reader modules, the image readers last.
inline const char *const Modules[] = {"measure", "objsys", "shell", "isp", "resource", "wav", "winmp3", "video"};
constexpr uint32_t ModuleCount = sizeof(Modules) / sizeof(Modules[0]);

// The sound resource class that reads a file, chosen by the file name's extension (case as
// written).
struct SoundClassRow {
  const char *extension;
  const char *className;
};
inline const SoundClassRow SoundClasses[] = {{".wav", "WavClass"}, {".mp3", "Mp3Class"}};

inline const char *SoundClassOf(const std::string &file) {
  for (const SoundClassRow &row : SoundClasses) {
    const size_t length = std::strlen(row.extension);
    if (file.size() >= length && file.compare(file.size() - length, length, row.extension) == 0)
      return row.className;
  }
  return nullptr;
}

// The kernel's module system in the current directory (the working directory from now on) with
// the modules loaded by name; *started counts the modules that came up. 1 when all did.
inline uint32_t StartEngine(uint32_t *started) {
  *started = 0;
  FILE_Startup();
  ERR_Startup();
  if (!EXT_Startup()) return 0;
  for (const char *name : Modules) {
    if (!EXT_AddModule(name, EXT_ModeStrict)) return 0;
    ++*started;
  }
  return 1;
}

// Removes the started modules in reverse order and the module system; 1 when every step did.
inline uint32_t StopEngine(uint32_t started) {
  uint32_t stopped = 1;
  for (uint32_t i = started; i-- > 0;)
    if (!EXT_DelModule(Modules[i], EXT_ModeStrict)) stopped = 0;
  if (!EXT_Cleanup()) stopped = 0;
  ERR_Cleanup();
  FILE_Cleanup();
  KRN_SetKernelExit(0);  // a critical error asks the kernel to stop
  return stopped;
}

// The id of the object at the path from the Root; an unset id when there is none.
inline OBJSYS_ObjectIdClass Find(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  return OBJSYS_GetObjectByPath(&root, path, &id) ? id : OBJSYS_ClearObjectId();
}

// The Root's local id, the user in whose name the readers call.
inline OBJSYS_ObjectIdClass User() { return OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot); }

// Calls AddObject on "~" at the system level with "<name> <class> <file>", the file quoted as one
// word whatever it holds; 1 with the new object's id when its Startup succeeded.
inline uint32_t AddResource(const char *name, const char *className, const std::string &file,
                            OBJSYS_ObjectIdClass *id) {
  *id = OBJSYS_ClearObjectId();
  OBJSYS_ObjectIdClass machine = Find("~"), user = User();
  const std::string text = std::string(name) + " " + className + " " + OBJSYS_QuoteWord(file.c_str());
  OBJSYS_MethodBlock *answer = nullptr;
  const uint32_t called = OBJSYS_CallStringMethodSyncId(&machine, &user, "AddObject", text.c_str(), 0, &answer);
  uint32_t result = 0;
  if (called && answer != nullptr && answer->length >= 5) std::memcpy(&result, OBJSYS_GetBlockPayload(answer) + 1, 4);
  if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
  if (!result) return 0;
  *id = Find((std::string("~/") + name).c_str());
  return OBJSYS_IsObjectIdValid(*id);
}

inline uint32_t DelResource(const char *name) {
  OBJSYS_ObjectIdClass machine = Find("~"), user = User();
  return OBJSYS_CallStringMethodSyncId(&machine, &user, "DelObject", name, 0, nullptr);
}

// What reading a whole sound gave: the format and size answers, the bytes of every Read from
// position 0 in order, and the number of Reads.
struct SoundDump {
  uint32_t ok = 0;  // every request was answered and a Read ended with endOfData
  SoundFormat format{};
  uint32_t size = 0;
  std::string bytes;
  uint32_t reads = 0;
};

// A resource that neither delivers nor ends this many times in a row has stopped making progress.
constexpr uint32_t MaxEmptyReads = 1000;

// Takes the bytes of each Read in turn, in place of SoundDump::bytes.
typedef void (*SoundSink)(void *context, const char *bytes, uint32_t count);

// GetFormat and GetSize, then Reads of chunk bytes into a registered buffer, each continuing at
// the last answer's nextPosition, until an answer sets endOfData; every request a real
// synchronous call from the Root. The bytes go to the sink when one is given.
inline SoundDump ReadSound(OBJSYS_ObjectIdClass resource, uint32_t chunk, SoundSink sink = nullptr,
                           void *context = nullptr) {
  SoundDump dump;
  OBJSYS_ObjectIdClass user = User();
  if (chunk == 0 || !RESOURCE_CallGetFormat(&resource, &user, &dump.format) ||
      !RESOURCE_CallGetSize(&resource, &user, &dump.size))
    return dump;
  std::string buffer(chunk, '\0');
  uint32_t id = 0;
  if (!RESOURCE_RegisterBuffer(buffer.data(), chunk, &id)) return dump;
  SoundReadRequest request{id, chunk, 0};
  for (uint32_t empty = 0; empty < MaxEmptyReads;) {
    SoundStreamBlock stream{};
    if (!RESOURCE_CallRead(&resource, &user, &request, &stream)) break;
    dump.reads++;
    if (sink != nullptr)
      sink(context, buffer.data(), stream.bytesRead);
    else
      dump.bytes.append(buffer.data(), stream.bytesRead);
    if (stream.endOfData) {
      dump.ok = 1;
      break;
    }
    empty = stream.bytesRead == 0 ? empty + 1 : 0;
    request.position = stream.nextPosition;
  }
  RESOURCE_ReleaseBuffer(id);
  return dump;
}

}  // namespace readers
