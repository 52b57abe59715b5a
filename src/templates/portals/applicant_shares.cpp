// The shares page, the share mails and the shared-profile pages.
#include "templates/portals/applicant_shares.h"

#include <cmath>

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_documents.h"
#include "templates/portals/applicant_layout.h"
#include "templates/portals/applicant_profile.h"

namespace html {
namespace {

// The look of the main buttons and button-like links. Some places append it to other classes
// inside an open class attribute, so they must end their own part with a space.
constexpr std::string_view kApplicantSharesBtn =
    "rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white hover:bg-teal-800";

// A form with one button, for actions that change something and so must be a POST and not a link.
// It can't be placed inside another form. action, label and confirm are escaped on output, so a
// translation with quotes does no harm to the markup.
void postButton(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view label,
                std::string_view cls, std::string_view confirm = {}) {
  h.Markup("<form method=\"POST\"").Attr("action", action);
  // Without a confirm text the attribute is left out altogether, as an empty one would still be
  // present for a script that looks for it.
  if (!confirm.empty()) h.Attr("data-confirm", confirm);
  h.Markup(">");
  CSRFField(h, ctx);
  h.Markup("<button type=\"submit\"").Attr("class", cls).Markup(">").Text(label).Markup("</button></form>");
}

// cls is written unescaped into the class attribute, so it takes only literals from this code; the
// text is escaped.
void badge(Html& h, std::string_view cls, std::string_view text) {
  h.Markup("<span class=\"rounded-full px-2 py-0.5 text-xs font-medium ")
      .Markup(cls)
      .Markup("\">")
      .Text(text)
      .Markup("</span>");
}

// One share with its state, link and actions. Revoked and Expired arrive already decided, and a
// share that is neither counts as live here: only a live one shows its link and the accept and
// revoke buttons.
void shareCard(Html& h, const http::RequestContext& ctx, const ApplicantShare& s, std::string_view appDomain) {
  // Revoked is tested first, so a share that is both revoked and past its date is shown in red as
  // revoked. The badge further down keeps the same order, and the two must agree.
  const char* tint = s.Revoked   ? "border-red-200 bg-red-50"
                     : s.Expired ? "border-amber-200 bg-amber-50"
                                 : "border-gray-200 bg-white";
  h.Markup("<div class=\"rounded-lg border p-4 mb-3 flex flex-col sm:flex-row sm:justify-between gap-3 ")
      .Markup(tint)
      .Markup("\"><div class=\"min-w-0\"><p class=\"flex flex-wrap items-center gap-2\">");
  // With a name, the address follows in grey; without one, the address takes the place of the
  // heading. Each branch closes its own spans.
  if (!s.RecipientName.empty())
    h.Markup("<span class=\"font-semibold text-gray-900\">")
        .Text(s.RecipientName)
        .Markup("</span> <span class=\"text-gray-600 text-sm\">")
        .Text(s.RecipientEmail)
        .Markup("</span>");
  else h.Markup("<span class=\"font-semibold text-gray-900\">").Text(s.RecipientEmail).Markup("</span>");
  h.Markup(" ");
  // The product name is written as it is; only the label for external shares is translated.
  if (s.ShareType == "internal") badge(h, "bg-teal-100 text-teal-900", "TallowBrook");
  else badge(h, "bg-gray-100 text-gray-700", T(ctx, "shares.external"));
  // An invitation is a share that the landlord started and nobody has opened yet. The first view
  // ends that state, and with it both the badge and the accept button.
  const bool invited = s.InitiatedBy == "landlord" && s.FirstViewedAt.empty();
  if (s.Revoked) badge(h, "bg-red-100 text-red-800", T(ctx, "shares.revoked"));
  else if (s.Expired) badge(h, "bg-amber-100 text-amber-900", T(ctx, "misc.expired"));
  else if (invited) badge(h, "bg-blue-100 text-blue-800", T(ctx, "shares.landlord_invited"));
  h.Markup("</p>");
  if (!s.PropertyAddress.empty())
    h.Markup("<p class=\"text-sm text-gray-700\"><strong>")
        .Text(T(ctx, "shares.applied_for"))
        .Markup("</strong> ")
        .Text(s.PropertyAddress)
        .Markup("</p>");
  h.Markup("<p class=\"text-xs text-gray-600 mt-1\">").Text(T(ctx, "shares.created") + " " + s.CreatedAt);
  if (!s.ExpiresAt.empty()) h.Text(" · " + T(ctx, "shares.expires") + " " + s.ExpiresAt);
  if (!s.FirstViewedAt.empty()) h.Text(" · " + T(ctx, "shares.first_viewed") + " " + s.FirstViewedAt);
  h.Markup("</p>");
  // The link is shown only where it can still be used and a token exists. Internal shares get no
  // link box, whatever their token.
  if (s.ShareType == "external" && !s.Revoked && !s.Expired && !s.Token.empty()) {
    // The share's ID makes the element id unique, since there can be many cards on the page and
    // each label must point to its own field.
    const std::string id = "share-link-" + s.ID;
    h.Markup("<div class=\"mt-2\"><label class=\"text-xs text-gray-700\"")
        .Attr("for", id)
        .Markup(">")
        .Text(T(ctx, "shares.share_link"))
        .Markup("</label>");
    h.Markup("<input type=\"text\" readonly data-select-all")
        .Attr("id", id)
        .Attr("value", "https://apply." + std::string(appDomain) + "/apply/share/" + s.Token)
        .Markup(" class=\"mt-1 block w-full rounded border border-gray-300 px-2 py-1 text-xs\"></div>");
  }
  h.Markup("</div><div class=\"flex sm:flex-col gap-2 shrink-0\">");
  // Renewing is decided apart from this block: CanRenew is set by the caller, so a renew button
  // can appear on a card that has no other action left.
  if (!s.Revoked && !s.Expired) {
    // Accepting asks for no confirmation, whereas revoking does.
    if (invited)
      postButton(h, ctx, "/apply/shares/" + s.ID + "/accept", T(ctx, "btn.accept_invite"),
                 std::string(kApplicantSharesBtn));
    postButton(h, ctx, "/apply/shares/" + s.ID + "/revoke", T(ctx, "btn.revoke"),
               "rounded-md border border-red-300 px-3 py-1.5 text-sm text-red-800 hover:bg-red-50",
               T(ctx, "ap.shares.confirm_revoke"));
  }
  if (s.CanRenew)
    postButton(h, ctx, "/apply/shares/" + s.ID + "/renew", T(ctx, "btn.renew"), std::string(kApplicantSharesBtn));
  h.Markup("</div></div>");
}

// Opens html, body and the white box; mailEnd closes all three, so each mail calls this first and
// mailEnd last. Styles are inline because many mail programs drop style sheets. The logo is a cid:
// reference, so it shows only if the message carries an inline image with the content id "logo".
void mailStart(Html& h) {
  h.Markup(
      "<!doctype html><html><body style=\"margin:0;background:#f3f4f6;font-family:Arial,sans-serif\"><div "
      "style=\"max-width:560px;margin:24px auto;background:#ffffff;border-radius:8px;padding:24px\"><img "
      "src=\"cid:logo\" alt=\"TallowBrook\" height=\"32\">");
}
// Button and plain address for the same URL. The link goes through URLAttr, as other addresses in
// this file do, and the visible copy is escaped text that may break anywhere, so a long token
// doesn't widen the mail.
void mailButton(Html& h, std::string_view url, std::string_view label) {
  h.Markup(
       "<p style=\"margin:24px 0\"><a style=\"background:#0f766e;color:#ffffff;padding:12px 20px;border-radius:6px;"
       "text-decoration:none;display:inline-block\"")
      .URLAttr("href", url)
      .Markup(">")
      .Text(label)
      .Markup("</a></p>");
  // The address itself too, so the plain-text part carries it.
  h.Markup("<p style=\"font-size:12px;color:#6b7280;word-break:break-all\">").Text(url).Markup("</p>");
}
void mailEnd(Html& h, const http::RequestContext& ctx, std::string_view footerKey, std::string_view appDomain) {
  h.Markup("<hr style=\"border:none;border-top:1px solid #e5e7eb\"><p style=\"color:#6b7280;font-size:12px\">")
      .Text(T(ctx, footerKey))
      .Markup(" - <a")
      .URLAttr("href", "https://" + std::string(appDomain))
      .Markup(" style=\"color:#6b7280\">")
      .Text(appDomain)
      .Markup("</a></p></div></body></html>");
}

// Top of both shared-profile pages. Name, verified mark and income badge appear on either; full
// adds the identity badge with its date, which the public page thus never shows.
void header(Html& h, const http::RequestContext& ctx, const SharedProfileView& v, bool full) {
  h.Markup("<header class=\"text-center py-6\"><a class=\"text-xl font-bold text-teal-800\"")
      .URLAttr("href", "https://" + v.AppDomain)
      .Markup(
          ">TallowBrook <span class=\"text-sm font-normal\">Apply</span></a><h1 class=\"mt-2 text-2xl font-bold text-gray-900\">")
      .Text(v.FullName)
      .Markup("</h1><div class=\"mt-2 flex flex-wrap justify-center gap-2 text-sm\">");
  if (v.Verified)
    h.Markup("<span class=\"text-green-800\">&#10003; ").Text(T(ctx, "shares.verified_profile")).Markup("</span>");
  if (v.HasVerifiedIncome)
    h.Markup("<span class=\"rounded-full bg-green-100 px-2 py-0.5 text-green-800\">&#10003; ")
        .Text(T(ctx, "income.bank_verified"))
        .Markup("</span>");
  // An empty RealMeVerifiedAt means there is no verification to show, so the badge is never drawn
  // without a date.
  if (full && !v.RealMeVerifiedAt.empty()) VerifiedIdentityBadge(h, ctx, v.RealMeVerifiedAt);
  h.Markup("</div></header>");
}

// Writes a dt and dd pair, which is valid only inside a dl; the callers open and close that list
// themselves.
void row(Html& h, std::string_view label, std::string_view value) {
  h.Markup("<dt class=\"text-gray-600\">")
      .Text(label)
      .Markup("</dt><dd class=\"text-gray-900\">")
      .Text(value)
      .Markup("</dd>");
}

// A titled box around body. The suffix is for counts such as "(3 ...)" and is left out when empty.
// Title and suffix are escaped.
void section(Html& h, std::string_view title, std::string_view suffix, const Component& body) {
  h.Markup(
       "<section class=\"bg-white rounded-lg border border-gray-200 p-5 mb-4\"><h2 class=\"text-lg font-semibold text-gray-900 mb-3\">")
      .Text(title);
  if (!suffix.empty()) h.Markup(" <span class=\"text-sm font-normal text-gray-600\">").Text(suffix).Markup("</span>");
  h.Markup("</h2>");
  // The bodies are lambdas that capture their caller's locals by reference, so they have to be run
  // here, during the call, and not be kept for later.
  h.Render(body);
  h.Markup("</section>");
}

// The same block for the public and the full page, so anything added here is visible to everyone
// who holds the plain share link. Empty values drop their row, which keeps the list free of blank
// answers.
void applicantSharesPersonal(Html& h, const http::RequestContext& ctx, const SharedProfileView& v) {
  section(h, T(ctx, "profile.personal"), "", [&](Html& h) {
    if (!v.Bio.empty()) h.Markup("<p class=\"text-sm text-gray-800 mb-3\">").Text(v.Bio).Markup("</p>");
    h.Markup("<dl class=\"grid grid-cols-2 gap-x-4 gap-y-1 text-sm\">");
    if (!v.EmploymentStatus.empty()) row(h, T(ctx, "profile.employment"), employmentLabelI18n(ctx, v.EmploymentStatus));
    if (!v.JobTitle.empty()) row(h, T(ctx, "profile.job_title"), v.JobTitle);
    if (!v.EmployerName.empty()) row(h, T(ctx, "profile.employer"), v.EmployerName);
    // Zero stands for "not given", so no "$0/year" is shown.
    if (v.AnnualIncomeCents > 0) row(h, T(ctx, "shares.annual_income"), shareFormatIncome(v.AnnualIncomeCents));
    // The household size and the smoker answer have no empty state and are always shown; a profile
    // that never touched them shows its stored defaults.
    row(h, T(ctx, "shares.people_household"), std::to_string(v.PeopleCount));
    if (!v.Pets.empty()) row(h, T(ctx, "profile.pets"), v.Pets);
    row(h, T(ctx, "profile.smoker"), T(ctx, v.Smoker ? "label.yes" : "label.no"));
    if (v.VehicleCount >= 1) row(h, T(ctx, "profile.vehicles"), std::to_string(v.VehicleCount));
    if (!v.PreferredMoveDate.empty()) row(h, T(ctx, "shares.preferred_move"), v.PreferredMoveDate);
    h.Markup("</dl>");
  });
}

// Address history for both pages. The heading takes its number from HistoryCount while the entries
// come from RentalHistory, so whoever fills the view has to keep the two in step.
void applicantSharesHistory(Html& h, const http::RequestContext& ctx, const SharedProfileView& v) {
  // Only exactly 1 takes the singular text; 0 uses the plural, as in "(0 ...)" followed by the
  // plural word. Languages with more plural forms get no further choice here.
  const std::string count = v.HistoryCount == 1
                                ? "(1 " + T(ctx, "shares.entry") + ")"
                                : "(" + std::to_string(v.HistoryCount) + " " + T(ctx, "shares.entries") + ")";
  section(h, T(ctx, "profile.rental_history"), count, [&](Html& h) {
    // The return leaves only this lambda; section still writes its closing tag afterwards.
    if (v.RentalHistory.empty()) {
      h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_rental_history")).Markup("</p>");
      return;
    }
    for (const auto& e : v.RentalHistory) {
      h.Markup("<div class=\"rounded-md border border-gray-200 p-3 mb-2\"><p class=\"font-medium text-gray-900\">")
          .Text(e.Address)
          .Markup("</p><dl class=\"grid grid-cols-2 gap-x-4 text-sm mt-1\">");
      // A missing end date means the applicant still lives there, so a start of 2022-03-01 alone
      // reads "2022-03-01 - " and the text for "present". With neither date the row is dropped.
      if (!e.StartDate.empty() || !e.EndDate.empty())
        row(h, T(ctx, "label.period"),
            e.StartDate + " - " + (e.EndDate.empty() ? T(ctx, "shares.present") : e.EndDate));
      // A rent of 0 counts as not given. 55000 cents gives "$550/wk".
      if (e.WeeklyRentCents >= 1) row(h, T(ctx, "shares.weekly_rent"), shareFormatWeeklyRent(e.WeeklyRentCents));
      if (!e.LandlordName.empty()) row(h, T(ctx, "ref.type_landlord"), e.LandlordName);
      if (!e.ReasonForLeaving.empty()) row(h, T(ctx, "shares.reason_leaving"), e.ReasonForLeaving);
      h.Markup("</dl>");
      h.Markup("</div>");
    }
  });
}

// Landlord and employer have colours of their own; personal, other and unknown types share the
// grey. The text comes from refTypeLabel, so the profile page and the shared pages name a type
// alike.
void refBadge(Html& h, const http::RequestContext& ctx, std::string_view type) {
  badge(h,
        type == "landlord"   ? "bg-blue-100 text-blue-800"
        : type == "employer" ? "bg-purple-100 text-purple-800"
                             : "bg-gray-100 text-gray-700",
        refTypeLabel(ctx, type));
}

// The referees for both pages. full is what guards the contact details: name, type, relationship
// and notes are shown either way, e-mail and phone only when it is true. Passing true on the
// public page would publish them to everyone with the link.
void applicantSharesReferences(Html& h, const http::RequestContext& ctx, const SharedProfileView& v, bool full) {
  section(
      h, T(ctx, "profile.references"), "(" + std::to_string(v.RefCount) + " " + T(ctx, "shares.provided") + ")",
      [&](Html& h) {
        // Ends the body early, so the closing remark about contact details appears only when there
        // are referees it can refer to.
        if (v.References.empty()) {
          h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_references")).Markup("</p>");
          return;
        }
        for (const auto& r : v.References) {
          h.Markup(
               "<div class=\"rounded-md border border-gray-200 p-3 mb-2 text-sm\"><p><span class=\"font-medium text-gray-900\">")
              .Text(r.Name)
              .Markup("</span> ");
          refBadge(h, ctx, r.RefType);
          h.Markup("</p>");
          if (!r.Relationship.empty()) h.Markup("<p class=\"text-gray-700\">").Text(r.Relationship).Markup("</p>");
          // Checks both values first, so that a referee without any contact doesn't get an empty
          // paragraph.
          if (full && (!r.Email.empty() || !r.Phone.empty())) {
            h.Markup("<p class=\"flex flex-wrap gap-3\">");
            // The address is used twice, as a link after "mailto:" through URLAttr and as escaped
            // text. The phone below does the same with "tel:".
            if (!r.Email.empty())
              h.Markup("<a class=\"text-teal-800 underline\"")
                  .URLAttr("href", "mailto:" + r.Email)
                  .Markup(">")
                  .Text(r.Email)
                  .Markup("</a>");
            if (!r.Phone.empty())
              h.Markup("<a class=\"text-teal-800 underline\"")
                  .URLAttr("href", "tel:" + r.Phone)
                  .Markup(">")
                  .Text(r.Phone)
                  .Markup("</a>");
            h.Markup("</p>");
          }
          if (!r.Notes.empty()) h.Markup("<p class=\"text-gray-600\">").Text(r.Notes).Markup("</p>");
          h.Markup("</div>");
        }
        // Tells the public viewer why no contact details are listed; the full page shows them and
        // needs no remark.
        if (!full)
          h.Markup("<p class=\"text-xs italic text-gray-600\">").Text(T(ctx, "shares.contact_verified")).Markup("</p>");
      });
}

// A padlock for documents of the restricted kinds, a sheet of paper for the rest. Both are hidden
// from screen readers, so the text beside the icon has to carry the meaning on its own.
void lockIcon(Html& h, bool id) {
  h.Markup(id ? "<span class=\"text-amber-700\" aria-hidden=\"true\">&#128274;</span>"
              : "<span class=\"text-gray-500\" aria-hidden=\"true\">&#128196;</span>");
}

}  // namespace

// The signed-in page with the share form on top and one card per share below, in the order given.
// refused is null unless the last post was turned down; it then brings back the message and what
// was typed. An empty flash lets the frame use the request's own.
void ApplicantSharesPage(Html& h, const http::RequestContext& ctx, std::string_view flash, int completenessPct,
                         const std::vector<ApplicantShare>& shares, std::string_view appDomain,
                         const ApplicantShareRefusal* refused) {
  ApplicantApp(
      h, ctx, T(ctx, "nav.shares"), "shares",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "shares.title")).Markup("</h1>");
        // "shares" gives the hint that points to the applications page.
        applyShareHint(h, ctx, "shares");
        Card(h, [&](Html& h) {
          h.Markup("<h2 class=\"text-lg font-semibold text-gray-900 mb-2\">")
              .Text(T(ctx, "shares.share_profile"))
              .Markup("</h2>");
          // From 100 upwards the reminder disappears. The message is written without escaping, so
          // its only inserted value is a number; no applicant text may be added to it in this way.
          if (completenessPct < 100) {
            h.Markup(
                 "<div class=\"rounded-md border border-amber-200 bg-amber-50 px-3 py-2 text-sm text-amber-900 mb-3\" id=\"share-completeness\">")
                .Raw(SafeHtml::Trusted(Tf(ctx, "shares.profile_pct_html", completenessPct)))
                .Markup(" <a href=\"/apply/profile\" class=\"font-semibold underline\">")
                .Text(T(ctx, "shares.complete_now"))
                .Markup("</a></div>");
          }
          h.Markup("<p class=\"text-sm text-gray-700 mb-3\">").Text(T(ctx, "shares.share_desc")).Markup("</p>");
          h.Markup("<form method=\"POST\" action=\"/apply/shares\" class=\"space-y-3\">");
          CSRFField(h, ctx);
          // The message stands inside the form, next to the field it is about, in addition to
          // whatever the banner says.
          if (refused)
            h.Markup("<p role=\"alert\" data-field-error class=\"text-sm font-medium text-red-700\">")
                .Text(refused->Message)
                .Markup("</p>");
          h.Markup("<div><label for=\"recipient_email\" class=\"block text-sm font-medium text-gray-700\">")
              .Text(T(ctx, "apps.landlord_email"))
              .Markup(
                  "</label><input type=\"email\" id=\"recipient_email\" name=\"recipient_email\" required data-landlord-check");
          // The input tag is still open here, so this becomes one of its attributes. It must stay
          // before the piece that writes the closing bracket.
          if (refused) h.Attr("value", refused->Email);
          h.Attr("placeholder", T(ctx, "ap.shares.placeholder_email"))
              .Markup(" class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"></div>");
          h.Markup(
               "<div id=\"ll-found\" class=\"hidden rounded-md border border-green-200 bg-green-50 px-3 py-2 text-sm text-green-800\"><p>&#10003; ")
              .Text(T(ctx, "shares.ll_on_tb"))
              .Markup("</p><p id=\"ll-name\" class=\"font-medium\"></p></div>");
          // Starts hidden with only the blank option in it, so the property_id posted from an
          // untouched form is empty. Hidden by class only, the field is still sent with the form.
          h.Markup(
               "<div id=\"property-field\" class=\"hidden\"><label for=\"property_id\" class=\"block text-sm font-medium text-gray-700\">")
              .Text(T(ctx, "ap.shares.which_property"))
              .Markup(
                  "</label><select id=\"property_id\" name=\"property_id\" class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"><option value=\"\">")
              .Text(T(ctx, "ap.shares.select_property"))
              .Markup("</option></select></div>");
          // The name field is normally hidden, but after a refusal with a typed name it is drawn
          // open; otherwise the applicant would post a value that can't be seen.
          const bool typedName = refused && !refused->Name.empty();
          h.Markup("<div id=\"name-field\"")
              .Markup(typedName ? "" : " class=\"hidden\"")
              .Markup("><label for=\"recipient_name\" class=\"block text-sm font-medium text-gray-700\">")
              .Text(T(ctx, "shares.recipient_name"))
              .Markup("</label><input type=\"text\" id=\"recipient_name\" name=\"recipient_name\"");
          // refused is read here without a null check of its own because typedName can only be
          // true when refused is set.
          if (typedName) h.Attr("value", refused->Name);
          h.Attr("placeholder", T(ctx, "shares.prospective_ll"))
              .Markup(" class=\"mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm\"></div>");
          // Three submit buttons for the same form, of which only btn-default is visible as the
          // page is served. It thus works before any script has run; the other two start with the
          // class hidden.
          h.Markup("<button type=\"submit\" id=\"btn-internal\" class=\"hidden ")
              .Markup(kApplicantSharesBtn)
              .Markup("\">")
              .Text(T(ctx, "shares.share_profile_btn"))
              .Markup("</button>");
          h.Markup("<button type=\"submit\" id=\"btn-external\" class=\"hidden ")
              .Markup(kApplicantSharesBtn)
              .Markup("\">")
              .Text(T(ctx, "shares.share_and_invite"))
              .Markup("</button>");
          h.Markup("<button type=\"submit\" id=\"btn-default\" class=\"")
              .Markup(kApplicantSharesBtn)
              .Markup("\">")
              .Text(T(ctx, "shares.share_profile_btn"))
              .Markup("</button>");
          h.Markup("</form>");
        });
        h.Markup("<div class=\"mt-6\">");
        // The empty list has its own message; the loop after it then simply runs zero times.
        if (shares.empty())
          h.Markup("<p class=\"text-center text-sm text-gray-600\">")
              .Text(T(ctx, "shares.no_shares_yet"))
              .Markup("</p>");
        for (const auto& s : shares) shareCard(h, ctx, s, appDomain);
        // The same script as on the profile page, again deferred until the form and cards above
        // are parsed.
        h.Markup("</div><script").Attr("src", staticURL("/static/applicant-profile.js")).Markup(" defer></script>");
      },
      flash);
}

