// The cloud end of the instance link: registration, check-in and grants, the grant check.
#include "handler/selfhosted/sh_link.h"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "cloudlink/link.h"
#include "handler/guards.h"
#include "handler/json.h"
#include "middleware/ratelimit.h"
#include "runtime/buildinfo.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Thirty-two characters, without I, O, 0 and 1. The length has to divide 256, or the modulo in
// createLinkCode would favour the first characters.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Allowed either way: a signature 300 seconds old or ahead passes, 301 does not.
constexpr int kSkewSeconds = 300;

// Whole seconds from the handler's clock, not the system's, so a test that moves its clock moves
// the signature window too.
std::int64_t unixNow(const Handler& h) {
  return std::chrono::duration_cast<std::chrono::seconds>(h.clock().Now().time_since_epoch()).count();
}

// Keyed with the server's secret and a fixed label. createLinkCode and SHRegister must both hash
// the normalised form through here; a change of SecretKey leaves the outstanding codes unmatched.
std::string codeHash(const Handler& h, std::string_view code) {
  return runtime::Hex(auth::HmacSHA256(h.cfg().SecretKey + "|sh-link-code", code));
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides; its time does not tell where they differ.
bool equalConstTime(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The target as the machine signed it. The question mark is added only when a query exists, since
// one more character would break the signature.
std::string pathAndQuery(const http::Request& req) {
  return req.rawQuery.empty() ? req.path : req.path + "?" + req.rawQuery;
}

// Rewrites the store's time text as RFC 3339, for example "2030-05-01 10:20:30.500000" to
// "2030-05-01T10:20:30.5Z". It relies on a blank at index 10, and on a fraction whose point stops
// the loop before the zeros of the seconds.
std::string shLinkRfc3339(runtime::TimePoint t) {
  std::string s = store::FormatTime(t);
  s[10] = 'T';
  while (s.back() == '0') s.pop_back();
  // A whole second has lost its entire fraction by now, "30.000000" being down to "30.", so the
  // bare point goes too.
  if (s.back() == '.') s.pop_back();
  return s + "Z";
}

// A machine-signed request: the parsed signature when it verifies and its time is within five
// minutes of now; otherwise the 401 is written.
std::optional<cloudlink::MachineAuth> machineSigned(Handler& h, http::Request& req, http::Response& res) {
  // The signature covers method, path with query, and body, so a change to one of them after
  // signing fails here. A header that does not parse is caught first, before the dereference.
  auto a = cloudlink::ParseMachineAuthorization(req.Header("Authorization"));
  if (!a || !cloudlink::VerifyMachineAuth(*a, req.method, pathAndQuery(req), req.body)) {
    writeJSONError(res, 401, "Authorization: Bearer <machine signature> required");
    return std::nullopt;
  }
  // Tested after the signature, so the time compared is one the machine itself signed.
  if (std::llabs(a->unix - unixNow(h)) > kSkewSeconds) {
    writeJSONError(res, 401, "Signature time outside the allowed window - check the instance's clock");
    return std::nullopt;
  }
  return a;
}

}  // namespace

bool shLinkServed(const Handler& h) { return !h.cfg().IsSelfHosted() && h.cfg().SHLinkEnabled; }

void SHNotServed(Handler& h, http::Request&, http::Response& res) {
  if (!shLinkServed(h)) return writeJSONError(res, 503, "Self-hosted link service is not configured on this server");
  writeJSONError(res, 404, "not found");
}

// Only a blank, a dash and a tab are dropped and only a to z raised: "abcd-2345" becomes
// "ABCD2345". Other characters stay, and neither length nor alphabet is checked here; SHRegister
// tests the length and the hash decides the rest.
std::string normalizeLinkCode(std::string_view code) {
  std::string out;
  for (char c : code) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// Draws a code, checks that its selector is free and stores it, up to twenty times. Each attempt
// is a WithOwner call of its own, and all of them count from the same moment.
std::string createLinkCode(Handler& h, std::string_view ownerID) {
  const auto now = h.clock().Now();
  for (int attempt = 0; attempt < 20; ++attempt) {
    unsigned char raw[8];
    runtime::RandomBytes(raw, sizeof raw);
    std::string code;
    // One random byte gives one character: 37 % 32 is 5, an F.
    for (unsigned char b : raw) code += kCodeAlphabet[b % kCodeAlphabet.size()];  // 256 is a multiple of 32
    bool stored = false;
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      // The selector (first three characters) names at most one live code, so a wrong try is
      // counted against the code it was aimed at.
      bool taken = false;
      // A code that has used up its tries still counts as live here, so its selector stays taken
      // until it expires.
      q.QueryRow(
           "SELECT EXISTS (SELECT 1 FROM sh_link_codes WHERE selector = $1 AND used_at IS NULL AND expires_at > $2)",
           {code.substr(0, 3), now})
          .Scan(taken);
      // This leaves the callback only; stored stays false and the loop draws another code.
      if (taken) return;
      q.Exec(
          "INSERT INTO sh_link_codes (owner_id, selector, code_hash, expires_at, created_at) VALUES ($1::uuid, $2, $3, $4, $5)",
          {q.OwnerID(), code.substr(0, 3), codeHash(h, code), now + std::chrono::minutes(kLinkCodeMinutes), now});
      stored = true;
    });
    // The one time the code leaves in clear: the table has its first three characters and its
    // hash, so it cannot be shown again.
    if (stored) return code;
  }
  // There are 32 * 32 * 32 = 32768 selectors, so twenty taken ones in a row means the space is
  // nearly full or something else is wrong.
  throw std::runtime_error("sh link: no free code selector");
}

