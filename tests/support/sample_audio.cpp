/*
 * Synthesizes a short mono tone with libsndfile in a chosen format, either into a named file or,
 * by way of a temporary file, as bytes in memory.
 */
#include "support/sample_audio.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace lirova::testing {

std::string audio_extension(AudioFormat format) {
  switch (format) {
    case AudioFormat::Wav: return ".wav";
    case AudioFormat::Flac: return ".flac";
    case AudioFormat::OggVorbis: return ".ogg";
    case AudioFormat::OggOpus: return ".opus";
    case AudioFormat::Mp3: return ".mp3";
  }
  return "";
}

bool write_sample_audio(const std::string& path, AudioFormat format) {
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 48000;
  switch (format) {
    case AudioFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case AudioFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case AudioFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case AudioFormat::OggOpus: info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS; break;
    case AudioFormat::Mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "sample audio %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  // A quarter of a second: 48000 / 4 = 12000 samples of a 440 Hz sine, kept at 0.3 of full scale.
  std::vector<float> tone(info.samplerate / 4);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(2.0 * M_PI * 440.0 * i / info.samplerate);
  const bool written =
      sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size())) == static_cast<sf_count_t>(tone.size());
  // sf_close comes first in the test so that the file is closed even after a short write; its own
  // failure counts too.
  return sf_close(file) == 0 && written;
}

std::string sample_audio_bytes(AudioFormat format) {
  char name[] = "/tmp/lirova-sample-audio.XXXXXX";
  // mkstemp fills in the name in place and creates the file; only the name is needed, as
  // libsndfile opens it again by path.
  const int fd = ::mkstemp(name);
  if (fd < 0) return {};
  ::close(fd);
  std::string bytes;
  if (write_sample_audio(name, format)) {
    std::ifstream in(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ::unlink(name);
  // Empty when the temporary file or the encoding failed.
  return bytes;
}

}  // namespace lirova::testing
