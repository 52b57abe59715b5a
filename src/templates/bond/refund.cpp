// The direct refund page, the refund claim page, the tenant's answer page and the proposal mail.
#include <cstdio>

#include "mailer/wording.h"
#include "model/money_format.h"
#include "templates/bond/bond.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// The same class list as kSection in bond.cpp. Each is local to its source file, so a change of
// style has to be made in both to keep the bond pages alike.
constexpr std::string_view kRefundSection = "bg-white rounded-lg shadow-sm border border-gray-200 p-6 space-y-4";
constexpr std::string_view kBtn =
    "rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700";

// Formats cents as a bare decimal number without currency sign or thousands separator: 123456
// gives "1234.56" and 5 gives "0.05". The bare form suits the value of an amount field; the mail
// puts its own dollar sign in front.
std::string dollars2(std::int64_t cents) {
  char buf[64];
  // The casts match the arguments to %lld, as int64_t is a plain long on some platforms. The %02
  // keeps the leading zero of the cents, without which 1205 would read "12.5". The buffer has
  // ample room for the longest 64-bit value.
  std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return buf;
}

void amber(Html& h, const Component& body) {
  h.Markup("<div class=\"rounded-lg border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900\">").Render(body);
  h.Markup("</div>");
}

// The id also serves as the field's name, so renaming it changes what is posted as well as the
// label's target. The extra argument is written as markup into the input tag and holds ready-made
// attributes such as type and maxlength; data belongs in value, label or hint.
void input(Html& h, std::string_view id, std::string_view label, std::string_view value, std::string_view extra,
           std::string_view hint = "") {
  h.Markup("<div><label class=\"block text-sm font-medium text-gray-800\"").Attr("for", id).Markup(">").Text(label);
  h.Markup("</label><input").Attr("id", id).Attr("name", id).Attr("value", value).Markup(" ").Markup(extra);
  h.Markup(" class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\">");
  // Without a hint there is no paragraph at all, so the bank fields sit in their grid without a
  // gap beneath them.
  if (!hint.empty()) h.Markup("<p class=\"mt-1 text-xs text-gray-700\">").Text(hint).Markup("</p>");
  h.Markup("</div>");
}

}  // namespace

