// Link: the interface data block of a link, the path of its target object, and its member table, shared by the server and its clients.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/vr/vr/member.h"

#pragma pack(push, 1)
struct LinkInterfaceData {
  char Target[VR_StringSize];  // path of the target object; empty: no target
};
#pragma pack(pop)
static_assert(sizeof(LinkInterfaceData) == 256);
static_assert(offsetof(LinkInterfaceData, Target) == 0);

// Short name, member, family, default text, notify: in the order of installation.
#define LINK_MEMBERS(X) X(Link, Target, String, "\"\"", Notify)

// The class's parent is ServerClass (not MaterialServerClass, under whose unit its own lies).
extern const VR_InterfaceTable LinkInterface;
