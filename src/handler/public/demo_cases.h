// The public demo, told once and run on SQLite and on PostgreSQL: the request form's post with its
// checks and hourly caps, the invitation mail (a real SMTP server on loopback), the link's page and
// its button. A test file defines its Env (db(), clock) before including this.
#pragma once
#include "auth/signed_link.h"
#include "auth/token.h"
#include "handler/portals/applicant_auth_cases.h"
#include "handler/public/demo.h"

namespace handler {
namespace democases {

using applicantcases::Fields;
using applicantcases::Page;
using ::testing::HasSubstr;

// The HTML part of a mail (its second base64 part).
inline std::string htmlPart(const std::string& msg) {
  size_t first = msg.find("Content-Type: text/html");
  return first == std::string::npos ? "" : applicantcases::mailBody(msg.substr(first));
}

template <class Env>
struct Site : applicantcases::Portal<Env> {
  Site() {
    this->cfg.AppDomain = "example.test";
    this->db().WithOwner(kDemoOwnerID, [](store::Querier& q) {
      q.Exec("INSERT INTO owners (id, email, full_name) VALUES ($1, 'demo@example.test', 'Demo Landlord')",
             {std::string(kDemoOwnerID)});
    });
  }
  Page request(const std::string& email, const std::string& source = "xero_accountant", bool spamOK = true,
               const std::string& ip = "203.0.113.9") {
    Fields f = {{"email", email}, {"source", source}, {"_csrf", applicantcases::kCSRF}};
    if (spamOK)
      for (auto& kv : applicantcases::solvedAntispam(this->env.clock)) f.push_back(kv);
    http::Request req = applicantcases::Portal<Env>::request("POST", "/demo/request", f, {});
    req.ctx.clientIP = ip;
    Page p;
    UIDemoRequest(this->h, req, p.res);
    return p;
  }
  std::string invites(const std::string& where = "1 = 1") {
    return this->one("SELECT COUNT(*)::text FROM demo_invites WHERE " + where);
  }
};

template <class Env>
void requestAndMail() {
  Site<Env> s;
  const std::string tooLong = std::string(189, 'a') + "@example.com";  // 201 bytes
  ASSERT_EQ(tooLong.size(), 201u);
  for (const std::string& bad :
       {tooLong, std::string("no-at-sign"), std::string(""), std::string("a@b.nz\r\nBcc: c@d.nz")}) {
    auto p = s.request(bad);
    EXPECT_EQ(p.res.status, 303) << bad;
    EXPECT_EQ(p.location(), "/integrations/xero") << bad;
  }
  EXPECT_EQ(s.invites(), "0");
  const std::string longest = std::string(188, 'a') + "@Example.com";  // 200 bytes
  auto ok = s.request("  " + longest + " ", std::string(70, 's'));
  EXPECT_EQ(ok.res.status, 200);
  EXPECT_TRUE(ok.has("Check your inbox"));
  EXPECT_EQ(s.invites(), "1");
  EXPECT_EQ(s.one("SELECT email || '|' || source || '|' || created_ip FROM demo_invites"),
            std::string(188, 'a') + "@example.com|" + std::string(60, 's') + "|203.0.113.9");
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: Your TallowBrook demo link"));
  std::smatch m;
  const std::string body = htmlPart(mails[0]);
  ASSERT_TRUE(std::regex_search(body, m, std::regex("<a href=\"https://example\\.test/demo/start/([A-Za-z0-9_.-]+)\"")))
      << body;
  EXPECT_THAT(body, HasSubstr(">Open the demo</a>"));
  EXPECT_THAT(applicantcases::mailBody(mails[0]),
              HasSubstr("Open the demo: https://example.test/demo/start/" + m[1].str() + "\n"));
  EXPECT_THAT(body, HasSubstr("href=\"https://example.test/integrations/xero\""));
  const std::string tok = m[1].str();
  EXPECT_EQ(auth::pmVerifySignedToken(applicantcases::kSecret, tok, s.env.clock), "demo");
  // An empty source is "demo"; three an hour per address, the fourth dropped without a sign.
  s.request(longest, "");
  s.request(longest, "");
  EXPECT_EQ(s.invites("source = 'demo'"), "2");
  EXPECT_EQ(s.newMails().size(), 2u);
  auto fourth = s.request(longest);
  EXPECT_TRUE(fourth.has("Check your inbox"));
  EXPECT_EQ(s.invites(), "3");
  EXPECT_TRUE(s.newMails().empty());
  // Eight an hour per client address.
  for (int i = 0; i < 5; ++i) s.request("v" + std::to_string(i) + "@example.nz");
  EXPECT_EQ(s.invites(), "8");
  EXPECT_TRUE(s.request("v9@example.nz").has("Check your inbox"));
  EXPECT_EQ(s.invites(), "8");
  // Another client address is not held back.
  s.request("w@example.nz", "", true, "198.51.100.8");
  EXPECT_EQ(s.invites("email = 'w@example.nz'"), "1");
  s.newMails();
  // The anti-spam check failing: the same page, nothing stored or sent.
  auto spam = s.request("spam@example.nz", "x", false, "198.51.100.7");
  EXPECT_TRUE(spam.has("Check your inbox"));
  EXPECT_EQ(s.invites("email = 'spam@example.nz'"), "0");
  EXPECT_TRUE(s.newMails().empty());
}

// No demo account, or no mail transport: the request says the demo is not available, and nothing
// is stored or mailed (a link that opens nothing is never sent).
template <class Env>
void unavailableDemoSendsNothing() {
  Site<Env> s;
  s.db().WithOwner(kDemoOwnerID,
                   [](store::Querier& q) { q.Exec("DELETE FROM owners WHERE id = $1", {std::string(kDemoOwnerID)}); });
  auto p = s.request("acct@example.com");
  EXPECT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has("The demo is not available right now"));
  EXPECT_FALSE(p.has("Check your inbox"));
  EXPECT_EQ(s.invites(), "0");
  EXPECT_TRUE(s.newMails().empty());
  // A bad address is still sent back to the form first.
  EXPECT_EQ(s.request("no-at-sign").location(), "/integrations/xero");

