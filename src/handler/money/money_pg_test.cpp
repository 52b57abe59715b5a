// The money area on PostgreSQL with row-level security, as the application role: expenses created,
// listed with their summary and older pages, changed and deleted by one owner; the other owner's
// ids answer 404 or "Property is required" and change nothing; an Australian property's
// depreciation schedule, capital works and land tax, saved and read back; mileage; the profit and
// loss report, the tax summary and the accountants' downloads, the reconciliation, the reports
// area, the JSON profit and loss, the market rent report and the rate-shock page and mortgage form
// with the same figures as on SQLite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <vector>

#include "handler/money/credit_labels_cases.h"
#include "handler/money/depreciation.h"
#include "handler/money/expense_form_pages_cases.h"
#include "handler/money/expenses.h"
#include "handler/money/market_rent_pages_cases.h"
#include "handler/money/market_report.h"
#include "handler/money/market_report_cases.h"
#include "handler/money/mileage.h"
#include "handler/money/mileage_pages_cases.h"
#include "handler/money/owner_pages_testing.h"
#include "handler/money/pnl.h"
#include "handler/money/rate_shock_pages_cases.h"
#include "handler/money/reconciliation.h"
#include "handler/money/reconciliation_kept_cases.h"
#include "handler/money/record_counts_kept_cases.h"
#include "handler/money/rent_in_force_kept_cases.h"
#include "handler/money/report_pages_cases.h"
#include "handler/money/reports.h"
#include "handler/money/tax_summary.h"
#include "handler/money/tenancy_report_zones_cases.h"
#include "http/spooled_body.h"
#include "http/url.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "templates/search_picker.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 2026-03-01 13:00 in New Zealand.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
// The two owners each database here is opened with. Tests that check separation write as one and
// then ask as the other.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Each test builds its own. The handler holds pointers to this object's store, config and clock,
// so a PG must stay where it was built and not be copied or moved. The clock is declared before
// the store that is given its address, so it is destroyed after it.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  // propA belongs to kA and propB to kB; the constructor inserts both, so each owner starts with
  // one property in Napier.
  std::string propA = runtime::New(), propB = runtime::New();

  PG() {
    // The store gets the same fake clock as the handler, so the two agree on the time.
    db = pgtest::OpenWithTwoOwners("money", kA, kB, &clock);
    for (auto [owner, prop, addr] : {std::tuple{kA, propA, "1 Main St"}, std::tuple{kB, propB, "2 Side Rd"}})
      db->WithOwner(owner, [&](store::Querier& q) {
        // Each insert runs in the scope of the owner it is for, as row-level security requires of
        // the application role.
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
               {prop, owner, addr});
      });
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "production";
  }
  // Runs a handler directly, without routing. The path in the target is therefore not matched, and
  // many tests pass "/x"; what a route would take from the path has to be given in params, under
  // the name the handler reads. Query values still come from the target.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      std::vector<std::pair<const char*, std::string>> params = {}, const std::string& body = "") {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.body = body;
    // The body is declared as a url-encoded form, so callers have to encode it themselves.
    if (!body.empty()) r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // A GET of fn's page as the owner, its body; the page must answer 200.
  moneytest::PageAs page(Fn fn) {
    // Captures this object by pointer, so the returned function must not be used after the PG is
    // gone.
    return [this, fn](const std::string& who, const std::string& target) {
      const http::Response r = call(fn, who, "GET", target);
      EXPECT_EQ(r.status, 200) << target;
      return r.body;
    };
  }
  // Reads one text value in the owner's scope, so queries cast their columns to text. Row-level
  // security applies: a count without a WHERE covers the rows that owner can see.
  std::string text(const std::string& owner, const std::string& sql, store::Args args) {
    std::string v;
    db->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  // The category is fixed to repairs. Description and amount are escaped here, so callers pass
  // plain text such as "$1,234.56"; extra is appended as it stands and must start with "&" and be
  // encoded already.
  static std::string form(const std::string& prop, const std::string& desc, const std::string& amount,
                          const std::string& date, const std::string& extra = "") {
    return "property_id=" + prop + "&category=repairs&description=" + http::QueryEscape(desc) +
           "&amount=" + http::QueryEscape(amount) + "&expense_date=" + date + extra;
  }
};

// Empty when the answer is not a redirect, so comparing it also fails for a form shown again or an
// error.
std::string location(const http::Response& r) { return r.headers.Get("Location"); }

}  // namespace

// Past a select's worth of properties the expense filter and form's property are searches with the
// chosen property alone: the owner's own, never another's.
TEST(MoneyOnPostgres, ExpensePropertySearchesPastASelectKeepToTheOwner) {
  PG f;
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // With 1 Main St already there, adding kPickerListMax properties takes the owner one past the
    // limit, which is what turns the select into a search.
    q.Exec(
        "INSERT INTO properties (owner_id, address_line1, city) SELECT $1::uuid, 'Extra ' || n::text || ' Road', "
        "'Napier' FROM generate_series(1, $2::int) AS n",
        {kA, static_cast<std::int64_t>(html::kPickerListMax)});
  });
  f.call(UIExpenseCreate, kA, "POST", "/app/expenses", {}, PG::form(f.propA, "Gutter", "12", "2026-02-10"));
  auto all = f.call(UIExpensesList, kA, "GET", "/app/expenses");
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_THAT(all.body, HasSubstr("/app/properties/search"));
  // Stands for the properties that weren't chosen: once the picker is a search, their addresses
  // must not be written into the page.
  EXPECT_THAT(all.body, Not(HasSubstr("Extra 7 Road")));
  auto mine = f.call(UIExpensesList, kA, "GET", "/app/expenses?property_id=" + f.propA);
  EXPECT_THAT(mine.body, HasSubstr("1 Main St, Napier"));
  EXPECT_THAT(mine.body, HasSubstr("1 expense(s)"));
  // A filter on the other owner's property neither names it nor is dropped: if it were ignored,
  // the owner's own "Gutter" expense would be listed.
  auto theirs = f.call(UIExpensesList, kA, "GET", "/app/expenses?property_id=" + f.propB);
  EXPECT_THAT(theirs.body, Not(HasSubstr("2 Side Rd")));
  EXPECT_THAT(theirs.body, Not(HasSubstr("Gutter")));
  // The form's property is a search too, its choice the owner's own.
  auto form = f.call(UIExpenseNew, kA, "GET", "/app/expenses/new?property_id=" + f.propA);
  EXPECT_THAT(form.body, Not(HasSubstr("Extra 7 Road")));
  EXPECT_THAT(form.body, HasSubstr("name=\"property_id\" value=\"" + f.propA + "\""));
  // The same for the form: an id from the query that isn't the owner's must not bring its address
  // along.
  auto foreign = f.call(UIExpenseNew, kA, "GET", "/app/expenses/new?property_id=" + f.propB);
  EXPECT_THAT(foreign.body, Not(HasSubstr("2 Side Rd")));
}

