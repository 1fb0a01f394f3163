// A short generated tone as a WAV file.
#pragma once

#include <string>

namespace lirova::sample {

constexpr int kWavSampleRate = 22050;
constexpr double kWavSeconds = 3.0;

// RIFF/WAVE, PCM, mono, 16-bit little-endian, with a short fade at both ends.
std::string make_tone_wav(double frequency_hz, int sample_rate = kWavSampleRate, double seconds = kWavSeconds);

}  // namespace lirova::sample
