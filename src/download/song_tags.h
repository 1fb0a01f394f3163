// Title, singer and lyrics written into a downloaded song, so that a music
// library shows what it is. TagLib does the formats: MP3 (ID3v2), FLAC, M4A,
// Ogg Vorbis and Opus, WAV (ID3v2 chunk).
#pragma once

#include <string>

namespace lirova {

struct SongTags {  // UTF-8
  std::string title;
  std::string singer;
  std::string lyrics;  // LRC text; empty when there is none
};

// TagLib lives in this module, opened with the first song to tag.
inline constexpr const char* kTagsModule = "lirova_tags";
inline constexpr const char* kTagsEntry = "lirova_write_song_tags";

// Writes the tags into the audio file at path. The file is recognised by its
// contents, not its name, so a part file can be tagged before its rename.
// Empty fields are left as the file has them. False when the file is not a
// format TagLib tags, cannot be saved, or the tags module is missing; the
// file is then unchanged or still plays, since TagLib rewrites only the tag
// blocks.
bool write_song_tags(const std::string& path, const SongTags& tags);

}  // namespace lirova
