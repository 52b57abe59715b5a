// The instance's payment-reputation observations (its own SQLite database): collected from its
// tenancies' ledgers, and pushed in sealed batches to a cloud on loopback.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloudlink/link.h"
#include "handler/selfhosted/loopback_server_testing.h"
#include "handler/selfhosted/reputation.h"
#include "handler/selfhosted/sh_link_cases.h"
#include "ledger/money_seed_testing.h"
#include "reputation/envelope.h"
#include "runtime/buildinfo.h"
#include "runtime/settings.h"
#include "runtime/test_keys.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

const rent::Date kToday = std::chrono::sys_days{std::chrono::year{2026} / 3 / 2};  // a Monday

struct Instance {
  storetest::TestDB t;
  std::string owner = t.AddOwner("jo@example.nz");
  int n = 0;
  std::string id(char c) {
    ++n;
    char buf[48];  // a uuid, with room for any int
    std::snprintf(buf, sizeof buf, "%c%07d-0000-4000-8000-000000000000", c, n);
    return buf;
  }
  // A live tenancy of a property with a weekly rent (none when weeklyCents is 0).
  std::string tenancy(const std::string& email, const std::string& start, int weeklyCents, const std::string& end = "",
                      const std::string& arrearsFrom = "") {
    const std::string p = id('a'), tn = id('b'), ty = id('c');
    t.db().WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1, $2, '1 Kowhai Rd', 'Napier')",
             {p, owner});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'T', $3)",
             {tn, owner, email.empty() ? store::Arg(nullptr) : store::Arg(email)});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, arrears_from, activated_at) "
          "VALUES ($1, $2, $3, $4, $5, $6, $7, '2026-01-01 00:00:00')",
          {ty, owner, p, tn, start, end.empty() ? store::Arg(nullptr) : store::Arg(end),
           arrearsFrom.empty() ? store::Arg(nullptr) : store::Arg(arrearsFrom)});
      if (weeklyCents > 0) moneyseed::rent(q, owner, p, start, weeklyCents);
    });
    return ty;
  }
  void pay(const std::string& tenancy, const std::string& date, int cents) {
    ledger::NewLine line;
    line.ID = id('e');
    line.AccountID = "acc";
    line.TxnDate = date;
    line.Description = "rent";
    line.AmountCents = cents;
    line.TxnType = "credit";
    t.db().WithOwner(owner, [&](store::Querier& q) {
      EXPECT_TRUE(ledger::RecordPayment(q, owner, line, ledger::MatchTo{tenancy}, ledger::Repeat::Store));
    });
  }
  std::string rows() {
    std::string out;
    auto r = t.db().QueryNoRLS(
        "SELECT substr(email_sha256, 1, 4), date_due, paid, days_late, pushed_at IS NULL FROM sh_pomrel_pending "
        "ORDER BY email_sha256, date_due");
    while (r.Next()) {
      std::string fp, due;
      long long paid = 0, late = 0, unpushed = 0;
      r.Scan(fp, due, paid, late, unpushed);
      out +=
          fp + " " + due + " " + std::to_string(paid) + " " + std::to_string(late) + (unpushed ? "" : " pushed") + "\n";
    }
    return out;
  }
};

