// The portfolio: the page's properties within reach, read in order from the runs it covers, then
// their tenants, lease end, rent, open jobs and stored coordinates; nothing is geocoded on the request.
#include "handler/pm/properties.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/pm/reach.h"
#include "handler/tenant_portal/neighbourhood.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"
#include "tenancy/console_counts.h"
#include "tenancy/current.h"

namespace handler {

namespace {

// The portfolio is two runs, each read in its order a page at a time ($1 the manager): the
// properties under one of the manager's contacts, then the others. A property the reach gives
// twice (the manager's own in reach, also assigned to the manager) is read from the own half only.
// The own half of the reach over the properties row p.
constexpr std::string_view kOwnInReach =
    "p.owner_id = $1::uuid AND (p.landlord_contact_id IS NOT NULL OR p.is_pm_managed)";
// An assigned property that the own half does not give already.
const std::string& assignedOnlySQL() {
  static const std::string sql =
      "FROM pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) + " AND NOT (" + std::string(kOwnInReach) + ")";
  return sql;
}

// The sizes of the runs: the manager's own properties under one of the manager's contacts and the
// manager's own properties naming any contact (both from the manager's index of its properties by
// contact); the manager's own managed properties naming none; the
// assigned-only properties under one of the manager's contacts, and under none (each an index range
// of the manager's rows or of the manager's assignments).
const std::string& runSizesSQL() {
  static const std::string sql =
      "SELECT (SELECT COALESCE(SUM(" + tenancy::contactPropertyCountSQL(1, "lc.id") +
      "), 0)::bigint FROM "
      "landlord_contacts lc WHERE lc.owner_id = $1::uuid), " +
      tenancy::contactPropertyCountSQL(1, "") +
      ", "
      "(SELECT COUNT(*) FROM properties p WHERE p.owner_id = $1::uuid AND p.landlord_contact_id IS NULL AND p.is_pm_managed), "
      "(SELECT COUNT(lc.id) "
      "FROM pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id LEFT JOIN landlord_contacts lc ON "
      "lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid WHERE " +
      pmOpenAssignmentSQL(1) + " AND NOT (" + std::string(kOwnInReach) +
      ")), "
      "(SELECT COUNT(*) " +
      assignedOnlySQL() + ")";
  return sql;
}

// The named run: properties under one of the manager's contacts, by contact name, contact id,
// address, id ($2 rows from offset $3). Each half reads its first rows up to the page's end in
// that order, the ids as they are stored (text only once chosen): the index on the contacts'
// names gives the contacts in order and the one on each contact's properties by address their
// properties, so the page's rows are read, not the run.
const std::string& namedRunSQL() {
  static const std::string sql =
      "SELECT x.pid::text, x.cid::text, x.cname, x.addr FROM ("
      "SELECT * FROM (SELECT p.id AS pid, lc.id AS cid, lc.name AS cname, p.address_line1 AS addr FROM landlord_contacts lc "
      "JOIN properties p ON p.owner_id = lc.owner_id AND p.landlord_contact_id = lc.id WHERE lc.owner_id = $1::uuid "
      "ORDER BY lc.name, lc.id, p.address_line1, p.id LIMIT $2::bigint + $3::bigint) own "
      "UNION ALL SELECT * FROM (SELECT p.id AS pid, lc.id AS cid, lc.name AS cname, p.address_line1 AS addr "
      "FROM pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id JOIN landlord_contacts lc ON "
      "lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid WHERE " +
      pmOpenAssignmentSQL(1) + " AND NOT (" + std::string(kOwnInReach) +
      ") ORDER BY lc.name, lc.id, p.address_line1, p.id LIMIT $2::bigint + $3::bigint) assigned "
      "ORDER BY cname, cid, addr, pid LIMIT $2::bigint OFFSET $3::bigint) x ORDER BY x.cname, x.cid, x.addr, x.pid";
  return sql;
}

// The unnamed run by address, id ($2 rows from offset $3): the manager's own managed properties
// naming no contact, the assigned-only properties under none of the manager's contacts and, with
// `stray`, the manager's own properties naming a contact that is not one of the manager's (a
// property whose contact row is gone: the run sizes tell whether there is one).
const std::string& unnamedRunSQL(bool stray) {
  static const auto sql = [](bool withStray) {
    return "SELECT p.id::text AS pid, p.address_line1 AS addr FROM properties p WHERE p.owner_id = $1::uuid AND "
           "p.landlord_contact_id IS NULL AND p.is_pm_managed "
           "UNION ALL SELECT p.id::text, p.address_line1 " +
           assignedOnlySQL() +
           " AND NOT EXISTS (SELECT 1 FROM landlord_contacts lc WHERE lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid)" +
           (withStray
                ? " UNION ALL SELECT p.id::text, p.address_line1 FROM properties p WHERE p.owner_id = $1::uuid AND "
                  "p.landlord_contact_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM landlord_contacts lc WHERE "
                  "lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid)"
                : "") +
           " ORDER BY addr, pid LIMIT $2 OFFSET $3";
  };
  static const std::string plain = sql(false), withStray = sql(true);
  return stray ? withStray : plain;
}

// The properties in reach under each of the contacts ($2, the page's), over the whole portfolio: the
// manager's own (an index range each), and those assigned to the manager.
const std::string& contactSizesSQL() {
  static const std::string sql = "SELECT lc.id::text, " + tenancy::contactPropertyCountSQL(1, "lc.id") +
                                 " + "
                                 "(SELECT COUNT(*) " +
                                 assignedOnlySQL() +
                                 " AND p.landlord_contact_id = lc.id) FROM landlord_contacts lc "
                                 "WHERE lc.owner_id = $1::uuid AND lc.id = ANY($2::uuid[])";
  return sql;
}

// Each property's dates are read against its own today: TodaySQL of p over the parameters from $3
// (TodayArgs).
constexpr int kTodaysFrom = 3;

// The day whose rent a property shows: its today, or the start of its tenancy when the one still
// running starts later (the rent a tenancy is shown with).
std::string rentOnSQL() {
  const std::string today = jurisdiction::TodaySQL("p", kTodaysFrom);
  return "GREATEST(" + today +
         ", COALESCE((SELECT MIN(t.start_date) FROM tenancies t WHERE t.property_id = p.id AND "
         "t.owner_id = p.owner_id AND " +
         tenancy::CurrentOnPropertyTodaySQL("t", "p", kTodaysFrom) + "), " + today + "))";
}

// The page's properties, picked by id ($2) and each tested against the reach again, with their
// tenants, lease end, rent, open jobs, stored coordinates and the place of their today.
const std::string& pageSQL() {
  static const std::string today = jurisdiction::TodaySQL("p", kTodaysFrom);
  static const std::string sql =
      "SELECT p.id::text, p.address_line1 || COALESCE(', ' || p.city, ''), COALESCE(p.property_type, 'house'), p.bedrooms, "
      "p.listing_status, "
      "COALESCE((SELECT string_agg(n.full_name, ', ' ORDER BY n.full_name) FROM tenancies t JOIN tenancy_tenants tt ON "
      "tt.tenancy_id = t.id AND tt.owner_id = t.owner_id JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
      "WHERE t.property_id = p.id AND t.owner_id = p.owner_id AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", kTodaysFrom) +
      "), ''), (SELECT MIN(t.end_date)::text FROM tenancies t WHERE t.property_id = p.id AND t.owner_id = p.owner_id "
      "AND t.end_date >= " +
      today + "), " + rent::RentInForceColumnsSQL("rs") +
      ", "
      "(SELECT COUNT(*) FROM maintenance_requests m WHERE m.property_id = p.id AND m.owner_id = p.owner_id "
      "AND m.status NOT IN ('completed', 'cancelled')), "
      "COALESCE(la.gd2000_ycoord, 0), COALESCE(la.gd2000_xcoord, 0), " +
      jurisdiction::PropertyPlaceSQL("p") +
      " FROM properties p LEFT JOIN linz_addresses la ON la.address_id = p.linz_address_id " +
      rent::RentInForceJoinSQL("p.id", "p.owner_id", rentOnSQL(), "rs") + " WHERE p.id = ANY($2::uuid[]) AND " +
      pmReachEachSQL("p", 1);
  return sql;
}

}  // namespace

