// What the binding's units share of the member tables: the script functions ClassInfo and StartupObject and the member finder of symbol evaluation.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/intrface.h"

// StartupObject[]: every member of the context object's table under CSetDataMethod set to its
// default, in table order; the call becomes Null. 1.
uint32_t ISP_EvaluateStartupObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
// ClassInfo["name"]: the list of Rule[HoldPattern[member], Member[owner, value]] of the class.
uint32_t ISP_EvaluateClassInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// Lets symbol evaluation find the members of an object's class, and stops it. 1.
uint32_t ISP_InstallMemberFinder();
uint32_t ISP_RemoveMemberFinder();
