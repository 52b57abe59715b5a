/*
 * Checks, on a fresh test database for each test, what logActivity writes and which rules
 * ownerJurisdiction picks. The log tests write through the handler and read the newest row back
 * directly; the jurisdiction test covers known, unknown and missing owners, a handler without a
 * database and a call from inside a scope.
 */
#include "handler/activity.h"

#include <gtest/gtest.h>

#include "jurisdiction/config.h"
#include "store/nested.h"
#include "store/testing/testdb.h"

using namespace handler;

namespace {
struct ActivityRow {
  std::optional<std::string> actor, tenancy, property;
  std::string action, summary;
};
// The rowid decides between rows with the same created_at, so two entries logged in quick
// succession still give the later one.
ActivityRow lastRow(storetest::TestDB& t, const std::string& owner) {
  ActivityRow r;
  t->QueryRowNoRLS(
       "SELECT actor_owner_id, tenancy_id, property_id, action, summary FROM activity_log WHERE owner_id = $1 "
       "ORDER BY created_at DESC, rowid DESC LIMIT 1",
       {owner})
      .Scan(r.actor, r.tenancy, r.property, r.action, r.summary);
  return r;
}
}  // namespace

TEST(LogActivity, ActorAndNullIds) {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  std::string agent = t.AddOwner("agent@example.com");
  Handler h;
  h.DB = &t.db();

  logActivity(h, nullptr, owner, "", "", "property.create", "Added 1 Main St");
  auto r = lastRow(t, owner);
  EXPECT_EQ(r.actor, owner);
  EXPECT_FALSE(r.tenancy);
  EXPECT_FALSE(r.property);
  EXPECT_EQ(r.action, "property.create");

  // A share-link visitor has no account id, so the actor stays NULL instead of falling back to the
  // owner.
  http::RequestContext share;
  share.actingAsUser = "share:abc";
  logActivity(h, &share, owner, "", "", "tenancy.view", "Viewed");
  EXPECT_FALSE(lastRow(t, owner).actor);

  http::RequestContext acting;
  acting.actingAsUser = agent;
  // Given in upper case on purpose: ids are lowered before the insert, and the lower-case form is
  // expected back.
  std::string prop = "0B7C1E7E-0000-4000-8000-000000000001";
  logActivity(h, &acting, owner, "", prop, "property.update", "Edited");
  r = lastRow(t, owner);
  EXPECT_EQ(r.actor, agent);
  EXPECT_EQ(r.property, "0b7c1e7e-0000-4000-8000-000000000001");
}

TEST(OwnerJurisdiction, FallsBackToNewZealand) {
  storetest::TestDB t;
  Handler h;
  h.DB = &t.db();
  std::string qld = t.AddOwner("q@example.com", "QLD");
  std::string odd = t.AddOwner("x@example.com", "XX");
  EXPECT_EQ(ownerJurisdiction(h, qld).Code, "QLD");
  EXPECT_EQ(ownerJurisdiction(h, odd).Code, "NZ");
  EXPECT_EQ(ownerJurisdiction(h, "no-such-owner").Code, "NZ");
  // With no database set, the answer is New Zealand even for the Queensland owner.
  Handler none;
  EXPECT_EQ(ownerJurisdiction(none, qld).Code, "NZ");
  // Inside a scope function the read is the caller's fault: it is refused, never answered with NZ rules.
  EXPECT_THROW(h.DB->WithOwnerRead(qld, [&](store::Querier&) { ownerJurisdiction(h, qld); }), store::NestedScope);
}
