// The media player behind the player strip. Its implementation lives in a
// module of its own (media_module.cpp) that pulls in Qt Multimedia and the
// sound system, opened on the first song instead of at start-up. The module
// sees only this header, so nothing here may need a symbol of the
// executable: no Q_OBJECT, callbacks instead of signals.
#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>

class QObject;

namespace lirova::ui::qt {

// Why a song did not play, as far as the player tells: its address gave no
// sound (a server down, refusing it or failing), or anything else.
enum class MediaFailure { Address, Other };

class MediaBackend {
 public:
  enum class Playback { Stopped, Playing, Paused };

  // Reports from the player, delivered on the thread that made it.
  struct Events {
    std::function<void()> playback_changed;
    // An error, or media the player cannot read; the text, the player's own
    // words, may be empty.
    std::function<void(MediaFailure failure, const QString& text)> failed;
    std::function<void(qint64 ms)> position_changed;
    std::function<void(qint64 ms)> duration_changed;
    std::function<void()> seekable_changed;
    std::function<void()> ended;  // the media played to its end
    // The sound device in use went away (headphones unplugged); the player
    // now plays on the desktop's default output.
    std::function<void()> output_lost;
  };

  virtual ~MediaBackend() = default;

  virtual void set_source(const QUrl& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void set_position(qint64 ms) = 0;
  virtual qint64 position() const = 0;
  virtual bool is_seekable() const = 0;
  virtual Playback playback() const = 0;
  virtual QString error_text() const = 0;
  virtual void set_muted(bool muted) = 0;
  // 0..100 on the perceived loudness scale of a volume slider.
  virtual void set_volume_percent(int percent) = 0;

  // The song that follows the one loaded: it plays on from the end of that
  // one without a gap, and ended is reported as it takes over. An empty url:
  // none (the loaded one then ends as ever). Told after each set_source and
  // take_prepared, before the end; set_source forgets it. A failure of the
  // song as it takes over is not reported: the one before just ends, and
  // the song is then set as any other.
  virtual void prepare_next(const QUrl& url) = 0;
  // After ended: true when the song that took over is url, which is then the
  // one loaded, its position, duration and state reported as of now; false
  // (nothing took over, or another song) leaves url to be set.
  virtual bool take_prepared(const QUrl& url) = 0;
};

// The module's one entry point. The player is made as a child of parent (so
// that Qt's object tree finds it) and may be deleted through the returned
// pointer; it must be before parent goes, as its events call into it.
using MakeMediaBackend = MediaBackend* (*)(QObject* parent, MediaBackend::Events events);
inline constexpr const char* kMediaModule = "lirova_media";
inline constexpr const char* kMakeMediaBackendSymbol = "lirova_make_media_backend";

}  // namespace lirova::ui::qt
