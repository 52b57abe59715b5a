// Tenants, the rent ledger and recharges seen from outside: the JSON API and pages behind the
// signed-in groups, with dates relative to today, and no owner reaching another's.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include <fmt/format.h>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;

namespace {

// The ledger tests give this value to the server as TALLOWBROOK_SECRET_KEY and to auth::SignToken,
// so the session cookies they sign themselves are accepted by the running server. Both sides must
// use the same value.
const std::string kRentSecret = "0a15473bdef6f62723b31bfdb08f520f7bcf1f301bab67860fa5b7d5138420d6";
const std::string kRentOwnerA = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kRentOwnerB = "2b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22";
// Owner A's property in the ledger test. The signed-out test puts the same id where a tenant's or
// a tenancy's would go, with no row behind it.
const std::string kProperty = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

// Runs SQL on the instance's own database file through a second connection while the server is up,
// waiting up to ten seconds for a lock. An ASSERT in here ends only this helper, not the test that
// called it.
void rentExec(const Instance& in, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // The message belongs to SQLite, so it is copied before sqlite3_free. It stays null on success,
  // which sqlite3_free accepts.
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  // Checked last because a failing ASSERT returns at once, which would leave the connection open
  // if it came before the close.
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// The value of the first Set-Cookie header for name, or "" when there is none. For "tb_csrf=abc;
// Path=/" the semicolon is at 11 and the name has 7 characters, so 11 - 7 - 1 = 3 characters are
// taken. Without a semicolon the count is huge and substr stops at the end of the header.
std::string rentSetCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

// Today plus days, in UTC ("YYYY-MM-DD"); a day either side of New Zealand's date is enough here.
std::string daysFromNow(int days) {
  // Flooring to whole days drops the time, so adding days is plain calendar arithmetic and
  // year_month_day carries it over month and year ends.
  auto d = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) + std::chrono::days{days};
  std::chrono::year_month_day ymd{d};
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// A text search, not a JSON parse: it returns the first string value under key, still escaped, and
// "" when the key is missing or its value is not a string. The 4 counts the two quotes around the
// key, the colon and the value's opening quote. The quote before the key keeps "id" from matching
// inside "property_id".
std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

}  // namespace

TEST(RentRoutes, SignedOutGetsNothing) {
  // Its database starts migrated: the test is about the running server.
  Instance in(Options{.migrated = true});
  in.Start();
  rentExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kRentOwnerA +
                   "', 'a@example.com', 'A', 'NZ')");
  // No tenant or property is in the database here, so a 401 rather than a 404 shows that the
  // session is checked before the row is looked up.
  for (std::string path : {std::string("/tenants"), "/tenants/" + kProperty, "/rent-schedule/" + kProperty})
    EXPECT_EQ(in.Get(path).status, 401) << path;
  for (std::string path :
       {std::string("/app/tenants"), "/app/tenancies/" + kProperty, "/app/tenancies/" + kProperty + "/rent-summary",
        "/app/tenancies/" + kProperty + "/recharges", "/app/tenancies/" + kProperty + "/rent-increase"}) {
    auto r = in.Get(path);
    EXPECT_EQ(r.status, 303) << path;
    // Only the start of the address is compared, so a query string after /login is allowed.
    EXPECT_EQ(r.Header("Location").rfind("/login", 0), 0u) << path;
  }
}

