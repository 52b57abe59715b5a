// The landlord's home page: its sections in order and the portfolio cards (needs attention,
// portfolio line, arrears, rent status, recent activity, reminders, quick actions).
#include "templates/dashboard/dashboard.h"

#include <algorithm>
#include <chrono>

#include "jurisdiction/context.h"
#include "money/text.h"
#include "templates/components.h"
#include "templates/dashboard/links.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Inline and marked aria-hidden, because the text of the link it ends already says where the link
// goes.
constexpr std::string_view kChevron =
    "<svg class=\"w-4 h-4 text-gray-400 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 24\" "
    "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" d=\"m9 5 7 7-7 "
    "7\"></path></svg>";

// Builds one rounded link: the shape classes are fixed here and the caller's colour classes are
// appended to them. The caller passes finished, translated text, which is written with Text and
// not as markup.
void pill(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view colours,
          std::string_view text) {
  linkIfServed(h, ctx, href,
               "inline-flex items-center gap-1 px-3 py-1 rounded-full text-sm font-medium " + std::string(colours),
               [&](Html& h) { h.Text(text); });
}

void guidesBanner(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div class=\"mb-6 flex items-center gap-2 rounded-lg bg-blue-50 border border-blue-200 px-4 py-3 text-sm "
      "text-blue-900\"><svg class=\"w-5 h-5 flex-shrink-0\" fill=\"none\" stroke=\"currentColor\" viewBox=\"0 0 24 "
      "24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"1.5\" "
      "d=\"m11.25 11.25.041-.02a.75.75 0 0 1 1.063.852l-.708 2.836a.75.75 0 0 0 1.063.853l.041-.021M21 12a9 9 0 "
      "1 1-18 0 9 9 0 0 1 18 0Zm-9-3.75h.008v.008H12V8.25Z\"></path></svg><span>");
  h.Text(T(ctx, "ll.dash.new_to_tb")).Markup("</span> ");
  linkIfServed(h, ctx, "/app/help#howto", "underline font-medium",
               [&](Html& h) { h.Text(T(ctx, "ll.dash.read_guides")); });
  h.Markup("</div>");
}

// Has no wording for an empty feed, so DashboardPage calls it only when FeedItems has entries. The
// list has a maximum height and scrolls inside it, so a long feed does not push the reminders far
// down the page.
void recentActivity(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  h.Markup("<section class=\"mb-6\"><h2 class=\"text-base font-semibold text-gray-900 mb-3\">");
  h.Text(T(ctx, "ll.dash.recent_activity")).Markup("</h2>");
  h.Markup(
      "<ul class=\"bg-white rounded-lg border border-gray-200 divide-y divide-gray-100 max-h-80 overflow-y-auto\">");
  for (const auto& f : d.FeedItems) {
    h.Markup("<li>");
    linkIfServed(h, ctx, f.Link, "flex items-center gap-3 px-4 py-2.5 hover:bg-gray-50", [&](Html& h) {
      // Icon is written as markup inside the class attribute, unlike Summary and Time, which go
      // through Text. It must therefore stay a CSS class name chosen by code and never carry text
      // that a user typed.
      h.Markup("<span class=\"w-2 h-2 rounded-full flex-shrink-0 ")
          .Markup(f.Icon)
          .Markup("\" aria-hidden=\"true\"></span>");
      h.Markup("<span class=\"flex-1 min-w-0 truncate text-sm text-gray-800\">").Text(f.Summary);
      h.Markup("</span><span class=\"text-xs text-gray-500 whitespace-nowrap\">").Text(f.Time).Markup("</span>");
    });
    h.Markup("</li>");
  }
  h.Markup("</ul>");
  if (d.FeedHasMore) {
    h.Markup("<div class=\"text-center mt-2\">");
    linkIfServed(h, ctx, "/app/activity", "text-sm text-indigo-700 hover:underline",
                 [&](Html& h) { h.Text(T(ctx, "ll.dash.view_all")); });
    h.Markup("</div>");
  }
  h.Markup("</section>");
}

