/*
 * Builds a mono 16-bit PCM sine tone in memory as a complete WAV file: a 44-byte header, then the
 * samples. The little-endian helpers write every number byte by byte, so the output doesn't depend
 * on the host's byte order.
 */
#include "aggregator/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace lirova::sample {
namespace {

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

std::string make_tone_wav(double frequency_hz, int sample_rate, double seconds) {
  // A negative duration is clamped to zero and yields just the header. The defaults give 3.0 *
  // 22050 = 66150 samples, or 132300 data bytes.
  const auto samples = static_cast<std::uint32_t>(std::max(0.0, seconds * sample_rate));
  const std::uint32_t data_bytes = samples * 2;
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes of tag and length, hence 36 rather than 44.
  put_u32(out, 36 + data_bytes);
  out += "WAVE";
  out += "fmt ";
  put_u32(out, 16);                                           // format chunk size
  put_u16(out, 1);                                            // PCM
  put_u16(out, 1);                                            // mono
  put_u32(out, static_cast<std::uint32_t>(sample_rate));      // samples per second
  put_u32(out, static_cast<std::uint32_t>(sample_rate) * 2);  // bytes per second
  put_u16(out, 2);                                            // bytes per frame
  put_u16(out, 16);                                           // bits per sample
  out += "data";
  put_u32(out, data_bytes);

  // 20 ms fades keep the tone from clicking at its ends.
  const double fade = 0.02 * sample_rate;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    // Distance in samples to the nearer end, so the first and last samples are silent; at 22050 Hz
    // full gain is reached after 441 samples.
    const double edge = std::min<double>(i, samples - 1 - i);
    const double gain = std::min(1.0, edge / fade);
    const double v = 0.3 * gain * std::sin(2.0 * std::numbers::pi * frequency_hz * t);
    put_u16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0))));
  }
  return out;
}

}  // namespace lirova::sample
