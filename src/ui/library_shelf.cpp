/*
 * Feeds the library view: the entries beside the songs of the chosen one, the filter, and the
 * changes made there. A refresh reads the entries, works out which rows pass the filter and hands
 * the view a row count with a callback, and song_at then reads pages of 64 rows as they are asked
 * for. Table rows are what the view counts, list rows are the places in the list itself; list_row
 * and table_row translate between them. Changes to stored lists and history go through
 * session_.write, whose second callback reports in the status line and announces the change, which
 * comes back through changed() to refresh. The play queue is changed directly and followed by a
 * refresh.
 */
#include "ui/library_shelf.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/library_history.h"
#include "library/list_files.h"
#include "library/list_transfer.h"
#include "ui/controls.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;
using Change = LibrarySession::Change;

// Wall-clock milliseconds since the Unix epoch, handed to the library calls that take a time.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only A to Z are folded. In UTF-8 the bytes of other characters are 0x80 and above, so they pass
// unchanged: Chinese text is compared exactly, and accented letters keep their case.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Runs of neighbouring rows, each as (first, count).
std::vector<std::pair<std::int64_t, std::int64_t>> runs_of(const std::vector<std::int64_t>& rows) {
  // Rows 3, 4, 5, 9 give (3, 3) and (9, 1), so read_page needs two reads instead of four. Only a
  // row directly after the last run extends it, so the rows must ascend to be joined well.
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const std::int64_t row : rows) {
    if (!runs.empty() && runs.back().first + runs.back().second == row)
      ++runs.back().second;
    else
      runs.emplace_back(row, 1);
  }
  return runs;
}

}  // namespace

// The size is ignored for the downloads entry, for which read_entries stores a mere 0.
Text entry_caption(const ShelfEntry& entry, std::int64_t size) {
  if (entry.kind == ShelfKind::Downloads) return entry.name;
  return entry.name + gbk(" (") + decimal(size) + gbk(")");
}

bool song_matches(const Song& song, const Text& needle) {
  // An empty needle matches each song, in keeping with refresh, which sets up no filter at all for
  // one.
  if (needle.empty()) return true;
  // Compared as UTF-8, where a letter byte is always a letter (in GB18030 it
  // may be the second byte of a character).
  const std::string wanted = lower_ascii(stored_text(needle));
  return lower_ascii(stored_text(song.title)).find(wanted) != std::string::npos ||
         lower_ascii(stored_text(song.singer)).find(wanted) != std::string::npos;
}

LibraryShelf::LibraryShelf(WindowSystem& ws, LibrarySession& session, PlayQueue* queue)
    : ws_(ws), session_(session), queue_(queue) {
  // The session may go first, at exit: the listener outlives the shelf and
  // then hears nothing.
  session_.listen([this, alive = std::weak_ptr<bool>(alive_)](Change change) {
    // The listener holds only a weak_ptr, so it does not keep the token alive. Once the shelf is
    // destroyed lock() gives null and the captured this is not touched.
    if (alive.lock()) changed(change);
  });
}

LibraryShelf::~LibraryShelf() = default;

// Decides whether a change touches what is on show. A change to the lists refreshes whichever
// entry is chosen, since names and sizes stand in the captions; a history or queue change does so
// only while that entry is chosen. Playing and download changes alter no rows here.
void LibraryShelf::changed(Change change) {
  if (!open_ || change == Change::Playing || change == Change::Downloads) return;
  const ShelfEntry* entry = chosen();
  const bool shown = entry == nullptr || change == Change::Lists ||
                     (change == Change::History && entry->kind == ShelfKind::History) ||
                     (change == Change::Queue && entry->kind == ShelfKind::Queue);
  if (shown) refresh();
}

// open_ is set before the refresh because show() does nothing for a closed shelf. fresh_ makes the
// table start at the top, while the filter and the chosen entry stay from before.
void LibraryShelf::open() {
  open_ = true;
  fresh_ = true;
  refresh();
}

// The pointer leads into entries_, so it is dead after read_entries clears them. Code that
// refreshes must copy what it needs or ask again afterwards; null means chosen_ points at no
// entry.
const ShelfEntry* LibraryShelf::chosen() const {
  return chosen_ >= 0 && static_cast<std::size_t>(chosen_) < entries_.size()
             ? &entries_[static_cast<std::size_t>(chosen_)]
             : nullptr;
}

