// The "dsclient" module's exports: the sound client's shared state (the sound device, the module lock, the settings, the measurements, the device numbering), its start-up with the device choice, and its clean-up.
//
// The module mirrors the scene's sound objects: a client object of a Sound, Micro (listener),
// TargetSpeaker (output device choice) or Source (3-D sound) server object is made with the
// infix "Ds" ("MicroDsClientClass"). Everything the module does runs on the thread that runs
// the frames (member messages and full updates from other machines are queued to it), but for
// the refill threads of streamed sources: DSCLN_Lock serialises every call of the sound device
// made on an object's behalf between that thread and them.
//
// Without a usable device the module still starts: the failure is reported, DSCLN_DirectSound
// stays 0 and every client object stays silent.
#pragma once
#include <cstdint>

#include "kernel/os/sound.h"
#include "kernel/sync/sync.h"
#include "modules/measure/measure.h"

struct MODULE_ClassGlueRecord;

// The module lock: made by DSCLN_Startup, removed by DSCLN_Cleanup.
extern SYNC_CriticalSection DSCLN_Lock;
// The sound device every buffer of the module is made on; 0 while there is none.
extern PLAT_SoundDevice DSCLN_DirectSound;
// The setting SoundDevice, the description of the device to open (a heap copy), or null.
extern char *DSCLN_SoundDevice;
// The setting MixingFrequency in Hz, as the device choice prints it.
extern uint32_t DSCLN_MixingFrequency;
// "Sound Client Source" and "Sound Client Micro": the sources' and the listeners' Update time.
extern MSR_Measurement DSCLN_SourceMeasure;
extern MSR_Measurement DSCLN_MicroMeasure;
// The number the next listed device is printed with: 1 when the program starts, counted on over
// every start of the module.
extern uint32_t DSCLN_DeviceNumber;

// 1 from the module's start-up to its clean-up: hooks that the server's notify lists keep after
// the module's clean-up do nothing outside that time.
uint32_t DSCLN_IsStarted();

// The module's own start-up: the settings, the lock, the hooks, the patch line, the device (its
// failure reported, the module going on silent), the measurements. 1, or 0 when the
// measurements could not be made (what it made is released again).
uint32_t DSCLN_Startup();
// Reads SoundDevice (a String) and MixingFrequency (an Integer) from the set-up's BasicSetup,
// each on its own: a setting of another type is reported ("\"GetSettings\", String expected.\n"
// or ", Integer expected.\n") and keeps its earlier value. 1 when both were read.
uint32_t DSCLN_GetSettings();
// Fills the member hooks and registers them with the server's notify lists, once per start of
// the server module (its clean-up empties them); defines the speaker's format members. 1.
uint32_t DSCLN_InitNotifies();
// Lists the devices (DSCLN_EnumerateDevice), opens the one chosen and sets its cooperative level
// for the window. 1, or 0 after the failing step's report with DSCLN_DirectSound 0.
uint32_t DSCLN_StartupDirectSound(PLAT_Window window);
// The enumeration callback: prints the device's line, numbered with DSCLN_DeviceNumber, and
// makes a device whose description is SoundDevice the chosen one (the last of several). Always 1.
uint32_t DSCLN_EnumerateDevice(const char *identifier, const char *description, const char *module, void *chosen);
// The module's own clean-up: the measurements, the device, the lock, the device name. 1.
uint32_t DSCLN_Cleanup();
// Releases DSCLN_DirectSound, with every buffer made on it, when it is set. 1.
uint32_t DSCLN_ReleaseDirectSound();

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *DSCLN_GetModuleTables();
