// Sound devices for the engine's 3-D sound: the output devices in enumeration order, a device's
// primary buffer with the 3-D listener, secondary buffers (static or streamed rings of bytes,
// written through Lock and Unlock) with their 3-D interfaces, and the deferred 3-D settings a
// device commits at once. Every call answers a result code: DS_OK for success, a negative code
// for failure.
//
// Two backends stand behind it: OpenAL (the devices that the library lists; a buffer of two
// channels plays unpositioned, a mono one is placed in the world) and the recording double of
// the tests (recorder.h), which logs every call with its arguments and fails the calls a test
// names.
//
// Devices, buffers, listeners and 3-D interfaces are handles (a slot and a generation, 0 for
// none): a stale handle fails cleanly with DSERR_INVALIDPARAM. Releasing a device releases
// every buffer and interface made on it; a buffer lives until its own handle and the handles of
// its interfaces are all released. Coordinates are passed as the caller has them, no axis
// flipped: the frames are right-handed, as OpenAL's are, so a source on the listener's right
// (at +x, for a listener at the origin facing -z with +y up) is heard on the right.
#pragma once
#include <cstdint>

#include "platform/wave/wave.h"
#include "platform/window/window.h"

typedef int32_t PLAT_SoundResult;

// Result codes.
enum : int32_t {
  DS_OK = 0,
  DSERR_UNSUPPORTED = (int32_t)0x80004001,
  DSERR_NOINTERFACE = (int32_t)0x80004002,
  DSERR_GENERIC = (int32_t)0x80004005,
  DSERR_OUTOFMEMORY = (int32_t)0x8007000E,
  DSERR_INVALIDPARAM = (int32_t)0x80070057,
  DSERR_ALLOCATED = (int32_t)0x8878000A,
  DSERR_CONTROLUNAVAIL = (int32_t)0x8878001E,
  DSERR_INVALIDCALL = (int32_t)0x88780032,
  DSERR_BADFORMAT = (int32_t)0x88780064,
  DSERR_NODRIVER = (int32_t)0x88780078,
  DSERR_BUFFERLOST = (int32_t)0x88780096,
  DSERR_UNINITIALIZED = (int32_t)0x887800AA
};

typedef uint32_t PLAT_SoundDevice;
typedef uint32_t PLAT_SoundBuffer;
typedef uint32_t PLAT_SoundListener;
typedef uint32_t PLAT_Sound3DBuffer;

// Cooperative levels: every level is accepted and kept.
enum : uint32_t { DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3, DSSCL_WRITEPRIMARY = 4 };

// Buffer flags, as a buffer is created and as GetCaps reports them.
enum : uint32_t {
  DSBCAPS_PRIMARYBUFFER = 0x00000001,
  DSBCAPS_STATIC = 0x00000002,
  DSBCAPS_LOCHARDWARE = 0x00000004,
  DSBCAPS_LOCSOFTWARE = 0x00000008,
  DSBCAPS_CTRL3D = 0x00000010,
  DSBCAPS_CTRLFREQUENCY = 0x00000020,
  DSBCAPS_CTRLPAN = 0x00000040,
  DSBCAPS_CTRLVOLUME = 0x00000080,
  DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100,
  DSBCAPS_CTRLFX = 0x00000200,
  DSBCAPS_STICKYFOCUS = 0x00004000,
  DSBCAPS_GLOBALFOCUS = 0x00008000,
  DSBCAPS_GETCURRENTPOSITION2 = 0x00010000,
  DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000,
  DSBCAPS_LOCDEFER = 0x00040000
};

enum : uint32_t { DSBPLAY_LOOPING = 0x1 };
enum : uint32_t { DSBLOCK_FROMWRITECURSOR = 0x1, DSBLOCK_ENTIREBUFFER = 0x2 };
// When a 3-D setting takes effect: at once, or at the device's next CommitDeferredSettings.
enum : uint32_t { DS3D_IMMEDIATE = 0, DS3D_DEFERRED = 1 };
// 3-D modes: placed in the world, placed relative to the listener, or not placed (heard at the
// listener's own place).
enum : uint32_t { DS3DMODE_NORMAL = 0, DS3DMODE_HEADRELATIVE = 1, DS3DMODE_DISABLE = 2 };