// The mail that tells a landlord about a new share, returned as one complete HTML document. Its
// texts are looked up through ctx, so the context passed in decides the language. Both names are
// escaped on output.
std::string ApplicantShareEmailHTML(const http::RequestContext& ctx, std::string_view landlordName,
                                    std::string_view tenantName, std::string_view viewURL, std::string_view appDomain) {
  Html h;
  mailStart(h);
  h.Markup("<p>").Text(T(ctx, "applicant.share.email.greeting") + " " + std::string(landlordName) + ",").Markup("</p>");
  h.Markup("<p><strong>")
      .Text(tenantName)
      .Markup("</strong> ")
      .Text(T(ctx, "applicant.share.email.body1"))
      .Markup("</p>");
  h.Markup("<p>").Text(T(ctx, "applicant.share.email.body2")).Markup("</p>");
  // The label is built as prefix, name and suffix so that a language can put words on either side
  // of the name. The space after the prefix is added here, the one before the suffix must be in
  // the translation.
  mailButton(h, viewURL,
             T(ctx, "applicant.share.email.cta_prefix") + " " + std::string(tenantName) +
                 T(ctx, "applicant.share.email.cta_suffix"));
  mailEnd(h, ctx, "applicant.share.email.footer", appDomain);
  return h.take();
}

