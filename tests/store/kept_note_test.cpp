// The kept feedback note on disk, against files a failing disk or another
// local process may leave in its place.
#include "store/kept_note.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"

namespace lirova {
namespace {

void write_raw(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(KeptNote, WhatIsNotASmallUtf8NoteOfOursIsNotOffered) {
  const testing::TempDir temp;
  const std::string path = kept_note_path_beside((temp / "state.json").string());
  EXPECT_EQ(read_kept_note(path), std::nullopt) << "none yet";

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not UTF-8", std::string("name\n\xFF\xFE message")},
      {"no name line", "just a message"},
      {"no message", "name\n"},
      {"more than a note", "name\n" + std::string((1 << 20) + 1, 'x')},
  };
  for (const auto& c : cases) {
    write_raw(path, c.bytes);
    EXPECT_EQ(read_kept_note(path), std::nullopt) << c.what;
  }

  // Neither a link to another file nor a FIFO that would never end.
  std::filesystem::remove(path);
  write_raw(temp / "elsewhere", "name\nmessage");
  std::filesystem::create_symlink(temp / "elsewhere", path);
  EXPECT_EQ(read_kept_note(path), std::nullopt) << "symbolic link";
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(read_kept_note(path), std::nullopt) << "FIFO";
}

TEST(KeptNote, KeepingReplacesTheNoteAndAFolderThatCannotBeMadeSaysSo) {
  const testing::TempDir temp;
  const std::string path = kept_note_path_beside((temp / "lirova" / "state.json").string());
  ASSERT_EQ(keep_note(path, {gbk("甲"), gbk("一")}), "");
  ASSERT_EQ(keep_note(path, {gbk("乙\r\n"), gbk("二\n三")}), "");
  EXPECT_EQ(read_kept_note(path), (KeptNote{gbk("乙"), gbk("二\n三")})) << "the name stays one line";
  EXPECT_EQ(forget_kept_note(path), "");
  EXPECT_EQ(forget_kept_note(path), "") << "already gone";

  // A folder that cannot be made: a file stands where it would go.
  write_raw(temp / "not-a-folder", "");
  const std::string refused = kept_note_path_beside((temp / "not-a-folder" / "lirova" / "state.json").string());
  EXPECT_NE(keep_note(refused, {gbk("甲"), gbk("一")}), "");
  EXPECT_EQ(read_kept_note(refused), std::nullopt);
}

}  // namespace
}  // namespace lirova
