// The maintenance console: jobs across the managed properties, most pressing first, each with its
// cost form while it is open.
#include "templates/pm/maintenance.h"

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/pm/components.h"

namespace html {
namespace {

// Draws the maintenance list: filter links, a table with a row per job, and a line of cost totals
// below. A job counts as open unless its status is completed or cancelled; that one test decides
// both which rows get a cost form and how many jobs the totals line reports. PMMaintenancePage
// keeps the order of the rows it is given and calls cost and costForm for a row, then summary for
// the same rows. Amounts stay in whole cents until they are printed, and an actual cost takes the
// place of the estimate wherever both exist.
bool open(const PMMaintRow& r) { return r.Status != "completed" && r.Status != "cancelled"; }

// Zero means no amount here. With 12000 actual and 15000 estimated cents the cell shows the 12000,
// marked as actual; with neither it shows a dash.
void cost(Html& h, const http::RequestContext& ctx, const PMMaintRow& r) {
  if (r.ActualCostCents > 0)
    h.Text(model::FormatMoneyCentsExact(r.ActualCostCents))
        .Markup(" <span class=\"text-xs text-green-800\">")
        .Text(T(ctx, "pm.maintenance.cost_actual"))
        .Markup("</span>");
  else if (r.EstimatedCostCents > 0)
    h.Text(model::FormatMoneyCentsExact(r.EstimatedCostCents))
        .Markup(" <span class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "pm.maintenance.cost_est"))
        .Markup("</span>");
  else h.Markup("<span class=\"text-gray-600\">-</span>");
}

// Gives the bare form a number input accepts, with no currency sign or grouping. 12305 becomes
// "123", ".", "0" and "5", so 123.05; without the added zero it would read 123.5. Expects zero or
// more cents.
std::string dollars(std::int64_t cents) {
  return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
}

void costForm(Html& h, const http::RequestContext& ctx, const PMMaintRow& r) {
  // Several of these forms can be on the page, so the job's ID goes into the element ids to tie a
  // label to its own input. The posted names stay the same for all jobs.
  const std::string field = "actual_cost_" + r.ID, done = "mark_done_" + r.ID;
  h.Markup("<details class=\"text-left\"><summary class=\"cursor-pointer text-xs font-medium text-indigo-800\">");
  h.Text(T(ctx, "pm.maintenance.record_cost")).Markup("</summary><form method=\"post\" class=\"mt-2 space-y-2\"");
  h.Attr("action", "/app/pm/maintenance/" + r.ID + "/cost").Markup(">");
  CSRFField(h, ctx);
  h.Markup("<label class=\"block text-xs text-gray-700\"")
      .Attr("for", field)
      .Markup(">")
      .Text(T(ctx, "pm.maintenance.actual_cost"));
  // step="0.01" lets cents through; the browser's default step of 1 would reject them. The box
  // starts with the recorded cost, so a job without one starts at 0.00, and saving it untouched
  // sends that value.
  h.Markup(
       "</label><input type=\"number\" name=\"actual_cost\" step=\"0.01\" min=\"0\" placeholder=\"0.00\" "
       "class=\"w-28 rounded-md border border-gray-300 px-2 py-1 text-sm\"")
      .Attr("id", field)
      .Attr("value", dollars(r.ActualCostCents))
      .Markup("><div class=\"flex items-center gap-1\"><input type=\"checkbox\" name=\"mark_done\" value=\"1\"")
      .Attr("id", done)
      .Markup("><label class=\"text-xs text-gray-700\"")
      .Attr("for", done)
      .Markup(">")
      .Text(T(ctx, "pm.maintenance.mark_done"))
      .Markup(
          "</label></div><button type=\"submit\" class=\"rounded-md bg-indigo-700 px-2 py-1 text-xs font-medium text-white\">");
  h.Text(T(ctx, "pm.maintenance.save_cost")).Markup("</button></form></details>");
}

// Totals cover the rows passed in, so they follow the filter in use and not the whole set of jobs.
void summary(Html& h, const http::RequestContext& ctx, const std::vector<PMMaintRow>& rows) {
  std::int64_t actual = 0, estimated = 0, openJobs = 0;
  for (const auto& r : rows) {
    actual += r.ActualCostCents;
    // An estimate counts only while no actual cost is recorded, so a job isn't added twice. Rows
    // of 20000 actual with 15000 estimated and 0 actual with 5000 estimated give 20000 confirmed
    // and 5000 pending.
    if (r.ActualCostCents == 0) estimated += r.EstimatedCostCents;
    if (open(r)) ++openJobs;
  }
  // With no money to report the line is dropped, even when there are open jobs.
  if (actual <= 0 && estimated <= 0) return;
  h.Markup("<p class=\"mt-3 text-right text-sm text-gray-700\">");
  if (actual > 0)
    h.Text(T(ctx, "pm.maintenance.confirmed_costs") + " ")
        .Markup("<b>")
        .Text(model::FormatMoneyCentsExact(actual))
        .Markup("</b> ");
  // The two sums are tested separately, so either can appear without the other.
  if (estimated > 0)
    h.Text(T(ctx, "pm.maintenance.estimated_pending") + " ")
        .Markup("<b>")
        .Text(model::FormatMoneyCentsExact(estimated))
        .Markup("</b> ");
  if (openJobs > 0) h.Text(Tf(ctx, "pm.maintenance.open_jobs", openJobs));
  h.Markup("</p>");
}

}  // namespace

// The caller chooses the rows; showAll doesn't filter here, it just marks the current link and
// picks the text for an empty list.
void PMMaintenancePage(Html& h, const http::RequestContext& ctx, const std::vector<PMMaintRow>& rows,
                       std::string_view flash, bool showAll) {
  App(h, ctx, AppArgs{T(ctx, "pm.maintenance.title"), "pm-maintenance", std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.maintenance.title"), [&](Html& h) {
      if (routeExists(ctx, "/app/maintenance/new")) BtnPrimary(h, "/app/maintenance/new", T(ctx, "pm.maintenance.new"));
    });
    h.Markup("<nav class=\"mb-4 flex gap-2 text-sm\" aria-label=\"").Text(T(ctx, "pm.maintenance.title")).Markup("\">");
    // The two flags are opposites, so exactly one link is marked as current.
    for (auto [href, key, active] : {std::tuple{"/app/pm/maintenance", "pm.maintenance.filter_open", !showAll},
                                     std::tuple{"/app/pm/maintenance?all=1", "pm.maintenance.filter_all", showAll}}) {
      h.Markup("<a").Attr("href", href);
      h.Markup(active ? " aria-current=\"page\" class=\"rounded-md bg-indigo-700 px-3 py-1 text-white\">"
                      : " class=\"rounded-md border border-gray-300 bg-white px-3 py-1 text-gray-800\">");
      h.Text(T(ctx, key)).Markup("</a>");
    }
    h.Markup("</nav>");
    // An empty list ends the content here, without table, totals or row script.
    if (rows.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<p class=\"p-6 text-center text-sm text-gray-700\">")
            .Text(T(ctx, showAll ? "pm.maintenance.empty_all" : "pm.maintenance.empty_open"))
            .Markup("</p>");
      });
      return;
    }
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr>");
      // The first entry names std::pair and so fixes the type of the list; the others are
      // converted to it. The cells of a row are written in this same order, so a new column has to
      // be added in both places.
      for (auto [key, cls] : {std::pair{"pm.maintenance.col_title", "text-left"},
                              {"pm.maintenance.col_property", "hidden text-left sm:table-cell"},
                              {"pm.maintenance.col_landlord", "hidden text-left lg:table-cell"},
                              {"pm.maintenance.col_priority", "text-center"},
                              {"pm.maintenance.col_status", "text-center"},
                              {"pm.maintenance.col_cost", "hidden text-right sm:table-cell"}})
        h.Markup("<th scope=\"col\"")
            .Attr("class", std::string("px-3 py-2 text-xs font-medium uppercase text-gray-600 ") + cls)
            .Markup(">")
            .Text(T(ctx, key))
            .Markup("</th>");
      // The last column looks untitled, but its name is still read out by screen readers.
      h.Markup("<th scope=\"col\"><span class=\"sr-only\">")
          .Text(T(ctx, "pm.maintenance.record_cost"))
          .Markup(
              "</span></th></tr></thead>"
              "<tbody class=\"divide-y divide-gray-200\">");
      for (const auto& r : rows) {
        // The script finds rows by data-job and reads the address to open from data-job-href. The
        // tag stays open so that the attribute can be added, and is closed with the first cell.
        h.Markup("<tr class=\"align-top hover:bg-gray-50\" data-job")
            .Attr("data-job-href", "/app/maintenance/" + r.ID + "/edit");
        h.Markup("><td class=\"px-3 py-2\"><span class=\"font-medium text-gray-900\">").Text(r.Title).Markup("</span>");
        if (!r.DueDate.empty())
          h.Markup("<div class=\"text-xs text-gray-600\">")
              .Text(Tf(ctx, "pm.maintenance.due", r.DueDate))
              .Markup("</div>");
        h.Markup("</td><td class=\"hidden px-3 py-2 sm:table-cell\"><a")
            .Attr("href", "/app/properties/" + r.PropertyID + "/summary");
        h.Markup(" class=\"text-indigo-800 hover:underline\">")
            .Text(r.PropertyAddress)
            .Markup("</a></td><td class=\"hidden px-3 py-2 lg:table-cell\">");
        // Without a contact there is nothing to link to, so the cell shows a dash.
        if (!r.LandlordContactID.empty())
          h.Markup("<a")
              .Attr("href", "/app/pm/contacts/" + r.LandlordContactID)
              .Markup(" class=\"text-indigo-800 hover:underline\">")
              .Text(r.LandlordContactName)
              .Markup("</a>");
        else h.Text("-");
        h.Markup("</td><td class=\"px-3 py-2 text-center\">");
        pmPriorityBadge(h, ctx, r.Priority);
        h.Markup("</td><td class=\"px-3 py-2 text-center\">");
        pmMaintStatusBadge(h, ctx, r.Status);
        h.Markup("</td><td class=\"hidden px-3 py-2 text-right xs:table-cell\" data-cost>");
        cost(h, ctx, r);
        h.Markup("</td><td class=\"px-3 py-2\">");
        // Completed and cancelled jobs get no form, but the bill link below has its own conditions
        // and can still appear for them.
        if (open(r)) costForm(h, ctx, r);
        // A bill link needs a recorded cost, a landlord contact and an existing route; an estimate
        // isn't enough. The hidden title tells apart links that otherwise read the same.
        if (r.ActualCostCents > 0 && !r.LandlordContactID.empty() &&
            routeExists(ctx, "/app/pm/maintenance/" + r.ID + "/bill"))
          h.Markup("<a class=\"mt-1 block text-xs font-medium text-indigo-800 hover:underline\"")
              .Attr("href", "/app/pm/maintenance/" + r.ID + "/bill")
              .Markup(">")
              .Text(T(ctx, "pm.maintenance.bill"))
              .Markup("<span class=\"sr-only\"> ")
              .Text(r.Title)
              .Markup("</span></a>");
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    summary(h, ctx, rows);
    // Placed after the table so the rows exist when the script looks for them. A click on a link
    // or form control keeps its own effect, and "details" is in that list so that opening the cost
    // form doesn't leave the page.
    InlineScript(
        h, ctx,
        "document.querySelectorAll('tr[data-job]').forEach(function(r){r.addEventListener('click',function(e){"
        "if(e.target.closest('a,button,form,input,select,textarea,details'))return;window.location=r.dataset.jobHref;});});");
  });
}

}  // namespace html
