// The cloud ends of an instance's reference-data calls: council data and market rents of an
// address, every rent snapshot, and New Zealand address suggestions.
#include <nlohmann/json.hpp>

#include "council/council.h"
#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "linz/client.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// Answers reference-data lookups with JSON once checkInstanceCredential has let the call through.
// An address lookup gathers council data, a market rent and rent snapshots into one object, where
// a part without data is simply left out; the council's territorial authority, if known, also
// selects the snapshots. A failed rent or snapshot query costs only its own part there, while the
// bulk call, having nothing else to give, answers 500. Address suggestions go from the local table
// to the LINZ client and end in an empty list. Ordered JSON keeps the keys in the order they are
// set.
void writeOrdered(http::Response& res, int status, const std::string& body) {
  res.status = status;
  res.headers.Set("Content-Type", "application/json");
  res.body = body;
}

// Empty or all-blank input has no first non-blank character and gives an empty string, before the
// end position is used.
std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The five integers share a type, so a swapped pair would still compile. Both callers pass them in
// the column order of kSnapshotColumns.
ojson snapshotJSON(const std::string& ta, const std::string& period, std::int64_t beds, std::int64_t median,
                   std::int64_t lower, std::int64_t upper, std::int64_t bonds) {
  ojson o;
  o["ta"] = ta;
  o["period"] = period;
  o["bedrooms"] = beds;
  o["median_weekly"] = median;
  o["lower_q"] = lower;
  o["upper_q"] = upper;
  o["active_bonds"] = bonds;
  return o;
}

// Both handlers scan by position, so a change of columns here must be made in their Scan calls
// too. The trailing space matters: callers append WHERE or ORDER BY directly.
constexpr const char* kSnapshotColumns =
    "SELECT ta, CAST(period AS TEXT), bedrooms, median_weekly, lower_q, upper_q, active_bonds FROM market_rent_snapshots ";

}  // namespace

