// The self-hosted product pages: navigation, footer and question item shared by the overview, the
// Windows set-up guide and the download page. Static: every text is a catalogue entry (or a fixed
// fact), and the only input is the request's locale.
#include "templates/selfhosted/pages.h"

#include <string>
#include <utility>

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

constexpr std::string_view kMenuIcon =
    "<svg class=\"w-6 h-6\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" stroke-width=\"2\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"M4 6h16M4 12h16M4 18h16\">"
    "</path></svg>";

// An outline icon (24-unit path data) at the given size classes, hidden from screen readers.
void icon(Html& h, std::string_view classes, std::string_view path) {
  // Both classes and path go out through Markup into attribute values, so they must be fixed
  // strings from the code and not request data. The stroke takes currentColor, which lets a text
  // colour class in classes set the icon's colour.
  h.Markup("<svg class=\"")
      .Markup(classes)
      .Markup(
          "\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\" aria-hidden=\"true\">"
          "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" d=\"");
  h.Markup(path).Markup("\"></path></svg>");
}

// Path data for icon, drawn on its 24 by 24 view box. Each constant holds just the value of the d
// attribute, without quotes or tags.
constexpr std::string_view kShieldCheck =
    "M9 12.75 11.25 15 15 9.75m-3-7.036A11.959 11.959 0 0 1 3.598 6 11.99 11.99 0 0 0 3 9.749c0 5.592 3.824 10.29 "
    "9 11.623 5.176-1.332 9-6.03 9-11.622 0-1.31-.21-2.571-.598-3.751h-.152c-3.196 0-6.1-1.248-8.25-3.285Z";
constexpr std::string_view kBuilding =
    "M3.75 21h16.5M4.5 3h15M5.25 3v18m13.5-18v18M9 6.75h1.5m-1.5 3h1.5m-1.5 3h1.5m3-6H15m-1.5 3H15m-1.5 3H15M9 "
    "21v-3.375c0-.621.504-1.125 1.125-1.125h3.75c.621 0 1.125.504 1.125 1.125V21";
constexpr std::string_view kCloud =
    "M2.25 15a4.5 4.5 0 0 0 4.5 4.5H18a3.75 3.75 0 0 0 1.332-7.257 3 3 0 0 0-3.758-3.848 5.25 5.25 0 0 0-10.233 "
    "2.33A4.502 4.502 0 0 0 2.25 15Z";
constexpr std::string_view kLock =
    "M16.5 10.5V6.75a4.5 4.5 0 1 0-9 0v3.75m-.75 11.25h10.5a2.25 2.25 0 0 0 2.25-2.25v-6.75a2.25 2.25 0 0 "
    "0-2.25-2.25H6.75a2.25 2.25 0 0 0-2.25 2.25v6.75a2.25 2.25 0 0 0 2.25 2.25Z";
constexpr std::string_view kChevronDown = "m19.5 8.25-7.5 7.5-7.5-7.5";
constexpr std::string_view kDownload =
    "M3 16.5v2.25A2.25 2.25 0 0 0 5.25 21h13.5A2.25 2.25 0 0 0 21 18.75V16.5M16.5 12 12 16.5m0 0L7.5 12m4.5 4.5V3";

// The frame every page of the family shares: Base around shNav, the page's main block and shFooter.
void shPage(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
            std::string_view mainClasses, const Component& body) {
  // The callback runs inside Base, so the order of these calls is the order on the page. body
  // writes to the same Html as the frame and must close the tags it opens, or the main end tag and
  // the footer would land inside them.
  Base(h, ctx, title, description, [&](Html& h) {
    shNav(h, ctx);
    h.Markup("<main class=\"w-full ").Markup(mainClasses).Markup("\">");
    h.Render(body);
    h.Markup("</main>");
    shFooter(h, ctx);
  });
}

// The numbered circle of a step.
void stepBadge(Html& h, std::string_view n, std::string_view extra = "") {
  // extra is joined directly to the end of "shrink-0", so a non-empty one has to begin with a
  // space: " mt-1" gives "shrink-0 mt-1", while "mt-1" would give the single class "shrink-0mt-1".
  h.Markup(
      "<span class=\"inline-flex items-center justify-center w-8 h-8 rounded-full bg-indigo-600 text-white "
      "text-sm font-bold shrink-0");
  h.Markup(extra).Markup("\">").Text(n).Markup("</span>");
}

}  // namespace

