// The agent workspace's pages. Every text from the database is escaped; the forms post to the
// workspace's own routes with the request's CSRF token.
#include "templates/agent/agent.h"

#include <array>

#include "model/inspection.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the agent workspace's HTML: the property list, one property's page, the maintenance and
// inspection queues, the two forms that add to them, and an inspection's own page. Each page
// function hands App a lambda for the body, which appends to one Html writer in document order, so
// a tag opened in the lambda must also be closed there, on the early returns too. Fixed markup
// goes through Markup, varying words through Text or an attribute call. The small helpers above
// the pages draw the shared pieces. Nothing is loaded or kept here: a page depends on its
// arguments alone.
constexpr std::string_view kPill = "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium ";
// Shared by the inputs, selects and textareas of the forms, so a change here restyles them
// together. The small status select in the maintenance queue has its own classes instead.
constexpr std::string_view kInput =
    "block w-full rounded-md border border-gray-400 px-3 py-2 text-sm focus:border-indigo-600 focus:ring-indigo-600";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-800 mb-1";
// Ends without a space, so a column that adds classes must start them with one, as in " hidden
// md:table-cell". Without it the last class here and the first added one would fuse into a single
// unknown name.
constexpr std::string_view kTh = "px-4 py-2 text-left text-xs font-semibold uppercase tracking-wide text-gray-700";

// Appends the colour classes straight onto kPill, which ends in a space for this purpose. The
// colours argument therefore needs no leading space, and the text may be a translated label or a
// raw stored value.
void pill(Html& h, std::string_view colours, std::string_view text) {
  h.Markup("<span").Attr("class", std::string(kPill) + std::string(colours)).Markup(">").Text(text).Markup("</span>");
}

// Draws at most one pill. Urgent and high have translated labels and strong colours. Any other
// value is drawn in grey as stored when showOthers is true, and leaves no output when it is false:
// "normal" gives a grey pill in the maintenance queue and nothing on the property page.
void priorityPill(Html& h, const http::RequestContext& ctx, std::string_view priority, bool showOthers) {
  if (priority == "urgent") return pill(h, "bg-red-100 text-red-800", T(ctx, "agent.prop.urgent"));
  if (priority == "high") return pill(h, "bg-orange-100 text-orange-900", T(ctx, "agent.prop.high"));
  if (showOthers) pill(h, "bg-gray-100 text-gray-800", priority);
}

// Knows two looks: in_progress is blue, and every other status falls through to the amber open
// pill. The property page doesn't use this helper, because it shows the statuses it doesn't
// recognise by their own text.
void statusPill(Html& h, const http::RequestContext& ctx, std::string_view status) {
  if (status == "in_progress") return pill(h, "bg-blue-100 text-blue-800", T(ctx, "agent.prop.status_in_progress"));
  pill(h, "bg-amber-100 text-amber-900", T(ctx, "agent.prop.status_open"));
}

// The forID must equal the id of the control it names. That link is what lets a click on the label
// focus the control and lets a screen reader announce it.
void label(Html& h, std::string_view forID, std::string_view text) {
  h.Markup("<label").Attr("for", forID).Attr("class", kLabel).Markup(">").Text(text).Markup("</label>");
}

// An empty message draws nothing, so callers pass their error text without testing it first. The
// alert role has assistive technology announce the box.
void errorBox(Html& h, std::string_view err) {
  if (err.empty()) return;
  h.Markup(
       "<div role=\"alert\" class=\"mb-4 rounded-md border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800\">")
      .Text(err)
      .Markup("</div>");
}

// Past a list's worth of properties, the form's page opens with a search (a GET form of its own,
// before the post's form): the select then offers the first page of matches.
void propertySearchForm(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                        std::string_view path) {
  // The same flag decides whether propertySelect draws its hint, so the search box and the hint
  // about its result appear together or not at all. This form must be closed before the post form
  // opens, since HTML doesn't allow one form inside another.
  if (!props.Search) return;
  h.Markup("<form method=\"get\" role=\"search\" id=\"property-search\" class=\"mb-4 flex items-end gap-2\"")
      .Attr("action", path)
      .Markup("><div class=\"grow\">");
  label(h, "property-q", T(ctx, "agent.property_search.label"));
  // The last query is put back in the box so the agent can see what the offered properties were
  // matched against and refine it. Submitting adds it to the path as the q parameter.
  h.Markup("<input type=\"search\" id=\"property-q\" name=\"q\" maxlength=\"100\"")
      .Attr("class", kInput)
      .Attr("value", props.Query);
  h.Markup(
       "></div><button type=\"submit\" class=\"rounded-md border border-gray-400 bg-white px-4 py-2 text-sm font-medium "
       "text-gray-800 hover:bg-gray-50\">")
      .Text(T(ctx, "ll.list.search_button"))
      .Markup("</button></form>");
}

// Draws the property choice of both new-item forms. The first option has an empty value, and with
// the required attribute this makes the browser refuse to submit until a real property is picked.
// A selected ID that isn't among the offered properties marks no option, so the browser falls back
// to the placeholder.
void propertySelect(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                    std::string_view placeholder, std::string_view selected = {}) {
  h.Markup("<select id=\"property_id\" name=\"property_id\" required").Attr("class", kInput);
  // Refers to the hint paragraph below by its id. That paragraph exists only in search mode, so
  // the reference is written under the same condition and never points at a missing element.
  if (props.Search) h.Markup(" aria-describedby=\"property-choice-hint\"");
  h.Markup("><option value=\"\">");
  h.Text(placeholder).Markup("</option>");
  for (const auto& p : props.Properties) {
    h.Markup("<option").Attr("value", p.ID);
    // An empty selection means no earlier choice. The guard keeps it from matching a property by
    // accident and leaves the placeholder showing.
    if (!selected.empty() && p.ID == selected) h.Markup(" selected");
    h.Markup(">").Text(p.Address).Markup("</option>");
  }
  h.Markup("</select>");
  if (!props.Search) return;
  h.Markup("<p id=\"property-choice-hint\" class=\"mt-1 text-xs text-gray-700\">");
  // Three outcomes of a search: no match, more matches than are offered, or the whole result
  // offered. In the middle case the number is the count of options in this select, not the total
  // found: with 50 properties listed and More set, the text is given 50.
  if (props.Properties.empty()) h.Text(T(ctx, "agent.property_search.none"));
  else if (props.More) h.Text(Tf(ctx, "agent.property_search.more", static_cast<long>(props.Properties.size())));
  else h.Text(T(ctx, "agent.property_search.all"));
  h.Markup("</p>");
}

