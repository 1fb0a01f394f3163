// The "我的" view as the window logic sees it: a side list of the library's
// entries and a table of the songs of the one chosen. The table is told how
// many rows there are and asks for a row's song only when it paints it, so a
// list of 100,000 costs the rows in view.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "music/song.h"
#include "text/text.h"

namespace lirova::ui {

// Where the table stands: the row at the top of its view, the current row
// and the selected rows (ascending).
struct TablePlace {
  std::size_t top_row = 0;
  std::optional<std::size_t> current_row;
  std::vector<std::size_t> selected_rows;
  friend bool operator==(const TablePlace&, const TablePlace&) = default;
};

class LibraryView {
 public:
  // A row's song, or null for one that cannot be read.
  using SongAt = std::function<const Song*(std::size_t row)>;

  virtual ~LibraryView() = default;
  // The entries of the side list, the chosen one marked.
  virtual void show_entries(const std::vector<Text>& names, int chosen) = 0;
  // The entry the user chose; -1 when none.
  virtual int chosen_entry() const = 0;
  // The table shows count rows from now on, read through song_at; the
  // selection is cleared.
  virtual void show_rows(std::size_t count, SongAt song_at) = 0;
  // The same list again, changed: count rows from now on, and the table at
  // this place (rows past the end left out).
  virtual void show_rows_again(std::size_t count, SongAt song_at, const TablePlace& place) = 0;
  virtual TablePlace place() const = 0;
  // Whether the user may drag rows to another place (a RowsDropped event
  // reports where the selected rows were dropped).
  virtual void set_rows_movable(bool movable) = 0;
  // Every selected row of the table, ascending.
  virtual std::vector<std::size_t> selected_rows() const = 0;
  // Selects these rows, the first current and in view; none for no rows.
  virtual void select_rows(const std::vector<std::size_t>& rows) = 0;
};

}  // namespace lirova::ui