// The mail with the time-limited link to the full profile. It follows the frame of the share mail
// and adds the expiry sentence and an invitation to register. expiry arrives as finished text and
// is printed unchanged.
std::string ApplicantFullAccessEmailHTML(const http::RequestContext& ctx, std::string_view displayName,
                                         std::string_view tenantName, std::string_view viewURL, std::string_view expiry,
                                         std::string_view registerURL, std::string_view appDomain) {
  Html h;
  mailStart(h);
  h.Markup("<p>")
      .Text(T(ctx, "applicant.full_access.email.greeting") + " " + std::string(displayName) + ",")
      .Markup("</p>");
  // The name is set in bold between two text pieces, so each piece is escaped on its own and the
  // tags around the name stay markup. The suffix follows directly, without an added space.
  h.Markup("<p>")
      .Text(T(ctx, "applicant.full_access.email.body1_prefix") + " ")
      .Markup("<strong>")
      .Text(tenantName)
      .Markup("</strong>")
      .Text(T(ctx, "applicant.full_access.email.body1_suffix"))
      .Markup("</p>");
  mailButton(h, viewURL, T(ctx, "applicant.full_access.email.cta"));
  h.Markup("<p>")
      .Text(T(ctx, "applicant.full_access.email.expiry_prefix") + " " + std::string(expiry) +
            T(ctx, "applicant.full_access.email.expiry_suffix"))
      .Markup("</p>");
  h.Markup("<hr style=\"border:none;border-top:1px solid #e5e7eb\"><p>")
      .Text(T(ctx, "applicant.full_access.email.pitch"))
      .Markup("</p>");
  // Without a register address the box is left out, while the sentence above it stays.
  if (!registerURL.empty())
    h.Markup("<p style=\"background:#f0fdfa;padding:12px;border-radius:6px\"><a")
        .URLAttr("href", registerURL)
        .Markup(">")
        .Text(T(ctx, "applicant.full_access.email.pitch_cta"))
        .Markup("</a></p>");
  // Must be the last piece, since it closes the document that mailStart opened.
  mailEnd(h, ctx, "applicant.full_access.email.footer", appDomain);
  return h.take();
}

