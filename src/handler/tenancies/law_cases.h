// The law each page states, on a store of either database (notices_test.cpp on SQLite,
// notices_pg_test.cpp on PostgreSQL): owners, properties, tenants and tenancies are made through
// the application's own pages in the state under test, and no request carries a jurisdiction.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "handler/bond/bond_lodge.h"
#include "handler/bond/bond_refund.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/ledger/transactions.h"
#include "handler/money/reconciliation.h"
#include "handler/money/reports.h"
#include "handler/properties/properties.h"
#include "handler/public/help.h"
#include "handler/reminders/pages.h"
#include "handler/tenancies/end_of_tenancy.h"
#include "handler/tenancies/notices_cases.h"
#include "handler/tenancies/rent_increase.h"
#include "handler/tenancies/summary.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"

namespace lawtest {

using noticetest::byID;
using noticetest::form;
using noticetest::has;
using noticetest::pdfWords;

// A wall-clock time in New Zealand as the instant it is.
inline runtime::TimePoint nzTime(int y, unsigned m, unsigned d, int hh, int mm) {
  const auto local = jurisdiction::LocalTime{std::chrono::local_days{std::chrono::year{y} / m / d}.time_since_epoch() +
                                             std::chrono::hours{hh} + std::chrono::minutes{mm}};
  return jurisdiction::GetByCode("NZ").Location().FromLocal(local);
}

struct Harness : noticetest::Harness {
  using noticetest::Harness::Harness;

  // A tenancy of the owner made as the owner makes one: the property's form (in the country and
  // state), the tenant's form and the tenancy's form, weekly at the rent from the start.
  // With an end date, a fixed term to it; the rent is per period of `frequency`.
  std::string through(const std::string& owner, const std::string& country, const std::string& state,
                      const std::string& address, const std::string& start, const std::string& rent = "500",
                      const std::string& frequency = "weekly", const std::string& end = "",
                      const std::string& bond = "") {
    auto made = call(handler::UIPropertyCreate, owner, "POST", "/app/properties", "",
                     form({{"address_line1", address},
                           {"city", "Napier"},
                           {"postcode", "4110"},
                           {"country", country},
                           {"state", state}}));
    EXPECT_EQ(made.status, 303) << made.body.substr(0, 400);
    const std::string property =
        one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {owner, address});
    const std::string email = "tenant." + std::to_string(++tenants_) + "@example.com";
    auto tenant = call(handler::UITenantCreate, owner, "POST", "/app/tenants", "",
                       form({{"full_name", "Tia Tenant"}, {"email", email}}));
    EXPECT_EQ(tenant.status, 303) << tenant.body.substr(0, 400);
    const std::string tenantID =
        one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND email = $2", {owner, email});
    auto tenancy = call(handler::UITenancyCreate, owner, "POST", "/app/tenancies", "",
                        form({{"property_id", property},
                              {"tenant_id", tenantID},
                              {"start_date", start},
                              {"weekly_rent", rent},
                              {"payment_frequency", frequency},
                              {"tenancy_type", end.empty() ? "periodic" : "fixed"},
                              {"end_date", end},
                              {"bond_amount", bond}}));
    EXPECT_EQ(tenancy.status, 303) << tenancy.body.substr(0, 400);
    return store::NormalizeID(one("SELECT id::text FROM tenancies WHERE property_id = $1::uuid", {property}));
  }

