// The applicant's bank-connect information page. It reads nothing but the language: every
// applicant sees the same page, connected or not.
#include "templates/applicant_income/applicant_income_connect.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {

// ApplicantIncomePage links here when no bank is connected, BankAvailable is set and the route
// exists. This page takes none of those values, so the choice to offer it is made there and not
// repeated here.
void ApplicantIncomeConnectInfoPage(Html& h, const http::RequestContext& ctx) {
  // Looked up once and used twice, for the layout's title and the heading. The body holds it by
  // reference, so it has to be drawn before this function returns.
  const std::string title = T(ctx, "apply.bank.page_title");
  ApplicantApp(h, ctx, title, "income", [&](Html& h) {
    // The chain closes the heading's row but leaves the narrow max-w-2xl column open; the card
    // goes inside it.
    h.Markup(
         "<div class=\"flex flex-wrap items-center justify-between gap-3 mb-6\"><h1 class=\"text-2xl font-bold "
         "text-gray-900\">")
        .Text(title)
        .Markup("</h1><a href=\"/apply/income\" class=\"text-sm text-teal-800 hover:underline\">&larr; ")
        .Text(T(ctx, "apply.bank.back_to_income"))
        .Markup("</a></div><div class=\"max-w-2xl\">");
    // The card's icon is hidden from screen readers, as the heading beside it carries the meaning.
    // Starting is a plain link, not a form, and cancelling leads to the same income page as the
    // link at the top.
    Card(h, [&](Html& h) {
      h.Markup(
           "<div class=\"flex items-start gap-3\"><span class=\"flex h-10 w-10 shrink-0 items-center justify-center "
           "rounded-lg bg-teal-50 text-teal-700\" aria-hidden=\"true\"><svg class=\"h-6 w-6\" fill=\"none\" "
           "stroke=\"currentColor\" stroke-width=\"2\" viewBox=\"0 0 24 24\"><rect x=\"2\" y=\"5\" width=\"20\" "
           "height=\"14\" rx=\"2\"/><path d=\"M2 10h20\"/></svg></span><div><h2 class=\"text-lg font-semibold "
           "text-gray-900\">")
          .Text(T(ctx, "apply.bank.info_h2"))
          .Markup("</h2><p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "apply.bank.info_subtitle"))
          .Markup("</p></div></div>");
      // The catalogue's paragraph is markup of our own.
      h.Markup("<div class=\"mt-4 space-y-3 text-sm text-gray-800\">")
          .Raw(SafeHtml::Trusted(T(ctx, "apply.bank.info_html")))
          .Markup(
              "</div><div class=\"mt-6 flex flex-wrap gap-3\"><a id=\"bank-connect-start\" "
              "href=\"/apply/income/connect/start\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium "
              "text-white hover:bg-teal-800\">")
          .Text(T(ctx, "apply.bank.connect_btn"))
          .Markup(
              "</a><a href=\"/apply/income\" class=\"rounded-md border border-gray-300 px-4 py-2 text-sm font-medium "
              "text-gray-800 hover:bg-gray-50\">")
          .Text(T(ctx, "btn.cancel"))
          .Markup("</a></div><p class=\"mt-4 text-xs text-gray-600\">")
          .Text(T(ctx, "apply.bank.disclaimer"))
          .Markup("</p>");
    });
    // Closes the column opened before the card.
    h.Markup("</div>");
  });
}

}  // namespace html
