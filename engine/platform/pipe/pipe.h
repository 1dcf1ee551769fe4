// The named pipes of the interface objects over Unix domain sockets: a pipe name stands for a
// socket in the user's runtime directory, instances of one name share its listening socket,
// and each instance serves one client at a time with blocking reads and writes.
//
// A call that fails returns 0 and leaves its error code for PLAT_GetPipeError on the calling
// thread: the codes below for the ends of a connection, an errno value for anything else.
#pragma once
#include <cstdint>

// An instance of a pipe, 0 for none.
typedef uint32_t PLAT_Pipe;

enum : uint32_t {
  PLAT_PipeErrorEnded = 109,     // the client closed its end, or the server end was disconnected
  PLAT_PipeErrorInvalid = 230,   // no such instance, or no client on it
  PLAT_PipeErrorNoProcess = 233, // the connection broke (reset, broken pipe)
  PLAT_PipeErrorWoken = 995      // the wait for a client was woken
};

// The socket that stands for a pipe name "//./pipe/<name>": "$XDG_RUNTIME_DIR/<name>" or,
// without an absolute runtime directory, "/tmp/<name>-<uid>/socket". 1 with the path cut to
// the buffer, 0 for a name of another form or a path that does not fit a socket address.
uint32_t PLAT_GetPipePath(const char *name, char *path, uint32_t size);

// A new instance of the pipe. The first instance of a name makes its socket (mode 0600, in a
// directory of mode 0700 where the unit makes the directory) and listens; the others share it;
// the socket file goes with the last. A file already there is replaced only when it is a socket
// of this user that nobody listens on. 0 on failure.
PLAT_Pipe PLAT_CreatePipeInstance(const char *name);
// Closes the instance (a client on it is disconnected first). Nothing else may use the
// instance meanwhile. 1, or 0 for no such instance.
uint32_t PLAT_ClosePipeInstance(PLAT_Pipe pipe);

// Waits for a client: 1 once one is connected to the instance. A client of another user id is
// closed at once and the wait goes on. 0 when PLAT_WakePipe woke the wait (PLAT_PipeErrorWoken)
// or the wait failed.
uint32_t PLAT_ConnectPipe(PLAT_Pipe pipe);
// Wakes the instance's wait for a client from another thread, or the next one that begins. 1.
uint32_t PLAT_WakePipe(PLAT_Pipe pipe);
// Ends the connection of the instance's client from any thread: the client sees its end, and a
// read or write that waits on the instance returns with PLAT_PipeErrorEnded. 1, or 0 (error
// PLAT_PipeErrorInvalid) when no client is connected.
uint32_t PLAT_DisconnectPipe(PLAT_Pipe pipe);

// Reads at most count bytes, waiting for the first: 1 with *read above 0, else 0.
uint32_t PLAT_ReadPipe(PLAT_Pipe pipe, void *buffer, uint32_t count, uint32_t *read);
// Writes at most count bytes, waiting at most 5 seconds for room: 1 with *written above 0,
// else 0.
uint32_t PLAT_WritePipe(PLAT_Pipe pipe, const void *data, uint32_t count, uint32_t *written);

uint32_t PLAT_GetPipeError();

// The client side: a connection to the pipe's socket as a descriptor of the caller's, or -1
// (error in PLAT_GetPipeError); closed with PLAT_ClosePipeClient.
int32_t PLAT_OpenPipeClient(const char *name);
void PLAT_ClosePipeClient(int32_t client);

// The user id a client must have, the process's effective one unless a test sets another; -1
// goes back to the effective one.
void PLAT_SetPipePeerUser(int64_t uid);
