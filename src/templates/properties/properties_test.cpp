// The property pages' components: the Healthy Homes badge and rows, the listing section's shown
// values, the photos section's count and forms, and what a new property's form leaves out.
#include "templates/properties/properties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "jurisdiction/detect_testing.h"
#include "templates/properties/property_data.h"
#include "templates/properties/property_records.h"

namespace html {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These tests draw single components into a fresh Html buffer and check the markup that comes out,
// mostly by looking for exact fragments and by counting how often a fragment occurs. A drawing
// lambda goes in, the finished string comes back, so no test depends on markup drawn by another.
// Most cases sit at a boundary: zero against absent, a photo count either side of the limit, a
// value just under a unit change. Attribute order and spacing are part of what is checked, so a
// harmless-looking change of markup can fail here.
std::string draw(const std::function<void(Html&)>& f) {
  Html h;
  f(h);
  return h.take();
}

// The search moves on by one character after each match, so overlapping matches would count too.
// Counting catches what a substring check can't, such as a second option marked selected.
size_t count(const std::string& s, std::string_view needle) {
  size_t n = 0;
  for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
  return n;
}

TEST(PropertyComponents, HealthyHomesBadgeAndRows) {
  struct Case {
    int count;
    const char* text;
    const char* colour;
  } cases[] = {
      {5, ">5/5 ✓<", "green"}, {4, ">4/5<", "amber"}, {1, ">1/5<", "amber"}, {0, ">-<", "gray"}, {-2, ">-<", "gray"}};
  for (const auto& c : cases) {
    // A count of 0 and a negative count both give the gray dash, and only 5 gets the tick; 4 and 1
    // share amber, so the colour tells complete from partial.
    auto out = draw([&](Html& h) { hhBadge(h, c.count); });
    EXPECT_THAT(out, HasSubstr(c.text)) << c.count;
    EXPECT_THAT(out, HasSubstr(c.colour)) << c.count;
  }
  http::RequestContext ctx;
  auto row = [&](model::HHStandard s) {
    return draw([&](Html& h) { hhStandardRow(h, ctx, "Heating", "hh_heating", s, "<hint>"); });
  };
  // An empty standard has no answer stored, so the blank option must be the selected one. The hint
  // carries angle brackets to prove it is escaped.
  auto unknown = row({});
  EXPECT_THAT(unknown, HasSubstr("<option value=\"\" selected>"));
  EXPECT_THAT(unknown, HasSubstr("&lt;hint&gt;"));
  EXPECT_EQ(count(unknown, " selected"), 1u);
  // The exempt flag decides the choice even though the compliant value is absent, and the stored
  // date still fills its field.
  auto exempt = row({std::nullopt, "2024-03-01", true});
  EXPECT_THAT(exempt, HasSubstr("<option value=\"exempt\" selected>"));
  EXPECT_EQ(count(exempt, " selected"), 1u);
  EXPECT_THAT(exempt, HasSubstr("name=\"hh_heating_date\" value=\"2024-03-01\""));
  EXPECT_THAT(row({false, std::nullopt, false}), HasSubstr("<option value=\"false\" selected>"));
}

TEST(PropertyComponents, ListingSectionShowsStoredValues) {
  http::RequestContext ctx;
  model::Property p;
  p.ID = "11111111-0000-4000-8000-000000000001";
  p.ListingStatus = "leased";
  p.ListingAskingRentCents = 45099;
  p.BondWeeks = 0;
  // 5 sets bits 0 and 2 and the shift sets bit 17. Three bits are on but two ticks are expected
  // below, so a bit with no box of its own must not tick another.
  p.AmenitiesBitmask = 5 | (std::int64_t{1} << 17);
  p.ListingDescription = "Sunny <b>&</b> warm";
  auto out = draw([&](Html& h) { propertyListingSection(h, ctx, p); });
  EXPECT_THAT(out, Not(HasSubstr("name=\"listing_active\" value=\"on\" checked")));
  EXPECT_THAT(out, HasSubstr("name=\"asking_rent\" value=\"450.99\""));
  EXPECT_THAT(out, HasSubstr("<option value=\"0\" selected>0</option>"));
  EXPECT_THAT(out, HasSubstr("name=\"amenities\" value=\"furnished\" checked"));
  EXPECT_THAT(out, HasSubstr("name=\"amenities\" value=\"refrigerator\" checked"));
  EXPECT_EQ(count(out, "name=\"amenities\""), 17u);
  EXPECT_EQ(count(out, " checked"), 2u);
  EXPECT_THAT(out, HasSubstr(">Sunny &lt;b&gt;&amp;&lt;/b&gt; warm</textarea>"));
  // Zero weeks of bond is a stored answer and selects the 0 option above; with the value absent no
  // option may be selected at all.
  p.BondWeeks.reset();
  out = draw([&](Html& h) { propertyListingSection(h, ctx, p); });
  EXPECT_EQ(count(out, " selected"), 0u);
}

TEST(PropertyComponents, PhotosSectionCountsAndForms) {
  http::RequestContext ctx;
  model::Property p;
  p.ID = "11111111-0000-4000-8000-000000000001";
  auto photos = [&](int n) {
    p.ListingPhotos.clear();
    for (int i = 0; i < n; ++i) {
      model::PropertyPhoto ph;
      // The modulo keeps the suffix to one digit, so the ID keeps its 36 characters; from the
      // eleventh photo on the IDs repeat.
      ph.ID = "22222222-0000-4000-8000-00000000000" + std::to_string(i % 10);
      ph.AltText = i == 0 ? "Lounge \"north\" <view>" : "";
      p.ListingPhotos.push_back(ph);
    }
    return draw([&](Html& h) { propertyPhotosSection(h, ctx, p); });
  };
  auto none = photos(0);
  EXPECT_THAT(none, HasSubstr("0/10"));
  EXPECT_THAT(none, HasSubstr("/listing-pack\""));
  EXPECT_THAT(none, HasSubstr("id=\"photo_alt_text\""));
  EXPECT_THAT(none, Not(HasSubstr("<img")));
  // Nine is the last count below ten, so the upload field must still be there. Photos without alt
  // text fall back to their position, counted from 1.
  auto nine = photos(9);
  EXPECT_EQ(count(nine, "<img"), 9u);
  EXPECT_THAT(nine, HasSubstr("id=\"photo_alt_text\""));
  EXPECT_THAT(nine, HasSubstr("alt=\"Lounge &#34;north&#34; &lt;view&gt;\""));
  EXPECT_THAT(nine, HasSubstr("alt=\"Property photo 2\""));
  EXPECT_THAT(nine, HasSubstr("aria-label=\"Alt text for photo 2\""));
  // Past the limit the true count is still shown and the upload field is gone.
  auto twelve = photos(12);
  EXPECT_THAT(twelve, HasSubstr("12/10"));
  EXPECT_THAT(twelve, Not(HasSubstr("id=\"photo_alt_text\"")));
}

TEST(PropertyComponents, NewPropertyFormLeavesOutTheExistingSections) {
  http::RequestContext ctx;
  auto out = draw([&](Html& h) { propertyFormInner(h, ctx, nullptr, "Address and city/suburb are required"); });
  EXPECT_THAT(out, HasSubstr("action=\"/app/properties\""));
  EXPECT_THAT(out, HasSubstr("role=\"alert\""));
  EXPECT_THAT(out, HasSubstr("value=\"NZ\""));
  EXPECT_THAT(out, HasSubstr("<div id=\"enrich-area\" class=\"hidden\"></div>"));
  EXPECT_EQ(count(out, "_compliant\""), 5u * 3);  // label for, id and name of each row's select
  for (const char* absent : {"listing_active", "acc_notes", "id=\"photos\""})
    EXPECT_THAT(out, Not(HasSubstr(absent))) << absent;
  // Any account may add an Australian property: the state is offered whatever the account's country.
  EXPECT_THAT(out, HasSubstr("id=\"state\""));
  http::Request au;  // a request that came by the Australian site, tagged as the chain tags it
  au.ctx = ctx;
  au.host = jurisdiction::SiteHostOf("AU");
  jurisdiction::DetectAsTheChainDoes(au);
  out = draw([&](Html& h) { propertyFormInner(h, au.ctx, nullptr, ""); });
  EXPECT_THAT(out, HasSubstr("id=\"state\""));
  EXPECT_THAT(out, HasSubstr("value=\"AU\""));
}

TEST(PropertyComponents, RecordTypeLabels) {
  http::RequestContext ctx;
  EXPECT_EQ(recordTypeLabel(ctx, "gas_cert"), "Gas certificate");
  EXPECT_EQ(recordTypeLabel(ctx, "old_type"), "old_type");
}

}  // namespace
}  // namespace html

