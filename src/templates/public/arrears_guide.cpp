/*
 * Renders a guide to dealing with unpaid rent as numbered step cards followed by a quick reference
 * of the notice periods. The rules passed in supply day counts, section references and tribunal
 * name, and the nz flag picks between the New Zealand texts and the "_au" ones, so flag and rules
 * have to describe the same jurisdiction. Fixed texts are looked up through K, those with values
 * through F, and the small helpers above the page write the cards and their links. New Zealand
 * gets five steps, elsewhere the guide ends at the fourth.
 */
#include "templates/public/arrears_guide.h"

#include <string>

#include "jurisdiction/arrears.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"

namespace html {
namespace {

// Used only in the New Zealand disclaimer; the tribunal link of the fifth step comes in as an
// argument instead.
constexpr std::string_view kAuthority = "https://www.tenancy.govt.nz/";

// Adds the guide's common prefix, so K(ctx, "title") looks up "ll.arrears_guide.title".
std::string K(const http::RequestContext& ctx, std::string_view key) {
  return T(ctx, "ll.arrears_guide." + std::string(key));
}

// A step card; title, body and note come worded for the jurisdiction.
void step(Html& h, int n, const char* badge, const std::string& title, const std::string& body, const std::string& best,
          const Component& actions) {
  // The badge is a CSS class such as "bg-red-700", written into the class attribute left open
  // here. The number is hidden from screen readers, which go straight to the heading.
  h.Markup(
       "<section class=\"arrears-step flex gap-4 rounded-lg border border-gray-200 bg-white p-4\">"
       "<span aria-hidden=\"true\" class=\"flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-sm "
       "font-bold text-white ")
      .Text(badge)
      .Markup("\">")
      .Text(std::to_string(n))
      .Markup("</span><div class=\"min-w-0\"><h2 class=\"text-base font-semibold text-gray-900\">")
      .Text(title)
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-700\">")
      .Text(body)
      .Markup("</p><div class=\"mt-3 flex flex-wrap items-center gap-3 text-sm\">");
  // Runs inside the open flex row, so whatever it writes becomes an item of that row and has to
  // close its own tags.
  actions(h);
  h.Markup("</div><p class=\"mt-2 text-xs text-gray-600\">").Text(best).Markup("</p></div></section>");
}

// The filled button for a step's main action. An external target opens in a new tab, with noopener
// so that the opened page gets no handle on this one.
void primary(Html& h, std::string_view href, const std::string& label, bool external = false) {
  h.Markup("<a class=\"rounded-md bg-indigo-600 px-3 py-1.5 font-medium text-white hover:bg-indigo-700\"")
      .Attr("href", href)
      .Markup(external ? " target=\"_blank\" rel=\"noopener\">" : ">")
      .Text(label)
      .Markup("</a>");
}
void secondary(Html& h, std::string_view href, const std::string& label, bool external = false) {
  h.Markup("<a class=\"font-medium text-indigo-700 underline\"")
      .Attr("href", href)
      .Markup(external ? " target=\"_blank\" rel=\"noopener\">" : ">")
      .Text(label)
      .Markup("</a>");
}
// Plain text in a grey label, for steps that tell the reader where to go in words and offer no
// link.
void where(Html& h, const std::string& text) {
  h.Markup("<span class=\"rounded bg-gray-100 px-2 py-1 text-gray-700\">").Text(text).Markup("</span>");
}

}  // namespace