// Ranges. A volume is in hundredths of a decibel of attenuation (gain 10^(volume / 2000), the
// lowest silent); a frequency in samples per second (0: the buffer's own).
enum : int32_t { DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0 };
enum : uint32_t {
  DSBFREQUENCY_ORIGINAL = 0,
  DSBFREQUENCY_MIN = 100,
  DSBFREQUENCY_MAX = 200000,
  DSBSIZE_MIN = 4,
  DSBSIZE_MAX = 0x0FFFFFFF,
  DS3D_MINCONEANGLE = 0,
  DS3D_MAXCONEANGLE = 360
};

// A buffer's description. Size is the record's designed size, PLAT_SoundBufferDescSize. A
// primary buffer has no byte count and no format; a secondary one has both (PCM, 8 or 16 bits,
// one or two channels).
struct PLAT_SoundBufferDesc {
  uint32_t Size;
  uint32_t Flags;
  uint32_t BufferBytes;
  uint32_t Reserved;
  const PLAT_WaveFormat *Format;
};
// What a buffer is: its flags (with where it lives: software memory), its bytes and the share of
// the processor its playing costs, in percent (0). Size is the record's designed size,
// PLAT_SoundBufferCapsSize.
struct PLAT_SoundBufferCaps {
  uint32_t Size;
  uint32_t Flags;
  uint32_t BufferBytes;
  uint32_t UnlockTransferRate;
  uint32_t PlayCpuOverhead;
};
enum : uint32_t { PLAT_SoundBufferDescSize = 20, PLAT_SoundBufferCapsSize = 20 };

// Enumeration: called once per output device in order, first the default device (identifier
// null, the default device's name as description, module "default"), then every device that the
// backend lists (its name as identifier and description, module "openal"); the texts live only
// during the call. 0 stops the enumeration.
typedef uint32_t (*PLAT_SoundEnumCallback)(const char *identifier, const char *description, const char *module,
                                           void *context);
PLAT_SoundResult PLAT_SoundEnumerate(PLAT_SoundEnumCallback callback, void *context);

// Devices. Create opens the device of the identifier (null: the default one); DSERR_NODRIVER
// when it cannot be opened.
PLAT_SoundResult PLAT_SoundCreate(const char *identifier, PLAT_SoundDevice *device);
PLAT_SoundResult PLAT_SoundSetCooperativeLevel(PLAT_SoundDevice device, PLAT_Window window, uint32_t level);
PLAT_SoundResult PLAT_SoundRelease(PLAT_SoundDevice device);
// A primary buffer (DSBCAPS_PRIMARYBUFFER: the device's output, one per device, each call a new
// handle of it) or a secondary buffer.
PLAT_SoundResult PLAT_SoundCreateBuffer(PLAT_SoundDevice device, const PLAT_SoundBufferDesc *desc,
                                        PLAT_SoundBuffer *buffer);

