/*
 * Drives the access-control middlewares with hand-built requests and no server, then checks
 * whether the next handler ran, which context it saw and what response was left. Team sets up one
 * signed-in user with grants on several accounts, and its as() sends a request for one of them
 * through the enforcer. The path predicates are checked directly, from a table. The account-type
 * and managed-tenancy cases first load the account from the database into the request's context,
 * since the gates judge what that context holds.
 */
#include "middleware/acl.h"

#include <gtest/gtest.h>

#include "middleware/session_auth.h"
#include "store/testing/testdb.h"

using namespace middleware;

namespace {

// ctx is filled only inside the next handler. After a refusal it keeps its defaults, so check
// called before reading anything into an empty field.
struct Result {
  bool called = false;
  http::RequestContext ctx;
  http::Response res;
};

// The request is taken by reference, so whatever a middleware writes into it stays there for the
// caller's next run with the same request.
Result run(const http::Middleware& m, http::Request& req) {
  Result r;
  // Copies the context at the moment the handler is reached, which is what a real page would see.
  m(req, r.res, [&](http::Request& q, http::Response&) {
    r.called = true;
    r.ctx = q.ctx;
  });
  return r;
}

http::Request request(const std::string& method, const std::string& target, const std::string& owner) {
  http::Request req;
  req.method = method;
  http::SetTarget(req, target);
  req.host = "app.tallowbrook.nz";
  req.tls = true;
  // Setting the owner here takes the place of the sign-in step. Callers that pass "" fill the
  // context afterwards with LoadSignedInAccount.
  req.ctx.ownerID = owner;
  return req;
}

// A user with grants on three accounts, one per role, and a pending one.
struct Team {
  // Must stay the first member: the initializers below run in declaration order and insert into
  // it, and acl is given a pointer to it. Destruction runs in reverse, so acl goes before the
  // database does.
  storetest::TestDB db;
  std::string user = db.AddOwner("staff@example.com");
  std::string managed = db.AddOwner("m@example.com");
  std::string books = db.AddOwner("a@example.com");
  std::string viewed = db.AddOwner("v@example.com");
  std::string pending = db.AddOwner("p@example.com");
  http::Middleware acl = NewACLEnforcer(&db.db(), "app.tallowbrook.nz");
  Team() {
    grant(managed, "manager", true);
    grant(books, "accountant", true);
    grant(viewed, "viewer", true);
    // The grant row exists but has no acceptance time, which the tests expect to count the same as
    // having no grant.
    grant(pending, "manager", false);
    db->ExecNoRLS("UPDATE owners SET full_name = 'Viewed Owner' WHERE id = $1", {viewed});
  }
  // owner is the account being opened up; the person who receives the access is always user.
  void grant(const std::string& owner, const std::string& role, bool accepted) {
    db->ExecNoRLS("INSERT INTO owner_access (owner_id, user_id, role, accepted_at) VALUES ($1, $2, $3, $4)",
                  {owner, user, role, accepted ? std::optional<std::string>("2025-01-01 00:00:00") : std::nullopt});
  }
  // The target travels in the cookie and may be any text, even one that is no account. Extra
  // headers are added after it, so a test can send X-Acting-As and the cookie together.
  Result as(const std::string& target, const std::string& method, const std::string& path,
            std::vector<std::pair<std::string, std::string>> headers = {}) {
    auto req = request(method, path, user);
    req.headers.Add("Cookie", "tb_acting_as=" + target);
    for (auto& [k, v] : headers) req.headers.Add(k, v);
    return run(acl, req);
  }
};

}  // namespace

