// The public demo's pages and its invitation mail.
#include "templates/public/demo.h"

#include "mailer/wording.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Renders the demo's small status pages, its start page and its invitation mail. The pages share
// one shape: Base wraps a callback, which calls card with a second callback that fills the box
// through heading and para. The start page alone holds a form, which posts the token back to the
// server. The mail uses none of this: it builds a complete document in its own Html buffer and
// returns it as a string.
void card(Html& h, const Component& children) {
  h.Markup(
      "<main id=\"main\" class=\"mx-auto max-w-md px-4 py-16\"><div class=\"rounded-lg border border-gray-200 "
      "bg-white p-8 text-center shadow-sm\">");
  h.Render(children);
  h.Markup("</div></main>");
}

void heading(Html& h, std::string_view text) {
  h.Markup("<h1 class=\"text-xl font-bold text-gray-900\">").Text(text).Markup("</h1>");
}

void para(Html& h, std::string_view text) {
  h.Markup("<p class=\"mt-3 text-sm text-gray-700\">").Text(text).Markup("</p>");
}

}  // namespace

void DemoRequestSentPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "demo.sent.title"), "", [&](Html& h) {
    card(h, [&](Html& h) {
      heading(h, T(ctx, "demo.sent.title"));
      para(h, T(ctx, "demo.sent.body"));
    });
  });
}

void DemoUnavailablePage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "demo.unavailable.title"), "", [&](Html& h) {
    card(h, [&](Html& h) {
      heading(h, T(ctx, "demo.unavailable.title"));
      para(h, T(ctx, "demo.unavailable.body"));
    });
  });
}

void DemoExpiredPage(Html& h, const http::RequestContext& ctx) {
  Base(h, ctx, T(ctx, "demo.expired.title"), "", [&](Html& h) {
    card(h, [&](Html& h) {
      heading(h, T(ctx, "demo.expired.title"));
      para(h, T(ctx, "demo.expired.body"));
      // Unlike the other notices this one offers a way on, as a link that has expired can't be
      // used again from here.
      h.Markup(
           "<a href=\"/integrations/xero\" class=\"mt-6 inline-block rounded-lg bg-indigo-600 px-4 py-2.5 text-sm "
           "font-semibold text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "demo.expired.cta"))
          .Markup("</a>");
    });
  });
}

// Opening the page only shows a button; the demo is asked for by the POST. A mail program that
// fetches links in advance therefore gets just this page. signedIn adds a note for a reader who
// already has a session but doesn't hold back the form.
void DemoStartPage(Html& h, const http::RequestContext& ctx, std::string_view token, bool signedIn) {
  Base(h, ctx, T(ctx, "demo.start.title"), "", [&](Html& h) {
    card(h, [&](Html& h) {
      heading(h, T(ctx, "demo.start.title"));
      para(h, T(ctx, "demo.start.body"));
      if (signedIn)
        h.Markup("<p class=\"mt-3 rounded-md bg-amber-50 p-3 text-sm text-amber-900\" role=\"note\">")
            .Text(T(ctx, "demo.start.signed_in"))
            .Markup("</p>");
      // The token travels in the path, not in a field, so "abc" posts to "/demo/start/abc". It
      // needs its own std::string because a literal and a string_view can't be joined with "+".
      h.Markup("<form method=\"POST\"").Attr("action", "/demo/start/" + std::string(token)).Markup(" class=\"mt-6\">");
      // Has to stay between the opening and closing form tags, or the browser won't send the field
      // with the POST.
      CSRFField(h, ctx);
      h.Markup(
           "<button type=\"submit\" class=\"w-full rounded-lg bg-indigo-600 px-4 py-2.5 text-sm font-semibold "
           "text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "demo.start.button"))
          .Markup("</button></form>");
    });
  });
}

// Both links must be absolute, since a mail has no page address to resolve a relative one against.
// Styles are written inline on each element because the site's style sheet isn't there in a mail
// program.
std::string DemoInviteEmailHTML(const http::RequestContext& ctx, std::string_view demoLink,
                                std::string_view shareLink) {
  Html h;
  h.Markup(
      "<!DOCTYPE html><html lang=\"en\"><body style=\"font-family:-apple-system,Segoe UI,Roboto,sans-serif;"
      "color:#1f2937;background:#f9fafb;margin:0;padding:24px\"><div style=\"max-width:520px;margin:0 auto;"
      "background:#ffffff;border:1px solid #e5e7eb;border-radius:12px;padding:28px\">");
  // The address came without a name: the greeting names nobody.
  h.Markup("<p style=\"font-size:15px;margin:0 0 12px\">").Text(mailer::greeting("Hi", "")).Markup("</p>");
  h.Markup("<p style=\"font-size:15px;margin:0 0 18px\">").Text(T(ctx, "demo.email.intro")).Markup("</p>");
  h.Markup("<p style=\"margin:0 0 22px\"><a").Attr("href", demoLink);
  h.Markup(
       " style=\"display:inline-block;background:#4f46e5;color:#ffffff;font-weight:600;font-size:14px;"
       "text-decoration:none;padding:11px 22px;border-radius:8px\">")
      .Text(T(ctx, "demo.email.button"))
      .Markup("</a></p>");
  h.Markup("<p style=\"font-size:13px;color:#6b7280;margin:0 0 22px\">")
      .Text(T(ctx, "demo.email.expires"))
      .Markup("</p>");
  // The share link is used as the target and also as the visible text, so the reader can copy it
  // or pass it on from a program that shows no links.
  h.Markup(
       "<div style=\"border-top:1px solid #e5e7eb;padding-top:18px\"><p style=\"font-size:13px;color:#374151;"
       "margin:0 0 8px\">")
      .Text(T(ctx, "demo.email.share_intro"))
      .Markup("</p><p style=\"font-size:13px;margin:0\"><a")
      .Attr("href", shareLink)
      .Markup(" style=\"color:#4f46e5\">")
      .Text(shareLink)
      .Markup("</a></p></div>");
  h.Markup("<p style=\"font-size:13px;color:#6b7280;margin:18px 0 0\">").Text(T(ctx, "demo.email.ignore"));
  h.Markup("</p></div></body></html>");
  // Hands over the finished text; h is local and isn't used afterwards.
  return h.take();
}

}  // namespace html
