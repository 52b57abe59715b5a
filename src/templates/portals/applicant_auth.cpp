// The applicant portal's account pages seen without a session.
#include "templates/portals/applicant_auth.h"

#include "templates/auth/auth.h"
#include "templates/auth/register.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Builds the applicant portal's account pages: login, registration, email verification and
// password reset, plus registration for tradespeople. Most pages pass a body lambda to
// applicantLoginShell, which supplies the frame, heading and error box; the two password pages use
// ApplicantBase with passwordColumn instead. Form parts such as the submit button and the name and
// email fields are shared, so a change to a helper reaches several pages. What a page shows is
// decided by its arguments alone: an empty token, email or flash selects a different state.
// Nothing is kept between calls.
constexpr std::string_view kApplicantAuthInput =
    "w-full px-3 py-2 border border-gray-300 rounded-lg text-sm focus:outline-none focus:ring-2 focus:ring-teal-500 "
    "focus:border-transparent";
constexpr std::string_view kLabel = "block text-sm font-semibold text-gray-700 mb-1";
constexpr std::string_view kButton =
    "w-full py-2.5 px-4 bg-teal-700 text-white text-sm font-medium rounded-lg hover:bg-teal-800 transition-colors";
// For links that should look like kButton. An anchor is inline by default, so inline-block and
// text-center are added to make the full width and the padding behave as on a button.
constexpr std::string_view kLinkButton =
    "inline-block w-full text-center py-2.5 px-4 bg-teal-700 text-white text-sm font-medium rounded-lg "
    "hover:bg-teal-800 transition-colors";
constexpr std::string_view kLink = "font-medium text-teal-700 hover:text-teal-800 underline";
// The title for the pages drawn through applicantLoginShell; the password pages pass their own
// translated title to ApplicantBase.
constexpr std::string_view kPortalTitle = "Apply - TallowBrook";

// The submit button with the fixed id "antispam-submit". An id must be unique in a page, so call
// this once per page. The forms that use it also write the antispam markup; the reset and verify
// forms have neither and write a plain button.
void submit(Html& h, std::string_view label) {
  h.Markup("<button type=\"submit\" id=\"antispam-submit\"")
      .Attr("class", kButton)
      .Markup(">")
      .Text(label)
      .Markup("</button>");
}

// The line under the applicant registration forms that leads back to the login page. The
// tradesperson's page writes its own, because its link carries a next target.
void haveAccountLine(Html& h, const http::RequestContext& ctx) {
  h.Markup("<p class=\"mt-4 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.have_account"));
  h.Markup(" <a href=\"/apply/login\"").Attr("class", kLink).Markup(">").Text(T(ctx, "btn.sign_in")).Markup("</a></p>");
}

// Writes the two identity fields for both kinds of registration. Invited: the name is filled in
// but can be changed, and the email is fixed. Not invited: both can be edited, with placeholders,
// and hold whatever was passed back in.
void nameAndEmail(Html& h, const http::RequestContext& ctx, std::string_view name, std::string_view email,
                  bool invited) {
  h.Markup("<div><label for=\"full_name\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.full_name"));
  h.Markup("</label><input type=\"text\" id=\"full_name\" name=\"full_name\" required autocomplete=\"name\"");
  // An invited visitor gets a value attribute even when the name is empty, as that case has no
  // placeholder; otherwise an empty name writes no value.
  if (invited || !name.empty()) h.Attr("value", name);
  if (!invited) h.Attr("placeholder", T(ctx, "ap.auth.placeholder_name"));
  h.Attr("class", kApplicantAuthInput).Markup("></div>");
  h.Markup("<div><label for=\"email\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.email"));
  h.Markup("</label><input type=\"email\" id=\"email\" name=\"email\" required autocomplete=\"email\"");
  // readonly, not disabled: a browser still sends a readonly field, while a disabled one would be
  // missing from the post. The grey background and the note tell the user why it cannot be edited.
  if (invited) {
    h.Attr("value", email).Markup(" readonly").Attr("class", std::string(kApplicantAuthInput) + " bg-gray-50");
    h.Markup("><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "auth.invite_prefilled")).Markup("</p></div>");
    // The invited branch has already closed its input and its div, so falling through would write
    // attributes outside any tag.
    return;
  }
  if (!email.empty()) h.Attr("value", email);
  h.Attr("placeholder", T(ctx, "ap.auth.placeholder_email")).Attr("class", kApplicantAuthInput).Markup("></div>");
}

