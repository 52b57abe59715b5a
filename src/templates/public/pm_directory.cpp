// The public property-manager directory's pages, the enquiry modal's answers and the two enquiry
// mails. Every value from the data is escaped; only our own fixed articles and the anti-spam block
// go in as markup.
#include "templates/public/pm_directory.h"

#include <cstdio>

#include <fmt/format.h>

#include "antispam/antispam.h"
#include "mailer/wording.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/public/public_subdomain.h"

namespace html {
namespace {

// Writes the directory's pages, the fragments that answer the contact dialog, and two enquiry
// mails. Everything is appended in order to the Html passed in, and several helpers leave an
// element open for their caller to close, so the order of calls is the order of the document. On
// the directory page a card's button leads to one shared dialog, whose form is posted and whose
// content is then replaced by the answer. The two standalone pages are framed by detailHead and
// the subdomain header and footer, the mails by mailOpen and mailClose. The posting forms carry a
// CSRF field and the anti-spam block.
constexpr std::string_view kInput =
    "mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-600 focus:ring-indigo-600";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-800";

// The search form of the directory pages and of the search page itself.
void searchForm(Html& h, const http::RequestContext& ctx, std::string_view value) {
  // A plain GET form: the query ends up in the address as q, so a result page can be linked and
  // reloaded, and no CSRF field is needed because nothing is changed.
  h.Markup(
      "<form method=\"GET\" action=\"/property-managers/search\" role=\"search\" class=\"flex w-full gap-2 md:max-w-md\">");
  h.Markup("<input type=\"text\" name=\"q\" autocomplete=\"off\" class=\"").Markup(kInput).Markup(" mt-0\"");
  // The input tag is still open here; the attributes are added to it and the next Markup call
  // begins with the closing bracket. The placeholder text is repeated as aria-label because the
  // field has no visible label.
  h.Attr("value", value)
      .Attr("placeholder", T(ctx, "pm.pub.dir.search_ph"))
      .Attr("aria-label", T(ctx, "pm.pub.dir.search_ph"));
  h.Markup(
      "><button type=\"submit\" class=\"rounded-lg bg-indigo-700 px-4 py-2 text-sm font-semibold text-white "
      "hover:bg-indigo-800\">");
  h.Text(T(ctx, "pm.pub.dir.search_btn")).Markup("</button></form>");
}

// Leaves the nav open after "Home / ". The caller adds the remaining crumbs and must write the
// closing nav tag itself, as the directory, search and signup pages do.
void breadcrumbOpen(Html& h, const http::RequestContext& ctx) {
  h.Markup("<nav class=\"mb-4 text-sm text-gray-700\"").Attr("aria-label", "Breadcrumb");
  h.Markup("><a href=\"/\" class=\"underline hover:text-indigo-700\">").Text(T(ctx, "pub.nav.home")).Markup("</a> / ");
}

// The class list for one tab. The active tab is filled and has no border or hover colours; callers
// set aria-current alongside it, so the state is not told by colour alone.
std::string pmCityTabClass(bool active) {
  return active ? "rounded-full bg-indigo-700 px-4 py-1.5 text-sm font-medium text-white"
                : "rounded-full border border-gray-300 bg-white px-4 py-1.5 text-sm font-medium text-gray-700 "
                  "hover:border-indigo-600 hover:text-indigo-700";
}

// The button that opens the modal for one firm (pm-directory.js reads its data attributes).
void contactButton(Html& h, const http::RequestContext& ctx, const PMPublicCompany& co, std::string_view size) {
  // The firm's name and city travel in data attributes because every card shares one dialog. size
  // holds only padding and text size classes and is written as markup, so it must be a literal of
  // this code and not a value from the data.
  h.Markup("<button type=\"button\" data-pm-contact").Attr("data-pm-name", co.Name).Attr("data-pm-city", co.City);
  h.Markup(" class=\"shrink-0 rounded-lg bg-indigo-700 font-medium text-white hover:bg-indigo-800 ").Markup(size);
  h.Markup("\">").Text(T(ctx, "pm.pub.card.contact")).Markup("</button>");
}

// The short form for the all-cities view: name, suburb and contact button. The min-w-0 wrapper
// lets a long name be cut off with an ellipsis; without it a flex child would not shrink below its
// text and would push the button out.
void pmCompactCard(Html& h, const http::RequestContext& ctx, const PMPublicCompany& co) {
  h.Markup(
      "<div class=\"flex items-center justify-between gap-3 rounded-lg border border-gray-200 bg-white p-3\">"
      "<div class=\"min-w-0\"><p class=\"truncate font-medium text-gray-900\">");
  h.Text(co.Name).Markup("</p>");
  if (!co.Suburb.empty()) h.Markup("<p class=\"truncate text-xs text-gray-600\">").Text(co.Suburb).Markup("</p>");
  h.Markup("</div>");
  contactButton(h, ctx, co, "px-3 py-1.5 text-xs");
  h.Markup("</div>");
}

// The full form for a single city's view. Each optional part is skipped with its wrapper when
// empty, so no blank paragraph or dead link is left, while the contact button is present on every
// card.
void pmPublicCard(Html& h, const http::RequestContext& ctx, const PMPublicCompany& co) {
  h.Markup(
      "<div class=\"flex flex-col rounded-xl border border-gray-200 bg-white p-5\"><h3 class=\"font-semibold text-gray-900\">");
  h.Text(co.Name).Markup("</h3>");
  // The city is shown only together with a suburb: "Ponsonby" and "Auckland" give "Ponsonby,
  // Auckland", and an empty suburb drops the whole line.
  if (!co.Suburb.empty())
    h.Markup("<p class=\"text-xs text-gray-600\">").Text(co.Suburb).Text(", ").Text(co.City).Markup("</p>");
  if (!co.Description.empty()) h.Markup("<p class=\"mt-2 text-sm text-gray-700\">").Text(co.Description).Markup("</p>");
  // mt-auto takes up the free height of the flex column, so the buttons of cards in one grid row
  // line up at the bottom even when the descriptions differ in length.
  h.Markup("<div class=\"mt-auto flex flex-wrap items-center gap-3 pt-4 text-sm\">");
  contactButton(h, ctx, co, "px-3 py-1.5 text-sm");
  if (!co.Website.empty())
    h.Markup("<a target=\"_blank\" rel=\"noopener noreferrer\" class=\"text-indigo-700 underline\"")
        .URLAttr("href", co.Website)
        .Markup(">")
        .Text(T(ctx, "pm.pub.card.website") + " →")
        .Markup("</a>");
  if (!co.Phone.empty())
    h.Markup("<a class=\"text-indigo-700 underline\"")
        .URLAttr("href", "tel:" + co.Phone)
        .Markup(">")
        .Text(co.Phone)
        .Markup("</a>");
  h.Markup("</div></div>");
}

// The structured data of every directory page: the same list without items.
constexpr std::string_view kDirSchema =
    R"({"@context":"https://schema.org","@type":"ItemList","name":"NZ Property Manager Directory","description":"Property management companies across New Zealand"})";

// Each option pairs the value that is posted with the label that is shown. The values are fixed
// words whatever the page's language; only the labels are translated. An option with an empty
// value stands first in the calls here, so leaving the field alone posts an empty string. The
// field is never marked required.
void selectField(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view labelKey,
                 const std::vector<std::pair<std::string_view, std::string>>& options) {
  // The id is the name with "pm-" in front, so "prop_type" becomes "pm-prop_type". The label's for
  // and the select's id must be built alike, or a click on the label no longer reaches the field.
  h.Markup("<div><label").Attr("for", "pm-" + std::string(name)).Markup(" class=\"").Markup(kLabel).Markup("\">");
  h.Text(T(ctx, labelKey)).Markup("</label><select").Attr("id", "pm-" + std::string(name)).Attr("name", name);
  h.Markup(" class=\"").Markup(kInput).Markup("\">");
  for (const auto& [value, label] : options)
    h.Markup("<option").Attr("value", value).Markup(">").Text(label).Markup("</option>");
  h.Markup("</select></div>");
}

// Unlike selectField this takes the finished label, not a catalogue key, and therefore needs no
// request context. A maxlength of 0 means no limit and leaves the attribute out. The limits and
// the required mark act in the browser only, so they do not replace checks where the form is
// received.
void inputField(Html& h, std::string_view name, std::string_view type, const std::string& label, int maxlength,
                bool required, std::string_view placeholder = "") {
  h.Markup("<div><label").Attr("for", "pm-" + std::string(name)).Markup(" class=\"").Markup(kLabel).Markup("\">");
  h.Text(label);
  // required has two effects that belong together: the star in the label here and the attribute on
  // the input below.
  if (required) h.Text(" *");
  h.Markup("</label><input").Attr("type", type).Attr("id", "pm-" + std::string(name)).Attr("name", name);
  if (maxlength > 0) h.Attr("maxlength", std::to_string(maxlength));
  if (required) h.Markup(" required");
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  h.Markup(" class=\"").Markup(kInput).Markup("\"></div>");
}

// The modal's header: "Contact <firm>" and the close button.
void modalHeader(Html& h, const http::RequestContext& ctx, std::string_view firm, bool withSpan) {
  h.Markup(
      "<div class=\"flex items-start justify-between gap-3 border-b border-gray-200 pb-3\">"
      "<h2 id=\"pm-contact-title\" class=\"text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, "pm.pub.contact.title")).Text(" ");
  // When the page is rendered no firm has been chosen, so an empty span with a fixed id stands in
  // for the name and firm is ignored. In an answer to a posted form the firm is known and is
  // written as text.
  if (withSpan) h.Markup("<span id=\"pm-modal-display-name\"></span>");
  else h.Text(firm);
  h.Markup(
      "</h2><button type=\"button\" data-pm-close class=\"rounded p-1 text-2xl leading-none text-gray-700 "
      "hover:text-gray-900\"");
  h.Attr("aria-label", T(ctx, "pm.pub.contact.cancel")).Markup(">&times;</button></div>");
}

// One dialog serves the whole page, which keeps its fixed ids unique; calling this twice on a page
// would break the label links and the lookups by id. It starts out hidden. The outer element is
// the dark overlay, the next one the dialog, and pm-contact-inner the part that changes.
void contactModal(Html& h, const http::RequestContext& ctx, std::string_view antispamTok) {
  h.Markup(
      "<div id=\"pm-contact-modal\" class=\"hidden fixed inset-0 z-50 flex items-start justify-center overflow-y-auto "
      "bg-black/50 p-4\" data-pm-overlay><div class=\"mt-8 w-full max-w-lg rounded-xl bg-white p-5 shadow-xl\" "
      "role=\"dialog\" aria-modal=\"true\" aria-labelledby=\"pm-contact-title\"><div id=\"pm-contact-inner\">");
  modalHeader(h, ctx, "", true);
  // htmx posts the form and puts the answer inside pm-contact-inner. That element holds the header
  // as well as the form, so an answer replaces both while the overlay and the dialog box stay.
  // PMContactError therefore writes a header again.
  h.Markup(
      "<form hx-post=\"/pm-contact\" hx-target=\"#pm-contact-inner\" hx-swap=\"innerHTML\" class=\"mt-4 space-y-3\">");
  CSRFField(h, ctx);
  // The two hidden fields are sent as the firm's name and city. They are empty in the rendered
  // page and have to be filled when a firm is chosen, which is why they have ids of their own.
  h.Markup(
      "<input type=\"hidden\" name=\"pm_name\" id=\"pm-modal-name\"><input type=\"hidden\" name=\"pm_city\" "
      "id=\"pm-modal-city\">");
  // The anti-spam block is ready-made markup and must stand inside the form, or its fields would
  // not be posted with the enquiry.
  h.Raw(antispam::HiddenFields(antispamTok));
  inputField(h, "ll_name", "text", T(ctx, "pm.pub.contact.name"), 100, true);
  inputField(h, "ll_email", "email", T(ctx, "pm.pub.contact.email"), 200, true);
  inputField(h, "ll_phone", "tel", T(ctx, "pm.pub.contact.phone"), 30, false);
  h.Markup(
      "<fieldset class=\"space-y-3 border-t border-gray-200 pt-3\"><legend class=\"text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "pm.pub.contact.prop_section")).Markup("</legend>");
  // The labels are temporaries that live until the call returns, which is long enough because
  // selectField writes them out at once and keeps nothing.
  selectField(h, ctx, "prop_type", "pm.pub.contact.prop_type",
              {{"", T(ctx, "pm.pub.contact.prop_type_opt0")},
               {"House", T(ctx, "pm.pub.contact.prop_type_opt1")},
               {"Apartment", T(ctx, "pm.pub.contact.prop_type_opt2")},
               {"Townhouse", T(ctx, "pm.pub.contact.prop_type_opt3")},
               {"Unit", T(ctx, "pm.pub.contact.prop_type_opt4")},
               {"Other", T(ctx, "pm.pub.contact.prop_type_opt5")}});
  // Bedroom counts need no translation, so value and label are the same. The last choice is posted
  // as the text "4+", so a receiver cannot treat this field as a plain number.
  selectField(h, ctx, "prop_beds", "pm.pub.contact.prop_beds",
              {{"", T(ctx, "pm.pub.contact.prop_beds_opt0")}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4+", "4+"}});
  inputField(h, "prop_suburb", "text", T(ctx, "pm.pub.contact.prop_suburb"), 150, false,
             T(ctx, "pm.pub.contact.prop_suburb_ph"));
  selectField(h, ctx, "prop_tenanted", "pm.pub.contact.prop_tenanted",
              {{"", T(ctx, "pm.pub.contact.prop_ten_opt0")},
               {"Yes", T(ctx, "pm.pub.contact.prop_ten_opt1")},
               {"No", T(ctx, "pm.pub.contact.prop_ten_opt2")},
               {"Not yet purchased", T(ctx, "pm.pub.contact.prop_ten_opt3")}});
  // A date input has no use for a length limit, hence the 0.
  inputField(h, "prop_start_date", "date", T(ctx, "pm.pub.contact.prop_start"), 0, false);
  // Written out by hand because inputField can only make an input element. The id keeps the same
  // pattern, "pm-" and the name, so that the label finds it.
  h.Markup("</fieldset><div><label for=\"pm-ll_message\" class=\"").Markup(kLabel).Markup("\">");
  h.Text(T(ctx, "pm.pub.contact.msg_section"))
      .Markup(
          "</label><textarea id=\"pm-ll_message\" name=\"ll_message\" rows=\"3\" "
          "maxlength=\"2000\"");
  h.Attr("placeholder", T(ctx, "pm.pub.contact.message_ph"))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup("\"></textarea></div>");
  // Enabled by the anti-spam script once it has found the proof of work.
  h.Markup(
      "<div class=\"flex gap-3 pt-2\"><button type=\"submit\" id=\"antispam-submit\" disabled class=\"flex-1 rounded-lg "
      "bg-indigo-700 px-4 py-2 text-sm font-semibold text-white hover:bg-indigo-800 disabled:opacity-60\">");
  h.Text(T(ctx, "pm.pub.contact.submit"))
      .Markup(
          "</button><button type=\"button\" data-pm-close class=\"rounded-lg border "
          "border-gray-300 px-4 py-2 text-sm text-gray-800 hover:bg-gray-50\">");
  h.Text(T(ctx, "pm.pub.contact.cancel")).Markup("</button></div></form></div></div></div>");
  // The script tag comes after the dialog and is deferred, so the script runs once the document
  // has been parsed and finds both the cards and the dialog.
  h.Markup("<script").Attr("src", staticURL("/static/pm-directory.js")).Markup(" defer></script>");
}

}  // namespace

// The whole card is one link, so it must not contain another link or a button. It is used for the
// search results and for a city's extra profiles. Organisation and area are left out when empty.
void PMProfileCard(Html& h, const PMProfilePublicCard& c) {
  h.Markup("<a class=\"block rounded-lg border border-gray-200 bg-white p-3 hover:border-indigo-600\"")
      .URLAttr("href", c.URL);
  h.Markup("><p class=\"truncate font-medium text-gray-900\">").Text(c.Name).Markup("</p>");
  if (!c.OrgName.empty()) h.Markup("<p class=\"truncate text-xs text-gray-700\">").Text(c.OrgName).Markup("</p>");
  if (!c.Area.empty()) h.Markup("<p class=\"truncate text-xs text-gray-600\">").Text(c.Area).Markup("</p>");
  h.Markup("</a>");
}

// Looks through the cities in order and takes the first with this slug: "auckland" may give
// "Auckland". A slug that is not in the list comes back unchanged, so headings still have a word
// to show. The result is a copy and does not depend on the list afterwards.
std::string pmActiveCityName(const std::vector<PMPublicCity>& cities, std::string_view slug) {
  for (const auto& c : cities)
    if (c.Slug == slug) return c.Name;
  return std::string(slug);
}

// An empty slug means the view of all cities. Otherwise the title is the city's name, a space and
// the catalogue suffix, so a translation can change the words after the name but not put words
// before it.
std::string pmDirTitle(const http::RequestContext& ctx, std::string_view slug,
                       const std::vector<PMPublicCity>& cities) {
  if (slug.empty()) return T(ctx, "pm.pub.dir.title_all");
  return pmActiveCityName(cities, slug) + " " + T(ctx, "pm.pub.dir.title_city_sfx");
}

// Follows the same rule as pmDirTitle with its own two texts; the two must agree on what an empty
// slug means.
std::string pmDirDesc(const http::RequestContext& ctx, std::string_view slug, const std::vector<PMPublicCity>& cities) {
  if (slug.empty()) return T(ctx, "pm.pub.dir.desc_all");
  return pmActiveCityName(cities, slug) + " " + T(ctx, "pm.pub.dir.desc_city_sfx");
}

// active selects between two layouts: empty shows all cities with a few firms each, a slug shows
// that city in full. For a slug that matches no city, the heading shows the slug itself, no tab is
// marked and no section is written, but the boxes at the bottom and the dialog still appear.
void PMPublicDirectoryPage(Html& h, const http::RequestContext& ctx, const std::vector<PMPublicCity>& cities,
                           std::string_view active, std::string_view antispamTok) {
  // Worked out before Base because the lambda below uses it by reference in the breadcrumb and the
  // heading.
  const std::string cityName = pmActiveCityName(cities, active);
  Base(h, ctx, pmDirTitle(ctx, active, cities), pmDirDesc(ctx, active, cities), [&](Html& h) {
    // The nonce is the request's own and lets a content security policy that works with nonces
    // accept this inline script element.
    h.Markup("<script type=\"application/ld+json\"").Attr("nonce", ctx.cspNonce).Markup(">");
    // The JSON goes in raw because browsers do not decode entities inside a script element:
    // escaped quotes would stay as they are and spoil the JSON. This works because the text is a
    // constant of this code; values put into it would need escaping fit for JSON in a script.
    h.Raw(SafeHtml::Trusted(std::string(kDirSchema))).Markup("</script>");
    h.Markup("<main class=\"mx-auto max-w-6xl px-4 py-8\">");
    breadcrumbOpen(h, ctx);
    // In the all-cities view the directory is the current page and is plain text. In a city's view
    // it becomes a link and the city is the last crumb. Either way the nav opened by
    // breadcrumbOpen is closed just below.
    if (active.empty()) {
      h.Text(T(ctx, "pm.pub.dir.breadcrumb"));
    } else {
      h.Markup("<a href=\"/property-managers\" class=\"underline hover:text-indigo-700\">")
          .Text(T(ctx, "pm.pub.dir.breadcrumb"));
      h.Markup("</a> / ").Text(cityName);
    }
    h.Markup("</nav>");
    if (active.empty()) {
      h.Markup(
          "<div class=\"mb-6 flex flex-col gap-4 md:flex-row md:items-end md:justify-between\"><div>"
          "<h1 class=\"text-2xl font-bold text-gray-900 sm:text-3xl\">");
      h.Text(T(ctx, "pm.pub.dir.h1_all")).Markup("</h1><p class=\"mt-1 text-gray-700\">");
      h.Text(T(ctx, "pm.pub.dir.subtitle_short")).Markup("</p></div>");
      searchForm(h, ctx, "");
      h.Markup("</div>");
    } else {
      h.Markup("<div class=\"mb-6 space-y-3\"><h1 class=\"text-2xl font-bold text-gray-900 sm:text-3xl\">");
      h.Text(T(ctx, "pm.pub.dir.prop_mgrs_in")).Text(" ").Text(cityName).Markup("</h1><p class=\"text-gray-700\">");
      h.Text(T(ctx, "pm.pub.dir.subtitle_city")).Text(" ").Text(cityName).Text(".").Markup("</p>");
      searchForm(h, ctx, "");
      h.Markup("</div>");
    }
    h.Markup("<nav class=\"mb-8 flex flex-wrap gap-2\"")
        .Attr("aria-label", T(ctx, "pm.pub.dir.breadcrumb"))
        .Markup(">");
    // The "all" tab is active exactly when no slug is given; the loop below marks a city's tab by
    // comparing slugs. aria-current repeats the choice for screen readers.
    h.Markup("<a href=\"/property-managers\"").Attr("class", pmCityTabClass(active.empty()));
    if (active.empty()) h.Markup(" aria-current=\"page\"");
    h.Markup(">").Text(T(ctx, "pm.pub.dir.tab_all")).Markup("</a>");
    for (const auto& c : cities) {
      const bool on = c.Slug == active;
      h.Markup("<a").URLAttr("href", "/property-managers/" + c.Slug).Attr("class", pmCityTabClass(on));
      if (on) h.Markup(" aria-current=\"page\"");
      h.Markup(">").Text(c.Name).Markup("</a>");
    }
    h.Markup("</nav>");

    // One loop serves both layouts. With no active city each pass writes a short section and
    // continues; otherwise every city but the active one is skipped. The order of the sections is
    // the order of the list.
    for (const auto& c : cities) {
      if (active.empty()) {
        h.Markup("<section class=\"mb-8\"")
            .Attr("id", c.Slug)
            .Markup(
                "><div class=\"mb-3 flex items-center justify-between "
                "gap-3\"><h2 class=\"text-lg font-semibold text-gray-900\">");
        h.Text(T(ctx, "pm.pub.dir.prop_mgrs_in"))
            .Text(" ")
            .Text(c.Name)
            .Markup(
                "</h2><a class=\"text-sm font-medium "
                "text-indigo-700 hover:underline\"");
        h.URLAttr("href", "/property-managers/" + c.Slug).Markup(">").Text(T(ctx, "pm.pub.dir.view_all"));
        // The visible link text is the same for each city, so the hidden city name tells the links
        // apart when a screen reader reads them out of context.
        h.Markup(" &rarr;<span class=\"sr-only\"> ").Text(c.Name).Markup("</span></a></div>");
        h.Markup("<div class=\"grid gap-3 sm:grid-cols-2 lg:grid-cols-3\">");
        // Shows the first three firms in list order. With five firms the indexes 0, 1 and 2 are
        // written and the link above leads to the rest; with two, both are written and the size
        // test stops the loop; with none the grid stays empty.
        for (size_t i = 0; i < c.Companies.size() && i < 3; ++i) pmCompactCard(h, ctx, c.Companies[i]);
        h.Markup("</div></section>");
        continue;
      }
      if (c.Slug != active) continue;
      h.Markup("<section class=\"mb-8 space-y-6\"").Attr("id", c.Slug).Markup(">");
      if (!c.KeywordDesc.empty()) h.Markup("<p class=\"text-gray-800\">").Text(c.KeywordDesc).Markup("</p>");
      h.Markup("<div class=\"grid gap-4 md:grid-cols-2 lg:grid-cols-3\">");
      for (const auto& co : c.Companies) pmPublicCard(h, ctx, co);
      h.Markup("</div>");
      // FeeRange decides whether the fee box appears at all. LettingFee only adds a line inside
      // it, so a letting fee without a range is not shown.
      if (!c.FeeRange.empty()) {
        h.Markup(
            "<div class=\"rounded-xl border border-indigo-200 bg-indigo-50 p-4 text-sm text-gray-900\"><p><strong>");
        h.Text(T(ctx, "pm.pub.dir.fee_mgmt_label")).Markup("</strong> ").Text(c.FeeRange).Markup("</p>");
        if (!c.LettingFee.empty())
          h.Markup("<p><strong>")
              .Text(T(ctx, "pm.pub.dir.fee_letting_label"))
              .Markup("</strong> ")
              .Text(c.LettingFee)
              .Markup("</p>");
        h.Markup(
            "<a href=\"/blog/why-i-self-manage-rental-properties\" class=\"mt-2 inline-block font-medium text-indigo-800 "
            "underline\">");
        h.Text(T(ctx, "pm.pub.dir.fee_avoid")).Markup(" &rarr;</a></div>");
      }
      if (!c.ExtraProfiles.empty()) {
        h.Markup("<div><h2 class=\"mb-3 text-base font-semibold text-gray-900\">")
            .Text(T(ctx, "pm.pub.dir.more_heading"));
        h.Markup("</h2><div class=\"grid gap-3 sm:grid-cols-2 lg:grid-cols-3\">");
        for (const auto& p : c.ExtraProfiles) PMProfileCard(h, p);
        h.Markup("</div></div>");
      }
      // KeywordExtra is written without escaping because it holds an article with its own markup.
      // It must come only from our own texts; text typed in by a firm or a visitor must never be
      // put into this field. KeywordDesc, in contrast, is plain text and is escaped above.
      if (!c.KeywordExtra.empty()) {
        h.Markup("<div class=\"pm-article border-t border-gray-200 pt-6 text-gray-800\">");
        h.Raw(SafeHtml::Trusted(c.KeywordExtra)).Markup("</div>");
      }
      h.Markup("</section>");
    }

    h.Markup(
        "<div class=\"mt-10 grid gap-4 md:grid-cols-2\"><div class=\"rounded-xl border border-indigo-200 bg-white p-5\">"
        "<p class=\"font-semibold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.dir.list_cta_title")).Markup("</p><p class=\"mt-1 text-sm text-gray-700\">");
    h.Text(T(ctx, "pm.pub.dir.list_cta_body"))
        .Markup(
            "</p><a href=\"/property-managers/for-managers\" class=\"mt-3 "
            "inline-block rounded-lg bg-indigo-700 px-4 py-2 text-sm font-semibold "
            "text-white hover:bg-indigo-800\">");
    h.Text(T(ctx, "pm.pub.dir.list_cta_btn"))
        .Markup(
            "</a></div><div class=\"rounded-xl border border-green-200 bg-white p-5\">"
            "<p class=\"font-semibold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.dir.diy_title")).Markup("</p><p class=\"mt-1 text-sm text-gray-700\">");
    h.Text(T(ctx, "pm.pub.dir.diy_body"))
        .Markup(
            "</p><a href=\"/\" class=\"mt-3 inline-block rounded-lg bg-green-800 px-4 "
            "py-2 text-sm font-semibold text-white hover:bg-green-900\">");
    h.Text(T(ctx, "pm.pub.dir.diy_btn"))
        .Markup(
            "</a></div></div><p class=\"mt-4 text-center text-sm\">"
            "<a href=\"/contact?subject=PM+Directory+Suggest\" class=\"text-indigo-700 "
            "underline\">");
    h.Text(T(ctx, "pm.pub.dir.suggest")).Markup("</a></p></main>");
    // The dialog is written after the closing main tag, so it is not part of the page's main
    // content, and once for all the cards above.
    contactModal(h, ctx, antispamTok);
  });
}

// Shows the visitor's query in the title, the breadcrumb, the heading, the search field and the
// message for no results. It goes through Text, Attr or Base's title there, never through Markup,
// and that must stay so because anyone can choose it. The cards here link to profiles and have no
// contact button, so no dialog is written.
void PMDirectorySearchPage(Html& h, const http::RequestContext& ctx, std::string_view query,
                           const std::vector<PMProfilePublicCard>& results) {
  const std::string heading = T(ctx, "pm.pub.dir.search_h1") + " " + std::string(query);
  Base(h, ctx, heading, T(ctx, "pm.pub.dir.desc_all"), [&](Html& h) {
    h.Markup("<main class=\"mx-auto max-w-6xl px-4 py-8\">");
    breadcrumbOpen(h, ctx);
    h.Markup("<a href=\"/property-managers\" class=\"underline hover:text-indigo-700\">")
        .Text(T(ctx, "pm.pub.dir.breadcrumb"));
    h.Markup("</a> / ")
        .Text(query)
        .Markup("</nav><h1 class=\"text-2xl font-bold text-gray-900\">")
        .Text(heading)
        .Markup("</h1>");
    // The count is shown only when something was found. For an empty result the box further down
    // says so in words, and a count of 0 beside it would be redundant.
    if (!results.empty())
      h.Markup("<p id=\"pm-search-count\" class=\"mt-1 text-gray-700\">")
          .Text(TfCount(ctx, "pm.pub.dir.search_results", static_cast<long>(results.size())))
          .Markup("</p>");
    h.Markup("<div class=\"my-6\">");
    // Passing the query back fills the field with it, so the visitor can correct a word instead of
    // typing it all again.
    searchForm(h, ctx, query);
    h.Markup("</div>");
    if (!results.empty()) {
      h.Markup("<div class=\"grid gap-3 sm:grid-cols-2 lg:grid-cols-3\">");
      for (const auto& c : results) PMProfileCard(h, c);
      h.Markup("</div>");
    } else {
      h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-8 text-center\"><p class=\"text-gray-800\">");
      h.Text(T(ctx, "pm.pub.dir.search_no_results"))
          .Markup(" <q>")
          .Text(query)
          .Markup(
              "</q></p><p class=\"mt-2 text-sm "
              "text-gray-700\">");
      h.Text(T(ctx, "pm.pub.dir.search_hint")).Markup("</p></div>");
    }
    h.Markup("<p class=\"mt-6\"><a href=\"/property-managers\" class=\"text-indigo-700 underline\">");
    h.Text(T(ctx, "pm.pub.dir.search_back")).Markup("</a></p></main>");
  });
}

// A fragment without a page frame, meant to replace the content of the contact dialog, header and
// form included. role="status" marks it as a message that screen readers can announce without
// moving the focus.
void PMContactThanks(Html& h, const http::RequestContext& ctx, std::string_view firm) {
  h.Markup(
      "<div class=\"py-4 text-center\" role=\"status\"><div class=\"mx-auto flex h-12 w-12 items-center justify-center "
      "rounded-full bg-green-100 text-2xl text-green-800\" aria-hidden=\"true\">&#10003;</div>"
      "<h2 class=\"mt-3 text-lg font-semibold text-gray-900\">");
  // The enquiry goes to the operator, who passes it on: the firm has not received it yet.
  h.Text(T(ctx, "pm.pub.contact.thanks_h")).Text(" ").Markup("<strong>").Text(firm).Markup("</strong>.</h2>");
  h.Markup("<p class=\"mt-2 text-sm text-gray-700\">").Text(T(ctx, "pm.pub.contact.thanks_2")).Markup("</p>");
  h.Markup("<hr class=\"my-4\"><p class=\"text-xs text-gray-700\">").Text(T(ctx, "pm.pub.contact.tagline"));
  h.Markup("</p><a href=\"/\" class=\"mt-2 inline-block text-sm font-medium text-indigo-700 underline\">");
  h.Text(T(ctx, "pm.pub.contact.tagline_btn")).Markup("</a></div>");
}

// The other answer to the dialog's form. message is finished text and is shown as it stands, so
// the caller has to translate it first.
void PMContactError(Html& h, const http::RequestContext& ctx, std::string_view firm, std::string_view message) {
  // The answer takes the place of the old header, so a new one is needed: it brings back the close
  // button and the id pm-contact-title, which the dialog around it names in aria-labelledby.
  modalHeader(h, ctx, firm, false);
  h.Markup("<p role=\"alert\" class=\"mt-4 text-sm text-red-800\">").Text(message).Markup("</p>");
  // The form was replaced by this answer, so there is nothing left to send again. The button only
  // carries a data attribute and does nothing without a script that listens for it.
  h.Markup(
      "<button type=\"button\" data-pm-reload class=\"mt-4 rounded-lg border border-gray-300 px-4 py-2 text-sm "
      "text-gray-800 hover:bg-gray-50\">");
  h.Text(T(ctx, "pm.pub.contact.go_back")).Markup("</button>");
}

namespace {

// The e-mail's frame: a grey page, a white card of at most 560 px, the product line under it.
void mailOpen(Html& h, std::string_view title) {
  // Opens two nested tables and stops inside the inner cell. Everything written until mailClose
  // lands in the white card, so each mail must call both, in this order. Tables and inline styles
  // are used because many mail clients ignore style sheets and modern layout.
  h.Markup("<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>").Text(title);
  h.Markup(
      "</title></head><body style=\"margin:0;padding:0;background:#f3f4f6;font-family:-apple-system,BlinkMacSystemFont,"
      "'Segoe UI',Roboto,Helvetica,Arial,sans-serif;color:#111827\"><table role=\"presentation\" width=\"100%\" "
      "cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f3f4f6;padding:24px 12px\"><tr><td align=\"center\">"
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"max-width:560px;"
      "background:#ffffff;border:1px solid #e5e7eb;border-radius:12px\"><tr><td style=\"padding:24px\">");
}

// Ends the card first and then writes the closing line into the outer cell, which puts that line
// on the grey background. The tags mirror those left open by mailOpen; a change to one needs the
// same change in the other.
void mailClose(Html& h, std::string_view appDomain) {
  h.Markup(
      "</td></tr></table><p style=\"font-size:12px;color:#6b7280;margin:16px 0 0\">TallowBrook&nbsp;&middot;&nbsp;");
  h.Text(appDomain).Markup("</p></td></tr></table></body></html>");
}

void mailLabel(Html& h, std::string_view text) {
  h.Markup("<p style=\"font-size:11px;letter-spacing:.05em;color:#6b7280;margin:16px 0 4px\">")
      .Text(text)
      .Markup("</p>");
}

}  // namespace

// The mail about an enquiry from the public directory's contact dialog. The optional parts are
// skipped when their values are empty, while the firm's name, the sender's name and address, and
// the time received are written in every case. ReceivedAt is shown as given, so it must already be
// formatted.
void PMCuratedEnquiryEmailHTML(Html& h, const http::RequestContext& ctx, const PMCuratedEnquiryEmailData& d,
                               std::string_view appDomain) {
  mailOpen(h, T(ctx, "pm.email.curated.subject_prefix") + " " + d.PMName);
  h.Markup("<p style=\"font-size:12px;text-transform:uppercase;color:#6b7280;margin:0\">")
      .Text(T(ctx, "pm.email.curated.kicker"));
  h.Markup("</p><h1 style=\"font-size:22px;margin:4px 0 8px\">").Text(T(ctx, "pm.email.curated.h1")).Markup("</h1>");
  h.Markup("<p style=\"font-size:14px;color:#374151;margin:0 0 8px\">")
      .Text(mailer::greeting("Hi", d.PMName))
      .Markup("</p>");
  h.Markup("<p style=\"font-size:14px;color:#374151;margin:0\">").Text(T(ctx, "pm.email.curated.for_label")).Text(" ");
  h.Markup("<strong>").Text(d.PMName).Markup("</strong>");
  // The dot belongs to the city and is written with it, so a firm without a city leaves no
  // separator hanging at the end.
  if (!d.PMCity.empty()) h.Markup(" <span style=\"color:#9ca3af\">&middot;</span> ").Text(d.PMCity);
  h.Markup("</p><hr style=\"border:none;border-top:1px solid #e5e7eb;margin:16px 0\">");
  mailLabel(h, T(ctx, "pm.email.curated.from_label"));
  h.Markup("<p style=\"margin:0;font-weight:bold\">").Text(d.EnquirerName).Markup("</p><p style=\"margin:2px 0 0\"><a");
  h.Attr("href", "mailto:" + d.EnquirerEmail).Markup(" style=\"color:#4338ca\">").Text(d.EnquirerEmail).Markup("</a>");
  if (!d.EnquirerPhone.empty()) h.Markup(" <span style=\"color:#9ca3af\">&middot;</span> ").Text(d.EnquirerPhone);
  h.Markup("</p>");
  // Type, bedrooms and suburb share one table row, so a single one of them is enough: only the
  // suburb filled in still makes summary true.
  const bool summary = !d.PropertyType.empty() || !d.PropertyBedrooms.empty() || !d.PropertySuburb.empty();
  // The heading and the table appear only if at least one row will follow. Rent state and start
  // date have rows of their own, so "Yes" alone in PropertyTenanted opens the table with that
  // single row.
  if (summary || !d.PropertyTenanted.empty() || !d.ManagementStart.empty()) {
    mailLabel(h, T(ctx, "pm.email.curated.property_label"));
    h.Markup(
        "<table role=\"presentation\" cellpadding=\"6\" cellspacing=\"0\" style=\"width:100%;border:1px solid #e5e7eb;"
        "border-radius:8px;font-size:14px\">");
    // This row writes whatever it is given, empty or not, so each call below makes its own test
    // first. The row lambda of PMDirectoryDetailPage works the other way and skips empty values
    // itself.
    auto row = [&](std::string_view key, const std::string& value) {
      h.Markup("<tr><td style=\"color:#6b7280;width:45%\">")
          .Text(T(ctx, key))
          .Markup("</td><td>")
          .Text(value)
          .Markup("</td></tr>");
    };
    if (summary)
      row("pm.email.curated.prop_summary_label",
          curatedPropertySummary(d.PropertyType, d.PropertyBedrooms, d.PropertySuburb));
    if (!d.PropertyTenanted.empty()) row("pm.email.curated.tenanted_label", d.PropertyTenanted);
    if (!d.ManagementStart.empty()) row("pm.email.curated.start_label", d.ManagementStart);
    h.Markup("</table>");
  }
  // pre-wrap keeps the line breaks the sender typed. It would also show blanks in the markup, so
  // the text has to follow the opening tag directly.
  if (!d.Message.empty()) {
    mailLabel(h, T(ctx, "pm.email.curated.message_label"));
    h.Markup(
        "<div style=\"white-space:pre-wrap;background:#f9fafb;border:1px solid #e5e7eb;border-radius:8px;padding:12px;"
        "font-size:14px\">");
    h.Text(d.Message).Markup("</div>");
  }
  h.Markup("<p style=\"font-size:12px;color:#6b7280;margin:12px 0 0\">").Text(T(ctx, "pm.email.curated.received_at"));
  h.Text(" ").Text(d.ReceivedAt).Markup("</p>");
  // The register box and the portal box below are independent: each appears when its own URL is
  // set, so a mail can hold both, one or neither. The caller chooses by filling in the URLs.
  if (!d.RegisterPMURL.empty()) {
    h.Markup(
        "<div style=\"margin-top:16px;background:#eef2ff;border-radius:8px;padding:16px\"><p style=\"margin:0;"
        "font-weight:bold\">");
    h.Text(T(ctx, "pm.email.curated.register_title")).Markup("</p><p style=\"margin:6px 0 12px;font-size:14px\">");
    h.Text(T(ctx, "pm.email.curated.register_body")).Markup("</p><a").Attr("href", d.RegisterPMURL);
    h.Markup(
        " style=\"display:inline-block;background:#4338ca;color:#ffffff;padding:8px 14px;border-radius:6px;"
        "text-decoration:none\">");
    h.Text(T(ctx, "pm.email.curated.register_button")).Markup("</a></div>");
  }
  if (!d.PMPortalURL.empty()) {
    h.Markup(
        "<div style=\"margin-top:16px;background:#ecfdf5;border-radius:8px;padding:16px\"><p style=\"margin:0;"
        "font-weight:bold\">");
    h.Text(T(ctx, "pm.email.curated.portal_title")).Markup("</p><p style=\"margin:6px 0 12px;font-size:14px\">");
    h.Text(T(ctx, "pm.email.curated.portal_body")).Markup("</p><a").Attr("href", d.PMPortalURL);
    h.Markup(
        " style=\"display:inline-block;background:#047857;color:#ffffff;padding:8px 14px;border-radius:6px;"
        "text-decoration:none\">");
    h.Text(T(ctx, "pm.email.curated.portal_button")).Markup("</a></div>");
  }
  h.Markup("<p style=\"font-size:12px;color:#6b7280;margin:16px 0 0\">")
      .Text(T(ctx, "pm.email.curated.provenance"))
      .Markup("</p>");
  mailClose(h, appDomain);
}

// Writes only the main element, so the caller must supply the document around it. state has three
// meanings: "sent" shows the thanks, an empty string the fresh form, and anything else is an error
// text shown above the form. "sent" can therefore never be used as an error text.
void PMSignupPage(Html& h, const http::RequestContext& ctx, std::string_view state, std::string_view appDomain,
                  std::string_view antispamTok) {
  h.Markup("<main class=\"mx-auto max-w-6xl px-4 py-8\">");
  breadcrumbOpen(h, ctx);
  h.Markup("<a href=\"/property-managers\" class=\"underline hover:text-indigo-700\">")
      .Text(T(ctx, "pm.pub.dir.breadcrumb"));
  h.Markup("</a> / For Property Managers</nav>");
  if (state == "sent") {
    h.Markup(
        "<div class=\"mx-auto max-w-lg rounded-xl border border-gray-200 bg-white p-8 text-center\" role=\"status\">"
        "<div class=\"mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-green-100 text-2xl text-green-800\" "
        "aria-hidden=\"true\">&#10003;</div><h1 class=\"mt-3 text-xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.signup.thanks_h"))
        .Markup("</h1><p class=\"mt-2 text-gray-700\">")
        .Text(T(ctx, "pm.pub.signup.thanks_body"));
    h.Markup("</p><a href=\"/property-managers\" class=\"mt-4 inline-block text-indigo-700 underline\">");
    h.Text(T(ctx, "pm.pub.signup.back")).Markup("</a></div></main>");
    // The thanks replace the pitch and the form. This branch has closed its own main element, so
    // it must leave here; going on would write a second body after it.
    return;
  }
  h.Markup(
      "<div class=\"grid gap-8 md:grid-cols-2\"><div><span class=\"inline-block rounded-full bg-indigo-100 px-3 py-1 "
      "text-xs font-semibold text-indigo-900\">");
  h.Text(T(ctx, "pm.pub.signup.pill"))
      .Markup("</span><h1 class=\"mt-3 text-2xl font-bold text-gray-900 sm:text-3xl\">");
  h.Text(T(ctx, "pm.pub.signup.h1")).Markup("</h1><p class=\"mt-3 text-gray-700\">").Text(T(ctx, "pm.pub.signup.body"));
  h.Markup("</p><ul class=\"mt-6 space-y-4\">");
  const std::pair<std::string_view, std::string_view> benefits[] = {
      {"Free directory listing",
       "Your company appears in search results for landlords in your city - no charge, ever."},
      {"Landlord enquiries routed to you",
       "Landlords contact you through our platform - we forward leads directly to your inbox."}};
  for (const auto& [title, line] : benefits)
    h.Markup(
         "<li class=\"flex gap-3\"><span class=\"text-indigo-700\" aria-hidden=\"true\">&#10003;</span><div><p "
         "class=\"font-semibold text-gray-900\">")
        .Text(title)
        .Markup("</p><p class=\"text-sm text-gray-700\">")
        .Text(line)
        .Markup("</p></div></li>");
  h.Markup("</ul><p class=\"mt-6 text-sm text-gray-700\">").Text(T(ctx, "pm.pub.signup.login_note")).Text(" ");
  h.Markup("<a class=\"font-medium text-indigo-700 underline\"")
      .Attr("href", "https://pm." + std::string(appDomain) + "/login");
  h.Markup(">").Text(T(ctx, "pm.pub.signup.login_link")).Markup("</a></p></div>");
  h.Markup(
      "<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, "pm.pub.signup.form_title")).Markup("</h2>");
  // The error is written as text, not looked up in the catalogue, so it must arrive in the
  // reader's language. The fields below are rendered without values, so what was typed before is
  // not filled in again by this page.
  if (!state.empty())
    h.Markup("<div role=\"alert\" class=\"mt-3 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
        .Text(state)
        .Markup("</div>");
  h.Markup("<form method=\"POST\" action=\"/property-managers/for-managers\" class=\"mt-4 space-y-3\">");
  CSRFField(h, ctx);
  inputField(h, "company", "text", T(ctx, "pm.pub.signup.company"), 150, true);
  inputField(h, "contact_name", "text", T(ctx, "pm.pub.signup.contact"), 100, true);
  inputField(h, "email", "email", T(ctx, "pm.pub.signup.email"), 200, true);
  inputField(h, "city", "text", T(ctx, "pm.pub.signup.city"), 100, true);
  // This grid puts the phone and the portfolio size side by side. It stays open across both
  // fields; the two closing div tags after the select end the field and then the grid.
  h.Markup("<div class=\"grid gap-3 sm:grid-cols-2\">");
  inputField(h, "phone", "tel", T(ctx, "pm.pub.signup.phone"), 30, false);
  h.Markup("<div><label for=\"pm-portfolio\" class=\"")
      .Markup(kLabel)
      .Markup("\">")
      .Text(T(ctx, "pm.pub.signup.portfolio"));
  // Written by hand because selectField cannot mark its field as required. The id follows the same
  // pattern as the other fields.
  h.Markup(" *</label><select id=\"pm-portfolio\" name=\"portfolio\" required class=\"").Markup(kInput).Markup("\">");
  // The empty value works together with required: the browser refuses to send the form while this
  // first line is still selected.
  h.Markup("<option value=\"\">Select...</option>");
  // Each range is both the posted value and the label, so the form sends "11-50" as text and not a
  // number.
  for (std::string_view v : {"1-10", "11-50", "51-200", "200+"})
    h.Markup("<option").Attr("value", v).Markup(">").Text(v).Markup("</option>");
  h.Markup("</select></div></div>");
  inputField(h, "website", "url", T(ctx, "pm.pub.signup.website"), 200, false, "https://");
  h.Raw(antispam::HiddenFields(antispamTok));
  // The button starts disabled and its id is the one the contact dialog uses too. Only one form
  // with this id may stand on a page, or a lookup by id would reach just one of the buttons.
  h.Markup(
      "<button type=\"submit\" id=\"antispam-submit\" disabled class=\"w-full rounded-lg bg-indigo-700 px-4 py-2 "
      "text-sm font-semibold text-white hover:bg-indigo-800 disabled:opacity-60\">");
  h.Text(T(ctx, "pm.pub.signup.submit")).Markup("</button></form></div></div></main>");
}

// No fee gives an empty string, which the callers can test to leave the line out. A fee of 0 is a
// value and gives "0.0%". Otherwise there is exactly one decimal: 8 becomes "8.0%" and 7.5 becomes
// "7.5%", while 8.25, an exact half, becomes "8.2%".
std::string pmFeePercent(const std::optional<double>& fee) {
  if (!fee) return "";
  // printf's "%.1f": the stored double's own digits, an exact half to the even digit.
  char buf[64];
  // snprintf never writes past the 64 bytes: a number with more digits would be cut off at 63
  // characters and still be terminated. The doubled percent sign prints a single one.
  std::snprintf(buf, sizeof buf, "%.1f%%", *fee);
  return buf;
}

// Three cases, not two: unknown adds nothing, so the page makes no claim about the tax. The
// leading space lets the result be put straight after a percentage: "7.5%" and " + GST" give "7.5%
// + GST".
std::string pmFeeGST(const std::optional<bool>& included) {
  if (!included) return "";
  return *included ? " incl. GST" : " + GST";
}

namespace {

// The head of the two standalone pages of a listed manager.
void detailHead(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
                bool noindex) {
  // Writes everything up to and including the opening body tag. These pages do not go through
  // Base, so the style sheet is linked here, and the caller has to write the closing body and html
  // tags.
  h.Markup(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1.0\">");
  // A page is either kept out of search results or given a description for them, never both. With
  // noindex set, the description argument is ignored, and "follow" still lets crawlers use the
  // page's links.
  if (noindex) h.Markup("<meta name=\"robots\" content=\"noindex,follow\">");
  h.Markup("<title>").Text(title).Markup("</title>");
  if (!noindex) h.Markup("<meta name=\"description\"").Attr("content", description).Markup(">");
  h.Markup("<link rel=\"stylesheet\"").Attr("href", staticURL("/static/tailwind.min.css")).Markup("></head>");
  h.Markup("<body class=\"flex min-h-screen flex-col bg-gray-50 text-gray-900\">");
  (void)ctx;
}

}  // namespace

// The profile page of one listed manager: a wide column with the description, areas, listings,
// fees and enquiry form, and a narrow one with the contact details. Each block with optional data
// is left out with its box when the data is empty; the form and the contact column are always
// there.
void PMDirectoryDetailPage(Html& h, const http::RequestContext& ctx, const PMDirectoryDetailData& d) {
  detailHead(h, ctx, d.CompanyName + " - Property Manager - TallowBrook", d.Description, false);
  PublicSubdomainHeader(h, ctx, d.AppDomain, T(ctx, "pm.directory.back_to_directory"), "/find-a-pm");
  h.Markup("<main class=\"mx-auto w-full max-w-5xl flex-1 px-4 py-8\">");
  // Flash is matched in two ways: exactly "flash.contact_sent" gives the green note, a text that
  // starts with "ERR:" gives the red one through flashText. Any other value is silently ignored,
  // so a new kind of message needs a branch here.
  if (d.Flash == "flash.contact_sent") {
    h.Markup(
        "<div role=\"status\" class=\"mb-6 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-900\">");
    h.Text(T(ctx, "flash.contact_sent")).Markup("</div>");
  } else if (d.Flash.starts_with("ERR:")) {
    h.Markup("<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">");
    h.Text(flashText(ctx, d.Flash)).Markup("</div>");
  }
  h.Markup("<div class=\"grid gap-6 lg:grid-cols-3\"><div class=\"space-y-6 lg:col-span-2\">");
  h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h1 class=\"text-2xl font-bold\">")
      .Text(d.CompanyName);
  h.Markup("</h1>");
  if (!d.Region.empty()) h.Markup("<p class=\"text-sm text-gray-700\">").Text(d.Region).Markup("</p>");
  // pre-line keeps the line breaks of the stored text while runs of blanks collapse, so paragraphs
  // survive without any markup in the data.
  if (!d.Description.empty())
    h.Markup("<p class=\"mt-3 whitespace-pre-line text-gray-800\">").Text(d.Description).Markup("</p>");
  h.Markup("</div>");
  if (!d.ServiceAreas.empty()) {
    h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h2 class=\"font-semibold\">");
    h.Text(T(ctx, "pm.directory.service_areas")).Markup("</h2><ul class=\"mt-3 flex flex-wrap gap-2\">");
    for (const auto& a : d.ServiceAreas)
      h.Markup("<li class=\"rounded-full bg-indigo-50 px-3 py-1 text-sm text-indigo-900\">").Text(a).Markup("</li>");
    h.Markup("</ul></div>");
  }
  if (!d.ActiveListings.empty()) {
    h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h2 class=\"font-semibold\">");
    h.Text(T(ctx, "listing.page.other_listings")).Markup("</h2><div class=\"mt-3 grid gap-3 sm:grid-cols-2\">");
    for (const auto& c : d.ActiveListings) listingCardSmall(h, ctx, c);
    h.Markup("</div></div>");
  }
  // The box needs a test of its own because row below drops empty values: without it a heading
  // over an empty list could appear.
  if (!d.FeeMgmtFromStr.empty() || !d.FeeLetting.empty() || !d.FeeInspection.empty()) {
    h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h2 class=\"font-semibold\">");
    h.Text(T(ctx, "pm.directory.fee_schedule")).Markup("</h2><dl class=\"mt-3 divide-y divide-gray-100 text-sm\">");
    auto row = [&](std::string_view key, const std::string& value) {
      if (value.empty()) return;
      h.Markup("<div class=\"flex justify-between gap-4 py-2\"><dt class=\"text-gray-700\">").Text(T(ctx, key));
      h.Markup("</dt><dd class=\"text-right font-medium\">").Text(value).Markup("</dd></div>");
    };
    // Joins the lower fee, the upper fee and the tax note into one value. "7.5%", "9.0%" and " +
    // GST" give "7.5% - 9.0% + GST"; if both ends are equal or the upper one is empty, the result
    // is "7.5% + GST". Without a lower fee the string stays empty and row skips it, whatever the
    // upper fee says.
    std::string mgmt;
    if (!d.FeeMgmtFromStr.empty()) {
      mgmt = d.FeeMgmtFromStr;
      if (!d.FeeMgmtToStr.empty() && d.FeeMgmtToStr != d.FeeMgmtFromStr) mgmt += " - " + d.FeeMgmtToStr;
      mgmt += d.FeeMgmtGSTStr;
    }
    row("pm.directory.fee_mgmt", mgmt);
    row("pm.directory.fee_letting", d.FeeLetting);
    row("pm.directory.fee_inspection", d.FeeInspection);
    row("pm.directory.fee_markup", d.FeeMarkup);
    h.Markup("</dl></div>");
  }
  h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6\"><h2 class=\"font-semibold\">");
  h.Text(T(ctx, "pm.directory.enquire_title")).Markup("</h2><p class=\"text-sm text-gray-700\">");
  h.Text(T(ctx, "pm.directory.enquire_desc")).Markup("</p><form method=\"POST\" class=\"mt-4 space-y-3\"");
  // The form posts to a path below the profile's own, so the slug alone tells the receiver which
  // manager is meant; no hidden field repeats it.
  h.Attr("action", "/find-a-pm/" + d.Slug + "/contact").Markup(">");
  CSRFField(h, ctx);
  h.Markup("<div class=\"grid gap-3 sm:grid-cols-2\">");
  // A local table for the six single-line fields: posted name, input type, catalogue key of the
  // label, and whether it must be filled in. The views point at string literals, so they stay
  // valid. The order in the array is the order on the page.
  struct F {
    std::string_view name, type, key;
    bool required;
  };
  const F fields[] = {{"name", "text", "label.name", true},
                      {"email", "email", "label.email", true},
                      {"phone", "tel", "label.phone", false},
                      {"suburb", "text", "pm.directory.form_suburb", false},
                      {"rent_sought", "number", "pm.directory.form_rent_sought", false},
                      {"move_in_date", "date", "pm.directory.form_move_in", false}};
  for (const auto& f : fields) {
    // The ids start with "pmd-" here and not with "pm-" as in inputField; label and input must
    // both use the same prefix.
    h.Markup("<div><label").Attr("for", "pmd-" + std::string(f.name)).Markup(" class=\"").Markup(kLabel).Markup("\">");
    h.Text(T(ctx, f.key));
    if (f.required) h.Markup(" <span class=\"text-red-700\" aria-hidden=\"true\">*</span>");
    h.Markup("</label><input").Attr("type", f.type).Attr("id", "pmd-" + std::string(f.name)).Attr("name", f.name);
    if (f.required) h.Markup(" required");
    // The rent is limited to whole numbers from 1 upwards, though only in the browser. The number
    // in the placeholder is a hint and is not posted.
    if (f.name == "rent_sought") h.Markup(" min=\"1\" step=\"1\" placeholder=\"550\"");
    h.Markup(" class=\"").Markup(kInput).Markup("\"></div>");
  }
  h.Markup("</div><div><label for=\"pmd-message\" class=\"").Markup(kLabel).Markup("\">").Text(T(ctx, "label.message"));
  h.Markup("</label><textarea id=\"pmd-message\" name=\"message\" rows=\"4\"")
      .Attr("placeholder", T(ctx, "pm.directory.form_message_ph"));
  h.Markup(" class=\"").Markup(kInput).Markup("\"></textarea></div>");
  h.Markup(
      "<button type=\"submit\" id=\"antispam-submit\" disabled class=\"w-full rounded-lg bg-indigo-700 px-4 py-2 text-sm "
      "font-semibold text-white hover:bg-indigo-800 disabled:opacity-60\">");
  h.Text(T(ctx, "pm.directory.send_enquiry")).Markup("</button>");
  // The hidden fields come after the button but still before the closing form tag, which is what
  // matters: outside the form they would not be sent.
  h.Raw(antispam::HiddenFields(d.AntispamToken));
  h.Markup("</form><p class=\"mt-3 text-center text-xs text-gray-700\">").Text(T(ctx, "pm.directory.privacy_note"));
  h.Markup(
      "</p></div></div><aside class=\"space-y-4\"><div class=\"rounded-xl border border-gray-200 bg-white p-6\">"
      "<h2 class=\"font-semibold\">");
  h.Text(T(ctx, "pm.directory.contact_pm")).Markup("</h2>");
  if (!d.Phone.empty()) {
    // The link needs the number without blanks, while the visitor sees it as it was entered: "09
    // 555 0100" gives the link number "095550100". Only the space character is removed; hyphens,
    // brackets and a leading plus stay.
    std::string tel;
    for (char c : d.Phone)
      if (c != ' ') tel += c;
    h.Markup(
         "<p class=\"mt-3 flex items-center gap-2 text-sm\"><span aria-hidden=\"true\">&#9742;</span><a class=\"text-indigo-700 "
         "underline\"")
        .URLAttr("href", "tel:" + tel)
        .Markup(">")
        .Text(d.Phone)
        .Markup("</a></p>");
  }
  h.Markup("<hr class=\"my-3\"><p class=\"text-xs text-gray-700\">").Text(T(ctx, "pm.directory.use_form_note"));
  h.Markup(
      "</p></div><div class=\"rounded-xl border border-gray-200 bg-white p-4 text-center text-xs text-gray-700\">");
  h.Text(T(ctx, "pm.directory.powered_by")).Markup(" <a class=\"text-indigo-700 underline\"");
  h.Attr("href", "https://" + d.AppDomain).Markup(">").Text(d.AppDomain).Markup("</a></div></aside></div></main>");
  PublicSubdomainFooter(h, ctx, d.AppDomain);
  h.Markup("</body></html>");
}

