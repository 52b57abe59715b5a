// E-mailing a letter from a tenancy: POST /app/tenancies/{id}/email-letter rebuilds the letter
// named by `letter_type` from the page's hidden fields, files and signs it, and mails it to the
// tenancy's primary tenant; POST /app/tenancies/{id}/letter-pdf draws the same letter to download.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void EmailLetter(Handler& h, http::Request& req, http::Response& res);

// POST /app/tenancies/{id}/letter-pdf: the same letter drawn from the same fields, answered as
// the PDF to download (not filed, not mailed, no signature note); the tenant need not have an
// e-mail address.
void DownloadLetterPDF(Handler& h, http::Request& req, http::Response& res);

// A posted whole number: the whole text digits (an empty text is 0), at most max; nothing when
// the text is anything else (a sign, a decimal point, trailing characters, too large).
std::optional<std::int64_t> postedWhole(std::string_view s, std::int64_t max);

}  // namespace handler
