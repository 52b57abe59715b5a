// For the arrears page tests on both databases: the page's figures and rows, and the home page's
// sum and count of those that owe, read through the kept arrears rows (arrears/kept_rows.h), against
// every current tenancy worked out in full (loadActiveTenancyRows), after each kind of write that
// changes what arrears are computed from and on each day of the weeks that follow (the kept bound
// must hold whatever today is), before and after the scheduled job keeps the figures for the day
// (a figure kept on one day is read on the days after it).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arrears/keep_figures.h"
#include "arrears/kept_rows.h"
#include "handler/activity.h"
#include "handler/dashboard/dashboard.h"
#include "handler/handler.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/transactions.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/list_pages.h"

namespace arrearswatchtest {

// A row as both loaders give it, in one line.
inline std::string rowText(const html::TenancyRow& r) {
  return r.Tenancy.ID + " " + r.PropertyAddress + " " + r.AllTenantNames + " " + std::to_string(r.WeeklyRentCents) +
         "/" + std::to_string(r.RentCentsPerPeriod) + "/" + r.PaymentFrequency + " owes " +
         std::to_string(r.ArrearsCents) + " for " + std::to_string(r.DaysInArrears);
}

// The page's figures and every page's rows in turn equal the rows worked out in full.
inline void expectPageAsWorkedOut(handler::Handler& h, const std::string& owner, const std::string& when) {
  SCOPED_TRACE(when);
  const std::vector<html::TenancyRow> all = handler::loadActiveTenancyRows(h, owner);
  std::int64_t inArrears = 0, owed = 0;
  std::vector<std::string> want, got;
  for (const auto& r : all) {
    want.push_back(rowText(r));
    if (r.ArrearsCents > 0) {
      ++inArrears;
      owed += r.ArrearsCents;
    }
  }
  for (int page = 1;; ++page) {
    const handler::ArrearsOverview o = handler::loadArrearsOverview(h, owner, page);
    if (o.Page != page) break;  // past the last page
    EXPECT_EQ(o.Active, static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(o.InArrears, inArrears);
    EXPECT_EQ(o.ArrearsCents, owed);
    for (const auto& r : o.Rows) got.push_back(rowText(r));
    if (o.Rows.size() < static_cast<size_t>(html::kListPageSize)) break;
  }
  EXPECT_EQ(got, want);
  // The home page's (and the tasks hub's) sum and count of those that owe.
  handler::CurrentFigures current;
  const auto todays = jurisdiction::Todays::At(h.clock().Now(), handler::ownerJurisdiction(h, owner));
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) { current = handler::readCurrentFigures(q, todays); });
  EXPECT_EQ(current.arrearsCents, owed);
  EXPECT_EQ(current.inArrears, inArrears);
}

// Rows made through the forms, as a user makes them.
struct Forms {
  handler::Handler& h;
  int made = 0;

