/*
 * Runs the property column list, its scanner and the SQL address expressions against a test
 * database, so that SQL text and C++ fields are checked together. Rows are inserted with plain
 * SQL, then read back through the column list or the address expressions. One test needs no
 * database: it only counts the columns in the list. The last test covers what a sparse row turns
 * into and which errors a bad value or a missing row raises.
 */
#include "model/property.h"

#include <gtest/gtest.h>

#include "store/testing/testdb.h"

namespace model {
namespace {

// Takes everything after the table name; an empty ending reads the table without a filter.
std::string select(std::string_view ending) {
  return "SELECT " + std::string(propertyColumns) + " FROM properties " + std::string(ending);
}

TEST(PropertyColumns, CountMatchesTheScanner) {
  int commas = 0, depth = 0;
  for (char c : propertyColumns) {
    // Commas inside parentheses, as in COALESCE(properties.country,'NZ'), separate arguments and
    // not columns, so only those at depth 0 are counted.
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) ++commas;
  }
  // Guards the number of columns only; the order is left to the scan test below.
  EXPECT_EQ(commas + 1, kPropertyColumnCount);
}

// The one postal address of letters, notices and receipts: a unit in line 2 before the street,
// other line 2 text after it, a suburb that is the city once, empty parts left out.
TEST(PostalAddress, AsNewZealandAddressesAreWritten) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("a@example.com");
  struct Case {
    const char *line1, *line2, *suburb, *city, *state, *postcode, *want, *street;
  } cases[] = {
      {"14 Kauri Street", "Flat 2", "Ponsonby", "Auckland", "", "1011",
       "Flat 2, 14 Kauri Street, Ponsonby, Auckland 1011", "Flat 2, 14 Kauri Street"},
      {"14 Kauri Street", "  unit 4B ", "", "Auckland", "", "", "unit 4B, 14 Kauri Street, Auckland",
       "unit 4B, 14 Kauri Street"},
      {"1 Queen St", "Level 3", "", "Brisbane", "QLD", "4000", "Level 3, 1 Queen St, Brisbane QLD 4000",
       "Level 3, 1 Queen St"},
      {"31 Rimu Road", "", "", "Auckland", "", "", "31 Rimu Road, Auckland", "31 Rimu Road"},
      {"31 Rimu Road", "Rear of the shop", "Auckland", "Auckland", "", "", "31 Rimu Road, Rear of the shop, Auckland",
       "31 Rimu Road"},
      {"5 Flatiron Way", "Flatiron", "Te Aro", "Wellington", "", "6011",
       "5 Flatiron Way, Flatiron, Te Aro, Wellington 6011", "5 Flatiron Way"},
  };
  // Each case inserts a row of its own and reads it back by id, so earlier cases cannot affect
  // later ones.
  for (const auto& c : cases) {
    std::string id, got, street;
    t->WithOwner(owner, [&](store::Querier& q) {
      q.QueryRow(
           "INSERT INTO properties (owner_id, address_line1, address_line2, suburb, city, state, postcode) VALUES "
           "($1, $2, NULLIF($3, ''), NULLIF($4, ''), $5, NULLIF($6, ''), $7) RETURNING id::text",
           {q.OwnerID(), c.line1, c.line2, c.suburb, c.city, c.state, c.postcode})
          .Scan(id);
      // Both expressions go into one select list under the alias "p", as callers use them.
      q.QueryRow("SELECT " + PostalAddressSQL("p") + ", " + StreetLabelSQL("p") +
                     " FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
                 {id, q.OwnerID()})
          .Scan(got, street);
    });
    EXPECT_EQ(got, c.want) << c.line1 << " / " << c.line2;
    // The street as a statement line names it: the unit kept, nothing after the street.
    EXPECT_EQ(street, c.street) << c.line1 << " / " << c.line2;
  }
}

