/*
 * Runs real transfers against an HTTP server on the loopback address and checks both what the
 * downloader reports and what it leaves on disk. A test registers its routes, starts the server,
 * then starts a transfer whose callbacks go to a Recorder; the response callback answers where to
 * save, and the finish callback fulfils a promise the test waits on. The body is written to a
 * ".part" file beside the destination and renamed at the end, so many tests list the folder to
 * prove that no part file stayed. Callbacks are treated as coming from another thread, hence the
 * mutexes, atomics and promises.
 */
#include "download/download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/captured_diagnostics.h"
#include "support/local_http_servers.h"
#include "support/module_folder.h"
#include "support/small_disk.h"
#include "support/test_files.h"

namespace lirova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The i / 7 term keeps 256-byte blocks from being alike: byte 0 is 0, byte 256 is 36. Lost,
// doubled or shifted blocks then show up when a saved file is compared.
std::string pattern_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

using testing::files_in;
using testing::read_file;

// Records what one transfer reports and answers the destination question.
struct Recorder {
  // Guards the two lists while callbacks append to them. The tests read them without it, but only
  // after the result has arrived.
  std::mutex mutex;
  std::vector<DownloadResponse> responses;
  std::vector<DownloadProgress> progress;
  std::promise<DownloadResult> finished;
  // Taken from the promise above, so it must stay declared below it. A promise gives out its
  // future once.
  std::future<DownloadResult> result = finished.get_future();

  // The callbacks hold this recorder and the downloader by reference, so both must live until the
  // transfer has ended; the path is copied. An empty path declines the download. Tests that need
  // on_complete or an on_progress of their own set it on the returned value before starting.
  DownloadCallbacks save_to(Downloader& downloader, const fs::path& path) {
    return {
        [this, &downloader, path](DownloadId id, const DownloadResponse& response) {
          {
            std::lock_guard lock(mutex);
            responses.push_back(response);
          }
          // Answers from inside the response callback, after the lock is released.
          // ALateAnswerStillGetsTheWholeBody covers an answer that comes later from another
          // thread.
          downloader.set_destination(id, path.string());
        },
        [this](DownloadId, const DownloadProgress& p) {
          std::lock_guard lock(mutex);
          progress.push_back(p);
        },
        [this](DownloadId, const DownloadResult& r) { finished.set_value(r); },
        {},
    };
  }

  // Can be called once per recorder, because get() empties the future. After 20 seconds without a
  // result it records a test failure and returns a default result instead of hanging the run.
  DownloadResult wait() {
    if (result.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "transfer did not end";
      return {};
    }
    return result.get();
  }
};

class DownloadTest : public ::testing::Test {
 protected:
  // Checks the fixture before any test adds its routes; each test calls start() on the server
  // itself once they are in place.
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(server.running());
  }

  // One transfer of url by a downloader of its own, saved to destination
  // ("" declines); what it reported stays in the recorder.
  static DownloadResult save(const std::string& url, const fs::path& destination, Recorder& recorder,
                             const DownloadLimits& limits = {}) {
    // Lives only for this call, and the call returns after the wait, so the transfer has reported
    // its result before the downloader is destroyed. The recorder belongs to the caller and
    // outlives it.
    Downloader downloader(limits);
    downloader.start(url, recorder.save_to(downloader, destination));
    return recorder.wait();
  }
  // For tests that look only at the result and the folder; the recorded responses and progress are
  // dropped.
  static DownloadResult save(const std::string& url, const fs::path& destination) {
    Recorder recorder;
    return save(url, destination, recorder);
  }

  testing::TempDir temp{"lirova-download"};
  // Copied from temp, so it must be declared after it.
  const fs::path dir = temp.path();
  testing::LocalHttpServer server;
};

