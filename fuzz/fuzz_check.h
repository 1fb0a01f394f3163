// Invariant checks for the fuzz targets: a broken invariant prints what broke
// and aborts, which libFuzzer reports as a crash with the input saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

namespace lirova::fuzz {

// The input cut at every occurrence of the byte `mark`; always one piece at least.
inline std::vector<std::string> pieces(const std::uint8_t* data, std::size_t size, char mark) {
  std::vector<std::string> out(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == mark) {
      out.emplace_back();
    } else {
      out.back().push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

inline bool is_printable_ascii(std::string_view text) {
  for (unsigned char b : text) {
    if (b < 0x21 || b > 0x7E) return false;
  }
  return true;
}

}  // namespace lirova::fuzz