void backLink(Html& h, std::string_view href, std::string_view text) {
  h.Markup("<a")
      .Attr("href", href)
      .Markup(" class=\"text-sm text-gray-700 underline hover:text-gray-900\">")
      .Text(text)
      .Markup("</a>");
}

// Ready-made SVG that must be written with Markup, because Text would show its tags as characters.
// It is hidden from assistive technology, so whatever stands beside it has to carry the meaning in
// words or in a label.
constexpr std::string_view kWrench =
    "<svg aria-hidden=\"true\" class=\"h-4 w-4\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\">"
    "<path d=\"M11.42 15.17 17.25 21A2.652 2.652 0 0 0 21 17.25l-5.877-5.877M11.42 15.17l2.496-3.03c.317-.384.74-.626 "
    "1.208-.766M11.42 15.17l-4.655 5.653a2.548 2.548 0 1 1-3.586-3.586l6.837-5.63m5.108-.233c.55-.164 1.163-.188 "
    "1.743-.14a4.5 4.5 0 0 0 4.486-6.336l-3.276 3.277a3.004 3.004 0 0 1-2.25-2.25l3.276-3.276a4.5 4.5 0 0 0-6.336 "
    "4.486c.091 1.076-.071 2.264-.904 2.95l-.102.085\"></path></svg>";

}  // namespace

// ---- dashboard ----

void AgentDashboardPage(Html& h, const http::RequestContext& ctx, const std::vector<AgentPropertyRow>& rows,
                        const ListPageView& v) {
  // Two figures steer this page: v.All, the number across all pages, decides between the empty
  // message and the table, while rows holds just the page being shown.
  App(h, ctx, {.title = T(ctx, "agent.dashboard.title"), .active = "agent-dashboard"}, [&](Html& h) {
    PageHeader(h, T(ctx, "agent.dashboard.title"), [&](Html& h) {
      // Leaves only the header's lambda, so the page heading is still drawn and just the count is
      // missing.
      if (v.All == 0) return;
      h.Markup("<p class=\"text-sm text-gray-700\" id=\"agent-count\">");
      // One property has its own wording, as singular and plural differ: 1 uses count_one with no
      // number passed, and 7 uses count_many with 7.
      h.Text(v.All == 1 ? T(ctx, "agent.dashboard.count_one")
                        : Tf(ctx, "agent.dashboard.count_many", static_cast<long>(v.All)));
      h.Markup("</p>");
    });
    h.Markup("<p class=\"-mt-4 mb-6 text-sm text-gray-700\">").Text(T(ctx, "agent.dashboard.subtitle")).Markup("</p>");
    // The return ends the body lambda before the table starts. The empty box closes its own tags,
    // so nothing is left open for the code that is skipped.
    if (v.All == 0) {
      h.Markup(
          "<div class=\"rounded-lg border border-gray-200 bg-white px-6 py-12 text-center\"><div class=\"mx-auto mb-3 flex "
          "h-12 w-12 items-center justify-center rounded-full bg-indigo-50 text-indigo-700\"><svg aria-hidden=\"true\" "
          "class=\"h-6 w-6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\"><path d=\"m2.25 "
          "12 8.954-8.955a1.126 1.126 0 0 1 1.591 0L21.75 12M4.5 9.75v10.125c0 .621.504 1.125 1.125 1.125H9.75v-4.875c0-.621"
          ".504-1.125 1.125-1.125h2.25c.621 0 1.125.504 1.125 1.125V21h4.125c.621 0 1.125-.504 1.125-1.125V9.75M8.25 21h8.25"
          "\"></path></svg></div><h2 class=\"text-base font-semibold text-gray-900\">");
      h.Text(T(ctx, "agent.dashboard.empty.title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">");
      h.Text(T(ctx, "agent.dashboard.empty.body")).Markup("</p></div>");
      return;
    }
    h.Markup(
        "<div class=\"overflow-hidden rounded-lg border border-gray-200 bg-white\"><table class=\"min-w-full divide-y "
        "divide-gray-200\" id=\"agent-properties\"><thead class=\"bg-gray-50\"><tr>");
    h.Markup("<th scope=\"col\"")
        .Attr("class", kTh)
        .Markup(">")
        .Text(T(ctx, "agent.dashboard.col_address"))
        .Markup("</th>");
    // The body cells of this column carry the same hidden and md:table-cell classes. Header and
    // cells must change together, or the remaining columns would slip out of line on narrow
    // screens.
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " hidden md:table-cell").Markup(">");
    h.Text(T(ctx, "agent.dashboard.col_tenant")).Markup("</th>");
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " hidden md:table-cell text-right").Markup(">");
    h.Text(T(ctx, "agent.dashboard.col_rent")).Markup("</th>");
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " text-right").Markup(">");
    h.Text(T(ctx, "agent.dashboard.col_actions"))
        .Markup("</th></tr></thead><tbody class=\"divide-y divide-gray-200\">");
    for (const auto& r : rows) {
      h.Markup("<tr data-property><td class=\"px-4 py-3 text-sm\"><div class=\"font-semibold text-gray-900\">")
          .Text(r.Address);
      h.Markup("</div>");
      // The bedroom count hangs on the property type: without a type the whole line is left out.
      // Bedrooms is tested for being present before it is read, so "House" with 3 gives "House · 3
      // bed" and "House" with no count stays "House".
      if (!r.PropertyType.empty()) {
        std::string line = r.PropertyType;
        if (r.Bedrooms) line += " · " + std::to_string(*r.Bedrooms) + " bed";
        h.Markup("<div class=\"text-xs text-gray-700\">").Text(line).Markup("</div>");
      }
      // The manager once, at every width: who granted the property, and since when.
      h.Markup("<div class=\"text-xs text-gray-700\" data-manager>").Text(Tf(ctx, "agent.prop.managed_by", r.PMName));
      h.Text(" · " + T(ctx, "agent.dashboard.col_since") + " " + fmtDate(r.AssignedAt)).Markup("</div></td>");
      h.Markup("<td class=\"hidden md:table-cell px-4 py-3 text-sm text-gray-900\">");
      // An empty tenant name is how a row says the property has no tenant, so the pill stands in
      // for the name.
      if (r.TenantName.empty()) pill(h, "bg-gray-100 text-gray-800", T(ctx, "agent.dashboard.vacant"));
      else h.Text(r.TenantName);
      h.Markup("</td><td class=\"hidden md:table-cell px-4 py-3 text-right text-sm text-gray-900\">");
      // The dash needs both amounts to be below 1. One positive amount is enough for the
      // formatter, which gets both of them along with the payment frequency.
      if (r.WeeklyRentCents < 1 && r.RentCentsPerPeriod < 1) h.Markup("<span class=\"text-gray-600\">-</span>");
      else h.Text(fmtRentDisplayI18n(ctx, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency));
      h.Markup("</td><td class=\"px-4 py-3 text-right text-sm whitespace-nowrap\">");
      // Drawn only when there is active work. The visible content is an icon and a bare number, so
      // the aria-label spells it out as the queue's title, a colon and the count. The link opens
      // the whole maintenance queue, not one narrowed to this property.
      if (r.ActiveMaintenance > 0) {
        h.Markup(
             "<a href=\"/app/agent/maintenance\" class=\"mr-2 inline-flex items-center gap-1 rounded-full bg-amber-100 px-2 "
             "py-0.5 text-xs font-medium text-amber-900\"")
            .Attr("aria-label", T(ctx, "agent.maintenance.title") + ": " + std::to_string(r.ActiveMaintenance))
            .Markup(">")
            .Markup(kWrench)
            .Text(std::to_string(r.ActiveMaintenance))
            .Markup("</a>");
      }
      h.Markup("<a").Attr("href", "/app/agent/properties/" + r.ID);
      h.Markup(" class=\"font-medium text-indigo-700 underline hover:text-indigo-900\">")
          .Text(T(ctx, "agent.dashboard.view_prop"));
      // Every row has the same visible link text, so the address is added for screen readers to
      // tell the links apart. The space inside the span keeps it from running into the words
      // before it.
      h.Markup("<span class=\"sr-only\"> ").Text(r.Address).Markup("</span></a></td></tr>");
    }
    h.Markup("</tbody></table>");
    // With a single page there is nothing to turn to, so the pager is skipped. It gets rows.size()
    // as the number shown on this page, as opposed to v.All, and sits inside the table's bordered
    // box, which closes after it.
    if (v.Pages > 1) ListPager(h, ctx, v, rows.size(), "agent-properties-shown");
    h.Markup("</div>");
  });
}

