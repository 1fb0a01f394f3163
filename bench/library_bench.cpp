// The library at scale, each part against its yardstick, the two taking
// turns round by round; figures are medians of per-round ratios.
//   library_bench [import|pages|open]   (all three by default)
//   ROUNDS=n changes the number of rounds.
//
// import: 100,000 songs into a list of a fresh library (add_songs: the
//   import's path, duplicates checked, text converted) against a bare SQLite
//   insert of the same rows, as UTF-8, into a table without indexes, in one
//   transaction, with the same connection settings. Goal <= 1.5.
// pages: a page of 100 rows at row 99,900 of a 100,000-song list against one
//   at row 0, on a reading connection. Goal: the same cost (<= 1.1).
// open: a reading connection, the lists with their sizes and the first page
//   of a 100,000-song list, against the same for a 100-song list; and the
//   milliseconds it takes (goal: no block of the interface thread over 100 ms).
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "library/library_lists.h"
#include "library/library_schema.h"
#include "library/list_transfer.h"
#include "spread.h"

namespace {

using namespace lirova;
using bench::Spread;
using bench::spread;
using Clock = std::chrono::steady_clock;

constexpr int kSongs = 100000;
constexpr int kPage = 100;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: on a shared machine steadier than the wall clock.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Took {
  double wall_ms = 0, cpu_ms = 0;
};

// Songs as a search lists them: Chinese titles and singers, long addresses.
std::vector<Song> many_songs(int count) {
  std::vector<Song> songs;
  songs.reserve(static_cast<std::size_t>(count));
  const Text title = gbk("晴天 (Live) 第"), singer = gbk("周杰伦 & 歌手");
  static const char* const kServices[] = {"netease", "qq", "kugou", "kuwo", "xiami", "baidu"};
  for (int n = 0; n < count; ++n) {
    const std::string number = std::to_string(n);
    songs.push_back(Song{title + number, singer + std::to_string(n % 5000),
                         "http://music.example.com/stream/" + number + ".mp3?vkey=0123456789abcdef&guid=" + number, "",
                         kServices[n % 6]});
  }
  return songs;
}

struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lirova-library-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void print_ratio(const char* what, const std::vector<double>& ratios, double goal) {
  const Spread s = spread(ratios);
  std::printf("%s: %.2f (p25-p75 %.2f-%.2f, min-max %.2f-%.2f; goal <= %.2f: %s)\n", what, s.median, s.p25, s.p75,
              s.low, s.high, goal, s.median <= goal ? "met" : "NOT MET");
}

bool check(const DbError& e, const char* what) {
  if (e) std::fprintf(stderr, "%s: %s\n", what, e.what.c_str());
  return !e;
}

// The yardstick: the same rows, already UTF-8, one prepared insert each,
// into a table of the same columns and no index, in one transaction.
Took bare_insert(const std::string& path, const std::vector<Song>& songs) {
  DbResult<Database> opened = Database::open(path);
  Database& db = *opened.value;
  check(configure_library_connection(db), "bare settings");
  check(db.exec("CREATE TABLE songs(list_id INTEGER, position INTEGER, service TEXT, url TEXT, title TEXT, "
                "singer TEXT, lyrics TEXT, added_at INTEGER)"),
        "bare table");
  std::vector<std::string> utf8;
  utf8.reserve(songs.size() * 5);
  for (const Song& song : songs) {
    for (const Text* field : {&song.service, &song.url, &song.title, &song.singer, &song.lyrics}) {
      utf8.push_back(gbk_to_utf8(*field));
    }
  }
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  check(db.exec("BEGIN IMMEDIATE"), "bare begin");
  DbResult<Statement> insert = db.prepare("INSERT INTO songs VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (std::size_t i = 0; i < songs.size(); ++i) {
    Statement& s = *insert.value;
    s.reset();
    s.bind(1, std::int64_t{2});
    s.bind(2, static_cast<std::int64_t>(i));
    for (int f = 0; f < 5; ++f) s.bind(3 + f, utf8[i * 5 + static_cast<std::size_t>(f)]);
    s.bind(8, std::int64_t{1});
    if (!check(db.run(s), "bare insert")) break;
  }
  check(db.exec("COMMIT"), "bare commit");
  return Took{ms_since(start), thread_cpu_ms() - cpu};
}

Took lirova_import(const std::string& path, const std::vector<Song>& songs) {
  LibraryOpening opening = open_library(path);
  Database& db = opening.db;
  const ListId list = *create_list(db, "bench", 1).value;
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  DbResult<AddReport> report = add_songs(db, list, songs, std::nullopt, Duplicates::Skip, 1);
  const Took took{ms_since(start), thread_cpu_ms() - cpu};
  if (!report.ok() || report.value->took != static_cast<std::int64_t>(songs.size())) {
    std::fprintf(stderr, "import failed: %s\n", report.error.what.c_str());
  }
  return took;
}

int rounds(int fallback) {
  const char* asked = std::getenv("ROUNDS");
  return asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : fallback;
}

void import_part() {
  const std::vector<Song> songs = many_songs(kSongs);
  const int count = rounds(11);
  std::vector<double> ratios, cpu_ratios, lirova, bare;
  for (int round = 0; round < count; ++round) {
    TempFolder folder;
    const std::string lirova_path = (folder.path / "lirova" / "library.db").string();
    const std::string bare_path = (folder.path / "bare.db").string();
    Took ours, theirs;
    if (round % 2 == 0) {
      ours = lirova_import(lirova_path, songs);
      theirs = bare_insert(bare_path, songs);
    } else {
      theirs = bare_insert(bare_path, songs);
      ours = lirova_import(lirova_path, songs);
    }
    lirova.push_back(ours.wall_ms);
    bare.push_back(theirs.wall_ms);
    ratios.push_back(ours.wall_ms / theirs.wall_ms);
    cpu_ratios.push_back(ours.cpu_ms / theirs.cpu_ms);
  }
  std::printf("import, %d songs: Lirova %.0f ms, bare insert %.0f ms (medians of %d rounds)\n", kSongs,
              spread(lirova).median, spread(bare).median, count);
  print_ratio("  import / bare insert, wall time", ratios, 1.5);
  print_ratio("  import / bare insert, CPU time", cpu_ratios, 1.5);
}

// A library holding a 100,000-song list and a 100-song one.
struct BigLibrary {
  TempFolder folder;
  std::string path = (folder.path / "library.db").string();
  ListId big = 0, small = 0;
  BigLibrary() {
    LibraryOpening opening = open_library(path);
    big = *create_list(opening.db, "big", 1).value;
    small = *create_list(opening.db, "small", 1).value;
    add_songs(opening.db, big, many_songs(kSongs), std::nullopt, Duplicates::Skip, 1);
    add_songs(opening.db, small, many_songs(kPage), std::nullopt, Duplicates::Skip, 1);
  }
};

void pages_part(BigLibrary& library) {
  DbResult<Database> reader = Database::open(library.path, Database::Mode::ReadOnly);
  Database& db = *reader.value;
  constexpr int kReads = 200;
  const auto read_pages = [&](std::int64_t first) {
    const auto start = Clock::now();
    for (int i = 0; i < kReads; ++i) {
      DbResult<std::vector<ListEntry>> page = list_page(db, library.big, first, kPage);
      if (!page.ok() || page.value->size() != kPage) std::fprintf(stderr, "page at %lld failed\n", (long long)first);
    }
    return ms_since(start) * 1000 / kReads;
  };
  std::size_t sink = 0;
  DbResult<Statement> offset = db.prepare(
      "SELECT item_id, position, service, url, title, singer, lyrics, added_at FROM list_items "
      "WHERE list_id = ?1 ORDER BY position LIMIT ?2 OFFSET ?3");
  const auto read_with_offset = [&](std::int64_t first) {
    const auto start = Clock::now();
    for (int i = 0; i < kReads / 10; ++i) {
      Statement& s = *offset.value;
      s.reset();
      s.bind(1, library.big);
      s.bind(2, std::int64_t{kPage});
      s.bind(3, first);
      while (s.step()) sink += s.text(4).size();
    }
    return ms_since(start) * 1000 / (kReads / 10);
  };
  read_pages(0);  // warm the cache
  read_pages(kSongs - kPage);
  const int count = rounds(21);
  std::vector<double> ratios, at0, atend, offset_ratios;
  for (int round = 0; round < count; ++round) {
    double first = 0, last = 0;
    if (round % 2 == 0) {
      first = read_pages(0);
      last = read_pages(kSongs - kPage);
    } else {
      last = read_pages(kSongs - kPage);
      first = read_pages(0);
    }
    at0.push_back(first);
    atend.push_back(last);
    ratios.push_back(last / first);
    offset_ratios.push_back(read_with_offset(kSongs - kPage) / read_with_offset(0));
  }
  std::printf("pages of %d rows: at row 0 %.0f us, at row %d %.0f us (medians of %d rounds)\n", kPage,
              spread(at0).median, kSongs - kPage, spread(atend).median, count);
  print_ratio("  page at row 99,900 / page at row 0", ratios, 1.1);
  std::printf("  (the same with OFFSET instead of the indexed position: %.1f times; %zu)\n",
              spread(offset_ratios).median, sink % 2);
}

void open_part(BigLibrary& library) {
  const auto open_list = [&](ListId list) {
    const auto start = Clock::now();
    DbResult<Database> reader = Database::open(library.path, Database::Mode::ReadOnly);
    Database& db = *reader.value;
    DbResult<std::vector<ListInfo>> lists = library_lists(db);
    DbResult<std::int64_t> size = list_size(db, list);
    DbResult<std::vector<ListEntry>> page = list_page(db, list, 0, 50);
    if (!lists.ok() || !size.ok() || !page.ok()) std::fprintf(stderr, "open failed\n");
    return ms_since(start);
  };
  const int count = rounds(21);
  std::vector<double> ratios, big_ms, small_ms;
  for (int round = 0; round < count; ++round) {
    double big = 0, small = 0;
    if (round % 2 == 0) {
      big = open_list(library.big);
      small = open_list(library.small);
    } else {
      small = open_list(library.small);
      big = open_list(library.big);
    }
    big_ms.push_back(big);
    small_ms.push_back(small);
    ratios.push_back(big / small);
  }
  const Spread big = spread(big_ms);
  std::printf(
      "open a list (connection, lists and sizes, first page): %d songs %.2f ms (max %.2f; goal <= 100 ms: %s), "
      "%d songs %.2f ms\n",
      kSongs, big.median, big.high, big.high <= 100 ? "met" : "NOT MET", kPage, spread(small_ms).median);
  print_ratio("  100,000-song list / 100-song list", ratios, 1.1);

  // The writer's start: the file checked and brought up to date, off the
  // interface thread, which goes on painting meanwhile.
  const auto start = Clock::now();
  LibraryOpening opening = open_library(library.path);
  std::printf("the writer opens the 100,000-song library (off the interface thread): %.0f ms\n", ms_since(start));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string part = argc > 1 ? argv[1] : "all";
  if (part != "all" && part != "import" && part != "pages" && part != "open") {
    std::fprintf(stderr, "unknown part %s\n", part.c_str());
    return 2;
  }
  if (part == "all" || part == "import") import_part();
  if (part == "all" || part == "pages" || part == "open") {
    BigLibrary library;
    if (part != "open") pages_part(library);
    if (part != "pages") open_part(library);
  }
  return 0;
}
