// The "我的" view through UiLogic, against the in-memory window system and a
// real library in a temporary folder: opening it, the lists, the filter,
// several rows at once, removal and undo, and the tabs that bring the search
// results back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/library_history.h"
#include "library/library_lists.h"
#include "library/library_session.h"
#include "support/fake_downloads.h"
#include "support/fake_search_client.h"
#include "support/fake_window_system.h"
#include "support/interface_turns.h"
#include "support/no_feedback_store.h"
#include "support/test_files.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;
namespace mp = menu_popup;
using testing::FakeSearchClient;

// Title and singer are converted to GBK like all texts the window shows; the address is passed on
// unchanged.
Song song(const char* title, const char* singer, const char* url) {
  return Song{gbk(title), gbk(singer), url, "", "qq"};
}

class LibraryViewTest : public ::testing::Test {
 protected:
  // The logic gets its library and the window system its sink before the main window loads.
  // Opening the session is asynchronous, so the turns run until it reports ready, and only then is
  // the list written.
  void SetUp() override {
    logic.set_library(&session);
    ws.set_sink(&logic);
    ws.load_window(WindowId::Main);
    session.open({});
    ASSERT_TRUE(turns.run_until([&] { return session.ready(); }));
    session.write([this](Database& db) {
      // The id is assigned inside the write, so mine is valid only once settle() has returned. The
      // result is dereferenced unchecked: a list that could not be created would break the setup.
      const ListId list = mine = *create_list(db, gbk("夜里听"), 1).value;
      add_songs(
          db, list,
          {song("晴天", "周杰伦", "http://music.example/1.mp3"), song("七里香", "周杰伦", "http://music.example/2.mp3"),
           song("Qing Ge", "Band", "http://music.example/3.mp3")},
          std::nullopt, Duplicates::Keep, 1);
    });
    settle();
  }
  // Every write given so far is done and its answer in.
  void settle() {
    bool done = false;
    // An empty write queued behind the others. Its answer tells that the earlier ones are done,
    // which relies on the session taking writes in order.
    session.write([](Database&) { return 0; }, [&](int) { done = true; });
    // A failed ASSERT leaves only this helper; the calling test goes on and fails in its own
    // checks.
    ASSERT_TRUE(turns.run_until([&] { return done; }));
  }
  // Takes the index in the side list: at the start 0 is 我喜欢, 1 is 夜里听, 2 the history, 3 the queue
  // and 4 the downloads. A new list shifts those after it. Setting chosen alone tells the logic
  // nothing; the fired event does.
  void open_list(int entry) {
    ws.window_key(WindowId::Main, kLibraryKey);
    ws.library().chosen = entry;
    ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  }
  void select(std::vector<std::size_t> rows) { ws.library().select_rows(rows); }
  // Takes the entry of the song menu with this text (and of its submenu).
  void pick(std::vector<int> choices) {
    // One choice for each menu level: {2} takes the third entry, {3, 2} the fourth and then the
    // third of its submenu.
    ws.choices = std::move(choices);
    ws.fire(Event{EventKind::ContextMenu, WindowId::Main, mw::library_songs.name});
    settle();
  }
  // The selected rows dragged and dropped before this row.
  void drop_before(int row) {
    ws.fire(Event{EventKind::RowsDropped, WindowId::Main, mw::library_songs.name, 0, 0, row});
    settle();
  }
  void filter(const Text& needle) {
    // The text has to be in the box before the event is fired, as the event carries only the name
    // of the box.
    ws.set_text(mw::library_filter, needle);
    ws.fire(Event{EventKind::TextChanged, WindowId::Main, mw::library_filter.name});
  }
  // A change made elsewhere (another view, the player), then heard here.
  template <class Work>
  void change_elsewhere(Work work, LibrarySession::Change change) {
    // Goes straight to the session, past the view. The write is settled before the change is
    // announced, so the view reads the new data when it hears of it.
    session.write(std::move(work));
    settle();
    session.announce(change);
  }
  // Asking for the titles also makes the table paint its rows; the refresh test calls it once for
  // that effect alone.
  std::vector<Text> titles() { return ws.library().titles(); }
  Text status() const { return ws.text(mw::status_line); }