// The whole registration form, shared by the open and the invited page. Both post to the same
// address; invited changes the fields and leaves out the terms line, and showGoogle adds the
// Google button.
void registerForm(Html& h, const http::RequestContext& ctx, const SafeHtml& antispam, std::string_view name,
                  std::string_view email, bool invited, bool showGoogle) {
  h.Markup("<form action=\"/apply/auth/register\" method=\"POST\" id=\"register-form\" class=\"space-y-5\"");
  // Adds attributes to the form, so it has to be called while the form tag is still open, before
  // the ">" on the next line.
  passwordFormAttrs(h, ctx);
  h.Markup(">");
  CSRFField(h, ctx);
  // Raw writes the markup unescaped and takes a SafeHtml for it, unlike the plain strings here,
  // which go through Text or Attr. It stands inside the form so that inputs it may hold are posted
  // along.
  h.Raw(antispam);
  nameAndEmail(h, ctx, name, email, invited);
  passwordFields(h, ctx);
  // The terms and privacy line is written for open registration only. Both links open in a new
  // tab, which keeps the half-filled form in place.
  if (!invited) {
    h.Markup("<p class=\"text-xs text-gray-600 text-center\">")
        .Text(T(ctx, "auth.terms_agree"))
        .Markup(
            " <a href=\"/terms\" "
            "target=\"_blank\" rel=\"noopener\"")
        .Attr("class", kLink)
        .Markup(">")
        .Text(T(ctx, "auth.terms_of_service"));
    h.Markup("</a>")
        .Text(T(ctx, "ap.auth.terms_and"))
        .Markup("<a href=\"/privacy\" target=\"_blank\" rel=\"noopener\"");
    h.Attr("class", kLink).Markup(">").Text(T(ctx, "auth.privacy_policy")).Markup("</a>.</p>");
  }
  submit(h, T(ctx, "btn.register"));
  if (showGoogle) googleSignInBtn(h, ctx, "/auth/google?mode=applicant");
  h.Markup("</form>");
  haveAccountLine(h, ctx);
  // The script has no defer, so it runs as soon as the browser reaches it. Placed after the form,
  // it finds the fields already in the page; moved above the form it would not.
  h.Markup("<script").Attr("src", staticURL("/static/register.js")).Markup("></script>");
}

// The narrow column of the password pages: logo, heading, an optional grey line.
void passwordColumn(Html& h, const http::RequestContext& ctx, std::string_view heading, std::string_view subtitle,
                    const Component& children) {
  h.Markup(
      "<main class=\"flex-1 flex flex-col justify-center px-4 py-10\"><div class=\"mx-auto w-full max-w-sm\">"
      "<div class=\"text-center\"><a href=\"/apply/login\"><img src=\"/static/logo.png\" alt=\"TallowBrook Apply\" "
      "class=\"mx-auto h-10 w-auto\"></a><h1 class=\"mt-4 text-2xl font-bold text-gray-900\">");
  // The heading and subtitle arrive translated. An empty subtitle, as the reset page passes,
  // leaves out the paragraph so that no gap remains under the heading.
  h.Text(heading).Markup("</h1>");
  if (!subtitle.empty()) h.Markup("<p class=\"mt-1 text-sm text-gray-600\">").Text(subtitle).Markup("</p>");
  h.Markup("</div><div class=\"mt-6\">");
  // Runs the page's own part between the opening and the closing tags. The lambdas passed in
  // return early in some states, and the column is still closed properly because that happens
  // here.
  h.Render(children);
  h.Markup("</div></div></main>");
}

