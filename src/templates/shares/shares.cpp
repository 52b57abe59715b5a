// Share links' pages and mails.
#include "templates/shares/shares.h"

#include "mailer/wording.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Works on its own copy of the text and changes just a first letter from a to z, without a locale:
// "viewer" becomes "Viewer" (v is 21 past a, and 21 past A is V). Empty text, or text that starts
// with a digit, a capital or a byte outside ASCII, comes back as it was.
std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Shared frame of both share pages: the site layout around one centred white box. The inner h
// hides the outer one, so the box is written to whatever Html Base passes in. The lambda holds
// title and body by reference and may therefore run only while card is still on the stack.
void card(Html& h, const http::RequestContext& ctx, std::string_view title, const Component& body) {
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-50 flex items-start justify-center px-4 py-12\"><div class=\"w-full max-w-md "
        "rounded-xl border border-gray-200 bg-white p-6 text-gray-800\" id=\"share-card\">");
    // The body lands between the opening and closing tags of the box, so it must close each
    // element it opens, or the two closing tags after it would end the wrong ones.
    h.Render(body);
    h.Markup("</div></main>");
  });
}

}  // namespace

// First step of a share link: shows who shares, with which role and until when, and offers a
// button that posts to the send-otp address. The code is then typed on the page of
// OwnerShareOTPPage.
void OwnerShareLandingPage(Html& h, const http::RequestContext& ctx, const ShareLandingData& d) {
  card(h, ctx, T(ctx, "share.landing.title"), [&](Html& h) {
    h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">&#128065; ")
        .Text(T(ctx, "share.landing.heading"))
        .Markup("</h1>");
    h.Markup("<p class=\"mt-3\"><b>")
        .Text(d.OwnerName)
        .Markup("</b> ")
        .Text(T(ctx, "share.landing.body"))
        .Markup("</p>");
    h.Markup("<dl class=\"mt-4 rounded-lg bg-gray-100 p-3 text-sm\"><div class=\"flex justify-between\"><dt>");
    // The role is the stored word with a capital, while the invitation mail looks up a wording
    // under "share.role." for the same value.
    h.Text(T(ctx, "share.landing.role_label")).Markup("</dt><dd class=\"font-medium\">").Text(capitalised(d.Role));
    h.Markup("</dd></div><div class=\"flex justify-between\"><dt>").Text(T(ctx, "share.landing.expires_label"));
    h.Markup("</dt><dd class=\"font-medium\">").Text(d.ExpiresAt).Markup("</dd></div></dl>");
    // An empty Error adds no paragraph at all; with text, the alert role lets screen readers
    // announce it.
    if (!d.Error.empty())
      h.Markup("<p role=\"alert\" class=\"mt-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
          .Text(d.Error)
          .Markup("</p>");
    // The sentence is put together from the prefix wording, the address in bold and a full stop
    // from the markup, so the wording must end just before the address.
    h.Markup("<p class=\"mt-4 text-sm\">")
        .Text(T(ctx, "share.landing.otp_note_prefix"))
        .Markup(" <b>")
        .Text(d.RecipientEmail);
    // The form tag stays open until the action is added: for Token "abc" it is
    // "/share/abc/send-otp".
    h.Markup("</b>.</p><form method=\"post\" class=\"mt-4\"")
        .URLAttr("action", "/share/" + d.Token + "/send-otp")
        .Markup(">");
    // Must stand inside the form, since a browser submits just the fields that belong to it.
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" id=\"send-code\" class=\"w-full px-4 py-2 rounded-lg bg-indigo-600 text-white font-medium\">");
    h.Text(T(ctx, "share.landing.send_btn"))
        .Markup("</button></form><p class=\"mt-4 text-center text-xs text-gray-600\">");
    h.Text(T(ctx, "share.landing.powered_by")).Markup("</p>");
  });
}

