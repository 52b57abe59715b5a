// The tenancy overview page.
#include "templates/tenancies/summary.h"

#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/tenancies.h"
#include "tenancy/current.h"

namespace html {
namespace {

// Renders the tenancy overview as a stack of cards, each written by its own function from the same
// read-only TenancySummaryData. TenancySummaryPage opens the shell, the tenancy header and the
// tabs, then calls the cards in display order. A card with nothing to say either returns before
// writing anything or shows a line for the empty state. The functions write straight to the page,
// so each must close what it opened on every path, or the cards after it end up nested inside it.
// Amounts arrive in cents and are formatted here.
constexpr std::string_view kBadge = "inline-flex items-center gap-1 px-2 py-0.5 rounded-full text-xs font-medium ";
// This string has no trailing space, unlike kBadge, which ends in one so that colour classes can
// follow directly. Code that adds classes to a card, as marketCard does, has to begin with a
// space.
constexpr std::string_view kSummaryCard = "bg-white rounded-lg shadow-sm border border-gray-200 p-5";

// A large value with a small caption below. Both class arguments are pasted into the class
// attribute through Markup, so they have to be fixed class names and not data. The caption is grey
// unless the caller passes a colour, as the bond card does for its lodged state.
void figure(Html& h, std::string_view value, std::string_view valueClass, std::string_view caption,
            std::string_view captionClass = "text-gray-600") {
  h.Markup("<p class=\"text-2xl font-bold ").Markup(valueClass).Markup("\">").Text(value).Markup("</p>");
  h.Markup("<p class=\"text-xs mt-1 ").Markup(captionClass).Markup("\">").Text(caption).Markup("</p>");
}

// A label and value for the header card's dl; dt and dd are wrapped in a div so that each pair
// takes one grid cell.
void labelled(Html& h, std::string_view label, std::string_view value) {
  h.Markup("<div><dt class=\"text-xs text-gray-600\">")
      .Text(label)
      .Markup(
          "</dt><dd class=\"text-sm font-medium "
          "text-gray-900\">");
  h.Text(value).Markup("</dd></div>");
}

// One row of the needs-attention card: a dot, the text and an optional action.
void attentionRow(Html& h, std::string_view dot, const Component& text, const Component& action = {}) {
  h.Markup(
      "<li class=\"flex items-center justify-between gap-3 py-2\"><div class=\"flex items-center gap-2 text-sm "
      "text-gray-800\"><span aria-hidden=\"true\" class=\"h-2 w-2 rounded-full ");
  // The dot argument is a background class that completes the attribute left open above. The dot
  // is hidden from screen readers, so the row's text has to carry the meaning without the colour.
  h.Markup(dot).Markup("\"></span><span>").Render(text).Markup("</span></div>");
  // The default action is an empty Component, which tests false, so a row without an action gets
  // no empty box.
  if (action) h.Markup("<div class=\"shrink-0\">").Render(action).Markup("</div>");
  h.Markup("</li>");
}

// The first matching state wins: draft, ended, in arrears, active. A tenancy that has ended with
// 12 days of arrears therefore shows the ended badge, and a draft shows the draft badge whatever
// its dates. A tenancy without an end date can't be shown as ended.
void statusBadge(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  if (d.IsDraft)
    h.Markup("<span class=\"")
        .Markup(kBadge)
        .Markup("bg-amber-100 text-amber-800\">")
        .Text(T(ctx, "ll.tenancy.draft_badge"));
  else if (d.EndDate && !tenancy::TenancyIsActive(d.EndDate, d.Today))
    h.Markup("<span class=\"").Markup(kBadge).Markup("bg-gray-100 text-gray-700\">").Text(T(ctx, "ll.tenancies.ended"));
  else if (d.DaysInArrears > 0)
    h.Markup("<span class=\"")
        .Markup(kBadge)
        .Markup("bg-red-100 text-red-800\">")
        .Text(T(ctx, "ll.tenancies.in_arrears"));
  else
    h.Markup("<span class=\"")
        .Markup(kBadge)
        .Markup("bg-green-100 text-green-800\">")
        .Text(T(ctx, "ll.tenancies.active"));
  // Each branch above leaves its span open, and this closes whichever one was written. A new
  // branch must do the same.
  h.Markup("</span>");
}

void headerCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<div class=\"")
      .Markup(kSummaryCard)
      .Markup(
          "\"><div class=\"flex flex-wrap items-start justify-between gap-3\">"
          "<div>");
  // The address links to the property only when its ID is known; otherwise the same text is plain,
  // which avoids a link with a gap in its path.
  if (!d.PropertyID.empty())
    h.Markup("<a class=\"text-lg font-semibold text-indigo-700 hover:underline\"")
        .Attr("href", "/app/properties/" + d.PropertyID + "/summary")
        .Markup(">")
        .Text(d.PropertyAddress)
        .Markup(" \u2192</a>");
  else h.Markup("<p class=\"text-lg font-semibold text-gray-900\">").Text(d.PropertyAddress).Markup("</p>");
  h.Markup("<p class=\"text-sm text-gray-600\">")
      .Text(d.AllTenantNames)
      .Markup(
          "</p></div><div class=\"flex "
          "flex-wrap gap-2\">");
  statusBadge(h, ctx, d);
  // Any type other than "fixed", an empty one included, gets the periodic badge. Both branches
  // leave the span open for the shared closing tag below.
  if (d.TenancyType == "fixed")
    h.Markup("<span class=\"").Markup(kBadge).Markup("bg-blue-100 text-blue-800\">").Text(T(ctx, "ll.tenancies.fixed"));
  else
    h.Markup("<span class=\"")
        .Markup(kBadge)
        .Markup("bg-purple-100 text-purple-800\">")
        .Text(T(ctx, "ll.tenancies.periodic"));
  h.Markup("</span>");
  if (d.AutoReminders)
    h.Markup("<span class=\"")
        .Markup(kBadge)
        .Markup("bg-teal-100 text-teal-800\"")
        .Attr("title", T(ctx, "ll.tenancies.tip_auto_notify"))
        .Markup(">")
        .Text(T(ctx, "ll.tenancies.auto_notify"))
        .Markup("</span>");
  h.Markup("</div></div><dl class=\"mt-4 grid grid-cols-2 lg:grid-cols-4 gap-4\">");
  labelled(h, T(ctx, "ll.tenancy.start_date"), fmtDate(d.StartDate));
  // EndDate is optional and is read only when present; a tenancy without one is shown as ongoing.
  labelled(h, T(ctx, "ll.tenancy.end_date"), d.EndDate ? fmtDate(*d.EndDate) : T(ctx, "ll.tenancy.ongoing"));
  labelled(h, T(ctx, "ll.tenancy.last_payment"),
           d.LastPaymentDate.empty() ? T(ctx, "ll.tenancy.no_payments") : fmtDate(d.LastPaymentDate));
  h.Markup("</dl></div>");
}

