// The accounting-service client against its loopback fake: the exact request bodies, the retry
// rules (waits through the injected sleeper), transport failures, the per-organisation limit of
// calls in flight, contacts, the token grants with PKCE and rotating refresh tokens.
#include "xero/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "xero/testing/fake_xero.h"

namespace xero {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

struct Env {
  xerofake::FakeXero fake;
  std::mutex mu;
  std::vector<std::chrono::milliseconds> slept;
  std::unique_ptr<API> api;
  explicit Env(std::chrono::milliseconds timeout = 25000ms) {
    Settings s;
    s.clientID = "xero-client";
    s.clientSecret = "xero-secret";
    s.authorizeURL = fake.authorizeURL();
    s.tokenURL = fake.tokenURL();
    s.connectionsURL = fake.connectionsURL();
    s.apiBase = fake.apiBase();
    s.timeout = timeout;
    s.sleep = [this](std::chrono::milliseconds d) {
      std::lock_guard lk(mu);
      slept.push_back(d);
    };
    api = std::make_unique<API>(s);
    fake.addAccessToken("at-seed");
  }
  Client client() { return Client(*api, "at-seed", "tenant-1"); }
  size_t apiRequests() {
    size_t n = 0;
    for (auto& r : fake.requests()) n += r.target.rfind("/api.xro/", 0) == 0;
    return n;
  }
};

Invoice rent() {
  Invoice i;
  i.contactName = "Jane Doe";
  i.description = "[TallowBrook] Rent - 1 Main St, Wellington";
  i.cents = 45050;
  i.date = i.dueDate = "2025-01-02";
  i.reference = "RENT-2025-01-02";
  return i;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(XeroClient, BillAndInvoiceBodiesAreExact) {
  Env e;
  Bill b;
  b.contactName = "X";
  b.description = "Fix";
  b.cents = 15000;
  b.date = "2025-01-03";
  b.category = "repairs";
  b.gstInclusive = true;
  EXPECT_FALSE(e.client().CreateBill(b, "k-bill").empty());
  EXPECT_THAT(e.fake.posted("Invoices"),
              ElementsAre(
                  R"({"Invoices":[{"Type":"ACCPAY","Contact":{"Name":"X"},"Date":"2025-01-03","DueDate":"2025-01-03",)"
                  R"("Status":"AUTHORISED","LineAmountTypes":"Inclusive","LineItems":[{"Description":"[repairs] Fix",)"
                  R"("Quantity":1,"UnitAmount":150,"AccountCode":"400","TaxType":"INPUT2"}]}]})"));
  EXPECT_EQ(e.fake.requests().back().headers["idempotency-key"], "k-bill");

  e.fake.clear();
  e.client().CreateInvoice(rent(), "k-rent");
  EXPECT_THAT(e.fake.posted("Invoices"),
              ElementsAre(
                  R"({"Invoices":[{"Type":"ACCREC","Contact":{"Name":"Jane Doe"},"Date":"2025-01-02",)"
                  R"("DueDate":"2025-01-02","Reference":"RENT-2025-01-02","Status":"AUTHORISED",)"
                  R"("LineAmountTypes":"Exclusive","LineItems":[{"Description":"[TallowBrook] Rent - 1 Main St, )"
                  R"(Wellington","Quantity":1,"UnitAmount":450.5,"AccountCode":"200","TaxType":"NONE"}]}]})"));
  auto h = e.fake.requests().back().headers;
  EXPECT_EQ(h["authorization"], "Bearer at-seed");
  EXPECT_EQ(h["xero-tenant-id"], "tenant-1");
  EXPECT_EQ(h["content-type"], "application/json");
  EXPECT_EQ(h["accept"], "application/json");

  // Without GST, category or reference: Exclusive, NONE, the description alone, no Reference key.
  b.gstInclusive = false;
  b.category.clear();
  b.cents = 1;
  EXPECT_THAT(
      BillJSON(b),
      HasSubstr(
          R"("Status":"AUTHORISED","LineAmountTypes":"Exclusive","LineItems":[{"Description":"Fix","Quantity":1,"UnitAmount":0.01,"AccountCode":"400","TaxType":"NONE"})"));
  EXPECT_EQ(DollarsText(100), "1");
  EXPECT_EQ(DollarsText(45005), "450.05");
  EXPECT_EQ(DollarsText(-250), "-2.5");
}

