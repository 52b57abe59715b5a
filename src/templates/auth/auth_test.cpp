// Tests of the sign-in page components and the comparison row.
#include "templates/auth/auth.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "templates/auth/switch_account.h"
#include "templates/auth/totp_recovery.h"
#include "templates/public/switch.h"

using namespace html;

namespace {
// Renders the sign-in, recovery and account-switching components into strings and searches those
// strings for exact fragments of markup. The render helper runs a component against a fresh Html
// buffer and takes its text, while count handles the cases where the number of occurrences
// matters. The tests build their own context and share no state, so they can run in any order.
// Because the needles include attribute order and quoting, a harmless reshuffle of a component's
// markup can fail a test.
template <class F>
std::string render(F f) {
  Html h;
  f(h);
  return h.take();
}
// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& s, std::string_view what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}
}  // namespace

TEST(AuthTemplates, LoginPageFieldsNextAndMessageBoxes) {
  http::RequestContext ctx;
  ctx.csrfToken = "tok";
  // The next path holds an ampersand and double quotes, so the check below proves attribute
  // escaping: & becomes &amp; and each quote becomes &#34;.
  auto page = render([&](Html& h) { LoginPage(h, ctx, "", false, "/app/x?a=1&b=\"2\"", {}); });
  EXPECT_NE(page.find("<input type=\"hidden\" name=\"_csrf\" value=\"tok\">"), std::string::npos);
  EXPECT_NE(page.find("name=\"next\" value=\"/app/x?a=1&amp;b=&#34;2&#34;\""), std::string::npos);
  EXPECT_NE(page.find("action=\"/app/auth/login\""), std::string::npos);
  EXPECT_NE(page.find("id=\"antispam-submit\""), std::string::npos);
  EXPECT_EQ(page.find("name=\"_tok\""), std::string::npos);
  EXPECT_EQ(page.find("role=\"alert\""), std::string::npos);
  EXPECT_EQ(page.find("/auth/google\""), std::string::npos);
  EXPECT_NE(page.find(i18n::T("en", "auth.sign_in_title")), std::string::npos);

  auto noNext = render([&](Html& h) { LoginPage(h, ctx, "Bad <thing>", true, "", {}); });
  EXPECT_EQ(noNext.find("name=\"next\""), std::string::npos);
  EXPECT_NE(noNext.find("role=\"alert\">Bad &lt;thing&gt;</div>"), std::string::npos);
  EXPECT_NE(noNext.find("href=\"/auth/google\""), std::string::npos);

  // The "OK:" prefix turns the red alert into a status box and is not printed. The rest is
  // translated when it is a "flash." key and shown as written otherwise, as the next case checks.
  auto ok = render([&](Html& h) { LoginPage(h, ctx, "OK:flash.email_verified", false, "", {}); });
  EXPECT_NE(ok.find("role=\"status\">Email verified! Please log in.</div>"), std::string::npos);
  auto okPlain = render([&](Html& h) { LoginPage(h, ctx, "OK:Invitation accepted!", false, "", {}); });
  EXPECT_NE(okPlain.find("role=\"status\">Invitation accepted!</div>"), std::string::npos);
}

TEST(AuthTemplates, SubdomainTOTPAndSigningInPages) {
  http::RequestContext ctx;
  // On a subdomain the page asks for no email. The hidden subdomain_login field marks the form
  // instead, and a link leads to the login page of the main domain.
  auto sub = render([&](Html& h) { SubdomainLoginPage(h, ctx, "Ann & Co", "", false, {}, "example.nz"); });
  EXPECT_NE(sub.find("Welcome back, Ann &amp; Co"), std::string::npos);
  EXPECT_NE(sub.find("name=\"subdomain_login\" value=\"1\""), std::string::npos);
  EXPECT_EQ(sub.find("name=\"email\""), std::string::npos);
  EXPECT_NE(sub.find("href=\"https://example.nz/login\""), std::string::npos);

  auto totp = render([&](Html& h) { TOTPPage(h, ctx, "/app/tenancies", true, "Incorrect code."); });
  EXPECT_NE(totp.find("name=\"next\" value=\"/app/tenancies\""), std::string::npos);
  EXPECT_NE(totp.find("pattern=\"[0-9]{6}\""), std::string::npos);
  EXPECT_NE(totp.find("href=\"/login/2fa/recover\""), std::string::npos);
  auto noLink = render([&](Html& h) { TOTPPage(h, ctx, "", false, ""); });
  EXPECT_EQ(noLink.find("/login/2fa/recover"), std::string::npos);
  EXPECT_EQ(noLink.find("name=\"next\""), std::string::npos);

  auto moving = render([&](Html& h) { SigningInPage(h, ctx, "https://acme.example.nz/app/pm/?a=1&b=</script>"); });
  EXPECT_NE(moving.find("content=\"1;url=https://acme.example.nz/app/pm/?a=1&amp;b=&lt;/script&gt;\""),
            std::string::npos);
  EXPECT_NE(moving.find("window.location.href=\"https://acme.example.nz/app/pm/?a=1\\u0026b=\\u003c/script\\u003e\""),
            std::string::npos);
  EXPECT_EQ(count(moving, "</script>"), 1u);
}

