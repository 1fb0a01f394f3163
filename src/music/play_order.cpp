/*
 * Picks the next and previous row from three records: a hash table from addresses to rows, the
 * array of rows shuffle may still draw, and a stamped history of addresses played. Calls that
 * depend on the list run sync first, which takes in new rows or starts over when the list was
 * replaced. move_to adds to the history and takes the song's rows out of the shuffle array;
 * stepping back in shuffle undoes this.
 */
#include "music/play_order.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string_view>

namespace lirova {

RandomIndex system_random_index() {
  // Shared, so that copies of the returned function draw on from one engine; with an engine each,
  // they would repeat the same numbers.
  auto engine = std::make_shared<std::mt19937>(std::random_device{}());
  return [engine](std::size_t count) {
    std::uniform_int_distribution<std::size_t> pick(0, count - 1);
    return pick(*engine);
  };
}

// --- rows by address ---

void PlayOrder::RowsByAddress::clear() {
  slots_.clear();
  used_ = 0;
}

void PlayOrder::RowsByAddress::add(const SongList& songs, std::size_t row) {
  // At most half the slots are used, so a probe always meets a free one and ends. 64 slots hold 32
  // rows; for the 33rd, 33 * 2 = 66 exceeds 64 and the table doubles. The size stays a power of
  // two, as the mask requires.
  if ((used_ + 1) * 2 > slots_.size()) grow(songs);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(songs.at(static_cast<std::ptrdiff_t>(row))->url) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(row + 1);
  ++used_;
}

void PlayOrder::RowsByAddress::grow(const SongList& songs) {
  std::vector<std::uint32_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), 0);
  // add counts the rows again from zero; the new table is at most a quarter full, so it does not
  // grow inside this loop.
  used_ = 0;
  for (const std::uint32_t entry : old)
    if (entry != 0) add(songs, entry - 1);
}

template <typename Visit>
void PlayOrder::RowsByAddress::each_row(const SongList& songs, const Text& url, Visit visit) const {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(url)&mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const std::size_t row = slots_[slot] - 1;
    if (songs.at(static_cast<std::ptrdiff_t>(row))->url == url) visit(row);
  }
}

std::ptrdiff_t PlayOrder::RowsByAddress::first_row(const SongList& songs, const Text& url) const {
  std::ptrdiff_t first = -1;
  each_row(songs, url, [&first](std::size_t row) {
    // Keeps the lowest row, not the first met: grow puts rows back in slot order, so probing need
    // not follow the list's order.
    if (first < 0 || static_cast<std::ptrdiff_t>(row) < first) first = static_cast<std::ptrdiff_t>(row);
  });
  return first;
}

// --- play order ---

PlayOrder::PlayOrder(const SongList& songs, RandomIndex random)
    : songs_(songs), random_(std::move(random)), generation_(songs.generation()) {}

void PlayOrder::sync() {
  // Row numbers no longer hold here, so all that is keyed by row goes. The history and
  // current_url_ are keyed by address and stay, which lets the loop below find the current song
  // again and keep played songs out of shuffle.
  if (songs_.generation() != generation_ || songs_.size() < synced_) {
    generation_ = songs_.generation();
    synced_ = 0;
    rows_.clear();
    unplayed_.clear();
    unplayed_at_.clear();
    current_row_ = -1;
  }
  for (; synced_ < songs_.size(); ++synced_) {
    const Text& url = songs_.at(static_cast<std::ptrdiff_t>(synced_))->url;
    // Comes before the check for an empty address, so that unplayed_at_ has an entry for every
    // row. A row without an address is never drawn.
    unplayed_at_.push_back(-1);
    if (url.empty()) continue;
    rows_.add(songs_, synced_);
    if (!played(url)) add_unplayed(synced_);
    if (current_row_ < 0 && url == current_url_) current_row_ = static_cast<std::ptrdiff_t>(synced_);
  }
}

std::ptrdiff_t PlayOrder::current() {
  sync();
  return current_row_;
}

void PlayOrder::move_to(std::ptrdiff_t row) {
  sync();
  const Song* song = songs_.at(row);
  if (song == nullptr) return;
  current_row_ = row;
  current_url_ = song->url;
  if (!current_url_.empty()) mark_played(current_url_);
}

std::ptrdiff_t PlayOrder::next(PlayMode mode, bool users_skip) {
  sync();
  if (mode == PlayMode::RepeatOne && !users_skip) return current_row_;
  if (mode == PlayMode::Shuffle) {
    if (unplayed_.empty()) return -1;
    // The row stays in the array until move_to marks its song, so a second call may draw another.
    // The modulo keeps the result of any RandomIndex in range.
    return unplayed_[random_(unplayed_.size()) % unplayed_.size()];
  }
  // With no current row this is -1 + 1 = 0, the top of the list.
  const std::ptrdiff_t next = current_row_ + 1;
  return static_cast<std::size_t>(next) < songs_.size() ? next : -1;
}

