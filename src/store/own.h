// One write of a domain service run in a transaction of its own, in an account's owner scope.
#pragma once
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace store {

class Querier;

// Runs write(q, ownerID, args...) in an owner-scope transaction of `db` (a store::Store), committed
// when it returns, and returns what the write returns. The services' writes take the querier and
// the owner first, so any of them runs on its own as:
//   ledger::Own(db, owner, ledger::Ignore, id)
template <class Store, class Write, class... A>
auto Own(Store& db, std::string_view ownerID, Write&& write, A&&... args) {
  using R = std::invoke_result_t<Write&, Querier&, std::string_view, A&...>;
  if constexpr (std::is_void_v<R>) {
    db.WithOwner(ownerID, [&](Querier& q) { write(q, ownerID, args...); });
  } else {
    std::optional<R> out;
    db.WithOwner(ownerID, [&](Querier& q) { out.emplace(write(q, ownerID, args...)); });
    return std::move(*out);
  }
}

}  // namespace store
