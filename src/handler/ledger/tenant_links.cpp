// The tenant's receipt preference and payment notice links, their pages, and the payment notice.
#include "handler/ledger/tenant_links.h"

#include <openssl/crypto.h>

#include <fmt/format.h>

#include "auth/token.h"
#include "handler/alert.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/portals/apply_invite.h"
#include "http/linkparams.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "pdf/letter.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/ledger/receipt.h"

namespace handler {
namespace {

constexpr std::string_view kReceiptPrefPurpose = "receipt-pref:";
constexpr std::string_view kPaymentUnsubPurpose = "payment-unsub:";

std::string token32(std::string_view secretKey, std::string_view message) {
  const std::string mac = auth::HmacSHA256(secretKey, message);
  std::string hex;
  hex.reserve(32);
  for (size_t i = 0; i < 16; ++i) hex += fmt::format("{:02x}", static_cast<unsigned char>(mac[i]));
  return hex;
}

bool sameToken(std::string_view given, std::string_view want) {
  return given.size() == want.size() && CRYPTO_memcmp(given.data(), want.data(), want.size()) == 0;
}

// A link's values: from the packed segment {token} when it unpacks, else from the query (a page) or the
// form fields then the query (a post).
struct LinkValues {
  std::string tid, email, action, token;
};
LinkValues linkValues(const http::Request& req, bool post) {
  LinkValues v;
  const std::string p = req.Param("token");
  if (!p.empty())
    if (auto packed = http::unpackLinkParams(p)) {
      auto first = [&](const char* k) {
        auto it = packed->find(k);
        return it == packed->end() || it->second.empty() ? std::string() : it->second.front();
      };
      return {first("tid"), first("email"), first("action"), first("token")};
    }
  auto get = [&](const char* k) { return post ? req.FormValue(k) : req.Query(k); };
  return {get("tid"), get("email"), get("action"), get("token")};
}

bool knownAction(std::string_view a) { return a == "receive" || a == "do_not_receive"; }

// The checks both receipt-preference handlers share; the refusal text, or empty when valid.
std::string refusePref(const Handler& h, const LinkValues& v, std::string_view missing) {
  if (v.tid.empty() || v.email.empty() || v.token.empty()) return std::string(missing);
  if (!knownAction(v.action)) return "Invalid action";
  if (!runtime::Valid(v.tid) || !sameToken(v.token, receiptPrefToken(h, v.tid, v.email, v.action)))
    return "Invalid link";
  return "";
}

bool validPaymentLink(const Handler& h, const LinkValues& v) {
  if (v.tid.empty() || v.email.empty() || v.token.empty() || !runtime::Valid(v.tid)) return false;
  return sameToken(v.token, paymentUnsubToken(v.tid, v.email, h.cfg().SecretKey));
}

}  // namespace

std::string receiptPrefToken(const Handler& h, std::string_view tenancyID, std::string_view email,
                             std::string_view action) {
  return token32(h.cfg().SecretKey, fmt::format("{}{}:{}:{}", kReceiptPrefPurpose, tenancyID, email, action));
}

std::string buildReceiptUnsubURL(const Handler& h, std::string_view tenancyID, std::string_view email,
                                 std::string_view action) {
  const std::string base = h.cfg().PublicBase();
  if (base.empty()) return "";
  const http::LinkParams values{{"action", {std::string(action)}},
                                {"email", {std::string(email)}},
                                {"tid", {std::string(tenancyID)}},
                                {"token", {receiptPrefToken(h, tenancyID, email, action)}}};
  return base + "/receipt-pref/" + http::packLinkParams(values);
}

std::string paymentUnsubToken(std::string_view tenancyID, std::string_view email, std::string_view secretKey) {
  return token32(secretKey, fmt::format("{}{}:{}", kPaymentUnsubPurpose, tenancyID, email));
}

std::string paymentUnsubURL(const Handler& h, std::string_view tenancyID, std::string_view email) {
  const std::string base = h.cfg().PublicBase();
  if (base.empty()) return "";
  const http::LinkParams values{{"email", {std::string(email)}},
                                {"tid", {std::string(tenancyID)}},
                                {"token", {paymentUnsubToken(tenancyID, email, h.cfg().SecretKey)}}};
  return base + "/payment-notifications/unsubscribe/" + http::packLinkParams(values);
}

void UIReceiptPrefConfirm(Handler& h, http::Request& req, http::Response& res) {
  const LinkValues v = linkValues(req, false);
  if (std::string refusal = refusePref(h, v, "Invalid link"); !refusal.empty()) return res.Error(refusal, 400);
  const bool stop = v.action == "do_not_receive";
  const html::ReceiptPrefConfirmData d{stop ? "receipt.pref.stop_headline" : "receipt.pref.receive_headline",
                                       stop ? "receipt.pref.stop_body" : "receipt.pref.receive_body",
                                       stop ? "receipt.pref.stop_btn" : "receipt.pref.receive_btn",
                                       v.tid,
                                       v.email,
                                       v.action,
                                       v.token};
  render(res, req, [&](html::Html& out) { html::ReceiptPrefConfirmPage(out, req.ctx, d); });
}

void UIReceiptPrefApply(Handler& h, http::Request& req, http::Response& res) {
  const LinkValues v = linkValues(req, true);
  if (std::string refusal = refusePref(h, v, "Invalid request"); !refusal.empty()) return res.Error(refusal, 400);
  const std::string tid = store::NormalizeID(v.tid);
  std::int64_t changed = 0;
  try {
    // No owner signs in here: the signed link is the authority, for its one tenancy only, and only
    // while the address still belongs to one of that tenancy's tenants.
    h.DB->WithAdmin([&](store::Querier& q) {
      changed = q.Exec(
          "UPDATE tenancies SET tenant_receipt_pref = $2, tenant_receipt_pref_set_at = $3, "
          "tenant_receipt_pref_set_by = 'unsubscribe_link' WHERE id = $1::uuid AND EXISTS (SELECT 1 FROM "
          "tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
          "WHERE tt.tenancy_id = tenancies.id AND tt.owner_id = tenancies.owner_id AND lower(n.email) = lower($4))",
          {tid, v.action, h.clock().Now(), v.email});
    });
  } catch (const std::exception& e) {
    logging::Error("UIReceiptPrefApply: update failed", {{"err", e.what()}, {"tenancy", tid}});
    return res.Error("server error", 500);
  }
  if (changed == 0) return res.Error("This link no longer applies to this tenancy.", 400);
  logging::Info("UIReceiptPrefApply: updated",
                {{"tenancy", tid}, {"pref", v.action}, {"recipient_masked", maskEmail(v.email)}});
  const std::string key = v.action == "receive" ? "receipt.pref.confirm_receive" : "receipt.pref.confirm_stop";
  render(res, req, [&](html::Html& out) { html::ReceiptPrefUpdatedPage(out, req.ctx, key); });
}

void UIPaymentUnsubscribePage(Handler& h, http::Request& req, http::Response& res) {
  if (!validPaymentLink(h, linkValues(req, false))) return res.Error("Invalid unsubscribe link", 400);
  render(res, req, [&](html::Html& out) { html::PaymentUnsubConfirmPage(out, req.ctx); });
}

void UIPaymentNotificationUnsubscribe(Handler& h, http::Request& req, http::Response& res) {
  const LinkValues v = linkValues(req, true);
  if (!validPaymentLink(h, v)) return res.Error("Invalid unsubscribe link", 400);
  const std::string tid = store::NormalizeID(v.tid);
  try {
    // A repeated post meets the unique pair and leaves the one row.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO payment_notification_optouts (id, tenancy_id, tenant_email, opted_out_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4) ON CONFLICT (tenancy_id, tenant_email) DO NOTHING",
          {runtime::New(), tid, v.email, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPaymentNotificationUnsubscribe: insert failed", {{"err", e.what()}, {"tenancy", tid}});
    return res.Error("server error", 500);
  }
  logging::Info("UIPaymentNotificationUnsubscribe: recorded",
                {{"tenancy", tid}, {"recipient_masked", maskEmail(v.email)}});
  render(res, req, [&](html::Html& out) { html::PaymentUnsubDonePage(out, req.ctx); });
}

std::string paymentNoticeNeeds(const runtime::Config& cfg) {
  if (cfg.SMTPHost.empty()) return "ll.tenancies.payment_notif_needs_mail";
  // Every notice carries its opt-out link, which must open from the tenant's machine.
  if (cfg.PublicBase().empty()) return "ll.tenancies.payment_notif_needs_public_url";
  return {};
}

void SendPaymentNotification(Handler& h, const std::string& ownerID, const std::string& tenancyID, std::int64_t cents,
                             const std::string& locale) {
  const runtime::Config& cfg = h.cfg();
  if (!paymentNoticeNeeds(cfg).empty() || cents <= 0 || !runtime::Valid(tenancyID)) return;
  const std::string tid = store::NormalizeID(tenancyID);
  bool enabled = false;
  std::string email, name, address, ownerName, ownerEmail, accountType;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT t.payment_notifications_enabled, COALESCE(tn.email, ''), COALESCE(tn.full_name, ''), "
           "p.address_line1 || ', ' || COALESCE(p.city, ''), COALESCE(o.full_name, ''), o.email, "
           "COALESCE(o.account_type, 'landlord') FROM tenancies t "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "JOIN owners o ON o.id = t.owner_id "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {tid, q.OwnerID()})
          .Scan(enabled, email, name, address, ownerName, ownerEmail, accountType);
    });
  } catch (const std::exception& e) {
    if (!dynamic_cast<const store::NotFound*>(&e))
      logging::Warn("SendPaymentNotification: read", {{"tenancy", tid}, {"err", e.what()}});
    return;
  }
  if (!enabled || email.empty()) return;
  long long optedOut = 0;
  try {
    h.DB->QueryRowNoRLS(
            "SELECT COUNT(*) FROM payment_notification_optouts WHERE tenancy_id = $1::uuid AND tenant_email = $2",
            {tid, email})
        .Scan(optedOut);
  } catch (const std::exception& e) {
    logging::Warn("SendPaymentNotification: opt-out read", {{"tenancy", tid}, {"err", e.what()}});
  }
  if (optedOut > 0) return;
  // Every notice carries its opt-out link, which must open from the tenant's machine.
  const std::string unsub = paymentUnsubURL(h, tid, email);
  if (unsub.empty()) {
    logging::Warn("SendPaymentNotification: no public base URL; payment notice not sent", {{"tenancy", tid}});
    return;
  }
  const std::string amount = pdf::centsStr(cents);
  std::string invite;
  if (accountType != "pm" && !applicantProfileExists(h, email))
    invite = buildApplyInviteURL(h, email, name, ownerEmail, ownerName);
  const std::string subject = i18n::Tf(locale, "payment.notify.email.subject", amount, address);
  const std::string domain = html::settings().PublicSiteDomain;
  html::Html body;
  html::PaymentNotifyEmailHTML(body, locale,
                               {name, amount, address, ownerName, invite, unsub,
                                domain.empty() ? "" : "https://" + domain});
  std::string text = fmt::format(
      "{}\n\nYour rent payment of {} for the property at {} has been received. Thank you.\n\nKind regards,\n{}",
      mailer::greeting(i18n::T(locale, "payment.notify.email.dear"), name), amount, address, ownerName);
  if (!invite.empty()) text += "\n\n" + i18n::T(locale, "payment.notify.email.apply_cta") + ": " + invite;
  text += "\n\nUnsubscribe: " + unsub;
  try {
    auto sender = mailSender(h, "payment_notice");
    if (!sender) throw mailer::SendError("mailer: no mail transport configured");
    sender->SendHTMLWithLogo(email, subject, body.str(), text, logoPNG().value_or(""), unsub);
  } catch (const std::exception& e) {
    logging::Error("SendPaymentNotification: send failed", {{"tenancy", tid}, {"err", e.what()}});
    return;
  }
  logging::Info("SendPaymentNotification: sent",
                {{"tenancy", tid}, {"email_masked", maskEmail(email)}, {"amount", amount}});
}

}  // namespace handler
