// Reading and writing the jurisdiction of a request context.
#include "jurisdiction/context.h"

#include "jurisdiction/resolve.h"

namespace jurisdiction {

// Keeps only the address, so the record must outlive the context, as the shared records do.
void WithJurisdiction(http::RequestContext& ctx, const Config& record) { ctx.jurisdiction = &record; }

// Account lookup comes first, so the country helpers below may differ from what WithJurisdiction
// stored.
const Config& FromContext(const http::RequestContext& ctx) { return ForAccount(ctx); }

std::string_view CountryFromContext(const http::RequestContext& ctx) { return FromContext(ctx).Country; }

bool IsNZ(const http::RequestContext& ctx) { return CountryFromContext(ctx) == "NZ"; }
bool IsAU(const http::RequestContext& ctx) { return CountryFromContext(ctx) == "AU"; }

}  // namespace jurisdiction
