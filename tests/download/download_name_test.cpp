/*
 * Checks the three steps that turn a song into a name on disk: picking an extension, making a stem
 * fit for a file system, and finding a name that is not taken yet. Together they must keep a name
 * within kMaxSavedNameBytes, with the extension whole.
 */
#include "download/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lirova {
namespace {

TEST(DownloadExtension, ContentTypeFirstThenPathThenMp3) {
  struct Case {
    const char* content_type;
    const char* url;
    const char* expected;
  };
  // The content type is compared without regard to case, outer spaces or parameters. One that
  // names no audio format passes the decision to the last part of the URL's path, without query
  // and fragment, and .mp3 is the last resort.
  const Case cases[] = {
      {"audio/mpeg", "http://h/a.m4a", ".mp3"},
      {"Audio/MP4; charset=binary", "http://h/a", ".m4a"},
      {" audio/flac ", "http://h/x.mp3", ".flac"},
      {"audio/x-wav", "", ".wav"},
      {"application/octet-stream", "http://h/dir/Song.FLAC?sig=a.b#frag", ".flac"},
      {"", "https://h/a/b/c.ogg", ".ogg"},
      {"text/html", "http://h/download.php?id=3.flac", ".mp3"},  // a script says nothing of its file
      {"", "http://h/dir.v2/track", ".mp3"},                     // the dot is in a folder, not the file
      {"", "http://h/.hidden", ".mp3"},
      {"", "http://h/a.MP4", ".mp4"},
      {"", "http://h.com", ".mp3"},
      {"", "http://h/a.", ".mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.content_type) + " | " + c.url);
    EXPECT_EQ(download_extension(c.content_type, c.url), c.expected);
  }
}

TEST(SafeFileName, ReplacesWhatCannotStandInAName) {
  struct Case {
    std::string stem;
    const char* expected;
  };
  // An invalid byte becomes one underscore, so FF and C3 give two, while the two-byte U+0085 is
  // one character and gives one. Some literals are split because a hex escape would otherwise
  // swallow the e or c after it.
  const Case cases[] = {
      {"周杰伦 - 晴天", "周杰伦 - 晴天.mp3"},
      {"AC/DC - Back/In Black", "AC_DC - Back_In Black.mp3"},
      {std::string("a\0b", 3), "a_b.mp3"},
      {"tab\there\nline\x7f"
       "end",
       "tab_here_line_end.mp3"},
      {"c1\xC2\x85"
       "control",
       "c1_control.mp3"},  // U+0085, a C1 control
      {"bad\xFF\xC3utf8", "bad__utf8.mp3"},
      {"..hidden", "__hidden.mp3"},
      {".", "_.mp3"},
      {"  spaced  ", "spaced.mp3"},
      {"", "download.mp3"},
      {"   ", "download.mp3"},
      {"a.b.c", "a.b.c.mp3"},  // inner dots stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(safe_file_name(c.stem, ".mp3"), c.expected);
  }
}

TEST(SafeFileName, LongNamesAreCutAtWholeCharactersKeepingTheExtension) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "歌";  // 3 bytes each: 600 bytes
  const std::string name = safe_file_name(stem, ".flac");
  EXPECT_LE(name.size(), kMaxSavedNameBytes);
  // Characters of 3 bytes can leave at most 2 bytes of the limit unused.
  EXPECT_GT(name.size(), kMaxSavedNameBytes - 3);
  ASSERT_GE(name.size(), 5u);
  EXPECT_EQ(name.substr(name.size() - 5), ".flac");
  EXPECT_EQ((name.size() - 5) % 3, 0u) << "no character is split";

  // A stem of the limit minus 4 plus .mp3 fits exactly; the next, 4 bytes longer, is cut to the
  // same size.
  EXPECT_EQ(safe_file_name(std::string(kMaxSavedNameBytes - 4, 'a'), ".mp3").size(), kMaxSavedNameBytes);
  EXPECT_EQ(safe_file_name(std::string(kMaxSavedNameBytes, 'a'), ".mp3").size(), kMaxSavedNameBytes);
  // An unfinished download carries .part after its name, and 255 bytes is the usual limit for a
  // file name on Linux.
  EXPECT_LE(kMaxSavedNameBytes + std::string(".part").size(), 255u);
}

TEST(UniqueFileName, AddsTheFirstFreeNumberBeforeTheExtension) {
  std::set<std::string> taken = {"歌手 - 歌名.mp3", "歌手 - 歌名 (2).mp3", "歌手 - 歌名 (3).mp3", "noext", ".bashrc"};
  const auto is_taken = [&](const std::string& name) { return taken.count(name) > 0; };

  EXPECT_EQ(unique_file_name("free.mp3", is_taken), "free.mp3");
  EXPECT_EQ(unique_file_name("歌手 - 歌名.mp3", is_taken), "歌手 - 歌名 (4).mp3");
  EXPECT_EQ(unique_file_name("noext", is_taken), "noext (2)");
  // A leading dot does not start an extension, so the number goes at the end.
  EXPECT_EQ(unique_file_name(".bashrc", is_taken), ".bashrc (2)");
  // When every candidate is taken the search gives up with an empty name instead of running on,
  // and callers have to expect that.
  EXPECT_EQ(unique_file_name("x.mp3", [](const std::string&) { return true; }), "");
}

TEST(UniqueFileName, NumberedNameStillFits) {
  // This name already fills the limit, so the 4 bytes of " (2)" must be taken from the stem.
  const std::string full = safe_file_name(std::string(400, 'a'), ".mp3");
  const std::string numbered = unique_file_name(full, [&](const std::string& name) { return name == full; });
  EXPECT_LE(numbered.size(), kMaxSavedNameBytes);
  EXPECT_EQ(numbered.substr(numbered.size() - 9), "a (2).mp3");
}

}  // namespace
}  // namespace lirova
