// ServerRootClass, the object "~/Vr/Server": the simulation time, advanced once per frame by a fixed step or by the scaled clock and sent to every client as "TimeStamp".
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/cputime/cputime.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/measure/measure.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/server/server_internal.h"
#include "modules/vr/server/serverclass.h"

namespace {

// The root's own data, bound as variables of its context (RealTime, TimeScale, UpdateRate,
// SimulationTime), and the clock it keeps.
struct ServerRootClass_Data {
  uint8_t RealTime;
  double TimeScale;
  int32_t UpdateRate[2];  // numerator, denominator: frames per that many seconds
  uint64_t LastClock;     // the clock at the last real-time frame (or at start-up)
  int64_t Time;           // the simulation time in microseconds
  double SimulationTime;  // the same in seconds
  MSR_Measurement Measurement;
};
struct ServerRootClass_Record {
  ServerClass_Record Server;
  ServerRootClass_Data Root;
};

ServerRootClass_Data *SRV_RootData(OBJSYS_ObjectRecord *object) { return &((ServerRootClass_Record *)object)->Root; }

std::atomic<SRV_ClockFunction> SRV_Clock{TIME_GetTimeStamp};
OBJSYS_ObjectIdClass SRV_RootId{};
std::atomic<uint64_t> SRV_Time{0};

#pragma pack(push, 1)
// "TimeStamp": a pad byte, then the simulation time in microseconds.
struct SRV_TimeStampBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  uint64_t Time;
};
#pragma pack(pop)
static_assert(sizeof(SRV_TimeStampBlock) == OBJSYS_BlockHeaderSize + 9);
static_assert(offsetof(SRV_TimeStampBlock, Time) == 24);

uint64_t SRV_ReadClock() {
  uint64_t now = 0;
  SRV_Clock.load()(&now);
  return now;
}

// old + delta, truncated toward zero; a sum that is no number keeps the old time, one beyond
// the 64-bit range stops at its end.
int64_t SRV_Advance(int64_t old, double delta) {
  const double sum = (double)old + delta;
  if (std::isnan(sum)) return old;
  if (sum >= 9223372036854775807.0) return INT64_MAX;
  if (sum <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)sum;
}

// UpdateRate takes a rate of frames only: a numerator or denominator of 0 or less would make the
// fixed step undefined or negative, and is refused with the rate left as it was, by the script
// setter and the compiled one alike.
uint32_t SRV_AcceptRate(const int32_t rate[2]) {
  if (rate[0] > 0 && rate[1] > 0) return 1;
  ERR_PushMessage(ERR_Error, ERR_User, "SetUpdateRate, Numerator and denominator must be greater than 0.\n");
  return 0;
}

uint32_t SRV_SetUpdateRate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  // The value is tried on a copy of the call first, which the rational setter may rewrite.
  ISP_Expression *trial = ISP_DupExpressionDefine(call);
  if (!trial) return 0;
  int32_t rate[2] = {0, 0};
  const uint32_t converted = ISP_SetRational(trial, context, depth, rate);
  ISP_FreeExpressionDefine(trial);
  if (!converted || !SRV_AcceptRate(rate)) return 0;
  return ISP_SetRational(call, context, depth, value);
}

}  // namespace

void SRV_CompSetUpdateRate(void *value, void *top) {
  int32_t rate[2];
  std::memcpy(rate, value, sizeof rate);
  ISP_CompSetRational(rate, top);
  if (SRV_AcceptRate(rate)) std::memcpy(value, rate, sizeof rate);
}

void SRV_SetServerClock(SRV_ClockFunction clock) { SRV_Clock.store(clock ? clock : TIME_GetTimeStamp); }

void SRV_SetRootId(const OBJSYS_ObjectIdClass &id) { SRV_RootId = id; }
const OBJSYS_ObjectIdClass &SRV_GetRootId() { return SRV_RootId; }
void SRV_PublishTime(uint64_t time) { SRV_Time.store(time, std::memory_order_relaxed); }

