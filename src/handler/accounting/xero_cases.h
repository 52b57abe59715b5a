// The Xero link against the loopback fake of Xero, told once and run on SQLite and on PostgreSQL:
// the connect flow with PKCE and its refusals, the token rule (renewal ahead of expiry, one renewal
// for many pushes), rent and expense pushes claimed once, sync now, the tab and the audit, the
// webhook's paid invoices and bills, disconnect, and owner isolation. A test file defines its Env
// (db(), ownerA, ownerB, clock) first.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "auth/input_rules.h"
#include "auth/token.h"
#include "crypto/crypto.h"
#include "handler/accounting/accounting.h"
#include "handler/accounting/xero_link.h"
#include "handler/auth/register.h"
#include "handler/banking/bank_sync.h"
#include "http/url.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/acl.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "xero/client.h"
#include "xero/testing/fake_xero.h"

namespace handler {
namespace xerocases {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Both the session secret and the source of the token encryption key. connectFlow also signs a
// token of its own with it, so that token's signature is good.
inline const std::string kSecret(64, 's');
inline const std::string kDomain = "tb.example.test";

// The answer of one handler call with the lookups the cases need. cookie gives the whole
// Set-Cookie line, attributes included, and "" when the cookie was not set.
struct Page {
  http::Response res;
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string location() const { return res.headers.Get("Location"); }
  std::string cookie(const std::string& name) const {
    // rfind with position 0 is a starts-with test; the "=" keeps a longer name that begins the
    // same from matching.
    for (auto& line : res.headers.Values("Set-Cookie"))
      if (line.rfind(name + "=", 0) == 0) return line;
    return "";
  }
};

// Cloud has the client credentials and the webhook key. Unconfigured has the link but none of
// these, and SelfHosted has no link at all.
enum class Edition { Cloud, SelfHosted, Unconfigured };

// One installation for a case: a database, a fake Xero, a handler and a browser's cookies. h and
// the transport hold pointers to members of the Site, so it must stay where it was built. Members
// are destroyed in reverse order, so link goes before everything it uses.
template <class Env>
struct Site {
  // Env must be default-constructible and give db(), ownerA, ownerB and a clock that can be
  // advanced.
  Env env;
  xerofake::FakeXero fake;
  runtime::Config cfg;
  Handler h;
  // Runs before each request the link sends (a test's stand-in for another node).
  std::function<void(const xero::Exchange&)> beforeSend;
  std::unique_ptr<XeroLink> link;
  // Cookies by name, carried from one call to the next as a browser does; a case can overwrite one
  // to play a forged cookie.
  std::map<std::string, std::string> jar;

  // The deadline defaults to the one in xero::Settings; disconnect passes 300 ms so that it can
  // watch the deadline pass.
  explicit Site(Edition e = Edition::Cloud,
                std::chrono::milliseconds revokeDeadline = xero::Settings{}.revokeDeadline) {
    cfg.AppEnv = e == Edition::SelfHosted ? "self-hosted" : "test";
    cfg.AppDomain = kDomain;
    cfg.SecretKey = kSecret;
    cfg.TokenEncryptionKey = crypto::TokenKeyFromSecret(kSecret);
    if (e == Edition::Cloud) {
      cfg.XeroClientID = "xero-client";
      cfg.XeroClientSecret = "xero-secret";
      cfg.XeroWebhookKey = "testkey";
    }
    // The handler keeps a pointer to cfg, so a case may still change cfg after construction, as
    // team does with the SMTP settings.
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    xero::Settings s;
    s.authorizeURL = fake.authorizeURL();
    s.tokenURL = fake.tokenURL();
    s.connectionsURL = fake.connectionsURL();
    s.apiBase = fake.apiBase();
    // Returns at once, so a wait the link asks for through this costs a case no time.
    s.sleep = [](std::chrono::milliseconds) {};
    s.revokeDeadline = revokeDeadline;
    // Passes each request on to the curl transport, after running the test's hook. It holds a
    // pointer to beforeSend and not a copy, so a hook set after the Site is built takes effect.
    struct Hooked final : xero::Transport {
      std::shared_ptr<xero::Transport> next = xero::NewCurlTransport();
      std::function<void(const xero::Exchange&)>* hook = nullptr;
      xero::Answer Send(const xero::Exchange& e) override {
        // An empty std::function tests false, so with no hook set the request goes straight
        // through.
        if (*hook) (*hook)(e);
        return next->Send(e);
      }
    };
    auto wire = std::make_shared<Hooked>();
    wire->hook = &beforeSend;
    s.transport = wire;
    // The self-hosted Site leaves h.Xero and h.Accounting as the Handler has them, which is the
    // state the self-hosted refusals in editions run against. Otherwise one link serves both
    // pointers.
    if (e != Edition::SelfHosted) {
      link = std::make_unique<XeroLink>(h, s);
      h.Xero = link.get();
      h.Accounting = link.get();
    }
  }
  ~Site() {
    // Background runs use h, the fake and the database, so they must end before any of those is
    // destroyed. link is null on a self-hosted Site.
    if (link) link->WaitIdle();
  }
  store::Store& db() { return *env.db(); }

