// The page layouts: Base (public pages), App (signed-in pages) and what they share.
#include "templates/layout.h"

#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "runtime/clock.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/shell_parts.h"
#include "templates/sidebar.h"

namespace html {
namespace {

// Writes complete HTML documents into one Html sink, strictly in document order, so the order of
// the calls is the order of the markup and a tag is often opened in one call and closed in a later
// one. Base wraps public content and App signed-in content; both take the page's body as a
// Component and render it between their own head, navigation and footer. ErrorPage hands one body
// to either layout, depending on whether the request has an owner. Links to pages that may be
// absent pass through helpers that answer an empty string, and the link is then dropped. Buttons
// carry data-action names instead of inline handlers.
struct Language {
  std::string_view code, href, lang, text, labelKey;
};
// code is what ctx.locale is compared with, while lang is the tag written into the page, so the
// two differ for Chinese: "zh-cn" against "zh-Hans". text stays in its own language on every page,
// and labelKey gives a title in the reader's language. A new language also needs its line in
// canonicalTags.
constexpr Language kLanguages[] = {
    {"en", "/set-language/en", "en", "English", "ll.layout.switch_to_english"},
    {"zh-cn", "/set-language/zh-cn", "zh-Hans", "中文", "ll.layout.switch_to_chinese"},
    {"mi", "/set-language/mi", "mi", "Māori", "ll.layout.switch_to_maori"},
};

// Head links shared by Base and App: manifest, theme colour and icons.
void iconLinks(Html& h, bool favicon) {
  h.Markup("<link rel=\"manifest\" href=\"/static/manifest.json\"><meta name=\"theme-color\" content=\"#4f46e5\">");
  // Base asks for the .ico link and App does not, so signed-in pages name just the PNG icons.
  if (favicon) h.Markup("<link rel=\"icon\" href=\"/favicon.ico\" sizes=\"48x48\">");
  h.Markup(
      "<link rel=\"icon\" type=\"image/png\" sizes=\"192x192\" href=\"/static/icon-192.png\">"
      "<link rel=\"apple-touch-icon\" sizes=\"180x180\" href=\"/static/apple-touch-icon.png\">");
}

// Written without async or defer, so the browser runs the scripts in the order of these calls,
// each at the point where it stands. One placed in the head runs before the body's elements exist.
void script(Html& h, std::string_view path) { h.Markup("<script").Attr("src", staticURL(path)).Markup("></script>"); }

void stylesheet(Html& h) {
  h.Markup("<link rel=\"stylesheet\"").URLAttr("href", staticURL("/static/tailwind.min.css")).Markup(">");
}

// Belongs first in the body, so that it is the first stop of the Tab key; it is invisible until
// focused. Its target is the id main-content, which Base puts on an empty anchor and App on its
// main element, so a layout without that id would break it.
void skipLink(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<a href=\"#main-content\" class=\"sr-only focus:not-sr-only focus:fixed focus:top-2 focus:left-2 focus:z-50 "
      "focus:px-4 focus:py-2 focus:bg-indigo-700 focus:text-white focus:rounded-md focus:shadow-lg "
      "focus:outline-none focus:ring-2 focus:ring-indigo-400\">");
  h.Text(T(ctx, "ll.layout.skip_to_content")).Markup("</a>");
}

// cls goes through Markup into the middle of a class attribute, so it has to be a constant from
// the code. The label and href take the Text and Attr calls instead.
void footerLink(Html& h, std::string_view href, std::string_view label, std::string_view cls) {
  if (href.empty()) return;  // a page this site does not serve and no public site to send to
  h.Markup("<a").Attr("href", href).Markup(" class=\"block ").Markup(cls).Markup("\">").Text(label).Markup("</a>");
}

constexpr std::string_view kFooterLinkClass = "text-gray-500 hover:text-indigo-600 py-0.5";

void baseFooter(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<footer class=\"border-t bg-white mt-auto\"><div class=\"max-w-5xl mx-auto px-4 py-8 grid grid-cols-2 "
      "sm:grid-cols-4 gap-6 text-sm\"><div class=\"col-span-2 sm:col-span-1\"><div class=\"flex items-center gap-2\">"
      "<img src=\"/static/logo.png\" alt=\"\" style=\"height:28px\"><span class=\"font-semibold text-gray-900\">"
      "TallowBrook <span class=\"text-indigo-600\">NZ</span></span></div><p class=\"mt-2 text-gray-500\">");
  h.Text(T(ctx, "ll.footer.tagline")).Markup("</p>");
  // An empty URL means there is no registration page to offer, and the whole button is left out.
  if (std::string reg = publicPageURL(ctx, "/register"); !reg.empty()) {
    h.Markup("<a")
        .Attr("href", reg)
        .Markup(
            " class=\"inline-block mt-3 px-3 py-1.5 text-xs font-medium text-white bg-indigo-600 rounded-md "
            "hover:bg-indigo-700\">");
    h.Text(T(ctx, "pub.nav.start_free")).Markup("</a>");
  }
  h.Markup("</div>");
  // This is just the opening tag; whoever writes it must also write the closing h4 after the text.
  constexpr std::string_view kHeading = "<h4 class=\"text-xs font-bold uppercase tracking-wider text-gray-900 mb-2\">";

