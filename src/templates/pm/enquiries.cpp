// The enquiry pipeline page; every value escaped, the stage list submits through the house
// actions script and the delete form asks first.
#include "templates/pm/enquiries.h"

#include <cstdio>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws a manager's enquiry list: stage filter links with counts, then a card per lead with
// contact details, forms to move or delete it, and an income estimate when there is one.
// PMEnquiriesPage runs the page and hands its leads one by one to pmEnquiryCard, with the
// account's zone for the received time. kStages feeds both the filter links and the select in a
// card, so its order is the order on screen. Its words also serve as query values, posted values
// and endings of "pm.pipeline.stage." keys, so a new stage needs a text there too.
constexpr std::array<std::string_view, 5> kStages = {"new", "contacted", "viewing", "applied", "decided"};

// "29 Dec 01:34": the instant's wall-clock time in zone.
std::string dayMonTime(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  const auto local = zone.ToLocal(t);
  // Flooring to whole days gives local midnight; what is left over after it is the time of day, so
  // date and time come from the same local instant.
  auto days = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss<std::chrono::minutes> hms{std::chrono::floor<std::chrono::minutes>(local - days)};
  char out[32];
  // The std::string gives %s a terminated buffer, and that temporary lives until the call is done.
  // %02d keeps the leading zero, so 1 hour 34 minutes prints as 01:34.
  std::snprintf(out, sizeof out, "%u %s %02d:%02d", static_cast<unsigned>(ymd.day()),
                std::string(monthShortName(static_cast<unsigned>(ymd.month()))).c_str(),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()));
  return out;
}

}  // namespace

std::string pmStageChipClass(std::string_view stage, bool active) {
  // Tested first, so the selected chip is indigo whatever its stage.
  if (active) return "bg-indigo-600 text-white";
  if (stage == "contacted") return "bg-blue-100 text-blue-800 hover:bg-blue-200";
  if (stage == "viewing" || stage == "applied") return "bg-amber-100 text-amber-800 hover:bg-amber-200";
  if (stage == "decided") return "bg-green-100 text-green-800 hover:bg-green-200";
  // Reached by "new", by the empty stage of the "all" chip and by a stage not named above.
  return "bg-gray-100 text-gray-700 hover:bg-gray-200";
}

std::string leadReplyHref(std::string_view email) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "mailto:";
  // The bytes are read as unsigned: std::isalnum needs a non-negative value, and a signed byte
  // above 127 would give a negative index into kHex.
  for (unsigned char c : email) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '@') {
      out += static_cast<char>(c);
    } else {
      // The high four bits give the first hex digit and the low four the second: '+' is 0x2B, so
      // it becomes %2B. A '?' in the address becomes %3F and can't start the subject part early.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // The subject is already percent-encoded, so it is added after the loop; passing it through
  // would encode its % signs again.
  return out + "?subject=Re%3A%20your%20TallowBrook%20enquiry";
}