// Takes a flash value and turns it into display text through flashText. The error box in
// applicantLoginShell differs: it prints its message as given, so a flash value must not be passed
// there unconverted.
void alertBox(Html& h, const http::RequestContext& ctx, std::string_view msg) {
  h.Markup(
      "<div role=\"alert\" class=\"mb-4 rounded-md bg-red-50 border border-red-200 px-4 py-3 text-sm text-red-800\">");
  h.Text(flashText(ctx, msg)).Markup("</div>");
}

}  // namespace

// The frame for the login, registration and verification pages. Mind the mixed arguments: heading
// and errMsg are finished text, while subtitleKey is a translation key looked up here. The
// children are drawn inside the white card, below the heading and the error.
void applicantLoginShell(Html& h, const http::RequestContext& ctx, std::string_view heading, std::string_view errMsg,
                         const Component& children, std::string_view subtitleKey) {
  ApplicantBase(h, ctx, kPortalTitle, [&](Html& h) {
    h.Markup(
        "<main class=\"flex min-h-[80vh] items-center justify-center px-4\"><div class=\"w-full max-w-md\">"
        "<div class=\"text-center mb-6\"><a href=\"/\" class=\"text-2xl font-bold text-gray-900 hover:opacity-80\">"
        "TallowBrook<span class=\"text-teal-700 text-lg ml-1\">Apply</span></a><p class=\"text-sm text-gray-600 "
        "mt-1\">");
    h.Text(T(ctx, subtitleKey)).Markup("</p></div><div class=\"bg-white shadow-lg rounded-2xl p-8\">");
    h.Markup("<h1 class=\"text-lg font-semibold text-gray-800 mb-4\">").Text(heading).Markup("</h1>");
    // An empty message draws no box; the verification pages pass "" for that reason.
    if (!errMsg.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-md bg-red-50 border border-red-200 px-4 py-3 text-sm "
           "text-red-800\">")
          .Text(errMsg)
          .Markup("</div>");
    h.Render(children);
    h.Markup("</div><p class=\"mt-6 text-center text-xs text-gray-600\">").Text(T(ctx, "auth.landlord_cta"));
    // Landlords sign in elsewhere, so the address comes from mainSiteURL instead of a fixed path
    // on this portal.
    h.Markup(" <a")
        .Attr("href", mainSiteURL(ctx, "/"))
        .Markup(" class=\"text-teal-700 hover:text-teal-800 underline\">");
    h.Text(T(ctx, "auth.landlord_cta_link")).Markup("</a></p></div></main>");
  });
}

// The login form. next is where the visitor was heading, or empty; it is carried through the post
// and also sets the tone of the page.
void ApplicantLoginPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispam, std::string_view next,
                        bool showGoogle, std::string_view errMsg) {
  // On the way to the tradesperson's jobs the page is the job portal's, and its sign-up theirs.
  const bool trades = next.starts_with("/tradie/");
  // The prefix test includes the closing slash: "/tradie/jobs" switches to the trade wording,
  // while "/tradie", "/apply/dashboard" and an empty next keep the applicant's. It changes only
  // the subtitle and the sign-up link; the form posts to the same address either way.
  applicantLoginShell(
      h, ctx, T(ctx, "auth.login_title"), errMsg,
      [&](Html& h) {
        h.Markup("<form action=\"/apply/auth/login\" method=\"POST\" class=\"space-y-5\">");
        CSRFField(h, ctx);
        h.Raw(antispam);
        // A hidden field takes the target along with the credentials. With an empty next the field
        // is left out entirely, not sent as an empty value.
        if (!next.empty()) h.Markup("<input type=\"hidden\" name=\"next\"").Attr("value", next).Markup(">");
        h.Markup("<div><label for=\"email\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.email"));
        h.Markup("</label><input type=\"email\" id=\"email\" name=\"email\" required autocomplete=\"email\"");
        h.Attr("class", kApplicantAuthInput).Attr("placeholder", T(ctx, "ap.auth.placeholder_email")).Markup("></div>");
        h.Markup(
            "<div><div class=\"flex items-center justify-between mb-1\"><label for=\"password\" class=\"block text-sm "
            "font-semibold text-gray-700\">");
        h.Text(T(ctx, "label.password"))
            .Markup(
                "</label><a href=\"/apply/forgot-password\" class=\"text-xs text-teal-700 "
                "hover:text-teal-800 underline\">");
        h.Text(T(ctx, "auth.forgot_password"))
            .Markup(
                "</a></div><input type=\"password\" id=\"password\" name=\"password\" "
                "required autocomplete=\"current-password\"");
        h.Attr("class", kApplicantAuthInput).Markup("></div>");
        submit(h, T(ctx, "btn.sign_in"));
        // The Google button follows the page's flag and is otherwise left out, the same as in
        // registerForm.
        if (showGoogle) googleSignInBtn(h, ctx, "/auth/google?mode=applicant");
        h.Markup("</form><p class=\"mt-4 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.no_account"));
        // Sends a tradesperson to the trade registration and everyone else to the applicant's. The
        // former page shows a form only when it is given an invited email.
        h.Markup(" <a")
            .Attr("href", trades ? "/tradie/register" : "/apply/register")
            .Attr("class", kLink)
            .Markup(">")
            .Text(T(ctx, "auth.create_free"))
            .Markup("</a></p>");
      },
      trades ? "tradie.portal_subtitle" : "auth.tenant_rental_profile");
}

