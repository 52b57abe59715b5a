// The agent workspace's read pages: dashboard, property page and the two queues. Each reads in one
// read-only operator-scope transaction (on SQLite a reader, never the writer) whose statements carry
// the delegation condition.

#include "handler/activity.h"
#include "handler/agent/agent.h"
#include "handler/agent/scope.h"
#include "handler/helpers.h"
#include "model/delegation.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/agent/agent.h"
#include "templates/list_pages.h"
#include "tenancy/current.h"

namespace handler {
namespace {

// Cuts a timestamp's text to its date: "2025-03-03 10:00:00" becomes "2025-03-03". An empty or
// shorter text comes back unchanged.
std::string dateOf(std::string s) {
  if (s.size() > 10) s.resize(10);
  return s;
}

// "Priority rank": urgent 1, high 2, normal 3, anything else 4.
constexpr std::string_view kPriorityRank =
    "CASE COALESCE(m.priority, 'normal') WHEN 'urgent' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 ELSE 4 END";

}  // namespace

// Reads one page of the agent's delegated properties inside the transaction, settles the page
// numbers there too, and renders after the transaction has ended.
void UIAgentDashboard(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  // Read once and bound as $2, so the current tenancy and the rent in force are judged on the same
  // day.
  const std::string today = accountToday(h, req.ctx);
  std::vector<html::AgentPropertyRow> rows;
  html::ListPageView v{.Path = "/app/agent/"};
  // The listed delegations: the page's are read in order from their index with the count of all,
  // then checked against the delegation condition and joined to their granting manager's account,
  // so the tenant, rent and job figures are read for them alone.
  const std::string listed = agentListedSQL();
  // Binds $1 the agent, $2 today, $3 the page size and $4 the offset. The inner select cuts the
  // page out of the kept list before the joins; the outer ORDER BY repeats the order because a
  // join promises none. The total is a column of each row, so a page without rows brings no total
  // with it.
  const std::string sql =
      "SELECT p.id::text, " + agentAddressSQL("p") +
      ", COALESCE(p.property_type, ''), p.bedrooms, COALESCE(g.full_name, g.email, ''), "
      "d.assigned_at::text, COALESCE((SELECT tn.full_name FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = "
      "t.owner_id WHERE t.property_id = p.id AND t.owner_id = p.owner_id AND " +
      tenancy::CurrentTenancySQL("t", 2) + " ORDER BY t.start_date DESC LIMIT 1), ''), " +
      rent::RentInForceColumnsSQL("rs") +
      ", (SELECT COUNT(*) FROM maintenance_requests m WHERE m.property_id = p.id AND m.owner_id = p.owner_id AND m.status NOT IN "
      "('completed', 'cancelled')), (SELECT COUNT(*)" +
      listed + ") FROM (SELECT k.delegation_id" + listed +
      " ORDER BY k.address_line1, k.city, k.property_id, k.delegation_id LIMIT $3 OFFSET $4) pg JOIN pm_property_agents d ON "
      "d.id = pg.delegation_id JOIN properties p ON p.id = d.property_id JOIN owners g ON g.id = d.granted_by " +
      rent::RentInForceJoinSQL("p.id", "p.owner_id", "$2::date", "rs") + " WHERE " +
      model::AgentDelegationSQL("d", "p", 1) + " ORDER BY p.address_line1, p.city, p.id, d.id";
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // One statement reads the page and the count of every listed delegation; a page past the
      // last is answered with the last, which takes a count first.
      auto read = [&](int page) {
        // Set before the query, because the offset bound below is worked out from `v`.
        v.Page = page;
        auto rs = q.Query(sql, {agent, today, v.PageSize, html::listPageOffset(v)});
        while (rs.Next()) {
          html::AgentPropertyRow r;
          std::int64_t open = 0;
          // The targets follow the select list's order, so a column added to one must be added to
          // the other at the same place. Each row writes the same total into v.All.
          rs.Scan(r.ID, r.Address, r.PropertyType, r.Bedrooms, r.PMName, r.AssignedAt, r.TenantName, r.WeeklyRentCents,
                  r.RentCentsPerPeriod, r.PaymentFrequency, open, v.All);
          r.ID = store::NormalizeID(r.ID);
          r.AssignedAt = dateOf(r.AssignedAt);
          r.ActiveMaintenance = static_cast<int>(open);
          rows.push_back(std::move(r));
        }
      };
      const int asked = html::listPageNumber(req.Query("page"));
      read(asked);
      // An empty page past the first may only mean that the number was too high. With 54
      // delegations and 50 to a page, page 9 reads nothing, the count gives 54, the page becomes 2
      // and the second read returns the last 4 rows.
      if (rows.empty() && asked > 1) {
        q.QueryRow("SELECT COUNT(*)" + listed, {agent}).Scan(v.All);
        v.Matched = v.All;
        html::listPagesFor(v, asked);
        // With no listed delegations there is no last page to read, and the empty list is
        // rendered.
        if (v.All > 0) read(v.Page);
      }
      // The dashboard has no filter, so the matched number is the total.
      v.Matched = v.All;
      html::listPagesFor(v, v.Page);
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentDashboard: query", {{"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AgentDashboardPage(b, req.ctx, rows, v); });
}