// The page after an enquiry was sent from a profile. It is a standalone document like the profile
// itself, with the same head, header and footer, and offers the ways back to the directory and to
// the profile that slug names.
void PMDirectoryContactSuccess(Html& h, const http::RequestContext& ctx, std::string_view companyName,
                               std::string_view slug, std::string_view appDomain) {
  // The last argument keeps this page out of search results, and with it the description is not
  // written, so the empty string passed here never shows.
  detailHead(h, ctx, T(ctx, "pm.directory.sent_title"), "", true);
  PublicSubdomainHeader(h, ctx, appDomain, T(ctx, "pm.directory.back_to_directory"), "/find-a-pm");
  h.Markup(
      "<main class=\"mx-auto w-full max-w-lg flex-1 px-4 py-10 text-center\"><div class=\"mx-auto flex h-14 w-14 "
      "items-center justify-center rounded-full bg-green-100 text-2xl text-green-800\" aria-hidden=\"true\">&#10003;</div>"
      "<h1 class=\"mt-4 text-2xl font-bold\">");
  h.Text(T(ctx, "pm.directory.sent_heading")).Markup("</h1><p class=\"mt-2 text-gray-800\">");
  // The firm's name is an argument of the catalogue text, so a translation can place it anywhere
  // in the sentence. It is copied to a string because the parameter is only a view.
  h.Text(Tf(ctx, "pm.directory.sent_body", std::string(companyName))).Markup("</p><p class=\"mt-1 text-gray-700\">");
  h.Text(T(ctx, "pm.directory.sent_expectation"))
      .Markup(
          "</p><div class=\"mt-6 rounded-xl border border-indigo-200 "
          "bg-indigo-50 p-4 text-left\"><p class=\"font-semibold\">");
  h.Text(T(ctx, "pm.directory.sent_pitch_title")).Markup("</p><p class=\"mt-1 text-sm text-gray-800\">");
  h.Text(T(ctx, "pm.directory.sent_pitch_desc"))
      .Markup(
          "</p><a class=\"mt-2 inline-block text-sm font-medium text-indigo-800 "
          "underline\"");
  h.Attr("href", "https://" + std::string(appDomain)).Markup(">").Text(T(ctx, "pm.directory.sent_pitch_link"));
  h.Markup(
      " &rarr;</a></div><div class=\"mt-6 flex flex-col items-center justify-center gap-2 text-sm sm:flex-row\">"
      "<a href=\"/find-a-pm\" class=\"text-indigo-700 underline\">&larr; ");
  h.Text(T(ctx, "pm.directory.sent_back_directory"))
      .Markup(
          "</a><span class=\"hidden text-gray-400 sm:inline\" "
          "aria-hidden=\"true\">|</span><a class=\"text-indigo-700 underline\"");
  h.URLAttr("href", "/find-a-pm/" + std::string(slug)).Markup(">").Text(T(ctx, "pm.directory.sent_back_profile"));
  h.Markup("</a></div></main>");
  PublicSubdomainFooter(h, ctx, appDomain);
  h.Markup("</body></html>");
}

