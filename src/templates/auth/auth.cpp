// The sign-in pages.
#include "templates/auth/auth.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// A bare class list without the closing quote, so a caller can add classes before ending the
// attribute, as TOTPPage does for its centred code box.
constexpr std::string_view kInput =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm shadow-sm focus:border-indigo-500 "
    "focus:ring-indigo-500";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-700 mb-1";
constexpr std::string_view kLink = "font-medium text-indigo-600 hover:text-indigo-800";

// role "status" is announced politely, while redBox uses "alert", which interrupts a screen
// reader. The text is drawn as given; translating is messageBox's part.
void greenBox(Html& h, std::string_view text) {
  h.Markup(
       "<div class=\"mb-4 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-800\" role=\"status\">")
      .Text(text)
      .Markup("</div>");
}
void redBox(Html& h, std::string_view text) {
  h.Markup("<div class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\" role=\"alert\">")
      .Text(text)
      .Markup("</div>");
}

// Picks the box from the prefix, and the order of the tests matters only in that "OK:" is removed
// before "flash." is looked for. "OK:flash.saved" and "flash.saved" both give a green box with the
// translated text, "OK:Done" a green box saying "Done", and "Wrong password" a red box. Matching
// is case-sensitive, so "ok:Done" would be red.
void messageBox(Html& h, const http::RequestContext& ctx, std::string_view msg) {
  if (msg.empty()) return;
  if (msg.starts_with("OK:")) {
    std::string_view rest = msg.substr(3);
    // The string made by either branch lives until greenBox returns, so passing it on as a view is
    // sound.
    greenBox(h, rest.starts_with("flash.") ? translateFlash(ctx, rest) : std::string(rest));
  } else if (msg.starts_with("flash.")) {
    greenBox(h, translateFlash(ctx, msg));
  } else {
    redBox(h, msg);
  }
}

// Callers fill this with designated initializers, which C++ requires in declaration order, so
// moving a member breaks those calls. The views own nothing: a temporary string passed inside the
// field call lasts long enough, but a FieldOpts kept in a variable would be left pointing at freed
// text.
struct FieldOpts {
  std::string_view type = "text";
  std::string_view autocomplete;
  std::string_view placeholder;
  bool autofocus = false;
  std::string_view value;  // what the user typed, shown again after a refused post
};

// id doubles as the posted name, so it must match what the handler reads and be unique on the
// page. Each field drawn here is required. Empty options leave their attribute out, which is also
// how the password inputs come to carry no value.
void field(Html& h, std::string_view id, std::string_view label, const FieldOpts& o) {
  h.Markup("<div><label").Attr("for", id).Markup(" class=\"").Markup(kLabel).Markup("\">").Text(label);
  h.Markup("</label><input").Attr("type", o.type).Attr("id", id).Attr("name", id).Markup(" class=\"").Markup(kInput);
  h.Markup("\" required");
  if (!o.autocomplete.empty()) h.Attr("autocomplete", o.autocomplete);
  if (!o.placeholder.empty()) h.Attr("placeholder", o.placeholder);
  if (!o.value.empty()) h.Attr("value", o.value);
  if (o.autofocus) h.Markup(" autofocus");
  h.Markup("></div>");
}

// Drawn inline, so the button needs no image request. It is hidden from screen readers, as the
// link's own text names the service.
const char kGoogleMark[] =
    "<svg class=\"h-5 w-5\" viewBox=\"0 0 48 48\" aria-hidden=\"true\">"
    "<path fill=\"#EA4335\" d=\"M24 9.5c3.5 0 6.6 1.2 9 3.5l6.7-6.7C35.6 2.4 30.2 0 24 0 14.6 0 6.6 5.4 2.7 13.3l7.8 "
    "6C12.4 13.6 17.7 9.5 24 9.5z\"/>"
    "<path fill=\"#4285F4\" d=\"M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.3-4.6 7l7.2 5.6c4.2-3.9 "
    "7.1-9.6 7.1-17.1z\"/>"
    "<path fill=\"#FBBC05\" d=\"M10.5 28.7c-.5-1.4-.8-3-.8-4.7s.3-3.2.8-4.7l-7.8-6C1 16.6 0 20.2 0 24s1 7.4 2.7 "
    "10.7l7.8-6z\"/>"
    "<path fill=\"#34A853\" d=\"M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.2-5.6c-2 1.4-4.7 2.3-8.7 2.3-6.3 "
    "0-11.6-4.1-13.5-9.8l-7.8 6C6.6 42.6 14.6 48 24 48z\"/></svg>";

}  // namespace

