// The tenancy list, the tenancy form and the tenancy page header and tab bar.
#include "templates/tenancies/tenancies.h"

#include <fmt/format.h>

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/search_picker.h"
#include "templates/shell_parts.h"
#include "tenancy/current.h"

namespace html {
namespace {

// Written between an opened class=" and its closing quote, so it must hold no quote itself. Code
// that adds a class after it brings its own leading space, as " pl-7" does in the rent field.
constexpr std::string_view kTenanciesInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kCheckbox = "h-4 w-4 rounded border-gray-300 text-indigo-600 focus:ring-indigo-500";
constexpr std::string_view kTenanciesHint = "text-xs text-gray-500 mt-1";

// Shared by the table and the cards so both show the end date alike. A set date is printed whether
// it lies ahead or behind, and a tenancy without one reads as active. Whether the date has passed
// is told by the status tag, not here.
void endCell(Html& h, const http::RequestContext& ctx, const model::Tenancy& t) {
  if (t.EndDate) {
    h.Text(fmtDate(*t.EndDate));
  } else {
    h.Markup("<span class=\"text-green-700 font-medium\">").Text(T(ctx, "ll.tenancies.active")).Markup("</span>");
  }
}

// The rows' and cards' own classes are written once in the stylesheet (.tb-tenancy-table,
// .tb-tenancy-cards), not on each of the page's cells: the page draws every row twice (a table from
// medium screens, cards below), and the classes repeated on each were two thirds of its HTML.
void tenancyTable(Html& h, const http::RequestContext& ctx, const std::vector<TenancyRow>& rows,
                  std::string_view today) {
  // The classes "hidden md:table" here and "md:hidden" on the card list must keep the same
  // breakpoint. If one is changed alone, some screen widths show the tenancies twice or not at
  // all.
  h.Markup(
      "<table class=\"tb-tenancy-table hidden md:table min-w-full divide-y divide-gray-200\"><thead class=\"bg-gray-50\"><tr>");
  // The order of these keys is the column order. The loop below writes its six cells in the same
  // order, so a column added or moved here must be added or moved there too.
  for (const char* key : {"ll.tenancies.property", "ll.tenancies.tenant", "ll.tenancies.start", "ll.tenancies.end",
                          "ll.tenancies.rent", "ll.tenancies.status"})
    h.Markup("<th>").Text(T(ctx, key)).Markup("</th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& r : rows) {
    const auto& t = r.Tenancy;
    // The element id is written in the table alone. The cards draw the same tenancies on the same
    // page, and an id may occur once in a document, so the cards carry just data-href.
    h.Markup("<tr").Attr("id", "tenancy-" + t.ID).Attr("data-href", "/app/tenancies/" + t.ID).Markup(">");
    h.Markup("<td>").Text(r.PropertyAddress).Markup("</td>");
    h.Markup("<td>").Text(r.AllTenantNames).Markup("</td>");
    h.Markup("<td>").Text(fmtDate(t.StartDate)).Markup("</td>");
    h.Markup("<td>");
    endCell(h, ctx, t);
    h.Markup("</td><td>")
        .Text(fmtRentDisplayI18n(ctx, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency))
        .Markup("</td><td>");
    // A row's own Today wins over the page's, and the page's serves rows that leave it empty. Two
    // rows with the same end date can therefore show different tags while their dates differ.
    tenancyStatusTag(h, ctx, t.EndDate, r.DaysInArrears, r.ArrearsCents, r.Today.empty() ? today : r.Today);
    h.Markup("</td></tr>");
  }
  h.Markup("</tbody></table>");
}

// Draws the same rows as tenancyTable, with the same helpers for end date, rent and status, so a
// change to what a row shows has to be made in both.
void tenancyCards(Html& h, const http::RequestContext& ctx, const std::vector<TenancyRow>& rows,
                  std::string_view today) {
  // Looked up once before the loop because the cards repeat these three labels for each tenancy,
  // where the table writes its labels once in the head.
  const std::string start = T(ctx, "ll.tenancies.start"), end = T(ctx, "ll.tenancies.end"),
                    rent = T(ctx, "ll.tenancies.rent");
  h.Markup("<ul class=\"tb-tenancy-cards md:hidden divide-y divide-gray-100\">");
  for (const auto& r : rows) {
    const auto& t = r.Tenancy;
    h.Markup("<li").Attr("data-href", "/app/tenancies/" + t.ID).Markup("><div><div><p>").Text(r.PropertyAddress);
    h.Markup("</p><p>").Text(r.AllTenantNames).Markup("</p></div><div>");
    tenancyStatusTag(h, ctx, t.EndDate, r.DaysInArrears, r.ArrearsCents, r.Today.empty() ? today : r.Today);
    h.Markup("</div></div><dl><div><dt>").Text(start).Markup("</dt><dd>").Text(fmtDate(t.StartDate));
    h.Markup("</dd></div><div><dt>").Text(end).Markup("</dt><dd>");
    endCell(h, ctx, t);
    h.Markup("</dd></div><div><dt>")
        .Text(rent)
        .Markup("</dt><dd>")
        .Text(fmtRentDisplayI18n(ctx, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency))
        .Markup("</dd></div></dl></li>");
  }
  h.Markup("</ul>");
}

// ---- form pieces ----

// The form being drawn for a refused post (set by TenancyFormPage while it renders).
thread_local const TenancyFormData* tRefused = nullptr;

// What a field shows: as typed when a refused post is drawn again, else value.
std::string shown(std::string_view name, std::string_view value) {
  // Asks whether the post has the field, not whether it holds text. If the owner emptied an end
  // date that is stored as 2024-06-30 and the post was refused, the field is drawn again empty
  // instead of bringing the stored date back.
  if (tRefused && tRefused->Posted && tRefused->Posted->Has(name)) return tRefused->Posted->Get(name);
  return std::string(value);
}
// True for the one field named by ErrField, and just while a refused post is being drawn with a
// message. Names are compared exactly, so ErrField must be the form field's name, such as
// "rent_from".
bool refusedField(std::string_view name) { return tRefused && !tRefused->ErrMsg.empty() && tRefused->ErrField == name; }
// aria attributes of a field the message concerns.
void invalidAttrs(Html& h, std::string_view name) {
  // The id built here, name plus "-error", has to match the one fieldMessage writes. For
  // weekly_rent both are "weekly_rent-error", which is how a screen reader finds the message from
  // the field.
  if (refusedField(name)) h.Markup(" aria-invalid=\"true\"").Attr("aria-describedby", std::string(name) + "-error");
}
// The message under the field it concerns.
void fieldMessage(Html& h, std::string_view name) {
  // Writes nothing for a field that was not refused, so field helpers can call it unconditionally
  // after their input. The alert role makes screen readers announce the message.
  if (!refusedField(name)) return;
  h.Markup("<p role=\"alert\" class=\"mt-1 text-sm text-red-700\"")
      .Attr("id", std::string(name) + "-error")
      .Markup(">");
  h.Text(tRefused->ErrMsg).Markup("</p>");
}

// Draws one complete input: the value comes from shown, so a refused post keeps what was typed,
// and the error attributes and message follow from the name. The name doubles as the element id,
// which the labels and the error id depend on.
void textInput(Html& h, std::string_view name, std::string_view type, std::string_view value,
               std::string_view extra = {}) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", shown(name, value));
  invalidAttrs(h, name);
  // extra is written as raw markup after the closing quote of the class, so it must start with a
  // space, as " required" does, and must be a literal of ours and not user text.
  h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\"").Markup(extra).Markup(">");
  fieldMessage(h, name);
}

