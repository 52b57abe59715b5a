// The pages and mail of e-mail-confirmed actions.
#include "templates/public/pending_actions.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Builds the screens around an e-mailed confirmation link, and the mail that carries the link. The
// three pages nest the same way: Base gives the frame, this helper opens a centred card, runs the
// caller's component and closes the card again, so a component may return early without leaving
// tags open. The confirm page posts back to paths made from the token, while the mail is built in
// an Html of its own and returned as a string.
void pendingActionsCard(Html& h, const Component& children) {
  h.Markup(
      "<main class=\"mx-auto max-w-lg px-4 py-16\"><div class=\"rounded-lg border border-gray-200 bg-white p-8 "
      "text-center shadow-sm\">");
  h.Render(children);
  h.Markup("</div></main>");
}

}  // namespace

// Opening the mailed link only shows this page; the action waits for the POST behind the button.
// a.titleKey serves as both page title and heading. Both lambdas capture by reference, so a must
// live until Base returns.
void VerifiedActionConfirmPage(Html& h, const http::RequestContext& ctx, const ConfirmPageArgs& a) {
  Base(h, ctx, T(ctx, a.titleKey), "", [&](Html& h) {
    pendingActionsCard(h, [&](Html& h) {
      h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">").Text(T(ctx, a.titleKey)).Markup("</h1>");
      h.Markup("<p class=\"mt-3 text-sm text-gray-700\">").Text(T(ctx, a.blurbKey)).Markup("</p><form method=\"POST\"");
      // The token becomes part of the path as it stands, with no encoding here, so it must already
      // be fit for a URL path.
      h.Attr("action", "/confirm/" + a.token).Markup(" class=\"mt-6\">");
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" class=\"w-full rounded-lg bg-indigo-600 px-4 py-2.5 text-sm font-semibold "
          "text-white hover:bg-indigo-700\">");
      // With a pmName the label becomes the "send to" wording, a space and the name; without one
      // it is the plain confirm wording.
      if (a.pmName.empty()) h.Text(T(ctx, "verify.confirm_button"));
      else h.Text(T(ctx, "verify.confirm_button_send_to")).Text(" ").Text(a.pmName);
      h.Markup("</button></form>");
      // Any other role, the empty one included, ends the card after the first form. The return
      // leaves only this lambda, so the card and the page are still closed.
      if (a.role != "landlord" && a.role != "tenant") return;
      const bool landlord = a.role == "landlord";
      h.Markup("<div class=\"mt-6 border-t border-gray-200 pt-6\"><p class=\"text-xs text-gray-600\">");
      h.Text(T(ctx, landlord ? "verify.spinup_landlord_blurb" : "verify.spinup_tenant_blurb"))
          .Markup("</p><form method=\"POST\"");
      h.Attr("action", "/confirm/" + a.token + "/spinup").Markup(" class=\"mt-3\">");
      // The account offer is a second form with its own target, so it needs its own CSRF field.
      CSRFField(h, ctx);
      h.Markup(
          "<button type=\"submit\" class=\"w-full rounded-lg border border-indigo-600 px-4 py-2.5 text-sm "
          "font-semibold text-indigo-700 hover:bg-indigo-50\">");
      h.Text(T(ctx, landlord ? "verify.spinup_landlord_button" : "verify.spinup_tenant_button"))
          .Markup("</button></form>");
      // Pressing the button is the agreement the new account records.
      h.Markup("<p class=\"mt-2 text-xs text-gray-600\">").Text(T(ctx, "verify.spinup_terms_prefix"));
      h.Markup(" <a href=\"/terms\" class=\"underline text-indigo-700\">").Text(T(ctx, "verify.spinup_terms_link"));
      h.Markup("</a> ").Text(T(ctx, "verify.spinup_terms_and"));
      h.Markup(" <a href=\"/privacy\" class=\"underline text-indigo-700\">").Text(T(ctx, "verify.spinup_privacy_link"));
      h.Markup("</a>.</p></div>");
    });
  });
}

void VerifiedActionExpiredPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "verify.expired_title"), "", [&](Html& h) {
    pendingActionsCard(h, [&](Html& h) {
      h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">").Text(T(ctx, "verify.expired_title")).Markup("</h1>");
      h.Markup("<p class=\"mt-3 text-sm text-gray-700\">").Text(T(ctx, "verify.expired_body")).Markup("</p>");
    });
  });
}

// The mailed flag decides the body, existing and role the wording. The browser title stays the
// same in each case; only the heading changes for an existing account.
void VerifiedActionSpinupSentPage(Html& h, const http::RequestContext& ctx, bool existing, std::string_view email,
                                  std::string_view role, bool mailed, std::string_view forgotURL) {
  Base(h, ctx, T(ctx, "verify.spinup_sent_title"), "", [&](Html& h) {
    pendingActionsCard(h, [&](Html& h) {
      h.Markup(
          "<div class=\"mx-auto flex h-12 w-12 items-center justify-center rounded-full bg-indigo-50\"><svg "
          "class=\"h-6 w-6 text-indigo-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
          "aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" "
          "d=\"M3 8l7.89 5.26a2 2 0 002.22 0L21 8M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v10a2 2 0 002 "
          "2z\"/></svg></div><h1 class=\"mt-4 text-xl font-bold text-gray-900\">");
      h.Text(T(ctx, existing ? "verify.spinup_sent_title_existing" : "verify.spinup_sent_title")).Markup("</h1>");
      h.Markup("<p class=\"mt-3 text-sm text-gray-700\">");
      // Without a mail there is no inbox to point to, so the page links to forgotURL and stops
      // before the address is named.
      if (!mailed) {
        h.Text(T(ctx, "verify.spinup_not_sent")).Markup(" <a").Attr("href", forgotURL);
        h.Markup(" class=\"font-medium text-indigo-700 underline\">").Text(T(ctx, "verify.spinup_not_sent_link"));
        h.Markup("</a></p>");
        return;
      }
      // existing is tested before role: an existing account with role "tenant" gets the
      // existing-account text. For a new account, each role but "tenant" falls to the landlord
      // text. The suffix below must choose by the same order, since both halves form one sentence
      // around the address.
      const std::string_view prefix = existing           ? "verify.spinup_sent_body_existing_prefix"
                                      : role == "tenant" ? "verify.spinup_sent_body_new_tenant_prefix"
                                                         : "verify.spinup_sent_body_new_landlord_prefix";
      const std::string_view suffix = existing           ? "verify.spinup_sent_body_existing_suffix"
                                      : role == "tenant" ? "verify.spinup_sent_body_new_tenant_suffix"
                                                         : "verify.spinup_sent_body_new_landlord_suffix";
      h.Text(T(ctx, prefix)).Markup(" <strong>").Text(email).Markup("</strong> ").Text(T(ctx, suffix)).Markup("</p>");
    });
  });
}

// Returns a fragment without html or body tags. Styles are inline because mail clients often drop
// style sheets. greeting and intro are finished text, not catalogue keys.
std::string PendingActionEmailHTML(const http::RequestContext& ctx, std::string_view greeting, std::string_view intro,
                                   std::string_view link, long hoursValid) {
  Html h;
  h.Markup("<div style=\"font-family:sans-serif;font-size:15px;color:#111827\"><p>").Text(greeting).Markup("</p><p>");
  h.Text(intro).Markup("</p><p><a");
  h.Attr("href", link)
      .Markup(
          " style=\"display:inline-block;padding:10px 18px;background:#4f46e5;color:#ffffff;"
          "border-radius:6px;text-decoration:none\">");
  h.Text(T(ctx, "verify.email_button")).Markup("</a></p><p style=\"color:#4b5563\">");
  h.Text(Tf(ctx, "verify.email_expires", hoursValid))
      .Markup("</p><p style=\"color:#4b5563\">")
      .Text(T(ctx, "verify.email_ignore"));
  h.Markup("</p></div>");
  return h.take();
}

}  // namespace html