void SHEnrich(Handler& h, http::Request& req, http::Response& res) {
  if (!checkInstanceCredential(h, req, res)) return;
  const std::string address = req.Query("address"), suburb = req.Query("suburb"), city = req.Query("city");
  int beds = 0;
  {
    const std::string b = req.Query("bedrooms");
    // Four digits at most keep std::stoi within range. "3" gives 3, while "-1", "2.5" and "12345"
    // leave 0, which means any number of bedrooms.
    if (!b.empty() && b.size() <= 4 && b.find_first_not_of("0123456789") == std::string::npos) beds = std::stoi(b);
  }
  if (address.empty() && suburb.empty() && city.empty())
    return writeJSONError(res, 400, "at least one of address/suburb/city required");
  ojson out = ojson::object();
  std::string ta;
  if (h.Council && !address.empty()) {
    if (auto d = h.Council->Enrich(address, suburb, city)) {
      ojson c;
      // Each optional value is written only when present, so an unknown value is a missing key and
      // cannot be taken for zero.
      if (d->CapitalValueCents) c["capital_value_cents"] = *d->CapitalValueCents;
      if (d->LandValueCents) c["land_value_cents"] = *d->LandValueCents;
      if (d->ImprovementValueCents) c["improvement_value_cents"] = *d->ImprovementValueCents;
      if (d->AnnualRatesCents) c["annual_rates_cents"] = *d->AnnualRatesCents;
      if (d->ValuationDate) c["valuation_date"] = store::FormatTime(*d->ValuationDate).substr(0, 10);
      if (d->LandAreaSqm) c["land_area_sqm"] = *d->LandAreaSqm;
      if (d->TitleNumber) c["title_number"] = *d->TitleNumber;
      if (d->LegalDescription) c["legal_description"] = *d->LegalDescription;
      if (d->LandUse) c["land_use"] = *d->LandUse;
      if (d->ValuationNumber) c["valuation_number"] = *d->ValuationNumber;
      if (d->TerritorialAuthority && !d->TerritorialAuthority->empty()) {
        c["territorial_authority"] = *d->TerritorialAuthority;
        ta = *d->TerritorialAuthority;
      }
      c["source"] = d->Source;
      out["council"] = c;
    }
  }
  // The suburb wins. With only a city given, its name is matched against the suburb column
  // instead.
  const std::string lookup = suburb.empty() ? city : suburb;
  if (!lookup.empty()) {
    try {
      std::int64_t median = 0, lower = 0, upper = 0, samples = 0;
      std::string periodEnd;
      // With 0 bedrooms the size filter is off and the newest period of any size is taken. A
      // missing row, or a median of 0, leaves market_rent out.
      if (h.DB->QueryRowNoRLS("SELECT median_rent_cents, COALESCE(lower_quartile_cents, 0), "
                              "COALESCE(upper_quartile_cents, 0), sample_count, CAST(period_end AS TEXT) "
                              "FROM market_rent_data WHERE LOWER(suburb) = LOWER($1) AND ($2 = 0 OR bedrooms = $2) "
                              "ORDER BY period_end DESC LIMIT 1",
                              {lookup, beds})
              .TryScan(median, lower, upper, samples, periodEnd) &&
          median > 0) {
        ojson m;
        m["median_rent_cents"] = median;
        m["lower_quartile_cents"] = lower;
        m["upper_quartile_cents"] = upper;
        m["sample_count"] = samples;
        m["period_end"] = periodEnd.substr(0, 10);
        m["suburb"] = lookup;
        m["city"] = city;
        // This is the number asked for, not the row's own, so it is 0 when the request named none.
        m["bedrooms"] = beds;
        out["market_rent"] = m;
      }
    } catch (const std::exception& e) {
      logging::Warn("sh enrich: market rent query", {{"err", e.what()}});
    }
  }
  // Only a fallback: the council's answer, when it named an authority, is kept.
  if (ta.empty()) ta = council::inferTA(city);
  if (!ta.empty()) {
    ojson snaps = ojson::array();
    try {
      // Newest periods come first, so the limit of 80 rows cuts off the oldest.
      auto rows =
          h.DB->QueryNoRLS(std::string(kSnapshotColumns) + "WHERE ta = $1 ORDER BY period DESC, bedrooms LIMIT 80",
                           {ta});
      while (rows.Next()) {
        std::string t, period;
        std::int64_t b = 0, median = 0, lower = 0, upper = 0, bonds = 0;
        try {
          rows.Scan(t, period, b, median, lower, upper, bonds);
        } catch (const store::ScanError&) {
          // A row whose values cannot be read is passed over; other errors reach the outer catch.
          continue;
        }
        snaps.push_back(snapshotJSON(t, period.substr(0, 10), b, median, lower, upper, bonds));
      }
    } catch (const std::exception& e) {
      logging::Warn("sh enrich: snapshots query", {{"err", e.what()}});
      // Drops rows read before the failure, so a partial list is not passed off as the full one.
      snaps = ojson::array();
    }
    if (!snaps.empty()) out["snapshots"] = snaps;
  }
  // Invalid UTF-8 is replaced, since dump would otherwise throw, and no try surrounds this line.
  writeOrdered(res, 200, out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

void SHEnrichBulk(Handler& h, http::Request& req, http::Response& res) {
  if (!checkInstanceCredential(h, req, res)) return;
  ojson snaps = ojson::array();
  try {
    // Sorted by authority first, so beyond 5000 rows it is the last authorities that are cut, not
    // the oldest periods.
    auto rows = h.DB->QueryNoRLS(std::string(kSnapshotColumns) + "ORDER BY ta, period DESC, bedrooms LIMIT 5000");
    while (rows.Next()) {
      std::string t, period;
      std::int64_t b = 0, median = 0, lower = 0, upper = 0, bonds = 0;
      try {
        rows.Scan(t, period, b, median, lower, upper, bonds);
      } catch (const store::ScanError&) {
        continue;
      }
      snaps.push_back(snapshotJSON(t, period.substr(0, 10), b, median, lower, upper, bonds));
    }
  } catch (const std::exception& e) {
    logging::Error("sh enrich bulk: query", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeOrdered(res, 200, snaps.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

void SHAddressSuggest(Handler& h, http::Request& req, http::Response& res) {
  if (!checkInstanceCredential(h, req, res)) return;
  const std::string q = trim(req.Query("q"));
  // The length is in bytes after trimming. Without a LINZ client the answer is empty even if local
  // addresses exist, as this comes before the local search.
  if (q.size() < 3 || !h.Linz) return writeOrdered(res, 200, "[]");
  if (linz::HasLocalAddresses(*h.DB)) {
    try {
      auto list = linz::SearchLocal(*h.DB, q);
      // An empty local result does not end the search: it goes on to the client, as a local error
      // does.
      if (!list.empty()) return writeOrdered(res, 200, linz::SuggestionsJSON(list) + "\n");
    } catch (const std::exception& e) {
      logging::Warn("sh address suggest: local search error, falling back to API", {{"q", q}, {"err", e.what()}});
    }
  }
  try {
    // The search runs before anything is written to the response, so the catch below can still
    // answer with an empty list.
    writeOrdered(res, 200, linz::SuggestionsJSON(h.Linz->Search(q)) + "\n");
  } catch (const std::exception& e) {
    logging::Warn("sh address suggest: LINZ error", {{"q", q}, {"err", e.what()}});
    writeOrdered(res, 200, "[]");
  }
}

}  // namespace handler
