// Maintenance jobs of the properties within the manager's reach; a cost is read by the house money
// reader and written only to a job within that reach.
#include "handler/pm/maintenance.h"

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/pm/reach.h"
#include "jurisdiction/config.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/pm/maintenance.h"
#include "templates/pm/statements.h"

namespace handler {
namespace {

constexpr std::int64_t kMaxCostCents = 99999999;  // $999,999.99

}  // namespace

namespace {

// The maintenance list; with a refused cost, the field's message (422).
void showMaintenance(Handler& h, http::Request& req, http::Response& res, const std::string& error = "") {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const bool showAll = req.Query("all") == "1";
  std::string contact = req.Query("contact");
  // A contact that is not UUID text is dropped and the list is shown unfiltered; passed on, it
  // would fail the ::uuid cast in the statement.
  contact = runtime::Valid(contact) ? store::NormalizeID(contact) : std::string();
  std::vector<html::PMMaintRow> rows;
  try {
    // Jobs of assigned properties belong to other owners, so this read is not confined to the
    // manager's rows. The conditions on $1 in the statement do that, and must remain in both
    // halves.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The jobs are read from the manager's own jobs and from the jobs of the properties assigned to
      // the manager (less those of the manager's own properties in reach, read already): each half
      // an index range of its jobs, rather than every property in reach looked up first.
      std::vector<store::Arg> args{manager};
      // The same filter text goes into both halves of the UNION. $2 then appears twice but needs
      // one argument. A job without a status counts as "reported" and so as open.
      std::string filter;
      if (!showAll) filter += " AND COALESCE(m.status, 'reported') NOT IN ('completed', 'cancelled')";
      if (!contact.empty()) {
        args.emplace_back(contact);
        filter += " AND lc.id = $2::uuid";
      }
      // Both halves must yield the same columns in the same order, so they share this text. The
      // aliases are what the outer SELECT and ORDER BY refer to.
      const std::string columns =
          "SELECT m.id::text AS id, m.title, COALESCE(m.priority, 'normal') AS priority, COALESCE(m.status, 'reported') AS status, "
          "COALESCE(m.estimated_cost_cents, 0) AS estimated, COALESCE(m.actual_cost_cents, 0) AS actual, "
          "COALESCE(m.due_date::text, '') AS due, p.id::text AS property_id, p.address_line1 || COALESCE(', ' || p.city, '') AS address, "
          "COALESCE(lc.id::text, '') AS contact_id, COALESCE(lc.name, '') AS contact_name, "
          "CASE m.priority WHEN 'urgent' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 WHEN 'low' THEN 4 ELSE 5 END AS priority_rank, "
          "CASE m.status WHEN 'reported' THEN 1 WHEN 'assigned' THEN 2 WHEN 'in_progress' THEN 3 WHEN 'completed' THEN 4 "
          "WHEN 'cancelled' THEN 5 ELSE 6 END AS status_rank, m.created_at AS created_at ";
      // A job counts only if its property has the same owner as the job. The landlord contact is
      // joined only when it is the manager's own, so a job without one shows no contact, and the
      // contact filter leaves it out.
      const std::string jobs =
          " JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id LEFT JOIN landlord_contacts lc ON "
          "lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid ";
      // The manager's own property is in reach when it has a landlord contact or is flagged as
      // managed. UNION ALL does not remove duplicates, so the second half excludes this same
      // condition; otherwise a job whose property meets it and is also assigned would be listed
      // twice.
      const std::string own = "p.owner_id = $1::uuid AND (p.landlord_contact_id IS NOT NULL OR p.is_pm_managed)";
      // The outer SELECT lets the rows be sorted by the two ranks without returning them. Priority
      // goes before status: with all jobs shown, an urgent completed one stands above a high one
      // that was just reported. The id settles ties, so the order does not shift between loads.
      const std::string sql =
          "SELECT id, title, priority, status, estimated, actual, due, property_id, address, contact_id, contact_name FROM (" +
          columns + "FROM maintenance_requests m" + jobs + "WHERE m.owner_id = $1::uuid AND " + own + filter +
          " UNION ALL " + columns +
          "FROM pm_property_assignments reach_a JOIN maintenance_requests m ON m.property_id = reach_a.property_id" +
          jobs + "WHERE " + pmOpenAssignmentSQL(1) + " AND NOT (" + own + ")" + filter +
          ") jobs ORDER BY priority_rank, status_rank, created_at DESC, id";
      auto qrows = q.Query(sql, args);
      while (qrows.Next()) {
        html::PMMaintRow r;
        // Takes the columns of the outer SELECT in their order; the ranks and created_at are not
        // among them.
        qrows.Scan(r.ID, r.Title, r.Priority, r.Status, r.EstimatedCostCents, r.ActualCostCents, r.DueDate,
                   r.PropertyID, r.PropertyAddress, r.LandlordContactID, r.LandlordContactName);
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
  // Set only once the list has been loaded, so a database failure still answers 500 and not 422.
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) {
    // A refused cost takes the place of the flash from the address and uses the same "ERR:" form,
    // so the page has one way of showing messages.
    html::PMMaintenancePage(b, req.ctx, rows, error.empty() ? req.Query("flash") : "ERR:" + error, showAll);
  });
}

}  // namespace

void UIPMMaintenanceList(Handler& h, http::Request& req, http::Response& res) { showMaintenance(h, req, res); }

void UIPMMaintenanceCost(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  // The whole text must read as money; a bad amount never replaces a stored cost.
  input::Form in(req);
  const auto cents = in.Money({"actual_cost", "Actual cost", 30}, 0, kMaxCostCents);
  // An amount left out is refused like an unreadable one. Zero is within the range and accepted,
  // and is not the same as no amount.
  if (in.refusal() || !cents) return showMaintenance(h, req, res, html::T(req.ctx, "pm.maintenance.err_cost"));
  const bool done = req.FormValue("mark_done") == "1";
  // The callback only records what happened. The answer is written after the database call has
  // ended.
  enum class Outcome { Saved, NotFound, Cancelled } outcome = Outcome::Saved;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The reach test is kept as one text so that the read and both updates apply the same rule.
      // It refers to the job as m and to the manager as $2, so each statement using it must name
      // the table m and pass the manager second.
      const std::string inReach =
          "EXISTS (SELECT 1 FROM properties p WHERE p.id = m.property_id AND p.owner_id = m.owner_id AND " +
          pmReachEachSQL("p", 2) + ")";
      std::string status;
      if (!q.QueryRow("SELECT COALESCE(m.status, 'reported') FROM maintenance_requests m WHERE m.id = $1::uuid AND " +
                          inReach,
                      {id, manager})
               .TryScan(status)) {
        outcome = Outcome::NotFound;
        return;
      }
      // A cancelled job is not turned into a completed one, and in that case its cost is not saved
      // either. Without mark_done a cancelled job can still take a cost.
      if (done && status == "cancelled") {
        outcome = Outcome::Cancelled;
        return;
      }
      const auto now = h.clock().Now();
      // With mark_done the cost, the status and the completion time change in one statement, so a
      // job is never completed without its time. Otherwise the status and completed_at are left as
      // they are.
      std::int64_t changed =
          done
              ? q.Exec(
                    "UPDATE maintenance_requests AS m SET actual_cost_cents = $3, status = 'completed', completed_at = $4, "
                    "updated_at = $4 WHERE m.id = $1::uuid AND " +
                        inReach,
                    {id, manager, *cents, now})
              : q.Exec(
                    "UPDATE maintenance_requests AS m SET actual_cost_cents = $3, updated_at = $4 WHERE m.id = $1::uuid AND " +
                        inReach,
                    {id, manager, *cents, now});
      // The update tests the reach again. If the job was deleted or left the manager's reach after
      // the read, no row changes and the answer is the same 404.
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

void UIPMMaintenanceBill(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), manager = store::NormalizeID(req.ctx.ownerID);
  html::PMMaintenanceBillData d;
  d.MaintenanceID = id;
  std::string contact, property;
  bool found = false;
  try {
    // The job within the manager's reach, with the manager's own landlord contact of its property.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The landlord contact is read only if it is the manager's own. The stored cost goes into
      // the page data, while the amount billed comes from the form.
      found =
          q.QueryRow(
               "SELECT m.title, COALESCE(m.actual_cost_cents, 0), p.id::text, p.address_line1 || COALESCE(', ' || p.city, ''), "
               "COALESCE(lc.id::text, ''), COALESCE(lc.name, '') FROM maintenance_requests m JOIN properties p ON "
               "p.id = m.property_id AND p.owner_id = m.owner_id LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id "
               "AND lc.owner_id = $2::uuid WHERE m.id = $1::uuid AND " +
                   pmReachEachSQL("p", 2),
               {id, manager})
              .TryScan(d.MaintenanceTitle, d.ActualCostCents, property, d.PropertyAddress, contact, d.LandlordName);
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMMaintenanceBill load", {{"id", id}, {"err", e.what()}});
  }
  // A failed load leaves found false and is answered like a job out of reach.
  if (!found) return res.Error(kNotFound, 404);
  property = store::NormalizeID(property);
  // Empty means that the property has no landlord contact of this manager. The page then offers no
  // statements, and a post ends as not found.
  contact = contact.empty() ? contact : store::NormalizeID(contact);
  // The lists are cleared first, so a run always fills them from nothing.
  auto loadCandidates = [&] {
    d.DraftStatements.clear();
    d.BilledStatementID.clear();
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      std::optional<std::string> billed;
      // A job not billed yet has no line, which is normal here: the result is not checked and
      // billed stays empty.
      q.QueryRow(
           "SELECT l.statement_id::text FROM owner_statement_lines l WHERE l.maintenance_request_id = $1::uuid AND l.owner_id = $2::uuid",
           {id, manager})
          .TryScan(billed);
      if (billed) d.BilledStatementID = store::NormalizeID(*billed);
      // This comes after the billed lookup, so a job that is already on a statement is shown as
      // such even if its property has no contact any more.
      if (contact.empty()) return;
      // Only drafts of the job's own landlord are offered, latest period first. The post checks
      // both conditions again, since the form's value need not come from this list.
      auto rows = q.Query(
          "SELECT s.id::text, c.name, s.period_start::text, s.period_end::text FROM owner_statements s JOIN "
          "landlord_contacts c ON c.id = s.landlord_contact_id AND c.owner_id = s.owner_id WHERE s.owner_id = $1::uuid "
          "AND s.landlord_contact_id = $2::uuid AND s.status = 'draft' ORDER BY s.period_start DESC, s.id",
          {manager, contact});
      while (rows.Next()) {
        html::OwnerStatement s;
        rows.Scan(s.ID, s.LandlordName, s.PeriodStart, s.PeriodEnd);
        s.ID = store::NormalizeID(s.ID);
        s.PeriodStart = s.PeriodStart.substr(0, 10);
        s.PeriodEnd = s.PeriodEnd.substr(0, 10);
        d.DraftStatements.push_back(std::move(s));
      }
    });
  };
  // Both the GET and the refused posts end here. If the statements cannot be loaded, the page is
  // still shown with its message, and the failure is logged.
  auto page = [&](std::string err) {
    try {
      loadCandidates();
    } catch (const std::exception& e) {
      logging::Warn("UIPMMaintenanceBill: statements", {{"id", id}, {"err", e.what()}});
    }
    d.ErrMsg = std::move(err);
    render(res, req, [&](html::Html& b) { html::PMMaintenanceBillPage(b, req.ctx, d); });
  };
  if (req.method == "GET") return page("");

  input::Form in(req);
  // A missing statement id becomes the empty string and is reported further down together with a
  // missing description.
  const std::string stmt = in.ID({"statement_id", "Statement", 36}).value_or("");
  const std::string description = model::TrimSpace(in.Text({"description", "Description", 300}));
  const auto cents = in.Money({"amount_dollars", "Amount", 30}, 0, kMaxCostCents);
  // Set before the checks because page() does not touch the status; the refusals below thus go out
  // as 422 without saying so one by one.
  res.status = 422;  // until the bill is added
  // A refused amount gets the page's translated message; other fields show the message of the
  // check itself.
  if (in.refusal())
    return page(in.refusal()->field == "amount_dollars" ? html::T(req.ctx, "pm.maint.err_amount")
                                                        : in.refusal()->message);
  if (stmt.empty() || description.empty()) return page(html::T(req.ctx, "pm.maint.err_required_fields"));
  if (!cents) return page(html::T(req.ctx, "pm.maint.err_amount"));
  res.status = 200;
  // The line is dated in the manager's own zone. At 20:00 UTC on 31 March it is already 1 April in
  // New Zealand, which puts the line in another month.
  const std::string today = ownerJurisdiction(h, manager).Now(h.clock()).DateText();
  enum class Outcome { Added, NotFound, NotDraft, Billed } outcome = Outcome::Added;
  std::string billedOn;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      std::string status, stmtContact;
      // The statement must belong to the manager and to the same landlord contact as the job's
      // property, so a job is not charged to another landlord. An empty contact is tested first
      // and skips the query.
      if (contact.empty() ||
          !q.QueryRow(
                "SELECT status, landlord_contact_id::text FROM owner_statements WHERE id = $1::uuid AND owner_id = $2::uuid",
                {stmt, manager})
               .TryScan(status, stmtContact) ||
          store::NormalizeID(stmtContact) != contact) {
        outcome = Outcome::NotFound;
        return;
      }
      // The page offered drafts only, but the statement may have left that state since the page
      // was loaded.
      if (status != "draft") {
        outcome = Outcome::NotDraft;
        return;
      }
      std::string name, start;
      // A job can be billed once. If it already has a line, the landlord's name and the
      // statement's month are kept for the message, so the manager can find it.
      if (q.QueryRow(
               "SELECT c.name, s.period_start::text FROM owner_statement_lines l JOIN owner_statements s ON s.id = l.statement_id "
               "AND s.owner_id = l.owner_id JOIN landlord_contacts c ON c.id = s.landlord_contact_id AND c.owner_id = s.owner_id "
               "WHERE l.maintenance_request_id = $1::uuid AND l.owner_id = $2::uuid",
               {id, manager})
              .TryScan(name, start)) {
        outcome = Outcome::Billed;
        billedOn = name + " - " + html::stmtMonth(start.substr(0, 10));
        return;
      }
      // The job's cost leaves the landlord's money in trust with its line.
      statements::NewLine l;
      l.Type = "maintenance";
      l.Description = description;
      l.PropertyID = property;
      l.MaintenanceRequestID = id;
      // The line is negative because it reduces what the landlord is owed: a bill of $120.50 is
      // read as 12050 cents and stored as -12050.
      l.AmountCents = -*cents;
      l.LineDate = today;
      statements::addStatementLine(q, manager, stmt, contact, l);
      // The totals are worked out after the line is added and in the same call, so they include
      // it, and a failure in either step is handled as one failed bill.
      statements::recalcStatementTotals(q, manager, stmt);
    });
  } catch (const store::UniqueViolation&) {
    // Two posts for the same job can both pass the check above; the one that then breaks a unique
    // rule ends here. billedOn is still empty, as the other statement was not read.
    outcome = Outcome::Billed;
  } catch (const std::exception& e) {
    logging::Error("UIPMMaintenanceBill post", {{"stmt", stmt}, {"err", e.what()}});
    return page(html::T(req.ctx, "pm.maint.err_line_item"));
  }
  switch (outcome) {
    case Outcome::NotFound: return res.Error(kNotFound, 404);
    case Outcome::NotDraft: return page(html::T(req.ctx, "pm.maint.err_line_item"));
    case Outcome::Billed:
      // The message names the landlord and month when the earlier line was found by the check.
      // After a unique violation there is no name, so the general wording is used.
      return page(billedOn.empty() ? html::T(req.ctx, "pm.maint.err_billed_other")
                                   : html::Tf(req.ctx, "pm.maint.err_billed", billedOn));
    case Outcome::Added: break;
  }
  // Leads to the statement the line was added to, at its lines, where the new entry and the totals
  // can be checked.
  uiRedirect(res, req, "/app/pm/statements/" + stmt + "?flash=pm.statements.flash_line_added#lines");
}

}  // namespace handler
