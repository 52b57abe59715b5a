// The tradesperson's job portal on the applicant host: the open maintenance jobs assigned to the
// signed-in profile's verified e-mail address (the binding, evaluated in every statement; no stored
// link between a profile and an address-book entry), the start and complete posts, photos through
// the maintenance photo pipeline, quotes and invoices. Cloud edition only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The largest invoice file taken, in bytes (12 MiB, exactly that size allowed).
inline constexpr std::size_t kTradieInvoiceBytes = 12u << 20;
// The largest quote or invoice amount, in cents ($999,999.99).
inline constexpr std::int64_t kTradieAmountMaxCents = 99'999'999;
// The most characters of a quote's or an invoice's description.
inline constexpr std::size_t kTradieDescriptionChars = 2000;

// SQL condition: the maintenance request whose columns are qualified by `request` is a job of the
// profile bound as $profileParam: its assigned address-book entry (of the request's owner) carries
// the profile's e-mail address, both lower-cased, and the profile's address is verified. The entry
// is read by its key.
std::string TradieJobSQL(std::string_view request, int profileParam);

// SQL scalar subquery: the lower-cased e-mail address of the profile bound as $profileParam when the
// address is verified, else NULL. An address-book entry whose email_key equals it carries the
// profile's address. Compared as a value (not correlated with the entry), so under row-level security
// the entries are found through tradies(email_key) and not by reading every entry of the platform.
std::string TradieProfileKeySQL(int profileParam);

// The profile's open jobs, newest first: $1 the profile, $2 the most rows, $3 New Zealand's date
// (the current tenancy of a job's property, when the job names none). Columns: id, title,
// description, priority, status, address, landlord's name, phone and e-mail, the tenant's name,
// phone and e-mail (empty when none), created at. Found from the entries that carry the address, so
// the platform's other entries, jobs and tenancies are never read.
std::string tradieJobsSQL();

// A quote or invoice amount as typed: the house money reader, then more than 0 and at most
// kTradieAmountMaxCents; a point must have digits on both sides ("10." and ".5" are refused).
// Nothing when it is refused.
std::optional<std::int64_t> tradieAmountCents(std::string_view text);

// Whether a stored file of this sniffed type is shown in the browser (PDF and raster images);
// anything else is downloaded as application/octet-stream.
bool tradieInvoiceShownInline(std::string_view sniffedType);

void UITradieJobsList(Handler& h, http::Request& req, http::Response& res);    // GET /tradie/jobs
void UITradieJobStatus(Handler& h, http::Request& req, http::Response& res);   // POST /tradie/jobs/{id}/status
void UITradieJobPhoto(Handler& h, http::Request& req, http::Response& res);    // POST /tradie/jobs/{id}/photo
void UITradieJobQuote(Handler& h, http::Request& req, http::Response& res);    // POST /tradie/jobs/{id}/quote
void UITradieJobInvoice(Handler& h, http::Request& req, http::Response& res);  // POST /tradie/jobs/{id}/invoice

}  // namespace handler