// What a visitor with a plain share link sees: personal details, income totals, address history,
// referees without contacts and document counts. The full-access page repeats the layout with the
// details filled in, so a field belongs here only if every holder of the link may read it.
void PublicShareViewPage(Html& h, const http::RequestContext& ctx, const SharedProfileView& v) {
  ApplicantBase(h, ctx, T(ctx, "shares.shared_profile"), [&](Html& h) {
    h.Markup("<main class=\"max-w-3xl mx-auto w-full px-4 pb-8\">");
    header(h, ctx, v, false);
    if (!v.Flash.empty()) {
      // Decides between red and green. Known failure keys are compared whole, older plain texts by
      // their start: rfind(x, 0) == 0 is true only for a match at position 0. A new failure key
      // must be added here, or its message would appear in green.
      const bool err = v.Flash == "flash.too_many_requests" || v.Flash == "flash.could_not_generate_link" ||
                       v.Flash.rfind("ERR", 0) == 0 || v.Flash.rfind("Too many", 0) == 0 ||
                       v.Flash.rfind("Could not", 0) == 0 || v.Flash == "flash.full_access_mail_not_sent";
      // role alert makes a screen reader speak at once, role status waits for a pause; hence the
      // failures get the first and the rest the second.
      h.Markup(
           err ? "<div role=\"alert\" class=\"rounded-md border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-800 mb-4\">"
               : "<div role=\"status\" class=\"rounded-md border border-green-200 bg-green-50 px-3 py-2 text-sm text-green-800 mb-4\">")
          .Text(flashText(ctx, v.Flash))
          .Markup("</div>");
    }
    applicantSharesPersonal(h, ctx, v);
    // Three cases: bank-verified income with its averages, only the applicant's own figure, or
    // nothing known. A verified profile may show its own yearly figure too, labelled as
    // self-reported so the two aren't confused.
    section(h, T(ctx, "nav.income"), "", [&](Html& h) {
      if (v.HasVerifiedIncome) {
        h.Markup("<p><span class=\"rounded-full bg-green-100 px-2 py-0.5 text-sm text-green-800\">&#10003; ")
            .Text(T(ctx, "income.bank_verified"))
            .Markup("</span></p>");
        // The amounts are in cents and the fraction is cut off, not rounded: 98765 becomes "$987"
        // and 150000 becomes "$1,500". The weekly figure alone decides whether both averages are
        // shown.
        if (v.AvgWeeklyIncome >= 1) {
          h.Markup("<div class=\"mt-3 grid grid-cols-2 gap-4\"><div><p class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "shares.avg_weekly_net"))
              .Markup("</p><p class=\"text-xl font-bold text-gray-900\" id=\"avg-weekly\">")
              .Text("$" + shareFormatNumber(v.AvgWeeklyIncome / 100))
              .Markup("</p></div><div><p class=\"text-xs text-gray-600\">")
              .Text(T(ctx, "shares.avg_monthly_net"))
              .Markup("</p><p class=\"text-xl font-bold text-gray-900\" id=\"avg-monthly\">")
              .Text("$" + shareFormatNumber(v.AvgMonthlyIncome / 100))
              .Markup("</p></div></div><p class=\"text-xs text-gray-600 mt-1\">")
              .Text(T(ctx, "shares.bank_verified_90d"))
              .Markup("</p>");
        }
        if (v.AnnualIncomeCents >= 1)
          h.Markup("<p class=\"text-sm mt-2\">")
              .Text(T(ctx, "shares.self_reported_annual") + " " + shareFormatIncome(v.AnnualIncomeCents))
              .Markup("</p>");
      } else if (v.AnnualIncomeCents >= 1) {
        h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-sm text-gray-800\">")
            .Text(T(ctx, "shares.self_reported_income") + " " + shareFormatIncome(v.AnnualIncomeCents))
            .Markup("</span>");
      } else {
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_income")).Markup("</p>");
      }
    });
    applicantSharesHistory(h, ctx, v);
    applicantSharesReferences(h, ctx, v, false);
    // Lists kinds and numbers of documents only, with no file names, dates or links. The total in
    // the heading is DocCount, a separate value from the counts in the rows.
    section(h, T(ctx, "docs.title"), "(" + std::to_string(v.DocCount) + " " + T(ctx, "shares.uploaded") + ")",
            [&](Html& h) {
              if (v.DocSummary.empty()) {
                h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_docs")).Markup("</p>");
                return;
              }
              for (const auto& d : v.DocSummary) {
                // The result picks both the icon and the extra remark, so a row with a padlock
                // always has the remark that a landlord can request the document.
                const bool id = shareIsIDDoc(d.DocType);
                h.Markup("<div class=\"flex items-center justify-between text-sm py-1\"><span>");
                lockIcon(h, id);
                h.Text(" " + applicantDocTypeLabelI18n(ctx, d.DocType));
                if (id)
                  h.Markup(" <span class=\"text-xs text-amber-800\">")
                      .Text(T(ctx, "shares.ll_can_request"))
                      .Markup("</span>");
                h.Markup("</span><span>").Text(std::to_string(d.Count)).Markup("</span></div>");
              }
              h.Markup("<p class=\"text-xs italic text-gray-600 mt-2\">")
                  .Text(T(ctx, "shares.docs_not_available"))
                  .Markup("</p>");
            });
    h.Markup(
         "<div class=\"rounded-lg bg-teal-50 border border-teal-200 p-5 mb-4\"><h2 class=\"font-semibold text-teal-900\">")
        .Text(T(ctx, "shares.want_full_profile"))
        .Markup("</h2><p class=\"text-sm text-teal-900 mt-1\">")
        .Text(T(ctx, "shares.signup_pitch_body"))
        .Markup("</p>");
    // An empty RegisterURL drops the button but keeps the text of the box; the closing tag below
    // therefore stands outside the condition.
    if (!v.RegisterURL.empty())
      h.Markup("<a class=\"inline-block mt-3 ")
          .Markup(kApplicantSharesBtn)
          .Markup("\"")
          .URLAttr("href", v.RegisterURL)
          .Markup(">")
          .Text(T(ctx, "shares.create_free_account"))
          .Markup("</a>");
    h.Markup("</div>");
    section(h, T(ctx, "shares.need_refs_docs"), "", [&](Html& h) {
      h.Markup("<p class=\"text-sm text-gray-700 mb-3\">").Text(T(ctx, "shares.request_secure")).Markup("</p>");
      // A POST, as it asks for something to be sent. The token from the link names the share, so
      // the visitor needs no account for it.
      postButton(h, ctx, "/apply/share/" + v.ShareToken + "/request-full-access", T(ctx, "shares.request_full_access"),
                 std::string(kApplicantSharesBtn));
      h.Markup("<p class=\"text-xs text-gray-600 mt-2\">").Text(T(ctx, "shares.time_limited")).Markup("</p>");
    });
    h.Markup("</main>");
  });
}

