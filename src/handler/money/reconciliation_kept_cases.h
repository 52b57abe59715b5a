// For the money tests on both databases: the rent reconciliation page as read from the owner's kept
// report against the report worked afresh, after each kind of write it is worked from (payments
// matched, re-dated and unmatched; rent rows added, changed and removed; a tenant renamed, a
// co-tenant listed, renamed, made the own tenant, and a tenant taken off the list; a tracking
// start set, a start moved, an end set and cleared; a tenancy added, moved to another property,
// removed; a property's address and zone changed, the property removed; a property with its
// tenancy moved to another owner) and after days pass. At each step the figures must have changed (so a stale kept
// report would show); the page read before the keeping is worked in its read transaction, and the
// one read after it comes from the kept report, and so do all the rows as the CSV reads them. A
// write of another owner leaves the owner's kept report as it was. Run on a migrated database at
// 2026-03-01 in New Zealand with two owners.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "handler/handler.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/transactions.h"
#include "handler/money/reconciliation.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "rent/changes.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace recontest {

// Every figure of the page's rows and sums, with their tenant names, in order, as one text (so that
// a difference shows).
inline std::string pageText(const html::ReconciliationData& d) {
  std::string out = fmt::format("{} of {}: expected {} paid {} short {} over {}; {} short {} ahead {} reconciled\n",
                                d.List.Page, d.List.All, d.TotalExpectedCents, d.TotalPaidCents, d.TotalShortfallCents,
                                d.TotalOverpaidCents, d.ShortCount, d.AheadCount, d.ReconciledCount);
  for (const auto& r : d.Rows) {
    out += fmt::format("{} {} {} [{}] {} {} {} {} {}", store::NormalizeID(r.TenancyID),
                       store::NormalizeID(r.PropertyID), r.PropertyAddress, r.TenantNames, r.Status, r.ExpectedCents,
                       r.PaidCents, r.ShortfallCents, r.OverpaidCents);
    for (const auto& g : r.Gaps)
      out += fmt::format(" ({} {} {} {} {})", g.DueDate, g.DueAmountCents, g.PaidAmountCents, g.ShortfallCents,
                         g.DaysLate);
    out += "\n";
  }
  return out;
}

// Every row's figures and tenant names without the unpaid periods, in order (what the CSV writes).
inline std::string rowsText(const std::vector<html::ReconciliationTenancyRow>& rows) {
  std::string out;
  for (const auto& r : rows)
    out += fmt::format("{} {} [{}] {} {} {}\n", store::NormalizeID(r.TenancyID), r.PropertyAddress, r.TenantNames,
                       r.Status, r.ExpectedCents, r.PaidCents);
  return out;
}

// The page worked afresh from every active tenancy (loadReconciliationData), as the kept report
// must give it.
inline std::string workedPage(handler::Handler& h, const std::string& owner, int page) {
  const auto rows = handler::loadReconciliationData(h, owner);
  html::ReconciliationData d;
  d.List.Matched = d.List.All = static_cast<std::int64_t>(rows.size());
  d.List.PageSize = html::kReconCardsPerPage;
  html::listPagesFor(d.List, page);
  const size_t first = static_cast<size_t>(html::listPageOffset(d.List));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    d.TotalExpectedCents += r.ExpectedCents;
    d.TotalPaidCents += r.PaidCents;
    d.TotalShortfallCents += r.ShortfallCents;
    d.TotalOverpaidCents += r.OverpaidCents;
    if (r.Status == "short") ++d.ShortCount;
    else if (r.Status == "ahead") ++d.AheadCount;
    else ++d.ReconciledCount;
    if (i >= first && i < first + static_cast<size_t>(d.List.PageSize)) d.Rows.push_back(r);
  }
  return pageText(d);
}

// A form post of the owner's, with its path parameter when given.
inline http::Response post(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           const std::string& owner, const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& fields, const std::string& id = "") {
  http::Request r;
  r.method = "POST";
  r.path = path;
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = v.Encode();
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (!id.empty()) r.params.emplace_back("id", id);
  http::Response res;
  fn(h, r, res);
  return res;
}

