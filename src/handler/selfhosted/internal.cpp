// Internal endpoints of the local site.
#include "handler/selfhosted/internal.h"

#include <nlohmann/json.hpp>

#include "documents/upload.h"
#include "handler/selfhosted/updater.h"
#include "handler/stored_download.h"
#include "runtime/buildinfo.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/localdocs/signed_link.h"

namespace handler {
namespace {

constexpr std::string_view kDocsPrefix = "/internal/docs/";

bool linkValid(Handler& h, localdocs::LinkMethod method, std::string_view key, const http::Request& req) {
  return localdocs::VerifyLink(h.cfg().SecretKey, method, key, req.Query("sig"), h.clock().Now());
}

// The downloaded file's name as it may stand inside the quoted filename parameter: double quotes
// and control characters (CR and LF among them) removed.
std::string cleanFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name)
    if (c != '"' && c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  return out;
}

}  // namespace

std::string detectContentType(std::string_view b) {
  if (b.size() > 4 && b.substr(0, 4) == "%PDF") return "application/pdf";
  if (b.size() > 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
    return "image/jpeg";
  if (b.size() > 4 && b.substr(0, 4) == "\x89PNG") return "image/png";
  return "application/octet-stream";
}

void docHandler(Handler& h, http::Request& req, http::Response& res) {
  std::string_view path = req.path;
  std::string key(path.starts_with(kDocsPrefix) ? path.substr(kDocsPrefix.size()) : std::string_view());
  if (!linkValid(h, localdocs::LinkMethod::Get, key, req)) {
    res.Error("forbidden", 403);
    return;
  }
  if (!h.DocumentStore) {
    res.Error("document store not configured", 503);
    return;
  }
  // Read from the store in pieces and sent as it is read: the type comes from the first 512 bytes.
  const auto failed = sendStoredFile(*h.DocumentStore, key, res, [&](std::string type) {
    // The type comes from the bytes, never from the name; markup is served as plain text, and only
    // PDFs and pictures are ever shown in the browser, inside a sandbox.
    std::string_view bare = std::string_view(type).substr(0, type.find(';'));
    bool showable = bare == "application/pdf" || bare == "image/jpeg" || bare == "image/png" || bare == "image/gif" ||
                    bare == "image/webp";
    if (bare == "text/html" || bare == "text/xml") type = "text/plain; charset=utf-8";
    std::string name = cleanFileName(req.Query("dl"));
    if (req.Query("inline") == "1" && showable) {
      res.headers.Set("Content-Disposition", "inline");
    } else {
      res.headers.Set("Content-Disposition",
                      name.empty() ? std::string("attachment") : "attachment; filename=\"" + name + "\"");
    }
    res.headers.Set("Content-Type", type);
    res.headers.Set("X-Content-Type-Options", "nosniff");
    res.headers.Set("Content-Security-Policy", "sandbox");
    res.status = 200;
  });
  if (failed) res.Error("404 page not found", 404);
}

void uploadHandler(Handler& h, http::Request& req, http::Response& res) {
  if (req.method != "PUT" && req.method != "POST") {
    res.Error("method not allowed", 405);
    return;
  }
  std::string key = req.Query("key");
  if (key.empty()) {
    res.Error("missing key", 400);
    return;
  }
  if (!linkValid(h, localdocs::LinkMethod::Put, key, req)) {
    res.Error("forbidden", 403);
    return;
  }
  // The server only hands over a body it read completely, so a cut-off upload never gets here.
  if (req.body.size() > kMaxUploadBytes) {
    res.Error("upload too large", 413);
    return;
  }
  if (!h.DocumentStore) {
    res.Error("storage error", 500);
    return;
  }
  std::string contentType = req.Query("content_type");
  if (contentType.empty()) contentType = req.Header("Content-Type");
  try {
    h.DocumentStore->PutObject(key, contentType, req.body);
  } catch (const std::exception& e) {
    logging::Error("internal: upload failed", {{"err", e.what()}});
    res.Error("storage error", 500);
    return;
  }
  res.status = 200;
  res.body.clear();
}

void updateStatusHandler(Handler& h, http::Request&, http::Response& res) {
  UpdateState st = h.Updater ? h.Updater->State() : UpdateState{};
  nlohmann::ordered_json out = {
      {"current_version", std::string(buildinfo::kVersion)},
      {"latest_version", st.LatestVersion},
      {"update_ready", st.UpdateReady},
      {"release_notes", st.ReleaseNotes},
      {"error", st.Error},
  };
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.body = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace handler
