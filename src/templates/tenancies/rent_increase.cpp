// The rent adjustment page and its notice letter.
#include "templates/tenancies/rent_increase.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "model/money_format.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/notices.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// Builds the rent adjustment page in one pass over RentIncreaseData: a tenancy card, a panel with
// the rules for the change, the wizard form and, once ShowLetter is set, the letter with its
// actions. Each of the three forms carries its own CSRF field and posts separately: the wizard
// form asks for a letter, the letter's first form mails it and its second records the new rent.
// The data attributes on the rent-wizard box feed the inline script, which sets the date field's
// minimum and hint. Everything but the letter is marked print:hidden, apart from the tenancy
// header and tabs, which come from shared helpers.
constexpr std::string_view kRentIncreaseInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// Adapts the date field to increases (minimum: the earliest effective date) and decreases (any date).
constexpr std::string_view kWizardScript = R"((function(){
var w=document.getElementById('rent-wizard');if(!w)return;
var cur=parseInt(w.getAttribute('data-current-cents'),10)||0,min=w.getAttribute('data-increase-min');
var rent=document.getElementById('rent-input'),date=document.getElementById('effective-date-input'),hint=document.getElementById('date-hint');
function update(){var m=(rent.value||'').replace(/^\$/,'').replace(/,/g,'').match(/^\s*(\d+(\.\d*)?|\.\d+)/);
var cents=m?Math.round(parseFloat(m[1])*100):0;
if(cents>0&&cents<cur){date.removeAttribute('min');hint.textContent=w.getAttribute('data-hint-decrease');}
else{date.setAttribute('min',min);if(date.value&&date.value<min)date.value=min;hint.textContent=w.getAttribute('data-hint-increase');}}
rent.addEventListener('input',update);update();})();)";

// One label and value of the tenancy card. It writes a dt and a dd in a div, so it belongs inside
// the dl that the page opens.
void pair(Html& h, std::string_view label, std::string_view value) {
  h.Markup("<div><dt class=\"text-xs text-gray-600\">")
      .Text(label)
      .Markup(
          "</dt><dd class=\"text-sm font-medium "
          "text-gray-900\">");
  h.Text(value).Markup("</dd></div>");
}

