// The communications log page and the entry form.
#include "templates/comms/crm.h"

#include <array>
#include <optional>

#include "http/url.h"
#include "runtime/ids.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/list_pages.h"
#include "templates/search_picker.h"

namespace html {
namespace {

// One choice of entry type: the value as stored, the translation key of its label, and the English
// text used when there is no translation. The views point at string literals, so nothing here owns
// memory.
struct TypeLabel {
  std::string_view value, key, english;
};
// The order here is the order of the options in the entry form. The size is part of the type: a
// twelfth row without raising it fails to compile, while a size raised without a row leaves a
// blank entry that the form would offer as an empty option.
constexpr std::array<TypeLabel, 11> kTypes = {{
    {"note", "ll.crm.type_note", "Note"},
    {"phone", "ll.crm.type_phone", "Phone call"},
    {"email", "ll.crm.type_email", "Email"},
    {"letter", "ll.crm.type_letter", "Letter"},
    {"inspection", "ll.crm.type_inspection", "Inspection"},
    {"maintenance", "ll.crm.type_maintenance", "Maintenance"},
    {"complaint", "ll.crm.type_complaint", "Complaint"},
    {"rent_increase_notice", "ll.crm.type_rent_increase", "Rent adjustment notice"},
    {"bond", "ll.crm.type_bond", "Bond"},
    {"tribunal", "ll.crm.type_tribunal", "Dispute / Tribunal"},
    {"other", "ll.crm.type_other", "Other"},
}};

// Joins the non-empty filters into a piece of query string that opens with `first`. With `first`
// "?", an empty q, from "2024-05-01" and an empty to, the result is "?from=2024-05-01"; with three
// empty values it is an empty string, so no stray "?" or "&" is left on a link.
std::string params(std::string_view first, std::string_view q, std::string_view from, std::string_view to) {
  std::string out;
  auto add = [&](std::string_view name, std::string_view v) {
    if (v.empty()) return;
    // Whether `out` is still empty tells if this is the first pair written, so a skipped q hands
    // the opening character on to from or to.
    out += out.empty() ? first : std::string_view("&");
    out += std::string(name) + "=" + http::QueryEscape(v);
  };
  add("q", q);
  add("from", from);
  add("to", to);
  return out;
}

// The first of the properties as a picker's chip.
std::optional<PickerChoice> firstProperty(const std::vector<CRMProperty>& properties) {
  // An empty list means nothing is chosen. The callers are the type-ahead branches, where the list
  // holds the chosen property alone, so the first element is the choice.
  if (properties.empty()) return std::nullopt;
  return PickerChoice{properties[0].ID, properties[0].AddressLine1 + ", " + properties[0].City};
}

// Draws one filter link. Both class strings end with the ">" that closes the opening tag, so a
// further attribute has to go before them. The selected state is also given as aria-current, not
// by colour alone.
void pill(Html& h, std::string_view href, std::string_view label, bool selected) {
  h.Markup("<a").Attr("href", href);
  h.Markup(selected
               ? " aria-current=\"true\" class=\"px-3 py-1 rounded-full text-sm bg-indigo-600 text-white\">"
               : " class=\"px-3 py-1 rounded-full text-sm border border-gray-300 text-gray-700 hover:bg-gray-50\">");
  h.Text(label).Markup("</a>");
}

// Starts with a space and has no ">", because it is added inside a tag that is still open; the
// caller closes the tag.
constexpr std::string_view kInput =
    " class=\"block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 "
    "focus:ring-indigo-500\"";

}  // namespace

// Just the length of the first line decides on the "...": "Called" followed by more lines gives
// plain "Called", while a first line of 81 bytes is cut to at most 80 and marked. A body that
// begins with a line break gives an empty subject.
std::string crmSubject(std::string_view body) {
  size_t nl = body.find('\n');
  std::string_view line = nl == std::string_view::npos ? body : body.substr(0, nl);
  if (line.size() <= 80) return std::string(line);
  return std::string(utf8Prefix(line, 80)) + "...";
}

std::string crmTypeNameI18n(const http::RequestContext& ctx, std::string_view type) {
  for (const TypeLabel& t : kTypes)
    if (t.value == type) {
      // A translation that comes back equal to its key is taken as missing, and the English label
      // is shown in place of the raw key.
      std::string s = T(ctx, t.key);
      return s == t.key ? std::string(t.english) : s;
    }
  // A stored value that is not in the table still gets a label, so the log can show such an entry.
  return std::string(type);
}

// For a link with no query string yet; compare crmSearchSuffix, which continues one that already
// has a parameter.
std::string crmSearchParams(std::string_view q, std::string_view from, std::string_view to) {
  return params("?", q, from, to);
}
// The leading "&" means the link must already hold a "?" and a parameter, as in
// "/app/crm?property=general" plus this suffix.
std::string crmSearchSuffix(std::string_view q, std::string_view from, std::string_view to) {
  return params("&", q, from, to);
}

namespace {

// The last day of a month "YYYY-MM".
std::string crmMonthLast(std::string_view month) {
  // The month must be in the exact form "YYYY-MM": the year is read from offset 0 and the month
  // from offset 5, and std::stoi throws when there are no digits. The month number must be 1 to
  // 12, since it indexes kDays without a check.
  const int y = std::stoi(std::string(month.substr(0, 4))), m = std::stoi(std::string(month.substr(5, 2)));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // "2024-02" gives "2024-02-29" and "2023-02" gives "2023-02-28". The day has two digits in every
  // month, so it needs no padding.
  return std::string(month) + "-" + std::to_string(m == 2 && leap ? 29 : kDays[m - 1]);
}

// The bar above the log: the month shown with its count, and plain links to the months either
// side and to the shown month (each the log's from-to filter of that month, the others kept).
void monthBar(Html& h, const http::RequestContext& ctx, const CRMPageData& d) {
  // Builds the log's address for a whole month: "2024-02" becomes from 2024-02-01 and to
  // 2024-02-29. The paging cursor is left out, so a month opens at its newest page.
  const auto url = [&](const std::string& month) {
    http::Values v;
    if (!d.Property.empty()) v.Add("property", d.Property);
    if (!d.Query.empty()) v.Add("q", d.Query);
    v.Add("from", month + "-01");
    v.Add("to", crmMonthLast(month));
    return "/app/crm?" + v.Encode();
  };
  // Writes a link whose text is the translation under `key` with the month's name filled in; the
  // bar uses it for the months on either side.
  const auto link = [&](const std::string& month, const char* key, const char* id) {
    h.Markup("<a").Attr("href", url(month)).Attr("id", id);
    h.Markup(" class=\"text-sm text-indigo-700 hover:underline whitespace-nowrap\">")
        .Text(Tf(ctx, key, monthYearName(month)))
        .Markup("</a>");
  };
  h.Markup(
       "<nav id=\"crm-months\" class=\"flex flex-wrap items-center justify-between gap-2 px-4 py-3 border-b "
       "border-gray-100\"")
      .Attr("aria-label", T(ctx, "ll.crm.months"))
      .Markup(">");
  link(d.PreviousMonth, "ll.crm.month_previous", "crm-month-previous");
  h.Markup("<p class=\"text-sm text-gray-700\"><span class=\"font-medium\">").Text(monthYearName(d.Month));
  // A count of 1 takes its own wording. The text with the number is built before the call and
  // handed to periodCountText along with the month_many key; the count is narrowed to int for Tf.
  h.Markup("</span> <span id=\"crm-month-count\" class=\"text-gray-600\">")
      .Text(periodCountText(ctx, d.MonthCount, "ll.crm.month_many",
                            Tf(ctx, d.MonthCount == 1 ? "ll.crm.month_one" : "ll.crm.month_count",
                               static_cast<int>(d.MonthCount))))
      .Markup("</span>");
  // The link to the shown month appears unless the filter already is exactly that month. For
  // 2024-05, a range of 2024-05-01 to 2024-05-31 hides it; a start of 2024-05-10, or no dates,
  // shows it.
  if (d.From != d.Month + "-01" || d.To != d.MonthLast)
    h.Markup(" <a")
        .Attr("href", url(d.Month))
        .Markup(" class=\"text-indigo-700 hover:underline\">")
        .Text(T(ctx, "ll.crm.month_show"))
        .Markup("</a>");
  h.Markup("</p>");
  link(d.NextMonth, "ll.crm.month_next", "crm-month-next");
  h.Markup("</nav>");
}

}  // namespace

// Draws the filter form, the property pills, then one card with the month bar, entries and pager.
// The filters in `d` are carried through each of these links so that changing one keeps the
// others. LoggedAt must have an element for each of Entries, in the same order.
void CRMPage(Html& h, const http::RequestContext& ctx, const CRMPageData& d) {
  const std::string title = T(ctx, "ll.crm.title"), propertyLabel = T(ctx, "ll.crm.label_property");
  App(h, ctx, {.title = title, .active = "crm", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { BtnPrimary(h, "/app/crm/new", T(ctx, "ll.crm.add_communication")); });
    h.Markup("<form method=\"GET\" action=\"/app/crm\" class=\"flex flex-wrap items-end gap-3 mb-4\" role=\"search\">");
    // Past a list's worth of properties the property is a field of this form, a type-ahead search of
    // them; otherwise the pills below choose it and the form keeps it.
    if (!d.Property.empty() && (!d.ManyProperties || d.Property == "general"))
      h.Markup("<input type=\"hidden\" name=\"property\"").Attr("value", d.Property).Markup(">");
    h.Markup(
         "<input type=\"text\" name=\"q\" class=\"flex-1 min-w-[12rem] rounded-md border border-gray-300 px-3 py-2 "
         "text-sm\"")
        .Attr("value", d.Query)
        .Attr("placeholder", T(ctx, "ll.crm.search_placeholder"))
        .Attr("aria-label", T(ctx, "ll.crm.search_placeholder"))
        .Markup(">");
    // The picker supplies the property field in this mode, which is why the hidden input above is
    // then written for "general" alone.
    if (d.ManyProperties) {
      h.Markup("<div class=\"min-w-[16rem]\">");
      SingleSearchPicker(h, ctx,
                         {.inputID = "crm-property",
                          .field = "property",
                          .searchURL = "/app/properties/search",
                          .label = propertyLabel},
                         kPropertyPickerTexts, firstProperty(d.Properties));
      h.Markup("</div>");
    }
    // The tuples hold pointers to the two strings in `d`, so the loop copies no text; the pointers
    // stay valid because `d` outlives it.
    for (auto [name, key, value] :
         {std::tuple{"from", "ll.crm.date_from", &d.From}, std::tuple{"to", "ll.crm.date_to", &d.To}}) {
      h.Markup("<label class=\"text-xs text-gray-600\">").Text(T(ctx, key));
      h.Markup("<input type=\"date\" class=\"block rounded-md border border-gray-300 px-2 py-1.5 text-sm\"")
          .Attr("name", name)
          .Attr("value", *value)
          .Markup("></label>");
    }
    h.Markup("<button type=\"submit\" class=\"px-3 py-2 text-sm bg-gray-100 text-gray-800 rounded-md\">")
        .Text(T(ctx, "ll.crm.filter"))
        .Markup("</button>");
    // The property does not count here, and the clear link keeps it: it drops the search text and
    // the dates. The "all" pill is what drops the property.
    if (!d.Query.empty() || !d.From.empty() || !d.To.empty())
      h.Markup("<a class=\"text-sm text-gray-600 hover:underline\"")
          .Attr("href",
                "/app/crm" + (d.Property.empty() ? std::string() : "?property=" + http::QueryEscape(d.Property)))
          .Markup(">")
          .Text(T(ctx, "ll.crm.clear_filter"))
          .Markup("</a>");
    h.Markup("</form>");
    // With many properties the list may be empty because none is chosen; the row is still drawn so
    // that "all" and "general" can be reached.
    if (!d.Properties.empty() || d.ManyProperties) {
      // The suffix starts with "&" to follow a property parameter; the address for all properties
      // has none, so it needs the "?" form.
      const std::string suffix = crmSearchSuffix(d.Query, d.From, d.To);
      const std::string all = "/app/crm" + crmSearchParams(d.Query, d.From, d.To);
      h.Markup("<nav class=\"flex flex-wrap gap-2 mb-4\" aria-label=\"Properties\">");
      pill(h, all, T(ctx, "ll.crm.all"), d.Property.empty());
      pill(h, "/app/crm?property=general" + suffix, T(ctx, "ll.crm.general"), d.Property == "general");
      // A pill for each property while they fit a line or two; past that, the chosen property's
      // alone (the form's search chooses another).
      for (const CRMProperty& p : d.Properties) {
        // The selected pill links to the address without a property, so following it again
        // switches that filter off and keeps the search text and dates.
        const bool selected = d.Property == p.ID;
        pill(h, selected ? all : "/app/crm?property=" + p.ID + suffix, p.AddressLine1, selected);
      }
      h.Markup("</nav>");
    }
    Card(h, [&](Html& h) {
      // The guide is for a log with nothing in it, so it needs the newest page and no filter at
      // all. An older page or a filtered view may be empty while other entries exist. The return
      // skips the month bar, list and pager.
      if (d.Entries.empty() && !d.Paged && d.From.empty() && d.To.empty() && d.Query.empty() && d.Property.empty())
        return EmptyStateWithGuide(h, ctx, T(ctx, "ll.crm.empty"), GuideComms());
      monthBar(h, ctx, d);
      // There is no return here: the pager below must still be drawn, so an empty older page keeps
      // its way back to the newest.
      if (d.Entries.empty())
        h.Markup("<p class=\"px-4 py-6 text-center text-sm text-gray-600\">")
            .Text(T(ctx, "ll.crm.none_match"))
            .Markup("</p>");
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      // Goes by index because the formatted time of entry i is LoggedAt[i] in a separate vector.
      for (size_t i = 0; i < d.Entries.size(); ++i) {
        const model::CRMEntry& e = d.Entries[i];
        // The id is what the delete button's hx-target selects, so the "crm-" prefix has to match
        // in both places. The details element opens a row without a script.
        h.Markup("<li").Attr("id", "crm-" + e.ID).Markup("><details class=\"group px-4 py-3\">");
        h.Markup(
            "<summary class=\"flex items-center gap-3 cursor-pointer list-none\">"
            "<span class=\"flex-1 min-w-0 truncate text-sm\">");
        h.Markup("<span class=\"inline-block px-2 py-0.5 rounded text-xs bg-blue-50 text-blue-800\">")
            .Text(crmTypeNameI18n(ctx, e.EntryType))
            .Markup("</span> ");
        // The tenant and the address are optional; an empty one leaves out its whole span, so the
        // row has no blank gap.
        if (!e.TenantName.empty())
          h.Markup("<span class=\"font-medium text-gray-900\">").Text(e.TenantName).Markup("</span> ");
        if (!e.PropertyAddress.empty())
          h.Markup("<span class=\"hidden sm:inline text-xs text-gray-500\">")
              .Text(e.PropertyAddress)
              .Markup("</span> ");
        // The closed row shows the one-line subject; the full body follows in the opened part,
        // where whitespace-pre-wrap keeps its line breaks.
        h.Markup("<span class=\"text-gray-600\">").Text(crmSubject(e.Body)).Markup("</span></span>");
        h.Markup("<time class=\"text-xs text-gray-600 whitespace-nowrap\">").Text(d.LoggedAt[i]).Markup("</time>");
        h.Markup(
            "<span aria-hidden=\"true\" class=\"text-gray-500 transition-transform group-open:rotate-180\">&#9662;</span>"
            "</summary>");
        h.Markup("<div class=\"mt-2 text-sm text-gray-800 whitespace-pre-wrap\">").Text(e.Body).Markup("</div>");
        // htmx asks for confirmation, sends the DELETE request, then removes the target row
        // without using the response's content. The button sits outside the summary, so pressing
        // it does not fold the row.
        h.Markup("<button type=\"button\" class=\"mt-2 text-xs text-red-700 hover:underline\"")
            .Attr("hx-delete", "/app/crm/" + e.ID)
            .Attr("hx-target", "#crm-" + e.ID)
            .Markup(" hx-swap=\"delete\"")
            .Attr("hx-confirm", T(ctx, "ll.crm.confirm_delete"))
            .Markup(">")
            .Text(T(ctx, "ll.crm.delete_btn"))
            .Markup("</button></details></li>");
      }
      h.Markup("</ul>");
      // The pages keep the filters; "Newest" goes back to the first.
      http::Values keep;
      for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"property", &d.Property},
                                        {"q", &d.Query},
                                        {"from", &d.From},
                                        {"to", &d.To}})
        if (!value->empty()) keep.Add(name, *value);
      // Built before the cursor is added to `keep`, so it leads to the newest page. Moving it
      // below the next block would put "before" into this link too.
      const std::string first = "/app/crm" + (keep.Pairs().empty() ? std::string() : "?" + keep.Encode());
      std::string older;
      if (!d.OlderCursor.empty()) {
        // Reuses the collected filters and adds the cursor: with property "general" the older link
        // holds property=general and before, and the first link holds property=general alone.
        keep.Add("before", d.OlderCursor);
        older = "/app/crm?" + keep.Encode();
      }
      // An empty address stands for a link that does not apply: no way back on the newest page, no
      // older page on the last.
      ListCursorPager(h, ctx, d.Paged ? first : std::string(), older);
    });
    // A hidden element that carries the translated messages for a delete's success and failure as
    // data attributes.
    h.Markup("<div id=\"crm-flash-data\" hidden")
        .Attr("data-deleted", T(ctx, "ll.crm.deleted_flash"))
        .Attr("data-failed", T(ctx, "ll.crm.delete_failed"))
        .Markup("></div>");
    h.Markup("<script").Attr("src", staticURL("/static/crm.js")).Markup("></script>");
    // Must follow the same condition as the picker in the form above.
    if (d.ManyProperties) SearchPickerScript(h);
  });
}

