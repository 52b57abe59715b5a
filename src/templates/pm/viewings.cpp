// The viewing diary's pages; every value escaped, confirmations through the house actions script.
#include "templates/pm/viewings.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the viewing diary's HTML into the Html object passed in, reading plain data structs and
// keeping no state between calls. The three page functions hand App a lambda for the page body;
// smaller helpers write tables, status buttons and badges into the same stream. Output is strictly
// in call order: a start tag is often left open by one Markup call, given attributes by Attr or
// URLAttr, and closed by a later Markup(">"). Text goes through Text, attribute values through
// Attr or URLAttr, and fixed tags through Markup. Changes are posted by plain forms, with
// CSRFField written inside the form element.
constexpr std::string_view kPill = "inline-flex items-center px-2 py-0.5 rounded-full text-xs font-medium ";

// Draws one group's rows as a table in a card. It writes no message for an empty list, so group
// calls it only when there are rows.
void table(Html& h, const http::RequestContext& ctx, const std::vector<ViewingRow>& rows) {
  Card(h, [&](Html& h) {
    // The wrapper scrolls sideways when the table is too wide, and tabindex="0" lets a keyboard
    // user focus it and scroll it too.
    h.Markup(
        "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"w-full text-sm\"><thead class=\"bg-gray-50 text-left text-gray-700\"><tr>");
    h.Markup("<th class=\"px-4 py-2\">").Text(T(ctx, "pm.viewings.col_when")).Markup("</th>");
    h.Markup("<th class=\"px-4 py-2\">").Text(T(ctx, "pm.viewings.col_property")).Markup("</th>");
    // The contact and type columns are hidden on narrow screens. Header and body cells must carry
    // the same "hidden ... table-cell" classes: if only one of them changed, the cells would slide
    // under the wrong headings.
    h.Markup("<th class=\"hidden px-4 py-2 sm:table-cell\">").Text(T(ctx, "pm.viewings.col_contact")).Markup("</th>");
    h.Markup("<th class=\"hidden px-4 py-2 md:table-cell\">").Text(T(ctx, "pm.viewings.col_type")).Markup("</th>");
    h.Markup("<th class=\"px-4 py-2\">").Text(T(ctx, "pm.viewings.col_status")).Markup("</th>");
    // The link column has a heading for screen readers only; sighted users see an empty header
    // cell.
    h.Markup("<th class=\"px-4 py-2\"><span class=\"sr-only\">")
        .Text(T(ctx, "pm.viewings.view"))
        .Markup("</span></th></tr></thead>");
    h.Markup("<tbody class=\"divide-y divide-gray-100\">");
    for (const auto& r : rows) {
      h.Markup("<tr class=\"hover:bg-gray-50\"><td class=\"whitespace-nowrap px-4 py-2\">")
          .Text(r.When)
          .Markup("</td>");
      h.Markup("<td class=\"px-4 py-2\">")
          .Text(r.PropertyAddress)
          .Markup("</td><td class=\"hidden px-4 py-2 sm:table-cell\">");
      // A viewing without a contact name gets a grey dash, so the cell is not left blank.
      if (r.ContactName.empty()) h.Markup("<span class=\"text-gray-500\">-</span>");
      else h.Text(r.ContactName);
      h.Markup("</td><td class=\"hidden px-4 py-2 md:table-cell\">");
      viewingTypeBadge(h, ctx, r.ViewingType);
      h.Markup("</td><td class=\"px-4 py-2\">");
      viewingStatusBadge(h, ctx, r.Status);
      // The tag stays open here because URLAttr has to add the href before the ">" is written.
      h.Markup("</td><td class=\"px-4 py-2 text-right\"><a class=\"text-indigo-700 underline\"");
      h.URLAttr("href", "/app/pm/viewings/" + r.ID)
          .Markup(">")
          .Text(T(ctx, "pm.viewings.view"))
          .Markup("</a></td></tr>");
    }
    h.Markup("</tbody></table></div>");
  });
}

// Writes a heading with the row count and then the rows. With two rows and a key whose text is
// "Upcoming" the heading reads "Upcoming (2)". An empty group keeps its heading, with "(0)", and a
// short line in place of the table.
void group(Html& h, const http::RequestContext& ctx, std::string_view key, const std::vector<ViewingRow>& rows) {
  h.Markup("<h2 class=\"mt-6 mb-2 text-lg font-semibold text-gray-900\">");
  h.Text(T(ctx, key) + " (" + std::to_string(rows.size()) + ")").Markup("</h2>");
  if (rows.empty()) h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "pm.viewings.empty")).Markup("</p>");
  else table(h, ctx, rows);
}

