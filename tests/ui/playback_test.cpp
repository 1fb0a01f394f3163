/*
 * Drives Playback and download_selected() against a fake window and checks what reaches the
 * player, status line, clipboard, downloads and log. A test fills state.results, selects a row and
 * plays it, then sends player events that carry the serial of the newest track, which is how late
 * reports of an earlier song are told apart. PlaybackTest covers single plays and refusals over
 * three songs. PlayThroughTest uses five songs to follow what comes next in each mode.
 */
#include "ui/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/captured_diagnostics.h"
#include "support/fake_downloads.h"
#include "support/fake_window_system.h"
#include "ui/controls.h"

namespace lirova::ui {
namespace {

using namespace main_window;

// Builds the expected status line, singer before title, in GBK like the text of the window. The
// spaces, the one after the closing quote included, are part of the comparison.
Text now_playing(const char* singer, const char* title) {
  return gbk("“现在为您播放的是:  《") + gbk(singer) + gbk("》  的  《") + gbk(title) + gbk("》” ");
}

class PlaybackTest : public ::testing::Test {
 protected:
  // The list control is given the address of state.results before rows arrive, so both show the
  // same songs. Hiding the load-more button makes the last row a real end.
  void SetUp() override {
    ws.result_list().show_list(&state.results);
    ws.load_window(WindowId::Main);
    ws.set_visible(load_more_button, false);  // no further page to load
    list_three({});
  }
  // The three songs of the list, with these lyrics (missing ones empty).
  void list_three(const std::vector<Text>& lyrics) {
    // Rows beyond the given lyrics get an empty text: list_three({"a"}) gives row 0 the text "a"
    // and rows 1 and 2 none.
    const auto lyrics_of = [&](std::size_t row) { return row < lyrics.size() ? lyrics[row] : Text(); };
    // Clears first, so a test can call this again and still find the same songs at rows 0 to 2.
    relist({});
    ws.add_row(state, {"1", gbk("晴天"), gbk("周杰伦"), "http://music.example/qingtian.mp3"}, lyrics_of(0));
    ws.add_row(state, {"2", gbk("七里香"), gbk("周杰伦"), "https://music.example/qilixiang.m4a"}, lyrics_of(1));
    // The row without an address, used by the tests of play and download that must find nothing to
    // fetch.
    ws.add_row(state, {"3", gbk("无地址"), gbk("某人"), ""}, lyrics_of(2));
  }
  // Replaces the listed songs, as a new query would.
  void relist(const std::vector<FakeRow>& rows) {
    // The songs go before the control is told it was cleared, so it does not look at rows that are
    // about to vanish.
    state.results.clear();
    ws.result_list().show_cleared();
    for (const FakeRow& row : rows) ws.add_row(state, row);
  }
  int row_count() const { return static_cast<int>(state.results.size()); }

  // The newest track, whether it still sounds or not. A refused play adds no track, so this keeps
  // giving the address from before.
  Text playing_url() const { return ws.player().tracks.empty() ? Text() : ws.player().tracks.back().url; }
  // Stamps the event with the serial of the newest track, or 0 when there is none. To report on an
  // older track a test has to build the event itself.
  void event(EventKind kind) {
    handle_player_event(
        ws, playback,
        Event{kind, WindowId::Main, "播放器1", 0, ws.player().tracks.empty() ? 0 : ws.player().tracks.back().serial});
  }
  // The way a double-click or Enter takes. It copies the address to the clipboard, which play that
  // goes on by itself does not.
  void play_row(int row) {
    ws.set_selection(result_list, row);
    play_selected(ws, playback);
  }

  // The strip's mode, as the user chose it there.
  void choose_mode(PlayMode mode) {
    // The event carries no mode, so the player must hold the new one before the event is sent.
    ws.player().mode = mode;
    event(EventKind::PlayerModeChanged);
  }

