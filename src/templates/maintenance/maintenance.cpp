// The maintenance pages.
#include "templates/maintenance/maintenance.h"

#include <fmt/format.h>

#include <ctime>

#include "http/url.h"
#include "money/text.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// Draws the list of maintenance requests, the request form and a tenancy's maintenance tab. The
// list and the tab feed their rows to one table builder, which adds the status, edit and delete
// controls that lead back to /app/maintenance addresses. The form takes its field values from two
// lookups, formVal for text and maintenanceSelected for selects, and shows tradie quotes, invoices
// and photos below it. Markup is written into Html in call order and no state is kept between
// calls, so a helper that leaves a tag open relies on its caller to close it.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kPrimary =
    "inline-flex items-center gap-1 rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
    "hover:bg-indigo-700";
constexpr std::string_view kOutlined =
    "inline-flex items-center gap-1 rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium "
    "text-gray-700 hover:bg-gray-50";
// Ends in a space because the colour classes are appended directly after it; without it the last
// size class and the first colour class would run together.
constexpr std::string_view kBadge = "inline-flex rounded-full px-2 py-0.5 text-xs font-medium ";
constexpr std::string_view kGrey = "bg-gray-100 text-gray-600";

// Formats cents as an editable number without a currency sign: 12345 gives "123.45", 5 gives
// "0.05" and -250 gives "-2.50".
std::string dollarsPlain(std::int64_t cents) {
  // The magnitude is taken in unsigned arithmetic because negating the smallest int64 value would
  // overflow. The sign is printed separately, so -5 keeps its minus as "-0.05" although the dollar
  // part is zero.
  const std::uint64_t a = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  return fmt::format("{}{}.{:02d}", cents < 0 ? "-" : "", a / 100, a % 100);
}

void dash(Html& h) { h.Markup("<span class=\"text-gray-500\">-</span>"); }

// One status step of a row: its own small form posting the target status.
void statusButton(Html& h, const http::RequestContext& ctx, const std::string& id, std::string_view target,
                  std::string_view label, std::string_view tip, std::string_view colour) {
  // The request is named by the path and the new status by a hidden field, so every step posts to
  // the same address. tip and label are catalogue keys, while target is the stored status value
  // and must not be translated.
  h.Markup("<form method=\"POST\" class=\"inline\"")
      .URLAttr("action", "/app/maintenance/" + id + "/status")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<input type=\"hidden\" name=\"status\"").Attr("value", target).Markup(">");
  h.Markup("<button type=\"submit\"")
      .Attr("title", T(ctx, tip))
      .Attr("class", "rounded px-2 py-1 text-xs font-medium " + std::string(colour))
      .Markup(">")
      .Text(T(ctx, label))
      .Markup("</button></form>");
}

// Offers the next steps from the current status: reported leads to assigned, assigned to
// in_progress or straight to completed, and in_progress to completed. An assigned request
// therefore shows two buttons. A request that is no longer open returns before the wrapper is
// written.
void statusButtons(Html& h, const http::RequestContext& ctx, const model::MaintenanceRequest& r) {
  if (!model::MaintenanceIsOpen(r.Status)) return;
  h.Markup("<div class=\"inline-flex items-center gap-1\">");
  if (r.Status == "reported")
    statusButton(h, ctx, r.ID, "assigned", "ll.maint.btn_assign", "ll.maint.tip_assign",
                 "bg-blue-100 text-blue-700 hover:bg-blue-200");
  if (r.Status == "assigned")
    statusButton(h, ctx, r.ID, "in_progress", "ll.maint.btn_start", "ll.maint.tip_start",
                 "bg-amber-100 text-amber-800 hover:bg-amber-200");
  if (r.Status == "assigned" || r.Status == "in_progress")
    statusButton(h, ctx, r.ID, "completed", "ll.maint.btn_complete", "ll.maint.tip_complete",
                 "bg-green-100 text-green-800 hover:bg-green-200");
  h.Markup("</div>");
}

// Prefers the actual cost, then the estimate marked with "~" and a tooltip, then a dash. The tests
// ask whether a value is present, not whether it is nonzero, so a recorded actual cost of 0 is
// shown and does not fall back to the estimate.
void costCell(Html& h, const http::RequestContext& ctx, const model::MaintenanceRequest& r) {
  if (r.ActualCostCents) {
    h.Text(centsToDollars(r.ActualCostCents));
  } else if (r.EstimatedCostCents) {
    h.Markup("<span class=\"text-gray-500\"").Attr("title", T(ctx, "ll.maint.tip_estimated")).Markup(">~");
    h.Text(centsToDollars(r.EstimatedCostCents)).Markup("</span>");
  } else {
    dash(h);
  }
}