// Rebuilds entries_ and sizes_ side by side: index i in one belongs to index i in the other, so
// each push to one needs its push to the other. If the lists cannot be read, the fixed entries are
// still there, and a history that cannot be read counts as 0.
void LibraryShelf::read_entries() {
  // A copy, not a pointer, because the next line destroys the entry it would point to.
  const ShelfEntry before = chosen() != nullptr ? *chosen() : ShelfEntry{};
  entries_.clear();
  sizes_.clear();
  const auto lists = session_.read([](Database& db) { return library_lists(db); });
  if (lists && lists->value) {
    for (const ListInfo& info : *lists->value) {
      if (info.kind == ListKind::Queue) continue;  // the queue in play is shown, not its saved copy
      entries_.push_back(ShelfEntry{info.kind == ListKind::Favourites ? ShelfKind::Favourites : ShelfKind::User,
                                    info.id, info.kind == ListKind::Favourites ? gbk("我喜欢") : info.name});
      sizes_.push_back(info.size);
    }
  }
  const auto history = session_.read([](Database& db) { return history_size(db); });
  entries_.push_back(ShelfEntry{ShelfKind::History, 0, gbk("播放历史")});
  sizes_.push_back(history && history->value ? *history->value : 0);
  if (queue_ != nullptr) {
    entries_.push_back(ShelfEntry{ShelfKind::Queue, 0, gbk("播放队列")});
    sizes_.push_back(static_cast<std::int64_t>(queue_->size()));
  }
  entries_.push_back(ShelfEntry{ShelfKind::Downloads, 0, gbk("下载")});
  sizes_.push_back(0);
  // The same entry stays chosen while lists come and go.
  const auto same = std::find(entries_.begin(), entries_.end(), before);
  // Entries are compared by value, not by index: if a new list is inserted ahead of the chosen
  // one, chosen_ moves from 3 to 4 and the same songs stay shown. When a user's list is gone, or
  // the index no longer fits, the first entry is taken. The very first read ends there too, as a
  // default ShelfEntry is of kind User.
  if (same != entries_.end())
    chosen_ = static_cast<int>(same - entries_.begin());
  else if (before.kind == ShelfKind::User || chosen_ < 0 || static_cast<std::size_t>(chosen_) >= entries_.size())
    chosen_ = 0;
}

// Choosing the entry already shown does nothing, so its place and its undo survive. A real switch
// drops the pending undo but leaves needle_, so the filter applies to the new entry as well.
void LibraryShelf::choose(int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= entries_.size() || entry == chosen_) return;
  chosen_ = entry;
  undo_.reset();
  fresh_ = true;
  refresh();
}

// The early return matters for an unchanged needle: setting fresh_ would throw the table back to
// the top and lose the selection.
void LibraryShelf::filter(const Text& needle) {
  if (needle == needle_) return;
  needle_ = needle;
  fresh_ = true;
  refresh();
}

