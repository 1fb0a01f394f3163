#include "store/feedback_store.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <mutex>
#include <string>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "modules/module_loader.h"
#include "store/mariadb_api.h"

namespace lirova {
namespace {

constexpr unsigned int kTimeoutSeconds = 5;
constexpr std::string_view kInsertSql = "INSERT INTO uqur (name, text) VALUES (?, ?)";
// Challenge-response logins only: a server (or whoever answers on its port)
// that asks for another plugin, mysql_clear_password above all, is refused
// before the password leaves. Over a verified TLS connection the server is
// known, so the plugins that send the password through the tunnel are fine too.
constexpr const char* kPlainAuthPlugins = "mysql_native_password,client_ed25519";
constexpr const char* kTlsAuthPlugins = "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

// Errors after which the connection is gone but the server may well be there.
bool is_lost_connection(unsigned int error) {
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED ||
         error == ER_CONNECTION_KILLED;
}

MYSQL_BIND string_parameter(Text& utf8, unsigned long& length) {
  MYSQL_BIND bind{};
  length = static_cast<unsigned long>(utf8.size());
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = utf8.data();
  bind.buffer_length = length;
  bind.length = &length;
  return bind;
}

class MariadbFeedbackStore final : public FeedbackStore {
 public:
  explicit MariadbFeedbackStore(const Settings& settings) : settings_(settings) {}
  ~MariadbFeedbackStore() override { close(); }
  MariadbFeedbackStore(const MariadbFeedbackStore&) = delete;
  MariadbFeedbackStore& operator=(const MariadbFeedbackStore&) = delete;

  bool connect() override {
    const std::lock_guard lock(mutex_);
    return connect_locked();
  }

  Text unavailable_text() const override {
    const std::lock_guard lock(mutex_);
    return unavailable_;
  }

  bool insert_feedback(const Text& name, const Text& text) override {
    const std::lock_guard lock(mutex_);
    if (connection_ == nullptr) {
      report("insert into uqur", "no connection (the last connect failed or none was made)");
      return false;
    }
    Text name_utf8 = gbk_to_utf8(name);
    Text text_utf8 = gbk_to_utf8(text);
    switch (insert_locked(name_utf8, text_utf8)) {
      case Insert::Stored: return true;
      case Insert::Failed: return false;
      case Insert::LostBeforeSending: break;
    }
    // Nothing was sent over the lost connection: a new one may send it.
    report("insert into uqur", "the server dropped the connection; connecting again");
    return connect_locked() && insert_locked(name_utf8, text_utf8) == Insert::Stored;
  }

 private:
  enum class Insert { Stored, Failed, LostBeforeSending };