void ArrearsGuidePage(Html& h, const http::RequestContext& ctx, const jurisdiction::Config& rules, bool nz,
                      std::string_view today, std::string_view tribunalURL, const LawChoice* law) {
  const jurisdiction::NoticeText notice = rules.NoticeTexts();
  // Null when the jurisdiction has no rule on repeated late payment. Both the third step and the
  // last rows of the quick reference test it before reading a field.
  const jurisdiction::LatePaymentRule* late = jurisdiction::latePaymentRule(rules);
  // Numbers, sections and tribunals come from the jurisdiction's rules; outside New Zealand the
  // "_au" texts name the state's own sections.
  auto F = [&](const std::string& key, const auto&... args) { return Tf(ctx, "ll.arrears_guide." + key, args...); };
  App(h, ctx, {.title = K(ctx, "title"), .active = "help", .flash = ""}, [&](Html& h) {
    PageHeader(h, K(ctx, "title"));
    // The chooser is optional: a null law leaves it out, and the guide then simply shows the rules
    // it was given.
    if (law) LawChooser(h, ctx, *law, "/app/arrears-guide");
    h.Markup("<div class=\"max-w-3xl space-y-4\"")
        .Attr("data-jurisdiction", rules.Code)
        .Markup(
            "><div id=\"arrears-disclaimer\" class=\"rounded-lg border "
            "border-amber-300 bg-amber-50 p-4 text-sm text-amber-900\"><strong>")
        .Text(F("disclaimer", rules.PrimaryLegislation))
        .Markup("</strong> ");
    if (nz) {
      h.Markup("<a class=\"underline\" target=\"_blank\" rel=\"noopener\"")
          .Attr("href", kAuthority)
          .Markup(">")
          .Text(K(ctx, "disclaimer_link"))
          .Markup("</a> ")
          .Text(K(ctx, "disclaimer_suffix"));
    } else {
      h.Text("your state tenancy authority or a lawyer.");
    }
    h.Markup("</div>");
    step(h, 1, "bg-indigo-600", K(ctx, "step1_title"), K(ctx, "step1_body"), K(ctx, "step1_best"), [&](Html& h) {
      // The date is appended to the query as it stands, so it has to arrive in a form that needs
      // no escaping there.
      primary(h, "/app/templates/overdue-informal/fill?extra_date=" + std::string(today), K(ctx, "step1_btn"));
      secondary(h, "/app/templates", K(ctx, "step1_all"));
    });
    // Steps and quick reference both read these two values, so a card and its summary row cannot
    // show different numbers.
    const int arrearsDays = rules.RentArrearsNoticeDays, breachDays = rules.BreachNoticeDays;
    // Three wordings: New Zealand, a notice that itself ends the tenancy, and one that does not.
    // The argument order has to match the placeholders of each text: the New Zealand body takes
    // only the days, the others the section first and then the days.
    if (nz) {
      step(h, 2, "bg-indigo-600", F("step2_title", arrearsDays), F("step2_body", arrearsDays), K(ctx, "step2_best"),
           [&](Html& h) { where(h, K(ctx, "step2_nav")); });
    } else if (notice.ArrearsNoticeEndsTenancy) {
      // Victoria counts the rent owed (14 days' rent), New South Wales the days it has been unpaid.
      step(h, 2, "bg-indigo-600", F("step2_title_au_end", arrearsDays),
           F(rules.ArrearsNoticeOnRentOwed ? "step2_body_au_owed" : "step2_body_au_end", notice.ArrearsLegRef,
             arrearsDays),
           K(ctx, "step2_best"), [&](Html& h) { where(h, K(ctx, "step2_nav")); });
    } else {
      step(h, 2, "bg-indigo-600", F("step2_title_au", arrearsDays),
           F("step2_body_au", notice.ArrearsLegRef, arrearsDays), K(ctx, "step2_best"),
           [&](Html& h) { where(h, K(ctx, "step2_nav")); });
    }
    if (late) {
      // The section is passed twice, once to the title and once as the body's last value, after
      // the working days, the number of notices and the window.
      step(h, 3, "bg-amber-700", F("step3_title", late->Section),
           F("step3_body", late->MinWorkingDays, late->Notices, late->WindowDays, late->Section), K(ctx, "step3_best"),
           [&](Html& h) { where(h, K(ctx, "step3_nav")); });
    } else {
      step(h, 3, "bg-amber-700", K(ctx, "step3_title_au"), F("step3_body_au", rules.TribunalName),
           K(ctx, "step3_best_au"), [&](Html& h) { where(h, K(ctx, "step3_nav_au")); });
    }
    if (nz) {
      step(h, 4, "bg-amber-700", K(ctx, "step4_title"), F("step4_body", breachDays), K(ctx, "step4_best"),
           [&](Html& h) { where(h, K(ctx, "step4_nav")); });
    } else {
      // Where the Act's notice for a breach ends the tenancy (New South Wales, s87) it is a termination
      // notice, not a notice to remedy.
      const std::string end = notice.BreachNoticeEndsTenancy ? "_end" : "";
      // The suffix is added to title and body alike, giving "step4_title_au_end" with
      // "step4_body_au_end", so the two texts always come from the same pair and both need a
      // translation.
      step(h, 4, "bg-amber-700", K(ctx, "step4_title_au" + end),
           F("step4_body_au" + end, notice.BreachLegRef, breachDays, rules.TribunalName), K(ctx, "step4_best"),
           [&](Html& h) { where(h, K(ctx, "step4_nav")); });
    }
    // The guide links to the tribunal only here; elsewhere the third or fourth step passes the
    // tribunal's name into its text.
    if (nz)
      step(h, 5, "bg-red-700", K(ctx, "step5_title"), K(ctx, "step5_body"), K(ctx, "step5_best"), [&](Html& h) {
        primary(h, "/app/tribunal", K(ctx, "step5_btn"));
        secondary(h, tribunalURL, K(ctx, "step5_link"), true);
      });
    h.Markup("<div class=\"rounded-lg bg-gray-100 p-4\"><h2 class=\"text-sm font-semibold text-gray-900 mb-3\">")
        .Text(K(ctx, "quickref_title"))
        .Markup("</h2><dl class=\"grid grid-cols-1 gap-3 sm:grid-cols-2 text-sm\">");
    // Each term and its description share a div, so the grid treats the pair as one cell. It
    // writes into the open dl and is called only before that is closed.
    auto ref = [&](const std::string& label, const std::string& desc) {
      h.Markup("<div><dt class=\"font-semibold text-gray-900\">")
          .Text(label)
          .Markup("</dt><dd class=\"text-gray-700\">")
          .Text(desc)
          .Markup("</dd></div>");
    };
    // Equal periods share one row unless the arrears notice ends the tenancy. With 14 and 14 days
    // and no such ending there is one row; the same numbers with an ending notice, or 14 and 21,
    // give two.
    if (arrearsDays == breachDays && !notice.ArrearsNoticeEndsTenancy) {
      ref(F("ref_14d", arrearsDays), K(ctx, "ref_14d_desc"));
    } else {
      ref(F("ref_14d", arrearsDays),
          K(ctx, notice.ArrearsNoticeEndsTenancy ? "ref_arrears_end_desc" : "ref_arrears_desc"));
      ref(F("ref_14d", breachDays), K(ctx, "ref_breach_desc"));
    }
    if (late) {
      // The numbers in the key names are only part of the key; the figures shown come from the
      // rule's own fields.
      ref(F("ref_90d", late->WindowDays), F("ref_90d_desc", late->Section));
      ref(F("ref_5wd", late->MinWorkingDays), F("ref_5wd_desc", late->Section));
      ref(F("ref_28d", late->ApplyWithinDays), F("ref_28d_desc", late->Section, late->ApplyWithinDays));
    }
    h.Markup(
         "</dl></div><p class=\"text-center\"><a href=\"/app/\" class=\"text-sm font-medium text-indigo-700 "
         "underline\">")
        .Text(K(ctx, "back_dashboard"))
        .Markup("</a></p></div>");
  });
}

}  // namespace html
