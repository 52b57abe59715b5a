// The property register's pages.
#include "templates/properties/properties.h"

#include <fmt/format.h>

#include "jurisdiction/context.h"
#include "model/amenities.h"
#include "model/property_form.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/properties/property_data.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Shared by input(), the selects and the textareas so that they look alike. It is written as it
// stands inside a class attribute, so it must not contain a double quote.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kCheckbox = "h-4 w-4 rounded border-gray-300 text-indigo-600";

// An unset number becomes "", for which input() writes no value attribute. A stored 0 becomes "0",
// so the form keeps "unknown" and "none" apart.
std::string idStr(std::optional<std::int16_t> v) { return v ? std::to_string(*v) : std::string(); }

// <input type=... id=name name=name value=...> with the shared input class; extra is literal markup.
// The refused post being drawn again (set by propertyFormInner while it renders), and its message.
thread_local const PropertyFormRefusal* tRefusal = nullptr;
// A view, not a copy: it points into the message given to propertyFormInner and is valid only
// while that call runs. Both variables are per thread, so forms drawn at the same time on
// different threads do not see each other's refusal.
thread_local std::string_view tRefusalMsg;

// What a field shows: as typed when a refused post is drawn again, else value.
std::string shown(std::string_view name, std::string_view value) {
  // Has is asked before Get, so a field that the post lacks falls back to the value passed in.
  // Outside a refused draw tRefusal is null and this is skipped.
  if (tRefusal && tRefusal->posted && tRefusal->posted->Has(name)) return tRefusal->posted->Get(name);
  return std::string(value);
}
// True for the one field the refusal names, and only when there is a message to show. When the
// refusal names no field, propertyFormInner shows the message above the form instead.
bool refusedField(std::string_view name) { return tRefusal && !tRefusalMsg.empty() && tRefusal->field == name; }

// The name doubles as the id, so a name may be drawn only once per page, and a label reaches the
// field through the same word. extra is written without escaping: a caller that puts translated or
// stored text in it has to call Escape first, as the address field does.
void input(Html& h, std::string_view type, std::string_view name, std::string_view value, std::string_view extra = {}) {
  // From here on only v is used. That is how each field drawn through this function gets the
  // posted text back without its caller knowing about refusals.
  std::string v = shown(name, value);
  h.Markup("<input type=\"").Markup(type).Markup("\"").Attr("id", name).Attr("name", name);
  if (!v.empty()) h.Attr("value", v);
  // aria-describedby names the paragraph written below, for example "city-error" for the field
  // "city". Both places ask the same question, so the reference never points at an element that is
  // not there.
  if (refusedField(name)) h.Markup(" aria-invalid=\"true\"").Attr("aria-describedby", std::string(name) + "-error");
  h.Markup(" class=\"").Markup(kInput).Markup("\"");
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Markup(">");
  if (refusedField(name)) {
    h.Markup("<p role=\"alert\" class=\"mt-1 text-sm text-red-700\"")
        .Attr("id", std::string(name) + "-error")
        .Markup(">");
    h.Text(tRefusalMsg).Markup("</p>");
  }
}

// The type is appended to the key unchanged, so "house" would look up "ll.props.type_house". A
// type added to model::kPropertyTypes needs a translation under its own key.
std::string propertyTypeLabel(const http::RequestContext& ctx, std::string_view type) {
  return T(ctx, "ll.props.type_" + std::string(type));
}

}  // namespace

// ---- list ----

void hhBadge(Html& h, int count) {
  // Exactly 5 is green and 3 gives an amber "3/5". Zero or a negative count gives a grey dash, so
  // a property with no standard met does not read "0/5".
  if (count == 5) {
    h.Markup(
        "<span class=\"inline-flex px-2 py-0.5 rounded-full text-xs font-medium bg-green-100 text-green-800\">5/5 ✓</span>");
  } else if (count <= 0) {
    h.Markup(
        "<span class=\"inline-flex px-2 py-0.5 rounded-full text-xs font-medium bg-gray-100 text-gray-500\">-</span>");
  } else {
    h.Markup("<span class=\"inline-flex px-2 py-0.5 rounded-full text-xs font-medium bg-amber-100 text-amber-800\">");
    h.Text(std::to_string(count) + "/5").Markup("</span>");
  }
}