// Draws one lead from top to bottom: contact, pills, message, actions, income strip. Markup takes
// only fixed text here; the lead's values go through Text, Attr or URLAttr, and a new field should
// do the same.
void pmEnquiryCard(Html& h, const http::RequestContext& ctx, const PMLeadRow& l, const jurisdiction::Zone& zone) {
  h.Markup("<article class=\"bg-white rounded-xl border border-gray-200 overflow-hidden\"><div class=\"p-5\">");
  h.Markup("<div class=\"flex items-start justify-between mb-2\"><div><h2 class=\"font-semibold text-gray-900\">")
      .Text(l.Name);
  h.Markup("</h2><p class=\"text-xs text-gray-700\"><a class=\"text-indigo-700 hover:underline\"")
      .URLAttr("href", "mailto:" + l.Email);
  h.Markup(">").Text(l.Email).Markup("</a>");
  // The separating dot belongs to this branch, so a lead without a phone shows the address alone.
  if (!l.Phone.empty()) {
    h.Markup(" · <a class=\"text-gray-700 hover:text-indigo-700\"")
        .URLAttr("href", "tel:" + l.Phone)
        .Markup(">")
        .Text(l.Phone)
        .Markup("</a>");
  }
  h.Markup("</p>");
  if (l.Source == "public_profile") {
    h.Markup("<p class=\"text-xs text-indigo-700 mt-0.5\">").Text(T(ctx, "pm.enquiries.via_profile"));
    // Without a slug the line still says where the lead came from, but has no link to the profile.
    if (!l.SourceSlug.empty())
      h.Markup(" <a class=\"underline hover:text-indigo-800\" target=\"_blank\" rel=\"noopener\"")
          .URLAttr("href", "/property-managers/" + l.SourceSlug)
          .Markup(">")
          .Text(T(ctx, "pm.enquiries.view_profile"))
          .Markup("</a>");
    h.Markup("</p>");
  }
  h.Markup("</div><p class=\"text-xs text-gray-700 shrink-0 ml-3\">")
      .Text(dayMonTime(l.CreatedAt, zone))
      .Markup("</p></div>");
  h.Markup("<div class=\"flex flex-wrap gap-2 text-xs text-gray-700 mb-3\">");
  auto pill = [&](const std::string& t) {
    h.Markup("<span class=\"px-2 py-0.5 bg-gray-100 rounded-full\">").Text(t).Markup("</span>");
  };
  if (!l.Suburb.empty()) pill(l.Suburb);
  // The test is for presence, not size, so a stored 0 would show as $0. Integer division drops the
  // cents: 65050 gives $650.
  if (l.RentSoughtCents) pill("$" + std::to_string(*l.RentSoughtCents / 100) + T(ctx, "ll.mr.per_wk"));
  // For this source MoveInDate stands in as the day asked for when PreferredViewing is empty,
  // under the viewing label; for other sources the same field is labelled as a move-in date.
  if (l.Source == "listing_booking") {
    // A viewing request: the day (and time) asked for, in the property's own zone.
    if (!l.PreferredViewing.empty()) pill(T(ctx, "pm.enquiries.preferred_viewing") + ": " + l.PreferredViewing);
    else if (!l.MoveInDate.empty()) pill(T(ctx, "pm.enquiries.preferred_viewing") + ": " + l.MoveInDate);
  } else if (!l.MoveInDate.empty()) {
    pill(T(ctx, "pm.enquiries.move_in") + ": " + l.MoveInDate);
  }
  h.Markup("</div>");
  // whitespace-pre-line keeps the sender's line breaks, which HTML would otherwise fold into
  // spaces.
  if (!l.Message.empty())
    h.Markup(
         "<p class=\"text-sm text-gray-700 whitespace-pre-line bg-gray-50 rounded-lg p-3 border border-gray-100 mb-3\">")
        .Text(l.Message)
        .Markup("</p>");
  h.Markup(
      "<div class=\"flex flex-wrap gap-3 items-center\"><a class=\"text-xs text-indigo-700 hover:text-indigo-800 font-medium\"");
  h.URLAttr("href", leadReplyHref(l.Email)).Markup(">").Text(T(ctx, "pm.enquiries.reply")).Markup("</a>");
  // A viewing request goes into the diary from here: the form filled from the enquiry.
  if (l.Source == "listing_booking" && !l.PropertyID.empty() && routeExists(ctx, "/app/pm/viewings/new"))
    h.Markup("<a class=\"text-xs text-indigo-700 hover:text-indigo-800 font-medium\"")
        .URLAttr("href", "/app/pm/viewings/new?enquiry=" + l.ID)
        .Markup(">")
        .Text(T(ctx, "pm.enquiries.book_viewing"))
        .Markup("</a>");
  // The page holds many cards, so the lead's ID is part of the element id; otherwise a label could
  // point at another card's select.
  const std::string selectID = "stage-" + l.ID;
  // This form has no submit button: changing the select sends it, through the script that handles
  // data-change.
  h.Markup("<form method=\"post\" class=\"inline-flex items-center gap-1\"")
      .URLAttr("action", "/app/pm/enquiries/" + l.ID + "/stage")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<label class=\"text-xs text-gray-700\"")
      .Attr("for", selectID)
      .Markup(">")
      .Text(T(ctx, "pm.pipeline.stage_label"));
  h.Markup(
       "</label><select name=\"stage\" data-change=\"submit-on-change\" "
       "class=\"text-xs rounded-lg border border-gray-300 py-1 pl-2 pr-6 text-gray-700\"")
      .Attr("id", selectID)
      .Markup(">");
  for (auto s : kStages) {
    h.Markup("<option").Attr("value", s);
    // A stage that is not in kStages marks no option, and the browser then shows the first one.
    if (s == l.Stage) h.Markup(" selected");
    h.Markup(">").Text(T(ctx, "pm.pipeline.stage." + std::string(s))).Markup("</option>");
  }
  // HTML forms can't nest, so deleting has a form of its own, with its own CSRF field, beside the
  // stage form.
  h.Markup("</select></form><form method=\"post\" class=\"inline-flex\"")
      .URLAttr("action", "/app/pm/enquiries/" + l.ID + "/delete");
  h.Attr("data-confirm", T(ctx, "pm.enquiries.delete_confirm")).Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\" class=\"text-xs text-gray-700 hover:text-red-700\">")
      .Text(T(ctx, "pm.enquiries.delete"));
  // Closes the action row and the padded body, so that the income strip below reaches the card's
  // edges.
  h.Markup("</button></form></div></div>");
  // The strip is left out when there is no estimate. Cents are dropped here too: 312050 shows as
  // ~$3120 / year.
  if (l.EstimatedAnnualCents) {
    h.Markup(
        "<div class=\"bg-amber-50 border-t border-amber-200 px-5 py-3\"><div class=\"flex items-start justify-between gap-3\"><div>");
    h.Markup("<p class=\"text-xs font-semibold uppercase tracking-wider text-amber-800 mb-0.5\">")
        .Text(T(ctx, "pm.enquiries.potential_income"));
    h.Markup("</p><p class=\"text-xl font-bold text-amber-900\">~$")
        .Text(std::to_string(*l.EstimatedAnnualCents / 100))
        .Markup(" / year</p></div>");
    h.Markup("<p class=\"text-right text-xs text-amber-800 font-medium\">")
        .Text(T(ctx, "pm.enquiries.net_gst_excl"))
        .Markup("</p></div>");
    h.Markup("<p class=\"text-xs text-amber-800 mt-2\">")
        .Text(T(ctx, "pm.enquiries.potential_breakdown"))
        .Markup("</p></div>");
  }
  h.Markup("</article>");
}

