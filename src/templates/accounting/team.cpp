// The team access page and the invitation e-mail.
#include "templates/accounting/team.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/money/accounting.h"

namespace html {
namespace {

// Draws the card with the invitation form, which AccountingTeamPage puts above the rows table. The
// lambda's h hides the outer one, so the content goes into the Html that Card passes in. The form
// posts two visible fields, email and role, to /app/accounting/team/invite.
void inviteForm(Html& h, const http::RequestContext& ctx) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.accounting.invite_someone"))
        .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.accounting.invite_desc"))
        .Markup(
            "</p><form method=\"POST\" action=\"/app/accounting/team/invite\" class=\"mt-4 flex flex-wrap items-end gap-3\">");
    // This has to run while the form tag is open, so that what it writes is submitted with the
    // form. The two forms in rowsTable and the ones on the Xero tab follow the same order.
    CSRFField(h, ctx);
    // Each label's for matches its control's id. The required and type=email checks run only in
    // the browser, so the handler of the POST can't rely on them. The role sent is the option's
    // value, accountant or viewer, never the translated label, and accountant is preselected. Each
    // option tag stays open until Attr has added its title; the ">" follows as separate markup.
    h.Markup(
         "<div class=\"min-w-0 flex-1\"><label for=\"team-email\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "ll.accounting.col_email"))
        .Markup(
            "</label><input id=\"team-email\" type=\"email\" name=\"email\" required placeholder=\"accountant@example.com\" "
            "class=\"mt-1 w-full rounded-lg border border-gray-300 px-3 py-2 text-sm\"></div>"
            "<div class=\"w-40\"><label for=\"team-role\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "ll.accounting.col_role"))
        .Markup(
            "</label><select id=\"team-role\" name=\"role\" class=\"mt-1 w-full rounded-lg border border-gray-300 px-3 py-2 "
            "text-sm\"><option value=\"accountant\" selected")
        .Attr("title", T(ctx, "ll.accounting.tip_accountant"))
        .Markup(">")
        .Text(T(ctx, "ll.accounting.role_label_accountant"))
        .Markup("</option><option value=\"viewer\"")
        .Attr("title", T(ctx, "ll.accounting.tip_viewer"))
        .Markup(">")
        .Text(T(ctx, "ll.accounting.role_label_viewer"))
        .Markup(
            "</option></select></div><button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-4 py-2 text-sm "
            "font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.accounting.invite_btn"))
        .Markup("</button></form></div>");
  });
}