// Goes through the reasons against a direct refund one at a time and shows the first that applies;
// the form appears when none does. The refund already made is tested first, so it is reported even
// if the bond number, the service or the landlord number is missing by now.
void BondRefundPage(Html& h, const http::RequestContext& ctx, const BondRefundData& d) {
  App(h, ctx, {.title = T(ctx, "ll.bond.refund_title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"max-w-3xl mx-auto p-6 space-y-6\">");
    PageHeader(h, T(ctx, "ll.bond.refund_title"), [&](Html& h) {
      h.Markup("<a class=\"text-sm text-gray-700 underline\"").Attr("href", "/app/tenancies/" + d.TenancyID);
      h.Markup(">").Text(T(ctx, "ll.bond.back_to_tenancy")).Markup("</a>");
    });
    if (d.AlreadyRefunded) {
      amber(h, [&](Html& h) { h.Text(Tf(ctx, "ll.bond.refund_already", d.RefundReference)); });
    } else if (d.BondNumber.empty()) {
      amber(h, [&](Html& h) {
        h.Markup("<strong>No bond reference found.</strong> Lodge the bond first before requesting a refund.");
      });
    } else if (!d.MBIEEnabled) {
      amber(h, [&](Html& h) { h.Markup("<strong>Tenancy Services bond API is not yet connected.</strong>"); });
    } else if (d.LandlordNumber.empty()) {
      amber(h, [&](Html& h) {
        h.Markup("<strong>").Text(T(ctx, "ll.bond.register_first")).Markup("</strong> ");
        // Raw puts the translated text out as markup, so that a link inside the translation works.
        // The string comes from the translations alone, and no value of d is mixed into it; keep
        // it that way when the wording changes.
        h.Raw(SafeHtml::Trusted(T(ctx, "ll.bond.go_to_settings_html")));
      });
    } else if (d.OpenClaim) {
      // A bond is refunded by one route at a time. While a claim is open, this page offers a link
      // to the claim in place of the form, so the split is settled there and not in two places.
      amber(h, [&](Html& h) {
        h.Text(T(ctx, "ll.bond.refund_claim_open")).Markup(" <a class=\"underline font-medium\"");
        h.Attr("href", "/app/tenancies/" + d.TenancyID + "/bond-claim").Markup(">");
        h.Text(T(ctx, "ll.bondclaim.title")).Markup("</a>");
      });
    } else {
      // The action names the tenancy, and the bond details below are display text. The fields
      // posted are the two amounts, the four parts of the bank account and whatever CSRFField
      // adds.
      h.Markup("<form method=\"post\" class=\"space-y-6\"")
          .Attr("action", "/app/tenancies/" + d.TenancyID + "/bond-refund")
          .Attr("data-confirm", T(ctx, "ll.bond.confirm_refund"))
          .Markup(">");
      CSRFField(h, ctx);
      h.Markup("<section class=\"")
          .Markup(kRefundSection)
          .Markup(
              "\"><h2 class=\"text-base font-semibold\">Bond Details</h2>"
              "<dl class=\"grid grid-cols-1 sm:grid-cols-3 gap-4 text-sm\">");
      h.Markup("<div><dt class=\"text-gray-700\">Bond number</dt><dd class=\"font-medium\">").Text(d.BondNumber);
      h.Markup("</dd></div><div><dt class=\"text-gray-700\">Bond amount</dt><dd class=\"font-medium\">");
      h.Text(model::FormatMoneyCents(d.BondAmountCents))
          .Markup(
              "</dd></div><div><dt class=\"text-gray-700\">Property</dt><dd "
              "class=\"font-medium\">");
      h.Text(d.PropertyAddress).Markup("</dd></div></dl></section>");

      h.Markup("<section class=\"").Markup(kRefundSection).Markup("\"><h2 class=\"text-base font-semibold\">");
      h.Text(T(ctx, "ll.bond.refund_split")).Markup("</h2><p class=\"text-sm text-gray-700\">");
      h.Text(T(ctx, "ll.bond.refund_split_note")).Markup("</p><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
      // The split starts with the whole bond going to the tenant and nothing to the landlord, so
      // the two amounts add up to the bond before any edit. For 200000 cents the fields hold
      // "2000.00" and "0.00". dollars2 is used here because the field needs a plain number.
      input(h, "tenant_amount", T(ctx, "ll.bond.tenant_refund"), dollars2(d.BondAmountCents),
            "type=\"text\" inputmode=\"decimal\" required", d.TenantFullName + " (" + d.TenantEmail + ")");
      input(h, "landlord_amount", T(ctx, "ll.bond.landlord_claim"), "0.00",
            "type=\"text\" inputmode=\"decimal\" required", T(ctx, "ll.bond.landlord_claim_desc"));
      h.Markup("</div></section>");

      h.Markup("<section class=\"").Markup(kRefundSection).Markup("\"><h2 class=\"text-base font-semibold\">");
      h.Text(T(ctx, "ll.bond.your_bank_account")).Markup("</h2><p class=\"text-sm text-gray-700\">");
      h.Text(T(ctx, "ll.bond.bank_account_note")).Markup("</p><div class=\"grid grid-cols-4 gap-3\">");
      // The account is kept as four strings and never as numbers, because leading zeros count:
      // "0123456" would otherwise lose its first digit. Here maxlength limits the length, while
      // inputmode merely suggests a number keypad and does not stop letters. Unlike the amounts,
      // these fields are not marked required.
      input(h, "bank_number", T(ctx, "ll.bond.bank_label"), d.BankNumber,
            "type=\"text\" inputmode=\"numeric\" maxlength=\"2\" placeholder=\"12\"");
      input(h, "branch_number", T(ctx, "ll.bond.branch_label"), d.BranchNumber,
            "type=\"text\" inputmode=\"numeric\" maxlength=\"4\" placeholder=\"3456\"");
      input(h, "account_number", T(ctx, "ll.bond.account_label"), d.AccountNumber,
            "type=\"text\" inputmode=\"numeric\" maxlength=\"7\" placeholder=\"0123456\"");
      input(h, "account_suffix", T(ctx, "ll.bond.suffix_label"), d.AccountSuffix,
            "type=\"text\" inputmode=\"numeric\" maxlength=\"3\" placeholder=\"00\"");
      h.Markup(
          "</div></section><div class=\"flex flex-wrap items-center justify-between gap-4\"><p class=\"text-sm "
          "text-gray-700\">");
      h.Text(T(ctx, "ll.bond.tenant_confirm_note"))
          .Markup("</p><button type=\"submit\" class=\"")
          .Markup(kBtn)
          .Markup("\">");
      h.Text(T(ctx, "ll.bond.submit_refund")).Markup("</button></div></form>");
    }
    h.Markup("</div>");
  });
}

// Maps a claim status to badge colours: green for settled, red for disputed, amber for waiting.
// The last line covers "draft" and also any status not listed, so a new status shows in grey until
// it gets a case here.
std::string bondStatusBadgeClass(std::string_view status) {
  if (status == "agreed" || status == "lodged") return "bg-green-100 text-green-800";
  if (status == "disputed") return "bg-red-100 text-red-800";
  if (status == "proposed" || status == "lodging") return "bg-amber-100 text-amber-800";
  return "bg-gray-100 text-gray-700";
}

// Draws the claim from top to bottom: status badge, dispute notice, totals, deductions and an
// action card. Status picks the notice and the card, while Editable on its own controls adding and
// removing lines. The two are not checked against each other here, so the caller must set them to
// agree.
void BondClaimPage(Html& h, const http::RequestContext& ctx, const BondClaimData& d) {
  const std::string base = "/app/tenancies/" + d.TenancyID + "/bond-claim";
  // Writes a complete form whose action is the claim's address plus path, with the CSRF field in
  // front of the body, so no form on this page can miss it. It writes to the h of BondClaimPage,
  // not to the h given to the inner lambdas; the output lands in the right place as long as App
  // passes its body the same object.
  auto postForm = [&](std::string_view path, const Component& body, std::string_view cls = "") {
    h.Markup("<form method=\"post\"").Attr("action", base + std::string(path));
    if (!cls.empty()) h.Attr("class", cls);
    h.Markup(">");
    CSRFField(h, ctx);
    h.Render(body).Markup("</form>");
  };
  App(h, ctx, {.title = T(ctx, "ll.bondclaim.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"max-w-3xl mx-auto p-6 space-y-6\"><a class=\"text-sm text-gray-700 underline\"")
        .Attr("href", "/app/tenancies/" + d.TenancyID)
        .Markup(">\u2190 ")
        .Text(T(ctx, "ll.bondclaim.back"))
        .Markup("</a>");
    PageHeader(h, T(ctx, "ll.bondclaim.title"), [&](Html& h) {
      // The badge class is written as markup inside an attribute. That works because
      // bondStatusBadgeClass returns one of a few fixed strings and never the status text itself.
      h.Markup("<span class=\"px-2.5 py-0.5 rounded-full text-xs font-semibold ")
          .Markup(bondStatusBadgeClass(d.Status));
      // The status is part of the translation key: "proposed" looks up
      // "ll.bondclaim.status.proposed". A new status therefore needs a translation as well as a
      // badge colour.
      h.Markup("\">").Text(T(ctx, "ll.bondclaim.status." + d.Status)).Markup("</span>");
    });
    h.Markup("<p class=\"text-sm text-gray-700\">").Text(d.PropertyAddress + " \u00B7 " + d.TenantName).Markup("</p>");
    // A disputed claim gets two ways forward: the revise button in this notice and the propose
    // form in the action card further down. The tenant's note is optional and is left out when
    // empty.
    if (d.Status == "disputed") {
      h.Markup(
           "<div role=\"alert\" class=\"rounded-lg border border-red-200 bg-red-50 p-4 text-sm text-red-900 space-y-2\"><p "
           "class=\"font-medium\">")
          .Text(T(ctx, "ll.bondclaim.disputed_head"))
          .Markup("</p>");
      if (!d.TenantNote.empty()) h.Markup("<p>").Text(d.TenantNote).Markup("</p>");
      postForm("/revise", [&](Html& h) {
        h.Markup(
             "<button type=\"submit\" class=\"rounded-md border border-red-300 bg-white px-3 py-1.5 text-sm font-medium "
             "text-red-800\">")
            .Text(T(ctx, "ll.bondclaim.revise"))
            .Markup("</button>");
      });
      h.Markup("</div>");
    }
    // Summary.
    h.Markup("<section class=\"")
        .Markup(kRefundSection)
        .Markup(
            "\"><table class=\"w-full text-sm\"><tbody><tr><th scope=\"row\" "
            "class=\"py-1 text-left font-normal text-gray-700\">");
    // The three totals are shown as the caller computed them; nothing is added up here. They
    // should describe the same lines as the list below, for example a bond of 200000 cents and
    // deductions of 35000 with a refund of 165000.
    h.Text(T(ctx, "ll.bondclaim.bond_total"))
        .Markup("</th><td class=\"py-1 text-right\">")
        .Text(centsToNZD(d.BondTotalCents));
    h.Markup("</td></tr><tr><th scope=\"row\" class=\"py-1 text-left font-normal text-gray-700\">");
    h.Text(T(ctx, "ll.bondclaim.deductions_total")).Markup("</th><td class=\"py-1 text-right\">");
    h.Text(centsToNZD(d.TotalDeductionCents))
        .Markup(
            "</td></tr><tr class=\"border-t border-gray-200 font-semibold\"><th "
            "scope=\"row\" class=\"py-1 text-left\">");
    h.Text(T(ctx, "ll.bondclaim.refund_to_tenant")).Markup("</th><td class=\"py-1 text-right\" id=\"tenant-refund\">");
    h.Text(centsToNZD(d.TenantRefundCents)).Markup("</td></tr></tbody></table>");
    // OverDeducted is also the caller's finding and is not derived from the totals above. It adds
    // a warning and does not hide any button on the page.
    if (d.OverDeducted)
      h.Markup("<p class=\"text-xs text-red-700\">").Text(T(ctx, "ll.bondclaim.over_deducted")).Markup("</p>");
    h.Markup("</section>");
    // Deductions.
    h.Markup("<section class=\"").Markup(kRefundSection).Markup("\"><h2 class=\"text-base font-semibold\">");
    h.Text(T(ctx, "ll.bondclaim.deductions")).Markup("</h2>");
    if (d.Deductions.empty()) {
      h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "ll.bondclaim.no_deductions")).Markup("</p>");
    } else {
      h.Markup("<ul class=\"divide-y divide-gray-100\">");
      for (const auto& l : d.Deductions) {
        h.Markup("<li class=\"flex items-center justify-between gap-3 py-2 text-sm\"><span>").Text(l.Reason);
        h.Markup("</span><span class=\"flex items-center gap-3\"><span>")
            .Text(centsToNZD(l.AmountCents))
            .Markup("</span>");
        // Each line has a small form of its own, because removal is a POST and needs the CSRF
        // field. For a line with the id 7 the path ends in "/deduction/7/delete". The forms stand
        // beside each other in the list, as HTML does not allow one form inside another.
        if (d.Editable)
          postForm("/deduction/" + l.ID + "/delete", [&](Html& h) {
            // The visible caption is just a multiplication sign, so the label for screen readers
            // spells out the action. Adding the reason tells the buttons apart when there are
            // several lines.
            h.Markup("<button type=\"submit\" class=\"text-red-700\"")
                .Attr("aria-label", T(ctx, "ll.bondclaim.remove") + " " + l.Reason);
            h.Markup(">\u00D7</button>");
          });
        h.Markup("</span></li>");
      }
      h.Markup("</ul>");
    }
    // The add form comes after the list, outside every delete form, and is shown for an empty list
    // too, so that the first line can be entered.
    if (d.Editable)
      postForm(
          "/deduction",
          [&](Html& h) {
            h.Markup("<div class=\"flex-1\"><label for=\"reason\" class=\"block text-sm font-medium text-gray-800\">")
                .Text(T(ctx, "ll.bondclaim.f_reason"))
                .Markup(
                    "</label><input id=\"reason\" name=\"reason\" required maxlength=\"200\" class=\"mt-1 block w-full "
                    "rounded-md border border-gray-300 px-3 py-2 text-sm\"")
                .Attr("placeholder", T(ctx, "ll.bondclaim.f_reason_ph"))
                .Markup("></div><div><label for=\"amount\" class=\"block text-sm font-medium text-gray-800\">")
                .Text(T(ctx, "ll.bondclaim.f_amount"))
                .Markup(
                    "</label><input id=\"amount\" name=\"amount\" required inputmode=\"decimal\" placeholder=\"0.00\" "
                    "class=\"mt-1 block w-32 rounded-md border border-gray-300 px-3 py-2 text-sm\"></div>"
                    "<button type=\"submit\" class=\"")
                .Markup(kBtn)
                .Markup("\">")
                .Text(T(ctx, "ll.bondclaim.add_line"))
                .Markup("</button>");
          },
          "flex flex-wrap items-end gap-3");
    h.Markup("</section>");
    // The action card.
    if (d.Status == "draft" || d.Status == "disputed") {
      postForm(
          "/propose",
          [&](Html& h) {
            h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "ll.bondclaim.propose_note")).Markup("</p>");
            // A missing email address adds a warning but leaves the propose button in place, so
            // the claim can still move on to "proposed", where the page shows the tenant's link if
            // there is one.
            if (d.TenantEmail.empty())
              h.Markup("<p class=\"rounded-md bg-amber-50 p-3 text-sm text-amber-900\">")
                  .Text(T(ctx, "ll.bondclaim.no_email"))
                  .Markup("</p>");
            h.Markup("<button type=\"submit\" class=\"")
                .Markup(kBtn)
                .Markup("\">")
                .Text(T(ctx, "ll.bondclaim.propose"))
                .Markup("</button>");
          },
          std::string(kRefundSection));
    } else if (d.Status == "proposed") {
      h.Markup(
          "<section class=\"rounded-lg border border-amber-200 bg-amber-50 p-6 space-y-2 text-sm text-amber-900\"><p>");
      h.Text(T(ctx, "ll.bondclaim.awaiting")).Markup("</p>");
      // The link is shown as text to be copied and passed on by hand. The break-all class lets
      // this long string without spaces wrap inside the box.
      if (!d.ResponseLink.empty()) {
        h.Markup("<p>")
            .Text(T(ctx, "ll.bondclaim.tenant_link"))
            .Markup(
                "</p><p id=\"tenant-link\" class=\"font-mono "
                "break-all rounded bg-white p-2\">");
        h.Text(d.ResponseLink).Markup("</p>");
      }
      h.Markup("</section>");
    } else if (d.Status == "agreed" || d.Status == "lodging") {
      // Both statuses post to the same path; the hidden record_only field tells the handler which
      // of the two actions is meant.
      postForm(
          "/lodge",
          [&](Html& h) {
            h.Markup("<p>").Text(
                T(ctx, d.Status == "lodging" ? "ll.bondclaim.lodging_unknown" : "ll.bondclaim.agreed_note"));
            h.Markup("</p>");
            // The real lodging is offered just for "agreed" with ServiceCall set. "agreed" without
            // the service call and "lodging" in either case get the record-only button. A claim
            // stuck in "lodging" has an unknown outcome, so this page does not offer to send it
            // again.
            if (d.ServiceCall && d.Status == "agreed") {
              h.Markup("<button type=\"submit\" class=\"")
                  .Markup(kBtn)
                  .Markup("\">")
                  .Text(T(ctx, "ll.bondclaim.lodge"));
              h.Markup("</button>");
            } else {
              h.Markup("<input type=\"hidden\" name=\"record_only\" value=\"1\"><button type=\"submit\" class=\"")
                  .Markup(kBtn);
              h.Markup("\">").Text(T(ctx, "ll.bondclaim.record_lodged")).Markup("</button>");
            }
          },
          "rounded-lg border border-green-200 bg-green-50 p-6 space-y-3 text-sm text-green-900");
    } else if (d.Status == "lodged") {
      h.Markup("<section class=\"rounded-lg border border-green-200 bg-green-50 p-6 text-sm text-green-900\"><p>");
      h.Text(T(ctx, "ll.bondclaim.lodged_note")).Markup("</p>");
      // The submission id is left out when empty, as for a claim that was only recorded as lodged
      // and never got one.
      if (!d.MBIESubmissionID.empty())
        h.Markup("<p>").Text(T(ctx, "ll.bondclaim.submission_id") + " " + d.MBIESubmissionID).Markup("</p>");
      h.Markup("</section>");
    }
    h.Markup("</div>");
  });
}

