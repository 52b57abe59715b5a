// Council data of properties.
#include "handler/properties/property_data.h"

#include "runtime/go.h"
#include "runtime/log.h"
#include "shclient/client.h"
#include "store/store.h"

namespace handler {

// Fills the owner's property rows with council values, which can come from the shared registry,
// the cached cloud answer or a record fetched by the council client. enrichProperty hands the work
// to a background task running enrichPropertyNow, which takes the cloud route through
// copyCloudCache when EnrichClient is set and otherwise the council route through
// storeCouncilRecord, where the registry row is written too. applyRegistryEnrichment reads that
// registry back onto a property. The updates merge with COALESCE, so a missing council value
// leaves the stored one alone. Database exceptions stay inside these functions and end as a log
// entry or an empty, zero or false result.
void applyRegistryEnrichment(Handler& h, std::string_view ownerID, std::string_view propertyID, std::int64_t linzID) {
  try {
    std::string now = store::FormatTime(h.clock().Now());
    // The registry row is joined by the national address id, the property by its id and owner. A
    // registry row with no capital value, land value or title number matches nothing, so
    // enrichment_updated_at is not moved forward for a copy that would bring none of them.
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // The registry is shared by every account; the update names the owner's own property.
      // A value the registry lacks keeps what the property holds.
      q.Exec(
          "UPDATE properties SET capital_value_cents = COALESCE(r.capital_value_cents, properties.capital_value_cents), "
          "land_value_cents = COALESCE(r.land_value_cents, properties.land_value_cents), "
          "improvement_value_cents = COALESCE(r.improvement_value_cents, properties.improvement_value_cents), "
          "annual_rates_cents = COALESCE(r.annual_rates_cents, properties.annual_rates_cents), "
          "valuation_date = COALESCE(r.valuation_date::date, properties.valuation_date), "
          "land_area_sqm = COALESCE(r.land_area_sqm, properties.land_area_sqm), "
          "floor_area_sqm = COALESCE(r.floor_area_sqm, properties.floor_area_sqm), "
          "title_number = COALESCE(r.title_number, properties.title_number), "
          "legal_description = COALESCE(r.legal_description, properties.legal_description), "
          "land_use = COALESCE(r.land_use, properties.land_use), "
          "territorial_authority = COALESCE(r.territorial_authority, properties.territorial_authority), "
          "enrichment_source = COALESCE(r.enrichment_source, properties.enrichment_source), "
          "enrichment_updated_at = $4 FROM property_registry r WHERE r.linz_address_id = $3 AND "
          "(r.capital_value_cents IS NOT NULL OR r.land_value_cents IS NOT NULL OR r.title_number IS NOT NULL) AND "
          "properties.id = $1::uuid AND properties.owner_id = $2::uuid",
          {store::NormalizeID(propertyID), q.OwnerID(), linzID, now});
    });
  } catch (const std::exception& e) {
    logging::Warn("applyRegistryEnrichment", {{"property", std::string(propertyID)}, {"err", e.what()}});
  }
}

// Only the capital value is tested: a property holding just a land value or a title number still
// gives false. A database error gives false as well, so a caller can't tell it from a property
// without the value.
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

