// The applicant's consent page and its post: both flags saved together, one log row per flag that
// changed, read and written in one transaction.
#include "handler/portals/applicant_credit.h"

#include "handler/helpers.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/portals/applicant_credit.h"

namespace handler {
namespace {

// Shows an applicant's two consent flags and saves changes to them. The page reads the flags with
// this query; the post reads them again with the same query inside its transaction, overwrites
// both, and logs those that differ from the stored values. The post answers with a redirect back
// to the page, carrying a flash key that tells success from failure.
const char* kFlagsSQL =
    "SELECT CASE WHEN consent_credit_check THEN 1 ELSE 0 END, CASE WHEN consent_background_check THEN 1 ELSE 0 END "
    "FROM tenant_profiles WHERE id = $1";

}  // namespace

void UIApplicantCreditPage(Handler& h, http::Request& req, http::Response& res) {
  html::ApplicantCreditData d;
  // Zero means not given, so a failed read still renders the page, with both boxes shown as not
  // consented.
  int credit = 0, background = 0;
  try {
    // The query turns each flag into 1 or 0, which is why integers are scanned here and compared
    // with zero below.
    h.DB->QueryRowNoRLS(kFlagsSQL, {store::Arg(req.ctx.profileID)}).TryScan(credit, background);
  } catch (const std::exception& e) {
    logging::Warn("consent page: flags not read", {{"profile", req.ctx.profileID}, {"err", e.what()}});
  }
  d.ConsentCreditCheck = credit != 0;
  d.ConsentBackgroundCheck = background != 0;
  d.Flash = req.Query("flash");
  res.headers.Set("Cache-Control", "no-store");
  render(res, req, [&](html::Html& out) { html::ApplicantCreditPage(out, req.ctx, d); });
}

void UIApplicantConsentUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string profile = req.ctx.profileID;
  // A browser leaves an unticked checkbox out of the form, so a missing field counts as consent
  // withdrawn. Any value other than "1" does too.
  const bool credit = req.PostForm().Get("consent_credit_check") == "1";
  const bool background = req.PostForm().Get("consent_background_check") == "1";
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  // Taken once, so two log rows from one save carry the same time.
  const auto now = h.clock().Now();
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The stored flags are read in the saving transaction (the row locked on PostgreSQL), so two
      // saves at once cannot both log the same change.
      int wasCredit = 0, wasBackground = 0;
      q.QueryRow(std::string(kFlagsSQL) + " FOR UPDATE", {store::Arg(profile)}).TryScan(wasCredit, wasBackground);
      // Must come after the read above, which would otherwise return the new values and nothing
      // would be logged. It writes both flags even when neither changed.
      q.Exec("UPDATE tenant_profiles SET consent_credit_check = $2, consent_background_check = $3 WHERE id = $1",
             {store::Arg(profile), store::Arg(credit), store::Arg(background)});
      auto log = [&](const char* type, bool given) {
        q.Exec(
            "INSERT INTO applicant_consent_log (id, tenant_profile_id, consent_type, consented, ip_address, created_at) "
            "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6)",
            {store::Arg(runtime::New()), store::Arg(profile), store::Arg(type), store::Arg(given), store::Arg(ip),
             store::Arg(now)});
      };
      // With 1 and 0 stored and both boxes ticked, credit is equal and skipped, while background
      // differs and gets one row with consented true.
      if (credit != (wasCredit != 0)) log("credit_check", credit);
      if (background != (wasBackground != 0)) log("background_check", background);
    });
  } catch (const std::exception& e) {
    logging::Error("consent update failed", {{"profile", profile}, {"err", e.what()}});
    return uiRedirect(res, req, "/apply/credit?flash=flash.could_not_save");
  }
  logging::Info("consent updated", {{"profile", profile}, {"credit", credit}, {"background", background}});
  uiRedirect(res, req, "/apply/credit?flash=flash.consent_saved");
}

}  // namespace handler
