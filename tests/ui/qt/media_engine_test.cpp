// The media engine over a stand-in player: what it does when the player
// reports that the sound device in use went away.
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

  void set_source(const QUrl&) override { playback_ = Playback::Stopped; }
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

  void lose_output() { events_.output_lost(); }
  void become_seekable() {
    seekable = true;
    events_.seekable_changed();
  }

  static inline StandInPlayer* last = nullptr;
  int pauses = 0;
  bool seekable = true;
  std::vector<qint64> positions;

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

}  // namespace
}  // namespace lirova::ui::qt
