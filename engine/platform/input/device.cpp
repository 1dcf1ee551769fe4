// The input unit's core: the handle table, the devices with their data formats, properties,
// levels, acquisition and record buffers, the notification flags and the effects; the backends
// describe the devices and hand in their events.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/input/internal.h"

using namespace platinput;

namespace {

// One opened device, shared by each handle that names it. Two calls to PLAT_InputCreateDevice for
// the same instance give two of these, each with its own format, level and buffer, while
// PLAT_InputQueryInterface only adds a handle to an existing one, so its state is common to both
// handles.
struct Device {
  const Backend *Owner = nullptr;
  uint32_t Instance = 0;
  DeviceModel Model;
  uint32_t Handles = 0;  // handles that name it
  // Turned on and off by acquiring, releasing and closing. While it is set, the format, level,
  // properties and notification flag can't be changed, so Post can rely on them staying put
  // between records.
  bool Acquired = false;
  uint32_t Level = 0;
  PLAT_Window Window = 0;
  bool FormatSet = false;
  uint32_t FormatFlags = 0, DataSize = 0, FormatObjects = 0;
  // Kept as long as Model.Objects, so that one index serves both vectors. The wide signed type
  // leaves room for -1 beside every 32-bit offset.
  std::vector<int64_t> OffsetOf;  // per object: its offset in the data format, -1 for none
  // Counted in records, not bytes; 0 means unbuffered, in which case Post passes the device over
  // and PLAT_InputGetDeviceData answers DIERR_NOTBUFFERED.
  uint32_t BufferSize = 0;
  std::deque<PLAT_InputDeviceData> Buffer;
  // Set when Post had to drop a record because the buffer was full; a read that is not a peek
  // reports and clears it, and a new acquisition clears it too.
  bool Overflow = false;
  PLAT_InputFlag Notify = 0;
  uint32_t AutoCenter = 1;
};

// The pointer to the device keeps its record alive after the last device handle is released.
// CloseDevice has cleared Acquired by then, so AcquiredExclusive can still be asked and says no.
struct Effect {
  std::shared_ptr<Device> Owner;
  EffectState State;
};

enum : uint8_t { KindFree, KindInterface, KindDevice, KindEffect };
// One entry of the handle table. Kind tells which of the pointers below is in use, and Find
// compares it, so an effect's handle is not accepted where a device is expected.
struct Slot {
  uint16_t Generation = 1;
  uint8_t Kind = KindFree;
  const Backend *Owner = nullptr;  // of an interface
  std::shared_ptr<Device> Dev;
  std::shared_ptr<Effect> Eff;
};

// The unit's shared state. Where both locks are needed, BackendLock is taken first and Lock
// second; the reverse order could deadlock. Neither mutex is recursive, so code that holds one
// must not call a function that takes it again.
struct Core {
  // Held by every operation that may call a backend, so that backend calls never overlap;
  // never held by the entry through which a backend hands in events.
  std::mutex BackendLock;
  // Held while the state below is read or changed.
  std::mutex Lock;
  std::vector<Slot> Slots;
  std::vector<std::shared_ptr<Device>> Devices;  // every open device
  // Holds effects even after their handles are released, so that EffectCount and GetEffect can
  // still report them; only ForgetEffects empties it.
  std::vector<std::shared_ptr<Effect>> EffectLog;
  std::vector<std::pair<const Backend *, uint32_t>> Users;  // interfaces and devices per open backend
  // Raised for each stored record and shared by all devices, so records from different devices can
  // be put in order. One event stored for two devices gets two numbers.
  uint32_t Sequence = 0;
};

Core &C() {
  static Core *core = new Core;  // never destroyed: the video thread may post while the process ends
  return *core;
}

std::atomic<const Backend *> Current{nullptr};
// Falls back to the SDL backend while none is selected. Interfaces store the answer when they are
// created, so a later SelectBackend affects only interfaces made after it.
const Backend *CurrentBackend() {
  const Backend *backend = Current.load();
  return backend ? backend : SdlBackend();
}

// The steady clock doesn't jump when the system time is set. The cut to 32 bits makes the value
// wrap about every 49.7 days, so compare two times by unsigned subtraction.
uint32_t NowMilliseconds() {
  using namespace std::chrono;
  return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// Handles, under the core's lock.
PLAT_InputHandle NewHandle(uint8_t kind) {
  // Reuses the lowest free slot before growing the table. The slot at index 2 with generation 5
  // gives 0x00050003. The caller must fill in the slot's pointer before it lets go of the lock,
  // since Find accepts the handle from here on.
  Core &c = C();
  size_t index = 0;
  while (index < c.Slots.size() && c.Slots[index].Kind != KindFree) index++;
  // The low half holds index + 1, so index 0xFFFE, giving 0xFFFF, is the last that fits; one more
  // would spill into the generation.
  if (index >= 0xFFFF) return 0;
  if (index == c.Slots.size()) c.Slots.emplace_back();
  c.Slots[index].Kind = kind;
  return ((uint32_t)c.Slots[index].Generation << 16) | (uint32_t)(index + 1);
}
Slot *Find(PLAT_InputHandle handle, uint8_t kind) {
  Core &c = C();
  // For a low half of 0 this wraps to 0xFFFFFFFF; the next line tests for that case before the
  // index is used.
  const uint32_t index = (handle & 0xFFFF) - 1;
  if ((handle & 0xFFFF) == 0 || index >= c.Slots.size()) return nullptr;
  Slot &slot = c.Slots[index];
  if (slot.Kind != kind || slot.Generation != (handle >> 16)) return nullptr;
  return &slot;
}
// Clears the pointers, which may destroy the device or effect if this was the last reference, so a
// caller that still needs the object copies the pointer first, as PLAT_InputRelease does.
void FreeSlot(Slot *slot) {
  slot->Kind = KindFree;
  slot->Owner = nullptr;
  slot->Dev.reset();
  slot->Eff.reset();
  // The new generation makes old handles to this slot fail in Find. After 0xFFFF it goes to 1,
  // skipping 0, so 65535 reuses pass before an old handle value comes round again.
  if (++slot->Generation == 0) slot->Generation = 1;
}
// Returns a shared pointer rather than the slot, because the slots live in a vector and move when
// it grows, and because the device must outlast the lock.
std::shared_ptr<Device> DeviceOf(PLAT_InputHandle handle) {
  Slot *slot = Find(handle, KindDevice);
  return slot ? slot->Dev : nullptr;
}

// Counts a user of the backend; the first opens it (under the backend lock).
int32_t UseBackend(const Backend *backend) {
  Core &c = C();
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    for (auto &user : c.Users)
      if (user.first == backend) {
        user.second++;
        return DI_OK;
      }
  }
  // Open runs without the core's lock. The backend lock held by the caller stops a second thread
  // from finding the backend absent and opening it twice. A failed Open is not counted, so it
  // needs no LeaveBackend.
  const int32_t opened = backend->Open();
  if (opened < 0) return opened;
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Users.emplace_back(backend, 1);
  return DI_OK;
}
// Undoes one successful UseBackend. With one interface and one device open the count is 2, and the
// backend closes only when both are gone, in either order.
void LeaveBackend(const Backend *backend) {
  Core &c = C();
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    // The count goes down only for the matching entry, because the second half of the condition
    // runs only when the first holds.
    for (size_t i = 0; i < c.Users.size(); i++)
      if (c.Users[i].first == backend && --c.Users[i].second == 0) {
        c.Users.erase(c.Users.begin() + (long)i);
        last = true;
        break;
      }
  }
  if (last) backend->Close();
}

