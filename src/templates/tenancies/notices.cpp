// The termination notice and notice of entry pages: form, service fields and printable letter.
#include "templates/tenancies/notices.h"

#include <initializer_list>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"

namespace html {
namespace {

// Draws five tenancy documents as HTML: termination, entry, breach and end-of-fixed-term notices,
// and a welcome letter. Each page function reads a filled data struct and draws a form; with
// ShowLetter set it draws the letter plus an e-mail form whose hidden inputs repeat the letter's
// values, since nothing is kept here between requests. The breach, welcome and fixed-term pages
// swap the form for the letter, while the entry and termination pages keep the form above it.
// Values from the structs go out through Text and Attr; Markup gets only constants from this code.
constexpr std::string_view kNoticesInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
constexpr std::string_view kButton =
    "inline-flex items-center px-4 py-2 bg-indigo-600 text-white text-sm font-medium rounded-lg hover:bg-indigo-700";

// One reason for ending a tenancy. The value is what the form posts, what lookups compare with and
// the tail of the translation key for its name, so changing it means changing that key as well.
struct Ground {
  std::string_view value;
  int days;  // the notice period; 0 where the Tribunal ends the tenancy
  bool byTribunal = false;
};
// The order here is the order of the options in the termination form. A new entry also needs a
// translation under "ll.termin.ground." plus its value, or terminationGroundName shows the raw
// value. Grounds marked byTribunal carry 0 days, so the day count alone doesn't tell them apart
// from an unknown ground.
constexpr Ground kGrounds[] = {{"periodic_no_cause", 90},
                               {"owner_family", 42},
                               {"unconditional_sale", 42},
                               {"persistent_arrears", 0, true},
                               {"antisocial", 0, true}};

// Compares exactly, case included, and returns a pointer into the constant table, so it stays
// valid for the whole run and the caller frees nothing. An empty or unknown ground gives nullptr,
// which each caller turns into its own default.
const Ground* findGround(std::string_view ground) {
  for (const auto& g : kGrounds)
    if (g.value == ground) return &g;
  return nullptr;
}

// Where e-mail has no 5 pm rule (Australia), the method is just "E-mail".
std::string methodLabel(const http::RequestContext& ctx, std::string_view m, bool emailCutOff) {
  // Only the e-mail label depends on the cut-off; every other method goes straight to its own key.
  // For example "email" with emailCutOff false gives "ll.notice.svc.email_any", and with true
  // "ll.notice.svc.email".
  if (m == "email" && !emailCutOff) return T(ctx, "ll.notice.svc.email_any");
  return T(ctx, "ll.notice.svc." + std::string(m));
}

// An empty message draws nothing, so the pages call this unconditionally before their form. The
// text is printed as given, which means the caller has to translate it first.
void noticesErrorBox(Html& h, std::string_view msg) {
  if (msg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"rounded-lg bg-red-50 border border-red-200 p-3 text-sm text-red-700\">");
  h.Text(msg).Markup("</div>");
}

// The service date and method fields of a notice form.
void serviceFields(Html& h, const http::RequestContext& ctx, const NoticeService& s) {
  // The date and method share a two-column grid. When AskTime adds the time field it falls between
  // them, and the method select wraps to the next row.
  h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
  FormGroup(h, "service_date", T(ctx, "ll.notice.f_service_date"), [&](Html& h) {
    // The tag is left open on purpose: Attr adds to the tag in progress, and the closing bracket
    // only comes with the last Markup. The min attribute stops the browser's picker from offering
    // days before s.Today, but it binds only the browser, not whoever reads the posted date.
    h.Markup("<input type=\"date\" id=\"service_date\" name=\"service_date\" required").Attr("min", s.Today);
    h.Attr("value", s.Date).Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
  });
  if (s.AskTime)
    FormGroup(h, "service_time", T(ctx, "ll.notice.f_service_time"), [&](Html& h) {
      h.Markup("<input type=\"time\" id=\"service_time\" name=\"service_time\" required").Attr("value", s.Time);
      h.Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
    });
  FormGroup(h, "service_method", T(ctx, "ll.notice.f_service_method"), [&](Html& h) {
    h.Markup("<select id=\"service_method\" name=\"service_method\" required class=\"")
        .Markup(kNoticesInput)
        .Markup("\">");
    // The options are exactly s.Methods, in that order. If s.Method matches none of them, no
    // option is marked and the browser preselects the first, so the order also decides the
    // default.
    for (const auto& m : s.Methods) {
      h.Markup("<option").Attr("value", m);
      if (m == s.Method) h.Markup(" selected");
      h.Markup(">").Text(methodLabel(ctx, m, s.EmailCutOff)).Markup("</option>");
    }
    h.Markup("</select>");
  });
  h.Markup("</div>");
  // This only explains why post is absent. The options above come from s.Methods alone, so whoever
  // fills NoticeService has to keep the flag and the list in agreement.
  if (s.PostNotOffered)
    h.Markup("<p id=\"no-post\" class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.notice.no_post_au")).Markup("</p>");
}

}  // namespace

void NoticeServiceFields(Html& h, const http::RequestContext& ctx, const NoticeService& s) { serviceFields(h, ctx, s); }

// Repeats the service entries under the same names serviceFields uses, so a request from the
// e-mail form carries them just as the visible form does. The deemed-received date is left out, as
// it follows from these values.
void NoticeServiceHidden(Html& h, const NoticeService& s) {
  auto hidden = [&](std::string_view name, std::string_view value) {
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
  };
  hidden("service_date", s.Date);
  hidden("service_method", s.Method);
  // Follows the same condition as the visible time field, so service_time is sent only where the
  // form asked for it.
  if (s.AskTime) hidden("service_time", s.Time);
}

// Has to be placed inside a form. Its formaction replaces that form's action for this button only,
// so the same fields, CSRF token included, are posted to the PDF address instead of the e-mail
// one.
void LetterDownloadButton(Html& h, const http::RequestContext& ctx, std::string_view tenancyID) {
  h.Markup(
       "<button type=\"submit\" id=\"download-letter-btn\" class=\"px-4 py-2 text-sm font-medium rounded-lg "
       "border border-gray-300 bg-white text-gray-800 hover:bg-gray-50\"")
      .Attr("formaction", "/app/tenancies/" + std::string(tenancyID) + "/letter-pdf")
      .Markup(">")
      .Text(T(ctx, "ll.notice.download_pdf"))
      .Markup("</button>");
}

namespace {

// "Served by post on 10/03/2025, deemed received 14/03/2025."
std::string servedLine(const http::RequestContext& ctx, const NoticeService& s) {
  // The method picks a translated phrase, which then becomes the first argument of the sentence:
  // "post" reads "ll.notice.served_by.post". The arguments are positional, with the service date
  // before the received date, so a translation has to keep to that order. A new service method
  // needs a served_by key as well as its svc label.
  return Tf(ctx, "ll.notice.served_line", T(ctx, "ll.notice.served_by." + s.Method), fmtDate(s.Date),
            fmtDate(s.Received));
}

}  // namespace

std::string NoticeServedLine(const http::RequestContext& ctx, const NoticeService& s) { return servedLine(ctx, s); }

namespace {

// The letter as a signed PDF mailed to the tenant: served by e-mail when it is sent, its dates
// worked out again then; or the same PDF downloaded.
void emailForm(Html& h, const http::RequestContext& ctx, std::string_view tenancyID, std::string_view type,
               std::initializer_list<std::pair<std::string_view, std::string_view>> fields,
               const NoticeService* service = nullptr) {
  // The whole form is hidden in print, so printing the page gives the letter without these
  // controls.
  h.Markup("<form id=\"email-letter-form\" method=\"POST\" class=\"flex flex-wrap items-center gap-3 print:hidden\"");
  h.Attr("action", "/app/tenancies/" + std::string(tenancyID) + "/email-letter").Markup(">");
  CSRFField(h, ctx);
  // These inputs have no id. On the entry and termination pages the visible form sits on the same
  // page with fields of the same names, and ids repeated here would clash with the ones its labels
  // point to.
  auto hidden = [&](std::string_view name, std::string_view value) {
    h.Markup("<input type=\"hidden\"").Attr("name", name).Attr("value", value).Markup(">");
  };
  // Names the kind of letter the other fields describe, as the five documents post to the same
  // address. The values used here are fixed_term_notice, welcome_letter, breach_notice,
  // entry_notice and termination_notice.
  hidden("letter_type", type);
  // The pairs are views, often of temporaries such as a std::to_string result at the call site.
  // Those live until the full call expression ends, so the values are written out here and must
  // not be kept for later.
  for (const auto& [name, value] : fields) hidden(name, value);
  // A null service leaves the service fields out. The welcome letter relies on this, as it isn't a
  // notice and has no service date or method.
  if (service) NoticeServiceHidden(h, *service);
  h.Markup("<button type=\"submit\" id=\"email-letter-btn\" class=\"").Markup(kButton).Markup("\">");
  h.Text(T(ctx, "ll.notice.email_tenant")).Markup("</button>");
  LetterDownloadButton(h, ctx, tenancyID);
  h.Markup("<p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.notice.email_served_note")).Markup("</p></form>");
}