// The full profile behind the time-limited link: referee contacts, single transactions and
// document downloads in addition to the public details. It checks nothing itself, so the caller
// must have verified the link and its expiry before drawing it. now is a parameter, which lets a
// caller fix the time shown.
void FullAccessProfilePage(Html& h, const http::RequestContext& ctx, const SharedProfileView& v,
                           std::chrono::system_clock::time_point now) {
  ApplicantBase(h, ctx, T(ctx, "shares.full_profile"), [&](Html& h) {
    h.Markup("<main class=\"max-w-3xl mx-auto w-full px-4 pb-8\">");
    header(h, ctx, v, true);
    // The remaining time is worked out once, when the page is drawn; it doesn't count down while
    // the page stays open.
    h.Markup("<div class=\"rounded-md border border-amber-200 bg-amber-50 px-3 py-2 text-sm text-amber-900 mb-4\">")
        .Text(T(ctx, "shares.full_access_expires") + " " + fullAccessMinutesLeft(v.ExpiresAt, now))
        .Markup("</div>");
    applicantSharesPersonal(h, ctx, v);
    // The same three cases as on the public page, but with the single transactions in place of the
    // averages.
    section(h, T(ctx, "nav.income"), "", [&](Html& h) {
      if (v.HasVerifiedIncome) {
        h.Markup("<p><span class=\"rounded-full bg-green-100 px-2 py-0.5 text-sm text-green-800\">")
            .Text(T(ctx, "income.bank_verified"))
            .Markup("</span></p>");
        if (v.AnnualIncomeCents > 0)
          h.Markup("<p class=\"text-sm mt-2\">")
              .Text(T(ctx, "shares.self_reported_annual") + " " + shareFormatIncome(v.AnnualIncomeCents))
              .Markup("</p>");
        // The heading and table are skipped together when there are no transactions, so no table
        // with a bare header row appears.
        if (!v.IncomeTxns.empty()) {
          h.Markup("<h3 class=\"text-sm font-semibold mt-3\">")
              .Text(T(ctx, "shares.recent_txns"))
              .Markup(
                  "</h3><div class=\"overflow-x-auto\" tabindex=\"0\"><table class=\"min-w-full text-sm\"><thead><tr class=\"text-left text-gray-700\">");
          // The order of these keys must match the order of the cells in each row below; the
          // amount has its own header after the loop because it is aligned to the right.
          for (std::string_view k : {"label.date", "label.description", "label.from"})
            h.Markup("<th scope=\"col\" class=\"py-1 pr-3\">").Text(T(ctx, k)).Markup("</th>");
          h.Markup("<th scope=\"col\" class=\"py-1 text-right\">")
              .Text(T(ctx, "label.amount"))
              .Markup("</th></tr></thead><tbody>");
          for (const auto& t : v.IncomeTxns)
            h.Markup("<tr class=\"border-t border-gray-100\"><td class=\"py-1 pr-3\">")
                .Text(t.Date)
                .Markup("</td><td class=\"py-1 pr-3\">")
                .Text(t.Description)
                .Markup("</td><td class=\"py-1 pr-3\">")
                .Text(t.Counterparty)
                .Markup("</td><td class=\"py-1 text-right\">")
                .Text(fullAccessFormatCents(t.AmountCents))
                .Markup("</td></tr>");
          h.Markup("</tbody></table></div>");
        }
      } else if (v.AnnualIncomeCents < 1) {
        h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_income")).Markup("</p>");
      } else {
        h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-sm text-gray-800\">")
            .Text(T(ctx, "shares.self_reported_income") + " " + shareFormatIncome(v.AnnualIncomeCents))
            .Markup("</span>");
      }
    });
    applicantSharesHistory(h, ctx, v);
    applicantSharesReferences(h, ctx, v, true);
    // One row per document, where the public page has one per kind. The rows come from Documents,
    // the number in the heading from DocCount.
    section(
        h, T(ctx, "docs.title"), "(" + std::to_string(v.DocCount) + " " + T(ctx, "shares.uploaded") + ")",
        [&](Html& h) {
          if (v.Documents.empty()) {
            h.Markup("<p class=\"text-sm text-gray-600\">").Text(T(ctx, "shares.no_docs")).Markup("</p>");
            return;
          }
          for (const auto& d : v.Documents) {
            h.Markup(
                "<div class=\"flex items-center justify-between gap-3 text-sm py-1 border-t border-gray-100\"><span>");
            lockIcon(h, shareIsIDDoc(d.DocType));
            h.Text(" " + applicantDocTypeLabelI18n(ctx, d.DocType) + " · " + d.Filename);
            // A size of 0 is left out and not shown as "0 KB".
            if (d.SizeKB > 0) h.Text(" (" + std::to_string(d.SizeKB) + " KB)");
            h.Markup("</span><span class=\"whitespace-nowrap\">").Text(d.Date);
            // No URL means no download link, while the document is still listed with its name and
            // date. The link opens in a new tab, and noopener keeps that tab from reaching back to
            // this page.
            if (!d.URL.empty())
              h.Markup(" <a target=\"_blank\" rel=\"noopener\" class=\"text-teal-800 underline\"")
                  .URLAttr("href", d.URL)
                  .Markup(">")
                  .Text(T(ctx, "btn.download"))
                  .Markup("</a>");
            h.Markup("</span></div>");
          }
        });
    h.Markup(
         "<div class=\"rounded-lg bg-teal-50 border border-teal-200 p-5 mb-4\"><h2 class=\"font-semibold text-teal-900\">")
        .Text(T(ctx, "shares.managing_rental"))
        .Markup("</h2><p class=\"text-sm text-teal-900 mt-1\">")
        .Text(T(ctx, "shares.ll_pitch_body"))
        .Markup("</p>");
    if (!v.RegisterURL.empty())
      h.Markup("<a class=\"inline-block mt-3 ")
          .Markup(kApplicantSharesBtn)
          .Markup("\"")
          .URLAttr("href", v.RegisterURL)
          .Markup(">")
          .Text(T(ctx, "shares.create_free_account"))
          .Markup("</a>");
    h.Markup("</div></main>");
  });
}