// Backends without a Result hook give 0, which means carry on. Any other value, negative or
// positive, becomes the result of the operation and its body is skipped.
int32_t Injected(const Backend *backend, uint32_t instance, uint32_t operation) {
  return backend->Result ? backend->Result(instance, operation) : 0;
}

// The object of the device named by the type word, or -1.
int64_t ObjectIndex(const Device &device, uint32_t type) {
  // The top byte of the type word is ignored on both sides, so 0x01000102 and 0x00000102 name the
  // same object.
  for (size_t i = 0; i < device.Model.Objects.size(); i++)
    if ((device.Model.Objects[i].Instance.Type & 0x00FFFFFF) == (type & 0x00FFFFFF)) return (int64_t)i;
  return -1;
}
int64_t ObjectAtOffset(const Device &device, uint32_t offset) {
  // Objects left out of the format hold -1, which no unsigned 32-bit offset equals after widening,
  // so they are never found.
  for (size_t i = 0; i < device.OffsetOf.size(); i++)
    if (device.OffsetOf[i] == (int64_t)offset) return (int64_t)i;
  return -1;
}

// A device operation: the device of the handle, with the core's lock held, after the result
// a test made the operation give.
template <class F>
int32_t WithDevice(PLAT_InputHandle handle, uint32_t operation, F body) {
  // The lock is dropped around Injected, since that calls into the backend, and is taken again for
  // the body. The shared pointer keeps the device alive in between. The body must not lock the
  // core's mutex itself, and may use DeviceOf, NewHandle and Find directly.
  Core &c = C();
  std::shared_ptr<Device> device;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    device = DeviceOf(handle);
  }
  if (!device) return DIERR_INVALIDPARAM;
  if (const int32_t result = Injected(device->Owner, device->Instance, operation)) return result;
  std::lock_guard<std::mutex> lock(c.Lock);
  return body(*device);
}

