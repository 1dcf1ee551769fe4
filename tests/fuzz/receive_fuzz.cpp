// Fuzz target: a machine that receives a run of method blocks from other machines, with synchronous calls that wait on
// a pumping driver; its scene holds a material with a link below it and a mesh under the server root.
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/input/object/object.h"
#include "modules/isp/isp.h"
#include "modules/objsys/update/update.h"
#include "modules/shell/shell.h"
#include "modules/vr/server/server_internal.h"
#include "remote/machine_fixture.h"

namespace {

using namespace machine_fixture;

// The methods that built blocks name, so that inputs reach the handlers of the Root, Machine,
// Network, console and input objects, of BaseClass and of the scene's server objects; the empty
// name is that of answers.
const char *const MethodNames[] = {"AddMachine",
                                   "DelMachine",
                                   "SetMachine",
                                   "CheckIn",
                                   "CheckOut",
                                   "Refresh",
                                   "Ping",
                                   "LogIn",
                                   "LogOut",
                                   "Kick",
                                   "ObjectList",
                                   "GetObjectId",
                                   "Name",
                                   "Echo",
                                   "PutFile",
                                   "CreateFile",
                                   "WriteFile",
                                   "CloseFile",
                                   "SetFileBuffer",
                                   "AddObject",
                                   "DelObject",
                                   "DelChildren",
                                   "AddShortCut",
                                   "DelShortCut",
                                   "ShortCutList",
                                   "MethodList",
                                   "GetMethod",
                                   "MemoryUsage",
                                   "MemoryUsageSnapshot",
                                   "MemoryList",
                                   "DriverList",
                                   "Access",
                                   "SetPassword",
                                   "UnSetPassword",
                                   "Print",
                                   "Startup",
                                   "Create",
                                   "Update",
                                   "Event",
                                   "GetLayout",
                                   "SetLayout",
                                   "BindList",
                                   "Info",
                                   "Exec",
                                   "ChangeObject",
                                   "Repeater",
                                   "",
                                   "Connect",
                                   "Disconnect",
                                   "AddClient",
                                   "DelClient",
                                   "UpdateAllData",
                                   "RequestUpdate",
                                   "ClientList",
                                   "ClientLoad",
                                   "TimeStamp",
                                   "DoubleSided",
                                   "IOR",
                                   "Emission",
                                   "Diffuse",
                                   "Target",
                                   "TMatrix",
                                   "ParentSpace",
                                   "Position",
                                   "Rotation",
                                   "Scaling",
                                   "GetTMatrix",
                                   "Cuttable"};
constexpr size_t MethodCount = sizeof(MethodNames) / sizeof(MethodNames[0]);

// The fixed objects of the machine, found again after every restart.
struct Fixed {
  OBJSYS_ObjectIdClass id;
  const char *name;
};
Fixed machineObject{{}, "A"}, networkObject{{}, "Network"}, consoleObject{{}, "Console"};
// The objects of the modules above the object system: the shell's, the language's, the input
// module's, with a key below "~/Input" that is bound to the global context, and the scene's.
Fixed shellObject{{}, "Shell"}, ispObject{{}, "Isp"}, compilerObject{{}, "Compiler"}, inputObject{{}, "Input"},
    keyObject{{}, "Key"}, vrObject{{}, "Vr"}, serverObject{{}, "Server"}, materialObject{{}, "M"}, linkObject{{}, "L"},
    meshObject{{}, "Mesh"};
Fixed *const FixedObjects[] = {&machineObject, &networkObject, &consoleObject,  &shellObject,
                               &ispObject,     &compilerObject, &inputObject,   &keyObject,
                               &vrObject,      &serverObject,   &materialObject, &linkObject,
                               &meshObject};
// The scene's server objects, whose client lists are emptied after each input.
Fixed *const ServerObjects[] = {&serverObject, &materialObject, &linkObject, &meshObject};

// The rest of the current input: the top level and the driver's pump both take its next record.
struct Input {
  const uint8_t *data = nullptr;
  size_t size = 0, at = 0;
} input;

// Synchronous blocks this machine sent that no record has answered yet (room reserved once).
struct Awaited {
  uint32_t syncId, callerHandle, calleeHandle;
  uint32_t address;
};
std::vector<Awaited> awaited;
constexpr size_t AwaitedRoom = 64;

// The call clock: each reading moves it on by a step that the input chooses, a second (a call
// nobody answers times out after a few looks) or 0.1 s (fifty looks, room for deep nesting);
// it starts again with every input.
uint64_t clockNow = 0, clockStep = 1000000;
uint32_t FuzzClock(uint64_t *stamp) {
  *stamp = clockNow += clockStep;
  return 1;
}

uint32_t Quiet(const char *, uint32_t) { return 1; }

bool DeliverNext();

uint32_t Send(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode) {
  if (mode == OBJSYS_TransferNormal && (block->flags & OBJSYS_BlockAsync) == 0 && awaited.size() < AwaitedRoom)
    awaited.push_back({block->syncId, block->source, block->target, target->addressWord});
  return 1;
}
// Every machine reaches this one as 10.0.0.1.
uint32_t Adjust(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *) {
  OBJSYS_SetObjectIdAddress(id, testdriver::Address(1), 0);
  return 1;
}
// While a synchronous call waits, the next record of the input arrives; once the input is
// used up nothing more can, and the time-out passes at once.
uint32_t Pump() {
  if (!DeliverNext()) clockNow += OBJSYS_SyncTimeOut;
  return 1;
}

void Find(Fixed *fixed, const char *path) { fixed->id = PathId(path); }

bool IsFixed(const OBJSYS_ObjectIdClass &id) {
  for (const Fixed *fixed : FixedObjects)
    if (OBJSYS_IsObjectIdEqual(id, fixed->id)) return true;
  return false;
}

// Inputs may delete any object they made, but never the fixed ones: rebuilding the whole
// machine for each such input would cost more than the input itself.
bool keepFixed = false;
uint32_t KeepFixed(OBJSYS_ObjectIdClass *id, uint32_t) { return keepFixed && id != nullptr && IsFixed(*id) ? 0 : 1; }

// The machine works in a directory of its own holding two small files that PutFile may send
// ("small", "chunks"), so that transfers stay short; it goes when the run ends.
std::filesystem::path workDirectory;
void MakeWorkDirectory() {
  char pattern[] = "/tmp/fuzz_receive_XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  workDirectory = pattern;
  std::filesystem::current_path(workDirectory);
  std::ofstream("small", std::ios::binary) << "a few bytes";
  std::ofstream("chunks", std::ios::binary) << std::string(10000, 'c');
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(workDirectory, ignored);
  });
}

