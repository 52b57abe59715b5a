/*
 * Checks the mail steps against a fixture database and a local SMTP server, from single text
 * helpers up to the routes that send a mail or record an opt-out. Each send reads the
 * configuration afresh, so a test can start without a transport, fill in the three SMTP fields to
 * get one, and set port 1 to make the transport refuse. What the server received is compared with
 * the rows in sent_emails, crm_log and email_unsubscribes. Message keys, deduplication buckets and
 * opt-outs stay in the database through a test, so its steps build on one another and their order
 * matters.
 */
#include "handler/mail/mail.h"

#include <gtest/gtest.h>

#include "auth/token.h"
#include "handler/crm.h"
#include "handler/mail/category_links.h"
#include "handler/mail/unsubscribe.h"
#include "handler/notifications.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "http/linkparams.h"
#include "mailer/mailer.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"

using namespace handler;

namespace {
// Category, UnsubKind and Dedupe stay empty, which skips the preference, consent and deduplication
// steps; a test sets just the ones it is about.
EmailSpec spec(const std::string& owner, const std::string& key) {
  EmailSpec s;
  s.OwnerID = owner;
  s.MessageKey = key;
  s.To = "ann@example.com";
  s.Subject = "Hello";
  s.Body = "Body";
  return s;
}
}  // namespace

TEST(SendEmail, StepsInOrder) {
  tenancytest::Fixture f;
  // No transport: a category that is off still reports category_off first.
  auto s = spec(f.owner, "k0");
  s.Category = "rent";
  EXPECT_EQ(SendEmail(f.h, s).Status, "category_off");
  // A security category passes the preference step without a row, so the missing transport is the
  // first thing to decide.
  s.Category = "password_reset";
  EXPECT_EQ(SendEmail(f.h, s).Status, "smtp_disabled");

  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // Mail is enabled but its cadence is digest, and SendEmail still answers category_off.
  // ShouldSendEmail says yes for such a row, so the two can't be swapped.
  f.t->ExecNoRLS(
      "INSERT INTO notification_preferences (owner_id, category, email_enabled, email_cadence) "
      "VALUES ($1, 'rent', 1, 'digest')",
      {f.owner});
  s = spec(f.owner, "k1");
  s.Category = "rent";
  EXPECT_EQ(SendEmail(f.h, s).Status, "category_off");

  // Consent: an "all" row of this owner, in another letter case, blocks; another owner's does not.
  std::string other = f.t.AddOwner("other@example.com");
  f.t->ExecNoRLS(
      "INSERT INTO email_unsubscribes (recipient_email, scope_kind, owner_id) VALUES ('ANN@example.com', 'all', $1)",
      {other});
  s = spec(f.owner, "k2");
  s.UnsubKind = "tenancy";
  s.UnsubVal = "t1";
  s.Dedupe = {"b1", std::chrono::hours(24)};
  // The only opt-out so far is the other owner's. This mail also claims k2 and opens bucket b1 for
  // the steps below.
  SendResult r = SendEmail(f.h, s);
  EXPECT_TRUE(r.Sent) << r.Status << r.Error;
  EXPECT_EQ(srv.messages(1).size(), 1u);
  // A fresh key, so only the bucket b1 can stop this mail; then the bucket is cleared and k2
  // returns, so only the claim can.
  s.MessageKey = "k3";
  EXPECT_EQ(SendEmail(f.h, s).Status, "deduped");
  s.Dedupe = {};
  s.MessageKey = "k2";
  EXPECT_EQ(SendEmail(f.h, s).Status, "already_sent");
  f.t->ExecNoRLS(
      "INSERT INTO email_unsubscribes (recipient_email, scope_kind, owner_id) VALUES ('ANN@example.com', 'all', $1)",
      {f.owner});
  s.MessageKey = "k4";
  EXPECT_EQ(SendEmail(f.h, s).Status, "unsubscribed");

  // A transport failure spends the key.
  f.cfg.SMTPPort = "1";
  auto fail = spec(f.owner, "k5");
  r = SendEmail(f.h, fail);
  EXPECT_EQ(r.Status, "smtp_failed");
  EXPECT_FALSE(r.Error.empty());
  // The key is claimed before the mail is handed over, and a failed send doesn't release it: a
  // retry under k5 never goes out. A caller that wants another try needs a new key.
  EXPECT_EQ(SendEmail(f.h, fail).Status, "already_sent");
}