// The name is always printed, on the first line. Company, phone and e-mail follow in that order,
// and an empty one is skipped together with its line break, so missing details leave no blank
// lines in the letter.
void signature(Html& h, std::string_view name, std::string_view company, std::string_view phone,
               std::string_view email) {
  h.Markup("<p>").Text(name);
  for (std::string_view line : {company, phone, email})
    if (!line.empty()) h.Markup("<br>").Text(line);
  h.Markup("</p>");
}

// One letter with two shapes, chosen by RequiresTribunal: either the tenancy ends on a date after
// the notice period, or the notice precedes an application to the Tribunal. The subject, body,
// table rows and closing text all branch on that flag, so a change to one shape usually has to be
// checked in each of these places.
void terminationLetter(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d) {
  h.Markup(
      "<div id=\"letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 print:border-0 "
      "print:shadow-none print:p-0\"><div class=\"flex justify-end mb-4 print:hidden\"><button type=\"button\" "
      "data-action=\"print\" class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white "
      "hover:bg-gray-50\">");
  h.Text(T(ctx, "ll.termin.print")).Markup("</button></div><div class=\"font-serif text-gray-900 space-y-4\">");
  // The letter is dated with the service date, not with the day the page is drawn, so a notice
  // prepared ahead carries the day it is to be served.
  h.Markup("<p id=\"letter-date\" class=\"text-right\">").Text(fmtDate(d.Service.Date)).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.termin.l_to")).Text(" ").Text(d.TenantNames).Markup("<br>");
  h.Text(d.PropertyAddress).Markup("</p><p class=\"font-bold\">");
  h.Text(T(ctx, d.RequiresTribunal ? "ll.termin.l_subject_tribunal" : "ll.termin.l_subject")).Markup("</p>");
  const std::string ground = terminationGroundName(ctx, d.Ground);
  h.Markup("<p id=\"letter-body\">");
  // The two templates take different arguments in a fixed order: ground, Tribunal and legal
  // reference for the first; ground, days and Act for the second. With NoticeDays at 90 the second
  // gets the ground's name, "90" and PrimaryAct. Swapping arguments would still compile and print
  // a wrong letter.
  if (d.RequiresTribunal) h.Text(Tf(ctx, "ll.termin.l_body1_tribunal", ground, d.TribunalName, d.GroundLegRef));
  else h.Text(Tf(ctx, "ll.termin.l_body1", ground, std::to_string(d.NoticeDays), d.PrimaryAct));
  h.Markup("</p>");
  h.Markup("<table class=\"text-left\"><tbody>");
  // The strong flag sets one row in bold, the date the reader has to act on: apply-by in a
  // Tribunal letter, vacate in an ordinary one.
  auto row = [&](std::string_view id, std::string_view label, std::string_view value, bool strong) {
    h.Markup("<tr><th scope=\"row\" class=\"py-1 pr-4 font-bold\">").Text(label).Markup("</th><td").Attr("id", id);
    h.Markup(strong ? " class=\"py-1 font-bold\">" : " class=\"py-1\">").Text(value).Markup("</td></tr>");
  };
  row("ground", T(ctx, "ll.termin.l_ground"), ground, false);
  row("served", T(ctx, "ll.termin.l_service"), fmtDate(d.Service.Date), false);
  // A Tribunal letter shows no vacate date, because the notice itself doesn't end the tenancy. It
  // shows the third notice's date and the last day to apply instead.
  if (d.RequiresTribunal) {
    row("third-notice", T(ctx, "ll.termin.l_third_notice"), fmtDate(d.ThirdNoticeDate), false);
    row("apply-by", T(ctx, "ll.termin.l_apply_by"), fmtDate(d.ApplyBy), true);
  } else {
    row("vacate", T(ctx, "ll.termin.l_vacate"), fmtDate(d.TerminationDate), true);
  }
  h.Markup("</tbody></table><p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p>");
  // Part of the letter, printed with it: the Tribunal decides, on the landlord's application.
  if (d.RequiresTribunal)
    h.Markup("<p id=\"tribunal-warning\" class=\"font-bold\">")
        .Text(Tf(ctx, "ll.termin.tribunal_decides", d.TribunalName, d.GroundLegRef, std::to_string(d.ApplicationDays),
                 fmtDate(d.ThirdNoticeDate), fmtDate(d.ApplyBy)))
        .Markup("</p>");
  if (!d.ExtraDetails.empty()) h.Markup("<p>").Text(d.ExtraDetails).Markup("</p>");
  // This paragraph is left out of the Tribunal letter, whose closing statement is the warning
  // above.
  if (!d.RequiresTribunal) h.Markup("<p>").Text(T(ctx, "ll.termin.l_body2")).Markup("</p>");
  h.Markup("<p class=\"pt-6\">");
  h.Text(T(ctx, "ll.termin.l_signoff")).Markup("</p>");
  signature(h, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  h.Markup("</div></div>");
}

// Posted values and also the tails of the "ll.entry.reason." keys, in the order of the form's
// options. The first entry is the browser's default when the page has no reason chosen yet.
constexpr std::string_view kReasons[] = {"inspection", "maintenance", "valuation", "viewing", "other"};

void entryLetter(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d) {
  // The subject and opening come from entryLetterWords, which switches between giving notice and
  // asking for consent. The rest of the letter is the same in both cases, apart from the optional
  // agreed line and notes.
  const EntryLetterWords words = entryLetterWords(ctx.locale, d.AsksConsent, d.PrimaryAct, d.NoticePeriod);
  h.Markup(
      "<div id=\"letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 print:border-0 "
      "print:shadow-none print:p-0\"><div class=\"flex justify-end mb-4 print:hidden\"><button type=\"button\" "
      "data-action=\"print\" class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white "
      "hover:bg-gray-50\">");
  h.Text(T(ctx, "ll.entry.print")).Markup("</button></div><div class=\"font-serif text-gray-900 space-y-4\">");
  h.Markup("<p id=\"letter-date\" class=\"text-right\">").Text(fmtDate(d.Service.Date)).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.entry.l_to")).Text(" ").Text(d.TenantNames).Markup("<br>");
  h.Text(d.PropertyAddress).Markup("</p><p class=\"font-bold\">");
  h.Text(words.Subject).Markup("</p>");
  h.Markup("<p id=\"letter-body\">").Text(words.Opening).Markup("</p>");
  h.Markup("<table class=\"text-left\"><tbody>");
  auto row = [&](std::string_view id, std::string_view label, std::string_view value) {
    h.Markup("<tr><th scope=\"row\" class=\"py-1 pr-4 font-bold\">").Text(label).Markup("</th><td class=\"py-1\"");
    h.Attr("id", id).Markup(">").Text(value).Markup("</td></tr>");
  };
  // The row ids use hyphens, as in "entry-date", while the form above uses "entry_date". Both are
  // on the page at once, so the spelling is what keeps these ids distinct.
  row("purpose", T(ctx, "ll.entry.l_reason"), entryReasonName(ctx, d.EntryReason));
  row("entry-date", T(ctx, "ll.entry.l_date"), fmtDate(d.EntryDate));
  // EntryWindow arrives as finished text. The letter doesn't build it from EntryFrom and EntryTo,
  // which serve the form and the hidden fields, so the data's producer has to keep the three
  // consistent.
  row("entry-time", T(ctx, "ll.entry.l_window"), d.EntryWindow);
  h.Markup("</tbody></table><p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p>");
  // Printed only when the chosen day depends on the tenant's agreement. It is a separate flag from
  // AsksConsent, which changes the whole opening of the letter.
  if (d.DayNeedsAgreement) h.Markup("<p id=\"agreed-line\">").Text(T(ctx, "ll.entry.l_agreed")).Markup("</p>");
  if (!d.ExtraNotes.empty()) h.Markup("<p>").Text(d.ExtraNotes).Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "ll.entry.l_body2")).Markup("</p><p class=\"pt-6\">");
  h.Text(T(ctx, "ll.entry.l_signoff")).Markup("</p>");
  signature(h, d.LandlordName, d.LandlordCompany, d.LandlordPhone, d.LandlordEmail);
  h.Markup("</div></div>");
}

// Shows or hides the new-rent row as the radios change. It finds elements by names built from the
// prefix, so "periodic" needs the id "periodic-rent-row" and the radio name
// "periodic_rent_change", just as ftnRentRadios writes them. A change event fires on the radio
// that becomes checked, so r.value is the new choice, and "same" hides the row.
constexpr std::string_view kFTNScript = R"((function(){
['periodic','fixed'].forEach(function(p){var row=document.getElementById(p+'-rent-row');if(!row)return;
document.querySelectorAll('input[name="'+p+'_rent_change"]').forEach(function(r){r.addEventListener('change',function(){
row.classList.toggle('hidden',r.value==='same');});});});})();)";

