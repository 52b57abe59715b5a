// The applicant portal's landing page: navigation, hero, why-use cards, the four steps and what a
// landlord sees of a shared profile. Fixed content in the visitor's language.
#include "templates/portals/applicant_landing.h"

#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Writes the portal's public landing page as one body handed to ApplicantBase: a navigation
// header, then a hero and three sections inside main. The small writers card, item, viewColumn and
// landingStep each produce one repeated block, and the page calls them in display order. Most of
// the copy is looked up through T with keys built from a block's number, so a new block needs
// matching translation keys. The kIconOpen text stops inside an open d attribute, which card
// completes with one of the path constants and the closing quote.
constexpr std::string_view kIconOpen =
    "<svg class=\"h-6 w-6 text-teal-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" aria-hidden=\"true\">"
    "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"";
// Path data only, without quotes or tags, since it lands inside the d attribute. The shapes are
// stroked outlines in a 24 by 24 view box, so a new icon has to be a single path drawn to that
// grid.
constexpr std::string_view kUser = "M16 7a4 4 0 11-8 0 4 4 0 018 0zM12 14a7 7 0 00-7 7h14a7 7 0 00-7-7z";
constexpr std::string_view kLock =
    "M12 15v2m-6 4h12a2 2 0 002-2v-6a2 2 0 00-2-2H6a2 2 0 00-2 2v6a2 2 0 002 2zm10-10V7a4 4 0 00-8 0v4h8z";
constexpr std::string_view kShield =
    "M9 12l2 2 4-4m5.618-4.016A11.955 11.955 0 0112 2.944a11.955 11.955 0 01-8.618 3.04A12.02 12.02 0 003 9c0 5.591 "
    "3.824 10.29 9 11.622 5.176-1.332 9-6.03 9-11.622 0-1.042-.133-2.052-.382-3.016z";

// The number selects the texts: "1" gives landing.card1_title and landing.card1_desc. It is copied
// into a std::string because a string_view cannot be joined with +.
void card(Html& h, const http::RequestContext& ctx, std::string_view icon, std::string_view n) {
  h.Markup(
      "<div class=\"bg-white rounded-2xl border border-gray-200 p-6 hover:shadow-lg\"><div class=\"flex h-12 w-12 "
      "items-center justify-center rounded-lg bg-teal-100\">");
  // The icon is written as raw markup within an attribute, so pass only constants such as those
  // above, not data.
  h.Markup(kIconOpen).Markup(icon).Markup("\"/></svg></div><h3 class=\"mt-4 text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, "landing.card" + std::string(n) + "_title")).Markup("</h3><p class=\"mt-2 text-sm text-gray-600\">");
  h.Text(T(ctx, "landing.card" + std::string(n) + "_desc")).Markup("</p></div>");
}

// With included set to false the row is greyed and gets a cross instead of a tick. The mark is
// hidden from screen readers, so the translated text itself has to say that something is left out.
void item(Html& h, const http::RequestContext& ctx, std::string_view key, bool included = true) {
  // Both variants stop inside an open span within the li, which lets the next line close either of
  // them the same way.
  h.Markup(included ? "<li class=\"flex gap-2\"><span class=\"text-green-700\" aria-hidden=\"true\">\u2713</span><span>"
                    : "<li class=\"flex gap-2 text-gray-500\"><span aria-hidden=\"true\">\u2717</span><span>");
  h.Text(T(ctx, key)).Markup("</span></li>");
}

