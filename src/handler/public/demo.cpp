// The public demo: the request form's post, the invitation mail and the link's page.
#include "handler/public/demo.h"

#include <chrono>

#include "antispam/antispam.h"
#include "auth/cookies.h"
#include "auth/input_rules.h"
#include "auth/sessions.h"
#include "auth/signed_link.h"
#include "handler/guards.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/public/home.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/demo.h"

namespace handler {
namespace {

// Hands out links to one shared demo account and signs browsers in through them. UIDemoRequest
// checks the post, stores an invite row and then mails the link that demoLink signs. The rows are
// also what demoRequestOverCap counts, so a mail must never go without one. Opening the link only
// draws a page; the post from its button starts the session. Both steps check the token with
// validDemoToken and fall back to the expired page.
void sentPage(http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::DemoRequestSentPage(out, req.ctx); });
}

void unavailablePage(http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& out) { html::DemoUnavailablePage(out, req.ctx); });
}

void expiredPage(http::Request& req, http::Response& res) {
  // The post handler can arrive here after StartSession has failed, so the response is cleared
  // before the page is drawn.
  res.Reset();
  render(res, req, [&](html::Html& out) { html::DemoExpiredPage(out, req.ctx); });
  res.status = 200;
}

// A good signature is not enough: the signed value must be "demo", so a token signed with the same
// key for another purpose gives false. Only SignedLinkError is caught; other exceptions pass on to
// the caller.
bool validDemoToken(Handler& h, std::string_view tok) {
  try {
    return auth::pmVerifySignedToken(h.cfg().SecretKey, tok, h.clock()) == "demo";
  } catch (const auth::SignedLinkError&) {
    return false;
  }
}

}  // namespace

// A failed lookup counts as no account, so the visitor sees the unavailable page and no link is
// mailed.
bool demoAccountExists(Handler& h) {
  try {
    std::int64_t n = 0;
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM owners WHERE id = $1", {std::string(kDemoOwnerID)}).Scan(n);
    return n > 0;
  } catch (const std::exception& e) {
    logging::Warn("demoAccountExists: lookup failed", {{"err", e.what()}});
    return false;
  }
}

// The token carries only "demo" and its time limit, nothing about the visitor, so a link that is
// passed on works for others too.
std::string demoLink(const Handler& h) {
  return "https://" + h.cfg().AppDomain + "/demo/start/" +
         auth::pmSignedToken(h.cfg().SecretKey, "demo", kDemoLinkSeconds, h.clock());
}

bool demoRequestOverCap(Handler& h, std::string_view email, std::string_view ip) {
  // Formatted with the same FormatTime as the stored created_at, so the two compare alike. The
  // test is strict: a row exactly one hour old no longer counts.
  const std::string hourAgo = store::FormatTime(h.clock().Now() - std::chrono::hours(1));
  auto count = [&](std::string_view sql, std::string_view value) {
    std::int64_t n = 0;
    try {
      h.DB->QueryRowNoRLS(sql, {std::string(value), hourAgo}).Scan(n);
    } catch (const std::exception& e) {
      logging::Warn("demoRequestOverCap: count failed", {{"err", e.what()}});
      // The explicit type matches n; a lambda with a deduced return type needs both returns to
      // agree.
      return std::int64_t{0};
    }
    return n;
  };
  // Plain equality on the stored (lower-cased) columns, so the two indexes serve the counts.
  if (auto n = count("SELECT COUNT(*) FROM demo_invites WHERE email = $1 AND created_at > $2", email);
      n >= kDemoPerAddress) {
    logging::Warn("UIDemoRequest: per-email cap hit, dropping", {{"count", std::to_string(n)}});
    return true;
  }
  // An unknown client address is stored as NULL, which no equality test matches, so only the cap
  // per e-mail address applies.
  if (ip.empty()) return false;
  if (auto n = count("SELECT COUNT(*) FROM demo_invites WHERE created_ip = $1 AND created_at > $2", ip);
      n >= kDemoPerClient) {
    logging::Warn("UIDemoRequest: per-IP cap hit, dropping", {{"count", std::to_string(n)}});
    return true;
  }
  return false;
}