// The table of the list and of the tenancy tab; the list adds the property column, the tenant
// names and Delete.
void requestTable(Html& h, const http::RequestContext& ctx, const std::vector<model::MaintenanceRequest>& rows,
                  bool mainList) {
  h.Markup(
      "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\" "
      "data-testid=\"maintenance-table\"><thead class=\"bg-gray-50\"><tr>");
  // The headings must follow the order of the cells written for each row below. With the actions
  // column the main list has eight columns and the tenancy tab seven, so a column added here needs
  // a matching cell under the same mainList condition.
  std::vector<std::string_view> heads = {"ll.maint.title_col"};
  if (mainList) heads.push_back("ll.maint.property");
  for (auto k : {"ll.maint.priority", "ll.maint.status", "ll.maint.assigned_to", "ll.maint.due", "ll.maint.cost"})
    heads.push_back(k);
  for (auto k : heads)
    h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left font-semibold text-gray-700\">")
        .Text(T(ctx, k))
        .Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
      .Text(T(ctx, "ll.maint.actions"))
      .Markup("</span></th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& r : rows) {
    h.Markup("<tr class=\"hover:bg-gray-50\"").Attr("data-status", r.Status).Markup(">");
    h.Markup("<td class=\"px-4 py-2\"><div class=\"font-medium text-gray-900\">").Text(r.Title).Markup("</div>");
    // The description is optional and may also be present but blank; both tests are needed to
    // avoid dereferencing a missing value and to avoid an empty line under the title.
    if (r.Description && !r.Description->empty())
      h.Markup("<div class=\"max-w-xs truncate text-xs text-gray-600\">").Text(*r.Description).Markup("</div>");
    if (mainList && !r.TenantNames.empty())
      h.Markup("<div class=\"text-xs text-gray-600\">").Text(r.TenantNames).Markup("</div>");
    h.Markup("</td>");
    if (mainList) h.Markup("<td class=\"px-4 py-2 text-gray-700\">").Text(r.PropertyAddress).Markup("</td>");
    h.Markup("<td class=\"px-4 py-2\"><span")
        .Attr("class", std::string(kBadge) + priorityBadge(r.Priority))
        .Markup(">");
    h.Text(T(ctx, "ll.maint.priority_" + r.Priority)).Markup("</span></td>");
    // statusLabel can return the raw status when no translation exists, and the capitalize class
    // then still gives it a capital first letter.
    h.Markup("<td class=\"px-4 py-2\"><span")
        .Attr("class", std::string(kBadge).append("capitalize ").append(statusBadge(r.Status)))
        .Markup(">")
        .Text(statusLabel(ctx, r.Status))
        .Markup("</span></td>");
    h.Markup("<td class=\"px-4 py-2 text-gray-700\">");
    if (r.TradieName.empty()) dash(h);
    else h.Text(r.TradieName);
    h.Markup("</td><td class=\"px-4 py-2 whitespace-nowrap text-gray-700\">");
    // Keeps the date part when the value carries a time: "2025-03-05T00:00:00Z" becomes
    // "2025-03-05" before formatting. Starting at position 0 means a shorter string is passed
    // whole and does not throw.
    if (r.DueDate && !r.DueDate->empty()) h.Text(fmtDate(r.DueDate->substr(0, 10)));
    else dash(h);
    h.Markup("</td><td class=\"px-4 py-2 whitespace-nowrap text-gray-900\">");
    costCell(h, ctx, r);
    h.Markup(
        "</td><td class=\"px-4 py-2 text-right whitespace-nowrap\"><div class=\"inline-flex items-center gap-2\">");
    statusButtons(h, ctx, r);
    h.Markup("<a class=\"text-xs font-medium text-indigo-700 hover:underline\"")
        .URLAttr("href", "/app/maintenance/" + r.ID + "/edit")
        .Markup(">")
        .Text(T(ctx, "ll.maint.btn_edit"))
        .Markup("</a>");
    // Delete goes through htmx rather than a form: after the confirmation and a successful answer,
    // the "delete" swap removes the closest table row whatever the response body holds, so the
    // page is not reloaded. The target relies on the button staying inside its row.
    if (mainList)
      h.Markup("<button type=\"button\" class=\"rounded px-2 py-1 text-xs font-medium text-red-700 hover:bg-red-50\"")
          .Attr("hx-delete", "/app/maintenance/" + r.ID)
          .Attr("hx-target", "closest tr")
          .Attr("hx-swap", "delete")
          .Attr("hx-confirm", T(ctx, "ll.maint.delete_confirm"))
          .Markup(" data-error-toast>")
          .Text(T(ctx, "ll.maint.btn_delete"))
          .Markup("</button>");
    h.Markup("</div></td></tr>");
  }
  h.Markup("</tbody></table></div>");
}

