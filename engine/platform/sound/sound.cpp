// The sound unit's core: the handles of devices, buffers and their interfaces, the checks of
// every call, the rings behind Lock and Unlock, and the 3-D settings in force and deferred; the
// backend plays what the records hold.
#include "platform/sound/sound.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "platform/handles/handles.h"
#include "platform/sound/internal.h"

namespace platsound {

// Turns the public sound calls into checked changes of Device and Buffer records. A typical call
// is offered to the recorder, checks its arguments, takes the unit's lock, resolves its handle by
// kind in one shared slot table, changes the record and has the device's backend apply it. The
// handles of a buffer, its listener and its 3-D interface point to the same Buffer record, which
// lives until the last of them or the device is released. Deferred 3-D settings wait in the
// records until the listener's commit.
std::mutex &Lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace platsound

namespace {

using namespace platsound;

enum : uint8_t { KindDevice = 1, KindBuffer, KindListener, Kind3D };

// One entry of the handle table. Object is a Device for KindDevice and a Buffer for the other
// three kinds, so Kind has to be tested before the cast. The slot does not own the object.
struct Slot {
  uint16_t Generation = 1;
  bool Used = false;
  uint8_t Kind = 0;
  void *Object = nullptr;
};

// Used with the unit's lock held. A growing vector moves its elements, so a Slot pointer must not
// be kept across the making of another handle.
std::vector<Slot> &Slots() {
  static std::vector<Slot> slots;
  return slots;
}

// Returns a reference to the pointer so that SetBackend can assign through it. A device copies the
// pointer into Via when it is made and is not affected by a later change.
const Backend *&Active() {
  static const Backend *active = &OpenAlBackend;
  return active;
}

// The log texts of the recorder: integers in decimal, flags in hexadecimal, floats as printf's
// %g writes them (a zero of either sign as 0), texts quoted (null as "null"), formats as their
// six numbers.
struct Hex {
  // A type of its own, so that overload resolution picks the hexadecimal text: Hex{18} gives
  // "0x12", while a plain 18 gives "18".
  uint32_t Value;
};
std::string Arg(uint32_t v) { return std::to_string(v); }
std::string Arg(int32_t v) { return std::to_string(v); }
std::string Arg(Hex v) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", v.Value);
  return text;
}
std::string Arg(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v == 0.0f ? 0.0 : (double)v);
  return text;
}
std::string Arg(const char *v) { return v ? "\"" + std::string(v) + "\"" : "null"; }
// A stereo 16-bit format at 22050 Hz reads "{1, 2, 22050, 88200, 4, 16}".
std::string Arg(const PLAT_WaveFormat *f) {
  if (!f) return "none";
  return "{" + Arg((uint32_t)f->FormatTag) + ", " + Arg((uint32_t)f->Channels) + ", " + Arg(f->SamplesPerSec) + ", " +
         Arg(f->AvgBytesPerSec) + ", " + Arg((uint32_t)f->BlockAlign) + ", " + Arg((uint32_t)f->BitsPerSample) + "}";
}
template <class... Args>
std::string CallText(const char *name, Args... args) {
  // The fold over the comma operator runs from left to right, so the arguments appear in call
  // order: "Buffer.Play" with 0, 0 and 1 gives "Buffer.Play(0, 0, 1)". Without arguments the
  // parentheses stay empty.
  std::string text = std::string(name) + "(";
  bool first = true;
  ((text += (first ? "" : ", ") + Arg(args), first = false), ...);
  return text + ")";
}

// The first line of every call: logged while the recorder is installed, which may make it fail.
#define PLATSOUND_RECORD(...)                                                 \
  if (Recording()) {                                                          \
    const PLAT_SoundResult injected = Record(CallText(__VA_ARGS__));          \
    if (injected != DS_OK) return injected;                                   \
  }

// Returns 0 when the table gives no slot; the object then still belongs to the caller, who has to
// free it.
uint32_t NewHandle(uint8_t kind, void *object) {
  Slot *slot = nullptr;
  const uint32_t handle = plathandles::Allocate(Slots(), &slot);
  if (handle) {
    slot->Kind = kind;
    slot->Object = object;
  }
  return handle;
}

// A handle of another kind counts as unknown. A listener handle passed where a buffer handle is
// expected is refused, although both lead to a Buffer record.
Slot *Find(uint32_t handle, uint8_t kind) {
  Slot *slot = plathandles::FindIn(Slots(), handle);
  return slot && slot->Kind == kind ? slot : nullptr;
}

Device *DeviceOf(uint32_t handle) {
  Slot *slot = Find(handle, KindDevice);
  return slot ? (Device *)slot->Object : nullptr;
}

Buffer *BufferOf(uint32_t handle, uint8_t kind) {
  Slot *slot = Find(handle, kind);
  return slot ? (Buffer *)slot->Object : nullptr;
}

