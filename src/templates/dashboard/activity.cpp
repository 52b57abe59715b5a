// The activity log pages and the presentation of action keys.
#include "templates/dashboard/activity.h"

#include "http/url.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// Turns activity entries into HTML for two pages, one spanning the whole account and one for a
// single tenancy. Both open their rows with the same markup and draw the same dot, whose colour
// runs from the action through findAction and actionIcon. The account page adds an actor filter, a
// day bar and cursor links, all of which are plain GET addresses built from the page data. The
// tenancy page translates its summaries and action labels, and has no filter or paging. The lookup
// tables are constant and nothing is kept between calls, so the output depends on the arguments
// and the language in the context.
enum class Marker { Blue, Green, Red };

// How one known action is shown. The views point at string literals, so a pointer to a row or a
// copy of its fields stays valid for the life of the program. label is the English text and key
// the catalogue entry for the same wording.
struct ActionInfo {
  std::string_view action;
  Marker marker;
  std::string_view label;
  std::string_view key;
};

// The colour is set row by row and does not follow from the suffix: property.create is green but
// expense.create is blue, and expense.delete is blue too. Two actions may share a label and key,
// as "email" and "letter.email" do. An action without a row still displays, with a blue dot and
// its raw key as the label.
constexpr ActionInfo kActions[] = {
    {"note", Marker::Blue, "Note", "ll.activity.event_note"},
    {"email", Marker::Blue, "Email sent", "ll.activity.event_email"},
    {"phone", Marker::Blue, "Phone call", "ll.activity.event_phone"},
    {"letter", Marker::Blue, "Letter", "ll.activity.event_letter"},
    {"letter.email", Marker::Blue, "Email sent", "ll.activity.event_email"},
    {"rent_increase", Marker::Blue, "Rent adjustment", "ll.activity.event_rent_increase"},
    {"breach_notice", Marker::Blue, "Breach notice", "ll.activity.event_breach_notice"},
    {"overdue_notice", Marker::Blue, "Overdue notice", "ll.activity.event_overdue_notice"},
    {"receipt.email", Marker::Blue, "Receipt emailed", "ll.activity.event_receipt_email"},
    {"document.sign", Marker::Blue, "Document signed", "ll.activity.event_document_sign"},
    {"document.esign", Marker::Blue, "E-sign requested", "ll.activity.event_document_esign"},
    {"property.create", Marker::Green, "Property added", "ll.activity.event_property_create"},
    {"property.update", Marker::Blue, "Property updated", "ll.activity.event_property_update"},
    {"property.delete", Marker::Red, "Property removed", "ll.activity.event_property_delete"},
    {"tenancy.create", Marker::Green, "Tenancy created", "ll.activity.event_tenancy_create"},
    {"tenancy.update", Marker::Blue, "Tenancy updated", "ll.activity.event_tenancy_update"},
    {"tenant.create", Marker::Green, "Tenant added", "ll.activity.event_tenant_create"},
    {"tenant.update", Marker::Blue, "Tenant updated", "ll.activity.event_tenant_update"},
    {"tenant.deactivate", Marker::Blue, "Tenant deactivated", "ll.activity.event_tenant_deactivate"},
    {"maintenance.create", Marker::Green, "Maintenance reported", "ll.activity.event_maintenance_create"},
    {"maintenance.update", Marker::Blue, "Maintenance updated", "ll.activity.event_maintenance_update"},
    {"maintenance.status", Marker::Blue, "Maintenance status", "ll.activity.event_maintenance_status"},
    {"maintenance.delete", Marker::Red, "Maintenance removed", "ll.activity.event_maintenance_delete"},
    {"inspection.create", Marker::Blue, "Inspection scheduled", "ll.activity.event_inspection_create"},
    {"inspection.update", Marker::Blue, "Inspection updated", "ll.activity.event_inspection_update"},
    {"expense.create", Marker::Blue, "Expense recorded", "ll.activity.event_expense_create"},
    {"expense.update", Marker::Blue, "Expense updated", "ll.activity.event_expense_update"},
    {"expense.delete", Marker::Blue, "Expense removed", "ll.activity.event_expense_delete"},
};

// Linear search with an exact, case-sensitive match, so "Note" does not find "note". Returns null
// for an unknown action, which callers must test before reading a field.
const ActionInfo* findAction(std::string_view action) {
  // The reference matters: the address returned has to be that of the table row, and a loop copy
  // would be gone after the return.
  for (const auto& a : kActions)
    if (a.action == action) return &a;
  return nullptr;
}