  // Calls the handler function directly, with no router and no access check: the owner given is
  // put in the context as if signed in, and "" stands for a public request. jar has no lock, so
  // calls made from two threads must be to a handler that sets no cookies.
  Page call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
            const std::string& body = "", std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = kDomain;
    req.tls = true;
    req.ctx.ownerID = owner;
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.selfHosted = cfg.IsSelfHosted();
    std::string cookie;
    // Joins the jar in the form of a request header, such as "tb_xero_state=abc;
    // tb_xero_owner=def".
    for (auto& [k, v] : jar) cookie += (cookie.empty() ? "" : "; ") + k + "=" + v;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    // A POST counts as a form unless the caller passes headers; one that does, as webhook does,
    // must give its own Content-Type.
    if (method == "POST" && headers.empty()) req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = body;
    Page p;
    fn(h, req, p.res);
    for (auto& line : p.res.headers.Values("Set-Cookie")) {
      // For "tb_xero_state=abc; Domain=..." eq is 13 and semi is 17, so the value is the 3
      // characters from 14. With no ";" semi is npos, the length becomes huge and substr stops at
      // the end of the line.
      auto eq = line.find('='), semi = line.find(';');
      std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
      // An empty value or Max-Age=0 deletes the cookie, as in a browser; the other Set-Cookie
      // lines replace what the jar had.
      if (value.empty() || line.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return p;
  }

  // The whole connect round trip for the owner; the callback's answer.
  Page connect(const std::string& owner) {
    // The first call has an owner and the callback has none, so the callback can learn the owner
    // only from the cookies the first call left in the jar.
    Page started = call(XeroConnect, owner, "GET", "/app/settings/xero/connect");
    std::string back = fake.authorize(started.location());
    const std::string prefix = "https://" + kDomain;
    // Xero must be sent back to this site's own domain. The prefix is then cut off, since call
    // takes a path with its query.
    EXPECT_EQ(back.rfind(prefix, 0), 0u) << back;
    return call(XeroCallback, "", "GET", back.substr(prefix.size()));
  }

  // A connection row made directly, its tokens known to the fake, expiring in the given time.
  void seedConnection(const std::string& owner, std::chrono::seconds expiresIn,
                      const std::string& tenant = "tenant-1") {
    // The owner is part of both token names, so the pairs of two owners cannot be confused. The
    // fake is told of both tokens, so it accepts API calls with the first and a renewal with the
    // second.
    const std::string at = "at-seed-" + owner, rt = "rt-seed-" + owner;
    fake.addAccessToken(at);
    fake.addRefreshToken(rt);
    xero::Tokens t;
    t.accessToken = at;
    t.refreshToken = rt;
    // A negative time makes a connection that has already expired, as tokenRule does with -60
    // seconds.
    t.expiresIn = expiresIn.count();
    // Stored by the link itself, so the row has the form ValidToken expects; a Site without a link
    // cannot use this helper.
    link->StoreTokens(owner, tenant, "My Org", t);
  }

  std::string one(const std::string& sql, store::Args args = {}) {
    std::string v;
    db().WithAdmin([&](store::Querier& q) {
      if (!q.QueryRow(sql, args).TryScan(v)) v = "<none>";
    });
    return v;
  }
  long long count(const std::string& sql, store::Args args = {}) { return std::stoll(one(sql, args)); }
  void exec(const std::string& sql, store::Args args = {}) {
    db().WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }

  // A property, a tenant and a current tenancy of the owner; the tenancy id.
  std::string tenancy(const std::string& owner, const std::string& tenantName, const std::string& start = "2024-06-01",
                      const std::string& address = "1 Main St", const std::string& end = "") {
    // Inserted in the order the references need: the property and the tenant, then the tenancy
    // that names both. An empty end is stored as NULL, a tenancy without an end date.
    const std::string prop = runtime::New(), tenant = runtime::New(), id = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Wellington')",
         {prop, owner, address});
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {tenant, owner, tenantName});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date)",
        {id, owner, prop, tenant, start, end});
    return id;
  }
  std::string propertyOf(const std::string& tenancyID) {
    return one("SELECT property_id::text FROM tenancies WHERE id = $1::uuid", {tenancyID});
  }
  // A rent credit matched to the tenancy; the transaction id.
  std::string payment(const std::string& owner, const std::string& tenancyID, std::int64_t cents,
                      const std::string& date, const std::string& matchedAt) {
    // matchedAt is the time the match was made, apart from the payment's own date; syncNow places
    // it before or after the connection.
    std::string id;
    db().WithAdmin([&](store::Querier& q) {
      id = moneyseed::payment(q, owner, tenancyID, date, cents, "RENT");
      moneyfixture::matchMadeAt(q, owner, id, matchedAt);
    });
    return id;
  }

  // An empty signature leaves the header out altogether, so that case tests a missing header and
  // not an empty one.
  Page webhook(const std::string& body, const std::string& signature) {
    std::vector<std::pair<std::string, std::string>> hs = {{"Content-Type", "application/json"}};
    if (!signature.empty()) hs.emplace_back("x-xero-signature", signature);
    return call(XeroWebhook, "", "POST", "/xero/webhook", body, hs);
  }
  // One event in a signed delivery. The default organisation is the one seedConnection uses, and
  // "testkey" must stay equal to the XeroWebhookKey set by the constructor.
  Page deliver(const std::string& category, const std::string& type, const std::string& resource,
               const std::string& tenant = "tenant-1") {
    const std::string body = R"({"events":[{"resourceUrl":"https://api.xero.com/api.xro/2.0/Invoices/)" + resource +
                             R"(","resourceId":")" + resource +
                             R"(","eventDateUtc":"2025-01-03T01:02:03.000",)"
                             R"("eventType":")" +
                             type + R"(","eventCategory":")" + category + R"(","tenantId":")" + tenant +
                             R"("}],"firstEventSequence":1,"lastEventSequence":1,"entropy":"X"})";
    // The signature covers the exact bytes of body, so the text must be complete before this line
    // and stay unchanged after it.
    Page p = webhook(body, xerofake::WebhookSignature("testkey", body));
    // The event is worked on after the answer, so the cases may look at the database only once the
    // link is idle.
    link->WaitIdle();
    return p;
  }
};

// Follows one connection from the redirect to the stored tokens, with each way it can be refused.
// The refusals run on the same Site where they can, so each check of the table also depends on the
// connects made before it.
template <class Env>
void connectFlow() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  Page started = s.call(XeroConnect, a, "GET", "/app/settings/xero/connect");
  ASSERT_EQ(started.res.status, 302);
  const std::string loc = started.location();
  // The address is compared as text, so the order of the parameters is fixed as well as their
  // values. offline_access in the scope is what makes Xero issue a refresh token.
  EXPECT_THAT(loc, StartsWith(s.fake.authorizeURL() + "?client_id=xero-client&code_challenge="));
  EXPECT_THAT(loc, HasSubstr("&code_challenge_method=S256&redirect_uri=https%3A%2F%2Ftb.example.test%2Fcallback%2Fxero"
                             "&response_type=code&scope=offline_access+openid+profile+email+accounting.contacts+"
                             "accounting.invoices+accounting.banktransactions+accounting.settings.read&state="));
  // Both cookies must survive the trip to Xero and back: Lax still sends them on the top-level GET
  // that returns, where Strict would not. They last 600 seconds, the time the user has to consent.
  for (const char* name : {"tb_xero_state", "tb_xero_owner"}) {
    const std::string c = started.cookie(name);
    EXPECT_THAT(c, HasSubstr("Domain=.tb.example.test")) << c;
    EXPECT_THAT(c, HasSubstr("Max-Age=600")) << c;
    EXPECT_THAT(c, HasSubstr("HttpOnly")) << c;
    EXPECT_THAT(c, HasSubstr("SameSite=Lax")) << c;
    EXPECT_THAT(c, HasSubstr("Secure")) << c;
  }
  // A session token does not stand in for the owner cookie's own kind.
  {
    Site<Env> t;
    t.call(XeroConnect, a, "GET", "/app/settings/xero/connect");
    // The second connect replaces the cookies of the first, and its own address is the one
    // authorised, so the state matches and only the owner cookie can be at fault.
    std::string back = t.fake.authorize(t.call(XeroConnect, a, "GET", "/app/settings/xero/connect").location());
    // Signed with the right secret and for the right owner, so the refusal must come from the kind
    // of token and not from a bad signature.
    t.jar["tb_xero_owner"] = auth::SignPendingToken(a, kSecret, t.env.clock);
    EXPECT_EQ(t.call(XeroCallback, "", "GET", back.substr(back.find("/callback"))).location(),
              "/app/accounting/xero?flash=flash.xero_invalid_session");
  }

  // A state other than the cookie's: timeout, nothing stored.
  std::string back = s.fake.authorize(loc);
  // Keeps the path and the query and drops the scheme and the host.
  std::string wrong = back.substr(back.find("/callback"));
  // Changes the first character after "state=" (6 characters long): an 'A' becomes 'B' and
  // anything else becomes 'A', so the state always differs and keeps its length.
  wrong.replace(wrong.find("state=") + 6, 1, wrong[wrong.find("state=") + 6] == 'A' ? "B" : "A");
  EXPECT_EQ(s.call(XeroCallback, "", "GET", wrong).location(), "/app/accounting/xero?flash=flash.xero_timeout");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections"), 0);
  // A declined consent.
  EXPECT_EQ(s.call(XeroCallback, "", "GET", "/callback/xero?error=access_denied&state=x").location(),
            "/app/accounting/xero?flash=flash.xero_provider_error");

  // A fresh round trip, with a new state and new cookies, so the refusals above leave nothing that
  // could spoil it.
  Page done = s.connect(a);
  EXPECT_EQ(done.location(), "/app/accounting/xero?flash=flash.xero_connected%7CMy+Org");
  // Both cookies are cleared on success, so the same callback cannot be played again with them.
  EXPECT_THAT(done.cookie("tb_xero_state"), HasSubstr("Max-Age=0"));
  EXPECT_THAT(done.cookie("tb_xero_owner"), HasSubstr("Max-Age=0"));
  // Read from the column directly, past the link: hex digits alone, no "at-" in sight, and the
  // fake's "at-" token once decrypted. Together these show that the token is stored encrypted.
  const std::string stored = s.one("SELECT access_token FROM xero_connections WHERE owner_id = $1::uuid", {a});
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](char c) { return std::isxdigit((unsigned char)c); }))
      << stored;
  EXPECT_THAT(stored, Not(HasSubstr("at-")));
  EXPECT_THAT(decryptToken(s.h, stored), StartsWith("at-"));
  EXPECT_EQ(s.one("SELECT tenant_name FROM xero_connections WHERE owner_id = $1::uuid", {a}), "My Org");

  // A second connect of the same organisation keeps one row; B's connect is B's alone.
  s.connect(a);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections WHERE owner_id = $1::uuid", {a}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections WHERE owner_id = $1::uuid", {s.env.ownerB}), 0);

  // The token exchange refused, and no organisation.
  s.fake.failNextToken(400, R"({"error":"invalid_grant"})");
  EXPECT_EQ(s.connect(a).location(), "/app/accounting/xero?flash=flash.xero_token_error");
  // The exchange now succeeds but lists no organisation, which has its own message.
  s.fake.setOrgs({});
  EXPECT_EQ(s.connect(a).location(), "/app/accounting/xero?flash=flash.xero_tenant_error");

  // A stored token that does not decrypt is an error, never plain text.
  s.exec("UPDATE xero_connections SET access_token = 'at-plain' WHERE owner_id = $1::uuid", {a});
  EXPECT_THROW(s.link->ValidToken(a), std::runtime_error);
}