// ---------------------------------------------------------------------------------------------
// Notification flags: a fixed table of slots whose words are read and set without a lock.
struct FlagSlot {
  std::atomic<uint32_t> Handle{0};
  std::atomic<uint32_t> Set{0};
  uint16_t Generation = 1;
};
constexpr uint32_t FlagSlots = 4096;
// The array is allocated once and neither freed nor resized, so a FlagSlot pointer stays valid for
// the life of the process, even in threads that still run at exit.
std::array<FlagSlot, FlagSlots> &Flags() {
  static auto *flags = new std::array<FlagSlot, FlagSlots>;
  return *flags;
}
std::mutex FlagLock;
FlagSlot *FlagOf(PLAT_InputFlag flag) {
  const uint32_t index = (flag & 0xFFFF) - 1;
  if ((flag & 0xFFFF) == 0 || index >= FlagSlots) return nullptr;
  FlagSlot &slot = Flags()[index];
  // Comparing the whole handle also checks the generation: after a close and reuse the slot holds
  // a different value, and the old flag finds nothing.
  return slot.Handle.load(std::memory_order_acquire) == flag ? &slot : nullptr;
}
// A flag closed in the meantime is simply ignored. Raising a flag that is already set changes
// nothing, so several events before one test count as one.
void RaiseFlag(PLAT_InputFlag flag) {
  if (FlagSlot *slot = FlagOf(flag)) slot->Set.store(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Data formats and properties, with the core's lock held.
int32_t ApplyFormat(Device &device, const PLAT_InputDataFormat *format) {
  // The flags must be exactly one of the two axis modes, not both and not neither. The data size
  // must be a multiple of 4 and at most 0x10000; a missing object array is accepted only with a
  // count of 0.
  if (!format || format->Size != sizeof(PLAT_InputDataFormat) || format->ObjectSize != sizeof(PLAT_InputObjectFormat) ||
      (format->Flags != DIDF_ABSAXIS && format->Flags != DIDF_RELAXIS) || format->DataSize % 4 != 0 ||
      format->DataSize > 0x10000 || (format->ObjectCount && !format->Objects))
    return DIERR_INVALIDPARAM;
  // The offsets are gathered in a local vector and moved into the device only after every record
  // has passed, so a refused format leaves the earlier one in force.
  std::vector<int64_t> offsets(device.Model.Objects.size(), -1);
  for (uint32_t i = 0; i < format->ObjectCount; i++) {
    const PLAT_InputObjectFormat &record = format->Objects[i];
    const int64_t object = ObjectIndex(device, record.Type);
    // An offset already present means that two records name the same object, which is refused, as
    // is a type the device doesn't have.
    if (object < 0 || offsets[(size_t)object] >= 0) return DIERR_INVALIDPARAM;
    const uint32_t bytes = DataBytes(device.Model.Objects[(size_t)object].Instance.Type);
    // The sum is made in 64 bits so that an offset near 0xFFFFFFFF can't wrap round and pass. For
    // a 4-byte object in a format of 16 bytes, offset 12 fits, 16 runs past the end and 6 is
    // misaligned.
    if (!bytes || (uint64_t)record.Offset + bytes > format->DataSize || record.Offset % bytes != 0)
      return DIERR_INVALIDPARAM;
    offsets[(size_t)object] = record.Offset;
  }
  device.OffsetOf = std::move(offsets);
  device.FormatSet = true;
  device.FormatFlags = format->Flags;
  device.DataSize = format->DataSize;
  device.FormatObjects = format->ObjectCount;
  return DI_OK;
}

// Properties of the device as a whole take this header form, with Object 0; ReadRange has its own
// check because it addresses a single object.
bool IsDeviceHeader(const PLAT_InputPropHeader *header, uint32_t size) {
  return header->Size == size && header->HeaderSize == sizeof(PLAT_InputPropHeader) && header->How == DIPH_DEVICE &&
         header->Object == 0;
}

int32_t ReadRange(Device &device, PLAT_InputPropHeader *header) {
  // The size is checked before the cast further down, because only a caller that declares a full
  // PLAT_InputPropRange has room for Min and Max.
  if (header->Size != sizeof(PLAT_InputPropRange) || header->HeaderSize != sizeof(PLAT_InputPropHeader))
    return DIERR_INVALIDPARAM;
  int64_t object = -1;
  if (header->How == DIPH_BYID)
    object = ObjectIndex(device, header->Object);
  else if (header->How == DIPH_BYOFFSET)
    object = ObjectAtOffset(device, header->Object);
  else
    return DIERR_INVALIDPARAM;
  // Reached both for an unknown type word and for an offset that the current format doesn't use;
  // before a format is set, lookup by offset finds nothing.
  if (object < 0) return DIERR_NOTFOUND;
  const ObjectModel &model = device.Model.Objects[(size_t)object];
  // Only absolute axes carry a range, so a button or relative axis that was found still gets
  // DIERR_UNSUPPORTED.
  if ((model.Instance.Type & 0xFF) != DIDFT_ABSAXIS) return DIERR_UNSUPPORTED;
  auto *range = reinterpret_cast<PLAT_InputPropRange *>(header);
  range->Min = model.Min;
  range->Max = model.Max;
  return DI_OK;
}

// The condition for effects to reach the hardware: PLAT_InputEffectStart refuses without it, and
// PLAT_InputEffectSetParameters only stores the values. The core's lock must be held.
bool AcquiredExclusive(const Device &device) { return device.Acquired && (device.Level & DISCL_EXCLUSIVE); }

// Closes the device after its last handle went (with the backend lock held, without the core's).
void CloseDevice(const std::shared_ptr<Device> &device) {
  Core &c = C();
  bool wasAcquired = false;
  {
    // The device leaves the list under the lock before the backend is told, so Post can't add
    // records to it while it closes. The old Acquired value is kept for the call below.
    std::lock_guard<std::mutex> lock(c.Lock);
    wasAcquired = device->Acquired;
    device->Acquired = false;
    c.Devices.erase(std::remove(c.Devices.begin(), c.Devices.end(), device), c.Devices.end());
  }
  // The order matters: the backend first ends the acquisition, then closes the device, and only
  // then may the backend itself be closed by LeaveBackend.
  if (wasAcquired && device->Owner->Acquired) device->Owner->Acquired(device->Instance, device->Level, false);
  device->Owner->CloseDevice(device->Instance);
  LeaveBackend(device->Owner);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void platinput::SelectBackend(const Backend *backend) { Current.store(backend); }

// Cuts the text to size - 1 bytes and fills the rest with zeros, so the field always ends in a
// zero. With size 4, "mouse" becomes "mou". The size must be at least 1, since 0 would wrap in the
// subtraction; the cut counts bytes and may split a multi-byte character.
void platinput::CopyName(char *field, uint32_t size, const std::string &text) {
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

// Offers one event to each open device of that backend and instance, and returns how many stored
// it. It takes only the core's lock, so a backend may call it from its own thread while another
// backend call is running.
uint32_t platinput::Post(const Backend *backend, uint32_t instance, uint32_t objectType, uint32_t data) {
  Core &c = C();
  std::vector<PLAT_InputFlag> raise;
  uint32_t taken = 0;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    const uint32_t now = NowMilliseconds();
    for (const std::shared_ptr<Device> &device : c.Devices) {
      // Only an acquired device with a format and a buffer can store records; the others are
      // passed over without counting as an overflow.
      if (device->Instance != instance || device->Owner != backend || !device->Acquired || !device->FormatSet ||
          !device->BufferSize)
        continue;
      const int64_t object = ObjectIndex(*device, objectType);
      if (object < 0 || device->OffsetOf[(size_t)object] < 0) continue;
      // When full, the new record is dropped and the older ones stay. With BufferSize 2 and three
      // events, the first two are kept and the third only sets Overflow; it raises no flag and
      // uses no sequence number.
      if (device->Buffer.size() >= device->BufferSize) {
        device->Overflow = true;
        continue;
      }
      // The record carries the offset from the device's own data format, so the same event can
      // appear under different offsets in two devices.
      device->Buffer.push_back({(uint32_t)device->OffsetOf[(size_t)object], data, now, ++c.Sequence});
      taken++;
      if (device->Notify) raise.push_back(device->Notify);
    }
  }
  // Raised after the records are stored and the lock is released, so a thread that sees the flag
  // finds the data already there and needn't wait for this function.
  for (PLAT_InputFlag flag : raise) RaiseFlag(flag);
  return taken;
}

// Reports the first open device with this instance that belongs to the fake backend; devices of
// other backends are not considered.
bool platinput::GetDeviceState(uint32_t instance, PLAT_FakeInputState *state) {
  Core &c = C();
  std::lock_guard<std::mutex> lock(c.Lock);
  for (const std::shared_ptr<Device> &device : c.Devices) {
    if (device->Instance != instance || device->Owner != FakeBackend()) continue;
    *state = {device->Acquired ? 1u : 0u,
              device->Level,
              device->Window,
              device->BufferSize,
              device->FormatSet ? 1u : 0u,
              device->FormatFlags,
              device->DataSize,
              device->FormatObjects,
              device->AutoCenter,
              device->Notify,
              (uint32_t)device->Buffer.size()};
    return true;
  }
  return false;
}

uint32_t platinput::EffectCount() {
  std::lock_guard<std::mutex> lock(C().Lock);
  return (uint32_t)C().EffectLog.size();
}

// Copies the state out under the lock, so the caller holds a snapshot that later operations on the
// effect don't change.
bool platinput::GetEffect(uint32_t index, EffectState *state) {
  std::lock_guard<std::mutex> lock(C().Lock);
  if (index >= C().EffectLog.size()) return false;
  *state = C().EffectLog[index]->State;
  return true;
}

void platinput::ForgetEffects() {
  std::lock_guard<std::mutex> lock(C().Lock);
  // Drops only the log's references; an effect that still has a handle lives on but no longer
  // appears in the count.
  C().EffectLog.clear();
}

// ---------------------------------------------------------------------------------------------
PLAT_InputFlag PLAT_InputCreateFlag() {
  std::lock_guard<std::mutex> lock(FlagLock);
  for (uint32_t i = 0; i < FlagSlots; i++) {
    FlagSlot &slot = Flags()[i];
    if (slot.Handle.load() != 0) continue;
    const PLAT_InputFlag flag = ((uint32_t)slot.Generation << 16) | (i + 1);
    // The signal is cleared before the handle is published. The release store pairs with the
    // acquire load in FlagOf, so whoever finds the new handle also sees the cleared signal.
    slot.Set.store(0);
    slot.Handle.store(flag, std::memory_order_release);
    return flag;
  }
  return 0;
}

uint32_t PLAT_InputTestFlag(PLAT_InputFlag flag) {
  FlagSlot *slot = FlagOf(flag);
  if (!slot) return PLAT_InputFlagFailed;
  // Reading and clearing are one atomic step, so a signal raised at the same moment is either
  // reported now or kept for the next test, never wiped unseen.
  return slot->Set.exchange(0, std::memory_order_acq_rel) ? PLAT_InputFlagSet : PLAT_InputFlagClear;
}

uint32_t PLAT_InputCloseFlag(PLAT_InputFlag flag) {
  std::lock_guard<std::mutex> lock(FlagLock);
  FlagSlot *slot = FlagOf(flag);
  if (!slot) return 0;
  // With the handle gone first, FlagOf stops finding the slot; the new generation then gives the
  // next flag made here a different value.
  slot->Handle.store(0);
  slot->Set.store(0);
  if (++slot->Generation == 0) slot->Generation = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
int32_t PLAT_InputCreate(void *, uint32_t version, PLAT_InputHandle *input) {
  if (!input) return DIERR_INVALIDPARAM;
  *input = 0;
  if (version == 0 || version > PLAT_InputVersion) return DIERR_INVALIDPARAM;
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  const Backend *backend = CurrentBackend();
  if (const int32_t result = Injected(backend, 0, PLAT_FakeOpCreate)) return result;
  if (const int32_t opened = UseBackend(backend); opened < 0) return opened;
  PLAT_InputHandle handle = 0;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    if ((handle = NewHandle(KindInterface)) != 0) Find(handle, KindInterface)->Owner = backend;
  }
  if (!handle) {
    LeaveBackend(backend);
    return DIERR_OUTOFMEMORY;
  }
  *input = handle;
  return DI_OK;
}

// Takes a handle of any kind. Under the lock it only detaches the slot and notes what is left to
// do; the backend calls follow once the lock is free.
int32_t PLAT_InputRelease(PLAT_InputHandle handle) {
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  const Backend *interfaceOwner = nullptr;
  std::shared_ptr<Device> closing;
  std::shared_ptr<Effect> effect;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    if (Slot *slot = Find(handle, KindInterface)) {
      interfaceOwner = slot->Owner;
      FreeSlot(slot);
    } else if (Slot *slot = Find(handle, KindDevice)) {
      // Another handle from PLAT_InputQueryInterface keeps the device open: with two handles the
      // first release only lowers the count to 1, and the second closes the device.
      if (--slot->Dev->Handles == 0) closing = slot->Dev;
      FreeSlot(slot);
    } else if (Slot *slot = Find(handle, KindEffect)) {
      effect = slot->Eff;
      FreeSlot(slot);
    } else {
      return DIERR_INVALIDPARAM;
    }
  }
  if (effect) {
    if (effect->State.Loaded) effect->Owner->Owner->UnloadEffect(&effect->State);
    std::lock_guard<std::mutex> lock(c.Lock);
    // Written under the lock because GetEffect may be copying the state from the log, where the
    // effect remains and now shows as released.
    effect->State.Loaded = false;
    effect->State.Released = true;
  }
  if (closing) CloseDevice(closing);
  if (interfaceOwner) LeaveBackend(interfaceOwner);
  return DI_OK;
}

int32_t PLAT_InputEnumDevices(PLAT_InputHandle input, uint32_t type, PLAT_InputEnumDevicesCallback callback,
                              void *context, uint32_t) {
  Core &c = C();
  std::vector<DeviceModel> devices;
  const Backend *backend = nullptr;
  {
    std::lock_guard<std::mutex> serial(c.BackendLock);
    {
      std::lock_guard<std::mutex> lock(c.Lock);
      Slot *slot = Find(input, KindInterface);
      if (!slot || !callback) return DIERR_INVALIDPARAM;
      backend = slot->Owner;
    }
    // The backend fills a local list, so the loop below no longer depends on the interface, which
    // the callback may even release.
    backend->List(&devices);
  }
  // The callback runs without any lock: it makes devices.
  for (const DeviceModel &device : devices) {
    // A type of 0 lists everything; otherwise only the low bytes are compared, so differences in
    // the higher bits don't exclude a device.
    if (type && (device.Instance.Type & 0xFF) != (type & 0xFF)) continue;
    if (callback(&device.Instance, context) == DIENUM_STOP) break;
  }
  // The result set by a test is fetched after the callbacks, so the caller can have seen the
  // devices and still get a failure.
  const int32_t result = Injected(backend, 0, PLAT_FakeOpEnumDevices);
  return result ? result : DI_OK;
}

int32_t PLAT_InputCreateDevice(PLAT_InputHandle input, uint32_t instance, PLAT_InputHandle *out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  const Backend *backend = nullptr;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    Slot *slot = Find(input, KindInterface);
    if (!slot) return DIERR_INVALIDPARAM;
    backend = slot->Owner;
  }
  if (const int32_t result = Injected(backend, instance, PLAT_FakeOpCreateDevice)) return result;
  auto device = std::make_shared<Device>();
  device->Owner = backend;
  device->Instance = instance;
  // The device counts as a user of the backend on its own, so it goes on working after the
  // interface that made it is released. Each failure below undoes the steps taken so far in
  // reverse order.
  if (const int32_t opened = UseBackend(backend); opened < 0) return opened;
  if (const int32_t opened = backend->OpenDevice(instance, &device->Model); opened < 0) {
    LeaveBackend(backend);
    return opened;
  }
  // Sized once here, because Post and ObjectAtOffset index it in step with the objects even before
  // a format is set.
  device->OffsetOf.assign(device->Model.Objects.size(), -1);
  PLAT_InputHandle handle = 0;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    if ((handle = NewHandle(KindDevice)) != 0) {
      Find(handle, KindDevice)->Dev = device;
      device->Handles = 1;
      c.Devices.push_back(device);
    }
  }
  if (!handle) {
    backend->CloseDevice(instance);
    LeaveBackend(backend);
    return DIERR_OUTOFMEMORY;
  }
  *out = handle;
  return DI_OK;
}