// Owner A builds a tenant, a tenancy, a rent row and a recharge, each step using the id the one
// before returned. Owner B then tries the same addresses, and the last reads are made as A again
// to see that B's attempts left no mark.
TEST(RentRoutes, TenantTenancyLedgerAndRecharges) {
  Options o;
  // Its database starts migrated: the test is about the running server.
  o.migrated = true;
  o.env["TALLOWBROOK_SECRET_KEY"] = kRentSecret;
  Instance in(o);
  in.Start();
  // Both owners are written straight to the table, so neither has registered or signed in. The
  // property is A's alone, which is what B's 404s below depend on.
  rentExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kRentOwnerA +
                   "', 'a@example.com', 'A', 'NZ'), ('" + kRentOwnerB +
                   "', 'b@example.com', 'B', 'NZ'); "
                   "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" +
                   kProperty + "', '" + kRentOwnerA + "', '1 Main St', 'Napier');");
  std::string csrf = rentSetCookie(in.Get("/login"), "tb_csrf");
  // A missing cookie comes back as "", so it fails here and not later as a refused form.
  ASSERT_EQ(csrf.size(), 64u);
  // The Cookie header of a signed-in owner, made without the sign-in form. The CSRF cookie is the
  // same for both owners, so the session token is all that differs between their requests.
  auto as = [&](const std::string& owner) {
    return "tb_session=" + auth::SignToken(owner, kRentSecret) + "; tb_csrf=" + csrf;
  };
  // These calls carry the CSRF token only in the cookie, while the form posts below repeat it as
  // the _csrf field.
  auto json = [&](const std::string& owner, const std::string& method, const std::string& path,
                  const std::string& body = "") {
    return in.Request(method, path, {{"Cookie", as(owner)}, {"Content-Type", "application/json"}}, body);
  };
  auto page = [&](const std::string& owner, const std::string& path) {
    return in.Request("GET", path, {{"Cookie", as(owner)}});
  };
  // The token is appended with "&", so a form with no fields of its own passes a filler such as
  // "x=1".
  auto post = [&](const std::string& owner, const std::string& path, const std::string& form) {
    return in.Request("POST", path, {{"Cookie", as(owner)}, {"Content-Type", "application/x-www-form-urlencoded"}},
                      form + "&_csrf=" + csrf);
  };

  // A tenant through the JSON API, a tenancy begun three weeks ago through the JSON API.
  auto tenant = json(kRentOwnerA, "POST", "/tenants", R"({"full_name":"<b>Ann","email":""})");
  ASSERT_EQ(tenant.status, 201) << tenant.body;
  EXPECT_NE(tenant.body.find("\\u003cb\\u003eAnn"), std::string::npos);
  const std::string tenantID = field(tenant.body, "id");
  auto tenancy = json(kRentOwnerA, "POST", "/tenancies",
                      R"({"property_id":")" + kProperty + R"(","tenant_id":")" + tenantID + R"(","start_date":")" +
                          daysFromNow(-21) + R"(","tenancy_type":"periodic"})");
  ASSERT_EQ(tenancy.status, 201) << tenancy.body;
  const std::string tenancyID = field(tenancy.body, "id");
  // $500.00 a week, in cents, from the day the tenancy starts, so no part of the three weeks is
  // without a rent.
  auto row = json(kRentOwnerA, "POST", "/rent-schedule/" + kProperty,
                  R"({"effective_date":")" + daysFromNow(-21) + R"(","weekly_rent_cents":50000})");
  ASSERT_EQ(row.status, 201) << row.body;
  EXPECT_EQ(json(kRentOwnerA, "GET", "/rent-schedule/" + kProperty + "/effective").status, 200);
  {
    // The API's reads answer while another connection holds the database's writer (a read that
    // began a write transaction would wait out the busy timeout and fail).
    sqlite3* held = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &held), SQLITE_OK);
    sqlite3_busy_timeout(held, 10000);
    ASSERT_EQ(sqlite3_exec(held, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(held);
    for (const std::string& path : {std::string("/tenants"), "/tenants/" + tenantID, "/tenancies/" + tenancyID,
                                    "/rent-schedule/" + kProperty, "/rent-schedule/" + kProperty + "/effective"}) {
      auto read = json(kRentOwnerA, "GET", path);
      EXPECT_EQ(read.status, 200) << path << " while the writer is held: " << read.body;
    }
    // The write lock has to be given up before the recharge is posted further down, since that
    // request needs the writer itself.
    sqlite3_exec(held, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(held);
  }
  // The tenancy still refers to this tenant, so the delete is refused as a conflict and the tenant
  // stays for the steps that follow.
  EXPECT_EQ(json(kRentOwnerA, "DELETE", "/tenants/" + tenantID).status, 409);

  auto overview = page(kRentOwnerA, "/app/tenancies/" + tenancyID);
  ASSERT_EQ(overview.status, 200) << overview.body;
  // Three weeks of rent have run and this test records no payment.
  EXPECT_NE(overview.body.find("In Arrears"), std::string::npos);
  EXPECT_EQ(page(kRentOwnerA, "/app/tenancies/" + tenancyID + "/summary").status, 200);
  EXPECT_EQ(page(kRentOwnerA, "/app/tenancies/" + tenancyID + "/rent-summary").status, 200);
  auto csv = page(kRentOwnerA, "/app/tenancies/" + tenancyID + "/rent-summary.csv");
  // A spreadsheet reads the file as UTF-8 by its byte-order mark.
  EXPECT_EQ(csv.body.rfind("\xEF\xBB\xBF"
                           "Due Date,Amount Due (NZD),",
                           0),
            0u)
      << csv.body;
  EXPECT_EQ(page(kRentOwnerA, "/app/tenancies/" + tenancyID + "/rent-increase").status, 200);
  EXPECT_EQ(page(kRentOwnerA, "/app/tenants").status, 200);
  EXPECT_EQ(page(kRentOwnerA, "/app/tenants/" + tenantID + "/edit").status, 200);

  auto made = post(kRentOwnerA, "/app/tenancies/" + tenancyID + "/recharges",
                   "period_start=" + daysFromNow(-30) + "&period_end=" + daysFromNow(-1) +
                       "&vendor=Watercare&bill_kind=&description=&amount=10.00");
  ASSERT_EQ(made.status, 303) << made.body;
  // The redirect's query string is cut off, leaving the recharge's bare path, to which "/paid" can
  // be added later. With no "?" the whole address is kept.
  const std::string recharge = made.Header("Location").substr(0, made.Header("Location").find('?'));
  EXPECT_EQ(page(kRentOwnerA, recharge).status, 200);

  // Owner B: 404 everywhere, nothing changed.
  for (std::string path :
       {"/app/tenancies/" + tenancyID, "/app/tenancies/" + tenancyID + "/rent-summary",
        "/app/tenancies/" + tenancyID + "/rent-summary.csv", "/app/tenancies/" + tenancyID + "/rent-increase",
        "/app/tenancies/" + tenancyID + "/recharges", recharge, "/app/tenants/" + tenantID + "/edit"})
    EXPECT_EQ(page(kRentOwnerB, path).status, 404) << path;
  EXPECT_EQ(json(kRentOwnerB, "GET", "/tenants/" + tenantID).status, 404);
  EXPECT_EQ(json(kRentOwnerB, "DELETE", "/tenants/" + tenantID).status, 404);
  // One cent is a marker that A's own schedule does not contain, so the last check can tell
  // whether B's row got in.
  EXPECT_EQ(json(kRentOwnerB, "POST", "/rent-schedule/" + kProperty,
                 R"({"effective_date":")" + daysFromNow(1) + R"(","weekly_rent_cents":1})")
                .status,
            404);
  EXPECT_EQ(post(kRentOwnerB, recharge + "/paid", "x=1").status, 404);
  EXPECT_EQ(post(kRentOwnerB, "/app/tenants/" + tenantID + "/deactivate", "x=1").status, 404);
  EXPECT_EQ(json(kRentOwnerA, "GET", "/tenants/" + tenantID).status, 200);
  // The comma after the 1 makes it the whole number; without it the search would also match any
  // amount that begins with 1.
  EXPECT_EQ(json(kRentOwnerA, "GET", "/rent-schedule/" + kProperty).body.find("\"weekly_rent_cents\":1,"),
            std::string::npos);
}

// Reports > Tenancy Summary's Expected is the rent reconciliation's for weekly, fortnightly and
// monthly tenancies with a rise in the year; the tenancy's chart shows a part payment; a monthly
// rent's bond cap is four weeks of its year. Everything is made through the forms and the JSON API.
TEST(RentRoutes, TenancySummaryExpectsTheLedgersRent) {
  Options o;
  o.migrated = true;
  o.env["TALLOWBROOK_SECRET_KEY"] = kRentSecret;
  Instance in(o);
  in.Start();
  rentExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kRentOwnerA +
                   "', 'a@example.com', 'A', 'NZ')");
  const std::string csrf = rentSetCookie(in.Get("/login"), "tb_csrf");
  ASSERT_EQ(csrf.size(), 64u);
  const std::string cookie = "tb_session=" + auth::SignToken(kRentOwnerA, kRentSecret) + "; tb_csrf=" + csrf;
  auto json = [&](const std::string& method, const std::string& path, const std::string& body = "") {
    return in.Request(method, path, {{"Cookie", cookie}, {"Content-Type", "application/json"}}, body);
  };
  auto post = [&](const std::string& path, const std::string& form) {
    return in.Request("POST", path, {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded"}},
                      form + "&_csrf=" + csrf);
  };
  auto page = [&](const std::string& path) { return in.Request("GET", path, {{"Cookie", cookie}}); };
  // The property's id by its first line, as the JSON API lists them (keys in order).
  auto propertyID = [&](const std::string& line1) {
    // address_line1 sorts before id, so the first "id" after the address belongs to the same
    // property. The 6 skips the text "id":" itself and 36 is the length of a UUID.
    const std::string list = json("GET", "/properties").body;
    const size_t at = list.find("\"address_line1\":\"" + line1 + "\"");
    if (at == std::string::npos) return std::string();
    const size_t id = list.find("\"id\":\"", at);
    return id == std::string::npos ? std::string() : list.substr(id + 6, 36);
  };
  // A tenancy at a new property, through the property, tenant and tenancy forms; its id.
  auto tenancy = [&](const std::string& line1, const std::string& start, const std::string& rent,
                     const std::string& frequency, const std::string& bond = "") {
    std::string typed = line1;
    // Only spaces are form-encoded ("21 Week St" becomes "21+Week+St"), so an address passed here
    // must not hold other characters that need encoding.
    for (char& c : typed)
      if (c == ' ') c = '+';
    auto made = post("/app/properties", "address_line1=" + typed + "&city=Napier&postcode=4110&country=NZ");
    EXPECT_EQ(made.status, 303) << made.body.substr(0, 300);
    const std::string property = propertyID(line1);
    EXPECT_EQ(property.size(), 36u) << line1;
    auto tenant = json("POST", "/tenants", R"({"full_name":"Tenant of )" + line1 + R"(","email":""})");
    EXPECT_EQ(tenant.status, 201) << tenant.body;
    // The weekly_rent field takes the rent of one period in dollars, whatever the frequency:
    // "2173.33" with monthly is a month's rent.
    auto created =
        post("/app/tenancies", "property_id=" + property + "&tenant_id=" + field(tenant.body, "id") +
                                   "&start_date=" + start + "&weekly_rent=" + rent + "&payment_frequency=" + frequency +
                                   "&tenancy_type=periodic&bond_amount=" + bond);
    EXPECT_EQ(created.status, 303) << created.body.substr(0, 300);
    const std::string list = json("GET", "/tenancies").body;
    // Each call makes its own property, so the property's id picks out one tenancy. Here id comes
    // before property_id in the object, hence the search backwards from the match.
    const size_t at = list.find("\"property_id\":\"" + property + "\"");
    const size_t id = at == std::string::npos ? std::string::npos : list.rfind("\"id\":\"", at);
    // The tenancy's id comes first, for payments, and the property's second, for rises. The first
    // is "" when the list does not show the tenancy.
    return std::pair{id == std::string::npos ? std::string() : list.substr(id + 6, 36), property};
  };
  // A rise recorded after the fact: it re-prices periods already due, so the request confirms it.
  auto rise = [&](const std::string& property, const std::string& date, const std::string& rent) {
    // rent is a ready-made piece of JSON, because a weekly rise sends weekly_rent_cents while the
    // others send rent_cents_per_period with a payment_frequency.
    auto r = json("POST", "/rent-schedule/" + property,
                  R"({"effective_date":")" + date + R"(",)" + rent + R"(,"confirm_reprice":true})");
    EXPECT_EQ(r.status, 201) << r.body;
  };
  auto pay = [&](const std::string& tenancyID, const std::string& date, const std::string& amount) {
    auto r = post("/app/transactions/new", "txn_date=" + date + "&description=Rent+" + tenancyID.substr(0, 8) +
                                               "&amount=" + amount + "&txn_type=CREDIT&tenancy_id=" + tenancyID);
    EXPECT_EQ(r.status, 303) << r.body.substr(0, 300);
  };

  const auto weekly = tenancy("21 Week St", daysFromNow(-360), "500", "weekly");
  // The rise comes 190 days after the start, which is 27 weeks and a day, or 13 fortnights and 8
  // days. It therefore falls inside a weekly and a fortnightly period, where the two reports could
  // most easily disagree. Rises are in cents, while the form's rent is in dollars.
  rise(weekly.second, daysFromNow(-170), R"("weekly_rent_cents":55000)");
  const auto fortnightly = tenancy("22 Fortnight St", daysFromNow(-360), "1000", "fortnightly");
  rise(fortnightly.second, daysFromNow(-170), R"("rent_cents_per_period":110000,"payment_frequency":"fortnightly")");
  const auto monthly = tenancy("23 Month St", daysFromNow(-360), "2173.33", "monthly");
  rise(monthly.second, daysFromNow(-170), R"("rent_cents_per_period":230000,"payment_frequency":"monthly")");
  pay(monthly.first, daysFromNow(-300), "2173.33");
  // One month's period due about three weeks ago, $1,000 of it paid, and a bond below its cap.
  const auto part = tenancy("24 Part St", daysFromNow(-20), "2173.33", "monthly", "1000");
  pay(part.first, daysFromNow(-19), "1000");
  // The helpers above return values and use EXPECT, which records a failure and carries on. This
  // stops the test before it compares reports built on incomplete data.
  ASSERT_FALSE(::testing::Test::HasFailure());

  const std::string report = page("/app/reports/tenancy").body;
  const std::string csv = page("/app/accounting/reconciliation.csv").body;
  for (const std::string address : {"21 Week St", "22 Fortnight St", "23 Month St", "24 Part St"}) {
    SCOPED_TRACE(address);
    // The tenant's name holds the address too, but the property column comes first, so the first
    // match is the right one. The search for a quote followed by a comma then passes over any
    // comma inside the quoted address, and the two skips drop the tenant and the status.
    const size_t line = csv.find(address);
    ASSERT_NE(line, std::string::npos) << csv;
    // "Property","Tenant",Status,Expected,...: the fourth field from the end of the address's quote.
    std::string rest = csv.substr(csv.find("\",", line) + 2);
    for (int skip = 0; skip < 2; ++skip) rest = rest.substr(rest.find(',') + 1);
    const std::string expected = rest.substr(0, rest.find(','));
    ASSERT_FALSE(expected.empty());
    // The report shows it as money: "$26,750" for "26750.00".
    std::string dollars = expected.substr(0, expected.find('.')), cents = expected.substr(expected.find('.') + 1);
    // Commas go in from the right, so an insertion never moves a position still to come: "26750"
    // gets one at 2 and the next, -1, ends the loop. The index is signed for that reason, and
    // "750" starts at 0 and gets none.
    for (int at = static_cast<int>(dollars.size()) - 3; at > 0; at -= 3) dollars.insert(static_cast<size_t>(at), ",");
    const std::string shown = "$" + dollars + (cents == "00" ? "" : "." + cents);
    const size_t row = report.find(address);
    ASSERT_NE(row, std::string::npos) << report;
    // The search ends with the address's own table row, so another tenancy's equal amount cannot
    // pass for this one. The angle brackets make the amount the element's whole text, so "$26,750"
    // does not match "$126,750".
    EXPECT_NE(report.substr(row, report.find("</tr>", row) - row).find(">" + shown + "<"), std::string::npos)
        << shown << " in " << report.substr(row, 600);
  }

  const std::string summary = page("/app/tenancies/" + part.first).body;
  const size_t chart = summary.find("id=\"rent-chart\"");
  ASSERT_NE(chart, std::string::npos);
  // The bond is $1,000 as well, so the part payment is looked for only in the stretch of page that
  // follows the chart's id.
  EXPECT_NE(summary.substr(chart, 6000).find(">$1,000</span>"), std::string::npos) << summary.substr(chart, 3000);
  // The cap spreads twelve months over 52 weeks: 2173.33 x 12 = 26,079.96, divided by 52 and times
  // 4 is 2,006.15. The bond of 1,000 is under it.
  EXPECT_NE(summary.find("is below the 4-week cap ($2,006.15)"), std::string::npos);
}
