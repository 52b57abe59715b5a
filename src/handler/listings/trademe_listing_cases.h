// The Trade Me status card's cases, run on each database: 204 without a configured site or for an
// id that is not UUID text, 404 for another account's property, and the card of an owner without a
// connection, with none, a live, an expired or a withdrawn listing.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <cctype>

#include "handler/listings/trademe_listing.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace handler::tradecases {

using ::testing::HasSubstr;
using ::testing::Not;

// Calls the handler directly, with no router in between, so the path id is added by hand. An empty
// owner leaves the request signed out, and the locale is fixed because the cases compare English
// text.
inline http::Response status(Handler& h, const std::string& owner, const std::string& id) {
  http::Request r;
  http::SetTarget(r, "/app/properties/" + id + "/trademe-status");
  r.method = "GET";
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  r.params.push_back({"id", id});
  http::Response res;
  TradeStatus(h, r, res);
  return res;
}

// Number, state and listing time vary between cases. The expiry is the same for each row, which is
// why the expired and the live card both show 19 Mar 2025.
inline void listing(store::Store& db, const std::string& owner, const std::string& property, long long number,
                    const std::string& state, const std::string& listedAt) {
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO trademe_listings (id, owner_id, property_id, trademe_listing_id, status, expires_at, trademe_suburb_id, "
        "listed_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, 12, $7)",
        {runtime::New(), owner, property, number, state, std::string("2025-03-19 01:00:00"), listedAt});
  });
}

// The steps build on each other: connections and listings added early stay for the later checks,
// so their order matters. The handler must read the same config object that is passed in, since
// the cases change it between calls.
inline void run(Handler& h, runtime::Config& cfg, store::Store& db, const std::string& a, const std::string& b) {
  std::string p = summaryseed::property(db, a, {.address = "8 Matai St"});
  std::string upper = p;
  // toupper needs a value in the unsigned char range, hence the inner cast.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  cfg.TradeConsumerKey.clear();
  EXPECT_EQ(status(h, a, p).status, 204);
  cfg.TradeConsumerKey = "consumer-key";
  // Four near misses: one character short, one too many, a letter outside hexadecimal, and a first
  // hyphen moved one place right with the length unchanged.
  for (std::string bad :
       {p.substr(1), p + "0", std::string(p).replace(3, 1, "g"), std::string(p).replace(8, 2, "0-")}) {
    auto res = status(h, a, bad);
    EXPECT_EQ(res.status, 204) << bad;
    EXPECT_EQ(res.body, "") << bad;
  }
  EXPECT_EQ(status(h, b, p).status, 404);  // another account's property

  // The upper-case id must find the property stored under the lower-case one.
  auto none = status(h, a, upper);
  ASSERT_EQ(none.status, 200);
  EXPECT_THAT(none.body, HasSubstr("id=\"trademe-status-card\""));
  EXPECT_THAT(none.body, HasSubstr("Connect your TradeMe account in Settings to list this property."));
  EXPECT_THAT(none.body, HasSubstr("href=\"/app/settings#integrations\""));

  // Both owners are connected, so the later check on the other account's listing rests on the
  // owner filter and not on a missing connection.
  for (const std::string& owner : {a, b}) {
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO trademe_connections (id, owner_id, trademe_member_id, member_nickname, access_token, "
          "access_token_secret) VALUES ($1::uuid, $2::uuid, '101', 'nick', 'sealed', 'sealed')",
          {runtime::New(), owner});
    });
  }
  EXPECT_THAT(status(h, a, p).body, HasSubstr("Not listed on TradeMe"));

  // The withdrawn row is the newer of the two, so the expired card appears only if withdrawn rows
  // are filtered out before sorting.
  listing(db, a, p, 4400123, "withdrawn", "2025-03-06 00:00:00");
  listing(db, a, p, 4400100, "expired", "2025-03-01 00:00:00");
  auto expired = status(h, a, p).body;
  EXPECT_THAT(expired, HasSubstr("Listing expired"));
  EXPECT_THAT(expired, HasSubstr("Expired 19 Mar 2025"));
  EXPECT_THAT(expired, Not(HasSubstr("View on TradeMe")));

  // Newer than the expired row but older than the withdrawn one, so it wins by state and date
  // together.
  listing(db, a, p, 4400200, "live", "2025-03-05 00:00:00");
  // Another account's live listing of its own property stays out of this card.
  std::string q = summaryseed::property(db, b, {.address = "8 Matai St"});
  // Listed later than the live row above, so it would come first if the query did not filter by
  // owner and property.
  listing(db, b, q, 9990000, "live", "2025-03-07 00:00:00");
  auto live = status(h, a, p).body;
  EXPECT_THAT(live, HasSubstr("Live on TradeMe"));
  EXPECT_THAT(live, HasSubstr("Expires 19 Mar 2025"));
  EXPECT_THAT(live, HasSubstr("href=\"https://www.trademe.co.nz/a/4400200\""));
  EXPECT_THAT(live, HasSubstr("target=\"_blank\" rel=\"noopener noreferrer\">View on TradeMe</a>"));
  EXPECT_THAT(live, HasSubstr("name=\"listing_id\" value=\"4400200\""));
  EXPECT_THAT(live, Not(HasSubstr("9990000")));
  // The link follows the config at the time of the request. The flag is put back afterwards for
  // whatever the caller runs next with the same config.
  cfg.TradeSandbox = true;
  EXPECT_THAT(status(h, a, p).body, HasSubstr("https://www.tmsandbox.co.nz/Browse/Listing.aspx?id=4400200"));
  cfg.TradeSandbox = false;
}

}  // namespace handler::tradecases
