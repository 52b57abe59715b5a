// The applicant dashboard and contact pages, inside the signed-in applicant shell.
#include "templates/portals/applicant_home.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"
#include "templates/portals/apply_listing.h"
#include "templates/tenant_portal/tenancy.h"

namespace html {
namespace {

// Writes the dashboard and the contact page of a signed-in applicant, each as a body lambda that
// ApplicantApp places inside its frame. The dashboard stacks an optional offer form, an email
// warning, count cards, tenancy tiles and a starter list; the contact page shows a form or a
// thank-you notice. Links in the cards and tiles depend on routeExists: statCard then drops just
// its link, tile drops itself whole. Output follows call order, so an element opened by one call
// has to be closed by a later one. Fixed strings go through Markup, data and translations through
// Text or Attr.
void statCard(Html& h, const http::RequestContext& ctx, std::string_view titleKey, std::int64_t count,
              std::string_view href, std::string_view linkKey) {
  h.Markup(
      "<div class=\"bg-white rounded-lg border border-gray-200 p-5\"><div class=\"flex items-center "
      "justify-between\"><span class=\"text-sm text-gray-600\">");
  h.Text(T(ctx, titleKey))
      .Markup("</span><span class=\"text-2xl font-bold text-teal-700\">")
      .Text(std::to_string(count));
  h.Markup("</span></div>");
  // The count means something even without a page behind it, so an unrouted href removes the arrow
  // link and leaves title and number standing.
  if (routeExists(ctx, href))
    h.Markup("<a")
        .Attr("href", href)
        .Markup(
            " class=\"mt-3 inline-block text-sm font-medium text-teal-700 "
            "hover:text-teal-900 underline\">")
        .Text(T(ctx, linkKey))
        .Markup(" &rarr;</a>");
  h.Markup("</div>");
}

// A non-empty desc replaces the translated descKey text; with the default "" the key's text is
// shown.
void tile(Html& h, const http::RequestContext& ctx, std::string_view href, std::string_view emoji,
          std::string_view titleKey, std::string_view descKey, const std::string& desc = "") {
  // The whole tile is one anchor, so without a route nothing of it is left to show. Leaving before
  // the first Markup keeps the surrounding grid balanced.
  if (!routeExists(ctx, href)) return;
  h.Markup("<a")
      .Attr("href", href)
      .Markup(
          " class=\"flex items-center gap-4 bg-white rounded-lg border border-gray-200 p-5 "
          "hover:border-teal-400 hover:bg-teal-50\"><span class=\"text-2xl\" "
          "aria-hidden=\"true\">");
  h.Text(emoji).Markup("</span><span class=\"flex-1\"><span class=\"block font-semibold text-gray-900\">");
  h.Text(T(ctx, titleKey))
      .Markup("</span><span class=\"block text-sm text-gray-600\">")
      .Text(desc.empty() ? T(ctx, descKey) : desc);
  h.Markup("</span></span><span aria-hidden=\"true\" class=\"text-gray-500\">&rarr;</span></a>");
}

}  // namespace

// The lambdas capture by reference, so d and ctx must stay alive until ApplicantApp returns. Their
// own h parameter hides the outer one.
void ApplicantDashboardPageV2(Html& h, const http::RequestContext& ctx, const ApplicantDashboardData& d) {
  ApplicantApp(h, ctx, T(ctx, "nav.dashboard"), "dashboard", [&](Html& h) {
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-6\">");
    // Without a display name the heading falls back to the plain dashboard title instead of a
    // greeting that ends in a comma.
    if (d.DisplayName.empty()) h.Text(T(ctx, "nav.dashboard"));
    else h.Text(T(ctx, "dash.welcome")).Text(", ").Text(d.DisplayName);
    h.Markup("</h1>");
    // Offer is a borrowed pointer, and null means there is no listing to show, so it is
    // dereferenced only behind this test.
    if (d.Offer) ApplyListingOfferForm(h, ctx, *d.Offer, true);
    // EmailVerified defaults to false, so a caller that forgets to set it shows this warning to
    // everyone.
    if (!d.EmailVerified) {
      h.Markup(
          "<div class=\"mb-6 flex flex-wrap items-center justify-between gap-3 rounded-lg border border-amber-300 "
          "bg-amber-50 px-4 py-3 text-sm text-amber-900\"><span>");
      h.Text(T(ctx, "dash.verify_email_warning"))
          .Markup("</span><form method=\"POST\" action=\"/apply/resend-verify-email\">");
      // The token field has to sit between the form's opening and closing tags, or it is not sent
      // with the POST.
      CSRFField(h, ctx);
      h.Markup("<button type=\"submit\" class=\"text-sm font-medium underline text-amber-900 hover:text-amber-950\">");
      h.Text(T(ctx, "dash.resend_verification")).Markup("</button></form></div>");
    }
    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 lg:grid-cols-4 gap-4 mb-6\">");
    statCard(h, ctx, "dash.active_shares", d.ShareCount, "/apply/shares", "dash.manage_shares");
    statCard(h, ctx, "nav.applications", d.AppCount, "/apply/applications", "dash.view_applications");
    // Unlike the two cards before it, this one disappears completely when its page is not routed,
    // so the grid holds two or three cards.
    if (routeExists(ctx, "/apply/documents"))
      statCard(h, ctx, "docs.title", d.DocCount, "/apply/documents", "dash.manage_documents");
    h.Markup("</div>");
    // This outer test prevents an empty grid with a bottom margin. Each tile repeats its own
    // check, so one of the two can appear alone.
    if (routeExists(ctx, "/apply/my-tenancy") || routeExists(ctx, "/apply/maintenance")) {
      h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4 mb-6\">");
      // A tenancy still to start says when; the rent balance comes once it has.
      std::string starting;
      // The separator is chosen before the new text is appended, so two tenancies read "first
      // second" with one space and none in front. An empty list leaves the string empty, and tile
      // falls back to dash.my_tenancy_desc.
      for (const auto& [address, start] : d.Starting)
        starting += (starting.empty() ? "" : " ") + Tf(ctx, "dash.my_tenancy_starts", address, tenantDateText(start));
      tile(h, ctx, "/apply/my-tenancy", "\U0001F3E0", "dash.my_tenancy", "dash.my_tenancy_desc", starting);
      tile(h, ctx, "/apply/maintenance", "\U0001F527", "dash.report_maintenance", "dash.report_maintenance_desc");
      h.Markup("</div>");
    }
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5\"><h2 class=\"text-lg font-semibold text-gray-900 mb-4\">")
          .Text(T(ctx, "dash.getting_started"));
      h.Markup("</h2><ol class=\"space-y-4\">");
      // Each row pairs a title key, s[0], with a description key, s[1]. The number shown comes
      // from the row's position, so reordering rows renumbers the steps.
      const std::string_view steps[][2] = {{"dash.step_profile", "dash.step_profile_desc"},
                                           {"dash.step_documents", "dash.step_documents_desc"},
                                           {"dash.step_share", "dash.step_share_desc"}};
      int n = 0;
      for (const auto& s : steps) {
        h.Markup(
            "<li class=\"flex gap-3\"><span class=\"flex h-7 w-7 flex-shrink-0 items-center justify-center rounded-full "
            "bg-teal-700 text-sm font-bold text-white\">");
        h.Text(std::to_string(++n))
            .Markup("</span><span><span class=\"block font-medium text-gray-900\">")
            .Text(T(ctx, s[0]));
        h.Markup("</span><span class=\"block text-sm text-gray-600\">")
            .Text(T(ctx, s[1]))
            .Markup("</span></span></li>");
      }
      h.Markup("</ol></div>");
    });
  });
}

