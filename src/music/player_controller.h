// The one place that decides what plays: the strip's buttons, the keys, the
// desktop's media controls and a song's end all come here. It owns the play
// order, the mode, the song playing and its serial, and play-through (at the
// end of the list it asks for the next page and goes on once it is in), and
// tells a player view what to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "music/play_mode.h"
#include "music/play_order.h"
#include "music/play_queue.h"
#include "music/song.h"
#include "music/song_list.h"
#include "text/text.h"

namespace lirova {

// What the controller has the player and the window show.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  // Playback of the song starts at once, replacing whatever played; serial
  // comes back with the reports about it.
  virtual void play(const Song& song, int serial) = 0;
  // The song waits paused at position_ms; serial comes back once it sounds.
  virtual void cue(const Song& song, int serial, std::int64_t position_ms) = 0;
  virtual void toggle_pause() = 0;
  // Pauses the song playing; a paused or ended one stays as it is.
  virtual void pause() = 0;
  // Whether there is a song before and after the one playing.
  virtual void show_neighbours(bool has_previous, bool has_next) = 0;
  // The status line.
  virtual void show_status(const Text& line) = 0;
  // Clears the status line if it still shows line (something else may have
  // written it since).
  virtual void withdraw_status(const Text& line) = 0;
  // The list shows the row that plays (play-through and keys; a user's own
  // play of a row leaves the list as it is).
  virtual void show_playing_row(std::ptrdiff_t row) = 0;
  // The song that plays next when the one playing ends, so that the player
  // can have it ready; null: none is known, and what was readied goes. Play
  // and cue forget it: it is told again after each of them, none included.
  virtual void prepare_next(const Song* song) = 0;
};

// The list's next page: the search owns it.
class MorePages {
 public:
  virtual ~MorePages() = default;
  virtual bool can_load_more() const = 0;
  // on_page runs once the answer is dealt with (rows appended, none, or a
  // failure); not when the request is abandoned.
  virtual void load_more(std::function<void()> on_page) = 0;
};

// Where else a song that will not play can be had: the same title and
// singer listed by another service.
class OtherServices {
 public:
  virtual ~OtherServices() = default;
  // Looks on the services not in tried (type_keys); on_found runs once,
  // later, with the best match (its service filled in), or with nothing. A
  // later find or cancel() drops the search before: its on_found never runs.
  virtual void find(const Song& song, const std::vector<Text>& tried,
                    std::function<void(std::optional<Song>)> on_found) = 0;
  virtual void cancel() = 0;
  // The short name of a service, for the status line ("酷狗").
  virtual Text service_name(const Text& type_key) const = 0;
};

// Songs in a row that play-through steps over when nothing plays them,
// before it stops.
inline constexpr int kMaxDeadSongsInARow = 3;

class PlayerController {
 public:
  PlayerController(const SongList& songs, PlayerView& view, MorePages& pages,
                   RandomIndex random = system_random_index());
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  enum class Start { Started, NoAddress, Refused };
  // How a play began: a user's play of a row (double-click, Enter), or one the
  // player chose itself or a key started (the list then shows the row).
  enum class Origin { User, Player };
  Start play_row(std::ptrdiff_t row, Origin origin = Origin::User);
  // A song from outside the list (the desktop's "open this address"); when
  // it ends, play goes on from the list's place as it was.
  Start play_song(const Song& song);
  // The last run's song, shown paused at position_ms: the play button and
  // Space resume it, and play goes on from row of the list followed (-1, or
  // a row that holds another song now: from the list's place, as for a song
  // from outside).
  Start cue_song(const Song& song, std::int64_t position_ms, std::ptrdiff_t row = -1);

  // The user's next and previous (buttons, media keys).
  void next();
  void previous();
  // Space and the play button: pauses or resumes the song there is; with
  // nothing playing, plays the selected row (-1: none), or else the first.
  void play_or_pause(std::ptrdiff_t selected_row);
  // Pauses whatever plays (a sleep timer's end); never resumes.
  void pause();
  // When on, the song playing is the last: at its end play stops instead of
  // going on, the wish is forgotten, and the play button then goes on with
  // the song after it.
  void set_pause_at_song_end(bool on) {
    pause_at_song_end_ = on;
    plan_upcoming();
  }
  bool pauses_at_song_end() const { return pause_at_song_end_; }

  // The player's reports about the song with this serial; those about a song
  // no longer playing change nothing.
  void started(int serial);
  void ended(int serial);
  void failed(int serial, const Text& reason);

