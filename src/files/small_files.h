// The small files Lirova keeps beside the user's own (the settings, the
// remembered state, a feedback note): read without ever waiting on a FIFO or
// a device put in their place, and written so that a crash leaves either the
// old file or the new one, never half of either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace lirova {

struct SmallFileRead {
  enum class Outcome { Read, Missing, Unreadable, NotRegular, TooLarge };
  Outcome outcome = Outcome::Missing;
  std::string bytes;  // the whole file when read
  int error = 0;      // errno, when unreadable
  mode_t mode = 0;    // the file's mode, when read

  bool read() const { return outcome == Outcome::Read; }
  // Why it was not read, in the log's words.
  std::string trouble() const;
};

enum class Links { Follow, Refuse };

// A regular file of at most max_bytes.
SmallFileRead read_small_file(const std::string& path, std::size_t max_bytes, Links links = Links::Follow);

// Writes bytes through a temporary file in the same folder (mode 0600, or
// the mode given), flushed to disk and renamed over path. Empty on success,
// else why not.
std::string write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace lirova
