/*
 * Draws the board where users ask for features, filter the list and vote. FeedbackPage lays out a
 * hidden request form, a GET filter bar and a card of entries from one FeedbackPageData, and hands
 * each entry to item, which adds the vote form and the moderation badge. The filter state lives in
 * the URL: boardLink writes the same q, status and mine parameters that the filter form submits,
 * so links and form agree. Small helpers turn a stored status and time into label, colour and age;
 * changes go back to the server through the two posted forms.
 */
#include "templates/public/feedback.h"

#include <fmt/format.h>

#include "http/url.h"
#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Filter options in the order the select shows them. A status added here also needs a branch in
// feedbackStatusColor and a "feedback.status." entry, or it gets the default grey and its raw
// name.
const char* const kStatuses[] = {"open", "planned", "in_progress", "shipped"};

// Empty filters are left out of the address: q "bond", status "" and mine true give
// /app/feedback?q=bond&mine=1, and with nothing set the bare path comes back. Values are
// query-escaped, so an & in a search stays part of q.
std::string boardLink(const std::string& q, const std::string& status, bool mine) {
  std::string qs;
  auto add = [&](const char* k, const std::string& v) {
    qs += qs.empty() ? "?" : "&";
    qs += k;
    qs += "=";
    qs += http::QueryEscape(v);
  };
  if (!q.empty()) add("q", q);
  if (!status.empty()) add("status", status);
  if (mine) add("mine", "1");
  return "/app/feedback" + qs;
}

void item(Html& h, const http::RequestContext& ctx, const FeedbackItem& it, std::chrono::system_clock::time_point now) {
  h.Markup("<div class=\"flex gap-4 py-4\"").Attr("id", "fr-" + it.ID).Markup(">");
  h.Markup("<form method=\"post\"").Attr("action", "/app/feedback/" + it.ID + "/vote").Markup(">");
  CSRFField(h, ctx);
  // The form posts to the same path with or without an existing vote; the tooltip, colours and
  // aria-pressed tell the two states apart, and the form itself sends no "add" or "remove".
  const std::string tip = T(ctx, it.Voted ? "feedback.vote_remove" : "feedback.vote_for");
  // The class attribute and the button tag both stay open here: the colours complete the class,
  // the lone quote ends it, and the Attr calls must come before the ">" that starts the icon.
  h.Markup("<button type=\"submit\" class=\"flex flex-col items-center w-12 py-1 rounded-lg border ")
      .Text(it.Voted ? "border-indigo-300 bg-indigo-50 text-indigo-600"
                     : "border-gray-200 bg-white text-gray-500 hover:border-indigo-300 hover:text-indigo-600")
      .Markup("\"")
      .Attr("title", tip)
      .Attr("aria-label", tip + " (" + std::to_string(it.VoteCount) + ")")
      .Attr("aria-pressed", it.Voted ? "true" : "false")
      .Markup(
          "><svg aria-hidden=\"true\" class=\"w-4 h-4\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\">"
          "<path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M5 15l7-7 7 7\"/></svg>"
          "<span class=\"text-sm font-semibold\">")
      .Text(std::to_string(it.VoteCount))
      .Markup(
          "</span></button></form><div class=\"flex-1 min-w-0\"><div class=\"flex flex-wrap items-center gap-2\">"
          "<h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(it.Title)
      .Markup("</h2><span class=\"inline-flex px-2 py-0.5 rounded text-xs font-medium ")
      .Text(feedbackStatusColor(it.Status))
      .Markup("\">")
      .Text(feedbackStatusLabel(ctx, it.Status))
      .Markup("</span>");
  // Both conditions count: a hidden entry that is not the reader's own gets no badge.
  if (it.IsMine && !it.Visible)
    h.Markup(
         "<span class=\"feedback-awaiting inline-flex px-2 py-0.5 rounded text-xs font-medium bg-amber-100 "
         "text-amber-800\">")
        .Text(T(ctx, "feedback.awaiting_review"))
        .Markup("</span>");
  h.Markup("</div>");
  if (!it.Description.empty())
    h.Markup("<p class=\"mt-1 text-sm text-gray-700 whitespace-pre-line\">").Text(it.Description).Markup("</p>");
  if (!it.AdminResponse.empty())
    h.Markup("<div class=\"mt-2 border-l-4 border-indigo-400 pl-3 text-sm text-gray-700\">")
        .Text(it.AdminResponse)
        .Markup("</div>");
  h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(feedbackTimeAgoI18n(ctx, it.CreatedAt, now));
  h.Markup("</p></div></div>");
}

}  // namespace

