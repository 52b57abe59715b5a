// The applicant portal's frames: ApplicantBase (no session) and ApplicantApp (signed in), with
// their section links, tab bands, language links and the share hint.
#include "templates/portals/applicant_layout.h"

#include <span>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Builds the two page frames around a body component. Both start with docStart, which leaves the
// head open, then ApplicantBase adds a plain bar and footer while ApplicantApp adds navigation,
// tab band, notices and sign-out. ApplicantApp turns its active key into a group through
// applicantSectionGroup; that group lights the section links, on desktop and mobile alike, and
// selects the band from kTabs. Section links and tabs appear only when served finds their route.
// The locale, "en" when the context has none, sets the page's lang attribute and the highlighted
// language link.
std::string_view localeOf(const http::RequestContext& ctx) {
  return ctx.locale.empty() ? std::string_view("en") : std::string_view(ctx.locale);
}

// Both frames load htmx from here, and the completeness block in ApplicantApp relies on it: its
// hx- attributes do nothing without the script.
void headAssets(Html& h) {
  h.Markup("<link rel=\"stylesheet\"").Attr("href", staticURL("/static/tailwind.min.css")).Markup(">");
  h.Markup(
      "<link rel=\"icon\" href=\"/favicon.ico\" sizes=\"48x48\">"
      "<link rel=\"icon\" type=\"image/png\" href=\"/static/icon-192.png\" sizes=\"192x192\">"
      "<link rel=\"apple-touch-icon\" href=\"/static/apple-touch-icon.png\" sizes=\"180x180\">");
  h.Markup("<script").Attr("src", staticURL("/static/htmx.min.js")).Markup("></script>");
}

// The head is left open so that the caller can add to it, and each caller must then write the
// closing head tag and open the body itself. Title and suffix are joined in one title element,
// such as "Credit" followed by " - Apply | TallowBrook".
void docStart(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view suffix) {
  h.Markup("<!doctype html><html").Attr("lang", localeOf(ctx));
  h.Markup(
      " class=\"min-h-full bg-gray-50\"><head><meta charset=\"UTF-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>");
  h.Text(title).Text(suffix).Markup("</title>");
  headAssets(h);
}

// The key is a translation key. The group is compared with the result of applicantSectionGroup, or
// with the page's active key when that result is empty.
struct Entry {
  std::string_view href, key, group;
};
// Array order is display order. The first three groups are names that applicantSectionGroup
// returns; "credit" is not, so it has to equal the active key its page passes.
constexpr Entry kSections[] = {
    {"/apply/profile", "nav.profile", "profile"},
    {"/apply/my-tenancy", "nav.my_tenancy", "tenancy"},
    {"/apply/applications", "nav.shares_applications", "shares"},
    {"/apply/credit", "nav.credit", "credit"},
};
// A tradesperson's account has its jobs, not a rental profile.
constexpr Entry kTradieSections[] = {
    {"/tradie/jobs", "tradie.nav.jobs", "tradie-jobs"},
};
// The group says which band the tab belongs to, and lit is the active key that highlights it.
struct Tab {
  std::string_view group, href, key, lit;
};
// Array order is display order within a band. The references tab points into the profile page, so
// the two share one route and are told apart only by the active key. A new lit value also has to
// be added to applicantSectionGroup, or its page gets no band.
constexpr Tab kTabs[] = {
    {"profile", "/apply/profile", "nav.personal", "profile"},
    {"profile", "/apply/profile#references", "nav.references", "references"},
    {"profile", "/apply/income", "nav.income", "income"},
    {"profile", "/apply/documents", "nav.documents", "documents"},
    {"shares", "/apply/applications", "nav.applications", "applications"},
    {"shares", "/apply/shares", "nav.shares", "shares"},
    {"shares", "/apply/viewings", "nav.viewings", "viewings"},
    {"shares", "/apply/neighbourhood", "nav.neighbourhood", "neighbourhood"},
};

