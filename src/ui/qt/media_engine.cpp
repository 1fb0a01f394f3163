#include "ui/qt/media_engine.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "diagnostics/diagnostics.h"
#include "http/url.h"
#include "modules/module_loader.h"
#include "ui/qt/outside_programs.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {

void route_playback_through_proxy(const std::string& proxy) {
  if (proxy.empty()) return;
  keep_outside_proxy_variables();  // the browser and file manager get the user's own
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("https_proxy", proxy.c_str(), 1);
}

MediaEngine::MediaEngine(QObject* parent) : QObject(parent) {}

// Its events call into this engine: it goes first.
MediaEngine::~MediaEngine() { delete player_; }

qint64 MediaEngine::position_ms() const { return player_ != nullptr ? player_->position() : 0; }

bool MediaEngine::can_seek() const {
  return player_ != nullptr && state_ != State::Error && state_ != State::NoMedia && player_->is_seekable();
}

QString MediaEngine::make_player() {
  MakeMediaBackend make = test_maker_;
  if (make == nullptr) {
    const ModuleEntry& module = module_entry(kMediaModule, kMakeMediaBackendSymbol);
    if (module.entry == nullptr) return QString::fromStdString(missing_module_text(module));
    make = reinterpret_cast<MakeMediaBackend>(module.entry);
  }
  MediaBackend::Events events;
  events.playback_changed = [this] { show_playback_state(); };
  // A failed stream reports an error, often several times, while the
  // playback state still says Playing; the first report decides.
  events.failed = [this](MediaFailure failure, const QString& text) { take_failure(failure, text); };
  events.position_changed = [this](qint64 ms) { take_position(ms); };
  events.duration_changed = [this](qint64 ms) { take_duration(ms); };
  events.seekable_changed = [this] {
    if (cued_position_ms_ > 0 && can_seek()) set_position(std::exchange(cued_position_ms_, 0));
    emit seekable_changed();
  };
  events.ended = [this] {
    if (state_ != State::Error) emit ended(serial_);
  };
  // Unplugged headphones must not hand the song to the speakers at the
  // volume set for the headphones: play pauses, and the user resumes.
  events.output_lost = [this] {
    if (state_ != State::Playing) return;
    pause();
    emit output_lost();
  };
  player_ = make(this, std::move(events));
  if (player_ == nullptr) return QString();
  player_->set_muted(muted_);
  player_->set_volume_percent(volume_percent_);
  return QString();
}

void MediaEngine::play(const Song& song, int serial) { load(song, serial, true); }

void MediaEngine::cue(const Song& song, int serial, qint64 position_ms) {
  load(song, serial, false);
  cued_position_ms_ = std::max<qint64>(0, position_ms);
  if (cued_position_ms_ > 0 && can_seek()) set_position(std::exchange(cued_position_ms_, 0));
}

void MediaEngine::load(const Song& song, int serial, bool start) {
  const bool readied = start && next_opened_ && QUrl(to_qstring(song.url)) == next_url_;
  // What follows this song is told anew; the player readied is taken now or
  // dropped.
  next_url_.clear();
  next_opened_ = false;
  cued_position_ms_ = 0;
  song_ = song;
  url_ = QUrl(to_qstring(song.url));
  serial_ = serial;
  error_text_.clear();
  started_ = false;
  failed_ = false;
  state_ = State::Stopped;
  duration_ms_ = 0;
  emit song_changed();
  take_position(0);
  take_duration(0);
  if (player_ == nullptr) {
    const QString missing = make_player();
    if (player_ == nullptr) {
      fail(missing);  // no media stack to be had: the address cannot play
      return;
    }
  }
  if (readied && player_->take_prepared(url_)) {
    player_->play();
  } else {
    player_->set_source(url_);
    if (!url_.isEmpty()) start ? player_->play() : player_->pause();
  }
  show_playback_state();
}

// The player is told at once, none included: it opens the song when the one
// playing has handed on its last data, and that end waits to hear.
void MediaEngine::prepare_next(const Song* song) {
  if (player_ == nullptr || state_ == State::Error) return;
  next_url_ = song != nullptr ? QUrl(to_qstring(song->url)) : QUrl();
  next_opened_ = !next_url_.isEmpty();
  player_->prepare_next(next_url_);
}