// Buffers. The listener of a primary buffer and the 3-D interface of a secondary buffer need
// DSBCAPS_CTRL3D (else DSERR_NOINTERFACE).
PLAT_SoundResult PLAT_SoundBufferGetListener(PLAT_SoundBuffer buffer, PLAT_SoundListener *listener);
PLAT_SoundResult PLAT_SoundBufferGet3D(PLAT_SoundBuffer buffer, PLAT_Sound3DBuffer *buffer3d);
// The primary buffer's format is kept; the device's output stays as the device has it.
PLAT_SoundResult PLAT_SoundBufferSetFormat(PLAT_SoundBuffer buffer, const PLAT_WaveFormat *format);
PLAT_SoundResult PLAT_SoundBufferGetCaps(PLAT_SoundBuffer buffer, PLAT_SoundBufferCaps *caps);
// Plays from the play cursor (reserved and priority 0), looping over the ring or once to its end,
// after which the buffer stops with its cursor at 0. Play of a playing buffer changes only its
// looping. Stop keeps the cursor where playing stopped.
PLAT_SoundResult PLAT_SoundBufferPlay(PLAT_SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags);
PLAT_SoundResult PLAT_SoundBufferStop(PLAT_SoundBuffer buffer);
// The play cursor (the byte being heard) and the write cursor (the first byte that is not on its
// way to the device yet: writing before it is not heard in this pass). Either may be null.
PLAT_SoundResult PLAT_SoundBufferGetCurrentPosition(PLAT_SoundBuffer buffer, uint32_t *play, uint32_t *write);
PLAT_SoundResult PLAT_SoundBufferSetCurrentPosition(PLAT_SoundBuffer buffer, uint32_t position);
// DSBCAPS_CTRLVOLUME and DSBCAPS_CTRLFREQUENCY (else DSERR_CONTROLUNAVAIL).
PLAT_SoundResult PLAT_SoundBufferSetVolume(PLAT_SoundBuffer buffer, int32_t volume);
PLAT_SoundResult PLAT_SoundBufferSetFrequency(PLAT_SoundBuffer buffer, uint32_t frequency);
// Up to two regions of a secondary buffer's ring for writing: bytes from the offset on, the
// second region the part that wraps to the ring's start (null and 0 when nothing wraps). One lock
// at a time; Unlock gives back both regions as Lock handed them out.
PLAT_SoundResult PLAT_SoundBufferLock(PLAT_SoundBuffer buffer, uint32_t offset, uint32_t bytes, void **first,
                                      uint32_t *firstBytes, void **second, uint32_t *secondBytes, uint32_t flags);
PLAT_SoundResult PLAT_SoundBufferUnlock(PLAT_SoundBuffer buffer, void *first, uint32_t firstBytes, void *second,
                                        uint32_t secondBytes);
// A buffer is never lost here: Restore answers DS_OK.
PLAT_SoundResult PLAT_SoundBufferRestore(PLAT_SoundBuffer buffer);
PLAT_SoundResult PLAT_SoundBufferRelease(PLAT_SoundBuffer buffer);

// The device's one listener: position, orientation (front and top vectors, as given) and the
// Doppler factor (0 to 10), each applied at once or deferred.
PLAT_SoundResult PLAT_SoundListenerSetPosition(PLAT_SoundListener listener, float x, float y, float z,
                                               uint32_t apply);
PLAT_SoundResult PLAT_SoundListenerSetOrientation(PLAT_SoundListener listener, float frontX, float frontY,
                                                  float frontZ, float topX, float topY, float topZ, uint32_t apply);
PLAT_SoundResult PLAT_SoundListenerSetDopplerFactor(PLAT_SoundListener listener, float factor, uint32_t apply);
// Applies every deferred setting of the device, the listener's and its buffers', at once.
PLAT_SoundResult PLAT_SoundListenerCommitDeferredSettings(PLAT_SoundListener listener);
PLAT_SoundResult PLAT_SoundListenerRelease(PLAT_SoundListener listener);

// A secondary buffer's 3-D settings. Distances follow the inverse clamped model (the gain is
// minimum / distance between the minimum and the maximum distance); a buffer created with
// DSBCAPS_MUTE3DATMAXDISTANCE is silent beyond its maximum distance. Cone angles are whole
// degrees (0 to 360); the cone's outside volume is in hundredths of a decibel. A distance is
// positive and finite, a position or orientation finite (else DSERR_INVALIDPARAM).
PLAT_SoundResult PLAT_Sound3DSetMode(PLAT_Sound3DBuffer buffer, uint32_t mode, uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetConeAngles(PLAT_Sound3DBuffer buffer, uint32_t inside, uint32_t outside,
                                           uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetConeOutsideVolume(PLAT_Sound3DBuffer buffer, int32_t volume, uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetMinDistance(PLAT_Sound3DBuffer buffer, float distance, uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetMaxDistance(PLAT_Sound3DBuffer buffer, float distance, uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetPosition(PLAT_Sound3DBuffer buffer, float x, float y, float z, uint32_t apply);
PLAT_SoundResult PLAT_Sound3DSetConeOrientation(PLAT_Sound3DBuffer buffer, float x, float y, float z,
                                                uint32_t apply);
PLAT_SoundResult PLAT_Sound3DRelease(PLAT_Sound3DBuffer buffer);
