// The mileage page and its two posts.
#include "handler/money/mileage.h"
#include "templates/helpers.h"

#include <fmt/format.h>

#include <array>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "model/text.h"
#include "money/record_counts.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/list_pages.h"
#include "templates/money/mileage.h"

namespace handler {
namespace {

// Both the page's own path and the start of every redirect the posts send, so the links of the
// page list and back() stay on one address.
constexpr std::string_view kPage = "/app/mileage";

// Back to the page of properties the form was on (its "page" field), with the flash.
void back(http::Request& req, http::Response& res, std::string_view flash) {
  // The posted page number is read through the same parser as the GET's. Page 2 gives
  // "/app/mileage?page=2&flash=..."; page 1 leaves the parameter out, giving
  // "/app/mileage?flash=...". The flash is escaped because the refusals contain a colon: "ERR:"
  // arrives as "ERR%3A".
  const int page = html::listPageNumber(req.FormValue("page"));
  uiRedirect(res, req,
             std::string(kPage) + (page > 1 ? "?page=" + std::to_string(page) + "&" : "?") +
                 "flash=" + http::QueryEscape(flash));
}

// "1 Apr 2025".
std::string dayText(std::chrono::year_month_day d) {
  return fmt::format("{} {} {}", static_cast<unsigned>(d.day()), html::monthShortName(static_cast<unsigned>(d.month())),
                     static_cast<int>(d.year()));
}

// Zero-padded to year-month-day, so 1 April 2025 becomes "2025-04-01", the text bound to the
// query's date parameters.
std::string mileageIsoDay(std::chrono::year_month_day d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

// Unknown text falls through to the last rate instead of failing, so a price always comes back.
// The result alone can't tell "petrol_hybrid" from no choice, which is why the page also sets
// RateIsDefault.
int mileageRateCents(std::string_view v) {
  if (v == "diesel") return 126;
  if (v == "petrol") return 117;
  if (v == "electric") return 108;
  return 86;  // petrol hybrid, and the lowest rate when no vehicle is chosen
}

// Shared by validVehicleType and the vehicle post. A type added here without its own branch in
// mileageRateCents is priced at 86.
constexpr std::string_view kVehicleTypes[] = {"petrol", "diesel", "petrol_hybrid", "electric"};

bool validVehicleType(std::string_view v) {
  for (auto t : kVehicleTypes)
    if (v == t) return true;
  return false;
}

void UIMileagePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  // The tax year of the owner's jurisdiction: from 1 April in New Zealand, 1 July in Australia.
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  // The tax year comes as two instants, while txn_date is a calendar day, so both bounds are
  // turned into days in the jurisdiction's own zone. The end is exclusive: on 1 March 2026 in New
  // Zealand the days are 2025-04-01 up to, but not including, 2026-04-01.
  const jurisdiction::Zone zone = rules.Location();
  const auto bounds = rules.TaxYearBounds(rules.TaxYearForDate(rules.Now(h.clock()).Instant));
  const auto first = zone.DateOf(bounds.Start), next = zone.DateOf(bounds.End);
  html::MileagePageData d;
  d.TaxYearStart = dayText(first);
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(vehicle_type, '') FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .Scan(d.VehicleType);
      // A page of the properties (by address); the count gives the page links.
      d.List.Path = std::string(kPage);
      // The count must be stored before listPagesFor works out the page, and that must come before
      // listPageOffset reads the list for the query below.
      d.List.All = money::livePropertyCount(q);
      d.List.Matched = d.List.All;
      html::listPagesFor(d.List, html::listPageNumber(req.Query("page")));
      // The id ends the ordering so that two properties with the same address and city keep one
      // order between requests; without it a row could show on two pages or on none.
      auto rows = q.Query(
          "SELECT id::text, COALESCE(address_line1, ''), COALESCE(city, ''), km_from_base FROM properties "
          "WHERE owner_id = $1::uuid AND archived_at IS NULL ORDER BY address_line1, city, id "
          "LIMIT $2 OFFSET $3",
          {q.OwnerID(), static_cast<std::int64_t>(html::kListPageSize), html::listPageOffset(d.List)});
      while (rows.Next()) {
        html::MileageProperty p;
        std::string line1, city;
        std::optional<long long> km;
        rows.Scan(p.ID, line1, city, km);
        // Both parts are needed for an address; if either is empty the whole label falls back to
        // "Property".
        p.Label = !line1.empty() && !city.empty() ? line1 + ", " + city : "Property";
        // A distance that was never set becomes 0 here, so the page data doesn't tell it from a
        // stored 0.
        p.KmFromBase = km.value_or(0);
        d.Properties.push_back(std::move(p));
      }
      // Summed over the owner's transactions with no join to properties and no page limit, so the
      // claim is the same on each page and includes trips of archived properties or of none.
      // COALESCE is needed because SUM over no rows is null.
      q.QueryRow(
           "SELECT COALESCE(SUM(amount_cents), 0)::bigint, COUNT(*) FROM transactions WHERE owner_id = $1::uuid "
           "AND expense_category = 'vehicle_mileage' AND txn_date >= $2::date AND txn_date < $3::date",
           {q.OwnerID(), mileageIsoDay(first), mileageIsoDay(next)})
          .Scan(d.YTDClaimCents, d.YTDTripCount);
    });
  } catch (const std::exception& e) {
    logging::Error("UIMileagePage: load", {{"err", e.what()}});
    return res.Error("server error", 500);
  }
  d.RateCents = mileageRateCents(d.VehicleType);
  d.RateIsDefault = d.VehicleType.empty();
  render(res, req, [&](html::Html& b) { html::MileagePage(b, req.ctx, d); });
}

