// The tenant link, the tenant portal's id rule, the local dates of the active-tenancy test, the
// maintenance form's tenancies and the age texts of the tenant's cards.
#include "handler/tenant_portal/link.h"
#include "handler/activity.h"
#include "templates/helpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

std::string TenantLinkSQL(std::string_view alias, int profileParam) {
  // The profile's tenant records, from their indexes (the records that carry the profile's id, and
  // the records without one whose lower-cased address is the verified profile's), then their
  // tenancies: not correlated with the tenancy under test, so the records are found once and the
  // tenancies by their keys, whatever the number of tenancies on the platform. The address is
  // compared on email_key, not lower(email): under row-level security only a leakproof condition
  // may use an index, and lower() is not one.
  return fmt::format(
      "({0}.id, {0}.owner_id) IN (SELECT tt.tenancy_id, tt.owner_id FROM tenancy_tenants tt "
      "JOIN tenants ln ON ln.id = tt.tenant_id AND ln.owner_id = tt.owner_id "
      "WHERE ln.tenant_profile_id = ${1}::uuid OR (ln.tenant_profile_id IS NULL AND ln.email_key = "
      "(SELECT lower(lp.email) FROM tenant_profiles lp WHERE lp.id = ${1}::uuid AND lp.email_verified_at IS NOT NULL)))",
      alias, profileParam);
}

std::optional<std::string> tenantPortalID(std::string_view raw) {
  if (!runtime::Valid(raw)) return std::nullopt;
  std::string id(raw);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::string tenantPortalFlash(std::string_view query) {
  std::string_view key = query;
  if (key.rfind("ERR:", 0) == 0) key.remove_prefix(4);
  if (key.rfind("flash.", 0) != 0 || key.size() > 80) return "";
  for (char c : key.substr(6))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return "";
  return std::string(query);
}

std::string earliestLocalDate(const Handler& h) {
  std::string earliest;
  for (const auto* rules : jurisdiction::All()) {
    std::string d = rules->Now(h.clock()).DateText();
    if (earliest.empty() || d < earliest) earliest = std::move(d);
  }
  return earliest;
}

std::string tenantActiveTenanciesSQL() {
  return "SELECT ten.id::text, p.id::text, p.owner_id::text, COALESCE(o.email, ''), p.address_line1 || ', ' || p.city, "
         "ten.end_date::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
         "FROM tenancies ten JOIN properties p ON p.id = ten.property_id AND p.owner_id = ten.owner_id "
         "LEFT JOIN owners o ON o.id = p.owner_id WHERE " +
         TenantLinkSQL("ten", 1) + " AND " + tenancy::ActiveTenancyFilterSQL("ten", 2) +
         " ORDER BY p.address_line1 || ', ' || p.city, ten.id";
}

std::vector<ApplicantTenancyOption> loadTenantActiveTenancies(Handler& h, std::string_view profileID) {
  std::vector<ApplicantTenancyOption> out;
  const std::string profile = store::NormalizeID(profileID);
  std::map<std::pair<std::string, std::string>, std::string> todayOf;
  h.DB->WithAdminRead([&](store::Querier& q) {
    store::Rows rows;
    try {
      rows = q.Query(tenantActiveTenanciesSQL(), {profile, earliestLocalDate(h)});
    } catch (const std::exception& e) {
      throw store::Error(std::string("query tenancies: ") + e.what());
    }
    while (rows.Next()) {
      ApplicantTenancyOption o;
      std::optional<std::string> end;
      std::string country, state;
      rows.Scan(o.TenancyID, o.PropertyID, o.OwnerID, o.OwnerEmail, o.Address, end, country, state);
      auto [it, fresh] = todayOf.try_emplace({country, state});
      if (fresh) it->second = propertyToday(h, country, state);
      if (!tenancy::TenancyIsActive(end, it->second)) continue;
      o.TenancyID = store::NormalizeID(o.TenancyID);
      o.PropertyID = store::NormalizeID(o.PropertyID);
      o.OwnerID = store::NormalizeID(o.OwnerID);
      out.push_back(std::move(o));
    }
  });
  return out;
}

namespace {

const jurisdiction::Zone& tenantLinkNzZone() {
  static const jurisdiction::Zone z = jurisdiction::Zone::Named("Pacific/Auckland");
  return z;
}

std::string dayMonthYear(std::chrono::system_clock::time_point t) {
  const std::chrono::year_month_day ymd = tenantLinkNzZone().DateOf(t);
  return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
}

}  // namespace

std::string humanisedAge(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto span = now - t;
  if (span < hours(1)) {
    const auto m = duration_cast<minutes>(span).count();
    if (m <= 0) return "just now";
    return m == 1 ? "1 minute ago" : fmt::format("{} minutes ago", m);
  }
  if (span < hours(24)) {
    const auto hh = duration_cast<hours>(span).count();
    return hh == 1 ? "1 hour ago" : fmt::format("{} hours ago", hh);
  }
  if (span < hours(24 * 14)) {
    const auto d = duration_cast<hours>(span).count() / 24;
    return d == 1 ? "1 day ago" : fmt::format("{} days ago", d);
  }
  return dayMonthYear(t);
}

std::string tenantMessageWhen(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (now - t > hours(144)) return dayMonthYear(t);
  const auto local = tenantLinkNzZone().ToLocal(t);
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<minutes> hms{floor<minutes>(local - day)};
  const int h24 = static_cast<int>(hms.hours().count());
  return fmt::format("{} {} {}:{:02d}{}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), h24 % 12 == 0 ? 12 : h24 % 12,
                     static_cast<int>(hms.minutes().count()), h24 < 12 ? "am" : "pm");
}

}  // namespace handler
