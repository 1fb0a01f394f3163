/*
 * Checks what the player controller tells the player and the window as songs start, end, fail or
 * are chosen. The fakes record its calls and hold callbacks back, so a test decides when a page or
 * a search result arrives. Every play gets a serial, and a report counts for the song with that
 * serial. Where a song ends, the queue is asked first and then the list, except that repeat-one
 * repeats. The later fixtures add the queue and the other services to the same base.
 */
#include "music/player_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "song_fixtures.h"
#include "support/captured_diagnostics.h"

namespace lirova {
namespace {

using testing::append_songs;
using testing::ScriptedRandom;

// The full status line for a playing song, with the singer before the title; the fixed words are
// converted to GBK like the expected text they are compared with.
Text now_playing(const Text& singer, const Text& title) {
  return gbk("“现在为您播放的是:  《") + singer + gbk("》  的  《") + title + gbk("》” ");
}

// Records calls in place of a real window and player. Both play and cue add to plays, so the last
// entry is the current song however it came, and its serial is the one to report with.
struct FakeView : PlayerView {
  struct Played {
    Song song;
    int serial;
  };
  void play(const Song& song, int serial) override {
    plays.push_back({song, serial});
    // Cleared as a song starts, so what a test reads afterwards was told for this song and is not
    // left over from the one before.
    prepared.clear();
  }
  void cue(const Song& song, int serial, std::int64_t position_ms) override {
    plays.push_back({song, serial});
    prepared.clear();
    cued_at_ms = position_ms;
  }
  void toggle_pause() override { ++toggles; }
  void pause() override { ++pauses; }
  void show_neighbours(bool has_previous, bool has_next) override { neighbours.emplace_back(has_previous, has_next); }
  void show_status(const Text& line) override { status = line; }
  // Clears the line only if it is still the one shown. A later message, such as a failure, must
  // survive the withdrawal of an older line.
  void withdraw_status(const Text& line) override {
    if (status == line) status.clear();
  }
  void show_playing_row(std::ptrdiff_t row) override { shown_row = row; }
  // A null song means nothing is to be readied, kept here as an empty address.
  void prepare_next(const Song* song) override { prepared = song != nullptr ? song->url : Text(); }

  std::vector<Played> plays;
  int toggles = 0;
  int pauses = 0;
  // Keeps each call rather than the last state, so a test can also count how often the window was
  // told.
  std::vector<std::pair<bool, bool>> neighbours;
  Text status;
  std::ptrdiff_t shown_row = -1;
  std::int64_t cued_at_ms = -1;
  Text prepared;  // the song the player was told comes next; empty: none
};

// Holds the page callback until the test runs it, which leaves room for the user to do something
// else while a page is on its way.
struct FakePages : MorePages {
  bool can_load_more() const override { return more; }
  void load_more(std::function<void()> on_page) override {
    ++requests;
    pending = std::move(on_page);
  }
  bool more = false;
  int requests = 0;
  std::function<void()> pending;
};

// The list starts with songs 1 to 5 in rows 0 to 4, so a row number is one less than the song
// number. No further page exists unless a test sets more.
class PlayerControllerTest : public ::testing::Test {
 protected:
  PlayerControllerTest() { append_songs(list, 1, 5); }

  Text playing_url() const { return view.plays.empty() ? Text() : view.plays.back().song.url; }
  int serial() const { return view.plays.empty() ? 0 : view.plays.back().serial; }
  // Reports that the current song sounded and then ended, as a player would. When nothing follows,
  // the serial stays the same and a second call is a late report.
  void end_song() {
    controller.started(serial());
    controller.ended(serial());
  }
  // The page the controller asked for comes in.
  void deliver_page(int first, int last) {
    // A first number above the last, as in (1, 0), stands for a page that brought no songs.
    if (first <= last) append_songs(list, first, last);
    ASSERT_TRUE(pages.pending);
    // Taken out before it is called, because the callback may ask for another page and set pending
    // again.
    auto on_page = std::move(pages.pending);
    pages.pending = nullptr;
    on_page();
  }