TEST(AuthTemplates, RecoveryPagesEscapeAndNameFields) {
  http::RequestContext ctx;
  // Answer fields are named by position from zero, so two questions give q0 and q1.
  auto q = render([&](Html& h) { TOTPRecoveryQuestionsPage(h, ctx, "t<k", {"Name?", "Rent <$>?"}); });
  EXPECT_NE(q.find("name=\"token\" value=\"t&lt;k\""), std::string::npos);
  EXPECT_NE(q.find("name=\"q0\""), std::string::npos);
  EXPECT_NE(q.find("name=\"q1\""), std::string::npos);
  EXPECT_NE(q.find("Rent &lt;$&gt;?"), std::string::npos);
  auto f = render([&](Html& h) { TOTPRecoveryFailedPage(h, ctx, "No <way>"); });
  EXPECT_NE(f.find("No &lt;way&gt;"), std::string::npos);
  EXPECT_NE(f.find("Back to login"), std::string::npos);
}

TEST(AuthTemplates, SwitchRowEscapesAndAlwaysHasThreeCells) {
  auto row = render([](Html& h) { switchRow(h, "<b>Fees</b>", "", "Free & fair"); });
  EXPECT_EQ(count(row, "<td"), 3u);
  EXPECT_NE(row.find("&lt;b&gt;Fees&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(row.find("Free &amp; fair"), std::string::npos);
  // The empty second argument must still produce a cell, or the third value would slide into the
  // wrong column.
  EXPECT_NE(row.find("></td>"), std::string::npos);
}

TEST(AuthTemplates, SwitchAccountPage) {
  http::RequestContext ctx;
  ctx.ownerID = "me";
  SwitchAccountData none{.OwnName = "Me", .OwnEmail = "me@example.com"};
  auto p = render([&](Html& h) { SwitchAccountPage(h, ctx, none); });
  EXPECT_NE(p.find(i18n::T("en", "ll.switch_account.no_shared")), std::string::npos);
  EXPECT_EQ(p.find(i18n::T("en", "ll.switch_account.shared_with_you")), std::string::npos);
  EXPECT_NE(p.find(">Active<"), std::string::npos);

  // Acting as "x" moves the single Active badge from the own account to Xena. The role "manager"
  // has a label and colours, while the unknown "owner-ish" is printed unchanged.
  SwitchAccountData acting{.OwnName = "Me",
                           .CurrentActingAs = "x",
                           .SharedAccounts = {{"x", "Xena", "x@e.nz", "manager"},
                                              {"y", "Yves", "y@e.nz", "owner-ish"}}};
  auto a = render([&](Html& h) { SwitchAccountPage(h, ctx, acting); });
  EXPECT_NE(a.find("action=\"/app/switch-account/clear\""), std::string::npos);
  EXPECT_NE(a.find("bg-purple-100 text-purple-800\">Manager (full access)"), std::string::npos);
  EXPECT_NE(a.find(">owner-ish<"), std::string::npos);
  EXPECT_EQ(count(a, ">Active<"), 1u);
  // The closing quote in the needle keeps the /clear and /leave actions out of this count.
  EXPECT_EQ(count(a, "action=\"/app/switch-account\""), 1u);  // only Yves can be switched to
  EXPECT_EQ(count(a, "action=\"/app/switch-account/leave\""), 2u);
}
