#include "app/settings_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "files/small_files.h"
#include "http/url.h"
#include "text/text.h"

extern char** environ;

namespace lirova {
namespace {

struct Field {
  std::string_view key;
  Text Settings::*text;  // null for the numbers
  bool is_secret = false;
  bool is_url = false;
  bool is_proxy = false;
  bool is_switch = false;  // "on" or "off"
};

// A whole number within a range, for the integer settings besides db_port.
struct NumberField {
  std::string_view key;
  int Settings::*number;
  int low, high;
  const char* what;  // "a number of MiB", ...
};

constexpr std::string_view kPortKey = "db_port";
constexpr std::string_view kHostGapKey = "download_host_gap";
constexpr std::string_view kNameTemplateKey = "download_name_template";
constexpr std::string_view kResumeKey = "download_resume";
constexpr int kMaxHostGapMs = 60000;

const std::array<NumberField, 4> kNumberFields = {{
    {"max_download_mb", &Settings::max_download_mb, 1, 1 << 20, "a number of MiB"},  // up to 1 TiB
    {"download_concurrency", &Settings::download_concurrency, 1, 16, "a number of downloads at once"},
    {"download_tries", &Settings::download_tries, 1, 100, "a number of tries"},
    {"history_size", &Settings::history_size, 0, 1000000, "a number of songs"},
}};

const std::array<Field, 22> kFields = {{
    {"api_url", &Settings::api_url, false, true},
    {"api_host", &Settings::api_host},
    {"api_origin", &Settings::api_origin},
    {"api_referer", &Settings::api_referer},
    {"group_join_url", &Settings::group_join_url},
    {"contact_number", &Settings::contact_number},
    {"db_host", &Settings::db_host},
    {kPortKey, nullptr},
    {"db_user", &Settings::db_user},
    {"db_password", &Settings::db_password, true},
    {"db_name", &Settings::db_name},
    {"db_tls", &Settings::db_tls, false, false, false, true},
    {"proxy", &Settings::proxy, false, false, true},
    {"max_download_mb", nullptr},
    {"close_to_tray", &Settings::close_to_tray, false, false, false, true},
    {"switch_service", &Settings::switch_service, false, false, false, true},
    {kNameTemplateKey, &Settings::download_name_template},
    {"download_concurrency", nullptr},
    {kHostGapKey, nullptr},
    {"download_tries", nullptr},
    {kResumeKey, &Settings::download_resume},
    {"history_size", nullptr},
}};

const NumberField* find_number_field(std::string_view key) {
  for (const NumberField& f : kNumberFields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

const Field* find_field(std::string_view key) {
  for (const Field& f : kFields) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

std::string variable_name(std::string_view key) {
  std::string name = "LIROVA_";
  for (char c : key) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Seconds with at most three decimals ("1", "0.5", "2.25"), as milliseconds
// from 0 to kMaxHostGapMs; -1 when the text is not such a number.
int parse_gap_ms(std::string_view s) {
  const std::size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (!all_digits(whole) || whole.size() > 3) return -1;
  if (dot != std::string_view::npos && (!all_digits(fraction) || fraction.size() > 3)) return -1;
  int ms = std::stoi(std::string(whole)) * 1000;
  int scale = 100;
  for (char c : fraction) {
    ms += (c - '0') * scale;
    scale /= 10;
  }
  return ms <= kMaxHostGapMs ? ms : -1;
}

// What is wrong with a naming template; empty when nothing. Each name needs
// the title, or every song of a singer would take the same one.
std::string template_trouble(std::string_view name_template) {
  bool names_title = false;
  for (std::size_t open = name_template.find('{'); open != std::string_view::npos;
       open = name_template.find('{', open + 1)) {
    const std::size_t close = name_template.find('}', open);
    if (close == std::string_view::npos) return "has a { without its }";
    const std::string_view field = name_template.substr(open + 1, close - open - 1);
    if (field == "title") names_title = true;
    if (field != "title" && field != "singer" && field != "service")
      return "names a field other than {singer}, {title} and {service}";
  }
  return names_title ? std::string() : "does not name {title}";
}

// 1..65535, or 0 when the text is not such a number.
int parse_port(std::string_view s) {
  if (!all_digits(s) || s.size() > 5) return 0;
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n >= 1 && n <= 65535 ? n : 0;
}

struct UrlParts {
  std::string_view scheme;  // as written, without "://"
  std::string_view userinfo;
  bool has_userinfo = false;
  std::string_view rest;  // path, query and fragment
};

// A URL of one of the schemes that names a host and, if it has one, a port
// from 1 to 65535; no blanks or control characters anywhere.
bool read_url(std::string_view url, std::initializer_list<std::string_view> schemes, UrlParts& parts) {
  std::size_t start = 0;
  for (std::string_view scheme : schemes) {
    const std::string prefix = std::string(scheme) + "://";
    if (starts_with_ignore_case(url, prefix)) {
      parts.scheme = url.substr(0, scheme.size());
      start = prefix.size();
      break;
    }
  }
  if (start == 0) return false;
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  std::string_view authority = url.substr(start);
  const std::size_t authority_end = authority.find_first_of("/?#");
  parts.rest = authority_end == std::string_view::npos ? std::string_view() : authority.substr(authority_end);
  authority = authority.substr(0, authority_end);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    parts.has_userinfo = true;
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      has_port = true;
      port = rest.substr(1);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      has_port = true;
    }
  }
  if (host.empty()) return false;
  return !has_port || parse_port(port) != 0;
}

// A proxy is a host and port behind its scheme, nothing more (a lone "/" aside).
bool is_proxy_url(std::string_view url) {
  UrlParts parts;
  return read_url(url, {"http", "https", "socks5"}, parts) && (parts.rest.empty() || parts.rest == "/");
}

// A proxy URL with a user name or password in it is a secret like db_password.
bool holds_credentials(std::string_view proxy) {
  const std::size_t scheme_end = proxy.find("://");
  if (scheme_end == std::string_view::npos) return proxy.find('@') != std::string_view::npos;
  std::string_view authority = proxy.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return authority.find('@') != std::string_view::npos;
}

std::string quoted(std::string_view value) {
  // Built by appending: GCC 12 warns (-Wrestrict) about "\"" + std::string(...).
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  out += value;
  out += '"';
  return out;
}

// Checks one supplied value and stores it, or reports why it is ignored.
// `where` names the file line or the variable.
void apply_value(const Field& field, std::string_view value, const std::string& where, SettingsResult& result) {
  if (value.empty()) return;  // an empty value counts as not supplied
  const std::string key(field.key);
  std::string shown;
  if (!field.is_secret && !(field.is_proxy && holds_credentials(value))) {
    shown = ' ';
    shown += quoted(field.is_url ? url_without_user_info(value) : std::string(value));
  }
  const auto report = [&](std::string_view what, bool show_value) {
    result.problems.push_back(where + ": " + key + (show_value ? shown : std::string()) + " " + std::string(what) +
                              "; the value is ignored");
  };

  if (value.find_first_of("\r\n") != std::string_view::npos) {
    report("holds a line break (CR or LF)", false);
    return;
  }
  if (!is_valid_utf8(value)) {
    report("is not valid UTF-8", false);
    return;
  }
  if (value.find('\0') != std::string_view::npos) {
    report("holds a NUL byte", false);
    return;
  }
  Text text = utf8_to_gbk(value);
  if (const NumberField* number = find_number_field(field.key)) {
    const int n = all_digits(value) && value.size() <= 7 ? std::stoi(std::string(value)) : 0;
    if (n < number->low || n > number->high) {
      report(std::string("is not ") + number->what + " from " + std::to_string(number->low) + " to " +
                 std::to_string(number->high),
             true);
      return;
    }
    result.settings.*number->number = n;
    return;
  }
  if (field.key == kHostGapKey) {
    const int ms = parse_gap_ms(value);
    if (ms < 0) {
      report("is not a number of seconds from 0 to 60 (at most three decimals)", true);
      return;
    }
    result.settings.download_host_gap_ms = ms;
    return;
  }
  if (field.key == kNameTemplateKey) {
    if (const std::string trouble = template_trouble(value); !trouble.empty()) {
      report(trouble, true);
      return;
    }
  }
  if (field.key == kResumeKey) {
    const Text lower = to_lower(value);
    if (lower != "auto" && lower != "manual") {
      report("is neither auto nor manual", true);
      return;
    }
    text = lower;
  }
  if (field.text == nullptr) {
    const int port = parse_port(value);
    if (port == 0) {
      report("is not a port number from 1 to 65535", true);
      return;
    }
    result.settings.db_port = port;
    return;
  }
  if (field.is_url && !split_http_url(value)) {
    report("is not an http:// or https:// URL naming a host (an IPv6 address in brackets, a port from 1 to 65535)",
           true);
    return;
  }
  if (field.is_proxy && !is_proxy_url(value)) {
    report("is not an http://, https:// or socks5:// URL naming a host and nothing else", true);
    return;
  }
  if (field.is_switch) {
    const Text lower = to_lower(value);
    if (lower != "on" && lower != "off") {
      report("is neither on nor off", true);
      return;
    }
    text = lower;
  }
  result.settings.*field.text = std::move(text);
}

// Key names are shown only when they look like key names: a garbled line
// might carry the password.
bool is_plain_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void parse_ini(std::string_view text, const std::string& path, SettingsResult& result, bool& supplied_password,
               bool& supplied_proxy_credentials) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool in_section = true;  // keys before any header count
  int line_number = 0;
  while (!text.empty() || line_number == 0) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_blanks(line);
    const std::string where = path + ", line " + std::to_string(line_number);

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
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
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      result.problems.push_back(where + ": not a \"key = value\" line; the line is ignored");
      continue;
    }
    if (!in_section) continue;
    const std::string_view key = trim_blanks(line.substr(0, eq));
    std::string_view value = trim_blanks(line.substr(eq + 1));
    // Double quotes keep leading or trailing blanks of a value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    const Field* field = find_field(key);
    if (field == nullptr) {
      std::string problem = where + ": unknown key";
      if (is_plain_key(key)) {
        problem += ' ';
        problem += quoted(key);
      }
      problem += "; the line is ignored";
      result.problems.push_back(std::move(problem));
      continue;
    }
    if (field->is_secret && !value.empty()) supplied_password = true;
    if (field->is_proxy && holds_credentials(value)) supplied_proxy_credentials = true;
    apply_value(*field, value, where, result);
  }
}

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
  if ((supplied_password || supplied_proxy_credentials) && (file.mode & 077) != 0) {
    const char* what = supplied_password ? "db_password" : "proxy credentials";
    result.problems.push_back(path + ": holds " + what + " but its mode " + octal_mode(file.mode) +
                              " lets others read or change it; run chmod 600 on it");
  }
}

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
    env.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
  }
  return env;
}

std::string settings_file_path(const Environment& env) {
  if (const std::string* named = lookup(env, "LIROVA_SETTINGS")) return *named;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  const std::string* xdg = lookup(env, "XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg->front() == '/') return *xdg + "/lirova/settings.ini";
  if (const std::string* home = lookup(env, "HOME")) return *home + "/.config/lirova/settings.ini";
  return {};
}

SettingsResult read_settings(const Environment& env) {
  SettingsResult result;
  const std::string path = settings_file_path(env);
  result.file_path = path;
  if (!path.empty()) read_file(path, lookup(env, "LIROVA_SETTINGS") != nullptr, result);

  for (const Field& field : kFields) {
    const std::string name = variable_name(field.key);
    if (const std::string* value = lookup(env, name)) {
      apply_value(field, *value, "environment variable " + name, result);
    }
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
