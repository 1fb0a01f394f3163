/*
 * Carries the window logic's requests to the desktop's clipboard, browser and clock and to the
 * player strip, converting between Text and QString. StripPlayerView asks strip_() for the strip
 * at each call; while that gives null, commands do nothing and queries return a neutral value,
 * such as position 0 or list order.
 */
#include "ui/qt/desktop_roles.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QUrl>
#include <chrono>

#include "http/url.h"
#include "ui/qt/outside_programs.h"
#include "ui/qt/player_strip.h"
#include "ui/qt/qt_text.h"

namespace lirova::ui::qt {

// Qt numbers Monday 1 to Sunday 7. Here Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
int sunday_first_weekday(int qt_day_of_week) { return qt_day_of_week % 7 + 1; }

void QtClipboard::set_text(const Text& text) { QGuiApplication::clipboard()->setText(to_qstring(text)); }

void QtBrowser::open(const Text& url) {
  // An address that fails this test or Qt's strict parsing is dropped silently.
  if (!is_web_address(url)) return;
  const QUrl address(to_qstring(url), QUrl::StrictMode);
  if (!address.isValid()) return;
  open_outside(address);
}

ClockReading QtClock::now() const {
  // A source_, when set, replaces the whole reading, date and steady count alike.
  if (source_) return source_();
  const QDateTime now = QDateTime::currentDateTime();
  // Wall time can jump when the clock is set; this count never goes back, but only differences
  // between readings mean anything.
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  return ClockReading{to_text(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                      sunday_first_weekday(now.date().dayOfWeek()),
                      std::chrono::duration_cast<std::chrono::milliseconds>(steady).count()};
}

void StripPlayerView::play(const Song& song, int serial) {
  if (PlayerStrip* strip = strip_()) strip->engine().play(song, serial);
}

void StripPlayerView::cue(const Song& song, int serial, std::int64_t position_ms) {
  if (PlayerStrip* strip = strip_()) strip->engine().cue(song, serial, position_ms);
}

std::int64_t StripPlayerView::position_ms() const {
  const PlayerStrip* strip = strip_();
  return strip == nullptr ? 0 : strip->engine().position_ms();
}

void StripPlayerView::toggle_pause() {
  if (PlayerStrip* strip = strip_()) strip->engine().toggle_pause();
}

void StripPlayerView::pause() {
  if (PlayerStrip* strip = strip_()) strip->engine().pause();
}

void StripPlayerView::show_sleep_timer(const Text& left) {
  if (PlayerStrip* strip = strip_()) strip->show_sleep_timer(to_qstring(left));
}

PlayMode StripPlayerView::mode() const {
  const PlayerStrip* strip = strip_();
  return strip == nullptr ? PlayMode::ListOrder : strip->mode();
}

void StripPlayerView::show_neighbours(bool has_previous, bool has_next) {
  if (PlayerStrip* strip = strip_()) strip->set_neighbours(has_previous, has_next);
}

void StripPlayerView::prepare_next(const Song* song) {
  if (PlayerStrip* strip = strip_()) strip->engine().prepare_next(song);
}

Text StripPlayerView::error() const {
  const PlayerStrip* strip = strip_();
  return strip == nullptr ? Text() : to_text(strip->engine().error_text());
}

}  // namespace lirova::ui::qt
