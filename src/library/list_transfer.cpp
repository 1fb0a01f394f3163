/*
 * Moves whole lists between the database and the bytes of a list file. Import parses the bytes and
 * adds the songs, skipping duplicates; export looks up the list's name, gathers its songs page by
 * page and formats them. Database errors come back in the result.
 */
#include "library/list_transfer.h"

#include <sqlite3.h>

#include <utility>

namespace lirova {
namespace {

constexpr std::int64_t kExportPage = 1000;

}  // namespace

DbResult<ImportReport> import_list_file(Database& db, ListId list, std::string_view bytes, ListFileFormat format,
                                        std::int64_t now_ms) {
  const ReadSongs read = read_list_file(bytes, format);
  DbResult<AddReport> added = add_songs(db, list, read.songs, std::nullopt, Duplicates::Skip, now_ms);
  if (!added.ok()) return DbResult<ImportReport>::failure(added.error);
  ImportReport report;
  report.took = added.value->took;
  report.skipped = added.value->skipped;
  // Entries the reader passed over count together with songs add_songs refused: 3 unreadable and 2
  // refused report 5.
  report.refused = added.value->refused + read.unreadable;
  report.cut_short = read.cut_short;
  return {report, {}};
}

DbResult<std::vector<Song>> all_songs(Database& db, ListId list) {
  // One read transaction, so that the pages belong to one state of the list.
  if (DbError e = db.exec("BEGIN")) return DbResult<std::vector<Song>>::failure(e);
  std::vector<Song> songs;
  DbError failure;
  // A short page ends the loop: 2500 songs come as 1000, 1000 and 500, while 2000 take a third,
  // empty page to show the end.
  for (std::int64_t first = 0;; first += kExportPage) {
    DbResult<std::vector<ListEntry>> page = list_page(db, list, first, kExportPage);
    if (!page.ok()) {
      failure = page.error;
      break;
    }
    for (ListEntry& row : *page.value) songs.push_back(std::move(row.song));
    if (static_cast<std::int64_t>(page.value->size()) < kExportPage) break;
  }
  // Reached after a failed page too, so that the connection is not left inside the transaction,
  // where the next BEGIN would fail.
  db.exec("COMMIT");
  if (failure) return DbResult<std::vector<Song>>::failure(failure);
  return {std::move(songs), {}};
}

DbResult<std::string> export_list_file(Database& db, ListId list, ListFileFormat format) {
  DbResult<std::vector<ListInfo>> lists = library_lists(db);
  if (!lists.ok()) return DbResult<std::string>::failure(lists.error);
  Text name;
  bool found = false;
  for (const ListInfo& info : *lists.value) {
    if (info.id == list) name = info.name, found = true;
  }
  // Tells an unknown id from an empty list, which is found and exports with no songs.
  if (!found) return DbResult<std::string>::failure(DbError{SQLITE_NOTFOUND, "no such list"});
  DbResult<std::vector<Song>> songs = all_songs(db, list);
  if (!songs.ok()) return DbResult<std::string>::failure(songs.error);
  return {write_list_file(name, *songs.value, format), {}};
}

}  // namespace lirova