  Site<Env> noMail;
  noMail.cfg.SMTPHost.clear();
  auto q = noMail.request("acct@example.com");
  EXPECT_TRUE(q.has("The demo is not available right now"));
  EXPECT_EQ(noMail.invites(), "0");
}

template <class Env>
void linkPageAndButton() {
  Site<Env> s;
  const std::string tok = auth::pmSignedToken(applicantcases::kSecret, "demo", kDemoLinkSeconds, s.env.clock);
  // Opening the link signs nobody in: its page has the button.
  auto page = s.call(UIDemoStart, "GET", "/demo/start/" + tok, {}, {{"token", tok}});
  EXPECT_EQ(page.res.status, 200);
  EXPECT_TRUE(page.has("action=\"/demo/start/" + html::Escape(tok) + "\""));
  EXPECT_EQ(page.cookie("tb_session"), "");
  EXPECT_FALSE(page.has("Opening the demo signs you out"));
  // A browser with a session of its own is told.
  s.jar["tb_session"] = "someone-elses";
  EXPECT_TRUE(
      s.call(UIDemoStart, "GET", "/demo/start/" + tok, {}, {{"token", tok}}).has("Opening the demo signs you out"));
  auto in = s.call(UIDemoStartPost, "POST", "/demo/start/" + tok, {{"_csrf", applicantcases::kCSRF}}, {{"token", tok}});
  EXPECT_EQ(in.res.status, 303);
  EXPECT_EQ(in.location(), "/app/");
  const std::string cookie = s.jar["tb_session"];
  EXPECT_EQ(auth::VerifyToken(cookie, applicantcases::kSecret, s.env.clock).value_or("none"), kDemoOwnerID);
  // A pending action's token, a forged one, an expired one: the expired page, no session.
  std::string forged = tok;
  forged.back() = forged.back() == '0' ? '1' : '0';
  const std::string other =
      auth::pmSignedToken(applicantcases::kSecret, "pa:3f1c2a9e-0000-4000-8000-000000000001", 60, s.env.clock);
  s.env.clock.Advance(std::chrono::seconds(kDemoLinkSeconds));
  EXPECT_EQ(s.call(UIDemoStart, "GET", "/demo/start/" + tok, {}, {{"token", tok}}).res.status, 200);  // the last second
  s.env.clock.Advance(std::chrono::seconds(1));
  for (const std::string& t : {tok, forged, other}) {
    for (auto f : {UIDemoStart, UIDemoStartPost}) {
      auto p = s.call(f, "GET", "/demo/start/" + t, {}, {{"token", t}});
      EXPECT_TRUE(p.has("This demo link has expired")) << t;
      EXPECT_TRUE(p.has("href=\"/integrations/xero\""));
      EXPECT_EQ(p.cookie("tb_session"), "");
    }
  }
}

}  // namespace democases
}  // namespace handler
