// One place that knows every key of the settings file: its name, its
// variable, how a value is checked and where it goes in Settings. The file's
// reader and the settings window both check through here, so a value is taken
// or refused the same way, with the same words, wherever it comes from.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "music/settings.h"

namespace lirova {

// Every key, in the order the example file lists them.
std::span<const std::string_view> setting_keys();
bool is_setting_key(std::string_view key);

// The environment variable that sets a key: LIROVA_ and the key in capitals.
std::string setting_variable(std::string_view key);

// Showing this value would show a secret: db_password, or a proxy that
// carries a user name or password.
bool is_secret_setting(std::string_view key, std::string_view value);

// Checks a UTF-8 value for key and, when it is good, stores it in settings.
// Returns what is wrong, empty when the value was taken: the key, the value
// where it may be shown, and why, as in
//   download_concurrency "20" is not a number of downloads at once from 1 to 16
// A bad value leaves settings as they were. An empty value counts as not
// supplied and changes nothing.
std::string apply_setting(std::string_view key, std::string_view value, Settings& settings);

// A value or a key as the settings' messages show it: in double quotes.
std::string quoted(std::string_view value);

// Gives key its default value again.
void reset_setting(std::string_view key, Settings& settings);

// A key's value in settings as the file writes it (UTF-8); empty when the
// field is empty. db_password comes out too: never show it.
std::string setting_text(const Settings& settings, std::string_view key);

}  // namespace lirova
