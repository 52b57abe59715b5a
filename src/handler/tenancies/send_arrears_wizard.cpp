// The send-arrears-notice wizard's page and post.
#include "handler/tenancies/send_arrears_wizard.h"

#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {

void UISendArrearsNoticeWizard(Handler& h, http::Request& req, http::Response& res) {
  html::SendArrearsNoticeWizardData d;
  try {
    for (auto& r : loadTenanciesInArrears(h, req.ctx.ownerID)) {
      d.Candidates.push_back({r.Tenancy.ID, std::move(r.PropertyAddress), std::move(r.AllTenantNames),
                              r.WeeklyRentCents, r.ArrearsCents, static_cast<int>(r.DaysInArrears)});
    }
  } catch (const std::exception& e) {
    logging::Error("UISendArrearsNoticeWizard: load", {{"err", e.what()}});
    return res.Redirect("/app/arrears?flashErr=flash.arrears_load_failed", 303);
  }
  if (d.Candidates.size() == 1)
    return res.Redirect("/app/tenancies/" + d.Candidates.front().TenancyID + "/arrears-notice", 303);
  d.AllCaughtUp = d.Candidates.empty();
  // Only our own message keys are shown (the parameter comes from outside).
  if (const std::string err = req.Query("flashErr"); err.starts_with("flash.") || err == "auth.session_expired")
    d.FlashErr = html::T(req.ctx, err);
  render(res, req, [&](html::Html& b) { html::SendArrearsNoticeWizardPage(b, req.ctx, d); });
}

void UISendArrearsNoticeWizardPick(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.FormValue("tenancy_id");
  if (!runtime::Valid(id)) return res.Redirect("/send-arrears-notice?flashErr=flash.select_tenancy", 303);
  std::vector<html::TenancyRow> rows;
  try {
    rows = loadActiveTenancyRows(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UISendArrearsNoticeWizardPick: load", {{"err", e.what()}});
    return res.Redirect("/send-arrears-notice?flashErr=flash.arrears_load_failed", 303);
  }
  // Ids are stored in lower case: one posted otherwise is not among the owner's.
  for (const auto& r : rows) {
    if (r.Tenancy.ID != id) continue;
    if (r.ArrearsCents <= 0) return res.Redirect("/app/tenancies/" + id + "?flash=flash.tenancy_caught_up", 303);
    return res.Redirect("/app/tenancies/" + id + "/arrears-notice", 303);
  }
  res.Redirect("/send-arrears-notice?flashErr=flash.tenancy_not_found", 303);
}

}  // namespace handler