// The same calls on the two editions that cannot reach Xero. Self-hosted sends its pages back to
// the accounting page, while a cloud site without credentials shows the tab and says why nothing
// can be done.
template <class Env>
void editions() {
  Site<Env> sh(Edition::SelfHosted);
  EXPECT_EQ(sh.call(XeroConnect, sh.env.ownerA, "GET", "/app/settings/xero/connect").res.status, 501);
  // The signature is a good one, so the 503 comes from the edition and not from a failed check.
  EXPECT_EQ(sh.webhook(R"({"events":[]})", xerofake::WebhookSignature("testkey", R"({"events":[]})")).res.status, 503);
  EXPECT_EQ(sh.call(UIAccountingXero, sh.env.ownerA, "GET", "/app/accounting/xero").location(), "/app/accounting");
  EXPECT_EQ(sh.call(UIAccountingXeroSyncNow, sh.env.ownerA, "POST", "/app/accounting/xero/sync-now").location(),
            "/app/accounting");

  Site<Env> off(Edition::Unconfigured);
  EXPECT_EQ(off.call(XeroConnect, off.env.ownerA, "GET", "/app/settings/xero/connect").res.body,
            "Xero integration not configured\n");
  EXPECT_EQ(off.call(XeroCallback, "", "GET", "/callback/xero?code=x&state=y").res.status, 501);
  // No webhook key: 503 "Not configured", whatever the signature.
  Page noKey = off.webhook(R"({"events":[]})", xerofake::WebhookSignature("testkey", R"({"events":[]})"));
  EXPECT_EQ(noKey.res.status, 503);
  EXPECT_THAT(noKey.res.body, StartsWith("Not configured"));
  EXPECT_TRUE(off.call(UIAccountingXero, off.env.ownerA, "GET", "/app/accounting/xero").has("xero-not-configured"));
  EXPECT_EQ(off.call(UIAccountingXeroSyncNow, off.env.ownerA, "POST", "/app/accounting/xero/sync-now").location(),
            "/app/accounting/xero?flash=ERR:flash.xero_not_configured");
  // Pushes send nothing.
  off.link->PushRentPayment(off.env.ownerA, runtime::New(), runtime::New(), 100, "2025-01-02");
  // Not one request of any kind, a token request included, so the push stops before it touches the
  // network.
  EXPECT_TRUE(off.fake.requests().empty());
}

// Covers renewal ahead of expiry, many pushes sharing one renewal, another node winning the race
// and a connection that cannot be renewed. Each part has its own Site, so the fake's counts start
// at zero.
template <class Env>
void tokenRule() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  // With 6 minutes left the stored token is used as it is; with 4 left it is renewed. The margin
  // therefore lies between the two.
  s.seedConnection(a, std::chrono::minutes(6));
  EXPECT_EQ(s.link->ValidToken(a).accessToken, "at-seed-" + a);
  EXPECT_EQ(s.fake.refreshes(), 0);
  s.env.clock.Advance(std::chrono::minutes(2));  // 4 minutes left: renewed first
  auto t = s.link->ValidToken(a);
  EXPECT_NE(t.accessToken, "at-seed-" + a);
  EXPECT_EQ(t.tenantID, "tenant-1");
  EXPECT_EQ(s.fake.refreshes(), 1);
  // The renewed pair was stored, so the second call finds it there and the count stays at 1.
  EXPECT_EQ(s.link->ValidToken(a).accessToken, t.accessToken);
  EXPECT_EQ(s.fake.refreshes(), 1);

  // Twenty pushes at once on an expired token: one renewal, twenty invoices.
  Site<Env> m;
  // A minute past its expiry, so no push can go out before the renewal.
  m.seedConnection(a, std::chrono::seconds(-60));
  const std::string tenancy = m.tenancy(a, "Jane Doe");
  // Each thread pushes with a new transaction id, so the claims do not fold into one and 20
  // invoices are due.
  std::vector<std::future<void>> runs;
  for (int i = 0; i < 20; ++i)
    runs.push_back(std::async(std::launch::async, [&m, &a, &tenancy] {
      m.link->PushRentPayment(a, tenancy, runtime::New(), 45050, "2025-01-02");
    }));
  // get waits for its thread and rethrows what was thrown there, so the counts below are read only
  // after all the pushes ended.
  for (auto& r : runs) r.get();
  EXPECT_EQ(m.fake.refreshes(), 1);
  EXPECT_EQ(m.fake.posted("Invoices").size(), 20u);
  EXPECT_EQ(m.count("SELECT COUNT(*) FROM xero_pushed_records WHERE xero_id IS NOT NULL"), 20);

  // Another node renewed first with the same refresh token, so Xero refuses ours: the row now
  // holds the other node's pair, and the push goes out with it.
  Site<Env> race;
  race.seedConnection(a, std::chrono::seconds(-60));
  const std::string raceTenancy = race.tenancy(a, "Jane Doe");
  // Lets the hook act once; a second token request would otherwise be made to fail as well.
  bool renewed = false;
  // Runs when the link has its old refresh token in hand but the request has not left. The hook
  // stores another pair in that gap and then makes the fake refuse the very request about to go.
  race.beforeSend = [&](const xero::Exchange& e) {
    if (renewed || e.url != race.fake.tokenURL()) return;
    renewed = true;
    xero::Tokens other;
    other.accessToken = "at-other-node";
    other.refreshToken = "rt-other-node";
    other.expiresIn = 1800;
    race.link->StoreTokens(a, "tenant-1", "", other);
    race.fake.addAccessToken("at-other-node");
    race.fake.failNextToken(400, R"({"error":"invalid_grant"})");
  };
  race.link->PushRentPayment(a, raceTenancy, runtime::New(), 45050, "2025-01-02");
  // An ASSERT, because the next line takes the last request and needs the push to have gone out.
  ASSERT_EQ(race.fake.posted("Invoices").size(), 1u);
  EXPECT_EQ(race.fake.requests().back().headers["authorization"], "Bearer at-other-node");
  // The stored pair is still the other node's, so the refused renewal did not overwrite or clear
  // it.
  EXPECT_EQ(decryptToken(race.h, race.one("SELECT refresh_token FROM xero_connections")), "rt-other-node");

  // Expired without a usable refresh token: the push is skipped quietly.
  Site<Env> gone;
  gone.seedConnection(a, std::chrono::seconds(-60));
  // The same refusal as in the race, but nobody has put a newer pair in the row, so there is
  // nothing to fall back on. No claim is left either, so a later push of the payment is not
  // blocked.
  gone.fake.failNextToken(400, R"({"error":"invalid_grant"})");
  gone.link->PushRentPayment(a, gone.tenancy(a, "Jane Doe"), runtime::New(), 100, "2025-01-02");
  EXPECT_TRUE(gone.fake.posted("Invoices").empty());
  EXPECT_EQ(gone.count("SELECT COUNT(*) FROM xero_pushed_records"), 0);
}

