// A feedback note that could not be sent, kept on disk until it is: one
// small UTF-8 file, the name on the first line and the message after it,
// readable by the user alone. The feedback window puts it back into its boxes
// when it next opens.
#pragma once

#include <optional>
#include <string>

#include "text/text.h"

namespace lirova {

struct KeptNote {
  Text name;     // GBK, one line
  Text message;  // GBK
  friend bool operator==(const KeptNote&, const KeptNote&) = default;
};

// The note's file in the folder of the remembered state (a path to a file in
// it, such as state.json); empty when that path is empty.
std::string kept_note_path_beside(const std::string& state_file);

// The kept note; nullopt when there is none, or the file is not a small
// regular UTF-8 file of this form (it is then left alone).
std::optional<KeptNote> read_kept_note(const std::string& path);

// Replaces the file at once (a temporary file, flushed, renamed over it),
// mode 0600, creating its folder (mode 0700). Empty on success, else why not.
std::string keep_note(const std::string& path, const KeptNote& note);

// Removes the file; a missing one is fine. Empty on success, else why not.
std::string forget_kept_note(const std::string& path);

}  // namespace lirova
