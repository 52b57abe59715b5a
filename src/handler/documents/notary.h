// The one entry point that attests a stored document's hash (`Notarize`): the cloud edition signs
// with its own key and records the signature row in the owner's data; a self-hosted instance relays
// the request to the cloud's notary with its grant token and keeps nothing locally. Also the shared
// insert of a signature row and the one helper that builds every public verification link.
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "handler/handler.h"
#include "runtime/clock.h"

namespace store {
class Querier;
}

namespace handler {

// A failed notarisation; the text begins "notary: ".
class NotaryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a signature's metadata (the keys are those its caller documents).
using MetaValue = std::variant<std::string, bool>;
using MetadataMap = std::map<std::string, MetaValue>;

struct NotaryRequest {
  std::string DocumentID;    // the signed `documents` row; empty: none
  std::string DocumentHash;  // lower-case hex SHA-256 of the stored bytes
  std::string SignerName;
  std::string SignerEmail;
  std::string SignerRole;   // "landlord" or "tenant"
  std::string SignerIP;     // the client address of the request that caused the signature
  std::string ConsentText;  // empty: kAutoSignedConsent (the cloud's own default on the relay)
  std::optional<MetadataMap> Metadata;
  std::string Filename;
  std::string SigningRequestID;  // empty for every caller of Notarize
  std::string OwnerID;
};

struct NotaryResult {
  std::string SignatureID;  // the row's id (in the cloud's database on the relay)
  std::string Signature;    // standard base64, 88 characters
  std::string Nonce;        // 32 lower-case hex characters
  runtime::TimePoint SignedAt{};
  std::string VerificationURL;  // the public page of the document's signatures
  std::string CertificateFingerprint;
};

inline constexpr std::string_view kAutoSignedConsent = "Auto-signed on send via TallowBrook";

// Signs (cloud) or relays (self-hosted) and returns the complete result; throws NotaryError.
// Every caller but the landlord's own signing treats a failure as a warning and goes on unsigned.
NotaryResult Notarize(Handler& h, const NotaryRequest& r);
NotaryResult notarizeLocally(Handler& h, const NotaryRequest& r);
NotaryResult notarizeViaRelay(Handler& h, const NotaryRequest& r);
// How long the relay waits for the cloud's notary: 15 seconds, unless a test of a cloud that never
// answers has set a shorter wait (zero sets the 15 seconds again).
std::chrono::milliseconds notaryRelayTimeout();
void setNotaryRelayTimeoutForTesting(std::chrono::milliseconds wait);

// The public address of a verification page ("/verify/doc/{id}", "/verify/{id}", "/verify/document"):
// "https://" + AppDomain in the cloud; on a self-hosted instance the cloud's base URL, where its
// relayed signatures live (its own /verify pages find none of them).
std::string VerificationURL(const runtime::Config& cfg, std::string_view path);

// Whether a grant token may be sent to this base URL: https, or plain http to this machine.
bool grantMayGoTo(std::string_view baseURL);

// The metadata as a JSON object text; nothing when absent (an empty map gives "{}").
std::optional<std::string> metadataJSON(const std::optional<MetadataMap>& m);

// One `document_signatures` row written in the caller's transaction (owner scope or operator
// scope naming the owner). Returns the new id.
struct SignatureRow {
  std::string OwnerID;
  std::string DocumentID;  // empty: NULL
  std::string DocumentHash;
  std::string Signature;
  std::string SignerName;
  std::string SignerEmail;
  std::string SignerIP;
  std::string Nonce;
  runtime::TimePoint SignedAt{};
  std::string Fingerprint;
  std::string ConsentText;
  std::optional<std::string> MetadataJSON;
  std::string SigningRequestID;  // empty: NULL
  std::string SignerRole;
};
std::string insertSignatureTx(store::Querier& q, const SignatureRow& r);

}  // namespace handler
