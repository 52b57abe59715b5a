// The lodgement page and the lodge-bond wizard.
#include "templates/bond/bond.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/wizard_shell.h"

namespace html {
namespace {

// Ends without a slash; the path appended in lodgeForm starts with one.
constexpr std::string_view kTSSite = "https://www.tenancy.govt.nz";
constexpr std::string_view kSection = "bg-white rounded-lg shadow-sm border border-gray-200 p-6 space-y-4";
// Shared by value() and by the address block in lodgeForm, which writes its own dt. Both take the
// class list from here so that their captions look alike.
constexpr std::string_view kLabel = "block text-xs font-medium uppercase tracking-wide text-gray-600";

// Leaves a section and a dl open. The caller adds dt/dd pairs, normally through value(), and must
// then close both elements, either with sectionClose() or by hand as the tenant section of
// lodgeForm does.
void sectionOpen(Html& h, std::string_view heading) {
  h.Markup("<section class=\"").Markup(kSection).Markup("\"><h2 class=\"text-base font-semibold text-gray-900\">");
  h.Text(heading).Markup("</h2><dl class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
}
void sectionClose(Html& h) { h.Markup("</dl></section>"); }

// Writes one caption and value pair and belongs inside the dl opened by sectionOpen(). The label
// and v go through Text, but cls is written as markup inside the class attribute, so pass it a
// fixed class list and no data. An empty v still draws its caption, with nothing under it.
void value(Html& h, std::string_view label, std::string_view v, std::string_view cls = "text-sm text-gray-900") {
  h.Markup("<div><dt class=\"").Markup(kLabel).Markup("\">").Text(label).Markup("</dt><dd class=\"mt-1 ");
  h.Markup(cls).Markup("\">").Text(v).Markup("</dd></div>");
}

// The tone is compared with "green" alone; whatever else is passed gives the amber box, so a
// misspelt tone shows as a warning and not as a success. The body is rendered inside the box and
// writes its own markup.
void notice(Html& h, std::string_view tone, const Component& body) {
  h.Markup("<div class=\"rounded-lg border p-4 text-sm ");
  if (tone == "green") h.Markup("border-green-200 bg-green-50 text-green-900");
  else h.Markup("border-amber-200 bg-amber-50 text-amber-900");
  h.Markup("\">").Render(body).Markup("</div>");
}

// The LDG reference form: the reference Tenancy Services e-mails for a submitted lodgement.
void ldgForm(Html& h, const http::RequestContext& ctx, const BondLodgeData& d) {
  // The field is filled with the stored LodgementNumber, so a reference entered earlier can be
  // corrected by sending the form again. With nothing stored it is empty and the placeholder shows
  // through. BondLodgePage decides when this form appears.
  h.Markup("<form method=\"post\" class=\"mt-4 flex flex-wrap items-end gap-3\"")
      .Attr("action", "/app/tenancies/" + d.TenancyID + "/bond-ldg")
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<div><label for=\"ldg_number\" class=\"block text-sm font-medium text-gray-800\">")
      .Text(T(ctx, "ll.bond.ldg_label"))
      .Markup(
          "</label><input type=\"text\" id=\"ldg_number\" name=\"ldg_number\" required placeholder=\"LDG-00161068\"")
      .Attr("value", d.LodgementNumber)
      .Markup(
          " class=\"mt-1 block w-56 rounded-md border border-gray-300 px-3 py-2 text-sm\"></div>"
          "<button type=\"submit\" class=\"rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white "
          "hover:bg-indigo-700\">")
      .Text(T(ctx, "ll.bond.ldg_submit"))
      .Markup("</button></form><p class=\"mt-2 text-xs text-gray-700\">")
      .Text(T(ctx, "ll.bond.ldg_hint"))
      .Markup("</p>");
}

// Draws one radio button of the payment_method group. All options share that name, so the browser
// keeps one of them selected and posts its value. The value is a fixed word for the server and is
// not translated, while title and description are looked up by key.
void paymentOption(Html& h, const http::RequestContext& ctx, std::string_view value, std::string_view titleKey,
                   std::string_view descKey, bool checked, const Component& extra = {}) {
  h.Markup(
       "<div class=\"rounded-lg border border-gray-200 p-4 hover:bg-gray-50\"><label class=\"flex cursor-pointer "
       "items-start gap-3\"><input type=\"radio\" name=\"payment_method\" class=\"mt-1\"")
      .Attr("value", value)
      .Markup(checked ? " checked" : "")
      .Markup("><span><span class=\"block text-sm font-medium text-gray-900\">")
      .Text(T(ctx, titleKey))
      .Markup("</span><span class=\"block text-xs text-gray-700\">")
      .Text(T(ctx, descKey))
      .Markup("</span></span></label>");
  // The extra part comes after the closing label tag. Inside the label, a click on its text or
  // input would count as a click on the radio button, and its own label would be nested in
  // another. An option without extra passes an empty Component to Render.
  h.Render(extra);
  h.Markup("</div>");
}

// Writes one form around all the sections. Landlord, property, tenant and bond values are plain
// text and are not posted; apart from what CSRFField adds, the named fields are payment_method and
// dd_auth_id. Whoever handles the post has to load the rest again by the tenancy id in the action
// path.
void lodgeForm(Html& h, const http::RequestContext& ctx, const BondLodgeData& d) {
  // Email, phone and date of birth must all be present. This one flag drives both the notice in
  // the tenant section and the choice of button at the end, so a further required detail belongs
  // here and not in either place alone.
  const bool complete = !d.TenantEmail.empty() && !d.TenantPhone.empty() && !d.TenantDOB.empty();
  h.Markup("<form method=\"post\" class=\"space-y-6\"")
      .Attr("action", "/app/tenancies/" + d.TenancyID + "/bond-lodge")
      .Attr("data-confirm", T(ctx, "ll.bond.confirm_lodge"))
      .Markup(">");
  CSRFField(h, ctx);
  sectionOpen(h, T(ctx, "ll.bond.section_landlord"));
  value(h, T(ctx, "ll.bond.label_name"), d.OwnerName);
  value(h, T(ctx, "ll.bond.label_landlord_number"), d.LandlordNumber, "text-sm font-semibold text-indigo-700");
  value(h, T(ctx, "ll.bond.label_email"), d.OwnerEmail);
  sectionClose(h);

  sectionOpen(h, T(ctx, "ll.bond.section_property"));
  // Written by hand because value() puts its text out in one Text call and the address needs a
  // line break as markup between its two lines.
  h.Markup("<div><dt class=\"").Markup(kLabel).Markup("\">").Text(T(ctx, "ll.bond.label_address"));
  h.Markup("</dt><dd class=\"mt-1 text-sm text-gray-900\">").Text(d.PropertyAddressLine1).Markup("<br>");
  // Joins the second address line without stray separators when parts are missing. Suburb
  // "Kelburn", city "Wellington" and postcode "6012" give "Kelburn, Wellington 6012"; without the
  // city it is "Kelburn, 6012", and the suburb alone stays "Kelburn". The postcode must be added
  // before the suburb is put in front, since the comma depends on whether anything follows it.
  std::string place = d.PropertyCity;
  if (!d.PropertyPostcode.empty()) place += (place.empty() ? "" : " ") + d.PropertyPostcode;
  if (!d.PropertySuburb.empty()) place = d.PropertySuburb + (place.empty() ? "" : ", ") + place;
  h.Text(place).Markup("</dd></div>");
  // Bedrooms starts at 3 in BondLodgeData, so a caller that never sets it shows 3 here and not a
  // blank.
  value(h, T(ctx, "ll.bond.label_bedrooms"), std::to_string(d.Bedrooms));
  value(h, T(ctx, "ll.bond.label_weekly_rent"), centsToNZD(d.WeeklyRentCents));
  sectionClose(h);

  sectionOpen(h, T(ctx, "ll.bond.section_tenant"));
  value(h, T(ctx, "ll.bond.label_name"), d.TenantFullName);
  value(h, T(ctx, "ll.bond.label_email"), d.TenantEmail);
  value(h, T(ctx, "ll.bond.label_phone"), d.TenantPhone);
  // A missing date of birth drops its row, whereas a missing email or phone keeps its caption with
  // an empty value. The notice below covers all three cases.
  if (!d.TenantDOB.empty()) value(h, T(ctx, "ll.bond.label_dob"), d.TenantDOB);
  // Closes only the dl, in place of sectionClose(), because the notice is a div that belongs in
  // the section but not among the dt/dd pairs. The section itself is closed after the notice, on
  // both paths.
  h.Markup("</dl>");
  if (!complete)
    notice(h, "amber", [&](Html& h) {
      h.Markup("<strong>").Text(T(ctx, "ll.bond.missing_details")).Markup("</strong> ");
      h.Text(T(ctx, "ll.bond.missing_details_note")).Markup(" <a class=\"underline font-medium\"");
      // Carries the path of this lodgement page in the return parameter, so that the tenant's edit
      // page knows where the landlord came from.
      h.Attr("href", "/app/tenants/" + d.TenantID + "/edit?return=/app/tenancies/" + d.TenancyID + "/bond-lodge");
      h.Markup(">").Text(T(ctx, "ll.bond.update_tenant")).Markup("</a> ").Text(T(ctx, "ll.bond.before_lodging"));
    });
  h.Markup("</section>");

  sectionOpen(h, T(ctx, "ll.bond.section_bond"));
  value(h, T(ctx, "ll.bond.label_bond_amount"), centsToNZD(d.BondAmountCents), "text-2xl font-bold text-gray-900");
  value(h, T(ctx, "ll.bond.label_bond_type"), T(ctx, "ll.bond.general_bond"));
  value(h, T(ctx, "ll.bond.label_tenancy_start"), d.StartDate);
  sectionClose(h);

  h.Markup("<section class=\"")
      .Markup(kSection)
      .Markup(
          "\"><fieldset class=\"space-y-3\"><legend class=\"text-base "
          "font-semibold text-gray-900\">");
  h.Text(T(ctx, "ll.bond.payment_method")).Markup("</legend><p class=\"text-sm text-gray-700\">");
  h.Text(T(ctx, "ll.bond.payment_method_note")).Markup("</p>");
  // Direct Debit is preselected, so the group has a value from the start. The authority field sits
  // under this option but is an ordinary input of the form: it is posted with Direct Credit too,
  // and it is not marked required.
  paymentOption(h, ctx, "Direct Debit", "ll.bond.direct_debit", "ll.bond.direct_debit_desc", true, [&](Html& h) {
    h.Markup("<div class=\"mt-3 pl-7\"><label for=\"dd_auth_id\" class=\"block text-sm font-medium text-gray-800\">")
        .Text(T(ctx, "ll.bond.dd_auth_label"))
        .Markup(
            "</label><input type=\"text\" id=\"dd_auth_id\" name=\"dd_auth_id\" autocomplete=\"off\" class=\"mt-1 "
            "block w-64 rounded-md border border-gray-300 px-3 py-2 text-sm\" aria-describedby=\"dd_auth_hint\">"
            "<p id=\"dd_auth_hint\" class=\"mt-1 text-xs text-gray-700\">")
        .Text(T(ctx, "ll.bond.dd_auth_hint"))
        .Markup("</p></div>");
  });
  paymentOption(h, ctx, "Direct Credit", "ll.bond.direct_credit", "ll.bond.direct_credit_desc", false);
  // Closes the fieldset before the help text starts, so the details block is in the payment
  // section but not part of the radio group.
  h.Markup(
      "</fieldset><details class=\"rounded-lg border border-amber-200 bg-amber-50 p-4 text-sm text-amber-900\">"
      "<summary class=\"cursor-pointer font-medium\">");
  h.Text(T(ctx, "ll.bond.first_time")).Markup("</summary><div class=\"mt-2 space-y-2\">");
  for (const char* k : {"ll.bond.first_time_intro", "ll.bond.first_time_dd", "ll.bond.first_time_dc"})
    h.Markup("<p>").Text(T(ctx, k)).Markup("</p>");
  // The constant is a string_view, which does not join with a literal through +, hence the
  // conversion to std::string first.
  h.Markup("<p>More information: <a class=\"underline\" target=\"_blank\" rel=\"noopener\"")
      .Attr("href", std::string(kTSSite) + "/bonds/property-management-software/")
      .Markup(">")
      .Text(T(ctx, "ll.bond.first_time_link"))
      .Markup("</a> (Tenancy Services)</p></div></details></section>");

  h.Markup("<div class=\"flex flex-wrap items-center gap-4\">");
  // Both branches use the same caption. Only the complete one draws a submit button; the other
  // draws a disabled plain button and a sentence beside it that explains why.
  if (complete)
    h.Markup(
         "<button type=\"submit\" class=\"rounded-md bg-indigo-600 px-5 py-2.5 text-sm font-semibold text-white "
         "hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.bond.lodge_submit"))
        .Markup("</button>");
  else
    h.Markup(
         "<button type=\"button\" disabled class=\"rounded-md bg-gray-300 px-5 py-2.5 text-sm font-semibold "
         "text-gray-700\">")
        .Text(T(ctx, "ll.bond.lodge_submit"))
        .Markup("</button><span class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "ll.bond.complete_details_first"))
        .Markup("</span>");
  h.Markup("<a class=\"text-sm text-gray-700 underline\"").Attr("href", "/app/tenancies/" + d.TenancyID).Markup(">");
  h.Text(T(ctx, "ll.bond.cancel")).Markup("</a></div></form>");
}

}  // namespace

// Shows exactly one of five bodies, and the order of the tests matters. An existing lodgement
// comes first, so its reference stays visible even when the service is switched off or the
// landlord number is gone. The lodge form is reached only after service, bond amount and landlord
// number have all passed.
void BondLodgePage(Html& h, const http::RequestContext& ctx, const BondLodgeData& d) {
  App(h, ctx, {.title = T(ctx, "ll.bond.lodge_title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    h.Markup("<div class=\"max-w-3xl mx-auto p-6 space-y-6\">");
    PageHeader(h, T(ctx, "ll.bond.lodge_header"), [&](Html& h) {
      h.Markup("<a class=\"text-sm text-gray-700 underline\"").Attr("href", "/app/tenancies/" + d.TenancyID);
      h.Markup(">").Text(T(ctx, "ll.bond.back_to_tenancy")).Markup("</a>");
    });
    // A non-empty SubmissionStatus is enough, whatever it says. With "submitting" and BondLodged
    // still false, the page already shows this notice, so a reload during a submission does not
    // offer the lodge form a second time.
    if (d.BondLodged || !d.SubmissionStatus.empty()) {
      notice(h, "green", [&](Html& h) {
        h.Markup("<p><strong>").Text(T(ctx, "ll.bond.already_lodged")).Markup("</strong> ");
        if (!d.BondReference.empty()) h.Text("- " + Tf(ctx, "ll.bond.reference_label", d.BondReference));
        h.Markup("</p>");
        if (!d.LodgementNumber.empty())
          h.Markup("<p class=\"mt-1\">").Text(Tf(ctx, "ll.bond.ldg_saved_as", d.LodgementNumber)).Markup("</p>");
        // Kept for every status but "completed". That includes an empty status on a bond marked as
        // lodged, so its LDG reference can still be entered.
        if (d.SubmissionStatus != "completed") ldgForm(h, ctx, d);
      });
    } else if (!d.MBIEEnabled) {
      notice(h, "amber", [&](Html& h) {
        h.Markup("<strong>").Text(T(ctx, "ll.bond.api_not_connected")).Markup("</strong> ");
        h.Text(T(ctx, "ll.bond.api_not_connected_detail"));
      });
    } else if (d.BondAmountCents <= 0) {
      // Zero is the default of BondAmountCents, so a tenancy without a recorded bond ends here, as
      // does a negative amount.
      notice(h, "amber", [&](Html& h) { h.Text(T(ctx, "ll.bond.no_bond_amount")); });
    } else if (d.LandlordNumber.empty()) {
      notice(h, "amber", [&](Html& h) {
        h.Markup("<strong>").Text(T(ctx, "ll.bond.register_first")).Markup("</strong> ");
        h.Text(T(ctx, "ll.bond.register_detail"))
            .Markup(" <a class=\"underline font-medium\" href=\"/app/settings#bond\">");
        h.Text(T(ctx, "ll.bond.open_settings")).Markup("</a>");
      });
    } else {
      lodgeForm(h, ctx, d);
    }
    h.Markup("</div>");
  });
}

// ---- the lodge-bond wizard ----

namespace {

// The frame shared by the wizard's messages. The tenancy list does not use it, since
// WizardTenancyPicker draws that step.
void card(Html& h, const Component& body) {
  h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-6 shadow-sm space-y-3\">")
      .Render(body)
      .Markup("</div>");
}

void lodgeBondNotConfigured(Html& h, const http::RequestContext& ctx) {
  card(h, [&](Html& h) {
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "lodgebond.not_configured_title"));
    h.Markup("</h2><p class=\"text-sm text-gray-700\">").Text(T(ctx, "lodgebond.not_configured_body"));
    h.Markup(
         "</p><a href=\"/app/\" class=\"inline-block rounded-md bg-gray-100 px-4 py-2 text-sm font-medium "
         "text-gray-800 hover:bg-gray-200\">")
        .Text(T(ctx, "wizard.back_to_dashboard"))
        .Markup("</a>");
  });
}