  // The order of the members matters: the folder comes before the session that keeps its file
  // there, and the logic comes last because it refers to nearly everything above. Destruction runs
  // the other way round, so the logic goes first.
  lirova::testing::TempDir dir{"lirova-library-view"};
  ListId mine = 0;  // 夜里听
  lirova::testing::InterfaceTurns turns;
  LibrarySession session{(dir.path() / "library.db").string(), turns.poster()};
  Settings settings;
  FakeWindowSystem ws{settings};
  FakeSearchClient client{ws};
  lirova::testing::NoFeedbackStore store;
  lirova::testing::FakeDownloads downloads;
  UiLogic logic{ws, settings, store, downloads, &client};
};

TEST_F(LibraryViewTest, OpensInTheListAreaAndTheTabOfTheServiceBringsTheResultsBackUnchanged) {
  // Gives the results a row and a visible button to load more, so that there is a state to hide
  // and to bring back.
  ws.add_row(logic.search_state(), {"1", gbk("稻香"), gbk("周杰伦"), "http://music.example/r.mp3"});
  ws.set_visible(mw::load_more_button, true);
  logic.search_state().more_expected = true;
  EXPECT_FALSE(ws.control(mw::library_songs).visible);

  ws.window_key(WindowId::Main, kLibraryKey);
  EXPECT_FALSE(ws.control(mw::result_list).visible);
  EXPECT_FALSE(ws.control(mw::load_more_button).visible);
  EXPECT_TRUE(ws.control(mw::library_entries).visible);
  EXPECT_TRUE(ws.control(mw::library_songs).visible);
  // Each entry shows its number of songs in brackets, except the downloads, which have none.
  EXPECT_EQ(ws.library().entries, (std::vector<Text>{gbk("我喜欢 (0)"), gbk("夜里听 (3)"), gbk("播放历史 (0)"),
                                                     gbk("播放队列 (0)"), gbk("下载")}));
  ws.library().chosen = 1;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("晴天"), gbk("七里香"), "Qing Ge"}));

  ws.press(mw::netease_tab);
  EXPECT_TRUE(ws.control(mw::result_list).visible);
  EXPECT_TRUE(ws.control(mw::load_more_button).visible);
  EXPECT_FALSE(ws.control(mw::library_songs).visible);
  // The same single row as before the library was opened.
  ASSERT_EQ(ws.rows(mw::result_list).size(), 1u);
  EXPECT_EQ(ws.rows(mw::result_list)[0][1], gbk("稻香"));
}

TEST_F(LibraryViewTest, TheMenuPopupHasAFifthButtonThatOpensIt) {
  ws.click(mw::menu_button);
  ws.click(mp::library_button);
  EXPECT_FALSE(ws.window_exists(WindowId::MenuPopup));
  EXPECT_TRUE(logic.library_shown());
}

TEST_F(LibraryViewTest, TheFilterFindsTitlesAndSingersInAnyCase) {
  open_list(1);
  for (const auto& [needle, expected] :
       std::vector<std::pair<Text, std::vector<Text>>>{{"qing", {"Qing Ge"}},
                                                       {gbk("周杰"), {gbk("晴天"), gbk("七里香")}},
                                                       {"BAND", {"Qing Ge"}},
                                                       {"", {gbk("晴天"), gbk("七里香"), "Qing Ge"}}}) {
    // Each needle replaces the one before. "qing" matches a title in another case, 周杰 is part of a
    // singer's name and finds two songs, "BAND" matches a singer, and the empty needle brings all
    // three back.
    filter(needle);
    EXPECT_EQ(titles(), expected) << needle;
  }
}

TEST_F(LibraryViewTest, SeveralRowsGoInOneStepAndCtrlZBringsThemBackInPlace) {
  open_list(1);
  // Two rows that are not adjacent, so that undo has to restore two separate places.
  select({0, 2});
  ws.key(mw::library_songs, kDeleteKey);
  settle();
  EXPECT_EQ(titles(), std::vector<Text>{gbk("七里香")});
  EXPECT_EQ(ws.library().entries[1], gbk("夜里听 (1)"));
  EXPECT_NE(status().find(gbk("已删除 2 首")), std::string::npos);
  // One undo covers both rows. They must return to places 0 and 2 and not to the end of the list.
  ws.window_key(WindowId::Main, kUndoKey);
  settle();
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("晴天"), gbk("七里香"), "Qing Ge"}));
}

