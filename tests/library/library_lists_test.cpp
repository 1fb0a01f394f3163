// Lists, favourites, duplicates, the filter and the queue, against a real
// SQLite file in a throwaway folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "library/library_lists.h"
#include "library/library_test_support.h"

namespace lirova {
namespace {

using testing::library_song;
using testing::library_songs;
using testing::LibraryInFolder;

// Both ends are included, as in library_songs(), so the same pair of numbers gives the songs and
// the titles expected of them.
std::vector<std::string> song_titles(int first, int last) {
  std::vector<std::string> titles;
  for (int n = first; n <= last; ++n) titles.push_back("Song " + std::to_string(n));
  return titles;
}

// A new file already holds the two lists of its own, and library_lists() gives favourites first,
// then the user's lists, then the queue. The test creates a single list, which therefore sits at
// index 1 throughout.
TEST(LibraryLists, FreshLibraryHasFavouritesAndQueueWhichKeepTheirNames) {
  LibraryInFolder library;
  const ListId mine = library.user_list(gbk("  我的歌单  ").c_str());
  DbResult<std::vector<ListInfo>> lists = library_lists(library.db);
  ASSERT_TRUE(lists.ok());
  ASSERT_EQ(lists.value->size(), 3u);
  EXPECT_EQ((*lists.value)[0].kind, ListKind::Favourites);
  EXPECT_EQ((*lists.value)[0].name, gbk("我喜欢"));
  EXPECT_EQ((*lists.value)[1].id, mine);
  EXPECT_EQ((*lists.value)[1].name, gbk("我的歌单")) << "trimmed";
  EXPECT_EQ((*lists.value)[2].kind, ListKind::Queue);

  // Neither of the library's own lists may be renamed or deleted. Both ids are looked up by kind,
  // so the test does not depend on which numbers they were given.
  for (ListKind own : {ListKind::Favourites, ListKind::Queue}) {
    const ListId id = *own_list(library.db, own).value;
    EXPECT_FALSE(rename_list(library.db, id, "x").ok());
    EXPECT_FALSE(delete_list(library.db, id).ok());
  }
  // A name of blanks alone counts as empty and is refused when creating, just as an empty one is
  // when renaming. The id 9999 belongs to no list, and renaming it must fail, not pass as a change
  // to zero rows.
  EXPECT_FALSE(create_list(library.db, " \t ", 1).ok());
  EXPECT_FALSE(rename_list(library.db, mine, "").ok());
  EXPECT_FALSE(rename_list(library.db, 9999, "x").ok());

  // A line break inside a name is turned into a space, so that a name stays on one line.
  ASSERT_TRUE(rename_list(library.db, mine, "line\nbreak").ok());
  EXPECT_EQ((*library_lists(library.db).value)[1].name, "line break");
  // 500 letters and one more character go in and 200 bytes come out: a name that is too long is
  // shortened and the call still succeeds. The cut falls among the letters, so this does not show
  // what happens when it would split a character.
  const Text long_name(500, 'a');
  ASSERT_TRUE(rename_list(library.db, mine, long_name + gbk("好")).ok());
  EXPECT_EQ((*library_lists(library.db).value)[1].name.size(), 200u);
}

// Once the list is gone, asking for its size is an error, not an answer of 0. The count runs over
// the whole list_items table, which is a fair check because no other list was given songs here;
// rows left behind would show up in it.
TEST(LibraryLists, DeletingAListTakesItsSongsAlong) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(1, 5), std::nullopt, Duplicates::Skip, 1).ok());
  ASSERT_TRUE(delete_list(library.db, mine).ok());
  EXPECT_FALSE(list_size(library.db, mine).ok());
  EXPECT_EQ(*library.db.single_integer("SELECT count(*) FROM list_items").value, 0);
}