  void post(void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& who,
            const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
    http::Request r;
    r.method = "POST";
    r.path = path;
    if (!who.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, who)) << who;
    }
    r.ctx.locale = "en";
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    http::Response res;
    fn(h, r, res);
    EXPECT_EQ(res.status, 303) << path << ": " << res.body.substr(0, 300);
  }
  std::string one(const std::string& who, const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(who, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return store::NormalizeID(v);
  }
  static std::string dollars(int cents) {
    return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
  }
  std::string property(const std::string& who, const std::string& address, const std::string& city = "Napier") {
    post(handler::UIPropertyCreate, who, "/app/properties",
         {{"address_line1", address}, {"city", city}, {"postcode", "4110"}});
    return one(who, "SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2 AND city = $3",
               {who, address, city});
  }
  // A property let from `start` at an amount per period of `frequency`: its id and the tenancy's.
  std::pair<std::string, std::string> let(const std::string& who, const std::string& address, const std::string& start,
                                          int perPeriod, const std::string& frequency,
                                          std::vector<std::pair<std::string, std::string>> more = {},
                                          const std::string& city = "Napier") {
    const std::string prop = property(who, address, city), email = "tenant" + std::to_string(++made) + "@example.com";
    post(handler::UITenantCreate, who, "/app/tenants", {{"full_name", "Tenant " + start}, {"email", email}});
    const std::string tenant =
        one(who, "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = $2", {who, email});
    more.insert(more.begin(), {{"property_id", prop},
                               {"tenant_id", tenant},
                               {"start_date", start},
                               {"weekly_rent", dollars(perPeriod)},
                               {"payment_frequency", frequency},
                               {"tenancy_type", "periodic"}});
    post(handler::UITenancyCreate, who, "/app/tenancies", more);
    return {prop, one(who, "SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                      {who, prop})};
  }
};

// Owner a's tenancies of every kind; after each write, the page on each of the next 45 days.
inline void RunKeptRowsFollowEveryWrite(handler::Handler& h, runtime::FakeClock& clock, const std::string& a,
                                        const std::string& other) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(a, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  // The owner's properties, tenants, tenancies (each with its rent from the start), rent rises and
  // payments are made through the forms and the rent schedule API; what no page makes (a draft, a
  // second property at one address, a rent cut to nothing, a second tenancy of a let property) and
  // the later edits in place are written as statements.
  Forms forms{h};
  using Fields = std::vector<std::pair<std::string, std::string>>;
  auto post = [&](void (*fn)(handler::Handler&, http::Request&, http::Response&), const std::string& who,
                  const std::string& path, const Fields& fields) { forms.post(fn, who, path, fields); };
  auto one = [&](const std::string& who, const std::string& sql, store::Args args) {
    return forms.one(who, sql, args);
  };
  auto dollars = &Forms::dollars;
  auto property = [&](const std::string& who, const std::string& address) { return forms.property(who, address); };
  auto let = [&](const std::string& who, const std::string& address, const std::string& start, int perPeriod,
                 const std::string& frequency,
                 Fields more = {}) { return forms.let(who, address, start, perPeriod, frequency, std::move(more)); };
  int& made = forms.made;
  auto rise = [&](const std::string& prop, const std::string& from, int weekly) {
    http::Request r;
    r.method = "POST";
    r.path = "/api/v1/rent-schedule/" + prop;
    r.ctx.ownerID = a;
    r.ctx.locale = "en";
    // Confirmed: a rise from a past date re-prices periods already due.
    r.body = "{\"effective_date\": \"" + from + "\", \"weekly_rent_cents\": " + std::to_string(weekly) +
             ", \"confirm_reprice\": true}";
    r.headers.Set("Content-Type", "application/json");
    r.params.emplace_back("propertyID", prop);
    http::Response res;
    handler::CreateRentScheduleEntry(h, r, res);
    EXPECT_EQ(res.status, 201) << from << ": " << res.body;
  };
  auto tenancy = [&](const std::string& prop, const std::string& start, bool live = true) {
    std::string tenant = runtime::New(), id = runtime::New();
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant ' || $3)",
         {tenant, a, start});
    exec(std::string("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
                     "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, ") +
             (live ? "NOW())" : "NULL)"),
         {id, a, prop, tenant, start});
    return id;
  };
  // A rent of nothing is no step the rent service records: the fixture writes it as a row.
  auto rent = [&](const std::string& prop, const std::string& from, int weekly, const std::string& freq) {
    h.DB->WithOwner(a, [&](store::Querier& q) {
      if (weekly == 0) moneyfixture::rentRow(q, a, prop, from, 0, freq);
      else moneyseed::rent(q, a, prop, from, weekly, freq);
    });
  };
  auto pay = [&](const std::string& tenancyID, const std::string& date, int cents) {
    const std::string description = "rent " + std::to_string(++made);
    post(handler::UITransactionCreate, a, "/app/transactions/new",
         {{"txn_date", date},
          {"description", description},
          {"amount", dollars(cents)},
          {"tenancy_id", tenancyID},
          {"confirm_duplicate", "1"}});
    return one(a, "SELECT id::text FROM transactions WHERE owner_id = $1::uuid AND description = $2", {a, description});
  };
  const runtime::TimePoint start = clock.Now();
  // Each day from today (2026-03-01 in New Zealand) for 45 days, then back to today: the figures
  // kept before, then those the job keeps that day.
  auto sweep = [&](const std::string& after) {
    for (int day = 0; day < 45; ++day) {
      clock.Set(start + std::chrono::days{day});
      expectPageAsWorkedOut(h, a, after + ", day " + std::to_string(day));
      arrears::KeepFigures(*h.DB, h.clock().Now());
      expectPageAsWorkedOut(h, a, after + ", day " + std::to_string(day) + ", figures kept");
      if (::testing::Test::HasFailure()) break;
    }
    clock.Set(start);
  };
  // How many of a's rows have a kept figure and owe by it.
  auto keptOwing = [&] {
    long long n = 0;
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM " + arrears::keptRowsSQL() +
                     " WHERE w.owner_id = $1::uuid AND w.kept_until IS NOT NULL AND w.kept_arrears_cents > 0",
                 {a})
          .Scan(n);
    });
    return n;
  };

  const auto [weekly, tWeekly] =
      let(a, "1 Weekly St", "2026-01-05", 50000, "weekly");  // 8 weeks due on 1 March, 7 paid
  pay(tWeekly, "2026-01-05", 350000);
  const auto [fortnightly, tFortnightly] = let(a, "2 Fortnightly St", "2026-02-02", 80000, "fortnightly");
  const std::string fortnightPay = pay(tFortnightly, "2026-02-02", 320000);  // paid two fortnights ahead
  const auto [monthly, tMonthly] = let(a, "3 Monthly St", "2026-01-31", 200000, "monthly");  // month-end start
  pay(tMonthly, "2026-01-31", 600000);                                                       // three months paid
  const auto [rising, tRising] = let(a, "4 Rising St", "2026-02-01", 30000, "weekly");       // a rise after today
  rise(rising, "2026-03-20", 90000);
  pay(tRising, "2026-02-01", 210000);
  // Tracked from February only.
  const auto [tracked, tTracked] =
      let(a, "5 Tracked St", "2025-06-02", 45000, "weekly", {{"arrears_from", "2026-02-02"}});
  pay(tTracked, "2026-01-20", 900000);  // before the tracking start: does not count
  pay(tTracked, "2026-02-03", 180000);
  const std::string draft = property(a, "6 Draft St");
  const std::string tDraft = tenancy(draft, "2026-02-01", false);
  rise(draft, "2026-02-01", 40000);
  const auto [free, tFree] = let(a, "7 Free St", "2026-02-01", 40000, "weekly");  // rent cut to 0: not a row
  rent(free, "2026-02-15", 0, "weekly");
  // Ends within the weeks swept.
  const auto [ending, tEnding] = let(a, "8 Ending St", "2026-02-01", 35000, "weekly", {{"end_date", "2026-03-25"}});
  let(a, "9 Ahead St", "2026-04-06", 38000, "weekly");  // starts after today
  // The same address as another property.
  const std::string twin = runtime::New();
  exec(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Weekly St', 'Napier')",
      {twin, a});
  const std::string tTwin = tenancy(twin, "2026-02-23");
  rise(twin, "2026-02-23", 20000);
  // Many more paid-up tenancies than a page, so that the page walk crosses pages.
  for (int i = 0; i < 55; ++i)
    pay(let(a, "Lane " + std::to_string(10 + i), "2026-02-02", 30000 + 1000 * i,
            i % 3 == 0   ? "monthly"
            : i % 3 == 1 ? "fortnightly"
                         : "weekly")
            .second,
        "2026-02-02", 400000 + 10000 * i);
  // Another owner's tenancy, never on a's page.
  let(other, "0 Other St", "2026-01-05", 50000, "weekly");
  EXPECT_EQ(keptOwing(), 0);
  sweep("made");
  const handler::ArrearsOverview first = handler::loadArrearsOverview(h, a, 1);
  EXPECT_GT(first.InArrears, 0);
  EXPECT_EQ(first.Page, 1);
  // The figures are kept (and read: the sweep's second look on each day).
  arrears::KeepFigures(*h.DB, h.clock().Now());
  EXPECT_GT(keptOwing(), 0);

  struct Write {
    const char* what;
    std::function<void(store::Querier&)> write;
  };
  const auto sql = [](std::string text, std::vector<std::string> args) {
    return [text = std::move(text), args = std::move(args)](store::Querier& q) {
      std::vector<store::Arg> bound(args.begin(), args.end());
      q.Exec(text, store::Args(bound));
    };
  };
  // The id of the property's rent row at a date, or of the rent of `weekly` a week.
  const auto rentRowOf = [](store::Querier& q, const std::string& prop, const std::string& cond, store::Arg v) {
    std::string id;
    q.QueryRow("SELECT id::text FROM rent_schedule WHERE property_id = $1::uuid AND " + cond, {prop, v}).Scan(id);
    return id;
  };
  const std::string lateTxn = pay(tWeekly, "2026-03-02", 50000);
  sweep("a payment matched");
  const std::vector<Write> writes = {
      {"a payment's amount changed",
       [&](store::Querier& q) { EXPECT_TRUE(ledger::EditLine(q, a, lateTxn, {.AmountCents = 20000})); }},
      {"a payment moved to another tenancy",
       [&](store::Querier& q) {
         EXPECT_TRUE(ledger::Match(q, a, fortnightPay, ledger::MatchTo{tTwin}, ledger::Rematch::Replace));
       }},
      {"a match removed", [&](store::Querier& q) { EXPECT_TRUE(ledger::Unmatch(q, a, lateTxn)); }},
      {"a tracking start moved",
       sql("UPDATE tenancies SET arrears_from = '2026-01-15'::date WHERE id = $1::uuid", {tTracked})},
      {"an end date moved", sql("UPDATE tenancies SET end_date = '2026-04-30'::date WHERE id = $1::uuid", {tEnding})},
      {"a draft gone live", sql("UPDATE tenancies SET activated_at = NOW() WHERE id = $1::uuid", {tDraft})},
      {"a start moved", sql("UPDATE tenancies SET start_date = '2026-01-19'::date WHERE id = $1::uuid", {tMonthly})},
      {"a rent raised",
       [&](store::Querier& q) { moneyseed::rentCorrected(q, a, weekly, "2026-01-05", 70000, "weekly"); }},
      {"a frequency changed",
       [&](store::Querier& q) {
         std::int64_t weeklyCents = 0;
         q.QueryRow("SELECT weekly_rent_cents FROM rent_schedule WHERE property_id = $1::uuid", {monthly})
             .Scan(weeklyCents);
         moneyseed::rentCorrected(q, a, monthly, "2026-01-31", weeklyCents, "weekly");
       }},
      {"a rise brought forward",
       [&](store::Querier& q) {
         moneyfixture::rentRowMoved(q, a, rentRowOf(q, rising, "effective_date = $2::date", "2026-03-20"),
                                    "2026-03-02");
       }},
      {"a rent row removed",
       [&](store::Querier& q) { moneyfixture::rentRowRemoved(q, a, rentRowOf(q, free, "weekly_rent_cents = $2", 0)); }},
      {"a matched line deleted",
       [&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, a, fortnightPay), ledger::Deleted::Done); }},
      {"a tenancy deleted", sql("DELETE FROM tenancies WHERE id = $1::uuid", {tTwin})},
  };
  // The twin's tenancy is deleted below: its reminders (which do not count in arrears) go first.
  exec("DELETE FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid", {tTwin, a});
  for (const auto& w : writes) {
    arrears::KeepFigures(*h.DB, h.clock().Now());
    h.DB->WithOwner(a, w.write);
    sweep(w.what);
    if (::testing::Test::HasFailure()) return;
  }
  // A rent added for a property that had none left, and a new tenancy there.
  rent(free, "2026-03-10", 41000, "fortnightly");
  tenancy(free, "2026-03-03");
  sweep("a rent row added");

  // Every tenancy has its kept row, of its own owner, with its end date; none for the deleted one.
  long long tenancies = 0, kept = 0, agree = 0;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid", {a}).Scan(tenancies);
    q.QueryRow("SELECT COUNT(*) FROM " + arrears::keptRowsSQL() + " WHERE w.owner_id = $1::uuid", {a}).Scan(kept);
    q.QueryRow(
         "SELECT COUNT(*) FROM " + arrears::keptRowsSQL() +
             " JOIN tenancies t ON t.id = w.tenancy_id AND t.owner_id = "
             "w.owner_id AND t.property_id = w.property_id AND COALESCE(t.end_date::text, '') = COALESCE(w.end_date::text, '') "
             "WHERE w.owner_id = $1::uuid",
         {a})
        .Scan(agree);
  });
  EXPECT_EQ(kept, tenancies);
  EXPECT_EQ(agree, tenancies);
}

