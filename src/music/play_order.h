// What plays next and what played before, over a song list the logic owns.
// Each event costs O(1) amortised: the rows not yet played in shuffle sit in
// a swap-remove array, and the list is followed as pages come in (appended
// rows) or it is emptied (its generation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "music/play_mode.h"
#include "music/song_list.h"

namespace lirova {

// Returns an index in [0, count); count is never 0. Shuffle draws from it,
// so that tests can fix the order.
using RandomIndex = std::function<std::size_t(std::size_t count)>;
// A Mersenne twister seeded from the system's random device.
RandomIndex system_random_index();

// Enough to step back through any listening session.
inline constexpr std::size_t kMaxPlayHistory = 5000;

class PlayOrder {
 public:
  explicit PlayOrder(const SongList& songs, RandomIndex random = system_random_index());

  // Where play is: the row last moved to, found again by its address after
  // the list was emptied and filled; -1 once the list has lost it.
  std::ptrdiff_t current();
  // Play is at this row now (it plays, or it was stepped over): its song
  // counts as played.
  void move_to(std::ptrdiff_t row);

  // The row after the current one; -1 when the list has none (yet). A
  // user's skip goes on in repeat-one too. Shuffle draws a row whose song has
  // not played since it was last played out of the history.
  std::ptrdiff_t next(PlayMode mode, bool users_skip);
  // Shuffle steps back through the songs played (they count as unplayed
  // again), skipping those the list no longer has, and returns the row of the
  // earlier one; the other modes return the row above the current one. -1
  // when there is none.
  std::ptrdiff_t previous(PlayMode mode);

  // What next and previous would find, without moving: whether there is a
  // row, and which. Shuffle's next row is drawn only when it is taken
  // (row -1 with exists set).
  struct Peek {
    bool exists = false;
    std::ptrdiff_t row = -1;
  };
  Peek peek_next(PlayMode mode, bool users_skip);
  Peek peek_previous(PlayMode mode);

  // The row holds a song that shuffle has yet to play.
  bool unplayed(std::ptrdiff_t row);

  // Songs in the history, latest last (for tests and diagnostics).
  std::vector<Text> history() const;

 private:
  // Rows by address over the list: open addressing on row numbers, so that
  // no address is copied.
  class RowsByAddress {
   public:
    void clear();
    void add(const SongList& songs, std::size_t row);
    template <typename Visit>
    void each_row(const SongList& songs, const Text& url, Visit visit) const;
    std::ptrdiff_t first_row(const SongList& songs, const Text& url) const;

   private:
    void grow(const SongList& songs);
    std::vector<std::uint32_t> slots_;  // row + 1; 0 is free
    std::size_t used_ = 0;
  };

  void sync();
  bool played(const Text& url) const { return live_.contains(url); }
  void mark_played(const Text& url);
  void forget_played(const Text& url);
  void add_unplayed(std::size_t row);
  void remove_unplayed(std::size_t row);
  void drop_oldest_beyond_cap();
  void compact_history();

  const SongList& songs_;
  RandomIndex random_;
  std::uint64_t generation_;
  std::size_t synced_ = 0;  // rows seen so far
  RowsByAddress rows_;

  std::ptrdiff_t current_row_ = -1;
  Text current_url_;

  // Shuffle: rows whose song has not played, in any order, and each row's
  // place in that array (-1: not in it).
  std::vector<std::uint32_t> unplayed_;
  std::vector<std::int32_t> unplayed_at_;

  // The history, oldest first. A song played again moves to the end: its
  // earlier entry stays behind, dead (its stamp no longer the live one), and
  // is swept out when the dead outnumber the living.
  std::deque<std::pair<Text, std::uint64_t>> history_;
  std::unordered_map<Text, std::uint64_t> live_;  // address -> stamp of its live entry
  std::uint64_t stamp_ = 0;
};

}  // namespace lirova
