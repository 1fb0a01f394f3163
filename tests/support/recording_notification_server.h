// A stand-in for the desktop's notification server and file manager on the
// session bus (run the test under dbus-run-session): it records what it is
// asked and can press a notification's action.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace lirova::testing {

struct RecordedNotification {
  uint id = 0;
  QString app_name;
  QString app_icon;
  QString summary;
  QString body;
  QStringList actions;
  QVariantMap hints;
};

class RecordingNotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  RecordingNotificationServer();
  ~RecordingNotificationServer() override;
  // False when the bus or the names could not be had.
  bool registered() const { return registered_; }

  const std::vector<RecordedNotification>& notifications() const { return notifications_; }
  const std::vector<QStringList>& shown_items() const { return shown_items_; }

  // What GetCapabilities answers; "actions" and "body" unless set.
  QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

  // As if the user pressed the action of notification id.
  void press(uint id, const QString& action);

 public slots:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
  QStringList GetCapabilities();
  void CloseNotification(uint id);
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

 signals:
  void ActionInvoked(uint id, const QString& action_key);
  void NotificationClosed(uint id, uint reason);

 private:
  friend class RecordingFileManager;
  QDBusConnection bus_;
  bool registered_ = false;
  std::vector<RecordedNotification> notifications_;
  std::vector<QStringList> shown_items_;
};

// org.freedesktop.FileManager1, recording into the server above.
class RecordingFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  explicit RecordingFileManager(RecordingNotificationServer* server) : QObject(server), server_(server) {}

 public slots:
  void ShowItems(const QStringList& uris, const QString& startup_id);

 private:
  RecordingNotificationServer* server_;
};

}  // namespace lirova::testing
