// The public rental medians page: the table and prose from the snapshot, the citation, and the
// dataset description that parses back with its keys in order and addresses on the configured domain.
#include "handler/public/rental_medians.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "templates/helpers.h"
#include "templates/public/rental_medians.h"

namespace {

using ::testing::HasSubstr;

TEST(RentalMedians, PageAndDataset) {
  html::Settings s;
  s.AppDomain = "tallowbrook.example";
  // The settings are process-wide, and the dataset builder called further down takes no domain
  // argument. They must therefore be set before anything is rendered, or the expected addresses
  // would not carry this domain.
  html::SetSettings(s);
  handler::Handler h;
  http::Request req;
  req.method = "GET";
  req.path = "/data/nz/rental-medians";
  req.ctx.locale = "en";
  http::Response res;
  handler::UIDataRentalMedians(h, req, res);
  ASSERT_EQ(res.status, 200);
  for (const char* want :
       {"Median weekly rent in Auckland was $695 for Q1 2026, a +1.5% change year on year.", ">9800<", ">$770<",
        "TallowBrook NZ. (2026). NZ Rental Medians by Region (Q1 2026). Retrieved from "
        "https://tallowbrook.example/data/nz/rental-medians. Data: MBIE Tenancy Services Bond Centre.",
        "<time datetime=\"2026-05-23\">", "rel=\"noopener\""})
    EXPECT_THAT(res.body, HasSubstr(want)) << want;

  const std::string ld = html::dataRentalMediansJSONLD(html::rentalMediansSnapshot());
  const std::string open = "<script type=\"application/ld+json\">";
  ASSERT_EQ(ld.rfind(open, 0), 0u);
  // Takes off the opening tag and as many characters as the closing tag has. Anything else left
  // around the JSON makes the parse below throw and fails the test.
  const std::string json = ld.substr(open.size(), ld.size() - open.size() - std::string("</script>").size());
  // ordered_json keeps the keys as they stand in the text. The plain json type sorts them while
  // parsing, so the order check below would pass whatever the page wrote.
  const auto doc = nlohmann::ordered_json::parse(json);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.size(), 19u);
  EXPECT_EQ(doc["identifier"], "nz-rental-medians-Q1 2026");
  EXPECT_EQ(doc["url"], "https://tallowbrook.example/data/nz/rental-medians");
  EXPECT_EQ(doc["publisher"]["logo"]["url"], "https://tallowbrook.example/static/logo.png");
  EXPECT_EQ(doc["variableMeasured"][0]["value"], 695);
  EXPECT_EQ(doc["variableMeasured"][0]["description"],
            "Geometric mean of weekly rent on new bonds lodged in Auckland for Q1 2026; sample size 9800.");
  // Plain json sorts keys at each level and dumps without blanks, so equal text proves the order
  // inside nested objects too, which the top-level check above does not reach.
  EXPECT_EQ(nlohmann::json::parse(json).dump(), json);  // compact, every object's keys in byte order
}

}  // namespace