// Draws the three rent choices and the amount field for one of the two offers. Any prefix other
// than "periodic" reads the fixed-term fields, while the prefix itself goes into every name and
// id, so only "periodic" and "fixed" give names that kFTNScript also knows.
void ftnRentRadios(Html& h, const http::RequestContext& ctx, const FixedTermNoticeData& d, std::string_view prefix) {
  const std::string name = std::string(prefix) + "_rent_change";
  const std::string& chosen = prefix == "periodic" ? d.PeriodicRentChange : d.FixedRentChange;
  const std::string& typed = prefix == "periodic" ? d.PeriodicNewRent : d.FixedNewRent;
  auto radio = [&](std::string_view value, std::string_view label, bool disabled) {
    // The id joins the group name and the value, for example "periodic_rent_change_same", which
    // keeps it unique across both groups and gives the label something to point to.
    const std::string id = name + "_" + std::string(value);
    h.Markup("<div class=\"flex items-center gap-2\"><input type=\"radio\"").Attr("id", id).Attr("name", name);
    h.Attr("value", value);
    if (chosen == value) h.Markup(" checked");
    if (disabled) h.Markup(" disabled");
    h.Markup("><label").Attr("for", id).Markup(disabled ? " class=\"text-sm text-gray-600\">" : " class=\"text-sm\">");
    h.Text(label).Markup("</label></div>");
  };
  // The amount shown is the rent for one payment period, and the key is picked by frequency so
  // that the wording matches the amount. A weekly wording beside a monthly figure would misstate
  // the rent.
  radio("same", Tf(ctx, perFrequencyKey("ll.ftn.rent_same", d.PaymentFrequency), centsToNZD(d.RentCentsPerPeriod)),
        false);
  radio("increase", T(ctx, "ll.ftn.rent_increase"), false);
  radio("decrease", T(ctx, "ll.ftn.rent_decrease"), false);
  // The field name says weekly for every tenancy, but the amount is for one period of the
  // tenancy's own frequency, as the label and placeholder show. Whoever reads it must not treat it
  // as a weekly figure.
  const std::string input = std::string(prefix) + "_new_weekly_rent";
  // Sets the row's first state on the server by the same rule the script applies later. The row is
  // hidden by a class only, so its input is still posted, and the reader has to go by the radio's
  // value.
  h.Markup("<div")
      .Attr("id", std::string(prefix) + "-rent-row")
      .Markup(chosen == "same" ? " class=\"hidden pl-6\">" : " class=\"pl-6\">");
  FormGroup(h, input, T(ctx, perFrequencyKey("ll.ftn.new_weekly_rent", d.PaymentFrequency)), [&](Html& h) {
    h.Markup("<input type=\"text\" inputmode=\"decimal\"").Attr("id", input).Attr("name", input).Attr("value", typed);
    // Shows the current rent as a hint in dollars with two decimals: 52050 cents becomes "520.50".
    // The value attribute holds the text as typed, so a refused entry comes back unchanged for
    // correction.
    h.Attr("placeholder", fmt::format("{:.2f}", static_cast<double>(d.RentCentsPerPeriod) / 100));
    h.Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
  });
  h.Markup("</div>");
}

// Writes the end-of-term letter with up to two offers and the choice to vacate, which is drawn
// every time. The amounts come from parsed cents, not from the typed text the form shows, so the
// cents fields have to be filled before ShowLetter is set.
void ftnLetter(Html& h, const http::RequestContext& ctx, const FixedTermNoticeData& d) {
  // A plural phrase such as "60 days". The sentences below add an apostrophe straight after it,
  // giving "60 days' written notice", so a phrase that doesn't end in s would read wrongly.
  const std::string& n = d.RentIncreaseNoticePeriod;
  // The rent as set, per period of the tenancy's own frequency.
  const std::string current = centsToNZD(d.RentCentsPerPeriod);
  // Anything other than monthly or fortnightly, an empty value included, counts as weekly. The
  // word is used inside the sentences and also posted as payment_frequency, so the e-mailed letter
  // starts from the same reading as the page.
  const std::string adj =
      d.PaymentFrequency == "monthly" || d.PaymentFrequency == "fortnightly" ? d.PaymentFrequency : "weekly";
  const std::string per = adj == "monthly" ? " per month" : adj == "fortnightly" ? " per fortnight" : " per week";
  h.Markup(
      "<div class=\"flex flex-wrap items-center gap-3 print:hidden\"><button type=\"button\" data-action=\"print\" "
      "class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white hover:bg-gray-50\">");
  h.Text(T(ctx, "ll.ftn.print_btn")).Markup("</button><a class=\"text-sm text-indigo-700 underline\"");
  h.Attr("href", "/app/tenancies/" + d.TenancyID + "/fixed-term-notice")
      .Markup(">")
      .Text(T(ctx, "ll.ftn.back_to_form"));
  h.Markup("</a></div>");
  // This letter's offers are sent as the words "true" and "false". The entry notice sends its
  // checkbox as "1" or empty instead, so the two styles aren't interchangeable for whoever reads
  // the fields.
  const auto b = [](bool v) { return v ? "true" : "false"; };
  // Carries what the letter needs to be drawn again as a PDF, with money in whole cents and no
  // currency formatting to parse. The vacate offer is always "true", matching its box below. A new
  // value in the letter's text has to be added to this list too, or the PDF's maker won't receive
  // it.
  emailForm(h, ctx, d.TenancyID, "fixed_term_notice",
            {{"current_rent_cents", std::to_string(d.RentCentsPerPeriod)},
             {"payment_frequency", adj},
             {"end_date_formatted", d.EndDateFormatted},
             {"today_formatted", d.TodayFormatted},
             {"response_by_formatted", d.ResponseByFormatted},
             {"owner_name", d.OwnerName},
             {"offer_periodic", b(d.OfferPeriodic)},
             {"offer_fixed_term", b(d.OfferFixedTerm)},
             {"offer_vacate", "true"},
             {"periodic_rent_change", d.PeriodicRentChange},
             {"periodic_new_rent_cents", std::to_string(d.PeriodicNewRentCents)},
             {"fixed_rent_change", d.FixedRentChange},
             {"fixed_new_rent_cents", std::to_string(d.FixedNewRentCents)},
             {"rent_increase_effective_iso", d.RentIncreaseEffectiveISO},
             {"new_fixed_term_months", std::to_string(d.NewFixedTermMonths)}},
            &d.Service);
  h.Markup(
      "<div id=\"letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 print:border-0 "
      "print:shadow-none print:p-0 print:w-full\"><div class=\"font-serif text-gray-900 space-y-4\">");
  h.Markup("<p class=\"text-right\">").Text(d.TodayFormatted).Markup("</p>");
  h.Markup("<p><span class=\"font-semibold\">").Text(d.AllTenantNames).Markup("</span><br>").Text(d.PropertyAddress);
  h.Markup("</p><p>Dear ")
      .Text(d.AllTenantNames)
      .Markup(",</p><p>Your fixed-term tenancy agreement for the property at <strong>");
  h.Text(d.PropertyAddress).Markup("</strong> is due to expire on <strong>").Text(d.EndDateFormatted);
  h.Markup(
      "</strong>.</p><p>I am writing to discuss what happens at the end of your current fixed term. Under the "
      "Residential Tenancies Act, you have the following options:</p>");
  // The body runs inside an open paragraph, so it should write inline content only. A block
  // element such as a div would make the browser end the paragraph early.
  auto box = [&](std::string_view id, std::string_view heading, const Component& body) {
    h.Markup("<div class=\"border border-gray-300 rounded p-4\"").Attr("id", id).Markup("><p class=\"font-semibold\">");
    h.Text(heading).Markup("</p><p>");
    body(h);
    h.Markup("</p></div>");
  };
  if (d.OfferPeriodic)
    box("option-periodic", "Option 1 - Continue as a periodic tenancy", [&](Html& h) {
      h.Text("Your tenancy would continue on a periodic (rolling) basis after " + d.EndDateFormatted + ". ");
      // At most one of these rent sentences is written. A raise or cut needs a new rent above zero
      // cents, so the letter can't quote a new rent of $0; without an amount the box says nothing
      // about rent.
      if (d.PeriodicRentChange == "same") {
        h.Text("The " + adj + " rent would remain at " + current + ". ");
      } else if (d.PeriodicRentChange == "increase" && d.PeriodicNewRentCents > 0) {
        // Only a raise brings the notice wording, the legal reference and the effective date, as
        // this letter doubles as the written notice of the increase. The cut below just applies
        // from the start of the periodic tenancy.
        h.Text("The " + adj + " rent would change from " + current + " to ").Markup("<strong>");
        h.Text(centsToNZD(d.PeriodicNewRentCents)).Markup("</strong>");
        h.Text(". This letter constitutes " + n + "' written notice of rent increase as required under the " +
               d.LegislationRef + ". The increased rent will take effect from " + d.RentIncreaseEffectiveDate + ". ");
      } else if (d.PeriodicRentChange == "decrease" && d.PeriodicNewRentCents > 0) {
        h.Text("The " + adj + " rent would be reduced from " + current + " to ").Markup("<strong>");
        h.Text(centsToNZD(d.PeriodicNewRentCents))
            .Markup("</strong>")
            .Text(", effective from the start of the periodic tenancy. ");
      }
      h.Text("As a periodic tenant, you would need to give " + std::to_string(d.TenantPeriodicNoticeDays) +
             " days' written notice to end the tenancy.");
    });
  if (d.OfferFixedTerm)
    box("option-fixed", "Option 2 - Sign a new fixed-term agreement", [&](Html& h) {
      h.Text("A new fixed-term agreement of ")
          .Markup("<strong>")
          .Text(std::to_string(d.NewFixedTermMonths) + " months");
      h.Markup("</strong>").Text(" would begin on " + d.NextStartFormatted + ". ");
      // Follows the same three cases as the periodic box but reads the fixed-term choice and
      // amount, so the two offers can carry different rents. Here the new rent comes first and the
      // current one follows in brackets, which is why the period words in per are added after the
      // amount.
      if (d.FixedRentChange == "same") {
        h.Text("The " + adj + " rent would remain at " + current + ". ");
      } else if (d.FixedRentChange == "increase" && d.FixedNewRentCents > 0) {
        h.Text("The " + adj + " rent for the new term would be ")
            .Markup("<strong>")
            .Text(centsToNZD(d.FixedNewRentCents));
        h.Markup("</strong>")
            .Text(per + " (currently " + current + "). This letter constitutes " + n +
                  "' written notice of rent increase as required under the " + d.LegislationRef +
                  ". The increased rent will take effect from " + d.RentIncreaseEffectiveDate + ". ");
      } else if (d.FixedRentChange == "decrease" && d.FixedNewRentCents > 0) {
        h.Text("The " + adj + " rent for the new term would be ")
            .Markup("<strong>")
            .Text(centsToNZD(d.FixedNewRentCents));
        h.Markup("</strong>").Text(per + " (currently " + current + "), effective from the start of the new term.");
      }
    });
  const int offered = (d.OfferPeriodic ? 1 : 0) + (d.OfferFixedTerm ? 1 : 0);
  box("option-vacate",
      offered == 2   ? "Option 3 - Vacate the property"
      : offered == 1 ? "Option 2 - Vacate the property"
                     : "Vacate the property",
      [&](Html& h) {
        h.Text("If you choose not to continue, please vacate the property by ")
            .Markup("<strong>")
            .Text(d.EndDateFormatted);
        h.Markup("</strong>").Text(". A final inspection will be arranged, and ");
        // An empty authority name means the deposit comes back from the landlord directly;
        // otherwise the refund is said to go through the named authority.
        h.Text(d.BondAuthorityName.empty()
                   ? "your security deposit will be refunded by the landlord."
                   : "your bond refund will be processed through the " + d.BondAuthorityName + ".");
      });
  h.Markup("<p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p><p>");
  // The reply date is optional in the form, so the letter needs wording without one. An empty date
  // asks for an answer at the earliest convenience, where the first sentence would leave a gap.
  if (!d.ResponseByFormatted.empty())
    h.Text("Please let me know your preferred option by ")
        .Markup("<strong>")
        .Text(d.ResponseByFormatted)
        .Markup("</strong>")
        .Text(" so that I can make the necessary arrangements.");
  else
    h.Text(
        "Please let me know your preferred option at your earliest convenience so that I can make the necessary "
        "arrangements.");
  h.Markup("</p><p>").Text(
      "If I do not hear from you, the tenancy will automatically convert to a periodic tenancy on "
      "the same terms after the fixed term ends, as provided by the " +
      d.LegislationRef + ".");
  h.Markup("</p><p>Kind regards,</p><p>");
  // With a company the bold first line is the company and the owner's name goes beneath it.
  // Without one the owner's name takes the bold line, so the sign-off never starts with an empty
  // row.
  if (!d.OwnerCompany.empty())
    h.Markup("<span class=\"font-semibold\">").Text(d.OwnerCompany).Markup("</span><br>").Text(d.OwnerName);
  else h.Markup("<span class=\"font-semibold\">").Text(d.OwnerName).Markup("</span>");
  if (!d.OwnerEmail.empty()) h.Markup("<br><span class=\"text-gray-600\">").Text(d.OwnerEmail).Markup("</span>");
  h.Markup("</p><p class=\"border-t border-gray-300 pt-2 text-center text-xs text-gray-600\">Generated with ");
  h.Text(countrySiteURL(d.Country, "/"))
      .Markup(" \u00B7 This letter does not constitute legal advice.</p></div></div>");
}

