// The request middleware's read snapshot: a page (GET, HEAD) reads one state of the data from its
// first read to its last, a form post reads what was committed before each read, and a page that
// writes reads its own write.
#include "middleware/sticky_primary.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "store/testing/testdb.h"

namespace middleware {
namespace {

TEST(StickyPrimary, APageReadsOneStateAndItsOwnWrites) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("snap@example.com");
  auto count = [&] {
    std::int64_t n = 0;
    t->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM reminders WHERE owner_id = $1", {q.OwnerID()}).Scan(n);
    });
    return n;
  };
  int added = 0;
  auto add = [&](store::Store& db) {
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1, $2, $3, 'Inspect', "
             "'2026-01-01')",
             {fmt::format("aaaaaaaa-0000-4000-8000-{:012}", ++added), q.OwnerID(), owner});
    });
  };
  struct Case {
    const char* method;
    bool writes;             // the handler writes between its reads
    std::int64_t secondRead; // what its second read sees, over the first
  };
  for (const Case& c : {
           Case{"GET", false, 0},   // another request's commit meanwhile stays out
           Case{"HEAD", false, 0},
           Case{"POST", false, 1},  // each read sees what was committed before it
           Case{"GET", true, 2},    // its own write, and with it the other commit
       }) {
    std::int64_t first = -1, second = -1;
    http::Request req;
    req.method = c.method;
    http::SetTarget(req, "/app/reminders");
    http::Response res;
    StickyPrimary()(req, res, [&](http::Request&, http::Response&) {
      first = count();
      std::thread([&] { add(t.db()); }).join();
      if (c.writes) add(t.db());
      second = count();
    });
    EXPECT_EQ(second - first, c.secondRead) << c.method << (c.writes ? " that writes" : "");
    EXPECT_FALSE(store::ReadSpan::Active());
    EXPECT_EQ(count(), added) << "after the request";
  }
}

}  // namespace
}  // namespace middleware