// Pages whose rows are not read from one run of properties: properties at one address in several
// towns, let, whose tenancies do not come in their properties' order (rows at one address are in
// tenancy order across its properties), where the first read of the first page (51 properties in
// address order) ends; more properties without a tenancy than a page, before the let ones. Owner
// a's and owner b's pages, through the kept rows and by the figures the job keeps, each equal to
// every tenancy worked out in full.
inline void RunPagesPastTheFirstProperties(handler::Handler& h, const std::string& a, const std::string& b) {
  Forms forms{h};
  // a: properties at "Bound St 50" in one town after another, until a first read of 51 properties
  // can end at one of them (the j-th, in their order by id) so that the first page's last j rows,
  // which are at that address, would be other tenancies if taken from the properties read: 50 - j
  // let properties come before them in address order, 20 after.
  std::vector<std::pair<std::string, std::string>> twins;  // (property, tenancy)
  int bound = -1;
  for (int town = 0; town < 10 && bound < 0; ++town) {
    twins.push_back(
        forms.let(a, "Bound St 50", "2026-02-09", 41000, "fortnightly", {}, "Town " + std::to_string(town)));
    std::sort(twins.begin(), twins.end());
    std::vector<std::string> every;
    for (const auto& t : twins) every.push_back(t.second);
    std::sort(every.begin(), every.end());
    for (size_t j = 1; j + 1 < twins.size() && bound < 0; ++j) {
      std::vector<std::string> read;
      for (size_t i = 0; i <= j; ++i) read.push_back(twins[i].second);
      std::sort(read.begin(), read.end());
      if (!std::equal(read.begin(), read.begin() + static_cast<long>(j), every.begin())) bound = static_cast<int>(j);
    }
  }
  ASSERT_GE(bound, 0) << "the shared address's tenancies are in its properties' order";
  for (int i = 10; i < 60 - bound; ++i)
    forms.let(a, "Bound Lane " + std::to_string(i), "2026-02-02", 30000 + 100 * i, "weekly");
  for (int i = 0; i < 20; ++i) forms.let(a, "Bound Way " + std::to_string(10 + i), "2026-02-16", 35000, "monthly");
  // b: 55 properties without a tenancy come first, then three let, one of them owing.
  for (int i = 10; i < 65; ++i) forms.property(b, "Empty Lane " + std::to_string(i));
  for (int i = 0; i < 3; ++i) forms.let(b, "Let Way " + std::to_string(i), "2026-01-05", 50000 + 1000 * i, "weekly");
  expectPageAsWorkedOut(h, a, "a, from the kept rows");
  expectPageAsWorkedOut(h, b, "b, from the kept rows");
  EXPECT_EQ(handler::loadArrearsOverview(h, b, 1).Rows.size(), 3u);
  arrears::KeepFigures(*h.DB, h.clock().Now());
  expectPageAsWorkedOut(h, a, "a, by the kept figures");
  expectPageAsWorkedOut(h, b, "b, by the kept figures");
}

