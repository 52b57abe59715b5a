// Maintenance jobs of the properties within the manager's reach; a cost is read by the house money
// reader and written only to a job within that reach.
#include "handler/pm/maintenance.h"

#include "handler/helpers.h"
#include "handler/pm/reach.h"
#include "model/money.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/pm/maintenance.h"

namespace handler {
namespace {

constexpr std::string_view kNotFound = "404 page not found";
constexpr std::int64_t kMaxCostCents = 99999999;  // $999,999.99

}  // namespace

void UIPMMaintenanceList(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const bool showAll = req.Query("all") == "1";
  std::string contact = req.Query("contact");
  contact = runtime::Valid(contact) ? store::NormalizeID(contact) : std::string();
  std::vector<html::PMMaintRow> rows;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string sql =
          "SELECT m.id::text, m.title, COALESCE(m.priority, 'normal'), COALESCE(m.status, 'reported'), "
          "COALESCE(m.estimated_cost_cents, 0), COALESCE(m.actual_cost_cents, 0), COALESCE(m.due_date::text, ''), p.id::text, "
          "p.address_line1 || COALESCE(', ' || p.city, ''), COALESCE(lc.id::text, ''), COALESCE(lc.name, '') "
          "FROM maintenance_requests m JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
          "LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid WHERE " +
          pmReachSQL("p", 1);
      std::vector<store::Arg> args{manager};
      if (!showAll) sql += " AND COALESCE(m.status, 'reported') NOT IN ('completed', 'cancelled')";
      if (!contact.empty()) {
        args.emplace_back(contact);
        sql += " AND lc.id = $2::uuid";
      }
      sql += " ORDER BY CASE m.priority WHEN 'urgent' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 WHEN 'low' THEN 4 ELSE 5 END, "
             "CASE m.status WHEN 'reported' THEN 1 WHEN 'assigned' THEN 2 WHEN 'in_progress' THEN 3 WHEN 'completed' THEN 4 "
             "WHEN 'cancelled' THEN 5 ELSE 6 END, m.created_at DESC, m.id";
      auto qrows = q.Query(sql, args);
      while (qrows.Next()) {
        html::PMMaintRow r;
        qrows.Scan(r.ID, r.Title, r.Priority, r.Status, r.EstimatedCostCents, r.ActualCostCents, r.DueDate, r.PropertyID,
                   r.PropertyAddress, r.LandlordContactID, r.LandlordContactName);
        r.ID = store::NormalizeID(r.ID);
        r.PropertyID = store::NormalizeID(r.PropertyID);
        if (!r.LandlordContactID.empty()) r.LandlordContactID = store::NormalizeID(r.LandlordContactID);
        rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMMaintenanceList", {{"owner", manager}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::PMMaintenancePage(b, req.ctx, rows, req.Query("flash"), showAll); });
}

void UIPMMaintenanceCost(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  // The whole text must read as money; a bad amount never replaces a stored cost.
  auto cents = model::ParseMoneyCents(req.FormValue("actual_cost"));
  if (!cents || *cents < 0 || *cents > kMaxCostCents)
    return uiRedirect(res, req, "/app/pm/maintenance?flash=ERR:pm.maintenance.err_cost");
  const bool done = req.FormValue("mark_done") == "1";
  enum class Outcome { Saved, NotFound, Cancelled } outcome = Outcome::Saved;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const std::string inReach = "EXISTS (SELECT 1 FROM properties p WHERE p.id = m.property_id AND p.owner_id = m.owner_id AND " +
                                  pmReachSQL("p", 2) + ")";
      std::string status;
      if (!q.QueryRow("SELECT COALESCE(m.status, 'reported') FROM maintenance_requests m WHERE m.id = $1::uuid AND " + inReach,
                      {id, manager})
               .TryScan(status)) {
        outcome = Outcome::NotFound;
        return;
      }
      if (done && status == "cancelled") {
        outcome = Outcome::Cancelled;
        return;
      }
      const auto now = h.clock().Now();
      std::int64_t changed =
          done ? q.Exec("UPDATE maintenance_requests AS m SET actual_cost_cents = $3, status = 'completed', completed_at = $4, "
                        "updated_at = $4 WHERE m.id = $1::uuid AND " + inReach,
                        {id, manager, *cents, now})
               : q.Exec("UPDATE maintenance_requests AS m SET actual_cost_cents = $3, updated_at = $4 WHERE m.id = $1::uuid AND " +
                            inReach,
                        {id, manager, *cents, now});
      if (changed == 0) outcome = Outcome::NotFound;
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMMaintenanceCost", {{"id", id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == Outcome::NotFound) return res.Error(kNotFound, 404);
  if (outcome == Outcome::Cancelled)
    return uiRedirect(res, req, "/app/pm/maintenance?flash=ERR:pm.maintenance.err_cancelled");
  uiRedirect(res, req, "/app/pm/maintenance?flash=flash.saved");
}

}  // namespace handler
