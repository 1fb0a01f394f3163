/*
 * Pins how ini text and ini files are changed. set_ini_values takes a whole text, a section name
 * and key/value pairs and gives back the new text, or nothing when it refuses; update_ini_file
 * does the same job on a path and returns an empty string on success. The first two tests work on
 * strings alone, so layout and refusal are covered without touching the disk. The last one uses a
 * temporary folder to check permissions, links and a path that is no regular file.
 */
#include "files/ini_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/test_files.h"

namespace lirova {
namespace {

TEST(IniEdit, ChangesOnlyTheLinesOfTheKeysWritten) {
  // `before` and `after` are whole texts compared byte for byte, so a case also fails when an
  // untouched line, a blank or a line end changes.
  struct Case {
    const char* label;
    std::string before;
    std::vector<IniValue> values;
    std::string after;
  };
  const Case cases[] = {
      {"comments, order and unknown keys stay",
       "; my aggregator\n[lirova]\napi_url = http://old\n# keep\nmystery = 1\nproxy=http://p:1\n",
       {{"proxy", "socks5://q:2"}, {"api_url", "http://new"}},
       "; my aggregator\n[lirova]\napi_url = http://new\n# keep\nmystery = 1\nproxy=socks5://q:2\n"},
      {"every line of a duplicate key, so none of them wins over the new value",
       "a = 1\nb = 2\na = 3\n",
       {{"a", ""}},
       "a = \nb = 2\na = \n"},
      {"a missing key goes at the end of the section, before the next one's blank line",
       "[lirova]\na = 1\n\n[other]\nb = 2\n",
       {{"b", "3"}},
       "[lirova]\na = 1\nb = 3\n\n[other]\nb = 2\n"},
      {"... after its commented-out example",
       "[lirova]\n; Downloads at once.\n; download_concurrency = 2\n\nproxy = http://p:1\n",
       {{"download_concurrency", "4"}},
       "[lirova]\n; Downloads at once.\n; download_concurrency = 2\ndownload_concurrency = 4\n\nproxy = http://p:1\n"},
      {"... into the last section of that name",
       "[lirova]\na = 1\n[lirova]\nb = 2\n",
       {{"c", "3"}},
       "[lirova]\na = 1\n[lirova]\nb = 2\nc = 3\n"},
      {"keys before any header count as the section's",
       "a = 1\n[other]\nz = 0\n",
       {{"a", "2"}, {"b", "3"}},
       "a = 2\nb = 3\n[other]\nz = 0\n"},
      {"no section at all: at the end", "a = 1\n", {{"b", "2"}}, "a = 1\nb = 2\n"},
      {"another section's key of the same name is left alone",
       "[other]\nproxy = x\n",
       {{"proxy", "http://p:1"}},
       "proxy = http://p:1\n[other]\nproxy = x\n"},
      {"no last line end", "[lirova]\na = 1", {{"b", "2"}}, "[lirova]\na = 1\nb = 2\n"},
      {"no last line end, changed in place", "a = 1", {{"a", "2"}}, "a = 2"},
      {"CR LF kept, and taken by new lines",
       "[lirova]\r\na = 1\r\n",
       {{"a", "2"}, {"b", "3"}},
       "[lirova]\r\na = 2\r\nb = 3\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[lirova]\na = 1\n", {{"a", "2"}}, "\xEF\xBB\xBF[lirova]\na = 2\n"},
      {"indent and the blanks around '=' kept", "  a\t=\t1\n", {{"a", "2"}}, "  a\t=\t2\n"},
      {"blanks at an end and quotes of the value's own are quoted",
       "",
       {{"a", " x "}, {"b", "\"q\""}, {"c", "in \"side\""}},
       "[lirova]\na = \" x \"\nb = \"\"q\"\"\nc = in \"side\"\n"},
      {"an empty file gets the section", "\n", {{"a", "1"}}, "[lirova]\na = 1\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<std::string> after = set_ini_values(c.before, "lirova", c.values);
    // Reading an empty optional is undefined, so the test stops here if the edit was refused.
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, c.after);
  }
}

TEST(IniEdit, RefusesWhatWouldBecomeLinesOfItsOwn) {
  // One bad pair refuses the whole edit. Written as it stands, "x\ndb_password = y" would add a
  // second line that reads as a key of its own. The NUL case needs its explicit length of 3, or
  // the string would end after "x".
  for (const IniValue& bad : {IniValue{"a", "x\ndb_password = y"}, IniValue{"a", "x\ry"},
                              IniValue{"a", std::string("x\0y", 3)}, IniValue{"a = b", "x"}, IniValue{"", "x"}}) {
    EXPECT_FALSE(set_ini_values("a = 1\n", "lirova", {bad}).has_value()) << bad.key << "=" << bad.value;
  }
}

TEST(IniEdit, FileKeepsItsModeAndANewOneIsPrivate) {
  testing::TempDir dir;
  const auto mode_of = [](const std::filesystem::path& path) {
    // The mask drops the file type but keeps the set-id and sticky bits. A failed stat gives 0,
    // which matches none of the modes expected below.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };

  // The folder "new" does not exist yet, so this covers making the parent folder as well as the
  // file.
  const std::filesystem::path fresh = dir / "new" / "settings.ini";
  ASSERT_EQ(update_ini_file(fresh.string(), "lirova", {{"proxy", "http://p:1"}}), "");
  EXPECT_EQ(testing::read_file(fresh), "[lirova]\nproxy = http://p:1\n");
  EXPECT_EQ(mode_of(fresh), 0600u);
  EXPECT_EQ(mode_of(fresh.parent_path()), 0700u);

  const std::filesystem::path shared = dir / "shared.ini";
  std::ofstream(shared) << "; mine\na = 1\n";
  // Set explicitly because the umask shapes the mode of a newly made file. 0644 also differs from
  // the 0600 of a fresh file, so a rewrite that lost the old mode would show.
  ASSERT_EQ(::chmod(shared.c_str(), 0644), 0);
  ASSERT_EQ(update_ini_file(shared.string(), "lirova", {{"a", "2"}}), "");
  EXPECT_EQ(testing::read_file(shared), "; mine\na = 2\n");
  EXPECT_EQ(mode_of(shared), 0644u);

  // A link stays a link; the file it names changes.
  const std::filesystem::path link = dir / "link.ini";
  std::filesystem::create_symlink(shared, link);
  ASSERT_EQ(update_ini_file(link.string(), "lirova", {{"a", "3"}}), "");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::read_file(shared), "; mine\na = 3\n");
  // The exact listing would show a temporary file left in this folder as an extra name.
  EXPECT_EQ(testing::files_in(dir.path()), (std::vector<std::string>{"link.ini", "new", "shared.ini"}));

  // What cannot be read is not overwritten.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Nothing holds the other end of the fifo, so a plain blocking open for reading would hang here.
  EXPECT_NE(update_ini_file((dir / "fifo").string(), "lirova", {{"a", "1"}}), "");
}

}  // namespace
}  // namespace lirova
