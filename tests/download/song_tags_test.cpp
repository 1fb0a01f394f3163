// Tags and lyrics files of downloaded songs, read back with TagLib.
#include "download/song_tags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "download/checked_file_stream.h"
#include "download/lyrics_file.h"
#include "support/module_folder.h"
#include "support/sample_audio.h"
#include "support/small_disk.h"
#include "support/test_files.h"
#include "text/text.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using testing::AudioFormat;
using testing::files_in;
using testing::read_file;

// Compared byte for byte when read back, line breaks included.
const std::string kLyrics = "[00:00.00]故事的小黄花\n[00:05.20]从出生那年就飘着\n";

// The song whose texts (UTF-8 here) go into the file.
Song with_tags(const std::string& title, const std::string& singer, const std::string& lyrics) {
  return Song{utf8_to_gbk(title), utf8_to_gbk(singer), "http://music.example/1.mp3", utf8_to_gbk(lyrics), "netease"};
}

// Tags a file as a download does: through a descriptor opened before.
SongTagsResult tag_file(const fs::path& path, const Song& tags, long long keep_free_bytes = 0) {
  // Reading is enough: the tagged version is a new file that takes over the name, so nothing is
  // written through this descriptor. It stays the caller's to close.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {false, "cannot open " + path.string()};
  SongTagsResult result = write_song_tags(fd, path.string(), tags, keep_free_bytes);
  ::close(fd);
  return result;
}

class SongFileTest : public ::testing::Test {
 protected:
  // With an empty dir, every dir / name would be a relative path and the tests would write into
  // the working directory. A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }

  // Gives the first value of the property, an empty string when the tag is missing, and a marker
  // text when TagLib can't open the file, so the two failures look different in the output.
  static std::string property(const fs::path& path, const char* key) {
    TagLib::FileRef ref(path.c_str());
    if (ref.isNull()) return "<not readable>";
    const TagLib::StringList values = ref.file()->properties()[key];
    // The true asks for UTF-8; without it the Chinese text would be lost to Latin-1.
    return values.isEmpty() ? std::string() : values.front().to8Bit(true);
  }

  testing::TempDir temp{"lirova-song-file"};
  // Must be declared after temp, since members are initialised in order of declaration and this
  // one reads it.
  const fs::path dir = temp.path();
};

class SongTagsByFormat : public SongFileTest, public ::testing::WithParamInterface<AudioFormat> {};

// Tagged under the part file's name, read back under the final one, as a
// download does it.
TEST_P(SongTagsByFormat, TitleSingerAndLyricsReadBack) {
  // The name has no audio extension, so the tagger must tell the format from the content.
  const fs::path part = dir / "周杰伦 - 晴天.part";
  const fs::path song = dir / ("周杰伦 - 晴天" + testing::audio_extension(GetParam()));
  ASSERT_TRUE(testing::write_sample_audio(part, GetParam()));

  ASSERT_TRUE(tag_file(part, with_tags("晴天", "周杰伦", kLyrics)).written);
  fs::rename(part, song);

  EXPECT_EQ(property(song, "TITLE"), "晴天");
  EXPECT_EQ(property(song, "ARTIST"), "周杰伦");
  EXPECT_EQ(property(song, "LYRICS"), kLyrics);
  TagLib::FileRef still_audio(song.c_str());
  ASSERT_FALSE(still_audio.isNull());
  ASSERT_NE(still_audio.audioProperties(), nullptr);
  // Tags could read back from a file whose audio is ruined, so the length is checked as well.
  EXPECT_GT(still_audio.audioProperties()->lengthInMilliseconds(), 100);
}

// Lyrics too long for the room a file has for tags: the audio after the tag
// moves, and must arrive whole.
TEST_P(SongTagsByFormat, LongLyricsMoveTheAudioWithoutDamage) {
  const fs::path song = dir / ("song" + testing::audio_extension(GetParam()));
  ASSERT_TRUE(testing::write_sample_audio(song, GetParam()));
  int length_ms = 0;
  {
    // The braces close TagLib's file before the tagger replaces it.
    TagLib::FileRef before(song.c_str());
    ASSERT_NE(before.audioProperties(), nullptr);
    length_ms = before.audioProperties()->lengthInMilliseconds();
  }
  std::string long_lyrics;
  // The remainder keeps the seconds between 0 and 59. The lines add up to 45660 bytes.
  for (int line = 0; line < 2000; ++line) long_lyrics += "[00:" + std::to_string(line % 60) + ".00]刮风这天\n";

  ASSERT_TRUE(tag_file(song, with_tags("晴天", "周杰伦", long_lyrics)).written);
  EXPECT_EQ(property(song, "LYRICS"), long_lyrics);
  TagLib::FileRef after(song.c_str());
  ASSERT_NE(after.audioProperties(), nullptr);
  // Audio lost or doubled in the move would change the length.
  EXPECT_EQ(after.audioProperties()->lengthInMilliseconds(), length_ms);
}