// The empty active key matches no section group, so the frame lights no navigation link and draws
// no tab band here.
void ApplicantContactPage(Html& h, const http::RequestContext& ctx, const ApplicantContactArgs& a) {
  ApplicantApp(h, ctx, T(ctx, "footer.contact"), "", [&](Html& h) {
    h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-6\">").Text(T(ctx, "contact.title")).Markup("</h1>");
    if (a.status == "sent") {
      h.Markup(
          "<div role=\"status\" class=\"rounded-lg border border-green-200 bg-green-50 px-4 py-3 text-sm text-green-900\">");
      h.Text(T(ctx, "contact.thank_you")).Markup(" <strong>").Text(a.email).Markup("</strong> ");
      h.Text(T(ctx, "contact.as_soon_as")).Markup("</div>");
      // This leaves the body lambda only: ApplicantApp still writes the closing main tag and
      // footer. The form is skipped, so a sent message is not offered for sending again.
      return;
    }
    // The status is printed as it stands, without a T lookup, so the caller has to pass finished
    // text in the visitor's language. The form follows below it.
    if (!a.status.empty())
      h.Markup(
           "<div role=\"alert\" class=\"mb-4 rounded-lg border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-800\">")
          .Text(a.status)
          .Markup("</div>");
    Card(h, [&](Html& h) {
      h.Markup("<div class=\"p-5 max-w-2xl\"><p class=\"text-sm text-gray-700 mb-4\">")
          .Text(T(ctx, "contact.reply_to"));
      // Email and name are shown as text and are not form fields, so the POST carries just the
      // token, subject and message.
      h.Markup(" <strong>").Text(a.email).Markup("</strong> (").Text(a.name).Markup(").</p>");
      h.Markup("<form method=\"POST\" action=\"/apply/contact\" class=\"space-y-4\">");
      CSRFField(h, ctx);
      h.Markup("<div><label for=\"subject\" class=\"block text-sm font-medium text-gray-700 mb-1\">")
          .Text(T(ctx, "contact.subject"));
      // The input tag stays open here so that Attr can add value and placeholder before the
      // closing bracket. The value puts back what was typed when the form is shown again after an
      // error.
      h.Markup(" *</label><input type=\"text\" id=\"subject\" name=\"subject\" required maxlength=\"200\"")
          .Attr("value", a.subject);
      h.Attr("placeholder", T(ctx, "contact.what_help"));
      h.Markup(" class=\"w-full px-3 py-2 border border-gray-300 rounded-lg text-sm\"></div>");
      h.Markup("<div><label for=\"message\" class=\"block text-sm font-medium text-gray-700 mb-1\">")
          .Text(T(ctx, "contact.message"));
      h.Markup(" *</label><textarea id=\"message\" name=\"message\" rows=\"5\" required maxlength=\"5000\"");
      h.Attr("placeholder", T(ctx, "contact.message_placeholder"));
      // A textarea has no value attribute, so the earlier message goes between its tags. It must
      // follow the bracket directly, because spaces there would appear in the box.
      h.Markup(" class=\"w-full px-3 py-2 border border-gray-300 rounded-lg text-sm\">")
          .Text(a.message)
          .Markup("</textarea></div>");
      h.Markup(
          "<button type=\"submit\" class=\"w-full py-2.5 px-4 bg-teal-700 text-white text-sm font-medium rounded-lg "
          "hover:bg-teal-800\">");
      h.Text(T(ctx, "contact.send_message")).Markup("</button></form></div>");
    });
  });
}

}  // namespace html
