// A statement on SQLite's side of a benchmark that must succeed.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

// Runs `sql`; a failure ends the benchmark, saying which statement failed.
inline void sqlite_exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}