TEST(XeroClient, RepeatedIdempotencyKeyReplaysTheFirstAnswer) {
  Env e;
  std::string first = e.client().CreateInvoice(rent(), "owner:rent:t1");
  EXPECT_EQ(e.client().CreateInvoice(rent(), "owner:rent:t1"), first);
  EXPECT_NE(e.client().CreateInvoice(rent(), "owner:rent:t2"), first);
}

TEST(XeroClient, RetryRules) {
  struct Case {
    std::string name;
    std::vector<xerofake::Fault> faults;
    std::string error;  // empty: success
    size_t requests;
    std::vector<std::chrono::milliseconds> slept;
  };
  using F = xerofake::Fault;
  const std::vector<Case> cases = {
      {"three 503",
       {F::Unavailable("down"), F::Unavailable("down"), F::Unavailable("still down")},
       "create invoice: xero returned 503: still down",
       3,
       {1000ms, 2000ms}},
      {"Retry-After 120 waits 60 s", {F::TooMany("120")}, "", 2, {60000ms}},
      {"Retry-After 0", {F::TooMany("0"), F::TooMany("0")}, "", 3, {1000ms, 2000ms}},
      {"Retry-After -5", {F::TooMany("-5")}, "", 2, {1000ms}},
      {"Retry-After 1.5", {F::TooMany("1.5")}, "", 2, {1000ms}},
      {"Retry-After date", {F::TooMany("Wed, 21 Oct 2025 07:28:00 GMT", "day")}, "", 2, {1000ms}},
      {"Retry-After 7", {F::TooMany("7"), F::Unavailable()}, "", 3, {7000ms, 2000ms}},
      {"400 at once",
       {F::Refused(R"({"Message":"Account code 200 is not valid"})")},
       R"(create invoice: xero returned 400: {"Message":"Account code 200 is not valid"})",
       1,
       {}},
      {"dropped POST is sent once", {F::Dropped()}, "create invoice: http: ", 1, {}},
      {"empty 204", {F::Empty()}, "parse invoice response: ", 1, {}},
  };
  for (const auto& c : cases) {
    Env e;
    e.fake.script(c.faults);
    std::string err = errorOf([&] { e.client().CreateInvoice(rent(), "k"); });
    if (c.error.empty()) EXPECT_EQ(err, "") << c.name;
    else EXPECT_THAT(err, StartsWith(c.error)) << c.name;
    EXPECT_EQ(e.apiRequests(), c.requests) << c.name;
    EXPECT_EQ(e.slept, c.slept) << c.name;
  }
}

TEST(XeroClient, GetIsTriedAgainAfterADroppedConnection) {
  Env e;
  e.fake.putInvoice({{"InvoiceID", "inv-9"},
                     {"Status", "PAID"},
                     {"Type", "ACCREC"},
                     {"Total", 450.5},
                     {"Contact", {{"Name", "Jane Doe"}}},
                     {"DateString", "2025-01-02T00:00:00"}});
  e.fake.script({xerofake::Fault::Dropped(), xerofake::Fault::Dropped()});
  auto inv = e.client().GetInvoice("inv-9");
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->status, "PAID");
  EXPECT_EQ(inv->contactName, "Jane Doe");
  EXPECT_DOUBLE_EQ(inv->total, 450.5);
  EXPECT_EQ(e.apiRequests(), 3u);
  EXPECT_EQ(e.slept, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms}));

  e.fake.script({xerofake::Fault::Dropped(), xerofake::Fault::Dropped(), xerofake::Fault::Dropped()});
  EXPECT_THAT(errorOf([&] { e.client().GetInvoice("inv-9"); }), StartsWith("http: "));
}

TEST(XeroClient, SlowAnswerEndsInTimeout) {
  Env e(300ms);
  e.fake.script({xerofake::Fault::Slow(3000ms)});
  EXPECT_THAT(errorOf([&] { e.client().CreateInvoice(rent(), "k"); }), StartsWith("create invoice: http: "));
  EXPECT_EQ(e.apiRequests(), 1u);
}

