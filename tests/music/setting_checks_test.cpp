/*
 * Checks how settings given as text are applied, written back, reset and refused. A table takes
 * each key through apply, write, apply again and reset, with new Settings objects for every row so
 * that no row leans on another. A second test covers refusals, the wording of complaints and which
 * settings count as secret.
 */
#include "music/setting_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace lirova {
namespace {

// What the window shows is what the file would hold, and reads back the same.
TEST(SettingChecks, EveryKeyReadsBackWhatItWrites) {
  struct Case {
    const char* key;
    const char* value;
    const char* text;  // as stored and written back
  };
  const Case cases[] = {
      {"api_url", "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"proxy", "socks5://[::1]:1080", "socks5://[::1]:1080"},
      {"db_port", "3307", "3307"},
      {"download_host_gap", "0.250", "0.25"},
      {"download_host_gap", "60", "60"},
      {"download_resume", "MANUAL", "manual"},
      {"theme", "Light", "light"},
      {"interface_size", "200", "200"},
      {"notifications", "Off", "off"},
      {"contact_number", "群 42", "群 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    Settings settings;
    // apply_setting answers with its complaint, so no text means the value was taken.
    ASSERT_EQ(apply_setting(c.key, c.value, settings), "");
    EXPECT_EQ(setting_text(settings, c.key), c.text);
    // Starts from the defaults, so the written text alone must carry the value: "0.250" is written
    // as "0.25", which must read back as "0.25".
    Settings again;
    EXPECT_EQ(apply_setting(c.key, setting_text(settings, c.key), again), "");
    EXPECT_EQ(setting_text(again, c.key), c.text);
    reset_setting(c.key, again);
    EXPECT_EQ(setting_text(again, c.key), setting_text(Settings{}, c.key));
  }
}

TEST(SettingChecks, ARefusedValueChangesNothingAndSecretsStayHidden) {
  Settings settings;
  // Set directly, so that a refused 20 overwriting it would show.
  settings.download_concurrency = 3;
  EXPECT_EQ(apply_setting("download_concurrency", "20", settings),
            "download_concurrency \"20\" is not a number of downloads at once from 1 to 16");
  EXPECT_EQ(settings.download_concurrency, 3);
  // The message above quotes the refused value; this one must not, because a proxy address can
  // hold a password.
  const std::string proxy_trouble = apply_setting("proxy", "http://me:secret@h:1/path", settings);
  EXPECT_NE(proxy_trouble, "");
  EXPECT_EQ(proxy_trouble.find("secret"), std::string::npos) << proxy_trouble;
  EXPECT_EQ(settings.proxy, "");
  EXPECT_TRUE(is_secret_setting("db_password", "x"));
  EXPECT_FALSE(is_secret_setting("proxy", "http://h:1"));
  EXPECT_EQ(setting_variable("interface_size"), "LIROVA_INTERFACE_SIZE");
}

}  // namespace
}  // namespace lirova
