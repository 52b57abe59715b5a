// The current tenancies offered by pickers.
#include "handler/tenancies/tenancy_choices.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "handler/json.h"
#include "handler/search.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/choices.h"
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
  std::vector<store::Arg> args = {store::Arg(q.OwnerID())};
  if (!query.all) args.emplace_back(earliest);
  if (!query.text.empty()) args.emplace_back(likeContains(query.text));
  if (runtime::Valid(query.propertyID)) args.emplace_back(store::NormalizeID(query.propertyID));

  TenancyChoices out;
  std::size_t read = 0;
  const auto readRows = [&](const std::string& sql, const std::vector<store::Arg>& with) {
    auto rows = q.Query(sql, store::Args(with));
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
  };
  if (query.scan == 0 || runtime::Valid(query.propertyID)) {
    std::vector<store::Arg> with = args;
    if (query.scan > 0) with.emplace_back(static_cast<std::int64_t>(query.scan));
    readRows(tenancy::currentTenancyChoicesSQL(query, tenancy::TenancyChoiceSpan::All), with);
    out.cut = query.scan > 0 && read >= query.scan;
    return out;
  }
  // A text with no "-" lies within the address or within the tenant's name, never across the
  // label's " - ": it is read from the search index when the tenants that hold its rarest piece
  // are few enough to sort (a name most tenants hold is read as below). The properties that hold
  // theirs are read in address order, 64, then 128 ... at a time, each time with the tenants'
  // tenancies of the addresses they reach, until the bound's rows came or no holder is left.
  if (!query.text.empty() && query.text.find('-') == std::string::npos) {
    const auto propertyPiece = searchGram(q, q.OwnerID(), kPropertyGrams, query.text);
    const auto tenantPiece = propertyPiece ? searchGram(q, q.OwnerID(), kTenantGrams, query.text) : std::nullopt;
    if (tenantPiece && tenantPiece->holders <= kTenantHoldersSorted) {
      if (propertyPiece->holders == 0 && tenantPiece->holders == 0) return out;
      std::vector<std::string> tenants;
      if (tenantPiece->holders > 0)
        tenants = tenantsNamed(q, q.OwnerID(), tenantPiece->gram, query.text, kTenantHoldersSorted + 1);
      std::optional<SearchGramHolder> last;
      for (std::int64_t batch = 64; read < query.scan; batch *= 2) {
        std::vector<SearchGramHolder> held;
        if (propertyPiece->holders > 0)
          held = searchGramHolders(q, q.OwnerID(), kPropertyGrams, propertyPiece->gram, last, batch);
        // Fewer than asked: no holder is left, and the tenants' tenancies at every later address come.
        const bool end = static_cast<std::int64_t>(held.size()) < batch;
        std::vector<std::string> properties;
        for (const auto& h : held) properties.push_back(h.id);
        std::vector<store::Arg> with = args;
        with.emplace_back(properties);
        with.emplace_back(tenants);
        with.emplace_back(last ? store::Arg(last->sortKey) : store::Arg(nullptr));
        with.emplace_back(end ? store::Arg(nullptr) : store::Arg(held.back().sortKey));
        with.emplace_back(static_cast<std::int64_t>(query.scan - read));
        readRows(tenancy::currentTenancyChoicesOfSQL(query), with);
        if (end) break;
        last = held.back();
      }
      out.cut = read >= query.scan;
      return out;
    }
  }
  // A bounded read walks the properties in address order a span of addresses at a time, each span
  // twice the one before, until the bound's rows came or no address is left: a text most labels
  // hold is answered from the first span's rows, one few hold reads the owner's current tenancies
  // in a few statements. (A single statement over every property would sort every match on
  // PostgreSQL, whose plan kept for any text expects few.) The spans are disjoint and in order, so
  // the rows keep the order of the whole.
  std::optional<std::string> last;
  for (std::int64_t span = std::max<std::int64_t>(64, static_cast<std::int64_t>(query.scan)); read < query.scan;
       span *= 2) {
    std::optional<std::string> from, upTo;
    long long addresses = 0;
    if (last) q.QueryRow(tenancy::addressesAheadSQL(true), {q.OwnerID(), *last, span}).Scan(from, upTo, addresses);
    else q.QueryRow(tenancy::addressesAheadSQL(false), {q.OwnerID(), span}).Scan(from, upTo, addresses);
    if (!upTo) break;
    std::vector<store::Arg> with = args;
    with.emplace_back(last ? *last : *from);
    with.emplace_back(*upTo);
    with.emplace_back(static_cast<std::int64_t>(query.scan - read));
    readRows(tenancy::currentTenancyChoicesSQL(query, last ? tenancy::TenancyChoiceSpan::After
                                                           : tenancy::TenancyChoiceSpan::From),
             with);
    if (addresses < span) break;
    last = std::move(upTo);
  }
  out.cut = read >= query.scan;
  return out;
}

bool moreCurrentTenanciesThan(store::Querier& q, std::string_view today, std::size_t n, bool live) {
  long long count = 0;
  q.QueryRow(tenancy::moreCurrentTenanciesSQL(live),
             {q.OwnerID(), std::string(today), static_cast<std::int64_t>(n + 1)})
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
