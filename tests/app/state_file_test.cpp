/*
 * Runs remembered settings through one JSON file and checks what comes back when the file is good,
 * missing, damaged or not a file at all. Reading yields a state together with a warning text and
 * writing yields an error text; in both an empty text means success. The fixture works out the
 * path in a temporary folder of its own but creates nothing there. A test then either stores a
 * state through write_state or plants chosen bytes with write_raw, and compares what read_state
 * returns with an expected state that starts from the defaults.
 */
#include "app/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"

namespace lirova {
namespace {

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes the framework skip the test body, so no test goes on with a path
    // that was derived from an empty folder name.
    ASSERT_FALSE(dir_.empty());
    path_ = state_file_path({{"XDG_STATE_HOME", dir_}});
  }

  // An ofstream does not create folders, so the parent is made first. Binary mode keeps the bytes
  // as given, and truncation lets a loop plant one content after another. The stream is a
  // temporary that closes at the end of the statement, so a read that follows sees everything.
  void write_raw(const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }

  testing::TempDir temp_{"lirova-state-test"};
  // Members are initialised in the order of their declaration, so temp_ has to stay above dir_.
  const std::string dir_ = temp_.string();
  std::string path_;
};

TEST(StateFilePath, FollowsXdgStateHomeElseHome) {
  EXPECT_EQ(state_file_path({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}), "/s/lirova/state.json");
  EXPECT_EQ(state_file_path({{"HOME", "/h"}}), "/h/.local/state/lirova/state.json");
  // A relative XDG_STATE_HOME is invalid and ignored.
  EXPECT_EQ(state_file_path({{"XDG_STATE_HOME", "rel"}, {"HOME", "/h"}}), "/h/.local/state/lirova/state.json");
  // With neither variable set there is no place to keep the file, which is reported as an empty
  // path.
  EXPECT_EQ(state_file_path({}), "");
}

TEST_F(StateFile, RoundTripCreatesTheFolderAndLeavesNoTemporaryFile) {
  RememberedState state;
  state.volume_percent = 35;
  state.muted = true;
  state.play_mode = PlayMode::Shuffle;
  state.service = "kugou";
  state.download_folder = dir_ + "/音乐 folder";
  state.last_keyword = "晴天 \"周杰伦\"";
  // A negative left edge and a colour of 0 are real values here and must not be mistaken for
  // absent ones.
  state.desktop_lyrics = {.shown = true,
                          .locked = true,
                          .placed = true,
                          .left = -40,
                          .top = 900,
                          .width = 640,
                          .font_pixels = 44,
                          .two_lines = false,
                          .sung_rgb = 0x12AB34,
                          .next_rgb = 0};
  state.main_window = {.placed = true, .left = -300, .top = 40, .width = 1200, .height = 800, .maximised = true};
  ASSERT_EQ(write_state(path_, state), "");
  const StateReadResult read = read_state(path_);
  EXPECT_EQ(read.warning, "");
  EXPECT_EQ(read.state, state);

  // A keyword too long to keep safely is dropped, not the whole file.
  RememberedState overlong = state;
  overlong.last_keyword = std::string(100000, 'a');
  ASSERT_EQ(write_state(path_, overlong), "");
  EXPECT_EQ(read_state(path_).warning, "");
  EXPECT_EQ(read_state(path_).state.last_keyword, "");
  EXPECT_EQ(read_state(path_).state.volume_percent, 35);

  state.play_mode = PlayMode::RepeatOne;
  // A volume of 0 must read back as 0 and not as the default, this time from a file that replaces
  // an earlier one.
  state.volume_percent = 0;
  ASSERT_EQ(write_state(path_, state), "");
  EXPECT_EQ(read_state(path_).state, state);
  // Three writes have gone into this folder by now, so a helper file left behind by one of them
  // would push the count above 1.
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(StateFile, MissingFileGivesDefaultsWithoutWarning) {
  // Not even the parent folder exists at this point, since SetUp only computes the path.
  const StateReadResult read = read_state(path_);
  EXPECT_EQ(read.warning, "");
  EXPECT_EQ(read.state, RememberedState{});
}

TEST_F(StateFile, DamagedFilesGiveDefaultsAndAWarning) {
  // In turn: JSON that breaks off, raw bytes, valid JSON that is not an object, nothing at all,
  // and nesting 100000 levels deep. The explicit length of 9 is needed because the second string
  // starts with a NUL, where a plain conversion would stop.
  for (const std::string& damaged : {std::string("{\"volume\": 35, "), std::string("\x00\x01garbage", 9),
                                     std::string("[1, 2]"), std::string(""), std::string(100000, '{')}) {
    write_raw(damaged);
    const StateReadResult read = read_state(path_);
    EXPECT_EQ(read.state, RememberedState{}) << damaged.substr(0, 20);
    EXPECT_NE(read.warning.find(path_), std::string::npos) << damaged.substr(0, 20);
  }
}

TEST_F(StateFile, UnusableFieldsKeepTheirDefaultsAndAreNamed) {
  // Each of the first four fields is wrong in its own way: out of range, wrong type, unknown name,
  // number for text. The good folder after them must still be taken.
  write_raw(R"({"volume": 250, "muted": "yes", "play_mode": "sideways", "service": 3, "download_folder": "/d"})");
  const StateReadResult read = read_state(path_);
  RememberedState expected;
  expected.download_folder = "/d";
  EXPECT_EQ(read.state, expected);
  for (const char* field : {"volume", "muted", "play_mode", "service"})
    EXPECT_NE(read.warning.find(field), std::string::npos) << field;
}

TEST_F(StateFile, UnusableDesktopLyricsFieldsKeepTheirDefaultsAndAreNamed) {
  // 16777216 is 0xFFFFFF + 1, one more than three colour bytes can hold, while 255 fits. A 1 does
  // not count as true for a flag.
  write_raw(R"({"desktop_lyrics": {"shown": true, "locked": 1, "left": 1e9, "top": 20, "width": -5,
                "font_pixels": 500, "sung_rgb": 16777216, "next_rgb": 255}})");
  const StateReadResult read = read_state(path_);
  DesktopLyricsState expected;
  expected.shown = true;
  expected.top = 20;
  expected.next_rgb = 255;
  EXPECT_EQ(read.state.desktop_lyrics, expected);
  for (const char* field : {"locked", "left", "width", "font_pixels", "sung_rgb"})
    EXPECT_NE(read.warning.find(std::string("desktop_lyrics.") + field), std::string::npos) << field;

  write_raw(R"({"desktop_lyrics": [1]})");
  EXPECT_NE(read_state(path_).warning.find("desktop_lyrics"), std::string::npos);
}