TEST(ACLTables, Paths) {
  struct Case {
    const char* path;
    bool ownerOnly, accountant, mutation;
  };
  // Each row pins all three answers, the false ones too. "/app/bankish" shows that a section
  // matches as a bare prefix, while "/app/account" differs from the pages below it.
  // "/app/transactions/new" is both within an accountant's reach and a mutation page. "/app/new/"
  // is no mutation page because its last piece is empty.
  for (auto c : {Case{"/app/settings/profile", true, false, false},
                 Case{"/app/bankish", true, false, false},
                 Case{"/app/account", false, false, false},
                 Case{"/app/account/download", true, false, false},
                 Case{"/app/bug-report", true, false, false},
                 Case{"/app/bug-report/x", false, false, false},
                 Case{"/app/contact", true, false, false},
                 Case{"/api/bond/connect", true, false, false},
                 Case{"/api/bond/connect/x", false, false, false},
                 Case{"/app/feedback/1/vote", true, false, false},
                 Case{"/app/notifications/count", true, false, false},
                 Case{"/app", false, true, false},
                 Case{"/app/", false, true, false},
                 Case{"/app/ping", false, true, false},
                 Case{"/app/reports/pnl", false, true, false},
                 Case{"/app/transactions/new", false, true, true},
                 Case{"/app/properties/1/edit", false, false, true},
                 Case{"/app/properties/1/transfer", false, false, true},
                 Case{"/app/tenants/1/delete", false, false, true},
                 Case{"/app/new/", false, false, false},
                 Case{"/app/properties/newish", false, false, false}}) {
    EXPECT_EQ(aclOwnerOnly(c.path), c.ownerOnly) << c.path;
    EXPECT_EQ(aclAccountantAllowed(c.path), c.accountant) << c.path;
    EXPECT_EQ(aclMutationPage(c.path), c.mutation) << c.path;
  }
}

TEST(ACL, RolesAndRefusals) {
  Team t;
  struct Case {
    const std::string* target;
    const char* method;
    const char* path;
    const char* refusal;  // nullptr: let through as the target
  };
  const std::string *m = &t.managed, *a = &t.books, *v = &t.viewed;
  // The rows also fix which refusal wins. An accountant on "/app/settings" gets the owner-only key
  // rather than the accountant one, and a POST to "/app/transactions" is refused as read-only
  // although the section itself is open. A viewer's POST to "/app/switch-account/clear" passes
  // where the other POST is refused.
  for (auto c :
       {Case{m, "GET", "/app/settings/profile", "flash.acl_owner_only"}, Case{m, "GET", "/app/properties/new", nullptr},
        Case{m, "POST", "/app/properties", nullptr},
        Case{m, "DELETE", "/app/bank/connections/1", "flash.acl_owner_only"},
        Case{m, "GET", "/api/bond/connect", "flash.acl_owner_only"}, Case{a, "GET", "/app/transactions", nullptr},
        Case{a, "POST", "/app/transactions", "flash.acl_read_only"},
        Case{a, "HEAD", "/app/transactions", "flash.acl_read_only"},
        Case{a, "GET", "/app/transactions/new", "flash.acl_read_only"},
        Case{a, "GET", "/app/properties", "flash.acl_accountant_only"},
        Case{a, "GET", "/app/settings", "flash.acl_owner_only"}, Case{v, "GET", "/app/properties", nullptr},
        Case{v, "GET", "/app/properties/1/edit", "flash.acl_viewer_read_only"},
        Case{v, "POST", "/app/tenancies", "flash.acl_viewer_read_only"},
        Case{v, "HEAD", "/app/properties", "flash.acl_viewer_read_only"},
        Case{v, "POST", "/app/switch-account/clear", nullptr}}) {
    auto r = t.as(*c.target, c.method, c.path);
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " as " + *c.target);
    if (!c.refusal) {
      // Ends the test at once on failure, because the context checks below mean nothing if the
      // handler never ran.
      ASSERT_TRUE(r.called);
      EXPECT_EQ(r.ctx.ownerID, *c.target);
      // The data owner switches to the target while the real user is kept beside it.
      EXPECT_EQ(r.ctx.actingAsUser, t.user);
      EXPECT_FALSE(r.ctx.aclRole.empty());
      continue;
    }
    EXPECT_FALSE(r.called);
    EXPECT_EQ(r.res.status, 303);
    // These requests carry no Referer, so the redirect falls back to "/app/". The colon after ERR
    // arrives percent-encoded.
    EXPECT_EQ(r.res.headers.Get("Location"), std::string("/app/?flash=ERR%3A") + c.refusal);
  }
  auto shown = t.as(t.viewed, "GET", "/app/");
  EXPECT_EQ(shown.ctx.aclRole, "viewer");
  EXPECT_EQ(shown.ctx.ownerDisplayName, "Viewed Owner");
}