void UIMileageVehicleTypeSave(Handler& h, http::Request& req, http::Response& res) {
  input::Form in(req);
  // Blanks around the value are dropped but the case must match: " diesel " is taken, "Diesel" is
  // not.
  const std::string v = in.OneOf({"vehicle_type", "Vehicle type", 20}, kVehicleTypes);
  // Every refusal (none chosen, not one of the four, unreadable) has the one message the page knows.
  if (v.empty() || in.refusal()) return back(req, res, "ERR:flash.mileage_vehicle_invalid");
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      q.Exec("UPDATE owners SET vehicle_type = $2 WHERE id = $1::uuid", {q.OwnerID(), v});
    });
  } catch (const std::exception& e) {
    logging::Error("UIMileageVehicleTypeSave", {{"err", e.what()}});
    return back(req, res, "ERR:flash.mileage_vehicle_save_failed");
  }
  back(req, res, "flash.mileage_vehicle_saved");
}

void UIMileagePropertyKmSave(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  // A malformed id gets the same 404 as an unknown property, before the query's uuid cast could
  // fail on it and end as a failed save.
  if (!runtime::Valid(raw)) return res.Error("404 page not found", 404);
  const std::string id = store::NormalizeID(raw);
  // Empty clears the distance; otherwise whole kilometres 0-9999, anything else keeps the stored one.
  const std::string text = model::TrimSpace(req.FormValue("km"));
  std::optional<long long> km;
  if (!text.empty()) {
    // The length limit is also the upper bound: four digits reach 9999 at most, so the stoll below
    // can't overflow or throw. "-5" and "12.7" fail on their characters, "10000" on its length.
    const bool digits = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return back(req, res, "ERR:flash.mileage_km_invalid");
    km = std::stoll(text);
  }
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // An unset km is bound as null, which clears the column. The owner condition makes another
      // owner's property change no rows, and zero rows is what becomes the 404 after the scope has
      // ended.
      found =
          q.Exec(
              "UPDATE properties SET km_from_base = $3, updated_at = NOW() WHERE id = $1::uuid AND owner_id = $2::uuid",
              {id, q.OwnerID(), km}) > 0;
    });
  } catch (const std::exception& e) {
    logging::Error("UIMileagePropertyKmSave", {{"err", e.what()}});
    return back(req, res, "ERR:flash.mileage_km_save_failed");
  }
  if (!found) return res.Error("404 page not found", 404);
  back(req, res, "flash.mileage_km_saved");
}

}  // namespace handler
