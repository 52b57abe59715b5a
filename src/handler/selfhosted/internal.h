// The local site's internal endpoints, served by the request multiplexer in front of the routers:
// document download and upload through signed links, and the update status for the page script.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Uploads above this are refused and nothing is stored.
inline constexpr std::size_t kMaxUploadBytes = 50u << 20;

// The type a stored document is served as: PDF, JPEG or PNG by their first bytes, else
// "application/octet-stream". (The type given at upload is not kept.)
std::string detectContentType(std::string_view data);

// Any method on /internal/docs/<key>?sig=...: the stored bytes, 403 for a missing, wrong or
// expired signature, 404 "404 page not found" when the object cannot be read.
// inline=1 serves it inline, else a non-empty dl names the downloaded file.
void docHandler(Handler& h, http::Request& req, http::Response& res);

// PUT or POST /internal/upload?key=...&content_type=...&sig=...: stores the body under the key.
// 405 for another method, 400 without a key, 403 without a valid signature, 413 above
// kMaxUploadBytes, 500 "storage error" when the store refuses; 200 with no body when stored.
void uploadHandler(Handler& h, http::Request& req, http::Response& res);

// /internal/update-status: the updater's state as one JSON object (no line feed after it).
void updateStatusHandler(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