// Describes one optional part of the welcome letter once for both uses: the form draws an input
// from it and the letter prints a heading and text. The member pointer says which string of
// WelcomeLetterData holds the text, so neither loop has to name the fields.
struct WelcomeSection {
  // The name serves as the input's id and posted name. The labelKey is translated for the form,
  // while the placeholder and the letter's heading are printed as they stand.
  std::string_view name, labelKey, placeholder, heading;
  int rows;  // 0: a one-line input
  std::string WelcomeLetterData::*field;
};
// The order applies to both the form and the letter. To add a section, add a string to
// WelcomeLetterData, an entry here and a pair of the same name in welcomeLetter's e-mail fields;
// without that pair the text shows on the page but isn't posted with the e-mail form.
const WelcomeSection kWelcome[] = {
    {"payment_details", "ll.notice.lbl_payment_details", "e.g. Bank account: 01-1234-5678901-00, reference: your name",
     "Rent Payments", 2, &WelcomeLetterData::PaymentDetails},
    {"body_corp_rules", "ll.notice.lbl_body_corp",
     "e.g. Quiet hours 10pm-7am, no smoking in common areas, pets policy...", "Building Rules", 3,
     &WelcomeLetterData::BodyCorpRules},
    {"utilities_info", "ll.notice.lbl_utilities",
     "e.g. Electricity: Contact Energy (you set up your own account). Internet: Fibre available.", "Utilities", 2,
     &WelcomeLetterData::UtilitiesInfo},
    {"rubbish_info", "ll.notice.lbl_rubbish",
     "e.g. General waste: Tuesday. Recycling: alternate Fridays. Bins located behind garage.", "Rubbish & Recycling", 2,
     &WelcomeLetterData::RubbishInfo},
    {"building_manager", "ll.notice.lbl_building_mgr", "e.g. John Smith, 021 123 4567", "Building Manager", 0,
     &WelcomeLetterData::BuildingManager},
    {"parking_info", "ll.notice.lbl_parking", "e.g. Assigned park: Bay 12, Level B1. Visitor parking on Level 1.",
     "Parking", 2, &WelcomeLetterData::ParkingInfo},
    {"emergency_contact", "ll.notice.lbl_emergency",
     "e.g. After-hours plumber: 0800 123 456. Fire evacuation: assembly point in car park.", "Emergency Contacts", 2,
     &WelcomeLetterData::EmergencyContact},
    {"additional_notes", "ll.notice.lbl_additional_notes", "Any other information for your tenant...",
     "Additional Information", 3, &WelcomeLetterData::AdditionalNotes},
};

// Zero or negative weekly cents count as no rent and give "-". The check is on the weekly figure
// alone, although the amount for one payment period is passed on for display too.
std::string welcomeRent(const http::RequestContext& ctx, const WelcomeLetterData& d) {
  return d.WeeklyRentCents > 0 ? fmtRentDisplayI18n(ctx, d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency)
                               : "-";
}

void welcomeLetter(Html& h, const http::RequestContext& ctx, const WelcomeLetterData& d) {
  OfficialRecordNote(
      h, ctx, d.SignState,
      "Emailing creates a digitally signed PDF, saved to documents as a verifiable, tamper-proof record.",
      "rounded-lg bg-blue-50 border border-blue-200 p-3 text-sm text-blue-900 print:hidden");
  h.Markup(
      "<div class=\"flex flex-wrap items-center gap-3 print:hidden\"><button type=\"button\" data-action=\"print\" "
      "class=\"px-4 py-2 text-sm font-medium rounded-lg bg-green-700 text-white hover:bg-green-800\">");
  h.Text(T(ctx, "btn.print_pdf")).Markup("</button><a class=\"px-4 py-2 text-sm rounded-lg border border-gray-300\"");
  h.Attr("href", "/app/tenancies/" + d.TenancyID + "/welcome-letter")
      .Markup(">")
      .Text(T(ctx, "ll.notice.back_to_form"));
  h.Markup("</a></div>");
  // Called without a service, so no service fields are posted. Every section's text goes along,
  // empty ones included, and leaving those out is up to the drawing step, as in the loop further
  // down.
  emailForm(h, ctx, d.TenancyID, "welcome_letter",
            {{"weekly_rent_cents", std::to_string(d.WeeklyRentCents)},
             {"rent_cents_per_period", std::to_string(d.RentCentsPerPeriod)},
             {"start_date", d.StartDate},
             {"payment_frequency", d.PaymentFrequency},
             {"landlord_name", d.LandlordName},
             {"payment_details", d.PaymentDetails},
             {"body_corp_rules", d.BodyCorpRules},
             {"utilities_info", d.UtilitiesInfo},
             {"rubbish_info", d.RubbishInfo},
             {"parking_info", d.ParkingInfo},
             {"building_manager", d.BuildingManager},
             {"emergency_contact", d.EmergencyContact},
             {"additional_notes", d.AdditionalNotes}});
  h.Markup(
      "<div id=\"welcome-letter\" class=\"bg-white border-2 border-gray-300 rounded-lg p-8 font-serif text-sm "
      "leading-relaxed text-gray-800 print:text-black print:border-0 print:shadow-none print:max-w-full "
      "space-y-4\">");
  h.Markup("<p class=\"text-right\">").Text(fmtDate(d.Today)).Markup("</p>");
  h.Markup("<p id=\"salutation\" class=\"font-bold\">").Text("Dear " + d.TenantNames + ",").Markup("</p>");
  h.Markup("<p>Welcome to your new home at <strong>").Text(d.PropertyAddress);
  h.Markup(
      "</strong>. I hope you enjoy living here. This letter contains useful information about the property and "
      "your tenancy.</p>");
  h.Markup(
      "<div class=\"border border-gray-300 rounded p-3\"><p class=\"text-xs uppercase text-gray-600\">Tenancy "
      "Details</p><dl class=\"grid grid-cols-2 gap-2\"><dt>Tenancy start:</dt><dd id=\"start\">");
  h.Text(d.StartDate)
      .Markup("</dd><dt>Rent:</dt><dd id=\"rent\">")
      .Text(welcomeRent(ctx, d))
      .Markup("</dd></dl></div>");
  for (const auto& s : kWelcome) {
    // Follows the table entry's member pointer to the text in d, by reference and without copying.
    // A section left blank in the form is skipped with its heading, so the letter has no empty
    // parts.
    const std::string& text = d.*(s.field);
    if (text.empty()) continue;
    h.Markup("<div><p class=\"font-bold\">").Text(s.heading).Markup("</p><p");
    // Sections typed in a textarea keep their line breaks through whitespace-pre-line. A one-line
    // input can't hold a break, so its paragraph needs no class.
    h.Markup(s.rows == 0 ? ">" : " class=\"whitespace-pre-line\">").Text(text).Markup("</p></div>");
  }
  h.Markup("<div class=\"border-t border-gray-300 pt-3\"><p>").Text(T(ctx, "ll.notice.welcome_contact"));
  h.Markup("</p><p class=\"font-bold\">").Text(d.LandlordName);
  if (!d.LandlordCompany.empty()) h.Text(" - " + d.LandlordCompany);
  h.Markup("</p><p>").Text(d.LandlordEmail).Markup("</p>");
  if (!d.LandlordPhone.empty()) h.Markup("<p>").Text(d.LandlordPhone).Markup("</p>");
  h.Markup("</div><p>Kind regards,</p><p class=\"font-bold\">").Text(d.LandlordName).Markup("</p>");
  h.Markup("<p class=\"border-t border-gray-300 pt-2 text-center text-xs text-gray-600\">Generated with ");
  h.Text(countrySiteURL(d.Country, "/")).Markup("</p></div>");
}