// A draft's card: e-signing where it is available; else the agreement to print and a form that
// records it signed on paper, which makes the tenancy live.
void draftCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  // The addresses for the agreement, its PDF and the signed copy are all built on this path.
  const std::string base = "/app/tenancies/" + d.TenancyID;
  h.Markup(
      "<div id=\"draft-card\" class=\"rounded-lg border border-amber-300 bg-amber-50 p-5\"><h2 "
      "class=\"text-base font-semibold text-amber-900\">");
  h.Text(T(ctx, "ll.tenancy.draft_title")).Markup("</h2><p class=\"mt-1 text-sm text-amber-900\">");
  h.Text(T(ctx, d.ESignAvailable ? "ll.tenancy.draft_blurb" : "ll.tenancy.draft_blurb_paper"))
      .Markup(
          "</p><div "
          "class=\"mt-3\">");
  // Writes a one-button form that posts to the agreement address. The first draft and a redraft go
  // to the same place and differ only in the label. It is a POST with a CSRF field rather than a
  // link.
  auto agreementForm = [&](std::string_view labelKey) {
    h.Markup("<form method=\"post\" class=\"inline\"").Attr("action", base + "/agreement");
    h.Markup(">");
    CSRFField(h, ctx);
    h.Markup(
        "<button type=\"submit\" class=\"px-3 py-2 text-sm font-medium rounded-lg bg-amber-700 text-white "
        "hover:bg-amber-800\">");
    h.Text(T(ctx, labelKey)).Markup("</button></form>");
  };
  // AgreementStatus is tested before e-signing, so a pending or completed agreement shows its
  // state even where e-signing isn't available. Any other status falls to the last branch, which
  // writes something only when e-signing is available.
  if (d.AgreementStatus == "pending") {
    h.Markup("<p class=\"text-sm text-amber-900 mb-2\">").Text(T(ctx, "ll.tenancy.agreement_pending"));
    // The link needs both a request ID and a route that exists for it. Without either, the pending
    // message stands alone.
    if (!d.AgreementRequestID.empty() && routeExists(ctx, "/app/esign/" + d.AgreementRequestID))
      h.Markup(" <a class=\"underline\"")
          .URLAttr("href", "/app/esign/" + d.AgreementRequestID)
          .Markup(">")
          .Text(T(ctx, "ll.esign.view_request"))
          .Markup("</a>");
    h.Markup("</p>");
    // A redraft of a pending agreement is offered only with e-signing. Without it, the paper form
    // further down takes this place.
    if (d.ESignAvailable) agreementForm("ll.tenancy.agreement_redraft");
  } else if (d.AgreementStatus == "completed") {
    h.Markup("<p class=\"text-sm text-green-700\">").Text(T(ctx, "ll.tenancy.agreement_completed")).Markup("</p>");
  } else if (d.ESignAvailable) {
    // On another site the ceremony is a link: a form post may not be redirected off this site.
    if (!d.ESignBase.empty() && !d.AgreementDocumentID.empty()) {
      // This branch needs both the other site's address and a document ID, because the link is
      // made of the two. The page opens in a new tab, and noopener keeps that page from reaching
      // this one through window.opener.
      h.Markup(
           "<p class=\"text-sm text-amber-900 mb-2\"><a id=\"esign-open\" class=\"font-medium underline\" "
           "target=\"_blank\" rel=\"noopener\"")
          .URLAttr("href", d.ESignBase + "/app/documents/" + d.AgreementDocumentID + "/esign")
          .Markup(">")
          .Text(T(ctx, "ll.tenancy.esign_open"))
          .Markup("</a> <span class=\"text-xs\">")
          .Text(T(ctx, "ll.tenancy.esign_open_hint"))
          .Markup("</span></p>");
      agreementForm("ll.tenancy.agreement_redraft");
    } else {
      // Without another site's address or a document to point to, the button that drafts the
      // agreement is the only step offered.
      agreementForm("ll.tenancy.draft_agreement_btn");
    }
  }
  // This test is separate from the chain above, so a pending agreement without e-signing shows
  // both the pending message and the paper form. A completed one shows neither the print link nor
  // the form.
  if (d.AgreementStatus != "completed" && !d.ESignAvailable) {
    // The printable agreement is offered for New Zealand properties only; for others a line of
    // text takes its place, and the form for recording the signature follows in both cases.
    if (d.PropertyIsNZ)
      h.Markup("<p class=\"text-sm\"><a id=\"agreement-print\" class=\"font-medium text-amber-900 underline\"")
          .Attr("href", base + "/agreement.pdf")
          .Markup(">")
          .Text(T(ctx, "ll.tenancy.agreement_print"))
          .Markup("</a></p>");
    else h.Markup("<p class=\"text-sm text-amber-900\">").Text(T(ctx, "ll.tenancy.agreement_paper_own")).Markup("</p>");
    constexpr std::string_view kField =
        "mt-1 block w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-sm text-gray-900";
    // The multipart encoding is required by the file field below: with the default encoding a
    // browser would send only the file's name, not its content.
    h.Markup(
         "<form id=\"mark-signed\" method=\"post\" enctype=\"multipart/form-data\" class=\"mt-4 space-y-3 "
         "max-w-xl\"")
        .Attr("action", base + "/agreement/signed")
        .Markup(">");
    CSRFField(h, ctx);
    h.Markup("<h3 class=\"text-sm font-semibold text-amber-900\">").Text(T(ctx, "ll.tenancy.mark_signed_title"));
    h.Markup("</h3><div><label for=\"signed_on\" class=\"block text-sm font-medium text-gray-800\">");
    // Today is both the starting value and the latest date that the browser accepts, so a
    // signature can't be entered there with a future date.
    h.Text(T(ctx, "ll.tenancy.signed_on"))
        .Markup(
            "</label><input type=\"date\" id=\"signed_on\" name=\"signed_on\" "
            "required")
        .Attr("value", d.Today)
        .Attr("max", d.Today)
        .Attr("class", kField)
        .Markup("></div><div><label for=\"signed_by\" class=\"block text-sm font-medium text-gray-800\">");
    // The name field is filled with all the tenants' names and stays editable. The browser stops
    // typing at 200 characters, and aria-describedby ties the hint to the field.
    h.Text(T(ctx, "ll.tenancy.signed_by"))
        .Markup(
            "</label><input type=\"text\" id=\"signed_by\" name=\"signed_by\" "
            "required maxlength=\"200\" aria-describedby=\"signed_by_hint\"")
        .Attr("value", d.AllTenantNames)
        .Attr("class", kField)
        .Markup("><p id=\"signed_by_hint\" class=\"mt-1 text-xs text-gray-700\">")
        .Text(T(ctx, "ll.tenancy.signed_by_hint"))
        .Markup("</p></div><div><label for=\"signed_scan\" class=\"block text-sm font-medium text-gray-800\">");
    // The scan has no required attribute, so the form can be sent without one. The accept list
    // names both extensions and media types; it only filters the file dialog and doesn't check
    // what is uploaded.
    h.Text(T(ctx, "ll.tenancy.signed_scan"))
        .Markup(
            "</label><input type=\"file\" id=\"signed_scan\" "
            "name=\"signed_scan\" accept=\".pdf,.jpg,.jpeg,.png,application/pdf,"
            "image/jpeg,image/png\" aria-describedby=\"signed_scan_hint\"")
        .Attr("class", kField)
        .Markup("><p id=\"signed_scan_hint\" class=\"mt-1 text-xs text-gray-700\">")
        .Text(T(ctx, "ll.tenancy.signed_scan_hint"))
        .Markup(
            "</p></div><button type=\"submit\" class=\"px-3 py-2 text-sm font-medium rounded-lg bg-amber-700 "
            "text-white hover:bg-amber-800\">")
        .Text(T(ctx, "ll.tenancy.mark_signed_btn"))
        .Markup("</button></form>");
  }
  h.Markup("</div></div>");
}

