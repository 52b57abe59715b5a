// The my-tenancy page of the applicant portal: the attention box and one card per active tenancy.
#include "templates/tenant_portal/tenancy.h"

#include <fmt/format.h>

#include "http/url.h"
#include "model/money_format.h"
#include "money/text.h"
#include "templates/components.h"
#include "templates/display.h"
#include "templates/helpers.h"
#include "templates/inspections/inspections.h"
#include "templates/portals/applicant_layout.h"

namespace html {

// Renders the tenant's my-tenancy page from a list of per-tenancy statuses: first a box of things
// needing attention, then one card per tenancy, or a notice when the list is empty. Each card runs
// through its sections in a fixed order, and several write nothing when they have no data. The box
// and its count share the same two predicates for bonds and inspections, so they have to change
// together. Amounts come in as cents and pass through this one formatter, apart from the rent
// figure, which has its own display helper. The page only reads the statuses; changes go out
// through the message and receipt forms.
std::string tenantCentsToStr(std::int64_t cents) { return model::FormatMoneyCentsExact(cents); }

// The address is in the link in any case; coordinates follow only when both are set, as zero in
// either means unknown. A latitude of -36.85 and longitude of 174.76 add
// "&lat=-36.850000&lng=174.760000".
std::string tenancyNeighbourhoodURL(const TenantRentStatus& s) {
  std::string url = "/apply/neighbourhood?address=" + http::QueryEscape(s.PropertyAddress);
  if (s.PropertyLat == 0 || s.PropertyLng == 0) return url;
  return url + fmt::format("&lat={:.6f}&lng={:.6f}", s.PropertyLat, s.PropertyLng);
}

// Any status not named here, a new request's included, gets the amber "still open" look, so an
// unknown value still shows a badge.
std::string_view tenantMaintStatusBadgeClass(std::string_view status) {
  if (status == "cancelled") return "bg-gray-100 text-gray-600";
  if (status == "completed") return "bg-green-100 text-green-700";
  if (status == "in_progress") return "bg-blue-100 text-blue-700";
  return "bg-amber-100 text-amber-700";
}

std::string tenantDateText(std::string_view d) { return money::dayMonthYear(d); }

namespace {

// A bond of zero has nothing to lodge and doesn't count, which matches bondSection writing nothing
// for it.
bool bondNotLodged(const TenantRentStatus& s) { return s.Bond.AmountCents > 0 && !s.Bond.Lodged; }
// A sign-off that was never requested is not outstanding, and an acknowledged one no longer is.
// The attention box, its count and the inspection badge all depend on this rule.
bool awaitingSignoff(const TenantInspectionRow& i) { return i.SignoffRequested && !i.TenantAcknowledged; }

// The bond holder's name for texts; a neutral word where the rules name none.
std::string authority(const http::RequestContext& ctx, const TenantBondStatus& b) {
  return b.Authority.empty() ? T(ctx, "mytenancy.bond.authority_fallback") : b.Authority;
}

void sectionTitle(Html& h, std::string_view text) {
  h.Markup("<h3 class=\"text-sm font-semibold text-gray-900 mb-2\">").Text(text).Markup("</h3>");
}

// Call it only when needsAttentionCount is above zero, or it draws a heading over an empty list.
// The conditions below mirror that count item by item; one added here alone would not make the box
// appear.
void attentionBox(Html& h, const http::RequestContext& ctx, const std::vector<TenantRentStatus>& statuses) {
  h.Markup(
      "<section class=\"mb-6 rounded-lg border border-amber-300 bg-amber-50 p-4 text-amber-900\" "
      "aria-labelledby=\"attn-title\"><h2 id=\"attn-title\" class=\"font-semibold mb-2\"><span aria-hidden=\"true\">"
      "&#9888; </span>");
  h.Text(T(ctx, "mytenancy.needs_attention")).Markup("</h2><ul class=\"list-disc pl-5 space-y-1 text-sm\">");
  for (const auto& s : statuses) {
    // One tenancy can add several lines: arrears, bond and each open inspection are tested
    // separately, not as alternatives.
    if (s.ArrearsCents > 0) {
      h.Markup("<li>")
          .Text(T(ctx, "mytenancy.attn_arrears"))
          .Markup(" <strong>")
          .Text(tenantCentsToStr(s.ArrearsCents));
      h.Markup("</strong> ")
          .Text(T(ctx, "mytenancy.attn_arrears_at"))
          .Text(" ")
          .Text(s.PropertyAddress)
          .Markup("</li>");
    }
    if (bondNotLodged(s)) {
      h.Markup("<li>").Text(Tf(ctx, "mytenancy.attn_bond_not_lodged", authority(ctx, s.Bond))).Text(" ");
      h.Text(s.PropertyAddress).Markup("</li>");
    }
    for (const auto& i : s.Inspections) {
      if (!awaitingSignoff(i)) continue;
      h.Markup("<li><a class=\"underline font-medium\"").Attr("href", "/apply/inspections/" + i.ID).Markup(">");
      h.Text(T(ctx, "mytenancy.attn_inspection_signoff")).Text(" ").Text(fmtDate(i.Date)).Markup("</a></li>");
    }
  }
  h.Markup("</ul></section>");
}

// Without a weekly rent a single sentence replaces the whole grid, so the paid and arrears cells
// are left out too.
void rentSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  if (s.WeeklyRentCents <= 0) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "mytenancy.no_rent_schedule")).Markup("</p>");
    return;
  }
  // The value is a component, not a string, so the arrears cell can bring its own coloured span.
  // The extra classes land inside the still open class attribute, which is why the markup before
  // them ends in a space.
  auto cell = [&](std::string_view label, const Component& value, std::string_view extra) {
    h.Markup("<div class=\"rounded-md border border-gray-200 p-3 ")
        .Text(extra)
        .Markup(
            "\"><div class=\"text-xs "
            "text-gray-600\">");
    h.Text(label).Markup("</div><div class=\"text-lg font-semibold\">");
    h.Render(value);
    h.Markup("</div></div>");
  };
  h.Markup("<div class=\"grid grid-cols-3 gap-2\">");
  cell(
      T(ctx, "mytenancy.rent"),
      [&](Html& h) { h.Text(fmtRentDisplayI18n(ctx, s.WeeklyRentCents, s.RentCentsPerPeriod, s.Frequency)); }, "");
  cell(
      T(ctx, "mytenancy.total_paid"), [&](Html& h) { h.Text(tenantCentsToStr(s.PaidCents)); }, "");
  // Zero and below both read as "none", so a tenant who is ahead, say at -5000 cents, doesn't see
  // a negative debt.
  if (s.ArrearsCents <= 0)
    cell(
        T(ctx, "mytenancy.arrears"),
        [&](Html& h) { h.Markup("<span class=\"text-green-700\">").Text(T(ctx, "mytenancy.none")).Markup("</span>"); },
        "");
  else
    cell(
        T(ctx, "mytenancy.arrears"),
        [&](Html& h) {
          h.Markup("<span class=\"text-red-700\" data-arrears>")
              .Text(tenantCentsToStr(s.ArrearsCents))
              .Markup("</span>");
        },
        "bg-red-50 border-red-200");
  h.Markup("</div>");
  // Comes after the grid is closed, so the warning spans the full width instead of becoming a
  // fourth cell.
  if (s.ArrearsCents > 0)
    h.Markup("<p class=\"mt-2 text-sm text-red-700\">").Text(T(ctx, "mytenancy.arrears_warning")).Markup("</p>");
}

