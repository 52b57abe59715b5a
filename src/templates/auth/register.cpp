// The registration pages.
#include "templates/auth/register.h"

#include "jurisdiction/context.h"
#include "templates/auth/auth.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the pages around opening an account: registration, its closed notice, email confirmation,
// activation or refusal of a transferred account, and acceptance of an invitation. Most pages pass
// a callback to loginShell, which frames it; PMRegisterPage uses pmPublicBase instead, which
// writes a whole document with its own navigation and footer. The registration and activation
// forms share the password and terms blocks, whose fixed element ids are what the page script
// works with. Nothing is stored between calls: each function appends to the writer in document
// order, so the order of statements is the order of the markup.
constexpr std::string_view kRegisterInput =
    "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm shadow-sm focus:border-indigo-500 "
    "focus:ring-indigo-500";
constexpr std::string_view kRegisterLabel = "block text-sm font-medium text-gray-700 mb-1";
constexpr std::string_view kRegisterLink = "font-medium text-indigo-700 hover:text-indigo-800 underline";
constexpr std::string_view kCheck = "\u2713";
constexpr std::string_view kCross = "\u2717";

// Lists the password rules, each starting with a cross because nothing has been typed yet. The
// length rule stands by itself, while the four character classes are indented under the
// three-of-four line. That line has no id and no cross, since it is a heading for the group and
// not a rule to be marked.
void passwordChecklist(Html& h, const http::RequestContext& ctx) {
  h.Markup("<ul id=\"pw-rules\" class=\"mt-2 space-y-0.5 text-xs\">");
  // Writes one rule. The id is the handle for changing that line later: "r-len" yields a list item
  // with that id, a cross, a space and the translated text.
  auto item = [&](std::string_view id, std::string_view key, bool indent) {
    h.Markup("<li").Attr("id", id).Markup(indent ? " class=\"text-gray-500 pl-2\">" : " class=\"text-gray-500\">");
    h.Text(kCross).Text(" ").Text(T(ctx, key)).Markup("</li>");
  };
  item("r-len", "auth.pwd_length", false);
  h.Markup("<li class=\"text-gray-600 mt-1\">").Text(T(ctx, "auth.pwd_3of4")).Markup("</li>");
  item("r-upper", "auth.pwd_upper", true);
  item("r-lower", "auth.pwd_lower", true);
  item("r-digit", "auth.pwd_digit", true);
  item("r-special", "auth.pwd_special", true);
  h.Markup("</ul>");
}

// Writes a check mark that starts out hidden. The leading space separates it from the label text
// before it, so callers add none, and aria-hidden keeps the bare symbol away from screen readers.
void tick(Html& h, std::string_view id, std::string_view title) {
  h.Markup(" <span")
      .Attr("id", id)
      .Markup(" class=\"hidden text-green-700\" aria-hidden=\"true\"")
      .Attr("title", title);
  h.Markup(">").Text(kCheck).Markup("</span>");
}

// The password, its checklist, the confirmation and its line, as the registration and activation
// forms share them (register.js drives them).
void passwordBlock(Html& h, const http::RequestContext& ctx) {
  // The label stays open until the tick has been written, so the tick appears beside the label
  // text. The ids in this block are fixed, which means it can be used once per page.
  h.Markup("<div><label for=\"password\" class=\"").Markup(kRegisterLabel).Markup("\">").Text(T(ctx, "label.password"));
  tick(h, "password-tick", T(ctx, "auth.pwd_meets_requirements"));
  h.Markup(
      "</label><input type=\"password\" id=\"password\" name=\"password\" required minlength=\"10\" "
      "autocomplete=\"new-password\"");
  h.Attr("placeholder", T(ctx, "auth.min_12_chars")).Markup(" class=\"").Markup(kRegisterInput).Markup("\">");
  // The checklist goes inside the first field's container, so it stays directly under the password
  // input and the form's spacing does not split them.
  passwordChecklist(h, ctx);
  h.Markup("</div><div><label for=\"confirm_password\" class=\"").Markup(kRegisterLabel).Markup("\">");
  h.Text(T(ctx, "auth.confirm_password"));
  tick(h, "confirm-tick", T(ctx, "auth.pwd_match_ok"));
  // This input has no minlength, so the browser checks the length of the first password only.
  h.Markup(
      "</label><input type=\"password\" id=\"confirm_password\" name=\"confirm_password\" required "
      "autocomplete=\"new-password\"");
  h.Attr("placeholder", T(ctx, "auth.reenter_password")).Markup(" class=\"").Markup(kRegisterInput).Markup("\">");
  // The paragraph is written empty on purpose: a live region has to exist before its text changes
  // for screen readers to announce the change.
  h.Markup("<p id=\"confirm-msg\" class=\"mt-1 text-xs text-gray-600\" aria-live=\"polite\"></p></div>");
}

