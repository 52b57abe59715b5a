// The applicant's applications page inside the signed-in applicant shell.
#include "templates/portals/applicant_applications.h"

#include "templates/applicants/detail.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Writes the signed-in applicant's list of applications and the form that sends a new one. Control
// runs from ApplicantApplicationsPage to submitForm and then to applicationCard for each
// application, which calls coApplicants for the people on it. One optional refusal travels down
// this path: the page gives it to the submit form when it names no application, and a card passes
// it on only when the ID is its own. The status string decides which forms a card offers. Nothing
// is stored between calls.
constexpr std::string_view kInput = "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm";
constexpr std::string_view kBtn = "rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white hover:bg-teal-800";

// The gate for changing an application: removing or adding co-applicants and withdrawing depend on
// it. A status it does not list, including an unknown one, counts as decided and makes the card
// read-only.
bool undecided(std::string_view status) { return status == "pending" || status == "reviewing"; }

// Takes a pointer because a refusal is optional: null writes nothing, so callers need no check of
// their own.
void refusalNote(Html& h, const ApplicantApplicationsRefusal* r) {
  if (r)
    h.Markup("<p role=\"alert\" data-field-error class=\"text-sm font-medium text-red-700\">")
        .Text(r->Message)
        .Markup("</p>");
}

// Draws the form for a new application. r is either null, for a blank form, or a refusal of this
// very form, whose message, landlord email and notes are put back.
void submitForm(Html& h, const http::RequestContext& ctx, const ApplicantApplicationsRefusal* r) {
  Card(h, [&](Html& h) {
    h.Markup("<div class=\"p-5\"><h2 class=\"text-lg font-semibold text-gray-900 mb-1\">")
        .Text(T(ctx, "apps.apply_to_landlord"));
    h.Markup("</h2><p class=\"text-sm text-gray-600 mb-3\">").Text(T(ctx, "apps.landlord_email_hint")).Markup("</p>");
    h.Markup("<form id=\"app-form\" method=\"POST\" action=\"/apply/applications\" class=\"space-y-3\">");
    CSRFField(h, ctx);
    refusalNote(h, r);
    h.Markup("<div><label for=\"landlord_email\" class=\"block text-sm font-medium text-gray-700\">");
    h.Text(T(ctx, "apps.landlord_email"))
        .Markup(
            " *</label><input type=\"email\" id=\"landlord_email\" name=\"landlord_email\" "
            "required autocomplete=\"off\" data-listing-lookup");
    // The value attribute is written only after a refusal; on a normal visit the field stays empty
    // and the placeholder shows.
    if (r) h.Attr("value", r->LandlordEmail);
    h.Attr("placeholder", T(ctx, "ap.apps.placeholder_email")).Attr("class", kInput).Markup("></div>");
    // Written on every visit but hidden by its class, with the text already translated, so showing
    // it in the browser takes no more than a class change.
    h.Markup(
        "<div id=\"agency-warning\" class=\"hidden rounded-md border border-amber-300 bg-amber-50 px-3 py-2 text-sm "
        "text-amber-900\" role=\"status\">");
    h.Text(T(ctx, "ap.apps.agency_warning_detail")).Markup("</div>");
    // The picker also starts hidden, and its select is written without options. The chosen
    // properties of this draw are not put back after a refusal, as the refusal holds only the
    // email and the notes.
    h.Markup(
        "<div id=\"property-picker\" class=\"hidden\"><label for=\"property_id\" class=\"block text-sm font-medium "
        "text-gray-700\">");
    // With multiple set, the browser sends one property_id for each selected option, so the field
    // can occur several times in one post, or not at all.
    h.Text(T(ctx, "apps.which_property"))
        .Markup("</label><select id=\"property_id\" name=\"property_id\" multiple size=\"4\"");
    h.Attr("class", kInput)
        .Markup("></select><p class=\"mt-1 text-xs text-gray-600\">")
        .Text(T(ctx, "apps.bundle_hint"));
    h.Markup("</p></div><div><label for=\"app_notes\" class=\"block text-sm font-medium text-gray-700\">");
    h.Text(T(ctx, "apps.notes_optional"))
        .Markup("</label><textarea id=\"app_notes\" name=\"notes\" rows=\"2\" maxlength=\"10000\"");
    h.Attr("placeholder", T(ctx, "apps.notes_placeholder")).Attr("class", kInput).Markup(">");
    if (r) h.Text(r->Notes);
    h.Markup("</textarea></div>");
    h.Markup("<button type=\"submit\"").Attr("class", kBtn).Markup(">").Text(T(ctx, "apps.submit_application"));
    h.Markup("</button></form></div>");
  });
}

