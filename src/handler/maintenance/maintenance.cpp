// The maintenance pages and posts.
#include "handler/maintenance/maintenance.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "handler/accounting_sync.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/maintenance/tradie_quotes.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenant_portal/maintenance.h"
#include "handler/tradie_notifier.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"

namespace handler {

// Read by position: scanMaintenance and scanListRow name their targets in this same order, so a
// column added or moved here has to change in both. The query must alias the table as m. Ids and
// the due date are cast to text because the model holds them as strings.
const std::string_view kMaintenanceColumns =
    "m.id::text, m.owner_id::text, m.property_id::text, m.tenancy_id::text, m.assigned_tradie_id::text, m.title, "
    "m.description, m.priority, m.status, m.due_date::text, m.completed_at, m.estimated_cost_cents, "
    "m.actual_cost_cents, m.notes, m.created_at, m.updated_at";

// Expects a row that selects exactly kMaintenanceColumns; list rows with display columns go
// through scanListRow.
void scanMaintenance(store::Row& row, model::MaintenanceRequest& r) {
  row.Scan(r.ID, r.OwnerID, r.PropertyID, r.TenancyID, r.AssignedTradieID, r.Title, r.Description, r.Priority, r.Status,
           r.DueDate, r.CompletedAt, r.EstimatedCostCents, r.ActualCostCents, r.Notes, r.CreatedAt, r.UpdatedAt);
}

namespace {

constexpr std::string_view kList = "/app/maintenance";
// Rows shown per list page. The query reads one more to learn whether an older page exists.
constexpr size_t kPageSize = 100;
constexpr std::string_view kSaveFailed = "Could not save the maintenance request. Please try again.";
constexpr std::string_view kHasQuotes = "This request has quotes or invoices from a tradesperson; cancel it instead.";

// The standard order's ranks in SQL; a value outside the vocabulary ranks last, the same in both
// databases (so the cursor of an older page is well defined).
constexpr std::string_view kStatusRank =
    "CASE m.status WHEN 'reported' THEN 1 WHEN 'assigned' THEN 2 WHEN 'in_progress' THEN 3 WHEN 'completed' THEN 4 "
    "WHEN 'cancelled' THEN 5 ELSE 6 END";
// Must agree with priorityRank, because the cursor is written with that function and compared
// against this expression.
constexpr std::string_view kPriorityRank =
    "CASE m.priority WHEN 'urgent' THEN 1 WHEN 'high' THEN 2 WHEN 'normal' THEN 3 WHEN 'low' THEN 4 ELSE 5 END";
// The C++ side of the SQL ranks, with the same last place for unknown values. If the two disagreed
// on a status, the next page would start at the wrong row and skip or repeat requests.
int statusRank(std::string_view s) { return model::IsMaintenanceStatus(s) ? model::MaintenanceStatusRank(s) : 6; }
int priorityRank(std::string_view p) { return model::IsMaintenancePriority(p) ? model::MaintenancePriorityRank(p) : 5; }

// The list rows' columns after the standard ones: address, tradesperson, tenant names, and the
// creation time as stored (the cursor of the next page).
void scanListRow(store::Row& row, model::MaintenanceRequest& r, std::string& created) {
  // The first sixteen targets follow kMaintenanceColumns and the last four are the query's own
  // display columns. A query without one of those has to select a placeholder in its position.
  row.Scan(r.ID, r.OwnerID, r.PropertyID, r.TenancyID, r.AssignedTradieID, r.Title, r.Description, r.Priority, r.Status,
           r.DueDate, r.CompletedAt, r.EstimatedCostCents, r.ActualCostCents, r.Notes, r.CreatedAt, r.UpdatedAt,
           r.PropertyAddress, r.TradieName, r.TenantNames, created);
}

// The path's id, lower-cased; empty after answering 404 when it is not a UUID.
std::string pathID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// Text that is not a UUID counts as no choice, so it does not reach a ::uuid cast, where it would
// fail the whole statement.
std::optional<std::string> optionalID(const std::string& raw) {
  if (!runtime::Valid(raw)) return std::nullopt;
  return store::NormalizeID(raw);
}

// Turns a blank optional field into "no value", which is stored as NULL rather than as an empty
// string.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// A typed cost: nothing for an empty field; the message when the text is not a dollar amount of
// 0 or more.
std::optional<std::int64_t> readCost(const std::string& text, std::string_view message, std::string& msg) {
  // An earlier message is kept, so the user sees the first problem found. "150.00" gives 15000
  // cents, "0" is accepted, and "-5" or "abc" gives no amount and sets the message when none is
  // set yet.
  if (text.empty()) return std::nullopt;
  auto cents = model::parseDollarsToCents(text);
  if (!cents || *cents < 0) {
    if (msg.empty()) msg = message;
    return std::nullopt;
  }
  return cents;
}

// Inside the write: the property must be the owner's, the tenancy the owner's and of that
// property, the tradesperson the owner's. Gives the message of the first that is not ("" when all
// hold) and the property's country and state.
std::string checkReferences(store::Querier& q, const model::MaintenanceRequest& r, std::string& country,
                            std::string& state) {
  long long tenancies = 0, tradies = 0;
  // One statement answers all three questions. An unset tenancy or tradesperson compares against
  // NULL and counts 0, which is why the tests below look at the count only when an id was given.
  bool found = q.QueryRow(
                    "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), "
                    "(SELECT COUNT(*) FROM tenancies t WHERE t.id = $3::uuid AND t.owner_id = p.owner_id AND "
                    "t.property_id = p.id), "
                    "(SELECT COUNT(*) FROM tradies d WHERE d.id = $4::uuid AND d.owner_id = p.owner_id) "
                    "FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                    {r.PropertyID, q.OwnerID(), r.TenancyID, r.AssignedTradieID})
                   .TryScan(country, state, tenancies, tradies);
  // No row means that the property does not exist or belongs to somebody else; the message does
  // not tell these apart.
  if (!found) return "Property is required";
  if (r.TenancyID && tenancies == 0) return "Choose a tenancy of this property.";
  if (r.AssignedTradieID && tradies == 0) return "Choose one of your contractors.";
  return "";
}

// A completed request's actual cost, once: keyed by the request, dated its completion day in the
// property's zone. The accounting collaborator claims the key, so later calls send nothing.
void pushCompletedCost(Handler& h, const std::string& owner, const std::string& id, const std::string& property,
                       const std::string& title, std::optional<std::int64_t> cents, store::TimePoint completedAt,
                       const std::string& country, const std::string& state) {
  AccountingSync* sync = h.Accounting;
  // Nothing is sent without an accounting collaborator, without a cost, or for a cost of zero.
  if (!sync || !cents || *cents <= 0) return;
  // The day can differ from the UTC one: a job completed at 20:00 UTC on 1 March is dated 2 March
  // in New Zealand, which is 13 hours ahead then.
  const std::string date = jurisdiction::ForProperty(country, state).Location().DateText(completedAt);
  const std::int64_t amount = *cents;
  // The task can outlive the request, so the strings are captured by value. The collaborator is
  // captured as a pointer and has to live as long as the task.
  runtime::Go("handler/maintenance: completed cost push", [sync, owner, id, property, title, amount, date] {
    sync->PushExpense(owner, property, title, "maintenance", amount, date, false, "maint:" + id);
  });
}

void showForm(Handler& h, http::Request& req, http::Response& res, const MaintenanceForm& f, const std::string& id,
              std::string_view msg) {
  // Shows the form again after a refusal or a failed save, with what the user entered. The lists
  // are read anew.
  html::MaintenanceFormData fd = maintenanceFormData(h, req.ctx.ownerID);
  fd.Request = f.Request;
  // An empty id means a request that is not stored yet.
  fd.Request->ID = id;
  fd.ErrMsg = std::string(msg);
  // The typed cost text is carried next to the parsed request, because a rejected amount has no
  // cents value to show.
  fd.TypedEstimatedCost = f.EstimatedCost;
  fd.TypedActualCost = f.ActualCost;
  // Runs after the request is set: the selected ids come from it, and they decide which names are
  // looked up.
  maintenanceChosen(h, req.ctx.ownerID, fd);
  render(res, req, [&](html::Html& b) { html::MaintenanceFormPage(b, req.ctx, fd); });
}

}  // namespace

// Reads and checks the posted fields without touching the database. Whether the property, tenancy
// and tradesperson belong to the owner is left to checkReferences inside the write. The first
// problem found is kept in Msg, and the fields are filled in even then, so that the form can be
// shown again.
MaintenanceForm maintenanceFromForm(const http::Request& req) {
  MaintenanceForm f;
  auto& r = f.Request;
  r.Title = model::TrimSpace(req.FormValue("title"));
  const std::string property = req.FormValue("property_id");
  // A valid id is normalised so that it compares equal to ids read from the database. Other text
  // is kept as typed and refused below.
  r.PropertyID = runtime::Valid(property) ? store::NormalizeID(property) : property;
  const std::string priority = req.FormValue("priority");
  // An unknown or missing priority becomes "normal" instead of an error.
  r.Priority = model::IsMaintenancePriority(priority) ? priority : "normal";
  // The posted form has no say in the status. Neither the insert nor the update writes this value;
  // the status route changes it.
  r.Status = "reported";
  r.Description = nonEmpty(model::TrimSpace(req.FormValue("description")));
  r.TenancyID = optionalID(req.FormValue("tenancy_id"));
  r.AssignedTradieID = optionalID(req.FormValue("tradie_id"));
  r.DueDate = nonEmpty(model::TrimSpace(req.FormValue("due_date")));
  f.EstimatedCost = model::TrimSpace(req.FormValue("estimated_cost"));
  f.ActualCost = model::TrimSpace(req.FormValue("actual_cost"));
  r.Notes = nonEmpty(model::TrimSpace(req.FormValue("notes")));

  std::string& msg = f.Msg;
  // The checks run from title to property to due date and stop at the first failure.
  if (r.Title.empty()) msg = "Title is required";
  else if (!runtime::Valid(r.PropertyID)) msg = "Property is required";
  else if (r.DueDate && !rent::ParseDate(*r.DueDate)) msg = "Due date must be a date (YYYY-MM-DD).";
  // Length limits are checked once the basic checks have passed, so their message cannot replace
  // an earlier one.
  if (msg.empty()) {
    input::Check c;
    c.Text({"title", "Title", 200}, r.Title)
        .Text({"description", "Description", input::kNotesChars}, r.Description)
        .Text({"notes", "Notes", input::kNotesChars}, r.Notes);
    if (c.refusal()) msg = c.refusal()->message;
  }
  // Both costs are read even when a message is already set; readCost leaves that message alone.
  r.EstimatedCostCents = readCost(f.EstimatedCost, "Estimated cost must be an amount in dollars, e.g. 150.00.", msg);
  r.ActualCostCents = readCost(f.ActualCost, "Actual cost must be an amount in dollars, e.g. 150.00.", msg);
  return f;
}

namespace {

// The pickers' lists ($1 the owner, $2 the most rows read): properties and tradespeople by name.
constexpr std::string_view kPropertyChoicesSQL =
    "SELECT id::text, address_line1 || ', ' || city FROM properties WHERE owner_id = $1::uuid "
    "ORDER BY address_line1, id LIMIT $2";
// The contact type is shown in brackets after the name. Joining text to NULL gives NULL in SQL, so
// COALESCE drops the whole bracket when there is no type.
constexpr std::string_view kTradieChoicesSQL =
    "SELECT id::text, full_name || COALESCE(' (' || contact_type || ')', '') FROM tradies "
    "WHERE owner_id = $1::uuid ORDER BY full_name, id LIMIT $2";

// Each list is read to one row past what a select offers: a longer one becomes a search.
constexpr long kPickerRead = html::kPickerListMax + 1;

// The places' todays, as the tenancy pickers hold each tenancy to its own property's date.
jurisdiction::Todays pickerTodays(const runtime::Clock& clock) {
  return jurisdiction::Todays::At(clock.Now(), jurisdiction::GetByCode("NZ"));
}

// The pickers' statements that depend on nothing read before them, for Prefetch (args: {owner,
// kPickerRead}, {owner, earliest today, kPickerListMax + 1}).
void pickerStatements(std::vector<store::Statement>& out, const store::Args& lists, const store::Args& count) {
  // The two lists carry the same text and arguments as the queries in readPickerLists. A change to
  // a query or its arguments there has to be made here and in UIMaintenanceEdit as well.
  out.push_back({kPropertyChoicesSQL, lists});
  out.push_back({kTradieChoicesSQL, lists});
  out.push_back({tenancy::moreCurrentTenanciesSQL(false), count});
}

// maintenanceFormData's reads inside the caller's owner scope. A portfolio with more current
// tenancies than the select offers gets the search, and its choices are not read: PostgreSQL would
// join and sort every current tenancy of the owner with its tenant for the first rows of a list
// that is not shown.
void readPickerLists(store::Querier& q, const runtime::Clock& clock, html::MaintenanceFormData& fd) {
  // The id breaks ties between equal addresses, which keeps the order the same from one load to
  // the next.
  auto props = q.Query(kPropertyChoicesSQL, {q.OwnerID(), kPickerRead});
  while (props.Next()) {
    html::IDName n;
    props.Scan(n.ID, n.Name);
    fd.Properties.push_back(std::move(n));
  }
  auto tradies = q.Query(kTradieChoicesSQL, {q.OwnerID(), kPickerRead});
  while (tradies.Next()) {
    html::IDName n;
    tradies.Scan(n.ID, n.Name);
    fd.Tradies.push_back(std::move(n));
  }
  fd.TenancySearch = moreCurrentTenanciesThan(q, pickerTodays(clock), html::kPickerListMax, false);
  if (!fd.TenancySearch) {
    // The scan may still stop before the end of the tenancies. A cut list is incomplete, so it is
    // dropped and the picker becomes a search, the same as for a large portfolio.
    TenancyChoices tenancies = currentTenancyChoices(q, clock, {.scan = static_cast<std::size_t>(kPickerRead)});
    fd.TenancySearch = tenancies.cut;
    if (!fd.TenancySearch)
      for (auto& c : tenancies.rows)
        fd.Tenancies.push_back({std::move(c.ID), std::move(c.PropertyID), std::move(c.Label)});
  }
}

// A list longer than a select offers is left empty: its picker is a search.
void cutPickerLists(html::MaintenanceFormData& fd) {
  // The size can exceed the limit because the queries read one row more than it. A list of exactly
  // kPickerListMax rows is complete and stays a select.
  if (fd.Properties.size() > html::kPickerListMax) {
    fd.PropertySearch = true;
    fd.Properties.clear();
  }
  if (fd.Tradies.size() > html::kPickerListMax) {
    fd.TradieSearch = true;
    fd.Tradies.clear();
  }
}

// maintenanceChosen's read inside the caller's owner scope (none when no picker needs a name).
void readChosen(store::Querier& q, html::MaintenanceFormData& fd) {
  // Gives the selected id when its picker is a search, which has no option list to take a name
  // from. Nothing selected, or text that is not a UUID, needs no lookup.
  auto wanted = [&](bool search, std::string_view field) -> std::optional<std::string> {
    const std::string id = search ? html::maintenanceSelected(field, fd) : std::string();
    if (!runtime::Valid(id)) return std::nullopt;
    return store::NormalizeID(id);
  };
  // The tenancy select offers current tenancies only: a request's tenancy that has since ended is
  // read too and offered, so that saving the request keeps it.
  bool listed = fd.TenancySearch;
  // Starting from TenancySearch skips the ended-tenancy case when there is no select to extend.
  // Otherwise the loop looks for the selected id among the options already read.
  const std::string selectedTenancy = html::maintenanceSelected("tenancy_id", fd);
  for (const auto& t : fd.Tenancies) listed = listed || t.ID == selectedTenancy;
  const std::optional<std::string> property = wanted(fd.PropertySearch, "property_id"),
                                   tenancy = wanted(fd.TenancySearch || !listed, "tenancy_id"),
                                   tradie = wanted(fd.TradieSearch, "tradie_id");
  // With short lists and a selection already among them, no query is sent.
  if (!property && !tenancy && !tradie) return;
  std::optional<std::string> propertyName, tenancyName, tenancyProperty, tradieName;
  // Looks up the three names in one round trip. The one-row table o guarantees a result row, so
  // Scan can be used, and whatever is not found, not the owner's or not asked for comes back as
  // NULL.
  q.QueryRow(
       "SELECT (SELECT address_line1 || ', ' || city FROM properties WHERE id = $2::uuid AND "
       "owner_id = $1::uuid), t.label, t.property_id, "
       "(SELECT full_name FROM tradies WHERE id = $4::uuid AND owner_id = $1::uuid) "
       "FROM (SELECT 1 AS one) o LEFT JOIN (SELECT p.address_line1 || ' - ' || tn.full_name AS label, "
       "t.property_id::text AS property_id FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
       "p.owner_id = t.owner_id JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
       "WHERE t.id = $3::uuid AND t.owner_id = $1::uuid) t ON true",
       {q.OwnerID(), property, tenancy, tradie})
      .Scan(propertyName, tenancyName, tenancyProperty, tradieName);
  // An id whose name came back NULL is not the owner's or no longer exists, and gives no chosen
  // entry.
  auto chip = [](const std::optional<std::string>& id,
                 std::optional<std::string>& name) -> std::optional<html::PickerChoice> {
    if (!id || !name) return std::nullopt;
    return html::PickerChoice{*id, std::move(*name)};
  };
  fd.ChosenProperty = chip(property, propertyName);
  fd.ChosenTradie = chip(tradie, tradieName);
  // A search shows the tenancy as its chosen entry. A select gets the ended tenancy as one more
  // option, together with its property, as the other options have.
  if (fd.TenancySearch) fd.ChosenTenancy = chip(tenancy, tenancyName);
  else if (tenancy && tenancyName && tenancyProperty)
    fd.Tenancies.push_back({*tenancy, store::NormalizeID(*tenancyProperty), std::move(*tenancyName)});
}

}  // namespace

html::MaintenanceFormData maintenanceFormData(Handler& h, std::string_view ownerID) {
  html::MaintenanceFormData fd;
  // A failed read is logged and the form is still shown, with whatever lists were filled before
  // the failure.
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { readPickerLists(q, h.clock(), fd); });
  } catch (const std::exception& e) {
    logging::Warn("maintenanceFormData", {{"err", e.what()}});
  }
  // Done after the read so that an overlong list is replaced by a search even when a later query
  // failed.
  cutPickerLists(fd);
  return fd;
}