// A new handle of a buffer or one of its interfaces; 0 when no slot is left.
uint32_t NewBufferHandle(Buffer *buffer, uint8_t kind) {
  const uint32_t handle = NewHandle(kind, buffer);
  // Counted only when a slot was made, so that Handles matches the number of slots
  // ReleaseBufferHandle will give back.
  if (handle) buffer->Handles++;
  return handle;
}

// Frees the buffer's record once its last handle is gone.
void DestroyBuffer(Buffer *buffer) {
  Device *device = buffer->Owner;
  // The record has to leave the device's list before it is deleted: the commit, the listener's
  // changes and the OpenAL service thread walk that list.
  for (size_t i = 0; i < device->Buffers.size(); i++)
    if (device->Buffers[i] == buffer) {
      device->Buffers.erase(device->Buffers.begin() + (std::ptrdiff_t)i);
      break;
    }
  if (buffer->Primary) {
    // A primary buffer has no part in the backend. With the pointer cleared, the next request for
    // a primary buffer makes a new record.
    device->Primary = nullptr;
  } else {
    if (buffer->Playing) device->Via->Stop(buffer);
    device->Via->DestroyBuffer(buffer);
  }
  delete buffer;
}

PLAT_SoundResult ReleaseBufferHandle(uint32_t handle, uint8_t kind) {
  Slot *slot = Find(handle, kind);
  if (!slot) return DSERR_INVALIDPARAM;
  // The pointer is read before the slot is released. With a buffer handle and a 3-D handle open,
  // releasing the first takes Handles from 2 to 1 and the sound plays on; releasing the second
  // frees the record.
  Buffer *buffer = (Buffer *)slot->Object;
  plathandles::Release(slot);
  if (--buffer->Handles == 0) DestroyBuffer(buffer);
  return DS_OK;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(float x, float y, float z) { return Finite(x) && Finite(y) && Finite(z); }
bool ValidApply(uint32_t apply) { return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED; }

// A format that a secondary buffer can play: PCM, one or two channels of 8 or 16 bits.
bool PlayableFormat(const PLAT_WaveFormat *f) {
  // The block size must agree with the other fields: two channels of 16 bits need 2 * 16 / 8 = 4
  // bytes. AvgBytesPerSec is not looked at, and a null format is refused.
  return f && f->FormatTag == 1 && (f->Channels == 1 || f->Channels == 2) &&
         (f->BitsPerSample == 8 || f->BitsPerSample == 16) && f->SamplesPerSec >= DSBFREQUENCY_MIN &&
         f->SamplesPerSec <= DSBFREQUENCY_MAX && f->BlockAlign == f->Channels * f->BitsPerSample / 8;
}

// Takes the deferred settings into those in force.
void MergePending(Buffer *b) {
  // Only fields whose bit is set are copied, because the rest of Pending may hold defaults or
  // values from an earlier commit. A mask of 0x28 is Pending3DMin and Pending3DPosition, so the
  // minimum distance and the position change and nothing else does.
  const uint32_t m = b->PendingMask;
  if (m & Pending3DMode) b->Current.Mode = b->Pending.Mode;
  if (m & Pending3DCone) b->Current.Inside = b->Pending.Inside, b->Current.Outside = b->Pending.Outside;
  if (m & Pending3DOutside) b->Current.OutsideVolume = b->Pending.OutsideVolume;
  if (m & Pending3DMin) b->Current.MinDistance = b->Pending.MinDistance;
  if (m & Pending3DMax) b->Current.MaxDistance = b->Pending.MaxDistance;
  if (m & Pending3DPosition) b->Current.Position = b->Pending.Position;
  if (m & Pending3DOrientation) b->Current.ConeOrientation = b->Pending.ConeOrientation;
  b->PendingMask = 0;
}
void MergePending(Device *d) {
  // The listener's counterpart; front and top share a bit, so the pair is always taken over
  // together.
  const uint32_t m = d->ListenerPending;
  if (m & PendingListenerPosition) d->Listener.Position = d->PendingListener.Position;
  if (m & PendingListenerOrientation)
    d->Listener.Front = d->PendingListener.Front, d->Listener.Top = d->PendingListener.Top;
  if (m & PendingListenerDoppler) d->Listener.Doppler = d->PendingListener.Doppler;
  d->ListenerPending = 0;
}

// A setting deferred to the device's next commit (written into the pending record, its bit set in
// the mask) or taken at once (the current record, the bit cleared, then applied).
template <class Record, class Set, class Apply>
PLAT_SoundResult Settle(uint32_t apply, uint32_t bit, Record &pending, Record &current, uint32_t &mask, Set set,
                        Apply now) {
  // A deferred value reaches neither the current record nor the backend. Deferring the same
  // setting again overwrites the waiting value, so the last one before the commit counts.
  if (apply == DS3D_DEFERRED) {
    set(pending);
    mask |= bit;
    return DS_OK;
  }
  set(current);
  // Without this, an older deferred value of the same setting would replace the new one at the
  // next commit.
  mask &= ~bit;
  now();
  return DS_OK;
}

// Sets a listener setting in force (and drops a deferred value of it) or defers it; the same for
// a 3-D buffer's setting.
template <class Set>
PLAT_SoundResult SetListener(PLAT_SoundListener listener, uint32_t apply, uint32_t bit, Set set) {
  std::lock_guard<std::mutex> guard(Lock());
  // A listener handle leads to the primary buffer, but the settings belong to that buffer's
  // device, so all listener handles of a device work on the same listener.
  Buffer *primary = BufferOf(listener, KindListener);
  if (!primary) return DSERR_INVALIDPARAM;
  Device *device = primary->Owner;
  return Settle(apply, bit, device->PendingListener, device->Listener, device->ListenerPending, set,
                [device] { device->Via->ApplyListener(device); });
}

template <class Set>
PLAT_SoundResult Set3D(PLAT_Sound3DBuffer handle, uint32_t apply, uint32_t bit, Set set) {
  std::lock_guard<std::mutex> guard(Lock());
  // The settings live in the buffer's record, so several 3-D handles of a buffer share its values
  // and its pending mask. Taking one at once applies this buffer alone.
  Buffer *buffer = BufferOf(handle, Kind3D);
  if (!buffer) return DSERR_INVALIDPARAM;
  return Settle(apply, bit, buffer->Pending, buffer->Current, buffer->PendingMask, set,
                [buffer] { buffer->Owner->Via->ApplyBuffer(buffer); });
}

// The secondary buffer of a handle, with the lock held; null for none or for a primary buffer.
Buffer *SecondaryOf(PLAT_SoundBuffer handle, PLAT_SoundResult *result) {
  // The two refusals differ: an unknown handle gives DSERR_INVALIDPARAM, a primary buffer
  // DSERR_UNSUPPORTED.
  Buffer *buffer = BufferOf(handle, KindBuffer);
  *result = !buffer ? DSERR_INVALIDPARAM : buffer->Primary ? DSERR_UNSUPPORTED : DS_OK;
  return *result == DS_OK ? buffer : nullptr;
}

// Runs the step on the secondary buffer of the handle under the unit's lock; without one, the
// lookup's result.
template <class Step>
PLAT_SoundResult OnSecondary(PLAT_SoundBuffer handle, Step step) {
  // The lock is held for the whole step and is not recursive, so a step must not call a public
  // sound function or anything else that takes it.
  std::lock_guard<std::mutex> guard(Lock());
  PLAT_SoundResult result = DS_OK;
  Buffer *record = SecondaryOf(handle, &result);
  return record ? step(record) : result;
}

// A control of a secondary buffer: refused without its capability or out of its range, else
// stored and handed to the backend.
template <class T>
PLAT_SoundResult SetControl(PLAT_SoundBuffer handle, uint32_t capability, bool inRange, T Buffer::*field, T value) {
  return OnSecondary(handle, [&](Buffer *record) -> PLAT_SoundResult {
    // The capability is checked before the range: a volume out of range on a buffer made without
    // DSBCAPS_CTRLVOLUME gives DSERR_CONTROLUNAVAIL. A refusal leaves the field as it was.
    if (!(record->Flags & capability)) return DSERR_CONTROLUNAVAIL;
    if (!inRange) return DSERR_INVALIDPARAM;
    record->*field = value;
    record->Owner->Via->ApplyBuffer(record);
    return DS_OK;
  });
}

}  // namespace