// Only the portal's own pages that this site serves are linked (the path without its fragment).
bool served(const http::RequestContext& ctx, std::string_view href) {
  // "/apply/profile#references" is looked up as "/apply/profile". Without a "#", find returns npos
  // and substr keeps the whole path.
  return routeExists(ctx, href.substr(0, href.find('#')));
}

void link(Html& h, std::string_view href, std::string_view cls, std::string_view label) {
  h.Markup("<a").Attr("href", href).Attr("class", cls).Markup(">").Text(label).Markup("</a>");
}

// Signing out is a POST with a CSRF token, so it needs a form and cannot be replaced by a plain
// link. The header and the mobile menu each get their own copy, styled by the two class arguments.
void signOutForm(Html& h, const http::RequestContext& ctx, std::string_view formClass, std::string_view buttonClass) {
  h.Markup("<form method=\"POST\" action=\"/apply/auth/logout\"").Attr("class", formClass).Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"").Attr("class", buttonClass).Markup(">").Text(T(ctx, "nav.sign_out"));
  h.Markup("</button></form>");
}

void langBar(Html& h) { h.Markup("<span class=\"text-teal-400\" aria-hidden=\"true\">|</span>"); }

}  // namespace

// Maps a page's active key to its section. "realme" belongs to the profile section but has no tab,
// so its page shows the band with none lit. Keys not listed, such as "dashboard" or "credit", give
// "", which means no band.
std::string_view applicantSectionGroup(std::string_view active) {
  if (active == "profile" || active == "realme" || active == "income" || active == "documents" ||
      active == "references")
    return "profile";
  if (active == "applications" || active == "shares" || active == "viewings" || active == "neighbourhood")
    return "shares";
  if (active == "my-tenancy" || active == "tenancy") return "tenancy";
  return "";
}

void applicantNavLink(Html& h, std::string_view href, std::string_view label, bool isActive) {
  link(h, href,
       isActive ? "text-sm px-3 py-1.5 rounded-md transition-colors bg-teal-800 text-white"
                : "text-sm px-3 py-1.5 rounded-md transition-colors text-teal-50 hover:bg-teal-800 hover:text-white",
       label);
}

// Written out instead of going through link, which has no place for the extra attribute. The
// attribute's value has to match the id of the menu div in ApplicantApp.
void applicantMobileLink(Html& h, std::string_view href, std::string_view label, bool isActive) {
  // The menu closes when a link is followed (applicant.js, data-close-menu).
  h.Markup("<a").Attr("href", href).Markup(" data-close-menu=\"apply-mobile-menu\"");
  h.Attr("class", isActive ? "block text-sm px-3 py-2 rounded-md transition-colors bg-teal-900 text-white"
                           : "block text-sm px-3 py-2 rounded-md transition-colors text-teal-50 hover:bg-teal-700 "
                             "hover:text-white");
  h.Markup(">").Text(label).Markup("</a>");
}

// The nowrap and no-shrink classes keep each tab at full width, so on a narrow screen the band
// scrolls sideways instead of squeezing its labels.
void applicantSubTab(Html& h, std::string_view href, std::string_view label, bool isActive) {
  link(h, href,
       isActive
           ? "text-sm px-3 py-1.5 rounded-md whitespace-nowrap transition-colors flex-shrink-0 bg-teal-700 text-white"
           : "text-sm px-3 py-1.5 rounded-md whitespace-nowrap transition-colors flex-shrink-0 text-teal-800 "
             "hover:bg-teal-100",
       label);
}

