#include "ui/qt/mpris.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The session bus the desktop names. libdbus would start a bus of its own
// (autolaunch) when none is named; Lirova only uses one that is there.
QString session_bus_address() {
  const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!named.isEmpty()) return named;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString socket = runtime + QStringLiteral("/bus");
  if (!runtime.isEmpty() && QFileInfo(socket).exists()) return QStringLiteral("unix:path=") + socket;
  return QString();
}

QVariantMap player_properties(const MprisPlayerAdaptor& adaptor) {
  return {{QStringLiteral("PlaybackStatus"), adaptor.playback_status()},
          {QStringLiteral("Metadata"), adaptor.metadata()},
          {QStringLiteral("Volume"), adaptor.volume()},
          {QStringLiteral("CanGoNext"), adaptor.can_go_next()},
          {QStringLiteral("CanGoPrevious"), adaptor.can_go_previous()},
          {QStringLiteral("CanPlay"), adaptor.can_play()},
          {QStringLiteral("CanPause"), adaptor.can_pause()},
          {QStringLiteral("CanSeek"), adaptor.can_seek()},
          {QStringLiteral("CanControl"), adaptor.can_control()}};
}

// QVariant comparison of the metadata's object path and string list.
bool same_value(const QVariant& a, const QVariant& b) {
  if (a.metaType() != b.metaType()) return false;
  if (a.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QVariantMap x = a.toMap();
    const QVariantMap y = b.toMap();
    if (x.keys() != y.keys()) return false;
    for (auto it = x.begin(); it != x.end(); ++it)
      if (!same_value(it.value(), y.value(it.key()))) return false;
    return true;
  }
  if (a.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return a.value<QDBusObjectPath>().path() == b.value<QDBusObjectPath>().path();
  return a == b;
}

}  // namespace

MprisService::MprisService(PlayerStrip* strip, std::function<void()> raise, QObject* parent)
    : QObject(parent), strip_(strip), raise_(std::move(raise)) {
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  MediaEngine* engine = &strip->engine();
  connect(strip, &PlayerStrip::neighbours_changed, this, &MprisService::announce);
  for (const auto signal : {&MediaEngine::song_changed, &MediaEngine::volume_changed})
    connect(engine, signal, this, &MprisService::announce);
  connect(engine, &MediaEngine::state_changed, this, &MprisService::announce);
  connect(engine, &MediaEngine::duration_changed, this, &MprisService::announce);
  connect(engine, &MediaEngine::seeked, this, [this](qint64 ms) {
    if (auto* player = findChild<MprisPlayerAdaptor*>()) emit player->Seeked(ms * 1000);
  });
  // After the first events: the bus and libdbus stay out of the first paint.
  QTimer::singleShot(0, this, &MprisService::connect_to_bus);
}

MprisService::~MprisService() {
  if (connection_name_.isEmpty()) return;
  QDBusConnection bus(connection_name_);
  bus.unregisterObject(QString::fromLatin1(kObjectPath));
  if (!service_name_.isEmpty()) bus.unregisterService(service_name_);
  QDBusConnection::disconnectFromBus(connection_name_);
}

void MprisService::connect_to_bus() {
  const QString address = session_bus_address();
  if (address.isEmpty()) return;
  static std::atomic<int> made{0};
  connection_name_ = QStringLiteral("lirova-mpris-%1").arg(++made);
  QDBusConnection bus = QDBusConnection::connectToBus(address, connection_name_);
  if (!bus.isConnected()) {
    qWarning("MPRIS: no session bus at %s: %s", qUtf8Printable(address), qUtf8Printable(bus.lastError().message()));
    QDBusConnection::disconnectFromBus(connection_name_);
    connection_name_.clear();
    return;
  }
  if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
    qWarning("MPRIS: cannot register the player object");
    return;
  }
  // A second Lirova takes a name of its own, as MPRIS asks of further instances.
  for (const QString& name :
       {QString::fromLatin1(kServiceName),
        QStringLiteral("%1.instance%2").arg(QLatin1String(kServiceName)).arg(QCoreApplication::applicationPid())}) {
    if (bus.registerService(name)) {
      service_name_ = name;
      break;
    }
  }
  if (service_name_.isEmpty()) qWarning("MPRIS: the bus name is taken");
  if (auto* player = findChild<MprisPlayerAdaptor*>()) announced_player_ = player_properties(*player);
}

void MprisService::raise() const {
  if (raise_) raise_();
}

QDBusObjectPath MprisService::track_id() const {
  if (!strip_ || strip_->engine().url().isEmpty()) return QDBusObjectPath(QString::fromLatin1(kNoTrack));
  return QDBusObjectPath(QStringLiteral("/org/lirova/track/%1").arg(strip_->engine().serial()));
}