TEST(MoneyOnPostgres, ExpensesOfOneOwnerOnly) {
  PG f;
  // The amount is sent with its dollar sign and comma; the row read next holds 123456 cents, the
  // ticked GST box and the date as entered.
  EXPECT_EQ(location(f.call(UIExpenseCreate, kA, "POST", "/app/expenses", {},
                            PG::form(f.propA, "Gutter", "$1,234.56", "2026-02-10", "&gst_inclusive=on"))),
            "/app/expenses?flash=flash.expense_recorded");
  EXPECT_EQ(f.text(kA,
                   "SELECT amount_cents::text || ' ' || gst_inclusive::text || ' ' || expense_date::text FROM expenses",
                   {}),
            "123456 true 2026-02-10");
  const std::string id = f.text(kA, "SELECT id::text FROM expenses", {});
  // A date outside the years the ledger holds is refused with the field's message.
  for (const char* date : {"0001-01-01", "9999-12-31"}) {
    // The refused form is shown again with its message instead of redirecting. The count after the
    // loop shows that neither date was stored.
    auto far = f.call(UIExpenseCreate, kA, "POST", "/app/expenses", {}, PG::form(f.propA, "Far", "5", date));
    EXPECT_THAT(far.body, HasSubstr("Date: enter a date from the year 1678 to 2261.")) << date;
  }
  EXPECT_EQ(f.text(kA, "SELECT COUNT(*)::text FROM expenses", {}), "1");

  // B: A's property is not B's, A's expense is unknown; nothing changes.
  auto refused =
      f.call(UIExpenseCreate, kB, "POST", "/app/expenses", {}, PG::form(f.propA, "Sneaky", "1", "2026-02-10"));
  // A property in the form body that isn't the owner's is a field error, so the form comes back
  // with status 200. An expense id in the path that isn't the owner's is a 404, as the next calls
  // show.
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Property is required"));
  EXPECT_EQ(f.call(UIExpenseEdit, kB, "GET", "/x", {{"id", id}}).status, 404);
  // The form is filled in with B's own property, so that nothing but the expense id can be the
  // reason for the refusal.
  EXPECT_EQ(
      f.call(UIExpenseUpdate, kB, "POST", "/x", {{"id", id}}, PG::form(f.propB, "Mine", "1", "2026-02-10")).status,
      404);
  EXPECT_EQ(f.call(UIExpenseDelete, kB, "POST", "/x", {{"id", id}}).status, 404);
  auto theirs = f.call(UIExpensesList, kB, "GET", "/app/expenses");
  EXPECT_THAT(theirs.body, Not(HasSubstr("Gutter")));
  EXPECT_THAT(theirs.body, HasSubstr("No expenses recorded yet."));

  // A: more rows, the summary over all of them and an older page; then update and delete.
  for (int i = 0; i < 101; ++i)
    f.call(UIExpenseCreate, kA, "POST", "/app/expenses", {},
           PG::form(f.propA, "Tap " + std::to_string(i), "0.01", "2026-01-01"));
  // The range covers the first expense and the 101 small ones: 1,234.56 + 101 x 0.01 = 1,235.57
  // over 102 rows. The summary must count all of them although the page doesn't list them all.
  auto page = f.call(UIExpensesList, kA, "GET", "/app/expenses?from=2025-07-01&to=2026-06-30");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_THAT(page.body, HasSubstr("$1,235.57"));
  EXPECT_THAT(page.body, HasSubstr("102 expense(s)"));
  // Takes the link to older expenses from the page itself, up to its closing quote, and so also
  // checks that the link keeps the date range.
  const size_t at = page.body.find("/app/expenses?from=2025-07-01&amp;to=2026-06-30&amp;before=");
  ASSERT_NE(at, std::string::npos);
  std::string next = page.body.substr(at, page.body.find('"', at) - at);
  // In the HTML the link's ampersands are written "&amp;"; they are turned back as a browser
  // would, or the handler would read wrong parameter names.
  for (size_t p; (p = next.find("&amp;")) != std::string::npos;) next.replace(p, 5, "&");
  auto older = f.call(UIExpensesList, kA, "GET", next);
  ASSERT_EQ(older.status, 200) << older.body;
  size_t rows = 0;
  for (size_t p = 0; (p = older.body.find("data-href=", p)) != std::string::npos; ++p) ++rows;
  // A page holds 100 rows, so of 102 the older page has 2.
  EXPECT_EQ(rows, 2u);

  // The form leaves gst_inclusive out, as a browser does for an unticked box, and the update must
  // store that as false rather than keep the earlier true.
  EXPECT_EQ(location(f.call(UIExpenseUpdate, kA, "POST", "/x", {{"id", id}},
                            PG::form(f.propA, "Gutters", "99", "2026-02-11"))),
            "/app/expenses?flash=flash.expense_updated");
  EXPECT_EQ(f.text(kA,
                   "SELECT description || ' ' || amount_cents::text || ' ' || gst_inclusive::text FROM expenses "
                   "WHERE id = $1::uuid",
                   {id}),
            "Gutters 9900 false");
  EXPECT_EQ(location(f.call(UIExpenseDelete, kA, "POST", "/x", {{"id", id}})),
            "/app/expenses?flash=flash.expense_deleted");
  // The row is gone, so deleting it again is a 404 and not a second success.
  EXPECT_EQ(f.call(UIExpenseDelete, kA, "POST", "/x", {{"id", id}}).status, 404);
}

