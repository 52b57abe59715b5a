// A statement that holds its text and arguments.
#pragma once

#include <string>
#include <vector>

#include "store/store.h"

namespace store {

// What a function that runs one statement gives a caller that sends it ahead with others
// (Querier::Prefetch) before calling the function.
struct OwnedStatement {
  std::string sql;
  std::vector<Arg> args;
  Statement statement() const { return {sql, args}; }
};

}  // namespace store
