// The jurisdiction a request's pages state: the signed-in account's, else the public site's (see
// jurisdiction/resolve.h; a page about a property or tenancy takes that property's record).
#pragma once
#include <string_view>

#include "http/context.h"
#include "jurisdiction/config.h"

namespace jurisdiction {

// Stores the public site's record (and so its country) in the context, as detection decided it.
void WithJurisdiction(http::RequestContext& ctx, const Config& record);
// The signed-in account's record (ForAccount), else the site's, else the New Zealand record.
const Config& FromContext(const http::RequestContext& ctx);
// "NZ" or "AU": the country of FromContext.
std::string_view CountryFromContext(const http::RequestContext& ctx);
bool IsNZ(const http::RequestContext& ctx);
bool IsAU(const http::RequestContext& ctx);

}  // namespace jurisdiction
