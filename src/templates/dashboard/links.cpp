// Links to pages that may not be served yet.
#include "templates/dashboard/links.h"

#include "templates/helpers.h"

namespace html {

// Links to a page only if the site answers GET at its path. The query and fragment are cut off
// before the route lookup, so "/tenancies?live=1#top" is tested as "/tenancies", while
// linkIfServed still writes the full href.
bool servedPath(const http::RequestContext& ctx, std::string_view href) {
  return routeExists(ctx, href.substr(0, href.find_first_of("?#")));
}

void linkIfServed(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view classes,
                  const Component& body) {
  if (servedPath(ctx, href)) {
    h.Markup("<a").Attr("href", href).Attr("class", classes).Markup(">").Render(body).Markup("</a>");
  } else {
    h.Markup("<span").Attr("class", classes).Markup(">").Render(body).Markup("</span>");
  }
}

}  // namespace html