// Call this after the lists are read and the selected ids are set: both decide which names are
// missing. A failure is logged and leaves the form without those names.
void maintenanceChosen(Handler& h, std::string_view ownerID, html::MaintenanceFormData& fd) {
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { readChosen(q, fd); });
  } catch (const std::exception& e) {
    logging::Warn("maintenanceChosen", {{"err", e.what()}});
  }
}

// ---- list ----

void UIMaintenanceList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::MaintenanceListData d;
  d.Flash = req.Query("flash");
  d.TenancyID = req.Query("tenancy_id");
  d.PropertyID = req.Query("property_id");

  std::string where = " WHERE m.owner_id = $1::uuid";
  // Values go in as arguments and the SQL text holds their numbers. An argument is appended first
  // and the new size is its number: with both filters the tenancy is $2, the property $3, and the
  // cursor takes $4 to $7.
  std::vector<store::Arg> args = {store::Arg(owner)};
  http::Values keep;  // the filters an older page carries on
  // A filter that is not a UUID is ignored, and it is not carried into the link to the older page
  // either.
  if (runtime::Valid(d.TenancyID)) {
    args.emplace_back(store::NormalizeID(d.TenancyID));
    where += fmt::format(" AND m.tenancy_id = ${}::uuid", args.size());
    keep.Add("tenancy_id", d.TenancyID);
  }
  if (runtime::Valid(d.PropertyID)) {
    args.emplace_back(store::NormalizeID(d.PropertyID));
    where += fmt::format(" AND m.property_id = ${}::uuid", args.size());
    keep.Add("property_id", d.PropertyID);
  }
  // An older page starts after the last row shown: status rank|priority rank|created_at|id. A
  // malformed cursor is ignored.
  if (std::string after = req.Query("after"); !after.empty()) {
    // Splits at each bar and keeps empty parts, so "1||x" gives three parts. The count is checked
    // below.
    std::vector<std::string> part;
    for (size_t from = 0;;) {
      size_t bar = after.find('|', from);
      part.push_back(after.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    // Gives the digit for a single character from 1 to max and 0 for anything else, so the result
    // also works as a yes or no. With max 5, "5" gives 5 while "6", "05" and "" give 0.
    auto rank = [](const std::string& s, int max) {
      return s.size() == 1 && s[0] >= '1' && s[0] < '1' + max ? s[0] - '0' : 0;
    };
    // All four parts must hold before any is used, because the time and the id are cast in SQL and
    // a bad one would fail the query.
    if (part.size() == 4 && rank(part[0], 6) && rank(part[1], 5) && store::ParseTime(part[2]) &&
        runtime::Valid(part[3])) {
      // The placeholders count on from the arguments so far, and the four values below must be
      // appended in the same order. The comparison follows the sort: ranks ascend, so later rows
      // have a greater one, while time and id descend, so later rows have a smaller one. After a
      // row "1|2|T|X", rank 1 with priority 3 qualifies whatever its time.
      const size_t n = args.size();
      where += fmt::format(
          " AND ({0} > ${2} OR ({0} = ${2} AND ({1} > ${3} OR ({1} = ${3} AND (m.created_at < ${4}::timestamptz OR "
          "(m.created_at = ${4}::timestamptz AND m.id < ${5}::uuid))))))",
          kStatusRank, kPriorityRank, n + 1, n + 2, n + 3, n + 4);
      args.emplace_back(rank(part[0], 6));
      args.emplace_back(rank(part[1], 5));
      args.emplace_back(part[2]);
      args.emplace_back(store::NormalizeID(part[3]));
      // Set for an accepted cursor only, so an ignored one shows the first page as such.
      d.Paged = true;
    }
  }
  // One page of the owner's requests in the standard order, then its display columns; the tenant
  // names come from one grouped join over the page's tenancies.
  const std::string sql = fmt::format(
      "WITH page AS (SELECT m.id, m.tenancy_id, {0} AS sr, {1} AS pr, m.created_at FROM maintenance_requests m{2} "
      "ORDER BY sr, pr, m.created_at DESC, m.id DESC LIMIT {3}) "
      "SELECT {4}, p.address_line1 || ', ' || p.city, COALESCE(t2.full_name, ''), COALESCE(nm.names, ''), "
      "m.created_at::text FROM page JOIN maintenance_requests m ON m.id = page.id "
      "JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
      "LEFT JOIN tradies t2 ON t2.id = m.assigned_tradie_id AND t2.owner_id = m.owner_id "
      "LEFT JOIN (SELECT tt.tenancy_id, string_agg(tn.full_name, ', ') AS names FROM tenancy_tenants tt "
      "JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id "
      "WHERE tt.owner_id = $1::uuid AND tt.tenancy_id IN (SELECT page.tenancy_id FROM page) GROUP BY tt.tenancy_id) nm "
      "ON nm.tenancy_id = m.tenancy_id ORDER BY page.sr, page.pr, page.created_at DESC, page.id DESC",
      kStatusRank, kPriorityRank, where, kPageSize + 1, kMaintenanceColumns);
  std::vector<std::string> created;  // each row's creation time as stored, for the cursor
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(sql, store::Args(args));
      while (rows.Next()) {
        model::MaintenanceRequest r;
        // The new string in created is filled by the scan, which keeps both lists in step: the
        // time at index i belongs to the request at index i.
        scanListRow(rows, r, created.emplace_back());
        d.Requests.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // A 101st row proves that an older page exists. It is removed from the requests but stays in
  // created, so index 99 is the time of the last row shown.
  if (d.Requests.size() > kPageSize) {
    d.Requests.pop_back();
    const auto& last = d.Requests.back();
    // The time goes in as the database's own text. A reformatted time with less precision could
    // skip or repeat requests created close together.
    keep.Add("after", fmt::format("{}|{}|{}|{}", statusRank(last.Status), priorityRank(last.Priority),
                                  created[kPageSize - 1], last.ID));
    // The cursor is encoded together with the filters, so the older page shows the same selection.
    d.OlderURL = std::string(kList) + "?" + keep.Encode();
  }
  render(res, req, [&](html::Html& b) { html::MaintenancePage(b, req.ctx, d); });
}

// ---- form pages ----

void UIMaintenanceNew(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // The lists come first and the ids from the address after them, because maintenanceChosen needs
  // both.
  html::MaintenanceFormData fd = maintenanceFormData(h, owner);
  fd.TenancyID = req.Query("tenancy_id");
  fd.PropertyID = req.Query("property_id");
  // Normalised ids match the ids of the options, which lets the select mark the right one.
  if (runtime::Valid(fd.TenancyID)) fd.TenancyID = store::NormalizeID(fd.TenancyID);
  if (runtime::Valid(fd.PropertyID)) fd.PropertyID = store::NormalizeID(fd.PropertyID);
  // A link from a tenancy names no property, so it is looked up. When the tenancy is not the
  // owner's, TryScan finds no row and the property stays empty. A failed lookup is logged and the
  // form opens without it.
  if (runtime::Valid(fd.TenancyID) && fd.PropertyID.empty()) {
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        q.QueryRow("SELECT property_id::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {fd.TenancyID, q.OwnerID()})
            .TryScan(fd.PropertyID);
      });
    } catch (const std::exception& e) {
      logging::Warn("UIMaintenanceNew", {{"err", e.what()}});
    }
  }
  maintenanceChosen(h, req.ctx.ownerID, fd);
  render(res, req, [&](html::Html& b) { html::MaintenanceFormPage(b, req.ctx, fd); });
}

void UIMaintenanceEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // Tradespeople's quotes and invoices are read on the hosted service only; a missing
  // configuration counts as not hosted.
  const bool cloud = !req.ctx.selfHosted && h.Cfg && !h.Cfg->IsSelfHosted();
  // One read transaction, its statements that depend on nothing read before them sent together: the
  // request, its property's jurisdiction, its photos, the pickers' lists and (cloud) the
  // tradesperson's quotes and invoices; then the tenancy choices when few and the chosen names.
  static const std::string requestSQL = "SELECT " + std::string(kMaintenanceColumns) +
                                        " FROM maintenance_requests m WHERE m.id = $1::uuid AND m.owner_id = $2::uuid";
  static constexpr std::string_view zoneSQL =
      "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM maintenance_requests m JOIN properties p ON "
      "p.id = m.property_id AND p.owner_id = m.owner_id WHERE m.id = $1::uuid AND m.owner_id = $2::uuid";
  static constexpr std::string_view photosSQL =
      "SELECT id::text FROM maintenance_request_photos WHERE request_id = $1::uuid AND owner_id = $2::uuid "
      "ORDER BY created_at, id";
  html::MaintenanceFormData fd;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // The statements by request share these arguments, so each of them takes the request as $1
      // and the owner as $2.
      const std::vector<store::Arg> byID{id, q.OwnerID()}, lists{q.OwnerID(), kPickerRead},
          count{q.OwnerID(), pickerTodays(h.clock()).Earliest(), static_cast<std::int64_t>(html::kPickerListMax + 1)};
      std::vector<store::Statement> ahead{{requestSQL, byID}, {zoneSQL, byID}, {photosSQL, byID}};
      pickerStatements(ahead, lists, count);
      if (cloud) {
        ahead.push_back({kTradieInvoicesForRequestSQL, byID});
        ahead.push_back({kTradieQuotesForRequestSQL, byID});
      }
      // Has to come before the first of these queries, since it sends them ahead as one batch.
      q.Prefetch(ahead);
      auto row = q.QueryRow(requestSQL, byID);
      model::MaintenanceRequest r;
      // A missing request is caught here and ends the read with found still false, which gives a
      // 404. Left to the outer handler, it would become a database error.
      try {
        scanMaintenance(row, r);
      } catch (const store::NotFound&) {
        return;
      }
      found = true;
      fd.Request = std::move(r);
      std::string country = "NZ", state;
      q.QueryRow(zoneSQL, byID).TryScan(country, state);  // none: a request whose property is gone (New Zealand's)
      fd.Zone = jurisdiction::ForProperty(country, state).Location();
      auto photos = q.Query(photosSQL, byID);
      while (photos.Next()) {
        std::string pid;
        photos.Scan(pid);
        fd.PhotoIDs.push_back(store::NormalizeID(pid));
      }
      // The order matters: the lists are read, overlong ones become searches, and readChosen at
      // the end looks at those flags, the remaining tenancy options and the request itself.
      readPickerLists(q, h.clock(), fd);
      cutPickerLists(fd);
      if (cloud) {
        fd.Invoices = readTradieInvoicesForRequest(q, id);
        fd.Quotes = readTradieQuotesForRequest(q, id);
      }
      readChosen(q, fd);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::MaintenanceFormPage(b, req.ctx, fd); });
}

