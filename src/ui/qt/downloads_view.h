// The downloads view: every item of the download queue with its progress,
// its speed and what happened to it, and the actions on the selected items
// (many at once): pause, resume, cancel, retry, open folder. It shows what
// the download manager tells it and reports what the user asked for.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "library/download_queue_store.h"

class QPushButton;
class QTableWidget;

namespace lirova::ui::qt {

struct DownloadsViewRow {
  QueueItemId id = 0;
  QString song;      // singer - title, from outside: plain text
  QString progress;  // 45% (4.5 MB / 10.0 MB)
  QString speed;     // 1.2 MB/s while it runs
  QString status;    // what happened, with the reason when it failed
  bool failed = false;
};

class DownloadsView : public QWidget {
 public:
  using Ids = std::vector<QueueItemId>;
  struct Actions {
    std::function<void(const Ids&)> pause, resume, cancel, retry, open_folder;
  };

  // A window of its own over parent, or (own_window false) a plain child
  // that fills the place its parent gives it.
  DownloadsView(QWidget* parent, Actions actions, bool own_window);

  // Adds the item's row, or updates the row it has.
  void show_row(const DownloadsViewRow& row);
  void remove_row(QueueItemId id);
  Ids selected_ids() const;
  QTableWidget* table() const { return table_; }

 private:
  QPushButton* action_button(const QString& text, const QString& object_name,
                             const std::function<void(const Ids&)>& action);

  QTableWidget* table_;
  QHash<QueueItemId, int> rows_;  // item -> its row
};

}  // namespace lirova::ui::qt
