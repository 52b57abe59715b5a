// The arrears page.
#include "templates/ledger/arrears.h"

#include <algorithm>

#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/shell_parts.h"
#include "tenancy/arrears_reminder.h"

namespace html {

// Adds 1 for each item that owes at least one cent. Zero and negative amounts (rent paid ahead) do
// not count.
int countInArrears(const std::vector<ArrearsItem>& items) {
  int n = 0;
  for (const auto& i : items) n += i.ArrearsCents > 0;
  return n;
}

// Everything not in arrears, so a tenancy in credit counts as paid up and the two counts always
// add up to the number of items.
int countPaidUp(const std::vector<ArrearsItem>& items) {
  return static_cast<int>(items.size()) - countInArrears(items);
}

// Credits lower the total: items of 10000 and -2500 cents sum to 7500, written "$75.00". The sum
// is kept in 64 bits like the items' own amounts.
std::string arrearsTotal(const std::vector<ArrearsItem>& items) {
  std::int64_t sum = 0;
  for (const auto& i : items) sum += i.ArrearsCents;
  return arrearsCentsToDollars(sum);
}

// Delegates to the formatter of the reminder code, so the page and that code write amounts alike.
std::string arrearsCentsToDollars(std::int64_t cents) { return tenancy::formatCents(cents); }

std::string arrearsColor(const ArrearsItem& item) { return item.ArrearsCents > 0 ? "text-red-700" : "text-green-700"; }

// The comparison is strict: with a weekly rent of 50000 cents, arrears of 100000 give no tint and
// 100001 do. The cast makes the doubling 64-bit, as twice a large 32-bit rent could overflow. With
// a rent of 0, any positive arrears are tinted.
std::string arrearsDashRowClass(const ArrearsItem& item) {
  return item.ArrearsCents > 2 * static_cast<std::int64_t>(item.WeeklyRentCents) ? "bg-red-50" : "";
}

namespace {

// `color` is a text colour class and lands inside the class attribute; the label and value are
// element text.
void tile(Html& h, std::string_view label, std::string_view value, std::string_view color) {
  h.Markup(
       "<div class=\"bg-white rounded-lg shadow-sm border border-gray-200 p-4\">"
       "<div class=\"text-xs font-medium uppercase tracking-wide text-gray-600\">")
      .Text(label)
      .Markup("</div><div class=\"mt-1 text-2xl font-semibold ")
      .Text(color)
      .Markup("\">")
      .Text(value)
      .Markup("</div></div>");
}

// Writes six cells, which must stay in step with the header that ArrearsPage writes.
void row(Html& h, const http::RequestContext& ctx, const ArrearsItem& i) {
  const std::string extra = arrearsDashRowClass(i);
  // The separating space is added only when there is a tint, so the class list has no trailing
  // space.
  h.Markup("<tr").Attr("class", "hover:bg-gray-50 cursor-pointer" + (extra.empty() ? "" : " " + extra));
  h.Attr("data-href", "/app/tenancies/" + i.TenancyID).Markup(">");
  h.Markup("<td class=\"px-4 py-3 text-sm font-medium text-gray-900\">").Text(i.PropertyAddress).Markup("</td>");
  h.Markup("<td class=\"px-4 py-3 text-sm text-gray-700\">").Text(i.TenantName).Markup("</td>");
  h.Markup("<td class=\"px-4 py-3 text-sm text-gray-700 text-right whitespace-nowrap\">")
      .Text(fmtRentDisplayI18n(ctx, i.WeeklyRentCents, i.RentCentsPerPeriod, i.PayFreq))
      .Markup("</td>");
  h.Markup("<td")
      .Attr("class", "px-4 py-3 text-sm text-right font-medium whitespace-nowrap " + arrearsColor(i))
      .Markup(">");
  // A tenancy in credit reads as paid up here; the amount of its credit is not shown.
  h.Text(i.ArrearsCents > 0 ? arrearsCentsToDollars(i.ArrearsCents) : T(ctx, "ll.arrears.paid_up")).Markup("</td>");
  h.Markup("<td class=\"px-4 py-3 text-sm text-gray-600 whitespace-nowrap\">");
  // The cell itself is written in either case, since dropping it would shift the button into the
  // wrong column.
  if (i.DaysInArrears > 0) h.Text(Tf(ctx, "ll.arrears.days_format", i.DaysInArrears));
  h.Markup("</td><td class=\"px-4 py-3 text-right whitespace-nowrap\">");
  // For whole cents this is the same test as `> 0` above, so the button appears exactly on the
  // rows that show an amount. Each row has its own form and token because the tenancy is named in
  // the form's address.
  if (i.ArrearsCents >= 1) {
    h.Markup("<form method=\"post\" class=\"inline\"").URLAttr("action", "/app/arrears/" + i.TenancyID + "/remind-now");
    h.Markup(">");
    CSRFField(h, ctx);
    h.Markup(
         "<button type=\"submit\" class=\"rounded-md bg-amber-100 px-3 py-1 text-xs font-medium text-amber-900 "
         "hover:bg-amber-200\">")
        .Text(T(ctx, "ll.arrears.remind_now"))
        .Markup("</button></form>");
  }
  h.Markup("</td></tr>");
}

// What to do as days pass, under one jurisdiction's law (named where the account holds several):
// New Zealand's steps cite its Act; elsewhere the notice and the tribunal come from the record.
void guide(Html& h, const http::RequestContext& ctx, const jurisdiction::Config& rules, bool named) {
  const bool nz = rules.Country == "NZ";
  h.Markup("<div class=\"mt-6 rounded-lg border border-blue-200 bg-blue-50 p-4\"")
      .Attr("data-jurisdiction", rules.Code);
  h.Markup("><h2 class=\"text-sm font-semibold text-blue-900\">").Text(T(ctx, "ll.arrears.guide_title"));
  if (named) h.Markup(" - ").Text(rules.Name);
  h.Markup("</h2><ul class=\"mt-2 list-disc pl-5 space-y-1 text-sm text-blue-900\">");
  auto item = [&](const std::string& text) { h.Markup("<li>").Text(text).Markup("</li>"); };
  // The first step is the same in every jurisdiction; the ones after it differ.
  item(T(ctx, "ll.arrears.day3"));
  if (nz) {
    item(T(ctx, "ll.arrears.day5") + " " + T(ctx, "ll.arrears.day5_strikes"));
    item(T(ctx, "ll.arrears.day14"));
    item(T(ctx, "ll.arrears.day21"));
  } else {
    // A notice that ends the tenancy has two wordings, chosen by whether it rests on rent owed.
    // Both take the days, the notice's name and the days again: 14 days and an empty name give 14,
    // "termination notice", 14. Keep the string_view inside this call, because where the name is a
    // std::string the conditional builds a temporary that lives only until the statement ends.
    if (rules.ArrearsNoticeEndsTenancy)
      item(Tf(ctx, rules.ArrearsNoticeOnRentOwed ? "ll.arrears.notice_days_owed" : "ll.arrears.notice_days_end",
              rules.RentArrearsNoticeDays,
              std::string_view(rules.ArrearsNoticeName.empty() ? "termination notice" : rules.ArrearsNoticeName),
              rules.RentArrearsNoticeDays));
    else item(Tf(ctx, "ll.arrears.notice_days", rules.RentArrearsNoticeDays));
    item(Tf(ctx, "ll.arrears.tribunal", std::string_view(rules.TribunalName)));
  }
  h.Markup("</ul></div>");
  // The tip box below belongs to New Zealand's guide alone.
  if (!nz) return;
  h.Markup(
       "<div class=\"mt-4 rounded-lg border border-amber-200 bg-amber-50 p-4\"><h2 class=\"text-sm font-semibold "
       "text-amber-900\">")
      .Text(T(ctx, "ll.arrears.tip_title"))
      .Markup("</h2><p class=\"mt-2 text-sm text-amber-900\">")
      .Text(T(ctx, "ll.arrears.tip_text") + " " + T(ctx, "ll.arrears.tip_detail"))
      .Markup("</p></div>");
}

}  // namespace

// Taken over the whole list, never over one page of it. Credits reduce ArrearsCents just as they
// do in arrearsTotal, while InArrears ignores them.
ArrearsFigures arrearsFigures(const std::vector<ArrearsItem>& items) {
  ArrearsFigures f;
  f.Active = static_cast<std::int64_t>(items.size());
  f.InArrears = countInArrears(items);
  for (const auto& i : items) f.ArrearsCents += i.ArrearsCents;
  return f;
}

// Cuts the requested page out of the full list and hands it, with figures for the whole list, to
// the other overload.
void ArrearsPage(Html& h, const http::RequestContext& ctx, const std::vector<ArrearsItem>& items,
                 std::string_view flash, int page) {
  ListPageView view;
  view.Matched = view.All = static_cast<std::int64_t>(items.size());
  // Works out the page count and brings the page number into range; the offset below depends on
  // it, so this must come first.
  listPagesFor(view, page);
  // Both bounds are held to the list's size, which keeps the iterators valid on a short last page
  // and on an empty list. For example, an offset of 100 with a page size of 50 and 120 items gives
  // first = 100 and last = min(120, 150) = 120.
  const size_t first = std::min(items.size(), static_cast<size_t>(listPageOffset(view)));
  const size_t last = std::min(items.size(), first + kListPageSize);
  const std::vector<ArrearsItem> shown(items.begin() + static_cast<std::ptrdiff_t>(first),
                                       items.begin() + static_cast<std::ptrdiff_t>(last));
  // No `law` is passed, so the guide falls back to the context's jurisdiction.
  ArrearsPage(h, ctx, arrearsFigures(items), shown, flash, page);
}

// `pageItems` must already be the rows of the page asked for: they are drawn as given, and `page`
// serves only the pager.
void ArrearsPage(Html& h, const http::RequestContext& ctx, const ArrearsFigures& figures,
                 const std::vector<ArrearsItem>& pageItems, std::string_view flash, int page,
                 std::span<const jurisdiction::Config* const> law) {
  AppArgs args{T(ctx, "ll.arrears.title"), "arrears", std::string(flash)};
  App(h, ctx, args, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.arrears.rent_arrears"), [&](Html& h) { HelpVideoButton(h, ctx, "arrears"); });
    // Decided by the figures, not by the rows. The return leaves only this lambda, so App still
    // closes the document around the message.
    if (figures.Active == 0) {
      Card(h, [&](Html& h) {
        h.Markup("<p class=\"p-6 text-center text-sm text-gray-600\">")
            .Text(T(ctx, "ll.arrears.no_active"))
            .Markup("</p>");
      });
      return;
    }
    h.Markup("<div class=\"grid grid-cols-2 md:grid-cols-4 gap-4 mb-6\">");
    tile(h, T(ctx, "ll.arrears.active_tenancies"), std::to_string(figures.Active), "text-gray-900");
    tile(h, T(ctx, "ll.arrears.in_arrears"), std::to_string(figures.InArrears), "text-red-700");
    tile(h, T(ctx, "ll.arrears.total_arrears"), arrearsCentsToDollars(figures.ArrearsCents), "text-red-700");
    tile(h, T(ctx, "ll.arrears.paid_up"), std::to_string(figures.Active - figures.InArrears), "text-green-700");
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200\">"
          "<thead class=\"bg-gray-50\"><tr>");
      auto th = [&](std::string_view label, std::string_view align) {
        h.Markup("<th scope=\"col\"")
            .Attr("class", std::string("px-4 py-3 text-xs font-medium uppercase text-gray-600 ") + std::string(align));
        h.Markup(">").Text(label).Markup("</th>");
      };
      th(T(ctx, "ll.tenancies.property"), "text-left");
      th(T(ctx, "ll.tenancies.tenant"), "text-left");
      th(T(ctx, "ll.tenancies.rent"), "text-right");
      th(T(ctx, "ll.arrears.title"), "text-right");
      th(T(ctx, "ll.arrears.overdue"), "text-left");
      // An empty sixth cell stands above the reminder buttons, which have no heading of their own.
      h.Markup("<td></td></tr></thead><tbody class=\"divide-y divide-gray-200\">");
      ListPageView view;
      view.Path = "/app/arrears";
      view.Matched = view.All = figures.Active;
      // Repeats the page calculation with figures.Active as the row count, so the pager's links
      // agree with rows cut by the same rule.
      listPagesFor(view, page);
      for (const auto& item : pageItems) row(h, ctx, item);
      h.Markup("</tbody></table></div>");
      if (view.Pages > 1) ListPager(h, ctx, view, pageItems.size(), "arrears-count");
    });
    // Nobody in arrears means no guide. An empty `law` uses the context's jurisdiction, and the
    // loop then does nothing. The pointers in `law` must not be null. The name is shown only when
    // several guides need telling apart.
    if (figures.InArrears > 0) {
      if (law.empty()) guide(h, ctx, jurisdiction::FromContext(ctx), false);
      for (const jurisdiction::Config* rules : law) guide(h, ctx, *rules, law.size() > 1);
    }
  });
}

}  // namespace html
