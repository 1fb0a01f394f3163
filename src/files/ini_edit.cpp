#include "files/ini_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "files/small_files.h"

namespace lirova {

std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool is_plain_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// As large a file as the settings reader reads.
constexpr std::size_t kMaxIniBytes = 1024 * 1024;

struct Line {
  std::string_view content;  // without its line end
  std::string_view end;      // "\n", "\r\n" or "" (the last line, unended)
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const bool crlf = newline > 0 && text[newline - 1] == '\r';
    lines.push_back(
        {text.substr(0, crlf ? newline - 1 : newline), text.substr(crlf ? newline - 1 : newline, crlf ? 2 : 1)});
    text.remove_prefix(newline + 1);
  }
  return lines;
}

// The value as the reader gives it back: quoted when it has blanks at an
// end, or would otherwise lose quotes of its own.
std::string written_value(std::string_view value) {
  const bool blank_end =
      !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t');
  const bool looks_quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (!blank_end && !looks_quoted) return std::string(value);
  std::string out = "\"";
  out += value;
  out += '"';
  return out;
}

// The key a line sets; empty for any other line.
std::string_view key_of(std::string_view content) {
  const std::string_view line = trim_blanks(content);
  if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[') return {};
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(0, eq));
}

// The key of a commented-out example line ("; key = value"); empty otherwise.
std::string_view example_key_of(std::string_view content) {
  std::string_view line = trim_blanks(content);
  if (line.empty() || (line.front() != ';' && line.front() != '#')) return {};
  line.remove_prefix(1);
  const std::string_view key = key_of(line);
  return is_plain_key(key) ? key : std::string_view();
}

// A section header's name, or nothing when the line is none.
std::optional<std::string_view> header_of(std::string_view content) {
  const std::string_view line = trim_blanks(content);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return trim_blanks(line.substr(1, line.size() - 2));
}

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::optional<std::string> set_ini_values(std::string_view text, std::string_view section,
                                          const std::vector<IniValue>& values) {
  for (const IniValue& value : values) {
    if (!is_plain_key(value.key) || value.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return std::nullopt;
  }
  const bool has_mark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (has_mark) text.remove_prefix(kByteOrderMark.size());
  std::vector<Line> lines = split_lines(text);
  std::string_view newline = "\n";
  for (const Line& line : lines) {
    if (!line.end.empty()) {
      newline = line.end;
      break;
    }
  }

  std::vector<std::string> replaced(lines.size());
  std::vector<bool> is_replaced(lines.size(), false);
  std::map<std::string_view, bool> found;
  std::map<std::string_view, int> example_at;  // the last commented-out example of a key
  // Where keys without a line go: after the last line with content of the
  // last section of that name, else of the lines before any header (-1:
  // before the first line).
  int section_end = -1;
  bool has_section = false;
  int top_end = -1;
  bool before_headers = true;
  bool reading = true;  // keys before any header belong to the section
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view content = lines[i].content;
    if (const std::optional<std::string_view> header = header_of(content)) {
      before_headers = false;
      reading = *header == section;
      if (reading) {
        has_section = true;
        section_end = static_cast<int>(i);
      }
      continue;
    }
    if (trim_blanks(content).empty()) continue;
    if (before_headers) top_end = static_cast<int>(i);
    if (!reading) continue;
    section_end = has_section ? static_cast<int>(i) : section_end;
    if (const std::string_view example = example_key_of(content); !example.empty()) {
      example_at[example] = static_cast<int>(i);
      continue;
    }
    const std::string_view key = key_of(content);
    if (key.empty()) continue;
    for (const IniValue& value : values) {
      if (value.key != key) continue;
      // Everything up to the value stays: indent, the key's spelling, the blanks around '='.
      const std::size_t eq = content.find('=');
      std::size_t value_start = eq + 1;
      while (value_start < content.size() && (content[value_start] == ' ' || content[value_start] == '\t'))
        ++value_start;
      replaced[i] = std::string(content.substr(0, value_start)) + written_value(value.value);
      is_replaced[i] = true;
      found[value.key] = true;
    }
  }

  const bool empty_file = top_end < 0 && !has_section && std::all_of(lines.begin(), lines.end(), [](const Line& line) {
                            return trim_blanks(line.content).empty();
                          });
  const int anchor = has_section ? section_end : top_end;
  std::map<int, std::vector<std::string>> added;  // after line (-1: first)
  for (const IniValue& value : values) {
    if (found.count(value.key) != 0) continue;
    const auto example = example_at.find(value.key);
    const int after = example != example_at.end() ? example->second : anchor;
    added[after].push_back(value.key + " = " + written_value(value.value));
  }

  std::string out(has_mark ? kByteOrderMark : std::string_view());
  const auto put_added = [&](int after) {
    const auto lines_after = added.find(after);
    if (lines_after == added.end()) return;
    for (const std::string& line : lines_after->second) {
      out += line;
      out += newline;
    }
  };
  if (empty_file && !added.empty()) {
    // A file of its own: the section says where the keys belong.
    out += '[';
    out += section;
    out += ']';
    out += newline;
  }
  put_added(-1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += is_replaced[i] ? std::string_view(replaced[i]) : lines[i].content;
    const bool more_follow = added.count(static_cast<int>(i)) != 0;
    out += lines[i].end.empty() && more_follow ? newline : lines[i].end;
    put_added(static_cast<int>(i));
  }
  return out;
}

std::string update_ini_file(const std::string& path, std::string_view section, const std::vector<IniValue>& values) {
  // Through a symbolic link to the file it names, so that the link stays.
  std::string target = path;
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return "cannot follow the link " + path + ": " + error.message();
    target = resolved.string();
  }
  const SmallFileRead file = read_small_file(target, kMaxIniBytes);
  mode_t mode = 0600;
  if (file.read()) {
    mode = file.mode & 07777;
  } else if (file.outcome != SmallFileRead::Outcome::Missing) {
    const std::string trouble =
        file.outcome == SmallFileRead::Outcome::TooLarge ? std::string("larger than 1 MiB") : file.trouble();
    return target + " cannot be read: " + trouble;
  } else {
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
      std::filesystem::create_directories(folder, error);
      if (error) return "cannot make the folder " + folder.string() + ": " + error.message();
      if (::chmod(folder.c_str(), 0700) != 0)
        return "cannot protect the folder " + folder.string() + ": " + errno_text();
    }
  }
  const std::optional<std::string> changed = set_ini_values(file.bytes, section, values);
  if (!changed) return "a key or value cannot be written to " + target;
  if (file.read() && *changed == file.bytes) return {};
  return write_file_atomically(target, *changed, mode);
}

}  // namespace lirova