// Null selects OpenAL. The pointer is stored here and in every device made afterwards, so the
// backend must outlive them.
void platsound::SetBackend(const Backend *backend) {
  std::lock_guard<std::mutex> guard(Lock());
  Active() = backend ? backend : &OpenAlBackend;
}

PLAT_SoundResult PLAT_SoundEnumerate(PLAT_SoundEnumCallback callback, void *context) {
  PLATSOUND_RECORD("Sound.Enumerate");
  if (!callback) return DSERR_INVALIDPARAM;
  std::vector<std::string> devices;
  std::string defaultDevice;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // The lock covers the listing alone. The callbacks run without it, so a callback may itself
    // call the unit, for example to create the device it is shown.
    Active()->List(&devices, &defaultDevice);
  }
  // The default device comes first, with a null identifier, which PLAT_SoundCreate takes as the
  // default. It is named again in the loop if the backend lists it. A callback that returns false
  // ends the enumeration, and the result is still DS_OK.
  if (!callback(nullptr, defaultDevice.c_str(), "default", context)) return DS_OK;
  for (const std::string &name : devices)
    if (!callback(name.c_str(), name.c_str(), "openal", context)) break;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundCreate(const char *identifier, PLAT_SoundDevice *device) {
  PLATSOUND_RECORD("Device.Create", identifier);
  if (!device) return DSERR_INVALIDPARAM;
  *device = 0;
  std::lock_guard<std::mutex> guard(Lock());
  Device *record = new (std::nothrow) Device;
  if (!record) return DSERR_OUTOFMEMORY;
  record->Via = Active();
  // Only a null identifier means the default device; an empty text is passed on as a name.
  record->Default = identifier == nullptr;
  record->Identifier = identifier ? identifier : "";
  // The handle is made before the device is opened, so running out of slots leaves nothing in the
  // backend to undo.
  const uint32_t handle = NewHandle(KindDevice, record);
  if (!handle) {
    delete record;
    return DSERR_OUTOFMEMORY;
  }
  // The OpenAL backend starts its service thread in here. That thread first waits for the unit's
  // lock, which this call holds until it returns.
  const PLAT_SoundResult opened = record->Via->Open(record);
  if (opened != DS_OK) {
    // The slot goes before the record, so that no handle is left pointing to freed memory.
    plathandles::Release(Find(handle, KindDevice));
    delete record;
    return opened;
  }
  *device = handle;
  return DS_OK;
}

