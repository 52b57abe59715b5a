// The tenant account offered in an inspection results mail.
#include "handler/inspections/tenant_signup.h"

#include <nlohmann/json.hpp>

#include "auth/input_rules.h"
#include "handler/helpers.h"
#include "handler/mail/mail.h"
#include "handler/portals/applicant_auth.h"
#include "handler/public/pending_actions.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/pending_actions.h"

namespace handler {
namespace {

// Runs in two stages. The profile is found or inserted through tx; everything that needs the
// committed row, and the page itself, waits in the returned callback. Unusable input is either
// thrown or answered with a 400 and an empty callback, so nothing follows it.
PendingAfterCommit releaseInspectionTenantSignup(Handler& h, store::Querier& tx, http::Request& req,
                                                 http::Response& res, const std::string& payload) {
  nlohmann::json p;
  try {
    p = nlohmann::json::parse(payload);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("inspection_tenant_signup: unmarshal: ") + e.what());
  }
  // These keys are the ones createInspectionSignupAction writes; a key missing from the payload
  // reads as an empty string. An empty tenancy is accepted and only means that no tenant row is
  // linked later.
  const std::string email = auth::normalizeEmail(p.value("email", ""));
  const std::string inspection = p.value("inspection_id", ""), tenancy = p.value("tenancy_id", "");
  if (email.empty() || inspection.empty()) {
    res.status = 400;
    res.headers.Set("Content-Type", "text/plain; charset=utf-8");
    res.body = "missing email or inspection";
    return {};
  }
  // Compared in lower case, so a profile stored with capitals is still found. With several matches
  // the oldest wins, which keeps the choice stable between calls.
  std::string profile;
  const bool existing =
      tx.QueryRow("SELECT id::text FROM tenant_profiles WHERE lower(email) = $1 ORDER BY created_at LIMIT 1", {email})
          .TryScan(profile);
  // An existing profile is left as it is: neither its name nor its verification time is
  // overwritten. A new one starts out verified, with the clock's present time.
  if (!existing) {
    try {
      tx.QueryRow(
            "INSERT INTO tenant_profiles (email, full_name, email_verified_at) VALUES ($1, $2, $3) "
            "RETURNING id::text",
            {email, p.value("full_name", ""), store::FormatTime(h.clock().Now())})
          .Scan(profile);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("inspection_tenant_signup: insert profile: ") + e.what());
    }
  }
  // After the commit: the links to the profile and the set-password mail, then the page.
  return [&h, existing, email, profile, tenancy, inspection](http::Request& req, http::Response& res) {
    // The strings are captured by value because the locals are gone when this runs; only h is held
    // by reference and must outlive the callback.
    if (!existing)
      logging::Info("inspection_tenant_signup: new applicant",
                    {{"profile", profile}, {"email", maskEmail(email)}, {"inspection", inspection}});
    // Goes through h.DB and not tx, so it would not see the new profile before the commit. It logs
    // its own failures, which is why no try surrounds it here.
    linkProfileToInspectionTenancy(h, profile, tenancy, email);
    // The address is confirmed: the invitations sent to it are its own now.
    try {
      linkInviteRefs(h, profile, email);
    } catch (const std::exception& e) {
      logging::Error("inspection_tenant_signup: link invitations", {{"err", e.what()}, {"profile", profile}});
    }
    // Stays false when the send throws and also when it returns anything but Sent. Either way the
    // page is still rendered and is told the outcome, together with the forgot-password address.
    bool mailed = false;
    try {
      mailed = sendApplicantPasswordResetEmail(h, profile, email) == ApplicantResetMail::Sent;
    } catch (const std::exception& e) {
      logging::Error(existing ? "inspection_tenant_signup: reset existing" : "inspection_tenant_signup: reset new",
                     {{"err", e.what()}, {"profile", profile}});
    }
    const std::string forgot = "https://apply." + h.cfg().AppDomain + "/apply/forgot-password";
    render(res, req, [&](html::Html& out) {
      html::VerifiedActionSpinupSentPage(out, req.ctx, existing, email, "tenant", mailed, forgot);
    });
  };
}

}  // namespace

