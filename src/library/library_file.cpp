#include "library/library_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "library/library_schema.h"

namespace lirova {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Each folder on the way, private to the user when it is made.
bool make_folders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  if (!make_folders(folder.parent_path())) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

struct Attempt {
  Database db;
  DbError error;
};

Attempt try_open(const std::string& path) {
  Attempt attempt;
  DbResult<Database> opened = Database::open(path);
  if (!opened.ok()) {
    attempt.error = opened.error;
    return attempt;
  }
  Database db = std::move(*opened.value);
  if (DbError e = configure_library_connection(db)) {
    attempt.error = e;
    return attempt;
  }
  // A quick look over every page: a file damaged inside is caught now and
  // not halfway through the user's next change.
  DbResult<Statement> check = db.prepare("PRAGMA quick_check(1)");
  if (!check.ok()) {
    attempt.error = check.error;
    return attempt;
  }
  if (!check.value->step()) {
    attempt.error = db.error(check.value->last_code());
    if (!attempt.error) attempt.error = DbError{SQLITE_CORRUPT, "quick_check gave nothing"};
    return attempt;
  }
  if (const std::string verdict = check.value->text(0); verdict != "ok") {
    attempt.error = DbError{SQLITE_CORRUPT, "quick_check: " + verdict};
    return attempt;
  }
  check.value->reset();
  *check.value = Statement();
  if (SchemaOutcome schema = bring_schema_up_to_date(db); schema.error) {
    // A newer program's file is not damaged: keep it for that program.
    attempt.error = schema.found > kLibrarySchemaVersion ? DbError{SQLITE_SCHEMA, schema.error.what} : schema.error;
    return attempt;
  }
  attempt.db = std::move(db);
  return attempt;
}

// Whether the file itself is at fault (and moving it aside helps), rather
// than the moment (another program's lock, memory) or the version.
bool file_at_fault(int code) {
  switch (code) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FORMAT: return true;
    default: return false;
  }
}

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::string default_library_path() {
  std::filesystem::path base;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    base = data_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return (base / "lirova" / "library.db").string();
}

std::string damaged_file_name(const std::string& path, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + ".damaged-" + stamp;
  std::string name = base;
  for (int n = 2; exists(name) || exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
  return name;
}

LibraryOpening open_library(const std::string& path, std::chrono::system_clock::time_point now) {
  LibraryOpening opening;
  const bool folder_made = make_folders(std::filesystem::path(path).parent_path());
  Attempt attempt = try_open(path);
  if (!attempt.error) {
    opening.db = std::move(attempt.db);
    opening.on_disk = true;
    return opening;
  }
  opening.error = attempt.error;

  if (folder_made && file_at_fault(attempt.error.code) && exists(path)) {
    attempt.db.close();
    const std::string aside = damaged_file_name(path, now);
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
      // The log beside it holds changes of the damaged file: it goes along,
      // under the name SQLite looks for beside the moved file. The shared
      // memory index is rebuilt from the log, so it is only removed.
      std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
      std::remove((path + "-shm").c_str());
      std::remove((path + "-journal").c_str());
      opening.moved_to = aside;
      Attempt fresh = try_open(path);
      if (!fresh.error) {
        opening.db = std::move(fresh.db);
        opening.on_disk = true;
        opening.message = gbk("音乐库文件已损坏或无法读取，已改名为 ") + utf8_to_gbk(file_name_of(aside)) +
                          gbk(" 留在原处，并新建了一个空的音乐库。");
        return opening;
      }
      opening.error = fresh.error;
    }
  }

  // Nothing on disk to use: a library in memory keeps this run working.
  Attempt in_memory = try_open(":memory:");
  opening.db = std::move(in_memory.db);
  if (attempt.error.code == SQLITE_SCHEMA) {
    opening.message = gbk("音乐库由较新版本的 Lirova 写成，这次的改动不会保存。");
  } else if (attempt.error.code == SQLITE_BUSY || attempt.error.code == SQLITE_LOCKED) {
    opening.message = gbk("音乐库正被另一个程序使用，这次的改动不会保存。");
  } else {
    opening.message = gbk("无法打开音乐库（") + utf8_to_gbk(opening.error.what) + gbk("），这次的改动不会保存。");
  }
  return opening;
}

}  // namespace lirova
