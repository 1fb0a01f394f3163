// The media player over GStreamer's playbin, built as a loadable module.
// One pipeline plays song after song: when the song playing has handed its
// last data on, playbin asks for the next address ("about-to-finish") and
// plays it on the same output, so that no silence falls between them.
#include <gst/gst.h>

#include <QAudio>
#include <QAudioDevice>
#include <QByteArray>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "ui/qt/media_backend.h"

namespace lirova::ui::qt {
namespace {

constexpr int kPositionIntervalMs = 100;
// How long the end of a song waits to hear what follows it, when that is
// not told yet (a short song ends while the one before is being taken).
constexpr std::chrono::milliseconds kNextAnswerWait{1000};
// playbin's flags: audio only, and its own volume.
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;

using Message = std::shared_ptr<GstMessage>;

class PlaybinBackend final : public QObject, public MediaBackend {
 public:
  PlaybinBackend(QObject* parent, Events events)
      : QObject(parent), events_(std::move(events)), playbin_(gst_element_factory_make("playbin", nullptr)) {
    if (playbin_ == nullptr) return;
    gst_object_ref_sink(playbin_);
    g_object_set(playbin_, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    g_signal_connect(playbin_, "about-to-finish", G_CALLBACK(&PlaybinBackend::about_to_finish), this);
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, &PlaybinBackend::on_bus, this, nullptr);
    gst_object_unref(bus);
    position_timer_.setInterval(kPositionIntervalMs);
    connect(&position_timer_, &QTimer::timeout, this, [this] { report_position(); });
    connect(devices_, &QMediaDevices::audioOutputsChanged, this, [this] { check_output(); });
  }

  ~PlaybinBackend() override {
    if (playbin_ == nullptr) return;
    release_waiting_end();
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(playbin_, GST_STATE_NULL);
    gst_object_unref(playbin_);
  }
  PlaybinBackend(const PlaybinBackend&) = delete;
  PlaybinBackend& operator=(const PlaybinBackend&) = delete;

  bool usable() const { return playbin_ != nullptr; }

  void set_source(const QUrl& url) override {
    release_waiting_end();
    // NULL waits for the streaming threads: nothing of the song before
    // reports after this.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    ++generation_;
    {
      const std::lock_guard lock(next_mutex_);
      next_uri_.clear();
      next_known_ = false;
    }
    switched_ = false;
    uri_ = url.toEncoded().toStdString();
    g_object_set(playbin_, "uri", uri_.c_str(), nullptr);
    got_data_ = false;
    at_end_ = false;
    error_text_.clear();
    duration_ms_ = 0;
    set_seekable(false);
    set_playback(Playback::Stopped);
  }

  void play() override {
    if (uri_.empty()) return;
    if (at_end_) {
      // Played to its end: again from the start, as a player does.
      gst_element_set_state(playbin_, GST_STATE_READY);
      at_end_ = false;
    }
    device_id_ = QMediaDevices::defaultAudioOutput().id();
    gst_element_set_state(playbin_, GST_STATE_PLAYING);
    position_timer_.start();
    set_playback(Playback::Playing);
  }
  void pause() override {
    if (uri_.empty()) return;
    gst_element_set_state(playbin_, GST_STATE_PAUSED);
    position_timer_.stop();
    set_playback(Playback::Paused);
  }
  void stop() override {
    if (uri_.empty()) return;
    gst_element_set_state(playbin_, GST_STATE_READY);
    position_timer_.stop();
    at_end_ = false;
    set_playback(Playback::Stopped);
    if (events_.position_changed) events_.position_changed(0);
  }
  void set_position(qint64 ms) override {
    gst_element_seek_simple(playbin_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), ms * GST_MSECOND);
  }
  qint64 position() const override {
    if (at_end_) return std::max<qint64>(0, duration_ms_);
    gint64 ns = 0;
    if (playback_ == Playback::Stopped || !gst_element_query_position(playbin_, GST_FORMAT_TIME, &ns)) return 0;
    return static_cast<qint64>(ns / GST_MSECOND);
  }
  bool is_seekable() const override { return seekable_; }
  Playback playback() const override { return playback_; }
  QString error_text() const override { return error_text_; }
  void set_muted(bool muted) override { g_object_set(playbin_, "mute", static_cast<gboolean>(muted), nullptr); }
  void set_volume_percent(int percent) override {
    const float linear = QAudio::convertVolume(static_cast<float>(percent) / 100.0f, QAudio::LogarithmicVolumeScale,
                                               QAudio::LinearVolumeScale);
    g_object_set(playbin_, "volume", static_cast<gdouble>(linear), nullptr);
  }

