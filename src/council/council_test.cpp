// The council data sources: value conversions, the ArcGIS layer queries, the Auckland client and
// the registry's choice of source, against the loopback fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "council/council.h"
#include "council/testing/fake_sources.h"
#include "store/store.h"

namespace council {
namespace {

// Keeps the first 16 characters of the formatted time, so the tests compare down to the minute, as
// in "2023-09-01 10:30". An absent date becomes "none", which makes a failed parse comparable in
// the same way.
std::string day(const std::optional<TimePoint>& t) { return t ? store::FormatTime(*t).substr(0, 16) : "none"; }

// The arguments are JSON text, not plain values: R"("0")" is a JSON string and "0" a JSON number,
// and the conversions must cope with both.
TEST(CouncilValues, Conversions) {
  EXPECT_EQ(dollarsToCents(R"("$1,250,000")"), 125000000);
  EXPECT_EQ(dollarsToCents(R"("$0.00")"), 0);
  EXPECT_EQ(dollarsToCents(R"("0")"), 0);
  EXPECT_EQ(dollarsToCents("0"), 0);
  // 1234.565 dollars is 123456.5 cents, and the half cent must round up to 123457.
  EXPECT_EQ(dollarsToCents("1234.565"), 123457);
  EXPECT_EQ(dollarsToCents("null"), 0);
  EXPECT_EQ(dollarsToCents(""), 0);
  EXPECT_DOUBLE_EQ(parseLandArea("0.25", "hectares"), 2500);
  EXPECT_DOUBLE_EQ(parseLandArea("650", "sqm"), 650);
  // A unit written in the text wins over the layer's unit. "0.25 ha" is 0.25 * 10000 = 2500 under
  // "sqm" and under "hectares" alike, so the factor must not be applied twice.
  EXPECT_DOUBLE_EQ(parseLandArea(R"("0.25 ha")", "sqm"), 2500);
  EXPECT_DOUBLE_EQ(parseLandArea(R"("0.25 ha")", "hectares"), 2500);
  EXPECT_DOUBLE_EQ(parseLandArea(R"("650 m2")", "sqm"), 650);
  EXPECT_DOUBLE_EQ(parseLandArea(R"("about 650")", "sqm"), 0);
  EXPECT_EQ(nonEmptyString(R"("  WN1/23 ")"), "WN1/23");
  EXPECT_EQ(nonEmptyString("12345"), "") << "a number is not a text";
  EXPECT_EQ(nonEmptyString(R"("0")"), "");
  // A small bare number is a year and stands for 1 July of it, while a large one, as on the next
  // line, counts milliseconds since 1970.
  EXPECT_EQ(day(parseValuationDate("2023")), "2023-07-01 00:00");
  EXPECT_EQ(day(parseValuationDate("1719792000000")), "2024-07-01 00:00");
  // Slashed dates are day first: this is 1 July, not 7 January.
  EXPECT_EQ(day(parseValuationDate(R"("01/07/2023")")), "2023-07-01 00:00");
  EXPECT_EQ(day(parseValuationDate(R"("2023-09-01")")), "2023-09-01 00:00");
  EXPECT_EQ(day(parseValuationDate(R"("2023-09-01T10:30:00")")), "2023-09-01 10:30");
  EXPECT_EQ(day(parseValuationDate(R"("September 2023")")), "2023-09-01 00:00");
  EXPECT_EQ(day(parseValuationDate(R"("sometime")")), "none");
  EXPECT_EQ(day(parseValuationDate("null")), "none");
  EXPECT_EQ(extractPostcode("12 Queen Street\nKelburn\nWellington 6012"), "6012");
  EXPECT_EQ(extractPostcode("12 Queen Street\r\nWellington 6012  \r\n"), "6012");
  // 0100 has four digits but lies below the lowest accepted postcode, 0110. In the next case a run
  // of five digits must not yield its last four.
  EXPECT_EQ(extractPostcode("1 Main Road 0100"), "");
  EXPECT_EQ(extractPostcode("Unit 12345"), "");
  EXPECT_EQ(parseDollarString("1250000"), 125000000);
  // Unlike dollarsToCents, which reads "$1,250,000" above, this parser takes a plain number only
  // and gives 0 for a currency sign or commas.
  EXPECT_EQ(parseDollarString("$1,250,000"), 0);
  EXPECT_EQ(parseDollarString("0.00"), 0);
}

TEST(CouncilValues, UnitAddressForms) {
  EXPECT_EQ(normalizeSlashUnit("3/15 Smith Street"), "3 15 Smith Street");
  // The slash at byte 0 has no unit before it, and the one in the next case stands at byte 6, just
  // past the limit, so both texts come back unchanged.
  EXPECT_EQ(normalizeSlashUnit("/15 Smith Street"), "/15 Smith Street");
  EXPECT_EQ(normalizeSlashUnit("123456/15 Smith"), "123456/15 Smith");
  EXPECT_EQ(fuzzyStreetNumber("3/15 Smith Street"), "15%Smith Street");
  EXPECT_EQ(fuzzyStreetNumber("Unit 3, 15 Smith Street"), "15%Smith Street");
  // With neither a slash nor a comma, nothing marks where the unit ends and the street number
  // starts, so there is no fuzzy form.
  EXPECT_EQ(fuzzyStreetNumber("Unit 3 15 Smith Street"), "");
  const auto& pn = *std::find_if(councilConfigs().begin(), councilConfigs().end(),
                                 [](const CouncilConfig& c) { return c.Name == "Palmerston North City"; });
  // The address field comes first and the extra fields follow, joined by OR. The quote in O'Neil
  // is doubled in each term, since a single one would end the SQL text early.
  EXPECT_EQ(whereClause(pn, "O'Neil St"),
            "UPPER(LOCATION) LIKE UPPER('%O''Neil St%') OR UPPER(LEGL_DESCR) LIKE UPPER('%O''Neil St%') OR "
            "UPPER(VAL_NO) LIKE UPPER('%O''Neil St%')");
  EXPECT_EQ(councilConfigs().size(), 19u);
}

TEST(CouncilSources, WellingtonLayerTriesUnitFormsInOrder) {
  addrfake::FakeSources f;
  // The stored address has no unit, so the forms with "3 15" and "3/15" find nothing and only the
  // last form can match. That is what forces all three queries.
  f.addFeature("wellington_city", "Address",
               R"({"Address":"15 Smith Street\nKelburn\nWellington 6012","CapitalValue":"$1,250,000",)"
               R"("LandValue":0,"LandArea":650,"EffectiveRatingDate":2023,"Title":"WN1/23"})");
  // A copy, because the shared table is const and has no URLs.
  CouncilConfig c = councilConfigs()[0];
  c.BaseURL = f.layerURL("wellington_city");
  GenericCouncilClient client(c);
  auto d = client.Lookup("3/15 Smith Street", Forever);
  ASSERT_TRUE(d);
  auto reqs = f.requests("/arcgis/");
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].query["where"], "UPPER(Address) LIKE UPPER('%3 15 Smith Street%')");
  EXPECT_EQ(reqs[1].query["where"], "UPPER(Address) LIKE UPPER('%3/15 Smith Street%')");
  // The % between number and street lets other text stand there, such as a letter after the 15.
  EXPECT_EQ(reqs[2].query["where"], "UPPER(Address) LIKE UPPER('%15%Smith Street%')");
  EXPECT_EQ(reqs[0].query["resultRecordCount"], "1");
  EXPECT_EQ(reqs[0].query["returnGeometry"], "false");
  EXPECT_EQ(reqs[0].query["f"], "json");
  EXPECT_EQ(d->CapitalValueCents, 125000000);
  EXPECT_FALSE(d->LandValueCents) << "zero is absent";
  EXPECT_EQ(d->LandAreaSqm, 650);
  EXPECT_EQ(d->Postcode, "6012");
  EXPECT_EQ(d->Source, "wellington_city");
  EXPECT_EQ(day(d->ValuationDate), "2023-07-01 00:00");
  // A layer error ends the lookup with the layer's key in the message.
  f.failNext("/arcgis", 500);
  try {
    client.Lookup("9 Nowhere Road", Forever);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "council/wellington_city: unexpected status 500");
  }
}

