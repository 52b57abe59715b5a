// Notarisation: the local road (sign and record in the owner's data) and the relay road (the
// cloud's notary, with the instance's grant token).
#include "handler/documents/notary.h"

#include <atomic>
#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/signer.h"
#include "store/store.h"

namespace handler {

using json = nlohmann::json;

namespace {

// Upper limit in bytes (32 KiB) handed to the HTTP call as maxBody for the notary's reply.
constexpr size_t kRelayReplyMax = 32768;
constexpr auto kRelayTimeout = std::chrono::milliseconds(15000);
// Atomic, so a test can set it while another thread is inside notaryRelayTimeout.
std::atomic<long long> relayTimeoutForTesting{0};  // milliseconds; 0: kRelayTimeout

std::string trimSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A missing key, a null or a value of another type gives an empty string instead of an exception,
// so a reply with gaps still yields a NotaryResult with empty fields.
std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::chrono::milliseconds notaryRelayTimeout() {
  // Loaded once, so the test and the returned value see the same number. 200 gives 200 ms; zero or
  // a negative value gives kRelayTimeout.
  const long long set = relayTimeoutForTesting.load();
  return set > 0 ? std::chrono::milliseconds(set) : kRelayTimeout;
}

void setNotaryRelayTimeoutForTesting(std::chrono::milliseconds wait) { relayTimeoutForTesting = wait.count(); }

// Nothing is put between base and path, so the path must begin with "/".
std::string VerificationURL(const runtime::Config& cfg, std::string_view path) {
  if (cfg.IsSelfHosted()) return trimSlashes(cfg.CloudBaseURL) + std::string(path);
  return "https://" + cfg.AppDomain + std::string(path);
}

bool grantMayGoTo(std::string_view base) {
  if (base.starts_with("https://")) return true;
  if (!base.starts_with("http://")) return false;
  std::string_view host = base.substr(7);
  host = host.substr(0, host.find_first_of("/?#"));
  // A bracketed IPv6 host contains colons itself, so it has to be judged before the port is cut
  // off at the first colon.
  if (host.starts_with("[")) return host.starts_with("[::1]");
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host.starts_with("127.");
}

std::optional<std::string> metadataJSON(const std::optional<MetadataMap>& m) {
  if (!m) return std::nullopt;
  // Started as an object because a default json value is null, and an empty map would then dump as
  // "null". The visit below keeps each value's type: a bool is written as true, not as "true".
  json j = json::object();
  for (const auto& [k, v] : *m) std::visit([&, &k = k](const auto& x) { j[k] = x; }, v);
  return j.dump();
}

std::string insertSignatureTx(store::Querier& q, const SignatureRow& r) {
  std::string id = runtime::New();
  // An empty string cannot be cast to uuid, so an absent document or signing request has to reach
  // the database as NULL. OwnerID does not pass through here, because a row must name its owner.
  auto orNull = [](const std::string& s) {
    return s.empty() ? std::optional<std::string>() : std::optional(store::NormalizeID(s));
  };
  q.Exec(
      "INSERT INTO document_signatures (id, owner_id, document_id, document_hash, signature, signer_name, "
      "signer_email, signer_ip, nonce, signed_at, certificate_fingerprint, consent_text, metadata, "
      "signing_request_id, signer_role) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8, $9, "
      "$10::timestamptz, $11, $12, $13, $14::uuid, $15)",
      {id, store::NormalizeID(r.OwnerID), orNull(r.DocumentID), r.DocumentHash, r.Signature, r.SignerName,
       r.SignerEmail, r.SignerIP, r.Nonce, r.SignedAt, r.Fingerprint, r.ConsentText, r.MetadataJSON,
       orNull(r.SigningRequestID), r.SignerRole});
  return id;
}

NotaryResult Notarize(Handler& h, const NotaryRequest& r) {
  // A handler without a Cfg counts as the cloud edition and signs locally.
  if (h.Cfg && h.Cfg->IsSelfHosted()) return notarizeViaRelay(h, r);
  return notarizeLocally(h, r);
}

NotaryResult notarizeLocally(Handler& h, const NotaryRequest& r) {
  if (!h.Signer) throw NotaryError("notary: signer not configured");
  // Needed on this road alone: the row is written in the owner's scope, whereas the relay stores
  // nothing here.
  if (r.OwnerID.empty()) throw NotaryError("notary: OwnerID required in cloud mode");
  runtime::SignResult s;
  try {
    s = h.Signer->Sign(r.DocumentHash, h.clock());
  } catch (const std::exception& e) {
    throw NotaryError(std::string("notary: sign: ") + e.what());
  }
  // Nonce, time and fingerprint come from the same SignResult as the signature, so the row
  // describes exactly what was signed. Designated initialisers must follow the member order of
  // SignatureRow, so a field moved there must move here too.
  SignatureRow row{.OwnerID = r.OwnerID,
                   .DocumentID = r.DocumentID,
                   .DocumentHash = r.DocumentHash,
                   .Signature = s.Signature,
                   .SignerName = r.SignerName,
                   .SignerEmail = r.SignerEmail,
                   .SignerIP = r.SignerIP,
                   .Nonce = s.Nonce,
                   .SignedAt = s.SignedAt,
                   .Fingerprint = s.Fingerprint,
                   .ConsentText = r.ConsentText.empty() ? std::string(kAutoSignedConsent) : r.ConsentText,
                   .MetadataJSON = metadataJSON(r.Metadata),
                   .SigningRequestID = r.SigningRequestID,
                   .SignerRole = r.SignerRole};
  std::string id;
  try {
    h.DB->WithOwner(r.OwnerID, [&](store::Querier& q) {
      // The row takes the owner id as the transaction's scope holds it, not as the request spelled
      // it.
      row.OwnerID = q.OwnerID();
      id = insertSignatureTx(q, row);
    });
  } catch (const std::exception& e) {
    throw NotaryError(std::string("notary: insert: ") + e.what());
  }
  const std::string doc = r.DocumentID.empty() ? id : store::NormalizeID(r.DocumentID);
  runtime::Config none;
  return {id,           s.Signature, s.Nonce, s.SignedAt, VerificationURL(h.Cfg ? *h.Cfg : none, "/verify/doc/" + doc),
          s.Fingerprint};
}

NotaryResult notarizeViaRelay(Handler& h, const NotaryRequest& r) {
  // Grant, base URL and transport are checked in turn before anything is sent. A handler without a
  // DB counts as having no grant.
  std::string grant = h.DB ? cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey) : std::string();
  if (grant.empty())
    throw NotaryError("notary: no grant token - link this instance with the cloud service first (Settings, Cloud)");
  std::string base = trimSlashes(h.Cfg ? h.Cfg->CloudBaseURL : std::string());
  if (base.empty()) throw NotaryError("notary: TALLOWBROOK_CLOUD_URL unset");
  // The grant is a credential: it goes only over TLS, or to this machine.
  if (!grantMayGoTo(base)) throw NotaryError("notary: the cloud URL must use https: " + base);
  json body;
  try {
    // OwnerID and SignerIP are not passed on to the cloud.
    body = {{"document_id", r.DocumentID}, {"document_hash", r.DocumentHash},
            {"signer_name", r.SignerName}, {"signer_email", r.SignerEmail},
            {"signer_role", r.SignerRole}, {"consent_text", r.ConsentText},
            {"metadata", nullptr},         {"signing_request_id", r.SigningRequestID},
            {"filename", r.Filename}};
    // Parsed back from text so that the metadata travels as a nested object and not as a quoted
    // string; without metadata the field stays null.
    if (auto m = metadataJSON(r.Metadata)) body["metadata"] = json::parse(*m);
  } catch (const std::exception& e) {
    throw NotaryError(std::string("notary: marshal: ") + e.what());
  }
  cloudlink::HttpCall call;
  call.method = "POST";
  call.url = cloudlink::CloudURL(base, "/api/sh/notary/sign");
  call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  call.body = body.dump();
  call.timeout = notaryRelayTimeout();
  call.maxBody = kRelayReplyMax;
  auto a = cloudlink::Do(call);
  // Status 0 means that no HTTP reply was obtained, so the reason is in a.error and not in a body.
  if (a.status == 0) throw NotaryError("notary: http: " + a.error);
  if (a.status != 200) {
    logging::Error("notary relay: non-200", {{"status", std::to_string(a.status)}, {"body", a.body}});
    throw NotaryError("notary: cloud returned " + std::to_string(a.status) + ": " + a.body);
  }
  json j;
  try {
    j = json::parse(a.body);
  } catch (const std::exception& e) {
    throw NotaryError(std::string("notary: decode response: ") + e.what());
  }
  // Texts such as "[]" or "null" parse without error but carry no fields; without this check they
  // would come back as a successful result with every field empty.
  if (!j.is_object()) throw NotaryError("notary: decode response: the reply is not a JSON object");
  NotaryResult out;
  out.SignatureID = str(j, "signature_id");
  out.Signature = str(j, "signature");
  out.Nonce = str(j, "nonce");
  // A missing or unreadable time becomes the zero TimePoint, which UIDocumentSignConfirm replaces
  // with its own clock before it works out the retention.
  out.SignedAt = store::ParseTime(str(j, "signed_at")).value_or(runtime::TimePoint{});
  out.VerificationURL = str(j, "verification_url");
  out.CertificateFingerprint = str(j, "certificate_fingerprint");
  return out;
}

}  // namespace handler