// Writes only the opening tag. The caller adds the options and must write the closing select tag
// itself. The name also serves as the id, so a name may occur once per page.
void select(Html& h, std::string_view name, bool required) {
  h.Markup("<select").Attr("id", name).Attr("name", name);
  if (required) h.Markup(" required");
  h.Attr("class", kInput).Markup(">");
}

// An option is selected when its value equals the selected text exactly. An empty selection
// therefore picks the option with the empty value, which is how the "none" and "select a property"
// entries become the default. An empty dataProperty leaves the data-property attribute out.
void option(Html& h, std::string_view value, std::string_view label, std::string_view selected,
            std::string_view dataProperty = {}) {
  h.Markup("<option").Attr("value", value);
  if (!dataProperty.empty()) h.Attr("data-property", dataProperty);
  if (value == selected) h.Markup(" selected");
  h.Markup(">").Text(label).Markup("</option>");
}

// Attributes are added while the tag is still open, so the closing bracket has to come last. extra
// is written as markup, not as an attribute value, so a caller passes a complete attribute such as
// inputmode="decimal" from the code, not text from a user.
void input(Html& h, std::string_view type, std::string_view name, std::string_view value, std::string_view placeholder,
           bool required, std::string_view extra = {}) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", value);
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  if (required) h.Markup(" required");
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Attr("class", kInput).Markup(">");
}

void textarea(Html& h, std::string_view name, int rows, std::string_view value) {
  h.Markup("<textarea").Attr("id", name).Attr("name", name).Attr("rows", std::to_string(rows)).Attr("class", kInput);
  h.Markup(">").Text(value).Markup("</textarea>");
}

// A picker of the form as a type-ahead search (kind: "property", "tenancy" or "tradie" names its
// texts); the chosen value, when there is one, is its one chip.
void picker(Html& h, const http::RequestContext& ctx, SearchPickerSpec s, std::string_view kind,
            const std::optional<PickerChoice>& chosen) {
  // The kind becomes part of four catalogue keys: "tradie" gives "ll.maint.tradie_search_hint",
  // "ll.maint.tradie_matches", "ll.maint.tradie_chosen" and "ll.maint.tradie_none_found". A new
  // kind needs all four texts in the catalogue.
  const std::string k(kind);
  const std::string hint = "ll.maint." + k + "_search_hint", matches = "ll.maint." + k + "_matches",
                    chosenLabel = "ll.maint." + k + "_chosen", none = "ll.maint." + k + "_none_found";
  // The keys are passed by position, so their order matters. They go on untranslated, whereas the
  // label inside the spec has already been translated by the caller.
  SingleSearchPicker(h, ctx, std::move(s), {hint, matches, chosenLabel, none}, chosen);
}

}  // namespace

// The comparison is case-sensitive. "reported" is grey too, but with darker text than the
// fallback, so an unknown status can still be told apart from it.
std::string statusBadge(std::string_view status) {
  if (status == "reported") return "bg-gray-100 text-gray-700";
  if (status == "assigned") return "bg-blue-100 text-blue-700";
  if (status == "in_progress") return "bg-amber-100 text-amber-800";
  if (status == "completed") return "bg-green-100 text-green-800";
  if (status == "cancelled") return "bg-red-100 text-red-700";
  return std::string(kGrey);
}

// "low" has no line of its own and takes the grey fallback together with unknown values.
std::string priorityBadge(std::string_view priority) {
  if (priority == "urgent") return "bg-red-100 text-red-700";
  if (priority == "high") return "bg-orange-100 text-orange-800";
  if (priority == "normal") return "bg-blue-100 text-blue-700";
  return std::string(kGrey);
}