// The form's option shows the translation of labelKey, while the letter prints the English name
// through breachTypeName. The value links the two: it is posted by the form and looked up for the
// letter.
struct BreachType {
  std::string_view value, labelKey, name;
};
// The order is the order of the form's options, and the first one is the browser's default when no
// type is chosen. The name of "other" is the same text breachTypeName returns for an unknown
// value, so both read alike in the letter.
constexpr BreachType kBreachTypes[] = {
    {"damage", "ll.notice.breach_type_damage", "Property damage"},
    {"noise", "ll.notice.breach_type_noise", "Noise or nuisance"},
    {"unauthorized_occupant", "ll.notice.breach_type_unauthorized", "Unauthorized occupant"},
    {"cleanliness", "ll.notice.breach_type_cleanliness", "Failure to maintain cleanliness"},
    {"other", "ll.notice.breach_type_other", "Breach of tenancy obligations"},
};

// EndsTenancy picks between a notice that ends the agreement on a date and one that gives days to
// remedy the breach. The title, the body and the Important box each branch on it and have to
// agree, or the letter would threaten one thing and announce another.
void breachLetter(Html& h, const http::RequestContext& ctx, const BreachNoticeData& d) {
  // Shared by both variants: with BreachNoticeDays at 14 the remedy notice asks for action within
  // "14 days", and the termination notice says its date is at least "14 days" after the day it is
  // given.
  const std::string days = std::to_string(d.BreachNoticeDays) + " days";
  OfficialRecordNote(
      h, ctx, d.SignState,
      "Emailing creates a digitally signed PDF, saved to documents as a verifiable, tamper-proof record.",
      "rounded-lg bg-blue-50 border border-blue-200 p-3 text-sm text-blue-900 print:hidden");
  h.Markup(
      "<div class=\"flex flex-wrap items-center gap-3 print:hidden\"><button type=\"button\" data-action=\"print\" "
      "class=\"px-4 py-2 text-sm font-medium rounded-lg border border-gray-300 bg-white hover:bg-gray-50\">");
  h.Text(T(ctx, "btn.print_pdf")).Markup("</button><a class=\"text-sm text-indigo-700 underline\"");
  h.Attr("href", "/app/tenancies/" + d.TenancyID + "/breach-notice").Markup(">").Text(T(ctx, "ll.notice.back_to_form"));
  h.Markup("</a></div>");
  // The termination date is posted for both variants, although the remedy letter doesn't print it.
  // The EndsTenancy flag itself isn't among the fields, so the receiver has to establish the
  // variant by other means.
  emailForm(h, ctx, d.TenancyID, "breach_notice",
            {{"weekly_rent_cents", std::to_string(d.WeeklyRentCents)},
             {"rent_cents_per_period", std::to_string(d.RentCentsPerPeriod)},
             {"payment_frequency", d.PaymentFrequency},
             {"breach_type", d.BreachType},
             {"breach_details", d.BreachDetails},
             {"remedy_action", d.RemedyAction},
             {"landlord_name", d.LandlordName},
             {"termination_date", d.TerminationDate}},
            &d.Service);
  h.Markup(
      "<div id=\"breach-letter\" class=\"bg-white border border-gray-300 rounded-lg shadow-sm p-8 font-serif "
      "text-gray-900 space-y-4 print:border-0 print:shadow-none print:p-0 print:w-full\">");
  h.Markup("<p class=\"text-right\">").Text(fmtDate(d.Service.Date)).Markup("</p><p><strong>To: ").Text(d.TenantNames);
  h.Markup("</strong><br>").Text(d.PropertyAddress).Markup("</p>");
  h.Markup(
       "<h2 id=\"breach-title\" class=\"text-center font-bold uppercase tracking-widest border-b border-gray-400 "
       "pb-2\">")
      .Text(d.EndsTenancy ? std::string("Termination Notice - Breach of Agreement")
                          : "Notice to Remedy Breach - " + std::to_string(d.BreachNoticeDays) + " Days")
      .Markup("</h2>");
  if (d.EndsTenancy) {
    h.Markup(
        "<p id=\"breach-body\">I/We, the landlord(s) of the above-referenced property, hereby give you a termination "
        "notice pursuant to <strong>");
    h.Text(d.BreachLegRef).Markup("</strong> for the following breach of the residential tenancy agreement. ");
    h.Text("The agreement is terminated on ").Markup("<strong id=\"breach-termination\">");
    h.Text(fmtDate(d.TerminationDate)).Markup("</strong>");
    h.Text(", at least " + days + " after the day this notice is given, and vacant possession is to be given by then.");
    h.Markup("</p>");
  } else {
    h.Markup(
        "<p id=\"breach-body\">I/We, the landlord(s) of the above-referenced property, hereby give you notice "
        "pursuant to <strong>");
    h.Text(d.BreachLegRef)
        .Markup("</strong> to remedy the following breach of your tenancy obligations within <strong>");
    h.Text(days).Markup("</strong> of receiving this notice.</p>");
  }
  h.Markup("<div class=\"border border-gray-300 rounded p-4 space-y-2\">");
  // Keeps the line breaks of typed text, which matters for the details and the remedy, both of
  // which come from textareas.
  auto item = [&](std::string_view id, std::string_view label, std::string_view value) {
    h.Markup("<p class=\"text-xs uppercase text-gray-600\">")
        .Text(label)
        .Markup("</p><p class=\"whitespace-pre-line\"");
    h.Attr("id", id).Markup(">").Text(value).Markup("</p>");
  };
  item("breach-nature", "Nature of breach", breachTypeName(d.BreachType));
  item("breach-details", "Details", d.BreachDetails);
  item("breach-remedy", "Action required to remedy", d.RemedyAction);
  h.Markup("</div><div class=\"border border-amber-400 rounded p-4\"><p class=\"font-bold\">Important</p><p>");
  // Keeps the same split as the body. After a termination notice the step left is applying for an
  // order if the tenant stays; after a remedy notice it is applying if the breach continues past
  // the days given.
  if (d.EndsTenancy)
    h.Text("If you do not give vacant possession by the termination date, the landlord may apply to the " +
           d.TribunalName +
           " for a termination order; the Tribunal decides whether the breach justifies ending the "
           "agreement.");
  else
    h.Text("If this breach is not remedied within " + days +
           " of receiving this notice, the landlord may apply to the " + d.TribunalName +
           " for an order terminating the tenancy pursuant to " + d.BreachLegRef + ".");
  h.Markup("</p></div><p id=\"served-line\">").Text(servedLine(ctx, d.Service)).Markup("</p><p id=\"breach-contact\">");
  std::string contact =
      "If you believe this notice has been issued in error, or wish to discuss the matter, please "
      "contact me at " +
      d.LandlordEmail;
  // The phone is added only when there is one, so the sentence never ends in a dangling "or".
  if (!d.LandlordPhone.empty()) contact += " or " + d.LandlordPhone;
  h.Text(contact + " .").Markup("</p>");
  h.Markup("<div class=\"pt-4\"><p class=\"font-bold\">Landlord / Property Manager:</p><p>").Text(d.LandlordName);
  if (!d.LandlordCompany.empty()) h.Text(" - " + d.LandlordCompany);
  // Rows of underscores leave room to sign and date the printed letter by hand.
  h.Markup("</p><p class=\"text-sm text-gray-600\">Signature: ").Text(std::string(35, '_'));
  h.Markup("&nbsp;&nbsp;Date: ").Text(std::string(19, '_')).Markup("</p></div>");
  h.Markup("<p class=\"border-t border-gray-300 pt-2 text-center text-xs text-gray-600\">Generated with ");
  h.Text(countrySiteURL(d.Country, "/")).Markup(" \u00B7 This notice does not constitute legal advice.</p></div>");
}

}  // namespace