// Pairs a complete English summary with its catalogue key.
struct SummaryInfo {
  std::string_view summary, key;
};
// Only a summary equal to one of these sentences gets translated. "Tenancy created" matches, while
// "Tenancy created early" does not and is shown as it stands.
constexpr SummaryInfo kSummaries[] = {
    {"Created tenancy", "ll.activity.summary_created_tenancy"},
    {"Tenancy created", "ll.activity.summary_tenancy_created"},
    {"Maintenance reported", "ll.activity.summary_maintenance_reported"},
};

// Draws the coloured dot at the start of a row. The circle is filled with currentColor, so the
// text colour class from actionIcon is what paints it. That class is one of three fixed strings
// and never the action's own text, so it can be written as markup inside the open attribute.
void marker(Html& h, std::string_view action) {
  h.Markup("<svg class=\"w-2.5 h-2.5 mt-1.5 flex-shrink-0 ").Markup(actionIcon(action));
  // Starts with the quote that closes the class attribute opened above, so the two pieces must
  // stay in this order.
  h.Markup(
      "\" viewBox=\"0 0 10 10\" fill=\"currentColor\" aria-hidden=\"true\"><circle cx=\"5\" cy=\"5\" r=\"5\"></circle></svg>");
}

// Opens a list item that the caller has to close after the row's last element.
constexpr std::string_view kRow = "<li class=\"flex items-start gap-3 px-4 py-3\">";
// Opens the small grey line under a summary; its div is closed by the caller as well.
constexpr std::string_view kMeta =
    "<div class=\"flex flex-wrap items-center gap-x-2 gap-y-1 mt-0.5 text-xs text-gray-500\">";

// Writes the filter as a GET form, so choosing an actor loads an ordinary address. Neither the day
// nor the cursor is among the fields: a change of actor goes back to the newest page with no day
// limit.
void actorFilter(Html& h, const http::RequestContext& ctx, std::string_view tenancyID, std::string_view propertyID,
                 std::string_view actorID, const std::vector<ActorFilterOption>& options) {
  h.Markup("<form method=\"get\" action=\"/app/activity\" class=\"mb-4 flex flex-wrap items-center gap-2\">");
  // A browser replaces the query of a GET form's action with the form's fields, so the other two
  // filters must travel as hidden inputs or they would be lost on submit.
  if (!tenancyID.empty()) h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", tenancyID).Markup(">");
  if (!propertyID.empty())
    h.Markup("<input type=\"hidden\" name=\"property_id\"").Attr("value", propertyID).Markup(">");
  h.Markup("<label for=\"actor_id\" class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.activity.filter_by_actor"));
  h.Markup(
      "</label><select id=\"actor_id\" name=\"actor_id\" data-change=\"submit-on-change\" "
      "class=\"text-sm border border-gray-300 rounded-md px-2 py-1\"><option value=\"\"");
  // An empty actorID stands for no filter and selects the first option, whose empty value submits
  // the same state again.
  if (actorID.empty()) h.Markup(" selected");
  h.Markup(">").Text(T(ctx, "ll.activity.actor_any")).Markup("</option>");
  for (const auto& o : options) {
    h.Markup("<option").Attr("value", o.ID);
    if (o.ID == actorID) h.Markup(" selected");
    h.Markup(">").Text(o.Name).Markup("</option>");
  }
  // Without scripts nothing submits the form on change, so those browsers get a button.
  h.Markup("</select><noscript><button type=\"submit\" class=\"text-sm underline\">")
      .Text(T(ctx, "ll.activity.filter_apply"));
  h.Markup("</button></noscript></form>");
}

}  // namespace

// Blue has no test of its own: it shares the last return with unknown actions. A new Marker value
// would come out blue until it gets a branch here.
std::string actionIcon(std::string_view action) {
  const ActionInfo* a = findAction(action);
  if (a && a->marker == Marker::Green) return "text-green-500";
  if (a && a->marker == Marker::Red) return "text-red-500";
  return "text-blue-500";
}

// An action without a row is returned unchanged, so an unlisted "fax" is displayed as "fax".
std::string actionLabel(std::string_view action) {
  const ActionInfo* a = findAction(action);
  return std::string(a ? a->label : action);
}

// The empty string means there is no key, and actionLabelI18n relies on that to choose its
// fallback.
std::string actionLabelI18nKey(std::string_view action) {
  const ActionInfo* a = findAction(action);
  return a ? std::string(a->key) : "";
}

