// The request middleware's read snapshot: a page (GET, HEAD) reads one state of the data from its
// first read to its last, a form post reads what was committed before each read, and a page that
// writes reads its own write.
#include "middleware/sticky_primary.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "store/replica.h"
#include "store/sticky.h"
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
      q.Exec(
          "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1, $2, $3, 'Inspect', "
          "'2026-01-01')",
          {fmt::format("aaaaaaaa-0000-4000-8000-{:012}", ++added), q.OwnerID(), owner});
    });
  };
  struct Case {
    const char* method;
    bool writes;              // the handler writes between its reads
    std::int64_t secondRead;  // what its second read sees, over the first
  };
  for (const Case& c : {
           Case{"GET", false, 0},                           // another request's commit meanwhile stays out
           Case{"HEAD", false, 0}, Case{"POST", false, 1},  // each read sees what was committed before it
           Case{"GET", true, 2},                            // its own write, and with it the other commit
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

// A replica that lags by one second.
struct LaggingReplica : store::ReadPool {
  bool HasReadPool() const override { return true; }
  void PingRead() override {}
  std::chrono::milliseconds ReadYourWritesWindow() const override { return std::chrono::seconds(1); }
};

// A write that commits late in its request (a large upload that took longer than the replica's lag):
// the next request within the lag of the commit still reads the primary; one past it reads the
// replica again.
TEST(StickyPrimary, TheWindowStartsWhenTheWriteIsDone) {
  LaggingReplica replica;
  runtime::FakeClock clock{runtime::TimePoint(std::chrono::seconds(1750000000))};
  const auto mw = StickyPrimary(&replica, &clock);

  http::Request upload;
  upload.method = "POST";
  http::SetTarget(upload, "/app/transactions/import");
  http::Response uploaded;
  mw(upload, uploaded, [&](http::Request&, http::Response&) {
    clock.Advance(std::chrono::milliseconds(1500));  // reading the file
    store::MarkStickyPrimary();                      // its rows committed
  });
  std::string wrote;
  for (const auto& c : uploaded.headers.Values("Set-Cookie"))
    if (c.starts_with(std::string(kWroteCookie) + "="))
      wrote = c.substr(kWroteCookie.size() + 1, c.find(';') - kWroteCookie.size() - 1);
  ASSERT_FALSE(wrote.empty()) << "no write cookie";

  struct Case {
    std::chrono::milliseconds after;  // after the upload's answer
    bool sticky;
  };
  for (const Case& c : {Case{std::chrono::milliseconds(600), true}, Case{std::chrono::milliseconds(1100), false}}) {
    runtime::FakeClock later{clock.Now() + c.after};
    http::Request preview;
    preview.method = "GET";
    http::SetTarget(preview, "/app/transactions/import/x");
    preview.headers.Add("Cookie", std::string(kWroteCookie) + "=" + wrote);
    http::Response res;
    bool sticky = !c.sticky;
    StickyPrimary(&replica, &later)(preview, res,
                                    [&](http::Request&, http::Response&) { sticky = store::IsStickyPrimary(); });
    EXPECT_EQ(sticky, c.sticky) << c.after.count() << " ms after the upload";
  }
}

}  // namespace
}  // namespace middleware
