// A thin owner of one SQLite connection: prepared statements kept for reuse,
// transactions that roll back unless committed, and failures as values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace lirova {

// What went wrong, in SQLite's words; empty when nothing did.
struct DbError {
  int code = 0;  // the primary result code (SQLITE_CORRUPT, ...); 0 for none
  std::string what;
  explicit operator bool() const { return code != 0; }
};

// A value or the reason there is none.
template <class T>
struct DbResult {
  std::optional<T> value;
  DbError error;
  bool ok() const { return value.has_value(); }
  static DbResult failure(DbError e) { return DbResult{std::nullopt, std::move(e)}; }
};
struct Done {};

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds from 1; text is bound as a copy-free view that must outlive step().
  void bind(int index, std::int64_t value);
  void bind(int index, std::string_view text);
  void bind_null(int index);
  // True while there is a row; false at the end or on failure (see done()).
  bool step();
  // SQLITE_DONE (or a row) after step(), else the error code.
  int last_code() const { return last_; }
  // Resets for another run and clears the bindings.
  void reset();
  // Resets for another run, keeping the bindings: for a statement whose
  // every parameter is bound again each run.
  void rewind();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int last_ = 0;
};

// A kept statement lent out for one use: reset when the use ends, so that no
// half-read query holds a read snapshot open on the connection.
class StatementUse {
 public:
  explicit StatementUse(Statement* statement) : statement_(statement) {}
  StatementUse(StatementUse&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  StatementUse& operator=(StatementUse&&) = delete;
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse() {
    if (statement_ != nullptr) statement_->reset();
  }
  explicit operator bool() const { return statement_ != nullptr; }
  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  Statement* statement_;
};

class Database {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  // Opens (and creates, when writing) the file. Nothing is read yet, so a
  // damaged file shows itself on the first statement.
  static DbResult<Database> open(const std::string& path, Mode mode = Mode::ReadWrite);

  Database() = default;
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  bool is_open() const { return db_ != nullptr; }
  // Runs one or more statements that return nothing wanted.
  DbError exec(const char* sql);
  // A statement prepared once per connection (sql is a literal: its address
  // is the key); empty when it does not prepare.
  StatementUse cached(const char* sql);
  DbResult<Statement> prepare(std::string_view sql);
  // The error of the last call on this connection, with its code.
  DbError error(int code) const;
  // Runs a statement that was set up and bound; an error unless it ends.
  DbError run(Statement& statement);
  std::int64_t last_insert_id() const;
  int changes() const;
  // A single integer a query yields, or nothing.
  DbResult<std::int64_t> single_integer(const char* sql);
  void close();

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, Statement> cache_;
};

// A failed result of any type.
template <class T>
DbResult<T> db_failure(DbError e) {
  return DbResult<T>::failure(std::move(e));
}
// Why a statement did not prepare: the connection's error, or a plain word.
DbError statement_not_prepared(Database& db);

// BEGIN IMMEDIATE now; ROLLBACK when it ends without commit().
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  // The error of BEGIN, if it failed.
  const DbError& begun() const { return begin_error_; }
  DbError commit();

 private:
  Database& db_;
  DbError begin_error_;
  bool open_ = false;
};

}  // namespace lirova
