// Tags and lyrics files of downloaded songs, read back with TagLib.
#include "download/song_tags.h"

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "download/lyrics_file.h"
#include "support/sample_audio.h"
#include "support/test_files.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using testing::AudioFormat;
using testing::files_in;
using testing::read_file;

const std::string kLyrics = "[00:00.00]故事的小黄花\n[00:05.20]从出生那年就飘着\n";

class SongFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  static std::string property(const fs::path& path, const char* key) {
    TagLib::FileRef ref(path.c_str());
    if (ref.isNull()) return "<not readable>";
    const TagLib::StringList values = ref.file()->properties()[key];
    return values.isEmpty() ? std::string() : values.front().to8Bit(true);
  }

  testing::TempDir temp{"lirova-song-file"};
  const fs::path dir = temp.path();
};

class SongTagsByFormat : public SongFileTest, public ::testing::WithParamInterface<AudioFormat> {};

// Tagged under the part file's name, read back under the final one, as a
// download does it.
TEST_P(SongTagsByFormat, TitleSingerAndLyricsReadBack) {
  const fs::path part = dir / "周杰伦 - 晴天.part";
  const fs::path song = dir / ("周杰伦 - 晴天" + testing::audio_extension(GetParam()));
  ASSERT_TRUE(testing::write_sample_audio(part, GetParam()));

  ASSERT_TRUE(write_song_tags(part, SongTags{"晴天", "周杰伦", kLyrics}));
  fs::rename(part, song);

  EXPECT_EQ(property(song, "TITLE"), "晴天");
  EXPECT_EQ(property(song, "ARTIST"), "周杰伦");
  EXPECT_EQ(property(song, "LYRICS"), kLyrics);
  TagLib::FileRef still_audio(song.c_str());
  ASSERT_FALSE(still_audio.isNull());
  ASSERT_NE(still_audio.audioProperties(), nullptr);
  EXPECT_GT(still_audio.audioProperties()->lengthInMilliseconds(), 100);
}

INSTANTIATE_TEST_SUITE_P(Formats, SongTagsByFormat,
                         ::testing::Values(AudioFormat::Wav, AudioFormat::Flac, AudioFormat::OggVorbis,
                                           AudioFormat::OggOpus, AudioFormat::Mp3),
                         [](const auto& param_info) { return testing::audio_extension(param_info.param).substr(1); });

TEST_F(SongFileTest, EmptyFieldsKeepWhatTheFileHas) {
  const fs::path song = dir / "song.flac";
  ASSERT_TRUE(testing::write_sample_audio(song, AudioFormat::Flac));
  ASSERT_TRUE(write_song_tags(song, SongTags{"晴天", "周杰伦", kLyrics}));
  ASSERT_TRUE(write_song_tags(song, SongTags{"", "", ""}));
  EXPECT_EQ(property(song, "TITLE"), "晴天");
  EXPECT_EQ(property(song, "LYRICS"), kLyrics);
}

TEST_F(SongFileTest, WhatIsNotAudioIsLeftAlone) {
  for (const std::string& body : {std::string("<html>not found</html>"), std::string()}) {
    const fs::path file = dir / "page.part";
    std::ofstream(file, std::ios::binary) << body;
    EXPECT_FALSE(write_song_tags(file, SongTags{"晴天", "周杰伦", kLyrics}));
    EXPECT_EQ(read_file(file), body);
  }
  EXPECT_FALSE(write_song_tags((dir / "missing.mp3").string(), SongTags{"晴天", "", ""}));
}

TEST_F(SongFileTest, LyricsGoBesideTheSongAndNeverReplaceAFile) {
  const std::string song = (dir / "周杰伦 - 晴天.mp3").string();
  const LyricsFileResult saved = save_lyrics_file(song, kLyrics);
  EXPECT_EQ(saved.outcome, LyricsFileOutcome::Saved);
  EXPECT_EQ(saved.path, (dir / "周杰伦 - 晴天.lrc").string());
  EXPECT_EQ(read_file(saved.path), kLyrics);

  const LyricsFileResult again = save_lyrics_file(song, "[00:00.00]别的歌词\n");
  EXPECT_EQ(again.outcome, LyricsFileOutcome::Exists);
  EXPECT_EQ(read_file(saved.path), kLyrics);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"周杰伦 - 晴天.lrc"}));  // no part file left

  const LyricsFileResult unwritable = save_lyrics_file((dir / "no such folder" / "a.mp3").string(), kLyrics);
  EXPECT_EQ(unwritable.outcome, LyricsFileOutcome::Failed);
  EXPECT_FALSE(unwritable.detail.empty());
}

TEST(LyricsPath, TheSongsNameWithLrcForItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/music/a - b.mp3", "/music/a - b.lrc"},
      {"/music/a.b - c.flac", "/music/a.b - c.lrc"},
      {"/music/no extension", "/music/no extension.lrc"},
      {"/music.d/song", "/music.d/song.lrc"},
      {"/music/.hidden", "/music/.hidden.lrc"},
  };
  for (const auto& [song, lyrics] : cases) EXPECT_EQ(lyrics_path_for(song), lyrics) << song;
}

}  // namespace
}  // namespace lirova
