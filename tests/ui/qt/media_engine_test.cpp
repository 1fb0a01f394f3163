// The media engine over a stand-in player: what it does when the player
// reports that the sound device in use went away, and how it readies the
// song that follows.
#include "ui/qt/media_engine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <utility>
#include <vector>

namespace lirova::ui::qt {
namespace {

class StandInPlayer final : public MediaBackend {
 public:
  explicit StandInPlayer(Events events) : events_(std::move(events)) { last = this; }
  ~StandInPlayer() override {
    if (last == this) last = nullptr;
  }

  void set_source(const QUrl& url) override {
    playback_ = Playback::Stopped;
    sources.push_back(url.toString());
    prepared.clear();
  }
  void play() override { set(Playback::Playing); }
  void pause() override {
    ++pauses;
    set(Playback::Paused);
  }
  void stop() override { set(Playback::Stopped); }
  void set_position(qint64 ms) override { positions.push_back(ms); }
  qint64 position() const override { return 0; }
  bool is_seekable() const override { return seekable; }
  Playback playback() const override { return playback_; }
  QString error_text() const override { return {}; }
  void set_muted(bool) override {}
  void set_volume_percent(int) override {}
  void prepare_next(const QUrl& url) override {
    prepared = url.toString();
    if (!url.isEmpty()) opened.push_back(prepared);
  }
  bool take_prepared(const QUrl& url) override {
    const bool taken = !prepared.isEmpty() && prepared == url.toString() && !prepared_failed;
    prepared.clear();
    if (!taken) return false;
    playback_ = Playback::Playing;  // started at the end of the one before
    events_.duration_changed(next_duration_ms);
    return true;
  }

  void lose_output() { events_.output_lost(); }
  void become_seekable() {
    seekable = true;
    events_.seekable_changed();
  }
  void report_duration(qint64 ms) { events_.duration_changed(ms); }
  void fail() { events_.failed(MediaFailure::Address, QStringLiteral("gone")); }
  void report_position(qint64 ms) { events_.position_changed(ms); }

  static inline StandInPlayer* last = nullptr;
  int pauses = 0;
  bool seekable = true;
  std::vector<qint64> positions;
  std::vector<QString> sources;  // set on the loaded player
  QString prepared;              // readied ahead; empty: none
  std::vector<QString> opened;   // every song readied ahead
  bool prepared_failed = false;
  qint64 next_duration_ms = 0;

