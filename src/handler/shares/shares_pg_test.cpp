// Share links on PostgreSQL with row-level security, as the application role: creation and
// another owner's posts, and a one-time code mailed by one process that another verifies (two
// stores on one database, as two cloud processes behind a load balancer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "handler/shares/shares.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

using ::testing::HasSubstr;

// Runs the share handlers directly, without a router, against a real database and a local SMTP
// server. The one test follows a share from the owner's post to the recipient's verified code,
// taking the token and the code out of the delivered mails, as only their hashes are stored. Its
// steps depend on one another: each uses the share, mail or code left by the step before. The
// clock is a fake fixed at this instant, so no expiry or hourly window passes during the test.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{1};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// Stands in for the router and the sign-in: path parameters are passed by hand, and an empty owner
// means a visitor who is not signed in.
http::Response call(Handler& h, void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                    const std::vector<std::pair<std::string, std::string>>& params,
                    const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  http::Request r;
  http::SetTarget(r, "/x");
  r.method = "POST";
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = v.Encode();
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  for (const auto& p : params) r.params.push_back(p);
  http::Response res;
  fn(h, r, res);
  return res;
}

TEST(SharesPG, CodeMailedByOneProcessVerifiesOnAnother) {
  runtime::FakeClock clock{kNow};
  mailtest::SMTPServer smtp;
  runtime::Config cfg;
  cfg.AppEnv = "prod";
  cfg.AppDomain = "tallowbrook.test";
  cfg.SecretKey = std::string(32, 's');
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = smtp.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase("shares");
  o.poolSize = 2;
  o.clock = &clock;
  auto one = store::PostgresStore::Open(o);
  auto two = store::PostgresStore::Open(o);
  one->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  Handler h1, h2;
  // Both handlers share one configuration and therefore one SecretKey; without that, a code's HMAC
  // made through h1 would not match on h2.
  for (auto [h, db] : {std::pair{&h1, one.get()}, std::pair{&h2, two.get()}}) {
    h->DB = db;
    h->Cfg = &cfg;
    h->Clock = &clock;
  }

  auto res = call(h1, UIOwnerShareCreate, kA, {}, {{"recipient_email", "Acct@Example.com"}, {"duration_days", "90"}});
  ASSERT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.share_created#team");
  auto shares = loadOwnerShares(h1, kA);
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].RecipientEmail, "acct@example.com");
  EXPECT_TRUE(loadOwnerShares(h1, kB).empty());
  const std::string id = shares[0].ID;
  // B's posts reach A's share by its real id. Revoking reports not found because no row changed;
  // extending throws NotFound inside the callback and so ends in its general error message.
  EXPECT_THAT(call(h1, UIOwnerShareRevoke, kB, {{"id", id}}).headers.Get("Location"), HasSubstr("share_not_found"));
  EXPECT_THAT(call(h1, UIOwnerShareExtend, kB, {{"id", id}}).headers.Get("Location"), HasSubstr("share_extend_error"));

  // The link's token, from the invitation.
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  std::string raw = mails[0].Data, text;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  // Each base64 part of the mail is decoded and joined: the body starts after the blank line,
  // hence the 4, and ends at the next boundary.
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto d = runtime::base64Decode(raw.substr(body, end - body))) text += *d;
  }
  size_t at = text.find("https://tallowbrook.test/share/");
  ASSERT_NE(at, std::string::npos) << text;
  // The address prefix is 31 characters long, and a token of 32 bytes is 43 characters in unpadded
  // base64url.
  std::string tok = text.substr(at + 31, 43);

  EXPECT_EQ(call(h1, UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
  mails = smtp.deliveries(2);
  ASSERT_EQ(mails.size(), 2u);
  std::string html, r2 = mails[1].Data;
  for (size_t p = r2.find(marker); p != std::string::npos; p = r2.find(marker, p + 1)) {
    size_t body = r2.find("\r\n\r\n", p) + 4, end = r2.find("\r\n--", body);
    if (auto d = runtime::base64Decode(r2.substr(body, end - body))) html += *d;
  }
  size_t c = html.find("tabular-nums\">");
  ASSERT_NE(c, std::string::npos) << html;
  // The six digits follow directly after the 14 characters searched for, so a change to the mail's
  // styling can break this step.
  std::string code = html.substr(c + 14, 6);
  auto ok = call(h2, UIOwnerShareVerify, "", {{"token", tok}}, {{"code", code}});
  EXPECT_EQ(ok.status, 303);
  EXPECT_THAT(ok.headers.Get("Set-Cookie"), HasSubstr("tb_share_session="));
  EXPECT_EQ(call(h1, UIOwnerShareVerify, "", {{"token", tok}}, {{"code", code}}).status, 403);  // spent everywhere
  // One accepted code makes one view; the refused repeat on h1 added nothing.
  EXPECT_EQ(loadOwnerShares(h2, kA)[0].ViewCount, 1);
}

}  // namespace
}  // namespace handler