// The four insertions cover an empty list, the front, the middle and a place past the end. The
// order grows as 晴天; then 1, 2, 晴天; then 1, 3, 2, 晴天; and place 99 in a list of four simply means
// the end. Each call has its own time, so a row can be traced to the call that added it.
TEST(LibraryLists, SongsKeepEverythingAndInsertWhereAsked) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  Song chinese{gbk("晴天"), gbk("周杰伦"), "https://m.example/q?id=1&x=%E6", gbk("[00:01.00]故事的小黄花"), "qq"};
  ASSERT_TRUE(add_songs(library.db, mine, {chinese}, std::nullopt, Duplicates::Skip, 42).ok());
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(1, 2), 0, Duplicates::Skip, 43).ok());
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(3, 3), 1, Duplicates::Skip, 44).ok());
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(4, 4), 99, Duplicates::Skip, 45).ok());
  EXPECT_EQ(library.titles(mine), (std::vector<std::string>{"Song 1", "Song 3", "Song 2", gbk("晴天"), "Song 4"}));

  // Opening the file anew makes the row come from disk. Row 3 is the first song added, pushed down
  // by the three inserted before it, and it must still carry its own time, 42, with address,
  // lyrics and service unchanged.
  library.reopen();
  const ListEntry row = list_page(library.db, mine, 3, 1).value->at(0);
  EXPECT_EQ(row.song, chinese);
  EXPECT_EQ(row.added_at_ms, 42);
  // The SQL literal is UTF-8 as this source file is, so it equals the stored title only if the
  // text was converted on its way in.
  EXPECT_EQ(*library.db.single_integer("SELECT count(*) FROM list_items WHERE title = '晴天'").value, 1)
      << "stored as UTF-8";
}

// A refused address does not fail the import: the call succeeds, the good song is taken and the
// others are counted.
TEST(LibraryLists, RefusesAddressesOtherThanWebOnes) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  // The string with a NUL needs its length spelt out: 17 characters of address, the NUL and the b
  // make 19. Without it the string would end at the NUL and become an ordinary web address. The
  // last entry is an ordinary address but for its length, over 9000 bytes.
  const std::vector<std::string> refused = {"file:///etc/passwd",
                                            "javascript:alert(1)",
                                            "ftp://m.example/a.mp3",
                                            "",
                                            "/local/song.mp3",
                                            "http://m.example/a\nb.mp3",
                                            "http://m.example/a\rb",
                                            std::string("http://m.example/\0b", 19),
                                            "http://m.example/" + std::string(9000, 'a')};
  std::vector<Song> songs;
  for (const std::string& url : refused) songs.push_back(Song{"t", "s", url, "", "netease"});
  // The scheme is compared without regard to case, so this is the one song taken.
  songs.push_back(Song{"t", "s", "HTTPS://M.EXAMPLE/ok.mp3", "", "netease"});
  DbResult<AddReport> report = add_songs(library.db, mine, songs, std::nullopt, Duplicates::Skip, 1);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report.value->took, 1);
  EXPECT_EQ(report.value->refused, static_cast<std::int64_t>(refused.size()));
  EXPECT_FALSE(set_favourite(library.db, songs[0], true, 1).ok());
}

// Each case pairs a later song with the same first one. A shared address is enough by itself; a
// shared title and singer count only when the services differ, since one service may well hold two
// recordings under one name.
TEST(LibraryLists, DuplicatesAreTheSameAddressOrTheSameNameFromAnotherService) {
  struct Case {
    const char* what;
    Song later;
    bool duplicate;
  };
  const Song first{"Title", "Singer", "http://a.example/1", "", "netease"};
  const std::vector<Case> cases = {
      {"same address", {"Other", "Other", "http://a.example/1", "", "qq"}, true},
      {"same name, other service", {"Title", "Singer", "http://b.example/2", "", "qq"}, true},
      {"same name, case and spaces", {" title ", "SINGER", "http://b.example/2", "", "kugou"}, true},
      {"same name, same service", {"Title", "Singer", "http://b.example/2", "", "netease"}, false},
      {"same title, other singer", {"Title", "Else", "http://b.example/2", "", "qq"}, false},
  };
  // Every case gets a fresh library, so that no song of an earlier case can be what the later one
  // repeats.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryInFolder library;
    const ListId mine = library.user_list();
    ASSERT_TRUE(add_songs(library.db, mine, {first}, std::nullopt, Duplicates::Skip, 1).ok());
    DbResult<AddReport> report = add_songs(library.db, mine, {c.later}, std::nullopt, Duplicates::Skip, 1);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report.value->skipped, c.duplicate ? 1 : 0);
    // The same pair kept as it came, then found and removed.
    ASSERT_TRUE(clear_list(library.db, mine).ok());
    // Duplicates::Keep stores the pair unchecked, which lets remove_duplicates() be tried against
    // the same table of cases. Both ways of applying the rule have to agree.
    ASSERT_TRUE(add_songs(library.db, mine, {first, c.later}, std::nullopt, Duplicates::Keep, 1).ok());
    EXPECT_EQ(*remove_duplicates(library.db, mine).value, c.duplicate ? 1 : 0);
    // The earlier song is the one that stays. In the first case the later one is titled "Other",
    // so removing the wrong row would show here.
    EXPECT_EQ(library.titles(mine).front(), "Title");
  }
}

