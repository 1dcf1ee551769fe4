// The module glue of a module that registers classes and methods with the object system: its
// class and method records and the start-up and clean-up entries that register and remove them.
//
// A module names its records once, in one of its source files, parents before the classes
// derived from them:
//
//   #include "modules/objsys/classes/classes.h"
//
//   MODULE_BEGIN_CLASSES
//     MODULE_CLASS(IspClass, "BaseClass")
//     MODULE_CLASS(IspInterfaceClass, "IspClass")
//   MODULE_END_CLASSES
//   MODULE_BEGIN_METHODS
//     MODULE_METHOD(IspClass, "Create", IspClass_Create, OBJSYS_LevelSystem)
//     MODULE_METHOD(IspInterfaceClass, "Startup", IspInterfaceClass_Startup, OBJSYS_LevelSystem)
//   MODULE_END_METHODS
//   MODULE_BEGIN_EXPORTS ... MODULE_END_EXPORTS   (or MODULE_NO_EXPORTS)
//   MODULE_DEFINE_CLASSES("isp", Startup, nullptr, Cleanup)
//   MODULE_PUBLISH_TABLES(ISP_GetModuleTables)   (declared in the module's header)
//
// A class without parent names "" as its parent. The descriptor's start-up entry prints
// "[isp] startup ...", registers the classes (parents first) and the methods, then runs the
// module's own start-up, and removes the classes again when that fails; its clean-up entry
// prints "[isp] cleanup ...", runs the module's own clean-up and removes the classes, derived
// classes first. MODULE_DEFINE_CLASSES_STEPS adds a step before everything else at start-up
// and one after everything else at clean-up (the object system makes and destroys its class
// list there). The own entries and steps may be null. Either block may be empty.
//
// Records are linked while the program's static objects are constructed, in the order in which
// they are written, each pushed in front of its list: a list runs from the record written last
// to the one written first.
#pragma once
#include <cstdint>
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/reply/reply.h"
#include "shared/module.h"

// One class of a module: its name and its parent's ("" for none).
struct MODULE_ClassRecord {
  const char *name;
  const char *parent;
  MODULE_ClassRecord *next;
};

// One method of one of the module's classes, at level 0 ("system") or 1 ("user").
struct MODULE_MethodRecord {
  const MODULE_ClassRecord *classRecord;
  const char *name;
  OBJSYS_MethodHandler handler;
  uint32_t level;
  MODULE_MethodRecord *next;
};

// What the shared start-up and clean-up steps need of a module; every field but the name may be
// null.
struct MODULE_ClassGlueRecord {
  const char *name;  // the module's name, also the source of the glue's messages
  MODULE_ClassRecord *const *classList;
  MODULE_MethodRecord *const *methodList;
  MODULE_Entry firstStep;            // runs before the classes are registered
  MODULE_Entry startup;              // the module's own start-up
  MODULE_Entry cleanup;              // the module's own clean-up
  MODULE_Entry lastStep;             // runs after the classes are removed
  const MODULE_SymbolNode *exports;  // the module's export table, in the order written
  uint32_t exportCount;
};

// Registers the records behind this one first, then this one; 1 only when every registration
// succeeded, and a failure does not stop the others. 1 for an empty list.
uint32_t MODULE_AddClassList(const MODULE_ClassRecord *record);
// Finds the class and adds the method, with the class list locked.
uint32_t MODULE_InstallClassMethod(const char *className, const char *methodName, OBJSYS_MethodHandler handler,
                                   uint32_t level);
