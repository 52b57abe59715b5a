// The property record: one row of the properties table as every whole-row reader sees it, the fixed
// column list and scanner that fill it, the request record of the create and update paths, and the
// Healthy Homes standard with its counting rule.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/accessibility.h"

namespace store {
class Row;
struct Cell;
}  // namespace store

namespace model {

// The values a property's enumerated fields may hold (the form's choices; the API takes the same).
inline constexpr std::array<std::string_view, 5> kPropertyTypes = {"residential", "apartment", "townhouse", "unit",
                                                                   "commercial"};
inline constexpr std::array<std::string_view, 2> kPropertyCountries = {"NZ", "AU"};
inline constexpr std::array<std::string_view, 8> kAUStates = {"NSW", "VIC", "QLD", "WA", "SA", "TAS", "ACT", "NT"};

using Instant = std::chrono::system_clock::time_point;

// One Healthy Homes standard of a property. Exactly one of "unknown" (no Compliant, not exempt),
// compliant, not compliant or exempt is stored; an exempt standard has no Compliant value.
struct HHStandard {
  std::optional<bool> Compliant;
  std::optional<std::string> Date;  // "YYYY-MM-DD" as the browser's date field sends it
  bool Exempt = false;

  bool operator==(const HHStandard&) const = default;
};

// One listing photo (a row of property_photos) with the address it is shown from.
struct PropertyPhoto {
  std::string ID;
  std::string S3Key;
  std::string URL;  // empty when no document store can make one
  std::string Caption;
  std::string AltText;
  std::int16_t Order = 0;
};

struct Property {
  std::string ID;
  std::string OwnerID;  // empty for a row detached from its owner
  std::string AddressLine1;
  std::optional<std::string> AddressLine2;
  std::optional<std::string> Suburb;
  std::string City;
  std::string Postcode;
  std::string Country;  // "NZ" or "AU"
  std::optional<std::string> State;
  std::string PropertyType;
  std::optional<std::int16_t> Bedrooms;
  std::optional<std::int16_t> Bathrooms;
  std::optional<std::int16_t> Carparks;
  HHStandard HHHeating;
  HHStandard HHInsulation;
  HHStandard HHVentilation;
  HHStandard HHMoisture;
  HHStandard HHDraught;
  std::optional<std::int64_t> EstimatedValueCents;
  std::optional<std::int64_t> CapitalValueCents;
  std::optional<std::int64_t> LandValueCents;
  std::optional<std::int64_t> ImprovementValueCents;
  std::optional<std::int64_t> AnnualRatesCents;
  std::optional<std::string> ValuationDate;
  std::optional<double> LandAreaSqm;
  std::optional<double> FloorAreaSqm;
  std::optional<std::string> TitleNumber;
  std::optional<std::string> LegalDescription;
  std::optional<std::string> LandUse;
  std::optional<std::string> ValuationNumber;
  std::optional<std::string> TerritorialAuthority;
  std::optional<std::string> EnrichmentSource;
  std::optional<Instant> EnrichmentUpdatedAt;
  std::optional<std::int64_t> LinzAddressID;
  Instant CreatedAt{};
  Instant UpdatedAt{};
  std::optional<std::string> LandlordContactID;
  std::optional<std::string> LandlordContactName;  // never filled by the whole-row read
  bool IsPMManaged = false;
  std::string ListingStatus;  // "unlisted", "listed" or "leased"
  std::optional<std::string> ListingSlug;
  std::optional<std::int64_t> ListingAskingRentCents;  // per week
  std::optional<std::string> ListingAvailableDate;
  std::optional<std::string> ListingDescription;
  std::optional<std::int16_t> BondWeeks;
  std::optional<std::int16_t> CarparksCovered;
  std::optional<std::int16_t> CarparksOffstreet;
  std::optional<std::int16_t> CarparksStreet;
  std::optional<bool> PetsOK;
  std::optional<bool> SmokersOK;
  std::optional<std::int16_t> MaxOccupants;
  std::int64_t AmenitiesBitmask = 0;
  PropertyAccessibility Accessibility;
  std::optional<Instant> ArchivedAt;
  std::vector<PropertyPhoto> ListingPhotos;  // filled only by the photo loader

