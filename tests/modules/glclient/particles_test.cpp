// The GL client's particle emitters, stepped to time stamps that the tests send: the switches of the compiled forces and colours, the pool with its free and live lists, the hooks of the members, the step table of the simulation, and the pool of a block from another machine that asks for more than a block holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "glclient_test.h"
#include "modules/glclient/functions.h"
#include "modules/glclient/levels.h"
#include "modules/math/scalar.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/pool.h"

namespace scene_test {
namespace {

std::vector<ParticleRecord *> Walk(ParticleRecord *sentinel) {
  std::vector<ParticleRecord *> records;
  for (LIST_Link *n = sentinel->Link.Next; n != &sentinel->Link; n = n->Next) {
    EXPECT_EQ(n->Next->Prev, n);
    records.push_back(PARTICLES_Of(n));
  }
  return records;
}

// The free records of a pool in the order births take them: those never handed out, in block
// order, then the free list.
std::vector<ParticleRecord *> FreeRecords(ParticlesGlClientClass_Record *record) {
  std::vector<ParticleRecord *> records;
  if (!record->Pool) return records;
  for (uint64_t i = record->NextUnused; i <= record->PoolSize; i++) records.push_back(record->Pool + i);
  for (ParticleRecord *free : Walk(record->Pool)) records.push_back(free);
  return records;
}

// Resident bytes of this process now.
uint64_t ResidentBytes() {
  FILE *statm = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0, resident = 0;
  if (statm) {
    if (std::fscanf(statm, "%llu %llu", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (uint64_t)sysconf(_SC_PAGESIZE);
}

// The emitter "P" of a scene of this machine, its client read in place. The clock starts at 0;
// each step sends the client root a time stamp and runs the emitter's Update.
class GlClientParticles : public GlClientScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientScene::SetUp());
    ASSERT_EQ(GLCLN_InitClientClasses(), 1u);
    MTH_SeedRandom(7);
    ASSERT_NO_FATAL_FAILURE(MirrorTree(
        {"E EntityServerClass", "E/Graphics GraphicsServerClass", "E/Graphics/P ParticlesServerClass"},
        {"Graphics Gl"}));
    ASSERT_NE(Particles(), nullptr) << capture.text();
    capture.clear();
  }
  static OBJSYS_ObjectRecord *Particles() { return Object("~/Vr/Client/E/Graphics/P"); }
  static ParticlesGlClientClass_Record *Record() { return (ParticlesGlClientClass_Record *)Particles(); }
  static std::string Server(const std::string &text) { return At("~/Vr/Server/E/Graphics/P", text.c_str()); }
  static std::string Client(const std::string &text) { return At("~/Vr/Client/E/Graphics/P", text.c_str()); }
  static void Clock(double seconds) {
    const uint64_t stamp = (uint64_t)std::llround(seconds * 1000000.0);
    ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server"), "TimeStamp", std::string(1, '\0') + Bytes(stamp)), 1u);
  }
  static void Step(double seconds) {
    Clock(seconds);
    EXPECT_EQ(ParticlesGlClientClass_Update(Particles(), nullptr, nullptr, nullptr), 1u);
  }
  static std::vector<ParticleRecord *> Live() { return Walk(&Record()->Live); }
  static std::vector<ParticleRecord *> Free() { return FreeRecords(Record()); }
  // A still emitter at the origin that gives each particle the velocity, without variation.
  static void Straight(const char *velocity, const char *rate, const char *life) {
    Server(std::string("SetSphericalOffset[False]; SetSphericalVel[False]; SetStartVelocity[") + velocity +
           "]; SetCreationRate[" + rate + "]; SetLifeTime[" + life + "]");
  }
};

// The pool holds MaxParticles records after its sentinel, all free in block order; births take the
// free list's head and stand newest first; with none free the earliest born is recycled; the dead
// are freed to the tail, so that the first freed is the first used again; Kill frees every live
// record at once, in live order, and any MaxParticles change, even to the same value, loses all.
TEST_F(GlClientParticles, ThePoolReusesItsRecordsInTheOrderOfTheirLists) {
  EXPECT_EQ(Free().size(), 512u);
  EXPECT_EQ(Server("SetMaxParticles[3]"), "3");
  ParticleRecord *pool = Record()->Pool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Free(), (std::vector<ParticleRecord *>{pool + 1, pool + 2, pool + 3}));
  EXPECT_TRUE(Live().empty());
  Straight("{0.0, 0.0, 0.0}", "10.0", "10.0");

