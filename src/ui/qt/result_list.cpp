#include "ui/qt/result_list.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "search/search_request.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {

namespace {

bool inside(int row, int column, int rows) { return row >= 0 && row < rows && column >= 0 && column < 4; }

const QString kDraggedRowsType = QStringLiteral("application/x-lirova-rows");

// Rows dragged out of a model; a drop is taken only by the model they came
// from, so another view, program or file adds nothing.
class DraggedRows final : public QMimeData {
 public:
  explicit DraggedRows(const ResultListModel* from) : from_(from) { setData(kDraggedRowsType, QByteArray()); }
  const ResultListModel* from() const { return from_; }

 private:
  const ResultListModel* from_;
};

// The rows, whole, as few ranges as runs of neighbouring rows.
QItemSelection rows_selection(const QAbstractItemModel& model, const std::vector<std::size_t>& rows) {
  QItemSelection selection;
  const auto count = static_cast<std::size_t>(model.rowCount());
  for (std::size_t at = 0; at < rows.size();) {
    std::size_t end = at + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    if (rows[at] < count) {
      const int last = static_cast<int>(std::min(rows[end - 1], count - 1));
      selection.select(model.index(static_cast<int>(rows[at]), 0), model.index(last, ResultListModel::kColumns - 1));
    }
    at = end;
  }
  return selection;
}

// One character each, so that the number column still fits a row's place.
QString service_mark(const Text& type_key) {
  if (type_key == "netease") return QStringLiteral("网");
  if (type_key == "qq") return QStringLiteral("Q");
  if (type_key == "kugou") return QStringLiteral("狗");
  if (type_key == "kuwo") return QStringLiteral("我");
  if (type_key == "xiami") return QStringLiteral("虾");
  if (type_key == "baidu") return QStringLiteral("百");
  return {};
}

QString service_name(const Text& type_key) {
  for (const Service& service : service_table())
    if (service.type_key == type_key) return to_qstring(service.name);
  return {};
}

// "网易，另有 QQ、酷狗": whose row it is, and who else lists the song.
QString sources_said(const Song& song) {
  QString said = service_name(song.service);
  QStringList others;
  for (const SongSource& source : song.alternatives) others << service_name(source.service);
  if (!others.isEmpty()) said += QStringLiteral("，另有 ") + others.join(QStringLiteral("、"));
  return said;
}

// The focus frame of a report view marks the row, not one cell of it: the
// selection already shows the row, so the cell frame is left out.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
  }
};

// Qt measures every header section in bold, in case it is highlighted. Ours
// never are, and measuring in bold would open the bold CJK font at start
// only to size the header.
class ColumnHeader final : public QHeaderView {
 public:
  explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  QSize sectionSizeFromContents(int logical_index) const override {
    if (model() == nullptr) return {};
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logical_index;
    option.text = model()->headerData(logical_index, orientation(), Qt::DisplayRole).toString();
    option.fontMetrics = fontMetrics();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
  }
};

}  // namespace

ResultListModel::ResultListModel(QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)) {}

int ResultListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : row_count(); }

int ResultListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  const bool said = role == Qt::AccessibleTextRole || role == Qt::ToolTipRole;
  if ((role != Qt::DisplayRole && !said) || !index.isValid() || !inside(index.row(), index.column(), row_count()))
    return QVariant();
  const Song* song = song_of(index.row());
  if (song == nullptr) return QVariant();
  // Rows from several services say whose each is: a mark after the number,
  // read out in full.
  const bool marked = songs_ != nullptr && songs_->mixes_services() && !song->service.empty();
  if (said) {
    // The number reads as the whole row: number, title and singer (and whose
    // the song is, in a mixed list); the other cells read their own text.
    if (index.column() != 0) return QVariant();
    QString row = QString::number(index.row() + 1) + QStringLiteral("，") + to_qstring(song->title) +
                  QStringLiteral("，") + to_qstring(song->singer);
    if (marked) row += QStringLiteral("，") + sources_said(*song);
    return row;
  }
  switch (index.column()) {
    case 0:
      return marked ? QString::number(index.row() + 1) + QLatin1Char(' ') + service_mark(song->service)
                    : QString::number(index.row() + 1);
    case 1: return to_qstring(song->title);
    case 2: return to_qstring(song->singer);
    default: return to_qstring(song->url);
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
    return titles_.at(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

const Song* ResultListModel::song_of(int row) const {
  if (songs_ != nullptr) return songs_->at(row);
  return song_at_ ? song_at_(static_cast<std::size_t>(row)) : nullptr;
}

void ResultListModel::show_rows(std::size_t count, std::function<const Song*(std::size_t)> song_at) {
  beginResetModel();
  songs_ = nullptr;
  song_at_ = std::move(song_at);
  shown_ = count;
  endResetModel();
}

void ResultListModel::show_list(const SongList* songs) {
  beginResetModel();
  song_at_ = nullptr;
  songs_ = songs;
  shown_ = songs == nullptr ? 0 : songs->size();
  endResetModel();
}

void ResultListModel::show_appended(std::size_t first, std::size_t count) {
  if (count == 0) return;
  if (songs_ == nullptr || first != shown_ || first + count > songs_->size()) {
    // Told of a change out of step with what is shown: show the list afresh.
    show_list(songs_);
    return;
  }
  beginInsertRows(QModelIndex(), static_cast<int>(first), static_cast<int>(first + count) - 1);
  shown_ = first + count;
  endInsertRows();
}

void ResultListModel::show_inserted(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  if (songs_ == nullptr || shown_ + rows.size() != songs_->size() || rows.back() >= songs_->size()) {
    show_list(songs_);
    return;
  }
  // Rows in ascending order of their final places: each run goes in where it
  // ends up, the runs after it not yet told of.
  for (std::size_t at = 0; at < rows.size();) {
    std::size_t end = at + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    beginInsertRows(QModelIndex(), static_cast<int>(rows[at]), static_cast<int>(rows[end - 1]));
    shown_ += end - at;
    endInsertRows();
    at = end;
  }
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (!movable_) return flags;
  // Rows are dragged; a drop lands between rows or after the last, never on one.
  return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags | Qt::ItemIsDropEnabled;
}

Qt::DropActions ResultListModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList ResultListModel::mimeTypes() const { return {kDraggedRowsType}; }

QMimeData* ResultListModel::mimeData(const QModelIndexList& indexes) const {
  return movable_ && !indexes.isEmpty() ? new DraggedRows(this) : nullptr;
}

bool ResultListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                      const QModelIndex&) const {
  const auto* rows = dynamic_cast<const DraggedRows*>(data);
  return movable_ && action == Qt::MoveAction && rows != nullptr && rows->from() == this;
}

bool ResultListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  const int before = row >= 0 ? row : parent.isValid() ? parent.row() : row_count();
  emit rows_dropped(std::clamp(before, 0, row_count()));
  return true;
}

void ResultListModel::show_cleared() {
  beginResetModel();
  shown_ = songs_ == nullptr ? 0 : songs_->size();
  endResetModel();
}

void ResultListView::updateGeometries() {
  QTableView::updateGeometries();
  const int last = model_->columnCount() - 1;
  if (last < 0 || last_column_width_ <= 0) return;
  int others = 0;
  for (int column = 0; column < last; ++column) others += columnWidth(column);
  const int wanted = std::max(last_column_width_, viewport()->width() - others);
  if (columnWidth(last) != wanted) setColumnWidth(last, wanted);
}

ResultListView::ResultListView(QStringList titles, const std::vector<int>& widths, QWidget* parent)
    : QTableView(parent), model_(new ResultListModel(std::move(titles), this)) {
  setHorizontalHeader(new ColumnHeader(this));
  setModel(model_);
  // Opaque: a change of the scroll bars repaints the list alone, not the
  // panel and the controls beneath it.
  setAutoFillBackground(true);
  setItemDelegate(new RowDelegate(this));
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Where rows may be dragged (set_rows_movable): between rows, shown by a line.
  setDragDropOverwriteMode(false);
  setDropIndicatorShown(true);
  setDefaultDropAction(Qt::MoveAction);

  QHeaderView* rows = verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  fit_rows_to_font();

  QHeaderView* columns = horizontalHeader();
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  columns->setHighlightSections(false);
  columns->setSectionsClickable(false);
  columns->setStretchLastSection(false);
  for (int column = 0; column < static_cast<int>(widths.size()); ++column)
    setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
  if (!widths.empty()) last_column_width_ = widths.back();

  // A following page shows at once: its first row comes to the top, as far
  // as the list reaches.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
    if (first == 0 || keeping_top_) return;
    executeDelayedItemsLayout();  // the scroll range must take the new rows in first
    scrollTo(model_->index(first, 0), QAbstractItemView::PositionAtTop);
  });
}