// One check through the delegation decides whether the page exists for this agent; the tenants,
// jobs and inspections are read after it in the same transaction.
void UIAgentPropertyDetail(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // A malformed id is answered like an unknown one and does not reach the ::uuid casts, where it
  // could end as a database error.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw), agent = agentID(req);
  const std::string today = accountToday(h, req.ctx);
  html::AgentPropertyDetailData d;
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The manager's name, email and phone come from the account that granted the delegation
      // (d.granted_by), not from the property's owner.
      found = q.QueryRow("SELECT " + agentAddressSQL("p") +
                             ", COALESCE(p.property_type, ''), p.bedrooms, p.bathrooms, "
                             "COALESCE(g.full_name, g.email, ''), COALESCE(g.email, ''), COALESCE(g.phone, '') "
                             "FROM pm_property_agents d JOIN properties p ON p.id = d.property_id "
                             "JOIN owners g ON g.id = d.granted_by WHERE p.id = $2::uuid AND " +
                             model::AgentDelegationSQL("d", "p", 1) + " LIMIT 1",
                         {agent, id})
                  .TryScan(d.Address, d.PropertyType, d.Bedrooms, d.Bathrooms, d.PMName, d.PMEmail, d.PMPhone);
      // Leaves only the transaction's function; the 404 is sent after it, the same for a property
      // that does not exist and for one not delegated.
      if (!found) return;
      // The statements below read the property that the check above found through the delegation;
      // each still names the property's owner.
      auto tenants = q.Query(
          "SELECT COALESCE(tn.full_name, ''), COALESCE(tn.email, ''), COALESCE(tn.phone, ''), t.start_date::text, "
          "COALESCE(t.end_date::text, ''), " +
              rent::RentInForceColumnsSQL("rs") +
              " FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id "
              "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id " +
              rent::RentInForceJoinSQL("p.id", "p.owner_id", "GREATEST($2::date, t.start_date)", "rs") +
              " WHERE p.id = $1::uuid AND " + tenancy::CurrentTenancySQL("t", 2) +
              " ORDER BY t.start_date DESC LIMIT 3",
          {id, today});
      // The rent of each tenancy is the one in force on the later of today and its start: for a
      // start of 2024-06-01 read on 2025-03-03 that is 2025-03-03. For a start after today it is
      // the start date.
      while (tenants.Next()) {
        html::AgentTenantInfo t;
        tenants.Scan(t.Name, t.Email, t.Phone, t.LeaseStart, t.LeaseEnd, t.WeeklyRentCents, t.RentCentsPerPeriod,
                     t.PaymentFrequency);
        t.LeaseStart = dateOf(t.LeaseStart);
        t.LeaseEnd = dateOf(t.LeaseEnd);
        d.Tenants.push_back(std::move(t));
      }
      // Urgent work comes first and, within a priority, the newest; the limit of 10 is applied
      // after that order, so it is the least pressing jobs that fall off.
      auto jobs = q.Query(
          "SELECT m.title, m.status, COALESCE(m.priority, 'normal'), m.created_at::text FROM properties p JOIN "
          "maintenance_requests m ON m.property_id = p.id AND m.owner_id = p.owner_id WHERE p.id = $1::uuid AND "
          "m.status NOT IN ('completed', 'cancelled') ORDER BY " +
              std::string(kPriorityRank) + ", m.created_at DESC LIMIT 10",
          {id});
      while (jobs.Next()) {
        html::AgentMaintenanceItem m;
        jobs.Scan(m.Title, m.Status, m.Priority, m.CreatedAt);
        m.CreatedAt = dateOf(m.CreatedAt);
        d.Maintenance.push_back(std::move(m));
      }
      // Inspections without a date sort after the dated ones, so they fill the three places only
      // when dated ones do not.
      auto insp = q.Query(
          "SELECT COALESCE(i.inspection_date::text, ''), COALESCE(i.inspection_type, ''), COALESCE(i.overall_notes, '') "
          "FROM properties p JOIN inspections i ON i.property_id = p.id AND i.owner_id = p.owner_id WHERE p.id = "
          "$1::uuid ORDER BY i.inspection_date DESC NULLS LAST, i.created_at DESC LIMIT 3",
          {id});
      while (insp.Next()) {
        html::AgentInspectionSummary s;
        // Condition receives the inspection's overall notes, the third column.
        insp.Scan(s.Date, s.Type, s.Condition);
        d.Inspections.push_back(std::move(s));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentPropertyDetail: query", {{"prop", id}, {"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::AgentPropertyDetailPage(b, req.ctx, d); });
}