// Detects a missing translation by T handing back the key itself. For a status "paused" without a
// text, the lookup returns "ll.maint.status_paused", which equals the key, and the label becomes
// "paused".
std::string statusLabel(const http::RequestContext& ctx, std::string_view status) {
  const std::string key = "ll.maint.status_" + std::string(status);
  std::string text = T(ctx, key);
  return text == key ? std::string(status) : text;
}

// A missing value and zero differ: the first gives empty text, the second goes through the
// formatter. costCell tests for presence first, so an absent cost appears there as a dash and not
// as an empty cell.
std::string centsToDollars(const std::optional<std::int64_t>& cents) {
  if (!cents) return "";
  return centsToNZD(*cents);
}

// ---- list ----

void MaintenancePage(Html& h, const http::RequestContext& ctx, const MaintenanceListData& d) {
  App(h, ctx, {.title = T(ctx, "ll.maint.title"), .active = "maintenance", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.maint.maint_requests"), [&](Html& h) {
      // The filters are carried into the new-request form so that it can preselect them. They are
      // kept as received, so they are escaped here; a raw "&" in one would otherwise start another
      // query parameter.
      h.Markup("<a")
          .Attr("class", kPrimary)
          .URLAttr("href", "/app/maintenance/new?tenancy_id=" + http::QueryEscape(d.TenancyID) +
                               "&property_id=" + http::QueryEscape(d.PropertyID))
          .Markup(">")
          .Text(T(ctx, "ll.maint.add_request"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"mx-auto mt-4 max-w-7xl\">");
    Card(h, [&](Html& h) {
      // The guide is meant for a list with no requests at all. A page that continues an earlier
      // one can also come up empty, and it then keeps the table, because requests do exist on the
      // pages before it.
      if (d.Requests.empty() && !d.Paged) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.maint.empty"), GuideMaintenance());
        return;
      }
      requestTable(h, ctx, d.Requests, true);
      if (!d.OlderURL.empty()) {
        h.Markup("<div class=\"p-3 text-center\"><a").Attr("class", kOutlined).URLAttr("href", d.OlderURL).Markup(">");
        h.Text(T(ctx, "ll.maint.older")).Markup("</a></div>");
      }
    });
    h.Markup("</div>");
  });
}

// ---- form ----

std::string formVal(const MaintenanceFormData& d, std::string_view field) {
  // Typed cost text wins over the stored amount, so a refused entry such as "12x" comes back as
  // the user left it. The test is for presence: a field that was cleared and posted stays empty
  // and does not return to the old cost. Both checks come before the request check and so work
  // without a request.
  if (field == "estimated_cost" && d.TypedEstimatedCost) return *d.TypedEstimatedCost;
  if (field == "actual_cost" && d.TypedActualCost) return *d.TypedActualCost;
  if (!d.Request) return "";
  const auto& r = *d.Request;
  if (field == "title") return r.Title;
  if (field == "description") return r.Description.value_or("");
  if (field == "due_date") return r.DueDate.value_or("");
  // Uses the plain form, not centsToDollars, so that the input holds "123.45" without a currency
  // sign.
  if (field == "estimated_cost") return r.EstimatedCostCents ? dollarsPlain(*r.EstimatedCostCents) : "";
  if (field == "actual_cost") return r.ActualCostCents ? dollarsPlain(*r.ActualCostCents) : "";
  if (field == "notes") return r.Notes.value_or("");
  return "";
}

// Chooses between two sources. With a request its own values decide, and an unknown field gives
// empty text; without one the page's filters and the priority "normal" apply. The request counts
// here even when it has no ID, unlike in MaintenanceFormPage, where such a request is still
// treated as new.
std::string maintenanceSelected(std::string_view field, const MaintenanceFormData& d) {
  if (d.Request) {
    const auto& r = *d.Request;
    if (field == "priority") return r.Priority;
    if (field == "property_id") return r.PropertyID;
    // Only the tenancy falls back to the page's value when the request has none; the property is
    // taken from the request as it is.
    if (field == "tenancy_id") return r.TenancyID ? *r.TenancyID : d.TenancyID;
    if (field == "tradie_id") return r.AssignedTradieID.value_or("");
    return "";
  }
  if (field == "priority") return "normal";
  if (field == "tenancy_id") return d.TenancyID;
  if (field == "property_id") return d.PropertyID;
  return "";
}

