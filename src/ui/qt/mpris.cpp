/*
 * Shows the player to the desktop as an MPRIS object on the session bus. Calls from the bus reach
 * two adaptors, which pass them through the service to the engine or the controller. Changes
 * travel the other way: engine signals and the controller's callback lead to announce, which
 * compares a fresh set of properties with the last one kept and sends the difference. The bus is
 * joined from the event loop after construction, and nothing is announced until a bus name is
 * held.
 */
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

#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {
namespace {

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// The session bus the desktop names. libdbus would start a bus of its own
// (autolaunch) when none is named; Lirova only uses one that is there.
QString session_bus_address() {
  // A named address wins, without a check that it answers. Otherwise, with
  // XDG_RUNTIME_DIR=/run/user/1000, an existing /run/user/1000/bus gives
  // unix:path=/run/user/1000/bus. An empty result makes connect_to_bus give up.
  const QString named = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!named.isEmpty()) return named;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const QString socket = runtime + QStringLiteral("/bus");
  if (!runtime.isEmpty() && QFileInfo(socket).exists()) return QStringLiteral("unix:path=") + socket;
  return QString();
}

// Position is left out: it changes all the time while playing, and MPRIS clients learn of jumps
// from Seeked instead.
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
    // QMap keeps its keys sorted, so equal key sets give equal lists, and the loop below finds
    // each key in both maps.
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

MprisService::MprisService(PlayerController& controller, MediaEngine& engine, InTurn in_turn,
                           std::function<void()> raise)
    : QObject(&engine), controller_(controller), engine_(engine), in_turn_(std::move(in_turn)), raise_(std::move(raise)) {
  // The adaptors are children of the service: it owns them, findChild reaches them, and
  // ExportAdaptors exports them. They must exist before connect_to_bus registers the object.
  new MprisRootAdaptor(this);
  new MprisPlayerAdaptor(this);
  // The controller outlives no window: it may be gone before this service.
  controller_.set_on_change([self = QPointer<MprisService>(this)] {
    // The controller may still hold this callback when the service is gone; the QPointer is null
    // by then.
    if (self) self->announce();
  });
  for (const auto signal : {&MediaEngine::song_changed, &MediaEngine::volume_changed})
    connect(&engine, signal, this, &MprisService::announce);
  connect(&engine, &MediaEngine::state_changed, this, &MprisService::announce);
  connect(&engine, &MediaEngine::duration_changed, this, &MprisService::announce);
  connect(&engine, &MediaEngine::seeked, this, [this](qint64 ms) {
    // The engine counts in milliseconds, MPRIS in microseconds: 1500 becomes 1500000.
    if (auto* player = findChild<MprisPlayerAdaptor*>()) emit player->Seeked(ms * 1000);
  });
  // After the first events: the bus and libdbus stay out of the first paint.
  QTimer::singleShot(0, this, &MprisService::connect_to_bus);
}

// As a child of the engine, the service can be deleted from the engine's QObject destructor, when
// the MediaEngine part is already gone. Nothing here may use engine_.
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
  // Qt finds connections by name within the process, so each service needs its own:
  // lirova-mpris-1, then lirova-mpris-2.
  static std::atomic<int> made{0};
  connection_name_ = QStringLiteral("lirova-mpris-%1").arg(++made);
  QDBusConnection bus = QDBusConnection::connectToBus(address, connection_name_);
  if (!bus.isConnected()) {
    qWarning("MPRIS: no session bus at %s: %s", qUtf8Printable(address), qUtf8Printable(bus.lastError().message()));
    QDBusConnection::disconnectFromBus(connection_name_);
    // An empty name tells the destructor that there is no connection to undo.
    connection_name_.clear();
    return;
  }
  // The object goes up before the name is claimed, so that a client that sees the name appear
  // finds the player behind it. On failure service_name_ stays empty, which keeps announce silent,
  // while connection_name_ stays set for the destructor to disconnect.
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
  // Clients read the properties when the name appears; this is the state from which announce works
  // out later changes.
  if (auto* player = findChild<MprisPlayerAdaptor*>()) announced_player_ = player_properties(*player);
}

void MprisService::next() {
  if (!controller_.has_next()) return;
  // The task holds the controller's address and not the service, so the controller must still
  // exist when in_turn_ runs it.
  in_turn_([controller = &controller_] { controller->next(); });
}

void MprisService::previous() {
  if (!controller_.has_previous()) return;
  in_turn_([controller = &controller_] { controller->previous(); });
}

void MprisService::raise() const {
  if (raise_) raise_();
}

QDBusObjectPath MprisService::track_id() const {
  if (engine_.url().isEmpty()) return QDBusObjectPath(QString::fromLatin1(kNoTrack));
  // The serial makes the path: song 7 is /org/lirova/track/7. SetPosition compares against it to
  // recognise requests for an earlier song.
  return QDBusObjectPath(QStringLiteral("/org/lirova/track/%1").arg(engine_.serial()));
}