void MediaEngine::resume() {
  if (player_ == nullptr || url_.isEmpty()) return;
  if (state_ == State::Error) {
    const QUrl next = next_url_;
    play(Song(song_), serial_);  // try the address again from the start
    if (player_ != nullptr && state_ != State::Error) {
      next_url_ = next;
      next_opened_ = !next.isEmpty();
      player_->prepare_next(next);
    }
    return;
  }
  player_->play();
  show_playback_state();
}

void MediaEngine::pause() {
  if (player_ == nullptr || state_ != State::Playing) return;
  player_->pause();
  show_playback_state();
}

void MediaEngine::toggle_pause() {
  if (state_ == State::Playing)
    pause();
  else
    resume();
}

void MediaEngine::stop() {
  if (player_ == nullptr || state_ == State::NoMedia || state_ == State::Error) return;
  player_->stop();
  show_playback_state();
}

void MediaEngine::seek_by(qint64 ms) { set_position(std::max<qint64>(0, position_ms() + ms)); }

void MediaEngine::set_position(qint64 ms) {
  if (!can_seek()) return;
  if (duration_ms_ > 0) ms = std::min(ms, duration_ms_);
  player_->set_position(std::max<qint64>(0, ms));
  emit seeked(std::max<qint64>(0, ms));
}

void MediaEngine::show_playback_state() {
  if (state_ == State::Error) return;  // kept until a new address or a retry
  if (player_ == nullptr || url_.isEmpty()) {
    set_state(State::NoMedia);
    return;
  }
  switch (player_->playback()) {
    case MediaBackend::Playback::Playing: set_state(State::Playing); break;
    case MediaBackend::Playback::Paused: set_state(State::Paused); break;
    case MediaBackend::Playback::Stopped: set_state(State::Stopped); break;
  }
}

// A song server down, refusing or failing the song is said in those terms:
// the media stack's own words for it may blame the sound system (its Chinese
// for "could not connect to server" says "audio server"). They go to the log.
void MediaEngine::take_failure(MediaFailure failure, const QString& players_words) {
  if (failure != MediaFailure::Address || url_.isLocalFile()) {
    fail(players_words);
    return;
  }
  fail(QStringLiteral("无法连接歌曲地址"), players_words);
}

void MediaEngine::fail(const QString& text, const QString& players_words) {
  if (state_ == State::Error) return;
  diagnostics::report_lazily(diagnostics::Area::Play, [&] {
    // The player's wording may quote the address, credentials and all.
    const std::string address = url_.toEncoded().toStdString();
    std::string why = text.isEmpty() ? (player_ == nullptr ? "the media module made no player" : "no reason given")
                                     : text.toStdString();
    if (!players_words.isEmpty()) why += " (" + players_words.toStdString() + ")";
    return diagnostics::without_secrets("play " + url_for_logs(address) + " failed: " + why,
                                        {url_user_info(address), url_password(address)});
  });
  error_text_ = text.isEmpty() ? QStringLiteral("无法播放此地址") : text;
  set_state(State::Error);
  // Nothing may start after a song that broke off.
  next_opened_ = false;
  if (player_ != nullptr) player_->prepare_next(QUrl());
  if (player_ != nullptr) player_->stop();
  if (!failed_) {
    failed_ = true;
    emit failed(serial_);
  }
}

void MediaEngine::set_state(State state) {
  const bool changed = state != state_;
  state_ = state;
  if (changed) emit state_changed(state);
}

void MediaEngine::take_position(qint64 ms) {
  if (state_ == State::Error) return;
  emit position_changed(ms);
  if (ms > 0 && !started_ && state_ == State::Playing) {
    started_ = true;
    emit started(serial_);
  }
}

void MediaEngine::take_duration(qint64 ms) {
  if (state_ == State::Error) return;
  duration_ms_ = ms;
  emit duration_changed(ms);
}

void MediaEngine::set_volume_percent(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == volume_percent_) return;
  volume_percent_ = percent;
  if (player_ != nullptr) player_->set_volume_percent(percent);
  emit volume_changed();
}

void MediaEngine::set_muted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  if (player_ != nullptr) player_->set_muted(muted);
  emit volume_changed();
}

}  // namespace lirova::ui::qt
