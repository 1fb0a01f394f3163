#include "music/setting_checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "http/url.h"
#include "text/text.h"

namespace lirova {
namespace {

enum class Check {
  Plain,         // any text
  Secret,        // any text, never shown
  Url,           // an http:// or https:// URL naming a host
  Proxy,         // an http://, https:// or socks5:// URL of a host and port
  Switch,        // "on" or "off"
  Port,          // 1..65535
  Number,        // a whole number within the row's range
  Seconds,       // seconds with at most three decimals, kept as milliseconds
  NameTemplate,  // a download naming template
  Resume,        // "auto" or "manual"
  Theme,         // "auto", "light" or "dark"
  Percent,       // one of the interface sizes
};

struct Key {
  std::string_view name;
  Check check;
  Text Settings::*text = nullptr;   // where a text goes
  int Settings::*number = nullptr;  // ... or a number
  int low = 0, high = 0;
  const char* what = "";  // a number's unit: "a number of MiB", ...
};

constexpr int kMaxHostGapMs = 60000;
constexpr std::array<int, 4> kInterfaceSizes = {100, 125, 150, 200};

// The rows name only the fields that differ from the defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::array<Key, 25> kKeys = {{
    {"api_url", Check::Url, &Settings::api_url},
    {"api_host", Check::Plain, &Settings::api_host},
    {"api_origin", Check::Plain, &Settings::api_origin},
    {"api_referer", Check::Plain, &Settings::api_referer},
    {"group_join_url", Check::Plain, &Settings::group_join_url},
    {"contact_number", Check::Plain, &Settings::contact_number},
    {"db_host", Check::Plain, &Settings::db_host},
    {"db_port", Check::Port, nullptr, &Settings::db_port},
    {"db_user", Check::Plain, &Settings::db_user},
    {"db_password", Check::Secret, &Settings::db_password},
    {"db_name", Check::Plain, &Settings::db_name},
    {"db_tls", Check::Switch, &Settings::db_tls},
    {"proxy", Check::Proxy, &Settings::proxy},
    {"max_download_mb", Check::Number, nullptr, &Settings::max_download_mb, 1, 1 << 20, "a number of MiB"},
    {"close_to_tray", Check::Switch, &Settings::close_to_tray},
    {"switch_service", Check::Switch, &Settings::switch_service},
    {"download_name_template", Check::NameTemplate, &Settings::download_name_template},
    {"download_concurrency", Check::Number, nullptr, &Settings::download_concurrency, 1, 16,
     "a number of downloads at once"},
    {"download_host_gap", Check::Seconds, nullptr, &Settings::download_host_gap_ms},
    {"download_tries", Check::Number, nullptr, &Settings::download_tries, 1, 100, "a number of tries"},
    {"download_resume", Check::Resume, &Settings::download_resume},
    {"history_size", Check::Number, nullptr, &Settings::history_size, 0, 1000000, "a number of songs"},
    {"theme", Check::Theme, &Settings::theme},
    {"interface_size", Check::Percent, nullptr, &Settings::interface_size},
    {"notifications", Check::Switch, &Settings::notifications},
}};
#pragma GCC diagnostic pop

const std::array<std::string_view, kKeys.size()> kNames = [] {
  std::array<std::string_view, kKeys.size()> names{};
  for (std::size_t i = 0; i < kKeys.size(); ++i) names[i] = kKeys[i].name;
  return names;
}();

