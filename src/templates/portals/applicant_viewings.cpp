// The applicant's open homes page inside the signed-in applicant shell.
#include "templates/portals/applicant_viewings.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {

// Hands the whole page body to ApplicantApp as a callback. The body draws the heading, then either
// the empty box or one article for each row, then the closing note. It captures rows and ctx by
// reference, so they must stay alive until ApplicantApp has run it.
void ApplicantViewingsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                           const std::vector<ApplicantViewing>& rows) {
  ApplicantApp(
      h, ctx, T(ctx, "nav.viewings"), "viewings",
      [&](Html& h) {
        h.Markup("<div class=\"max-w-3xl mx-auto\"><h1 class=\"text-2xl font-bold text-gray-900\">")
            .Text(T(ctx, "av.title"));
        h.Markup("</h1><p class=\"mt-1 mb-4 text-sm text-gray-600\">").Text(T(ctx, "av.subtitle")).Markup("</p>");
        // With no rows the loop below makes no passes, so the page is heading, this box and the
        // note.
        if (rows.empty()) {
          h.Markup(
              "<div class=\"rounded-lg border border-gray-200 bg-white p-6 text-center\"><p class=\"text-gray-800\">");
          h.Text(T(ctx, "av.empty"))
              .Markup("</p><p class=\"mt-1 text-sm text-gray-600\">")
              .Text(T(ctx, "av.empty_hint"));
          h.Markup("</p></div>");
        }
        for (const auto& v : rows) {
          h.Markup(
              "<article class=\"mb-3 flex flex-wrap items-center justify-between gap-3 rounded-lg border border-gray-200 "
              "bg-white p-4\" data-viewing><div><p class=\"font-semibold text-gray-900\">");
          h.Text(v.PropertyAddress).Markup("</p><p class=\"text-sm text-gray-800\">").Text(v.When);
          h.Markup("</p><p class=\"text-xs text-gray-600\">").Text(std::to_string(v.DurationMinutes)).Text(" ");
          h.Text(T(ctx, "av.minutes")).Text(" · ").Text(v.LandlordName).Markup("</p></div>");
          // Registered picks the route: ID "7" posts to /apply/viewings/7/cancel when registered
          // and to /apply/viewings/7/register when not. The ID is joined in as it stands, so it
          // has to suit a path segment.
          h.Markup("<form method=\"POST\"")
              .Attr("action", "/apply/viewings/" + v.ID + (v.Registered ? "/cancel" : "/register"));
          h.Markup(" class=\"flex items-center gap-3\">");
          // A browser sends only the fields of the submitted form, so each row's form carries its
          // own CSRF field.
          CSRFField(h, ctx);
          // Tests the same flag as the action above. Change both together, or the button's words
          // and its route no longer agree.
          if (v.Registered) {
            h.Markup("<span class=\"text-sm text-green-800\"><span aria-hidden=\"true\">&#10003;</span> ");
            h.Text(T(ctx, "av.registered"))
                .Markup(
                    "</span><button type=\"submit\" class=\"text-sm text-gray-600 "
                    "hover:text-red-700 underline\">");
            h.Text(T(ctx, "av.cancel")).Markup("</button>");
          } else {
            h.Markup(
                "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
                "hover:bg-teal-800\">");
            h.Text(T(ctx, "av.register")).Markup("</button>");
          }
          h.Markup("</form></article>");
        }
        h.Markup("<p class=\"mt-4 text-xs text-gray-600\">").Text(T(ctx, "av.note")).Markup("</p></div>");
      },
      flash);
}

}  // namespace html