TEST(SendOnceEmail, OncePerKey) {
  tenancytest::Fixture f;
  EXPECT_NO_THROW(SendOnceEmail(f.h, f.owner, "once:1", "ann@example.com", "", "s", "b"));  // no transport
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  SendOnceEmail(f.h, f.owner, "once:2", "ann@example.com", "", "s", "b");
  // A spent key is a silent no-op, while a refused transport throws below, where SendEmail would
  // return smtp_failed.
  SendOnceEmail(f.h, f.owner, "once:2", "ann@example.com", "", "s", "b");
  EXPECT_EQ(srv.messages(1).size(), 1u);
  f.cfg.SMTPPort = "1";
  EXPECT_THROW(SendOnceEmail(f.h, f.owner, "once:3", "ann@example.com", "", "s", "b"), std::runtime_error);
}

TEST(NotifEmail, EscapesTextKeepsBody) {
  auto m = notifEmail("A & B", "pre", "<p>Body <b>x</b></p>", "Open", "https://x.example/a", "", "tallowbrook.test");
  EXPECT_NE(m.HTML.find("A &amp; B"), std::string::npos);
  EXPECT_NE(m.HTML.find("<p>Body <b>x</b></p>"), std::string::npos);
  EXPECT_NE(m.HTML.find("href=\"https://x.example/a\""), std::string::npos);
  EXPECT_EQ(notifEmail("t", "p", "b", "Open", "", "", "").HTML.find("Open"), std::string::npos);
}

TEST(BondTopup, RequestsTheMaximumAndLogsOnlyWhatWasSent) {
  tenancytest::Fixture f;
  f.t->ExecNoRLS("UPDATE owners SET full_name = 'Olive Owner' WHERE id = $1", {f.owner});
  std::string ann = f.tenant(f.owner, "Ann <b>", "ann@example.com");
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = ann;
  p.StartDate = "2026-01-01";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 20000;
  p.BondCents = 50000;
  // The pet bond takes no part in the sums: four weeks at $200 require $800, the bond is $500, so
  // the top-up is $300. With the pet bond's $100 counted it would be $200.
  p.PetBondCents = 10000;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });
  auto post = [&] {
    auto req = tenancytest::request(f.owner, "POST", "/app/tenancies/" + id + "/bond-topup-notify", {}, {{"id", id}});
    http::Response res;
    UIBondTopupNotify(f.h, req, res);
    return res;
  };

  // No transport: nothing is claimed as sent and nothing is logged.
  auto res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_failed");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 0);

  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flash=flash.bond_topup_notify_ok");
  std::string body;
  f.t->QueryRowNoRLS("SELECT body FROM crm_log WHERE tenancy_id = $1 AND entry_type = 'email'", {id}).Scan(body);
  EXPECT_NE(body.find("[Email sent: Bond top-up request sent to tenant]"), std::string::npos);
  EXPECT_NE(body.find("Current bond: $500<br>Required bond: $800<br>Top-up amount: $300"), std::string::npos);
  EXPECT_NE(body.find("Residential Tenancies Act 1986"), std::string::npos);
  EXPECT_NE(body.find("maximum 4 weeks"), std::string::npos);
  EXPECT_NE(body.find("Ann &lt;b&gt;"), std::string::npos);
  // The tenant's mail carries the unsubscribe link; the landlord's copy goes out on its own without.
  auto d = srv.deliveries(2);
  // The tenant's mail arrives first and the copy to the owner second; the checks by index rely on
  // that order.
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].Rcpts, std::vector<std::string>{"ann@example.com"});
  EXPECT_NE(d[0].Data.find("List-Unsubscribe: <https://tallowbrook.test/unsub/"), std::string::npos);
  EXPECT_EQ(d[1].Rcpts, std::vector<std::string>{"owner@example.com"});
  EXPECT_EQ(d[1].Data.find("List-Unsubscribe"), std::string::npos);

  // Within 24 hours: no second mail, no second entry.
  res = post();
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_recent");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 1);

  // A bond at the maximum: straight back, nothing sent.
  f.t->ExecNoRLS("UPDATE tenancies SET bond_amount_cents = 80000 WHERE id = $1", {id});
  // 80000 cents is exactly four weeks of 20000, and equality already counts as enough. The
  // redirect carries no flash although a mail went out within 24 hours, so the bond is compared
  // before the recent-mail check.
  EXPECT_EQ(post().headers.Get("Location"), "/app/tenancies/" + id);
  // No tenant e-mail; foreign and malformed ids.
  f.t->ExecNoRLS("UPDATE tenants SET email = NULL WHERE id = $1", {ann});
  // The bond is still at the maximum here, so the missing address is reported before the bond is
  // compared.
  EXPECT_EQ(post().headers.Get("Location"), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_no_email");
  std::string other = f.t.AddOwner("b@example.com");
  // The id exists but belongs to the first owner, so another account gets 404 instead of a
  // redirect.
  auto req = tenancytest::request(other, "POST", "/x", {}, {{"id", id}});
  http::Response r404;
  UIBondTopupNotify(f.h, req, r404);
  EXPECT_EQ(r404.status, 404);
}