// Claims are what stop a payment from reaching Xero twice: taken by key, filled with Xero's id on
// success and released on refusal. The cases share one Site, so the fake's list of posted invoices
// grows from one to the next.
template <class Env>
void rentPush() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  s.seedConnection(a, std::chrono::hours(1));
  const std::string tenancy = s.tenancy(a, "Jane Doe", "2024-06-01", "12 High St");
  const std::string txn = runtime::New();
  // 45050 cents must come out as 450.5 in the invoice. The whole body is compared as text, so the
  // order of its members counts too.
  s.link->PushRentPayment(a, tenancy, txn, 45050, "2025-01-02");
  EXPECT_THAT(s.fake.posted("Invoices"),
              ElementsAre(
                  R"({"Invoices":[{"Type":"ACCREC","Contact":{"Name":"Jane Doe"},"Date":"2025-01-02",)"
                  R"("DueDate":"2025-01-02","Reference":"RENT-2025-01-02","Status":"AUTHORISED",)"
                  R"("LineAmountTypes":"Exclusive","LineItems":[{"Description":"[TallowBrook] Rent - 12 High St, )"
                  R"(Wellington","Quantity":1,"UnitAmount":450.5,"AccountCode":"200","TaxType":"NONE"}]}]})"));
  // Built from the owner and the transaction, so a repeat of the same payment carries the same key
  // and another payment a different one.
  EXPECT_EQ(s.fake.requests().back().headers["idempotency-key"], "tb:" + a + ":rent:" + txn);
  EXPECT_EQ(s.one(
                "SELECT local_key || ' ' || COALESCE(xero_id, '-') FROM xero_pushed_records WHERE local_kind = 'rent'"),
            txn + " " + s.one("SELECT xero_id FROM xero_pushed_records"));
  EXPECT_EQ(s.one("SELECT sync_count::text FROM xero_connections"), "1");

  // The same transaction again: no POST. A second equal payment the same day: its own invoice.
  s.link->PushRentPayment(a, tenancy, txn, 45050, "2025-01-02");
  // Still 1: the claim from the first push stands. The next push has the same tenancy, amount and
  // date but a new transaction id, which shows that the claim goes by the id alone.
  EXPECT_EQ(s.fake.posted("Invoices").size(), 1u);
  s.link->PushRentPayment(a, tenancy, runtime::New(), 45050, "2025-01-02");
  EXPECT_EQ(s.fake.posted("Invoices").size(), 2u);

  // Refused by Xero: the claim is released, so a later push sends it.
  const std::string refused = runtime::New();
  // (the contact lookup goes first and finds her)
  s.fake.script(
      {xerofake::Fault::Slow(std::chrono::milliseconds(0)), xerofake::Fault::Refused(R"({"Message":"bad"})")});
  // The scripted answers are used in order: the zero delay is spent on the contact lookup, so that
  // the refusal meets the invoice. With the refusal alone, the lookup would take it.
  s.link->PushRentPayment(a, tenancy, refused, 100, "2025-01-03");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE local_key = $1", {refused}), 0);
  // The same key as the refused push; it can succeed only because the claim was removed.
  s.link->PushRentPayment(a, tenancy, refused, 100, "2025-01-03");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE local_key = $1 AND xero_id IS NOT NULL", {refused}),
            1);

  // Another owner's tenancy id pushes nothing for A and leaves no claim.
  const std::string bTenancy = s.tenancy(s.env.ownerB, "Bob Roe");
  // Also the index of the first bill further down, as bills are posted to the same "Invoices"
  // list.
  const size_t before = s.fake.posted("Invoices").size();
  s.link->PushRentPayment(a, bTenancy, runtime::New(), 100, "2025-01-03");
  EXPECT_EQ(s.fake.posted("Invoices").size(), before);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE xero_id IS NULL"), 0);

  // Expenses: keyed by the caller's key, one bill, the bill's exact members.
  const std::string prop = s.propertyOf(tenancy);
  // The same key twice gives one bill; the third call has its own key and gives the second, hence
  // before + 2.
  s.link->PushExpense(a, prop, "Fix tap", "repairs", 15000, "2025-01-03", true, "exp-1");
  s.link->PushExpense(a, prop, "Fix tap", "repairs", 15000, "2025-01-03", true, "exp-1");
  s.link->PushExpense(a, prop, "Roof", "maintenance", 2000, "2025-01-04", false, "mr:42");
  const auto bills = s.fake.posted("Invoices");
  ASSERT_EQ(bills.size(), before + 2);
  // 15000 cents become 150. The property's address comes from the tenancy made above, "12 High
  // St", and the category appears in the reference as well as in the description.
  EXPECT_EQ(bills[before],
            R"({"Invoices":[{"Type":"ACCPAY","Contact":{"Name":"TallowBrook - Property Expenses"},"Date":"2025-01-03",)"
            R"("DueDate":"2025-01-03","Reference":"TB-EXP-repairs-2025-01-03","Status":"AUTHORISED","LineAmountTypes":)"
            R"("Inclusive","LineItems":[{"Description":"[repairs] [TallowBrook] Fix tap - 12 High St, Wellington",)"
            R"("Quantity":1,"UnitAmount":150,"AccountCode":"300","TaxType":"INPUT2"}]}]})");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE local_kind = 'expense'"), 2);
}