// The values are chosen to expose a wrong column or a narrowed type: the address id needs more
// than 32 bits, the amenities more than 16, and the land area has a fraction. The property type
// 'house' is not among kPropertyTypes, and the row still scans, because the scanner does not check
// enumerated values.
TEST(ScanProperty, ReadsEveryColumnIntoItsField) {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  std::string id;
  t->WithOwner(owner, [&](store::Querier& q) {
    q.QueryRow(
         "INSERT INTO properties (owner_id, address_line1, address_line2, suburb, city, postcode, country, state, "
         "property_type, bedrooms, bathrooms, carparks, hh_heating_compliant, hh_heating_date, hh_draught_exempt, "
         "estimated_value_cents, land_area_sqm, linz_address_id, listing_status, listing_asking_rent_cents, "
         "bond_weeks, pets_ok, amenities_bitmask, accessibility, archived_at, enrichment_updated_at) "
         "VALUES ($1, '1 Main St', 'Flat 2', 'Te Aro', 'Wellington', '6011', 'AU', 'QLD', 'house', 3, 1, -2, "
         "true, '2024-03-01', 1, 65000000, 512.5, 1234567890123, 'leased', 45099, 6, false, 131077, "
         "'{\"hoist\":true,\"notes\":\"lift\"}', '2025-01-02 03:04:05', '2025-01-01 00:00:00') RETURNING id::text",
         {q.OwnerID()})
        .Scan(id);
  });
  Property p;
  t->WithOwnerRead(owner, [&](store::Querier& q) {
    auto row = q.QueryRow(select("WHERE id = $1::uuid AND owner_id = $2::uuid"), {id, q.OwnerID()});
    scanProperty(p, row);
  });
  EXPECT_EQ(p.ID, id);
  EXPECT_EQ(p.OwnerID, owner);
  EXPECT_EQ(p.AddressLine2, "Flat 2");
  EXPECT_EQ(p.State, "QLD");
  EXPECT_EQ(p.Bedrooms, 3);
  // A negative count fits 16 bits, so it is read as stored.
  EXPECT_EQ(p.Carparks, -2);
  EXPECT_EQ(p.HHHeating, (HHStandard{true, "2024-03-01", false}));
  // Exempt without an answer: Compliant stays empty and does not become false.
  EXPECT_EQ(p.HHDraught, (HHStandard{std::nullopt, std::nullopt, true}));
  EXPECT_EQ(p.HHInsulation, HHStandard{});
  // Heating counts as compliant and draught as exempt; the other three are unknown.
  EXPECT_EQ(p.HHCompliantCount(), 2);
  EXPECT_EQ(p.EstimatedValueCents, 65000000);
  EXPECT_EQ(p.LandAreaSqm, 512.5);
  EXPECT_EQ(p.LinzAddressID, 1234567890123);
  EXPECT_EQ(p.ListingStatus, "leased");
  EXPECT_EQ(p.ListingAskingRentCents, 45099);
  EXPECT_EQ(p.BondWeeks, 6);
  // A stored false has to differ from the NULL of SmokersOK on the next line, which leaves the
  // optional empty.
  EXPECT_EQ(p.PetsOK, false);
  EXPECT_FALSE(p.SmokersOK);
  EXPECT_EQ(p.AmenitiesBitmask, 131077);
  EXPECT_TRUE(p.Accessibility.Hoist);
  EXPECT_EQ(p.Accessibility.Notes, "lift");
  ASSERT_TRUE(p.ArchivedAt);
  EXPECT_EQ(store::FormatTime(*p.ArchivedAt), "2025-01-02 03:04:05.000000");
  EXPECT_TRUE(p.EnrichmentUpdatedAt);
  EXPECT_NE(p.CreatedAt, Instant{});
  // A column that the insert left out reads as an empty optional, not as 0.
  EXPECT_FALSE(p.CapitalValueCents);

  // The public listing page's read appends the owning account's name and subdomain.
  t->ExecNoRLS("UPDATE owners SET subdomain = 'harbour' WHERE id = $1", {owner});
  model::Property q;
  std::string name, sub;
  auto row =
      t->QueryRowNoRLS("SELECT " + std::string(propertyColumns) +
                           ", COALESCE(o.company_name, o.full_name, o.email), COALESCE(o.subdomain, '') "
                           "FROM properties JOIN owners o ON o.id = properties.owner_id WHERE properties.id = $1",
                       {id});
  // A fresh Property is used, so the id checked below can only come from this scan.
  scanPropertyWithExtras(q, name, sub, row);
  EXPECT_EQ(q.ID, id);
  // The name comes from the company or full name; the bare email would be the last fallback.
  EXPECT_EQ(name, "Owner a@example.com");
  EXPECT_EQ(sub, "harbour");
}

TEST(ScanProperty, DefaultsAndRefusals) {
  storetest::TestDB t;
  std::string owner = t.AddOwner("a@example.com");
  // A bare row: the statement turns missing country, listing status, amenities and checklist into defaults.
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('11111111-0000-4000-8000-000000000001', "
      "$1, 'x', 'y')",
      {owner});
  // An empty string is not NULL, so COALESCE lets it through and the scan itself must read it as
  // no flags set.
  t->ExecNoRLS("UPDATE properties SET accessibility = '' WHERE id = '11111111-0000-4000-8000-000000000001'");
  Property p;
  {
    auto row = t->QueryRowNoRLS(select("WHERE id = '11111111-0000-4000-8000-000000000001'"));
    scanProperty(p, row);
  }
  EXPECT_EQ(p.Country, "NZ");
  EXPECT_EQ(p.ListingStatus, "unlisted");
  EXPECT_EQ(p.AmenitiesBitmask, 0);
  EXPECT_FALSE(p.Accessibility.Any());
  EXPECT_FALSE(p.Bedrooms);

  // A count beyond 16 bits and malformed checklist JSON fail the scan; a missing row is NotFound.
  auto scanAll = [&](std::string_view ending) {
    auto row = t->QueryRowNoRLS(select(ending));
    scanProperty(p, row);
  };
  // The table holds this one row, so the update and the unfiltered reads below need no WHERE.
  t->ExecNoRLS("UPDATE properties SET bedrooms = 40000");
  EXPECT_THROW(scanAll(""), store::ScanError);
  // Bedrooms goes back to a valid count, leaving the malformed JSON as the only cause of the next
  // error.
  t->ExecNoRLS("UPDATE properties SET bedrooms = 1, accessibility = '{not json'");
  EXPECT_THROW(scanAll(""), store::ScanError);
  EXPECT_THROW(scanAll("WHERE id = 'nope'"), store::NotFound);
}

}  // namespace
}  // namespace model
