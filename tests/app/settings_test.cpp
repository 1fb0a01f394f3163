/*
 * Checks how settings are gathered from an ini file and from LIROVA_ variables, and how bad input
 * is reported. The fixture's tests write a file into a temporary directory, pass its path to
 * read_settings() in an Environment value, then look at both parts of the result: the settings and
 * the list of problems. A bad value must leave a problem behind and let a usable file value or the
 * default stand. The last two tests need no file: they check the scale factor made from
 * interface_size and the choice of the settings path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/interface_scale.h"
#include "app/settings_reader.h"
#include "support/test_files.h"
#include "text/text.h"

namespace lirova {
namespace {

// GoogleTest builds a new fixture for each test, so every test has its own directory. The settings
// file does not exist until write() is called, and the tests for a missing file and for a FIFO
// depend on that.
class SettingsFile : public ::testing::Test {
 protected:
  // With an empty dir_, path_ would be "/settings.ini" at the root of the file system. A fatal
  // failure here keeps the test body from running and writing there.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  // Replaces the whole file, so a test can call it again for its next case. The stream is a
  // temporary that closes at the end of its statement, so the content is on file before the mode
  // is set and before read_settings() opens it. The default mode is private to the owner, which
  // keeps the permission warning out of tests about other things.
  void write(const std::string& content, mode_t mode = 0600) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    // Set explicitly because the mode of a new file depends on the umask and an existing file
    // keeps its old one. A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
  }
  // Holds no other variable, so the file is the only source of values unless a test adds to its
  // copy.
  Environment env() const { return {{"LIROVA_SETTINGS", path_}}; }

  // Puts all problems into one string, so that one search can prove a text is in none of them and
  // a failure can print the lot.
  static std::string joined(const SettingsResult& r) {
    std::string all;
    for (const std::string& p : r.problems) all += p + "\n";
    return all;
  }

  testing::TempDir temp_{"lirova-settings-test"};
  // Members are initialised in the order they are declared: dir_ needs temp_ and path_ needs dir_,
  // so these three must stay in this order.
  const std::string dir_ = temp_.string();
  const std::string path_ = dir_ + "/settings.ini";
};

// The numbers and choices in this file differ from the defaults checked in the next test, so a key
// that was silently skipped would show up.
TEST_F(SettingsFile, ReadsEveryKeyFromAGoodFile) {
  // BOM, CRLF endings, a section header, both comment styles, blanks around '='
  // and a quoted value.
  write(
      "\xEF\xBB\xBF; sample\r\n"
      "# another comment\r\n"
      "[lirova]\r\n"
      "api_url = http://127.0.0.1:8080\r\n"
      "api_host=127.0.0.1:8080\r\n"
      "api_origin =http://127.0.0.1:8080\r\n"
      "\tapi_referer\t= 127.0.0.1:8080\r\n"
      "group_join_url = https://example.invalid/join\r\n"
      "contact_number = 群号：123456 아이유 😀 ñ\u2060\r\n"
      "db_host = db.example.invalid\r\n"
      "db_port = 3307\r\n"
      "db_user = 反馈\r\n"
      "db_password = \" p#ss;word \"\r\n"
      "db_name = feedback\r\n"
      "db_tls = On\r\n"
      "proxy = socks5://127.0.0.1:1080\r\n"
      "max_download_mb = 300\r\n"
      "close_to_tray = ON\r\n"
      "download_name_template = {singer}/{service}/{title}\r\n"
      "download_concurrency = 4\r\n"
      "download_host_gap = 0.25\r\n"
      "download_tries = 9\r\n"
      "download_resume = Manual\r\n"
      "history_size = 0\r\n"
      "theme = Dark\r\n"
      "interface_size = 150\r\n"
      "notifications = OFF\r\n");
  const SettingsResult r = read_settings(env());
  // The file holds a password, but write() gave it mode 0600, so not even a permission warning is
  // due.
  EXPECT_TRUE(r.problems.empty()) << joined(r);
  const Settings& s = r.settings;
  EXPECT_EQ(s.api_url, "http://127.0.0.1:8080");
  EXPECT_EQ(s.api_host, "127.0.0.1:8080");
  EXPECT_EQ(s.api_origin, "http://127.0.0.1:8080");
  EXPECT_EQ(s.api_referer, "127.0.0.1:8080");
  EXPECT_EQ(s.group_join_url, "https://example.invalid/join");
  // Every character survives, beyond GBK too.
  EXPECT_EQ(gbk_to_utf8(s.contact_number), "群号：123456 아이유 😀 ñ\u2060");
  EXPECT_EQ(s.db_host, "db.example.invalid");
  EXPECT_EQ(s.db_port, 3307);
  // The file is UTF-8 while the settings hold GBK text, so the expected value has to be converted
  // as well.
  EXPECT_EQ(s.db_user, gbk("反馈"));
  // The quotes go and the blanks inside them stay. Neither '#' nor ';' starts a comment within the
  // value.
  EXPECT_EQ(s.db_password, " p#ss;word ");
  EXPECT_EQ(s.db_name, "feedback");
  // The file says "On"; the choice is stored in lower case, as "Dark" is for the theme below.
  EXPECT_EQ(s.db_tls, "on");
  EXPECT_EQ(s.proxy, "socks5://127.0.0.1:1080");
  EXPECT_EQ(s.max_download_mb, 300);
  EXPECT_TRUE(closes_to_tray(s));
  EXPECT_EQ(s.download_name_template, "{singer}/{service}/{title}");
  EXPECT_EQ(s.download_concurrency, 4);
  // The file gives seconds and the setting holds milliseconds: 0.25 becomes 250.
  EXPECT_EQ(s.download_host_gap_ms, 250);
  EXPECT_EQ(s.download_tries, 9);
  // Zero is a valid size here and must not be mistaken for an unset key, which would give 10000.
  EXPECT_EQ(s.history_size, 0);
  EXPECT_FALSE(resumes_downloads_on_start(s));
  EXPECT_EQ(s.theme, "dark");
  EXPECT_EQ(s.interface_size, 150);
  EXPECT_FALSE(shows_notifications(s));
}

// A key with nothing after '=' counts as not supplied: "db_port =" gives 3306 and no problem. The
// api_url has to be there, since its absence is itself a problem.
TEST_F(SettingsFile, UnsuppliedFieldsTakeTheirDefaults) {
  write("api_url = https://music.example.invalid\ndb_port =\n");
  const SettingsResult r = read_settings(env());
  EXPECT_TRUE(r.problems.empty()) << joined(r);
  EXPECT_EQ(r.settings.db_port, 3306);
  EXPECT_EQ(r.settings.db_host, "127.0.0.1");
  EXPECT_EQ(r.settings.db_user, "root");
  EXPECT_EQ(r.settings.db_name, "book");
  EXPECT_EQ(r.settings.db_password, "");
  EXPECT_EQ(r.settings.api_host, "");
  EXPECT_EQ(r.settings.proxy, "");   // direct
  EXPECT_EQ(r.settings.db_tls, "");  // decided by db_host
  EXPECT_EQ(r.settings.max_download_mb, 2048);
  EXPECT_FALSE(closes_to_tray(r.settings));
  EXPECT_EQ(r.settings.download_name_template, "{singer} - {title}");
  EXPECT_EQ(r.settings.download_concurrency, 2);
  EXPECT_EQ(r.settings.download_host_gap_ms, 1000);
  EXPECT_EQ(r.settings.download_tries, 5);
  EXPECT_TRUE(resumes_downloads_on_start(r.settings));
  EXPECT_EQ(r.settings.theme, "auto");
  EXPECT_EQ(r.settings.interface_size, 100);
  EXPECT_TRUE(shows_notifications(r.settings));
}

// No case supplies a usable api_url, so the list may also hold a problem about that. The checks
// therefore look at the first problem, which must be the one for the bad value.
TEST_F(SettingsFile, MalformedValuesAreReportedAndIgnored) {
  struct Case {
    const char* label;
    bool from_environment;
    std::string value;  // for the key below
    const char* key;
    // A part of the message, not the whole of it.
    const char* expected;
  };
  // Several values sit just past a limit: 65536 follows the highest port, 1048577 MiB is one more
  // than 1 TiB (1024 * 1024 MiB), and 60.001 is one millisecond over a minute. The NUL case gives
  // its length, 3, because a std::string made from the bare literal would end at the NUL.
  const Case cases[] = {
      {"port not a number", false, "abc", "db_port", "not a port number"},
      {"port zero", false, "0", "db_port", "not a port number"},
      {"port too big", true, "65536", "db_port", "not a port number"},
      {"port negative", false, "-1", "db_port", "not a port number"},
      {"port with junk", true, "3306x", "db_port", "not a port number"},
      {"url wrong scheme", false, "ftp://host", "api_url", "not an http:// or https:// URL"},
      {"url no scheme", true, "127.0.0.1:8080", "api_url", "not an http:// or https:// URL"},
      {"url no host", false, "http://", "api_url", "not an http:// or https:// URL"},
      {"url bad port", false, "http://host:99999", "api_url", "not an http:// or https:// URL"},
      {"url with a blank", true, "http://a b", "api_url", "not an http:// or https:// URL"},
      {"proxy without scheme", false, "127.0.0.1:8888", "proxy", "not an http://, https:// or socks5:// URL"},
      {"proxy of another scheme", true, "socks4://h:1080", "proxy", "not an http://, https:// or socks5:// URL"},
      {"proxy with a path", false, "http://h:8888/x", "proxy", "not an http://, https:// or socks5:// URL"},
      {"proxy bad port", true, "http://h:0", "proxy", "not an http://, https:// or socks5:// URL"},
      {"lone CR in a file line", false, "a\rb", "db_host", "line break"},
      {"header injection", true, "h\r\nX-Evil: 1", "db_host", "line break"},
      {"bare LF", true, "h\nx", "db_host", "line break"},
      {"not UTF-8", false, "\xFF\xFE", "db_host", "not valid UTF-8"},
      {"NUL byte", false, std::string("a\0b", 3), "db_host", "NUL byte"},
      {"TLS neither on nor off", true, "yes", "db_tls", "neither on nor off"},
      {"close to tray neither on nor off", false, "1", "close_to_tray", "neither on nor off"},
      {"download cap zero", false, "0", "max_download_mb", "not a number of MiB"},
      {"download cap with a unit", true, "2G", "max_download_mb", "not a number of MiB"},
      {"download cap beyond 1 TiB", false, "1048577", "max_download_mb", "not a number of MiB"},
      {"download cap overflowing", true, "99999999999999999999", "max_download_mb", "not a number of MiB"},
      {"template without the title", false, "{singer}", "download_name_template", "does not name {title}"},
      {"template with an unknown field", true, "{title} {album}", "download_name_template", "a field other than"},
      {"template with an open brace", false, "{singer - {title}", "download_name_template", "a field other than"},
      {"template never closing", false, "{title} {singer", "download_name_template", "without its }"},
      {"no downloads at once", false, "0", "download_concurrency", "number of downloads at once from 1 to 16"},
      {"too many at once", true, "17", "download_concurrency", "number of downloads at once"},
      {"gap negative", false, "-1", "download_host_gap", "number of seconds from 0 to 60"},
      {"gap beyond a minute", true, "60.001", "download_host_gap", "number of seconds"},
      {"gap too fine", false, "0.0001", "download_host_gap", "at most three decimals"},
      {"gap with a unit", false, "1s", "download_host_gap", "number of seconds"},
      {"gap a lone dot", true, ".", "download_host_gap", "number of seconds"},
      {"no tries", false, "0", "download_tries", "number of tries from 1 to 100"},
      {"resume neither way", true, "yes", "download_resume", "neither auto nor manual"},
      {"history beyond a million", false, "1000001", "history_size", "number of songs from 0 to 1000000"},
      {"history not a number", true, "all", "history_size", "number of songs from 0 to 1000000"},
      {"theme of another name", false, "night", "theme", "none of auto, light and dark"},
      {"interface size between the steps", true, "110", "interface_size", "100, 125, 150 or 200"},
      {"interface size with its unit", false, "150%", "interface_size", "100, 125, 150 or 200"},
      {"notifications neither on nor off", true, "no", "notifications", "neither on nor off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh copy for each case, so that a bad variable does not carry over into the next one.
    Environment e = env();
    std::string source;
    if (c.from_environment) {
      // The empty file leaves the variable as the only source. Without a file, the first problem
      // would be that it cannot be read.
      write("");
      std::string var = std::string("LIROVA_") + c.key;
      // Turns db_port into LIROVA_DB_PORT. The cast to unsigned char is needed because
      // std::toupper is undefined for negative values, which a plain char can hold.
      for (char& ch : var) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      e[var] = c.value;
      source = "environment variable " + var;
    } else {
      write("[lirova]\n" + std::string(c.key) + " = " + c.value + "\n");
      source = path_ + ", line 2";
    }
    const SettingsResult r = read_settings(e);
    // Must be fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(r.problems.empty());
    // rfind() with position 0 can match only at the start, so this is a prefix test: the message
    // opens with the source and the key, as in "environment variable LIROVA_DB_PORT: db_port".
    EXPECT_EQ(r.problems.front().rfind(source + ": " + c.key, 0), 0u) << r.problems.front();
    EXPECT_NE(r.problems.front().find(c.expected), std::string::npos) << r.problems.front();
    // A problem stays on one line even when the value itself holds a line break, as "h\r\nX-Evil:
    // 1" does.
    EXPECT_EQ(r.problems.front().find_first_of("\r\n"), std::string::npos);
    // The same defaults are expected whichever key was bad, which also shows that one bad value
    // does not disturb the other keys.
    EXPECT_EQ(r.settings.db_port, 3306);
    EXPECT_EQ(r.settings.api_url, "");
    EXPECT_EQ(r.settings.db_host, "127.0.0.1");
    EXPECT_EQ(r.settings.proxy, "");
    EXPECT_EQ(r.settings.db_tls, "");
    EXPECT_EQ(r.settings.max_download_mb, 2048);
    EXPECT_EQ(r.settings.download_name_template, "{singer} - {title}");
    EXPECT_EQ(r.settings.download_concurrency, 2);
    EXPECT_EQ(r.settings.download_host_gap_ms, 1000);
    EXPECT_EQ(r.settings.download_tries, 5);
    // The default is stored as an empty string, which resumes_downloads_on_start() takes as yes.
    // Notifications differ: their default is stored as "on".
    EXPECT_EQ(r.settings.download_resume, "");
    EXPECT_EQ(r.settings.history_size, 10000);
    EXPECT_EQ(r.settings.theme, "auto");
    EXPECT_EQ(r.settings.interface_size, 100);
    EXPECT_EQ(r.settings.notifications, "on");
  }
}

TEST_F(SettingsFile, ApiUrlsThatTheRequestCanTakeApart) {
  // An IPv6 host in brackets with a port, a user and password before the host, and a query
  // straight after the host are all accepted.
  for (const char* url : {"http://[::1]:8080/s", "http://user:pw@a.example", "http://h?x=1"}) {
    write(std::string("api_url = ") + url + "\n");
    const SettingsResult r = read_settings(env());
    EXPECT_TRUE(r.problems.empty()) << joined(r);
    // The URL is kept exactly as written, password and query included.
    EXPECT_EQ(r.settings.api_url, url);
  }
  // Rejected at start, naming the key, and never showing the password.
  for (const char* url : {"http://[::1:8080/s", "http://user:Zebra@[x]/", "http://user:Zebra@h:80x/"}) {
    // Each URL breaks at another place: a bracket that is never closed, brackets around something
    // that is no IPv6 address, and a port with junk after it.
    write(std::string("api_url = ") + url + "\n");
    const SettingsResult r = read_settings(env());
    const std::string all = joined(r);
    EXPECT_NE(all.find(path_ + ", line 1: api_url"), std::string::npos) << all;
    EXPECT_NE(all.find("not an http:// or https:// URL"), std::string::npos) << all;
    EXPECT_EQ(all.find("Zebra"), std::string::npos) << all;
    EXPECT_EQ(r.settings.api_url, "");
  }
}

TEST_F(SettingsFile, ReportsLinesItCannotUse) {
  write(
      "api_url = http://h\n"
      "db_prot = 3307\n"
      "just some words\n"
      "[other]\n"
      "db_port = 3308\n"
      "[broken\n"
      "[ lirova ]\n"
      "db_name = kept\n");
  const SettingsResult r = read_settings(env());
  // Fatal, since the checks below index the list.
  ASSERT_EQ(r.problems.size(), 4u) << joined(r);
  EXPECT_EQ(r.problems[0], path_ + ", line 2: unknown key \"db_prot\"; the line is ignored");
  EXPECT_EQ(r.problems[1], path_ + ", line 3: not a \"key = value\" line; the line is ignored");
  // The section's name is left out of the message, unlike an unknown key's. A garbled line such as
  // "[password]" could otherwise show a secret.
  EXPECT_EQ(r.problems[2], path_ + ", line 4: unknown section (only [lirova] is read); its keys are ignored");
  EXPECT_EQ(r.problems[3], path_ + ", line 6: not a [section] header; the line is ignored");
  // Neither the misspelt 3307 nor the 3308 under [other] may reach the setting.
  EXPECT_EQ(r.settings.db_port, 3306);
  EXPECT_EQ(r.settings.db_name, "kept");
}

TEST_F(SettingsFile, EnvironmentWinsOverTheFile) {
  write("api_url = http://from-file\ndb_port = 3307\ndb_user = file_user\ndb_name = file_db\n");
  Environment e = env();
  e["LIROVA_API_URL"] = "http://from-env:81";
  e["LIROVA_DB_PORT"] = "not-a-port";  // ignored: the file's value stands
  e["LIROVA_DB_USER"] = "";            // empty counts as unset
  e["LIROVA_CONTACT_NUMBER"] = "群 42";
  const SettingsResult r = read_settings(e);
  // Only the bad port is a problem; the empty LIROVA_DB_USER is passed over silently.
  ASSERT_EQ(r.problems.size(), 1u) << joined(r);
  EXPECT_EQ(r.problems[0].rfind("environment variable LIROVA_DB_PORT: db_port", 0), 0u);
  EXPECT_EQ(r.settings.api_url, "http://from-env:81");
  EXPECT_EQ(r.settings.db_port, 3307);
  EXPECT_EQ(r.settings.db_user, "file_user");
  // Text from a variable is converted from UTF-8 to GBK just like text from the file.
  EXPECT_EQ(r.settings.contact_number, gbk("群 42"));
}

TEST_F(SettingsFile, MissingFileAndMissingApiUrl) {
  // The default place may simply not exist; a file named explicitly must.
  const SettingsResult quiet = read_settings({{"HOME", dir_}, {"LIROVA_API_URL", "http://h"}});
  // dir_ holds no .config/lirova/settings.ini, and the variable supplies the one key that must be
  // set, so there is nothing to report.
  EXPECT_TRUE(quiet.problems.empty()) << joined(quiet);

  // This test never calls write(), so LIROVA_SETTINGS names a file that does not exist.
  const SettingsResult named = read_settings(env());
  ASSERT_EQ(named.problems.size(), 2u) << joined(named);
  EXPECT_EQ(named.problems[0].rfind(path_ + ": the settings file cannot be read", 0), 0u);
  EXPECT_NE(named.problems[1].find("api_url is not set"), std::string::npos);
  // The message has to name both places where the user can set the key: the file and the variable.
  EXPECT_NE(named.problems[1].find(path_), std::string::npos);
  EXPECT_NE(named.problems[1].find("LIROVA_API_URL"), std::string::npos);
  EXPECT_EQ(named.settings.db_port, 3306);
}

// A FIFO would block the read until some program wrote to it; a huge file
// would be read whole. Both are named and skipped at once.
TEST_F(SettingsFile, OnlyARegularFileOfSensibleSizeIsRead) {
  // If the reader opened this FIFO in the ordinary way, the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  const SettingsResult fifo = read_settings(env());
  ASSERT_FALSE(fifo.problems.empty());
  EXPECT_EQ(fifo.problems[0], path_ + ": the settings file cannot be read: not a regular file");
  // The FIFO has to go first: write() would otherwise open it for writing and block, as nothing
  // reads from it.
  std::filesystem::remove(path_);

  write("api_url = http://h\n");
  // Growing the file adds zeros after a valid first line. That line must not be used either, so
  // api_url stays empty below.
  std::filesystem::resize_file(path_, 64 * 1024 * 1024);  // sparse
  const SettingsResult huge = read_settings(env());
  ASSERT_FALSE(huge.problems.empty());
  EXPECT_EQ(huge.problems[0], path_ + ": the settings file cannot be read: larger than 1 MiB");
  EXPECT_TRUE(huge.settings.api_url.empty());
}

TEST_F(SettingsFile, PasswordNeverAppearsInProblems) {
  // The checks search for "Zebra" alone, so a message that showed only part of the secret would
  // fail too.
  const std::string secret = "Zebra-Secret-91";
  // The good line first, then typos and garbled lines that carry it.
  const std::string lines[] = {
      "db_password = " + secret,        "db_pasword = " + secret, "db_password " + secret,
      "db_password:" + secret + " = x", "[" + secret + "]",
  };
  std::string content;
  for (const std::string& line : lines) content += line + "\n";
  // Mode 0644 brings in the permission warning as well, one more message that must not show the
  // value.
  write(content, 0644);
  Environment e = env();
  // The line break makes this value invalid, so the password from the file stands and the problem
  // must name only the variable and the key.
  e["LIROVA_DB_PASSWORD"] = secret + "\r\nX: y";
  const SettingsResult r = read_settings(e);
  const std::string all = joined(r);
  EXPECT_EQ(all.find("Zebra"), std::string::npos) << all;
  EXPECT_NE(all.find("environment variable LIROVA_DB_PASSWORD: db_password holds a line break"), std::string::npos)
      << all;
  EXPECT_NE(all.find(path_ + ": holds db_password but its mode 0644"), std::string::npos) << all;
  EXPECT_EQ(r.settings.db_password, secret);  // the file's value; the variable's was bad

  // Nor do the credentials of a proxy, and a file holding them must be private too.
  write("proxy = http://user:Zebra@h:8888/x\n", 0644);
  // The path "/x" makes this proxy invalid, yet the warning about the mode is still due: the
  // credentials are in the file whether or not the value can be used.
  const SettingsResult proxy = read_settings(env());
  EXPECT_EQ(joined(proxy).find("Zebra"), std::string::npos) << joined(proxy);
  EXPECT_NE(joined(proxy).find("holds proxy credentials but its mode 0644"), std::string::npos) << joined(proxy);

  // A value with a NUL byte is reported without showing it either.
  write(std::string("db_password = Zebra\0x\n", 20));
  const SettingsResult outside = read_settings(env());
  ASSERT_FALSE(outside.problems.empty());
  EXPECT_EQ(joined(outside).find("Zebra"), std::string::npos);
}

TEST_F(SettingsFile, PermissionWarningOnlyWhenThePasswordIsExposed) {
  struct Case {
    const char* content;
    mode_t mode;
    bool warned;
  };
  // Any access for the group or for others counts, even write without read (0620). An empty
  // password or a mere user name exposes nothing, so 0644 is accepted for those.
  const Case cases[] = {
      {"db_password = s\n", 0600, false}, {"db_password = s\n", 0640, true}, {"db_password = s\n", 0604, true},
      {"db_password = s\n", 0620, true},  {"db_password =\n", 0644, false},  {"db_user = u\n", 0644, false},
  };
  for (const Case& c : cases) {
    // The trace shows the mode in decimal: 0640 appears as 416.
    SCOPED_TRACE(std::string(c.content) + " mode " + std::to_string(c.mode));
    write(std::string("api_url = http://h\n") + c.content, c.mode);
    const SettingsResult r = read_settings(env());
    // Comparing with c.warned covers both directions: a missing warning fails, and so does a
    // needless one.
    EXPECT_EQ(joined(r).find("holds db_password but its mode") != std::string::npos, c.warned) << joined(r);
  }
}

// The example is copied through write() so that it has mode 0600; the mode it has in the source
// tree then cannot cause a warning.
TEST_F(SettingsFile, TheShippedExampleIsClean) {
  std::ifstream example(std::string(LIROVA_SOURCE_DIR) + "/config/settings.example.ini", std::ios::binary);
  ASSERT_TRUE(example);
  // The empty braces make a default iterator, which marks the end of the stream, so the whole file
  // is read.
  write(std::string(std::istreambuf_iterator<char>(example), {}));
  const SettingsResult r = read_settings(env());
  EXPECT_TRUE(r.problems.empty()) << joined(r);
  EXPECT_EQ(r.settings.api_url, "http://music.example.invalid");
  EXPECT_EQ(r.settings.db_user, "lirova_feedback");
  EXPECT_EQ(r.settings.db_name, "book");
}

TEST(InterfaceScale, TheSizeBecomesQtsScaleFactorUnlessTheUserSetOne) {
  struct Case {
    int percent;
    Environment env;
    // No value means that no scale factor is to be set.
    std::optional<std::string> factor;
  };
  // The percentage is divided by 100 and written without trailing zeros: 150 gives "1.5" and 200
  // gives "2". At 100 there is nothing to scale, and a factor the user has set wins over the
  // setting.
  const Case cases[] = {
      {100, {}, std::nullopt},
      {125, {}, "1.25"},
      {150, {{"HOME", "/h"}}, "1.5"},
      {200, {}, "2"},
      {200, {{"QT_SCALE_FACTOR", "1.5"}}, std::nullopt},
      {150, {{"QT_SCALE_FACTOR", ""}}, "1.5"},  // empty: Qt ignores it
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.interface_size = c.percent;
    EXPECT_EQ(scale_factor_for(settings, c.env), c.factor) << c.percent;
  }
}

// LIROVA_SETTINGS names the file itself, while the other two name directories to which the rest of
// the path is added. An empty variable is passed over, and so is a relative XDG_CONFIG_HOME. With
// none of them the path is empty.
TEST(SettingsFilePath, FollowsTheOrderOfTheVariables) {
  struct Case {
    Environment env;
    std::string expected;
  };
  const Case cases[] = {
      {{{"LIROVA_SETTINGS", "/etc/l.ini"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/etc/l.ini"},
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/lirova/settings.ini"},
      {{{"LIROVA_SETTINGS", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/lirova/settings.ini"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}}, "/h/.config/lirova/settings.ini"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(settings_file_path(c.env), c.expected);
}

}  // namespace
}  // namespace lirova
