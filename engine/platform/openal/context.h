// The OpenAL context of a device made current for the calling thread alone, so that the units
// that play through OpenAL (wave output, the sound devices) and other users of the library keep
// theirs; a scope puts back the thread's context from before it, so scopes nest. Without the
// thread-local extension the process-wide context is set.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

namespace platopenal {

class ContextScope {
 public:
  explicit ContextScope(ALCcontext *context) {
    const Entries &entries = Get();
    if (entries.Set) {
      Previous = entries.Current ? entries.Current() : nullptr;
      entries.Set(context);
    } else {
      alcMakeContextCurrent(context);
    }
  }
  ~ContextScope() {
    if (Get().Set) Get().Set(Previous);
  }
  ContextScope(const ContextScope &) = delete;
  ContextScope &operator=(const ContextScope &) = delete;

 private:
  struct Entries {
    ALCboolean(ALC_APIENTRY *Set)(ALCcontext *) = nullptr;
    ALCcontext *(ALC_APIENTRY *Current)() = nullptr;
  };
  static const Entries &Get() {
    static const Entries entries = [] {
      Entries found;
      if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
        found.Set = (ALCboolean(ALC_APIENTRY *)(ALCcontext *))alcGetProcAddress(nullptr, "alcSetThreadContext");
        found.Current = (ALCcontext * (ALC_APIENTRY *)()) alcGetProcAddress(nullptr, "alcGetThreadContext");
      }
      return found;
    }();
    return entries;
  }
  ALCcontext *Previous = nullptr;
};

}  // namespace platopenal