TEST(MoneyOnPostgres, DepreciationAndLandTaxOfOneOwnersProperty) {
  PG f;
  // A further property of kA in Australia, since the fixture's own ones are given no country or
  // state.
  const std::string au = runtime::New();
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
        "'7 Wattle St', 'Brisbane', 'AU', 'QLD')",
        {au, kA});
  });
  const std::string page = "/app/properties/" + au;
  EXPECT_EQ(location(f.call(UIDepreciationAssetCreate, kA, "POST", "/x", {{"id", au}},
                            "name=Carpet&purchase_date=2023-07-01&cost=%242%2C500.00&effective_life=10&method=DV")),
            page + "/depreciation?flash=flash.asset_added");
  // Saved twice with different rates. The second save must replace the first: the schedule below
  // shows 4.00%, and the table holds one row.
  for (const char* rate : {"2.50", "4.00"})
    EXPECT_EQ(location(
                  f.call(UICapitalWorksUpdate, kA, "POST", "/x", {{"id", au}},
                         "construction_date=2015-03-01&construction_cost=350000&deduction_rate=" + std::string(rate))),
              page + "/depreciation?flash=flash.capital_works_saved");
  // Assessment year 2025 is sent twice, first with 1,500,000 and last with 700,000, with 2023 in
  // between, so the page is checked for using the later figure and for its order of years.
  for (const char* form : {"assessment_year=2025&assessed_land_value=1500000",
                           "assessment_year=2023&assessed_land_value="
                           "%24450%2C000.00&tax_paid=1200&payment_date=2023-09-01",
                           "assessment_year=2025&assessed_land_value=700000"})
    EXPECT_EQ(location(f.call(UILandTaxUpdate, kA, "POST", "/x", {{"id", au}}, form)),
              page + "/land-tax?flash=flash.land_tax_saved");

  // The carpet is bought on the first day of a tax year for 2,500 with a ten-year life.
  // Diminishing value takes 20% a year: 500 in the first year, leaving 2,000, then 400 in the year
  // asked for. The capital works are 4% of 350,000 = 14,000.
  auto schedule = f.call(UIDepreciationPage, kA, "GET", "/x?year=2025", {{"id", au}});
  ASSERT_EQ(schedule.status, 200) << schedule.body;
  EXPECT_THAT(schedule.body, HasSubstr("$400"));
  EXPECT_THAT(schedule.body, HasSubstr("4.00% = $14,000"));
  EXPECT_EQ(f.text(kA, "SELECT COUNT(*)::text FROM au_capital_works", {}), "1");
  // The state is asked for in the query and differs from the property's own QLD; the estimate
  // expected is for the query's state.
  auto tax = f.call(UILandTaxPage, kA, "GET", "/x?state=VIC", {{"id", au}});
  ASSERT_EQ(tax.status, 200) << tax.body;
  EXPECT_THAT(tax.body, HasSubstr("data-testid=\"land-tax-estimate\">$1,100"));
  // Compares positions in the page: the newer year must be listed above the older, although 2023
  // was saved between the two saves of 2025.
  EXPECT_LT(tax.body.find(">2025<"), tax.body.find(">2023<"));
  EXPECT_EQ(f.text(kA,
                   "SELECT assessed_land_value_cents::text || ' ' || payment_date::text FROM au_land_tax WHERE "
                   "assessment_year = 2023",
                   {}),
            "45000000 2023-09-01");

  // The other owner reaches none of it.
  EXPECT_EQ(f.call(UIDepreciationPage, kB, "GET", "/x", {{"id", au}}).status, 404);
  EXPECT_EQ(f.call(UILandTaxPage, kB, "GET", "/x", {{"id", au}}).status, 404);
  EXPECT_EQ(
      f.call(UILandTaxUpdate, kB, "POST", "/x", {{"id", au}}, "assessment_year=2025&assessed_land_value=1").status,
      404);
  const std::string asset = f.text(kA, "SELECT id::text FROM au_depreciation_assets", {});
  // B's attempt names the right property and asset and still gets 404. A's delete right after it
  // succeeds, which shows the asset was still there.
  EXPECT_EQ(f.call(UIDepreciationAssetDelete, kB, "POST", "/x", {{"id", au}, {"assetId", asset}}).status, 404);
  EXPECT_EQ(location(f.call(UIDepreciationAssetDelete, kA, "POST", "/x", {{"id", au}, {"assetId", asset}})),
            page + "/depreciation?flash=flash.asset_deleted");
}

