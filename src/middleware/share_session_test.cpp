/*
 * Runs the share cookie's signing and verification, and the resolver for the /app pages, against a
 * test database and a fixed clock. Shared seeds one owner with one share and signs cookies for
 * them, so a test can alter the rows or the issuing time and see whether a cookie still passes.
 * shareSessionRun sends one request through a middleware and keeps what the next handler saw, from
 * which the resolver tests read identity, redirects and cookies. View records arrive in the
 * background, so they are polled for.
 */
#include "middleware/share_session.h"

#include <gtest/gtest.h>

#include <thread>

#include "auth/token.h"
#include "store/testing/testdb.h"

using namespace middleware;

namespace {

const std::string kShareSessionSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
// The forged cookie text below spells out these same seconds, so that it differs from the real one
// in the role alone; change both together.
const runtime::TimePoint kShareSessionNow = runtime::TimePoint(std::chrono::seconds(1'750'000'000));
const std::string kShareSessionShare = "88888888-8888-4888-8888-888888888888";

// Member order matters: owner needs db, and verifier keeps a pointer to the store and a reference
// to clock, so both must be built before it and destroyed after it.
struct Shared {
  storetest::TestDB db;
  runtime::FakeClock clock{kShareSessionNow};
  std::string owner = db.AddOwner("owner@example.com");
  StoreShareVerifier verifier{&db.db(), kShareSessionSecret, clock};
  explicit Shared(const std::string& role = "accountant") {
    db->ExecNoRLS(
        "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) "
        "VALUES ($1, $2, 'acc@example.com', $3, 'tok', $4)",
        {kShareSessionShare, owner, role, kShareSessionNow + std::chrono::hours(24 * 7)});
  }
  // The issuing clock is separate from the verifier's, which lets a test make an old cookie
  // without moving the present. The role may also differ from the stored one.
  std::string cookie(const std::string& role, const runtime::Clock& at) {
    return SignShareSessionCookie(kShareSessionSecret, ShareSession{owner, role, kShareSessionShare}, at);
  }
  // Waits (bounded) for the background view records to reach want.
  long views(long want) {
    // Sleeps at most 200 times 10 ms, about two seconds plus the queries, then returns the last
    // count, so a missing row shows up as a mismatch in the caller.
    long n = -1;
    for (int i = 0; i < 200; ++i) {
      db->QueryRowNoRLS("SELECT count(*) FROM owner_share_views").Scan(n);
      if (n == want) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return n;
  }
};

struct ShareSessionResult {
  bool called = false;
  http::RequestContext ctx;
  http::Response res;
};

ShareSessionResult shareSessionRun(const http::Middleware& m, const std::string& method, const std::string& path,
                                   const std::string& cookie) {
  http::Request req;
  req.method = method;
  http::SetTarget(req, path);
  req.tls = true;
  // No client IP is set, so remoteIP falls back to this value, port included, and the audit row is
  // expected to hold it.
  req.remoteAddr = "192.0.2.7:5555";
  req.headers.Add("User-Agent", "Browser/1");
  if (!cookie.empty()) req.headers.Add("Cookie", "tb_share_session=" + cookie);
  ShareSessionResult r;
  m(req, r.res, [&](http::Request& q, http::Response&) {
    r.called = true;
    // Copied while the handler runs, so it shows the identity the resolver had set by then; after
    // a refusal it stays at its defaults.
    r.ctx = q.ctx;
  });
  return r;
}

// Refuses each cookie and counts the calls, to show when the resolver consults its verifier at
// all. The counter is mutable because the overridden method is const.
class CountingVerifier : public ShareSessionVerifier {
 public:
  mutable int calls = 0;
  std::optional<ShareSession> VerifyShareCookie(std::string_view) const override {
    ++calls;
    return std::nullopt;
  }
};

}  // namespace

TEST(ShareCookie, AcceptedOnlyForTheLiveShareAsIssued) {
  Shared s;
  auto ok = s.verifier.VerifyShareCookie(s.cookie("accountant", s.clock));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->ownerID, s.owner);
  EXPECT_EQ(ok->role, "accountant");
  EXPECT_EQ(ok->shareID, kShareSessionShare);

  // The two sides of the age limit: 7200 seconds old is accepted, 7201 is refused.
  runtime::FakeClock twoHoursAgo{kShareSessionNow - std::chrono::seconds(7200)},
      older{kShareSessionNow - std::chrono::seconds(7201)};
  EXPECT_TRUE(s.verifier.VerifyShareCookie(s.cookie("accountant", twoHoursAgo)));
  EXPECT_FALSE(s.verifier.VerifyShareCookie(s.cookie("accountant", older)));
  // The role in the cookie must still be the share's.
  EXPECT_FALSE(s.verifier.VerifyShareCookie(s.cookie("viewer", s.clock)));

  std::string good = s.cookie("accountant", s.clock);
  std::string text = good.substr(0, good.find('.'));
  std::string forged =
      auth::Base64URLRaw(kShareSessionShare + "|" + s.owner + "|viewer|1750000000") + good.substr(good.find('.'));
  // In turn: a shortened MAC, no dot, nothing after the dot, a changed role under the real MAC,
  // three fields under a MAC made for another text, and no value.
  for (const std::string& bad : {good.substr(0, good.size() - 2), text, text + ".", forged,
                                 auth::Base64URLRaw("a|b|c") + good.substr(good.find('.')), std::string("")}) {
    EXPECT_FALSE(s.verifier.VerifyShareCookie(bad)) << bad;
  }
  // Another secret's cookie.
  EXPECT_FALSE(s.verifier.VerifyShareCookie(
      SignShareSessionCookie(kShareSessionSecret + "x", ShareSession{s.owner, "accountant", kShareSessionShare},
                             s.clock)));

  // An account marked for deletion shares nothing any more.
  s.db->ExecNoRLS("UPDATE owners SET deletion_requested_at = $1 WHERE id = $2", {kShareSessionNow, s.owner});
  // The same cookie is refused and then accepted again as the row changes, since the verifier
  // reads the database on each call.
  EXPECT_FALSE(s.verifier.VerifyShareCookie(good));
  s.db->ExecNoRLS("UPDATE owners SET deletion_requested_at = NULL WHERE id = $1", {s.owner});
  EXPECT_TRUE(s.verifier.VerifyShareCookie(good));

  s.db->ExecNoRLS("UPDATE owner_shares SET expires_at = $1", {kShareSessionNow - std::chrono::seconds(1)});
  EXPECT_FALSE(s.verifier.VerifyShareCookie(good));
  // Expiry goes back into the future so that only revoked_at can cause the refusal.
  s.db->ExecNoRLS("UPDATE owner_shares SET expires_at = $1, revoked_at = $2",
                  {kShareSessionNow + std::chrono::hours(1), kShareSessionNow - std::chrono::hours(1)});
  EXPECT_FALSE(s.verifier.VerifyShareCookie(good));
}

TEST(ShareResolver, AccountantSeesFinancialPagesReadOnly) {
  Shared s;
  s.db->ExecNoRLS("UPDATE owners SET pm_company_name = 'Acme Rentals' WHERE id = $1", {s.owner});
  auto mw = NewShareSessionResolver(s.verifier, &s.db.db());
  std::string cookie = s.cookie("accountant", s.clock);

  auto ok = shareSessionRun(mw, "GET", "/app/transactions", cookie);
  ASSERT_TRUE(ok.called);
  EXPECT_EQ(ok.ctx.ownerID, s.owner);
  EXPECT_EQ(ok.ctx.aclRole, "accountant");
  EXPECT_EQ(ok.ctx.actingAsUser, "share:" + kShareSessionShare);
  EXPECT_EQ(ok.ctx.ownerDisplayName, "Acme Rentals");
  // Waits for the background insert; the query below needs the row to be there.
  EXPECT_EQ(s.views(1), 1);
  std::string row;
  s.db->QueryRowNoRLS(
          "SELECT owner_share_id || ' ' || owner_id || ' ' || viewer_ip || ' ' || viewer_ua || ' ' || path "
          "FROM owner_share_views")
      .Scan(row);
  EXPECT_EQ(row, kShareSessionShare + " " + s.owner + " 192.0.2.7:5555 Browser/1 /app/transactions");

  struct Case {
    const char* method;
    const char* path;
    const char* key;
  };
  // Each case reaches a different refusal: a page not open to accountants, an owner-only page, two
  // methods other than GET, and a GET of a mutation page.
  for (auto c :
       {Case{"GET", "/app/properties", "flash.acl_accountant_only"},
        Case{"GET", "/app/settings", "flash.acl_owner_only"}, Case{"POST", "/app/transactions", "flash.acl_read_only"},
        Case{"HEAD", "/app/reports", "flash.acl_read_only"}, Case{"GET", "/app/expenses/new", "flash.acl_read_only"}}) {
    auto r = shareSessionRun(mw, c.method, c.path, cookie);
    EXPECT_FALSE(r.called) << c.path;
    EXPECT_EQ(r.res.headers.Get("Location"), std::string("/app/?flash=ERR%3A") + c.key) << c.method << c.path;
  }
  // The one row is from the accepted GET above.
  EXPECT_EQ(s.views(1), 1) << "refusals record nothing";
}

TEST(ShareResolver, ViewerAndCookiesItIgnoresOrExpires) {
  Shared s("viewer");
  auto mw = NewShareSessionResolver(s.verifier, &s.db.db());
  std::string cookie = s.cookie("viewer", s.clock);
  // The same page is refused to an accountant; the accountant list does not apply to viewers.
  EXPECT_TRUE(shareSessionRun(mw, "GET", "/app/properties", cookie).called);
  EXPECT_EQ(shareSessionRun(mw, "POST", "/app/properties", cookie).res.headers.Get("Location"),
            "/app/?flash=ERR%3Aflash.acl_viewer_read_only");
  EXPECT_EQ(shareSessionRun(mw, "GET", "/app/properties/1/edit", cookie).res.headers.Get("Location"),
            "/app/?flash=ERR%3Aflash.acl_viewer_read_only");
  // Three requests but one row, because the POST and the edit page were refused.
  EXPECT_EQ(s.views(1), 1);

  // An expired cookie is cleared and the request goes on without identity.
  runtime::FakeClock older{kShareSessionNow - std::chrono::hours(3)};
  auto stale = shareSessionRun(mw, "GET", "/app/", s.cookie("viewer", older));
  EXPECT_TRUE(stale.called);
  EXPECT_EQ(stale.ctx.ownerID, "");
  EXPECT_EQ(stale.res.headers.Values("Set-Cookie"),
            std::vector<std::string>{"tb_share_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"});

  // Outside /app/ the cookie is neither read nor expired.
  CountingVerifier counting;
  auto quiet = NewShareSessionResolver(counting, &s.db.db());
  // "/app" has no trailing slash, so it falls outside the "/app/" prefix like the others.
  for (const char* path : {"/app", "/login", "/static/x.css", "/properties"}) {
    auto r = shareSessionRun(quiet, "GET", path, "junk");
    EXPECT_TRUE(r.called);
    EXPECT_TRUE(r.res.headers.Values("Set-Cookie").empty()) << path;
  }
  EXPECT_EQ(counting.calls, 0);
  // The counterpart: under /app/ the same junk value is verified once and expired once.
  EXPECT_EQ(shareSessionRun(quiet, "GET", "/app/", "junk").res.headers.Values("Set-Cookie").size(), 1u);
  EXPECT_EQ(counting.calls, 1);
}