// Frame for the sign-in pages: heading serves as both the page title and the h1, and the message
// box comes before children inside the card. children runs within the layout's callback, so what
// it captures by reference must still be alive during this call.
void loginShell(Html& h, const http::RequestContext& ctx, std::string_view heading, std::string_view errMsg,
                const Component& children) {
  Base(h, ctx, heading, "", [&](Html& h) {
    h.Markup("<main class=\"flex-1 flex flex-col justify-center py-12 sm:px-6 lg:px-8\">");
    h.Markup("<div class=\"sm:mx-auto sm:w-full sm:max-w-md text-center\"><a").Attr("href", publicPageURL(ctx, "/"));
    h.Markup(
        " class=\"inline-block\"><img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"mx-auto h-12 w-auto\"></a>");
    h.Markup("<h1 class=\"mt-6 text-2xl font-bold text-gray-900\">").Text(heading).Markup("</h1></div>");
    h.Markup(
        "<div class=\"mt-8 sm:mx-auto sm:w-full sm:max-w-md\"><div class=\"bg-white py-8 px-4 shadow sm:rounded-lg sm:px-10\">");
    messageBox(h, ctx, errMsg);
    h.Render(children);
    h.Markup("</div></div></main>");
  });
}

// The id is fixed, so a page can hold only one of these buttons. It is drawn without the disabled
// attribute, which keeps it usable on TOTPPage, where no anti-spam block is drawn.
void authSubmitBtn(Html& h, std::string_view label) {
  h.Markup(
      "<button type=\"submit\" id=\"antispam-submit\" class=\"flex w-full justify-center rounded-lg bg-indigo-600 px-4 "
      "py-2 text-sm font-semibold text-white shadow-sm hover:bg-indigo-700 disabled:opacity-50\">");
  h.Text(label).Markup("</button>");
}

// This is a plain link, so it can stand inside the sign-in form without submitting it or
// triggering the required fields.
void googleSignInBtn(Html& h, const http::RequestContext& ctx, std::string_view href) {
  h.Markup(
      "<div class=\"relative my-6\"><div class=\"absolute inset-0 flex items-center\"><div class=\"w-full border-t "
      "border-gray-300\"></div></div><div class=\"relative flex justify-center text-sm\"><span class=\"bg-white px-2 "
      "text-gray-500\">");
  h.Text(T(ctx, "auth.or")).Markup("</span></div></div>");
  h.Markup("<a")
      .URLAttr("href", href)
      .Markup(
          " class=\"flex w-full items-center justify-center gap-3 rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm "
          "font-medium text-gray-700 shadow-sm hover:bg-gray-50\">");
  h.Markup(kGoogleMark).Markup("<span>").Text(T(ctx, "auth.continue_google")).Markup("</span></a>");
}

void LoginPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool showGoogle,
               std::string_view next, const SafeHtml& antispam, std::string_view email) {
  loginShell(h, ctx, T(ctx, "auth.sign_in_title"), errMsg, [&](Html& h) {
    h.Markup("<form method=\"POST\" action=\"/app/auth/login\" class=\"space-y-5\">");
    CSRFField(h, ctx);
    // Has to stay between the form tags, so that inputs in the block are posted with the sign-in.
    h.Raw(antispam);
    // Carries the page to go to afterwards through the post; with nothing to carry, the field is
    // left out instead of sent empty.
    if (!next.empty()) h.Markup("<input type=\"hidden\" name=\"next\"").Attr("value", next).Markup(">");
    field(h, "email", T(ctx, "label.email"),
          {.type = "email", .autocomplete = "email", .placeholder = T(ctx, "auth.placeholder_email"), .value = email});
    // After a refused attempt the address is already filled in, so the cursor goes straight to the
    // password. On a first visit neither field asks for focus.
    field(h, "password", T(ctx, "label.password"),
          {.type = "password", .autocomplete = "current-password", .autofocus = !email.empty()});
    authSubmitBtn(h, T(ctx, "btn.sign_in"));
    if (showGoogle) googleSignInBtn(h, ctx, "/auth/google");
    h.Markup("</form>");
    // The link appears only when the route is present, so it can't lead to a missing page.
    if (routeExists(ctx, "/forgot-password")) {
      h.Markup("<div class=\"mt-6 text-center text-sm\"><a href=\"/forgot-password\" class=\"")
          .Markup(kLink)
          .Markup("\">");
      h.Text(T(ctx, "auth.forgot_password")).Markup("</a></div>");
    }
    // The self-hosted edition takes no registrations (its /register says so).
    if (!ctx.selfHosted && routeExists(ctx, "/register")) {
      h.Markup("<p class=\"mt-4 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.no_account"));
      h.Markup(" <a href=\"/register\" class=\"")
          .Markup(kLink)
          .Markup("\">")
          .Text(T(ctx, "auth.create_free"))
          .Markup("</a></p>");
    }
  });
}

