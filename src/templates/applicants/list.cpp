/*
 * Writes the landlord's applicants page as one top-to-bottom stream: an invite form, a short
 * explanation, applications that came without a shared profile, then a grid of profile cards.
 * ApplicantViewListPage drives it, and the lambdas it hands to App, PageHeader and Card write the
 * nested parts into the Html they are given. Both kinds of card link to /app/applicants/ plus an
 * id, a share's or an application's. Throughout, Markup takes literals and colour classes, while
 * applicant data and translated words go through Text or Attr; keep that split when adding fields.
 */
#include "templates/applicants/list.h"

#include "templates/applicants/detail.h"

#include "http/url.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/portals/applicant_shares.h"
#include "templates/shell_parts.h"

namespace html {
namespace {

// Both colour arguments land inside class attributes through Markup, so pass class names fixed in
// code, not applicant data. The dot is hidden from screen readers, and the state in words travels
// in tip.
void chip(Html& h, std::string_view colours, std::string_view dot, std::string_view label, const std::string& tip) {
  h.Markup("<span class=\"inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs font-medium ")
      .Markup(colours)
      .Markup("\"")
      .Attr("title", tip)
      .Markup("><span aria-hidden=\"true\" class=\"h-1.5 w-1.5 rounded-full ")
      .Markup(dot)
      .Markup("\"></span>")
      .Text(label)
      .Markup("</span>");
}

// The whole card is a single link, so nothing added inside may be a link or button of its own;
// HTML does not allow nesting them.
void card(Html& h, const http::RequestContext& ctx, const applicants::ApplicantCard& c) {
  // The start tag stays open until the class literal closes it, so the href has to come before
  // that literal. Both variants begin with a space and end the tag; a new variant must do the
  // same.
  h.Markup("<a")
      .Attr("href", "/app/applicants/" + c.ShareID)
      .Markup(
          c.IsComplete
              ? " class=\"flex h-full flex-col rounded-lg border-2 border-green-500 bg-green-50 p-4 shadow-sm hover:border-green-700 hover:shadow-md\">"
              : " class=\"flex h-full flex-col rounded-lg border border-gray-200 bg-white p-4 shadow-sm hover:border-indigo-500 hover:shadow-md\">");
  h.Markup("<div class=\"flex flex-wrap items-center gap-2\"><h2 class=\"text-sm font-semibold text-gray-900\">")
      .Text(c.FullName)
      .Markup("</h2>");
  if (c.HasVerifiedIncome)
    h.Markup(
         "<span class=\"inline-flex items-center gap-1 rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">"
         "<span aria-hidden=\"true\">&#10003;</span>")
        .Text(T(ctx, "view.bank_verified_label"))
        .Markup("</span>");
  // There is no separate flag: an empty RealMeVerifiedAt means the identity badge is left out.
  if (!c.RealMeVerifiedAt.empty()) VerifiedIdentityBadge(h, ctx, c.RealMeVerifiedAt);
  h.Markup("</div>");
  if (!c.Email.empty()) h.Markup("<p class=\"text-sm text-gray-600 break-all\">").Text(c.Email).Markup("</p>");
  if (!c.PropertyAddress.empty())
    h.Markup("<p class=\"text-sm text-indigo-700\">").Text(c.PropertyAddress).Markup("</p>");
  // employmentSummary can fall through to the bare status label, so the result is tested and an
  // empty one leaves no blank paragraph.
  if (auto emp = employmentSummary(ctx, c); !emp.empty())
    h.Markup("<p class=\"text-sm text-gray-700\">").Text(emp).Markup("</p>");
  if (!c.Viewed)
    h.Markup(
         "<p class=\"mt-1\"><span class=\"rounded-full bg-blue-100 px-2 py-0.5 text-xs font-medium text-blue-800\">")
        .Text(T(ctx, "misc.new"))
        .Markup("</span></p>");
  h.Markup("<div class=\"mt-3 flex flex-wrap gap-1\">");
  // The last argument decides how a gap looks: ID, address and landlord reference turn red when
  // missing, while the personal reference turns grey as optional.
  checklistDot(h, ctx, c.HasIDDoc, T(ctx, "view.badge_id"), true);
  // The address check needs two full years: 23 months shows red, 24 shows green.
  checklistDot(h, ctx, c.AddressHistoryMonths >= 24, T(ctx, "view.badge_address"), true);
  // Either a proof document or verified income makes this green. With neither, AnnualIncomeCents
  // of 6500000 (65,000.00) gives amber as self-reported, and 0 gives red.
  checklistDotTriState(h, ctx, c.HasProofOfIncome || c.HasVerifiedIncome, c.AnnualIncomeCents > 0,
                       T(ctx, "view.badge_income"));
  checklistDot(h, ctx, c.HasLandlordRef, T(ctx, "view.badge_reference"), true);
  checklistDot(h, ctx, c.HasPersonalRef, T(ctx, "view.badge_personal"), false);
  // The automatic top margin pushes this footer to the bottom of the flex column, so footers line
  // up across a grid row of stretched cards. A share of type "internal" reads as added; every
  // other type reads as shared.
  h.Markup(
       "</div><div class=\"mt-auto pt-3\"><p class=\"flex flex-wrap gap-x-3 border-t border-gray-200 pt-2 text-xs text-gray-600\"><span>")
      .Text(T(ctx, c.ShareType == "internal" ? "view.added" : "view.shared") + " " + c.SharedDate)
      .Markup("</span>");
  // A count of zero or less writes nothing, so the footer shows just the date when there are no
  // addresses, documents or references. The calls must stay before the closing paragraph tag
  // below.
  auto count = [&](long n, std::string_view one, std::string_view many) {
    if (n >= 1) h.Markup("<span>").Text(i18nPluralCount(ctx, n, one, many)).Markup("</span>");
  };
  count(c.HistoryCount, "view.address_count", "view.addresses_count");
  count(c.DocCount, "view.doc_count", "view.docs_count");
  count(c.RefCount, "view.ref_count", "view.refs_count");
  h.Markup("</p></div></a>");
}

// An application without a shared profile: who, for what, its status and when; to its own page.
void applicationCard(Html& h, const http::RequestContext& ctx, const applicants::ApplicationCard& a) {
  // The application's id stands where card puts the share id. The name is an h3 because these
  // cards sit under the section's own h2.
  h.Markup(
       "<a class=\"flex h-full flex-col rounded-lg border border-gray-200 bg-white p-4 shadow-sm hover:border-indigo-500 hover:shadow-md\" data-unshared-application")
      .Attr("href", "/app/applicants/" + a.ApplicationID)
      .Markup("><div class=\"flex flex-wrap items-center gap-2\"><h3 class=\"text-sm font-semibold text-gray-900\">")
      .Text(a.FullName)
      .Markup("</h3><span class=\"rounded-full px-2 py-0.5 text-xs font-medium ")
      .Markup(appStatusColor(a.Status))
      .Markup("\">")
      .Text(appStatusLabelI18n(ctx, a.Status))
      .Markup("</span></div>");
  if (!a.Email.empty()) h.Markup("<p class=\"text-sm text-gray-600 break-all\">").Text(a.Email).Markup("</p>");
  // An empty address means the application is not tied to a property, and the line says so; card
  // drops the line in that case.
  h.Markup("<p class=\"text-sm text-indigo-700\">")
      .Text(a.PropertyAddress.empty() ? T(ctx, "view.general_application") : a.PropertyAddress)
      .Markup("</p>");
  // The clamp shortens long notes to two lines by styling alone; the full text is still sent in
  // the page.
  if (!a.Notes.empty()) h.Markup("<p class=\"mt-1 line-clamp-2 text-sm text-gray-800\">").Text(a.Notes).Markup("</p>");
  h.Markup("<p class=\"mt-auto border-t border-gray-200 pt-2 text-xs text-gray-600\">")
      .Text(T(ctx, "view.submitted") + " " + a.CreatedAt)
      .Markup("</p></a>");
}

}  // namespace

// done is tested first, so required matters just for a missing item: done gives green whatever
// required says, missing and required gives red, missing and optional gives grey.
void checklistDot(Html& h, const http::RequestContext& ctx, bool done, std::string_view label, bool required) {
  // Copied into a string because a string_view cannot be joined with + to build the tooltip.
  const std::string l(label);
  if (done)
    return chip(h, "bg-green-100 text-green-800", "bg-green-600", label, l + ": " + T(ctx, "view.badge_verified"));
  if (required) return chip(h, "bg-red-100 text-red-800", "bg-red-600", label, l + ": " + T(ctx, "view.badge_missing"));
  chip(h, "bg-gray-100 text-gray-700", "bg-gray-500", label, l + ": " + T(ctx, "view.badge_optional"));
}

// verified outranks selfReported, so an applicant with both shows green. Unlike checklistDot there
// is no grey outcome: with both false the chip is red.
void checklistDotTriState(Html& h, const http::RequestContext& ctx, bool verified, bool selfReported,
                          std::string_view label) {
  const std::string l(label);
  if (verified)
    return chip(h, "bg-green-100 text-green-800", "bg-green-600", label, l + ": " + T(ctx, "view.badge_verified"));
  if (selfReported)
    return chip(h, "bg-amber-100 text-amber-900", "bg-amber-500", label, l + ": " + T(ctx, "view.badge_self_reported"));
  chip(h, "bg-red-100 text-red-800", "bg-red-600", label, l + ": " + T(ctx, "view.badge_missing"));
}

// Takes the most specific text available: title with employer, then either one alone, then the
// status label. A JobTitle of "Nurse" with no employer gives "Nurse", and the status is not
// consulted.
std::string employmentSummary(const http::RequestContext& ctx, const applicants::ApplicantCard& c) {
  if (!c.JobTitle.empty() && !c.EmployerName.empty()) return c.JobTitle + " at " + c.EmployerName;
  if (!c.JobTitle.empty()) return c.JobTitle;
  if (!c.EmployerName.empty()) return c.EmployerName;
  return employmentLabelI18n(ctx, c.EmploymentStatus);
}

// refused is null on an ordinary view; when set, it reopens the invite form with its message and
// the entered values. An empty next means no further page. The lambdas capture these arguments by
// reference, so they must run before this function returns.
void ApplicantViewListPage(Html& h, const http::RequestContext& ctx,
                           const std::vector<applicants::ApplicantCard>& cards, std::string_view next,
                           std::string_view flash, const ApplicantInviteRefusal* refused,
                           const std::vector<applicants::ApplicationCard>& unshared) {
  App(h, ctx, AppArgs{T(ctx, "ll.nav.applicants"), "applicants", std::string(flash)}, [&](Html& h) {
    PageHeader(h, T(ctx, "ll.nav.applicants"), [&](Html& h) {
      HelpVideoButton(h, ctx, "applicants");
      h.Markup(
           "<button type=\"button\" data-open-invite class=\"rounded-md bg-indigo-600 px-3 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "view.add_prospective"))
          .Markup("</button>");
    });
    h.Markup("<div class=\"space-y-4 p-4\">");
    Card(h, [&](Html& h) {
      // The form is folded away by default and starts open after a refusal, so the error is
      // visible without a click.
      h.Markup("<details id=\"invite-details\" class=\"p-4\"")
          .Markup(refused ? " open" : "")
          .Markup("><summary class=\"cursor-pointer text-sm font-medium text-indigo-700 hover:underline\">")
          .Text(T(ctx, "view.invite_prospective"))
          .Markup("</summary><hr class=\"my-3 border-gray-200\">");
      if (refused)
        h.Markup("<p role=\"alert\" data-field-error class=\"mb-3 text-sm font-medium text-red-700\">")
            .Text(refused->Message)
            .Markup("</p>");
      h.Markup("<form id=\"invite-form\" method=\"POST\" action=\"/app/applicants/invite\" class=\"space-y-3\">");
      // Has to stay inside the form, or its field would not be posted with the invite.
      CSRFField(h, ctx);
      // After a refusal the e-mail and name are filled in again, but the consent box is not, so it
      // must be ticked anew for each attempt. The empty email-check-result block is a live region,
      // so text put there later is announced by screen readers.
      h.Markup(
           "<div class=\"grid grid-cols-1 gap-3 sm:grid-cols-2\"><div><label for=\"invite-email\" class=\"block text-sm font-medium text-gray-700\">")
          .Text(T(ctx, "label.email"))
          .Markup(
              "</label><input type=\"email\" id=\"invite-email\" name=\"email\" required class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"")
          .Attr("value", refused ? refused->Email : std::string())
          .Attr("placeholder", T(ctx, "ap.view.placeholder_email"))
          .Markup(
              "><div id=\"email-check-result\" class=\"mt-1\" aria-live=\"polite\"></div></div><div><label for=\"invite-name\" class=\"block text-sm font-medium text-gray-700\">")
          .Text(T(ctx, "label.full_name"))
          .Markup(
              "</label><input type=\"text\" id=\"invite-name\" name=\"full_name\" required maxlength=\"200\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"")
          .Attr("value", refused ? refused->Name : std::string())
          .Attr("placeholder", T(ctx, "ap.view.placeholder_name"))
          .Markup(
              "></div></div><label class=\"flex items-start gap-2 text-sm text-gray-700\"><input type=\"checkbox\" name=\"consent\" required class=\"mt-1\"><span>")
          .Text(T(ctx, "view.invite_confirm"))
          .Markup(
              "</span></label><button type=\"submit\" class=\"rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white hover:bg-indigo-700\">")
          .Text(T(ctx, "btn.send_invite"))
          .Markup("</button></form></details>");
    });
    h.Markup(
         "<div class=\"rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900\"><p class=\"font-medium\">")
        .Text(T(ctx, "credit.how_it_works"))
        .Markup("</p><ul class=\"mt-2 list-disc space-y-1 pl-5\">");
    for (auto k : {"view.invite_tenants", "view.invite_existing_notify", "view.invite_new", "view.invite_notified"})
      h.Markup("<li>").Text(T(ctx, k)).Markup("</li>");
    h.Markup("</ul></div>");
    // With no such applications the whole section goes, heading included. The list is written in
    // full; the link to more results follows the profile cards alone.
    if (!unshared.empty()) {
      h.Markup(
           "<section aria-labelledby=\"unshared-title\"><h2 id=\"unshared-title\" class=\"mb-2 text-sm font-semibold uppercase tracking-wide text-gray-700\">")
          .Text(T(ctx, "view.applications_unshared"))
          .Markup("</h2><div class=\"grid grid-cols-1 items-stretch gap-4 md:grid-cols-2 xl:grid-cols-3\">");
      for (const auto& a : unshared) applicationCard(h, ctx, a);
      h.Markup("</div></section>");
    }
    if (cards.empty()) {
      // The empty message needs both lists to be empty; with applications but no profiles, the
      // section above stands by itself.
      if (unshared.empty()) EmptyState(h, T(ctx, "view.no_applicants_yet"));
    } else {
      h.Markup("<div class=\"grid grid-cols-1 items-stretch gap-4 md:grid-cols-2 xl:grid-cols-3\">");
      for (const auto& c : cards) card(h, ctx, c);
      h.Markup("</div>");
      // next is escaped because it goes into a query string, where a character such as & would
      // otherwise cut the value short.
      if (!next.empty())
        h.Markup("<p class=\"text-center\"><a class=\"text-sm font-medium text-indigo-700 hover:underline\"")
            .Attr("href", "/app/applicants?after=" + http::QueryEscape(next))
            .Markup(">")
            .Text(T(ctx, "view.more_applicants"))
            .Markup("</a></p>");
    }
    // Carries translated texts as data attributes on a hidden element, where a browser script can
    // read them. Renaming an attribute or the id means changing its reader too.
    h.Markup("<div id=\"applicant-invite-i18n\" hidden")
        .Attr("data-already-title", T(ctx, "ll.applicants.already_on_tb_title"))
        .Attr("data-already-body", T(ctx, "ll.applicants.already_on_tb_body"))
        .Attr("data-invite-hint", T(ctx, "ll.applicants.invite_hint"))
        .Markup("></div>");
    // defer runs the script after the page is parsed, so the form and the texts above exist by
    // then. The final tag closes the spacing container opened after the page header.
    h.Markup("<script").Attr("src", staticURL("/static/applicant-invite.js")).Markup(" defer></script></div>");
  });
}

}  // namespace html
