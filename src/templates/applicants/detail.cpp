/*
 * Builds two owner-side pages about an applicant: the full one for a shared profile and a short
 * one for someone who applied without sharing it. Both read an ApplicantDetail filled by the
 * caller and write the page from top to bottom, and both draw their applications through
 * applicationCards, so a change there shows on each. The decision, credit-check and notes forms
 * post under the share's ID. A refused post comes back as ErrMsg, and RefusedApplicationID tells
 * whether it belongs to one application's rejection or to the private notes.
 */
#include "templates/applicants/detail.h"

#include "money/text.h"
#include "templates/applicants/list.h"
#include "templates/applicants/references.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/portals/applicant_shares.h"

namespace html {
namespace {

// Runs body between the section's opening and closing tags, so a body has to close every element
// it opens or the sections after it end up nested inside.
void section(Html& h, std::string_view title, const Component& body) {
  h.Markup(
       "<section class=\"rounded-lg border border-gray-200 bg-white p-4\"><h2 class=\"mb-2 text-sm font-semibold uppercase tracking-wide text-gray-700\">")
      .Text(title)
      .Markup("</h2>");
  body(h);
  h.Markup("</section>");
}

// An empty value drops the whole line, label included, which lets callers list optional fields
// without testing them. A number turned to text is not empty, so a count of 0 still shows. Callers
// must have a dl open around it.
void row(Html& h, std::string_view label, std::string_view value) {
  if (value.empty()) return;
  h.Markup("<div class=\"flex gap-2 text-sm\"><dt class=\"w-28 shrink-0 text-gray-600 sm:w-40\">")
      .Text(label)
      .Markup("</dt><dd class=\"text-gray-900\">")
      .Text(value)
      .Markup("</dd></div>");
}

// Amounts on these pages are held in cents; the formatting is left to the money library, and
// callers add a suffix such as "/wk" themselves.
std::string dollars(long long cents) { return money::dollarsText(cents); }

// done is tested first, so required matters only for a check still open: red when it is required,
// grey when it is optional. cls is written as markup inside an open class attribute, so it must
// remain one of these literals.
void readinessRow(Html& h, bool done, bool required, std::string_view label) {
  const char* cls = done       ? "bg-green-50 text-green-800 border-green-200"
                    : required ? "bg-red-50 text-red-800 border-red-200"
                               : "bg-gray-50 text-gray-700 border-gray-200";
  h.Markup("<div class=\"truncate rounded border px-2 py-1 text-sm ")
      .Markup(cls)
      .Markup("\"><span aria-hidden=\"true\">")
      .Markup(done ? "&#10003;" : "&#9675;")
      .Markup("</span> ")
      .Text(label)
      .Markup("</div>");
}

// Shows the state worked out in d.Ready and decides nothing about readiness itself; only the
// choice of button looks further, at the applications.
void readinessPanel(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d) {
  const auto& r = d.Ready;
  h.Markup(r.CanSendAgreement ? "<section class=\"rounded-lg border-4 border-green-500 bg-green-50 p-4\">"
                              : "<section class=\"rounded-lg border-4 border-gray-200 bg-white p-4\">");
  // The paragraph's class attribute is left open here. Each branch below finishes it with a colour
  // and closes the tag, so a new branch must begin the same way.
  h.Markup(
       "<div class=\"flex flex-wrap items-start justify-between gap-3\"><div><h2 class=\"font-semibold text-gray-900\">")
      .Text(T(ctx, "view.readiness_title"))
      .Markup("</h2><p class=\"text-sm ");
  // The furthest stage wins: with both dates set, the signing date shows and the sending date does
  // not.
  if (!r.AgreementSignedAt.empty())
    h.Markup("text-green-800\">").Text(T(ctx, "view.readiness_agreement_signed_prefix") + " " + r.AgreementSignedAt);
  else if (!r.AgreementSentAt.empty())
    h.Markup("text-indigo-800\">").Text(T(ctx, "view.readiness_agreement_sent_prefix") + " " + r.AgreementSentAt);
  else if (r.CanSendAgreement) h.Markup("text-green-800\">").Text(T(ctx, "view.readiness_ready"));
  else h.Markup("text-gray-700\">").Text(T(ctx, "view.readiness_not_ready"));
  h.Markup("</p></div><div>");
  const char* inert = "rounded-full bg-gray-100 px-3 py-1 text-sm text-gray-700";
  // Tests the same stages in the same order as the sentence above; if the two chains drift apart,
  // the badge can contradict the text beside it.
  if (!r.AgreementSignedAt.empty()) {
    h.Markup("<span class=\"rounded-full bg-green-100 px-3 py-1 text-sm text-green-800\">")
        .Text(T(ctx, "view.readiness_signed_badge"))
        .Markup("</span>");
  } else if (!r.AgreementSentAt.empty()) {
    h.Markup("<span class=\"rounded-full bg-indigo-100 px-3 py-1 text-sm text-indigo-800\">")
        .Text(T(ctx, "view.readiness_sent_badge"))
        .Markup("</span>");
  } else if (r.CanSendAgreement) {
    // Points into d.Applications, which stays unchanged while the page is drawn.
    const applicants::ApplicationRow* pending = nullptr;
    bool approved = false;
    // Finds the first pending application in list order and notes whether any is approved. With a
    // pending one, the link carries its ID. With only a rejected one, the link goes without an ID.
    // With an approved one and none pending, an inert label replaces the link.
    for (const auto& a : d.Applications) {
      if (a.Status == "pending" && !pending) pending = &a;
      if (a.Status == "approved") approved = true;
    }
    // A profile shared with no application (from the landlord's own invitation, say) is taken on
    // through the same accept page, which then asks for the property.
    if (pending || !approved)
      h.Markup("<a class=\"rounded-md bg-green-700 px-3 py-2 text-sm font-medium text-white hover:bg-green-800\"")
          .Attr("href", "/app/applicants/" + d.ShareID + "/accept" + (pending ? "?application_id=" + pending->ID : ""))
          .Markup(">")
          .Text(T(ctx, "view.readiness_cta_send"))
          .Markup("</a>");
    else
      h.Markup("<span class=\"")
          .Markup(inert)
          .Markup("\"")
          .Attr("title", T(ctx, "view.readiness_cta_no_application_tip"))
          .Markup(">")
          .Text(T(ctx, "view.readiness_cta_no_application"))
          .Markup("</span>");
  } else {
    // The same words as the working button, but as a plain span: nothing can be followed, and the
    // tip says why.
    h.Markup("<span class=\"")
        .Markup(inert)
        .Markup("\"")
        .Attr("title", T(ctx, "view.readiness_cta_disabled_tip"))
        .Markup(">")
        .Text(T(ctx, "view.readiness_cta_send"))
        .Markup("</span>");
  }
  h.Markup("</div></div><div class=\"mt-3 grid grid-cols-2 gap-2 lg:grid-cols-4\">");
  // These four are drawn as required, so a gap among them shows red; the two in the next grid are
  // optional and turn grey at worst. The flag affects colour alone, as CanSendAgreement comes
  // ready-made.
  readinessRow(h, r.HasID, true, T(ctx, "view.check_photo_id"));
  readinessRow(h, r.HasAddressHistory, true, T(ctx, "view.check_address_history"));
  readinessRow(h, r.HasIncome, true, T(ctx, "view.check_income"));
  readinessRow(h, r.HasCompletedLandlordRef, true, T(ctx, "view.check_landlord_ref"));
  h.Markup("</div><div class=\"mt-2 grid grid-cols-2 gap-2 lg:grid-cols-4\">");
  readinessRow(h, r.HasCompletedEmploymentRef, false, T(ctx, "view.check_employment_ref"));
  readinessRow(h, r.CreditCheckDone, false, T(ctx, "view.check_credit_done"));
  h.Markup("</div>");
  // MissingBlocking holds catalogue keys, translated one by one here. A space follows the prefix
  // and a comma parts the rest, so two entries read as "prefix first, second".
  if (!r.CanSendAgreement && !r.MissingBlocking.empty()) {
    std::string text = T(ctx, "view.readiness_missing_prefix");
    for (size_t i = 0; i < r.MissingBlocking.size(); ++i) text += (i ? ", " : " ") + T(ctx, r.MissingBlocking[i]);
    h.Markup("<p class=\"mt-3 text-sm text-amber-900\">").Text(text).Markup("</p>");
  }
  h.Markup("</section>");
}

}  // namespace

// A status on the list becomes a catalogue key, "pending" giving apps.status_pending. Any other is
// returned as it stands, so an unexpected status shows its raw word and not a missing translation.
std::string appStatusLabelI18n(const http::RequestContext& ctx, std::string_view status) {
  for (auto s : {"pending", "reviewing", "approved", "rejected", "withdrawn"})
    if (status == s) return T(ctx, "apps.status_" + std::string(s));
  return std::string(status);
}

// Returns views of string literals, so the result stays valid for as long as a caller keeps it. A
// new status needs a line here as well as in appStatusLabelI18n; without one it gets the neutral
// grey of the last line.
std::string_view appStatusColor(std::string_view status) {
  if (status == "pending") return "bg-amber-100 text-amber-900";
  if (status == "reviewing") return "bg-blue-100 text-blue-800";
  if (status == "approved") return "bg-green-100 text-green-800";
  if (status == "rejected") return "bg-red-100 text-red-800";
  if (status == "withdrawn") return "bg-gray-100 text-gray-600";
  return "bg-gray-100 text-gray-800";
}

namespace {

// The paid report as the bureau gave it, with its PDF.
void creditReport(Html& h, const http::RequestContext& ctx, const std::string& shareID,
                  const applicants::CreditReport& r) {
  h.Markup(
       "<div class=\"mt-3 rounded-md border border-gray-200 p-3\" data-credit-report><h3 class=\"text-sm font-semibold "
       "text-gray-900\">")
      .Text(T(ctx, "view.credit_report_title"))
      .Markup("</h3><dl class=\"mt-2 space-y-1\">");
  // A missing score is replaced by a phrase, since row would otherwise drop the line and leave the
  // reader unsure whether there was a score. Status and date do drop out when empty.
  row(h, T(ctx, "view.credit_score"), r.Score ? std::to_string(*r.Score) : T(ctx, "view.credit_no_score"));
  row(h, T(ctx, "view.credit_status"), r.Status);
  row(h, T(ctx, "view.credit_date"), r.Date);
  h.Markup("</dl>");
  // The heading depends on there being findings at all; a single finding with a label but no text
  // is still left out by row.
  if (!r.Findings.empty()) {
    h.Markup("<h4 class=\"mt-2 text-xs font-semibold uppercase tracking-wide text-gray-700\">")
        .Text(T(ctx, "view.credit_findings"))
        .Markup("</h4><dl class=\"mt-1 space-y-1\">");
    for (const auto& [label, text] : r.Findings) row(h, label, text);
    h.Markup("</dl>");
  }
  h.Markup("<a class=\"mt-2 inline-block text-sm text-indigo-700 hover:underline\"")
      .Attr("href", "/app/applicants/" + shareID + "/credit-report.pdf")
      .Markup(">")
      .Text(T(ctx, "view.credit_pdf"))
      .Markup("</a></div>");
}

// The order of a credit check: offered while the applicant consents and no report is at hand or
// being fetched.
void creditCheckForm(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d) {
  // Any other status, the empty one included, leaves the button in place, so a check that ended
  // without a report can be ordered again while consent stands.
  if (!d.ConsentCreditCheck || d.CreditCheckStatus == "ready" || d.CreditCheckStatus == "pending_report") return;
  h.Markup("<form method=\"POST\" class=\"mt-3\"")
      .Attr("action", "/app/applicants/" + d.ShareID + "/credit-check")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-indigo-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-800\">")
      .Text(T(ctx, "view.order_credit_check"))
      .Markup("</button><p class=\"mt-1 text-xs text-gray-600\">")
      .Text(T(ctx, "view.order_credit_check_note"))
      .Markup("</p></form>");
}

// The applicant's applications to the owner, each with its decisions and its accept link; the
// forms post under /app/applicants/{d.ShareID}, the page they come back to.
void applicationCards(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d) {
  // Draws nothing when there are no applications, so a profile shared on its own shows no empty
  // frame here.
  for (const auto& a : d.Applications) {
    // An application without a property address is labelled as a general one. The badge's colour
    // is spliced into the open class attribute, which works because appStatusColor returns fixed
    // class names and not the status itself.
    h.Markup(
         "<div class=\"rounded-lg border border-gray-200 bg-white p-4 shadow-sm\" data-application-card><div class=\"flex flex-wrap items-center justify-between gap-2\">"
         "<p><span class=\"font-semibold\">")
        .Text(T(ctx, "view.application"))
        .Markup("</span> <span class=\"text-sm text-gray-700\">")
        .Text(a.PropertyAddress.empty() ? T(ctx, "view.general_application") : a.PropertyAddress)
        .Markup("</span> <span class=\"rounded-full px-2 py-0.5 text-xs font-medium ")
        .Markup(appStatusColor(a.Status))
        .Markup("\">")
        .Text(appStatusLabelI18n(ctx, a.Status))
        .Markup("</span></p><p class=\"text-xs text-gray-600\">")
        .Text(T(ctx, "view.submitted") + " " + a.CreatedAt)
        .Markup("</p></div>");
    if (!a.Notes.empty()) h.Markup("<p class=\"mt-2 text-sm text-gray-800\">").Text(a.Notes).Markup("</p>");
    // Approved, rejected, withdrawn and unknown statuses get no actions: the card then ends after
    // the badge and the notes.
    if (a.Status == "pending" || a.Status == "reviewing") {
      const std::string action = "/app/applicants/" + d.ShareID + "/status";
      h.Markup("<div class=\"mt-3 flex flex-wrap items-start gap-2\">");
      // Moving to reviewing is offered from pending alone. Once there, this form disappears while
      // accepting and rejecting stay available.
      if (a.Status == "pending") {
        h.Markup("<form method=\"POST\"").Attr("action", action).Markup(">");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"application_id\"")
            .Attr("value", a.ID)
            .Markup(
                "><input type=\"hidden\" name=\"status\" value=\"reviewing\"><button type=\"submit\" class=\"rounded-md bg-blue-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-blue-800\">")
            .Text(T(ctx, "view.mark_reviewing"))
            .Markup("</button></form>");
      }
      // Following this link changes nothing yet; it opens the page that asks for the tenancy's
      // terms. It names this card's application, so with several open ones the right one is
      // accepted.
      h.Markup("<a class=\"rounded-md bg-green-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-green-800\"")
          .Attr("href", "/app/applicants/" + d.ShareID + "/accept?application_id=" + a.ID)
          .Markup(">")
          .Text(T(ctx, "view.accept_create_tenancy"))
          .Markup("</a>");
      // Several cards can be on the page, and a repeated id would tie every label to the first
      // textarea. Application 7 gets reason-7.
      const std::string reasonID = "reason-" + a.ID;
      // True for the one card whose rejection was turned down. With cards 7 and 8 and
      // RefusedApplicationID 8, only card 8 opens its form, shows ErrMsg and gets back the typed
      // reason; card 7 stays folded and blank.
      const bool refused = !d.ErrMsg.empty() && d.RefusedApplicationID == a.ID;
      h.Markup("<details")
          .Markup(refused ? " open" : "")
          .Markup(
              "><summary class=\"cursor-pointer rounded-md px-3 py-1.5 text-sm font-medium text-red-800 hover:bg-red-50\">")
          .Text(T(ctx, "view.reject"))
          .Markup("</summary><form method=\"POST\" class=\"mt-2 space-y-2 rounded-md bg-red-50 p-3\"")
          .Attr("action", action)
          .Markup(">");
      // The rejection form needs its own CSRF field, as the one in the reviewing form is not
      // submitted with it.
      CSRFField(h, ctx);
      if (refused)
        h.Markup(
             "<p role=\"alert\" data-field-error data-field=\"decision_reason\" class=\"text-sm font-medium "
             "text-red-700\">")
            .Text(d.ErrMsg)
            .Markup("</p>");
      h.Markup("<input type=\"hidden\" name=\"application_id\"")
          .Attr("value", a.ID)
          .Markup(
              "><input type=\"hidden\" name=\"status\" value=\"rejected\"><label class=\"block text-sm font-medium text-gray-800\"")
          .Attr("for", reasonID)
          .Markup(">")
          .Text(T(ctx, "view.reject_reason_label"))
          .Markup(
              "</label><textarea name=\"decision_reason\" rows=\"3\" maxlength=\"500\" class=\"block w-full rounded-md border border-gray-300 p-2 text-sm\"")
          .Attr("id", reasonID)
          .Attr("placeholder", T(ctx, "view.reject_reason_placeholder"))
          .Markup(">")
          .Text(refused ? d.TypedReason : std::string())
          .Markup("</textarea><p class=\"text-xs text-gray-700\">")
          .Text(T(ctx, "view.reject_reason_hint"))
          .Markup(
              "</p><button type=\"submit\" class=\"rounded-md bg-red-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-800\">")
          .Text(T(ctx, "view.reject_confirm"))
          .Markup("</button></form></details></div>");
    }
    h.Markup("</div>");
  }
}

}  // namespace

