// The error both stores throw when a scope function calls its Store again on the same thread.
#pragma once
#include "store/store.h"

namespace store {

// The Store was called again on a thread that is inside one of its scope functions (or holds one of
// its open result sets): a programming error, never a database failure. Nothing may swallow it as
// one: the caller must use the scope's Querier, or read what it needs before the scope.
class NestedScope : public Error {
 public:
  using Error::Error;
};

}  // namespace store