inline void CheckKeptReconciliation(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner,
                                    const std::string& other) {
  auto exec = [&](const std::string& who, const std::string& sql, store::Args args) {
    h.DB->WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  // The owners make their properties, tenants, tenancies (with the rent from the start) and
  // payments through the forms, and a rent rise through the rent schedule's JSON API; what no page
  // writes (a second tenancy of a property, a payment re-dated or unmatched, a rent row edited or
  // removed, a tenancy's dates set, rows moved between owners) is written as a statement.
  auto one = [&](const std::string& who, const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(who, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return store::NormalizeID(v);
  };
  auto form = [&](auto fn, const std::string& who, const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
    const http::Response res = post(h, fn, who, path, fields);
    EXPECT_EQ(res.status, 303) << path << ": " << res.body.substr(0, 300);
  };
  int made = 0;
  auto tenancy = [&](const std::string& who, const std::string& line1, const std::string& start,
                     const std::string& name, const std::string& rent, const std::string& frequency) {
    form(handler::UIPropertyCreate, who, "/app/properties",
         {{"address_line1", line1}, {"city", "Napier"}, {"postcode", "4110"}});
    const std::string prop =
        one(who, "SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {who, line1});
    const std::string email = "tenant" + std::to_string(++made) + "@example.com";
    form(handler::UITenantCreate, who, "/app/tenants", {{"full_name", name}, {"email", email}});
    const std::string tenant =
        one(who, "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = $2", {who, email});
    form(handler::UITenancyCreate, who, "/app/tenancies",
         {{"property_id", prop},
          {"tenant_id", tenant},
          {"start_date", start},
          {"weekly_rent", rent},
          {"payment_frequency", frequency},
          {"tenancy_type", "periodic"}});
    return std::pair{prop,
                     one(who, "SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                         {who, prop})};
  };
  // A second tenancy of a property: no form makes one while the first is current.
  auto secondTenancy = [&](const std::string& who, const std::string& prop, const std::string& start,
                           const std::string& name) {
    const std::string tenant = runtime::New(), id = runtime::New();
    exec(who, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {tenant, who, name});
    exec(
        who,
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid, $5::date)",
        {id, who, prop, tenant, start});
    return id;
  };
  auto pay = [&](const std::string& who, const std::string& tn, const std::string& date, int cents) {
    const std::string description = "RENT " + std::to_string(++made);
    form(handler::UITransactionCreate, who, "/app/transactions/new",
         {{"txn_date", date},
          {"description", description},
          {"amount", fmt::format("{}.{:02d}", cents / 100, cents % 100)},
          {"tenancy_id", tn},
          {"confirm_duplicate", "1"}});
    return one(who, "SELECT id::text FROM transactions WHERE owner_id = $1::uuid AND description = $2",
               {who, description});
  };

  // 51 tenancies that paid all or a week of three weeks' rent, so that the report has two pages,
  // and those the steps change (their addresses sort first and last).
  for (int i = 0; i < 51; ++i) {
    char line1[16];
    std::snprintf(line1, sizeof line1, "%02d Long Rd", i + 1);
    pay(owner, tenancy(owner, line1, "2026-02-08", "T" + std::to_string(i), "100", "weekly").second, "2026-02-08",
        i % 3 ? 30000 : 10000);
  }
  const auto first = tenancy(owner, "00 First St", "2026-01-04", "Ann", "500", "weekly");
  const auto last = tenancy(owner, "99 Last St", "2025-12-01", "Bob", "400", "monthly");
  const std::string p1 = first.first, t1 = first.second, p2 = last.first, t2 = last.second;
  pay(owner, t1, "2026-01-04", 200000);
  const std::string theirTenancy = tenancy(other, "1 Their St", "2026-02-01", "Cy", "300", "weekly").second;

  std::string before[2];
  auto agree = [&](const std::string& step, bool changes) {
    std::string want[2];
    for (int page : {1, 2}) {
      want[page - 1] = workedPage(h, owner, page);
      bool kept = true;
      EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, page, &kept)), want[page - 1])
          << step << ", page " << page;
      EXPECT_FALSE(kept) << step << ": the kept report is stale until kept again, page " << page;
    }
    // Every row, as the CSV reads them.
    const std::string wantRows = rowsText(handler::loadReconciliationData(h, owner));
    bool rowsKept = true;
    EXPECT_EQ(rowsText(handler::loadReconciliationRows(h, owner, &rowsKept)), wantRows) << step << ": every row";
    EXPECT_FALSE(rowsKept) << step << ": every row worked while the kept report is stale";
    EXPECT_TRUE(handler::keepReconciliationReport(h, owner)) << step << ": worked and kept";
    EXPECT_FALSE(handler::keepReconciliationReport(h, owner)) << step << ": kept already";
    for (int page : {1, 2}) {
      bool kept = false;
      EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, page, &kept)), want[page - 1])
          << step << ", page " << page;
      EXPECT_TRUE(kept) << step << ": read from the kept report, page " << page;
    }
    EXPECT_EQ(rowsText(handler::loadReconciliationRows(h, owner, &rowsKept)), wantRows) << step << ": every row, kept";
    EXPECT_TRUE(rowsKept) << step << ": every row read from the kept report";
    if (changes) {
      EXPECT_NE(want[0], before[0]) << step << ": the step changes what the page shows";
    }
    before[0] = want[0];
    before[1] = want[1];
  };
  agree("at first", true);
  EXPECT_NE(before[1].find("of 53"), std::string::npos) << before[1];

  std::string moving, dee, zed;
  const std::string ann = one(owner, "SELECT tenant_id::text FROM tenancies WHERE id = $1::uuid", {t1});
  const struct {
    std::string step;
    bool changes;
    std::function<void()> write;
  } steps[] = {
      {"the tenant renamed", true,
       [&] { exec(owner, "UPDATE tenants SET full_name = 'Anna' WHERE id = $1::uuid", {ann}); }},
      {"a co-tenant listed", true,
       [&] {
         zed = runtime::New();
         exec(owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Zed')", {zed, owner});
         exec(owner,
              "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
              {t1, zed, owner});
       }},
      {"the co-tenant renamed", true,
       [&] { exec(owner, "UPDATE tenants SET full_name = 'Abe' WHERE id = $1::uuid", {zed}); }},
      {"the co-tenant made the tenancy's own tenant", true,
       [&] {
         exec(owner, "UPDATE tenancies SET tenant_id = $1::uuid WHERE id = $2::uuid", {zed, t1});
       }},
      {"the first tenant taken off the list", true,
       [&] {
         exec(owner, "DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid AND tenant_id = $2::uuid", {t1, ann});
       }},
      {"a payment matched", true, [&] { moving = pay(owner, t1, "2026-02-20", 50000); }},
      {"the payment dated before the start", true,
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) {
           EXPECT_TRUE(ledger::EditLine(q, owner, moving, {.TxnDate = "2025-12-20"}));
         });
       }},
      {"the payment unmatched", true,
       [&] { h.DB->WithOwner(owner, [&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, owner, moving)); }); }},
      {"a rent rise", true,
       [&] {
         http::Request r;
         r.method = "POST";
         r.path = "/api/v1/rent-schedule/" + p1;
         r.ctx.ownerID = owner;
         r.ctx.locale = "en";
         r.body = R"({"effective_date": "2026-02-15", "weekly_rent_cents": 60000, "confirm_reprice": true})";
         r.headers.Set("Content-Type", "application/json");
         r.params.emplace_back("propertyID", p1);
         http::Response res;
         handler::CreateRentScheduleEntry(h, r, res);
         EXPECT_EQ(res.status, 201) << res.body;
       }},
      {"the rise changed", true,
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) {
           moneyseed::rentCorrected(q, owner, p1, "2026-02-15", 70000, std::nullopt, 70000);
         });
       }},
      {"the rise removed", true,
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) {
           std::string row;
           q.QueryRow(
                "SELECT id::text FROM rent_schedule WHERE property_id = $1::uuid AND effective_date = '2026-02-15'",
                {p1})
               .Scan(row);
           moneyfixture::rentRowRemoved(q, owner, row);
         });
       }},
      {"a tracking start set", true,
       [&] { exec(owner, "UPDATE tenancies SET arrears_from = '2026-02-01' WHERE id = $1::uuid", {t1}); }},
      {"the start moved", true,
       [&] { exec(owner, "UPDATE tenancies SET start_date = '2026-01-01' WHERE id = $1::uuid", {t2}); }},
      {"an end before today", true,
       [&] { exec(owner, "UPDATE tenancies SET end_date = '2026-02-27' WHERE id = $1::uuid", {t2}); }},
      {"the end cleared", true, [&] { exec(owner, "UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {t2}); }},
      {"a tenancy added", true,
       [&] {
         dee = secondTenancy(owner, p1, "2026-02-22", "Dee");
         pay(owner, dee, "2026-02-22", 1000);
       }},
      {"moved to another property", true,
       [&] {
         exec(owner, "UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {p2, t1});
       }},
      {"an address changed", true,
       [&] { exec(owner, "UPDATE properties SET address_line1 = '98 Late St' WHERE id = $1::uuid", {p2}); }},
      {"a property in another zone", false,
       [&] { exec(owner, "UPDATE properties SET country = 'AU', state = 'WA' WHERE id = $1::uuid", {p2}); }},
      {"a week on", true, [&] { clock.Advance(std::chrono::hours{24 * 7}); }},
      {"a day on", true, [&] { clock.Advance(std::chrono::hours{24}); }},
      {"a tenancy removed", true,
       [&] {
         exec(owner, "DELETE FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid", {t2, owner});
         exec(owner, "DELETE FROM tenancies WHERE id = $1::uuid", {t2});
       }},
      {"a property removed", true,
       [&] {
         exec(owner, "UPDATE tenancies SET end_date = '2026-03-05' WHERE id = $1::uuid", {dee});
         h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, p1, "2026-03-10"); });
       }},
      {"a property and its tenancy moved to the other owner", true,
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {other, p2});
           q.Exec("UPDATE tenancies SET owner_id = $1::uuid WHERE property_id = $2::uuid", {other, p2});
           rent::MoveScheduleToOwner(q, owner, p2, other);
         });
       }},
  };
  // The other owner's report kept before the steps, so that a move to it must show there too.
  EXPECT_TRUE(handler::keepReconciliationReport(h, other));
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1)), workedPage(h, other, 1));
  for (const auto& s : steps) {
    s.write();
    agree(s.step, s.changes);
  }
  const std::string theirsNow = workedPage(h, other, 1);
  EXPECT_NE(theirsNow.find("98 Late St"), std::string::npos) << theirsNow;
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1)), theirsNow);

  // The other owner's write leaves this owner's kept report in use.
  pay(other, theirTenancy, "2026-02-01", 30000);
  bool kept = false;
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, 1, &kept)), workedPage(h, owner, 1));
  EXPECT_TRUE(kept);
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1, &kept)), workedPage(h, other, 1));
  EXPECT_FALSE(kept);
  // The scheduled keeping works the stale reports, and then none; a new day makes both owners'
  // reports be worked again, by the pass over every kept report (no write marked them).
  using handler::ReportsToKeep;
  EXPECT_GE(handler::keepReconciliationReports(h, ReportsToKeep::Stale), 1);
  EXPECT_EQ(handler::keepReconciliationReports(h, ReportsToKeep::All), 0);
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1, &kept)), workedPage(h, other, 1));
  EXPECT_TRUE(kept);
  clock.Advance(std::chrono::hours{24});
  EXPECT_EQ(handler::keepReconciliationReports(h, ReportsToKeep::Stale), 0);
  EXPECT_GE(handler::keepReconciliationReports(h, ReportsToKeep::All), 2);
  for (const auto& who : {owner, other}) {
    EXPECT_EQ(pageText(handler::loadReconciliationPage(h, who, 1, &kept)), workedPage(h, who, 1));
    EXPECT_TRUE(kept) << who;
  }
}

