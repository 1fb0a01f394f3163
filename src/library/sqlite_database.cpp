/*
 * Wraps the SQLite C interface so that failures come back as DbError values. A Database opens the
 * connection and hands out statements, through prepare() or the cache; these are bound and
 * stepped, and the code kept by step() is turned into an error by Database::error(). The message
 * is read from the connection, so it must be fetched before another call there replaces it.
 * Connections are opened without SQLite's own mutex, so one connection and its statements must not
 * be used by two threads at once.
 */
#include "library/sqlite_database.h"

#include <sqlite3.h>

namespace lirova {

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    last_ = other.last_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

void Statement::bind(int index, std::string_view text) {
  // A non-null pointer even for empty text, so that it binds '' and not NULL.
  sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void Statement::bind_null(int index) { sqlite3_bind_null(stmt_, index); }

bool Statement::step() {
  last_ = sqlite3_step(stmt_);
  return last_ == SQLITE_ROW;
}

void Statement::reset() {
  // sqlite3_reset() leaves bindings in place. They are cleared as well because text is bound by
  // pointer, and a cached statement would go on pointing at text that may be gone.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  last_ = 0;
}

void Statement::rewind() {
  sqlite3_reset(stmt_);
  last_ = 0;
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(int column) const {
  const unsigned char* bytes = sqlite3_column_text(stmt_, column);
  if (bytes == nullptr) return {};
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size. Taking it from SQLite also keeps any zero bytes inside the text.
  return std::string(reinterpret_cast<const char*>(bytes),
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// Ask this before text() on the same column: SQLite leaves the type undefined once a value has
// been converted. text() alone cannot tell NULL from an empty string.
bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

DbResult<Database> Database::open(const std::string& path, Mode mode) {
  const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, so
    // the message is copied first.
    DbError error{code & 0xFF, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
    sqlite3_close_v2(db);
    return DbResult<Database>::failure(std::move(error));
  }
  sqlite3_extended_result_codes(db, 0);
  // Another connection (the reader, or a second program) may hold the lock
  // for a moment; wait for it rather than fail.
  sqlite3_busy_timeout(db, 5000);
  return {Database(db), {}};
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
  }
  return *this;
}

Database::~Database() { close(); }

void Database::close() {
  cache_.clear();  // statements go before their connection
  // Statements from prepare() may still be alive here; sqlite3_close_v2() then puts off freeing
  // the connection until the last one is finalized.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

DbError statement_not_prepared(Database& db) {
  DbError e = db.error(SQLITE_ERROR);
  return e ? e : DbError{SQLITE_ERROR, "statement did not prepare"};
}

DbError Database::error(int code) const {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return {};
  // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5
  // (SQLITE_BUSY).
  return DbError{code & 0xFF, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code)};
}

DbError Database::exec(const char* sql) {
  if (db_ == nullptr) return DbError{SQLITE_MISUSE, "no database"};
  return error(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

DbResult<Statement> Database::prepare(std::string_view sql) {
  if (db_ == nullptr) return DbResult<Statement>::failure(DbError{SQLITE_MISUSE, "no database"});
  sqlite3_stmt* stmt = nullptr;
  const int code =
      sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (code != SQLITE_OK) return DbResult<Statement>::failure(error(code));
  return {Statement(stmt), {}};
}

// Map elements keep their address when others are added, so a lent pointer holds until close().
// Two uses of the same sql must not overlap, as the second resets the statement under the first.
StatementUse Database::cached(const char* sql) {
  auto found = cache_.find(sql);
  if (found != cache_.end()) {
    found->second.reset();
    return StatementUse(&found->second);
  }
  DbResult<Statement> prepared = prepare(sql);
  if (!prepared.ok()) return StatementUse(nullptr);
  return StatementUse(&cache_.emplace(sql, std::move(*prepared.value)).first->second);
}

DbError Database::run(Statement& statement) {
  while (statement.step()) {
  }
  return error(statement.last_code());
}

std::int64_t Database::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

DbResult<std::int64_t> Database::single_integer(const char* sql) {
  DbResult<Statement> statement = prepare(sql);
  if (!statement.ok()) return DbResult<std::int64_t>::failure(statement.error);
  if (!statement.value->step()) {
    DbError e = error(statement.value->last_code());
    // A query that ends without a row is no error to SQLite, so one is made up here; otherwise the
    // result would have neither value nor reason.
    if (!e) e = DbError{SQLITE_ERROR, "no row"};
    return DbResult<std::int64_t>::failure(std::move(e));
  }
  return {statement.value->integer(0), {}};
}

Transaction::Transaction(Database& db) : db_(db) {
  begin_error_ = db_.exec("BEGIN IMMEDIATE");
  // If BEGIN fails, as it does inside another transaction, open_ stays false and the destructor
  // leaves the outer transaction alone.
  open_ = !begin_error_;
}

Transaction::~Transaction() {
  if (open_) db_.exec("ROLLBACK");
}

DbError Transaction::commit() {
  // A failed BEGIN is reported again here, and a second commit() after a successful one gets "no
  // transaction".
  if (!open_) return begin_error_ ? begin_error_ : DbError{1, "no transaction"};
  DbError e = db_.exec("COMMIT");
  if (e) return e;  // still open: the destructor rolls back
  open_ = false;
  return {};
}

}  // namespace lirova
