// The public Xero page: what the link sends and when, the accountants' box and the calls to sign up.
#include "templates/public/integrations_xero.h"

#include "jurisdiction/context.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Outline icons: one stroked path each in a 24-unit square.
constexpr std::string_view kIconPercent =
    "M9 15l6-6M9.5 9.5h.01M14.5 14.5h.01M5 3h14a2 2 0 012 2v14a2 2 0 01-2 2H5a2 2 0 01-2-2V5a2 2 0 012-2z";
// Traced in the 24-unit square: a shaft from (12,4) down 16 units to (12,20), then the head as two
// strokes that meet there, from the tip to (6,14) and from the tip to (18,14).
constexpr std::string_view kIconArrowDown = "M12 4v16m0 0l-6-6m6 6l6-6";
constexpr std::string_view kIconPeople =
    "M17 20h5v-2a3 3 0 00-5.356-1.857M17 20H7m10 0v-2c0-.656-.126-1.283-.356-1.857M7 20H2v-2a3 3 0 015.356-1.857M7 "
    "20v-2c0-.656.126-1.283.356-1.857m0 0a5.002 5.002 0 019.288 0M15 7a3 3 0 11-6 0 3 3 0 016 0zm6 3a2 2 0 11-4 0 2 2 "
    "0 014 0zM7 10a2 2 0 11-4 0 2 2 0 014 0z";
// One bent stroke: from (5,13) down to (9,17), then up to (19,7). Lowercase letters in these paths
// are relative moves, capitals are absolute points.
constexpr std::string_view kIconCheck = "M5 13l4 4L19 7";

// The tail of an opening link tag, not a bare class value: it starts with the space that parts it
// from the previous attribute and ends with the ">" that closes the tag. The caller must therefore
// leave its tag open, as the hero does with the /register link.
constexpr std::string_view kStartFree =
    " class=\"inline-block rounded-lg bg-indigo-600 px-6 py-3 text-sm font-semibold text-white shadow-sm "
    "hover:bg-indigo-700\">";

// The path goes through Attr, but cls is written as plain markup, so it must be a literal of our
// own. The size has to come from cls, as the svg tag sets none, and the stroke takes the current
// text colour, so a text colour class in cls or on a parent colours the icon. It is hidden from
// screen readers, so the text beside it must carry the meaning.
void icon(Html& h, std::string_view path, std::string_view cls) {
  h.Markup("<svg class=\"")
      .Markup(cls)
      .Markup(
          "\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
          "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path");
  h.Attr("d", path).Markup("></path></svg>");
}

void sectionHeading(Html& h, std::string_view text) {
  h.Markup("<h2 class=\"text-center text-2xl font-bold text-gray-900\">").Text(text).Markup("</h2>");
}

// The accountants' form: an address, and a demo link by e-mail.
void demoForm(Html& h, const http::RequestContext& ctx, const SafeHtml& antispamFields) {
  // The form is a column on small screens and a row from the sm width up, where items-end lines
  // the button up with the input and not with the label above it.
  h.Markup(
      "<form method=\"POST\" action=\"/demo/request\" class=\"mt-5 flex flex-col gap-3 sm:flex-row sm:items-end\">");
  // This has to stay between the form tags, since a field outside them would not be sent with the
  // request.
  CSRFField(h, ctx);
  // The hidden source value tells the receiver of /demo/request which form was used. The label's
  // "for" and the input's id must stay equal. The button is drawn disabled, so the form can be
  // sent only after a script has enabled it; keep the id antispam-submit, which is its handle.
  h.Markup(
       "<input type=\"hidden\" name=\"source\" value=\"xero_accountant\"><div class=\"flex-1\">"
       "<label for=\"xero-acct-email\" class=\"block text-sm font-medium text-gray-800\">")
      .Text(T(ctx, "pub.xero.acct_email_label"))
      .Markup("</label><input type=\"email\" id=\"xero-acct-email\" name=\"email\" required autocomplete=\"email\"")
      .Attr("placeholder", T(ctx, "pub.xero.acct_email_ph"))
      .Markup(
          " class=\"mt-1 block w-full rounded-lg border border-gray-300 px-3 py-2 text-sm text-gray-900 "
          "focus:border-indigo-500 focus:outline-none focus:ring-2 focus:ring-indigo-500\"></div>"
          "<button type=\"submit\" id=\"antispam-submit\" disabled class=\"rounded-lg bg-indigo-600 px-5 py-2 "
          "text-sm font-semibold text-white hover:bg-indigo-700 disabled:cursor-not-allowed disabled:opacity-60\">")
      .Text(T(ctx, "pub.xero.acct_btn"))
      .Markup("</button>");
  // Written raw because the block is finished markup; through Text its tags would show up as
  // words. It must come before the closing form tag so that its fields are posted too.
  h.Raw(antispamFields);  // the honeypot, the token, the answer fields and their script
  h.Markup("</form>");
}

}  // namespace

