// Desktop notifications (org.freedesktop.Notifications on the session bus)
// and opening a saved file's folder in the desktop's file manager.
//
// Without a session bus nothing is shown and nothing fails. Every call is
// asynchronous: a slow or missing notification server never holds up the
// interface.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace lirova::ui::qt {

// Shows the folder holding file, with the file selected where the file
// manager can (org.freedesktop.FileManager1), else opens the folder.
void open_folder_of(const QString& file);

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifier(QObject* parent = nullptr);

  // A notification with summary and body; with a file, it offers the action
  // "打开文件夹", which opens that file's folder.
  void notify(const QString& summary, const QString& body, const QString& file = QString());

 private slots:
  void action_invoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  bool listening_ = false;
  QHash<uint, QString> files_;  // shown notifications with an action, by id
};

}  // namespace lirova::ui::qt
