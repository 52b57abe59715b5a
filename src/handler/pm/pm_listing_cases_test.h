// The listing form's refusals, on either database: an impossible available date, an asking rent
// past any rent, a description over its length or not UTF-8 are refused with the field's message,
// the property summary comes back with what was typed and the listing is as it was.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "handler/pm/pm_properties.h"
#include "http/response.h"
#include "templates/html.h"

namespace pmlistingtest {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Post = std::function<http::Response(const Fields&)>;

// post sends the listing form of the manager's own property (managed for a landlord contact, so
// the summary draws the form); listing reads its stored listing as one text.
inline void RunListingRefusals(const Post& post, const std::function<std::string()>& listing) {
  ASSERT_EQ(post({{"listing_status", "listed"}, {"listing_asking_rent_cents", "450"}, {"listing_description", "Sunny"},
                  {"listing_available_date", "2025-04-01"}})
                .status,
            303);
  const std::string before = listing();
  struct Case {
    std::string field, value, message;
  } cases[] = {
      {"listing_available_date", "2026-02-30", "Available from: enter a date as YYYY-MM-DD."},
      {"listing_asking_rent_cents", "100000000", "Asking rent must be at most $1,000,000."},
      {"listing_description", std::string(100'000, 'd'), "Listing description: at most 1500 characters, please."},
      {"listing_description", "Bad\xFF\xFE", "Listing description: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    Fields fields = {{"listing_status", "leased"}, {"listing_asking_rent_cents", "500"}, {"listing_description", "Shady"},
                     {"listing_available_date", "2025-05-01"}};
    for (auto& [k, v] : fields)
      if (k == c.field) v = c.value;
    auto res = post(fields);
    EXPECT_EQ(res.status, 422) << c.field << " " << res.body.substr(0, 300);
    EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.field;
    if (c.value.find('\xFF') == std::string::npos && c.field != "listing_asking_rent_cents")
      EXPECT_TRUE(res.body.find("value=\"" + c.value + "\"") != std::string::npos ||
                  res.body.find(">" + c.value + "</textarea>") != std::string::npos)
          << c.field << ": what was typed is shown";
    if (c.field != "listing_description") EXPECT_NE(res.body.find(">Shady</textarea>"), std::string::npos) << c.field;
    EXPECT_EQ(listing(), before) << c.field;
  }
}

}  // namespace pmlistingtest