TEST(MailText, StripHTMLForText) {
  EXPECT_EQ(stripHTMLForText("<p>Kia&nbsp;ora <b>Ann</b></p>"), "Kia\u00a0ora Ann");
  EXPECT_EQ(stripHTMLForText("<p>Hi Ann,</p><p><a href=\"https://x.test/a?b=1&amp;c=2\">Open</a></p>"),
            "Hi Ann,\nOpen (https://x.test/a?b=1&c=2)");
}

// The mail log keeps no live link: each address is cut to its origin, the text around it stays.
// Mail sent through mailSender is recorded once per mail, after the transport took it, with its
// kind, its account when it has one, and neither its link nor its code; the paths that record their
// own mail are not recorded twice.
TEST(MailSender, RecordsEveryMailSentWithoutLinksOrCodes) {
  tenancytest::Fixture f;
  EXPECT_EQ(mailSender(f.h, "verify_email"), nullptr);  // no transport
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "noreply@tallowbrook.test";
  // 46 characters with both letter cases and digits, distinctive enough to search for in every
  // preview at the end.
  const std::string token = "Xy7" + std::string(40, 'q') + "9Zk";
  const std::string link = "https://tallowbrook.test/verify-email/" + token;
  mailSender(f.h, "verify_email")
      ->SendHTML("ann@example.com", "Confirm your address", "<p><a href=\"" + link + "\">Confirm</a></p>",
                 "Confirm: " + link + "\nOr enter the code 482913.");
  mailSender(f.h, "team_invite", f.owner)->SendWithCC("bo@example.com", "cc@example.com", "Join", "Join " + link);
  SendOnceEmail(f.h, f.owner, "once:1", "cy@example.com", "", "Once", "Code 771204");
  EXPECT_EQ(srv.messages(3).size(), 3u);
  ASSERT_NE(mailtest::DecodedText(srv.messages(3)[0]).find("482913"),
            std::string::npos);  // the delivered mail has its code
  f.cfg.SMTPPort = "1";
  EXPECT_THROW(mailSender(f.h, "password_reset")->Send("ann@example.com", "Reset", "b"), std::exception);

  struct Row {
    std::string key, owner, to, cc, subject, preview;
  };
  std::vector<Row> rows;
  f.h.DB->WithAdmin([&](store::Querier& q) {
    // Sorting by address fixes the order as ann, bo, cy for the checks by index, and COALESCE
    // reads a NULL owner, copy or preview as empty text.
    auto r = q.Query(
        "SELECT message_key, COALESCE(owner_id::text, ''), to_email, COALESCE(cc_email, ''), subject, "
        "COALESCE(body_preview, '') FROM sent_emails ORDER BY to_email");
    while (r.Next()) {
      Row x;
      r.Scan(x.key, x.owner, x.to, x.cc, x.subject, x.preview);
      rows.push_back(x);
    }
  });
  ASSERT_EQ(rows.size(), 3u);  // the failed send is not recorded, the one-shot send once
  // Only the kind can be checked, as the rest of the key is a new id for each mail; the one-shot
  // mail keeps the key its caller gave.
  EXPECT_TRUE(rows[0].key.starts_with("verify_email:")) << rows[0].key;
  EXPECT_EQ(rows[0].owner, "");
  EXPECT_EQ(rows[0].subject, "Confirm your address");
  // The preview is taken from the text part, not the HTML. The 46-character token goes with the
  // path, the six digits become [code], and the line break stays.
  EXPECT_EQ(rows[0].preview, "Confirm: https://tallowbrook.test/\u2026\nOr enter the code [code].");
  EXPECT_TRUE(rows[1].key.starts_with("team_invite:")) << rows[1].key;
  EXPECT_EQ(rows[1].owner, f.owner);
  EXPECT_EQ(rows[1].cc, "cc@example.com");
  EXPECT_EQ(rows[2].key, "once:1");
  EXPECT_EQ(rows[2].preview, "Code [code]");
  for (const Row& r : rows) {
    EXPECT_EQ(r.preview.find(token), std::string::npos) << r.preview;
    EXPECT_EQ(r.preview.find("482913"), std::string::npos) << r.preview;
  }
}