// Keeps the level and the window in the record without telling the backend. The level must lie
// between DSSCL_NORMAL and DSSCL_WRITEPRIMARY.
PLAT_SoundResult PLAT_SoundSetCooperativeLevel(PLAT_SoundDevice device, PLAT_Window window, uint32_t level) {
  PLATSOUND_RECORD("Device.SetCooperativeLevel", level);
  std::lock_guard<std::mutex> guard(Lock());
  Device *record = DeviceOf(device);
  if (!record || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
  record->Level = level;
  record->Window = window;
  return DS_OK;
}

// Releases the device with everything made from it, whatever the number of handles still open on
// its buffers. The work is split in two: the handles and buffers go under the lock, the backend's
// device after it.
PLAT_SoundResult PLAT_SoundRelease(PLAT_SoundDevice device) {
  PLATSOUND_RECORD("Device.Release");
  Device *record = nullptr;
  {
    std::lock_guard<std::mutex> guard(Lock());
    record = DeviceOf(device);
    if (!record) return DSERR_INVALIDPARAM;
    // Ends the service thread's loop the next time it tests the flag, which it does with the lock
    // held.
    record->Closing = true;
    for (Slot &slot : Slots()) {
      if (!slot.Used) continue;
      // Reads the buffer's owner through the slot, so the handles must be released before the
      // buffers are deleted below. Buffer, listener and 3-D handles the caller still holds are
      // unknown from here on.
      const bool mine = slot.Kind == KindDevice ? slot.Object == record : ((Buffer *)slot.Object)->Owner == record;
      if (mine) plathandles::Release(&slot);
    }
    // Frees the buffers itself, as DestroyBuffer would erase entries from the list this loop is
    // walking.
    for (Buffer *buffer : record->Buffers) {
      if (!buffer->Primary) {
        if (buffer->Playing) record->Via->Stop(buffer);
        record->Via->DestroyBuffer(buffer);
      }
      delete buffer;
    }
    record->Buffers.clear();
    record->Primary = nullptr;
  }
  // Runs without the lock: the OpenAL backend joins its service thread here, and that thread needs
  // the lock to wake and see Closing. No other call can reach the record, since its handles are
  // gone.
  record->Via->Close(record);
  delete record;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundCreateBuffer(PLAT_SoundDevice device, const PLAT_SoundBufferDesc *desc,
                                        PLAT_SoundBuffer *buffer) {
  // Logged before the checks, so a null description has to be printable: it appears as "0x0, 0,
  // none".
  PLATSOUND_RECORD("Device.CreateSoundBuffer", Hex{desc ? desc->Flags : 0}, desc ? desc->BufferBytes : 0,
                   desc ? desc->Format : nullptr);
  if (!buffer || !desc || desc->Size != PLAT_SoundBufferDescSize) return DSERR_INVALIDPARAM;
  *buffer = 0;
  std::lock_guard<std::mutex> guard(Lock());
  Device *owner = DeviceOf(device);
  if (!owner) return DSERR_INVALIDPARAM;
  const bool primary = (desc->Flags & DSBCAPS_PRIMARYBUFFER) != 0;
  if (primary) {
    if (desc->BufferBytes != 0 || desc->Format) return DSERR_INVALIDPARAM;
    // A device has at most one primary buffer. Asking again gives another handle to the same
    // record, to be released on its own.
    if (owner->Primary) {
      *buffer = NewBufferHandle(owner->Primary, KindBuffer);
      if (!*buffer) return DSERR_OUTOFMEMORY;
      // Flags only add up: a later request with DSBCAPS_CTRL3D makes the listener available
      // through the earlier handles too.
      owner->Primary->Flags |= desc->Flags;
      return DS_OK;
    }
  } else {
    if (!PlayableFormat(desc->Format)) return DSERR_BADFORMAT;
    if (desc->BufferBytes < DSBSIZE_MIN || desc->BufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    if ((desc->Flags & DSBCAPS_LOCHARDWARE) && (desc->Flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
  }
  Buffer *record = new (std::nothrow) Buffer;
  if (!record) return DSERR_OUTOFMEMORY;
  record->Owner = owner;
  record->Primary = primary;
  record->Flags = desc->Flags;
  if (!primary) {
    record->Format = *desc->Format;
    try {
      // Silence: the midpoint of 8-bit samples, zero for 16-bit ones.
      record->Ring.assign(desc->BufferBytes, record->Format.BitsPerSample == 8 ? 0x80 : 0x00);
    } catch (const std::bad_alloc &) {
      delete record;
      return DSERR_OUTOFMEMORY;
    }
    // The backend plays whole frames only: 1002 bytes with 4-byte frames give 1002 - 2 = 1000
    // usable bytes. The ring keeps its 1002 bytes for locking and for GetCaps. This comes before
    // CreateBuffer because the OpenAL backend sizes its pieces by Usable.
    record->Usable = desc->BufferBytes - desc->BufferBytes % record->Format.BlockAlign;
    const PLAT_SoundResult made = owner->Via->CreateBuffer(record);
    if (made != DS_OK) {
      delete record;
      return made;
    }
  }
  const uint32_t handle = NewBufferHandle(record, KindBuffer);
  if (!handle) {
    // Undoes CreateBuffer directly; the record is not in the device's list yet, so there is
    // nothing to erase.
    if (!primary) owner->Via->DestroyBuffer(record);
    delete record;
    return DSERR_OUTOFMEMORY;
  }
  owner->Buffers.push_back(record);
  if (primary) owner->Primary = record;
  // Gives the new source the record's starting volume, frequency and 3-D settings.
  if (!primary) owner->Via->ApplyBuffer(record);
  *buffer = handle;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundBufferGetListener(PLAT_SoundBuffer buffer, PLAT_SoundListener *listener) {
  PLATSOUND_RECORD("Buffer.QueryListener");
  if (!listener) return DSERR_INVALIDPARAM;
  *listener = 0;
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record) return DSERR_INVALIDPARAM;
  // The listener is reached only through a primary buffer made with DSBCAPS_CTRL3D. Each query
  // counts as a further handle, which keeps the primary buffer's record alive even when the buffer
  // handle is released first.
  if (!record->Primary || !(record->Flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  *listener = NewBufferHandle(record, KindListener);
  return *listener ? DS_OK : DSERR_OUTOFMEMORY;
}

PLAT_SoundResult PLAT_SoundBufferGet3D(PLAT_SoundBuffer buffer, PLAT_Sound3DBuffer *buffer3d) {
  PLATSOUND_RECORD("Buffer.Query3DBuffer");
  if (!buffer3d) return DSERR_INVALIDPARAM;
  *buffer3d = 0;
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record) return DSERR_INVALIDPARAM;
  // The reverse of the listener's condition: secondary buffers only. The channel count is not
  // tested, so a stereo buffer gets the interface and keeps its settings, but the OpenAL backend
  // plays it unplaced.
  if (record->Primary || !(record->Flags & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  *buffer3d = NewBufferHandle(record, Kind3D);
  return *buffer3d ? DS_OK : DSERR_OUTOFMEMORY;
}

PLAT_SoundResult PLAT_SoundBufferSetFormat(PLAT_SoundBuffer buffer, const PLAT_WaveFormat *format) {
  PLATSOUND_RECORD("Buffer.SetFormat", format);
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record || !format) return DSERR_INVALIDPARAM;
  // A secondary buffer's format is fixed when it is made, as its usable size and the backend's
  // pieces are derived from it.
  if (!record->Primary) return DSERR_INVALIDCALL;
  if (format->FormatTag != 1 || format->Channels == 0 || format->BitsPerSample == 0 || format->SamplesPerSec == 0)
    return DSERR_BADFORMAT;
  // Only recorded: the backend is not told, and the check above accepts more than PlayableFormat
  // does, such as six channels.
  record->Format = *format;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundBufferGetCaps(PLAT_SoundBuffer buffer, PLAT_SoundBufferCaps *caps) {
  PLATSOUND_RECORD("Buffer.GetCaps");
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record || !caps || caps->Size != PLAT_SoundBufferCapsSize) return DSERR_INVALIDPARAM;
  // Whatever location was asked for, the buffer is reported as a software one.
  caps->Flags = (record->Flags & ~(DSBCAPS_LOCHARDWARE | DSBCAPS_LOCDEFER)) | DSBCAPS_LOCSOFTWARE;
  // The ring's full size, including bytes after the last whole frame; 0 for a primary buffer,
  // which has no ring.
  caps->BufferBytes = (uint32_t)record->Ring.size();
  caps->UnlockTransferRate = 0;
  caps->PlayCpuOverhead = 0;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundBufferPlay(PLAT_SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags) {
  PLATSOUND_RECORD("Buffer.Play", reserved, priority, flags);
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record || reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
  // Set before the backend's Play, which reads it. On a buffer that already plays, this is how a
  // repeated call turns looping on or off.
  record->Looping = (flags & DSBPLAY_LOOPING) != 0;
  if (record->Primary) {
    record->Playing = true;
    return DS_OK;
  }
  const bool was = record->Playing;
  record->Playing = true;
  const PLAT_SoundResult played = record->Owner->Via->Play(record);
  // Puts the old flag back, so a failed call on a stopped buffer leaves it stopped.
  if (played != DS_OK) record->Playing = was;
  return played;
}

PLAT_SoundResult PLAT_SoundBufferStop(PLAT_SoundBuffer buffer) {
  PLATSOUND_RECORD("Buffer.Stop");
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record) return DSERR_INVALIDPARAM;
  // Stop leaves the play cursor in Position, where the next Play goes on; stopping does not
  // rewind. A buffer that is not playing skips the backend and keeps its Position.
  if (!record->Primary && record->Playing) record->Owner->Via->Stop(record);
  record->Playing = false;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundBufferGetCurrentPosition(PLAT_SoundBuffer buffer, uint32_t *play, uint32_t *write) {
  PLATSOUND_RECORD("Buffer.GetCurrentPosition");
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *record = BufferOf(buffer, KindBuffer);
  if (!record) return DSERR_INVALIDPARAM;
  // A stopped buffer reports its Position for both cursors. With OpenAL, asking for the cursors
  // also services the buffer, so one that has just played to its end is marked stopped here and
  // reports 0.
  uint32_t p = record->Position, w = record->Position;
  if (record->Primary)
    p = w = 0;
  else if (record->Playing)
    record->Owner->Via->Cursors(record, &p, &w);
  if (play) *play = p;
  if (write) *write = w;
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundBufferSetCurrentPosition(PLAT_SoundBuffer buffer, uint32_t position) {
  PLATSOUND_RECORD("Buffer.SetCurrentPosition", position);
  return OnSecondary(buffer, [&](Buffer *record) -> PLAT_SoundResult {
    if (position >= record->Ring.size()) return DSERR_INVALIDPARAM;
    // Rounded down to a whole frame: 1003 with 4-byte frames becomes 1000.
    const uint32_t aligned = position - position % record->Format.BlockAlign;
    if (!record->Playing) {
      record->Position = aligned;
      return DS_OK;
    }
    const Backend *via = record->Owner->Via;
    // The order matters: Stop writes the old play cursor into Position, so the new value has to
    // follow it, and Play starts from Position. Stopping also drops what the OpenAL backend had
    // queued from the old place.
    via->Stop(record);
    record->Position = aligned;
    const PLAT_SoundResult played = via->Play(record);
    if (played != DS_OK) record->Playing = false;
    return played;
  });
}

PLAT_SoundResult PLAT_SoundBufferSetVolume(PLAT_SoundBuffer buffer, int32_t volume) {
  PLATSOUND_RECORD("Buffer.SetVolume", volume);
  // Volumes are hundredths of a decibel: -2000 becomes a gain of 0.1 in the OpenAL backend.
  return SetControl(buffer, DSBCAPS_CTRLVOLUME, volume >= DSBVOLUME_MIN && volume <= DSBVOLUME_MAX, &Buffer::Volume,
                    volume);
}

PLAT_SoundResult PLAT_SoundBufferSetFrequency(PLAT_SoundBuffer buffer, uint32_t frequency) {
  PLATSOUND_RECORD("Buffer.SetFrequency", frequency);
  // The original frequency lies outside the range test because it stands for the format's own
  // rate. In the OpenAL backend the value sets the pitch: 44100 on a 22050 Hz buffer plays at 2.0.
  const bool inRange =
      frequency == DSBFREQUENCY_ORIGINAL || (frequency >= DSBFREQUENCY_MIN && frequency <= DSBFREQUENCY_MAX);
  return SetControl(buffer, DSBCAPS_CTRLFREQUENCY, inRange, &Buffer::Frequency, frequency);
}

// Hands out pointers straight into the ring, in two parts when the range runs past its end. The
// ring is not resized after creation, so the pointers hold until the buffer is freed. The outputs
// are cleared first, so a refused lock leaves null and 0.
PLAT_SoundResult PLAT_SoundBufferLock(PLAT_SoundBuffer buffer, uint32_t offset, uint32_t bytes, void **first,
                                      uint32_t *firstBytes, void **second, uint32_t *secondBytes, uint32_t flags) {
  PLATSOUND_RECORD("Buffer.Lock", offset, bytes, Hex{flags});
  if (!first || !firstBytes) return DSERR_INVALIDPARAM;
  *first = nullptr;
  *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  return OnSecondary(buffer, [&](Buffer *record) -> PLAT_SoundResult {
    // One lock at a time: the record remembers a single pair of parts for Unlock to compare with.
    if (record->Locked) return DSERR_INVALIDCALL;
    const uint32_t size = (uint32_t)record->Ring.size();
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      uint32_t play = record->Position;
      offset = record->Position;
      // Replaces the caller's offset with the backend's write cursor; the play cursor is not used.
      if (record->Playing) record->Owner->Via->Cursors(record, &play, &offset);
    }
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // In a ring of 1000 bytes, 300 bytes from offset 800 give 200 here and 100 at the ring's
    // start. The check above keeps size - offset above zero, and comparing with it avoids a sum
    // that could overflow.
    const uint32_t head = bytes <= size - offset ? bytes : size - offset;
    // A range that wraps needs both outputs for its second part. It is refused before Locked is
    // set, so no Unlock is owed.
    if (head < bytes && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
    record->Locked = true;
    record->LockFirst = record->Ring.data() + offset;
    record->LockFirstBytes = head;
    record->LockSecond = head < bytes ? record->Ring.data() : nullptr;
    record->LockSecondBytes = bytes - head;
    *first = record->LockFirst;
    *firstBytes = record->LockFirstBytes;
    if (second) *second = record->LockSecond;
    if (secondBytes) *secondBytes = record->LockSecondBytes;
    return DS_OK;
  });
}

PLAT_SoundResult PLAT_SoundBufferUnlock(PLAT_SoundBuffer buffer, void *first, uint32_t firstBytes, void *second,
                                        uint32_t secondBytes) {
  PLATSOUND_RECORD("Buffer.Unlock", firstBytes, secondBytes);
  return OnSecondary(buffer, [&](Buffer *record) -> PLAT_SoundResult {
    // The pointers must be those Lock gave, while the counts may be smaller if less was written.
    // The second pointer is compared only when its count is not 0. A mismatch leaves the buffer
    // locked.
    if (!record->Locked || first != record->LockFirst || firstBytes > record->LockFirstBytes ||
        (secondBytes && (second != record->LockSecond || secondBytes > record->LockSecondBytes)))
      return DSERR_INVALIDPARAM;
    record->Locked = false;
    // Nothing is copied, as the caller wrote into the ring itself.
    record->LockFirst = record->LockSecond = nullptr;
    record->LockFirstBytes = record->LockSecondBytes = 0;
    return DS_OK;
  });
}

PLAT_SoundResult PLAT_SoundBufferRestore(PLAT_SoundBuffer buffer) {
  PLATSOUND_RECORD("Buffer.Restore");
  std::lock_guard<std::mutex> guard(Lock());
  // The ring is ordinary memory of the record, so there is nothing to bring back and only the
  // handle is checked.
  return BufferOf(buffer, KindBuffer) ? DS_OK : DSERR_INVALIDPARAM;
}

PLAT_SoundResult PLAT_SoundBufferRelease(PLAT_SoundBuffer buffer) {
  PLATSOUND_RECORD("Buffer.Release");
  std::lock_guard<std::mutex> guard(Lock());
  return ReleaseBufferHandle(buffer, KindBuffer);
}

PLAT_SoundResult PLAT_SoundListenerSetPosition(PLAT_SoundListener listener, float x, float y, float z,
                                               uint32_t apply) {
  PLATSOUND_RECORD("Listener.SetPosition", x, y, z, apply);
  if (!Finite(x, y, z) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return SetListener(listener, apply, PendingListenerPosition,
                     [&](ListenerSettings &s) { s.Position = Vector{x, y, z}; });
}

PLAT_SoundResult PLAT_SoundListenerSetOrientation(PLAT_SoundListener listener, float frontX, float frontY,
                                                  float frontZ, float topX, float topY, float topZ, uint32_t apply) {
  PLATSOUND_RECORD("Listener.SetOrientation", frontX, frontY, frontZ, topX, topY, topZ, apply);
  if (!Finite(frontX, frontY, frontZ) || !Finite(topX, topY, topZ) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return SetListener(listener, apply, PendingListenerOrientation, [&](ListenerSettings &s) {
    s.Front = Vector{frontX, frontY, frontZ};
    s.Top = Vector{topX, topY, topZ};
  });
}

PLAT_SoundResult PLAT_SoundListenerSetDopplerFactor(PLAT_SoundListener listener, float factor, uint32_t apply) {
  PLATSOUND_RECORD("Listener.SetDopplerFactor", factor, apply);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused along
  // with values outside 0 to 10.
  if (!(factor >= 0.0f && factor <= 10.0f) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return SetListener(listener, apply, PendingListenerDoppler, [&](ListenerSettings &s) { s.Doppler = factor; });
}

PLAT_SoundResult PLAT_SoundListenerCommitDeferredSettings(PLAT_SoundListener listener) {
  PLATSOUND_RECORD("Listener.CommitDeferredSettings");
  std::lock_guard<std::mutex> guard(Lock());
  Buffer *primary = BufferOf(listener, KindListener);
  if (!primary) return DSERR_INVALIDPARAM;
  Device *device = primary->Owner;
  MergePending(device);
  // All records are merged before the single backend call, so the listener and the buffers change
  // together. Settings deferred through 3-D handles wait for this call too.
  for (Buffer *buffer : device->Buffers) MergePending(buffer);
  device->Via->Commit(device);
  return DS_OK;
}

PLAT_SoundResult PLAT_SoundListenerRelease(PLAT_SoundListener listener) {
  PLATSOUND_RECORD("Listener.Release");
  std::lock_guard<std::mutex> guard(Lock());
  return ReleaseBufferHandle(listener, KindListener);
}

PLAT_SoundResult PLAT_Sound3DSetMode(PLAT_Sound3DBuffer buffer, uint32_t mode, uint32_t apply) {
  PLATSOUND_RECORD("3D.SetMode", mode, apply);
  if (mode > DS3DMODE_DISABLE || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DMode, [&](Settings3D &s) { s.Mode = mode; });
}

PLAT_SoundResult PLAT_Sound3DSetConeAngles(PLAT_Sound3DBuffer buffer, uint32_t inside, uint32_t outside,
                                           uint32_t apply) {
  PLATSOUND_RECORD("3D.SetConeAngles", inside, outside, apply);
  if (inside > DS3D_MAXCONEANGLE || outside > DS3D_MAXCONEANGLE || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DCone, [&](Settings3D &s) {
    // Both angles go under one bit, so a commit takes them as a pair.
    s.Inside = inside;
    s.Outside = outside;
  });
}

PLAT_SoundResult PLAT_Sound3DSetConeOutsideVolume(PLAT_Sound3DBuffer buffer, int32_t volume, uint32_t apply) {
  PLATSOUND_RECORD("3D.SetConeOutsideVolume", volume, apply);
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DOutside, [&](Settings3D &s) { s.OutsideVolume = volume; });
}

PLAT_SoundResult PLAT_Sound3DSetMinDistance(PLAT_Sound3DBuffer buffer, float distance, uint32_t apply) {
  PLATSOUND_RECORD("3D.SetMinDistance", distance, apply);
  // The first test refuses NaN as well as zero and negative distances; Finite then refuses
  // infinity. The value is not compared with the maximum distance.
  if (!(distance > 0.0f) || !Finite(distance) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DMin, [&](Settings3D &s) { s.MinDistance = distance; });
}

PLAT_SoundResult PLAT_Sound3DSetMaxDistance(PLAT_Sound3DBuffer buffer, float distance, uint32_t apply) {
  PLATSOUND_RECORD("3D.SetMaxDistance", distance, apply);
  if (!(distance > 0.0f) || !Finite(distance) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  // In the OpenAL backend this is also the distance beyond which a buffer made with
  // DSBCAPS_MUTE3DATMAXDISTANCE falls silent.
  return Set3D(buffer, apply, Pending3DMax, [&](Settings3D &s) { s.MaxDistance = distance; });
}

PLAT_SoundResult PLAT_Sound3DSetPosition(PLAT_Sound3DBuffer buffer, float x, float y, float z, uint32_t apply) {
  PLATSOUND_RECORD("3D.SetPosition", x, y, z, apply);
  if (!Finite(x, y, z) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DPosition, [&](Settings3D &s) { s.Position = Vector{x, y, z}; });
}

PLAT_SoundResult PLAT_Sound3DSetConeOrientation(PLAT_Sound3DBuffer buffer, float x, float y, float z,
                                                uint32_t apply) {
  PLATSOUND_RECORD("3D.SetConeOrientation", x, y, z, apply);
  // A zero vector passes; OpenAL treats a source with a zero direction as sounding equally in all
  // directions.
  if (!Finite(x, y, z) || !ValidApply(apply)) return DSERR_INVALIDPARAM;
  return Set3D(buffer, apply, Pending3DOrientation, [&](Settings3D &s) { s.ConeOrientation = Vector{x, y, z}; });
}

PLAT_SoundResult PLAT_Sound3DRelease(PLAT_Sound3DBuffer buffer) {
  PLATSOUND_RECORD("3D.Release");
  std::lock_guard<std::mutex> guard(Lock());
  // If this was the buffer's last handle, the buffer is stopped and freed with it.
  return ReleaseBufferHandle(buffer, Kind3D);
}