// Builds one sentence from five translated pieces: prefix, terms link, joining word, privacy link
// and suffix. No spaces are written between them, so the translations must bring their own. The
// required attribute makes the browser hold back the form until the box is ticked.
void termsBlock(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div class=\"flex items-start gap-2\"><input type=\"checkbox\" id=\"agree_terms\" name=\"agree_terms\" required "
      "class=\"mt-1 h-4 w-4 rounded border-gray-300\"><label for=\"agree_terms\" class=\"text-sm text-gray-700\">");
  h.Text(T(ctx, "auth.terms_agree_prefix"));
  // Both documents open in a new tab, so a half-filled form is not lost.
  h.Markup("<a href=\"/terms\" target=\"_blank\" rel=\"noopener\" class=\"").Markup(kRegisterLink).Markup("\">");
  h.Text(T(ctx, "auth.link_terms")).Markup("</a>").Text(T(ctx, "auth.terms_agree_and"));
  h.Markup("<a href=\"/privacy\" target=\"_blank\" rel=\"noopener\" class=\"").Markup(kRegisterLink).Markup("\">");
  h.Text(T(ctx, "auth.link_privacy")).Markup("</a>").Text(T(ctx, "auth.terms_agree_suffix")).Markup("</label></div>");
}

// Adds translated messages as data attributes, so the page script can show them in the user's
// language without a catalogue of its own. It must be called while a start tag is still open,
// after the tag name and before the closing bracket; anywhere else the attributes would end up as
// page text.
void passwordDataAttrs(Html& h, const http::RequestContext& ctx) {
  h.Attr("data-pwd-match", T(ctx, "auth.pwd_match")).Attr("data-pwd-no-match", T(ctx, "auth.pwd_no_match"));
  h.Attr("data-pwd-no-match-err", T(ctx, "auth.pwd_no_match_err"));
  h.Attr("data-pwd-complexity-err", T(ctx, "auth.pwd_complexity_err"));
}

}  // namespace

// The shared blocks have internal linkage in the unnamed namespace. These two forwarders make them
// callable from other source files without exposing the rest.
void passwordFields(Html& h, const http::RequestContext& ctx) { passwordBlock(h, ctx); }
void passwordFormAttrs(Html& h, const http::RequestContext& ctx) { passwordDataAttrs(h, ctx); }

