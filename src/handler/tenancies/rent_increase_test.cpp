// The rent increase wizard on a fixed clock: earliest dates per jurisdiction, the new rent read by
// the house money reader, and when a post gets a letter.
#include "handler/tenancies/rent_increase.h"

#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "ledger/money_seed_testing.h"

using namespace handler;

namespace {

// 2025-03-04 23:30 UTC: 5 March 2025 in New Zealand.
const runtime::TimePoint kWizardNow =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{23} + std::chrono::minutes{30};

// Fixes the clock on top of the shared fixture, so each expected date can be worked out by hand; a
// test may set another time before it loads.
struct W : tenancytest::Fixture {
  std::string lastProperty;  // of the latest tenancy()
  W() { clock.Set(kWizardNow); }
  std::string tenancy(const std::string& country, const std::string& state,
                      std::vector<std::pair<std::string, int>> rows) {
    // Each call makes a new property, so the rent rows of one tenancy can't affect the dates of
    // another in the same test. An empty rows list leaves the schedule empty for the caller to
    // fill.
    std::string prop = property(owner, "1 Main St", country, state), ann = tenant("Ann"), id = runtime::New();
    lastProperty = prop;
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1,$2,$3,$4,'2023-01-01')",
        {id, owner, prop, ann});
    t.db().WithOwner(owner, [&](store::Querier& q) {
      for (const auto& [date, cents] : rows) moneyseed::rent(q, owner, prop, date, cents);
    });
    return id;
  }
  // Fields decide the method: none makes a GET, any makes a POST. The loader is called directly,
  // so a store::NotFound would reach the test instead of becoming a 404.
  html::RentIncreaseData load(const std::string& id, tenancytest::Fields fields = {}) {
    auto req = tenancytest::request(owner, fields.size() ? "POST" : "GET", "/app/tenancies/" + id + "/rent-increase",
                                    fields, {{"id", id}});
    return loadRentIncreaseData(h, req, owner, id);
  }
};

}  // namespace

TEST(RentIncreaseWizard, EarliestDatesFollowThePropertysJurisdiction) {
  W w;
  // The later of two dates wins. From 5 March 2025, 60 days' notice ends on 4 May; a last rise on
  // 10 June 2024 pushes that to 10 June 2025, while one on 15 January 2024 no longer matters. The
  // ACT case lands 56 days after the notice.
  struct Case {
    std::string country, state;
    std::vector<std::pair<std::string, int>> rows;
    runtime::TimePoint now;
    const char* notice;
    const char* effective;
  } cases[] = {
      {"NZ", "", {{"2024-06-10", 52000}}, kWizardNow, "2025-03-05", "2025-06-10"},
      {"NZ", "", {{"2024-01-15", 52000}}, kWizardNow, "2025-03-05", "2025-05-04"},
      {"AU",
       "WA",
       {{"2024-08-31", 52000}},
       std::chrono::sys_days{std::chrono::year{2024} / 12 / 20},
       "2024-12-20",
       "2025-08-31"},  // Western Australia: 12 months from the last rise
      {"AU", "ACT", {{"2023-01-01", 52000}}, kWizardNow, "2025-03-05", "2025-04-30"},
  };
  for (const auto& c : cases) {
    // Must come before the load, which takes today from this clock.
    w.clock.Set(c.now);
    auto d = w.load(w.tenancy(c.country, c.state, c.rows));
    EXPECT_EQ(d.EarliestNoticeDate, c.notice) << c.state;
    EXPECT_EQ(d.EarliestEffectiveDate, c.effective) << c.state;
    EXPECT_EQ(d.RentCapWarning.empty(), c.state != "ACT") << c.state;
  }
}