// Machine "A" with messages off at every level (each would be written to the log file), its
// driver on both channels of driver id 1 and the call clock of the input; the shell, the language,
// the scene modules, the input module with a key whose events are evaluated in the global context, and
// the console.
void Start() {
  if (!StartMachine("A")) abort();
  // The machine's stand-in console gives way to the console module's own "~/Console".
  if (!OBJSYS_CallLocalClassStringMethod(OBJSYS_GetObjectIdObject(PathId("~")), nullptr, Class("BaseClass"), "DelObject",
                                         "Console", 0, 0) ||
      !OBJSYS_DelClass("ConsoleClass"))
    abort();
  for (const char *module : {"cputime", "measure", "shell", "isp", "isputil", "math", "vr", "server", "input", "console"})
    if (!EXT_AddModule(module, EXT_ModeStrict)) {
      fprintf(stderr, "The module \"%s\" did not start.\n", module);
      abort();
    }
  if (!SHL_CallMessageDefine("~/Input/AddObject Key InputKeyClass;")) abort();
  OBJSYS_ObjectIdClass key = PathId("~/Input/Key");
  ISP_EvaluateStringVoid("SetLayout[{\"a\", \"A\", \"\", \"\"}]", &key);
  ISP_EvaluateStringVoid("SetBindList[{InputBind[GetObject[\"~/Isp\"], \"Global\", 1]}]", &key);
  GUI_RemoveCallBack(CollectOutput);
  GUI_InstallCallBack(Quiet);
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  testdriver::Remove();
  for (uint32_t channel = 0; channel < 2; ++channel) {
    OBJSYS_TransferDriverRecord record = testdriver::Record(channel);
    record.SendMethodBlock = Send;
    record.AdjustObjectId = Adjust;
    record.Update = channel == 1 ? Pump : nullptr;
    OBJSYS_InstallTransferDriver(&record);
  }
  OBJSYS_SetCallClock(FuzzClock);
  awaited.reserve(AwaitedRoom);
  // The scene: a material with a link below it, and a mesh.
  if (!SHL_CallMessageDefine("~/Vr/Server/AddObject M MaterialServerClass;~/Vr/Server/M/AddObject L LinkServerClass;"
                             "~/Vr/Server/AddObject Mesh MeshServerClass;"))
    abort();
  Find(&machineObject, "~");
  Find(&networkObject, "~/Network");
  Find(&consoleObject, "~/Console");
  Find(&shellObject, "~/Shell");
  Find(&ispObject, "~/Isp");
  Find(&compilerObject, "~/Isp/Compiler");
  Find(&inputObject, "~/Input");
  Find(&keyObject, "~/Input/Key");
  Find(&vrObject, "~/Vr");
  Find(&serverObject, "~/Vr/Server");
  Find(&materialObject, "~/Vr/Server/M");
  Find(&linkObject, "~/Vr/Server/M/L");
  Find(&meshObject, "~/Vr/Server/Mesh");
  OBJSYS_AddDelObjectCallback(KeepFixed, 0);
  keepFixed = true;
}

