/*
 * Saves feedback notes as rows of a MariaDB table through the C client library. A successful
 * connect must come before an insert, which otherwise returns false; the connection then stays
 * open for further inserts until the next connect or the destructor closes it. Settings and notes
 * arrive as GBK and are converted to UTF-8, the encoding the connection is set to.
 */
#include "ui/feedback_store.h"

#include <mysql.h>

#include <string_view>

namespace lirova {
namespace {

constexpr unsigned int kTimeoutSeconds = 5;
constexpr std::string_view kInsertSql = "INSERT INTO uqur (name, text) VALUES (?, ?)";

// The result points into utf8 and at length instead of copying them, so both must outlive the
// statement's execution.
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

  // Dropping the old connection first means a failed attempt leaves none behind, and inserts fail
  // until a later one succeeds.
  bool connect() override {
    close();
    if (settings_.db_port < 1 || settings_.db_port > 65535) return false;
    MYSQL* handle = mysql_init(nullptr);
    if (handle == nullptr) return false;

    // TCP even for "localhost": the client would otherwise pick the default
    // Unix socket, which is not the server the settings name.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // Options take effect only when set before mysql_real_connect.
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &kTimeoutSeconds);
    mysql_optionsv(handle, MYSQL_OPT_READ_TIMEOUT, &kTimeoutSeconds);
    mysql_optionsv(handle, MYSQL_OPT_WRITE_TIMEOUT, &kTimeoutSeconds);
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    const Text host = gbk_to_utf8(settings_.db_host);
    const Text user = gbk_to_utf8(settings_.db_user);
    const Text password = gbk_to_utf8(settings_.db_password);
    const Text database = gbk_to_utf8(settings_.db_name);
    if (mysql_real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                           static_cast<unsigned int>(settings_.db_port), nullptr, 0) == nullptr) {
      // A failed connect doesn't free the handle from mysql_init.
      mysql_close(handle);
      return false;
    }
    connection_ = handle;
    return true;
  }

  bool insert_feedback(const Text& name, const Text& text) override {
    if (connection_ == nullptr) return false;
    MYSQL_STMT* statement = mysql_stmt_init(connection_);
    if (statement == nullptr) return false;

    Text name_utf8 = gbk_to_utf8(name);
    Text text_utf8 = gbk_to_utf8(text);
    unsigned long name_length = 0;
    unsigned long text_length = 0;
    MYSQL_BIND parameters[2] = {string_parameter(name_utf8, name_length),
                                string_parameter(text_utf8, text_length)};

    // The steps stop at the first failure. The count check ensures the statement reads no more
    // than the two binds in the array.
    const bool ok = mysql_stmt_prepare(statement, kInsertSql.data(), kInsertSql.size()) == 0 &&
                    mysql_stmt_param_count(statement) == 2 &&
                    mysql_stmt_bind_param(statement, parameters) == 0 &&
                    mysql_stmt_execute(statement) == 0 && mysql_stmt_affected_rows(statement) == 1;
    mysql_stmt_close(statement);
    return ok;
  }

 private:
  void close() {
    if (connection_ != nullptr) mysql_close(connection_);
    // Cleared so that a second close, from connect or the destructor, doesn't free the handle
    // twice.
    connection_ = nullptr;
  }

  Settings settings_;
  MYSQL* connection_ = nullptr;
};

}  // namespace

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings& settings) {
  return std::make_unique<MariadbFeedbackStore>(settings);
}

}  // namespace lirova