// The button is a plain link and so a GET request, which is why this step has no form and no CSRF
// field.
void lodgeBondConnectStep(Html& h, const http::RequestContext& ctx) {
  card(h, [&](Html& h) {
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900\">").Text(T(ctx, "lodgebond.connect_title"));
    h.Markup("</h2><p class=\"text-sm text-gray-700\">").Text(T(ctx, "lodgebond.connect_body"));
    h.Markup("</p><ul class=\"list-disc pl-5 text-sm text-gray-700 space-y-1\">");
    for (const char* k :
         {"lodgebond.connect_point_realme", "lodgebond.connect_point_oneoff", "lodgebond.connect_point_reuse"})
      h.Markup("<li>").Text(T(ctx, k)).Markup("</li>");
    h.Markup(
         "</ul><a href=\"/api/bond/connect\" class=\"inline-block rounded-md bg-indigo-600 px-4 py-2 text-sm "
         "font-medium text-white hover:bg-indigo-700\">")
        .Text(T(ctx, "lodgebond.connect_button"))
        .Markup(" <span aria-hidden=\"true\">\u2192</span></a>");
  });
}

void lodgeBondAllDone(Html& h, const http::RequestContext& ctx) {
  card(h, [&](Html& h) {
    h.Markup(
         "<p aria-hidden=\"true\" class=\"text-2xl text-green-700\">\u2713</p><h2 class=\"text-lg font-semibold "
         "text-gray-900\">")
        .Text(T(ctx, "lodgebond.alldone_title"))
        .Markup("</h2><p class=\"text-sm text-gray-700\">")
        .Text(T(ctx, "lodgebond.alldone_body"))
        .Markup("</p><a href=\"/app/tenancies\" class=\"text-sm font-medium text-indigo-700 underline\">")
        .Text(T(ctx, "lodgebond.alldone_view_all"))
        .Markup("</a>");
  });
}

