// The tenant's maintenance page and the landlord's notification mail.
#include "templates/tenant_portal/maintenance.h"

#include "mailer/wording.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Renders the tenant's maintenance request page and, separately, the mail that tells the landlord
// about a request. The page function picks one of three views from its arguments: success, no
// tenancy, or a card with the form, under an error box when there is a message. The form posts to
// /apply/maintenance and takes its starting values from the same arguments, so a caller can hand
// back the title and description already typed. The class string here dresses the selects, the
// title and the description, while the file input carries its own.
constexpr std::string_view kTenantMaintenanceInput =
    "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-teal-600 focus:outline-none";

// forID has to equal the id of the control written after the label, or clicking the label no
// longer focuses it. The required flag only draws the star, which screen readers skip; the control
// needs its own required attribute for the browser to enforce anything.
void tenantMaintenanceLabel(Html& h, const http::RequestContext& ctx, std::string_view forID, std::string_view key,
                            bool required) {
  h.Markup("<label class=\"block text-sm font-medium text-gray-800\"").Attr("for", forID).Markup(">").Text(T(ctx, key));
  if (required) h.Markup(" <span aria-hidden=\"true\">*</span>");
  h.Markup("</label>");
}

// Expects at least one tenancy, which the page checks before it calls this. The multipart encoding
// is needed for the photo: with the default encoding a browser would send just the file's name.
void form(Html& h, const http::RequestContext& ctx, const TenantPortalMaintenanceArgs& a) {
  h.Markup("<div class=\"p-5\"><p class=\"mb-4 text-sm text-gray-700\">")
      .Text(T(ctx, "maint.submit.intro"))
      .Markup("</p>");
  h.Markup("<form method=\"POST\" action=\"/apply/maintenance\" enctype=\"multipart/form-data\" class=\"space-y-4\">");
  CSRFField(h, ctx);
  // A single tenancy leaves nothing to choose, so its ID travels in a hidden field and the address
  // is plain text. From two on, a select posts the ID under the same name, so the receiver reads
  // tenancy_id either way.
  if (a.Tenancies.size() == 1) {
    h.Markup("<input type=\"hidden\" name=\"tenancy_id\"").Attr("value", a.Tenancies.front().TenancyID).Markup(">");
    h.Markup("<p class=\"text-sm text-gray-700\">").Text(T(ctx, "maint.submit.property")).Text(": ");
    h.Text(a.Tenancies.front().Address).Markup("</p>");
  } else {
    h.Markup("<div>");
    tenantMaintenanceLabel(h, ctx, "tenancy_id", "maint.submit.property", true);
    h.Markup("<select id=\"tenancy_id\" name=\"tenancy_id\" required")
        .Attr("class", kTenantMaintenanceInput)
        .Markup(">");
    for (const auto& t : a.Tenancies) {
      h.Markup("<option").Attr("value", t.TenancyID);
      // When no ID matches SelectedTenancyID, no option is marked and the browser starts on the
      // first one.
      if (t.TenancyID == a.SelectedTenancyID) h.Markup(" selected");
      h.Markup(">").Text(t.Address).Markup("</option>");
    }
    h.Markup("</select></div>");
  }
  h.Markup("<div>");
  tenantMaintenanceLabel(h, ctx, "priority", "maint.submit.priority", true);
  h.Markup("<select id=\"priority\" name=\"priority\"").Attr("class", kTenantMaintenanceInput).Markup(">");
  for (std::string_view p : {"low", "normal", "high", "urgent"}) {
    h.Markup("<option").Attr("value", p);
    // The arguments carry no priority, so each rendering starts on "normal", and the field has a
    // value without a required attribute.
    if (p == "normal") h.Markup(" selected");
    // The posted value is also the key's suffix: "high" looks up "maint.priority.high", so a new
    // priority needs a catalogue text as well.
    h.Markup(">").Text(T(ctx, "maint.priority." + std::string(p))).Markup("</option>");
  }
  h.Markup("</select></div><div>");
  tenantMaintenanceLabel(h, ctx, "title", "maint.submit.issue_title", true);
  h.Markup("<input type=\"text\" id=\"title\" name=\"title\" required maxlength=\"200\"").Attr("value", a.Title);
  h.Attr("placeholder", T(ctx, "maint.submit.issue_title_ph"))
      .Attr("class", kTenantMaintenanceInput)
      .Markup("></div><div>");
  tenantMaintenanceLabel(h, ctx, "description", "maint.submit.description", true);
  h.Markup("<textarea id=\"description\" name=\"description\" rows=\"5\" required maxlength=\"10000\"");
  // A textarea has no value attribute; its content is the text between the tags, so only the
  // description may be written there.
  h.Attr("placeholder", T(ctx, "maint.submit.description_ph"))
      .Attr("class", kTenantMaintenanceInput)
      .Markup(">")
      .Text(a.Description);
  h.Markup("</textarea></div><div>");
  // The one optional field. Browsers don't let a page prefill a file input, so after an error the
  // photo has to be chosen again.
  tenantMaintenanceLabel(h, ctx, "photo", "maint.submit.photo_label", false);
  h.Markup(
      "<input type=\"file\" id=\"photo\" name=\"photo\" accept=\"image/jpeg,image/png,image/webp,image/heic,image/heif\" "
      "capture=\"environment\" aria-describedby=\"photo-hint\" class=\"mt-1 block w-full text-sm\">");
  h.Markup("<p id=\"photo-hint\" class=\"mt-1 text-xs text-gray-600\">").Text(T(ctx, "maint.submit.photo_hint"));
  h.Markup(
      "</p></div><button type=\"submit\" class=\"w-full rounded-md bg-teal-700 px-4 py-2 text-sm font-semibold "
      "text-white hover:bg-teal-800\">");
  h.Text(T(ctx, "maint.submit.submit_btn")).Markup("</button></form></div>");
}

}  // namespace