TEST(MoneyOnPostgres, MileageOfOneOwner) {
  PG f;
  // In a form body "+" stands for a blank, so this is " diesel ", which is stored without its
  // blanks.
  EXPECT_EQ(location(f.call(UIMileageVehicleTypeSave, kA, "POST", "/x", {}, "vehicle_type=+diesel+")),
            "/app/mileage?flash=flash.mileage_vehicle_saved");
  EXPECT_EQ(location(f.call(UIMileagePropertyKmSave, kA, "POST", "/x", {{"id", f.propA}}, "km=23")),
            "/app/mileage?flash=flash.mileage_km_saved");
  EXPECT_EQ(location(f.call(UIMileagePropertyKmSave, kA, "POST", "/x", {{"id", f.propA}}, "km=12.7")),
            "/app/mileage?flash=ERR%3Aflash.mileage_km_invalid");
  EXPECT_EQ(f.call(UIMileagePropertyKmSave, kB, "POST", "/x", {{"id", f.propA}}, "km=5").status, 404);
  // The first value decodes to bytes that are not valid UTF-8, the second is far over the field's
  // length and the third is plain text outside the choices. Each is sent to both posts.
  for (const std::string& bad : {std::string("Bad%FF%FE"), std::string(100'000, 'x'), std::string("castle")}) {
    EXPECT_EQ(location(f.call(UIMileageVehicleTypeSave, kA, "POST", "/x", {}, "vehicle_type=" + bad)),
              "/app/mileage?flash=ERR%3Aflash.mileage_vehicle_invalid");
    EXPECT_EQ(location(f.call(UIMileagePropertyKmSave, kA, "POST", "/x", {{"id", f.propA}}, "km=" + bad)),
              "/app/mileage?flash=ERR%3Aflash.mileage_km_invalid");
  }
  // Reads both saved values in one row after the refusals and B's attempt: still the 23 and the
  // diesel that were accepted.
  EXPECT_EQ(f.text(kA,
                   "SELECT km_from_base::text || ' ' || (SELECT vehicle_type FROM owners WHERE id = $2::uuid) "
                   "FROM properties WHERE id = $1::uuid",
                   {f.propA, kA}),
            "23 diesel");
  for (const char* date : {"2025-05-14", "2026-02-01", "2025-03-31"})
    f.db->WithOwner(kA, [&](store::Querier& q) {
      // These trips belong to no property, so the claim is shown to come from the owner's
      // transactions and not from the list of properties. The last of the three dates is the day
      // before the tax year and is left out.
      moneyseed::expense(q, kA, "", date, 5796, "vehicle_mileage", "Inspection visit",
                         "mileage:insp:" + runtime::New());
    });
  auto page = f.call(UIMileagePage, kA, "GET", "/app/mileage");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_THAT(page.body, HasSubstr("data-testid=\"mileage-claim\">$115.92<"));
  EXPECT_THAT(page.body, HasSubstr("data-testid=\"mileage-trips\">2<"));
  EXPECT_THAT(page.body, HasSubstr("$1.26 per km"));
  auto theirs = f.call(UIMileagePage, kB, "GET", "/app/mileage");
  // With no trips the sum falls back to zero, shown as "$0" and not as an empty figure.
  EXPECT_THAT(theirs.body, HasSubstr("data-testid=\"mileage-claim\">$0<"));
  EXPECT_THAT(theirs.body, Not(HasSubstr("1 Main St")));
}

TEST(MoneyOnPostgres, ProfitAndLossOfOneOwner) {
  PG f;
  // A's property: rates, a tenancy with matched credits in and after tax year 2025, an insurance
  // expense, completed maintenance and a bank payment booked as an expense.
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET city = 'Auckland', annual_rates_cents = 120000 WHERE id = $1::uuid", {f.propA});
    const std::string tenant = runtime::New(), tenancy = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Doe')", {tenant, kA});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2024-01-01')",
        {tenancy, kA, f.propA, tenant});
    // Tax year 2025 runs from 1 April 2024 to 31 March 2025, so the first credit is inside it and
    // the second, on 1 April 2025, is the first day of the next year and must not count.
    for (auto [date, cents] : {std::pair{"2024-06-01", 500000}, std::pair{"2025-04-01", 70000}}) {
      moneyseed::payment(q, kA, tenancy, date, cents, "RENT");
    }
    q.Exec(
        "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1::uuid, $2::uuid, 'insurance', 'Cover', 100000, '2024-05-01')",
        {kA, f.propA});
    q.Exec(
        "INSERT INTO maintenance_requests (owner_id, property_id, title, status, actual_cost_cents, completed_at) "
        "VALUES ($1::uuid, $2::uuid, 'Tap', 'completed', 99, '2024-08-01 02:00:00+00')",
        {kA, f.propA});
    // Money leaving the bank is negative; the report turns it into a cost of 50.00 and adds it to
    // the insurance entered by hand.
    moneyseed::expense(q, kA, f.propA, "2024-09-01", -5000, "insurance", "PAYMENT");
  });
  auto page = f.call(UIPnLReport, kA, "GET", "/app/accounting/pnl?year=2025");
  ASSERT_EQ(page.status, 200) << page.body;
  // Expenses 1,000 + 50 + 0.99 and the 1,200 rates estimate.
  EXPECT_THAT(page.body, HasSubstr("data-testid=\"pnl-income\">$5,000.00<"));
  EXPECT_THAT(page.body, HasSubstr("data-testid=\"pnl-expenses\">$2,250.99<"));
  // 5,000.00 - 2,250.99 = 2,749.01, and the tax shown is 33% of that, 907.17 after rounding.
  EXPECT_THAT(page.body, HasSubstr("text-green-700\" data-testid=\"pnl-net\">$2,749.01<"));
  EXPECT_THAT(page.body, HasSubstr("data-testid=\"pnl-tax\">$907.17<"));
  EXPECT_THAT(page.body, HasSubstr("Insurance</span><span class=\"font-medium text-gray-900\">$1,050.00<"));
  EXPECT_THAT(page.body, HasSubstr("Council Rates*"));

  auto theirs = f.call(UIPnLReport, kB, "GET", "/app/accounting/pnl?year=2025");
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  EXPECT_THAT(theirs.body, HasSubstr("2 Side Rd, Napier"));
  EXPECT_THAT(theirs.body, Not(HasSubstr("1 Main St")));
  // B's property is listed with zeros, so nothing of A's income or costs reached B's totals.
  EXPECT_THAT(theirs.body, HasSubstr("data-testid=\"pnl-income\">$0.00<"));
  EXPECT_THAT(theirs.body, HasSubstr("data-testid=\"pnl-expenses\">$0.00<"));

  // The CSV: the same expenses, the bank payment with the insurance entered by hand.
  auto file = f.call(UIPnLReportCSV, kA, "GET", "/app/accounting/pnl.csv?year=2025");
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.headers.Get("Content-Disposition"), "attachment; filename=\"tallowbrook-pnl-2025.csv\"");
  // The file starts with a UTF-8 byte order mark. Costs are negative here although the page shows
  // them as positive, and the address is quoted because it contains a comma.
  EXPECT_EQ(file.body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n"
            "\"1 Main St, Auckland\",Rental Income,5000.00,2025\n"
            "\"1 Main St, Auckland\",Insurance,-1050.00,2025\n"
            "\"1 Main St, Auckland\",Maintenance (completed jobs),-0.99,2025\n"
            "\"1 Main St, Auckland\",Council Rates (estimated),-1200.00,2025\n");
  // A property with no figures adds no lines to the file, so B gets the header alone, while the
  // page still lists the property.
  EXPECT_EQ(f.call(UIPnLReportCSV, kB, "GET", "/app/accounting/pnl.csv?year=2025").body,
            "\xEF\xBB\xBF"
            "Property,Category,Amount,Tax Year\n");
}

// A profit and loss file longer than a download holds in memory is sent from its temporary file,
// with the bytes its records make, in their order.
TEST(MoneyOnPostgres, ALongProfitAndLossFileIsSentFromDiskWithEveryRecordInOrder) {
  PG f;
  std::string want =
      "\xEF\xBB\xBF"
      "Property,Category,Amount,Tax Year\n";
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // The street number is padded to four digits so that sorting by address gives the order of
    // insertion, and each property has its own rates, so a lost, repeated or swapped line changes
    // the file. The fixture's 1 Main St has no rates and adds no line.
    for (int i = 1; i <= 1200; ++i) {
      const std::string line1 = fmt::format("{:04d} Kauri Road", i);
      q.Exec(
          "INSERT INTO properties (owner_id, address_line1, city, annual_rates_cents) "
          "VALUES ($1::uuid, $2, 'Wellington', $3)",
          {kA, line1, 100000 + i});
      // Builds the expected line in whole cents: for i = 1, 100001 cents become "-1000.01". i %
      // 100 is enough for the cents because 100000 is a whole number of dollars.
      want += fmt::format("\"{}, Wellington\",Council Rates (estimated),-{}.{:02d},2025\n", line1, (100000 + i) / 100,
                          i % 100);
    }
  });
  // A precondition of the test: if the limit were raised above this size the file would stay in
  // memory, and the checks below would say nothing about the one on disk.
  ASSERT_GT(want.size(), http::SpooledBody::kMemoryBytes);
  auto file = f.call(UIPnLReportCSV, kA, "GET", "/app/accounting/pnl.csv?year=2025");
  ASSERT_EQ(file.status, 200) << file.body;
  // The bytes are in the temporary file alone; the in-memory body must stay empty, and the size
  // must be known up front.
  EXPECT_TRUE(file.body.empty());
  ASSERT_NE(file.fileBody, nullptr) << "the file was held in memory";
  EXPECT_EQ(file.fileBody->size, want.size());
  // Compared as a plain condition, so that a mismatch doesn't print two files of this length.
  EXPECT_TRUE(http::ReadBody(file) == want);
}