  std::string page(Fn fn, const std::string& owner, const std::string& target, const std::string& id = "") {
    auto r = call(fn, owner, "GET", target, id);
    EXPECT_EQ(r.status, 200) << target << " " << r.body.substr(0, 300);
    return r.body;
  }
  std::string reminders(const std::string& owner) { return page(handler::UIRemindersList, owner, "/app/reminders"); }
  http::Response rentIncrease(const std::string& owner, const std::string& id, const std::string& body = "") {
    return call(handler::UIRentIncreaseWizard, owner, body.empty() ? "GET" : "POST",
                "/app/tenancies/" + id + "/rent-increase", id, body);
  }
  // A payment of the tenancy as the owner records one.
  void pay(const std::string& owner, const std::string& tenancy, const std::string& date, const std::string& amount) {
    auto paid = call(handler::UITransactionCreate, owner, "POST", "/app/transactions", "",
                     form({{"txn_date", date},
                           {"description", "Rent"},
                           {"amount", amount},
                           {"txn_type", "CREDIT"},
                           {"tenancy_id", tenancy}}));
    EXPECT_EQ(paid.status, 303) << paid.body.substr(0, 300);
  }
  // A rent row through the rent schedule's JSON API, confirmed should it re-price periods already due.
  void rentFrom(const std::string& owner, const std::string& tenancy, const std::string& date,
                const std::string& json) {
    http::Request api;
    http::SetTarget(api, "/rent-schedule/x");
    api.method = "POST";
    api.ctx.ownerID = owner;
    api.params.emplace_back("propertyID",
                            one("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {tenancy}));
    api.body = R"({"effective_date":")" + date + R"(",)" + json + R"(,"confirm_reprice":true})";
    http::Response created;
    handler::CreateRentScheduleEntry(h, api, created);
    ASSERT_EQ(created.status, 201) << created.body;
  }
  std::string csv(const std::string& owner, const std::string& id) {
    auto r = call(handler::UITenancyRentSummaryCSV, owner, "GET", "/app/tenancies/" + id + "/rent-summary.csv", id);
    EXPECT_EQ(r.status, 200);
    return r.body;
  }

 private:
  int tenants_ = 0;
};

inline size_t count(const std::string& s, const std::string& needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

// The breach notice's legal box and its PDF, the arrears guide, the help centre and the reminders
// state the law of the property's state, or of the account's where no property is in view; an
// owner with properties in two states sees each property's own.
inline void lawOfEachPageCases(Harness& f) {
  const std::string nsw = f.through(f.A, "AU", "NSW", "1 George St", "2024-03-11");
  auto breach = f.call(handler::UIBreachNotice, f.A, "GET", "/app/tenancies/" + nsw + "/breach-notice", nsw);
  ASSERT_EQ(breach.status, 200);
  const std::string legal = byID(breach.body, "breach-legal");
  EXPECT_TRUE(has(legal, "section 87 of the Residential Tenancies Act 2010")) << legal;
  EXPECT_TRUE(has(legal, "NSW Civil and Administrative Tribunal (NCAT)")) << legal;
  EXPECT_FALSE(has(breach.body, "RTA 1986")) << breach.body;
  // The bond pages of Tenancy Services are New Zealand's: the tenancy's menu and its bond reminder
  // land on the tenancy, which says so; another owner's tenancy is not found.
  const struct {
    Harness::Fn fn;
    std::string path;
  } bondPages[] = {{handler::UIBondClaimPage, "/bond-claim"}, {handler::UIBondLodgePage, "/bond-lodge"}};
  for (const auto& b : bondPages) {
    auto r = f.call(b.fn, f.A, "GET", "/app/tenancies/" + nsw + b.path, nsw);
    EXPECT_EQ(r.status, 303) << b.path;
    EXPECT_EQ(r.headers.Get("Location"), "/app/tenancies/" + nsw + "?flash=ERR:flash.bond_nz_only");
    EXPECT_EQ(f.call(b.fn, f.B, "GET", "/app/tenancies/" + nsw + b.path, nsw).status, 404) << b.path;
  }
  // The PDF from the page's own button cites the same section and tribunal.
  auto posted = f.call(handler::UIBreachNotice, f.A, "POST", "/app/tenancies/" + nsw + "/breach-notice", nsw,
                       form({{"breach_type", "damage"},
                             {"breach_details", "The fence is down."},
                             {"remedy_action", "Repair the fence."}}));
  ASSERT_TRUE(has(posted.body, "id=\"breach-letter\""));
  EXPECT_TRUE(has(posted.body, "section 87 of the Residential Tenancies Act 2010"));
  auto mailed = f.email(f.A, nsw,
                        form({{"letter_type", "breach_notice"},
                              {"breach_type", "damage"},
                              {"breach_details", "The fence is down."},
                              {"remedy_action", "Repair the fence."},
                              {"landlord_name", "Olive Owner"},
                              {"weekly_rent_cents", "50000"}}));
  ASSERT_EQ(mailed.status, 303) << lettertest::flashOf(mailed);
  const std::string words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "section 87 of the Residential Tenancies Act 2010")) << words;
  EXPECT_TRUE(has(words, "NSW Civil and Administrative Tribunal (NCAT)")) << words;

  // No property in view: the account's state (its New South Wales property made it so).
  const std::string guide = f.page(handler::UIArrearsGuide, f.A, "/app/arrears-guide");
  EXPECT_TRUE(has(guide, "section 88 of the Residential Tenancies Act 2010")) << guide;
  EXPECT_FALSE(has(guide, "Residential Tenancies Act 1986"));
  // Its step for a breach is s87's termination notice, not a notice to remedy.
  EXPECT_TRUE(has(guide, "Give a termination notice for a breach")) << guide;
  EXPECT_TRUE(has(guide, "with a termination date at least 14 days after it is given")) << guide;
  EXPECT_FALSE(has(guide, "Issue a notice to remedy a breach")) << guide;
  const std::string help = f.page(handler::UIHelpPage, f.A, "/app/help");
  EXPECT_TRUE(has(help, "NSW Resources"));
  EXPECT_TRUE(has(help, "NSW Civil and Administrative Tribunal (NCAT)"));
  EXPECT_TRUE(has(help, "At least 7 days&#39; written notice before entry"));
  std::string rem = f.reminders(f.A);
  EXPECT_TRUE(has(rem, "at least 7 days&#39; written notice before inspecting")) << rem;

  // Victoria: 7 days before a general inspection, at most once every 6 months.
  const std::string vic = f.through(f.B, "AU", "VIC", "2 Collins St", "2024-03-11");
  rem = f.reminders(f.B);
  EXPECT_TRUE(has(rem, "at most once every 6 months, and you must give at least 7 days&#39; written notice")) << rem;
  EXPECT_TRUE(has(f.page(handler::UIHelpPage, f.B, "/app/help"), "VIC Resources"));
  EXPECT_TRUE(
      has(byID(f.page(handler::UIBreachNotice, f.B, "/app/tenancies/" + vic + "/breach-notice", vic), "breach-legal"),
          "section 208 of the Residential Tenancies Act 1997"));

  // The first owner adds a Victorian property: the account follows it, while the New South Wales
  // tenancy's pages keep their own state, and the guide opened from that tenancy says so.
  f.through(f.A, "AU", "VIC", "3 Bourke St", "2024-03-11");
  EXPECT_TRUE(has(f.page(handler::UIHelpPage, f.A, "/app/help"), "VIC Resources"));
  EXPECT_TRUE(
      has(byID(f.page(handler::UIBreachNotice, f.A, "/app/tenancies/" + nsw + "/breach-notice", nsw), "breach-legal"),
          "section 87 of the Residential Tenancies Act 2010"));
  EXPECT_TRUE(has(f.page(handler::UIArrearsGuide, f.A, "/app/arrears-guide?tenancy=" + nsw),
                  "section 88 of the Residential Tenancies Act 2010"));
  const std::string vicGuide = f.page(handler::UIArrearsGuide, f.A, "/app/arrears-guide");
  EXPECT_TRUE(has(vicGuide, "section 91ZM"));
  // Victoria's notice to vacate waits for 14 days' rent owed, an amount, not 14 days.
  EXPECT_TRUE(has(vicGuide, "Once the renter owes at least 14 days&#39; rent")) << vicGuide;
  EXPECT_EQ(f.call(handler::UIArrearsGuide, f.B, "GET", "/app/arrears-guide?tenancy=" + nsw).status, 404);
  rem = f.reminders(f.A);
  EXPECT_TRUE(has(rem, "at least 7 days&#39; written notice before inspecting")) << rem;  // the NSW tenancy's
  EXPECT_TRUE(has(rem, "at most once every 6 months, and you must give at least 7 days&#39; written notice"))
      << rem;  // the VIC one's

  // A New Zealand tenancy of the (now Victorian) account: its Edit form speaks of Tenancy Services,
  // the New South Wales tenancy's of the states' bond authorities.
  const std::string nz = f.through(f.A, "NZ", "", "11 Kauri St", "2024-03-11");
  for (const auto& [id, lodged, other] :
       {std::tuple{nsw, "Bond lodged with state authority", "Bond lodged with Tenancy Services"},
        std::tuple{nz, "Bond lodged with Tenancy Services", "AU bond authorities"}}) {
    const std::string edit = f.page(handler::UITenancyEdit, f.A, "/app/tenancies/" + id + "/edit", id);
    EXPECT_TRUE(has(edit, lodged)) << id;
    EXPECT_FALSE(has(edit, other)) << id;
  }

  // The Northern Territory: rent reviewed after 6 months, 30 days' notice.
  const std::string nt = f.through(f.B, "AU", "NT", "4 Mitchell St", "2024-12-02");
  rem = f.reminders(f.B);
  EXPECT_TRUE(has(rem, "rent can be increased at most once every 6 months")) << rem;
  auto ntPage = f.rentIncrease(f.B, nt);
  EXPECT_TRUE(has(ntPage.body, "30 days notice required"));
}

// A rent increase served by e-mail counts its notice from the deemed receipt: after 17:00 on a
// working day before the close-down, and on an ordinary Friday at 17:30; an earlier date is
// refused on the page and in the e-mail; Queensland counts two months.
inline void rentIncreaseReceiptCases(Harness& f) {
  f.clock.Set(nzTime(2026, 12, 28, 18, 0));
  const std::string nz = f.through(f.A, "NZ", "", "5 Kowhai Tce", "2025-06-02");
  EXPECT_EQ(f.rentIncrease(f.B, nz).status, 404);  // another owner's tenancy
  // Served in person today, the earliest is 60 days on.
  EXPECT_EQ(byID(f.rentIncrease(f.A, nz).body, "earliest-effective"), "26/02/2027");
  auto post = [&](const std::string& effective, const std::string& method, const std::string& date,
                  const std::string& time) {
    return f.rentIncrease(f.A, nz,
                          form({{"new_weekly_rent", "550"},
                                {"effective_date", effective},
                                {"service_method", method},
                                {"service_date", date},
                                {"service_time", time}}));
  };
  auto early = post("2027-03-18", "email_late", "2026-12-28", "18:00");
  EXPECT_FALSE(has(early.body, "id=\"notice-letter\""));
  EXPECT_TRUE(has(early.body,
                  "Served this way, the notice is received on 18/01/2027: an increase can take effect on "
                  "19/03/2027 at the earliest."))
      << early.body;
  EXPECT_EQ(byID(early.body, "earliest-effective"), "19/03/2027");
  auto letter = post("2027-03-19", "email_late", "2026-12-28", "18:00");
  ASSERT_TRUE(has(letter.body, "id=\"notice-letter\"")) << letter.body;
  EXPECT_EQ(byID(letter.body, "served-line"), "Served by e-mail on 28/12/2026, deemed received 18/01/2027.");
  // The method must agree with the time.
  EXPECT_TRUE(has(post("2027-03-19", "email", "2026-12-28", "18:00").body, "The time of service is 5 pm or later"));

  // "Email tenant" serves it now, by e-mail: received on 18 January, so 18 March is refused.
  auto mail = [&](const std::string& iso, const std::string& shown) {
    return f.email(f.A, nz,
                   form({{"letter_type", "rent_increase"},
                         {"notice_date", "28 December 2026"},
                         {"effective_date", shown},
                         {"effective_date_iso", iso},
                         {"owner_name", "Olive Owner"},
                         {"current_rent_cents", "50000"},
                         {"new_rent_cents", "55000"},
                         {"payment_frequency", "weekly"}}));
  };
  const size_t before = f.mail->mails.size();
  auto refused = mail("2027-03-18", "18 March 2027");
  EXPECT_TRUE(lettertest::unq(lettertest::flashOf(refused))
                  .starts_with("ERR:Served this way, the notice is received on 18/01/2027"))
      << lettertest::flashOf(refused);
  EXPECT_EQ(f.mail->mails.size(), before);
  ASSERT_EQ(mail("2027-03-19", "19 March 2027").status, 303);
  ASSERT_EQ(f.mail->mails.size(), before + 1);
  const std::string words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "Served by e-mail on 28 December 2026, deemed received 18 January 2027.")) << words;
  EXPECT_TRUE(has(words, "Deemed received: 18 January 2027")) << words;
  EXPECT_TRUE(has(words, "at least 60 days' written notice")) << words;

  // An ordinary Friday at 17:30: received on Monday, 60 days from then.
  f.clock.Set(nzTime(2027, 3, 5, 17, 30));
  EXPECT_TRUE(has(post("2027-05-06", "email_late", "2027-03-05", "17:30").body,
                  "received on 08/03/2027: an increase can take effect on 07/05/2027 at the earliest."));
  EXPECT_TRUE(has(post("2027-05-07", "email_late", "2027-03-05", "17:30").body, "id=\"notice-letter\""));

  // Queensland: two months from receipt; the ACT states its CPI (rents) threshold.
  f.clock.Set(nzTime(2026, 12, 28, 18, 0));
  const std::string qld = f.through(f.B, "AU", "QLD", "6 Queen St", "2025-06-02");
  auto q = f.rentIncrease(f.B, qld);
  EXPECT_EQ(byID(q.body, "earliest-effective"), "28/02/2027");
  EXPECT_TRUE(has(q.body, "2 months notice required"));
  const std::string act = f.through(f.B, "AU", "ACT", "7 Northbourne Ave", "2025-06-02");
  EXPECT_TRUE(has(byID(f.rentIncrease(f.B, act).body, "rent-cap"), "110% of the rise in the CPI (rents)"));
}