// The order of the checks decides the view, and the first two return early, so the form is reached
// only with a tenancy to report for.
void TenantPortalMaintenancePage(Html& h, const http::RequestContext& ctx, const TenantPortalMaintenanceArgs& a) {
  ApplicantApp(h, ctx, T(ctx, "maint.submit.title"), "", [&](Html& h) {
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-6\">").Text(T(ctx, "maint.submit.title")).Markup("</h1>");
    // Tested before the tenancy list, so the success view also works when the caller leaves
    // Tenancies empty.
    if (a.Status == "submitted") {
      h.Markup("<div role=\"status\" class=\"rounded-lg border border-green-300 bg-green-50 p-4 text-green-900\"><p>");
      h.Text(T(ctx, "maint.submit.success")).Markup("</p>");
      if (a.PhotoRefused)
        h.Markup("<p class=\"mt-2 text-sm\" data-photo-refused>")
            .Text(T(ctx, "maint.submit.photo_refused"))
            .Markup("</p>");
      h.Markup(
          "</div><a href=\"/apply/dashboard\" class=\"mt-4 inline-block text-sm text-teal-700 underline\">&larr; ");
      h.Text(T(ctx, "nav.dashboard")).Markup("</a>");
      return;
    }
    if (a.Tenancies.empty()) {
      h.Markup(
          "<div class=\"rounded-lg border border-amber-300 bg-amber-50 p-4 text-amber-900\"><p class=\"font-semibold\">");
      h.Text(T(ctx, "maint.submit.no_tenancy_title")).Markup("</p><p class=\"mt-1 text-sm\">");
      h.Text(T(ctx, "maint.submit.no_tenancy_body")).Markup("</p></div>");
      return;
    }
    // Any other text is shown exactly as passed, without a catalogue lookup, so it must already be
    // in the reader's language.
    if (!a.Status.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
          .Text(a.Status)
          .Markup("</div>");
    Card(h, [&](Html& h) { form(h, ctx, a); });
  });
}

// Styles sit in the tags because the mail stands alone, without the stylesheet that gives the
// pages' class names their meaning.
void MaintenanceNotifyEmailHTML(Html& h, const http::RequestContext& ctx, const MaintenanceNotifyEmailData& d) {
  h.Markup(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;background:#f3f4f6;"
      "font-family:-apple-system,Segoe UI,Roboto,Helvetica,Arial,sans-serif\"><div style=\"max-width:600px;"
      "margin:24px auto;background:#fff;border:1px solid #e5e7eb;border-radius:12px;overflow:hidden\">"
      "<div style=\"background:#0d9488;color:#fff;font-weight:bold;padding:16px 24px\">");
  h.Text(T(ctx, "maintenance.notify.email.header")).Markup("</div><div style=\"padding:24px\"><p>");
  h.Text(mailer::greeting(T(ctx, "maint.tenant_notify.email.greeting"), d.OwnerName))
      .Markup("</p><table style=\"font-size:14px\">");
  // The key is translated but the value is not, so Priority has to arrive as display text: passing
  // "high" would print "high" in every language.
  auto row = [&](std::string_view key, std::string_view value) {
    h.Markup("<tr><td style=\"color:#6b7280;padding:2px 12px 2px 0\">").Text(T(ctx, key));
    h.Markup("</td><td style=\"color:#111827;font-weight:600\">").Text(value).Markup("</td></tr>");
  };
  row("maintenance.notify.email.property", d.PropertyAddress);
  row("maintenance.notify.email.from", d.TenantName);
  row("maintenance.notify.email.priority", d.Priority);
  // The pre-line style keeps the line breaks the tenant typed in the description, which HTML would
  // otherwise fold into spaces.
  h.Markup("</table><p style=\"font-weight:bold\">").Text(d.Title).Markup("</p><p style=\"white-space:pre-line\">");
  h.Text(d.Description).Markup("</p><p><a").URLAttr("href", d.ViewURL);
  h.Markup(
      " style=\"display:inline-block;background:#0d9488;color:#fff;padding:10px 18px;border-radius:8px;"
      "text-decoration:none;font-weight:bold\">");
  h.Text(T(ctx, "maintenance.notify.email.cta")).Markup("</a></p><p style=\"color:#9ca3af;font-size:12px\">");
  h.Text(T(ctx, "maintenance.notify.email.footer")).Markup("</p></div></div></body></html>");
}

}  // namespace html