void CRMFormPage(Html& h, const http::RequestContext& ctx, const CRMFormData& d) {
  const std::string title = T(ctx, "ll.crm.add_title");
  App(h, ctx, {.title = title, .active = "crm", .flash = ""}, [&](Html& h) {
    // The save button is drawn in this header, outside the form, and is tied to it by the id
    // "crm-form". The id here and on the form must stay equal or the button submits nothing.
    FormHeader(h, ctx, title, "/app/crm", T(ctx, "ll.crm.back_to"), "crm-form");
    h.Markup("<div class=\"max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<form id=\"crm-form\" data-form-guard method=\"POST\" action=\"/app/crm\" class=\"p-6 space-y-4\">");
      // Has to be inside the form element, or the token is not posted with it.
      CSRFField(h, ctx);
      if (!d.TenancyID.empty())
        h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", d.TenancyID).Markup(">");
      FormGroup(h, "entry_type", T(ctx, "ll.crm.label_type"), [&](Html& h) {
        h.Markup("<select id=\"entry_type\" name=\"entry_type\" required").Markup(kInput).Markup(">");
        for (const TypeLabel& t : kTypes) {
          h.Markup("<option").Attr("value", t.value);
          // Preselects the note type. The option's value is the stored one and just its text is
          // translated, so the posted value does not depend on the language.
          if (t.value == "note") h.Markup(" selected");
          h.Markup(">").Text(crmTypeNameI18n(ctx, t.value)).Markup("</option>");
        }
        h.Markup("</select>");
      });
      const std::string propertyLabel = T(ctx, "ll.crm.label_property"), tenantLabel = T(ctx, "ll.crm.label_tenant");
      // The picker takes the same field name as the plain list, property_id, so either way the
      // choice goes by one name. Its chip comes from the list itself; PropertyID is read in the
      // plain branch.
      if (d.PropertySearch) {
        SingleSearchPicker(h, ctx,
                           {.inputID = "crm-property-search",
                            .field = "property_id",
                            .searchURL = "/app/properties/search",
                            .label = propertyLabel},
                           kPropertyPickerTexts, firstProperty(d.Properties));
      } else {
        FormGroup(h, "property_id", propertyLabel, [&](Html& h) {
          h.Markup("<select id=\"property_id\" name=\"property_id\"").Markup(kInput).Markup(">");
          // The empty value comes first, so a browser starts on it when no other option is marked,
          // and the field can be left without a property.
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.crm.label_property_none")).Markup("</option>");
          for (const CRMProperty& p : d.Properties) {
            h.Markup("<option").Attr("value", p.ID);
            if (p.ID == d.PropertyID) h.Markup(" selected");
            h.Markup(">").Text(p.AddressLine1 + ", " + p.City).Markup("</option>");
          }
          h.Markup("</select>");
        });
      }
      if (d.TenantSearch) {
        std::optional<PickerChoice> chosen;
        // As with the property, a non-empty list in search mode means its one element is the
        // chosen tenant.
        if (!d.Tenants.empty()) chosen = PickerChoice{d.Tenants[0].ID, d.Tenants[0].FullName};
        SingleSearchPicker(h, ctx,
                           {.inputID = "crm-tenant-search",
                            .field = "tenant_id",
                            .searchURL = "/app/tenants/search",
                            .label = tenantLabel},
                           {"ll.tenancies.primary_tenant_search_hint", "ll.tenancies.co_tenant_matches",
                            "ll.crm.tenant_chosen", "ll.tenancies.co_tenant_none_found"},
                           chosen);
      } else {
        FormGroup(h, "tenant_id", tenantLabel, [&](Html& h) {
          h.Markup("<select id=\"tenant_id\" name=\"tenant_id\"").Markup(kInput).Markup(">");
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.crm.label_tenant_none")).Markup("</option>");
          bool chosen = false;
          for (const CRMTenantOption& t : d.Tenants) {
            h.Markup("<option").Attr("value", t.ID).Attr("data-property", t.PropertyID);
            // A tenant may appear once per property, so the id alone can match several options.
            // With tenant T1 under P1 and P2 and PropertyID P2, the P1 option is passed over and
            // the P2 one marked; with no PropertyID the first T1 option wins. `chosen` stops a
            // second mark, since a browser would take the last one in a single-choice list.
            if (!chosen && t.ID == d.TenantID && (d.PropertyID.empty() || t.PropertyID == d.PropertyID)) {
              h.Markup(" selected");
              chosen = true;
            }
            h.Markup(">").Text(t.FullName).Markup("</option>");
          }
          h.Markup("</select>");
        });
      }
      // Neither required nor prefilled, so it can be posted empty. A datetime-local value carries
      // no time zone.
      FormGroup(h, "logged_at", T(ctx, "ll.crm.label_datetime"), [&](Html& h) {
        h.Markup("<input type=\"datetime-local\" id=\"logged_at\" name=\"logged_at\"").Markup(kInput).Markup(">");
      });
      FormGroup(h, "body", T(ctx, "ll.crm.label_notes"), [&](Html& h) {
        h.Markup("<textarea id=\"body\" name=\"body\" rows=\"4\" required")
            .Attr("placeholder", T(ctx, "ll.crm.placeholder_notes"))
            .Markup(kInput)
            .Markup("></textarea>");
      });
      // An unticked checkbox posts no field, so the choice arrives as "ll_facing" or not at all.
      // This chain also closes the form, so further fields must go before it.
      h.Markup(
           "<label class=\"flex items-start gap-2 text-sm text-gray-800\">"
           "<input type=\"checkbox\" name=\"visibility\" value=\"ll_facing\" class=\"mt-1\"><span>")
          .Text(T(ctx, "ll.crm.visibility_ll_facing"))
          .Markup("<span class=\"block text-xs text-gray-600\">")
          .Text(T(ctx, "ll.crm.visibility_hint"))
          .Markup("</span></span></label></form>");
    });
    h.Markup("</div>");
    h.Markup("<script").Attr("src", staticURL("/static/crm.js")).Markup("></script>");
    // One picker is enough to need the script, and it is written once even when both fields use
    // it.
    if (d.PropertySearch || d.TenantSearch) SearchPickerScript(h);
  });
}

}  // namespace html