// Draws members and pending invitations in one table, in the order of d.Rows, without sorting. The
// caller skips it for an empty list, since the header row would be drawn regardless. tabindex="0"
// on the scrolling wrapper lets keyboard users focus and scroll a table wider than the screen.
void rowsTable(Html& h, const http::RequestContext& ctx, const AccountingTeamData& d) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-6\"><h2 class=\"text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.accounting.invitations"))
        .Markup(
            "</h2><div class=\"mt-3 overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full divide-y divide-gray-200 text-sm\" "
            "data-testid=\"team-table\"><thead><tr>");
    // These four headings fix the column order: email, role, sent, status. The row loop below must
    // write its cells in the same order.
    for (auto key :
         {"ll.accounting.col_email", "ll.accounting.col_role", "ll.accounting.col_sent", "ll.accounting.col_status"})
      h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left font-medium text-gray-700\">")
          .Text(T(ctx, key))
          .Markup("</th>");
    // The fifth heading is written apart from the loop because its text is for screen readers
    // only; the column holds just the row's button.
    h.Markup("<th scope=\"col\" class=\"px-3 py-2\"><span class=\"sr-only\">")
        .Text(T(ctx, "ll.accounting.col_action"))
        .Markup("</span></th></tr></thead><tbody class=\"divide-y divide-gray-100\">");
    for (const auto& r : d.Rows) {
      h.Markup("<tr><td class=\"px-3 py-2\">");
      if (!r.Name.empty())
        h.Markup("<span class=\"font-medium text-gray-900\">")
            .Text(r.Name)
            .Markup("</span> <span class=\"text-xs text-gray-600\">(")
            .Text(r.Email)
            .Markup(")</span>");
      else h.Text(r.Email);
      // The label's key is built from the stored role: "viewer" gives
      // ll.accounting.role_label_viewer, the key the form's option also uses. A new role therefore
      // needs a message under that prefix. The date is printed as the caller formatted it.
      h.Markup("</td><td class=\"px-3 py-2\"><span class=\"rounded bg-indigo-50 px-2 py-0.5 text-xs text-indigo-800\">")
          .Text(T(ctx, "ll.accounting.role_label_" + r.Role))
          .Markup("</span></td><td class=\"px-3 py-2 whitespace-nowrap\">")
          .Text(r.Date)
          .Markup("</td><td class=\"px-3 py-2\">");
      if (r.Accepted)
        h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
            .Text(T(ctx, "ll.accounting.accepted"))
            .Markup("</span>");
      else
        h.Markup("<span class=\"rounded-full bg-amber-100 px-2 py-0.5 text-xs font-medium text-amber-800\">")
            .Text(T(ctx, "ll.accounting.invited"))
            .Markup("</span>");
      h.Markup("</td><td class=\"px-3 py-2 text-right\">");
      // Accepted decides what r.ID refers to, so it also picks the action and the field name. A
      // member's id goes to revoke as access_id, a pending invitation's id goes to cancel as
      // invitation_id. Mixing the two would send an id of one kind to the handler of the other.
      if (r.Accepted) {
        // The question in data-confirm names the member's address, which Tf puts into the message;
        // the cancel form below uses a fixed question instead.
        h.Markup("<form method=\"POST\" action=\"/app/accounting/team/revoke\"")
            .Attr("data-confirm", Tf(ctx, "ll.accounting.revoke_confirm", r.Email))
            .Markup(">");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"access_id\"")
            .Attr("value", r.ID)
            .Markup("><button type=\"submit\" class=\"text-sm font-medium text-red-700 hover:underline\">")
            .Text(T(ctx, "ll.accounting.revoke"))
            .Markup("</button></form>");
      } else {
        h.Markup("<form method=\"POST\" action=\"/app/accounting/team/cancel\"")
            .Attr("data-confirm", T(ctx, "ll.accounting.cancel_confirm"))
            .Markup(">");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"invitation_id\"")
            .Attr("value", r.ID)
            .Markup("><button type=\"submit\" class=\"text-sm font-medium text-gray-700 hover:underline\">")
            .Text(T(ctx, "ll.accounting.cancel_invite"))
            .Markup("</button></form>");
      }
      h.Markup("</td></tr>");
    }
    // Closes the table, the scrolling wrapper and the padded box opened before the loop.
    h.Markup("</tbody></table></div></div>");
  });
}

}  // namespace

std::string aOrAn(std::string_view word) {
  // Reading word[0] of an empty view is undefined, so the empty word is answered first. After that
  // the first character alone decides: "accountant" gives "an", "viewer" gives "a".
  if (word.empty()) return "a";
  switch (word[0]) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U': return "an";
    default: return "a";
  }
}

// Builds the page inside the App layout: navigation with the team tab, invitation form, table,
// then the roles box. The box explains three roles, while the form offers only accountant and
// viewer.
void AccountingTeamPage(Html& h, const http::RequestContext& ctx, const AccountingTeamData& d) {
  App(h, ctx, {.title = T(ctx, "ll.accounting.page_team"), .active = "accounting"}, [&](Html& h) {
    accountingNav(h, ctx, "team");
    h.Markup("<div class=\"mx-auto max-w-3xl space-y-4\">");
    inviteForm(h, ctx);
    // With no members and no invitations the card is left out altogether, heading included.
    if (!d.Rows.empty()) rowsTable(h, ctx, d);
    h.Markup(
         "<div class=\"rounded-lg border border-gray-200 bg-gray-50 p-4 text-sm text-gray-700 space-y-1\">"
         "<p class=\"font-semibold\">")
        .Text(T(ctx, "ll.accounting.about_roles"))
        .Markup("</p>");
    for (auto key : {"ll.accounting.role_accountant", "ll.accounting.role_viewer", "ll.accounting.role_manager"})
      h.Markup("<p>").Text(T(ctx, key)).Markup("</p>");
    h.Markup("</div></div>");
  });
}

