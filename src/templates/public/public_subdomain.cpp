// Public subdomain header and footer.
#include "templates/public/public_subdomain.h"

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

// Writes the top and bottom strips of a page into the caller's Html, without opening or closing
// the document, so the caller places them around its own content. Links to the main site are
// absolute, built from the bare host in appDomain, and so work from whatever host serves the page;
// the logo image is loaded from the serving host.
void PublicSubdomainHeader(Html& h, const http::RequestContext& ctx, std::string_view appDomain,
                           std::string_view ctaLabel, std::string_view ctaURL) {
  h.Markup(
      "<header class=\"bg-white border-b p-4\"><div class=\"max-w-5xl mx-auto flex items-center justify-between gap-4\">");
  h.Markup("<a").Attr("href", "https://" + std::string(appDomain));
  h.Markup("><img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"h-8\"></a>");
  h.Markup("<div class=\"flex items-center gap-4 text-xs text-gray-500\">");
  // The separator bar belongs to the link, so a label without a URL leaves neither behind.
  if (!ctaLabel.empty() && !ctaURL.empty()) {
    h.Markup("<a").Attr("href", ctaURL).Markup(" class=\"text-xs text-indigo-600 font-medium hover:text-indigo-800\">");
    h.Text(ctaLabel).Markup("</a> <span class=\"text-gray-300\">|</span>");
  }
  langSwitcher(h, ctx);
  h.Markup("</div></div></header>");
}

void PublicSubdomainFooter(Html& h, const http::RequestContext& ctx, std::string_view appDomain) {
  // No trailing slash, because each path below brings its own: site plus "/terms".
  std::string site = "https://" + std::string(appDomain);
  h.Markup("<footer class=\"text-center text-xs text-gray-400 py-6 border-t bg-white mt-auto\">&copy; ");
  h.Text(currentYear()).Markup(" <a").Attr("href", site).Markup(" class=\"hover:text-gray-600\">TallowBrook</a>");
  const std::pair<std::string_view, std::string_view> links[] = {{"/privacy", "ll.footer.privacy"},
                                                                 {"/terms", "ll.footer.terms"},
                                                                 {"/contact", "ll.footer.contact"}};
  for (auto [path, key] : links) {
    h.Markup(" &bull; <a").Attr("href", site + std::string(path)).Markup(" class=\"underline hover:text-gray-600\">");
    h.Text(T(ctx, key)).Markup("</a>");
  }
  h.Markup("</footer>");
}

}  // namespace html
