// The Trade Me status card; every value is escaped.
#include "templates/listings/trademe_listing.h"

#include <tuple>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Used by link() and, directly, by the two summary links of the new-listing page, so a change of
// style reaches the card and the form together.
constexpr std::string_view kLink = "px-3 py-2 text-sm rounded-lg border border-gray-300 text-gray-800 hover:bg-gray-50";

// The label goes through Text and is escaped, so callers pass plain text and not markup. The class
// is written after href and before the closing bracket, which is why the new-window attributes can
// still follow it.
void link(Html& h, std::string_view href, std::string_view label, bool newWindow = false) {
  h.Markup("<a").URLAttr("href", href).Attr("class", kLink);
  // Without noopener the opened page could reach back to this one through window.opener;
  // noreferrer also keeps this page's address out of the request.
  if (newWindow) h.Markup(" target=\"_blank\" rel=\"noopener noreferrer\"");
  h.Markup(">").Text(label).Markup("</a>");
}

}  // namespace

// Writes the card in two halves, the state text and then the buttons, by two if-chains that both
// test Connected first and Status second. Keep them in step, or the text and the action will
// disagree. A disconnected account with Status "live" therefore gets the not-connected message and
// the settings link, without a withdraw button.
void TradeMeStatusCard(Html& h, const http::RequestContext& ctx, const TradeMeStatusData& d) {
  // Prefix of the property's routes: PropertyID "42" gives "/app/properties/42/trademe", to which
  // "/withdraw" or "/new" is added below.
  const std::string base = "/app/properties/" + d.PropertyID + "/trademe";
  h.Markup(
      "<div id=\"trademe-status-card\" class=\"mt-6 rounded-xl border border-gray-200 bg-white p-6\">"
      "<div class=\"flex flex-wrap items-start justify-between gap-4\"><div><h2 class=\"text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, "trademe.card_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">");
  if (!d.Connected) {
    h.Text(T(ctx, "trademe.not_connected_msg"));
  } else if (d.Status == "live") {
    h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">");
    h.Text(T(ctx, "trademe.status_live")).Markup("</span>");
    if (!d.ExpiresAt.empty()) h.Markup(" ").Text(T(ctx, "trademe.expires_label") + " " + d.ExpiresAt);
  } else if (d.Status == "expired") {
    h.Markup("<span class=\"px-2 py-0.5 rounded-full text-xs font-medium bg-amber-100 text-amber-800\">");
    h.Text(T(ctx, "trademe.status_expired")).Markup("</span>");
    if (!d.ExpiresAt.empty()) h.Markup(" ").Text(T(ctx, "trademe.expired_label") + " " + d.ExpiresAt);
  } else {
    // Reached by an empty Status and by any value other than "live" and "expired".
    h.Text(T(ctx, "trademe.status_unlisted"));
  }
  h.Markup("</p></div><div class=\"flex flex-wrap items-center gap-2\">");
  if (!d.Connected) {
    link(h, "/app/settings#integrations", T(ctx, "trademe.settings_link"));
  } else if (d.Status == "live") {
    // A listing can be live before its page address is known; the link is then left out while the
    // withdraw form still shows.
    if (!d.LiveURL.empty()) link(h, d.LiveURL, T(ctx, "trademe.view_listing"), true);
    // The button depends on the route being registered, so the card does not offer an action that
    // this server cannot answer.
    if (routeExists(ctx, base + "/withdraw", "POST")) {
      // Withdrawing changes state, so it is a POST form with a CSRF field and not a plain link.
      // The listing's number travels in the hidden listing_id field.
      h.Markup("<form method=\"post\"").URLAttr("action", base + "/withdraw").Markup(">");
      CSRFField(h, ctx);
      h.Markup("<input type=\"hidden\" name=\"listing_id\"").Attr("value", d.TradeMeListingID);
      h.Markup(
          "><button type=\"submit\" class=\"px-3 py-2 text-sm rounded-lg bg-red-600 text-white hover:bg-red-700\">");
      h.Text(T(ctx, "trademe.withdraw_btn")).Markup("</button></form>");
    }
  } else if (routeExists(ctx, base + "/new")) {
    // Expired and never-listed properties share this branch and the same form; only the label
    // differs, relist against list.
    link(h, base + "/new", T(ctx, d.Status == "expired" ? "trademe.relist_btn" : "trademe.list_btn"));
  }
  h.Markup("</div></div></div>");
}