// ---- property page ----

void AgentPropertyDetailPage(Html& h, const http::RequestContext& ctx, const AgentPropertyDetailData& d) {
  App(h, ctx, {.title = d.Address, .active = "agent-property"}, [&](Html& h) {
    h.Markup("<a href=\"/app/agent/\" class=\"mb-2 inline-block text-sm text-gray-700 underline\">&larr; ");
    h.Text(T(ctx, "agent.prop.back")).Markup("</a>");
    PageHeader(h, d.Address);
    // Builds one line from the parts that are present. A "Flat" with 2 bedrooms and 1 bathroom
    // gives "Flat · 2 bed · 1 bath · " followed by the managed-by text, which is added in every
    // case.
    std::string line = d.PropertyType;
    if (d.Bedrooms) line += " · " + std::to_string(*d.Bedrooms) + " bed";
    if (d.Bathrooms) line += " · " + std::to_string(*d.Bathrooms) + " bath";
    line += " · " + Tf(ctx, "agent.prop.managed_by", d.PMName);
    h.Markup("<p class=\"-mt-4 text-sm text-gray-700\">").Text(line).Markup("</p>");
    // The manager's contacts: who the agent reports to about this property.
    h.Markup("<p class=\"mb-6 mt-1 flex flex-wrap gap-3 text-sm\" data-manager-contact>");
    // Phone and email are tested separately, so either link can appear without the other. The tel:
    // and mailto: prefixes are fixed here, and just the part after them comes from the record.
    if (!d.PMPhone.empty())
      h.Markup("<a class=\"text-indigo-700 underline\"")
          .URLAttr("href", "tel:" + d.PMPhone)
          .Markup(">")
          .Text(d.PMPhone)
          .Markup("</a>");
    if (!d.PMEmail.empty())
      h.Markup("<a class=\"break-all text-indigo-700 underline\"")
          .URLAttr("href", "mailto:" + d.PMEmail)
          .Markup(">")
          .Text(d.PMEmail)
          .Markup("</a>");
    h.Markup("</p><div class=\"space-y-6 max-w-3xl\">");
    // Draws the frame around a block: heading, body, closing tag. The closing tag is written after
    // the body has run, so a body can return early for an empty list and its section is still
    // closed properly.
    auto section = [&](std::string_view key, const Component& body) {
      h.Markup(
          "<section class=\"rounded-lg border border-gray-200 bg-white p-4\"><h2 class=\"mb-3 text-base font-semibold "
          "text-gray-900\">");
      h.Text(T(ctx, key)).Markup("</h2>").Render(body).Markup("</section>");
    };
    // Returns void, which lets a section body write the empty message and leave in a single return
    // statement.
    auto none = [&](Html& h, std::string_view key) {
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, key)).Markup("</p>");
    };
    // A property can have several tenants, each with their own contacts, lease dates and rent. The
    // contact links follow the same rule as the manager's: a missing phone or email leaves out its
    // link.
    section("agent.prop.tenants_title", [&](Html& h) {
      if (d.Tenants.empty()) return none(h, "agent.prop.no_tenants");
      h.Markup("<ul class=\"space-y-3\">");
      for (const auto& t : d.Tenants) {
        h.Markup(
             "<li class=\"rounded-md border border-gray-200 p-3\" data-tenant><div class=\"font-medium text-gray-900\">")
            .Text(t.Name);
        h.Markup("</div><div class=\"flex flex-wrap gap-3 text-sm\">");
        if (!t.Phone.empty())
          h.Markup("<a class=\"text-indigo-700 underline\"")
              .URLAttr("href", "tel:" + t.Phone)
              .Markup(">")
              .Text(t.Phone)
              .Markup("</a>");
        if (!t.Email.empty())
          h.Markup("<a class=\"text-indigo-700 underline\"")
              .URLAttr("href", "mailto:" + t.Email)
              .Markup(">")
              .Text(t.Email)
              .Markup("</a>");
        // An empty end date means the tenancy has no fixed end, so the word for periodic takes the
        // place of the second date. A lease with both dates reads as start, arrow, end.
        std::string lease =
            fmtDate(t.LeaseStart) + " → " + (t.LeaseEnd.empty() ? T(ctx, "agent.prop.periodic") : fmtDate(t.LeaseEnd));
        // The rent joins the line when either amount is positive, which is the exact opposite of
        // the dashboard's test for its dash. With neither, the line stops after the dates.
        if (t.WeeklyRentCents > 0 || t.RentCentsPerPeriod > 0)
          lease += " · " + fmtRentDisplayI18n(ctx, t.WeeklyRentCents, t.RentCentsPerPeriod, t.PaymentFrequency);
        h.Markup("</div><div class=\"text-xs text-gray-700\">").Text(lease).Markup("</div></li>");
      }
      h.Markup("</ul>");
    });
    section("agent.prop.maintenance_title", [&](Html& h) {
      if (d.Maintenance.empty()) return none(h, "agent.prop.no_maintenance");
      h.Markup("<ul class=\"divide-y divide-gray-200\">");
      for (const auto& m : d.Maintenance) {
        h.Markup(
            "<li class=\"flex items-center justify-between gap-3 py-2\" data-job><div class=\"min-w-0\"><div class=\"truncate "
            "text-sm font-medium text-gray-900\">");
        h.Text(m.Title)
            .Markup("</div><div class=\"text-xs text-gray-700\">")
            .Text(fmtDate(m.CreatedAt))
            .Markup("</div></div><div class=\"flex gap-1\">");
        // False keeps this short list quiet: a job with an ordinary priority gets no priority
        // pill, just its status.
        priorityPill(h, ctx, m.Priority, false);
        // The status is told apart more finely here than in statusPill. Both reported and assigned
        // count as open, and a status outside the three known ones appears in grey as stored
        // instead of being shown as open.
        if (m.Status == "in_progress") pill(h, "bg-blue-100 text-blue-800", T(ctx, "agent.prop.status_in_progress"));
        else if (m.Status == "reported" || m.Status == "assigned")
          pill(h, "bg-amber-100 text-amber-900", T(ctx, "agent.prop.status_open"));
        else pill(h, "bg-gray-100 text-gray-800", m.Status);
        h.Markup("</div></li>");
      }
      h.Markup("</ul>");
    });
    section("agent.prop.inspections_title", [&](Html& h) {
      if (d.Inspections.empty()) return none(h, "agent.prop.no_inspections");
      h.Markup("<ul class=\"divide-y divide-gray-200\">");
      for (const auto& i : d.Inspections) {
        h.Markup(
            "<li class=\"flex items-center justify-between gap-3 py-2\"><div><div class=\"text-sm font-medium text-gray-900\">");
        // An inspection without a type still needs a heading for its row, so a general word
        // replaces it.
        h.Text(i.Type.empty() ? T(ctx, "agent.prop.inspection") : i.Type)
            .Markup("</div><div class=\"text-xs text-gray-700\">");
        h.Text(fmtDate(i.Date)).Markup("</div></div>");
        // The condition is optional and gets no placeholder when empty. The capitalize class
        // changes how the stored word looks, not the text itself.
        if (!i.Condition.empty())
          h.Markup("<span class=\"text-xs capitalize text-gray-700\">").Text(i.Condition).Markup("</span>");
        h.Markup("</li>");
      }
      h.Markup("</ul>");
    });
    h.Markup("</div>");
  });
}