// One status change as a form of its own: the target status is part of the path and the body
// carries only the CSRF field. For id "v1" and status "confirmed" it posts to
// /app/pm/viewings/v1/status/confirmed. The label and question must arrive already translated,
// while status is the raw value.
void actionBtn(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view status,
               std::string_view label, std::string_view question, std::string_view color) {
  // Red is the fallback, so "red" and an unknown colour name give the same button. The full class
  // names are spelled out in each branch, not pieced together from the colour.
  std::string cls = color == "indigo"  ? "bg-indigo-600 hover:bg-indigo-700"
                    : color == "green" ? "bg-green-700 hover:bg-green-800"
                    : color == "amber" ? "bg-amber-700 hover:bg-amber-800"
                                       : "bg-red-600 hover:bg-red-700";
  h.Markup("<form method=\"post\"")
      .URLAttr("action", "/app/pm/viewings/" + std::string(id) + "/status/" + std::string(status));
  // The question travels in data-confirm, the attribute that the delete form on the detail page
  // uses as well. It has to be added before the form tag is closed.
  h.Attr("data-confirm", question).Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"")
      .Attr("class", "w-full rounded-lg px-3 py-2 text-sm font-medium text-white " + cls);
  h.Markup(">").Text(label).Markup("</button></form>");
}

}  // namespace

// Maps a stored status to a coloured, translated pill. Both the list and the detail page use it,
// so a new status needs one more line here to get its own text and colour.
void viewingStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view status) {
  // The defaults serve an unknown status: its raw value is shown on grey, so it stays visible
  // instead of giving an empty pill.
  std::string cls = "bg-gray-100 text-gray-700", text(status);
  // The comma joins both assignments into one statement, so the if governs the colour and the text
  // together. Splitting it into two statements without braces would make the second one
  // unconditional.
  if (status == "scheduled") cls = "bg-blue-100 text-blue-800", text = T(ctx, "pm.viewings.status_scheduled");
  if (status == "confirmed") cls = "bg-indigo-100 text-indigo-800", text = T(ctx, "pm.viewings.status_confirmed");
  if (status == "completed") cls = "bg-green-100 text-green-800", text = T(ctx, "pm.viewings.status_completed");
  if (status == "no_show") cls = "bg-amber-100 text-amber-800", text = T(ctx, "pm.viewings.status_no_show");
  // Only the text is replaced; a cancelled viewing keeps the default grey.
  if (status == "cancelled") text = T(ctx, "pm.viewings.status_cancelled");
  // kPill ends in a space, which keeps its last class apart from the first colour class when the
  // two are joined.
  h.Markup("<span").Attr("class", std::string(kPill) + cls).Markup(">").Text(text).Markup("</span>");
}

// There are two looks only: "open_home" gets the purple pill, and any other value, the empty one
// included, is shown as a private viewing.
void viewingTypeBadge(Html& h, const http::RequestContext& ctx, std::string_view type) {
  const bool open = type == "open_home";
  h.Markup("<span").Attr("class",
                         std::string(kPill) + (open ? "bg-purple-100 text-purple-800" : "bg-gray-100 text-gray-700"));
  h.Markup(">").Text(T(ctx, open ? "pm.viewings.type_open_home" : "pm.viewings.type_private")).Markup("</span>");
}