  Step(0.25);  // the events at 0, 0.1 and 0.2
  EXPECT_EQ(Live(), (std::vector<ParticleRecord *>{pool + 3, pool + 2, pool + 1}));
  EXPECT_TRUE(Free().empty());
  Step(0.35);  // the event at 0.3 recycles the earliest born
  EXPECT_EQ(Live(), (std::vector<ParticleRecord *>{pool + 1, pool + 3, pool + 2}));
  // A, then B, die; the next two births take A's record, then B's.
  pool[3].DeathTime = 0.36;
  pool[2].DeathTime = 0.37;
  Step(0.365);
  Step(0.375);
  EXPECT_EQ(Free(), (std::vector<ParticleRecord *>{pool + 3, pool + 2}));
  Step(0.55);  // the events at 0.4 and 0.5
  EXPECT_EQ(Live(), (std::vector<ParticleRecord *>{pool + 2, pool + 3, pool + 1}));

  Server("SetKill[True]");
  EXPECT_TRUE(Live().empty());
  EXPECT_EQ(Free(), (std::vector<ParticleRecord *>{pool + 2, pool + 3, pool + 1}));
  Server("SetKill[False]");
  Step(0.65);  // emission goes on
  EXPECT_EQ(Live().size(), 1u);
  Server("SetMaxParticles[3]");
  EXPECT_TRUE(Live().empty());
  EXPECT_EQ(Free().size(), 3u);
  // MaxParticles 0: the sentinel alone; nothing is emitted and the schedule stays.
  Server("SetMaxParticles[0]");
  const double next = Record()->NextEmissionTime;
  Step(2.0);
  EXPECT_TRUE(Live().empty());
  EXPECT_TRUE(Free().empty());
  EXPECT_EQ(Record()->NextEmissionTime, next);
  EXPECT_EQ(capture.text(), "");
}

// A pool of twenty million records (over a gigabyte) costs memory only for the records that have
// been born: building it, and losing it again, leave the resident size as it was, and births take
// the block's records in order.
TEST_F(GlClientParticles, ALargePoolTouchesOnlyTheRecordsThatAreBorn) {
  const uint64_t before = ResidentBytes();
  ASSERT_GT(before, 0u);
  EXPECT_EQ(Server("SetMaxParticles[20000000]"), "20000000");
  ParticleRecord *pool = Record()->Pool;
  ASSERT_NE(pool, nullptr) << capture.text();
  EXPECT_EQ(Record()->PoolSize, 20000000u);
  EXPECT_LT(ResidentBytes(), before + (64u << 20));
  Straight("{0.0, 0.0, 0.0}", "10.0", "10.0");
  Step(0.25);
  EXPECT_EQ(Live(), (std::vector<ParticleRecord *>{pool + 3, pool + 2, pool + 1}));
  EXPECT_EQ(pool[1].Colour[3], 0u);
  EXPECT_LT(ResidentBytes(), before + (64u << 20));
  EXPECT_EQ(Server("SetMaxParticles[3]"), "3");
  EXPECT_EQ(Free().size(), 3u);
  EXPECT_EQ(capture.text(), "");
}

// A higher rate takes effect at once, a lower one after the event already scheduled; Reset True
// moves the start of the next births' interpolation to the emitter's own translation, False
// moves nothing.
TEST_F(GlClientParticles, TheHooksRescheduleAndReset) {
  Straight("{0.0, 0.0, 0.0}", "1.0", "100.0");
  Step(1.0);  // the events at 0 and 1
  EXPECT_EQ(Record()->NextEmissionTime, 2.0);
  Clock(1.0);
  Server("SetCreationRate[0.1]");
  EXPECT_EQ(Record()->NextEmissionTime, 2.0);
  Step(2.0);
  EXPECT_NEAR(Record()->NextEmissionTime, 12.0, 1e-5);
  Clock(2.5);
  Server("SetCreationRate[100.0]");
  EXPECT_GT(Record()->NextEmissionTime, 2.5);
  EXPECT_LE(Record()->NextEmissionTime, 2.51 + 1e-9);
  Server("SetCreationRate[1.0]");
  EXPECT_LE(Record()->NextEmissionTime, 2.51 + 1e-9);

  Server("SetPosition[{4.0, 5.0, 6.0}]");
  Server("SetReset[False]");
  EXPECT_EQ(std::vector<float>(Record()->PreviousEmission, Record()->PreviousEmission + 3),
            (std::vector<float>{0, 0, 0}));
  Server("SetReset[True]");
  EXPECT_EQ(std::vector<float>(Record()->PreviousEmission, Record()->PreviousEmission + 3),
            (std::vector<float>{4, 5, 6}));
}

// Without resistance a particle moves by its velocity times dt exactly; with Resistance 1 and
// Mass 1 one second leaves e^-1 of its speed and moves it 1 - e^-1 of its former speed. A Mass
// of 0 or less applies neither resistance nor force, and nothing becomes infinite.
TEST_F(GlClientParticles, TheParticlesMoveWithAndWithoutResistance) {
  Straight("{1.0, 0.0, 0.0}", "0.01", "1000.0");
  Server("SetMaxParticles[1]");
  Step(0.5);  // born at 0, flown for half a second
  ASSERT_EQ(Live().size(), 1u);
  ParticleRecord *particle = Live()[0];
  EXPECT_EQ(particle->Position[0], 0.5f);
  Step(0.75);
  EXPECT_EQ(particle->Position[0], 0.75f);
  EXPECT_EQ(particle->Velocity[0], 1.0f);

  Server("SetResistance[1.0]");
  Step(1.75);
  EXPECT_NEAR(particle->Velocity[0], std::exp(-1.0), 1e-6);
  EXPECT_NEAR(particle->Position[0] - 0.75f, 1.0 - std::exp(-1.0), 1e-6);

  Server("SetMass[0.0]");
  Client("SetxForce[Function[1.0]]; SetEnableForce[True]");
  const float speed = particle->Velocity[0], at = particle->Position[0];
  Step(2.75);
  EXPECT_EQ(particle->Velocity[0], speed);
  EXPECT_EQ(particle->Position[0], at + speed);
  Server("SetMass[-1.0]");
  Step(3.75);
  EXPECT_EQ(particle->Velocity[0], speed);
  for (float c : {particle->Position[0], particle->Position[1], particle->Position[2], particle->Velocity[0],
                  particle->Velocity[1], particle->Velocity[2]})
    EXPECT_TRUE(std::isfinite(c));
}

// CreationRate 10 with a life of one second keeps about ten alive; MaxParticles 5 never more than
// five, the earliest born recycled; a negative life and rate count as their absolute values; a
// rate of 0 stops emission after the event scheduled until the rate changes.
TEST_F(GlClientParticles, TheEmissionFollowsRateLifeAndMaxParticles) {
  Straight("{0.0, 0.0, 0.0}", "10.0", "1.0");
  for (int i = 1; i <= 40; i++) Step(i * 0.025);
  EXPECT_GE(Live().size(), 9u);
  EXPECT_LE(Live().size(), 11u);

  Server("SetMaxParticles[5]; SetLifeTime[100.0]");
  for (int i = 1; i <= 30; i++) {
    const std::vector<ParticleRecord *> before = Live();
    Step(1.05 + i * 0.1);
    const std::vector<ParticleRecord *> after = Live();
    ASSERT_LE(after.size(), 5u);
    if (before.size() == 5) {
      EXPECT_EQ(after.front(), before.back()) << i;
    }
  }
  EXPECT_EQ(Live().size(), 5u);

  // Life -2 behaves as 2, rate -10 as 10 (its change brings the next event to 0.1 s before the
  // clock, 3.95).
  Server("SetMaxParticles[512]; SetLifeTime[-2.0]; SetCreationRate[-10.0]");
  Step(4.0);
  Step(5.0);
  EXPECT_EQ(Live().size(), 11u);
  EXPECT_NEAR(Live().back()->DeathTime, 5.95, 1e-6);
  Step(6.0);  // the first has died at 5.95
  EXPECT_EQ(Live().size(), 20u);
  EXPECT_NEAR(Live().back()->DeathTime, 6.05, 1e-6);

  // Rate 0: the event already scheduled, then none until the rate changes.
  Server("SetCreationRate[0.0]; SetLifeTime[100.0]; SetMaxParticles[512]");
  Step(7.0);
  Step(9.0);
  EXPECT_EQ(Live().size(), 1u);
  EXPECT_EQ(Record()->NextEmissionTime, INFINITY);
  Clock(9.0);
  Server("SetCreationRate[10.0]");
  Step(9.35);
  EXPECT_EQ(Live().size(), 4u);
}

// With zero offsets an emitter that moves during an update spreads that update's births along its
// path, each where the emitter stood at its birth; at the first update, with the clock still at
// start-up, the event due is born at the birth point itself. Radial velocity with a zero offset
// is zero.
TEST_F(GlClientParticles, AMovingEmitterSpreadsItsBirthsAlongItsPath) {
  Straight("{0.0, 0.0, 0.0}", "10.0", "100.0");
  Server("SetPosition[{2.0, 0.0, 0.0}]");
  Step(0.0);
  ASSERT_EQ(Live().size(), 1u);
  EXPECT_EQ(Live()[0]->Position[0], 2.0f);
  Server("SetPosition[{3.0, 0.0, 0.0}]");
  Step(1.0);
  const std::vector<ParticleRecord *> live = Live();
  ASSERT_EQ(live.size(), 11u);
  for (size_t i = 0; i + 1 < live.size(); i++) {
    const double born = live[i]->DeathTime - 100.0;
    EXPECT_NEAR(live[i]->Position[0], 2.0 + born, 1e-5) << i;
    EXPECT_EQ(live[i]->Position[1], 0.0f);
  }

  Server("SetRadialVelocity[True]; SetStartVelocity[{3.0, 0.0, 0.0}]; SetSphericalOffset[True]");
  Step(1.05);
  Step(1.1);
  ASSERT_EQ(Live().size(), 12u);
  for (float v : Live()[0]->Velocity) EXPECT_EQ(v, 0.0f);
}

// The forces push each live particle by their value at its position times dt over the Mass; the
// colours take the remaining life (or the speed) and give value x 255 within 0 to 255. A refused
// function is passed over, with the language's one report, and a record without code is never
// called; the other functions go on.
TEST_F(GlClientParticles, TheForcesAndColoursRunTheCompiledFunctions) {
  const struct {
    double value;
    uint8_t byte;
  } bytes[] = {{1.0, 255}, {0.5, 127}, {1.5, 255}, {-0.1, 0}, {0.0, 0}, {NAN, 0}, {INFINITY, 255}};
  for (const auto &b : bytes) EXPECT_EQ(PARTICLES_ColourByte(b.value), b.byte) << b.value;

  Straight("{0.0, 0.0, 0.0}", "0.01", "1000.0");
  Server("SetMaxParticles[1]; SetMass[2.0]");
  Step(0.5);
  ParticleRecord *particle = Live()[0];
  Client("s = 3.0; SetxForce[Function[s]]; SetyForce[Function[#1 - 1.0]]; SetEnableForce[True]");
  Client("SetRColor[Function[1.0]]; SetGColor[Function[0.5]]; SetBColor[Function[1.5]]; SetAColor[Function[-0.1]]");
  Client("SetEnableColor[True]");
  Step(1.0);
  EXPECT_EQ(particle->Velocity[0], 0.75f);
  EXPECT_EQ(particle->Velocity[1], -0.25f);
  EXPECT_EQ(std::vector<int>(particle->Colour, particle->Colour + 4), (std::vector<int>{255, 127, 255, 0}));
  Client("SetRColor[Function[#1 / 1000.0]]; SetSpeedColor[True]");
  Step(1.5);
  EXPECT_EQ(particle->Colour[0], 0);  // a speed of about 1.5, over 1000
  Client("SetRColor[Function[#1 * 100.0]]");
  Step(2.0);
  EXPECT_GT(particle->Colour[0], 100);

  const std::string refused = "CompiledFunction, Variable \"s\" no longer holds the type the code was compiled for.\n";
  capture.clear();
  Client("s = \"text\"");
  const float vx = particle->Velocity[0], vy = particle->Velocity[1];
  Step(2.5);
  Step(3.0);
  EXPECT_EQ(particle->Velocity[0], vx);
  EXPECT_NE(particle->Velocity[1], vy);
  size_t reports = 0;
  for (size_t at = 0; (at = capture.text().find(refused, at)) != std::string::npos; at++) reports++;
  EXPECT_EQ(reports, 1u) << capture.text();
  Client("s = 1.0");
  Step(3.5);
  EXPECT_NE(particle->Velocity[0], vx);
  // A function whose record lost its code while its switch is on.
  GLCLN_ReplaceFunction(&Record()->Force[0], {});
  const float still = particle->Velocity[0];
  Step(4.0);
  EXPECT_EQ(particle->Velocity[0], still);
}

// Switched on while a function of its set has no code (one that did not compile), a switch names
// each such function and reads False again; switched off, it checks nothing.
TEST_F(GlClientParticles, ASwitchOnNamesItsFunctionsWithoutCode) {
  EXPECT_EQ(Client("{GetDrawPoints[], GetPointDistance[], GetEnableColor[], GetSpeedColor[], GetEnableForce[]}"),
            "List[False,1.000000,False,False,False]");
  EXPECT_EQ(Client("{GetRColor[], GetzForce[]}"), "List[Compile[Function[1.000000]],Compile[Function[0.000000]]]");
  // A setter that fails ends its line's evaluation: one setter a line.
  const struct {
    std::vector<const char *> functions;
    const char *enable, *message, *reads;
  } cases[] = {
      {{"SetyForce[Function[x, x + 1]]"}, "SetEnableForce[True]", "EnableForce, {yForce,} not successfuly compiled.\n",
       "GetEnableForce[]"},
      {{"SetxForce[Function[x, x]]", "SetzForce[Function[x, x]]"}, "SetEnableForce[True]",
       "EnableForce, {xForce,yForce,zForce} not successfuly compiled.\n", "GetEnableForce[]"},
      {{"SetBColor[Function[x, x]]", "SetAColor[Function[x, x]]"}, "SetEnableColor[True]",
       "EnableColor, {BColor,AColor} not successfuly compiled.\n", "GetEnableColor[]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.enable);
    for (const char *function : c.functions) Client(function);
    capture.clear();
    Client(c.enable);
    EXPECT_TRUE(capture.contains(c.message)) << capture.text();
    EXPECT_EQ(Client(c.reads), "False");
  }
  capture.clear();
  Client("SetEnableForce[False]; SetEnableColor[False]");
  EXPECT_FALSE(capture.contains("not successfuly compiled")) << capture.text();
  Client("SetxForce[Function[0.0]]; SetyForce[Function[0.0]]; SetzForce[Function[0.0]]; SetEnableForce[True]");
  EXPECT_EQ(Client("GetyForce[]"), "Compile[Function[0.000000]]");
  EXPECT_EQ(Client("GetEnableForce[]"), "True");
  EXPECT_FALSE(capture.contains("not successfuly compiled")) << capture.text();
}

// The variation is symmetric about the value, and none at all leaves the value.
TEST_F(GlClientParticles, TheRandomVariationStaysWithinItsRange) {
  for (int i = 0; i < 200; i++) {
    EXPECT_EQ(PARTICLES_RandomVariation(5.0, 0.0), 5.0);
    for (double variation : {1.0, -1.0}) {
      const double r = PARTICLES_RandomVariation(0.0, variation);
      EXPECT_GE(r, -1.0);
      EXPECT_LE(r, 1.0);
    }
  }
}

// A server of another machine: its zero-filled copy makes the pool of the sentinel alone until
// the data arrive; a block or member message asking for 4,294,967,295 particles is refused with the
// pool's message and leaves no pool, with which nothing is emitted or killed; a block of a sound size
// builds its pool again.
TEST_F(GlClientParticles, AnotherMachinesCountIsRefusedBeyondABlock) {
  ASSERT_EQ(Send(Id("~/Vr/Client/G"), RemoteId(5, 77), "AddObject", std::string("R ParticlesClientClass") + '\0'), 1u);
  OBJSYS_ObjectRecord *remote = Object("~/Vr/Client/G/R");
  ASSERT_NE(remote, nullptr) << capture.text();
  EXPECT_STREQ(remote->classRecord->name, "ParticlesGlClientClass");
  ParticlesGlClientClass_Record *record = (ParticlesGlClientClass_Record *)remote;
  ASSERT_NE(record->Pool, nullptr);
  EXPECT_TRUE(FreeRecords(record).empty());

  ParticlesInterfaceData data{};
  data.LifeTime = 100.0f;
  data.CreationRate = 10.0f;
  data.Mass = 1.0f;
  const auto block = [&data](uint32_t count) {
    data.MaxParticles = count;
    return Named("Particles", std::string((const char *)&data, sizeof(data)));
  };
  const std::string message = "MESH_StartupPool, Failed to allocate new particle pool.\n";
  const struct {
    const char *method;
    std::string payload;
  } refusals[] = {{"UpdateAllData", block(0xFFFFFFFFu)}, {"MaxParticles", std::string(1, '\0') + Bytes(uint32_t{0xFFFFFFFFu})}};
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.method);
    EXPECT_EQ(Send(Id("~/Vr/Client/G/R"), RemoteId(5, 77), "UpdateAllData", block(4)), 1u);
    ASSERT_NE(record->Pool, nullptr);
    capture.clear();
    EXPECT_EQ(Send(Id("~/Vr/Client/G/R"), RemoteId(5, 77), r.method, r.payload), 1u);
    EXPECT_TRUE(capture.contains(message)) << capture.text();
    EXPECT_EQ(record->Pool, nullptr);
    EXPECT_TRUE(Walk(&record->Live).empty());
    Step(1.0);
    EXPECT_TRUE(Walk(&record->Live).empty());
    EXPECT_EQ(Send(Id("~/Vr/Client/G/R"), RemoteId(5, 77), "Kill", std::string(1, '\1')), 1u);
    EXPECT_EQ(GLCLN_Block<ParticlesInterfaceData>(remote, ParticlesGlLevel)->Kill, 1u);
    EXPECT_TRUE(Walk(&record->Live).empty());
    EXPECT_EQ(record->Pool, nullptr);
  }
  EXPECT_EQ(Send(Id("~/Vr/Client/G/R"), RemoteId(5, 77), "UpdateAllData", block(4)), 1u);
  ASSERT_NE(record->Pool, nullptr);
  EXPECT_EQ(FreeRecords(record).size(), 4u);
  Clock(1.5);
  EXPECT_EQ(ParticlesGlClientClass_Update(remote, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(Walk(&record->Live).size(), 4u);
}

}  // namespace
}  // namespace scene_test
