// The two-factor recovery pages, in the sign-in card layout.
#include "templates/auth/totp_recovery.h"

#include "templates/auth/auth.h"
#include "templates/components.h"
#include "templates/helpers.h"

namespace html {

// Writes three pages of the two-factor recovery, each as a body handed to loginShell, which puts
// the sign-in card around it. The first names the address the link went to, the second posts the
// token and the answers to /login/2fa/recover/verify, and the third shows a message with a link
// back to the sign-in page. The functions only write output and share no state; the caller decides
// which page applies.
void TOTPRecoverySentPage(Html& h, const http::RequestContext& ctx, std::string_view email) {
  loginShell(h, ctx, "Recovery email sent", "", [&](Html& h) {
    h.Markup(
        "<div class=\"text-center\"><div class=\"mx-auto flex h-12 w-12 items-center justify-center rounded-full "
        "bg-green-100 text-2xl text-green-600\" aria-hidden=\"true\">&#9993;</div>");
    h.Markup("<p class=\"mt-4 text-sm text-gray-700\">A recovery link has been sent to <strong>").Text(email);
    h.Markup(
        "</strong>.</p><p class=\"mt-2 text-xs text-gray-500\">Check your email and click the link to verify your "
        "identity. The link expires in 30 minutes.</p></div>");
  });
}

// The token travels as a hidden field in the same form as the answers, so one POST carries both.
void TOTPRecoveryQuestionsPage(Html& h, const http::RequestContext& ctx, std::string_view token,
                               const std::vector<std::string>& labels) {
  loginShell(h, ctx, "Verify your identity", "", [&](Html& h) {
    h.Markup(
        "<p class=\"mb-4 text-sm text-gray-600\">Answer the following questions about your account to verify "
        "your identity.</p>");
    h.Markup("<form method=\"POST\" action=\"/login/2fa/recover/verify\" class=\"space-y-4\">");
    CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
    // Fields are numbered from 0 in the order of labels: two labels give q0 and q1. An answer
    // carries only its number, not its question, so whoever reads the form needs the labels in the
    // same order.
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string name = "q" + std::to_string(i);
      // The label's "for" and the input's id hold the same name, so a click on the label focuses
      // its field.
      h.Markup("<div><label").Attr("for", name).Markup(" class=\"block text-sm font-medium text-gray-700 mb-1\">");
      h.Text(labels[i]).Markup("</label><input type=\"text\"").Attr("id", name).Attr("name", name);
      h.Markup(
          " required autocomplete=\"off\" class=\"block w-full rounded-lg border border-gray-300 px-3 py-2 "
          "text-sm shadow-sm\"></div>");
    }
    h.Markup(
        "<button type=\"submit\" class=\"flex w-full justify-center rounded-lg bg-indigo-600 px-4 py-2 text-sm "
        "font-semibold text-white shadow-sm hover:bg-indigo-700\">Verify and recover access</button></form>");
    h.Markup(
        "<p class=\"mt-4 text-center text-xs text-gray-500\">Your answers are compared against your account data. "
        "Get enough correct to regain access.</p>");
  });
}

// message goes through Text, so it is meant to be a plain sentence without markup.
void TOTPRecoveryFailedPage(Html& h, const http::RequestContext& ctx, std::string_view message) {
  loginShell(h, ctx, "Recovery failed", "", [&](Html& h) {
    h.Markup(
        "<div class=\"text-center\"><div class=\"mx-auto flex h-12 w-12 items-center justify-center rounded-full "
        "bg-red-100 text-2xl text-red-600\" aria-hidden=\"true\">&#9888;</div>");
    h.Markup("<p class=\"mt-4 text-sm text-gray-700\">").Text(message).Markup("</p>");
    h.Markup(
        "<a href=\"/login\" class=\"mt-6 inline-block text-sm font-medium text-indigo-600 hover:text-indigo-800\">");
    h.Text(T(ctx, "auth.back_to_login")).Markup("</a></div>");
  });
}

}  // namespace html