// Home and End go to the first and last row. The table's own End goes to the
// last column, which scrolls the numbers out of sight for the address.
QModelIndex ResultListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const int rows = model_->row_count();
  if ((action == MoveHome || action == MoveEnd) && rows > 0) return model_->index(action == MoveHome ? 0 : rows - 1, 0);
  return QTableView::moveCursor(action, modifiers);
}

// Focus that comes from the keyboard lands on a row, the selected one or else
// the first, so that Enter plays it and Down moves on from it. A click picks
// its own row, and landing first would scroll the list under the mouse.
void ResultListView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  if (event->reason() == Qt::MouseFocusReason || model_->row_count() == 0) return;
  const int selected = selected_row();
  if (selected >= 0 && currentIndex().row() == selected) return;
  const QModelIndex row = model_->index(selected >= 0 ? selected : 0, 0);
  selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(row);
}

void ResultListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit_rows_to_font();
}

// Every row is one line high; the view never asks the rows for their size.
void ResultListView::fit_rows_to_font() {
  const int row_height = fontMetrics().height() + 2;
  verticalHeader()->setMinimumSectionSize(row_height);
  verticalHeader()->setDefaultSectionSize(row_height);
}

void ResultListView::show_inserted(const std::vector<std::size_t>& rows) {
  const int top = rowAt(0);
  int top_after = top;
  for (const std::size_t row : rows)
    if (top >= 0 && static_cast<int>(row) <= top_after) ++top_after;
  keeping_top_ = true;
  model_->show_inserted(rows);
  keeping_top_ = false;
  // A list still at its top fills from there, so the best rows show; one the
  // user scrolled keeps its top row.
  if (top > 0 && top_after != top) {
    executeDelayedItemsLayout();
    scrollTo(model_->index(top_after, 0), QAbstractItemView::PositionAtTop);
  }
}

// DragDrop rather than InternalMove: the model already takes only its own
// rows, and the view then reads the drop like any other.
void ResultListView::set_rows_movable(bool movable) {
  model_->set_rows_movable(movable);
  setDragDropMode(movable ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
}

TablePlace ResultListView::place() const {
  TablePlace place;
  place.top_row = static_cast<std::size_t>(std::max(0, rowAt(0)));
  if (const QModelIndex current = currentIndex(); current.isValid())
    place.current_row = static_cast<std::size_t>(current.row());
  place.selected_rows = selected_rows();
  return place;
}

void ResultListView::select_rows(const std::vector<std::size_t>& rows) {
  if (rows.empty()) {
    selectionModel()->clearSelection();
    return;
  }
  if (rows.front() >= static_cast<std::size_t>(model_->row_count())) return;
  const QModelIndex first = model_->index(static_cast<int>(rows.front()), 0);
  selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  selectionModel()->select(rows_selection(*model_, rows), QItemSelectionModel::ClearAndSelect);
  scrollTo(first);
}

void ResultListView::go_to(const TablePlace& place) {
  const int count = model_->row_count();
  if (count == 0) return;
  // The current row first: making it current scrolls to it.
  if (place.current_row && *place.current_row < static_cast<std::size_t>(count))
    selectionModel()->setCurrentIndex(model_->index(static_cast<int>(*place.current_row), 0),
                                      QItemSelectionModel::NoUpdate);
  selectionModel()->select(rows_selection(*model_, place.selected_rows), QItemSelectionModel::ClearAndSelect);
  executeDelayedItemsLayout();  // the scroll range must know the rows first
  const int top = static_cast<int>(std::min<std::size_t>(place.top_row, static_cast<std::size_t>(count - 1)));
  scrollTo(model_->index(top, 0), QAbstractItemView::PositionAtTop);
}

int ResultListView::selected_row() const {
  const QModelIndex current = currentIndex();
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex())) return current.row();
  const std::vector<std::size_t> rows = selected_rows();
  return rows.empty() ? -1 : static_cast<int>(rows.front());
}

std::vector<std::size_t> ResultListView::selected_rows() const {
  std::vector<std::size_t> rows;
  // Ranges, not indexes: Ctrl+A over a long list is one range.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (row < model_->row_count()) rows.push_back(static_cast<std::size_t>(row));
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace lirova::ui::qt