void Restart() {
  keepFixed = false;
  OBJSYS_SetCallClock(nullptr);
  StopMachine();
  Start();
}

OBJSYS_ObjectRecord *Record(const Fixed &fixed) { return OBJSYS_GetObjectIdObject(fixed.id); }

void Deliver(uint8_t machine, std::vector<uint8_t> &bytes) {
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(machine), 0, 0);
  // The block lies in storage of exactly the received bytes, so that ASan sees every read past them.
  OBJSYS_ReceiveMethodBlock(&from, bytes.empty() ? nullptr : reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data()),
                            static_cast<uint32_t>(bytes.size()));
}

// A record: a kind byte, a 16-bit little-endian length and that many bytes. The kind's low two
// bits choose what arrives, bits 2-3 the sending machine (10.0.0.2 to 10.0.0.5):
//   0: a block built from the bytes: method, flags, target choice (bit 7: the length lies by the
//      next byte), that byte, four bytes of sync id, then the payload;
//   1: the bytes are the whole block as received;
//   2: the answer to a synchronous call this machine made (bits 4-5 choose which), with the
//      bytes as its payload, from the machine that was called;
//   3: nothing arrives; a second of the call clock passes and a frame runs (the server root sends
//      its time stamp).
bool DeliverNext() {
  if (input.at + 3 > input.size) return false;
  const uint8_t kind = input.data[input.at];
  size_t length = input.data[input.at + 1] | static_cast<size_t>(input.data[input.at + 2]) << 8;
  input.at += 3;
  if (length > input.size - input.at) length = input.size - input.at;
  const uint8_t *body = input.data + input.at;
  input.at += length;
  uint8_t machine = static_cast<uint8_t>(2 + ((kind >> 2) & 3));
  std::vector<uint8_t> bytes;
  switch (kind & 3) {
    case 0: {
      if (length < 8) return true;
      const size_t payload = length - 8;
      bytes.resize(OBJSYS_BlockHeaderSize + payload);
      OBJSYS_MethodBlock *block = reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data());
      OBJSYS_InitBlock(block, MethodNames[body[0] % MethodCount], static_cast<uint32_t>(bytes.size()), 0, 0, 0);
      block->flags = body[1];
      // The Root, the Machine, Network, console, input or key object, the server root, the material,
      // the link or the mesh, or a handle near them.
      const uint32_t choice = body[2] & 0x7F;
      const uint32_t targets[] = {OBJSYS_HandleRoot,       machineObject.id.handle,  networkObject.id.handle,
                                  consoleObject.id.handle, inputObject.id.handle,    keyObject.id.handle,
                                  serverObject.id.handle,  materialObject.id.handle, linkObject.id.handle,
                                  meshObject.id.handle};
      constexpr uint32_t targetCount = sizeof(targets) / sizeof(targets[0]);
      block->target = targets[choice % targetCount] + choice / targetCount;
      if (body[2] & 0x80) block->length = static_cast<uint32_t>(payload) + body[3];
      memcpy(&block->syncId, body + 4, sizeof(block->syncId));
      block->source = 0x1234;
      if (payload != 0) memcpy(bytes.data() + OBJSYS_BlockHeaderSize, body + 8, payload);
      break;
    }
    case 1:
      bytes.assign(body, body + length);
      break;
    case 2: {
      if (awaited.empty()) return true;
      const size_t which = ((kind >> 4) & 3) % awaited.size();
      const Awaited call = awaited[which];
      awaited.erase(awaited.begin() + static_cast<std::ptrdiff_t>(which));
      bytes.resize(OBJSYS_BlockHeaderSize + length);
      OBJSYS_MethodBlock *block = reinterpret_cast<OBJSYS_MethodBlock *>(bytes.data());
      OBJSYS_InitBlock(block, "", static_cast<uint32_t>(bytes.size()), 0, 1, 0);
      block->syncId = call.syncId;
      block->target = call.callerHandle;
      block->source = call.calleeHandle;
      if (length != 0) memcpy(bytes.data() + OBJSYS_BlockHeaderSize, body, length);
      machine = 0;
      for (uint8_t n = 2; n <= 5; n++)
        if (testdriver::Address(n) == call.address) machine = n;
      if (machine == 0) return true;
      break;
    }
    default:
      clockNow += 1000000;
      OBJSYS_UpdateBase();
      return true;
  }
  Deliver(machine, bytes);
  return true;
}

