/*
 * Drives the guard with a fake clock and an in-memory account map, and checks where each request
 * ends: at the handler, at a redirect or at a 403. The signing functions are also tested alone,
 * since the guard's shortcut rests on them. The lookup counter shows whether an answer came from
 * the cookie or from the account. Only the last test uses a database, to check which machine's
 * address the SQL picks.
 */
#include "middleware/selfhosted.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "store/testing/testdb.h"

using namespace middleware;
using namespace std::chrono_literals;

namespace {

const std::string kSelfhostedSecret(64, 'k');
// A fixed start time makes expiry plain arithmetic: a value signed here expires at 1750003600.
const runtime::TimePoint kSelfhostedT0 = runtime::TimePoint(std::chrono::seconds(1'750'000'000));

struct Guarded {
  http::Response res;
  bool reached = false;
};

// The guard keeps this object's address and a reference to its clock, so a fixture must stay where
// it was built and not be copied or moved.
struct GuardFixture {
  runtime::FakeClock clock{kSelfhostedT0};
  std::map<std::string, SHAccount> accounts;
  int lookups = 0;
  bool fail = false;
  http::Middleware guard = NewSHCloudGuard(
      [this](const std::string& owner) {
        // Counts before the failure switch, so a failed read is counted as well.
        ++lookups;
        if (fail) throw std::runtime_error("db down");
        // count is asked first because operator[] would insert an entry for an unknown owner.
        return accounts.count(owner) ? accounts[owner] : SHAccount{};
      },
      kSelfhostedSecret, clock);

  // Sets ownerID directly, in place of the authentication that runs before the guard.
  // accountFactsOf stays empty, so without a valid cookie the guard has to call the lookup for a
  // signed-in owner.
  Guarded serve(const char* method, const char* target, const std::string& owner,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.ctx.ownerID = owner;
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    Guarded g;
    guard(req, g.res, [&](http::Request&, http::Response&) { g.reached = true; });
    return g;
  }
};

// Returns the whole Set-Cookie line for the remembered address, or "" when there is none, which
// the tests use to show that nothing was remembered.
std::string setCookie(const http::Response& r) {
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind("sh_return_url=", 0) == 0) return v;
  return {};
}

}  // namespace

TEST(SetSelfHosted, MarksTheRequest) {
  http::Request req;
  http::Response res;
  EXPECT_FALSE(IsSelfHosted(req.ctx));
  bool seen = false;
  SetSelfHosted()(req, res, [&](http::Request& r, http::Response&) { seen = IsSelfHosted(r.ctx); });
  EXPECT_TRUE(seen);
}

TEST(SHReturnURL, SignedBoundToOwnerAndExpiring) {
  // The query and the ";" in this address check that escaping and unescaping give back the same
  // text.
  std::string v = signSHReturnURL(kSelfhostedSecret, "owner-1", "https://home.example/x?a=b;c", kSelfhostedT0);
  // The value expires 3600 seconds after signing, so 3599 lies inside the limit and 3601 outside.
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "owner-1", v, kSelfhostedT0 + 3599s), "https://home.example/x?a=b;c");
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "owner-1", v, kSelfhostedT0 + 3601s), "") << "expired";
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "owner-2", v, kSelfhostedT0), "") << "another owner";
  EXPECT_EQ(verifySHReturnURL(std::string(64, 'j'), "owner-1", v, kSelfhostedT0), "") << "another key";
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "", v, kSelfhostedT0), "");
  // Changes the final "c" of the address to "y". The value still splits and decodes, so only the
  // signature can reject it.
  std::string tampered = v.substr(0, v.size() - 1) + "y";
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "owner-1", tampered, kSelfhostedT0), "");
  // A bare address lacks the "v1." prefix and is turned away before any signature is computed.
  EXPECT_EQ(verifySHReturnURL(kSelfhostedSecret, "owner-1", "https://evil.example", kSelfhostedT0), "");
  // The value survives the cookie writer (no characters it would drop).
  for (char c : v) EXPECT_TRUE(c > 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\' && c != ',') << v;
}