// ---- create, update ----

MaintenanceCreated createMaintenanceRequestTx(store::Querier& q, const model::MaintenanceRequest& r) {
  // Runs inside the caller's owner-scoped write and gives either the new id or the reason for a
  // refusal, with the other one empty. The references are checked in the same transaction as the
  // insert, and nothing is written on a refusal.
  std::string country, state;
  if (std::string why = checkReferences(q, r, country, state); !why.empty()) return {"", why};
  const std::string id = runtime::New();
  // The status is not among the columns, so a new request takes the table's default.
  q.Exec(
      "INSERT INTO maintenance_requests (id, owner_id, property_id, tenancy_id, assigned_tradie_id, title, "
      "description, priority, due_date, estimated_cost_cents, actual_cost_cents, notes, created_at, updated_at) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, $6, $7, $8, $9::date, $10, $11, $12, NOW(), NOW())",
      {id, q.OwnerID(), r.PropertyID, r.TenancyID, r.AssignedTradieID, r.Title, r.Description, r.Priority, r.DueDate,
       r.EstimatedCostCents, r.ActualCostCents, r.Notes});
  return {id, ""};
}

void UIMaintenanceCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  MaintenanceForm f = maintenanceFromForm(req);
  // A form with a problem goes back without opening a transaction.
  if (!f.Msg.empty()) return showForm(h, req, res, f, "", f.Msg);
  const auto& r = f.Request;
  std::string refused;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // A refusal leaves before the activity entry is written. Otherwise the request and its entry
      // are stored in one transaction, so neither exists without the other.
      if (!(refused = createMaintenanceRequestTx(q, r).refused).empty()) return;
      logActivityTx(q, &req.ctx, owner, r.TenancyID.value_or(""), r.PropertyID, "maintenance.create",
                    "Created maintenance request: " + r.Title);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceCreate", {{"err", e.what()}});
    return showForm(h, req, res, f, "", kSaveFailed);
  }
  if (!refused.empty()) return showForm(h, req, res, f, "", refused);
  // The tradesperson is told after the write has succeeded, so a failed save sends no notice.
  if (r.AssignedTradieID && h.Tradies) h.Tradies->NewJob(req.ctx, owner, *r.AssignedTradieID, r.Title, r.PropertyID);
  uiRedirect(res, req, appReturnTarget(req.FormValue("return"), kList, "flash.maintenance_created"));
}

void UIMaintenanceUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  MaintenanceForm f = maintenanceFromForm(req);
  const auto& r = f.Request;
  bool missing = false;
  // Starts with the form's own message and, unlike the create route, does not return on it yet.
  // The request is looked up first, so an id that is not the owner's gives 404 and not a form.
  std::string refused = f.Msg;
  std::string previousTradie, status, country, state;
  std::optional<store::TimePoint> completedAt;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The tradesperson is read before the update overwrites it, to tell a new assignment from an
      // unchanged one.
      if (!q.QueryRow("SELECT COALESCE(assigned_tradie_id::text, ''), status, completed_at FROM maintenance_requests "
                      "WHERE id = $1::uuid AND owner_id = $2::uuid",
                      {id, q.OwnerID()})
               .TryScan(previousTradie, status, completedAt)) {
        missing = true;
        return;
      }
      // The references are checked only when the form itself was fine. That call also fills in
      // country and state, which the cost push below needs for its date.
      if (!refused.empty() || !(refused = checkReferences(q, r, country, state)).empty()) return;
      // Status and completion time belong to the status route: a save leaves them as they are.
      q.Exec(
          "UPDATE maintenance_requests SET property_id = $3::uuid, tenancy_id = $4::uuid, "
          "assigned_tradie_id = $5::uuid, title = $6, description = $7, priority = $8, due_date = $9::date, "
          "estimated_cost_cents = $10, actual_cost_cents = $11, notes = $12, updated_at = NOW() "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID(), r.PropertyID, r.TenancyID, r.AssignedTradieID, r.Title, r.Description, r.Priority,
           r.DueDate, r.EstimatedCostCents, r.ActualCostCents, r.Notes});
      logActivityTx(q, &req.ctx, owner, r.TenancyID.value_or(""), r.PropertyID, "maintenance.update",
                    "Updated maintenance request: " + r.Title);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceUpdate", {{"err", e.what()}});
    return showForm(h, req, res, f, id, kSaveFailed);
  }
  if (missing) return res.Error(kNotFound, 404);
  if (!refused.empty()) return showForm(h, req, res, f, id, refused);
  // Saving again with the same tradesperson sends no second notice. Both ids are in lower-case
  // text form, so comparing the strings is enough.
  if (r.AssignedTradieID && *r.AssignedTradieID != previousTradie && h.Tradies)
    h.Tradies->NewJob(req.ctx, owner, *r.AssignedTradieID, r.Title, r.PropertyID);
  // Covers a cost typed in after the job was completed. The expense is dated by the stored
  // completion time, not by the day of this save.
  if (status == "completed" && completedAt)
    pushCompletedCost(h, owner, id, r.PropertyID, r.Title, r.ActualCostCents, *completedAt, country, state);
  uiRedirect(res, req, appReturnTarget(req.FormValue("return"), kList, "flash.maintenance_updated"));
}