// Without a bond amount the section disappears, heading included. The holder's name is worked out
// once and filled into the reference, badge and help texts.
void bondSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  const auto& b = s.Bond;
  if (b.AmountCents <= 0) return;
  const std::string who = authority(ctx, b);
  h.Markup("<div class=\"border-t border-gray-100 pt-4\"><div class=\"flex items-start justify-between gap-3\"><div>");
  sectionTitle(h, T(ctx, "mytenancy.bond.title"));
  h.Markup("<div class=\"text-2xl font-bold text-gray-900\">").Text(tenantCentsToStr(b.AmountCents)).Markup("</div>");
  // The reference depends only on being present, not on Lodged, so it can appear beside the "not
  // lodged" badge.
  if (!b.Reference.empty()) {
    h.Markup("<div class=\"text-sm text-gray-700\">").Text(Tf(ctx, "mytenancy.bond.reference", who)).Text(": ");
    h.Markup("<span class=\"font-mono\">").Text(b.Reference).Markup("</span></div>");
  }
  h.Markup("</div>");
  if (b.Lodged)
    h.Markup("<span class=\"rounded-full bg-green-100 text-green-800 px-2.5 py-0.5 text-xs font-semibold\">&#10003; ")
        .Text(Tf(ctx, "mytenancy.bond.lodged", who))
        .Markup("</span>");
  else
    h.Markup("<span class=\"rounded-full bg-amber-100 text-amber-800 px-2.5 py-0.5 text-xs font-semibold\">")
        .Text(T(ctx, "mytenancy.bond.not_lodged"))
        .Markup("</span>");
  h.Markup("</div><p class=\"mt-2 text-xs text-gray-600\">");
  // One of three help texts: not lodged, which also needs the lodgement wording; lodged with a
  // reference; lodged without one. The order matters, since an unlodged bond that has a reference
  // must still get the first.
  if (!b.Lodged) h.Text(Tf(ctx, "mytenancy.bond.help_not_lodged", who, b.LodgementText));
  else if (!b.Reference.empty()) h.Text(Tf(ctx, "mytenancy.bond.help_with_ref", who));
  else h.Text(Tf(ctx, "mytenancy.bond.help_no_ref", who));
  h.Markup("</p></div>");
}

