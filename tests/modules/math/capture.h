// Collects what the engine prints while a test step runs: the output callbacks where the text
// output offers them, and the standard error stream, where its least form prints.
#pragma once
#include "kernel/gui/gui.h"
#include <gtest/gtest.h>
#include <string>

uint32_t GUI_InstallCallBack(GUI_OutputCallback callback) __attribute__((weak));
uint32_t GUI_RemoveCallBack(GUI_OutputCallback callback) __attribute__((weak));

class PrintCapture {
 public:
  PrintCapture() {
    collected().clear();
    testing::internal::CaptureStderr();
    hooked_ = GUI_InstallCallBack && GUI_RemoveCallBack && GUI_InstallCallBack(&collect);
  }
  // Everything printed since construction; the capture ends.
  std::string text() {
    if (hooked_) GUI_RemoveCallBack(&collect);
    hooked_ = false;
    const std::string err = testing::internal::GetCapturedStderr();
    return collected().empty() ? err : collected();
  }

 private:
  static std::string &collected() {
    static std::string s;
    return s;
  }
  static uint32_t collect(const char *text, uint32_t) {
    collected() += text;
    return 1;
  }
  bool hooked_ = false;
};

inline int countOf(const std::string &haystack, const std::string &needle) {
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}