namespace {

// Brings an address to a comparable form: lower case, single spaces, none at either end. For
// example "  12  Queen ST " becomes "12 queen st".
std::string squeeze(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A run of whitespace is only remembered here and written as one space before the next
      // visible character. Leading whitespace is dropped because out is still empty, trailing
      // whitespace because no character follows it. The unsigned char casts are needed since
      // isspace and tolower are undefined for negative char values.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::optional<std::string> dateText(const std::optional<runtime::TimePoint>& t) {
  if (!t) return std::nullopt;
  // Keeps the ten characters of the yyyy-mm-dd part, which the statements cast with ::date. A
  // missing date stays nullopt, so it reaches COALESCE as null and the stored valuation date
  // survives.
  return store::FormatTime(*t).substr(0, 10);
}

// The council record onto the owner's property and, by its national address id, into the shared
// registry; values the record lacks keep what each holds. The record was fetched for one address:
// the write compares it with the property's address in the same statement, so a record that
// arrives after the address was changed (its enrichment started earlier and finished later) is
// dropped instead of overwriting the new address's values.
void storeCouncilRecord(Handler& h, const std::string& ownerID, const std::string& propertyID,
                        const std::string& address, const std::string& suburbAsked, const std::string& cityAsked,
                        const council::PropertyData& d) {
  // Taken once, so the property and the registry row carry the same enrichment time.
  const std::string now = store::FormatTime(h.clock().Now());
  const std::optional<std::string> vdate = dateText(d.ValuationDate);
  // Stays empty both when the guarded select finds no row and when the property has no national
  // address id; either way the registry step is skipped.
  std::optional<std::int64_t> linzID;
  std::string line1, suburb, city, postcode;
  try {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // Parameters are bound by position, $1 to $19, so a new column must be added to the text and
      // the list in step. With a stored land value of 500 and a null $4 the column stays 500; with
      // $4 at 600 it becomes 600. The source and the time are set without COALESCE, since they
      // describe this record. A null suburb is compared as an empty string, because a plain
      // comparison with null is never true and would drop the record for a property without a
      // suburb.
      q.Exec(
          "UPDATE properties SET capital_value_cents = COALESCE($3, capital_value_cents), "
          "land_value_cents = COALESCE($4, land_value_cents), "
          "improvement_value_cents = COALESCE($5, improvement_value_cents), "
          "annual_rates_cents = COALESCE($6, annual_rates_cents), "
          "valuation_date = COALESCE($7::date, valuation_date), land_area_sqm = COALESCE($8, land_area_sqm), "
          "floor_area_sqm = COALESCE($9, floor_area_sqm), title_number = COALESCE($10, title_number), "
          "legal_description = COALESCE($11, legal_description), land_use = COALESCE($12, land_use), "
          "valuation_number = COALESCE($13, valuation_number), "
          "territorial_authority = COALESCE($14, territorial_authority), enrichment_source = $15, "
          "enrichment_updated_at = $16 WHERE id = $1::uuid AND owner_id = $2::uuid AND address_line1 = $17 AND "
          "COALESCE(suburb, '') = $18 AND city = $19",
          {propertyID, q.OwnerID(), d.CapitalValueCents, d.LandValueCents, d.ImprovementValueCents, d.AnnualRatesCents,
           vdate, d.LandAreaSqm, d.FloorAreaSqm, d.TitleNumber, d.LegalDescription, d.LandUse, d.ValuationNumber,
           d.TerritorialAuthority, d.Source, now, address, suburbAsked, cityAsked});
      // Read in the same transaction and under the same address: a property whose address moved on
      // gives no row, and the registry is not written under its national address id either.
      q.QueryRow(
           "SELECT linz_address_id, address_line1, COALESCE(suburb, ''), city, postcode FROM properties "
           "WHERE id = $1::uuid AND owner_id = $2::uuid AND address_line1 = $3 AND COALESCE(suburb, '') = $4 AND "
           "city = $5",
           {propertyID, q.OwnerID(), address, suburbAsked, cityAsked})
          .TryScan(linzID, line1, suburb, city, postcode);
    });
  } catch (const std::exception& e) {
    logging::Warn("enrichProperty: DB update failed", {{"property", propertyID}, {"err", e.what()}});
    // Without this return a failed property update could still be followed by a registry write.
    return;
  }
  if (!linzID) return;
  try {
    // Registry rows belong to no owner, so this runs outside WithOwner and after it, using the
    // address read there. On a conflict the address columns and created_at keep what the first
    // insert stored; $18 fills the three time columns of a new row, but only the enrichment and
    // update times move on a later one. A failure here is logged and does not undo the property
    // update above.
    h.DB->ExecNoRLS(
        "INSERT INTO property_registry (linz_address_id, address_line1, suburb, city, postcode, territorial_authority, "
        "capital_value_cents, land_value_cents, improvement_value_cents, annual_rates_cents, valuation_date, "
        "land_area_sqm, floor_area_sqm, title_number, legal_description, land_use, enrichment_source, "
        "enrichment_updated_at, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11::date, $12, "
        "$13, $14, $15, $16, $17, $18, $18, $18) ON CONFLICT (linz_address_id) DO UPDATE SET "
        "capital_value_cents = COALESCE(excluded.capital_value_cents, property_registry.capital_value_cents), "
        "land_value_cents = COALESCE(excluded.land_value_cents, property_registry.land_value_cents), "
        "improvement_value_cents = COALESCE(excluded.improvement_value_cents, property_registry.improvement_value_cents), "
        "annual_rates_cents = COALESCE(excluded.annual_rates_cents, property_registry.annual_rates_cents), "
        "valuation_date = COALESCE(excluded.valuation_date, property_registry.valuation_date), "
        "land_area_sqm = COALESCE(excluded.land_area_sqm, property_registry.land_area_sqm), "
        "floor_area_sqm = COALESCE(excluded.floor_area_sqm, property_registry.floor_area_sqm), "
        "title_number = COALESCE(excluded.title_number, property_registry.title_number), "
        "legal_description = COALESCE(excluded.legal_description, property_registry.legal_description), "
        "land_use = COALESCE(excluded.land_use, property_registry.land_use), "
        "enrichment_source = excluded.enrichment_source, enrichment_updated_at = excluded.enrichment_updated_at, "
        "updated_at = excluded.updated_at",
        {*linzID, line1, suburb, city, postcode, d.TerritorialAuthority, d.CapitalValueCents, d.LandValueCents,
         d.ImprovementValueCents, d.AnnualRatesCents, vdate, d.LandAreaSqm, d.FloorAreaSqm, d.TitleNumber,
         d.LegalDescription, d.LandUse, d.Source, now});
  } catch (const std::exception& e) {
    logging::Warn("enrichProperty: property_registry upsert failed",
                  {{"linz_address_id", std::to_string(*linzID)}, {"err", e.what()}});
  }
}

