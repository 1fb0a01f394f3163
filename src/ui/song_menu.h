// The context menu of a list of songs (the search results, the library's
// lists): what it offers, and the actions on several songs at once.
#pragma once

#include <optional>
#include <vector>

#include "music/song.h"
#include "text/text.h"
#include "ui/dialogs.h"
#include "ui/downloads.h"
#include "ui/window_system.h"

namespace lirova::ui {

enum class SongAction { Play, PlayNext, AddToQueue, Collect, Download, CopyAddress, RemoveFromList };

struct SongMenu {
  std::vector<SongAction> actions;
  // The submenu of 收藏到…: where songs can be kept.
  std::vector<Text> collect_targets = {};
};

struct SongMenuPick {
  SongAction action;
  int target = -1;  // for Collect: the index in collect_targets
};

Text action_text(SongAction action);
std::vector<MenuEntry> menu_entries(const SongMenu& menu);
// What the user took; nothing for a dismissal, or for 收藏到… without a target.
std::optional<SongMenuPick> picked(const SongMenu& menu, MenuPick pick);

// The songs' addresses, one a line, for the clipboard.
Text addresses_text(const std::vector<Song>& songs);
// Hands the songs to the downloads as one batch; one without a web address
// is refused (and said so once, after the others went).
void download_songs(WindowSystem& ws, Downloads& downloads, const std::vector<Song>& songs);

}  // namespace lirova::ui