// Posts to the same action as LoginPage but without an e-mail field. The hidden subdomain_login
// value marks the post as coming from this form.
void SubdomainLoginPage(Html& h, const http::RequestContext& ctx, std::string_view ownerName, std::string_view errMsg,
                        bool showGoogle, const SafeHtml& antispam, std::string_view appDomain) {
  loginShell(h, ctx, T(ctx, "auth.welcome_back") + " " + std::string(ownerName), errMsg, [&](Html& h) {
    h.Markup("<form method=\"POST\" action=\"/app/auth/login\" class=\"space-y-5\">");
    CSRFField(h, ctx);
    h.Raw(antispam);
    h.Markup("<input type=\"hidden\" name=\"subdomain_login\" value=\"1\">");
    field(h, "password", T(ctx, "label.password"),
          {.type = "password", .autocomplete = "current-password", .autofocus = true});
    authSubmitBtn(h, T(ctx, "btn.sign_in"));
    if (showGoogle) googleSignInBtn(h, ctx, "/auth/google");
    h.Markup("</form>");
    h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.not_you")).Markup(" <a");
    // The address must be absolute: a plain "/login" would stay on the owner's subdomain.
    // appDomain is therefore a bare host name, without scheme or trailing slash.
    h.Attr("href", "https://" + std::string(appDomain) + "/login").Markup(" class=\"").Markup(kLink).Markup("\">");
    h.Text(T(ctx, "auth.sign_in_different")).Markup("</a></p>");
  });
}

// sent switches both the line above the address and the hint below it, so the two must change
// together. errMsg is drawn by loginShell and successMsg inside the card, so both can show at
// once, errMsg first.
void VerifyEmailPage(Html& h, const http::RequestContext& ctx, std::string_view email, std::string_view errMsg,
                     std::string_view successMsg, bool sent) {
  loginShell(h, ctx, T(ctx, "auth.verify_title"), errMsg, [&](Html& h) {
    if (!successMsg.empty()) greenBox(h, successMsg);
    h.Markup("<div class=\"text-center\"><div class=\"text-4xl\" aria-hidden=\"true\">&#9993;</div>");
    h.Markup("<p class=\"mt-4 text-sm text-gray-700\">")
        .Text(T(ctx, sent ? "auth.verify_sent_to" : "auth.verify_not_sent_to"));
    h.Markup(" <strong>").Text(email).Markup("</strong></p>");
    h.Markup("<p class=\"mt-2 text-sm text-gray-500\">")
        .Text(T(ctx, sent ? "auth.verify_expires" : "auth.verify_not_sent_hint"))
        .Markup("</p></div>");
    h.Markup("<form method=\"POST\" action=\"/resend-verification\" class=\"mt-6\">");
    CSRFField(h, ctx);
    // The address is posted along, so the resend needs no typing.
    h.Markup("<input type=\"hidden\" name=\"email\"").Attr("value", email).Markup(">");
    h.Markup(
        "<button type=\"submit\" class=\"w-full rounded-lg border border-gray-300 bg-white px-4 py-2 text-sm "
        "font-medium text-gray-700 hover:bg-gray-50\">");
    h.Text(T(ctx, "auth.resend_verify")).Markup("</button></form>");
    h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.wrong_email"));
    // The condition covers just the chained link; the closing tag after it is a separate statement
    // because the paragraph is opened in either case.
    if (routeExists(ctx, "/register"))
      h.Markup(" <a href=\"/register\" class=\"")
          .Markup(kLink)
          .Markup("\">")
          .Text(T(ctx, "auth.register_again"))
          .Markup("</a>");
    h.Markup("</p>");
    h.Markup("<p class=\"mt-2 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.already_verified"));
    h.Markup(" <a href=\"/login\" class=\"").Markup(kLink).Markup("\">").Text(T(ctx, "btn.sign_in")).Markup("</a></p>");
  });
}

