// The jurisdiction a request carries in its context, as country detection left it.
#pragma once
#include <string_view>

#include "http/context.h"
#include "jurisdiction/config.h"

namespace jurisdiction {

// Stores the record (and so its country) in the context.
void WithJurisdiction(http::RequestContext& ctx, const Config& record);
// The record in the context, else the New Zealand record.
const Config& FromContext(const http::RequestContext& ctx);
// "NZ" or "AU": the country of the record in the context, else "NZ".
std::string_view CountryFromContext(const http::RequestContext& ctx);
// True also when the context carries no record.
bool IsNZ(const http::RequestContext& ctx);
bool IsAU(const http::RequestContext& ctx);

}  // namespace jurisdiction