  h.Markup("<div>").Markup(kHeading).Text(T(ctx, "ll.footer.product")).Markup("</h4>");
  footerLink(h, mainSiteURL(ctx, "/#pricing"), T(ctx, "pub.nav.pricing"), kFooterLinkClass);
  footerLink(h, mainSiteURL(ctx, "/faq"), T(ctx, "pub.nav.faq"), kFooterLinkClass);
  footerLink(h, publicPageURL(ctx, "/switch"), T(ctx, "pub.nav.switching"), kFooterLinkClass);
  footerLink(h, publicPageURL(ctx, "/login"), T(ctx, "pub.nav.sign_in"), kFooterLinkClass);
  h.Markup("</div>");

  h.Markup("<div>").Markup(kHeading).Text(T(ctx, "ll.footer.resources")).Markup("</h4>");
  footerLink(h, publicPageURL(ctx, "/blog"), T(ctx, "ll.footer.blog"), kFooterLinkClass);
  footerLink(h, publicPageURL(ctx, "/contact"), T(ctx, "ll.footer.contact"), kFooterLinkClass);
  // The applicant portal always lives on the public site, in every edition.
  footerLink(h, "https://apply." + settings().PublicSiteDomain, T(ctx, "pub.nav.applicants"),
             "text-teal-700 hover:text-teal-800 py-0.5");
  h.Markup("</div>");

  h.Markup("<div>").Markup(kHeading).Text(T(ctx, "ll.footer.legal")).Markup("</h4>");
  // std::pair deduces const char* from literals of any length, which gives the braced list a
  // single element type. Making one entry a std::string would stop the loop from compiling.
  for (auto [path, key] : {std::pair{"/privacy", "ll.footer.privacy"}, std::pair{"/terms", "ll.footer.terms"},
                           std::pair{"/security", "ll.footer.security"}, std::pair{"/ethics", "ll.footer.ethics"}})
    footerLink(h, publicPageURL(ctx, path), T(ctx, key), kFooterLinkClass);
  h.Markup("</div></div>");

  h.Markup(
      "<div class=\"max-w-5xl mx-auto px-4 pb-6 flex flex-wrap items-center justify-between gap-2 text-xs "
      "text-gray-500\"><span>&copy; ");
  h.Text(currentYear()).Markup(" TallowBrook. ").Text(T(ctx, "ll.footer.rights")).Markup("</span><span>");
  langSwitcher(h, ctx);
  h.Markup("</span></div></footer>");
}

void legalFooter(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<footer class=\"border-t bg-white mt-auto\"><div class=\"max-w-5xl mx-auto px-4 py-6 flex flex-wrap items-center "
      "justify-between gap-3 text-xs text-gray-600\"><span>&copy; ");
  h.Text(currentYear())
      .Markup(" TallowBrook. ")
      .Text(T(ctx, "ll.footer.rights"))
      .Markup("</span><span class=\"flex flex-wrap gap-4\">");
  for (auto [path, key] : {std::pair{"/privacy", "ll.footer.privacy"}, std::pair{"/terms", "ll.footer.terms"}})
    footerLink(h, publicPageURL(ctx, path), T(ctx, key), "text-gray-700 underline hover:text-gray-900");
  h.Markup("</span></div></footer>");
}

// Shared by pubNav and App. The stroke is currentColor, so the icon takes the text colour of the
// button around it, and being aria-hidden it gives no name: the button needs its own aria-label.
constexpr std::string_view kMenuIcon =
    "<svg class=\"w-6 h-6\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M4 6h16M4 12h16M4 18h16\">"
    "</path></svg>";

// The feature-request link, the bug-report button and the bell of a top bar.
void topBarActions(Html& h, const http::RequestContext& ctx, std::string_view pad, BellCount bell) {
  // Both texts serve as aria-label and as title, because the controls show nothing but an icon.
  std::string feature = T(ctx, "ll.layout.feature_requests");
  std::string bug = T(ctx, "ll.layout.report_bug");
  if (routeExists(ctx, "/app/feedback")) {
    h.Markup("<a href=\"/app/feedback\"").Attr("aria-label", feature).Attr("title", feature);
    h.Markup(" class=\"")
        .Markup(pad)
        .Markup(
            " rounded-md text-gray-500 hover:text-yellow-500 hover:bg-gray-100\"><svg class=\"w-5 h-5\" fill=\"none\" "
            "stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 18v-5.25m0 0a6.01 6.01 0 0 0 1.5-.189m-1.5.189a6.01 "
            "6.01 0 0 1-1.5-.189m3.75 7.478a12.06 12.06 0 0 1-4.5 0m3.75 2.383a14.406 14.406 0 0 1-3 0M14.25 18v-.192c0-"
            ".983.658-1.823 1.508-2.316a7.5 7.5 0 1 0-7.517 0c.85.493 1.509 1.333 1.509 2.316V18\"></path></svg></a>");
  }
  // Asked for with POST, since the button opens a dialog whose report is sent and not a page that
  // is visited. App writes the dialog itself whatever the answer is here.
  if (routeExists(ctx, "/app/bug-report", "POST")) {
    h.Markup("<button type=\"button\" data-action=\"open-bug-report\"").Attr("aria-label", bug).Attr("title", bug);
    h.Markup(" class=\"")
        .Markup(pad)
        .Markup(
            " rounded-md text-gray-500 hover:text-gray-700 hover:bg-gray-100\"><svg class=\"w-5 h-5\" fill=\"none\" "
            "stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\" stroke-width=\"1.5\" d=\"M12 9v3.75m-9.303 3.376c-.866 1.5.217 3.374 1.948 "
            "3.374h14.71c1.73 0 2.813-1.874 1.948-3.374L13.949 3.378c-.866-1.5-3.032-1.5-3.898 0L2.697 16.126ZM12 "
            "15.75h.007v.008H12v-.008Z\"></path></svg></button>");
  }
  NotificationBell(h, ctx, bell);
}

