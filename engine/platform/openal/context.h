// The OpenAL context of a device made current for the calling thread alone, so that the units
// that play through OpenAL (wave output, the sound devices) and other users of the library keep
// theirs; a scope puts back the thread's context from before it, so scopes nest. Without the
// thread-local extension the process-wide context is set. Also the buffer names that a queue
// reuses.
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <vector>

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

// A buffer name for the current context: the last of the spares, or a new one; 0 when OpenAL
// could not make one.
inline ALuint TakeBuffer(std::vector<ALuint> &spares) {
  if (!spares.empty()) {
    const ALuint name = spares.back();
    spares.pop_back();
    return name;
  }
  ALuint name = 0;
  alGetError();
  alGenBuffers(1, &name);
  return alGetError() == AL_NO_ERROR ? name : 0;
}

}  // namespace platopenal
