// The landing shell and the two country home pages.
#include "templates/public/home.h"

#include <string>
#include <utility>

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Written out as raw markup, so it must stay a constant. It is hidden from screen readers because
// the button around it carries the label.
constexpr std::string_view kHomeMenuIcon =
    "<svg class=\"w-6 h-6\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M4 6h16M4 12h16M4 18h16\">"
    "</path></svg>";

// The site's own pages the bar and the footer link, where this site (or the public site) has them.
constexpr std::pair<std::string_view, std::string_view> kSiteLinks[] = {{"/faq", "pub.nav.faq"},
                                                                        {"/switch", "pub.nav.switching"},
                                                                        {"/contact", "pub.nav.contact"}};
// Pairs of a path and the translation key of its label, like the list above, but used by the
// footer alone. The order here is the order on the page.
constexpr std::pair<std::string_view, std::string_view> kLegalLinks[] = {{"/privacy", "ll.footer.privacy"},
                                                                         {"/terms", "ll.footer.terms"},
                                                                         {"/security", "ll.footer.security"},
                                                                         {"/ethics", "ll.footer.ethics"},
                                                                         {"/complaints", "pub.nav.complaints"}};

// Writes one link, or nothing at all for an empty address, so the loops over the link lists can
// pass the result of publicPageURL straight in and pages without an address drop out. The label is
// escaped, but the class goes out as raw markup and must be a constant from this code.
void homeLink(Html& h, const std::string& href, std::string_view cls, std::string_view label) {
  if (href.empty()) return;
  h.Markup("<a").Attr("href", href).Markup(" class=\"").Markup(cls).Markup("\">").Text(label).Markup("</a>");
}

// Writes the navigation twice, as a bar for wide screens and as a drop-down for narrow ones, with
// style classes deciding which one shows. A link added to one has to be added to the other, except
// for those in kSiteLinks, which both loops read.
void landingNav(Html& h, const http::RequestContext& ctx) {
  constexpr std::string_view kLink = "text-sm font-medium text-gray-700 hover:text-indigo-600";
  constexpr std::string_view kDrop = "block px-4 py-2 text-sm text-gray-700 hover:bg-gray-50";
  // Worked out once because the bar and the drop-down both use them. If either is empty, its link
  // is missing from both.
  const std::string login = publicPageURL(ctx, "/login"), reg = publicPageURL(ctx, "/register");
  // The nav tag is left open here so that Attr can add the translated label to it; the next call
  // adds the class and closes the tag. The same pattern is used wherever Attr follows Markup.
  h.Markup("<header class=\"relative bg-white border-b\"><nav").Attr("aria-label", T(ctx, "pub.landing.menu"));
  h.Markup(" class=\"max-w-6xl mx-auto px-4 sm:px-6\"><div class=\"flex items-center justify-between h-16\">");
  h.Markup(
      "<a href=\"/\" class=\"flex items-center gap-2\"><img src=\"/static/logo.png\" alt=\"\" style=\"height:32px\">"
      "<span class=\"font-semibold text-gray-900\">TallowBrook</span></a>");
  h.Markup("<div class=\"hidden sm:flex items-center gap-5\">");
  for (auto [path, key] : kSiteLinks) homeLink(h, publicPageURL(ctx, path), kLink, T(ctx, key));
  h.Markup("<span class=\"text-xs border-l border-gray-200 pl-4\">");
  langSwitcher(h, ctx);
  h.Markup("</span>");
  homeLink(h, login, "text-sm font-medium text-indigo-700 hover:text-indigo-800", T(ctx, "pub.nav.sign_in"));
  homeLink(h, reg, "px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-lg hover:bg-indigo-700",
           T(ctx, "pub.nav.start_free"));
  // data-target and aria-controls must both name the id of the drop-down written below. The button
  // itself disappears from the sm width up, where the bar takes over.
  h.Markup(
      "</div><button type=\"button\" class=\"sm:hidden p-2 text-gray-700\" data-action=\"toggle-hidden\" "
      "data-target=\"mobile-nav\" aria-controls=\"mobile-nav\"");
  h.Attr("aria-label", T(ctx, "pub.landing.menu")).Markup(">").Markup(kHomeMenuIcon).Markup("</button></div>");
  // The two classes do different work: "hidden" keeps the menu closed until it is taken off, and
  // "sm:hidden" keeps it closed on wide screens even then, so an opened menu does not stay beside
  // the bar when the window grows.
  h.Markup("<div id=\"mobile-nav\" class=\"hidden sm:hidden pb-3\">");
  for (auto [path, key] : kSiteLinks) homeLink(h, publicPageURL(ctx, path), kDrop, T(ctx, key));
  homeLink(h, login, kDrop, T(ctx, "pub.nav.sign_in"));
  homeLink(h, reg, "block mx-4 mt-2 px-4 py-2 text-center text-sm font-medium text-white bg-indigo-600 rounded-lg",
           T(ctx, "pub.nav.start_free"));
  h.Markup("<div class=\"mt-3 border-t border-gray-100 px-4 pt-3 text-xs\">");
  langSwitcher(h, ctx);
  h.Markup("</div></div></nav></header>");
}

