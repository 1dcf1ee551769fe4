// Collects what the engine prints while a test step runs, through an output callback.
#pragma once
#include "kernel/gui/gui.h"
#include <string>

class PrintCapture {
 public:
  PrintCapture() {
    collected().clear();
    GUI_InstallCallBack(&collect);
  }
  ~PrintCapture() { stop(); }
  PrintCapture(const PrintCapture &) = delete;
  PrintCapture &operator=(const PrintCapture &) = delete;

  // Everything printed since construction (or the last clear).
  const std::string &text() const { return collected(); }
  void clear() { collected().clear(); }
  // Ends the capture early.
  void stop() {
    if (hooked_) GUI_RemoveCallBack(&collect);
    hooked_ = false;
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
  bool hooked_ = true;
};

// Everything printed through the text output while f runs.
template <class F>
std::string Printed(F f) {
  PrintCapture capture;
  f();
  return capture.text();
}

inline int countOf(const std::string &haystack, const std::string &needle) {
  int n = 0;
  for (size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}
