// The recording double of the sound unit: the log of calls, the failures a test asks for, and a
// backend that plays nothing and lists the test's devices.
#include "platform/sound/recorder.h"

#include <map>

#include "platform/sound/internal.h"

namespace {

// Keeps one process-wide state behind its own lock: the log, the failures by call name and the
// device names. The sound core asks Recording at the start of a call and hands the call's text to
// Record, which logs it and looks up a failure. The backend entries accept everything and make no
// sound; Install switches the core to them and Remove switches it back.
struct RecorderState {
  std::mutex Lock;  // the log's own: calls are logged before the unit's lock is taken
  bool Installed = false;
  std::vector<std::string> Calls;
  std::map<std::string, PLAT_SoundResult> Failures;
  std::vector<std::string> Devices;
};

RecorderState &State() {
  static RecorderState state;
  return state;
}

void List(std::vector<std::string> *devices, std::string *defaultDevice) {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  *devices = state.Devices;
  *defaultDevice = state.Devices.empty() ? std::string() : state.Devices.front();
}
// These entries report success without touching the record, so Native stays null and Position
// moves only when the core sets it.
PLAT_SoundResult Done(platsound::Device *) { return DS_OK; }
void Nothing(platsound::Device *) {}
PLAT_SoundResult Made(platsound::Buffer *) { return DS_OK; }
void Dropped(platsound::Buffer *) {}
void Cursors(platsound::Buffer *buffer, uint32_t *play, uint32_t *write) { *play = *write = buffer->Position; }

}  // namespace

const platsound::Backend platsound::RecorderBackend = {
    .List = List,
    .Open = Done,
    .Close = Nothing,
    .CreateBuffer = Made,
    .DestroyBuffer = Dropped,
    .Play = Made,
    .Stop = Dropped,
    .Cursors = Cursors,
    .ApplyBuffer = Dropped,
    .ApplyListener = Nothing,
    .Commit = Nothing,
};

bool platsound::Recording() {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.Installed;
}

PLAT_SoundResult platsound::Record(const std::string &call) {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  state.Calls.push_back(call);
  // The name ends at the first parenthesis: "Buffer.Play(0, 0, 1)" is looked up as "Buffer.Play".
  const auto failure = state.Failures.find(call.substr(0, call.find('(')));
  return failure == state.Failures.end() ? DS_OK : failure->second;
}

void PLAT_SoundRecorderInstall(const std::vector<std::string> &devices) {
  {
    RecorderState &state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    state.Installed = true;
    state.Calls.clear();
    state.Failures.clear();
    state.Devices = devices;
  }
  // Done after the block has let go of the log's lock: SetBackend takes the unit's lock, and an
  // enumeration holds that one while List takes the log's. Nesting them the other way round here
  // could deadlock.
  platsound::SetBackend(&platsound::RecorderBackend);
}

void PLAT_SoundRecorderRemove() {
  {
    RecorderState &state = State();
    std::lock_guard<std::mutex> guard(state.Lock);
    // The log is left as it is, so it can still be read after the removal.
    state.Installed = false;
    state.Failures.clear();
  }
  platsound::SetBackend(nullptr);
}

std::vector<std::string> PLAT_SoundRecorderCalls() {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.Calls;
}

void PLAT_SoundRecorderClear() {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  state.Calls.clear();
}

void PLAT_SoundRecorderFail(const std::string &call, PLAT_SoundResult result) {
  RecorderState &state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (result == DS_OK)
    state.Failures.erase(call);
  else
    state.Failures[call] = result;
}