void applicantSubNav(Html& h, const http::RequestContext& ctx, std::string_view active, std::string_view grp) {
  // Only these two groups have rows in kTabs; "tenancy" and the empty group end here.
  if (grp != "profile" && grp != "shares") return;
  bool any = false;
  // A first pass looks for at least one served tab, because the band's wrapper is written before
  // its tabs and would otherwise show as an empty strip.
  for (const Tab& t : kTabs) any = any || (t.group == grp && served(ctx, t.href));
  if (!any) return;
  h.Markup(
      "<div class=\"w-full bg-teal-50 border-b border-teal-100\"><div class=\"max-w-7xl mx-auto px-4 sm:px-6 "
      "lg:px-8\"><div class=\"flex gap-1 py-2 overflow-x-auto -mb-px\" tabindex=\"0\">");
  bool first = true;
  for (const Tab& t : kTabs) {
    if (t.group != grp || !served(ctx, t.href)) continue;
    // The space goes before each tab but the first one written, not the first in the array. If
    // applications is not served, shares leads its band without a space.
    if (!first) h.Markup(" ");
    first = false;
    applicantSubTab(h, t.href, T(ctx, t.key), active == t.lit);
  }
  h.Markup("</div></div></div>");
}

// The code is both the last part of the link and the value compared with the locale. The
// comparison is exact, so "zh-cn" must be spelled as in ctx.locale. With an empty locale the "en"
// link is highlighted.
void applicantLangLink(Html& h, const http::RequestContext& ctx, std::string_view code, std::string_view label) {
  h.Markup("<a").Attr("href", "/set-language/" + std::string(code));
  h.Attr("class", localeOf(ctx) == code ? "text-xs text-white font-semibold" : "text-xs text-teal-50 hover:text-white");
  h.Markup(">").Text(label).Markup("</a>");
}

// This frame has no navigation, flash banner or main element, so a page that wants them brings its
// own, as the landing page does with main.
void ApplicantBase(Html& h, const http::RequestContext& ctx, std::string_view title, const Component& children) {
  docStart(h, ctx, title, " - TallowBrook");
  h.Markup("</head><body class=\"min-h-full flex flex-col\">");
  h.Markup("<div class=\"flex justify-end px-4 py-2 text-xs text-gray-600\">");
  langSwitcher(h, ctx);
  h.Markup("</div>");
  h.Render(children);
  // The body is a flex column of at least full height, so mt-auto pushes the footer to the bottom
  // when the content is short.
  h.Markup(
      "<footer class=\"mt-auto text-center text-xs text-gray-600 py-4 border-t border-gray-200 bg-white\">&copy; ");
  h.Text(currentYear())
      .Markup(" <a")
      .Attr("href", mainSiteURL(ctx, "/"))
      .Markup(" class=\"hover:text-gray-800\">TallowBrook</a> - ");
  h.Text(T(ctx, "pub.apply.copyright")).Markup(" &nbsp;&bull;&nbsp; <a").Attr("href", mainSiteURL(ctx, "/privacy"));
  h.Markup(" class=\"underline hover:text-gray-800\">")
      .Text(T(ctx, "footer.privacy"))
      .Markup("</a> &nbsp;&bull;&nbsp; <a");
  h.Attr("href", mainSiteURL(ctx, "/terms"))
      .Markup(" class=\"underline hover:text-gray-800\">")
      .Text(T(ctx, "footer.terms"));
  h.Markup("</a> <span class=\"mx-1\">|</span>");
  langSwitcher(h, ctx);
  h.Markup("</footer></body></html>");
}

