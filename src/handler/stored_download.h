// A stored file answered as it is read from the document store, whichever store holds it (the
// self-hosted edition's documents folder, the cloud's object storage).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace http {
struct Response;
}
namespace store {
class DocumentStore;
}

namespace handler {

// Why a stored file could not be answered; nothing of it was written.
struct StoredFileFailure {
  std::string message;    // the store's, for the log (it names the key)
  bool notFound = false;  // nothing is stored under the key
};

// Sends the file stored under key as the answer's body while it is read: `head` sets the status
// and headers once, from the type sniffed from the file's first 512 bytes, before anything goes
// out; the file's length is the answer's Content-Length, and each piece goes to the connection as
// the store hands it over, so no download holds a whole file in memory however large it is or
// however many run at once. Returns the failure when the store cannot give the file: nothing was
// written, and the caller answers its own error. A failure once the file has begun is thrown on
// (the store's error, or http::StreamClosed when the client took no more): the server then ends
// the answer cut short, short of its Content-Length, never as if it were whole.
std::optional<StoredFileFailure> sendStoredFile(store::DocumentStore& docs, std::string_view key, http::Response& res,
                                                const std::function<void(const std::string& sniffedType)>& head);

// A stored photo (an inspection item's, a maintenance request's) sent by sendStoredFile: only a
// picture is shown in place; anything else (a stored page, a script) is a download of unknown
// type, never rendered from this host. Kept an hour in the browser's private cache. A store that
// is not configured answers 503, a file it cannot give 404 (logged under `what`).
void sendStoredPhoto(store::DocumentStore* docs, std::string_view key, http::Response& res, std::string_view what);

}  // namespace handler