int32_t PLAT_InputQueryInterface(PLAT_InputHandle handle, PLAT_InputHandle *out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  return WithDevice(handle, PLAT_FakeOpQueryInterface, [&](Device &) -> int32_t {
    std::shared_ptr<Device> device = DeviceOf(handle);
    const PLAT_InputHandle second = NewHandle(KindDevice);
    if (!second) return DIERR_OUTOFMEMORY;
    Find(second, KindDevice)->Dev = device;
    device->Handles++;
    *out = second;
    return DI_OK;
  });
}

int32_t PLAT_InputEnumObjects(PLAT_InputHandle handle, PLAT_InputEnumObjectsCallback callback, void *context,
                              uint32_t flags) {
  if (!callback) return DIERR_INVALIDPARAM;
  // Matching objects are copied under the lock and handed out after it, so a callback can call
  // back into this unit without deadlock.
  std::vector<PLAT_InputObjectInstance> objects;
  const int32_t result = WithDevice(handle, PLAT_FakeOpEnumObjects, [&](Device &device) -> int32_t {
    for (const ObjectModel &object : device.Model.Objects) {
      const uint32_t type = object.Instance.Type;
      // The low byte of the flags is a set of type bits, and sharing one bit is enough; a low byte
      // of 0 lets every type through. The actuator flag is a further condition on top of it.
      if ((flags & 0xFF) && !(type & flags & 0xFF)) continue;
      if ((flags & DIDFT_FFACTUATOR) && !(object.Instance.Flags & DIDOI_FFACTUATOR)) continue;
      objects.push_back(object.Instance);
    }
    return DI_OK;
  });
  if (result != DI_OK) return result;
  // The callback runs without the lock: it asks the device for properties.
  for (const PLAT_InputObjectInstance &object : objects)
    if (callback(&object, context) == DIENUM_STOP) break;
  return DI_OK;
}