// Registration by invitation only. The email doubles as the sign of a valid invitation: when it is
// empty the page shows a notice instead of a form, whatever token and name hold.
void TradieRegisterPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispam, std::string_view token,
                        std::string_view email, std::string_view name, std::string_view errMsg) {
  applicantLoginShell(
      h, ctx, T(ctx, "tradie.register.title"), errMsg,
      [&](Html& h) {
        // The notice case writes neither form nor script. The sign-in line after the if is drawn
        // in both cases, so a visitor without an invitation still has a way on.
        if (email.empty()) {
          h.Markup("<p class=\"text-sm text-gray-700\" data-tradie-no-invite>")
              .Text(T(ctx, "tradie.register.no_invite"))
              .Markup("</p>");
        } else {
          h.Markup("<p class=\"mb-4 text-sm text-gray-700\">").Text(T(ctx, "tradie.register.intro")).Markup("</p>");
          // Shares the id "register-form" and the register script with the applicant's form, but
          // posts to its own address and carries a token.
          h.Markup(
              "<form action=\"/tradie/register\" method=\"POST\" id=\"register-form\" data-tradie-register class=\"space-y-5\"");
          passwordFormAttrs(h, ctx);
          h.Markup(">");
          CSRFField(h, ctx);
          h.Raw(antispam);
          // The token ties the post to the invitation. It has to go back unchanged, since the
          // email shown below is not part of the post.
          h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
          h.Markup("<div><label for=\"full_name\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.full_name"));
          h.Markup("</label><input type=\"text\" id=\"full_name\" name=\"full_name\" required autocomplete=\"name\"")
              .Attr("value", name)
              .Attr("class", kApplicantAuthInput)
              .Markup("></div>");
          // The invited address is the account's: shown, never sent back (the token carries it).
          h.Markup("<div><label for=\"email\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.email"));
          // This input has no name, and browsers leave unnamed fields out of a post. The
          // applicant's invited form differs: its readonly email does have a name and is sent. The
          // note is tied to the field by aria-describedby.
          h.Markup("</label><input type=\"email\" id=\"email\" readonly aria-describedby=\"email-note\"")
              .Attr("value", email)
              .Attr("class", std::string(kApplicantAuthInput) + " bg-gray-50")
              .Markup("><p id=\"email-note\" class=\"mt-1 text-xs text-gray-600\">")
              .Text(T(ctx, "tradie.register.email_note"))
              .Markup("</p></div>");
          passwordFields(h, ctx);
          submit(h, T(ctx, "tradie.register.submit"));
          h.Markup("</form><script").Attr("src", staticURL("/static/register.js")).Markup("></script>");
        }
        // The next target starts with "/tradie/", so a login page drawn with it takes the trade
        // wording and keeps the jobs page as its destination.
        h.Markup("<p class=\"mt-4 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.have_account"));
        h.Markup(" <a href=\"/apply/login?next=/tradie/jobs\"")
            .Attr("class", kLink)
            .Markup(">")
            .Text(T(ctx, "btn.sign_in"))
            .Markup("</a></p>");
      },
      "tradie.portal_subtitle");
}