QVariantMap MprisService::metadata() const {
  QVariantMap map;
  map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(track_id()));
  if (engine_.url().isEmpty()) return map;
  const MediaEngine& engine = engine_;
  // A duration of 0 means not known yet, so the length is left out; duration_changed brings it in
  // later.
  if (engine.duration_ms() > 0) map.insert(QStringLiteral("mpris:length"), qlonglong(engine.duration_ms() * 1000));
  map.insert(QStringLiteral("xesam:title"), to_qstring(engine.song().title));
  map.insert(QStringLiteral("xesam:artist"), QStringList{to_qstring(engine.song().singer)});
  map.insert(QStringLiteral("xesam:url"), engine.url().toString());
  return map;
}

QString MprisService::playback_status() const {
  switch (engine_.state()) {
    case MediaEngine::State::Playing: return QStringLiteral("Playing");
    case MediaEngine::State::Paused: return QStringLiteral("Paused");
    // MPRIS has just three states, so NoMedia and Error count as stopped too.
    default: return QStringLiteral("Stopped");
  }
}

void MprisService::announce() {
  if (service_name_.isEmpty()) return;
  auto* player = findChild<MprisPlayerAdaptor*>();
  if (player == nullptr) return;
  // Several signals can arrive for one change, and song_changed comes before the new duration;
  // comparing whole sets lets each call send just what is new. Volume going from 80 to 50 percent
  // sends Volume 0.5 alone.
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
  // The last argument lists properties to be read again; it is empty because changed carries the
  // new values themselves.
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
  const MediaEngine& engine = service_->engine();
  // MPRIS has no mute property, so muted shows as volume 0 while the engine keeps its percentage.
  return engine.muted() ? 0.0 : engine.volume_percent() / 100.0;
}

void MprisPlayerAdaptor::set_volume(double volume) {
  MediaEngine& engine = service_->engine();
  // Rounding matters: 0.29 * 100 falls just below 29 in floating point, and a plain cast would
  // give 28.
  engine.set_volume_percent(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
  // A volume above 0 must be heard, so it lifts the mute; 0 leaves the mute flag as it is.
  if (volume > 0) engine.set_muted(false);
}

qlonglong MprisPlayerAdaptor::position() const { return service_->engine().position_ms() * 1000; }

bool MprisPlayerAdaptor::can_go_next() const { return service_->controller().has_next(); }

bool MprisPlayerAdaptor::can_go_previous() const { return service_->controller().has_previous(); }

// True after an error as well, since resume then tries the address again.
bool MprisPlayerAdaptor::can_play() const { return service_->engine().state() != MediaEngine::State::NoMedia; }

bool MprisPlayerAdaptor::can_pause() const {
  const MediaEngine::State state = service_->engine().state();
  return state != MediaEngine::State::NoMedia && state != MediaEngine::State::Error;
}

bool MprisPlayerAdaptor::can_seek() const { return service_->engine().can_seek(); }

void MprisPlayerAdaptor::Next() { service_->next(); }

void MprisPlayerAdaptor::Previous() { service_->previous(); }

void MprisPlayerAdaptor::Pause() { service_->engine().pause(); }

void MprisPlayerAdaptor::PlayPause() { service_->engine().toggle_pause(); }

void MprisPlayerAdaptor::Stop() { service_->engine().stop(); }

void MprisPlayerAdaptor::Play() { service_->engine().resume(); }

void MprisPlayerAdaptor::Seek(qlonglong offset_us) {
  MediaEngine& engine = service_->engine();
  if (!engine.can_seek()) return;
  // The offset may be negative. At 200000 ms, an offset of 30000000 us gives a target of 230000
  // ms.
  const qint64 target = engine.position_ms() + offset_us / 1000;
  // Past the end counts as the next song.
  if (engine.duration_ms() > 0 && target >= engine.duration_ms()) {
    // With no next song this does nothing, and the position stays where it was.
    service_->next();
    return;
  }
  engine.set_position(std::max<qint64>(0, target));
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position_us) {
  MediaEngine& engine = service_->engine();
  // The song may have changed while the request was on its way: one for track 7 must not move
  // track 8.
  if (track.path() != service_->track_id().path()) return;
  // Unlike Seek, a position outside the song is ignored, not clamped or taken as next. The upper
  // bound is tested only when the duration is known.
  if (position_us < 0 || (engine.duration_ms() > 0 && position_us / 1000 > engine.duration_ms())) return;
  // No can_seek test is needed here, as the engine's set_position returns early when it cannot
  // seek.
  engine.set_position(position_us / 1000);
}

}  // namespace lirova::ui::qt
