// Object identifiers taken from the arguments of the object built-ins, with the built-ins' own reports.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

struct OBJSYS_ObjectRecord;

// Reads Object[Integer driver id, Real machine address, Integer handle] into *id. 1; 0 after
// "<name>, Object identifier is expected as argument.\n" for anything else, or "<name>, Invalid
// object identifier.\n" when the parts are missing, mistyped or followed by a fourth ("Error",
// "User", under the function's name).
uint32_t ISP_ObjectArgumentDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                  const ISP_Expression *argument, OBJSYS_ObjectIdClass *id);
#define ISP_ObjectArgument(name, argument, id) \
  ISP_ObjectArgumentDefine(__FILE__, (uint16_t)__LINE__, __func__, (name), (argument), (id))

// The live object of this machine that the id names (0xFFFFFFFF: the Root), through the handle
// table; null for an id of another machine and for a handle that names no live object.
OBJSYS_ObjectRecord *ISP_LocalObject(const OBJSYS_ObjectIdClass *id);

// "<name><text>" as an "Error" at level "User" under the function's name. 1.
uint32_t ISP_ObjectReportDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                const char *text);
#define ISP_ObjectReport(name, text) ISP_ObjectReportDefine(__FILE__, (uint16_t)__LINE__, __func__, (name), (text))