// ---- maintenance queue and form ----

void AgentMaintenanceQueuePage(Html& h, const http::RequestContext& ctx,
                               const std::vector<AgentMaintenanceQueueItem>& items) {
  // Shows its items as one table without a pager, each row carrying its own small form to change
  // that job's status.
  App(h, ctx, {.title = T(ctx, "agent.maintenance.title"), .active = "agent-maintenance"}, [&](Html& h) {
    PageHeader(h, T(ctx, "agent.maintenance.title"),
               [&](Html& h) { BtnPrimary(h, "/app/agent/maintenance/new", T(ctx, "agent.maintenance.new_btn")); });
    h.Markup("<p class=\"-mt-4 mb-6 text-sm text-gray-700\">")
        .Text(T(ctx, "agent.maintenance.subtitle"))
        .Markup("</p><div class=\"max-w-5xl\">");
    // The wrapper that limits the width is already open here, so this branch closes it along with
    // its own box. The second closing div at the end of the message belongs to that wrapper.
    if (items.empty()) {
      h.Markup(
           "<div class=\"rounded-lg border border-gray-200 bg-white px-6 py-12 text-center text-gray-700\"><div class=\"mx-auto "
           "mb-2 flex justify-center\">")
          .Markup(kWrench)
          .Markup("</div><p class=\"text-sm\">")
          .Text(T(ctx, "agent.maintenance.empty"))
          .Markup("</p></div></div>");
      return;
    }
    // The box scrolls sideways when the table is too wide. The tabindex lets keyboard users focus
    // it, so they can scroll it with the arrow keys.
    h.Markup(
        "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200\" "
        "id=\"agent-maintenance\"><thead class=\"bg-gray-50\"><tr>");
    h.Markup("<th scope=\"col\"")
        .Attr("class", kTh)
        .Markup(">")
        .Text(T(ctx, "agent.maintenance.col_priority"))
        .Markup("</th>");
    h.Markup("<th scope=\"col\"")
        .Attr("class", kTh)
        .Markup(">")
        .Text(T(ctx, "agent.maintenance.col_request"))
        .Markup("</th>");
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " hidden sm:table-cell").Markup(">");
    h.Text(T(ctx, "agent.maintenance.col_property")).Markup("</th><th scope=\"col\"");
    h.Attr("class", std::string(kTh) + " hidden md:table-cell")
        .Markup(">")
        .Text(T(ctx, "agent.maintenance.col_status"))
        .Markup("</th>");
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " hidden lg:table-cell text-right").Markup(">");
    h.Text(T(ctx, "agent.maintenance.col_date")).Markup("</th><th scope=\"col\"><span class=\"sr-only\">");
    h.Text(T(ctx, "agent.maintenance.update_status"))
        .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-200\">");
    for (const auto& it : items) {
      // Used by two links in the row, the job's title and the address. Both lead to the property,
      // as the status is changed from the row itself.
      const std::string prop = "/app/agent/properties/" + it.PropertyID;
      h.Markup("<tr data-job><td class=\"px-4 py-3\">");
      // True shows a pill for every priority, since a column of its own would otherwise have blank
      // cells for ordinary jobs.
      priorityPill(h, ctx, it.Priority, true);
      h.Markup("</td><td class=\"px-4 py-3 text-sm\"><a class=\"font-medium text-gray-900 underline\"")
          .Attr("href", prop)
          .Markup(">");
      // Below the sm width the property column is hidden, so the address is repeated under the
      // title there. The classes of the two are opposites, so one copy shows at any width.
      h.Text(it.Title)
          .Markup("</a><div class=\"sm:hidden text-xs text-gray-700\">")
          .Text(it.PropertyAddress)
          .Markup("</div></td>");
      h.Markup("<td class=\"hidden sm:table-cell px-4 py-3 text-sm\"><a class=\"text-gray-800 underline\"")
          .Attr("href", prop)
          .Markup(">");
      h.Text(it.PropertyAddress).Markup("</a></td><td class=\"hidden md:table-cell px-4 py-3\">");
      statusPill(h, ctx, it.Status);
      h.Markup("</td><td class=\"hidden lg:table-cell px-4 py-3 text-right text-sm text-gray-700\">")
          .Text(fmtDate(it.CreatedAt))
          .Markup("</td>");
      // The page holds one select per job, and an id has to be unique in a document. Adding the
      // job's ID keeps each hidden label tied to the select in its own row.
      const std::string selID = "status-" + it.ID;
      h.Markup("<td class=\"px-4 py-3 text-right\"><form method=\"post\" class=\"inline-flex items-center gap-1\"")
          .Attr("action", "/app/agent/maintenance/" + it.ID + "/status")
          .Markup(">");
      // Each row is a separate form, and a browser sends only the fields of the form being
      // submitted, so the token has to be repeated in every row.
      CSRFField(h, ctx);
      h.Markup("<label class=\"sr-only\"")
          .Attr("for", selID)
          .Markup(">")
          .Text(T(ctx, "agent.maintenance.col_status") + ": " + it.Title);
      h.Markup("</label><select name=\"status\" class=\"rounded border border-gray-400 px-1 py-1 text-xs\"")
          .Attr("id", selID)
          .Markup(">");
      // The first of each pair is the value posted, the second is what the agent reads. A job's
      // stored status is compared with the posted value, so in_progress preselects "In progress".
      for (auto [v, l] : std::array<std::pair<const char*, const char*>, 3>{
               {{"reported", "Reported"}, {"in_progress", "In progress"}, {"completed", "Completed"}}}) {
        h.Markup("<option").Attr("value", v);
        if (it.Status == v) h.Markup(" selected");
        h.Markup(">").Text(l).Markup("</option>");
      }
      h.Markup(
          "</select><button type=\"submit\" class=\"rounded bg-indigo-700 px-2 py-1 text-xs font-medium text-white\">");
      h.Text(T(ctx, "agent.maintenance.update_status")).Markup("</button></form></td></tr>");
    }
    h.Markup("</tbody></table></div></div>");
  });
}

