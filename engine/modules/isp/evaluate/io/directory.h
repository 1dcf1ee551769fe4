// Directories and printing for scripts: Directory, SetDirectory, FileNames, FileType, Print and System.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// The directory that relative names are taken in on this thread: the script directory inside a
// file being evaluated, else the process's current directory. A new text that the caller frees;
// null after the allocator's report.
char *ISP_GetEvaluationDirectory();

uint32_t ISP_EvaluateDirectory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateSetDirectory(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateFileNames(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateFileType(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluatePrint(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateSystem(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