TEST(MailText, SentMailPreviewKeepsNoLink) {
  const std::string tok(48, 'a');
  // The cases fix where an address ends: at a space, a quote or a closing parenthesis. A port
  // belongs to the origin, a query right after the host is cut as well, and a bare origin stays as
  // it is. Six digits and a 20-character key are masked, while the date 2026-03-01 and the amount
  // $1,250.00 stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Open https://apply.tallowbrook.nz/apply/share/" + tok + " to see it.",
       "Open https://apply.tallowbrook.nz/\u2026 to see it."},
      {"<a href=\"https://x.nz/unsub/" + tok + "?a=1\">Stop</a>", "<a href=\"https://x.nz/\u2026\">Stop</a>"},
      {"See (http://x.nz:8443/r/" + tok + ") and https://x.nz", "See (http://x.nz:8443/\u2026) and https://x.nz"},
      {"https://x.nz?token=" + tok, "https://x.nz/\u2026"},
      {"No link here.", "No link here."},
      {"Your code is 482913, valid until 2026-03-01.", "Your code is [code], valid until 2026-03-01."},
      {"Key 9f2c4e1a7b3d5f60e8a1 then $1,250.00", "Key [code] then $1,250.00"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sentMailPreview(in), want) << in;
  // A run of 600 equal letters isn't taken for a token, or the result would be six characters; it
  // is cut to 500 bytes.
  const std::string longText(600, 'x');
  EXPECT_EQ(sentMailPreview(longText).size(), 500u);
}

namespace {
// A tenancy of the fixture's owner whose tenant is Ann, with a bond below the maximum.
std::string topupTenancy(tenancytest::Fixture& f, const std::string& email) {
  std::string ann = f.tenant(f.owner, "Ann", email);
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = ann;
  p.StartDate = "2026-01-01";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 20000;
  p.BondCents = 50000;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });
  return id;
}
// Runs a handler without the router, so route parameters must already be in the request. The
// request comes by value because handlers take it as a mutable reference.
http::Response call(tenancytest::Fixture& f, void (*fn)(Handler&, http::Request&, http::Response&), http::Request req) {
  http::Response res;
  fn(f.h, req, res);
  return res;
}
// The link in a mail's List-Unsubscribe header.
std::string listUnsubscribe(const std::string& msg) {
  size_t p = msg.find("List-Unsubscribe: <");
  if (p == std::string::npos) return "";
  // 19 is the length of the text searched for, up to and including the angle bracket. The colon in
  // it keeps List-Unsubscribe-Post from matching.
  p += 19;
  return msg.substr(p, msg.find('>', p) - p);
}
// Returns the decoded base64 part of the given type, which the message must hold. The data starts
// after the blank line that ends the part's headers and runs to the next boundary: two dashes
// can't occur in standard base64. Line breaks are removed before decoding, and undecodable text
// gives an empty string.
std::string decodedBody(const std::string& msg, const std::string& type) {
  size_t p = msg.find("Content-Type: " + type);
  p = msg.find("\r\n\r\n", p) + 4;
  std::string b64 = msg.substr(p, msg.find("--", p) - p), clean;
  for (char c : b64)
    if (c != '\r' && c != '\n') clean += c;
  return runtime::base64Decode(clean).value_or("");
}
}  // namespace