  // The list changed (a page appended, the list emptied and filled):
  // neighbours are worked out again.
  void list_changed();

  PlayMode mode() const { return mode_; }
  void set_mode(PlayMode mode);

  // The song handed to the player last; null before any.
  const Song* song() const { return song_ ? &*song_ : nullptr; }
  int serial() const { return serial_; }
  // A song is loaded in the player (playing or paused); false before any,
  // after the last one ended with nothing after it, and after a failure.
  bool has_song() const { return loaded_; }
  bool has_previous() const { return has_previous_; }
  bool has_next() const { return has_next_; }
  // A stream that will not play is tried from the song's alternatives, then
  // from what other finds elsewhere, each service once; failing those, the
  // song is stepped over. Null (the default): a failure stops play.
  void set_other_services(OtherServices* other) { other_ = other; }

  // The queue the user fills: going on (a song's end, next) takes its first
  // song before the list's next, and the list goes on from its place once
  // the queue is empty; repeat-one repeats the song at its end all the same.
  // Null (the default): no queue. A change to it calls list_changed().
  void set_queue(PlayQueue* queue) { queue_ = queue; }
  // Play goes on in this list from now on (the search results, or a list of
  // the library), with its own next pages; the place in the one before is
  // forgotten. Both must outlive the controller or the next follow_list.
  void follow_list(const SongList& songs, MorePages& pages);
  const SongList& followed_list() const { return *songs_; }
  // The row of the followed list the song playing came from; -1 for a song
  // from the queue or from outside the list.
  std::ptrdiff_t song_row() const { return song_row_; }

  // The song play goes on with when the one playing ends, as the view was
  // told to ready it; null when none is known (nothing after it, a page
  // still to load, a stop wished at its end).
  const Song* upcoming() const { return upcoming_ ? &*upcoming_ : nullptr; }

  // Runs whenever what the desktop's media controls show may have changed
  // (the song, the neighbours).
  void set_on_change(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  // A song that would not play, while other services' copies are tried.
  struct Rescue {
    Song original;
    std::ptrdiff_t row = -1;
    std::vector<Text> tried;  // services, the original's first
    Text reason;              // why the original would not play
    bool searched = false;
  };

  Start start(const Song& song, std::ptrdiff_t row, Origin origin, bool rescuing = false,
              std::optional<std::int64_t> cue_at_ms = std::nullopt);
  void rescue();
  void step_over_dead_song();
  void go_on(bool users_skip, bool loaded_more);
  void go_on_unplanned(bool users_skip, bool loaded_more);
  bool can_load_more() const;
  void refresh_neighbours();
  // Works out the upcoming song again, and tells the view when it changed.
  void plan_upcoming();
  // The row shuffle drew for the upcoming song, while it is still to play.
  std::optional<std::ptrdiff_t> planned_shuffle_row();

  const SongList* songs_;
  PlayerView& view_;
  MorePages* pages_;
  RandomIndex random_;
  std::unique_ptr<PlayOrder> order_;
  PlayQueue* queue_ = nullptr;
  PlayMode mode_ = PlayMode::ListOrder;
  std::optional<Song> song_;
  std::ptrdiff_t song_row_ = -1;
  int serial_ = 0;
  OtherServices* other_ = nullptr;
  std::optional<Rescue> rescue_;
  int rescue_serial_ = 0;  // the search elsewhere whose answer is awaited
  int dead_in_a_row_ = 0;
  bool loaded_ = false;
  bool pause_at_song_end_ = false;
  bool resume_with_next_ = false;  // play stopped at a song's end on request
  Text now_playing_;               // the status line to show once the song sounds
  // The list's size and generation when a load-more brought nothing after
  // it: no further page to count on for that list.
  std::optional<std::pair<std::uint64_t, std::size_t>> exhausted_;
  bool has_previous_ = false;
  bool has_next_ = false;
  bool neighbours_shown_ = false;
  std::function<void()> on_change_;
  std::optional<Song> upcoming_;
  bool upcoming_told_ = false;  // since the last play
  // Shuffle's draw for the row after the song playing, made when the
  // upcoming song is planned and taken when play goes on.
  std::ptrdiff_t shuffle_row_ = -1;
  Text shuffle_url_;
  // Going on takes songs off the queue and starts one: the plan waits for
  // the outcome rather than following each step.
  bool planning_held_ = false;
};

// The status line while a song plays.
Text now_playing_line(const Song& song);

}  // namespace lirova