// Starts closed through an inline display:none, not through the "hidden" class. The classes that
// centre the box have no effect until the display is set to flex, so opening it with display:block
// would leave the box at the top left.
void bugReportDialog(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div id=\"bug-report-modal\" role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"bug-report-title\" "
      "style=\"display:none\" class=\"fixed inset-0 z-50 items-center justify-center bg-black/40\" "
      "data-action=\"close-bug-report-backdrop\"");
  // Translations are made on the server, so texts the dialog needs later travel as data
  // attributes. These calls must stay between the two Markup calls, while the div's tag is still
  // open; the ">" that closes it begins the next literal.
  h.Attr("data-i18n-capturing", T(ctx, "ll.layout.capturing"));
  h.Attr("data-i18n-submit", T(ctx, "ll.layout.submit_report"));
  h.Attr("data-i18n-thanks", T(ctx, "ll.layout.bug_thanks"));
  h.Attr("data-i18n-error", T(ctx, "ll.layout.bug_error"));
  h.Markup(
      "><div class=\"bg-white rounded-lg shadow-xl w-full max-w-lg mx-4 p-5\"><div class=\"flex items-center "
      "justify-between mb-3\"><p id=\"bug-report-title\" class=\"text-base font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.layout.report_bug")).Markup("</p><button type=\"button\" data-action=\"close-bug-report\"");
  h.Attr("aria-label", T(ctx, "ll.layout.close"));
  // The form names no action and its two hidden inputs start empty, so filling and sending it is
  // left to script. maxlength counts UTF-16 units, not bytes: 5000 common Chinese characters pass
  // the browser's check and arrive as 15000 bytes of UTF-8.
  h.Markup(
      " class=\"text-2xl leading-none text-gray-400 hover:text-gray-600\">&times;</button></div>"
      "<form id=\"bug-report-form\" class=\"space-y-3\">"
      "<input type=\"hidden\" name=\"url\" id=\"bug-report-url\">"
      "<input type=\"hidden\" name=\"screenshot\" id=\"bug-report-screenshot\">"
      "<textarea name=\"description\" rows=\"4\" required maxlength=\"5000\" class=\"w-full resize-none rounded-md border border-gray-300 "
      "p-2 text-sm focus:border-indigo-500 focus:ring-indigo-500\"");
  // A placeholder disappears on typing and is no reliable name for a field, hence the separate
  // aria-label.
  h.Attr("placeholder", T(ctx, "ll.layout.bug_placeholder")).Attr("aria-label", T(ctx, "ll.layout.report_bug"));
  // The result area is in the page from the start, though empty, because screen readers announce
  // changes to a live region they already know and may miss one that is inserted together with its
  // text.
  h.Markup(
      "></textarea><div id=\"bug-report-result\" role=\"status\" aria-live=\"polite\"></div>"
      "<button type=\"submit\" id=\"bug-report-btn\" class=\"w-full px-4 py-2 bg-indigo-600 text-white text-sm "
      "font-medium rounded-lg hover:bg-indigo-700\">");
  h.Text(T(ctx, "ll.layout.submit_report")).Markup("</button></form></div></div>");
}

// Asks whether the user is still there before an inactive session ends. The "5:00" is fixed
// starting text and is not derived from a setting, so it has to be kept in step with the grace
// period that is counted down.
void inactivityDialog(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div id=\"session-popup\" class=\"hidden fixed inset-0 z-50 flex items-center justify-center bg-black/40\">"
      "<div class=\"bg-white rounded-lg shadow-xl p-6 max-w-sm w-full mx-4 text-center\">"
      "<div class=\"text-4xl mb-2\" aria-hidden=\"true\">&#9200;</div><h2 class=\"text-lg font-semibold "
      "text-gray-900 mb-2\">");
  h.Text(T(ctx, "ll.layout.still_there")).Markup("</h2><p class=\"text-sm text-gray-600 mb-4\">");
  h.Text(T(ctx, "ll.layout.session_ending"))
      .Markup(" <span id=\"grace-countdown\" class=\"font-semibold\">5:00</span> ");
  h.Text(T(ctx, "ll.layout.due_to_inactivity"))
      .Markup(
          "</p><button type=\"button\" data-action=\"session-reset\" class=\"w-full px-4 py-2 bg-indigo-600 text-white "
          "text-sm font-medium rounded-lg hover:bg-indigo-700\">");
  h.Text(T(ctx, "ll.layout.keep_signed_in")).Markup("</button></div></div>");
  // Has no button, as it exists to be submitted by script. Signing out thus goes as a POST with
  // the CSRF field, which a plain link could not do.
  h.Markup("<form id=\"session-logout-form\" method=\"POST\" action=\"/app/auth/logout\" class=\"hidden\">");
  CSRFField(h, ctx);
  h.Markup("</form>");
}