// Browsers leave an unticked box out of the post altogether, so a box that is off arrives as a
// missing field and one that is on arrives as "true". The ticked state is taken from the caller's
// flag and not from shown.
void checkbox(Html& h, std::string_view name, bool checked, std::string_view label, std::string_view extra = {}) {
  h.Markup("<div class=\"flex items-center gap-2\"><input type=\"checkbox\" value=\"true\"").Attr("id", name);
  h.Attr("name", name).Markup(" class=\"").Markup(kCheckbox).Markup("\"");
  if (checked) h.Markup(" checked");
  h.Markup(extra).Markup("><label").Attr("for", name).Markup(" class=\"text-sm text-gray-700\">");
  h.Text(label).Markup("</label></div>");
}

// Amounts are text: people type "$1,200.50", which the server reads (a number field would refuse it).
void moneyInput(Html& h, std::string_view name, std::string_view value, std::string_view placeholder) {
  // The text type goes with inputmode="decimal", which still brings up a number keypad on phones.
  // The length limit of 20 leaves room for a currency sign and thousands separators.
  h.Markup("<input type=\"text\" inputmode=\"decimal\" maxlength=\"20\"").Attr("id", name).Attr("name", name);
  h.Attr("value", shown(name, value));
  // An empty placeholder leaves the attribute out, which is what the pet bond field relies on when
  // it passes "".
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  invalidAttrs(h, name);
  h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\">");
  fieldMessage(h, name);
}

void option(Html& h, std::string_view value, std::string_view label, bool selected) {
  h.Markup("<option").Attr("value", value);
  if (selected) h.Markup(" selected");
  h.Markup(">").Text(label).Markup("</option>");
}

// Turns a date or text that is not set into "", which the inputs draw as an empty field.
std::string opt(const std::optional<std::string>& s) { return s.value_or(""); }

void sectionHeading(Html& h, std::string_view text) {
  h.Markup("<h3 class=\"text-sm font-semibold text-gray-900 pt-2\">").Text(text).Markup("</h3>");
}

// The left component is rendered first, so it also comes first in the tab order and on small
// screens, where the grid falls back to one column.
void twoColumns(Html& h, const Component& left, const Component& right) {
  h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">").Render(left).Render(right).Markup("</div>");
}

// The form attribute ties the button to the form by id, so it submits from the page heading,
// outside the form element, as well as from the foot of the form. The id must stay the same as the
// one formBody gives the form.
void saveButton(Html& h, std::string_view label) {
  h.Markup(
       "<button type=\"submit\" form=\"tenancy-form\" class=\"inline-flex items-center px-4 py-2 bg-indigo-600 "
       "text-white text-sm font-medium rounded-lg hover:bg-indigo-700\">")
      .Text(label)
      .Markup("</button>");
}

// A tenant picker of an owner with many tenants: the shared type-ahead picker over GET
// /app/tenants/search. Each chosen tenant is a hidden field (named field), so the post carries
// exactly the chosen ones, also those no search would offer (a tenant since deactivated). single:
// one tenant (the primary tenant), a new choice replacing it.
struct PickerText {
  // These are views and own no text. The callers keep the translated strings in named locals,
  // which live until tenantPicker has returned; passing the result of T directly into a stored
  // PickerText would leave the views dangling.
  std::string_view searchLabel, hint, matches, chosen;
};
// Both tenant pickers go through here: it fills the picker's description, turns the chosen tenants
// into id and name pairs, and hands over the heading and the error message as components so that
// the picker decides where they stand.
void tenantPicker(Html& h, const http::RequestContext& ctx, std::string_view inputID, std::string_view field,
                  bool single, const PickerText& text, const std::vector<model::Tenant>& chosen,
                  std::string_view excludeID, const Component& heading) {
  const std::string none = T(ctx, "ll.tenancies.co_tenant_none_found");
  // Empty unless this very field was refused. When set it is the id fieldMessage gives its
  // paragraph, so the search box can point to the message.
  const std::string errorID = refusedField(field) ? std::string(field) + "-error" : std::string();
  SearchPickerSpec s{.inputID = inputID,
                     .field = field,
                     .searchURL = "/app/tenants/search",
                     .single = single,
                     .label = text.searchLabel,
                     .hint = text.hint,
                     .matchesLabel = text.matches,
                     .chosenLabel = text.chosen,
                     .removeKey = "ll.tenancies.co_tenant_remove",
                     .noneLabel = none,
                     .excludeID = excludeID,
                     .errorID = errorID};
  // Already chosen tenants are added up front, so an edit form opened and saved without touching
  // the picker keeps them in the post.
  for (const auto& tn : chosen) s.chosen.push_back({tn.ID, tn.FullName});
  SearchPicker(h, ctx, s, heading, [&](Html& h) { fieldMessage(h, field); });
}

// primaryID is left out of the search, so the primary tenant is not offered as an additional one.
// It is empty on a new tenancy, where the primary tenant is not settled yet.
void coTenantPicker(Html& h, const http::RequestContext& ctx, const TenancyFormData& d, std::string_view primaryID) {
  const std::string label = T(ctx, "ll.tenancies.co_tenant_search"),
                    hint = T(ctx, "ll.tenancies.co_tenant_search_hint"),
                    matches = T(ctx, "ll.tenancies.co_tenant_matches"),
                    chosen = T(ctx, "ll.tenancies.co_tenant_chosen");
  tenantPicker(h, ctx, "co-tenant-search", "co_tenant_ids", false, {label, hint, matches, chosen}, d.CoTenants,
               primaryID, [&](Html& h) { sectionHeading(h, T(ctx, "ll.tenancies.additional_tenants")); });
}

// The single-choice counterpart of the co-tenant picker. It posts tenant_id, the same field name
// as the plain select it replaces, so the post has one shape whichever of the two was drawn.
void primaryTenantPicker(Html& h, const http::RequestContext& ctx, const TenancyFormData& d) {
  const std::string label = T(ctx, "ll.tenancies.label_primary_tenant"),
                    hint = T(ctx, "ll.tenancies.primary_tenant_search_hint"),
                    matches = T(ctx, "ll.tenancies.co_tenant_matches"),
                    chosen = T(ctx, "ll.tenancies.primary_tenant_chosen");
  // Holds no tenant or one, because tenantPicker takes a list. It starts empty when no primary
  // tenant has been chosen yet.
  std::vector<model::Tenant> primary;
  if (d.PrimaryTenant) primary.push_back(*d.PrimaryTenant);
  tenantPicker(h, ctx, "tenant_id", "tenant_id", true, {label, hint, matches, chosen}, primary, {}, [](Html&) {});
}