int32_t PLAT_InputGetProperty(PLAT_InputHandle handle, uint32_t property, PLAT_InputPropHeader *header) {
  if (!header) return DIERR_INVALIDPARAM;
  // Only the range has an operation of its own to inject a result for; other properties ask with
  // 0.
  const uint32_t operation = property == DIPROP_RANGE ? (uint32_t)PLAT_FakeOpGetRange : 0u;
  return WithDevice(handle, operation, [&](Device &device) -> int32_t {
    switch (property) {
      case DIPROP_RANGE:
        return ReadRange(device, header);
      case DIPROP_BUFFERSIZE:
      case DIPROP_AUTOCENTER:
        if (!IsDeviceHeader(header, sizeof(PLAT_InputPropDword))) return DIERR_INVALIDPARAM;
        if (property == DIPROP_AUTOCENTER && !(device.Model.CapsFlags & DIDC_FORCEFEEDBACK)) return DIERR_UNSUPPORTED;
        reinterpret_cast<PLAT_InputPropDword *>(header)->Data =
            property == DIPROP_BUFFERSIZE ? device.BufferSize : device.AutoCenter;
        return DI_OK;
      default:
        return DIERR_UNSUPPORTED;
    }
  });
}

int32_t PLAT_InputSetProperty(PLAT_InputHandle handle, uint32_t property, const PLAT_InputPropHeader *header) {
  if (!header) return DIERR_INVALIDPARAM;
  const uint32_t operation = property == DIPROP_BUFFERSIZE   ? (uint32_t)PLAT_FakeOpSetBufferSize
                             : property == DIPROP_AUTOCENTER ? (uint32_t)PLAT_FakeOpSetAutoCenter
                                                             : 0;
  return WithDevice(handle, operation, [&](Device &device) -> int32_t {
    if (property != DIPROP_BUFFERSIZE && property != DIPROP_AUTOCENTER) return DIERR_UNSUPPORTED;
    if (!IsDeviceHeader(header, sizeof(PLAT_InputPropDword))) return DIERR_INVALIDPARAM;
    const uint32_t value = reinterpret_cast<const PLAT_InputPropDword *>(header)->Data;
    // Changing the buffer size under a running acquisition is refused, and so is auto-centering;
    // the caller has to unacquire first.
    if (device.Acquired) return DIERR_ACQUIRED;
    if (property == DIPROP_AUTOCENTER) {
      if (!(device.Model.CapsFlags & DIDC_FORCEFEEDBACK)) return DIERR_UNSUPPORTED;
      if (value > 1) return DIERR_INVALIDPARAM;
      device.AutoCenter = value;
      return DI_OK;
    }
    if (value > 0x10000) return DIERR_INVALIDPARAM;
    device.BufferSize = value;
    // Records held under the old size are thrown away, so the buffer can't be longer than the new
    // limit.
    device.Buffer.clear();
    return DI_OK;
  });
}

