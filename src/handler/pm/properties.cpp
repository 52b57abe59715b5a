// The portfolio: one statement reads the properties within reach with their tenants, lease end,
// rent, open jobs and stored coordinates; nothing is geocoded on the request.
#include "handler/pm/properties.h"

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/reach.h"
#include "handler/portals/neighbourhood.h"
#include "rent/periods.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"

namespace handler {

std::vector<html::PMPropertyRow> loadPMProperties(Handler& h, std::string_view managerID, int page, html::ListPageView* view,
                                                  std::vector<PMPropertyPlace>* places) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const std::string today = ownerToday(h, manager);
  const auto todayDate = rent::ParseDate(today);
  std::vector<html::PMPropertyRow> out;
  html::ListPageView at;
  if (!view) view = &at;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    const std::string reach = pmReachSQL("p", 1);
    q.QueryRow("SELECT COUNT(*) FROM properties p WHERE " + reach, {manager}).Scan(view->Matched);
    view->All = view->Matched;
    html::listPagesFor(*view, page);
    // The page's properties are picked in portfolio order first (with each contact's count over the
    // whole portfolio); only they have their tenants, lease, rent and jobs read.
    auto rows = q.Query(
        "SELECT p.id::text, p.address_line1 || COALESCE(', ' || p.city, ''), COALESCE(p.property_type, 'house'), p.bedrooms, "
        "p.listing_status, COALESCE(pg.lc_id::text, ''), COALESCE(pg.lc_name, ''), "
        "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY n.full_name) FROM tenancies t JOIN tenancy_tenants tt ON "
        "tt.tenancy_id = t.id AND tt.owner_id = t.owner_id JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
        "WHERE t.property_id = p.id AND t.owner_id = p.owner_id AND (t.end_date IS NULL OR t.end_date >= $2::date)), ''), "
        "(SELECT MIN(t.end_date)::text FROM tenancies t WHERE t.property_id = p.id AND t.owner_id = p.owner_id "
        "AND t.end_date >= $2::date), "
        "COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.property_id = p.id AND r.owner_id = p.owner_id "
        "ORDER BY r.effective_date DESC LIMIT 1), 0), "
        "(SELECT COUNT(*) FROM maintenance_requests m WHERE m.property_id = p.id AND m.owner_id = p.owner_id "
        "AND m.status NOT IN ('completed', 'cancelled')), "
        "COALESCE(la.gd2000_ycoord, 0), COALESCE(la.gd2000_xcoord, 0), pg.run_n "
        "FROM (SELECT p.id, lc.id AS lc_id, lc.name AS lc_name, COUNT(*) OVER (PARTITION BY lc.id) AS run_n, "
        "ROW_NUMBER() OVER (ORDER BY lc.id IS NULL, lc.name, lc.id, p.address_line1, p.id) AS n FROM properties p "
        "LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid WHERE " +
            reach + " ORDER BY n LIMIT $3 OFFSET $4) pg JOIN properties p ON p.id = pg.id "
            "LEFT JOIN linz_addresses la ON la.address_id = p.linz_address_id ORDER BY pg.n",
        {manager, today, std::int64_t{html::kListPageSize}, html::listPageOffset(*view)});
    while (rows.Next()) {
      html::PMPropertyRow r;
      PMPropertyPlace pin;
      rows.Scan(r.ID, r.Address, r.PropertyType, r.Bedrooms, r.ListingStatus, r.LandlordContactID, r.LandlordContactName,
                r.TenantNames, r.LeaseEnd, r.WeeklyRentCents, r.ActiveMaintenance, pin.Lat, pin.Lng, r.LandlordProperties);
      r.ID = store::NormalizeID(r.ID);
      if (!r.LandlordContactID.empty())
        r.LandlordContactID = store::NormalizeID(r.LandlordContactID);
      else
        r.LandlordContactName = "Unassigned";
      if (r.LeaseEnd) {
        if (r.LeaseEnd->size() > 10) r.LeaseEnd->resize(10);
        if (auto end = rent::ParseDate(*r.LeaseEnd); end && todayDate) r.LeaseDaysLeft = rent::WholeDays(*todayDate, *end);
      }
      out.push_back(std::move(r));
      if (places) places->push_back(pin);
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