// The new page's property of an owner with many properties: a type-ahead over GET
// /app/properties/search. A choice asks for the market rent hint as the select's change does.
void propertyPicker(Html& h, const http::RequestContext& ctx, const TenancyFormData& d) {
  // The request hangs on the wrapper because a change event bubbles up from the picker inside it.
  // hx-include then picks up the field named property_id, and the answer goes into
  // #market-rent-hint further down the form.
  h.Markup(
      "<div hx-get=\"/app/api/market-rent-hint\" hx-trigger=\"change\" hx-target=\"#market-rent-hint\" "
      "hx-include=\"[name='property_id']\" hx-swap=\"innerHTML\">");
  SingleSearchPicker(h, ctx,
                     {.inputID = "property-search",
                      .field = "property_id",
                      .searchURL = "/app/properties/search",
                      .label = T(ctx, "ll.tenancies.label_property"),
                      .errorID = refusedField("property_id") ? "property_id-error" : ""},
                     kPropertyPickerTexts, d.ChosenProperty);
  // The message is drawn after the picker here, while errorID above names its paragraph. Both
  // depend on refusedField, so the reference and the paragraph appear together.
  fieldMessage(h, "property_id");
  h.Markup("</div>");
}

// One body serves the new and the edit form. A missing Tenancy means a new one: the fields then
// start empty or at their defaults, and property and primary tenant can be chosen. Code that reads
// t has to test edit first, since t is null on a new form.
void formBody(Html& h, const http::RequestContext& ctx, const TenancyFormData& d) {
  const model::Tenancy* t = d.Tenancy ? &*d.Tenancy : nullptr;
  const bool edit = t != nullptr;
  h.Markup("<form id=\"tenancy-form\" data-form-guard method=\"POST\"")
      .Attr("action", edit ? "/app/tenancies/" + t->ID : std::string("/app/tenancies"))
      .Markup(" class=\"p-6 space-y-5\">");
  // Has to stand inside the form element, or the token would not be posted with the other fields.
  CSRFField(h, ctx);

  // An existing tenancy shows its primary tenant as plain text, and the edit form has neither a
  // tenant_id nor a property_id field. The handler of an edit therefore cannot expect them in the
  // post.
  if (edit) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.tenancies.primary_tenant_label")).Markup(" ");
    h.Text(d.PrimaryTenantName).Markup("</p>");
  } else {
    // Draws one amber notice with a link to the page where the missing record can be added. It
    // takes catalogue keys, not finished text.
    auto notice = [&](std::string_view msgKey, std::string_view href, std::string_view linkKey) {
      h.Markup("<div class=\"rounded-lg border border-amber-200 bg-amber-50 p-3 text-sm text-amber-800\">")
          .Text(T(ctx, msgKey))
          .Markup(" <a")
          .Attr("href", href)
          .Markup(" class=\"font-medium underline\">")
          .Text(T(ctx, linkKey))
          .Markup("</a></div>");
    };
    // An empty list means "none yet" only when the plain select is used. With the search picker
    // the form does not draw from the list, so its being empty says nothing and the notice is held
    // back. The same holds for the tenants below.
    if (d.Properties.empty() && !d.PropertySearch)
      notice("ll.tenancies.no_properties_msg", "/app/properties/new", "ll.tenancies.add_property_link");
    if (d.Tenants.empty() && !d.CoTenantSearch)
      notice("ll.tenancies.no_tenants_msg", "/app/tenants", "ll.tenancies.go_to_tenants_link");
    twoColumns(
        h,
        [&](Html& h) {
          if (d.PropertySearch) return propertyPicker(h, ctx, d);
          FormGroup(h, "property_id", T(ctx, "ll.tenancies.label_property"), [&](Html& h) {
            h.Markup(
                 "<select id=\"property_id\" name=\"property_id\" required hx-get=\"/app/api/market-rent-hint\" "
                 "hx-trigger=\"change\" hx-target=\"#market-rent-hint\" hx-include=\"[name='property_id']\" "
                 "hx-swap=\"innerHTML\" class=\"")
                .Markup(kTenanciesInput)
                .Markup("\">");
            // The empty value works together with required: the browser refuses to submit while
            // this first entry is still selected, so a property has to be picked deliberately.
            option(h, "", T(ctx, "ll.tenancies.opt_select_property"), false);
            // On a first drawing shown returns "", which matches no property id, so the prompt
            // stays selected. After a refused post it returns the posted id and that property is
            // selected again.
            for (const auto& p : d.Properties)
              option(h, p.ID, p.AddressLine1 + ", " + p.City, shown("property_id", "") == p.ID);
            h.Markup("</select>");
          });
        },
        [&](Html& h) {
          if (d.CoTenantSearch) return primaryTenantPicker(h, ctx, d);
          FormGroup(h, "tenant_id", T(ctx, "ll.tenancies.label_primary_tenant"), [&](Html& h) {
            h.Markup("<select id=\"tenant_id\" name=\"tenant_id\" required class=\"")
                .Markup(kTenanciesInput)
                .Markup("\">");
            option(h, "", T(ctx, "ll.tenancies.opt_select_tenant"), false);
            // Selected by the same rule as the property: nothing at first, and the posted tenant
            // after a refused post.
            for (const auto& tn : d.Tenants) option(h, tn.ID, tn.FullName, shown("tenant_id", "") == tn.ID);
            h.Markup("</select>");
          });
        });
  }

  // The script is written once for the whole form, although up to three pickers can stand on it:
  // property, primary tenant and co-tenants.
  if (d.CoTenantSearch || d.PropertySearch) SearchPickerScript(h);
  if (d.CoTenantSearch) {
    // Owners with the search picker get it here, the others a plain list of boxes. Both post
    // co_tenant_ids, one value per chosen tenant. With neither a picker nor tenants the section is
    // left out, heading included.
    coTenantPicker(h, ctx, d, edit ? t->TenantID : std::string());
  } else if (!d.Tenants.empty()) {
    h.Markup("<div>");
    sectionHeading(h, T(ctx, "ll.tenancies.additional_tenants"));
    h.Markup("<p class=\"").Markup(kTenanciesHint).Markup("\">").Text(T(ctx, "ll.tenancies.additional_tenants_hint"));
    h.Markup("</p><div class=\"mt-2 grid grid-cols-1 sm:grid-cols-2 gap-2\">");
    for (const auto& tn : d.Tenants) {
      // The primary tenant is already named at the top of an edit form and must not be offered
      // again as an additional one. A new form has no primary tenant to leave out, so it lists
      // them all.
      if (edit && tn.ID == t->TenantID) continue;
      h.Markup(
           "<label class=\"flex items-center gap-2 text-sm text-gray-700\"><input type=\"checkbox\" "
           "name=\"co_tenant_ids\"")
          .Attr("value", tn.ID)
          .Markup(" class=\"")
          .Markup(kCheckbox)
          .Markup("\"");
      // Ticks come from CoTenantIDs and not from shown, which returns a single value per name and
      // so cannot describe a field that is posted several times.
      if (coTenantSelected(tn.ID, d.CoTenantIDs)) h.Markup(" checked");
      h.Markup("> ").Text(tn.FullName).Markup("</label>");
    }
    h.Markup("</div></div>");
  }

  twoColumns(
      h,
      [&](Html& h) {
        FormGroup(h, "start_date", T(ctx, "ll.tenancies.label_start_date"),
                  [&](Html& h) { textInput(h, "start_date", "date", edit ? t->StartDate : "", " required"); });
      },
      [&](Html& h) {
        FormGroup(h, "end_date", T(ctx, "ll.tenancies.label_end_date"),
                  [&](Html& h) { textInput(h, "end_date", "date", edit ? opt(t->EndDate) : ""); });
      });

  sectionHeading(h, T(ctx, "ll.tenancies.rent_section"));
  // Empty landing place for the market rent hint that choosing a property fetches. It must exist
  // even while blank because the property field addresses it by this id; the fields that trigger
  // the request are drawn on the new form alone.
  h.Markup("<div id=\"market-rent-hint\"></div>");
  twoColumns(
      h,
      [&](Html& h) {
        // Despite the field's name, the amount is the rent for one period of the chosen payment
        // frequency. With a fortnightly rent of 160000 cents the field shows 1600.00, not the
        // weekly 800.00.
        FormGroup(h, "weekly_rent", T(ctx, "ll.tenancies.weekly_rent"), [&](Html& h) {
          // Whole cents are split into dollars and a two-digit remainder: 80050 gives 800 and 50,
          // so "800.50", and 80005 gives "800.05" thanks to the zero padding. Zero or less gives
          // an empty field, so the placeholder is seen instead of 0.00.
          std::string value = d.RentCentsPerPeriod > 0
                                  ? fmt::format("{}.{:02d}", d.RentCentsPerPeriod / 100, d.RentCentsPerPeriod % 100)
                                  : "";
          // Written out instead of using moneyInput because the field carries a dollar sign laid
          // over its left edge. The added pl-7 moves the typed text clear of that sign, which is
          // hidden from screen readers.
          h.Markup(
               "<div class=\"relative\"><span class=\"absolute inset-y-0 left-0 pl-3 flex items-center "
               "text-gray-500 text-sm\" aria-hidden=\"true\">$</span><input type=\"text\" inputmode=\"decimal\" "
               "maxlength=\"20\" id=\"weekly_rent\" name=\"weekly_rent\" placeholder=\"800.00\" required")
              .Attr("value", shown("weekly_rent", value));
          invalidAttrs(h, "weekly_rent");
          h.Markup(" class=\"").Markup(kTenanciesInput).Markup(" pl-7\"></div>");
          fieldMessage(h, "weekly_rent");
        });
      },
      [&](Html& h) {
        FormGroup(h, "payment_frequency", T(ctx, "ll.tenancies.pay_frequency"), [&](Html& h) {
          // An unset frequency counts as weekly. With a value outside the three below no entry is
          // marked, and the browser then shows the first, which is weekly as well.
          std::string f = d.PaymentFrequency.empty() ? "weekly" : d.PaymentFrequency;
          h.Markup("<select id=\"payment_frequency\" name=\"payment_frequency\" class=\"")
              .Markup(kTenanciesInput)
              .Markup("\">");
          option(h, "weekly", T(ctx, "ll.tenancies.freq_weekly"), f == "weekly");
          option(h, "fortnightly", T(ctx, "ll.tenancies.freq_fortnightly"), f == "fortnightly");
          option(h, "monthly", T(ctx, "ll.tenancies.freq_monthly"), f == "monthly");
          h.Markup("</select>");
        });
      });
  if (edit) {
    // A change of rent says from when: a later date adds a row to the schedule and keeps the
    // earlier periods' rent; the start date corrects the rent of every period since the start.
    FormGroup(h, "rent_from", T(ctx, "ll.tenancies.rent_from"), [&](Html& h) {
      // A date input wants its min as YYYY-MM-DD, so the start date is cut to its first ten
      // characters: "2024-03-05T00:00:00Z" becomes "2024-03-05". The browser then does not accept
      // a rent change dated before the tenancy began.
      h.Markup("<input type=\"date\" id=\"rent_from\" name=\"rent_from\"").Attr("min", t->StartDate.substr(0, 10));
      h.Attr("value", shown("rent_from", d.RentFrom));
      // An element can have one aria-describedby, and a browser ignores a second. So the field
      // points to its error when it was refused and to its hint otherwise. The notice date and the
      // status below follow the same pattern.
      if (refusedField("rent_from")) invalidAttrs(h, "rent_from");
      else h.Markup(" aria-describedby=\"rent-from-hint\"");
      h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\">");
      fieldMessage(h, "rent_from");
      // Drawn only when the caller supplies a confirmation value. The box is never ticked in
      // advance, and ticking it posts that very value back, so the handler can compare what was
      // confirmed with what it asked.
      if (!d.RentRepriceConfirm.empty()) {
        h.Markup(
             "<div class=\"mt-2 flex items-center gap-2\"><input type=\"checkbox\" id=\"rent_reprice_confirm\" "
             "name=\"rent_reprice_confirm\"")
            .Attr("value", d.RentRepriceConfirm)
            .Markup("><label for=\"rent_reprice_confirm\" class=\"text-sm text-gray-900\">")
            .Text(T(ctx, "ll.tenancies.rent_reprice_confirm"))
            .Markup("</label></div>");
      }
      h.Markup("<p id=\"rent-from-hint\" class=\"").Markup(kTenanciesHint).Markup("\">");
      h.Text(Tf(ctx, "ll.tenancies.rent_from_hint", fmtDate(t->StartDate.substr(0, 10)))).Markup("</p>");
    });
    // An increase stands on its written notice: the day the tenant received it.
    FormGroup(h, "rent_notice_date", T(ctx, "ll.tenancies.rent_notice_date"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"rent_notice_date\" name=\"rent_notice_date\"");
      // Starts blank on each fresh edit, since no stored value is passed; a date appears only when
      // a refused post is drawn again.
      h.Attr("value", shown("rent_notice_date", ""));
      if (refusedField("rent_notice_date")) invalidAttrs(h, "rent_notice_date");
      else h.Markup(" aria-describedby=\"rent-notice-hint\"");
      h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\">");
      fieldMessage(h, "rent_notice_date");
      h.Markup("<p id=\"rent-notice-hint\" class=\"").Markup(kTenanciesHint).Markup("\">");
      h.Text(T(ctx, "ll.tenancies.rent_notice_date_hint")).Markup("</p>");
    });
  }

  sectionHeading(h, T(ctx, "ll.tenancies.details_section"));
  if (edit) {
    // A draft may be made live here; a live tenancy stays live (it is ended with End tenancy).
    FormGroup(h, "status", T(ctx, "ll.tenancies.status"), [&](Html& h) {
      // After a refused post the owner's choice wins over the stored state: a draft that was being
      // set live still shows as active when the form returns.
      const std::string chosen = shown("status", d.IsDraft ? "draft" : "active");
      h.Markup("<select id=\"status\" name=\"status\"");
      if (refusedField("status")) invalidAttrs(h, "status");
      else h.Markup(" aria-describedby=\"status-hint\"");
      h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\">");
      // The draft entry exists for drafts alone, so a live tenancy has a single entry to choose.
      // Testing for anything other than "draft" in the next line keeps one entry marked if an
      // unexpected status was posted.
      if (d.IsDraft) option(h, "draft", T(ctx, "ll.tenancies.status_draft"), chosen == "draft");
      option(h, "active", T(ctx, "ll.tenancies.status_active"), chosen != "draft");
      h.Markup("</select>");
      fieldMessage(h, "status");
      h.Markup("<p id=\"status-hint\" class=\"").Markup(kTenanciesHint).Markup("\">");
      h.Text(T(ctx, d.IsDraft ? "ll.tenancies.status_hint_draft" : "ll.tenancies.status_hint_active")).Markup("</p>");
    });
  }
  twoColumns(
      h,
      [&](Html& h) {
        FormGroup(h, "tenancy_type", T(ctx, "ll.tenancies.tenancy_type"), [&](Html& h) {
          h.Markup("<select id=\"tenancy_type\" name=\"tenancy_type\" class=\"").Markup(kTenanciesInput).Markup("\">");
          // A new tenancy starts as periodic. On an edit the stored type decides, and with a type
          // that is neither of the two the browser falls back to the first entry, periodic.
          option(h, "periodic", T(ctx, "ll.tenancies.periodic"), !edit || t->TenancyType == "periodic");
          option(h, "fixed", T(ctx, "ll.tenancies.fixed"), edit && t->TenancyType == "fixed");
          h.Markup("</select>");
        });
      },
      [&](Html& h) {
        FormGroup(h, "bond_amount", T(ctx, "ll.tenancies.label_bond_amount"), [&](Html& h) {
          // A bond of zero is shown as an empty field, so the placeholder appears instead of an
          // amount of 0.
          moneyInput(h, "bond_amount", edit && t->BondAmountCents > 0 ? centsToDollarsStr(t->BondAmountCents) : "",
                     T(ctx, "ll.tenancies.placeholder_bond_amount"));
        });
      });

  // The property's own jurisdiction decides when it is known, and the request's is the fallback.
  // This matters for an owner whose property lies in the other country: the bond label and the
  // note must follow the property.
  const bool au = d.PropertyAU.value_or(jurisdiction::IsAU(ctx));
  checkbox(h, "bond_lodged", edit && t->BondLodged,
           T(ctx, au ? "ll.tenancies.label_bond_lodged_au" : "ll.tenancies.label_bond_lodged"));
  FormGroup(h, "bond_reference", T(ctx, "ll.tenancies.label_bond_reference"), [&](Html& h) {
    textInput(h, "bond_reference", "text", edit ? opt(t->BondReference) : "");
    // The note is our own catalogue markup (the state authorities in bold).
    if (au) h.Raw(SafeHtml::Trusted(T(ctx, "ll.tenancies.au_bond_note_html")));
  });

  h.Markup("<p class=\"")
      .Markup(kTenanciesHint)
      .Markup("\">")
      .Text(T(ctx, "ll.tenancies.pet_bond_hint"))
      .Markup("</p>");
  FormGroup(h, "pet_bond_amount", T(ctx, "ll.tenancies.label_pet_bond_amount"), [&](Html& h) {
    // The order of the tests matters: edit guards the null t, and the second test guards the
    // optional before it is read. A pet bond that is unset or zero leaves the field empty.
    bool has = edit && t->PetBondCents && *t->PetBondCents > 0;
    moneyInput(h, "pet_bond_amount", has ? centsToDollarsStr(*t->PetBondCents) : "", "");
  });
  checkbox(h, "pet_bond_lodged", edit && t->PetBondLodged, T(ctx, "ll.tenancies.label_pet_bond_lodged"));
  FormGroup(h, "pet_bond_reference", T(ctx, "ll.tenancies.label_pet_bond_ref"),
            [&](Html& h) { textInput(h, "pet_bond_reference", "text", edit ? opt(t->PetBondReference) : ""); });

  FormGroup(h, "notes", T(ctx, "ll.tenancies.label_notes"), [&](Html& h) {
    h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"3\" maxlength=\"5000\"");
    invalidAttrs(h, "notes");
    h.Markup(" class=\"").Markup(kTenanciesInput).Markup("\">");
    // A textarea has no value attribute, so the notes are its content. They must follow the
    // opening tag directly, because spaces put between would become part of the notes and be saved
    // with them.
    h.Text(shown("notes", edit ? opt(t->Notes) : "")).Markup("</textarea>");
    fieldMessage(h, "notes");
  });

  sectionHeading(h, T(ctx, "ll.tenancies.section_overdue_alerts"));
  checkbox(h, "auto_reminders", edit && t->AutoReminders, T(ctx, "ll.tenancies.label_auto_reminders"));
  h.Markup("<div class=\"ml-6 text-xs text-gray-500 space-y-1\"><p>").Text(T(ctx, "ll.tenancies.auto_remind_hint"));
  h.Markup("</p><ul class=\"list-disc ml-4\">");
  // The three entries are fixed explanatory text, drawn whether or not the box above is ticked.
  for (const char* k : {"ll.tenancies.alert_day3", "ll.tenancies.alert_day7", "ll.tenancies.alert_day14"})
    h.Markup("<li>").Text(T(ctx, k)).Markup("</li>");
  h.Markup("</ul><p>").Text(T(ctx, "ll.tenancies.safety_guard")).Markup("</p><p>");
  h.Text(T(ctx, "ll.tenancies.emails_logged")).Markup("</p></div>");

  checkbox(h, "payment_notifications", edit && t->PaymentNotifications, T(ctx, "ll.tenancies.label_payment_notif"));
  h.Markup("<p class=\"")
      .Markup(kTenanciesHint)
      .Markup("\">")
      .Text(T(ctx, "ll.tenancies.payment_notif_hint"))
      .Markup("</p>");
  // PaymentNoticeNeeds is a catalogue key and not a sentence, so it goes through T. When it is
  // empty the paragraph is left out.
  if (!d.PaymentNoticeNeeds.empty())
    h.Markup("<p id=\"payment-notif-needs\" class=\"ml-6 text-xs text-amber-800\">")
        .Text(T(ctx, d.PaymentNoticeNeeds))
        .Markup("</p>");

  sectionHeading(h, T(ctx, "ll.tenancies.section_receipts"));
  checkbox(h, "ll_auto_receipt", edit && t->LLAutoReceipt, T(ctx, "ll.tenancies.label_ll_auto_receipt"));
  h.Markup("<p class=\"")
      .Markup(kTenanciesHint)
      .Markup("\">")
      .Text(T(ctx, "ll.tenancies.ll_auto_receipt_hint"))
      .Markup("</p>");
  // Tells the owner what the tenant chose. Only the two stored values "receive" and
  // "do_not_receive" draw a line; with another value, or on a new tenancy, nothing is said.
  if (edit && t->TenantReceiptPref == "receive")
    h.Markup("<p class=\"text-xs text-teal-700\">")
        .Text(T(ctx, "ll.tenancies.ll_auto_receipt_tenant_on"))
        .Markup("</p>");
  else if (edit && t->TenantReceiptPref == "do_not_receive")
    h.Markup("<p class=\"text-xs text-gray-500\">")
        .Text(T(ctx, "ll.tenancies.ll_auto_receipt_tenant_off"))
        .Markup("</p>");

  sectionHeading(h, T(ctx, "ll.tenancies.section_insurance"));
  // The two data attributes let the page script show and hide the block whose id is
  // insurance-fields, so that id and the data-target must stay equal.
  checkbox(h, "tenant_insurance_required", edit && t->InsuranceRequired, T(ctx, "ll.tenancies.label_insurance_req"),
           " data-change=\"toggle-hidden-unless-checked\" data-target=\"insurance-fields\"");
  std::string insClass = "grid grid-cols-1 sm:grid-cols-3 gap-4";
  // The starting visibility is decided on the server from the same InsuranceRequired flag that
  // ticks the box, so box and block agree before a script has run. Hiding is by class alone, and
  // the fields inside are still posted while out of sight.
  if (std::string c = tenancyInsuranceFieldsClass(d); !c.empty()) insClass += " " + c;
  h.Markup("<div id=\"insurance-fields\"").Attr("class", insClass).Markup(">");
  FormGroup(h, "tenant_insurance_provider", T(ctx, "ll.tenancies.label_ins_provider"), [&](Html& h) {
    h.Markup("<input type=\"text\" id=\"tenant_insurance_provider\" name=\"tenant_insurance_provider\"")
        .Attr("value", edit ? opt(t->InsuranceProvider) : "")
        .Attr("placeholder", T(ctx, "ll.tenancies.placeholder_ins_prov"))
        .Markup(" class=\"")
        .Markup(kTenanciesInput)
        .Markup("\">");
  });
  FormGroup(h, "tenant_insurance_policy", T(ctx, "ll.tenancies.label_ins_policy"),
            [&](Html& h) { textInput(h, "tenant_insurance_policy", "text", edit ? opt(t->InsurancePolicy) : ""); });
  FormGroup(h, "tenant_insurance_expiry", T(ctx, "ll.tenancies.label_ins_expiry"),
            [&](Html& h) { textInput(h, "tenant_insurance_expiry", "date", edit ? opt(t->InsuranceExpiry) : ""); });
  h.Markup("</div>");

  FormGroup(h, "arrears_from", T(ctx, "ll.tenancies.label_arrears_from"), [&](Html& h) {
    textInput(h, "arrears_from", "date", edit ? opt(t->ArrearsFrom) : "");
    h.Markup("<p class=\"")
        .Markup(kTenanciesHint)
        .Markup("\">")
        .Text(T(ctx, "ll.tenancies.arrears_from_hint"))
        .Markup("</p>");
  });

  h.Markup("<div class=\"flex justify-end pt-2\">");
  // The edit page also has this button in its heading. Both submit the same form, so the one here
  // just saves scrolling back up a long page.
  saveButton(h, T(ctx, "ll.tenancies.btn_save"));
  h.Markup("</div></form>");
}

