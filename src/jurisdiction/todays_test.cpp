// Each jurisdiction's today at an instant either side of midnight, and the SQL form of a property's
// jurisdiction agreeing with ForProperty over the values a properties row may hold.
#include "jurisdiction/todays.h"

#include <gtest/gtest.h>

#include <optional>

#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace jurisdiction {
namespace {

TEST(Todays, EachZonesDateOfOneInstant) {
  using namespace std::chrono;
  // 11:30 UTC on 10 January 2027: 00:30 on the 11th in Auckland (UTC+13), 22:30 on the 10th in
  // Sydney (UTC+11), 19:30 on the 10th in Perth (UTC+8).
  const Todays t = Todays::At(sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30}, GetByCode("NZ"));
  EXPECT_EQ(t.Of(GetByCode("NZ")), "2027-01-11");
  EXPECT_EQ(t.Of(GetByCode("NSW")), "2027-01-10");
  EXPECT_EQ(t.Of(GetByCode("WA")), "2027-01-10");
  EXPECT_EQ(t.Of(static_cast<std::int64_t>(PlaceOf(GetByCode("WA")))), "2027-01-10");
  EXPECT_EQ(t.Account(), "2027-01-11");
  EXPECT_EQ(t.Of(std::int64_t{kAccountPlace}), "2027-01-11");
  EXPECT_EQ(Todays::At(sys_days{year{2027} / 1 / 10} + hours{11}, GetByCode("WA")).Account(), "2027-01-10");
  EXPECT_EQ(Todays::On("2027-01-10").Of(GetByCode("NZ")), "2027-01-10");
  EXPECT_FALSE(t.Uniform());
  EXPECT_TRUE(Todays::On("2027-01-10").Uniform());
  // Two hours later it is the 11th from Auckland to Perth.
  EXPECT_TRUE(Todays::At(sys_days{year{2027} / 1 / 10} + hours{16}, GetByCode("NZ")).Uniform());
}

TEST(Todays, PropertyRecordSQLReadsAsForProperty) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("zones@example.com");
  struct Case {
    std::optional<std::string> country, state;
  };
  const Case cases[] = {
      {"NZ", ""},    {"NZ", "NSW"},        {"AU", "NSW"}, {" au ", " nsw "}, {"au", "wa"},  {"AU", "VIC"},
      {"AU", "TAS"}, {"AU", "NT"},         {"AU", "ACT"}, {"AU", "SA"},      {"AU", "QLD"}, {"AU", ""},
      {"AU", "NZ"},  {"AU", std::nullopt}, {"US", "WA"},  {"", "WA"},
  };
  const std::string sql =
      "SELECT " + PropertyRecordSQL("p") + " FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid";
  for (const Case& c : cases) {
    const std::string id = runtime::New();
    t->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
          "'1 A St', 'Town', $3, $4)",
          {id, q.OwnerID(), c.country, c.state});
      std::int64_t place = -1;
      q.QueryRow(sql, {id, q.OwnerID()}).Scan(place);
      EXPECT_EQ(All()[static_cast<std::size_t>(place)]->Code,
                ForProperty(c.country.value_or("NZ"), c.state.value_or("")).Code)
          << c.country.value_or("null") << " / " << c.state.value_or("null");
    });
  }
  // The missing side of an outer join has no record.
  t->WithOwnerRead(owner, [&](store::Querier& q) {
    std::optional<std::int64_t> none = 0;
    q.QueryRow("SELECT " + PropertyRecordSQL("p") +
                   " FROM owners o LEFT JOIN properties p ON p.id = o.id AND "
                   "p.owner_id = o.id WHERE o.id = $1::uuid",
               {q.OwnerID()})
        .Scan(none);
    EXPECT_FALSE(none.has_value());
    std::int64_t place = -1;
    q.QueryRow("SELECT " + PropertyPlaceSQL("p") +
                   " FROM owners o LEFT JOIN properties p ON p.id = o.id AND "
                   "p.owner_id = o.id WHERE o.id = $1::uuid",
               {q.OwnerID()})
        .Scan(place);
    EXPECT_EQ(place, static_cast<std::int64_t>(kAccountPlace));
  });
}

}  // namespace
}  // namespace jurisdiction