TEST(ACL, RefusalGoesBackToTheReferringPage) {
  Team t;
  struct Case {
    const char* referer;
    const char* location;
  };
  // Only the path of the referring page survives: "?status=active" is dropped for the flash, and
  // another host's "/app/x?y#z" becomes a local "/app/x". A page outside "/app/", a value starting
  // with "//" and one containing a line break all fall back to "/app/".
  for (auto c : {Case{"https://app.tallowbrook.nz/app/tenancies?status=active",
                      "/app/tenancies?flash=ERR%3Aflash.acl_viewer_read_only"},
                 Case{"https://evil.example/app/x?y#z", "/app/x?flash=ERR%3Aflash.acl_viewer_read_only"},
                 Case{"/app/properties", "/app/properties?flash=ERR%3Aflash.acl_viewer_read_only"},
                 Case{"https://app.tallowbrook.nz/login", "/app/?flash=ERR%3Aflash.acl_viewer_read_only"},
                 Case{"//evil.example", "/app/?flash=ERR%3Aflash.acl_viewer_read_only"},
                 Case{"/app/x\r\nSet-Cookie: a=b", "/app/?flash=ERR%3Aflash.acl_viewer_read_only"}}) {
    auto r = t.as(t.viewed, "POST", "/app/properties", {{"Referer", c.referer}});
    EXPECT_EQ(r.res.headers.Get("Location"), c.location) << c.referer;
  }
  // A partial-page request gets the bare key and a newline, without the ERR prefix, and its
  // Referer plays no part.
  auto hx = t.as(t.viewed, "POST", "/app/properties", {{"HX-Request", "true"}, {"Referer", "/app/properties"}});
  EXPECT_EQ(hx.res.status, 403);
  EXPECT_EQ(hx.res.body, "flash.acl_viewer_read_only\n");
}

TEST(ACL, TargetChoiceAndStaleGrants) {
  Team t;
  // The header wins over the cookie; an empty header falls back to the cookie.
  auto viaHeader = t.as("garbage", "GET", "/app/properties", {{"X-Acting-As", t.managed}});
  // The cookie holds "garbage", which would have signed the user out, so arriving as the managed
  // account proves that the header was used.
  EXPECT_EQ(viaHeader.ctx.ownerID, t.managed);
  auto emptyHeader = t.as(t.managed, "GET", "/app/properties", {{"X-Acting-As", ""}});
  EXPECT_EQ(emptyHeader.ctx.ownerID, t.managed);
  // The target's own account and the paths that ignore the target run as the user.
  for (const char* path : {"/app/notifications/count", "/app/auth/logout", "/app/ping", "/app/maintenance/badge"}) {
    // The pending target would end in a sign-out on an ordinary page, so passing here shows that
    // the target was not applied.
    auto r = t.as(t.pending, "GET", path);
    EXPECT_TRUE(r.called) << path;
    EXPECT_EQ(r.ctx.ownerID, t.user) << path;
    EXPECT_EQ(r.ctx.actingAsUser, "") << path;
  }
  // No grant row links the user to their own account, yet an owner-only POST still runs. A refusal
  // would leave ownerID empty and fail the comparison.
  EXPECT_EQ(t.as(t.user, "POST", "/app/settings").ctx.ownerID, t.user);

  // No accepted grant: signed out.
  for (const std::string& target : {t.pending, std::string("not-a-grant")}) {
    auto r = t.as(target, "GET", "/app/properties");
    EXPECT_FALSE(r.called);
    EXPECT_EQ(r.res.headers.Get("Location"), "/login");
    // The whole list is compared, order included. A browser tells cookies apart by name, domain
    // and path, so tb_session is cleared once without a domain, once for the host and once for its
    // parent domain.
    EXPECT_EQ(r.res.headers.Values("Set-Cookie"),
              (std::vector<std::string>{
                  "tb_session=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                  "tb_session=; Path=/; Domain=app.tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                  "tb_session=; Path=/; Domain=tallowbrook.nz; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                  "tb_device=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                  "tb_acting_as=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax",
                  "tb_2fa_pending=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax"}));
  }

  // Comes after the checks that need the manager role. The grant is still accepted but its role is
  // none of the three known ones, so the answer is a plain 403 instead of a sign-out.
  t.db->ExecNoRLS("UPDATE owner_access SET role = 'owner' WHERE owner_id = $1", {t.managed});
  auto odd = t.as(t.managed, "GET", "/app/properties");
  EXPECT_EQ(odd.res.status, 403);
  EXPECT_EQ(odd.res.body, "Access denied\n");

  // A share visitor's identity is the share's alone: no acting for another account on top.
  auto req = request("GET", "/app/properties", t.user);
  // The books account has an accepted grant for this user, so staying on the user's own id comes
  // from the share identity already in the context.
  req.ctx.actingAsUser = "share:s1";
  req.ctx.aclRole = "viewer";
  req.headers.Add("X-Acting-As", t.books);
  auto share = run(t.acl, req);
  EXPECT_TRUE(share.called);
  EXPECT_EQ(share.ctx.ownerID, t.user);
}

