// The result list: a table model that renders the logic's SongList, and the
// view that shows it. Songs keep their GBK Text; a cell is converted only
// when the view paints it, and the number column is the row's place, so a
// page costs the logic nothing but the move into its list. A page goes in
// with one insertion, and the view lays out rows of one height, so appending
// costs in proportion to the page, not to the list.
#pragma once

#include <QAbstractTableModel>
#include <QMimeData>
#include <QStringList>
#include <QTableView>
#include <cstddef>
#include <functional>
#include <vector>

#include "music/song_list.h"
#include "ui/library_view.h"

namespace lirova::ui::qt {

class ResultListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  explicit ResultListModel(QStringList titles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The list rendered from now on, as it is now; null renders none.
  void show_list(const SongList* songs);
  // Renders count rows read through song_at as they are painted (a list
  // kept elsewhere, too long to copy).
  void show_rows(std::size_t count, std::function<const Song*(std::size_t)> song_at);
  // Rows first .. first + count - 1 were appended to the list.
  void show_appended(std::size_t first, std::size_t count);
  // Songs went in between the listed ones, at these rows (ascending): one
  // insertion per run of neighbouring rows, so that the view's selection and
  // current row stay on their songs.
  void show_inserted(const std::vector<std::size_t>& rows);
  void show_cleared();
  int row_count() const { return static_cast<int>(shown_); }

  // Rows dragged within the view: the model moves nothing itself, it tells
  // where the dragged rows were dropped (rows_dropped) for the logic to move.
  void set_rows_movable(bool movable) { movable_ = movable; }
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 signals:
  // The dragged rows were dropped before this row (the row count: after the last).
  void rows_dropped(int before_row);

 private:
  QStringList titles_;
  const Song* song_of(int row) const;

  const SongList* songs_ = nullptr;
  std::function<const Song*(std::size_t)> song_at_;
  // The rows the view was told of: the list may run ahead of it between a
  // change and the report of it.
  std::size_t shown_ = 0;
  bool movable_ = false;
};

// A report view over a ResultListModel: a header row, whole rows selected
// (several with Ctrl, Shift and Ctrl+A), no grid, no editing.
class ResultListView final : public QTableView {
  Q_OBJECT

 public:
  ResultListView(QStringList titles, const std::vector<int>& widths, QWidget* parent = nullptr);

  ResultListModel* result_model() const { return model_; }
  // The current row when it is selected, else the first selected; -1 when none.
  int selected_row() const;
  // Every selected row, ascending.
  std::vector<std::size_t> selected_rows() const;
  // Songs went in between the listed ones (see the model's show_inserted);
  // the row at the top of the view stays there.
  void show_inserted(const std::vector<std::size_t>& rows);
  // Rows may be dragged to another place in the view, or not.
  void set_rows_movable(bool movable);
  // The row at the top, the current row and the selected rows.
  TablePlace place() const;
  // Selects these rows (the first current) and brings it into view; none
  // for no rows.
  void select_rows(const std::vector<std::size_t>& rows);
  // The rows were read again: the view goes back to this place.
  void go_to(const TablePlace& place);

 protected:
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void updateGeometries() override;

 private:
  void fit_rows_to_font();
  bool keeping_top_ = false;
  // The last column's designed width: in a list wider than designed it
  // takes the room the others leave, never less.
  int last_column_width_ = 0;

  ResultListModel* model_;
};

}  // namespace lirova::ui::qt
