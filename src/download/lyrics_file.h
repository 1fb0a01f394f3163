// The lyrics of a downloaded song, saved as an .lrc file beside it.
#pragma once

#include <string>

#include "download/download_name.h"  // lyrics_path_for

namespace lirova {

enum class LyricsFileOutcome { Saved, Exists, Failed };

struct LyricsFileResult {
  LyricsFileOutcome outcome = LyricsFileOutcome::Failed;
  std::string path;      // the .lrc file meant
  std::string detail;    // the system's wording of a failure
  int system_error = 0;  // its errno
};

// Writes the lyrics (UTF-8 LRC text) to lyrics_path_for(song_path) the way a
// download writes: into "<path>.part", which becomes the file only when it is
// complete. An existing file of that name is never replaced (Exists).
LyricsFileResult save_lyrics_file(const std::string& song_path, const std::string& lyrics);

}  // namespace lirova
