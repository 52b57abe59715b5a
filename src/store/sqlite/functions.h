// SQL functions that statements written for PostgreSQL call and SQLite 3.40 lacks, registered on
// the store's connection (string_agg, concat_ws, greatest/least, to_char, date_trunc, time zones ...).
#pragma once
#include <sqlite3.h>

#include "runtime/clock.h"
#include "store/store.h"

namespace date {
class time_zone;
}

namespace store::sqlitefn {

struct Env {
  const runtime::Clock* clock = nullptr;
  // The application's zone: CURRENT_DATE, x::date, to_char and date_trunc of timestamps.
  const date::time_zone* zone = nullptr;
  // The running transaction's start (PostgreSQL's now()); zero outside one.
  TimePoint txTime{};
};

// Registers every function on db; env must outlive the connection. Throws store::Error.
void Register(sqlite3* db, Env* env);

}  // namespace store::sqlitefn