// ---- shared frame ----

void shNav(Html& h, const http::RequestContext& ctx) {
  // Writes the link table twice, once as the wide-screen bar and once as the small-screen menu,
  // with the sm: classes deciding which is seen. Both loops read the same array, so a link added
  // there appears in both; the sign-in link is written separately in each.
  const std::string qs = shLangQS(ctx);
  // The array below keeps a string view of this string, so it has to be a named local that lives
  // through both loops.
  const std::string contact = contactPageURL(ctx);
  const std::pair<std::string_view, std::string_view> links[] = {
      {"/self-hosted/download", "pub.sh.download_btn"},
      {"/blog", "pub.nav.blog"},
      {"/faq", "pub.nav.faq"},
      {contact, "pub.nav.contact"},
  };
  h.Markup("<nav class=\"relative bg-white border-b border-gray-200\"").Attr("aria-label", "TallowBrook Self-Hosted");
  h.Markup(
      "><div class=\"max-w-5xl mx-auto px-4 sm:px-6 flex items-center justify-between h-16\">"
      "<a href=\"/\" class=\"flex items-center\"><img src=\"/static/logo.png\" alt=\"TallowBrook NZ\" "
      "style=\"height:32px\"></a><div class=\"hidden sm:flex items-center gap-5 text-sm\">");
  // Each entry is a path and a catalogue key. The language query string is appended to the path as
  // it is, and the key is looked up for the request's language.
  for (auto [path, key] : links)
    h.Markup("<a")
        .Attr("href", std::string(path) + qs)
        .Markup(" class=\"text-gray-600 hover:text-gray-900\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<span class=\"text-xs border-l border-gray-200 pl-4\">");
  langSwitcher(h, ctx);
  h.Markup(
      "</span><a href=\"/login\" class=\"px-3 py-1.5 text-sm font-medium text-indigo-700 border "
      "border-indigo-600 rounded-md hover:bg-indigo-50\">");
  h.Text(T(ctx, "pub.nav.sign_in")).Markup("</a></div>");
  // The button and the menu after it are tied by the id sh-mobile-nav, which appears in
  // data-target, in aria-controls and on the menu itself. Renaming it in one place breaks the
  // toggle. The icon is hidden from screen readers, so the aria-label is the button's only name.
  h.Markup(
       "<button type=\"button\" class=\"sm:hidden p-2 text-gray-600\" data-action=\"toggle-hidden\" "
       "data-target=\"sh-mobile-nav\" aria-controls=\"sh-mobile-nav\"")
      .Attr("aria-label", T(ctx, "ll.layout.open_menu"))
      .Markup(">")
      .Markup(kMenuIcon)
      .Markup("</button></div>");
  // The menu starts with the hidden class, which the button's toggle-hidden action is there to
  // switch, while sm:hidden keeps it out of sight on wide screens whatever its state. It is placed
  // by top-full against the nav, which is why the nav carries the relative class.
  h.Markup(
      "<div id=\"sh-mobile-nav\" class=\"hidden sm:hidden absolute right-4 top-full min-w-[180px] z-40 bg-white "
      "border border-gray-200 rounded-lg shadow-lg py-2\">");
  for (auto [path, key] : links)
    h.Markup("<a")
        .Attr("href", std::string(path) + qs)
        .Markup(" class=\"block px-4 py-2 text-sm text-gray-700 hover:bg-gray-50\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<a href=\"/login\" class=\"block px-4 py-2 text-sm font-medium text-indigo-700 hover:bg-gray-50\">");
  h.Text(T(ctx, "pub.nav.sign_in")).Markup("</a></div></nav>");
}