// The instance's cached cloud answer onto the owner's property, by the same rules (the property
// still at the address the answer was asked for).
void copyCloudCache(Handler& h, const std::string& ownerID, const std::string& propertyID, const std::string& address,
                    const std::string& suburb, const std::string& city) {
  try {
    const std::string now = store::FormatTime(h.clock().Now());
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // Text columns of the cache may hold an empty string for a missing value, which COALESCE
      // alone would accept; NULLIF turns it into null first. A cached title number of '' therefore
      // leaves the property's title number as it is. Without a cache row for the property the
      // update changes nothing, the time included.
      q.Exec(
          "UPDATE properties SET capital_value_cents = COALESCE(c.capital_value_cents, properties.capital_value_cents), "
          "land_value_cents = COALESCE(c.land_value_cents, properties.land_value_cents), "
          "improvement_value_cents = COALESCE(c.improvement_value_cents, properties.improvement_value_cents), "
          "annual_rates_cents = COALESCE(c.annual_rates_cents, properties.annual_rates_cents), "
          "valuation_date = COALESCE(c.valuation_date::date, properties.valuation_date), "
          "land_area_sqm = COALESCE(c.land_area_sqm, properties.land_area_sqm), "
          "title_number = COALESCE(NULLIF(c.title_number, ''), properties.title_number), "
          "legal_description = COALESCE(NULLIF(c.legal_description, ''), properties.legal_description), "
          "land_use = COALESCE(NULLIF(c.land_use, ''), properties.land_use), "
          "valuation_number = COALESCE(NULLIF(c.valuation_number, ''), properties.valuation_number), "
          "territorial_authority = COALESCE(NULLIF(c.territorial_authority, ''), properties.territorial_authority), "
          "enrichment_source = COALESCE(NULLIF(c.source, ''), properties.enrichment_source), "
          "enrichment_updated_at = $3 FROM sh_enrichment_cache c WHERE c.property_id = properties.id AND "
          "properties.id = $1::uuid AND properties.owner_id = $2::uuid AND properties.address_line1 = $4 AND "
          "COALESCE(properties.suburb, '') = $5 AND properties.city = $6",
          {propertyID, q.OwnerID(), now, address, suburb, city});
    });
  } catch (const std::exception& e) {
    logging::Warn("enrichProperty: DB update failed", {{"property", propertyID}, {"err", e.what()}});
  }
}

}  // namespace