// "phone" yields the key "ll.activity.event_phone" and goes through T; an unlisted "fax" yields no
// key and falls back to actionLabel, which returns "fax".
std::string actionLabelI18n(const http::RequestContext& ctx, std::string_view action) {
  std::string key = actionLabelI18nKey(action);
  return key.empty() ? actionLabel(action) : T(ctx, key);
}

// The action is accepted but takes no part in the match, which is on the summary alone.
std::string summaryI18nKey(std::string_view summary, std::string_view) {
  for (const auto& s : kSummaries)
    if (s.summary == summary) return std::string(s.key);
  return "";
}

// Text that is not one of the fixed summaries, such as the body of a logged message, comes back as
// written.
std::string summaryI18n(const http::RequestContext& ctx, std::string_view summary, std::string_view action) {
  std::string key = summaryI18nKey(summary, action);
  return key.empty() ? std::string(summary) : T(ctx, key);
}

// The callbacks below capture this function's locals and d by reference, so they have to run
// before it returns.
void ActivityPage(Html& h, const http::RequestContext& ctx, const ActivityPageData& d) {
  const std::string title = T(ctx, "ll.crm.title");
  App(h, ctx, {.title = title, .active = "activity"}, [&](Html& h) {
    PageHeader(h, title);
    // Comes before the empty check, so a filter that leaves no entries can still be changed.
    if (!d.ActorOptions.empty()) actorFilter(h, ctx, d.TenancyID, d.PropertyID, d.ActorID, d.ActorOptions);
    // This returns from the callback only. With Paged set, an empty list goes on to the card,
    // which keeps the day bar and the link to the first page within reach.
    if (d.Entries.empty() && !d.Paged) return EmptyState(h, T(ctx, "ll.activity.no_comms"));
    // The filters, kept by every link of the page; "Newest" goes back to the first.
    http::Values keep;
    if (!d.TenancyID.empty()) keep.Add("tenancy_id", d.TenancyID);
    if (!d.PropertyID.empty()) keep.Add("property_id", d.PropertyID);
    if (!d.ActorID.empty()) keep.Add("actor_id", d.ActorID);
    // Works on a copy of keep, so the day of one link does not end up in the next. The cursor is
    // left out: another day starts at its own first page.
    const auto dayURL = [&](const std::string& day) {
      http::Values v = keep;
      v.Add("day", day);
      return "/app/activity?" + v.Encode();
    };
    Card(h, [&](Html& h) {
      // The day bar: the day shown with its count, and plain links to the days either side.
      h.Markup(
           "<nav id=\"activity-days\" class=\"flex flex-wrap items-center justify-between gap-2 px-4 py-3 border-b "
           "border-gray-100\"")
          .Attr("aria-label", T(ctx, "ll.activity.days"))
          .Markup("><a")
          .Attr("href", dayURL(d.PreviousDay))
          .Markup(" rel=\"prev\" class=\"text-sm text-indigo-700 hover:underline\">")
          .Text(T(ctx, "ll.activity.day_previous"))
          .Markup("</a><p class=\"text-sm text-gray-700\"><span class=\"font-medium\">")
          .Text(fmtDate(d.DayShown))
          .Markup("</span> <span id=\"activity-day-count\" class=\"text-gray-600\">")
          .Text(periodCountText(ctx, d.DayCount, "ll.activity.day_many",
                                Tf(ctx, d.DayCount == 1 ? "ll.activity.day_one" : "ll.activity.day_count",
                                   static_cast<int>(d.DayCount))))
          .Markup("</span>");
      // Offered only while the list is not limited to a day, since with Day set the list already
      // shows it, and only if that day has entries to show.
      if (d.Day.empty() && d.DayCount > 0)
        h.Markup(" <a")
            .Attr("href", dayURL(d.DayShown))
            .Markup(" class=\"text-indigo-700 hover:underline\">")
            .Text(T(ctx, "ll.activity.day_show"))
            .Markup("</a>");
      h.Markup("</p>");
      // No later day means plain grey text in place of the link, which keeps the bar's layout.
      if (d.NextDay.empty())
        h.Markup("<span class=\"text-sm text-gray-500\" aria-disabled=\"true\">")
            .Text(T(ctx, "ll.activity.day_next"))
            .Markup("</span>");
      else
        h.Markup("<a")
            .Attr("href", dayURL(d.NextDay))
            .Markup(" rel=\"next\" class=\"text-sm text-indigo-700 hover:underline\">")
            .Text(T(ctx, "ll.activity.day_next"))
            .Markup("</a>");
      h.Markup("</nav>");
      // Reached only with Paged set, because an empty unpaged list has returned earlier.
      if (d.Entries.empty())
        h.Markup("<p class=\"px-4 py-6 text-center text-sm text-gray-600\">")
            .Text(Tf(ctx, "ll.activity.day_empty", fmtDate(d.DayShown)))
            .Markup("</p>");
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& e : d.Entries) {
        h.Markup(kRow);
        marker(h, e.Action);
        h.Markup("<div class=\"min-w-0 flex-1\"><p class=\"text-sm text-gray-900 break-words\">").Text(e.Summary);
        h.Markup("</p>").Markup(kMeta).Markup("<span>").Text(e.CreatedAt).Markup("</span>");
        if (!e.PropertyAddress.empty()) h.Markup("<span>").Text(e.PropertyAddress).Markup("</span>");
        h.Markup("<span>").Text(actionLabel(e.Action)).Markup("</span>");
        // The operator badge takes precedence: an entry that also has an ActorName shows no name.
        // With neither, no badge is written.
        if (e.ByOperator)
          h.Markup("<span class=\"px-1.5 py-0.5 rounded bg-orange-100 text-orange-900\">by operator</span>");
        else if (!e.ActorName.empty())
          h.Markup("<span class=\"px-1.5 py-0.5 rounded bg-gray-100 text-gray-700\">")
              .Text("by " + e.ActorName)
              .Markup("</span>");
        h.Markup("</div></div>");
        if (!e.TenancyID.empty()) {
          h.Markup("<a").Attr("href", "/app/tenancies/" + e.TenancyID + "/rent-summary");
          h.Markup(" class=\"text-xs text-indigo-700 hover:underline whitespace-nowrap\">")
              .Text(T(ctx, "ll.ps.view_tenancy"));
          h.Markup("</a>");
        }
        h.Markup("</li>");
      }
      h.Markup("</ul>");
      // Built before the day and cursor join keep, so it leads to the newest page with just the
      // filters. Without filters it is the bare path, with no trailing question mark.
      const std::string first = "/app/activity" + (keep.Pairs().empty() ? std::string() : "?" + keep.Encode());
      std::string older;
      // Changes keep itself, which works only because the day links and first are already built.
      // Day goes along with the cursor so that the older page stays within the same day.
      if (!d.OlderCursor.empty()) {
        if (!d.Day.empty()) keep.Add("day", d.Day);
        keep.Add("before", d.OlderCursor);
        older = "/app/activity?" + keep.Encode();
      }
      // An empty string stands for a link that does not apply: no first on the newest page, no
      // older on the last.
      ListCursorPager(h, ctx, d.Paged ? first : std::string(), older);
    });
  });
}