// Four cards in one grid: rent, total received, arrears and bond. Each closing div is written
// together with the next card's opening one, so a card added or removed here must keep that chain
// intact.
void quickFigures(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<div class=\"grid grid-cols-2 lg:grid-cols-4 gap-4\">");
  h.Markup("<div class=\"").Markup(kSummaryCard).Markup("\">");
  // Passes the weekly amount along with the rent per period and its frequency, so the helper has
  // both figures to build the text from.
  figure(h, fmtRentDisplayI18n(ctx, d.WeeklyRentCents, d.RentCentsPerPeriod, d.PaymentFrequency), "text-gray-900",
         T(ctx, "ll.tenancy.current_rent"));
  h.Markup("</div><div class=\"").Markup(kSummaryCard).Markup("\">");
  figure(h, centsToNZD(d.TotalReceivedCents), "text-gray-900", T(ctx, "ll.tenancy.total_received"));
  h.Markup("</div><div class=\"").Markup(kSummaryCard).Markup("\">");
  // The number of days is shown only next to an amount owed. With nothing owed, or a negative
  // balance, the card shows a plain "$0" in green.
  if (d.ArrearsCents > 0)
    figure(h, centsToNZD(d.ArrearsCents), "text-red-700",
           Tf(ctx, "ll.tenancy.arrears_days", std::to_string(d.DaysInArrears)));
  else figure(h, "$0", "text-green-700", T(ctx, "ll.tenancy.no_arrears"));
  h.Markup("</div><div class=\"").Markup(kSummaryCard).Markup("\">");
  // A bond below one cent counts as no bond and gives a dash. Otherwise the amount looks the same
  // in both states, and the caption's text and colour tell lodged from not lodged.
  if (d.BondAmountCents < 1) figure(h, "-", "text-gray-500", T(ctx, "ll.tenancy.no_bond"));
  else if (d.BondLodged)
    figure(h, centsToNZD32(d.BondAmountCents), "text-gray-900", T(ctx, "ll.tenancy.bond_lodged"), "text-green-700");
  else
    figure(h, centsToNZD32(d.BondAmountCents), "text-gray-900", T(ctx, "ll.tenancy.bond_not_lodged"), "text-amber-800");
  // The bond's own page at Tenancy Services: lodging it, then its LDG reference and refund.
  if (d.PropertyIsNZ && d.BondAmountCents >= 1) {
    const std::string base = "/app/tenancies/" + d.TenancyID;
    // One address serves both states and only the label changes: lodging the bond before, its
    // reference afterwards. routeExists keeps the link off the page where there is no such route.
    if (routeExists(ctx, base + "/bond-lodge"))
      h.Markup("<a class=\"mt-1 inline-block text-xs font-medium text-indigo-700 underline\"")
          .Attr("href", base + "/bond-lodge")
          .Markup(">")
          .Text(T(ctx, d.BondLodged ? "ll.tenancy.bond_ts_link" : "ll.tenancy.bond_lodge_link"))
          .Markup("</a>");
    // A refund is offered only once the bond is lodged, and the leading space separates this link
    // from the one before it.
    if (d.BondLodged && routeExists(ctx, base + "/bond-refund"))
      h.Markup(" <a class=\"mt-1 inline-block text-xs font-medium text-indigo-700 underline\"")
          .Attr("href", base + "/bond-refund")
          .Markup(">")
          .Text(T(ctx, "ll.tenancy.bond_refund_link"))
          .Markup("</a>");
  }
  // The optional is tested before it is read, and an amount of zero is treated like no pet bond.
  // The section sits inside the bond card, which is still open at this point.
  if (d.PetBondCents && *d.PetBondCents >= 1) {
    h.Markup("<div class=\"mt-2 pt-2 border-t border-gray-100\"><p class=\"text-sm font-semibold text-gray-900\">");
    h.Text(centsToNZD32(*d.PetBondCents)).Markup(" <span class=\"text-xs font-normal text-gray-600\">pet</span></p>");
    // Both branches leave their paragraph open; the next line closes it together with the section.
    if (d.PetBondLodged) h.Markup("<p class=\"text-xs text-green-700\">").Text(T(ctx, "ll.tenancy.pet_bond_lodged"));
    else h.Markup("<p class=\"text-xs text-amber-800\">").Text(T(ctx, "ll.tenancy.pet_bond_not_lodged"));
    h.Markup("</p></div>");
  }
  h.Markup("</div></div>");
}

void attentionCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  // This gate decides about the whole card, heading included. A new kind of row below must also be
  // a reason in tenancyNeedsAttention, or it stays hidden whenever it is the only one; a reason
  // there without a row here would give a heading over an empty list.
  if (!tenancyNeedsAttention(d)) return;
  h.Markup(
      "<div class=\"rounded-lg border border-amber-300 bg-amber-50 p-5 print:hidden\"><h2 class=\"flex "
      "items-center gap-2 text-base font-semibold text-amber-900\"><span aria-hidden=\"true\">\u26A0</span>");
  h.Text(T(ctx, "ll.tenancy.needs_attention")).Markup("</h2><ul class=\"mt-2 divide-y divide-amber-200\">");
  if (d.ArrearsCents >= 1)
    attentionRow(h, "bg-red-500", [&](Html& h) {
      // The row puts the amount in bold and the days in brackets after it, reusing the rent
      // table's column heading as the unit.
      h.Text(T(ctx, "ll.tenancy.rent_overdue"))
          .Markup(" <strong class=\"text-red-700\">")
          .Text(centsToNZD(d.ArrearsCents));
      h.Markup("</strong> (")
          .Text(std::to_string(d.DaysInArrears))
          .Markup(" ")
          .Text(T(ctx, "ll.tenancy.col_days_late"));
      h.Markup(")");
    });
  // Only New Zealand properties are reminded about lodging. The top-up row below doesn't depend on
  // this one, so a bond that is both too small and not lodged gives two rows.
  if (d.PropertyIsNZ && d.BondAmountCents >= 1 && !d.BondLodged)
    attentionRow(h, "bg-amber-500",
                 [&](Html& h) { h.Text(Tf(ctx, "ll.tenancy.bond_not_lodged_hint", centsToNZD32(d.BondAmountCents))); });
  // The top-up row needs a cap above zero and a bond between zero and that cap, both ends
  // excluded. With a cap of 220000 cents, a bond of 150000 gives the row, while 0 and 220000 give
  // none.
  const std::int64_t cap = d.BondCapCents;
  if (cap > 0 && d.BondAmountCents > 0 && d.BondAmountCents < cap)
    attentionRow(
        h, "bg-amber-300",
        [&](Html& h) {
          // A cap set in months has its own wording. Otherwise the text names the cap in weeks, so
          // BondMaxWeeks matters only when BondCapMonths is zero.
          if (d.BondCapMonths > 0)
            h.Text(Tf(ctx, "ll.tenancy.bond_topup_hint_month", centsToNZD32(d.BondAmountCents), centsToNZD(cap)));
          else
            h.Text(Tf(ctx, "ll.tenancy.bond_topup_hint", centsToNZD32(d.BondAmountCents),
                      std::to_string(d.BondMaxWeeks), centsToNZD(cap)));
        },
        [&](Html& h) {
          // The action is a form and not a link because pressing it posts a request to notify,
          // which following or prefetching a link must not trigger.
          h.Markup("<form method=\"post\"").Attr("action", "/app/tenancies/" + d.TenancyID + "/bond-topup-notify");
          h.Markup(">");
          CSRFField(h, ctx);
          h.Markup(
              "<button type=\"submit\" class=\"text-xs font-medium px-2 py-1 rounded border border-amber-400 "
              "text-amber-900 hover:bg-amber-100\">");
          h.Text(T(ctx, "ll.tenancy.bond_topup_notify")).Markup("</button></form>");
        });
  // Unlike the main bond's top-up row, this one disappears once the pet bond is lodged. The
  // presence test comes first because the later ones read the optional's value.
  if (d.PetBondCents && *d.PetBondCents > 0 && !d.PetBondLodged && d.PetBondCapCents > 0 &&
      *d.PetBondCents < d.PetBondCapCents)
    attentionRow(h, "bg-amber-500", [&](Html& h) {
      h.Text(Tf(ctx, "ll.tenancy.pet_bond_topup_hint", centsToNZD32(*d.PetBondCents), centsToNZD(d.PetBondCapCents)));
    });
  // A checklist of 0 items gives no row, because 0 is not less than 0.
  if (d.ChecklistDone < d.ChecklistTotal)
    attentionRow(h, "bg-amber-500", [&](Html& h) {
      h.Text(
          Tf(ctx, "ll.tenancy.checklist_progress", std::to_string(d.ChecklistDone), std::to_string(d.ChecklistTotal)));
    });
  // Urgent and high maintenance share a single row. With 2 urgent and 1 high, one red row names
  // both; with 0 urgent and 1 high, the row is amber and names the high one alone.
  if (d.MaintenanceUrgent >= 1)
    attentionRow(h, "bg-red-500", [&](Html& h) {
      h.Text(Tf(ctx, "ll.tenancies.maint_urgent", std::to_string(d.MaintenanceUrgent)));
      if (d.MaintenanceHigh > 0) h.Text(Tf(ctx, "ll.tenancies.maint_high_plus", std::to_string(d.MaintenanceHigh)));
    });
  else if (d.MaintenanceHigh >= 1)
    attentionRow(h, "bg-amber-500",
                 [&](Html& h) { h.Text(Tf(ctx, "ll.tenancies.maint_high", std::to_string(d.MaintenanceHigh))); });
  h.Markup("</ul></div>");
}

void marketCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  // Without market data nothing is written, not even an empty card.
  if (!d.HasMarketData) return;
  h.Markup("<div class=\"")
      .Markup(kSummaryCard)
      .Markup(" flex flex-wrap items-center justify-between gap-3 text-sm\"><p>");
  // The amount and the words after it are written without a space between them, so any gap has to
  // come from the translated text itself. The same holds for the number of bedrooms below.
  h.Text(T(ctx, "market.label"))
      .Markup(" <strong>")
      .Text(centsToNZD32(d.MarketMedianCents))
      .Text(T(ctx, "market.median_for"));
  h.Markup(" ").Text(std::to_string(d.MarketBedrooms)).Text(T(ctx, "market.bed_in")).Markup(" ").Text(d.MarketSuburb);
  h.Markup("</strong> <span class=\"text-xs text-gray-600\">(").Text(T(ctx, "market.based_on")).Markup(" ");
  h.Text(std::to_string(d.MarketSampleCount)).Markup(" ").Text(T(ctx, "market.listings")).Markup(")</span></p>");
  // The comparison is left out when no weekly rent is known. It shows the weekly rent even for a
  // tenancy that pays fortnightly or monthly.
  if (d.WeeklyRentCents >= 1) {
    h.Markup("<p>").Text(T(ctx, "market.your_rent")).Markup(" <strong>").Text(centsToNZD32(d.WeeklyRentCents));
    h.Text(T(ctx, "ll.tenancies.per_week")).Markup("</strong> <span class=\"").Markup(kBadge);
    // The badge's colour and its words are both taken from the same percentage, which arrives
    // already worked out.
    h.Markup(marketDiffClass(d.RentVsMarketPct)).Markup("\">").Text(marketDiffLabelI18n(ctx, d.RentVsMarketPct));
    h.Markup("</span></p>");
  }
  h.Markup("</div>");
}

void chartCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  // With no months to show, the card and its legend are both left out.
  if (d.MonthlyChart.empty()) return;
  h.Markup("<div class=\"").Markup(kSummaryCard).Markup("\"><h2 class=\"text-sm font-semibold text-gray-900 mb-4\">");
  // The box scrolls on a phone: it takes the keyboard's focus so the chart can be scrolled without a mouse.
  h.Text(T(ctx, "chart.rent_vs_expected")).Markup("</h2><div class=\"overflow-x-auto\" tabindex=\"0\" role=\"region\"");
  h.Attr("aria-label", T(ctx, "chart.rent_vs_expected"))
      .Markup(
          "><div id=\"rent-chart\" "
          "class=\"flex items-end gap-2 h-40\" style=\"min-width:28rem\">");
  for (const auto& b : d.MonthlyChart) {
    // A month counts as full when at least the expected amount came in, so an overpaid month is
    // green too.
    const bool full = b.ReceivedCents >= b.ExpectedCents;
    h.Markup("<div class=\"flex-1 flex flex-col items-center justify-end h-full\">");
    // The amount stands above the bar only when something was received; its colour follows the
    // same test as the bar.
    if (b.ReceivedCents >= 1)
      h.Markup("<span class=\"text-[10px] ")
          .Markup(full ? "text-green-700" : "text-red-700")
          .Markup("\">")
          .Text(centsToNZD(b.ReceivedCents))
          .Markup("</span>");
    // A month with nothing expected gets a thin grey line, so monthlyBarHeight is called only with
    // an expected amount of at least one cent. Otherwise, with 220000 cents expected, 220000
    // received gives green, 100000 the strong red and 0 the pale red.
    if (b.ExpectedCents < 1) h.Markup("<div class=\"w-full bg-gray-200 rounded-t\" style=\"height: 2px\"></div>");
    else
      h.Markup("<div class=\"w-full rounded-t ")
          .Markup(full                  ? "bg-green-500"
                  : b.ReceivedCents > 0 ? "bg-red-600"
                                        : "bg-red-200")
          .Markup("\"")
          .Attr("style", monthlyBarHeight(b))
          .Markup("></div>");
    h.Markup("<span class=\"mt-1 text-[10px] text-gray-600 whitespace-nowrap\">").Text(b.Label).Markup("</span></div>");
  }
  h.Markup("</div></div><div class=\"mt-3 flex gap-4 text-xs text-gray-600\">");
  // The legend repeats the three bar colours by hand, so a change of colour above must be made
  // here as well. The grey line of a month with nothing expected has no entry.
  for (auto [cls, key] : {std::pair<const char*, const char*>{"bg-green-500", "ll.tenancy.legend_paid"},
                          {"bg-red-600", "ll.tenancy.legend_partial"},
                          {"bg-red-200", "ll.tenancy.legend_unpaid"}})
    h.Markup("<span class=\"flex items-center gap-1\"><span aria-hidden=\"true\" class=\"h-3 w-3 rounded-sm ")
        .Markup(cls)
        .Markup("\"></span>")
        .Text(T(ctx, key))
        .Markup("</span>");
  h.Markup("</div></div>");
}

void periodsCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<div class=\"")
      .Markup(kSummaryCard)
      .Markup(
          "\"><div class=\"flex items-center justify-between mb-3\"><h2 "
          "class=\"text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.tenancy.recent_rent"))
      .Markup(
          "</h2><a id=\"view-rent-summary\" class=\"text-sm text-indigo-700 "
          "hover:underline\"");
  h.Attr("href", "/app/tenancies/" + d.TenancyID + "/rent-summary").Markup(">").Text(T(ctx, "ll.nav.view_all"));
  h.Markup(" \u2192</a></div>");
  // The empty case closes the card itself and returns before the scroll region is opened, so the
  // closing tags at the end of the function belong to the table's path only.
  if (d.RecentPeriods.empty()) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.tenancy.no_rent_periods")).Markup("</p></div>");
    return;
  }
  ScrollRegionStart(h, T(ctx, "ll.tenancy.recent_rent"));
  h.Markup("<table id=\"recent-periods\" class=\"min-w-full text-sm\"><thead><tr class=\"text-xs text-gray-600\">");
  h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left\">").Text(T(ctx, "ll.tenancy.col_due")).Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-right\">").Text(T(ctx, "ll.tenancy.col_amount")).Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-left\">").Text(T(ctx, "ll.tenancy.col_paid")).Markup("</th>");
  h.Markup("<th scope=\"col\" class=\"px-3 py-2 text-right\">")
      .Text(T(ctx, "ll.tenancy.col_days_late"))
      .Markup("</th>");
  h.Markup("</tr></thead><tbody class=\"divide-y divide-gray-100\">");
  for (const auto& p : d.RecentPeriods) {
    // The row's class depends on the period as a whole, through periodRowClass.
    h.Markup("<tr")
        .Attr("class", periodRowClass(p))
        .Markup("><td class=\"px-3 py-2 text-sm\">")
        .Text(fmtDate(p.DueDate));
    h.Markup("</td><td class=\"px-3 py-2 text-sm text-right\">").Text(centsToNZD(p.DueAmountCents)).Markup("</td>");
    // The header has four columns and the code above fills two, so this call has to supply the
    // cells for the payment and the days late.
    rentPeriodStateCells(h, ctx, p);
    h.Markup("</tr>");
  }
  // One of the two divs closed here was opened by ScrollRegionStart and the other is the card.
  h.Markup("</tbody></table></div></div>");
}

void remindersCard(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<div class=\"").Markup(kSummaryCard).Markup("\"><h2 class=\"text-sm font-semibold text-gray-900 mb-3\">");
  h.Text(T(ctx, "ll.tenancy.upcoming_reminders")).Markup("</h2>");
  if (d.Reminders.empty()) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.tenancy.no_upcoming_reminders")).Markup("</p>");
  } else {
    h.Markup("<ul class=\"divide-y divide-gray-100\">");
    // The reminders are listed in the order given; nothing is sorted or cut off here.
    for (const auto& r : d.Reminders)
      h.Markup("<li class=\"flex justify-between gap-3 py-2 text-sm\"><span>")
          .Text(r.Title)
          .Markup("</span><span class=\"text-gray-600 whitespace-nowrap\">")
          .Text(fmtDate(r.DueDate))
          .Markup("</span></li>");
    h.Markup("</ul>");
  }
  h.Markup("</div>");
}