// Here n chooses the text keys and also whether the badge appears. The border and header arguments
// are class names written as raw markup, so they must be literals. The items component has to
// write li elements, because it is rendered straight into the ul.
void viewColumn(Html& h, const http::RequestContext& ctx, int n, std::string_view border, std::string_view header,
                const Component& items) {
  h.Markup("<div class=\"relative rounded-2xl bg-white overflow-hidden ").Markup(border).Markup("\">");
  // The badge is positioned absolutely against the relative outer div, whose overflow-hidden trims
  // it to the rounded corner. Without either class it would sit in the wrong place or stick out.
  if (n == 2)
    h.Markup(
         "<span class=\"absolute top-0 right-0 rounded-bl-lg bg-teal-700 px-3 py-1 text-xs font-semibold text-white\">")
        .Text(T(ctx, "landing.popular"))
        .Markup("</span>");
  h.Markup("<div class=\"px-5 py-4 ").Markup(header).Markup("\"><h3 class=\"font-semibold text-gray-900\">");
  // For n = 2 the prefix is landing.view2, giving the keys landing.view2_title and
  // landing.view2_for.
  const std::string k = "landing.view" + std::to_string(n);
  h.Text(T(ctx, k + "_title")).Markup("</h3><p class=\"text-sm text-gray-600\">").Text(T(ctx, k + "_for"));
  h.Markup("</p></div><ul class=\"px-5 py-4 space-y-2 text-sm text-gray-700\">");
  h.Render(items);
  h.Markup("</ul></div>");
}

}  // namespace

// Takes finished text, where card and item take keys, so the caller does the translating. It is
// outside the unnamed namespace because the header declares it for other templates.
void landingStep(Html& h, std::string_view num, std::string_view title, std::string_view desc) {
  h.Markup(
      "<div class=\"text-center\"><div class=\"mx-auto mb-4 flex h-12 w-12 items-center justify-center rounded-full "
      "bg-teal-700 text-xl font-bold text-white\">");
  h.Text(num).Markup("</div><h3 class=\"mb-2 text-base font-semibold text-gray-900\">").Text(title);
  h.Markup("</h3><p class=\"text-sm leading-relaxed text-gray-600\">").Text(desc).Markup("</p></div>");
}