TEST(MoneyOnPostgres, TaxSummaryAndDownloadsOfOneOwner) {
  PG f;
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET city = 'Auckland' WHERE id = $1::uuid", {f.propA});
    // 550 a week; the yearly figure expected on the page is 52 weeks of it, 28,600.
    moneyseed::rent(q, kA, f.propA, "2024-09-01", 55000);
    const std::string tenant = runtime::New(), tenancy = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ngaire & Co <x>')",
           {tenant, kA});
    // The tenancy starts halfway through the tax year: 1 April to 30 September 2024 is 183 days
    // empty.
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2024-10-01')",
        {tenancy, kA, f.propA, tenant});
    moneyseed::payment(q, kA, tenancy, "2024-11-05", 45050, "RENT J SMITH");
    q.Exec(
        "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1::uuid, $2::uuid, 'repairs', 'Fix tap', 15000, '2024-05-01')",
        {kA, f.propA});
    // 03:00 UTC is the afternoon of 31 March 2025 in New Zealand, the last day of the tax year, so
    // the job still counts.
    q.Exec(
        "INSERT INTO maintenance_requests (owner_id, property_id, title, status, actual_cost_cents, completed_at) "
        "VALUES ($1::uuid, $2::uuid, 'Tap', 'completed', 2500, '2025-03-31 03:00:00+00')",
        {kA, f.propA});
  });
  auto page = f.call(UITaxSummary, kA, "GET", "/app/accounting?year=2025");
  ASSERT_EQ(page.status, 200) << page.body;
  // The costs are the 150.00 repair and the 25.00 job, 175.00 together; 450.50 - 175.00 leaves the
  // net of 275.50.
  for (const char* want : {">$550/wk<", ">$28,600.00<", ">$450.50<", ">$175.00<", ">183 days<", "Total (1 property)",
                           "data-testid=\"tax-net\">$275.50<"})
    EXPECT_THAT(page.body, HasSubstr(want)) << want;
  auto theirs = f.call(UITaxSummary, kB, "GET", "/app/accounting?year=2025");
  ASSERT_EQ(theirs.status, 200) << theirs.body;
  EXPECT_THAT(theirs.body, HasSubstr("2 Side Rd, Napier"));
  // No tenancy at all, so the whole year counts as empty.
  EXPECT_THAT(theirs.body, HasSubstr(">365 days<"));
  EXPECT_THAT(theirs.body, Not(HasSubstr("Main St")));

  // 51 more properties for owner A (52 rows by address, 1 Main St first): 50 a page, the totals of all.
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // The numbers are padded to two digits so that they sort as text in counting order, after "1
    // Main St".
    q.Exec(
        "INSERT INTO properties (owner_id, address_line1, city) SELECT $1::uuid, 'Lot ' || lpad(n::text, 2, '0'), "
        "'Napier' FROM generate_series(1, 51) AS n",
        {kA});
  });
  // Page 1 holds 1 Main St and Lots 01 to 49, page 2 Lots 50 and 51. Page 3 is past the end and
  // shows the last page instead of an empty one.
  const struct {
    std::string path;
    size_t rows;
    std::string lastShown, hidden;
  } pages[] = {
      {"/app/accounting?year=2025", 50, "Lot 49", "Lot 50"},
      {"/app/accounting?year=2025&page=2", 2, "Lot 51", "Lot 49"},
      {"/app/accounting?year=2025&page=3", 2, "Lot 51", "Lot 49"},
  };
  for (const auto& c : pages) {
    auto res = f.call(UITaxSummary, kA, "GET", c.path);
    ASSERT_EQ(res.status, 200) << c.path << res.body;
    size_t rows = 0;
    // Counts the rows by their marker, moving on one character after each match so the same row
    // isn't found twice.
    for (size_t at = res.body.find("data-testid=\"tax-row\""); at != std::string::npos;
         at = res.body.find("data-testid=\"tax-row\"", at + 1))
      ++rows;
    EXPECT_EQ(rows, c.rows) << c.path;
    EXPECT_THAT(res.body, HasSubstr(c.lastShown + ", Napier<")) << c.path;
    EXPECT_THAT(res.body, Not(HasSubstr(c.hidden + ", Napier<"))) << c.path;
    // The one property with money is on page 1, so finding these totals on page 2 shows they are
    // worked over all 52 properties and not over the rows shown.
    for (const char* want : {"Total (52 properties)", ">$450.50<", "data-testid=\"tax-net\">$275.50<"})
      EXPECT_THAT(res.body, HasSubstr(want)) << c.path << want;
  }
  EXPECT_THAT(f.call(UITaxSummary, kB, "GET", "/app/accounting?year=2025&page=2").body, Not(HasSubstr("Lot ")));
  // A property the account manages for a landlord, with a cost of the year: its cost is the
  // landlord's, left out of the rows and of the totals.
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // The landlord contact on the property is what marks it as managed for someone else; it has to
    // exist before the property refers to it.
    const std::string contact = runtime::New(), managed = runtime::New();
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Lee')", {contact, kA});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) VALUES ($1::uuid, $2::uuid, "
        "'Managed Rd', 'Auckland', $3::uuid)",
        {managed, kA, contact});
    q.Exec(
        "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1::uuid, $2::uuid, 'repairs', 'Roof', 10000, '2024-06-01')",
        {kA, managed});
  });
  // The 100.00 for the roof would raise the costs to 275.00 and the count to 53 if the managed
  // property were included.
  for (const char* path : {"/app/accounting?year=2025", "/app/accounting?year=2025&page=2"}) {
    const std::string body = f.call(UITaxSummary, kA, "GET", path).body;
    for (const char* want :
         {"Total (52 properties)", "data-testid=\"tax-total-expenses\">$175.00<", "data-testid=\"tax-net\">$275.50<"})
      EXPECT_THAT(body, HasSubstr(want)) << path << want;
    EXPECT_THAT(body, Not(HasSubstr("Managed Rd"))) << path;
  }
  // The profit and loss leaves the managed property out too. Repairs are 150.00 here and not
  // 175.00, because completed jobs have a line of their own.
  const std::string pnl = f.call(UIPnLReportCSV, kA, "GET", "/app/accounting/pnl.csv?year=2025").body;
  EXPECT_THAT(pnl, HasSubstr("\"1 Main St, Auckland\",Repairs & Maintenance,-150.00,2025\n"));
  EXPECT_THAT(pnl, Not(HasSubstr("Managed Rd")));

  auto xero = f.call(UIExportXeroCSV, kA, "GET", "/app/accounting/export-xero.csv?year=2025");
  // The rent comes first and the costs after it, not in order of date. The tenant's name is
  // written as it is, since "&" and "<" need no escaping in CSV; the address is quoted for its
  // comma.
  EXPECT_EQ(xero.body,
            "\xEF\xBB\xBF"
            "Date,Amount,Payee,Description,Reference\n"
            "05/11/2024,450.50,Ngaire & Co <x>,RENT J SMITH,\"1 Main St, Auckland\"\n"
            "01/05/2024,-150.00,\"1 Main St, Auckland\",Fix tap,\"1 Main St, Auckland\"\n"
            "31/03/2025,-25.00,\"1 Main St, Auckland\",Tap,\"1 Main St, Auckland\"\n");  // the completed job
  EXPECT_EQ(f.call(UIExportXeroCSV, kB, "GET", "/app/accounting/export-xero.csv?year=2025").body,
            "\xEF\xBB\xBF"
            "Date,Amount,Payee,Description,Reference\n");
  auto ofx = f.call(UIExportMyobOFX, kA, "GET", "/app/accounting/export-myob.ofx?year=2025");
  // OFX is markup, so the same name must be escaped here, or its "<x>" would be read as a tag.
  EXPECT_THAT(ofx.body, HasSubstr("<NAME>Ngaire &amp; Co &lt;x&gt;\n"));
  EXPECT_THAT(f.call(UIExportMyobOFX, kB, "GET", "/app/accounting/export-myob.ofx?year=2025").body,
              Not(HasSubstr("<STMTTRN>")));
  auto acc = f.call(UIExportAccountantCSV, kA, "GET", "/app/accounting/export-accountant.csv?year=2025");
  // Months let and months empty: a tenancy from 1 October gives 6 and 6, and B's property without
  // one gives 0 and 12.
  EXPECT_THAT(acc.body, HasSubstr("\"1 Main St, Auckland\",6,6\n"));
  // The repair and the completed job are one line for the accountant: 150.00 + 25.00.
  EXPECT_THAT(acc.body, HasSubstr("Gross rents,450.50\nRepairs and maintenance,-175.00\n"));
  auto accB = f.call(UIExportAccountantCSV, kB, "GET", "/app/accounting/export-accountant.csv?year=2025");
  EXPECT_THAT(accB.body, HasSubstr("\"2 Side Rd, Napier\",0,12\n"));
  EXPECT_THAT(accB.body, Not(HasSubstr("Main St")));
}