int32_t PLAT_InputSetDataFormat(PLAT_InputHandle handle, const PLAT_InputDataFormat *format) {
  return WithDevice(handle, PLAT_FakeOpSetDataFormat, [&](Device &device) -> int32_t {
    if (device.Acquired) return DIERR_ACQUIRED;
    return ApplyFormat(device, format);
  });
}

int32_t PLAT_InputSetCooperativeLevel(PLAT_InputHandle handle, PLAT_Window window, uint32_t level) {
  return WithDevice(handle, PLAT_FakeOpSetCooperativeLevel, [&](Device &device) -> int32_t {
    // Exactly one flag of each pair must be given. Exclusive with foreground passes; exclusive
    // with nonexclusive, or a level without a focus flag, is refused, as is any bit above the
    // lowest four.
    const uint32_t sharing = level & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const uint32_t focus = level & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if ((level & ~0xFu) || (sharing != DISCL_EXCLUSIVE && sharing != DISCL_NONEXCLUSIVE) ||
        (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND))
      return DIERR_INVALIDPARAM;
    if (device.Acquired) return DIERR_ACQUIRED;
    device.Level = level;
    device.Window = window;
    return DI_OK;
  });
}

int32_t PLAT_InputGetCapabilities(PLAT_InputHandle handle, PLAT_InputCaps *caps) {
  // The caller fills in Size beforehand, which proves that its structure has the expected layout
  // before anything is written to it.
  if (!caps || caps->Size != sizeof(PLAT_InputCaps)) return DIERR_INVALIDPARAM;
  return WithDevice(handle, PLAT_FakeOpGetCapabilities, [&](Device &device) -> int32_t {
    std::memset(caps, 0, sizeof(*caps));
    caps->Size = sizeof(*caps);
    caps->Flags = DIDC_ATTACHED | device.Model.CapsFlags;
    caps->DevType = device.Model.Instance.Type;
    caps->Axes = device.Model.Axes;
    caps->Buttons = device.Model.Buttons;
    caps->POVs = device.Model.POVs;
    return DI_OK;
  });
}

int32_t PLAT_InputSetEventNotification(PLAT_InputHandle handle, PLAT_InputFlag flag) {
  return WithDevice(handle, PLAT_FakeOpSetEventNotification, [&](Device &device) -> int32_t {
    if (device.Acquired) return DIERR_ACQUIRED;
    // 0 is allowed and turns notification off; any other value must name a flag that is open now.
    if (flag && !FlagOf(flag)) return DIERR_INVALIDPARAM;
    device.Notify = flag;
    return DI_OK;
  });
}