// What the tab shows for no connection, a recent one and an old one, then the limit of the audit
// list. Times are set by SQL relative to the Site's clock, so the edges are exact.
template <class Env>
void tabAndAudit() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  EXPECT_TRUE(s.call(UIAccountingXero, a, "GET", "/app/accounting/xero").has("xero-connect"));
  s.seedConnection(a, std::chrono::hours(1));
  // One reading of the clock for all the times below, so the ages differ by exactly what is
  // written.
  const auto now = s.env.clock.Now();
  // 45 days and 23 hours is the last hour without a warning; the update below moves the row to 46
  // days, which brings the warning up.
  s.exec("UPDATE xero_connections SET updated_at = $2, connected_at = $2 WHERE owner_id = $1::uuid",
         {a, now - std::chrono::hours(45 * 24 + 23)});
  Page ok = s.call(UIAccountingXero, a, "GET", "/app/accounting/xero");
  EXPECT_TRUE(ok.has("xero-connected"));
  EXPECT_TRUE(ok.has("My Org"));
  EXPECT_FALSE(ok.has("May need refresh"));
  EXPECT_TRUE(ok.has("No data sent to Xero yet"));
  // 49 hours is two whole days and one hour, shown as "2 days ago".
  s.exec("UPDATE xero_connections SET updated_at = $2, last_sync_at = $3, sync_count = 14 WHERE owner_id = $1::uuid",
         {a, now - std::chrono::hours(46 * 24), now - std::chrono::hours(49)});
  Page warn = s.call(UIAccountingXero, a, "GET", "/app/accounting/xero");
  EXPECT_TRUE(warn.has("May need refresh"));
  EXPECT_TRUE(warn.has("xero-health-warn"));
  EXPECT_TRUE(warn.has("Last synced to Xero 2 days ago (14 items sent)"));
  // B sees the connect card, not A's organisation.
  Page b = s.call(UIAccountingXero, s.env.ownerB, "GET", "/app/accounting/xero");
  EXPECT_TRUE(b.has("xero-connect"));
  EXPECT_FALSE(b.has("My Org"));

  // Sixty claims, key-100 to key-159, one minute apart: key-100 is 60 minutes old and key-159 only
  // one. Those with an even i get no Xero id and stand for pushes still pending.
  for (int i = 0; i < 60; ++i)
    s.exec(
        "INSERT INTO xero_pushed_records (owner_id, local_kind, local_key, xero_id, pushed_at) "
        "VALUES ($1::uuid, 'rent', $2, $3, $4)",
        {a, "key-" + std::to_string(100 + i), i % 2 ? std::string("inv-") + std::to_string(i) : std::string(),
         now - std::chrono::minutes(60 - i)});
  // The loop wrote "" for the claims without an id; a pending claim has NULL there.
  s.exec("UPDATE xero_pushed_records SET xero_id = NULL WHERE xero_id = ''");
  Page audit = s.call(UIAccountingXeroAudit, a, "GET", "/app/accounting/xero/audit");
  size_t rows = 0;
  // Each key begins with "key-1" and is shown once in its row, so the occurrences of that text
  // count the rows.
  for (size_t p = audit.res.body.find("key-1"); p != std::string::npos; p = audit.res.body.find("key-1", p + 1)) ++rows;
  EXPECT_EQ(rows, 50u);
  EXPECT_TRUE(audit.has("key-159"));
  // The ten oldest, key-100 to key-109, fall off the list, and key-109 is the newest of them. The
  // "<" ties the text to the end of its cell.
  EXPECT_FALSE(audit.has("key-109<"));
  EXPECT_TRUE(audit.has("The most recent 50 pushes are shown."));
  EXPECT_TRUE(audit.has(">Pending<"));
  EXPECT_FALSE(s.call(UIAccountingXeroAudit, s.env.ownerB, "GET", "/app/accounting/xero/audit").has("key-1"));
}

// Sync now sends the payments matched since the connection that have no claim yet. Three payments
// cover the choice: missed, too early and already pushed.
template <class Env>
void syncNow() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  EXPECT_EQ(s.call(UIAccountingXeroSyncNow, a, "POST", "/app/accounting/xero/sync-now").location(),
            "/app/accounting/xero?flash=ERR:flash.xero_not_connected");
  s.seedConnection(a, std::chrono::hours(1));
  const std::string tenancy = s.tenancy(a, "Jane Doe");
  // The connection is moved a day into the past, so a match can be placed on either side of it and
  // still lie before now.
  const auto connected = s.env.clock.Now() - std::chrono::hours(24);
  s.exec("UPDATE xero_connections SET connected_at = $1", {connected});
  // Matched an hour after the connection and never pushed: the one payment the run must send.
  const std::string missed =
      s.payment(a, tenancy, 45050, "2025-01-02", store::FormatTime(connected + std::chrono::hours(1)));
  // Matched an hour before the connection, so the run leaves it alone and makes no claim for it.
  const std::string before =
      s.payment(a, tenancy, 100, "2024-12-01", store::FormatTime(connected - std::chrono::hours(1)));
  const std::string pushed =
      s.payment(a, tenancy, 200, "2025-01-03", store::FormatTime(connected + std::chrono::hours(2)));
  // Claims this payment beforehand, so that the run has one to pass over although its match is
  // recent enough.
  s.link->PushRentPayment(a, tenancy, pushed, 200, "2025-01-03");
  s.tenancy(s.env.ownerB, "Bob Roe");
  // Forgets the push just made, so the single invoice counted below belongs to the run.
  s.fake.clear();

  EXPECT_EQ(s.call(UIAccountingXeroSyncNow, a, "POST", "/app/accounting/xero/sync-now").location(),
            "/app/accounting/xero?flash=flash.xero_sync_started");
  // The page answers before the run is over; without this wait the counts would race with it.
  s.link->WaitIdle();
  EXPECT_EQ(s.fake.posted("Invoices").size(), 1u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE local_key = $1 AND xero_id IS NOT NULL", {missed}),
            1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_pushed_records WHERE local_key = $1", {before}), 0);
  // The tenant became a contact; B's tenant did not.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid AND xero_contact_id IS NOT NULL", {a}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid AND xero_contact_id IS NOT NULL",
                    {s.env.ownerB}),
            0);
  // A second run finds nothing left.
  s.fake.clear();
  // Called directly and not through the page, so the run is over when the call returns and no wait
  // is needed.
  s.link->RunSyncNow(a);
  EXPECT_TRUE(s.fake.posted("Invoices").empty());
}

