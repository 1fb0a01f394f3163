// Import into a list and export from it, through the library.
#include "library/list_transfer.h"

#include <gtest/gtest.h>

#include "library/library_test_support.h"

namespace lirova {
namespace {

using testing::library_song;
using testing::library_songs;
using testing::LibraryInFolder;

// Each of the eight addresses in the file ends in one of three counts: one is taken, three are
// skipped as duplicates and four are refused. A change to the file text must keep that sum.
TEST(ListTransfer, ImportReportsTakenSkippedAndRefused) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  // Song 1 is put in first so that the file's first two entries are duplicates, one by name and
  // one by address.
  ASSERT_TRUE(add_songs(library.db, mine, {library_song(1)}, std::nullopt, Duplicates::Skip, 1).ok());
  const std::string file =
      "#EXTM3U\n"
      "#EXTINF:-1,Singer 1 - Song 1\nhttp://other.example/1.mp3\n"  // same name, another service: skipped
      "http://m.example/1.mp3\n"                                    // same address: skipped
      "#EXTINF:-1,A - New\nhttp://m.example/new.mp3\n"
      "http://m.example/new.mp3\n"                            // twice in the file: skipped
      "file:///home/u/song.mp3\n"                             // refused
      "javascript:alert(1)\n"                                 // refused
      "http://m.example/\xFF.mp3\n"                           // unreadable: refused
      + std::string(kMaxImportedLineBytes + 10, 'x') + "\n";  // unreadable: refused
  DbResult<ImportReport> report = import_list_file(library.db, mine, file, ListFileFormat::M3u8, 7);
  ASSERT_TRUE(report.ok()) << report.error.what;
  EXPECT_EQ(report.value->took, 1);
  EXPECT_EQ(report.value->skipped, 3);
  EXPECT_EQ(report.value->refused, 4);
  EXPECT_EQ(library.titles(mine), (std::vector<std::string>{"Song 1", "New"}));
  // An id that names no list makes the import fail; it does not come back as a report with nothing
  // taken.
  EXPECT_FALSE(import_list_file(library.db, 9999, file, ListFileFormat::M3u8, 7).ok()) << "no such list";
}

TEST(ListTransfer, ExportAndImportRoundTrips) {
  LibraryInFolder library;
  const ListId from = library.user_list("from");
  std::vector<Song> songs = library_songs(1, 1200);
  // One song carries what the plain ones may not: GBK text, an address with a query, and lyrics
  // with a line break, which a line-based format has to cope with.
  songs[7] =
      Song{gbk("晴天"), gbk("周杰伦"), "http://m.example/q?x=1", gbk("[00:01.00]故事的小黄花\n[00:02.00]b"), "qq"};
  ASSERT_TRUE(add_songs(library.db, from, songs, std::nullopt, Duplicates::Skip, 1).ok());

  for (ListFileFormat format : {ListFileFormat::Json, ListFileFormat::M3u8}) {
    SCOPED_TRACE(format == ListFileFormat::Json ? "json" : "m3u8");
    DbResult<std::string> file = export_list_file(library.db, from, format);
    ASSERT_TRUE(file.ok());
    // The target must hold nothing at the start of a pass. Songs left from the JSON pass would be
    // skipped as duplicates in the M3U8 pass, and took would fall short of 1200.
    const ListId to = library.user_list("to");
    DbResult<ImportReport> report = import_list_file(library.db, to, *file.value, format, 2);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report.value->took, 1200);
    const std::vector<Song> back = *all_songs(library.db, to).value;
    // Fatal, because the loop below indexes back by the length of songs.
    ASSERT_EQ(back.size(), songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
      EXPECT_EQ(back[i].title, songs[i].title);
      EXPECT_EQ(back[i].singer, songs[i].singer);
      EXPECT_EQ(back[i].url, songs[i].url);
      // JSON has to bring back lyrics and service too; for M3U8 the test asks for title, singer
      // and address.
      if (format == ListFileFormat::Json) {
        EXPECT_EQ(back[i], songs[i]) << "everything about a song";
      }
    }
    ASSERT_TRUE(delete_list(library.db, to).ok());
  }
  EXPECT_EQ(read_list_json(*export_list_file(library.db, from, ListFileFormat::Json).value).name, "from");
}

}  // namespace
}  // namespace lirova