// Each property is written twice, as a card and as a table row, and the CSS breakpoint shows one
// of the two. managedBy is keyed by property ID and holds the name that goes into the "managed by"
// text; a property without an entry gets no such badge. The rows keep the order of props.
void PropertiesPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Property>& props,
                    const std::unordered_map<std::string, std::string>& managedBy, std::string_view flash,
                    const ListPageView& view) {
  // The page body is passed as nested lambdas. Each takes its own h, which hides the outer one, so
  // the writing goes to the buffer that App or Card hands in. They capture the parameters and
  // locals by reference.
  App(h, ctx, {.title = T(ctx, "ll.props.title"), .active = "properties", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.props.title"), [&](Html& h) {
      h.Markup("<div class=\"flex items-center gap-2\">");
      HelpVideoButton(h, ctx, "properties");
      BtnPrimary(h, "/app/properties/new", T(ctx, "ll.props.add_property"));
      h.Markup("</div>");
    });
    // One flag governs both the search form and the pager. The form is drawn before the empty
    // checks, so a search that finds nothing can still be changed.
    const bool searchable = view.Searchable();
    if (searchable) ListSearchForm(h, ctx, view, T(ctx, "ll.props.search_label"), "property-q");
    Card(h, [&](Html& h) {
      // This has to come before the plain empty check: no rows with a query means that the search
      // missed, while no rows without one means that there is nothing to list. The return leaves
      // only the card's lambda, so the page around it is still completed.
      if (props.empty() && !view.Query.empty()) {
        h.Markup("<p id=\"properties-no-match\" class=\"p-6 text-sm text-gray-700\">")
            .Text(Tf(ctx, "ll.props.no_match", view.Query))
            .Markup("</p>");
        return;
      }
      if (props.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.props.empty"), GuideFirstSteps());
        return;
      }
      // The few labels every row repeats, looked up once for the page (it may hold hundreds of rows).
      std::unordered_map<std::string, std::string> typeLabels;
      // Translates a type the first time it is met and returns the stored string afterwards: 300
      // rows of 4 types cost 4 lookups, with the cards and the table sharing them. The returned
      // reference stays good when later types are added, because an unordered_map never moves its
      // elements, even when it rehashes.
      auto typeLabel = [&](const std::string& type) -> const std::string& {
        auto it = typeLabels.find(type);
        if (it == typeLabels.end()) it = typeLabels.emplace(type, propertyTypeLabel(ctx, type)).first;
        return it->second;
      };
      const std::string bed = T(ctx, "ll.props.bed");
      // On a phone each property is a card; the table from medium widths up.
      h.Markup("<ul class=\"md:hidden divide-y divide-gray-100\" id=\"properties-cards\">");
      // The cards carry less than the table: they have no managed or accessibility badge and no
      // removal link.
      for (const auto& p : props) {
        std::string summary = "/app/properties/" + p.ID + "/summary";
        h.Markup("<li class=\"p-4\"><div class=\"flex items-start justify-between gap-3\"><div class=\"min-w-0\">");
        h.Markup("<a class=\"font-semibold text-gray-900 break-words\"").URLAttr("href", summary).Markup(">");
        h.Text(p.AddressLine1).Markup("</a>");
        // Only whether the time is set matters here; the date itself is not shown.
        if (p.ArchivedAt) {
          h.Markup(" <span class=\"ml-1 inline-flex px-2 py-0.5 rounded-full text-xs bg-gray-200 text-gray-700\">");
          h.Text(T(ctx, "ll.props.archived_badge")).Markup("</span>");
        }
        h.Markup("<p class=\"text-xs text-gray-500\">").Text(p.City + ", " + p.Postcode).Markup("</p>");
        h.Markup("<p class=\"text-sm text-gray-700\">").Text(typeLabel(p.PropertyType));
        // This tests whether a number is stored, not whether it is above zero: an unset count
        // drops the separator and the label as well, while 0 is printed.
        if (p.Bedrooms) h.Text(" · " + std::to_string(*p.Bedrooms) + " " + bed);
        h.Markup("</p></div><div class=\"shrink-0\">");
        // An archived card shows its archived label in place of the Healthy Homes badge. The table
        // shows that badge for archived rows too.
        if (!p.ArchivedAt) hhBadge(h, p.HHCompliantCount());
        h.Markup("</div></div></li>");
      }
      h.Markup("</ul>");
      // The tabindex lets a keyboard user focus the box and scroll a table that is wider than the
      // screen.
      h.Markup(
          "<div class=\"hidden md:block overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200\" id=\"properties-table\">"
          "<thead class=\"bg-gray-50\"><tr>");
      // Four headings, so each row below must write four cells in this order. The active and the
      // archived branch write the first three each, and the last one is shared.
      for (auto key : {"ll.props.address", "ll.props.type", "ll.props.bedrooms", "ll.props.healthy_homes"}) {
        h.Markup("<th class=\"px-4 py-3 text-left text-xs font-semibold text-gray-500 uppercase\">").Text(T(ctx, key));
        h.Markup("</th>");
      }
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& p : props) {
        std::string summary = "/app/properties/" + p.ID + "/summary";
        // The dash stands for a number that is not stored; 0 bedrooms prints as 0.
        std::string beds = p.Bedrooms ? std::to_string(*p.Bedrooms) + " " + bed : "-";
        if (!p.ArchivedAt) {
          // Looked up once and used twice: for the badge with its tooltip, and for the line under
          // the address that says the same in full, for readers who cannot hover.
          auto managed = managedBy.find(p.ID);
          // The target of the whole row sits in a data attribute. HTML gives that no click
          // behaviour, so opening the summary from the row is the work of a page script.
          h.Markup("<tr class=\"hover:bg-gray-50 cursor-pointer\"").Attr("data-href", summary).Markup(">");
          h.Markup("<td class=\"px-4 py-3\"><span class=\"font-semibold text-gray-900\">").Text(p.AddressLine1);
          h.Markup("</span>");
          if (managed != managedBy.end()) {
            h.Markup(
                " <span class=\"ml-1 inline-flex px-2 py-0.5 rounded-full text-xs bg-indigo-100 text-indigo-800\"");
            h.Attr("title", Tf(ctx, "ll.props.managed_by", managed->second)).Markup(">");
            h.Text(T(ctx, "ll.props.managed_badge")).Markup("</span>");
          }
          // The badge says only that something is recorded. Its tooltip is one general sentence
          // and does not list the features.
          if (p.Accessibility.Any()) {
            h.Markup(" <span class=\"ml-1 inline-flex px-2 py-0.5 rounded-full text-xs bg-sky-100 text-sky-800\"");
            h.Attr("title", T(ctx, "ll.props.access_badge_tip")).Markup(">♿ ");
            h.Text(T(ctx, "ll.props.access_badge")).Markup("</span>");
          }
          h.Markup("<div class=\"text-xs text-gray-500\">").Text(p.City + ", " + p.Postcode).Markup("</div>");
          if (managed != managedBy.end()) {
            h.Markup("<div class=\"text-xs text-indigo-700\">").Text(Tf(ctx, "ll.props.managed_by", managed->second));
            h.Markup("</div>");
          }
          h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-700\">").Text(typeLabel(p.PropertyType));
          h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-700\">").Text(beds).Markup("</td>");
        } else {
          // An archived row has no data-href, because it holds two links with different targets:
          // the summary and the removal page.
          h.Markup(
              "<tr class=\"bg-gray-50\"><td class=\"px-4 py-3\"><a class=\"font-semibold text-gray-600 underline\"");
          h.URLAttr("href", summary).Markup(">").Text(p.AddressLine1).Markup("</a> ");
          h.Markup("<span class=\"ml-1 inline-flex px-2 py-0.5 rounded-full text-xs bg-gray-200 text-gray-600\">");
          h.Text(T(ctx, "ll.props.archived_badge")).Markup("</span>");
          h.Markup("<div class=\"text-xs text-gray-500\">").Text(p.City + ", " + p.Postcode).Markup("</div>");
          // A plain link, so it only opens the page drawn by PropertyDeletePage. The change itself
          // is made by the forms there, which post to this same path.
          h.Markup("<a class=\"text-xs text-red-600 underline\"")
              .URLAttr("href", "/app/properties/" + p.ID + "/delete");
          h.Markup(">").Text(T(ctx, "ll.props.remove_btn")).Markup("</a></td>");
          h.Markup("<td class=\"px-4 py-3 text-sm text-gray-400\">").Text(typeLabel(p.PropertyType));
          h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-400\">").Text(beds).Markup("</td>");
        }
        // Both branches leave their row open after the third cell; the badge cell here completes
        // and closes it for either.
        h.Markup("<td class=\"px-4 py-3\">");
        hhBadge(h, p.HHCompliantCount());
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
      // The size passed is the number of rows drawn on this page. An empty list has returned by
      // now, so it gets no pager.
      if (searchable) ListPager(h, ctx, view, props.size(), "properties-count");
    });
  });
}

