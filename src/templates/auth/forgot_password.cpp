// The forgotten-password pages and the reset mail's body.
#include "templates/auth/forgot_password.h"

#include "mailer/wording.h"
#include "templates/auth/auth.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the pages for requesting a password reset and for choosing a new password, and builds the
// HTML body of the reset mail. Both pages hand their content as a callback to resetShell, which
// opens the layout and the centred column, runs the callback and closes what it opened. Inside the
// callback the state or flash text decides between an outcome box and the form. The mail body does
// not use the page writer, so it escapes its own text.
constexpr std::string_view kForgotPasswordInput =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm shadow-sm focus:border-indigo-500 "
    "focus:ring-indigo-500";
constexpr std::string_view kForgotPasswordLabel = "block text-sm font-medium text-gray-700 mb-1";
constexpr std::string_view kForgotPasswordLink = "font-medium text-indigo-600 hover:text-indigo-800";

// The narrow centred column with the logo (linked to the public site where there is one) and the heading.
void resetShell(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view subtitle,
                const Component& children) {
  // The title serves twice, as the title given to the page layout and as the visible heading.
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen flex items-center justify-center py-12 px-4\"><div class=\"w-full max-w-sm\">");
    h.Markup("<div class=\"mb-6 text-center\">");
    // An empty address means there is no public site to link to, and the logo then stands alone.
    // Both checks test the same unchanged string, so the opening and closing anchor tags stay
    // paired.
    const std::string home = publicPageURL(ctx, "/");
    if (!home.empty()) h.Markup("<a").Attr("href", home).Markup(" class=\"inline-block\">");
    h.Markup("<img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"mx-auto h-12 w-auto\">");
    if (!home.empty()) h.Markup("</a>");
    h.Markup("<h1 class=\"mt-6 text-2xl font-bold text-gray-900\">").Text(title).Markup("</h1>");
    if (!subtitle.empty()) h.Markup("<p class=\"mt-2 text-sm text-gray-600\">").Text(subtitle).Markup("</p>");
    h.Markup("</div>");
    h.Render(children);
    h.Markup("</div></main>");
  });
}

void alertBox(Html& h, const http::RequestContext& ctx, std::string_view msg) {
  h.Markup("<div class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-700\" role=\"alert\">");
  // Translation comes before escaping, so a "flash." key becomes its message and any other text is
  // still written as plain text rather than markup.
  h.Text(translateFlash(ctx, msg)).Markup("</div>");
}

// Writes one labelled password input with a hidden tick inside the label. The tick's id is derived
// from the input's: "rp-pw" gives "rp-pw-tick", so renaming one renames the other, and a script
// that looks them up has to follow. The length limit of 10 here is checked by the browser alone.
void passwordField(Html& h, std::string_view id, std::string_view name, std::string_view label,
                   std::string_view tickTitle, bool autofocus) {
  h.Markup("<div><label").Attr("for", id).Markup(" class=\"").Markup(kForgotPasswordLabel).Markup("\">").Text(label);
  h.Markup(" <span")
      .Attr("id", std::string(id) + "-tick")
      .Markup(" class=\"hidden text-green-600\" aria-hidden=\"true\"");
  h.Attr("title", tickTitle).Markup(">&#10003;</span></label>");
  h.Markup("<input type=\"password\"").Attr("id", id).Attr("name", name);
  h.Markup(" required minlength=\"10\" autocomplete=\"new-password\"");
  if (autofocus) h.Markup(" autofocus");
  h.Markup(" class=\"").Markup(kForgotPasswordInput).Markup("\"></div>");
}

}  // namespace