  SongList list;
  FakeView view;
  FakePages pages;
  ScriptedRandom random;
  // Declared after the list, view, pages and random source it is built from, so it is made last
  // and destroyed first.
  PlayerController controller{list, view, pages, random.source()};
};

TEST_F(PlayerControllerTest, AUsersPlayStartsAtOnceAndItsLineComesOnceItSounds) {
  view.status = gbk("查询成功");
  EXPECT_EQ(controller.play_row(0), PlayerController::Start::Started);
  ASSERT_EQ(view.plays.size(), 1u);
  EXPECT_EQ(view.plays[0].song, list.songs()[0]);
  EXPECT_EQ(view.shown_row, -1) << "a user's play leaves the list as it is";
  EXPECT_EQ(view.status, gbk("查询成功"));
  controller.started(serial());
  EXPECT_EQ(view.status, now_playing("Singer", "Song 1"));
  EXPECT_EQ(*controller.song(), list.songs()[0]);

  // The next song's play takes the line away; late reports of the first change nothing.
  const int first = serial();
  controller.play_row(1);
  EXPECT_EQ(view.status, "");
  controller.started(first);
  controller.ended(first);
  EXPECT_EQ(view.status, "");
  EXPECT_EQ(view.plays.size(), 2u);

  controller.failed(serial(), "Could not open resource");
  EXPECT_EQ(view.status, gbk("无法播放：") + "Could not open resource");
  // A start reported after the failure must not put the playing line over the error.
  controller.started(serial());
  EXPECT_EQ(view.status, gbk("无法播放：") + "Could not open resource") << "never both";
}

TEST_F(PlayerControllerTest, RowsWithoutAUsableAddressAreRefusedAndSteppedOverInPlayThrough) {
  ::lirova::testing::CapturedDiagnostics captured;
  list.clear();
  // Row 1 has no address and row 2 one with a scheme that is not accepted. The two get different
  // answers, and row 9, past the end, is answered like a row without an address.
  list.append(
      {testing::song(1), Song{"none", "", "", "", ""}, testing::song(3, "file:///etc/passwd"), testing::song(4)}, 100);
  controller.play_row(0);
  EXPECT_EQ(controller.play_row(1), PlayerController::Start::NoAddress);
  EXPECT_EQ(controller.play_row(2), PlayerController::Start::Refused);
  EXPECT_EQ(controller.play_row(9), PlayerController::Start::NoAddress);
  // Still the line from row 2: the call for row 9 came later and did not replace it.
  EXPECT_EQ(view.status, gbk("无法播放：不支持的歌曲地址"));
  EXPECT_EQ(view.plays.size(), 1u);
  // One line is logged for the three calls, and it gives the scheme but not the path.
  EXPECT_EQ(captured.lines(diagnostics::Area::Play),
            std::vector<std::string>{"refused: file:... is not an http or https address"});
  controller.started(serial());
  EXPECT_EQ(view.status, gbk("无法播放：不支持的歌曲地址")) << "the earlier play's line does not cover the refusal";

  // Row 0 kept playing through the refused calls. At its end, rows 1 and 2 are passed over and row
  // 3 plays.
  end_song();
  EXPECT_EQ(playing_url(), list.songs()[3].url);
  EXPECT_EQ(view.shown_row, 3) << "the list shows what plays";
}

TEST_F(PlayerControllerTest, ListOrderGoesOnToTheLastRowAndStopsThere) {
  controller.play_row(2);
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, true));
  end_song();
  EXPECT_EQ(playing_url(), list.songs()[3].url);
  end_song();
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, false));
  EXPECT_TRUE(controller.has_song());
  end_song();
  EXPECT_EQ(view.plays.size(), 3u);
  EXPECT_FALSE(controller.has_song());
  // The song is gone but the place in the list stays at row 4, which is why next finds nothing.
  controller.next();
  EXPECT_EQ(view.plays.size(), 3u) << "nothing after the last row";

  // Two steps back from row 4 lead through row 3 to row 2.
  controller.previous();
  controller.previous();
  EXPECT_EQ(playing_url(), list.songs()[2].url);
  EXPECT_EQ(view.shown_row, 2);
}

TEST_F(PlayerControllerTest, RepeatOnePlaysTheSongAgainButTheUsersNextSkips) {
  controller.set_mode(PlayMode::RepeatOne);
  controller.play_row(1);
  // The first play plus two repeats make three plays of row 1.
  end_song();
  end_song();
  ASSERT_EQ(view.plays.size(), 3u);
  EXPECT_EQ(view.plays[2].song, list.songs()[1]);
  EXPECT_NE(view.plays[1].serial, view.plays[2].serial) << "each time a serial of its own";
  controller.next();
  EXPECT_EQ(playing_url(), list.songs()[2].url);
}