// Open registration. name and email are what to put back into the form and may be empty; false
// marks the visitor as not invited, which brings the editable email and the terms line.
void ApplicantRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool showGoogle,
                           const SafeHtml& antispam, std::string_view name, std::string_view email) {
  applicantLoginShell(h, ctx, T(ctx, "auth.register_title"), errMsg, [&](Html& h) {
    h.Markup(
        "<div class=\"mb-4 rounded-md bg-teal-50 border border-teal-200 px-4 py-3 text-sm text-teal-800\"><p "
        "class=\"font-medium\">");
    h.Text(T(ctx, "auth.free_description"))
        .Markup("</p><p class=\"mt-1\">")
        .Text(T(ctx, "auth.free_body"))
        .Markup("</p></div>");
    registerForm(h, ctx, antispam, name, email, false, showGoogle);
  });
}

// Registration from a landlord's invitation. It differs from the open page in the green box naming
// the landlord and in passing true to registerForm, which locks the email and drops the terms
// line.
void ApplicantInviteRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view landlordName,
                                 const SafeHtml& antispam, std::string_view prefillName, std::string_view prefillEmail,
                                 bool showGoogle, std::string_view errMsg) {
  applicantLoginShell(h, ctx, T(ctx, "auth.register_title"), errMsg, [&](Html& h) {
    h.Markup(
        "<div class=\"mb-4 rounded-md bg-green-50 border border-green-200 px-4 py-3 text-sm text-green-900\"><p "
        "class=\"font-medium\">");
    // The landlord's name is joined to the translated phrase with a space, so the phrase has to
    // read well with the name at its end.
    h.Text(T(ctx, "auth.invited_by")).Text(" ").Text(landlordName).Markup("</p><p class=\"mt-1\">");
    h.Text(T(ctx, "auth.invite_create_free")).Markup("</p></div>");
    registerForm(h, ctx, antispam, prefillName, prefillEmail, true, showGoogle);
  });
}

// Shown after registration, with no form: it only repeats the address the mail went to, so that a
// typing mistake can be noticed, and links to the login page.
void ApplicantVerifyEmailSentPage(Html& h, const http::RequestContext& ctx, std::string_view email) {
  applicantLoginShell(h, ctx, T(ctx, "auth.verify_email_sent"), "", [&](Html& h) {
    h.Markup(
        "<div class=\"text-center space-y-4\"><div class=\"mx-auto flex h-12 w-12 items-center justify-center "
        "rounded-full bg-teal-50\"><svg class=\"h-6 w-6 text-teal-700\" fill=\"none\" viewBox=\"0 0 24 24\" "
        "stroke=\"currentColor\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
        "stroke-width=\"2\" d=\"M3 8l7.89 5.26a2 2 0 002.22 0L21 8M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 "
        "00-2 2v10a2 2 0 002 2z\"/></svg></div><p class=\"text-sm text-gray-600\">");
    h.Text(T(ctx, "auth.verify_email_sent_to"))
        .Markup("</p><p class=\"text-sm font-semibold text-gray-900\">")
        .Text(email);
    h.Markup("</p><p class=\"text-sm text-gray-600\">")
        .Text(T(ctx, "auth.verify_email_body"))
        .Markup("</p><a href=\"/apply/login\"");
    h.Attr("class", kLinkButton).Markup(">").Text(T(ctx, "btn.sign_in")).Markup("</a></div>");
  });
}

