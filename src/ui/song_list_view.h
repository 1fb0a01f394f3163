// The result list as the window logic sees it: a view that renders a SongList
// the logic owns and is told what changed. The number column is the row's
// place, worked out by the view. Nothing reads a song back out of it.
#pragma once

#include <cstddef>
#include <vector>

#include "music/song_list.h"

namespace lirova::ui {

class SongListView {
 public:
  virtual ~SongListView() = default;

  // The list rendered from now on (null: none). It must outlive its
  // rendering; its songs as they are now are shown at once.
  virtual void show_list(const SongList* songs) = 0;
  // count songs were appended to the list, the first of them at row first.
  virtual void show_appended(std::size_t first, std::size_t count) = 0;
  // Songs went in between the listed ones: rows holds where each new one is
  // now, ascending. The selection, the current row and the row at the top
  // stay on their songs.
  virtual void show_inserted(const std::vector<std::size_t>& rows) = 0;
  // The list was emptied.
  virtual void show_cleared() = 0;
  // The row the user selected (the current one among several); -1 when none.
  virtual int selected_row() const = 0;
  // Every selected row, ascending.
  virtual std::vector<std::size_t> selected_rows() const = 0;
  // Selects the row and scrolls it into view; a row outside the list is ignored.
  virtual void select_row(int row) = 0;
};

}  // namespace lirova::ui