TEST(RentIncreaseWizard, NewRentAndLetter) {
  W w;
  // The current rent is the row in force today; a future row is the last change.
  std::string id = w.tenancy("NZ", "", {{"2024-01-15", 50000}, {"2025-09-01", 52000}});
  auto get = w.load(id);
  EXPECT_EQ(get.CurrentRentCents, 50000);
  EXPECT_EQ(get.LastIncreaseDate, "2025-09-01");
  // Twelve months from the future row of 2025-09-01, not from the rent in force.
  EXPECT_EQ(get.EarliestEffectiveDate, "2026-09-01");
  EXPECT_FALSE(get.ShowLetter);

  std::string plain = w.tenancy("NZ", "", {{"2024-01-15", 50000}});
  // For this tenancy the earliest increase is 2025-05-04, so the rows sit on both sides of that
  // day. "1.005" is below the current rent, where any date would do, so its refusal can only come
  // from the amount.
  struct Case {
    const char* rent;
    const char* date;
    bool letter;
    long long cents;
  } cases[] = {
      {"2.12", "2025-01-01", true, 212},  // a decrease may take effect on any date
      {"1.005", "2025-01-01", false, 0},   {"650.5", "2025-06-10", true, 65050},
      {"$600", "2025-05-04", true, 60000}, {" 1,200 ", "2025-05-04", true, 120000},
      {"500", "2025-05-04", true, 50000},  // the same rent counts as an increase
      {"1e3", "2025-06-10", false, 0},     {"0", "2025-06-10", false, 0},
      {"1,20", "2025-06-10", false, 0},    {"-5", "2025-06-10", false, 0},
      {"600", "10/06/2025", false, 0},     {"600", "2025-05-03", false, 0},
      {"500", "2025-05-03", false, 0},
  };
  for (const auto& c : cases) {
    auto d = w.load(plain, {{"new_weekly_rent", c.rent}, {"effective_date", c.date}});
    EXPECT_EQ(d.ShowLetter, c.letter) << c.rent << " " << c.date;
    // Cents are compared only where a letter is due. The loader sets NewRentCents before it tests
    // the date, so "600" for 2025-05-03 leaves 60000 there although the table says 0.
    if (c.letter) {
      EXPECT_EQ(d.NewRentCents, c.cents) << c.rent;
    }
    EXPECT_EQ(d.NewRentStr, c.rent);
  }
  // The post has no service fields, so the notice counts as received today, 5 March; dates in the
  // message are day first.
  auto early = w.load(plain, {{"new_weekly_rent", "600"}, {"effective_date", "2025-05-03"}});
  EXPECT_EQ(early.ErrMsg,
            "Served this way, the notice is received on 05/03/2025: an increase can take effect on "
            "04/05/2025 at the earliest.");

  // Goes through the handler to check the rendered page: 450 against 500 is a decrease of $50,
  // allowed five days ahead with no 60-day wait.
  auto req = tenancytest::request(w.owner, "POST", "/", {{"new_weekly_rent", "450"}, {"effective_date", "2025-03-10"}},
                                  {{"id", plain}});
  http::Response res;
  UIRentIncreaseWizard(w.h, req, res);
  ASSERT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("Notice of Rent Reduction"), std::string::npos);
  EXPECT_NE(res.body.find("$50 per week less"), std::string::npos);
  EXPECT_NE(res.body.find("10 March 2025"), std::string::npos);
  // The day the notice is served; "10 March 2025" does not contain this text, so the effective
  // date can't satisfy the check.
  EXPECT_NE(res.body.find("5 March 2025"), std::string::npos);
  EXPECT_NE(res.body.find("The notice requirement (60 days) and the rule of at most one increase once every 12 months"),
            std::string::npos);

  auto increase = tenancytest::request(w.owner, "POST", "/",
                                       {{"new_weekly_rent", "550"}, {"effective_date", "2025-06-10"}}, {{"id", plain}});
  http::Response inc;
  UIRentIncreaseWizard(w.h, increase, inc);
  EXPECT_NE(inc.body.find("in accordance with s24(1A) Residential Tenancies Act 1986"), std::string::npos);
  EXPECT_NE(inc.body.find("at least 60 days before"), std::string::npos);

  // The id is well formed and exists, so the 404 comes from the owner filter in the query, not
  // from the id check.
  std::string other = w.t.AddOwner("b@example.com");
  auto foreign = tenancytest::request(other, "GET", "/", {}, {{"id", plain}});
  http::Response nf;
  UIRentIncreaseWizard(w.h, foreign, nf);
  EXPECT_EQ(nf.status, 404);
}

// A monthly tenancy's rent is shown, asked for and compared per month as set: $2,500 a month
// (not its weekly $576.92), a new $2,600 a month is an increase of $100 per month.
TEST(RentIncreaseWizard, RentInTheTenancysOwnFrequency) {
  W w;
  const std::string id = w.tenancy("NZ", "", {});
  const std::string prop = w.lastProperty;
  w.t.db().WithOwner(w.owner, [&](store::Querier& q) {
    // Weekly and monthly amounts are both stored: $2,500 × 12 / 52 is $576.92. The expected 250000
    // shows that the monthly one is used.
    moneyseed::rent(q, w.owner, prop, "2024-01-31", 57692, "monthly", 250000);
  });
  auto get = w.load(id);
  EXPECT_EQ(get.CurrentRentCents, 250000);
  EXPECT_EQ(get.PaymentFrequency, "monthly");
  auto req = tenancytest::request(w.owner, "POST", "/",
                                  {{"new_weekly_rent", "2,600"}, {"effective_date", "2025-06-10"}}, {{"id", id}});
  http::Response res;
  UIRentIncreaseWizard(w.h, req, res);
  ASSERT_EQ(res.status, 200);
  for (const char* want :
       {"$2,500 / month", "31/01/2024 ($2,500/mo)", "New monthly rent", "Enter the new monthly rent amount.",
        "Current monthly rent:", "$2,600 per month", "$100 per month more", "Notice of Rent Increase"})
    EXPECT_NE(res.body.find(want), std::string::npos) << want;
  // Searches the whole page, so a single label left in weekly wording fails the test.
  EXPECT_EQ(res.body.find("per week"), std::string::npos);
  // Even an unreadable amount gets its message in the tenancy's own frequency, which is known
  // before the form is read.
  auto bad = w.load(id, {{"new_weekly_rent", "lots"}, {"effective_date", "2025-06-10"}});
  EXPECT_EQ(bad.ErrMsg, "Enter the new monthly rent in dollars, for example 2400 or 2400.50.");
}
