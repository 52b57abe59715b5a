// The map components: when they draw nothing, the pins as JSON (skipped pins, escapes, numbers that
// are not numbers) and the data attributes the browser script reads.
#include "templates/properties/maps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace html {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The locale picks the translated labels and the nonce has to come back on the inline script tag,
// which the page test below checks. Other members keep their defaults.
http::RequestContext english() {
  http::RequestContext c;
  c.locale = "en";
  c.cspNonce = "n0nce";
  return c;
}

// Draws into a fresh buffer, so an expected "" means that the component wrote nothing at all.
std::string portfolio(const PortfolioMapData& d) {
  Html h;
  PortfolioMap(h, english(), d);
  return h.take();
}

std::string neighbourhood(const NeighbourhoodMapData& d) {
  Html h;
  NeighbourhoodMap(h, english(), d);
  return h.take();
}

TEST(PortfolioMap, PinsAsJSON) {
  // JSON has no way to write a value that is not a number. The last case shows that one such pin
  // empties the whole list, the good pin before it included.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<PortfolioMapPin> pins;
    std::string want;
  } cases[] = {
      {{}, "[]"},
      {{{0, 174.7, "On the equator", "/a"}, {-41.2, 0, "On the meridian", "/b"}}, "[]"},
      {{{-41.28, 174.77, "1 Cuba St, Wellington", "/app/properties/x/summary"}, {-37.5, 175.25, "No link", ""}},
       R"([{"lat":-41.28,"lng":174.77,"label":"1 Cuba St, Wellington","url":"/app/properties/x/summary"},)"
       R"({"lat":-37.5,"lng":175.25,"label":"No link","url":""}])"},
      {{{-41, 174, "<b>\"Tom\" & Jerry's</b>", ""}},
       R"([{"lat":-41,"lng":174,"label":"\u003cb\u003e\"Tom\" \u0026 Jerry's\u003c/b\u003e","url":""}])"},
      {{{-41, 174, "ok", ""}, {nan, 174, "not a number", ""}}, "[]"},
  };
  // The cases also fix the number format: -41 stays "-41" and 175.25 stays "175.25", with no
  // padding zeros.
  for (const auto& c : cases) EXPECT_EQ(portfolioPinsJSON(c.pins), c.want);
}

TEST(PortfolioMap, DrawsOnlyWithTilesAndPins) {
  // The two calls fail one condition each, a good pin without tiles and then tiles without pins,
  // so either one alone is enough to draw nothing.
  EXPECT_EQ(portfolio({.TileURL = "", .Attribution = "x", .Pins = {{-41, 174, "a", "/a"}}}), "");
  EXPECT_EQ(portfolio({.TileURL = "https://tiles/{z}/{x}/{y}.png", .Attribution = "x", .Pins = {}}), "");

  // Pins that are all skipped still draw the box, with no pins in it.
  auto skipped = portfolio({.TileURL = "https://tiles/{z}/{x}/{y}.png", .Attribution = "x", .Pins = {{0, 0, "a", ""}}});
  EXPECT_THAT(skipped, HasSubstr("data-pins=\"[]\""));

  auto page = portfolio({.TileURL = "https://tiles/{z}/{x}/{y}.png?k=1&v=2",
                         .Attribution = "&copy; Tiles",
                         .Pins = {{-41.5, 174.5, "1 <Main> St", "/app/properties/p/summary"}}});
  // Stylesheet and script have to come before the box. A tag that is not there fails too, as find
  // then gives npos, the largest size_t.
  EXPECT_LT(page.find("/static/leaflet.css"), page.find("id=\"tb-portfolio-map\""));
  EXPECT_LT(page.find("/static/leaflet.js\""), page.find("id=\"tb-portfolio-map\""));
  EXPECT_THAT(page, HasSubstr("data-tile-url=\"https://tiles/{z}/{x}/{y}.png?k=1&amp;v=2\""));
  // The entity is escaped once more for the attribute, so the browser script reads back "&copy;
  // Tiles" as it was given.
  EXPECT_THAT(page, HasSubstr("data-attribution=\"&amp;copy; Tiles\""));
  EXPECT_THAT(page, HasSubstr("&#34;label&#34;:&#34;1 \\u003cMain\\u003e St&#34;"));
  EXPECT_THAT(page, HasSubstr("<script nonce=\"n0nce\">window.tbInitPortfolioMap=function(){"));
  EXPECT_THAT(page, HasSubstr("height:24rem"));
  // Nothing is built when the page loads.
  EXPECT_THAT(page, Not(HasSubstr("})();")));
}

TEST(NeighbourhoodMap, DrawsWithTilesAndACentreOrSaysWhatIsMissing) {
  NeighbourhoodMapData d{.Lat = -41.2,
                         .Lng = 174.7,
                         .TileURL = "https://tiles/{z}/{x}/{y}.png",
                         .Sections = {},
                         .HereLabel = "This property",
                         .Attribution = "LINZ"};
  auto bare = neighbourhood(d);
  EXPECT_THAT(bare, HasSubstr("data-pins=\"[]\""));
  // The centre is written with six decimals, unlike the shortest form used in the pins.
  EXPECT_THAT(bare, HasSubstr("data-lat=\"-41.200000\""));
  EXPECT_THAT(bare, HasSubstr("This property"));

  // The second school has latitude 0 and is dropped. The bakery section has no items but keeps its
  // legend entry.
  d.Sections = {
      {"school", "Schools", "", {{"Near School", "", "", 0.4, -41.21, 174.71}, {"Nowhere", "", "", 0, 0, 174.7}}},
      {"bakery", "Bakeries", "", {}}};
  auto full = neighbourhood(d);
  EXPECT_THAT(full, HasSubstr("&#34;name&#34;:&#34;Near School&#34;,&#34;color&#34;:&#34;#3b82f6&#34;"));
  EXPECT_THAT(full, Not(HasSubstr("Nowhere")));
  EXPECT_THAT(full, HasSubstr(">Bakeries<"));  // no translation: the section's own label
  EXPECT_THAT(full, HasSubstr("background:#64748b"));

  // Only a zero latitude suppresses the map; a zero longitude is drawn as it stands.
  d.Lng = 0;
  EXPECT_THAT(neighbourhood(d), HasSubstr("data-lng=\"0.000000\""));
  d.Lat = 0;
  EXPECT_EQ(neighbourhood(d), "");
  // Without a tile key, a line that says what is missing instead of the map.
  d.Lat = -41.2;
  // The longitude is still 0 here, and the message appears all the same.
  d.TileURL.clear();
  EXPECT_EQ(neighbourhood(d),
            "<p id=\"tb-map-not-configured\" class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm "
            "text-gray-700\">The map is not configured on this server: it needs a LINZ Basemaps key "
            "(LINZ_BASEMAPS_API_KEY).</p>");
}

}  // namespace
}  // namespace html
