/*
 * Answers the desktop's notification and file manager calls on the session bus and keeps their
 * arguments for the test to inspect. Both objects share one private connection, and the file
 * manager writes into the notification server's own list. Signals go back to the caller when a
 * test presses an action or a notification is closed.
 */
#include "support/recording_notification_server.h"

#include <QDBusConnectionInterface>

namespace lirova::testing {

// A connection of its own, so calls from the code under test go through the
// bus as they would to a real server.
RecordingNotificationServer::RecordingNotificationServer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lirova-test-recorder"))) {
  if (!bus_.isConnected()) return;
  auto* file_manager = new RecordingFileManager(this);
  // Objects are registered before the names, so a client that sees a name finds its object there.
  // The first failure skips the rest and leaves registered_ false.
  registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), file_manager,
                                    QDBusConnection::ExportAllSlots) &&
                bus_.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
                bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

RecordingNotificationServer::~RecordingNotificationServer() {
  QDBusConnection::disconnectFromBus(QStringLiteral("lirova-test-recorder"));
}

void RecordingNotificationServer::press(uint id, const QString& action) { emit ActionInvoked(id, action); }

uint RecordingNotificationServer::Notify(const QString& app_name, uint, const QString& app_icon, const QString& summary,
                                         const QString& body, const QStringList& actions, const QVariantMap& hints,
                                         int) {
  // Entries are not removed, so ids run 1, 2, 3 in order of arrival, even for a call that asks to
  // replace an earlier notification.
  const uint id = static_cast<uint>(notifications_.size()) + 1;
  notifications_.push_back({id, app_name, app_icon, summary, body, actions, hints});
  return id;
}

QStringList RecordingNotificationServer::GetCapabilities() { return capabilities; }

void RecordingNotificationServer::CloseNotification(uint id) { emit NotificationClosed(id, 3); }

// Qt sends the return value as the first reply argument and the reference parameters after it.
QString RecordingNotificationServer::GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
  vendor = QStringLiteral("lirova tests");
  version = QStringLiteral("1");
  spec_version = QStringLiteral("1.2");
  return QStringLiteral("recorder");
}

void RecordingFileManager::ShowItems(const QStringList& uris, const QString&) { server_->shown_items_.push_back(uris); }

}  // namespace lirova::testing