// The list page has two empty states. Any decides between one large card with a link to the form
// and the two groups, and a group can still be empty on its own.
void PMViewingsList(Html& h, const http::RequestContext& ctx, const ViewingsListData& d) {
  App(h, ctx, {.title = T(ctx, "pm.viewings.title"), .active = "pm-viewings"}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.viewings.title"),
               [&](Html& h) { BtnPrimary(h, "/app/pm/viewings/new", T(ctx, "pm.viewings.new")); });
    // Any is a flag of its own and is not worked out from the two vectors here. The caller has to
    // set it, because it defaults to false and the rows would then not be drawn.
    if (!d.Any) {
      Card(h, [&](Html& h) {
        h.Markup("<div class=\"p-8 text-center\"><p class=\"font-medium text-gray-900\">")
            .Text(T(ctx, "pm.viewings.empty"));
        h.Markup("</p><p class=\"mt-1 text-sm text-gray-700\">")
            .Text(T(ctx, "pm.viewings.empty_desc"))
            .Markup("</p><div class=\"mt-4\">");
        BtnPrimary(h, "/app/pm/viewings/new", T(ctx, "pm.viewings.new"));
        h.Markup("</div></div>");
      });
      // Leaves only the body lambda; control goes back to App. Without the return both groups
      // would follow the card, each with its own empty line.
      return;
    }
    group(h, ctx, "pm.viewings.tab_upcoming", d.Upcoming);
    group(h, ctx, "pm.viewings.tab_past", d.Past);
  });
}

// Draws the new-viewing form. The same function serves the first visit and the redraw after a
// refusal: the values in d are written back into the fields, so a refused post does not cost the
// user what was typed.
void PMViewingForm(Html& h, const http::RequestContext& ctx, const ViewingFormData& d) {
  App(h, ctx, {.title = T(ctx, "pm.viewings.new_title"), .active = "pm-viewings"}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.viewings.new_title"));
    h.Markup("<div class=\"max-w-2xl\">");
    // The error is finished text, not a translation key, and is printed as it comes. An empty one
    // draws no box.
    if (!d.Error.empty())
      h.Markup("<div role=\"alert\" class=\"mb-4 rounded-lg bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<form method=\"post\" action=\"/app/pm/viewings/new\" class=\"space-y-4 p-6\">");
      CSRFField(h, ctx);
      // The class list shared by the form's plain selects, inputs and textarea, so they keep the
      // same look.
      constexpr std::string_view field = "mt-1 w-full rounded-lg border border-gray-300 p-2";
      // Both branches use the id "v-property" and the field name "property_id", so the post has
      // the same shape whichever control was drawn. The picker starts from Chosen, the select from
      // Selected.
      if (d.PropertySearch) {
        const std::string label = T(ctx, "pm.viewings.field_property") + " *";
        SingleSearchPicker(h, ctx,
                           {.inputID = "v-property",
                            .field = "property_id",
                            .searchURL = "/app/pm/viewings/properties",
                            .label = label},
                           kPropertyPickerTexts, d.Chosen);
      } else {
        h.Markup("<div><label for=\"v-property\" class=\"block text-sm font-medium\">")
            .Text(T(ctx, "pm.viewings.field_property") + " *");
        // The first option has an empty value. Together with required, this makes the browser hold
        // the form back until a property is picked, instead of quietly sending the first address.
        h.Markup("</label><select id=\"v-property\" name=\"property_id\" required")
            .Attr("class", field)
            .Markup("><option value=\"\"></option>");
        for (const auto& o : d.Properties) {
          h.Markup("<option").Attr("value", o.ID);
          // Compares IDs, not addresses. When Selected matches no option, none is marked and the
          // browser falls back to the blank first one.
          if (o.ID == d.Selected) h.Markup(" selected");
          h.Markup(">").Text(o.Address).Markup("</option>");
        }
        h.Markup("</select></div>");
      }
      h.Markup("<div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
      h.Markup("<div><label for=\"v-type\" class=\"block text-sm font-medium\">")
          .Text(T(ctx, "pm.viewings.field_type"));
      // Private is listed first and never marked, since a browser selects the first option when no
      // other is. Only "open_home" therefore needs a check.
      h.Markup("</label><select id=\"v-type\" name=\"viewing_type\"")
          .Attr("class", field)
          .Markup("><option value=\"private\">");
      h.Text(T(ctx, "pm.viewings.type_private")).Markup("</option><option value=\"open_home\"");
      if (d.Type == "open_home") h.Markup(" selected");
      h.Markup(">").Text(T(ctx, "pm.viewings.type_open_home"));
      h.Markup("</option></select></div><div><label for=\"v-duration\" class=\"block text-sm font-medium\">");
      // The step counts from min, so the browser accepts 15, 30, 45 and so on up to 180: 45
      // passes, 40 does not. These limits act in the browser only.
      h.Text(T(ctx, "pm.viewings.field_duration"))
          .Markup(
              "</label><input id=\"v-duration\" name=\"duration_minutes\" type=\"number\" "
              "min=\"15\" max=\"180\" step=\"15\"");
      // Duration is a string, not a number, so an entry that was refused can be put back as it was
      // typed. A fresh form shows 30, the struct's default.
      h.Attr("value", d.Duration);
      h.Attr("class", field)
          .Markup("></div><div class=\"sm:col-span-2\"><label for=\"v-when\" class=\"block text-sm font-medium\">");
      // A datetime-local value carries no time zone. The browser shows a preset value only in the
      // form "2025-03-05T14:30"; text in another form leaves the field blank.
      h.Text(T(ctx, "pm.viewings.field_datetime") + " *")
          .Markup("</label><input id=\"v-when\" name=\"scheduled_at\" type=\"datetime-local\" required");
      h.Attr("value", d.ScheduledAt)
          .Attr("class", field)
          .Markup(
              "></div></div><hr class=\"border-gray-200\"><h2 class=\"text-xs font-semibold uppercase text-gray-700\">");
      h.Text(T(ctx, "pm.viewings.section_contact"))
          .Markup("</h2><div class=\"grid grid-cols-1 gap-4 sm:grid-cols-2\">");
      // Writes one labelled contact input. The id goes to both the label's for and the input,
      // which ties them together, and max becomes maxlength, which limits typing in the browser.
      auto input = [&](std::string_view id, std::string_view name, std::string_view type, std::string_view key, int max,
                       const std::string& value) {
        h.Markup("<div><label class=\"block text-sm font-medium\"")
            .Attr("for", id)
            .Markup(">")
            .Text(T(ctx, key))
            .Markup("</label>");
        h.Markup("<input").Attr("id", id).Attr("name", name).Attr("type", type).Attr("maxlength", std::to_string(max));
        h.Attr("value", value);
        h.Attr("class", field).Markup("></div>");
      };
      // None of the three contact fields is marked required, so a viewing can be posted without a
      // contact.
      input("v-name", "contact_name", "text", "pm.viewings.field_name", 200, d.ContactName);
      input("v-email", "contact_email", "email", "pm.viewings.field_email", 254, d.ContactEmail);
      input("v-phone", "contact_phone", "tel", "pm.viewings.field_phone", 50, d.ContactPhone);
      h.Markup("</div><div><label for=\"v-notes\" class=\"block text-sm font-medium\">")
          .Text(T(ctx, "pm.viewings.field_notes"));
      h.Markup("</label><textarea id=\"v-notes\" name=\"notes\" rows=\"3\" maxlength=\"2000\"").Attr("class", field);
      h.Markup(">").Text(d.Notes).Markup(
          "</textarea></div><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-white hover:bg-indigo-700\">");
      h.Text(T(ctx, "pm.viewings.save")).Markup("</button></form>");
    });
    h.Markup("</div>");
    // The script is needed only by the search picker, so the select version of the form goes
    // without it. It comes after the card, when the picker's markup is already in the page.
    if (d.PropertySearch) SearchPickerScript(h);
  });
}

