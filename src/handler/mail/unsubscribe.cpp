// Recipient unsubscribe tokens, the mail footer and the /unsub/{token} pages.
#include "handler/mail/unsubscribe.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "auth/token.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"
#include "templates/mail/unsub.h"

namespace handler {
namespace {

// Part of the key derivation: changing this text, like changing the secret key, invalidates the
// links in mail already sent.
constexpr std::string_view kPurpose = ":recipient-unsubscribe";

std::string tokenKey(const Handler& h) {
  std::string material = h.cfg().SecretKey + std::string(kPurpose);
  // The digest is 32 raw bytes and may contain zeros, so the string below is built with an
  // explicit length.
  unsigned char digest[SHA256_DIGEST_LENGTH];
  runtime::Sha256(material, digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string supportEmail(const runtime::Config& cfg) {
  if (!cfg.SupportEmail.empty()) return cfg.SupportEmail;
  const std::string& from = cfg.SMTPFrom.empty() ? cfg.SMTPUser : cfg.SMTPFrom;
  size_t lt = from.rfind('<'), gt = from.rfind('>');
  std::string addr = lt != std::string::npos && gt > lt ? from.substr(lt + 1, gt - lt - 1) : from;
  return addr.find('@') == std::string::npos ? std::string() : addr;
}

void invalidLink(http::Response& res) { res.Error("invalid or expired link", 400); }

}  // namespace

std::string buildUnsubToken(const Handler& h, std::string_view ownerID, std::string_view recipient,
                            std::string_view kind, std::string_view value) {
  std::string payload =
      unicodeLower(recipient) + "|" + std::string(kind) + "|" + std::string(value) + "|" + std::string(ownerID);
  return auth::Base64URLRaw(payload) + "." + auth::Base64URLRaw(auth::HmacSHA256(tokenKey(h), payload));
}

std::optional<UnsubScope> verifyUnsubToken(const Handler& h, std::string_view token) {
  // The base64url alphabet has no dot, so the first one separates payload from MAC.
  size_t dot = token.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto payload = auth::DecodeBase64URLRaw(token.substr(0, dot));
  auto mac = auth::DecodeBase64URLRaw(token.substr(dot + 1));
  if (!payload || !mac) return std::nullopt;
  // The MAC is recomputed over the decoded payload before its fields are read. Lengths are
  // compared first because CRYPTO_memcmp reads the same number of bytes from both sides, in a time
  // that does not depend on where they differ.
  const std::string want = auth::HmacSHA256(tokenKey(h), *payload);
  if (mac->size() != want.size() || CRYPTO_memcmp(mac->data(), want.data(), want.size()) != 0) return std::nullopt;
  UnsubScope s;
  std::string* fields[] = {&s.Recipient, &s.Kind, &s.Value};
  size_t start = 0;
  for (std::string* f : fields) {
    size_t bar = payload->find('|', start);
    if (bar == std::string::npos) return std::nullopt;
    *f = payload->substr(start, bar - start);
    start = bar + 1;
  }
  s.OwnerID = payload->substr(start);
  return s;
}

std::string unsubURL(std::string_view publicBase, std::string_view token) {
  return std::string(publicBase) + "/unsub/" + std::string(token);
}

std::string appendUnsubFooter(std::string_view body, std::string_view link) {
  // Lower-casing byte by byte keeps the length, so an index found in this copy is also valid in
  // the original body, where the footer is inserted.
  std::string lower(body);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("</body>");
  if (at == std::string::npos) return std::string(body) + "\n\n--\nUnsubscribe: " + std::string(link);
  const std::string footer =
      "<hr style=\"margin-top:32px;border:none;border-top:1px solid #eee\"><p style=\"font-size:11px;color:#888;"
      "margin-top:16px\"><a href=\"" +
      std::string(link) + "\" style=\"color:#888\">Unsubscribe</a> from this category of emails.</p>";
  std::string out(body);
  out.insert(at, footer);
  return out;
}

// The value matters for a category alone. A category that is no longer in the list, or an unknown
// kind, gets the fallback text, so an old link still has a readable page.
std::string unsubDescKey(std::string_view kind, std::string_view value) {
  if (kind == "all") return "unsub.desc.all";
  if (kind == "tenancy") return "unsub.desc.tenancy";
  if (kind == "category")
    for (const NotificationCategory& c : notificationCategories())
      if (c.Key == value) return std::string(c.LabelKey);
  return "unsub.desc.category_fallback";
}

void UIUnsubscribePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string token(req.Param("token"));
  auto scope = verifyUnsubToken(h, token);
  if (!scope) return invalidLink(res);
  render(res, req, [&](html::Html& out) {
    html::UnsubConfirmPage(out, req.ctx, scope->Recipient, unsubDescKey(scope->Kind, scope->Value), token);
  });
}

// Verifies the token afresh and relies on nothing from the GET page, so a post without a prior
// visit works.
void UIUnsubscribeConfirm(Handler& h, http::Request& req, http::Response& res) {
  const std::string token(req.Param("token"));
  auto scope = verifyUnsubToken(h, token);
  if (!scope) return invalidLink(res);
  try {
    // A conflict with the same opt-out recorded before changes nothing.
    h.DB->WithAdmin([&](store::Querier& q) {
      // An empty value or owner is stored as NULL; an empty string would fail the uuid cast. The
      // recipient has no owner session, so the write runs in the admin scope.
      q.Exec(
          "INSERT INTO email_unsubscribes (recipient_email, scope_kind, scope_value, owner_id) "
          "VALUES ($1, $2, $3, $4::uuid) ON CONFLICT DO NOTHING",
          {scope->Recipient, scope->Kind, nullIfEmpty(scope->Value), nullIfEmpty(scope->OwnerID)});
    });
  } catch (const std::exception& e) {
    // Both log entries carry the masked address, keeping the recipient's full address out of the
    // log.
    logging::Error("UIUnsubscribeConfirm: insert failed",
                   {{"err", e.what()}, {"recipient_masked", maskEmail(scope->Recipient)}});
    return res.Error("server error", 500);
  }
  logging::Info("UIUnsubscribeConfirm: recorded",
                {{"recipient_masked", maskEmail(scope->Recipient)}, {"kind", scope->Kind}, {"value", scope->Value}});
  render(res, req, [&](html::Html& out) {
    html::UnsubDonePage(out, req.ctx, unsubDescKey(scope->Kind, scope->Value), supportEmail(h.cfg()));
  });
}

}  // namespace handler
