// The silence between two songs that play through, heard where the user
// hears it: the real window, player controller and media engine play a list
// of short tones from a server on 127.0.0.1 into PulseAudio, while parec
// records what the sound server plays. The gap is measured from the last
// sample of one tone to the first sample of the next. Each round plays the
// list through once; the median gap of each round and of all are printed.
//
// Needs a PulseAudio server whose default sink is a null sink it can record
// from (bench/gap.sh starts one):
//   bash bench/gap.sh build/release [rounds]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/local_aggregator.h"
#include "support/real_main_window.h"
#include "tone_songs.h"
#include "ui/qt/media_engine.h"

namespace {

constexpr int kListSongs = 6;
constexpr double kSongSeconds = 1.0;
constexpr int kCaptureRate = 44100;
// A quiet sample is below this; a gap is a quiet run longer than half a
// period of the lowest tone, so that a tone's own zero crossings are not one.
constexpr int kQuiet = 100;
constexpr double kShortestGapMs = 3.0;

// The quiet runs between two sounds, in milliseconds.
std::vector<double> gaps_in(const QByteArray& capture) {
  const auto* samples = reinterpret_cast<const std::int16_t*>(capture.constData());
  const auto count = static_cast<std::size_t>(capture.size()) / sizeof(std::int16_t);
  std::vector<double> gaps;
  std::ptrdiff_t last_loud = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::abs(static_cast<int>(samples[i])) < kQuiet) continue;
    if (last_loud >= 0) {
      const double ms = 1000.0 * static_cast<double>(static_cast<std::ptrdiff_t>(i) - last_loud - 1) / kCaptureRate;
      if (ms >= kShortestGapMs) gaps.push_back(ms);
    }
    last_loud = static_cast<std::ptrdiff_t>(i);
  }
  return gaps;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

struct Pass {
  std::vector<double> gaps;  // between songs, and any inside one
  bool complete = false;
};

// Plays the list through from its first row once, recording what sounds.
Pass play_through(lirova::testing::RealMainWindow& window, lirova::ui::qt::MediaEngine& engine,
                  const QString& capture_file) {
  QFile::remove(capture_file);
  QProcess recorder;
  recorder.setProgram(QStringLiteral("parec"));
  recorder.setArguments({QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                         QStringLiteral("--rate=%1").arg(kCaptureRate), QStringLiteral("--latency-msec=10"),
                         QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"), capture_file});
  recorder.start();
  Pass pass;
  if (!recorder.waitForStarted(5000)) {
    std::fprintf(stderr, "gap_bench: parec did not start\n");
    return pass;
  }
  QTest::qWait(300);
  int ended = 0;
  const auto count = QObject::connect(&engine, &lirova::ui::qt::MediaEngine::ended, [&] { ++ended; });
  window.logic().player().play_row(0);
  pass.complete = QTest::qWaitFor([&] { return ended >= kListSongs; }, 60000);
  QObject::disconnect(count);
  QTest::qWait(300);
  recorder.terminate();
  recorder.waitForFinished(5000);
  QFile file(capture_file);
  if (!file.open(QIODevice::ReadOnly)) return pass;
  pass.gaps = gaps_in(file.readAll());
  // A change of song with no quiet run to be seen is a gap of nothing.
  while (pass.gaps.size() < kListSongs - 1) pass.gaps.push_back(0.0);
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: gap_bench [rounds]\n");
    return 2;
  }

  const lirova::bench::ToneSongs server(kListSongs, kSongSeconds, 40.0,
                                        [](int n) { return "间隔 " + std::to_string(n); });
  lirova::testing::RealMainWindow window(lirova::testing::loopback_aggregator_settings(server.port()));
  lirova::ui::qt::MediaEngine* engine = window.ws().media_engine();
  if (engine == nullptr || !window.search("间隔")) {
    std::fprintf(stderr, "gap_bench: no media engine or no answer\n");
    return 1;
  }
  const QString capture =
      QDir::temp().filePath(QStringLiteral("lirova-gap-%1.raw").arg(QCoreApplication::applicationPid()));

  std::vector<double> all;
  std::printf("round  median_ms  worst_ms  gaps\n");
  for (int round = 0; round < rounds; ++round) {
    const Pass pass = play_through(window, *engine, capture);
    if (!pass.complete) {
      std::fprintf(stderr, "gap_bench: the list did not play through\n");
      return 1;
    }
    all.insert(all.end(), pass.gaps.begin(), pass.gaps.end());
    std::printf("%5d  %9.1f  %8.1f  %4zu\n", round + 1, median(pass.gaps),
                *std::max_element(pass.gaps.begin(), pass.gaps.end()), pass.gaps.size());
    std::fflush(stdout);
    QTest::qWait(200);
  }
  QFile::remove(capture);
  std::printf("median gap %.1f ms, worst %.1f ms, over %zu changes of song (goal: at most 50 ms)\n", median(all),
              *std::max_element(all.begin(), all.end()), all.size());
  std::printf("(a quiet run under %.0f ms is not told apart from a tone's own zero crossings and counts as none)\n",
              kShortestGapMs);
  return 0;
}
