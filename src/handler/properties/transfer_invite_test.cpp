// Transfer by invitation on a migrated SQLite database with a real SMTP server on loopback: the
// invitation and its mail, the link's pages for each visitor, the acceptance and what it moves,
// expiry, cancellation, id checks and owner isolation.
#include "handler/properties/transfer_invite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "auth/token.h"
#include "handler/properties/summary_seed_testing.h"
#include "handler/properties/transfer_fields_cases.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace transferInviteSeed = summaryseed;

// The hour matters to the expiry date expected below. Fourteen days on is 14 January 2025 20:00
// UTC, which is 09:00 on the 15th in New Zealand (UTC+13 in summer), so the page must say 15 Jan
// 2025 and not the UTC date.
const runtime::TimePoint kTransferInviteNow =
    std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{20};

// Joins the decoded text of the base64 parts of a raw message, so that a search is not defeated by
// the encoding. A part ends at the next boundary line, or at the end of the message if none
// follows. When nothing was decoded the raw message is returned, which also covers plain text
// mail.
std::string decodedParts(const std::string& raw) {
  std::string out;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto text = runtime::base64Decode(raw.substr(body, end - body))) out += *text;
  }
  return out.empty() ? raw : out;
}

// The clock comes first because the database is opened with its address, and the mail server comes
// before the constructor body that reads its port. The handler keeps pointers to these members, so
// a test can change cfg or advance the clock after construction and the next call sees it.
struct TransferInviteFixture {
  runtime::FakeClock clock{kTransferInviteNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  mailtest::SMTPServer smtp;
  Handler h;
  std::string a, b;

  TransferInviteFixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("buyer@example.com");
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(32, 'k');
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Builds what the router and session middleware would have prepared: the id as a route parameter
  // and the account in the context. An empty owner leaves the request signed out. Form values go
  // through the encoder, so spaces and control characters reach the handler intact.
  http::Request request(const std::string& owner, const std::string& method, const std::string& param,
                        const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = method;
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    r.params.push_back({"id", param});
    return r;
  }
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), http::Request req) {
    http::Response res;
    fn(h, req, res);
    return res;
  }
  // Without the tenancy the field is sent as "on" instead of being left out, so the tests also
  // show that no value but "true" may be taken as consent: the stored flag is expected to be 0.
  // The message is padded to show that it is trimmed.
  http::Response submit(const std::string& owner, const std::string& id, const std::string& email,
                        bool tenancy = true) {
    return call(UIPropertyTransferSubmit,
                request(owner, "POST", id,
                        {{"to_email", email}, {"message", " See you "}, {"include_tenancy", tenancy ? "true" : "on"}}));
  }
  // The link's page or post, as the visitor signed in to `who` ("" for nobody).
  http::Response link(const std::string& method, const std::string& token, const std::string& who = "") {
    http::Request r;
    http::SetTarget(r, "/transfer/" + token);
    r.method = method;
    r.ctx.locale = "en";
    r.params.push_back({"token", token});
    // The cookie is signed at the fixture's current time, so a test that advances the clock still
    // presents a fresh session and meets the invitation's expiry, not the session's.
    if (!who.empty()) r.headers.Set("Cookie", "tb_session=" + auth::SignToken(who, cfg.SecretKey, 0, clock));
    http::Response res;
    (method == "GET" ? UIPropertyTransferAccept : UIPropertyTransferAcceptPost)(h, r, res);
    return res;
  }
  // Reads without owner scoping, because the tests compare what both owners hold before and after
  // a transfer.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    t->QueryRowNoRLS(sql, args).Scan(n);
    return n;
  }
  // The token of the latest invitation mail.
  std::string mailedToken(size_t atLeast) {
    // Takes the last mail delivered, so it has to be called before an acceptance sends its tenant
    // notices. The checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a
    // function that returns a value; on failure the result is an empty string.
    auto mails = smtp.deliveries(atLeast);
    EXPECT_GE(mails.size(), atLeast);
    if (mails.empty()) return "";
    std::string text = decodedParts(mails.back().Data);
    const std::string marker = "https://tallowbrook.test/transfer/";
    size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? "" : text.substr(at + marker.size(), 64);
  }
};

