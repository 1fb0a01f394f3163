// A night of music in a few minutes: the real window, player controller,
// media engine, lyrics, desktop lyrics and tray play short songs one after
// another (2,000 unless a count is given), each with its own tone and timed
// lyrics from a server on 127.0.0.1, and the resident set size is printed
// after every 100th song. What matters is the growth from the 100th song on:
// the first hundred fill caches and pools that are then reused.
//
//   QT_QPA_PLATFORM=offscreen nice -n 10 build/release/bench/soak_bench [songs]
#include <unistd.h>
#include <QApplication>
#include <QIcon>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "tone_songs.h"
#include "ui/qt/desktop_lyrics.h"
#include "ui/qt/media_engine.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/tray_icon.h"

namespace {

// Songs in the list; after the last, play starts again at the first.
constexpr int kListSongs = 20;
constexpr double kSongSeconds = 0.3;

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int songs = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (songs < 100) {
    std::fprintf(stderr, "usage: soak_bench [songs, at least 100]\n");
    return 2;
  }

  const lirova::bench::ToneSongs server(
      kListSongs, kSongSeconds, 20.0, [](int n) { return "夜曲 " + std::to_string(n); },
      [](int n) {
        const std::string i = std::to_string(n);
        return "[00:00.00]第一行 " + i + "\\n[00:00.10]第二行 " + i + "\\n[00:00.20]第三行 " + i;
      });
  lirova::testing::RealMainWindow window(lirova::testing::loopback_aggregator_settings(server.port()));
  auto& ws = window.ws();
  lirova::ui::qt::PlayerStrip* strip = ws.player_strip_widget();
  lirova::ui::qt::MediaEngine* engine = ws.media_engine();
  if (strip == nullptr || engine == nullptr || !window.search("夜曲")) {
    std::fprintf(stderr, "soak_bench: no window, no media engine or no answer\n");
    return 1;
  }
  lirova::ui::qt::DesktopLyrics lyrics(*strip);
  lirova::DesktopLyricsState shown = lyrics.state();
  shown.shown = true;
  lyrics.apply(shown);
  lirova::ui::qt::TrayIcon tray(*strip, QIcon(), {});
  tray.add_desktop_lyrics(lyrics);
  tray.show();

  int ended = 0;
  int failed = 0;
  double at_100 = 0.0;
  const auto start = std::chrono::steady_clock::now();
  std::printf("songs  rss_mib  seconds\n");
  const auto count = [&] {
    ++ended;
    if (ended % 100 == 0) {
      const double rss = resident_mib();
      if (ended == 100) at_100 = rss;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%5d  %7.1f  %7.1f\n", ended, rss, seconds);
      std::fflush(stdout);
    }
    if (ended >= songs) {
      // Not quit(): that asks the windows to close, and the main window
      // leaves its close to the window logic.
      QCoreApplication::exit(0);
      return;
    }
    // The list played through: start it again from the top.
    if (ended % kListSongs == 0) QTimer::singleShot(50, &app, [&window] { window.logic().player().play_row(0); });
  };
  QObject::connect(engine, &lirova::ui::qt::MediaEngine::ended, &app, count);
  QObject::connect(engine, &lirova::ui::qt::MediaEngine::failed, &app, [&](int) {
    ++failed;
    count();
  });

  window.logic().player().play_row(0);
  QApplication::exec();

  const double at_end = resident_mib();
  std::printf("failed %d; rss after song 100: %.1f MiB, after song %d: %.1f MiB, growth %.1f MiB (goal: at most 5)\n",
              failed, at_100, songs, at_end, at_end - at_100);
  std::fflush(stdout);
  return 0;
}
