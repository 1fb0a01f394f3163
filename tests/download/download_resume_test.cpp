// Continuing a cut transfer from its part file, against a song server on
// 127.0.0.1 that honours Range and If-Range, or pointedly does not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "download/download.h"
#include "support/song_server.h"
#include "support/test_files.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;

// The i / 7 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 1 but byte 256
// is 1 + 36 = 37. A resume that joins at a wrong offset therefore shows in a byte comparison.
// Another seed changes the byte at every position.
std::string song_bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
  return bytes;
}

class DownloadResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    body = song_bytes(3 * 1024 * 1024 + 5, 1);
    server.put("/song.mp3", {body, "\"v1\""});
    ASSERT_TRUE(server.running());
  }

  struct Run {
    DownloadResult result;
    std::vector<DownloadResponse> responses;
  };

  // Runs one transfer to its end, or gives up after 20 seconds and returns a run with a default
  // result. The three values in how are the offset to continue from, the validator for If-Range
  // and whether a failed transfer keeps its part file.
  Run fetch(const TransferStart& how) {
    Downloader downloader;
    std::promise<DownloadResult> finished;
    Run run;
    std::mutex mutex;
    DownloadCallbacks callbacks;
    callbacks.on_response = [&](DownloadId id, const DownloadResponse& response) {
      {
        // The lock covers only the list and is released before the downloader is called back.
        std::lock_guard lock(mutex);
        run.responses.push_back(response);
      }
      downloader.set_destination(id, target.string());
    };
    callbacks.on_finished = [&](DownloadId, const DownloadResult& r) { finished.set_value(r); };
    EXPECT_NE(downloader.start(server.url("/song.mp3"), callbacks, how), 0u);
    auto future = finished.get_future();
    if (future.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "transfer did not end";
      return run;
    }
    run.result = future.get();
    return run;
  }

  // A first try cut after `cut` bytes, its part kept.
  long long cut_first_try(long long cut) {
    // The fault has to be set before the fetch, as it applies to the next request for this path.
    server.fail_next("/song.mp3", testing::SongFault::cut(cut));
    const Run first = fetch({0, "", true});
    EXPECT_EQ(first.result.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(first.result.error, DownloadError::Network);
    EXPECT_TRUE(first.result.part_kept);
    // The part must hold exactly the cut bytes, since the tests pass this number on as the offset
    // of the second try.
    EXPECT_EQ(fs::file_size(part()), static_cast<std::uintmax_t>(cut));
    EXPECT_FALSE(fs::exists(target));
    return cut;
  }

  fs::path part() const { return target.string() + ".part"; }

  testing::TempDir temp{"lirova-resume"};
  // Built from temp, so it must be declared after it.
  fs::path target = temp / "song.mp3";
  std::string body;
  // SetUp serves the song without naming a date, so it carries this same default and the value can
  // be used as a matching validator.
  const std::string last_modified = testing::ServedSong{}.last_modified;
  testing::SongServer server;
};

TEST_F(DownloadResumeTest, A206ContinuesThePartFileToAByteExactFile) {
  const long long cut = cut_first_try(1000 * 1000 + 3);
  // Asks for the rest from byte 1000003 of 3145733. The reported total and the final byte count
  // are still those of the whole song, not of the 2145730 bytes that this request brings.
  const Run second = fetch({cut, "\"v1\"", true});
  ASSERT_EQ(second.result.outcome, DownloadOutcome::Done) << second.result.detail;
  EXPECT_TRUE(read_file(target) == body) << "byte-exact";
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_EQ(second.result.bytes, static_cast<long long>(body.size()));
  ASSERT_EQ(second.responses.size(), 1u);
  EXPECT_EQ(second.responses[0].resumed_from, cut);
  EXPECT_EQ(second.responses[0].total_bytes, static_cast<long long>(body.size()));
  EXPECT_EQ(second.responses[0].etag, "\"v1\"");
  EXPECT_EQ(server.requests().back().range, "bytes=" + std::to_string(cut) + "-");
  EXPECT_EQ(server.requests().back().if_range, "\"v1\"");
}

