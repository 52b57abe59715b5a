// The inspection pages.
#include "templates/inspections/inspections.h"

#include <fmt/format.h>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/howto.h"
#include "templates/layout.h"
#include "templates/portals/applicant_layout.h"
#include "templates/search_picker.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kOutlined =
    "inline-flex items-center gap-1 rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm font-medium "
    "text-gray-700 hover:bg-gray-50";
// Ends with a space because the colour classes are appended directly; without it the last size
// class and the first colour class would run together.
constexpr std::string_view kPill = "inline-flex items-center gap-1 rounded-full px-2.5 py-0.5 text-xs font-medium ";
constexpr std::string_view kGreenBtn =
    "inline-flex items-center gap-1 rounded-lg bg-green-700 px-3 py-1.5 text-sm font-medium text-white "
    "hover:bg-green-800";

// Two looks only: "completed" is green, and every other status, an empty one included, is drawn as
// scheduled in amber.
void statusPill(Html& h, const http::RequestContext& ctx, std::string_view status) {
  const bool done = status == "completed";
  h.Markup("<span").Attr("class",
                         std::string(kPill) + (done ? "bg-green-100 text-green-800" : "bg-amber-100 text-amber-900"));
  h.Markup(">").Text(T(ctx, done ? "ll.inspections.completed" : "ll.inspections.scheduled")).Markup("</span>");
}

// The table of the list and of the tenancy tab; the list adds the property column. A row opens
// its inspection (the date cell holds the link, so keyboards reach it too).
void inspectionTable(Html& h, const http::RequestContext& ctx, const std::vector<InspectionRow>& rows,
                     bool withProperty) {
  // The wrapper scrolls sideways on narrow screens, and its tabindex lets it take the focus so
  // that the keyboard can scroll it.
  h.Markup(
      "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\" "
      "data-testid=\"inspections-table\"><thead class=\"bg-gray-50\"><tr>");
  // Headings and cells are built apart and must keep the same order: date, property if asked for,
  // type, status, items. That makes five columns in the list and four in the tenancy tab;
  // withProperty has to be tested in both places.
  std::vector<std::string_view> heads = {"ll.inspections.date"};
  if (withProperty) heads.push_back("ll.inspections.property");
  for (auto k : {"ll.inspections.type", "ll.inspections.status", "ll.inspections.items"}) heads.push_back(k);
  for (auto k : heads)
    h.Markup("<th scope=\"col\" class=\"px-4 py-2 text-left font-semibold text-gray-700\">")
        .Text(T(ctx, k))
        .Markup("</th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& r : rows) {
    // One address for the row attribute and for the link, so a click on either leads to the same
    // page. It starts with a slash and therefore passes the URL filter as a relative address.
    const std::string href = "/app/inspections/" + r.ID;
    h.Markup("<tr class=\"cursor-pointer hover:bg-gray-50\" data-row-link").URLAttr("data-href", href).Markup(">");
    h.Markup("<td class=\"px-4 py-2 whitespace-nowrap\"><a class=\"font-medium text-indigo-700 hover:underline\"")
        .URLAttr("href", href)
        .Markup(">")
        .Text(fmtDate(r.Date))
        .Markup("</a></td>");
    if (withProperty) h.Markup("<td class=\"px-4 py-2 text-gray-700\">").Text(r.PropertyAddress).Markup("</td>");
    h.Markup("<td class=\"px-4 py-2 text-gray-700\">").Text(inspectionTypeLabel(ctx, r.Type)).Markup("</td>");
    h.Markup("<td class=\"px-4 py-2\">");
    statusPill(h, ctx, r.Status);
    h.Markup("</td><td class=\"px-4 py-2 text-gray-700\">").Text(std::to_string(r.ItemCount)).Markup("</td></tr>");
  }
  h.Markup("</tbody></table></div>");
}

// The pages call this last in their content. A script tag without defer or async runs as soon as
// the parser reaches it, so the elements written before it already exist by then.
void pageScript(Html& h) { h.Markup("<script").Attr("src", staticURL("/static/inspections.js")).Markup("></script>"); }

// Lists the conditions in the model's order. If selected matches none of them, no option is marked
// and the browser shows the first one.
void conditionOptions(Html& h, const http::RequestContext& ctx, std::string_view selected) {
  for (auto c : model::kInspectionConditions) {
    h.Markup("<option").Attr("value", c);
    if (c == selected) h.Markup(" selected");
    h.Markup(">").Text(T(ctx, "ll.inspections.condition_" + std::string(c))).Markup("</option>");
  }
}

}  // namespace

// The lookup hands back the key when it has no text, so a result equal to the key means missing
// and the raw type is shown. A type "drive_by" without a text reads "drive_by", not
// "inspection.type.drive_by". Callers must still escape the result, since the fallback is stored
// data.
std::string inspectionTypeLabel(const http::RequestContext& ctx, std::string_view type) {
  const std::string key = "inspection.type." + std::string(type);
  std::string t = T(ctx, key);
  return t == key ? std::string(type) : t;
}

// Same fallback as for the types. It matters more here, because checklist items are typed in as
// free text: "Garden shed" has no catalogue text and is shown just as it was entered.
std::string roomLabel(const http::RequestContext& ctx, std::string_view room) {
  const std::string key = "ll.room." + std::string(room);
  std::string t = T(ctx, key);
  return t == key ? std::string(room) : t;
}

// Returns colours only; callers put kPill in front. A condition outside the four known ones gets
// neutral grey, unlike the mail's colour function, which falls back to green.
std::string conditionBadgeClass(std::string_view c) {
  if (c == "good") return "bg-green-100 text-green-800";
  if (c == "fair") return "bg-yellow-100 text-yellow-900";
  if (c == "poor") return "bg-orange-100 text-orange-900";
  if (c == "damaged") return "bg-red-100 text-red-800";
  return "bg-gray-100 text-gray-700";
}

// ---- list ----

void InspectionsListPage(Html& h, const http::RequestContext& ctx, const InspectionsListData& d) {
  // The slots capture the surrounding variables by reference, so they are good only while this
  // call runs. They write into the buffer they are handed, which hides the outer h on purpose of
  // the same name, so the order of calls is the order of the markup.
  App(h, ctx, {.title = T(ctx, "ll.inspections.title"), .active = "inspections", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.inspections.title"),
               [&](Html& h) { BtnPrimary(h, "/app/inspections/new", T(ctx, "ll.inspections.add_inspection")); });
    h.Markup("<div class=\"mx-auto mt-4 max-w-7xl space-y-4\">");
    h.Markup(
        "<p class=\"rounded-lg border border-indigo-100 bg-indigo-50 p-3 text-sm text-indigo-900\"><strong>Tip:</strong> ");
    h.Text(T(ctx, "ll.inspections.tip_template")).Markup(" (<strong>").Text(T(ctx, "ll.inspections.tip_template_path"));
    h.Markup("</strong>).</p>");
    Card(h, [&](Html& h) {
      // The guide is for an account with no inspections at all. On a later page an empty result
      // means only that the older entries have run out, so Paged keeps the table with its
      // headings. The return leaves the card's slot alone; the rest of the page, the script
      // included, is still written.
      if (d.Rows.empty() && !d.Paged) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.inspections.empty"), GuideInspections());
        return;
      }
      inspectionTable(h, ctx, d.Rows, true);
      // An empty OlderURL marks the last page and leaves the link out.
      if (!d.OlderURL.empty()) {
        h.Markup("<div class=\"p-3 text-center\"><a").Attr("class", kOutlined).URLAttr("href", d.OlderURL).Markup(">");
        h.Text(T(ctx, "ll.inspections.older")).Markup("</a></div>");
      }
    });
    h.Markup("</div>");
    pageScript(h);
  });
}