// ---- status, delete ----

void UIMaintenanceUpdateStatus(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string status = req.FormValue("status");
  // The value is checked against the known statuses before it is stored or used in the activity
  // text.
  if (!model::IsMaintenanceStatus(status)) return res.Error("invalid status", 400);
  const std::string& owner = req.ctx.ownerID;
  // One reading of the clock serves both the stored completion time and the expense date, so the
  // two cannot fall on different days.
  const store::TimePoint now = h.clock().Now();
  bool missing = false, unchanged = false, nobody = false;
  std::string current, title, property, country, state;
  std::optional<std::int64_t> actual;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      long long tradies = 0;
      // The property is joined loosely so that a request whose property is gone is still found,
      // with New Zealand as its country. The tradesperson is counted through the owner, so an
      // assigned id that no longer exists counts as nobody.
      if (!q.QueryRow(
                "SELECT m.status, m.actual_cost_cents, m.title, m.property_id::text, COALESCE(p.country, 'NZ'), "
                "COALESCE(p.state, ''), (SELECT COUNT(*) FROM tradies t WHERE t.id = m.assigned_tradie_id AND "
                "t.owner_id = m.owner_id) FROM maintenance_requests m LEFT JOIN properties p ON "
                "p.id = m.property_id AND p.owner_id = m.owner_id WHERE m.id = $1::uuid AND m.owner_id = $2::uuid",
                {id, q.OwnerID()})
               .TryScan(current, actual, title, property, country, state, tradies)) {
        missing = true;
        return;
      }
      // The same status again changes nothing: the completion time, which reports book costs by, stays.
      if (current == status) {
        unchanged = true;
        return;
      }
      // A job is assigned to somebody: with no contractor chosen it stays as it is.
      if (status == "assigned" && tradies == 0) {
        nobody = true;
        return;
      }
      // Moving away from "completed" clears the completion time, and completing the job again sets
      // a new one.
      q.Exec(
          "UPDATE maintenance_requests SET status = $3, completed_at = $4::timestamptz, updated_at = NOW() "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID(), status, status == "completed" ? store::Arg(now) : store::Arg(nullptr)});
      logActivityTx(q, &req.ctx, owner, "", "", "maintenance.status", "Changed maintenance status to " + status);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceUpdateStatus", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The three outcomes that wrote nothing leave here, before the cost push and the tenant's
  // notice.
  if (missing) return res.Error(kNotFound, 404);
  if (nobody) return uiRedirect(res, req, std::string(kList) + "?flash=ERR:flash.maintenance_assign_nobody");
  if (unchanged) return uiRedirect(res, req, std::string(kList) + "?flash=flash.status_unchanged");
  // Uses the cost stored with the request, as this form carries only the status. Without one
  // nothing is sent, and a later save that adds the cost sends it then.
  if (status == "completed") pushCompletedCost(h, owner, id, property, title, actual, now, country, state);
  // The tenant hears of a changed status (not of the same one posted again).
  Handler* hp = &h;
  // The task gets copies of the ids and the status but a plain pointer to the handler, which has
  // to outlive it.
  runtime::Go("notifyTenantMaintStatus", [hp, owner, id, status] { notifyTenantMaintStatus(*hp, owner, id, status); });
  uiRedirect(res, req, std::string(kList) + "?flash=flash.status_updated");
}

void UIMaintenanceDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  // Set inside the transaction and turned into a response after it, so that the answer follows a
  // finished write.
  enum { Deleted, Missing, HasQuotes } outcome = Deleted;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      long long linked = 0;
      // Quotes and invoices are added into one number, since either kind is enough to keep the
      // request. Counting in the same transaction as the delete keeps the two steps together.
      q.QueryRow(
           "SELECT (SELECT COUNT(*) FROM tradie_quotes WHERE maintenance_request_id = $1::uuid AND "
           "owner_id = $2::uuid) + (SELECT COUNT(*) FROM tradie_invoices WHERE maintenance_request_id = "
           "$1::uuid AND owner_id = $2::uuid)",
           {id, q.OwnerID()})
          .Scan(linked);
      // The cast to void lets the assignment and the early return share one statement in a lambda
      // that returns nothing.
      if (linked > 0) return void(outcome = HasQuotes);
      // Exec gives the number of rows deleted; 0 means that the id is unknown or another owner's,
      // and no activity entry is written.
      if (q.Exec("DELETE FROM maintenance_requests WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()}) ==
          0)
        return void(outcome = Missing);
      logActivityTx(q, &req.ctx, owner, "", "", "maintenance.delete", "Deleted maintenance request");
    });
  } catch (const std::exception& e) {
    logging::Error("UIMaintenanceDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == Missing) return res.Error(kNotFound, 404);
  if (outcome == HasQuotes) return res.Error(kHasQuotes, 409);
  // Success is an empty 200, where the create, update and status routes redirect.
  res.status = 200;
  res.body.clear();
}

// ---- tenancy tab ----

void UITenancyMaintenance(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::TenancyMaintenanceData d;
  d.TenancyID = id;
  d.Flash = req.Query("flash");
  bool found = false;
  // The two empty strings fill scanListRow's last positions: the tenants are shown once for the
  // whole tab, and without paging no cursor time is needed. The order is the same as in the main
  // list.
  const std::string sql = fmt::format(
      "SELECT {0}, COALESCE(p.address_line1 || ', ' || p.city, ''), COALESCE(t2.full_name, ''), '', '' "
      "FROM maintenance_requests m JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
      "LEFT JOIN tradies t2 ON t2.id = m.assigned_tradie_id AND t2.owner_id = m.owner_id "
      "WHERE m.tenancy_id = $1::uuid AND m.owner_id = $2::uuid ORDER BY {1}, {2}, m.created_at DESC, m.id DESC",
      kMaintenanceColumns, kStatusRank, kPriorityRank);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string type;
      // The tenancy is read first, so an unknown one gives 404 while one without requests gives an
      // empty tab. The tenant names are joined in a subquery, which keeps this to one row however
      // many tenants there are.
      found = q.QueryRow(
                   "SELECT t.tenancy_type, COALESCE(p.address_line1 || ', ' || p.city, ''), "
                   "COALESCE((SELECT string_agg(n.full_name, ', ') FROM tenancy_tenants tt JOIN tenants n ON "
                   "n.id = tt.tenant_id AND n.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND "
                   "tt.owner_id = t.owner_id), '') FROM tenancies t LEFT JOIN properties p ON "
                   "p.id = t.property_id AND p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(type, d.PropertyAddress, d.TenantNames);
      if (!found) return;
      d.Fixed = type == "fixed";
      auto rows = q.Query(sql, {id, q.OwnerID()});
      // Receives the placeholder in the creation time's position and is overwritten by each row.
      std::string unused;
      while (rows.Next()) {
        model::MaintenanceRequest r;
        scanListRow(rows, r, unused);
        d.Requests.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancyMaintenance", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::TenancyMaintenancePage(b, req.ctx, d); });
}

}  // namespace handler
