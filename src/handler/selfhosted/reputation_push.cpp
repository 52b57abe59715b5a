// The instance's monthly push of its payment-reputation outbox: unpushed rows, oldest first, in
// sealed batches of 1000, each marked pushed once the cloud has accepted it.
#include <fmt/format.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "handler/selfhosted/reputation.h"
#include "jurisdiction/config.h"
#include "reputation/envelope.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "runtime/test_keys.h"
#include "store/store.h"

namespace handler {
namespace {

// Moves waiting outbox rows to the cloud and stamps them once taken. Progress lives in the
// pushed_at column alone, so a run that breaks off is taken up again at the oldest unstamped row.
// The job collects new periods first, then looks at the build's certificate, then pushes; a push
// reports trouble by throwing, and the job turns that into a logged warning. Times are written as
// UTC text of fixed width, which lets stored stamps be compared as strings with the start of a
// month.
std::string utcText(runtime::TimePoint t, const char* format) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

struct Pending {
  std::string id, email, due, signal;
  std::int64_t paid = 0, late = 0;
};

}  // namespace

// The loop ends by an empty select, which returns the total, or by a throw, which loses the total
// but not the work. If the second batch of 2500 rows fails, the first 1000 stay marked and 1500
// wait for the next run.
std::int64_t PushPomrelObservations(store::Store& db, const PomrelPushSettings& s, runtime::TimePoint now) {
  if (s.cloudURL.empty()) return 0;
  const std::string mid = cloudlink::tbConfigGet(db, "instance_id");
  std::int64_t total = 0;
  for (;;) {
    std::vector<Pending> batch;
    try {
      // No offset is needed: marked rows drop out of the WHERE, so the same query yields the next
      // batch. The id settles the order of rows created at the same time. The reader goes out of
      // scope with this block, before the network call and the update.
      auto rows = db.QueryNoRLS(
          "SELECT id, email_sha256, date_due, paid, days_late, signal_type FROM sh_pomrel_pending "
          "WHERE pushed_at IS NULL ORDER BY created_at, id LIMIT " +
          std::to_string(kPomrelBatch));
      while (rows.Next()) {
        Pending p;
        rows.Scan(p.id, p.email, p.due, p.paid, p.late, p.signal);
        batch.push_back(std::move(p));
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("sh pomrel push: query pending: ") + e.what());
    }
    if (batch.empty()) return total;
    nlohmann::ordered_json payload;
    payload["v"] = 1;
    payload["mid"] = mid;
    payload["ts"] = utcText(now, "%Y-%m-%dT%H:%M:%SZ");
    nlohmann::ordered_json periods = nlohmann::ordered_json::array(), tt = nlohmann::ordered_json::array();
    for (const auto& p : batch) {
      // A tt_pack row carries neither paid nor late; a row with another signal type counts as a
      // rent period.
      if (p.signal == "tt_pack") {
        tt.push_back({{"e", p.email}, {"d", p.due}});
      } else {
        periods.push_back({{"e", p.email}, {"d", p.due}, {"p", p.paid == 1}, {"l", p.late}});
      }
    }
    // An empty list is sent as null, not as [].
    payload["periods"] = periods.empty() ? nlohmann::ordered_json(nullptr) : periods;
    payload["tt"] = tt.empty() ? nlohmann::ordered_json(nullptr) : tt;
    std::string sealed;
    try {
      sealed = reputation::SealPomrelPayload(payload.dump(), s.machineKey, s.docCert);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("sh pomrel push: seal: ") + e.what());
    }
    // Asked for anew with each batch, so a token replaced during a long run is used from the next
    // batch on.
    const std::string grant = s.grant ? s.grant() : "";
    if (grant.empty()) throw std::runtime_error("sh pomrel push: no grant token available");
    cloudlink::HttpCall call;
    call.method = "POST";
    call.url = cloudlink::CloudURL(s.cloudURL, "/api/sh/pomrel/push");
    call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/octet-stream"}};
    call.body = std::move(sealed);
    call.timeout = std::chrono::seconds(30);
    call.maxBody = 16 << 10;
    const cloudlink::HttpAnswer a = cloudlink::Do(call);
    // Status 0 means that no HTTP answer came; the reason is then in the error text.
    if (a.status == 0) throw std::runtime_error("sh pomrel push: http: " + a.error);
    if (a.status != 200) throw std::runtime_error(fmt::format("sh pomrel push: cloud returned status {}", a.status));
    // The whole batch marked by one statement; a batch that cannot be marked ends the run (it would
    // otherwise be selected and sent again without end).
    std::string sql = "UPDATE sh_pomrel_pending SET pushed_at = $1 WHERE id IN (";
    std::vector<store::Arg> args{store::Arg(utcText(now, "%Y-%m-%d %H:%M:%S"))};
    for (size_t i = 0; i < batch.size(); ++i) {
      // $1 is the time, so the ids start at $2: three rows give IN ($2, $3, $4).
      sql += (i ? ", $" : "$") + std::to_string(i + 2);
      args.emplace_back(batch[i].id);
    }
    sql += ")";
    std::int64_t marked = 0;
    try {
      marked = db.ExecNoRLS(sql, args);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("sh pomrel push: mark pushed: ") + e.what());
    }
    // The check follows the update, so the rows that were found stay marked: with 999 of 1000
    // found, those 999 are not selected again.
    if (marked != std::int64_t(batch.size()))
      throw std::runtime_error(fmt::format("sh pomrel push: mark pushed: {} of {} rows", marked, batch.size()));
    total += marked;
    logging::Info("sh pomrel: pushed batch", {{"count", std::to_string(batch.size())}});
  }
}