namespace {

constexpr std::string_view kField = "mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-800";
constexpr std::string_view kSection = "mt-6 rounded-xl border border-gray-200 bg-white p-6";

// The asterisk is decoration, hidden from screen readers. The flag does not make the input
// mandatory; that takes the required attribute on the control itself, so set both together.
void label(Html& h, std::string_view forID, std::string_view text, bool required = false) {
  h.Markup("<label").Attr("for", forID).Attr("class", kLabel).Markup(">").Text(text);
  if (required) h.Markup(" <span class=\"text-red-700\" aria-hidden=\"true\">*</span>");
  h.Markup("</label>");
}

// Writes a labelled select whose id doubles as its form name. With a fetch address, a change
// requests new options and puts them inside the target select; with an empty one the select is the
// end of the chain and gets no htmx attributes.
void picker(Html& h, std::string_view id, std::string_view text, bool required, std::string_view placeholder,
            const std::vector<TradeMeLocationRow>& rows, std::string_view fetch, std::string_view target) {
  h.Markup("<div class=\"mt-4\">");
  label(h, id, text, required);
  h.Markup("<select").Attr("id", id).Attr("name", id).Attr("class", kField);
  if (required) h.Markup(" required");
  if (!fetch.empty()) {
    // The attributes must be written before the tag is closed below. Swapping innerHTML replaces
    // the target's options but keeps the select element, and so its id, name, required flag and
    // own htmx trigger.
    h.Attr("hx-get", fetch).Markup(" hx-trigger=\"change\"").Attr("hx-target", target);
    // Names the select itself, so choosing region 7 sends tm_region_id=7 with the request.
    h.Markup(" hx-swap=\"innerHTML\"").Attr("hx-include", "[name='" + std::string(id) + "']");
  }
  h.Markup(">");
  TradeMeOptions(h, placeholder, rows);
  h.Markup("</select></div>");
}

}  // namespace

// Writes bare options with no select around them, so the same output fits both a full page and a
// swap into an existing select. The placeholder's empty value is what lets a required select
// refuse submission until a real row is chosen.
void TradeMeOptions(Html& h, std::string_view placeholder, const std::vector<TradeMeLocationRow>& rows) {
  h.Markup("<option value=\"\">").Text(placeholder).Markup("</option>");
  for (const auto& r : rows)
    h.Markup("<option").Attr("value", std::to_string(r.ID)).Markup(">").Text(r.Name).Markup("</option>");
}