TEST(Unsubscribe, TenantStopsTheLandlordsMailWithoutEverFiringOnGet) {
  tenancytest::Fixture f;
  f.cfg.AppEnv = "self-hosted";
  f.cfg.PublicBaseURL = "https://ll.example.test";
  f.cfg.SecretKey = std::string(32, 'k');
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "TallowBrook <mail@tb.example>";
  std::string id = topupTenancy(f, "Ann@Example.com");
  auto topup = [&] {
    auto req = tenancytest::request(f.owner, "POST", "/app/tenancies/" + id + "/bond-topup-notify", {}, {{"id", id}});
    return call(f, UIBondTopupNotify, req).headers.Get("Location");
  };
  EXPECT_EQ(topup(), "/app/tenancies/" + id + "?flash=flash.bond_topup_notify_ok");
  auto d = srv.deliveries(2);
  ASSERT_EQ(d.size(), 2u);
  const std::string link = listUnsubscribe(d[0].Data);
  ASSERT_TRUE(link.starts_with("https://ll.example.test/unsub/")) << d[0].Data;
  // The prefix checked above is 30 characters long: 8 for the scheme, 15 for the host and 7 for
  // the path.
  const std::string token = link.substr(30);
  // 32 bytes in base64 without padding take 43 characters, as 256 bits over 6 round up from 42.7.
  ASSERT_EQ(token.size() - token.find('.') - 1, 43u);
  EXPECT_NE(d[0].Data.find("List-Unsubscribe-Post: List-Unsubscribe=One-Click"), std::string::npos);
  EXPECT_NE(decodedBody(d[0].Data, "text/html").find("href=\"" + link + "\""), std::string::npos);
  EXPECT_EQ(listUnsubscribe(d[1].Data), "");
  EXPECT_EQ(decodedBody(d[1].Data, "text/html").find("/unsub/"), std::string::npos);

  // Opening the link (a scanner, a preview) records nothing.
  auto page = call(f, UIUnsubscribePage, tenancytest::request("", "GET", "/unsub/" + token, {}, {{"token", token}}));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("ann@example.com"), std::string::npos);
  EXPECT_NE(page.body.find("this tenancy&#39;s"), std::string::npos);
  EXPECT_NE(page.body.find("action=\"/unsub/" + token + "\""), std::string::npos);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_unsubscribes"), 0);

  // The mail program's one-click post: no cookie, no CSRF field.
  auto oneClick = [&] {
    auto req = tenancytest::request("", "POST", "/unsub/" + token, {}, {{"token", token}});
    req.body = "List-Unsubscribe=One-Click";
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    return call(f, UIUnsubscribeConfirm, req);
  };
  for (int i = 0; i < 2; ++i) {
    auto done = oneClick();
    EXPECT_EQ(done.status, 200);
    EXPECT_NE(done.body.find("Unsubscribed"), std::string::npos);
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_unsubscribes WHERE recipient_email = 'ann@example.com' AND "
                    "scope_kind = 'tenancy' AND scope_value = $1 AND owner_id = $2",
                    {id, f.owner}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_unsubscribes"), 1);

  // The next top-up is not sent.
  EXPECT_EQ(topup(), "/app/tenancies/" + id + "?flashErr=flash.bond_topup_notify_failed");
  // The consent check comes before deduplication, which is why the route answered failed and not
  // recent, and the count stays at the first two deliveries.
  EXPECT_EQ(srv.deliveries().size(), 2u);

  // A token with one character of its MAC changed is refused by both routes.
  std::string bad = token;
  // Picking A or B by the present last character guarantees a change. That character carries only
  // four bits of the 32 bytes, so A turned into B alters spare bits alone: the token must match in
  // its exact spelling, not just in its decoded value.
  bad.back() = bad.back() == 'A' ? 'B' : 'A';
  for (auto fn : {UIUnsubscribePage, UIUnsubscribeConfirm}) {
    auto res = call(f, fn, tenancytest::request("", "POST", "/unsub/" + bad, {}, {{"token", bad}}));
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("invalid or expired link"), std::string::npos);
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM email_unsubscribes"), 1);
}

