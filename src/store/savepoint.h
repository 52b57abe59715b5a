// Running part of a scope so that its failure does not end the scope.
#pragma once
#include "store/store.h"

namespace store {

// Runs fn under a savepoint of the scope's transaction. When fn throws, everything it did is
// undone, the transaction stays usable (PostgreSQL otherwise refuses every later statement of a
// transaction in which one failed) and the exception is rethrown; when fn returns, its work
// stays part of the scope. Use it where a feature goes on after a statement may fail, e.g. an
// insert whose UniqueViolation is answered by an update:
//   try { store::Savepoint(q, [&](Querier& q) { q.Exec(insert, ...); }); }
//   catch (const store::UniqueViolation&) { q.Exec(update, ...); }
void Savepoint(Querier& q, ScopeFn fn);

}  // namespace store
