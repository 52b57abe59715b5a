// The applicant portal's invitation links.
#include "handler/portals/apply_invite.h"

#include <fmt/format.h>

#include "auth/signed_link.h"
#include "auth/stored_secrets.h"
#include "auth/token.h"
#include "handler/mail/mail.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

namespace {

// Records the invitation's row once: a link already recorded is only read, so a page that shows
// the link on every load writes (and waits for the database's writer) only the first time. Two
// first loads at once both insert, and the conflict keeps the first row.
void recordInviteRef(Handler& h, const std::string& tokenHash, std::string_view tenantEmail,
                     std::string_view tenantName, std::string_view landlordEmail, std::string_view landlordName) {
  int seen = 0;
  if (h.DB->QueryRowNoRLS("SELECT 1 FROM invite_refs WHERE token = $1", {tokenHash}).TryScan(seen)) return;
  h.DB->ExecNoRLS(
      "INSERT INTO invite_refs (token, tenant_email, tenant_name, landlord_email, landlord_name) "
      "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (token) DO NOTHING",
      {tokenHash, tenantEmail, tenantName, landlordEmail, landlordName});
}

}  // namespace

std::string buildApplyInviteURL(Handler& h, std::string_view tenantEmail, std::string_view tenantName,
                                std::string_view landlordEmail, std::string_view landlordName) {
  const runtime::Config& cfg = h.cfg();
  if (cfg.IsSelfHosted() || cfg.AppDomain.empty()) return "";
  const std::string mac =
      auth::HmacSHA256(cfg.SecretKey, "apply-invite:" + unicodeLower(tenantEmail) + ":" + unicodeLower(landlordEmail));
  std::string token;
  for (size_t i = 0; i < 16 && i < mac.size(); ++i) token += fmt::format("{:02x}", static_cast<unsigned char>(mac[i]));
  try {
    recordInviteRef(h, auth::ShareTokenHash(token), tenantEmail, tenantName, landlordEmail, landlordName);
  } catch (const std::exception& e) {
    logging::Warn("buildApplyInviteURL: record", {{"err", e.what()}});
  }
  return fmt::format("https://apply.{}/apply/i/{}", cfg.AppDomain, token);
}

std::string buildRegisterURL(Handler& h, std::string_view email, std::string_view name) {
  const runtime::Config& cfg = h.cfg();
  if (cfg.IsSelfHosted() || cfg.AppDomain.empty()) return "";
  const std::string token = auth::InviteRefToken(email, email, cfg.SecretKey);
  try {
    recordInviteRef(h, auth::ShareTokenHash(token), email, name, email, name);
  } catch (const std::exception& e) {
    logging::Warn("buildRegisterURL: record", {{"err", e.what()}});
  }
  return fmt::format("https://{}/register/r/{}", cfg.AppDomain, token);
}

bool applicantProfileExists(Handler& h, std::string_view email) {
  long long n = 0;
  try {
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM tenant_profiles WHERE lower(email) = lower($1)", {email}).Scan(n);
  } catch (const std::exception& e) {
    logging::Warn("applicantProfileExists", {{"err", e.what()}});
    return false;
  }
  return n > 0;
}

}  // namespace handler