// Falls back to a general phrase for an empty or unknown type, so the letter always has something
// under the nature of the breach. The result is English whatever the reader's locale is.
std::string breachTypeName(std::string_view type) {
  for (const auto& b : kBreachTypes)
    if (b.value == type) return std::string(b.name);
  return "Breach of tenancy obligations";
}

// Draws the tenancy header, the summary and the legal box in every case, then either the letter or
// the form, by ShowLetter. The parts around the letter are marked print:hidden, so they show on
// screen and stay off paper.
void BreachNoticePage(Html& h, const http::RequestContext& ctx, const BreachNoticeData& d) {
  App(h, ctx,
      {.title = T(ctx, d.EndsTenancy ? "ll.notice.breach_title_end" : "ll.notice.breach_title"),
       .active = "tenancies",
       .zone = d.Zone},
      [&](Html& h) {
        TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
        TenancyTabBar(h, ctx, d.TenancyID, "", false);
        PageHeader(h, T(ctx, d.EndsTenancy ? "ll.notice.breach_title_end" : "ll.notice.breach_title"), [&](Html& h) {
          // The submit button stands in the page header, outside the form, and is tied to it by
          // the form attribute. Once the letter is shown there is no breach-form on the page, so
          // the button has to go too.
          if (d.ShowLetter) return;
          h.Markup("<button type=\"submit\" form=\"breach-form\" class=\"print:hidden ").Markup(kButton).Markup("\">");
          h.Text(T(ctx, "ll.notice.generate")).Markup("</button>");
        });
        h.Markup("<div class=\"max-w-3xl mx-auto space-y-4\"><p class=\"text-sm text-gray-600 print:hidden\">");
        h.Text(T(ctx, d.EndsTenancy ? "ll.notice.breach_subtitle_end" : "ll.notice.breach_subtitle")).Markup("</p>");
        h.Markup(
            "<div class=\"bg-white rounded-lg border border-gray-200 p-4 print:hidden\"><h2 class=\"text-sm "
            "font-semibold mb-2\">");
        h.Text(T(ctx, "ll.notice.lbl_tenancy"))
            .Markup(
                "</h2><dl class=\"grid grid-cols-2 gap-3\"><div><dt class=\"text-xs "
                "text-gray-600\">");
        h.Text(T(ctx, "ll.notice.lbl_property")).Markup("</dt><dd class=\"text-sm\">").Text(d.PropertyAddress);
        h.Markup("</dd></div><div><dt class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.notice.lbl_tenant"));
        h.Markup("</dt><dd class=\"text-sm\">").Text(d.TenantNames).Markup("</dd></div></dl></div>");
        h.Markup(
            "<div class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm text-amber-900 print:hidden\">"
            "<h2 class=\"font-semibold\">");
        // Both legal texts hang on one prefix. When the tenancy ends, the title key becomes
        // "ll.notice.breach_legal_end_title_of"; otherwise it is
        // "ll.notice.breach_legal_title_of". The p1_of text follows the same pattern, so a new
        // variant needs both keys.
        const std::string legal = d.EndsTenancy ? "ll.notice.breach_legal_end_" : "ll.notice.breach_legal_";
        h.Text(Tf(ctx, legal + "title_of", d.BreachLegRef)).Markup("</h2><p id=\"breach-legal\" class=\"mt-1\">");
        h.Text(Tf(ctx, legal + "p1_of", d.BreachLegRef, std::to_string(d.BreachNoticeDays), d.TribunalName));
        h.Markup("</p><p class=\"mt-1\">");
        h.Text(T(ctx, "ll.notice.breach_legal_req_p2")).Markup("</p></div>");
        if (d.ShowLetter) {
          // This path returns early, so it has to close the max-w-3xl wrapper itself. The form
          // path closes the same wrapper in its last line.
          breachLetter(h, ctx, d);
          h.Markup("</div>");
          return;
        }
        noticesErrorBox(h, d.ErrMsg);
        h.Markup(
            "<div class=\"bg-white rounded-lg border border-gray-200 p-5\"><h2 class=\"text-sm font-semibold mb-3\">");
        // The form has no action, so the browser posts it back to the page's own address. The
        // welcome, fixed-term, entry and termination forms do the same; only emailForm names
        // another address.
        h.Text(T(ctx, "ll.notice.generate_notice_h2"))
            .Markup(
                "</h2><form id=\"breach-form\" method=\"POST\" "
                "class=\"space-y-3\">");
        CSRFField(h, ctx);
        FormGroup(h, "breach_type", T(ctx, "ll.notice.lbl_breach_type"), [&](Html& h) {
          h.Markup("<select id=\"breach_type\" name=\"breach_type\" required class=\"")
              .Markup(kNoticesInput)
              .Markup("\">");
          for (const auto& b : kBreachTypes) {
            h.Markup("<option").Attr("value", b.value);
            if (b.value == d.BreachType) h.Markup(" selected");
            h.Markup(">").Text(T(ctx, b.labelKey)).Markup("</option>");
          }
          h.Markup("</select>");
        });
        // Both textareas come from one loop. The literals decay to const char* inside std::tuple,
        // which gives both tuples the same type, as a braced list requires. The typed text is held
        // by pointer, so d's strings aren't copied, and it is put back after a refused post.
        for (auto [name, label, ph, rows, typed] :
             {std::tuple{"breach_details", "ll.notice.lbl_breach_details", "ll.notice.breach_placeholder_details", "4",
                         &d.BreachDetails},
              std::tuple{"remedy_action", "ll.notice.lbl_remedy_action", "ll.notice.breach_placeholder_remedy", "3",
                         &d.RemedyAction}}) {
          FormGroup(h, name, T(ctx, label), [&](Html& h) {
            h.Markup("<textarea required").Attr("id", name).Attr("name", name).Attr("rows", rows);
            h.Attr("placeholder", T(ctx, ph)).Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
            h.Text(*typed).Markup("</textarea>");
          });
        }
        serviceFields(h, ctx, d.Service);
        h.Markup("</form></div></div>");
      });
}

// Shows the customizing form until ShowLetter is set, then the letter in its place. An error
// message is drawn only on the form path, since the letter path returns before it.
void WelcomeLetterPage(Html& h, const http::RequestContext& ctx, const WelcomeLetterData& d) {
  App(h, ctx, {.title = T(ctx, "ll.notice.welcome_title"), .active = "tenancies", .zone = d.Zone}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.notice.welcome_title"), [&](Html& h) {
      if (d.ShowLetter) return;
      h.Markup("<button type=\"submit\" form=\"welcome-form\" class=\"print:hidden ").Markup(kButton).Markup("\">");
      h.Text(T(ctx, "ll.notice.generate")).Markup("</button>");
    });
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-4\"><p class=\"text-sm text-gray-600 print:hidden\">");
    h.Text(T(ctx, "ll.notice.welcome_subtitle")).Markup("</p>");
    if (d.ShowLetter) {
      welcomeLetter(h, ctx, d);
      h.Markup("</div>");
      return;
    }
    noticesErrorBox(h, d.ErrMsg);
    h.Markup(
        "<div class=\"bg-white rounded-lg border border-gray-200 p-5 print:hidden\"><h2 class=\"text-sm "
        "font-semibold\">");
    h.Text(T(ctx, "ll.notice.welcome_customize")).Markup("</h2><p class=\"text-xs text-gray-600 mb-3\">");
    h.Text(T(ctx, "ll.notice.welcome_hint"))
        .Markup("</p><form id=\"welcome-form\" method=\"POST\" class=\"space-y-3\">");
    CSRFField(h, ctx);
    // Walks the same table as the letter, so each input's posted name, its label and the text put
    // back into it come from a single entry.
    for (const auto& s : kWelcome) {
      FormGroup(h, s.name, T(ctx, s.labelKey), [&](Html& h) {
        // Zero rows stands for a one-line input, which carries its text in the value attribute. A
        // textarea has no such attribute and takes its text between the tags, hence the two
        // branches.
        if (s.rows == 0) {
          h.Markup("<input type=\"text\"").Attr("id", s.name).Attr("name", s.name).Attr("value", d.*(s.field));
          h.Attr("placeholder", s.placeholder).Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
        } else {
          h.Markup("<textarea").Attr("id", s.name).Attr("name", s.name).Attr("rows", std::to_string(s.rows));
          h.Attr("placeholder", s.placeholder).Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
          h.Text(d.*(s.field)).Markup("</textarea>");
        }
      });
    }
    h.Markup("</form></div></div>");
  });
}