TEST(XeroClient, AtMostFourCallsInFlightPerOrganisation) {
  Env e;
  std::vector<xerofake::Fault> slow(12, xerofake::Fault::Slow(150ms));
  e.fake.script(slow);
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 12; ++i)
    calls.push_back(
        std::async(std::launch::async, [&e, i] { return e.client().CreateInvoice(rent(), "k" + std::to_string(i)); }));
  for (auto& f : calls) EXPECT_FALSE(f.get().empty());
  EXPECT_EQ(e.fake.maxInFlight(), 4);
}

TEST(XeroClient, ContactsFoundByExactNameElseCreated) {
  Env e;
  e.fake.putContact("Jane \"JD\" Doe", "c-existing");
  EXPECT_EQ(e.client().CreateContact("Jane \"JD\" Doe", "", "k1"), "c-existing");
  EXPECT_TRUE(e.fake.posted("Contacts").empty());
  EXPECT_EQ(e.fake.requests().back().target, "/api.xro/2.0/Contacts?where=Name%3D%3D%22Jane+%5C%22JD%5C%22+Doe%22");

  std::string id = e.client().CreateContact("Sam Roe", "", "k2");
  EXPECT_FALSE(id.empty());
  EXPECT_THAT(e.fake.posted("Contacts"), ElementsAre(R"({"Contacts":[{"Name":"Sam Roe"}]})"));
  EXPECT_EQ(e.client().CreateContact("Sam Roe", "", "k3"), id);

  // A failing lookup falls through to creation; the e-mail joins the new contact.
  e.fake.script({xerofake::Fault::Refused("bad filter")});
  e.client().CreateContact("Ann Lee", "ann@example.com", "k4");
  EXPECT_EQ(e.fake.posted("Contacts").back(), R"({"Contacts":[{"Name":"Ann Lee","EmailAddress":"ann@example.com"}]})");
}

TEST(XeroClient, TokensAndConnections) {
  Env e;
  const std::string verifier = "v3rifier-0123456789-0123456789-0123456789ab";
  std::string url = e.api->AuthorizeURL("https://tb.example.test/callback/xero",
                                        "offline_access openid profile email accounting.contacts accounting.invoices "
                                        "accounting.banktransactions accounting.settings.read",
                                        "abcdefghijklmnopqrstuv", xerofake::S256(verifier));
  EXPECT_THAT(url, StartsWith(e.fake.authorizeURL() + "?client_id=xero-client&code_challenge="));
  std::string back = e.fake.authorize(url);
  ASSERT_THAT(back, StartsWith("https://tb.example.test/callback/xero?code="));
  std::string code = back.substr(back.find("code=") + 5, back.find('&') - back.find("code=") - 5);

  EXPECT_THAT(errorOf([&] { e.api->ExchangeCode(code, "https://tb.example.test/callback/xero", "wrong-verifier"); }),
              StartsWith("Xero returned 400: "));
  back = e.fake.authorize(url);
  code = back.substr(back.find("code=") + 5, back.find('&') - back.find("code=") - 5);
  Tokens t = e.api->ExchangeCode(code, "https://tb.example.test/callback/xero", verifier);
  EXPECT_FALSE(t.accessToken.empty());
  EXPECT_EQ(t.expiresIn, 1800);
  const auto seen = e.fake.requests().back();
  EXPECT_EQ(seen.headers.at("authorization"), "Basic eGVyby1jbGllbnQ6eGVyby1zZWNyZXQ=");
  EXPECT_THAT(seen.body, StartsWith("code=" + code + "&code_verifier=" + verifier +
                                    "&grant_type=authorization_code&redirect_uri=https%3A%2F%2Ftb.example.test"));

  Tokens r = e.api->Refresh(t.refreshToken);
  EXPECT_NE(r.refreshToken, t.refreshToken);
  EXPECT_THAT(errorOf([&] { e.api->Refresh(t.refreshToken); }), StartsWith("Xero refresh returned 400: "));

  auto conns = e.api->Connections(r.accessToken);
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0].tenantID, "tenant-1");
  EXPECT_EQ(conns[0].tenantName, "My Org");
  e.fake.refuseConnections(true);
  EXPECT_THAT(errorOf([&] { e.api->Connections(r.accessToken); }), StartsWith("Xero connections returned 401: "));
  e.fake.refuseConnections(false);
  e.fake.setOrgs({{"conn-1", "tenant-1", "ORGANISATION", "My Org"}, {"conn-2", "tenant-2", "ORGANISATION", "Other"}});
  auto revoked = e.api->RevokeConnections(r.accessToken);
  ASSERT_EQ(revoked.size(), 2u);
  EXPECT_EQ(revoked[1].tenantName, "Other");
  EXPECT_THAT(e.fake.deletedConnections(), ElementsAre("conn-1", "conn-2"));
  EXPECT_EQ(e.fake.requests().back().headers.at("authorization"), "Bearer " + r.accessToken);
  // A token the service refuses revokes nothing.
  EXPECT_TRUE(e.api->RevokeConnections("unknown-token").empty());
}