TEST(PomrelCollect, EveryPeriodWithRentDueOfCurrentTenanciesOnce) {
  Instance in;
  const std::string fpAnn = reputation::EmailSHA256("ann@example.nz").substr(0, 4);
  // Ann: weekly from 9 February, the first paid two days early, the second paid 3 days late,
  // the third unpaid (7 days late today), the fourth due today (not late).
  const std::string ann = in.tenancy("Ann@Example.NZ", "2026-02-09", 50000);
  in.pay(ann, "2026-02-07", 50000);
  in.pay(ann, "2026-02-19", 50000);
  // Without an e-mail, without rent, ended today, starting next week: nothing.
  in.tenancy("", "2026-02-09", 50000);
  in.tenancy("norent@example.nz", "2026-02-09", 0);
  in.tenancy("ended@example.nz", "2026-02-09", 50000, "2026-03-02");
  in.tenancy("later@example.nz", "2026-03-09", 50000);
  // Tracked from 23 February: the two earlier periods are left out.
  const std::string fpBo = reputation::EmailSHA256("bo@example.nz").substr(0, 4);
  in.tenancy("bo@example.nz", "2026-02-09", 40000, "2026-03-03", "2026-02-23");
  EXPECT_EQ(CollectPomrelPeriods(in.t.db(), kToday), 6);
  const std::string want = [&] {
    std::map<std::string, std::string> byFp = {{fpAnn, fpAnn + " 2026-02-09 1 0\n" + fpAnn + " 2026-02-16 1 3\n" +
                                                           fpAnn + " 2026-02-23 0 7\n" + fpAnn + " 2026-03-02 0 0\n"},
                                               {fpBo, fpBo + " 2026-02-23 0 7\n" + fpBo + " 2026-03-02 0 0\n"}};
    std::string out;
    for (const auto& [_, v] : byFp) out += v;
    return out;
  }();
  EXPECT_EQ(in.rows(), want);
  // Pushed rows met again wait to be pushed again; nothing doubles.
  in.t.db().ExecNoRLS("UPDATE sh_pomrel_pending SET pushed_at = '2026-03-01 02:00:00'");
  EXPECT_EQ(CollectPomrelPeriods(in.t.db(), kToday), 6);
  EXPECT_EQ(in.rows(), want);
  // The payments read a few tenancies at a time: each tenancy still meets its own, and only those.
  for (size_t perRead : {1, 2, 3}) {
    in.t.db().ExecNoRLS("DELETE FROM sh_pomrel_pending");
    EXPECT_EQ(CollectPomrelPeriods(in.t.db(), kToday, perRead), 6) << perRead;
    EXPECT_EQ(in.rows(), want) << perRead;
  }
}

// The cloud's side of the tests' document key: opens a batch and lists its period entries.
std::vector<std::string> openedDates(const std::string& body, const std::string& machinePub) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  std::ifstream in(std::string(src ? src : ".") + "/tests/keys/pomrel-doc-test.key");
  std::stringstream key;
  key << in.rdbuf();
  auto j = nlohmann::json::parse(reputation::OpenPomrelPayload(body, key.str(), machinePub));
  std::vector<std::string> out;
  for (const auto& e : j["periods"])
    out.push_back(e["d"].get<std::string>() + "/" + e["e"].get<std::string>().substr(60));
  return out;
}

