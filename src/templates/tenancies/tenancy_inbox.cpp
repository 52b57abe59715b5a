// The tenancy inbox page.
#include "templates/tenancies/tenancy_inbox.h"

#include <fmt/format.h>

#include "jurisdiction/config.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

// Draws a tenancy's inbox: a reply form on top and below it the feed of events, or a notice when
// there are none. TenancyInboxPage takes the events in the order given and asks the small helpers
// for each one's badge colour, channel label, kind label and time text. Event times are all
// measured against the one Now in the page data, so rows drawn together agree. A channel not named
// here gets the indigo badge.
std::string channelClass(std::string_view channel) {
  if (channel == "system") return "bg-gray-100 text-gray-700";
  if (channel == "email_out") return "bg-purple-100 text-purple-800";
  return "bg-indigo-100 text-indigo-800";
}

// Unlike inboxKindLabel this has no fallback to the raw value, so a new channel needs its own
// "ll.inbox.channel." entry in the catalogue.
std::string channelLabel(const http::RequestContext& ctx, std::string_view channel) {
  return T(ctx, "ll.inbox.channel." + std::string(channel));
}

// T hands back the key itself when it finds no text, and the comparison relies on that. A kind "x"
// without an entry gives "ll.inbox.kind.x" back, and the reader sees plain "x".
std::string inboxKindLabel(const http::RequestContext& ctx, std::string_view kind) {
  std::string key = "ll.inbox.kind." + std::string(kind);
  std::string text = T(ctx, key);
  return text == key ? std::string(kind) : text;
}

std::string fmtInboxTime(std::chrono::system_clock::time_point t, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // Sunday comes first because weekday::c_encoding numbers the days from Sunday = 0.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto zone = jurisdiction::Zone::Named("Pacific/Auckland");
  const auto local = zone.ToLocal(t);
  // The day is taken from local time, not UTC: 13:30 UTC on Tuesday 4 March 2025 is 2:30 on
  // Wednesday in Auckland, so the event reads "Wed 2:30am".
  const auto day = floor<days>(local);
  // Elapsed time decides, 144 hours, not calendar days. With a longer limit an event a week old
  // would carry today's weekday name. A time later than now gives a negative age and so takes the
  // weekday form.
  if (now - t >= hours(24 * 6)) {
    year_month_day ymd{day};
    return fmt::format("{} {} {}", static_cast<unsigned>(ymd.day()), monthShortName(static_cast<unsigned>(ymd.month())),
                       static_cast<int>(ymd.year()));
  }
  // Seconds are dropped, not rounded, so 2:05:59 still reads 2:05.
  hh_mm_ss hms{floor<minutes>(local - day)};
  long h = hms.hours().count();
  const char* ampm = h < 12 ? "am" : "pm";
  // Hours 0 and 12 both leave remainder 0 and must read 12: 0:05 becomes 12:05am, 12:05 becomes
  // 12:05pm and 14:05 becomes 2:05pm.
  long h12 = h % 12 == 0 ? 12 : h % 12;
  return fmt::format("{} {}:{:02d}{}", kDays[weekday{day}.c_encoding()], h12, hms.minutes().count(), ampm);
}

// The reply form posts to the tenancy's own inbox/reply address and is drawn whether or not there
// are events, so a first message can be sent from an empty inbox.
void TenancyInboxPage(Html& h, const http::RequestContext& ctx, const TenancyInboxData& d) {
  const std::string title = T(ctx, "ll.inbox.title");
  App(h, ctx, {.title = title, .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-4\"><a")
        .Attr("href", "/app/tenancies/" + d.TenancyID)
        .Markup(" class=\"text-sm text-gray-500 hover:text-gray-800\">")
        .Text(T(ctx, "ll.inbox.back_to_tenancy"))
        .Markup("</a><div><h1 class=\"text-lg font-semibold text-gray-900\">")
        .Text(title)
        .Markup("</h1><p class=\"text-sm text-gray-700\">")
        .Text(d.PropertyAddress)
        .Markup("</p>");
    if (!d.TenantNames.empty()) h.Markup("<p class=\"text-sm text-gray-500\">").Text(d.TenantNames).Markup("</p>");
    h.Markup("</div><form method=\"POST\"")
        .Attr("action", "/app/tenancies/" + d.TenancyID + "/inbox/reply")
        .Markup(" class=\"bg-white rounded-lg border border-gray-200 p-4 space-y-2\">");
    // Has to stand between the form's tags, or the token would not be posted with the message.
    CSRFField(h, ctx);
    h.Markup("<label for=\"msg-body\" class=\"block text-sm font-semibold text-gray-700\">")
        .Text(T(ctx, "ll.inbox.reply_label"))
        .Markup("</label><textarea id=\"msg-body\" name=\"body\" rows=\"3\" required")
        .Attr("placeholder", T(ctx, "ll.inbox.reply_placeholder"))
        .Markup(
            " class=\"w-full rounded-lg border border-gray-300 px-3 py-2 text-sm\"></textarea><div "
            "class=\"flex justify-end\"><button type=\"submit\" class=\"px-4 py-2 bg-indigo-600 text-white "
            "text-sm font-medium rounded-lg hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.inbox.reply_btn"))
        .Markup("</button></div></form>");
    if (d.Events.empty()) {
      h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-8 text-center text-sm text-gray-500\">")
          .Text(T(ctx, "ll.inbox.empty"))
          .Markup("</div>");
    } else {
      h.Markup("<ol class=\"space-y-3\">");
      for (const auto& e : d.Events) {
        h.Markup("<li class=\"bg-white rounded-lg border border-gray-200 p-4 flex gap-3\"><span")
            .Attr("class", "shrink-0 self-start px-2 py-0.5 rounded-full text-xs font-medium uppercase " +
                               channelClass(e.Channel))
            .Markup(">")
            .Text(channelLabel(ctx, e.Channel))
            .Markup(
                "</span><div class=\"min-w-0 flex-1\"><div class=\"flex items-start justify-between gap-3\"><p "
                "class=\"font-semibold text-sm text-gray-900 break-words\">")
            .Text(e.Title)
            .Markup("</p><time class=\"shrink-0 text-xs text-gray-500\">")
            .Text(fmtInboxTime(e.OccurredAt, d.Now))
            .Markup("</time></div><p class=\"text-xs text-gray-500\">")
            .Text(inboxKindLabel(ctx, e.Kind))
            .Markup("</p>");
        // The pre-line class keeps the line breaks of the message, which HTML would otherwise fold
        // into spaces.
        if (!e.Body.empty())
          h.Markup("<p class=\"mt-1 text-sm text-gray-700 whitespace-pre-line\">").Text(e.Body).Markup("</p>");
        // The path arrives with the event instead of being built here, so it is written with
        // URLAttr; an event without one gets no link.
        if (!e.LinkPath.empty())
          h.Markup("<a")
              .URLAttr("href", e.LinkPath)
              .Markup(" class=\"mt-1 inline-block text-sm text-indigo-600\">")
              .Text(T(ctx, "ll.inbox.open"))
              .Markup(" →</a>");
        h.Markup("</div></li>");
      }
      h.Markup("</ol>");
    }
    h.Markup("<p class=\"text-center text-xs text-gray-600\">")
        .Text(T(ctx, "ll.inbox.footer_note"))
        .Markup("</p></div>");
  });
}

}  // namespace html
