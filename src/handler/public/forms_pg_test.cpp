// The public forms' statements on PostgreSQL, as the application role: a contact message stored
// with its client address, the waitlist's upsert (the first address kept, the demo wish replaced),
// and the Australian lead capture (one row per lower-cased address, stored values kept where the
// new ones are empty, a share id that is no UUID storing nothing).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "antispam/antispam.h"
#include "handler/public/contact.h"
#include "handler/public/waitlist.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// The member order matters: db is opened with the clock's address and h points to db, cfg and
// clock, so h must go first and the clock last.
struct PG {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 1}};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;

  PG() {
    db = pgtest::OpenWithTwoOwners("publicforms", kA, kB, &clock);
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(32, 's');
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // The fake clock does not move between making a token and posting it, so each token has age
    // zero and a minimum age would refuse it. The setting reaches beyond this object, which is why
    // the destructor puts two seconds back.
    antispam::SetMinAge(std::chrono::milliseconds(0));
  }
  ~PG() { antispam::SetMinAge(std::chrono::seconds(2)); }

  // A post with a freshly solved anti-spam token from the given connection.
  http::Response post(void (*handler)(Handler&, http::Request&, http::Response&), const std::string& path,
                      std::vector<std::pair<std::string, std::string>> fields, const std::string& remote) {
    http::Values v;
    for (auto& [k, val] : fields) v.Add(k, val);
    // Made with the same key and clock that the handler reads through h, so the handler can check
    // the token as it would one from a rendered page.
    const std::string tok = antispam::Challenge(cfg.SecretKey, clock);
    // Solves the proof of work by trying 0, 1, 2 and so on. The first number verifyPoW accepts is
    // posted as _pow; the loop has no upper limit and ends only on a solution.
    for (long n = 0;; ++n)
      if (antispam::verifyPoW(tok, std::to_string(n))) {
        v.Add("_tok", tok);
        v.Add("_pow", std::to_string(n));
        break;
      }
    http::Request req;
    req.method = "POST";
    http::SetTarget(req, path);
    req.remoteAddr = remote;
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    req.body = v.Encode();
    http::Response res;
    handler(h, req, res);
    return res;
  }
};

TEST(PublicFormsPG, ContactWaitlistAndLeads) {
  PG pg;
  auto sent = pg.post(UIPublicContactSubmit, "/contact",
                      {{"name", "Ann"}, {"email", "ann@example.com"}, {"subject", "Hi"}, {"message", "L1\nL2"}},
                      "203.0.113.7:4000");
  EXPECT_NE(sent.body.find("Message sent!"), std::string::npos);
  std::string ip, id;
  pg.db->QueryRowNoRLS("SELECT ip_addr, id::text FROM public_contact_messages").Scan(ip, id);
  EXPECT_EQ(ip, "203.0.113.7");
  // A UUID as text is 32 hex digits and 4 hyphens.
  EXPECT_EQ(id.size(), 36u);

  pg.post(UIWaitlistSignup, "/au/waitlist", {{"email", " Foo@Example.COM "}}, "203.0.113.7:4000");
  pg.post(UIWaitlistSignup, "/waitlist", {{"email", "foo@example.com"}, {"notify_demo", "on"}}, "198.51.100.9:5000");
  std::string email, signupIP;
  bool demo = false;
  long long n = 0;
  // Scan reads a single row, so the subquery counts the whole table to show that no second row was
  // added.
  pg.db
      ->QueryRowNoRLS(
          "SELECT email, notify_demo, ip_addr, (SELECT COUNT(*) FROM waitlist_signups) FROM waitlist_signups")
      .Scan(email, demo, signupIP, n);
  EXPECT_EQ(email, "foo@example.com");
  EXPECT_TRUE(demo);
  EXPECT_EQ(signupIP, "203.0.113.7");
  EXPECT_EQ(n, 1);

  const std::string share = "cccccccc-0000-4000-8000-000000000003";
  captureAULandlordWaitlist(pg.h, {.email = "x@y.com",
                                   .fullName = "Xena",
                                   .source = "share_view",
                                   .profileShareID = share,
                                   .ip = "203.0.113.7",
                                   .userAgent = "UA",
                                   .city = "Perth"});
  // The same lead in other capitals, with name, share id and city left empty: the stored Xena,
  // share id and Perth must survive.
  captureAULandlordWaitlist(pg.h,
                            {.email = "X@Y.com", .fullName = "", .source = "share_view", .ip = "", .userAgent = "UA2"});
  // The address is new, so storing it would raise the count to 2; the malformed share id must stop
  // it.
  captureAULandlordWaitlist(pg.h, {.email = "z@y.com", .source = "share_view", .profileShareID = "not-a-uuid"});
  std::string leadEmail, shareID;
  // Optional, because these columns can be NULL and the test has to tell NULL from an empty text.
  std::optional<std::string> name, leadIP, city;
  long long leads = 0;
  pg.db
      ->QueryRowNoRLS(
          "SELECT email, full_name, ip_addr, city, profile_share_id::text, (SELECT COUNT(*) FROM "
          "au_landlord_waitlist) FROM au_landlord_waitlist")
      .Scan(leadEmail, name, leadIP, city, shareID, leads);
  EXPECT_EQ(leadEmail, "x@y.com");
  EXPECT_EQ(name, "Xena");
  // The client address does not follow the name and city: the column is NULL after the second
  // call's empty ip, although the first call passed one.
  EXPECT_FALSE(leadIP.has_value());
  EXPECT_EQ(city, "Perth");
  EXPECT_EQ(shareID, share);
  EXPECT_EQ(leads, 1);
}

}  // namespace
}  // namespace handler
