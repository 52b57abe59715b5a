// E-mail-confirmed actions: storage, the confirmation mail, the registries and the link's page.
#include "handler/public/pending_actions.h"

#include <chrono>
#include <map>
#include <mutex>

#include "auth/input_rules.h"
#include "auth/signed_link.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "i18n/i18n.h"
#include "mailer/mailer.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/pending_actions.h"

namespace handler {
namespace {

struct Kind {
  PendingReleaser release;
  std::string confirmKey;
};
std::map<std::string, Kind, std::less<>>& kinds() {
  static std::map<std::string, Kind, std::less<>> m;
  return m;
}
std::mutex kindsMu;

std::optional<Kind> kindOf(std::string_view kind) {
  std::lock_guard lock(kindsMu);
  auto it = kinds().find(kind);
  if (it == kinds().end()) return std::nullopt;
  return it->second;
}

// The live, unconsumed action behind a link: id, kind and payload.
struct Action {
  std::string id, kind, payload;
};
std::optional<Action> liveAction(Handler& h, std::string_view token) {
  std::string payload;
  try {
    payload = auth::pmVerifySignedToken(h.cfg().SecretKey, token, h.clock());
  } catch (const auth::SignedLinkError&) {
    return std::nullopt;
  }
  if (payload.rfind("pa:", 0) != 0) return std::nullopt;
  Action a;
  a.id = store::NormalizeID(payload.substr(3));
  try {
    if (!h.DB->QueryRowNoRLS("SELECT kind, payload FROM pending_verified_actions WHERE id = $1::uuid AND consumed_at IS NULL "
                             "AND expires_at > $2",
                             {a.id, store::FormatTime(h.clock().Now())})
             .TryScan(a.kind, a.payload))
      return std::nullopt;
  } catch (const std::exception& e) {
    logging::Warn("pending action: read failed", {{"err", e.what()}});
    return std::nullopt;
  }
  return a;
}

void expired(http::Request& req, http::Response& res, int status = 200) {
  render(res, req, [&](html::Html& out) { html::VerifiedActionExpiredPage(out, req.ctx); });
  res.status = status;
}

}  // namespace

void registerPendingKind(std::string kind, PendingReleaser release, std::string confirmKey) {
  std::lock_guard lock(kindsMu);
  kinds()[std::move(kind)] = Kind{std::move(release), std::move(confirmKey)};
}

std::string pendingActionLink(const Handler& h, std::string_view actionID) {
  return "https://" + h.cfg().AppDomain + "/confirm/" +
         auth::pmSignedToken(h.cfg().SecretKey, "pa:" + std::string(actionID), kPendingActionSeconds, h.clock());
}

PendingCreated createPendingAction(Handler& h, const PendingActionRequest& r) {
  const std::string email(auth::trimSpace(unicodeLower(r.email)));
  if (email.empty() || email.find('@') == std::string::npos)
    throw std::runtime_error("createPendingAction: invalid verify email");
  const auto now = h.clock().Now();
  const std::string hourAgo = store::FormatTime(now - std::chrono::hours(1));
  std::int64_t forAddress = 0, forClient = 0;
  h.DB->QueryRowNoRLS(
          "SELECT (SELECT COUNT(*) FROM pending_verified_actions WHERE verify_email = $1 AND created_at > $2), "
          "(SELECT COUNT(*) FROM pending_verified_actions WHERE $3 <> '' AND created_ip = $3 AND created_at > $2)",
          {email, hourAgo, r.clientIP})
      .Scan(forAddress, forClient);
  if (forAddress >= kPendingPerAddress || (!r.clientIP.empty() && forClient >= kPendingPerClient)) {
    logging::Warn("createPendingAction: rate limited", {{"kind", r.kind}, {"email", maskEmail(email)}});
    return PendingCreated::Limited;
  }
  std::string id;
  try {
    h.DB->QueryRowNoRLS(
            "INSERT INTO pending_verified_actions (kind, verify_email, payload, created_ip, created_at, expires_at) "
            "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id::text",
            {r.kind, email, r.payload, r.clientIP.empty() ? std::optional<std::string>() : r.clientIP,
             store::FormatTime(now), store::FormatTime(now + std::chrono::seconds(kPendingActionSeconds))})
        .Scan(id);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("createPendingAction: insert: ") + e.what());
  }
  const std::string link = pendingActionLink(h, id);
  http::RequestContext ctx;
  ctx.locale = "en";
  std::string htmlBody = html::PendingActionEmailHTML(ctx, r.intro, link);
  std::string text = r.intro + "\n\n" + link + "\n\n" + i18n::Tf("en", "verify.email_expires", 1440) + "\n\n" +
                     i18n::T("en", "verify.email_ignore");
  auto sender = mailSender(h);
  if (!sender) {
    logging::Warn("createPendingAction: no mail transport, confirmation not sent", {{"kind", r.kind}});
    return PendingCreated::Created;
  }
  runtime::Go("createPendingAction: mail", [sender, email, subject = r.subject, htmlBody = std::move(htmlBody),
                                            text = std::move(text)] {
    try {
      sender->SendHTML(email, subject, htmlBody, text);
    } catch (const std::exception& e) {
      logging::Error("createPendingAction: send failed", {{"email", maskEmail(email)}, {"err", e.what()}});
    }
  });
  return PendingCreated::Created;
}

void UIVerifyActionConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("tok");
  auto a = liveAction(h, token);
  if (!a) return expired(req, res);
  auto k = kindOf(a->kind);
  const std::string key = k && !k->confirmKey.empty() ? k->confirmKey : "verify.confirm_generic";
  render(res, req, [&](html::Html& out) { html::VerifiedActionConfirmPage(out, req.ctx, key, token); });
}

void UIVerifyActionRelease(Handler& h, http::Request& req, http::Response& res) {
  auto a = liveAction(h, req.Param("tok"));
  if (!a) return expired(req, res);
  std::int64_t claimed = 0;
  try {
    claimed = h.DB->ExecNoRLS("UPDATE pending_verified_actions SET consumed_at = $2 WHERE id = $1::uuid AND consumed_at IS NULL",
                              {a->id, store::FormatTime(h.clock().Now())});
  } catch (const std::exception& e) {
    logging::Error("UIVerifyActionRelease: claim failed", {{"err", e.what()}});
    claimed = 0;
  }
  if (claimed != 1) return expired(req, res);
  auto k = kindOf(a->kind);
  auto fail = [&] {
    res.status = 500;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = i18n::T(req.ctx.locale, "verify.error_generic");
  };
  if (!k || !k->release) {
    logging::Error("UIVerifyActionRelease: no releaser", {{"kind", a->kind}});
    return fail();
  }
  try {
    k->release(h, req, res, a->payload);
  } catch (const std::exception& e) {
    logging::Error("UIVerifyActionRelease: releaser failed", {{"kind", a->kind}, {"err", e.what()}});
    res.Reset();
    fail();
  }
}

}  // namespace handler
