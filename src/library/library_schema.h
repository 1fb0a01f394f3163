// The library's tables, version by version. A database is brought forward
// one version at a time, each step one transaction, so that a file left by
// an older Lirova opens with everything in it.
#pragma once

#include "library/sqlite_database.h"

namespace lirova {

constexpr int kLibrarySchemaVersion = 4;

// The SQL that takes a database from version - 1 to version (1 to
// kLibrarySchemaVersion); nullptr outside that range.
const char* library_schema_step(int version);

// The connection's settings: WAL, foreign keys, full sync on commit.
DbError configure_library_connection(Database& db);

struct SchemaOutcome {
  int found = 0;  // the version the file had
  int now = 0;    // the version it has now
  DbError error;
};
// Brings the database up to `target` (kLibrarySchemaVersion unless a test
// wants an older one). A file newer than this program is left as it is, with
// an error.
SchemaOutcome bring_schema_up_to_date(Database& db, int target = kLibrarySchemaVersion);

}  // namespace lirova