// The views point at string literals, which live as long as the program. Titles and descriptions
// are held as catalogue keys and not as texts, because the wording is looked up with each
// request's context.
struct QuickActionDef {
  std::string_view href, titleKey, descKey;
};
// The order here is the order on the page. The loop in remindersAndQuickActions recognises the
// bond entry by its exact href, so a change to that path has to be made in both places.
constexpr QuickActionDef kQuickActions[] = {
    {"/app/properties/new", "ll.dash.add_property", "ll.dash.add_property_desc"},
    {"/app/tenants/new", "ll.dash.add_tenant", "ll.dash.add_tenant_desc"},
    {"/new-tenancy", "ll.dash.start_tenancy", "ll.dash.start_tenancy_desc"},
    {"/lodge-bond", "ll.dash.lodge_bond", "ll.dash.lodge_bond_desc"},
    {"/send-arrears-notice", "ll.dash.send_arrears_notice", "ll.dash.send_arrears_notice_desc"},
    {"/end-tenancy", "ll.dash.end_tenancy", "ll.dash.end_tenancy_desc"},
    {"/app/reminders/new", "ll.dash.set_reminder", "ll.dash.set_reminder_desc"},
};

// The one section DashboardPage writes unconditionally, which is why it has its own message for an
// empty reminder list.
void remindersAndQuickActions(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  h.Markup(
      "<div class=\"grid grid-cols-1 lg:grid-cols-2 gap-6\"><section><h2 class=\"text-base font-semibold "
      "text-gray-900 mb-3\">");
  h.Text(T(ctx, "ll.dash.reminders")).Markup("</h2>");
  if (d.PendingReminders.empty()) {
    h.Markup("<div class=\"bg-white rounded-lg border border-gray-200 p-6 text-center text-sm text-gray-500\">");
    h.Text(T(ctx, "ll.dash.no_reminders")).Markup("</div>");
  } else {
    h.Markup("<ul class=\"bg-white rounded-lg border border-gray-200 divide-y divide-gray-100\">");
    // Walks by index because PendingRemindersToday runs parallel to PendingReminders. Where it is
    // shorter, the owner's date stands in: with three reminders and two dates, the third (i = 2)
    // is judged by d.Today. Both vectors must keep the same order, or a reminder is coloured by
    // another property's date.
    for (size_t i = 0; i < d.PendingReminders.size(); ++i)
      reminderRow(h, ctx, d.PendingReminders[i],
                  i < d.PendingRemindersToday.size() ? d.PendingRemindersToday[i] : d.Today);
    h.Markup("</ul>");
  }
  h.Markup("</section><section><h2 class=\"text-base font-semibold text-gray-900 mb-3\">");
  h.Text(T(ctx, "ll.dash.quick_actions"))
      .Markup(
          "</h2><ul class=\"bg-white rounded-lg border border-gray-200 divide-y "
          "divide-gray-100\">");
  const bool au = jurisdiction::IsAU(ctx);
  for (const auto& q : kQuickActions) {
    // The bond action is left out for Australian contexts. Both this test and the next come before
    // the list item is opened, so a skipped action leaves no empty row.
    if (q.href == "/lodge-bond" && au) continue;
    // quickAction writes its link without asking whether the route exists, so the check has to
    // happen here.
    if (!routeExists(ctx, q.href)) continue;
    h.Markup("<li>");
    quickAction(h, q.href, T(ctx, q.titleKey), T(ctx, q.descKey));
    h.Markup("</li>");
  }
  h.Markup("</ul></section></div>");
}

}  // namespace

// centsToNZD formats the amount and the catalogue text adds the per-week wording around it, so
// 145000 cents gives the figure in the header's example. portfolioOverview asks only for positive
// sums and so never shows the dash.
std::string portfolioRentDisplay(const http::RequestContext& ctx, std::int64_t cents) {
  if (cents <= 0) return "-";
  return Tf(ctx, "ll.dash.sum_rent_week", centsToNZD(cents));
}

