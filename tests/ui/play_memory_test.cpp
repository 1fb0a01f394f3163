/*
 * Checks that play survives a restart and that it can follow a list of the library. ProgramRun
 * wires the real UiLogic and LibrarySession to a fake window and fake downloads; results of the
 * library come back through InterfaceTurns, so a test has to run turns until they arrive. Building
 * a second ProgramRun over the same database path stands for the next start. Writes must be
 * settled before a run ends or before their result is read.
 */
#include "ui/play_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "library/library_history.h"
#include "support/fake_downloads.h"
#include "support/fake_window_system.h"
#include "support/interface_turns.h"
#include "support/no_feedback_store.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

Song song(const char* name) {
  return Song{name, "S", std::string("https://m.example/") + name + ".mp3", "", "netease"};
}

// One run of the program over the library in the folder: the logic with a
// fake window, and the library opened as after the first paint.
struct ProgramRun {
  // The sink and the library are set before Main loads and the library opens. The constructor
  // returns only once library_opened() has run, so a test can look at the restored queue and track
  // at once.
  explicit ProgramRun(const std::string& path) : library(path, turns.poster()) {
    ws.set_sink(&logic);
    logic.set_library(&library);
    ws.load_window(WindowId::Main);
    ws.add_row(logic.search_state(), {"1", "One", "A", "http://m.example/1.mp3"});
    ws.add_row(logic.search_state(), {"2", "Two", "B", "http://m.example/2.mp3"});
    ws.add_row(logic.search_state(), {"3", "Three", "C", "http://m.example/3.mp3"});
    bool opened = false;
    library.open([&](const LibraryOpened& o) {
      logic.library_opened(o);
      opened = true;
    });
    turns.run_until([&] { return opened; });
  }
  // Waits for the writes given so far.
  void settle() {
    // A write that changes nothing is given after the others; since writes finish in the order
    // given, its callback means the earlier ones are done.
    bool done = false;
    library.write([](Database&) { return 0; }, [&](int) { done = true; });
    turns.run_until([&] { return done; });
  }
  std::vector<Text> queue_titles() {
    std::vector<Text> titles;
    for (const QueuedSong& item : logic.play_queue().songs()) titles.push_back(item.song.title);
    return titles;
  }

  // The order of these members matters. UiLogic refers to the four before it, and the library uses
  // the poster of turns. Destruction runs backwards, so the library goes first, while the logic
  // and turns still exist.
  lirova::testing::InterfaceTurns turns;
  FakeWindowSystem ws;
  Settings settings;
  testing::NoFeedbackStore store;
  testing::FakeDownloads downloads;
  UiLogic logic{ws, settings, store, downloads};
  LibrarySession library;
};

TEST(PlayMemory, QueueSongPlayingAndItsPlaceSurviveARestartAndSpaceResumes) {
  lirova::testing::TempDir dir("lirova-memory");
  const std::string path = (dir / "library.db").string();
  {
    // The inner block ends this run, and with it closes its library, before the second run opens
    // the same file.
    ProgramRun run(path);
    run.ws.set_selection(mw::result_list, 1);
    run.ws.double_click(mw::result_list);
    run.ws.player_event(EventKind::PlayerStarted);
    run.logic.play_queue().append({song("q1"), song("q2")});
    // Added last but put at the front, which gives q0, q1, q2 as the order the second run must
    // restore.
    run.logic.play_queue().play_next({song("q0")});
    // The fake does not advance by itself, so the place is set by hand to 1 min 23 s. The clock
    // tick lets the logic take note of it, and settle() waits until it is stored.
    run.ws.player().position_ms = 83'000;
    run.ws.tick(mw::clock_timer);
    run.settle();
  }
  ProgramRun again(path);
  EXPECT_EQ(again.queue_titles(), (std::vector<Text>{"q0", "q1", "q2"}));
  ASSERT_FALSE(again.ws.player().tracks.empty());
  const FakeTrack& cued = again.ws.player().tracks.back();
  EXPECT_EQ(cued.url, "http://m.example/2.mp3");
  EXPECT_EQ(cued.cued_at_ms, 83'000);
  EXPECT_TRUE(again.logic.player().has_song());

  // Space resumes it; its end takes the queue first.
  again.ws.window_key(WindowId::Main, kSpaceKey);
  // One toggle means the restored track itself was resumed, not loaded a second time.
  EXPECT_EQ(again.ws.player().pause_toggles, 1);
  again.ws.player_event(EventKind::PlayerStarted);
  again.ws.player_event(EventKind::PlayerEnded);
  EXPECT_EQ(again.ws.player().tracks.back().url, "https://m.example/q0.mp3");
  EXPECT_EQ(again.queue_titles(), (std::vector<Text>{"q1", "q2"}));
  again.settle();

  // Every song that sounded is in the history, newest first.
  const auto history = again.library.read([](Database& db) { return history_page(db, 0, 10); });
  ASSERT_TRUE(history && history->ok());
  std::vector<Text> titles;
  for (const HistoryEntry& entry : *history->value) titles.push_back(entry.song.title);
  // Two is there once for each run that reported it as started. q0 was loaded after it but never
  // reported PlayerStarted, so it is not in the history.
  EXPECT_EQ(titles, (std::vector<Text>{"Two", "Two"}));
}

TEST(PlayMemory, ARowOfALibraryListPlaysAndPlayGoesOnInThatList) {
  lirova::testing::TempDir dir("lirova-memory");
  ProgramRun run((dir / "library.db").string());
  const auto list = run.library.read([](Database& db) { return *own_list(db, ListKind::Favourites).value; });
  ASSERT_TRUE(list);
  // The lambda holds list by reference, so list has to outlive the write. The wait for a track
  // below covers this, since f2 can only play after it was added.
  run.library.write([&](Database& db) {
    add_songs(db, *list, {song("f1"), song("f2"), song("f3")}, std::nullopt, Duplicates::Keep, 1);
  });
  // Rows count from zero, so 1 is f2. The track arrives in a later turn, hence the wait.
  run.logic.play_library_row(*list, 1);
  run.turns.run_until([&] { return !run.ws.player().tracks.empty(); });
  ASSERT_FALSE(run.ws.player().tracks.empty());
  EXPECT_EQ(run.ws.player().tracks.back().url, "https://m.example/f2.mp3");
  EXPECT_EQ(run.logic.followed_library_list(), list);
  run.ws.player_event(EventKind::PlayerStarted);
  run.ws.player_event(EventKind::PlayerEnded);
  EXPECT_EQ(run.ws.player().tracks.back().url, "https://m.example/f3.mp3");

  // A row of the results brings play back to them.
  run.ws.set_selection(mw::result_list, 0);
  run.ws.double_click(mw::result_list);
  run.ws.player_event(EventKind::PlayerStarted);
  run.ws.player_event(EventKind::PlayerEnded);
  EXPECT_EQ(run.ws.player().tracks.back().url, "http://m.example/2.mp3");
  // Playing a result row drops the followed list; otherwise the end of row 0 would not have led to
  // 2.mp3.
  EXPECT_FALSE(run.logic.followed_library_list());
}

}  // namespace
}  // namespace lirova::ui