TEST(AccountGates, PMAgentAndDemo) {
  struct Case {
    const char* type;
    int pm, agent;  // status of RequirePMAccount / RejectAgent; 0 = passed
  };
  // Each account's kind is its owners row's, read into the request as the session reads it.
  storetest::TestDB db;
  // The type is matched exactly, in lower case: "PM" and the empty type are refused like a
  // landlord. An agent fails both kinds of gate.
  for (auto c :
       {Case{"pm", 0, 0}, Case{"landlord", 403, 0}, Case{"agent", 403, 403}, Case{"", 403, 0}, Case{"PM", 403, 0}}) {
    const std::string owner = db.AddOwner(std::string("kind-") + c.type + "@example.com", "NZ", c.type);
    auto req = request("GET", "/app/pm/", "");
    ASSERT_TRUE(LoadSignedInAccount(db.db(), req.ctx, owner)) << c.type;
    for (auto [mw, want, text] :
         {std::tuple{RequirePMAccount(), c.pm, "Forbidden: PM account required\n"},
          std::tuple{RequirePMOnly(), c.pm, "Forbidden: PM account required\n"},
          std::tuple{RejectAgent(), c.agent, "Forbidden: agent accounts cannot access this route\n"}}) {
      auto r = run(mw, req);
      EXPECT_EQ(r.called, want == 0) << c.type;
      if (want) {
        EXPECT_EQ(r.res.status, want);
        EXPECT_EQ(r.res.body, text);
      }
    }
  }

  auto demo = DemoReadOnly(std::string(kDemoOwnerID));
  struct DemoCase {
    const char* owner;
    const char* method;
    const char* path;
    bool hx;
    bool passes;
  };
  // data() can serve as a C string here because kDemoOwnerID views a whole string literal, which
  // ends in a zero byte.
  for (auto c : {DemoCase{kDemoOwnerID.data(), "GET", "/app/properties", false, true},
                 DemoCase{kDemoOwnerID.data(), "HEAD", "/app/properties", false, true},
                 DemoCase{kDemoOwnerID.data(), "OPTIONS", "/app/properties", false, true},
                 DemoCase{kDemoOwnerID.data(), "POST", "/app/auth/logout", false, true},
                 DemoCase{kDemoOwnerID.data(), "POST", "/app/properties", false, false},
                 DemoCase{kDemoOwnerID.data(), "DELETE", "/app/properties/1", true, false},
                 DemoCase{"someone-else", "POST", "/app/properties", false, true}}) {
    auto req = request(c.method, c.path, c.owner);
    if (c.hx) req.headers.Add("HX-Request", "true");
    auto r = run(demo, req);
    EXPECT_EQ(r.called, c.passes) << c.method << c.path;
    if (c.passes) continue;
    // A browser follows a 303 by itself, before htmx sees it, so a partial-page request is
    // answered with 200 and the HX-Redirect header, which makes htmx load the whole page.
    if (c.hx) {
      EXPECT_EQ(r.res.status, 200);
      EXPECT_EQ(r.res.headers.Get("HX-Redirect"), "/app/?flashErr=flash.demo_read_only");
    } else {
      EXPECT_EQ(r.res.status, 303);
      EXPECT_EQ(r.res.headers.Get("Location"), "/app/?flashErr=flash.demo_read_only");
    }
  }
}

