// Council data of properties.
#include "handler/properties/property_data.h"

#include "runtime/log.h"
#include "store/store.h"

namespace handler {

void applyRegistryEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID, std::int64_t linzID) {
  try {
    std::string now = store::FormatTime(h.clock().Now());
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // The registry is shared by every account; the update names the owner's own property.
      q.Exec(
          "UPDATE properties SET capital_value_cents = r.capital_value_cents, land_value_cents = r.land_value_cents, "
          "improvement_value_cents = r.improvement_value_cents, annual_rates_cents = r.annual_rates_cents, "
          "valuation_date = r.valuation_date, land_area_sqm = r.land_area_sqm, floor_area_sqm = r.floor_area_sqm, "
          "title_number = r.title_number, legal_description = r.legal_description, land_use = r.land_use, "
          "territorial_authority = r.territorial_authority, enrichment_source = r.enrichment_source, "
          "enrichment_updated_at = $4 FROM property_registry r WHERE r.linz_address_id = $3 AND "
          "(r.capital_value_cents IS NOT NULL OR r.land_value_cents IS NOT NULL OR r.title_number IS NOT NULL) AND "
          "properties.id = $1::uuid AND properties.owner_id = $2::uuid",
          {store::NormalizeID(propertyID), q.OwnerID(), linzID, now});
    });
  } catch (const std::exception& e) {
    logging::Warn("applyRegistryEnrichment", {{"property", std::string(propertyID)}, {"err", e.what()}});
  }
}

bool hasEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID) {
  try {
    bool has = false;
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT capital_value_cents IS NOT NULL FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(propertyID), q.OwnerID()})
          .Scan(has);
    });
    return has;
  } catch (const std::exception&) {
    return false;
  }
}

void enrichProperty(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view address,
                    std::string_view suburb, std::string_view city) {
  logging::Debug("enrichProperty: no property data source configured", {{"property", std::string(propertyID)}});
}

}  // namespace handler