// Signature checks first, then what a paid sales invoice does to the books. From the first payment
// on, the count of 'xero' transactions must stay at 1, so each later case shows that it added
// nothing.
template <class Env>
void webhook() {
  Site<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string empty = R"({"events":[]})";
  // The signature is written out and not made with WebhookSignature, so a mistake shared by that
  // helper and the handler would still show.
  Page probe = s.webhook(empty, "KEGfPHJxesvuTHUeatZKWVs4tiy775HX6mo6aLFf62U=");
  EXPECT_EQ(probe.res.status, 200);
  EXPECT_EQ(probe.res.body, "");
  // Differs from the accepted signature in a single character.
  EXPECT_EQ(s.webhook(empty, "KEGfPHJxesvuTHUeatZKWVs4tiy775HX6mo6aLFf62V=").res.status, 401);
  EXPECT_EQ(s.webhook(empty, "").res.status, 401);
  // Properly signed but not JSON: the answer is still 200, as the status goes by the signature and
  // not by what the body says.
  EXPECT_EQ(s.webhook("not json", xerofake::WebhookSignature("testkey", "not json")).res.status, 200);

  s.seedConnection(a, std::chrono::hours(1));
  const std::string tenancy = s.tenancy(a, "Jane Doe");
  s.tenancy(a, "Jane Doe", "2020-01-01", "9 Old Rd", "2021-01-01");  // ended: never matched
  s.tenancy(b, "Jane Doe");                                          // B's namesake: never touched
  // A paid invoice with the tenant's name as its contact. Only the id, the type, the reference and
  // the total vary, the fields the cases below turn on.
  auto paid = [](const std::string& id, const std::string& type, const std::string& ref, double total) {
    return xerofake::json{{"InvoiceID", id},
                          {"InvoiceNumber", "INV-" + id},
                          {"Status", "PAID"},
                          {"Type", type},
                          {"Reference", ref},
                          {"Contact", {{"Name", "Jane Doe"}}},
                          {"DateString", "2025-01-02T00:00:00"},
                          {"Total", total}};
  };
  // The total of 450.5 must be stored as 45050 cents, and the import hash is "xero:" with the
  // invoice's id.
  s.fake.putInvoice(paid("inv-9", "ACCREC", "RENT-2025-01-02", 450.5));
  s.deliver("INVOICE", "UPDATE", "inv-9");
  EXPECT_EQ(s.one("SELECT amount_cents::text || ' ' || source || ' ' || import_hash || ' ' || txn_date::text "
                  "FROM transactions WHERE owner_id = $1::uuid",
                  {a}),
            "45050 xero xero:inv-9 2025-01-02");
  // Matched to the current tenancy, although the same tenant name also stands on an ended one and
  // on one of B's.
  EXPECT_EQ(
      s.one("SELECT m.match_type || ' ' || m.confidence::text || ' ' || m.tenancy_id::text FROM transaction_matches m "
            "WHERE m.owner_id = $1::uuid",
            {a}),
      "manual 90 " + tenancy);
  // The same event again: neither a second transaction nor a second activity entry, as the counts
  // below show.
  s.deliver("INVOICE", "UPDATE", "inv-9");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {a}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'xero.invoice.paid'",
                    {a}),
            1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {b}), 0);

  // An invoice this system pushed, paid in Xero: activity only.
  const std::string txn = s.payment(a, tenancy, 30000, "2025-02-02", store::FormatTime(s.env.clock.Now()));
  s.link->PushRentPayment(a, tenancy, txn, 30000, "2025-02-02");
  // The id the fake gave the pushed invoice; the paid copy must carry it to be recognised as this
  // system's own.
  const std::string ours = s.one("SELECT xero_id FROM xero_pushed_records WHERE local_key = $1", {txn});
  s.fake.putInvoice(paid(ours, "ACCREC", "RENT-2025-02-02", 300));
  s.deliver("INVOICE", "UPDATE", ours);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = 'xero'", {a}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'xero.invoice.paid'",
                    {a}),
            2);

  // Lower-case prefix, CREATE events and organisations nobody connected change nothing.
  s.fake.putInvoice(paid("inv-10", "ACCREC", "rent-2025-01-02", 10));
  s.deliver("INVOICE", "UPDATE", "inv-10");
  s.deliver("INVOICE", "CREATE", "inv-9");
  s.fake.putInvoice(paid("inv-11", "ACCREC", "RENT-2025-03-02", 10));
  s.deliver("INVOICE", "UPDATE", "inv-11", "tenant-unknown");
  // Counted after all three deliveries, so the one left is still the transaction of inv-9.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = 'xero'", {a}), 1);

  // One organisation connected to two accounts: logged, not applied.
  s.seedConnection(b, std::chrono::hours(1));
  s.fake.putInvoice(paid("inv-12", "ACCREC", "RENT-2025-03-02", 10));
  s.deliver("INVOICE", "UPDATE", "inv-12");
  // Counted over all owners, so the row would show up whichever account it had been booked to.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions WHERE source = 'xero'"), 1);
}

