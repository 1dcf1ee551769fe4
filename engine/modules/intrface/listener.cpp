// The listener of an interface object: the wait for a client, the blocks read from the pipe and
// run on the object, the error check of the pipe's calls, the clean-up that stops the listener,
// and the transfer driver through which the answers go back to the client.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/transfer/transfer.h"

const char *const INTERFACE_PipeName = "//./pipe/Tolvane_Engine_Interface";

namespace {

const char *const Established = "\nInterface connection established.\n";
const char *const Terminated = "\nInterface connection terminated.\n";

uint16_t Load(uint16_t &flag) { return std::atomic_ref<uint16_t>(flag).load(); }
void Store(uint16_t &flag, uint16_t value) { std::atomic_ref<uint16_t>(flag).store(value); }

// One connection that the driver can write to: the record while the connection lasts, null
// after, and the client's call whose answer it waits for. The client gets exactly one block for
// each block it writes, so only that call's first answer is written; writes from several
// threads go one after the other.
struct Connection {
  std::mutex Lock;  // over the fields and the writes to the pipe
  std::condition_variable Answered;
  INTERFACE_Record *Record;
  uint32_t Awaited = 0;  // the synchronous-call id of the client's call in progress, 0 for none
  bool Sent = false;     // its answer has been written
};

std::mutex connectionsLock;
std::map<uint32_t, std::shared_ptr<Connection>> connections;
std::atomic<uint32_t> nextSerial{1};
std::atomic<uint32_t> nextSyncId{1};

const uint32_t PrintHash = OBJSYS_GetHashCode("Print", 5);

// The id of a connection's client: the pipe's driver id, the connection's serial as the address.
OBJSYS_ObjectIdClass ClientId(uint32_t serial) {
  OBJSYS_ObjectIdClass id{};
  OBJSYS_SetObjectIdDriver(&id, INTERFACE_DriverId);
  OBJSYS_SetObjectIdAddress(&id, serial, 0);
  id.handle = OBJSYS_HandleRoot;
  return id;
}

std::shared_ptr<Connection> Open(INTERFACE_Record *record) {
  auto connection = std::make_shared<Connection>();
  connection->Record = record;
  std::lock_guard<std::mutex> guard(connectionsLock);
  record->Serial = nextSerial.fetch_add(1);
  connections[record->Serial] = connection;
  return connection;
}

std::shared_ptr<Connection> Find(uint32_t serial) {
  std::lock_guard<std::mutex> guard(connectionsLock);
  auto found = connections.find(serial);
  return found != connections.end() ? found->second : nullptr;
}

void Close(const std::shared_ptr<Connection> &connection, uint32_t serial) {
  {
    std::lock_guard<std::mutex> guard(connectionsLock);
    connections.erase(serial);
  }
  std::lock_guard<std::mutex> guard(connection->Lock);
  connection->Record = nullptr;
}

uint32_t NewSyncId() {
  uint32_t id = nextSyncId.fetch_add(1);
  while (id == 0) id = nextSyncId.fetch_add(1);
  return id;
}

void Report(const char *text) { ERR_PushMessage(ERR_Error, ERR_Administrator, text); }

// Writes the block to the connection's client, with the connection's lock held. 1, or 0 after
// "Failed to send returnblock.\n".
uint32_t WriteLocked(Connection &connection, const OBJSYS_MethodBlock *block) {
  if (!connection.Record || !INTERFACE_SendBlock(connection.Record, block)) {
    Report("Failed to send returnblock.\n");
    return 0;
  }
  return 1;
}

// The automatic acknowledge of the call with this id, carrying the result.
OBJSYS_ValueBlock Acknowledge(uint32_t syncId, uint32_t result) {
  OBJSYS_ValueBlock acknowledge("", result);
  acknowledge.target = 0;
  acknowledge.source = 0;
  acknowledge.reserved = 0;
  acknowledge.flags = OBJSYS_BlockAnswer | OBJSYS_BlockChannel;
  acknowledge.syncId = syncId;
  return acknowledge;
}

// The connection ends here: the stream cannot be followed any further.
void EndConnection(INTERFACE_Record *record) {
  PLAT_DisconnectPipe(record->Pipe);
  Store(record->Connected, 0);
  GUI_PrintColorDefine(0, Terminated);
}

// Reads count bytes into buffer; false after the error check when a read failed.
bool ReadAll(INTERFACE_Record *record, uint8_t *buffer, uint32_t count) {
  for (uint32_t done = 0; done < count;) {
    uint32_t read = 0;
    if (!PLAT_ReadPipe(record->Pipe, buffer + done, count - done, &read)) {
      INTERFACE_ErrorCheck(record, "INTERFACE_ReceiveBlock");
      return false;
    }
    done += read;
  }
  return true;
}

// The driver's send. The client reads one block for each block it wrote: the first answer to
// its call in progress goes to it (as the answer of a synchronous call, without the asynchronous
// bit with which the object system sends answers on); a second answer, or one that comes after
// its time-out, is dropped. A call to the client is not sent: the text a handler prints for its
// caller ("Print") goes to the engine's text output, as the interface object's own prints do. A
// broadcast reaches no pipe client.
uint32_t SendToClient(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode) {
  if (mode == OBJSYS_TransferBroadcast) return 1;
  const uint32_t serial = target->addressWord;  // the id is packed: its words are read by value
  const std::shared_ptr<Connection> connection = Find(serial);
  if (!connection) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Interface client not connected.\n");
    return 0;
  }
  if (!(block->flags & OBJSYS_BlockAnswer)) {
    if (block->nameHash == PrintHash)
      if (const char *text = OBJSYS_GetBlockString(block)) GUI_PrintColorDefine(0, text);
    return 1;
  }
  std::lock_guard<std::mutex> guard(connection->Lock);
  if (connection->Awaited == 0 || block->syncId != connection->Awaited || connection->Sent) return 1;
  connection->Sent = true;
  connection->Answered.notify_all();
  block->flags &= static_cast<uint8_t>(~OBJSYS_BlockAsync);
  return WriteLocked(*connection, block);
}

