/*
 * Translates between menu picks and song actions, and carries out the actions that need only the
 * songs themselves. menu_entries and picked both go by position in menu.actions, so a pick must be
 * read against the same SongMenu that the entries were built from, unchanged in between. Songs
 * without an address are passed over silently by both the copying and the downloading.
 */
#include "ui/song_menu.h"

#include <cstddef>

#include "diagnostics/diagnostics.h"
#include "http/url.h"

namespace lirova::ui {

Text action_text(SongAction action) {
  switch (action) {
    case SongAction::Play: return gbk("播放");
    case SongAction::PlayNext: return gbk("下一首播放");
    case SongAction::AddToQueue: return gbk("添加到播放队列");
    case SongAction::Collect: return gbk("收藏到…");
    case SongAction::Download: return gbk("下载");
    case SongAction::CopyAddress: return gbk("复制地址");
    case SongAction::RemoveFromList: return gbk("从列表中删除");
  }
  return {};
}

std::vector<MenuEntry> menu_entries(const SongMenu& menu) {
  std::vector<MenuEntry> entries;
  entries.reserve(menu.actions.size());
  for (const SongAction action : menu.actions) {
    entries.push_back(MenuEntry{action_text(action)});
    if (action == SongAction::Collect) entries.back().submenu = menu.collect_targets;
  }
  return entries;
}

std::optional<SongMenuPick> picked(const SongMenu& menu, MenuPick pick) {
  // The sign is checked before the cast, since -1 as a size_t would be a huge index.
  if (pick.entry < 0 || static_cast<std::size_t>(pick.entry) >= menu.actions.size()) return std::nullopt;
  const SongAction action = menu.actions[static_cast<std::size_t>(pick.entry)];
  if (action != SongAction::Collect) return SongMenuPick{action};
  // Collect needs both indexes: the entry alone doesn't say where to keep the songs.
  if (pick.item < 0 || static_cast<std::size_t>(pick.item) >= menu.collect_targets.size()) return std::nullopt;
  return SongMenuPick{action, pick.item};
}

Text addresses_text(const std::vector<Song>& songs) {
  Text text;
  for (const Song& song : songs) {
    if (song.url.empty()) continue;
    // The break goes before each address but the first, so skipped songs leave no blank line and
    // the text has no trailing one.
    if (!text.empty()) text += '\n';
    text += song.url;
  }
  return text;
}

void download_songs(WindowSystem& ws, Downloads& downloads, const std::vector<Song>& songs) {
  bool refused = false;
  std::vector<Song> batch;
  for (const Song& song : songs) {
    if (song.url.empty()) continue;
    if (!is_web_address(song.url)) {
      diagnostics::report_lazily(diagnostics::Area::Download, [&] {
        return gbk_to_utf8("refused: " + url_for_logs(song.url) + " is not an http or https address");
      });
      // Only noted here: three bad addresses among ten songs still give one box, and the other
      // seven are downloaded.
      refused = true;
      continue;
    }
    batch.push_back(song);
  }
  if (!batch.empty()) downloads.start_many(batch);
  if (refused) ws.dialogs().message_box(gbk("无法下载：不支持的歌曲地址"));
}

}  // namespace lirova::ui