// If-Range takes a date as well as an ETag, so a song known only by its Last-Modified can be
// continued too.
TEST_F(DownloadResumeTest, LastModifiedServesAsTheValidatorToo) {
  const long long cut = cut_first_try(4096);
  const Run second = fetch({cut, last_modified, true});
  ASSERT_EQ(second.result.outcome, DownloadOutcome::Done) << second.result.detail;
  EXPECT_TRUE(read_file(target) == body) << "byte-exact";
}

// A server that ignores Range, or one whose file changed (If-Range fails,
// so it sends the whole new file with 200): the part is written again.
TEST_F(DownloadResumeTest, A200ToARangeStartsTheFileAgain) {
  for (const bool file_changed : {false, true}) {
    SCOPED_TRACE(file_changed ? "file changed" : "range ignored");
    // The first round leaves a finished song here, and cut_first_try expects none.
    fs::remove(target);
    const long long cut = cut_first_try(500 * 1000);
    // New length and new seed, so any old byte left in the result fails the comparison below.
    if (file_changed) body = song_bytes(body.size() - 100, 2);
    // The last value makes the server ignore Range; it is set only in the round where the song is
    // unchanged, so each round has one cause for its 200.
    server.put("/song.mp3", {body, file_changed ? "\"v2\"" : "\"v1\"", last_modified, !file_changed});
    const Run second = fetch({cut, "\"v1\"", true});
    ASSERT_EQ(second.result.outcome, DownloadOutcome::Done) << second.result.detail;
    EXPECT_TRUE(read_file(target) == body) << "byte-exact";
    EXPECT_EQ(second.responses.at(0).resumed_from, 0);
  }
}

// A server that answers a range of a changed file with 206 anyway, or a
// part file shorter than recorded: nothing is appended.
TEST_F(DownloadResumeTest, A206ThatIsNotTheRestOfThePartIsChanged) {
  const long long cut = cut_first_try(200 * 1000);
  // With If-Range ignored, the server sends 206 although the ETag is now v2. Only the ETag of the
  // answer tells that these bytes belong to another file.
  server.edit("/song.mp3", [](testing::ServedSong& song) {
    song.etag = "\"v2\"";
    song.ignore_if_range = true;
  });
  const Run mismatch = fetch({cut, "\"v1\"", true});
  EXPECT_EQ(mismatch.result.error, DownloadError::Changed) << mismatch.result.detail;
  EXPECT_EQ(fs::file_size(part()), static_cast<std::uintmax_t>(cut)) << "the part is left as it was";

  // Here the validator matches, so only the offset is wrong: 200010 is asked for while the part
  // holds 200000 bytes. Appending would leave a gap of 10 bytes.
  const Run too_far = fetch({cut + 10, "\"v2\"", true});
  EXPECT_EQ(too_far.result.error, DownloadError::Changed) << too_far.result.detail;
  EXPECT_FALSE(fs::exists(target));
}

// A default TransferStart keeps nothing after a failure and sends no Range header.
TEST_F(DownloadResumeTest, WithoutKeepThePartGoesAsBefore) {
  server.fail_next("/song.mp3", testing::SongFault::cut(10000));
  const Run first = fetch({});
  EXPECT_EQ(first.result.error, DownloadError::Network);
  EXPECT_FALSE(first.result.part_kept);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_TRUE(server.requests().back().range.empty());
}

TEST_F(DownloadResumeTest, RetryAfterOfAnErrorIsReported) {
  // The header's value is expected back as the text the server sent, not as a number.
  server.fail_next("/song.mp3", testing::SongFault::answer(429, "7"));
  Downloader downloader;
  std::promise<DownloadResult> finished;
  DownloadCallbacks callbacks;
  callbacks.on_response = [&](DownloadId id, const DownloadResponse&) { downloader.set_destination(id, target); };
  callbacks.on_finished = [&](DownloadId, const DownloadResult& r) { finished.set_value(r); };
  downloader.start(server.url("/song.mp3"), callbacks);
  const DownloadResult result = finished.get_future().get();
  EXPECT_EQ(result.status, 429);
  EXPECT_EQ(result.retry_after, "7");
}

}  // namespace
}  // namespace lirova
