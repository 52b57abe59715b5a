// What a page test run on either database is given: statements in an owner's scope, and the pages'
// answers to the owner's requests.
#pragma once
#include <functional>
#include <string>

#include "store/store.h"

namespace moneytest {

// Runs a statement in the owner's scope.
using ExecAs = std::function<void(const std::string& who, const std::string& sql, store::Args args)>;
// Runs a step in the owner's scope (a service's write, as the owner's action makes it).
using ScopeAs = std::function<void(const std::string& who, const std::function<void(store::Querier&)>& step)>;
// Reads one number in the owner's scope.
using NumberAs = std::function<long long(const std::string& who, const std::string& sql, store::Args args)>;
// Answers a GET of the target with its body.
using PageAs = std::function<std::string(const std::string& who, const std::string& target)>;
// Answers a POST of a form body to a property's form with its Location.
using PostAs = std::function<std::string(const std::string& who, const std::string& id, const std::string& body)>;

inline ExecAs ExecIn(store::Store& db) {
  return [&db](const std::string& who, const std::string& sql, store::Args args) {
    db.WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
}

inline ScopeAs ScopeIn(store::Store& db) {
  return [&db](const std::string& who, const std::function<void(store::Querier&)>& step) { db.WithOwner(who, step); };
}

inline NumberAs NumberIn(store::Store& db) {
  return [&db](const std::string& who, const std::string& sql, store::Args args) {
    long long v = 0;
    db.WithOwnerRead(who, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  };
}

}  // namespace moneytest
