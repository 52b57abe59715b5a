// The PostgreSQL store against the test cluster: row-level security on the migrated schema, the
// application role, read-pool use and fallback, the sticky-primary flag, and the session zone.
#include "store/postgres/pg_store.h"

#include <gtest/gtest.h>

#include "store/postgres/migrate.h"
#include "store/postgres/testing.h"
#include "store/sticky.h"

namespace store {
namespace {
}  // namespace
}  // namespace store
