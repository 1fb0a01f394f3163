// The result list's context menu, driven through UiLogic by events of the
// fake window system: one pick acts on every selected row.
#include "ui/song_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_downloads.h"
#include "support/fake_search_client.h"
#include "support/fake_window_system.h"
#include "support/no_feedback_store.h"
#include "ui/controls.h"
#include "ui/ui_logic.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;
using testing::FakeSearchClient;

// Selects rows, asks for the context menu and reads what came of it: the clipboard, the download
// batches, the play queue, the player's tracks or the message boxes. pick() does the asking, and
// the fake window system answers with the index queued in ws.choices. The members are declared in
// the order they need each other: ws takes settings, client takes ws, and logic comes last. The
// final test needs no window and checks how a pick is turned into an action.
class SongMenuTest : public ::testing::Test {
 protected:
  SongMenuTest() {
    settings.switch_service = "off";
    ws.set_sink(&logic);
    ws.load_window(WindowId::Main);
    ws.add_row(logic.search_state(), {"1", gbk("晴天"), gbk("周杰伦"), "http://music.example/1.mp3"});
    // A row with an address that is not a web one: it can be listed and queued, but a download
    // refuses it.
    ws.add_row(logic.search_state(), {"2", gbk("七里香"), gbk("周杰伦"), "file:///etc/passwd"});
    ws.add_row(logic.search_state(), {"3", gbk("稻香"), gbk("周杰伦"), "https://music.example/3.mp3"});
  }
  // Asks for the menu on the selected rows and takes the entry with this text.
  void pick(const std::vector<std::size_t>& rows, const char* entry) {
    ws.set_selections(mw::result_list, rows);
    // The fake takes an index, so the entries are built again here to find it by text: "复制地址" is
    // the fifth, index 4. These actions must stay the same, and in the same order, as those the
    // window offers.
    const std::vector<MenuEntry> offered =
        menu_entries(SongMenu{{SongAction::Play, SongAction::PlayNext, SongAction::AddToQueue, SongAction::Download,
                               SongAction::CopyAddress}});
    // A text that matches no entry queues no choice, and the menu is then dismissed; pick({1}, "")
    // relies on this.
    for (std::size_t i = 0; i < offered.size(); ++i)
      if (offered[i].text == gbk(entry)) ws.choices.push_back(static_cast<int>(i));
    ws.context_menu(mw::result_list);
  }

  Settings settings;
  FakeWindowSystem ws{settings};
  FakeSearchClient client{ws};
  testing::NoFeedbackStore store;
  testing::FakeDownloads downloads;
  UiLogic logic{ws, settings, store, downloads, &client};
};

TEST_F(SongMenuTest, OffersItsEntriesOnlyWhenARowIsSelected) {
  ws.context_menu(mw::result_list);
  EXPECT_TRUE(ws.menus().empty());
  pick({1}, "");
  ASSERT_EQ(ws.menus().size(), 1u);
  // Without a library this run there is nowhere to keep songs: no 收藏到….
  EXPECT_EQ(ws.menus()[0],
            (std::vector<Text>{gbk("播放"), gbk("下一首播放"), gbk("添加到播放队列"), gbk("下载"), gbk("复制地址")}));
  EXPECT_EQ(ws.clipboard_text(), "");  // dismissed: nothing done
}

TEST_F(SongMenuTest, CopyAddressTakesEverySelectedRowInListOrder) {
  // The rows are given as 2, 0 but come out as 0, 2, one address to a line with no newline after
  // the last.
  pick({2, 0}, "复制地址");
  EXPECT_EQ(ws.clipboard_text(), "http://music.example/1.mp3\nhttps://music.example/3.mp3");
}

TEST_F(SongMenuTest, DownloadHandsTheWebSongsOverAsOneBatchAndRefusesTheRestOnce) {
  pick({0, 1, 2}, "下载");
  ASSERT_EQ(downloads.batches().size(), 1u);
  ASSERT_EQ(downloads.batches()[0].size(), 2u);
  EXPECT_EQ(downloads.batches()[0][0].title, gbk("晴天"));
  EXPECT_EQ(downloads.batches()[0][1].url, "https://music.example/3.mp3");
  // The refused row costs one message and does not hold back the two good ones.
  EXPECT_EQ(ws.message_boxes(), std::vector<Text>{gbk("无法下载：不支持的歌曲地址")});
}

TEST_F(SongMenuTest, QueueEntriesPutTheSongsFirstOrLast) {
  pick({0}, "添加到播放队列");
  // The queue holds 晴天 by now. Both new songs go in front of it and keep their own order, giving
  // 七里香, 稻香, 晴天.
  pick({1, 2}, "下一首播放");
  ASSERT_EQ(logic.play_queue().size(), 3u);
  EXPECT_EQ(logic.play_queue().songs()[0].song.title, gbk("七里香"));
  EXPECT_EQ(logic.play_queue().songs()[1].song.title, gbk("稻香"));
  EXPECT_EQ(logic.play_queue().songs()[2].song.title, gbk("晴天"));
}

TEST_F(SongMenuTest, PlayStartsTheFirstSelectedRowAndCopiesItsAddress) {
  // First means first in the list, not first selected: of rows 2 and 0 it is row 0 that plays, and
  // no second track starts.
  pick({2, 0}, "播放");
  ASSERT_EQ(ws.player().tracks.size(), 1u);
  EXPECT_EQ(ws.player().tracks[0].url, "http://music.example/1.mp3");
  EXPECT_EQ(ws.clipboard_text(), "http://music.example/1.mp3");
}

TEST(SongMenuPick, ASubmenuNeedsAnItemAndOutOfRangePicksAreNothing) {
  const SongMenu menu{{SongAction::Play, SongAction::Collect}, {gbk("我喜欢"), gbk("新建列表…")}};
  const std::vector<MenuEntry> entries = menu_entries(menu);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].submenu.size(), 2u);
  // A default pick is nothing. Entry 1 has a submenu of two, so item -1 names none of them and
  // item 2 is past the end, as entry 2 is past the two entries.
  EXPECT_FALSE(picked(menu, MenuPick{}));
  EXPECT_FALSE(picked(menu, MenuPick{1, -1}));
  EXPECT_FALSE(picked(menu, MenuPick{1, 2}));
  EXPECT_FALSE(picked(menu, MenuPick{2, -1}));
  ASSERT_TRUE(picked(menu, MenuPick{1, 1}));
  EXPECT_EQ(picked(menu, MenuPick{1, 1})->target, 1);
  // Play has no submenu, so here an item of -1 is a complete pick.
  EXPECT_EQ(picked(menu, MenuPick{0, -1})->action, SongAction::Play);
}

}  // namespace
}  // namespace lirova::ui