TEST(MoneyOnPostgres, XeroCSVLabelsEachCreditByItsTenancyAsItIsNow) {
  PG f;
  // The data and the checks come from the shared case; this test supplies the handler on
  // PostgreSQL and the two owners.
  creditlabelstest::RunCreditLabels(f.h, kA, kB);
}

// The reconciliation page read from the kept report under row-level security equals the report
// worked afresh after each kind of write.
TEST(MoneyOnPostgres, ReconciliationKeptEqualsWorkedAfterEachWrite) {
  PG f;
  recontest::CheckKeptReconciliation(f.h, f.clock, kA, kB);
}

// A report's keeping taken in steps under its claim leaves the page right wherever it stops, one
// keeping at a time, under row-level security.
TEST(MoneyOnPostgres, ReconciliationKeptInStepsOneKeepingAtATime) {
  PG f;
  recontest::CheckKeepingInSteps(f.h, f.clock, kA);
}

// Saves that change nothing the report is worked from keep it in use; saves that change a value it
// reads have it worked again.
TEST(MoneyOnPostgres, ReconciliationKeptThroughSavesThatChangeNothingItReads) {
  PG f;
  recontest::CheckSavesThatChangeNothingReadKeepTheReport(f.h, kA);
}

// The accounting page's expected rent from the owner's kept changes equals the figure worked afresh
// from every schedule row after each kind of write to the schedule.
TEST(MoneyOnPostgres, ExpectedRentKeptEqualsWorkedAfterEachWrite) {
  PG f;
  rentkepttest::CheckKeptAnnualRent(f.h, kA, kB);
}

// The owner's kept counts of properties and tenancies, which the property and tenancy reports page
// through, equal the rows counted afresh after each kind of write.
TEST(MoneyOnPostgres, RecordCountsKeptEqualCountedAfterEachWrite) {
  PG f;
  recordcounttest::CheckKeptRecordCounts(f.h, kA, kB);
}

// An open tenancy's expected and received rent run to its own property's today, not the account's.
TEST(MoneyOnPostgres, TenancyRentRunsToItsPropertysToday) {
  PG f;
  tenancyreportzonestest::RunTenancyReportZones(f.h, f.clock, kB);
}

// Each property's rent in force and this year's income are read on its own property's today.
TEST(MoneyOnPostgres, PropertyRentAndYearOnItsPropertysToday) {
  PG f;
  tenancyreportzonestest::RunPropertyReportZones(f.h, f.clock, kB);
}

