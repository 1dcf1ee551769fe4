// A kernel module system started in-process in a temporary working directory, with every
// printed text captured.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

class ModuleSystem : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Everything printed since the last call, then forgets it.
  std::string Take();
  std::filesystem::path dir;
  std::filesystem::path previous;
};

// Where the test modules in shared libraries are built.
std::string TestDll(const char *name);
// The kernel export's times-used count.
uint32_t KernelUses(const char *name);
