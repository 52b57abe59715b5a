// The applicant's consent page: two checkboxes in one card, posted to /apply/profile/consent.
#include "templates/portals/applicant_credit.h"

#include "i18n/i18n.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Draws the consent form inside the applicant layout: the page function hands ApplicantApp a
// callback that writes the heading and one card, and this helper writes a checkbox row for each
// consent. The stored flags decide which boxes start ticked. Both boxes sit in the same form, so
// one save posts the two answers together. A browser sends nothing for an unticked checkbox, so a
// withheld consent reaches the handler as a missing name, not as a zero.
void box(Html& h, const http::RequestContext& ctx, const char* name, bool checked, const char* label,
         const char* detail) {
  h.Markup("<label class=\"flex items-start gap-3 py-2\"><input type=\"checkbox\" value=\"1\" class=\"mt-1 h-4 w-4\"")
      .Attr("name", name);
  // The input tag is still open here; the attribute has to go out before the next call writes the
  // bracket that closes it.
  if (checked) h.Markup(" checked");
  h.Markup("><span><span class=\"block font-medium text-gray-900\">")
      .Text(T(ctx, label))
      .Markup("</span><span class=\"block text-sm text-gray-600\">")
      .Text(T(ctx, detail))
      .Markup("</span></span></label>");
}

}  // namespace

void ApplicantCreditPage(Html& h, const http::RequestContext& ctx, const ApplicantCreditData& d) {
  ApplicantApp(
      h, ctx, T(ctx, "credit.title"), "credit",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "credit.title")).Markup("</h1>");
        Card(h, [&](Html& h) {
          h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">")
              .Text(T(ctx, "consent.title"))
              .Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">")
              .Text(T(ctx, "consent.intro"))
              .Markup("</p><form method=\"POST\" action=\"/apply/profile/consent\" class=\"mt-4\">");
          // Has to stay between the form's opening and closing tags, or its field would not be
          // posted with the boxes.
          CSRFField(h, ctx);
          box(h, ctx, "consent_credit_check", d.ConsentCreditCheck, "consent.credit_label", "consent.credit_detail");
          box(h, ctx, "consent_background_check", d.ConsentBackgroundCheck, "consent.background_label",
              "consent.background_detail");
          h.Markup(
               "<div class=\"mt-4 flex flex-wrap items-center gap-3\"><button type=\"submit\" class=\"rounded-md "
               "bg-teal-700 px-4 py-2 text-sm font-medium text-white hover:bg-teal-800\">")
              .Text(T(ctx, "consent.save"))
              .Markup("</button><p class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "consent.privacy_note"))
              .Markup("</p></div></form>");
        });
      },
      d.Flash);
}

}  // namespace html