// Each tenancy's own tenant first, then its co-tenants by name (one of them beside two tenancies), on
// the cards and in the CSV alike, worked afresh and read back from the kept report.
TEST(MoneyOnPostgres, ReconciliationNamesOwnTenantThenCoTenantsByName) {
  PG f;  // today is 2026-03-01 in New Zealand
  struct Case {
    const char *line1, *own;
    std::vector<std::string> coTenants;  // as added
    const char* shown;
  };
  // The first tenancy's co-tenants are added in reverse order of name, so showing them as added
  // would fail. "Ann Co" is beside two tenancies, and the last tenancy has no co-tenant at all.
  const std::vector<Case> cases{{"1 Main St", "Mia Own", {"Zed Co", "Ann Co"}, "Mia Own, Ann Co, Zed Co"},
                                {"2 Next St", "Bob Solo", {"Ann Co"}, "Bob Solo, Ann Co"},
                                {"3 Last St", "Cy Alone", {}, "Cy Alone"}};
  f.db->WithOwner(kA, [&](store::Querier& q) {
    std::map<std::string, std::string> coTenant;  // name -> id: the same person beside both tenancies
    const auto tenant = [&](const std::string& name) {
      const std::string id = runtime::New();
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {id, kA, name});
      return id;
    };
    for (const auto& c : cases) {
      const std::string p = runtime::New(), tn = runtime::New();
      // The first case shares its street with the fixture's property, but this one is in Auckland
      // and the fixture's is in Napier without a tenancy, so the two don't mix in the report.
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Auckland')",
             {p, kA, c.line1});
      moneyseed::rent(q, kA, p, "2026-02-08", 50000);
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::uuid, '2026-02-08')",
          {tn, kA, p, tenant(c.own)});
      for (const auto& name : c.coTenants) {
        // A name seen for the first time gets a new tenant; a repeated one reuses the stored id,
        // so the second tenancy links to the same person and not to a namesake.
        auto [it, fresh] = coTenant.try_emplace(name);
        if (fresh) it->second = tenant(name);
        q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
               {tn, it->second, kA});
      }
    }
  });
  std::string want =
      "\xEF\xBB\xBF"
      "Property,Tenant,Status,Expected,Received,Difference\n";
  // From 8 February to 1 March is 21 days, three weeks at 500.00, and nothing has been paid, so
  // each line is short by 1,500.00. The names are quoted only where there are several, because of
  // the commas between them.
  for (const auto& c : cases)
    want += fmt::format("\"{}, Auckland\",{},Short,1500.00,0.00,-1500.00\n", c.line1,
                        c.coTenants.empty() ? std::string(c.shown) : "\"" + std::string(c.shown) + "\"");
  // The order matters: the first pass reads the report before the test keeps one, the second
  // after. Both must give the same file and the same names.
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "worked");
    if (kept) {
      // Asserted, because if nothing were kept the second pass would only repeat the first.
      ASSERT_TRUE(keepReconciliationReport(f.h, kA));
    }
    EXPECT_EQ(f.call(UIBankReconciliationCSV, kA, "GET", "/app/accounting/reconciliation.csv").body, want);
    const std::string page = f.call(UIBankReconciliation, kA, "GET", "/app/accounting/reconciliation").body;
    for (const auto& c : cases) EXPECT_THAT(page, HasSubstr(c.shown)) << c.shown;
  }
}

TEST(MoneyOnPostgres, ReconciliationAndReportsOfOneOwner) {
  PG f;  // today is 2026-03-01 in New Zealand
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec(
        "UPDATE properties SET city = 'Auckland', estimated_value_cents = 65000000, territorial_authority = 'Auckland', "
        "bedrooms = 3 WHERE id = $1::uuid",
        {f.propA});
    moneyseed::rent(q, kA, f.propA, "2026-02-08", 50000);
    const std::string tenant = runtime::New(), tenancy = runtime::New();
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Doe')", {tenant, kA});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2026-02-08')",
        {tenancy, kA, f.propA, tenant});
    // Two full weeks and one of 300: 1,300 received against three weeks at 500, so 200 is missing.
    for (auto [date, cents] : {std::pair{"2026-02-08", 50000}, {"2026-02-15", 50000}, {"2026-02-22", 30000}}) {
      moneyseed::payment(q, kA, tenancy, date, cents, "RENT");
    }
    q.Exec(
        "INSERT INTO expenses (owner_id, property_id, category, description, amount_cents, expense_date) "
        "VALUES ($1::uuid, $2::uuid, 'repairs', 'Tap', 10000, '2026-02-20')",
        {kA, f.propA});
  });
  auto csv = f.call(UIBankReconciliationCSV, kA, "GET", "/app/accounting/reconciliation.csv");
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF"
            "Property,Tenant,Status,Expected,Received,Difference\n"
            "\"1 Main St, Auckland\",Jane Doe,Short,1500.00,1300.00,-200.00\n");
  auto recon = f.call(UIBankReconciliation, kA, "GET", "/app/accounting/reconciliation");
  // The first two weeks are covered, so the oldest week not fully paid is the one from 22
  // February, 7 days before today.
  EXPECT_THAT(recon.body, HasSubstr("7 days late"));
  EXPECT_EQ(f.call(UIBankReconciliationCSV, kB, "GET", "/app/accounting/reconciliation.csv").body,
            "\xEF\xBB\xBF"
            "Property,Tenant,Status,Expected,Received,Difference\n");

  auto json = f.call(GetPLReport, kA, "GET", "/reports/pl?year=2026");
  // Compared as a whole, which fixes the order of the fields, the amounts in cents and the newline
  // at the end. The three credits and the expense fall in one month and make one row.
  EXPECT_EQ(
      json.body,
      "{\"year\":2026,\"rows\":[{\"property_id\":\"" + f.propA +
          "\",\"address_line1\":\"1 Main St\",\"month\":\"2026-02\",\"income_cents\":130000,"
          "\"expense_cents\":10000,\"payments\":3}],\"total_income_cents\":130000,\"total_expense_cents\":10000}\n");
  EXPECT_THAT(f.call(GetPLReport, kB, "GET", "/reports/pl?year=2026").body, HasSubstr("\"rows\":[]"));
  auto overview = f.call(UIReportsPage, kA, "GET", "/app/reports?year=2026");
  // 1,300 received less the 100 expense.
  EXPECT_THAT(overview.body, HasSubstr("data-testid=\"reports-net\">$1,200<"));
  auto prop = f.call(UIReportsPropertyPage, kA, "GET", "/app/reports/property");
  // The yearly rent over the estimated value: 500 x 52 = 26,000 on 650,000 is 4%.
  EXPECT_THAT(prop.body, HasSubstr("4.00%"));
  auto ten = f.call(UIReportsTenancyPage, kA, "GET", "/app/reports/tenancy");
  EXPECT_THAT(ten.body, HasSubstr(">$1,300<"));
  EXPECT_THAT(f.call(UIReportsTenancyPage, kB, "GET", "/app/reports/tenancy").body, HasSubstr("No tenancies found."));
  auto market = f.call(UIMarketRentPage, kA, "GET", "/app/reports/market-rent");
  // The rent of 500 is set against the median for the property's area and bedrooms, which is why
  // both were filled in above; the figure shown means a median of 700 a week.
  EXPECT_THAT(market.body, HasSubstr("-$200/wk vs median"));
  EXPECT_THAT(f.call(UIMarketRentPage, kB, "GET", "/app/reports/market-rent").body, Not(HasSubstr("Main St")));
}

