// The applicant's completeness panel and shares page for one full profile on SQLite (50 shares,
// 40 documents, 2,000 bank income rows, 10 earlier addresses, 5 referees) among 2,000 other
// profiles with rows of their own. p99 over 50 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/handler.h"
#include "handler/portals/applicant_profile.h"
#include "handler/portals/applicant_shares.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

// Times two pages of one heavily filled profile, with many lighter profiles in the same tables so
// that each query has to pick out its rows. The constructor loads everything with set-based
// inserts, profiles first because the later ones select from them. Both benchmarks share one
// static fixture and call their handlers directly, with the profile id already in the request
// context. h points into the other members, so the fixture must stay in place.
struct FullProfile {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  // This is what the id pattern of the profile insert gives for i = 0, so the inserts below can
  // match the measured profile by id.
  std::string profile = "00000000-0000-4000-8000-000000000000";

  FullProfile() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    // The recursion includes both ends, 0 and 2000, and so makes 2,001 profiles: the measured one
    // and 2,000 others.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO tenant_profiles (id, email, full_name, phone, bio, email_verified_at) "
        "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'applicant' || i || '@example.com', 'Applicant ' || i, '021', "
        "'Hello', '2026-01-01 00:00:00' FROM n");
    // Every profile: 20 income rows, 2 documents, 2 shares; the measured one 2,000 rows, 40 and 50.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, description, amount_cents, category, "
        "counterparty, provider_txn_id, hidden) SELECT printf('%08x-1111-4000-8000-%012x', p.rowid, i), p.id, "
        "date('2026-03-02', '-' || (i % 200) || ' days'), 'Pay', 1000 + i, 'salary', 'ACME', 't' || i, i % 7 = 0 "
        "FROM tenant_profiles p JOIN n ON n.i < CASE WHEN p.id = $1 THEN 2000 ELSE 20 END",
        {profile});
    // The join condition cuts the 50 numbers to 40 for the measured profile and 2 for the rest.
    // Every fourth document is a passport, starting at 0, so the measured profile has 10 passports
    // and 30 CVs, and the others one of each.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
        "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, content_type, "
        "size_bytes, description) SELECT printf('%08x-2222-4000-8000-%012x', p.rowid, i), p.id, "
        "CASE WHEN i % 4 = 0 THEN 'id_passport' ELSE 'cv' END, 'k' || i, 'f.pdf', 'application/pdf', 1000, 'd' "
        "FROM tenant_profiles p JOIN n ON n.i < CASE WHEN p.id = $1 THEN 40 ELSE 2 END",
        {profile});
    // Against the clock's 2 March, shares with i divisible by 3 have expired (17 of 50) and those
    // divisible by 10 are revoked (5); 0 and 30 are both, which leaves 30 live. Recipients repeat
    // after 30, so ll0 to ll19 have two shares each. Tokens stay unique because i is below 100:
    // rowid 1 gives 100 to 149, rowid 2 starts at 200.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, recipient_name, share_token, share_type, "
        "expires_at, revoked_at, initiated_by, created_at) SELECT printf('%08x-3333-4000-8000-%012x', p.rowid, i), p.id, "
        "'ll' || (i % 30) || '@example.com', 'Lana', printf('%048x', p.rowid * 100 + i), 'external', "
        "CASE WHEN i % 3 = 0 THEN '2026-02-20 00:00:00' ELSE '2026-03-20 00:00:00' END, "
        "CASE WHEN i % 10 = 0 THEN '2026-02-01 00:00:00' END, 'tenant', '2026-01-01 00:00:00' "
        "FROM tenant_profiles p JOIN n ON n.i < CASE WHEN p.id = $1 THEN 50 ELSE 2 END",
        {profile});
    // Ten whole calendar years without a gap, 2015 to 2024. Only the measured profile gets them,
    // so the ids need no rowid and carry 0 in its place.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
        "INSERT INTO tenant_rental_history (id, tenant_profile_id, address, start_date, end_date) "
        "SELECT printf('%08x-4444-4000-8000-%012x', 0, i), $1, 'Old ' || i, date('2015-01-01', '+' || i || ' years'), "
        "date('2015-12-31', '+' || i || ' years') FROM n",
        {profile});
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 4) "
        "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name, phone) "
        "SELECT printf('%08x-5555-4000-8000-%012x', 0, i), $1, 'personal', 'R' || i, '021' FROM n",
        {profile});
  }

  http::Request request(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    // Stands in for the sign-in guard, which is not run here, so session checking is not part of
    // these timings.
    req.ctx.profileID = profile;
    return req;
  }
};

// Built on first use, before the timed loop, and kept for all repetitions of both benchmarks.
FullProfile& fixture() {
  static FullProfile f;
  return f;
}

void BM_ApplicantCompleteness(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/completeness");
    http::Response res;
    handler::UIApplicantCompleteness(f.h, req, res);
    if (res.status != 200) state.SkipWithError("no fragment");
  }
}
// p99 is taken over 50 repetition means of 50 requests each, so a single slow request shows only
// as a fiftieth of its excess.
BENCHMARK(BM_ApplicantCompleteness)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ApplicantSharesPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/apply/shares");
    http::Response res;
    handler::UIApplicantSharesPage(f.h, req, res);
    // Lana is the recipient name on every share, so finding it shows that shares were rendered and
    // not just an empty page.
    if (res.status != 200 || res.body.find("Lana") == std::string::npos) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_ApplicantSharesPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
