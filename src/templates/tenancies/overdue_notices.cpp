// The overdue-rent notice tracker and the printable notice.
#include "templates/tenancies/overdue_notices.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Wraps a string for Raw. The strings passed here are translations, filled at most with a
// formatted date or a day count. Text that people enter, such as names, addresses and notes, goes
// through Text instead and must not be routed through here.
SafeHtml trusted(std::string s) { return SafeHtml::Trusted(std::move(s)); }

// One label and value pair of the tracker's summary list. It writes bare list entries, so calls
// belong between the opening and closing of that list; `red` marks the arrears figures.
void summaryRow(Html& h, std::string_view label, std::string_view value, bool red = false) {
  h.Markup("<div><dt class=\"text-sm text-gray-600\">").Text(label).Markup("</dt><dd class=\"text-sm font-medium ");
  h.Markup(red ? "text-red-700" : "text-gray-900").Markup("\">").Text(value).Markup("</dd></div>");
}

// One circle of the progress row. Colour comes from comparing `step` with `current`, while the
// tick depends on `check` alone, so the caller can tick a box whatever its position. A ticked box
// shows the tick in place of `mark`.
void progressBox(Html& h, int step, int current, bool check, std::string_view mark, std::string_view caption) {
  h.Markup(
      "<li class=\"flex flex-col items-center gap-1\"><span class=\"flex h-10 w-10 items-center justify-center "
      "rounded-full font-semibold ");
  h.Markup(noticeStepColor(step, current)).Markup("\" data-step=\"").Text(std::to_string(step)).Markup("\"");
  // The attribute is left out altogether when the step is not done, so a selector can test for its
  // presence; it has no "0" form.
  if (check) h.Markup(" data-done=\"1\"");
  h.Markup(">").Text(check ? "\u2713" : mark).Markup("</span><span class=\"text-xs text-gray-700\">").Text(caption);
  h.Markup("</span></li>");
}

// The amber box shown in place of the issue prompt once an application to the Tribunal is
// possible. The heading paragraph is opened before the branch, and each branch closes it and the
// box itself, so a change to the wrapper has to be made in both endings.
void tribunalBox(Html& h, const http::RequestContext& ctx, const OverdueNoticeTrackerData& d) {
  h.Markup(
      "<div id=\"tribunal-box\" class=\"mt-4 rounded-lg border border-amber-300 bg-amber-50 p-4 text-sm "
      "text-amber-900\"><p class=\"font-semibold\">");
  // A passed deadline keeps the box but swaps its words: the landlord reads that the period ended
  // and on which date, rather than seeing the box vanish.
  if (d.TribunalDeadlinePassed) {
    h.Text(T(ctx, "ll.overdue.tribunal_period_ended")).Markup("</p><p class=\"mt-1\">");
    h.Text(Tf(ctx, "ll.overdue.tribunal_ended_desc", fmtDate(d.TribunalDeadline))).Markup("</p></div>");
    return;
  }
  h.Text(T(ctx, "ll.overdue.tribunal_available")).Markup("</p><p class=\"mt-1\">");
  // Written with Raw, unlike the ended text above, so markup in this translation reaches the page
  // as markup. The one value put into it is a formatted date.
  h.Raw(trusted(Tf(ctx, "ll.overdue.tribunal_desc", fmtDate(d.TribunalDeadline)))).Markup("</p></div>");
}

}  // namespace

// 1 gives "1st", 3 gives "3rd" and 4 gives "4th". The result is English in any locale, and the
// tracker also inserts it into its translated button and prompt.
std::string noticeOrdinal(std::int64_t n) {
  switch (n) {
    case 1: return "1st";
    case 2: return "2nd";
    case 3: return "3rd";
    default: return std::to_string(n) + "th";
  }
}

// With `current` 2, step 1 is solid red, step 2 is outlined and steps 3 and 4 are grey. The views
// point at string literals, so they stay valid after the call.
std::string_view noticeStepColor(int step, int current) {
  if (step < current) return "bg-red-600 text-white";
  if (step == current) return "bg-red-100 text-red-800 border-2 border-red-600";
  return "bg-gray-100 text-gray-600";
}

