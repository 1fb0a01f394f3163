// Opening the library's file: set up, brought to the current schema, and
// when it is damaged or cannot be read, moved aside for a fresh one, so
// that the program always starts with a library and says what happened.
#pragma once

#include <chrono>
#include <string>

#include "library/sqlite_database.h"
#include "text/text.h"

namespace lirova {

// $XDG_DATA_HOME/lirova/library.db; a relative or empty XDG_DATA_HOME counts
// as unset, which means ~/.local/share. Empty when there is no home either.
std::string default_library_path();

struct LibraryOpening {
  Database db;  // open and current, unless even a library in memory failed
  // True when the file is the one on disk; false when the library lives in
  // memory for this run (another program holds the file, or it comes from a
  // newer Lirova, or the folder cannot be written).
  bool on_disk = false;
  std::string moved_to;  // where a damaged file went, else empty
  Text message;          // for the window: what happened, or empty when all is well
  DbError error;         // the cause, for the log
};

LibraryOpening open_library(const std::string& path,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The name a damaged file is given: "<path>.damaged-<UTC time>", with "-2",
// "-3"... behind it while that is taken.
std::string damaged_file_name(const std::string& path, std::chrono::system_clock::time_point now);

}  // namespace lirova