// gtest allows only letters, digits and underscores in these names, so the dot is cut off. Names
// must also be unique, so no two formats may share an extension.
INSTANTIATE_TEST_SUITE_P(Formats, SongTagsByFormat,
                         ::testing::Values(AudioFormat::Wav, AudioFormat::Flac, AudioFormat::OggVorbis,
                                           AudioFormat::OggOpus, AudioFormat::Mp3),
                         [](const auto& param_info) { return testing::audio_extension(param_info.param).substr(1); });

TEST_F(SongFileTest, EmptyFieldsKeepWhatTheFileHas) {
  const fs::path song = dir / "song.flac";
  ASSERT_TRUE(testing::write_sample_audio(song, AudioFormat::Flac));
  ASSERT_TRUE(tag_file(song, with_tags("晴天", "周杰伦", kLyrics)).written);
  // Tagging with nothing to say still reports success; an empty field means leave it, not erase
  // it.
  ASSERT_TRUE(tag_file(song, with_tags("", "", "")).written);
  EXPECT_EQ(property(song, "TITLE"), "晴天");
  EXPECT_EQ(property(song, "LYRICS"), kLyrics);
}

TEST_F(SongFileTest, WhatIsNotAudioIsLeftAlone) {
  // An error page and an empty file, both things a server can send in place of a song.
  for (const std::string& body : {std::string("<html>not found</html>"), std::string()}) {
    const fs::path file = dir / "page.part";
    std::ofstream(file, std::ios::binary) << body;
    const SongTagsResult result = tag_file(file, with_tags("晴天", "周杰伦", kLyrics));
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(read_file(file), body);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"page.part"});  // no copy left behind
  }
}

// Without the tags module the song is saved as it came: untagged, not harmed.
TEST_F(SongFileTest, WithoutTheTagsModuleTheSongIsLeftAsItCame) {
  const fs::path song = dir / "song.flac";
  ASSERT_TRUE(testing::write_sample_audio(song, AudioFormat::Flac));
  const std::string before = read_file(song);
  const fs::path empty = dir / "no-modules";
  fs::create_directory(empty);
  // Points the module lookup at an empty folder, so the tagger can't be loaded and the reason has
  // to name the module.
  testing::ModuleFolder pointed(empty.string());
  const SongTagsResult result = tag_file(song, with_tags("晴天", "周杰伦", kLyrics));
  EXPECT_FALSE(result.written);
  EXPECT_NE(result.reason.find("lirova_tags"), std::string::npos) << result.reason;
  EXPECT_EQ(read_file(song), before);
}

// The file is read through the descriptor the download wrote it with; a link
// another process puts in its place is replaced, never written through.
TEST_F(SongFileTest, TagsNeverGoThroughALinkPutInTheSongsPlace) {
  const fs::path part = dir / "song.flac.part";
  const fs::path victim = dir / "victim.flac";
  ASSERT_TRUE(testing::write_sample_audio(part, AudioFormat::Flac));
  ASSERT_TRUE(testing::write_sample_audio(victim, AudioFormat::Flac));
  const std::string victim_bytes = read_file(victim);
  // Opened before the swap. Removing the name leaves the opened file readable through the
  // descriptor, so the song can still be copied from it.
  const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  fs::remove(part);
  fs::create_symlink(victim, part);

  const SongTagsResult result = write_song_tags(fd, part.string(), with_tags("晴天", "周杰伦", kLyrics));
  ::close(fd);
  EXPECT_TRUE(result.written) << result.reason;
  EXPECT_EQ(read_file(victim), victim_bytes);
  // The tagged copy takes over the name itself, so the link disappears and its target keeps its
  // bytes.
  EXPECT_FALSE(fs::is_symlink(part));
  EXPECT_EQ(property(part, "TITLE"), "晴天");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"song.flac.part", "victim.flac"}));
}

