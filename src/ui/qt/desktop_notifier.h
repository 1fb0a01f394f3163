// Desktop notifications (org.freedesktop.Notifications on the session bus)
// and opening a saved file's folder in the desktop's file manager.
//
// Without a session bus nothing is shown and nothing fails. Every call is
// asynchronous: a slow or missing notification server never holds up the
// interface. Summary and body are plain text: the body is escaped for a
// server that reads markup in it (the "body-markup" capability), asked once
// before the first notification.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <vector>

namespace lirova::ui::qt {

// Shows the folder holding file, with the file selected where the file
// manager can (org.freedesktop.FileManager1), else opens the folder.
void open_folder_of(const QString& file);

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifier(QObject* parent = nullptr);
  ~DesktopNotifier() override;

  // A notification with summary and body, both shown as they are; with a
  // file, it offers the action "打开文件夹", which opens that file's folder.
  void notify(const QString& summary, const QString& body, const QString& file = QString());

 private slots:
  void action_invoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  struct Notification {
    QString summary;
    QString body;
    QString file;
  };
  void send(const Notification& notification);
  void ask_for_capabilities();

  enum class BodyFormat { Unknown, Asking, Markup, Plain };
  BodyFormat body_format_ = BodyFormat::Unknown;
  std::vector<Notification> waiting_;  // until the server says whether it reads markup
  bool listening_ = false;
  QHash<uint, QString> files_;  // shown notifications with an action, by id
};

}  // namespace lirova::ui::qt