  void prepare_next(const QUrl& url) override {
    {
      const std::lock_guard lock(next_mutex_);
      next_uri_ = url.toEncoded().toStdString();
      next_known_ = true;
    }
    next_told_.notify_all();
  }

  bool take_prepared(const QUrl& url) override {
    if (!switched_ || url.toEncoded().toStdString() != uri_) {
      const std::lock_guard lock(next_mutex_);
      next_uri_.clear();
      return false;
    }
    switched_ = false;
    duration_ms_ = -1;  // reported afresh for the song taken
    report_duration();
    report_position();
    query_seekable();
    call(events_.playback_changed);
    return true;
  }

 private:
  // On a streaming thread: the song playing has handed on its last data. Its
  // data still queued plays meanwhile.
  static void about_to_finish(GstElement* playbin, gpointer self_pointer) {
    auto* self = static_cast<PlaybinBackend*>(self_pointer);
    std::unique_lock lock(self->next_mutex_);
    self->next_told_.wait_for(lock, kNextAnswerWait, [self] { return self->next_known_; });
    if (self->next_uri_.empty()) return;
    g_object_set(playbin, "uri", self->next_uri_.c_str(), nullptr);
    self->switching_to_ = std::exchange(self->next_uri_, std::string());
    self->next_known_ = false;  // what follows that one is told once it is taken
  }

  // A change of song or the end does not wait on an end that waits.
  void release_waiting_end() {
    {
      const std::lock_guard lock(next_mutex_);
      next_known_ = true;
      next_uri_.clear();
      switching_to_.clear();
    }
    next_told_.notify_all();
  }

  // On whichever thread posts: the messages wanted go to this object's.
  static GstBusSyncReply on_bus(GstBus*, GstMessage* message, gpointer self_pointer) {
    auto* self = static_cast<PlaybinBackend*>(self_pointer);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR:
      case GST_MESSAGE_EOS:
      case GST_MESSAGE_STREAM_START:
      case GST_MESSAGE_DURATION_CHANGED:
      case GST_MESSAGE_ASYNC_DONE: {
        const Message kept(gst_message_ref(message), gst_message_unref);
        const int generation = self->generation_;
        // Whether the next song was handed over, as of this message: it
        // starts, or it failed as it took over.
        std::string switching;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          const std::lock_guard lock(self->next_mutex_);
          switching = std::exchange(self->switching_to_, std::string());
        }
        QMetaObject::invokeMethod(
            self,
            [self, kept, generation, switching = std::move(switching)] {
              self->take_message(kept.get(), generation, switching);
            },
            Qt::QueuedConnection);
        break;
      }
      default: break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  void take_message(GstMessage* message, int generation, const std::string& switching) {
    if (generation != generation_) return;  // about a song set before
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        got_data_ = true;
        report_duration();
        query_seekable();
        break;
      case GST_MESSAGE_DURATION_CHANGED: report_duration(); break;
      case GST_MESSAGE_STREAM_START: take_stream_start(switching); break;
      case GST_MESSAGE_EOS:
        at_end_ = true;
        position_timer_.stop();
        set_playback(Playback::Stopped);
        call(events_.ended);
        break;
      case GST_MESSAGE_ERROR: take_error(message, !switching.empty()); break;
      default: break;
    }
  }