TEST(LibraryLists, RemovingDuplicatesKeepsTheFirstOfEachAndCloseRanks) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  // With the insertion at index 2 the rows are 1, 2, 1, 3, 4, 5, 6, then the second Song 4 at row
  // 7 and the untitled ones at 8 and 9. That is why rows 2 and 7 are the repeats expected below.
  std::vector<Song> songs = library_songs(1, 6);
  songs.insert(songs.begin() + 2, library_song(1));                             // same address
  songs.push_back(Song{"Song 4", "Singer 4", "http://x.example/4", "", "qq"});  // same name, other service
  // Untitled songs are told apart by their address alone.
  songs.push_back(Song{"", "", "http://x.example/a", "", ""});
  // Both names are empty and the services differ, so the rule about names would match these two if
  // it did not leave out empty names.
  songs.push_back(Song{"", "", "http://x.example/b", "", "qq"});
  ASSERT_TRUE(add_songs(library.db, mine, songs, std::nullopt, Duplicates::Keep, 1).ok());
  DbResult<std::vector<RowItem>> repeated = duplicate_items(library.db, mine);
  ASSERT_TRUE(repeated.ok());
  ASSERT_EQ(repeated.value->size(), 2u);
  EXPECT_EQ((*repeated.value)[0].row, 2);
  EXPECT_EQ((*repeated.value)[1].row, 7);
  EXPECT_EQ(*remove_duplicates(library.db, mine).value, 2);
  // Ten songs less two repeats leave Song 1 to Song 6 and the two empty titles. titles() also
  // checks that the rows were renumbered without gaps.
  std::vector<std::string> expected = song_titles(1, 6);
  expected.insert(expected.end(), {"", ""});
  EXPECT_EQ(library.titles(mine), expected);
  // Importing the same songs again takes none of them.
  DbResult<AddReport> again = add_songs(library.db, mine, songs, std::nullopt, Duplicates::Skip, 1);
  EXPECT_EQ(again.value->took, 0);
  EXPECT_EQ(again.value->skipped, static_cast<std::int64_t>(songs.size()));
}

