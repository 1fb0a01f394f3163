// The feedback store against a real MariaDB on 127.0.0.1 (see
// tests/support/throwaway_mariadb.h): rows are read back as admin.
#include "store/feedback_store.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_diagnostics.h"
#include "support/every_script.h"
#include "support/fake_mysql_peer.h"
#include "support/test_files.h"
#include "support/throwaway_mariadb.h"

namespace lirova {
namespace {

using testing::admin_query;
using testing::Rows;
using testing::TestDatabase;

std::string hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    out += digits;
  }
  return out;
}

// A name no other test (or concurrent test process) writes.
Text unique_name(std::string_view tag) {
  static int serial = 0;
  return Text(tag) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
}

// The (name, text) rows stored under a name, as UTF-8 from the server.
Rows rows_named(const TestDatabase& db, std::string_view name_utf8) {
  const auto rows = admin_query(db, "SELECT name, text FROM uqur WHERE name = X'" + hex(name_utf8) + "' ORDER BY id");
  return rows.value_or(Rows{{"admin query failed"}});
}

class FeedbackStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = testing::shared_test_database();
    if (db_ == nullptr) GTEST_FAIL() << "no MariaDB server for the test";
  }
  const TestDatabase* db_ = nullptr;
};

TEST_F(FeedbackStoreTest, ChineseTextArrivesIntactAsUtf8) {
  auto store = make_mariadb_feedback_store(db_->settings);
  ASSERT_TRUE(store->connect());

  const Text name = unique_name("张三");
  ASSERT_TRUE(store->insert_feedback(gbk(name), gbk("播放时没有声音，请修复。谢谢！")));

  EXPECT_EQ(rows_named(*db_, name), (Rows{{name, "播放时没有声音，请修复。谢谢！"}}));
}

// Feedback with an emoji, or any script, is stored exactly: the table and the
// connection are utf8mb4, and Text holds every character.
TEST_F(FeedbackStoreTest, EveryScriptIsStoredExactly) {
  auto store = make_mariadb_feedback_store(db_->settings);
  ASSERT_TRUE(store->connect());
  for (const auto& sample : testing::kEveryScript) {
    const std::string name = unique_name(sample.singer);
    const std::string text = std::string(sample.keyword) + " " + sample.title;
    ASSERT_TRUE(store->insert_feedback(gbk(name), gbk(text))) << sample.label;
    EXPECT_EQ(rows_named(*db_, name), (Rows{{name, text}})) << sample.label;
  }
}

TEST_F(FeedbackStoreTest, TextsThatLookLikeSqlAreStoredVerbatim) {
  auto store = make_mariadb_feedback_store(db_->settings);
  ASSERT_TRUE(store->connect());

  const struct {
    const char* suffix;
    const char* text;
  } cases[] = {
      {"'quote", "it's \"quoted\" `backticked`"},
      {"\\backslash", "C:\\Music\\新建文件夹\\ \\0 \\' \\\\"},
      {"; semicolon", "x'); DROP TABLE uqur; -- ;;"},
      {"%wild_", "100% _ % \t\r\n end"},
      {"   ", "   "},  // blanks are not trimmed
  };
  for (const auto& c : cases) {
    const Text name = unique_name("verbatim") + c.suffix;
    ASSERT_TRUE(store->insert_feedback(gbk(name), gbk(c.text))) << c.text;
    EXPECT_EQ(rows_named(*db_, name), (Rows{{name, c.text}})) << c.text;
  }
  EXPECT_TRUE(admin_query(*db_, "SELECT 1 FROM uqur LIMIT 1").has_value()) << "the table must survive";
}

TEST_F(FeedbackStoreTest, ConnectFailsOnWrongSettingsAndInsertThenFails) {
  const auto with = [&](auto change) {
    Settings s = db_->settings;
    change(s);
    return s;
  };
  const struct {
    const char* what;
    Settings settings;
  } cases[] = {
      {"wrong password", with([](Settings& s) { s.db_password += "x"; })},
      {"no password", with([](Settings& s) { s.db_password.clear(); })},
      {"unknown user", with([](Settings& s) { s.db_user = "nobody"; })},
      {"unknown database", with([](Settings& s) { s.db_name = "no_such_db"; })},
      {"nothing listening", with([](Settings& s) { s.db_port = 1; })},
      {"port out of range", with([](Settings& s) { s.db_port = 70000; })},
  };
  for (const auto& c : cases) {
    auto store = make_mariadb_feedback_store(c.settings);
    EXPECT_FALSE(store->connect()) << c.what;
    EXPECT_FALSE(store->insert_feedback("n", "t")) << c.what;
  }
}

