// The download queue against a hostile song server, and against a
// well-behaved one serving the same files, through the real queue (the
// library's writer thread as its store, the real downloader, the real
// clocks). The hostile server cuts 30 % of connections at a random offset,
// answers 503 to 5 % of requests, and ignores Range for every tenth file.
// Both servers run in a child process, so that this process's memory is the
// queue's alone. The sides take turns, the first side alternating by round.
//
//   queue_bench
//   ROUNDS=n     rounds (3)
//   SONGS=n      songs a side (50)
//   MAX_KB=n     the largest song (20000); sizes spread evenly from MAX_KB/20
//   KBPS=n       each connection served at about n kB/s, as from a real song
//                server (0: as fast as loopback goes, where one back-off
//                wait outweighs the whole transfer)
//
// Prints each side's time and the RSS after the 1st and the 50th finished
// song, then the medians: the time ratio (goal at most 1.3) and the RSS
// growth on the hostile side (goal at most 3 MiB). Every file is compared
// byte for byte with what was served.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/download_queue.h"
#include "library/library_writer.h"
#include "spread.h"
#include "support/song_server.h"
#include "support/test_files.h"

namespace {

using namespace lirova;
using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

std::string song_bytes(std::size_t n, int seed) {
  std::string bytes(n, '\0');
  std::mt19937 random(static_cast<unsigned>(seed));
  for (std::size_t i = 0; i + 4 <= n; i += 4) {
    const std::uint32_t word = random();
    bytes.replace(i, 4, reinterpret_cast<const char*>(&word), 4);
  }
  return bytes;
}

std::vector<std::string> make_bodies(int songs, int max_kb) {
  std::vector<std::string> bodies;
  for (int n = 0; n < songs; ++n) {
    const double share = songs > 1 ? static_cast<double>(n) / (songs - 1) : 1.0;
    const auto kb = static_cast<std::size_t>(max_kb / 20.0 + share * (max_kb - max_kb / 20.0));
    bodies.push_back(song_bytes(kb * 1000 + static_cast<std::size_t>(n), n + 1));
  }
  return bodies;
}

double rss_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Serves the songs from two servers until killed; writes their ports to fd.
[[noreturn]] void serve(const std::vector<std::string>& bodies, long long pace, int fd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  testing::SongServer hostile, good;
  for (std::size_t n = 0; n < bodies.size(); ++n) {
    const std::string path = "/" + std::to_string(n) + ".mp3";
    good.put(path, {bodies[n], "\"1\"", "Wed, 16 Dec 2026 10:00:00 GMT", false, false, pace});
    hostile.put(path, {bodies[n], "\"1\"", "Wed, 16 Dec 2026 10:00:00 GMT", n % 10 == 0, false, pace});
  }
  auto random = std::make_shared<std::mt19937>(20261218);
  hostile.choose_faults([random, &bodies](const std::string& path, long long from) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const double roll = chance(*random);
    if (roll < 0.05) return testing::SongFault::answer(503);
    if (roll < 0.35) {
      const std::size_t n = std::stoul(path.substr(1));
      const long long rest = static_cast<long long>(bodies[n].size()) - from;
      return testing::SongFault::cut(static_cast<long long>(chance(*random) * static_cast<double>(rest)));
    }
    return testing::SongFault{};
  });
  const std::string ports = hostile.url("/") + " " + good.url("/") + "\n";
  if (write(fd, ports.data(), ports.size()) < 0) _exit(1);
  close(fd);
  for (;;) pause();
}

struct SideRun {
  double seconds = 0;
  double rss_first = 0, rss_last = 0;
  int finished = 0, byte_exact = 0, failed = 0;
};

SideRun run_side(const std::string& base, const std::vector<std::string>& bodies) {
  testing::TempDir dir("lirova-queue-bench");
  const std::string folder = (dir / "songs").string();
  std::filesystem::create_directories(folder);
  std::promise<void> opened;
  LibraryWriter writer((dir / "library.db").string(), [&](const LibraryOpened&) { opened.set_value(); });
  opened.get_future().wait();
  WriterQueueStore store(writer);
  QueueWaker waker;
  QueueSettings settings;
  settings.host_gap = std::chrono::milliseconds(0);  // one host serves all 50: the gap would be the whole time
  settings.name_template = "{title}";
  SideRun run;
  std::vector<Song> songs;
  for (std::size_t n = 0; n < bodies.size(); ++n)
    songs.push_back(Song{"song " + std::to_string(n), "", base + std::to_string(n) + ".mp3", "", "netease"});
  const auto start = Clock::now();
  {
    DownloadQueue queue(settings, store, real_queue_environment([&] { waker.wake(); }));
    queue.add(songs, folder);
    for (;;) {
      const auto next = queue.pump();
      const int finished = queue.counts().finished;
      if (finished >= 1 && run.rss_first == 0) run.rss_first = rss_mib();
      if (queue.idle()) break;
      waker.wait(next);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.rss_last = rss_mib();
    for (const QueueItem& item : queue.items()) {
      if (item.state == QueueState::Finished) ++run.finished;
      if (item.state == QueueState::Failed) {
        ++run.failed;
        std::fprintf(stderr, "failed: %s: %s\n", item.song.url.c_str(), item.last_error.c_str());
      }
      const std::size_t n = std::stoul(item.song.title.substr(5));
      if (testing::read_file(item.path) == bodies[n]) ++run.byte_exact;
    }
  }
  return run;
}

}  // namespace

int main() {
  const int rounds = setting("ROUNDS", 3);
  const std::vector<std::string> bodies = make_bodies(setting("SONGS", 50), setting("MAX_KB", 20000));
  const long long pace = static_cast<long long>(setting("KBPS", 0)) * 1000;
  int ports[2];
  if (pipe(ports) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    close(ports[0]);
    serve(bodies, pace, ports[1]);
  }
  close(ports[1]);
  std::string line;
  char c = 0;
  while (read(ports[0], &c, 1) == 1 && c != '\n') line += c;
  close(ports[0]);
  const std::string hostile = line.substr(0, line.find(' ')), good = line.substr(line.find(' ') + 1);

  std::vector<double> ratios, growth;
  bool all_exact = true;
  for (int round = 0; round < rounds; ++round) {
    SideRun sides[2];
    for (int turn = 0; turn < 2; ++turn) {
      const int side = (round + turn) % 2;  // 0 hostile, 1 good
      sides[side] = run_side(side == 0 ? hostile : good, bodies);
    }
    for (int side = 0; side < 2; ++side) {
      const SideRun& r = sides[side];
      std::printf("round %d %-7s %7.2f s  finished %d/%zu  byte-exact %d  failed %d  RSS %.1f -> %.1f MiB\n", round + 1,
                  side == 0 ? "hostile" : "good", r.seconds, r.finished, bodies.size(), r.byte_exact, r.failed,
                  r.rss_first, r.rss_last);
      all_exact = all_exact && r.byte_exact == static_cast<int>(bodies.size());
    }
    ratios.push_back(sides[0].seconds / sides[1].seconds);
    growth.push_back(sides[0].rss_last - sides[0].rss_first);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const bench::Spread ratio = bench::spread(ratios), rss = bench::spread(growth);
  std::printf("time hostile/good: median %.2f (%.2f..%.2f)  goal <= 1.3\n", ratio.median, ratio.low, ratio.high);
  std::printf("RSS growth 1st->last on the hostile side: median %.2f MiB (%.2f..%.2f)  goal <= 3\n", rss.median,
              rss.low, rss.high);
  std::printf("all byte-exact: %s\n", all_exact ? "yes" : "NO");
  return all_exact ? 0 : 1;
}