// Shown for a share link that has run out. There is no profile to go back to, so its only way on
// is the main site's start page, and it takes no share data that it could reveal.
void PublicShareExpiredPage(Html& h, const http::RequestContext& ctx) {
  ApplicantBase(h, ctx, T(ctx, "shares.share_expired"), [&](Html& h) {
    h.Markup(
         "<main class=\"flex-1 bg-gray-50 py-16 px-4 text-center\"><p class=\"text-4xl\" aria-hidden=\"true\">&#128339;</p><h1 class=\"mt-3 text-2xl font-bold text-gray-900\">")
        .Text(T(ctx, "shares.link_expired"))
        .Markup("</h1><p class=\"mt-2 text-gray-700\">")
        .Text(T(ctx, "shares.link_expired_body"))
        .Markup("</p><p class=\"mt-1 text-gray-700\">")
        .Text(T(ctx, "shares.ask_new_link"))
        .Markup("</p><a class=\"inline-block mt-6 ")
        .Markup(kApplicantSharesBtn)
        .Markup("\"")
        .Attr("href", mainSiteURL(ctx, "/"))
        .Markup(">&larr; ")
        .Text(T(ctx, "blog.back_home"))
        .Markup("</a></main>");
  });
}

// Shown when the time-limited link has run out but the share itself may still be open: the token
// leads back to the public page, where full access can be requested again.
void FullAccessExpiredPage(Html& h, const http::RequestContext& ctx, std::string_view shareToken) {
  ApplicantBase(h, ctx, T(ctx, "shares.access_expired"), [&](Html& h) {
    h.Markup(
         "<main class=\"flex-1 bg-gray-50 py-16 px-4 text-center\"><p class=\"text-4xl\" aria-hidden=\"true\">&#128339;</p><h1 class=\"mt-3 text-2xl font-bold text-gray-900\">")
        .Text(T(ctx, "shares.this_link_expired"))
        .Markup("</h1><p class=\"mt-2 text-gray-700\">")
        .Text(T(ctx, "shares.full_access_hint"))
        .Markup("</p><a class=\"inline-block mt-6 ")
        .Markup(kApplicantSharesBtn)
        .Markup("\"")
        .Attr("href", "/apply/share/" + std::string(shareToken))
        .Markup(">")
        .Text(T(ctx, "shares.back_to_profile"))
        .Markup("</a></main>");
  });
}