// ---- new inspection ----

InspectionNoticeTexts inspectionNoticeTexts(const http::RequestContext& ctx, const InspectionPropertyOption& p) {
  // Both texts take the same notice period, so the hint beside the date and the question put
  // before saving can't name different periods for one property. The order follows the struct's
  // members: warning, then confirm.
  return {Tf(ctx, "ll.inspections.date_warning", p.NoticePeriod),
          Tf(ctx, "ll.inspections.date_confirm", p.NoticePeriod)};
}

// Serves the new form and its return after an error: d carries back the typed date, type and notes
// along with ErrMsg. A TenancyID changes three things together: the highlighted menu entry, the
// way back and a hidden field that carries the tenancy into the POST.
void InspectionNewPage(Html& h, const http::RequestContext& ctx, const InspectionFormData& d) {
  const std::string title = T(ctx, "ll.inspections.add_inspection");
  App(h, ctx, {.title = title, .active = d.TenancyID.empty() ? "inspections" : "tenancies"}, [&](Html& h) {
    const std::string back =
        d.TenancyID.empty() ? "/app/inspections" : "/app/tenancies/" + d.TenancyID + "/inspections";
    // The last argument has to equal the id of the form below. That form writes no submit button
    // of its own in this function, so the header refers to it by this id.
    FormHeader(h, ctx, T(ctx, "ll.inspections.schedule_title"), back, T(ctx, "ll.inspections.back_to"),
               "inspection-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl\">");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\">");
      if (!d.ErrMsg.empty())
        h.Markup(
             "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
            .Text(d.ErrMsg)
            .Markup("</div>");
      h.Markup(
          "<form id=\"inspection-form\" method=\"POST\" action=\"/app/inspections\" data-form-guard "
          "data-inspection-new class=\"space-y-4\">");
      CSRFField(h, ctx);
      // Written only for a form opened from a tenancy. Without it the field is absent from the
      // POST, not sent as an empty value.
      if (!d.TenancyID.empty())
        h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", d.TenancyID).Markup(">");
      // The select's options (or the picker's chosen property) carry their property's notice.
      auto templateBoxes = [&](Html& h) {
        // Both boxes start hidden, and their links start at a bare hash until a property is known.
        // The ids are fixed, so the boxes may appear once per page; the two branches below call
        // this once each and exclude one another.
        h.Markup(
            "<div id=\"template-found\" class=\"mt-2 hidden rounded-lg border border-green-200 bg-green-50 p-2 text-sm "
            "text-green-900\">");
        h.Text(T(ctx, "ll.inspections.template_found"))
            .Text(T(ctx, "ll.inspections.template_hint"))
            .Markup(" <a class=\"underline\" href=\"#\" data-template-link>");
        h.Text(T(ctx, "ll.inspections.template_edit")).Markup("</a></div>");
        h.Markup(
            "<div id=\"template-missing\" class=\"mt-2 hidden rounded-lg border border-amber-200 bg-amber-50 p-2 "
            "text-sm text-amber-900\">");
        h.Text(T(ctx, "ll.inspections.no_template")).Markup(" <a class=\"underline\" href=\"#\" data-template-link>");
        h.Text(T(ctx, "ll.inspections.template_create")).Markup("</a></div>");
      };
      // Two ways to choose the property, both posting property_id: a search picker, or a plain
      // select that holds the whole list. d.Properties is read only by the select,
      // d.ChosenProperty only by the picker.
      if (d.PropertySearch) {
        // Stays empty when nothing was chosen yet, and the picker then starts without a selection.
        std::optional<PickerChoice> chosen;
        if (d.ChosenProperty) chosen = PickerChoice{d.ChosenProperty->ID, d.ChosenProperty->Address};
        h.Markup("<div>");
        SingleSearchPicker(h, ctx,
                           {.inputID = "property-search",
                            .field = "property_id",
                            .searchURL = "/app/properties/search",
                            .label = T(ctx, "ll.inspections.label_property")},
                           kPropertyPickerTexts, chosen);
        templateBoxes(h);
        h.Markup("</div>");
      } else {
        FormGroup(h, "property_id", T(ctx, "ll.inspections.label_property"), [&](Html& h) {
          h.Markup("<select id=\"property_id\" name=\"property_id\" required").Attr("class", kInput).Markup(">");
          h.Markup("<option value=\"\">").Text(T(ctx, "ll.inspections.select_property")).Markup("</option>");
          for (const auto& p : d.Properties) {
            // Each option carries the notice of its own property, since the period can differ
            // between them and the choice is made in the browser. The hours are there as a number
            // to reckon with, the two texts as finished sentences.
            const auto texts = inspectionNoticeTexts(ctx, p);
            h.Markup("<option").Attr("value", p.ID).Attr("data-notice-hours", std::to_string(p.NoticeHours));
            h.Attr("data-warning", texts.warning).Attr("data-confirm", texts.confirm);
            // With no preselected ID the blank option stays first and in force, and "required"
            // makes the browser refuse to send its empty value.
            if (p.ID == d.PreselectedProperty) h.Markup(" selected");
            h.Markup(">").Text(p.Address).Markup("</option>");
          }
          h.Markup("</select>");
          templateBoxes(h);
        });
      }
      FormGroup(h, "inspection_date", T(ctx, "ll.inspections.label_date"), [&](Html& h) {
        // A date typed before an error wins; a fresh form starts on Today. Both go in as they
        // stand, and a date input accepts only the form 2025-01-31, so the caller must supply that
        // form and not a display date.
        h.Markup("<input type=\"date\" id=\"inspection_date\" name=\"inspection_date\" required")
            .Attr("value", d.Date.empty() ? d.Today : d.Date)
            .Attr("class", kInput)
            .Markup(">");
        // Empty and hidden at first. The status role lets a screen reader announce text that is
        // put in later without moving the focus.
        h.Markup("<p id=\"notice-warning\" role=\"status\" class=\"mt-1 hidden text-sm text-amber-800\"></p>");
      });
      FormGroup(h, "inspection_type", T(ctx, "ll.inspections.label_type"), [&](Html& h) {
        h.Markup("<select id=\"inspection_type\" name=\"inspection_type\" required").Attr("class", kInput).Markup(">");
        // The values come from the model, while the labels use "ll.inspections.type_" keys, not
        // the "inspection.type." keys of inspectionTypeLabel. A new type needs a text under both
        // prefixes.
        for (auto t : model::kInspectionTypes) {
          h.Markup("<option").Attr("value", t);
          if (t == d.Type) h.Markup(" selected");
          h.Markup(">").Text(T(ctx, "ll.inspections.type_" + std::string(t))).Markup("</option>");
        }
        h.Markup("</select>");
      });
      h.Markup(
          "<div><div class=\"mb-1 flex items-center justify-between\"><label for=\"overall_notes\" "
          "class=\"block text-sm font-semibold text-gray-700\">");
      h.Text(T(ctx, "ll.inspections.label_notes")).Markup("</label>");
      // The selector has to match the id of the textarea written just below.
      DictateButton(h, ctx, "#overall_notes");
      h.Markup("</div><textarea id=\"overall_notes\" name=\"overall_notes\" rows=\"3\"")
          .Attr("placeholder", T(ctx, "ll.inspections.placeholder_notes"))
          .Attr("class", kInput)
          .Markup(">")
          .Text(d.Notes)
          .Markup("</textarea></div>");
      h.Markup("</form></div>");
    });
    h.Markup("</div>");
    // The picker's script is loaded under the same condition that draws the picker, and ahead of
    // the page's own script.
    if (d.PropertySearch) SearchPickerScript(h);
    pageScript(h);
  });
}