// next is handed on again here, so the destination chosen at the first sign-in step can survive
// the second one.
void TOTPPage(Html& h, const http::RequestContext& ctx, std::string_view next, bool showRecoveryLink,
              std::string_view errMsg) {
  loginShell(h, ctx, T(ctx, "auth.totp_title"), errMsg, [&](Html& h) {
    h.Markup("<form method=\"POST\" action=\"/app/auth/2fa\" class=\"space-y-5\">");
    CSRFField(h, ctx);
    if (!next.empty()) h.Markup("<input type=\"hidden\" name=\"next\"").Attr("value", next).Markup(">");
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "auth.totp_hint")).Markup("</p>");
    h.Markup("<div><label for=\"totp_code\" class=\"").Markup(kLabel).Markup("\">").Text(T(ctx, "auth.totp_label"));
    // Written by hand because field has no options for inputmode, pattern or maxlength. The type
    // stays "text", since browsers ignore pattern and maxlength on number inputs. The pattern must
    // match the whole value: "012345" passes, "12345" is held back by the browser.
    h.Markup(
        "</label><input type=\"text\" id=\"totp_code\" name=\"totp_code\" required inputmode=\"numeric\" "
        "pattern=\"[0-9]{6}\" maxlength=\"6\" autocomplete=\"one-time-code\" placeholder=\"000000\" autofocus "
        "class=\"");
    h.Markup(kInput).Markup(" text-center tracking-widest\"></div>");
    authSubmitBtn(h, T(ctx, "auth.totp_verify"));
    h.Markup("</form>");
    if (showRecoveryLink) {
      h.Markup(
          "<div class=\"mt-6 border-t border-gray-200 pt-4 text-center text-sm\"><a href=\"/login/2fa/recover\" class=\"");
      h.Markup(kLink).Markup("\">").Text(T(ctx, "auth.totp_lost")).Markup("</a></div>");
    }
  });
}

// Works byte by byte and adds the surrounding quotes itself, so callers must not add their own.
// Empty input gives an empty literal, two quotes.
std::string jsString(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass the
  // test for control characters and index kHex below its start. As it is they are copied
  // unchanged, which keeps multi-byte UTF-8 characters whole.
  for (unsigned char c : s) {
    if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '\\' || c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

// Writes a complete document of its own with inline styles, so it needs neither the layout nor a
// stylesheet. Both ways of moving on use the same target; the refresh is there for browsers that
// don't run the script.
void SigningInPage(Html& h, const http::RequestContext& ctx, std::string_view target) {
  h.Markup("<!doctype html><html><head><meta charset=\"UTF-8\"><meta http-equiv=\"refresh\"");
  h.Attr("content", "1;url=" + std::string(target)).Markup("><title>TallowBrook</title></head>");
  h.Markup(
      "<body style=\"margin:0;background:#f9fafb;color:#374151;font-family:system-ui,-apple-system,'Segoe UI',"
      "Roboto,sans-serif\"><div style=\"display:flex;min-height:100vh;align-items:center;justify-content:center\">"
      "<p>");
  // The nonce has to equal the one in the response's Content-Security-Policy header, or the
  // browser refuses to run the inline script and only the refresh remains.
  h.Text(T(ctx, "auth.signing_in"))
      .Markup("</p></div><script")
      .Attr("nonce", ctx.cspNonce)
      .Markup(">window.location.href=");
  h.Raw(SafeHtml::Trusted(jsString(target))).Markup(";</script></body></html>");
}

}  // namespace html
