// The current tenancies offered by pickers.
#include "handler/tenancies/tenancy_choices.h"

#include <fmt/format.h>

#include <cstddef>
#include <map>
#include <optional>

#include "handler/json.h"
#include "handler/search.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

namespace {

// Whether `text` could be found in a label "address - tenant" only over its " - " (lying over at
// least one of its three characters). When it cannot, a label holds the text exactly when the
// address or the tenant's name does, so the tenants to look at can be found by name alone.
bool mayStraddleSeparator(std::string_view text) {
  constexpr std::string_view sep = " - ";
  const auto m = static_cast<std::ptrdiff_t>(text.size());
  for (std::ptrdiff_t at = -2; at < m; ++at) {  // where the separator's first character falls in text
    bool fits = true;
    for (std::ptrdiff_t k = 0; k < 3 && fits; ++k)
      if (at + k >= 0 && at + k < m && text[static_cast<std::size_t>(at + k)] != sep[static_cast<std::size_t>(k)])
        fits = false;
    if (fits) return true;
  }
  return false;
}

}  // namespace

TenancyChoices currentTenancyChoices(store::Querier& q, const runtime::Clock& clock, const TenancyChoiceQuery& query) {
  std::map<const jurisdiction::Config*, std::string> todayByRecord;
  std::string earliest;
  for (const auto* c : jurisdiction::All()) {
    std::string today = c->Now(clock).DateText();
    if (earliest.empty() || today < earliest) earliest = today;
    todayByRecord[c] = std::move(today);
  }
  // The owner's properties in address order (idx_properties_owner_address), each one's current
  // tenancies (idx_tenancies_property_owner), then the tenant of those that pass: a LIMIT stops the
  // walk at its rows instead of joining and sorting every tenancy. CROSS JOIN keeps SQLite to that
  // order; PostgreSQL plans it as an inner join.
  std::string sql =
      "SELECT t.id::text, t.property_id::text, p.address_line1 || ' - ' || tn.full_name, t.end_date::text, "
      "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), COALESCE(t.start_date::text, '') FROM properties p "
      "CROSS JOIN tenancies t CROSS JOIN tenants tn WHERE p.owner_id = $1::uuid AND t.property_id = p.id AND "
      "t.owner_id = p.owner_id AND tn.id = t.tenant_id AND tn.owner_id = t.owner_id";
  std::vector<store::Arg> args = {store::Arg(q.OwnerID())};
  if (!query.all) {
    args.emplace_back(earliest);
    sql += " AND " + tenancy::CurrentTenancySQL("t", 2);
  }
  if (!query.text.empty()) {
    args.emplace_back(likeContains(query.text));
    const std::size_t pat = args.size();
    // Tenancies whose address does not match are looked at only when their tenant's name does
    // (one pass over the owner's tenants), unless the text may lie over the label's separator.
    if (!mayStraddleSeparator(query.text))
      sql += fmt::format(
          " AND (p.address_line1 ILIKE ${0} ESCAPE '!' OR t.tenant_id IN (SELECT m.id FROM tenants m "
          "WHERE m.owner_id = $1::uuid AND m.full_name ILIKE ${0} ESCAPE '!'))",
          pat);
    sql += fmt::format(" AND (p.address_line1 || ' - ' || tn.full_name) ILIKE ${} ESCAPE '!'", pat);
  }
  if (query.live) sql += " AND t.activated_at IS NOT NULL";
  if (runtime::Valid(query.propertyID)) {
    args.emplace_back(store::NormalizeID(query.propertyID));
    sql += fmt::format(" AND p.id = ${}::uuid", args.size());
  }
  sql += " ORDER BY p.address_line1, tn.full_name, t.id";
  if (query.scan > 0) sql += fmt::format(" LIMIT {}", query.scan);

  TenancyChoices out;
  std::size_t read = 0;
  auto rows = q.Query(sql, store::Args(args));
  while (rows.Next()) {
    ++read;
    TenancyChoice c;
    std::optional<std::string> end;
    std::string country, state;
    rows.Scan(c.ID, c.PropertyID, c.Label, end, country, state, c.StartDate);
    if (!query.all && !tenancy::TenancyIsActive(end, todayByRecord[&jurisdiction::ForProperty(country, state)]))
      continue;
    c.ID = store::NormalizeID(c.ID);
    c.PropertyID = store::NormalizeID(c.PropertyID);
    out.rows.push_back(std::move(c));
  }
  out.cut = query.scan > 0 && read >= query.scan;
  return out;
}