// ---- form ----

void PropertyFormPage(Html& h, const http::RequestContext& ctx, const model::Property* p, std::string_view errMsg,
                      const PropertyFormRefusal& refusal) {
  // A null p means that a property is being added. The same pointer decides the form's target and
  // its extra sections in propertyFormInner.
  std::string title = T(ctx, p ? "ll.props.edit_property_title" : "ll.props.add_property_title");
  App(h, ctx, {.title = title, .active = "properties"}, [&](Html& h) {
    // The last argument is the same word as the id of the form that propertyFormInner writes, so
    // the two should be changed together.
    FormHeader(h, ctx, title, "/app/properties", T(ctx, "ll.props.back_to_properties"), "property-form");
    propertyFormInner(h, ctx, p, errMsg, refusal);
  });
}

// One Healthy Homes standard: a row of three columns from the sm breakpoint, stacked on a phone
// (where each field shows its own label); every field is named with its standard.
void hhStandardRow(Html& h, const http::RequestContext& ctx, std::string_view label, std::string_view prefix,
                   const model::HHStandard& s, std::string_view hint) {
  // A prefix of "abc" gives the fields "abc_compliant" and "abc_date". propertyFormInner reads a
  // refused post back under the same two names, so the suffixes here and there must stay equal.
  std::string status = std::string(prefix) + "_compliant", date = std::string(prefix) + "_date";
  h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-3 gap-2 sm:gap-4 py-3 border-t border-gray-100\"><div>");
  h.Markup("<div class=\"text-sm font-medium text-gray-900\">").Text(label);
  h.Markup("</div><div class=\"text-xs text-gray-500\">").Text(hint).Markup("</div></div>");
  // The label names the standard as well as the field, since the words for status and date repeat
  // in each row and would sound alike in a screen reader. From the sm breakpoint it is hidden from
  // sight but still read aloud; the visible column headings are aria-hidden, so nothing is
  // announced twice.
  auto fieldLabel = [&](std::string_view id, std::string_view key) {
    h.Markup("<label").Attr("for", id).Markup(" class=\"block text-xs font-medium text-gray-600 mb-1 sm:sr-only\">");
    h.Markup("<span class=\"sr-only\">").Text(label).Markup(": </span>").Text(T(ctx, key)).Markup("</label>");
  };
  h.Markup("<div class=\"min-w-0\">");
  fieldLabel(status, "ll.props.hh_status");
  h.Markup("<select").Attr("id", status).Attr("name", status);
  h.Markup(" class=\"").Markup(kInput).Markup("\">");
  // An exempt standard is its own state; otherwise the compliance answer decides.
  auto option = [&](std::string_view value, std::string_view key, bool selected) {
    h.Markup("<option").Attr("value", value);
    if (selected) h.Markup(" selected");
    h.Markup(">").Text(T(ctx, key)).Markup("</option>");
  };
  // Exactly one option is selected in each state. Exempt switches the other three off. Otherwise
  // !s.Compliant asks whether an answer exists, not whether it is no: with false stored it does
  // not hold, and the comparison with false selects "not compliant".
  option("", "ll.props.hh_unknown", !s.Exempt && !s.Compliant);
  option("true", "ll.props.hh_compliant", !s.Exempt && s.Compliant == true);
  option("false", "ll.props.hh_not_compliant", !s.Exempt && s.Compliant == false);
  option("exempt", "ll.props.hh_exempt", s.Exempt);
  h.Markup("</select></div><div class=\"min-w-0\">");
  fieldLabel(date, "ll.props.hh_compliance_date");
  // The select above relies on the caller having merged a refused post into s. The date needs no
  // such help: input() looks the posted text up by name, and that text wins over s.Date.
  input(h, "date", date, s.Date.value_or(""));
  h.Markup("</div></div>");
}