// Repeats the site links from the header and adds the legal ones, each left out when it has no
// address. The language switcher here is the third on the page, after the two in the header.
void landingFooter(Html& h, const http::RequestContext& ctx) {
  constexpr std::string_view kLink = "text-gray-600 hover:text-indigo-700";
  h.Markup("<footer class=\"border-t bg-white mt-auto\"><div class=\"max-w-6xl mx-auto px-4 py-8 text-sm\">");
  h.Markup("<p class=\"text-gray-600\">").Text(T(ctx, "pub.landing.footer_tagline")).Markup("</p>");
  h.Markup("<div class=\"mt-4 flex flex-wrap gap-x-5 gap-y-2\">");
  for (auto [path, key] : kSiteLinks) homeLink(h, publicPageURL(ctx, path), kLink, T(ctx, key));
  for (auto [path, key] : kLegalLinks) homeLink(h, publicPageURL(ctx, path), kLink, T(ctx, key));
  h.Markup("<span class=\"text-gray-300\" aria-hidden=\"true\">|</span><span class=\"text-xs\">");
  langSwitcher(h, ctx);
  h.Markup("</span></div><p class=\"mt-4 text-xs text-gray-600\">&copy; ");
  // The year is fetched on each rendering, so the notice needs no yearly edit.
  h.Text(currentYear()).Markup(" TallowBrook. ").Text(T(ctx, "ll.footer.rights")).Markup("</p></div></footer>");
}

// Writes a button-like link, filled when primary and outlined otherwise. As in homeLink, an empty
// address writes nothing, so a site without a registration page shows no dead button.
void cta(Html& h, const std::string& href, std::string_view label, bool primary) {
  if (href.empty()) return;
  h.Markup("<a").Attr("href", href);
  // Both strings begin with a space and end with the closing bracket, because they finish the tag
  // opened on the line above. A new variant must do the same.
  h.Markup(primary ? " class=\"inline-block rounded-lg bg-indigo-600 px-6 py-3 text-sm font-semibold text-white "
                     "hover:bg-indigo-700\">"
                   : " class=\"inline-block rounded-lg border border-indigo-600 bg-white px-6 py-3 text-sm "
                     "font-semibold text-indigo-700 hover:bg-indigo-50\">");
  h.Text(label).Markup("</a>");
}