// ---- checklist ----

void templateItemRow(Html& h, const http::RequestContext& ctx, int index, std::string_view name) {
  // The index counts from 0 and makes the id unique, which ties the hidden label to its input. The
  // number shown counts from 1: index 0 gives "template-item-0" and the text "1.".
  const std::string id = "template-item-" + std::to_string(index);
  h.Markup(
      "<li class=\"flex items-center gap-2 py-2\" data-template-row><span class=\"w-8 text-right text-sm "
      "text-gray-500\" data-row-number>");
  h.Text(std::to_string(index + 1) + ".").Markup("</span>");
  h.Markup("<label class=\"sr-only\"")
      .Attr("for", id)
      .Markup(">")
      .Text(T(ctx, "ll.inspections.label_room"))
      .Markup("</label>");
  // All rows share the name "item[]", so the form sends the values in the order of the rows in the
  // page. Moving a row is therefore enough to change the saved order; neither the id nor the
  // number is sent.
  h.Markup("<input type=\"text\" name=\"item[]\" required")
      .Attr("id", id)
      .Attr("value", name)
      .Attr("class", kInput)
      .Markup(">");
  const std::pair<const char*, const char*> buttons[] = {{"up", "ll.inspections.template_move_up"},
                                                         {"down", "ll.inspections.template_move_down"},
                                                         {"remove", "ll.inspections.template_remove"}};
  // The label serves as tooltip and as accessible name, because an arrow or a cross alone says
  // little to a screen reader. The signs are entities and need Markup, as Text would escape their
  // ampersand. The action is compared as a string_view, since == on two const char pointers would
  // compare addresses.
  for (const auto& [act, key] : buttons) {
    const std::string label = T(ctx, key);
    h.Markup("<button type=\"button\" class=\"rounded p-1 text-gray-600 hover:bg-gray-100\"")
        .Attr("data-template-action", act)
        .Attr("title", label)
        .Attr("aria-label", label)
        .Markup(">")
        .Markup(std::string_view(act) == "up"     ? "&#8593;"
                : std::string_view(act) == "down" ? "&#8595;"
                                                  : "&#10005;")
        .Markup("</button>");
  }
  h.Markup("</li>");
}

// Edits the list of rooms kept for one property. The existing items are drawn on the server
// through templateItemRow, and the form posts the complete list, not single changes.
void InspectionTemplatePage(Html& h, const http::RequestContext& ctx, const InspectionTemplateData& d) {
  const std::string title = T(ctx, "ll.inspections.template_page_title");
  App(h, ctx, {.title = title, .active = "properties", .flash = d.Flash}, [&](Html& h) {
    // Only the exact value "new" leads back to the new-inspection form; anything else, an empty
    // From included, leads to the property's summary. Address and label of the way back are chosen
    // by the same flag so that they agree.
    const bool fromNew = d.From == "new";
    FormHeader(h, ctx, title, fromNew ? "/app/inspections/new" : "/app/properties/" + d.PropertyID + "/summary",
               T(ctx, fromNew ? "ll.inspections.back_to" : "ll.inspections.template_back_property"), "template-form");
    h.Markup("<div class=\"mx-auto mt-4 max-w-2xl space-y-4\"><p class=\"text-sm text-gray-700\">");
    h.Text(Tf(ctx, "ll.inspections.template_intro", d.PropertyAddress)).Markup("</p>");
    Card(h, [&](Html& h) {
      h.Markup("<form id=\"template-form\" method=\"POST\" data-form-guard class=\"p-5\"")
          .URLAttr("action", "/app/properties/" + d.PropertyID + "/inspection-template")
          .Markup(">");
      CSRFField(h, ctx);
      // Passes the origin on with the POST, so that it isn't lost once the form is sent. It is
      // kept as received, also when it is not "new".
      if (!d.From.empty()) h.Markup("<input type=\"hidden\" name=\"from\"").Attr("value", d.From).Markup(">");
      // The list carries the same four texts that templateItemRow puts into its rows, so a script
      // can label a row without a round trip to the server. Change a key in one place and it must
      // change in the other.
      h.Markup("<ol id=\"template-items\" class=\"divide-y divide-gray-100\"")
          .Attr("data-label-room", T(ctx, "ll.inspections.label_room"))
          .Attr("data-label-up", T(ctx, "ll.inspections.template_move_up"))
          .Attr("data-label-down", T(ctx, "ll.inspections.template_move_down"))
          .Attr("data-label-remove", T(ctx, "ll.inspections.template_remove"))
          .Markup(">");
      // This placeholder is a list item without an input, so it adds nothing to the POST. It has
      // its own id and lacks the row attribute, which keeps it distinct from real rows.
      if (d.Items.empty())
        h.Markup("<li id=\"template-empty\" class=\"py-4 text-sm text-gray-600\">")
            .Text(T(ctx, "ll.inspections.template_empty"))
            .Markup("</li>");
      for (size_t i = 0; i < d.Items.size(); ++i) templateItemRow(h, ctx, static_cast<int>(i), d.Items[i]);
      // A plain button, not a submit, so pressing it doesn't send the form. kOutlined has no
      // trailing space, hence the one before the margin class.
      h.Markup("</ol><button type=\"button\" data-template-add").Attr("class", std::string(kOutlined) + " mt-3");
      h.Markup(">").Text(T(ctx, "ll.inspections.template_add_item")).Markup("</button></form>");
    });
    h.Markup("</div>");
    pageScript(h);
  });
}

// ---- the working page ----

void conditionBtn(Html& h, const http::RequestContext& ctx, std::string_view value, std::string_view label,
                  std::string_view current) {
  // Colours for the pressed state. The last branch takes whatever is not good, fair or poor, so
  // "damaged" and any unknown value turn red.
  const std::string on = value == "good"   ? "bg-green-100 text-green-900 ring-2 ring-green-700"
                         : value == "fair" ? "bg-amber-100 text-amber-900 ring-2 ring-amber-700"
                         : value == "poor" ? "bg-orange-100 text-orange-900 ring-2 ring-orange-700"
                                           : "bg-red-100 text-red-900 ring-2 ring-red-700";
  constexpr std::string_view off = "bg-white text-gray-800 ring-1 ring-gray-300 hover:bg-gray-50";
  const bool chosen = value == current;
  // Both class lists are written as data attributes whatever the state, so a press can be shown in
  // the browser without repeating the colours there. With value "fair" and current "fair" the
  // button starts with the amber list and aria-pressed "true"; an empty current leaves all the
  // buttons unpressed. The button has no name, so it sends nothing by itself.
  h.Markup("<button type=\"button\" data-condition-btn")
      .Attr("data-condition", value)
      .Attr("data-on", on)
      .Attr("data-off", off)
      .Attr("aria-pressed", chosen ? "true" : "false")
      .Attr("class", "rounded-full px-3 py-1 text-sm font-medium " + (chosen ? on : std::string(off)))
      .Markup(">")
      .Text(label)
      .Markup("</button>");
  (void)ctx;
}