TEST_F(LibraryViewTest, CtrlDownAndUpMoveTheSelectedRowsAndKeepThemSelected) {
  open_list(1);
  select({0});
  ws.window_key(WindowId::Main, kMoveDownKey);
  settle();
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("七里香"), gbk("晴天"), "Qing Ge"}));
  // The selection went along to row 1, which is why the next key moves the same song back up
  // without a new selection.
  EXPECT_EQ(ws.library().selection, std::vector<std::size_t>{1});
  ws.window_key(WindowId::Main, kMoveUpKey);
  settle();
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("晴天"), gbk("七里香"), "Qing Ge"}));
}

TEST_F(LibraryViewTest, DroppedRowsMoveTogetherWhereTheyFellAndStaySelected) {
  open_list(1);
  EXPECT_TRUE(ws.library().movable);
  struct Case {
    std::vector<std::size_t> dragged;
    int before;
    std::vector<Text> order;
    std::vector<std::size_t> selected;
  };
  // Traced from a, b, c: row 0 before 3 gives b, c, a. Rows 0 and 2 (b and a) before row 1 give b,
  // a, c. Rows 1 and 2 (a and c) before row 0 give a, c, b. In the last case the target row is
  // itself dragged, and the order stays a, c, b.
  const Text a = gbk("晴天"), b = gbk("七里香"), c = "Qing Ge";
  // Each case starts from the order the one before it left.
  for (const Case& drop : std::vector<Case>{{{0}, 3, {b, c, a}, {2}},           // after the last row
                                            {{0, 2}, 1, {b, a, c}, {0, 1}},     // two apart, brought together
                                            {{1, 2}, 0, {a, c, b}, {0, 1}},     // to the top
                                            {{0, 1}, 1, {a, c, b}, {0, 1}}}) {  // where they stand: no change
    select(drop.dragged);
    drop_before(drop.before);
    EXPECT_EQ(titles(), drop.order) << drop.before;
    EXPECT_EQ(ws.library().selection, drop.selected) << drop.before;
  }
  // The order is the library's, not the view's.
  const auto stored = session.read([this](Database& db) { return list_page(db, mine, 0, 10); });
  // Two things can be absent, the read itself and the value in its result, so both are checked
  // before use.
  ASSERT_TRUE(stored && stored->value);
  // The last order is a, c, b, so place 1 holds c; in the order the setup wrote, it was at place
  // 2.
  EXPECT_EQ((*stored->value)[1].song.title, c);
}

TEST_F(LibraryViewTest, RowsMoveInTheQueueButNotInTheHistoryNorWhileFiltered) {
  // Goes into the queue directly, not through the library; the queue is entry 3 of the side list.
  logic.play_queue().append({song("A", "x", "http://q.example/a.mp3"), song("B", "x", "http://q.example/b.mp3")});
  open_list(3);
  EXPECT_TRUE(ws.library().movable);
  select({0});
  // With two rows, 2 means after the last one.
  drop_before(2);
  EXPECT_EQ(titles(), (std::vector<Text>{"B", "A"}));
  // Dropping has reordered the queue itself, not just the rows shown.
  EXPECT_EQ(logic.play_queue().songs()[0].song.title, "B");

  // Gives the history a song, so that it is refused as a place for moving while it has a row.
  change_elsewhere([](Database& db) { record_played(db, song("H", "x", "http://h.example/1.mp3"), 1); },
                   LibrarySession::Change::History);
  ws.library().chosen = 2;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  EXPECT_FALSE(ws.library().movable);

  ws.library().chosen = 1;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  filter(gbk("周杰"));
  EXPECT_FALSE(ws.library().movable);
  // Row 1 of the filtered view is 七里香. Had the drop counted, it would stand first once the filter
  // is cleared.
  select({1});
  drop_before(0);  // a filtered view has no places to move to
  filter("");
  EXPECT_TRUE(ws.library().movable);
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("晴天"), gbk("七里香"), "Qing Ge"}));
}

