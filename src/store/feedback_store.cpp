#include "store/feedback_store.h"

#include <string>
#include <string_view>

#include "diagnostics/diagnostics.h"
#include "modules/module_loader.h"
#include "store/mariadb_api.h"

namespace lirova {
namespace {

constexpr unsigned int kTimeoutSeconds = 5;
constexpr std::string_view kInsertSql = "INSERT INTO uqur (name, text) VALUES (?, ?)";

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

    const Text host = gbk_to_utf8(settings_.db_host);
    const Text user = gbk_to_utf8(settings_.db_user);
    const Text password = gbk_to_utf8(settings_.db_password);
    const Text database = gbk_to_utf8(settings_.db_name);
    if (db_->real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                          static_cast<unsigned int>(settings_.db_port), nullptr, 0) == nullptr) {
      report_error("connect", db_->error_number(handle), db_->error_text(handle));
      db_->close(handle);
      return false;
    }
    connection_ = handle;
    return true;
  }

  Text unavailable_text() const override { return unavailable_; }

  bool insert_feedback(const Text& name, const Text& text) override {
    if (connection_ == nullptr) {
      report("insert into uqur", "no connection (the last connect failed or none was made)");
      return false;
    }
    MYSQL_STMT* statement = db_->stmt_init(connection_);
    if (statement == nullptr) {
      report_error("insert into uqur", db_->error_number(connection_), db_->error_text(connection_));
      return false;
    }

    Text name_utf8 = gbk_to_utf8(name);
    Text text_utf8 = gbk_to_utf8(text);
    unsigned long name_length = 0;
    unsigned long text_length = 0;
    MYSQL_BIND parameters[2] = {string_parameter(name_utf8, name_length), string_parameter(text_utf8, text_length)};

    const bool done = db_->stmt_prepare(statement, kInsertSql.data(), kInsertSql.size()) == 0 &&
                      db_->stmt_param_count(statement) == 2 && db_->stmt_bind_param(statement, parameters) == 0 &&
                      db_->stmt_execute(statement) == 0;
    const unsigned long long rows = done ? db_->stmt_affected_rows(statement) : 0;
    if (!done) {
      report_error("insert into uqur", db_->stmt_error_number(statement), db_->stmt_error_text(statement));
    } else if (rows != 1) {
      report("insert into uqur", std::to_string(rows) + " rows stored instead of 1");
    }
    db_->stmt_close(statement);
    return done && rows == 1;
  }

 private:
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

  Settings settings_;
  const MariadbApi* db_ = nullptr;  // set by the first connect
  Text unavailable_;
  MYSQL* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings& settings) {
  return std::make_unique<MariadbFeedbackStore>(settings);
}

}  // namespace lirova