void needsAttention(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  // Returns before the box is opened, so the heading never stands over an empty list. The test
  // names the same four figures as the pills below; a new kind of pill needs its figure added here
  // too, or it stays hidden whenever it is the only one.
  if (d.ArrearsCents <= 0 && d.UnmatchedTxns <= 0 && d.NewMaintenanceCount <= 0 && d.VacantCount <= 0) return;
  h.Markup(
      "<div class=\"mb-4 rounded-lg bg-amber-50 border border-amber-200 px-4 py-3\"><p class=\"text-xs font-semibold "
      "uppercase tracking-wide text-amber-900 mb-2\">");
  h.Text(T(ctx, "ll.dash.needs_attention")).Markup("</p><div class=\"flex flex-wrap gap-2\">");
  // Shared by the three milder pills; arrears alone are red and come first.
  constexpr std::string_view amber = "bg-amber-100 text-amber-900 hover:bg-amber-200";
  if (d.ArrearsCents > 0)
    pill(h, ctx, "/app/tenancies", "bg-red-100 text-red-800 hover:bg-red-200",
         "\u26a0 " + Tf(ctx, "ll.dash.attn_arrears", centsToNZD(d.ArrearsCents)));
  if (d.UnmatchedTxns > 0)
    pill(h, ctx, "/app/transactions?filter=unmatched", amber,
         Tf(ctx, "ll.dash.attn_unmatched", std::to_string(d.UnmatchedTxns)));
  if (d.NewMaintenanceCount > 0)
    pill(h, ctx, "/app/maintenance", amber, Tf(ctx, "ll.dash.attn_maintenance", std::to_string(d.NewMaintenanceCount)));
  if (d.VacantCount > 0)
    pill(h, ctx, "/app/properties", amber, Tf(ctx, "ll.dash.attn_vacant", std::to_string(d.VacantCount)));
  h.Markup("</div></div>");
}

// Writes one wrapping line of figures. Properties and tenancies are always there, while rent,
// capital value and yield appear only when there is a figure to show.
void portfolioOverview(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  h.Markup(
      "<div class=\"mb-6 rounded-lg bg-white border border-gray-200 px-4 py-3 text-sm text-gray-700 flex flex-wrap "
      "items-center gap-x-2 gap-y-1\">");
  // The lambda below captures this flag by reference and writes the dot before every item except
  // the first. Optional items can then drop out without leaving a stray separator: with no rent
  // but a capital value and no yield, three items are written with two dots between them.
  bool first = true;
  auto item = [&](std::string_view href, const Component& body) {
    if (!first) h.Markup("<span class=\"text-gray-400\" aria-hidden=\"true\">&middot;</span>");
    first = false;
    linkIfServed(h, ctx, href, "hover:text-indigo-700", body);
  };
  item("/app/properties", [&](Html& h) {
    h.Markup("<strong class=\"font-semibold text-gray-900\">")
        .Text(std::to_string(d.PropertyCount))
        .Markup("</strong> ");
    // Only exactly 1 takes the singular key, so 0 would read as a plural.
    h.Text(T(ctx, d.PropertyCount == 1 ? "ll.dash.sum_properties_one" : "ll.dash.sum_properties"));
  });
  item("/app/tenancies", [&](Html& h) {
    h.Markup("<strong class=\"font-semibold text-gray-900\">")
        .Text(std::to_string(d.ActiveTenancies))
        .Markup("</strong> ");
    h.Text(T(ctx, "ll.dash.sum_tenanted"));
  });
  if (d.TotalWeeklyRent > 0)
    item("/app/tenancies", [&](Html& h) {
      h.Markup("<strong class=\"font-semibold text-gray-900\">").Text(portfolioRentDisplay(ctx, d.TotalWeeklyRent));
      h.Markup("</strong>");
    });
  if (d.TotalCVCents > 0)
    item("/app/properties", [&](Html& h) {
      h.Text(T(ctx, "ll.dash.portfolio_cv")).Markup(" <strong class=\"font-semibold text-gray-900\">");
      h.Text(centsToNZD(d.TotalCVCents)).Markup("</strong>");
    });
  // The yield arrives as formatted text, with "-" as its default for no figure. Both that and an
  // empty string drop the item.
  if (!d.GrossYieldPct.empty() && d.GrossYieldPct != "-")
    item("/app/reports/property", [&](Html& h) {
      h.Markup("<strong class=\"font-semibold text-gray-900\">").Text(d.GrossYieldPct).Markup("</strong> ");
      h.Text(T(ctx, "ll.dash.sum_yield"));
    });
  h.Markup("</div>");
}

