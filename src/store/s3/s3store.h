// The cloud edition's document store: one bucket of S3-compatible object storage, reached with
// AWS Signature Version 4 (libcurl signs the requests; presigned URLs are made here), with
// governance-mode retention locks on signed documents.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"
#include "store/documents.h"

namespace s3store {

struct Options {
  std::string region;
  std::string bucket;
  std::string accessKeyID;
  std::string secretKey;
  // Base URL of an S3-compatible service (e.g. "http://127.0.0.1:4568"), addressed path-style
  // (base/bucket/key). Empty: the bucket's virtual-hosted address https://BUCKET.s3.REGION.amazonaws.com.
  std::string endpoint;
  // The clock of presigned URLs; the system clock when null.
  const runtime::Clock* clock = nullptr;
  // Limit of one storage call.
  std::chrono::seconds timeout{60};
};

// How long presigned URLs stay valid.
inline constexpr std::chrono::seconds kPresignLifetime = std::chrono::hours(2);

class Client final : public store::DocumentStore {
 public:
  // Checks the settings (region, bucket and both keys are needed). Throws store::DocumentError
  // "s3store: load config: ...". Cheap: holds no connection.
  static std::unique_ptr<Client> New(Options opts);

  // Failures: store::DocumentError "s3store: delete: ...".
  void Delete(std::string_view key) override;
  // Failures: "s3store: get object \"KEY\": ..."; a missing object throws store::DocumentNotFound.
  std::string GetObject(std::string_view key) override;
  using store::DocumentStore::ReadObject;
  void ReadObject(std::string_view key, const std::function<void(std::uint64_t)>& length,
                  const std::function<void(std::string_view)>& piece) override;
  // A GET URL valid for two hours that downloads as an attachment named after the sanitised name.
  std::string PresignGet(std::string_view key, std::string_view fileName) override;
  // The same, shown inline.
  std::string PresignGetInline(std::string_view key, std::string_view fileName) override;
  // A PUT URL valid for two hours; the upload must carry this Content-Type.
  std::string PresignPut(std::string_view key, std::string_view contentType) override;
  // Failures: "s3store: put object: ...".
  void PutObject(std::string_view key, std::string_view contentType, std::string_view data) override;
  // Object-lock retention in GOVERNANCE mode until the given time. Failures (a bucket without
  // object lock among them): "s3store: set retention on \"KEY\": ...".
  void SetRetention(std::string_view key, std::chrono::system_clock::time_point until) override;

 private:
  explicit Client(Options opts) : opts_(std::move(opts)) {}
  Options opts_;
};

// A file name fit for the filename parameter of Content-Disposition: separators become "_",
// typographic dashes, quotes and the ellipsis become their ASCII forms, every other character
// outside printable ASCII (and the double quote) becomes "_"; an empty result is "download".
std::string sanitiseFilename(std::string_view name);

// Where a bucket and its objects are addressed.
struct Address {
  std::string scheme;  // "https" or "http"
  std::string host;    // with ":port" when not the default
  std::string path;    // the encoded path of the bucket ("" for virtual-hosted) or object
};
Address ObjectAddress(const Options& opts, std::string_view key);
// The bucket's own URL (virtual-hosted, or endpoint/bucket).
std::string BucketURL(const Options& opts);

// A SigV4 query-signed URL (UNSIGNED-PAYLOAD, signed headers "host" plus those given, by lower-case
// name). `query` holds extra parameters (unencoded), signed with the rest.
std::string PresignURL(std::string_view method, const Address& addr, std::string_view region,
                       std::string_view accessKeyID, std::string_view secretKey,
                       std::chrono::system_clock::time_point now, std::chrono::seconds expires,
                       const std::map<std::string, std::string>& query,
                       const std::map<std::string, std::string>& signedHeaders = {});

// The health check's probe: an unsigned HEAD of the bucket URL with a 3-second limit. Returns the
// failure's message, or nothing when the bucket answered (any status but 404, 403 included).
std::optional<std::string> CheckBucket(const Options& opts);

}  // namespace s3store