TEST(MoneyOnPostgres, ExpenseFormsPickManyPropertiesBySearch) {
  PG f;
  // The adapters give the shared case its statements and single-number reads in the scope of
  // whichever owner it names, so row-level security applies to its setup as well.
  moneytest::ExpenseFormsPickPropertiesBySearch(f.h, kA, kB, moneytest::ExecIn(*f.db), moneytest::NumberIn(*f.db));
}

TEST(MoneyOnPostgres, ReportPagesFollowTheLedger) {
  PG f;  // today is 2026-03-01 in New Zealand
  // The case opens several report pages, so the function given to it takes the page's handler as
  // well as the owner and target.
  moneytest::ReportPagesFollowTheLedger(kA, kB, moneytest::ExecIn(*f.db), moneytest::ScopeIn(*f.db),
                                        moneytest::NumberIn(*f.db),
                                        [&](moneytest::PageFn fn, const std::string& who, const std::string& target) {
                                          const http::Response r = f.call(fn, who, "GET", target);
                                          EXPECT_EQ(r.status, 200) << target;
                                          return r.body;
                                        });
}

TEST(MoneyOnPostgres, MarketRentInForcePerProperty) {
  PG f;  // today is 2026-03-01 in New Zealand
  // This case reads a single page, so its function needs nothing but the owner; the handler and
  // target are fixed here.
  moneytest::MarketRentInForcePerProperty(kA, kB, moneytest::ExecIn(*f.db), moneytest::ScopeIn(*f.db),
                                          [&](const std::string& who) {
                                            const http::Response r =
                                                f.call(UIMarketRentPage, who, "GET", "/app/reports/market-rent");
                                            EXPECT_EQ(r.status, 200);
                                            return r.body;
                                          });
}

TEST(MoneyOnPostgres, RateShockOfOneOwner) {
  PG f;
  const auto save = [&](const std::string& owner, const std::string& prop, const std::string& body) {
    // This handler reads its path value as "propertyID", not "id" as the expense and mileage
    // handlers do.
    return f.call(UIRateShockSaveMortgage, owner, "POST", "/app/accounting/rate-shock/" + prop + "/mortgage",
                  {{"propertyID", prop}}, body);
  };
  // The balance is sent as "$450,000" and the rate as "6.79%"; they are stored as 45000000 cents
  // and 679 hundredths of a percent, as the row read below shows.
  auto ok = save(kA, f.propA, "balance=%24450%2C000&rate=6.79%25&fixed_until=2027-06-30&interest_only=1");
  EXPECT_THAT(location(ok), HasSubstr("flash=flash.rateshock_saved"));
  auto bad = save(kA, f.propA, "balance=450000&rate=abc");
  // The colon stands unescaped in this redirect, whereas the mileage page's has it as "%3A".
  EXPECT_THAT(location(bad), HasSubstr("flash=ERR:flash.rateshock_invalid"));
  EXPECT_EQ(save(kB, f.propA, "balance=1&rate=5").status, 404);
  // Read after a refused form and another owner's attempt, so it also shows that neither of them
  // changed the mortgage.
  EXPECT_EQ(f.text(kA,
                   "SELECT mortgage_rate_bps::text || ' ' || mortgage_balance_cents::text || ' ' || "
                   "mortgage_fixed_until::text FROM properties WHERE id = $1::uuid",
                   {f.propA}),
            "679 45000000 2027-06-30");
  auto page = f.call(UIRateShockPage, kA, "GET", "/app/accounting/rate-shock?scenario=7.5");
  ASSERT_EQ(page.status, 200) << page.body;
  // Interest for a year on 450,000: at 6.79% it is 30,555 and at the scenario's 7.5% it is 33,750.
  // No rent is recorded, so the present cash flow is the interest alone, -30,555. The ticked box
  // is the saved interest-only choice.
  for (const char* want :
       {"$30,555", "-$30,555", "$33,750", "fixed until 2027-06-30", "value=\"2027-06-30\"", " checked"})
    EXPECT_THAT(page.body, HasSubstr(want)) << want;
  EXPECT_THAT(f.call(UIRateShockPage, kB, "GET", "/app/accounting/rate-shock").body, Not(HasSubstr("Main St")));
}

TEST(MoneyOnPostgres, RateShockPagesOfPropertiesWithThePortfolioSummedOverAll) {
  PG f;
  // The page function comes from the fixture and checks for status 200 itself; the save function
  // hands back the redirect's address, which the case compares.
  moneytest::RateShockPagesCoverThePortfolio(
      kA, kB, moneytest::ExecIn(*f.db), moneytest::ScopeIn(*f.db), moneytest::NumberIn(*f.db), f.page(UIRateShockPage),
      [&](const std::string& who, const std::string& id, const std::string& body) {
        return location(f.call(UIRateShockSaveMortgage, who, "POST", "/app/accounting/rate-shock/" + id + "/mortgage",
                               {{"propertyID", id}}, body));
      });
}

TEST(MoneyOnPostgres, MileagePagesOfPropertiesWithTheYearsClaimOverEveryTrip) {
  PG f;
  // The same case as in the SQLite test. It relies on the fixture's clock standing at 1 March 2026
  // in New Zealand, which puts its May 2025 trips inside the tax year, and it counts the
  // properties the owner already has, so the fixture's own one doesn't upset the paging.
  moneytest::MileagePagesCoverEveryTrip(kA, kB, moneytest::ExecIn(*f.db), moneytest::ScopeIn(*f.db),
                                        moneytest::NumberIn(*f.db), f.page(UIMileagePage),
                                        [&](const std::string& who, const std::string& id, const std::string& body) {
                                          return location(f.call(UIMileagePropertyKmSave, who, "POST",
                                                                 "/app/mileage/property/" + id, {{"id", id}}, body));
                                        });
}

TEST(MoneyOnPostgres, MarketRentPagesOfProperties) {
  PG f;
  // No save function is passed, as this case is given nothing but reads of the page, statements
  // and counts.
  moneytest::MarketRentPagesOfProperties(kA, kB, moneytest::ExecIn(*f.db), moneytest::ScopeIn(*f.db),
                                         moneytest::NumberIn(*f.db), f.page(UIMarketRentPage));
}

}  // namespace handler