// One form serves adding and editing. With p null it posts to /app/properties with empty fields;
// with p set it posts to /app/properties/<id> and gains the listing and accessibility fields, then
// photos and enrichment after the form. A refusal that carries the posted form puts back what was
// typed.
void propertyFormInner(Html& h, const http::RequestContext& ctx, const model::Property* p, std::string_view errMsg,
                       const PropertyFormRefusal& refusal) {
  // Sets the refusal for the length of this call, and the destructor clears it on each way out, an
  // exception included. Without that, the next form drawn on this thread would read a refusal that
  // may be gone. It clears rather than restores, so one call must not run inside another.
  struct Drawing {
    Drawing(const PropertyFormRefusal* r, std::string_view msg) {
      // The pointer stays null without a posted form. That null is what shown(), refusedField()
      // and the Healthy Homes loop test to tell a first draw from a repeated one.
      tRefusal = r->posted ? r : nullptr;
      tRefusalMsg = msg;
    }
    ~Drawing() {
      tRefusal = nullptr;
      tRefusalMsg = {};
    }
  } drawing(&refusal, errMsg);
  h.Markup("<div class=\"max-w-3xl\">");
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-4 sm:p-6\">");
    // A message about the post as a whole goes here. When the refusal names a field, this box is
    // left out and input() writes the message under that field.
    if (!errMsg.empty() && refusal.field.empty()) {
      h.Markup(
          "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700\">");
      h.Text(errMsg).Markup("</div>");
    }
    h.Markup("<form id=\"property-form\" data-form-guard method=\"POST\"");
    h.Attr("action", p ? "/app/properties/" + p->ID : std::string("/app/properties")).Markup(">");
    CSRFField(h, ctx);
    // A property with no stored address id leaves the value attribute out, and the browser then
    // posts the field as an empty string.
    h.Markup("<input type=\"hidden\" id=\"linz_address_id\" name=\"linz_address_id\"");
    if (p && p->LinzAddressID) h.Attr("value", std::to_string(*p->LinzAddressID));
    h.Markup(">");

    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    h.Markup(
         "<div class=\"relative sm:col-span-2\"><label for=\"address_line1\" class=\"block text-sm font-semibold "
         "text-gray-700 mb-1\">")
        .Text(T(ctx, "ll.props.address_line1") + " *")
        .Markup("</label>");
    // The placeholder is escaped by hand because extra is literal markup: a double quote in the
    // translation would otherwise end the attribute early.
    input(h, "text", "address_line1", p ? p->AddressLine1 : "",
          "required maxlength=\"200\" autocomplete=\"off\" placeholder=\"" +
              Escape(T(ctx, "ll.props.autocomplete_hint")) + "\"");
    // The script asks only the lookups this site serves.
    h.Markup("<ul id=\"address-suggestions\"");
    if (routeExists(ctx, "/app/api/address-suggest")) h.Markup(" data-suggest=\"/app/api/address-suggest\"");
    if (routeExists(ctx, "/app/api/address-enrich")) h.Markup(" data-enrich=\"/app/api/address-enrich\"");
    if (routeExists(ctx, "/app/api/market-rent-hint")) h.Markup(" data-rent-hint=\"/app/api/market-rent-hint\"");
    // The list is positioned absolutely inside the relative wrapper, so the suggestions lie over
    // the fields below instead of pushing them down.
    h.Markup(
        " class=\"hidden absolute z-30 mt-1 w-full max-h-64 overflow-auto rounded-lg "
        "border border-gray-200 bg-white shadow-lg\"></ul>");
    AddressNoDataNote(h, ctx, "address-nodata");
    h.Markup("</div>");
    FormGroup(h, "address_line2", T(ctx, "ll.props.address_line2"), [&](Html& h) {
      // The conditional builds a temporary string that lives until input() returns. That is long
      // enough, because shown() makes its own copy.
      input(h, "text", "address_line2", p ? p->AddressLine2.value_or("") : "", "maxlength=\"200\"");
    });
    FormGroup(h, "suburb", T(ctx, "ll.props.suburb"),
              [&](Html& h) { input(h, "text", "suburb", p ? p->Suburb.value_or("") : "", "maxlength=\"100\""); });
    FormGroup(h, "city", T(ctx, "ll.props.city") + " *",
              [&](Html& h) { input(h, "text", "city", p ? p->City : "", "required maxlength=\"100\""); });
    {
      // Offered to every account: the state decides an Australian property's law.
      FormGroup(h, "state", T(ctx, jurisdiction::IsAU(ctx) ? "ll.props.state" : "ll.props.state_au"), [&](Html& h) {
        // The blank first option has no value. It is what the browser selects when no state
        // matches, so the field can be left unanswered.
        h.Markup("<select id=\"state\" name=\"state\" class=\"")
            .Markup(kInput)
            .Markup("\"><option value=\"\"></option>");
        for (auto code : model::kAUStates) {
          h.Markup("<option").Attr("value", code);
          // The posted state wins over the stored one. && binds tighter than ?:, so State is read
          // only when p is set and holds a value; in the other cases "" is compared and no code
          // matches.
          if (shown("state", p && p->State ? *p->State : "") == code) h.Markup(" selected");
          h.Markup(">").Text(code).Markup("</option>");
        }
        h.Markup("</select>");
      });
    }
    FormGroup(h, "postcode", T(ctx, "ll.props.postcode") + " *", [&](Html& h) {
      // A text field rather than a number field, so a leading zero as in "0600" survives. The
      // inputmode still brings up the digit keypad on a phone.
      input(h, "text", "postcode", p ? p->Postcode : "", "required maxlength=\"10\" inputmode=\"numeric\"");
    });
    FormGroup(h, "property_type", T(ctx, "ll.props.property_type"), [&](Html& h) {
      h.Markup("<select id=\"property_type\" name=\"property_type\" class=\"").Markup(kInput).Markup("\">");
      // There is no blank option here. For a new property nothing is marked as selected, so the
      // browser takes the first entry of kPropertyTypes, and the order of that list decides the
      // default.
      for (auto t : model::kPropertyTypes) {
        h.Markup("<option").Attr("value", t);
        if (shown("property_type", p ? p->PropertyType : "") == t) h.Markup(" selected");
        h.Markup(">").Text(propertyTypeLabel(ctx, t)).Markup("</option>");
      }
      h.Markup("</select>");
    });
    FormGroup(h, "bedrooms", T(ctx, "ll.props.bedrooms"), [&](Html& h) {
      input(h, "number", "bedrooms", p ? idStr(p->Bedrooms) : "", "min=\"0\" max=\"20\"");
      h.Markup("<div id=\"market-rent-hint\"></div>");
    });
    FormGroup(h, "bathrooms", T(ctx, "ll.props.bathrooms"),
              [&](Html& h) { input(h, "number", "bathrooms", p ? idStr(p->Bathrooms) : "", "min=\"0\" max=\"20\""); });
    FormGroup(h, "carparks", T(ctx, "ll.props.carparks"),
              [&](Html& h) { input(h, "number", "carparks", p ? idStr(p->Carparks) : "", "min=\"0\" max=\"10\""); });
    FormGroup(h, "country", T(ctx, "ll.props.country"), [&](Html& h) {
      // A new property starts in the country the request is in.
      std::string country = p ? p->Country : std::string(jurisdiction::CountryFromContext(ctx));
      // An edit keeps the stored country, whichever country the request is in.
      input(h, "text", "country", country, "maxlength=\"2\" placeholder=\"NZ\"");
    });
    FormGroup(h, "estimated_value", T(ctx, "ll.props.estimated_value"), [&](Html& h) {
      // Integer division leaves whole dollars: 65000050 cents shows as "650000". An unset value
      // leaves the field empty.
      std::string v = p && p->EstimatedValueCents ? std::to_string(*p->EstimatedValueCents / 100) : "";
      input(h, "text", "estimated_value", v, "inputmode=\"decimal\" maxlength=\"20\" placeholder=\"e.g. 650000\"");
    });
    h.Markup("</div>");

    // Healthy Homes standards.
    h.Markup("<hr class=\"my-6 border-gray-200\"><h2 class=\"text-base font-semibold text-gray-900\">");
    h.Text(T(ctx, "ll.props.hh_title")).Markup("</h2><p class=\"mt-1 mb-3 text-xs text-gray-500\">");
    h.Text(T(ctx, "ll.props.hh_exemptions_note"))
        .Markup(
            " <a target=\"_blank\" rel=\"noopener\" class=\"underline\" "
            "href=\"https://www.tenancy.govt.nz/healthy-homes/exemptions-to-the-healthy-homes-standards/\">");
    h.Text(T(ctx, "ll.props.hh_check_exempt"))
        .Markup(
            "</a>.</p><div aria-hidden=\"true\" class=\"hidden sm:grid grid-cols-3 gap-4 pb-2 text-left text-xs "
            "font-semibold text-gray-500\"><div>");
    h.Text(T(ctx, "ll.props.hh_standard")).Markup("</div><div>").Text(T(ctx, "ll.props.hh_status"));
    h.Markup("</div><div>").Text(T(ctx, "ll.props.hh_compliance_date")).Markup("</div></div><div>");
    // The rows follow the model's list. name picks the translated label and its "_hint" text,
    // while prefix names the posted fields, so a standard added to the list needs both texts but
    // no new markup.
    for (const auto& f : model::HHStandardFields()) {
      std::string key = "ll.props.hh_" + std::string(f.name);
      std::string prefix(f.prefix);
      // ofProperty is a pointer to a member, so this copies the one standard that the entry
      // describes. It has to be a copy, since a refused post replaces it on the next line. A new
      // property starts from a default standard.
      model::HHStandard st = p ? p->*f.ofProperty : model::HHStandard{};
      // The select needs a whole standard, not a string, so the two posted texts are parsed back
      // into one. The fallback is "" and not the stored value: on a refused draw nothing from the
      // database mixes into the user's answers.
      if (tRefusal) st = model::parseHHStandard(shown(prefix + "_compliant", ""), shown(prefix + "_date", ""));
      hhStandardRow(h, ctx, T(ctx, key), f.prefix, st, T(ctx, key + "_hint"));
    }
    h.Markup("</div>");
    // A plain script runs where it stands. Code in it that runs at once finds the address fields
    // and the standards above, but not the listing section or enrich-area, which the parser has
    // not reached.
    h.Markup("<script").Attr("src", staticURL("/static/property-form.js")).Markup("></script>");

    // These two sections write only fields and no form of their own. They stand before the closing
    // form tag, so one save posts them with the rest.
    if (p) {
      propertyListingSection(h, ctx, *p);
      propertyAccessibilitySection(h, ctx, *p);
    }
    h.Markup(
         "<div class=\"mt-6 flex justify-end\"><button type=\"submit\" class=\"px-4 py-2 bg-indigo-600 text-white "
         "text-sm font-medium rounded-lg hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.btn.save"))
        .Markup("</button></div>");
    if (p) {
      h.Markup("<p class=\"mt-2 text-xs text-gray-500\">")
          .Text(T(ctx, "property.listing.note_below_save"))
          .Markup("</p>");
    }
    h.Markup("</form>");
    // This has to come after the form is closed: the photo section contains forms, HTML does not
    // allow one form inside another, and a browser would ignore the inner form tags.
    if (p) {
      propertyPhotosSection(h, ctx, *p);
      PropertyEnrichPanel(h, ctx, propertyEnrichData<PropertyData>(p));
    }
    h.Markup("<div id=\"enrich-area\" class=\"hidden\"></div></div>");
  });
  h.Markup("</div>");
}