  // The next song took over on the same output: the one before has ended.
  void take_stream_start(const std::string& next) {
    if (next.empty()) return;  // the song set
    uri_ = next;
    switched_ = true;
    duration_ms_ = 0;
    call(events_.ended);
  }

  void take_error(GstMessage* message, bool next_failed) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const bool resource = error != nullptr && error->domain == GST_RESOURCE_ERROR;
    const QString text = error != nullptr ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    g_free(debug);
    release_waiting_end();
    gst_element_set_state(playbin_, GST_STATE_NULL);
    ++generation_;
    position_timer_.stop();
    if (next_failed) {
      // The song readied failed as it took over: the one playing counts as
      // ended, and the next is set afresh, to fail (or not) as any other.
      set_playback(Playback::Stopped);
      call(events_.ended);
      return;
    }
    error_text_ = text;
    set_playback(Playback::Stopped);
    if (events_.failed)
      events_.failed(resource && !got_data_ ? MediaFailure::Address : MediaFailure::Other, text);
  }

  void report_position() {
    if (switched_) return;  // the song heard is not taken yet
    const qint64 ms = position();
    if (ms > 0) got_data_ = true;
    if (events_.position_changed) events_.position_changed(ms);
  }
  void report_duration() {
    if (switched_) return;
    gint64 ns = 0;
    const qint64 ms = gst_element_query_duration(playbin_, GST_FORMAT_TIME, &ns) && ns > 0
                          ? static_cast<qint64>(ns / GST_MSECOND)
                          : 0;
    if (ms == duration_ms_) return;
    duration_ms_ = ms;
    if (events_.duration_changed) events_.duration_changed(ms);
  }
  void query_seekable() {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(playbin_, query)) gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    set_seekable(seekable != FALSE);
  }
  void set_seekable(bool seekable) {
    if (seekable == seekable_) return;
    seekable_ = seekable;
    call(events_.seekable_changed);
  }
  void set_playback(Playback playback) {
    if (playback == playback_) return;
    playback_ = playback;
    call(events_.playback_changed);
  }

  // The device play started on is no longer listed: its song stops there
  // (the sound server moves the stream to another device).
  void check_output() {
    if (device_id_.isEmpty()) return;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    const bool listed =
        std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice& d) { return d.id() == device_id_; });
    if (listed) return;
    device_id_ = QMediaDevices::defaultAudioOutput().id();
    call(events_.output_lost);  // the engine pauses
  }

  static void call(const std::function<void()>& event) {
    if (event) event();
  }

  Events events_;
  GstElement* playbin_;
  std::string uri_;  // the song loaded (after a switch: the one heard)
  // Set on this thread, read by about-to-finish on a streaming thread.
  std::mutex next_mutex_;
  std::condition_variable next_told_;
  bool next_known_ = false;   // told what follows the song playing (maybe none)
  std::string next_uri_;      // readied: taken at about-to-finish
  std::string switching_to_;  // handed to playbin, not yet sounding
  bool switched_ = false;     // the next song sounds; take_prepared not yet called
  std::atomic<int> generation_{0};
  bool got_data_ = false;
  bool at_end_ = false;
  QString error_text_;
  qint64 duration_ms_ = 0;
  bool seekable_ = false;
  Playback playback_ = Playback::Stopped;
  QTimer position_timer_;
  QMediaDevices* devices_ = new QMediaDevices(this);
  QByteArray device_id_;  // the output play started on
};

}  // namespace
}  // namespace lirova::ui::qt

extern "C" Q_DECL_EXPORT lirova::ui::qt::MediaBackend* lirova_make_media_backend(
    QObject* parent, lirova::ui::qt::MediaBackend::Events events) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return nullptr;
  auto* backend = new lirova::ui::qt::PlaybinBackend(parent, std::move(events));
  if (backend->usable()) return backend;
  delete backend;
  return nullptr;
}