// Explains that identity verification is not yet on offer and leads back to the profile. The text
// comes under shares.realme, as does that of the identity badge.
void RealMeNotConfiguredPage(Html& h, const http::RequestContext& ctx) {
  ApplicantBase(h, ctx, T(ctx, "shares.realme.coming_soon_title"), [&](Html& h) {
    h.Markup(
         "<main class=\"flex-1 bg-gray-50 py-12 px-4\"><div class=\"max-w-lg mx-auto rounded-lg border border-gray-200 bg-white p-6 "
         "flex gap-4\"><span class=\"text-indigo-700 text-2xl\" aria-hidden=\"true\">&#128274;</span><div><h1 class=\"text-lg "
         "font-semibold text-gray-900\">")
        .Text(T(ctx, "shares.realme.coming_soon_title"))
        .Markup("</h1><p class=\"mt-2 text-sm text-gray-700\">")
        .Text(T(ctx, "shares.realme.coming_soon_body"))
        .Markup("</p><a href=\"/apply/profile\" class=\"mt-3 inline-block text-sm text-indigo-700 hover:underline\">")
        .Text(T(ctx, "shares.realme.back_to_profile"))
        .Markup("</a></div></div></main>");
  });
}

// Turns a stored status into its text; the six values are those offered by the select on the
// profile page. An unknown or empty status gives "", so callers that must not show a blank answer
// have to test for it first.
std::string employmentLabelI18n(const http::RequestContext& ctx, std::string_view status) {
  if (status == "employed") return T(ctx, "profile.employed");
  if (status == "self_employed") return T(ctx, "profile.self_employed");
  if (status == "student") return T(ctx, "profile.student");
  if (status == "retired") return T(ctx, "profile.retired");
  if (status == "beneficiary") return T(ctx, "profile.beneficiary");
  if (status == "other") return T(ctx, "ref.type_other");
  return "";
}