// Does not test the amount itself: DashboardPage calls it only for arrears above 0. The same total
// also appears as a pill in needsAttention when the owner has properties.
void arrearsCard(Html& h, const http::RequestContext& ctx, std::int64_t cents) {
  h.Markup(
      "<div class=\"mb-6 rounded-lg bg-red-50 border border-red-200 px-4 py-3 flex flex-wrap items-center "
      "justify-between gap-3\"><div><p class=\"font-semibold text-red-800\">");
  h.Text(Tf(ctx, "ll.dash.arrears_total", centsToNZD(cents))).Markup("</p><p class=\"text-sm text-red-800\">");
  h.Text(T(ctx, "ll.dash.arrears_desc")).Markup("</p></div>");
  linkIfServed(h, ctx, "/app/arrears-guide", "text-sm text-red-800 underline",
               [&](Html& h) { h.Text(T(ctx, "ll.dash.arrears_guide") + " \u2192"); });
  h.Markup("</div>");
}

namespace {

// What every rent-status row shares, looked up once for the section (a portfolio has hundreds of
// rows): the texts, and whether the tenancy overview is served (its route does not depend on the id).
struct RentRowShared {
  // A reference, not a copy, so this record must not outlive the request. rentRow still needs the
  // context for the texts that differ by row: the rent and the start date.
  const http::RequestContext& ctx;
  std::string noTenancy, received, dueSoon, overdue, draft;
  bool linked = true;
};
RentRowShared rentRowShared(const http::RequestContext& ctx, const std::vector<PropertyRentStatus>& rows) {
  // Filled by position: the five texts must follow the order in which the members are declared.
  // They are all strings, so swapping two would still compile and put the wrong label on a badge.
  // linked is not listed and keeps its default of true.
  RentRowShared s{ctx,
                  T(ctx, "ll.dash.no_active_tenancy"),
                  T(ctx, "ll.dash.received"),
                  T(ctx, "ll.dash.due_soon"),
                  T(ctx, "ll.dash.overdue"),
                  T(ctx, "ll.tenancy.draft_badge")};
  // Only the first row with a tenancy is looked up, then the loop stops. If no row has one, linked
  // stays true, which has no effect because rentRow returns before reading it for such rows.
  for (const auto& r : rows)
    if (!r.TenancyID.empty()) {
      s.linked = servedPath(ctx, "/app/tenancies/" + r.TenancyID);
      break;
    }
  return s;
}

// Writes one list item: address and rent on the left, a status badge on the right. The texts come
// from the shared record, so a long list does not repeat the catalogue and route lookups.
void rentRow(Html& h, const RentRowShared& s, const PropertyRentStatus& r) {
  // Decided by the empty TenancyID and not by Status, which is why the badge choices below have no
  // case for "no_tenancy".
  if (r.TenancyID.empty()) {
    h.Markup("<li class=\"px-4 py-3\"><p class=\"text-sm font-medium text-gray-900 truncate\">").Text(r.Address);
    h.Markup("</p><p class=\"text-xs text-gray-500\">").Text(s.noTenancy).Markup("</p></li>");
    return;
  }
  constexpr std::string_view kClasses = "flex items-center justify-between gap-3 px-4 py-3 hover:bg-gray-50";
  h.Markup("<li>");
  // The element opened here, a link or a plain span with the same classes, must match the one
  // closed at the end of the row; both tests read s.linked.
  if (s.linked) h.Markup("<a").Attr("href", "/app/tenancies/" + r.TenancyID).Attr("class", kClasses).Markup(">");
  else h.Markup("<span").Attr("class", kClasses).Markup(">");
  h.Markup("<span class=\"min-w-0\"><span class=\"block text-sm font-medium text-gray-900 truncate\">");
  h.Text(r.Address).Markup("</span><span class=\"block text-xs text-gray-500\">");
  h.Text(fmtRentDisplayI18n(s.ctx, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency))
      .Markup("</span></span>");
  // cls also records whether there is a badge at all: a status that matches none of the cases
  // leaves it null and the row ends without one.
  const char* cls = nullptr;
  const std::string* label = nullptr;
  // Declared outside the "upcoming" case because label may point at it, and it has to live until
  // the badge is written. The other labels point into the shared record.
  std::string starts;
  // The comma joins both assignments into one statement under the if, so class and label are set
  // together. Splitting them at a semicolon would make the label assignment unconditional.
  if (r.Status == "received") cls = "bg-green-100 text-green-800", label = &s.received;
  if (r.Status == "due_soon") cls = "bg-amber-100 text-amber-900", label = &s.dueSoon;
  if (r.Status == "overdue") cls = "bg-red-100 text-red-800", label = &s.overdue;
  if (r.Status == "draft") cls = "bg-amber-100 text-amber-900", label = &s.draft;
  if (r.Status == "upcoming") {
    // A date in a sentence reads as the tenant's portal writes it: "Starts 1 Feb 2027".
    starts = Tf(s.ctx, "ll.dash.starts_on", money::dayMonthYear(r.StartDate));
    cls = "bg-blue-100 text-blue-800", label = &starts;
  }
  // Testing cls is enough before label is dereferenced, since each case sets both.
  if (cls)
    h.Markup("<span class=\"px-2.5 py-0.5 rounded-full text-xs font-medium whitespace-nowrap ")
        .Markup(cls)
        .Markup("\">")
        .Text(*label)
        .Markup("</span>");
  h.Markup(s.linked ? "</a>" : "</span>").Markup("</li>");
}

}  // namespace

