// Lists as files: M3U8 (#EXTM3U, then "#EXTINF:-1,歌手 - 歌名" and the
// address of each song) and Lirova's JSON list, which keeps everything
// about a song (the README describes it). Reading never fails as a whole: a
// line or an entry that cannot be read is counted and passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "music/song.h"
#include "text/text.h"

namespace lirova {

enum class ListFileFormat { M3u8, Json };

// JSON for a name ending in ".json" (any case), else M3U8.
ListFileFormat list_file_format_for(std::string_view file_name);

struct ReadSongs {
  std::vector<Song> songs;      // in file order; addresses are checked when they are added
  std::int64_t unreadable = 0;  // lines or entries passed over
  Text name;                    // the list's name the file gives (JSON), else empty
  bool cut_short = false;       // the JSON ends in a fault: what came before it was read
};

// Bounds on what is read from one song: longer titles and singers are cut
// (at a character's end), longer lyrics are dropped, a longer line is
// unreadable.
constexpr std::size_t kMaxImportedLineBytes = 64 * 1024;
constexpr std::size_t kMaxImportedNameBytes = 1024;
constexpr std::size_t kMaxImportedLyricsBytes = 256 * 1024;

ReadSongs read_m3u8(std::string_view bytes);
ReadSongs read_list_json(std::string_view bytes);
ReadSongs read_list_file(std::string_view bytes, ListFileFormat format);

// UTF-8 files.
std::string write_m3u8(const std::vector<Song>& songs);
std::string write_list_json(const Text& name, const std::vector<Song>& songs);
std::string write_list_file(const Text& name, const std::vector<Song>& songs, ListFileFormat format);

}  // namespace lirova