// A notice of entry counts from the time of service and compares the date and the time; the
// window lies inside the allowed hours and after the earliest moment.
inline void entryServiceCases(Harness& f) {
  f.clock.Set(nzTime(2027, 3, 5, 17, 30));  // Friday
  const std::string nz = f.through(f.A, "NZ", "", "8 Rata St", "2025-06-02");
  auto post = [&](const std::string& day, const std::string& from, const std::string& to, const std::string& method,
                  const std::string& served, const std::string& at) {
    return f.entry(f.A, nz,
                   form({{"entry_reason", "inspection"},
                         {"entry_date", day},
                         {"entry_from", from},
                         {"entry_to", to},
                         {"service_method", method},
                         {"service_date", served},
                         {"service_time", at}}));
  };
  struct Case {
    const char *day, *from, *to, *method, *served, *at;
    const char* message;  // "": the letter
  } cases[] = {
      // E-mailed at 17:30 on Friday 5 March: received Monday 8 March, so 48 hours end on Wednesday night.
      {"2027-03-10", "10:00", "11:00", "email", "2027-03-05", "17:30", "The time of service is 5 pm or later"},
      {"2027-03-10", "10:00", "11:00", "email_late", "2027-03-05", "17:30",
       "the earliest lawful time of entry is 11/03/2027 at 08:00."},
      {"2027-03-11", "08:00", "09:00", "email_late", "2027-03-05", "17:30", ""},
      // The window: inside 08:00 to 19:00, ending after it starts.
      {"2027-03-12", "07:00", "08:30", "in_person", "2027-03-05", "17:30",
       "entry is allowed between 08:00 and 19:00 only."},
      {"2027-03-12", "18:00", "19:30", "in_person", "2027-03-05", "17:30",
       "entry is allowed between 08:00 and 19:00 only."},
      {"2027-03-12", "11:00", "10:00", "in_person", "2027-03-05", "17:30", "the window must end after it starts."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.day) + " " + c.from + " " + c.method);
    auto r = post(c.day, c.from, c.to, c.method, c.served, c.at);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(has(r.body, "id=\"letter\""), *c.message == '\0') << r.body.substr(0, 200);
    if (*c.message) {
      EXPECT_TRUE(has(r.body, c.message)) << c.message;
    }
  }
  // Served in person on Wednesday 30 December at 18:30: 48 hours end on Friday at 18:30, so an
  // entry that morning is refused (the date alone would pass) and one at 18:30 is lawful.
  f.clock.Set(nzTime(2026, 12, 30, 18, 30));
  auto morning = post("2027-01-01", "10:00", "11:00", "in_person", "2026-12-30", "18:30");
  EXPECT_TRUE(has(morning.body, "the earliest lawful time of entry is 01/01/2027 at 18:30.")) << morning.body;
  auto evening = post("2027-01-01", "18:30", "19:00", "in_person", "2026-12-30", "18:30");
  EXPECT_TRUE(has(evening.body, "id=\"letter\""));
  EXPECT_TRUE(has(evening.body, "18:30 to 19:00"));
}