// Draws a single row by itself and so pays for all the shared lookups each time. For a list, use
// propertyRentStatusSection, which does them once. The braces make a temporary vector holding a
// copy of r; the shared record keeps nothing from it.
void propertyRentRow(Html& h, const http::RequestContext& ctx, const PropertyRentStatus& r) {
  rentRow(h, rentRowShared(ctx, {r}), r);
}

void propertyRentStatusSection(Html& h, const http::RequestContext& ctx, const std::vector<PropertyRentStatus>& rows,
                               const ListPageView& pages) {
  h.Markup(
      "<section id=\"rent-status\" class=\"mb-6\" aria-labelledby=\"rent-status-title\"><div class=\"flex "
      "items-center justify-between mb-3\"><h2 id=\"rent-status-title\" class=\"text-base font-semibold "
      "text-gray-900\">");
  h.Text(T(ctx, "ll.dash.rent_status")).Markup("</h2>");
  linkIfServed(h, ctx, "/app/tenancies", "text-sm text-indigo-700 hover:underline",
               [&](Html& h) { h.Text(T(ctx, "ll.dash.all_tenancies") + " \u2192"); });
  h.Markup("</div><div class=\"bg-white rounded-lg border border-gray-200\"><ul class=\"divide-y divide-gray-100\">");
  // Built before the loop and from this page's rows alone, so the route check uses a tenancy that
  // is on the page.
  const RentRowShared shared = rentRowShared(ctx, rows);
  for (const auto& r : rows) rentRow(h, shared, r);
  h.Markup("</ul>");
  // The pager is given the number of rows on this page, not the length of the whole list.
  if (pages.Pages > 1) ListPager(h, ctx, pages, rows.size(), "rent-status-count");
  h.Markup("</div></section>");
}

// First settles the state (overdue, due today or later), then derives the date line, the colours
// and the link from it.
void reminderRow(Html& h, const http::RequestContext& ctx, const model::Reminder& r, std::string_view today) {
  // Comparing as text gives date order only while both are written "YYYY-MM-DD" with leading
  // zeros: "2026-02-28" sorts before "2026-03-01". An empty due date sorts before any date and so
  // counts as overdue.
  const bool overdue = r.DueDate < today, dueToday = r.DueDate == today;
  std::string line;
  if (overdue)
    line = T(ctx, "ll.dash.overdue_prefix") + " \u00b7 " + T(ctx, "ll.dash.due_label") + " " + fmtDate(r.DueDate);
  else if (dueToday) line = T(ctx, "ll.dash.due_today");
  else line = T(ctx, "ll.dash.due_label") + " " + fmtDate(r.DueDate);
  if (!r.PropertyAddress.empty()) line += " \u00b7 " + r.PropertyAddress;

  // The link goes to the reminder's own action if it has one, else to its tenancy, else to the
  // list of reminders. A reminder with no action and TenancyID "t1" leads to /app/tenancies/t1.
  std::string target = model::reminderActionURL(r);
  if (target.empty()) target = r.TenancyID.empty() ? "/app/reminders" : "/app/tenancies/" + r.TenancyID;
  // The label falls back separately from the target: an empty key gives the general "view" text,
  // whichever address was chosen above.
  std::string labelKey = model::reminderActionLabelKey(r);
  std::string label = T(ctx, labelKey.empty() ? "ll.dash.view" : labelKey);

  // The three choices test the states in the same order, and at most one of the two flags can be
  // true. A new state has to be added to all three, or the row's background, title and link stop
  // matching.
  const char* row = overdue ? "bg-red-50" : dueToday ? "bg-amber-50" : "";
  const char* title = overdue ? "text-red-800" : dueToday ? "text-amber-900" : "text-gray-900";
  const char* link = overdue ? "text-red-800" : dueToday ? "text-amber-900" : "text-indigo-700";
  h.Markup("<li class=\"flex items-center justify-between gap-3 px-4 py-3 ")
      .Markup(row)
      .Markup("\"><div class=\"min-w-0\">");
  // Some reminders take their title from the catalogue, and the choice may depend on the date. An
  // empty key means the stored title is shown as it is.
  const std::string titleKey = model::reminderTitleKey(r, today);
  h.Markup("<p class=\"text-sm font-medium ")
      .Markup(title)
      .Markup("\">")
      .Text(titleKey.empty() ? r.Title : T(ctx, titleKey));
  h.Markup("</p>");
  h.Markup("<p class=\"text-xs ").Markup(overdue || dueToday ? title : "text-gray-500").Markup("\">").Text(line);
  h.Markup("</p></div>");
  // The std::string is needed because two plain character pointers cannot be joined with +.
  linkIfServed(h, ctx, target, std::string("text-sm font-medium whitespace-nowrap hover:underline ") + link,
               [&](Html& h) { h.Text(label); });
  h.Markup("</li>");
}