// More rows lacking a figure than one write scope of the job keeps: one run keeps every one of them
// (none left without its figure, none kept twice), the next finds none lacking, and the pages read
// by the kept figures equal every tenancy worked out in full.
inline void RunFiguresKeptOverSeveralWriteScopes(handler::Handler& h, const std::string& a) {
  Forms forms{h};
  const int tenancies = static_cast<int>(arrears::kFiguresPerScope) + 3;
  for (int i = 0; i < tenancies; ++i)
    forms.let(a, "Scope St " + std::to_string(i), i % 2 ? "2026-02-02" : "2026-02-09", 30000 + 100 * (i % 7), "weekly");
  EXPECT_EQ(arrears::KeepFigures(*h.DB, h.clock().Now()), tenancies);
  long long lacking = -1;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM " + arrears::keptRowsSQL() +
                   " WHERE w.owner_id = $1::uuid AND w.kept_until IS NULL",
               {a})
        .Scan(lacking);
  });
  EXPECT_EQ(lacking, 0);
  EXPECT_EQ(arrears::KeepFigures(*h.DB, h.clock().Now()), 0);
  expectPageAsWorkedOut(h, a, "by the kept figures");
}

// An owner whose properties are all in New Zealand, at an hour when Western Australia is a day
// behind: its rows are read against New Zealand's date alone, so the figure the job keeps for a
// tenancy whose rent falls due on New Zealand's new date holds for it (and the pages read it rather
// than the tenancy in full); once the owner has a property in Western Australia, both dates count.
// Each time the arrears page, the home's figures and the tasks hub's equal every tenancy worked
// out in full.
inline void RunOwnPlacesDates(handler::Handler& h, runtime::FakeClock& clock, const std::string& a) {
  Forms forms{h};
  // 12:00 UTC on 1 March 2026: 2 March 01:00 in New Zealand, 1 March 20:00 in Perth.
  clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{12});
  // Weekly from Sunday 1 February, nothing paid: four weeks owed on 1 March, five on 2 March.
  const auto [prop, tenancy] = forms.let(a, "3 Due Street", "2026-02-01", 50000, "weekly");
  auto kept = [&] {
    std::string on, until;
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(w.kept_on::text, ''), COALESCE(w.kept_until::text, '') FROM " +
                     arrears::keptRowsSQL() + " WHERE w.owner_id = $1::uuid AND w.tenancy_id = $2::uuid",
                 {a, tenancy})
          .Scan(on, until);
    });
    return on + ".." + until;
  };
  arrears::KeepFigures(*h.DB, h.clock().Now());
  EXPECT_EQ(kept().substr(0, 12), "2026-03-02..") << kept();
  expectPageAsWorkedOut(h, a, "New Zealand alone, figures kept");
  EXPECT_EQ(handler::loadArrearsOverview(h, a, 1).ArrearsCents, 250000);

  // A property in Western Australia, let from 2 February as well: the places' two dates count.
  forms.post(
      handler::UIPropertyCreate, a, "/app/properties",
      {{"address_line1", "8 Hay Street"}, {"city", "Perth"}, {"postcode", "6000"}, {"country", "AU"}, {"state", "WA"}});
  const std::string perth =
      forms.one(a, "SELECT id::text FROM properties WHERE owner_id = $1::uuid AND city = 'Perth'", {a});
  ASSERT_FALSE(perth.empty());
  forms.post(handler::UITenantCreate, a, "/app/tenants", {{"full_name", "Wes Tenant"}, {"email", "wes@example.com"}});
  const std::string wes =
      forms.one(a, "SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = 'wes@example.com'", {a});
  forms.post(handler::UITenancyCreate, a, "/app/tenancies",
             {{"property_id", perth},
              {"tenant_id", wes},
              {"start_date", "2026-02-02"},
              {"weekly_rent", "400.00"},
              {"payment_frequency", "weekly"},
              {"tenancy_type", "periodic"}});
  expectPageAsWorkedOut(h, a, "both places, before the job");
  arrears::KeepFigures(*h.DB, h.clock().Now());
  expectPageAsWorkedOut(h, a, "both places, figures kept");
  // Napier owes five weeks on its 2 March; Perth's tenancy, from Monday 2 February, four on its
  // 1 March.
  EXPECT_EQ(handler::loadArrearsOverview(h, a, 1).ArrearsCents, 250000 + 160000);
}