// The page behind the tenant's link. It shows either the outcome or the proposal with the answer
// form, and the layout is the applicant one and not the landlord's App shell.
void BondRefundTenantPage(Html& h, const http::RequestContext& ctx, const BondRefundTenantData& d) {
  ApplicantBase(h, ctx, T(ctx, "bondrt.title"), [&](Html& h) {
    // An empty address means that there is no portal page to return to, and the link is then left
    // out.
    if (std::string back = tenantPortalURL(ctx); !back.empty())
      h.Markup("<p class=\"max-w-lg mx-auto mt-6 px-4\"><a")
          .Attr("href", back)
          .Markup(" class=\"text-sm text-gray-600 hover:text-gray-900\">")
          .Text(T(ctx, "mytenancy.back_to_tenancy"))
          .Markup("</a></p>");
    h.Markup(
        "<main class=\"max-w-lg mx-auto my-12 px-4\"><div class=\"rounded-xl border border-gray-200 bg-white p-6 "
        "shadow-sm space-y-4\">");
    // Done covers the moment right after an answer, and the three statuses cover a later visit
    // through the same link. In both cases the form is gone, so an answer already given is not
    // asked for again.
    if (d.Done || d.Status == "agreed" || d.Status == "disputed" || d.Status == "lodged") {
      h.Markup(
          "<p aria-hidden=\"true\" class=\"text-3xl text-green-700\">\u2713</p><h1 class=\"text-xl font-semibold\">");
      h.Text(T(ctx, "bondrt.done_title")).Markup("</h1><p class=\"text-sm text-gray-700\">");
      // Only "disputed" selects the dispute wording; "agreed", "lodged" and a bare Done all use
      // the agreed text. A caller that sets Done after a dispute must therefore pass the new
      // status too.
      h.Text(T(ctx, d.Status == "disputed" ? "bondrt.done_disputed" : "bondrt.done_agreed")).Markup("</p>");
    } else {
      h.Markup("<h1 class=\"text-xl font-semibold\">")
          .Text(T(ctx, "bondrt.title"))
          .Markup(
              "</h1><p class=\"text-sm "
              "text-gray-700\">");
      h.Text(T(ctx, "bondrt.intro"))
          .Markup(" <span class=\"font-medium\">")
          .Text(d.LandlordName)
          .Markup("</span> \u00B7 ");
      h.Text(d.PropertyAddress).Markup("</p>");
      // Error works as a flag here: any non-empty value shows the same translated message, and its
      // own text does not appear on the page.
      if (!d.Error.empty())
        h.Markup("<p role=\"alert\" class=\"rounded-md bg-red-50 p-3 text-sm text-red-800\">")
            .Text(T(ctx, "bondrt.error"))
            .Markup("</p>");
      h.Markup("<table class=\"w-full text-sm\"><tbody><tr><th scope=\"row\" class=\"py-1 text-left font-normal\">");
      h.Text(T(ctx, "bondrt.bond_total"))
          .Markup("</th><td class=\"py-1 text-right\">")
          .Text(centsToNZD(d.BondTotalCents));
      h.Markup("</td></tr>");
      // The deductions stand between the bond total and the amount left for the tenant, so the
      // table reads as a subtraction. With no deductions only those two rows remain. The result is
      // the caller's figure and is not recomputed from the rows.
      for (const auto& l : d.Deductions) {
        h.Markup("<tr><th scope=\"row\" class=\"py-1 pl-4 text-left font-normal text-gray-700\">- ").Text(l.Reason);
        h.Markup("</th><td class=\"py-1 text-right text-gray-700\">")
            .Text(centsToNZD(l.AmountCents))
            .Markup("</td></tr>");
      }
      h.Markup("<tr class=\"border-t border-gray-200 font-semibold\"><th scope=\"row\" class=\"py-1 text-left\">");
      h.Text(T(ctx, "bondrt.to_you"))
          .Markup("</th><td class=\"py-1 text-right\">")
          .Text(centsToNZD(d.TenantRefundCents));
      // The token in the path is what ties the answer to its claim, as the form has no field with
      // a claim or tenancy id.
      h.Markup("</td></tr></tbody></table><form method=\"post\" class=\"space-y-3\"")
          .Attr("action", "/bond-refund/" + d.Token);
      h.Markup(">");
      CSRFField(h, ctx);
      h.Markup("<label for=\"note\" class=\"block text-sm font-medium\">").Text(T(ctx, "bondrt.note_label"));
      // The note is not marked required, so either answer can be sent without it. Both buttons
      // below are submit buttons named "action"; the browser posts the value of the one pressed,
      // "agree" or "dispute", along with the note.
      h.Markup(
           "</label><textarea id=\"note\" name=\"note\" rows=\"2\" class=\"block w-full rounded-md border border-gray-300 "
           "px-3 py-2 text-sm\"")
          .Attr("placeholder", T(ctx, "bondrt.note_ph"))
          .Markup(
              "></textarea><div class=\"flex gap-3\"><button type=\"submit\" name=\"action\" value=\"agree\" "
              "class=\"flex-1 rounded-md bg-green-700 px-4 py-2 text-sm font-medium text-white\">")
          .Text(T(ctx, "bondrt.agree"))
          .Markup(
              "</button><button type=\"submit\" name=\"action\" value=\"dispute\" class=\"flex-1 rounded-md border "
              "border-red-400 bg-white px-4 py-2 text-sm font-medium text-red-800\">")
          .Text(T(ctx, "bondrt.dispute"))
          .Markup("</button></div><p class=\"text-xs text-gray-700\">")
          .Text(T(ctx, "bondrt.privacy"))
          .Markup("</p></form>");
    }
    h.Markup("</div></main>");
  });
}

