// Message boxes as the window logic sees them. The call returns at once with
// the box open over the window on top; on_closed runs like an event handler
// once the user has closed it, before any event that came in meanwhile (the
// clock alone goes on behind an open box).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace lirova::ui {

// An entry of a menu; one with items opens them as its submenu.
struct MenuEntry {
  Text text;
  std::vector<Text> submenu = {};
};

// What was taken from a menu with submenus: the entry, and the item of its
// submenu (-1 for an entry without one); entry is -1 when it was dismissed.
struct MenuPick {
  int entry = -1;
  int item = -1;
  friend bool operator==(const MenuPick&, const MenuPick&) = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A box with the text and an OK button.
  virtual void message_box(const Text& text, std::function<void()> on_closed = {}) = 0;
  // A short menu of items at the mouse; on_chosen gets the index of the item
  // taken, or -1 when the menu is dismissed.
  virtual void choose(const std::vector<Text>& items, std::function<void(int)> on_chosen) = 0;
  // A menu whose entries may open submenus, at the mouse or, when the
  // keyboard asked for it, at the current row.
  virtual void choose_in_menu(const std::vector<MenuEntry>& entries, std::function<void(MenuPick)> on_chosen) = 0;
  // Asks for a line of text, offering value; on_answer gets it, or nothing
  // when the user cancels.
  virtual void ask_text(const Text& title, const Text& label, const Text& value,
                        std::function<void(std::optional<Text>)> on_answer) = 0;
  // Asks for a file to read (save false) or to write (save true): a list
  // file, M3U8 or JSON. on_answer gets its path, or nothing when cancelled.
  virtual void ask_file(bool save, const Text& title, std::function<void(std::optional<std::string>)> on_answer) = 0;
  // Asks for a whole number in [minimum, maximum], offering value; on_answer
  // gets it, or nothing when the user cancels.
  virtual void ask_number(const Text& title, const Text& label, int value, int minimum, int maximum,
                          std::function<void(std::optional<int>)> on_answer) = 0;
};

}  // namespace lirova::ui
