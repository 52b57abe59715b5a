// The tenancy timeline page.
#include "templates/tenancies/timeline.h"

#include "rent/periods.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// Draws the timeline page of a tenancy: a summary strip, then one dated card per event along a
// vertical line. An event's category picks its card colours, dot colour and label, while its date,
// compared with the page's Today, decides whether the card is dashed or ringed. Events appear in
// the order they are given. Unknown categories and tenancy types still get a neutral colour or
// their own raw name.
struct Hue {
  std::string_view category, card, dot;
};
// One row per category keeps card and dot in the same hue. The category strings must match those
// the events carry, and a new one also wants a "timeline.cat_" text.
constexpr Hue kHues[] = {
    {"tenancy", "bg-indigo-50 text-indigo-900 border-indigo-300", "bg-indigo-500"},
    {"rent", "bg-emerald-50 text-emerald-900 border-emerald-300", "bg-emerald-500"},
    {"reminder", "bg-amber-50 text-amber-900 border-amber-300", "bg-amber-500"},
    {"reminder-done", "bg-gray-50 text-gray-600 border-gray-200", "bg-gray-300"},
    {"checklist", "bg-blue-50 text-blue-900 border-blue-300", "bg-blue-500"},
    {"end", "bg-rose-50 text-rose-900 border-rose-300", "bg-rose-500"},
    {"tribunal", "bg-red-50 text-red-900 border-red-300", "bg-red-600"},
    {"inspection", "bg-teal-50 text-teal-900 border-teal-300", "bg-teal-500"},
    {"calculated", "bg-purple-50 text-purple-900 border-purple-300", "bg-purple-500"},
};

}  // namespace

// Both dates must parse; if either does not, the answer is false here and in timelineIsToday, so
// such an event is drawn plain. The comparison is strict, so today itself is not past.
bool timelineIsPast(std::string_view date, std::string_view today) {
  auto d = rent::ParseDate(date), t = rent::ParseDate(today);
  return d && t && *d < *t;
}

bool timelineIsToday(std::string_view date, std::string_view today) {
  auto d = rent::ParseDate(date), t = rent::ParseDate(today);
  return d && t && *d == *t;
}

// Returns the classes without surrounding blanks, so the caller has to supply the space before
// them.
std::string timelineCategoryColor(std::string_view category) {
  for (const auto& h : kHues)
    if (h.category == category) return std::string(h.card);
  return "bg-gray-50 text-gray-700 border-gray-300";
}

std::string timelineDotColor(std::string_view category) {
  for (const auto& h : kHues)
    if (h.category == category) return std::string(h.dot);
  return "bg-gray-300";
}

// The category with a hyphen is mapped by hand to a key with an underscore; others are appended as
// they are. T returning the key unchanged means there is no text, and the category itself is
// shown.
std::string timelineCategoryLabelI18n(const http::RequestContext& ctx, std::string_view category) {
  std::string key =
      category == "reminder-done" ? "timeline.cat_reminder_done" : "timeline.cat_" + std::string(category);
  std::string text = T(ctx, key);
  return text == key ? std::string(category) : text;
}

// A type other than these two is shown as stored, so an empty type gives an empty label.
std::string tenancyTypeLabel(const http::RequestContext& ctx, std::string_view type) {
  if (type == "fixed") return T(ctx, "ll.tenancies.type_fixed");
  if (type == "periodic") return T(ctx, "ll.tenancies.type_periodic");
  return std::string(type);
}

void TimelinePage(Html& h, const http::RequestContext& ctx, const TimelineData& d) {
  App(h, ctx, {.title = T(ctx, "timeline.title"), .active = "tenancies"}, [&](Html& h) {
    h.Markup("<div id=\"tenancy-detail\"><div class=\"tenancy-detail-header\">");
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames);
    h.Markup(" ");
    TenancyTabBar(h, ctx, d.TenancyID, "timeline", false);
    h.Markup("</div><div class=\"tenancy-detail-content space-y-4\">");
    // Takes a catalogue key for the label but finished text for the value. The value is a view
    // read before the call returns, so passing a temporary such as the std::to_string result
    // works.
    auto pair = [&](std::string_view labelKey, std::string_view value) {
      h.Markup("<span><span class=\"text-gray-500\">")
          .Text(T(ctx, labelKey))
          .Markup(
              "</span> <span "
              "class=\"font-medium\">");
      h.Text(value).Markup("</span></span>");
    };
    h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-4 flex flex-wrap gap-x-6 gap-y-2 text-sm\">");
    pair("timeline.start", fmtDate(d.StartDate));
    // A tenancy without an end date gets no end entry at all, not an empty one.
    if (d.EndDate) pair("timeline.end", fmtDate(*d.EndDate));
    pair("timeline.type", tenancyTypeLabel(ctx, d.TenancyType));
    pair("timeline.events", std::to_string(d.Events.size()));
    h.Markup("</div>");
    if (d.Events.empty()) {
      h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-8 text-center text-sm text-gray-500\">")
          .Text(T(ctx, "timeline.no_events"))
          .Markup("</div>");
    } else {
      // The left padding makes room for the line and the dots. In Tailwind's default scale a card
      // starts at 2rem and its dot 1.5rem further left, so the dot covers 0.5 to 1.25rem and sits
      // over the line at 0.75rem.
      h.Markup(
          "<div class=\"relative pl-8\"><div class=\"absolute left-3 top-0 bottom-0 w-px bg-gray-200\"></div><ol "
          "class=\"space-y-3\">");
      for (const auto& e : d.Events) {
        // The base classes end in a blank and each later addition begins with one, or neighbouring
        // class names would run together.
        std::string card =
            "flex items-center justify-between gap-3 rounded-lg border px-3 py-2 " + timelineCategoryColor(e.Category);
        // Past entries are drawn dashed rather than faded, so their text keeps its contrast.
        if (timelineIsPast(e.Date, d.Today) && e.Category != "tenancy") card += " border-dashed";
        // Past and today exclude each other, so a card is never both dashed and ringed. Tenancy
        // entries are exempt from the dashes but not from this ring.
        if (timelineIsToday(e.Date, d.Today)) card += " ring-2 ring-indigo-400";
        h.Markup("<li class=\"relative\"><span")
            .Attr("class",
                  "absolute -left-6 top-3 h-3 w-3 rounded-full ring-2 ring-white " + timelineDotColor(e.Category))
            .Markup("></span><div")
            .Attr("class", card)
            .Markup("><div class=\"min-w-0\"><span class=\"text-xs font-bold uppercase tracking-wide mr-2\">")
            .Text(timelineCategoryLabelI18n(ctx, e.Category))
            .Markup("</span><span")
            .Attr("class", e.Category == "reminder-done" ? "text-sm line-through" : "text-sm")
            .Markup(">")
            .Text(e.Title)
            .Markup("</span></div><span class=\"shrink-0 text-xs font-mono\">")
            .Text(fmtDate(e.Date))
            .Markup("</span></div></li>");
      }
      h.Markup("</ol></div>");
    }
    h.Markup("</div></div>");
  });
}

}  // namespace html
