// The account holder's deletion request from the settings page's danger zone: one transaction
// marks the account, switches its second factor off, stores the keyed digest of its address, ends
// every session of the account and takes its properties off the public listings; its bank
// connections are then removed in the background. The data itself goes 30 days later, with the
// daily purge (account_purge.cpp).
#include <string>

#include "auth/cookies.h"
#include "auth/token.h"
#include "handler/banking/bank_pages.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/settings/settings.h"
#include "i18n/i18n.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The settings page again, with an error above the tabs (the answer to the post itself).
void settingsWithError(Handler& h, http::Request& req, http::Response& res, std::string_view key) {
  html::SettingsData d;
  try {
    d = loadSettingsData(h, req, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UISettingsDeleteAccount: owner read", {{"owner_id", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Error = i18n::T(req.ctx.locale, key);
  render(res, req, [&](html::Html& out) { html::SettingsPage(out, req.ctx, d); });
}

}  // namespace

std::string emailHMAC(std::string_view secretKey, std::string_view email) {
  if (email.empty()) return "";
  return hex(auth::HmacSHA256(std::string(secretKey) + ":email-hmac", unicodeLower(email)));
}

void UISettingsDeleteAccount(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  if (model::TrimSpace(req.PostForm().Get("confirm")) != "DELETE")
    return settingsWithError(h, req, res, "flash.must_type_delete");

  const runtime::TimePoint now = h.clock().Now();
  bool marked = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::optional<std::string> email;
      q.QueryRow("SELECT email FROM owners WHERE id = $1::uuid", {q.OwnerID()}).Scan(email);
      const std::string digest = emailHMAC(h.cfg().SecretKey, email.value_or(""));
      // The raised generation ends every session of the account, in every browser.
      marked = q.Exec(
                   "UPDATE owners SET deletion_requested_at = $1, totp_enabled = false, totp_secret = NULL, "
                   "email_hmac = $2, session_generation = session_generation + 1, updated_at = $1 WHERE id = $3::uuid",
                   {now, digest, q.OwnerID()}) == 1;
      if (!marked) return;
      q.Exec(
          "UPDATE properties SET listing_status = 'unlisted', updated_at = $1 "
          "WHERE owner_id = $2::uuid AND listing_status <> 'unlisted'",
          {now, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UISettingsDeleteAccount: update owner", {{"owner_id", owner}, {"err", e.what()}});
    marked = false;
  }
  if (!marked) return settingsWithError(h, req, res, "flash.could_not_schedule_deletion");

  runtime::Go("deleteBankConnections", [&h, owner] { deleteBankConnections(h, owner); });
  logging::Info("UISettingsDeleteAccount: account deletion requested", {{"owner_id", owner}});
  // tb_session host-only and on every domain it may have been written on.
  auth::ClearEverywhere(res, req, auth::kSessionCookie, h.cfg().AppDomain);
  res.Redirect("/login?flash=flash.account_deletion_scheduled", 303);
}

}  // namespace handler
