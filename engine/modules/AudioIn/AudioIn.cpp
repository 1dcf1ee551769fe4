// The "AudioIn" module: the level table, AudioInClass with its handlers, and the script functions
// that start and stop the capture and measure the latest frames.
#include "modules/AudioIn/AudioIn.h"

#include <cmath>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

uint16_t AUDIOIN_LevelTable[65536];

namespace {

// The messages of the script functions carry this source and the handler's name.
const char AUDIOIN_Source[] = "AudioIn.inc";

uint32_t AUDIOIN_Refuse(const char *function, const char *name, const char *what) {
  GUI_StringClass text;
  text.AddString(name).AddString(what);
  ERR_PushMessageDefine(AUDIOIN_Source, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : what);
  return 0;
}

uint32_t AUDIOIN_WrongCount(const char *function, const char *name) {
  return AUDIOIN_Refuse(function, name, ", Wrong number of arguments. (1 expected)\n");
}

// A measure's argument as a double: an Integer, a Real, or a Rational of two Integers divided.
// 0 after the report for anything else.
uint32_t AUDIOIN_Number(const ISP_Expression *arg, const char *function, const char *name, double *value) {
  if (ISP_IsNumber(arg)) {
    *value = ISP_NumberValue(arg);
    return 1;
  }
  if (!ISP_HasHeadId(arg, ISP_IdRational)) return AUDIOIN_Refuse(function, name, ", Real expected.\n");
  const ISP_Expression *numerator = arg->Args;
  const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
  if (!numerator || !denominator || !ISP_IsInteger(numerator) || !ISP_IsInteger(denominator))
    return AUDIOIN_Refuse(function, name, ", Integer expected.\n");
  // A denominator of 0 gives an infinity or a NaN, which the window length takes as it is.
  *value = (double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator);
  return 1;
}

// The call becomes {left, right}; 1, or 0 when the pool has no nodes (reported by the pool).
uint32_t AUDIOIN_WritePair(ISP_Expression *call, const double values[2]) {
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression *left = ISP_CreateDouble(&values[0]);
  ISP_Expression *right = ISP_CreateDouble(&values[1]);
  if (!list || !left || !right) {
    ISP_FreeExpressionDefine(list);
    ISP_FreeExpressionDefine(left);
    ISP_FreeExpressionDefine(right);
    return 0;
  }
  left->Next = right;
  list->Args = left;
  ISP_MoveResult(call, list);
  return 1;
}

// The latest frames for T measurements per second, into frames (room for AUDIOIN_RingFrames);
// none without a capture record or while it is closed.
uint32_t AUDIOIN_ReadWindow(const AudioInClass_Record *record, double measuresPerSecond, int16_t *frames) {
  if (!record->Capture) return 0;
  const uint32_t n = AUDIOIN_WindowFrames(record->SamplingRate, measuresPerSecond);
  return n ? WaveInClass_ReadLatest(record->Capture, frames, n) : 0;
}

struct AUDIOIN_NamedFunction {
  const char *Name;
  ISP_BoundFunction Function;
};
const AUDIOIN_NamedFunction AUDIOIN_Functions[] = {
    {"Start", AudioIn_Start},
    {"Stop", AudioInClass_Stop},
    {"GetVU", AudioIn_GetVU},
    {"GetFrequency", AudioIn_GetFrequency},
};

}  // namespace

uint32_t AUDIOIN_Startup() {
  const double top = std::log(1.001) - std::log(0.001);
  for (uint32_t k = 0; k < 65536; k++)
    AUDIOIN_LevelTable[k] = (uint16_t)(65535.0 * (std::log(k / 65535.0 + 0.001) - std::log(0.001)) / top);
  return 1;
}

