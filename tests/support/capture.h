// Collects what the engine prints while a test step runs, through an output callback, from any
// thread: each print with its colour, in the order printed.
#pragma once
#include "kernel/gui/gui.h"
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PrintCapture {
 public:
  PrintCapture() {
    clear();
    GUI_InstallCallBack(&collect);
  }
  ~PrintCapture() { stop(); }
  PrintCapture(const PrintCapture &) = delete;
  PrintCapture &operator=(const PrintCapture &) = delete;

  // Everything printed since construction (or the last clear), joined.
  std::string text() const {
    std::lock_guard<std::mutex> guard(lock());
    std::string all;
    for (const auto &print : prints()) all += print.second;
    return all;
  }
  // The prints one by one.
  std::vector<std::string> pieces() const {
    std::lock_guard<std::mutex> guard(lock());
    std::vector<std::string> texts;
    for (const auto &print : prints()) texts.push_back(print.second);
    return texts;
  }
  // Every print as "colour:text", joined.
  std::string colouredText() const {
    std::lock_guard<std::mutex> guard(lock());
    std::string all;
    for (const auto &print : prints()) all += std::to_string(print.first) + ":" + print.second;
    return all;
  }
  bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
  void clear() {
    std::lock_guard<std::mutex> guard(lock());
    prints().clear();
  }
  // Ends the capture early.
  void stop() {
    if (hooked_) GUI_RemoveCallBack(&collect);
    hooked_ = false;
  }

 private:
  static std::mutex &lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::pair<uint32_t, std::string>> &prints() {
    static std::vector<std::pair<uint32_t, std::string>> p;
    return p;
  }
  static uint32_t collect(const char *text, uint32_t colour) {
    std::lock_guard<std::mutex> guard(lock());
    prints().emplace_back(colour, text != nullptr ? text : "");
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