void LibraryShelf::refresh() {
  const ShelfEntry before = chosen() != nullptr ? *chosen() : ShelfEntry{};
  std::optional<KeptPlace> kept;
  // The place is taken first, while pages_ and the choice still describe the rows on screen.
  // exchange spends fresh_, so one refresh starts from the top and the next keeps the place; a
  // closed shelf does not spend it.
  if (open_ && !std::exchange(fresh_, false)) kept = remember_place();
  read_entries();
  // If read_entries settled on another entry, the remembered items belong to a different list, and
  // looking them up in this one could select the wrong songs.
  if (chosen() == nullptr || !(*chosen() == before)) kept.reset();
  // Pages and filter go together, since a page is numbered in table rows and those mean other
  // songs as soon as the filter changes.
  pages_.clear();
  filtered_.reset();
  count_ = 0;
  const ShelfEntry* entry = chosen();
  if (entry != nullptr) {
    const std::size_t size = static_cast<std::size_t>(sizes_[static_cast<std::size_t>(chosen_)]);
    if (needle_.empty()) {
      count_ = size;
    } else if (entry->kind == ShelfKind::Favourites || entry->kind == ShelfKind::User) {
      const auto rows =
          session_.read([list = entry->list, this](Database& db) { return filter_list(db, list, needle_); });
      // A failed read leaves an empty filter, not none: the table shows no songs instead of
      // passing off the whole list as matches.
      filtered_ = rows && rows->value ? std::move(*rows->value) : std::vector<std::int64_t>{};
    } else {
      // History and the queue are short: their songs are looked through here.
      std::vector<std::int64_t> rows;
      if (entry->kind == ShelfKind::Queue && queue_ != nullptr) {
        // The queue is walked from its start, so the matching rows come out ascending, as
        // table_row needs for its binary search.
        for (std::size_t i = 0; i < queue_->size(); ++i)
          if (song_matches(queue_->songs()[i].song, needle_)) rows.push_back(static_cast<std::int64_t>(i));
      } else if (entry->kind == ShelfKind::History) {
        const auto all =
            session_.read([size](Database& db) { return history_page(db, 0, static_cast<std::int64_t>(size)); });
        if (all && all->value)
          for (std::size_t i = 0; i < all->value->size(); ++i)
            if (song_matches((*all->value)[i].song, needle_)) rows.push_back(static_cast<std::int64_t>(i));
      }
      // The rows found are positions in the queue or history, the same numbering that list rows
      // have, so list_row and read_page treat them alike.
      filtered_ = std::move(rows);
    }
    if (filtered_) count_ = filtered_->size();
  }
  show(kept);
}

// Captions and the choice go to the view before the rows. With a kept place the rows are shown
// again at the place worked out for the new contents; without one they start afresh. count_ and
// filtered_ must be final by now, as place_now relies on both.
void LibraryShelf::show(const std::optional<KeptPlace>& kept) {
  if (!open_) return;
  std::vector<Text> captions;
  for (std::size_t i = 0; i < entries_.size(); ++i) captions.push_back(entry_caption(entries_[i], sizes_[i]));
  LibraryView& view = ws_.library_view();
  view.show_entries(captions, chosen_);
  view.set_rows_movable(rows_movable());
  auto song_at = [this](std::size_t row) { return this->song_at(row); };
  if (kept)
    view.show_rows_again(count_, std::move(song_at), place_now(*kept));
  else
    view.show_rows(count_, std::move(song_at));
}

// The history is ordered by what was played. Under a filter the neighbours of a row are hidden, so
// a place between two shown rows does not say where in the list it lies.
bool LibraryShelf::rows_movable() const {
  const ShelfEntry* entry = chosen();
  return entry != nullptr && entry->kind != ShelfKind::History && !filtered_;
}

// Read from the rows as they were, before the refresh reads them again.
LibraryShelf::KeptPlace LibraryShelf::remember_place() {
  KeptPlace kept{ws_.library_view().place(), {}, {}, std::nullopt, std::nullopt};
  // Only rows read before: the list may have changed since, and a row read
  // now could hold another song. The table read the rows it showed.
  const auto item_at = [this](std::size_t row) -> std::optional<RowItem> {
    // Row 130 is looked for at index 2 of page 2. find is used instead of row_at because row_at
    // would read a page that is not kept.
    const auto page = pages_.find(row / kPageRows);
    if (page == pages_.end() || row % kPageRows >= page->second.size()) return std::nullopt;
    const Row& found = page->second[row % kPageRows];
    return RowItem{found.list_row, found.id};
  };
  for (const std::size_t row : kept.rows.selected_rows) {
    if (const std::optional<RowItem> item = item_at(row))
      kept.selected.push_back(*item);
    else
      kept.selected_rows.push_back(row);
  }
  // If the current row was never read, current stays empty and place_now falls back on the plain
  // row number.
  if (kept.rows.current_row) kept.current = item_at(*kept.rows.current_row);
  // The history and the queue shift as songs play: their top row follows its
  // song, unless the view is at the start, where new songs come in. A list's
  // rows shift only by the user's own changes, and its view stays put.
  const ShelfEntry* entry = chosen();
  const bool follows_top = entry != nullptr && (entry->kind == ShelfKind::History || entry->kind == ShelfKind::Queue);
  if (follows_top && kept.rows.top_row > 0) kept.top = item_at(kept.rows.top_row);
  return kept;
}

