// The address search cache of the LINZ client: at most 200 queries, the least recently used one
// leaving first, against the loopback fake of the feature service.
#include "linz/client.h"

#include <gtest/gtest.h>

#include "council/testing/fake_sources.h"

namespace {

TEST(LinzSearchCache, KeepsTwoHundredQueriesAndEvictsTheLeastRecentlyUsed) {
  addrfake::FakeSources fake;
  fake.addAddress({1001, "12", "Queen Street", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  linz::Settings s;
  s.APIKey = "key";
  s.RootURL = fake.linzRoot();
  linz::Client c(s);
  auto asked = [&] { return fake.requests("/linz/").size(); };

  for (int i = 0; i < 200; ++i) c.Search("query " + std::to_string(i));
  ASSERT_EQ(asked(), 200u);
  EXPECT_EQ(c.cacheSize(), 200u);
  // Used again, the oldest query becomes the newest: the second is now the one to leave.
  c.Search("QUERY 0 ");
  EXPECT_EQ(asked(), 200u);
  auto found = c.Search("12 Queen");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].AddressID, 1001);
  EXPECT_EQ(asked(), 201u);
  EXPECT_EQ(c.cacheSize(), 200u);
  c.Search("query 0");
  EXPECT_EQ(asked(), 201u) << "a fresh entry stays";
  c.Search("query 1");
  EXPECT_EQ(asked(), 202u) << "the least recently used one left";
  EXPECT_EQ(c.cacheSize(), 200u);
  // A failed search is not kept.
  fake.failNext("/linz", 500);
  EXPECT_THROW(c.Search("query 500"), linz::Error);
  c.Search("query 500");
  EXPECT_EQ(asked(), 204u);
}

}  // namespace
