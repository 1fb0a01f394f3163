#include "ui/qt/theme_follower.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

#include "ui/qt/theme_paint.h"

namespace lirova::ui::qt {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; a signal's value is one deep.
QVariant unwrapped(QVariant value) {
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
    value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

}  // namespace

ThemeFollower::ThemeFollower(std::string setting, QDBusConnection bus, QObject* parent)
    : QObject(parent), setting_(std::move(setting)) {
  show_now();
  if (!bus.isConnected()) return;
  bus_ = std::make_unique<QDBusConnection>(bus);
  // The slot's argument types must be known by name before Qt can match
  // the signal to it; nothing else may have used them yet.
  qRegisterMetaType<QDBusVariant>();
  qRegisterMetaType<QDBusMessage>();
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                     QStringLiteral("Read"));
  read << kAppearance << kColourScheme;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    follow_changes();
    const QDBusMessage answer = call->reply();
    // No portal, or one without the key: the setting alone decides.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) return;
    take_scheme(answer.arguments().first());
  });
}

void ThemeFollower::follow_changes() {
  // Matched by path and interface; the slot checks that the portal's owner
  // sent it.
  following_ = bus_->connect(QString(), kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(setting_changed(QString, QString, QDBusVariant, QDBusMessage)));
  if (!following_)
    qWarning("lirova: cannot follow the desktop's colour scheme: %s", qPrintable(bus_->lastError().message()));
}

void ThemeFollower::set_setting(std::string setting) {
  setting_ = std::move(setting);
  show_now();
}

void ThemeFollower::setting_changed(const QString& name_space, const QString& key, const QDBusVariant& value,
                                    const QDBusMessage& message) {
  if (name_space != kAppearance || key != kColourScheme || !bus_) return;
  const QDBusReply<QString> owner = bus_->interface()->serviceOwner(kPortalService);
  if (!owner.isValid() || owner.value() != message.service()) return;
  take_scheme(value.variant());
}

void ThemeFollower::take_scheme(const QVariant& value) {
  const QVariant scheme = unwrapped(value);
  bool number = false;
  const uint read = scheme.toUInt(&number);
  if (!number) return;  // a portal that answers nonsense is no answer
  desktop_scheme_ = read;
  show_now();
}

void ThemeFollower::show_now() {
  const Theme theme = theme_to_show(setting_, desktop_scheme_);
  if (theme != shown_theme()) show_theme(theme);
  emit shown(theme);
}

}  // namespace lirova::ui::qt