  // Playback is built from ws, state and settings, so these are declared before it and outlive it.
  FakeWindowSystem ws;
  SearchState state;
  // A failure stops play here; switching service is tested with the
  // controller and in the real window.
  Settings settings = [] {
    Settings off;
    off.switch_service = "off";
    return off;
  }();
  testing::FakeDownloads downloads;
  Playback playback{ws, state, settings};
};

TEST_F(PlaybackTest, PlayStartsAtOnceAndNamesSingerThenTitleOnceTheSongSounds) {
  // A known text is put in the line first, so the check further down can show that play_row() left
  // it alone.
  ws.set_text(status_line, gbk("查询成功"));
  list_three({"[00:01.00]la"});
  play_row(0);

  ASSERT_EQ(ws.player().tracks.size(), 1u);
  const FakeTrack& track = ws.player().tracks[0];
  EXPECT_EQ(track.url, "http://music.example/qingtian.mp3");
  EXPECT_EQ(track.title, gbk("晴天"));
  EXPECT_EQ(track.singer, gbk("周杰伦"));
  EXPECT_EQ(track.lyrics, "[00:01.00]la");
  EXPECT_EQ(ws.clipboard_text(), "http://music.example/qingtian.mp3");
  EXPECT_EQ(state.selected_url, "http://music.example/qingtian.mp3");
  EXPECT_EQ(ws.text(status_line), gbk("查询成功")) << "the line changes only once the song sounds";

  event(EventKind::PlayerStarted);
  EXPECT_EQ(ws.text(status_line), now_playing("周杰伦", "晴天"));
}

TEST_F(PlaybackTest, TheLineOfTheSongBeforeGoesAtOnceAndLateReportsOfItChangeNothing) {
  play_row(0);
  event(EventKind::PlayerStarted);
  // Taken before the second play, because back() then gives the new track.
  const int first_serial = ws.player().tracks.back().serial;
  play_row(1);
  EXPECT_EQ(ws.text(status_line), "") << "the previous song's name does not stay while the next loads";
  EXPECT_EQ(ws.clipboard_text(), "https://music.example/qilixiang.m4a");
  // Sent with the serial of the first song while the second is loading. Without the comparison of
  // serials it would put a name in the line too early.
  handle_player_event(ws, playback, {EventKind::PlayerStarted, WindowId::Main, "播放器1", 0, first_serial});
  EXPECT_EQ(ws.text(status_line), "");
  handle_player_event(ws, playback, {EventKind::PlayerEnded, WindowId::Main, "播放器1", 0, first_serial});
  // Two tracks are the two plays above. Had the late end been accepted, play would have moved on
  // to another row and this count or the next name would differ.
  EXPECT_EQ(ws.player().tracks.size(), 2u) << "the end of a song no longer playing moves nothing";
  event(EventKind::PlayerStarted);
  EXPECT_EQ(ws.text(status_line), now_playing("周杰伦", "七里香"));
}

TEST_F(PlaybackTest, AFailingStreamReplacesTheLineWithTheError) {
  play_row(0);
  // The event has no room for the reason, so the player must hold it before the failure is
  // reported.
  ws.player().error = "Could not open resource";
  event(EventKind::PlayerFailed);
  EXPECT_EQ(ws.text(status_line), gbk("无法播放：") + "Could not open resource");
  event(EventKind::PlayerStarted);  // a late report of the failed song
  EXPECT_EQ(ws.text(status_line), gbk("无法播放：") + "Could not open resource") << "never both";
}

TEST_F(PlaybackTest, PlayWithoutAnAddressDoesNothing) {
  // No selection, the row with an empty address, and a row beyond the end of the list.
  for (int row : {-1, 2, 7}) {
    SCOPED_TRACE(row);
    // Marker values are set again for each row, so a change by an earlier row cannot hide one by a
    // later row.
    ws.clipboard().set_text("earlier");
    ws.set_text(status_line, gbk("查询成功"));
    state.selected_url = "http://earlier/";
    play_row(row);

    EXPECT_EQ(ws.clipboard_text(), "earlier");
    EXPECT_TRUE(ws.player().tracks.empty());
    EXPECT_EQ(state.selected_url, "http://earlier/");
    EXPECT_EQ(ws.text(status_line), gbk("查询成功"));
  }
}

TEST_F(PlaybackTest, AddressesOtherThanHttpAreNotPlayed) {
  // No PlayerStarted is sent yet. That leaves a line waiting for this song, which the refusals
  // below have to cancel.
  play_row(0);  // its now-playing line is still to come
  for (const char* url : {"file:///etc/passwd", "ftp://music.example/a.mp3", "javascript:alert(1)", "rtsp://x/y"}) {
    SCOPED_TRACE(url);
    ws.add_row(state, {"9", gbk("歌"), gbk("人"), url});
    // Rows pile up over the loop: the first address is at row 3, the next at row 4, and so on. The
    // last row is the one just added.
    play_row(row_count() - 1);

    EXPECT_EQ(playing_url(), "http://music.example/qingtian.mp3");
    EXPECT_EQ(ws.clipboard_text(), "http://music.example/qingtian.mp3");
    EXPECT_EQ(state.selected_url, "http://music.example/qingtian.mp3");
    // A refusal speaks only through the status line; track, clipboard and selected_url stay those
    // of the earlier play.
    EXPECT_EQ(ws.text(status_line), gbk("无法播放：不支持的歌曲地址"));
  }
  event(EventKind::PlayerStarted);
  EXPECT_EQ(ws.text(status_line), gbk("无法播放：不支持的歌曲地址"))
      << "the earlier play's line does not cover the refusal";
}

TEST_F(PlaybackTest, RefusedAddressesAreLoggedByTheirScheme) {
  testing::CapturedDiagnostics captured;
  ws.add_row(state, {"9", gbk("歌"), gbk("人"), "data:audio/mpeg;base64,AAAA"});
  // This also leaves row 3 selected, so the download that follows works on the same address.
  play_row(3);
  download_selected(ws, state, downloads);
  // Only the scheme is named and the rest becomes "...", so the content of a data: address does
  // not get into the log. Play and download share the wording but write to their own areas.
  const std::string said = "refused: data:... is not an http or https address";
  EXPECT_EQ(captured.lines(diagnostics::Area::Play), std::vector<std::string>{said});
  EXPECT_EQ(captured.lines(diagnostics::Area::Download), std::vector<std::string>{said});
}

TEST_F(PlaybackTest, DownloadHandsTheSelectedSongToTheDownloadsAsABatchOfOne) {
  list_three({gbk("[00:01.00]第一行"), gbk("[00:02.00]窗外的麻雀")});
  // Row 1 has lyrics that differ from those of row 0, so taking the wrong row would show.
  ws.set_selection(result_list, 1);
  download_selected(ws, state, downloads);

  ASSERT_EQ(downloads.batches().size(), 1u);
  ASSERT_EQ(downloads.batches()[0].size(), 1u);
  const Song& song = downloads.batches()[0][0];
  EXPECT_EQ(song.url, "https://music.example/qilixiang.m4a");
  EXPECT_EQ(song.title, gbk("七里香"));
  EXPECT_EQ(song.singer, gbk("周杰伦"));
  EXPECT_EQ(song.lyrics, gbk("[00:02.00]窗外的麻雀")) << "the lyrics of the selected row";
  EXPECT_EQ(state.selected_url, "https://music.example/qilixiang.m4a");
  EXPECT_TRUE(ws.message_boxes().empty());

  list_three({gbk("[00:01.00]第一行")});  // a song without lyrics
  ws.set_selection(result_list, 1);
  download_selected(ws, state, downloads);
  ASSERT_EQ(downloads.batches().size(), 2u);
  // Row 1 now has no lyrics. An empty text shows that nothing is carried over from the first
  // batch.
  EXPECT_EQ(downloads.batches()[1].at(0).lyrics, "");
}

TEST_F(PlaybackTest, DownloadWithoutAnAddressAsksForASong) {
  for (int row : {-1, 2}) {
    SCOPED_TRACE(row);
    state.selected_url = "http://earlier/";
    ws.set_selection(result_list, row);
    download_selected(ws, state, downloads);
    EXPECT_EQ(ws.message_boxes().back(), gbk("请选择要下载的歌曲！"));
    // Here download differs from play: with no address to use it clears selected_url, while play
    // leaves the earlier one.
    EXPECT_EQ(state.selected_url, "");
  }
  EXPECT_TRUE(downloads.batches().empty());
}

TEST_F(PlaybackTest, DownloadRefusesAddressesOtherThanHttp) {
  for (const char* url : {"file:///home/user/.ssh/id_rsa", "ftp://x/a.mp3", "data:audio/mpeg;base64,AAAA"}) {
    SCOPED_TRACE(url);
    ws.add_row(state, {"9", gbk("歌"), gbk("人"), url});
    ws.set_selection(result_list, row_count() - 1);
    download_selected(ws, state, downloads);
    // Reported in a message box, where play uses the status line.
    EXPECT_EQ(ws.message_boxes().back(), gbk("无法下载：不支持的歌曲地址"));
  }
  EXPECT_TRUE(downloads.batches().empty());
}

class PlayThroughTest : public PlaybackTest {
 protected:
  // Replaces the base set-up instead of calling it, so the list holds only the five songs.
  void SetUp() override {
    ws.result_list().show_list(&state.results);
    ws.load_window(WindowId::Main);
    ws.set_visible(load_more_button, false);  // no further page to load
    relist(five_songs());
  }
  static std::vector<FakeRow> five_songs() {
    std::vector<FakeRow> rows;
    for (int n = 1; n <= 5; ++n)
      rows.push_back(
          {std::to_string(n), "Song " + std::to_string(n), "Singer", "http://m.example/" + std::to_string(n) + ".mp3"});
    return rows;
  }
  // Found by address, which works because the addresses here are all different. It gives -1 when
  // no track was started or the song is no longer listed.
  int playing_row() const {
    const Text url = playing_url();
    for (int row = 0; row < row_count(); ++row)
      if (state.results.at(row)->url == url) return row;
    return -1;
  }
  // Both events use the newest track. The end may load the next song at once, so a second call
  // then ends that one.
  void end_song() {
    event(EventKind::PlayerStarted);
    event(EventKind::PlayerEnded);
  }
};

TEST_F(PlayThroughTest, InListOrderTheNextRowPlaysWithoutTouchingTheClipboardAndPlayStopsAfterTheLast) {
  play_row(2);
  // Set after play_row(), which copied an address itself. From here on only automatic play could
  // overwrite it.
  ws.clipboard().set_text("the user's own");
  end_song();
  EXPECT_EQ(playing_row(), 3);
  EXPECT_EQ(ws.result_list().selected_row(), 3) << "the list shows what plays";
  EXPECT_EQ(state.selected_url, "http://m.example/4.mp3");
  event(EventKind::PlayerStarted);
  EXPECT_EQ(ws.text(status_line), gbk("“现在为您播放的是:  《Singer》  的  《Song 4》” "));
  end_song();
  EXPECT_EQ(playing_row(), 4);
  end_song();
  // Rows 2, 3 and 4 make three tracks; the end of row 4 adds none.
  EXPECT_EQ(ws.player().tracks.size(), 3u) << "no load-more button: play stops after the last row";
  EXPECT_EQ(ws.clipboard_text(), "the user's own");
}

TEST_F(PlayThroughTest, RowsThatCannotPlayAreSteppedOver) {
  std::vector<FakeRow> rows = five_songs();
  // Field 3 of a row is its address. Row 1 has none and row 2 has one that is refused, so the end
  // of row 0 leads straight to row 3.
  rows[1][3] = "";
  rows[2][3] = "file:///etc/passwd";
  relist(rows);
  play_row(0);
  end_song();
  EXPECT_EQ(playing_row(), 3);
}

TEST_F(PlayThroughTest, NextAndPreviousWalkTheListAndTellTheStripWhatIsThere) {
  // Has the controller work out again whether there is a song before and after, which is what
  // has_previous and has_next on the strip show.
  playback.controller().list_changed();
  EXPECT_FALSE(ws.player().has_previous);
  play_row(0);
  playback.controller().list_changed();
  EXPECT_FALSE(ws.player().has_previous);
  EXPECT_TRUE(ws.player().has_next);
  // From row 0, two steps forward reach row 2, and the step back below reaches row 1.
  event(EventKind::PlayerNext);
  event(EventKind::PlayerNext);
  EXPECT_EQ(playing_row(), 2);
  event(EventKind::PlayerPrevious);
  EXPECT_EQ(playing_row(), 1);
  play_row(4);
  playback.controller().list_changed();
  EXPECT_TRUE(ws.player().has_previous);
  EXPECT_FALSE(ws.player().has_next);
  event(EventKind::PlayerNext);
  EXPECT_EQ(playing_row(), 4) << "nothing after the last row";
}

TEST_F(PlayThroughTest, RepeatOnePlaysTheSongAgainButNextStillSkips) {
  choose_mode(PlayMode::RepeatOne);
  play_row(1);
  end_song();
  end_song();
  // One play by hand and two repeats. Repeating applies to the end of a song only, so PlayerNext
  // below goes on to row 2.
  EXPECT_EQ(ws.player().tracks.size(), 3u);
  EXPECT_EQ(playing_row(), 1);
  EXPECT_NE(ws.player().tracks[1].serial, ws.player().tracks[2].serial) << "each time a track of its own";
  event(EventKind::PlayerNext);
  EXPECT_EQ(playing_row(), 2);
}

TEST_F(PlayThroughTest, ShufflePlaysEveryRowOnceThenStopsAndPreviousGoesBack) {
  choose_mode(PlayMode::Shuffle);
  play_row(2);
  // One more end than there are rows. Four of them bring the other rows, the fifth finds none
  // left, and the sixth must not start anything either.
  for (int i = 0; i < 6; ++i) end_song();
  std::vector<int> order;
  std::set<Text> urls;
  for (const FakeTrack& track : ws.player().tracks) urls.insert(track.url);
  ASSERT_EQ(ws.player().tracks.size(), 5u);
  EXPECT_EQ(urls.size(), 5u) << "no row twice before every row has played";
  playback.controller().list_changed();
  EXPECT_FALSE(ws.player().has_next);
  EXPECT_TRUE(ws.player().has_previous);

  // Copied before the event, because going back adds a track of its own and playing_url() reads
  // the newest.
  const Text fourth = ws.player().tracks[3].url;
  event(EventKind::PlayerPrevious);
  EXPECT_EQ(playing_url(), fourth);
}

// The strip is told the song that follows, and that song is the one that
// then plays, shuffle's random draw too.
TEST_F(PlayThroughTest, TheStripReadiesTheSongThatThenPlays) {
  choose_mode(PlayMode::Shuffle);
  play_row(0);
  // Row 0 plays already, so four ends use up the other four rows and nothing is left to ready.
  for (int i = 0; i < 4; ++i) {
    // Copied before the song ends, since the strip is told the following song as soon as the next
    // one starts.
    const Text readied = ws.player().prepared_url;
    ASSERT_FALSE(readied.empty());
    end_song();
    EXPECT_EQ(playing_url(), readied);
  }
  EXPECT_EQ(ws.player().prepared_url, "") << "every row played";
}

TEST_F(PlayThroughTest, AListReplacedWhileASongPlaysGoesOnFromItsFirstRow) {
  play_row(3);
  // The song that plays is in no row of the new list. Counting on from its old row 3 would look
  // for row 4 and find nothing, so play starts at the top.
  relist({{"1", "Other", "Singer", "http://m.example/other.mp3"}});
  end_song();
  EXPECT_EQ(playing_url(), "http://m.example/other.mp3");
}

TEST_F(PlayThroughTest, PlayPauseWithNothingPlayingPlaysTheSelectedRowOrElseTheFirst) {
  event(EventKind::PlayerPlayPause);
  EXPECT_EQ(playing_row(), 0);
  EXPECT_EQ(ws.result_list().selected_row(), 0) << "the list shows what plays";
  EXPECT_EQ(ws.clipboard_text(), "") << "only a double-click or Enter copies the address";
  event(EventKind::PlayerPlayPause);
  // The same button now acts on the track that is there: one toggle, and still a single track.
  EXPECT_EQ(ws.player().pause_toggles, 1) << "a song is there: it pauses";
  EXPECT_EQ(ws.player().tracks.size(), 1u);

  // The list's last song ended, then a new search: the new list plays, not the old song.
  play_row(4);
  end_song();
  relist({{"1", "New", "Singer", "http://m.example/new1.mp3"}, {"2", "Newer", "Singer", "http://m.example/new2.mp3"}});
  ws.set_selection(result_list, 1);
  event(EventKind::PlayerPlayPause);
  EXPECT_EQ(playing_url(), "http://m.example/new2.mp3");
  // Still the one toggle from above: the button did not wake the song that had ended but started
  // the selected row.
  EXPECT_EQ(ws.player().pause_toggles, 1);
}

}  // namespace
}  // namespace lirova::ui
