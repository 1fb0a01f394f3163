// The settings reader. Input: the settings file, optionally followed by
// pieces cut at NUL bytes that become LIROVA_* variables (the first byte of a
// piece picks the field, the rest is the value).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings_reader.h"
#include "fuzz_check.h"
#include "http/url.h"
#include "text/text.h"

namespace {

const char* const kVariables[] = {
    "LIROVA_API_URL",        "LIROVA_API_HOST",       "LIROVA_API_ORIGIN", "LIROVA_API_REFERER",
    "LIROVA_GROUP_JOIN_URL", "LIROVA_CONTACT_NUMBER", "LIROVA_DB_HOST",    "LIROVA_DB_PORT",
    "LIROVA_DB_USER",        "LIROVA_DB_PASSWORD",    "LIROVA_DB_NAME",    "LIROVA_UNKNOWN",
};

// One scratch file for the whole run, rewritten for each input and removed at
// exit. In memory when the machine has /dev/shm: rewriting a file on disk
// costs more than reading the settings.
char scratch_name[64];

const std::string& scratch_path() {
  static const std::string path = [] {
    const char* directory = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(scratch_name, sizeof scratch_name, "%s/lirova-fuzz-settings-XXXXXX", directory);
    const int fd = ::mkstemp(scratch_name);
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    std::atexit([] { ::unlink(scratch_name); });
    return std::string(scratch_name);
  }();
  return path;
}

void write_scratch(const std::string& content) {
  const int fd = ::open(scratch_path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    FUZZ_CHECK(n > 0);
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void check_text_field(const lirova::Text& value) {
  // Values are Text that reads back as well-formed UTF-8, one line each.
  FUZZ_CHECK(lirova::is_valid_utf8(lirova::gbk_to_utf8(value)));
  FUZZ_CHECK(value.find_first_of(std::string("\r\n\0", 3)) == lirova::Text::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = lirova::fuzz::pieces(data, size, '\0');
  write_scratch(parts[0]);

  lirova::Environment env;
  env["LIROVA_SETTINGS"] = scratch_path();
  env["HOME"] = "/nonexistent";
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    const auto pick = static_cast<unsigned char>(parts[i][0]) % std::size(kVariables);
    env[kVariables[pick]] = parts[i].substr(1);
  }

  const lirova::SettingsResult result = lirova::read_settings(env);
  const lirova::Settings& s = result.settings;
  FUZZ_CHECK(s.db_port >= 1 && s.db_port <= 65535);
  // What start-up accepts, the request can take apart.
  FUZZ_CHECK(s.api_url.empty() || lirova::split_http_url(s.api_url).has_value());
  for (const lirova::Text* field : {&s.api_url, &s.api_host, &s.api_origin, &s.api_referer, &s.group_join_url,
                                    &s.contact_number, &s.db_host, &s.db_user, &s.db_password, &s.db_name}) {
    check_text_field(*field);
  }
  for (const std::string& problem : result.problems) {
    FUZZ_CHECK(lirova::is_valid_utf8(problem));
    FUZZ_CHECK(problem.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
