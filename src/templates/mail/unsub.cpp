// The unsubscribe pages: one centred card on a grey page.
#include "templates/mail/unsub.h"

#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Builds the two unsubscribe pages on one shared card. Both page functions hand card a title, a
// done flag and a callback that writes their own body; card opens the page through Base, writes
// the icon and heading, runs the callback, then closes the tags it opened. A true flag gives the
// green tick, a false one the indigo envelope. Output goes into Html in call order, so a body must
// close whatever it opens before returning.
void card(Html& h, const http::RequestContext& ctx, std::string_view title, bool done, const Component& body) {
  Base(h, ctx, title, "", [&](Html& h) {
    h.Markup(
        "<main class=\"min-h-screen bg-gray-100 flex items-center justify-center px-4 py-12\">"
        "<div class=\"w-full max-w-md rounded-2xl bg-white p-8 text-center shadow\">");
    if (done) {
      h.Markup(
          "<div class=\"mx-auto mb-4 flex h-14 w-14 items-center justify-center rounded-full bg-green-100\">"
          "<svg class=\"h-7 w-7 text-green-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
          "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "d=\"M5 13l4 4L19 7\"/></svg></div>");
    } else {
      h.Markup(
          "<div class=\"mx-auto mb-4 flex h-14 w-14 items-center justify-center rounded-full bg-indigo-100\">"
          "<svg class=\"h-7 w-7 text-indigo-700\" fill=\"none\" viewBox=\"0 0 24 24\" stroke=\"currentColor\" "
          "stroke-width=\"2\" aria-hidden=\"true\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "d=\"M3 8l9 6 9-6M5 19h14a2 2 0 002-2V7a2 2 0 00-2-2H5a2 2 0 00-2 2v10a2 2 0 002 2z\"/></svg></div>");
    }
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900\">").Text(title).Markup("</h1>");
    h.Render(body);
    h.Markup("</div></main>");
  });
}

}  // namespace

// Rendering this page changes nothing by itself: the button has to post the form, so a program
// that merely fetches the link does not submit it. descKey is a catalogue key, not finished text,
// and is translated here.
void UnsubConfirmPage(Html& h, const http::RequestContext& ctx, std::string_view recipient, std::string_view descKey,
                      std::string_view token) {
  card(h, ctx, T(ctx, "unsub.page.title"), false, [&](Html& h) {
    h.Markup("<p class=\"mt-4 text-gray-700\">")
        .Text(recipient)
        .Markup(" ")
        .Text(T(ctx, "unsub.page.will_not_receive"));
    h.Markup(" <strong>")
        .Text(T(ctx, descKey))
        .Markup("</strong> ")
        .Text(T(ctx, "unsub.page.emails_from"))
        .Markup("</p>");
    // The token is copied into a std::string because a literal and a string_view cannot be joined
    // with +.
    h.Markup("<form method=\"post\" class=\"mt-6\"").URLAttr("action", "/unsub/" + std::string(token)).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"_csrf\"").Attr("value", ctx.csrfToken).Markup(">");
    h.Markup(
         "<button type=\"submit\" class=\"w-full rounded-lg bg-indigo-700 px-4 py-2 font-semibold text-white "
         "hover:bg-indigo-800 focus:outline-none focus:ring-2 focus:ring-indigo-500 focus:ring-offset-2\">")
        .Text(T(ctx, "unsub.page.btn"))
        .Markup("</button></form>");
  });
}

void UnsubDonePage(Html& h, const http::RequestContext& ctx, std::string_view descKey, std::string_view supportEmail) {
  card(h, ctx, T(ctx, "unsub.done.title"), true, [&](Html& h) {
    h.Markup("<p class=\"mt-4 text-gray-700\">").Text(T(ctx, "unsub.done.prefix")).Markup(" <strong>");
    h.Text(T(ctx, descKey)).Markup("</strong> ");
    // The support address is an argument of the translated suffix, so an empty one needs a
    // separate text without that slot.
    if (supportEmail.empty()) h.Text(T(ctx, "unsub.done.suffix_plain"));
    else h.Text(Tf(ctx, "unsub.done.suffix", supportEmail));
    h.Markup("</p>");
  });
}

}  // namespace html
