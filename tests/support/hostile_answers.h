// Answers and bodies for the bad-input tests: a sound song list, gzip streams
// (a bomb among them) and the memory they may cost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lirova::testing {

// A JSON answer with `count` songs.
std::string songs_answer(int count);

// zlib's window_bits: 15 + 16 a gzip stream, 15 a zlib stream, -15 raw deflate.
inline constexpr int kGzipWindowBits = 15 + 16;

// data compressed into one stream of the kind window_bits names.
std::string deflated(std::string_view data, int window_bits);
inline std::string gzip(std::string_view data) { return deflated(data, kGzipWindowBits); }

// A gzip stream that inflates to `mebibytes` MiB of zero bytes, built from one
// compressed mebibyte repeated, so it costs about a kilobyte per mebibyte.
std::string gzip_bomb(std::size_t mebibytes);

// Peak resident memory of this process so far, in MiB.
long peak_rss_mib();

}  // namespace lirova::testing