// Takes items as they were remembered and gives back those that still exist, with the rows they
// have now. Items that are gone are simply missing from the answer, and its order need not be that
// of the request, so callers match by id.
std::vector<RowItem> LibraryShelf::items_now(const std::vector<RowItem>& items) {
  std::vector<RowItem> found;
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || items.empty()) return found;
  if (entry->kind == ShelfKind::Queue) {
    if (queue_ == nullptr) return found;
    // Ids go into a set so that the queue is walked once, however many rows were selected.
    std::unordered_set<std::int64_t> ids;
    for (const RowItem& item : items) ids.insert(item.id);
    for (std::size_t i = 0; i < queue_->size(); ++i)
      if (ids.count(queue_->songs()[i].id) != 0)
        found.push_back(RowItem{static_cast<std::int64_t>(i), queue_->songs()[i].id});
    return found;
  }
  if (entry->kind == ShelfKind::History) {
    std::vector<std::int64_t> ids;
    for (const RowItem& item : items) ids.push_back(item.id);
    auto read = session_.read([&ids](Database& db) { return history_rows(db, ids); });
    if (read && read->value) found = std::move(*read->value);
    return found;
  }
  auto read = session_.read([list = entry->list, &items](Database& db) { return item_rows(db, list, items); });
  if (read && read->value) found = std::move(*read->value);
  return found;
}

// The inverse of list_row. With filtered_ holding 2, 5, 9, list row 5 is table row 1 and list row
// 6 has none. The search needs filtered_ in ascending order.
std::optional<std::size_t> LibraryShelf::table_row(std::int64_t list_row) const {
  if (!filtered_) {
    if (list_row < 0 || static_cast<std::size_t>(list_row) >= count_) return std::nullopt;
    return static_cast<std::size_t>(list_row);
  }
  const auto found = std::lower_bound(filtered_->begin(), filtered_->end(), list_row);
  if (found == filtered_->end() || *found != list_row) return std::nullopt;
  return static_cast<std::size_t>(found - filtered_->begin());
}

// The same items where they stand now, one look-up for all of them.
TablePlace LibraryShelf::place_now(const KeptPlace& kept) {
  // Selected, current and top items are looked up together, so one refresh costs one read here.
  // The same item may be in the list twice; emplace keeps the first row found for an id.
  std::vector<RowItem> wanted = kept.selected;
  for (const std::optional<RowItem>& one : {kept.current, kept.top})
    if (one) wanted.push_back(*one);
  std::unordered_map<std::int64_t, std::size_t> rows;  // item -> table row
  for (const RowItem& item : items_now(wanted))
    if (const std::optional<std::size_t> row = table_row(item.row)) rows.emplace(item.id, *row);
  const auto row_of = [&rows](const std::optional<RowItem>& item) -> std::optional<std::size_t> {
    if (!item) return std::nullopt;
    const auto found = rows.find(item->id);
    return found == rows.end() ? std::nullopt : std::optional<std::size_t>(found->second);
  };

  TablePlace place;
  for (const RowItem& item : kept.selected)
    if (const std::optional<std::size_t> row = row_of(item)) place.selected_rows.push_back(*row);
  for (const std::size_t row : kept.selected_rows)
    if (row < count_) place.selected_rows.push_back(row);
  // Items found by id and rows kept by number are merged here, so the two can name the same row
  // and come out of order.
  std::sort(place.selected_rows.begin(), place.selected_rows.end());
  place.selected_rows.erase(std::unique(place.selected_rows.begin(), place.selected_rows.end()),
                            place.selected_rows.end());
  // A current song that was known but is gone leaves no current row, while one never read keeps
  // its old number if that still fits. The top row falls back to its old number when there is no
  // item to follow or it has vanished.
  place.current_row = kept.current ? row_of(kept.current) : kept.rows.current_row;
  if (place.current_row && *place.current_row >= count_) place.current_row.reset();
  place.top_row = row_of(kept.top).value_or(kept.rows.top_row);
  return place;
}

std::optional<std::int64_t> LibraryShelf::list_row(std::size_t row) const {
  if (row >= count_) return std::nullopt;
  return filtered_ ? (*filtered_)[row] : static_cast<std::int64_t>(row);
}

