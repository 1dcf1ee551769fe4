// A bounded wait for an event a test needs: a flag, a count, a line in a log.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

// Polls the condition every few milliseconds; true as soon as it holds, false when it still does
// not after the limit. The default bound is one that a machine loaded at several times its core
// count still keeps.
inline bool WaitFor(const std::function<bool()> &condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testwait
