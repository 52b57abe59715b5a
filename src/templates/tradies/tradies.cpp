// The contractor pages.
#include "templates/tradies/tradies.h"

#include <algorithm>
#include <map>

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the HTML of the contractor list and of the one form that serves both adding and editing,
// straight into the Html writer it is given. Each page function hands App a callback for the page
// body, and that callback nests further ones for the card and the form groups, so the order of the
// calls is the order of the markup. The callbacks capture the function's locals by reference. The
// form page first works out its mode, the record to show and whether the trade is a custom one,
// and the markup after that relies on those values.
constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// Stands in for a missing value in a table cell. It writes no cell tags, so the caller must
// already have opened the td and must close it.
void dash(Html& h) { h.Markup("<span class=\"text-gray-500\">-</span>"); }

// The id is the same string as the name, so the id given to the surrounding FormGroup has to match
// name. An empty placeholder or a maxLength of 0 or less leaves that attribute out, while value is
// written even when it is empty.
void input(Html& h, std::string_view type, std::string_view name, std::string_view value, std::string_view placeholder,
           int maxLength, bool required = false) {
  h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name).Attr("value", value);
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  if (maxLength > 0) h.Attr("maxlength", std::to_string(maxLength));
  // A boolean HTML attribute counts as set by being present, whatever its value, so an optional
  // field must omit it altogether.
  if (required) h.Markup(" required");
  h.Attr("class", kInput).Markup(">");
}

}  // namespace

// Builds the table row by row from the records in the order given, without sorting or paging. The
// callback passed to Card leaves early when the list is empty, and the wrapping div is closed
// outside that callback, so both paths give balanced markup.
void TradiesPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Tradie>& tradies,
                 const std::string& flash) {
  const std::string title = T(ctx, "ll.tradies.title");
  App(h, ctx, {.title = title, .active = "tradies", .flash = flash}, [&](Html& h) {
    PageHeader(h, title, [&](Html& h) { BtnPrimary(h, "/app/tradies/new", T(ctx, "ll.tradies.add_contractor")); });
    h.Markup("<div class=\"mx-auto mt-4 max-w-6xl\">");
    Card(h, [&](Html& h) {
      if (tradies.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.tradies.empty"), GuideContractors());
        return;
      }
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead "
          "class=\"bg-gray-50\"><tr>");
      for (auto k : {"ll.tradies.trade", "ll.tradies.name_company", "ll.tradies.phone", "ll.tradies.properties",
                     "ll.expenses.gst"})
        h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left font-semibold text-gray-700\">")
            .Text(T(ctx, k))
            .Markup("</th>");
      // The last column holds the row actions and has no visible heading, so its title is written
      // for screen readers only.
      h.Markup("<th scope=\"col\" class=\"px-4 py-2\"><span class=\"sr-only\">")
          .Text(T(ctx, "ll.tradies.edit_btn"))
          .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // The row texts looked up once for the whole list, the type labels once per type.
      const std::string editText = T(ctx, "ll.tradies.edit_btn"), deleteText = T(ctx, "ll.tradies.delete_btn");
      // Kept as the unfilled template; each row works on its own copy, because filling in a name
      // here would carry it over to the rows after it.
      const std::string confirm = T(ctx, "ll.tradies.delete_confirm");
      // The keys are views of the ContactType held by the records in tradies, not copies. They
      // stay valid because the vector is const here and outlives the map.
      std::map<std::string_view, std::string> typeLabels;
      for (const auto& t : tradies) {
        // A list of 50 contractors with 4 different types makes 4 label lookups: the first record
        // of a type inserts its label, and later ones find it.
        auto label = typeLabels.find(t.ContactType);
        if (label == typeLabels.end())
          label = typeLabels.emplace(t.ContactType, tradieTypeLabel(ctx, t.ContactType)).first;
        std::string question = confirm;
        // Only the first "%s" is replaced. With a text such as "Remove %s?" and the name Ana the
        // question becomes "Remove Ana?"; a translation without the marker is shown unchanged.
        if (size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, t.FullName);
        h.Markup(
             "<tr class=\"hover:bg-gray-50\"><td class=\"px-4 py-2\"><span class=\"inline-flex rounded-full "
             "bg-indigo-50 px-2 py-0.5 text-xs font-medium text-indigo-800\">")
            .Text(label->second)
            .Markup("</span></td><td class=\"px-4 py-2\"><div class=\"font-medium text-gray-900\">")
            .Text(t.FullName)
            .Markup("</div>");
        // An absent company and one stored as an empty string are treated alike: no second line
        // under the name.
        if (t.CompanyName && !t.CompanyName->empty())
          h.Markup("<div class=\"text-xs text-gray-600\">").Text(*t.CompanyName).Markup("</div>");
        h.Markup("</td><td class=\"px-4 py-2 text-gray-700\">");
        if (t.Phone) h.Text(*t.Phone);
        else dash(h);
        h.Markup("</td><td class=\"px-4 py-2 text-gray-700\">");
        // With no addresses the dash is written and the loop below does nothing; otherwise each
        // address gets a line of its own.
        if (t.PropertyAddresses.empty()) dash(h);
        for (const auto& a : t.PropertyAddresses) h.Markup("<div>").Text(a).Markup("</div>");
        h.Markup("</td><td class=\"px-4 py-2\">");
        if (t.GSTRegistered)
          h.Markup(
              "<span class=\"inline-flex rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium "
              "text-green-800\">GST</span>");
        else dash(h);
        // The edit action is a plain link, while deletion is an htmx request. Its target is the
        // enclosing table row with an outerHTML swap, so the response body takes the place of the
        // whole row, and a 200 answer with an empty body makes the row disappear without a page
        // reload.
        h.Markup(
             "</td><td class=\"px-4 py-2 text-right whitespace-nowrap\"><a class=\"text-xs font-medium "
             "text-indigo-700 hover:underline\"")
            .URLAttr("href", "/app/tradies/" + t.ID + "/edit")
            .Markup(">")
            .Text(editText)
            .Markup(
                "</a> <button type=\"button\" class=\"ml-2 rounded px-2 py-1 text-xs font-medium text-red-700 "
                "hover:bg-red-50\"")
            .Attr("hx-delete", "/app/tradies/" + t.ID)
            .Attr("hx-target", "closest tr")
            .Attr("hx-swap", "outerHTML")
            .Attr("hx-confirm", question)
            .Markup(" data-error-toast>")
            .Text(deleteText)
            .Markup("</button></td></tr>");
      }
      h.Markup("</tbody></table></div>");
    });
    h.Markup("</div>");
  });
}