// Saves of the property, tenant and tenancy forms that leave every value the report is worked from
// as it was (more bedrooms, a phone number, a note) keep the owner's report in use; saves that
// change one (an address, a tenant's name, a tracking start) make it be worked again. Made through the property,
// tenant, tenancy and payment forms; after each save the page equals the report worked afresh.
inline void CheckSavesThatChangeNothingReadKeepTheReport(handler::Handler& h, const std::string& owner) {
  using namespace handler;
  const auto one = [&](const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return store::NormalizeID(v);
  };
  const std::vector<std::pair<std::string, std::string>> address = {{"address_line1", "7 Kept Road"},
                                                                    {"city", "Napier"},
                                                                    {"postcode", "4110"}};
  ASSERT_EQ(post(h, UIPropertyCreate, owner, "/app/properties", address).status, 303);
  const std::string property =
      one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = "
          "'7 Kept Road'",
          {owner});
  ASSERT_EQ(
      post(h, UITenantCreate, owner, "/app/tenants", {{"full_name", "Kai Kept"}, {"email", "kai@example.com"}}).status,
      303);
  const std::string tenant =
      one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = 'kai@example.com'", {owner});
  const std::vector<std::pair<std::string, std::string>> tenancyForm = {
      {"property_id", property}, {"tenant_id", tenant},           {"start_date", "2026-02-01"},
      {"weekly_rent", "500"},    {"payment_frequency", "weekly"}, {"tenancy_type", "periodic"}};
  ASSERT_EQ(post(h, UITenancyCreate, owner, "/app/tenancies", tenancyForm).status, 303);
  const std::string tenancy = one("SELECT id::text FROM tenancies WHERE property_id = $1::uuid", {property});
  ASSERT_EQ(post(h, UITransactionCreate, owner, "/app/transactions/new",
                 {{"txn_date", "2026-02-01"}, {"description", "RENT KAI"}, {"amount", "500"}, {"tenancy_id", tenancy}})
                .status,
            303);
  bool kept = false;
  EXPECT_TRUE(keepReconciliationReport(h, owner));
  EXPECT_EQ(pageText(loadReconciliationPage(h, owner, 1, &kept)), workedPage(h, owner, 1));
  ASSERT_TRUE(kept);

  const auto with = [](std::vector<std::pair<std::string, std::string>> fields,
                       const std::vector<std::pair<std::string, std::string>>& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };
  const struct {
    std::string step;
    std::function<http::Response()> save;
    bool keeps;
  } saves[] = {
      {"the property saved with more bedrooms",
       [&] {
         return post(h, UIPropertyUpdate, owner, "/app/properties/" + property, with(address, {{"bedrooms", "3"}}),
                     property);
       },
       true},
      {"the tenancy saved with a note",
       [&] {
         return post(h, UITenancyUpdate, owner, "/app/tenancies/" + tenancy,
                     with(tenancyForm, {{"notes", "Gate code 1234"}}), tenancy);
       },
       true},
      {"the tenant saved with a phone number",
       [&] {
         return post(h, UITenantUpdate, owner, "/app/tenants/" + tenant,
                     {{"full_name", "Kai Kept"}, {"email", "kai@example.com"}, {"phone", "021 555 0101"}}, tenant);
       },
       true},
      {"the tenant saved with a new name",
       [&] {
         return post(h, UITenantUpdate, owner, "/app/tenants/" + tenant,
                     {{"full_name", "Kai Kept-Ngata"}, {"email", "kai@example.com"}, {"phone", "021 555 0101"}},
                     tenant);
       },
       false},
      {"the tenancy saved with a tracking start",
       [&] {
         return post(h, UITenancyUpdate, owner, "/app/tenancies/" + tenancy,
                     with(tenancyForm, {{"notes", "Gate code 1234"}, {"arrears_from", "2026-02-08"}}), tenancy);
       },
       false},
      {"the property saved with a new address",
       [&] {
         return post(h, UIPropertyUpdate, owner, "/app/properties/" + property,
                     {{"address_line1", "8 Kept Road"}, {"city", "Napier"}, {"postcode", "4110"}, {"bedrooms", "3"}},
                     property);
       },
       false},
  };
  for (const auto& s : saves) {
    const auto res = s.save();
    ASSERT_EQ(res.status, 303) << s.step << ": " << res.body.substr(0, 300);
    EXPECT_EQ(pageText(loadReconciliationPage(h, owner, 1, &kept)), workedPage(h, owner, 1)) << s.step;
    EXPECT_EQ(kept, s.keeps) << s.step;
    EXPECT_EQ(keepReconciliationReport(h, owner), !s.keeps) << s.step;
  }
}