void ForgotPasswordPage(Html& h, const http::RequestContext& ctx, ForgotState state, std::string_view flash,
                        const SafeHtml& antispam) {
  resetShell(h, ctx, T(ctx, "auth.reset_title"), T(ctx, "auth.reset_subtitle"), [&](Html& h) {
    // The early return leaves just this callback. Control goes back to resetShell, which still
    // closes the column and main element.
    if (state == ForgotState::Sent) {
      h.Markup(
          "<div class=\"rounded-lg border border-green-200 bg-green-50 p-4 text-sm text-green-800\" role=\"status\">");
      h.Markup("<p class=\"font-semibold\">").Text(T(ctx, "auth.check_email")).Markup("</p>");
      h.Markup("<p class=\"mt-1\">").Text(T(ctx, "auth.reset_sent")).Markup("</p>");
      h.Markup("<p class=\"mt-3\"><a href=\"/login\" class=\"").Markup(kForgotPasswordLink).Markup("\">&larr; ");
      h.Text(T(ctx, "auth.back_to_login")).Markup("</a></p></div>");
      return;
    }
    if (state == ForgotState::CannotSend) {
      h.Markup(
          "<div class=\"rounded-lg border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900\" role=\"status\">");
      h.Markup("<p>").Text(T(ctx, "auth.reset_cannot_send")).Markup("</p>");
      h.Markup("<p class=\"mt-3\"><a href=\"/login\" class=\"").Markup(kForgotPasswordLink).Markup("\">&larr; ");
      h.Text(T(ctx, "auth.back_to_login")).Markup("</a></p></div>");
      return;
    }
    // The message is reached in the form state alone; a flash passed with either of the other two
    // states is not shown.
    if (!flash.empty()) alertBox(h, ctx, flash);
    h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-6 shadow-sm\">");
    h.Markup("<form method=\"POST\" action=\"/forgot-password\">");
    CSRFField(h, ctx);
    // The block goes out unescaped, which is why the parameter has the type SafeHtml and not a
    // plain string. It has to sit inside the form for its fields to be posted.
    h.Raw(antispam);
    // The hidden fields stay outside the spaced block, so they add no gap above the first field.
    h.Markup("<div class=\"space-y-4\"><div><label for=\"fp-email\" class=\"")
        .Markup(kForgotPasswordLabel)
        .Markup("\">")
        .Text(T(ctx, "label.email"));
    h.Markup("</label><input type=\"email\" id=\"fp-email\" name=\"email\" required autofocus autocomplete=\"email\"");
    h.Attr("placeholder", T(ctx, "auth.placeholder_email"))
        .Markup(" class=\"")
        .Markup(kForgotPasswordInput)
        .Markup("\"></div>");
    authSubmitBtn(h, T(ctx, "auth.send_reset"));
    h.Markup("</div></form></div>");
    h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.remembered"));
    h.Markup(" <a href=\"/login\" class=\"")
        .Markup(kForgotPasswordLink)
        .Markup("\">")
        .Text(T(ctx, "btn.sign_in"))
        .Markup("</a></p>");
  });
}

void ResetPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view token, std::string_view flash) {
  resetShell(h, ctx, T(ctx, "auth.new_password_title"), "", [&](Html& h) {
    // The exact word "done" is reserved as the success signal and replaces the form. Any other
    // non-empty text, even "Done", lands in the alert above the form.
    if (flash == "done") {
      h.Markup(
          "<div class=\"rounded-lg border border-green-200 bg-green-50 p-4 text-center text-sm text-green-800\" "
          "role=\"status\">");
      h.Markup("<p class=\"font-bold\">").Text(T(ctx, "auth.password_updated")).Markup("</p>");
      h.Markup("<p class=\"mt-1\">").Text(T(ctx, "auth.can_signin")).Markup("</p>");
      h.Markup("<p class=\"mt-3\"><a href=\"/login\" class=\"").Markup(kForgotPasswordLink).Markup("\">");
      h.Text(T(ctx, "btn.sign_in")).Markup("</a></p></div>");
      return;
    }
    if (!flash.empty()) alertBox(h, ctx, flash);
    h.Markup("<div class=\"rounded-lg border border-gray-200 bg-white p-6 shadow-sm\">");
    h.Markup("<form method=\"POST\" action=\"/reset-password\">");
    CSRFField(h, ctx);
    // The form's address carries no token, so this hidden field is what ties the posted password
    // to the reset request.
    h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
    h.Markup("<div class=\"space-y-4\">");
    // The two inputs are posted as password and password2. Autofocus is given to the first one
    // only, since a page can usefully focus a single field.
    passwordField(h, "rp-pw", "password", T(ctx, "auth.new_password"), T(ctx, "auth.pwd_meets_requirements"), true);
    h.Markup("<p class=\"-mt-2 text-xs text-gray-500\">").Text(T(ctx, "auth.pwd_hint")).Markup("</p>");
    passwordField(h, "rp-pw2", "password2", T(ctx, "auth.confirm_password"), T(ctx, "auth.pwd_match_ok"), false);
    h.Markup(
        "<button type=\"submit\" class=\"flex w-full justify-center rounded-lg bg-indigo-600 px-4 py-2 text-sm "
        "font-semibold text-white shadow-sm hover:bg-indigo-700\">");
    h.Text(T(ctx, "auth.update_password")).Markup("</button></div></form>");
    // The script comes after the form, so the inputs and ticks are already parsed when it runs.
    h.Markup("<script").Attr("src", staticURL("/static/reset-password.js")).Markup("></script></div>");
  });
}

// Joins four paragraphs: the greeting, then the texts p1 to p3 in the order of the key list. Plain
// string joining does no escaping, so each piece goes through Escape before it is wrapped in its
// tags; a name such as "A&B" arrives as "A&amp;B". Markup placed in a translation would therefore
// show up as text in the mail.
std::string ForgotPasswordEmailBody(std::string_view locale, std::string_view name) {
  std::string out = "<p>" + Escape(mailer::greeting("Hi", name)) + "</p>";
  for (const char* key : {"auth.reset.email.p1", "auth.reset.email.p2", "auth.reset.email.p3"})
    out += "<p>" + Escape(i18n::T(locale, key)) + "</p>";
  return out;
}

}  // namespace html
