// A library in a throwaway folder, and songs to put in it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/library_file.h"
#include "library/library_lists.h"
#include "support/test_files.h"

namespace lirova::testing {

// Everything follows from the number, so two songs with the same n and service are equal, and ones
// with different n share neither address nor name.
inline Song library_song(int n, const std::string& service = "netease") {
  return Song{"Song " + std::to_string(n), "Singer " + std::to_string(n),
              "http://m.example/" + std::to_string(n) + ".mp3", "[00:01.00]line " + std::to_string(n), service};
}

inline std::vector<Song> library_songs(int first, int last) {
  std::vector<Song> songs;
  for (int n = first; n <= last; ++n) songs.push_back(library_song(n));
  return songs;
}

// The members' order matters: path is built from dir, and on destruction db goes first and the
// folder last.
struct LibraryInFolder {
  TempDir dir{"lirova-library"};
  std::string path = (dir / "lirova" / "library.db").string();
  Database db;

  LibraryInFolder() { reopen(); }
  // Closes the old connection first, so what is read afterwards comes from the file.
  void reopen() {
    db.close();
    LibraryOpening opening = open_library(path);
    EXPECT_TRUE(opening.on_disk) << opening.error.what;
    EXPECT_TRUE(opening.message.empty());
    db = std::move(opening.db);
  }
  ListId user_list(const char* name = "mine") {
    DbResult<ListId> id = create_list(db, name, 1);
    EXPECT_TRUE(id.ok()) << id.error.what;
    // After a failure the test goes on with 0, and the expectation above has reported why.
    return id.value.value_or(0);
  }
  // The titles in list order, read a page at a time.
  std::vector<std::string> titles(ListId list, std::int64_t page = 3) {
    std::vector<std::string> out;
    for (std::int64_t first = 0;; first += page) {
      DbResult<std::vector<ListEntry>> rows = list_page(db, list, first, page);
      EXPECT_TRUE(rows.ok()) << rows.error.what;
      if (!rows.ok()) return out;
      for (std::size_t i = 0; i < rows.value->size(); ++i) {
        EXPECT_EQ((*rows.value)[i].row, first + static_cast<std::int64_t>(i)) << "rows are dense";
        out.push_back((*rows.value)[i].song.title);
      }
      // A short page is the last. Six titles read by threes take a third, empty page to end.
      if (static_cast<std::int64_t>(rows.value->size()) < page) return out;
    }
  }
  std::vector<RowItem> row_items(ListId list) {
    std::vector<RowItem> items;
    // One page large enough for any list here. A failed read gives no items and is not reported.
    for (const ListEntry& row : list_page(db, list, 0, 1 << 20).value.value_or(std::vector<ListEntry>{})) {
      items.push_back(RowItem{row.row, row.id});
    }
    return items;
  }
};

}  // namespace lirova::testing
