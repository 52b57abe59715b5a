// The public contact page.
#include "templates/public/public_contact.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Writes the body of the contact page: a centred box holding either a thank-you panel or the
// contact form. PublicContactPage hands that body to Base as a callback and picks sent or form
// from the flash text, the one value that tells the states apart. form builds its rows from label
// and input and puts the visitor's earlier values back into them. The helpers keep no state; they
// append to the same Html in page order, so a tag opened by one statement is often closed by a
// later one.
constexpr std::string_view kPublicContactInput =
    "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 "
    "focus:ring-indigo-500";

// forId must equal the id of the control that follows, or clicking the text no longer focuses the
// field and screen readers lose its name.
void label(Html& h, std::string_view forId, std::string_view text) {
  h.Markup("<label").Attr("for", forId).Markup(" class=\"block text-sm font-medium text-gray-800\">").Text(text);
  h.Markup("</label>");
}

// id serves the label and name is the key that gets posted, so the two may differ. Every field
// written here is required, so an optional one needs another path.
void input(Html& h, std::string_view id, std::string_view name, std::string_view type, std::string_view value,
           std::string_view maxlength, std::string_view autocomplete) {
  h.Markup("<input").Attr("id", id).Attr("name", name).Attr("type", type).Attr("value", value);
  h.Attr("maxlength", maxlength)
      .Attr("autocomplete", autocomplete)
      .Markup(" required class=\"")
      .Markup(kPublicContactInput)
      .Markup("\">");
}

// Takes nothing from the submitted form, so the panel never repeats the visitor's input.
void sent(Html& h, const http::RequestContext& ctx) {
  h.Markup(
      "<div role=\"status\" class=\"rounded-lg border border-green-200 bg-green-50 p-5 text-center\">"
      "<p class=\"font-semibold text-green-900\">");
  h.Text(T(ctx, "pub.pcontact.sent")).Markup("</p><p class=\"mt-1 text-sm text-green-900\">");
  // Opens the row of links that the last statement of the function closes.
  h.Text(T(ctx, "pub.pcontact.thanks")).Markup("</p></div><div class=\"mt-6 flex justify-center gap-6 text-sm\">");
  // Back through the history, unless the previous page is this form's own (then home).
  h.Markup(
      "<a href=\"/\" data-action=\"history-back\" data-skip=\"/contact\" class=\"text-indigo-700 hover:underline\">");
  h.Text(T(ctx, "pub.pcontact.go_back")).Markup("</a>");
  h.Markup("<a href=\"/\" class=\"text-indigo-700 hover:underline\">").Text(T(ctx, "pub.pcontact.home")).Markup("</a>");
  h.Markup("<a href=\"/login\" class=\"text-indigo-700 hover:underline\">").Text(T(ctx, "pub.pcontact.sign_in"));
  h.Markup("</a></div>");
}

// Reached for every flash except the exact text "sent": empty means a plain form, anything else is
// shown as the error.
void form(Html& h, const http::RequestContext& ctx, const PublicContactForm& f) {
  if (!f.flash.empty()) {
    h.Markup(
        "<div role=\"alert\" class=\"mb-4 rounded-md border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800\">");
    h.Text(f.flash).Markup("</div>");
  }
  h.Markup(
      "<form method=\"POST\" action=\"/contact\" class=\"rounded-lg border border-gray-200 bg-white p-6 space-y-4\">");
  // Has to stay inside the form element so that its field is posted along with the rest.
  CSRFField(h, ctx);
  // The page the visitor came from, filled in by the anti-spam script's sibling below.
  h.Markup("<input type=\"hidden\" name=\"referrer\" id=\"contact-referrer\">");
  h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\"><div>");
  label(h, "name", T(ctx, "label.name"));
  input(h, "name", "name", "text", f.name, "100", "name");
  h.Markup("</div><div>");
  // From here on the ids carry a "pub-" prefix while the posted names stay plain, for example id
  // "pub-email" with name "email".
  label(h, "pub-email", T(ctx, "label.email"));
  input(h, "pub-email", "email", "email", f.email, "200", "email");
  h.Markup("</div></div><div>");
  label(h, "pub-subject", T(ctx, "label.subject"));
  input(h, "pub-subject", "subject", "text", f.subject, "200", "off");
  h.Markup("</div><div>");
  label(h, "pub-message", T(ctx, "label.message"));
  // Written by hand because input only produces input elements. The shared class string has no
  // trailing space, so the text added after it begins with one.
  h.Markup("<textarea id=\"pub-message\" name=\"message\" rows=\"6\" maxlength=\"3000\" required class=\"");
  h.Markup(kPublicContactInput).Markup(" resize-y\">").Text(f.message).Markup("</textarea></div>");
  h.Markup(
      "<button type=\"submit\" id=\"antispam-submit\" disabled class=\"w-full rounded-lg bg-indigo-600 px-4 py-2 "
      "text-sm font-semibold text-white hover:bg-indigo-700 disabled:opacity-60 disabled:cursor-wait\">");
  h.Text(T(ctx, "btn.send")).Markup("</button>");
  // Placed before the closing form tag so that any fields in the block are posted too. A null
  // pointer leaves the block out.
  if (f.antispam) h.Raw(*f.antispam);
  h.Markup("</form><p class=\"mt-4 text-center text-sm text-gray-700\">").Text(T(ctx, "pub.pcontact.have_account"));
  h.Markup(" <a href=\"/login\" class=\"font-medium text-indigo-700 underline\">").Text(T(ctx, "btn.sign_in"));
  h.Markup("</a></p>");
  // Comes after the form, so its elements already exist when the script runs.
  h.Markup("<script").Attr("src", staticURL("/static/contact.js")).Markup("></script>");
}

}  // namespace

void PublicContactPage(Html& h, const http::RequestContext& ctx, const PublicContactForm& f) {
  Base(h, ctx, T(ctx, "pub.pcontact.title"),
       "Questions about TallowBrook or about managing your rental properties? Send us a message and we will reply by "
       "email.",
       [&](Html& h) {
         h.Markup("<main class=\"flex-1 flex items-center justify-center px-4 py-12\"><div class=\"w-full max-w-lg\">");
         h.Markup("<div class=\"text-center mb-6\"><a").Attr("href", mainSiteURL(ctx, "/"));
         h.Markup("><img src=\"/static/logo.png\" alt=\"TallowBrook\" class=\"mx-auto\" style=\"height:40px\"></a>");
         h.Markup("<h1 class=\"mt-4 text-2xl font-bold text-gray-900\">").Text(T(ctx, "pub.pcontact.title"));
         h.Markup("</h1><p class=\"mt-1 text-sm text-gray-700\">")
             .Text(T(ctx, "pub.pcontact.subtitle"))
             .Markup("</p></div>");
         // The comparison is exact: "Sent" would bring up the form with that word in the error
         // banner.
         if (f.flash == "sent") sent(h, ctx);
         else form(h, ctx, f);
         h.Markup("</div></main>");
       });
}

}  // namespace html
