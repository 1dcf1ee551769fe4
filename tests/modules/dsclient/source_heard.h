// The WAV files the sound tests play and what the wave backend wrote, as sox converts it, measured in 5 ms windows: how long a sound was heard, the longest quiet stretch inside it, the silence after it, the frequency of a stretch, the two channels' levels and where the output plays which samples of a source; and the 16-bit sines and noise the tests play.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace heard {

inline std::string LittleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += (char)(uint8_t)(value >> (8 * i));
  return out;
}
// A PCM WAV file of the format with the data bytes given, written by Python's wave module (an
// independent writer of the format), so that the reader is never judged by a writer of its own kind.
inline void WriteWav(const std::filesystem::path &path, uint16_t channels, uint32_t rate, uint16_t bits,
                     const std::string &data) {
  const std::filesystem::path raw = path.string() + ".pcm";
  std::ofstream(raw, std::ios::binary) << data;
  const std::string command =
      "python3 -c \"import sys, wave; w = wave.open(sys.argv[1], 'wb'); w.setnchannels(int(sys.argv[3])); "
      "w.setframerate(int(sys.argv[4])); w.setsampwidth(int(sys.argv[5]) // 8); "
      "w.writeframes(open(sys.argv[2], 'rb').read()); w.close()\" \"" +
      path.string() + "\" \"" + raw.string() + "\" " + std::to_string(channels) + " " + std::to_string(rate) + " " +
      std::to_string(bits) + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(raw);
}

constexpr double OutputRate = 44100.0;
constexpr size_t Window = 220;  // 5 ms of output

// 16-bit PCM of a sine at half the full amplitude, its frequency the function of the time.
inline std::string Tone(double seconds, uint32_t rate, uint16_t channels, const std::function<double(double)> &frequency) {
  const size_t frames = (size_t)std::llround(seconds * rate);
  std::string bytes;
  bytes.reserve(frames * channels * 2);
  double phase = 0.0;
  for (size_t i = 0; i < frames; i++) {
    const int16_t sample = (int16_t)std::lround(16384.0 * std::sin(phase));
    phase += 2.0 * M_PI * frequency((double)i / rate) / rate;
    for (uint16_t c = 0; c < channels; c++) bytes += LittleEndian((uint16_t)sample, 2);
  }
  return bytes;
}

// 16-bit noise at a quarter of the full amplitude, the same in every channel: no stretch of it is
// like another, so that where the output plays it can be found to the sample.
inline std::string Noise(double seconds, uint32_t rate, uint16_t channels) {
  const size_t frames = (size_t)std::llround(seconds * rate);
  std::string bytes;
  bytes.reserve(frames * channels * 2);
  uint32_t state = 12345;
  for (size_t i = 0; i < frames; i++) {
    state = state * 1664525u + 1013904223u;
    const int16_t sample = (int16_t)((int32_t)(state >> 16) / 4 - 8192);
    for (uint16_t c = 0; c < channels; c++) bytes += LittleEndian((uint16_t)sample, 2);
  }
  return bytes;
}
// Two channels of 16-bit PCM from one: its samples in the left, the right or both, silence in
// the other.
inline std::string Stereo(const std::string &mono, bool left, bool right) {
  std::string bytes;
  bytes.reserve(mono.size() * 2);
  for (size_t i = 0; i + 1 < mono.size(); i += 2) {
    bytes += left ? mono.substr(i, 2) : std::string(2, '\0');
    bytes += right ? mono.substr(i, 2) : std::string(2, '\0');
  }
  return bytes;
}
// One channel of 16-bit PCM as floats from -1 to 1.
inline std::vector<float> Channel(const std::string &pcm, uint16_t channels, uint16_t channel) {
  std::vector<float> samples;
  for (size_t at = 2 * channel; at + 1 < pcm.size(); at += 2 * channels)
    samples.push_back((float)(int16_t)((uint8_t)pcm[at] | (uint8_t)pcm[at + 1] << 8) / 32768.0f);
  return samples;
}

// Where output samples play a source: the output's sample index less the source's, and how well
// the two agree (the normalised correlation, 1 when alike).
struct Aligned {
  long Offset = 0;
  double Correlation = 0.0;
};