html::PropertyData toPanelData(const council::PropertyData& d) {
  html::PropertyData p;
  p.CapitalValueCents = d.CapitalValueCents;
  p.LandValueCents = d.LandValueCents;
  p.ImprovementValueCents = d.ImprovementValueCents;
  p.AnnualRatesCents = d.AnnualRatesCents;
  p.LandAreaSqm = d.LandAreaSqm;
  p.FloorAreaSqm = d.FloorAreaSqm;
  p.TitleNumber = d.TitleNumber;
  p.LegalDescription = d.LegalDescription;
  p.LandUse = d.LandUse;
  p.ValuationNumber = d.ValuationNumber;
  p.TerritorialAuthority = d.TerritorialAuthority;
  p.ValuationDate = d.ValuationDate;
  p.Source = d.Source;
  // An absent postcode becomes an empty string here, while the other fields are assigned as they
  // come.
  p.Postcode = d.Postcode.value_or("");
  return p;
}

std::optional<std::int64_t> verifiedLinzID(Handler& h, std::optional<std::int64_t> linzID,
                                           std::string_view addressLine) {
  // An id that is absent, zero or negative is refused without a query.
  if (!linzID || *linzID <= 0) return std::nullopt;
  const std::string typed = squeeze(addressLine);
  // An empty text is a prefix of every address, so without this check a blank address line would
  // confirm any id.
  if (typed.empty()) return std::nullopt;
  try {
    std::string full;
    if (!h.DB->QueryRowNoRLS("SELECT full_address FROM linz_addresses WHERE address_id = $1", {*linzID}).TryScan(full))
      return std::nullopt;
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. "12 queen st" accepts "12 Queen Street, Auckland", while "2 queen st" does not,
    // although it occurs inside.
    return squeeze(full).rfind(typed, 0) == 0 ? linzID : std::nullopt;
  } catch (const std::exception& e) {
    logging::Warn("verifiedLinzID", {{"err", e.what()}});
    // An id that could not be checked is dropped, not passed on.
    return std::nullopt;
  }
}

void enrichPropertyNow(Handler& h, const std::string& ownerID, const std::string& propertyID,
                       const std::string& address, const std::string& suburb, const std::string& city) {
  // The cloud client takes precedence: when it is set, Council is not consulted, even if it is
  // present too.
  if (h.EnrichClient) {
    std::int64_t beds = 0;
    try {
      h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
        std::optional<std::int64_t> b;
        q.QueryRow("SELECT bedrooms FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {propertyID, q.OwnerID()})
            .TryScan(b);
        // The bedroom count is an extra for the request. No row, a null column or a failed read
        // all give 0, and the enrichment goes on.
        beds = b.value_or(0);
      });
    } catch (const std::exception&) {
      beds = 0;
    }
    h.EnrichClient->EnrichProperty(propertyID, address, suburb, city, static_cast<int>(beds));
    // Has to follow the request, because it reads the cached answer from the database, not from a
    // return value.
    copyCloudCache(h, ownerID, propertyID, address, suburb, city);
    return;
  }
  if (!h.Council) return;
  auto d = h.Council->Enrich(address, suburb, city);
  // No record for the address leaves the property and the registry untouched.
  if (!d) return;
  storeCouncilRecord(h, ownerID, propertyID, address, suburb, city, *d);
}

void enrichProperty(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view address,
                    std::string_view suburb, std::string_view city) {
  // Avoids starting a task that would have no source to ask.
  if (!h.EnrichClient && !h.Council) return;
  // The strings are copied into the task because the views may be gone by the time it runs. The
  // handler is captured by reference and must outlive the task. The id is normalised here, as
  // enrichPropertyNow and its helpers bind it just as they get it.
  runtime::Go("enrichProperty", [&h, owner = std::string(ownerID), id = store::NormalizeID(propertyID),
                                 address = std::string(address), suburb = std::string(suburb),
                                 city = std::string(city)] { enrichPropertyNow(h, owner, id, address, suburb, city); });
}

}  // namespace handler