TEST_F(DownloadTest, SavesTheBodyUnderTheChosenNameAndReportsTheResponse) {
  // 3145745 bytes, a size that is no round number of blocks, so a lost tail would show. The name
  // used below is not ASCII, which checks that the path reaches the disk unchanged.
  const std::string body = pattern_bytes(3 * 1024 * 1024 + 17);
  server.http().Get("/song.mp3",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
  server.start();

  Downloader downloader;
  Recorder recorder;
  const DownloadId id =
      downloader.start(server.url("/song.mp3"), recorder.save_to(downloader, dir / "歌手 - 歌名.mp3"));
  ASSERT_NE(id, 0u);
  const DownloadResult result = recorder.wait();

  EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.path, (dir / "歌手 - 歌名.mp3").string());
  EXPECT_EQ(result.bytes, static_cast<long long>(body.size()));
  EXPECT_EQ(read_file(dir / "歌手 - 歌名.mp3"), body);
  // The listing holds the one final name, so the part file was renamed and not copied.
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"歌手 - 歌名.mp3"});

  ASSERT_EQ(recorder.responses.size(), 1u);
  EXPECT_EQ(recorder.responses[0].content_type, "audio/mpeg");
  EXPECT_EQ(recorder.responses[0].total_bytes, static_cast<long long>(body.size()));
  ASSERT_FALSE(recorder.progress.empty());
  // The last progress report must reach the full size, so a display driven by progress alone ends
  // at 100%.
  EXPECT_EQ(recorder.progress.back().received_bytes, static_cast<long long>(body.size()));
  EXPECT_EQ(recorder.progress.back().total_bytes, static_cast<long long>(body.size()));
}

// The complete part file is handed over before its rename, so what is done
// to it (tagging) is done before the file appears under its name.
TEST_F(DownloadTest, TheCompletePartFileIsHandedOverBeforeItsRename) {
  server.http().Get("/song.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789", "audio/mpeg");
  });
  server.start();

  Downloader downloader;
  Recorder recorder;
  DownloadCallbacks callbacks = recorder.save_to(downloader, dir / "song.mp3");
  std::string seen_path, seen_body;
  // Starts as true so that the check below also fails when on_complete was never called.
  bool final_name_existed = true;
  callbacks.on_complete = [&](DownloadId, int, const std::string& part_path) {
    seen_path = part_path;
    seen_body = read_file(part_path);
    final_name_existed = fs::exists(dir / "song.mp3");
    // Appended to the part file while its name is still temporary. The final file then reads
    // "0123456789+tags", which proves that the file handed over is the very one that gets renamed.
    // The stream is a temporary, so it is closed before the callback returns.
    std::ofstream(part_path, std::ios::app) << "+tags";
  };
  ASSERT_NE(downloader.start(server.url("/song.mp3"), std::move(callbacks)), 0u);
  const DownloadResult result = recorder.wait();

  EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
  EXPECT_EQ(seen_path, (dir / "song.mp3.part").string());
  EXPECT_EQ(seen_body, "0123456789");
  EXPECT_FALSE(final_name_existed);
  EXPECT_EQ(read_file(dir / "song.mp3"), "0123456789+tags");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"song.mp3"});
}

// With no body there are no bytes to write, so the file has to be created without waiting for a
// first block.
TEST_F(DownloadTest, EmptyBodyStillMakesTheFile) {
  server.http().Get("/empty",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("", "audio/mpeg"); });
  server.start();

  const DownloadResult result = save(server.url("/empty"), dir / "empty.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"empty.mp3"});
  EXPECT_EQ(fs::file_size(dir / "empty.mp3"), 0u);
}

TEST_F(DownloadTest, ErrorStatusIsAFailureThatWritesNothing) {
  server.http().Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>not here</html>", "text/html");
  });
  // An error without a body, beside the one above whose HTML must not end up saved as a song.
  server.http().Get("/empty-error", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  server.start();

  for (const char* path : {"/gone.mp3", "/empty-error"}) {
    SCOPED_TRACE(path);
    Recorder recorder;
    const DownloadResult result = save(server.url(path), dir / "song.mp3", recorder);
    EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(result.error, DownloadError::HttpStatus);
    // An error status is settled before the destination question, so on_response is not called and
    // there is no part file to remove.
    EXPECT_TRUE(recorder.responses.empty()) << "nobody is asked where to save a failed response";
    EXPECT_TRUE(files_in(dir).empty());
  }
  EXPECT_EQ(save(server.url("/gone.mp3"), dir / "song.mp3").status, 404);
}

