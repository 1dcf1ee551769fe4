// The compiler's context "~/Isp/Compiler": the object in whose context the compiler side of the language evaluates its own texts.
#pragma once
#include <cstdint>

#include "modules/objsys/objectid/objectid.h"

// The id of "~/Isp/Compiler": all zero until the compiler's start-up step fills it. It keeps its
// value until the process ends; an id left over from a run that has been cleaned up names no
// object any more, and every look-up through it fails cleanly.
extern OBJSYS_ObjectIdClass ISP_CompilerContext;

// The compiler's second start-up step, run once "~/Isp" exists: adds the object "Compiler" of
// IspClass below it through the shell and keeps its id. 1; 0 after a critical error ("Failed to
// add Compiler object.\n" or "Failed to get Compiler object.\n").
uint32_t ISP_NewCompileStartup();