// Covers three cases. Without a Tradie it is an empty add form; a Tradie with an empty ID is still
// add mode but shows the values it carries; a Tradie with an ID is edit mode.
void TradieFormPage(Html& h, const http::RequestContext& ctx, const TradieFormData& d) {
  const bool edit = d.Tradie && !d.Tradie->ID.empty();
  const std::string title = T(ctx, edit ? "ll.tradies.edit_form_title" : "ll.tradies.add_form_title");
  // The blank record lets the fields below read from t without testing for a Tradie each time. It
  // must be declared before t and live as long, since t may refer to it.
  const model::Tradie empty;
  const model::Tradie& t = d.Tradie ? *d.Tradie : empty;
  // True when the stored type is not one of the presets, so its text goes into the free-text field
  // instead of matching an option. The test on d.Tradie keeps a blank form from counting as custom
  // because of its unset type.
  const bool custom = d.Tradie && !model::isPresetType(t.ContactType);
  App(h, ctx, {.title = title, .active = "tradies"}, [&](Html& h) {
    FormHeader(h, ctx, title, "/app/tradies", T(ctx, "ll.tradies.back"), "tradie-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5 space-y-4\">");
      if (!d.ErrMsg.empty())
        h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
            .Text(d.ErrMsg)
            .Markup("</div>");
      // The id is the one passed to FormHeader above, and the form contains no submit button of
      // its own, so the two strings have to stay the same. The action follows the mode: the
      // record's own path for edit, the collection path for add.
      h.Markup("<form id=\"tradie-form\" method=\"POST\" data-form-guard class=\"space-y-4\"")
          .URLAttr("action", edit ? "/app/tradies/" + t.ID : std::string("/app/tradies"))
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
      FormGroup(h, "contact_type_select", T(ctx, "ll.tradies.contact_type"), [&](Html& h) {
        h.Markup("<select id=\"contact_type_select\" name=\"contact_type_select\"").Attr("class", kInput).Markup(">");
        for (auto type : model::kTradieTypes) {
          h.Markup("<option").Attr("value", type);
          // On a blank form no option is marked, so the browser shows the first preset.
          if (d.Tradie && t.ContactType == type) h.Markup(" selected");
          h.Markup(">").Text(tradieTypeLabel(ctx, type)).Markup("</option>");
        }
        // "__custom__" is a marker value in the select, not a trade; the trade itself then travels
        // in the contact_type field below.
        h.Markup("<option value=\"__custom__\"").Markup(custom ? " selected" : "").Markup(">");
        h.Text(T(ctx, "ll.tradies.other_custom")).Markup("</option></select>");
      });
      // The first state of this group must agree with the select above: visible when the custom
      // option is marked, hidden otherwise.
      h.Markup("<div id=\"custom_type_group\"").Markup(custom ? "" : " class=\"hidden\"").Markup(">");
      FormGroup(h, "contact_type", T(ctx, "ll.tradies.custom_type"), [&](Html& h) {
        // A preset type is not copied into this field; it is left empty unless the stored type is
        // custom.
        input(h, "text", "contact_type", custom ? t.ContactType : "", T(ctx, "ll.tradies.placeholder_custom_type"), 30);
      });
      h.Markup("</div>");
      FormGroup(h, "full_name", T(ctx, "ll.tradies.full_name"), [&](Html& h) {
        input(h, "text", "full_name", t.FullName, T(ctx, "ll.tradies.placeholder_name"), 200, true);
      });
      // Describes the optional text fields that differ only in their names, texts and limits. The
      // value pointers refer to members of t, which outlives the array; an absent value is shown
      // as an empty input.
      const struct {
        const char *name, *type, *label, *placeholder;
        const std::optional<std::string>* value;
        int max;
      } fields[] = {
          {"company_name", "text", "ll.tradies.company_trading_as", "ll.tradies.placeholder_company", &t.CompanyName,
           200},
          {"email", "email", "ll.tradies.email_label", "ll.tradies.placeholder_email", &t.Email, 200},
          {"phone", "tel", "ll.tradies.phone_label", "ll.tradies.placeholder_phone", &t.Phone, 30},
          {"website", "url", "ll.tradies.website", "ll.tradies.placeholder_website", &t.Website, 300},
      };
      for (const auto& f : fields)
        FormGroup(h, f.name, T(ctx, f.label),
                  [&](Html& h) { input(h, f.type, f.name, f.value->value_or(""), T(ctx, f.placeholder), f.max); });
      h.Markup("</div>");
      FormGroup(h, "address", T(ctx, "ll.tradies.address_label"), [&](Html& h) {
        input(h, "text", "address", t.Address.value_or(""), T(ctx, "ll.tradies.placeholder_address"), 300);
      });
      h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2 items-end\">");
      FormGroup(h, "gst_number", T(ctx, "ll.tradies.gst_number"), [&](Html& h) {
        input(h, "text", "gst_number", t.GSTNumber.value_or(""), T(ctx, "ll.tradies.placeholder_gst"), 20);
      });
      h.Markup(
          "<label class=\"flex items-center gap-2 text-sm text-gray-700 pb-2\"><input type=\"checkbox\" "
          "id=\"gst_registered\" name=\"gst_registered\" class=\"h-4 w-4 rounded border-gray-300\"");
      // Without a Tradie the box stays unticked, whatever the default record holds.
      if (d.Tradie && t.GSTRegistered) h.Markup(" checked");
      h.Markup(">").Text(T(ctx, "ll.tradies.gst_registered")).Markup("</label></div>");
      FormGroup(h, "notes", T(ctx, "ll.tradies.notes"), [&](Html& h) {
        h.Markup("<textarea id=\"notes\" name=\"notes\" rows=\"3\" maxlength=\"1000\"")
            .Attr("placeholder", T(ctx, "ll.tradies.placeholder_notes"))
            .Attr("class", std::string(kInput).append(" resize-none"))
            .Markup(">")
            .Text(t.Notes.value_or(""))
            .Markup("</textarea>");
      });
      // The type-ahead search takes precedence over the checkbox list. Both submit under the name
      // property_ids, so the receiving side reads one field in either case. When the search is off
      // and there are no properties, neither is written.
      if (d.PropertySearch) {
        const std::string hint = T(ctx, "ll.tradies.property_search_hint"),
                          matches = T(ctx, "ll.maint.property_matches"),
                          chosen = T(ctx, "ll.tradies.properties_chosen"),
                          none = T(ctx, "ll.maint.property_none_found");
        SearchPicker(h, ctx,
                     {.inputID = "tradie-property-search",
                      .field = "property_ids",
                      .searchURL = "/app/properties/search",
                      .label = T(ctx, "ll.tradies.assign_properties"),
                      .hint = hint,
                      .matchesLabel = matches,
                      .chosenLabel = chosen,
                      .removeKey = "ll.maint.picker_remove",
                      .noneLabel = none,
                      .chosen = d.ChosenProperties});
      } else if (!d.Properties.empty()) {
        h.Markup("<fieldset><legend class=\"mb-1 text-sm font-semibold text-gray-700\">")
            .Text(T(ctx, "ll.tradies.assign_properties"))
            .Markup(
                "</legend><div class=\"max-h-48 overflow-y-auto rounded-lg border border-gray-200 p-2 space-y-1\">");
        for (const auto& p : d.Properties) {
          // Compares by ID, scanning the linked IDs once per property shown. Unticked boxes are
          // not part of a form submission, so clearing them all sends no property_ids at all.
          const bool ticked = std::find(t.PropertyIDs.begin(), t.PropertyIDs.end(), p.ID) != t.PropertyIDs.end();
          h.Markup(
               "<label class=\"flex items-center gap-2 text-sm text-gray-700\"><input type=\"checkbox\" "
               "name=\"property_ids\" class=\"h-4 w-4 rounded border-gray-300\"")
              .Attr("value", p.ID)
              .Markup(ticked ? " checked>" : ">")
              .Text(p.Name)
              .Markup("</label>");
        }
        h.Markup("</div></fieldset>");
      }
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
    // Placed after the form and loaded without defer, so the form elements already exist when the
    // script runs. The picker's script follows only when a picker was written.
    h.Markup("<script").Attr("src", staticURL("/static/tradie-form.js")).Markup("></script>");
    if (d.PropertySearch) SearchPickerScript(h);
  });
}

}  // namespace html