// The active key controls both the lit section and the lit tab; a key known to neither, such as
// "dashboard", lights nothing. A non-empty flash takes precedence over the one held in the
// context.
void ApplicantApp(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view active,
                  const Component& children, std::string_view flash) {
  const std::string_view grp = applicantSectionGroup(active);
  // A section of its own (no tab band, such as "credit") is lit by its active key.
  auto lit = [&](const Entry& e) { return grp.empty() ? active == e.group : grp == e.group; };
  const std::string& name = ctx.profileDisplayName;
  const bool tradie = ctx.profileKind == "tradie";
  // The two arrays differ in length and so in type. Converting each to a span gives the
  // conditional one common type and lets both menus loop over the same variable.
  const std::span<const Entry> sections =
      tradie ? std::span<const Entry>(kTradieSections) : std::span<const Entry>(kSections);
  docStart(h, ctx, title, tradie ? " - Trades | TallowBrook" : " - Apply | TallowBrook");
  h.Markup("</head><body class=\"h-full\">");
  // Hands the CSRF token to every partial-update request and drives the mobile menu.
  h.Markup("<script").Attr("src", staticURL("/static/applicant.js")).Markup("></script>");
  h.Markup(
       "<div class=\"min-h-screen\"><nav class=\"bg-teal-700\"><div class=\"max-w-7xl mx-auto px-4 "
       "sm:px-6 lg:px-8\"><div class=\"flex h-14 items-center justify-between\"><div class=\"flex items-center "
       "gap-6\"><a")
      .Attr("href", tradie ? "/tradie/jobs" : "/apply/dashboard")
      .Markup(" class=\"text-lg font-bold text-white\">TallowBrook <span class=\"text-sm font-normal text-teal-100\">")
      .Text(tradie ? "Trades" : "Apply")
      .Markup("</span></a><div class=\"hidden lg:flex items-center gap-1\">");
  for (const Entry& e : sections)
    if (served(ctx, e.href)) applicantNavLink(h, e.href, T(ctx, e.key), lit(e));
  h.Markup("</div></div><div class=\"flex items-center gap-3\"><div class=\"hidden sm:flex items-center gap-1.5\">");
  applicantLangLink(h, ctx, "en", "EN");
  langBar(h);
  applicantLangLink(h, ctx, "zh-cn", "中文");
  langBar(h);
  applicantLangLink(h, ctx, "mi", "Mi");
  h.Markup("</div>");
  // An empty display name leaves out the element altogether; the mobile menu makes the same test.
  if (!name.empty()) h.Markup("<span class=\"hidden sm:inline text-sm text-teal-50\">").Text(name).Markup("</span>");
  signOutForm(h, ctx, "hidden sm:block", "text-sm text-white bg-teal-800 hover:bg-teal-900 px-3 py-1.5 rounded-md");
  // The data-toggle-menu and aria-controls values must both equal the id of the menu div below.
  // The initial aria-expanded of false agrees with that div starting out hidden.
  h.Markup(
      "<button type=\"button\" class=\"lg:hidden p-2 text-white rounded-md hover:bg-teal-600\" "
      "data-toggle-menu=\"apply-mobile-menu\" aria-controls=\"apply-mobile-menu\" aria-expanded=\"false\"");
  // The button holds only an icon, so this label is its accessible name. It has to be added before
  // the next Markup call, which closes the button tag.
  h.Attr("aria-label", T(ctx, "nav.menu"));
  h.Markup(
      "><svg class=\"h-6 w-6\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" aria-hidden=\"true\">"
      "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M4 6h16M4 12h16M4 18h16\"/>"
      "</svg></button></div></div></div>");
  // The mobile menu: closed on every load, never shown from the large breakpoint up.
  h.Markup(
      "<div id=\"apply-mobile-menu\" class=\"hidden lg:hidden bg-teal-800 border-t border-teal-600\"><div "
      "class=\"px-4 py-3 space-y-1\">");
  // Uses the same list, route check and lit rule as the desktop bar, so the two menus cannot
  // disagree about what is offered or highlighted.
  for (const Entry& e : sections)
    if (served(ctx, e.href)) applicantMobileLink(h, e.href, T(ctx, e.key), lit(e));
  h.Markup("<div class=\"flex items-center gap-2 pt-3 mt-2 border-t border-teal-600\">");
  applicantLangLink(h, ctx, "en", "English");
  langBar(h);
  applicantLangLink(h, ctx, "zh-cn", "中文");
  langBar(h);
  applicantLangLink(h, ctx, "mi", "Māori");
  h.Markup("</div><div class=\"pt-3 mt-2 border-t border-teal-600\">");
  if (!name.empty()) h.Markup("<p class=\"text-sm text-teal-50 px-3 pb-2\">").Text(name).Markup("</p>");
  signOutForm(h, ctx, "", "w-full text-left text-sm text-white px-3 py-2 rounded-md hover:bg-teal-700");
  h.Markup("</div></div></div></nav>");
  // Passes both values on: grp picks the band, active the tab within it. For a tradesperson's jobs
  // page the group is empty and no band is drawn.
  applicantSubNav(h, ctx, active, grp);
  // The profile's completeness is an applicant's concern: a tradesperson is asked for none of it.
  if (!tradie && routeExists(ctx, "/apply/completeness"))
    h.Markup(
        "<div class=\"max-w-7xl mx-auto px-4 sm:px-6 lg:px-8 mt-4\" hx-get=\"/apply/completeness\" "
        "hx-trigger=\"load\" hx-swap=\"innerHTML\"></div>");
  // Shown in addition to the normal frame. Its button posts to the same logout route as
  // signOutForm, so ending the operator view and signing out are one request. The wording is fixed
  // English, not looked up through T.
  if (ctx.applicantOperatorView) {
    h.Markup(
        "<div role=\"status\" class=\"bg-orange-100 border-b border-orange-300 text-orange-900\"><div class=\"max-w-7xl "
        "mx-auto px-4 sm:px-6 lg:px-8 py-2 flex flex-wrap items-center justify-between gap-2 text-sm\"><p><strong>"
        "Operator view</strong> - changes you make affect the real account.</p>");
    h.Markup("<form method=\"POST\" action=\"/apply/auth/logout\">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"font-medium underline\">End operator view</button></form></div></div>");
  }
  h.Markup("<main class=\"max-w-7xl mx-auto px-4 sm:px-6 lg:px-8 py-6\">");
  // Both branches have to be string views for the conditional to have one type. If the context's
  // flash is returned as a temporary string, it lives until this call ends, so do not move the
  // view into a variable.
  flashBanner(h, ctx, flash.empty() ? std::string_view(flashFromContext(ctx)) : flash);
  h.Render(children);
  h.Markup("</main><footer class=\"mt-8 border-t border-gray-200 py-6 text-center text-sm text-gray-600\"><a");
  h.Attr("href", mainSiteURL(ctx, "/terms")).Markup(" class=\"hover:text-gray-900\">").Text(T(ctx, "footer.terms"));
  h.Markup("</a> <span class=\"mx-1\">|</span> <a").Attr("href", mainSiteURL(ctx, "/privacy"));
  h.Markup(" class=\"hover:text-gray-900\">").Text(T(ctx, "footer.privacy")).Markup("</a>");
  // The contact link depends on its route being served here, whereas the terms and privacy links
  // go through mainSiteURL and are always written. The separator is inside the test, so no stray
  // bar remains.
  if (routeExists(ctx, "/apply/contact")) {
    h.Markup(" <span class=\"mx-1\">|</span> <a href=\"/apply/contact\" class=\"hover:text-gray-900\">");
    h.Text(T(ctx, "footer.contact")).Markup("</a>");
  }
  h.Markup(" <span class=\"mx-2\">|</span>");
  langSwitcher(h, ctx);
  h.Markup("</footer></div></body></html>");
}

// The hint on each of the two pages points to the other one. Only "applications" is recognised by
// name; whatever else is passed gets the shares wording and a link to applications.
void applyShareHint(Html& h, const http::RequestContext& ctx, std::string_view current) {
  const bool apps = current == "applications";
  h.Markup(
      "<div class=\"rounded-lg border border-teal-100 bg-teal-50 px-4 py-2.5 text-sm text-teal-800 mb-5 flex "
      "flex-wrap items-center gap-x-2 gap-y-1\"><span>");
  h.Text(T(ctx, apps ? "applyshare.apps_hint" : "applyshare.shares_hint")).Markup("</span> <a");
  h.Attr("href", apps ? "/apply/shares" : "/apply/applications");
  h.Markup(" class=\"font-semibold underline hover:text-teal-900\">");
  h.Text(T(ctx, apps ? "applyshare.apps_cta" : "applyshare.shares_cta")).Markup(" &rarr;</a></div>");
}

}  // namespace html