// Draws one viewing in two columns on wide screens: facts and notes on the left, actions on the
// right. The notes, each status button and the delete button are separate forms, so pressing a
// status button does not send notes that were typed but not saved.
void PMViewingDetail(Html& h, const http::RequestContext& ctx, const ViewingDetailData& d) {
  App(h, ctx, {.title = T(ctx, "pm.viewings.detail_title"), .active = "pm-viewings"}, [&](Html& h) {
    PageHeader(h, d.PropertyAddress, [&](Html& h) {
      h.Markup("<a href=\"/app/pm/viewings\" class=\"text-sm text-indigo-700 underline\">← ")
          .Text(T(ctx, "pm.viewings.title"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"grid grid-cols-1 gap-6 lg:grid-cols-3\"><div class=\"space-y-6 lg:col-span-2\">");
    Card(h, [&](Html& h) {
      h.Markup("<dl class=\"grid grid-cols-2 gap-3 p-6 text-sm\">");
      // Writes one label and value pair. The value is a Component run between the dd tags, so a
      // row can hold plain text, a badge or a link without the helper knowing which.
      auto row = [&](std::string_view key, const Component& value) {
        h.Markup("<dt class=\"text-gray-700\">").Text(T(ctx, key)).Markup("</dt><dd>");
        value(h);
        h.Markup("</dd>");
      };
      row("pm.viewings.col_when", [&](Html& h) { h.Text(d.When); });
      row("pm.viewings.field_duration", [&](Html& h) { h.Text(std::to_string(d.DurationMinutes) + " min"); });
      row("pm.viewings.col_type", [&](Html& h) { viewingTypeBadge(h, ctx, d.ViewingType); });
      row("pm.viewings.col_status", [&](Html& h) { viewingStatusBadge(h, ctx, d.Status); });
      // The test is whether the optional holds a value, not whether the text is empty. A missing
      // contact detail leaves out the whole row, label included.
      if (d.ContactName) row("pm.viewings.field_name", [&](Html& h) { h.Text(*d.ContactName); });
      if (d.ContactEmail)
        row("pm.viewings.field_email", [&](Html& h) {
          // The address is used twice: behind "mailto:" as the link target and again as the
          // visible text.
          h.Markup("<a class=\"text-indigo-700 underline\"").URLAttr("href", "mailto:" + *d.ContactEmail).Markup(">");
          h.Text(*d.ContactEmail).Markup("</a>");
        });
      if (d.ContactPhone) row("pm.viewings.field_phone", [&](Html& h) { h.Text(*d.ContactPhone); });
      h.Markup("</dl>");
    });
    if (!d.Error.empty())
      h.Markup("<div role=\"alert\" class=\"rounded-lg bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.Error)
          .Markup("</div>");
    h.Markup("<form method=\"post\" class=\"rounded-xl border border-gray-200 bg-white p-6\"");
    h.URLAttr("action", "/app/pm/viewings/" + d.ID + "/notes").Markup(">");
    CSRFField(h, ctx);
    h.Markup("<label for=\"v-notes\" class=\"block text-sm font-medium\">").Text(T(ctx, "pm.viewings.field_notes"));
    h.Markup(
        "</label><textarea id=\"v-notes\" name=\"notes\" rows=\"4\" maxlength=\"2000\" "
        "class=\"mt-1 w-full resize-y rounded-lg border border-gray-300 p-2\">");
    h.Text(d.Notes).Markup(
        "</textarea><button type=\"submit\" class=\"mt-2 rounded-lg border border-gray-300 px-3 py-1.5 text-sm\">");
    // Two closing divisions of the page meet here: the notes form and the left column end, and the
    // narrow right column for the actions begins.
    h.Text(T(ctx, "pm.compliance.save")).Markup("</button></form></div><div class=\"space-y-3\">");
    h.Markup("<h2 class=\"text-sm font-semibold text-gray-900\">")
        .Text(T(ctx, "pm.viewings.section_actions"))
        .Markup("</h2>");
    // Builds a status button from two different words: status is the value put in the path, key
    // picks the texts. act("confirmed", "confirm", "indigo") posts to .../status/confirmed and
    // reads action_confirm for the label and action_confirm_q for the question. A new action needs
    // both texts.
    auto act = [&](std::string_view status, std::string_view key, std::string_view color) {
      actionBtn(h, ctx, d.ID, status, T(ctx, "pm.viewings.action_" + std::string(key)),
                T(ctx, "pm.viewings.action_" + std::string(key) + "_q"), color);
    };
    // Offers the next steps for the current status. Scheduled leads to confirmed or cancelled;
    // confirmed leads to completed, no_show or cancelled. With any other status no status button
    // is drawn and only delete remains.
    if (d.Status == "scheduled") {
      act("confirmed", "confirm", "indigo");
      act("cancelled", "cancel", "red");
    } else if (d.Status == "confirmed") {
      act("completed", "complete", "green");
      act("no_show", "no_show", "amber");
      act("cancelled", "cancel", "red");
    }
    // Delete stands outside the status chain, so it is offered whatever the status is. It asks for
    // confirmation through data-confirm, as the status buttons do.
    h.Markup("<form method=\"post\" class=\"border-t border-gray-200 pt-3\"")
        .URLAttr("action", "/app/pm/viewings/" + d.ID + "/delete");
    h.Attr("data-confirm", T(ctx, "pm.viewings.action_delete_q")).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"w-full rounded-lg px-3 py-2 text-sm text-red-700 hover:bg-red-50\">");
    h.Text(T(ctx, "pm.viewings.action_delete")).Markup("</button></form></div></div>");
  });
}

}  // namespace html