// A report's keeping is taken in steps under a claim the database holds. Stopped at any of its
// steps, the keeping leaves the page equal to the report worked afresh: before the new lines are
// the kept ones the report is left stale (the page works it) and its claim let go, so the next
// keeping keeps it; after, it is kept. A second keeping while one holds the claim keeps nothing; a
// claim whose keeping went no further (its node stopped) is taken over by the scheduled keeping
// of stale reports once it runs out, and the keeping that held it writes nothing after that. A
// keeping that runs through leaves only the kept lines. Made through the property, tenant, tenancy
// and payment forms, 260 lets, so that the report is read in two parts and kept in two writes.
inline void CheckKeepingInSteps(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner) {
  using namespace handler;
  const auto one = [&](const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return store::NormalizeID(v);
  };
  std::string tenancy;
  for (int i = 0; i < 260; ++i) {
    const std::string line1 = fmt::format("{} Step Lane", i + 1), email = fmt::format("step{}@example.com", i);
    ASSERT_EQ(post(h, UIPropertyCreate, owner, "/app/properties",
                   {{"address_line1", line1}, {"city", "Napier"}, {"postcode", "4110"}})
                  .status,
              303);
    const std::string property =
        one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {owner, line1});
    ASSERT_EQ(post(h, UITenantCreate, owner, "/app/tenants", {{"full_name", "Tui " + line1}, {"email", email}}).status,
              303);
    const std::string tenant =
        one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = $2", {owner, email});
    ASSERT_EQ(post(h, UITenancyCreate, owner, "/app/tenancies",
                   {{"property_id", property},
                    {"tenant_id", tenant},
                    {"start_date", "2026-02-01"},
                    {"weekly_rent", "400"},
                    {"payment_frequency", "weekly"},
                    {"tenancy_type", "periodic"}})
                  .status,
              303);
    tenancy = one("SELECT id::text FROM tenancies WHERE property_id = $1::uuid", {property});
  }
  int paid = 0;
  // A payment of the last tenancy: the report is stale.
  const auto pay = [&] {
    const http::Response res = post(h, UITransactionCreate, owner, "/app/transactions/new",
                                    {{"txn_date", "2026-02-01"},
                                     {"description", fmt::format("RENT STEP {}", ++paid)},
                                     {"amount", "100"},
                                     {"tenancy_id", tenancy},
                                     {"confirm_duplicate", "1"}});
    ASSERT_EQ(res.status, 303) << res.body.substr(0, 300);
  };
  // Whether the page read the kept report; it equals the report worked afresh either way.
  const auto fromKept = [&](const std::string& when) {
    bool kept = false;
    for (int page : {1, 2}) {
      EXPECT_EQ(pageText(loadReconciliationPage(h, owner, page, &kept)), workedPage(h, owner, page))
          << when << ", page " << page;
    }
    return kept;
  };
  const auto versions = [&] {
    return one("SELECT COUNT(DISTINCT kept_version)::text FROM owner_reconciliation_lines WHERE owner_id = $1::uuid",
               {owner});
  };
  // Every other owner's report kept first, so that the scheduled keeping below finds this one's only.
  keepReconciliationReports(h, ReportsToKeep::Stale);

  pay();
  int steps = 1;  // the first step asks nothing
  EXPECT_TRUE(keepReconciliationReport(h, owner, [&] { return ++steps, false; }));
  EXPECT_TRUE(fromKept("kept"));
  EXPECT_EQ(versions(), "1") << "the lines kept before taken away";
  // The claim, the properties, two parts, two writes with their names, the new version, the older
  // lines taken away in two writes.
  ASSERT_GE(steps, 8);

  for (int stopAt = 2; stopAt <= steps; ++stopAt) {
    const std::string when = "stopped before step " + std::to_string(stopAt);
    pay();
    int asked = 1;
    const bool kept = keepReconciliationReport(h, owner, [&] { return ++asked >= stopAt; });
    EXPECT_EQ(fromKept(when), kept) << when;
    EXPECT_NE(keepReconciliationReport(h, owner), kept) << when << ": kept by the next keeping";
    EXPECT_TRUE(fromKept(when + ", then kept"));
  }
  pay();
  EXPECT_TRUE(keepReconciliationReport(h, owner));
  EXPECT_EQ(versions(), "1");

  // A second keeping while the first holds the claim (between two of its steps) keeps nothing.
  pay();
  int asked = 1;
  bool second = true;
  EXPECT_TRUE(keepReconciliationReport(h, owner, [&] {
    if (++asked == 3) {
      second = keepReconciliationReport(h, owner);
      EXPECT_FALSE(fromKept("while claimed"));
    }
    return false;
  }));
  EXPECT_FALSE(second);
  EXPECT_TRUE(fromKept("kept by the first"));

  // A keeping that goes no further than its third step holds its claim until it runs out; the
  // scheduled keeping then takes the report over, and the first keeping writes nothing after it.
  pay();
  asked = 1;
  EXPECT_FALSE(keepReconciliationReport(h, owner, [&] {
    if (++asked == 3) {
      EXPECT_EQ(keepReconciliationReports(h, ReportsToKeep::Stale), 0) << "the claim holds";
      EXPECT_FALSE(fromKept("claimed"));
      clock.Advance(std::chrono::minutes(6));
      EXPECT_EQ(keepReconciliationReports(h, ReportsToKeep::Stale), 1) << "taken over once it ran out";
    }
    return false;
  }));
  EXPECT_TRUE(fromKept("taken over"));
  EXPECT_EQ(versions(), "1");
}

}  // namespace recontest