// Checks in order: served, header, grant, rate. The first that fails writes the answer, so a
// caller that gets nothing must return without writing. Only a request whose grant matched is
// counted against the rate.
std::optional<SHGrantRow> parseSHGrantBearer(Handler& h, http::Request& req, http::Response& res) {
  if (!shLinkServed(h)) {
    writeJSONError(res, 503, "Self-hosted link service is not configured on this server");
    return std::nullopt;
  }
  const std::string auth = req.Header("Authorization");
  // The scheme must stand at the very start and in this case. What follows its seven characters is
  // hashed as it is, so a second blank makes a different token.
  if (auth.rfind("Bearer ", 0) != 0) {
    writeJSONError(res, 401, "Authorization: Bearer <grant-token> required");
    return std::nullopt;
  }
  const std::string hash = cloudlink::Sha256Hex(std::string_view(auth).substr(7));
  SHGrantRow row;
  bool found = false;
  try {
    // Run as admin because the owner is not known until the row is found.
    h.DB->WithAdmin([&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT id::text, owner_id::text, machine_key, grant_expires_at FROM sh_instances "
                   "WHERE grant_hash = $1 AND grant_expires_at > $2",
                   {hash, h.clock().Now()})
                  .TryScan(row.instanceID, row.ownerID, row.machineKey, row.grantExpires);
    });
  } catch (const std::exception& e) {
    logging::Error("sh grant auth: DB lookup", {{"err", e.what()}});
    writeJSONError(res, 500, "Database error");
    return std::nullopt;
  }
  // Unknown and expired grants get the same answer, and so does a token replaced by a later
  // check-in, since an instance has one grant_hash.
  if (!found) {
    writeJSONError(res, 401, "Invalid or expired grant token - call /api/sh/heartbeat to renew");
    return std::nullopt;
  }
  // 100 requests a minute per instance over every grant-checked route.
  if (!rateLimits(h).Allow(middleware::Limit::SHGrant, row.instanceID)) {
    logging::Warn("sh grant: rate limit exceeded", {{"instance_id", row.instanceID}});
    res.headers.Set("Retry-After", "60");
    writeJSONError(res, 429, "Rate limit exceeded (100 req/min). Slow down and retry after 60s.");
    return std::nullopt;
  }
  return row;
}

// Needs no grant and counts against no limit. The signature proves only that the caller holds the
// key, so the lookup must still show that the key is linked.
bool checkInstanceCredential(Handler& h, http::Request& req, http::Response& res) {
  if (!shLinkServed(h)) {
    writeJSONError(res, 503, "Self-hosted link service is not configured on this server");
    return false;
  }
  auto sig = machineSigned(h, req, res);
  if (!sig) return false;
  bool linked = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT EXISTS (SELECT 1 FROM sh_instances WHERE machine_key = $1)", {sig->machineID}).Scan(linked);
    });
  } catch (const std::exception& e) {
    logging::Error("sh instance credential: lookup", {{"err", e.what()}});
    writeJSONError(res, 500, "Database error");
    return false;
  }
  if (!linked) writeJSONError(res, 401, "This machine is not linked - link it again from the cloud");
  return linked;
}