namespace {

// The tip is a plain title attribute, used for details such as a time that would make the pill too
// long.
void badge(Html& h, std::string_view colour, std::string_view text, std::string_view tip) {
  h.Markup("<span").Attr("class", std::string(kPill) + std::string(colour)).Attr("title", tip).Markup(">");
  h.Text(text).Markup("</span>");
}

// A link can't send a POST, so an action that changes data gets a small form of its own with the
// CSRF field inside. Since HTML forbids nested forms, this must never be called while another form
// is still open.
void postButton(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view cls,
                std::string_view label, std::string_view tip, std::string_view extra = {}) {
  h.Markup("<form method=\"POST\" class=\"inline\"").URLAttr("action", action);
  // Written as raw markup without escaping, so extra may only be a literal attribute from our own
  // code, never a value from the data.
  if (!extra.empty()) h.Markup(" ").Markup(extra);
  h.Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"")
      .Attr("class", cls)
      .Attr("title", tip)
      .Markup(">")
      .Text(label)
      .Markup("</button></form>");
}

// Draws one room in two forms. The editable one is a form that holds condition, notes and photo
// and posts to the item's own address; the other shows the same values as text. Ids are built from
// the item's ID, because many cards share one page.
void itemCard(Html& h, const http::RequestContext& ctx, const InspectionDetail& d, const InspectionItem& it,
              bool editable) {
  const std::string base = "/app/inspections/" + d.ID + "/items/" + it.ID;
  const std::string room = roomLabel(ctx, it.Room);
  h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-4 shadow-sm\"")
      .Attr("id", "item-" + it.ID)
      .Markup(">");
  // The form opened here is closed in the second editable block below. Both tests must stay the
  // same, or the card's div would close with the form still open. The multipart encoding is needed
  // for the file input: without it the browser sends the file's name and not its content.
  if (editable) {
    h.Markup("<form method=\"POST\" enctype=\"multipart/form-data\" data-item-form class=\"space-y-3\"")
        .URLAttr("action", base)
        .Markup(">");
    CSRFField(h, ctx);
  }
  // The wrapper is written even when there is no photo, so its id is always there as a place for a
  // picture.
  h.Markup("<div data-photo-wrapper").Attr("id", "photo-wrapper-" + it.ID).Markup(">");
  if (!it.PhotoURL.empty()) {
    h.Markup("<a target=\"_blank\" rel=\"noopener\"")
        .URLAttr("href", it.PhotoURL)
        .Markup("><img")
        .URLAttr("src", it.PhotoURL)
        .Attr("alt", room)
        .Markup(" class=\"h-40 w-full rounded object-cover print:h-auto print:object-contain\"></a>");
  }
  h.Markup("</div><div class=\"flex items-center gap-2\"><span class=\"font-semibold text-gray-900\">").Text(room);
  h.Markup("</span><span class=\"text-xs\" data-save-status role=\"status\"></span>");
  // Removal depends on PhotoKey, the picture above on PhotoURL. An item whose key is set but whose
  // address is empty shows no picture and still offers to remove the stored one.
  if (editable && !it.PhotoKey.empty()) {
    h.Markup("<button type=\"button\" class=\"ml-auto text-xs text-red-700 hover:underline print:hidden\"")
        .Attr("hx-post", base + "/delete-photo")
        .Attr("hx-confirm", T(ctx, "ll.inspections.confirm_remove_photo"))
        .Markup(">")
        .Text(T(ctx, "ll.inspections.remove_photo"))
        .Markup("</button>");
  }
  h.Markup("</div>");
  if (editable) {
    // This hidden field is what the form sends as the condition; the buttons below only show the
    // choice. It starts with the stored value, so saving the notes alone leaves the condition as
    // it was.
    h.Markup("<input type=\"hidden\" name=\"condition\"").Attr("value", it.Condition).Markup(">");
    h.Markup("<div class=\"flex flex-wrap gap-2\" role=\"group\"")
        .Attr("aria-label", T(ctx, "ll.inspections.label_condition"))
        .Markup(">");
    for (auto c : model::kInspectionConditions)
      conditionBtn(h, ctx, c, T(ctx, "ll.inspections.condition_" + std::string(c)), it.Condition);
    h.Markup("</div><div class=\"flex items-start gap-2\">");
    DictateButton(h, ctx, "textarea[name=notes]");
    // The label is only for screen readers, and it finds its textarea by this id; a shared id
    // would tie every label to the first card.
    const std::string notesID = "notes-" + it.ID;
    h.Markup("<label class=\"sr-only\"")
        .Attr("for", notesID)
        .Markup(">")
        .Text(T(ctx, "ll.inspections.label_item_notes"))
        .Markup("</label>");
    h.Markup("<textarea name=\"notes\" rows=\"2\" data-item-notes")
        .Attr("id", notesID)
        .Attr("placeholder", T(ctx, "ll.inspections.notes_optional"))
        .Attr("class", kInput)
        .Markup(">")
        .Text(it.Notes)
        .Markup("</textarea></div>");
    const std::string photoID = "photo-" + it.ID;
    // The capture attribute asks a phone for its rear camera; browsers without support fall back
    // to the usual file chooser. The accept filter narrows the choice to images.
    h.Markup("<div class=\"print:hidden\"><label class=\"text-sm text-gray-700\"").Attr("for", photoID).Markup(">");
    h.Text(T(ctx, "ll.inspections.photo_optional"))
        .Markup(
            "</label> <input type=\"file\" name=\"photo\" accept=\"image/*\" capture=\"environment\" data-item-photo")
        .Attr("id", photoID)
        .Markup(" class=\"block w-full text-sm\"></div>");
    // A plain button with its own hx-post address, since the enclosing form already posts to the
    // item for saving. A submit button here would send the save and not the removal.
    h.Markup(
         "<div class=\"flex justify-end print:hidden\"><button type=\"button\" class=\"text-sm text-red-700 hover:underline\"")
        .Attr("hx-post", base + "/delete")
        .Attr("hx-confirm", T(ctx, "ll.inspections.confirm_remove_item"))
        .Markup(">")
        .Text(T(ctx, "ll.inspections.remove_item"))
        .Markup("</button></div></form>");
  } else {
    // Read-only form: the condition as a coloured pill, and the notes only when there are some.
    // The pre-line class keeps the line breaks that were typed.
    h.Markup("<div class=\"mt-2\"><span")
        .Attr("class", std::string(kPill) + conditionBadgeClass(it.Condition))
        .Markup(">");
    h.Text(T(ctx, "ll.inspections.condition_" + it.Condition)).Markup("</span></div>");
    if (!it.Notes.empty())
      h.Markup("<p class=\"mt-2 whitespace-pre-line text-sm text-gray-700\">").Text(it.Notes).Markup("</p>");
  }
  h.Markup("</div>");
}

}  // namespace