// Installs every method of the list in list order, stopping at the first failure.
uint32_t MODULE_InstallMethodList(const MODULE_MethodRecord *record);
// Deletes every class of the list in list order (derived classes first), stopping at the first
// failure.
uint32_t MODULE_RemoveClassList(const MODULE_ClassRecord *record);
// The clean-up step of a module that put an object of its own into the tree ("~/Kernel"): runs
// the parent's DelObject for it as a command line through run (the shell's module entry), and
// skips the step, counting it as done, when a user removed the object already. The result of
// run, or 1 when skipped.
uint32_t MODULE_DelServiceObject(const char *path, uint32_t (*run)(const char *commandLine));
// The start-up step of a module that puts an object of its own into the tree: runs the add line
// through run and looks the object up by its path through find (the shell's two entries), writing
// its id to id. The shell answers 0 also when the add fails because an object of that name is
// there already, which is then taken: the look-up decides. When it misses, addFailed is reported
// if the add line failed, then getFailed, each as a "Critical error" at "Administrator" level
// from the caller's place, and the result is 0.
uint32_t MODULE_AddServiceObjectDefine(const char *commandLine, const char *path, uint32_t (*run)(const char *),
                                       uint32_t (*find)(OBJSYS_ObjectIdClass *, const char *), OBJSYS_ObjectIdClass *id,
                                       const char *addFailed, const char *getFailed, const char *file, uint16_t line,
                                       const char *function);
#define MODULE_AddServiceObject(commandLine, path, run, find, id, addFailed, getFailed)                         \
  MODULE_AddServiceObjectDefine((commandLine), (path), (run), (find), (id), (addFailed), (getFailed), __FILE__, \
                                (uint16_t)__LINE__, __func__)
// The module's start-up and clean-up behind its banners.
uint32_t MODULE_StartupClasses(const MODULE_ClassGlueRecord *glue);
uint32_t MODULE_CleanupClasses(const MODULE_ClassGlueRecord *glue);