QVariantMap MprisService::metadata() const {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(track_id()));
  if (!strip_ || strip_->engine().url().isEmpty()) return map;
  const MediaEngine& engine = strip_->engine();
  if (engine.duration_ms() > 0) map.insert(QStringLiteral("mpris:length"), qlonglong(engine.duration_ms() * 1000));
  map.insert(QStringLiteral("xesam:title"), to_qstring(engine.song().title));
  map.insert(QStringLiteral("xesam:artist"), QStringList{to_qstring(engine.song().singer)});
  map.insert(QStringLiteral("xesam:url"), engine.url().toString());
  return map;
}

QString MprisService::playback_status() const {
  if (!strip_) return QStringLiteral("Stopped");
  switch (strip_->engine().state()) {
    case MediaEngine::State::Playing: return QStringLiteral("Playing");
    case MediaEngine::State::Paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

void MprisService::announce() {
  if (service_name_.isEmpty()) return;
  auto* player = findChild<MprisPlayerAdaptor*>();
  if (player == nullptr) return;
  const QVariantMap now = player_properties(*player);
  QVariantMap changed;
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!announced_player_.contains(it.key()) || !same_value(announced_player_.value(it.key()), it.value()))
      changed.insert(it.key(), it.value());
  announced_player_ = now;
  if (changed.isEmpty()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
  QDBusConnection(connection_name_).send(signal);
}

// --- root interface ---

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRootAdaptor::supported_mime_types() const {
  return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp4"), QStringLiteral("audio/aac"),
          QStringLiteral("audio/flac"), QStringLiteral("audio/ogg"), QStringLiteral("audio/x-wav")};
}

void MprisRootAdaptor::Raise() { service_->raise(); }

// --- player interface ---

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playback_status() const { return service_->playback_status(); }

QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(); }

double MprisPlayerAdaptor::volume() const {
  PlayerStrip* strip = service_->strip();
  if (strip == nullptr || strip->engine().muted()) return 0.0;
  return strip->engine().volume_percent() / 100.0;
}

void MprisPlayerAdaptor::set_volume(double volume) {
  PlayerStrip* strip = service_->strip();
  if (strip == nullptr) return;
  strip->engine().set_volume_percent(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
  if (volume > 0) strip->engine().set_muted(false);
}

qlonglong MprisPlayerAdaptor::position() const {
  PlayerStrip* strip = service_->strip();
  return strip == nullptr ? 0 : strip->engine().position_ms() * 1000;
}

bool MprisPlayerAdaptor::can_go_next() const { return service_->strip() != nullptr && service_->strip()->has_next(); }

bool MprisPlayerAdaptor::can_go_previous() const {
  return service_->strip() != nullptr && service_->strip()->has_previous();
}

bool MprisPlayerAdaptor::can_play() const {
  return service_->strip() != nullptr && service_->strip()->engine().state() != MediaEngine::State::NoMedia;
}

bool MprisPlayerAdaptor::can_pause() const {
  PlayerStrip* strip = service_->strip();
  return strip != nullptr && strip->engine().state() != MediaEngine::State::NoMedia &&
         strip->engine().state() != MediaEngine::State::Error;
}

bool MprisPlayerAdaptor::can_seek() const {
  return service_->strip() != nullptr && service_->strip()->engine().can_seek();
}

void MprisPlayerAdaptor::Next() {
  if (can_go_next()) emit service_->strip()->next_requested();
}

void MprisPlayerAdaptor::Previous() {
  if (can_go_previous()) emit service_->strip()->previous_requested();
}

void MprisPlayerAdaptor::Pause() {
  if (PlayerStrip* strip = service_->strip()) strip->engine().pause();
}

void MprisPlayerAdaptor::PlayPause() {
  if (PlayerStrip* strip = service_->strip()) strip->engine().toggle_pause();
}

void MprisPlayerAdaptor::Stop() {
  if (PlayerStrip* strip = service_->strip()) strip->engine().stop();
}

void MprisPlayerAdaptor::Play() {
  if (PlayerStrip* strip = service_->strip()) strip->engine().resume();
}

void MprisPlayerAdaptor::Seek(qlonglong offset_us) {
  PlayerStrip* strip = service_->strip();
  if (strip == nullptr || !strip->engine().can_seek()) return;
  const qint64 target = strip->engine().position_ms() + offset_us / 1000;
  // Past the end counts as the next song.
  if (strip->engine().duration_ms() > 0 && target >= strip->engine().duration_ms()) {
    Next();
    return;
  }
  strip->engine().set_position(std::max<qint64>(0, target));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  PlayerStrip* strip = service_->strip();
  if (strip == nullptr || track.path() != service_->track_id().path()) return;
  if (position_us < 0 || (strip->engine().duration_ms() > 0 && position_us / 1000 > strip->engine().duration_ms()))
    return;
  strip->engine().set_position(position_us / 1000);
}

}  // namespace lirova::ui::qt
