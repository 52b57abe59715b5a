// Rent receipts, receipt preference links and payment notices on SQLite, and the mails' HTML.
#include "handler/ledger/receipts.h"

#include <gtest/gtest.h>

#include "handler/ledger/receipts_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "templates/ledger/receipt.h"

namespace {

// Runs the same receipt scenarios as the PostgreSQL tests on the tenancy fixture's store, then
// checks link building, file names and mail HTML directly. The fixture adds a second owner, an
// in-memory document store and a secret key, and exposes them through a World. The World is built
// by a member initialiser, before the constructor body has created the second owner, so its b
// starts empty and is filled in afterwards.
struct Fixture : tenancytest::Fixture {
  receipttest::MemoryDocs docs;
  std::string b;
  receipttest::World w{h, cfg, owner, "", "owner@example.com"};
  Fixture() {
    b = t.AddOwner("b@example.com");
    w.b = b;
    h.DocumentStore = &docs;
    cfg.SecretKey = "test-secret";
  }
};

}  // namespace

TEST(RentReceipts, PageMailDocumentsAndAutomaticReceipts) {
  Fixture f;
  receipttest::RunReceipts(f.w, f.docs);
}

TEST(RentReceipts, PreferenceLinks) {
  Fixture f;
  receipttest::RunPreferenceLinks(f.w);
}

TEST(RentReceipts, PaymentNoticesAndOptOut) {
  Fixture f;
  receipttest::RunPaymentNotices(f.w);
}

TEST(RentReceipts, NoPublicBaseNoTenantLinks) {
  Fixture f;
  // With this environment and no public base URL, both builders must return an empty string, not a
  // relative or guessed link. Once the base is set, links start with it.
  f.cfg.AppEnv = "self-hosted";  // without TALLOWBROOK_PUBLIC_URL
  EXPECT_EQ(handler::buildReceiptUnsubURL(f.h, "t", "a@example.com", "receive"), "");
  EXPECT_EQ(handler::paymentUnsubURL(f.h, "t", "a@example.com"), "");
  f.cfg.PublicBaseURL = "https://tb.example.org";
  // Searching backwards from position 0 can only match at the start, so a result of 0 proves the
  // prefix without fixing the rest of the link.
  EXPECT_EQ(handler::paymentUnsubURL(f.h, "t", "a@example.com")
                .rfind("https://tb.example.org/payment-notifications/unsubscribe/", 0),
            0u);
}

TEST(RentReceipts, FileNameAndMailHTML) {
  pdf::RentReceiptData d;
  d.TxnDate = "2025-03-05";
  // The slash and the tab each become one hyphen, giving "2-15 Bay-Road". The next address shows
  // that commas and spaces are kept.
  d.PropertyAddress = "2/15 Bay\tRoad";
  EXPECT_EQ(handler::receiptFileName(d), "Rent Receipt - 2-15 Bay-Road - 2025-03-05.pdf");
  d.PropertyAddress = "Flat 2, 15 Bay Road, Napier 4110";
  EXPECT_EQ(handler::receiptFileName(d), "Rent Receipt - Flat 2, 15 Bay Road, Napier 4110 - 2025-03-05.pdf");

  // The trailing empty strings leave out the optional links. The angle brackets in the name check
  // that tenant text is escaped.
  html::ReceiptEmailData m{"Ann <A>", "1 Main St", "5 March 2025", "$450.00", "RR-1a2b3c4d", "Olive", "", "", "", ""};
  html::Html plain;
  html::ReceiptEmailHTML(plain, "en", m);
  const std::string& s = plain.str();
  EXPECT_NE(s.find("Dear Ann &lt;A&gt;,"), std::string::npos);
  EXPECT_NE(s.find("cid:logo"), std::string::npos);
  for (const char* absent : {"Create your rental profile", "Stop receiving these", "Always receive these"})
    EXPECT_EQ(s.find(absent), std::string::npos) << absent;
  m.InviteURL = "https://apply.tallowbrook.test/apply/i/x";
  m.UnsubURL = "https://tb/receipt-pref/stop";
  m.AlwaysReceiveURL = "https://tb/receipt-pref/always";
  // A fresh buffer is used so that the text found below can only come from the render with links.
  html::Html full;
  html::ReceiptEmailHTML(full, "en", m);
  for (const char* want : {"Create your rental profile", "href=\"https://tb/receipt-pref/stop\"",
                           "Stop receiving these", "Always receive these"})
    EXPECT_NE(full.str().find(want), std::string::npos) << want;

  html::Html notice;
  html::PaymentNotifyEmailHTML(notice, "en",
                               {"Kim", "$1234.56", "12 Kauri Street, Nelson", "Olive", "", "https://u", ""});
  EXPECT_NE(notice.str().find(
                "<strong>$1234.56</strong> for the property at <strong>12 Kauri Street, Nelson</strong> has "
                "been received. Thank you."),
            std::string::npos);
  // The notice was given an unsubscribe link but no invitation, so just the former may appear.
  EXPECT_EQ(notice.str().find("Create your rental profile"), std::string::npos);
  EXPECT_NE(notice.str().find("Unsubscribe from payment confirmations"), std::string::npos);
}