// The summary and the banners are drawn before the choice between letter and form, so they appear
// with both, and print:hidden keeps them off the printed letter. The inline script goes out only
// with the form, as the letter has no radios to listen to.
void FixedTermNoticePage(Html& h, const http::RequestContext& ctx, const FixedTermNoticeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.ftn.title"), .active = "tenancies", .zone = d.Zone}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, d.TenancyID, "", true);
    PageHeader(h, T(ctx, "ll.ftn.title"));
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-4\">");
    h.Markup(
        "<dl class=\"grid grid-cols-2 md:grid-cols-4 gap-4 bg-white rounded-lg border border-gray-200 p-4 "
        "print:hidden\">");
    auto pair = [&](std::string_view label, std::string_view value) {
      h.Markup("<div><dt class=\"text-xs text-gray-600\">")
          .Text(label)
          .Markup("</dt><dd class=\"text-sm font-medium\">");
      h.Text(value).Markup("</dd></div>");
    };
    pair(T(ctx, "ll.props.address"), d.PropertyAddress);
    pair(T(ctx, "ll.ftn.tenants_label"), d.AllTenantNames);
    pair(T(ctx, "ll.ftn.fixed_term_ends"), d.EndDateFormatted);
    // The check is on CurrentRentCents, and without a positive rent the entry shows "-" instead of
    // a zero amount.
    pair(T(ctx, "ll.ftn.current_rent"),
         d.CurrentRentCents > 0 ? fmtRentDisplayI18n(ctx, d.CurrentRentCents, d.RentCentsPerPeriod, d.PaymentFrequency)
                                : "-");
    h.Markup("</dl>");
    // Three ranges: 0 or fewer days left counts as ended and gives the red banner, 1 to 28 gives
    // the amber one with the number of days, and 29 or more gives none. The order matters, as an
    // ended term would also pass the test for 28.
    if (d.DaysUntilEnd <= 0)
      h.Markup(
           "<div id=\"term-banner\" class=\"rounded-lg border border-red-300 bg-red-50 p-3 text-sm text-red-800 "
           "print:hidden\">")
          .Text(T(ctx, "ll.ftn.already_ended"))
          .Markup("</div>");
    else if (d.DaysUntilEnd <= 28)
      h.Markup(
           "<div id=\"term-banner\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-3 text-sm "
           "text-amber-900 print:hidden\">")
          .Text(Tf(ctx, "ll.ftn.days_until_end", std::to_string(d.DaysUntilEnd)))
          .Markup("</div>");
    // An empty date means there is nothing to announce. Otherwise the banner names the required
    // months between increases and the earliest date, both worked out before this page is drawn.
    if (!d.EarliestRentIncreaseDate.empty())
      h.Markup(
           "<div id=\"rent-blocked\" class=\"rounded-lg border border-blue-300 bg-blue-50 p-3 text-sm text-blue-900 "
           "print:hidden\">")
          .Text(Tf(ctx, "ll.ftn.rent_increase_not_until_months", std::to_string(d.RentIncreaseFreqMonths),
                   d.EarliestRentIncreaseDate))
          .Markup("</div>");
    if (d.ShowLetter) {
      ftnLetter(h, ctx, d);
      h.Markup("</div>");
      return;
    }
    noticesErrorBox(h, d.ErrMsg);
    h.Markup(
        "<form id=\"ftn-form\" method=\"POST\" class=\"bg-white rounded-lg border border-gray-200 p-5 space-y-4 "
        "print:hidden\">");
    CSRFField(h, ctx);
    h.Markup("<h2 class=\"text-sm font-semibold\">").Text(T(ctx, "ll.ftn.options_heading")).Markup("</h2>");
    // A ticked box posts "1" and an unticked one posts nothing at all, so the reader has to take a
    // missing field as off and not as an error.
    auto check = [&](std::string_view name, bool on, std::string_view label) {
      h.Markup("<div class=\"flex items-center gap-2\"><input type=\"checkbox\" value=\"1\"").Attr("id", name);
      h.Attr("name", name)
          .Markup(on ? " checked>" : ">")
          .Markup("<label")
          .Attr("for", name)
          .Markup(" class=\"text-sm\">");
      h.Text(label).Markup("</label></div>");
    };
    check("offer_periodic", d.OfferPeriodic, T(ctx, "ll.ftn.option1_label"));
    check("offer_fixed_term", d.OfferFixedTerm, T(ctx, "ll.ftn.option2_label"));
    h.Markup("<div class=\"pl-6\">");
    // The browser limits the term to between 1 and 60 months through min and max. As with any form
    // attribute, that doesn't bind a request made some other way.
    FormGroup(h, "new_fixed_term_months", T(ctx, "ll.ftn.fixed_term_months"), [&](Html& h) {
      h.Markup(
           "<input type=\"number\" id=\"new_fixed_term_months\" name=\"new_fixed_term_months\" min=\"1\" "
           "max=\"60\"")
          .Attr("value", std::to_string(d.NewFixedTermMonths))
          .Markup(" class=\"")
          .Markup(kNoticesInput)
          .Markup("\">");
    });
    h.Markup("</div><p class=\"text-sm\">").Text(T(ctx, "ll.ftn.option3_label")).Markup("</p>");
    h.Markup("<fieldset class=\"space-y-1\"><legend class=\"text-sm font-semibold\">");
    h.Text(T(ctx, "ll.ftn.rent_periodic_heading")).Markup("</legend>");
    // The prefix ties this group to the periodic offer's fields and to the script's "periodic"
    // rows. The second call does the same for "fixed", so both groups can be on the page without
    // sharing names.
    ftnRentRadios(h, ctx, d, "periodic");
    h.Markup("</fieldset><fieldset class=\"space-y-1\"><legend class=\"text-sm font-semibold\">");
    h.Text(T(ctx, "ll.ftn.rent_fixed_heading")).Markup("</legend>");
    ftnRentRadios(h, ctx, d, "fixed");
    h.Markup("</fieldset>");
    serviceFields(h, ctx, d.Service);
    h.Markup(
        "<p id=\"increase-note\" class=\"rounded-lg bg-amber-50 border border-amber-200 p-3 text-sm "
        "text-amber-900\"><strong>Note:</strong>");
    // The same notice period appears twice here, each time followed by an apostrophe, so it needs
    // the same plural form the letter relies on.
    h.Text(" A rent increase requires " + d.RentIncreaseNoticePeriod + "' written notice under the " +
           d.LegislationRef + ". If this letter is served today, the earliest a rent adjustment can take effect is ");
    h.Markup("<strong>").Text(d.RentIncreaseEffectiveDate).Markup("</strong>");
    h.Text(". For a new fixed-term or periodic tenancy starting on " + d.NextStartFormatted +
           ", the increased rent will apply from the start of the new tenancy provided " + d.RentIncreaseNoticePeriod +
           "' notice has been given.");
    h.Markup("</p>");
    FormGroup(h, "response_by", T(ctx, "ll.ftn.response_by"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"response_by\" name=\"response_by\"").Attr("value", d.ResponseBy);
      h.Markup(" class=\"").Markup(kNoticesInput).Markup("\"><p class=\"mt-1 text-xs text-gray-600\">");
      h.Text(T(ctx, "ll.ftn.response_by_hint")).Markup("</p>");
    });
    h.Markup("<div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"").Markup(kButton).Markup("\">");
    h.Text(T(ctx, "ll.ftn.generate_btn")).Markup("</button><a class=\"text-sm text-gray-700 underline\"");
    h.Attr("href", "/app/tenancies/" + d.TenancyID + "/edit")
        .Markup(">")
        .Text(T(ctx, "btn.cancel"))
        .Markup("</a></div>");
    h.Markup("</form></div>");
    // Written after the form, because the script looks up the rows and radios at once when it
    // runs. Placed earlier, it would find nothing and attach no listeners.
    InlineScript(h, ctx, kFTNScript);
  });
}

// Takes a locale instead of a request context, so it can also be used where there is no page
// request. The three strings are returned in the order title, subject, opening, which the braced
// return values have to match.
EntryLetterWords entryLetterWords(std::string_view locale, bool asksConsent, std::string_view act,
                                  std::string_view period) {
  // The consent wording takes only the Act. No notice period is given there, so the period
  // argument is ignored, while the ordinary notice below states both.
  if (asksConsent)
    return {i18n::T(locale, "ll.entry.l_title_consent"), i18n::T(locale, "ll.entry.l_subject_consent"),
            i18n::Tf(locale, "ll.entry.l_body1_consent", act)};
  return {i18n::T(locale, "ll.entry.l_title"), i18n::T(locale, "ll.entry.l_subject"),
          i18n::Tf(locale, "ll.entry.l_body1", act, period)};
}

// Relies on T returning the key itself when there is no translation. A known reason such as
// "inspection" gives its translated name; for one without a translation the reader sees the bare
// value instead of a key beginning with "ll.entry.reason.".
std::string entryReasonName(const http::RequestContext& ctx, std::string_view reason) {
  const std::string key = "ll.entry.reason." + std::string(reason);
  std::string name = T(ctx, key);
  return name == key ? std::string(reason) : name;
}

