// Stored files sent in pieces as the store reads them.
#include "handler/stored_download.h"

#include <cstdint>

#include "documents/upload.h"
#include "http/response.h"
#include "http/streamed_body.h"
#include "runtime/log.h"
#include "store/documents.h"

namespace handler {

std::optional<StoredFileFailure> sendStoredFile(store::DocumentStore& docs, std::string_view key, http::Response& res,
                                                const std::function<void(const std::string& sniffedType)>& head) {
  // What the type is sniffed from (sniffContentType reads no further).
  constexpr size_t kSniffBytes = 512;
  // Holds the opening pieces until there is enough to sniff. Whether body is set tells the rest of
  // the function if the answer has begun.
  std::string first;
  std::optional<std::uint64_t> length;
  std::optional<http::StreamedBody> body;
  // Runs once. The head and the length have to be set before the first Append, which may send
  // them.
  const auto begin = [&] {
    head(documents::sniffContentType(first));
    body.emplace(res);
    if (length) body->SetLength(*length);
    body->Append(first);
    // Swapping with an empty string frees the buffer, which clear() need not do.
    std::string().swap(first);
  };
  try {
    docs.ReadObject(
        key, [&](std::uint64_t n) { length = n; },
        [&](std::string_view piece) {
          if (body) return body->Append(piece);
          first.append(piece);
          if (first.size() >= kSniffBytes) begin();
        });
  } catch (const http::StreamClosed&) {
    // Caught ahead of the general handler, so a client that left is not reported as a store
    // failure.
    throw;
  } catch (const store::DocumentNotFound& e) {
    if (body) throw;
    return StoredFileFailure{e.what(), true};
  } catch (const std::exception& e) {
    if (body) throw;  // begun: the answer is cut short
    return StoredFileFailure{e.what(), false};
  }
  // A file under 512 bytes, even an empty one, has not begun yet and is sent here.
  if (!body) begin();
  body->Finish();
  return std::nullopt;
}

void sendStoredPhoto(store::DocumentStore* docs, std::string_view key, http::Response& res, std::string_view what) {
  // Checked before the store, so a record without a photo answers 404 even where no storage is
  // configured.
  if (key.empty()) return res.Error("404 page not found", 404);
  if (!docs) return res.Error("storage not configured", 503);
  const auto failed = sendStoredFile(*docs, key, res, [&](const std::string& type) {
    res.status = 200;
    // rfind from position 0 tests for a prefix.
    if (type.rfind("image/", 0) == 0) {
      res.headers.Set("Content-Type", type);
      res.headers.Set("Content-Disposition", "inline; filename=\"photo.jpg\"");
    } else {
      res.headers.Set("Content-Type", "application/octet-stream");
      res.headers.Set("Content-Disposition", "attachment; filename=\"photo\"");
    }
    res.headers.Set("Cache-Control", "private, max-age=3600");
    res.headers.Set("X-Content-Type-Options", "nosniff");
  });
  if (failed) {
    logging::Error(std::string(what) + ": S3 get", {{"key", std::string(key)}, {"err", failed->message}});
    res.Error("404 page not found", 404);
  }
}

}  // namespace handler