// The read side's tests of a kept row (arrears/kept_rows.h), each as SQL and in C++ on the same rows,
// against what arrears::CalcArrears gives each tenancy (loadOwnerArrears): a tenancy paid exactly,
// one part-paid, one paid ahead, one tracked from an arrears-from date (with a payment before it),
// one starting after today, one that has ended, one with a rise after today; before the job keeps
// the figures and after, on each of the days that follow. The SQL and the C++ pick the same rows;
// a row known to owe nothing with rent owes nothing by CalcArrears, one owing nothing whatever its
// rent owes nothing, and a kept figure that holds gives what CalcArrears gives.
inline void RunKeptRowTestsAgreeWithCalcArrears(handler::Handler& h, runtime::FakeClock& clock, const std::string& a) {
  Forms forms{h};
  auto pay = [&](const std::string& tenancyID, const std::string& date, int cents) {
    const std::string description = "rent " + std::to_string(++forms.made);
    forms.post(handler::UITransactionCreate, a, "/app/transactions/new",
               {{"txn_date", date},
                {"description", description},
                {"amount", Forms::dollars(cents)},
                {"tenancy_id", tenancyID},
                {"confirm_duplicate", "1"}});
  };
  auto rise = [&](const std::string& prop, const std::string& from, int weekly) {
    http::Request r;
    r.method = "POST";
    r.path = "/api/v1/rent-schedule/" + prop;
    r.ctx.ownerID = a;
    r.ctx.locale = "en";
    r.body = "{\"effective_date\": \"" + from + "\", \"weekly_rent_cents\": " + std::to_string(weekly) + "}";
    r.headers.Set("Content-Type", "application/json");
    r.params.emplace_back("propertyID", prop);
    http::Response res;
    handler::CreateRentScheduleEntry(h, r, res);
    EXPECT_EQ(res.status, 201) << from << ": " << res.body;
  };
  // Today is 1 March 2026 in New Zealand: four weeks from Monday 2 February are due.
  const std::string exact = forms.let(a, "1 Exact St", "2026-02-02", 50000, "weekly").second;
  pay(exact, "2026-02-02", 200000);
  const std::string part = forms.let(a, "2 Part St", "2026-02-02", 50000, "weekly").second;
  pay(part, "2026-02-02", 150000);
  const std::string ahead = forms.let(a, "3 Ahead St", "2026-02-02", 80000, "fortnightly").second;
  pay(ahead, "2026-02-02", 320000);
  const std::string tracked =
      forms.let(a, "4 Tracked St", "2025-06-02", 45000, "weekly", {{"arrears_from", "2026-02-02"}}).second;
  pay(tracked, "2026-01-20", 900000);  // before the tracking start: does not count
  pay(tracked, "2026-02-03", 180000);
  const std::string future = forms.let(a, "5 Future St", "2026-04-06", 38000, "weekly").second;
  const std::string ended =
      forms.let(a, "6 Ended St", "2026-01-05", 40000, "weekly", {{"end_date", "2026-02-20"}}).second;
  const auto [rising, tRising] = forms.let(a, "7 Rising St", "2026-02-02", 30000, "weekly");
  pay(tRising, "2026-02-02", 120000);
  rise(rising, "2026-03-10", 90000);

  struct Kept {
    std::string id, end;
    arrears::KeptRowDates dates;
    std::string settled, latest, on, until;
    bool counts = false;
    std::int64_t arrearsCents = 0;
  };
  const runtime::TimePoint start = clock.Now();
  const auto check = [&](const std::string& when) {
    SCOPED_TRACE(when);
    const auto owed = handler::loadOwnerArrears(h, a);
    std::vector<Kept> rows;
    std::string today;
    std::vector<std::string> sqlMayOwe, sqlOwesNothing, sqlWithRent, sqlLacking;
    std::int64_t keptSum = -1, keptCount = -1;
    const auto every = jurisdiction::Todays::At(h.clock().Now(), handler::ownerJurisdiction(h, a));
    h.DB->WithOwnerRead(a, [&](store::Querier& q) {
      const auto todays = every.OwnPlaces(q);
      ASSERT_EQ(todays.Latest(), todays.Earliest());
      today = todays.Latest();
      auto r = q.Query(
          "SELECT w.tenancy_id::text, COALESCE(w.end_date::text, ''), COALESCE(w.settled_until::text, ''), "
          "COALESCE(w.latest_rent_date::text, ''), COALESCE(w.rent_positive, false), COALESCE(w.kept_on::text, ''), "
          "COALESCE(w.kept_until::text, ''), COALESCE(w.kept_counts, false), COALESCE(w.kept_arrears_cents, 0)::bigint "
          "FROM " +
              arrears::keptRowsSQL() + " WHERE w.owner_id = $1::uuid",
          {a});
      while (r.Next()) {
        Kept& k = rows.emplace_back();
        r.Scan(k.id, k.end, k.settled, k.latest, k.dates.rentPositive, k.on, k.until, k.counts, k.arrearsCents);
        k.id = store::NormalizeID(k.id);
      }
      const auto ids = [&](const std::string& where) {
        std::vector<std::string> out;
        auto r = q.Query("SELECT w.tenancy_id::text FROM " + arrears::keptRowsSQL() +
                             " WHERE w.owner_id = $1::uuid AND " + where,
                         {a, today});
        std::string id;
        while (r.Next()) {
          r.Scan(id);
          out.push_back(store::NormalizeID(id));
        }
        std::sort(out.begin(), out.end());
        return out;
      };
      sqlMayOwe = ids("(" + arrears::mayOweSQL(2, 2) + ")");
      sqlOwesNothing = ids("(" + arrears::owesNothingSQL(2, 2) + ")");
      sqlWithRent = ids("(" + arrears::settledWithRentSQL(2, 2) + ")");
      sqlLacking = ids(arrears::lacksKeptFigureSQL(2, 2));
      q.QueryRow(arrears::keptOwingSQL(false), {a, today, today}).Scan(keptSum, keptCount);
    });
    ASSERT_EQ(rows.size(), 7u);
    std::vector<std::string> mayOwe, owesNothing, withRent, lacking;
    std::int64_t heldSum = 0, heldCount = 0, owedSum = 0, owedCount = 0;
    bool everyFigureHolds = true;
    for (Kept& k : rows) {
      k.dates.settledUntil = k.settled;
      k.dates.latestRentDate = k.latest;
      const bool may = arrears::MayOwe(k.dates, today), holds = arrears::KeptFigureHolds(k.on, k.until, today);
      (may ? mayOwe : owesNothing).push_back(k.id);
      if (arrears::OwesNothingWithRent(k.dates, today)) withRent.push_back(k.id);
      if (!holds) lacking.push_back(k.id);
      const auto it = owed.find(k.id);
      const bool current = k.end.empty() || k.end.substr(0, 10) >= today;
      if (arrears::OwesNothingWithRent(k.dates, today) && current) {
        EXPECT_TRUE(it != owed.end()) << k.id << " settled with rent, but no rent in force";
        if (it != owed.end()) {
          EXPECT_EQ(it->second.ArrearsCents, 0) << k.id << " settled, but owes";
        }
      }
      if (!may && it != owed.end()) {
        EXPECT_EQ(it->second.ArrearsCents, 0) << k.id << " owes nothing, but owes";
      }
      if (holds) {
        EXPECT_EQ(k.counts, it != owed.end()) << k.id;
        EXPECT_EQ(k.arrearsCents, it == owed.end() ? 0 : it->second.ArrearsCents) << k.id;
        if (k.arrearsCents > 0) {
          heldSum += k.arrearsCents;
          ++heldCount;
        }
      } else {
        everyFigureHolds = false;
      }
    }
    for (const auto& [id, result] : owed)
      if (result.ArrearsCents > 0) {
        owedSum += result.ArrearsCents;
        ++owedCount;
      }
    for (auto* v : {&mayOwe, &owesNothing, &withRent, &lacking}) std::sort(v->begin(), v->end());
    EXPECT_EQ(sqlMayOwe, mayOwe);
    EXPECT_EQ(sqlOwesNothing, owesNothing);
    EXPECT_EQ(sqlWithRent, withRent);
    EXPECT_EQ(sqlLacking, lacking);
    EXPECT_EQ(keptSum, heldSum);
    EXPECT_EQ(keptCount, heldCount);
    if (everyFigureHolds) {
      EXPECT_EQ(keptSum, owedSum);
      EXPECT_EQ(keptCount, owedCount);
    }
  };
  // What CalcArrears gives on the first day, so that the cases are the ones named.
  {
    const auto owed = handler::loadOwnerArrears(h, a);
    const auto owes = [&](const std::string& id) {
      const auto it = owed.find(store::NormalizeID(id));
      return it == owed.end() ? std::int64_t{-1} : it->second.ArrearsCents;
    };
    EXPECT_EQ(owes(exact), 0);
    EXPECT_EQ(owes(part), 50000);
    EXPECT_EQ(owes(ahead), 0);
    EXPECT_EQ(owes(tracked), 0);
    EXPECT_EQ(owes(future), 0);
    EXPECT_EQ(owes(ended), -1);
    EXPECT_EQ(owes(tRising), 0);
  }
  for (int day = 0; day < 21; ++day) {
    clock.Set(start + std::chrono::days{day});
    check("day " + std::to_string(day));
    arrears::KeepFigures(*h.DB, h.clock().Now());
    check("day " + std::to_string(day) + ", figures kept");
    if (day == 0) {
      // Once kept, those paid up are known to owe nothing; the part-paid one, the one with a rise after
      // today and those that do not count today (no bound is kept for them) may owe.
      std::vector<std::string> may;
      h.DB->WithOwnerRead(a, [&](store::Querier& q) {
        auto r = q.Query("SELECT w.tenancy_id::text FROM " + arrears::keptRowsSQL() +
                             " WHERE w.owner_id = $1::uuid AND (" + arrears::mayOweSQL(2, 2) + ")",
                         {a, std::string("2026-03-01")});
        std::string id;
        while (r.Next()) {
          r.Scan(id);
          may.push_back(store::NormalizeID(id));
        }
      });
      std::sort(may.begin(), may.end());
      std::vector<std::string> want{store::NormalizeID(part), store::NormalizeID(tRising), store::NormalizeID(future),
                                    store::NormalizeID(ended)};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(may, want);
    }
    if (::testing::Test::HasFailure()) break;
  }
  clock.Set(start);
}

}  // namespace arrearswatchtest
