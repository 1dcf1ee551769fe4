// Fuzz target: the interface's block reader, fed arbitrary bytes by a client on a real pipe
// connection (a Unix socket) that then closes. The reader must hand out exactly the whole blocks
// that a plain reading of the bytes finds, never a block above the payload limit, and end the
// connection at the first header that states more than the limit or when the bytes run out.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/intrface/intrface.h"

namespace {

INTERFACE_Record *record = nullptr;

// Messages off at every level (each would be written to the log file), a runtime directory of
// the run's own that goes when the run ends, and one pipe instance.
void Start() {
  static std::filesystem::path directory;
  char pattern[] = "/tmp/fuzz_interface_receive_XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  directory = pattern;
  std::filesystem::current_path(directory);
  setenv("XDG_RUNTIME_DIR", pattern, 1);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
  FILE_Startup();
  ERR_Startup();
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  record = static_cast<INTERFACE_Record *>(calloc(1, sizeof(INTERFACE_Record)));
  record->Pipe = PLAT_CreatePipeInstance(INTERFACE_PipeName);
  if (!record->Pipe) abort();
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size > 1 << 16) return 0;
  const int client = PLAT_OpenPipeClient(INTERFACE_PipeName);
  Check(client >= 0);
  Check(PLAT_ConnectPipe(record->Pipe) == 1);
  Check(send(client, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size));
  shutdown(client, SHUT_WR);
  record->Connected = 1;

  size_t at = 0;
  while (record->Connected) {
    OBJSYS_MethodBlock *block = nullptr;
    const uint32_t got = INTERFACE_ReceiveBlock(record, &block);
    // What a plain reading finds at this place.
    const bool wholeHeader = size - at >= OBJSYS_BlockHeaderSize;
    uint32_t length = 0;
    if (wholeHeader) memcpy(&length, data + at + 4, 4);
    const bool whole = wholeHeader && length <= INTERFACE_MaxPayload && size - at - OBJSYS_BlockHeaderSize >= length;
    if (got) {
      Check(block != nullptr && whole && block->length == length);
      Check(memcmp(block, data + at, OBJSYS_BlockHeaderSize + length) == 0);
      at += OBJSYS_BlockHeaderSize + length;
      MEM_FreeMem(&block);
    } else {
      Check(block == nullptr && !whole);
    }
  }
  close(client);
  // The end of the connection printed a line: the text buffer lets it go, so that nothing an
  // input made outlives it (libFuzzer's per-input leak check counts on that).
  GUI_Cleanup();
  return 0;
}