// An empty list leaves out the heading and the dividing line too.
void inspectionsSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  if (s.Inspections.empty()) return;
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.inspections_title"));
  h.Markup("<ul class=\"divide-y divide-gray-100\">");
  for (const auto& i : s.Inspections) {
    h.Markup("<li><a class=\"flex items-center justify-between gap-2 py-2 text-sm hover:bg-gray-50\"")
        .Attr("href", "/apply/inspections/" + i.ID)
        .Markup("><span><span class=\"font-medium text-gray-900\">");
    h.Text(inspectionTypeLabel(ctx, i.Type)).Markup("</span> <span class=\"text-gray-600\">").Text(fmtDate(i.Date));
    h.Markup("</span></span>");
    // The first match wins: a sign-off still owed, then an acknowledgement, then the plain status.
    // An inspection with both flags set therefore shows as acknowledged. Each branch leaves its
    // span open for the shared closing tags after the chain.
    if (awaitingSignoff(i))
      h.Markup("<span class=\"rounded-full bg-amber-100 text-amber-800 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(T(ctx, "mytenancy.inspection.signoff_needed"));
    else if (i.TenantAcknowledged)
      h.Markup("<span class=\"rounded-full bg-indigo-100 text-indigo-800 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(T(ctx, "mytenancy.inspection.acknowledged_badge"));
    else
      h.Markup("<span class=\"rounded-full bg-gray-100 text-gray-700 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(T(ctx, "ll.inspections." + i.Status));
    h.Markup("</span></a></li>");
  }
  h.Markup("</ul></div>");
}

void documentsSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  if (s.Documents.empty()) return;
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.documents_title"));
  h.Markup("<ul class=\"divide-y divide-gray-100\">");
  for (const auto& d : s.Documents) {
    h.Markup("<li><a class=\"flex items-center justify-between gap-2 py-2 text-sm hover:bg-gray-50\"")
        .Attr("href", "/apply/documents/tenancy/" + d.ID)
        .Markup("><span class=\"truncate text-gray-900\">");
    // The agreement gets a translated name, while other documents go by the file name they are
    // stored with.
    h.Text(d.DocType == "tenancy_agreement" ? T(ctx, "mytenancy.doc.tenancy_agreement") : d.Filename);
    h.Markup("</span><span class=\"flex items-center gap-2\"><span class=\"text-gray-600\">").Text(fmtDate(d.Date));
    h.Markup("</span><span class=\"rounded-full bg-teal-100 text-teal-800 px-2.5 py-0.5 text-xs font-semibold\">");
    h.Text(T(ctx, "mytenancy.doc_download")).Markup("</span></span></a></li>");
  }
  h.Markup("</ul></div>");
}

// Unlike the lists around it, this section is written even without messages, because the form is
// how a tenant starts the conversation. The card number is used only to make the textarea's id
// unique.
void messagesSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s, size_t card) {
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.messages_title"));
  if (s.Messages.empty()) {
    h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "mytenancy.messages_empty")).Markup("</p>");
  } else {
    // The box scrolls once it is taller than its limit; tabindex makes it focusable, so that
    // keyboard users can scroll it, and the label gives it a name when focused.
    h.Markup("<div class=\"max-h-80 overflow-y-auto space-y-2 rounded-md bg-gray-50 p-3\" tabindex=\"0\"")
        .Attr("aria-label", T(ctx, "mytenancy.messages_title"));
    h.Markup(" data-scroll-end>");
    for (const auto& m : s.Messages) {
      // The tenant's own messages sit on the right with just a time, the others on the left with a
      // sender text before it. When is printed as given, so it must arrive formatted.
      if (m.FromTenant) {
        h.Markup(
            "<div class=\"flex justify-end\"><div class=\"max-w-[80%] rounded-lg bg-indigo-700 px-3 py-2 text-sm "
            "text-white\"><p class=\"whitespace-pre-line\">");
        h.Text(m.Body).Markup("</p><p class=\"mt-1 text-xs text-indigo-100\">").Text(m.When).Markup("</p></div></div>");
      } else {
        h.Markup(
            "<div class=\"flex justify-start\"><div class=\"max-w-[80%] rounded-lg border border-gray-200 bg-white "
            "px-3 py-2 text-sm text-gray-900\"><p class=\"whitespace-pre-line\">");
        h.Text(m.Body).Markup("</p><p class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "mytenancy.msg_from_ll"));
        h.Text(" \u00b7 ").Text(m.When).Markup("</p></div></div>");
      }
    }
    h.Markup("</div>");
  }
  // Several cards can share the page, so a fixed id would occur twice and the second label would
  // point at the first card's textarea. Card 1 gets "msg-body-1".
  const std::string id = "msg-body-" + std::to_string(card);
  // The error and the typed text belong to one status, so a refused message shows up again in its
  // own card and the other cards stay blank.
  if (!s.MessageError.empty())
    h.Markup("<p role=\"alert\" data-field-error data-field=\"body\" class=\"mt-3 text-sm font-medium text-red-700\">")
        .Text(s.MessageError)
        .Markup("</p>");
  h.Markup("<form method=\"POST\" action=\"/apply/my-tenancy/message\" class=\"mt-3 flex gap-2 items-end\">");
  CSRFField(h, ctx);
  // Both forms of a card post to addresses shared by all tenancies, so this field is what tells
  // them which one is meant.
  h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", s.TenancyID).Markup(">");
  h.Markup("<label class=\"sr-only\"").Attr("for", id).Markup(">").Text(T(ctx, "mytenancy.messages_title"));
  h.Markup("</label><textarea name=\"body\" rows=\"2\" required maxlength=\"5000\"").Attr("id", id);
  h.Attr("placeholder", T(ctx, "mytenancy.messages_placeholder"));
  h.Markup(" class=\"flex-1 rounded-md border border-gray-300 px-3 py-2 text-sm\">")
      .Text(s.TypedMessage)
      .Markup("</textarea>");
  h.Markup(
      "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-semibold text-white "
      "hover:bg-teal-800\">");
  h.Text(T(ctx, "mytenancy.messages_send")).Markup("</button></form></div>");
}

