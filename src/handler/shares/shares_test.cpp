// Share links on a migrated SQLite database with a real SMTP server on loopback: the owner's
// posts (create, extend, re-send, revoke) with their isolation, and the recipient's road from the
// link through a one-time code to the share session.
#include "handler/shares/shares.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "auth/stored_secrets.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every expiry in these tests is an offset from this fixed instant, 01:00 UTC on 1 March 2025, so
// the expected times can be compared exactly.
const runtime::TimePoint kSharesNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{1};

// Joins the decoded text of a mail's base64 parts, so that a link or code can be searched for as
// plain text. For each encoding header it takes what lies between the blank line after the headers
// and the next boundary line.
std::string decodedParts(const std::string& raw) {
  std::string out;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    // The 4 steps over the blank line's two CRLF pairs. Without a following boundary, end is npos
    // and substr takes the rest of the mail.
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto text = runtime::base64Decode(raw.substr(body, end - body))) out += *text;
  }
  // A mail in which nothing was decoded is returned as it came, so the callers can search it all
  // the same.
  return out.empty() ? raw : out;
}

// One database, mail server and handler per test. The order of the members matters: t is built
// with a pointer to clock, and the constructor gives h pointers to the database, cfg and clock, so
// those are declared first and destroyed after what uses them.
struct Fixture {
  runtime::FakeClock clock{kSharesNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  mailtest::SMTPServer smtp;
  Handler h;
  std::string a, b;

  Fixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("b@example.com");
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(32, 's');
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Runs one handler function directly, without a router: params stand for what the route would
  // have taken from the path, and fields become a form-encoded body. An empty owner means a
  // visitor who is not signed in, as a share's recipient is.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                      const std::vector<std::pair<std::string, std::string>>& params,
                      const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = "POST";
    if (!owner.empty()) {
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    // Set after the account is loaded, so this value stands. The tests compare English sentences
    // such as "Invalid or expired code."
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
  // Creates a share through the owner's own post and returns its id, which the redirect does not
  // carry and which is therefore read from the table.
  std::string create(const std::string& owner, const std::string& email, const std::string& days = "30") {
    auto res = call(UIOwnerShareCreate, owner, {},
                    {{"recipient_email", email}, {"role", "accountant"}, {"duration_days", days}});
    EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.share_created#team");
    std::string id;
    // The fake clock moves only when a test advances it, so two shares can have the same
    // created_at; rowid then puts the later insert first.
    t->QueryRowNoRLS("SELECT id FROM owner_shares WHERE owner_id = $1 ORDER BY created_at DESC, rowid DESC LIMIT 1",
                     {owner})
        .Scan(id);
    return id;
  }
  // What the row keeps in place of the link's token.
  std::string stored(const std::string& id) {
    std::string tok;
    t->QueryRowNoRLS("SELECT share_token FROM owner_shares WHERE id = $1", {id}).Scan(tok);
    return tok;
  }
  // The link's token, from the newest invitation mail.
  std::string token() {
    const std::string marker = "https://tallowbrook.test/share/";
    auto mails = smtp.deliveries();
    // Searched from the newest mail back, because a re-sent invitation carries a different link
    // and the older mail is still in the list. Code mails without a link are passed over.
    for (auto m = mails.rbegin(); m != mails.rend(); ++m) {
      std::string text = decodedParts(m->Data);
      // A token is 43 characters long, as ShareCodes checks; a change of that length has to be
      // made here too.
      if (size_t at = text.find(marker); at != std::string::npos) return text.substr(at + marker.size(), 43);
    }
    // Marks the test as failed but lets it run on with an empty token, so later failures in the
    // same test may only follow from this one.
    ADD_FAILURE() << "no invitation mail";
    return "";
  }
  runtime::TimePoint expires(const std::string& id) {
    runtime::TimePoint e{};
    t->QueryRowNoRLS("SELECT expires_at FROM owner_shares WHERE id = $1", {id}).Scan(e);
    return e;
  }
  // The code of the newest code mail.
  std::string lastCode(size_t atLeast) {
    auto mails = smtp.deliveries(atLeast);
    // atLeast counts all the mails since the fixture was built, the invitation included, so the
    // first code is asked for with 2. With too few mails the result is empty, and a caller's check
    // on the code's length fails instead of reading an older code.
    if (mails.size() < atLeast) return "";
    std::string html = decodedParts(mails.back().Data);
    // The code is found by the end of the styled tag around it: the marker is 14 characters long
    // and the six digits follow directly. A change to that style in the mail's template breaks
    // this search.
    size_t at = html.find("tabular-nums\">");
    return at == std::string::npos ? "" : html.substr(at + 14, 6);
  }
};

TEST(ShareCodes, SixDigitsAndTokens) {
  // The four bytes are read as one big-endian number and its last six digits are kept: 0x000F4240
  // is 1000000, which leaves 000000.
  EXPECT_EQ(sixDigitOTP({0x00, 0x0F, 0x42, 0x40}), "000000");
  // 0xFFFFFFFF is 4294967295, whose last six digits are 967295.
  EXPECT_EQ(sixDigitOTP({0xFF, 0xFF, 0xFF, 0xFF}), "967295");
  // A small number keeps its leading zeros, so a code has six characters whatever its value.
  EXPECT_EQ(sixDigitOTP({0x00, 0x00, 0x00, 0x07}), "000007");
  std::string tok = shareToken();
  EXPECT_EQ(tok.size(), 43u);
  // These characters need no escaping in a URL path, so the token can stand in the link as it is.
  EXPECT_EQ(tok.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(tok, shareToken());
}

// Follows one share through its life. The steps build on each other: the clock only moves forward,
// and the mail counts include the mails of earlier steps.
TEST(OwnerShares, CreateExtendResendRevoke) {
  Fixture f;
  // Spaces alone count as no address. This post sends nothing, which the exact count of one mail
  // further down confirms.
  EXPECT_EQ(f.call(UIOwnerShareCreate, f.a, {}, {{"recipient_email", "  "}}).headers.Get("Location"),
            "/app/settings?flash=flash.share_email_required#team");
  // The address is stored trimmed and in lower case. The role "Accountant" ends up as viewer, and
  // 45 days end up as 30, so values the form does not offer fall back instead of being refused.
  auto res = f.call(UIOwnerShareCreate, f.a, {},
                    {{"recipient_email", " Acct@Example.COM "}, {"role", "Accountant"}, {"duration_days", "45"}});
  EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.share_created#team");
  long long stored = 0;
  f.t->QueryRowNoRLS("SELECT COUNT(*) FROM owner_shares WHERE recipient_email = 'acct@example.com' AND role = 'viewer'",
                     {})
      .Scan(stored);
  EXPECT_EQ(stored, 1);
  std::string id;
  f.t->QueryRowNoRLS("SELECT id FROM owner_shares", {}).Scan(id);
  EXPECT_EQ(f.expires(id), kSharesNow + std::chrono::hours(24 * 30));
  auto mails = f.smtp.deliveries(1);
  // Fatal, since mails[0] is read next.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"acct@example.com"});
  // The row keeps the hash of the mailed token, never the token.
  const std::string first = f.token();
  EXPECT_EQ(f.stored(id), auth::ShareTokenHash(first));
  EXPECT_EQ(f.call(UIOwnerSharePublicLanding, "", {{"token", first}}).status, 200);
  // Whoever can read the table still has no link: the value in the URL is hashed before the
  // lookup, so the stored hash would be hashed again and match no row.
  EXPECT_EQ(f.call(UIOwnerSharePublicLanding, "", {{"token", f.stored(id)}}).status, 404)
      << "the stored hash opens nothing";

  // Extend: 20 days left gains 30; an expired share runs 30 days from now.
  f.clock.Advance(std::chrono::hours(24 * 10));
  EXPECT_THAT(f.call(UIOwnerShareExtend, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("flash.share_extended"));
  EXPECT_EQ(f.expires(id), f.clock.Now() + std::chrono::hours(24 * 50));
  // The share had 50 days left, so it is now 10 days past its end. Re-sending is refused in that
  // state, while extending brings the share back and makes re-sending possible again.
  f.clock.Advance(std::chrono::hours(24 * 60));
  EXPECT_THAT(f.call(UIOwnerShareResend, f.a, {{"id", id}}).headers.Get("Location"),
              HasSubstr("flash.share_not_found"));
  EXPECT_THAT(f.call(UIOwnerShareExtend, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("flash.share_extended"));
  EXPECT_EQ(f.expires(id), f.clock.Now() + std::chrono::hours(24 * 30));
  EXPECT_THAT(f.call(UIOwnerShareResend, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("flash.share_resent"));
  // A re-sent invitation carries a new link (only a hash is kept); the earlier link stops working.
  f.smtp.deliveries(2);
  const std::string second = f.token();
  EXPECT_NE(second, first);
  EXPECT_EQ(f.stored(id), auth::ShareTokenHash(second));
  EXPECT_EQ(f.call(UIOwnerSharePublicLanding, "", {{"token", second}}).status, 200);
  EXPECT_EQ(f.call(UIOwnerSharePublicLanding, "", {{"token", first}}).status, 404);

  // Another owner's posts change nothing.
  auto before = f.expires(id);
  // Extend reports a share it cannot find under a different key from re-send and revoke, here and
  // again after the revocation.
  EXPECT_THAT(f.call(UIOwnerShareExtend, f.b, {{"id", id}}).headers.Get("Location"), HasSubstr("share_extend_error"));
  EXPECT_THAT(f.call(UIOwnerShareResend, f.b, {{"id", id}}).headers.Get("Location"), HasSubstr("share_not_found"));
  EXPECT_THAT(f.call(UIOwnerShareRevoke, f.b, {{"id", id}}).headers.Get("Location"), HasSubstr("share_not_found"));
  EXPECT_EQ(f.expires(id), before);
  // Still the first invitation and the one re-sent by the owner; the other owner's attempt mailed
  // nothing.
  EXPECT_EQ(f.smtp.deliveries().size(), 2u);

  // Revoking is final: unlike an expired share, a revoked one can be neither extended nor re-sent.
  EXPECT_THAT(f.call(UIOwnerShareRevoke, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("flash.share_revoked"));
  EXPECT_THAT(f.call(UIOwnerShareExtend, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("share_extend_error"));
  EXPECT_THAT(f.call(UIOwnerShareResend, f.a, {{"id", id}}).headers.Get("Location"), HasSubstr("share_not_found"));

  // The first hyphen of the id changes places with the character after it, which keeps the length
  // and the characters but breaks the form. The other bad ids are one character short, one too
  // long, and one with a letter that is not a hex digit.
  std::string misplaced = id;
  std::swap(misplaced[8], misplaced[9]);
  for (const std::string& bad : {id.substr(1), id + "a", "g" + id.substr(1), misplaced})
    for (auto fn : {UIOwnerShareRevoke, UIOwnerShareExtend, UIOwnerShareResend})
      EXPECT_EQ(f.call(fn, f.a, {{"id", bad}}).status, 404) << bad;
  // A revoked share stays in its owner's list, marked as such; the row is not deleted.
  auto list = loadOwnerShares(f.h, f.a);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].Revoked);
  EXPECT_TRUE(loadOwnerShares(f.h, f.b).empty());
}

// The two refusals are tried one after the other: the address is supplied before the mail host is
// taken away, so the second post gets past the first check.
TEST(OwnerShares, RefusedWithoutAPublicAddressOrMail) {
  Fixture f;
  f.cfg.AppEnv = "self-hosted";  // no TALLOWBROOK_PUBLIC_URL
  EXPECT_EQ(f.call(UIOwnerShareCreate, f.a, {}, {{"recipient_email", "x@example.com"}}).headers.Get("Location"),
            "/app/settings?flash=ERR:flash.share_no_public_url#team");
  f.cfg.PublicBaseURL = "https://landlord.example.net";
  f.cfg.SMTPHost.clear();
  EXPECT_EQ(f.call(UIOwnerShareCreate, f.a, {}, {{"recipient_email", "x@example.com"}}).headers.Get("Location"),
            "/app/settings?flash=ERR:flash.share_mail_failed#team");
  long long open = 0;
  // Counts the shares that are not revoked, so a row kept but revoked after the failed mail would
  // also pass. What matters is that no share stays open that nobody was told of.
  f.t->QueryRowNoRLS("SELECT COUNT(*) FROM owner_shares WHERE revoked_at IS NULL", {}).Scan(open);
  EXPECT_EQ(open, 0);
}

// A share made before tokens were hashed: the start-up step hashes its token once, and the link
// already mailed opens the share before and after.
TEST(ShareAccess, LinksMailedBeforeHashingKeepWorking) {
  Fixture f;
  const std::string tok = shareToken(), id = runtime::New();
  // Written straight to the table, because the handler would store a hash and this test needs a
  // row with the clear token.
  f.t->ExecNoRLS(
      "INSERT INTO owner_shares (id, owner_id, recipient_email, role, share_token, expires_at) "
      "VALUES ($1, $2, 'old@example.com', 'viewer', $3, $4)",
      {id, f.a, tok, kSharesNow + std::chrono::hours(24)});
  EXPECT_EQ(auth::HashClearShareTokens(f.t.db()), 1);
  // Hashing a hash again would break the mailed link, so rows already done must be recognised.
  EXPECT_EQ(auth::HashClearShareTokens(f.t.db()), 0) << "a second run finds nothing to hash";
  EXPECT_EQ(f.stored(id), auth::ShareTokenHash(tok));
  auto page = f.call(UIOwnerSharePublicLanding, "", {{"token", tok}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("old@example.com"));
}

TEST(ShareAccess, CodeOpensATwoHourSession) {
  Fixture f;
  std::string id = f.create(f.a, "acct@example.com");
  std::string tok = f.token();
  auto page = f.call(UIOwnerSharePublicLanding, "", {{"token", tok}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("acct@example.com"));
  // One extra character is enough for a 404; the token is not cut to its usual length.
  EXPECT_EQ(f.call(UIOwnerSharePublicLanding, "", {{"token", tok + "x"}}).status, 404);

  auto otp = f.call(UIOwnerShareSendOTP, "", {{"token", tok}});
  EXPECT_EQ(otp.status, 200) << otp.body;
  std::string code = f.lastCode(2);
  ASSERT_EQ(code.size(), 6u);
  // Picks a code sure to differ from the real one, even if that happens to be 000000.
  std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(f.call(UIOwnerShareVerify, "", {{"token", tok}}, {{"code", wrong}}).status, 403);
  // Five wrong tries use the code up: the sixth try is refused although it is right, with the same
  // status as a wrong one.
  auto refused = f.call(UIOwnerShareVerify, "", {{"token", tok}}, {{"code", code}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_THAT(refused.body, HasSubstr("Invalid or expired code. Start over from the emailed link."));

  // A new code starts with fresh tries, so the lockout above does not close the share itself.
  ASSERT_EQ(f.call(UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
  code = f.lastCode(3);
  // Spaces around a pasted code are ignored.
  auto ok = f.call(UIOwnerShareVerify, "", {{"token", tok}}, {{"code", " " + code + " "}});
  EXPECT_EQ(ok.status, 303);
  EXPECT_EQ(ok.headers.Get("Location"), "/app/");
  std::string cookie = ok.headers.Get("Set-Cookie");
  for (const char* attr : {"tb_share_session=", "Path=/", "Max-Age=7200", "HttpOnly", "SameSite=Lax", "Secure"})
    EXPECT_THAT(cookie, HasSubstr(attr));
  long long views = 0;
  f.t->QueryRowNoRLS("SELECT view_count FROM owner_shares WHERE id = $1 AND first_viewed_at IS NOT NULL", {id})
      .Scan(views);
  // The landing page was opened once with the right link and one code was accepted, yet together
  // they count as one view.
  EXPECT_EQ(views, 1);
  // A code opens one session only.
  EXPECT_EQ(f.call(UIOwnerShareVerify, "", {{"token", tok}}, {{"code", code}}).status, 403);
  // An expired code is refused.
  ASSERT_EQ(f.call(UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
  code = f.lastCode(4);
  // Eleven minutes are past the code's lifetime, while the share itself still has weeks to run, so
  // the refusal comes from the code.
  f.clock.Advance(std::chrono::minutes(11));
  EXPECT_EQ(f.call(UIOwnerShareVerify, "", {{"token", tok}}, {{"code", code}}).status, 403);
}

TEST(ShareAccess, FiveCodesAnHour) {
  Fixture f;
  f.create(f.a, "acct@example.com");
  std::string tok = f.token();
  // Three codes now and two half an hour later make five within the hour, so the sixth request
  // gets 429.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.call(UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
  f.clock.Advance(std::chrono::minutes(30));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(f.call(UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
  auto limited = f.call(UIOwnerShareSendOTP, "", {{"token", tok}});
  EXPECT_EQ(limited.status, 429);
  EXPECT_THAT(limited.body, HasSubstr("Too many code requests. Try again in an hour."));
  // Now 61 minutes after the start, the first three requests are over an hour old and no longer
  // count. The two from minute 30 leave room for another.
  f.clock.Advance(std::chrono::minutes(31));
  EXPECT_EQ(f.call(UIOwnerShareSendOTP, "", {{"token", tok}}).status, 200);
}

}  // namespace
}  // namespace handler