// The year comes from currentYear at each rendering. The link words here are fixed English rather
// than catalogue entries, so they don't change with the request's language; ctx is needed just for
// the contact address.
void shFooter(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<footer class=\"border-t border-gray-200 bg-white mt-12 py-6 text-center text-xs text-gray-600\"><p>"
      "&copy; ");
  h.Text(currentYear())
      .Markup(
          " TallowBrook Limited &middot; <a href=\"/privacy\" class=\"hover:text-gray-900 underline\">Privacy</a> "
          "&middot; <a href=\"/terms\" class=\"hover:text-gray-900 underline\">Terms</a> &middot; <a");
  h.Attr("href", contactPageURL(ctx)).Markup(" class=\"hover:text-gray-900 underline\">Contact</a></p></footer>");
}

// Uses the browser's own details element, so opening an answer needs no script. Question and
// answer both go through Text, so any tags in them would show as characters instead of taking
// effect.
void shFAQ(Html& h, std::string_view question, std::string_view answer) {
  h.Markup(
      "<details class=\"group bg-white rounded-lg border border-gray-200 shadow-sm\">"
      "<summary class=\"cursor-pointer list-none px-5 py-4 font-medium text-gray-900 hover:text-indigo-700\">");
  h.Text(question).Markup("</summary><div class=\"border-t border-gray-100 px-5 py-4 text-sm text-gray-600\">");
  h.Text(answer).Markup("</div></details>");
}

// ---- overview ----

