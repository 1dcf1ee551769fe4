// What only the Kernel object's files share: the handlers of KernelClass, which the module's
// tables install.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

// Handlers of KernelClass; each reports its failures under its own name.
// Object life cycle.
uint32_t KernelClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t KernelClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t KernelClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t KernelClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
// Commands.
uint32_t KernelClass_FastExit(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_Exit(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t KernelClass_SetLogoText(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_SetLogoBitmap(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_PlayWave(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_StopWave(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_AddModule(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_DelModule(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_Exec(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t KernelClass_Echo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t KernelClass_Restart(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t KernelClass_Shell(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t KernelClass_Rem(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t KernelClass_Dos(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t KernelClass_Win(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t KernelClass_W9x(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t KernelClass_Wnt(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t KernelClass_Error(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
// Reports.
uint32_t KernelClass_ModuleDrvList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_ModuleList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_ObjectCount(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_ClassList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_Type(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t KernelClass_MessageStack(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_MessageLevel(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t KernelClass_MemoryInfo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
