#include "ui/playback.h"

#include "http/url.h"
#include "ui/control_tables.h"

namespace lirova::ui {
namespace {

constexpr int kNowPlayingDelayMs = 2000;

struct SelectedSong {
  int row = -1;
  Text url;
  Text title;
  Text singer;
};

SelectedSong selected_song(const WindowSystem& ws) {
  const int row = ws.list_selection(main_window::超级列表框1);
  if (row < 0) return {};
  return {row, ws.list_cell(main_window::超级列表框1, row, kAddressColumn),
          ws.list_cell(main_window::超级列表框1, row, kTitleColumn),
          ws.list_cell(main_window::超级列表框1, row, kSingerColumn)};
}

Text row_lyrics(const SearchState& state, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < state.lyrics.size() ? state.lyrics[static_cast<std::size_t>(row)]
                                                                          : Text();
}

}  // namespace

void play_selected(WindowSystem& ws, SearchState& state, PlaybackState& playback) {
  const SelectedSong song = selected_song(ws);
  if (song.url.empty()) return;

  // A newer play (or a refusal) supersedes the now-playing line of an older one.
  const unsigned generation = ++playback.play_generation;
  // The address comes from the aggregator's answer: anything but a web
  // address is not handed to the player.
  if (!is_web_address(song.url)) {
    ws.set_text(main_window::透明标签1, gbk("无法播放：不支持的歌曲地址"));
    return;
  }

  state.selected_url = song.url;
  ws.set_clipboard(song.url);
  ws.player_set_url(main_window::播放器1, song.url);

  const Text line = gbk("“现在为您播放的是:  《") + song.singer + gbk("》  的  《") + song.title + gbk("》” ");
  ws.run_later(kNowPlayingDelayMs, [&ws, &playback, generation, line] {
    if (playback.play_generation == generation) ws.set_text(main_window::透明标签1, line);
  });
}

void download_selected(WindowSystem& ws, SearchState& state) {
  const SelectedSong song = selected_song(ws);
  state.selected_url = song.url;
  if (song.url.empty()) {
    ws.message_box(gbk("请选择要下载的歌曲！"));
    return;
  }
  if (!is_web_address(song.url)) {
    ws.message_box(gbk("无法下载：不支持的歌曲地址"));
    return;
  }
  ws.download(main_window::超文本浏览框1, song.url, song.singer + " - " + song.title,
              SongDetails{song.title, song.singer, row_lyrics(state, song.row)});
}

}  // namespace lirova::ui