TEST_F(FeedbackStoreTest, InsertWithoutConnectFails) {
  auto store = make_mariadb_feedback_store(db_->settings);
  const Text name = unique_name("never");
  EXPECT_FALSE(store->insert_feedback(name, "t"));
  EXPECT_EQ(rows_named(*db_, name), Rows{});
}

TEST_F(FeedbackStoreTest, LocalhostGoesOverTcpToTheGivenPort) {
  Settings settings = db_->settings;
  settings.db_host = "localhost";  // the client would otherwise use its default socket
  auto store = make_mariadb_feedback_store(settings);
  ASSERT_TRUE(store->connect());
  const Text name = unique_name("localhost");
  EXPECT_TRUE(store->insert_feedback(name, "t"));
  EXPECT_EQ(rows_named(*db_, name), (Rows{{name, "t"}}));
}

// Connections of a user of its own, so that other tests' connections do not count.
class ReplacedConnectionTest : public FeedbackStoreTest {
 protected:
  void SetUp() override {
    FeedbackStoreTest::SetUp();
    user_ = "probe" + std::to_string(getpid());
    ASSERT_TRUE(admin_query(*db_, "CREATE USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY 'pw'"));
    ASSERT_TRUE(admin_query(*db_, "GRANT INSERT ON uqur TO '" + user_ + "'@'127.0.0.1'"));
  }
  void TearDown() override {
    if (db_ != nullptr) admin_query(*db_, "DROP USER IF EXISTS '" + user_ + "'@'127.0.0.1'");
  }

  Settings probe_settings() const {
    Settings settings = db_->settings;
    settings.db_user = user_;
    settings.db_password = "pw";
    return settings;
  }

