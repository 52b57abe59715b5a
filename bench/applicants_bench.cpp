// The landlord's applicant list (first page and later pages), badge and one applicant's page on SQLite: 2,000 live
// shares to one owner, each profile with documents, income, history and a referee; the opened
// applicant with 40 documents and 2,000 income rows. p99 over 50 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>

#include "handler/applicants/detail.h"
#include "handler/applicants/list.h"
#include "handler/applicants/pipeline.h"
#include "handler/badges.h"
#include "handler/handler.h"
#include "http/url.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

// Seeds one database with 2,000 applicants shared to a single owner, then lets the benchmarks call
// the page handlers on it directly, with no router or server between. They all use this one
// object, so whatever a handler writes stays for the next. The fake clock is set to 2026-03-02,
// which keeps the shares, expiring on 2026-03-20, live whenever the bench runs. h points at cfg,
// clock and the database inside the same object, so a copy would still refer to the first one.
struct Pipeline {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  // Given the clock's address, so it is declared after the clock: members are destroyed in reverse
  // order and the clock outlives the database.
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner = t.AddOwner("lana@example.com");
  // The ids that the inserts below produce for the first applicant (i = 0) and for its share. If
  // those id patterns change, these must follow, or the large row counts and the detail page miss
  // their applicant.
  std::string profile = "00000000-0000-4000-8000-000000000000";
  std::string share = "00000000-3333-4000-8000-000000000000";

  Pipeline() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO tenant_profiles (id, email, full_name, phone, current_address_since) "
        "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'applicant' || i || '@example.com', 'Applicant ' || i, '021', "
        "'2024-01-01' FROM n");
    // The CASE lets the opened applicant join i = 0 to 1999 and each other one i = 0 to 19, in all
    // 2,000 + 1,999 * 20 = 41,980 rows. Days wrap at 200, which puts ten of the opened applicant's
    // rows on each date, and 286 of its rows are hidden (i = 0, 7, 14 and so on).
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO applicant_income_transactions (id, tenant_profile_id, txn_date, description, amount_cents, category, "
        "counterparty, provider_txn_id, hidden) SELECT printf('%08x-1111-4000-8000-%012x', p.rowid, i), p.id, "
        "date('2026-03-02', '-' || (i % 200) || ' days'), 'Pay', 1000 + i, 'salary', 'ACME', 't' || i, i % 7 = 0 "
        "FROM tenant_profiles p JOIN n ON n.i < CASE WHEN p.id = $1 THEN 2000 ELSE 20 END",
        {profile});
    // For the opened applicant i % 4 = 0 gives ten passports and thirty income proofs; each other
    // applicant has one of each.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
        "INSERT INTO tenant_profile_documents (id, tenant_profile_id, doc_type, s3_key, original_filename, content_type, "
        "size_bytes, description) SELECT printf('%08x-2222-4000-8000-%012x', p.rowid, i), p.id, "
        "CASE WHEN i % 4 = 0 THEN 'id_passport' ELSE 'proof_income' END, 'k' || i, 'f.pdf', 'application/pdf', 1000, 'd' "
        "FROM tenant_profiles p JOIN n ON n.i < CASE WHEN p.id = $1 THEN 40 ELSE 2 END",
        {profile});
    // The id uses rowid - 1 because rowids count from 1 and the applicants from 0. Creation times
    // are a minute apart, from 2026-01-01 00:01 for rowid 1 to 2026-01-02 09:20 for rowid 2000, so
    // an order by them has no ties.
    t->ExecNoRLS(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, share_token, share_type, owner_id, "
        "expires_at, initiated_by, created_at) SELECT printf('%08x-3333-4000-8000-%012x', p.rowid - 1, 0), p.id, "
        "'lana@example.com', printf('%048x', p.rowid), 'internal', $1, '2026-03-20 00:00:00', 'tenant', "
        "datetime('2026-01-01', '+' || p.rowid || ' minutes') FROM tenant_profiles p",
        {owner});
    // Ends the day before current_address_since, so the address history has no gap.
    t->ExecNoRLS(
        "INSERT INTO tenant_rental_history (id, tenant_profile_id, address, start_date, end_date) "
        "SELECT printf('%08x-4444-4000-8000-%012x', p.rowid, 0), p.id, 'Old', '2020-01-01', '2023-12-31' FROM tenant_profiles p");
    t->ExecNoRLS(
        "INSERT INTO tenant_references (id, tenant_profile_id, ref_type, name) "
        "SELECT printf('%08x-5555-4000-8000-%012x', p.rowid, 0), p.id, CASE WHEN p.rowid % 2 = 0 THEN 'landlord' ELSE "
        "'personal' END, 'R' FROM tenant_profiles p");
  }

  // Fills in owner, locale and form token by hand, since nothing runs ahead of the handler here.
  // Path parameters are left empty for the caller to set.
  http::Request request(const std::string& target) {
    http::Request req;
    req.method = "GET";
    http::SetTarget(req, target);
    req.host = "tallowbrook.test";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.ownerID = owner;
    return req;
  }
};

Pipeline& fixture() {
  // Built on the first call, which each benchmark makes ahead of its timed loop, so the seeding is
  // not measured.
  static Pipeline f;
  return f;
}

void BM_ApplicantList(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/app/applicants");
    http::Response res;
    handler::UIApplicantViewList(f.h, req, res);
    // Every seeded name starts with "Applicant ", so a page without one fails even with status
    // 200. The search is part of the measured time.
    if (res.status != 200 || res.body.find("Applicant ") == std::string::npos) state.SkipWithError("no list");
  }
}
// With the iterations fixed, a repetition yields the mean of 20 requests, and p99 works on 50 such
// means: one slow request weighs a twentieth in its repetition.
BENCHMARK(BM_ApplicantList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// A later page: the second, and the first page of incomplete cards (after the last complete one).
void listAfter(benchmark::State& state, int pagesBefore) {
  auto& f = fixture();
  std::string cursor;
  // Each load returns the cursor for the page after it, so pagesBefore = 1 ends at the start of
  // the second page. The walk is repeated for each repetition but stays outside the timed loop.
  for (int i = 0; i < pagesBefore; ++i)
    cursor = applicants::LoadApplicantCards(f.t.db(), f.owner, f.clock.Now(), cursor).Next;
  for (auto _ : state) {
    http::Request req = f.request("/app/applicants?after=" + http::QueryEscape(cursor));
    http::Response res;
    handler::UIApplicantViewList(f.h, req, res);
    if (res.status != 200 || res.body.find("Applicant ") == std::string::npos) state.SkipWithError("no list");
  }
}
void BM_ApplicantListPage2(benchmark::State& state) { listAfter(state, 1); }
// The 20 depends on the seeded data and on the page size; change either and this may no longer be
// the first incomplete page.
void BM_ApplicantListFirstIncompletePage(benchmark::State& state) { listAfter(state, 20); }
BENCHMARK(BM_ApplicantListPage2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ApplicantListFirstIncompletePage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ApplicantBadge(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/app/applicants/badge");
    http::Response res;
    handler::UIApplicantBadgeCount(f.h, req, res);
    if (res.status != 200) state.SkipWithError("no badge");
  }
}
BENCHMARK(BM_ApplicantBadge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ApplicantDetail(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("/app/applicants/" + f.share);
    // The handler is called without a router, so the id in the path has to be passed as a
    // parameter too.
    req.params = {{"id", f.share}};
    http::Response res;
    handler::UIApplicantViewDetail(f.h, req, res);
    if (res.status != 200) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_ApplicantDetail)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