// Builds the mail body in an Html of its own, apart from any page, and returns the finished
// string. It contains no page layout; wording comes from the translations for ctx, and amounts are
// passed in cents.
std::string BondRefundProposalEmail(const http::RequestContext& ctx, std::string_view tenantName,
                                    std::string_view landlordName, std::string_view address, std::int64_t bondCents,
                                    std::int64_t deductionCents, std::string_view link) {
  // The refund never goes below zero. A bond of 200000 cents with deductions of 35000 leaves
  // 165000, while deductions of 120000 against a bond of 100000 give 0 and not a negative amount.
  const std::int64_t refund = bondCents - deductionCents > 0 ? bondCents - deductionCents : 0;
  Html h;
  h.Markup("<p>").Text(mailer::greeting(T(ctx, "bondrt.email.hi"), tenantName)).Markup("</p><p>");
  h.Text(Tf(ctx, "bondrt.email.intro", std::string(landlordName), std::string(address))).Markup("</p><p>");
  h.Text(T(ctx, "bondrt.email.bond"))
      .Markup(" <strong>")
      .Text(model::FormatMoneyCents(bondCents))
      .Markup("</strong><br>");
  // dollars2 returns no currency sign, so the dollar sign is written out in these two lines.
  h.Text(T(ctx, "bondrt.email.deductions")).Markup(" <strong>$").Text(dollars2(deductionCents)).Markup("</strong><br>");
  h.Text(T(ctx, "bondrt.email.toyou")).Markup(" <strong>$").Text(dollars2(refund)).Markup("</strong></p>");
  // Styled inline because the mail does not load the site's stylesheet, so the class names used on
  // the pages would have no effect here.
  h.Markup(
       "<p style=\"margin:24px 0\"><a style=\"background:#4f46e5;color:#ffffff;padding:12px 20px;border-radius:8px;"
       "text-decoration:none;font-weight:600\"")
      .Attr("href", link)
      .Markup(">")
      .Text(T(ctx, "bondrt.email.cta"))
      .Markup("</a></p>");
  return h.take();
}

}  // namespace html
