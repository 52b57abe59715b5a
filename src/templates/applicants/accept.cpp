/*
 * Draws the page on which an owner confirms the terms of a tenancy for an applicant, from a view
 * model the caller has filled. The page has up to two forms on one address: a GET search that
 * reloads it with matching properties, and the POST that submits the terms. The search and the
 * property list appear only when ChooseProperty is set; otherwise the property is fixed and shown
 * as text. Values typed before a refused post come back through the same fields of the view model,
 * with the reason in Err.
 */
#include "templates/applicants/accept.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

void ApplicantAcceptPage(Html& h, const http::RequestContext& ctx, const ApplicantAcceptVM& vm) {
  App(h, ctx, AppArgs{T(ctx, "accept.title"), "applicants", ""}, [&](Html& h) {
    PageHeader(h, T(ctx, "accept.title"), [&](Html& h) {
      h.Markup("<a class=\"text-sm text-gray-600 hover:underline\"")
          .Attr("href", "/app/applicants/" + vm.ShareID)
          .Markup(">&larr; ")
          .Text(T(ctx, "view.back_to_applicants"))
          .Markup("</a>");
    });
    // Shared by the search box, both selects and the inputs that field writes, so they keep one
    // look.
    const char* input = "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm";
    // With ChooseProperty set, the property line points to the list further down instead of naming
    // an address, since none is settled yet.
    h.Markup("<div class=\"max-w-xl rounded-lg bg-white p-4 shadow-sm space-y-4\"><p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "accept.intro"))
        .Markup("</p><p class=\"text-sm\"><strong>")
        .Text(T(ctx, "accept.tenant"))
        .Markup(":</strong> ")
        .Text(vm.TenantName + " (" + vm.TenantEmail + ")")
        .Markup("</p><p class=\"text-sm\"><strong>")
        .Text(T(ctx, "accept.property"))
        .Markup(":</strong> ")
        .Text(vm.ChooseProperty ? T(ctx, "accept.property_below") : vm.PropertyAddress)
        .Markup("</p>");
    if (!vm.Err.empty())
      h.Markup("<div role=\"alert\" class=\"rounded-md bg-red-50 p-3 text-sm text-red-800\">")
          .Text(vm.Err)
          .Markup("</div>");
    // One path serves both forms; the method tells a search from a submission.
    const std::string action = "/app/applicants/" + vm.ShareID + "/accept";
    if (vm.ChooseProperty) {
      // The search: a form of its own (the terms' form posts), answered by this page.
      h.Markup("<form method=\"GET\" role=\"search\" class=\"space-y-1\"").Attr("action", action).Markup(">");
      // A GET form sends just its own fields, so the application must travel as a hidden one or
      // the reloaded page would lose it. Terms typed in the other form are not carried along by a
      // search.
      if (!vm.ApplicationID.empty())
        h.Markup("<input type=\"hidden\" name=\"application_id\"").Attr("value", vm.ApplicationID).Markup(">");
      h.Markup("<label for=\"property_search\" class=\"block text-sm font-medium text-gray-700\">")
          .Text(T(ctx, "accept.search_label"))
          .Markup(
              "</label><div class=\"flex gap-2\"><input type=\"search\" "
              "id=\"property_search\" name=\"q\" maxlength=\"100\"")
          .Attr("value", vm.Search)
          .Attr("class", input)
          .Markup(
              "><button type=\"submit\" class=\"mt-1 rounded-md border "
              "border-gray-300 px-3 py-2 text-sm font-medium text-gray-800 hover:bg-gray-50\">")
          .Text(T(ctx, "accept.search_submit"))
          .Markup("</button></div></form>");
    }
    h.Markup("<form method=\"POST\" class=\"space-y-3\"").Attr("action", action).Markup(">");
    CSRFField(h, ctx);
    // Sent even when empty, as for a profile shared without an application; the search form leaves
    // the field out in that case.
    h.Markup("<input type=\"hidden\" name=\"application_id\"").Attr("value", vm.ApplicationID).Markup(">");
    // Writes one labelled input, with id doubling as the field's name and the label's target.
    // decimal asks phones for a number keypad while the type stays text, so the browser does not
    // check that an amount is a number.
    auto field = [&](const char* id, const char* key, const char* type, const std::string& value, bool required,
                     bool decimal) {
      h.Markup("<div><label class=\"block text-sm font-medium text-gray-700\"")
          .Attr("for", id)
          .Markup(">")
          .Text(T(ctx, key))
          .Markup("</label><input")
          .Attr("type", type)
          .Attr("id", id)
          .Attr("name", id)
          .Attr("value", value)
          .Attr("class", input);
      if (required) h.Markup(" required");
      if (decimal) h.Markup(" inputmode=\"decimal\"");
      h.Markup("></div>");
    };
    // The blank first option together with required makes the browser insist on a choice. It stays
    // selected when PropertyID is empty or names a property outside the current list, for instance
    // after a search that does not find it.
    if (vm.ChooseProperty) {
      h.Markup("<div><label for=\"property_id\" class=\"block text-sm font-medium text-gray-700\">")
          .Text(T(ctx, "accept.choose_property"))
          .Markup(
              "</label><select id=\"property_id\" name=\"property_id\" required "
              "aria-describedby=\"property_id-hint\"")
          .Attr("class", input)
          .Markup("><option value=\"\"></option>");
      for (const auto& o : vm.Properties)
        h.Markup("<option")
            .Attr("value", o.ID)
            .Markup(o.ID == vm.PropertyID ? " selected>" : ">")
            .Text(o.Address + " (" + T(ctx, o.Vacant ? "accept.property_vacant" : "accept.property_let") + ")")
            .Markup("</option>");
      h.Markup("</select><p id=\"property_id-hint\" class=\"mt-1 text-xs text-gray-600\">");
      // Without a search the hint explains the list. With one it offers a way back to the full
      // list that keeps the application, preceded by a no-match note when nothing was found.
      if (vm.Search.empty()) {
        h.Text(T(ctx, "accept.listed_hint"));
      } else {
        if (vm.Properties.empty()) h.Text(T(ctx, "accept.no_match")).Markup(" ");
        h.Markup("<a class=\"underline\"")
            .Attr("href", action + (vm.ApplicationID.empty() ? "" : "?application_id=" + vm.ApplicationID))
            .Markup(">")
            .Text(T(ctx, "accept.clear_search"))
            .Markup("</a>");
      }
      h.Markup("</p></div>");
    }
    field("start_date", "accept.start_date", "date", vm.StartDate, true, false);
    field("weekly_rent", "accept.weekly_rent", "text", vm.WeeklyRent, false, true);
    field("bond_amount", "accept.bond", "text", vm.BondAmount, false, true);
    // Any type other than "fixed", the empty one included, preselects periodic, so exactly one
    // option is marked.
    h.Markup("<div><label for=\"tenancy_type\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "accept.type"))
        .Markup("</label><select id=\"tenancy_type\" name=\"tenancy_type\"")
        .Attr("class", input)
        .Markup("><option value=\"periodic\"")
        .Markup(vm.TenancyType == "fixed" ? "" : " selected")
        .Markup(">")
        .Text(T(ctx, "accept.periodic"))
        .Markup("</option><option value=\"fixed\"")
        .Markup(vm.TenancyType == "fixed" ? " selected" : "")
        .Markup(">")
        .Text(T(ctx, "accept.fixed"))
        .Markup("</option></select></div>");
    // Not required by the browser whichever type is chosen, because the select above does not
    // change this field.
    field("end_date", "accept.end_date_optional", "date", vm.EndDate, false, false);
    h.Markup("<p class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "accept.note"))
        .Markup(
            "</p><button type=\"submit\" class=\"rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "accept.submit"))
        .Markup("</button></form></div>");
  });
}

}  // namespace html
