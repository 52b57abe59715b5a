// Savepoints over the scope's own Querier; the same statements run on SQLite and PostgreSQL.
#include "store/savepoint.h"

namespace store {

void Savepoint(Querier& q, ScopeFn fn) {
  // Nested savepoints may share the name: ROLLBACK TO and RELEASE act on the most recent one.
  q.Exec("SAVEPOINT tb_savepoint");
  try {
    fn(q);
  } catch (...) {
    q.Exec("ROLLBACK TO SAVEPOINT tb_savepoint");
    q.Exec("RELEASE SAVEPOINT tb_savepoint");
    throw;
  }
  q.Exec("RELEASE SAVEPOINT tb_savepoint");
}

}  // namespace store