int32_t PLAT_InputAcquire(PLAT_InputHandle handle) {
  Core &c = C();
  // Held across both the state change and the backend's notice, so acquire and unacquire notices
  // reach the backend in the order in which the state changed.
  std::lock_guard<std::mutex> serial(c.BackendLock);
  std::shared_ptr<Device> acquired;
  const int32_t result = WithDevice(handle, PLAT_FakeOpAcquire, [&](Device &device) -> int32_t {
    if (!device.FormatSet) return DIERR_INVALIDPARAM;
    if (device.Acquired) return DI_NOEFFECT;
    // A foreground device needs a backend that can confirm the window is in front; without an
    // IsForeground hook it is refused. The hook runs under the core's lock, so it must not call
    // Post.
    if ((device.Level & DISCL_FOREGROUND) &&
        (!device.Owner->IsForeground || !device.Owner->IsForeground(device.Window)))
      return DIERR_OTHERAPPHASPRIO;
    device.Acquired = true;
    // Records and the overflow mark from an earlier acquisition are dropped, so the first read
    // returns only new events.
    device.Buffer.clear();
    device.Overflow = false;
    acquired = DeviceOf(handle);
    return DI_OK;
  });
  // The backend is told only after a real change, since acquired stays empty on failure and on
  // DI_NOEFFECT. The call is made without the core's lock, so the backend can post events from
  // inside it.
  if (acquired && acquired->Owner->Acquired) acquired->Owner->Acquired(acquired->Instance, acquired->Level, true);
  return result;
}

int32_t PLAT_InputUnacquire(PLAT_InputHandle handle) {
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  std::shared_ptr<Device> released;
  const int32_t result = WithDevice(handle, PLAT_FakeOpUnacquire, [&](Device &device) -> int32_t {
    if (!device.Acquired) return DI_NOEFFECT;
    device.Acquired = false;
    released = DeviceOf(handle);
    return DI_OK;
  });
  if (released && released->Owner->Acquired) released->Owner->Acquired(released->Instance, released->Level, false);
  return result;
}

int32_t PLAT_InputPoll(PLAT_InputHandle handle) {
  return WithDevice(handle, PLAT_FakeOpPoll, [&](Device &device) -> int32_t {
    if (!device.Acquired) return DIERR_NOTACQUIRED;
    // Polling fetches nothing here; it only tells whether the device needs polling at all.
    return (device.Model.CapsFlags & DIDC_POLLEDDEVICE) ? DI_OK : DI_NOEFFECT;
  });
}

int32_t PLAT_InputGetDeviceData(PLAT_InputHandle handle, uint32_t recordSize, PLAT_InputDeviceData *records,
                                uint32_t *count, uint32_t flags) {
  if (!count || recordSize != sizeof(PLAT_InputDeviceData) || (*count && !records) || (flags & ~DIGDD_PEEK))
    return DIERR_INVALIDPARAM;
  // The count is input and output: room for records going in, records delivered coming out. It is
  // zeroed at once, so a failure past this point reports none.
  const uint32_t room = *count;
  *count = 0;
  return WithDevice(handle, PLAT_FakeOpGetDeviceData, [&](Device &device) -> int32_t {
    if (!device.BufferSize) return DIERR_NOTBUFFERED;
    if (!device.Acquired) return DIERR_NOTACQUIRED;
    // With 10 records waiting and room for 4, the 4 oldest are copied and, unless peeking,
    // removed, leaving 6 for the next call. Room 0 copies nothing but still reports and clears an
    // overflow.
    const uint32_t n = std::min<uint32_t>(room, (uint32_t)device.Buffer.size());
    std::copy(device.Buffer.begin(), device.Buffer.begin() + n, records);
    *count = n;
    // A peek leaves both the records and the overflow mark, so a later real read still reports the
    // loss.
    if (flags & DIGDD_PEEK) return device.Overflow ? DI_BUFFEROVERFLOW : DI_OK;
    device.Buffer.erase(device.Buffer.begin(), device.Buffer.begin() + n);
    const bool lost = device.Overflow;
    device.Overflow = false;
    return lost ? DI_BUFFEROVERFLOW : DI_OK;
  });
}

// ---------------------------------------------------------------------------------------------
namespace {

// Copies the type-specific parameters of the effect's type into the state: 0, or a result.
int32_t TakeParameters(EffectState *state, const PLAT_InputEffect *record) {
  // Any type other than constant force and sine is taken as a condition; PLAT_InputCreateEffect
  // has already limited the type to the known range.
  const uint32_t expected = state->Type == PLAT_InputEffectConstantForce ? sizeof(PLAT_InputConstantForce)
                            : state->Type == PLAT_InputEffectSine        ? sizeof(PLAT_InputPeriodic)
                                                                         : sizeof(PLAT_InputCondition);
  if (record->TypeSpecificSize != expected || !record->TypeSpecific) return DIERR_INVALIDPARAM;
  // The whole area is cleared first, so a block shorter than it leaves zeros behind rather than
  // remains of earlier parameters.
  std::memset(state->TypeSpecific, 0, sizeof(state->TypeSpecific));
  std::memcpy(state->TypeSpecific, record->TypeSpecific, expected);
  state->TypeSpecificSize = expected;
  return DI_OK;
}

std::shared_ptr<Effect> EffectOf(PLAT_InputHandle handle) {
  Slot *slot = Find(handle, KindEffect);
  return slot ? slot->Eff : nullptr;
}

// An effect operation: the effect with its device, after the result a test made it give.
template <class F>
int32_t WithEffect(PLAT_InputHandle handle, uint32_t operation, F body) {
  // Unlike WithDevice, this keeps the backend lock for the whole body and does not hold the core's
  // lock there. Bodies can therefore call the backend, but must take the core's lock themselves to
  // touch shared state.
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  std::shared_ptr<Effect> effect;
  {
    std::lock_guard<std::mutex> lock(c.Lock);
    effect = EffectOf(handle);
  }
  if (!effect) return DIERR_INVALIDPARAM;
  if (const int32_t result = Injected(effect->Owner->Owner, effect->Owner->Instance, operation)) return result;
  return body(*effect);
}

}  // namespace

