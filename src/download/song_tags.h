// Title, singer and lyrics written into a downloaded song, so that a music
// library shows what it is. TagLib does the formats: MP3 (ID3v2), FLAC, M4A,
// Ogg Vorbis and Opus, WAV (ID3v2 chunk).
#pragma once

#include <string>

#include "music/song.h"

namespace lirova {

struct SongTagsResult {
  bool written = false;
  std::string reason;  // when not written, why: the system's or TagLib's wording
};

// TagLib lives in this module, opened with the first song to tag.
inline constexpr const char* kTagsModule = "lirova_tags";
inline constexpr const char* kTagsEntry = "lirova_tag_song_copy";

// Writes the song's title, singer and lyrics into the file that is open as fd (for reading) and named
// path; the caller made the file and still holds it. The song is never
// changed in place: a copy is made beside it through a descriptor of its own
// (a new file, never one found there), tagged with every write checked,
// synced, and only then renamed to path. Any failure (a full disk, a format
// TagLib does not save, a missing tags module) leaves the song as it was,
// untagged. The copy must leave keep_free_bytes free on the file system. The
// file is recognised by its contents, not its name, so a part file can be
// tagged before its rename. Empty fields are left as the file has them.
SongTagsResult write_song_tags(int fd, const std::string& path, const Song& song, long long keep_free_bytes = 0);

}  // namespace lirova