// Lists up to 200 open jobs over the agent's delegated properties, with no paging. The order ends
// in m.id, so jobs of equal priority and creation time keep a fixed order between loads.
void UIAgentMaintenanceQueue(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  std::vector<html::AgentMaintenanceQueueItem> items;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rs = q.Query(
          "SELECT m.id::text, p.id::text, " + agentAddressSQL("p") +
              ", m.title, m.status, COALESCE(m.priority, 'normal'), m.created_at::text FROM pm_property_agents d "
              "JOIN properties p ON p.id = d.property_id JOIN maintenance_requests m ON m.property_id = p.id AND "
              "m.owner_id = p.owner_id WHERE " +
              model::AgentDelegationSQL("d", "p", 1) + " AND m.status NOT IN ('completed', 'cancelled') ORDER BY " +
              std::string(kPriorityRank) + ", m.created_at DESC, m.id LIMIT 200",
          {agent});
      while (rs.Next()) {
        html::AgentMaintenanceQueueItem it;
        rs.Scan(it.ID, it.PropertyID, it.PropertyAddress, it.Title, it.Status, it.Priority, it.CreatedAt);
        // Ids are normalised on the way out, so the page gets them in one form whatever case the
        // database returned.
        it.ID = store::NormalizeID(it.ID);
        it.PropertyID = store::NormalizeID(it.PropertyID);
        it.CreatedAt = dateOf(it.CreatedAt);
        items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIAgentMaintenanceQueue: query", {{"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AgentMaintenanceQueuePage(b, req.ctx, items); });
}

// Counts first, then fixes the page number, then reads that page. The kept list's order (date,
// address line, inspection id) and kOrder must stay the same, or a page's rows would be shown in
// another order than the one that chose them.
void UIAgentInspectionQueue(Handler& h, http::Request& req, http::Response& res) {
  const std::string agent = agentID(req);
  std::vector<html::AgentInspectionQueueItem> items;
  html::ListPageView v{.Path = "/app/agent/inspections"};
  // The inspections of the agent's listed delegations, kept in the list's order: the page's keys
  // are an index range of the agent, and only their inspections are read whole, each checked
  // against the delegation condition.
  constexpr std::string_view kOrder = " ORDER BY i.inspection_date DESC NULLS LAST, p.address_line1, i.id";
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The count comes from the kept list alone, the same rows that the page's inner select
      // walks.
      q.QueryRow(agentInspectionCountSQL(), {agent}).Scan(v.Matched);
      v.All = v.Matched;
      // Must run before the offset is taken: with 52 inspections and 50 to a page, a request for
      // page 9 becomes page 2 with offset 50, instead of reading past the end.
      html::listPagesFor(v, html::listPageNumber(req.Query("page")));
      // Nothing to list: the second query is skipped and the page is rendered with no items.
      if (v.Matched == 0) return;
      auto rs = q.Query(
          "SELECT i.id::text, p.id::text, " + agentAddressSQL("p") +
              ", COALESCE(i.inspection_date::text, ''), COALESCE(i.inspection_type, ''), COALESCE(i.overall_notes, ''), "
              "COALESCE(i.status, 'scheduled') FROM (SELECT l.inspection_id, l.delegation_id FROM "
              "agent_listed_inspections l WHERE l.agent_owner_id = $1::uuid ORDER BY l.inspection_date DESC NULLS "
              "LAST, l.address_line1, l.inspection_id LIMIT $2 OFFSET $3) pg JOIN inspections i ON i.id = "
              "pg.inspection_id JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id JOIN "
              "pm_property_agents d ON d.id = pg.delegation_id WHERE " +
              model::AgentDelegationSQL("d", "p", 1) + std::string(kOrder),
          {agent, v.PageSize, html::listPageOffset(v)});
      while (rs.Next()) {
        html::AgentInspectionQueueItem it;
        rs.Scan(it.ID, it.PropertyID, it.PropertyAddress, it.Date, it.Type, it.Notes, it.Status);
        it.ID = store::NormalizeID(it.ID);
        it.PropertyID = store::NormalizeID(it.PropertyID);
        it.Date = dateOf(it.Date);
        items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    // Any failure inside the transaction ends here: the detail goes to the log, and the reader
    // gets a general 500.
    logging::Error("UIAgentInspectionQueue: query", {{"agent", agent}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::AgentInspectionQueuePage(b, req.ctx, items, v); });
}

}  // namespace handler