// Second step: takes the mailed code and posts it as the field "code" to the verify address of the
// same token.
void OwnerShareOTPPage(Html& h, const http::RequestContext& ctx, const ShareOTPData& d) {
  card(h, ctx, T(ctx, "share.otp.title"), [&](Html& h) {
    h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">&#9993; ")
        .Text(T(ctx, "share.otp.heading"))
        .Markup("</h1>");
    h.Markup("<p class=\"mt-3 text-sm\">").Text(T(ctx, "share.otp.body_prefix")).Markup(" <b>").Text(d.RecipientEmail);
    h.Markup("</b>. ")
        .Text(T(ctx, "share.otp.body_expires"))
        .Markup("</p><form method=\"post\" class=\"mt-4 space-y-3\"");
    h.URLAttr("action", "/share/" + d.Token + "/verify").Markup(">");
    CSRFField(h, ctx);
    h.Markup("<label for=\"code\" class=\"sr-only\">").Text(T(ctx, "share.otp.code_label")).Markup("</label>");
    // Both length limits are 6, but the browser alone applies them, and the numeric input mode
    // just picks a keypad: letters can still be typed, so the receiving handler has to check the
    // value itself.
    h.Markup(
        "<input id=\"code\" name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" required minlength=\"6\" "
        "maxlength=\"6\" placeholder=\"000000\" class=\"w-full rounded-lg border-gray-300 text-center text-2xl tracking-widest\">");
    h.Markup(
        "<button type=\"submit\" id=\"verify-code\" class=\"w-full px-4 py-2 rounded-lg bg-indigo-600 text-white font-medium\">");
    h.Text(T(ctx, "share.otp.verify_btn"))
        .Markup("</button></form><p class=\"mt-4 text-center text-xs text-gray-600\">");
    // Plain text, not a control: this page has one form, and it verifies.
    h.Text(T(ctx, "share.otp.resend_note")).Markup("</p>");
  });
}

// Builds a whole document in its own Html, without Base, and styles it inline, as a mail cannot
// count on the site's style sheet. IsResend changes two things: the intro wording and whether the
// closing note appears.
std::string OwnerShareInviteEmailHTML(const http::RequestContext& ctx, const ShareInviteEmailData& d) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div style=\"font-family:Arial,sans-serif;"
      "color:#374151;max-width:600px;margin:0 auto;padding:24px\"><p>");
  h.Text(mailer::greeting("Hi", d.RecipientName)).Markup("</p><p>");
  h.Text(T(ctx, d.IsResend ? "owner_share.email.resend_intro" : "owner_share.email.intro")).Markup("</p><p>");
  // The role is part of the wording key, "viewer" giving "share.role.viewer", so a new role needs
  // an entry of its own.
  h.Text(T(ctx, "owner_share.email.access_label"))
      .Markup(" <b>")
      .Text(T(ctx, "share.role." + d.Role))
      .Markup("</b> &middot; ");
  h.Text(T(ctx, "owner_share.email.expires_label")).Markup(" <b>").Text(d.ExpiresAt).Markup("</b></p><p><a");
  // A mail has no page address to resolve against, so LandingURL must be absolute.
  h.URLAttr("href", d.LandingURL).Markup(">").Text(T(ctx, "owner_share.email.cta")).Markup("</a></p>");
  if (!d.IsResend)
    h.Markup("<p style=\"font-size:11px;color:#6b7280\">").Text(T(ctx, "owner_share.email.ignore_note")).Markup("</p>");
  h.Markup("</div></body></html>");
  return h.take();
}

// Returns the mail's document and no more; the subject wording is used here as the document title,
// so a sender has to set the subject header separately.
std::string ShareOTPEmailHTML(const http::RequestContext& ctx, const std::string& code,
                              std::string_view recipientName) {
  Html h;
  std::string subject = T(ctx, "share.otp.email_subject");
  h.Markup("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>").Text(subject);
  h.Markup(
      "</title></head><body style=\"background:#f3f4f6;margin:0;padding:24px;font-family:Arial,sans-serif\"><div "
      "style=\"width:480px;max-width:100%;margin:0 auto;background:#fff;border:1px solid #e5e7eb;border-radius:12px;"
      "padding:24px\"><p style=\"font-size:12px;color:#6b7280;text-transform:uppercase\">");
  h.Text(T(ctx, "share.otp.email_kicker"))
      .Markup("</p><h1 style=\"font-size:20px\">")
      .Text(T(ctx, "share.otp.email_heading"));
  // The code is printed exactly as passed. Being a string, it keeps leading zeros: "004217" stays
  // six characters long.
  h.Markup("</h1><p>")
      .Text(mailer::greeting("Hi", recipientName))
      .Markup(
          "</p><div style=\"background:#f3f4f6;border-radius:8px;padding:16px;text-align:center;font-size:42px;font-weight:bold;"
          "letter-spacing:8px;font-variant-numeric:tabular-nums\">")
      .Text(code)
      .Markup("</div><p>");
  h.Text(T(ctx, "share.otp.email_expires")).Markup("</p><p style=\"font-size:11px;color:#6b7280;text-align:center\">");
  h.Text(T(ctx, "share.otp.email_ignore_note")).Markup("<br>TallowBrook</p></div></body></html>");
  return h.take();
}

}  // namespace html