TEST_F(DownloadTest, ConnectionDroppedMidBodyRemovesThePartFile) {
  server.http().Get("/cut.mp3", [](const httplib::Request&, httplib::Response& res) {
    // Announces 1 MiB but sends four chunks of 64 KiB: at offset 262144 the provider returns false
    // and the connection ends. The client can tell only from the announced length that the body is
    // short.
    res.set_content_provider(1024 * 1024, "audio/mpeg", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset >= 256 * 1024) return false;  // drop the connection a quarter of the way in
      const std::string chunk = pattern_bytes(64 * 1024);
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.start();

  Recorder recorder;
  const DownloadResult result = save(server.url("/cut.mp3"), dir / "cut.mp3", recorder);
  EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
  EXPECT_EQ(result.error, DownloadError::Network);
  EXPECT_FALSE(result.detail.empty());
  // The headers were good, so the destination was asked for and answered before the cut. The empty
  // folder below therefore shows a cleanup, not a transfer that had nowhere to write.
  EXPECT_EQ(recorder.responses.size(), 1u);
  EXPECT_TRUE(files_in(dir).empty());
}

// Each failure is logged with its cause; the address's password is not.
TEST_F(DownloadTest, FailuresAreLoggedWithTheirCause) {
  server.http().Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("not here", "text/html");
  });
  server.http().Get("/song.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("0123456789", "audio/mpeg");
  });
  server.start();
  const std::string host = server.url("").substr(7);
  // Nothing listens on this port, so the connection is refused and the status stays 0.
  const std::string refused = "127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  const struct {
    const char* name;
    std::string url;
    fs::path destination;
    // Pieces that must all occur in the one logged line. The logged address has lost its user and
    // password, and its query is shortened: "/gone.mp3?t=1" becomes "/gone.mp3?...". The refused
    // case has two pieces because the words between them come from the network library.
    std::vector<std::string> said;
  } cases[] = {
      {"HTTP 404",
       "http://user:S3cretPass@" + host + "/gone.mp3?t=1",
       dir / "a.mp3",
       {"GET http://" + host + "/gone.mp3?... failed (http-status): HTTP 404; HTTP status 404"}},
      {"refused",
       "http://user:S3cretPass@" + refused + "/song.mp3",
       dir / "b.mp3",
       {"GET http://" + refused + "/song.mp3 failed (network): ", "HTTP status 0, 0 bytes received"}},
      {"no such folder",
       "http://user:S3cretPass@" + host + "/song.mp3",
       dir / "missing" / "c.mp3",
       {"failed (file): No such file or directory; HTTP status 200, 10 bytes received, file " +
        (dir / "missing" / "c.mp3").string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the count of one line below covers this transfer alone.
    testing::CapturedDiagnostics captured;
    EXPECT_EQ(save(c.url, c.destination).outcome, DownloadOutcome::Failed);
    const std::vector<std::string> lines = captured.lines(diagnostics::Area::Download);
    // One failure gives one line; a second line for the same cause would fail here.
    ASSERT_EQ(lines.size(), 1u) << captured.text();
    for (const std::string& part : c.said) EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("S3cretPass"), std::string::npos) << lines[0];
  }
}

// The module folder is pointed at an empty one, so the curl module can't be loaded. The failure
// still arrives through on_finished, as MissingModule and not as a network error, and its text
// names the path that was tried.
TEST_F(DownloadTest, AMissingCurlModuleIsNamedAndNothingIsWritten) {
  const testing::TempDir empty;
  const testing::ModuleFolder pointed(empty.string());
  const DownloadResult result = save("http://127.0.0.1:9/song.mp3", dir / "song.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
  EXPECT_EQ(result.error, DownloadError::MissingModule);
  EXPECT_TRUE(result.detail.starts_with("缺少模块 lirova_curl（" + empty.string() + "/lirova_curl.so"))
      << result.detail;
  EXPECT_TRUE(files_in(dir).empty());
}

// A refused address gives id 0 and no callback, so a caller must check the id: waiting for
// on_finished would wait for nothing. The list includes an address without a scheme, an empty one
// and one with a leading space, which is not trimmed.
TEST_F(DownloadTest, OnlyHttpAndHttpsAreStarted) {
  Downloader downloader;
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/song.mp3", "data:audio/mpeg;base64,AAAA",
                          "javascript:alert(1)", "", "127.0.0.1/song.mp3", " http://127.0.0.1/"}) {
    SCOPED_TRACE(url);
    bool called = false;
    DownloadCallbacks callbacks;
    callbacks.on_finished = [&](DownloadId, const DownloadResult&) { called = true; };
    EXPECT_EQ(downloader.start(url, callbacks), 0u);
    EXPECT_FALSE(called);
  }
}