// One page for three states, tested in this order: success wins whatever pendingToken holds; then
// a token that is waiting gets a confirm button; with neither, the link is reported as invalid.
void ApplicantVerifyEmailPage(Html& h, const http::RequestContext& ctx, bool success, std::string_view pendingToken) {
  applicantLoginShell(h, ctx, T(ctx, "auth.email_verification"), "", [&](Html& h) {
    h.Markup("<div class=\"text-center space-y-4\">");
    if (success) {
      h.Markup("<p class=\"text-green-800 font-medium\">").Text(T(ctx, "auth.email_verified")).Markup("</p>");
      h.Markup("<a href=\"/apply/dashboard\"")
          .Attr("class", kLinkButton)
          .Markup(">")
          .Text(T(ctx, "auth.go_to_dashboard"));
      h.Markup("</a>");
    } else if (!pendingToken.empty()) {
      // Opening the link only draws this button, and the verification itself is a POST. A program
      // that merely fetches links from mails therefore does not trigger this form.
      h.Markup("<p class=\"text-gray-700\">").Text(T(ctx, "ap.auth.verify_click")).Markup("</p><form method=\"POST\"");
      // The token is part of the path, not a hidden field: "abc" gives /apply/verify-email/abc.
      h.Attr("action", "/apply/verify-email/" + std::string(pendingToken)).Markup(">");
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\"").Attr("class", kButton).Markup(">").Text(T(ctx, "auth.verify_my_email"));
      h.Markup("</button></form>");
    } else {
      // Neither verified nor pending. The way on is the login page, as there is no form to offer
      // here.
      h.Markup("<p class=\"text-red-700\">").Text(T(ctx, "auth.verify_invalid")).Markup("</p>");
      h.Markup("<a href=\"/apply/login\"")
          .Attr("class", kLinkButton)
          .Markup(">")
          .Text(T(ctx, "btn.sign_in"))
          .Markup("</a>");
    }
    h.Markup("</div>");
  });
}

// flash has three meanings: empty draws the plain form, "sent" replaces the form with a
// confirmation, and any other value is shown as an error above the form.
void ApplicantForgotPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                                 const SafeHtml& antispam) {
  ApplicantBase(h, ctx, T(ctx, "auth.reset_title"), [&](Html& h) {
    passwordColumn(h, ctx, T(ctx, "auth.reset_title"), T(ctx, "auth.reset_subtitle"), [&](Html& h) {
      // "sent" is compared as a raw word before anything is translated. It must be caught here, or
      // it would reach alertBox and appear as a red error.
      if (flash == "sent") {
        h.Markup(
            "<div role=\"status\" class=\"rounded-lg border border-green-200 bg-green-50 p-4 text-sm text-green-900\">"
            "<p class=\"font-semibold\">");
        h.Text(T(ctx, "auth.check_email")).Markup("</p><p class=\"mt-1\">").Text(T(ctx, "auth.reset_sent"));
        h.Markup(
            "</p><a href=\"/apply/login\" class=\"mt-3 inline-block font-medium text-teal-800 underline\">&larr; ");
        h.Text(T(ctx, "auth.back_to_login")).Markup("</a></div>");
        // Ends only the inner lambda; passwordColumn still closes its tags. Without the return the
        // form would be drawn again under the confirmation.
        return;
      }
      if (!flash.empty()) alertBox(h, ctx, flash);
      h.Markup(
          "<div class=\"bg-white shadow rounded-lg p-6\"><form method=\"POST\" action=\"/apply/forgot-password\" "
          "class=\"space-y-4\">");
      CSRFField(h, ctx);
      h.Raw(antispam);
      h.Markup("<div><label for=\"fp-email\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "label.email"));
      // The cursor starts in this field, the only visible input the page writes itself.
      h.Markup(
          "</label><input type=\"email\" id=\"fp-email\" name=\"email\" required autofocus autocomplete=\"email\"");
      h.Attr("placeholder", T(ctx, "ap.auth.placeholder_email")).Attr("class", kApplicantAuthInput).Markup("></div>");
      submit(h, T(ctx, "auth.send_reset"));
      h.Markup("</form></div><p class=\"mt-4 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.remembered"));
      h.Markup(" <a href=\"/apply/login\"")
          .Attr("class", kLink)
          .Markup(">")
          .Text(T(ctx, "btn.sign_in"))
          .Markup("</a></p>");
    });
  });
}