struct Outbox {
  storetest::TestDB t;
  std::string key = shcases::newMachineKey();
  // n unpushed rows, the i-th created i seconds after midnight of 1 January.
  void fill(int n) {
    t.db().WithAdmin([&](store::Querier& q) {
      for (int i = 0; i < n; ++i)
        q.Exec(
            "INSERT INTO sh_pomrel_pending (email_sha256, date_due, paid, days_late, created_at) VALUES ($1, '2026-01-05', 1, 0, $2)",
            {fmt::format("{:064x}", i), fmt::format("2026-01-01 {:02}:{:02}:{:02}", i / 3600, i / 60 % 60, i % 60)});
    });
  }
  std::int64_t unpushed() {
    std::int64_t n = 0;
    t.db().QueryRowNoRLS("SELECT COUNT(*) FROM sh_pomrel_pending WHERE pushed_at IS NULL").Scan(n);
    return n;
  }
  PomrelPushSettings settings(const std::string& url, std::string grant = "g1") {
    PomrelPushSettings s;
    s.cloudURL = url + "//";
    s.machineKey = key;
    s.docCert = std::string(buildinfo::kPomrelDocumentCert);
    s.grant = [grant] { return grant; };
    return s;
  }
};

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST(PomrelPush, BatchesOfAThousandOldestFirst) {
  Outbox o;
  o.fill(2500);
  std::vector<std::string> types;
  shtest::LoopbackServer cloud([&](http::Request& req, http::Response& res) {
    types.push_back(req.Header("Content-Type") + " " + req.path);
    res.status = 200;
    res.body = "{\"accepted\":1}";
  });
  const runtime::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{2};
  EXPECT_TRUE(PomrelPushDueThisMonth(o.t.db(), now));
  EXPECT_EQ(PushPomrelObservations(o.t.db(), o.settings(cloud.origin()), now), 2500);
  ASSERT_EQ(cloud.seen.size(), 3u);
  const std::string pub = o.key.substr(32);  // the public half of the seed-and-public key
  std::vector<size_t> sizes;
  for (const auto& s : cloud.seen) {
    EXPECT_EQ(s.auth, "Bearer g1");
    sizes.push_back(openedDates(s.body, pub).size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(openedDates(cloud.seen[0].body, pub)[0], fmt::format("2026-01-05/{:04x}", 0));
  EXPECT_EQ(openedDates(cloud.seen[1].body, pub)[0], fmt::format("2026-01-05/{:04x}", 1000));
  EXPECT_EQ(types[0], "application/octet-stream /api/sh/pomrel/push");
  EXPECT_EQ(o.unpushed(), 0);
  // Pushed this month: not due again until next month.
  EXPECT_FALSE(PomrelPushDueThisMonth(o.t.db(), now + std::chrono::hours(24 * 14)));
  EXPECT_TRUE(PomrelPushDueThisMonth(o.t.db(), now + std::chrono::hours(24 * 31)));
}

TEST(PomrelPush, AFailingBatchEndsTheRunAndNoGrantSendsNothing) {
  Outbox o;
  o.fill(2500);
  int calls = 0;
  shtest::LoopbackServer cloud([&](http::Request&, http::Response& res) {
    res.status = ++calls == 2 ? 500 : 200;
    res.body = "{}";
  });
  const runtime::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  EXPECT_EQ(failure([&] { PushPomrelObservations(o.t.db(), o.settings(cloud.origin()), now); }),
            "sh pomrel push: cloud returned status 500");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(o.unpushed(), 1500);
  EXPECT_EQ(failure([&] { PushPomrelObservations(o.t.db(), o.settings(cloud.origin(), ""), now); }),
            "sh pomrel push: no grant token available");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(o.unpushed(), 1500);
  // Without a cloud nothing is pushed and nothing fails.
  PomrelPushSettings unlinked = o.settings("");
  unlinked.cloudURL.clear();
  EXPECT_EQ(PushPomrelObservations(o.t.db(), unlinked, now), 0);
}

// A batch the cloud took but that cannot be marked whole (a row of it gone meanwhile, as when a
// collection rewrites a tenancy's rows during the push) ends the run with that error: nothing is
// sent again and no further batch goes out.
TEST(PomrelPush, ABatchThatCannotBeMarkedEndsTheRun) {
  Outbox o;
  o.fill(2500);
  int calls = 0;
  shtest::LoopbackServer cloud([&](http::Request&, http::Response& res) {
    if (++calls == 1)
      o.t.db().ExecNoRLS(
          "DELETE FROM sh_pomrel_pending WHERE id = (SELECT id FROM sh_pomrel_pending WHERE pushed_at IS NULL "
          "ORDER BY created_at, id LIMIT 1)");
    res.status = 200;
    res.body = "{\"accepted\":1000}";
  });
  const runtime::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  EXPECT_EQ(failure([&] { PushPomrelObservations(o.t.db(), o.settings(cloud.origin()), now); }),
            "sh pomrel push: mark pushed: 999 of 1000 rows");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(o.unpushed(), 1500);
}

// The monthly job of a build that seals for the tests' certificate (whose private key is public)
// keeps the outbox, unless the test setting is on.
TEST(PomrelPush, TheJobKeepsTheOutboxWhileTheCertificateIsTheTests) {
  ASSERT_EQ(runtime::TestKeyName(buildinfo::kPomrelDocumentCert), "payment-reputation document")
      << "the tests run on a build that carries the tests' keys";
  Outbox o;
  o.fill(3);
  int calls = 0;
  shtest::LoopbackServer cloud([&](http::Request&, http::Response& res) {
    ++calls;
    res.status = 200;
    res.body = "{\"accepted\":3}";
  });
  runtime::Config cfg;
  cfg.AppEnv = "self-hosted";
  cfg.CloudBaseURL = cloud.origin();
  Handler h;
  h.DB = &o.t.db();
  h.Cfg = &cfg;
  h.MachinePrivKey = o.key;
  cloudlink::tbConfigSet(o.t.db(), cloudlink::kGrantKey, "g1");
  RunPomrelJob(h);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(o.unpushed(), 3);
  cfg.TrustTestKeys = true;
  RunPomrelJob(h);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(o.unpushed(), 0);
}

}  // namespace
}  // namespace handler