TEST_F(DownloadTest, RedirectsAreFollowedWithinHttp) {
  const std::string body = pattern_bytes(5000);
  server.http().Get("/old.mp3", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new.mp3"); });
  server.http().Get("/new.mp3",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
  // The first address is plain HTTP and is accepted by start(); it is the redirect that leads to
  // another scheme, so the limit has to hold at each hop too.
  server.http().Get("/to-file",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
  server.start();

  {
    Recorder recorder;
    const DownloadResult result = save(server.url("/old.mp3"), dir / "moved.mp3", recorder);
    EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
    EXPECT_EQ(read_file(dir / "moved.mp3"), body);
    // The redirect itself is not reported. The one response is that of the last address, which
    // final_url names.
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].final_url, server.url("/new.mp3"));
  }
  {
    Recorder recorder;
    const DownloadResult result = save(server.url("/to-file"), dir / "passwd", recorder);
    EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
    // A redirect to a file address ends as a network failure before anyone is asked where to save.
    EXPECT_EQ(result.error, DownloadError::Network);
    EXPECT_TRUE(recorder.responses.empty());
  }
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"moved.mp3"});
}

TEST_F(DownloadTest, TwoTransfersRunAtTheSameTime) {
  // Each response waits until both requests have arrived, so the two can only
  // finish if they run side by side.
  std::mutex mutex;
  // Each arriving request wakes the handler that is already waiting, and the predicate lets both
  // go on once the count is 2.
  std::condition_variable arrived;
  int requests = 0;
  server.http().Get(R"(/both/(\w+)\.mp3)", [&](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex);
    ++requests;
    arrived.notify_all();
    arrived.wait_for(lock, 10s, [&] { return requests >= 2; });
    // Each body carries the name from its own address, so bodies written to each other's files
    // would show in the comparisons below.
    res.set_content("body of " + std::string(req.matches[1]), "audio/mpeg");
  });
  server.start();

  Downloader downloader;
  Recorder first;
  Recorder second;
  downloader.start(server.url("/both/a.mp3"), first.save_to(downloader, dir / "a.mp3"));
  downloader.start(server.url("/both/b.mp3"), second.save_to(downloader, dir / "b.mp3"));
  EXPECT_EQ(first.wait().outcome, DownloadOutcome::Done);
  EXPECT_EQ(second.wait().outcome, DownloadOutcome::Done);
  EXPECT_EQ(read_file(dir / "a.mp3"), "body of a");
  EXPECT_EQ(read_file(dir / "b.mp3"), "body of b");
}

