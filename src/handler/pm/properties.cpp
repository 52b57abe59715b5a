// The portfolio: the properties within reach in order, then the page's with their tenants, lease
// end, rent, open jobs and stored coordinates; nothing is geocoded on the request.
#include "handler/pm/properties.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/reach.h"
#include "handler/portals/neighbourhood.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {

namespace {

// Every property in reach ($1 the manager) with its landlord contact (one of the manager's) and
// address (a property the reach gives twice is kept once): the portfolio's order and each
// contact's count are taken from these rows here, rather than by the database sorting the whole
// portfolio for every page.
const std::string& placedSQL() {
  static const std::string sql =
      pmReachRowsSQL("SELECT p.id::text, COALESCE(lc.id::text, ''), COALESCE(lc.name, ''), p.address_line1", "p",
                     " LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid", 1);
  return sql;
}

// The day whose rent a property shows: today ($2), or the start of its tenancy when the one still
// running starts later (the rent a tenancy is shown with).
constexpr std::string_view kRentOnSQL =
    "GREATEST($2::date, COALESCE((SELECT MIN(t.start_date) FROM tenancies t WHERE t.property_id = p.id AND "
    "t.owner_id = p.owner_id AND (t.end_date IS NULL OR t.end_date >= $2::date)), $2::date))";

// The page's properties, picked by id ($3) and each tested against the reach again, with their
// tenants, lease end, rent, open jobs and stored coordinates ($2 the manager's today).
const std::string& pageSQL() {
  static const std::string sql =
      "SELECT p.id::text, p.address_line1 || COALESCE(', ' || p.city, ''), COALESCE(p.property_type, 'house'), p.bedrooms, "
      "p.listing_status, "
      "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY n.full_name) FROM tenancies t JOIN tenancy_tenants tt ON "
      "tt.tenancy_id = t.id AND tt.owner_id = t.owner_id JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
      "WHERE t.property_id = p.id AND t.owner_id = p.owner_id AND (t.end_date IS NULL OR t.end_date >= $2::date)), ''), "
      "(SELECT MIN(t.end_date)::text FROM tenancies t WHERE t.property_id = p.id AND t.owner_id = p.owner_id "
      "AND t.end_date >= $2::date), " +
      rent::RentInForceColumnsSQL("rs") + ", "
      "(SELECT COUNT(*) FROM maintenance_requests m WHERE m.property_id = p.id AND m.owner_id = p.owner_id "
      "AND m.status NOT IN ('completed', 'cancelled')), "
      "COALESCE(la.gd2000_ycoord, 0), COALESCE(la.gd2000_xcoord, 0) "
      "FROM properties p LEFT JOIN linz_addresses la ON la.address_id = p.linz_address_id " +
      rent::RentInForceJoinSQL("p.id", "p.owner_id", kRentOnSQL, "rs") + " WHERE p.id = ANY($3::uuid[]) AND " +
      pmReachEachSQL("p", 1);
  return sql;
}

}  // namespace

std::vector<html::PMPropertyRow> loadPMProperties(Handler& h, std::string_view managerID, int page, html::ListPageView* view,
                                                  std::vector<PMPropertyPlace>* places) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const std::string today = ownerToday(h, manager);
  const auto todayDate = rent::ParseDate(today);
  std::vector<html::PMPropertyRow> out;
  html::ListPageView at;
  if (!view) view = &at;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    // The portfolio in order: named contacts by name (then id), then the properties without one,
    // each by address, then id.
    struct Placed {
      std::string id, contactID, contactName, address;
    };
    std::vector<Placed> placed;
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, std::int64_t> perContact;
    {
      auto rows = q.Query(placedSQL(), {manager});
      while (rows.Next()) {
        Placed p;
        rows.Scan(p.id, p.contactID, p.contactName, p.address);
        p.id = store::NormalizeID(p.id);
        if (!seen.insert(p.id).second) continue;
        if (!p.contactID.empty()) p.contactID = store::NormalizeID(p.contactID);
        ++perContact[p.contactID];
        placed.push_back(std::move(p));
      }
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
      if (a.contactID.empty() != b.contactID.empty()) return b.contactID.empty();
      if (a.contactName != b.contactName) return a.contactName < b.contactName;
      if (a.contactID != b.contactID) return a.contactID < b.contactID;
      if (a.address != b.address) return a.address < b.address;
      return a.id < b.id;
    });
    view->Matched = view->All = static_cast<std::int64_t>(placed.size());
    html::listPagesFor(*view, page);
    const size_t first = std::min(placed.size(), static_cast<size_t>(html::listPageOffset(*view)));
    const size_t last = std::min(placed.size(), first + html::kListPageSize);
    if (first == last) return;
    std::vector<std::string> ids;
    std::unordered_map<std::string, size_t> slot;
    for (size_t i = first; i < last; ++i) {
      slot.emplace(placed[i].id, i - first);
      ids.push_back(placed[i].id);
    }
    std::vector<std::optional<std::pair<html::PMPropertyRow, PMPropertyPlace>>> found(last - first);
    auto rows = q.Query(pageSQL(), {manager, today, ids});
    while (rows.Next()) {
      html::PMPropertyRow r;
      PMPropertyPlace pin;
      rows.Scan(r.ID, r.Address, r.PropertyType, r.Bedrooms, r.ListingStatus, r.TenantNames, r.LeaseEnd, r.WeeklyRentCents,
                r.RentCentsPerPeriod, r.PaymentFrequency, r.ActiveMaintenance, pin.Lat, pin.Lng);
      r.ID = store::NormalizeID(r.ID);
      auto it = slot.find(r.ID);
      if (it == slot.end()) continue;
      const Placed& p = placed[first + it->second];
      r.LandlordContactID = p.contactID;
      r.LandlordContactName = p.contactID.empty() ? "Unassigned" : p.contactName;
      r.LandlordProperties = perContact[p.contactID];
      if (r.LeaseEnd) {
        if (r.LeaseEnd->size() > 10) r.LeaseEnd->resize(10);
        if (auto end = rent::ParseDate(*r.LeaseEnd); end && todayDate) r.LeaseDaysLeft = rent::WholeDays(*todayDate, *end);
      }
      found[it->second].emplace(std::move(r), pin);
    }
    for (auto& f : found) {
      if (!f) continue;
      out.push_back(std::move(f->first));
      if (places) places->push_back(f->second);
    }
  });
  return out;
}

void UIPMPropertiesList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<PMPropertyPlace> places;
  std::vector<html::PMPropertyRow> rows;
  html::ListPageView view;
  view.Path = "/app/pm/properties";
  try {
    rows = loadPMProperties(h, req.ctx.ownerID, html::listPageNumber(req.Query("page")), &view, &places);
  } catch (const std::exception& e) {
    logging::Error("UIPMPropertiesList", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  html::PortfolioMapData map;
  // The map needs the aerial tiles' key; pins come only from coordinates already stored.
  if (!h.cfg().LinzBasemapsAPIKey.empty()) {
    map.TileURL = aerialTileURL(h);
    map.Attribution = html::T(req.ctx, "neighbourhood.map_attribution");
    for (size_t i = 0; i < rows.size(); ++i)
      if (places[i].Lat != 0 && places[i].Lng != 0)
        map.Pins.push_back({places[i].Lat, places[i].Lng, rows[i].Address, "/app/properties/" + rows[i].ID + "/summary"});
  }
  render(res, req, [&](html::Html& b) { html::PMPropertiesPage(b, req.ctx, rows, view, map, req.Query("flash")); });
}

}  // namespace handler