// Serves three situations with one form. With an invite code the blue notice and the hidden invite
// field appear; with a prefilled email alone the address is locked but can be released through a
// link; with neither, the visitor fills in everything. The error text goes to loginShell, not into
// this form.
void RegisterPage(Html& h, const http::RequestContext& ctx, const RegisterArgs& a) {
  loginShell(h, ctx, T(ctx, "auth.create_account"), a.errMsg, [&](Html& h) {
    if (!a.invite.empty()) {
      h.Markup("<div class=\"mb-4 rounded-lg border border-blue-200 bg-blue-50 p-3 text-sm text-blue-900\">");
      h.Text(T(ctx, "auth.invite_msg")).Markup("</div>");
    } else {
      h.Markup(
          "<div class=\"mb-4 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-900\"><p "
          "class=\"font-medium\">");
      h.Text(T(ctx, "auth.register_tagline")).Markup("</p></div>");
    }
    // The form tag is left open here so that passwordDataAttrs can add to it; the bracket after
    // that call ends the tag.
    h.Markup("<form action=\"/app/auth/register\" method=\"POST\" id=\"register-form\" class=\"space-y-4\"");
    passwordDataAttrs(h, ctx);
    h.Markup(">");
    CSRFField(h, ctx);
    // Written unescaped, as SafeHtml, and inside the form so that any fields it holds are posted
    // with the rest.
    h.Raw(a.antispam);
    // The country is taken from the request when the page is drawn and travels with the form, so
    // the visitor is not asked for it.
    h.Markup("<input type=\"hidden\" name=\"reg_country\"")
        .Attr("value", jurisdiction::CountryFromContext(ctx))
        .Markup(">");
    // Without an invite the field is left out entirely, so the posted form has no invite entry
    // rather than an empty one.
    if (!a.invite.empty()) h.Markup("<input type=\"hidden\" name=\"invite\"").Attr("value", a.invite).Markup(">");

    h.Markup("<div><label for=\"full_name\" class=\"")
        .Markup(kRegisterLabel)
        .Markup("\">")
        .Text(T(ctx, "label.full_name"));
    h.Markup("</label><input type=\"text\" id=\"full_name\" name=\"full_name\" required autocomplete=\"name\"");
    h.Attr("placeholder", T(ctx, "auth.placeholder_name"));
    if (!a.prefillName.empty()) h.Attr("value", a.prefillName);
    h.Markup(" class=\"").Markup(kRegisterInput).Markup("\"></div>");

    h.Markup("<div><label for=\"email\" class=\"").Markup(kRegisterLabel).Markup("\">").Text(T(ctx, "label.email"));
    h.Markup("</label><input type=\"email\" id=\"email\" name=\"email\" required autocomplete=\"email\"");
    h.Attr("placeholder", T(ctx, "auth.placeholder_email"));
    // Readonly is used and not disabled, because browsers still post a readonly input but drop a
    // disabled one. The closing bracket differs between the two branches, so each has to finish
    // the tag itself.
    if (!a.prefillEmail.empty()) {
      h.Attr("value", a.prefillEmail)
          .Markup(" readonly class=\"")
          .Markup(kRegisterInput)
          .Markup(" bg-gray-50 cursor-not-allowed\">");
    } else {
      h.Markup(" class=\"").Markup(kRegisterInput).Markup("\">");
    }
    // The invite note takes precedence. With an invite and a prefilled email the address is locked
    // and no change link is offered; with a prefilled email alone, the link reloads the page with
    // clear_prefill=1. An invite without a prefilled email leaves the field editable but still
    // shows the note.
    if (!a.invite.empty()) {
      h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "auth.invite_email_note")).Markup("</p>");
    } else if (!a.prefillEmail.empty()) {
      h.Markup("<p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "auth.prefill_email_note"));
      h.Markup(" <a href=\"/register?clear_prefill=1\" class=\"").Markup(kRegisterLink).Markup("\">");
      h.Text(T(ctx, "auth.prefill_email_change")).Markup("</a></p>");
    }
    // Closes the email field's container, opened before its label, so the notes above belong to
    // that field.
    h.Markup("</div>");
    passwordBlock(h, ctx);
    termsBlock(h, ctx);
    authSubmitBtn(h, T(ctx, "btn.register"));
    // The address carries mode=register, whereas the login page links to the plain /auth/google
    // address. The terms line sits with the button because this route does not pass through the
    // checkbox above.
    if (a.showGoogle) {
      googleSignInBtn(h, ctx, "/auth/google?mode=register");
      h.Markup("<p class=\"mt-2 text-center text-xs text-gray-600\">").Text(T(ctx, "auth.google_terms")).Markup("</p>");
    }
    h.Markup("</form>");
    // Loaded after the form, when the elements it works on have already been parsed.
    h.Markup("<script").Attr("src", staticURL("/static/register.js")).Markup("></script>");
    h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.have_account"));
    h.Markup(" <a href=\"/login\" class=\"")
        .Markup(kRegisterLink)
        .Markup("\">")
        .Text(T(ctx, "btn.sign_in"))
        .Markup("</a></p>");
    h.Markup("<p class=\"mt-2 text-center text-xs text-gray-600\">").Text(T(ctx, "auth.privacy_agree_prefix"));
    h.Markup("<a href=\"/privacy\" target=\"_blank\" rel=\"noopener\" class=\"").Markup(kRegisterLink).Markup("\">");
    h.Text(T(ctx, "auth.link_privacy")).Markup("</a>").Text(T(ctx, "auth.privacy_agree_suffix")).Markup("</p>");
  });
}

