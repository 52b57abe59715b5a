// The search boxes on SQLite: each statement reads the owner's entries of its index in the order it
// shows, from the index alone, and sorts nothing, so it stops at its limit (a text few rows hold
// reads the index's entries, not the rows), with the statistics of an empty database and with
// those of a portfolio.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handler/pm/contacts.h"
#include "handler/pm/viewings.h"
#include "handler/properties/properties.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenants/tenants.h"
#include "handler/tradies/tradies.h"
#include "store/sqlite/query_plan_testing.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct SearchPlan : tenancytest::Fixture, ::testing::Test {
  std::string plan(const std::string& sql, std::vector<store::Arg> args) {
    std::string out;
    t->WithOwnerRead(owner, [&](store::Querier& q) { out += store::sqlitetest::QueryPlan(q, sql, store::Args(args)); });
    return out;
  }
};

TEST_F(SearchPlan, EachSearchReadsItsIndexInTheOrderShown) {
  struct Case {
    std::string sql, read;
  };
  const std::vector<Case> cases = {
      {handler::tenantSearchSQL(), "SEARCH tenants USING COVERING INDEX idx_tenants_owner_name_search (owner_id=?)"},
      {handler::tradieSearchSQL(), "SEARCH tradies USING COVERING INDEX idx_tradies_owner_name (owner_id=?)"},
      {handler::contactSearchSQL(),
       "SEARCH c USING COVERING INDEX idx_landlord_contacts_owner_name_search (owner_id=?)"},
      {handler::propertySearchSQL(), "SEARCH p USING COVERING INDEX idx_properties_owner_address (owner_id=?)"},
      {handler::viewingPropertySearchSQL(),
       "SEARCH p USING COVERING INDEX idx_properties_owner_live_city (owner_id=?)"},
  };
  for (const bool portfolio : {false, true}) {
    SCOPED_TRACE(portfolio ? "statistics of a portfolio" : "statistics of an empty database");
    if (portfolio) {
      for (int i = 0; i < 40; ++i) {
        property(owner, std::to_string(i) + " Rimu St");
        tenant(owner, "Tenant " + std::to_string(i));
      }
      t->RefreshStatistics();
    }
    for (const auto& c : cases) {
      const std::string p = plan(c.sql, {owner, handler::likeContains("zz"), std::int64_t{10}});
      EXPECT_THAT(p, HasSubstr(c.read));
      // The viewing search's merge of its halves' rows (at most both limits') is sorted.
      if (c.sql != handler::viewingPropertySearchSQL()) {
        EXPECT_THAT(p, Not(HasSubstr("TEMP B-TREE")));
      }
    }
  }
}

// The searches by the search index read the rows of their piece in the order shown, from the index
// alone, each match's own row by its key, and sort nothing.
TEST_F(SearchPlan, EachSearchByPieceReadsItsPieceInTheOrderShown) {
  for (const bool portfolio : {false, true}) {
    SCOPED_TRACE(portfolio ? "statistics of a portfolio" : "statistics of an empty database");
    if (portfolio) {
      for (int i = 0; i < 40; ++i) {
        property(owner, std::to_string(i) + " Rimu St");
        tenant(owner, "Tenant " + std::to_string(i));
      }
      t->RefreshStatistics();
    }
    for (const auto& [sql, row] : {std::pair{handler::tenantGramSearchSQL(), std::string("tn")},
                                   std::pair{handler::propertyGramSearchSQL(), std::string("p")},
                                   std::pair{handler::contactGramSearchSQL(), std::string("c")},
                                   std::pair{handler::tradieGramSearchSQL(), std::string("d")}}) {
      const std::string p = plan(sql, {owner, handler::likeContains("rimu"), std::int64_t{10}, std::string("rim")});
      EXPECT_THAT(p, HasSubstr("SEARCH g USING PRIMARY KEY (owner_id=? AND kind=? AND gram=?)"));
      EXPECT_THAT(p, HasSubstr("SEARCH " + row + " USING"));
      EXPECT_THAT(p, Not(HasSubstr("SCAN " + row)));
      EXPECT_THAT(p, Not(HasSubstr("TEMP B-TREE")));
    }
    // The viewing form's own half: the piece's rows, each property by its key, the few sorted.
    const std::string p = plan(handler::viewingPropertySearchByPieceSQL(),
                               {owner, handler::likeContains("rimu"), std::int64_t{10}, std::string("rim")});
    EXPECT_THAT(p, HasSubstr("SEARCH g USING PRIMARY KEY (owner_id=? AND kind=? AND gram=?)"));
    EXPECT_THAT(p, Not(HasSubstr("idx_properties_owner_live_city")));
  }
}

}  // namespace