// ---- listing ----

void propertyListingSection(Html& h, const http::RequestContext& ctx, const model::Property& p) {
  h.Markup(
       "<hr class=\"my-6 border-gray-200\"><div class=\"flex flex-wrap items-start justify-between gap-4\"><div>"
       "<h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(T(ctx, "property.listing.section"));
  // The listings site is the cloud's: a self-hosted instance publishes no page of its own.
  h.Markup("</h2><p class=\"text-xs text-gray-500\">")
      .Text(T(ctx, ctx.selfHosted ? "property.listing.toggle_hint_selfhosted" : "property.listing.toggle_hint"))
      .Markup("</p></div>");
  h.Markup(
      "<label for=\"listing_active\" class=\"inline-flex items-center gap-2 text-sm font-medium text-gray-700\">"
      "<input type=\"checkbox\" id=\"listing_active\" name=\"listing_active\" value=\"on\"");
  // Any other status leaves the box unticked. A browser does not send an unticked box at all, so
  // after a post the missing name is what says "not listed".
  if (p.ListingStatus == "listed") h.Markup(" checked");
  h.Markup(" class=\"")
      .Markup(kCheckbox)
      .Markup("\">")
      .Text(T(ctx, "property.listing.toggle"))
      .Markup("</label></div>");

  h.Markup("<div class=\"mt-4 grid grid-cols-1 sm:grid-cols-2 gap-4\">");
  FormGroup(h, "available_from", T(ctx, "property.listing.available_from"),
            [&](Html& h) { input(h, "date", "available_from", p.ListingAvailableDate.value_or("")); });
  FormGroup(h, "asking_rent", T(ctx, "property.listing.asking_rent"), [&](Html& h) {
    // Dollars and cents as stored ("650.50"; "650" for whole dollars), read back by the money reader.
    std::string v;
    // An unset, zero or negative rent leaves the field empty. The two-digit format keeps the zero
    // in small amounts: 65005 cents gives "650.05", not "650.5".
    if (const auto c = p.ListingAskingRentCents; c && *c > 0)
      v = *c % 100 == 0 ? std::to_string(*c / 100) : fmt::format("{}.{:02d}", *c / 100, *c % 100);
    input(h, "text", "asking_rent", v, "inputmode=\"decimal\"");
  });
  FormGroup(h, "bond_weeks", T(ctx, "property.listing.bond_weeks"), [&](Html& h) {
    h.Markup("<select id=\"bond_weeks\" name=\"bond_weeks\" class=\"").Markup(kInput).Markup("\"><option value=\"\">");
    h.Text(T(ctx, "label.placeholder_select")).Markup("</option>");
    // Records whether the loop met the stored value, which decides below if an extra option is
    // needed.
    bool known = false;
    for (int w = 0; w <= 4; ++w) {
      h.Markup("<option").Attr("value", std::to_string(w));
      // An unset BondWeeks equals no number, not even 0, so then nothing is selected and the
      // browser stays on the placeholder. A stored 0 selects the option 0.
      if (p.BondWeeks == w) {
        h.Markup(" selected");
        known = true;
      }
      h.Markup(">").Text(std::to_string(w)).Markup("</option>");
    }
    // A stored bond outside 0-4 (set elsewhere) is offered as it stands, so saving keeps it.
    if (p.BondWeeks && !known) {
      // With 6 stored, the loop ends with known false and the list gains a selected 6. Without it
      // the browser would fall back to the placeholder and post an empty value.
      h.Markup("<option").Attr("value", std::to_string(*p.BondWeeks)).Markup(" selected>");
      h.Text(std::to_string(*p.BondWeeks)).Markup("</option>");
    }
    h.Markup("</select><p class=\"mt-1 text-xs text-gray-500\">").Text(T(ctx, "property.listing.bond_weeks_hint"));
    h.Markup("</p>");
  });
  FormGroup(h, "max_occupants", T(ctx, "property.listing.max_occupants"),
            [&](Html& h) { input(h, "number", "max_occupants", idStr(p.MaxOccupants), "min=\"1\" max=\"20\""); });
  // The car park fields start at 0 where occupants start at 1, as having none of a kind is a real
  // answer. A blank box still means that no number is stored.
  FormGroup(h, "carparks_covered", T(ctx, "property.listing.carparks_covered"),
            [&](Html& h) { input(h, "number", "carparks_covered", idStr(p.CarparksCovered), "min=\"0\" max=\"10\""); });
  FormGroup(h, "carparks_offstreet", T(ctx, "property.listing.carparks_offstreet"), [&](Html& h) {
    input(h, "number", "carparks_offstreet", idStr(p.CarparksOffstreet), "min=\"0\" max=\"10\"");
  });
  FormGroup(h, "carparks_street", T(ctx, "property.listing.carparks_street"),
            [&](Html& h) { input(h, "number", "carparks_street", idStr(p.CarparksStreet), "min=\"0\" max=\"10\""); });
  h.Markup("</div>");

  // The label encloses its box, so it needs no id or for attribute. That lets one name be used for
  // many boxes, as the amenities do.
  auto check = [&](std::string_view name, std::string_view value, bool on, std::string_view label) {
    h.Markup("<label class=\"inline-flex items-center gap-2 text-sm text-gray-700\"><input type=\"checkbox\"");
    h.Attr("name", name).Attr("value", value);
    if (on) h.Markup(" checked");
    h.Markup(" class=\"").Markup(kCheckbox).Markup("\">").Text(label).Markup("</label>");
  };
  h.Markup("<div class=\"mt-4 flex flex-wrap gap-6\">");
  // Only a stored true ticks the box, so a stored no and no answer look the same here.
  check("pets_ok", "on", p.PetsOK == true, T(ctx, "property.listing.pets_ok"));
  check("smokers_ok", "on", p.SmokersOK == true, T(ctx, "property.listing.smokers_ok"));
  h.Markup("</div><div class=\"mt-4\"><h3 class=\"text-sm font-semibold text-gray-700\">");
  h.Text(T(ctx, "property.listing.amenities")).Markup("</h3><p class=\"text-xs text-gray-500\">");
  h.Text(T(ctx, "property.listing.amenities_hint"))
      .Markup("</p><div class=\"mt-2 grid grid-cols-2 sm:grid-cols-3 gap-2\">");
  // All these boxes share the name "amenities" and differ by value, so the browser posts one pair
  // for each ticked box. The stored side is a single bitmask, which HasAmenity tests one key at a
  // time.
  for (const auto& a : model::Amenities())
    check("amenities", a.Key, model::HasAmenity(p.AmenitiesBitmask, a.Key), T(ctx, a.I18nKey()));
  h.Markup(
       "</div></div><div class=\"mt-4\"><label for=\"listing_description\" class=\"block text-sm font-semibold "
       "text-gray-700 mb-1\">")
      .Text(T(ctx, "property.listing.description"))
      .Markup("</label>");
  h.Markup("<textarea id=\"listing_description\" name=\"listing_description\" rows=\"5\" maxlength=\"1500\" class=\"");
  // A textarea has no value attribute: its content is the text between the tags. Nothing may stand
  // between the opening tag and Text, or it would become part of the description.
  h.Markup(kInput).Markup("\">").Text(p.ListingDescription.value_or("")).Markup("</textarea>");
  h.Markup("<p class=\"mt-1 text-xs text-gray-500\">")
      .Text(T(ctx, "property.listing.description_hint"))
      .Markup("</p></div>");
}

// ---- accessibility ----

void accessibilityCheck(Html& h, const http::RequestContext& ctx, std::string_view name, bool checked,
                        std::string_view labelKey, std::string_view helpKey) {
  // The label encloses the box and both lines of text, so a click on either line ticks it and a
  // screen reader reads the help along with the name.
  h.Markup("<label class=\"flex items-start gap-3 py-1 cursor-pointer\"><input type=\"checkbox\" value=\"on\"");
  h.Attr("name", name);
  if (checked) h.Markup(" checked");
  h.Markup(" class=\"mt-1 ").Markup(kCheckbox).Markup("\"><span><span class=\"block text-sm text-gray-900\">");
  h.Text(T(ctx, labelKey)).Markup("</span><span class=\"block text-xs text-gray-500\">").Text(T(ctx, helpKey));
  h.Markup("</span></span></label>");
}

void accessLine(Html& h, const http::RequestContext& ctx, bool on, std::string_view labelKey) {
  // A feature that is off writes nothing, so a caller can pass each feature in turn and get only
  // those present. The output is a bare list item; the caller has to supply the list around it.
  if (!on) return;
  h.Markup("<li><span aria-hidden=\"true\">✓</span> ").Text(T(ctx, labelKey)).Markup("</li>");
}

void propertyAccessibilitySection(Html& h, const http::RequestContext& ctx, const model::Property& p) {
  const auto& a = p.Accessibility;
  // Each row ties a posted field name to a translation key and the stored answer. The order here
  // is the order on the page, and a further feature needs a row plus its two translations.
  struct Line {
    std::string_view name, key;
    bool on;
  } lines[] = {
      {"acc_modified", "modified", a.Modified},
      {"acc_step_free", "step_free", a.StepFreeEntry},
      {"acc_parking", "parking", a.AccessibleParking},
      {"acc_single_level", "single_level", a.SingleLevel},
      {"acc_wide_doorways", "wide_doorways", a.WideDoorways},
      {"acc_level_shower", "level_shower", a.LevelShower},
      {"acc_grab_rails", "grab_rails", a.GrabRails},
      {"acc_toilet", "toilet", a.AccessibleToilet},
      {"acc_lever_handles", "lever_handles", a.LeverHandles},
      {"acc_hoist", "hoist", a.Hoist},
      {"acc_alarms", "alarms", a.AccessibleAlarms},
  };
  h.Markup("<hr class=\"my-6 border-gray-200\"><h2 class=\"text-base font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.props.access_title")).Markup("</h2><p class=\"mt-1 mb-3 text-xs text-gray-500\">");
  h.Text(T(ctx, "ll.props.access_intro")).Markup("</p><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-x-6\">");
  for (const auto& l : lines) {
    // For example "step_free" gives "ll.props.access_step_free" for the label, and the same key
    // with "_help" for the line below it.
    std::string key = "ll.props.access_" + std::string(l.key);
    accessibilityCheck(h, ctx, l.name, l.on, key, key + "_help");
  }
  h.Markup(
      "</div><div class=\"mt-3\"><label for=\"acc_notes\" class=\"block text-sm font-semibold text-gray-700 mb-1\">");
  h.Text(T(ctx, "ll.props.access_notes_label"))
      .Markup(
          "</label><textarea id=\"acc_notes\" name=\"acc_notes\" rows=\"2\" "
          "maxlength=\"500\"");
  h.Attr("placeholder", T(ctx, "ll.props.access_notes_help")).Markup(" class=\"").Markup(kInput).Markup("\">");
  h.Text(a.Notes).Markup("</textarea></div>");
}