// Reads one page of table rows into Row records, each with its list row. Page 1 of a table of 100
// rows covers rows 64 to 99. The result may be shorter than that when a read fails or the queue
// has shrunk; row_at gives null for the missing rows.
std::vector<LibraryShelf::Row> LibraryShelf::read_page(std::size_t page) {
  std::vector<Row> rows;
  const ShelfEntry* entry = chosen();
  if (entry == nullptr) return rows;
  const std::size_t first = page * kPageRows;
  const std::size_t last = std::min(count_, first + kPageRows);
  if (first >= last) return rows;
  // The list's rows of the page: one range, or the filter's rows one by one.
  std::vector<std::int64_t> wanted;
  for (std::size_t r = first; r < last; ++r) wanted.push_back(*list_row(r));
  if (entry->kind == ShelfKind::Queue) {
    if (queue_ == nullptr) return rows;
    for (const std::int64_t at : wanted) {
      // count_ dates from the last refresh and the queue may have lost songs since, so its present
      // size is checked before indexing.
      if (static_cast<std::size_t>(at) >= queue_->size()) break;
      const QueuedSong& queued = queue_->songs()[static_cast<std::size_t>(at)];
      rows.push_back(Row{queued.song, queued.id, at});
    }
    return rows;
  }
  for (const auto& run : runs_of(wanted)) {
    // Plain copies: clang before 16 cannot capture a structured binding.
    const auto start = run.first;
    const auto count = run.second;
    if (entry->kind == ShelfKind::History) {
      auto read = session_.read([start, count](Database& db) { return history_page(db, start, count); });
      if (!read || !read->value) return rows;
      std::int64_t at = start;
      // The history rows are numbered here from the start of the run, whereas list_page hands back
      // each entry's own row.
      for (HistoryEntry& e : *read->value) rows.push_back(Row{std::move(e.song), e.id, at++});
    } else {
      auto read =
          session_.read([list = entry->list, start, count](Database& db) { return list_page(db, list, start, count); });
      if (!read || !read->value) return rows;
      for (ListEntry& e : *read->value) rows.push_back(Row{std::move(e.song), e.id, e.row});
    }
  }
  return rows;
}

// Gives a row from the kept pages, reading its page if needed. At most 32 pages of 64 rows, 2048
// rows, are held. The pointer lasts until its page is dropped or a refresh clears them, so a
// caller that goes on to another row must copy first.
const LibraryShelf::Row* LibraryShelf::row_at(std::size_t row) {
  if (row >= count_) return nullptr;
  const std::size_t page = row / kPageRows;
  auto found = pages_.find(page);
  if (found == pages_.end()) {
    if (pages_.size() >= kKeptPages) {
      // The page farthest from this one goes.
      const auto far = std::max_element(pages_.begin(), pages_.end(), [page](const auto& a, const auto& b) {
        // The larger is taken first because the page numbers are unsigned and a negative
        // difference would wrap to a huge distance.
        const auto distance = [page](std::size_t p) { return p > page ? p - page : page - p; };
        return distance(a.first) < distance(b.first);
      });
      pages_.erase(far);
    }
    found = pages_.emplace(page, read_page(page)).first;
  }
  const std::size_t at = row % kPageRows;
  return at < found->second.size() ? &found->second[at] : nullptr;
}

const Song* LibraryShelf::song_at(std::size_t row) {
  const Row* found = row_at(row);
  return found == nullptr ? nullptr : &found->song;
}

// Songs are copied out one at a time, since reading a later row may drop the page an earlier one
// lies in. Rows that cannot be read are left out, so the result can be shorter than rows.
std::vector<Song> LibraryShelf::songs_at(const std::vector<std::size_t>& rows) {
  std::vector<Song> songs;
  songs.reserve(rows.size());
  for (const std::size_t row : rows)
    if (const Row* found = row_at(row)) songs.push_back(found->song);
  return songs;
}

// Pairs each row with its id as last read, which lets a write name the songs the user saw and not
// just positions. Unreadable rows are left out.
std::vector<RowItem> LibraryShelf::items_at(const std::vector<std::size_t>& rows) {
  std::vector<RowItem> items;
  items.reserve(rows.size());
  for (const std::size_t row : rows)
    if (const Row* found = row_at(row)) items.push_back(RowItem{found->list_row, found->id});
  return items;
}

