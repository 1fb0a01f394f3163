// MPRIS 2 on the session bus (org.mpris.MediaPlayer2.lirova), so that media
// keys and the desktop's panels drive the player: what plays next is the
// player controller's to say, the rest (pause, seek, volume, what is loaded)
// the media engine's. Without a session bus nothing is registered and the
// player works as before.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "music/player_controller.h"
#include "ui/qt/media_engine.h"

namespace lirova::ui::qt {

class MprisService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.lirova";
  static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

  // A call that changes what plays reaches the controller through in_turn,
  // which runs it like an event handler of the window logic (never inside
  // another one). raise brings the application's window to the front. The
  // service goes with the engine, its parent; the controller must outlive
  // the calls it is given, not the service.
  using InTurn = std::function<void(std::function<void()>)>;
  MprisService(PlayerController& controller, MediaEngine& engine, InTurn in_turn, std::function<void()> raise);
  ~MprisService() override;

  // The bus name taken, soon after the service is made; empty when there is
  // no session bus.
  QString service_name() const { return service_name_; }

  const PlayerController& controller() const { return controller_; }
  MediaEngine& engine() const { return engine_; }
  // The controller's next and previous, in turn.
  void next();
  void previous();
  void raise() const;
  QVariantMap metadata() const;
  QString playback_status() const;
  QDBusObjectPath track_id() const;

 private:
  void connect_to_bus();
  // Sends PropertiesChanged for whatever differs from what was last announced.
  void announce();

  PlayerController& controller_;
  MediaEngine& engine_;
  InTurn in_turn_;
  std::function<void()> raise_;
  QString connection_name_;
  QString service_name_;
  QVariantMap announced_player_;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ can_quit)
  Q_PROPERTY(bool CanRaise READ can_raise)
  Q_PROPERTY(bool HasTrackList READ has_track_list)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktop_entry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ supported_uri_schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ supported_mime_types)
 public:
  explicit MprisRootAdaptor(MprisService* service);
  bool can_quit() const { return false; }
  bool can_raise() const { return true; }
  bool has_track_list() const { return false; }
  QString identity() const { return QStringLiteral("Lirova"); }
  QString desktop_entry() const { return QStringLiteral("lirova"); }
  // Lirova plays what a search listed and opens no address handed over the
  // bus: it names no scheme, and OpenUri does nothing.
  QStringList supported_uri_schemes() const { return {}; }
  QStringList supported_mime_types() const;

 public slots:
  void Raise();
  void Quit() {}

 private:
  MprisService* service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate WRITE set_rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE set_volume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ can_go_next)
  Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
  Q_PROPERTY(bool CanPlay READ can_play)
  Q_PROPERTY(bool CanPause READ can_pause)
  Q_PROPERTY(bool CanSeek READ can_seek)
  Q_PROPERTY(bool CanControl READ can_control)
 public:
  explicit MprisPlayerAdaptor(MprisService* service);
  QString playback_status() const;
  double rate() const { return 1.0; }
  void set_rate(double) {}
  QVariantMap metadata() const;
  double volume() const;
  void set_volume(double volume);
  qlonglong position() const;
  bool can_go_next() const;
  bool can_go_previous() const;
  bool can_play() const;
  bool can_pause() const;
  bool can_seek() const;
  bool can_control() const { return true; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  void Seek(qlonglong offset_us);
  void SetPosition(const QDBusObjectPath& track, qlonglong position_us);
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position_us);

 private:
  MprisService* service_;
};

}  // namespace lirova::ui::qt
