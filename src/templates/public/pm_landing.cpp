// The property-manager site's home page: hero, value props, legitimacy signals, feature list and
// the closing call to action.
#include "templates/public/pm_landing.h"

#include <string>

#include "templates/auth/register.h"
#include "templates/helpers.h"

namespace html {

// Writes the whole home page into one Html writer, section by section, so the order of the calls
// is the order on the page. PMPublicLandingPage hands the layout a callback that draws the body,
// and pmFeatureRow is the helper it calls for each line of the feature list. The texts come from
// translation keys, several of them built from a number, while tags and styles are literals. Tags
// opened in one call are closed in a later one, so moving or dropping a call can unbalance the
// page. Nothing is kept between calls.
void pmFeatureRow(Html& h, std::string_view feature) {
  h.Markup(
      "<div class=\"flex items-start gap-2 rounded-lg border border-gray-200 bg-white p-3\"><span class=\"font-bold "
      "text-teal-700\" aria-hidden=\"true\">&#10003;</span> <span class=\"text-gray-700\">");
  h.Text(feature).Markup("</span></div>");
}

// The body is a callback whose own h hides the outer one, so everything lands where the layout
// calls it. It captures ctx and appDomain by reference, which requires both to live until the
// layout has run it.
void PMPublicLandingPage(Html& h, const http::RequestContext& ctx, std::string_view appDomain) {
  pmPublicBase(h, ctx, T(ctx, "pm.pub.meta_title"), T(ctx, "pm.pub.meta_desc"), appDomain, [&](Html& h) {
    h.Markup(
        "<main class=\"flex-1\"><!-- Hero --><section class=\"bg-white px-4 py-16 text-center\"><div class=\"mx-auto "
        "max-w-3xl\"><p class=\"text-sm font-semibold uppercase tracking-wide text-teal-800\">");
    h.Text(T(ctx, "pm.pub.hero_eyebrow"))
        .Markup("</p><h1 class=\"mt-3 text-3xl font-bold text-gray-900 sm:text-4xl\">");
    h.Text(T(ctx, "pm.pub.hero_title"))
        .Markup("</h1><p class=\"mt-4 text-lg text-gray-700\">")
        .Text(T(ctx, "pm.pub.hero_subtitle"));
    h.Markup(
        "</p><div class=\"mt-8 flex flex-col justify-center gap-3 sm:flex-row\"><a href=\"/register\" class=\"rounded-lg "
        "bg-teal-700 px-6 py-3 font-semibold text-white hover:bg-teal-800\">");
    h.Text(T(ctx, "pm.pub.cta_start_free"))
        .Markup(
            "</a><a href=\"/login\" class=\"rounded-lg border border-gray-300 px-6 py-3 "
            "font-semibold text-gray-800 hover:bg-gray-50\">");
    h.Text(T(ctx, "pm.pub.nav.login")).Markup("</a></div></div></section>");

    h.Markup(
        "<!-- Value props --><section class=\"border-y border-gray-200 bg-gray-50 px-4 py-14\"><div class=\"mx-auto "
        "max-w-5xl\"><h2 class=\"text-center text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.value_props_title")).Markup("</h2><div class=\"mt-8 grid gap-4 sm:grid-cols-3\">");
    const std::pair<std::string_view, int> cards[] = {{"📊", 1}, {"✅", 2}, {"🏡", 3}};
    for (const auto& [emoji, n] : cards) {
      // The number picks the pair of texts: 2 gives the prefix "pm.pub.vp2" and so the keys
      // "pm.pub.vp2_title" and "pm.pub.vp2_desc". A fourth card needs both of its keys in the
      // translations.
      const std::string k = "pm.pub.vp" + std::to_string(n);
      h.Markup(
          "<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><div class=\"text-3xl\" aria-hidden=\"true\">");
      h.Text(emoji).Markup("</div><h3 class=\"mt-3 font-semibold text-gray-900\">").Text(T(ctx, k + "_title"));
      h.Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, k + "_desc")).Markup("</p></div>");
    }
    h.Markup("</div></div></section>");

    h.Markup(
        "<!-- Legitimacy signals --><section class=\"bg-white px-4 py-12 text-center\"><div class=\"mx-auto flex "
        "max-w-4xl flex-col justify-center gap-6 sm:flex-row\"><p class=\"text-gray-800\"><span class=\"text-teal-700\" "
        "aria-hidden=\"true\">🇳🇿</span> ");
    h.Text(T(ctx, "pm.pub.trust1"))
        .Markup(
            "</p><p class=\"text-gray-800\"><span class=\"text-teal-700\" aria-hidden=\"true\">"
            "⚖\xEF\xB8\x8F</span> ");
    h.Text(T(ctx, "pm.pub.trust2")).Markup("</p></div></section>");

    h.Markup(
        "<!-- Feature list --><section class=\"border-y border-gray-200 bg-gray-50 px-4 py-14\"><div class=\"mx-auto "
        "max-w-4xl\"><h2 class=\"text-center text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.features_title")).Markup("</h2><div class=\"mt-8 grid gap-3 sm:grid-cols-2\">");
    // Asks for pm.pub.feat1 up to pm.pub.feat12, both ends included, so the bound has to change
    // together with the translation keys.
    for (int i = 1; i <= 12; ++i) pmFeatureRow(h, T(ctx, "pm.pub.feat" + std::to_string(i)));
    h.Markup("</div></div></section>");

    h.Markup(
        "<!-- CTA --><section class=\"bg-teal-800 px-4 py-14 text-center\"><div class=\"mx-auto max-w-2xl\"><h2 "
        "class=\"text-2xl font-bold text-white\">");
    h.Text(T(ctx, "pm.pub.cta_title"))
        .Markup("</h2><p class=\"mt-3 text-teal-50\">")
        .Text(T(ctx, "pm.pub.cta_subtitle"));
    h.Markup(
        "</p><a href=\"/register\" class=\"mt-6 inline-block rounded-lg bg-white px-6 py-3 font-semibold text-teal-800 "
        "hover:bg-teal-50\">");
    h.Text(T(ctx, "pm.pub.cta_button"))
        .Markup("</a><p class=\"mt-4 text-sm text-teal-50\">")
        .Text(T(ctx, "pm.pub.cta_landlord_note"));
    // The scheme and the final slash are added here, so appDomain has to be a bare host name. This
    // link is absolute because it leads to that domain, whereas /register and /login above stay on
    // the host that served the page.
    h.Markup(" <a class=\"text-white underline\"").Attr("href", "https://" + std::string(appDomain) + "/").Markup(">");
    h.Text(std::string(appDomain) + " →").Markup("</a></p></div></section></main>");
  });
}

}  // namespace html
