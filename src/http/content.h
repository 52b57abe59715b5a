// Answers of whole files and byte ranges: the Range header, HTTP dates, and a file from disk
// served with Last-Modified, conditional requests and a single byte range.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace http {

enum class RangeResult { Whole, Part, Unsatisfiable };

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" over content of size bytes; several ranges,
// another unit or a malformed header serve the whole content.
RangeResult ParseRange(std::string_view header, std::uint64_t size, std::uint64_t& start, std::uint64_t& end);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HTTPDate(std::time_t t);
// The IMF-fixdate form above; nullopt for anything else.
std::optional<std::time_t> ParseHTTPDate(std::string_view s);

// Serves the file at path: Content-Type as given, Last-Modified with If-Modified-Since (304),
// Accept-Ranges and one byte range (206, or 416 when it lies past the end); only the bytes
// answered are read. False, with the response untouched, when the file cannot be opened or is
// not a regular file.
bool ServeFile(const Request& req, Response& res, const std::string& path, std::string_view contentType);

}  // namespace http