// ---- tab bar ----

struct Tab {
  // key is what callers of TenancyTabBar pass as activeTab, and path is the last part of the
  // address. They are separate because they often differ: the tab "moveout" leads to
  // end-of-tenancy.
  std::string_view key, labelKey, path;  // path "" is the tenancy page itself
  bool hiddenWhenManaged;
};
// The order here is the order on the page. Changing a key means changing the callers that pass it,
// or their tab is no longer highlighted; changing a path changes the link alone.
constexpr Tab kTabs[] = {
    {"overview", "ll.tenancies.tab_overview", "", false},
    {"summary", "ll.tenancies.tab_ledger", "rent-summary", false},
    {"timeline", "ll.tenancies.tab_timeline", "timeline", false},
    {"checklist", "ll.tenancies.tab_movein", "checklist", false},
    {"moveout", "ll.tenancies.tab_moveout", "end-of-tenancy", true},
    {"maintenance", "ll.tenancies.tab_maint", "maintenance", false},
    {"inspections", "ll.tenancies.tab_inspect", "inspections", false},
    {"inbox", "ll.tenancies.tab_inbox", "inbox", false},
    {"activity", "ll.tenancies.tab_comms", "activity", false},
    {"edit", "ll.tenancies.tab_edit", "edit", true},
};
// Has no key, unlike Tab, because entries of the "More" menu are not highlighted as the current
// page.
struct MoreEntry {
  std::string_view labelKey, path;
};
// Entries offered for both kinds of tenancy. The fixed-term notice is missing on purpose:
// TenancyTabBar adds it after these when the tenancy is fixed.
constexpr MoreEntry kMore[] = {
    {"ll.tenancies.rent_adjust", "rent-increase"},
    {"ll.tenancies.welcome_letter", "welcome-letter"},
    {"ll.tenancies.breach_notice", "breach-notice"},
    {"ll.tenancies.entry_notice", "entry-notice"},
    {"ll.tenancies.termination_notice", "termination-notice"},
    {"ll.tenancies.bond_claim", "bond-claim"},
};