uint32_t AUDIOIN_WindowFrames(uint32_t rate, double measuresPerSecond) {
  if (measuresPerSecond < 0.0) return 0;
  if (measuresPerSecond == 0.0 || !std::isfinite(measuresPerSecond)) return AUDIOIN_RingFrames;
  const double frames = std::ceil((double)rate * (1.0 / measuresPerSecond));
  return frames >= (double)AUDIOIN_RingFrames ? AUDIOIN_RingFrames : (uint32_t)frames;
}

void AUDIOIN_Levels(const int16_t *frames, uint32_t m, double levels[2]) {
  for (uint32_t channel = 0; channel < 2; channel++) {
    // The mean square in unsigned 32-bit arithmetic: each square divided by m before the sum.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < m; i++) {
      const int32_t x = frames[2 * i + channel];
      sum += (uint32_t)(x * x) / m;
    }
    uint32_t index = sum >> 14;
    if (index > 65535) index = 65535;
    levels[channel] = AUDIOIN_LevelTable[index] / 65535.0;
  }
}

void AUDIOIN_Strengths(const int16_t *frames, uint32_t m, uint32_t rate, double frequency, double strengths[2]) {
  // The bin whose width (rate / m hertz, not cut to whole hertz, which would move a long
  // window's bins far from the frequency asked for) holds the frequency; the top bin m / 2 for a
  // frequency below 0 or from half the rate on.
  const uint32_t half = m / 2;
  uint32_t bin = half;
  if (m != 0 && rate != 0) {
    const double k = std::floor(frequency * m / rate);
    if (k >= 0.0 && k < (double)half) bin = (uint32_t)k;
  }
  const double omega = m ? 2.0 * M_PI * bin / m : 0.0;
  // The cosine and sine of i x omega by rotation, taken afresh from the angle every 256 frames so
  // that the rounding of the rotations never adds up.
  const double stepCos = std::cos(omega), stepSin = std::sin(omega);
  double c[2] = {0.0, 0.0}, s[2] = {0.0, 0.0};
  double cosine = 1.0, sine = 0.0;
  for (uint32_t i = 0; i < m; i++) {
    if ((i & 255) == 0) {
      cosine = std::cos(i * omega);
      sine = std::sin(i * omega);
    }
    const double left = frames[2 * i], right = frames[2 * i + 1];
    c[0] += left * cosine;
    s[0] += left * sine;
    c[1] += right * cosine;
    s[1] += right * sine;
    const double nextCosine = cosine * stepCos - sine * stepSin;
    sine = sine * stepCos + cosine * stepSin;
    cosine = nextCosine;
  }
  const double scale = std::sqrt(2.0) / 32768.0 / (m ? m : 1);
  for (uint32_t channel = 0; channel < 2; channel++)
    strengths[channel] = std::sqrt(c[channel] * c[channel] + s[channel] * s[channel]) * scale;
}

uint32_t AudioIn_Start(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  static const char function[] = "AudioIn_Start", name[] = "Start";
  AudioInClass_Record *record = static_cast<AudioInClass_Record *>(data);
  const ISP_Expression *arg = call->Args;
  if (!arg) return AUDIOIN_WrongCount(function, name);
  if (!ISP_IsInteger(arg)) return AUDIOIN_Refuse(function, name, ", Integer expected.\n");
  const int32_t rate = ISP_GetInteger(arg);
  if (rate < (int32_t)AUDIOIN_MinRate || rate > (int32_t)AUDIOIN_MaxRate) {
    GUI_StringClass text;
    text.AddString("Start, Invalid sampling rate given (").AddInt(rate).AddString(").\n");
    ERR_PushMessageDefine(AUDIOIN_Source, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                          text.GetData() ? text.GetData() : "Start, Invalid sampling rate given.\n");
    return 0;
  }
  // Without a capture record (reported at the object's start-up) there is nothing to start.
  if (!record || !record->Capture) return 0;
  record->SamplingRate = (uint32_t)rate;
  WaveInClass_Close(record->Capture);
  // A device that could not be opened has been reported; the start has failed.
  if (!WaveInClass_Open(record->Capture, AUDIOIN_Channels, AUDIOIN_BitsPerSample, (uint32_t)rate, AUDIOIN_RingFrames,
                        AUDIOIN_FramesPerBuffer, AUDIOIN_BufferCount))
    return 0;
  PLAT_WaveInStart(record->Capture->Device);
  return 1;
}

