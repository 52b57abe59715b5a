// Links of the home page and its cards to pages that may not be served yet.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// <a href class>body</a> when the site serves GET at href's path (the part before "?" or "#"),
// else the body in a <span> with the same classes: a page that is not built is never linked.
void linkIfServed(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view classes,
                  const Component& body);
bool servedPath(const http::RequestContext& ctx, std::string_view href);

}  // namespace html