// aria-current and the coloured underline go together, so the current tab is marked for screen
// readers as well as by sight. Inactive tabs carry a transparent border of the same width, which
// keeps the labels from shifting between pages.
void tabLink(Html& h, std::string_view href, std::string_view label, bool active) {
  h.Markup("<a").Attr("href", href);
  if (active)
    h.Markup(
        " aria-current=\"page\" class=\"px-3 py-2 text-sm whitespace-nowrap border-b-2 border-indigo-600 "
        "text-indigo-700 font-medium\">");
  else
    h.Markup(
        " class=\"px-3 py-2 text-sm whitespace-nowrap border-b-2 border-transparent text-gray-500 "
        "hover:text-gray-800\">");
  h.Text(label).Markup("</a>");
}

// The tab linking to /app/tenancies/{id} itself (the overview).
void tenancyTabDirect(Html& h, std::string_view tenancyID, std::string_view label, bool active) {
  // Kept apart from tenancyTab because an empty path there would leave a trailing slash,
  // "/app/tenancies/{id}/", which is a different address.
  tabLink(h, "/app/tenancies/" + std::string(tenancyID), label, active);
}
// A tab linking to /app/tenancies/{id}/{path}.
void tenancyTab(Html& h, std::string_view tenancyID, std::string_view path, std::string_view label, bool active) {
  // The views are copied into strings because a std::string cannot be joined to a string_view with
  // + directly.
  tabLink(h, "/app/tenancies/" + std::string(tenancyID) + "/" + std::string(path), label, active);
}

