/*
 * Starts, finds and stops a MariaDB server for tests by way of a shell script, and runs admin
 * statements on it. The script leaves its connection details in db.env under the server's folder,
 * which is read back into a TestDatabase. The shared server is looked up once per process: first
 * in the folder the environment names, else by starting one whose static owner stops it at exit.
 * Failures come back as nullopt or null, so a test can decide what to do without a database.
 */
#include "support/throwaway_mariadb.h"

#include <fcntl.h>
#include <mysql.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "support/test_files.h"

extern char** environ;

namespace lirova::testing {
namespace {

// Runs scripts/mariadb.sh with its output (export lines with the password)
// sent to /dev/null; true when it exits with 0.
bool run_script(const char* command, const std::string& dir) {
  // The argument array wants writable char pointers, so each argument gets a string of its own
  // that outlives the spawn.
  std::string bash = "bash";
  std::string script = std::string(LIROVA_SOURCE_DIR) + "/scripts/mariadb.sh";
  std::string verb = command;
  std::string folder = dir;
  char* argv[] = {bash.data(), script.data(), verb.data(), folder.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is silenced; what the script writes to standard error still shows.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A script ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<TestDatabase> read_env_file(const std::string& dir) {
  std::ifstream in(dir + "/db.env");
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    // Splits at the first "=", so a password may itself contain one.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  TestDatabase db;
  db.settings.db_host = values["LIROVA_DB_HOST"];
  db.settings.db_port = std::atoi(values["LIROVA_DB_PORT"].c_str());
  db.settings.db_user = values["LIROVA_DB_USER"];
  db.settings.db_password = values["LIROVA_DB_PASSWORD"];
  db.settings.db_name = values["LIROVA_DB_NAME"];
  db.socket = values["LIROVA_TEST_DB_SOCKET"];
  db.admin_user = values["LIROVA_TEST_DB_ADMIN_USER"];
  // A missing key reads as an empty string and a missing port as 0; without these three the server
  // cannot be used.
  if (db.settings.db_port == 0 || db.socket.empty() || db.admin_user.empty()) return std::nullopt;
  return db;
}

// A server started by this process, stopped when the process ends.
struct OwnServer {
  TempDir dir{"lirova-db"};
  std::optional<TestDatabase> db;
  // The body runs before dir is destroyed, so the server is stopped while its folder is still
  // known.
  ~OwnServer() {
    if (!dir.path().empty()) stop_throwaway_mariadb(dir.string());
  }
};

std::optional<TestDatabase> find_or_start_shared() {
  if (const char* dir = std::getenv("LIROVA_TEST_DB_DIR"); dir != nullptr && *dir != '\0') {
    if (auto db = read_env_file(dir)) return db;
  }
  // Made only when this line is reached, so no folder appears when the environment already
  // supplied a server.
  static OwnServer own;
  if (own.dir.path().empty()) return std::nullopt;
  own.db = start_throwaway_mariadb(own.dir.string());
  return own.db;
}

}  // namespace

std::optional<TestDatabase> start_throwaway_mariadb(const std::string& dir) {
  if (!run_script("start", dir)) return std::nullopt;
  return read_env_file(dir);
}

void stop_throwaway_mariadb(const std::string& dir) { run_script("stop", dir); }

const TestDatabase* shared_test_database() {
  // A failure is remembered too: later calls return null at once instead of trying another start.
  static const std::optional<TestDatabase> db = find_or_start_shared();
  return db ? &*db : nullptr;
}

std::optional<Rows> admin_query(const TestDatabase& db, std::string_view sql) {
  std::unique_ptr<MYSQL, decltype(&mysql_close)> handle(mysql_init(nullptr), &mysql_close);
  if (!handle) return std::nullopt;
  const unsigned int protocol = MYSQL_PROTOCOL_SOCKET;
  mysql_optionsv(handle.get(), MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(handle.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  const std::string database = db.settings.db_name;
  // No password is given, since the admin account is tied to the OS user on the socket. The query
  // goes by length, so sql needs no terminating zero.
  if (mysql_real_connect(handle.get(), "localhost", db.admin_user.c_str(), nullptr, database.c_str(), 0,
                         db.socket.c_str(), 0) == nullptr ||
      mysql_real_query(handle.get(), sql.data(), sql.size()) != 0) {
    return std::nullopt;
  }
  Rows rows;
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(handle.get()), &mysql_free_result);
  if (!result) {
    // A null result means either a statement without rows or a failed fetch; a nonzero column
    // count tells that rows were due.
    if (mysql_field_count(handle.get()) != 0) return std::nullopt;
    return rows;
  }
  const unsigned int columns = mysql_num_fields(result.get());
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    // Lengths belong to the current row and keep values with zero bytes whole.
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    auto& out = rows.emplace_back();
    for (unsigned int i = 0; i < columns; ++i) {
      out.push_back(row[i] == nullptr ? std::string("NULL") : std::string(row[i], lengths[i]));
    }
  }
  return rows;
}

}  // namespace lirova::testing
