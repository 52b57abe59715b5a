// The account switcher page.
#include "templates/auth/switch_account.h"

#include "templates/auth/auth.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Builds the account switcher: a card for the user's own account, then one card for each account
// shared with them, or a short line when there are none. CurrentActingAs steers the page: empty
// puts the active badge on the own account, otherwise the badge goes to the shared account whose
// OwnerID equals it. A card without the badge carries a switch form instead. Each change is a POST
// form with its own CSRF field; drawing the page changes nothing.
std::string_view roleColour(std::string_view role) {
  if (role == "accountant") return "bg-blue-100 text-blue-800";
  if (role == "viewer") return "bg-gray-100 text-gray-700";
  if (role == "manager") return "bg-purple-100 text-purple-800";
  // Reached by any role outside the three above, which roleLabelI18n shows as raw text. The border
  // gives the white chip an edge.
  return "bg-white text-gray-900 border border-gray-200";
}

void activeBadge(Html& h, const http::RequestContext& ctx) {
  h.Markup(
       "<span class=\"inline-flex items-center rounded-full bg-green-100 px-3 py-1 text-xs font-medium "
       "text-green-800\">")
      .Text(T(ctx, "ll.switch_account.active"))
      .Markup("</span>");
}

// Writes a complete form, so it can't be placed inside another one: HTML doesn't allow nested
// forms. An empty ownerID leaves the owner_id field out, as the return to the own account names no
// account.
void switchButton(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view ownerID) {
  h.Markup("<form method=\"POST\"").Attr("action", action).Markup(">");
  CSRFField(h, ctx);
  if (!ownerID.empty()) h.Markup("<input type=\"hidden\" name=\"owner_id\"").Attr("value", ownerID).Markup(">");
  h.Markup(
       "<button type=\"submit\" class=\"rounded-lg bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white "
       "hover:bg-indigo-700\">")
      .Text(T(ctx, "ll.switch_account.switch"))
      .Markup("</button></form>");
}

}  // namespace

// Compares the exact text, case included: "viewer" gives the translated label, "Viewer" comes back
// unchanged. A new role needs a case here and in roleColour.
std::string roleLabelI18n(const http::RequestContext& ctx, std::string_view role) {
  if (role == "manager") return T(ctx, "ll.switch_account.role_manager");
  if (role == "accountant") return T(ctx, "ll.switch_account.role_accountant");
  if (role == "viewer") return T(ctx, "ll.switch_account.role_viewer");
  return std::string(role);
}

void SwitchAccountPage(Html& h, const http::RequestContext& ctx, const SwitchAccountData& d) {
  const std::string title = T(ctx, "ll.switch_account.title");
  App(h, ctx, {.title = title, .active = "switch-account", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, title);
    h.Markup("<div class=\"max-w-3xl space-y-6 p-4 sm:p-6\">");
    Card(h, [&](Html& h) {
      h.Markup(
          "<div class=\"flex items-center justify-between gap-4 p-4\"><div><p class=\"font-medium text-gray-900\">");
      h.Text(d.OwnName).Markup("</p><p class=\"text-sm text-gray-500\">").Text(d.OwnEmail).Markup("</p>");
      h.Markup("<span class=\"mt-1 inline-block rounded bg-gray-100 px-2 py-0.5 text-xs text-gray-600\">");
      h.Text(T(ctx, "ll.switch_account.your_account")).Markup("</span></div><div>");
      // When CurrentActingAs matches no shared account, this card offers the way back and no card
      // on the page has the badge.
      if (d.CurrentActingAs.empty()) activeBadge(h, ctx);
      else switchButton(h, ctx, "/app/switch-account/clear", "");
      h.Markup("</div></div>");
    });
    if (!d.SharedAccounts.empty()) {
      h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "ll.switch_account.shared_with_you"));
      h.Markup("</h2>");
      for (const auto& a : d.SharedAccounts) {
        Card(h, [&](Html& h) {
          h.Markup(
              "<div class=\"flex items-center justify-between gap-4 p-4\"><div><p class=\"font-medium text-gray-900\">");
          h.Text(a.OwnerName).Markup("</p><p class=\"text-sm text-gray-500\">").Text(a.OwnerEmail).Markup("</p>");
          // roleColour returns only fixed class lists, so its result can go into the open class
          // attribute as markup. The role itself goes through Text below.
          h.Markup("<span class=\"mt-1 inline-block rounded px-2 py-0.5 text-xs ")
              .Markup(roleColour(a.Role))
              .Markup("\">");
          h.Text(roleLabelI18n(ctx, a.Role)).Markup("</span></div><div class=\"flex items-center gap-2\">");
          if (a.OwnerID == d.CurrentActingAs) activeBadge(h, ctx);
          else switchButton(h, ctx, "/app/switch-account", a.OwnerID);
          // Leaving is a form of its own beside the switch, so it is also offered on the account
          // that is active now.
          h.Markup("<form method=\"POST\" action=\"/app/switch-account/leave\"")
              .Attr("data-confirm", T(ctx, "ll.switch_account.remove"));
          h.Markup(">");
          CSRFField(h, ctx);
          h.Markup("<input type=\"hidden\" name=\"owner_id\"").Attr("value", a.OwnerID).Markup(">");
          h.Markup(
               "<button type=\"submit\" class=\"rounded px-2 py-1 text-xs font-medium text-red-700 "
               "hover:bg-red-50\">")
              .Text(T(ctx, "ll.switch_account.leave"))
              .Markup("</button></form></div></div>");
        });
      }
    } else {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.switch_account.no_shared")).Markup("</p>");
    }
    h.Markup("</div>");
  });
}

}  // namespace html