// The month begins at midnight in Auckland, expressed in UTC: for March 2026 that is 2026-02-28
// 11:00:00. The layout must stay that of the pushed_at stamps, or the string comparison breaks.
bool PomrelPushDueThisMonth(store::Store& db, runtime::TimePoint now) {
  const auto zone = jurisdiction::Zone::Named("Pacific/Auckland");
  const auto today = zone.DateOf(now);
  const std::string since = utcText(zone.StartOf(today.year() / today.month() / 1), "%Y-%m-%d %H:%M:%S");
  try {
    std::int64_t n = 0;
    db.QueryRowNoRLS("SELECT COUNT(*) FROM sh_pomrel_pending WHERE pushed_at >= $1", {since}).Scan(n);
    return n == 0;
  } catch (const std::exception&) {
    // A failed count reads as due. An extra push does little harm, since it selects unmarked rows
    // only.
    return true;
  }
}

void RunPomrelJob(Handler& h) {
  const runtime::TimePoint now = h.clock().Now();
  // The rent day is Auckland's: at 20:00 UTC on 1 March it is already 2 March there.
  const auto today = rent::ParseDate(jurisdiction::Zone::Named("Pacific/Auckland").DateText(now));
  try {
    CollectPomrelPeriods(*h.DB, *today);
  } catch (const std::exception& e) {
    logging::Warn("pomrel collect failed", {{"err", e.what()}});
    return;
  }
  // Sealed for the tests' certificate, whose private key is public, the tenants' records would be
  // readable by anyone: they stay in the outbox.
  if (!h.cfg().TrustTestKeys && !runtime::TestKeyName(buildinfo::kPomrelDocumentCert).empty()) {
    logging::Warn(
        "pomrel push: this build seals for the tests' certificate, whose private key is public - not pushed "
        "(a release build names the cloud's: POMREL_DOC_CERT)");
    return;
  }
  PomrelPushSettings s;
  s.cloudURL = h.cfg().CloudBaseURL;
  s.machineKey = h.MachinePrivKey;
  s.docCert = std::string(buildinfo::kPomrelDocumentCert);
  store::Store* db = h.DB;
  // Reads the stored token at each call instead of keeping a copy from the start of the job.
  s.grant = [db] { return cloudlink::tbConfigGet(*db, cloudlink::kGrantKey); };
  try {
    PushPomrelObservations(*h.DB, s, now);
  } catch (const std::exception& e) {
    logging::Warn("pomrel push failed", {{"err", e.what()}});
  }
}

}  // namespace handler