// Expects every part of d to be loaded beforehand. The nested bodies capture ctx and d by
// reference, so both must last until App has drawn the page.
void ApplicantViewDetailPage(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d) {
  App(h, ctx, AppArgs{d.FullName + " - " + T(ctx, "ll.nav.applicants"), "applicants", d.Flash}, [&](Html& h) {
    PageHeader(h, d.FullName, [&](Html& h) {
      h.Markup("<a href=\"/app/applicants\" class=\"text-sm text-indigo-700 hover:underline\">&larr; ")
          .Text(T(ctx, "view.back_to_applicants"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"space-y-4 p-4\"><p class=\"flex flex-wrap items-center gap-2 text-sm text-gray-600\">");
    // Only "internal" counts as a direct share; any other type is labelled as a link share.
    if (d.ShareType == "internal")
      h.Markup("<span class=\"rounded-full bg-indigo-100 px-2 py-0.5 text-xs text-indigo-800\">")
          .Text(T(ctx, "view.direct_share"))
          .Markup("</span>");
    else
      h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-700\">")
          .Text(T(ctx, "view.link_share"))
          .Markup("</span>");
    if (!d.RealMeVerifiedAt.empty()) VerifiedIdentityBadge(h, ctx, d.RealMeVerifiedAt);
    // The singular phrase is for exactly one view; 0 views takes the plural phrase with its
    // number, as 2 does.
    h.Markup("<span>")
        .Text(T(ctx, "view.shared") + " " + d.SharedDate)
        .Markup("</span><span class=\"text-gray-600\">")
        .Text(Tf(ctx, d.ViewCount == 1 ? "view.viewed_once" : "view.viewed_times", d.ViewCount))
        .Markup("</span></p>");

    readinessPanel(h, ctx, d);

    section(h, T(ctx, "view.credit_checks_section"), [&](Html& h) {
      h.Markup("<div class=\"flex flex-wrap gap-2 text-sm\">");
      // Both consents are listed whether given or not, so a refusal is stated outright and cannot
      // be mistaken for missing data.
      for (auto [given, key] : {std::pair{d.ConsentCreditCheck, "view.consent_credit"},
                                std::pair{d.ConsentBackgroundCheck, "view.consent_background"}}) {
        if (given)
          h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-green-800\">&#10003; ")
              .Text(T(ctx, key))
              .Markup("</span>");
        else
          h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-gray-700\">")
              .Text(T(ctx, key) + ": " + T(ctx, "view.consent_not_given"))
              .Markup("</span>");
      }
      h.Markup("</div>");
      // The catalogue key is built from the status, "ready" giving view.credit_check_ready, so
      // each status that can reach this line needs an entry. The line is left out without consent
      // or before any check has a status.
      if (d.ConsentCreditCheck && !d.CreditCheckStatus.empty()) {
        const std::string key = "view.credit_check_" + d.CreditCheckStatus;
        h.Markup("<p class=\"mt-2 text-sm text-gray-800\">").Text(T(ctx, key)).Markup("</p>");
      }
      // Depends on the report alone, not on consent, unlike the status line above and the order
      // form below.
      if (d.Report) creditReport(h, ctx, d.ShareID, *d.Report);
      creditCheckForm(h, ctx, d);
    });

    applicationCards(h, ctx, d);

    // Blank details vanish through row, while the people and vehicle counts and the smoker answer
    // show in every case.
    section(h, T(ctx, "view.tab_personal"), [&](Html& h) {
      h.Markup("<dl class=\"space-y-1\">");
      row(h, T(ctx, "label.email"), d.Email);
      row(h, T(ctx, "view.phone"), d.Phone);
      row(h, T(ctx, "view.date_of_birth"), d.DateOfBirth);
      row(h, T(ctx, "view.people"), std::to_string(d.PeopleCount));
      row(h, T(ctx, "view.pets"), d.Pets);
      row(h, T(ctx, "view.smoker"), T(ctx, d.Smoker ? "view.yes" : "view.no"));
      row(h, T(ctx, "view.vehicles"), std::to_string(d.VehicleCount));
      row(h, T(ctx, "view.preferred_move"), d.PreferredMoveDate);
      row(h, T(ctx, "view.bio"), d.Bio);
      h.Markup("</dl>");
    });

    section(h, T(ctx, "view.tab_employment"), [&](Html& h) {
      h.Markup("<dl class=\"space-y-1\">");
      row(h, T(ctx, "view.employment_status"), employmentLabelI18n(ctx, d.EmploymentStatus));
      row(h, T(ctx, "view.employer"), d.EmployerName);
      row(h, T(ctx, "view.job_title"), d.JobTitle);
      row(h, T(ctx, "view.employment_start"), d.EmploymentStartDate);
      // The stated income is the applicant's own word, so it carries the self-reported note that
      // sets it apart from the verified figures further down.
      if (d.SelfReportedIncome)
        row(h, T(ctx, "view.stated_income"), dollars(d.AnnualIncomeCents) + " " + T(ctx, "view.self_reported"));
      h.Markup("</dl>");
      // The figures and the table appear together or not at all. Without verified income nothing
      // is drawn in their place, so averages of zero cannot pass for a finding.
      if (d.Income.HasVerifiedIncome) {
        h.Markup("<div class=\"mt-3 grid grid-cols-1 gap-2 sm:grid-cols-3\" data-income>");
        // The three tiles differ in label, period and suffix only. All averages are in cents and
        // go through dollars before the suffix is added: a weekly and a monthly figure would look
        // alike without it.
        auto figure = [&](std::string_view label, std::string value) {
          h.Markup("<div class=\"rounded border border-green-200 bg-green-50 p-2\"><p class=\"text-xs text-gray-700\">")
              .Text(label)
              .Markup("</p><p class=\"text-lg font-semibold text-gray-900\">")
              .Text(value)
              .Markup("</p></div>");
        };
        figure(T(ctx, "view.avg_weekly_90"), dollars(d.Income.AvgWeekly) + "/wk");
        figure(T(ctx, "view.avg_weekly_30"), dollars(d.Income.AvgWeekly30) + "/wk");
        figure(T(ctx, "view.avg_monthly_90"), dollars(d.Income.AvgMonthly) + "/mo");
        h.Markup("</div><table class=\"mt-3 w-full text-sm\"><caption class=\"sr-only\">")
            .Text(T(ctx, "view.income_lines"))
            .Markup("</caption><thead><tr class=\"text-left text-gray-700\"><th scope=\"col\">")
            .Text(T(ctx, "view.date"))
            .Markup("</th><th scope=\"col\">")
            .Text(T(ctx, "view.description"))
            .Markup("</th><th scope=\"col\" class=\"text-right\">")
            .Text(T(ctx, "view.amount"))
            .Markup("</th></tr></thead><tbody>");
        for (const auto& l : d.Income.Lines)
          h.Markup("<tr data-income-line class=\"border-t border-gray-100\"><td>")
              .Text(l.Date)
              .Markup("</td><td>")
              .Text(l.Description)
              .Markup("</td><td class=\"text-right\">")
              .Text(dollars(l.AmountCents))
              .Markup("</td></tr>");
        h.Markup("</tbody></table>");
      }
    });

    section(h, T(ctx, "view.tab_address"), [&](Html& h) {
      h.Markup("<dl class=\"space-y-1\">");
      row(h, T(ctx, "view.current_address"), d.CurrentAddress);
      row(h, T(ctx, "view.since"), d.CurrentAddressSince);
      // Written out by hand because row has no place for the data-address-months attribute. The
      // classes repeat those in row, so a change of layout there has to be made here too. The
      // month count shows even at 0.
      h.Markup(
           "<div class=\"flex gap-2 text-sm\" data-address-months><dt class=\"w-28 shrink-0 text-gray-600 sm:w-40\">")
          .Text(T(ctx, "view.check_address_history"))
          .Markup("</dt><dd class=\"text-gray-900\">")
          .Text(Tf(ctx, "view.check_address_months", std::to_string(d.AddressHistoryMonths)))
          .Markup("</dd></div>");
      h.Markup("</dl>");
      // An empty end date means the applicant still lives there, so the period closes with the
      // word for the present. Rent, landlord and reason for leaving each take a line only when
      // recorded; a rent of 0 counts as not recorded.
      for (const auto& r : d.RentalHistory) {
        h.Markup("<div class=\"mt-2 rounded border border-gray-200 p-2 text-sm\"><p class=\"font-medium\">")
            .Text(r.Address)
            .Markup("</p><p class=\"text-gray-700\">")
            .Text(r.StartDate + " - " + (r.EndDate.empty() ? T(ctx, "view.present") : r.EndDate))
            .Markup("</p>");
        if (!r.LandlordName.empty())
          h.Markup("<p class=\"text-gray-700\">")
              .Text(r.LandlordName + " " + r.LandlordEmail + " " + r.LandlordPhone)
              .Markup("</p>");
        if (r.WeeklyRentCents > 0)
          h.Markup("<p class=\"text-gray-700\">").Text(dollars(r.WeeklyRentCents) + "/wk").Markup("</p>");
        if (!r.ReasonForLeaving.empty())
          h.Markup("<p class=\"text-gray-700\">").Text(r.ReasonForLeaving).Markup("</p>");
        h.Markup("</div>");
      }
    });

    section(h, T(ctx, "view.tab_documents"), [&](Html& h) {
      if (d.Documents.empty())
        h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "view.no_documents")).Markup("</p>");
      h.Markup("<ul class=\"space-y-2\">");
      for (const auto& doc : d.Documents) {
        h.Markup("<li class=\"flex flex-wrap items-center justify-between gap-2 text-sm\"><span>")
            .Text(doc.Filename)
            .Markup(" <span class=\"text-gray-600\">")
            .Text(std::to_string(doc.SizeKB) + " KB · " + doc.Date)
            .Markup("</span></span>");
        // An identity document opens through a route of this application, and only while views
        // remain; at 0 a notice replaces the link. A direct URL is not offered for it even if
        // doc.URL is filled, as that would bypass the count. Drawing the page does not use up a
        // view.
        if (doc.IsIDDoc) {
          if (doc.ViewsRemaining > 0)
            h.Markup("<span><a class=\"text-indigo-700 hover:underline\" target=\"_blank\" rel=\"noopener\"")
                .Attr("href", "/app/applicants/" + d.ShareID + "/doc/" + doc.ID + "/view")
                .Markup(">")
                .Text(T(ctx, "view.view_document"))
                .Markup("</a> <span class=\"text-gray-600\">")
                .Text(Tf(ctx, "view.views_remaining", std::to_string(doc.ViewsRemaining)))
                .Markup("</span></span>");
          else h.Markup("<span class=\"text-red-800\">").Text(T(ctx, "view.view_limit_reached")).Markup("</span>");
        } else if (!doc.URL.empty()) {
          // This address comes whole from the data instead of being put together here, hence
          // URLAttr where the links built from IDs use Attr. A document with no URL is listed by
          // name without a link.
          h.Markup("<a class=\"text-indigo-700 hover:underline\"")
              .URLAttr("href", doc.URL)
              .Markup(">")
              .Text(T(ctx, "view.download"))
              .Markup("</a>");
        }
        h.Markup("</li>");
      }
      h.Markup("</ul>");
    });

    section(h, T(ctx, "view.tab_references"), [&](Html& h) {
      for (const auto& r : d.References) {
        h.Markup("<div class=\"mb-2 rounded border border-gray-200 p-2 text-sm\"><p class=\"font-medium\">")
            .Text(r.Name)
            .Markup(" <span class=\"text-gray-600\">")
            .Text(r.RefType)
            .Markup("</span></p>");
        // Goes over pointers to the fields, so no string is copied; they point into r, which
        // outlives the loop. The order in the braces is the order on the page, and blank fields
        // are skipped.
        for (const auto* v : {&r.Email, &r.Phone, &r.Relationship, &r.Notes})
          if (!v->empty()) h.Markup("<p class=\"text-gray-700\">").Text(*v).Markup("</p>");
        h.Markup("</div>");
      }
    });
    // Takes the profile's ID, not the share's, and stands outside section because it is a
    // component of its own.
    ReferenceChecksSection(h, ctx, d.ProfileID, d.ReferenceCards);
    section(h, T(ctx, "view.private_notes"), [&](Html& h) {
      h.Markup("<form method=\"POST\" class=\"space-y-2\"")
          .Attr("action", "/app/applicants/" + d.ShareID + "/notes")
          .Markup(">");
      CSRFField(h, ctx);
      // The counterpart of the test in applicationCards: an error that names no application
      // belongs to the notes. Without the second condition, a refused rejection would show its
      // message here as well as on its card.
      if (!d.ErrMsg.empty() && d.RefusedApplicationID.empty())
        h.Markup(
             "<p role=\"alert\" data-field-error data-field=\"private_notes\" class=\"text-sm font-medium "
             "text-red-700\">")
            .Text(d.ErrMsg)
            .Markup("</p>");
      // The box is filled from PrivateNotes whether or not there is an error, so after a refusal
      // the caller must put the typed text there for it to be kept.
      h.Markup("<label for=\"private_notes\" class=\"block text-xs text-gray-700\">")
          .Text(T(ctx, "view.private_notes_hint"))
          .Markup(
              "</label><textarea id=\"private_notes\" name=\"private_notes\" rows=\"4\" maxlength=\"10000\" class=\"block w-full rounded-md border border-gray-300 p-2 text-sm\">")
          .Text(d.PrivateNotes)
          .Markup(
              "</textarea><button type=\"submit\" class=\"rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "view.save_notes"))
          .Markup("</button></form>");
    });
    h.Markup("</div>");
  });
}

