// The vacancies console and the public vacancies board; every value escaped.
#include "templates/listings/vacancies.h"

#include "money/text.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Ends with a space because the colour classes are appended straight after it.
constexpr std::string_view kPill = "inline-flex items-center rounded-full px-2 py-0.5 text-xs font-medium ";
// Ready markup, so it must go through Markup; Text would print the tag itself.
constexpr std::string_view kDash = "<span class=\"text-gray-700\">-</span>";

// Writes text escaped and href as an address attribute. The noopener keeps the opened page from
// reaching this one through window.opener.
void newTabLink(Html& h, const std::string& href, std::string_view text) {
  h.Markup("<a class=\"text-indigo-700 underline\" target=\"_blank\" rel=\"noopener\"")
      .URLAttr("href", href)
      .Markup(">");
  h.Text(text).Markup("</a>");
}

}  // namespace

// Starts from the unlisted look and replaces it for "listed" or "leased", so an empty or unknown
// status reads as unlisted. Colour and key are set together in each case; a new status needs both.
void pmListingStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view status) {
  std::string cls = "bg-gray-100 text-gray-800", key = "pm.vacancies.status_unlisted";
  if (status == "listed") cls = "bg-blue-100 text-blue-800", key = "pm.vacancies.status_listed";
  if (status == "leased") cls = "bg-green-100 text-green-800", key = "pm.vacancies.status_leased";
  h.Markup("<span").Attr("class", std::string(kPill) + cls).Markup(">").Text(T(ctx, key)).Markup("</span>");
}