// Writes the action buttons first and the letter below them, called only when ShowLetter is set.
// The actions and the preview caption are print:hidden, so printing the page yields the letter and
// not its controls. Button labels are translated through T, while the letter's headings,
// paragraphs and table labels are English literals whatever the reader's language.
void letter(Html& h, const http::RequestContext& ctx, const RentIncreaseData& d) {
  h.Markup(
      "<div class=\"flex gap-3 print:hidden\"><button type=\"button\" data-action=\"print\" class=\"px-4 "
      "py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white hover:bg-gray-50\">");
  h.Text(T(ctx, "btn.print_pdf")).Markup("</button>");
  // The same letter as a signed PDF, filed with the tenancy and mailed to its tenant.
  h.Markup("<form id=\"email-letter-form\" method=\"POST\"")
      .Attr("action", "/app/tenancies/" + d.TenancyID + "/email-letter")
      .Markup(">");
  CSRFField(h, ctx);
  // Adds a hidden field to whichever form is open at that moment, so each call has to stand
  // between a form's opening tag and its closing tag. Both forms below use it.
  auto hidden = [&](std::string_view name, std::string_view value) {
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
  };
  hidden("letter_type", "rent_increase");
  hidden("notice_date", d.NoticeDate);
  // The date goes out twice: effective_date in the letter's wording, such as "5 March 2025", and
  // effective_date_iso as "2025-03-05".
  hidden("effective_date", d.EffectiveDate);
  hidden("effective_date_iso", d.EffectiveISO);
  hidden("owner_name", d.OwnerName);
  // Amounts travel as whole cents in decimal, so a rent of $550 is posted as "55000" and needs no
  // parsing of currency text.
  hidden("current_rent_cents", std::to_string(d.CurrentRentCents));
  hidden("new_rent_cents", std::to_string(d.NewRentCents));
  hidden("payment_frequency", d.PaymentFrequency);  // of both rents
  NoticeServiceHidden(h, d.Service);                // the PDF is served as the page says
  h.Markup(
      "<button type=\"submit\" id=\"email-letter-btn\" class=\"px-4 py-2 text-sm font-medium rounded-lg "
      "bg-indigo-600 text-white hover:bg-indigo-700\">");
  h.Text(T(ctx, "ll.notice.email_to_tenant")).Markup("</button>");
  LetterDownloadButton(h, ctx, d.TenancyID);
  h.Markup("</form>");
  // The new rent itself, kept from its effective date as a row of the rent schedule: the periods
  // before it keep the rent they had.
  h.Markup("<form id=\"record-rent-form\" method=\"POST\"")
      .Attr("action", "/app/tenancies/" + d.TenancyID + "/rent-increase/record")
      .Markup(">");
  CSRFField(h, ctx);
  // A browser submits only the fields of the form whose button was pressed, so the new rent and
  // its frequency are repeated here.
  hidden("new_rent_cents", std::to_string(d.NewRentCents));
  hidden("payment_frequency", d.PaymentFrequency);
  // Here effective_date holds the ISO date, unlike the field of the same name in the mailing form
  // above, which holds the worded one. The two handlers can't share a reading of it.
  hidden("effective_date", d.EffectiveISO);
  h.Markup(
      "<button type=\"submit\" id=\"record-rent-btn\" class=\"px-4 py-2 text-sm font-medium rounded-lg border "
      "border-indigo-300 bg-white text-indigo-800 hover:bg-indigo-50\">");
  h.Text(T(ctx, "ll.notice.record_rent")).Markup("</button></form></div>");
  // The hint explains the recording button and names the effective date in the letter's wording.
  // It lies outside the notice-letter box and isn't printed.
  h.Markup("<p class=\"text-xs text-gray-600 print:hidden\">")
      .Text(Tf(ctx, "ll.notice.record_rent_hint", d.EffectiveDate));
  h.Markup("</p>");
  // The print variants remove the border, shadow and padding, so the sheet on paper doesn't look
  // like a card on a screen.
  h.Markup(
      "<div id=\"notice-letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 "
      "print:border-0 print:shadow-none print:p-0\"><p class=\"text-xs text-gray-600 mb-4 print:hidden\">");
  h.Text(T(ctx, "ll.notice.letter_preview")).Markup("</p><div class=\"font-serif text-gray-900 space-y-4\">");
  h.Markup("<p class=\"text-right\">").Text(d.NoticeDate).Markup("</p>");
  h.Markup("<p><strong>To: ").Text(d.AllTenantNames).Markup("</strong><br>").Text(d.PropertyAddress).Markup("</p>");
  h.Markup("<h2 class=\"text-center font-bold uppercase border-b border-gray-400 pb-2\">");
  h.Text(d.IsDecrease ? "Notice of Rent Reduction" : "Notice of Rent Increase").Markup("</h2><p>");
  // The reduction text cites no legislation; only the increase text is completed with
  // LegislationRef and a full stop, so that value must not bring its own.
  if (d.IsDecrease)
    h.Text(
        "I/We, the landlord(s) of the above-referenced property, hereby give notice of a rent reduction, effective "
        "from the date shown below.");
  else
    h.Text(
        "I/We, the landlord(s) of the above-referenced property, hereby give you formal notice of a rent increase "
        "in accordance with " +
        d.LegislationRef + ".");
  h.Markup("</p><table class=\"w-full text-left\"><tbody>");
  // One line of the rent table. With strong set, the value is bold and larger, which the letter
  // uses for the new rent and its date. The class attribute is left open by the first statement
  // and closed by the second.
  auto row = [&](std::string_view label, std::string_view value, bool strong) {
    h.Markup("<tr><th scope=\"row\" class=\"py-1 pr-4 font-normal\">").Text(label).Markup("</th><td class=\"py-1");
    h.Markup(strong ? " font-bold text-lg" : "").Markup("\">").Text(value).Markup("</td></tr>");
  };
  // Any value other than "monthly" or "fortnightly", an empty one included, is worded as weekly.
  // The amounts aren't converted: they are already per period of PaymentFrequency, and only the
  // words follow it.
  const std::string adj = d.PaymentFrequency == "monthly"       ? "monthly"
                          : d.PaymentFrequency == "fortnightly" ? "fortnightly"
                                                                : "weekly";
  const std::string per = adj == "monthly" ? " per month" : adj == "fortnightly" ? " per fortnight" : " per week";
  row("Current " + adj + " rent:", fmtMoney(d.CurrentRentCents) + per, false);
  row("New " + adj + " rent:", fmtMoney(d.NewRentCents) + per, true);
  // The subtraction is turned round for a reduction so that the amount stays positive. From 55000
  // to 50000 cents it gives 5000, printed as "$50 per week less"; from 55000 to 58000 it gives
  // 3000, "$30 per week more".
  if (d.IsDecrease) row("Reduction amount:", fmtMoney(d.CurrentRentCents - d.NewRentCents) + per + " less", false);
  else row("Increase amount:", fmtMoney(d.NewRentCents - d.CurrentRentCents) + per + " more", false);
  row("Date new rent takes effect:", d.EffectiveDate, true);
  h.Markup("</tbody></table>");
  // Received is empty until a usable post has said how the notice is served, and then the line
  // about service is left out.
  if (!d.Service.Received.empty())
    h.Markup("<p id=\"served-line\">").Text(NoticeServedLine(ctx, d.Service)).Markup("</p>");
  // Only an increase states a minimum notice period. NoticePeriod is a finished phrase such as "60
  // days", placed into the sentence as it stands.
  if (!d.IsDecrease)
    h.Markup("<p>")
        .Text(fmt::format("This notice is given at least {} before the effective date, counted from the day "
                          "it is received, satisfying the minimum notice requirement under the applicable "
                          "legislation.",
                          d.NoticePeriod))
        .Markup("</p>");
  h.Markup("<div class=\"pt-4\"><p class=\"font-bold\">Landlord / Property Manager:</p><p>").Text(d.OwnerName);
  if (!d.OwnerCompany.empty()) h.Text(" - " + d.OwnerCompany);
  // The runs of 35 and 19 underscores are the blanks for a signature and a date written by hand.
  h.Markup("</p><p class=\"text-sm text-gray-600\">Signature: ").Text(std::string(35, '_'));
  h.Markup("&nbsp;&nbsp;Date: ").Text(std::string(19, '_')).Markup("</p></div>");
  h.Markup("<p class=\"border-t border-gray-300 pt-2 text-center text-xs text-gray-600\">Generated with ");
  h.Text(countrySiteURL(d.Country, "/"))
      .Markup(" \u00B7 This notice does not constitute legal advice.</p></div></div>");
}

}  // namespace