// Has no form and takes no error text; its single action is a link to the login page.
void RegistrationClosedPage(Html& h, const http::RequestContext& ctx) {
  loginShell(h, ctx, T(ctx, "auth.reg_closed"), "", [&](Html& h) {
    h.Markup("<div class=\"text-center space-y-4\"><p class=\"text-gray-800\">").Text(T(ctx, "auth.reg_closed_msg"));
    h.Markup("</p><p class=\"text-sm text-gray-600\">").Text(T(ctx, "auth.reg_closed_signin")).Markup("</p>");
    h.Markup(
        "<a href=\"/login\" class=\"block w-full rounded-lg bg-indigo-600 px-4 py-2 text-sm font-semibold text-white "
        "hover:bg-indigo-700\">");
    h.Text(T(ctx, "btn.sign_in")).Markup("</a></div>");
  });
}

// Drawing this page confirms nothing by itself: the token is sent on when the visitor presses the
// button and the form is posted. A plain visit to the page therefore leaves the address
// unconfirmed.
void VerifyEmailConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view token) {
  loginShell(h, ctx, T(ctx, "auth.verify_title"), "", [&](Html& h) {
    h.Markup("<div class=\"text-center space-y-4\"><p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "auth.verify_click"));
    // The token becomes the last part of the path, so "abc" posts to /verify-email/abc. It is
    // copied into a std::string because a string literal and a string_view cannot be joined with
    // +.
    h.Markup("</p><form method=\"POST\"").Attr("action", "/verify-email/" + std::string(token)).Markup(">");
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" class=\"w-full py-2.5 px-4 bg-indigo-600 text-white text-sm font-medium rounded-lg "
        "hover:bg-indigo-700 transition-colors\">");
    h.Text(T(ctx, "auth.verify_signin")).Markup("</button></form></div>");
  });
}

// Reuses the password and terms blocks of the registration form, together with its script, so a
// change to those blocks affects both pages. The address to post to is built from the token, and a
// rejected attempt can be shown again with its message through errMsg.
void ActivatePage(Html& h, const http::RequestContext& ctx, std::string_view email, std::string_view token,
                  std::string_view errMsg, const SafeHtml& antispam) {
  loginShell(h, ctx, T(ctx, "auth.transfer_setup"), errMsg, [&](Html& h) {
    h.Markup("<div class=\"mb-4 rounded-lg border border-green-200 bg-green-50 p-3 text-sm text-green-900\">");
    h.Text(T(ctx, "auth.transfer_msg")).Markup("</div>");
    h.Markup("<form method=\"POST\" id=\"activate-form\" class=\"space-y-4\"")
        .Attr("action", "/activate/" + std::string(token));
    // Has to come before the bracket on the next line, while the form tag is still open.
    passwordDataAttrs(h, ctx);
    h.Markup(">");
    CSRFField(h, ctx);
    h.Raw(antispam);
    h.Markup("<div><label for=\"activate-email\" class=\"")
        .Markup(kRegisterLabel)
        .Markup("\">")
        .Text(T(ctx, "label.email"));
    // The input is disabled and has no name, so the email is shown for information and is not
    // posted. The token in the form's address is what the post has to identify the account by.
    h.Markup("</label><input type=\"email\" id=\"activate-email\" disabled").Attr("value", email);
    h.Markup(" class=\"").Markup(kRegisterInput).Markup(" bg-gray-100\"></div>");
    h.Markup("<div><label for=\"full_name\" class=\"")
        .Markup(kRegisterLabel)
        .Markup("\">")
        .Text(T(ctx, "label.full_name"));
    // Unlike the registration form, this one has no prefilled name, so the field starts empty.
    h.Markup("</label><input type=\"text\" id=\"full_name\" name=\"full_name\" required autocomplete=\"name\"");
    h.Attr("placeholder", T(ctx, "auth.placeholder_name"))
        .Markup(" class=\"")
        .Markup(kRegisterInput)
        .Markup("\"></div>");
    passwordBlock(h, ctx);
    termsBlock(h, ctx);
    authSubmitBtn(h, T(ctx, "btn.register"));
    h.Markup("</form><script").Attr("src", staticURL("/static/register.js")).Markup("></script>");
    h.Markup("<p class=\"mt-6 text-center text-sm text-gray-600\">").Text(T(ctx, "auth.have_account"));
    h.Markup(" <a href=\"/login\" class=\"")
        .Markup(kRegisterLink)
        .Markup("\">")
        .Text(T(ctx, "btn.sign_in"))
        .Markup("</a></p>");
  });
}