// Takes translated texts and writes the link without checking the route; the caller decides
// whether the action is offered.
void quickAction(Html& h, std::string_view href, std::string_view title, std::string_view desc) {
  h.Markup("<a")
      .Attr("href", href)
      .Markup(
          " class=\"group flex items-center justify-between gap-3 px-4 py-3 "
          "hover:bg-gray-50\"><span><span class=\"block text-sm font-medium "
          "text-gray-900 group-hover:text-indigo-700\">");
  h.Text(title).Markup("</span><span class=\"block text-xs text-gray-500\">").Text(desc).Markup("</span></span>");
  h.Markup(kChevron).Markup("</a>");
}

// Writes the whole page inside the App layout. The order of the calls is the order of the
// sections, and most cards are guarded here because they open their box or heading without
// checking for content.
void DashboardPage(Html& h, const http::RequestContext& ctx, const DashboardData& d) {
  const std::string title = T(ctx, "ll.dash.title");
  App(h, ctx, {.title = title, .active = "dashboard", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title);
    if (d.ShowOnboarding) onboardingWizard(h, ctx, d);
    // 24 * 60 hours is 60 days, compared strictly: an account made 59 days before Now still gets
    // the banner, one made exactly 60 days before does not.
    if (d.Now - d.Owner.CreatedAt < std::chrono::hours{24 * 60}) guidesBanner(h, ctx);
    // Without a property these cards would show only zeros, so a new owner goes straight on to the
    // sections below.
    if (d.PropertyCount > 0) {
      needsAttention(h, ctx, d);
      portfolioOverview(h, ctx, d);
    }
    if (d.HasChartData) financialCharts(h, ctx, d);
    if (d.ArrearsCents > 0) arrearsCard(h, ctx, d.ArrearsCents);
    if (!d.UpcomingInspections.empty()) upcomingInspectionsCard(h, ctx, d.UpcomingInspections);
    if (!d.EndingSoon.empty()) endingSoonCard(h, ctx, d.EndingSoon);
    if (!d.ActionableTasks.empty()) actionableTasksCard(h, ctx, d.ActionableTasks);
    if (!d.Suggestions.empty()) suggestionCards(h, ctx, d.Suggestions);
    if (!d.PropertyStatuses.empty()) propertyRentStatusSection(h, ctx, d.PropertyStatuses, d.RentStatusPages);
    if (!d.FeedItems.empty()) recentActivity(h, ctx, d);
    remindersAndQuickActions(h, ctx, d);
    // Shows the suggestions not dismissed in this browser and draws the charts.
    if (!d.Suggestions.empty() || d.HasChartData)
      h.Markup("<script src=\"").Text(staticURL("/static/dashboard.js")).Markup("\" defer></script>");
  });
}

}  // namespace html
