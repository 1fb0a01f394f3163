// The result list: a table model over the rows as the logic gave them, and
// the view that shows it. Rows keep their GBK Text; a cell is converted only
// when the view paints it, so a page of rows costs little more than a copy.
// A page goes in with one insertion, and the view lays out rows of one
// height, so appending costs in proportion to the page, not to the list.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <vector>

#include "ui/window_system.h"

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

  void clear();
  int append_row();
  void append_rows(std::vector<ListRow> rows);
  // Does nothing for a cell outside the list.
  void set_cell(int row, int column, const Text& text);
  // Empty Text for a cell outside the list.
  Text cell(int row, int column) const;
  int row_count() const { return static_cast<int>(rows_.size()); }

 private:
  QStringList titles_;
  std::vector<ListRow> rows_;
};

// A report view over a ResultListModel: a header row, whole rows selected one
// at a time, no grid, no editing.
class ResultListView final : public QTableView {
  Q_OBJECT

 public:
  ResultListView(QStringList titles, const std::vector<int>& widths, QWidget* parent = nullptr);

  ResultListModel* result_model() const { return model_; }
  // The selected row, -1 when none.
  int selected_row() const;

 protected:
  void changeEvent(QEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void fit_rows_to_font();

  ResultListModel* model_;
};

}  // namespace lirova::ui::qt
