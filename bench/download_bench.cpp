// In-app downloads through the application's real path, against a bare
// libcurl download of the same body to a file. Lirova's side is the real main
// window offscreen: a search fills the list, the download button is clicked,
// the folder prompt opens on the interface thread and is answered, the
// download queue starts the song, a worker fetches the body into the .part
// file, tags the file and renames it, and the queue marks it saved. The
// aggregator and the file server run in a child process on 127.0.0.1, so
// that this process's memory is the application's and the bare side's only.
//
//   download_bench [time|memory]...   (both by default, each in a fresh process)
//   ROUNDS=n      rounds of the time part (20), downloads of the memory part (20)
//   SIZE_MB=n     size of the song (50)
//   PROMPT_MS=n   how long the memory part leaves the prompt open (0)
//
// time    Click to the saved item, against the bare download, in turns; the
//         prompt is answered as soon as it shows.
// memory  In-app downloads only, the prompt answered after PROMPT_MS: RSS
//         after the 1st, 5th, 10th and 20th. Goal: the 20th within 3 MiB of
//         the 1st.
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "music/settings.h"
#include "spread.h"
#include "support/no_feedback_store.h"
#include "support/test_files.h"
#include "text/text.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"
#include "ui/qt/download_manager.h"
#include "ui/qt/qt_window_system.h"
#include "ui/ui_logic.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace mw = lirova::ui::main_window;
using Clock = std::chrono::steady_clock;
using lirova::ui::WindowId;

constexpr int kSongs = 20;
// The engine's receive buffer, so that the ratio is the application's
// overhead and not a smaller buffer's.
constexpr long kReceiveBufferBytes = 256 * 1024;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int env_int(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::max(0, std::atoi(value)) : fallback;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "download_bench: %s\n", what.c_str());
  std::exit(1);
}

// --- the song and its server ---

// A FLAC of noise, which does not compress: a lossless song of about the
// asked size, which the tagger has to open and rewrite as it would a real one.
void write_song(const fs::path& path, long long bytes) {
  SF_INFO info{};
  info.channels = 2;
  info.samplerate = 44100;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) fail(std::string("cannot write the song: ") + sf_strerror(nullptr));
  std::vector<short> block(2 * 44100);
  std::uint32_t state = 12345;
  for (long long frames = bytes / 4; frames > 0;) {
    for (short& sample : block) {
      state = state * 1664525u + 1013904223u;
      sample = static_cast<short>(state >> 16);
    }
    const sf_count_t count = std::min<long long>(frames, static_cast<long long>(block.size() / 2));
    sf_writef_short(file, block.data(), count);
    frames -= count;
  }
  sf_close(file);
}

std::string answer_json(const std::string& song_url) {
  std::string json = R"({"code":200,"data":[)";
  for (int i = 1; i <= kSongs; ++i) {
    const std::string id = std::to_string(i);
    if (i > 1) json += ",";
    json += R"({"type":"netease","link":"http://music.example/song?id=)" + id + R"(","songid":)" + id +
            R"(,"title":"晴天 )" + id + R"(","author":"周杰伦","lrc":"","url":")" + song_url + "?n=" + id +
            R"(","pic":""})";
  }
  return json + "]}";
}

// Serves the search answer at POST / and the song at GET /song.flac; runs in
// its own process until killed (or until its parent ends).
[[noreturn]] void serve(const fs::path& song, int port_pipe) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int fd = ::open(song.c_str(), O_RDONLY | O_CLOEXEC);
  const auto size = static_cast<std::size_t>(fs::file_size(song));
  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  const std::string answer = answer_json("http://127.0.0.1:" + std::to_string(port) + "/song.flac");
  server.Post("/",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "application/json"); });
  server.Get("/song.flac", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, "audio/flac", [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      static thread_local std::vector<char> buffer(1 << 20);
      const ssize_t got = ::pread(fd, buffer.data(), std::min(length, buffer.size()), static_cast<off_t>(offset));
      return got > 0 && sink.write(buffer.data(), static_cast<std::size_t>(got));
    });
  });
  const int written = static_cast<int>(::write(port_pipe, &port, sizeof port));
  ::close(port_pipe);
  if (port <= 0 || written != sizeof port) ::_exit(1);
  server.listen_after_bind();
  ::_exit(0);
}

struct Server {
  pid_t pid = -1;
  int port = -1;

