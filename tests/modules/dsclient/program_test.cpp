// The whole program on the shipped default project with the sound client, on OpenAL Soft's wave backend: a scene's Sound node mirrored by sound clients, the device lines and the device named in the set-up, a second start of the module in one run, a kernel restart, a setting of the wrong type, no device at all, and a scene's sources heard: cached once or looped, streamed whole, paused and resumed, stopped at once, and placed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "source_heard.h"
#include "support/program_run.h"
#include "support/wave_output.h"

namespace {

class SoundProgram : public ProgramRun {
 protected:
  SoundProgram() : ProgramRun("dsclient_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
  }
  // The set-up script with SoundDevice given as the script text.
  void SoundDevice(const std::string &value) {
    std::string setup = Read("Setup.script");
    const std::string shipped = "SoundDevice -> \"\"";
    ASSERT_NE(setup.find(shipped), std::string::npos) << setup;
    setup.replace(setup.find(shipped), shipped.size(), "SoundDevice -> " + value);
    Write("Setup.script", setup);
  }
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
  // The scene on this machine: the entity "Scene" with its Sound node, the listener "Ear" and the
  // speaker "Out" that names this machine, mirrored below ~/Vr/Client by sound clients.
  static std::string Scene() {
    return "~/Vr/Server/AddObject Scene EntityServerClass;\n"
           "~/Vr/Server/Scene/AddObject Sound SoundServerClass;\n"
           "~/Vr/Server/Scene/Sound/AddObject Ear MicroServerClass;\n"
           "~/Vr/Server/Scene/Sound/Ear/AddObject Out TargetSpeakerServerClass;\n"
           "~/Vr/Server/Scene/Sound/Ear/Out/ConEvaluate SetMachineName[\"Machine\"];\n"
           "~/Vr/Client/ClassUsage Sound Ds;\n"
           "~/Vr/Client/Connect ~/Vr/Server;\n"
           "~/Vr/Client/RequestUpdate;\n";
  }
  // A scene's Source below the Sound node, mirrored by a sound client, playing a WAV file that the
  // test wrote from frame 2 on, with the Looping given; at the frame its Playing is printed and the
  // program ends. The program runs at most a frame a millisecond, so frame N comes N ms or more
  // after the start. More lines for the first cycle and the commands of further frames, when
  // given, come beside. The output as the wave backend wrote it.
  heard::Heard PlayInTheProgram(const std::string &sound, uint16_t channels, uint32_t rate,
                                bool looping, int frame, const char *playing, const std::string &more = "",
                                const std::map<int, std::string> &frames = {}) {
    heard::WriteWav(dir / "sound.wav", channels, rate, 16, sound);
    Write("cycle1.msg", "~/AddObject Snd WavClass sound.wav;\n" + Scene() +
                                  "~/Vr/Server/Scene/Sound/AddObject Src SourceServerClass;\n"
                                  "~/Vr/Server/Scene/Sound/Src/ConEvaluate SetResourceObject[\"~/Snd\"];\n" + more +
                                  "~/Vr/Client/ConEvaluate ClassOf[GetObject[\"Scene/Sound/Src\"]];\n");
    Write("frame2.msg", std::string("~/Vr/Server/Scene/Sound/Src/ConEvaluate SetLooping[") +
                                  (looping ? "True" : "False") + "];\n" +
                                "~/Vr/Server/Scene/Sound/Src/ConEvaluate SetPlaying[True];\n");
    for (const auto &[at, commands] : frames) Write("frame" + std::to_string(at) + ".msg", commands);
    Write("frame" + std::to_string(frame) + ".msg",
                "~/Vr/Server/Scene/Sound/Src/ConEvaluate GetPlaying[];\n~/Kernel/Exit;\n");
    EXPECT_EQ(Run(), 1) << Log();
    EXPECT_TRUE(InOrder({" sound ~/Snd using software memory", Shown("\"SourceDsClientClass\""),
                               Shown(playing), "[dsclient] cleanup ...\n"}))
        << Log();
    EXPECT_EQ(Count("Error"), 0u) << Log();
    return heard::Measure(SoundOutput());
  }
  // A script command to the scene's Source.
  static std::string Src(const std::string &command) {
    return "~/Vr/Server/Scene/Sound/Src/ConEvaluate " + command + ";\n";
  }
};

// The mirrors below the Sound node are sound clients; the devices are listed after the patch
// line, and the wave device, named in the set-up, is taken (its two lines, the default device
// and the device itself, both match); the speaker of this machine plays its listener, whose
// device writes its output.
TEST_F(SoundProgram, MirrorsTheSoundNodeAndPlaysOnTheNamedDevice) {
  ASSERT_NO_FATAL_FAILURE(SoundDevice("\"Wave File Writer\""));
  Write("cycle1.msg", Scene() +
                          "~/Vr/Client/ConEvaluate Map[ClassOf, {GetObject[\"Scene/Sound\"], "
                          "GetObject[\"Scene/Sound/Ear\"], GetObject[\"Scene/Sound/Ear/Out\"]}];\n");
  Write("frame20.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string device = "Using device Wave File Writer, 44100 Hz for sound output.\n";
  EXPECT_TRUE(InOrder({"[glclient] startup ...\n", "[dsclient] startup ...\n", "Patch: InWorld Immediate Version\n",
                       device, "DirectSound device 1) : \"Wave File Writer\" (default)\n", device,
                       "DirectSound device 2) : \"Wave File Writer\" (openal)\n",
                       Shown("List[\"SoundDsClientClass\",\"MicroDsClientClass\",\"TargetSpeakerDsClientClass\"]"),
                       "[dsclient] cleanup ...\n", "[glclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("DirectSound device 3)"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  EXPECT_GT(waveout::Stat(SoundOutput(), 1).Seconds, 0.0) << Log();
}

// After DelModule and AddModule in one run the device lines go on at 3, and a change of the
// listener's speed of sound still runs its hook once: a speed of 0 is refused once.
TEST_F(SoundProgram, ASecondStartGoesOnNumberingAndRunsEachHookOnce) {
  Write("cycle1.msg", Scene());
  Write("frame5.msg",
        "~/Vr/Client/Disconnect;\n~/Kernel/DelModule dsclient;\n~/Kernel/AddModule dsclient;\n"
        "~/Vr/Client/Connect ~/Vr/Server;\n~/Vr/Client/RequestUpdate;\n");
  Write("frame10.msg", "~/Vr/Server/Scene/Sound/Ear/ConEvaluate SetSoundSpeed[0.0];\n");
  Write("frame15.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"DirectSound device 1) : ", "DirectSound device 2) : ", "[dsclient] cleanup ...\n",
                       "[dsclient] startup ...\n", "DirectSound device 3) : \"Wave File Writer\" (default)\n",
                       "DirectSound device 4) : \"Wave File Writer\" (openal)\n", "Failed to set speed of sound.\n",
                       "[dsclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Failed to set speed of sound.\n"), 1u) << Log();
  EXPECT_EQ(Count("Overriding member"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 1u) << Log();
}

// A kernel restart starts the server again, which empties its notify lists: the sound client
// registers its hooks again, and a change runs its hook once.
TEST_F(SoundProgram, AfterARestartTheHooksAreRegisteredAgain) {
  Write("cycle1.msg", Scene());
  Write("frame3.msg", "~/Kernel/Restart;\n");
  Write("cycle2.msg", Scene());
  Write("frame10.msg", "~/Vr/Server/Scene/Sound/Ear/ConEvaluate SetSoundSpeed[0.0];\n");
  Write("frame15.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  // The log begins again with the second cycle.
  EXPECT_EQ(Count("[dsclient] startup ...\n"), 1u) << Log();
  EXPECT_EQ(Count("Failed to set speed of sound.\n"), 1u) << Log();
  EXPECT_EQ(Count("Error"), 1u) << Log();
}

// A SoundDevice that is no text is reported at the user level; the other setting is still read
// and the default device opens.
TEST_F(SoundProgram, ASoundDeviceOfTheWrongTypeIsReported) {
  ASSERT_NO_FATAL_FAILURE(SoundDevice("5"));
  Write("cycle1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[dsclient] startup ...\n", "\"GetSettings\", String expected.\n",
                       "DirectSound device 1) : \"Wave File Writer\" (default)\n"}))
      << Log();
  EXPECT_EQ(Count("Integer expected"), 0u) << Log();
  EXPECT_EQ(Count("Using device"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 1u) << Log();
}

// Without any device the engine still runs its frames, silent, after the two reports.
TEST_F(SoundProgram, RunsWithoutADevice) {
  SoundDrivers("nothing");
  Write("cycle1.msg", Scene());
  Write("frame10.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[dsclient] startup ...\n", "DSCLN_StartupDirectSound, Failed to create direct sound interface.\n",
                       "DSCLN_Startup, Failed to startup DirectSound.\n", "[dsclient] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 2u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

// A cached 1.5 s tone plays once: the tone for its length, silence after, Playing False.
TEST_F(SoundProgram, ASourceOfTheScenePlaysACachedSoundOnce) {
  const heard::Heard output =
      PlayInTheProgram(heard::Tone(1.5, 44100, 1, [](double) { return 440.0; }), 1, 44100, false, 3000, "False");
  EXPECT_NEAR(output.Sounding(), 1.5, 0.05);
  EXPECT_LE(output.LongestQuiet(), 0.005);
  EXPECT_GE(output.After(), 0.5);
}

// With Looping it sounds on to the end and Playing stays True.
TEST_F(SoundProgram, ASourceOfTheSceneLoopsACachedSound) {
  const heard::Heard output =
      PlayInTheProgram(heard::Tone(1.5, 44100, 1, [](double) { return 440.0; }), 1, 44100, true, 3000, "True");
  EXPECT_GT(output.Sounding(), 2.5);
  EXPECT_LE(output.LongestQuiet(), 0.005);
}

// A 6 s stream of 48 kHz stereo, its frequency stepping up each second, is heard whole and in
// order without a gap, then silence, and Playing reads False. The output follows the source over
// its whole length: against the tone made at the output's rate, which stands for the source
// resampled, the offset found across the first step holds from quarter to quarter of a second on
// to the end and back to the start (creeping by 2 samples at most, as the mixer's rounded step
// between the two rates makes it, never jumping).
TEST_F(SoundProgram, ASourceOfTheSceneStreamsASoundWithoutAGap) {
  const auto steps = [](double t) { return 300.0 + 100.0 * std::floor(t); };
  const heard::Heard output = PlayInTheProgram(heard::Tone(6.0, 48000, 2, steps), 2, 48000, false, 8000, "False");
  EXPECT_NEAR(output.Sounding(), 6.0, 0.05);
  EXPECT_LE(output.LongestQuiet(), 0.005);
  EXPECT_GE(output.After(), 0.5);
  for (int second = 0; second < 6; second++)
    EXPECT_NEAR(output.Frequency(second + 0.1, second + 0.9), 300.0 + 100.0 * second, 6.0) << second;
  const long rate = (long)heard::OutputRate, chunk = 2048;
  const std::vector<float> reference = heard::Channel(heard::Tone(6.0, (uint32_t)rate, 1, steps), 1, 0);
  const long start = (long)(output.First() * heard::Window), step = start + rate - chunk / 2;
  const heard::Aligned begun = output.Alignment(step, chunk, reference, step - start - 441, step - start + 441);
  EXPECT_GT(begun.Correlation, 0.95);
  for (const long way : {1L, -1L}) {
    long offset = begun.Offset;
    for (long at = step + way * rate / 4; at >= start + rate / 20 && at + chunk < start + 6 * rate - rate / 20;
         at += way * rate / 4) {
      const heard::Aligned here = output.Alignment(at, chunk, reference, at - offset - 20, at - offset + 21);
      EXPECT_GT(here.Correlation, 0.95) << (double)(at - start) / rate;
      EXPECT_NEAR(here.Offset, offset, 2) << (double)(at - start) / rate;
      offset = here.Offset;
    }
  }
}

}  // namespace

namespace {

using heard::Window;
constexpr long Rate = 44100;

// Paused a second into a stream of noise and resumed half a second later, the source goes on
// where it paused: the output plays the source's samples in order up to the pause and from the
// resumption on, what it resumes with follows what it paused on within 30 ms, and nothing is
// lost or heard twice later.
TEST_F(SoundProgram, APausedSourceOfTheSceneContinuesWhereItPaused) {
  const std::string noise = heard::Noise(6.0, Rate, 2);
  const std::vector<float> source = heard::Channel(noise, 2, 0);
  const heard::Heard output = PlayInTheProgram(noise, 2, Rate, false, 9000, "False", "",
                                               {{1002, Src("SetPausing[True]")}, {1502, Src("SetPausing[False]")}});
  const long chunk = 1024;
  const auto [quiet, loud] = output.Gap();
  const long start = (long)(output.First() * Window), pause = (long)(quiet * Window), resume = (long)(loud * Window);
  EXPECT_GE((double)(resume - pause) / Rate, 0.45);
  // Up to the pause the output plays the source from its start, with one offset.
  const heard::Aligned begun = output.Alignment(start + Rate / 10, chunk, source, 0, Rate / 5);
  const long before = pause - Rate / 10 - begun.Offset;
  const heard::Aligned paused = output.Alignment(pause - Rate / 10, chunk, source, before - 441, before + 441);
  EXPECT_GT(begun.Correlation, 0.9);
  EXPECT_GT(paused.Correlation, 0.9);
  EXPECT_NEAR(paused.Offset, begun.Offset, 2);
  // The source's sample where the output fell quiet, and where it took up again.
  const long pausedAt = pause - begun.Offset;
  EXPECT_GE((double)pausedAt / Rate, 0.97);
  const heard::Aligned resumed =
      output.Alignment(resume + Rate / 10, chunk, source, pausedAt + Rate / 10 - Rate / 2, pausedAt + Rate / 10 + Rate / 2);
  EXPECT_GT(resumed.Correlation, 0.9);
  const long resumedFrom = resume - resumed.Offset;
  EXPECT_NEAR((double)(resumedFrom - pausedAt) / Rate, 0.0, 0.03) << pausedAt << " " << resumedFrom;
  // From there on to the end with the same offset.
  const long late = (long)(output.Last() * Window) - Rate / 5;
  const heard::Aligned ending =
      output.Alignment(late, chunk, source, late - resumed.Offset - 441, late - resumed.Offset + 441);
  EXPECT_GT(ending.Correlation, 0.9);
  EXPECT_NEAR(ending.Offset, resumed.Offset, 2);
  EXPECT_NEAR(output.Sounding(), 6.0, 0.03);
}

// Playing set False a second into a stream, while its refill thread waits, ends the output at
// once: the stream, heard on the left, ends within 50 ms of a short sound on the right that a
// second source starts in the same frame; the stream is heard no more.
TEST_F(SoundProgram, PlayingSetFalseEndsAStreamOfTheSceneAtOnce) {
  heard::WriteWav(dir / "mark.wav", 2, Rate, 16,
                  heard::Stereo(heard::Tone(0.3, Rate, 1, [](double) { return 660.0; }), false, true));
  const std::string mark = "~/Vr/Server/Scene/Sound/Mark/ConEvaluate ";
  const heard::Heard output = PlayInTheProgram(
      heard::Stereo(heard::Tone(6.0, Rate, 1, [](double) { return 440.0; }), true, false), 2, Rate, false, 3000,
      "False",
      "~/AddObject MarkSound WavClass mark.wav;\n~/Vr/Server/Scene/Sound/AddObject Mark SourceServerClass;\n" + mark +
          "SetResourceObject[\"~/MarkSound\"];\n",
      {{1002, Src("SetPlaying[False]") + mark + "SetPlaying[True];\n"}});
  ASSERT_LT(output.FirstIn(1), output.Right.size());
  const double streamFrom = output.FirstIn(0) * Window / heard::OutputRate,
               streamTo = (output.LastIn(0) + 1) * Window / heard::OutputRate,
               markFrom = output.FirstIn(1) * Window / heard::OutputRate;
  EXPECT_GE(streamTo - streamFrom, 0.97);
  EXPECT_LE(streamTo - markFrom, 0.05) << streamTo << " " << markFrom;
  EXPECT_GE(streamTo - markFrom, -0.05) << streamTo << " " << markFrom;
}

// A mono source at the listener's +x (the listener where it stands, the source moved by
// (5, 0, 0)) is louder on the right by 6 dB at least; with InWorld False both channels are alike.
TEST_F(SoundProgram, AMonoSourceOfTheSceneIsHeardWhereItStands) {
  const struct {
    const char *inWorld;
    double least, most;
  } cases[] = {{"True", 6.0, 200.0}, {"False", -0.5, 0.5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.inWorld);
    const heard::Heard output = PlayInTheProgram(
        heard::Tone(1.0, Rate, 1, [](double) { return 440.0; }), 1, Rate, false, 2000, "False",
        Src("SetTMatrix[{{1.0, 0.0, 0.0, 5.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}]") +
            Src(std::string("SetInWorld[") + c.inWorld + "]"));
    const auto [left, right] = output.Levels();
    const double louder = 20.0 * std::log10(right / left);
    EXPECT_GE(louder, c.least) << left << " " << right;
    EXPECT_LE(louder, c.most) << left << " " << right;
  }
}

}  // namespace
