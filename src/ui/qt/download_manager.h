// The download component behind the web-view operation: saves files in the
// background with its own prompt and progress.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

namespace lirova::ui::qt {

class DownloadManager : public QObject {
  Q_OBJECT
 public:
  explicit DownloadManager(QWidget* window);
  ~DownloadManager() override;
  void start(const QString& url, const QString& suggested_name);
};

}  // namespace lirova::ui::qt