TEST(TransferToken, HashOfTheBytes) {
  // Sixty-four '0' characters stand for 32 zero bytes, and the expected value is the digest of
  // those bytes. Hashing the 64 characters as text would give a different result and would no
  // longer match stored transfers.
  EXPECT_EQ(*transferTokenHash(std::string(64, '0')),
            "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
  EXPECT_EQ(transferTokenHash(std::string(64, 'A')), transferTokenHash(std::string(64, 'a')));
  // One character short, one too many, and the right length with a character that is not
  // hexadecimal: all three give nothing instead of a hash.
  EXPECT_FALSE(transferTokenHash(std::string(63, '0')));
  EXPECT_FALSE(transferTokenHash(std::string(65, '0')));
  EXPECT_FALSE(transferTokenHash(std::string(63, '0') + "g"));
}

TEST(TransferInvite, InvitationAndItsMail) {
  TransferInviteFixture f;
  std::string p = transferInviteSeed::property(f.t.db(), f.a, {});
  // Cuts the redirect down to its decoded query, so messages can be compared as readable text. If
  // there is no '?', find returns npos, adding 1 wraps to 0, and the whole location is compared,
  // which makes the mismatch visible.
  auto bad = [&](const http::Response& r) {
    return *http::Unescape(r.headers.Get("Location").substr(r.headers.Get("Location").find('?') + 1), true);
  };
  EXPECT_EQ(bad(f.submit(f.a, p, "not-an-address")), "flashErr=Valid email is required");
  EXPECT_EQ(bad(f.submit(f.a, p, " A@Example.com ")), "flashErr=You cannot transfer a property to yourself");

  auto res = f.submit(f.a, p, " Buyer@Example.COM ", false);
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties/" + p + "/summary?flash=flash.transfer_invitation_sent");
  std::string token = f.mailedToken(1);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(f.smtp.deliveries(1)[0].Rcpts, std::vector<std::string>{"buyer@example.com"});
  // The row is found by the hash of the token taken from the mail, which ties the stored transfer
  // to the link that was really sent. The same query checks the cleaned address and message and
  // that "on" did not include the tenancy.
  EXPECT_EQ(
      f.count("SELECT COUNT(*) FROM property_transfers WHERE to_email = 'buyer@example.com' AND status = 'pending' "
              "AND token_hash = $1 AND include_tenancy = 0 AND message = 'See you'",
              {*transferTokenHash(token)}),
      1);
  EXPECT_EQ(bad(f.submit(f.a, p, "other@example.com")), "flashErr=A transfer is already pending for this property");

  // The page shows the pending invitation; another owner sees nothing of it and cannot cancel it.
  auto page = f.call(UIPropertyTransferPage, f.request(f.a, "GET", p));
  EXPECT_THAT(page.body, HasSubstr("buyer@example.com"));
  EXPECT_THAT(page.body, HasSubstr("15 Jan 2025"));
  EXPECT_EQ(f.call(UIPropertyTransferPage, f.request(f.b, "GET", p)).status, 404);
  EXPECT_EQ(f.call(UIPropertyTransferSubmit, f.request(f.b, "POST", p, {{"to_email", "x@example.com"}})).status, 404);
  // Not found before the form is read: a missing or refused field is not named to another owner.
  for (const std::vector<std::pair<std::string, std::string>>& form :
       std::vector<std::vector<std::pair<std::string, std::string>>>{{},
                                                                     {{"to_email", "not an address"}},
                                                                     {{"message", "\x1b[2J"}}})
    EXPECT_EQ(f.call(UIPropertyTransferSubmit, f.request(f.b, "POST", p, form)).status, 404);
  // Taken just before the other owner's attempt, so the later comparison does not depend on how
  // many entries the invitation itself wrote.
  const long long activity = f.count("SELECT COUNT(*) FROM activity_log");
  EXPECT_EQ(f.call(UIPropertyTransferCancel, f.request(f.b, "POST", p)).status, 404);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'pending'"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log"), activity) << "nothing is recorded for the caller";

  // The owner's cancel ends it: its link no longer works and a new invitation may go out.
  res = f.call(UIPropertyTransferCancel, f.request(f.a, "POST", p));
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties/" + p + "/transfer?flash=flash.transfer_cancelled");
  // A cancelled token is answered with the same redirect as a spent one, so the visitor does not
  // learn that it once existed.
  EXPECT_EQ(f.link("GET", token).headers.Get("Location"), "/?flash=flash.transfer_not_found");
  EXPECT_THAT(f.submit(f.a, p, "buyer@example.com").headers.Get("Location"), HasSubstr("transfer_invitation_sent"));
  // A second cancel after the first finds nothing pending and says so.
  f.call(UIPropertyTransferCancel, f.request(f.a, "POST", p));
  EXPECT_EQ(bad(f.call(UIPropertyTransferCancel, f.request(f.a, "POST", p))),
            "flashErr=No transfer is pending for this property");
}