// Turns the candidates into picker rows of id, address and a detail line such as "Tenant Ana Lee ·
// Start 2025-02-01", where the two captions come from the translations. The order of the list is
// kept.
void lodgeBondPickStep(Html& h, const http::RequestContext& ctx, const std::vector<BondLodgeCandidate>& list) {
  std::vector<WizardPickRow> rows;
  rows.reserve(list.size());
  for (const auto& c : list)
    rows.push_back({c.TenancyID, c.PropertyAddress,
                    T(ctx, "lodgebond.pick_tenant") + " " + c.TenantName + " \u00B7 " + T(ctx, "lodgebond.pick_start") +
                        " " + c.StartDate});
  // The callback gets a row index and uses it on list, not on rows. This holds because the loop
  // above adds one row per candidate in the same order; filtering or sorting rows alone would put
  // the bond amounts beside the wrong tenancies.
  WizardTenancyPicker(h, ctx, "/lodge-bond/tenancy", "lodgebond.", rows, [&](Html& h, size_t i) {
    h.Markup("<span class=\"block text-sm font-semibold text-gray-900\">")
        .Text(centsToNZD(list[i].BondAmountCents))
        .Markup("</span><span class=\"block text-xs text-gray-700\">")
        .Text(T(ctx, "lodgebond.pick_bond"))
        .Markup("</span>");
  });
}

}  // namespace

// The body follows from the flags, while the step marker comes from CurrentStep, and nothing here
// compares them. The caller has to keep them in line: with Connected set and CurrentStep left at
// 1, the tenancy list would appear under the first step.
void LodgeBondWizardPage(Html& h, const http::RequestContext& ctx, const LodgeBondWizardData& d) {
  WizardShell(h, ctx, T(ctx, "lodgebond.title"), d.CurrentStep, 2,
              {T(ctx, "lodgebond.step1"), T(ctx, "lodgebond.step2")}, "/app/", [&](Html& h) {
                if (!d.FlashErr.empty())
                  h.Markup(
                       "<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm "
                       "text-red-800\">")
                      .Text(d.FlashErr)
                      .Markup("</div>");
                // Each test assumes that the earlier ones passed. AllDone, for example, has no
                // effect until the service is configured and connected, so a landlord who is not
                // connected sees the connect step even when no tenancy is left to lodge.
                if (!d.BondAPIConfig) lodgeBondNotConfigured(h, ctx);
                else if (!d.Connected) lodgeBondConnectStep(h, ctx);
                else if (d.AllDone) lodgeBondAllDone(h, ctx);
                else lodgeBondPickStep(h, ctx, d.Tenancies);
              });
}

}  // namespace html