// This panel starts open, unlike the activity panel. The browser's own details element does the
// folding, so no script is needed for it.
void statusPanel(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<details open class=\"")
      .Markup(kSummaryCard)
      .Markup(
          "\"><summary class=\"flex items-center justify-between "
          "cursor-pointer text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.tenancy.property_status"))
      .Markup("<span class=\"details-chevron\" aria-hidden=\"true\">\u25BE</span>");
  h.Markup("</summary><div class=\"mt-4 grid grid-cols-1 md:grid-cols-3 gap-4\">");
  // Equality is the whole test, so a checklist with no items, 0/0, also counts as done and gets
  // the green bar.
  const bool done = d.ChecklistDone == d.ChecklistTotal;
  h.Markup("<div class=\"rounded border border-gray-200 p-4\"><p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.tenancy.movein_checklist")).Markup("</p><p class=\"text-xl font-semibold\">");
  h.Text(std::to_string(d.ChecklistDone) + "/" + std::to_string(d.ChecklistTotal));
  h.Markup("</p><div class=\"mt-2 h-1.5 rounded bg-gray-100\"><div class=\"h-1.5 rounded ");
  h.Markup(done ? "bg-green-500" : "bg-indigo-500").Markup("\"");
  // The bar's width is an inline style because it is a computed percentage, which no fixed class
  // can express.
  h.Attr("style", "width: " + std::to_string(checklistPct(d.ChecklistDone, d.ChecklistTotal)) + "%");
  h.Markup("></div></div></div><div class=\"rounded border border-gray-200 p-4\"><p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.tenancy.maintenance")).Markup("</p>");
  // MaintenanceActive decides between the count and the all-clear text, while the breakdown reads
  // the separate counters per priority. These have to be kept in step with the total for the lines
  // to add up.
  if (d.MaintenanceActive != 0) {
    h.Markup("<p class=\"text-xl font-semibold\">")
        .Text(Tf(ctx, "ll.tenancy.active_count", std::to_string(d.MaintenanceActive)));
    h.Markup("</p><p class=\"text-xs space-x-2\">");
    if (d.MaintenanceUrgent >= 1)
      h.Markup("<span class=\"text-red-700\">")
          .Text(Tf(ctx, "ll.tenancy.urgent_count", std::to_string(d.MaintenanceUrgent)))
          .Markup("</span>");
    if (d.MaintenanceHigh >= 1)
      h.Markup("<span class=\"text-amber-800\">")
          .Text(Tf(ctx, "ll.tenancy.high_count", std::to_string(d.MaintenanceHigh)))
          .Markup("</span>");
    // Normal and low priority are added together: 2 normal and 1 low show as 3 others. The line is
    // dropped when the sum is zero.
    if (d.MaintenanceNormal + d.MaintenanceLow >= 1)
      h.Markup("<span class=\"text-gray-600\">")
          .Text(Tf(ctx, "ll.tenancy.other_count", std::to_string(d.MaintenanceNormal + d.MaintenanceLow)))
          .Markup("</span>");
    h.Markup("</p>");
  } else {
    h.Markup("<p class=\"text-xl font-semibold text-green-700\">").Text(T(ctx, "ll.tenancy.all_clear")).Markup("</p>");
  }
  h.Markup("</div><div class=\"rounded border border-gray-200 p-4\"><p class=\"text-xs text-gray-600\">");
  h.Text(T(ctx, "ll.tenancy.documents")).Markup("</p><p class=\"text-xl font-semibold\">");
  h.Text(std::to_string(d.DocumentsCount)).Markup("</p><p class=\"text-xs text-gray-600\">");
  // Only a count of exactly 1 takes the singular text; 0 uses the plural.
  h.Text(T(ctx, d.DocumentsCount == 1 ? "ll.tenancy.document_linked" : "ll.tenancy.documents_linked"));
  h.Markup("</p></div></div></details>");
}

// Starts folded, since its details element has no open attribute. CreatedAt is printed as it
// stands, without the fmtDate call that the reminders use, so it has to arrive ready for display.
void activityPanel(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  h.Markup("<details class=\"")
      .Markup(kSummaryCard)
      .Markup(
          "\"><summary class=\"flex items-center justify-between "
          "cursor-pointer text-sm font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.tenancy.recent_activity"))
      .Markup("<span class=\"details-chevron\" aria-hidden=\"true\">\u25BE</span>");
  h.Markup("</summary><div class=\"mt-3\">");
  if (d.RecentActivity.empty()) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "ll.tenancy.no_activity")).Markup("</p>");
  } else {
    h.Markup("<ul class=\"divide-y divide-gray-100\">");
    for (const auto& a : d.RecentActivity)
      h.Markup("<li class=\"flex justify-between gap-3 py-2 text-sm\"><span>")
          .Text(a.Summary)
          .Markup("</span><span class=\"text-gray-600 whitespace-nowrap\">")
          .Text(a.CreatedAt)
          .Markup("</span></li>");
    h.Markup("</ul>");
  }
  h.Markup("</div></details>");
}

}  // namespace

void TenancySummaryPage(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d) {
  App(h, ctx, {.title = T(ctx, "ll.tenancies.overview_title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div id=\"tenancy-detail\">");
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames);
    // The tabs depend on IsFixed, while the badge in the header card tests TenancyType. Whoever
    // fills the data has to keep the two in agreement.
    TenancyTabBar(h, ctx, d.TenancyID, "overview", d.IsFixed);
    h.Markup("<div class=\"space-y-6\">");
    headerCard(h, ctx, d);
    // Only a draft gets this card. It comes directly below the header card, ahead of the figures,
    // so the step that makes the tenancy live is seen first.
    if (d.IsDraft) draftCard(h, ctx, d);
    quickFigures(h, ctx, d);
    attentionCard(h, ctx, d);
    marketCard(h, ctx, d);
    chartCard(h, ctx, d);
    // On wide screens the next two cards stand side by side. This works only because periodsCard
    // closes all its elements in both its empty and its filled form; one div left open would put
    // the reminders inside it.
    h.Markup("<div class=\"grid grid-cols-1 lg:grid-cols-2 gap-6\">");
    periodsCard(h, ctx, d);
    remindersCard(h, ctx, d);
    h.Markup("</div>");
    statusPanel(h, ctx, d);
    activityPanel(h, ctx, d);
    h.Markup("</div></div>");
  });
}

}  // namespace html