TEST_F(StateFile, TheMainWindowsPlaceReadsBackOrKeepsItsDefaults) {
  struct Case {
    const char* name;
    std::string json;
    MainWindowPlace expected;
    const char* warned;  // a field the warning names; null: no warning
  };
  // A window counts as placed only with a usable size. A width of -5 falls back to 0, so placed
  // turns false although the file says true; a left of 1e12 also falls back to 0, but 900 by 500
  // is a good size and placed stays true.
  const Case cases[] = {
      // A file written before the window's place was kept.
      {"none kept", R"({"volume": 35, "desktop_lyrics": {"shown": true}})", {}, nullptr},
      {"kept",
       R"({"main_window": {"placed": true, "left": 10, "top": -20, "width": 900, "height": 500}})",
       {.placed = true, .left = 10, .top = -20, .width = 900, .height = 500, .maximised = false},
       nullptr},
      {"no size is no place",
       R"({"main_window": {"placed": true, "left": 10, "top": 20, "maximised": true}})",
       {.placed = false, .left = 10, .top = 20, .width = 0, .height = 0, .maximised = true},
       nullptr},
      {"as written when none was kept",
       R"({"main_window": {"placed": false, "left": 0, "top": 0, "width": 0, "height": 0, "maximised": false}})",
       {},
       nullptr},
      {"a negative width",
       R"({"main_window": {"placed": true, "width": -5, "height": 500}})",
       {.placed = false, .left = 0, .top = 0, .width = 0, .height = 500, .maximised = false},
       "main_window.width"},
      {"out of any screen's reach",
       R"({"main_window": {"placed": true, "left": 1e12, "width": 900, "height": 500}})",
       {.placed = true, .left = 0, .top = 0, .width = 900, .height = 500, .maximised = false},
       "main_window.left"},
      {"not a flag", R"({"main_window": {"maximised": "yes"}})", {}, "main_window.maximised"},
      {"not an object", R"({"main_window": [777, 427]})", {}, "main_window"},
  };
  for (const Case& c : cases) {
    write_raw(c.json);
    const StateReadResult read = read_state(path_);
    EXPECT_EQ(read.state.main_window, c.expected) << c.name;
    if (c.warned == nullptr)
      EXPECT_EQ(read.warning, "") << c.name;
    else
      EXPECT_NE(read.warning.find(c.warned), std::string::npos) << c.name << ": " << read.warning;
  }
  // What a first run writes reads back without a word.
  ASSERT_EQ(write_state(path_, RememberedState{}), "");
  EXPECT_EQ(read_state(path_).warning, "");
  EXPECT_EQ(read_state(path_).state, RememberedState{});
}

TEST_F(StateFile, AFifoInTheWayIsAWarningNotAWait) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
  // does here, so a reader that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  const StateReadResult read = read_state(path_);
  EXPECT_EQ(read.state, RememberedState{});
  EXPECT_NE(read.warning.find("not a small regular file"), std::string::npos) << read.warning;
}

TEST_F(StateFile, AFolderInTheWayIsAWarningNotAFailure) {
  // This makes a folder that bears the state file's own name.
  std::filesystem::create_directories(path_);
  EXPECT_NE(read_state(path_).warning, "");
  EXPECT_NE(write_state(path_, RememberedState{}), "");
}

TEST_F(StateFile, WriteFailsCleanlyWhereNoFolderCanBeMade) {
  // Planting empty content turns path_ into a regular file, which then blocks the deeper path.
  write_raw("");
  // The state file's parent cannot be made under a regular file.
  EXPECT_NE(write_state(path_ + "/below/state.json", RememberedState{}), "");
}

}  // namespace
}  // namespace lirova