// Groups a whole number by thousands. The sign is taken off first and put back at the end, so that
// it isn't counted as a digit: -123456 gives "-123,456" and not "-,123,456".
std::string shareFormatNumber(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come are a multiple of three. For 65000 that is at
    // i = 2 with three left, giving "65,000". The test i > 0 prevents a leading comma in numbers
    // such as 650.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}

// Takes cents and drops the fraction by whole-number division: 6500050 gives "$65,000/year". The
// "/year" is fixed text and is not translated.
std::string shareFormatIncome(std::int64_t cents) { return "$" + shareFormatNumber(cents / 100) + "/year"; }
// Unlike the yearly income this is not grouped: 120000 cents gives "$1200/wk".
std::string shareFormatWeeklyRent(std::int64_t cents) { return "$" + std::to_string(cents / 100) + "/wk"; }

// Exact amounts for the transaction table, with both decimals kept. 123405 gives "$1234.05".
std::string fullAccessFormatCents(std::int64_t cents) {
  // The rest needs a zero in front when it has one digit: 5 becomes ".05", while 40 becomes ".40".
  // Without this, 5 cents would read as ".5".
  const std::int64_t rem = cents % 100;
  return "$" + std::to_string(cents / 100) + (rem < 10 ? ".0" : ".") + std::to_string(rem);
}

// Text for the time left until expires, in English whatever the locale. Both times are passed in,
// so the result depends on nothing else.
std::string fullAccessMinutesLeft(std::chrono::system_clock::time_point expires,
                                  std::chrono::system_clock::time_point now) {
  const double minutes = std::chrono::duration<double>(expires - now).count() / 60.0;
  // Rounds up, so a started minute counts in full: 90 seconds are 1.5 minutes and read "2
  // minutes", and 30 seconds read "1 minute".
  const long n = static_cast<long>(std::ceil(minutes));
  // Because of the rounding up, this is reached only when the time is over: exactly 0 seconds
  // left, or less.
  if (n <= 0) return "less than 1 minute";
  if (n == 1) return "1 minute";
  return std::to_string(n) + " minutes";
}

// The kinds of documents that the public page marks as available on request. Despite the name it
// covers more than identity papers: records, test results and credit reports count too. An unknown
// kind gives false and gets the plain icon.
bool shareIsIDDoc(std::string_view t) {
  return t == "id_passport" || t == "id_licence" || t == "criminal_record" || t == "drug_test" || t == "credit_report";
}
// The narrower test, for identity papers alone: "credit_report" is true for shareIsIDDoc and false
// here, so the two can't replace each other.
bool shareIsIdentityDoc(std::string_view t) { return t == "id_passport" || t == "id_licence"; }

// The date is printed as it comes, without parsing or formatting, and an empty one would leave the
// label with nothing behind it; header tests for that before the call. The tick is hidden from
// screen readers, as the label already says it.
void VerifiedIdentityBadge(Html& h, const http::RequestContext& ctx, std::string_view verifiedAt) {
  h.Markup(
       "<span class=\"inline-flex items-center gap-1 rounded-full border border-emerald-200 bg-emerald-50 px-2 py-0.5 text-xs font-medium text-emerald-800\"")
      .Attr("title", T(ctx, "shares.realme.badge_tooltip"))
      .Markup("><span aria-hidden=\"true\">&#10004;</span> <span>")
      .Text(T(ctx, "shares.realme.badge_label") + " " + std::string(verifiedAt))
      .Markup("</span></span>");
}

}  // namespace html
