// The invitation form, mail and public pages.
#include "templates/pm/invites.h"

#include <tuple>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/search_picker.h"

namespace html {

// Builds the steps of a management invitation: the manager's form, the mail to the landlord, the
// public page where the landlord answers, and the page shown after the answer. The mail builder
// returns a subject with an HTML and a plain text body, and uses the link it is given as it
// stands. The landing page instead builds its accept and decline addresses from the invitation's
// Token. Both result pages share one helper and differ in their text keys and a flag. Nothing here
// stores or sends the invitation; the functions turn the values passed in into text.
void PMManagementInviteForm(Html& h, const http::RequestContext& ctx, const std::vector<PMInviteProperty>& properties,
                            bool search) {
  // An empty list hides the form unless search is set, because the picker looks properties up by
  // itself and doesn't need the list. Without a POST route to send to, the form is not drawn
  // either.
  if ((properties.empty() && !search) || !routeExists(ctx, "/app/pm/invite", "POST")) return;
  h.Markup(
      "<details id=\"pm-invite\" class=\"mb-6 rounded-lg border border-gray-200 bg-white p-4\"><summary class=\"cursor-pointer "
      "text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "pm.invite.form_title"))
      .Markup("</summary><form method=\"post\" action=\"/app/pm/invite\" class=\"mt-3 space-y-3\">");
  CSRFField(h, ctx);
  // One name serves as the element id, the label's target and the posted field name, so renaming
  // "ll_email" here also changes what the server receives.
  auto input = [&](std::string_view id, std::string_view label, std::string_view type, bool required) {
    h.Markup("<div><label class=\"block text-sm font-medium text-gray-700\"").Attr("for", id).Markup(">").Text(label);
    h.Markup("</label><input class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"")
        .Attr("id", id);
    h.Attr("name", id).Attr("type", type).Markup(required ? " required></div>" : "></div>");
  };
  input("ll_email", T(ctx, "pm.invite.field_email"), "email", true);
  input("ll_name", T(ctx, "pm.invite.field_name"), "text", false);
  // Both branches post the choice as property_id, so the receiver reads the same field whether it
  // came from the picker or the select.
  if (search) {
    const std::string label = T(ctx, "pm.invite.field_property");
    SingleSearchPicker(
        h, ctx,
        {.inputID = "invite_property", .field = "property_id", .searchURL = "/app/properties/search", .label = label},
        kPropertyPickerTexts, std::nullopt);
    // The picker's script goes out only in this branch; the plain select works without it.
    SearchPickerScript(h);
  } else {
    h.Markup("<div><label for=\"invite_property_id\" class=\"block text-sm font-medium text-gray-700\">")
        .Text(T(ctx, "pm.invite.field_property"));
    h.Markup(
        "</label><select id=\"invite_property_id\" name=\"property_id\" class=\"mt-1 block w-full rounded-md border border-gray-300 "
        "px-3 py-2 text-sm\">");
    for (const auto& p : properties)
      h.Markup("<option").Attr("value", p.ID).Markup(">").Text(p.Address).Markup("</option>");
    h.Markup("</select></div>");
  }
  // An unticked checkbox sends no field at all, so consent_confirmed=1 arrives only when the box
  // was ticked.
  h.Markup(
      "<div class=\"flex items-start gap-2\"><input type=\"checkbox\" id=\"consent_confirmed\" "
      "name=\"consent_confirmed\" value=\"1\" class=\"mt-1 h-4 w-4\"><label for=\"consent_confirmed\" class=\"text-sm text-gray-700\">");
  h.Text(T(ctx, "pm.invite.field_consent"))
      .Markup(
          "</label></div><button type=\"submit\" class=\"rounded-md bg-indigo-700 px-4 py-2 "
          "text-sm font-medium text-white\">");
  h.Text(T(ctx, "pm.invite.send_btn")).Markup("</button></form></details>");
}

// Says the same thing twice, as HTML and as plain text, for mail programs that show one or the
// other. A change to the wording or order of one body should be made in the other as well.
PMManagementInviteMail PMManagementInviteEmail(const http::RequestContext& ctx, std::string_view landlordName,
                                               std::string_view managerName, std::string_view address,
                                               std::string_view link) {
  PMManagementInviteMail m;
  m.Subject = T(ctx, "pm.email.invite.subject_prefix") + " " + std::string(managerName);
  // A separate buffer, so the mail never mixes with a page being drawn.
  Html h;
  // The title repeats the subject, so m.Subject has to be filled before this.
  h.Markup("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>").Text(m.Subject);
  // Styles sit on the elements themselves because many mail programs drop style sheets.
  h.Markup(
      "</title></head><body style=\"margin:0;background:#f3f4f6;font-family:Arial,sans-serif\"><div style=\"max-width:560px;"
      "margin:24px auto;background:#ffffff;border-radius:8px;padding:24px\"><p style=\"font-size:12px;text-transform:uppercase;"
      "color:#4b5563;margin:0\">");
  h.Text(T(ctx, "pm.email.invite.kicker"))
      .Markup("</p><h1 style=\"font-size:20px;color:#111827\">")
      .Text(T(ctx, "pm.email.invite.heading"));
  h.Markup("</h1>");
  // Without a name the greeting is left out whole, rather than leaving a prefix and a bare comma.
  if (!landlordName.empty())
    h.Markup("<p>").Text(T(ctx, "pm.invite.greeting_prefix") + " " + std::string(landlordName) + ",").Markup("</p>");
  h.Markup("<p><b>").Text(managerName).Markup("</b> ").Text(T(ctx, "pm.email.invite.body")).Markup("</p>");
  h.Markup("<p style=\"background:#f9fafb;border:1px solid #e5e7eb;border-radius:6px;padding:12px\">")
      .Text(address)
      .Markup("</p>");
  h.Markup("<p style=\"font-size:12px;color:#4b5563\">").Text(T(ctx, "pm.invite.fine_print")).Markup("</p><p><a");
  h.URLAttr("href", link)
      .Markup(
          " style=\"display:inline-block;background:#4338ca;color:#ffffff;padding:10px 16px;border-radius:6px;"
          "text-decoration:none\">");
  h.Text(T(ctx, "pm.email.invite.cta"))
      .Markup("</a></p><p style=\"font-size:12px\">")
      .Text(T(ctx, "pm.email.invite.or_copy"));
  // The link appears a second time as readable text, so it can be copied where the button doesn't
  // work.
  h.Markup("<br><a")
      .URLAttr("href", link)
      .Markup(">")
      .Text(link)
      .Markup("</a></p><p style=\"font-size:12px;color:#6b7280\">");
  h.Text(T(ctx, "pm.invite.expires_note") + " " + T(ctx, "pm.email.invite.ignore_note")).Markup("<br>");
  h.Text(T(ctx, "pm.invite.powered_by")).Markup("</p></div></body></html>");
  // Taken after the last piece is written; anything added to h later would be missing from the
  // mail.
  m.HTML = h.str();
  // Plain text needs no escaping: names and address go in as they are, since entities would show
  // up literally. The views are turned into std::string because + doesn't join a string and a
  // view.
  m.Text = T(ctx, "pm.email.invite.heading") + "\n\n" + std::string(managerName) + " " +
           T(ctx, "pm.email.invite.body") + "\n" + std::string(address) + "\n\n" + T(ctx, "pm.email.invite.cta") +
           ": " + std::string(link) + "\n\n" + T(ctx, "pm.invite.expires_note") + " " +
           T(ctx, "pm.email.invite.ignore_note");
  return m;
}

// Uses Base where the manager's pages use App. The landlord sees who is asking, for which address
// and what access it gives before the two buttons.
void PMManagementInvitePage(Html& h, const http::RequestContext& ctx, const PMManagementInviteData& d) {
  Base(h, ctx, T(ctx, "pm.invite.page_title"), "", [&](Html& h) {
    h.Markup(
        "<main class=\"mx-auto max-w-lg px-4 py-10\"><div class=\"rounded-lg border border-gray-200 bg-white p-6 shadow-sm\">"
        "<h1 class=\"text-xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.invite.heading")).Markup("</h1><p class=\"mt-3 text-sm text-gray-800\">");
    h.Text(T(ctx, "pm.invite.greeting_prefix") + " " + d.LLDisplay + ",")
        .Markup("</p><p class=\"mt-2 text-sm text-gray-800\"><b>");
    h.Text(d.PMCompany)
        .Markup("</b> ")
        .Text(T(ctx, "pm.invite.body"))
        .Markup(
            "</p><p class=\"mt-3 rounded-md border border-gray-200 "
            "bg-gray-50 p-3 text-sm\">");
    h.Text(d.Address).Markup(
        "</p><div class=\"mt-4 rounded-md border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900\"><p "
        "class=\"font-semibold\">");
    h.Text(T(ctx, "pm.invite.access_title"))
        .Markup("</p><p>")
        .Text(T(ctx, "pm.invite.access_disclosure"))
        .Markup("</p></div>");
    h.Markup("<p class=\"mt-3 text-xs text-gray-600\">")
        .Text(T(ctx, "pm.invite.fine_print"))
        .Markup("</p><div class=\"mt-4 flex gap-3\">");
    // std::tuple stores these literals as const char*, so both entries have the same type despite
    // their different lengths, which the braced list needs.
    for (auto [action, key, cls] :
         {std::tuple{"/accept", "pm.invite.accept_btn", "bg-indigo-700 text-white"},
          std::tuple{"/decline", "pm.invite.decline_btn", "border border-gray-300 bg-white text-gray-800"}}) {
      // The answer is carried by the path, not by a field: token "abc" gives
      // /accept-management/abc/accept or /accept-management/abc/decline. Each button therefore has
      // its own form and its own CSRF field.
      h.Markup("<form method=\"post\"").Attr("action", "/accept-management/" + d.Token + action).Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\"")
          .Attr("class", std::string("rounded-md px-4 py-2 text-sm font-medium ") + cls)
          .Markup(">");
      h.Text(T(ctx, key)).Markup("</button></form>");
    }
    h.Markup("</div><p class=\"mt-4 text-xs text-gray-600\">")
        .Text(T(ctx, "pm.invite.expires_note") + " " + T(ctx, "pm.invite.powered_by") + ".");
    h.Markup("</p></div></main>");
  });
}

namespace {
// Takes text keys, not texts, and looks them up here; the heading key fills both the page title
// and the h1. The flag picks the mark and its colours and has no effect on the wording.
void result(Html& h, const http::RequestContext& ctx, std::string_view headingKey, std::string_view bodyKey,
            bool accepted) {
  Base(h, ctx, T(ctx, headingKey), "", [&](Html& h) {
    h.Markup("<main class=\"mx-auto max-w-lg px-4 py-16 text-center\"><div");
    h.Attr("class", std::string("mx-auto flex h-12 w-12 items-center justify-center rounded-full ") +
                        (accepted ? "bg-teal-100 text-teal-800" : "bg-gray-100 text-gray-700"));
    // The mark is an HTML entity, so it must go through Markup; escaped as text it would show as
    // its code. It is hidden from screen readers because the heading already tells the outcome.
    h.Markup(" aria-hidden=\"true\">")
        .Markup(accepted ? "&#10003;" : "&#10005;")
        .Markup("</div><h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
    h.Text(T(ctx, headingKey))
        .Markup("</h1><p class=\"mt-2 text-sm text-gray-700\">")
        .Text(T(ctx, bodyKey))
        .Markup("</p></main>");
  });
}
}  // namespace

// Needs no invitation data: two keys and the flag settle the whole page.
void PMManagementInviteAcceptedPage(Html& h, const http::RequestContext& ctx) {
  result(h, ctx, "pm.invite.accepted.heading", "pm.invite.accepted.body", true);
}
void PMManagementInviteDeclinedPage(Html& h, const http::RequestContext& ctx) {
  // false gives the grey cross instead of the teal tick.
  result(h, ctx, "pm.invite.declined.heading", "pm.invite.declined.body", false);
}

}  // namespace html