// A blank address counts as having a profile, while a failed read counts as having none.
bool tenantHasProfile(Handler& h, std::string_view email) {
  if (auth::trimSpace(email).empty()) return true;
  std::int64_t n = 0;
  try {
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM tenant_profiles WHERE lower(email) = $1",
                        {std::string(auth::trimSpace(unicodeLower(email)))})
        .Scan(n);
  } catch (const std::exception& e) {
    logging::Warn("tenantHasProfile: read failed", {{"err", e.what()}});
    return false;
  }
  return n > 0;
}

std::string createInspectionSignupAction(Handler& h, std::string_view email, std::string_view name,
                                         std::string_view inspectionID, std::string_view tenancyID) {
  // The names must match those read in releaseInspectionTenantSignup, and "tenancy_id" is also
  // searched for as text by the query below.
  const nlohmann::json payload = {{"inspection_id", std::string(inspectionID)},
                                  {"tenancy_id", std::string(tenancyID)},
                                  {"email", std::string(email)},
                                  {"full_name", std::string(name)}};
  // The newest live offer to the address for this tenancy: each mail about it (the results, a
  // sign-off request) carries the one offer, and only the inspection mail carries it.
  auto live = [&]() -> std::string {
    // The LIKE pattern relies on dump() writing compact JSON with no space after the colon.
    // Tenancy "t1" gives %"tenancy_id":"t1"%, and the closing quote keeps it from matching "t12".
    // Changing how the payload is serialised would stop live offers from being found.
    std::string id;
    if (!h.DB->QueryRowNoRLS(
                 "SELECT id::text FROM pending_verified_actions WHERE verify_email = $1 AND kind = $2 AND "
                 "consumed_at IS NULL AND expires_at > $3 AND payload LIKE $4 ORDER BY created_at DESC LIMIT 1",
                 {auth::normalizeEmail(email), std::string(kInspectionSignupKind), store::FormatTime(h.clock().Now()),
                  "%\"tenancy_id\":" + nlohmann::json(std::string(tenancyID)).dump() + "%"})
             .TryScan(id))
      return "";
    return id;
  };
  try {
    std::string id = live();
    // A reused offer keeps its stored payload: a second mail for the same tenancy but another
    // inspection gets the first link, and the new inspection id and name are not saved.
    if (id.empty()) {
      // The link travels in the caller's own mail, as the last field says, so the caller must
      // place the returned address there.
      PendingActionRequest r{std::string(kInspectionSignupKind),
                             std::string(email),
                             "",
                             payload.dump(),
                             "Create your free TallowBrook tenant account",
                             "Create your free TallowBrook account so you can view all your inspections in one place.",
                             std::string(name),
                             PendingActionRequest::Mail::CallerCarriesLink};
      if (createPendingAction(h, r, &id) != PendingCreated::Created) return "";
    }
    return pendingActionLink(h, id);
  } catch (const std::exception& e) {
    // An empty result means no offer could be made, whether the lookup, the creation or the link
    // failed.
    logging::Warn("createInspectionSignupAction: failed", {{"err", e.what()}});
    return "";
  }
}

void linkProfileToInspectionTenancy(Handler& h, std::string_view profileID, std::string_view tenancyID,
                                    std::string_view email) {
  // Without a tenancy there is nothing to narrow the update to, and no row is touched.
  if (tenancyID.empty()) return;
  try {
    // Only tenants of this tenancy with the same address and no profile yet are changed, so a
    // second run is harmless and an earlier link is never replaced. The address is compared with
    // lower(email) as given, so it must arrive in lower case.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE tenants SET tenant_profile_id = $1::uuid WHERE lower(email) = $3 AND tenant_profile_id IS NULL AND "
          "id IN (SELECT tenant_id FROM tenancy_tenants WHERE tenancy_id = $2::uuid)",
          {std::string(profileID), std::string(tenancyID), std::string(email)});
    });
  } catch (const std::exception& e) {
    logging::Warn("linkProfileToInspectionTenancy: failed", {{"err", e.what()}});
  }
}

// Ties the kind stored by createInspectionSignupAction to its release function; this has to run
// before such an offer is confirmed.
void registerInspectionTenantSignup() {
  registerPendingKind(std::string(kInspectionSignupKind),
                      {releaseInspectionTenantSignup, "inspect.signup.confirm_blurb", "inspect.signup.confirm_title"});
}

}  // namespace handler