// One page for both stages of an inspection. While the status is "scheduled" the cards can be
// edited, rooms can be added and the inspection can be completed; with any other status the page
// is read-only and the header turns to the tenant's sign-off. Flash, notes and cards come from the
// same d in both stages.
void InspectionViewPage(Html& h, const http::RequestContext& ctx, const InspectionDetail& d) {
  const bool scheduled = d.Status == "scheduled";
  // Notice and sign-off both need a tenant to address, so neither is offered when the inspection
  // has no tenancy. The way back depends on the same flag.
  const bool hasTenancy = !d.TenancyID.empty();
  App(h, ctx, {.title = T(ctx, "ll.inspections.inspection_title"), .active = "inspections", .flash = d.Flash}, [&](Html& h) {
    h.Markup(
         "<div class=\"mx-auto max-w-5xl space-y-4\" data-inspection-page><a class=\"text-sm text-gray-600 "
         "hover:text-gray-900 print:hidden\"")
        .URLAttr("href",
                 hasTenancy ? "/app/tenancies/" + d.TenancyID + "/inspections" : std::string("/app/inspections"))
        .Markup(">")
        .Text(T(ctx, hasTenancy ? "ll.inspections.back_to_tenancy" : "ll.inspections.back_to"))
        .Markup("</a>");
    h.Markup(
        "<div class=\"flex flex-wrap items-start justify-between gap-3\"><div><h1 class=\"text-xl font-bold "
        "text-gray-900\"><span aria-hidden=\"true\">&#128203;</span> ");
    h.Text(inspectionTypeLabel(ctx, d.Type) + " " + T(ctx, "ll.inspections.inspection_title")).Markup("</h1>");
    h.Markup("<p class=\"text-sm text-gray-600\">")
        .Text(d.PropertyAddress + " - " + fmtDate(d.Date))
        .Markup("</p></div>");
    h.Markup("<div class=\"flex flex-wrap items-center gap-2 print:hidden\">");
    // Begins with a slash and is the root of all the actions on this page: for ID "7" the
    // completion posts to "/app/inspections/7/complete".
    const std::string base = "/app/inspections/" + d.ID;
    if (scheduled) {
      if (hasTenancy) {
        // Once the notice has gone out, a badge takes the place of the button, so the page doesn't
        // offer to send it twice. The time is in the badge's tooltip. The check mark goes through
        // Text unharmed, since only five ASCII characters are escaped.
        if (d.NoticeSentAt.empty())
          postButton(h, ctx, base + "/send-notice", kOutlined, T(ctx, "ll.inspections.send_notice_btn"),
                     T(ctx, "ll.inspections.send_notice_tip"));
        else
          badge(h, "bg-teal-100 text-teal-900", "\u2713 " + T(ctx, "ll.inspections.notice_sent_at"),
                T(ctx, "ll.inspections.notice_sent_at") + " " + d.NoticeSentAt);
      }
      // The header's completion passes the same unsaved-work guard as the form at the bottom.
      postButton(h, ctx, base + "/complete", kGreenBtn, T(ctx, "ll.inspections.mark_complete"),
                 T(ctx, "ll.inspections.mark_complete_tip"), "data-complete-form");
    } else {
      badge(h, "bg-green-100 text-green-800", T(ctx, "ll.inspections.completed"), d.CompletedAt);
      if (hasTenancy) {
        // The order decides which state is shown. An acknowledgement wins over everything, so a
        // window that closed afterwards doesn't hide it. A closed window is next and counts only
        // if a sign-off was asked for; then comes the open request. The button to ask is left for
        // the case where no request was made. Example: requested, closed and not acknowledged
        // gives the grey badge, and no button to ask again.
        if (!d.TenantAcknowledgedAt.empty())
          badge(h, "bg-indigo-100 text-indigo-900", "\u2714 " + T(ctx, "ll.inspections.tenant_acknowledged"),
                T(ctx, "ll.inspections.tenant_ack_tip") + " " + d.TenantAckName + " (" + d.TenantAcknowledgedAt + ")");
        else if (!d.SignoffRequestedAt.empty() && d.WindowClosed)
          badge(h, "bg-gray-100 text-gray-700", "\u2715 " + T(ctx, "ll.inspections.window_closed"),
                T(ctx, "ll.inspections.window_closed_tip"));
        else if (!d.SignoffRequestedAt.empty())
          badge(h, "bg-amber-100 text-amber-900", T(ctx, "ll.inspections.signoff_pending"),
                T(ctx, "ll.inspections.signoff_pending_tip"));
        else if (routeExists(ctx, base + "/request-signoff", "POST"))
          postButton(
              h, ctx, base + "/request-signoff",
              "inline-flex items-center rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700",
              T(ctx, "ll.inspections.request_signoff"), T(ctx, "ll.inspections.request_signoff_tip"));
      }
    }
    h.Markup("<button type=\"button\" data-print")
        .Attr("class", kOutlined)
        .Attr("title", T(ctx, "ll.inspections.print_tip"));
    h.Markup(">").Text(T(ctx, "ll.inspections.print")).Markup("</button>");
    // Links to the blank form only when routeExists finds that address, so the page shows no link
    // that leads nowhere.
    if (routeExists(ctx, base + "/blank.pdf"))
      h.Markup("<a target=\"_blank\" rel=\"noopener\"")
          .Attr("class", kOutlined)
          .URLAttr("href", base + "/blank.pdf")
          .Attr("title", T(ctx, "ll.inspections.blank_pdf_tip"))
          .Markup(">")
          .Text(T(ctx, "ll.inspections.blank_pdf"))
          .Markup("</a>");
    h.Markup("</div></div>");

    // Tested first so that an inspection without notes shows no empty card with a lone heading.
    if (!d.Notes.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-4\"><h2 class=\"mb-1 font-semibold text-gray-900\">")
            .Text(T(ctx, "ll.inspections.overall_notes"));
        h.Markup("</h2><p class=\"whitespace-pre-line text-sm text-gray-700\">").Text(d.Notes).Markup("</p></div>");
      });
    }
    if (!d.Items.empty()) {
      h.Markup("<div class=\"grid grid-cols-1 gap-4 md:grid-cols-2\">");
      // The status decides for all the cards at once whether they can be edited.
      for (const auto& it : d.Items) itemCard(h, ctx, d, it, scheduled);
      h.Markup("</div>");
    }
    // The form for another room follows the grid and stays outside the cards, each of which is a
    // form of its own while scheduled. It is multipart for the same reason as theirs.
    if (scheduled) {
      h.Markup(
          "<div class=\"rounded-lg border border-gray-200 bg-white p-4 print:hidden\"><h2 class=\"mb-3 font-semibold "
          "text-gray-900\">");
      h.Text(T(ctx, "ll.inspections.add_room")).Markup("</h2>");
      h.Markup(
           "<form method=\"POST\" enctype=\"multipart/form-data\" data-add-item-form class=\"grid grid-cols-1 gap-3 sm:grid-cols-2\"")
          .URLAttr("action", base + "/items")
          .Markup(">");
      CSRFField(h, ctx);
      FormGroup(h, "add-room", T(ctx, "ll.inspections.label_room"), [&](Html& h) {
        h.Markup("<select id=\"add-room\" name=\"room\" required").Attr("class", kInput).Markup("><option value=\"\">");
        h.Text(T(ctx, "ll.inspections.select_room")).Markup("</option>");
        // Offers the model's rooms with translated labels but sends the raw key, which roomLabel
        // turns into a label again when the card is drawn.
        for (auto r : model::kInspectionRooms)
          h.Markup("<option").Attr("value", r).Markup(">").Text(roomLabel(ctx, r)).Markup("</option>");
        h.Markup("</select>");
      });
      FormGroup(h, "add-condition", T(ctx, "ll.inspections.label_condition"), [&](Html& h) {
        h.Markup("<select id=\"add-condition\" name=\"condition\"").Attr("class", kInput).Markup(">");
        // Starts on "good", so a room added without touching this select is stored as good and not
        // left without a condition.
        conditionOptions(h, ctx, "good");
        h.Markup("</select>");
      });
      FormGroup(h, "add-notes", T(ctx, "ll.inspections.label_item_notes"), [&](Html& h) {
        h.Markup("<input type=\"text\" id=\"add-notes\" name=\"notes\"")
            .Attr("placeholder", T(ctx, "ll.inspections.placeholder_item_notes"))
            .Attr("class", kInput)
            .Markup(">");
      });
      FormGroup(h, "add-photo", T(ctx, "ll.inspections.photo_optional"), [&](Html& h) {
        h.Markup(
            "<input type=\"file\" id=\"add-photo\" name=\"photo\" accept=\"image/*\" capture=\"environment\" "
            "data-add-photo class=\"block w-full text-sm\">");
      });
      h.Markup(
          "<div class=\"sm:col-span-2\"><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm "
          "font-medium text-white hover:bg-indigo-700\">");
      h.Text(T(ctx, "ll.inspections.add_item")).Markup("</button></div></form></div>");
    }
    // The second way to complete stands below the cards, where the work ends, and appears only
    // once there is a room. The button in the header is there even with no rooms. Both post to the
    // same address and carry data-complete-form, so a change to the completion has to cover the
    // two of them.
    if (scheduled && !d.Items.empty()) {
      h.Markup(
          "<div id=\"upload-pending-banner\" role=\"alert\" class=\"hidden rounded-lg border border-amber-300 "
          "bg-amber-50 p-4 text-sm text-amber-900 print:hidden\"><p class=\"font-semibold\">");
      // The banner starts hidden with a count of 0. The number has a span to itself, so it can be
      // replaced without touching the translated words around it.
      h.Text(T(ctx, "ll.inspections.upload_pending_title"))
          .Markup("</p><p><span id=\"upload-pending-count\">0</span> ");
      h.Text(T(ctx, "ll.inspections.upload_pending_count_suffix")).Markup("</p><p>");
      h.Text(T(ctx, "ll.inspections.upload_pending_hint")).Markup("</p></div>");
      h.Markup("<form id=\"inspection-complete-form\" method=\"POST\" data-complete-form class=\"print:hidden\"")
          .URLAttr("action", base + "/complete")
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\"")
          .Attr("class", kGreenBtn)
          .Markup(">")
          .Text(T(ctx, "ll.inspections.mark_complete"));
      h.Markup("</button><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "ll.inspections.mark_complete_tip"));
      h.Markup("</p></form>");
    }
    // Translated texts for the states that arise only in the browser. T runs on the server, so the
    // static script can read them only from the page. The element is hidden and written in both
    // stages, also when nothing can be edited.
    h.Markup("<span id=\"inspection-texts\" class=\"hidden\"")
        .Attr("data-saving", T(ctx, "ll.inspections.saving"))
        .Attr("data-saved", T(ctx, "ll.inspections.saved"))
        .Attr("data-not-saved", T(ctx, "ll.inspections.not_saved"))
        .Attr("data-retry", T(ctx, "ll.inspections.save_retry"))
        .Attr("data-offline", T(ctx, "ll.inspections.save_offline"))
        .Attr("data-guard", T(ctx, "ll.inspections.complete_guard"))
        .Markup("></span></div>");
    pageScript(h);
  });
}

