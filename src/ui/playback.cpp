/*
 * Stands between the player controller and the window: the controller decides what plays, and
 * Playback passes its calls on to the strip, the status line and the result list. Player events
 * come back through handle_player_event. Play follows either the search results or a copy of a
 * library list; library_list_ tells which, and it must agree with the list given to follow_list.
 */
#include "ui/playback.h"

#include <limits>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "music/search_session.h"
#include "ui/control_tables.h"
#include "ui/main_window.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

// Returned by song_at for a row without a song, so callers get empty fields and need no null
// check.
const Song kNoSong;

const Song& song_at(const SearchState& state, int row) {
  const Song* song = state.results.at(row);
  return song != nullptr ? *song : kNoSong;
}

// The address passes through url_for_logs before it enters the message, and the GBK text is
// converted to UTF-8 for the report.
void report_refused(diagnostics::Area area, const Text& url) {
  diagnostics::report_lazily(
      area, [&] { return gbk_to_utf8("refused: " + url_for_logs(url) + " is not an http or https address"); });
}

}  // namespace

// The controller receives this object as its view and page source while later members,
// library_list_ among them, are not yet built. Its constructor must therefore not call back into
// methods that read them.
Playback::Playback(WindowSystem& ws, SearchState& state, const Settings& settings, RandomIndex random)
    : ws_(ws),
      state_(state),
      settings_(settings),
      elsewhere_(state),
      controller_(state.results, static_cast<PlayerView&>(*this), static_cast<MorePages&>(*this), std::move(random)) {
  if (settings.switch_service != "off") controller_.set_other_services(&elsewhere_);
}

void Playback::play(const Song& song, int serial) {
  state_.selected_url = song.url;
  ws_.player_strip().play(song, serial);
}

void Playback::cue(const Song& song, int serial, std::int64_t position_ms) {
  state_.selected_url = song.url;
  ws_.player_strip().cue(song, serial, position_ms);
}

void Playback::follow_results() {
  controller_.follow_list(state_.results, *this);
  library_list_.reset();
}

void Playback::follow_library_list(ListId list, std::vector<Song> songs) {
  // The controller lets go of the old songs first: it may hold their rows.
  controller_.follow_list(state_.results, *this);
  library_songs_.clear();
  // The result list's row limit does not apply here, so a library list is taken whole.
  library_songs_.append(std::move(songs), std::numeric_limits<std::size_t>::max());
  // Set before the controller follows the new songs, so a show_playing_row call from then on
  // leaves the result list's selection alone.
  library_list_ = list;
  controller_.follow_list(library_songs_, no_more_pages_);
}

std::optional<ListId> Playback::followed_library_list() const { return library_list_; }

void Playback::toggle_pause() { ws_.player_strip().toggle_pause(); }

void Playback::pause() { ws_.player_strip().pause(); }

void Playback::show_neighbours(bool has_previous, bool has_next) {
  ws_.player_strip().show_neighbours(has_previous, has_next);
}

void Playback::prepare_next(const Song* song) { ws_.player_strip().prepare_next(song); }

void Playback::show_status(const Text& line) { ws_.set_text(mw::status_line, line); }

void Playback::withdraw_status(const Text& line) {
  // Clears the line only if it still shows this text; a newer message from elsewhere stays.
  if (ws_.text(mw::status_line) == line) ws_.set_text(mw::status_line, Text());
}

void Playback::show_playing_row(std::ptrdiff_t row) {
  // A library list's row is not a row of the results.
  if (!library_list_) ws_.result_list().select_row(static_cast<int>(row));
}

// The search expects more and the load-more's own check would pass.
bool Playback::can_load_more() const { return lirova::can_load_more(state_) && !song_at(state_, 0).title.empty(); }

void Playback::load_more(std::function<void()> on_page) { ui::load_more(ws_, state_, std::move(on_page)); }

void play_selected(WindowSystem& ws, Playback& playback) {
  const int row = ws.result_list().selected_row();
  // With no row selected, play keeps following the list it was in.
  if (row < 0) return;
  playback.follow_results();
  // The address is copied only once the controller reports a start, so the clipboard keeps its
  // content otherwise.
  if (playback.controller().play_row(row) != PlayerController::Start::Started) return;
  ws.clipboard().set_text(playback.controller().song()->url);
}

void download_selected(WindowSystem& ws, SearchState& state, Downloads& downloads) {
  const Song& song = song_at(state, ws.result_list().selected_row());
  state.selected_url = song.url;
  // Covers both no selection, where song_at gives the empty song, and a listed song without an
  // address.
  if (song.url.empty()) {
    ws.dialogs().message_box(gbk("请选择要下载的歌曲！"));
    return;
  }
  // Only web addresses reach the downloads; others are logged and refused with a message.
  if (!is_web_address(song.url)) {
    report_refused(diagnostics::Area::Download, song.url);
    ws.dialogs().message_box(gbk("无法下载：不支持的歌曲地址"));
    return;
  }
  downloads.start_many({song});
}

// Started, failed and ended carry the event's serial, so the controller can match a report to the
// song it belongs to. The error and the mode are read from the strip when the event is handled.
void handle_player_event(WindowSystem& ws, Playback& playback, const Event& event) {
  PlayerController& player = playback.controller();
  switch (event.kind) {
    case EventKind::PlayerStarted: player.started(event.serial); return;
    case EventKind::PlayerFailed: player.failed(event.serial, ws.player_strip().error()); return;
    case EventKind::PlayerEnded: player.ended(event.serial); return;
    case EventKind::PlayerNext: player.next(); return;
    case EventKind::PlayerPrevious: player.previous(); return;
    // The selected row goes along, and may be negative when none is selected.
    case EventKind::PlayerPlayPause: player.play_or_pause(ws.result_list().selected_row()); return;
    case EventKind::PlayerModeChanged: player.set_mode(ws.player_strip().mode()); return;
    default: return;
  }
}

}  // namespace lirova::ui