TEST_F(DownloadTest, ALateAnswerStillGetsTheWholeBody) {
  // Small bodies arrive in full while the question is open; larger ones wait
  // part of the way for the answer.
  DownloadLimits limits;
  // Room for 262144 bytes while the answer is open. The small body of 102400 fits whole; the large
  // one of 3145733 must stop part of the way and go on after the answer.
  limits.held_body_bytes = 256 * 1024;
  const std::string small = pattern_bytes(100 * 1024);
  const std::string large = pattern_bytes(3 * 1024 * 1024 + 5);
  server.http().Get("/small.mp3",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(small, "audio/mpeg"); });
  server.http().Get("/large.mp3",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(large, "audio/mpeg"); });
  server.start();

  for (const auto& [path, body] : {std::pair{"/small.mp3", &small}, std::pair{"/large.mp3", &large}}) {
    SCOPED_TRACE(path);
    Downloader downloader(limits);
    Recorder recorder;
    // Carries the id from the callback to the test, which leaves the question open by not
    // answering in on_response.
    std::promise<DownloadId> asked;
    // Written by the progress callback while the test polls it, hence atomic.
    std::atomic<long long> received{0};
    DownloadCallbacks callbacks;
    callbacks.on_response = [&](DownloadId id, const DownloadResponse&) { asked.set_value(id); };
    callbacks.on_progress = [&](DownloadId, const DownloadProgress& p) { received = p.received_bytes; };
    callbacks.on_finished = [&](DownloadId, const DownloadResult& r) { recorder.finished.set_value(r); };
    downloader.start(server.url(path), callbacks);

    auto question = asked.get_future();
    ASSERT_EQ(question.wait_for(20s), std::future_status::ready);
    // Bounds the polling below, so a transfer that delivers nothing fails the check instead of
    // hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (received == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_GT(received.load(), 0) << "bytes arrive while the question is open";
    // Holds for both bodies: at most the limit may be taken in before a destination is known.
    EXPECT_LE(received.load(), static_cast<long long>(limits.held_body_bytes));
    // Drops the leading slash; joined with it, the path would be absolute and replace the folder.
    const fs::path target = dir / (std::string(path).substr(1));
    EXPECT_FALSE(fs::exists(target) || fs::exists(target.string() + ".part")) << "nothing is written before the answer";

    // Answers from the test's own thread. The bytes held so far must be written first and the rest
    // after them, which the comparison with the whole body checks.
    downloader.set_destination(question.get(), target.string());
    const DownloadResult result = recorder.wait();
    EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
    EXPECT_EQ(result.bytes, static_cast<long long>(body->size()));
    EXPECT_TRUE(read_file(target) == *body);
  }
}

TEST_F(DownloadTest, DeclinedDestinationCancelsAndWritesNothing) {
  server.http().Get("/song.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(pattern_bytes(100000), "audio/mpeg");
  });
  server.start();

  const DownloadResult result = save(server.url("/song.mp3"), "");  // "" declines
  // Declining counts as a cancel, not a failure, although the server had a good body to send.
  EXPECT_EQ(result.outcome, DownloadOutcome::Cancelled);
  EXPECT_TRUE(files_in(dir).empty());
}