TeamInviteMail TeamInviteEmail(const http::RequestContext& ctx, std::string_view ownerName, std::string_view role,
                               std::string_view link, std::string_view appDomain) {
  TeamInviteMail m;
  // Owned strings are needed for joining with +, which string_view doesn't offer here.
  const std::string name(ownerName), r(role);
  // Set before the HTML is built, because the document's title repeats it.
  m.Subject = name + " " + T(ctx, "team.invite.email.subject_suffix");
  // Only "viewer" gets the viewer description; every other role value falls to the accountant's
  // text.
  const std::string desc =
      T(ctx, role == "viewer" ? "team.invite.role_desc.viewer" : "team.invite.role_desc.accountant");
  Html h;
  // Layout tables and inline styles are used because many mail clients ignore style sheets. The
  // stored role is printed untranslated, and aOrAn picks the article before it, as in "an
  // accountant" or "a viewer".
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
       "content=\"width=device-width, initial-scale=1\"><title>")
      .Text(m.Subject)
      .Markup(
          "</title></head><body style=\"margin:0;background:#f3f4f6;font-family:Arial,sans-serif;\">"
          "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\" "
          "style=\"padding:24px;\"><table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
          "style=\"max-width:560px;background:#ffffff;border-radius:8px;\"><tr><td style=\"padding:24px 24px 8px;\">"
          "<p style=\"margin:0;font-size:12px;text-transform:uppercase;letter-spacing:1px;color:#4f46e5;\">")
      .Text(T(ctx, "team.invite.email.label"))
      .Markup("</p><h1 style=\"margin:8px 0 0;font-size:22px;color:#111827;\">")
      .Text(T(ctx, "team.invite.email.heading"))
      .Markup(
          "</h1></td></tr><tr><td style=\"padding:8px 24px;font-size:15px;color:#374151;line-height:1.5;\"><p><strong>")
      .Text(name)
      .Markup("</strong> ")
      .Text(T(ctx, "team.invite.email.has_invited_you"))
      .Markup(" <strong>")
      .Text(r)
      .Markup("</strong>.</p><p>")
      .Text(T(ctx, "team.invite.email.as_prefix") + " " + aOrAn(role) + " ")
      .Markup("<strong>")
      .Text(r)
      .Markup("</strong>, ")
      .Text(T(ctx, "team.invite.email.you_will_have") + " " + desc)
      .Markup(".</p><p style=\"padding:12px 0;\"><a")
      .Attr("href", link)
      .Markup(
          " style=\"display:inline-block;background:#4f46e5;color:#ffffff;padding:12px 20px;border-radius:6px;"
          "text-decoration:none;font-weight:bold;\">")
      .Text(T(ctx, "team.invite.email.cta"))
      .Markup("</a></p></td></tr><tr><td style=\"padding:8px 24px 24px;\"><p style=\"font-size:13px;color:#6b7280;\">")
      .Text(T(ctx, "team.invite.email.expires_note"))
      .Markup("</p><p style=\"font-size:12px;color:#9ca3af;\">")
      .Text(T(ctx, "team.invite.email.footer") + " - ")
      .Markup("<a")
      .Attr("href", "https://" + std::string(appDomain))
      .Markup(" style=\"color:#9ca3af;\">")
      .Text(appDomain)
      .Markup("</a></p></td></tr></table></td></tr></table></body></html>");
  m.HTML = h.str();
  // The wording here is literal, so edits to the team.invite.email messages don't reach it. The 30
  // days are plain text as well, not derived from a setting, and must be kept in step with the
  // real lifetime by hand.
  m.Text = name + " has invited you to access their rental property data on TallowBrook as their " + r +
           ".\n\nTo accept, visit: " + std::string(link) +
           "\n\nThis invitation expires in 30 days.\n\nTallowBrook\nhttps://" + std::string(appDomain) + "\n";
  return m;
}

}  // namespace html