// The output as sox converts it (32-bit floats, two channels), measured in 5 ms windows.
struct Heard {
  std::vector<float> Samples;  // interleaved left, right
  std::vector<double> Left, Right;  // each window's RMS
  double Threshold = 0.01;
  bool Loud(size_t w) const { return std::max(Left[w], Right[w]) > Threshold; }
  // Loud in the one channel (0 the left, 1 the right).
  bool LoudIn(int channel, size_t w) const { return (channel ? Right[w] : Left[w]) > Threshold; }
  size_t FirstIn(int channel) const {
    for (size_t w = 0; w < Left.size(); w++)
      if (LoudIn(channel, w)) return w;
    return Left.size();
  }
  size_t LastIn(int channel) const {
    for (size_t w = Left.size(); w-- > 0;)
      if (LoudIn(channel, w)) return w;
    return 0;
  }
  size_t First() const {
    for (size_t w = 0; w < Left.size(); w++)
      if (Loud(w)) return w;
    return Left.size();
  }
  size_t Last() const {
    for (size_t w = Left.size(); w-- > 0;)
      if (Loud(w)) return w;
    return 0;
  }
  // Seconds of sound heard; seconds of the longest quiet stretch inside it.
  double Sounding() const {
    size_t count = 0;
    for (size_t w = 0; w < Left.size(); w++) count += Loud(w);
    return count * Window / OutputRate;
  }
  // The longest quiet stretch inside the sound: its first quiet window and the first loud one
  // after it (the two alike when there is none).
  std::pair<size_t, size_t> Gap() const {
    size_t best = First(), bestEnd = First(), start = First();
    for (size_t w = First(); w <= Last() && w < Left.size(); w++) {
      if (Loud(w)) {
        start = w + 1;
      } else if (w + 1 - start > bestEnd - best) {
        best = start;
        bestEnd = w + 1;
      }
    }
    return {best, bestEnd};
  }
  double LongestQuiet() const {
    const auto [from, to] = Gap();
    return (to - from) * Window / OutputRate;
  }
  double After() const { return (Left.size() - 1 - Last()) * Window / OutputRate; }
  // The frequency of the left channel between two times after the sound's start.
  double Frequency(double from, double to) const {
    const size_t start = First() * Window, a = start + (size_t)(from * OutputRate), b = start + (size_t)(to * OutputRate);
    size_t crossings = 0;
    for (size_t i = a + 1; i < b && 2 * i < Samples.size(); i++)
      crossings += (Samples[2 * (i - 1)] < 0.0f) != (Samples[2 * i] < 0.0f);
    return crossings / 2.0 / (to - from);
  }
  // The RMS of each channel over the loud windows.
  std::pair<double, double> Levels() const {
    double l = 0.0, r = 0.0;
    size_t n = 0;
    for (size_t w = 0; w < Left.size(); w++)
      if (Loud(w)) l += Left[w] * Left[w], r += Right[w] * Right[w], n++;
    return {std::sqrt(l / std::max<size_t>(n, 1)), std::sqrt(r / std::max<size_t>(n, 1))};
  }
  // Where the length left-channel samples of the output from sample at play the source: the source
  // searched from its sample from to its sample to.
  Aligned Alignment(size_t at, size_t length, const std::vector<float> &source, long from, long to) const {
    Aligned best;
    best.Correlation = -2.0;
    if (2 * (at + length) > Samples.size()) return best;
    double outputEnergy = 0.0;
    for (size_t i = 0; i < length; i++) outputEnergy += (double)Samples[2 * (at + i)] * Samples[2 * (at + i)];
    for (long s = std::max(from, 0L); s < to && (size_t)s + length <= source.size(); s++) {
      double product = 0.0, sourceEnergy = 0.0;
      for (size_t i = 0; i < length; i++) {
        product += (double)Samples[2 * (at + i)] * source[s + i];
        sourceEnergy += (double)source[s + i] * source[s + i];
      }
      const double correlation = product / std::sqrt(std::max(outputEnergy * sourceEnergy, 1e-30));
      if (correlation > best.Correlation) best = {(long)at - s, correlation};
    }
    return best;
  }
};

inline Heard Measure(const std::filesystem::path &wave) {
  Heard heard;
  const std::filesystem::path raw = wave.string() + ".f32";
  const std::string command = "sox \"" + wave.string() + "\" -t f32 -c 2 \"" + raw.string() + "\" 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(raw, std::ios::binary);
  in.seekg(0, std::ios::end);
  heard.Samples.resize((size_t)in.tellg() / sizeof(float));
  in.seekg(0);
  in.read((char *)heard.Samples.data(), (std::streamsize)(heard.Samples.size() * sizeof(float)));
  for (size_t at = 0; at + 2 * Window <= heard.Samples.size(); at += 2 * Window) {
    double l = 0.0, r = 0.0;
    for (size_t i = 0; i < Window; i++) l += heard.Samples[at + 2 * i] * heard.Samples[at + 2 * i],
                                         r += heard.Samples[at + 2 * i + 1] * heard.Samples[at + 2 * i + 1];
    heard.Left.push_back(std::sqrt(l / Window));
    heard.Right.push_back(std::sqrt(r / Window));
  }
  return heard;
}

}  // namespace heard
