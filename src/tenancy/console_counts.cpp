#include "tenancy/console_counts.h"

#include <fmt/format.h>

namespace tenancy {

std::string ownManagedPropertyCountSQL(int param) {
  // Two disjoint ranges of the (owner_id, landlord_contact_id, is_pm_managed, ...) index, read
  // without the rows: linked to a contact, and not linked but flagged.
  return fmt::format(
      "((SELECT COUNT(*) FROM properties cc_p WHERE cc_p.owner_id = ${0}::uuid AND cc_p.landlord_contact_id IS NOT NULL) "
      "+ (SELECT COUNT(*) FROM properties cc_p WHERE cc_p.owner_id = ${0}::uuid AND cc_p.landlord_contact_id IS NULL AND "
      "cc_p.is_pm_managed))::bigint",
      param);
}

namespace {
constexpr std::string_view kOpenWithProperty =
    " FROM tenancy_arrears_watch cc_w WHERE cc_w.owner_id = ${}::uuid AND cc_w.end_date IS NULL AND cc_w.property_id IS "
    "NOT NULL";
}  // namespace

std::string openTenancyCountsSQL(int param) {
  return fmt::format(
      fmt::runtime("SELECT COUNT(*)::bigint AS n, COALESCE(SUM(CASE WHEN cc_w.rent_positive THEN 1 ELSE 0 END), "
                   "0)::bigint AS positive, COALESCE(SUM(CASE WHEN cc_w.rent_positive THEN cc_w.latest_weekly_cents "
                   "ELSE 0 END), 0)::bigint AS weekly" +
                   std::string(kOpenWithProperty)),
      param);
}

std::string openTenancyCountSQL(int param) {
  return fmt::format(fmt::runtime("(SELECT COUNT(*)" + std::string(kOpenWithProperty) + ")::bigint"), param);
}

std::string openTenancyPropertyCountSQL(int param) {
  return fmt::format(fmt::runtime("(SELECT COUNT(DISTINCT cc_w.property_id)" + std::string(kOpenWithProperty) +
                                  ")::bigint"),
                     param);
}

std::string contactPropertyCountSQL(int param, std::string_view contact) {
  return fmt::format("(SELECT COUNT(*) FROM properties cc_c WHERE cc_c.owner_id = ${}::uuid AND {})::bigint", param,
                     contact.empty() ? std::string("cc_c.landlord_contact_id IS NOT NULL")
                                     : "cc_c.landlord_contact_id = " + std::string(contact));
}

std::string contactOpenRentTenanciesSQL(int param) {
  return fmt::format(
      "SELECT cc_p.landlord_contact_id, COUNT(*)::bigint AS open_rent_tenancies FROM tenancy_arrears_watch cc_w JOIN "
      "properties cc_p ON cc_p.id = cc_w.property_id AND cc_p.owner_id = cc_w.owner_id WHERE cc_w.owner_id = ${}::uuid "
      "AND cc_w.end_date IS NULL AND cc_w.rent_positive AND cc_p.landlord_contact_id IS NOT NULL GROUP BY "
      "cc_p.landlord_contact_id",
      param);
}

}  // namespace tenancy