// Strictly less: the notice due next is not ticked. This is the same test that gives a step its
// solid red above, so for the three notices colour and tick agree.
bool noticeStepCheck(int step, int current) { return step < current; }

// The threshold day itself counts as reached: at 7 days in arrears the steps for days 3 and 7 are
// red, those for 14 and 21 grey.
std::string_view enforcementStepStyle(int dayThreshold, int daysInArrears) {
  return daysInArrears < dayThreshold ? "bg-gray-50" : "bg-red-50 border border-red-200";
}

// The company name stands in for the landlord's own name when there is one. The result is a
// reference into `d`, so it must not outlive that object; passing a temporary and keeping the
// reference would leave it dangling.
const std::string& overdueNoticeLandlordDisplay(const OverdueNoticeData& d) {
  return d.LandlordCompany.empty() ? d.LandlordName : d.LandlordCompany;
}

// Builds the page inside the callback given to App, from top to bottom: summary, progress,
// timeline, recorded notices, explanation. The callbacks capture `base`, `canIssue`, `ctx` and `d`
// by reference, and their own `h` parameter hides the outer one.
void OverdueNoticeTrackerPage(Html& h, const http::RequestContext& ctx, const OverdueNoticeTrackerData& d) {
  const std::string base = "/app/tenancies/" + d.TenancyID;
  // A notice can be issued from the fifth working day of arrears, and no longer once the Tribunal
  // step is open. Working days count here, not DaysInArrears: rent 6 calendar days late with 4
  // working days overdue gets no button. The message under the progress row repeats these
  // conditions, so change both together or the page will prompt for a notice without offering it.
  const bool canIssue = !d.CanIssueTribunalApp && d.ArrearsCents > 0 && d.WorkingDaysOverdue >= 5;
  App(h, ctx, {.title = T(ctx, "ll.overdue.page_title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.overdue.tracker_heading"), [&](Html& h) {
      h.Markup("<div class=\"flex flex-wrap items-center gap-3\"><a class=\"text-sm text-indigo-700 hover:underline\"")
          .Attr("href", base + "/rent-summary")
          .Markup(">\u2190 ")
          .Text(T(ctx, "ll.overdue.back_rent_summary"))
          .Markup("</a>");
      if (canIssue)
        h.Markup(
             "<a id=\"issue-notice\" class=\"rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
             "hover:bg-indigo-700\"")
            .Attr("href", base + "/overdue-notice")
            .Markup(">")
            .Text(Tf(ctx, "ll.overdue.issue_notice", noticeOrdinal(d.NextNoticeNumber)))
            .Markup("</a>");
      h.Markup("</div>");
    });
    h.Markup("<p class=\"mb-4 text-sm text-gray-600\">").Text(T(ctx, "ll.overdue.rta_ref")).Markup("</p>");

    h.Markup(
        "<div class=\"mb-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><dl class=\"grid grid-cols-1 "
        "gap-4 sm:grid-cols-2\">");
    summaryRow(h, T(ctx, "ll.overdue.property"), d.PropertyAddress);
    summaryRow(h, T(ctx, "ll.overdue.tenants"), d.TenantNames);
    // With nothing owed, or a credit, the three arrears figures are left out and the summary holds
    // just the property and the tenants.
    if (d.ArrearsCents > 0) {
      summaryRow(h, T(ctx, "ll.overdue.current_arrears"), centsToNZD(d.ArrearsCents), true);
      summaryRow(h, T(ctx, "ll.overdue.days_in_arrears"), std::to_string(d.DaysInArrears), true);
      summaryRow(h, T(ctx, "ll.overdue.working_days_overdue"), std::to_string(d.WorkingDaysOverdue), true);
    }
    h.Markup("</dl></div>");

    // Progress through the three notices of the window.
    h.Markup(
         "<section class=\"mb-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><h2 class=\"text-lg "
         "font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.overdue.notice_progress"))
        .Markup("</h2><p class=\"mt-1 mb-4 text-sm text-gray-600\">")
        .Raw(trusted(T(ctx, "ll.overdue.progress_desc")))
        .Markup("</p><ol id=\"notice-progress\" class=\"flex items-center gap-3\">");
    const int next = d.NextNoticeNumber;
    // Indexed by `step - 1` in the loop below, so the order and length have to match steps 1 to 3.
    const char* captions[] = {"ll.overdue.notice_1st", "ll.overdue.notice_2nd", "ll.overdue.notice_3rd"};
    // The arrow follows every one of the three notices, the last included, because the Tribunal
    // box comes after it: four boxes, three arrows.
    for (int step = 1; step <= 3; ++step) {
      progressBox(h, step, next, noticeStepCheck(step, next), std::to_string(step), T(ctx, captions[step - 1]));
      h.Markup("<li aria-hidden=\"true\" class=\"text-gray-400\">\u2192</li>");
    }
    // The fourth box is ticked by the flag rather than by comparing steps, since no fifth step
    // exists that would mark it as passed. Its colour still follows `next`: solid above 4,
    // outlined at 4, grey below.
    progressBox(h, 4, next, d.CanIssueTribunalApp, "T", T(ctx, "ll.overdue.tribunal_step"));
    h.Markup("</ol>");
    // Exactly one message is shown, and the order decides which. The Tribunal box wins even when
    // the arrears have been paid since; then, with money owed, 5 working days gives the prompt to
    // issue and 4 gives the advice to wait; otherwise the page says there are no arrears.
    if (d.CanIssueTribunalApp) {
      tribunalBox(h, ctx, d);
    } else if (d.ArrearsCents > 0 && d.WorkingDaysOverdue >= 5) {
      h.Markup("<p id=\"overdue-message\" class=\"mt-4 text-sm font-medium text-red-700\">")
          .Text(Tf(ctx, "ll.overdue.issue_prompt", d.WorkingDaysOverdue, noticeOrdinal(next)))
          .Markup("</p>");
    } else if (d.ArrearsCents > 0) {
      h.Markup("<p id=\"overdue-message\" class=\"mt-4 text-sm text-gray-700\">")
          .Raw(trusted(Tf(ctx, "ll.overdue.wait_5days", d.WorkingDaysOverdue)))
          .Markup("</p>");
    } else {
      h.Markup("<p id=\"overdue-message\" class=\"mt-4 text-sm font-medium text-green-700\">")
          .Text(T(ctx, "ll.overdue.no_arrears"))
          .Markup("</p>");
    }
    h.Markup("</section>");

    // The steps by calendar days in arrears.
    h.Markup(
         "<section class=\"mb-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><h2 class=\"text-lg "
         "font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.overdue.timeline_title"))
        .Markup("</h2><p class=\"mt-1 mb-4 text-sm text-gray-600\">")
        .Text(T(ctx, "ll.overdue.timeline_desc"))
        .Markup("</p><ul id=\"enforcement-timeline\" class=\"space-y-2\">");
    // Each day is also part of its translation keys: 7 reads "ll.overdue.day7",
    // "ll.overdue.day7_title" and "ll.overdue.day7_desc". Adding a day here needs those three
    // strings as well.
    for (int day : {3, 7, 14, 21}) {
      const std::string k = "ll.overdue.day" + std::to_string(day);
      h.Markup("<li class=\"rounded-md p-3 ").Markup(enforcementStepStyle(day, d.DaysInArrears));
      // Has to use the same boundary as enforcementStepStyle, or a step could look reached while
      // its attribute says "0".
      h.Markup("\" data-reached=\"").Markup(d.DaysInArrears >= day ? "1" : "0").Markup("\"><p class=\"text-sm\">");
      h.Markup("<span class=\"font-semibold text-gray-900\">").Text(T(ctx, k)).Markup("</span> ");
      h.Markup("<span class=\"font-medium text-gray-900\">").Text(T(ctx, k + "_title")).Markup("</span></p>");
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, k + "_desc")).Markup("</p></li>");
    }
    h.Markup("</ul></section>");

    // The notices recorded.
    h.Markup(
         "<section class=\"mb-6 rounded-lg border border-gray-200 bg-white p-6 shadow-sm\"><h2 class=\"mb-3 "
         "text-lg font-semibold text-gray-900\">")
        .Text(T(ctx, "ll.overdue.issued_notices"))
        .Markup("</h2>");
    if (d.Notices.empty()) {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.overdue.no_notices")).Markup("</p>");
    } else {
      // The wrapper scrolls sideways on narrow screens. The tabindex lets keyboard users focus and
      // scroll it, and a focusable region needs the label that follows.
      h.Markup("<div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"")
          .Attr("aria-label", T(ctx, "ll.overdue.tracker_heading"))
          .Markup(
              "><table id=\"issued-notices\" class=\"min-w-full divide-y divide-gray-200 "
              "text-sm\"><thead class=\"bg-gray-50\"><tr>");
      // The headings are in the order of the cells written for a notice below; a column added or
      // moved here has to change there too. "#" is printed as it stands and is not looked up as a
      // translation.
      for (const char* k : {"#", "ll.overdue.col_issue_date", "ll.overdue.col_overdue_since", "ll.overdue.col_amount",
                            "ll.overdue.col_window_start", "ll.overdue.col_notes"}) {
        // As a string_view, the comparisons below test the characters; on the bare pointers, ==
        // would compare addresses.
        const std::string_view key(k);
        h.Markup("<th scope=\"col\" class=\"px-3 py-2 font-medium text-gray-700 ")
            .Markup(key == "ll.overdue.col_amount" ? "text-right" : "text-left")
            .Markup("\">")
            .Text(key == "#" ? std::string("#") : T(ctx, key))
            .Markup("</th>");
      }
      h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
      // Rows keep the order of `d.Notices`; nothing is sorted here, so the caller decides whether
      // the newest comes first.
      for (const auto& n : d.Notices) {
        h.Markup("<tr><td class=\"px-3 py-2\">").Text(noticeOrdinal(n.NoticeNumber));
        h.Markup("</td><td class=\"px-3 py-2\">").Text(fmtDate(n.IssueDate));
        h.Markup("</td><td class=\"px-3 py-2\">").Text(fmtDate(n.OverdueSince));
        h.Markup("</td><td class=\"px-3 py-2 text-right text-red-700\">").Text(centsToNZD(n.AmountOverdueCents));
        h.Markup("</td><td class=\"px-3 py-2\">").Text(fmtDate(n.WindowStart));
        h.Markup("</td><td class=\"px-3 py-2 text-gray-600\">").Text(n.Notes).Markup("</td></tr>");
      }
      h.Markup("</tbody></table></div>");
    }
    h.Markup("</section>");

    // The steps string goes straight into the ordered list, so it has to bring its own list items.
    h.Markup(
         "<section class=\"rounded-lg border border-blue-200 bg-blue-50 p-6 text-sm text-blue-900\"><h2 "
         "class=\"mb-2 font-semibold\">")
        .Text(T(ctx, "ll.overdue.how_title"))
        .Markup("</h2><ol class=\"mb-3 list-decimal space-y-1 pl-5\">")
        .Raw(trusted(T(ctx, "ll.overdue.how_steps_html")))
        .Markup("</ol><p class=\"mb-3\">")
        .Raw(trusted(T(ctx, "ll.overdue.how_window")))
        .Markup("</p><p class=\"text-xs\">")
        .Text(T(ctx, "ll.overdue.guidance_only"))
        .Markup("</p></section>");
  });
}