// Draws the co-applicants in two independent parts: the list, shown in any status when it has
// entries, and the form to add one, shown only while the application is undecided. r must already
// belong to this application, which applicationCard sees to.
void coApplicants(Html& h, const http::RequestContext& ctx, const ApplicantApplication& a,
                  const ApplicantApplicationsRefusal* r) {
  if (!a.CoApplicants.empty()) {
    h.Markup("<div class=\"mt-3\"><h3 class=\"text-xs font-semibold uppercase tracking-wide text-gray-600\">");
    h.Text(T(ctx, "apps.coapplicants")).Markup("</h3><ul class=\"mt-1 space-y-1\">");
    for (const auto& c : a.CoApplicants) {
      h.Markup("<li class=\"flex items-center gap-2 text-sm text-gray-800\"><span>").Text(c.FullName);
      // Relationship and email are optional. Each brings its own separator, so a missing one
      // leaves no stray dot: a name with only an email reads "Name · email".
      if (!c.Relationship.empty()) h.Text(" · ").Text(c.Relationship);
      if (!c.Email.empty()) h.Text(" · ").Text(c.Email);
      h.Markup("</span>");
      if (undecided(a.Status)) {
        // Each remove button is its own small form, with both IDs in the path: application "a1"
        // and co-applicant "c2" give /apply/applications/a1/co-applicant/c2/delete.
        h.Markup("<form method=\"POST\"")
            .Attr("action", "/apply/applications/" + a.ID + "/co-applicant/" + c.ID + "/delete");
        h.Markup(">");
        CSRFField(h, ctx);
        h.Markup("<button type=\"submit\" class=\"px-2 text-red-700 hover:text-red-900\"");
        // The button shows only a cross, so the aria-label gives screen readers its meaning.
        h.Attr("aria-label", T(ctx, "apps.coapplicant_remove")).Markup(">&times;</button></form>");
      }
      h.Markup("</li>");
    }
    h.Markup("</ul></div>");
  }
  if (!undecided(a.Status)) return;
  // The add form is normally folded away. After a refusal it is drawn open, since the message and
  // the typed values inside it would otherwise be out of sight.
  h.Markup("<details class=\"mt-3\"")
      .Markup(r ? " open" : "")
      .Markup("><summary class=\"cursor-pointer text-sm font-medium text-teal-800\">");
  h.Text(T(ctx, "apps.coapplicant_add")).Markup("</summary>");
  refusalNote(h, r);
  h.Markup("<form method=\"POST\"");
  h.Attr("action", "/apply/applications/" + a.ID + "/co-applicant")
      .Markup(" class=\"mt-2 grid gap-2 sm:grid-cols-4\">");
  CSRFField(h, ctx);
  // Writes one input without a visible label: the same text serves as placeholder and aria-label,
  // and the latter still names the field once something is typed.
  auto field = [&](std::string_view type, std::string_view name, std::string_view key, bool required, int max) {
    h.Markup("<input")
        .Attr("type", type)
        .Attr("name", name)
        .Attr("placeholder", T(ctx, key))
        .Attr("aria-label", T(ctx, key));
    // Picks the refused value by field name. Anything other than "full_name" and "email" gets the
    // relationship, so a fourth field would need its own branch here.
    if (r) h.Attr("value", name == "full_name" ? r->FullName : name == "email" ? r->Email : r->Relationship);
    h.Attr("maxlength", std::to_string(max)).Attr("class", "rounded-md border border-gray-300 px-3 py-2 text-sm");
    if (required) h.Markup(" required");
    h.Markup(">");
  };
  field("text", "full_name", "apps.coapplicant_name", true, 200);
  field("email", "email", "apps.coapplicant_email", false, 254);
  field("text", "relationship", "apps.coapplicant_rel", false, 200);
  h.Markup("<button type=\"submit\"").Attr("class", kBtn).Markup(">").Text(T(ctx, "apps.coapplicant_save"));
  h.Markup("</button></form></details>");
}

