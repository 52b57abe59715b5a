// The applicant portal against 100,000 profiles on SQLite (each with two shares and two
// applications): the dashboard through the signed-in guard (the session check and the counts in
// one statement), the sign-in page, and a sign-in post up to the password check (bcrypt excluded:
// the address has no password). p99 over 50 repetitions.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <chrono>

#include "antispam/antispam.h"
#include "auth/token.h"
#include "handler/handler.h"
#include "handler/portals/applicant_auth.h"
#include "handler/portals/applicant_home.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "percentile.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace {

// Times three applicant requests in process against one database that is filled once and shared.
// The dashboard goes through the real guard with a signed cookie, while the sign-in page and the
// sign-in post call their handlers directly. The same key has to serve the configuration, the
// cookie, the guard and the anti-spam challenge, or the requests would be turned away before the
// work being measured. Each loop checks the answer for a sign that the intended path ran.
const std::string kSecret(64, 's');

// Declaration order counts: t takes the address of clock, and the initialiser of owner already
// inserts through t. h points into the other members, so the object must not move.
struct HundredThousandProfiles {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 2}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner = t.AddOwner("landlord@example.com");
  std::string profile;

  HundredThousandProfiles() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = kSecret;
    h.Cfg = &cfg;
    h.DB = &t.db();
    h.Clock = &clock;
    // Nothing here advances the clock, so a form is posted at age zero, the very instant its
    // challenge was made; the minimum age has to be zero to let it pass.
    antispam::SetMinAge(std::chrono::milliseconds(0));
    // The recursion yields i = 0 to 99999. Every third profile, from 0 on, has an unverified
    // address; the two that are measured, 50000 and 77777, both leave remainder 2 and are
    // verified.
    t->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) "
        "SELECT printf('%08x-0000-4000-8000-%012x', i, i), 'applicant' || i || '@example.com', 'Applicant ' || i, "
        "CASE WHEN i % 3 = 0 THEN NULL ELSE '2026-01-01 00:00:00' END FROM n");
    // One share of each pair is live at the clock's date and the other is revoked. The prefixes a
    // and b keep the two tokens made from one profile id distinct.
    t->ExecNoRLS(
        "INSERT INTO profile_shares (tenant_profile_id, recipient_email, share_token, owner_id, expires_at, revoked_at) "
        "SELECT id, 'landlord@example.com', 'a' || id, $1, '2027-01-01 00:00:00', NULL FROM tenant_profiles UNION ALL "
        "SELECT id, 'landlord@example.com', 'b' || id, $1, '2027-01-01 00:00:00', '2026-02-01 00:00:00' FROM tenant_profiles",
        {owner});
    t->ExecNoRLS(
        "INSERT INTO tenant_applications (tenant_profile_id, owner_id, status) SELECT id, $1, 'pending' FROM tenant_profiles "
        "UNION ALL SELECT id, $1, 'withdrawn' FROM tenant_profiles",
        {owner});
    // The ids hold i in hexadecimal, and 50000 is c350.
    profile = "0000c350-0000-4000-8000-00000000c350";  // applicant 50000
  }

  http::Request request(const std::string& method, const std::string& target) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.locale = "en";
    req.ctx.csrfToken = std::string(64, 'c');
    return req;
  }
};

HundredThousandProfiles& fixture() {
  static HundredThousandProfiles f;
  return f;
}

void BM_ApplicantDashboard(benchmark::State& state) {
  auto& f = fixture();
  auto guard = middleware::NewApplicantAuth(&f.t.db(), kSecret, "tallowbrook.test", f.clock);
  // Signed once, outside the timing, with the fixture's clock, so the token does not age between
  // repetitions.
  const std::string cookie = "tb_applicant=" + auth::SignApplicantToken(f.profile, kSecret, f.clock);
  for (auto _ : state) {
    http::Request req = f.request("GET", "/apply/dashboard");
    req.headers.Add("Cookie", cookie);
    http::Response res;
    // The request carries no profile id of its own: the guard has to take it from the cookie, and
    // the dashboard runs only if the guard calls this continuation. The applicant's name in the
    // body shows that both happened.
    guard(req, res, [&](http::Request& r, http::Response& w) { handler::UIApplicantDashboard(f.h, r, w); });
    if (res.status != 200 || res.body.find("Applicant 50000") == std::string::npos) state.SkipWithError("no dashboard");
  }
}
BENCHMARK(BM_ApplicantDashboard)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_ApplicantLoginPage(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    http::Request req = f.request("GET", "/apply/login");
    http::Response res;
    handler::UIApplicantLoginPage(f.h, req, res);
    if (res.status != 200) state.SkipWithError("no page");
  }
}
BENCHMARK(BM_ApplicantLoginPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

// The anti-spam answer a browser finds (outside the timing).
std::string solvedForm(const runtime::Clock& clock, const std::string& email) {
  const std::string tok = antispam::Challenge(kSecret, clock);
  for (long n = 0;; ++n) {
    const std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    // Two zero bytes are 16 bits, so one hash in 65,536 fits on average. The loop has no upper
    // bound and ends only here; n is sent in the same decimal form that was hashed.
    if (d[0] == 0 && d[1] == 0) {
      http::Values v;
      v.Add("_tok", tok);
      v.Add("_pow", std::to_string(n));
      v.Add("email", email);
      v.Add("password", "Abcdefgh12");
      return v.Encode();
    }
  }
}

void BM_ApplicantLoginLookup(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    // Solving the challenge takes tens of thousands of hashes and would swamp the lookup, so it is
    // kept off the clock.
    state.PauseTiming();
    http::Request req = f.request("POST", "/apply/auth/login");
    req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    req.body = solvedForm(f.clock, "APPLICANT77777@example.com");
    state.ResumeTiming();
    http::Response res;
    handler::UIApplicantLogin(f.h, req, res);
    if (res.body.find("Invalid email or password.") == std::string::npos) state.SkipWithError("not refused");
  }
}
BENCHMARK(BM_ApplicantLoginLookup)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(50)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

}  // namespace