// Both arguments are complete keys, not a stem and a suffix. For example, with "pub.xero.sync2_b"
// and "pub.xero.sync2_b_au" a New Zealand request looks up the first and an Australian one the
// second; the other key is not touched.
std::string xeroLocalisedBody(const http::RequestContext& ctx, std::string_view nzKey, std::string_view auKey) {
  return T(ctx, jurisdiction::IsNZ(ctx) ? nzKey : auKey);
}

// Heading and body are written with Text, so they are plain words and cannot carry markup. The
// card brings no outer margin: the spacing comes from the grid the caller puts around it.
void xeroSyncCard(Html& h, std::string_view iconPath, std::string_view heading, std::string_view body) {
  h.Markup(
      "<div class=\"rounded-xl border border-gray-200 bg-white p-6 shadow-sm\"><div class=\"flex h-11 w-11 "
      "items-center justify-center rounded-lg bg-indigo-50 text-indigo-700\">");
  icon(h, iconPath, "h-6 w-6");
  h.Markup("</div><h3 class=\"mt-4 text-lg font-semibold text-gray-900\">")
      .Text(heading)
      .Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">")
      .Text(body)
      .Markup("</p></div>");
}

// The number is a string that is printed as given; nothing here counts the cards, so the caller
// keeps the order right.
void xeroStepCard(Html& h, std::string_view number, std::string_view heading, std::string_view body) {
  h.Markup(
       "<div class=\"rounded-xl border border-gray-200 bg-white p-6 text-center shadow-sm\"><div class=\"mx-auto "
       "flex h-10 w-10 items-center justify-center rounded-full bg-indigo-600 text-base font-bold text-white\">")
      .Text(number)
      .Markup("</div><h3 class=\"mt-4 text-lg font-semibold text-gray-900\">")
      .Text(heading)
      .Markup("</h3><p class=\"mt-2 text-sm text-gray-700\">")
      .Text(body)
      .Markup("</p></div>");
}

// Draws a bare li, so the caller must have a ul open. The icon is flex-none, which keeps the check
// mark at its size when a long text wraps, and the small top margin sets it level with the first
// line.
void xeroWhenItem(Html& h, std::string_view text) {
  h.Markup("<li class=\"flex items-start gap-3\">");
  icon(h, kIconCheck, "mt-0.5 h-5 w-5 flex-none text-green-700");
  h.Markup("<span>").Text(text).Markup("</span></li>");
}