// The listener hands every block in on its own thread: a waiting call has nothing to pump here.
uint32_t NothingToPump() { return 1; }
uint32_t OwnThread() { return 1; }

uint32_t ClientAddress(OBJSYS_ObjectIdClass *id, char **text) {
  GUI_StringClass address;
  const uint32_t serial = id->addressWord;
  address.AddString("pipe client ").AddUnsigned(serial);
  *text = address.GetData();
  address.keepFlag = 1;
  return *text != nullptr;
}

OBJSYS_TransferDriverRecord Drivers[2] = {
    {"Interface pipe", INTERFACE_DriverId, 0, 0, SendToClient, nullptr, ClientAddress, NothingToPump, OwnThread},
    {"Interface pipe", INTERFACE_DriverId, 0, 1, SendToClient, nullptr, ClientAddress, NothingToPump, OwnThread},
};

}  // namespace

uint32_t INTERFACE_InstallDriver() {
  if (!OBJSYS_InstallTransferDriver(&Drivers[0])) return 0;
  if (OBJSYS_InstallTransferDriver(&Drivers[1])) return 1;
  OBJSYS_RemoveTransferDriver(&Drivers[0]);
  return 0;
}

uint32_t INTERFACE_RemoveDriver() {
  const uint32_t first = OBJSYS_RemoveTransferDriver(&Drivers[0]);
  const uint32_t second = OBJSYS_RemoveTransferDriver(&Drivers[1]);
  return first && second;
}

uint32_t INTERFACE_Create(INTERFACE_Record *record) {
  record->Pipe = PLAT_CreatePipeInstance(INTERFACE_PipeName);
  if (!record->Pipe) {
    // Another engine of this user listens on the socket: it keeps serving the pipe's clients, and
    // this object stays without a pipe instance of its own.
    char path[256];
    if (PLAT_GetPipeError() == EADDRINUSE && PLAT_GetPipePath(INTERFACE_PipeName, path, sizeof path)) {
      GUI_StringClass message;
      message.AddString("INTERFACE_Create, Another engine serves the pipe on \"")
          .AddString(path)
          .AddString("\": this interface object does not serve it.\n");
      ERR_PushMessage(ERR_Warning, ERR_Administrator, message.GetData());
      return 1;
    }
    ERR_PushMessage(ERR_Error, ERR_Administrator, "INTERFACE_Create, Failed to create named pipe.\n");
    return 0;
  }
  Store(record->Running, 1);
  Store(record->Connected, 0);
  if (!SYNC_CreateThread(&record->Listener, INTERFACE_ListeningThread, 0, record)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "INTERFACE_Create, Failed to create listener thread.\n");
    PLAT_ClosePipeInstance(record->Pipe);
    record->Pipe = 0;
    return 0;
  }
  return 1;
}

