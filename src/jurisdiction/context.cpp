// Reading and writing the jurisdiction of a request context.
#include "jurisdiction/context.h"

namespace jurisdiction {

void WithJurisdiction(http::RequestContext& ctx, const Config& record) { ctx.jurisdiction = &record; }

const Config& FromContext(const http::RequestContext& ctx) {
  return ctx.jurisdiction ? *ctx.jurisdiction : GetByCode("NZ");
}

std::string_view CountryFromContext(const http::RequestContext& ctx) {
  return ctx.jurisdiction ? std::string_view(ctx.jurisdiction->Country) : std::string_view("NZ");
}

bool IsNZ(const http::RequestContext& ctx) { return CountryFromContext(ctx) == "NZ"; }
bool IsAU(const http::RequestContext& ctx) { return CountryFromContext(ctx) == "AU"; }

}  // namespace jurisdiction