// The class list holds "hidden" as well as "md:hidden": taking the first away shows the banner on
// small screens, while the second still keeps it off medium and larger ones. The text and the
// action button are written empty, and the prompts wait in the data attributes.
void installBanner(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div id=\"pwa-install-banner\" class=\"hidden md:hidden print:hidden fixed bottom-0 inset-x-0 z-40 bg-white "
      "border-t border-gray-200 shadow-lg px-4 py-3\"");
  h.Attr("data-i18n-android-prompt", T(ctx, "ll.layout.pwa_android_prompt"));
  h.Attr("data-i18n-ios-prompt", T(ctx, "ll.layout.pwa_ios_prompt"));
  h.Attr("data-i18n-install", T(ctx, "ll.layout.pwa_install"));
  h.Markup(
      "><div class=\"flex items-center gap-3\"><img src=\"/static/logo.png\" alt=\"\" class=\"w-10 h-10 rounded-lg "
      "object-contain\"><p id=\"pwa-install-text\" class=\"flex-1 text-sm text-gray-700\"></p>"
      "<button type=\"button\" id=\"pwa-install-action\" class=\"hidden px-3 py-1.5 bg-indigo-600 text-white text-sm "
      "font-medium rounded-md\"></button><button type=\"button\" id=\"pwa-install-dismiss\"");
  h.Attr("aria-label", T(ctx, "ll.layout.pwa_dismiss"));
  h.Markup(
      " class=\"p-1 text-gray-400 hover:text-gray-600\"><svg class=\"w-5 h-5\" fill=\"none\" stroke=\"currentColor\" "
      "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
      "stroke-width=\"1.5\" d=\"M6 18 18 6M6 6l12 12\"></path></svg></button></div></div>");
}

}  // namespace

// Plain links, so changing language needs no script. A page can hold several copies of this nav
// (App writes two, one for each top bar), so nothing in it may carry an id.
void langSwitcher(Html& h, const http::RequestContext& ctx) {
  h.Markup("<nav").Attr("aria-label", T(ctx, "ll.layout.language_switcher_label")).Markup(" class=\"inline\">");
  // The locale is compared as stored: no locale counts as English, "pseudo" matches none.
  std::string_view current = ctx.locale.empty() ? std::string_view("en") : std::string_view(ctx.locale);
  bool first = true;
  for (const auto& l : kLanguages) {
    // The separator goes before every entry but the first, giving "English | 中文 | Māori" with none
    // at either end; it is aria-hidden so that the bar is not read out.
    if (!first) h.Markup(" <span class=\"mx-1 text-gray-300\" aria-hidden=\"true\">|</span> ");
    first = false;
    bool cur = current == l.code;
    // The visible name is the link's name (a different aria-label would hide it from voice control).
    h.Markup("<a").Attr("href", l.href).Attr("lang", l.lang).Attr("title", T(ctx, l.labelKey));
    if (cur) h.Markup(" aria-current=\"true\"");
    h.Markup(cur ? " class=\"hover:text-gray-600 font-semibold text-gray-700\">"
                 : " class=\"hover:text-gray-800 text-gray-600\">");
    h.Text(l.text).Markup("</a>");
  }
  h.Markup("</nav>");
}

// Tells search engines which address stands for this page and where its other languages are. For
// "/faq" read in Chinese the canonical address ends in "/faq?lang=zh-cn", while the English
// alternate ends in "/faq".
void canonicalTags(Html& h, const http::RequestContext& ctx) {
  // The scheme is put in front here, so PublicSiteDomain must be a bare host. Using it instead of
  // the request's host gives one address for the page whichever host served it; an empty path
  // becomes "/".
  std::string base = "https://" + settings().PublicSiteDomain + (ctx.requestPath.empty() ? "/" : ctx.requestPath);
  std::string canonical = base;
  // Each translated version names itself as canonical; pointing them all at the English address
  // would ask search engines to drop the translations. English and any locale not listed, such as
  // "pseudo", keep the bare address.
  if (ctx.locale == "zh-cn") canonical += "?lang=zh-cn";
  if (ctx.locale == "mi") canonical += "?lang=mi";
  h.Markup("<link rel=\"canonical\"").URLAttr("href", canonical).Markup(">");
  // The same set is written whatever the current locale, because hreflang links count only when
  // the versions refer to each other, themselves included. x-default, for readers of any other
  // language, shares the English address.
  const std::pair<std::string_view, std::string> alternates[] = {{"en-NZ", base},
                                                                 {"zh-Hans-NZ", base + "?lang=zh-cn"},
                                                                 {"mi", base + "?lang=mi"},
                                                                 {"x-default", base}};
  for (const auto& [lang, href] : alternates)
    h.Markup("<link rel=\"alternate\"").Attr("hreflang", lang).URLAttr("href", href).Markup(">");
}