// A part file that a killed run left is replaced, and a link put there is
// removed, never written through; one that a transfer of this process is
// writing is left alone.
TEST_F(DownloadTest, APartFileLeftByAnEarlierRunIsReplaced) {
  server.http().Get(
      "/song.mp3", [](const httplib::Request&, httplib::Response& res) { res.set_content("new bytes", "audio/mpeg"); });
  // Ends the endless route: once true, the provider returns false and the server's handler can
  // finish.
  std::atomic<bool> stop_streaming{false};
  server.http().Get("/endless.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("audio/mpeg", [&](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(20ms);
      return !stop_streaming && sink.write("0123456789", 10);
    });
  });
  server.start();
  // The target of the link made below. Were the part file opened through that link, this text
  // would be overwritten.
  std::ofstream(dir / "victim") << "the user's file";

  std::ofstream(dir / "song.mp3.part") << "left by a killed run";
  DownloadResult result = save(server.url("/song.mp3"), dir / "song.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
  EXPECT_EQ(read_file(dir / "song.mp3"), "new bytes");

  fs::create_symlink(dir / "victim", dir / "linked.mp3.part");
  result = save(server.url("/song.mp3"), dir / "linked.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Done) << result.detail;
  EXPECT_EQ(read_file(dir / "linked.mp3"), "new bytes");
  EXPECT_EQ(read_file(dir / "victim"), "the user's file");
  // Both part names are gone, the plain leftover and the link, while the link's target is still
  // there.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"linked.mp3", "song.mp3", "victim"}));

  Downloader downloader;
  Recorder writing;
  downloader.start(server.url("/endless.mp3"), writing.save_to(downloader, dir / "busy.mp3"));
  std::this_thread::sleep_for(100ms);
  // Polls up to 200 times with 50 ms between, about 10 seconds, for the part file to appear. The
  // next transfer must start while the first one is writing.
  for (int i = 0; i < 200 && !fs::exists(dir / "busy.mp3.part"); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(dir / "busy.mp3.part"));
  // This transfer has a downloader of its own, so the check for a part file in use has to work
  // across downloaders, not just within one.
  result = save(server.url("/song.mp3"), dir / "busy.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
  EXPECT_EQ(result.error, DownloadError::File);
  EXPECT_NE(result.detail.find("another download is writing"), std::string::npos) << result.detail;
  // The refused transfer must leave the other's part file in place: its cleanup covers only a file
  // it made itself.
  EXPECT_TRUE(fs::exists(dir / "busy.mp3.part"));
  EXPECT_EQ(read_file(dir / "busy.mp3.part").find("new bytes"), std::string::npos);
  // Cancelled before the stream is stopped, so the transfer ends by the cancel and not by a broken
  // connection.
  downloader.cancel_all();
  stop_streaming = true;
}

// The complete body stays when only its rename fails (here a folder took its
// name meanwhile), and the result says where.
TEST_F(DownloadTest, ARenameThatFailsKeepsTheCompleteBody) {
  const std::string body = pattern_bytes(300000);
  server.http().Get("/song.mp3",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
  server.start();
  // A file can't be renamed over a folder, so the rename fails with EISDIR after the whole body
  // was written. The folder isn't empty, so it can't simply be removed to make room either.
  fs::create_directories(dir / "song.mp3" / "inside");

  const DownloadResult result = save(server.url("/song.mp3"), dir / "song.mp3");
  EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
  EXPECT_EQ(result.error, DownloadError::Rename);
  EXPECT_EQ(result.detail, std::strerror(EISDIR));
  // Unlike the other failures here, this one keeps its part file: all 300000 bytes are there, and
  // kept_path tells the caller where to find them.
  EXPECT_EQ(result.kept_path, (dir / "song.mp3.part").string());
  EXPECT_TRUE(read_file(dir / "song.mp3.part") == body);
}

// A body past the size cap fails, whether its length is announced (then
// nobody is asked where to save it) or it just keeps coming.
TEST_F(DownloadTest, ABodyOverTheSizeCapStopsAndLeavesNothing) {
  std::atomic<bool> stop_streaming{false};
  server.http().Get("/announced.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(pattern_bytes(3 * 1024 * 1024), "audio/mpeg");
  });
  server.http().Get("/endless.mp3", [&](const httplib::Request&, httplib::Response& res) {
    // Chunked, so no length is announced, and the cap can only be noticed by counting bytes as
    // they come.
    res.set_chunked_content_provider("audio/mpeg", [&](size_t, httplib::DataSink& sink) {
      const std::string chunk = pattern_bytes(64 * 1024);
      return !stop_streaming && sink.write(chunk.data(), chunk.size());
    });
  });
  server.start();
  DownloadLimits limits;
  // The announced body is 3 MiB, so its header alone puts it past this 1 MiB.
  limits.max_body_bytes = 1024 * 1024;

  for (const bool announced : {true, false}) {
    SCOPED_TRACE(announced ? "announced" : "endless");
    Recorder recorder;
    const DownloadResult result =
        save(server.url(announced ? "/announced.mp3" : "/endless.mp3"), dir / "song.mp3", recorder, limits);
    EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(result.error, DownloadError::TooLarge);
    EXPECT_LE(result.bytes, limits.max_body_bytes);
    // The announced length is refused before the destination question; the endless body is asked
    // about once, then stopped at the cap.
    EXPECT_EQ(recorder.responses.size(), announced ? 0u : 1u);
    EXPECT_TRUE(files_in(dir).empty());
  }
  // Set after both rounds, as the endless route must keep sending until the cap stops it.
  stop_streaming = true;
}

// On a small disk: the transfer stops while the margin is still free, at
// once when the announced length would not leave it; with no margin, a full
// disk is a failure of its own kind. Nothing stays behind.
TEST_F(DownloadTest, LowFreeSpaceStopsTheTransferBeforeTheDiskFills) {
  testing::SmallDisk disk(8 * 1024 * 1024);
  // The disk can't be mounted everywhere; the test is then skipped with the reason, not failed.
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  std::atomic<bool> stop_streaming{false};
  server.http().Get("/endless.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("audio/mpeg", [&](size_t, httplib::DataSink& sink) {
      const std::string chunk = pattern_bytes(64 * 1024);
      return !stop_streaming && sink.write(chunk.data(), chunk.size());
    });
  });
  server.http().Get("/announced.mp3", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(pattern_bytes(4 * 1024 * 1024), "audio/mpeg");
  });
  server.start();
  const struct {
    const char* what;
    const char* path;
    long long min_free_bytes;
    // An upper bound on the bytes received, not an exact count. With 8 MiB in all and 6 MiB to
    // stay free, about 2 MiB can be written, so 4 MiB leaves slack. The announced 4 MiB would
    // leave at most 4 MiB free, so that row must stop at 0.
    long long most_written;
    // Tells apart the three ways to one error kind: the margin reached while writing, the
    // announced rest not fitting, and the system's own message for a full disk.
    const char* detail;
  } cases[] = {
      {"endless, margin 6 MiB", "/endless.mp3", 6 << 20, 4 << 20, "bytes free"},
      {"announced 4 MiB, margin 6 MiB", "/announced.mp3", 6 << 20, 0, "to come"},
      {"endless, no margin", "/endless.mp3", 0, 8 << 20, std::strerror(ENOSPC)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadLimits limits;
    limits.min_free_bytes = c.min_free_bytes;
    Recorder recorder;
    const DownloadResult result = save(server.url(c.path), disk / "song.mp3", recorder, limits);
    EXPECT_EQ(result.outcome, DownloadOutcome::Failed);
    EXPECT_EQ(result.error, DownloadError::LowDiskSpace);
    EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
    EXPECT_LE(result.bytes, c.most_written);
    // The rows share the disk, so a file left by one would also take space from the next.
    EXPECT_TRUE(files_in(disk.path()).empty());
  }
  stop_streaming = true;
}