TEST(Unsubscribe, NoPublicBaseNoLinkAndOwnersStayApart) {
  tenancytest::Fixture f;
  f.cfg.AppEnv = "self-hosted";
  f.cfg.SecretKey = std::string(32, 'k');
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "mail@tb.example";
  auto s = spec(f.owner, "nobase");
  // Without a public base URL no link can be built, so the mail goes out with neither header nor
  // footer. The consent check still applies, as the opt-out below shows.
  s.UnsubKind = "all";
  ASSERT_TRUE(SendEmail(f.h, s).Sent);
  auto d = srv.deliveries(1);
  EXPECT_EQ(listUnsubscribe(d.at(0).Data), "");
  EXPECT_EQ(decodedBody(d[0].Data, "text/plain"), "Body");

  // Owner A's opt-out of everything never stops owner B's mail to the same address.
  std::string other = f.t.AddOwner("b@example.com");
  std::string token = buildUnsubToken(f.h, f.owner, "ann@example.com", "all", "");
  call(f, UIUnsubscribeConfirm, tenancytest::request("", "POST", "/", {}, {{"token", token}}));
  s.MessageKey = "a2";
  EXPECT_EQ(SendEmail(f.h, s).Status, "unsubscribed");
  auto b = spec(other, "b1");
  b.UnsubKind = "all";
  EXPECT_EQ(SendEmail(f.h, b).Status, "sent");
}

TEST(Unsubscribe, TokensAndFooter) {
  Handler h;
  runtime::Config cfg;
  cfg.SecretKey = "s";
  h.Cfg = &cfg;
  // The owner id holds the | character and must come back whole, and the recipient is lower-cased
  // beyond ASCII: É, bytes C3 89, becomes é, C3 A9.
  std::string t = buildUnsubToken(h, "o|x", "\xC3\x89LISE@X.NZ", "category", "rent");
  auto s = verifyUnsubToken(h, t);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Recipient, "\xC3\xA9lise@x.nz");
  EXPECT_EQ(s->Kind, "category");
  EXPECT_EQ(s->Value, "rent");
  EXPECT_EQ(s->OwnerID, "o|x");
  size_t dot = t.find('.');
  std::string macless = t.substr(0, dot), three = "a|b|c";
  std::string forged = auth::Base64URLRaw(three) + t.substr(dot);
  // Refused are a token without its MAC, padding added after either half, a payload of three
  // fields under another payload's MAC, and a surplus third part.
  for (const std::string& bad : {macless, t + "=", t.substr(0, dot) + "=" + t.substr(dot), forged, t + ".x"})
    EXPECT_FALSE(verifyUnsubToken(h, bad)) << bad;
  cfg.SecretKey = "other";
  EXPECT_FALSE(verifyUnsubToken(h, t));

  EXPECT_EQ(appendUnsubFooter("Hi", "https://b/unsub/t"), "Hi\n\n--\nUnsubscribe: https://b/unsub/t");
  // Two closing body tags in different letter case: the footer goes in once, before the first.
  std::string html = appendUnsubFooter("<html><BODY>x</BODY></body></html>", "https://b/unsub/t");
  EXPECT_LT(html.find("href=\"https://b/unsub/t\""), html.find("</BODY>"));
  EXPECT_EQ(html.find("Unsubscribe", html.find("</BODY>")), std::string::npos);

  EXPECT_EQ(unsubDescKey("tenancy", "x"), "unsub.desc.tenancy");
  EXPECT_EQ(unsubDescKey("all", ""), "unsub.desc.all");
  EXPECT_EQ(unsubDescKey("category", "rent"), "ll.notif.rent");
  EXPECT_EQ(unsubDescKey("category", "nope"), "unsub.desc.category_fallback");
}

