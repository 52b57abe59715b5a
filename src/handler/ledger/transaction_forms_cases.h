// The new transaction form and the manual match page on either database: up to forty current
// tenancies each lists them in a select; past forty its tenancy is a type-ahead search of them,
// the page listing none, and the tenancy picked that way is saved as before.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>

#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/search_picker.h"

namespace ledgertest {

// exec runs a statement in the owner's scope and scope a service's step there; newForm answers GET
// /app/transactions/new, matchPage the match page of a transaction, matchSave posts a tenancy to it and answers the
// Location, and matchedTo reads the tenancy a transaction is matched to. The owner has `before` current tenancies;
// today is 2026-03-01.
inline void TenancyFieldsPastAListsWorth(
    const std::string& owner, long before, const std::function<void(const std::string&, store::Args)>& exec,
    const std::function<void(const std::function<void(store::Querier&)>&)>& scope,
    const std::function<std::string()>& newForm, const std::function<std::string(const std::string&)>& matchPage,
    const std::function<std::string(const std::string&, const std::string&)>& matchSave,
    const std::function<std::string(const std::string&)>& matchedTo) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  std::string last;
  const auto add = [&](long i) {
    const std::string prop = runtime::New(), tenant = runtime::New();
    last = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {prop, owner, fmt::format("{} Rimu Rd", 100 + i)});
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ari Rimu')", {tenant, owner});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
        "$2::uuid, $3::uuid, $4::uuid, '2026-01-05', NOW())",
        {last, owner, prop, tenant});
  };
  std::string txn;
  scope([&](store::Querier& q) { txn = moneyseed::line(q, owner, "2026-02-20", 45000, "RENT"); });
  long i = before;
  for (; i < html::kPickerListMax; ++i) add(i);
  for (const std::string& body : {newForm(), matchPage(txn)}) {
    EXPECT_THAT(body, HasSubstr("<select id=\"tenancy_id\" name=\"tenancy_id\""));
    EXPECT_THAT(body, HasSubstr(fmt::format("{} Rimu Rd, Napier - Ari Rimu", 100 + i - 1)));
    EXPECT_THAT(body, Not(HasSubstr("data-search-picker")));
  }
  add(i);  // one past
  for (const std::string& body : {newForm(), matchPage(txn)}) {
    EXPECT_THAT(body, Not(HasSubstr("<select id=\"tenancy_id\"")));
    EXPECT_THAT(body, Not(HasSubstr("Rimu Rd")));
    EXPECT_THAT(body, HasSubstr("data-search-url=\"/app/tenancies/search\""));
    EXPECT_THAT(body, HasSubstr("/static/search-picker.js"));
  }
  EXPECT_EQ(matchSave(txn, ""), "");  // nothing picked: the form again, nothing saved
  EXPECT_EQ(matchedTo(txn), "");
  EXPECT_EQ(matchSave(txn, last), "/app/transactions?flash=flash.txn_matched");
  EXPECT_EQ(store::NormalizeID(matchedTo(txn)), store::NormalizeID(last));
}

}  // namespace ledgertest
