#include "ui/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/fake_window_system.h"
#include "ui/controls.h"

namespace lirova::ui {
namespace {

using namespace main_window;

Text now_playing(const char* singer, const char* title) {
  return gbk("“现在为您播放的是:  《") + gbk(singer) + gbk("》  的  《") + gbk(title) + gbk("》” ");
}

long count_writes(const FakeWindowSystem& ws, const std::string& entry) {
  return std::count(ws.control_log().begin(), ws.control_log().end(), entry);
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.load_window(WindowId::Main);
    ws.add_row(超级列表框1, {"1", gbk("晴天"), gbk("周杰伦"), "http://music.example/qingtian.mp3"});
    ws.add_row(超级列表框1, {"2", gbk("七里香"), gbk("周杰伦"), "https://music.example/qilixiang.m4a"});
    ws.add_row(超级列表框1, {"3", gbk("无地址"), gbk("某人"), ""});
  }

  FakeWindowSystem ws;
  SearchState state;
  PlaybackState playback;
};

TEST_F(PlaybackTest, PlayStartsAtOnceAndNamesSingerThenTitleTwoSecondsLater) {
  ws.set_text(透明标签1, gbk("查询成功"));
  ws.set_selection(超级列表框1, 0);
  play_selected(ws, state, playback);

  EXPECT_EQ(ws.control(播放器1).player_url, "http://music.example/qingtian.mp3");
  EXPECT_EQ(ws.clipboard(), "http://music.example/qingtian.mp3");
  EXPECT_EQ(state.selected_url, "http://music.example/qingtian.mp3");
  EXPECT_EQ(ws.pending_delays(), std::vector<int>{2000});
  EXPECT_EQ(ws.text(透明标签1), gbk("查询成功")) << "the line changes only after the pause";

  EXPECT_EQ(ws.run_pending(), 1);
  EXPECT_EQ(ws.text(透明标签1), now_playing("周杰伦", "晴天"));
}

TEST_F(PlaybackTest, OnlyTheLatestPlayWritesTheNowPlayingLine) {
  ws.set_selection(超级列表框1, 0);
  play_selected(ws, state, playback);
  ws.set_selection(超级列表框1, 1);
  play_selected(ws, state, playback);

  EXPECT_EQ(ws.control(播放器1).player_url, "https://music.example/qilixiang.m4a");
  EXPECT_EQ(ws.clipboard(), "https://music.example/qilixiang.m4a");
  ws.run_pending();
  EXPECT_EQ(ws.text(透明标签1), now_playing("周杰伦", "七里香"));
  EXPECT_EQ(count_writes(ws, "text 透明标签1"), 1);
}

TEST_F(PlaybackTest, PlayWithoutAnAddressDoesNothing) {
  for (int row : {-1, 2, 7}) {
    SCOPED_TRACE(row);
    ws.set_clipboard("earlier");
    ws.set_text(透明标签1, gbk("查询成功"));
    state.selected_url = "http://earlier/";
    ws.set_selection(超级列表框1, row);
    play_selected(ws, state, playback);

    EXPECT_EQ(ws.clipboard(), "earlier");
    EXPECT_EQ(ws.control(播放器1).player_url, "");
    EXPECT_EQ(state.selected_url, "http://earlier/");
    EXPECT_EQ(ws.run_pending(), 0);
    EXPECT_EQ(ws.text(透明标签1), gbk("查询成功"));
  }
}

TEST_F(PlaybackTest, AddressesOtherThanHttpAreNotPlayed) {
  ws.set_selection(超级列表框1, 0);
  play_selected(ws, state, playback);  // its now-playing line is still pending

  for (const char* url : {"file:///etc/passwd", "ftp://music.example/a.mp3", "javascript:alert(1)", "rtsp://x/y"}) {
    SCOPED_TRACE(url);
    ws.add_row(超级列表框1, {"9", gbk("歌"), gbk("人"), url});
    ws.set_selection(超级列表框1, ws.list_row_count(超级列表框1) - 1);
    play_selected(ws, state, playback);

    EXPECT_EQ(ws.control(播放器1).player_url, "http://music.example/qingtian.mp3");
    EXPECT_EQ(ws.clipboard(), "http://music.example/qingtian.mp3");
    EXPECT_EQ(state.selected_url, "http://music.example/qingtian.mp3");
    EXPECT_EQ(ws.text(透明标签1), gbk("无法播放：不支持的歌曲地址"));
  }
  ws.run_pending();
  EXPECT_EQ(ws.text(透明标签1), gbk("无法播放：不支持的歌曲地址"))
      << "the earlier play's line does not cover the refusal";
}

TEST_F(PlaybackTest, DownloadHandsTheAddressAndTheSingerTitleNameToTheWebView) {
  state.lyrics = {gbk("[00:01.00]第一行"), gbk("[00:02.00]窗外的麻雀")};
  ws.set_selection(超级列表框1, 1);
  download_selected(ws, state);

  ASSERT_EQ(ws.downloads().size(), 1u);
  EXPECT_EQ(ws.downloads()[0].web_view, ControlKey(超文本浏览框1));
  EXPECT_EQ(ws.downloads()[0].url, "https://music.example/qilixiang.m4a");
  EXPECT_EQ(ws.downloads()[0].suggested_name, gbk("周杰伦 - 七里香"));
  EXPECT_EQ(ws.downloads()[0].song.title, gbk("七里香"));
  EXPECT_EQ(ws.downloads()[0].song.singer, gbk("周杰伦"));
  EXPECT_EQ(ws.downloads()[0].song.lyrics, gbk("[00:02.00]窗外的麻雀")) << "the lyrics of the selected row";
  EXPECT_EQ(state.selected_url, "https://music.example/qilixiang.m4a");
  EXPECT_TRUE(ws.message_boxes().empty());
  EXPECT_EQ(ws.run_pending(), 0) << "the handler does not wait for the transfer";

  state.lyrics.resize(1);  // a row the lyrics do not reach has none
  download_selected(ws, state);
  ASSERT_EQ(ws.downloads().size(), 2u);
  EXPECT_EQ(ws.downloads()[1].song.lyrics, "");
}

TEST_F(PlaybackTest, DownloadWithoutAnAddressAsksForASong) {
  for (int row : {-1, 2}) {
    SCOPED_TRACE(row);
    state.selected_url = "http://earlier/";
    ws.set_selection(超级列表框1, row);
    download_selected(ws, state);
    EXPECT_EQ(ws.message_boxes().back(), gbk("请选择要下载的歌曲！"));
    EXPECT_EQ(state.selected_url, "");
  }
  EXPECT_TRUE(ws.downloads().empty());
}

TEST_F(PlaybackTest, DownloadRefusesAddressesOtherThanHttp) {
  for (const char* url : {"file:///home/user/.ssh/id_rsa", "ftp://x/a.mp3", "data:audio/mpeg;base64,AAAA"}) {
    SCOPED_TRACE(url);
    ws.add_row(超级列表框1, {"9", gbk("歌"), gbk("人"), url});
    ws.set_selection(超级列表框1, ws.list_row_count(超级列表框1) - 1);
    download_selected(ws, state);
    EXPECT_EQ(ws.message_boxes().back(), gbk("无法下载：不支持的歌曲地址"));
  }
  EXPECT_TRUE(ws.downloads().empty());
}

}  // namespace
}  // namespace lirova::ui
