// Changes values in an INI file that a person also edits: only the lines of
// the keys written change, so comments, blank lines, the order and keys this
// program does not know stay as they were.
//
// The file is read as the settings reader reads it: "key = value" lines,
// ';' and '#' comments, and the keys before any [section] header belong to
// the section asked for as well.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lirova {

// The line's text without blanks (spaces, tabs) at either end.
std::string_view trim_blanks(std::string_view s);
// A key that looks like a key name: letters, digits, '_', '-' and '.'. Only
// such names are shown in messages: a garbled line might carry a password.
bool is_plain_key(std::string_view key);

struct IniValue {
  std::string key;
  std::string value;  // written in double quotes when it has blanks at either end
};

// The text with each key set to its value in the section. Every line of a key
// in that section changes, so that no earlier or later line of it wins; a key
// without a line goes after its commented-out example ("; key = ..."), else
// at the end of the section (the last one of that name), else before the
// first other section, else at the end. Line ends (LF or CR LF), a
// byte-order mark and a missing last line end are kept; new lines take the
// file's line end. Null when a key is not a plain name or a value holds a
// line break or a NUL byte: written, it would become lines of their own.
std::optional<std::string> set_ini_values(std::string_view text, std::string_view section,
                                          const std::vector<IniValue>& values);

// Reads the file (a missing one counts as empty), sets the values and writes
// it back atomically: a crash leaves the old file or the new one. The file
// keeps its mode; a new one is made readable by the user alone, its folder
// too. A symbolic link is followed, so that it keeps pointing at the file.
// Empty on success, else why not.
std::string update_ini_file(const std::string& path, std::string_view section, const std::vector<IniValue>& values);

}  // namespace lirova