// Leaves out readiness, checks, income, documents and notes even if d holds them, because this
// applicant has not shared a profile. d.ShareID must still be filled, since the links and forms of
// applicationCards are built from it.
void ApplicantApplicationPage(Html& h, const http::RequestContext& ctx, const applicants::ApplicantDetail& d) {
  App(h, ctx, AppArgs{d.FullName + " - " + T(ctx, "ll.nav.applicants"), "applicants", d.Flash}, [&](Html& h) {
    PageHeader(h, d.FullName, [&](Html& h) {
      h.Markup("<a href=\"/app/applicants\" class=\"text-sm text-indigo-700 hover:underline\">&larr; ")
          .Text(T(ctx, "view.back_to_applicants"))
          .Markup("</a>");
    });
    h.Markup("<div class=\"space-y-4 p-4\">");
    // What the applicant sent: their name, their address to answer, their applications. The rest
    // of their profile is theirs to share.
    section(h, T(ctx, "view.unshared_title"), [&](Html& h) {
      h.Markup("<p class=\"text-sm text-gray-800\">").Text(Tf(ctx, "view.unshared_body", d.FullName)).Markup("</p>");
      // Both ways of getting in touch need an address: without one, neither the reply link nor the
      // invitation is drawn and the explanation stands alone.
      if (!d.Email.empty()) {
        h.Markup("<p class=\"mt-2 text-sm\"><a class=\"font-medium text-indigo-700 underline hover:text-indigo-800\"")
            .URLAttr("href", "mailto:" + d.Email)
            .Markup(">")
            .Text(T(ctx, "view.reply_by_email"))
            .Markup("</a> <span class=\"break-all text-gray-700\">")
            .Text(d.Email)
            .Markup("</span></p>");
        // Asks the applicant to share the full profile. Name and address go along as hidden
        // fields, so the owner types nothing, but the browser holds the form back until the
        // consent box is ticked. The path is fixed and carries no share ID, unlike the decision
        // forms.
        h.Markup("<form method=\"POST\" action=\"/app/applicants/invite\" class=\"mt-3 space-y-2\">");
        CSRFField(h, ctx);
        h.Markup("<input type=\"hidden\" name=\"email\"")
            .Attr("value", d.Email)
            .Markup("><input type=\"hidden\" name=\"full_name\"")
            .Attr("value", d.FullName)
            .Markup(
                "><label class=\"flex items-start gap-2 text-sm text-gray-700\"><input type=\"checkbox\" name=\"consent\" required class=\"mt-1\"><span>")
            .Text(T(ctx, "view.invite_confirm"))
            .Markup(
                "</span></label><button type=\"submit\" class=\"rounded-md bg-indigo-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-indigo-700\">")
            .Text(T(ctx, "view.ask_to_share"))
            .Markup("</button></form>");
      }
    });
    // The same cards as on the full page, so an application can be reviewed, accepted or rejected
    // before the profile is shared. A refused rejection reopens its form here too, from the same
    // fields of d.
    applicationCards(h, ctx, d);
    h.Markup("</div>");
  });
}

}  // namespace html
