/*
 * Runs a table of templates and song fields through templated_song_path and compares each path
 * with the exact text expected. Each result also goes through expect_stays_inside, which holds the
 * rules that don't depend on the case: relative, valid UTF-8, and every component usable as a file
 * name. Overlong fields are then tried by size, and the last test ties the default template to
 * safe_file_name.
 */
#include "download/name_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "download/download_name.h"
#include "text/text.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;

// What every path the template makes must be, whatever the song says.
void expect_stays_inside(const std::string& path, const std::string& extension) {
  SCOPED_TRACE(path);
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.front(), '/');
  EXPECT_TRUE(is_valid_utf8(path));
  const fs::path folder = "/music";
  const fs::path whole = folder / path;
  // Normalising would drop a . or .. component, so equality shows that the path has none.
  EXPECT_EQ(whole.lexically_normal(), whole);
  std::string last;
  for (const fs::path& component : fs::path(path)) {
    const std::string name = component.string();
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_LE(name.size(), 255u);
    // The length of 10 keeps the NUL in the set; built from the bare literal, the string would end
    // before it.
    EXPECT_EQ(name.find_first_of(std::string("\\:*?\"<>|\0", 10)), std::string::npos);
    for (const unsigned char c : name) EXPECT_GE(c, 0x20);
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.front(), '.');
    EXPECT_FALSE(is_reserved_device_name(name));
    last = name;
  }
  // Only the last component becomes a file with .part added, so it may take 250 bytes where a
  // folder may take 255.
  EXPECT_LE(last.size() + 5, 255u) << "room for .part";
  EXPECT_TRUE(last.ends_with(extension));
  const std::string stem = last.substr(0, last.size() - extension.size());
  EXPECT_NE(stem.back(), ' ');
  EXPECT_NE(stem.back(), '.');
}

TEST(NameTemplate, HostileTitles) {
  const std::string long_chinese = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "歌";  // 300 bytes
    return s;
  }();
  struct Case {
    std::string template_text, singer, title, expected;
  };
  // The singer ../.. comes out as _: its slash turns into an underscore and the dots at both ends
  // go. A field's slash never makes a folder, while one in the template does.
  const Case cases[] = {
      {"{singer} - {title}", "周杰伦", "晴天", "周杰伦 - 晴天.mp3"},
      {"{singer}/{title}", "周杰伦", "晴天", "周杰伦/晴天.mp3"},
      {"{singer}/{title}", "../..", "../etc/passwd", "_/_etc_passwd.mp3"},
      {"{title}", "", "/etc/passwd", "_etc_passwd.mp3"},
      {"{singer}/{title}", "AC/DC", "Back in Black", "AC_DC/Back in Black.mp3"},
      {"{title}", "", std::string("a\0b\x01\x1f\x7f", 6), "a_b___.mp3"},
      {"{title}", "", "what? \"me\" <worry>: a|b*c\\d", "what_ _me_ _worry__ a_b_c_d.mp3"},
      {"{title}", "", "  . hidden .  ", "hidden.mp3"},
      {"{title}", "", "...", "download.mp3"},
      {"{singer}/{title}", "", "orphan", "orphan.mp3"},
      {"{singer}/{title}", " . ", "orphan", "orphan.mp3"},
      {"{title}", "", "CON", "CON_.mp3"},
      {"{title}", "", "nul.txt", "nul_.txt.mp3"},
      {"{title}", "", "com1", "com1_.mp3"},
      {"{singer}/{title}", "LPT9", "aux", "LPT9_/aux_.mp3"},
      {"{title}", "", "CONSOLE", "CONSOLE.mp3"},
      {"{title}", "", "\xff\xfe broken", "__ broken.mp3"},
      {"{album}/{title}", "", "x", "{album}/x.mp3"},
      {"/{singer}/../{title}", "S", "T", "S/T.mp3"},
      {"", "S", "T", "S - T.mp3"},
      {"//", "S", "T", "S - T.mp3"},
      {"{service}/{singer} - {title}", "S", "T", "netease/S - T.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("template " + c.template_text + ", title " + c.title);
    const std::string path = templated_song_path(c.template_text, {c.singer, c.title, "netease"}, ".mp3");
    EXPECT_EQ(path, c.expected);
    expect_stays_inside(path, ".mp3");
  }

  // 300 bytes in a title: cut at a character boundary, with room for the
  // extension and ".part"; 300 in a folder: cut to 255.
  const std::string cut = templated_song_path("{singer}/{title}", {long_chinese, long_chinese, ""}, ".flac");
  expect_stays_inside(cut, ".flac");
  const std::string folder = cut.substr(0, cut.find('/'));
  // 255 is 85 characters of 3 bytes, so the folder fills the limit exactly.
  EXPECT_EQ(folder.size(), 255u);
  // The 1 is the slash. With a limit of 250, .flac leaves 245 bytes, 81 characters fill 243 of
  // them, and the name ends at 248, two short.
  EXPECT_EQ(cut.size() - folder.size() - 1, kMaxSavedNameBytes - 2) << "whole characters only";
  // A reserved name that is cut keeps its mark inside the limit.
  const std::string reserved_long = "CON." + std::string(300, 'x');
  expect_stays_inside(templated_song_path("{title}", {"", reserved_long, ""}, ".mp3"), ".mp3");
  expect_stays_inside(templated_song_path("{singer}/{title}", {reserved_long, "t", ""}, ".mp3"), ".mp3");
}

TEST(NameTemplate, DefaultMatchesTheOldName) {
  // The name the single download gave until now, for an ordinary song.
  const NameFields song{"Singer", "Title", "kugou"};
  // The service is filled in but must not show in the name, or the two would differ.
  EXPECT_EQ(templated_song_path(kDefaultNameTemplate, song, ".m4a"), safe_file_name("Singer - Title", ".m4a"));
}

}  // namespace
}  // namespace lirova