// The "More" menu opens through data-action (actions.js) and closes on a click outside it.
constexpr std::string_view kTabScript = R"(<style>
@media (min-width:768px){#main-content:has(#tenancy-detail){overflow:hidden;display:flex;flex-direction:column;min-height:0}#tenancy-detail{flex:1 1 0%;min-height:0;display:flex;flex-direction:column;overflow:hidden}.tenancy-detail-header{flex-shrink:0;z-index:10;background:#f3f4f6}.tenancy-detail-content{flex:1 1 0%;overflow-y:auto;min-height:0}}
</style>)";

}  // namespace

// The tag's shape is the stylesheet's .tb-tag, its colour written here; the warning sign of one that
// owes is the stylesheet's (.tb-tag-owes), not an icon drawn in each row.
void tenancyStatusTag(Html& h, const http::RequestContext& ctx, const std::optional<std::string>& endDate,
                      std::int64_t daysInArrears, std::int64_t arrearsCents, std::string_view today) {
  // The tests run in order of precedence. A tenancy past its end date is shown as ended even if
  // rent is still owed, while one whose end date lies ahead goes on to the payment tests like one
  // without an end date.
  if (endDate && !tenancy::TenancyIsActive(endDate, today)) {
    h.Markup("<span class=\"tb-tag bg-gray-100 text-gray-600\">").Text(T(ctx, "ll.tenancies.ended")).Markup("</span>");
    return;
  }
  // Nothing owed, or a negative balance, counts as received. The number of days is not looked at
  // in this case.
  if (arrearsCents <= 0) {
    h.Markup("<span class=\"tb-tag bg-green-100 text-green-800\">")
        .Text(T(ctx, "ll.tenancies.received"))
        .Markup("</span>");
    return;
  }
  h.Markup("<span class=\"tb-tag tb-tag-owes bg-red-100 text-red-800\"");
  // The tooltip gives the full amount because the tag itself may show only the days.
  h.Attr("title", centsToNZD(arrearsCents) + " " + T(ctx, "ll.dash.overdue")).Markup(">");
  // Days are preferred when there are some. With 12 days and 80000 cents owed the tag speaks of 12
  // days; with 0 days and the same debt it names the amount, so it never claims zero days of
  // arrears.
  if (daysInArrears > 0) h.Text(Tf(ctx, "ll.tenancies.days_arrears", daysInArrears));
  else h.Text(Tf(ctx, "ll.tenancies.amount_arrears", centsToNZD(arrearsCents)));
  h.Markup("</span>");
}

