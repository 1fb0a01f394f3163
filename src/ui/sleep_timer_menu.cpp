/*
 * Turns the item picked from a dialog list into one call on the SleepTimer, and keeps the strip's
 * text in step with that timer. The list answers with an index, so the order in which items are
 * pushed gives each index its meaning. Countdowns are measured on the steady clock, read when the
 * choice is made and again on each tick. SleepTimerShown remembers the last text it wrote, which
 * both tick and refresh go through.
 */
#include "ui/sleep_timer_menu.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace lirova::ui {
namespace {

// The position here is also the item's index in the menu: picking index 1 reads kCountdowns[1], 30
// minutes. Countdowns must therefore stay first in the list.
constexpr int kCountdowns[] = {15, 30, 60};
// What the custom choice offers first.
constexpr int kCustomMinutes = 45;

}  // namespace

void choose_sleep_timer(WindowSystem& ws, SleepTimer& timer, std::function<void()> then) {
  std::vector<Text> items;
  for (const int minutes : kCountdowns) items.push_back(Text(std::to_string(minutes)) + gbk(" 分钟后暂停"));
  const auto custom = static_cast<int>(items.size());
  items.push_back(gbk("自定义分钟数…"));
  const auto song_end = static_cast<int>(items.size());
  items.push_back(gbk("本曲播完后暂停"));
  // With three countdowns this is 5. While the timer is off nothing is pushed here, so count is 5
  // too and the range check turns index 5 away before it could mean cancel.
  const auto cancel = static_cast<int>(items.size());
  // Cancelling is offered only while there is something to cancel.
  if (timer.mode() != SleepTimer::Mode::Off) items.push_back(gbk("取消定时"));

  const int count = static_cast<int>(items.size());
  ws.dialogs().choose(items, [&ws, &timer, then = std::move(then), custom, song_end, cancel, count](int chosen) {
    if (chosen < 0 || chosen >= count) return;
    if (chosen < custom) {
      timer.pause_after(kCountdowns[chosen], ws.clock().now().steady_ms);
    } else if (chosen == custom) {
      ws.dialogs().ask_number(gbk("定时暂停"), gbk("多少分钟后暂停："), kCustomMinutes, 1, kMaxSleepMinutes,
                              [&ws, &timer, then](std::optional<int> minutes) {
                                // The clock is read after the question: the user may have taken a while.
                                if (minutes) timer.pause_after(*minutes, ws.clock().now().steady_ms);
                                if (then) then();
                              });
      // The number's own callback runs then; going on to the end would run it a second time.
      return;
    } else if (chosen == song_end) {
      timer.pause_at_song_end();
    } else if (chosen == cancel) {
      timer.cancel();
    }
    if (then) then();
  });
}

void SleepTimerShown::tick(WindowSystem& ws, SleepTimer& timer) {
  const std::int64_t now = ws.clock().now().steady_ms;
  // The timer moves on first, so a countdown that ends on this tick is shown as ended at once.
  timer.tick(now);
  refresh(ws, timer);
}

void SleepTimerShown::refresh(WindowSystem& ws, const SleepTimer& timer) {
  const Text text = sleep_timer_text(timer, ws.clock().now().steady_ms);
  if (text == shown_) return;
  shown_ = text;
  ws.player_strip().show_sleep_timer(text);
}

}  // namespace lirova::ui