void TenancyActivityPage(Html& h, const http::RequestContext& ctx, const std::vector<ActivityEntry>& entries,
                         std::string_view tenancyID, std::string_view propertyAddress, std::string_view tenantNames,
                         bool isFixed) {
  App(h, ctx, {.title = T(ctx, "ll.crm.title"), .active = "tenancies"}, [&](Html& h) {
    TenancyPageHeader(h, ctx, tenancyID, propertyAddress, tenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, tenancyID, "activity", isFixed);
    h.Markup("<h1 class=\"sr-only\">").Text(T(ctx, "ll.crm.title")).Markup("</h1>");
    // Placed ahead of the empty check so that a first communication can be added, and hidden in
    // print.
    h.Markup("<div class=\"flex justify-end mb-4 print:hidden\"><a");
    h.Attr("href", "/app/crm/new?tenancy_id=" + std::string(tenancyID));
    h.Markup(
         " class=\"inline-flex items-center px-3 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg "
         "hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.crm.add_communication"))
        .Markup("</a></div>");
    if (entries.empty()) return EmptyStateWithGuide(h, ctx, T(ctx, "ll.activity.empty"), GuideActivity());
    Card(h, [&](Html& h) {
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& e : entries) {
        h.Markup(kRow);
        marker(h, e.Action);
        // Unlike the account page's rows, these keep the line breaks of the summary, through
        // whitespace-pre-line.
        h.Markup("<div class=\"min-w-0 flex-1\"><p class=\"text-sm text-gray-900 break-words whitespace-pre-line\">");
        h.Text(summaryI18n(ctx, e.Summary, e.Action)).Markup("</p>").Markup(kMeta).Markup("<span>").Text(e.CreatedAt);
        // The two closing divs belong to kMeta and the text column, and the list item to kRow.
        h.Markup("</span><span>").Text(actionLabelI18n(ctx, e.Action)).Markup("</span></div></div></li>");
      }
      h.Markup("</ul>");
    });
  });
}

}  // namespace html
