// Helpers of the module-system tests.
#pragma once
#include "support/module_system.h"
#include <filesystem>
#include <string>

// Where the test modules in shared libraries are built.
std::string TestDll(const char *name);
// The kernel export's times-used count.
uint32_t KernelUses(const char *name);