// Asks for a second, deliberate step before a transfer is refused: the refusal is posted by the
// red button and not by opening the page.
void ActivateDeclinePage(Html& h, const http::RequestContext& ctx, std::string_view token) {
  loginShell(h, ctx, T(ctx, "auth.transfer_decline_title"), "", [&](Html& h) {
    h.Markup("<div class=\"text-center space-y-4\"><p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "auth.transfer_decline_msg"));
    // With the token "abc" the form posts to /activate/abc/decline, one step below the address
    // that the activation form uses.
    h.Markup("</p><form method=\"POST\"").Attr("action", "/activate/" + std::string(token) + "/decline").Markup(">");
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" class=\"w-full py-2.5 px-4 bg-red-700 text-white text-sm font-medium rounded-lg "
        "hover:bg-red-800\">");
    h.Text(T(ctx, "auth.transfer_decline_btn")).Markup("</button></form></div>");
  });
}

// The end of the refusal path: it needs no token and offers no further action.
void DeclineConfirmPage(Html& h, const http::RequestContext& ctx) {
  loginShell(h, ctx, T(ctx, "auth.transfer_declined"), "", [&](Html& h) {
    h.Markup("<p class=\"text-center text-sm text-gray-700\">")
        .Text(T(ctx, "auth.transfer_declined_msg"))
        .Markup("</p>");
  });
}

// Shows who is inviting and in which role, then posts the code back in the path; "abc" gives
// /invite/abc. The page itself accepts nothing until the form is sent.
void InviteAcceptPage(Html& h, const http::RequestContext& ctx, std::string_view landlordName, std::string_view role,
                      std::string_view code) {
  loginShell(h, ctx, T(ctx, "auth.invite_accept_title"), "", [&](Html& h) {
    h.Markup("<div class=\"text-center space-y-4\"><p class=\"text-sm text-gray-700\">");
    // The name is passed before the role, and every translation of the message has to rely on that
    // order. The finished sentence is escaped as a whole, so a name containing markup shows as
    // text.
    h.Text(Tf(ctx, "auth.invite_accept_msg", std::string(landlordName), std::string(role)));
    h.Markup("</p><form method=\"POST\"").Attr("action", "/invite/" + std::string(code)).Markup(">");
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" class=\"w-full py-2.5 px-4 bg-indigo-600 text-white text-sm font-medium rounded-lg "
        "hover:bg-indigo-700\">");
    h.Text(T(ctx, "auth.invite_accept_btn")).Markup("</button></form></div>");
  });
}