  // Waits a little for the server to notice closed connections.
  int connections_settling_at(int expected) {
    int count = -1;
    for (int i = 0; i < 50; ++i) {
      const auto rows =
          admin_query(*db_, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + user_ + "'");
      count = rows && rows->size() == 1 ? std::stoi(rows->front().front()) : -1;
      if (count == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return count;
  }

  std::string user_;
};

TEST_F(ReplacedConnectionTest, NewConnectClosesTheOldAndDestructionClosesTheLast) {
  {
    auto store = make_mariadb_feedback_store(probe_settings());
    ASSERT_TRUE(store->connect());
    EXPECT_EQ(connections_settling_at(1), 1);
    ASSERT_TRUE(store->connect());
    EXPECT_EQ(connections_settling_at(1), 1);

    const Text name = unique_name("replaced");
    EXPECT_TRUE(store->insert_feedback(name, "over the new connection"));
    EXPECT_EQ(rows_named(*db_, name), (Rows{{name, "over the new connection"}}));
  }
  EXPECT_EQ(connections_settling_at(0), 0);
}

TEST_F(ReplacedConnectionTest, FailedConnectDropsTheConnectionKeptBefore) {
  auto store = make_mariadb_feedback_store(probe_settings());
  ASSERT_TRUE(store->connect());
  ASSERT_TRUE(admin_query(*db_, "ALTER USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY 'changed'"));

  EXPECT_FALSE(store->connect());
  EXPECT_FALSE(store->insert_feedback(unique_name("dropped"), "t"));
  EXPECT_EQ(connections_settling_at(0), 0);
}

// A refused login and an insert the server denies are logged with the
// server's error number; neither password appears.
TEST_F(ReplacedConnectionTest, FailuresAreLoggedWithTheErrorNumberButNoPassword) {
  ASSERT_TRUE(admin_query(*db_, "ALTER USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY 'Pr0bePassw0rd'"));
  Settings settings = probe_settings();
  settings.db_password = "Pr0bePassw0rd";
  Settings wrong = settings;
  wrong.db_password = "Wr0ngPassw0rd";
  testing::CapturedDiagnostics captured;

  EXPECT_FALSE(make_mariadb_feedback_store(wrong)->connect());
  auto store = make_mariadb_feedback_store(settings);
  ASSERT_TRUE(store->connect());
  ASSERT_TRUE(admin_query(*db_, "REVOKE INSERT ON uqur FROM '" + user_ + "'@'127.0.0.1'"));
  EXPECT_FALSE(store->insert_feedback(unique_name("denied"), "t"));

  const std::vector<std::string> lines = captured.lines(diagnostics::Area::Feedback);
  ASSERT_EQ(lines.size(), 2u) << captured.text();
  const std::string who = user_ + "@127.0.0.1:" + std::to_string(settings.db_port) + "/" + settings.db_name;
  EXPECT_EQ(lines[0].rfind("connect as " + who + " failed: MariaDB error 1045: Access denied", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("insert into uqur as " + who + " failed: MariaDB error 1142: ", 0), 0u) << lines[1];
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Pr0bePassw0rd"), std::string::npos) << line;
    EXPECT_EQ(line.find("Wr0ngPassw0rd"), std::string::npos) << line;
  }
}

TEST(FeedbackStoreStoppedServer, SubmitAfterTheServerStoppedFails) {
  const testing::TempDir temp("lirova-stop");
  const std::string dir = temp.string();
  ASSERT_FALSE(dir.empty());
  const auto db = testing::start_throwaway_mariadb(dir);
  ASSERT_TRUE(db.has_value());

  auto store = make_mariadb_feedback_store(db->settings);
  const bool connected = store->connect();
  testing::stop_throwaway_mariadb(dir);

  EXPECT_TRUE(connected);
  EXPECT_FALSE(store->insert_feedback(gbk("匿名"), gbk("服务器已停止")));
}

// A connection the server dropped (here killed by admin) is made again once,
// and the note goes over the new one, stored once.
TEST_F(ReplacedConnectionTest, AKilledConnectionIsMadeAgainOnceForTheInsert) {
  auto store = make_mariadb_feedback_store(probe_settings());
  ASSERT_TRUE(store->connect());
  ASSERT_EQ(connections_settling_at(1), 1);
  const auto id = admin_query(*db_, "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '" + user_ + "'");
  ASSERT_TRUE(id && id->size() == 1);
  ASSERT_TRUE(admin_query(*db_, "KILL CONNECTION " + id->front().front()));
  ASSERT_EQ(connections_settling_at(0), 0);

  const Text name = unique_name("killed");
  EXPECT_TRUE(store->insert_feedback(name, "after the kill"));
  EXPECT_EQ(rows_named(*db_, name), (Rows{{name, "after the kill"}}));
  EXPECT_EQ(connections_settling_at(1), 1);

  // Once only: when the new connection is refused, the insert fails.
  const auto again = admin_query(*db_, "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '" + user_ + "'");
  ASSERT_TRUE(again && again->size() == 1);
  ASSERT_TRUE(admin_query(*db_, "ALTER USER '" + user_ + "'@'127.0.0.1' IDENTIFIED BY 'changed'"));
  ASSERT_TRUE(admin_query(*db_, "KILL CONNECTION " + again->front().front()));
  ASSERT_EQ(connections_settling_at(0), 0);
  const Text refused = unique_name("refused");
  EXPECT_FALSE(store->insert_feedback(refused, "t"));
  EXPECT_EQ(rows_named(*db_, refused), Rows{});
}

// The throwaway server has no certificate: a store that must encrypt does
// not fall back to a plain connection, and says why.
TEST_F(FeedbackStoreTest, RequiredTlsAgainstAServerWithoutItFailsAndSaysWhy) {
  const auto have_ssl = admin_query(*db_, "SELECT @@have_ssl");
  ASSERT_TRUE(have_ssl && have_ssl->size() == 1);
  ASSERT_NE(have_ssl->front().front(), "YES") << "the test needs a server without TLS";
  Settings settings = db_->settings;
  settings.db_tls = "on";
  testing::CapturedDiagnostics captured;

  auto store = make_mariadb_feedback_store(settings);
  EXPECT_FALSE(store->connect());
  EXPECT_EQ(store->unavailable_text(), gbk("无法建立经过验证的加密连接（设置项 db_tls）"));
  const std::vector<std::string> lines = captured.lines(diagnostics::Area::Feedback);
  ASSERT_EQ(lines.size(), 1u) << captured.text();
  EXPECT_NE(lines[0].find("MariaDB error 2026"), std::string::npos) << lines[0];

  settings.db_tls = "off";
  EXPECT_TRUE(make_mariadb_feedback_store(settings)->connect());
}

// A server that speaks TLS with a certificate no one vouches for: a store
// that must verify refuses it rather than talk to whoever holds the key.
TEST(FeedbackStoreTlsServer, AnUntrustedCertificateIsRefused) {
  const testing::TempDir temp("lirova-tls");
  ASSERT_FALSE(temp.string().empty());
  const std::string tls = temp.string();
  const std::string make_certificate =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      tls + "/key.pem' -out '" + tls + "/cert.pem' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make_certificate.c_str()), 0);
  ::setenv("LIROVA_TEST_DB_TLS", tls.c_str(), 1);
  const std::string dir = (temp / "db").string();
  const auto db = testing::start_throwaway_mariadb(dir);
  ::unsetenv("LIROVA_TEST_DB_TLS");
  ASSERT_TRUE(db.has_value());
  const auto have_ssl = admin_query(*db, "SELECT @@have_ssl");
  EXPECT_EQ(have_ssl.value_or(Rows{}), (Rows{{"YES"}}));

  Settings settings = db->settings;
  settings.db_tls = "on";
  testing::CapturedDiagnostics captured;
  auto store = make_mariadb_feedback_store(settings);
  EXPECT_FALSE(store->connect());
  EXPECT_EQ(store->unavailable_text(), gbk("无法建立经过验证的加密连接（设置项 db_tls）"));
  EXPECT_NE(captured.text().find("MariaDB error 2026"), std::string::npos) << captured.text();
  settings.db_tls = "off";
  EXPECT_TRUE(make_mariadb_feedback_store(settings)->connect());
  testing::stop_throwaway_mariadb(dir);
}

TEST(DbTls, OnByDefaultForEveryHostButLoopback) {
  const struct {
    const char* host;
    const char* db_tls;
    bool required;
  } cases[] = {
      {"127.0.0.1", "", false},
      {"127.1.2.3", "", false},
      {"localhost", "", false},
      {"::1", "", false},
      {"db.example.org", "", true},
      {"10.0.0.5", "", true},
      {"127.0.0.1.evil", "", true},
      {"127.0.0.256", "", true},
      {"1270.0.0.1", "", true},
      {"::ffff:127.0.0.1", "", true},
      {"", "", true},
      {"127.0.0.1", "on", true},
      {"db.example.org", "off", false},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.db_host = c.host;
    settings.db_tls = c.db_tls;
    EXPECT_EQ(db_tls_required(settings), c.required) << c.host << " db_tls=" << c.db_tls;
  }
}

// A peer on the server's port asks for a login plugin that would have the
// password sent as it is; the store refuses before a byte of it leaves.
class HostileLoginTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "Secr3t-Pa55word";

  Settings settings_for(const testing::FakeMysqlPeer& peer) const {
    Settings settings;
    settings.db_host = "127.0.0.1";
    settings.db_port = peer.port();
    settings.db_user = "lirova";
    settings.db_password = kPassword;
    settings.db_name = "book";
    return settings;
  }
};

TEST_F(HostileLoginTest, APlainTextLoginIsRefusedAndThePasswordNeverSent) {
  const struct {
    const char* what;
    testing::FakeMysqlLogin login;
  } cases[] = {
      {"switch to mysql_clear_password", {"mysql_native_password", "mysql_clear_password", ""}},
      {"greeting names mysql_clear_password", {"mysql_clear_password", "", ""}},
      {"switch to dialog", {"mysql_native_password", "dialog", std::string("\x04Password: ")}},
      {"switch to sha256_password without TLS", {"mysql_native_password", "sha256_password", ""}},
  };
  int answered = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeMysqlPeer peer(c.login);
    ASSERT_GT(peer.port(), 0);
    auto store = make_mariadb_feedback_store(settings_for(peer));
    EXPECT_FALSE(store->connect());
    peer.stop();
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(peer.received().find(kPassword), std::string::npos);
    if (peer.client_capabilities() != 0) ++answered;
    EXPECT_EQ(peer.client_capabilities() & testing::kClientLocalFiles, 0u) << "the client offered LOCAL INFILE";
  }
  EXPECT_GT(answered, 0) << "no login answer to check for LOCAL INFILE";
}

// The same peer gets the password out of the client left as it comes: the
// test above would see the leak.
TEST_F(HostileLoginTest, AnUnrestrictedClientWouldHaveSentIt) {
  testing::FakeMysqlPeer peer({"mysql_native_password", "mysql_clear_password", ""});
  ASSERT_GT(peer.port(), 0);
  std::unique_ptr<MYSQL, decltype(&mysql_close)> handle(mysql_init(nullptr), &mysql_close);
  const unsigned int timeout = 2;
  mysql_optionsv(handle.get(), MYSQL_OPT_READ_TIMEOUT, &timeout);
  EXPECT_EQ(mysql_real_connect(handle.get(), "127.0.0.1", "lirova", kPassword, "book",
                               static_cast<unsigned int>(peer.port()), nullptr, 0),
            nullptr);
  peer.stop();
  EXPECT_NE(peer.received().find(kPassword), std::string::npos);
  EXPECT_NE(peer.client_capabilities() & testing::kClientLocalFiles, 0u);
}

}  // namespace
}  // namespace lirova
