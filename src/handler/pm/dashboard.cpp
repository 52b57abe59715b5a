// The console home: the account's nudges, eight portfolio figures read by one statement, and the
// properties and tenancies in reach with their arrears from the shared loader, in one transaction.
#include "handler/pm/dashboard.h"

#include <chrono>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/pm/reach.h"
#include "jurisdiction/config.h"
#include "model/property.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/search_picker.h"
#include "tenancy/console_counts.h"

namespace handler {

html::PMDashData loadPMDashData(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  html::PMDashData d;
  try {
    // Whether a password is set is asked of the database; the hash itself is never read.
    bool noPassword = false, listed = false;
    if (h.DB->QueryRowNoRLS("SELECT (password_hash IS NULL OR password_hash = ''), pm_directory_listed FROM owners "
                            "WHERE id = $1::uuid",
                            {manager})
            .TryScan(noPassword, listed)) {
      d.NeedsPassword = noPassword;
      d.NotListedInDirectory = !listed;
    } else {
      d.NeedsPassword = true;
      d.NotListedInDirectory = true;
    }
  } catch (const std::exception& e) {
    logging::Warn("UIPMDashboard: account flags", {{"owner", manager}, {"err", e.what()}});
  }

  const jurisdiction::Config& rules = ownerJurisdiction(h, manager);
  const std::string today = rules.Now(h.clock()).DateText();
  const auto todayDate = rent::ParseDate(today);
  const std::string in30 = todayDate ? rent::FormatDate(*todayDate + std::chrono::days{30}) : today;
  const auto now = h.clock().Now();
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    q.QueryRow(
         "SELECT " + tenancy::landlordContactCountSQL(1) +
             ", "
             "(SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid AND listing_status = 'listed'), "
             "(SELECT COUNT(*) FROM owner_statements WHERE owner_id = $1::uuid AND status = 'draft'), "
             "(SELECT COALESCE(SUM(net_payout_cents), 0) FROM owner_statements WHERE owner_id = $1::uuid AND status = 'draft'), "
             "" +
             statements::trustHeldSQL(1) +
             ", "
             "(SELECT COUNT(*) FROM viewings WHERE owner_id = $1::uuid AND scheduled_at >= $4::timestamptz "
             "AND scheduled_at <= $5::timestamptz AND status IN ('scheduled', 'confirmed')), "
             "(SELECT COUNT(*) FROM pm_compliance_items WHERE owner_id = $1::uuid AND expiry_date >= $2::date "
             "AND expiry_date <= $3::date AND NOT checked), "
             "(SELECT COUNT(*) FROM pm_directory_leads WHERE pm_owner_id = $1::uuid AND contacted_at IS NULL "
             "AND created_at >= $6::timestamptz)",
         {manager, today, in30, now, now + std::chrono::days{7}, now - std::chrono::days{30}})
        .Scan(d.ContactsCount, d.VacanciesCount, d.DraftStatements, d.DraftPayoutCents, d.TotalTrustCents,
              d.UpcomingViewings, d.ExpiringCompliance, d.NewLeads);
    // The properties and tenancies in reach are counted by the read that works out the arrears of
    // those that may owe (from their kept figures where they hold), so the reach is read once.
    ManagedReachCounts reach;
    const ManagedTotals owed =
        managedTotals(readManagedArrears(q, h.clock(), manager, reach, {-1, false, false, true, true}));
    d.PropertiesCount = reach.Properties;
    d.TenanciesCount = reach.RunningTenancies;
    d.ArrearsCount = owed.InArrears + reach.KeptInArrears;
    d.ArrearsCents = owed.ArrearsCents + reach.KeptArrearsCents;
  });

  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // One more than a list holds tells the form to search instead.
      static const std::string sql = "SELECT p.id::text, " + model::StreetLabelSQL("p") +
                                     " || ', ' || p.city FROM properties p WHERE p.owner_id = $1::uuid "
                                     "AND p.archived_at IS NULL ORDER BY p.address_line1, p.id LIMIT $2";
      auto rows = q.Query(sql, {manager, html::kPickerListMax + 1});
      while (rows.Next()) {
        html::PMInviteProperty p;
        rows.Scan(p.ID, p.Address);
        p.ID = store::NormalizeID(p.ID);
        d.InviteProperties.push_back(std::move(p));
      }
    });
  } catch (const std::exception& e) {
    logging::Warn("UIPMDashboard: invitation properties", {{"owner", manager}, {"err", e.what()}});
    d.InviteProperties.clear();
  }
  if (d.InviteProperties.size() > static_cast<size_t>(html::kPickerListMax)) {
    d.InviteSearch = true;
    d.InviteProperties.clear();
  }
  return d;
}

void UIPMDashboard(Handler& h, http::Request& req, http::Response& res) {
  html::PMDashData d;
  try {
    d = loadPMDashData(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIPMDashboard", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::PMDashboard(b, req.ctx, d); });
}

}  // namespace handler
