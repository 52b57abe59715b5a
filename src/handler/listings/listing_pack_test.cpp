// The listing pack on a migrated SQLite database, and its pure text rules.
#include "handler/listings/listing_pack_cases.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared cases on SQLite, then checks the text functions on plain values without a
// database. The handler holds bare pointers to the clock, database, configuration and document
// store, so these locals are declared before it and live as long as the test.
TEST(ListingPack, Cases) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  packcases::MemoryDocs docs;
  Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  h.DocumentStore = &docs;
  packcases::run(h, docs, t.db(), t.AddOwner("a@example.com"), t.AddOwner("b@example.com"));
}

TEST(ListingPack, DollarsAndTitleCut) {
  // 99 cents gives "$0" because cents are dropped, and the last two amounts check one and two
  // separators.
  for (auto [cents, text] : std::vector<std::pair<long long, std::string>>{
           {65000, "$650"}, {123456, "$1,234"}, {12345678, "$123,456"}, {99, "$0"}, {100000000, "$1,000,000"}})
    EXPECT_EQ(adDollars(cents), text) << cents;

  std::string eighty(80, 'a');
  EXPECT_EQ(cutTradeMeTitle(eighty), eighty);
  std::string eightyOne = std::string(76, 'a') + " " + std::string(4, 'b');
  EXPECT_EQ(cutTradeMeTitle(eightyOne), std::string(76, 'a') + "...");  // the blank before the cut goes
  // "ā" is two bytes straddling byte 77: the whole character is left out.
  std::string straddle = std::string(76, 'a') + "\xC4\x81" + std::string(10, 'c');
  EXPECT_EQ(cutTradeMeTitle(straddle), std::string(76, 'a') + "...");
}

TEST(ListingPack, TitleForms) {
  model::Property p;
  // Blanks around the address are trimmed, and a suburb of blanks counts as none, so no empty part
  // appears between commas.
  p.AddressLine1 = " 3 Kauri Rd ";
  p.City = "Wellington";
  p.Suburb = "  ";
  p.PropertyType = "town house";
  auto ad = buildListingAdCopy(p);
  EXPECT_EQ(ad.Headline, "Town House for rent in Wellington");
  EXPECT_EQ(ad.TradeMeBody.substr(0, ad.TradeMeBody.find("\n\n")),
            "Address: 3 Kauri Rd, Wellington\nRent: Contact for rent");
  p.PropertyType = "";
  p.Bedrooms = 3;
  p.Carparks = 3;
  // The expected "Carparks: 1" comes from this covered count, not from the total of 3 above it.
  p.CarparksCovered = 1;
  p.BondWeeks = 4;  // no rent: no bond line
  p.PetsOK = true;
  p.SmokersOK = true;
  // Link and e-mail address are both taken out, which leaves nothing of this description, so the
  // text goes straight on to the bond paragraph.
  p.ListingDescription = "<a href=x>www.example.com</a> me@example.com";
  ad = buildListingAdCopy(p);
  EXPECT_EQ(ad.Headline, "3-bedroom property for rent in Wellington");
  EXPECT_EQ(ad.TradeMeBody.substr(0, ad.TradeMeBody.find("\n\nBond is")),
            "Address: 3 Kauri Rd, Wellington\nRent: Contact for rent\nBedrooms: 3\nCarparks: 1\nPets: negotiable");
  EXPECT_EQ(ad.FacebookBody.find("per week."), std::string::npos);
}

}  // namespace
}  // namespace handler