uint32_t SRV_GetTimeStamp(uint64_t *time) {
  if (time) *time = SRV_Time.load(std::memory_order_relaxed);
  return 1;
}

SRV_DEFINE_OBJECT_PROTOCOL(ServerRootClass, sizeof(ServerRootClass_Record))

SRV_HANDLER(ServerRootClass_Startup) {
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  ServerRootClass_Data *root = SRV_RootData(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  // Each field's own name reads as its value. The definitions come before the fields are bound:
  // once they are, an assignment to a field's name goes to its setter.
  ISP_EvaluateStringVoid("RealTime := GetRealTime[]; UpdateRate := GetUpdateRate[]; TimeScale := GetTimeScale[]; "
                         "SimulationTime := GetSimulationTime[]",
                         &self);
  ISP_DefStrInterface(&self, "RealTime", &root->RealTime, "True", ISP_GetBoolean, ISP_SetBoolean, ISP_CompGetBoolean,
                      ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefStrInterface(&self, "UpdateRate", root->UpdateRate, "Rational[25,1]", ISP_GetRational, SRV_SetUpdateRate,
                      ISP_CompGetRational, SRV_CompSetUpdateRate, ISP_CompRational());
  ISP_DefStrInterface(&self, "TimeScale", &root->TimeScale, "1.0", ISP_GetDouble, ISP_SetDouble, ISP_CompGetDouble,
                      ISP_CompSetDouble, ISP_CompDouble());
  ISP_DefStrInterface(&self, "SimulationTime", &root->SimulationTime, "0.0", ISP_GetDouble, ISP_SetDouble,
                      ISP_CompGetDouble, ISP_CompSetDouble, ISP_CompDouble());
  ISP_EvaluateStringVoid("ProtectAndLock[SimulationTime]", &self);
  root->LastClock = SRV_ReadClock();
  root->Time = 0;
  root->Measurement = MSR_NewMeasurement(nullptr);
  if (root->Measurement) MSR_MeasurementName(root->Measurement, "Server");
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

SRV_HANDLER(ServerRootClass_Cleanup) {
  ServerRootClass_Data *root = SRV_RootData(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  if (root->Measurement) MSR_DelMeasurement(root->Measurement);
  root->Measurement = nullptr;
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

SRV_HANDLER(ServerRootClass_Connect) { return OBJSYS_CallParentClassMethod(object, source, classRecord, block); }

// A client root that disconnects leaves the list as from any server object: its mirrors of the
// root's children go, and it gets no more time stamps and no more mirrors of new children. A
// client that is gone without disconnecting leaves the list when a time stamp cannot reach it.
SRV_HANDLER(ServerRootClass_Disconnect) { return OBJSYS_CallParentClassMethod(object, source, classRecord, block); }

SRV_HANDLER(ServerRootClass_Update) {
  (void)source, (void)classRecord, (void)block;
  // The frame begins with what other threads handed in since the last one.
  SRV_RunDeferred();
  ServerRootClass_Data *root = SRV_RootData(object);
  if (!root->RealTime) {
    const int32_t numerator = root->UpdateRate[0], denominator = root->UpdateRate[1];
    if (numerator > 0 && denominator > 0)
      root->Time = SRV_Advance(root->Time, std::trunc(1000000.0 * (double)denominator / (double)numerator));
  } else {
    const uint64_t now = SRV_ReadClock();
    const int64_t elapsed = (int64_t)(now - root->LastClock);
    root->LastClock = now;
    root->Time = SRV_Advance(root->Time, (double)elapsed * root->TimeScale);
  }
  // Seconds, as the double nearest to the microseconds' value (400000 gives 0.4).
  root->SimulationTime = (double)root->Time / 1000000.0;
  if (object->handle == OBJSYS_ResolveRootHandle(SRV_RootId.handle)) SRV_PublishTime((uint64_t)root->Time);
  SRV_TimeStampBlock stamp{{}, 0, (uint64_t)root->Time};
  OBJSYS_InitSizedBlock(&stamp.Header, "TimeStamp", sizeof(stamp));
  SRV_CallAllClientMethod(object, &stamp.Header);
  return 1;
}