int32_t PLAT_InputCreateEffect(PLAT_InputHandle handle, uint32_t effectType, const PLAT_InputEffect *record,
                               PLAT_InputHandle *out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = 0;
  Core &c = C();
  std::lock_guard<std::mutex> serial(c.BackendLock);
  auto effect = std::make_shared<Effect>();
  const int32_t checked = WithDevice(handle, PLAT_FakeOpCreateEffect, [&](Device &device) -> int32_t {
    if (!(device.Model.CapsFlags & DIDC_FORCEFEEDBACK)) return DIERR_UNSUPPORTED;
    if (effectType < PLAT_InputEffectConstantForce || effectType > PLAT_InputEffectSine) return DIERR_DEVICENOTREG;
    if (!record || record->Size != sizeof(PLAT_InputEffect) || record->AxisCount != 1 || !record->Axes)
      return DIERR_INVALIDPARAM;
    // The axis is named either by its offset in the current data format or by its type word,
    // depending on the flags; the offset form finds nothing until a format is set.
    const int64_t object = (record->Flags & DIEFF_OBJECTOFFSETS) ? ObjectAtOffset(device, record->Axes[0])
                                                                 : ObjectIndex(device, record->Axes[0]);
    if (object < 0 || !(device.Model.Objects[(size_t)object].Instance.Flags & DIDOI_FFACTUATOR))
      return DIERR_INVALIDPARAM;
    EffectState &state = effect->State;
    state.Instance = device.Instance;
    state.Type = effectType;
    state.Flags = record->Flags;
    state.Duration = record->Duration;
    state.Gain = record->Gain;
    state.Axis = record->Axes[0];
    if (const int32_t taken = TakeParameters(&state, record); taken < 0) return taken;
    // Set last, once every check has passed. The code after the body uses Owner to reach the
    // backend, and gets there only on DI_OK.
    effect->Owner = DeviceOf(handle);
    return DI_OK;
  });
  if (checked != DI_OK) return checked;
  if (const int32_t made = effect->Owner->Owner->CreateEffect(&effect->State); made < 0) return made;
  std::lock_guard<std::mutex> lock(c.Lock);
  const PLAT_InputHandle made = NewHandle(KindEffect);
  if (!made) return DIERR_OUTOFMEMORY;
  // A new effect counts as loaded only if the device is acquired exclusively at this moment;
  // otherwise a later start or parameter update marks it.
  effect->State.Loaded = AcquiredExclusive(*effect->Owner);
  Find(made, KindEffect)->Eff = effect;
  c.EffectLog.push_back(effect);
  *out = made;
  return DI_OK;
}

int32_t PLAT_InputEffectSetParameters(PLAT_InputHandle handle, const PLAT_InputEffect *parameters, uint32_t flags) {
  return WithEffect(handle, PLAT_FakeOpSetParameters, [&](Effect &effect) -> int32_t {
    if (!parameters || parameters->Size != sizeof(PLAT_InputEffect)) return DIERR_INVALIDPARAM;
    bool download = false;
    {
      std::lock_guard<std::mutex> lock(C().Lock);
      if (flags & DIEP_TYPESPECIFICPARAMS)
        if (const int32_t taken = TakeParameters(&effect.State, parameters); taken < 0) return taken;
      // Counted even when nothing is sent to the backend, so the log shows every accepted call; a
      // refused parameter block returns before this.
      effect.State.SetCount++;
      effect.State.LastSetFlags = flags;
      download = AcquiredExclusive(*effect.Owner);
    }
    // The new values stay in the state, and this success code tells the caller that the backend
    // has not been given them.
    if (!download) return DI_DOWNLOADSKIPPED;
    const int32_t sent = effect.Owner->Owner->UpdateEffect(&effect.State);
    if (sent >= 0) {
      std::lock_guard<std::mutex> lock(C().Lock);
      effect.State.Loaded = true;
    }
    return sent;
  });
}

int32_t PLAT_InputEffectStart(PLAT_InputHandle handle, uint32_t iterations, uint32_t) {
  return WithEffect(handle, PLAT_FakeOpStart, [&](Effect &effect) -> int32_t {
    {
      std::lock_guard<std::mutex> lock(C().Lock);
      // The lock is released before StartEffect, but the backend lock held by WithEffect keeps
      // PLAT_InputUnacquire from running in between.
      if (!AcquiredExclusive(*effect.Owner)) return DIERR_NOTEXCLUSIVEACQUIRED;
    }
    const int32_t started = effect.Owner->Owner->StartEffect(&effect.State, iterations);
    // Starts counts only the starts that the backend accepted; a refused one leaves the state as
    // it was recorded here.
    if (started >= 0) {
      std::lock_guard<std::mutex> lock(C().Lock);
      effect.State.Starts++;
      effect.State.Loaded = true;
    }
    return started;
  });
}

int32_t PLAT_InputEffectUnload(PLAT_InputHandle handle) {
  return WithEffect(handle, PLAT_FakeOpUnload, [&](Effect &effect) -> int32_t {
    effect.Owner->Owner->UnloadEffect(&effect.State);
    // The mark is cleared after the backend call, so a release that follows skips a second unload.
    std::lock_guard<std::mutex> lock(C().Lock);
    effect.State.Loaded = false;
    return DI_OK;
  });
}
