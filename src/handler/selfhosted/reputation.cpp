// The cloud's intake of the payment-reputation observations linked instances push: the sealed
// batch opened with the cloud's document key and checked against the pushing machine's registered
// key, one identity per tenant fingerprint and one observation per period (a re-sent period updates
// its lateness), then the scores of the batch's identities recomputed in the background.
#include "handler/selfhosted/reputation.h"

#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>

#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "reputation/envelope.h"
#include "reputation/identity.h"
#include "reputation/score.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "runtime/test_keys.h"
#include "store/store.h"

namespace handler {
namespace {

using json = nlohmann::json;

// A YYYY-MM-DD text that names a real day, as that day at midnight UTC.
std::optional<runtime::TimePoint> dayOf(std::string_view s) {
  // The length test comes first so that every index used here and below is within the text.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // Only digits may reach std::stoi below, which would throw on letters and would take a sign or
  // leading space as part of a number.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{std::stoi(std::string(s.substr(0, 4)))},
                                        std::chrono::month{unsigned(std::stoi(std::string(s.substr(5, 2))))},
                                        std::chrono::day{unsigned(std::stoi(std::string(s.substr(8, 2))))}};
  // The shape alone lets 2026-02-30 through; ok() refuses it because that February has 28 days.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

// A missing member, a value that is not a string and an entry that is not an object all read as
// "", so the caller needs one emptiness test. contains() has to run before o[k], since indexing a
// const json object by an absent key is undefined.
std::string text(const json& o, const char* k) {
  return o.is_object() && o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : "";
}

// Takes the URL-safe base64 alphabet only: '+' and '/' are refused before '-' and '_' are mapped
// onto them for the decoder. The result is the raw key of exactly 32 bytes, or nullopt.
std::optional<std::string> reputationMachinePublicKey(std::string_view textKey) {
  if (textKey.find_first_of("+/") != std::string_view::npos) return std::nullopt;
  std::string s(textKey);
  for (auto& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
  auto raw = runtime::base64Decode(s);
  if (!raw || raw->size() != 32) return std::nullopt;
  return raw;
}

}  // namespace

// The points are stored with each observation, so changed bands apply only to periods pushed
// afterwards; older rows keep their points until they are sent again.
double pomrelSeverity(std::int64_t daysLate) {
  if (daysLate <= 0) return 0;
  if (daysLate <= 7) return 1;
  if (daysLate <= 14) return 3;
  if (daysLate <= 21) return 7;
  return 15;
}

void SHPomrelPush(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  if (h.cfg().PomrelDocDecryptKey.empty()) return writeJSONError(res, 503, "Pomrel document key not configured");
  // A batch opened with the tests' key (its private half public) was readable by anyone on its way.
  if (!h.cfg().TrustTestKeys && !runtime::TestKeyName(h.cfg().PomrelDocDecryptKey).empty()) {
    logging::Error("sh pomrel push: the document key is the tests' key, whose private half is public; batch refused");
    return writeJSONError(res, 503, "Pomrel document key is the tests' key");
  }
  std::string_view body = req.body;
  // An oversized body is cut, not refused here; the cut batch then fails to open below and is
  // answered with 400.
  if (body.size() > kPomrelMaxBody) body = body.substr(0, kPomrelMaxBody);
  std::string pubText, owner;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Key and account must match in the same row, so a key registered to another account counts
      // as not found. A missing row leaves found false (401), while a database error throws (500).
      found =
          q.QueryRow(
               "SELECT pub_key, CAST(owner_id AS TEXT) FROM self_hosted_machines WHERE pub_key = $1 AND owner_id = $2",
               {grant->machineKey, grant->ownerID})
              .TryScan(pubText, owner);
    });
  } catch (const std::exception& e) {
    logging::Error("sh pomrel push: machine lookup", {{"instance_id", grant->instanceID}, {"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  if (!found) return writeJSONError(res, 401, "Machine not registered");
  auto pub = reputationMachinePublicKey(pubText);
  if (!pub) return writeJSONError(res, 400, "Invalid machine public key");
  std::string plain;
  try {
    // The signature is checked against the registered key read above, not against anything the
    // batch says of itself.
    plain = reputation::OpenPomrelPayload(body, h.cfg().PomrelDocDecryptKey, *pub);
  } catch (const std::exception& e) {
    logging::Warn("sh pomrel push: open payload failed", {{"machine_pub", pubText.substr(0, 8)}, {"err", e.what()}});
    return writeJSONError(res, 400, "Could not decrypt or verify payload");
  }
  // With exceptions off, a failed parse gives a discarded value, which is not an object, so the
  // next test covers both bad JSON and other JSON types.
  json p = json::parse(plain, nullptr, false);
  if (!p.is_object()) return writeJSONError(res, 400, "Invalid payload JSON");
  // A missing or non-integer version is reported as 0: "v":"1" gives "Unsupported payload version
  // 0".
  if (!p.contains("v") || !p["v"].is_number_integer() || p["v"].get<std::int64_t>() != 1)
    return writeJSONError(res, 400,
                          fmt::format("Unsupported payload version {}",
                                      p.contains("v") && p["v"].is_number_integer() ? p["v"].get<std::int64_t>() : 0));
  const runtime::TimePoint now = h.clock().Now();
  // The source of an observation: the authenticated machine (not what the payload says of itself)
  // and the whole fingerprint.
  const std::string machine = grant->instanceID;
  int accepted = 0;
  std::set<std::string> identities;
  // An absent or null list is skipped, and an entry without a fingerprint or a real day is passed
  // over uncounted; neither fails the batch.
  auto each = [&](const char* member, bool tt) {
    if (!p.contains(member) || !p[member].is_array()) return;
    for (const auto& entry : p[member]) {
      const std::string e = text(entry, "e"), d = text(entry, "d");
      if (e.empty() || d.empty()) continue;
      auto day = dayOf(d);
      if (!day) continue;
      // Built only from values that stay the same when a period is sent again, so the conflict
      // clauses below find the earlier row. Lateness must stay out of it, or each change would add
      // a row.
      const std::string ref = fmt::format("{}-{}-{}-{}", tt ? "sh-tt" : "sh", machine, e, d);
      try {
        h.DB->WithAdmin([&](store::Querier& q) {
          const std::string identity = reputation::UpsertIdentityByEmail(q, e, now);
          if (tt) {
            // A repeated document pack leaves the first row as it was, but still counts as
            // accepted.
            q.Exec(
                "INSERT INTO tenant_reputation_observations (identity_id, owner_id, observation_type, observed_at, "
                "severity_points, source_ref) VALUES ($1, $2, 'tt_doc_pack', $3, 5.0, $4) "
                "ON CONFLICT (observation_type, source_ref) DO NOTHING",
                {identity, owner, *day, ref});
          } else {
            std::int64_t late = entry.contains("l") && entry["l"].is_number() ? entry["l"].get<std::int64_t>() : 0;
            // Clamped before use so that the stored days and points agree: -3 is stored as 0 days
            // with 0 points.
            if (late < 0) late = 0;
            // A conflict rewrites only lateness and points: a period first stored as 0 days and 0
            // points, then sent with 30, becomes 30 and 15 in the same row.
            q.Exec(
                "INSERT INTO tenant_reputation_observations (identity_id, owner_id, observation_type, observed_at, "
                "period_start, period_end, expected_amount_cents, paid_amount_cents, days_late, severity_points, "
                "source_ref) VALUES ($1, $2, 'bank_match', $3, $4, $4, 0, 0, $5, $6, $7) "
                "ON CONFLICT (observation_type, source_ref) DO UPDATE SET days_late = excluded.days_late, "
                "severity_points = excluded.severity_points",
                {identity, owner, *day, d, late, pomrelSeverity(late), ref});
          }
          identities.insert(identity);
        });
        // Reached only when the database call did not throw; a failed entry is logged and the loop
        // goes on, so the answer is still 200 with a lower count.
        ++accepted;
      } catch (const std::exception& ex) {
        logging::Warn(tt ? "sh pomrel push: upsert tt observation" : "sh pomrel push: upsert observation",
                      {{"source_ref", ref}, {"err", ex.what()}});
      }
    }
  };
  each("periods", false);
  each("tt", true);
  if (accepted > 0) {
    logging::Info("sh pomrel push: accepted observations",
                  {{"accepted", std::to_string(accepted)}, {"machine_id", machine}});
    // Only the identities of this batch: the others' observations did not change.
    store::Store* db = h.DB;
    std::vector<std::string> ids(identities.begin(), identities.end());
    // Everything is captured by value because the task can outlive this request; the store behind
    // db must outlive the task.
    runtime::Go("handler/sh_pomrel recompute", [db, ids, now] {
      auto out = reputation::Recompute(*db, ids, now);
      for (const auto& f : out.failures) logging::Warn("sh pomrel push: recompute failed", {{"err", f}});
    });
  }
  writeJSON(res, 200, json{{"accepted", accepted}});
}

}  // namespace handler
