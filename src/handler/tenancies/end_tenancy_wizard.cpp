// The end-tenancy picker's page and post.
#include "handler/tenancies/end_tenancy_wizard.h"

#include <optional>
#include <string>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"

namespace handler {

namespace {

constexpr std::string_view kActiveForEnd =
    " FROM tenancies t WHERE t.owner_id = $1::uuid AND (t.end_date IS NULL OR t.end_date > $2::date)";

}  // namespace

std::vector<html::EndTenancyCandidate> loadActiveTenanciesForEnd(Handler& h, std::string_view ownerID,
                                                                 std::int64_t limit) {
  const std::string today = ownerToday(h, ownerID);
  std::vector<html::EndTenancyCandidate> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT t.id::text, p.address_line1 || ', ' || p.city, tn.full_name, t.start_date::text, "
        "COALESCE(t.end_date::text, ''), t.tenancy_type FROM tenancies t "
        "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
        "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
        "WHERE t.owner_id = $1::uuid AND (t.end_date IS NULL OR t.end_date > $2::date) "
        "ORDER BY t.start_date DESC, t.id" +
            (limit > 0 ? " LIMIT " + std::to_string(limit) : std::string()),
        {q.OwnerID(), today});
    while (rows.Next()) {
      html::EndTenancyCandidate c;
      rows.Scan(c.TenancyID, c.PropertyAddress, c.TenantName, c.StartDate, c.EndDate, c.TenancyType);
      out.push_back(std::move(c));
    }
  });
  return out;
}

void UIEndTenancyWizard(Handler& h, http::Request& req, http::Response& res) {
  html::EndTenancyWizardData d;
  try {
    // One row past what a list of rows offers: a longer list becomes a search, with the count.
    d.Candidates = loadActiveTenanciesForEnd(h, req.ctx.ownerID, html::kPickerListMax + 1);
    if (static_cast<long>(d.Candidates.size()) > html::kPickerListMax) {
      d.Candidates.clear();
      d.TenancySearch = true;
      const std::string today = ownerToday(h, req.ctx.ownerID);
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        long long n = 0;
        q.QueryRow("SELECT COUNT(*)" + std::string(kActiveForEnd), {q.OwnerID(), today}).Scan(n);
        d.Count = static_cast<long>(n);
      });
    }
  } catch (const std::exception& e) {
    logging::Error("UIEndTenancyWizard: load", {{"err", e.what()}});
    // The list shows only its flash parameter.
    return res.Redirect("/app/tenancies?flash=ERR:flash.tenancies_load_failed", 303);
  }
  if (d.Candidates.size() == 1)
    return res.Redirect("/app/tenancies/" + d.Candidates.front().TenancyID + "/end-of-tenancy", 303);
  d.NothingToEnd = d.Candidates.empty() && !d.TenancySearch;
  std::string flashErr = req.Query("flashErr");
  // Only our own message keys are shown (the parameter comes from outside).
  if (flashErr.starts_with("flash.") || flashErr == "auth.session_expired") d.FlashErr = html::T(req.ctx, flashErr);
  render(res, req, [&](html::Html& b) { html::EndTenancyWizardPage(b, req.ctx, d); });
}

void UIEndTenancyWizardPick(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.FormValue("tenancy_id");
  if (!runtime::Valid(raw)) return res.Redirect("/end-tenancy?flashErr=flash.select_tenancy", 303);
  const std::string id = store::NormalizeID(raw);
  std::optional<std::string> end;
  try {
    bool found = false;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow("SELECT end_date::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                         {id, q.OwnerID()})
                  .TryScan(end);
    });
    if (!found) return res.Redirect("/end-tenancy?flashErr=flash.tenancy_not_found", 303);
  } catch (const std::exception& e) {
    logging::Warn("UIEndTenancyWizardPick: lookup", {{"err", e.what()}});
    return res.Redirect("/end-tenancy?flashErr=flash.tenancy_not_found", 303);
  }
  if (end && *end < ownerToday(h, req.ctx.ownerID))
    return res.Redirect("/app/tenancies/" + id + "?flash=flash.tenancy_already_ended", 303);
  res.Redirect("/app/tenancies/" + id + "/end-of-tenancy", 303);
}

}  // namespace handler