TEST_F(LibraryViewTest, ARefreshKeepsTheSelectedSongsSelectedAndTheViewWhereItWas) {
  open_list(1);
  // Another list changed: the same rows stay.
  select({1});
  ws.library().top = 1;
  // Adds a song to 我喜欢 while 夜里听 is shown: a count in the side list changes, but selection,
  // current row and scroll position must not.
  change_elsewhere([](Database& db) { set_favourite(db, song("X", "y", "http://f.example/x.mp3"), true, 1); },
                   LibrarySession::Change::Lists);
  EXPECT_EQ(ws.library().entries[0], gbk("我喜欢 (1)"));
  EXPECT_EQ(ws.library().selection, std::vector<std::size_t>{1});
  EXPECT_EQ(ws.library().current, std::optional<std::size_t>(1));
  EXPECT_EQ(ws.library().top, 1u);
  // A row above went: the selected song is found where it moved, the view stays.
  select({2});
  titles();  // the table paints them
  // Takes out the first row, so the selected song moves from row 2 to row 1 and the selection has
  // to follow it.
  change_elsewhere([this](Database& db) { remove_items(db, mine, {RowItem{0, 1}}); }, LibrarySession::Change::Lists);
  EXPECT_EQ(titles(), (std::vector<Text>{gbk("七里香"), "Qing Ge"}));
  EXPECT_EQ(ws.library().selection, std::vector<std::size_t>{1});
  EXPECT_EQ(ws.library().top, 1u);

  // The history grows at its top as songs play: the selected entries, and the
  // one at the top of a scrolled view, move down with their songs.
  for (const char* name : {"H1", "H2", "H3"})
    change_elsewhere([name](Database& db) { record_played(db, song(name, "x", "http://h.example/1.mp3"), 1); },
                     LibrarySession::Change::History);
  ws.library().chosen = 2;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  // Newest first. The three songs share one address, yet each play has a row of its own.
  EXPECT_EQ(titles(), (std::vector<Text>{"H3", "H2", "H1"}));
  // H2 and H1 are selected and H2 is the top row. H4 pushes all of them down by one, so the
  // selection becomes 2 and 3 and the top becomes 2.
  select({1, 2});
  ws.library().top = 1;
  change_elsewhere([](Database& db) { record_played(db, song("H4", "x", "http://h.example/1.mp3"), 1); },
                   LibrarySession::Change::History);
  EXPECT_EQ(titles(), (std::vector<Text>{"H4", "H3", "H2", "H1"}));
  EXPECT_EQ(ws.library().selection, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(ws.library().top, 2u);
  // At the top, the view stays there to show the newest.
  ws.library().top = 0;
  change_elsewhere([](Database& db) { record_played(db, song("H5", "x", "http://h.example/1.mp3"), 1); },
                   LibrarySession::Change::History);
  EXPECT_EQ(ws.library().top, 0u);
  // The selected songs still move down by one when the view itself stays at the top.
  EXPECT_EQ(ws.library().selection, (std::vector<std::size_t>{3, 4}));

  // Another entry starts afresh.
  ws.library().chosen = 1;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  EXPECT_TRUE(ws.library().selection.empty());
  EXPECT_EQ(ws.library().top, 0u);
}

TEST_F(LibraryViewTest, TheSongMenuKeepsSongsInANewListAndQueuesThem) {
  open_list(1);
  select({0, 1});
  // 收藏到… (the fourth entry), then 新建列表… after 我喜欢 and 夜里听.
  ws.texts = {gbk("周末")};
  pick({3, 2});
  EXPECT_EQ(ws.menus().back(), (std::vector<Text>{gbk("我喜欢"), gbk("夜里听"), gbk("新建列表…")}));
  // The new list stands after 夜里听 at index 2 and has both songs. The shown list is still 夜里听, so
  // row 2 in the next step is Qing Ge.
  EXPECT_EQ(ws.library().entries[2], gbk("周末 (2)"));
  select({2});
  pick({2});  // 添加到播放队列
  select({0});
  pick({1});  // 下一首播放
  ASSERT_EQ(logic.play_queue().size(), 2u);
  // Qing Ge was queued first, yet 晴天 stands before it because it was added as the next to play.
  EXPECT_EQ(logic.play_queue().songs()[0].song.title, gbk("晴天"));
  EXPECT_EQ(logic.play_queue().songs()[1].song.title, "Qing Ge");
}

TEST_F(LibraryViewTest, ExportThenImportReportsTakenSkippedAndRefused) {
  open_list(1);
  const std::string file = (dir.path() / "list.m3u8").string();
  ws.files = {file};
  ws.choices = {5};  // 新建列表…, 重命名…, 删除列表, 删除重复歌曲, 导入…, 导出…
  ws.fire(Event{EventKind::ContextMenu, WindowId::Main, mw::library_entries.name});
  settle();
  EXPECT_EQ(status(), gbk("已导出 3 首"));
  // Appends one entry with a file address to the three exported songs, so that the import meets
  // something to refuse as well as songs it already has.
  std::ofstream(file, std::ios::app) << "#EXTINF:-1,x - y\nfile:///etc/passwd\n";
  ws.files = {file};
  ws.choices = {4};
  ws.fire(Event{EventKind::ContextMenu, WindowId::Main, mw::library_entries.name});
  settle();
  // The import goes into the list the file came from: its three songs are there already and are
  // skipped, and the file address is counted apart as refused.
  EXPECT_EQ(status(), gbk("导入 0 首，跳过 3 首，拒绝 1 首"));
}

TEST_F(LibraryViewTest, CtrlJOpensItAtDownloadsWhoseViewTakesTheSongsPlaceUntilAnotherEntryOrATab) {
  using Place = Downloads::ViewPlace;
  ws.window_key(WindowId::Main, kDownloadsKey);
  ASSERT_TRUE(logic.library_shown());
  EXPECT_EQ(ws.library().entries.back(), gbk("下载"));
  // The downloads are the last entry, so the index is taken from the length and holds however many
  // lists there are.
  EXPECT_EQ(ws.library().chosen, static_cast<int>(ws.library().entries.size()) - 1);
  EXPECT_TRUE(ws.control(mw::downloads_area).visible);
  EXPECT_FALSE(ws.control(mw::library_songs).visible);
  EXPECT_FALSE(ws.control(mw::library_filter).visible);
  EXPECT_TRUE(ws.has_focus(mw::downloads_area));
  EXPECT_EQ(downloads.views(), std::vector<Place>{Place::ListArea});

  ws.library().chosen = 1;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  EXPECT_FALSE(ws.control(mw::downloads_area).visible);
  EXPECT_TRUE(ws.control(mw::library_songs).visible);
  EXPECT_TRUE(ws.control(mw::library_filter).visible);
  EXPECT_EQ(titles().size(), 3u);

  // Chosen again from the side list, then left for the results.
  ws.library().chosen = static_cast<int>(ws.library().entries.size()) - 1;
  ws.fire(Event{EventKind::Chosen, WindowId::Main, mw::library_entries.name});
  EXPECT_TRUE(ws.control(mw::downloads_area).visible);
  // The record grows by one each time the view is opened, so choosing the entry again must have
  // asked for it a second time.
  EXPECT_EQ(downloads.views(), (std::vector<Place>{Place::ListArea, Place::ListArea}));
  ws.press(mw::netease_tab);
  EXPECT_TRUE(ws.control(mw::result_list).visible);
  EXPECT_FALSE(ws.control(mw::downloads_area).visible);
  EXPECT_FALSE(ws.control(mw::library_entries).visible);
}

TEST_F(LibraryViewTest, WithoutALibraryTheDownloadsViewIsAWindowOfItsOwn) {
  // SetUp has already given the logic a library, so it is taken away here before the key is
  // pressed.
  logic.set_library(nullptr);
  ws.window_key(WindowId::Main, kDownloadsKey);
  EXPECT_FALSE(logic.library_shown());
  EXPECT_TRUE(ws.control(mw::result_list).visible);
  EXPECT_EQ(downloads.views(), std::vector<Downloads::ViewPlace>{Downloads::ViewPlace::OwnWindow});
}

// The list's menu sends every song of it as one batch, whatever the filter shows.
TEST_F(LibraryViewTest, AListsMenuDownloadsTheWholeListInOneBatch) {
  open_list(1);
  ws.set_text(mw::library_filter, "qing");
  ws.fire(Event{EventKind::TextChanged, WindowId::Main, mw::library_filter.name});
  // Makes sure the filter really hides two of the three songs; otherwise the batch below would
  // prove nothing.
  ASSERT_EQ(titles().size(), 1u);
  ws.choices = {6};  // 新建列表…, 重命名…, 删除列表, 删除重复歌曲, 导入…, 导出…, 下载
  ws.fire(Event{EventKind::ContextMenu, WindowId::Main, mw::library_entries.name});
  settle();
  EXPECT_EQ(ws.menus().back().back(), gbk("下载"));
  ASSERT_EQ(downloads.batches().size(), 1u);
  std::vector<Text> urls;
  for (const Song& one : downloads.batches()[0]) urls.push_back(one.url);
  // All three addresses in the order of the list, although only Qing Ge is shown.
  EXPECT_EQ(urls, (std::vector<Text>{"http://music.example/1.mp3", "http://music.example/2.mp3",
                                     "http://music.example/3.mp3"}));
}

}  // namespace
}  // namespace lirova::ui
