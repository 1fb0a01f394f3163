/*
 * Sends notifications over the session bus and opens a saved file's folder when the user picks the
 * action. The first notify asks the server for its capabilities and queues the notice in waiting_;
 * the answer settles body_format_ and sends the queue in order, and later notices go out directly.
 * The reply to Notify brings an id, under which files_ keeps the file for action_invoked until
 * closed removes it. Answers and signals arrive through the event loop.
 */
#include "ui/qt/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include "ui/qt/outside_programs.h"

namespace lirova::ui::qt {
namespace {

// Used both as the bus name and as the interface name, which are spelt alike.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kOpenFolder = QStringLiteral("open-folder");

}  // namespace

void open_folder_of(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    open_outside(QUrl::fromLocalFile(folder));
    return;
  }
  QDBusMessage show = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  show << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)}
       << QString();
  // The watcher has no parent to free it, so it deletes itself once the call finishes; folder is
  // captured by value because this function has returned by then.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(show));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* call) {
    if (call->isError()) open_outside(QUrl::fromLocalFile(folder));
    call->deleteLater();
  });
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

// The bus's own thread drops a receiver's hooks after it is gone unless they
// are taken off while it still lives; a notifier that goes soon after its
// first notice would otherwise leave that thread a dangling receiver.
DesktopNotifier::~DesktopNotifier() {
  if (!listening_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The arguments have to match those of the connect calls in send, or the hooks stay on.
  bus.disconnect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(action_invoked(uint, QString)));
  bus.disconnect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const QString& file) {
  // Checked before queueing, so waiting_ doesn't fill up when there is no bus.
  if (!QDBusConnection::sessionBus().isConnected()) return;
  if (body_format_ == BodyFormat::Markup || body_format_ == BodyFormat::Plain) {
    send({summary, body, file});
    return;
  }
  waiting_.push_back({summary, body, file});
  // While the state is Asking, further notices only join the queue and no second question is sent.
  if (body_format_ == BodyFormat::Unknown) ask_for_capabilities();
}

void DesktopNotifier::ask_for_capabilities() {
  body_format_ = BodyFormat::Asking;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
  // As a child of the notifier the watcher goes with it, so a late answer can't reach a destroyed
  // object.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
    const QDBusPendingReply<QStringList> reply = *pending;
    pending->deleteLater();
    // Without an answer the body is escaped: shown escaped at worst, never read.
    body_format_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup")) ? BodyFormat::Markup
                                                                                            : BodyFormat::Plain;
    std::vector<Notification> waiting;
    waiting.swap(waiting_);
    for (const Notification& notification : waiting) send(notification);
  });
}

void DesktopNotifier::send(const Notification& notification) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString& file = notification.file;
  // Hooked up before the first Notify goes out, so an early click or close isn't missed.
  if (!listening_) {
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(action_invoked(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
    listening_ = true;
  }
  QStringList actions;
  // A flat list of pairs, key then label: "default" is a click on the notice itself, and both keys
  // open the folder.
  if (!file.isEmpty())
    actions << QStringLiteral("default") << QStringLiteral("打开文件夹") << kOpenFolder << QStringLiteral("打开文件夹");
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("lirova"));
  hints.insert(QStringLiteral("category"),
               file.isEmpty() ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete"));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // The summary is plain text to every server.
  const QString body = body_format_ == BodyFormat::Markup ? notification.body.toHtmlEscaped() : notification.body;
  // The 0 replaces no earlier notice and the -1 leaves the display time to the server. The
  // explicit types matter, since D-Bus matches arguments by signature.
  call << QStringLiteral("Lirova") << uint{0} << QStringLiteral("lirova") << notification.summary << body << actions
       << hints << int{-1};
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, file](QDBusPendingCallWatcher* pending) {
    const QDBusPendingReply<uint> reply = *pending;
    if (!reply.isError() && !file.isEmpty()) files_.insert(reply.value(), file);
    pending->deleteLater();
  });
}

void DesktopNotifier::action_invoked(uint id, const QString& action) {
  const auto it = files_.constFind(id);
  // An id missing from files_, such as that of a notice without a file, is ignored.
  if (it == files_.cend() || (action != kOpenFolder && action != QLatin1String("default"))) return;
  open_folder_of(*it);
}

void DesktopNotifier::closed(uint id, uint) { files_.remove(id); }

}  // namespace lirova::ui::qt