TEST(SendOnceEmail, DailyCapCountsTheTrimmedLowerCaseRecipientOfEveryOwner) {
  tenancytest::Fixture f;
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "mail@tb.example";
  std::string other = f.t.AddOwner("b@example.com");
  // Ten mails for each owner reach the cap of 20 together; the next comes with spaces and upper
  // case, and is dropped without an exception, a row or a delivery.
  for (int i = 0; i < 20; ++i)
    SendOnceEmail(f.h, i % 2 ? other : f.owner, "cap:" + std::to_string(i), "Ann@x.nz", "", "s", "b");
  EXPECT_NO_THROW(SendOnceEmail(f.h, f.owner, "cap:21", " ANN@X.NZ ", "", "s", "b"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 20);
  EXPECT_EQ(srv.deliveries(20).size(), 20u);

  // Previews are cut between characters.
  std::string euros;
  for (int i = 0; i < 200; ++i) euros += "\xE2\x82\xAC";
  SendOnceEmail(f.h, f.owner, "euro", "bo@y.nz", "", "s", euros);
  // 200 euro signs are 600 bytes; 500 would fall inside the 167th sign, so 166 whole ones stay,
  // 166 x 3 = 498. The cast to BLOB makes length count bytes instead of characters.
  EXPECT_EQ(f.count("SELECT length(CAST(body_preview AS BLOB)) FROM sent_emails WHERE message_key = 'euro'"), 498);
  EXPECT_EQ(maskEmail("ann@x.nz"), "a***@x.nz");
  EXPECT_EQ(maskEmail("a@x.nz"), "*@x.nz");
  EXPECT_EQ(maskEmail("nobody"), "***");
}

TEST(CategoryLinks, SignedPerOwnerAndValidToTheirExpirySecond) {
  tenancytest::Fixture f;
  f.cfg.AppDomain = "app.example.test";
  std::string url = GenerateUnsubscribeURL(f.h, f.owner, "rent");
  const std::string prefix = "https://app.example.test/notifications/unsubscribe/";
  ASSERT_TRUE(url.starts_with(prefix)) << url;
  auto p = http::unpackLinkParams(url.substr(prefix.size()));
  ASSERT_TRUE(p);
  const std::string exp = (*p)["exp"].at(0), tok = (*p)["token"].at(0);
  EXPECT_EQ(tok.size(), 32u);
  // The secret is created once and read back afterwards; a new one on each call would make links
  // already mailed invalid.
  EXPECT_EQ(getOrCreateUnsubscribeSecret(f.h, f.owner), getOrCreateUnsubscribeSecret(f.h, f.owner));
  // Seven days, 604800 seconds, lead exactly to the expiry second, which still counts as valid.
  // The refusals below run at this same moment, so spelling, category and owner cause them and not
  // the time; one second later the correct token fails too.
  f.clock.Advance(std::chrono::seconds(7 * 86400));
  EXPECT_TRUE(ValidateUnsubscribeToken(f.h, f.owner, "rent", exp, tok));
  std::string upper = tok;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(ValidateUnsubscribeToken(f.h, f.owner, "rent", exp, upper));
  EXPECT_FALSE(ValidateUnsubscribeToken(f.h, f.owner, "tenancy", exp, tok));
  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_FALSE(ValidateUnsubscribeToken(f.h, other, "rent", exp, tok));
  f.clock.Advance(std::chrono::seconds(1));
  EXPECT_FALSE(ValidateUnsubscribeToken(f.h, f.owner, "rent", exp, tok));
  EXPECT_EQ(GenerateUnsubscribeURL(f.h, f.owner, ""), "");
}

TEST(NotifEmail, CardAndTextVersion) {
  auto m = notifEmail("en", "A & <B>", "pre", "<p>One</p><ul><li>x</li><li>y</li></ul>", "Open", "https://x/a",
                      "https://x/u", "app.example");
  EXPECT_NE(m.HTML.find("A &amp; &lt;B&gt;"), std::string::npos);
  EXPECT_NE(m.HTML.find("href=\"https://app.example/app/settings#notifications\""), std::string::npos);
  EXPECT_NE(m.HTML.find("Unsubscribe from these emails"), std::string::npos);
  // The title is plain text here, so its ampersand and brackets stay, and the rule has 7 dashes
  // for its 7 bytes.
  EXPECT_EQ(m.Text,
            "A & <B>\n-------\n\nOne\n- x\n- y\n\n\n\nOpen: https://x/a\n\n---\nTallowBrook\nhttps://app.example\n\n"
            "Unsubscribe: https://x/u\n");
  // An upper-case BR tag is dropped without a line break, so a and b join up, and the ampersand
  // reference stays undecoded. With no button link and no unsubscribe link their lines are left
  // out.
  auto bare = notifEmail("en", "T", "p", "a<BR>b &amp;", "Open", "", "", "app.example");
  EXPECT_EQ(bare.HTML.find("Open"), std::string::npos);
  EXPECT_EQ(bare.HTML.find("Unsubscribe"), std::string::npos);
  EXPECT_EQ(bare.Text, "T\n-\n\nab &amp;\n\n---\nTallowBrook\nhttps://app.example\n");
}

TEST(Notifications, CategoriesAndGates) {
  tenancytest::Fixture f;
  ASSERT_EQ(notificationCategories().size(), 11u);
  EXPECT_TRUE(isSecurityCategory("password_reset"));
  EXPECT_FALSE(isOptionalCategory("password_reset"));
  EXPECT_TRUE(isOptionalCategory("rent"));
  EXPECT_TRUE(ShouldSendEmail(f.h, f.owner, "password_reset"));
  // With no preference row an optional category defaults to in-app on and mail off, while a
  // security category is mailed.
  EXPECT_FALSE(ShouldSendEmail(f.h, f.owner, "rent"));
  EXPECT_TRUE(ShouldSendInApp(f.h, f.owner, "rent"));
  f.t->ExecNoRLS(
      "INSERT INTO notification_preferences (owner_id, category, email_enabled, inapp_enabled, "
      "email_cadence) VALUES ($1, 'rent', 1, 0, 'digest')",
      {f.owner});
  EXPECT_TRUE(ShouldSendEmail(f.h, f.owner, "rent"));
  EXPECT_FALSE(ShouldSendInApp(f.h, f.owner, "rent"));

  // In-app off: no row; with notification mail on, the copy still goes out and is recorded once sent.
  mailtest::SMTPServer srv;
  f.cfg.SMTPHost = "127.0.0.1";
  f.cfg.SMTPPort = srv.port();
  f.cfg.SMTPFrom = "mail@tb.example";
  // Both ways are closed: the row just inserted turns in-app off, and EmailNotificationsEnabled is
  // still unset, so the call leaves nothing.
  CreateNotification(f.h, f.owner, "rent", "Rent in", "Paid", std::nullopt);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails"), 0);
  f.cfg.EmailNotificationsEnabled = true;
  // An empty category is stored as NULL and has no preference to consult, so the notification is
  // written and mailed.
  CreateNotification(f.h, f.owner, "", "Moved", "A & B", std::string("/app/properties"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE category IS NULL AND link = '/app/properties'"), 1);
  auto d = srv.deliveries(1);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(d[0].Data.find("Subject: TallowBrook: Moved"), std::string::npos);
  EXPECT_NE(d[0].Data.find("Content-ID: <logo>"), std::string::npos);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails WHERE message_key = $1", {"notification:" + f.owner + ":Moved"}),
            1);
  // A refused send is not recorded.
  f.cfg.SMTPPort = "1";
  CreateNotification(f.h, f.owner, "", "Lost", "x", std::nullopt);
  // The record follows an accepted send, so the refused mail leaves none, unlike a key claimed by
  // SendEmail; the in-app row is written either way.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM sent_emails WHERE message_key LIKE '%Lost'"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE title = 'Lost'"), 1);
}
