// What one tenancy's papers and one property's figures are dated by, through the whole router on a
// fixed clock: an account with a house in Napier and one in Perth, made through the forms, read at
// 01:00 on 31 December 2026 in New Zealand, which is 20:00 on the 30th in Perth. The rent receipt's
// issue date, the manual arrears reminder's once-a-day key, the rate-shock card's twelve months of
// rent, the new-tenancy wizard's word on the property's last tenancy, the property a tenant's note
// goes with and the refusal to remove a house whose tenancy still runs each follow their own
// property's date, whether the account stays in New Zealand (Perth
// entered as a New Zealand address, then corrected) or follows Western Australia (Perth added there).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "handler/ledger/receipts_cases.h"
#include "imap/parse.h"
#include "mailer/smtp_server_testing.h"
#include "server/property_zones_cases.h"

namespace tenancydates {

using propertyzones::Site;
using propertyzones::utc;

// One let house: its property, its tenancy and the payment of 1 June 2026.
struct Let {
  std::string property, tenancy, juneRent;
};

inline std::string one(Site& s, const std::string& sql, const std::string& arg) {
  std::string v;
  s.db.WithOwnerRead(s.owner, [&](store::Querier& q) { q.QueryRow(sql, {q.OwnerID(), arg}).TryScan(v); });
  return v;
}

// A payment entered through the transaction form, matched to the tenancy; its id.
inline std::string payment(Site& s, const std::string& tenancy, const std::string& date, const std::string& dollars) {
  const auto res = s.call("POST", "/app/transactions/new",
                          "txn_date=" + date + "&description=Rent&amount=" + dollars +
                              "&txn_type=CREDIT&confirm_duplicate=1&tenancy_id=" + tenancy);
  EXPECT_EQ(res.status, 303) << res.Body();
  const std::string id =
      one(s,
          "SELECT m.transaction_id::text FROM transaction_matches m JOIN transactions t ON t.id = "
          "m.transaction_id AND t.owner_id = m.owner_id WHERE m.owner_id = $1::uuid AND m.tenancy_id = "
          "$2::uuid ORDER BY t.txn_date DESC LIMIT 1",
          tenancy);
  EXPECT_FALSE(id.empty()) << date;
  return store::NormalizeID(id);
}

// A fixed term from 1 December 2025 to 31 December 2026 (still running on Perth's 30th, over on New
// Zealand's 31st) at $500 a week for a tenant with an address, a mortgage on
// the property, and two payments: `boundary` dollars on 30 December 2025 (inside Perth's twelve
// months at the instant of the cases, outside New Zealand's) and $1,000 on 1 June 2026.
inline Let let(Site& s, const std::string& property, const std::string& tenant, const std::string& boundary) {
  Let l{property, "", ""};
  auto made = s.call("POST", "/app/tenancies",
                     "property_id=" + property + "&tenant_id=" + tenant +
                         "&start_date=2025-12-01&end_date=2026-12-31&weekly_rent=500&payment_frequency=weekly"
                         "&tenancy_type=fixed");
  EXPECT_EQ(made.status, 303) << made.Body();
  l.tenancy = store::NormalizeID(
      one(s, "SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid", property));
  payment(s, l.tenancy, "2025-12-30", boundary);
  l.juneRent = payment(s, l.tenancy, "2026-06-01", "1000");
  EXPECT_EQ(s.call("POST", "/app/accounting/rate-shock/" + property + "/mortgage", "balance=400000&rate=6.5").status,
            303);
  return l;
}

// The rate-shock card of the property at `street`: its text up to the next card.
inline std::string card(const std::string& page, const std::string& street) {
  const size_t at = page.find("<h3 class=\"text-base font-semibold text-gray-900\">" + street);
  if (at == std::string::npos) return "(no card)";
  return page.substr(at, page.find("data-testid=\"rs-property\"", at) - at);
}

inline void RunEachPaperOnItsPropertysDate(store::Store& db, runtime::FakeClock& clock, const std::string& owner,
                                           bool selfHosted, bool accountFollowsPerth) {
  Site s(db, clock, owner, selfHosted);
  clock.Set(utc(2026, 12, 1, 0, 0));
  const auto perthHouse = [&](const std::string& street) {
    if (accountFollowsPerth) return s.property(street, "Perth", "AU", "WA");
    const std::string id = s.property(street, "Perth", "NZ", "");
    EXPECT_EQ(s.call("POST", "/app/properties/" + id,
                     "address_line1=" + http::QueryEscape(street) + "&city=Perth&postcode=6000&country=AU&state=WA")
                  .status,
              303);
    return id;
  };
  const std::string napierProperty = s.property("1 Kowhai Road", "Napier", "NZ", "");
  const std::string perthProperty = perthHouse("8 Hay Street");
  std::string account;
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT COALESCE(jurisdiction, '') FROM owners WHERE id = $1::uuid", {owner}).Scan(account);
  });
  if (accountFollowsPerth) {
    ASSERT_EQ(account, "WA");
  } else {
    ASSERT_TRUE(account.empty() || account == "NZ") << account;
  }
  const Let napier = let(s, napierProperty, s.tenant("Ana Lee", "ana@example.nz"), "222");
  const Let perth = let(s, perthProperty, s.tenant("Ben Ng", "ben@example.com.au"), "111");
  // Two houses more, each let until 30 December 2026: on that day in Perth, over in Napier.
  const std::string napierLastDay = s.property("3 Rata Street", "Napier", "NZ", ""),
                    perthLastDay = perthHouse("9 Murray Street");
  const std::string cyNapier = s.tenant("Cy Napier", "cy@example.nz"),
                    cyPerth = s.tenant("Cy Perth", "cy@example.com.au");
  for (const auto& [property, tenantID] : {std::pair{napierLastDay, cyNapier}, std::pair{perthLastDay, cyPerth}}) {
    const auto made = s.call("POST", "/app/tenancies",
                             "property_id=" + property + "&tenant_id=" + tenantID +
                                 "&start_date=2025-12-01&end_date=2026-12-30&weekly_rent=400&payment_frequency=weekly"
                                 "&tenancy_type=fixed");
    EXPECT_EQ(made.status, 303) << made.Body();
  }

  mailtest::SMTPServer smtp;
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // 01:00 on the 31st in Napier, 20:00 on the 30th in Perth.
  clock.Set(utc(2026, 12, 30, 12, 0));
  const std::string rateShock(s.call("GET", "/app/accounting/rate-shock").Body());

  struct Case {
    const char* house;
    const Let& l;
    std::string street, to, date, shortDate, twelveMonths, lastTenancy;
    const std::string& lastDay;
    std::string removed;        // where removing the house let until the 30th leads
    std::string lastDayTenant;  // its tenant's option on the new note form, with the tenancy's property while current
  };
  const Case cases[] = {
      {"Napier", napier, "1 Kowhai Road", "ana@example.nz", "2026-12-31", "31 Dec 2026", "12m rent $1,000",
       "This property had a previous tenancy", napierLastDay, "/app/properties?flash=flash.property_deleted",
       "<option value=\"" + cyNapier + "\" data-property=\"\""},
      {"Perth", perth, "8 Hay Street", "ben@example.com.au", "2026-12-30", "30 Dec 2026", "12m rent $1,111",
       "This property already has an active tenancy", perthLastDay,
       "/app/properties/" + perthLastDay + "/summary?flash=ERR:flash.property_has_active_tenancy",
       "<option value=\"" + cyPerth + "\" data-property=\"" + perthLastDay + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.house) + (accountFollowsPerth ? ", account in WA" : ", account in NZ"));
    // The receipt mailed by hand: its PDF is issued on the property's date.
    const size_t before = smtp.deliveries().size();
    const auto sent = s.call("POST", "/app/transactions/" + c.l.juneRent + "/receipt/email");
    EXPECT_EQ(sent.status, 303);
    EXPECT_EQ(sent.headers.Get("Location").find("ERR:"), std::string::npos) << sent.headers.Get("Location");
    const auto got = smtp.deliveries(before + 1);
    ASSERT_GT(got.size(), before);
    EXPECT_EQ(got[before].Rcpts.front(), c.to);
    const imap::InboundEmail m = imap::ParseRawMessage(got[before].Data);
    ASSERT_EQ(m.Attachments.size(), 1u);
    const std::string pdf = receipttest::pdfText(m.Attachments[0].Data);
    EXPECT_NE(pdf.find(" on " + c.shortDate), std::string::npos) << pdf;

    // The manual reminder: one a day, the day being the tenancy's.
    const auto reminded = s.call("POST", "/app/arrears/" + c.l.tenancy + "/remind-now");
    EXPECT_EQ(reminded.headers.Get("Location"), "/app/arrears?flash=flash.arrears_remind_now_ok");
    EXPECT_EQ(one(s, "SELECT message_key FROM sent_emails WHERE owner_id = $1::uuid AND message_key LIKE $2",
                  "manual-remind:" + c.l.tenancy + ":%"),
              "manual-remind:" + c.l.tenancy + ":" + c.date);

    // The rate-shock card: twelve months of rent up to the property's today.
    EXPECT_NE(card(rateShock, c.street).find(c.twelveMonths), std::string::npos) << card(rateShock, c.street);

    // The new-tenancy wizard's tenant step: whether the property's last tenancy still runs.
    const std::string wizard(s.call("GET", "/new-tenancy?step=2&property_id=" + c.l.property).Body());
    EXPECT_NE(wizard.find(c.lastTenancy), std::string::npos)
        << propertyzones::between(wizard, "role=\"", "</div></div>");

    // The new note form: a tenant's property is that of a tenancy current on the property's today.
    EXPECT_NE(std::string(s.call("GET", "/app/crm/new").Body()).find(c.lastDayTenant), std::string::npos)
        << c.lastDayTenant;

    // Removing a house: refused while its tenancy runs on the house's own today.
    EXPECT_EQ(s.call("POST", "/app/properties/" + c.lastDay + "/delete").headers.Get("Location"), c.removed);
  }
}

}  // namespace tenancydates