// Serves both the blank form and one drawn again with an error: errText appears above the form,
// and typed refills the property, title, description and priority so that the agent doesn't have
// to enter them again. With both empty the form opens with its defaults.
void AgentMaintenanceNewPage(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                             std::string_view errText, const AgentFormTyped& typed) {
  App(h, ctx, {.title = T(ctx, "agent.maintenance.new_title"), .active = "agent-maintenance"}, [&](Html& h) {
    PageHeader(h, T(ctx, "agent.maintenance.new_title"),
               [&](Html& h) { backLink(h, "/app/agent/maintenance", T(ctx, "agent.maintenance.back")); });
    h.Markup("<div class=\"max-w-xl\">");
    errorBox(h, errText);
    // The path is this page's own address, so a search comes back here with a narrower choice of
    // properties.
    propertySearchForm(h, ctx, props, "/app/agent/maintenance/new");
    h.Markup(
        "<form method=\"post\" action=\"/app/agent/maintenance/new\" id=\"agent-maintenance-form\" class=\"space-y-4 rounded-lg "
        "border border-gray-200 bg-white p-4\">");
    CSRFField(h, ctx);
    h.Markup("<div>");
    label(h, "property_id", T(ctx, "agent.maintenance.field_property"));
    propertySelect(h, ctx, props, "- select - ", typed.PropertyID);
    h.Markup("</div><div>");
    label(h, "title", T(ctx, "agent.maintenance.field_title"));
    h.Markup(
         "<input type=\"text\" id=\"title\" name=\"title\" required maxlength=\"200\" placeholder=\"e.g. Leaking tap in kitchen\"")
        .Attr("class", kInput)
        .Attr("value", typed.Title)
        .Markup("></div><div>");
    label(h, "description", T(ctx, "agent.maintenance.field_desc"));
    // A textarea has no value attribute, so the typed text goes between its tags. Nothing may be
    // written between the opening tag and the text, because added spaces would become part of the
    // description.
    h.Markup(
         "<textarea id=\"description\" name=\"description\" rows=\"3\" maxlength=\"5000\" placeholder=\"Details of what was "
         "observed...\"")
        .Attr("class", kInput)
        .Markup(">")
        .Text(typed.Description)
        .Markup("</textarea></div><div>");
    label(h, "priority", T(ctx, "agent.maintenance.field_priority"));
    h.Markup("<select id=\"priority\" name=\"priority\"").Attr("class", kInput).Markup(">");
    // An empty priority stands for no earlier choice and becomes "normal". The view points either
    // at a literal or into typed, and both outlive the loop below.
    const std::string_view priority = typed.Priority.empty() ? "normal" : std::string_view(typed.Priority);
    // The first entry names std::pair so that the element type of the list can be deduced. The
    // bare braces after it are then converted to that type, so whichever entry comes first must
    // keep the name.
    for (auto [value, name] : {std::pair{"normal", "Normal"}, {"low", "Low"}, {"high", "High"}, {"urgent", "Urgent"}}) {
      h.Markup("<option").Attr("value", value);
      if (priority == value) h.Markup(" selected");
      h.Markup(">").Text(name).Markup("</option>");
    }
    h.Markup("</select></div>");
    h.Markup(
        "<button type=\"submit\" class=\"w-full rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium text-white "
        "hover:bg-indigo-800\">");
    h.Text(T(ctx, "agent.maintenance.submit")).Markup("</button></form></div>");
  });
}

