// What the sound unit's core and its backends share: the records of devices and buffers with
// the settings they hold, the unit's lock, the backend's entry points and the recorder's log.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace platsound {

struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A secondary buffer's 3-D settings, as in force and as deferred.
struct Settings3D {
  uint32_t Mode = DS3DMODE_NORMAL;
  uint32_t Inside = DS3D_MAXCONEANGLE, Outside = DS3D_MAXCONEANGLE;
  int32_t OutsideVolume = 0;
  float MinDistance = 1.0f, MaxDistance = 1.0e9f;
  Vector Position;
  Vector ConeOrientation{0.0f, 0.0f, 1.0f};
};
// The bits of the deferred settings that wait for the commit.
enum : uint32_t {
  Pending3DMode = 0x01,
  Pending3DCone = 0x02,
  Pending3DOutside = 0x04,
  Pending3DMin = 0x08,
  Pending3DMax = 0x10,
  Pending3DPosition = 0x20,
  Pending3DOrientation = 0x40
};

struct ListenerSettings {
  Vector Position;
  Vector Front{0.0f, 0.0f, 1.0f};
  Vector Top{0.0f, 1.0f, 0.0f};
  float Doppler = 1.0f;
};
enum : uint32_t { PendingListenerPosition = 0x1, PendingListenerOrientation = 0x2, PendingListenerDoppler = 0x4 };

struct Device;
struct Backend;

struct Buffer {
  Device *Owner = nullptr;
  bool Primary = false;
  uint32_t Flags = 0;
  PLAT_WaveFormat Format{};  // a secondary buffer's; the primary's as last set
  std::vector<uint8_t> Ring;
  uint32_t Usable = 0;   // the ring's whole frames, in bytes
  uint32_t Handles = 0;  // live handles of the buffer and of its interfaces
  bool Playing = false;
  bool Looping = false;
  uint32_t Position = 0;  // the play cursor while the buffer does not play
  int32_t Volume = 0;
  uint32_t Frequency = 0;  // 0: the format's own
  bool Locked = false;
  uint8_t *LockFirst = nullptr, *LockSecond = nullptr;
  uint32_t LockFirstBytes = 0, LockSecondBytes = 0;
  Settings3D Current, Pending;
  uint32_t PendingMask = 0;
  void *Native = nullptr;  // the backend's own
};

struct Device {
  const Backend *Via = nullptr;  // the backend that opened it
  std::string Identifier;  // empty for the default device
  bool Default = true;
  uint32_t Level = 0;
  PLAT_Window Window = 0;
  std::vector<Buffer *> Buffers;  // the primary buffer among them once made
  Buffer *Primary = nullptr;
  ListenerSettings Listener, PendingListener;
  uint32_t ListenerPending = 0;
  bool Closing = false;  // set, under the lock, once the device's handles are gone
  void *Native = nullptr;
};

// The unit's lock: held around every change of the records and every backend call but Close.
std::mutex &Lock();

// A backend. Every entry but List and Close runs with the unit's lock held.
struct Backend {
  // The devices' names in the backend's order, and the default device's name.
  void (*List)(std::vector<std::string> *devices, std::string *defaultDevice);
  // Opens the device of the record's identifier; DS_OK or a failure.
  PLAT_SoundResult (*Open)(Device *device);
  // Frees what Open and CreateBuffer made, once no handle of the device is left (without the
  // unit's lock: the backend may wait for threads of its own that take it).
  void (*Close)(Device *device);
  // A secondary buffer's playing part.
  PLAT_SoundResult (*CreateBuffer)(Buffer *buffer);
  void (*DestroyBuffer)(Buffer *buffer);
  // Starts playing from Position (or, for a buffer that plays, takes up a change of Looping).
  PLAT_SoundResult (*Play)(Buffer *buffer);
  // Stops, leaving the play cursor in Position.
  void (*Stop)(Buffer *buffer);
  // The cursors of a playing buffer.
  void (*Cursors)(Buffer *buffer, uint32_t *play, uint32_t *write);
  // Applies what the buffer's record holds in force (volume, frequency, 3-D settings).
  void (*ApplyBuffer)(Buffer *buffer);
  // Applies the listener in force, and with it every buffer of the device (a listener that
  // moves changes what the buffers' distances do).
  void (*ApplyListener)(Device *device);
  // The same for the commit: every setting of the device takes effect together.
  void (*Commit)(Device *device);
};
extern const Backend OpenAlBackend;
extern const Backend RecorderBackend;
// The backend of the devices made from now on (OpenAL unless the recorder is installed).
void SetBackend(const Backend *backend);

// The recorder: whether it is installed, and the call's log line with the result it is made to
// give (DS_OK when the call goes on).
bool Recording();
PLAT_SoundResult Record(const std::string &call);

}  // namespace platsound
