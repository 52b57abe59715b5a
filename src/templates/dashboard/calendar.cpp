// The calendar page.
#include "templates/dashboard/calendar.h"

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

// Writes the calendar as a list: a heading, a bar with the period and its neighbours, then the
// events or a message, and links onward at the foot. The small functions turn an event's kind and
// days left into a colour or a label, and CalendarPage calls them for each row. Periods, counts
// and addresses arrive ready made in the page data; nothing is queried or worked out from dates
// here. An empty address for a neighbouring period, or for a link at the foot, means that there is
// nowhere to go.
std::string calendarEventDot(std::string_view kind) {
  if (kind == "inspection") return "bg-teal-400";
  if (kind == "tenancy_end") return "bg-amber-400";
  return "bg-indigo-400";
}

// Falls back to the reminder label as calendarEventDot falls back to its colour, so a new kind
// needs a branch in both.
std::string calendarKindLabel(const http::RequestContext& ctx, std::string_view kind) {
  if (kind == "inspection") return T(ctx, "ll.calendar.kind_inspection");
  if (kind == "tenancy_end") return T(ctx, "ll.calendar.kind_tenancy_end");
  return T(ctx, "ll.calendar.kind_reminder");
}

// The two ends are tested first and amber is what remains: 3 is red, 4 and 7 are amber, 8 is grey.
std::string calendarUrgencyClass(int days) {
  if (days <= 3) return "text-red-600";
  // One shade darker than the usual grey and amber, so the small label stays readable (WCAG AA).
  if (days > 7) return "text-gray-500";
  return "text-amber-700";
}

// Today and tomorrow have their own wording; 5 is passed as the number in the "in n days" text.
std::string calendarDaysLabel(const http::RequestContext& ctx, int days) {
  if (days == 0) return T(ctx, "ll.calendar.today");
  if (days == 1) return T(ctx, "ll.calendar.tomorrow");
  return Tf(ctx, "ll.calendar.in_n_days", days);
}

void CalendarPage(Html& h, const http::RequestContext& ctx, const CalendarPageData& d) {
  const std::string title = T(ctx, "ll.calendar.title");
  App(h, ctx, {.title = title, .active = "calendar"}, [&](Html& h) {
    h.Markup(
        "<div class=\"max-w-3xl mx-auto\"><div class=\"flex items-baseline justify-between mb-6\">"
        "<h1 class=\"text-lg font-semibold text-gray-900\">");
    h.Text(title)
        .Markup("</h1><p class=\"text-sm text-gray-500\">")
        .Text(T(ctx, "ll.calendar.subtitle"))
        .Markup("</p></div>");
    // Writes one link below the list or the message; key is a catalogue key, not a finished text.
    const auto more = [&](std::string_view href, const char* key) {
      h.Markup("<p class=\"mt-4 text-sm\"><a").Attr("href", href);
      h.Markup(" class=\"text-indigo-700 hover:underline\">").Text(T(ctx, key)).Markup("</a></p>");
    };
    // The period shown, its count, and the links to the periods either side (plain links).
    const std::string periodLabel = Tf(ctx, "ll.calendar.period", d.FromDisplay, d.ToDisplay);
    h.Markup("<nav id=\"calendar-periods\" class=\"flex flex-wrap items-center justify-between gap-2 mb-4\"");
    h.Attr("aria-label", T(ctx, "ll.calendar.periods")).Markup(">");
    // Without an address the label stays as grey text, so the bar keeps its three parts at the
    // first and last period.
    const auto periodLink = [&](const std::string& href, const char* key, const char* rel) {
      if (href.empty()) {
        h.Markup("<span class=\"px-3 py-1.5 text-sm text-gray-500\" aria-disabled=\"true\">")
            .Text(T(ctx, key))
            .Markup("</span>");
        return;
      }
      h.Markup("<a").Attr("href", href).Attr("rel", rel);
      h.Markup(
           " class=\"px-3 py-1.5 text-sm rounded-md border border-gray-300 bg-white text-indigo-700 hover:bg-gray-50 "
           "focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-500\">")
          .Text(T(ctx, key))
          .Markup("</a>");
    };
    periodLink(d.EarlierPeriodURL, "ll.calendar.earlier_period", "prev");
    h.Markup("<p class=\"text-sm text-gray-700 text-center\" aria-live=\"polite\"><span class=\"font-medium\">");
    h.Text(periodLabel).Markup("</span> <span id=\"calendar-count\" class=\"text-gray-500\">");
    // Count covers the whole period, so it can exceed the number of rows on this page. Zero takes
    // the plural text.
    h.Text(Tf(ctx, d.Count == 1 ? "ll.calendar.one_event" : "ll.calendar.n_events", static_cast<int>(d.Count)));
    h.Markup("</span></p>");
    periodLink(d.LaterPeriodURL, "ll.calendar.later_period", "next");
    h.Markup("</nav>");
    if (d.Events.empty()) {
      h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-8 text-center text-sm text-gray-500\">");
      // The general message needs all three conditions, since otherwise events may exist on
      // another page or in another period. In those cases the text names only the dates shown.
      if (d.FirstPeriod && d.NothingLater && !d.Continued) h.Text(T(ctx, "ll.calendar.empty"));
      else h.Text(Tf(ctx, "ll.calendar.empty_period", d.FromDisplay, d.ToDisplay));
      h.Markup("</div>");
      if (!d.FirstPeriod || d.Continued) more("/app/calendar", "ll.calendar.first_page");
      // Closes the outer container here because the return skips the closing tag at the end.
      h.Markup("</div>");
      return;
    }
    h.Markup("<ul class=\"space-y-2\">");
    for (const auto& e : d.Events) {
      h.Markup("<li><a").Attr("href", e.LinkURL);
      // The class attribute stays open at the end of this text, and calendarEventDot supplies its
      // last class.
      h.Markup(
           " class=\"flex items-center gap-3 bg-white rounded-lg border border-gray-200 px-4 py-3 hover:border-indigo-300 "
           "focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-500\"><span class=\"w-2.5 h-2.5 "
           "rounded-full flex-shrink-0 ")
          .Markup(calendarEventDot(e.Kind))
          .Markup(
              "\" aria-hidden=\"true\"></span><span class=\"min-w-0 flex-1\"><span class=\"block text-sm "
              "font-medium text-gray-900 truncate\">");
      h.Text(e.Label)
          .Markup("</span><span class=\"block text-xs text-gray-500\">")
          .Text(calendarKindLabel(ctx, e.Kind));
      h.Markup("</span></span><span class=\"text-right flex-shrink-0\"><span class=\"block text-sm text-gray-700\">");
      h.Text(e.DisplayDate)
          .Markup("</span><span class=\"block text-xs font-medium ")
          .Markup(calendarUrgencyClass(e.DaysUntil));
      h.Markup("\">").Text(calendarDaysLabel(ctx, e.DaysUntil)).Markup("</span></span></a></li>");
    }
    h.Markup("</ul>");
    // Up to three links can follow. The second page of the first period has Continued set, so it
    // offers both the period's start and the calendar's first page, plus the next page if there is
    // one.
    if (!d.LaterURL.empty()) more(d.LaterURL, "ll.calendar.later");
    if (d.Continued && !d.PeriodURL.empty()) more(d.PeriodURL, "ll.calendar.period_start");
    if (d.Continued || !d.FirstPeriod) more("/app/calendar", "ll.calendar.first_page");
    h.Markup("</div>");
  });
}

}  // namespace html