// ---- inspection queue, form and page ----

void AgentInspectionQueuePage(Html& h, const http::RequestContext& ctx,
                              const std::vector<AgentInspectionQueueItem>& items, const ListPageView& v) {
  // Lists the inspections page by page. An open one links to its own page, where items are added
  // and the inspection is completed.
  App(h, ctx, {.title = T(ctx, "agent.inspections.title"), .active = "agent-inspections"}, [&](Html& h) {
    PageHeader(h, T(ctx, "agent.inspections.title"),
               [&](Html& h) { BtnPrimary(h, "/app/agent/inspections/new", T(ctx, "agent.inspections.new_btn")); });
    h.Markup("<p class=\"-mt-4 mb-6 text-sm text-gray-700\">")
        .Text(T(ctx, "agent.inspections.subtitle"))
        .Markup("</p><div class=\"max-w-5xl\">");
    // Looks at the rows of this page, not at v.All as the dashboard does. As in the maintenance
    // queue, the message also closes the width wrapper opened above.
    if (items.empty()) {
      h.Markup(
           "<div class=\"rounded-lg border border-gray-200 bg-white px-6 py-12 text-center text-gray-700\"><svg aria-hidden=\"true\" "
           "class=\"mx-auto mb-2 h-6 w-6\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" viewBox=\"0 0 24 24\"><path "
           "d=\"M9 12.75 11.25 15 15 9.75m-3-7.036A11.959 11.959 0 0 1 3.598 6 11.99 11.99 0 0 0 3 9.749c0 5.592 3.824 10.29 9 "
           "11.623 5.176-1.332 9-6.03 9-11.622 0-1.31-.21-2.571-.598-3.751h-.152c-3.196 0-6.1-1.248-8.25-3.285Z\"></path></svg>"
           "<p class=\"text-sm\">")
          .Text(T(ctx, "agent.inspections.empty"))
          .Markup("</p></div></div>");
      return;
    }
    h.Markup(
        "<div class=\"overflow-x-auto rounded-lg border border-gray-200 bg-white\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200\" "
        "id=\"agent-inspections\"><thead class=\"bg-gray-50\"><tr>");
    h.Markup("<th scope=\"col\"")
        .Attr("class", kTh)
        .Markup(">")
        .Text(T(ctx, "agent.inspections.col_date"))
        .Markup("</th>");
    h.Markup("<th scope=\"col\"")
        .Attr("class", kTh)
        .Markup(">")
        .Text(T(ctx, "agent.inspections.col_property"))
        .Markup("</th>");
    h.Markup("<th scope=\"col\"").Attr("class", std::string(kTh) + " hidden sm:table-cell").Markup(">");
    h.Text(T(ctx, "agent.inspections.col_type")).Markup("</th><th scope=\"col\"");
    h.Attr("class", std::string(kTh) + " hidden md:table-cell").Markup(">").Text(T(ctx, "agent.inspections.col_notes"));
    h.Markup("</th><th scope=\"col\"><span class=\"sr-only\">").Text(T(ctx, "agent.inspections.view"));
    h.Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-200\">");
    for (const auto& it : items) {
      h.Markup("<tr data-inspection><td class=\"px-4 py-3 text-sm font-medium text-gray-900\">").Text(fmtDate(it.Date));
      h.Markup("</td><td class=\"px-4 py-3 text-sm\"><a class=\"text-gray-800 underline\"")
          .Attr("href", "/app/agent/properties/" + it.PropertyID);
      h.Markup(">")
          .Text(it.PropertyAddress)
          .Markup("</a></td><td class=\"hidden sm:table-cell px-4 py-3 text-sm text-gray-800\">");
      h.Text(it.Type).Markup("</td><td class=\"hidden md:table-cell px-4 py-3 text-sm text-gray-800\">");
      // Missing notes get a muted phrase instead of a blank cell, which could be taken for a
      // drawing error.
      if (it.Notes.empty())
        h.Markup("<span class=\"text-xs text-gray-600\">").Text(T(ctx, "agent.inspections.no_notes")).Markup("</span>");
      else h.Text(it.Notes);
      h.Markup("</td><td class=\"px-4 py-3 text-right text-sm\">");
      // A completed inspection shows a badge in place of the link, so this list offers no way into
      // it. Every other status gets the link, with address and date added for screen readers
      // because the visible words are the same in each row.
      if (it.Status == "completed") pill(h, "bg-green-100 text-green-800", T(ctx, "agent.inspections.completed_badge"));
      else
        h.Markup("<a class=\"font-medium text-indigo-700 underline\"")
            .Attr("href", "/app/agent/inspections/" + it.ID)
            .Markup(">")
            .Text(T(ctx, "agent.inspections.view"))
            .Markup("<span class=\"sr-only\"> ")
            .Text(it.PropertyAddress + " " + fmtDate(it.Date))
            .Markup("</span></a>");
      h.Markup("</td></tr>");
    }
    h.Markup("</tbody></table>");
    // The pager is written before the two closing divs, so it lies inside the table's scrolling
    // box. The count passed is that of this page.
    if (v.Pages > 1) ListPager(h, ctx, v, items.size(), "agent-inspections-shown");
    h.Markup("</div></div>");
  });
}