// The signature is checked before the body is parsed. One WithAdmin callback then finds the code,
// spends it and writes both machine rows; an owner left empty afterwards means the code was
// refused.
void SHRegister(Handler& h, http::Request& req, http::Response& res) {
  if (!shLinkServed(h)) return writeJSONError(res, 503, "Self-hosted link service is not configured on this server");
  auto sig = machineSigned(h, req, res);
  if (!sig) return;
  json body = json::parse(req.body, nullptr, false);
  // is_object comes first because value() throws on anything else, including the discarded result
  // of a failed parse. A missing code reads as null and fails the string test.
  if (!body.is_object() || !body.value("code", json()).is_string())
    return writeJSONError(res, 400, "code and instance_id required");
  const std::string code = normalizeLinkCode(body.value("code", std::string()));
  std::string instanceID = body.value("instance_id", std::string());
  if (instanceID.size() > 64) instanceID.resize(64);
  const auto now = h.clock().Now();
  // One text for unknown, expired, used and exhausted codes, so the answer does not tell which it
  // was.
  constexpr std::string_view kInvalid = "This link code is not valid.";
  // Eight characters also guarantee the three that the selector takes.
  if (code.size() != 8) return writeJSONError(res, 400, kInvalid);
  const std::string hash = codeHash(h, code);
  std::string codeID, owner, email;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string storedHash;
      // With a limit of five, codes with 0 to 4 wrong tries are found; after the fifth even the
      // right code finds no row.
      if (!q.QueryRow("SELECT id::text, owner_id::text, code_hash FROM sh_link_codes WHERE selector = $1 AND "
                      "used_at IS NULL AND expires_at > $2 AND attempts < $3 ORDER BY created_at DESC LIMIT 1",
                      {code.substr(0, 3), now, kLinkCodeTries})
               .TryScan(codeID, owner, storedHash))
        return;
      // The row was found by selector alone, so owner is already filled. It has to be cleared on a
      // mismatch, or the check after the callback would report success.
      if (!equalConstTime(storedHash, hash)) {
        q.Exec("UPDATE sh_link_codes SET attempts = attempts + 1 WHERE id = $1::uuid", {codeID});
        owner.clear();
        return;
      }
      // Spent once: a second registration racing this one finds it used.
      if (q.Exec("UPDATE sh_link_codes SET used_at = $2 WHERE id = $1::uuid AND used_at IS NULL", {codeID, now}) != 1) {
        owner.clear();
        return;
      }
      q.QueryRow("SELECT email FROM owners WHERE id = $1::uuid", {owner}).Scan(email);
      // Earlier rows of this key go first, so linking again moves the machine to the new owner.
      // The new instance row gets no grant here; SHHeartbeat writes it.
      q.Exec("DELETE FROM self_hosted_machines WHERE pub_key = $1", {sig->machineID});
      q.Exec("DELETE FROM sh_instances WHERE machine_key = $1", {sig->machineID});
      q.Exec("INSERT INTO sh_instances (owner_id, machine_key, instance_id, created_at) VALUES ($1::uuid, $2, $3, $4)",
             {owner, sig->machineID, instanceID, now});
      q.Exec(
          "INSERT INTO self_hosted_machines (pub_key, owner_id, instance_id, created_at) VALUES ($1, $2::uuid, $3, $4)",
          {sig->machineID, owner, instanceID, now});
    });
  } catch (const std::exception& e) {
    logging::Error("sh register: failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  if (owner.empty()) return writeJSONError(res, 400, kInvalid);
  logging::Info("sh register: instance linked", {{"owner_id", owner}});
  writeJSON(res, 200, json{{"account", email}});
}

// Works in two stages: the grant must be written or the call fails, while the event and machine
// record after it may fail and are only logged.
void SHHeartbeat(Handler& h, http::Request& req, http::Response& res) {
  if (!shLinkServed(h)) return writeJSONError(res, 503, "Self-hosted link service is not configured on this server");
  auto sig = machineSigned(h, req, res);
  if (!sig) return;
  std::string instance, owner;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT id::text, owner_id::text FROM sh_instances WHERE machine_key = $1", {sig->machineID})
          .TryScan(instance, owner);
    });
  } catch (const std::exception& e) {
    logging::Error("sh heartbeat: instance lookup", {{"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  if (instance.empty()) return writeJSONError(res, 401, "This machine is not linked - link it again from the cloud");
  // The body is optional: an empty, malformed or non-object one counts as an empty object and the
  // grant is still issued.
  json body = json::object();
  if (!req.body.empty()) {
    json b = json::parse(req.body, nullptr, false);
    if (b.is_object()) body = std::move(b);
  }
  // 32 random bytes become 64 hex digits.
  unsigned char raw[32];
  runtime::RandomBytes(raw, sizeof raw);
  const std::string token = runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
  const auto now = h.clock().Now();
  const auto expires = now + std::chrono::hours(24);
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  bool issued = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // Each check-in's signed time must follow the last: a replayed request changes nothing.
      issued = q.Exec(
                   "UPDATE sh_instances SET grant_hash = $2, grant_expires_at = $3, last_checkin_at = $4, "
                   "last_checkin_unix = $5 WHERE id = $1::uuid AND last_checkin_unix < $5",
                   {instance, cloudlink::Sha256Hex(token), expires, now, sig->unix}) == 1;
    });
  } catch (const std::exception& e) {
    logging::Error("sh heartbeat: write grant", {{"instance_id", instance}, {"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  // No row was updated, so the old grant stays in force and the new token is dropped. The
  // comparison is strict: a second check-in signed within the same second is refused too.
  if (!issued) return writeJSONError(res, 401, "Check-in already seen - sign a new one");
  // The machine record and the event: a failure here never costs the instance its grant.
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO sh_instance_events (sh_instance_id, owner_id, event_type, client_ip, created_at) "
          "VALUES ($1::uuid, $2::uuid, 'heartbeat', $3, $4)",
          {instance, q.OwnerID(), ip, now});
      // Absent members become empty strings, which the CASE expressions read as "keep the stored
      // value". A member of another type throws, and the catch below logs it.
      std::string iid = body.value("instance_id", std::string()), ver = body.value("version", std::string());
      q.Exec(
          "UPDATE self_hosted_machines SET last_seen_at = $3, last_ip = $4, "
          "instance_id = CASE WHEN $5 = '' THEN instance_id ELSE $5 END, "
          "last_version = CASE WHEN $6 = '' THEN last_version ELSE $6 END "
          "WHERE pub_key = $1 AND owner_id = $2::uuid",
          {sig->machineID, q.OwnerID(), now, ip, iid, ver});
      if (auto t = body.find("telemetry"); t != body.end() && t->is_object()) {
        // Absent or non-integer counts are stored as 0, so telemetry with only "properties": 3
        // sets the other four counts to zero.
        auto n = [&](const char* k) -> long long {
          auto it = t->find(k);
          return it != t->end() && it->is_number_integer() ? it->get<long long>() : 0;
        };
        // Left unset for a missing or empty object; it then binds as NULL and COALESCE keeps the
        // counts already stored.
        std::optional<std::string> fc;
        if (auto f = t->find("feature_counts"); f != t->end() && f->is_object() && !f->empty()) fc = f->dump();
        q.Exec(
            "UPDATE self_hosted_machines SET telemetry_properties = $3, telemetry_tenants = $4, "
            "telemetry_tenancies = $5, telemetry_documents = $6, telemetry_txns_30d = $7, "
            "telemetry_feature_counts = COALESCE($8, telemetry_feature_counts), telemetry_updated_at = $9 "
            "WHERE pub_key = $1 AND owner_id = $2::uuid",
            {sig->machineID, q.OwnerID(), n("properties"), n("tenants"), n("active_tenancies"), n("documents"),
             n("transactions_30d"), fc, now});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("sh heartbeat: machine update failed", {{"pub_key", sig->machineID}, {"err", e.what()}});
  }
  nlohmann::ordered_json out;
  // Only the token's hash was stored, so an instance that loses this answer has to check in again.
  out["grant_token"] = token;
  out["grant_expires_at"] = shLinkRfc3339(expires);
  out["latest_version"] = std::string(buildinfo::kVersion);
  out["force_update"] = false;
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.body = out.dump() + "\n";
}

}  // namespace handler
