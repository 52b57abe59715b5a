// The team page, the per-agent checklist and the property agents page.
#include "templates/pm/team.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Used by both teamField and the hand-written e-mail input of PMPropertyAgentsPage, so a change
// here restyles the text inputs of both pages.
constexpr std::string_view kInput =
    "block w-full rounded-md border border-gray-400 px-3 py-2 text-sm focus:border-indigo-600 focus:ring-indigo-600";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-800 mb-1";
constexpr std::string_view kTh = "px-4 py-2 text-left text-xs font-semibold uppercase tracking-wide text-gray-700";
constexpr std::string_view kCard = "rounded-lg border border-gray-200 bg-white p-4";
constexpr std::string_view kTeamBtn =
    "rounded-md bg-indigo-700 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-800";

// The text argument goes through Text and the surrounding tags through Markup. Keep that split
// throughout: Markup takes ready-made HTML, as the entities passed to it elsewhere show, so names
// and translations belong in Text.
void info(Html& h, std::string_view text) {
  h.Markup("<div class=\"rounded-md border border-blue-200 bg-blue-50 px-4 py-3 text-sm text-blue-900\">")
      .Text(text)
      .Markup("</div>");
}

void heading(Html& h, std::string_view text) {
  h.Markup("<h2 class=\"mb-3 text-base font-semibold text-gray-900\">").Text(text).Markup("</h2>");
}

// One labelled input whose id doubles as its form field name, which also ties the label to it. The
// field is marked required in every case. extra is written into the open tag straight after "
// required", so it must be literal attribute markup with its own leading space: "
// maxlength=\"200\"" gives `required maxlength="200"`, while without the space the two would run
// together.
void teamField(Html& h, std::string_view id, std::string_view label, std::string_view type, std::string_view extra) {
  h.Markup("<div><label").Attr("for", id).Attr("class", kLabel).Markup(">").Text(label).Markup("</label><input");
  h.Attr("type", type)
      .Attr("id", id)
      .Attr("name", id)
      .Attr("class", kInput)
      .Markup(" required")
      .Markup(extra)
      .Markup("></div>");
}

}  // namespace