TEST_F(PlayerControllerTest, ShufflePlaysEveryRowOnceThenStopsAndPreviousGoesBack) {
  controller.set_mode(PlayMode::Shuffle);
  random.script->assign({4, 0, 2, 1});
  controller.play_row(2);
  // More ends than needed: four lead to a new row, the fifth finds none left, and the sixth
  // repeats a report for a song already finished.
  for (int i = 0; i < 6; ++i) end_song();
  std::set<Text> urls;
  for (const FakeView::Played& played : view.plays) urls.insert(played.song.url);
  ASSERT_EQ(view.plays.size(), 5u);
  EXPECT_EQ(urls.size(), 5u) << "no row twice before every row has played";
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, false));

  const Text fourth = view.plays[3].song.url;
  // Going back takes the fifth song off the history, so it counts as unplayed and there is a next
  // song again.
  controller.previous();
  EXPECT_EQ(playing_url(), fourth);
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, true)) << "the song left behind may play again";
}

TEST_F(PlayerControllerTest, AtTheEndOfTheListTheNextPageIsLoadedAndPlayGoesOnOnceItIsIn) {
  pages.more = true;
  controller.play_row(4);
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, true)) << "a further page counts as a next song";
  // No row follows row 4, so the controller asks for a page and waits. Songs 6 and 7 become rows 5
  // and 6, and play goes on at row 5.
  end_song();
  EXPECT_EQ(pages.requests, 1);
  deliver_page(6, 7);
  EXPECT_EQ(playing_url(), list.songs()[5].url);

  // A page that brings nothing: no next song to count on for this list.
  controller.play_row(6);
  end_song();
  EXPECT_EQ(pages.requests, 2);
  deliver_page(1, 0);
  EXPECT_EQ(view.plays.size(), 3u);
  // The source still says there is more, but an empty page has settled that nothing follows this
  // end of the list.
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, false));
  controller.next();
  EXPECT_EQ(pages.requests, 2) << "not asked again for the same end";
}

TEST_F(PlayerControllerTest, APageThatComesAfterTheUserStartedASongInterruptsNothing) {
  pages.more = true;
  controller.play_row(4);
  controller.next();
  EXPECT_EQ(pages.requests, 1);
  // The user's choice cancels the wait. The page still joins the list, but its arrival must not
  // start row 5.
  controller.play_row(0);
  deliver_page(6, 6);
  EXPECT_EQ(playing_url(), list.songs()[0].url);
}

TEST_F(PlayerControllerTest, WithoutAFurtherPagePlayStopsAfterTheLastRow) {
  controller.play_row(4);
  end_song();
  EXPECT_EQ(pages.requests, 0);
  EXPECT_EQ(view.plays.size(), 1u);
}

TEST_F(PlayerControllerTest, AListReplacedWhileASongPlaysGoesOnFromItsFirstRow) {
  controller.play_row(3);
  // The song from row 3 is not in the new list, so play has no place there: no previous song, and
  // row 0 comes next.
  list.clear();
  list.append({Song{"Other", "Singer", "http://m.example/other.mp3", "", "netease"}}, 100);
  controller.list_changed();
  EXPECT_EQ(view.neighbours.back(), std::make_pair(false, true));
  end_song();
  EXPECT_EQ(playing_url(), "http://m.example/other.mp3");
}

TEST_F(PlayerControllerTest, PlayOrPauseTogglesTheSongThereIsElsePlaysTheSelectedRowOrTheFirst) {
  // The argument is the selected row, with -1 for none. It matters only when there is no song to
  // pause or resume.
  controller.play_or_pause(-1);
  EXPECT_EQ(playing_url(), list.songs()[0].url);
  EXPECT_EQ(view.shown_row, 0);
  controller.play_or_pause(3);
  EXPECT_EQ(view.toggles, 1) << "a song is there: it pauses";
  EXPECT_EQ(view.plays.size(), 1u);

  // The list's last song ended, and a new search filled the list: a press
  // plays from the new list, never the old song again.
  controller.play_row(4);
  // The last row's end leaves no song, so the next press starts one instead of toggling.
  end_song();
  list.clear();
  append_songs(list, 11, 12);
  controller.list_changed();
  controller.play_or_pause(1);
  EXPECT_EQ(playing_url(), list.songs()[1].url);
  EXPECT_EQ(view.toggles, 1);

  // A failure also leaves no song. With nothing selected, the press goes to row 0.
  controller.failed(serial(), "gone");
  controller.play_or_pause(-1);
  EXPECT_EQ(playing_url(), list.songs()[0].url) << "after a failure there is no song to resume";
}