void LibraryShelf::say(const Text& line) { ws_.set_text(mw::status_line, line); }

std::vector<ShelfEntry> LibraryShelf::lists() const {
  std::vector<ShelfEntry> lists;
  for (const ShelfEntry& entry : entries_)
    if (entry.kind == ShelfKind::Favourites || entry.kind == ShelfKind::User) lists.push_back(entry);
  return lists;
}

// Songs already in the list are skipped and counted apart: with 3 taken and 2 skipped the line
// reads 已收藏 3 首，2 首已在列表中. The second half is left off when none were skipped.
void LibraryShelf::add_to_list(ListId list, std::vector<Song> songs) {
  session_.write(
      [list, songs = std::move(songs)](Database& db) {
        return add_songs(db, list, songs, std::nullopt, Duplicates::Skip, now_ms());
      },
      [this](DbResult<AddReport> report) {
        if (!report.value) {
          say(gbk("收藏失败"));
          return;
        }
        say(gbk("已收藏 ") + decimal(report.value->took) + gbk(" 首") +
            (report.value->skipped > 0 ? gbk("，") + decimal(report.value->skipped) + gbk(" 首已在列表中") : Text()));
        session_.announce(Change::Lists);
      });
}

// Creating the list and filling it happen in one write, because the new list's id is known only
// inside it. Without songs the list is just created empty.
void LibraryShelf::create_list_with(const Text& name, std::vector<Song> songs) {
  session_.write(
      [name, songs = std::move(songs)](Database& db) -> DbResult<ListId> {
        DbResult<ListId> made = create_list(db, name, now_ms());
        if (made.value && !songs.empty()) add_songs(db, *made.value, songs, std::nullopt, Duplicates::Skip, now_ms());
        return made;
      },
      [this](DbResult<ListId> made) {
        say(made.value ? gbk("已新建列表") : gbk("无法新建列表：名称不能为空"));
        session_.announce(Change::Lists);
      });
}

// Only the user's own lists can be renamed; for the other kinds the call does nothing. The id is
// copied into the write, as entry may be gone when it runs.
void LibraryShelf::rename_chosen(const Text& name) {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || entry->kind != ShelfKind::User) return;
  session_.write([list = entry->list, name](Database& db) { return rename_list(db, list, name); },
                 [this](DbResult<Done> done) {
                   if (!done.value) say(gbk("无法重命名：名称不能为空"));
                   session_.announce(Change::Lists);
                 });
}

void LibraryShelf::delete_chosen() {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || entry->kind != ShelfKind::User) return;
  session_.write([list = entry->list](Database& db) { return delete_list(db, list); },
                 [this](DbResult<Done>) {
                   // The choice is moved to the first entry before the announcement, so that the
                   // refresh it sets off does not look for the deleted list. The undo goes as
                   // well.
                   chosen_ = 0;
                   undo_.reset();
                   say(gbk("已删除列表"));
                   session_.announce(Change::Lists);
                 });
}

void LibraryShelf::remove_rows(const std::vector<std::size_t>& rows) {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || rows.empty()) return;
  if (entry->kind == ShelfKind::Queue) {
    if (queue_ == nullptr) return;
    std::vector<std::int64_t> ids;
    // The ids are gathered before the queue is changed; afterwards the same rows would name other
    // songs.
    for (const RowItem& item : items_at(rows)) ids.push_back(item.id);
    queue_->remove(ids);
    refresh();
    return;
  }
  if (entry->kind == ShelfKind::History) {
    std::vector<std::int64_t> ids;
    for (const RowItem& item : items_at(rows)) ids.push_back(item.id);
    session_.write(
        [ids](Database& db) {
          for (const std::int64_t id : ids) remove_history_entry(db, id);
          return 0;
        },
        [this](int) { session_.announce(Change::History); });
    return;
  }
  // The songs are copied along with their rows because undo has to put them back when the list no
  // longer holds them. Removal carries its own list id, so undo does not depend on which entry is
  // chosen by then.
  Removal removal{entry->list, {}};
  std::vector<RowItem> items;
  for (const std::size_t row : rows) {
    if (const Row* found = row_at(row)) {
      items.push_back(RowItem{found->list_row, found->id});
      removal.rows.emplace_back(found->list_row, found->song);
    }
  }
  std::sort(removal.rows.begin(), removal.rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  session_.write([list = entry->list, items](Database& db) { return remove_items(db, list, items); },
                 [this, removal = std::move(removal)](DbResult<std::int64_t> removed) mutable {
                   if (!removed.value) {
                     say(gbk("删除失败"));
                     return;
                   }
                   // Kept only once the removal has succeeded, and it replaces the one before: a
                   // single step can be undone.
                   undo_ = std::move(removal);
                   // The removed rows leave nothing selected to look for.
                   if (open_) ws_.library_view().select_rows({});
                   say(gbk("已删除 ") + decimal(*removed.value) + gbk(" 首（Ctrl+Z 撤销）"));
                   session_.announce(Change::Lists);
                 });
}

