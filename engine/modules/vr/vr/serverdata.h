// The leading part of every scene server object: the scriptable object's record, then the server's own data; the class levels' blocks follow it (member.h).
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/objectid/objectid.h"

// The ids of a server object's clients in the order they connected; it carries its own lock,
// taken through the array's access guards, since a client may connect from another thread while
// the frame thread sends.
typedef MEM_ArrayClass<OBJSYS_ObjectIdClass> SRV_ClientList;

struct ServerClass_Record {
  IspInterfaceClass_Record Interface;
  uint32_t HasRemoteClient;  // 1 while a client on another machine is listed
  SRV_ClientList *Clients;   // made by Startup, deleted by Cleanup; null outside that time
};