// Built like the maintenance form: error first, then the property search, then the post form, with
// typed putting back the property, date, type and notes.
void AgentInspectionNewPage(Html& h, const http::RequestContext& ctx, const AgentPropertyChoices& props,
                            std::string_view errText, const AgentFormTyped& typed) {
  App(h, ctx, {.title = T(ctx, "agent.inspections.new_title"), .active = "agent-inspections"}, [&](Html& h) {
    PageHeader(h, T(ctx, "agent.inspections.new_title"),
               [&](Html& h) { backLink(h, "/app/agent/inspections", T(ctx, "agent.inspections.back")); });
    h.Markup("<div class=\"max-w-xl\">");
    errorBox(h, errText);
    propertySearchForm(h, ctx, props, "/app/agent/inspections/new");
    h.Markup(
        "<form method=\"post\" action=\"/app/agent/inspections/new\" id=\"agent-inspection-form\" class=\"space-y-4 rounded-lg "
        "border border-gray-200 bg-white p-4\">");
    CSRFField(h, ctx);
    h.Markup("<div>");
    label(h, "property_id", T(ctx, "agent.inspections.field_property"));
    propertySelect(h, ctx, props, "- select -", typed.PropertyID);
    h.Markup("</div><div>");
    label(h, "inspection_date", T(ctx, "agent.inspections.field_date"));
    // A date input accepts a value only in the form YYYY-MM-DD, such as 2024-03-09. Text in
    // another form leaves the field blank in the browser.
    h.Markup("<input type=\"date\" id=\"inspection_date\" name=\"inspection_date\" required").Attr("class", kInput);
    h.Attr("value", typed.Date).Markup("></div><div>");
    label(h, "inspection_type", T(ctx, "agent.inspections.field_type"));
    // Unlike the priority of a maintenance job, the type has no default. The empty first option
    // together with required makes the agent choose one.
    h.Markup("<select id=\"inspection_type\" name=\"inspection_type\" required")
        .Attr("class", kInput)
        .Markup("><option value=\"\">- select -</option>");
    for (auto [value, name] : {std::pair{"routine", "Routine"},
                               {"pre_tenancy", "Pre-tenancy"},
                               {"final", "Final"},
                               {"maintenance", "Maintenance"},
                               {"other", "Other"}}) {
      h.Markup("<option").Attr("value", value);
      // With no typed type none of the entries match, and the placeholder above stays selected.
      if (typed.Type == value) h.Markup(" selected");
      h.Markup(">").Text(name).Markup("</option>");
    }
    h.Markup("</select></div><div>");
    label(h, "overall_notes", T(ctx, "agent.inspections.field_notes"));
    h.Markup("<textarea id=\"overall_notes\" name=\"overall_notes\" rows=\"3\" maxlength=\"5000\"")
        .Attr("class", kInput);
    h.Markup(">")
        .Text(typed.Notes)
        .Markup(
            "</textarea></div><button type=\"submit\" class=\"w-full rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium "
            "text-white hover:bg-indigo-800\">");
    h.Text(T(ctx, "agent.inspections.submit")).Markup("</button></form></div>");
  });
}