// Builds the manager's console inside App's callback: links to the public boards first, then a
// card with either an empty state or the table. The board flag worked out at the top also decides
// whether rows may link to public pages.
void PMVacanciesPage(Html& h, const http::RequestContext& ctx, const VacanciesConsoleData& d) {
  App(h, ctx, {.title = T(ctx, "pm.vacancies.title"), .active = "pm-vacancies", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.vacancies.title"));
    // Both are needed: without an app domain there is no host to build the links from, even where
    // public boards are on.
    const bool board = d.PublicBoards && !d.AppDomain.empty();
    if (board) {
      h.Markup("<div class=\"mb-4 space-y-2 text-sm text-gray-800\"><p>")
          .Text(T(ctx, "pm.vacancies.global_board"))
          .Markup(" ");
      newTabLink(h, "https://listings." + d.AppDomain, "listings." + d.AppDomain);
      h.Markup("</p>");
      // The shared board is linked for everyone, the account's own board only when it has a
      // subdomain; otherwise a notice takes its place.
      if (!d.Subdomain.empty()) {
        // Kept without the scheme because it is also the visible text; the link adds it.
        const std::string address = d.Subdomain + "." + d.AppDomain + "/vacancies";
        h.Markup("<p>").Text(T(ctx, "pm.vacancies.public_board")).Markup(": ");
        newTabLink(h, "https://" + address, address);
        h.Markup("</p>");
      } else {
        h.Markup("<p class=\"rounded-lg bg-amber-50 p-3 text-amber-900\">")
            .Text(T(ctx, "pm.vacancies.no_subdomain"))
            .Markup("</p>");
      }
      h.Markup("</div>");
    }
    Card(h, [&](Html& h) {
      // The return below leaves only the card's callback, so the card and the page around it are
      // still finished by their own helpers.
      if (d.Properties.empty()) {
        h.Markup("<div class=\"p-8 text-center\"><p class=\"text-gray-800\">").Text(T(ctx, "pm.vacancies.empty"));
        h.Markup("</p><div class=\"mt-4\">");
        BtnPrimary(h, "/app/properties", T(ctx, "pm.vacancies.goto_props"));
        h.Markup("</div></div>");
        return;
      }
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50 text-left text-xs font-semibold uppercase text-gray-700\"><tr>");
      // The headings are written in two loops with rent between them, because that column is
      // right-aligned. Together with the last one they make 3 + 1 + 2 + 1 = 7 columns, and the
      // cells of each row must keep the same order.
      for (const char* key : {"pm.vacancies.col_property", "pm.vacancies.col_landlord", "pm.vacancies.col_status"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-3\">").Text(T(ctx, key)).Markup("</th>");
      h.Markup("<th scope=\"col\" class=\"px-4 py-3 text-right\">")
          .Text(T(ctx, "pm.vacancies.col_rent"))
          .Markup("</th>");
      for (const char* key : {"pm.vacancies.col_available", "pm.vacancies.col_link"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-3\">").Text(T(ctx, key)).Markup("</th>");
      // The column of actions has no visible heading; its name is kept for screen readers.
      h.Markup("<th scope=\"col\" class=\"px-4 py-3\"><span class=\"sr-only\">").Text(T(ctx, "pm.vacancies.edit"));
      h.Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // These texts are the same for each row, so they are looked up once before the loop.
      const std::string perWeek = T(ctx, "ll.mr.per_wk"), view = T(ctx, "pm.vacancies.view_property"),
                        edit = T(ctx, "pm.vacancies.edit"), schedule = T(ctx, "pm.vacancies.schedule_viewing");
      for (const auto& p : d.Properties) {
        const std::string summary = "/app/properties/" + p.ID + "/summary";
        const bool listed = p.ListingStatus == "listed";
        h.Markup("<tr><td class=\"px-4 py-3\"><a class=\"font-medium text-indigo-700 hover:underline\"")
            .URLAttr("href", summary);
        h.Markup(">").Text(p.AddressLine1 + ", " + p.City).Markup("</a></td><td class=\"px-4 py-3\">");
        // An absent name and an empty one both show the dash, so the cell is not left blank.
        if (p.LandlordContactName && !p.LandlordContactName->empty()) h.Text(*p.LandlordContactName);
        else h.Markup(kDash);
        h.Markup("</td><td class=\"px-4 py-3\">");
        pmListingStatusBadge(h, ctx, p.ListingStatus);
        h.Markup("</td><td class=\"px-4 py-3 text-right\">");
        // Only an absent rent shows the dash; a stored 0 is printed as an amount.
        if (p.ListingAskingRentCents) h.Text(centsToNZD(*p.ListingAskingRentCents) + perWeek);
        else h.Markup(kDash);
        h.Markup("</td><td class=\"px-4 py-3\">");
        if (p.ListingAvailableDate && !p.ListingAvailableDate->empty()) h.Text(fmtDate(*p.ListingAvailableDate));
        else h.Markup(kDash);
        h.Markup("</td><td class=\"px-4 py-3\">");
        // A public link needs all of these: boards served, the property listed, a slug and a
        // subdomain. Dropping one of the checks would build an address with a missing part or
        // point to a property that is not listed.
        if (board && listed && p.ListingSlug && !p.ListingSlug->empty() && !d.Subdomain.empty())
          newTabLink(h, "https://" + d.Subdomain + "." + d.AppDomain + "/rent/" + *p.ListingSlug, view + " →");
        else h.Markup(kDash);
        h.Markup("</td><td class=\"px-4 py-3 whitespace-nowrap\"><a class=\"text-indigo-700 hover:underline\"");
        // Leads to the same summary page as the address in the first column.
        h.URLAttr("href", summary).Markup(">").Text(edit).Markup("</a>");
        // A viewing can be started from here only for a listed property; property_id carries the
        // choice to the viewing form.
        if (listed) {
          h.Markup(" <a class=\"ml-3 text-indigo-700 hover:underline\"")
              .URLAttr("href", "/app/pm/viewings/new?property_id=" + p.ID);
          h.Markup(">").Text(schedule).Markup("</a>");
        }
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
  });
}

// Writes one property as a single link around the whole card, so nothing inside may be a link of
// its own. Rent, rooms, description and date are optional and leave no empty element behind when
// absent.
void pmPublicListingCard(Html& h, const http::RequestContext& ctx, std::string_view subdomain,
                         std::string_view appDomain, const model::Property& p) {
  h.Markup("<a class=\"block rounded-xl border border-gray-200 bg-white p-5 shadow-sm hover:shadow-md\"");
  // The address is absolute and on the manager's subdomain, so it works whichever host serves the
  // page.
  h.URLAttr("href",
            "https://" + std::string(subdomain) + "." + std::string(appDomain) + "/rent/" + p.ListingSlug.value_or(""));
  h.Markup("><div class=\"flex items-start justify-between gap-3\"><div class=\"min-w-0\">");
  h.Markup("<h2 class=\"truncate text-lg font-semibold text-gray-900\">").Text(p.AddressLine1).Markup("</h2>");
  h.Markup("<p class=\"text-sm text-gray-700\">").Text(p.City).Markup("</p></div>");
  if (p.ListingAskingRentCents) {
    h.Markup("<div class=\"text-right\"><p class=\"font-bold text-gray-900\">")
        .Text(centsToNZD(*p.ListingAskingRentCents));
    h.Markup("</p><p class=\"text-xs text-gray-700\">").Text(T(ctx, "pm.vacancies.per_week")).Markup("</p></div>");
  }
  h.Markup("</div><div class=\"mt-3 flex flex-wrap gap-2 text-xs\">");
  // Escapes its text, so the translated strings passed in below need no care from the caller.
  auto tag = [&](const std::string& text) {
    h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-gray-800\">").Text(text).Markup("</span>");
  };
  // The key is built from the stored type: "house" looks up "ll.props.type_house". A new property
  // type needs a translation under the matching key.
  tag(T(ctx, "ll.props.type_" + p.PropertyType));
  // The braces allow only a conversion that cannot lose digits. A stored 0 still gets its tag;
  // only an absent count is skipped.
  if (p.Bedrooms) tag(Tf(ctx, "listing.card.bed_count", int{*p.Bedrooms}));
  if (p.Bathrooms) tag(Tf(ctx, "listing.card.bath_count", int{*p.Bathrooms}));
  h.Markup("</div>");
  // The full description is in the page; line-clamp-2 only hides what runs past two lines.
  if (p.ListingDescription && !p.ListingDescription->empty())
    h.Markup("<p class=\"mt-2 line-clamp-2 text-sm text-gray-700\">").Text(*p.ListingDescription).Markup("</p>");
  if (p.ListingAvailableDate && !p.ListingAvailableDate->empty())
    h.Markup("<p class=\"mt-2 text-sm text-green-800\">")
        .Text(Tf(ctx, "pm.vacancies.available_from", money::dayMonthYear(*p.ListingAvailableDate)))
        .Markup("</p>");
  h.Markup("</a>");
}

// Writes a complete HTML document of its own instead of using App, so visitors get none of the
// console's frame. It does not filter: each property passed in becomes a card, so the caller must
// pass only those meant for the public, with their slugs set.
void PMPublicVacanciesPage(Html& h, const http::RequestContext& ctx, std::string_view companyName,
                           std::string_view appDomain, const std::vector<model::Property>& properties,
                           std::string_view subdomain) {
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>");
  h.Text("Available rentals - " + std::string(companyName)).Markup("</title><link rel=\"stylesheet\"");
  h.URLAttr("href", staticURL("/static/tailwind.min.css")).Markup("></head><body class=\"bg-gray-50 text-gray-900\">");
  h.Markup(
      "<header class=\"border-b border-gray-200 bg-white\"><div class=\"mx-auto flex max-w-5xl flex-wrap items-center "
      "justify-between gap-3 px-4 py-4\"><div><h1 class=\"text-2xl font-bold\">");
  h.Text(companyName).Markup("</h1><p class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.vacancies.public_subtitle"));
  h.Markup("</p></div><a class=\"rounded-lg bg-indigo-600 px-3 py-1.5 text-sm text-white hover:bg-indigo-700\"");
  // Applications go to one shared host under the app domain, not to the manager's subdomain.
  h.URLAttr("href", "https://apply." + std::string(appDomain)).Markup(">").Text(T(ctx, "pm.vacancies.apply_link"));
  h.Markup("</a></div></header><main class=\"mx-auto max-w-5xl px-4 py-8\">");
  // The empty message replaces the grid; the header with its apply link and the footer are written
  // in both cases.
  if (properties.empty()) {
    h.Markup("<p class=\"py-16 text-center text-gray-700\">")
        .Text(T(ctx, "pm.vacancies.public_no_properties"))
        .Markup("</p>");
  } else {
    h.Markup("<div class=\"grid grid-cols-1 gap-4 md:grid-cols-2\">");
    // The cards all get the one subdomain, so the properties must belong to the same account.
    for (const auto& p : properties) pmPublicListingCard(h, ctx, subdomain, appDomain, p);
    h.Markup("</div>");
  }
  h.Markup("</main><footer class=\"py-8 text-center text-sm text-gray-700\">").Text(T(ctx, "pm.portal.powered_by"));
  h.Markup(" ")
      .Text(companyName)
      .Markup(" · <a class=\"underline\"")
      .URLAttr("href", "https://" + std::string(appDomain));
  h.Markup(">TallowBrook</a></footer></body></html>");
}

}  // namespace html
