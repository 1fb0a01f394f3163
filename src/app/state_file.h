// The file that keeps the remembered state (music/remembered_state.h): a small JSON file
// under $XDG_STATE_HOME/lirova/ (default ~/.local/state/lirova/). Losing it
// costs the user nothing but these choices, so a damaged file is set aside
// with a warning, never an obstacle to starting.
#pragma once

#include <string>
#include <string_view>

#include "app/settings_reader.h"
#include "music/remembered_state.h"

namespace lirova {

// $XDG_STATE_HOME/lirova/state.json, or ~/.local/state/lirova/state.json;
// empty when neither variable gives an absolute directory.
std::string state_file_path(const Environment& env);

struct StateReadResult {
  RememberedState state;  // defaults where the file says nothing usable
  std::string warning;    // UTF-8; empty when the file was fine or absent
};

// A missing file gives the defaults silently. An unreadable or damaged file
// gives the defaults and a warning; a field with a wrong type or value keeps
// its default and is named in the warning.
// Reads only a regular file of at most 64 KiB, without blocking on anything else.
StateReadResult read_state(const std::string& path);

// The file's bytes as read_state judges them; path only names it in the warning.
StateReadResult parse_state(std::string_view bytes, const std::string& path);

// Writes the whole file anew: a temporary file in the same folder, flushed to
// disk, then renamed over the old one, so a crash leaves either the old or the
// new file. Creates the folder. Returns an empty text on success, else why not.
std::string write_state(const std::string& path, const RememberedState& state);

}  // namespace lirova