// Lists requests already made; the link for reporting a new one is in tenancyCard and stays there
// when this list is empty.
void maintenanceSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  if (s.MaintRequests.empty()) return;
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.my_requests"));
  h.Markup("<ul class=\"divide-y divide-gray-100\">");
  for (const auto& m : s.MaintRequests) {
    h.Markup(
        "<li class=\"flex items-center justify-between gap-2 py-2 text-sm\"><span class=\"min-w-0\"><span "
        "class=\"block truncate font-medium text-gray-900\">");
    // Priority and status are stored codes used as key suffixes: "in_progress" looks up
    // "mytenancy.status_in_progress". A new code needs a catalogue text, though its badge colour
    // falls back to amber.
    h.Text(m.Title)
        .Markup("</span><span class=\"block text-xs text-gray-600\">")
        .Text(T(ctx, "mytenancy.priority_" + m.Priority));
    h.Text(" \u00b7 ").Text(m.CreatedAt).Markup("</span></span><span");
    h.Attr("class",
           std::string("flex-shrink-0 inline-flex items-center rounded-full px-2.5 py-0.5 text-xs font-semibold ") +
               std::string(tenantMaintStatusBadgeClass(m.Status)));
    h.Markup(">").Text(T(ctx, "mytenancy.status_" + m.Status)).Markup("</span></li>");
  }
  h.Markup("</ul></div>");
}