  bool connect_locked() {
    close();
    if (settings_.db_port < 1 || settings_.db_port > 65535) {
      report("connect", "port out of range");
      return false;
    }
    const ModuleEntry& module = module_entry(kMariadbModule, kMariadbEntry);
    unavailable_ = module.entry == nullptr ? utf8_to_gbk(missing_module_text(module)) : Text();
    if (module.entry == nullptr) {
      report("connect", missing_module_text(module));
      return false;
    }
    db_ = reinterpret_cast<MariadbEntry>(module.entry)();
    MYSQL* handle = db_->init(nullptr);
    if (handle == nullptr) {
      report("connect", "no connection handle (out of memory)");
      return false;
    }

    // TCP even for "localhost": the client would otherwise pick the default
    // Unix socket, which is not the server the settings name.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    db_->optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    db_->optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &kTimeoutSeconds);
    db_->optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &kTimeoutSeconds);
    db_->optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &kTimeoutSeconds);
    db_->optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The store never loads files: a server must not be able to ask for one.
    const unsigned int local_infile = 0;
    db_->optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &local_infile);
    const bool tls = db_tls_required(settings_);
    if (db_->optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, tls ? kTlsAuthPlugins : kPlainAuthPlugins) != 0) {
      report("connect", "the MariaDB client cannot restrict its login plugins");
      db_->close(handle);
      return false;
    }
    if (tls) {
      const my_bool on = 1;
      db_->optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on);
      db_->optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }

    const Text host = gbk_to_utf8(settings_.db_host);
    const Text user = gbk_to_utf8(settings_.db_user);
    const Text password = gbk_to_utf8(settings_.db_password);
    const Text database = gbk_to_utf8(settings_.db_name);
    if (db_->real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                          static_cast<unsigned int>(settings_.db_port), nullptr, 0) == nullptr) {
      const unsigned int error = db_->error_number(handle);
      report_error("connect", error, db_->error_text(handle));
      if (tls && error == CR_SSL_CONNECTION_ERROR) {
        unavailable_ = gbk("无法建立经过验证的加密连接（设置项 db_tls）");
      }
      db_->close(handle);
      return false;
    }
    connection_ = handle;
    return true;
  }

  // One try over the kept connection.
  Insert insert_locked(Text& name_utf8, Text& text_utf8) {
    MYSQL_STMT* statement = db_->stmt_init(connection_);
    if (statement == nullptr) {
      report_error("insert into uqur", db_->error_number(connection_), db_->error_text(connection_));
      return Insert::Failed;
    }
    unsigned long name_length = 0;
    unsigned long text_length = 0;
    MYSQL_BIND parameters[2] = {string_parameter(name_utf8, name_length), string_parameter(text_utf8, text_length)};

    // A dropped connection shows at the first exchange, the prepare; the
    // execute that follows is the one that may have stored the row.
    const bool prepared = db_->stmt_prepare(statement, kInsertSql.data(), kInsertSql.size()) == 0;
    const bool lost = !prepared && is_lost_connection(db_->stmt_error_number(statement));
    const bool done = prepared && db_->stmt_param_count(statement) == 2 &&
                      db_->stmt_bind_param(statement, parameters) == 0 && db_->stmt_execute(statement) == 0;
    const unsigned long long rows = done ? db_->stmt_affected_rows(statement) : 0;
    if (!done && !lost) {
      report_error("insert into uqur", db_->stmt_error_number(statement), db_->stmt_error_text(statement));
    } else if (done && rows != 1) {
      report("insert into uqur", std::to_string(rows) + " rows stored instead of 1");
    }
    db_->stmt_close(statement);
    if (lost) return Insert::LostBeforeSending;
    return done && rows == 1 ? Insert::Stored : Insert::Failed;
  }

  // The server's words never hold the password, but a setting could be
  // quoted back: it is scrubbed all the same.
  void report(const char* step, const std::string& why) const {
    diagnostics::report_lazily(diagnostics::Area::Feedback, [&] {
      const std::string line = std::string(step) + " as " + gbk_to_utf8(settings_.db_user) + "@" +
                               gbk_to_utf8(settings_.db_host) + ":" + std::to_string(settings_.db_port) + "/" +
                               gbk_to_utf8(settings_.db_name) + " failed: " + why;
      return diagnostics::without_secrets(line, {gbk_to_utf8(settings_.db_password)});
    });
  }
  void report_error(const char* step, unsigned int number, const char* text) const {
    if (diagnostics::enabled(diagnostics::Area::Feedback))
      report(step, "MariaDB error " + std::to_string(number) + ": " + (text != nullptr ? text : ""));
  }

  void close() {
    if (connection_ != nullptr) db_->close(connection_);
    connection_ = nullptr;
  }

  const Settings settings_;
  mutable std::mutex mutex_;        // one call at a time holds the connection
  const MariadbApi* db_ = nullptr;  // set by the first connect
  Text unavailable_;
  MYSQL* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings& settings) {
  return std::make_unique<MariadbFeedbackStore>(settings);
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // 127.x.y.z, each part a decimal number up to 255.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  int value = -1;
  for (const char c : host) {
    if (c == '.') {
      if (value < 0) return false;
      ++parts;
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 3 && value >= 0;
}

bool db_tls_required(const Settings& settings) {
  if (settings.db_tls == "on") return true;
  if (settings.db_tls == "off") return false;
  return !is_loopback_host(settings.db_host);
}

}  // namespace lirova
