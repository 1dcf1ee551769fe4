// OpenAL Soft's "wave" backend for the sound tests: a configuration that writes the device's
// output (44100 Hz, stereo, 16 bits) to a file of the test's, and what sox measures in such a file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace waveout {

// Writes the configuration that sends the output to the file.
inline void WriteConfiguration(const std::filesystem::path &configuration, const std::filesystem::path &output) {
  std::ofstream(configuration) << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                                  "period_size = 1024\n[wave]\nfile = "
                               << output.string() << "\n";
}
// The configuration written beside the output file and named in the environment, with the wave
// backend alone; a process (and the programs it starts) reads it when it first opens OpenAL.
inline void Configure(const std::filesystem::path &configuration, const std::filesystem::path &output) {
  WriteConfiguration(configuration, output);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  setenv("ALSOFT_CONF", configuration.c_str(), 1);
}

// What sox's "stat" effect says of one channel of a sound file (1 the left, 2 the right).
struct Measure {
  double Maximum = -1.0;    // the largest amplitude, 0 to 1
  double Rms = -1.0;        // the root mean square amplitude
  double Frequency = -1.0;  // the rough frequency in Hz
  double Seconds = -1.0;    // the length
};
inline double StatValue(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}
inline Measure Stat(const std::filesystem::path &file, int channel) {
  const std::string command = "sox \"" + file.string() + "\" -n remix " + std::to_string(channel) + " stat 2>&1";
  std::string text;
  if (std::FILE *pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    while (size_t got = std::fread(chunk, 1, sizeof(chunk), pipe)) text.append(chunk, got);
    pclose(pipe);
  }
  Measure m;
  m.Maximum = StatValue(text, "Maximum amplitude:");
  m.Rms = StatValue(text, "RMS     amplitude:");
  m.Frequency = StatValue(text, "Rough   frequency:");
  m.Seconds = StatValue(text, "Length (seconds):");
  return m;
}

}  // namespace waveout