// Builds the whole page inside App's callback as one form that posts to the property's publish
// route. The inputs are prefilled from d, so a page shown again after a refusal can carry the
// values back.
void TradeMeNewPage(Html& h, const http::RequestContext& ctx, const TradeMeNewData& d) {
  const std::string title = T(ctx, "trademe.new_listing_title");
  const std::string summary = "/app/properties/" + d.PropertyID + "/summary";
  App(h, ctx, {.title = title, .active = "properties", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"mx-auto max-w-3xl\">");
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<a data-smart-back").URLAttr("href", summary).Attr("class", kLink).Markup(">&larr; ");
      h.Text(T(ctx, "trademe.back_to_property")).Markup("</a>");
    });
    h.Markup("<form method=\"post\"")
        .URLAttr("action", "/app/properties/" + d.PropertyID + "/trademe/publish")
        .Markup(">");
    CSRFField(h, ctx);

    h.Markup("<section").Attr("class", kSection).Markup("><h2 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(T(ctx, "trademe.form_section_location")).Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">");
    h.Text(d.Address).Markup("</p>");
    // The three pickers form a chain: region loads districts, district loads suburbs. Each target
    // selector must match the id of the next picker. Only regions come with the page; the other
    // two start with just their placeholder.
    picker(h, "tm_region_id", T(ctx, "trademe.suburb_region"), true, T(ctx, "trademe.select_region"), d.Regions,
           "/app/trademe-locations/districts", "#tm_district_id");
    // District is not marked required, yet it is the step that loads the suburbs, and a suburb is
    // required.
    picker(h, "tm_district_id", T(ctx, "trademe.suburb_district"), false, T(ctx, "trademe.select_district"), {},
           "/app/trademe-locations/suburbs", "#tm_suburb_id");
    picker(h, "tm_suburb_id", T(ctx, "trademe.suburb_suburb"), true, T(ctx, "trademe.select_suburb"), {}, "", "");
    h.Markup("</section>");

    h.Markup("<section").Attr("class", kSection).Markup("><h2 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(T(ctx, "trademe.form_section_details")).Markup("</h2>");
    h.Markup("<div class=\"mt-4\">");
    label(h, "tm_title", T(ctx, "trademe.listing_title_label"));
    h.Markup("<input type=\"text\" id=\"tm_title\" name=\"tm_title\" maxlength=\"50\"").Attr("class", kField);
    // The value is written only when there is one; otherwise the placeholder hint shows. The
    // browser stops typing at 50 characters.
    if (!d.Title.empty()) h.Attr("value", d.Title);
    h.Attr("placeholder", T(ctx, "trademe.listing_title_hint")).Markup("></div><div class=\"mt-4\">");
    label(h, "tm_rent", T(ctx, "trademe.listing_rent"), true);
    h.Markup("<input type=\"text\" inputmode=\"numeric\" id=\"tm_rent\" name=\"tm_rent\" required")
        .Attr("class", kField);
    // An unknown rent gives an empty value, which the required attribute makes the user fill in
    // before the form can be sent.
    h.Attr("value", d.WeeklyRent).Markup("></div><div class=\"mt-4\">");
    label(h, "tm_available", T(ctx, "trademe.listing_available"));
    h.Markup("<input type=\"date\" id=\"tm_available\" name=\"tm_available\"").Attr("class", kField);
    h.Attr("value", d.AvailableDate).Markup("></div><div class=\"mt-4\">");
    label(h, "tm_description", T(ctx, "trademe.listing_description"), true);
    h.Markup("<textarea id=\"tm_description\" name=\"tm_description\" rows=\"6\" required")
        .Attr("class", kField)
        .Markup(">");
    // A textarea has no value attribute, so the description is its escaped content.
    h.Text(d.Description).Markup("</textarea></div><div class=\"mt-4 flex flex-wrap gap-6\">");
    // Both tuples must have the same type, here two strings and a bool, for the braced list to
    // compile. An unticked box sends nothing, so a missing tm_pets means no and "1" means yes.
    for (auto [name, key, on] : {std::tuple{"tm_pets", "trademe.listing_pets", d.PetsOK},
                                 std::tuple{"tm_smoking", "trademe.listing_smoking", d.SmokersOK}}) {
      h.Markup(
          "<label class=\"inline-flex items-center gap-2 text-sm text-gray-800\"><input type=\"checkbox\" value=\"1\"");
      h.Attr("name", name);
      if (on) h.Markup(" checked");
      h.Markup(">").Text(T(ctx, key)).Markup("</label>");
    }
    h.Markup("</div></section>");

    h.Markup("<section").Attr("class", kSection).Markup("><h2 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(T(ctx, "trademe.photos_label")).Markup("</h2>");
    // Having no photos warns but does not block: the submit button below is written either way.
    if (d.PhotoCount > 0)
      h.Markup("<p class=\"mt-2 text-sm text-gray-700\">")
          .Text(TfCount(ctx, "trademe.photos_will_upload", static_cast<long>(d.PhotoCount)))
          .Markup("</p>");
    else
      h.Markup("<p class=\"mt-2 rounded-lg bg-amber-50 p-3 text-sm text-amber-900\">")
          .Text(T(ctx, "trademe.no_photos_warning"))
          .Markup("</p>");
    h.Markup("<p class=\"mt-2 text-sm text-gray-700\">")
        .Text(T(ctx, "trademe.apply_link_note"))
        .Markup("</p></section>");

    h.Markup(
        "<div class=\"mt-6 flex flex-wrap items-center gap-3\"><button type=\"submit\" class=\"px-4 py-2 rounded-lg bg-indigo-600 "
        "text-white hover:bg-indigo-700\">");
    h.Text(T(ctx, "trademe.publish_btn"))
        .Markup("</button><a")
        .URLAttr("href", summary)
        .Attr("class", kLink)
        .Markup(">");
    h.Text(T(ctx, "btn.cancel")).Markup("</a></div></form></div>");
  });
}

}  // namespace html