void TenanciesPage(Html& h, const http::RequestContext& ctx, const std::vector<TenancyRow>& rows,
                   std::string_view flash, std::string_view today, const ListPaging& paging) {
  const std::string title = T(ctx, "ll.tenancies.title");
  App(h, ctx, {.title = title, .active = "tenancies", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) {
      h.Markup("<div class=\"flex items-center gap-3\">");
      HelpVideoButton(h, ctx, "tenancies");
      h.Markup("<div class=\"flex flex-col items-end gap-1\">");
      BtnPrimary(h, "/new-tenancy", T(ctx, "ll.tenancies.start_tenancy_wizard"));
      h.Markup("<a href=\"/app/tenancies/new\" class=\"text-xs text-gray-500 underline hover:text-gray-700\">")
          .Text(T(ctx, "ll.tenancies.use_classic_form"))
          .Markup("</a></div></div>");
    });
    Card(h, [&](Html& h) {
      // The return leaves just the card's own function. The paging links below are still drawn, so
      // a page that turns out empty can lead back to the newest tenancies.
      if (rows.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.tenancies.empty"), GuideFirstSteps());
        return;
      }
      // A scroll box takes the keyboard's focus (the table is wider than a small screen).
      h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"").Attr("aria-label", title).Markup(">");
      // Both versions go out in full and the stylesheet shows one of them by screen width, so they
      // get the same rows and the same date.
      tenancyTable(h, ctx, rows, today);
      tenancyCards(h, ctx, rows, today);
      h.Markup("</div>");
    });
    if (!paging.newestHref.empty() || !paging.olderHref.empty()) {
      h.Markup("<nav class=\"mt-4 flex justify-between text-sm\" aria-label=\"")
          .Text(T(ctx, "ll.tenancies.title"))
          .Markup("\">");
      // Both spans are written even when one holds no link. The row spreads its children to its
      // two ends, and without the empty first span a lone "older" link would move to the left.
      h.Markup("<span>");
      if (!paging.newestHref.empty())
        h.Markup("<a class=\"text-blue-700 underline\" href=\"")
            .Text(paging.newestHref)
            .Markup("\">")
            .Text(T(ctx, "ll.tenancies.newest"))
            .Markup("</a>");
      h.Markup("</span><span>");
      if (!paging.olderHref.empty())
        h.Markup("<a class=\"text-blue-700 underline\" rel=\"next\" href=\"")
            .Text(paging.olderHref)
            .Markup("\">")
            .Text(T(ctx, "ll.tenancies.older"))
            .Markup("</a>");
      h.Markup("</span></nav>");
    }
  });
}

// Only whether t is null matters: an existing tenancy gives the edit title, none gives the title
// for adding.
std::string tenancyFormTitle(const http::RequestContext& ctx, const model::Tenancy* t) {
  return T(ctx, t ? "ll.tenancies.form_title_edit" : "ll.tenancies.form_title_add");
}

// Exact comparison of ids, one by one; an empty list selects nobody.
bool coTenantSelected(std::string_view id, const std::vector<std::string>& ids) {
  for (const auto& x : ids)
    if (x == id) return true;
  return false;
}

// Returns the class to add to the insurance block: "hidden" when insurance is not required or
// there is no tenancy yet, and "" when the block should be seen.
std::string tenancyInsuranceFieldsClass(const TenancyFormData& d) {
  return d.Tenancy && d.Tenancy->InsuranceRequired ? "" : "hidden";
}

