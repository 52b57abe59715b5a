// The tasks hub page.
#include "templates/dashboard/tasks_hub.h"

#include <string>
#include <vector>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Draws a page of wizard cards grouped into sections, leaving out what the site does not route.
// TasksHubPage turns the counts and flags of TasksHubData into taskCard lists, section drops the
// cards without a route, and renderTaskCard writes each remaining one as a link or as a greyed
// block. The lists are brace-initialised by position, so the order of the fields here must match
// the order of the values in TasksHubPage.
struct taskCard {
  // href is looked up whole by routeExists, without the cut that servedPath makes, so it has to be
  // a bare path with no query or fragment.
  std::string href, title, desc, count, badge;
  bool disabled = false;
};

void section(Html& h, const http::RequestContext& ctx, std::string_view headingKey,
             const std::vector<taskCard>& cards) {
  // This first pass decides whether the heading is written at all. Markup goes straight to h, so
  // an empty section could not be taken back once its heading was out.
  bool any = false;
  for (const auto& c : cards) any = any || routeExists(ctx, c.href);
  if (!any) return;
  h.Markup("<section class=\"mb-8\"><h2 class=\"text-sm font-semibold text-gray-700 uppercase tracking-wide mb-3\">");
  h.Text(T(ctx, headingKey)).Markup("</h2><div class=\"grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-3 gap-4\">");
  for (const auto& c : cards)
    if (routeExists(ctx, c.href)) renderTaskCard(h, ctx, c.href, c.title, c.desc, c.count, c.badge, c.disabled);
  h.Markup("</div></section>");
}

// Builds the count text from two catalogue keys: for "tasks.count_active", 1 uses
// "tasks.count_active_one" and 4 uses the key itself. Zero or less gives an empty string, which
// makes renderTaskCard leave out the count paragraph.
std::string countLine(const http::RequestContext& ctx, std::string_view key, int n) {
  if (n <= 0) return "";
  return n == 1 ? Tf(ctx, std::string(key) + "_one", n) : Tf(ctx, key, n);
}

}  // namespace

void renderTaskCard(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view title,
                    std::string_view desc, std::string_view count, std::string_view badge, bool disabled) {
  if (disabled) {
    h.Markup(
        "<div class=\"block p-5 rounded-lg border border-gray-200 bg-gray-50 text-gray-500 opacity-60 "
        "cursor-not-allowed\" aria-disabled=\"true\"><div class=\"flex items-start justify-between gap-2\">"
        "<h3 class=\"font-semibold text-gray-600\">");
    h.Text(title).Markup("</h3>");
    // The badge is compared with these exact words, which are codes and not display text; the
    // visible label comes from the catalogue. Another value draws no badge.
    if (badge == "needs setup")
      h.Markup("<span class=\"text-xs px-2 py-0.5 rounded-full bg-gray-200 text-gray-700 whitespace-nowrap\">")
          .Text(T(ctx, "tasks.badge_needs_setup"))
          .Markup("</span>");
    h.Markup("</div><p class=\"mt-1 text-sm\">").Text(desc).Markup("</p></div>");
    return;
  }
  // The tag stays open after href; the class attribute that follows begins with a space and brings
  // the closing bracket.
  h.Markup("<a").Attr("href", href);
  h.Markup(
      " class=\"block p-5 rounded-lg border border-gray-200 bg-white hover:border-indigo-300 hover:bg-indigo-50 "
      "focus:outline-none focus-visible:ring-2 focus-visible:ring-indigo-500\"><div class=\"flex items-start "
      "justify-between gap-2\"><h3 class=\"font-semibold text-gray-900\">");
  h.Text(title).Markup("</h3>");
  if (badge == "ready")
    h.Markup("<span class=\"text-xs px-2 py-0.5 rounded-full bg-amber-100 text-amber-800 whitespace-nowrap\">")
        .Text(T(ctx, "tasks.badge_ready"))
        .Markup("</span>");
  else if (badge == "needs setup")
    h.Markup("<span class=\"text-xs px-2 py-0.5 rounded-full bg-blue-100 text-blue-800 whitespace-nowrap\">")
        .Text(T(ctx, "tasks.badge_needs_setup"))
        .Markup("</span>");
  h.Markup("</div><p class=\"mt-1 text-sm text-gray-600\">").Text(desc).Markup("</p>");
  if (!count.empty()) h.Markup("<p class=\"mt-3 text-sm font-medium text-indigo-700\">").Text(count).Markup("</p>");
  h.Markup("</a>");
}

void TasksHubPage(Html& h, const http::RequestContext& ctx, const TasksHubData& d) {
  const std::string title = T(ctx, "tasks.hub_title");
  App(h, ctx, {.title = title, .active = "tasks"}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<p class=\"text-sm text-gray-600 mb-6 max-w-3xl\">").Text(T(ctx, "tasks.hub_intro")).Markup("</p>");
    // With PropertyCount 0 the first card is both disabled and marked "needs setup". The second is
    // disabled without a badge when no tenancy is active, and its count is then empty too.
    section(h, ctx, "tasks.section_tenancy",
            {{"/new-tenancy", T(ctx, "tasks.start_tenancy"), T(ctx, "tasks.start_tenancy_desc"), "",
              d.PropertyCount == 0 ? "needs setup" : "", d.PropertyCount == 0},
             {"/end-tenancy", T(ctx, "tasks.end_tenancy"), T(ctx, "tasks.end_tenancy_desc"),
              countLine(ctx, "tasks.count_active", d.ActiveTenancies), "", d.ActiveTenancies == 0}});
    // Neither card here is ever disabled; having no arrears only removes the count and the "ready"
    // badge.
    section(h, ctx, "tasks.section_rent",
            {{"/send-arrears-notice", T(ctx, "tasks.send_arrears"),
              T(ctx, d.CanSign ? "tasks.send_arrears_desc" : "tasks.send_arrears_desc_unsigned"),
              countLine(ctx, "tasks.count_arrears", d.ArrearsCount), d.ArrearsCount > 0 ? "ready" : "", false},
             {"/import-bank", T(ctx, "tasks.import_bank"), T(ctx, "tasks.import_bank_desc"), "", "", false}});
    if (d.IsNZ) {
      // A missing connection outranks waiting work: with 3 bonds to lodge and no connection the
      // badge is "needs setup", once connected it is "ready", and with none waiting it is empty.
      // The card stays a link in all three cases.
      std::string badge = !d.BondConnected ? "needs setup" : d.BondLodgeCount > 0 ? "ready" : "";
      section(h, ctx, "tasks.section_compliance",
              {{"/lodge-bond", T(ctx, "tasks.lodge_bond"), T(ctx, "tasks.lodge_bond_desc"),
                countLine(ctx, "tasks.count_bond_pending", d.BondLodgeCount), badge, false},
               {"/app/inspections/new", T(ctx, "tasks.book_inspection"), T(ctx, "tasks.book_inspection_desc"), "", "",
                d.ActiveTenancies == 0}});
    }
  });
}

}  // namespace html