// A long import, refused addresses, repeated ones and repeated names spread
// through it and across the batches it is written in, put between a list's
// rows: the same outcome as the rule applied song by song.
TEST(LibraryLists, LongImportsSkipAndRefuseAsTheRuleSaysSongBySong) {
  std::vector<Song> songs;
  for (int n = 0; n < 300; ++n) {
    // Every third song comes from another service, so that among the repeated names below some
    // pairs differ in service and count as duplicates while others share one and do not.
    Song song = library_song(n, n % 3 == 0 ? "qq" : "netease");
    // This gives 43 songs a refused scheme, but the next line puts a web address back on 8 of
    // them, such as n = 24, which leaves 35 to be refused.
    if (n % 7 == 3) song.url = "ftp://m.example/" + std::to_string(n);
    // For n = 4 this is song 28's address, so the later song 28 is the repeat; for n = 49 it is
    // 343 % 311 = 32, an address already seen.
    if (n % 5 == 4) song.url = library_song(n * 7 % 311).url;  // an earlier song's, a later one's or the list's
    // For n = 39 the name becomes that of song 19, but for case and spaces. Song 39 is from "qq"
    // and song 19 from "netease", so it is a duplicate; n = 17 takes the name of song 8 from its
    // own service and is not one on that account.
    if (n % 11 == 6) {
      song.title = " SONG " + std::to_string(n / 2) + " ";  // an earlier title and singer
      song.singer = "singer " + std::to_string(n / 2);
    }
    songs.push_back(song);
  }
  // The numbers lie above the 300 imported ones, so the list's own rows are easy to tell from
  // those put between them.
  const std::vector<Song> in_list = {library_song(305), library_song(306, "qq"), library_song(307)};
  // The rule's idea of a name, written out independently of the library. The NUL between title and
  // singer stops different pairs from running together into one string, and the cast to unsigned
  // char is needed because std::tolower is undefined for negative values.
  const auto name_of = [](const Song& song) {
    std::string name = trim(song.title) + '\0' + trim(song.singer);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  for (Duplicates duplicates : {Duplicates::Skip, Duplicates::Keep}) {
    SCOPED_TRACE(duplicates == Duplicates::Skip ? "skip" : "keep");
    LibraryInFolder library;
    const ListId mine = library.user_list();
    ASSERT_TRUE(add_songs(library.db, mine, in_list, std::nullopt, Duplicates::Keep, 1).ok());
    // Starts with the rows already in the list and grows with each song taken, so a song is
    // compared with both. Refused and skipped songs are not added and cannot make a later one a
    // repeat.
    std::vector<Song> kept = in_list;
    std::vector<std::string> added;
    AddReport expected;
    for (const Song& song : songs) {
      // The address is judged before the repeat, so a song that fails on both counts is reported
      // as refused only.
      if (!is_keepable_address(song.url)) {
        ++expected.refused;
        continue;
      }
      const bool repeat = std::any_of(kept.begin(), kept.end(), [&](const Song& other) {
        return other.url == song.url || (name_of(other) == name_of(song) && other.service != song.service);
      });
      if (duplicates == Duplicates::Skip && repeat) {
        ++expected.skipped;
        continue;
      }
      kept.push_back(song);
      added.push_back(song.title);
      ++expected.took;
    }
    // These guard the test itself: if the generated songs stopped including enough bad addresses
    // and repeats, the comparison below would prove little. With Keep nothing is skipped, and -1
    // lets that zero pass.
    ASSERT_GT(expected.refused, 30);
    ASSERT_GT(expected.skipped, duplicates == Duplicates::Skip ? 30 : -1);
    // Place 1 is after Song 305 and before the other two, so those two have to move down by as
    // many rows as were taken.
    DbResult<AddReport> report = add_songs(library.db, mine, songs, 1, duplicates, 2);
    ASSERT_TRUE(report.ok()) << report.error.what;
    EXPECT_EQ(report.value->took, expected.took);
    EXPECT_EQ(report.value->skipped, expected.skipped);
    EXPECT_EQ(report.value->refused, expected.refused);
    added.insert(added.begin(), "Song 305");
    added.insert(added.end(), {"Song 306", "Song 307"});
    EXPECT_EQ(library.titles(mine, 50), added);
    std::vector<ItemId> ids;
    for (const RowItem& item : library.row_items(mine)) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "every item its own id";
    // The three rows already there and the songs taken have distinct ids whose largest equals
    // their count, so a skipped or refused song uses up no id.
    EXPECT_EQ(ids.back(), expected.took + 3);
  }
}

// Moves, removals and insertions at random against a plain vector, checking
// the order (and that rows stay dense) after every step.
TEST(LibraryLists, ReorderRemoveAndInsertMatchAPlainVector) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(0, 19), std::nullopt, Duplicates::Keep, 1).ok());
  std::vector<std::string> model = song_titles(0, 19);
  // The seed is fixed, so a failure at some step comes back at the same step on the next run.
  std::mt19937 random(7);
  int next_song = 100;
  for (int step = 0; step < 60; ++step) {
    // Read anew at each step, because the step before changed the rows. The id is what stays with
    // a song.
    const std::vector<RowItem> items = library.row_items(mine);
    ASSERT_EQ(items.size(), model.size());
    const auto size = static_cast<int>(model.size());
    std::vector<bool> picked(model.size());
    for (int i = 0; i < size; ++i) {
      if (random() % 4 == 0) picked[i] = true;
    }
    // The selection comes in any order, with a repeat, a row that has moved
    // since the view read it (its item is found by id) and an item that is
    // gone.
    std::vector<RowItem> selection;
    // Going backwards hands the selection over in reverse, although moved songs must land in list
    // order. About a third of the items also name the row after their own, wrapping at the end.
    for (int i = size - 1; i >= 0; --i) {
      if (!picked[i]) continue;
      RowItem item = items[i];
      if (random() % 3 == 0) item.row = (item.row + 1) % size;
      selection.push_back(item);
    }
    if (!selection.empty()) selection.push_back(selection.front());
    // No item has this id. It has to be passed over without failing the call, and it means the
    // selection is never quite empty even when nothing was picked.
    selection.push_back(RowItem{0, 999999});
    const int kind = static_cast<int>(random() % 3);
    if (kind == 0) {
      // Runs from 0 to size + 1, so it takes in the place after the last row and one beyond it,
      // which is treated as the end.
      const int to = static_cast<int>(random() % (size + 2));
      ASSERT_TRUE(move_items(library.db, mine, selection, to).ok());
      std::vector<std::string> moved, rest;
      // The target counts rows as they were before the move, so each picked row above it brings
      // the landing place up by one. With five rows, 1 and 3 picked and a target of 4, landing is
      // 4 - 2 = 2: the rest are 0, 2, 4 and the result is 0, 2, 1, 3, 4.
      int landing = std::min(to, size);
      for (int i = 0; i < size; ++i) {
        if (picked[i]) {
          moved.push_back(model[i]);
          if (i < std::min(to, size)) --landing;
        } else {
          rest.push_back(model[i]);
        }
      }
      rest.insert(rest.begin() + landing, moved.begin(), moved.end());
      model = rest;
    } else if (kind == 1) {
      DbResult<std::int64_t> removed = remove_items(library.db, mine, selection);
      ASSERT_TRUE(removed.ok());
      std::vector<std::string> rest;
      for (int i = 0; i < size; ++i) {
        if (!picked[i]) rest.push_back(model[i]);
      }
      // The count is of rows really removed: neither the repeated entry nor the unknown id adds to
      // it.
      EXPECT_EQ(*removed.value, static_cast<std::int64_t>(model.size() - rest.size()));
      model = rest;
    } else {
      // Here size itself is allowed and means after the last row.
      const int at = static_cast<int>(random() % (size + 1));
      ASSERT_TRUE(add_songs(library.db, mine, library_songs(next_song, next_song + 1), at, Duplicates::Keep, 1).ok());
      model.insert(model.begin() + at, {"Song " + std::to_string(next_song), "Song " + std::to_string(next_song + 1)});
      // Each insertion uses new numbers, from 100 up, so all titles in the model differ and a
      // misplaced row cannot pass for another.
      next_song += 2;
    }
    // Checked after every step, so that the first wrong operation is the one reported, with its
    // kind: 0 a move, 1 a removal, 2 an insertion.
    ASSERT_EQ(library.titles(mine), model) << "step " << step << " kind " << kind;
    ASSERT_EQ(*list_size(library.db, mine).value, static_cast<std::int64_t>(model.size()));
  }
}

