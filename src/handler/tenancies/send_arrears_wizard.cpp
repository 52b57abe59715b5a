// The send-arrears-notice wizard's page and post.
#include "handler/tenancies/send_arrears_wizard.h"

#include <optional>

#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {

void UISendArrearsNoticeWizard(Handler& h, http::Request& req, http::Response& res) {
  html::SendArrearsNoticeWizardData d;
  d.List.Path = "/send-arrears-notice";
  try {
    // The page of the tenancies in arrears, by address.
    std::vector<html::TenancyRow> page =
        loadTenanciesInArrearsPage(h, req.ctx.ownerID, d.List, html::listPageNumber(req.Query("page")));
    if (d.List.Matched == 1 && page.size() == 1)
      return res.Redirect("/app/tenancies/" + page.front().Tenancy.ID + "/arrears-notice", 303);
    for (auto& r : page)
      d.Candidates.push_back({r.Tenancy.ID, std::move(r.PropertyAddress), std::move(r.AllTenantNames),
                              r.WeeklyRentCents, r.ArrearsCents, static_cast<int>(r.DaysInArrears)});
  } catch (const std::exception& e) {
    logging::Error("UISendArrearsNoticeWizard: load", {{"err", e.what()}});
    return res.Redirect("/app/arrears?flashErr=flash.arrears_load_failed", 303);
  }
  d.AllCaughtUp = d.Candidates.empty();
  // Only our own message keys are shown (the parameter comes from outside).
  if (const std::string err = req.Query("flashErr"); err.starts_with("flash.") || err == "auth.session_expired")
    d.FlashErr = html::T(req.ctx, err);
  render(res, req, [&](html::Html& b) { html::SendArrearsNoticeWizardPage(b, req.ctx, d); });
}

void UISendArrearsNoticeWizardPick(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.FormValue("tenancy_id");
  if (!runtime::Valid(id)) return res.Redirect("/send-arrears-notice?flashErr=flash.select_tenancy", 303);
  // The one tenancy's arrears: none when it is not the owner's current tenancy with rent. Ids are
  // stored in lower case: one posted otherwise is not among the owner's.
  if (id != store::NormalizeID(id)) return res.Redirect("/send-arrears-notice?flashErr=flash.tenancy_not_found", 303);
  std::optional<arrears::ArrearsResult> owed;
  try {
    owed = loadTenancyArrears(h, req.ctx.ownerID, id);
  } catch (const std::exception& e) {
    logging::Error("UISendArrearsNoticeWizardPick: load", {{"err", e.what()}});
    return res.Redirect("/send-arrears-notice?flashErr=flash.arrears_load_failed", 303);
  }
  if (!owed) return res.Redirect("/send-arrears-notice?flashErr=flash.tenancy_not_found", 303);
  if (owed->ArrearsCents <= 0) return res.Redirect("/app/tenancies/" + id + "?flash=flash.tenancy_caught_up", 303);
  res.Redirect("/app/tenancies/" + id + "/arrears-notice", 303);
}

}  // namespace handler