// The form stays on the page when the letter is shown and keeps the entries, so the user can
// change something and generate the letter again. The form is print:hidden, which leaves the
// letter alone on paper.
void EntryNoticePage(Html& h, const http::RequestContext& ctx, const EntryNoticeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.entry.title"), .active = "tenancies", .zone = d.Zone}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.entry.title"));
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-6\">");
    noticesErrorBox(h, d.ErrMsg);
    h.Markup(
        "<form id=\"entry-form\" method=\"POST\" class=\"bg-white rounded-lg border border-gray-200 p-5 "
        "space-y-4 print:hidden\">");
    CSRFField(h, ctx);
    FormGroup(h, "entry_reason", T(ctx, "ll.entry.f_reason"), [&](Html& h) {
      h.Markup("<select id=\"entry_reason\" name=\"entry_reason\" required class=\"")
          .Markup(kNoticesInput)
          .Markup("\">");
      for (std::string_view r : kReasons) {
        h.Markup("<option").Attr("value", r);
        if (r == d.EntryReason) h.Markup(" selected");
        h.Markup(">").Text(entryReasonName(ctx, r)).Markup("</option>");
      }
      h.Markup("</select>");
    });
    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    FormGroup(h, "entry_date", T(ctx, "ll.entry.f_date"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"entry_date\" name=\"entry_date\" required").Attr("value", d.EntryDate);
      h.Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
    });
    h.Markup("<fieldset><legend class=\"block text-sm font-medium text-gray-700 mb-1\">")
        .Text(T(ctx, "ll.entry.f_window"));
    h.Markup("</legend><div class=\"grid grid-cols-2 gap-2\">");
    // The two time inputs differ only in name, label and value, so one loop draws both. The values
    // are pointers into d, which spares copying the strings and lets both tuples share one type.
    for (auto [name, label, value] : {std::tuple{"entry_from", "ll.entry.f_from", &d.EntryFrom},
                                      std::tuple{"entry_to", "ll.entry.f_to", &d.EntryTo}}) {
      h.Markup("<div><label class=\"block text-xs text-gray-600\"").Attr("for", name).Markup(">").Text(T(ctx, label));
      h.Markup("</label><input type=\"time\" required").Attr("id", name).Attr("name", name).Attr("value", *value);
      h.Markup(" class=\"").Markup(kNoticesInput).Markup("\"></div>");
    }
    h.Markup("</div><p id=\"entry-hours\" class=\"mt-1 text-xs text-gray-600\">")
        .Text(d.EntryHoursText)
        .Markup("</p></fieldset>");
    h.Markup("</div>");
    h.Markup(
        "<div class=\"flex items-start gap-2\"><input type=\"checkbox\" id=\"tenant_agreed\" "
        "name=\"tenant_agreed\" value=\"1\" class=\"mt-1\"");
    if (d.TenantAgreed) h.Markup(" checked");
    h.Markup("><label for=\"tenant_agreed\" class=\"text-sm text-gray-900\">")
        .Text(T(ctx, "ll.entry.f_tenant_agreed"))
        .Markup("</label></div>");
    serviceFields(h, ctx, d.Service);
    FormGroup(h, "extra_notes", T(ctx, "ll.entry.f_notes"), [&](Html& h) {
      h.Markup("<textarea id=\"extra_notes\" name=\"extra_notes\" rows=\"2\" class=\"")
          .Markup(kNoticesInput)
          .Markup("\">");
      h.Text(d.ExtraNotes).Markup("</textarea>");
    });
    // One period is named when the repairs period is empty or equal to the general one. With "48
    // hours" in general and "24 hours" for repairs the text names both, since a single figure
    // would be wrong for one of the cases.
    h.Markup("<p id=\"min-notice\" class=\"text-xs text-gray-600\">")
        .Text(d.RepairsNoticePeriod.empty() || d.RepairsNoticePeriod == d.GeneralNoticePeriod
                  ? Tf(ctx, "ll.entry.min_notice", d.GeneralNoticePeriod)
                  : Tf(ctx, "ll.entry.min_notice_repairs", d.GeneralNoticePeriod, d.RepairsNoticePeriod));
    h.Markup("</p><button type=\"submit\" class=\"").Markup(kButton).Markup("\">").Text(T(ctx, "ll.entry.generate"));
    h.Markup("</button></form>");
    if (d.ShowLetter) {
      // Repeats the form's entries under the same names, so a posted letter reads like a posted
      // form. The tenant_agreed field is "1" or empty, matching the checkbox's own value, though
      // here it is sent even when unticked.
      emailForm(h, ctx, d.TenancyID, "entry_notice",
                {{"entry_reason", d.EntryReason},
                 {"entry_date", d.EntryDate},
                 {"entry_from", d.EntryFrom},
                 {"entry_to", d.EntryTo},
                 {"extra_notes", d.ExtraNotes},
                 {"tenant_agreed", d.TenantAgreed ? "1" : ""}},
                &d.Service);
      entryLetter(h, ctx, d);
    }
    h.Markup("</div>");
  });
}

// Returns 0 both for a Tribunal ground and for an unknown one. For example "owner_family" gives
// 42, while "antisocial" and a misspelt ground both give 0, so a caller has to ask
// terminationGroundKnown before reading anything into the zero.
int terminationGroundDays(std::string_view ground) {
  const Ground* g = findGround(ground);
  return g ? g->days : 0;
}

// An unknown ground gives false, the same answer as for a ground with an ordinary notice period,
// so this doesn't tell whether the ground exists.
bool terminationGroundByTribunal(std::string_view ground) {
  const Ground* g = findGround(ground);
  return g && g->byTribunal;
}

// The check to make before the two lookups above, whose defaults hide an unknown ground. An empty
// string isn't in the table and gives false.
bool terminationGroundKnown(std::string_view ground) { return findGround(ground) != nullptr; }

// Like entryReasonName, it takes T's returned key as a sign that there is no translation and then
// shows the bare ground.
std::string terminationGroundName(const http::RequestContext& ctx, std::string_view ground) {
  const std::string key = "ll.termin.ground." + std::string(ground);
  std::string name = T(ctx, key);
  return name == key ? std::string(ground) : name;
}

// Serves New Zealand tenancies only: for others it draws an explanation and stops. Otherwise it
// keeps the form on the page and, with ShowLetter set, adds the e-mail form and the letter below
// it.
void TerminationNoticePage(Html& h, const http::RequestContext& ctx, const TerminationNoticeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.termin.title"), .active = "tenancies", .zone = d.Zone}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.TenantNames, TenancyHeading::Context);
    TenancyTabBar(h, ctx, d.TenancyID, "", false);
    PageHeader(h, T(ctx, "ll.termin.title"));
    h.Markup("<div class=\"max-w-3xl mx-auto space-y-6\">");
    // This leaves before the form and any letter, whatever ShowLetter says. The markup closes two
    // divs, the notice and the page wrapper, because the closing line at the end isn't reached.
    if (!d.IsNZ) {
      h.Markup(
          "<div id=\"non-nz\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm text-amber-900\">");
      h.Text(T(ctx, "ll.termin.non_nz")).Markup("</div></div>");
      return;
    }
    noticesErrorBox(h, d.ErrMsg);
    h.Markup(
        "<form id=\"termination-form\" method=\"POST\" class=\"bg-white rounded-lg border border-gray-200 p-5 "
        "space-y-4 print:hidden\">");
    CSRFField(h, ctx);
    FormGroup(h, "ground", T(ctx, "ll.termin.f_ground"), [&](Html& h) {
      h.Markup("<select id=\"ground\" name=\"ground\" required class=\"").Markup(kNoticesInput).Markup("\">");
      for (const auto& g : kGrounds) {
        h.Markup("<option").Attr("value", g.value);
        if (g.value == d.Ground) h.Markup(" selected");
        h.Markup(">").Text(terminationGroundName(ctx, g.value)).Markup("</option>");
      }
      h.Markup("</select>");
    });
    // Shown for every ground but not marked required, since the letter prints this date only on
    // Tribunal grounds. The hint names the days for applying and is tied to the input by
    // aria-describedby, so its id has to stay the same in both places.
    FormGroup(h, "third_notice_date", T(ctx, "ll.termin.f_third_notice"), [&](Html& h) {
      h.Markup("<input type=\"date\" id=\"third_notice_date\" name=\"third_notice_date\"")
          .Attr("value", d.ThirdNoticeDate);
      h.Markup(" aria-describedby=\"third-notice-hint\" class=\"").Markup(kNoticesInput).Markup("\">");
      h.Markup("<p id=\"third-notice-hint\" class=\"mt-1 text-xs text-gray-600\">")
          .Text(Tf(ctx, "ll.termin.f_third_notice_hint", std::to_string(d.ApplicationDays)))
          .Markup("</p>");
    });
    serviceFields(h, ctx, d.Service);
    FormGroup(h, "extra_details", T(ctx, "ll.termin.f_details"), [&](Html& h) {
      h.Markup("<textarea id=\"extra_details\" name=\"extra_details\" rows=\"3\"");
      h.Attr("placeholder", T(ctx, "ll.termin.f_details_ph")).Markup(" class=\"").Markup(kNoticesInput).Markup("\">");
      h.Text(d.ExtraDetails).Markup("</textarea>");
    });
    h.Markup("<p class=\"text-xs text-gray-600\">").Text(T(ctx, "ll.termin.notice_hint")).Markup("</p>");
    h.Markup("<button type=\"submit\" class=\"").Markup(kButton).Markup("\">").Text(T(ctx, "ll.termin.generate"));
    h.Markup("</button></form>");
    if (d.ShowLetter) {
      // The termination date is posted as vacate_date, so the field and the struct member go by
      // different names. Both dates are sent for every ground, including the one this ground's
      // letter doesn't print, and the reader has to pick by ground.
      emailForm(h, ctx, d.TenancyID, "termination_notice",
                {{"ground", d.Ground},
                 {"extra_details", d.ExtraDetails},
                 {"vacate_date", d.TerminationDate},
                 {"third_notice_date", d.ThirdNoticeDate}},
                &d.Service);
      terminationLetter(h, ctx, d);
    }
    h.Markup("</div>");
  });
}

}  // namespace html