// Shows one inspection in three parts: its details, the items recorded so far, and, while it isn't
// completed, the forms that add an item or finish it.
void AgentInspectionView(Html& h, const http::RequestContext& ctx, const AgentInspectionViewPage& d) {
  App(h, ctx, {.title = T(ctx, "agent.inspections.new_title"), .active = "agent-inspections"}, [&](Html& h) {
    PageHeader(h, d.PropertyAddress,
               [&](Html& h) { backLink(h, "/app/agent/inspections", T(ctx, "agent.inspections.back")); });
    h.Markup(
        "<div class=\"max-w-3xl space-y-6\"><dl class=\"grid grid-cols-2 gap-4 rounded-lg border border-gray-200 bg-white p-4 "
        "text-sm\"><div><dt class=\"text-gray-700\">");
    h.Text(T(ctx, "agent.inspections.field_date"))
        .Markup("</dt><dd class=\"font-medium text-gray-900\">")
        .Text(fmtDate(d.Date));
    h.Markup("</dd></div><div><dt class=\"text-gray-700\">").Text(T(ctx, "agent.inspections.field_type"));
    h.Markup("</dt><dd class=\"font-medium capitalize text-gray-900\">").Text(d.Type).Markup("</dd></div>");
    // Notes are optional, and an empty one drops the term with its heading. The pair spans both
    // columns of the grid because the text can be long.
    if (!d.Notes.empty()) {
      h.Markup("<div class=\"col-span-2\"><dt class=\"text-gray-700\">").Text(T(ctx, "agent.inspections.field_notes"));
      h.Markup("</dt><dd class=\"text-gray-900\">").Text(d.Notes).Markup("</dd></div>");
    }
    h.Markup("<div class=\"col-span-2\"><dt class=\"text-gray-700\">").Text(T(ctx, "agent.inspections.field_status"));
    h.Markup("</dt><dd id=\"inspection-status\">");
    // Completed is the one status with its own badge; all others show as scheduled. The same
    // comparison further down decides whether the forms are drawn, so badge and forms agree.
    if (d.Status == "completed") pill(h, "bg-green-100 text-green-800", T(ctx, "agent.inspections.completed_badge"));
    else pill(h, "bg-amber-100 text-amber-900", T(ctx, "agent.inspections.scheduled_badge"));
    h.Markup("</dd></div></dl><section><h2 class=\"mb-2 text-base font-semibold text-gray-900\">");
    h.Text(T(ctx, "agent.inspections.items_title")).Markup("</h2>");
    // The section's heading stays even without items, but the list is left out, as it would
    // otherwise draw an empty bordered box.
    if (!d.Items.empty()) {
      h.Markup("<ul class=\"divide-y divide-gray-200 rounded-lg border border-gray-200 bg-white\">");
      for (const auto& it : d.Items) {
        // Grey is the starting colour and stays for any condition not named below, so a new one is
        // still readable. Poor and damaged share red, and the pill's text is what tells them
        // apart.
        std::string colours = "bg-gray-100 text-gray-800";
        if (it.Condition == "good") colours = "bg-green-100 text-green-800";
        else if (it.Condition == "fair") colours = "bg-amber-100 text-amber-900";
        else if (it.Condition == "poor" || it.Condition == "damaged") colours = "bg-red-100 text-red-800";
        h.Markup(
            "<li class=\"p-3\" data-item><div class=\"flex items-center justify-between gap-2\"><span class=\"font-semibold "
            "text-gray-900\">");
        h.Text(it.Room).Markup("</span>");
        pill(h, colours, it.Condition);
        h.Markup("</div>");
        if (!it.Notes.empty()) h.Markup("<p class=\"mt-1 text-sm text-gray-700\">").Text(it.Notes).Markup("</p>");
        h.Markup("</li>");
      }
      h.Markup("</ul>");
    }
    h.Markup("</section>");
    // Once completed, the page can only be read: the item error, the add form and the complete
    // button all disappear together.
    if (d.Status != "completed") {
      // Common start of both forms' targets. For an inspection with ID 42 they become
      // /app/agent/inspections/42/items and /app/agent/inspections/42/complete.
      const std::string base = "/app/agent/inspections/" + d.InspID;
      // The error concerns the item form, so it stands directly above it and not at the top of the
      // page. ItemRoom, ItemCondition and ItemNotes refill that form's fields.
      errorBox(h, d.ItemError);
      h.Markup(
           "<form method=\"post\" id=\"agent-item-form\" class=\"space-y-3 rounded-lg border border-gray-200 bg-white p-4\"")
          .Attr("action", base + "/items")
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<h2 class=\"text-base font-semibold text-gray-900\">").Text(T(ctx, "agent.inspections.add_item"));
      h.Markup("</h2><div class=\"grid grid-cols-1 gap-3 sm:grid-cols-2\"><div>");
      label(h, "room", T(ctx, "agent.inspections.field_room"));
      h.Markup("<input type=\"text\" id=\"room\" name=\"room\" required maxlength=\"200\"").Attr("class", kInput);
      h.Attr("value", d.ItemRoom).Markup("></div><div>");
      label(h, "condition", T(ctx, "agent.inspections.field_cond"));
      h.Markup("<select id=\"condition\" name=\"condition\"").Attr("class", kInput).Markup(">");
      // Marks the first pass of the loop. With no earlier choice the first condition in the
      // model's list is selected; with ItemCondition set to "poor" the flag is ignored and the
      // option equal to "poor" is selected.
      bool first = true;
      for (auto c : model::kInspectionConditions) {
        h.Markup("<option").Attr("value", c);
        if (d.ItemCondition.empty() ? first : d.ItemCondition == c) h.Markup(" selected");
        first = false;
        // The label's key is put together from the condition, so "good" looks up
        // agent.inspections.cond_good. A condition added to the model's list needs a text under
        // the matching key.
        h.Markup(">").Text(T(ctx, "agent.inspections.cond_" + std::string(c))).Markup("</option>");
      }
      h.Markup("</select></div></div><div>");
      label(h, "notes", T(ctx, "agent.inspections.field_item_notes"));
      h.Markup("<input type=\"text\" id=\"notes\" name=\"notes\" maxlength=\"2000\"").Attr("class", kInput);
      h.Attr("value", d.ItemNotes).Markup("></div>");
      h.Markup("<button type=\"submit\" class=\"rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium text-white\">");
      h.Text(T(ctx, "agent.inspections.add_item")).Markup("</button></form>");
      // A form of its own, so completing doesn't send a half-typed item, and the required room
      // field of the form above can't block the button. It carries nothing but the token, as the
      // inspection is named in the address.
      h.Markup("<form method=\"post\" id=\"agent-complete-form\"").Attr("action", base + "/complete").Markup(">");
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" class=\"w-full rounded-md bg-green-700 px-4 py-2 text-sm font-medium text-white "
          "hover:bg-green-800\">");
      h.Text(T(ctx, "agent.inspections.mark_complete")).Markup("</button></form>");
    }
    h.Markup("</div>");
  });
}

}  // namespace html
