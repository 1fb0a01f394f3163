#include "ui/playback.h"

#include <algorithm>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "music/search_session.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

// Enough to step back through any listening session.
constexpr std::size_t kMaxShuffleHistory = 5000;

const Song kNoSong;

const Song& song_at(const SearchState& state, int row) {
  const Song* song = state.results.at(row);
  return song != nullptr ? *song : kNoSong;
}

int row_count(const SearchState& state) { return static_cast<int>(state.results.size()); }

Text now_playing_line(const Song& song) {
  return gbk("“现在为您播放的是:  《") + song.singer + gbk("》  的  《") + song.title + gbk("》” ");
}

bool contains(const std::vector<Text>& texts, const Text& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The row of the track last played: where it was when the list still holds it
// there, else wherever its address is now; -1 once the list lost it.
int playing_row(const SearchState& state, const PlaybackState& playback) {
  if (playback.row >= 0 && song_at(state, playback.row).url == playback.url) return playback.row;
  if (playback.url.empty()) return -1;
  const int count = row_count(state);
  for (int row = 0; row < count; ++row)
    if (song_at(state, row).url == playback.url) return row;
  return -1;
}

std::vector<int> rows_not_shuffled(const SearchState& state, const PlaybackState& playback) {
  std::vector<int> rows;
  const int count = row_count(state);
  for (int row = 0; row < count; ++row) {
    const Text& url = song_at(state, row).url;
    if (!url.empty() && !contains(playback.shuffled, url)) rows.push_back(row);
  }
  return rows;
}

const Text& last_row_url(const SearchState& state) { return song_at(state, row_count(state) - 1).url; }

// The search expects more, the load-more's own check would pass, and the
// list has not already come to its end.
bool more_to_load(const SearchState& state, const PlaybackState& playback) {
  return can_load_more(state) && !song_at(state, 0).title.empty() &&
         (playback.last_page_end.empty() || playback.last_page_end != last_row_url(state));
}

void remember_played(PlaybackState& playback, const Text& url) {
  std::erase(playback.shuffled, url);
  playback.shuffled.push_back(url);
  if (playback.shuffled.size() > kMaxShuffleHistory) playback.shuffled.erase(playback.shuffled.begin());
}

enum class Start { Started, NoAddress, Refused };

void report_refused(diagnostics::Area area, const Text& url) {
  diagnostics::report_lazily(
      area, [&] { return gbk_to_utf8("refused: " + url_for_logs(url) + " is not an http or https address"); });
}

// Hands the row's song to the player. A user's play copies the address; the
// player going on by itself selects the row instead, so that the list shows
// what plays.
Start start_row(WindowSystem& ws, SearchState& state, PlaybackState& playback, int row, bool users_play) {
  const Song song = song_at(state, row);
  if (song.url.empty()) return Start::NoAddress;
  // The address comes from the aggregator's answer: anything but a web
  // address is not handed to the player.
  if (!is_web_address(song.url)) {
    report_refused(diagnostics::Area::Play, song.url);
    ws.set_text(mw::透明标签1, gbk("无法播放：不支持的歌曲地址"));
    playback.now_playing.clear();  // the song still playing does not cover the refusal
    return Start::Refused;
  }

  state.selected_url = song.url;
  if (users_play) {
    ws.set_clipboard(song.url);
  } else {
    ws.result_list().select_row(row);
  }
  // The line naming the song before this one goes; this one's comes once it sounds.
  if (!playback.now_playing.empty() && ws.text(mw::透明标签1) == playback.now_playing)
    ws.set_text(mw::透明标签1, Text());
  playback.serial += 1;
  playback.url = song.url;
  playback.row = row;
  playback.now_playing = now_playing_line(song);
  remember_played(playback, song.url);

  const PlayerTrack track{song.url, song.title, song.singer, song.lyrics, playback.serial};
  ws.player_play(mw::播放器1, track);
  return Start::Started;
}

// The row that comes after the one playing; -1 when the list has none (yet).
int next_row(const WindowSystem& ws, const SearchState& state, PlaybackState& playback, bool users_skip) {
  const PlayMode mode = ws.player_mode(mw::播放器1);
  const int current = playing_row(state, playback);
  if (mode == PlayMode::RepeatOne && !users_skip) return current;
  if (mode == PlayMode::Shuffle) {
    const std::vector<int> rows = rows_not_shuffled(state, playback);
    if (rows.empty()) return -1;
    std::uniform_int_distribution<std::size_t> pick(0, rows.size() - 1);
    return rows[pick(playback.random)];
  }
  const int next = current + 1;
  return next < row_count(state) ? next : -1;
}

// Goes on to the next song; at the end of the list the next page is loaded
// first when there is one, and play goes on once it is in; else play stops.
void play_next(WindowSystem& ws, SearchState& state, PlaybackState& playback, const Settings& settings, bool users_skip,
               bool loaded_more = false) {
  // Each pass either starts a song or moves past a row that cannot play.
  for (int guard = row_count(state) + 2; guard > 0; --guard) {
    const int row = next_row(ws, state, playback, users_skip);
    if (row < 0 && !loaded_more && more_to_load(state, playback)) {
      const int before = row_count(state);
      const int serial = playback.serial;
      load_more(ws, state, [&ws, &state, &playback, &settings, users_skip, before, serial] {
        // A song the user started meanwhile is not interrupted.
        if (playback.serial != serial) return;
        if (row_count(state) <= before) {
          playback.last_page_end = last_row_url(state);
        } else {
          play_next(ws, state, playback, settings, users_skip, true);
        }
        // The page came after the event's handler told the strip.
        update_player_neighbours(ws, state, playback);
      });
      return;
    }
    if (row < 0) return;
    const Start started = start_row(ws, state, playback, row, false);
    if (started == Start::Started) return;
    // Step past the row that cannot play.
    playback.row = row;
    playback.url = song_at(state, row).url;
    if (!playback.url.empty()) remember_played(playback, playback.url);
  }
}

void play_previous(WindowSystem& ws, SearchState& state, PlaybackState& playback) {
  if (ws.player_mode(mw::播放器1) == PlayMode::Shuffle) {
    // Back through the songs played, skipping those the list no longer has.
    while (playback.shuffled.size() >= 2) {
      playback.shuffled.pop_back();
      const Text earlier = playback.shuffled.back();
      const int count = row_count(state);
      for (int row = 0; row < count; ++row) {
        if (song_at(state, row).url == earlier) {
          start_row(ws, state, playback, row, false);
          return;
        }
      }
    }
    return;
  }
  const int current = playing_row(state, playback);
  for (int row = current - 1; row >= 0; --row)
    if (start_row(ws, state, playback, row, false) == Start::Started) return;
}

}  // namespace

