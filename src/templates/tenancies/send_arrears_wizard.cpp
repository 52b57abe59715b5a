// The send-arrears-notice wizard page.
#include "templates/tenancies/send_arrears_wizard.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/wizard_shell.h"

namespace html {

// Renders the one-step wizard that leads from the tenancies in arrears to a notice for one of
// them. SendArrearsNoticeWizardPage puts either the all-caught-up card or the picker inside
// WizardShell, with an error box above when there is one. The picker turns the candidates into
// generic rows and supplies the arrears figures through a callback.
void arrearsNoticeAllCaughtUp(Html& h, const http::RequestContext& ctx) {
  h.Markup(
       "<div class=\"flex gap-4 rounded-xl border border-gray-200 bg-white p-6 shadow-sm\"><span "
       "aria-hidden=\"true\" class=\"flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-green-100 "
       "text-green-800 font-semibold\">\u2713</span><div><h2 class=\"text-lg font-semibold text-gray-900\">")
      .Text(T(ctx, "arrearsnotice.allgood_title"))
      .Markup("</h2><p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "arrearsnotice.allgood_body"))
      .Markup(
          "</p><a href=\"/app/tenancies\" class=\"mt-3 inline-block text-sm font-medium text-indigo-700 underline\">")
      .Text(T(ctx, "arrearsnotice.allgood_view_all"))
      .Markup("</a></div></div>");
}

void arrearsNoticePickStep(Html& h, const http::RequestContext& ctx,
                           const std::vector<ArrearsNoticeCandidate>& candidates, const ListPageView& list) {
  // The rows keep the order and number of the candidates. The callback below relies on this: it
  // gets a row's index and reads candidates at the same index, so leaving out or sorting rows here
  // would show one tenancy's arrears beside another's address.
  std::vector<WizardPickRow> rows;
  rows.reserve(candidates.size());
  for (const auto& c : candidates) rows.push_back({c.TenancyID, c.PropertyAddress, c.TenantName});
  WizardTenancyPicker(
      h, ctx, "/send-arrears-notice/tenancy", "arrearsnotice.", rows,
      [&](Html& h, size_t i) {
        h.Markup("<span class=\"block text-sm font-semibold text-red-700\">")
            .Text(centsToNZD(candidates[i].ArrearsCents))
            .Markup("</span><span class=\"block text-xs text-red-700\">")
            .Text(Tf(ctx, "arrearsnotice.days_overdue", candidates[i].DaysInArrears))
            .Markup("</span>");
      },
      &list);
}

void SendArrearsNoticeWizardPage(Html& h, const http::RequestContext& ctx, const SendArrearsNoticeWizardData& d) {
  WizardShell(h, ctx, T(ctx, "arrearsnotice.title"), d.CurrentStep, 1, {T(ctx, "arrearsnotice.step1")}, "/app/arrears",
              [&](Html& h) {
                if (!d.FlashErr.empty())
                  h.Markup(
                       "<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
                       "text-red-800\">")
                      .Text(d.FlashErr)
                      .Markup("</div>");
                // AllCaughtUp alone decides, not whether Candidates is empty: a page of the list
                // without rows still gets the picker and its paging.
                if (d.AllCaughtUp) arrearsNoticeAllCaughtUp(h, ctx);
                else arrearsNoticePickStep(h, ctx, d.Candidates, d.List);
              });
}

}  // namespace html
