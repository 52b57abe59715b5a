// The one-shot message of a redirect (query parameter "flash") carried into the request context.
#pragma once
#include "http/router.h"

namespace middleware {

// Copies the first non-empty "flash" query value, unchanged, into req.ctx.flash. Interpreting
// it (the "ERR:" prefix, "|" arguments, translation) is the page shell's business.
http::Middleware FlashToContext();

}  // namespace middleware
