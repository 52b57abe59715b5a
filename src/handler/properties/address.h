// Address look-up endpoints: type-ahead suggestions (New Zealand and Australia), postal
// suggestions and delivery-point details, the council data of a picked address, and the postcode
// back-fill worker's interface to the national address table.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "linz/client.h"

namespace handler {

// Whether the instance has address data to suggest from: for Australia the national address
// file's table holds rows; for New Zealand the address service is configured, the instance is
// linked to the cloud (which answers suggestions), or the local address table holds rows.
bool addressDataAvailable(Handler& h, bool australian);

// The header of a suggestion answer given without address data ("none"); the forms then say
// that suggestions need the address data and how to load it.
inline constexpr std::string_view kAddressDataHeader = "X-Address-Data";

// GET /app/api/address-suggest?q=: at most ten suggestions, "[]" below three bytes; "[]" with
// X-Address-Data: none when there is no address data.
void UIAddressSuggest(Handler& h, http::Request& req, http::Response& res);
// GET /app/api/address-nzpost?q=: postal suggestions.
void UIAddressNZPost(Handler& h, http::Request& req, http::Response& res);
// GET /app/api/address-nzpost-details?dpid=: the postal record of one delivery point.
void UIAddressNZPostDetails(Handler& h, http::Request& req, http::Response& res);
// GET /app/api/address-enrich?address=&suburb=&city=: the council panel (Accept: text/html) or
// the record as JSON; the lookup is bounded by six seconds.
void UIAddressEnrich(Handler& h, http::Request& req, http::Response& res);

// Fills missing postcodes of local suggestions from the postal service, three lookups at a time,
// within the budget; what has not finished by then stays as it was.
inline constexpr std::chrono::milliseconds kPostcodeBudget{3000};
void enrichSuggestionsWithPostcodes(Handler& h, std::vector<linz::AddressSuggestion>& list,
                                    std::chrono::milliseconds budget = kPostcodeBudget);

// The back-fill worker's token: hex HMAC-SHA256 of a fixed label keyed by the secret key.
std::string postcodeWorkerToken(const Handler& h);
// GET /api/internal/postcode-next?n= (token in "secret" or Authorization: Bearer).
void UIPostcodeNext(Handler& h, http::Request& req, http::Response& res);
// POST /api/internal/postcode-result {secret, results:[{address_id, postcode, dpid, status}]}.
void UIPostcodeResult(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