// The hero and feature grid both home pages share; `c` is "nz" or "au".
void heroAndFeatures(Html& h, const http::RequestContext& ctx, std::string_view c) {
  // Builds the start of the country's translation keys: "nz" gives "pub.home.nz_", and so
  // "pub.home.nz_h1" for the heading. Any other value would ask for keys of its own, so a new
  // country needs a full set of texts first.
  const std::string p = "pub.home." + std::string(c) + "_";
  h.Markup("<section class=\"bg-white\"><div class=\"max-w-4xl mx-auto px-4 py-16 text-center\">");
  h.Markup("<p class=\"text-sm font-semibold uppercase tracking-wide text-indigo-700\">").Text(T(ctx, p + "eyebrow"));
  h.Markup("</p><h1 class=\"mt-3 text-3xl sm:text-5xl font-bold text-gray-900\">").Text(T(ctx, p + "h1"));
  h.Markup("</h1><p class=\"mt-5 text-lg text-gray-700\">").Text(T(ctx, p + "lead"));
  h.Markup("</p><div class=\"mt-8 flex flex-col sm:flex-row justify-center gap-3\">");
  cta(h, publicPageURL(ctx, "/register"), T(ctx, "pub.home.start_free"), true);
  // Only the Australian page has its own wording for this link; the other uses the shared label.
  cta(h, publicPageURL(ctx, "/faq"), T(ctx, c == "au" ? "pub.home.au_faq_link" : "pub.home.read_faq"), false);
  h.Markup("</div></div></section>");
  h.Markup("<section class=\"bg-gray-50\"><div class=\"max-w-6xl mx-auto px-4 py-14\">");
  h.Markup("<h2 class=\"text-center text-2xl font-bold text-gray-900\">").Text(T(ctx, "pub.home.features_h2"));
  h.Markup("</h2><div class=\"mt-8 grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 gap-5\">");
  // The grid has exactly six cards for each country, with keys numbered from 1: the first New
  // Zealand card reads pub.home.nz_f1_h for its heading and pub.home.nz_f1_b for its text.
  // Changing the number means adding or removing these texts for both countries.
  for (int i = 1; i <= 6; ++i) {
    const std::string f = p + "f" + std::to_string(i);
    h.Markup(
        "<div class=\"rounded-lg border border-gray-200 bg-white p-5\"><h3 class=\"font-semibold text-gray-900\">");
    h.Text(T(ctx, f + "_h")).Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, f + "_b"));
    h.Markup("</p></div>");
  }
  h.Markup("</div></div></section>");
}

// A centred section with a heading, a text and an optional link. An empty address removes only the
// link's paragraph, while heading and text stay, unlike homeLink and cta, which then write
// nothing.
void band(Html& h, std::string_view heading, std::string_view text, const std::string& href, std::string_view label) {
  h.Markup("<section class=\"bg-white\"><div class=\"max-w-3xl mx-auto px-4 py-12 text-center\">");
  h.Markup("<h2 class=\"text-2xl font-bold text-gray-900\">").Text(heading).Markup("</h2>");
  h.Markup("<p class=\"mt-3 text-gray-700\">").Text(text).Markup("</p>");
  if (!href.empty())
    h.Markup("<p class=\"mt-4\"><a")
        .Attr("href", href)
        .Markup(" class=\"font-medium text-indigo-700 hover:underline\">")
        .Text(label)
        .Markup("</a></p>");
  h.Markup("</div></section>");
}

}  // namespace