// A rent rise recorded from a later date, through the rent-increase page's record button and the
// Edit form's "from" date: the periods already paid keep their rent, the next is the new one, and
// the rent-review reminder follows the latest rise.
inline void rentRiseCases(Harness& f) {
  f.clock.Set(nzTime(2026, 12, 28, 12, 0));  // Monday
  // Weekly $500 since 7 September: 17 periods due to today, each paid on its day.
  auto paidUp = [&](const std::string& owner, const std::string& address) {
    const std::string id = f.through(owner, "NZ", "", address, "2026-09-07");
    jurisdiction::Date day = *jurisdiction::parseDate("2026-09-07");
    for (int week = 0; week < 17; ++week, day = jurisdiction::addDays(day, 7)) {
      auto paid = f.call(handler::UITransactionCreate, owner, "POST", "/app/transactions", "",
                         form({{"txn_date", jurisdiction::dateText(day)},
                               {"description", "Rent " + address},
                               {"amount", "500"},
                               {"txn_type", "CREDIT"},
                               {"tenancy_id", id},
                               {"confirm_duplicate", "1"}}));  // the owner's other tenancy pays alike
      EXPECT_EQ(paid.status, 303) << paid.body.substr(paid.body.find("<main"), 3000);
    }
    EXPECT_EQ(handler::loadRentSummaryData(f.h, owner, id).Stats.TotalArrearsCents, 0);
    return id;
  };
  // Every period due before the rise is still $500, all 17 of them, and nothing is owed.
  auto expectRepriced = [&](const std::string& owner, const std::string& id) {
    const std::string now = f.csv(owner, id);
    size_t before = 0;
    for (size_t at = now.find('\n'); at != std::string::npos && at + 11 < now.size(); at = now.find('\n', at + 1)) {
      const std::string line = now.substr(at + 1, now.find('\n', at + 1) - at - 1);
      if (line.substr(0, 10) >= "2027-01-04") continue;
      ++before;
      EXPECT_TRUE(line.starts_with(line.substr(0, 10) + ",500.00,")) << line;
    }
    EXPECT_EQ(before, 17u) << now;
    EXPECT_EQ(handler::loadRentSummaryData(f.h, owner, id).Stats.TotalArrearsCents, 0);
  };

  const std::string viaPage = paidUp(f.A, "9 Totara St");
  auto recordAt = [&](const std::string& date) {
    return f.call(handler::UIRentIncreaseRecord, f.A, "POST", "/app/tenancies/" + viaPage + "/rent-increase/record",
                  viaPage,
                  form({{"new_rent_cents", "55000"}, {"effective_date", date}, {"payment_frequency", "weekly"}}));
  };
  // A date already due is refused: it would re-price a period.
  auto past = recordAt("2026-12-21");
  EXPECT_TRUE(
      lettertest::unq(lettertest::flashOf(past)).starts_with("ERR:A rent change recorded here takes effect on"));
  auto recorded = recordAt("2027-01-04");
  EXPECT_EQ(recorded.headers.Get("Location"), "/app/tenancies/" + viaPage + "?flash=flash.rent_change_recorded");
  expectRepriced(f.A, viaPage);
  // The rent-review reminder moves to 12 months after the rise.
  const std::string review =
      "SELECT due_date::text FROM reminders WHERE tenancy_id = $1::uuid AND "
      "title = 'Rent review eligibility' AND completed = false";
  EXPECT_EQ(f.one(review, {viaPage}).substr(0, 10), "2028-01-04");

  // The Edit form: a changed rent asks from when; a later date adds a row as the page does.
  const std::string viaEdit = paidUp(f.B, "10 Rimu Rd");
  auto edit = [&](std::initializer_list<std::pair<std::string, std::string>> extra) {
    http::Values v;
    for (const auto& [k, val] : std::vector<std::pair<std::string, std::string>>{{"start_date", "2026-09-07"},
                                                                                 {"weekly_rent", "550"},
                                                                                 {"payment_frequency", "weekly"},
                                                                                 {"tenancy_type", "periodic"}})
      v.Set(k, val);
    for (const auto& [k, val] : extra) v.Set(k, val);
    return f.call(handler::UITenancyUpdate, f.B, "POST", "/app/tenancies/" + viaEdit, viaEdit, v.Encode());
  };
  auto noDate = edit({{"rent_from", ""}});
  EXPECT_EQ(noDate.status, 200);
  EXPECT_TRUE(has(noDate.body, "Say from which date the new rent applies.")) << noDate.body.substr(0, 300);
  EXPECT_TRUE(has(edit({{"rent_from", "2026-08-31"}}).body,
                  "The new rent applies from a date on or after the start (07/09/2026)."));
  // A rise keeps the rules of the rent-increase page: 60 days' notice from today, and 12 months
  // since the tenancy began on 7 September.
  auto early = edit({{"rent_from", "2027-01-04"}});
  EXPECT_EQ(early.status, 200);
  EXPECT_TRUE(has(early.body,
                  "A rent increase needs 60 days&#39; written notice and may be made once every 12 months: "
                  "this one can take effect on 07/09/2027 at the earliest."))
      << early.body.substr(0, 300);
  EXPECT_EQ(edit({{"rent_from", "2027-09-07"}}).status, 303);
  expectRepriced(f.B, viaEdit);

  // A rent from a date already past says which periods it re-prices and by how much, and is written
  // only once that very change is confirmed: the paid tenant owes nothing until then.
  const std::string corrected = paidUp(f.B, "11 Miro Pl");
  auto editOf = [&](const std::string& id, std::initializer_list<std::pair<std::string, std::string>> extra) {
    http::Values v;
    for (const auto& [k, val] : std::vector<std::pair<std::string, std::string>>{{"start_date", "2026-09-07"},
                                                                                 {"weekly_rent", "550"},
                                                                                 {"payment_frequency", "weekly"},
                                                                                 {"tenancy_type", "periodic"}})
      v.Set(k, val);
    for (const auto& [k, val] : extra) v.Set(k, val);
    return f.call(handler::UITenancyUpdate, f.B, "POST", "/app/tenancies/" + id, id, v.Encode());
  };
  for (const auto& [from, periods] :
       {std::pair{"2026-09-07", "16 periods already due (07/09/2026 to 21/12/2026): they then owe $800 more in all"},
        std::pair{"2026-12-21", "1 period already due (21/12/2026): they then owe $50 more in all"}}) {
    SCOPED_TRACE(from);
    auto asked = editOf(corrected, {{"rent_from", from}});
    EXPECT_EQ(asked.status, 200);
    const std::string rise = std::string("the new rent re-prices ") + periods;
    if (std::string(from) != "2026-09-07") {
      // A rise from a later date than the start is held to the 12 months first.
      EXPECT_TRUE(has(asked.body, "this one can take effect on 07/09/2027 at the earliest."))
          << asked.body.substr(0, 300);
      continue;
    }
    EXPECT_TRUE(has(asked.body, "From 07/09/2026 " + rise + ", so a tenant paid to date would be in arrears."))
        << asked.body;
    EXPECT_TRUE(has(asked.body, "name=\"rent_reprice_confirm\" value=\"2026-09-07:55000:weekly\""));
    EXPECT_EQ(handler::loadRentSummaryData(f.h, f.B, corrected).Stats.TotalArrearsCents, 0);
  }
  // Another change than the one confirmed is asked again.
  EXPECT_EQ(
      editOf(corrected, {{"rent_from", "2026-09-07"}, {"rent_reprice_confirm", "2026-09-07:56000:weekly"}}).status,
      200);
  EXPECT_EQ(handler::loadRentSummaryData(f.h, f.B, corrected).Stats.TotalArrearsCents, 0);
  auto confirmed =
      editOf(corrected, {{"rent_from", "2026-09-07"}, {"rent_reprice_confirm", "2026-09-07:55000:weekly"}});
  EXPECT_EQ(confirmed.status, 303);
  // $800 more over the 16 periods due, less the $500 paid today ahead of today's period.
  EXPECT_EQ(handler::loadRentSummaryData(f.h, f.B, corrected).Stats.TotalArrearsCents, 30000);

  // A week on, the new period is $550 and the earlier ones still $500.
  f.clock.Set(nzTime(2027, 1, 4, 12, 0));
  const std::string later = f.csv(f.A, viaPage);
  EXPECT_EQ(count(later, ",500.00,"), 17u) << later;
  EXPECT_TRUE(has(later, "2027-01-04,550.00,")) << later;
  EXPECT_TRUE(has(f.csv(f.B, viaEdit), "2027-01-04,500.00,"));

  // A rise through the JSON API moves the reminder too.
  http::Request api;
  http::SetTarget(api, "/rent-schedule/x");
  api.method = "POST";
  api.ctx.ownerID = f.A;
  api.params.emplace_back("propertyID",
                          f.one("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {viaPage}));
  api.body = R"({"effective_date":"2027-02-01","weekly_rent_cents":56000})";
  http::Response created;
  handler::CreateRentScheduleEntry(f.h, api, created);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(f.one(review, {viaPage}).substr(0, 10), "2028-02-01");
}

// A rise recorded on the Edit form states when its notice was received and meets the rules of the
// rent-increase page: from a past date it stands only on a notice that had run, from a later date a
// notice served today must run first; a bond above the Act's cap is refused.
inline void recordedRiseCases(Harness& f) {
  f.clock.Set(nzTime(2026, 12, 28, 12, 0));  // Monday
  // Weekly $500 since 2 June 2025: increases allowed again from 2 June 2026.
  const std::string id = f.through(f.A, "NZ", "", "12 Kauri Rd", "2025-06-02");
  auto edit = [&](std::initializer_list<std::pair<std::string, std::string>> extra) {
    http::Values v;
    for (const auto& [k, val] : std::vector<std::pair<std::string, std::string>>{{"start_date", "2025-06-02"},
                                                                                 {"weekly_rent", "550"},
                                                                                 {"payment_frequency", "weekly"},
                                                                                 {"tenancy_type", "periodic"}})
      v.Set(k, val);
    for (const auto& [k, val] : extra) v.Set(k, val);
    return f.call(handler::UITenancyUpdate, f.A, "POST", "/app/tenancies/" + id, id, v.Encode());
  };
  const std::string rows =
      "SELECT COUNT(*) FROM rent_schedule WHERE property_id = (SELECT property_id FROM "
      "tenancies WHERE id = $1::uuid)";
  const std::string before = f.one(rows, {id});
  // From 2 November, past: without its notice it is refused with the reason.
  auto unnoticed = edit({{"rent_from", "2026-11-02"}});
  EXPECT_EQ(unnoticed.status, 200);
  EXPECT_TRUE(has(unnoticed.body, "say when the tenant received the written notice of this increase from 02/11/2026"))
      << unnoticed.body.substr(0, 300);
  // A notice received on 1 October had not run by 2 November (60 days: 30 November).
  auto short_ = edit({{"rent_from", "2026-11-02"}, {"rent_notice_date", "2026-10-01"}});
  EXPECT_TRUE(has(short_.body,
                  "with its notice received on 01/10/2026 this one can take effect on 30/11/2026 at the "
                  "earliest."))
      << short_.body.substr(0, 300);
  // A notice received on 20 August had: the rise goes on to the re-pricing it asks to confirm.
  auto noticed = edit({{"rent_from", "2026-11-02"}, {"rent_notice_date", "2026-08-20"}});
  EXPECT_TRUE(has(noticed.body, "the new rent re-prices")) << noticed.body.substr(0, 300);
  EXPECT_FALSE(has(noticed.body, "written notice of this increase"));
  // A notice cannot be received after today.
  EXPECT_TRUE(has(edit({{"rent_from", "2027-03-01"}, {"rent_notice_date", "2027-01-05"}}).body,
                  "The notice of the increase cannot have been received after today."));
  EXPECT_EQ(f.one(rows, {id}), before);
  // From a later date, a notice served today runs its 60 days: 1 March 2027 is recorded.
  EXPECT_EQ(edit({{"rent_from", "2027-03-01"}}).status, 303);
  // The rise on record corrected (another amount from the same date) passes without a notice date.
  http::Values v;
  for (const auto& [k, val] : std::vector<std::pair<std::string, std::string>>{{"start_date", "2025-06-02"},
                                                                               {"weekly_rent", "560"},
                                                                               {"payment_frequency", "weekly"},
                                                                               {"tenancy_type", "periodic"},
                                                                               {"rent_from", "2027-03-01"}})
    v.Set(k, val);
  EXPECT_EQ(f.call(handler::UITenancyUpdate, f.A, "POST", "/app/tenancies/" + id, id, v.Encode()).status, 303);

  // A bond above four weeks' rent (New Zealand, s18) is refused with the cap and the Act.
  EXPECT_EQ(f.call(handler::UIPropertyCreate, f.A, "POST", "/app/properties", "",
                   form({{"address_line1", "13 Kauri Rd"}, {"city", "Napier"}, {"postcode", "4110"}}))
                .status,
            303);
  const std::string property =
      f.one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = '13 Kauri Rd'", {f.A});
  const std::string tenant = f.one("SELECT tenant_id::text FROM tenancies WHERE id = $1::uuid", {id});
  auto create = [&](const std::string& bond) {
    return f.call(handler::UITenancyCreate, f.A, "POST", "/app/tenancies", "",
                  form({{"property_id", property},
                        {"tenant_id", tenant},
                        {"start_date", "2027-01-11"},
                        {"weekly_rent", "500"},
                        {"payment_frequency", "weekly"},
                        {"tenancy_type", "periodic"},
                        {"bond_amount", bond}}));
  };
  auto tooMuch = create("2000.01");
  EXPECT_TRUE(has(tooMuch.body,
                  "Bond: the Residential Tenancies Act 1986 allows at most 4 weeks&#39; rent ($2,000) "
                  "at this rent."))
      << tooMuch.body.substr(0, 300);
  EXPECT_EQ(f.one("SELECT COUNT(*) FROM tenancies WHERE property_id = $1::uuid", {property}), "0");
  EXPECT_EQ(create("2000").status, 303);
}

// The hidden fields of a letter page's "Email tenant" form, as the browser posts them.
inline std::string emailFormOf(const std::string& body) {
  const size_t at = body.find("id=\"email-letter-form\"");
  if (at == std::string::npos) return "";
  const std::string part = body.substr(at, body.find("</form>", at) - at);
  auto unescape = [](std::string v) {
    for (const auto& [from, to] :
         {std::pair{"&#34;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
      for (size_t i = v.find(from); i != std::string::npos; i = v.find(from, i + 1))
        v.replace(i, std::strlen(from), to);
    return v;
  };
  http::Values v;
  for (size_t i = part.find("<input type=\"hidden\""); i != std::string::npos;
       i = part.find("<input type=\"hidden\"", i + 1)) {
    const std::string input = part.substr(i, part.find('>', i) - i);
    auto attr = [&](const std::string& name) {
      const size_t a = input.find(name + "=\"");
      if (a == std::string::npos) return std::string();
      const size_t from = a + name.size() + 2;
      return unescape(input.substr(from, input.find('"', from) - from));
    };
    if (attr("name") != "_csrf") v.Set(attr("name"), attr("value"));
  }
  return v.Encode();
}

// The letter mailed is the letter shown: a termination notice or an end-of-term offer made for
// service in person, then e-mailed after the time that serves it later, is refused with the reason;
// made for e-mail service, the mail carries the page's own dates. An offer of an increase served
// before the year since the last change has passed takes effect once it has and the notice has run.
inline void mailedAsShownCases(Harness& f) {
  // Monday 1 March 2027, 17:30: an e-mail now is received on Tuesday.
  f.clock.Set(nzTime(2027, 3, 1, 17, 30));
  const std::string nz = f.through(f.A, "NZ", "", "12 Matai St", "2026-06-07");
  auto notice = [&](const std::string& method) {
    return f.termination(f.A, nz,
                         form({{"ground", "periodic_no_cause"},
                               {"service_method", method},
                               {"service_date", "2027-03-01"},
                               {"extra_details", "Selling."}}));
  };
  const size_t before = f.mail->mails.size();
  auto inPerson = notice("in_person");
  ASSERT_EQ(byID(inPerson.body, "vacate"), "30/05/2027") << inPerson.body;
  auto refused = f.email(f.A, nz, emailFormOf(inPerson.body));
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(refused)),
            "ERR:E-mailed now, the notice is received on 02/03/2027: it can end the tenancy on 31/05/2027 at the "
            "earliest, not on 30/05/2027 as the letter shows. Make the notice again with service by e-mail, or serve "
            "the letter as shown.");
  EXPECT_EQ(f.mail->mails.size(), before);
  auto emailed = notice("email_late");
  ASSERT_EQ(byID(emailed.body, "vacate"), "31/05/2027");
  ASSERT_EQ(lettertest::flashOf(f.email(f.A, nz, emailFormOf(emailed.body))), "Letter+emailed+to+Tia+Tenant");
  ASSERT_EQ(f.mail->mails.size(), before + 1);
  std::string words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "31 May 2027")) << words;
  EXPECT_FALSE(has(words, "30 May 2027")) << words;
  // Mailed before 5 pm, the in-person page's date is the mail's too.
  f.clock.Set(nzTime(2027, 3, 1, 12, 0));
  ASSERT_EQ(lettertest::flashOf(f.email(f.A, nz, emailFormOf(inPerson.body))), "Letter+emailed+to+Tia+Tenant");
  EXPECT_TRUE(has(pdfWords(f.mail->mails.back().files.at(0).Data), "30 May 2027"));

  // A term of 2 February 2026 to 1 February 2027 at the rent of its start, on Monday 28 December
  // 2026 at 18:00: an increase offered in person takes effect 60 days from receipt (past the year
  // and the end).
  f.clock.Set(nzTime(2026, 12, 28, 18, 0));
  const std::string term = f.through(f.B, "NZ", "", "14 Kahikatea Dr", "2026-02-02", "500", "weekly", "2027-02-01");
  auto form0 = f.ftn(f.B, term);
  ASSERT_EQ(form0.status, 200);
  EXPECT_EQ(
      byID(form0.body, "rent-blocked"),
      "Rent was last changed less than 12 months ago. A rent adjustment cannot take effect until 2 February 2027.");
  EXPECT_TRUE(has(form0.body, "value=\"increase\">"));
  auto offer = [&](const std::string& method) {
    return f.ftn(f.B, term,
                 form({{"offer_periodic", "1"},
                       {"periodic_rent_change", "increase"},
                       {"periodic_new_weekly_rent", "550"},
                       {"service_method", method},
                       {"service_date", "2026-12-28"},
                       {"service_time", "18:00"}}));
  };
  auto offered = offer("in_person");
  ASSERT_TRUE(has(offered.body, "id=\"letter\"")) << offered.body.substr(0, 400);
  EXPECT_TRUE(has(offered.body, "The increased rent will take effect from 26 February 2027."));
  // E-mailed now, after 5 pm in the summer close-down, it is received on 18 January: the page's
  // date is refused.
  const size_t sent = f.mail->mails.size();
  EXPECT_EQ(lettertest::unq(lettertest::flashOf(f.email(f.B, term, emailFormOf(offered.body)))),
            "ERR:Served this way, the notice is received on 18/01/2027: an increase can take effect on 19/03/2027 "
            "at the earliest.");
  EXPECT_EQ(f.mail->mails.size(), sent);
  auto byMail = offer("email_late");
  ASSERT_TRUE(has(byMail.body, "The increased rent will take effect from 19 March 2027."));
  ASSERT_EQ(lettertest::flashOf(f.email(f.B, term, emailFormOf(byMail.body))), "Letter+emailed+to+Tia+Tenant");
  words = pdfWords(f.mail->mails.back().files.at(0).Data);
  EXPECT_TRUE(has(words, "The increased rent will take effect from 19 March 2027.")) << words;
  EXPECT_TRUE(has(words, "Served by e-mail on 28 December 2026, deemed received 18 January 2027.")) << words;
}

// The page's dates ("28/12/2026") as its PDF writes them ("28 December 2026").
inline std::string longDates(std::string s) {
  static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
  for (size_t i = 0; i + 10 <= s.size(); ++i) {
    auto digits = [&](size_t at, size_t n) {
      for (size_t k = at; k < at + n; ++k)
        if (s[k] < '0' || s[k] > '9') return false;
      return true;
    };
    if (!digits(i, 2) || s[i + 2] != '/' || !digits(i + 3, 2) || s[i + 5] != '/' || !digits(i + 6, 4)) continue;
    const int day = std::stoi(s.substr(i, 2)), month = std::stoi(s.substr(i + 3, 2));
    const std::string text = std::to_string(day) + " " + months[month - 1] + " " + s.substr(i + 6, 4);
    s.replace(i, 10, text);
  }
  return s;
}

// "Download PDF" draws the letter its page made: the PDF's method, service date, deemed receipt and
// the date the notice leads to are the page's, for every method of service, for a rent increase, a
// termination (New Zealand's), an end-of-fixed-term letter and a breach notice, in New Zealand and
// New South Wales.
inline void downloadAsShownCases(Harness& f) {
  // Monday 28 December 2026, noon in New Zealand (10:00 in Sydney): the summer close-down, when a
  // New Zealand notice posted or left in the letterbox is received in January.
  f.clock.Set(nzTime(2026, 12, 28, 12, 0));
  const std::string nz = f.through(f.A, "NZ", "", "1 Rata St", "2025-06-02", "500", "weekly", "2027-03-31");
  const std::string nsw = f.through(f.A, "AU", "NSW", "2 Gum St", "2025-06-02", "500", "weekly", "2027-03-31");
  auto pdfOf = [&](const std::string& id, const std::string& page) {
    const std::string posted = emailFormOf(page);
    EXPECT_FALSE(posted.empty()) << page.substr(0, 300);
    auto r = f.call(handler::DownloadLetterPDF, f.A, "POST", "/app/tenancies/" + id + "/letter-pdf", id, posted);
    EXPECT_EQ(r.status, 200) << lettertest::unq(lettertest::flashOf(r));
    return r.status == 200 ? pdfWords(r.body) : std::string();
  };
  struct Method {
    const char* value;
    const char* time;
  };
  const struct {
    std::string id;
    std::string date;  // the service date, today in the property's zone
    std::vector<Method> methods;
  } places[] = {
      {nz,
       "2026-12-28",
       {{"in_person", "12:00"},
        {"letterbox", "12:00"},
        {"post", "12:00"},
        {"email", "12:00"},
        {"email_late", "18:00"}}},
      // Australia: in person and e-mail, at any hour (no 5 pm rule).
      {nsw, "2026-12-28", {{"in_person", "10:00"}, {"email", "10:00"}, {"email", "18:00"}}},
  };
  for (const auto& place : places) {
    for (const Method& m : place.methods) {
      SCOPED_TRACE(place.id + " " + m.value + " " + m.time);
      const auto service = std::vector<std::pair<std::string, std::string>>{{"service_method", m.value},
                                                                            {"service_date", place.date},
                                                                            {"service_time", m.time}};
      auto with = [&](std::vector<std::pair<std::string, std::string>> fields) {
        http::Values v;
        for (const auto& [k, val] : service) v.Set(k, val);
        for (const auto& [k, val] : fields) v.Set(k, val);
        return v.Encode();
      };
      auto expectServedAsShown = [&](const std::string& page, const std::string& words) {
        const std::string served = byID(page, "served-line");
        ASSERT_FALSE(served.empty()) << page.substr(0, 300);
        EXPECT_TRUE(has(words, longDates(served))) << served << "\n" << words;
        // In Australia the page says "by e-mail"; a notice served otherwise never says so.
        EXPECT_EQ(has(words, "by e-mail"), std::string(m.value).starts_with("email")) << words;
      };

      // A rent increase from 31 December 2027, long after any notice has run.
      auto rise = f.rentIncrease(f.A, place.id, with({{"new_weekly_rent", "550"}, {"effective_date", "2027-12-31"}}));
      ASSERT_TRUE(has(rise.body, "id=\"notice-letter\"")) << rise.body.substr(0, 500);
      std::string words = pdfOf(place.id, rise.body);
      expectServedAsShown(rise.body, words);
      EXPECT_TRUE(has(words, "31 December 2027")) << words;

      // The end-of-fixed-term offer: the rise waits for the notice, and never falls inside the term.
      auto offer = f.ftn(
          f.A, place.id,
          with({{"offer_periodic", "1"}, {"periodic_rent_change", "increase"}, {"periodic_new_weekly_rent", "550"}}));
      ASSERT_TRUE(has(offer.body, "id=\"letter\"")) << offer.body.substr(0, 500);
      const size_t at = offer.body.find("The increased rent will take effect from ");
      ASSERT_NE(at, std::string::npos);
      const std::string effective = offer.body.substr(at, offer.body.find('.', at) - at + 1);
      words = pdfOf(place.id, offer.body);
      expectServedAsShown(offer.body, words);
      EXPECT_TRUE(has(words, effective)) << effective << "\n" << words;

      // The breach notice: New South Wales's is a termination notice, its date 14 days after it is given.
      auto breach =
          f.call(handler::UIBreachNotice, f.A, "POST", "/app/tenancies/" + place.id + "/breach-notice", place.id,
                 with({{"breach_type", "damage"},
                       {"breach_details", "The fence is down."},
                       {"remedy_action", "Repair the fence."}}));
      ASSERT_TRUE(has(breach.body, "id=\"breach-letter\"")) << breach.body.substr(0, 500);
      words = pdfOf(place.id, breach.body);
      expectServedAsShown(breach.body, words);
      if (place.id == nsw) {
        const std::string ends = byID(breach.body, "breach-termination");
        EXPECT_EQ(ends, "11/01/2027");
        EXPECT_TRUE(has(words, "TERMINATION NOTICE")) << words;
        EXPECT_TRUE(has(words, "The agreement is terminated on 11 January 2027")) << words;
        EXPECT_FALSE(has(words, "NOTICE TO REMEDY")) << words;
      }

      // The termination notice (New Zealand's): the vacate date the page shows.
      if (place.id != nz) continue;
      auto notice = f.termination(f.A, nz, with({{"ground", "periodic_no_cause"}}));
      const std::string vacate = byID(notice.body, "vacate");
      ASSERT_FALSE(vacate.empty()) << notice.body.substr(0, 500);
      words = pdfOf(nz, notice.body);
      expectServedAsShown(notice.body, words);
      EXPECT_TRUE(has(words, longDates(vacate))) << vacate << "\n" << words;
    }
  }
  // The account's stored jurisdiction is New South Wales's now (its last Australian property): the
  // New Zealand tenancy's letter still names the New Zealand site, and its move-out page the New
  // Zealand tenant's 21 days.
  auto nzOffer =
      f.ftn(f.A, nz, form({{"offer_periodic", "1"}, {"service_method", "in_person"}, {"service_date", "2026-12-28"}}));
  ASSERT_TRUE(has(nzOffer.body, "id=\"letter\""));
  EXPECT_FALSE(has(nzOffer.body, "/au/ \u00B7 This letter does not constitute legal advice.")) << nzOffer.body;
  EXPECT_TRUE(
      has(f.ftn(f.A, nsw,
                form({{"offer_periodic", "1"}, {"service_method", "in_person"}, {"service_date", "2026-12-28"}}))
              .body,
          "/au/ \u00B7 This letter does not constitute legal advice."));
  EXPECT_TRUE(has(f.page(handler::UIEndOfTenancyGet, f.A, "/app/tenancies/" + nz + "/end-of-tenancy", nz),
                  "Tenant: 21 days (periodic)."));

  // A notice of intention to apply to the Tribunal, downloaded and mailed: no day to leave, the
  // Tribunal's part and the window in both.
  auto intent = f.termination(f.A, nz,
                              form({{"ground", "antisocial"},
                                    {"third_notice_date", "2026-12-21"},
                                    {"service_method", "post"},
                                    {"service_date", "2026-12-28"}}));
  ASSERT_EQ(byID(intent.body, "apply-by"), "18/01/2027") << intent.body.substr(0, 500);
  std::string words = pdfOf(nz, intent.body);
  EXPECT_TRUE(has(words, "NOTICE OF INTENTION TO APPLY TO THE TRIBUNAL")) << words;
  EXPECT_TRUE(has(words, "Only the Tenancy Tribunal can end this tenancy on this ground")) << words;
  EXPECT_TRUE(has(words, "within 28 days after the third notice, given on 21 December 2026: by 18 January 2027"))
      << words;
  EXPECT_TRUE(has(words, "section 55A of the Residential Tenancies Act 1986")) << words;
  EXPECT_FALSE(has(words, "vacate")) << words;
  ASSERT_EQ(lettertest::flashOf(f.email(f.A, nz, emailFormOf(intent.body))), "Letter+emailed+to+Tia+Tenant");
  const auto& mailed = f.mail->mails.back();
  EXPECT_FALSE(has(mailed.text, "vacate")) << mailed.text;
  EXPECT_TRUE(has(mailed.text, "Only the Tenancy Tribunal can end this tenancy on this ground")) << mailed.text;
  EXPECT_TRUE(has(mailed.text, "by 18 January 2027")) << mailed.text;
  words = pdfWords(mailed.files.at(0).Data);
  EXPECT_TRUE(has(words, "Served by e-mail on 28 December 2026, deemed received 28 December 2026.")) << words;
  EXPECT_FALSE(has(words, "vacate")) << words;
}

// The Tenancy Summary report's Expected is the rent ledger's, the reconciliation's figure, for
// weekly, fortnightly and monthly tenancies with a rise in the year; the tenancy's chart counts part
// payments; a monthly rent's bond cap is worked out from the month.
inline void expectedRentCases(Harness& f) {
  f.clock.Set(nzTime(2026, 12, 28, 12, 0));  // Monday
  const std::string weekly = f.through(f.A, "NZ", "", "21 Week St", "2026-01-05", "500");
  f.rentFrom(f.A, weekly, "2026-07-06", R"("weekly_rent_cents":55000)");
  const std::string fortnightly = f.through(f.A, "NZ", "", "22 Fortnight St", "2026-01-05", "1000", "fortnightly");
  f.rentFrom(f.A, fortnightly, "2026-07-06", R"("rent_cents_per_period":110000,"payment_frequency":"fortnightly")");
  const std::string monthly = f.through(f.A, "NZ", "", "23 Month St", "2026-01-05", "2173.33", "monthly", "", "1000");
  f.rentFrom(f.A, monthly, "2026-07-05", R"("rent_cents_per_period":230000,"payment_frequency":"monthly")");
  for (const char* month : {"01", "02", "03", "04", "05", "06"})
    f.pay(f.A, monthly, std::string("2026-") + month + "-05", "2173.33");
  for (const char* month : {"07", "08", "09", "10", "11"})
    f.pay(f.A, monthly, std::string("2026-") + month + "-05", "2300");
  f.pay(f.A, monthly, "2026-12-05", "1000");  // $1,300 of December's rent unpaid

  // Tracked from 7 December: three weeks expected, and only the payments from then received.
  const std::string tracked = f.through(f.A, "NZ", "", "25 Track St", "2026-01-05", "500");
  auto from = f.call(handler::UITenancyUpdate, f.A, "POST", "/app/tenancies/" + tracked, tracked,
                     form({{"start_date", "2026-01-05"},
                           {"weekly_rent", "500"},
                           {"payment_frequency", "weekly"},
                           {"tenancy_type", "periodic"},
                           {"arrears_from", "2026-12-07"}}));
  ASSERT_EQ(from.status, 303) << from.body.substr(0, 300);
  for (const char* day : {"2026-06-01", "2026-12-07", "2026-12-14", "2026-12-21"}) f.pay(f.A, tracked, day, "500");

  const std::string report = f.page(handler::UIReportsTenancyPage, f.A, "/app/reports/tenancy");
  const std::string csv =
      f.call(handler::UIBankReconciliationCSV, f.A, "GET", "/app/accounting/reconciliation.csv").body;
  // By hand: 26 weeks at $500 and 25 at $550; 13 fortnights at $1,000 and 13 at $1,100; six months
  // at $2,173.33 and six at $2,300.
  const struct {
    const char* address;
    const char* expected;
    const char* csvExpected;
  } cases[] = {{"21 Week St", "$26,750", "26750.00"},
               {"22 Fortnight St", "$27,300", "27300.00"},
               {"23 Month St", "$26,839.98", "26839.98"},
               {"25 Track St", "$1,500", "1500.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const size_t row = report.find(c.address);
    ASSERT_NE(row, std::string::npos) << report;
    const std::string cells = report.substr(row, report.find("</tr>", row) - row);
    EXPECT_TRUE(has(cells, std::string(">") + c.expected + "<")) << cells;
    const size_t line = csv.find(c.address);
    ASSERT_NE(line, std::string::npos) << csv;
    const std::string record = csv.substr(line, csv.find('\n', line) - line);
    EXPECT_TRUE(has(record, std::string(",") + c.csvExpected + ",")) << record;
  }
  const size_t track = report.find("25 Track St");
  EXPECT_TRUE(has(report.substr(track, report.find("</tr>", track) - track), ">100%<"));
  // $1,300 behind of $26,839.98: 95 % collected, not above 100.
  const size_t month = report.find("23 Month St");
  EXPECT_TRUE(has(report.substr(month, report.find("</tr>", month) - month), "95%")) << report.substr(month, 1200);

  // The tenancy's chart shows December's part payment with its amount; the bond of $1,000 is below
  // the cap of four weeks of $2,300 a month ($2,123.07, rounded down).
  const std::string page = f.page(handler::UITenancySummary, f.A, "/app/tenancies/" + monthly, monthly);
  const std::string chart = page.substr(page.find("id=\"rent-chart\""), 6000);
  EXPECT_TRUE(has(chart, ">$1,000</span>")) << chart;
  EXPECT_TRUE(has(page, "is below the 4-week cap ($2,123.07)")) << page.substr(page.find("cap"), 300);
  // $2,173.33 a month: four weeks of it are $2,006.15 (2,173.33 x 12 / 13, rounded down).
  const std::string capped = f.through(f.A, "NZ", "", "24 Cap St", "2026-12-01", "2173.33", "monthly", "", "1000");
  EXPECT_TRUE(has(f.page(handler::UITenancySummary, f.A, "/app/tenancies/" + capped, capped),
                  "is below the 4-week cap ($2,006.15)"));
  // A pet bond of two weeks of it: $1,003.07 (not twice a rounded $501.54).
  for (const auto& [pet, refused] : {std::pair{"1003.08", true}, std::pair{"1003.07", false}}) {
    auto r = f.call(handler::UITenancyUpdate, f.A, "POST", "/app/tenancies/" + capped, capped,
                    form({{"start_date", "2026-12-01"},
                          {"weekly_rent", "2173.33"},
                          {"payment_frequency", "monthly"},
                          {"tenancy_type", "periodic"},
                          {"bond_amount", "1000"},
                          {"pet_bond_amount", pet}}));
    EXPECT_EQ(has(r.headers.Get("Location"), "pet_bond_exceeds_2_weeks"), refused)
        << pet << " " << r.headers.Get("Location");
  }
  EXPECT_EQ(f.one("SELECT COALESCE(pet_bond_cents, 0)::text FROM tenancies WHERE id = $1::uuid", {capped}), "100307");
}

}  // namespace lawtest