namespace {

constexpr std::string_view kPill = "inline-flex rounded-full px-2 py-0.5 text-xs font-medium ";
constexpr std::string_view kPillGreen = "bg-emerald-50 text-emerald-700";
constexpr std::string_view kPillRed = "bg-red-50 text-red-700";
constexpr std::string_view kPillAmber = "bg-amber-50 text-amber-700";

// A POST form carrying only the CSRF field, with one button.
void tradieActionForm(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view classes,
                      std::string_view label) {
  // The decision is part of the action address, so no hidden status field is needed as in
  // statusButton. The label arrives already translated.
  h.Markup("<form method=\"POST\" class=\"inline\"").URLAttr("action", action).Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"").Attr("class", classes).Markup(">").Text(label).Markup("</button></form>");
}

// The first line of an item (amount, badge, "from" name), its description and its time.
void tradieItemHead(Html& h, const http::RequestContext& ctx, std::int64_t cents, std::string_view badgeColour,
                    std::string_view badgeKey, const std::string& name, const std::string& description,
                    std::chrono::system_clock::time_point created, const jurisdiction::Zone& zone) {
  h.Markup("<div class=\"flex flex-wrap items-center gap-2\"><span class=\"font-semibold text-gray-900\">")
      .Text(centsToNZD(cents))
      .Markup("</span><span")
      .Attr("class", std::string(kPill) + std::string(badgeColour))
      .Markup(">")
      .Text(T(ctx, badgeKey))
      .Markup("</span>");
  // An empty name drops the whole "from" part, so the word is not left standing alone.
  if (!name.empty())
    h.Markup("<span class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "ll.maint.invoice_from"))
        .Text(" ")
        .Text(name)
        .Markup("</span>");
  h.Markup("</div>");
  if (!description.empty()) h.Markup("<p class=\"mt-1 text-sm text-gray-700\">").Text(description).Markup("</p>");
  h.Markup("<p class=\"mt-1 text-xs text-gray-600\"><time>")
      .Text(tradieSubmittedAt(created, zone))
      .Markup("</time></p>");
}

// Lists the quotes in the order given and offers accept and decline on those still awaiting a
// decision. Without quotes it writes nothing, so the page has no empty heading.
void tradieQuotesPanel(Html& h, const http::RequestContext& ctx, const std::vector<MaintenanceTradieQuoteRow>& quotes,
                       const jurisdiction::Zone& zone) {
  if (quotes.empty()) return;
  h.Markup(
      "<section class=\"mt-6 border-t border-gray-200 pt-4\" aria-labelledby=\"maint-quotes\" data-tradie-quotes>");
  h.Markup("<h2 id=\"maint-quotes\" class=\"mb-3 text-sm font-semibold text-gray-900\">")
      .Text(T(ctx, "ll.maint.quotes_title"));
  h.Markup("</h2><ul class=\"space-y-2\">");
  for (const auto& q : quotes) {
    // A status other than accepted or declined gets the amber "submitted" badge.
    const bool accepted = q.Status == "accepted", declined = q.Status == "declined";
    h.Markup("<li class=\"rounded-lg bg-gray-50 p-3\" data-quote").Attr("data-quote-id", q.ID).Markup(">");
    tradieItemHead(h, ctx, q.AmountCents,
                   accepted   ? kPillGreen
                   : declined ? kPillRed
                              : kPillAmber,
                   accepted   ? "ll.maint.quote_status_accepted"
                   : declined ? "ll.maint.quote_status_declined"
                              : "ll.maint.quote_status_submitted",
                   q.TradieName, q.Description, q.CreatedAt, zone);
    // The buttons need the exact status "submitted", a stricter test than the badge uses, so an
    // unexpected status is displayed but cannot be acted on from here.
    if (q.Status == "submitted") {
      h.Markup("<div class=\"mt-2 flex flex-wrap gap-2\">");
      tradieActionForm(h, ctx, "/app/maintenance/quotes/" + q.ID + "/accept",
                       "rounded-md bg-emerald-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-emerald-800",
                       T(ctx, "ll.maint.quote_accept"));
      tradieActionForm(h, ctx, "/app/maintenance/quotes/" + q.ID + "/decline",
                       "rounded-md border border-red-300 bg-white px-3 py-1.5 text-sm font-medium text-red-700 "
                       "hover:bg-red-50",
                       T(ctx, "ll.maint.quote_decline"));
      h.Markup("</div>");
    }
    h.Markup("</li>");
  }
  h.Markup("</ul></section>");
}

// Works like the quotes panel, but with two states: "paid" is green and has no further action, and
// any other status is amber with a mark-paid button. The download link is shown in both states.
void tradieInvoicesPanel(Html& h, const http::RequestContext& ctx,
                         const std::vector<MaintenanceTradieInvoiceRow>& invoices, const jurisdiction::Zone& zone) {
  if (invoices.empty()) return;
  h.Markup(
      "<section class=\"mt-6 border-t border-gray-200 pt-4\" aria-labelledby=\"maint-invoices\" "
      "data-tradie-invoices><h2 id=\"maint-invoices\" class=\"mb-3 text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.maint.invoices_title")).Markup("</h2><ul class=\"space-y-2\">");
  for (const auto& i : invoices) {
    const bool paid = i.Status == "paid";
    h.Markup("<li class=\"rounded-lg bg-gray-50 p-3\" data-invoice").Attr("data-invoice-id", i.ID).Markup(">");
    tradieItemHead(h, ctx, i.AmountCents, paid ? kPillGreen : kPillAmber,
                   paid ? "ll.maint.invoice_status_paid" : "ll.maint.invoice_status_submitted", i.TradieName,
                   i.Description, i.CreatedAt, zone);
    // The anchor is left open here so that the address can be added as an attribute; the bracket
    // that ends the tag is the first character of the icon markup that follows.
    h.Markup(
         "<div class=\"mt-2 flex flex-wrap items-center gap-2\"><a target=\"_blank\" rel=\"noopener\" "
         "class=\"inline-flex items-center gap-1 text-sm font-medium text-indigo-700 underline\"")
        .URLAttr("href", "/app/maintenance/invoices/" + i.ID + "/download")
        .Markup(
            "><svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
            "viewBox=\"0 0 24 24\"><path d=\"M12 4v12m0 0l-4-4m4 4l4-4M5 20h14\"/></svg>")
        .Text(T(ctx, "ll.maint.invoice_view"))
        .Markup("</a>");
    if (!paid)
      tradieActionForm(h, ctx, "/app/maintenance/invoices/" + i.ID + "/mark-paid",
                       "rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700",
                       T(ctx, "ll.maint.invoice_mark_paid"));
    h.Markup("</div></li>");
  }
  h.Markup("</ul></section>");
}

}  // namespace

