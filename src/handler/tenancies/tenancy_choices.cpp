// The current tenancies offered by pickers.
#include "handler/tenancies/tenancy_choices.h"

#include <fmt/format.h>

#include <map>
#include <optional>

#include "handler/json.h"
#include "handler/search.h"
#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

TenancyChoices currentTenancyChoices(store::Querier& q, const runtime::Clock& clock, const TenancyChoiceQuery& query) {
  std::map<const jurisdiction::Config*, std::string> todayByRecord;
  std::string earliest;
  for (const auto* c : jurisdiction::All()) {
    std::string today = c->Now(clock).DateText();
    if (earliest.empty() || today < earliest) earliest = today;
    todayByRecord[c] = std::move(today);
  }
  std::string sql =
      "SELECT t.id::text, t.property_id::text, p.address_line1 || ' - ' || tn.full_name, t.end_date::text, "
      "COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
      "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE " +
      tenancy::CurrentOwnedTenancySQL("t", 1, 2);
  std::vector<store::Arg> args = {store::Arg(q.OwnerID()), store::Arg(earliest)};
  if (!query.pattern.empty()) {
    args.emplace_back(query.pattern);
    sql += fmt::format(" AND (p.address_line1 || ' - ' || tn.full_name) ILIKE ${} ESCAPE '!'", args.size());
  }
  if (query.live) sql += " AND t.activated_at IS NOT NULL";
  if (runtime::Valid(query.propertyID)) {
    args.emplace_back(store::NormalizeID(query.propertyID));
    sql += fmt::format(" AND t.property_id = ${}::uuid", args.size());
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
    rows.Scan(c.ID, c.PropertyID, c.Label, end, country, state);
    if (!tenancy::TenancyIsActive(end, todayByRecord[&jurisdiction::ForProperty(country, state)])) continue;
    c.ID = store::NormalizeID(c.ID);
    c.PropertyID = store::NormalizeID(c.PropertyID);
    out.rows.push_back(std::move(c));
  }
  out.cut = query.scan > 0 && read >= query.scan;
  return out;
}

bool moreCurrentTenanciesThan(store::Querier& q, std::string_view today, std::size_t n, bool live) {
  long long count = 0;
  q.QueryRow("SELECT COUNT(*) FROM (SELECT 1 FROM tenancies t WHERE " + tenancy::CurrentOwnedTenancySQL("t", 1, 2) +
                 (live ? " AND t.activated_at IS NOT NULL" : "") + " LIMIT $3) c",
             {q.OwnerID(), std::string(today), static_cast<std::int64_t>(n + 1)})
      .Scan(count);
  return count > static_cast<long long>(n);
}

void UITenancySearch(Handler& h, http::Request& req, http::Response& res) {
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  if (text.empty()) return writeSearchHits(res, hits);
  // A few rows beyond the answer's size: a row current only on an earlier jurisdiction's date is
  // read but not answered.
  TenancyChoiceQuery query{.pattern = likeContains(text), .propertyID = req.Query("property_id"),
                           .scan = 2 * static_cast<std::size_t>(kSearchResults),
                           .live = req.Query("live") == "1"};
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      for (auto& c : currentTenancyChoices(q, h.clock(), query).rows) {
        if (hits.size() == static_cast<std::size_t>(kSearchResults)) break;
        hits.push_back({std::move(c.ID), std::move(c.Label), ""});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancySearch", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

}  // namespace handler