TEST(CouncilSources, AucklandPicksTheItemStartingWithTheAddress) {
  // A120 is added first on purpose: "120 Queen Street" shares the bytes "12" with the address but
  // differs at the third, so a looser match would pick the wrong property.
  addrfake::FakeSources f;
  f.addAuckland("A120", "120 Queen Street, Auckland Central", R"({"capitalValue":"9"})");
  f.addAuckland(
      "A12", "12 Queen Street, Auckland Central",
      R"({"capitalValue":"1250000","landValue":"","valueOfImprovements":"$5","totalRatesInclCip":"0.00",)"
      R"("area":"607","areaUnits":"ha","totalFloorArea":"x","city":"Auckland 1010","valuationNumber":"123"})");
  // The capital value is a JSON number here, which the rate reply does not allow. The lookup below
  // must therefore throw, not return a record without the value.
  f.addAuckland("A13", "13 Queen Street", R"({"capitalValue":1250000})");
  AucklandClient a({f.aucklandSearch(), f.aucklandRate(), "https://council.example/"});
  auto d = a.Lookup("12 Queen Street", Forever);
  ASSERT_TRUE(d);
  auto rates = f.requests("/auckland/properties/");
  // The rate assessment is fetched for the matching item alone, not for each search result.
  ASSERT_EQ(rates.size(), 1u);
  EXPECT_EQ(rates[0].path, "/auckland/properties/A12/rate-assessment");
  EXPECT_EQ(rates[0].referer, "https://council.example/");
  EXPECT_EQ(f.requests("/auckland/search")[0].query["pageSize"], "10");
  EXPECT_EQ(d->CapitalValueCents, 125000000);
  EXPECT_FALSE(d->LandValueCents);
  EXPECT_FALSE(d->ImprovementValueCents);
  EXPECT_FALSE(d->AnnualRatesCents);
  EXPECT_EQ(d->LandAreaSqm, 607);
  EXPECT_FALSE(d->FloorAreaSqm);
  EXPECT_EQ(d->Postcode, "1010");
  EXPECT_EQ(d->Source, "auckland_council");
  // A number where a text belongs: the rate reply does not decode.
  try {
    a.Lookup("13 Queen Street", Forever);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("council/auckland: rate decode:"));
  }
  f.failNext("/auckland/search", 403);
  try {
    a.Lookup("12 Queen Street", Forever);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "council/auckland: search status 403");
  }
}

