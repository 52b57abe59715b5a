// Transfer by invitation on PostgreSQL with row-level security, as the application role: the
// invitation, the link's page, the acceptance of a let property and owner isolation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "auth/token.h"
#include "handler/properties/summary_seed_testing.h"
#include "handler/properties/transfer_fields_cases.h"
#include "handler/properties/transfer_invite.h"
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
namespace transferInvitePgSeed = summaryseed;

// Eight in the evening UTC, when the calendar day is already 1 January 2025 in New Zealand. The
// store, the handler and the session cookies made in link() take the time from one clock set to
// this moment, so a run does not depend on the real date.
const runtime::TimePoint kTransferInvitePgNow =
    std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{20};
const std::string kTransferInvitePgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kTransferInvitePgB = "bbbbbbbb-0000-4000-8000-000000000002";

// Members are built in the order they are declared and destroyed in reverse. The clock therefore
// exists before the store that is given its address and outlives it, and the mail server is up
// before the constructor body reads its port. Keep that order when adding members.
struct TransferInvitePgPG {
  runtime::FakeClock clock{kTransferInvitePgNow};
  std::unique_ptr<store::PostgresStore> db;
  std::string url;
  runtime::Config cfg;
  mailtest::SMTPServer smtp;
  Handler h;

  // The handler receives bare pointers to the store, configuration and clock held in this same
  // object, so the fixture has to stay where it was constructed for as long as the handler is
  // used.
  TransferInvitePgPG() {
    db = pgtest::OpenWithTwoOwners("transfer", kTransferInvitePgA, kTransferInvitePgB, &clock);
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(32, 'k');
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Runs a handler directly, with no router or middleware in front. The path is therefore a dummy,
  // the id is placed in the route parameters by hand, and the account is loaded straight into the
  // request context. The method is POST even for the page handler.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                      const std::string& id, const std::vector<std::pair<std::string, std::string>>& fields = {}) {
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
    r.params.push_back({"id", id});
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Unlike call(), this leaves the account out of the request context and sends a signed session
  // cookie, so the link's handlers have to work out the visitor themselves. The cookie is signed
  // with the key the handler's configuration holds; another key would make the visitor look signed
  // out.
  http::Response link(const std::string& method, const std::string& token, const std::string& who) {
    http::Request r;
    http::SetTarget(r, "/transfer/" + token);
    r.method = method;
    r.ctx.locale = "en";
    r.params.push_back({"token", token});
    r.headers.Set("Cookie", "tb_session=" + auth::SignToken(who, cfg.SecretKey, 0, clock));
    http::Response res;
    (method == "GET" ? UIPropertyTransferAccept : UIPropertyTransferAcceptPost)(h, r, res);
    return res;
  }
  // Counts in the admin scope because the tests ask about the rows of both owners. Under row-level
  // security a count made as one owner leaves out the other's rows, and a zero would then prove
  // nothing.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

// The refusal cases are shared with the SQLite test. They get one callback that posts a form as
// the property's owner and one that counts stored transfers, so they can tell a refusal that wrote
// nothing from one that left a row behind.
TEST(TransferInvitePG, FieldRefusals) {
  TransferInvitePgPG f;
  std::string p = transferInvitePgSeed::property(*f.db, kTransferInvitePgA, {});
  transferfieldstest::RunFieldRefusals(
      [&](const transferfieldstest::Fields& fields) {
        return f.call(UIPropertyTransferSubmit, kTransferInvitePgA, p, fields);
      },
      [&] { return f.count("SELECT COUNT(*) FROM property_transfers"); });
}

TEST(TransferInvitePG, InviteAcceptAndIsolation) {
  TransferInvitePgPG f;
  auto& db = *f.db;
  std::string p = transferInvitePgSeed::property(db, kTransferInvitePgA, {});
  std::string ann = transferInvitePgSeed::tenant(db, kTransferInvitePgA, "Ann Tenant");
  std::string t1 = transferInvitePgSeed::tenancy(db, kTransferInvitePgA, p, ann, "2024-06-01");
  transferInvitePgSeed::rent(db, kTransferInvitePgA, p, "2024-06-01", 50000);
  transferInvitePgSeed::matchedCredit(db, kTransferInvitePgA, t1, 50000, "2024-07-01");

  EXPECT_EQ(f.call(UIPropertyTransferPage, kTransferInvitePgB, p).status, 404);
  auto res = f.call(UIPropertyTransferSubmit, kTransferInvitePgA, p,
                    {{"to_email", " B@Example.com "}, {"include_tenancy", "true"}});
  ASSERT_THAT(res.headers.Get("Location"), HasSubstr("transfer_invitation_sent")) << res.headers.Get("Location");
  // A different address is refused too, since the pending transfer blocks the property and not
  // just the one recipient.
  res = f.call(UIPropertyTransferSubmit, kTransferInvitePgA, p, {{"to_email", "c@example.com"}});
  EXPECT_THAT(*http::Unescape(res.headers.Get("Location"), true), HasSubstr("A transfer is already pending"));
  f.call(UIPropertyTransferCancel, kTransferInvitePgB, p);  // another owner's cancel changes nothing
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM property_transfers WHERE status = 'pending' AND to_email = 'b@example.com'"),
            1);

  auto mails = f.smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  // The link may sit inside base64 parts. For each such part the loop skips to the blank line that
  // ends the part's headers, steps over its four characters, and decodes up to the next boundary.
  // A message without such parts is searched as it stands.
  std::string raw = mails[0].Data, text;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto d = runtime::base64Decode(raw.substr(body, end - body))) text += *d;
  }
  if (text.empty()) text = raw;
  size_t at = text.find("https://tallowbrook.test/transfer/");
  ASSERT_NE(at, std::string::npos) << text;
  std::string token = text.substr(at + 34, 64);

  EXPECT_THAT(f.link("GET", token, kTransferInvitePgB).body, HasSubstr("accept-transfer"));
  // Showing the page must leave the property with the sender; the POST below is what moves it.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {kTransferInvitePgA}), 1);
  res = f.link("POST", token, kTransferInvitePgB);
  EXPECT_EQ(res.headers.Get("Location"), "/app/properties?flash=flash.property_transferred") << res.body;
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                    {p, kTransferInvitePgB}),
            1);
  // The tenancy is looked up by its old id under the new owner, which shows that the row itself
  // moved and was not replaced by a copy. The tenant is checked the same way below.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                    {t1, kTransferInvitePgB}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid",
                    {ann, kTransferInvitePgB}),
            1);
  // Ann is on no other tenancy of the sender, so she is moved and no second row is made for her.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid", {kTransferInvitePgB}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid",
                    {p, kTransferInvitePgB}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid AND source = 'transfer'",
                    {kTransferInvitePgB}),
            1);
  // Once accepted, the token gets the not-found redirect, even for the recipient who used it.
  EXPECT_EQ(f.link("GET", token, kTransferInvitePgB).headers.Get("Location"), "/?flash=flash.transfer_not_found");
}

}  // namespace
}  // namespace handler