// A disk that fills while the song is tagged, at each step of the work, and
// a margin of free space to be kept: the song stays exactly as it came.
TEST_F(SongFileTest, AFullDiskLeavesTheSongWholeAndUntagged) {
  constexpr long long kPage = 4096;
  // 256 KiB is 64 pages, far more than the two spare pages of the second case.
  const std::string big_lyrics(256 * 1024, 'x');
  for (const AudioFormat format : {AudioFormat::Flac, AudioFormat::Mp3, AudioFormat::OggVorbis}) {
    const std::string song_bytes = testing::sample_audio_bytes(format);
    ASSERT_FALSE(song_bytes.empty());
    // Rounds up to whole pages, since a file takes up whole pages: 5000 bytes count as 2.
    const long long song_pages = (static_cast<long long>(song_bytes.size()) + kPage - 1) / kPage;
    struct Case {
      const char* what;
      long long disk_bytes;  // 0: the usual disk
      long long keep_free_bytes;
      const char* reason;
    };
    // For a song of 10 pages the first disk has 15: the song leaves 5 and the copy needs 10, which
    // is noticed up front. The second has 22: song and copy fit, and the last 2 run out while the
    // lyrics are written, so the reason is the system's own. The third asks for a margin of 2 to
    // the 60th bytes on the usual disk.
    const Case cases[] = {
        {"no room for the copy", (song_pages + song_pages / 2) * kPage, 0, "no room for a tagged copy"},
        {"no room for the grown tags", (2 * song_pages + 2) * kPage, 0, "No space left on device"},
        {"the margin to keep free", 0, 1LL << 60, "no room for a tagged copy"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::audio_extension(format) + ": " + c.what);
      // Filled only for the cases that need a small disk, and released at the end of each turn of
      // the loop.
      std::optional<testing::SmallDisk> disk;
      fs::path folder = dir;
      if (c.disk_bytes > 0) {
        disk.emplace(c.disk_bytes);
        // Where a small disk can't be mounted, only this case is skipped, with its reason printed;
        // the others still run.
        if (!disk->mounted()) {
          std::cout << "[  SKIPPED ] " << c.what << ": " << disk->why_not() << "\n";
          continue;
        }
        folder = disk->path();
      }
      const fs::path song = folder / ("song" + testing::audio_extension(format) + ".part");
      std::ofstream(song, std::ios::binary) << song_bytes;
      // The write above isn't checked by itself, so this makes sure the song fitted on the disk
      // before the tagging is judged.
      ASSERT_EQ(read_file(song), song_bytes);

      const SongTagsResult result = tag_file(song, with_tags("晴天", "周杰伦", big_lyrics), c.keep_free_bytes);
      EXPECT_FALSE(result.written);
      EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
      // Compared as a bool, so that a failure doesn't print the whole binary file.
      EXPECT_TRUE(read_file(song) == song_bytes);
      EXPECT_EQ(files_in(folder), std::vector<std::string>{song.filename().string()});
      // The third case uses dir for every format, and the listing above expects a single file
      // there.
      fs::remove(song);
    }
  }
}