// Works like the forgot-password page, with "done" as the word for success. token is needed only
// while the form is drawn; in the "done" state it is not used.
void ApplicantResetPasswordPage(Html& h, const http::RequestContext& ctx, std::string_view message,
                                std::string_view token) {
  ApplicantBase(h, ctx, T(ctx, "auth.new_password_title"), [&](Html& h) {
    passwordColumn(h, ctx, T(ctx, "auth.new_password_title"), "", [&](Html& h) {
      if (message == "done") {
        h.Markup(
            "<div role=\"status\" class=\"rounded-lg border border-green-200 bg-green-50 p-4 text-sm text-green-900\">"
            "<p class=\"font-semibold\">");
        h.Text(T(ctx, "auth.password_updated")).Markup("</p><p class=\"mt-1\">").Text(T(ctx, "auth.can_signin"));
        h.Markup("</p><a href=\"/apply/login\" class=\"mt-3 inline-block font-medium text-teal-800 underline\">");
        h.Text(T(ctx, "btn.sign_in")).Markup("</a></div>");
        return;
      }
      // Reached only when the password has not been changed yet, so a message here is an error.
      // The form follows it, with the same token, for another try.
      if (!message.empty()) alertBox(h, ctx, message);
      h.Markup(
          "<div class=\"bg-white shadow rounded-lg p-6\"><form method=\"POST\" action=\"/apply/reset-password\" "
          "id=\"reset-form\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      // The token must be part of the form: it is the only thing in the post, besides the CSRF
      // field, that says which reset this is.
      h.Markup("<input type=\"hidden\" name=\"token\"").Attr("value", token).Markup(">");
      h.Markup("<div><label for=\"rp-pw\"").Attr("class", kLabel).Markup(">").Text(T(ctx, "auth.new_password"));
      // The tick is written hidden, with its tooltip already translated. aria-hidden keeps it from
      // being read out as part of the label.
      h.Markup(" <span id=\"rp-pw-tick\" class=\"hidden text-green-700\" aria-hidden=\"true\"");
      h.Attr("title", T(ctx, "auth.pwd_meets_requirements")).Markup(">&#10003;</span></label>");
      // The browser holds back a typed password of nine characters and lets one of ten through.
      // Both fields carry the same minimum, and autocomplete="new-password" keeps a password
      // manager from offering the old one.
      h.Markup(
          "<input type=\"password\" id=\"rp-pw\" name=\"password\" required minlength=\"10\" autofocus "
          "autocomplete=\"new-password\"");
      h.Attr("class", kApplicantAuthInput)
          .Markup("><p class=\"mt-1 text-xs text-gray-600\">")
          .Text(T(ctx, "ap.auth.pwd_hint"));
      h.Markup("</p></div><div><label for=\"rp-pw2\"")
          .Attr("class", kLabel)
          .Markup(">")
          .Text(T(ctx, "auth.confirm_password"));
      h.Markup(" <span id=\"rp-pw2-tick\" class=\"hidden text-green-700\" aria-hidden=\"true\"");
      h.Attr("title", T(ctx, "auth.pwd_match_ok")).Markup(">&#10003;</span></label>");
      // The repeat is posted under its own name, password2, so the receiving side can compare the
      // two. The browser itself does not check that they match.
      h.Markup(
          "<input type=\"password\" id=\"rp-pw2\" name=\"password2\" required minlength=\"10\" "
          "autocomplete=\"new-password\"");
      // The button is written out here instead of through submit, so it does not carry the
      // "antispam-submit" id; this form has no antispam markup.
      h.Attr("class", kApplicantAuthInput).Markup("></div><button type=\"submit\"").Attr("class", kButton).Markup(">");
      h.Text(T(ctx, "auth.update_password")).Markup("</button></form></div>");
    });
  });
}

}  // namespace html
