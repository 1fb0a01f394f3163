// Reads Settings from an INI file and LIROVA_* environment variables.
//
// The file is $LIROVA_SETTINGS when set, else $XDG_CONFIG_HOME/lirova/settings.ini,
// else ~/.config/lirova/settings.ini. It is UTF-8 text of "key = value" lines,
// keys named as the Settings fields, with an optional [lirova] section header
// and ';' or '#' comment lines. A variable LIROVA_<FIELD> (LIROVA_API_URL,
// LIROVA_DB_PASSWORD, ...) wins over the file. Values become Text.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "music/settings.h"

namespace lirova {

// Name -> value, so that callers and tests need not touch the real environment.
using Environment = std::map<std::string, std::string>;

struct SettingsResult {
  Settings settings;
  // One UTF-8 line each, naming the file or variable, the key and what is
  // wrong. Never holds the database password.
  std::vector<std::string> problems;
  // api_url is set nowhere (a first start); the last problem says so.
  bool api_url_missing = false;
  std::string file_path;  // where the settings file is looked for; empty when nowhere
};

// The environment of the running process.
Environment process_environment();

// Path of the settings file the environment names; empty when there is none
// (no LIROVA_SETTINGS, XDG_CONFIG_HOME or HOME).
std::string settings_file_path(const Environment& env);

// Defaults, then the file, then the environment. A malformed value is reported
// and ignored, so the field keeps what it had before. A missing file is not a
// problem unless LIROVA_SETTINGS names it; a missing api_url always is.
SettingsResult read_settings(const Environment& env);

}  // namespace lirova