namespace html {
namespace {

TEST(PropertyComponents, EnrichPanelAreasAndRows) {
  EXPECT_EQ(fmtArea(10000), "1.00 ha");
  EXPECT_EQ(fmtArea(23456), "2.35 ha");
  // The unit is chosen before rounding: 9999.6 is under 10000, so it stays in square metres
  // although it prints as 10000.
  EXPECT_EQ(fmtArea(9999.4), "9999 m²");
  EXPECT_EQ(fmtArea(9999.6), "10000 m²");
  http::RequestContext ctx;
  PropertyData d;
  d.FloorAreaSqm = 120;
  Html only;
  PropertyEnrichPanel(only, ctx, d);
  EXPECT_EQ(only.str(), "") << "a floor area alone shows no panel";
  // A capital value of zero is present, not missing, so it is enough to bring up the panel and
  // print $0.
  d.CapitalValueCents = 0;
  d.ValuationDate = std::chrono::sys_days{std::chrono::year{2023} / 9 / 1};
  d.Postcode = "6012";
  Html h;
  PropertyEnrichPanel(h, ctx, d);
  EXPECT_THAT(h.str(), ::testing::HasSubstr("data-postcode=\"6012\""));
  EXPECT_THAT(h.str(), ::testing::HasSubstr("$0"));
  EXPECT_THAT(h.str(), ::testing::HasSubstr("September 2023"));
  EXPECT_THAT(h.str(), ::testing::HasSubstr("120 m²"));
}

}  // namespace
}  // namespace html