TEST_F(PlayerControllerTest, NeighboursAreToldOnlyWhenTheyChange) {
  controller.list_changed();
  controller.list_changed();
  // Two reports of the same list give one call, as the answer stayed the same.
  ASSERT_EQ(view.neighbours.size(), 1u);
  EXPECT_EQ(view.neighbours[0], std::make_pair(false, true));
  controller.play_row(1);
  // Row 1 and row 2 both have neighbours on either side, so only the first of these plays is worth
  // telling.
  controller.play_row(2);
  controller.list_changed();
  EXPECT_EQ(view.neighbours.size(), 2u);
  EXPECT_EQ(view.neighbours.back(), std::make_pair(true, true));
}

TEST_F(PlayerControllerTest, ASongFromOutsideTheListPlaysAndTheListGoesOnWhereItWas) {
  controller.play_row(1);
  // A song from elsewhere does not move the list's place, which stays at row 1; when it ends, row
  // 2 follows.
  EXPECT_EQ(controller.play_song(Song{"Outside", "", "https://else.example/a.ogg", "", ""}),
            PlayerController::Start::Started);
  EXPECT_EQ(playing_url(), "https://else.example/a.ogg");
  // A refused address leaves the outside song playing, so the end that follows still belongs to
  // it.
  EXPECT_EQ(controller.play_song(Song{"", "", "file:///x.ogg", "", ""}), PlayerController::Start::Refused);
  end_song();
  EXPECT_EQ(playing_url(), list.songs()[2].url);
}

class QueueTest : public PlayerControllerTest {
 protected:
  QueueTest() {
    controller.set_queue(&queue);
    // An edit of the queue can change what comes next, so it is reported to the controller in the
    // same way as a change of the list.
    queue.set_on_change([this] { controller.list_changed(); });
  }
  static Song queued(const char* name) { return Song{name, "Q", std::string("https://q.example/") + name, "", ""}; }
  PlayQueue queue;
};