// Converts to the zone's local time first, because the calendar day depends on it: 4 March 2025
// 20:07 UTC in a zone 13 hours ahead is 5 March 09:07.
std::string tradieSubmittedAt(std::chrono::system_clock::time_point t, const jurisdiction::Zone& zone) {
  const auto local = zone.ToLocal(t);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day ymd{day};
  // What remains after removing the whole days is the time of day, cut down to the minute. In the
  // example above 547 minutes split into 9 and 7, printed as "09:07"; 09:07:59 would print the
  // same.
  const std::chrono::hh_mm_ss<std::chrono::minutes> hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  return fmt::format("{} {} {} {:02d}:{:02d}", static_cast<unsigned>(ymd.day()),
                     monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()),
                     hms.hours().count(), hms.minutes().count());
}

// Draws the form for both a new and an existing request. Fields come first, then the quote and
// invoice panels inside the same card, then the photos below the card and the scripts at the end.
void MaintenanceFormPage(Html& h, const http::RequestContext& ctx, const MaintenanceFormData& d) {
  // A request can be present without an ID and then supplies field values while the page still
  // acts as a new one. Where edit is true the request is known to exist, which the later uses of
  // d.Request-> depend on.
  const bool edit = d.Request && !d.Request->ID.empty();
  const std::string title = T(ctx, edit ? "ll.maint.form_title_edit" : "ll.maint.form_title_new");
  App(h, ctx, {.title = title, .active = "maintenance"}, [&](Html& h) {
    FormHeader(h, ctx, title, "/app/maintenance", T(ctx, "ll.maint.back_to"), "maintenance-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\">");
      if (!d.ErrMsg.empty())
        h.Markup(
             "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
            .Text(d.ErrMsg)
            .Markup("</div>");
      // The same id is passed to FormHeader above, so the two must be changed together. An edit
      // posts to the request's own address, a new request to the collection.
      h.Markup("<form id=\"maintenance-form\" method=\"POST\" data-form-guard class=\"space-y-4\"")
          .URLAttr("action", edit ? "/app/maintenance/" + d.Request->ID : std::string("/app/maintenance"))
          .Markup(">");
      CSRFField(h, ctx);
      FormGroup(h, "title", T(ctx, "ll.maint.label_title"),
                [&](Html& h) { input(h, "text", "title", formVal(d, "title"), {}, true); });
      FormGroup(h, "description", T(ctx, "ll.maint.label_description"),
                [&](Html& h) { textarea(h, "description", 3, formVal(d, "description")); });
      // Both variants use the field name property_id, so the posted form has the same shape either
      // way. The search shows ChosenProperty, while the select finds its value through
      // maintenanceSelected.
      if (d.PropertySearch) {
        picker(h, ctx,
               {.inputID = "property-search",
                .field = "property_id",
                .searchURL = "/app/properties/search",
                .label = T(ctx, "ll.maint.label_property_form")},
               "property", d.ChosenProperty);
      } else {
        FormGroup(h, "property_id", T(ctx, "ll.maint.label_property_form"), [&](Html& h) {
          const std::string sel = maintenanceSelected("property_id", d);
          select(h, "property_id", true);
          // The select is required and this entry has an empty value, so the browser will not
          // submit the form until a real property is chosen.
          option(h, "", T(ctx, "ll.maint.opt_select_property"), sel);
          for (const auto& p : d.Properties) option(h, p.ID, p.Name, sel);
          h.Markup("</select>");
        });
      }
      if (d.TenancySearch) {
        // searchWith repeats the property picker's field name; renaming that field means changing
        // it here as well.
        picker(h, ctx,
               {.inputID = "tenancy-search",
                .field = "tenancy_id",
                .searchURL = "/app/tenancies/search",
                .label = T(ctx, "ll.maint.label_tenancy"),
                .searchWith = "property_id"},
               "tenancy", d.ChosenTenancy);
      } else {
        FormGroup(h, "tenancy_id", T(ctx, "ll.maint.label_tenancy"), [&](Html& h) {
          const std::string sel = maintenanceSelected("tenancy_id", d);
          select(h, "tenancy_id", false);
          option(h, "", T(ctx, "ll.maint.opt_none"), sel);
          // Each tenancy carries its property's ID in data-property, which lets a page script
          // match the options to the chosen property.
          for (const auto& t : d.Tenancies) option(h, t.ID, t.Label, sel, t.PropertyID);
          h.Markup("</select>");
        });
      }
      if (d.TradieSearch) {
        picker(h, ctx,
               {.inputID = "tradie-search",
                .field = "tradie_id",
                .searchURL = "/app/tradies/search",
                .label = T(ctx, "ll.maint.label_assign_to")},
               "tradie", d.ChosenTradie);
      } else {
        FormGroup(h, "tradie_id", T(ctx, "ll.maint.label_assign_to"), [&](Html& h) {
          const std::string sel = maintenanceSelected("tradie_id", d);
          select(h, "tradie_id", false);
          // The empty value stands for no tradie and is selected by default, since
          // maintenanceSelected gives empty text when none is assigned.
          option(h, "", T(ctx, "ll.maint.opt_unassigned"), sel);
          for (const auto& t : d.Tradies) option(h, t.ID, t.Name, sel);
          h.Markup("</select>");
        });
      }
      h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
      FormGroup(h, "priority", T(ctx, "ll.maint.label_priority"), [&](Html& h) {
        // Something has to be preselected because a browser otherwise takes the first entry, which
        // would make "low" the default; a new request gets "normal".
        const std::string sel = maintenanceSelected("priority", d);
        select(h, "priority", false);
        for (auto p : {"low", "normal", "high", "urgent"})
          option(h, p, T(ctx, std::string("ll.maint.priority_") + p), sel);
        h.Markup("</select>");
      });
      FormGroup(h, "due_date", T(ctx, "ll.maint.label_due_date"),
                [&](Html& h) { input(h, "date", "due_date", formVal(d, "due_date"), {}, false); });
      FormGroup(h, "estimated_cost", T(ctx, "ll.maint.estimated_cost"), [&](Html& h) {
        // A text input with a decimal keyboard hint can show any refused entry again. A number
        // input would blank a value that is not a valid number, and the text kept in
        // TypedEstimatedCost would be lost.
        input(h, "text", "estimated_cost", formVal(d, "estimated_cost"), "0.00", false, "inputmode=\"decimal\"");
      });
      FormGroup(h, "actual_cost", T(ctx, "ll.maint.actual_cost"), [&](Html& h) {
        input(h, "text", "actual_cost", formVal(d, "actual_cost"), "0.00", false, "inputmode=\"decimal\"");
      });
      h.Markup("</div>");
      FormGroup(h, "notes", T(ctx, "ll.maint.label_notes"),
                [&](Html& h) { textarea(h, "notes", 2, formVal(d, "notes")); });
      // The main form has to end before the panels below, because they contain forms of their own
      // and HTML does not allow one form inside another.
      h.Markup("</form>");
      tradieQuotesPanel(h, ctx, d.Quotes, d.Zone);
      tradieInvoicesPanel(h, ctx, d.Invoices, d.Zone);
      h.Markup("</div>");
    });
    // Photo addresses contain the request's ID, so the edit test also protects the dereference in
    // the loop.
    if (edit && !d.PhotoIDs.empty()) {
      // The request's photos (the tenant's among them), each opening full size.
      h.Markup(
          "<section class=\"mt-4\" aria-labelledby=\"maint-photos\"><h2 id=\"maint-photos\" class=\"mb-2 text-sm "
          "font-semibold text-gray-900\">");
      h.Text(T(ctx, "ll.maint.photos")).Markup("</h2><div class=\"flex flex-wrap gap-2\">");
      for (size_t i = 0; i < d.PhotoIDs.size(); ++i) {
        const std::string href = "/app/maintenance/" + d.Request->ID + "/photo/" + d.PhotoIDs[i];
        h.Markup("<a target=\"_blank\" rel=\"noopener\" data-maint-photo").URLAttr("href", href).Markup("><img");
        // Thumbnail and link share one address, so the small picture is the same image scaled by
        // its classes; lazy loading puts off fetching those out of view. The alternative text
        // counts from 1, so index 0 is photo 1.
        h.URLAttr("src", href).Attr("alt", Tf(ctx, "ll.maint.photo_alt", static_cast<long>(i + 1)));
        h.Markup(" loading=\"lazy\" class=\"h-24 w-24 rounded border border-gray-200 object-cover\"></a>");
      }
      h.Markup("</div></section>");
    }
    h.Markup("</div>");
    // One copy of the script is written however many of the three pickers are searches, and none
    // when all are plain selects.
    if (d.PropertySearch || d.TenancySearch || d.TradieSearch) SearchPickerScript(h);
    h.Markup("<script").Attr("src", staticURL("/static/maintenance-form.js")).Markup("></script>");
  });
}

