/*
 * Builds SQL text for an owner's totals without running it; the caller binds the owner's id at the
 * parameter number it passes in. Totals over the whole account are looked up in a kept row per
 * owner, while the two by landlord contact count rows at the time of reading. The inner aliases
 * start with cc_, which keeps them apart from an enclosing statement's own, such as lc.
 */
#include "tenancy/console_counts.h"

#include <fmt/format.h>

namespace tenancy {

namespace {
// The kept column of the owner's row (owner_console_counts), 0 without one, as a bigint.
std::string kept(std::string_view column, int param) {
  // COALESCE stands outside the subquery because an owner without a row gives NULL there, not 0.
  // The column name is pasted in as SQL, so it must be a fixed name.
  return fmt::format(
      "COALESCE((SELECT cc_k.{} FROM owner_console_counts cc_k WHERE cc_k.owner_id = ${}::uuid), 0)::bigint", column,
      param);
}
}  // namespace

std::string ownManagedPropertyCountSQL(int param) { return "(" + kept("managed_properties", param) + ")"; }

std::string openTenancyCountsSQL(int param) {
  // The one-row cc_x on the left of the join keeps a row in the result for an owner without a kept
  // row, which then reads 0, 0, 0.
  return fmt::format(
      "SELECT COALESCE(cc_k.open_tenancies, 0)::bigint AS n, COALESCE(cc_k.open_with_rent, 0)::bigint AS positive, "
      "COALESCE(cc_k.open_weekly_cents, 0)::bigint AS weekly FROM (SELECT 1 AS one) cc_x LEFT JOIN owner_console_counts "
      "cc_k ON cc_k.owner_id = ${}::uuid",
      param);
}

std::string openTenancyCountSQL(int param) { return "(" + kept("open_tenancies", param) + ")"; }

std::string openTenancyPropertyCountSQL(int param) { return "(" + kept("open_properties", param) + ")"; }

std::string landlordContactCountSQL(int param) {
  return fmt::format(
      "(COALESCE((SELECT cc_n.landlord_contacts FROM owner_contact_counts cc_n WHERE cc_n.owner_id = ${}::uuid), "
      "0)::bigint)",
      param);
}

std::string contactPropertyCountSQL(int param, std::string_view contact) {
  // contact is pasted in as SQL, not bound as a value, so it must be an expression the enclosing
  // statement can resolve.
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