// Draws one application as a card. r is the page's refusal and may belong to another card or to
// the submit form, so it must not be used here without the ID check made further down.
void applicationCard(Html& h, const http::RequestContext& ctx, const ApplicantApplication& a,
                     const ApplicantApplicationsRefusal* r) {
  // Only withdrawn and rejected applications turn grey; an approved one keeps the white card
  // although it is decided too.
  const bool closed = a.Status == "withdrawn" || a.Status == "rejected";
  h.Markup("<article")
      .Attr("class", closed ? "rounded-lg border border-gray-300 bg-gray-50 p-4 mb-3"
                            : "rounded-lg border border-gray-200 bg-white p-4 mb-3");
  h.Markup(
      " data-application><div class=\"flex flex-wrap items-start justify-between gap-3\"><div class=\"min-w-0 "
      "flex-1\"><div class=\"flex flex-wrap items-center gap-2\">");
  // The name may be missing, and then the email alone identifies the landlord. It may break
  // anywhere, so a long address does not widen the card.
  if (!a.LandlordName.empty())
    h.Markup("<span class=\"font-semibold text-gray-900\">").Text(a.LandlordName).Markup("</span>");
  h.Markup("<span class=\"text-sm text-gray-600 break-all\">").Text(a.LandlordEmail).Markup("</span>");
  h.Markup("<span").Attr("class", "inline-flex rounded-full px-2 py-0.5 text-xs font-medium " +
                                      std::string(appStatusColor(a.Status)));
  h.Markup(">").Text(appStatusLabelI18n(ctx, a.Status)).Markup("</span>");
  // The chip appears from two applications upwards. A size of 0 (no bundle) or 1 shows none; with
  // 3, the number 3 is put into the translated text.
  if (a.BundleSize > 1)
    h.Markup("<span class=\"inline-flex rounded-full bg-teal-100 px-2 py-0.5 text-xs font-medium text-teal-900\">")
        .Text(Tf(ctx, "apps.bundle_chip", a.BundleSize))
        .Markup("</span>");
  h.Markup("</div>");
  if (!a.PropertyAddress.empty())
    h.Markup("<p class=\"mt-1 text-sm text-gray-800\"><span class=\"font-medium\">")
        .Text(T(ctx, "apps.property"))
        .Markup("</span> ")
        .Text(a.PropertyAddress)
        .Markup("</p>");
  h.Markup("<p class=\"mt-1 text-sm text-gray-600\">")
      .Text(T(ctx, "apps.submitted"))
      .Text(" ")
      .Text(a.CreatedAt)
      .Markup("</p>");
  // whitespace-pre-line keeps the line breaks the applicant typed, which HTML would otherwise fold
  // into spaces.
  if (!a.Notes.empty())
    h.Markup("<p class=\"mt-2 text-sm text-gray-600 whitespace-pre-line\">").Text(a.Notes).Markup("</p>");
  // Needs both a reason and an approved or rejected status. A reason on a withdrawn or still open
  // application is not shown to the applicant.
  if (!a.DecisionReason.empty() && (a.Status == "approved" || a.Status == "rejected")) {
    h.Markup(
        "<div class=\"mt-3 rounded-md bg-gray-100 px-3 py-2\"><h3 class=\"text-xs font-semibold uppercase "
        "tracking-wide text-gray-600\">");
    h.Text(T(ctx, "apps.decision_reason")).Markup("</h3><p class=\"text-sm text-gray-800 whitespace-pre-line\">");
    h.Text(a.DecisionReason).Markup("</p>");
    if (!a.DecidedAt.empty()) h.Markup("<p class=\"text-xs text-gray-600\">").Text(a.DecidedAt).Markup("</p>");
    h.Markup("</div>");
  }
  // Hands the refusal on only to its own card. If it names "a2", the card of "a1" gets null and
  // stays folded, while "a2" opens with the message.
  coApplicants(h, ctx, a, r && r->ApplicationID == a.ID ? r : nullptr);
  // Ends the text column first, so that the withdraw form becomes its neighbour in the flex row
  // and sits at the card's right.
  h.Markup("</div>");
  if (undecided(a.Status)) {
    h.Markup("<form method=\"POST\"").Attr("action", "/apply/applications/" + a.ID + "/withdraw");
    h.Attr("data-confirm", T(ctx, "ap.apps.confirm_withdraw")).Markup(">");
    CSRFField(h, ctx);
    h.Markup("<button type=\"submit\" class=\"text-sm font-medium text-red-700 hover:text-red-900\">");
    h.Text(T(ctx, "btn.withdraw")).Markup("</button></form>");
  }
  h.Markup("</div></article>");
}

}  // namespace

// refused may be null, which is the normal visit. Otherwise its ApplicationID alone decides where
// the message and the typed values show up.
void ApplicantApplicationsPage(Html& h, const http::RequestContext& ctx, std::string_view flash,
                               const std::vector<ApplicantApplication>& apps,
                               const ApplicantApplicationsRefusal* refused) {
  ApplicantApp(
      h, ctx, T(ctx, "apps.title"), "applications",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "apps.title")).Markup("</h1>");
        applyShareHint(h, ctx, "applications");
        // An empty ApplicationID marks a refused new application. With an ID set, the submit form
        // is drawn blank and the matching card shows the message.
        submitForm(h, ctx, refused && refused->ApplicationID.empty() ? refused : nullptr);
        // With defer the script runs once the whole page is parsed, so it can also find the cards
        // that are written after it.
        h.Markup("<script").Attr("src", staticURL("/static/applicant-applications.js")).Markup(" defer></script>");
        h.Markup("<section class=\"mt-6\"").Attr("aria-label", T(ctx, "apps.title")).Markup(">");
        if (apps.empty())
          h.Markup("<p class=\"text-center text-sm text-gray-600\">")
              .Text(T(ctx, "apps.no_applications_yet"))
              .Markup("</p>");
        for (const auto& a : apps) applicationCard(h, ctx, a, refused);
        h.Markup("</section>");
      },
      flash);
}

}  // namespace html
