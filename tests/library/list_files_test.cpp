// Reading and writing lists as M3U8 and JSON, hostile files included.
#include "library/list_files.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

using namespace std::string_literals;

const Text kReplaced = gbk("\xEF\xBF\xBD");  // U+FFFD

std::vector<std::string> urls(const ReadSongs& read) {
  std::vector<std::string> out;
  for (const Song& song : read.songs) out.push_back(song.url);
  return out;
}

// One file mixes a byte order mark with CRLF, lone CR and LF line ends, and its last line has no
// end at all. Blank lines and plain comments give no song and do not count as unreadable.
TEST(ListFiles, M3u8ReadsSingerTitleAndAddress) {
  const ReadSongs read = read_m3u8(
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXTINF:-1,周杰伦 - 晴天 - Live\r\n"
      "# a comment between keeps the title\r\n"
      "http://m.example/1.mp3\r"
      "#EXTINF:213,Only A Title\n"
      "  https://m.example/2.mp3  \n"
      "\n"
      "http://m.example/path/Song%20Three.flac?token=1\n"
      "#EXTINF:no comma\n"
      "http://m.example/4.mp3");
  ASSERT_EQ(read.songs.size(), 4u);
  EXPECT_EQ(read.unreadable, 0);
  EXPECT_EQ(read.songs[0].singer, gbk("周杰伦"));
  // Only the first " - " separates singer from title; later ones belong to the title. Without any,
  // the whole text is the title and the singer stays empty.
  EXPECT_EQ(read.songs[0].title, gbk("晴天 - Live"));
  EXPECT_EQ(read.songs[0].url, "http://m.example/1.mp3");
  EXPECT_EQ(read.songs[1].singer, "");
  EXPECT_EQ(read.songs[1].title, "Only A Title");
  EXPECT_EQ(read.songs[1].url, "https://m.example/2.mp3");
  // The name is the last part of the path without query and extension, and its percent escapes are
  // left as they are. An #EXTINF line without a comma gives no title either, so the fourth song is
  // named in the same way.
  EXPECT_EQ(read.songs[2].title, "Song%20Three") << "no name given: the file's name";
  EXPECT_EQ(read.songs[3].title, "4");
}

TEST(ListFiles, HostileM3u8LinesArePassedOverOneByOne) {
  // One byte over the bound, the smallest size that has to be passed over.
  const std::string huge(kMaxImportedLineBytes + 1, 'a');
  // The pieces ending in s are std::string literals, which keep the NUL inside them; a plain
  // literal would be cut off there when appended.
  const std::string file =
      "#EXTM3U\n"
      "#EXTINF:-1,Lost - To A Huge Line\n" +
      ("http://m.example/" + huge) +
      "\n"
      "#EXTINF:-1," +
      huge +
      "\n"
      "http://m.example/after-huge-info.mp3\n"
      "#EXTINF:-1,Nul\x00Singer - Bad \xFF\xFE Title\n"s +
      "http://m.example/nul.mp3\n"
      "http://m.example/bad-\xC3(-utf8.mp3\n"
      "http://m.example/\0nul-in-address.mp3\n"s +
      "http://m.example/tab\tin-address.mp3\n"
      "file:///etc/passwd\n"
      "http://m.example/last.mp3\n";
  const ReadSongs read = read_m3u8(file);
  EXPECT_EQ(read.unreadable, 5)
      << "the huge address, the huge title line, the addresses not UTF-8, with NUL, with a tab";
  EXPECT_EQ(urls(read), (std::vector<std::string>{"http://m.example/after-huge-info.mp3", "http://m.example/nul.mp3",
                                                  "file:///etc/passwd", "http://m.example/last.mp3"}))
      << "other schemes are read here and refused when added";
  // A title whose own address was lost must not slip down to the next song, so this one falls back
  // to the name in its address.
  EXPECT_EQ(read.songs[0].title, "after-huge-info");
  // In a name, bad bytes are mended and the song is kept: the NUL becomes a space and each of the
  // two invalid bytes its own replacement character. In an address the same faults cost the whole
  // entry, since a mended address would lead elsewhere.
  EXPECT_EQ(read.songs[1].singer, "Nul Singer");
  EXPECT_EQ(read.songs[1].title, "Bad " + kReplaced + kReplaced + " Title");
}

TEST(ListFiles, M3u8WrittenReadsBack) {
  const std::vector<Song> songs = {{gbk("晴天"), gbk("周杰伦"), "http://m.example/1.mp3", "", "qq"},
                                   {"Two\nLines", "", "http://m.example/2.mp3", "", ""}};
  const std::string file = write_m3u8(songs);
  // rfind() with position 0 can match only at the start, so this asks whether the file begins with
  // the text. The names have to appear in the file as UTF-8.
  EXPECT_EQ(file.rfind("#EXTM3U\n#EXTINF:-1,周杰伦 - 晴天\nhttp://m.example/1.mp3\n#EXTINF:-1,", 0), 0u) << file;
  const ReadSongs read = read_m3u8(file);
  ASSERT_EQ(read.songs.size(), 2u);
  EXPECT_EQ(read.songs[0].title, songs[0].title);
  EXPECT_EQ(read.songs[0].singer, songs[0].singer);
  EXPECT_EQ(read.songs[1].title, "Two Lines") << "a line break in a title cannot break the file";
}