const Key* find_key(std::string_view name) {
  for (const Key& key : kKeys)
    if (key.name == name) return &key;
  return nullptr;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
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

std::string gap_text(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (const int rest = ms % 1000; rest != 0) {
    std::string fraction = std::to_string(rest + 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += '.' + fraction;
  }
  return text;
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
  std::string_view rest;  // path, query and fragment
};

// A URL of one of the schemes that names a host and, if it has one, a port
// from 1 to 65535; no blanks or control characters anywhere.
bool read_url(std::string_view url, std::initializer_list<std::string_view> schemes, UrlParts& parts) {
  std::size_t start = 0;
  for (std::string_view scheme : schemes) {
    const std::string prefix = std::string(scheme) + "://";
    if (starts_with_ignore_case(url, prefix)) {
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
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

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
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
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

// One of the choices, in small letters; empty when the value is none of them.
Text one_of(std::string_view value, std::initializer_list<std::string_view> choices) {
  const Text lower = to_lower(value);
  for (std::string_view choice : choices)
    if (lower == choice) return lower;
  return Text();
}

// Why the value cannot be taken (empty when it can); a good value is stored.
std::string check(const Key& key, std::string_view value, Settings& out) {
  switch (key.check) {
    case Check::Plain:
    case Check::Secret: out.*key.text = utf8_to_gbk(value); return {};
    case Check::Url:
      if (!split_http_url(value))
        return "is not an http:// or https:// URL naming a host (an IPv6 address in brackets, a port from 1 to "
               "65535)";
      out.*key.text = utf8_to_gbk(value);
      return {};
    case Check::Proxy:
      if (!is_proxy_url(value)) return "is not an http://, https:// or socks5:// URL naming a host and nothing else";
      out.*key.text = utf8_to_gbk(value);
      return {};
    case Check::Switch: {
      const Text choice = one_of(value, {"on", "off"});
      if (choice.empty()) return "is neither on nor off";
      out.*key.text = choice;
      return {};
    }
    case Check::Resume: {
      const Text choice = one_of(value, {"auto", "manual"});
      if (choice.empty()) return "is neither auto nor manual";
      out.*key.text = choice;
      return {};
    }
    case Check::Theme: {
      const Text choice = one_of(value, {"auto", "light", "dark"});
      if (choice.empty()) return "is none of auto, light and dark";
      out.*key.text = choice;
      return {};
    }
    case Check::Port: {
      const int port = parse_port(value);
      if (port == 0) return "is not a port number from 1 to 65535";
      out.*key.number = port;
      return {};
    }
    case Check::Number: {
      const int n = all_digits(value) && value.size() <= 7 ? std::stoi(std::string(value)) : -1;
      if (n < key.low || n > key.high)
        return std::string("is not ") + key.what + " from " + std::to_string(key.low) + " to " +
               std::to_string(key.high);
      out.*key.number = n;
      return {};
    }
    case Check::Seconds: {
      const int ms = parse_gap_ms(value);
      if (ms < 0) return "is not a number of seconds from 0 to 60 (at most three decimals)";
      out.*key.number = ms;
      return {};
    }
    case Check::Percent: {
      const int n = all_digits(value) && value.size() <= 3 ? std::stoi(std::string(value)) : 0;
      if (std::find(kInterfaceSizes.begin(), kInterfaceSizes.end(), n) == kInterfaceSizes.end())
        return "is not an interface size of 100, 125, 150 or 200 (percent)";
      out.*key.number = n;
      return {};
    }
    case Check::NameTemplate: {
      if (std::string trouble = template_trouble(value); !trouble.empty()) return trouble;
      out.*key.text = utf8_to_gbk(value);
      return {};
    }
  }
  return {};
}

}  // namespace

std::span<const std::string_view> setting_keys() { return kNames; }

bool is_setting_key(std::string_view key) { return find_key(key) != nullptr; }

std::string setting_variable(std::string_view key) {
  std::string name = "LIROVA_";
  for (char c : key) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

bool is_secret_setting(std::string_view key, std::string_view value) {
  const Key* row = find_key(key);
  return row != nullptr && (row->check == Check::Secret || (row->check == Check::Proxy && holds_credentials(value)));
}

std::string apply_setting(std::string_view key, std::string_view value, Settings& settings) {
  const Key* row = find_key(key);
  if (row == nullptr) return std::string(key) + " is not a setting";
  if (value.empty()) return {};  // an empty value counts as not supplied
  std::string shown;
  if (!is_secret_setting(key, value)) {
    shown = ' ';
    shown += quoted(row->check == Check::Url ? url_without_user_info(value) : std::string(value));
  }
  const auto trouble = [&](std::string_view what, bool show_value) {
    return std::string(key) + (show_value ? shown : std::string()) + " " + std::string(what);
  };
  if (value.find_first_of("\r\n") != std::string_view::npos) return trouble("holds a line break (CR or LF)", false);
  if (!is_valid_utf8(value)) return trouble("is not valid UTF-8", false);
  if (value.find('\0') != std::string_view::npos) return trouble("holds a NUL byte", false);
  // check() stores the value only once it has passed.
  if (const std::string what = check(*row, value, settings); !what.empty()) return trouble(what, true);
  return {};
}

void reset_setting(std::string_view key, Settings& settings) {
  const Key* row = find_key(key);
  if (row == nullptr) return;
  const Settings defaults;
  if (row->text != nullptr) settings.*row->text = defaults.*row->text;
  if (row->number != nullptr) settings.*row->number = defaults.*row->number;
}

std::string setting_text(const Settings& settings, std::string_view key) {
  const Key* row = find_key(key);
  if (row == nullptr) return {};
  if (row->text != nullptr) return gbk_to_utf8(settings.*row->text);
  const int n = settings.*row->number;
  return row->check == Check::Seconds ? gap_text(n) : std::to_string(n);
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

}  // namespace lirova
