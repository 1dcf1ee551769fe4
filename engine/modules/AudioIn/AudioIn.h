// The "AudioIn" module: AudioInClass, whose objects capture the default wave input and answer the
// script functions Start, Stop, GetVU (a logarithmic level per channel) and GetFrequency (the
// strength of one frequency per channel) in their own context.
#pragma once
#include <cstdint>

#include "modules/AudioIn/WaveIn.h"
#include "modules/isp/intrface/interfaceclass.h"

struct OBJSYS_ClassRecord;

// The capture settings of Start and the measures' bound on frames.
enum : uint32_t {
  AUDIOIN_Channels = 2,
  AUDIOIN_BitsPerSample = 16,
  AUDIOIN_RingFrames = 8192,
  AUDIOIN_FramesPerBuffer = 512,
  AUDIOIN_BufferCount = 16,
  AUDIOIN_MinRate = 5000,
  AUDIOIN_MaxRate = 48000,
};
// The measurements per second of GetFrequency without a second argument.
constexpr double AUDIOIN_DefaultMeasuresPerSecond = 22.05;

// The level table: entry k is 65535 x log(1 + 1000 k / 65535) / log(1001), cut to an integer;
// built by the module's start-up.
extern uint16_t AUDIOIN_LevelTable[65536];
uint32_t AUDIOIN_Startup();

// The record of an AudioInClass object: the record of scriptable objects, the rate of the running
// capture (0 until a Start) and the capture record (null when it could not be made).
struct AudioInClass_Record {
  IspInterfaceClass_Record Interface;
  uint32_t SamplingRate;
  WaveInClass *Capture;
};

// The frames a measure takes at the rate for T measurements per second: rate / T rounded up, at
// most AUDIOIN_RingFrames; the most for a T of 0 or one that is not a number or infinite, none
// for a T below 0.
uint32_t AUDIOIN_WindowFrames(uint32_t rate, double measuresPerSecond);
// The measures over m interleaved stereo frames: the level per channel, and the strength per
// channel of the bin (of rate / m hertz) that holds the frequency, at the rate.
void AUDIOIN_Levels(const int16_t *frames, uint32_t m, double levels[2]);
void AUDIOIN_Strengths(const int16_t *frames, uint32_t m, uint32_t rate, double frequency, double strengths[2]);

// The script functions, bound in the object's context with the object's record as data word.
uint32_t AudioIn_Start(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t AudioInClass_Stop(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t AudioIn_GetVU(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t AudioIn_GetFrequency(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// The class's handlers. Startup runs the parent class's first, Cleanup last.
uint32_t AudioInClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t AudioInClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t AudioInClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t AudioInClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t AudioInClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
