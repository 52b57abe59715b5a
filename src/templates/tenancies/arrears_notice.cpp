// The printable rent-arrears notice.
#include "templates/tenancies/arrears_notice.h"

#include <fmt/format.h>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"

namespace html {

// Returns a reference into d, not a copy, so d must outlive the result; do not pass a temporary
// and keep what comes back.
const std::string& arrearsNoticeLandlordDisplay(const ArrearsNoticeData& d) {
  return d.LandlordCompany.empty() ? d.LandlordName : d.LandlordCompany;
}

std::string arrearsAmountStr(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// Writes the document from top to bottom, so the order of the calls is the order of the page. A
// tag that takes attributes is left open by Markup, filled by Attr and closed by a later Markup.
// Markup gets fixed fragments only; values and translations go through Text or Attr, and new ones
// should do the same.
void ArrearsNoticePage(Html& h, const http::RequestContext& ctx, const ArrearsNoticeData& d) {
  // Ready-made text, as are the title, the rent, the demand and the warning. Changing
  // d.ArrearsCents alone does not change what the page shows.
  const std::string& amount = d.Amount;
  // Used in the From block and under the signature line, so both name the same party.
  const std::string& sender = arrearsNoticeLandlordDisplay(d);
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>")
      .Text("Rent Arrears Notice - " + d.PropertyAddress)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup(">");
  // On paper the toolbar disappears and the card loses its frame, padding and width limit. The
  // !important marks let these rules win over the utility classes on the same elements, such as
  // flex on the toolbar.
  h.Markup(
      "<style>body{font-family:'Times New Roman',Times,serif}@media print{.screen-only{display:none!important}"
      "body{background:#fff!important;padding:0!important;margin:0!important}.notice-card{box-shadow:none!important;"
      "border:0!important;padding:0!important;margin:0!important;border-radius:0!important;max-width:none!important;"
      "width:100%!important}}</style></head>");
  // The toolbar carries screen-only and so is not printed. Its two plain buttons only name an
  // action in data-action; they have no form or handler in the markup.
  h.Markup(
       "<body class=\"bg-gray-100\"><div class=\"screen-only mx-auto flex max-w-3xl flex-wrap items-center gap-3 "
       "px-4 pt-6\"><button type=\"button\" data-action=\"close-window\" data-href=\"/app/tenancies\" class=\"mr-auto "
       "text-sm text-gray-700 hover:underline\">")
      .Text(T(ctx, "ll.arrears_notice.close"))
      .Markup(
          "</button><button type=\"button\" data-action=\"print\" class=\"rounded-md border border-gray-300 bg-white "
          "px-3 py-2 text-sm text-gray-800\">")
      .Text(T(ctx, "ll.arrears_notice.print_pdf"))
      .Markup(
          "</button><a id=\"download-pdf\" class=\"rounded-md border border-gray-300 bg-white px-3 py-2 text-sm "
          "text-gray-800\"")
      .Attr("href", "/app/tenancies/" + d.TenancyID + "/arrears-notice.pdf")
      .Markup(">")
      .Text(T(ctx, "ll.notice.download_pdf"))
      .Markup("</a><form id=\"send-form\" method=\"post\"")
      .Attr("action", "/app/tenancies/" + d.TenancyID + "/arrears-notice")
      .Attr("data-i18n-sending", T(ctx, "ll.overdue.sending"))
      .Markup(">");
  // Has to be written between the form's opening and closing tags, or the token would not be
  // posted with the notice.
  CSRFField(h, ctx);
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-indigo-600 px-3 py-2 text-sm font-medium text-white "
       "hover:bg-indigo-700\">")
      .Text(T(ctx, "ll.arrears_notice.send_to_tenant"))
      .Markup("</button></form></div>");

  h.Markup(
       "<main class=\"mx-auto max-w-3xl px-4 py-6\"><article class=\"notice-card rounded-lg border border-gray-200 "
       "bg-white p-10 shadow text-gray-900\"><header class=\"mb-6 border-b-2 border-gray-800 pb-4 text-center\"><h1 "
       "class=\"text-2xl font-bold uppercase tracking-widest\">")
      .Text(d.Title)
      .Markup("</h1><p class=\"mt-1 text-sm\">")
      .Text(d.Pursuant)
      .Markup("</p></header>");
  h.Markup("<p class=\"mb-6 text-sm\"><strong>").Text(T(ctx, "ll.arrears_notice.date_label")).Markup("</strong> ");
  // The date comes from the caller, not from the server's clock, and is printed again beside the
  // signature.
  h.Text(fmtDate(d.Today)).Markup("</p>");

  h.Markup(
       "<div class=\"mb-6 grid grid-cols-2 gap-6 text-sm\"><div><p class=\"mb-1 text-xs uppercase tracking-wide "
       "text-gray-600\">")
      .Text(T(ctx, "ll.arrears_notice.from_label"))
      .Markup("</p><p class=\"font-bold\">")
      .Text(sender)
      .Markup("</p>");
  // With a company the bold line above names the company and the person follows here. Without one
  // the bold line is already the person's name, which would otherwise appear twice.
  if (!d.LandlordCompany.empty()) h.Markup("<p>").Text(d.LandlordName).Markup("</p>");
  h.Markup("<p>").Text(d.LandlordEmail).Markup("</p>");
  // The phone is optional and leaves no empty paragraph; the e-mail line above is written in any
  // case.
  if (!d.LandlordPhone.empty()) h.Markup("<p>").Text(d.LandlordPhone).Markup("</p>");
  h.Markup("</div><div><p class=\"mb-1 text-xs uppercase tracking-wide text-gray-600\">")
      .Text(T(ctx, "ll.arrears_notice.to_label"))
      .Markup("</p><p class=\"font-bold\">")
      .Text(d.TenantNames)
      .Markup("</p><p>")
      .Text(d.PropertyAddress)
      .Markup("</p></div></div>");

  // The space before the reference and the full stop after it are added here, so ArrearsLegRef
  // comes without its own.
  h.Markup("<div class=\"mb-6 rounded border border-gray-300 bg-gray-50 p-4 text-sm\"><p>")
      .Text(T(ctx, "ll.arrears_notice.re_prefix"))
      .Markup(" <strong>")
      .Text(d.PropertyAddress)
      .Markup("</strong></p><p class=\"mt-1\">")
      .Text(T(ctx, "ll.arrears_notice.given_pursuant") + " " + d.ArrearsLegRef + ".")
      .Markup("</p></div>");

  // One sentence joined from three translations and the amount. The spaces and the final full stop
  // are supplied here, so a translation that brought its own would double them.
  h.Markup("<p id=\"arrears-amount\" class=\"mb-3 text-sm\">")
      .Text(T(ctx, "ll.arrears_notice.arrears_intro"))
      .Markup(" <strong>")
      .Text(T(ctx, "ll.arrears_notice.arrears_bold"))
      .Markup("</strong> ")
      .Text(T(ctx, "ll.arrears_notice.in_amount"))
      .Markup(" <strong class=\"text-red-700\">")
      .Text(amount)
      .Markup("</strong>.");
  // Left out at zero or below, so the notice never speaks of 0 days outstanding. The leading space
  // parts it from the full stop before it.
  if (d.DaysInArrears > 0) h.Markup(" ").Text(Tf(ctx, "ll.arrears_notice.outstanding_days", d.DaysInArrears));
  h.Markup("</p>");
  // One deadline, the jurisdiction's, in both sentences.
  h.Markup("<p id=\"arrears-demand\" class=\"mb-3 text-sm\">")
      .Text(d.Demand)
      .Markup("</p><p class=\"mb-6 text-sm\">")
      .Text(Tf(ctx, perFrequencyKey("ll.arrears_notice.current_rent_per_week", d.PaymentFrequency), d.Rent))
      .Markup(" ")
      .Text(T(ctx, "ll.arrears_notice.pay_ontime"))
      .Markup("</p>");
  // The heading is looked up for the request, while the warning is printed as it stands in d, in
  // the wording its PDF uses.
  h.Markup(
       "<div id=\"arrears-warning\" class=\"mb-6 rounded border-4 border-double border-red-600 bg-red-50 p-4 "
       "text-sm\"><p class=\"mb-1 font-bold\">")
      .Text(T(ctx, "ll.arrears_notice.important_title"))
      .Markup("</p><p>")
      .Text(d.Warning)
      .Markup("</p></div>");
  // The e-mail address stands between two translated pieces, so a translation has to read well
  // around it.
  h.Markup("<p class=\"mb-8 text-sm\"><span class=\"font-semibold\">")
      .Text(T(ctx, "ll.arrears_notice.how_to_pay"))
      .Markup("</span> ")
      .Text(T(ctx, "ll.arrears_notice.contact_landlord") + " " + d.LandlordEmail + " " +
            T(ctx, "ll.arrears_notice.arrange_payment"))
      .Markup("</p>");
  // The empty bordered blocks are the lines to sign and date by hand; the sender and the notice
  // date are printed beneath them.
  h.Markup("<div class=\"mb-8 grid grid-cols-2 gap-8 text-sm\"><div><p>")
      .Text(T(ctx, "ll.arrears_notice.signed_landlord"))
      .Markup("</p><div class=\"mt-8 border-b border-gray-800\"></div><p class=\"mt-1 text-xs text-gray-600\">")
      .Text(sender)
      .Markup("</p></div><div><p>")
      .Text(T(ctx, "ll.arrears_notice.date_signed"))
      .Markup("</p><div class=\"mt-8 border-b border-gray-800\"></div><p class=\"mt-1 text-xs text-gray-600\">")
      .Text(fmtDate(d.Today))
      .Markup("</p></div></div>");
  // An empty domain falls back to a fixed name, so the footer sentence has no gap.
  h.Markup("<p class=\"text-center text-xs text-gray-600\">")
      .Text(Tf(ctx, "ll.arrears_notice.footer", d.AppDomain.empty() ? std::string("TallowBrook") : d.AppDomain))
      .Markup("</p></article></main>");
  // The page is not inside the application shell and loads its own scripts. They come last in the
  // body, when the elements above them are already parsed.
  h.Markup("<script").Attr("src", staticURL("/static/actions.js")).Markup("></script>");
  h.Markup("<script").Attr("src", staticURL("/static/letters.js")).Markup("></script></body></html>");
}

}  // namespace html