TEST(SHCloudGuard, PassPaths) {
  for (auto p : {"/app/bank", "/app/bank/x", "/app/auth/logout", "/app/language/mi", "/app/ping", "/app/contact",
                 "/app/applicants/badge", "/app/maintenance/badge", "/app/notifications/count", "/app/notifications",
                 "/app/notifications/x/read"})
    EXPECT_TRUE(shCloudPassPath(p)) << p;
  // Of these, only "/app/bankx/x" is expected to pass, because "/app/bank" matches as a bare
  // prefix. "/app/ping/x" fails since that entry must match exactly, and "/app/auth" because its
  // prefix ends in a slash.
  for (auto p : {"/app/properties", "/app/ping/x", "/app/contact/x", "/app/auth", "/app/", "/app/bankx/x"})
    EXPECT_EQ(shCloudPassPath(p), std::string_view(p) == "/app/bankx/x") << p;
}

TEST(SHCloudGuard, SendsPageViewsToTheInstanceAndRefusesChanges) {
  GuardFixture f;
  // The three accounts differ in one point each: a marked one with an https address, a marked one
  // with plain http, and an unmarked one that has an https address all the same.
  f.accounts["o1"] = {true, "https://home.example:8443/"};
  f.accounts["o2"] = {true, "http://plain.example"};
  f.accounts["o3"] = {false, "https://home.example"};

  auto g = f.serve("GET", "/app/properties?sort=rent&q=a%20b", "o1");
  EXPECT_FALSE(g.reached);
  EXPECT_EQ(g.res.status, 303);
  // The address's own trailing slash is dropped before joining, the port stays, and "%20" arrives
  // as it was sent.
  EXPECT_EQ(g.res.headers.Get("Location"), "https://home.example:8443/app/properties?sort=rent&q=a%20b");
  std::string cookie = setCookie(g.res);
  EXPECT_NE(cookie.find("; Path=/app; Max-Age=3600; HttpOnly; SameSite=Lax"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);

  g = f.serve("GET", "/app/properties", "o1", {{"HX-Request", "true"}});
  EXPECT_EQ(g.res.status, 204);
  EXPECT_EQ(g.res.headers.Get("HX-Redirect"), "https://home.example:8443/app/properties");

  g = f.serve("POST", "/app/properties", "o1");
  EXPECT_EQ(g.res.status, 403);
  EXPECT_EQ(g.res.body, "Forbidden: self-hosted accounts manage data in the local app, not the cloud.\n");
  // Pass paths are open to changes as well as to page views, so an account served by an instance
  // can still sign out here.
  EXPECT_TRUE(f.serve("POST", "/app/auth/logout", "o1").reached);
  EXPECT_TRUE(f.serve("GET", "/app/notifications/count", "o1").reached);
  EXPECT_TRUE(f.serve("POST", "/app/bank/sync", "o1").reached);

  // No usable address: no cookie, GET goes to the edition's page, changes are still refused.
  g = f.serve("GET", "/app/properties", "o2");
  EXPECT_EQ(g.res.headers.Get("Location"), "/self-hosted");
  EXPECT_EQ(setCookie(g.res), "");
  EXPECT_EQ(f.serve("POST", "/app/properties", "o2").res.status, 403);

  // Accounts not so marked, requests without an owner and failed reads pass untouched.
  g = f.serve("GET", "/app/properties", "o3");
  // The mark decides, not the address: o3 has an https address and still passes.
  EXPECT_TRUE(g.reached);
  EXPECT_EQ(setCookie(g.res), "");
  int before = f.lookups;
  EXPECT_TRUE(f.serve("POST", "/app/properties", "").reached);
  // A request without an owner must not reach the lookup at all, so the count stays the same.
  EXPECT_EQ(f.lookups, before);
  f.fail = true;
  // The same POST by o1 got a 403 while the lookup worked, so reaching the handler here comes from
  // the failed read.
  EXPECT_TRUE(f.serve("POST", "/app/properties", "o1").reached);
}

TEST(SHCloudGuard, RememberedAddressCountsOnlyWhenSignedForTheOwner) {
  GuardFixture f;
  // The account map stays empty in this test, so a lookup would call o1 an ordinary account; a
  // redirect or a 403 can only come from the cookie.
  std::string good = signSHReturnURL(kSelfhostedSecret, "o1", "https://home.example/", kSelfhostedT0);

  auto g = f.serve("GET", "/app/tenancies", "o1", {{"Cookie", "sh_return_url=" + good}});
  EXPECT_EQ(g.res.headers.Get("Location"), "https://home.example/app/tenancies");
  EXPECT_EQ(f.lookups, 0) << "the cookie spares the lookup";
  EXPECT_EQ(f.serve("DELETE", "/app/tenancies/1", "o1", {{"Cookie", "sh_return_url=" + good}}).res.status, 403);
  EXPECT_TRUE(f.serve("POST", "/app/auth/logout", "o1", {{"Cookie", "sh_return_url=" + good}}).reached);

  // Forged, foreign or expired values are ignored: the account is looked up as usual.
  for (std::string v : {std::string("https://evil.example"),
                        signSHReturnURL(kSelfhostedSecret, "o2", "https://evil.example", kSelfhostedT0),
                        signSHReturnURL(kSelfhostedSecret, "o1", "https://home.example/", kSelfhostedT0 - 7200s)}) {
    // Reaching the handler shows that the value was ignored and the empty map consulted. The third
    // value was signed two hours back and so expired one hour before the fake clock's time.
    g = f.serve("GET", "/app/tenancies", "o1", {{"Cookie", "sh_return_url=" + v}});
    EXPECT_TRUE(g.reached) << v;
  }
  // With nobody signed in there is no owner to check the signature against, so even a good cookie
  // has no effect.
  EXPECT_TRUE(f.serve("GET", "/app/tenancies", "", {{"Cookie", "sh_return_url=" + good}}).reached);
}

TEST(StoreSHAccountLookup, MarkAndMostRecentlySeenAddress) {
  storetest::TestDB db;
  std::string owner = db.AddOwner("cloud@example.com");
  auto lookup = StoreSHAccountLookup(db.db());
  EXPECT_FALSE(lookup(owner).servedByInstance);
  std::string other = db.AddOwner("other@example.com");
  // Only the first owner is marked; the other keeps its plan although it gets a machine below.
  db->ExecNoRLS("UPDATE owners SET plan = 'self_hosted' WHERE id = $1", {owner});
  // Each row tests one rule: "c" is the newest of this owner's but has no address, "d" was never
  // seen and sorts last, and "e" is newer still but belongs to the other owner. That leaves "b"
  // from June ahead of "a" from January.
  db->ExecNoRLS(
      "INSERT INTO self_hosted_machines (pub_key, owner_id, base_url, last_seen_at) VALUES "
      "('a', $1, 'https://old.example', '2025-01-01 00:00:00'), ('b', $1, 'https://new.example', '2025-06-01 00:00:00'), "
      "('c', $1, NULL, '2025-09-01 00:00:00'), ('d', $1, 'https://never.example', NULL), "
      "('e', $2, 'https://theirs.example', '2026-01-01 00:00:00')",
      {owner, other});
  SHAccount a = lookup(owner);
  EXPECT_TRUE(a.servedByInstance);
  EXPECT_EQ(a.baseURL, "https://new.example");
  SHAccount b = lookup(other);
  EXPECT_FALSE(b.servedByInstance);
  // An id without an owner row gives the default answer, not an exception.
  EXPECT_FALSE(lookup("00000000-0000-4000-8000-000000000000").servedByInstance);
}