// Machine "P" at 10.0.0.2 (Machine object 0x1234) as the first byte's bits 1-2 ask: absent,
// registered, checked in here, or checked in here and this machine logged in there; bit 3 the
// short clock step.
void Prepare(uint8_t settings) {
  clockNow = 0;
  clockStep = (settings & 8) ? 100000 : 1000000;
  OBJSYS_SetAccess(1);
  OBJSYS_SetPassword("pw");
  OBJSYS_SetProtected(settings & 1);
  const uint32_t grant = (settings >> 1) & 3;
  if (grant == 0) return;
  OBJSYS_MachineEntry entry{};
  strcpy(entry.name, "P");
  entry.remoteAccess = grant >= 2 ? 1 : 0;
  entry.localAccess = grant >= 3 ? 1 : 0;
  OBJSYS_ObjectIdClass p = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, 0x1234);
  OBJSYS_AddMachineChild(&p, &entry);
}

// Puts the machine back as it was before the input, so that every input starts alike and
// nothing an input made outlives it (libFuzzer's per-input leak check counts on that): remote
// machines and their transfers, log-in failures, objects added below the fixed ones, renames,
// shortcuts, switches, the chunk size and what was printed. Should the tree still have lost a
// fixed object it is built anew.
void Restore() {
  OBJSYS_MachineTable rows;
  OBJSYS_CopyMachineTable(&rows);
  for (uint32_t i = 0; i < rows.Count; i++) {
    if (OBJSYS_IsObjectIdLocal(rows.Data[i].childId)) continue;
    OBJSYS_DelMachineChild(&rows.Data[i].childId);
    OBJSYS_DropReceivedFiles(&rows.Data[i].childId);
  }
  OBJSYS_CleanupFileTransfer();
  OBJSYS_CleanupLogin();
  for (const Fixed *fixed : FixedObjects)
    if (Record(*fixed) == nullptr) return Restart();
  if (OBJSYS_GetChildCount(OBJSYS_GetRootBaseObject()) != 1) return Restart();
  OBJSYS_ObjectIdClass root = RootId();
  for (const Fixed *fixed : FixedObjects) {
    for (int round = 0; round < 64; round++) {
      OBJSYS_ChildList children;
      OBJSYS_CopyChildren(Record(*fixed), &children);
      bool extra = false;
      for (uint32_t i = 0; i < children.Count; i++)
        if (!IsFixed(children.Data[i])) {
          OBJSYS_ObjectIdClass child = children.Data[i];
          OBJSYS_DelObjectById(&child, &root);
          extra = true;
        }
      if (!extra) break;
    }
  }
  for (const Fixed *fixed : FixedObjects) {
    OBJSYS_ObjectRecord *record = Record(*fixed);
    if (record == nullptr) return Restart();
    if (record->name == nullptr || strcmp(record->name, fixed->name) != 0)
      OBJSYS_CallLocalClassStringMethod(record, nullptr, record->classRecord, "Name", fixed->name, 0, 0);
  }
  reinterpret_cast<INP_KeyRecord *>(Record(keyObject))->Layout = INP_KeyLayout{{{'a', 'A'}, {0, 0}}};
  // Clients that inputs connected leave the scene.
  for (const Fixed *fixed : ServerObjects) SRV_ForgetClients(Record(*fixed));
  OBJSYS_DestroyShortcutList();
  OBJSYS_CreateShortcutList();
  OBJSYS_CallLocalClassStringMethod(OBJSYS_GetRootBaseObject(), nullptr, OBJSYS_GetRootBaseObject()->classRecord,
                                    "AddShortCut", "~ Root/A", 0, 0);
  if (OBJSYS_GetFileBuffer() != OBJSYS_FileBufferDefault)
    OBJSYS_CallLocalClassStringMethod(Record(networkObject), nullptr, Record(networkObject)->classRecord,
                                      "SetFileBuffer", "4096", 0, 0);
  std::string().swap(Replies());
  // The text-line buffer keeps what was printed up to its cap; it is emptied (its callbacks with
  // it) so that an input's prints do not outlive it.
  GUI_Cleanup();
  GUI_InstallCallBack(Quiet);
  // The engine's own prints (file transfers) still reach the log file: it starts afresh now and then.
  static uint32_t inputs = 0;
  if (++inputs % 4096 == 0)
    if (FILE_Handle *log = FILE_OpenFile("guilog0.txt", FILE_ModeWrite | FILE_ModeText)) FILE_CloseFile(log);
}

}  // namespace

// The first byte sets the machine up (bit 0: password protection; bits 1-2: machine "P"; bit 3:
// the clock step; see Prepare); the rest is a run of records (see DeliverNext), taken one after another, and by the
// driver's pump while a synchronous call waits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (MakeWorkDirectory(), Start(), true);
  (void)started;
  if (size == 0 || size > (1u << 20)) return 0;
  Prepare(data[0]);
  input = {data + 1, size - 1, 0};
  awaited.clear();
  while (DeliverNext()) {
  }
  Restore();
  return 0;
}