TEST(TransferInvite, FieldRefusals) {
  TransferInviteFixture f;
  std::string p = summaryseed::property(f.t.db(), f.a, {});
  transferfieldstest::RunFieldRefusals(
      [&](const transferfieldstest::Fields& fields) {
        // Posts as the property's owner, so a refusal comes from the fields and not from the
        // ownership check, which would answer 404 first.
        return f.call(UIPropertyTransferSubmit, f.request(f.a, "POST", p, fields));
      },
      [&] { return f.count("SELECT COUNT(*) FROM property_transfers"); });
}

TEST(TransferInvite, IdsAreChecked) {
  TransferInviteFixture f;
  std::string p = transferInviteSeed::property(f.t.db(), f.a, {});
  std::string misplaced = p;
  // Swapping positions 8 and 9 moves the first hyphen of the id one place to the right. Length and
  // characters stay the same, so a check of those alone would let it pass.
  std::swap(misplaced[8], misplaced[9]);
  // The four ids are 35 characters, 37 characters, 36 with a letter outside hexadecimal, and 36
  // with a hyphen out of place. The form is valid throughout, leaving the id as the reason for the
  // 404.
  for (const std::string& bad : {p.substr(1), p + "a", "g" + p.substr(1), misplaced}) {
    for (auto fn : {UIPropertyTransferPage, UIPropertyTransferSubmit, UIPropertyTransferCancel}) {
      auto res = f.call(fn, f.request(f.a, "POST", bad, {{"to_email", "buyer@example.com"}}));
      EXPECT_EQ(res.status, 404) << bad;
    }
  }
  std::string upper = p;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper case is another spelling of the same id and must still find the property.
  EXPECT_EQ(f.call(UIPropertyTransferPage, f.request(f.a, "GET", upper)).status, 200);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers"), 0);
}

TEST(TransferInvite, UnsentInvitationIsCancelled) {
  TransferInviteFixture f;
  std::string p = transferInviteSeed::property(f.t.db(), f.a, {});
  // This server refuses the recipient, so the failure comes during sending, after the transfer has
  // been recorded.
  mailtest::SMTPServer refusing(mailtest::SMTPOptions{.RefuseRcpts = {"buyer@example.com"}});
  f.cfg.SMTPPort = refusing.port();
  auto res = f.submit(f.a, p, "buyer@example.com");
  EXPECT_THAT(res.headers.Get("Location"), HasSubstr("flashErr="));
  // The row stays as cancelled and not pending; a pending one would block the property for an
  // invitation nobody received.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'cancelled'"), 1);
  f.cfg.SMTPHost.clear();  // no transport at all: nothing is recorded
  res = f.submit(f.a, p, "buyer@example.com");
  EXPECT_THAT(res.headers.Get("Location"), HasSubstr("flashErr="));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'pending'"), 0);
}

