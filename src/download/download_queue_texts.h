// What the window says of the download queue, in the user's words (UTF-8):
// each item's state, and the one-line summary of a round of downloads along
// the bottom strip. Pure functions.
#pragma once

#include <string>

#include "library/download_queue_store.h"

namespace lirova {

// 1.5 MB, 300 KB, 12 B.
std::string byte_size_text(double bytes);

// What happened to the item: 等待中, 下载中, 已暂停, 失败：<reason>,
// 已保存到 <path>; a try that will come again says why the last one failed.
std::string queue_item_status(const QueueItem& item);

// 45% (4.5 MB / 10.0 MB), or the bytes so far when the size is not known.
std::string queue_item_progress(const QueueItem& item);

// The downloads of one round: those asked for (or resumed) since the
// summary last went away.
struct DownloadRound {
  int total = 0;  // items in the round still on the queue
  int finished = 0;
  int failed = 0;
  int paused = 0;
  int skipped = 0;  // asked for again while already downloaded
  bool busy() const { return finished + failed + paused < total; }
};

enum class SummaryTone { Busy, Done, Failed };

struct DownloadSummary {
  std::string text;  // empty: nothing to say, the summary hides
  SummaryTone tone = SummaryTone::Busy;
};

// 下载中 3 / 12 while any item waits or runs; then 下载完成 12 首, or
// 2 首下载失败，10 首完成 when some failed; 已暂停 3 / 12 when the rest
// waits for the user; the skipped ones are counted after a comma.
DownloadSummary download_summary(const DownloadRound& round);

}  // namespace lirova