// The class block: the list head and counter, then one record per MODULE_CLASS line.
#define MODULE_BEGIN_CLASSES                                                                      \
  namespace {                                                                                     \
  namespace MODULE_Glue {                                                                         \
  uint32_t MODULE_ClassCount = 0;                                                                 \
  MODULE_ClassRecord *MODULE_ClassList = nullptr;                                                 \
  MODULE_ClassRecord *MODULE_LinkClassNode(MODULE_ClassRecord *node, MODULE_ClassRecord **head) { \
    MODULE_ClassRecord *previous = *head;                                                         \
    *head = node;                                                                                 \
    MODULE_ClassCount++;                                                                          \
    return previous;                                                                              \
  }                                                                                               \
  struct MODULE_ClassNode {                                                                       \
    MODULE_ClassRecord record;                                                                    \
    MODULE_ClassNode(const char *name, const char *parent) : record{name, parent, nullptr} {      \
      record.next = MODULE_LinkClassNode(&record, &MODULE_ClassList);                             \
    }                                                                                             \
  };                                                                                              \
  }
#define MODULE_CLASS(className, parentName) \
  MODULE_Glue::MODULE_ClassNode MODULE_Class_##className{#className, parentName};
#define MODULE_END_CLASSES }

// The method block: the list head and counter, then one record per MODULE_METHOD line. The
// class is one of the module's MODULE_CLASS lines.
#define MODULE_BEGIN_METHODS                                                                                         \
  namespace {                                                                                                        \
  namespace MODULE_Glue {                                                                                            \
  uint32_t MODULE_MethodCount = 0;                                                                                   \
  MODULE_MethodRecord *MODULE_MethodList = nullptr;                                                                  \
  MODULE_MethodRecord *MODULE_LinkMethodNode(MODULE_MethodRecord *node, MODULE_MethodRecord **head) {                \
    MODULE_MethodRecord *previous = *head;                                                                           \
    *head = node;                                                                                                    \
    MODULE_MethodCount++;                                                                                            \
    return previous;                                                                                                 \
  }                                                                                                                  \
  struct MODULE_MethodNode {                                                                                         \
    MODULE_MethodRecord record;                                                                                      \
    MODULE_MethodNode(const MODULE_ClassNode &owner, const char *name, OBJSYS_MethodHandler handler, uint32_t level) \
        : record{&owner.record, name, handler, level, nullptr} {                                                     \
      record.next = MODULE_LinkMethodNode(&record, &MODULE_MethodList);                                              \
    }                                                                                                                \
  };                                                                                                                 \
  }
#define MODULE_METHOD(className, methodName, handler, accessLevel)                                                   \
  MODULE_Glue::MODULE_MethodNode MODULE_GLUE_NAME(MODULE_Method_, __COUNTER__){MODULE_Class_##className, methodName, \
                                                                               handler, accessLevel};
#define MODULE_GLUE_NAME(prefix, number) MODULE_GLUE_PASTE(prefix, number)
#define MODULE_GLUE_PASTE(prefix, number) prefix##number
#define MODULE_END_METHODS }

// The module's tables as one record, published under a name of the module's own
// ("SHL_GetModuleTables"), so that tests and benchmarks install the classes, methods and exports
// that ship and never a copy of them. Written after MODULE_DEFINE_CLASSES.
#define MODULE_PUBLISH_TABLES(functionName) \
  const MODULE_ClassGlueRecord *functionName() { return &MODULE_Glue::MODULE_ClassGlue; }

#define MODULE_DEFINE_CLASSES(moduleName, startupEntry, updateEntry, cleanupEntry) \
  MODULE_DEFINE_CLASSES_STEPS(moduleName, nullptr, startupEntry, updateEntry, cleanupEntry, nullptr)

#define MODULE_DEFINE_CLASSES_STEPS(moduleName, firstStep, startupEntry, updateEntry, cleanupEntry, lastStep) \
  namespace {                                                                                                 \
  namespace MODULE_Glue {                                                                                     \
  const MODULE_ClassGlueRecord MODULE_ClassGlue = {moduleName, &MODULE_ClassList,  &MODULE_MethodList,        \
                                                   firstStep,  startupEntry,       cleanupEntry,              \
                                                   lastStep,   MODULE_ExportNodes, MODULE_ExportNodeCount};   \
  uint32_t MODEXT_Startup() { return MODULE_StartupClasses(&MODULE_ClassGlue); }                              \
  uint32_t MODEXT_Cleanup() { return MODULE_CleanupClasses(&MODULE_ClassGlue); }                              \
  uint32_t MODULE_Startup() {                                                                                 \
    MODULE_PrintBanner(moduleName, "startup");                                                                \
    return MODEXT_Startup();                                                                                  \
  }                                                                                                           \
  uint32_t MODULE_Cleanup() {                                                                                 \
    MODULE_PrintBanner(moduleName, "cleanup");                                                                \
    return MODEXT_Cleanup();                                                                                  \
  }                                                                                                           \
  }                                                                                                           \
  }                                                                                                           \
  MODULE_DEFINE(moduleName, MODULE_Glue::MODULE_Startup, updateEntry, MODULE_Glue::MODULE_Cleanup)

// ---------------------------------------------------------------------------------------------
// The toolkit of class handlers: what every class's handlers share.
//
// A class's record is the object record with the class's own fields after it:
//
//   struct IspRecord : OBJSYS_ObjectRecord { uint32_t context; };
//
//   uint32_t IspClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
//                            OBJSYS_MethodBlock *block) {
//     return OBJSYS_CreateRecord(block, sizeof(IspRecord), "Insufficient memory for object.\n");
//   }
//   uint32_t IspClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
//                            OBJSYS_MethodBlock *block) {
//     return OBJSYS_RemoveRecord(block);
//   }
//   uint32_t IspClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
//                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
//     OBJSYS_CallParentClassMethod(object, source, classRecord, block);   // BaseClass's first
//     ...
//   }
//   uint32_t IspClass_Run(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
//                         OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
//     const OBJSYS_Words words(block);
//     if (!words.IsValid()) return 0;
//     if (words.Count() != 1)
//       return OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: Run Text\n"), 0;
//     ...
//   }
//
// Same machine: two ids name objects on the same machine when both are local ids, or when
// they carry the same driver id and the same six address bytes; the handle is not compared.
// Every test of "the same machine" (answers of synchronous calls, the machine table, kicks,
// log-ins, received files, equal ids) is OBJSYS_IsSameMachine of objectid.h.
// Parent calls: a handler that extends its parent class's version runs it with
// OBJSYS_CallParentClassMethod of callmth.h, passing on the class record it was given.
// Replies: OBJSYS_PrintDefine and its forms of reply.h.

// The words of a text on the heap (the list is large). OBJSYS_FreeWords wipes the copy of the
// text before the storage goes, since words may hold a password, and empties the pointer.
// Create returns null when memory is short, after the message "Insufficient memory for
// arguments." when report is nonzero.
OBJSYS_StringArray *OBJSYS_CreateWords(const char *text, uint32_t report);
void OBJSYS_FreeWords(OBJSYS_StringArray **array);

// The argument words of a handler's block (its text, "" when it has none) or of a text, freed
// and wiped with the holder. IsValid() is 0 when memory was short (reported, unless made quiet).
class OBJSYS_Words {
 public:
  explicit OBJSYS_Words(const OBJSYS_MethodBlock *block)
      : array_(OBJSYS_CreateWords(block != nullptr ? OBJSYS_GetBlockString(block) : nullptr, 1)) {}
  explicit OBJSYS_Words(const char *text, uint32_t report = 1) : array_(OBJSYS_CreateWords(text, report)) {}
  ~OBJSYS_Words() { OBJSYS_FreeWords(&array_); }
  OBJSYS_Words(const OBJSYS_Words &) = delete;
  OBJSYS_Words &operator=(const OBJSYS_Words &) = delete;

  uint32_t IsValid() const { return array_ != nullptr ? 1 : 0; }
  uint32_t Count() const { return array_ != nullptr ? array_->count : 0; }
  const char *operator[](uint32_t index) const { return array_->words[index]; }

 private:
  OBJSYS_StringArray *array_;
};

// The bodies of Create and Remove. Create puts a zeroed record of size bytes into the slot of the
// local Create block; without memory it reports text from the handler's place and returns 0.
// Remove frees the record of the Remove block's slot; 1.
uint32_t OBJSYS_CreateRecordDefine(OBJSYS_MethodBlock *block, uint32_t size, const char *file, uint16_t line,
                                   const char *function, const char *text);
uint32_t OBJSYS_RemoveRecordDefine(OBJSYS_MethodBlock *block, const char *file, uint16_t line);
#define OBJSYS_CreateRecord(block, size, text) \
  OBJSYS_CreateRecordDefine((block), (uint32_t)(size), __FILE__, (uint16_t)__LINE__, __func__, (text))
#define OBJSYS_RemoveRecord(block) OBJSYS_RemoveRecordDefine((block), __FILE__, (uint16_t)__LINE__)

// A method handler of a class, and the factory family of a class whose record is record: Create
// allocates it ("<className>_Create, Insufficient memory for object.\n" without memory), Remove
// frees it, MethodList lists the class's methods (OBJSYS_ListClassMethods of listing.h, which the
// file that defines the family includes).
#define OBJSYS_HANDLER(name)                                                                                \
  uint32_t name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, \
                OBJSYS_MethodBlock *block)
#define OBJSYS_DEFINE_FAMILY(className, record)                                                                \
  OBJSYS_HANDLER(className##_Create) {                                                                         \
    (void)object, (void)source, (void)classRecord;                                                             \
    return OBJSYS_CreateRecord(block, sizeof(record), #className "_Create, Insufficient memory for object.\n"); \
  }                                                                                                            \
  OBJSYS_HANDLER(className##_Remove) {                                                                         \
    (void)object, (void)source, (void)classRecord;                                                             \
    return OBJSYS_RemoveRecord(block);                                                                         \
  }                                                                                                            \
  OBJSYS_HANDLER(className##_MethodList) { return OBJSYS_ListClassMethods(object, source, classRecord, block); }