std::string feedbackStatusLabel(const http::RequestContext& ctx, const std::string& status) {
  // T gives back the key when no catalogue has it, and that is how a missing label is noticed:
  // "archived" looks up feedback.status.archived, gets the same text back and shows as "archived".
  const std::string key = "feedback.status." + status;
  std::string label = T(ctx, key);
  return label == key ? status : label;
}

std::string feedbackStatusColor(const std::string& status) {
  if (status == "open") return "bg-blue-100 text-blue-700";
  if (status == "planned") return "bg-purple-100 text-purple-700";
  if (status == "in_progress") return "bg-yellow-100 text-yellow-800";
  if (status == "shipped") return "bg-green-100 text-green-700";
  if (status == "declined") return "bg-gray-100 text-gray-500";
  return "bg-gray-100 text-gray-600";
}

std::string feedbackTimeAgoI18n(const http::RequestContext& ctx, std::chrono::system_clock::time_point created,
                                std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // Ages are cut down, not rounded: 59 minutes 59 seconds is 59 minutes, 90 minutes is 1 hour, 47
  // hours is 1 day. The tests run from short to long, so each relies on the earlier ones having
  // failed; created is taken to lie no later than now.
  const auto d = now - created;
  if (d < hours(1)) return Tf(ctx, "notif.minutes_ago", static_cast<long>(duration_cast<minutes>(d).count()));
  if (d < hours(24)) return Tf(ctx, "notif.hours_ago", static_cast<long>(duration_cast<hours>(d).count()));
  // 2592000 seconds are 30 days, so 719 hours give 719 / 24 = 29 and 720 hours fall through to the
  // date.
  if (d < seconds(2592000)) return Tf(ctx, "notif.days_ago", static_cast<long>(duration_cast<hours>(d).count() / 24));
  // The date in the account's zone.
  const year_month_day ymd{floor<days>(jurisdiction::FromContext(ctx).Location().ToLocal(created))};
  return fmt::format("{} {} {}", unsigned(ymd.day()), monthShortName(unsigned(ymd.month())), int(ymd.year()));
}