  explicit Server(const fs::path& song) {
    int ends[2];
    if (::pipe(ends) != 0) fail("no pipe");
    pid = ::fork();  // before any thread of this process starts
    if (pid == 0) {
      ::close(ends[0]);
      serve(song, ends[1]);
    }
    ::close(ends[1]);
    if (pid < 0 || ::read(ends[0], &port, sizeof port) != sizeof port || port <= 0) fail("the server did not start");
    ::close(ends[0]);
  }
  ~Server() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

// --- the bare side ---

std::size_t write_to(char* data, std::size_t size, std::size_t count, void* fd) {
  const std::size_t length = size * count;
  return ::write(*static_cast<int*>(fd), data, length) == static_cast<ssize_t>(length) ? length : 0;
}

[[gnu::noinline]] double bare_download(const std::string& url, const fs::path& path) {
  const auto start = Clock::now();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const bool closed = ::close(fd) == 0;
  const double ms = ms_since(start);
  if (result != CURLE_OK || !closed) fail(std::string("bare download: ") + curl_easy_strerror(result));
  return ms;
}

// --- the application's side ---

// Runs the event loop until done() holds. Every step of a download ends in an
// event, so the loop sleeps in between instead of spinning on a core the
// transfer needs; the timer only bounds the wait.
template <typename Done>
void wait_until(Done done) {
  const auto start = Clock::now();
  QTimer tick;
  tick.start(100);
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (ms_since(start) > 120000) fail("gave up waiting");
  }
}

void run_events_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// What a download left behind (the closed prompt, deferred deletions) is done
// before anything is measured.
void drain_events() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// As main() composes it; the prompt opens in folder, as where the user saved last.
struct Application {
  lirova::ui::qt::QtWindowSystem ws;
  lirova::testing::NoFeedbackStore store;
  lirova::ui::qt::DownloadManager downloads;
  lirova::ui::UiLogic logic;

  Application(const lirova::Settings& settings, const fs::path& folder)
      : ws(settings, [] {}),
        downloads([this] { return ws.window_widget(WindowId::Main); },
                  lirova::ui::qt::DownloadManagerSetup{lirova::ui::qt::queue_settings(settings),
                                                       lirova::ui::qt::desktop_download_folders({}),
                                                       folder.string(),
                                                       {}}),
        logic(ws, settings, store, downloads) {
    ws.set_event_sink(&logic);
    ws.load_window(WindowId::Main);
  }
  ~Application() { ws.set_event_sink(nullptr); }

  QWidget* window() const { return ws.window_widget(WindowId::Main); }

  void search() {
    ws.set_text(mw::search_box, lirova::gbk("晴天"));
    if (auto* button = qobject_cast<QAbstractButton*>(ws.control_object(mw::search_button))) button->click();
    const lirova::Text found = lirova::gbk("查询成功") + std::to_string(kSongs) + lirova::gbk("条数据");
    wait_until([&] { return ws.text(mw::status_line) == found; });
    ws.result_list().select_row(0);
  }

  // The newest item of the queue; null before the first.
  const lirova::QueueItem* newest() const {
    const lirova::DownloadQueue* queue = downloads.queue();
    return queue == nullptr || queue->items().empty() ? nullptr : &queue->items().back();
  }
};

struct Timing {
  double total_ms;   // click to the saved item
  double prompt_ms;  // click to the prompt showing
};

// One download as a user makes it: the download button, the folder prompt
// answered after prompt_wait_ms, until the queue says the song is saved.
[[gnu::noinline]] Timing lirova_download(Application& app, int prompt_wait_ms) {
  const lirova::QueueItem* last = app.newest();
  const lirova::QueueItemId before = last == nullptr ? 0 : last->id;
  auto* download = qobject_cast<QAbstractButton*>(app.ws.control_object(mw::download_button));
  if (download == nullptr) fail("no download button");

  const auto start = Clock::now();
  download->click();
  QPointer<QFileDialog> prompt;
  wait_until([&] {
    prompt = app.window()->findChild<QFileDialog*>(QStringLiteral("download_prompt"));
    return prompt && prompt->isVisible();
  });
  const double prompt_ms = ms_since(start);
  if (prompt_wait_ms > 0) run_events_for(prompt_wait_ms);
  static_cast<QDialog*>(prompt.data())->accept();  // QFileDialog::accept, reached through its public base

  const lirova::QueueItem* item = nullptr;
  wait_until([&] {
    item = app.newest();
    return item != nullptr && item->id != before &&
           (item->state == lirova::QueueState::Finished || item->state == lirova::QueueState::Failed);
  });
  const double total_ms = ms_since(start);
  if (item->state != lirova::QueueState::Finished) fail(item->last_error);
  return {total_ms, prompt_ms};
}

void empty_folder(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
}

// --- reporting ---

using lirova::bench::Spread;
using lirova::bench::spread;

double rss_mib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// RSS after the downloads that are checkpoints (1st, 5th, 10th, 20th...).
struct RssTrail {
  double before = rss_mib();
  std::vector<std::pair<int, double>> marks;