uint32_t INTERFACE_Remove(INTERFACE_Record *record) {
  Store(record->Running, 0);
  if (!record->Pipe) return 1;
  // Running is cleared before Connected is read, and the listener sets Connected before it
  // reads Running: either the client is seen here and disconnected, or the listener sees the
  // stop and leaves.
  if (Load(record->Connected)) {
    PLAT_DisconnectPipe(record->Pipe);
    ERR_PushMessage(ERR_Warning, ERR_User, "INTERFACE_Remove, Client still connected.\n");
    // A listener that waits for the answer of its client's call stops waiting.
    if (const std::shared_ptr<Connection> connection = Find(record->Serial)) {
      std::lock_guard<std::mutex> guard(connection->Lock);
      connection->Answered.notify_all();
    }
  } else {
    PLAT_WakePipe(record->Pipe);
  }
  if (record->Listener.Handle) {
    SYNC_WaitThread(&record->Listener, nullptr);
    SYNC_RemoveThread(&record->Listener);
  }
  PLAT_ClosePipeInstance(record->Pipe);
  record->Pipe = 0;
  return 1;
}

uint32_t INTERFACE_ListeningThread(void *parameter) {
  INTERFACE_Record *record = static_cast<INTERFACE_Record *>(parameter);
  while (Load(record->Running)) {
    const uint32_t connected = PLAT_ConnectPipe(record->Pipe);
    Store(record->Connected, connected ? 1 : 0);
    if (!Load(record->Running)) break;
    if (!connected) {
      // A wait that failed is tried again after a pause, so that a lasting failure does not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    GUI_PrintColorDefine(0, Established);
    const std::shared_ptr<Connection> connection = Open(record);
    const uint32_t serial = record->Serial;
    do {
      OBJSYS_MethodBlock *block = nullptr;
      if (!INTERFACE_ReceiveBlock(record, &block)) continue;
      INTERFACE_CallBlock(record, block);
      MEM_FreeMem(&block);
    } while (Load(record->Connected));
    Close(connection, serial);
  }
  Store(record->Running, 1);
  return 1;
}

uint32_t INTERFACE_CallBlock(INTERFACE_Record *record, OBJSYS_MethodBlock *block) {
  const std::shared_ptr<Connection> connection = Find(record->Serial);
  if (!connection) return 0;
  // The call gets an id of the engine's and is made synchronously.
  const uint32_t syncId = NewSyncId();
  block->syncId = syncId;
  block->flags &= static_cast<uint8_t>(~OBJSYS_BlockAsync);
  if (block->flags & OBJSYS_BlockAnswer) {
    // A block marked as an answer answers the call that carries it: it goes back to the client
    // as it came, with the call's id.
    std::lock_guard<std::mutex> guard(connection->Lock);
    return WriteLocked(*connection, block);
  }
  {
    std::lock_guard<std::mutex> guard(connection->Lock);
    connection->Awaited = syncId;
    connection->Sent = false;
  }
  // The client is a program that has not logged in: its block runs at the user level at most,
  // as a call from another machine (the object system answers it to the client's id).
  if (OBJSYS_GetBlockLevel(block) < OBJSYS_LevelUser)
    block->flags = static_cast<uint8_t>((block->flags & ~OBJSYS_BlockLevelMask) | OBJSYS_LevelUser);
  OBJSYS_ObjectIdClass client = ClientId(record->Serial);
  const bool localOnly = OBJSYS_GetLocalOnlyMethod(block->nameHash) != nullptr;
  uint32_t result = OBJSYS_CallReceivedMethod(&record->Interface.Isp.Object, &client, block,
                                              OBJSYS_BlockHeaderSize + block->length, OBJSYS_LevelUser);
  // A method that only the engine itself may send is refused before any handler runs; the
  // client still gets its call's answer, as for any other refused call.
  if (localOnly) {
    OBJSYS_ValueBlock acknowledge = Acknowledge(syncId, 0);
    SendToClient(&acknowledge, &client, OBJSYS_TransferNormal);
    result = 0;
  }
  // A handler may leave its answer to another thread: the next block is read once the answer
  // has gone out, or after the time-out of a synchronous call, when the client gets the
  // acknowledge of a failed call in its place.
  std::unique_lock<std::mutex> guard(connection->Lock);
  connection->Answered.wait_for(guard, std::chrono::microseconds(OBJSYS_SyncTimeOut), [&] {
    return connection->Sent || !Load(record->Running) || !Load(record->Connected);
  });
  if (!connection->Sent && Load(record->Running) && Load(record->Connected)) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "No answer before time out.\n");
    const OBJSYS_ValueBlock acknowledge = Acknowledge(syncId, 0);
    WriteLocked(*connection, &acknowledge);
    result = 0;
  }
  connection->Awaited = 0;
  return result;
}