  // How many of the five standards are met: recorded compliant, or exempt (an exempt standard asks
  // nothing of the property).
  int HHCompliantCount() const;
};

// The editable fields of a property, as the form handlers gather them and the JSON API receives them.
struct PropertyRequest {
  std::string AddressLine1;
  std::optional<std::string> AddressLine2;
  std::optional<std::string> Suburb;
  std::string City;
  std::string Postcode;
  std::string Country;
  std::optional<std::string> State;
  std::string PropertyType;
  std::optional<std::int16_t> Bedrooms;
  std::optional<std::int16_t> Bathrooms;
  std::optional<std::int16_t> Carparks;
  HHStandard HHHeating;
  HHStandard HHInsulation;
  HHStandard HHVentilation;
  HHStandard HHMoisture;
  HHStandard HHDraught;
  std::optional<std::int64_t> EstimatedValueCents;
  std::optional<std::int64_t> LinzAddressID;
};
using CreatePropertyRequest = PropertyRequest;
using UpdatePropertyRequest = PropertyRequest;

// The whole-row select list, each column qualified with "properties.": "SELECT " + propertyColumns +
// " FROM properties WHERE ...". The order is the scan order of scanProperty; change both together.
extern const std::string_view propertyColumns;
inline constexpr int kPropertyColumnCount = 63;

// Fills p from a row read with propertyColumns (a single row or the current row of a result set).
// ListingPhotos and LandlordContactName are left alone. Throws the store's errors unchanged
// (store::NotFound for a missing row, store::ScanError for a value that does not fit, such as a
// count beyond the 16-bit range or malformed accessibility JSON).
void scanProperty(Property& p, store::Row& row);
// The same for a statement that appends two columns of the owning account after propertyColumns:
// its display name and its subdomain (the public page of a listed property).
void scanPropertyWithExtras(Property& p, std::string& ownerDisplayName, std::string& ownerSubdomain, store::Row& row);

// The columns the property register's list shows (id, address, type, bedrooms, archived, the
// accessibility flags and the five standards' compliant and exempt marks), for reading every
// property of an owner without the ~60 columns of the whole row; scanPropertyListRow fills those
// fields of p and leaves the others alone.
extern const std::string_view propertyListColumns;
void scanPropertyListRow(Property& p, store::Row& row);

// The five standards in the order every screen lists them, with their form prefix and columns.
struct HHStandardField {
  std::string_view name;    // "heating", ... ; label key "ll.props.hh_" + name
  std::string_view prefix;  // form prefix and column stem: "hh_heating"
  HHStandard Property::*ofProperty;
  HHStandard PropertyRequest::*ofRequest;
};
const std::vector<HHStandardField>& HHStandardFields();

// The three columns a standard is stored in: compliant (NULL when unknown or exempt), the date and
// the exempt flag.
struct HHColumns {
  std::optional<bool> compliant;
  std::optional<std::string> date;
  bool exempt = false;
};
HHColumns hhColumns(const HHStandard& s);

// The whole postal address of the property under `alias` as one SQL text expression, the way a
// letter, notice or receipt addresses the tenant: address line 1, line 2 (before line 1 when it
// names a unit: flat, unit, apartment, apt, suite or level, as New Zealand addresses are written),
// suburb (left out when it is the city), then the city, state and postcode on one part, empty
// parts skipped: "Flat 2, 14 Kauri Street, Ponsonby, Auckland 1011".
std::string PostalAddressSQL(std::string_view alias);
// The street of the property under `alias` with its unit, as a line of a statement, a trust entry
// or a list names the property: "Flat 2, 22 Nikau Street" (line 2 when it names a unit, then line
// 1), else line 1 alone.
std::string StreetLabelSQL(std::string_view alias);

}  // namespace model