// The public layout writes neither a main element nor the site navigation, so children have to
// bring both where wanted, as ErrorPage does with its main. The footer argument picks between the
// two footers.
void Base(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
          const Component& children, BaseFooter footer) {
  // Callers pass the title without the suffix: "Contact" becomes "Contact - TallowBrook". The same
  // text is used for the og:title.
  std::string fullTitle = std::string(title) + " - TallowBrook";
  h.Markup("<!doctype html><html")
      .Attr("lang", locale(ctx))
      .Markup(" class=\"min-h-full bg-gray-50 overflow-x-hidden\">");
  h.Markup("<head><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
  h.Markup("<title>").Text(fullTitle).Markup("</title>");
  // An empty description, as ErrorPage passes, leaves both tags out instead of writing them with
  // no content.
  if (!description.empty()) {
    h.Markup("<meta name=\"description\"").Attr("content", description).Markup(">");
    h.Markup("<meta property=\"og:description\"").Attr("content", description).Markup(">");
  }
  h.Markup("<meta property=\"og:title\"").Attr("content", fullTitle).Markup(">");
  h.Markup(
      "<meta property=\"og:type\" content=\"website\"><meta property=\"og:site_name\" content=\"TallowBrook\">"
      "<meta name=\"twitter:card\" content=\"summary\">");
  canonicalTags(h, ctx);
  stylesheet(h);
  iconLinks(h, true);
  script(h, "/static/htmx.min.js");
  script(h, "/static/actions.js");
  // With both attributes present, browsers that know async follow it, so this script may run
  // before or after any of the others and nothing can count on its order.
  h.Markup("<script src=\"/auth/google/onetap.js\" async defer></script></head>");

  h.Markup("<body class=\"min-h-full flex flex-col\">");
  skipLink(h, ctx);
  // Small screens get their switcher here, because pubNav shows its own in the wide-screen row
  // alone.
  h.Markup(
      "<div class=\"sm:hidden text-right text-xs text-gray-500 bg-gray-50 border-b border-gray-200 px-4 py-1.5\">");
  langSwitcher(h, ctx);
  // The skip link's target, placed just before the children. tabindex -1 lets it take focus
  // without becoming a stop of the Tab key. Children must not use the id main-content again.
  h.Markup("</div><a id=\"main-content\" tabindex=\"-1\" class=\"sr-only\"></a>");
  h.Render(children);
  if (footer == BaseFooter::LegalOnly) legalFooter(h, ctx);
  else baseFooter(h, ctx);
  // The applicant portal's host comes from configuration, never from the page's own host.
  h.Markup("<script").Attr("src", staticURL("/static/base.js"));
  // The tag is spelled out because script() closes it at once and leaves no room for this
  // attribute. Standing last in the body, the script runs when the elements above it have been
  // parsed.
  h.Attr("data-apply-host", "apply." + settings().PublicSiteDomain).Markup("></script></body></html>");
}

// Base does not call this; a public page renders it within its children. The links are written
// twice, as a row for wide screens and as a drop-down for small ones, and both loops read the
// sections table so that they stay alike.
void pubNav(Html& h, const http::RequestContext& ctx) {
  constexpr std::string_view kSection = "text-sm font-medium text-gray-600 hover:text-indigo-600";
  constexpr std::string_view kDrop = "block px-4 py-2 text-sm text-gray-700 hover:bg-gray-50";
  const std::pair<std::string_view, std::string_view> sections[] = {{"/#pricing", "pub.nav.pricing"},
                                                                    {"/blog", "pub.nav.blog"},
                                                                    {"/faq", "pub.nav.faq"},
                                                                    {"/contact", "pub.nav.contact"}};
  h.Markup(
      "<nav class=\"relative bg-white border-b shadow-sm px-4 sm:px-6\"><div class=\"flex items-center justify-between h-16\">");
  h.Markup("<a")
      .Attr("href", mainSiteURL(ctx, "/"))
      .Markup(
          " class=\"flex items-center gap-2\"><img src=\"/static/logo.png\" alt=\"TallowBrook\" style=\"height:36px\">"
          "<span class=\"font-semibold text-gray-900\">TallowBrook <span class=\"text-indigo-600\">NZ</span></span></a>");
  h.Markup("<div class=\"hidden sm:flex items-center gap-5\">");
  for (auto [path, key] : sections)
    h.Markup("<a")
        .Attr("href", mainSiteURL(ctx, path))
        .Markup(" class=\"")
        .Markup(kSection)
        .Markup("\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<span class=\"text-xs border-l border-gray-200 pl-4\">");
  langSwitcher(h, ctx);
  // Looked up once for the wide row, the small bar and the drop-down. An empty URL removes the
  // link from all of them.
  const std::string login = publicPageURL(ctx, "/login"), reg = publicPageURL(ctx, "/register");
  h.Markup("</span>");
  if (!login.empty())
    h.Markup("<a")
        .Attr("href", login)
        .Markup(" class=\"text-sm font-medium text-indigo-600 hover:text-indigo-700\">")
        .Text(T(ctx, "pub.nav.sign_in"))
        .Markup("</a>");
  if (!reg.empty())
    h.Markup("<a")
        .Attr("href", reg)
        .Markup(" class=\"px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-lg hover:bg-indigo-700\">")
        .Text(T(ctx, "pub.nav.start_free"))
        .Markup("</a>");
  h.Markup("</div><div class=\"flex sm:hidden items-center gap-2\">");
  if (!reg.empty())
    h.Markup("<a")
        .Attr("href", reg)
        .Markup(" class=\"px-3 py-1.5 text-xs font-medium text-white bg-indigo-600 rounded-md\">")
        .Text(T(ctx, "pub.nav.start_free"))
        .Markup("</a>");
  // data-target holds the id of the drop-down written just below, so the two have to be renamed
  // together.
  h.Markup(
      "<button type=\"button\" aria-label=\"menu\" class=\"p-2 text-gray-600\" data-action=\"toggle-hidden\" "
      "data-target=\"pub-mobile-nav\">");
  h.Markup(kMenuIcon).Markup("</button></div></div>");
  // sm:hidden keeps the menu closed on wider screens even if it was opened before the window was
  // widened. It is positioned against the nav, which needs its "relative" class for that.
  h.Markup(
      "<div id=\"pub-mobile-nav\" class=\"hidden sm:hidden absolute right-4 top-full min-w-[200px] z-40 bg-white border "
      "rounded-lg shadow-lg py-2\">");
  for (auto [path, key] : sections)
    h.Markup("<a")
        .Attr("href", mainSiteURL(ctx, path))
        .Markup(" class=\"")
        .Markup(kDrop)
        .Markup("\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  if (!login.empty())
    h.Markup("<a")
        .Attr("href", login)
        .Markup(" class=\"block px-4 py-2 text-sm font-medium text-indigo-600 hover:bg-gray-50\">")
        .Text(T(ctx, "pub.nav.sign_in"))
        .Markup("</a>");
  if (!reg.empty())
    h.Markup("<div class=\"px-4 pt-2\"><a")
        .Attr("href", reg)
        .Markup(
            " class=\"block w-full text-center px-4 py-2 text-sm font-medium text-white bg-indigo-600 rounded-lg "
            "hover:bg-indigo-700\">")
        .Text(T(ctx, "pub.nav.start_free"))
        .Markup("</a></div>");
  h.Markup("</div></nav>");
}

void flashBanner(Html& h, const http::RequestContext& ctx, std::string_view flash) {
  if (flash.empty()) return;
  // Judged on the raw flash and not on the translated text, so the colour and role cannot change
  // with the reader's language.
  const bool err = flashIsError(flash);
  // The cut further down counts bytes: a Chinese message of 70 characters, 210 bytes at three
  // each, is shown up to its 66th character, 198 bytes, as the next one would end at 201.
  std::string text = flashText(ctx, flash);
  h.Markup("<div id=\"flash-banner\"");
  // An error interrupts what a screen reader is saying, while a success message waits for a pause.
  h.Markup(err ? " role=\"alert\" aria-live=\"assertive\"" : " role=\"status\" aria-live=\"polite\"");
  h.Markup(" class=\"px-6 py-3 text-sm flex items-center justify-between border-b ");
  h.Markup(err ? "bg-red-50 border-red-200 text-red-800\">" : "bg-green-50 border-green-200 text-green-800\">");
  // At most 200 bytes, never splitting a UTF-8 character.
  h.Markup("<span>").Text(utf8Prefix(text, 200)).Markup("</span> <button type=\"button\"");
  h.Attr("aria-label", T(ctx, "ll.layout.dismiss_flash"));
  h.Markup(err ? " class=\"ml-4 font-medium text-red-600 hover:text-red-800\""
               : " class=\"ml-4 font-medium text-green-600 hover:text-green-800\"");
  // The button finds the banner by its id, so a page can hold just one.
  h.Markup(" data-action=\"remove\" data-target=\"flash-banner\">✕</button></div>");
}

// Writes the page alone: status is printed and picks the texts, but setting the response's status
// code is not done here.
void ErrorPage(Html& h, const http::RequestContext& ctx, int status, std::string_view detail) {
  // Chooses the catalogue keys. 404, 405 and 422 have texts of their own, 503 falls to "server"
  // with everything from 500 up, and the rest, such as 403, takes "request".
  std::string_view kind = status == 404   ? "not_found"
                          : status == 405 ? "method"
                          : status == 422 ? "unprocessable"
                          : status >= 500 ? "server"
                                          : "request";
  const std::string title = T(ctx, "error." + std::string(kind) + ".title");
  // Captures by reference, which holds because both layouts below render it before this function
  // returns. It writes no main element: App supplies one, and the Base branch adds its own around
  // it.
  auto content = [&](Html& h) {
    h.Markup(
        "<div class=\"max-w-xl mx-auto my-12 px-4\"><div class=\"bg-white rounded-lg border border-gray-200 p-6\">");
    h.Markup("<p class=\"text-sm font-semibold text-indigo-700\">").Text(std::to_string(status)).Markup("</p>");
    h.Markup("<h1 class=\"mt-1 text-2xl font-bold text-gray-900\">").Text(title).Markup("</h1>");
    h.Markup("<p class=\"mt-3 text-gray-700\">").Text(T(ctx, "error." + std::string(kind) + ".text")).Markup("</p>");
    // From 500 up the detail is withheld even when one was passed, and the reader sees the general
    // text alone. Below that it is shown, cut to 200 bytes.
    if (status < 500 && !detail.empty())
      h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(utf8Prefix(detail, 200)).Markup("</p>");
    h.Markup(
        "<div class=\"mt-6 flex flex-wrap gap-3\"><a href=\"/\" class=\"px-4 py-2 bg-indigo-600 text-white "
        "text-sm font-medium rounded-lg hover:bg-indigo-700\">");
    h.Text(T(ctx, "error.home")).Markup("</a></div></div></div>");
  };
  // A request with an owner keeps the signed-in frame. The return matters, as going on would write
  // a second document after the first. App gets just a title, so the flash comes from the context
  // and the print date from the account's zone.
  if (!ctx.ownerID.empty()) {
    App(h, ctx, {.title = title}, content);
    return;
  }
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup("<main>");
    content(h);
    h.Markup("</main>");
  });
}