// The address holds quotes and the lyrics a line break and a backslash, all of which JSON has to
// escape. Comparing whole songs covers every field at once, including lyrics and service, which
// the M3U8 test does not compare.
TEST(ListFiles, JsonKeepsEverythingAboutASong) {
  const std::vector<Song> songs = {{gbk("晴天"), gbk("周杰伦"), "http://m.example/1.mp3?a=1&b=\"2\"",
                                    gbk("[00:01.00]故事\n[00:02.00]\\小黄花"), "qq"},
                                   {"Plain", "Singer", "https://m.example/2.mp3", "", "netease"}};
  const std::string file = write_list_json(gbk("夜里听"), songs);
  // Fixes the format name, the version, the key order and the indentation of the header as they
  // are written.
  EXPECT_EQ(file.rfind("{\n  \"format\": \"lirova-list\",\n  \"version\": 1,\n  \"name\": \"夜里听\",", 0), 0u) << file;
  const ReadSongs read = read_list_json(file);
  EXPECT_EQ(read.songs, songs);
  EXPECT_EQ(read.name, gbk("夜里听"));
  EXPECT_EQ(read.unreadable, 0);
  EXPECT_FALSE(read.cut_short);
}

TEST(ListFiles, HostileJsonEntriesArePassedOverAndACutKeepsWhatCameBefore) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> urls;
    std::int64_t unreadable;
    bool cut_short;
  };
  // The smallest entry that can be read: an address is all a song needs.
  const std::string ok1 = R"({"url":"http://a/1"})", ok2 = R"({"url":"http://a/2"})";
  const std::vector<Case> cases = {
      {"bare array", "[" + ok1 + "," + ok2 + "]", {"http://a/1", "http://a/2"}, 0, false},
      {"entries of the wrong kind",
       R"({"songs":[1,"x",null,[],{"title":"no url"},{"url":5},)" + ok1 + "]}",
       {"http://a/1"},
       6,
       false},
      {"cut in a song", R"({"songs":[)" + ok1 + R"(,{"url":"http://a/2","ti)", {"http://a/1"}, 1, true},
      {"cut between songs", R"({"songs":[)" + ok1 + ",", {"http://a/1"}, 0, true},
      {"raw NUL and CR in a string", "{\"songs\":[" + ok1 + ",{\"url\":\"http://a/\0x\"}]}"s, {"http://a/1"}, 1, true},
      {"escaped NUL",
       R"({"songs":[{"url":"http://a/\u0000x"},{"url":"http://a/1","title":"a\u0000b"}]})",
       {"http://a/1"},
       1,
       false},
      {"bad UTF-8",
       "{\"songs\":[{\"url\":\"http://a/\xFF\"}," + ok1 + ",{\"title\":\"\xC3\",\"url\":\"http://a/3\"}]}",
       {"http://a/1", "http://a/3"},
       1,
       false},
      {"an empty address, after a title that is an object",
       R"({"songs":[{"title":{"x":[1]},"url":""},{"url":""},)" + ok1 + "]}",
       {"http://a/1"},
       2,
       false},
      {"a second songs list is ignored", "{\"songs\":[" + ok1 + "],\"songs\":[" + ok2 + "]}", {"http://a/1"}, 0, false},
      {"songs nested deeper are not songs", R"({"x":{"songs":[{"url":"http://a/9"}]}})", {}, 0, false},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), {}, 1, false},
      {"not JSON at all", "#EXTM3U\nhttp://a/1\n", {}, 0, true},
      {"empty", "", {}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadSongs read = read_list_json(c.file);
    EXPECT_EQ(urls(read), c.urls);
    EXPECT_EQ(read.unreadable, c.unreadable);
    EXPECT_EQ(read.cut_short, c.cut_short);
  }
}

// Each field has its own way of meeting a bound: a title is cut to it, while lyrics one byte over
// are dropped whole.
TEST(ListFiles, JsonFieldsAreBoundedAndCleaned) {
  const std::string long_title(5000, 'x');
  const std::string long_lyrics(kMaxImportedLyricsBytes + 1, 'l');
  const ReadSongs read = read_list_json(
      R"({"name":"a\nb","songs":[{"url":"http://a/1","title":")" + long_title + R"(","singer":"\t  s \r","lyrics":")" +
      long_lyrics + R"(","service":"NetEase; DROP"},{"url":"http://a/2","lyrics":"[00:01]a\r\nb\u0001"}]})");
  ASSERT_EQ(read.songs.size(), 2u);
  // The list's name is cleaned like a title, a line break becoming a space.
  EXPECT_EQ(read.name, "a b");
  EXPECT_EQ(read.songs[0].title.size(), kMaxImportedNameBytes);
  EXPECT_EQ(read.songs[0].singer, "s");
  EXPECT_EQ(read.songs[0].lyrics, "") << "lyrics over the bound are dropped";
  EXPECT_EQ(read.songs[0].service, "") << "not a service key";
  EXPECT_EQ(read.songs[1].lyrics, "[00:01]a\nb");
}

// Only a .json ending, in either case, chooses JSON; everything else is taken as M3U8. The last
// name has no dot, so "json" there is the file's name and not its ending.
TEST(ListFiles, FormatFollowsTheFileName) {
  EXPECT_EQ(list_file_format_for("/home/u/list.JSON"), ListFileFormat::Json);
  EXPECT_EQ(list_file_format_for("list.m3u8"), ListFileFormat::M3u8);
  EXPECT_EQ(list_file_format_for("list"), ListFileFormat::M3u8);
  EXPECT_EQ(list_file_format_for("json"), ListFileFormat::M3u8);
}

}  // namespace
}  // namespace lirova