void SelfHostedPage(Html& h, const http::RequestContext& ctx) {
  // Built before shPage is called because the body callback captures it by reference. The callback
  // runs during the shPage call, while this string is still alive.
  const std::string qs = shLangQS(ctx);
  // The title and description are temporaries passed as string views. They last until the end of
  // this whole call, which covers the rendering; code that stored the views for later would need
  // copies.
  shPage(
      h, ctx, T(ctx, "pub.sh.page_title"), T(ctx, "pub.sh.page_desc"), "max-w-5xl mx-auto px-4 sm:px-6 py-12",
      [&](Html& h) {
        // Hero.
        h.Markup(
            "<section class=\"text-center\"><span class=\"inline-block px-3 py-1 rounded-full bg-indigo-50 "
            "text-indigo-700 text-xs font-semibold\">");
        h.Text(T(ctx, "pub.sh.badge"))
            .Markup("</span><h1 class=\"mt-4 text-4xl sm:text-5xl font-bold text-gray-900\">");
        h.Text(T(ctx, "pub.sh.hero_title")).Markup("</h1><p class=\"mt-4 max-w-2xl mx-auto text-lg text-gray-600\">");
        h.Text(T(ctx, "pub.sh.hero_subtitle"))
            .Markup("</p><div class=\"mt-8 flex flex-col sm:flex-row gap-3 justify-center\">");
        h.Markup("<a")
            .Attr("href", "/self-hosted/download" + qs)
            .Markup(
                " class=\"px-6 py-3 rounded-lg bg-white text-indigo-700 border border-indigo-600 font-medium "
                "hover:bg-indigo-50\">")
            .Text(T(ctx, "pub.sh.download_btn"))
            .Markup("</a>");
        h.Markup("<a")
            .Attr("href", contactPageURL(ctx) + qs)
            .Markup(
                " class=\"px-6 py-3 rounded-lg bg-white text-gray-700 border border-gray-300 font-medium "
                "hover:bg-gray-50\">")
            .Text(T(ctx, "pub.sh.contact_us"))
            .Markup("</a></div></section>");

        // Who it is for.
        const std::pair<std::string_view, std::string_view> who[] = {{kShieldCheck, "privacy"},
                                                                     {kBuilding, "pm"},
                                                                     {kCloud, "offline"},
                                                                     {kLock, "data"}};
        h.Markup(
            "<section class=\"mt-16 bg-white rounded-xl border border-gray-200 shadow-sm p-6 sm:p-8\">"
            "<h2 class=\"text-2xl font-bold text-gray-900\">");
        h.Text(T(ctx, "pub.sh.who_title")).Markup("</h2><div class=\"mt-6 grid grid-cols-1 sm:grid-cols-2 gap-6\">");
        // Each entry pairs an icon path with a stem for the catalogue keys. The stem "pm" gives
        // pub.sh.who_pm_heading and pub.sh.who_pm_body, so a new entry needs both texts in the
        // catalogue.
        for (auto [path, stem] : who) {
          const std::string k = "pub.sh.who_" + std::string(stem);
          h.Markup("<div class=\"flex gap-3\">");
          icon(h, "w-6 h-6 text-indigo-600 shrink-0", path);
          h.Markup("<div><h3 class=\"font-semibold text-gray-900\">").Text(T(ctx, k + "_heading")).Markup("</h3>");
          h.Markup("<p class=\"mt-1 text-sm text-gray-600\">").Text(T(ctx, k + "_body")).Markup("</p></div></div>");
        }
        h.Markup("</div></section>");

        // How it works.
        h.Markup("<section class=\"mt-16\"><h2 class=\"text-2xl font-bold text-gray-900 text-center\">");
        h.Text(T(ctx, "pub.sh.how_title")).Markup("</h2><div class=\"mt-6 grid grid-cols-1 sm:grid-cols-2 gap-6\">");
        // The same string serves as the number in the badge and as the end of the key: "2" shows a
        // 2 and reads pub.sh.how_step2_title and pub.sh.how_step2_body. The two-column grid fits
        // these two steps side by side.
        for (std::string_view n : {"1", "2"}) {
          const std::string k = "pub.sh.how_step" + std::string(n);
          h.Markup("<div class=\"bg-white rounded-xl border border-gray-200 p-6 text-center\">");
          stepBadge(h, n);
          h.Markup("<h3 class=\"mt-3 font-semibold text-gray-900\">").Text(T(ctx, k + "_title")).Markup("</h3>");
          h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(T(ctx, k + "_body")).Markup("</p></div>");
        }
        h.Markup("</div></section>");

        // Under the hood: closed until opened, no script needed.
        h.Markup(
            "<details class=\"mt-16 group bg-gray-50 rounded-xl border border-gray-200\"><summary class=\"flex "
            "items-center justify-between cursor-pointer list-none px-6 py-4 font-semibold text-gray-900 "
            "hover:text-indigo-700\"><span>");
        h.Text(T(ctx, "pub.sh.hood_title")).Markup("</span>");
        // The chevron turns by 180 degrees through group-open, which depends on the group class of
        // the enclosing details element. Without that class the section would still open, but the
        // arrow would stay as it is.
        icon(h, "w-5 h-5 group-open:rotate-180 transition-transform", kChevronDown);
        h.Markup("</summary><div class=\"px-6 pb-6 grid grid-cols-1 sm:grid-cols-2 gap-6\">");
        // The stems set both the order of the blocks and their keys: "tls" reads
        // pub.sh.hood_tls_title and pub.sh.hood_tls_body.
        for (std::string_view stem : {"db", "tls", "bank", "backup", "sysreq"}) {
          const std::string k = "pub.sh.hood_" + std::string(stem);
          h.Markup("<div><h3 class=\"font-semibold text-gray-900\">").Text(T(ctx, k + "_title")).Markup("</h3>");
          h.Markup("<p class=\"mt-1 text-sm text-gray-600\">").Text(T(ctx, k + "_body")).Markup("</p></div>");
        }
        h.Markup("</div></details>");

        // Common questions.
        h.Markup(
            "<section id=\"faq\" class=\"mt-16\"><div class=\"flex items-center justify-between\">"
            "<h2 class=\"text-2xl font-bold text-gray-900\">");
        h.Text(T(ctx, "pub.sh.faq_title"))
            .Markup("</h2><a href=\"#\" class=\"text-sm text-indigo-700 hover:underline\">");
        h.Text(T(ctx, "pub.sh.faq_back")).Markup("</a></div><div class=\"mt-6 space-y-3\">");
        // The numbers are parts of catalogue keys and aren't shown, so the list starting at 2
        // leaves no visible gap. "2" reads pub.sh.faq2_q and pub.sh.faq2_a, and shFAQ writes the
        // pair as one item.
        for (std::string_view n : {"2", "3", "4", "5", "6"}) {
          const std::string k = "pub.sh.faq" + std::string(n);
          shFAQ(h, T(ctx, k + "_q"), T(ctx, k + "_a"));
        }
        h.Markup(
            "</div><div class=\"mt-4 text-right\"><a href=\"#\" class=\"text-sm text-indigo-700 hover:underline\">");
        h.Text(T(ctx, "pub.sh.faq_back")).Markup("</a></div></section>");
      });
}