// The mail about an enquiry made on a manager's profile. ClaimURL and UnsubscribeURL may be empty
// and their parts are then left out, but ProfileURL is used in the closing line in every case and
// must always be set.
void PMEnquiryEmailHTML(Html& h, const http::RequestContext& ctx, const PMEnquiryEmailData& d,
                        std::string_view appDomain) {
  mailOpen(h, T(ctx, "pm.email.enquiry.subject_prefix") + " " + d.ProfileName);
  h.Markup("<p style=\"font-size:12px;text-transform:uppercase;color:#6b7280;margin:0\">");
  h.Text(T(ctx, "pm.email.enquiry.header_kicker")).Markup("</p><h1 style=\"font-size:22px;margin:4px 0 8px\">");
  h.Text(T(ctx, "pm.email.enquiry.header_h1")).Markup("</h1><p style=\"font-size:14px;color:#374151;margin:0 0 8px\">");
  h.Text(mailer::greeting("Hi", d.ProfileName)).Markup("</p><p style=\"font-size:14px;color:#6b7280;margin:0\">");
  h.Text(T(ctx, "pm.email.enquiry.header_sub_prefix"))
      .Text(" ")
      .Markup("<strong style=\"color:#111827\">")
      .Text(d.ProfileName);
  h.Markup("</strong> ");
  if (!d.CityName.empty()) h.Markup("<span style=\"color:#9ca3af\">&middot; ").Text(d.CityName).Markup("</span>");
  h.Markup("</p><hr style=\"border:none;border-top:1px solid #e5e7eb;margin:16px 0\">");
  mailLabel(h, T(ctx, "pm.email.enquiry.from_label"));
  h.Markup("<p style=\"margin:0;font-weight:bold\">").Text(d.EnquirerName).Markup("</p><p style=\"margin:2px 0 0\"><a");
  h.Attr("href", "mailto:" + d.EnquirerEmail)
      .Markup(" style=\"color:#4338ca\">")
      .Text(d.EnquirerEmail)
      .Markup("</a></p>");
  // The phone gets a line and a link of its own when given. The number goes into the link as it
  // was entered, blanks included, unlike on the profile page.
  if (!d.EnquirerPhone.empty())
    h.Markup("<p style=\"margin:2px 0 0\"><a")
        .Attr("href", "tel:" + d.EnquirerPhone)
        .Markup(" style=\"color:#4338ca\">")
        .Text(d.EnquirerPhone)
        .Markup("</a></p>");
  // Tests the same three values as the chips below, so that the paragraph with its margin is
  // written only if at least one chip will stand in it.
  if (!d.Suburb.empty() || !d.RentSoughtStr.empty() || !d.MoveInDate.empty()) {
    h.Markup("<p style=\"margin:12px 0 0\">");
    // Skips an empty value itself, so the three calls need no tests: with only a suburb given, one
    // chip is written and the other two calls do nothing.
    auto chip = [&](std::string_view key, const std::string& value) {
      if (value.empty()) return;
      h.Markup(
           "<span style=\"display:inline-block;background:#f3f4f6;border-radius:999px;padding:4px 10px;margin:0 6px 6px 0;"
           "font-size:13px\">")
          .Text(T(ctx, key))
          .Text(" ")
          .Text(value)
          .Markup("</span>");
    };
    chip("pm.email.enquiry.suburb_label", d.Suburb);
    chip("pm.email.enquiry.rent_label", d.RentSoughtStr);
    chip("pm.email.enquiry.move_in_label", d.MoveInDate);
    h.Markup("</p>");
  }
  mailLabel(h, T(ctx, "pm.email.enquiry.msg_label"));
  // Unlike in the curated mail the message box is written even when the message is empty; the
  // minimum height keeps it visible as a box. The text again follows the tag directly because
  // pre-wrap would show blanks.
  h.Markup(
      "<div style=\"white-space:pre-wrap;background:#f9fafb;border:1px solid #e5e7eb;border-radius:8px;padding:12px;"
      "font-size:14px;min-height:20px\">");
  h.Text(d.Message).Markup("</div><p style=\"font-size:12px;color:#6b7280;margin:8px 0 0\">");
  h.Text(T(ctx, "pm.email.enquiry.received_at")).Text(" ").Text(d.ReceivedAt).Markup("</p>");
  // The offer to claim the profile. It links to the profile inside the sentence and to ClaimURL on
  // the button, so that one URL switches the whole block on or off.
  if (!d.ClaimURL.empty()) {
    h.Markup(
        "<div style=\"margin-top:16px;background:#ecfdf5;border-radius:8px;padding:16px\"><p style=\"margin:0;"
        "font-weight:bold\">");
    h.Text(T(ctx, "pm.email.enquiry.claim_title")).Markup("</p><p style=\"margin:6px 0 12px;font-size:14px\">");
    h.Text(T(ctx, "pm.email.enquiry.claim_body_prefix")).Text(" ").Markup("<a").Attr("href", d.ProfileURL).Markup(">");
    h.Text(d.ProfileURL).Markup("</a>. ").Text(T(ctx, "pm.email.enquiry.claim_body_suffix")).Markup("</p><a");
    h.Attr("href", d.ClaimURL)
        .Markup(
            " style=\"display:inline-block;background:#047857;color:#ffffff;padding:8px 14px;"
            "border-radius:6px;text-decoration:none\">");
    h.Text(T(ctx, "pm.email.enquiry.claim_button")).Markup("</a></div>");
  }
  h.Markup(
      "<hr style=\"border:none;border-top:1px solid #e5e7eb;margin:16px 0\"><p style=\"font-size:12px;color:#6b7280;"
      "margin:0\">");
  h.Text(T(ctx, "pm.email.enquiry.provenance")).Markup("<br>");
  // The dot after the link is part of this branch, so without an unsubscribe address the line
  // begins cleanly with the link to the listing.
  if (!d.UnsubscribeURL.empty())
    h.Markup("<a style=\"color:#6b7280;text-decoration:underline\"")
        .Attr("href", d.UnsubscribeURL)
        .Markup(">")
        .Text(T(ctx, "pm.email.enquiry.unsubscribe"))
        .Markup("</a> &middot; ");
  h.Markup("<a style=\"color:#6b7280;text-decoration:underline\"").Attr("href", d.ProfileURL).Markup(">");
  h.Text(T(ctx, "pm.email.enquiry.view_listing")).Markup("</a></p>");
  // Must be the last call: it closes the cell and the tables opened by mailOpen, and then the
  // document.
  mailClose(h, appDomain);
}

}  // namespace html