// ---- tenancy tab ----

void TenancyInspectionsPage(Html& h, const http::RequestContext& ctx, const TenancyInspectionsData& d) {
  // The menu highlights tenancies here although the rows are inspections, because the page is a
  // tab inside one tenancy. Header and tab bar come from the tenancy templates; the two wrapper
  // divs opened around them are closed just before the script.
  App(h, ctx, {.title = T(ctx, "ll.inspections.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div id=\"tenancy-detail\"><div class=\"tenancy-detail-header\">");
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
    h.Markup(" ");
    TenancyTabBar(h, ctx, d.TenancyID, "inspections", d.Fixed);
    h.Markup("</div><div class=\"tenancy-detail-content space-y-4\">");
    // Hidden from view but read by screen readers, which would otherwise find no heading for this
    // tab's own content.
    h.Markup("<h1 class=\"sr-only\">").Text(T(ctx, "ll.inspections.title")).Markup("</h1>");
    h.Markup("<div class=\"flex justify-end gap-2 print:hidden\">");
    const std::string cmp = "/app/tenancies/" + d.TenancyID + "/inspection-comparison";
    // The same address is used for the test and for the link, so the two can't drift apart.
    if (routeExists(ctx, cmp))
      h.Markup("<a")
          .Attr("class", kOutlined)
          .URLAttr("href", cmp)
          .Markup(">")
          .Text(T(ctx, "ll.inspcmp.title"))
          .Markup("</a>");
    // The query parameter hands the tenancy to the new form, which then leads back to this tab.
    BtnPrimary(h, "/app/inspections/new?tenancy_id=" + d.TenancyID, T(ctx, "ll.inspections.add_inspection"));
    h.Markup("</div>");
    Card(h, [&](Html& h) {
      // No paging here, so empty rows always mean that the tenancy has no inspections. As in the
      // list, the return ends only the card.
      if (d.Rows.empty()) {
        EmptyStateWithGuide(h, ctx, T(ctx, "ll.inspections.empty_tenancy"), GuideInspections());
        return;
      }
      // The property column is left out, since all the rows belong to the one address already
      // named in the header.
      inspectionTable(h, ctx, d.Rows, false);
    });
    h.Markup("</div></div>");
    pageScript(h);
  });
}

// ---- the tenant's link ----

void InspectionLinkExpiredPage(Html& h, const http::RequestContext& ctx) {
  // Uses Base and not App, so a visitor without an account gets a bare page with no menu. It takes
  // no inspection data, so nothing about the inspection is shown once the link no longer works.
  Base(h, ctx, T(ctx, "inspect.link.expired_title"), "", [&](Html& h) {
    h.Markup(
        "<main class=\"mx-auto max-w-lg px-4 py-16\"><div class=\"rounded-lg border border-gray-200 bg-white p-8 "
        "text-center shadow-sm\"><h1 class=\"text-xl font-bold text-gray-900\">");
    h.Text(T(ctx, "inspect.link.expired_title")).Markup("</h1><p class=\"mt-3 text-sm text-gray-700\">");
    h.Text(T(ctx, "inspect.link.expired_body")).Markup("</p></div></main>");
  });
}

