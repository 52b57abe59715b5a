// A Store for tests that counts the scopes that may write, so a test can tell that a page which
// only reads takes no writer.
#pragma once
#include "store/store.h"

namespace storetest {

// A store that counts the scopes that may write (the operator's, an owner's or a profile's read-write
// scope, and statements run outside a scope that change rows); read-only scopes pass through. On
// SQLite a writing scope takes the one writer, so a page that only reads opens none.
struct WriteScopeCounter final : store::Store {
  store::Store& inner;
  int writes = 0;
  explicit WriteScopeCounter(store::Store& s) : inner(s) {}
  std::int64_t ExecNoRLS(std::string_view sql, store::Args args) override {
    ++writes;
    return inner.ExecNoRLS(sql, args);
  }
  void Ping() override { inner.Ping(); }
  store::Rows QueryNoRLS(std::string_view sql, store::Args args) override { return inner.QueryNoRLS(sql, args); }
  store::SingleRow QueryRowNoRLS(std::string_view sql, store::Args args) override {
    return inner.QueryRowNoRLS(sql, args);
  }
  void WithAdmin(store::ScopeFn fn) override {
    ++writes;
    inner.WithAdmin(fn);
  }
  void WithAdminTx(store::TxOptions o, store::ScopeFn fn) override {
    if (o.access != store::Access::ReadOnly) ++writes;
    inner.WithAdminTx(o, fn);
  }
  void WithOwner(std::string_view id, store::ScopeFn fn) override {
    ++writes;
    inner.WithOwner(id, fn);
  }
  void WithOwnerRead(std::string_view id, store::ScopeFn fn) override { inner.WithOwnerRead(id, fn); }
  void WithOwnerTx(std::string_view id, store::TxOptions o, store::ScopeFn fn) override {
    if (o.access != store::Access::ReadOnly) ++writes;
    inner.WithOwnerTx(id, o, fn);
  }
  void WithProfile(std::string_view id, store::ScopeFn fn) override {
    ++writes;
    inner.WithProfile(id, fn);
  }
  void WithProfileTx(std::string_view id, store::TxOptions o, store::ScopeFn fn) override {
    if (o.access != store::Access::ReadOnly) ++writes;
    inner.WithProfileTx(id, o, fn);
  }
};

}  // namespace storetest