TEST_F(DownloadTest, EndingTheDownloaderCancelsRunningTransfersAndRemovesTheirPartFiles) {
  // An endless slow stream: the transfer never ends by itself.
  std::atomic<bool> stop_streaming{false};
  server.http().Get("/endless.mp3", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("audio/mpeg", [&](size_t, httplib::DataSink& sink) {
      if (stop_streaming) return false;
      std::this_thread::sleep_for(20ms);
      const std::string chunk = pattern_bytes(1000);
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.start();

  Recorder recorder;
  std::promise<void> first_bytes;
  // Written in the progress callback and read after the downloader has ended.
  bool part_seen_before_end = false;
  {
    Downloader downloader;
    DownloadCallbacks callbacks = recorder.save_to(downloader, dir / "endless.mp3");
    // Replaces the recorder's progress callback. The flag lives in the lambda, which is why it is
    // mutable; without it a second report would call set_value again, and a promise throws on
    // that.
    callbacks.on_progress = [&, once = false](DownloadId, const DownloadProgress& p) mutable {
      if (once || p.received_bytes == 0) return;
      once = true;
      // Looks at the disk in the middle of the transfer: the part file is there and the final name
      // is not. This also proves that there was something to remove at the end.
      part_seen_before_end = fs::exists(dir / "endless.mp3.part") && !fs::exists(dir / "endless.mp3");
      first_bytes.set_value();
    };
    downloader.start(server.url("/endless.mp3"), callbacks);
    // Waits for the first bytes, so the downloader is destroyed during a running transfer and not
    // before it began. Leaving this block runs its destructor.
    ASSERT_EQ(first_bytes.get_future().wait_for(20s), std::future_status::ready);
  }
  // Set only after the downloader is gone. Earlier, the server's end of the stream could have
  // ended the transfer and hidden a destructor that doesn't cancel.
  stop_streaming = true;
  // Waits for zero time: the result must already be there when the destructor returns, so no
  // callback is left to run later into destroyed objects.
  ASSERT_EQ(recorder.result.wait_for(0s), std::future_status::ready) << "ending the downloader joins its transfers";
  EXPECT_EQ(recorder.result.get().outcome, DownloadOutcome::Cancelled);
  EXPECT_TRUE(part_seen_before_end);
  EXPECT_TRUE(files_in(dir).empty());
}

}  // namespace
}  // namespace lirova
