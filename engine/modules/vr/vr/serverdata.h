// The leading part of every scene server object: the scriptable object's record, then the server's own data; the class levels' blocks follow it (member.h).
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/objectid/objectid.h"

// The ids of a server object's clients in the order they connected; it carries its own lock,
// taken through the array's access guards, since a client may connect from another thread while
// the frame thread sends.
typedef MEM_ArrayClass<OBJSYS_ObjectIdClass> SRV_ClientList;

// A copy of a short client list that the walks which send read without taking the list's lock:
// the list's length and, while it has at most SRV_QuickClients entries, its ids as 32-bit words.
// Written under the list's lock at every change; Change is odd while it is being written.
enum : uint32_t { SRV_QuickClients = 4 };
struct SRV_QuickClientList {
  std::atomic<uint32_t> Change;
  std::atomic<uint32_t> Count;
  std::atomic<uint32_t> Words[SRV_QuickClients * 3];
};

struct ServerClass_Record {
  IspInterfaceClass_Record Interface;
  uint32_t HasRemoteClient;  // 1 while a client on another machine is listed
  SRV_ClientList *Clients;   // made by Startup, deleted by Cleanup; null outside that time
  SRV_QuickClientList Quick;  // zero-filled by Create: no clients
  // The storage of the client list while there is one.
  alignas(SRV_ClientList) unsigned char ClientStorage[sizeof(SRV_ClientList)];
};