// Shows two separate things: the preference the tenant can change, and below the form whether
// receipts are on at present and why.
void receiptsSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s, size_t card) {
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.receipts_title"));
  h.Markup("<p class=\"text-sm text-gray-600 mb-2\">").Text(T(ctx, "mytenancy.receipts_desc")).Markup("</p>");
  h.Markup("<form method=\"POST\" action=\"/apply/my-tenancy/receipt-pref\"><fieldset><legend class=\"sr-only\">");
  h.Text(T(ctx, "mytenancy.receipts_title")).Markup("</legend>");
  CSRFField(h, ctx);
  h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", s.TenancyID).Markup(">");
  // No stored preference counts as "unset", so that the matching radio button is checked and
  // saving at once posts a valid choice.
  const std::string pref = s.ReceiptPref.empty() ? "unset" : s.ReceiptPref;
  // Each word serves as posted value, id part and key suffix at once. On the first card "receive"
  // gives the id "pref-0-receive" and the key "mytenancy.receipts_opt_receive".
  for (std::string_view v : {"unset", "receive", "do_not_receive"}) {
    const std::string id = "pref-" + std::to_string(card) + "-" + std::string(v);
    h.Markup("<div class=\"flex items-center gap-2 text-sm\"><input type=\"radio\" name=\"pref\"").Attr("id", id);
    h.Attr("value", v);
    if (pref == v) h.Markup(" checked");
    h.Markup("><label").Attr("for", id).Markup(">").Text(T(ctx, "mytenancy.receipts_opt_" + std::string(v)));
    h.Markup("</label></div>");
  }
  h.Markup(
      "</fieldset><button type=\"submit\" class=\"mt-2 rounded-md border border-gray-300 px-3 py-1.5 text-sm "
      "font-medium text-gray-900 hover:bg-gray-50\">");
  h.Text(T(ctx, "btn.save")).Markup("</button></form><p class=\"mt-2 text-sm\" data-receipts>");
  // Taken from its own flag, not from the radio buttons, so an "unset" preference can still read
  // as on. The source code appended to the key below picks the sentence that gives the reason.
  if (s.ReceiptsEffective)
    h.Markup("<span class=\"text-green-700 font-medium\">").Text(T(ctx, "mytenancy.receipts_on"));
  else h.Markup("<span class=\"text-gray-700 font-medium\">").Text(T(ctx, "mytenancy.receipts_off"));
  h.Markup("</span> ").Text(T(ctx, "mytenancy.receipts_reason_" + s.ReceiptsEffectiveSource)).Markup("</p></div>");
}