// The removal is taken out of undo_ before the write starts, so a second call meanwhile does not
// insert the songs twice.
void LibraryShelf::undo() {
  if (!undo_) return;
  Removal removal = std::move(*undo_);
  undo_.reset();
  session_.write(
      [removal](Database& db) {
        // Ascending: each song goes back before the row it had, the ones
        // before it already back in place.
        std::int64_t back = 0;
        // Say rows 1 and 3 were removed from A B C D, leaving A C. B goes in at 1, giving A B C,
        // and then D at 3, giving A B C D. Duplicates are kept because a removed song may also
        // stand elsewhere in the list.
        for (const auto& [row, song] : removal.rows) {
          const DbResult<AddReport> added =
              add_songs(db, removal.list, std::vector<Song>{song}, row, Duplicates::Keep, now_ms());
          if (added.value) back += added.value->took;
        }
        return back;
      },
      [this](std::int64_t back) {
        say(gbk("已撤销删除，恢复 ") + decimal(back) + gbk(" 首"));
        session_.announce(Change::Lists);
      });
}

void LibraryShelf::move_rows(const std::vector<std::size_t>& rows, int step) {
  if (rows.empty() || filtered_) return;  // a filtered view has no places to move to
  if (step < 0 && rows.front() == 0) return;
  if (step > 0 && rows.back() + 1 >= count_) return;
  // The target is counted before the move, with the rows still in place. Moving row 3 down means
  // standing before row 5, which lands it at 4; moving it up means standing before row 2.
  // Scattered rows are gathered: 2 and 5 moved up end at 1 and 2.
  move_rows_to(rows, step < 0 ? rows.front() - 1 : rows.back() + 2);
}

// Rows must be ascending and distinct: only the last is checked against count_, and the landing
// place is counted from them. The filter is ruled out by rows_movable, so table rows equal list
// rows here.
void LibraryShelf::move_rows_to(const std::vector<std::size_t>& rows, std::size_t to_row) {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || rows.empty() || rows.back() >= count_ || !rows_movable()) return;
  to_row = std::min(to_row, count_);
  // Where the first of them lands once they stand together.
  std::size_t before = 0;
  // Rows above the target leave a gap that closes. Moving 1 and 4 before row 3 takes one row from
  // above it, so they land at 3 - 1 = 2 and stand at 2 and 3.
  for (const std::size_t row : rows) before += row < to_row ? 1 : 0;
  const std::size_t landed = to_row - before;
  const bool together = rows.back() - rows.front() + 1 == rows.size();
  // For rows 2 and 3, targets 2, 3 and 4 each give a landing at 2, so nothing would move. Rows
  // that are apart go on even if the first stays put, since the others close up to it.
  if (together && landed == rows.front()) return;  // dropped where they stand
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < rows.size(); ++i) selected.push_back(landed + i);
  if (entry->kind == ShelfKind::Queue) {
    if (queue_ == nullptr) return;
    std::vector<std::int64_t> ids;
    for (const RowItem& item : items_at(rows)) ids.push_back(item.id);
    queue_->move(ids, to_row);
    refresh();
    ws_.library_view().select_rows(selected);
    return;
  }
  session_.write([list = entry->list, items = items_at(rows),
                  to_row](Database& db) { return move_items(db, list, items, static_cast<std::int64_t>(to_row)); },
                 [this, selected](DbResult<Done>) {
                   // The moved rows are selected where they landed, not looked for.
                   if (open_) ws_.library_view().select_rows({});
                   session_.announce(Change::Lists);
                   // Selected after the announcement, because the refresh it sets off shows the
                   // rows again with the place remembered from before.
                   if (open_) ws_.library_view().select_rows(selected);
                 });
}