TEST(LibraryLists, FilterFindsTitleOrSingerIgnoringAsciiCase) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  ASSERT_TRUE(
      add_songs(library.db, mine,
                {Song{"Hello World", "Adele", "http://a/1", "", "qq"},
                 Song{gbk("晴天"), gbk("周杰伦"), "http://a/2", "", "qq"},
                 Song{"Rain", "world band", "http://a/3", "", "qq"}, Song{"100% pure", "x_y", "http://a/4", "", "qq"}},
                std::nullopt, Duplicates::Keep, 1)
          .ok());
  // The answers are row numbers in list order. "WORLD" is found in a title at row 0 and a singer
  // at row 2. The percent sign and the underscore have to match only themselves; as SQL LIKE
  // wildcards they would match every row. An empty needle leaves the whole list.
  const std::vector<std::pair<Text, std::vector<std::int64_t>>> cases = {
      {"WORLD", {0, 2}}, {gbk("杰"), {1}}, {"%", {3}}, {"_", {3}}, {"", {0, 1, 2, 3}}, {"nothing", {}}};
  for (const auto& [needle, rows] : cases) {
    DbResult<std::vector<std::int64_t>> found = filter_list(library.db, mine, needle);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found.value, rows) << needle;
  }
}

TEST(LibraryLists, FavouritesByAddress) {
  LibraryInFolder library;
  const Song song = library_song(1);
  EXPECT_FALSE(*is_favourite(library.db, song.url).value);
  ASSERT_TRUE(set_favourite(library.db, song, true, 1).ok());
  // Marking a song again succeeds and changes nothing, so a caller need not ask first.
  ASSERT_TRUE(set_favourite(library.db, song, true, 2).ok());
  ASSERT_TRUE(set_favourite(library.db, library_song(2), true, 3).ok());
  EXPECT_TRUE(*is_favourite(library.db, song.url).value);
  const ListId favourites = *own_list(library.db, ListKind::Favourites).value;
  EXPECT_EQ(*list_size(library.db, favourites).value, 2) << "marked twice, kept once";
  // Unmarking takes out only the song with this address; Song 2 has to stay and move up to row 0.
  ASSERT_TRUE(set_favourite(library.db, song, false, 4).ok());
  EXPECT_FALSE(*is_favourite(library.db, song.url).value);
  EXPECT_EQ(library.titles(favourites), std::vector<std::string>{"Song 2"});
}

