// The records page of a property.
#include "templates/properties/property_records.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

// A property's records are drawn as one page: a form that adds a record on top, then the list of
// stored ones, each with its own delete form. Both parts name a record's type through
// recordTypeLabel, which looks up a translation key and, on getting the same key back, shows the
// raw type instead. A type that has no translation therefore still appears in the list under its
// stored name. Each form posts to an address built from the property's ID and carries its own CSRF
// field.
std::string recordTypeLabel(const http::RequestContext& ctx, std::string_view type) {
  std::string key = "ll.records.type." + std::string(type);
  std::string label = T(ctx, key);
  return label == key ? std::string(type) : label;
}

// The caller supplies the records in the order they are to appear; nothing is sorted or filtered
// here.
void PropertyRecordsPage(Html& h, const http::RequestContext& ctx, const PropertyRecordsData& d) {
  std::string base = "/app/properties/" + d.PropertyID;
  constexpr std::string_view kInput = "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm";
  App(h, ctx, {.title = T(ctx, "ll.records.title"), .active = "properties", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"max-w-3xl mx-auto\"><a class=\"text-sm text-gray-500 hover:text-gray-700\"");
    h.URLAttr("href", base + "/summary").Markup(">← ").Text(T(ctx, "ll.records.back")).Markup("</a>");
    h.Markup("<h1 class=\"mt-2 text-lg font-semibold text-gray-900\">").Text(T(ctx, "ll.records.title"));
    h.Markup("</h1><p class=\"text-sm text-gray-500\">").Text(d.PropertyAddress).Markup("</p>");

    // The form opens before the card and closes after it, so the fields and the button inside the
    // card belong to it.
    h.Markup("<form method=\"POST\" class=\"mt-4\"").URLAttr("action", base + "/records").Markup(">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-4 grid grid-cols-1 sm:grid-cols-2 gap-4\">");
      CSRFField(h, ctx);
      FormGroup(h, "record_type", T(ctx, "ll.records.f_type"), [&](Html& h) {
        h.Markup("<select id=\"record_type\" name=\"record_type\" required class=\"").Markup(kInput).Markup("\">");
        // The options come from the model's list of types, so a type added there appears here
        // without a change; the value sent is the raw type, not its label.
        for (auto t : model::recordTypes()) {
          h.Markup("<option").Attr("value", t).Markup(">").Text(recordTypeLabel(ctx, t)).Markup("</option>");
        }
        h.Markup("</select>");
      });
      // The name serves as both id and name, which lets FormGroup tie its label to the input. The
      // extra text is written unescaped, so it must be fixed markup from the code, never user
      // input.
      auto field = [&](std::string_view name, std::string_view labelKey, std::string_view type,
                       std::string_view extra) {
        FormGroup(h, name, T(ctx, labelKey), [&](Html& h) {
          h.Markup("<input").Attr("type", type).Attr("id", name).Attr("name", name);
          h.Markup(" ").Markup(extra).Markup(" class=\"").Markup(kInput).Markup("\">");
        });
      };
      // This field is written out by hand because it needs a translated placeholder, which the
      // helper above has no argument for.
      FormGroup(h, "label", T(ctx, "ll.records.f_label"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"label\" name=\"label\"")
            .Attr("placeholder", T(ctx, "ll.records.f_label_ph"));
        h.Markup(" class=\"").Markup(kInput).Markup("\">");
      });
      field("provider", "ll.records.f_provider", "text", "");
      field("reference", "ll.records.f_reference", "text", "");
      field("start_date", "ll.records.f_start", "date", "");
      field("expiry_date", "ll.records.f_expiry", "date", "");
      // The step lets the browser accept cents, and the minimum makes it refuse a negative cost.
      field("cost", "ll.records.f_cost", "number", "step=\"0.01\" min=\"0\"");
      field("notes", "ll.records.f_notes", "text", "");
      h.Markup(
           "<div class=\"sm:col-span-2\"><button type=\"submit\" class=\"w-full px-4 py-2 bg-indigo-600 text-white "
           "text-sm font-medium rounded-lg\">")
          .Text(T(ctx, "ll.records.add_btn"))
          .Markup("</button></div></div>");
    });
    h.Markup("</form><div class=\"mt-6\">");
    Card(h, [&](Html& h) {
      // With no records the card holds one sentence, and the early return leaves out the list
      // element altogether.
      if (d.Records.empty()) {
        h.Markup("<p class=\"p-6 text-sm text-gray-500\">").Text(T(ctx, "ll.records.empty")).Markup("</p>");
        return;
      }
      h.Markup("<ul class=\"divide-y divide-gray-100\" id=\"records-list\">");
      for (const auto& r : d.Records) {
        h.Markup("<li class=\"flex items-start justify-between gap-4 p-4\"><div class=\"min-w-0\"><div>");
        h.Markup("<span class=\"font-medium text-gray-900\">")
            .Text(recordTypeLabel(ctx, r.RecordType))
            .Markup("</span> ");
        // Label, provider, reference and notes are optional, and each is skipped when empty so
        // that no stray dash or blank line is left.
        if (!r.Label.empty()) h.Markup("<span class=\"text-gray-500\">- ").Text(r.Label).Markup("</span>");
        h.Markup("</div><div class=\"text-xs text-gray-500\">");
        if (!r.Provider.empty()) h.Text(r.Provider).Markup(" ");
        if (!r.Reference.empty()) h.Markup("<span class=\"font-mono\">").Text(r.Reference).Markup("</span>");
        h.Markup("</div>");
        if (!r.Notes.empty())
          h.Markup("<div class=\"text-xs text-gray-500 break-words\">").Text(r.Notes).Markup("</div>");
        h.Markup("</div><div class=\"text-right shrink-0\">");
        // Without an expiry date the right-hand column holds only the delete form. DaysToExpiry is
        // read only inside this branch.
        if (r.HasExpiry) {
          h.Markup("<div")
              .Attr("class", "text-sm " + model::recordExpiryClass(r))
              .Markup(">")
              .Text(fmtDate(r.ExpiryDate));
          h.Markup("</div><div class=\"text-xs text-gray-500\">");
          // Only a negative number is overdue: a record that expires today has 0 days left and is
          // still shown as running, while -1 gives the overdue text.
          h.Text(r.DaysToExpiry < 0 ? T(ctx, "ll.records.overdue") : Tf(ctx, "ll.records.days_left", r.DaysToExpiry));
          h.Markup("</div>");
        }
        // Each record gets a form of its own, with the record's ID in the address, so one click
        // can remove just that row. The question to confirm travels in a data attribute.
        h.Markup("<form method=\"POST\" class=\"mt-1\" data-confirm-delete")
            .URLAttr("action", base + "/records/" + r.ID + "/delete");
        h.Attr("data-confirm", T(ctx, "ll.records.confirm_delete")).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<button type=\"submit\" class=\"text-xs text-red-600 underline\">").Text(T(ctx, "btn.delete"));
        h.Markup("</button></form></div></li>");
      }
      h.Markup("</ul>");
    });
    h.Markup("</div><p class=\"mt-4 text-center text-xs text-gray-500\">").Text(T(ctx, "ll.records.footer"));
    h.Markup("</p></div>");
  });
}

}  // namespace html