// Bills from suppliers become expenses when the supplier is known, by business number or by name.
// Each bill that is looked up leaves a row in the inbound log, matched or not.
template <class Env>
void billIntake() {
  Site<Env> s;
  const std::string a = s.env.ownerA;
  s.seedConnection(a, std::chrono::hours(1));
  const std::string prop = s.propertyOf(s.tenancy(a, "Jane Doe"));
  const std::string tradie = runtime::New();
  s.exec(
      "INSERT INTO tradies (id, owner_id, contact_type, full_name, company_name, nzbn) "
      "VALUES ($1::uuid, $2::uuid, 'Plumber', 'Al Acme', 'Acme Plumbing Limited', '9429041123456')",
      {tradie, a});
  // Ties the supplier to one property, which is where the expense is expected to land.
  s.exec("INSERT INTO tradie_properties (tradie_id, property_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
         {tradie, prop, a});
  // The contact number reduces to the digits 9429041123456, the supplier's own. The name has
  // "Ltd." where the record has "Limited" and would not match by itself, so the match must come
  // from the number. The date is in milliseconds: 1709596800000 is 2024-03-05 UTC.
  s.fake.putInvoice(
      {{"InvoiceID", "bill-1"},
       {"Type", "ACCPAY"},
       {"Status", "AUTHORISED"},
       {"Total", 115.5},
       {"Date", "/Date(1709596800000+0000)/"},
       {"DueDate", "/Date(1710201600000+0000)/"},
       {"Reference", "INV-7"},
       {"Contact", {{"Name", "Acme Plumbing Ltd."}, {"ContactNumber", "NZBN 9429 0411 2345 6"}, {"TaxNumber", ""}}}});
  // Two deliveries at once: one expense.
  const std::string body =
      R"({"events":[{"resourceUrl":"u","resourceId":"bill-1","eventDateUtc":"2024-03-05T00:00:00",)"
      R"("eventType":"CREATE","eventCategory":"BILL","tenantId":"tenant-1"}]})";
  // Both threads send the same body under the same signature. The requests may overlap in the
  // handler, and so may the background work they start.
  auto f1 =
      std::async(std::launch::async, [&] { return s.webhook(body, xerofake::WebhookSignature("testkey", body)); });
  auto f2 =
      std::async(std::launch::async, [&] { return s.webhook(body, xerofake::WebhookSignature("testkey", body)); });
  EXPECT_EQ(f1.get().res.status, 200);
  EXPECT_EQ(f2.get().res.status, 200);
  // Waits only after both answers are in; an earlier wait could return before the second delivery
  // had queued its work.
  s.link->WaitIdle();
  EXPECT_EQ(
      s.one("SELECT category || '|' || amount_cents::text || '|' || expense_date::text || '|' || description || '|' || "
            "property_id::text FROM expenses WHERE owner_id = $1::uuid",
            {a}),
      "maintenance|11550|2024-03-05|Peppol inbound: Acme Plumbing Ltd. (ref INV-7)|" + prop);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM expenses WHERE owner_id = $1::uuid", {a}), 1);
  // The log row points at the expense it produced, so each can be traced to the other.
  EXPECT_EQ(s.one("SELECT match_confidence || '|' || supplier_nzbn || '|' || COALESCE(matched_expense_id::text, '-') "
                  "FROM peppol_inbound_log WHERE owner_id = $1::uuid",
                  {a}),
            "exact_nzbn|9429041123456|" + s.one("SELECT id::text FROM expenses"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM activity_log WHERE action = 'expense.peppol.auto'"), 1);

  // A name that differs only in case, punctuation and spacing matches; a legal suffix does not.
  s.fake.putInvoice({{"InvoiceID", "bill-2"},
                     {"Type", "ACCPAY"},
                     {"Total", 20},
                     {"Date", "2024-04-01T00:00:00"},
                     {"Contact", {{"Name", "  ACME plumbing   limited. "}}}});
  // "  ACME plumbing   limited. " and "Acme Plumbing Limited" come to the same name once case,
  // spaces and the full stop are set aside.
  s.deliver("BILL", "UPDATE", "bill-2");
  EXPECT_EQ(s.one("SELECT match_confidence FROM peppol_inbound_log WHERE xero_invoice_id = 'bill-2'"), "fuzzy_name");
  s.fake.putInvoice({{"InvoiceID", "bill-3"},
                     {"Type", "ACCPAY"},
                     {"Total", 20},
                     {"Date", "2024-04-01T00:00:00"},
                     {"Contact", {{"Name", "Acme Plumbing"}}}});
  s.deliver("BILL", "UPDATE", "bill-3");
  // Without "Limited" the name is a different one: the bill is logged with no expense, so it can
  // still be found.
  EXPECT_EQ(s.one("SELECT match_confidence || '|' || COALESCE(matched_expense_id::text, '-') FROM peppol_inbound_log "
                  "WHERE xero_invoice_id = 'bill-3'"),
            "no_match|-");
  // One from bill-1 and one from bill-2.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM expenses"), 2);
  // A sales invoice under BILL is ignored.
  s.fake.putInvoice(
      {{"InvoiceID", "inv-x"}, {"Type", "ACCREC"}, {"Total", 20}, {"Contact", {{"Name", "Acme Plumbing Ltd."}}}});
  s.deliver("BILL", "CREATE", "inv-x");
  // Not even logged, as the type on the invoice itself decides and not the category of the event.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM peppol_inbound_log WHERE xero_invoice_id = 'inv-x'"), 0);
}

// Disconnecting removes the rows first and revokes at Xero in the background. The fake's list of
// deleted connections is never cleared here: one after B, two after A and still two after a
// disconnect with nothing connected.
template <class Env>
void disconnect() {
  Site<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  s.connect(a);
  s.connect(b);
  // B's disconnect removes B's rows only.
  EXPECT_EQ(s.call(XeroDisconnect, b, "POST", "/app/settings/xero/disconnect").location(),
            "/app/accounting/xero?flash=flash.xero_disconnected");
  s.link->WaitIdle();
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections WHERE owner_id = $1::uuid", {a}), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections WHERE owner_id = $1::uuid", {b}), 0);
  // Read after WaitIdle, since the revocation is still under way when the page answers.
  EXPECT_THAT(s.fake.deletedConnections(), ElementsAre("conn-1"));
  s.call(XeroDisconnect, a, "POST", "/app/settings/xero/disconnect");
  s.link->WaitIdle();
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM xero_connections"), 0);
  // Without a connection: the same answer, no revocation.
  EXPECT_EQ(s.call(XeroDisconnect, a, "POST", "/app/settings/xero/disconnect").location(),
            "/app/accounting/xero?flash=flash.xero_disconnected");
  s.link->WaitIdle();
  EXPECT_EQ(s.fake.deletedConnections().size(), 2u);

  // Xero holds its answer: the rows go at once and the revocation ends at its own deadline,
  // having deleted nothing.
  Site<Env> held(Edition::Cloud, std::chrono::milliseconds(300));
  held.connect(held.env.ownerA);
  // Set after the connect, whose callback itself has to ask Xero for the organisations. The hold
  // of 30 seconds is far beyond the 300 ms deadline, so the revocation can only end by giving up.
  held.fake.holdConnections(std::chrono::seconds(30));
  EXPECT_EQ(held.call(XeroDisconnect, held.env.ownerA, "POST", "/app/settings/xero/disconnect").location(),
            "/app/accounting/xero?flash=flash.xero_disconnected");
  // Checked before WaitIdle on purpose: the rows must be gone while Xero has yet to answer.
  EXPECT_EQ(held.count("SELECT COUNT(*) FROM xero_connections"), 0);
  held.link->WaitIdle();
  EXPECT_TRUE(held.fake.deletedConnections().empty());
}