// Latest end date first, no end date before any: the order of idx_tenancies_owner_end_current read
// backwards on PostgreSQL (forwards from the owner's open tenancies on SQLite, where NULL sorts
// first), so the current tenancies come first and the ended ones are never reached, and
// PostgreSQL's plan for any owner reads the owner's entries, not the table from its start until
// enough rows of the owner came (every row for an owner with none).
const std::string& moreCurrentTenanciesSQL(bool live) {
  static const std::string any = "SELECT COUNT(*) FROM (SELECT 1 FROM tenancies t WHERE " +
                                 tenancy::CurrentOwnedTenancySQL("t", 1, 2) +
                                 " ORDER BY t.end_date DESC NULLS FIRST LIMIT $3) c",
                           liveOnly =
                               "SELECT COUNT(*) FROM (SELECT 1 FROM tenancies t WHERE " +
                               tenancy::CurrentOwnedTenancySQL("t", 1, 2) +
                               " AND t.activated_at IS NOT NULL ORDER BY t.end_date DESC NULLS FIRST LIMIT $3) c";
  return live ? liveOnly : any;
}

// Ordered as idx_tenants_owner_list is: PostgreSQL's plan for any owner then reads the owner's
// entries of it, not the table from its start until enough rows of the owner came (every row for an
// owner with none).
const std::string& currentTenantsUpToSQL() {
  static const std::string sql =
      "SELECT COUNT(*) FROM (SELECT 1 FROM tenants WHERE owner_id = $1::uuid AND deactivated_at IS NULL "
      "ORDER BY (deactivated_at IS NOT NULL) LIMIT $2) c";
  return sql;
}

bool moreCurrentTenanciesThan(store::Querier& q, std::string_view today, std::size_t n, bool live) {
  long long count = 0;
  q.QueryRow(moreCurrentTenanciesSQL(live), {q.OwnerID(), std::string(today), static_cast<std::int64_t>(n + 1)})
      .Scan(count);
  return count > static_cast<long long>(n);
}

bool moreCurrentTenanciesThan(store::Querier& q, const jurisdiction::Todays& todays, std::size_t n, bool live) {
  return moreCurrentTenanciesThan(q, todays.Earliest(), n, live);
}

void UITenancySearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  if (text.empty()) return writeSearchHits(res, hits);
  // A few rows beyond the answer's size: a row current only on an earlier jurisdiction's date is
  // read but not answered.
  TenancyChoiceQuery query{.text = text,
                           .propertyID = req.Query("property_id"),
                           .scan = 2 * static_cast<std::size_t>(kSearchResults),
                           .live = req.Query("live") == "1",
                           .all = req.Query("all") == "1"};
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      for (auto& c : currentTenancyChoices(q, h.clock(), query).rows) {
        if (hits.size() == static_cast<std::size_t>(kSearchResults)) break;
        // With every tenancy offered, its start (DD/MM/YYYY) tells a past one from the current one.
        std::string started;
        if (query.all && c.StartDate.size() == 10)
          started = c.StartDate.substr(8, 2) + "/" + c.StartDate.substr(5, 2) + "/" + c.StartDate.substr(0, 4);
        hits.push_back({std::move(c.ID), std::move(c.Label), std::move(started)});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancySearch", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