// The tenant's view of the same InspectionDetail, with nothing to edit but the answer at the end.
// It reads fields that the landlord's page leaves alone: ActionPath for the form's address, and
// ErrMsg and TypedComment for a form that comes back after an error.
void ApplicantInspectionViewPage(Html& h, const http::RequestContext& ctx, const InspectionDetail& d) {
  ApplicantBase(h, ctx, T(ctx, "ll.inspections.inspection_title"), [&](Html& h) {
    h.Markup("<main class=\"mx-auto max-w-4xl space-y-4 px-4 py-8\">");
    // An empty address means there is no tenancy page to return to, and the link is then left out.
    // The variable lives only inside this if statement.
    if (std::string back = tenantPortalURL(ctx); !back.empty())
      h.Markup("<a")
          .Attr("href", back)
          .Markup(" class=\"text-sm text-gray-600 hover:text-gray-900 print:hidden\">")
          .Text(T(ctx, "mytenancy.back_to_tenancy"))
          .Markup("</a>");
    // App is given the flash message as an option, but ApplicantBase is called without it, so the
    // banner has to be drawn here.
    if (!d.Flash.empty()) flashBanner(h, ctx, d.Flash);
    h.Markup(
        "<div class=\"flex flex-wrap items-start justify-between gap-3\"><div><h1 class=\"text-xl font-bold "
        "text-gray-900\">");
    h.Text(inspectionTypeLabel(ctx, d.Type) + " " + T(ctx, "ll.inspections.inspection_title")).Markup("</h1>");
    h.Markup("<p class=\"text-sm text-gray-700\">")
        .Text(d.PropertyAddress)
        .Markup("</p><p class=\"text-sm text-gray-700\">");
    h.Text(fmtDate(d.Date)).Markup("</p></div>");
    if (!d.TenantAcknowledgedAt.empty())
      h.Markup("<span")
          .Attr("class", std::string(kPill) + "bg-indigo-100 text-indigo-900")
          .Markup(">&#10004; ")
          .Text(T(ctx, "mytenancy.inspection.acknowledged_badge"))
          .Markup("</span>");
    else if (!d.SignoffRequestedAt.empty())
      h.Markup("<span")
          .Attr("class", std::string(kPill) + "bg-amber-100 text-amber-900")
          .Markup(">")
          .Text(T(ctx, "mytenancy.inspection.signoff_needed"))
          .Markup("</span>");
    h.Markup("</div>");
    if (!d.Notes.empty()) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-4\"><h2 class=\"mb-1 font-semibold text-gray-900\">")
            .Text(T(ctx, "ll.inspections.overall_notes"));
        h.Markup("</h2><p class=\"whitespace-pre-line text-sm text-gray-700\">").Text(d.Notes).Markup("</p></div>");
      });
    }
    // Says in words that no rooms were recorded, whereas the landlord's page simply leaves the
    // grid out.
    if (d.Items.empty()) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center text-sm text-gray-700\">");
      h.Text(T(ctx, "mytenancy.inspection.no_items")).Markup("</div>");
    } else {
      h.Markup("<div class=\"grid grid-cols-1 gap-4 md:grid-cols-2\">");
      for (const auto& it : d.Items) {
        // The room's label doubles as the photo's alternative text, so it is looked up once and
        // used for both.
        const std::string room = roomLabel(ctx, it.Room);
        h.Markup(
            "<div class=\"rounded-lg border border-gray-200 bg-white p-4 shadow-sm\"><div class=\"flex items-center "
            "justify-between gap-2\"><h2 class=\"font-semibold text-gray-900\">");
        h.Text(room)
            .Markup("</h2><span")
            .Attr("class", std::string(kPill) + conditionBadgeClass(it.Condition))
            .Markup(">");
        h.Text(T(ctx, "ll.inspections.condition_" + it.Condition)).Markup("</span></div>");
        if (!it.Notes.empty())
          h.Markup("<p class=\"mt-2 whitespace-pre-line text-sm text-gray-700\">").Text(it.Notes).Markup("</p>");
        if (!it.PhotoURL.empty())
          h.Markup("<a target=\"_blank\" rel=\"noopener\"")
              .URLAttr("href", it.PhotoURL)
              .Markup("><img")
              .URLAttr("src", it.PhotoURL)
              .Attr("alt", room)
              .Markup(" class=\"mt-2 h-40 w-full rounded object-cover\"></a>");
        h.Markup("</div>");
      }
      h.Markup("</div>");
    }
    // Exactly one outcome is shown, or none. An acknowledgement comes first, so a tenant who
    // answered in time still sees the answer after the window has closed. A closed window comes
    // before the request and takes the form away. With no acknowledgement, no closed window and no
    // request the page ends after the rooms.
    if (!d.TenantAcknowledgedAt.empty()) {
      h.Markup("<div class=\"rounded-lg border border-green-200 bg-green-50 p-4 text-sm text-green-900\"><p>");
      h.Text(T(ctx, "mytenancy.inspection.acknowledged_at") + " " + d.TenantAcknowledgedAt).Markup("</p>");
      if (!d.TenantComment.empty()) {
        h.Markup("<p class=\"mt-2 font-semibold\">").Text(T(ctx, "mytenancy.inspection.your_comment"));
        h.Markup("</p><p class=\"whitespace-pre-line\">").Text(d.TenantComment).Markup("</p>");
      }
      h.Markup("</div>");
    } else if (d.WindowClosed) {
      h.Markup("<div class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-800\">");
      h.Text(T(ctx, "mytenancy.inspection.window_closed")).Markup("</div>");
    } else if (!d.SignoffRequestedAt.empty()) {
      h.Markup(
          "<div class=\"rounded-lg border border-indigo-200 bg-indigo-50 p-4\"><h2 class=\"font-semibold "
          "text-indigo-900\">");
      h.Text(T(ctx, "mytenancy.inspection.acknowledge_title"))
          .Markup("</h2><p class=\"mt-1 text-sm text-indigo-900\">");
      h.Text(T(ctx, "mytenancy.inspection.acknowledge_desc")).Markup("</p>");
      // Posts to the address the caller supplies in ActionPath, because this page can't tell from
      // the inspection's ID alone under which address the tenant reached it.
      h.Markup("<form method=\"POST\" class=\"mt-3 space-y-2\"").URLAttr("action", d.ActionPath).Markup(">");
      CSRFField(h, ctx);
      // The error stands inside the form and names the field it belongs to; data-field must stay
      // equal to the textarea's name.
      if (!d.ErrMsg.empty())
        h.Markup(
             "<p role=\"alert\" data-field-error data-field=\"tenant_comment\" class=\"text-sm font-medium "
             "text-red-700\">")
            .Text(d.ErrMsg)
            .Markup("</p>");
      h.Markup("<label for=\"tenant_comment\" class=\"block text-sm font-semibold text-gray-800\">");
      h.Text(T(ctx, "mytenancy.inspection.comment_label"))
          .Markup(
              "</label><p id=\"tenant_comment_hint\" "
              "class=\"text-xs text-gray-700\">");
      h.Text(T(ctx, "mytenancy.inspection.comment_hint")).Markup("</p>");
      // After an error the typed comment is put back, so the tenant doesn't have to write it
      // again. The hint is tied to the field by its id, so a screen reader reads it along with the
      // label.
      h.Markup(
           "<textarea id=\"tenant_comment\" name=\"tenant_comment\" maxlength=\"1000\" rows=\"3\" "
           "aria-describedby=\"tenant_comment_hint\"")
          .Attr("placeholder", T(ctx, "mytenancy.inspection.comment_placeholder"))
          .Attr("class", kInput)
          .Markup(">")
          .Text(d.TypedComment)
          .Markup(
              "</textarea><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm font-medium "
              "text-white hover:bg-indigo-700\">");
      h.Text(T(ctx, "mytenancy.inspection.acknowledge_btn")).Markup("</button></form></div>");
    }
    h.Markup("</main>");
  });
}