// ---- tenancy tab ----

void TenancyMaintenancePage(Html& h, const http::RequestContext& ctx, const TenancyMaintenanceData& d) {
  // The tab belongs to the tenancy, so "tenancies" is the active section here while "maintenance"
  // is the active tab below.
  App(h, ctx, {.title = T(ctx, "ll.maint.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div id=\"tenancy-detail\"><div class=\"tenancy-detail-header\">");
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
    h.Markup(" ");
    TenancyTabBar(h, ctx, d.TenancyID, "maintenance", d.Fixed);
    h.Markup("</div><div class=\"tenancy-detail-content space-y-4\">");
    // The heading is hidden visually but remains available to screen readers.
    h.Markup("<h1 class=\"sr-only\">").Text(T(ctx, "ll.maint.title")).Markup("</h1>");
    h.Markup("<div class=\"flex justify-end print:hidden\"><a")
        .Attr("class", kPrimary)
        .URLAttr("href", "/app/maintenance/new?tenancy_id=" + d.TenancyID)
        .Markup(">")
        .Text(T(ctx, "ll.maint.add_request_link"))
        .Markup("</a></div>");
    Card(h, [&](Html& h) {
      // This list has no paging, so an empty one always means there are no requests to show and
      // the guide can appear without a further test.
      if (d.Requests.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.maint.empty"), GuideMaintenance());
        return;
      }
      // Passing false leaves out the property column, the tenant names and Delete, but the status
      // buttons and the edit link remain.
      requestTable(h, ctx, d.Requests, false);
    });
    h.Markup("</div></div>");
  });
}

}  // namespace html