// An empty list is mentioned only when there is rent to pay. Without a rent schedule nothing is
// written, as rentSection has already said so.
void paymentsSection(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s) {
  if (s.RecentPayments.empty()) {
    if (s.WeeklyRentCents > 0)
      h.Markup("<p class=\"border-t border-gray-100 pt-4 text-sm text-gray-600\">")
          .Text(T(ctx, "mytenancy.no_payments_yet"))
          .Markup("</p>");
    return;
  }
  h.Markup("<div class=\"border-t border-gray-100 pt-4\">");
  sectionTitle(h, T(ctx, "mytenancy.recent_payments"));
  h.Markup("<ul class=\"divide-y divide-gray-100\">");
  for (const auto& p : s.RecentPayments) {
    h.Markup(
        "<li class=\"flex items-center justify-between gap-2 py-2 text-sm\"><span><span class=\"font-medium "
        "text-gray-900\">");
    h.Text(tenantCentsToStr(p.AmountCents)).Markup("</span>");
    if (!p.Description.empty())
      h.Markup(" <span class=\"text-xs text-gray-600\">").Text(p.Description).Markup("</span>");
    h.Markup("</span><span class=\"flex items-center gap-3\"><span class=\"text-gray-600\">")
        .Text(fmtDate(p.Date))
        .Markup("</span>");
    // The receipt link is built from the transaction ID, so a payment without one is listed with
    // no link. It opens in a new tab and leaves this page in place.
    if (!p.TxnID.empty())
      h.Markup("<a class=\"text-teal-700 underline\" target=\"_blank\" rel=\"noopener noreferrer\"")
          .Attr("href", "/apply/receipt/" + p.TxnID + ".pdf")
          .Attr("title", T(ctx, "mytenancy.receipt_download_tip"))
          .Markup(">")
          .Text(T(ctx, "mytenancy.receipt_download"))
          .Markup("</a>");
    h.Markup("</span></li>");
  }
  h.Markup("</ul></div>");
}