// Writes the whole document around the children: head, navigation, main, footer and the closing
// script. The children are rendered into the same output while this call runs, so they may refer
// to the caller's locals.
void homeBase(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
              const Component& children) {
  h.Markup("<!doctype html><html").Attr("lang", locale(ctx)).Markup(" class=\"min-h-full bg-gray-50\">");
  h.Markup("<head><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
  h.Markup("<title>").Text(title).Markup("</title>");
  // Without a description both description tags are left out rather than written empty; the title
  // tags are written in any case.
  if (!description.empty()) {
    h.Markup("<meta name=\"description\"").Attr("content", description).Markup(">");
    h.Markup("<meta property=\"og:description\"").Attr("content", description).Markup(">");
  }
  h.Markup("<meta property=\"og:title\"").Attr("content", title).Markup(">");
  h.Markup(
      "<meta property=\"og:type\" content=\"website\"><meta property=\"og:site_name\" content=\"TallowBrook\">"
      "<meta name=\"twitter:card\" content=\"summary\">");
  canonicalTags(h, ctx);
  h.Markup("<link rel=\"stylesheet\"").URLAttr("href", staticURL("/static/tailwind.min.css")).Markup(">");
  h.Markup(
      "<link rel=\"icon\" href=\"/favicon.ico\" sizes=\"48x48\">"
      "<link rel=\"apple-touch-icon\" sizes=\"180x180\" href=\"/static/apple-touch-icon.png\">");
  // These two scripts have neither defer nor async, so the browser runs them in this order before
  // it reads the body.
  h.Markup("<script").Attr("src", staticURL("/static/htmx.min.js")).Markup("></script>");
  h.Markup("<script").Attr("src", staticURL("/static/actions.js")).Markup("></script></head>");
  // The body is a column at least as tall as the window, and main takes up the spare height, which
  // keeps the footer at the bottom on short pages.
  h.Markup("<body class=\"min-h-full flex flex-col\">");
  landingNav(h, ctx);
  h.Markup("<main id=\"main-content\" class=\"flex-1\">");
  h.Render(children);
  h.Markup("</main>");
  landingFooter(h, ctx);
  // Country prefix of the site's own links, mailbox placeholders: the public pages' one script.
  h.Markup("<script").Attr("src", staticURL("/static/base.js"));
  // The script tag is still open from the line before, so this attribute lands on it. The host is
  // derived from the settings: a public domain of "a.example" gives "apply.a.example".
  h.Attr("data-apply-host", "apply." + settings().PublicSiteDomain).Markup("></script></body></html>");
}

// The New Zealand page: the shared hero and features, then three bands on data, switching and
// property managers.
void homeHeroNZ(Html& h, const http::RequestContext& ctx, std::string_view domain) {
  heroAndFeatures(h, ctx, "nz");
  band(h, T(ctx, "pub.home.nz_data_h2"), T(ctx, "pub.home.nz_data_b"), publicPageURL(ctx, "/security"),
       T(ctx, "pub.home.security_link"));
  band(h, T(ctx, "pub.home.switch_h2"), T(ctx, "pub.home.switch_b"), publicPageURL(ctx, "/switch"),
       T(ctx, "pub.home.switch_link"));
  band(h, T(ctx, "pub.home.pm_h2"), T(ctx, "pub.home.pm_b"),
       domain.empty() ? "" : "https://pm." + std::string(domain) + "/", T(ctx, "pub.home.pm_link"));
}

// The Australian page has only the band on data, so it needs no domain.
void homeHeroAU(Html& h, const http::RequestContext& ctx) {
  heroAndFeatures(h, ctx, "au");
  band(h, T(ctx, "pub.home.au_data_h2"), T(ctx, "pub.home.au_data_b"), publicPageURL(ctx, "/security"),
       T(ctx, "pub.home.security_link"));
}

// Only the exact code "AU" selects the Australian page; anything else, an empty or lower-case code
// included, gets the New Zealand one. The titles and descriptions are fixed English texts that do
// not follow the visitor's locale, unlike the body of the page.
void HomePage(Html& h, const http::RequestContext& ctx, std::string_view country, std::string_view domain) {
  if (country == "AU") {
    homeBase(h, ctx, "TallowBrook - Property management software for Australian landlords",
             "Self-manage your Australian rental properties without paying property management fees. Bank statement "
             "import, state-specific compliance, ATO tax reports, and depreciation tracking.",
             [&](Html& h) { homeHeroAU(h, ctx); });
    return;
  }
  // The lambda captures by reference, which is sound because homeBase renders it before it
  // returns, while ctx and domain are still alive. Its own parameter h hides the outer one, so the
  // content goes to the output homeBase passes in.
  homeBase(h, ctx, "TallowBrook - Property management software for NZ landlords",
           "Self-manage your rental properties without paying property management fees. Automatic rent tracking, RTA "
           "notices, bond lodgement, tenant background checks, and Xero integration. All data stays in New Zealand.",
           [&](Html& h) { homeHeroNZ(h, ctx, domain); });
}

}  // namespace html
