// The input of the list-file targets: the file itself; or, when it starts
// with byte 0xFF, a count byte and a piece repeated (count + 1) * 64 times,
// up to a little past `bound`, so that inputs of a few bytes reach the
// bounds on a line and a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "library/list_files.h"
#include "text/text.h"

namespace lirova::fuzz {

inline std::string list_file_bytes(const std::uint8_t* data, std::size_t size, std::size_t bound) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size < 2 || data[0] != 0xFF) return std::string(input);
  const std::string_view piece = input.substr(2);
  std::string bytes;
  if (piece.empty()) return bytes;
  const std::size_t times = (std::size_t{data[1]} + 1) * 64;
  for (std::size_t i = 0; i < times && bytes.size() <= bound; ++i) bytes += piece;
  return bytes;
}

inline bool has_control(std::string_view text, bool lines_allowed) {
  for (unsigned char c : text) {
    if ((c < 0x20 && !(lines_allowed && (c == '\n' || c == '\t'))) || c == 0x7F) return true;
  }
  return false;
}

// What every song read from any file holds to.
inline void check_read_songs(const ReadSongs& read) {
  FUZZ_CHECK(read.unreadable >= 0);
  FUZZ_CHECK(!has_control(read.name, false));
  for (const Song& song : read.songs) {
    FUZZ_CHECK(!song.url.empty());
    FUZZ_CHECK(!has_control(song.url, false));
    FUZZ_CHECK(song.url.size() <= kMaxImportedLineBytes * 2);
    FUZZ_CHECK(!has_control(song.title, false));
    FUZZ_CHECK(!has_control(song.singer, false));
    FUZZ_CHECK(!has_control(song.lyrics, true));
    FUZZ_CHECK(song.title.size() <= kMaxImportedNameBytes * 2);  // GB18030 of at most that much UTF-8
    FUZZ_CHECK(song.singer.size() <= kMaxImportedNameBytes * 2);
    FUZZ_CHECK(song.lyrics.size() <= kMaxImportedLyricsBytes * 2);
    FUZZ_CHECK(is_valid_utf8(gbk_to_utf8(song.title)));
  }
}

}  // namespace lirova::fuzz