// Empties the queue or the history only. Favourites, the user's lists and the downloads entry are
// left alone.
void LibraryShelf::clear_chosen() {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr) return;
  if (entry->kind == ShelfKind::Queue) {
    if (queue_ != nullptr) queue_->clear();
    refresh();
  } else if (entry->kind == ShelfKind::History) {
    session_.write([](Database& db) { return clear_history(db); },
                   [this](DbResult<Done>) { session_.announce(Change::History); });
  }
}

void LibraryShelf::remove_duplicates() {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || (entry->kind != ShelfKind::Favourites && entry->kind != ShelfKind::User)) return;
  // The lirova:: prefix is needed: inside the class the plain name finds this method and hides the
  // library function.
  session_.write([list = entry->list](Database& db) { return lirova::remove_duplicates(db, list); },
                 [this](DbResult<std::int64_t> removed) {
                   say(gbk("已删除重复歌曲 ") + decimal(removed.value.value_or(0)) + gbk(" 首"));
                   session_.announce(Change::Lists);
                 });
}

void LibraryShelf::import_file(const std::string& path) {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || (entry->kind != ShelfKind::Favourites && entry->kind != ShelfKind::User)) return;
  // The file is read on the library's thread, not here.
  session_.write(
      [list = entry->list, path](Database& db) -> std::optional<DbResult<ImportReport>> {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return import_list_file(db, list, bytes, list_file_format_for(path), now_ms());
      },
      [this](std::optional<DbResult<ImportReport>> report) {
        if (!report) {
          say(gbk("无法读取文件"));
          return;
        }
        if (!report->value) {
          say(gbk("导入失败"));
          return;
        }
        const ImportReport& r = *report->value;
        say(gbk("导入 ") + decimal(r.took) + gbk(" 首，跳过 ") + decimal(r.skipped) + gbk(" 首，拒绝 ") +
            decimal(r.refused) + gbk(" 首"));
        session_.announce(Change::Lists);
      });
}

void LibraryShelf::export_file(const std::string& path) {
  const ShelfEntry* entry = chosen();
  if (entry == nullptr || (entry->kind != ShelfKind::Favourites && entry->kind != ShelfKind::User)) return;
  session_.write(
      [list = entry->list, path](Database& db) -> std::int64_t {
        // The contents are built before the file is opened, since opening truncates it: if the
        // list cannot be exported, an existing file keeps what it had.
        const DbResult<std::string> bytes = export_list_file(db, list, list_file_format_for(path));
        if (!bytes.value) return -1;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.value->data(), static_cast<std::streamsize>(bytes.value->size()));
        // Closed before the check because buffered bytes may be written only now, and a full disk
        // would otherwise go unnoticed. -1 stands for failure, as 0 is a valid count for an empty
        // list.
        file.close();
        if (!file) return -1;
        const DbResult<std::int64_t> size = list_size(db, list);
        return size.value.value_or(0);
      },
      [this](std::int64_t written) {
        say(written < 0 ? gbk("导出失败") : gbk("已导出 ") + decimal(written) + gbk(" 首"));
      });
}

// Works on the song given, whichever entry is chosen. It announces a list change because the size
// and rows of the favourites may differ now.
void LibraryShelf::set_favourite(const Song& song, bool favourite) {
  session_.write([song, favourite](Database& db) { return lirova::set_favourite(db, song, favourite, now_ms()); },
                 [this, favourite](DbResult<Done> done) {
                   if (done.value) say(favourite ? gbk("已加入我喜欢") : gbk("已从我喜欢中移除"));
                   session_.announce(Change::Lists);
                 });
}

// Empty when the library could not be read, which is not the same as false. The song is looked up
// by its url alone.
std::optional<bool> LibraryShelf::is_favourite(const Song& song) {
  const auto read = session_.read([&song](Database& db) { return lirova::is_favourite(db, song.url); });
  if (!read || !read->value) return std::nullopt;
  return *read->value;
}

}  // namespace lirova::ui