// The stream the tagger writes through, against the same edit of a string:
// growing, shrinking and equal replacements over several of its blocks.
TEST_F(SongFileTest, TheTagStreamMovesTheRestOfTheFileIntact) {
  // An odd size, so the last block is a partial one.
  std::string original(200003, '\0');
  // The i / 251 term breaks the pattern's period. With i * 7 alone, bytes 0 and 256 would both be
  // 0 and a shift by 256 would go unseen; with it, byte 256 is 1.
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 7 + i / 251);
  const long size = static_cast<long>(original.size());
  struct Case {
    const char* what;
    // An inserted of -1 selects removeBlock, and replace is then ignored; otherwise removed is.
    long start, replace, inserted, removed;  // removed: removeBlock's length, when inserted < 0
  };
  // Growing past a block swaps 1 byte for 70000, so the tail moves up by 69999 and the file ends
  // at 270002 bytes. Shrinking swaps 70000 for 3 and ends at 130006, so the leftover end must be
  // cut off.
  const Case cases[] = {
      {"grow at the start", 0, 0, 10, 0},
      {"grow past a block", 10, 1, 70000, 0},
      {"grow in the middle, replacing", 100, 20, 5000, 0},
      {"the same size", 1234, 300, 300, 0},
      {"shrink over a block", 1000, 70000, 3, 0},
      {"append at the end", size, 0, 17, 0},
      {"remove across blocks", 5, 0, -1, 100000},
      {"remove the last bytes", size - 10, 0, -1, 10},
      {"remove nothing", 50, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "stream.bin";
    // Truncates, because the turn before left the file at another length.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    std::string expected = original;
    {
      // Unlike the tagging above, the stream edits the file in place, so the descriptor must be
      // writable.
      const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      CheckedFileStream stream(fd, file.string());
      if (c.inserted >= 0) {
        const std::string data(static_cast<std::size_t>(c.inserted), 'x');
        stream.insert(TagLib::ByteVector(data.data(), static_cast<unsigned int>(data.size())),
                      static_cast<unsigned long>(c.start), static_cast<unsigned long>(c.replace));
        expected.replace(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.replace), data);
      } else {
        stream.removeBlock(static_cast<unsigned long>(c.start), static_cast<unsigned long>(c.removed));
        expected.erase(static_cast<std::size_t>(c.start), static_cast<std::size_t>(c.removed));
      }
      EXPECT_FALSE(stream.failed()) << stream.error();
      ::close(fd);
    }
    const std::string written = read_file(file);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }

  // A write that fails is kept, and nothing more is written after it.
  const fs::path file = dir / "read-only.bin";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
  // A descriptor opened for reading refuses every write, even for root, which file permissions
  // would not stop.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CheckedFileStream stream(fd, file.string());
  stream.insert(TagLib::ByteVector("tag", 3), 0, 0);
  EXPECT_TRUE(stream.failed());
  // Finding the text at position 0 makes this a check of the prefix; the system's own words may
  // follow it.
  EXPECT_EQ(stream.error().rfind("write: ", 0), 0u) << stream.error();
  ::close(fd);
  EXPECT_TRUE(read_file(file) == original);
}

TEST_F(SongFileTest, LyricsGoBesideTheSongAndNeverReplaceAFile) {
  const std::string song = (dir / "周杰伦 - 晴天.mp3").string();
  // No song is there: only its path is needed to place the lyrics.
  const LyricsFileResult saved = save_lyrics_file(song, kLyrics);
  EXPECT_EQ(saved.outcome, LyricsFileOutcome::Saved);
  EXPECT_EQ(saved.path, (dir / "周杰伦 - 晴天.lrc").string());
  EXPECT_EQ(read_file(saved.path), kLyrics);

  const LyricsFileResult again = save_lyrics_file(song, "[00:00.00]别的歌词\n");
  EXPECT_EQ(again.outcome, LyricsFileOutcome::Exists);
  EXPECT_EQ(read_file(saved.path), kLyrics);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"周杰伦 - 晴天.lrc"}));  // no part file left

  // A part file a killed run left is replaced, a link there not followed.
  std::ofstream(dir / "victim") << "the user's file";
  // The link sits at the very name the part file for b.lrc takes.
  fs::create_symlink(dir / "victim", dir / "b.lrc.part");
  EXPECT_EQ(save_lyrics_file((dir / "b.mp3").string(), kLyrics).outcome, LyricsFileOutcome::Saved);
  EXPECT_EQ(read_file(dir / "b.lrc"), kLyrics);
  EXPECT_EQ(read_file(dir / "victim"), "the user's file");

  // A missing folder is not created for lyrics; the call fails and says why.
  const LyricsFileResult unwritable = save_lyrics_file((dir / "no such folder" / "a.mp3").string(), kLyrics);
  EXPECT_EQ(unwritable.outcome, LyricsFileOutcome::Failed);
  EXPECT_FALSE(unwritable.detail.empty());
}

TEST(LyricsPath, TheSongsNameWithLrcForItsExtension) {
  // Only the last dot of the file name starts an extension. A dot in a folder's name doesn't
  // count, and neither does the leading one of .hidden, so both of those get .lrc added at the
  // end.
  const std::pair<const char*, const char*> cases[] = {
      {"/music/a - b.mp3", "/music/a - b.lrc"},           {"/music/a.b - c.flac", "/music/a.b - c.lrc"},
      {"/music/no extension", "/music/no extension.lrc"}, {"/music.d/song", "/music.d/song.lrc"},
      {"/music/.hidden", "/music/.hidden.lrc"},
  };
  for (const auto& [song, lyrics] : cases) EXPECT_EQ(lyrics_path_for(song), lyrics) << song;
}

}  // namespace
}  // namespace lirova