// Renders the agent table, or a line of text when there are no agents, followed by the form that
// creates an agent. The rows lead on to PMTeamAgentAssignPage through the assign link, and the
// form there posts back to that same path.
void PMTeamPage(Html& h, const http::RequestContext& ctx, const std::vector<PMTeamAgentRow>& agents,
                std::string_view flash) {
  // The body is a lambda that captures agents and ctx by reference, so it is valid only while this
  // call runs. Its own h parameter hides the outer one; write to the inner h.
  App(h, ctx, {.title = T(ctx, "pm.team.title"), .active = "pm-team", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "pm.team.title"));
    h.Markup("<div class=\"max-w-4xl space-y-6\">");
    info(h, T(ctx, "pm.team.intro"));
    h.Markup("<section").Attr("class", kCard).Markup(" id=\"team-agents\">");
    heading(h, T(ctx, "pm.team.current_heading"));
    // An empty list replaces just the table. The section is closed after both branches and the add
    // form below still appears, so a first agent can be created from here.
    if (agents.empty()) {
      h.Markup("<p class=\"py-4 text-center text-sm text-gray-700\">").Text(T(ctx, "pm.team.empty")).Markup("</p>");
    } else {
      // tabindex="0" lets a keyboard user focus this box and scroll it sideways when the table is
      // wider than the screen.
      h.Markup(
          "<div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200\"><thead><tr>");
      // Four visible headings, then a fifth for screen readers alone. Their order must match the
      // five cells written for each agent below, so a new column needs a change in both places.
      for (auto key : {"pm.team.col_name", "pm.team.col_email", "pm.team.col_properties", "pm.team.col_status"})
        h.Markup("<th scope=\"col\"").Attr("class", kTh).Markup(">").Text(T(ctx, key)).Markup("</th>");
      h.Markup("<th scope=\"col\"><span class=\"sr-only\">")
          .Text(T(ctx, "pm.team.col_actions"))
          .Markup("</span></th></tr></thead>");
      h.Markup("<tbody class=\"divide-y divide-gray-200\">");
      for (const auto& a : agents) {
        h.Markup("<tr data-agent><td class=\"px-4 py-3 text-sm font-medium text-gray-900\">").Text(a.FullName);
        h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-800 break-all\">").Text(a.Email);
        h.Markup("</td><td class=\"px-4 py-3 text-sm text-gray-800\">")
            .Text(TfCount(ctx, "pm.team.count_properties", static_cast<long>(a.ActiveProps)));
        h.Markup("</td><td class=\"px-4 py-3\">");
        // Both branches leave their span open after the status text; the Markup that follows
        // closes it together with the cell. A third status would have to do the same.
        if (a.Locked)
          h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs font-medium text-gray-800\">")
              .Text(T(ctx, "pm.team.status_ended"));
        else
          h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
              .Text(T(ctx, "pm.team.status_active"));
        h.Markup("</span></td><td class=\"px-4 py-3 text-right text-sm whitespace-nowrap\">");
        // A locked agent gets a plain label in place of the assign link and the end form, so
        // neither action is offered for that row.
        if (a.Locked) {
          h.Markup("<span class=\"text-xs text-gray-600\">").Text(T(ctx, "pm.team.ended_label")).Markup("</span>");
        } else {
          h.Markup("<a class=\"mr-2 font-medium text-indigo-700 underline\"")
              .Attr("href", "/app/pm/team/" + a.OwnerID + "/assign")
              .Markup(">");
          // The visible link text is the same in each row, so the agent's name is added in an
          // sr-only span to tell the links apart when they are read out of context. The end button
          // does likewise.
          h.Text(T(ctx, "pm.team.assign_btn"))
              .Markup("<span class=\"sr-only\"> ")
              .Text(a.FullName)
              .Markup("</span></a>");
          // Ending is a POST form rather than a link because it changes data. The tag stays open
          // until data-confirm has been added, so attributes must be written before the closing
          // ">".
          h.Markup("<form method=\"post\" class=\"inline\"").Attr("action", "/app/pm/team/" + a.OwnerID + "/end");
          h.Attr("data-confirm", T(ctx, "pm.team.end_confirm")).Markup(">");
          // Has to sit between the form's opening and closing tags, or its field would not be
          // submitted with the form.
          CSRFField(h, ctx);
          h.Markup(
              "<button type=\"submit\" class=\"rounded-md border border-red-700 px-2 py-1 text-xs font-medium text-red-800\">");
          h.Text(T(ctx, "pm.team.end_btn"))
              .Markup("<span class=\"sr-only\"> ")
              .Text(a.FullName)
              .Markup("</span></button></form>");
        }
        h.Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    }
    h.Markup("</section><section").Attr("class", kCard).Markup(" id=\"team-add\">");
    heading(h, T(ctx, "pm.team.add_heading"));
    h.Markup("<p class=\"mb-3 text-sm text-gray-700\">").Text(T(ctx, "pm.team.add_desc")).Markup("</p>");
    h.Markup("<form method=\"post\" action=\"/app/pm/team/create\" class=\"space-y-3\">");
    CSRFField(h, ctx);
    teamField(h, "full_name", T(ctx, "pm.team.field_name"), "text", " maxlength=\"200\" autocomplete=\"off\"");
    teamField(h, "email", T(ctx, "pm.team.field_email"), "email", " maxlength=\"254\" autocomplete=\"off\"");
    // aria-describedby names the id of the hint paragraph written next; rename one and the other
    // must follow, or screen readers lose the hint.
    teamField(h, "password", T(ctx, "pm.team.field_password"), "password",
              " minlength=\"10\" maxlength=\"72\" autocomplete=\"new-password\" aria-describedby=\"password-hint\"");
    h.Markup("<p id=\"password-hint\" class=\"-mt-2 text-xs text-gray-700\">")
        .Text(T(ctx, "pm.team.field_password_hint"))
        .Markup("</p>");
    h.Markup("<button type=\"submit\"")
        .Attr("class", kTeamBtn)
        .Markup(">")
        .Text(T(ctx, "pm.team.add_btn"))
        .Markup("</button></form></section>");
    // One sentence in three pieces: prefix, link, suffix. The spaces around the link are added
    // here, so the translations need not carry them.
    h.Markup("<p class=\"rounded-md bg-gray-50 px-4 py-3 text-sm text-gray-800\">")
        .Text(T(ctx, "pm.team.assign_hint_prefix") + " ");
    h.Markup("<a href=\"/app/pm/properties\" class=\"font-medium text-indigo-700 underline\">")
        .Text(T(ctx, "pm.nav.properties"));
    h.Markup("</a> ").Text(T(ctx, "pm.team.assign_hint_suffix")).Markup("</p></div>");
  });
}

