// The public switching page and its comparison rows.
#include "templates/public/switch.h"

#include <string>
#include <utility>

#include "templates/helpers.h"
#include "templates/public/home.h"

namespace html {

// Writes one complete tr with three cells, so it must be called between an open tbody and its end.
// The column order has to agree with the header row that SwitchPage writes: feature, traditional,
// TallowBrook.
void switchRow(Html& h, std::string_view feature, std::string_view traditional, std::string_view tallowbrook) {
  h.Markup("<tr class=\"border-b border-gray-100 last:border-0\">");
  h.Markup("<td class=\"py-3 pr-4 text-left font-medium text-gray-800\">").Text(feature).Markup("</td>");
  h.Markup("<td class=\"py-3 px-4 text-center text-gray-600\">").Text(traditional).Markup("</td>");
  h.Markup("<td class=\"py-3 pl-4 text-center font-medium text-indigo-600\">").Text(tallowbrook).Markup("</td></tr>");
}

}  // namespace html

namespace html {
namespace {

// Key stems of the comparison rows, in the order they are shown. Each one needs three
// translations: "rta" is looked up as pub.switch.cmp_rta, pub.switch.cmp_rta_old and
// pub.switch.cmp_rta_new. Adding a stem here without them leaves a row with no proper texts.
constexpr std::string_view kRows[] = {"bank",  "rta",      "tribunal", "inspections", "maintenance", "letters",
                                      "esign", "expenses", "hosting",  "support",     "lockin"};

// Writes one call-to-action link, solid when primary and outlined otherwise. The key is the full
// translation key, unlike the short ones SwitchPage gives its own lookup.
void switchCTA(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view key, bool primary) {
  // An empty URL means there is no page to link to, so the whole link is left out instead of being
  // drawn with an empty href. The caller's wrapping div is written either way.
  std::string url = publicPageURL(ctx, href);
  if (url.empty()) return;
  h.Markup("<a").Attr("href", url);
  h.Markup(primary ? " class=\"inline-block rounded-lg bg-indigo-600 px-6 py-3 text-sm font-semibold text-white "
                     "hover:bg-indigo-700\">"
                   : " class=\"inline-block rounded-lg border border-indigo-600 bg-white px-6 py-3 text-sm "
                     "font-semibold text-indigo-700 hover:bg-indigo-50\">");
  h.Text(T(ctx, key)).Markup("</a>");
}

// Opens a tinted card with a heading and one paragraph, and leaves the outer div open on purpose:
// the caller writes the closing tag, after adding further content if it wants. A call without that
// closing tag would nest the rest of the page inside the card. Both keys are full translation
// keys.
void tintCard(Html& h, const http::RequestContext& ctx, std::string_view tint, std::string_view titleKey,
              std::string_view textKey, bool textIsMarkup, bool alert = false) {
  // The tint completes a class attribute begun in the literal before it, so it must be plain class
  // names; the callers pass fixed strings. The tag stays open until the role has been decided.
  h.Markup("<div class=\"rounded-lg border p-5 ").Markup(tint).Markup("\"");
  if (alert) h.Markup(" role=\"alert\"");
  h.Markup("><h3 class=\"font-semibold text-gray-900\">")
      .Text(T(ctx, titleKey))
      .Markup("</h3><p class=\"mt-2 text-sm text-gray-800\">");
  // Some translations carry their own tags and must go in raw to be rendered as such. With the
  // flag off, the same tags would be shown to the reader as text.
  if (textIsMarkup) h.Raw(SafeHtml::Trusted(T(ctx, textKey)));
  else h.Text(T(ctx, textKey));
  h.Markup("</p>");
}

}  // namespace

// Hands homeBase a title, a description and a callback that writes the sections from top to
// bottom. The title and description are fixed English, while the body's wording comes mostly from
// translations under pub.switch.
void SwitchPage(Html& h, const http::RequestContext& ctx) {
  homeBase(
      h, ctx, "Switch to TallowBrook - Set up in an afternoon",
      "Switching from another property management tool? Move your properties to TallowBrook in an afternoon. "
      "Import your data and start saving.",
      [&](Html& h) {
        // Shortens the lookups below: t("hero") reads pub.switch.hero. The helpers switchCTA and
        // tintCard don't use it, which is why they are given whole keys.
        const auto t = [&](std::string_view k) { return T(ctx, "pub.switch." + std::string(k)); };
        // Hero.
        h.Markup("<section class=\"bg-white\"><div class=\"max-w-3xl mx-auto px-4 py-16 text-center\">");
        // From here each write first closes the element the previous one left open, so these lines
        // can't be reordered or dropped singly without unbalancing the tags.
        h.Markup("<p class=\"text-sm font-semibold uppercase tracking-wide text-indigo-700\">").Text(t("title"));
        h.Markup("</p><h1 class=\"mt-3 text-3xl sm:text-4xl font-bold text-gray-900\">").Text(t("hero"));
        h.Markup("</h1><p class=\"mt-4 text-lg text-gray-700\">").Text(t("hero_desc"));
        h.Markup("</p><div class=\"mt-8 flex flex-col sm:flex-row justify-center gap-3\">");
        switchCTA(h, ctx, "/register", "pub.switch.start_free", true);
        switchCTA(h, ctx, "/contact", "pub.switch.talk_switching", false);
        h.Markup("</div></div></section>");

        // What you get.
        h.Markup(
            "<section class=\"bg-gray-50\"><div class=\"max-w-5xl mx-auto px-4 py-14\">"
            "<h2 class=\"text-center text-2xl font-bold text-gray-900\">");
        h.Text(t("what_you_get")).Markup("</h2><div class=\"mt-8 grid grid-cols-1 sm:grid-cols-2 gap-5\">");
        // Each pair is an icon and a key stem. The stem gives the heading and, with _desc added,
        // the text: "nz_data" reads pub.switch.nz_data and pub.switch.nz_data_desc.
        const std::pair<std::string_view, std::string_view> cards[] = {
            {"&#x1F3E6;", "bank_works"},       {"&#x1F4CB;", "all_in_one"}, {"&#x2696;&#xFE0F;", "rta_2024"},
            {"&#x1F1F3;&#x1F1FF;", "nz_data"}, {"&#x1F513;", "no_lockin"},  {"&#x1F399;&#xFE0F;", "voice_notes"}};
        for (auto [emoji, key] : cards) {
          h.Markup(
              "<div class=\"rounded-lg border border-gray-200 bg-white p-5\"><div class=\"text-2xl\" aria-hidden=\"true\">");
          // The icons are character references, so they are written as markup for the browser to
          // decode; the div around them is hidden from screen readers because the heading carries
          // the meaning.
          h.Markup(emoji).Markup("</div><h3 class=\"mt-2 font-semibold text-gray-900\">").Text(t(key));
          h.Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">")
              .Text(t(std::string(key) + "_desc"))
              .Markup("</p></div>");
        }
        h.Markup("</div></div></section>");

        // Still paying a property manager?
        h.Markup(
            "<section class=\"bg-white\"><div class=\"max-w-3xl mx-auto px-4 py-14\">"
            "<h2 class=\"text-2xl font-bold text-gray-900\">");
        h.Text(t("pm_title"))
            .Markup("</h2><p class=\"mt-3 text-gray-700\">")
            .Text(t("pm_intro"))
            .Markup("</p><div class=\"mt-6 space-y-4\">");
        tintCard(h, ctx, "bg-red-50 border-red-200", "pub.switch.money_title", "pub.switch.money_desc", true, true);
        // Closes the card that tintCard left open; the same pairing repeats after each card below.
        h.Markup("</div>");
        tintCard(h, ctx, "bg-amber-50 border-amber-200", "pub.switch.turnover_title", "pub.switch.turnover_desc", true);
        h.Markup("</div>");
        tintCard(h, ctx, "bg-amber-50 border-amber-200", "pub.switch.rent_title", "pub.switch.rent_desc", false);
        h.Markup("</div>");
        tintCard(h, ctx, "bg-orange-50 border-orange-200", "pub.switch.savings_title", "pub.switch.savings_desc",
                 false);
        h.Markup("</div>");
        tintCard(h, ctx, "bg-green-50 border-green-200", "pub.switch.easy_title", "pub.switch.easy_desc", false);
        h.Markup("</div>");
        tintCard(h, ctx, "bg-indigo-50 border-indigo-200", "pub.switch.pm_cta_title", "pub.switch.pm_cta_desc", false);
        // Uses the card that is still open to add a second paragraph, the sign-up line, before
        // closing it. Its translation holds markup, hence Raw.
        h.Markup("<p class=\"mt-2 text-sm text-gray-800\">")
            .Raw(SafeHtml::Trusted(t("pm_cta_signup")))
            .Markup("</p></div>");
        // Closes the spaced card list, the centred container and the section, in that order.
        h.Markup("</div></div></section>");

        // Side by side.
        h.Markup(
            "<section class=\"bg-gray-50\"><div class=\"max-w-4xl mx-auto px-4 py-14\">"
            "<h2 class=\"text-center text-2xl font-bold text-gray-900\">");
        // Scrolls sideways on a phone: focusable so a keyboard can scroll it too.
        h.Text(t("comparison"))
            .Markup(
                "</h2><div class=\"mt-8 overflow-x-auto rounded-lg border border-gray-200 bg-white p-4\" tabindex=\"0\" "
                "tabindex=\"0\" role=\"region\"")
            .Attr("aria-label", t("comparison"))
            .Markup(">");
        h.Markup(
            "<table class=\"min-w-full text-sm\"><thead><tr class=\"border-b border-gray-200\">"
            "<th scope=\"col\" class=\"w-1/3\"></th><th scope=\"col\" class=\"py-2 px-4 text-center text-gray-700\">");
        h.Text(t("col_traditional"))
            .Markup(
                "</th><th scope=\"col\" class=\"py-2 pl-4 text-center text-indigo-700\">TallowBrook</th></tr></thead><tbody>");
        // For "bank" the stem is cmp_bank, and the row takes cmp_bank, cmp_bank_old and
        // cmp_bank_new as its three cells.
        for (std::string_view row : kRows) {
          const std::string stem = "cmp_" + std::string(row);
          switchRow(h, t(stem), t(stem + "_old"), t(stem + "_new"));
        }
        h.Markup("</tbody></table></div></div></section>");

        // How to switch.
        h.Markup(
            "<section class=\"bg-indigo-50\"><div class=\"max-w-5xl mx-auto px-4 py-14 text-center\">"
            "<h2 class=\"text-2xl font-bold text-gray-900\">");
        h.Text(t("how_title")).Markup("</h2><p class=\"mt-2 text-gray-700\">").Text(t("how_subtitle"));
        h.Markup("</p><div class=\"mt-8 grid grid-cols-1 sm:grid-cols-3 gap-5 text-left\">");
        // The step number is both the large figure shown and part of the keys: 2 gives step2_title
        // and step2_desc. The bound of 3 matches the three-column grid above, so a further step
        // needs its translations and a look at the layout.
        for (int i = 1; i <= 3; ++i) {
          const std::string n = std::to_string(i);
          h.Markup("<div class=\"rounded-lg bg-white p-5\"><div class=\"text-3xl font-bold text-indigo-700\">").Text(n);
          h.Markup("</div><h3 class=\"mt-2 font-semibold text-gray-900\">").Text(t("step" + n + "_title"));
          h.Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">").Text(t("step" + n + "_desc")).Markup("</p></div>");
        }
        h.Markup("</div><div class=\"mt-8\">");
        switchCTA(h, ctx, "/register", "pub.switch.start_free", true);
        h.Markup("</div><p class=\"mt-3 text-sm text-gray-700\">").Raw(SafeHtml::Trusted(t("already_account")));
        h.Markup("</p></div></section>");
      });
}

}  // namespace html