// The body is a flex row: the sidebar first, then one column holding the bars, the banners, main
// and the footer. Dialogs and the closing scripts follow outside that column.
void App(Html& h, const http::RequestContext& ctx, const AppArgs& args, const Component& children) {
  h.Markup("<!doctype html><html").Attr("lang", locale(ctx)).Markup(" class=\"min-h-full bg-gray-100\">");
  h.Markup("<head><meta charset=\"UTF-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
  h.Markup("<title>").Text(args.title).Markup(" - TallowBrook</title>");
  stylesheet(h);
  iconLinks(h, false);
  script(h, "/static/htmx.min.js");
  script(h, "/static/image-resize.js");
  script(h, "/static/dictate.js");
  script(h, "/static/shell-head.js");
  script(h, "/static/actions.js");
  h.Markup("</head>");

  h.Markup("<body class=\"min-h-screen flex bg-gray-100\">");
  skipLink(h, ctx);
  // Hidden until the sidebar is opened on a small screen; lg:hidden keeps it off large ones in
  // either state.
  h.Markup(
      "<div id=\"sidebar-backdrop\" class=\"hidden lg:hidden fixed inset-0 z-30 bg-black/50\" "
      "data-action=\"close-sidebar\"></div>");
  sidebar(h, ctx, args.active);
  // min-w-0 lets the column become narrower than its content. Without it a flex item keeps its
  // content's minimum width, and one wide table would push the whole page sideways. The div is
  // closed right after the page footer.
  h.Markup("<div class=\"flex flex-col flex-1 min-w-0\">");

  // Small-screen top bar.
  h.Markup(
      "<div class=\"lg:hidden fixed top-0 inset-x-0 h-14 z-30 bg-white border-b border-gray-200 flex items-center "
      "gap-3 px-4\"><button type=\"button\" id=\"open-sidebar\" data-action=\"open-sidebar\" class=\"p-1 text-gray-600\"");
  h.Attr("aria-label", T(ctx, "ll.layout.open_menu")).Markup(">").Markup(kMenuIcon).Markup("</button>");
  h.Markup("<a href=\"/app/\" class=\"flex-1 min-w-0\"").Attr("aria-label", T(ctx, "ll.layout.home"));
  h.Markup(
      "><img src=\"/static/logo.png\" alt=\"TallowBrook\" style=\"height:32px;max-width:160px\" class=\"object-contain\"></a>");
  h.Markup("<div class=\"flex flex-shrink-0 items-center gap-1\"><span class=\"text-xs text-gray-500 mr-1\">");
  langSwitcher(h, ctx);
  h.Markup("</span>");
  // Both top bars are in the page and CSS shows one of them, so topBarActions runs twice, with a
  // different BellCount for each bell. An id added to its links or buttons would appear twice.
  topBarActions(h, ctx, "p-2.5", BellCount::Fetch);
  // The small-screen bar is fixed and takes no room in the flow, so this empty block of the same
  // height, h-14, keeps the top of the page from lying underneath it. The two heights must change
  // together. The large bar is sticky, keeps its own room and needs no such block.
  h.Markup("</div></div><div class=\"h-14 lg:hidden\"></div>");

  // Large-screen top bar.
  h.Markup(
      "<div class=\"hidden lg:flex print:hidden h-12 sticky top-0 z-30 bg-white border-b border-gray-200 items-center "
      "justify-end gap-2 px-6\"><span class=\"text-xs text-gray-500 pr-3 border-r border-gray-200\">");
  langSwitcher(h, ctx);
  h.Markup("</span>");
  topBarActions(h, ctx, "p-1.5", BellCount::Mirror);
  h.Markup("</div>");

  if (isTestEnv()) {
    h.Markup(
        "<div class=\"w-full bg-amber-300 print:hidden text-center text-xs font-bold text-gray-900 tracking-widest py-1\">");
    h.Text(T(ctx, "ll.test_environment")).Markup("</div>");
  }
  // Tested apart from the acting-as case below, so both bars can stand on one page. Each is left
  // through a POST form with the CSRF field, because leaving changes state and must not happen by
  // merely following a link.
  if (isImpersonating(ctx)) {
    h.Markup(
        "<div class=\"bg-orange-700 text-white px-6 py-2 text-sm flex items-center justify-between\">"
        "<span class=\"font-semibold\">⚠ ");
    h.Text(T(ctx, "ll.layout.impersonating")).Markup(" ").Text(impersonatingEmail(ctx)).Markup(" ");
    h.Text(T(ctx, "ll.layout.impersonating_warn"));
    h.Markup("</span><form method=\"POST\" action=\"/app/auth/exit-impersonate\">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"px-3 py-1 bg-white text-orange-700 rounded text-xs font-semibold\">");
    h.Text(T(ctx, "ll.exit_impersonation")).Markup("</button></form></div>");
  }
  if (isActingAs(ctx)) {
    h.Markup(
        "<div class=\"bg-blue-600 text-white px-6 py-2 text-sm flex items-center justify-between\">"
        "<span class=\"font-medium\">");
    h.Text(Tf(ctx, "ll.layout.viewing_as", ownerDisplayName(ctx), aclRole(ctx)));
    h.Markup("</span><form method=\"POST\" action=\"/app/switch-account/clear\">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"px-3 py-1 bg-white text-blue-700 rounded text-xs font-semibold\">");
    h.Text(T(ctx, "ll.layout.switch_back")).Markup("</button></form></div>");
  }
  // A flash passed by the page wins over the one in the context. Both arms are made views so that
  // their types agree; should flashFromContext return a string by value, it lives until this whole
  // statement ends, by which time the banner is written.
  flashBanner(h, ctx, args.flash.empty() ? std::string_view(flashFromContext(ctx)) : std::string_view(args.flash));
  if (isSelfHosted()) {
    // Asks once on load and then every 300 seconds, five minutes. With hx-swap set to none, htmx
    // does not place the answer's body in this div, so anything visible has to come by another
    // way, such as an out-of-band swap.
    h.Markup(
        "<div id=\"sh-update-banner\" hx-get=\"/internal/update-status\" hx-trigger=\"load, every 300s\" "
        "hx-swap=\"none\"></div>");
  }

  h.Markup("<main id=\"main-content\" class=\"flex-1 p-4 sm:p-6\">");
  h.Render(children);
  // Appears on paper only, where the page footer further down is hidden in turn.
  h.Markup("<div class=\"hidden print:block text-center text-xs text-gray-600 mt-8 pt-4 border-t border-gray-200\">");
  // Without an issuing domain the line falls back to the product's name, so the strong element is
  // not left empty.
  const std::string issuer = issuingDomain();
  h.Text(T(ctx, "ll.layout.generated_with"))
      .Markup(" <strong>")
      .Text(issuer.empty() ? std::string("TallowBrook") : issuer)
      .Markup("</strong> - ");
  // The day printed, in the zone of the property the page is about (else the account's), as pages
  // write dates.
  h.Text(T(ctx, "ll.layout.compliance_tools")).Markup(" - ");
  // The zone decides the date: in one 13 hours ahead of UTC, a page rendered at 11:30 UTC on 5
  // March is dated 6 March. The date is that of rendering, so a page left open overnight prints
  // the earlier day.
  const jurisdiction::Zone zone =
      args.zone.empty() ? jurisdiction::FromContext(ctx).Location() : jurisdiction::Zone::Named(args.zone);
  h.Text(fmtDate(zone.DateText(runtime::SystemClock().Now()))).Markup("</div></main>");

  // Page footer.
  h.Markup(
      "<footer class=\"print:hidden border-t border-gray-200 bg-white px-6 py-4 text-xs text-gray-500 flex flex-wrap "
      "items-center justify-between gap-2\"><span>&copy; ");
  // The self-hosted edition's footer names no address of the cloud's.
  h.Text(currentYear());
  if (settings().selfHostedMode) h.Markup(" TallowBrook</span>");
  else
    h.Markup(" <a")
        .URLAttr("href", mainSiteURL(ctx, "/"))
        .Markup(" class=\"hover:text-gray-700\">TallowBrook</a></span>");
  h.Markup("<span class=\"flex flex-wrap gap-3\">");
  const std::pair<std::string_view, std::string_view> links[] = {{"/privacy", "ll.footer.privacy"},
                                                                 {"/terms", "ll.footer.terms"},
                                                                 {"/security", "ll.footer.security"},
                                                                 {"/app/contact", "ll.footer.contact"}};
  // A path under /app/ is checked against the routes and used as it stands; the others go through
  // publicPageURL. Either way an empty string means the page cannot be linked here, and the loop
  // passes on to the next entry.
  for (auto [path, key] : links)
    if (std::string href =
            path.starts_with("/app/") ? (routeExists(ctx, path) ? std::string(path) : "") : publicPageURL(ctx, path);
        !href.empty())
      h.Markup("<a").Attr("href", href).Markup(" class=\"hover:text-gray-700\">").Text(T(ctx, key)).Markup("</a>");
  h.Markup("</span></footer></div>");

  // These stand directly in the flex body, which works because their overlays are fixed and so
  // take no place beside the sidebar. An element in normal flow added here would become another
  // column.
  bugReportDialog(h, ctx);
  inactivityDialog(h, ctx);
  installBanner(h, ctx);
  // Runs after the dialogs and the banner have been parsed, so it can find them by id at once;
  // moved to the head it would find none of them.
  script(h, "/static/shell.js");
  HelpVideoScript(h);
  h.Markup("</body></html>");
}

}  // namespace html