std::vector<html::PMPropertyRow> loadPMProperties(Handler& h, std::string_view managerID, int page,
                                                  html::ListPageView* view, std::vector<PMPropertyPlace>* places) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, manager));
  std::vector<html::PMPropertyRow> out;
  html::ListPageView at;
  if (!view) view = &at;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    // The portfolio in order: named contacts by name (then id), then the properties without one,
    // each by address, then id; the runs' sizes first, then the page's rows of each run it covers.
    std::int64_t namedOwn = 0, ownNaming = 0, ownManagedBare = 0, assignedNamed = 0, assignedAll = 0;
    q.QueryRow(runSizesSQL(), {manager}).Scan(namedOwn, ownNaming, ownManagedBare, assignedNamed, assignedAll);
    const std::int64_t named = namedOwn + assignedNamed, stray = ownNaming - namedOwn;
    const std::int64_t unnamed = ownManagedBare + stray + (assignedAll - assignedNamed);
    view->Matched = view->All = named + unnamed;
    html::listPagesFor(*view, page);
    const std::int64_t offset = html::listPageOffset(*view);
    struct Placed {
      std::string id, contactID, contactName;
    };
    std::vector<Placed> placed;
    if (offset < named) {
      auto rows = q.Query(namedRunSQL(), {manager, std::int64_t{html::kListPageSize}, offset});
      while (rows.Next()) {
        Placed p;
        std::string address;
        rows.Scan(p.id, p.contactID, p.contactName, address);
        p.id = store::NormalizeID(p.id);
        p.contactID = store::NormalizeID(p.contactID);
        placed.push_back(std::move(p));
      }
    }
    const std::int64_t room = html::kListPageSize - static_cast<std::int64_t>(placed.size());
    if (room > 0 && unnamed > 0 && offset + html::kListPageSize > named) {
      auto rows = q.Query(unnamedRunSQL(stray > 0), {manager, room, std::max<std::int64_t>(0, offset - named)});
      while (rows.Next()) {
        Placed p;
        std::string address;
        rows.Scan(p.id, address);
        p.id = store::NormalizeID(p.id);
        placed.push_back(std::move(p));
      }
    }
    if (placed.empty()) return;
    // Each contact's properties over the whole portfolio, for the contacts on the page.
    std::unordered_map<std::string, std::int64_t> perContact{{"", unnamed}};
    {
      std::vector<std::string> contacts;
      for (const auto& p : placed)
        if (!p.contactID.empty() && perContact.emplace(p.contactID, 0).second) contacts.push_back(p.contactID);
      if (!contacts.empty()) {
        auto rows = q.Query(contactSizesSQL(), {manager, contacts});
        std::string id;
        std::int64_t n = 0;
        while (rows.Next()) {
          rows.Scan(id, n);
          perContact[store::NormalizeID(id)] = n;
        }
      }
    }
    std::vector<std::string> ids;
    std::unordered_map<std::string, size_t> slot;
    for (size_t i = 0; i < placed.size(); ++i) {
      slot.emplace(placed[i].id, i);
      ids.push_back(placed[i].id);
    }
    std::vector<std::optional<std::pair<html::PMPropertyRow, PMPropertyPlace>>> found(placed.size());
    std::vector<store::Arg> args{manager, ids};
    jurisdiction::AppendTodayArgs(args, todays);
    auto rows = q.Query(pageSQL(), args);
    while (rows.Next()) {
      html::PMPropertyRow r;
      PMPropertyPlace pin;
      std::int64_t place = 0;
      rows.Scan(r.ID, r.Address, r.PropertyType, r.Bedrooms, r.ListingStatus, r.TenantNames, r.LeaseEnd,
                r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency, r.ActiveMaintenance, pin.Lat, pin.Lng,
                place);
      r.ID = store::NormalizeID(r.ID);
      auto it = slot.find(r.ID);
      if (it == slot.end()) continue;
      const Placed& p = placed[it->second];
      r.LandlordContactID = p.contactID;
      r.LandlordContactName = p.contactID.empty() ? "Unassigned" : p.contactName;
      r.LandlordProperties = perContact[p.contactID];
      if (r.LeaseEnd) {
        if (r.LeaseEnd->size() > 10) r.LeaseEnd->resize(10);
        const auto today = rent::ParseDate(todays.Of(place));
        if (auto end = rent::ParseDate(*r.LeaseEnd); end && today) r.LeaseDaysLeft = rent::WholeDays(*today, *end);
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
        map.Pins.push_back(
            {places[i].Lat, places[i].Lng, rows[i].Address, "/app/properties/" + rows[i].ID + "/summary"});
  }
  render(res, req, [&](html::Html& b) { html::PMPropertiesPage(b, req.ctx, rows, view, map, req.Query("flash")); });
}

}  // namespace handler
