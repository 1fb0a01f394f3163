// The words of the downloads summary and view.
#include "download/download_queue_texts.h"

#include <gtest/gtest.h>

namespace lirova {
namespace {

TEST(DownloadSummary, SaysWhereTheRoundStands) {
  const struct {
    const char* what;
    // The numbers are, in order, total, finished, failed, paused and skipped. {12, 3, 2, 0, 4}
    // gives 3 / 12 with 2 failed and 4 skipped; skipped songs stay out of the total, as {0, 0, 0,
    // 0, 5} shows.
    DownloadRound round;
    const char* text;
    SummaryTone tone;
  } cases[] = {
      {"nothing", {}, "", SummaryTone::Busy},
      {"running", {12, 3, 0, 0, 0}, "下载中 3 / 12", SummaryTone::Busy},
      {"running, some failed, some skipped",
       {12, 3, 2, 0, 4},
       "下载中 3 / 12，2 首失败，跳过 4 首已下载",
       SummaryTone::Busy},
      {"all finished", {12, 12, 0, 0, 0}, "下载完成 12 首", SummaryTone::Done},
      {"all ended, some failed", {12, 10, 2, 0, 0}, "2 首下载失败，10 首完成", SummaryTone::Failed},
      {"all failed", {2, 0, 2, 0, 0}, "2 首下载失败，0 首完成", SummaryTone::Failed},
      // Paused ones are waiting for the user, not running.
      {"the rest paused", {12, 9, 0, 3, 0}, "已暂停 9 / 12", SummaryTone::Busy},
      {"paused with a failure", {3, 1, 1, 1, 0}, "已暂停 1 / 3，1 首失败", SummaryTone::Busy},
      {"only skipped", {0, 0, 0, 0, 5}, "已下载过，跳过 5 首", SummaryTone::Done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DownloadSummary summary = download_summary(c.round);
    EXPECT_EQ(summary.text, c.text);
    // The first row has no text, so its tone is only a filler and is not compared.
    if (!summary.text.empty()) {
      EXPECT_EQ(summary.tone, c.tone);
    }
  }
}

TEST(DownloadItemTexts, StatusAndProgressOfEachState) {
  QueueItem item;
  item.path = "/music/周杰伦 - 晴天.mp3";
  const struct {
    QueueState state;
    // While queued, an error replaces the waiting words; once failed, it follows a prefix.
    const char* last_error;
    // A total of -1 is an unknown length: no percentage is shown, and nothing at all at 0 bytes.
    // Units step by 1024, so 1536 bytes is 1.5 KB, rounded to 2 KB.
    long long bytes, total;
    const char* status;
    const char* progress;
  } cases[] = {
      {QueueState::Queued, "", 0, -1, "等待中", ""},
      {QueueState::Queued, "连接中断，稍后重试", 1536, -1, "连接中断，稍后重试", "2 KB"},
      {QueueState::Running, "", 5 << 20, 10 << 20, "下载中", "50% (5.0 MB / 10.0 MB)"},
      {QueueState::Paused, "", 0, 10 << 20, "已暂停", "0% (0 B / 10.0 MB)"},
      {QueueState::Failed, "服务器出错（HTTP 404）", 0, -1, "失败：服务器出错（HTTP 404）", ""},
      {QueueState::Finished, "", 300, 300, "已保存到 /music/周杰伦 - 晴天.mp3", "100% (300 B / 300 B)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(queue_state_name(c.state));
    // One item serves every row, so a row must set all four fields or it would inherit the last
    // row's.
    item.state = c.state;
    item.last_error = c.last_error;
    item.bytes = c.bytes;
    item.total = c.total;
    EXPECT_EQ(queue_item_status(item), c.status);
    EXPECT_EQ(queue_item_progress(item), c.progress);
  }
}

}  // namespace
}  // namespace lirova
