// The listing form's refusals, on either database: an impossible available date, an asking rent
// past any rent, a description over its length or not UTF-8 are refused with the field's message,
// the property summary comes back with what was typed and the listing is as it was.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "handler/pm/pm_properties.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/response.h"
#include "store/store.h"
#include "templates/html.h"

namespace pmlistingtest {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Post = std::function<http::Response(const Fields&)>;

// post sends the listing form of the manager's own property (managed for a landlord contact, so
// the summary draws the form); listing reads its stored listing as one text.
inline void RunListingRefusals(const Post& post, const std::function<std::string()>& listing) {
  ASSERT_EQ(post({{"listing_status", "listed"},
                  {"listing_asking_rent_cents", "450"},
                  {"listing_description", "Sunny"},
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
      {"listing_description", "Bad\xFF\xFE",
       "Listing description: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    Fields fields = {{"listing_status", "leased"},
                     {"listing_asking_rent_cents", "500"},
                     {"listing_description", "Shady"},
                     {"listing_available_date", "2025-05-01"}};
    for (auto& [k, v] : fields)
      if (k == c.field) v = c.value;
    auto res = post(fields);
    EXPECT_EQ(res.status, 422) << c.field << " " << res.body.substr(0, 300);
    EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.field;
    if (c.value.find('\xFF') == std::string::npos && c.field != "listing_asking_rent_cents") {
      EXPECT_TRUE(res.body.find("value=\"" + c.value + "\"") != std::string::npos ||
                  res.body.find(">" + c.value + "</textarea>") != std::string::npos)
          << c.field << ": what was typed is shown";
    }
    if (c.field != "listing_description") {
      EXPECT_NE(res.body.find(">Shady</textarea>"), std::string::npos) << c.field;
    }
    EXPECT_EQ(listing(), before) << c.field;
  }
}

// Public addresses of listings on either database: folded accents, a suffix for an address another
// manager listed first, "listing-" and 8 hex digits when nothing of the address survives, the
// money reader's cents, and a second property refused the same slug by the unique index.
using PostAs = std::function<http::Response(const std::string& owner, const std::string& id, const Fields&)>;
inline void RunSlugCases(store::Store& db, const PostAs& post, const std::string& a, const std::string& b) {
  auto slugOf = [&](const std::string& id) {
    std::optional<std::string> slug;
    std::optional<long long> rent;
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT listing_slug, listing_asking_rent_cents FROM properties WHERE id = $1::uuid", {id})
          .Scan(slug, rent);
    });
    return slug.value_or("<null>") + ":" + (rent ? std::to_string(*rent) : "none");
  };
  std::string queen = summaryseed::property(db, a, {.address = "12 Queen St", .city = "Auckland"});
  std::string twin = summaryseed::property(db, b, {.address = "12 Queen St", .city = "Auckland"});
  std::string otahuhu = summaryseed::property(
      db, a, {.address = "1/45 \xC5\x8Ct\xC4\x81huhu Road", .suburb = "\xC5\x8Ct\xC4\x81huhu", .city = "Auckland"});
  std::string chinese = summaryseed::property(db, a, {.address = "\xE4\xB8\xAD\xE6\x96\x87", .city = "\xE5\x9F\x8E"});
  ASSERT_EQ(post(a, queen, {{"listing_status", "listed"}, {"listing_asking_rent_cents", "450.5"}}).status, 303);
  EXPECT_EQ(slugOf(queen), "12-queen-st-auckland:45050");
  ASSERT_EQ(post(b, twin, {{"listing_status", "listed"}, {"listing_asking_rent_cents", "19.99"}}).status, 303);
  EXPECT_THAT(slugOf(twin), ::testing::MatchesRegex("12-queen-st-auckland-[0-9a-f]{4}:1999"));
  ASSERT_EQ(post(a, otahuhu, {{"listing_status", "listed"}, {"listing_asking_rent_cents", "1,200"}}).status, 303);
  EXPECT_EQ(slugOf(otahuhu), "1-45-otahuhu-road-otahuhu-auckland:120000");
  ASSERT_EQ(post(a, chinese, {{"listing_status", "listed"}}).status, 303);
  EXPECT_THAT(slugOf(chinese), ::testing::MatchesRegex("listing-[0-9a-f]{8}:none"));
  // Leased and listed again: the first slug stays.
  ASSERT_EQ(post(a, queen, {{"listing_status", "leased"}}).status, 303);
  ASSERT_EQ(post(a, queen, {{"listing_status", "listed"}}).status, 303);
  EXPECT_EQ(slugOf(queen), "12-queen-st-auckland:none");
  // The store itself refuses a second property with the same slug.
  EXPECT_THROW(db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET listing_slug = '12-queen-st-auckland' WHERE id = $1::uuid", {otahuhu});
  }),
               store::UniqueViolation);
}

}  // namespace pmlistingtest