// The body is a callback given to Base, which adds the document around it. It captures ctx and
// antispamFields by reference, so both must outlive the call; the h inside it is the callback's
// own parameter and hides the outer one.
void IntegrationsXeroPage(Html& h, const http::RequestContext& ctx, const SafeHtml& antispamFields) {
  Base(h, ctx, T(ctx, "pub.xero.page_title"), T(ctx, "pub.xero.page_desc"), [&](Html& h) {
    pubNav(h, ctx);
    // This main element stays open across the sections below and is closed by the last line of the
    // callback.
    h.Markup("<main class=\"mx-auto max-w-5xl px-4 py-12 text-gray-800\">");

    // Hero.
    h.Markup(
         "<section class=\"text-center\"><p class=\"inline-block rounded-full bg-indigo-50 px-3 py-1 text-xs "
         "font-semibold uppercase tracking-wide text-indigo-700\">")
        .Text(T(ctx, "pub.xero.badge"))
        .Markup("</p><h1 class=\"mt-4 text-4xl font-bold text-gray-900\">")
        .Text(T(ctx, "pub.xero.h1"))
        .Markup("</h1><p class=\"mx-auto mt-4 max-w-2xl text-lg text-gray-700\">")
        .Text(T(ctx, "pub.xero.hero_sub"))
        .Markup("</p><div class=\"mt-6\"><a href=\"/register\"")
        .Markup(kStartFree)
        .Text(T(ctx, "pub.nav.start_free"))
        .Markup("</a></div></section>");

    // The maker's note.
    h.Markup(
         "<aside class=\"mx-auto mt-12 max-w-3xl rounded-xl border border-amber-200 bg-amber-50 p-6 text-amber-900\">"
         "<h2 class=\"text-sm font-semibold uppercase tracking-wide\">")
        .Text(T(ctx, "pub.xero.note_title"))
        .Markup("</h2><p class=\"mt-2 text-sm\">")
        .Text(T(ctx, "pub.xero.note_body"))
        .Markup("</p></aside>");

    // What is sent.
    h.Markup("<section class=\"mt-16\">");
    sectionHeading(h, T(ctx, "pub.xero.sync_title"));
    // Three columns from the md width up, so the three cards fill one row; a fourth would start a
    // second row.
    h.Markup("<div class=\"mt-8 grid gap-6 md:grid-cols-3\">");
    xeroSyncCard(h, kIconPercent, T(ctx, "pub.xero.sync1_h"), T(ctx, "pub.xero.sync1_b"));
    // The middle card is the one whose body depends on the country; its heading and the two cards
    // beside it use the same keys for both.
    xeroSyncCard(h, kIconArrowDown, T(ctx, "pub.xero.sync2_h"),
                 xeroLocalisedBody(ctx, "pub.xero.sync2_b", "pub.xero.sync2_b_au"));
    xeroSyncCard(h, kIconPeople, T(ctx, "pub.xero.sync3_h"), T(ctx, "pub.xero.sync3_b"));
    h.Markup("</div></section>");

    // What comes back.
    h.Markup(
         "<section class=\"mx-auto mt-12 max-w-3xl rounded-xl border border-gray-200 bg-white p-6\">"
         "<h2 class=\"text-xl font-semibold text-gray-900\">")
        .Text(T(ctx, "pub.xero.twoway_title"))
        .Markup("</h2><p class=\"mt-2 text-gray-700\">")
        .Text(T(ctx, "pub.xero.twoway_body"))
        .Markup("</p></section>");

    // The accountants' box.
    h.Markup(
         "<section id=\"accountants\" class=\"mx-auto mt-12 max-w-3xl rounded-xl border border-indigo-200 "
         "bg-indigo-50 p-6\"><h2 class=\"text-xl font-semibold text-gray-900\">")
        .Text(T(ctx, "pub.xero.acct_title"))
        .Markup("</h2>");
    // The section and its heading are drawn in both cases, so a link to #accountants has its
    // target either way. Without the route the form is left out, because its post would have
    // nowhere to go, and antispamFields goes unused.
    if (routeExists(ctx, "/demo/request", "POST")) {
      h.Markup("<p class=\"mt-2 text-gray-700\">").Text(T(ctx, "pub.xero.acct_body")).Markup("</p>");
      demoForm(h, ctx, antispamFields);
      h.Markup("<p class=\"mt-3 text-xs text-gray-600\">").Text(T(ctx, "pub.xero.acct_note")).Markup("</p>");
    } else {
      h.Markup("<p class=\"mt-2 text-gray-700\">").Text(T(ctx, "pub.xero.acct_body_team")).Markup("</p>");
    }
    h.Markup("</section>");

    // How it works.
    h.Markup("<section class=\"mt-16\">");
    sectionHeading(h, T(ctx, "pub.xero.how_title"));
    h.Markup("<div class=\"mt-8 grid gap-6 md:grid-cols-3\">");
    // The step numbers are fixed here and not catalogue entries, so reordering the steps means
    // changing the keys and not the digits.
    xeroStepCard(h, "1", T(ctx, "pub.xero.how1_h"), T(ctx, "pub.xero.how1_b"));
    xeroStepCard(h, "2", T(ctx, "pub.xero.how2_h"), T(ctx, "pub.xero.how2_b"));
    xeroStepCard(h, "3", T(ctx, "pub.xero.how3_h"), T(ctx, "pub.xero.how3_b"));
    h.Markup("</div></section>");

    // When a push runs.
    h.Markup(
         "<section class=\"mx-auto mt-12 max-w-3xl rounded-xl border border-gray-200 bg-white p-6\">"
         "<h2 class=\"text-xl font-semibold text-gray-900\">")
        .Text(T(ctx, "pub.xero.when_title"))
        .Markup("</h2><p class=\"mt-2 text-gray-700\">")
        .Text(T(ctx, "pub.xero.when_intro"))
        .Markup("</p><ul class=\"mt-4 space-y-2 text-gray-800\">");
    // The keys are written out in full and drawn in this order. A sixth moment needs its key added
    // here as well as its text in the catalogue.
    for (const char* key : {"pub.xero.when1", "pub.xero.when2", "pub.xero.when3", "pub.xero.when4", "pub.xero.when5"})
      xeroWhenItem(h, T(ctx, key));
    h.Markup("</ul></section>");

    // Status.
    h.Markup(
         "<section class=\"mx-auto mt-12 max-w-3xl rounded-xl bg-gray-100 p-6\"><h2 class=\"text-xl font-semibold "
         "text-gray-900\">")
        .Text(T(ctx, "pub.xero.status_title"))
        .Markup("</h2><ul class=\"mt-3 list-disc space-y-2 pl-5 text-gray-800\"><li>")
        .Text(T(ctx, "pub.xero.status2"))
        .Markup("</li><li>")
        .Text(xeroLocalisedBody(ctx, "pub.xero.status3", "pub.xero.status3_au"))
        .Markup("</li></ul></section>");

    // Closing call.
    h.Markup(
         "<section class=\"mt-16 rounded-2xl bg-indigo-700 px-6 py-10 text-center text-white\">"
         "<h2 class=\"text-2xl font-bold\">")
        .Text(T(ctx, "pub.xero.cta_title"))
        .Markup("</h2><p class=\"mx-auto mt-3 max-w-2xl text-indigo-50\">")
        .Text(T(ctx, "pub.xero.cta_body"))
        .Markup(
            "</p><div class=\"mt-6\"><a href=\"/register\" class=\"inline-block rounded-lg bg-white px-6 py-3 "
            "text-sm font-semibold text-indigo-700 shadow-sm hover:bg-indigo-50\">")
        .Text(T(ctx, "pub.nav.start_free"))
        .Markup("</a></div></section>");

    h.Markup("</main>");
  });
}

}  // namespace html