// ---- photos ----

void propertyPhotosSection(Html& h, const http::RequestContext& ctx, const model::Property& p) {
  // Each photo gets two forms of its own, one for its description and one for deletion, and the
  // upload is a third kind. Each posts to a different path under this base and carries its own
  // CSRF field.
  std::string base = "/app/properties/" + p.ID;
  const auto& photos = p.ListingPhotos;
  h.Markup(
       "<section id=\"photos\" class=\"mt-8\"><div class=\"flex items-center justify-between\">"
       "<h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(T(ctx, "property.listing.photos"));
  // The 10 shown here is the limit tested before the upload form below; the two are separate
  // literals and must change together.
  h.Markup(" <span class=\"text-sm font-normal text-gray-500\">").Text(std::to_string(photos.size()) + "/10");
  h.Markup("</span></h2>");
  // The listing pack is linked once its page is served.
  if (routeExists(ctx, base + "/listing-pack")) {
    h.Markup("<a class=\"text-sm text-indigo-600 underline\"").URLAttr("href", base + "/listing-pack");
    h.Markup(">").Text(T(ctx, "listing_pack.open")).Markup("</a>");
  }
  h.Markup("</div><p class=\"mt-1 text-xs text-gray-500\">");
  h.Text(T(ctx, "property.listing.photos_hint")).Markup("</p>");
  if (!photos.empty()) {
    h.Markup("<div class=\"mt-3 grid grid-cols-2 sm:grid-cols-3 gap-4\">");
    for (size_t i = 0; i < photos.size(); ++i) {
      const auto& ph = photos[i];
      // Counted from 1 for the reader. The number goes into the default description and into the
      // label of the edit box, which tells the boxes apart for a screen reader.
      int n = static_cast<int>(i + 1);
      std::string photoBase = base + "/photos/" + ph.ID;
      h.Markup(
           "<div class=\"rounded-lg border border-gray-200 p-2\"><img loading=\"lazy\" class=\"w-full h-32 object-cover "
           "rounded\"")
          .URLAttr("src", ph.URL);
      // Only the image falls back to the numbered text. The edit box below holds the stored
      // description, empty if there is none, so saving does not turn the default into a real
      // description.
      h.Attr("alt", ph.AltText.empty() ? Tf(ctx, "property.listing.photo_alt_default", n) : ph.AltText).Markup(">");
      h.Markup("<form method=\"POST\" class=\"mt-2 flex gap-1\"").URLAttr("action", photoBase + "/alt").Markup(">");
      CSRFField(h, ctx);
      h.Markup("<input type=\"text\" name=\"alt_text\" maxlength=\"200\"").Attr("value", ph.AltText);
      h.Attr("placeholder", T(ctx, "property.listing.alt_placeholder"));
      h.Attr("aria-label", Tf(ctx, "property.listing.alt_aria_label", n));
      h.Markup(" class=\"flex-1 min-w-0 rounded border border-gray-300 px-2 py-1 text-xs\">");
      h.Markup("<button type=\"submit\" class=\"px-2 py-1 text-xs rounded bg-gray-100\"");
      h.Attr("aria-label", T(ctx, "property.listing.alt_save")).Markup(">").Text(T(ctx, "btn.save"));
      // Deleting needs a form because it must be a POST; a link would send a GET. It is kept apart
      // from the description form, so neither button submits the other's fields.
      h.Markup("</button></form><form method=\"POST\" class=\"mt-1\"")
          .URLAttr("action", photoBase + "/delete")
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"text-xs text-red-600 underline\">").Text(T(ctx, "btn.delete"));
      h.Markup("</button></form></div>");
    }
    h.Markup("</div>");
  }
  // With 9 photos the form is offered, with 10 it is left out. Until then it is drawn even when
  // there are no photos yet.
  if (photos.size() < 10) {
    // The multipart encoding is needed for the file's content; with the default one a browser
    // would send only its name.
    h.Markup("<form method=\"POST\" enctype=\"multipart/form-data\" class=\"mt-4\"")
        .URLAttr("action", base + "/photos");
    h.Markup(">");
    CSRFField(h, ctx);
    h.Markup("<label for=\"photo_alt_text\" class=\"block text-sm font-medium text-gray-700\">");
    h.Text(T(ctx, "property.listing.alt_label"))
        .Markup(
            "</label><input type=\"text\" id=\"photo_alt_text\" "
            "name=\"alt_text\" maxlength=\"200\" aria-describedby=\"photo_alt_help\"");
    h.Attr("placeholder", T(ctx, "property.listing.alt_upload_placeholder"));
    h.Markup(" class=\"mt-1 ")
        .Markup(kInput)
        .Markup("\"><p id=\"photo_alt_help\" class=\"mt-1 text-xs text-gray-500\">");
    h.Text(T(ctx, "property.listing.alt_help")).Markup("</p>");
    h.Markup(
        "<label class=\"mt-2 inline-flex items-center gap-2 px-4 py-2 bg-white border border-gray-300 rounded-lg "
        "text-sm font-medium text-gray-700 cursor-pointer hover:bg-gray-50\"><svg class=\"h-4 w-4\" fill=\"none\" "
        "stroke=\"currentColor\" viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\" stroke-width=\"2\" d=\"M4 16l4-4a3 3 0 014 0l4 4m-2-2l1-1a3 3 0 014 0l1 1M14 8h.01"
        "M6 20h12a2 2 0 002-2V6a2 2 0 00-2-2H6a2 2 0 00-2 2v12a2 2 0 002 2z\"/></svg>");
    h.Text(T(ctx, "property.listing.photos_add"));
    // There is no submit button: the data-change value names the action, sending the form once a
    // file is chosen. The description field therefore comes first, since it has to be filled in
    // before choosing. The class sr-only hides the input from sight but keeps it reachable by
    // keyboard, with the label around it serving as the button.
    h.Markup(
        "<input type=\"file\" name=\"file\" required accept=\"image/jpeg,image/png,image/webp\" capture=\"environment\" "
        "class=\"sr-only\" data-change=\"submit-when-chosen\"></label></form>");
  }
  h.Markup("</section>");
}

