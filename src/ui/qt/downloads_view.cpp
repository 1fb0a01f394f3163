/*
 * Shows the download items in a table with a row of action buttons beneath it. show_row and
 * remove_row keep rows_, the map from item id to table row, in step with the table. Each cell
 * carries the id as well, so a click on a button can turn the selection back into ids and pass
 * them to its callback. The map holds only while rows are added at the end and taken out through
 * remove_row; sorting the table would break it.
 */
#include "ui/qt/downloads_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace lirova::ui::qt {
namespace {

// kColumns stays last, so that its value, 4, is the number of columns. The order must match the
// header labels and the texts array in show_row.
enum Column { kSong, kProgress, kSpeed, kStatus, kColumns };

}  // namespace

DownloadsView::DownloadsView(QWidget* parent, Actions actions, bool own_window)
    : QWidget(parent, own_window ? Qt::Window : Qt::Widget) {
  setObjectName(QStringLiteral("downloads_view"));
  if (own_window) {
    setWindowTitle(QStringLiteral("下载"));
    setAccessibleName(QStringLiteral("下载列表窗口"));
    resize(680, 380);
  }
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("downloads_table"));
  table_->setAccessibleName(QStringLiteral("下载列表"));
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("歌曲"), QStringLiteral("进度"), QStringLiteral("速度"), QStringLiteral("状态")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->setWordWrap(false);
  table_->horizontalHeader()->setSectionResizeMode(kSong, QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnWidth(kSong, 200);
  table_->setColumnWidth(kProgress, 150);
  table_->setColumnWidth(kSpeed, 80);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(action_button(QStringLiteral("暂停"), QStringLiteral("downloads_pause"), actions.pause));
  buttons->addWidget(action_button(QStringLiteral("继续"), QStringLiteral("downloads_resume"), actions.resume));
  buttons->addWidget(action_button(QStringLiteral("取消"), QStringLiteral("downloads_cancel"), actions.cancel));
  buttons->addWidget(action_button(QStringLiteral("重试"), QStringLiteral("downloads_retry"), actions.retry));
  buttons->addWidget(
      action_button(QStringLiteral("打开文件夹"), QStringLiteral("downloads_open_folder"), actions.open_folder));
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  // In the list area it lines up with the entries beside it.
  if (!own_window) layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
}

QPushButton* DownloadsView::action_button(const QString& text, const QString& object_name,
                                          const std::function<void(const Ids&)>& action) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(object_name);
  button->setAccessibleName(text + QStringLiteral("所选下载"));
  // The lambda copies action, since the reference leads into the constructor's parameter, which is
  // gone by the time of a click. With nothing selected, or no callback set, the click does
  // nothing.
  connect(button, &QPushButton::clicked, this, [this, action] {
    const Ids ids = selected_ids();
    if (action && !ids.empty()) action(ids);
  });
  return button;
}

void DownloadsView::show_row(const DownloadsViewRow& row) {
  // Rows count from 0, so -1 can stand for an id that has no row yet.
  int at = rows_.value(row.id, -1);
  if (at < 0) {
    at = table_->rowCount();
    table_->insertRow(at);
    rows_.insert(row.id, at);
    for (int column = 0; column < kColumns; ++column) {
      auto* cell = new QTableWidgetItem;
      // Stored as qlonglong to match the toLongLong in selected_ids, which reads the id from the
      // first cell of a selected row.
      cell->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
      table_->setItem(at, column, cell);
    }
  }
  // Table cells draw their text as it is; tool-tips guess at markup, so
  // they are escaped.
  const QString texts[kColumns] = {row.song, row.progress, row.speed, row.status};
  for (int column = 0; column < kColumns; ++column) {
    QTableWidgetItem* cell = table_->item(at, column);
    // Progress comes in often; cells whose text is the same are left alone.
    if (cell->text() == texts[column]) continue;
    cell->setText(texts[column]);
    if (column == kSong || column == kStatus)
      cell->setToolTip(Qt::convertFromPlainText(texts[column], Qt::WhiteSpacePre));
  }
  // An empty brush takes the red away again, for an item that failed and was then retried.
  table_->item(at, kStatus)->setForeground(row.failed ? QBrush(Qt::red) : QBrush());
}

void DownloadsView::remove_row(QueueItemId id) {
  const int at = rows_.value(id, -1);
  if (at < 0) return;
  table_->removeRow(at);
  rows_.remove(id);
  // The rows below have moved up by one: with row 1 gone, 2 and 3 become 1 and 2.
  for (auto it = rows_.begin(); it != rows_.end(); ++it)
    if (it.value() > at) --it.value();
}

DownloadsView::Ids DownloadsView::selected_ids() const {
  Ids ids;
  const QModelIndexList chosen = table_->selectionModel()->selectedRows();
  for (const QModelIndex& index : chosen) ids.push_back(index.data(Qt::UserRole).toLongLong());
  // The selection's order depends on how the user clicked; callbacks get the ids in ascending
  // order instead.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace lirova::ui::qt