// One invitation followed through its life: sent, accepted, used, outliving its own term, revoked
// and sent again. Owner B invites the same address along the way, so each step can also show that
// the two accounts stay apart.
template <class Env>
void team() {
  Site<Env> s;
  mailtest::SMTPServer smtp;
  // Points the mailer at the test's own SMTP server.
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "noreply@tb.example.test";
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  s.exec("UPDATE owners SET full_name = 'Ann Owner' WHERE id = $1::uuid", {a});
  // An empty role is left out of the form, which is how the fallback to accountant gets tested.
  auto invite = [&](const std::string& owner, const std::string& email, const std::string& role = "") {
    return s.call(UIAccountingTeamInvite, owner, "POST", "/app/accounting/team/invite",
                  "email=" + http::QueryEscape(email) + (role.empty() ? "" : "&role=" + role));
  };
  EXPECT_EQ(invite(a, "  Acc@Firm.NZ ").location(),
            "/app/accounting/team?flash=flash.team_invite_sent%7Cacc%40firm.nz");
  auto raw = smtp.messages(1);
  ASSERT_EQ(raw.size(), 1u);
  // The plain-text part, decoded.
  std::vector<std::string> mails = {[&] {
    // Takes what lies between the blank line after the part's headers and the next "--", the
    // boundary. Base64 has no "-", so the search cannot stop inside the text; the line breaks are
    // dropped before decoding.
    size_t p = raw[0].find("Content-Type: text/plain");
    p = raw[0].find("\r\n\r\n", p) + 4;
    std::string clean;
    for (char c : raw[0].substr(p, raw[0].find("--", p) - p))
      if (c != '\r' && c != '\n') clean += c;
    // The raw message is added after the decoded text, so a search looks in both.
    return runtime::base64Decode(clean).value_or("") + raw[0];
  }()};
  const size_t at = mails[0].find("https://tb.example.test/invite/");
  ASSERT_NE(at, std::string::npos) << mails[0];
  // The address up to and including "/invite/" is 31 characters long, and the token after it is 64
  // hex digits.
  const std::string token = mails[0].substr(at + 31, 64);
  // The table has the hash of the mailed token, and the address in its trimmed, lower-case form.
  EXPECT_EQ(s.one("SELECT email || ' ' || role || ' ' || token_hash FROM owner_invitations WHERE owner_id = $1::uuid",
                  {a}),
            "acc@firm.nz accountant " + auth::sha256Hex(token));
  EXPECT_THAT(mails[0], HasSubstr("Ann Owner has invited you to TallowBrook"));
  // Another role does not make it another invitation; the address alone decides.
  EXPECT_EQ(invite(a, "acc@firm.nz", "viewer").location(),
            "/app/accounting/team?flash=ERR%3Aflash.team_invite_duplicate");
  // No address, one too long for any mailbox, unreadable bytes: refused, nothing stored.
  for (const std::string& bad : {std::string("no-at-sign"), std::string("a@b@c"),
                                 std::string(100'000, 'x') + "@firm.nz", std::string("acc\xFF@firm.nz")})
    EXPECT_EQ(invite(a, bad).location(), "/app/accounting/team?flash=ERR%3Aflash.team_email_invalid")
        << bad.substr(0, 12);
  // Still the one row from the first invitation, after the duplicate and the four refused
  // addresses.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM owner_invitations WHERE owner_id = $1::uuid", {a}), "1");
  // An id that is no UUID is answered as not found and does not surface as a database error.
  EXPECT_EQ(s.call(UIAccountingTeamRevoke, a, "POST", "/app/accounting/team/revoke", "access_id=not-an-id").location(),
            "/app/accounting/team?flash=ERR%3Aflash.team_not_found");
  EXPECT_EQ(
      s.call(UIAccountingTeamCancel, a, "POST", "/app/accounting/team/cancel", "invitation_id=not-an-id").location(),
      "/app/accounting/team?flash=ERR%3Aflash.team_not_found");
  EXPECT_EQ(invite(a, "A@Example.com").location(), "/app/accounting/team?flash=ERR%3Aflash.team_cannot_invite_self");
  // B's duplicate test and listing do not see A's invitation.
  EXPECT_EQ(invite(b, "acc@firm.nz").location(), "/app/accounting/team?flash=flash.team_invite_sent%7Cacc%40firm.nz");
  Page listed = s.call(UIAccountingTeam, a, "GET", "/app/accounting/team");
  EXPECT_TRUE(listed.has("acc@firm.nz"));
  EXPECT_TRUE(listed.has(">Invited<"));

  // The mail transport down: nothing kept, the owner told.
  {
    // A Site of its own with no mail server to reach. The count of 0 must hold whether the failure
    // comes before the insert or after it, when the handler has to take the row back.
    Site<Env> down;
    down.cfg.SMTPHost = "127.0.0.1";
    down.cfg.SMTPPort = "1";
    EXPECT_EQ(
        down.call(UIAccountingTeamInvite, a, "POST", "/app/accounting/team/invite", "email=x%40firm.nz").location(),
        "/app/accounting/team?flash=ERR%3Aflash.team_invite_mail_failed");
    EXPECT_EQ(down.count("SELECT COUNT(*) FROM owner_invitations"), 0);
  }

  // The invitee's existing account accepts on the link's page (a POST).
  const std::string acc = runtime::New();
  // An account with the invited address, made directly, so the link is accepted by an existing
  // user and not by a new registration.
  s.exec("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'acc@firm.nz', 'Acc Ountant')", {acc});
  http::Request req;
  req.method = "POST";
  http::SetTarget(req, "/invite/" + token);
  // The accept page is called without a router, so the token is put in params by hand as well as
  // in the path.
  req.params.emplace_back("token", token);
  req.ctx.locale = "en";
  http::Response accepted;
  UIInviteAccept(s.h, req, accepted);
  EXPECT_EQ(accepted.status, 303);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owner_access WHERE owner_id = $1::uuid AND user_id = $2::uuid", {a, acc}), 1);

  // The accountant reads the accounting pages and is refused sync now.
  auto acl = middleware::NewACLEnforcer(&s.db(), kDomain);
  // Signs in as the accountant and names A in the acting-as cookie. True only when the enforcer
  // let the request through and had changed its owner to A; a refusal never reaches the inner
  // function.
  auto as = [&](const std::string& method, const std::string& path) {
    http::Request r;
    r.method = method;
    http::SetTarget(r, path);
    r.ctx.ownerID = acc;
    r.headers.Add("Cookie", "tb_acting_as=" + a);
    http::Response out;
    bool passed = false;
    acl(r, out, [&](http::Request& in, http::Response&) { passed = in.ctx.ownerID == a; });
    return passed;
  };
  EXPECT_TRUE(as("GET", "/app/accounting/pnl"));
  EXPECT_TRUE(as("GET", "/app/accounting/xero"));
  // Reading the accounting pages is allowed, while starting a sync and connecting Xero are kept
  // from the accountant.
  EXPECT_FALSE(as("POST", "/app/accounting/xero/sync-now"));
  EXPECT_FALSE(as("GET", "/app/settings/xero/connect"));

  // Listed with the name as a member, still after 31 days; B sees nothing of it.
  s.env.clock.Advance(std::chrono::hours(24 * 31));
  Page later = s.call(UIAccountingTeam, a, "GET", "/app/accounting/team");
  EXPECT_TRUE(later.has("Acc Ountant"));
  EXPECT_TRUE(later.has(">Accepted<"));
  const std::string access = s.one("SELECT id::text FROM owner_access WHERE owner_id = $1::uuid", {a});
  EXPECT_TRUE(later.has(access));
  EXPECT_FALSE(s.call(UIAccountingTeam, b, "GET", "/app/accounting/team").has("Acc Ountant"));

  // B posting A's access id changes nothing; A's revoke removes the access.
  EXPECT_EQ(s.call(UIAccountingTeamRevoke, b, "POST", "/app/accounting/team/revoke", "access_id=" + access).location(),
            "/app/accounting/team?flash=ERR%3Aflash.team_not_found");
  // B named a real access id, so the row is still there because of the owner condition and not
  // because the id was wrong.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owner_access WHERE owner_id = $1::uuid", {a}), 1);
  // B's invitation is for the same address as A's, so the refused cancel shows that the id and the
  // owner decide, not the address.
  const std::string bInvite = s.one("SELECT id::text FROM owner_invitations WHERE owner_id = $1::uuid", {b});
  EXPECT_EQ(
      s.call(UIAccountingTeamCancel, a, "POST", "/app/accounting/team/cancel", "invitation_id=" + bInvite).location(),
      "/app/accounting/team?flash=ERR%3Aflash.team_not_found");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owner_invitations WHERE owner_id = $1::uuid", {b}), 1);
  s.call(UIAccountingTeamRevoke, a, "POST", "/app/accounting/team/revoke", "access_id=" + access);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owner_access WHERE owner_id = $1::uuid", {a}), 0);
  // The same enforcer that let the accountant in before the revoke now refuses, so access is not
  // remembered from the earlier requests.
  EXPECT_FALSE(as("GET", "/app/accounting/pnl"));
  // After the revoke the address can be invited again.
  EXPECT_EQ(invite(a, "acc@firm.nz").location(), "/app/accounting/team?flash=flash.team_invite_sent%7Cacc%40firm.nz");

  // The post is refused with 403, while the page itself leads back to the accounting page.
  Site<Env> sh(Edition::SelfHosted);
  EXPECT_EQ(sh.call(UIAccountingTeamInvite, a, "POST", "/app/accounting/team/invite", "email=x%40y.nz").res.status,
            403);
  EXPECT_EQ(sh.call(UIAccountingTeam, a, "GET", "/app/accounting/team").location(), "/app/accounting");
}

}  // namespace xerocases
}  // namespace handler
