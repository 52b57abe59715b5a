// Content coding of answers: the q value a request's Accept-Encoding gives a coding, and the gzip
// coding of a page or JSON answer built in memory.
#pragma once
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace http {

// The q value the Accept-Encoding header gives coding (0 when it is not listed; "*" counts).
double AcceptQ(std::string_view header, std::string_view coding);

// Compresses an HTML or JSON answer of at least 1 KiB with gzip when the request accepts gzip:
// Content-Encoding and Vary set, the body replaced. Answers already coded, bodies carried in the
// executable (static files have their own compressed forms), empty or bodiless statuses and pages
// a cross-site request asked for are left as they are.
void CompressAnswer(const Request& req, Response& res);

// The gzip form of bytes (exposed for tests).
std::string Gzip(std::string_view bytes);

}  // namespace http