// ---- comparison ----

std::string cmpDeltaClass(std::string_view delta) {
  // Tints a whole table row. Any other value, such as an unchanged room, gets an empty class
  // attribute and no tint.
  if (delta == "worse") return "bg-red-50";
  if (delta == "better") return "bg-green-50";
  if (delta == "incomplete") return "bg-gray-50";
  return "";
}

namespace {

// Writes one of the two condition cells of a comparison row, and closes the cell on both ways out
// so that the columns stay aligned.
void cmpSide(Html& h, const http::RequestContext& ctx, const std::string& cond, const std::string& notes, bool photo) {
  h.Markup("<td class=\"px-3 py-2 align-top\">");
  // An empty condition means the room has no entry on this side. The cell then says so and
  // returns, and notes or a photo passed along with it are not shown.
  if (cond.empty()) {
    h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "ll.inspcmp.na")).Markup("</span></td>");
    return;
  }
  h.Markup("<span").Attr("class", std::string(kPill) + conditionBadgeClass(cond)).Markup(">");
  // Falls back to the raw condition when the catalogue has no text for it, by the same comparison
  // with the key as in roomLabel. The pill's colour is taken from the raw value either way.
  const std::string key = "ll.inspections.condition_" + cond;
  const std::string label = T(ctx, key);
  h.Text(label == key ? cond : label).Markup("</span>");
  // Only a sign that a photo exists, not the picture. The camera is an emoji, so the role and the
  // label give screen readers words for it.
  if (photo)
    h.Markup(" <span role=\"img\"").Attr("aria-label", T(ctx, "ll.inspcmp.has_photo")).Markup(">&#128247;</span>");
  if (!notes.empty()) h.Markup("<div class=\"mt-1 text-xs text-gray-700\">").Text(notes).Markup("</div>");
  h.Markup("</td>");
}

}  // namespace

// Sets the move-in and move-out inspections side by side, room by room. The comparison arrives
// finished in d.Cmp; this page works out no differences and only colours and labels them. If
// either inspection is absent, a notice naming what was found replaces the table.
void InspectionComparisonPage(Html& h, const http::RequestContext& ctx, const InspectionComparisonData& d) {
  App(h, ctx, {.title = T(ctx, "ll.inspcmp.title"), .active = "tenancies"}, [&](Html& h) {
    h.Markup(
         "<div class=\"mx-auto max-w-5xl space-y-4\"><div class=\"print:hidden\"><a class=\"text-sm text-gray-600 "
         "hover:text-gray-900\"")
        .URLAttr("href", "/app/tenancies/" + d.TenancyID + "/inspections")
        .Markup(">\u2190 ")
        .Text(T(ctx, "ll.inspcmp.back"))
        .Markup("</a><h1 class=\"mt-2 text-xl font-bold text-gray-900\">")
        .Text(T(ctx, "ll.inspcmp.title"))
        .Markup("</h1><p class=\"text-sm text-gray-700\">")
        .Text(d.PropertyAddress + " - " + d.TenantNames)
        .Markup("</p></div>");
    // Describes one side as date and type, for instance a formatted date followed by the type in
    // brackets, or says that it is missing. The date is formatted only when the inspection exists.
    auto side = [&](bool has, const std::string& date, const std::string& type) {
      return has ? fmtDate(date) + " (" + inspectionTypeLabel(ctx, type) + ")" : T(ctx, "ll.inspcmp.missing");
    };
    // Both are needed. With only the move-in present, the list below shows its date and marks the
    // move-out as missing, which tells the landlord which one to add.
    if (!(d.HasMoveIn && d.HasMoveOut)) {
      h.Markup("<div class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm text-amber-900\"><p>");
      h.Text(T(ctx, "ll.inspcmp.need_two")).Markup("</p><ul class=\"mt-2 list-disc pl-5\"><li>");
      h.Text(T(ctx, "ll.inspcmp.movein") + ": " + side(d.HasMoveIn, d.MoveInDate, d.MoveInType)).Markup("</li><li>");
      h.Text(T(ctx, "ll.inspcmp.moveout") + ": " + side(d.HasMoveOut, d.MoveOutDate, d.MoveOutType))
          .Markup("</li></ul></div></div>");
      // Leaves the page's slot early. The markup just written has already closed the notice and
      // the outer wrapper, so a new element opened before this point must be closed there too. The
      // table, the print button and the script are skipped.
      return;
    }
    h.Markup("<div class=\"flex flex-wrap items-center justify-between gap-2 text-sm text-gray-800 print:hidden\"><p>");
    h.Text(T(ctx, "ll.inspcmp.movein") + ": " + fmtDate(d.MoveInDate) + " \u2192 " + T(ctx, "ll.inspcmp.moveout") +
           ": " + fmtDate(d.MoveOutDate));
    h.Markup("</p><button type=\"button\" data-print")
        .Attr("class", kOutlined)
        .Markup(">")
        .Text(T(ctx, "ll.inspcmp.print"));
    h.Markup("</button></div>");
    // The warning appears only when at least one room got worse. The number goes through TfCount,
    // so the wording can follow singular and plural: 1 room and 3 rooms may read differently.
    if (d.Cmp.WorseCount > 0)
      h.Markup("<div role=\"alert\" class=\"rounded-lg border border-red-300 bg-red-50 p-4 text-sm text-red-900\">")
          .Text(TfCount(ctx, "ll.inspcmp.worse_summary", static_cast<long>(d.Cmp.WorseCount)))
          .Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<table class=\"min-w-full divide-y divide-gray-200 text-sm\"><thead class=\"bg-gray-50\"><tr>");
      for (auto k : {"ll.inspcmp.room", "ll.inspcmp.movein", "ll.inspcmp.moveout", "ll.inspcmp.change"})
        h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left font-semibold text-gray-700\">")
            .Text(T(ctx, k))
            .Markup("</th>");
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      for (const auto& r : d.Cmp.Rows) {
        // The raw delta is used three times: for the tint, for the data attribute and for the
        // label's key. A new kind of change therefore needs a text under "ll.inspcmp.delta.", and
        // a branch in cmpDeltaClass if it is to be tinted.
        h.Markup("<tr")
            .Attr("class", cmpDeltaClass(r.Delta))
            .Attr("data-delta", r.Delta)
            .Markup(
                "><td class=\"px-3 py-2 "
                "align-top font-medium\">");
        h.Text(roomLabel(ctx, r.Room)).Markup("</td>");
        // Move-in first, then move-out, to match the headings above. The two calls take the same
        // types, so swapping them would compile and silently reverse the comparison.
        cmpSide(h, ctx, r.MoveInCond, r.MoveInNotes, r.MoveInPhoto);
        cmpSide(h, ctx, r.MoveOutCond, r.MoveOutNotes, r.MoveOutPhoto);
        h.Markup("<td class=\"px-3 py-2 align-top\">").Text(T(ctx, "ll.inspcmp.delta." + r.Delta)).Markup("</td></tr>");
      }
      h.Markup("</tbody></table>");
    });
    h.Markup("<p class=\"text-xs text-gray-700\">").Text(T(ctx, "ll.inspcmp.footer")).Markup("</p></div>");
    pageScript(h);
  });
}

}  // namespace html