std::string fmtMoney(std::int64_t cents) { return model::FormatMoneyCents(cents); }

// All content is written inside App's callback, so it lands within the application shell. The same
// function serves the first visit, a post that failed (ErrMsg) and a post that gave a letter
// (ShowLetter); the flags in the data alone decide which parts appear.
void RentIncreasePage(Html& h, const http::RequestContext& ctx, const RentIncreaseData& d) {
  App(h, ctx, {.title = T(ctx, "ll.notice.rent_title"), .active = "tenancies", .zone = d.Zone}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.notice.rent_title"), [&](Html& h) {
      // The button stands in the page header, outside the form, and submits it through its form
      // attribute. It works only while that value equals the id rent-increase-form set further
      // down. Once a letter is shown, the button is dropped.
      if (!d.ShowLetter)
        h.Markup(
             "<button type=\"submit\" form=\"rent-increase-form\" class=\"print:hidden inline-flex items-center "
             "px-4 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg hover:bg-indigo-700\">")
            .Text(T(ctx, "ll.notice.generate"))
            .Markup("</button>");
    });
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-6\"><p class=\"text-sm text-gray-600 print:hidden\">");
    h.Text(T(ctx, "ll.notice.rent_subtitle")).Markup("</p>");

    h.Markup(
        "<div class=\"bg-white rounded-lg border border-gray-200 p-5 print:hidden\"><h2 class=\"text-sm "
        "font-semibold text-gray-900 mb-3\">");
    h.Text(T(ctx, "ll.notice.lbl_tenancy")).Markup("</h2><dl class=\"grid grid-cols-1 sm:grid-cols-2 gap-3\">");
    pair(h, T(ctx, "ll.notice.lbl_property"), d.PropertyAddress);
    pair(h, T(ctx, "ll.notice.lbl_tenant"), d.AllTenantNames);
    // perFrequencyKey receives the weekly translation key and the frequency, so the words beside
    // the amount match the period that the amount is for.
    pair(h, T(ctx, "ll.notice.lbl_current_rent"),
         fmtMoney(d.CurrentRentCents) + " " + T(ctx, perFrequencyKey("ll.notice.per_week", d.PaymentFrequency)));
    pair(h, T(ctx, "ll.notice.lbl_started"), fmtDate(d.StartDate));
    // The row is left out when no earlier change is known. The weekly amount is passed as 0
    // because only the rent per period, LastIncreaseCents, is at hand here, together with its own
    // frequency, which may differ from the current one.
    if (!d.LastIncreaseDate.empty())
      pair(h, T(ctx, "ll.notice.lbl_last_change"),
           fmtDate(d.LastIncreaseDate) + " (" +
               fmtRentDisplayI18n(ctx, 0, d.LastIncreaseCents, d.LastIncreaseFrequency) + ")");
    h.Markup("</dl></div>");

    // The reduction panel needs a finished letter as well as IsDecrease. Before a post, and after
    // one that failed, the rules for an increase are shown, since the direction of the change
    // isn't settled yet.
    if (d.ShowLetter && d.IsDecrease) {
      h.Markup(
          "<div class=\"rounded-lg border border-green-300 bg-green-50 p-5 print:hidden\"><h2 class=\"text-sm "
          "font-semibold text-green-900\">");
      h.Text(T(ctx, "ll.notice.reduction_title")).Markup("</h2><p class=\"mt-1 text-sm text-green-900\">");
      h.Text(Tf(ctx, "ll.notice.reduction_note", d.NoticePeriod, d.Interval));
      h.Markup("</p></div>");
    } else {
      h.Markup(
          "<div class=\"rounded-lg border border-indigo-200 bg-indigo-50 p-5 print:hidden\"><h2 class=\"text-sm "
          "font-semibold text-indigo-900\">");
      h.Text(T(ctx, "ll.notice.legal_req_title")).Markup("</h2><div class=\"mt-3 grid grid-cols-2 gap-4\"><div>");
      h.Markup("<p class=\"text-xs text-indigo-900\">").Text(T(ctx, "ll.notice.earliest_send")).Markup("</p>");
      h.Markup("<p id=\"earliest-notice\" class=\"font-bold\">").Text(fmtDate(d.EarliestNoticeDate)).Markup("</p>");
      h.Markup("<p class=\"text-xs text-indigo-900\">").Text(T(ctx, "ll.notice.today")).Markup("</p></div><div>");
      h.Markup("<p class=\"text-xs text-indigo-900\">").Text(T(ctx, "ll.notice.earliest_effective")).Markup("</p>");
      h.Markup("<p id=\"earliest-effective\" class=\"font-bold\">")
          .Text(fmtDate(d.EarliestEffectiveDate))
          .Markup("</p>");
      h.Markup("<p class=\"text-xs text-indigo-900\">").Text(Tf(ctx, "ll.notice.notice_days_req", d.NoticePeriod));
      h.Markup("</p></div></div><p class=\"mt-3 text-sm text-indigo-900\">");
      h.Text(Tf(ctx, "ll.notice.increase_only", d.LegislationRef)).Markup("</p>");
      // The cap warning comes as finished text; when it is empty, no paragraph is written.
      if (!d.RentCapWarning.empty())
        h.Markup("<p id=\"rent-cap\" class=\"mt-2 text-sm font-bold text-amber-800\">")
            .Text(d.RentCapWarning)
            .Markup("</p>");
      h.Markup("</div>");
    }

    h.Markup(
        "<div class=\"bg-white rounded-lg border border-gray-200 p-5 print:hidden\"><h2 class=\"text-sm "
        "font-semibold text-gray-900 mb-3\">");
    h.Text(T(ctx, "ll.notice.generate_notice")).Markup("</h2>");
    if (!d.ErrMsg.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-3 rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">")
          .Text(d.ErrMsg)
          .Markup("</div>");
    // These attributes are the script's whole input, and their names must match those it reads.
    // The current rent is in cents and the minimum date is "YYYY-MM-DD", the form that a date
    // input takes and that sorts correctly as text.
    h.Markup("<div id=\"rent-wizard\"").Attr("data-current-cents", std::to_string(d.CurrentRentCents));
    h.Attr("data-increase-min", d.EarliestEffectiveDate)
        .Attr("data-hint-decrease", T(ctx, "ll.notice.rent_date_hint_decrease"));
    h.Attr("data-hint-increase", Tf(ctx, "ll.notice.rent_date_hint_increase", fmtDate(d.EarliestEffectiveDate)));
    // Without an action attribute the form posts back to the page's own address, which then shows
    // either the letter or the error above.
    h.Markup("><form id=\"rent-increase-form\" method=\"post\">");
    CSRFField(h, ctx);
    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    FormGroup(h, "rent-input", T(ctx, perFrequencyKey("ll.notice.lbl_new_rent", d.PaymentFrequency)), [&](Html& h) {
      // The field is named new_weekly_rent, yet the amount is per period of PaymentFrequency, as
      // its label and hint say. A fortnightly tenancy therefore posts its fortnightly rent under
      // this name.
      h.Markup(
          "<div class=\"flex items-center gap-1\"><span aria-hidden=\"true\">$</span><input type=\"text\" "
          "id=\"rent-input\" name=\"new_weekly_rent\" inputmode=\"decimal\" required");
      h.Attr("value", d.NewRentStr);
      // The placeholder shows whole dollars. In the default rounding mode nearbyint takes halves
      // to the even number, so 55050 cents show as $550 and 55150 cents as $552.
      h.Attr("placeholder",
             fmt::format("Current: ${:.0f}", std::nearbyint(static_cast<double>(d.CurrentRentCents) / 100)));
      h.Markup(" class=\"").Markup(kRentIncreaseInput).Markup("\"></div><p class=\"mt-1 text-xs text-gray-600\">");
      h.Text(T(ctx, perFrequencyKey("ll.notice.rent_hint", d.PaymentFrequency))).Markup("</p>");
    });
    FormGroup(h, "effective-date-input", T(ctx, "ll.notice.lbl_effective_date"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"effective-date-input\" name=\"effective_date\" required");
      // The field starts out set for an increase, with the earliest effective date as both minimum
      // and value. The script lifts the minimum when the rent typed is lower than the current one.
      h.Attr("min", d.EarliestEffectiveDate).Attr("value", d.EarliestEffectiveDate);
      h.Markup(" class=\"")
          .Markup(kRentIncreaseInput)
          .Markup("\"><p id=\"date-hint\" class=\"mt-1 text-xs text-gray-600\">");
      h.Text(Tf(ctx, "ll.notice.rent_date_hint_increase", fmtDate(d.EarliestEffectiveDate))).Markup("</p>");
    });
    h.Markup("</div>");
    // The service fields are written before the form closes, so the way of serving the notice is
    // posted along with the rent and the date.
    NoticeServiceFields(h, ctx, d.Service);
    h.Markup("</form></div></div>");
    if (d.ShowLetter) letter(h, ctx, d);
    h.Markup("</div>");
    // The script runs as soon as it is parsed and looks its elements up by id, so it comes after
    // them. It strips a leading $ and the commas and compares cents: "$1,250.50" becomes 125050.
    // An amount above 0 and below the current rent counts as a decrease and frees the date; an
    // empty, unreadable, equal or higher amount restores the minimum and moves an earlier date up
    // to it. It also runs once on load, so a prefilled rent is taken into account.
    InlineScript(h, ctx, kWizardScript);
  });
}

}  // namespace html