// Renders a checklist of properties for one agent, posted as a whole. The form opens before the
// three cases below and closes after them, so each case must leave its own tags balanced.
void PMTeamAgentAssignPage(Html& h, const http::RequestContext& ctx, const PMTeamAgentAssignData& d,
                           std::string_view flash) {
  App(h, ctx, {.title = T(ctx, "pm.team.assign_title"), .active = "pm-team", .flash = std::string(flash)}, [&](Html& h) {
    PageHeader(h, Tf(ctx, "pm.team.assign_heading", d.AgentName));
    const ListPageView& v = d.List;
    // Placed before the assignment form opens, because HTML does not allow one form inside
    // another.
    if (v.Searchable()) ListSearchForm(h, ctx, v, T(ctx, "pm.team.assign_search"), "assign-search");
    h.Markup("<form method=\"post\" id=\"assign-form\" class=\"max-w-2xl rounded-lg border border-gray-200 bg-white\"")
        .Attr("action", "/app/pm/team/" + d.AgentID + "/assign")
        .Markup(">");
    CSRFField(h, ctx);
    // Two kinds of empty are told apart. All at 0 means there is nothing to list, so a link to the
    // properties page is offered. With All at 40 and a search that matches none, Properties is
    // empty and the next branch says nothing was found.
    if (v.All == 0) {
      h.Markup("<div class=\"p-6 text-center\"><p class=\"mb-3 text-sm text-gray-700\">")
          .Text(T(ctx, "pm.team.assign_no_properties"));
      h.Markup("</p>");
      BtnPrimary(h, "/app/pm/properties", T(ctx, "pm.team.assign_goto_props"));
      h.Markup("</div>");
    } else if (d.Properties.empty()) {
      h.Markup("<p class=\"p-6 text-center text-sm text-gray-700\" id=\"assign-none-found\">")
          .Text(T(ctx, "pm.team.assign_none_found"))
          .Markup("</p>");
    } else {
      // The hint appears when the rows may be just part of the list: 3 pages without a search show
      // it, as does a single page with a search. One page and no search leaves it out.
      if (v.Pages > 1 || !v.Query.empty())
        h.Markup("<p class=\"px-4 pt-3 text-sm text-gray-700\" id=\"assign-page-hint\">")
            .Text(T(ctx, "pm.team.assign_page_hint"))
            .Markup("</p>");
      h.Markup("<fieldset><legend class=\"sr-only\">")
          .Text(T(ctx, "pm.team.assign_title"))
          .Markup("</legend><ul class=\"divide-y divide-gray-200\">");
      for (const auto& p : d.Properties) {
        const std::string id = "prop-" + p.PropertyID;
        // Browsers do not submit unticked checkboxes, so a hidden "shown" value is sent for each
        // row displayed. With A, B and C displayed and A and C ticked, the post holds shown=A,B,C
        // and property_id=A,C, which reveals B as unticked. Properties on other pages appear in
        // neither list, so they can be told from unticked ones. Drop this input and that
        // difference is lost.
        h.Markup("<li class=\"flex items-center gap-3 px-4 py-3\"><input type=\"hidden\" name=\"shown\"")
            .Attr("value", p.PropertyID);
        h.Markup("><input type=\"checkbox\" name=\"property_id\" class=\"h-4 w-4\"");
        h.Attr("id", id).Attr("value", p.PropertyID);
        if (p.Assigned) h.Markup(" checked");
        h.Markup("><label class=\"text-sm text-gray-900\"")
            .Attr("for", id)
            .Markup(">")
            .Text(p.Address)
            .Markup("</label></li>");
      }
      h.Markup("</ul></fieldset>");
    }
    // Passes the number of rows on this page, not the total in v.All.
    if (v.Searchable()) ListPager(h, ctx, v, d.Properties.size(), "assign-shown");
    h.Markup(
        "<div class=\"flex items-center justify-end gap-3 border-t border-gray-200 px-4 py-3\"><a href=\"/app/pm/team\" "
        "class=\"text-sm text-gray-800 underline\">");
    h.Text(T(ctx, "pm.team.assign_cancel")).Markup("</a><button type=\"submit\"").Attr("class", kTeamBtn).Markup(">");
    h.Text(T(ctx, "pm.team.assign_save")).Markup("</button></div></form>");
  });
}

