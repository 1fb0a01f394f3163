// Short real audio files for the tests that tag downloads, written with
// libsndfile: a quarter second of a tone.
#pragma once

#include <string>

namespace lirova::testing {

enum class AudioFormat { Wav, Flac, OggVorbis, OggOpus, Mp3 };

// The usual extension, dot included.
std::string audio_extension(AudioFormat format);

// Writes the file; false when libsndfile cannot (the error on stderr).
bool write_sample_audio(const std::string& path, AudioFormat format);

// The bytes of such a file.
std::string sample_audio_bytes(AudioFormat format);

}  // namespace lirova::testing