void PMEnquiriesPage(Html& h, const http::RequestContext& ctx, const PMEnquiriesData& d) {
  App(h, ctx, {.title = T(ctx, "pm.enquiries.title"), .active = "pm-enquiries", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.enquiries.title"));
    h.Markup("<p class=\"mb-4 text-sm text-gray-700\">").Text(T(ctx, "pm.enquiries.subtitle")).Markup("</p>");
    // An active filter keeps the links on screen even when no counts came, so there is a way back
    // to the full list.
    if (!d.StageCounts.empty() || !d.ActiveStage.empty()) {
      const std::string chip = "px-3 py-1.5 rounded-full text-xs font-medium transition-colors ";
      h.Markup("<nav class=\"mb-4 flex flex-wrap gap-2\"")
          .Attr("aria-label", T(ctx, "pm.pipeline.stage_label"))
          .Markup(">");
      h.Markup("<a href=\"/app/pm/enquiries\"")
          .Attr("class", chip + pmStageChipClass("", d.ActiveStage.empty()))
          .Markup(">");
      h.Text(T(ctx, "pm.pipeline.all")).Markup("</a>");
      for (auto s : kStages) {
        // The map is const and may lack a stage; a missing one counts as 0 and its chip stays in
        // place.
        auto it = d.StageCounts.find(std::string(s));
        long long n = it == d.StageCounts.end() ? 0 : it->second;
        // The stage words are plain lower-case letters, so they can join the query without
        // encoding.
        h.Markup("<a").URLAttr("href", "/app/pm/enquiries?stage=" + std::string(s));
        h.Attr("class", chip + pmStageChipClass(s, d.ActiveStage == s)).Markup(">");
        h.Text(T(ctx, "pm.pipeline.stage." + std::string(s)) + " (" + std::to_string(n) + ")").Markup("</a>");
      }
      h.Markup("</nav>");
    }
    if (d.Leads.empty()) {
      h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-8 text-center\"><p class=\"font-semibold\">");
      h.Text(T(ctx, "pm.enquiries.empty"))
          .Markup("</p><p class=\"mt-1 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.enquiries.empty_desc"));
      h.Markup("</p>");
      // The route is checked by its path alone; the tab is added in the link.
      if (routeExists(ctx, "/app/settings"))
        h.Markup(
             "<a href=\"/app/settings?tab=directory\" class=\"mt-4 inline-block rounded-lg bg-indigo-600 px-4 py-2 text-white\">")
            .Text(T(ctx, "pm.enquiries.empty_cta"))
            .Markup("</a>");
      h.Markup("<p class=\"mt-2 text-xs text-gray-700\">").Text(T(ctx, "pm.enquiries.empty_free")).Markup("</p></div>");
      // Leaves the content callback only, skipping the card list.
      return;
    }
    h.Markup("<div class=\"space-y-4 max-w-3xl\">");
    for (const auto& l : d.Leads) pmEnquiryCard(h, ctx, l, d.Zone);
    h.Markup("</div>");
  });
}

}  // namespace html