// An error is shown in one of two places: at the top of the card when it names no field, or under
// the field it names. The second goes through refusedField, so a caller that sets ErrField must
// pass Posted as well.
void TenancyFormPage(Html& h, const http::RequestContext& ctx, const TenancyFormData& d) {
  // Sets the thread's refused-form pointer for the length of this call and clears it on every way
  // out, an exception included. Server threads are reused, so a pointer left behind would let a
  // later form read data that no longer exists. The object is declared before App is called so
  // that it outlives the drawing.
  struct Refused {
    // Without a posted form the pointer stays null, and the fields show their stored values with
    // no error marks.
    explicit Refused(const TenancyFormData* d) { tRefused = d->Posted ? d : nullptr; }
    ~Refused() { tRefused = nullptr; }
  } refused(&d);
  const model::Tenancy* t = d.Tenancy ? &*d.Tenancy : nullptr;
  App(h, ctx, {.title = tenancyFormTitle(ctx, t), .active = "tenancies"}, [&](Html& h) {
    if (t) {
      TenancyPageHeader(h, ctx, t->ID, d.PropertyAddress, d.AllTenantNames);
      h.Markup(" ");
      // The last argument tells the bar whether the tenancy is for a fixed term, which adds one
      // entry to the "More" menu.
      TenancyTabBar(h, ctx, t->ID, "edit", t->TenancyType == "fixed");
      h.Markup(
           "<div class=\"flex items-center justify-between mb-4\"><h2 class=\"text-lg font-semibold "
           "text-gray-900\">")
          .Text(T(ctx, "ll.tenancies.form_edit_heading"))
          .Markup("</h2>");
      saveButton(h, T(ctx, "ll.tenancies.form_save_changes"));
      h.Markup("</div>");
    } else {
      // The form's id is passed along so that the heading can refer to the form, which is drawn
      // later in the card.
      FormHeader(h, ctx, T(ctx, "ll.tenancies.form_title_add"), "/app/tenancies",
                 T(ctx, "ll.tenancies.back_to_tenancies"), "tenancy-form");
    }
    h.Markup("<div class=\"max-w-3xl\">");
    Card(h, [&](Html& h) {
      if (!d.ErrMsg.empty() && d.ErrField.empty())
        h.Markup(
             "<div role=\"alert\" class=\"m-6 mb-0 rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">")
            .Text(d.ErrMsg)
            .Markup("</div>");
      formBody(h, ctx, d);
    });
    h.Markup("</div>");
  });
}

// The third parameter, the tenancy's id, is unnamed because nothing here needs it: the one link
// leads back to the full list.
void TenancyPageHeader(Html& h, const http::RequestContext& ctx, std::string_view, std::string_view propertyAddress,
                       std::string_view tenantNames, TenancyHeading heading) {
  // Lets a page that has its own h1 show the address as a plain paragraph, so the document keeps
  // one main heading. The classes are the same for both, and so is the look.
  const bool title = heading == TenancyHeading::Title;
  h.Markup(
       "<div class=\"sticky top-0 z-20 bg-gray-50 -mx-4 px-4 sm:-mx-6 sm:px-6 py-3 mb-2 "
       "print:hidden\"><div class=\"flex items-center justify-between gap-3\"><div>")
      .Markup(title ? "<h1" : "<p")
      .Markup(" class=\"text-base font-bold text-gray-900\">")
      .Text(propertyAddress)
      .Markup(title ? "</h1>" : "</p>")
      .Markup("<p class=\"text-sm text-gray-500\">")
      .Text(tenantNames)
      .Markup("</p></div><a href=\"/app/tenancies\" class=\"text-sm text-gray-500 hover:text-gray-800\">")
      .Text(T(ctx, "ll.tenancies.all"))
      .Markup("</a></div></div>");
}

void TenancyTabBar(Html& h, const http::RequestContext& ctx, std::string_view tenancyID, std::string_view activeTab,
                   bool isFixed) {
  // One flag takes away the tabs marked hiddenWhenManaged, the "More" button and its menu, for a
  // user who manages the tenancy without owning it.
  const bool managed = ctx.managedNotOwned;
  h.Markup(
      "<div class=\"relative border-b border-gray-200 mb-6 print:hidden\"><nav class=\"flex gap-1 "
      "overflow-x-auto whitespace-nowrap -mb-px\">");
  for (const auto& tab : kTabs) {
    if (tab.hiddenWhenManaged && managed) continue;
    // An activeTab that matches no key highlights nothing; there is no fallback to the overview.
    const bool active = activeTab == tab.key;
    if (tab.path.empty()) tenancyTabDirect(h, tenancyID, T(ctx, tab.labelKey), active);
    else tenancyTab(h, tenancyID, tab.path, T(ctx, tab.labelKey), active);
  }
  if (!managed) {
    // The button finds its menu through data-target, so "more-menu" must equal the id of the block
    // below. Both are drawn under the same condition, which keeps a button from standing without a
    // menu.
    h.Markup(
         "<button type=\"button\" id=\"more-btn\" data-action=\"toggle-more-menu\" data-target=\"more-menu\" "
         "aria-haspopup=\"true\" class=\"px-3 py-2 text-sm "
         "whitespace-nowrap shrink-0 border-b-2 border-transparent text-gray-500 hover:text-gray-800\">")
        .Text(T(ctx, "ll.tenancies.more"))
        .Markup(" \u25BE</button>");
  }
  h.Markup("</nav><!-- the menu sits outside the nav so the nav's sideways scrolling does not clip it -->");
  if (!managed) {
    // Placed absolutely against the outer "relative" block, which is why it may leave the nav but
    // must stay inside that block. It starts hidden and waits for the button.
    h.Markup(
        "<div id=\"more-menu\" data-menu class=\"hidden absolute z-30 bg-white border border-gray-200 rounded-lg "
        "shadow-lg py-1\" style=\"min-width:200px\">");
    auto entry = [&](std::string_view labelKey, std::string_view path) {
      h.Markup("<a").Attr("href", "/app/tenancies/" + std::string(tenancyID) + "/" + std::string(path));
      h.Markup(" class=\"block px-4 py-2 text-sm text-gray-700 hover:bg-gray-100\">").Text(T(ctx, labelKey));
      h.Markup("</a> ");
    };
    for (const auto& e : kMore) entry(e.labelKey, e.path);
    // Comes after the fixed entries and only for fixed-term tenancies, since a periodic one has no
    // term whose end could be notified.
    if (isFixed) entry("ll.tenancies.fixed_notice", "fixed-term-notice");
    h.Markup("</div>");
  }
  // The style block travels with the bar, and its main rule takes effect only on pages that hold
  // an element with the id tenancy-detail. There, from 768 pixels up, the header stays put and the
  // content scrolls under it.
  h.Markup("</div>").Markup(kTabScript);
}

}  // namespace html