// The view from the property's side: it lists the agents of one property, each with a remove form,
// and adds another by e-mail address. PMTeamAgentAssignPage works the other way round, with one
// agent and many properties.
void PMPropertyAgentsPage(Html& h, const http::RequestContext& ctx, const PMPropertyAgentsData& d,
                          std::string_view flash) {
  App(h, ctx, {.title = T(ctx, "pm.agents.title"), .active = "pm-agents", .flash = std::string(flash)}, [&](Html& h) {
    // The extra callback writes into the page header, here a link back to the property's summary
    // with the address as its text.
    PageHeader(h, T(ctx, "pm.agents.title"), [&](Html& h) {
      h.Markup("<a class=\"text-sm text-gray-800 underline\"")
          .Attr("href", "/app/properties/" + d.PropertyID + "/summary")
          .Markup(">&larr; ");
      h.Text(d.PropertyAddress).Markup("</a>");
    });
    h.Markup("<div class=\"max-w-2xl space-y-6\">");
    info(h, T(ctx, "pm.agents.intro"));
    h.Markup("<section").Attr("class", kCard).Markup(" id=\"property-agents\">");
    heading(h, T(ctx, "pm.agents.current_heading"));
    if (d.Agents.empty()) {
      h.Markup("<p class=\"py-3 text-center text-sm text-gray-700\">").Text(T(ctx, "pm.agents.empty")).Markup("</p>");
    } else {
      h.Markup("<ul class=\"divide-y divide-gray-200\">");
      for (const auto& a : d.Agents) {
        h.Markup(
            "<li class=\"flex flex-wrap items-center justify-between gap-2 py-3\" data-delegation><div><div class=\"font-semibold "
            "text-gray-900\">");
        h.Text(a.FullName)
            .Markup("</div><div class=\"text-xs text-gray-700 break-all\">")
            .Text(a.Email)
            .Markup("</div></div>");
        // AssignedAt is printed exactly as received, so whoever fills the data must format it for
        // display.
        h.Markup("<div class=\"flex items-center gap-3\"><span class=\"text-xs text-gray-700\">")
            .Text(T(ctx, "pm.agents.since") + " " + a.AssignedAt);
        // The path takes the row's ID together with the property's, whereas the team page
        // addresses an agent by OwnerID. The two are separate fields and should not be swapped.
        h.Markup("</span><form method=\"post\"")
            .Attr("action", "/app/pm/properties/" + d.PropertyID + "/agents/" + a.ID + "/remove");
        h.Attr("data-confirm", T(ctx, "pm.agents.remove_confirm")).Markup(">");
        CSRFField(h, ctx);
        h.Markup(
            "<button type=\"submit\" class=\"rounded-md border border-red-700 px-2 py-1 text-xs font-medium text-red-800\">&times; ");
        h.Text(T(ctx, "pm.agents.remove"))
            .Markup("<span class=\"sr-only\"> ")
            .Text(a.FullName)
            .Markup("</span></button></form></div></li>");
      }
      h.Markup("</ul>");
    }
    h.Markup("</section><section").Attr("class", kCard).Markup(">");
    heading(h, T(ctx, "pm.agents.add_heading"));
    h.Markup("<p class=\"mb-3 text-sm text-gray-700\">").Text(T(ctx, "pm.agents.add_desc")).Markup("</p>");
    h.Markup("<form method=\"post\" class=\"flex flex-wrap items-end gap-2\"")
        .Attr("action", "/app/pm/properties/" + d.PropertyID + "/agents");
    h.Markup(">");
    CSRFField(h, ctx);
    // Written out by hand instead of through teamField, whose wrapper has no classes; this one
    // needs flex-1 to fill the row beside the button. The label's for and the input's id must stay
    // equal.
    h.Markup("<div class=\"min-w-0 flex-1\"><label for=\"agent_email\"")
        .Attr("class", kLabel)
        .Markup(">")
        .Text(T(ctx, "pm.team.field_email"));
    h.Markup("</label><input type=\"email\" id=\"agent_email\" name=\"agent_email\" required maxlength=\"254\"")
        .Attr("class", kInput);
    // Still inside the open input tag: the placeholder has to come before the "></div>" that
    // closes it.
    h.Attr("placeholder", T(ctx, "pm.agents.email_placeholder"))
        .Markup("></div><button type=\"submit\"")
        .Attr("class", kTeamBtn)
        .Markup(">");
    h.Text(T(ctx, "pm.agents.add_btn"))
        .Markup("</button></form><p class=\"mt-3 rounded-md bg-gray-50 px-3 py-2 text-sm text-gray-800\">");
    // This form takes no name or password, so the hint links to the team page, where PMTeamPage
    // has the form that creates an agent.
    h.Text(T(ctx, "pm.agents.create_hint"))
        .Markup(" <a href=\"/app/pm/team\" class=\"font-medium text-indigo-700 underline\">");
    h.Text(T(ctx, "pm.agents.create_link")).Markup(" &rsaquo;</a></p></section></div>");
  });
}

}  // namespace html
