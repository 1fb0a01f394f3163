/*
 * Checks reading and writing of small whole files. read_small_file returns an outcome and the
 * bytes, bounded by a size limit and a choice about links; write_file_atomically returns an empty
 * string or the reason it failed. The first test makes its input with the writer that the second
 * one examines, so a fault in writing can show up in both.
 */
#include "files/small_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_files.h"

namespace lirova {
namespace {

using Outcome = SmallFileRead::Outcome;

TEST(SmallFiles, ReadsOnlySmallRegularFilesAndNeverWaits) {
  testing::TempDir dir;
  const std::string file = (dir / "f").string();
  ASSERT_EQ(write_file_atomically(file, "12345"), "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(file, dir / "link");

  struct Case {
    std::string path;
    std::size_t limit;
    Links links;
    Outcome outcome;
  };
  // The limit is inclusive: the five bytes "12345" are read at limit 5 and are too large at limit
  // 4.
  const Case cases[] = {
      {file, 5, Links::Follow, Outcome::Read},
      {file, 4, Links::Follow, Outcome::TooLarge},
      {(dir / "fifo").string(), 100, Links::Follow, Outcome::NotRegular},  // would block if opened plainly
      {dir.string(), 100, Links::Follow, Outcome::NotRegular},
      {(dir / "link").string(), 100, Links::Follow, Outcome::Read},
      {(dir / "link").string(), 100, Links::Refuse, Outcome::Unreadable},
      {(dir / "absent").string(), 100, Links::Follow, Outcome::Missing},
  };
  for (const Case& c : cases) {
    const SmallFileRead read = read_small_file(c.path, c.limit, c.links);
    EXPECT_EQ(read.outcome, c.outcome) << c.path << " limit " << c.limit;
    // A file over the limit yields no bytes at all, not its first part.
    EXPECT_EQ(read.bytes, c.outcome == Outcome::Read ? "12345" : "") << c.path;
    EXPECT_EQ(read.trouble().empty(), c.outcome == Outcome::Read) << c.path;
  }
}

TEST(SmallFiles, AtomicWriteReplacesWholeFileOwnerOnlyAndLeavesNothingBehind) {
  testing::TempDir dir;
  const std::string file = (dir / "state.json").string();
  ASSERT_EQ(write_file_atomically(file, "old"), "");
  ASSERT_EQ(write_file_atomically(file, "new"), "");
  EXPECT_EQ(testing::read_file(file), "new");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A default-made iterator marks the end, so the distance is the number of entries: just
  // state.json.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // The folder "gone" was never made, and the writer does not make it.
  const std::string why = write_file_atomically((dir / "gone" / "state.json").string(), "x");
  EXPECT_NE(why.find("cannot write in"), std::string::npos) << why;
  // A folder in the file's place: the rename fails, the old folder stays and
  // no temporary file is left beside it.
  std::filesystem::create_directory(dir / "taken");
  EXPECT_NE(write_file_atomically((dir / "taken").string(), "x").find("cannot replace"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  // The two entries are state.json and the folder "taken".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
}  // namespace lirova
