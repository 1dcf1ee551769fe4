// The object system's core made by hand for tests and benchmarks: the class context and the
// call-method list, classes with their methods (the module's own rows for BaseClass, RootClass,
// MachineClass and NetworkClass), the base start-up with the "Root" base object, and a recording
// "Print" method. Every function returns 1 for success, 0 for failure, so that callers can assert.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/login/login.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/root/root.h"

struct ObjsysMethod {
  const char *name;
  OBJSYS_MethodHandler handler;
  uint32_t level;
};
typedef std::initializer_list<ObjsysMethod> ObjsysMethods;
typedef std::initializer_list<const char *> ObjsysNames;

// The methods each class of the object-system module registers, at their levels.
inline const ObjsysMethods BaseClassMethods = {
    {"Create", BaseClass_Create, OBJSYS_LevelSystem},
    {"Startup", BaseClass_Startup, OBJSYS_LevelSystem},
    {"Update", BaseClass_Update, OBJSYS_LevelSystem},
    {"Cleanup", BaseClass_Cleanup, OBJSYS_LevelSystem},
    {"Remove", BaseClass_Remove, OBJSYS_LevelSystem},
    {"GetObjectId", BaseClass_GetObjectId, OBJSYS_LevelSystem},
    {"GetMethod", BaseClass_GetMethod, OBJSYS_LevelSystem},
    {"AddObject", BaseClass_AddObject, OBJSYS_LevelUser},
    {"DelObject", BaseClass_DelObject, OBJSYS_LevelUser},
    {"DelChildren", BaseClass_DelChildren, OBJSYS_LevelUser},
    {"Name", BaseClass_Name, OBJSYS_LevelUser},
    {"MethodList", BaseClass_MethodList, OBJSYS_LevelUser},
    {"ObjectList", BaseClass_ObjectList, OBJSYS_LevelUser},
    {"MemoryUsageSnapshot", BaseClass_MemoryUsageSnapshot, OBJSYS_LevelUser},
    {"MemoryUsage", BaseClass_MemoryUsage, OBJSYS_LevelUser},
    {"MemoryList", BaseClass_MemoryList, OBJSYS_LevelUser},
};
inline const ObjsysMethods RootClassMethods = {
    {"Create", RootClass_Create, OBJSYS_LevelSystem},
    {"Remove", RootClass_Remove, OBJSYS_LevelSystem},
    {"Startup", RootClass_Startup, OBJSYS_LevelSystem},
    {"Cleanup", RootClass_Cleanup, OBJSYS_LevelSystem},
    {"GetObjectId", RootClass_GetObjectId, OBJSYS_LevelSystem},
    {"AddObject", RootClass_AddObject, OBJSYS_LevelSystem},
    {"DelObject", RootClass_DelObject, OBJSYS_LevelSystem},
    {"AddMachine", RootClass_AddMachine, OBJSYS_LevelSystem},
    {"DelMachine", RootClass_DelMachine, OBJSYS_LevelSystem},
    {"SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem},
    {"CheckIn", RootClass_CheckIn, OBJSYS_LevelSystem},
    {"CheckOut", RootClass_CheckOut, OBJSYS_LevelSystem},
    {"Name", RootClass_Name, OBJSYS_LevelSystem},
    {"MethodList", RootClass_MethodList, OBJSYS_LevelUser},
    {"Refresh", RootClass_Refresh, OBJSYS_LevelUser},
    {"Ping", RootClass_Ping, OBJSYS_LevelUser},
    {"LogIn", RootClass_LogIn, OBJSYS_LevelUser},
    {"LogOut", RootClass_LogOut, OBJSYS_LevelUser},
    {"Kick", RootClass_Kick, OBJSYS_LevelUser},
    {"ObjectList", RootClass_ObjectList, OBJSYS_LevelUser},
    {"AddShortCut", RootClass_AddShortCut, OBJSYS_LevelUser},
    {"DelShortCut", RootClass_DelShortCut, OBJSYS_LevelUser},
    {"ShortCutList", RootClass_ShortCutList, OBJSYS_LevelUser},
};
inline const ObjsysMethods MachineClassMethods = {
    {"Create", MachineClass_Create, OBJSYS_LevelSystem},
    {"Remove", MachineClass_Remove, OBJSYS_LevelSystem},
    {"Startup", MachineClass_Startup, OBJSYS_LevelSystem},
    {"Cleanup", MachineClass_Cleanup, OBJSYS_LevelSystem},
    {"Echo", MachineClass_Echo, OBJSYS_LevelSystem},
    {"Name", MachineClass_Name, OBJSYS_LevelUser},
    {"MethodList", MachineClass_MethodList, OBJSYS_LevelUser},
};
inline const ObjsysMethods NetworkClassMethods = {
    {"Startup", NetworkClass_Startup, OBJSYS_LevelSystem},
    {"Cleanup", NetworkClass_Cleanup, OBJSYS_LevelSystem},
    {"MethodList", NetworkClass_MethodList, OBJSYS_LevelUser},
    {"DriverList", NetworkClass_DriverList, OBJSYS_LevelUser},
    {"Access", NetworkClass_Access, OBJSYS_LevelUser},
    {"SetPassword", NetworkClass_SetPassword, OBJSYS_LevelUser},
    {"UnSetPassword", NetworkClass_UnSetPassword, OBJSYS_LevelUser},
    {"PutFile", NetworkClass_PutFile, OBJSYS_LevelUser},
    {"CreateFile", NetworkClass_CreateFile, OBJSYS_LevelSystem},
    {"WriteFile", NetworkClass_WriteFile, OBJSYS_LevelSystem},
    {"CloseFile", NetworkClass_CloseFile, OBJSYS_LevelSystem},
    {"SetFileBuffer", NetworkClass_SetFileBuffer, OBJSYS_LevelUser},
};

// The class list and the pending synchronous-call list, and their removal.
inline uint32_t ObjsysCreateCore() { return OBJSYS_CreateClassContext() && OBJSYS_CreateCallMethod(); }
inline uint32_t ObjsysDestroyCore() {
  const uint32_t calls = OBJSYS_CleanupCallMethod();
  return OBJSYS_DestroyClassContext() && calls;
}

// The registered class of that name, or null.
inline OBJSYS_ClassRecord *ObjsysClass(const char *name) {
  OBJSYS_ClassRecord *record = nullptr;
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  return OBJSYS_GetClass(&guard, name, &record) ? record : nullptr;
}

// Adds the methods to the class, all but those named in leaveOut, stopping at the first failure.
inline uint32_t ObjsysAddMethods(OBJSYS_ClassRecord *record, ObjsysMethods methods, ObjsysNames leaveOut = {}) {
  if (record == nullptr) return 0;
  for (const ObjsysMethod &m : methods) {
    bool left = false;
    for (const char *name : leaveOut) left = left || std::strcmp(name, m.name) == 0;
    if (!left && !OBJSYS_AddMethod(record, m.name, m.handler, m.level)) return 0;
  }
  return 1;
}

// Registers the class under parent (null for none) with its methods; *out, when given, gets the
// record.
inline uint32_t ObjsysAddClass(const char *name, const char *parent, ObjsysMethods methods = {},
                               OBJSYS_ClassRecord **out = nullptr, ObjsysNames leaveOut = {}) {
  if (!OBJSYS_AddClass(name, parent)) return 0;
  OBJSYS_ClassRecord *record = ObjsysClass(name);
  if (out != nullptr) *out = record;
  return ObjsysAddMethods(record, methods, leaveOut);
}

// BaseClass with every method the module gives it, but those left out.
inline uint32_t ObjsysAddBaseClass(OBJSYS_ClassRecord **out = nullptr, ObjsysNames leaveOut = {}) {
  return ObjsysAddClass("BaseClass", nullptr, BaseClassMethods, out, leaveOut);
}

// Runs the method of the object's class chain (BaseClass's without an object) with the text,
// from no caller at system level.
inline uint32_t ObjsysCall(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
  OBJSYS_ClassRecord *start = object != nullptr ? object->classRecord : OBJSYS_GetBaseClass();
  return OBJSYS_CallLocalClassStringMethod(object, nullptr, start, method, text, 0, 0);
}

// The base start-up, then the base object "Root"; *root, when given, gets it.
inline uint32_t ObjsysStartBase(OBJSYS_ObjectRecord **root = nullptr) {
  if (!OBJSYS_StartupBase() || !ObjsysCall(nullptr, "AddObject", "Root BaseClass")) return 0;
  if (root != nullptr) *root = OBJSYS_GetRootBaseObject();
  return OBJSYS_GetRootBaseObject() != nullptr;
}
// Deletes "Root" with everything below it and cleans the base up.
inline uint32_t ObjsysStopBase() {
  const uint32_t deleted = ObjsysCall(nullptr, "DelObject", "Root");
  return OBJSYS_CleanupBase() && deleted;
}

// A recording "Print" method: the texts replied to its object, one per call, "(no text)" for a
// block without text. Safe to call from several threads.
inline std::mutex &RecordedLock() {
  static std::mutex lock;
  return lock;
}
inline std::vector<std::string> &RecordedPrints() {
  static std::vector<std::string> texts;
  return texts;
}
inline uint32_t RecordingPrint(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  std::lock_guard<std::mutex> guard(RecordedLock());
  RecordedPrints().push_back(text != nullptr ? text : "(no text)");
  return 1;
}
// Every recorded text in order, joined.
inline std::string RecordedText() {
  std::lock_guard<std::mutex> guard(RecordedLock());
  std::string all;
  for (const std::string &text : RecordedPrints()) all += text;
  return all;
}
inline void ClearRecorded() {
  std::lock_guard<std::mutex> guard(RecordedLock());
  RecordedPrints().clear();
}
