/*
 * Turns one queue item, or the counts of a round, into text for the user. An item's status follows
 * its state, with the last error filling in where there is one. Progress builds on byte_size_text.
 * The round summary tests its counts in a fixed order and the first match wins.
 */
#include "download/download_queue_texts.h"

#include <cstdio>

namespace lirova {
namespace {

std::string number(int n) { return std::to_string(n); }

}  // namespace

std::string byte_size_text(double bytes) {
  char text[32];
  if (bytes >= 1024.0 * 1024.0)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
  else if (bytes >= 1024.0)
    std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.0f B", bytes < 0 ? 0.0 : bytes);
  return text;
}

std::string queue_item_status(const QueueItem& item) {
  switch (item.state) {
    case QueueState::Queued: return item.last_error.empty() ? "等待中" : item.last_error;
    case QueueState::Running: return "下载中";
    case QueueState::Paused: return "已暂停";
    case QueueState::Failed: return "失败：" + (item.last_error.empty() ? std::string("原因不明") : item.last_error);
    case QueueState::Finished: return "已保存到 " + item.path;
  }
  return {};
}

std::string queue_item_progress(const QueueItem& item) {
  if (item.total > 0) {
    // The division rounds down, so 999 of 1000 bytes shows 99%, and 100% appears only once bytes
    // reach total. More bytes than total still show 100%.
    const long long percent = item.bytes >= item.total ? 100 : item.bytes * 100 / item.total;
    return std::to_string(percent) + "% (" + byte_size_text(static_cast<double>(item.bytes)) + " / " +
           byte_size_text(static_cast<double>(item.total)) + ")";
  }
  if (item.bytes > 0) return byte_size_text(static_cast<double>(item.bytes));
  return {};
}

DownloadSummary download_summary(const DownloadRound& round) {
  const std::string skipped = round.skipped > 0 ? "，跳过 " + number(round.skipped) + " 首已下载" : std::string();
  if (round.total == 0) {
    if (round.skipped == 0) return {};
    return {"已下载过，跳过 " + number(round.skipped) + " 首", SummaryTone::Done};
  }
  const std::string done_of_all = number(round.finished) + " / " + number(round.total);
  const std::string failed = round.failed > 0 ? "，" + number(round.failed) + " 首失败" : std::string();
  // Must come before the paused and failed tests: total 12 with 3 finished, 2 failed and 1 paused
  // gives 6 < 12, so the text is 下载中 3 / 12，2 首失败.
  if (round.busy()) return {"下载中 " + done_of_all + failed + skipped, SummaryTone::Busy};
  if (round.paused > 0) return {"已暂停 " + done_of_all + failed + skipped, SummaryTone::Busy};
  if (round.failed > 0)
    return {number(round.failed) + " 首下载失败，" + number(round.finished) + " 首完成" + skipped, SummaryTone::Failed};
  return {"下载完成 " + number(round.finished) + " 首" + skipped, SummaryTone::Done};
}

}  // namespace lirova
