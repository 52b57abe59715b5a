// The Akahu client against the loopback fake: headers, the account checks and their messages,
// cursor pages, statuses, bad JSON, a slow answer, a foreign next link; the amount and date rules.
#include <gtest/gtest.h>

#include "bankfeed/akahu.h"
#include "bankfeed/testing/fakes.h"

namespace bankfeed {
namespace {

using bankfake::FakeAkahu;
using bankfake::json;

// Returns the exception's message, or an empty string when nothing is thrown, so a call that
// wrongly succeeds fails the text comparison.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Numbers the ids onward from the given start, so lines from several pages can be told apart and
// their order checked.
json page(int from, int n) {
  json items = json::array();
  for (int i = 0; i < n; ++i)
    items.push_back(FakeAkahu::Line("trans_" + std::to_string(from + i), "2024-05-01T13:30:00.000Z", 10, "CREDIT"));
  return items;
}

TEST(Akahu, AccountsHeadersAndNames) {
  FakeAkahu fake;
  AkahuClient c(fake.appToken, fake.userToken, fake.baseURL());
  EXPECT_EQ(c.GetAccountName("acc_1"), "Rent account");
  auto seen = fake.requests();
  // Looking up a name costs one request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/v1/accounts");
  EXPECT_EQ(seen[0].headers["authorization"], "Bearer user_token_1");
  EXPECT_EQ(seen[0].headers["x-akahu-id"], "app_token_1");
  EXPECT_EQ(seen[0].headers["accept"], "application/json");

  // These accounts carry no type or status; the client reads such gaps as empty strings.
  fake.accounts = json::array({{{"_id", "a"}, {"name", "A"}}, {{"_id", "b"}, {"name", "B"}}});
  EXPECT_EQ(failure([&] { c.GetAccountName("x"); }),
            "account \"x\" not found in this Akahu connection; available: a, b");
  fake.accounts = json::array();
  EXPECT_EQ(failure([&] { c.GetAccountName("x"); }), "no accounts found for this user token");
  fake.accountsStatus = 500;
  // The message holds the full URL, base included, not just the path.
  EXPECT_EQ(failure([&] { c.ListAccounts(); }), "akahu: unexpected status 500 for " + fake.baseURL() + "/accounts");

  // Under both settings of the fake, a rejected token must surface as the same unauthorized error
  // and text.
  for (bool forbid : {false, true}) {
    fake.forbidUnknown = forbid;
    AkahuClient wrong(fake.appToken, "revoked", fake.baseURL());
    try {
      wrong.ListAccounts();
      FAIL();
    } catch (const Error& e) {
      EXPECT_TRUE(IsUnauthorized(e)) << forbid;
      EXPECT_STREQ(e.what(), "akahu: user token has been revoked or is invalid");
    }
  }
}

TEST(Akahu, TransactionPages) {
  FakeAkahu fake;
  AkahuClient c(fake.appToken, fake.userToken, fake.baseURL());
  // Two full pages and a short one: 100 + 100 + 7 = 207 lines, with ids running from 0 to 206.
  fake.pages = {page(0, 100), page(100, 100), page(200, 7)};
  auto all = c.ListTransactions("acc_1", "2024-02-01");
  ASSERT_EQ(all.size(), 207u);
  EXPECT_EQ(all[0].ID, "trans_0");
  EXPECT_EQ(all[206].ID, "trans_206");
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/v1/accounts/acc_1/transactions?start=2024-02-01");
  // The second request follows the cursor and no longer carries the start date.
  EXPECT_EQ(seen[1].target, "/v1/accounts/acc_1/transactions?cursor=p1");

  fake.failPage = 2;
  // Lines from the pages before the failing one are not returned; the whole call throws.
  EXPECT_EQ(failure([&] { c.ListTransactions("acc_1", "2024-02-01"); }).rfind("akahu: unexpected status 500", 0), 0u);
  fake.failPage = -1;

  fake.pages = {page(0, 2)};
  // An empty next link means the same as none: the listing ends normally.
  fake.emptyNext = true;
  EXPECT_EQ(c.ListTransactions("acc_1", "2024-02-01").size(), 2u);

  // A next link to another host is never requested: the listing fails instead.
  fake.pages = {page(0, 2), page(2, 2)};
  fake.foreignNext = "http://127.0.0.2:9/v1/steal";
  // Forgets the earlier requests, so the count below covers this listing alone.
  fake.clear();
  EXPECT_NE(failure([&] { c.ListTransactions("acc_1", "2024-02-01"); }).find("outside"), std::string::npos);
  // The first page was fetched, and the refusal came before a second request left.
  EXPECT_EQ(fake.requests().size(), 1u);
  fake.foreignNext.clear();

  // A 204 is an empty listing, not an error.
  fake.txnStatus = 204;
  EXPECT_TRUE(c.ListTransactions("acc_1", "2024-02-01").empty());
  fake.txnStatus = 403;
  try {
    c.ListTransactions("acc_1", "2024-02-01");
    FAIL();
  } catch (const Error& e) {
    EXPECT_TRUE(IsUnauthorized(e));
  }
  fake.txnStatus = 200;
  fake.badJSON = true;
  EXPECT_EQ(failure([&] { c.ListTransactions("acc_1", "2024-02-01"); }).rfind("akahu: decode: ", 0), 0u);
  fake.badJSON = false;
  // The answer takes 600 ms against a limit of 150 ms, so the request fails without a status.
  fake.delayMs = 600;
  c.timeout = std::chrono::milliseconds(150);
  EXPECT_EQ(failure([&] { c.ListTransactions("acc_1", "2024-02-01"); }).rfind("akahu: request: ", 0), 0u);
}

TEST(Akahu, AmountsAndDates) {
  // The pairs worth noting: debit amounts of either sign both end negative, while EFTPOS keeps the
  // sign it came with. 0.1 + 0.2 has a long binary tail yet reads as 30 cents. 21474836.47 is the
  // largest amount that fits 32 bits in cents, and one cent more gives nothing.
  struct Case {
    double amount;
    const char* type;
    std::optional<std::int32_t> cents;
  } cases[] = {
      {12.5, "DEBIT", -1250},
      {-12.5, "DEBIT", -1250},
      {12.5, "TAX", -1250},
      {12.5, "CREDIT", 1250},
      {-12.5, "EFTPOS", -1250},
      {1.005, "CREDIT", 101},
      {0.1 + 0.2, "CREDIT", 30},
      {550, "CREDIT", 55000},
      {21474836.47, "CREDIT", 2147483647},
      {21474836.48, "CREDIT", std::nullopt},
      {1e300, "DEBIT", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AkahuAmountCents(c.amount, c.type), c.cents) << c.amount << " " << c.type;
  EXPECT_EQ(parseAkahuDate("2024-05-01T13:30:00.000Z"), "2024-05-02");
  // New Zealand is 12 hours ahead in May, so this is 23:59:59 on the same day; the case above is
  // already 01:30 on the next.
  EXPECT_EQ(parseAkahuDate("2024-05-01T11:59:59Z"), "2024-05-01");
  // The offset is honoured: this instant is 11:30 UTC, still 1 May in New Zealand.
  EXPECT_EQ(parseAkahuDate("2024-05-01T23:30:00+12:00"), "2024-05-01");
  // Not a timestamp, so the first ten characters are kept; a shorter text comes back whole.
  EXPECT_EQ(parseAkahuDate("2024-05-01 garbage"), "2024-05-01");
  EXPECT_EQ(parseAkahuDate("short"), "short");
}

}  // namespace
}  // namespace bankfeed