std::ptrdiff_t PlayOrder::previous(PlayMode mode) {
  sync();
  if (mode != PlayMode::Shuffle) return current_row_ > 0 ? current_row_ - 1 : -1;
  // Two live songs are needed, the latest and one before it. After A, B, C this forgets C and
  // returns B's row; B stays in the history.
  while (live_.size() >= 2) {
    // The latest song leaves the history; the one before it is the earlier.
    while (!history_.empty()) {
      auto [url, stamp] = std::move(history_.back());
      history_.pop_back();
      if (const auto it = live_.find(url); it != live_.end() && it->second == stamp) {
        forget_played(url);
        break;
      }
    }
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
      const auto live = live_.find(it->first);
      if (live == live_.end() || live->second != it->second) continue;
      const std::ptrdiff_t row = rows_.first_row(songs_, it->first);
      if (row >= 0) return row;
      break;  // the list lost it: step back past it too
    }
  }
  return -1;
}

PlayOrder::Peek PlayOrder::peek_next(PlayMode mode, bool users_skip) {
  sync();
  if (mode == PlayMode::RepeatOne && !users_skip) return {current_row_ >= 0, current_row_};
  if (mode == PlayMode::Shuffle) return {!unplayed_.empty(), -1};
  const std::ptrdiff_t next = current_row_ + 1;
  if (static_cast<std::size_t>(next) < songs_.size()) return {true, next};
  return {};
}

PlayOrder::Peek PlayOrder::peek_previous(PlayMode mode) {
  sync();
  if (mode == PlayMode::Shuffle) return {live_.size() >= 2, -1};
  if (current_row_ > 0) return {true, current_row_ - 1};
  return {};
}

bool PlayOrder::unplayed(std::ptrdiff_t row) {
  sync();
  return row >= 0 && static_cast<std::size_t>(row) < unplayed_at_.size() && unplayed_at_[row] >= 0;
}

std::vector<Text> PlayOrder::history() const {
  std::vector<Text> urls;
  for (const auto& [url, stamp] : history_)
    if (const auto it = live_.find(url); it != live_.end() && it->second == stamp) urls.push_back(url);
  return urls;
}

void PlayOrder::mark_played(const Text& url) {
  const auto [it, inserted] = live_.try_emplace(url, 0);
  // Playing A, B, A leaves the entries (A,1), (B,2), (A,3) and the live stamp 3 for A, so the
  // first entry is dead. Only a song new to live_ can still have rows in the shuffle array.
  it->second = ++stamp_;
  history_.emplace_back(url, stamp_);
  if (inserted) rows_.each_row(songs_, url, [this](std::size_t row) { remove_unplayed(row); });
  drop_oldest_beyond_cap();
  compact_history();
}

void PlayOrder::forget_played(const Text& url) {
  // url must not refer to the key inside live_, which this destroys before the next line reads
  // url; the callers pass a string taken out of history_.
  live_.erase(url);
  rows_.each_row(songs_, url, [this](std::size_t row) { add_unplayed(row); });
}

void PlayOrder::add_unplayed(std::size_t row) {
  if (unplayed_at_[row] >= 0) return;
  unplayed_at_[row] = static_cast<std::int32_t>(unplayed_.size());
  unplayed_.push_back(static_cast<std::uint32_t>(row));
}

void PlayOrder::remove_unplayed(std::size_t row) {
  const std::int32_t at = unplayed_at_[row];
  if (at < 0) return;
  const std::uint32_t last = unplayed_.back();
  // The last row fills the gap: removing row 4 from {4, 7, 9} gives {9, 7}, with place 0 noted for
  // row 9.
  unplayed_[static_cast<std::size_t>(at)] = last;
  unplayed_at_[last] = at;
  unplayed_.pop_back();
  // Must follow the write to unplayed_at_[last], which is this same entry when the row is itself
  // the last.
  unplayed_at_[row] = -1;
}

void PlayOrder::drop_oldest_beyond_cap() {
  while (live_.size() > kMaxPlayHistory && !history_.empty()) {
    auto [url, stamp] = std::move(history_.front());
    history_.pop_front();
    // Dead entries at the front are just dropped; a live one makes its song drawable again.
    if (const auto it = live_.find(url); it != live_.end() && it->second == stamp) forget_played(url);
  }
}

void PlayOrder::compact_history() {
  // With 10 live songs the sweep waits for the 85th entry, then leaves 10. Each sweep removes more
  // than half the entries, which keeps its cost per play constant on average.
  if (history_.size() <= 2 * live_.size() + 64) return;
  std::erase_if(history_, [this](const std::pair<Text, std::uint64_t>& entry) {
    const auto it = live_.find(entry.first);
    return it == live_.end() || it->second != entry.second;
  });
}

}  // namespace lirova