uint32_t INTERFACE_ReceiveBlock(INTERFACE_Record *record, OBJSYS_MethodBlock **block) {
  *block = nullptr;
  void *buffer = MEM_GetMem(OBJSYS_BlockHeaderSize);
  if (!buffer) {
    Report("Insufficient memory to receive block header.\n");
    return 0;
  }
  if (!ReadAll(record, static_cast<uint8_t *>(buffer), OBJSYS_BlockHeaderSize)) {
    MEM_FreeMem(&buffer);
    return 0;
  }
  const uint32_t length = static_cast<OBJSYS_MethodBlock *>(buffer)->length;
  if (length > INTERFACE_MaxPayload) {
    GUI_StringClass message;
    message.AddString("INTERFACE_ReceiveBlock, Block too large, ").AddUnsigned(length).AddString(" payload bytes.\n");
    Report(message.GetData());
    MEM_FreeMem(&buffer);
    EndConnection(record);
    return 0;
  }
  void *grown = MEM_ReGetMem(&buffer, OBJSYS_BlockHeaderSize + length);
  if (!grown) {
    // Its payload is still in the stream, which cannot be followed past it.
    Report("Insufficient memory to receive block header.\n");
    MEM_FreeMem(&buffer);
    EndConnection(record);
    return 0;
  }
  buffer = grown;
  if (!ReadAll(record, static_cast<uint8_t *>(buffer) + OBJSYS_BlockHeaderSize, length)) {
    MEM_FreeMem(&buffer);
    return 0;
  }
  *block = static_cast<OBJSYS_MethodBlock *>(buffer);
  return 1;
}

uint32_t INTERFACE_SendBlock(INTERFACE_Record *record, const OBJSYS_MethodBlock *block) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block);
  const uint32_t count = OBJSYS_BlockHeaderSize + block->length;
  for (uint32_t done = 0; done < count;) {
    uint32_t written = 0;
    if (!PLAT_WritePipe(record->Pipe, bytes + done, count - done, &written)) {
      INTERFACE_ErrorCheck(record, "INTERFACE_SendBlock");
      return 0;
    }
    done += written;
  }
  return 1;
}

uint32_t INTERFACE_ErrorCheck(INTERFACE_Record *record, const char *function) {
  const uint32_t code = PLAT_GetPipeError();
  switch (code) {
    case PLAT_PipeErrorEnded:
    case PLAT_PipeErrorInvalid:
      PLAT_DisconnectPipe(record->Pipe);
      [[fallthrough]];
    case PLAT_PipeErrorNoProcess:
      Store(record->Connected, 0);
      GUI_PrintColorDefine(0, Terminated);
      return 1;
    default: {
      GUI_StringClass message;
      message.AddString(function).AddString(", General error (").AddUnsigned(code).AddString(").\n");
      Report(message.GetData());
      return 0;
    }
  }
}
