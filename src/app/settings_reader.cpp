/*
 * Builds the settings in layers: defaults first, then the INI file, then the environment, so that
 * a later valid value replaces an earlier one. Both sources hand their values to apply_value,
 * which writes into one SettingsResult shared by the whole pass. Trouble never stops the reading;
 * it becomes a line in the problems list and the pass goes on. The check for a missing api_url has
 * to come last, since either source may supply it.
 */
#include "app/settings_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "files/ini_edit.h"
#include "files/small_files.h"
#include "music/setting_checks.h"
#include "text/text.h"

extern char** environ;

namespace lirova {
namespace {

// Checks one supplied value and stores it, or reports why it is ignored.
// `where` names the file line or the variable.
void apply_value(std::string_view key, std::string_view value, const std::string& where, SettingsResult& result) {
  if (const std::string trouble = apply_setting(key, value, result.settings); !trouble.empty())
    result.problems.push_back(where + ": " + trouble + "; the value is ignored");
}

// Eats text from the front, one line per pass. The two flags are only ever set to true here, so
// the caller must start them as false.
void parse_ini(std::string_view text, const std::string& path, SettingsResult& result, bool& supplied_password,
               bool& supplied_proxy_credentials) {
  // A byte order mark left in place would become part of the first line, and a "[lirova]" there
  // would not be seen as a header.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_section = true;  // keys before any header count
  int line_number = 0;
  while (!text.empty() || line_number == 0) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and the last line would be read again for
    // ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_blanks(line);
    const std::string where = path + ", line " + std::to_string(line_number);

    // Comment signs count only at the start of a line: "key = a # b" gives the value "a # b".
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A lone "[" is caught here too, so size() - 2 below cannot wrap. A bad header leaves
      // in_section as it was.
      if (line.back() != ']') {
        result.problems.push_back(where + ": not a [section] header; the line is ignored");
        continue;
      }
      in_section = trim_blanks(line.substr(1, line.size() - 2)) == "lirova";
      if (!in_section) {
        result.problems.push_back(where + ": unknown section (only [lirova] is read); its keys are ignored");
      }
      continue;
    }
    // The first '=' splits the line, so "key = a=b" gives the value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      result.problems.push_back(where + ": not a \"key = value\" line; the line is ignored");
      continue;
    }
    // The foreign header was already reported once, so its keys are passed over silently.
    if (!in_section) continue;
    const std::string_view key = trim_blanks(line.substr(0, eq));
    std::string_view value = trim_blanks(line.substr(eq + 1));
    // Double quotes keep leading or trailing blanks of a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      // Just the outer pair goes and there are no escapes: "a"b" in quotes keeps its inner quote,
      // and a lone quote stays as it is.
      value = value.substr(1, value.size() - 2);
    }
    if (!is_setting_key(key)) {
      std::string problem = where + ": unknown key";
      // A key that is_plain_key refuses is not echoed; the message then gives only the place.
      if (is_plain_key(key)) {
        problem += ' ';
        problem += quoted(key);
      }
      problem += "; the line is ignored";
      result.problems.push_back(std::move(problem));
      continue;
    }
    // Noted before apply_value judges the value: a refused secret still stands in the file, so the
    // mode check in read_file must know of it.
    if (!value.empty() && is_secret_setting(key, value)) {
      bool& supplied = key == "db_password" ? supplied_password : supplied_proxy_credentials;
      supplied = true;
    }
    apply_value(key, value, where, result);
  }
}

// The mask leaves twelve bits, at most four octal digits, so buf is large enough: 0100644 gives
// "0644".
std::string octal_mode(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

void read_file(const std::string& path, bool named_by_variable, SettingsResult& result) {
  const SmallFileRead file = read_small_file(path, kMaxSettingsFileBytes);
  if (file.outcome == SmallFileRead::Outcome::Missing && !named_by_variable) return;
  if (!file.read()) {
    const std::string trouble =
        file.outcome == SmallFileRead::Outcome::TooLarge ? std::string("larger than 1 MiB") : file.trouble();
    result.problems.push_back(path + ": the settings file cannot be read: " + trouble);
    return;
  }
  const std::string& content = file.bytes;

  bool supplied_password = false;
  bool supplied_proxy_credentials = false;
  parse_ini(content, path, result, supplied_password, supplied_proxy_credentials);
  // Any group or other bit counts: 0640 & 077 is 040 and is reported, 0600 gives 0. The values
  // read stay in force either way.
  if ((supplied_password || supplied_proxy_credentials) && (file.mode & 077) != 0) {
    const char* what = supplied_password ? "db_password" : "proxy credentials";
    result.problems.push_back(path + ": holds " + what + " but its mode " + octal_mode(file.mode) +
                              " lets others read or change it; run chmod 600 on it");
  }
}

// An empty variable counts as unset, so it cannot clear a value from the file. The pointer refers
// into env and lasts only as long as that entry.
const std::string* lookup(const Environment& env, const std::string& name) {
  const auto it = env.find(name);
  return it == env.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace

Environment process_environment() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // emplace keeps the first entry when a name occurs twice.
    env.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
  }
  return env;
}

std::string settings_file_path(const Environment& env) {
  if (const std::string* named = lookup(env, "LIROVA_SETTINGS")) return *named;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const std::string* xdg = lookup(env, "XDG_CONFIG_HOME");
  // front() needs a non-empty string, which lookup has ensured.
  if (xdg != nullptr && xdg->front() == '/') return *xdg + "/lirova/settings.ini";
  if (const std::string* home = lookup(env, "HOME")) return *home + "/.config/lirova/settings.ini";
  return {};
}

SettingsResult read_settings(const Environment& env) {
  SettingsResult result;
  const std::string path = settings_file_path(env);
  result.file_path = path;
  if (!path.empty()) read_file(path, lookup(env, "LIROVA_SETTINGS") != nullptr, result);

  // Variables are looked up from the known keys, so a misspelt LIROVA_ name goes unnoticed and
  // unreported.
  for (const std::string_view key : setting_keys()) {
    const std::string name = setting_variable(key);
    if (const std::string* value = lookup(env, name)) apply_value(key, *value, "environment variable " + name, result);
  }

  if (result.settings.api_url.empty()) {
    result.api_url_missing = true;
    const std::string where = path.empty() ? std::string() : path + " or ";
    result.problems.push_back("api_url is not set, so searches find nothing: set it in " + where +
                              "the environment variable LIROVA_API_URL");
  }
  return result;
}

}  // namespace lirova
