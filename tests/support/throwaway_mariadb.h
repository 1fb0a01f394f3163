// A throwaway MariaDB server on 127.0.0.1 for tests, run by scripts/mariadb.sh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/settings.h"

namespace lirova::testing {

struct TestDatabase {
  Settings settings;       // the least-privilege user: may only insert into uqur
  std::string socket;      // admin access over the Unix socket
  std::string admin_user;  // bound to the OS user running the tests
};

using Rows = std::vector<std::vector<std::string>>;

// Starts a server whose files live under dir; nullopt when it does not come up.
std::optional<TestDatabase> start_throwaway_mariadb(const std::string& dir);
// Stops the server under dir and removes dir.
void stop_throwaway_mariadb(const std::string& dir);

// The server the test command started (its folder in LIROVA_TEST_DB_DIR), or
// else one started on first use and stopped when the process ends. Null when
// neither is available.
const TestDatabase* shared_test_database();

// Runs one statement as admin over the socket; the rows of its result (empty
// for statements without one), NULL read as "NULL"; nullopt on failure.
std::optional<Rows> admin_query(const TestDatabase& db, std::string_view sql);

}  // namespace lirova::testing