// The queue first, then the list from the place it was at, in every mode;
// repeat-one repeats whatever played at its end, and the user's next moves on.
TEST_F(QueueTest, QueuedSongsComeFirstThenTheListGoesOnFromItsPlace) {
  // Play starts at row 1 and three songs are queued, with q0 put in front. Once the queue is used
  // up, list order goes on at row 2, song 3. Repeat-one is run with the user's next, since at a
  // song's own end it would repeat and leave the queue alone.
  struct Case {
    PlayMode mode;
    bool users_next;  // moved on with next, else by the song's end
    std::vector<Text> expected;
  };
  const Text q1 = "https://q.example/q1", q2 = "https://q.example/q2", q0 = "https://q.example/q0";
  const Text row3 = testing::song(3).url;
  const std::vector<Case> cases = {
      {PlayMode::ListOrder, false, {q0, q1, q2, row3}},
      {PlayMode::ListOrder, true, {q0, q1, q2, row3}},
      {PlayMode::RepeatOne, true, {q0, q1, q2, row3}},
      {PlayMode::Shuffle, false, {q0, q1, q2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    view.plays.clear();
    queue.clear();
    controller.set_mode(c.mode);
    controller.play_row(1);
    queue.append({queued("q1"), queued("q2")});
    queue.play_next({queued("q0")});
    EXPECT_TRUE(controller.has_next());
    std::vector<Text> played;
    // Shuffle gets one step more than its expected songs, because the row after the queue is drawn
    // and can only be checked by what it is not.
    for (std::size_t k = 0; k < c.expected.size() + (c.mode == PlayMode::Shuffle ? 1 : 0); ++k) {
      if (c.users_next)
        controller.next();
      else
        end_song();
      played.push_back(playing_url());
    }
    if (c.mode == PlayMode::Shuffle) {
      // After the queue, a row of the list not played yet.
      EXPECT_EQ(std::vector<Text>(played.begin(), played.begin() + 3), c.expected);
      EXPECT_NE(played[3], list.songs()[1].url);
      // Not found at the very start means the address is not one of the queue's.
      EXPECT_EQ(played[3].rfind("https://q.example/", 0), std::string::npos);
    } else {
      EXPECT_EQ(played, c.expected);
    }
    EXPECT_TRUE(queue.empty());
  }
}

TEST_F(QueueTest, RepeatOneRepeatsAQueuedSongAtItsEndAndTheLastRowStillHasANextWhileTheQueueHoldsOne) {
  controller.set_mode(PlayMode::RepeatOne);
  controller.play_row(4);
  queue.append({queued("q1")});
  // The user's next moves from row 4 to q1. Its end then repeats q1, although it has already left
  // the queue, which makes the third play.
  controller.next();
  end_song();
  EXPECT_EQ(playing_url(), "https://q.example/q1");
  EXPECT_EQ(view.plays.size(), 3u);

  controller.set_mode(PlayMode::ListOrder);
  controller.play_row(4);
  // Row 4 is the last row and the queue is empty, so there is a next song only after q2 is added.
  EXPECT_FALSE(controller.has_next());
  queue.append({queued("q2")});
  EXPECT_TRUE(controller.has_next());
  end_song();
  EXPECT_EQ(playing_url(), "https://q.example/q2");
  end_song();
  EXPECT_EQ(view.plays.size(), 5u) << "the list had no row after the last";
}

// The song the player is told to ready is the one that then plays, in every
// mode and with the queue, shuffle's draw included; none is told where play
// would stop or wait for a page.
TEST_F(QueueTest, TheSongReadiedAheadIsTheSongThatPlaysAtTheEnd) {
  struct Case {
    const char* what;
    PlayMode mode;
    std::vector<const char*> queued;
    std::ptrdiff_t first_row;
    std::vector<Text> readied;  // before each end, in turn; empty: none
  };
  const Text q1 = "https://q.example/q1", q2 = "https://q.example/q2";
  // Gives a row's address, to write the expected songs by row number.
  const auto row = [this](int n) { return list.songs()[static_cast<std::size_t>(n)].url; };
  const std::vector<Case> cases = {
      {"list order to the last row", PlayMode::ListOrder, {}, 2, {row(3), row(4), ""}},
      {"the queue, then the list from its place", PlayMode::ListOrder, {"q1", "q2"}, 3, {q1, q2, row(4), ""}},
      {"repeat-one: the row again, the queue waits", PlayMode::RepeatOne, {"q1"}, 1, {row(1), row(1)}},
      {"shuffle, each draw", PlayMode::Shuffle, {}, 0, {}},
      {"shuffle after the queue", PlayMode::Shuffle, {"q1"}, 0, {q1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A controller of its own: shuffle's history starts empty.
    queue.clear();
    view.plays.clear();
    view.prepared.clear();
    // Shares the fixture's list, view and pages, while the fixture's own controller stays idle.
    PlayerController player{list, view, pages, random.source()};
    player.set_queue(&queue);
    // Points the queue at this pass's controller, so that the songs queued below replace what was
    // readied when the first row started.
    queue.set_on_change([&player] { player.list_changed(); });
    player.set_mode(c.mode);
    random.script->assign({3, 1, 2, 0, 1});
    player.play_row(c.first_row);
    std::vector<Song> songs;
    for (const char* name : c.queued) songs.push_back(queued(name));
    queue.append(std::move(songs));
    std::vector<Text> readied;
    // Shuffle plays through all five rows, whatever it draws.
    const std::size_t ends = c.mode == PlayMode::Shuffle ? 5 + c.queued.size() : c.readied.size();
    for (std::size_t k = 0; k < ends; ++k) {
      // Read before the end is reported, since starting the next song clears it.
      const Text told = view.prepared;
      // The controller's own answer and what the view was told must agree at this point, including
      // when there is nothing to come.
      ASSERT_EQ(player.upcoming() != nullptr ? player.upcoming()->url : Text(), told);
      readied.push_back(told);
      const std::size_t plays = view.plays.size();
      player.started(serial());
      player.ended(serial());
      if (told.empty()) {
        EXPECT_EQ(view.plays.size(), plays) << "nothing was readied where play stops";
      } else {
        EXPECT_EQ(playing_url(), told) << "end " << k;
      }
    }
    // The queue outlives this pass's controller. Left in place, the callback would refer to a
    // destroyed object when the next pass clears the queue.
    queue.set_on_change(nullptr);
    if (c.mode != PlayMode::Shuffle) {
      EXPECT_EQ(readied, c.readied);
    } else {
      // Draws are not written into the table, so the comparison covers just the part listed there:
      // nothing in the first shuffle case, q1 in the second.
      EXPECT_EQ(std::vector<Text>(readied.begin(), readied.begin() + c.readied.size()), c.readied);
      EXPECT_EQ(readied.back(), "") << "every row played: nothing more";
    }
  }
  // Gives the queue back to the fixture's controller.
  queue.set_on_change([this] { controller.list_changed(); });
}

// Whatever changes what comes next after the song was readied tells the
// player the new one (or none), so that the right song plays.
TEST_F(QueueTest, AChangeAfterTheSongWasReadiedReadiesTheRightOne) {
  controller.play_row(1);
  ASSERT_EQ(view.prepared, list.songs()[2].url);

  queue.play_next({queued("q1")});
  EXPECT_EQ(view.prepared, "https://q.example/q1") << "the queue comes first";
  // Emptying the queue brings back the row that was readied before, as the list's place has not
  // moved.
  queue.clear();
  EXPECT_EQ(view.prepared, list.songs()[2].url);

  // Under repeat-one the current row, row 1, is readied as its own successor.
  controller.set_mode(PlayMode::RepeatOne);
  EXPECT_EQ(view.prepared, list.songs()[1].url);
  controller.set_mode(PlayMode::ListOrder);

  controller.play_row(3);
  EXPECT_EQ(view.prepared, list.songs()[4].url) << "the user's own choice moves the place";

  // The sleep timer's "at the end of this song": nothing starts after it.
  controller.set_pause_at_song_end(true);
  EXPECT_EQ(view.prepared, "");
  const std::size_t plays = view.plays.size();
  // Row 4 would follow row 3, but with the pause set the end starts nothing and readies nothing.
  end_song();
  EXPECT_EQ(view.plays.size(), plays);
  EXPECT_EQ(view.prepared, "");

  // A song that failed has no next to ready; play_or_pause goes on later.
  controller.play_row(0);
  controller.failed(serial(), "gone");
  EXPECT_EQ(view.prepared, "");

  // Another list followed: its first row comes next.
  SongList library;
  testing::append_songs(library, 11, 12);
  FakePages library_pages;
  controller.play_row(2);
  // Row 2 is still playing but is not in the new list, so the next song is that list's row 0.
  controller.follow_list(library, library_pages);
  EXPECT_EQ(view.prepared, library.songs()[0].url);
}

// Shuffle keeps the row it drew for what comes next while the list grows;
// a draw that the user played meanwhile is drawn again.
TEST_F(PlayerControllerTest, ShuffleKeepsItsDrawUntilThatRowPlays) {
  controller.set_mode(PlayMode::Shuffle);
  random.script->assign({2, 0});
  controller.play_row(0);
  const Text drawn = view.prepared;
  ASSERT_FALSE(drawn.empty());
  // The draw is held by the controller, and rows added to the list must not cause a new one.
  testing::append_songs(list, 6, 7);
  controller.list_changed();
  EXPECT_EQ(view.prepared, drawn);

  // The view keeps an address, while play_row needs a row, so the row is looked up.
  std::ptrdiff_t drawn_row = -1;
  for (std::size_t r = 0; r < list.size(); ++r)
    if (list.songs()[r].url == drawn) drawn_row = static_cast<std::ptrdiff_t>(r);
  // Playing the drawn row by hand uses up the draw. Keeping it would make the same song follow
  // itself.
  controller.play_row(drawn_row);
  EXPECT_FALSE(view.prepared.empty());
  EXPECT_NE(view.prepared, drawn);
  const Text next = view.prepared;
  controller.next();
  EXPECT_EQ(playing_url(), next) << "the user's next takes the draw too";
}

TEST_F(PlayerControllerTest, ACuedSongWaitsPausedResumesWithPlayAndGoesOnFromItsRow) {
  // A cued song is loaded at 61,000 ms but stays silent. It counts as the current song, so the
  // next press toggles it instead of starting a row.
  controller.cue_song(list.songs()[2], 61'000, 2);
  EXPECT_EQ(view.cued_at_ms, 61'000);
  EXPECT_TRUE(controller.has_song());
  EXPECT_EQ(view.status, "") << "its line comes once it sounds";
  controller.play_or_pause(-1);
  EXPECT_EQ(view.toggles, 1);
  end_song();
  EXPECT_EQ(playing_url(), list.songs()[3].url);

  // A row that no longer holds the song: play goes on from the list's place.
  controller.cue_song(Song{"Gone", "", "https://else.example/gone.ogg", "", ""}, 5'000, 0);
  end_song();
  EXPECT_EQ(playing_url(), list.songs()[4].url);
}

TEST_F(PlayerControllerTest, AFollowedListIsWherePlayGoesOnWithItsOwnPages) {
  SongList library;
  testing::append_songs(library, 11, 12);
  FakePages library_pages;
  controller.play_row(0);
  controller.follow_list(library, library_pages);
  // The song from row 0 of the first list goes on playing, but it has no row in the list now
  // followed.
  EXPECT_EQ(controller.song_row(), -1);
  // Row numbers now refer to the followed list, so this is song 11.
  controller.play_row(0);
  end_song();
  EXPECT_EQ(playing_url(), library.songs()[1].url);
  // Set while the last row plays, and taken into account when that song ends.
  library_pages.more = true;
  end_song();
  ASSERT_TRUE(library_pages.pending) << "the followed list's pages, not the search's";
  EXPECT_EQ(pages.requests, 0);
  testing::append_songs(library, 13, 13);
  library_pages.pending();
  EXPECT_EQ(playing_url(), library.songs()[2].url);
}

// Finds what the test hands it; each find is kept until answered.
struct FakeOtherServices : OtherServices {
  void find(const Song& song, const std::vector<Text>& tried,
            std::function<void(std::optional<Song>)> on_found) override {
    // The log keeps each search with the services already tried, so a test can check both what was
    // asked and how often.
    finds.push_back({song, tried});
    pending = std::move(on_found);
  }
  void cancel() override {
    ++cancels;
    pending = nullptr;
  }
  // Wraps the key in angle brackets, so a test can tell that a status line used this name and not
  // the bare key.
  Text service_name(const Text& type_key) const override { return "<" + type_key + ">"; }
  void answer(std::optional<Song> found) {
    ASSERT_TRUE(pending);
    // Moved out first, because the answer may lead to another failure and a new search that sets
    // pending again.
    auto on_found = std::move(pending);
    pending = nullptr;
    on_found(std::move(found));
  }
  struct Find {
    Song song;
    std::vector<Text> tried;
  };
  std::vector<Find> finds;
  std::function<void(std::optional<Song>)> pending;
  int cancels = 0;
};

// Replaces the list so that song 1 knows two copies elsewhere, one with lyrics of its own and one
// without, while songs 2 to 5 are added without copies and need a search when they fail.
class ServiceSwitchTest : public PlayerControllerTest {
 protected:
  ServiceSwitchTest() {
    list.clear();
    Song first = testing::song(1);
    first.alternatives = {{"kugou", "http://kugou.example/1.mp3", "[00:01]kugou"},
                          {"kuwo", "http://kuwo.example/1.mp3", ""}};
    list.append({first, testing::song(2), testing::song(3), testing::song(4), testing::song(5)}, 100);
    controller.set_other_services(&other);
  }
  Text switched_to(const Text& service) { return gbk("原地址无法播放，已换到 ") + "<" + service + ">"; }
  // Keeps the song's number but changes its service and address, as a search on another service
  // would return it.
  Song found_on(const Text& service, int n) {
    Song song = testing::song(n, "http://" + service + ".example/" + std::to_string(n) + ".mp3");
    song.service = service;
    return song;
  }
  FakeOtherServices other;
};

TEST_F(ServiceSwitchTest, AlternativesFirstThenASearchOfTheServicesNotTriedEachOnce) {
  controller.play_row(0);
  controller.failed(serial(), "404");
  // A known copy plays without a search. It takes its address and lyrics from the alternative and
  // its title from the row.
  EXPECT_EQ(playing_url(), "http://kugou.example/1.mp3");
  EXPECT_EQ(view.plays.back().song.lyrics, "[00:01]kugou") << "the copy's own lyrics";
  EXPECT_EQ(view.plays.back().song.title, "Song 1");
  controller.started(serial());
  EXPECT_EQ(view.status, switched_to("kugou"));

  // The copy breaks off later: the next alternative, then a search.
  controller.failed(serial(), "dropped");
  EXPECT_EQ(playing_url(), "http://kuwo.example/1.mp3");
  controller.failed(serial(), "404");
  ASSERT_EQ(other.finds.size(), 1u);
  EXPECT_EQ(other.finds[0].song.url, list.songs()[0].url) << "the row's song is looked for";
  // The row's own service comes first, then both alternatives, so the search can leave all three
  // out.
  EXPECT_EQ(other.finds[0].tried, (std::vector<Text>{"netease", "kugou", "kuwo"}));
  other.answer(found_on("qq", 1));
  EXPECT_EQ(playing_url(), "http://qq.example/1.mp3");
  controller.started(serial());
  EXPECT_EQ(view.status, switched_to("qq"));

  // Every service tried: the song is stepped over, never searched again.
  controller.failed(serial(), "404");
  EXPECT_EQ(other.finds.size(), 1u);
  // The found copy has failed too, and no second search is made for the same song; play moves to
  // row 1.
  EXPECT_EQ(playing_url(), list.songs()[1].url);
  EXPECT_EQ(view.shown_row, 1);
}

TEST_F(ServiceSwitchTest, NothingFoundStepsOverUpToThreeDeadSongsInARowThenStops) {
  controller.play_row(1);
  for (int dead = 1; dead <= 3; ++dead) {
    SCOPED_TRACE(dead);
    controller.failed(serial(), "gone");
    // On the second pass the search finds a copy, numbered 2 + 1 = 3, which is the song in row 2.
    other.answer(dead == 2 ? std::optional<Song>(found_on("qq", dead + 1)) : std::nullopt);
    if (dead == 2) {
      // A copy that fails too counts as one dead song, not two, and is not
      // searched for again.
      controller.failed(serial(), "gone");
      EXPECT_FALSE(other.pending);
    }
  }
  EXPECT_EQ(playing_url(), list.songs()[3].url) << "the third dead song in a row is the last tried";
  const std::size_t plays = view.plays.size();
  controller.failed(serial(), "gone");
  other.answer(std::nullopt);
  EXPECT_EQ(view.plays.size(), plays) << "stopped";
  EXPECT_EQ(view.status, gbk("无法播放：gone（连续 3 首无法播放，已停止）"));
  EXPECT_FALSE(controller.has_song());
}

TEST_F(ServiceSwitchTest, ASongThatSoundsResetsTheCountAndTheUsersOwnPlayDropsTheSearch) {
  controller.play_row(1);
  controller.failed(serial(), "gone");
  other.answer(std::nullopt);
  // Song 3 has sounded, so the dead song before it no longer counts. The two failures that follow,
  // in rows 2 and 3, are numbers one and two.
  controller.started(serial());  // song 3 sounds
  controller.failed(serial(), "gone");
  other.answer(std::nullopt);
  controller.failed(serial(), "gone");
  other.answer(std::nullopt);
  EXPECT_EQ(playing_url(), list.songs()[4].url) << "two dead after one that sounded: still going";

  controller.failed(serial(), "gone");
  ASSERT_TRUE(other.pending);
  controller.play_row(0);
  // A single cancel over the whole test: the first play had no search to drop.
  EXPECT_EQ(other.cancels, 1);
  EXPECT_EQ(playing_url(), list.songs()[0].url);
}

TEST_F(ServiceSwitchTest, ALateFindForASongNoLongerPlayingChangesNothing) {
  controller.play_row(1);
  controller.failed(serial(), "gone");
  // Copied, because the user's next play cancels the search and the fake then forgets its
  // callback. Calling the copy imitates an answer that was already on its way.
  auto stale = other.pending;  // a search whose answer comes after the user moved on
  controller.play_row(2);
  stale(found_on("qq", 2));
  EXPECT_EQ(playing_url(), list.songs()[2].url);
}

TEST_F(ServiceSwitchTest, SwitchedOffAFailureStopsPlayAsBefore) {
  // Song 1 still has its two alternatives in the list, but with no other services set they are not
  // tried either: the failure is shown and play stops.
  controller.set_other_services(nullptr);
  controller.play_row(0);
  controller.failed(serial(), "404");
  EXPECT_EQ(view.plays.size(), 1u);
  EXPECT_EQ(view.status, gbk("无法播放：404"));
  EXPECT_TRUE(other.finds.empty());
}

}  // namespace
}  // namespace lirova