TEST(TransferInvite, AcceptanceMovesTheLetProperty) {
  TransferInviteFixture f;
  auto& db = f.t.db();
  std::string p = transferInviteSeed::property(db, f.a, {});
  std::string ann = transferInviteSeed::tenant(db, f.a, "Ann Tenant");
  // Bo covers the harder tenant case: he is co-tenant on the tenancy that moves and main tenant on
  // one that stays, so one row cannot serve both owners.
  std::string bo = transferInviteSeed::tenant(db, f.a, "Bo Both");  // also on a tenancy the sender keeps
  f.t->ExecNoRLS("UPDATE tenants SET email = 'ann@example.com' WHERE id = $1", {ann});
  f.t->ExecNoRLS("UPDATE tenants SET email = 'bo@example.com' WHERE id = $1", {bo});
  std::string t1 = transferInviteSeed::tenancy(db, f.a, p, ann, "2024-06-01");
  transferInviteSeed::coTenant(db, f.a, t1, bo);
  // This tenancy ended a year before the test's date. It moves with the property, but its tenant
  // is not a current one and is not due a notice.
  std::string old = transferInviteSeed::tenancy(db, f.a, p, transferInviteSeed::tenant(db, f.a, "Old Tenant"),
                                                "2023-01-01", "2023-12-31");
  std::string kept = transferInviteSeed::property(db, f.a, {.address = "2 Kept St"});
  transferInviteSeed::tenancy(db, f.a, kept, bo, "2024-01-01");
  transferInviteSeed::rent(db, f.a, p, "2024-06-01", 50000);
  for (int i = 0; i < 3; ++i)
    transferInviteSeed::matchedCredit(db, f.a, t1, 50000, "2024-07-0" + std::to_string(i + 1));
  transferInviteSeed::matchedCredit(db, f.a, old, 40000, "2023-05-01");
  transferInviteSeed::maintenance(db, f.a, p, "reported");
  transferInviteSeed::maintenance(db, f.a, p, "completed");
  transferInviteSeed::expense(db, f.a, p, 1000, "2024-08-01");

  ASSERT_THAT(f.submit(f.a, p, "buyer@example.com").headers.Get("Location"), HasSubstr("transfer_invitation_sent"));
  std::string token = f.mailedToken(1);

  // Opening the link changes nothing, whoever opens it.
  auto anon = f.link("GET", token);
  EXPECT_EQ(anon.status, 200);
  // A signed-out visitor is offered a login that leads back to this link, and no accept form.
  EXPECT_THAT(anon.body, HasSubstr("/login?next=/transfer/" + token));
  EXPECT_THAT(anon.body, Not(HasSubstr("accept-transfer")));
  EXPECT_EQ(f.link("GET", token, f.a).headers.Get("Location"), "/?flash=flash.transfer_not_found");  // the sender
  EXPECT_EQ(f.link("POST", token, f.a).headers.Get("Location"), "/?flash=flash.transfer_not_found");
  auto invited = f.link("GET", token, f.b);
  EXPECT_THAT(invited.body, HasSubstr("accept-transfer"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.a}), 2);

  // A failure before the commit moves nothing.
  f.t->ExecNoRLS(
      "CREATE TEMP TRIGGER refuse_rent BEFORE UPDATE ON rent_schedule BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger aborts the rent schedule update partway through the transfer. A TEMP trigger
  // belongs to the SQLite connection that created it, so the test relies on the handler writing
  // through that same connection.
  EXPECT_EQ(f.link("POST", token, f.b).status, 500);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.a}), 2);
  // The claim on the transfer is rolled back with the rest. If it were committed separately, the
  // link would be spent with nothing moved, and the second attempt below could not succeed.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'pending'"), 1);
  f.t->ExecNoRLS("DROP TRIGGER refuse_rent");

  auto res = f.link("POST", token, f.b);
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_transferred");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE id = $1 AND owner_id = $2 AND title_owner_id = $2",
                    {p, f.b}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE property_id = $1 AND owner_id = $2", {p, f.b}), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1 AND owner_id = $2", {p, f.b}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM maintenance_requests WHERE owner_id = $1", {f.b}), 1);  // the open one
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM expenses WHERE owner_id = $1", {f.a}), 1);              // stays
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1 AND owner_id = $2", {ann, f.b}), 1);
  // Bo stays the sender's tenant; the recipient's tenancy links a copy.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1 AND owner_id = $2", {bo, f.a}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE owner_id = $1 AND full_name = 'Bo Both'", {f.b}), 1);
  // Three rows: Ann and Old Tenant moved, and the copy of Bo.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE owner_id = $1", {f.b}), 3);
  // No link row may join a tenancy of one owner to a tenant of the other. Linking Bo's original
  // instead of his copy would show up here; the next query checks the tenancies' main tenant in
  // the same way.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_tenants tt JOIN tenants tn ON tn.id = tt.tenant_id WHERE "
                    "tt.owner_id <> tn.owner_id"),
            0);
  EXPECT_EQ(
      f.count(
          "SELECT COUNT(*) FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id WHERE t.owner_id <> tn.owner_id"),
      0);
  // Four matched credits copied, each with an id of its own; the sender keeps the originals.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1 AND source = 'transfer' AND "
                    "match_status = 'matched' AND length(id) = 36",
                    {f.b}),
            4);
  // The three credits on the current tenancy and the one on the ended tenancy remain with the
  // sender, so the recipient's four are additions and not moved rows.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1", {f.a}), 4);
  // Each current tenant is told of the new landlord.
  auto mails = f.smtp.deliveries(3);
  // One invitation and two notices. The loop starts at 1 to skip the invitation, and the
  // recipients are compared without regard to order.
  ASSERT_EQ(mails.size(), 3u);
  std::vector<std::string> to;
  for (size_t i = 1; i < mails.size(); ++i) to.push_back(mails[i].Rcpts.at(0));
  EXPECT_THAT(to, ::testing::UnorderedElementsAre("ann@example.com", "bo@example.com"));
  EXPECT_THAT(decodedParts(mails[1].Data), HasSubstr("section 48 of the Residential Tenancies Act 1986"));
  // The link is spent.
  EXPECT_EQ(f.link("GET", token, f.b).headers.Get("Location"), "/?flash=flash.transfer_not_found");
}

TEST(TransferInvite, ExpiredInvitation) {
  TransferInviteFixture f;
  std::string p = transferInviteSeed::property(f.t.db(), f.a, {});
  ASSERT_THAT(f.submit(f.a, p, "buyer@example.com").headers.Get("Location"), HasSubstr("transfer_invitation_sent"));
  std::string token = f.mailedToken(1);
  // One day past the 14 for which an invitation is valid.
  f.clock.Advance(std::chrono::hours(24 * 15));
  EXPECT_THAT(f.link("GET", token, f.b).body, HasSubstr("Transfer Expired"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'pending'"), 1);  // GET writes nothing
  EXPECT_THAT(f.link("POST", token, f.b).body, HasSubstr("Transfer Expired"));
  // Expiry is enforced when accepting as well as when showing the page, so a form left open past
  // the deadline cannot move the property.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1", {f.a}), 1);
  // An expired invitation no longer holds the property.
  EXPECT_THAT(f.submit(f.a, p, "buyer@example.com").headers.Get("Location"), HasSubstr("transfer_invitation_sent"));
}

}  // namespace
}  // namespace handler