TEST(LibraryLists, QueuePlayNextGoesFirstAndAppendGoesLast) {
  LibraryInFolder library;
  // The queue goes from 1, 2 to 3, 4, 1, 2 and then 3, 4, 1, 2, 1. Songs to play next keep their
  // own order at the front.
  ASSERT_TRUE(queue_append(library.db, library_songs(1, 2), 1).ok());
  ASSERT_TRUE(queue_play_next(library.db, library_songs(3, 4), 1).ok());
  ASSERT_TRUE(queue_append(library.db, {library_song(1)}, 1).ok()) << "a song may be queued twice";
  std::vector<std::string> taken;
  for (;;) {
    DbResult<std::optional<Song>> next = queue_take_next(library.db);
    ASSERT_TRUE(next.ok());
    // An empty queue is a successful answer without a song, not an error, and this is what ends
    // the loop.
    if (!*next.value) break;
    taken.push_back((*next.value)->title);
    const ListId queue = *own_list(library.db, ListKind::Queue).value;
    library.titles(queue);  // checks the rest are still dense
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"Song 3", "Song 4", "Song 1", "Song 2", "Song 1"}));
}

TEST(LibraryLists, PagesReadTheSameAnywhereInALongList) {
  LibraryInFolder library;
  const ListId mine = library.user_list();
  ASSERT_TRUE(add_songs(library.db, mine, library_songs(0, 4999), std::nullopt, Duplicates::Skip, 1).ok());
  // The start, the middle and the tail: from 4990 only 10 of the 20 rows asked for exist, so the
  // page comes back short.
  for (std::int64_t first : {0, 2500, 4990}) {
    DbResult<std::vector<ListEntry>> page = list_page(library.db, mine, first, 20);
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(page.value->size(), static_cast<std::size_t>(std::min<std::int64_t>(20, 5000 - first)));
    EXPECT_EQ(page.value->front().song.title, "Song " + std::to_string(first));
  }
  // Starting just past the last row gives an empty page, not a failure, which is how a reader
  // going page by page can find the end.
  EXPECT_TRUE(list_page(library.db, mine, 5000, 20).value->empty());
  // The page is found through the index of places, not by stepping over rows.
  DbResult<Statement> plan = library.db.prepare(
      "EXPLAIN QUERY PLAN SELECT * FROM list_items WHERE list_id = 2 AND position >= 4990 "
      "ORDER BY position LIMIT 20");
  ASSERT_TRUE(plan.ok());
  ASSERT_TRUE(plan.value->step());
  // Column 3 of EXPLAIN QUERY PLAN is the readable description. SQLite writes "position>?" there
  // for >= as well. Both conditions must be inside the parentheses: with list_id alone, a deep
  // page would still walk over all the rows before it.
  EXPECT_NE(plan.value->text(3).find("INDEX list_items_by_place (list_id=? AND position>?)"), std::string::npos)
      << plan.value->text(3);
}

}  // namespace
}  // namespace lirova