// Writes a complete document from doctype to closing tag, so it must not be nested in loginShell
// or another layout. The children are rendered between the navigation and the footer.
void pmPublicBase(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
                  std::string_view appDomain, const Component& children) {
  const std::string main = "https://" + std::string(appDomain);
  const std::string apply = "https://apply." + std::string(appDomain);
  // A context without a locale falls back to "en", so the lang attribute is not left empty.
  h.Markup("<!doctype html><html").Attr("lang", ctx.locale.empty() ? "en" : ctx.locale);
  h.Markup(
      " class=\"h-full bg-white overflow-x-hidden\"><head><meta charset=\"UTF-8\"><meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1.0\"><title>");
  h.Text(title).Markup("</title>");
  // An empty description drops both tags rather than writing them with empty content.
  if (!description.empty()) {
    h.Markup("<meta name=\"description\"").Attr("content", description).Markup(">");
    h.Markup("<meta property=\"og:description\"").Attr("content", description).Markup(">");
  }
  h.Markup("<meta property=\"og:title\"").Attr("content", title).Markup(">");
  h.Markup("<meta property=\"og:type\" content=\"website\"><meta property=\"og:site_name\" content=\"TallowBrook\">");
  canonicalTags(h, ctx);
  h.Markup("<link rel=\"stylesheet\"").Attr("href", staticURL("/static/tailwind.min.css")).Markup(">");
  h.Markup(
      "<link rel=\"icon\" href=\"/favicon.ico\" sizes=\"48x48\"><link rel=\"icon\" type=\"image/png\" "
      "sizes=\"192x192\" href=\"/static/icon-192.png\"><link rel=\"apple-touch-icon\" sizes=\"180x180\" "
      "href=\"/static/apple-touch-icon.png\">");
  h.Markup("<script").Attr("src", staticURL("/static/htmx.min.js")).Markup("></script>");
  h.Markup("<script").Attr("src", staticURL("/static/actions.js")).Markup("></script></head>");
  h.Markup("<body class=\"h-full flex flex-col\">");
  // The language switcher is written three times: in this strip for narrow screens, in the wide
  // navigation and in the footer. The sm:hidden class removes the strip once the wide navigation
  // appears.
  h.Markup(
      "<div class=\"sm:hidden flex justify-end px-4 py-1 bg-gray-50 border-b border-gray-100 text-xs text-gray-600\">");
  langSwitcher(h, ctx);
  h.Markup("</div>");
  // One table feeds both the wide and the narrow menu, so a link added here shows up in both. The
  // addresses are owned strings because they are joined at run time, while the keys can be views
  // of literals.
  const std::pair<std::string, std::string_view> links[] = {{main + "/blog", "pm.pub.nav.blog"},
                                                            {main + "/contact", "pm.pub.nav.contact"},
                                                            {main + "/", "pm.pub.nav.for_landlords"},
                                                            {apply, "pm.pub.nav.for_tenants"}};
  h.Markup(
      "<nav class=\"relative bg-white border-b px-4 sm:px-6\"><div class=\"flex items-center justify-between h-16\">");
  h.Markup(
      "<a href=\"/\" class=\"flex items-center gap-2\"><img src=\"/static/logo.png\" alt=\"TallowBrook\" "
      "style=\"height:32px\"><span class=\"hidden sm:inline rounded-full bg-teal-100 px-2 py-0.5 text-xs "
      "font-medium text-teal-900\">");
  h.Text(T(ctx, "pm.pub.nav.pm_badge")).Markup("</span></a>");
  h.Markup("<div class=\"hidden sm:flex items-center gap-4 text-sm\">");
  for (const auto& [href, key] : links)
    h.Markup("<a")
        .Attr("href", href)
        .Markup(" class=\"text-gray-700 hover:text-teal-700\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<span class=\"text-xs border-l border-gray-200 pl-3\">");
  langSwitcher(h, ctx);
  h.Markup(
      "</span><a href=\"/login\" class=\"rounded-lg border border-teal-700 px-3 py-1.5 text-teal-800 "
      "hover:bg-teal-50\">");
  h.Text(T(ctx, "pm.pub.nav.login"))
      .Markup(
          "</a><a href=\"/register\" class=\"rounded-lg bg-teal-700 px-3 py-1.5 "
          "text-white hover:bg-teal-800\">");
  h.Text(T(ctx, "pm.pub.nav.register")).Markup("</a></div>");
  // The data-target and aria-controls values must both equal the id of the panel below, or the
  // button loses its panel.
  h.Markup(
      "<button type=\"button\" class=\"sm:hidden p-2 text-gray-700\" data-action=\"toggle-hidden\" "
      "data-target=\"pm-mobile-nav\" aria-controls=\"pm-mobile-nav\"");
  h.Attr("aria-label", T(ctx, "pm.pub.nav.menu"));
  h.Markup(
      "><svg class=\"h-6 w-6\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2\" aria-hidden=\"true\"><path d=\"M4 6h16M4 12h16M4 18h16\"/></svg></button></div>");
  // The two classes do different jobs: "hidden" is the initial closed state, and "sm:hidden" keeps
  // the panel away on wide screens even if it was opened before the window grew. The panel is
  // placed against the nav element, which is why that one is marked relative.
  h.Markup(
      "<div id=\"pm-mobile-nav\" class=\"hidden sm:hidden absolute bg-white border rounded-lg shadow-lg py-2\" "
      "style=\"right:16px;top:100%;min-width:180px;z-index:40\">");
  for (const auto& [href, key] : links)
    h.Markup("<a")
        .Attr("href", href)
        .Markup(" class=\"block px-4 py-2 text-sm text-gray-700\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<a href=\"/login\" class=\"block px-4 py-2 text-sm text-teal-800\">").Text(T(ctx, "pm.pub.nav.login"));
  h.Markup("</a><a href=\"/register\" class=\"block px-4 py-2 text-sm text-teal-800\">")
      .Text(T(ctx, "pm.pub.nav.register"));
  h.Markup("</a></div></nav>");
  // The callback runs here, before this function returns, so callers may capture their own locals
  // by reference. The mt-auto class on the footer below pushes it to the bottom of the column when
  // the content is short.
  h.Render(children);
  h.Markup(
      "<footer class=\"mt-auto border-t bg-gray-50 px-4 py-6 text-sm text-gray-700\"><div class=\"flex flex-wrap "
      "items-center justify-between gap-3\"><p>&copy; ");
  h.Text(currentYear()).Text(" ").Text(T(ctx, "pm.pub.footer.company")).Text(". ").Text(T(ctx, "pub.footer.rights"));
  h.Markup("</p><div class=\"flex gap-4\">");
  // These legal and contact pages live on the main domain, so the addresses are absolute like
  // those in the menu.
  const std::pair<std::string, std::string_view> foot[] = {{main + "/privacy", "pm.pub.footer.privacy"},
                                                           {main + "/terms", "pm.pub.footer.terms"},
                                                           {main + "/contact", "pm.pub.footer.contact"}};
  for (const auto& [href, key] : foot)
    h.Markup("<a")
        .Attr("href", href)
        .Markup(" class=\"hover:text-teal-800 underline\">")
        .Text(T(ctx, key))
        .Markup("</a>");
  h.Markup("<span>");
  langSwitcher(h, ctx);
  h.Markup("</span></div></div></footer></body></html>");
}