void FeedbackPage(Html& h, const http::RequestContext& ctx, const FeedbackPageData& d) {
  App(h, ctx, {.title = T(ctx, "feedback.title"), .active = "feedback", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "feedback.title"), [&](Html& h) {
      h.Markup(
           "<button type=\"button\" data-action=\"toggle-hidden\" data-target=\"new-request\" class=\"px-4 py-2 "
           "text-sm font-medium rounded-lg bg-indigo-600 text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "feedback.submit_request"))
          .Markup("</button>");
    });
    // The id is the data-target of both the header button and the form's Cancel button; renaming
    // it here alone would leave both without a target.
    h.Markup("<div id=\"new-request\" class=\"hidden mb-6\">");
    Card(h, [&](Html& h) {
      h.Markup("<h2 class=\"text-lg font-semibold text-gray-900 mb-3\">").Text(T(ctx, "feedback.submit_heading"));
      h.Markup("</h2><div class=\"mb-4 rounded-lg bg-blue-50 border border-blue-200 p-3 text-sm text-blue-900\">")
          .Text(T(ctx, "feedback.submit_instructions"))
          .Markup("</div><form method=\"post\" action=\"/app/feedback\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      FormGroup(h, "title", T(ctx, "feedback.field_title"), [&](Html& h) {
        h.Markup(
             "<input type=\"text\" id=\"title\" name=\"title\" required maxlength=\"200\" class=\"w-full rounded-md "
             "border border-gray-300 px-3 py-2\"")
            .Attr("placeholder", T(ctx, "feedback.field_title_ph"))
            .Markup(">");
      });
      FormGroup(h, "description", T(ctx, "feedback.field_details"), [&](Html& h) {
        h.Markup(
             "<textarea id=\"description\" name=\"description\" rows=\"3\" maxlength=\"2000\" class=\"w-full "
             "rounded-md border border-gray-300 px-3 py-2\"")
            .Attr("placeholder", T(ctx, "feedback.field_details_ph"))
            .Markup("></textarea>");
      });
      h.Markup(
           "<div class=\"flex gap-2\"><button type=\"submit\" class=\"px-4 py-2 text-sm font-medium rounded-lg "
           "bg-indigo-600 text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "feedback.btn_submit"))
          .Markup(
              "</button><button type=\"button\" data-action=\"toggle-hidden\" data-target=\"new-request\" "
              "class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white text-gray-700\">")
          .Text(T(ctx, "feedback.btn_cancel"))
          .Markup("</button></div></form>");
    });
    h.Markup("</div>");

    // Filter bar.
    h.Markup(
         "<form method=\"get\" action=\"/app/feedback\" role=\"search\" class=\"flex flex-wrap items-center gap-2 "
         "mb-4\"><input type=\"search\" name=\"q\" class=\"flex-1 min-w-[10rem] rounded-md border border-gray-300 "
         "px-3 py-2 text-sm\"")
        .Attr("value", d.Search)
        .Attr("placeholder", T(ctx, "feedback.search_ph"))
        .Attr("aria-label", T(ctx, "feedback.search_ph"))
        .Markup(
            "><select name=\"status\" data-change=\"submit-on-change\" class=\"rounded-md border border-gray-300 "
            "px-2 py-2 text-sm\"")
        .Attr("aria-label", T(ctx, "feedback.all_statuses"))
        .Markup("><option value=\"all\"")
        .Markup(d.StatusFilter.empty() || d.StatusFilter == "all" ? " selected" : "")
        .Markup(">")
        .Text(T(ctx, "feedback.all_statuses"))
        .Markup("</option>");
    // Compares text, since StatusFilter is a std::string. A filter that matches no entry leaves no
    // option selected, and the browser then shows the first one, all statuses.
    for (const char* s : kStatuses)
      h.Markup("<option")
          .Attr("value", s)
          .Markup(d.StatusFilter == s ? " selected>" : ">")
          .Text(feedbackStatusLabel(ctx, s))
          .Markup("</option>");
    h.Markup("</select>");
    // The hidden field keeps the own-requests view when the search form is submitted, because a
    // GET form replaces the whole query string. The link points at the opposite view with search
    // and status kept; its tag is left open for the shared ">" below.
    if (d.ShowMine) {
      h.Markup(
           "<input type=\"hidden\" name=\"mine\" value=\"1\"><a class=\"px-3 py-2 text-sm rounded-md bg-indigo-50 "
           "text-indigo-700 font-medium\" aria-current=\"true\"")
          .Attr("href", boardLink(d.Search, d.StatusFilter, false));
    } else {
      h.Markup("<a class=\"px-3 py-2 text-sm rounded-md text-gray-700 hover:bg-gray-100\"")
          .Attr("href", boardLink(d.Search, d.StatusFilter, true));
    }
    h.Markup(">").Text(T(ctx, "feedback.my_requests")).Markup("</a>");
    h.Markup(
         "<button type=\"submit\" class=\"px-3 py-2 text-sm rounded-md border border-gray-300 bg-white "
         "text-gray-700\">")
        .Text(T(ctx, "feedback.btn_search"))
        .Markup("</button>");
    // The own-requests view alone does not bring up this link, as the toggle beside it already
    // switches that view off. "all" counts as no filter.
    if (!d.Search.empty() || (!d.StatusFilter.empty() && d.StatusFilter != "all"))
      h.Markup("<a href=\"/app/feedback\" class=\"px-3 py-2 text-sm text-gray-700 underline\">")
          .Text(T(ctx, "feedback.btn_clear"))
          .Markup("</a>");
    h.Markup("</form>");

    Card(h, [&](Html& h) {
      if (d.Items.empty()) {
        h.Markup("<p class=\"py-8 text-center text-sm text-gray-600\">")
            .Text(T(ctx, !d.Search.empty() || d.ShowMine ? "feedback.no_match" : "feedback.no_requests"))
            .Markup("</p>");
        return;
      }
      h.Markup("<div class=\"divide-y divide-gray-100\">");
      // Every entry is measured against the one d.Now, so the ages on a page agree.
      for (const auto& it : d.Items) item(h, ctx, it, d.Now);
      h.Markup("</div>");
    });
    h.Markup("<p class=\"mt-3 text-center text-xs text-gray-600\">").Text(T(ctx, "feedback.vote_anon")).Markup("</p>");
  });
}

}  // namespace html