  void after(int download) {
    if (download == 1 || download == 5 || download % 10 == 0) marks.emplace_back(download, rss_mib());
  }
  void print() const {
    std::printf("  RSS before the first download %.1f MiB; after", before);
    for (const auto& [n, mib] : marks) std::printf(" %d: %.1f", n, mib);
    std::printf(" MiB\n");
    const auto last = std::find_if(marks.rbegin(), marks.rend(), [](const auto& mark) { return mark.first == 20; });
    if (marks.empty() || last == marks.rend()) return;
    const double growth = last->second - marks.front().second;
    std::printf("  RSS after the 20th - after the 1st: %+.1f MiB (goal <= 3: %s)\n", growth,
                growth <= 3 ? "met" : "NOT met");
  }
};

// --- the parts ---

void time_part(Application& app, const Server& server, const fs::path& folder, int size_mb) {
  const int rounds = env_int("ROUNDS", 20);
  const std::string song_url = server.url("/song.flac");
  RssTrail rss;
  std::vector<double> ratios, lirova_ms, prompt_ms, bare_ms;
  for (int round = 1; round <= rounds; ++round) {
    Timing a{};
    double b = 0;
    auto lirova_side = [&] {
      a = lirova_download(app, 0);
      drain_events();
      empty_folder(folder);
    };
    auto bare_side = [&] {
      b = bare_download(song_url, folder / "bare.flac");
      empty_folder(folder);
    };
    // Neither side always meets the cooler cache.
    if (round % 2 == 1) {
      lirova_side();
      bare_side();
    } else {
      bare_side();
      lirova_side();
    }
    rss.after(round);
    lirova_ms.push_back(a.total_ms);
    prompt_ms.push_back(a.prompt_ms);
    bare_ms.push_back(b);
    ratios.push_back(a.total_ms / b);
  }
  const Spread s = spread(ratios);
  std::printf("time, a %d MB song from 127.0.0.1, %d rounds in turns, the prompt answered as soon as it shows:\n",
              size_mb, rounds);
  std::printf(
      "  Lirova %.1f ms from the click to the saved item (%.1f ms of it to the prompt), bare libcurl %.1f ms "
      "(medians)\n",
      spread(lirova_ms).median, spread(prompt_ms).median, spread(bare_ms).median);
  std::printf("  download / bare libcurl: %.2f (p25-p75 %.2f-%.2f, min-max %.2f-%.2f)\n", s.median, s.p25, s.p75, s.low,
              s.high);
  rss.print();
  std::printf("  (RSS of the whole process, the bare side's downloads included)\n");
}

void memory_part(Application& app, const fs::path& folder, int size_mb) {
  const int downloads = env_int("ROUNDS", 20);
  const int prompt_wait_ms = env_int("PROMPT_MS", 0);
  RssTrail rss;
  std::vector<double> total_ms;
  for (int n = 1; n <= downloads; ++n) {
    total_ms.push_back(lirova_download(app, prompt_wait_ms).total_ms);
    drain_events();
    empty_folder(folder);
    rss.after(n);
  }
  std::printf("memory, %d in-app downloads of a %d MB song, the prompt answered after %d ms:\n", downloads, size_mb,
              prompt_wait_ms);
  std::printf("  %.1f ms from the click to the saved item (median)\n", spread(total_ms).median);
  rss.print();
}

// With no part named, each part runs in a process of its own, so that each
// starts from a fresh heap.
int run_each_part(const char* self) {
  int status = 0;
  for (const char* part : {"memory", "time"}) {
    char* args[] = {const_cast<char*>(self), const_cast<char*>(part), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return 1;
    int child_status = 0;
    ::waitpid(child, &child_status, 0);
    if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return run_each_part(argv[0]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  const int size_mb = env_int("SIZE_MB", 50);
  lirova::testing::TempDir work("lirova-download-bench");
  const fs::path folder = work / "saved";
  fs::create_directories(folder);
  write_song(work / "song.flac", static_cast<long long>(size_mb) << 20);
  std::printf("the song: %.1f MiB of FLAC\n", static_cast<double>(fs::file_size(work / "song.flac")) / (1 << 20));
  const Server server(work / "song.flac");

  curl_global_init(CURL_GLOBAL_DEFAULT);
  {
    QApplication qt(argc, argv);
    lirova::Settings settings;
    settings.api_url = server.url("/");
    settings.api_host = "music.example";
    settings.api_origin = "http://music.example";
    settings.api_referer = "music.example";
    // One download at a time, each timed alone: the politeness gap between
    // starts to one host would only add its second.
    settings.download_host_gap_ms = 0;
    Application app(settings, folder);
    app.search();
    drain_events();

    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly)) std::printf("load: %s", load.readAll().constData());
    for (int i = 1; i < argc; ++i) {
      const std::string part = argv[i];
      if (part == "time")
        time_part(app, server, folder, size_mb);
      else if (part == "memory")
        memory_part(app, folder, size_mb);
      else
        fail("unknown part " + part);
      std::fflush(stdout);
    }
  }
  curl_global_cleanup();
  return 0;
}
