// The cloud end of the notary relay (POST /api/sh/notary/sign): a linked instance's document hash
// is signed with the cloud's key and recorded under the instance's cloud owner, with a placeholder
// document of the same id, so the public verification pages find it.
#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "handler/documents/notary.h"
#include "handler/json.h"
#include "handler/selfhosted/sh_link.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Takes one signing request through a fixed order of steps: the bearer grant, the size and field
// checks, the rolling 24-hour count, the signature, the ownership check on the document id, then
// the writes. A refusing step answers with a JSON error and returns, so later steps can rely on
// the earlier ones. The owner comes from the grant, not from the body. Document, signature and
// event rows are written in one WithOwner call, and the event rows are what later requests are
// counted by.
constexpr size_t kNotaryMaxBody = 64 * 1024;
// Compared by >= with the signatures already recorded: with 199 on record the 200th is still made,
// with 200 the next request gets 429.
constexpr int kNotaryDailyLimit = 200;

// A missing key, a null, a number or an object all read as an empty string, so callers test for
// emptiness alone. Without the is_string test, get would throw on such values.
std::string shNotaryStr(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The floor drops the fraction, so 12:00:05.900 is printed as 12:00:05Z and never as a second that
// has not come yet.
std::string wholeSecondsUTC(runtime::TimePoint t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  // gmtime_r fills the local tm, where gmtime would use a buffer shared by concurrent requests.
  gmtime_r(&tt, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

// The first rule the request breaks, or nothing.
std::optional<std::string> validateNotarySignRequest(const json& b) {
  const std::string id = shNotaryStr(b, "document_id"), hash = shNotaryStr(b, "document_hash");
  if (!runtime::Valid(id)) return "document_id must be a UUID";
  // The length test also catches a missing or empty hash, which the character loop below would let
  // through.
  if (hash.size() != 64) return "document_hash must be 64 hex chars (SHA-256)";
  // Capital A to F are refused rather than folded, since the hash goes to the signer and to the
  // signature row exactly as it was sent.
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "document_hash must be lowercase hex";
  const std::string name = shNotaryStr(b, "signer_name");
  // An empty name and one of blanks only both give npos. A name with blanks around it passes and
  // is handed on untrimmed.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) return "signer_name required";
  if (shNotaryStr(b, "signer_email").find('@') == std::string::npos) return "signer_email must be a valid email";
  const std::string role = shNotaryStr(b, "signer_role");
  if (role != "landlord" && role != "tenant") return "signer_role must be \"landlord\" or \"tenant\"";
  const std::string req = shNotaryStr(b, "signing_request_id");
  // The field is optional: absent, empty or not a string, it skips the check.
  if (!req.empty() && !runtime::Valid(req)) return "signing_request_id must be a UUID";
  return std::nullopt;
}

}  // namespace

// Signing comes before the first write, so a failed signing leaves no rows behind. A signature
// made ahead of a 409 or a failed insert is simply dropped.
void SHNotarySign(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  if (!h.Signer) return writeJSONError(res, 503, "Notary service not configured on this server");
  if (req.body.size() > kNotaryMaxBody) return writeJSONError(res, 413, "Request body exceeds 64 KB");
  // With exceptions off, bad text parses to a discarded value. That is no object, just like an
  // array or a bare number, so the one test below refuses them all.
  json b = json::parse(req.body, nullptr, false);
  if (!b.is_object()) return writeJSONError(res, 400, "invalid JSON");
  if (auto broken = validateNotarySignRequest(b)) return writeJSONError(res, 400, *broken);
  if (grant->ownerID.empty()) return writeJSONError(res, 404, "No cloud account is linked to this instance");
  const std::string owner = grant->ownerID;
  // The lookup, the inserts and the verification URL use this normalised id, while the answer's
  // document_id repeats the caller's own spelling.
  const std::string docID = store::NormalizeID(shNotaryStr(b, "document_id"));
  // Read once: the same instant sets the start of the counting window and becomes created_at of
  // the new event, so counted times and window come from one clock.
  const auto now = h.clock().Now();

  long long signed24 = 0;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The window slides with the request: at 09:00 on 2 March it counts events after 09:00 on 1
      // March, and one made at exactly that moment has dropped out.
      q.QueryRow(
           "SELECT COUNT(*) FROM sh_instance_events WHERE sh_instance_id = $1::uuid AND owner_id = $2::uuid "
           "AND event_type = 'sh_notary_signed' AND created_at > $3::timestamptz",
           {grant->instanceID, q.OwnerID(), now - std::chrono::hours(24)})
          .TryScan(signed24);
    });
  } catch (const std::exception& e) {
    logging::Warn("sh/notary/sign: limit count failed", {{"err", e.what()}});
  }
  // Refused requests write no event, so retrying while over the limit does not put off the moment
  // it frees up.
  if (signed24 >= kNotaryDailyLimit)
    return writeJSONError(res, 429,
                          fmt::format("Notary daily limit reached ({} signatures/day). Resets on a rolling 24h basis.",
                                      kNotaryDailyLimit));

  runtime::SignResult s;
  try {
    s = h.Signer->Sign(shNotaryStr(b, "document_hash"), h.clock());
  } catch (const std::exception& e) {
    logging::Error("sh/notary/sign: sign failed", {{"err", e.what()}});
    return writeJSONError(res, 500, "Signing failed");
  }

  std::string holder;
  try {
    // Searched by id alone, with no owner filter, because the row that matters here is one held by
    // somebody else.
    h.DB->WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT owner_id::text FROM documents WHERE id = $1::uuid", {docID}).TryScan(holder);
    });
  } catch (const std::exception&) {
    holder.clear();
  }
  // Both ids are normalised so that a mere difference in spelling is not taken for another owner.
  // A document the owner already has passes, so it can be signed again.
  if (!holder.empty() && store::NormalizeID(holder) != store::NormalizeID(owner))
    return writeJSONError(res, 409, "document_id belongs to a different owner");

  std::string filename = shNotaryStr(b, "filename");
  if (filename.empty()) filename = "(self-hosted document)";
  std::string consent = shNotaryStr(b, "consent_text");
  if (consent.empty()) consent = "Auto-signed via TallowBrook self-hosted";
  std::optional<std::string> meta;
  // Only an object is kept, as its JSON text. Null, arrays and plain values leave meta unset
  // instead of storing text such as "null".
  if (auto m = b.find("metadata"); m != b.end() && m->is_object()) meta = m->dump();
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  const std::string role = shNotaryStr(b, "signer_role");
  std::string sigID;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      try {
        // Goes in ahead of the signature that names this document. On a conflict the existing row
        // stays as it is, so signing a known document does not replace its filename or size with
        // the placeholder values.
        q.Exec(
            "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type) VALUES "
            "($1::uuid, $2::uuid, '', $3, 'application/pdf', 0, 'other') ON CONFLICT (id) DO NOTHING",
            {docID, q.OwnerID(), filename});
      } catch (const std::exception& e) {
        logging::Error("sh/notary/sign: documents stub insert failed", {{"owner", owner}, {"err", e.what()}});
        // Passed on so that the signature and event inserts are skipped and the outer catch
        // answers 500. This inner catch only adds to the log which insert failed.
        throw;
      }
      sigID = insertSignatureTx(q, {.OwnerID = q.OwnerID(),
                                    .DocumentID = docID,
                                    .DocumentHash = shNotaryStr(b, "document_hash"),
                                    .Signature = s.Signature,
                                    .SignerName = shNotaryStr(b, "signer_name"),
                                    .SignerEmail = shNotaryStr(b, "signer_email"),
                                    .SignerIP = ip,
                                    .Nonce = s.Nonce,
                                    .SignedAt = s.SignedAt,
                                    .Fingerprint = s.Fingerprint,
                                    .ConsentText = consent,
                                    .MetadataJSON = meta,
                                    .SigningRequestID = shNotaryStr(b, "signing_request_id"),
                                    .SignerRole = role});
      // The daily limit counts these events; written with the signature, so none goes uncounted.
      nlohmann::ordered_json d;
      // An ordered_json keeps the order of insertion, so the stored text has signer_role before
      // hash; plain json would sort them the other way.
      d["signer_role"] = role;
      d["hash"] = shNotaryStr(b, "document_hash");
      q.Exec(
          "INSERT INTO sh_instance_events (sh_instance_id, owner_id, event_type, client_ip, details, created_at) "
          "VALUES ($1::uuid, $2::uuid, 'sh_notary_signed', $3, $4, $5::timestamptz)",
          {grant->instanceID, q.OwnerID(), ip, d.dump(), now});
    });
  } catch (const std::exception& e) {
    logging::Error("sh/notary/sign: insert failed", {{"owner", owner}, {"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  writeJSON(res, 200,
            json{{"signature_id", sigID},
                 {"document_id", shNotaryStr(b, "document_id")},
                 {"signature", s.Signature},
                 {"nonce", s.Nonce},
                 {"signed_at", wholeSecondsUTC(s.SignedAt)},
                 {"verification_url", VerificationURL(h.cfg(), "/verify/doc/" + docID)},
                 {"certificate_fingerprint", s.Fingerprint}});
  logging::Info("sh/notary/sign: attested", {{"owner", owner}, {"signature_id", sigID}, {"role", role}});
}

}  // namespace handler
