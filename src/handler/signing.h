// The document signer as the features that sign or verify reach it.
#pragma once
#include "handler/handler.h"
#include "http/response.h"

namespace runtime {
class Signer;
}

namespace handler {

// The Handler's document signer; without one, answers 503 "Document signing is not configured"
// and returns null, so a feature writes: `auto* s = requireSigner(h, res); if (!s) return;`.
const runtime::Signer* requireSigner(const Handler& h, http::Response& res);

}  // namespace handler
