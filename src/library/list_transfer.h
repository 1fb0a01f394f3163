// Import into a list and export of a list, through the list files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_lists.h"
#include "library/list_files.h"
#include "library/sqlite_database.h"

namespace lirova {

// What an import did, for the window to say: songs taken, skipped as already
// in the list (or twice in the file), and refused (an address other than
// http or https, or a line or entry that could not be read).
struct ImportReport {
  std::int64_t took = 0;
  std::int64_t skipped = 0;
  std::int64_t refused = 0;
  bool cut_short = false;  // a JSON file ended in a fault; what came before it was read
};

// Adds the songs of the file to the list, after its songs, in one transaction.
DbResult<ImportReport> import_list_file(Database& db, ListId list, std::string_view bytes, ListFileFormat format,
                                        std::int64_t now_ms);

// Every song of the list, in order, read a page at a time.
DbResult<std::vector<Song>> all_songs(Database& db, ListId list);

// The list as a file's bytes (UTF-8).
DbResult<std::string> export_list_file(Database& db, ListId list, ListFileFormat format);

}  // namespace lirova