// The card number is the status's position on the page; it goes to the message and receipt
// sections, which build element ids from it. The address labels the section, so assistive tools
// can tell several tenancies apart.
void tenancyCard(Html& h, const http::RequestContext& ctx, const TenantRentStatus& s, size_t card) {
  h.Markup("<section class=\"mb-6\"").Attr("aria-label", s.PropertyAddress).Markup(">");
  Card(h, [&](Html& h) {
    h.Markup(
        "<div class=\"p-5 space-y-4\"><div class=\"flex items-start justify-between gap-3\"><div><h2 "
        "class=\"text-lg font-semibold text-gray-900\">");
    h.Text(s.PropertyAddress).Markup("</h2><p class=\"text-sm text-gray-600\">").Text(T(ctx, "mytenancy.managed_by"));
    h.Text(" ").Text(s.OwnerName).Markup("</p></div>");
    // At most one badge. A tenancy that has yet to start shows its start date even if it has
    // arrears; "up to date" needs a rent schedule, so a tenancy with neither rent nor arrears
    // shows no badge.
    if (!s.StartsOn.empty())
      h.Markup("<span class=\"rounded-full bg-blue-100 text-blue-800 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(Tf(ctx, "mytenancy.starts_badge", tenantDateText(s.StartsOn)))
          .Markup("</span>");
    else if (s.ArrearsCents > 0)
      h.Markup("<span class=\"rounded-full bg-red-100 text-red-800 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(T(ctx, "mytenancy.in_arrears"))
          .Markup("</span>");
    else if (s.WeeklyRentCents > 0)
      h.Markup("<span class=\"rounded-full bg-green-100 text-green-800 px-2.5 py-0.5 text-xs font-semibold\">")
          .Text(T(ctx, "mytenancy.up_to_date"))
          .Markup("</span>");
    h.Markup("</div>");
    // The first payment is a second sentence inside the start notice, so FirstDueDate has no
    // effect unless StartsOn is set as well.
    if (!s.StartsOn.empty()) {
      h.Markup(
           "<p class=\"rounded-md border border-blue-200 bg-blue-50 p-3 text-sm text-blue-900\" data-tenancy-starts>")
          .Text(Tf(ctx, "mytenancy.starts_on", tenantDateText(s.StartsOn)));
      if (!s.FirstDueDate.empty())
        h.Text(" ").Text(
            Tf(ctx, "mytenancy.first_due", tenantCentsToStr(s.FirstDueCents), tenantDateText(s.FirstDueDate)));
      h.Markup("</p>");
    }
    // Called without a condition: each section decides for itself whether it has something to
    // show, so the calls here fix only the order.
    rentSection(h, ctx, s);
    h.Markup(
        "<div class=\"flex flex-wrap gap-4 text-sm\"><a href=\"/apply/maintenance\" class=\"text-teal-700 "
        "underline\"><span aria-hidden=\"true\">&#128295; </span>");
    h.Text(T(ctx, "mytenancy.report_issue")).Markup("</a><a class=\"text-teal-700 underline\"");
    // The link hands over the property's address and, where known, its coordinates, so the tenant
    // doesn't have to type them in.
    h.Attr("href", tenancyNeighbourhoodURL(s)).Markup("><span aria-hidden=\"true\">&#128205; </span>");
    h.Text(T(ctx, "neighbourhood.view_link")).Markup("</a></div>");
    bondSection(h, ctx, s);
    inspectionsSection(h, ctx, s);
    documentsSection(h, ctx, s);
    messagesSection(h, ctx, s, card);
    maintenanceSection(h, ctx, s);
    receiptsSection(h, ctx, s, card);
    paymentsSection(h, ctx, s);
    h.Markup("</div>");
  });
  h.Markup("</section>");
}

}  // namespace

// Adds up the lines attentionBox would write. A tenancy in arrears with an unlodged bond gives 2,
// and another with three inspections, one awaiting sign-off, adds 1, for a total of 3. An empty
// list gives 0.
int needsAttentionCount(const std::vector<TenantRentStatus>& statuses) {
  int n = 0;
  for (const auto& s : statuses) {
    if (s.ArrearsCents > 0) ++n;
    if (bondNotLodged(s)) ++n;
    for (const auto& i : s.Inspections)
      if (awaitingSignoff(i)) ++n;
  }
  return n;
}

// The second name passed to the layout is fixed for this page, while the title and heading use the
// same catalogue text.
void TenantPortalTenancyPage(Html& h, const http::RequestContext& ctx, const std::vector<TenantRentStatus>& statuses) {
  ApplicantApp(h, ctx, T(ctx, "mytenancy.title"), "my-tenancy", [&](Html& h) {
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-6\">").Text(T(ctx, "mytenancy.title")).Markup("</h1>");
    // Keeps the box off the page when nothing is open, which includes the case of no tenancies at
    // all.
    if (needsAttentionCount(statuses) > 0) attentionBox(h, ctx, statuses);
    if (statuses.empty()) {
      h.Markup(
          "<div class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-amber-900\"><p "
          "class=\"font-semibold\">");
      h.Text(T(ctx, "mytenancy.no_tenancy_title")).Markup("</p><p class=\"text-sm mt-1\">");
      h.Text(T(ctx, "mytenancy.no_tenancy_body")).Markup("</p></div>");
    }
    // Runs zero times for an empty list, so the notice above then stands alone. The index only has
    // to be unique within one rendering, so a changed order of tenancies does no harm.
    for (size_t i = 0; i < statuses.size(); ++i) tenancyCard(h, ctx, statuses[i], i);
  });
}

}  // namespace html
