// The bank components: a connection row by status, provider and dates; provider cards connected
// or not; the import-bank cards' looks and links; escaping of every value.
#include "templates/banking/bank.h"

#include <gtest/gtest.h>

namespace html {
namespace {

// Gives f a fresh Html and returns the markup taken from it, so a check sees the output of one
// component call and nothing left over from an earlier one.
std::string render(const std::function<void(Html&)>& f) {
  Html h;
  f(h);
  return h.take();
}

// Plain, case-sensitive substring search over the markup. Checks that include quotes or angle
// brackets therefore also pin how an attribute is quoted and what stands directly beside a text.
bool has(const std::string& page, const std::string& s) { return page.find(s) != std::string::npos; }

TEST(BankConnRow, StatusesProvidersAndDates) {
  http::RequestContext ctx;
  ctx.locale = "en";
  BankConnectionView c;
  c.ID = "11111111-1111-4111-8111-111111111111";
  c.DisplayName = "Rent <acct>";
  c.AccountName = "A & B";
  c.Provider = "cdr";
  // 5 March 2024 14:07 in New Zealand.
  c.ConnectedAt = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::minutes(67);
  // A null note means the row must show no reconnect notice. The lower-case and the empty status
  // both expect the Active badge, so neither may fall through to a reconnect state.
  struct Case {
    const char* status;
    const char* note;
    const char* badge;
    bool reconnect;
  } cases[] = {
      {"ACTIVE", nullptr, "Active", false},
      {"active", nullptr, "Active", false},
      {"", nullptr, "Active", false},
      {"INACTIVE", "Account inactive - please reconnect", "Inactive", true},
      {"REVOKED", "Access revoked - please reconnect", "Revoked", true},
  };
  for (const auto& k : cases) {
    c.ConnectionStatus = k.status;
    std::string row = render([&](Html& h) { bankConnRow(h, ctx, c); });
    // The notes end in the word "reconnect", so finding it right before a closing div shows that a
    // notice was drawn, whatever its wording. The Active cases must not contain it.
    EXPECT_EQ(has(row, "reconnect</div>"), k.note != nullptr) << k.status;
    if (k.note) {
      EXPECT_TRUE(has(row, k.note)) << k.status;
    }
    EXPECT_TRUE(has(row, std::string(">") + k.badge + "</span>")) << k.status;
    EXPECT_EQ(has(row, "href=\"/app/bank/cdr/start\""), k.reconnect) << k.status;
    EXPECT_TRUE(has(row, "hx-delete=\"/app/bank/connections/" + c.ID + "\"")) << k.status;
  }
  // The connection still carries REVOKED from the last pass of the loop. The reconnect link
  // expected further down for "akahu" depends on that.
  std::string row = render([&](Html& h) { bankConnRow(h, ctx, c); });
  EXPECT_TRUE(has(row, "id=\"conn-" + c.ID + "\""));
  EXPECT_TRUE(has(row, "hx-target=\"#conn-" + c.ID + "\""));
  EXPECT_TRUE(has(row, "hx-confirm=\"Disconnect this bank account? Transaction history will be kept.\""));
  EXPECT_TRUE(has(row, "Rent &lt;acct&gt;"));
  EXPECT_TRUE(has(row, "A &amp; B"));
  EXPECT_TRUE(has(row, ">Open Banking<"));
  EXPECT_TRUE(has(row, ">05/03/2024<"));
  // LastSyncedAt has not been set up to here, and an unset sync time must read "Never" rather than
  // as a date.
  EXPECT_TRUE(has(row, ">Never<"));
  // Both fields now hold the same instant, which shows the two formats apart: the connected date
  // has no time, the last sync has one. The stored time is 01:07 UTC, and New Zealand is 13 hours
  // ahead in early March, hence 14:07.
  c.LastSyncedAt = c.ConnectedAt;
  c.Provider = "akahu";
  row = render([&](Html& h) { bankConnRow(h, ctx, c); });
  EXPECT_TRUE(has(row, ">05/03/2024 14:07<"));
  EXPECT_TRUE(has(row, ">Legacy sync<"));
  EXPECT_TRUE(has(row, "href=\"/app/bank/connect\""));  // hand-made connections are reconnected by hand
  // A provider without a label of its own is shown by its raw name, so that name has to be escaped
  // like any other value.
  c.Provider = "<b>bank</b>";
  row = render([&](Html& h) { bankConnRow(h, ctx, c); });
  EXPECT_TRUE(has(row, "&lt;b&gt;bank&lt;/b&gt;"));
}

TEST(BankProviderCard, ConnectedOrNot) {
  http::RequestContext ctx;
  ctx.locale = "en";
  BankProviderView asb{"asb", "ASB", {"NZ"}}, other{"other", "Other Bank", {"NZ", "AU"}};
  std::string card = render([&](Html& h) { bankProviderCard(h, ctx, asb, false); });
  EXPECT_TRUE(has(card, "Open Banking (CDR)"));
  EXPECT_TRUE(has(card, "href=\"/app/bank/asb/start\""));
  EXPECT_TRUE(has(card, ">Connect bank<"));
  card = render([&](Html& h) { bankProviderCard(h, ctx, other, false); });
  EXPECT_TRUE(has(card, "[NZ AU]"));
  EXPECT_TRUE(has(card, ">Coming soon<"));
  // A provider that cannot be connected yet must offer no link at all, not merely a different one.
  EXPECT_FALSE(has(card, "href="));
  // Once connected, both providers must get the same controls, including the one that was "Coming
  // soon" a moment ago.
  for (const auto* p : {&asb, &other}) {
    card = render([&](Html& h) { bankProviderCard(h, ctx, *p, true); });
    EXPECT_TRUE(has(card, ">Connected<"));
    EXPECT_TRUE(has(card, ">Add account<"));
    EXPECT_TRUE(has(card, "hx-delete=\"/app/bank/" + p->Name + "/all\""));
    EXPECT_TRUE(has(card, "hx-confirm=\"Disconnect all " + p->DisplayName + "?\""));
    EXPECT_FALSE(has(card, "hx-target"));
  }
}

TEST(ImportBankCards, LooksAndLinks) {
  http::RequestContext ctx;
  ctx.locale = "en";
  for (bool primary : {true, false}) {
    std::string connect = render([&](Html& h) { importBankConnectCard(h, ctx, primary); });
    std::string csv = render([&](Html& h) { importBankCSVCard(h, ctx, primary); });
    for (const auto& c : {connect, csv}) {
      // Comparing with the flag checks both directions: the badge and the indigo look must appear
      // when primary is true and be absent when it is false.
      EXPECT_EQ(has(c, ">Recommended<"), primary);
      EXPECT_EQ(has(c, "border-indigo-500 bg-indigo-50"), primary);
      EXPECT_EQ(has(c, "border-gray-200 bg-white"), !primary);
      EXPECT_TRUE(has(c, "aria-hidden=\"true\""));
    }
    EXPECT_TRUE(has(connect, "href=\"/app/bank/connect\""));
    EXPECT_TRUE(has(connect, "Connect a bank \u2192"));
    EXPECT_TRUE(has(connect, "when you sync and when you sign in on a rent day"));
    EXPECT_TRUE(has(csv, "href=\"/app/transactions/import\""));
    EXPECT_TRUE(has(csv, "Upload CSV \u2192"));
  }
  std::string live = render([&](Html& h) { importBankConnectedCard(h, ctx); });
  EXPECT_TRUE(has(live, "href=\"/app/bank\""));
  EXPECT_TRUE(has(live, ">Live<"));
  // The apostrophe is expected in its escaped form, so this sentence has to pass through the
  // escaping writer.
  EXPECT_TRUE(has(live, "You&#39;re already connected"));
  EXPECT_TRUE(has(live, "Manage connections \u2192"));
}

}  // namespace
}  // namespace html