// ---- Windows set-up guide ----

void SelfHostedSetupPage(Html& h, const http::RequestContext& ctx) {
  // Sets up the guide in the shared frame, in a narrower column than the overview page. The text
  // size and colour given to main are inherited by the paragraphs that set none of their own.
  shPage(
      h, ctx, T(ctx, "pub.sh.setup_page_title"), T(ctx, "pub.sh.setup_page_desc"),
      "max-w-3xl mx-auto px-4 py-12 text-sm text-gray-700", [&](Html& h) {
        // Writes one numbered step: the badge, a title looked up from the number, then the
        // caller's body in the same column. The number "3" gives the key pub.sh.setup_step3_title.
        // The body looks up its own texts, so when steps are renumbered the keys inside the bodies
        // have to be changed too.
        auto step = [&](std::string_view n, const Component& body) {
          const std::string k = "pub.sh.setup_step" + std::string(n);
          h.Markup("<section class=\"mt-8 flex gap-4\">");
          stepBadge(h, n);
          h.Markup("<div class=\"flex-1\"><h2 class=\"text-lg font-semibold text-gray-900\">")
              .Text(T(ctx, k + "_title"));
          h.Markup("</h2>");
          h.Render(body);
          h.Markup("</div></section>");
        };
        h.Markup("<a href=\"/self-hosted\" class=\"text-gray-600 hover:text-gray-900\">")
            .Text(T(ctx, "pub.sh.setup_back"));
        h.Markup("</a><h1 class=\"mt-4 text-3xl font-bold text-gray-900\">").Text(T(ctx, "pub.sh.setup_heading"));
        h.Markup("</h1><p class=\"mt-2 text-gray-600\">").Text(T(ctx, "pub.sh.setup_time")).Markup("</p>");

        step("1",
             [&](Html& h) { h.Markup("<p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_step1_body")).Markup("</p>"); });
        // This body opens and closes its own list and its blue notice box, since step adds the
        // closing tags of its own div and section straight after it.
        step("2", [&](Html& h) {
          h.Markup("<p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_step2_body")).Markup("</p>");
          h.Markup("<ul class=\"mt-2 list-disc pl-5 space-y-1\"><li>").Text(T(ctx, "pub.sh.setup_step2_li1"));
          h.Markup("</li><li>").Text(T(ctx, "pub.sh.setup_step2_li2")).Markup("</li></ul>");
          h.Markup("<p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_step2_after")).Markup("</p>");
          h.Markup(
              "<div class=\"mt-4 rounded-lg border border-blue-200 bg-blue-50 p-4 text-blue-900\">"
              "<h3 class=\"font-semibold\">");
          h.Text(T(ctx, "pub.sh.smartscreen_title")).Markup("</h3><p class=\"mt-1\">");
          h.Text(T(ctx, "pub.sh.smartscreen_body")).Markup("</p><ol class=\"mt-2 list-decimal pl-5 space-y-1\"><li>");
          // Two built-in catalogue texts that carry the button names in bold.
          h.Raw(SafeHtml::Trusted(T(ctx, "pub.sh.smartscreen_step1"))).Markup("</li><li>");
          // Raw writes the text without turning tags into characters, so the bold tags in this
          // entry take effect. That holds only for text that comes from the catalogue; a value
          // from a request must go through Text.
          h.Raw(SafeHtml::Trusted(T(ctx, "pub.sh.smartscreen_step2"))).Markup("</li></ol><p class=\"mt-2 text-xs\">");
          h.Text(T(ctx, "pub.sh.smartscreen_footer")).Markup("</p></div>");
        });
        step("3", [&](Html& h) {
          h.Markup("<p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_step3_body1")).Markup("</p>");
          h.Markup("<p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_step3_body2")).Markup("</p>");
        });

        h.Markup(
            "<div class=\"mt-8 rounded-lg border border-green-200 bg-green-50 p-4 text-green-900\">"
            "<h2 class=\"font-semibold\">");
        h.Text(T(ctx, "pub.sh.setup_done_title")).Markup("</h2><p class=\"mt-1\">");
        h.Text(T(ctx, "pub.sh.setup_done_body")).Markup("</p></div>");

        h.Markup("<h2 class=\"mt-10 text-lg font-semibold text-gray-900\">").Text(T(ctx, "pub.sh.setup_updates_title"));
        h.Markup("</h2><p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_updates_body")).Markup("</p>");
        h.Markup("<h2 class=\"mt-8 text-lg font-semibold text-gray-900\">").Text(T(ctx, "pub.sh.setup_backup_title"));
        h.Markup("</h2><p class=\"mt-2\">").Text(T(ctx, "pub.sh.setup_backup_body1"));
        // The doubled backslash is a C++ escape and the page shows one. %APPDATA% is printed
        // literally for the reader to use on Windows, where it names the user's application data
        // folder. The tabindex lets a keyboard user focus the block and scroll it sideways.
        h.Markup(
            "</p><pre tabindex=\"0\" class=\"mt-2 rounded-lg bg-gray-900 text-gray-100 px-4 py-3 overflow-x-auto\"><code>"
            "%APPDATA%\\TallowBrook</code></pre><p class=\"mt-2 text-xs text-gray-600\">");
        h.Text(T(ctx, "pub.sh.setup_backup_note")).Markup("</p>");

        h.Markup("<div class=\"mt-12 pt-8 border-t border-gray-200 text-center\"><p>")
            .Text(T(ctx, "pub.sh.setup_support"));
        // The paragraph is closed before the link starts, so the button stands on its own line in
        // the centred block.
        h.Markup("</p><a")
            .Attr("href", contactPageURL(ctx))
            .Markup(
                " class=\"mt-3 inline-block px-5 py-2.5 rounded-lg bg-indigo-600 text-white font-medium hover:bg-indigo-700\">");
        h.Text(T(ctx, "pub.sh.setup_contact_btn")).Markup("</a></div>");
      });
}