// Writes a whole document without the App shell, so that the sheet prints as a plain letter; head,
// styles and scripts are therefore its own. The notice's wording is fixed English, while most of
// the toolbar is translated.
void OverdueNoticePage(Html& h, const http::RequestContext& ctx, const OverdueNoticeData& d) {
  const std::string base = "/app/tenancies/" + d.TenancyID;
  const std::string ord = noticeOrdinal(d.NoticeNumber);
  // A reference into `d`, used again in the signature block far below; the two places name the
  // same sender.
  const std::string& sender = overdueNoticeLandlordDisplay(d);
  h.Markup(
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>")
      .Text("Notice of Overdue Rent - " + d.PropertyAddress)
      .Markup("</title><link rel=\"stylesheet\"")
      .Attr("href", staticURL("/static/tailwind.min.css"))
      .Markup(">");
  // On paper, whatever carries `screen-only` disappears and the card loses its border, shadow,
  // padding and width limit. A new on-screen control needs that class, or it will be printed on
  // the tenant's notice.
  h.Markup(
      "<style>body{font-family:'Times New Roman',Times,serif}@media print{.screen-only{display:none!important}"
      "body{background:#fff!important;padding:0!important;margin:0!important}.notice-card{box-shadow:none!important;"
      "border:0!important;padding:0!important;margin:0!important;border-radius:0!important;max-width:none!important;"
      "width:100%!important}}</style></head>");
  h.Markup("<body class=\"bg-gray-100\">");
  // Given the `screen-only` class because the words are for the landlord, not for the tenant who
  // receives the printed sheet.
  OfficialRecordNote(h, ctx, d.SignState,
                     "Recording this notice mails the tenant a digitally signed PDF, saved to documents as a "
                     "verifiable, tamper-proof record.",
                     "screen-only bg-indigo-50 px-4 py-2 text-center text-sm text-indigo-900");
  // The toolbar.
  h.Markup(
       "<div class=\"screen-only sticky top-0 z-10 border-b border-gray-200 bg-white\"><div class=\"mx-auto flex "
       "max-w-3xl flex-wrap items-center gap-3 px-4 py-3\"><h1 class=\"mr-auto text-lg font-semibold "
       "text-gray-900\">Notice of Overdue Rent</h1><a class=\"text-sm text-indigo-700 hover:underline\"")
      .Attr("href", base + "/overdue-notices")
      .Markup(">")
      .Text(T(ctx, "ll.overdue.back_to_tracker"))
      .Markup(
          "</a><button type=\"button\" data-action=\"print\" class=\"rounded-md border border-gray-300 px-3 py-2 "
          "text-sm text-gray-800\">")
      .Text(T(ctx, "ll.overdue.print_save_pdf"))
      .Markup(
          "</button><a id=\"download-pdf\" class=\"rounded-md border border-gray-300 px-3 py-2 text-sm "
          "text-gray-800\"")
      .Attr("href", base + "/overdue-notice.pdf")
      .Markup(">")
      .Text(T(ctx, "ll.notice.download_pdf"))
      .Markup("</a><form id=\"send-form\" method=\"post\"")
      .Attr("action", base + "/overdue-notice")
      .Attr("data-i18n-sending", T(ctx, "ll.overdue.sending"))
      .Markup(">");
  // Must stay between the opening and closing of the form, or the token is not posted with it.
  CSRFField(h, ctx);
  // Posts the number this page was drawn with. The tag is left open here; the next Markup starts
  // with the bracket that closes it, so nothing may be written between the two.
  h.Markup("<input type=\"hidden\" name=\"notice_number\"").Attr("value", std::to_string(d.NoticeNumber));
  h.Markup(
       "><button type=\"submit\" class=\"rounded-md bg-red-700 px-3 py-2 text-sm font-medium text-white "
       "hover:bg-red-800\">")
      .Text(T(ctx, "ll.overdue.record_as_issued"))
      .Markup("</button></form></div></div>");

  // The notice.
  h.Markup(
      "<main class=\"mx-auto max-w-3xl px-4 py-8\"><article class=\"notice-card rounded-lg border border-gray-200 "
      "bg-white p-10 shadow text-gray-900\">");
  h.Markup(
       "<header class=\"mb-6 border-b-2 border-gray-800 pb-4 text-center\"><p class=\"text-2xl font-bold "
       "uppercase tracking-wide\">Notice of Overdue Rent</p><p class=\"mt-1 font-semibold text-red-700\">")
      .Text(ord + " Notice in 90-Day Period")
      .Markup(
          "</p><p class=\"mt-1 text-sm\">Pursuant to section 55(1)(aa) of the Residential Tenancies Act 1986</p>"
          "</header>");
  h.Markup("<p class=\"text-sm\"><strong>Date:</strong> ").Text(fmtDate(d.Today)).Markup("</p>");
  // For a second notice this reads "2nd of 3 in the current 90-day period", followed by the date
  // the window began.
  h.Markup("<p class=\"mb-6 text-sm\"><strong>Notice number:</strong> ")
      .Text(ord + " of 3 in the current 90-day period (from " + fmtDate(d.WindowStart) + ")")
      .Markup("</p>");
  h.Markup(
       "<div class=\"mb-6 grid grid-cols-2 gap-6 text-sm\"><div><p class=\"mb-1 text-xs uppercase tracking-wide "
       "text-gray-600\">From (Landlord)</p><p class=\"font-semibold\">")
      .Text(sender)
      .Markup("</p>");
  // With a company, `sender` above is the company and the person's name gets its own line. Without
  // one, `sender` already is that name, and printing it again would double it.
  if (!d.LandlordCompany.empty()) h.Markup("<p>").Text(d.LandlordName).Markup("</p>");
  h.Markup("<p>").Text(d.LandlordEmail).Markup("</p>");
  if (!d.LandlordPhone.empty()) h.Markup("<p>").Text(d.LandlordPhone).Markup("</p>");
  h.Markup(
       "</div><div><p class=\"mb-1 text-xs uppercase tracking-wide text-gray-600\">To (Tenant/s)</p><p "
       "class=\"font-semibold\">")
      .Text(d.TenantNames)
      .Markup("</p><p>")
      .Text(d.PropertyAddress)
      .Markup("</p></div></div>");
  h.Markup("<div class=\"mb-6 rounded border border-gray-300 bg-gray-50 p-4 text-sm\"><p class=\"font-bold\">")
      .Text("RE: Rental property at " + d.PropertyAddress)
      .Markup("</p><p class=\"mt-1\">This is the <strong>")
      .Text(ord)
      .Markup(
          "</strong> Notice of Overdue Rent issued under section 55(1)(aa) of the Residential Tenancies Act "
          "1986.</p></div>");
  h.Markup(
      "<p class=\"mb-3 text-sm\">Your rent is currently <strong>overdue</strong>. The following amount remains "
      "unpaid:</p>");
  h.Markup(
      "<dl id=\"notice-amounts\" class=\"mb-6 grid grid-cols-2 gap-4 rounded border border-red-200 bg-red-50 p-4 "
      "text-sm\">");
  // One labelled figure of the amounts box; it is used until the list is closed below.
  auto value = [&](std::string_view label, const std::string& v, bool red) {
    h.Markup("<div><dt class=\"text-gray-700\">").Text(label).Markup("</dt><dd class=\"text-lg font-semibold ");
    h.Markup(red ? "text-red-700" : "text-gray-900").Markup("\">").Text(v).Markup("</dd></div>");
  };
  // The rent shown further down follows its own period: monthly or fortnightly rent with a
  // positive RentCentsPerPeriod is labelled "Current monthly rent" or "Current fortnightly rent".
  // Any other frequency, or a missing per-period amount, falls back to the weekly figure.
  value("Amount overdue", centsToNZD(d.ArrearsCents), true);
  value("Overdue since", fmtDate(d.OverdueSince), true);
  // The rent as set, in its own period.
  if (d.RentCentsPerPeriod > 0 && (d.PaymentFrequency == "monthly" || d.PaymentFrequency == "fortnightly"))
    value("Current " + d.PaymentFrequency + " rent", centsToNZD(d.RentCentsPerPeriod), false);
  else value("Current weekly rent", centsToNZD(d.WeeklyRentCents), false);
  value("Working days in arrears", std::to_string(d.WorkingDaysOverdue), true);
  h.Markup("</dl>");
  h.Markup(
      "<p class=\"mb-6 text-sm\">You are required to pay the outstanding amount immediately. Your rent must be paid "
      "in full and on time.</p>");

  h.Markup(
       "<div id=\"notice-important\" class=\"mb-6 rounded border-2 border-red-600 p-4 text-sm\"><p class=\"mb-2 "
       "font-bold text-red-800\">")
      .Text("Important - " + ord + " Notice of 3")
      .Markup("</p><p>");
  // The count in this box comes from the list of earlier notices, whereas the headings use
  // NoticeNumber. The caller has to keep NoticeNumber equal to the list's size plus one, or the
  // notice contradicts itself.
  if (d.EarlierNotices.empty()) {
    h.Markup(
        "This is the <strong>first</strong> Notice of Overdue Rent in the current 90-day period, which begins "
        "today. No other notice has been given in this period.");
  } else {
    std::string dates;
    // Joins the dates as a sentence would: one stands alone, two become "A and B", three "A, B and
    // C". The first-item test comes before the last-item test so that a single date gets no "and".
    for (size_t i = 0; i < d.EarlierNotices.size(); ++i)
      dates += (i == 0 ? "" : i + 1 == d.EarlierNotices.size() ? " and " : ", ") + fmtDate(d.EarlierNotices[i]);
    // The size plus one counts this notice too; the sentence after it gives the size alone, the
    // others. One earlier notice reads as notice 2 with "1 other notice was", two as notice 3 with
    // "2 other notices were".
    h.Markup("This is notice <strong>").Text(std::to_string(d.EarlierNotices.size() + 1));
    h.Markup("</strong> in the 90-day period that began on ").Text(fmtDate(d.WindowStart));
    h.Markup(". ").Text(std::to_string(d.EarlierNotices.size()));
    h.Markup(d.EarlierNotices.size() == 1 ? " other notice was" : " other notices were");
    h.Markup(" given in this period, on ").Text(dates).Markup(".");
  }
  // Follows either branch, both of which end in a full stop, hence the leading space. It also
  // closes the paragraph and the box opened before the branch.
  h.Markup(
      " When rent has been at least 5 working days in arrear on <strong>3 separate occasions within 90 days"
      "</strong> and a notice was given for each, the landlord may apply to the Tenancy Tribunal to end this "
      "tenancy, within <strong>28 days after the third notice</strong>.</p></div>");

  h.Markup(
       "<div id=\"notice-rights\" class=\"mb-6 rounded border border-blue-200 bg-blue-50 p-4 text-sm\"><p "
       "class=\"mb-1 font-bold text-blue-900\">Your rights</p><p>You have the right to challenge this notice by "
       "applying to the Tenancy Tribunal. If you believe this notice was issued incorrectly, or you have already "
       "paid the overdue rent, you may dispute it through the Tribunal.</p><p class=\"mt-1\">Visit <strong>")
      .Text(kTenancyServicesSite)
      .Markup("</strong> or call Tenancy Services on <strong>0800 836 262</strong>.</p></div>");
  h.Markup(
       "<p class=\"mb-8 text-sm\"><span class=\"font-semibold\">How to pay:</span> Please contact your landlord at ")
      .Text(d.LandlordEmail)
      .Markup(" to arrange immediate payment or discuss a repayment plan. Keep a record of all payments made.</p>");
  // Blank lines to sign on paper. The date printed under the second is the notice's own date, the
  // same as at the top.
  h.Markup(
       "<div class=\"mb-8 grid grid-cols-2 gap-8 border-t border-gray-300 pt-6 text-sm\"><div><p>Signed (Landlord):"
       "</p><div class=\"mt-8 border-b border-gray-800\"></div><p class=\"mt-1 text-xs text-gray-600\">")
      .Text(sender)
      .Markup(
          "</p></div><div><p>Date signed:</p><div class=\"mt-8 border-b border-gray-800\"></div><p class=\"mt-1 "
          "text-xs text-gray-600\">")
      .Text(fmtDate(d.Today))
      .Markup("</p></div></div>");
  // Without a configured domain the footer falls back to a built-in name, so the sentence is never
  // left without one.
  h.Markup("<p class=\"text-center text-xs text-gray-600\">This notice was generated by ")
      .Text(d.AppDomain.empty() ? std::string("TallowBrook") : d.AppDomain)
      .Markup(" | It does not constitute legal advice. Visit ")
      .Text(kTenancyServicesSite)
      .Markup(".</p></article></main>");
  // Loaded last, when the buttons and the form are already in the document for the scripts to
  // find.
  h.Markup("<script").Attr("src", staticURL("/static/actions.js")).Markup("></script>");
  h.Markup("<script").Attr("src", staticURL("/static/letters.js")).Markup("></script></body></html>");
}

}  // namespace html
