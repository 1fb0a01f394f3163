#include "music/player_controller.h"

#include <algorithm>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "http/url.h"

namespace lirova {

Text now_playing_line(const Song& song) {
  return gbk("“现在为您播放的是:  《") + song.singer + gbk("》  的  《") + song.title + gbk("》” ");
}

namespace {

bool tried(const std::vector<Text>& services, const Text& service) {
  return std::find(services.begin(), services.end(), service) != services.end();
}

// What start() would hand to the player.
bool playable(const Song& song) { return !song.url.empty() && is_web_address(song.url); }

}  // namespace

PlayerController::PlayerController(const SongList& songs, PlayerView& view, MorePages& pages, RandomIndex random)
    : songs_(&songs),
      view_(view),
      pages_(&pages),
      random_(std::move(random)),
      order_(std::make_unique<PlayOrder>(songs, random_)) {}

void PlayerController::follow_list(const SongList& songs, MorePages& pages) {
  if (&songs == songs_ && &pages == pages_) return;
  songs_ = &songs;
  pages_ = &pages;
  order_ = std::make_unique<PlayOrder>(songs, random_);
  exhausted_.reset();
  // The song playing is no longer a row of the list followed.
  song_row_ = -1;
  refresh_neighbours();
  plan_upcoming();
}

PlayerController::Start PlayerController::start(const Song& song, std::ptrdiff_t row, Origin origin, bool rescuing,
                                                std::optional<std::int64_t> cue_at_ms) {
  if (song.url.empty()) return Start::NoAddress;
  if (!rescuing) {
    // Another song: whatever was being looked for elsewhere is not wanted.
    if (rescue_ && other_ != nullptr) other_->cancel();
    rescue_.reset();
    if (origin == Origin::User) dead_in_a_row_ = 0;
  }
  // The address comes from the aggregator's answer: anything but a web
  // address is not handed to the player.
  if (!is_web_address(song.url)) {
    diagnostics::report_lazily(diagnostics::Area::Play, [&] {
      return gbk_to_utf8("refused: " + url_for_logs(song.url) + " is not an http or https address");
    });
    if (!rescuing) view_.show_status(gbk("无法播放：不支持的歌曲地址"));
    now_playing_.clear();  // the song still playing does not cover the refusal
    return Start::Refused;
  }
  if (origin == Origin::Player && row >= 0) view_.show_playing_row(row);
  // The line naming the song before this one goes; this one's comes once it sounds.
  if (!now_playing_.empty()) view_.withdraw_status(now_playing_);
  serial_ += 1;
  resume_with_next_ = false;
  if (row >= 0) order_->move_to(row);
  song_ = song;
  song_row_ = row;
  loaded_ = true;
  // The view forgets it with this play, and hears anew (none included).
  upcoming_.reset();
  upcoming_told_ = false;
  now_playing_ =
      rescuing ? gbk("原地址无法播放，已换到 ") + other_->service_name(song.service) : now_playing_line(song);
  if (cue_at_ms)
    view_.cue(*song_, serial_, *cue_at_ms);
  else
    view_.play(*song_, serial_);
  refresh_neighbours();
  plan_upcoming();
  if (on_change_) on_change_();
  return Start::Started;
}

PlayerController::Start PlayerController::play_row(std::ptrdiff_t row, Origin origin) {
  const Song* song = songs_->at(row);
  if (song == nullptr) return Start::NoAddress;
  // A copy: the view's play may run code that changes the list.
  return start(Song(*song), row, origin);
}

PlayerController::Start PlayerController::play_song(const Song& song) { return start(song, -1, Origin::User); }

PlayerController::Start PlayerController::cue_song(const Song& song, std::int64_t position_ms, std::ptrdiff_t row) {
  const Song* listed = songs_->at(row);
  // A row that holds another song now is not where play goes on from.
  if (listed == nullptr || listed->url != song.url) row = -1;
  return start(song, row, Origin::User, false, std::max<std::int64_t>(0, position_ms));
}

void PlayerController::next() { go_on(true, false); }

void PlayerController::previous() {
  if (mode_ == PlayMode::Shuffle) {
    // Back through the songs played, skipping those the list no longer has.
    if (const std::ptrdiff_t row = order_->previous(mode_); row >= 0) play_row(row, Origin::Player);
    refresh_neighbours();
    return;
  }
  for (std::ptrdiff_t row = order_->previous(mode_); row >= 0; --row)
    if (play_row(row, Origin::Player) == Start::Started) return;
}

void PlayerController::play_or_pause(std::ptrdiff_t selected_row) {
  if (loaded_) {
    view_.toggle_pause();
    return;
  }
  if (resume_with_next_) {
    resume_with_next_ = false;
    go_on(false, false);
    return;
  }
  if (play_row(selected_row, Origin::Player) == Start::NoAddress) play_row(0, Origin::Player);
}

void PlayerController::pause() {
  if (loaded_) view_.pause();
}

void PlayerController::started(int serial) {
  if (serial != serial_ || serial_ == 0) return;
  dead_in_a_row_ = 0;
  if (!now_playing_.empty()) view_.show_status(now_playing_);
}

void PlayerController::failed(int serial, const Text& reason) {
  if (serial != serial_ || serial_ == 0) return;
  // The error takes the now-playing line's place, never both.
  now_playing_.clear();
  loaded_ = false;
  plan_upcoming();
  view_.show_status(gbk("无法播放：") + reason);
  if (other_ == nullptr || !song_) return;
  // The rescue outlives a copy that played a while and then broke off, so
  // that no service is tried twice for the song.
  if (!rescue_) rescue_ = Rescue{*song_, song_row_, {song_->service}, reason};
  rescue();
}

// Tries the next service for the song: an alternative the row carries, else
// a search of the services not tried yet; failing those, the song is
// stepped over.
void PlayerController::rescue() {
  Rescue& r = *rescue_;
  for (const SongSource& source : r.original.alternatives) {
    if (tried(r.tried, source.service)) continue;
    r.tried.push_back(source.service);
    Song copy = r.original;
    copy.url = source.url;
    if (!source.lyrics.empty()) copy.lyrics = source.lyrics;
    copy.service = source.service;
    copy.alternatives.clear();
    if (start(copy, r.row, Origin::Player, true) == Start::Started) return;
  }
  if (!r.searched) {
    r.searched = true;
    const int search = ++rescue_serial_;
    other_->find(r.original, r.tried, [this, search](std::optional<Song> found) {
      if (search != rescue_serial_ || !rescue_) return;
      if (found && !tried(rescue_->tried, found->service)) {
        rescue_->tried.push_back(found->service);
        found->alternatives.clear();
        if (start(*found, rescue_->row, Origin::Player, true) == Start::Started) return;
      }
      step_over_dead_song();
    });
    return;
  }
  step_over_dead_song();
}

void PlayerController::step_over_dead_song() {
  const Text reason = rescue_ ? rescue_->reason : Text();
  rescue_.reset();
  loaded_ = false;
  now_playing_.clear();
  if (++dead_in_a_row_ >= kMaxDeadSongsInARow) {
    view_.show_status(gbk("无法播放：") + reason + gbk("（连续 ") + std::to_string(kMaxDeadSongsInARow) +
                      gbk(" 首无法播放，已停止）"));
    refresh_neighbours();
    return;
  }
  view_.show_status(gbk("无法播放：") + reason);
  // A skip, so that repeat-one moves on as well.
  go_on(true, false);
}

void PlayerController::ended(int serial) {
  if (serial != serial_ || serial_ == 0) return;
  loaded_ = false;
  if (pause_at_song_end_) {
    pause_at_song_end_ = false;
    resume_with_next_ = true;
    plan_upcoming();
    if (on_change_) on_change_();
    return;
  }
  // A song from the queue or from outside the list is not one of its rows:
  // repeat-one plays that song again, not the list's.
  if (mode_ == PlayMode::RepeatOne && song_row_ < 0 && song_) {
    start(Song(*song_), -1, Origin::Player);
    return;
  }
  go_on(false, false);
}

void PlayerController::go_on(bool users_skip, bool loaded_more) {
  const bool held = std::exchange(planning_held_, true);
  go_on_unplanned(users_skip, loaded_more);
  planning_held_ = held;
  plan_upcoming();
}

// Goes on to the next song; at the end of the list the next page is loaded
// first when there is one, and play goes on once it is in; else play stops.
void PlayerController::go_on_unplanned(bool users_skip, bool loaded_more) {
  if (queue_ != nullptr && (users_skip || mode_ != PlayMode::RepeatOne)) {
    // Songs of the queue that cannot play are taken off it all the same.
    while (std::optional<Song> queued = queue_->take_front())
      if (start(*queued, -1, Origin::Player) == Start::Started) return;
  }
  // Shuffle goes on with the row it drew for the upcoming song.
  std::optional<std::ptrdiff_t> drawn = planned_shuffle_row();
  // Each pass either starts a song or moves past a row that cannot play.
  for (std::size_t guard = songs_->size() + 2; guard > 0; --guard) {
    const std::ptrdiff_t row = drawn ? *std::exchange(drawn, std::nullopt) : order_->next(mode_, users_skip);
    if (row < 0 && !loaded_more && can_load_more()) {
      const std::size_t before = songs_->size();
      const std::uint64_t generation = songs_->generation();
      const int serial = serial_;
      pages_->load_more([this, users_skip, before, generation, serial] {
        // A song the user started meanwhile is not interrupted.
        if (serial_ != serial) return;
        if (songs_->generation() == generation && songs_->size() <= before) {
          exhausted_.emplace(generation, songs_->size());
        } else {
          go_on(users_skip, true);
        }
        refresh_neighbours();
      });
      return;
    }
    if (row < 0) break;
    if (play_row(row, Origin::Player) == Start::Started) return;
    order_->move_to(row);  // step past the row that cannot play
  }
  refresh_neighbours();
}

bool PlayerController::can_load_more() const {
  if (!pages_->can_load_more()) return false;
  return !exhausted_ || *exhausted_ != std::pair{songs_->generation(), songs_->size()};
}

void PlayerController::list_changed() {
  refresh_neighbours();
  plan_upcoming();
}

void PlayerController::set_mode(PlayMode mode) {
  mode_ = mode;
  refresh_neighbours();
  plan_upcoming();
}

std::optional<std::ptrdiff_t> PlayerController::planned_shuffle_row() {
  if (mode_ != PlayMode::Shuffle || shuffle_row_ < 0 || !order_->unplayed(shuffle_row_)) return std::nullopt;
  const Song* song = songs_->at(shuffle_row_);
  if (song == nullptr || song->url != shuffle_url_) return std::nullopt;
  return shuffle_row_;
}

// What go_on() would start at the song's end, worked out without moving.
void PlayerController::plan_upcoming() {
  if (planning_held_) return;
  std::optional<Song> next;
  const auto find = [&]() -> std::optional<Song> {
    if (!loaded_ || pause_at_song_end_ || !song_) return std::nullopt;
    if (queue_ != nullptr && mode_ != PlayMode::RepeatOne)
      for (const QueuedSong& queued : queue_->songs())
        if (playable(queued.song)) return queued.song;
    if (mode_ == PlayMode::RepeatOne && song_row_ < 0) return *song_;
    if (mode_ == PlayMode::Shuffle) {
      const std::optional<std::ptrdiff_t> kept = planned_shuffle_row();
      shuffle_row_ = kept ? *kept : order_->next(mode_, false);
      const Song* drawn = songs_->at(shuffle_row_);
      shuffle_url_ = drawn != nullptr ? drawn->url : Text();
      if (drawn == nullptr || !playable(*drawn)) return std::nullopt;
      return *drawn;
    }
    const PlayOrder::Peek peek = order_->peek_next(mode_, false);
    if (!peek.exists) return std::nullopt;
    // Rows that cannot play are stepped over; repeat-one has only its own.
    const std::ptrdiff_t last = mode_ == PlayMode::RepeatOne ? peek.row : static_cast<std::ptrdiff_t>(songs_->size()) - 1;
    for (std::ptrdiff_t row = peek.row; row <= last; ++row)
      if (const Song* song = songs_->at(row); song != nullptr && playable(*song)) return *song;
    return std::nullopt;
  };
  next = find();
  const bool same = next.has_value() == upcoming_.has_value() && (!next || next->url == upcoming_->url);
  upcoming_ = std::move(next);
  if (same && upcoming_told_) return;
  upcoming_told_ = true;
  view_.prepare_next(upcoming_ ? &*upcoming_ : nullptr);
}

void PlayerController::refresh_neighbours() {
  const bool has_previous = order_->peek_previous(mode_).exists;
  const bool has_next = (queue_ != nullptr && !queue_->empty()) || (!songs_->empty() && can_load_more()) ||
                        order_->peek_next(mode_, true).exists;
  if (neighbours_shown_ && has_previous == has_previous_ && has_next == has_next_) return;
  neighbours_shown_ = true;
  has_previous_ = has_previous;
  has_next_ = has_next;
  view_.show_neighbours(has_previous, has_next);
  if (on_change_) on_change_();
}

}  // namespace lirova