// ---- downloads ----

// The one build made and tested: Linux on x86-64, on Debian 12. Its floor is what the executable
// asks of the system (objdump -T: GLIBC_2.34, GLIBCXX_3.4.30) and the shared libraries it links.
constexpr std::string_view kDebianPackages =
    "sudo apt install libcairo2 libcmark-gfm-extensions0.29.0.gfm.6 libcmark-gfm0.29.0.gfm.6 libcurl4 libdate-tz3 "
    "libfmt9 libfontconfig1 libfreetype6 libglib2.0-0 libgmime-3.0-0 libmaxminddb0 liboath0 libpango-1.0-0 "
    "libpangocairo-1.0-0 libpangoft2-1.0-0 libpq5 libqpdf29 libqrencode4 libre2-9 libsqlite3-0 libssl3 libutf8proc2 "
    "libvips42 libzip4 tzdata";

// Builds the download page from three values supplied by the caller: version is shown as text,
// siteURL goes into the install command, and downloadBase decides whether a direct download is
// offered. The two lambdas below share the outer h and are called from the page body, so they must
// stay in scope until shPage returns.
void SelfHostedDownloadPage(Html& h, const http::RequestContext& ctx, std::string_view version,
                            std::string_view downloadBase, std::string_view siteURL) {
  // This description is fixed text and is the same in every language, unlike the title, which
  // comes from the catalogue.
  constexpr std::string_view kDescription =
      "Run TallowBrook on your own hardware. No subscription, no cloud, full control. Download the NZ property "
      "management server for Linux (x86-64).";
  // siteURL is expected without a slash at the end, because "/install.sh" brings its own; a
  // trailing slash would give two in a row. The string is built once here and captured by the page
  // body.
  const std::string command = "curl -fsSL " + std::string(siteURL) + "/install.sh | sudo bash";
  // Wraps a body in a white bordered box. It closes just its own div, so the body has to balance
  // its own tags.
  auto card = [&](const Component& body) {
    h.Markup("<div class=\"mt-6 bg-white rounded-xl border border-gray-200 p-6\">");
    h.Render(body);
    h.Markup("</div>");
  };
  // The colour is a class name added right after the space that ends the class list, and it goes
  // out as markup, so it must be a fixed string. The text goes through Text, so characters such as
  // < or & in a command are shown and not read as HTML.
  auto codeBlock = [&](std::string_view text, std::string_view colour) {
    h.Markup("<pre tabindex=\"0\" class=\"mt-4 rounded-lg bg-gray-900 px-4 py-3 text-sm overflow-x-auto ")
        .Markup(colour);
    h.Markup("\"><code>").Text(text).Markup("</code></pre>");
  };

  shPage(h, ctx, T(ctx, "pub.sh.dl.title"), kDescription, "max-w-3xl mx-auto px-4 py-12", [&](Html& h) {
    h.Markup("<a href=\"/self-hosted\" class=\"text-sm text-gray-600 hover:text-gray-900\">")
        .Text(T(ctx, "pub.sh.dl.back"));
    h.Markup("</a><h1 class=\"mt-4 text-3xl font-bold text-gray-900\">").Text(T(ctx, "pub.sh.dl.title"));
    h.Markup("</h1><p class=\"mt-2 text-gray-600\">").Text(T(ctx, "pub.sh.dl.version_label")).Markup(" ");
    h.Markup("<span class=\"font-mono text-indigo-700\">").Text(version).Markup("</span></p>");
    h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(T(ctx, "pub.sh.dl.only_linux")).Markup("</p>");

    // This div stays open across both cards and the requirements box; its closing tag is the last
    // one written in the page body.
    h.Markup("<div id=\"panel-linux\">");
    card([&](Html& h) {
      h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "pub.sh.dl.linux_title"));
      h.Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">").Text(T(ctx, "pub.sh.dl.linux_desc")).Markup("</p>");
      codeBlock(command, "text-green-300");
      h.Markup("<p class=\"mt-2 text-xs text-gray-600\">").Text(T(ctx, "pub.sh.dl.linux_note")).Markup("</p>");
    });
    // With an empty downloadBase there is no address to link to, so the whole card is left out and
    // the install command is the one way offered. Otherwise the file name is appended after a
    // slash, so the base should not end with one.
    if (!downloadBase.empty()) {
      card([&](Html& h) {
        h.Markup("<h3 class=\"font-semibold text-gray-900\">").Text(T(ctx, "pub.sh.dl.direct_dl"));
        h.Markup("</h3><div class=\"mt-4\"><a")
            .Attr("href", std::string(downloadBase) + "/tallowbrook-linux-amd64")
            .Markup(
                " class=\"inline-flex items-center gap-2 px-4 py-2 rounded-lg bg-gray-800 text-white text-sm hover:bg-gray-900\">");
        // The icon is written inside the link, after its opening tag and before its label. It is
        // hidden from screen readers, so the label alone names the link.
        icon(h, "w-4 h-4", kDownload);
        h.Text(T(ctx, "pub.sh.dl.linux_x86")).Markup("</a></div>");
      });
    }
    h.Markup("<div class=\"mt-6 rounded-lg bg-gray-50 p-4 text-sm\"><h3 class=\"font-semibold text-gray-900\">");
    h.Text(T(ctx, "pub.sh.dl.reqs_title")).Markup("</h3><ul class=\"mt-2 list-disc pl-5 space-y-1 text-gray-700\">");
    // These are whole catalogue keys, not stems as on the overview page, so they are looked up
    // unchanged.
    for (std::string_view k : {"pub.sh.dl.req_arch", "pub.sh.dl.req_libc", "pub.sh.dl.req_libs"})
      h.Markup("<li>").Text(T(ctx, k)).Markup("</li>");
    h.Markup("</ul>");
    // The package command sits between the requirements list and the note on tools, inside the
    // same grey box. It uses codeBlock like the install command but in a neutral colour.
    codeBlock(kDebianPackages, "text-gray-100");
    // Closes the paragraph, then the requirements box, then the panel-linux div opened before the
    // first card. A new section meant to be part of the panel has to go before the last of these
    // tags.
    h.Markup("<p class=\"mt-2 text-gray-700\">").Text(T(ctx, "pub.sh.dl.req_tools")).Markup("</p></div></div>");
  });
}

}  // namespace html