uint32_t AudioInClass_Stop(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  AudioInClass_Record *record = static_cast<AudioInClass_Record *>(data);
  if (record && record->Capture) WaveInClass_Close(record->Capture);
  return 1;
}

uint32_t AudioIn_GetVU(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  static const char function[] = "AudioIn_GetVU", name[] = "GetVU";
  const AudioInClass_Record *record = static_cast<const AudioInClass_Record *>(data);
  const ISP_Expression *arg = call->Args;
  if (!arg) return AUDIOIN_WrongCount(function, name);
  double measuresPerSecond = 0.0;
  if (!AUDIOIN_Number(arg, function, name, &measuresPerSecond)) return 0;
  int16_t frames[2 * AUDIOIN_RingFrames];
  const uint32_t m = record ? AUDIOIN_ReadWindow(record, measuresPerSecond, frames) : 0;
  double levels[2];
  AUDIOIN_Levels(frames, m, levels);
  return AUDIOIN_WritePair(call, levels);
}

uint32_t AudioIn_GetFrequency(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  static const char function[] = "AudioIn_GetFrequency", name[] = "GetFrequency";
  const AudioInClass_Record *record = static_cast<const AudioInClass_Record *>(data);
  const ISP_Expression *arg = call->Args;
  if (!arg) return AUDIOIN_WrongCount(function, name);
  double frequency = 0.0, measuresPerSecond = AUDIOIN_DefaultMeasuresPerSecond;
  if (!AUDIOIN_Number(arg, function, name, &frequency)) return 0;
  if (arg->Next && !AUDIOIN_Number(arg->Next, function, name, &measuresPerSecond)) return 0;
  int16_t frames[2 * AUDIOIN_RingFrames];
  const uint32_t m = record ? AUDIOIN_ReadWindow(record, measuresPerSecond, frames) : 0;
  double strengths[2];
  AUDIOIN_Strengths(frames, m, record ? record->SamplingRate : 0, frequency, strengths);
  return AUDIOIN_WritePair(call, strengths);
}

uint32_t AudioInClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(AudioInClass_Record), "AudioInClass_Create, Insufficient memory for object.\n");
}

// A record whose Cleanup did not run still gives its capture back.
uint32_t AudioInClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  if (slot && *slot) WaveInClass_Destroy(&static_cast<AudioInClass_Record *>(*slot)->Capture);
  return OBJSYS_RemoveRecord(block);
}

uint32_t AudioInClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t AudioInClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  AudioInClass_Record *record = reinterpret_cast<AudioInClass_Record *>(object);
  record->SamplingRate = 0;
  // Without memory for the capture record (the allocator reports it) the object goes on without.
  record->Capture = WaveInClass_Create();
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (const AUDIOIN_NamedFunction &f : AUDIOIN_Functions)
    ISP_DefFunctionInterface(&self, f.Name, f.Function, record, nullptr, nullptr, 0);
  return 1;
}

uint32_t AudioInClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  WaveInClass_Destroy(&reinterpret_cast<AudioInClass_Record *>(object)->Capture);
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

namespace {

// Nothing to undo: the level table stays as it was built.
uint32_t AUDIOIN_Cleanup() { return 1; }

}  // namespace

MODULE_BEGIN_CLASSES
MODULE_CLASS(AudioInClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(AudioInClass, "Create", AudioInClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(AudioInClass, "Remove", AudioInClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(AudioInClass, "MethodList", AudioInClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(AudioInClass, "Startup", AudioInClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(AudioInClass, "Cleanup", AudioInClass_Cleanup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES("AudioIn", AUDIOIN_Startup, nullptr, AUDIOIN_Cleanup)
