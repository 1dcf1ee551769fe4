// The kernel's module system started in-process in a temporary working directory, with every
// printed text captured in Printed.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "support/temp_dir.h"
#include <memory>

class ModuleSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("module_system", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    dir = temp->Dir();
    FILE_Startup();
    ERR_Startup();
    GUI_InstallCallBack(Capture);
    ASSERT_EQ(EXT_Startup(), 1u);
    Printed.clear();
  }
  void TearDown() override {
    EXPECT_EQ(EXT_Cleanup(), 1u) << Printed;
    GUI_RemoveCallBack(Capture);
    ERR_Cleanup();
    FILE_Cleanup();
    temp.reset();
  }
  // Everything printed since the last call, then forgets it.
  std::string Take() {
    std::string text = Printed;
    Printed.clear();
    return text;
  }

  std::string &Printed = Text();
  std::unique_ptr<TempDir> temp;
  std::filesystem::path dir;

 private:
  static std::string &Text() {
    static std::string text;
    return text;
  }
  static uint32_t Capture(const char *text, uint32_t) {
    Text() += text;
    return 1;
  }
};