TEST(ManagedMode, ClientTenanciesOfAPropertyManager) {
  storetest::TestDB db;
  std::string pm = db.AddOwner("pm@example.com", "NZ", "pm");
  std::string client = db.AddOwner("client@example.com");
  std::string other = db.AddOwner("other@example.com", "NZ", "pm");
  const std::string prop = "55555555-5555-4555-8555-555555555555";
  const std::string tenancy = "66666666-6666-4666-8666-666666666666";
  db->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '1 Main St', 'Wellington')",
                {prop, client});
  db->ExecNoRLS(
      "INSERT INTO tenants (id, owner_id, full_name) VALUES ('77777777-7777-4777-8777-777777777777', $1, 'T')",
      {client});
  db->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
      "VALUES ($1, $2, $3, '77777777-7777-4777-8777-777777777777', '2025-01-01')",
      {tenancy, client, prop});
  // A landlord's account named on an assignment is no manager of it: the account's kind decides.
  std::string landlord = db.AddOwner("landlord@example.com");
  // Both accounts get the same open assignment, so only their type can explain a different result.
  // The account in other is the reverse case, a manager with no assignment.
  for (const std::string& manager : {pm, landlord})
    db->ExecNoRLS("INSERT INTO pm_property_assignments (property_id, pm_owner_id, owner_id) VALUES ($1, $2, $3)",
                  {prop, manager, client});
  auto tag = NewManagedModeTagger(&db.db());
  // A request of the account, its facts read as the session reads them.
  auto signedIn = [&](const std::string& owner, const std::string& path) {
    auto req = request("GET", path, "");
    EXPECT_TRUE(LoadSignedInAccount(db.db(), req.ctx, owner)) << owner;
    return req;
  };
  struct Case {
    std::string owner, path;
    bool managed;
  };
  // The tag also covers pages below the tenancy, such as "/summary". A malformed id, the word
  // "new" and the right id under "/app/properties/" leave it unset.
  for (const auto& c :
       {Case{pm, "/app/tenancies/" + tenancy, true}, Case{pm, "/app/tenancies/" + tenancy + "/summary", true},
        Case{pm, "/app/tenancies/66666666-6666-4666-8666-66666666666X", false}, Case{pm, "/app/tenancies/new", false},
        Case{landlord, "/app/tenancies/" + tenancy, false}, Case{other, "/app/tenancies/" + tenancy, false},
        Case{pm, "/app/properties/" + tenancy, false}}) {
    auto req = signedIn(c.owner, c.path);
    auto r = run(tag, req);
    // The tagger only marks requests, so the handler must run in every row, tagged or not.
    EXPECT_TRUE(r.called);
    EXPECT_EQ(r.ctx.managedNotOwned, c.managed) << c.owner << " " << c.path;
  }
  // Ends both assignments. The request below repeats the first row of the table, which was tagged,
  // so the end date alone makes the difference.
  db->ExecNoRLS("UPDATE pm_property_assignments SET ended_at = '2025-02-01'");
  auto req = signedIn(pm, "/app/tenancies/" + tenancy);
  EXPECT_FALSE(run(tag, req).ctx.managedNotOwned);
}