// ---- removal ----

void PropertyDeletePage(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view address,
                        std::string_view flashErr) {
  // The view is turned into a string first, because the literal and a string_view cannot be joined
  // with +.
  std::string base = "/app/properties/" + std::string(id);
  App(h, ctx, {.title = T(ctx, "ll.props.remove_title"), .active = "properties"}, [&](Html& h) {
    FormHeader(h, ctx, T(ctx, "ll.props.remove_title"), base + "/summary", T(ctx, "ll.props.back_to_property"), "");
    h.Markup("<div class=\"max-w-xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-6 space-y-6\">");
      if (!flashErr.empty()) {
        h.Markup(
            "<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700\">");
        h.Text(flashErr).Markup("</div>");
      }
      h.Markup("<div class=\"rounded-lg bg-gray-50 px-4 py-3 text-sm font-medium text-gray-800\">").Text(address);
      h.Markup("</div><div><h2 class=\"text-base font-semibold text-gray-900\">")
          .Text(T(ctx, "ll.props.sold_question"));
      h.Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
          .Text(T(ctx, "ll.props.sold_transfer_desc"))
          .Markup("</p>");
      // This form and the removal form below post to the same path. What tells them apart is
      // transfer_email, a field that only this one has.
      h.Markup("<form method=\"POST\" class=\"mt-3 space-y-2\" id=\"transfer-form\"")
          .URLAttr("action", base + "/delete");
      // The translated message travels in a data attribute, as a browser script cannot call T().
      h.Attr("data-email-required", T(ctx, "ll.props.transfer_email_required")).Markup(">");
      CSRFField(h, ctx);
      h.Markup("<label for=\"transfer_email\" class=\"block text-sm font-semibold text-gray-700\">");
      h.Text(T(ctx, "ll.props.new_owner_email_label"))
          .Markup(
              "</label><input type=\"email\" id=\"transfer_email\" "
              "name=\"transfer_email\" required");
      h.Attr("placeholder", T(ctx, "ll.props.buyer_email_placeholder"))
          .Markup(" class=\"")
          .Markup(kInput)
          .Markup("\">");
      h.Markup("<button type=\"submit\" class=\"px-4 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg\">");
      h.Text(T(ctx, "ll.props.transfer_property")).Markup("</button></form></div>");
      h.Markup("<div class=\"border-t border-gray-200 pt-6\"><h2 class=\"text-base font-semibold text-gray-900\">");
      h.Text(T(ctx, "ll.props.just_remove_title")).Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">");
      h.Text(T(ctx, "ll.props.just_remove_desc")).Markup("</p><form method=\"POST\" class=\"mt-3\" id=\"remove-form\"");
      // No transfer_email is sent from here, so this post asks for plain removal. The text of the
      // confirmation question goes along as data on the form, translated like the message above.
      h.URLAttr("action", base + "/delete").Attr("data-confirm", T(ctx, "ll.props.delete_all_confirm")).Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"px-4 py-2 bg-red-600 text-white text-sm font-medium rounded-lg\">");
      h.Text(T(ctx, "ll.props.remove_btn")).Markup("</button></form></div></div>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