 private:
  void set(Playback playback) {
    playback_ = playback;
    events_.playback_changed();
  }
  Events events_;
  Playback playback_ = Playback::Stopped;
};

MediaBackend* make_stand_in(QObject*, MediaBackend::Events events) { return new StandInPlayer(std::move(events)); }

TEST(MediaEngineOutput, ALostOutputPausesWhatPlaysAndNothingElse) {
  MediaEngine engine;
  engine.use_player_maker_for_tests(make_stand_in);
  QSignalSpy lost(&engine, &MediaEngine::output_lost);
  engine.play(Song{"t", "s", "http://127.0.0.1:9/a.mp3", "", ""}, 1);
  ASSERT_NE(StandInPlayer::last, nullptr);
  ASSERT_EQ(engine.state(), MediaEngine::State::Playing);

  StandInPlayer::last->lose_output();
  EXPECT_EQ(engine.state(), MediaEngine::State::Paused);
  EXPECT_EQ(StandInPlayer::last->pauses, 1);
  EXPECT_EQ(lost.count(), 1);

  // Paused already (or a second report of the same loss): nothing more.
  StandInPlayer::last->lose_output();
  EXPECT_EQ(StandInPlayer::last->pauses, 1);
  EXPECT_EQ(lost.count(), 1);

  // The user resumes, on whatever device the player now has.
  engine.toggle_pause();
  EXPECT_EQ(engine.state(), MediaEngine::State::Playing);
}

// The last run's song: loaded paused, and moved to its place once the
// stream can seek; it sounds (and reports so) only when resumed.
TEST(MediaEngineCue, ACuedSongWaitsPausedAtItsPlaceUntilResumed) {
  MediaEngine engine;
  engine.use_player_maker_for_tests([](QObject*, MediaBackend::Events events) -> MediaBackend* {
    auto* player = new StandInPlayer(std::move(events));
    player->seekable = false;
    return player;
  });
  QSignalSpy started(&engine, &MediaEngine::started);
  engine.cue(Song{"t", "s", "http://127.0.0.1:9/a.mp3", "", ""}, 4, 83'000);
  ASSERT_NE(StandInPlayer::last, nullptr);
  EXPECT_EQ(engine.state(), MediaEngine::State::Paused);
  EXPECT_TRUE(StandInPlayer::last->positions.empty());
  StandInPlayer::last->become_seekable();
  StandInPlayer::last->become_seekable();
  EXPECT_EQ(StandInPlayer::last->positions, std::vector<qint64>{83'000});

  engine.toggle_pause();
  EXPECT_EQ(engine.state(), MediaEngine::State::Playing);
  // A song played afterwards starts at its beginning.
  engine.play(Song{"u", "s", "http://127.0.0.1:9/b.mp3", "", ""}, 5);
  StandInPlayer::last->become_seekable();
  EXPECT_EQ(StandInPlayer::last->positions, std::vector<qint64>{83'000});
  EXPECT_EQ(started.count(), 0);
}

const Song kFirst{"a", "s", "http://127.0.0.1:9/a.mp3", "", ""};
const Song kSecond{"b", "s", "http://127.0.0.1:9/b.mp3", "", ""};

// The player hears what follows as soon as the engine does, none included;
// a song that fails, or another one loaded, has nothing after it until told.
TEST(MediaEngineReadyAhead, ThePlayerIsToldWhatFollowsAtOnce) {
  MediaEngine engine;
  engine.use_player_maker_for_tests(make_stand_in);
  engine.prepare_next(&kSecond);
  EXPECT_EQ(StandInPlayer::last, nullptr) << "no player is made for it";
  engine.play(kFirst, 1);
  StandInPlayer& player = *StandInPlayer::last;
  engine.prepare_next(&kSecond);
  EXPECT_EQ(player.prepared, QString::fromStdString(kSecond.url));
  engine.prepare_next(nullptr);
  EXPECT_EQ(player.prepared, QString());
  EXPECT_EQ(player.opened.size(), 1u);

  engine.prepare_next(&kSecond);
  engine.play(kFirst, 2);
  EXPECT_EQ(player.prepared, QString()) << "loading a song forgets it";
  engine.prepare_next(&kSecond);
  player.fail();
  EXPECT_EQ(engine.state(), MediaEngine::State::Error);
  EXPECT_EQ(player.prepared, QString()) << "nothing starts after a song that broke off";
  engine.prepare_next(&kSecond);
  EXPECT_EQ(player.prepared, QString());
}

// The song that took over is taken when it is played; one that failed, or
// another song, is set as it would have been anyway.
TEST(MediaEngineReadyAhead, TheReadiedPlayerIsTakenForItsOwnSongOnly) {
  struct Case {
    const char* what;
    const Song* played;
    bool prefetch_failed;
    bool dropped_before;
    bool taken;
  };
  const Song other{"c", "s", "http://127.0.0.1:9/c.mp3", "", ""};
  const std::vector<Case> cases = {
      {"its song", &kSecond, false, false, true},
      {"the prefetch failed", &kSecond, true, false, false},
      {"another song chosen", &other, false, false, false},
      {"dropped before", &kSecond, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MediaEngine engine;
    engine.use_player_maker_for_tests(make_stand_in);
    QSignalSpy durations(&engine, &MediaEngine::duration_changed);
    engine.play(kFirst, 1);
    engine.prepare_next(&kSecond);
    StandInPlayer& player = *StandInPlayer::last;
    ASSERT_EQ(player.prepared, QString::fromStdString(kSecond.url));
    player.prepared_failed = c.prefetch_failed;
    player.next_duration_ms = 4'000;
    if (c.dropped_before) {
      engine.prepare_next(nullptr);
      EXPECT_TRUE(player.prepared.isEmpty());
    }
    durations.clear();
    engine.play(*c.played, 2);
    EXPECT_EQ(engine.state(), MediaEngine::State::Playing);
    EXPECT_EQ(engine.song().url, c.played->url);
    const std::vector<QString> sources = {QString::fromStdString(kFirst.url)};
    if (c.taken) {
      EXPECT_EQ(player.sources, sources) << "no second start of the song";
      EXPECT_EQ(engine.duration_ms(), 4'000) << "the strip follows the song heard";
    } else {
      ASSERT_EQ(player.sources.size(), 2u);
      EXPECT_EQ(player.sources[1], QString::fromStdString(c.played->url));
    }
    // What follows the new song is told anew; nothing is readied meanwhile.
    player.report_position(3'500);
    EXPECT_TRUE(player.prepared.isEmpty());
  }
}

}  // namespace
}  // namespace lirova::ui::qt
