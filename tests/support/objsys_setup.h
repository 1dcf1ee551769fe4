// The object system's core made by hand for tests and benchmarks: the class context and the
// call-method list, classes with their methods (a module's classes from the tables the module
// publishes, the test's own from rows), the base start-up with the "Root" base object, and a
// recording "Print" method. Every function returns 1 for success, 0 for failure, so that callers can assert.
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
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/login/login.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/module/objsys.h"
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

// 1 when the name is one of leaveOut.
inline bool ObjsysLeftOut(ObjsysNames leaveOut, const char *name) {
  for (const char *left : leaveOut)
    if (std::strcmp(left, name) == 0) return true;
  return false;
}

// Adds the methods to the class, all but those named in leaveOut, stopping at the first failure.
inline uint32_t ObjsysAddMethods(OBJSYS_ClassRecord *record, ObjsysMethods methods, ObjsysNames leaveOut = {}) {
  if (record == nullptr) return 0;
  for (const ObjsysMethod &m : methods)
    if (!ObjsysLeftOut(leaveOut, m.name) && !OBJSYS_AddMethod(record, m.name, m.handler, m.level)) return 0;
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

// Adds the methods that a module's tables give the class, in the order in which the module
// installs them, all but those named in leaveOut.
inline uint32_t ObjsysAddTableMethods(const MODULE_ClassGlueRecord *tables, const char *className,
                                      OBJSYS_ClassRecord *record, ObjsysNames leaveOut = {}) {
  if (tables == nullptr || record == nullptr || tables->methodList == nullptr) return 0;
  for (const MODULE_MethodRecord *m = *tables->methodList; m != nullptr; m = m->next) {
    if (std::strcmp(m->classRecord->name, className) != 0 || ObjsysLeftOut(leaveOut, m->name)) continue;
    if (!OBJSYS_AddMethod(record, m->name, m->handler, m->level)) return 0;
  }
  return 1;
}

// Registers a class of a module's tables under the parent they name, with its methods from the
// tables, all but those left out; *out, when given, gets the record.
inline uint32_t ObjsysAddTableClass(const MODULE_ClassGlueRecord *tables, const char *name,
                                    OBJSYS_ClassRecord **out = nullptr, ObjsysNames leaveOut = {}) {
  if (tables == nullptr || tables->classList == nullptr) return 0;
  const MODULE_ClassRecord *entry = *tables->classList;
  while (entry != nullptr && std::strcmp(entry->name, name) != 0) entry = entry->next;
  if (entry == nullptr) return 0;
  const char *parent = entry->parent != nullptr && entry->parent[0] != 0 ? entry->parent : nullptr;
  if (!OBJSYS_AddClass(name, parent)) return 0;
  OBJSYS_ClassRecord *record = ObjsysClass(name);
  if (out != nullptr) *out = record;
  return ObjsysAddTableMethods(tables, name, record, leaveOut);
}

// BaseClass with every method the object-system module gives it, but those left out.
inline uint32_t ObjsysAddBaseClass(OBJSYS_ClassRecord **out = nullptr, ObjsysNames leaveOut = {}) {
  return ObjsysAddTableClass(OBJSYS_GetModuleTables(), "BaseClass", out, leaveOut);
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