TEST(CouncilRegistry, ChoosesTheSourceOfTheAuthority) {
  addrfake::FakeSources f;
  f.addFeature("hutt_city", "prop_address", R"({"prop_address":"5 High Street","capital_value":700000})");
  RegistrySettings s;
  // The comma and the newline both end an item, so an empty item lies between them and must be
  // skipped.
  s.LayerURLs = "hutt_city=" + f.layerURL("hutt_city") + ",\nwellington_city=" + f.layerURL("wellington_city");
  s.Auckland = {f.aucklandSearch(), f.aucklandRate(), "https://council.example/"};
  // Without a LINZ client the authority can come from the city name only.
  auto r = NewRegistry(s, nullptr);
  EXPECT_EQ(inferTA(" Lower Hutt "), "Hutt City");
  // Lower-casing must work on Unicode text, because Ā is not an ASCII letter.
  EXPECT_EQ(inferTA("WHANGĀREI"), "Whangarei District");
  EXPECT_EQ(inferTA("Atlantis"), "");
  auto hutt = r->Enrich("5 High Street", "", " Lower Hutt ");
  ASSERT_TRUE(hutt);
  EXPECT_EQ(hutt->CapitalValueCents, 70000000);
  EXPECT_EQ(hutt->TerritorialAuthority, "Hutt City");
  // Hamilton is a known city, but no URL was given for its layer, so the answer names the
  // authority and holds no values.
  auto ham = r->Enrich("1 Victoria Street", "", "Hamilton");
  ASSERT_TRUE(ham);
  EXPECT_EQ(ham->Source, "linz_buildings");
  EXPECT_EQ(ham->TerritorialAuthority, "Hamilton City");
  EXPECT_FALSE(ham->CapitalValueCents);
  EXPECT_FALSE(r->Enrich("1 Main Road", "", "Atlantis"));
  // Auckland in any case, nothing found: the authority alone.
  auto akl = r->Enrich("99 Nowhere Road", "", "AUCKLAND");
  ASSERT_TRUE(akl);
  EXPECT_EQ(akl->Source, "linz_buildings");
  EXPECT_EQ(akl->TerritorialAuthority, "Auckland");
  // An empty address asks no source.
  f.clear();
  auto empty = r->Enrich("  ", "", "Lower Hutt");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Source, "linz_buildings");
  EXPECT_TRUE(f.requests("/arcgis/").empty());
}

TEST(CouncilRegistry, BuildingLayerNamesTheAuthority) {
  addrfake::FakeSources f;
  f.addBuilding("Kelburn", "", "Wellington City");
  linz::Settings ls;
  ls.APIKey = "k";
  ls.RootURL = f.linzRoot();
  auto lz = std::make_shared<linz::Client>(ls);
  auto b = lz->LookupBuilding(" Kelburn ", "");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->TerritorialAuthority, "Wellington City");
  auto req = f.requests("/linz/")[0];
  EXPECT_EQ(req.path, "/linz/services;key=k/wfs");
  EXPECT_EQ(req.query["CQL_FILTER"], "suburb_locality='Kelburn'");
  EXPECT_EQ(req.query["typeNames"], "data.linz.govt.nz:layer-101290");
  EXPECT_EQ(req.query["count"], "1");
  EXPECT_EQ(req.query["propertyName"], "territorial_authority,use,suburb_locality,town_city");
  // A blank suburb with an empty city gives no filter to search by. The count on the next line
  // stays at 1, which shows that no request went out.
  EXPECT_FALSE(lz->LookupBuilding(" ", ""));
  EXPECT_EQ(f.requests("/linz/").size(), 1u);
  // The registry: an authority without a layer gives the authority alone.
  RegistrySettings s;
  auto r = NewRegistry(s, lz);
  // The city is empty, so inferTA would give "". Wellington City can only have come from the
  // building layer.
  auto d = r->Enrich("3 Glasgow Street", "Kelburn", "");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->TerritorialAuthority, "Wellington City");
  // The whole text is compared, so this also fixes the member order and the omission of absent
  // fields.
  EXPECT_EQ(ToJSON(*d), R"({"territorial_authority":"Wellington City","source":"linz_buildings"})");
}

}  // namespace
}  // namespace council