// Has its own form and not the shared password block, so there is no rule checklist, tick or live
// match message here. The error text is escaped but not passed through translateFlash, so callers
// must hand over the finished message and not a key.
void PMRegisterPage(Html& h, const http::RequestContext& ctx, std::string_view errMsg, bool googleEnabled,
                    std::string_view googleAuthURL, const SafeHtml& antispam, std::string_view appDomain) {
  constexpr std::string_view kPMInput =
      "block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-teal-600 focus:ring-teal-600";
  const std::string main = "https://" + std::string(appDomain);
  // The title and description feed the head tags only; the visible heading and subtitle are
  // separate texts written in the callback.
  pmPublicBase(h, ctx, T(ctx, "pm.pub.register_meta_title"), T(ctx, "pm.pub.register_meta_desc"), appDomain, [&](Html& h) {
    h.Markup(
        "<main class=\"flex-1 bg-gray-50 py-10 px-4\"><div class=\"mx-auto max-w-md\"><div class=\"text-center\">");
    h.Markup(
        "<a href=\"/\" class=\"text-2xl font-bold text-teal-800\">TallowBrook</a><p class=\"text-sm text-gray-600\">");
    h.Text(T(ctx, "pm.pub.register_portal_label")).Markup("</p><h1 class=\"mt-6 text-2xl font-bold text-gray-900\">");
    h.Text(T(ctx, "pm.pub.register_title")).Markup("</h1><p class=\"mt-1 text-sm text-gray-600\">");
    h.Text(T(ctx, "pm.pub.register_subtitle")).Markup("</p></div>");
    h.Markup("<div class=\"mt-6 rounded-xl bg-white p-6 shadow\">");
    // The whole chain is one statement, so without a message neither the box nor its closing tag
    // is written.
    if (!errMsg.empty())
      h.Markup(
           "<div class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\" role=\"alert\">")
          .Text(errMsg)
          .Markup("</div>");
    h.Markup("<form method=\"POST\" action=\"/register\" id=\"pm-register-form\" class=\"space-y-4\">");
    CSRFField(h, ctx);
    h.Raw(antispam);
    // Describes one input row. The members are views, which is enough because the table below
    // fills them with string literals.
    struct Field {
      std::string_view key, name, type, autocomplete;
      bool minlength;
    };
    // The order of the rows is the order on the page. Only the password row sets the flag, so the
    // confirmation input gets no minlength.
    const Field fields[] = {{"pm.pub.register_name", "full_name", "text", "name", false},
                            {"pm.pub.register_email", "email", "email", "email", false},
                            {"pm.pub.register_password", "password", "password", "new-password", true},
                            {"pm.pub.register_confirm_password", "confirm_password", "password", "new-password",
                             false}};
    for (const auto& f : fields) {
      // Ids get a "pm-" prefix while the posted name stays bare: "full_name" has the id
      // "pm-full_name". The label and the input must build the id the same way, or clicking the
      // label no longer focuses the field.
      h.Markup("<div><label")
          .Attr("for", "pm-" + std::string(f.name))
          .Markup(" class=\"")
          .Markup(kRegisterLabel)
          .Markup("\">");
      h.Text(T(ctx, f.key)).Markup("</label><input").Attr("type", f.type).Attr("id", "pm-" + std::string(f.name));
      h.Attr("name", f.name).Markup(" required").Attr("autocomplete", f.autocomplete);
      if (f.minlength) h.Markup(" minlength=\"10\"");
      h.Markup(" class=\"").Markup(kPMInput).Markup("\"></div>");
    }
    h.Markup(
        "<div class=\"flex items-start gap-2\"><input type=\"checkbox\" name=\"agree_terms\" id=\"agree_terms\" required "
        "class=\"mt-1 h-4 w-4 rounded border-gray-300\"><label for=\"agree_terms\" class=\"text-sm text-gray-700\">");
    // Here the spaces around the links are written by the code, unlike in termsBlock, so these
    // translations should not carry their own.
    h.Text(T(ctx, "pm.pub.register_terms_prefix")).Text(" ");
    h.Markup("<a")
        .Attr("href", main + "/terms")
        .Markup(" target=\"_blank\" rel=\"noopener\" class=\"text-teal-800 underline\">");
    h.Text(T(ctx, "pm.pub.register_terms_link")).Markup("</a> ").Text(T(ctx, "pm.pub.register_and")).Text(" ");
    h.Markup("<a")
        .Attr("href", main + "/privacy")
        .Markup(" target=\"_blank\" rel=\"noopener\" class=\"text-teal-800 underline\">");
    h.Text(T(ctx, "pm.pub.register_privacy_link")).Markup("</a></label></div>");
    // Uses the id antispam-submit, which the login page's button also has. The disabled:opacity-50
    // class fades the button whenever it is disabled.
    h.Markup(
        "<button type=\"submit\" id=\"antispam-submit\" class=\"w-full rounded-lg bg-teal-700 px-4 py-2 text-sm "
        "font-semibold text-white hover:bg-teal-800 disabled:opacity-50\">");
    h.Text(T(ctx, "pm.pub.register_button")).Markup("</button>");
    // The address comes ready-made from the caller and is ignored when the flag is off, so it may
    // be empty then.
    if (googleEnabled) {
      h.Markup("<div class=\"relative my-4 text-center text-sm text-gray-600\"><span>")
          .Text(T(ctx, "pm.pub.register_or"));
      h.Markup("</span></div><a")
          .Attr("href", googleAuthURL)
          .Markup(
              " class=\"flex w-full items-center justify-center gap-3 rounded-lg border border-gray-300 bg-white px-4 py-2 "
              "text-sm font-medium text-gray-700 hover:bg-gray-50\"><span aria-hidden=\"true\">G</span><span>");
      h.Text(T(ctx, "pm.pub.register_google"))
          .Markup("</span></a><p class=\"mt-2 text-center text-xs text-gray-600\">");
      h.Text(T(ctx, "auth.google_terms")).Markup("</p>");
    }
    h.Markup("</form></div><p class=\"mt-6 text-center text-sm text-gray-600\">")
        .Text(T(ctx, "pm.pub.register_have_account"));
    h.Markup(" <a href=\"/login\" class=\"font-medium text-teal-800 underline\">").Text(T(ctx, "pm.pub.nav.login"));
    h.Markup("</a></p></div></main>");
  });
}

}  // namespace html