void sendDemoInviteEmail(Handler& h, const http::RequestContext& ctx, const std::string& email) {
  std::string body;
  // The link is made once, so the HTML and the plain-text part carry the same token.
  const std::string link = demoLink(h), share = "https://" + h.cfg().AppDomain + "/integrations/xero";
  try {
    body = html::DemoInviteEmailHTML(ctx, link, share);
  } catch (const std::exception& e) {
    logging::Error("sendDemoInviteEmail: render", {{"err", e.what()}});
    return;
  }
  auto sender = mailSender(h, "demo");
  if (!sender) {
    logging::Warn("sendDemoInviteEmail: no mail transport, not sent", {});
    return;
  }
  std::string subject = i18n::T(ctx.locale, "demo.email.subject");
  // The plain-text part carries the links too (the HTML's button hides its address).
  const auto& l = ctx.locale;
  std::string text = mailer::greeting("Hi", "") + "\n\n" + i18n::T(l, "demo.email.intro") + "\n\n" +
                     i18n::T(l, "demo.email.button") + ": " + link + "\n\n" + i18n::T(l, "demo.email.expires") +
                     "\n\n" + i18n::T(l, "demo.email.share_intro") + "\n" + share + "\n\n" +
                     i18n::T(l, "demo.email.ignore");
  // The task may outlive the request, so it owns its sender, address and texts and holds no
  // reference to h or ctx. Its own catch logs a failed send, which comes too late to change the
  // page.
  runtime::Go("sendDemoInviteEmail",
              [sender, email, subject = std::move(subject), body = std::move(body), text = std::move(text)] {
                try {
                  sender->SendHTML(email, subject, body, text);
                } catch (const std::exception& e) {
                  logging::Error("sendDemoInviteEmail: send", {{"err", e.what()}});
                }
              });
}

void UIDemoRequest(Handler& h, http::Request& req, http::Response& res) {
  if (std::string why = verifyAntispam(h, req); !why.empty()) {
    logging::Warn("UIDemoRequest: antispam rejected", {{"reason", why}});
    // The same page as after a real request. A dropped request over the cap and a failed insert
    // end there too, so the page does not tell these cases apart.
    return sentPage(req, res);
  }
  // The caps compare addresses by plain equality, so the normalised form must be both the one
  // counted and the one stored.
  const std::string email = auth::normalizeEmail(req.FormValue("email"));
  std::string source(auth::trimSpace(req.FormValue("source")));
  if (source.empty()) source = "demo";
  // An overlong source is shortened, not refused: 70 letters are stored as 60.
  source = std::string(auth::cutUTF8(source, 60));
  // Control characters and blanks never reach a mail header.
  if (email.size() > 200 || !auth::isValidEmail(email)) return uiRedirect(res, req, "/integrations/xero");
  // A link is mailed only when it can open something: the demo account exists and mail can go.
  if (!demoAccountExists(h) || !mailSender(h)) {
    logging::Warn("UIDemoRequest: demo not available (no demo account or no mail transport)", {});
    return unavailablePage(req, res);
  }
  const std::string ip = clientIP(req);
  if (!demoRequestOverCap(h, email, ip)) {
    bool stored = false;
    try {
      h.DB->ExecNoRLS(
          "INSERT INTO demo_invites (id, email, source, created_ip, created_at) VALUES ($1, $2, $3, $4, $5)",
          {runtime::New(), email, source, ip.empty() ? std::optional<std::string>() : ip,
           store::FormatTime(h.clock().Now())});
      stored = true;
    } catch (const std::exception& e) {
      logging::Error("UIDemoRequest: insert demo_invite", {{"err", e.what()}});
    }
    // Mailing only after a stored row keeps each invitation countable for the caps.
    if (stored) sendDemoInviteEmail(h, req.ctx, email);
  }
  sentPage(req, res);
}

void UIDemoStart(Handler& h, http::Request& req, http::Response& res) {
  const std::string tok = req.Param("token");
  if (!validDemoToken(h, tok)) return expiredPage(req, res);
  // Opening the link changes nothing: its button signs in. A browser that already holds a session
  // is told that the button leaves it.
  const bool signedIn = req.Cookie(std::string(auth::kSessionCookie)).has_value();
  // The page holds the token in its form address and depends on this browser's cookie, so no cache
  // may keep it.
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::DemoStartPage(out, req.ctx, tok, signedIn); });
}

void UIDemoStartPost(Handler& h, http::Request& req, http::Response& res) {
  // Checked again, since the link can expire between drawing the page and pressing the button, and
  // a post can come without the page.
  if (!validDemoToken(h, req.Param("token"))) return expiredPage(req, res);
  // A false result is handled as the demo account being gone, for instance deleted after the link
  // was mailed.
  if (!auth::StartSession(res, req, *h.DB, kDemoOwnerID, h.cfg().SecretKey, h.cfg().AppDomain, h.clock())) {
    logging::Error("UIDemoStart: no demo account", {});
    return expiredPage(req, res);
  }
  uiRedirect(res, req, "/app/");
}

}  // namespace handler
