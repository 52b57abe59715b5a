// The self-hosted edition's document store: files in the data directory's documents folder,
// reached by the browser through signed links to the local site's internal endpoints.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.h"
#include "store/documents.h"

namespace localdocs {

struct Options {
  // Signs the links; a store without a secret hands out links that no endpoint accepts.
  std::string secretKey;
  // How long a handed-out link stays valid.
  std::chrono::seconds linkLifetime = std::chrono::hours(2);
  // The clock of the links' expiry; the system clock when null.
  const runtime::Clock* clock = nullptr;
};

// Files are written through a temporary file and a rename, so a reader never sees half a file.
// Directories are created 0700 and files 0600. Keys with "." or ".." segments, absolute keys and
// keys holding a NUL byte map to no path at all.
class Store final : public store::DocumentStore {
 public:
  // Creates the base directory and its parents. Throws store::DocumentError
  // "localdocs: mkdir <dir>: <cause>". baseURL is the local site's scheme, host and port.
  static std::unique_ptr<Store> New(std::string baseDir, std::string baseURL, Options opts = {});

  void Delete(std::string_view key) override;
  std::string GetObject(std::string_view key) override;
  using store::DocumentStore::ReadObject;
  void ReadObject(std::string_view key, const std::function<void(std::uint64_t)>& length,
                  const std::function<void(std::string_view)>& piece) override;
  // baseURL + "/internal/docs/" + key as one path segment + "?dl=" + file name + "&sig=" + token.
  std::string PresignGet(std::string_view key, std::string_view fileName) override;
  // baseURL + "/internal/docs/" + key as one path segment + "?inline=1&sig=" + token.
  std::string PresignGetInline(std::string_view key, std::string_view fileName) override;
  // baseURL + "/internal/upload?key=" + key + "&content_type=" + type + "&sig=" + token.
  std::string PresignPut(std::string_view key, std::string_view contentType) override;
  // The content type is not stored.
  void PutObject(std::string_view key, std::string_view contentType, std::string_view data) override;
  // Local files have no retention lock: succeeds and does nothing.
  void SetRetention(std::string_view key, std::chrono::system_clock::time_point until) override {}
  // Files of writes a crash cut short ("<name>.tmp-<hex>", never renamed into place) last
  // changed before the given time.
  int RemovePartialWrites(std::chrono::system_clock::time_point before) override;

  const std::string& BaseDir() const { return baseDir_; }

 private:
  Store(std::string baseDir, std::string baseURL, Options opts);
  std::chrono::system_clock::time_point expiry() const;

  std::string baseDir_;
  std::string baseURL_;
  Options opts_;
};

// Whether a key may name a file: no segment (split at "/" and "\") is "." or "..", the key is not
// absolute (no leading separator, no drive letter), not empty and holds no NUL byte.
bool safeKey(std::string_view key);

// The path a key is written to. Keys of three or more segments whose second segment is longer
// than four characters fan out over two levels of two characters each:
// "property-photos/abcd1234-x/own/ph.jpg" -> base/property-photos/ab/cd/1234-x/own/ph.jpg.
// Every other key maps to base/key.
std::optional<std::string> localPath(std::string_view base, std::string_view key);
// The earlier one-level fan-out (read and deleted, never written): base/first/ab/cd1234-x/rest,
// for three or more segments whose second is longer than two characters.
std::optional<std::string> oneLevelPath(std::string_view base, std::string_view key);
// The earliest flat layout: base/key.
std::optional<std::string> legacyPath(std::string_view base, std::string_view key);

}  // namespace localdocs
