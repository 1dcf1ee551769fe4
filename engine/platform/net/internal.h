// Shared steps of the net unit: the calling thread's error code, and what the socket calls tell
// the asynchronous selection (a receive, accept or full send re-arms its event; a connect or
// listen starts the watch that fits it; an accepted socket takes over its listener's selection).
#pragma once
#include "platform/net/net.h"

namespace platnet {

void SetError(int32_t code);

enum : uint32_t { RearmRead = 1, RearmAccept = 2, RearmWrite = 4 };
void Rearm(PLAT_Socket socket, uint32_t what);
void ConnectStarted(PLAT_Socket socket);
void ListenStarted(PLAT_Socket socket);
void InheritSelection(PLAT_Socket listener, PLAT_Socket accepted);
// Drops the socket's selection before the socket is closed.
void ForgetSelection(PLAT_Socket socket);

}  // namespace platnet
