/*
 * Draws the contact page inside the application shell, as one pass of writes to the Html sink. The
 * banner value picks what stands above the form: the success panel, an error box or nothing. The
 * form itself follows in every case, filled with the subject and message the caller passes in, so
 * a refused post can be shown again without retyping. Nothing is validated or sent here; the form
 * posts to /app/contact.
 */
#include "templates/public/support.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {

void ContactPage(Html& h, const http::RequestContext& ctx, std::string_view banner, std::string_view subject,
                 std::string_view message) {
  App(h, ctx, {.title = T(ctx, "ll.footer.contact"), .active = "contact", .flash = ""}, [&](Html& h) {
    h.Markup("<div class=\"max-w-2xl mx-auto\"><h1 class=\"text-2xl font-bold text-gray-900\">")
        .Text(T(ctx, "pub.contact.title"))
        .Markup("</h1><p class=\"mt-1 mb-6 text-sm text-gray-600\">")
        .Text(T(ctx, "pub.contact.subtitle"))
        .Markup("</p>");
    // The exact word "sent" is reserved as a state, so it never appears as text. Any other
    // non-empty banner falls to the red box below, and an empty one draws neither.
    if (banner == "sent") {
      h.Markup(
           "<div id=\"contact-sent\" role=\"status\" class=\"mb-6 flex gap-3 rounded-lg border border-green-200 "
           "bg-green-50 p-4\"><svg aria-hidden=\"true\" class=\"w-5 h-5 text-green-700 shrink-0\" fill=\"none\" "
           "stroke=\"currentColor\" viewBox=\"0 0 24 24\"><path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
           "stroke-width=\"2\" d=\"M5 13l4 4L19 7\"/></svg><div><p class=\"font-semibold text-green-900\">")
          .Text(T(ctx, "pub.contact.sent"))
          .Markup("</p><p class=\"text-sm text-green-900\">")
          .Text(T(ctx, "pub.contact.thanks"))
          .Markup("</p><a href=\"/app/\" class=\"mt-2 inline-block text-sm font-medium text-green-900 underline\">")
          .Text(T(ctx, "pub.contact.back_to_dashboard"))
          .Markup("</a></div></div>");
    } else if (!banner.empty()) {
      // The banner passes through translateFlash before it is written, so the caller may hand over
      // what that function accepts instead of finished wording.
      h.Markup(
           "<div id=\"contact-error\" role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-4 "
           "text-sm text-red-800\">")
          .Text(translateFlash(ctx, banner))
          .Markup("</div>");
    }
    Card(h, [&](Html& h) {
      h.Markup("<form method=\"post\" action=\"/app/contact\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      // The 200 limit is enforced by the browser on typing alone; the handler of the post can't
      // rely on it.
      FormGroup(h, "subject", T(ctx, "pub.contact.subject"), [&](Html& h) {
        h.Markup(
             "<input type=\"text\" id=\"subject\" name=\"subject\" maxlength=\"200\" required class=\"w-full "
             "rounded-md border border-gray-300 px-3 py-2\"")
            .Attr("placeholder", T(ctx, "pub.contact.subject_placeholder"))
            .Attr("value", subject)
            .Markup(">");
      });
      // A textarea has no value attribute, so the old message goes between its tags. The id
      // message-hint must match aria-describedby for the limit to be announced with the field.
      FormGroup(h, "message", T(ctx, "pub.contact.message"), [&](Html& h) {
        h.Markup(
             "<textarea id=\"message\" name=\"message\" rows=\"8\" maxlength=\"5000\" required "
             "aria-describedby=\"message-hint\" class=\"w-full resize-y rounded-md border border-gray-300 px-3 "
             "py-2\"")
            .Attr("placeholder", T(ctx, "pub.contact.message_placeholder"))
            .Markup(">")
            .Text(message)
            .Markup("</textarea><p id=\"message-hint\" class=\"mt-1 text-xs text-gray-600\">")
            .Text(T(ctx, "pub.contact.max_chars"))
            .Markup("</p>");
      });
      h.Markup(
           "<div class=\"flex justify-end\"><button type=\"submit\" class=\"px-4 py-2 text-sm font-medium "
           "rounded-lg bg-indigo-600 text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "pub.contact.send"))
          .Markup("</button></div></form>");
    });
    h.Markup("</div>");
  });
}

}  // namespace html