// The title is fixed English, and ApplicantBase adds its suffix, giving "Apply - Your Rental
// Profile - TallowBrook". That frame also supplies the language switcher and footer, so neither is
// written here.
void ApplicantLandingPage(Html& h, const http::RequestContext& ctx) {
  ApplicantBase(h, ctx, "Apply - Your Rental Profile", [&](Html& h) {
    h.Markup(
        "<header class=\"bg-white border-b border-gray-200\"><nav class=\"max-w-6xl mx-auto px-4 py-3 flex flex-wrap "
        "items-center justify-between gap-3\"><a href=\"/\" class=\"flex items-center gap-2 font-bold "
        "text-gray-900\">TallowBrook <span class=\"rounded-full bg-teal-50 px-2 py-0.5 text-xs font-semibold "
        "text-teal-800\">Apply</span></a><div class=\"flex flex-wrap items-center gap-3 text-sm\"><a");
    // The markup before this ends in an open a tag, so the href must come next. The landlord and
    // manager links take their addresses from mainSiteURL and pmSiteURL, while login and register
    // are paths on the current host.
    h.Attr("href", mainSiteURL(ctx, "/")).Markup(" class=\"text-gray-600 hover:text-gray-900\">");
    h.Text(T(ctx, "landing.nav.for_landlords")).Markup("</a><a").Attr("href", pmSiteURL());
    h.Markup(" class=\"text-gray-600 hover:text-gray-900\">").Text(T(ctx, "landing.nav.for_pms"));
    h.Markup(
        "</a><a href=\"/apply/login\" class=\"rounded-md border border-teal-200 px-3 py-1.5 text-teal-700 "
        "hover:bg-teal-50\">");
    h.Text(T(ctx, "landing.nav.login"))
        .Markup(
            "</a><a href=\"/apply/register\" class=\"rounded-md bg-teal-700 px-3 "
            "py-1.5 text-white hover:bg-teal-800\">");
    // Opens main after the header is closed; the last Markup call of the page closes it, so
    // sections have to stay between the two.
    h.Text(T(ctx, "landing.nav.register")).Markup("</a></div></nav></header><main>");

    h.Markup(
        "<section class=\"bg-gradient-to-br from-teal-600 via-teal-700 to-teal-800 text-white py-16 sm:py-24\"><div "
        "class=\"max-w-6xl mx-auto px-4\"><div class=\"max-w-3xl\"><h1 class=\"text-4xl sm:text-5xl font-bold\">");
    h.Text(T(ctx, "landing.hero_title")).Markup("</h1><p class=\"mt-4 text-lg sm:text-xl text-white/90\">");
    h.Text(T(ctx, "landing.hero_subtitle"))
        .Markup(
            "</p><div class=\"mt-8 flex flex-col sm:flex-row gap-3\"><a "
            "href=\"/apply/register\" class=\"rounded-lg bg-white px-6 py-3 "
            "text-center font-semibold text-teal-800 shadow-lg hover:bg-teal-50\">");
    h.Text(T(ctx, "landing.cta_create"))
        .Markup(
            "</a><a href=\"/apply/login\" class=\"rounded-lg border-2 border-white/40 "
            "px-6 py-3 text-center font-semibold text-white hover:bg-white/10\">");
    h.Text(T(ctx, "landing.cta_login")).Markup("</a></div><p class=\"mt-4 text-sm text-teal-50\">");
    h.Text(T(ctx, "landing.free_forever")).Markup("</p></div></div></section>");

    h.Markup(
        "<section class=\"py-16\"><div class=\"max-w-6xl mx-auto px-4\"><h2 class=\"text-center text-2xl sm:text-3xl "
        "font-bold text-gray-900\">");
    h.Text(T(ctx, "landing.why_title")).Markup("</h2><p class=\"mx-auto mt-3 max-w-2xl text-center text-gray-600\">");
    h.Text(T(ctx, "landing.why_subtitle")).Markup("</p><div class=\"mt-10 grid grid-cols-1 md:grid-cols-3 gap-6\">");
    // The number ties each icon to its texts: changing the order of these calls moves cards, while
    // changing a number swaps the wording under an icon.
    card(h, ctx, kUser, "1");
    card(h, ctx, kLock, "2");
    card(h, ctx, kShield, "3");
    h.Markup("</div></div></section>");

    h.Markup(
        "<section class=\"bg-gray-50 border-t border-gray-200 py-16\"><div class=\"max-w-6xl mx-auto px-4\"><h2 "
        "class=\"text-center text-2xl sm:text-3xl font-bold text-gray-900 mb-10\">");
    h.Text(T(ctx, "landing.how_title"))
        .Markup("</h2><div class=\"grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-4 gap-8\">");
    // Each n serves as the visible number and as part of the key: "2" gives landing.step2_title.
    // The std::string comes first because adding two character pointers does not compile. The
    // temporary strings live until landingStep returns, so passing them as views is fine.
    for (const char* n : {"1", "2", "3", "4"})
      landingStep(h, n, T(ctx, std::string("landing.step") + n + "_title"),
                  T(ctx, std::string("landing.step") + n + "_desc"));
    h.Markup("</div></div></section>");

    h.Markup(
        "<section class=\"py-16\"><div class=\"max-w-6xl mx-auto px-4\"><h2 class=\"text-center text-2xl sm:text-3xl "
        "font-bold text-gray-900\">");
    h.Text(T(ctx, "landing.ll_title")).Markup("</h2><p class=\"mx-auto mt-3 max-w-2xl text-center text-gray-600\">");
    h.Text(T(ctx, "landing.ll_subtitle")).Markup("</p><div class=\"mt-10 grid grid-cols-1 md:grid-cols-3 gap-6\">");
    // The first column has three items of its own and then two crossed-out ones, whose keys carry
    // no column number.
    viewColumn(h, ctx, 1, "border border-gray-200", "bg-gray-100", [&](Html& h) {
      for (const char* k : {"landing.view1_item1", "landing.view1_item2", "landing.view1_item3"}) item(h, ctx, k);
      item(h, ctx, "landing.view_no_docs", false);
      item(h, ctx, "landing.view_no_income", false);
    });
    viewColumn(h, ctx, 2, "border-2 border-teal-300", "bg-teal-50", [&](Html& h) {
      // Yields landing.view2_item1 to landing.view2_item5. The count is fixed here, so a sixth
      // item needs both a new translation and a higher limit.
      for (int i = 1; i <= 5; ++i) item(h, ctx, "landing.view2_item" + std::to_string(i));
    });
    viewColumn(h, ctx, 3, "border border-gray-200", "bg-indigo-50", [&](Html& h) {
      for (int i = 1; i <= 5; ++i) item(h, ctx, "landing.view3_item" + std::to_string(i));
    });
    h.Markup("</div></div></section></main>");
  });
}

}  // namespace html
