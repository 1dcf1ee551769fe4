// The method records of a server class with members, written once per class in the module's records (server.cpp), after the class's MODULE_CLASS line.
#pragma once
#include "modules/objsys/classes/classes.h"
#include "modules/vr/server/member.h"

// Create, Remove and MethodList of any server class.
#define SRV_OBJECT_PROTOCOL_METHODS(C)                                \
  MODULE_METHOD(C, "Create", C##_Create, OBJSYS_LevelSystem)          \
  MODULE_METHOD(C, "Remove", C##_Remove, OBJSYS_LevelSystem)          \
  MODULE_METHOD(C, "MethodList", C##_MethodList, OBJSYS_LevelUser)

// Then one member message per member (level 0), UpdateAllData (level 1) and Startup.
#define SRV_MEMBER_METHOD(S, M, F, D, N) MODULE_METHOD(S##ServerClass, #M, S##ServerClass_##M, OBJSYS_LevelSystem)
#define SRV_MEMBER_CLASS_METHODS(S, LIST)                                                      \
  SRV_OBJECT_PROTOCOL_METHODS(S##ServerClass)                                                  \
  LIST(SRV_MEMBER_METHOD)                                                                      \
  MODULE_METHOD(S##ServerClass, "UpdateAllData", S##ServerClass_UpdateAllData, OBJSYS_LevelUser) \
  MODULE_METHOD(S##ServerClass, "Startup", S##ServerClass_Startup, OBJSYS_LevelSystem)

// An answer method "Get<M>" (level 0), after the class's other records.
#define SRV_ANSWER_METHOD(S, M) MODULE_METHOD(S##ServerClass, "Get" #M, S##ServerClass_Answer##M, OBJSYS_LevelSystem)