// A transport that records each exchange's timeout and passes it on.
struct Recording final : Transport {
  std::shared_ptr<Transport> next = NewCurlTransport();
  std::mutex mu;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> sent;
  Answer Send(const Exchange& e) override {
    {
      std::lock_guard lk(mu);
      sent.emplace_back(e.method, e.timeout);
    }
    return next->Send(e);
  }
};

TEST(XeroClient, RevocationKeepsToItsOwnDeadline) {
  xerofake::FakeXero fake;
  fake.addAccessToken("at-seed");
  fake.setOrgs({{"conn-1", "tenant-1", "ORGANISATION", "My Org"}, {"conn-2", "tenant-2", "ORGANISATION", "Other"}});
  auto wire = std::make_shared<Recording>();
  auto api = [&](std::chrono::milliseconds deadline) {
    Settings s;
    s.connectionsURL = fake.connectionsURL();
    s.transport = wire;
    s.revokeDeadline = deadline;
    return std::make_unique<API>(s);
  };
  // By default the whole run has 10 s, well inside the 25 s each request may otherwise take.
  EXPECT_EQ(api(Settings{}.revokeDeadline)->RevokeConnections("at-seed").size(), 2u);
  ASSERT_EQ(wire->sent.size(), 3u);
  for (const auto& [method, timeout] : wire->sent) {
    EXPECT_GT(timeout.count(), 0) << method;
    EXPECT_LE(timeout.count(), 10000) << method;
  }

  // The service holds its answer: the list request gives up at the deadline and nothing is deleted.
  wire->sent.clear();
  fake.holdConnections(30s);
  EXPECT_TRUE(api(300ms)->RevokeConnections("at-seed").empty());
  ASSERT_EQ(wire->sent.size(), 1u);
  EXPECT_EQ(wire->sent[0].first, "GET");
  EXPECT_LE(wire->sent[0].second.count(), 300);
  EXPECT_THAT(fake.deletedConnections(), ElementsAre("conn-1", "conn-2"));  // only the first run's
  // A deadline already spent sends nothing at all.
  wire->sent.clear();
  EXPECT_TRUE(api(0ms)->RevokeConnections("at-seed").empty());
  EXPECT_TRUE(wire->sent.empty());
}

TEST(XeroClient, SmallRules) {
  struct D {
    std::string in, out;
  };
  for (auto d : {D{"/Date(1709596800000+0000)/", "2024-03-05"}, D{"/Date(1709596800000)/", "2024-03-05"},
                 D{"/Date(0+0000)/", ""}, D{"/Date(-5+0000)/", ""}, D{"/Date(abc)/", ""}, D{"/Date(123", ""},
                 D{"2024-03-05T00:00:00", "2024-03-05"}, D{"2024-3", "2024-3"}, D{"", ""}})
    EXPECT_EQ(ParseXeroDate(d.in), d.out) << d.in;
  for (auto [v, s] : std::vector<std::pair<std::string, long>>{{"120", 60},
                                                               {"60", 60},
                                                               {"7", 7},
                                                               {"0", 0},
                                                               {"-5", 0},
                                                               {"1.5", 0},
                                                               {"", 0},
                                                               {"Wed, 21 Oct 2025 07:28:00 GMT", 0}})
    EXPECT_EQ(RetryAfter(v).count(), s) << v;
  EXPECT_EQ(ContactWhereQuery("A\\B"), "where=Name%3D%3D%22A%5C%5CB%22");
}

}  // namespace
}  // namespace xero