void play_selected(WindowSystem& ws, SearchState& state, PlaybackState& playback) {
  start_row(ws, state, playback, ws.result_list().selected_row(), true);
}

void download_selected(WindowSystem& ws, SearchState& state, Downloads& downloads) {
  const Song& song = song_at(state, ws.result_list().selected_row());
  state.selected_url = song.url;
  if (song.url.empty()) {
    ws.message_box(gbk("请选择要下载的歌曲！"));
    return;
  }
  if (!is_web_address(song.url)) {
    report_refused(diagnostics::Area::Download, song.url);
    ws.message_box(gbk("无法下载：不支持的歌曲地址"));
    return;
  }
  downloads.start(song, song.singer + " - " + song.title);
}

void handle_player_event(WindowSystem& ws, SearchState& state, PlaybackState& playback, const Settings& settings,
                         const Event& event) {
  const bool current = event.serial == playback.serial && !playback.url.empty();
  switch (event.kind) {
    case EventKind::PlayerStarted:
      if (current && !playback.now_playing.empty()) ws.set_text(mw::透明标签1, playback.now_playing);
      return;
    case EventKind::PlayerFailed:
      // The error takes the now-playing line's place, never both.
      if (current) {
        playback.now_playing.clear();
        ws.set_text(mw::透明标签1, gbk("无法播放：") + ws.player_error(mw::播放器1));
      }
      return;
    case EventKind::PlayerEnded:
      if (current) play_next(ws, state, playback, settings, false);
      return;
    case EventKind::PlayerNext: play_next(ws, state, playback, settings, true); return;
    case EventKind::PlayerPrevious: play_previous(ws, state, playback); return;
    default: return;
  }
}

void update_player_neighbours(WindowSystem& ws, const SearchState& state, const PlaybackState& playback) {
  const int count = row_count(state);
  const int current = playing_row(state, playback);
  bool has_previous = false;
  bool has_next = count > 0 && more_to_load(state, playback);
  if (ws.player_mode(mw::播放器1) == PlayMode::Shuffle) {
    has_previous = playback.shuffled.size() >= 2;
    has_next = has_next || !rows_not_shuffled(state, playback).empty();
  } else {
    has_previous = current > 0;
    has_next = has_next || current + 1 < count;
  }
  ws.player_set_neighbours(mw::播放器1, has_previous, has_next);
}

}  // namespace lirova::ui
