// The property record's column list, scanner and Healthy Homes rules.
#include "model/property.h"

#include <limits>

#include "store/store.h"

namespace model {

// Columns are matched to fields by position alone, in the argument order of scanWith. COALESCE
// gives a NULL owner, country, listing status, amenities or accessibility a value, because those
// fields of Property are not optional. Plain dates are cast to text for their string fields, while
// the timestamps stay uncast and are read as Instant.
const std::string_view propertyColumns =
    "properties.id::text, COALESCE(properties.owner_id::text,''), properties.address_line1, "
    "properties.address_line2, properties.suburb, properties.city, properties.postcode, "
    "COALESCE(properties.country,'NZ'), properties.state, properties.property_type, properties.bedrooms, "
    "properties.bathrooms, properties.carparks, properties.hh_heating_compliant, properties.hh_heating_date::text, "
    "properties.hh_insulation_compliant, properties.hh_insulation_date::text, properties.hh_ventilation_compliant, "
    "properties.hh_ventilation_date::text, properties.hh_moisture_compliant, properties.hh_moisture_date::text, "
    "properties.hh_draught_compliant, properties.hh_draught_date::text, properties.estimated_value_cents, "
    "properties.capital_value_cents, properties.land_value_cents, properties.improvement_value_cents, "
    "properties.annual_rates_cents, properties.valuation_date::text, properties.land_area_sqm, "
    "properties.floor_area_sqm, properties.title_number, properties.legal_description, properties.land_use, "
    "properties.valuation_number, properties.territorial_authority, properties.enrichment_source, "
    "properties.enrichment_updated_at, properties.linz_address_id, properties.created_at, properties.updated_at, "
    "properties.landlord_contact_id::text, properties.is_pm_managed, "
    "COALESCE(properties.listing_status,'unlisted'), properties.listing_slug, "
    "properties.listing_asking_rent_cents, properties.listing_available_date::text, "
    "properties.listing_description, properties.bond_weeks, properties.carparks_covered, "
    "properties.carparks_offstreet, properties.carparks_street, properties.pets_ok, properties.smokers_ok, "
    "properties.max_occupants, COALESCE(properties.amenities_bitmask, 0), properties.archived_at, "
    "COALESCE(properties.accessibility, '{}'), properties.hh_heating_exempt, properties.hh_insulation_exempt, "
    "properties.hh_ventilation_exempt, properties.hh_moisture_exempt, properties.hh_draught_exempt";

// Carries both marks of each standard, so HHCompliantCount also works on a property read this way;
// the dates of the standards are not read.
const std::string_view propertyListColumns =
    "properties.id::text, properties.address_line1, properties.city, properties.postcode, "
    "properties.property_type, properties.bedrooms, properties.archived_at, "
    "COALESCE(properties.accessibility, '{}'), properties.hh_heating_compliant, properties.hh_insulation_compliant, "
    "properties.hh_ventilation_compliant, properties.hh_moisture_compliant, properties.hh_draught_compliant, "
    "properties.hh_heating_exempt, properties.hh_insulation_exempt, properties.hh_ventilation_exempt, "
    "properties.hh_moisture_exempt, properties.hh_draught_exempt";

namespace {

// A 16-bit destination: the store scans into wider integers, so the range is checked here.
struct Int16Dest {
  // Points at the field to fill, so the property must outlive the scan.
  std::optional<std::int16_t>* out;
};

// Reads the cell as an optional long long first and narrows it afterwards. NULL clears the field,
// so a reused Property keeps no old count.
void Decode(const store::Cell& c, Int16Dest& d) {
  std::optional<long long> v;
  store::Decode(c, v);
  if (!v) {
    d.out->reset();
    return;
  }
  // Compared at full width before the cast: 40000 throws here, where a bare cast would turn it
  // into -25536. Negative counts within the range pass.
  if (*v < std::numeric_limits<std::int16_t>::min() || *v > std::numeric_limits<std::int16_t>::max())
    throw store::ScanError("value " + std::to_string(*v) + " does not fit a 16-bit count");
  *d.out = static_cast<std::int16_t>(*v);
}

// The whole-row scan, followed by any further destinations a statement appends after the columns.
template <class... Extra>
void scanWith(Property& p, store::Row& row, Extra&... extra) {
  // Each 16-bit field gets a wrapper, which takes its column's place in the Scan call below.
  Int16Dest bedrooms{&p.Bedrooms}, bathrooms{&p.Bathrooms}, carparks{&p.Carparks}, bond{&p.BondWeeks},
      covered{&p.CarparksCovered}, offstreet{&p.CarparksOffstreet}, street{&p.CarparksStreet},
      occupants{&p.MaxOccupants};
  // Must follow propertyColumns position by position. Swapping two neighbours of one type, such as
  // the land and improvement values, would still scan without an error and fill the wrong fields.
  // The extra destinations come last because their columns are appended after the fixed list.
  row.Scan(p.ID, p.OwnerID, p.AddressLine1, p.AddressLine2, p.Suburb, p.City, p.Postcode, p.Country, p.State,
           p.PropertyType, bedrooms, bathrooms, carparks, p.HHHeating.Compliant, p.HHHeating.Date,
           p.HHInsulation.Compliant, p.HHInsulation.Date, p.HHVentilation.Compliant, p.HHVentilation.Date,
           p.HHMoisture.Compliant, p.HHMoisture.Date, p.HHDraught.Compliant, p.HHDraught.Date, p.EstimatedValueCents,
           p.CapitalValueCents, p.LandValueCents, p.ImprovementValueCents, p.AnnualRatesCents, p.ValuationDate,
           p.LandAreaSqm, p.FloorAreaSqm, p.TitleNumber, p.LegalDescription, p.LandUse, p.ValuationNumber,
           p.TerritorialAuthority, p.EnrichmentSource, p.EnrichmentUpdatedAt, p.LinzAddressID, p.CreatedAt, p.UpdatedAt,
           p.LandlordContactID, p.IsPMManaged, p.ListingStatus, p.ListingSlug, p.ListingAskingRentCents,
           p.ListingAvailableDate, p.ListingDescription, bond, covered, offstreet, street, p.PetsOK, p.SmokersOK,
           occupants, p.AmenitiesBitmask, p.ArchivedAt, p.Accessibility, p.HHHeating.Exempt, p.HHInsulation.Exempt,
           p.HHVentilation.Exempt, p.HHMoisture.Exempt, p.HHDraught.Exempt, extra...);
}

}  // namespace

void scanProperty(Property& p, store::Row& row) { scanWith(p, row); }

void scanPropertyListRow(Property& p, store::Row& row) {
  Int16Dest bedrooms{&p.Bedrooms};
  // Has its own order, that of propertyListColumns: here ArchivedAt and Accessibility come before
  // the standards, unlike in the whole-row scan.
  row.Scan(p.ID, p.AddressLine1, p.City, p.Postcode, p.PropertyType, bedrooms, p.ArchivedAt, p.Accessibility,
           p.HHHeating.Compliant, p.HHInsulation.Compliant, p.HHVentilation.Compliant, p.HHMoisture.Compliant,
           p.HHDraught.Compliant, p.HHHeating.Exempt, p.HHInsulation.Exempt, p.HHVentilation.Exempt,
           p.HHMoisture.Exempt, p.HHDraught.Exempt);
}

void scanPropertyWithExtras(Property& p, std::string& ownerDisplayName, std::string& ownerSubdomain, store::Row& row) {
  // The statement must append the display name first and the subdomain second; both are text, so a
  // swap would go unnoticed.
  scanWith(p, row, ownerDisplayName, ownerSubdomain);
}

int Property::HHCompliantCount() const {
  int n = 0;
  for (const HHStandard* s : {&HHHeating, &HHInsulation, &HHVentilation, &HHMoisture, &HHDraught}) {
    // An unknown answer counts as not met. With heating compliant, draught exempt and the other
    // three unknown, the count is 2; a standard marked both exempt and compliant still adds only
    // one.
    if (s->Exempt || s->Compliant.value_or(false)) ++n;
  }
  return n;
}

// The member pointers let one loop reach the same standard in a record and in a request, as in
// p.*f.ofProperty. The list is built on the first call and lives until the program ends, so
// callers may keep the reference.
const std::vector<HHStandardField>& HHStandardFields() {
  static const std::vector<HHStandardField> fields = {
      {"heating", "hh_heating", &Property::HHHeating, &PropertyRequest::HHHeating},
      {"insulation", "hh_insulation", &Property::HHInsulation, &PropertyRequest::HHInsulation},
      {"ventilation", "hh_ventilation", &Property::HHVentilation, &PropertyRequest::HHVentilation},
      {"moisture", "hh_moisture", &Property::HHMoisture, &PropertyRequest::HHMoisture},
      {"draught", "hh_draught", &Property::HHDraught, &PropertyRequest::HHDraught},
  };
  return fields;
}

HHColumns hhColumns(const HHStandard& s) {
  HHColumns c;
  c.exempt = s.Exempt;
  // Keeps the rule that an exempt standard stores no answer, even when the caller left one set:
  // {true, "2024-03-01", true} becomes NULL, the date and true.
  if (!s.Exempt) c.compliant = s.Compliant;
  c.date = s.Date;
  return c;
}

namespace {

// Whether line 2 of the property under `p` names a unit ("Flat 2", "Unit 4", "Apartment 12", "Level
// 3"...), which is written before the street.
std::string unitInLine2SQL(const std::string& p) {
  // Trimming and lowering first lets "  unit 4B " match the pattern 'unit %'.
  const std::string line2 = "lower(TRIM(" + p + ".address_line2))";
  return "(" + line2 + " LIKE 'flat %' OR " + line2 + " LIKE 'unit %' OR " + line2 + " LIKE 'apartment %' OR " + line2 +
         " LIKE 'apt %' OR " + line2 + " LIKE 'suite %' OR " + line2 + " LIKE 'level %')";
}

}  // namespace

std::string StreetLabelSQL(std::string_view a) {
  // The alias is pasted into the SQL as it stands, so it must be a plain identifier chosen by the
  // code.
  const std::string p(a);
  // The ELSE '' matters: without it a property with no unit would yield NULL, and joining NULL
  // with || would make the whole label NULL.
  return "(CASE WHEN " + unitInLine2SQL(p) + " THEN TRIM(" + p + ".address_line2) || ', ' ELSE '' END || TRIM(" + p +
         ".address_line1))";
}

std::string PostalAddressSQL(std::string_view a) {
  const std::string p(a);
  const std::string unit = unitInLine2SQL(p);
  return "(CASE WHEN " + unit + " THEN TRIM(" + p + ".address_line2) || ', ' || TRIM(" + p +
         ".address_line1) ELSE TRIM(" + p + ".address_line1) || COALESCE(', ' || NULLIF(TRIM(" + p +
         ".address_line2), ''), '') END || "
         "CASE WHEN NULLIF(TRIM(" +
         p + ".suburb), '') IS NULL OR lower(TRIM(" + p + ".suburb)) = lower(TRIM(" + p +
         ".city)) THEN '' ELSE ', ' || TRIM(" + p + ".suburb) END || COALESCE(', ' || NULLIF(TRIM(" + p +
         ".city), ''), '') || COALESCE(' ' || NULLIF(TRIM(" + p + ".state), ''), '') || COALESCE(' ' || NULLIF(TRIM(" +
         p + ".postcode), ''), ''))";
}

}  // namespace model
