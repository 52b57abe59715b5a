// The applicant's profile page and the completeness panel.
#include "templates/portals/applicant_profile.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/portals/applicant_layout.h"

namespace html {
namespace {

// Shared by the inputs, selects and textareas of this page. It goes through Attr as a whole class
// value, so a control that needs one more class has to build its own string, as annual_income
// does.
constexpr std::string_view kApplicantProfileInput =
    "mt-1 block w-full rounded-md border border-gray-300 px-3 py-2 text-sm focus:border-teal-600 focus:ring-teal-600";
constexpr std::string_view kApplicantProfileLabel = "block text-sm font-medium text-gray-700";

// forID must equal the id of the control drawn next to it, or a click on the label won't focus the
// control and screen readers won't name it. The required flag adds only the star; the browser's
// own check comes from "required" in InputArgs::extra, so a mandatory field sets both.
void label(Html& h, std::string_view forID, std::string_view text, bool required = false) {
  h.Markup("<label").Attr("for", forID).Attr("class", kApplicantProfileLabel).Markup(">").Text(text);
  if (required) h.Markup(" *");
  h.Markup("</label>");
}

// Optional parts of an input. The members are views, so the strings behind them must live until
// the call returns; a T(...) result written inside the call's argument list does. extra is written
// unescaped as ready attribute text, so it takes literals from this code and no applicant data.
struct InputArgs {
  std::string_view type = "text", placeholder = {}, extra = {};
};

// Writes the tag piece by piece, which is why the closing ">" comes last: attributes added after
// it would end up as page text. The value goes through Attr, so what the applicant typed is
// escaped, while a.extra is not.
void input(Html& h, std::string_view id, std::string_view name, std::string_view value, const InputArgs& a = {}) {
  h.Markup("<input").Attr("type", a.type).Attr("id", id).Attr("name", name).Attr("value", value);
  if (!a.placeholder.empty()) h.Attr("placeholder", a.placeholder);
  h.Attr("class", kApplicantProfileInput);
  if (!a.extra.empty()) h.Markup(" ").Markup(a.extra);
  h.Markup(">");
}

// Label and input in one grid cell, tied together by the same id. Fields that need something more
// in the cell, such as a hint or a suggestion list, call label and input themselves.
void field(Html& h, std::string_view id, std::string_view labelText, std::string_view name, std::string_view value,
           const InputArgs& a = {}, bool required = false) {
  h.Markup("<div>");
  label(h, id, labelText, required);
  input(h, id, name, value, a);
  h.Markup("</div>");
}

// An empty, hidden list box. Its id has to match the data-address-suggest value of the input
// before it, and since it is positioned absolutely, the wrapper around both needs the "relative"
// class or the list would open against some outer box.
void suggestList(Html& h, std::string_view id) {
  h.Markup("<ul").Attr("id", id);
  h.Markup(
      " role=\"listbox\" class=\"hidden absolute z-20 left-0 right-0 mt-1 max-h-60 overflow-auto rounded-md border "
      "border-gray-200 bg-white shadow-lg\"></ul>");
}

// Stops inside the open summary element, so that the caller can add a translated title, counts or
// badges. The caller must then write </summary>, the body and </details>. An empty id leaves the
// attribute out.
void sectionStart(Html& h, std::string_view id, bool open, std::string_view summaryClass = {}) {
  h.Markup("<details");
  if (!id.empty()) h.Attr("id", id);
  h.Markup(" class=\"bg-white rounded-lg shadow-sm border border-gray-200 mb-4\"");
  if (open) h.Markup(" open");
  h.Markup("><summary class=\"cursor-pointer px-4 py-3 font-semibold text-gray-900");
  // Still inside the class attribute opened above, hence the leading space that keeps the extra
  // classes apart from the last one.
  if (!summaryClass.empty()) h.Markup(" ").Markup(summaryClass);
  h.Markup("\">");
}

// Picks the colours by tone: "blue", "green" and "red" match exactly and any other word gives
// amber. The text is escaped.
void notice(Html& h, std::string_view tone, std::string_view text) {
  std::string_view cls = tone == "blue"    ? "bg-blue-50 border-blue-200 text-blue-800"
                         : tone == "green" ? "bg-green-50 border-green-200 text-green-800"
                         : tone == "red"   ? "bg-red-50 border-red-200 text-red-800"
                                           : "bg-amber-50 border-amber-200 text-amber-900";
  h.Markup("<div class=\"rounded-md border px-3 py-2 text-sm mb-3 ").Markup(cls).Markup("\"");
  // Only a red notice interrupts a screen reader; the other tones are read in page order.
  if (tone == "red") h.Markup(" role=\"alert\"");
  h.Markup(">").Text(text).Markup("</div>");
}

// A small form of its own around the remove button, because the deletion is a POST. HTML does not
// allow a form inside a form, so this may be called only outside #profile-form and the add forms;
// history and references close each card before their add form starts.
void removeForm(Html& h, const http::RequestContext& ctx, const std::string& action, std::string_view confirmKey) {
  h.Markup("<form method=\"POST\"").Attr("action", action).Attr("data-confirm", T(ctx, confirmKey)).Markup(">");
  // The token has to sit inside the form to be sent with the post.
  CSRFField(h, ctx);
  h.Markup(
       "<button type=\"submit\" class=\"text-xs text-red-700 hover:text-red-900 border border-red-200 rounded px-2 "
       "py-1\">")
      .Text(T(ctx, "btn.remove"))
      .Markup("</button></form>");
}

// The first of the three sections inside #profile-form. It is the one drawn open, so the required
// name field is in view when the browser refuses to submit without it.
void personal(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  sectionStart(h, "", true);
  h.Text(T(ctx, "profile.personal")).Markup("</summary><div class=\"px-4 pb-4 grid gap-4 sm:grid-cols-2\">");
  field(h, "full_name", T(ctx, "label.full_name"), "full_name", d.FullName, {.extra = "required"}, true);
  field(h, "phone", T(ctx, "label.phone"), "phone", d.Phone, {.type = "tel", .placeholder = "021 123 4567"});
  h.Markup("<div>");
  label(h, "date_of_birth", T(ctx, "profile.date_of_birth"));
  // The hint below carries the id dob-hint; aria-describedby needs the two to stay equal.
  input(h, "date_of_birth", "date_of_birth", d.DateOfBirth, {.type = "date", .extra = "aria-describedby=\"dob-hint\""});
  h.Markup("<p id=\"dob-hint\" class=\"mt-1 text-xs text-gray-600\">")
      .Text(T(ctx, "ap.profile.dob_hint"))
      .Markup("</p></div>");
  // The e-mail address is shown as plain text, so a span takes the place of the label and the
  // address is not posted with the form.
  h.Markup("<div><span class=\"")
      .Markup(kApplicantProfileLabel)
      .Markup("\">")
      .Text(T(ctx, "label.email"))
      .Markup("</span>");
  h.Markup("<p class=\"mt-2 text-sm text-gray-900\">").Text(d.Email).Markup(" ");
  // Each branch opens one span and leaves it open; the shared markup after the if closes it. A
  // third branch would have to do the same.
  if (d.EmailVerified)
    h.Markup("<span class=\"ml-1 rounded-full bg-green-100 px-2 py-0.5 text-xs text-green-800\">")
        .Text(T(ctx, "profile.verified"));
  else
    h.Markup("<span class=\"ml-1 rounded-full bg-amber-100 px-2 py-0.5 text-xs text-amber-900\">")
        .Text(T(ctx, "profile.unverified"));
  h.Markup("</span></p></div>");
  h.Markup("<div class=\"relative sm:col-span-2\">");
  label(h, "current_address", T(ctx, "profile.current_address"));
  // The browser's autocomplete is off so that it doesn't cover the suggestion list. The wrapper
  // opened above is the "relative" box that the list needs.
  input(h, "current_address", "current_address", d.CurrentAddress,
        {.placeholder = T(ctx, "profile.address_search"),
         .extra = "autocomplete=\"off\" data-address-suggest=\"addr-suggestions\""});
  suggestList(h, "addr-suggestions");
  h.Markup("</div>");
  field(h, "current_address_since", T(ctx, "profile.moved_here"), "current_address_since", d.CurrentAddressSince,
        {.type = "date"});
  h.Markup("<div class=\"sm:col-span-2\">");
  label(h, "bio", T(ctx, "profile.about_me"));
  h.Markup("<textarea id=\"bio\" name=\"bio\" rows=\"3\"").Attr("placeholder", T(ctx, "profile.about_me_hint"));
  // A textarea has no value attribute: the stored text goes between the tags, escaped, so a
  // "</textarea>" typed into the bio can't end the field early.
  h.Attr("class", kApplicantProfileInput).Markup(">").Text(d.Bio).Markup("</textarea></div>");
  h.Markup("<div class=\"sm:col-span-2\"><h3 class=\"text-sm font-semibold text-gray-800\">")
      .Text(T(ctx, "profile.linked_accounts"))
      .Markup("</h3><div class=\"mt-1 flex gap-6 text-sm\">");
  // The provider names are written as they are and not looked up as translations; only the state
  // behind them is. Both branches leave a span open, and the two closing tags after them end it
  // and the outer one.
  for (auto [name, linked] :
       {std::pair<std::string_view, bool>{"Google:", d.GoogleLinked}, {"Apple:", d.AppleLinked}}) {
    h.Markup("<span>").Text(name).Markup(" ");
    if (linked) h.Markup("<span class=\"text-green-800\">").Text(T(ctx, "profile.connected"));
    else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "profile.not_connected"));
    h.Markup("</span></span>");
  }
  h.Markup("</div></div></div></details>");
}

// Second part of #profile-form, drawn closed. Closed sections still post their fields, so saving
// with this one folded sends the values written here. The min and max on the counts are checks by
// the browser only.
void household(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  sectionStart(h, "", false);
  h.Text(T(ctx, "profile.household")).Markup("</summary><div class=\"px-4 pb-4 grid gap-4 sm:grid-cols-2\">");
  field(h, "people_count", T(ctx, "profile.people_moving_in"), "people_count", d.PeopleCount,
        {.type = "number", .extra = "min=\"1\" max=\"20\""});
  field(h, "vehicle_count", T(ctx, "profile.vehicles"), "vehicle_count", d.VehicleCount,
        {.type = "number", .extra = "min=\"0\" max=\"20\""});
  field(h, "preferred_move_date", T(ctx, "profile.preferred_move"), "preferred_move_date", d.PreferredMoveDate,
        {.type = "date"});
  field(h, "pets", T(ctx, "profile.pets"), "pets", d.Pets, {.placeholder = T(ctx, "profile.pets_placeholder")});
  h.Markup(
      "<div class=\"flex items-center gap-2\"><input type=\"checkbox\" id=\"smoker\" name=\"smoker\" "
      "class=\"h-4 w-4 rounded border-gray-300 text-teal-700\"");
  // A browser sends a checkbox only when it is ticked, so "not a smoker" reaches the server as a
  // missing field and not as a false value.
  if (d.Smoker) h.Markup(" checked");
  h.Markup(">");
  label(h, "smoker", T(ctx, "profile.smoker"));
  h.Markup("</div></div></details>");
}

// Last part of #profile-form, also closed at first. The save button follows it outside the
// section, so it stays visible while the section is folded.
void employment(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  sectionStart(h, "", false);
  h.Text(T(ctx, "profile.employment")).Markup("</summary><div class=\"px-4 pb-4 grid gap-4 sm:grid-cols-2\">");
  h.Markup("<div>");
  label(h, "employment_status", T(ctx, "profile.employment_status"));
  h.Markup("<select id=\"employment_status\" name=\"employment_status\"")
      .Attr("class", kApplicantProfileInput)
      .Markup(">");
  h.Markup("<option value=\"\">").Text(T(ctx, "profile.select")).Markup("</option>");
  // Pairs of the posted value and its text key. The values are those that employmentLabelI18n
  // knows in applicant_shares.cpp; a status added here alone would show an empty label on the
  // shared profile. "other" borrows the text of the reference types.
  constexpr std::pair<std::string_view, std::string_view> kStatus[] = {{"employed", "profile.employed"},
                                                                       {"self_employed", "profile.self_employed"},
                                                                       {"student", "profile.student"},
                                                                       {"beneficiary", "profile.beneficiary"},
                                                                       {"retired", "profile.retired"},
                                                                       {"other", "ref.type_other"}};
  for (auto [v, k] : kStatus) {
    h.Markup("<option").Attr("value", v);
    // A stored status that isn't in the table selects nothing, and the browser then shows the
    // blank first option.
    if (d.EmploymentStatus == v) h.Markup(" selected");
    h.Markup(">").Text(T(ctx, k)).Markup("</option>");
  }
  h.Markup("</select></div><div>");
  label(h, "annual_income", T(ctx, "profile.annual_income"));
  h.Markup(
      "<div class=\"relative\"><span class=\"pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 mt-0.5 "
      "text-sm text-gray-600\" aria-hidden=\"true\">$</span>");
  // Written by hand and not through input, because the class needs pl-7 added to make room for the
  // "$" laid over the left edge. inputmode brings up a number keypad, while type text still allows
  // separators as in "65,000".
  h.Markup(
       "<input type=\"text\" inputmode=\"decimal\" id=\"annual_income\" name=\"annual_income\" placeholder=\"65,000\"")
      .Attr("value", d.AnnualIncomeDollars)
      .Attr("class", std::string(kApplicantProfileInput) + " pl-7")
      .Markup("></div></div>");
  field(h, "employer_name", T(ctx, "profile.employer"), "employer_name", d.EmployerName,
        {.placeholder = T(ctx, "profile.company_name")});
  field(h, "job_title", T(ctx, "profile.job_title"), "job_title", d.JobTitle,
        {.placeholder = T(ctx, "profile.your_role")});
  field(h, "employment_start_date", T(ctx, "profile.employment_start"), "employment_start_date", d.EmploymentStartDate,
        {.type = "date"});
  h.Markup("</div></details>");
}

// Address history: a month badge, notices about the total and the gaps, the stored entries, then
// the form that adds one. The threshold is 24 months throughout. The section lies outside
// #profile-form, as each of its forms posts to its own address.
void history(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  const int months = d.AddressHistoryMonths;
  // Starts open whenever there is something to see or do: stored entries, fewer than 24 months, or
  // a refused entry to correct. With no entries, nothing typed and 30 months it starts closed;
  // with 10 months it starts open.
  sectionStart(h, "history", !d.RentalHistory.empty() || months < 24 || d.TypedHistory,
               "flex flex-wrap items-center gap-2");
  // After a refusal this holds what was typed, otherwise an entry of empty strings, so the add
  // form below can read its values without asking which case it is in.
  const RentalHistoryEntry typed = d.TypedHistory.value_or(RentalHistoryEntry{});
  h.Text(T(ctx, "profile.address_history")).Markup(" <span class=\"text-sm font-normal text-gray-600\">(");
  h.Text(std::to_string(d.RentalHistory.size())).Markup(")</span>");
  // 30 months gives a green "30 months" and 10 gives an amber "10/24 months". Zero gets no badge,
  // as the notice in the body already tells it.
  if (months >= 24)
    h.Markup(" <span class=\"rounded-full bg-green-100 px-2 py-0.5 text-xs font-medium text-green-800\">")
        .Text(std::to_string(months) + " months")
        .Markup("</span>");
  else if (months > 0)
    h.Markup(" <span class=\"rounded-full bg-amber-100 px-2 py-0.5 text-xs font-medium text-amber-900\">")
        .Text(std::to_string(months) + "/24 months")
        .Markup("</span>");
  h.Markup("</summary><div class=\"px-4 pb-4\">");
  if (months >= 24) notice(h, "blue", T(ctx, "profile.address_history_sufficient"));
  else
    notice(h, "amber",
           T(ctx, "profile.address_history_needed") + " " + std::to_string(months) + " " +
               T(ctx, "profile.address_months_have"));
  // One notice for each gap. The suffix follows the number without a space, so a language that
  // wants one there has to have it in the translation.
  for (const auto& g : d.AddressGaps)
    notice(h, "amber",
           T(ctx, "profile.address_gap") + " " + std::to_string(g.months) + T(ctx, "profile.address_gap_suffix") + " " +
               g.from + " " + T(ctx, "profile.address_gap_and") + " " + g.to + ". " +
               T(ctx, "profile.address_gap_hint"));
  for (const auto& e : d.RentalHistory) {
    h.Markup("<div class=\"flex items-start justify-between gap-3 rounded-md border border-gray-200 p-3 mb-2\"><div>");
    h.Markup("<p class=\"font-medium text-gray-900\">")
        .Text(e.Address)
        .Markup("</p><p class=\"text-sm text-gray-600\">");
    // Joins only the parts that are present and puts a space before a part when something precedes
    // it. An entry without a start date, with the end 2023-05-01 and the rent 550, reads as the
    // "to" label, "2023-05-01" and "$550/wk", with no stray space in front.
    std::string line;
    if (!e.StartDate.empty()) line += T(ctx, "profile.from_label") + " " + e.StartDate;
    if (!e.EndDate.empty()) line += (line.empty() ? "" : " ") + T(ctx, "profile.to_label") + " " + e.EndDate;
    if (!e.WeeklyRentDollars.empty()) line += (line.empty() ? "" : " ") + ("$" + e.WeeklyRentDollars + "/wk");
    h.Text(line).Markup("</p>");
    if (!e.LandlordName.empty())
      h.Markup("<p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "ref.type_landlord") + ": " + e.LandlordName)
          .Markup("</p>");
    if (!e.ReasonForLeaving.empty())
      h.Markup("<p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "profile.reason_label") + " " + e.ReasonForLeaving)
          .Markup("</p>");
    h.Markup("</div>");
    // Called after the text column is closed, so the button becomes the second item of the flex
    // row and sits at its right edge.
    removeForm(h, ctx, "/apply/profile/rental-history/" + e.ID + "/delete", "ap.profile.confirm_remove_rental");
    h.Markup("</div>");
  }
  h.Markup("<form method=\"POST\" action=\"/apply/profile/rental-history\" class=\"mt-4 space-y-3\">");
  CSRFField(h, ctx);
  h.Markup("<h3 class=\"text-sm font-semibold text-gray-800\">").Text(T(ctx, "profile.add_address")).Markup("</h3>");
  h.Markup("<div class=\"relative\">");
  label(h, "rh_address", T(ctx, "label.address"), true);
  // The ids in this form start with rh_ because the page has other address and date fields, and
  // ids must be unique in the document. The posted names stay short, since each form is posted
  // separately.
  input(h, "rh_address", "address", typed.Address,
        {.placeholder = T(ctx, "profile.address_search"),
         .extra = "required autocomplete=\"off\" data-address-suggest=\"rh-addr-suggestions\""});
  suggestList(h, "rh-addr-suggestions");
  h.Markup("</div><div class=\"grid gap-3 sm:grid-cols-3\">");
  field(h, "rh_landlord_name", T(ctx, "profile.landlord_name"), "landlord_name", typed.LandlordName);
  field(h, "rh_landlord_email", T(ctx, "profile.landlord_email"), "landlord_email", typed.LandlordEmail,
        {.type = "email"});
  field(h, "rh_landlord_phone", T(ctx, "profile.landlord_phone"), "landlord_phone", typed.LandlordPhone,
        {.type = "tel"});
  h.Markup("</div><div class=\"grid gap-3 sm:grid-cols-3\">");
  field(h, "rh_start_date", T(ctx, "profile.start_date"), "start_date", typed.StartDate, {.type = "date"});
  field(h, "rh_end_date", T(ctx, "profile.end_date"), "end_date", typed.EndDate, {.type = "date"});
  field(h, "rh_weekly_rent", T(ctx, "profile.weekly_rent"), "weekly_rent", typed.WeeklyRentDollars,
        {.placeholder = "550"});
  h.Markup("</div><div>");
  label(h, "rh_reason", T(ctx, "profile.reason_leaving"));
  input(h, "rh_reason", "reason_for_leaving", typed.ReasonForLeaving,
        {.placeholder = T(ctx, "profile.reason_placeholder"), .extra = "aria-describedby=\"rh-reason-tip\""});
  h.Markup("<p id=\"rh-reason-tip\" class=\"mt-1 text-xs text-gray-600\">")
      .Text(T(ctx, "profile.about_me_tip"))
      .Markup("</p></div>");
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
       "hover:bg-teal-800\">")
      .Text(T(ctx, "profile.add_address"))
      .Markup("</button></form></div></details>");
}

// Referees: the stored ones with their remove buttons, then the add form. It follows the same
// pattern as history, but starts open only when a referee exists or a refused one is waiting to be
// corrected.
void references(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  sectionStart(h, "references", !d.References.empty() || d.TypedReference);
  // A refused referee fills the form again; otherwise all fields are empty strings.
  const ReferenceEntry typed = d.TypedReference.value_or(ReferenceEntry{});
  h.Text(T(ctx, "profile.references")).Markup(" <span class=\"text-sm font-normal text-gray-600\">(");
  h.Text(std::to_string(d.References.size())).Markup(")</span></summary><div class=\"px-4 pb-4\">");
  for (const auto& r : d.References) {
    h.Markup("<div class=\"flex items-start justify-between gap-3 rounded-md border border-gray-200 p-3 mb-2\"><div>");
    h.Markup("<p><span class=\"font-medium text-gray-900\">").Text(r.Name).Markup("</span> ");
    h.Markup("<span class=\"rounded-full bg-gray-100 px-2 py-0.5 text-xs text-gray-700\">")
        .Text(refTypeLabel(ctx, r.RefType))
        .Markup("</span></p><p class=\"text-sm text-gray-600\">");
    // E-mail and phone on one line, with a space only between two present values: a referee with
    // just a phone number gets the number alone.
    std::string contact = r.Email;
    if (!r.Phone.empty()) contact += (contact.empty() ? "" : " ") + r.Phone;
    h.Text(contact).Markup("</p>");
    if (!r.Relationship.empty())
      h.Markup("<p class=\"text-sm text-gray-600\">")
          .Text(T(ctx, "profile.relationship") + ": " + r.Relationship)
          .Markup("</p>");
    h.Markup("</div>");
    removeForm(h, ctx, "/apply/profile/references/" + r.ID + "/delete", "ap.profile.confirm_remove_ref");
    h.Markup("</div>");
  }
  // The attribute carries the translated message that asks for a contact, so a script can show it
  // without a text table of its own.
  h.Markup("<form method=\"POST\" action=\"/apply/profile/references\" class=\"mt-4 space-y-3\"")
      .Attr("data-ref-form", T(ctx, "ap.profile.ref_contact_required"))
      .Markup(">");
  CSRFField(h, ctx);
  h.Markup("<h3 class=\"text-sm font-semibold text-gray-800\">").Text(T(ctx, "profile.add_reference")).Markup("</h3>");
  h.Markup("<div class=\"grid gap-3 sm:grid-cols-2\">");
  field(h, "ref_name", T(ctx, "label.name"), "ref_name", typed.Name, {.extra = "required"}, true);
  h.Markup("<div>");
  label(h, "ref_type", T(ctx, "label.type"));
  h.Markup("<select id=\"ref_type\" name=\"ref_type\"").Attr("class", kApplicantProfileInput).Markup(">");
  // The options come from the model's list, while refTypeLabel has its own comparisons; a type
  // added to the model only would be offered under the "other" label.
  for (std::string_view v : model::kReferenceTypes) {
    h.Markup("<option").Attr("value", v);
    // On an empty form RefType is "", which normally matches no option, so the browser preselects
    // the first type in the model's list.
    if (typed.RefType == v) h.Markup(" selected");
    h.Markup(">").Text(refTypeLabel(ctx, v)).Markup("</option>");
  }
  h.Markup("</select></div></div>");
  h.Markup(
      "<div id=\"ref-hint\" class=\"rounded-md border border-blue-200 bg-blue-50 px-3 py-2 text-sm text-blue-800\">");
  // Each word serves both as the attribute value and as the end of the text key: "landlord" gives
  // ap.profile.ref_hint_landlord. All the hints are written into the page, each marked with the
  // type it belongs to.
  for (std::string_view t : {"landlord", "employer", "personal"})
    h.Markup("<p")
        .Attr("data-ref-hint-for", t)
        .Markup(">")
        .Text(T(ctx, "ap.profile.ref_hint_" + std::string(t)))
        .Markup("</p>");
  h.Markup("</div><p class=\"text-xs text-gray-600\">").Text(T(ctx, "ap.profile.ref_contact_hint")).Markup("</p>");
  h.Markup("<div class=\"grid gap-3 sm:grid-cols-2\">");
  field(h, "ref_email", T(ctx, "label.email"), "ref_email", typed.Email, {.type = "email"});
  field(h, "ref_phone", T(ctx, "label.phone"), "ref_phone", typed.Phone, {.type = "tel"});
  h.Markup("</div>");
  field(h, "relationship", T(ctx, "profile.relationship"), "relationship", typed.Relationship,
        {.placeholder = T(ctx, "profile.relationship_hint")});
  h.Markup("<div>");
  label(h, "ref_notes", T(ctx, "label.notes"));
  h.Markup("<textarea id=\"ref_notes\" name=\"ref_notes\" rows=\"2\"")
      .Attr("placeholder", T(ctx, "profile.additional_context"));
  h.Attr("class", kApplicantProfileInput).Markup(">").Text(typed.Notes).Markup("</textarea></div>");
  h.Markup(
       "<button type=\"submit\" class=\"rounded-md bg-teal-700 px-4 py-2 text-sm font-medium text-white "
       "hover:bg-teal-800\">")
      .Text(T(ctx, "profile.add_reference"))
      .Markup("</button></form></div></details>");
}

}  // namespace

// Shared with the shared-profile pages, whose reference badges take their text from here. An empty
// or unknown type is not an error and gets the "other" text.
std::string refTypeLabel(const http::RequestContext& ctx, std::string_view refType) {
  if (refType == "employer") return T(ctx, "ref.type_employer");
  if (refType == "landlord") return T(ctx, "ref.type_landlord");
  if (refType == "personal") return T(ctx, "ref.type_personal");
  return T(ctx, "ref.type_other");
}

// Draws the page inside the signed-in frame. ErrMsg wins over Flash and gets the "ERR:" prefix
// that turns the banner red; when both are empty the frame falls back to the request's own flash.
// The content lambda captures by reference, so it must run before this function returns.
void ApplicantProfilePage(Html& h, const http::RequestContext& ctx, const ApplicantProfileData& d) {
  // The shell's banner shows the result of the last post: red for a refusal or a failure.
  ApplicantApp(
      h, ctx, T(ctx, "profile.title"), "profile",
      [&](Html& h) {
        h.Markup("<h1 class=\"text-2xl font-bold text-gray-900 mb-4\">").Text(T(ctx, "profile.title")).Markup("</h1>");
        // This form encloses exactly three sections, so one save posts personal, household and
        // employment together, folded or not.
        h.Markup("<form method=\"POST\" action=\"/apply/profile\" id=\"profile-form\">");
        CSRFField(h, ctx);
        personal(h, ctx, d);
        household(h, ctx, d);
        employment(h, ctx, d);
        h.Markup(
             "<button type=\"submit\" class=\"mb-6 rounded-md bg-teal-700 px-5 py-2 text-sm font-medium text-white "
             "hover:bg-teal-800\">")
            .Text(T(ctx, "btn.save"))
            .Markup("</button></form>");
        // These two come after </form> on purpose. They contain forms of their own, and a browser
        // drops a form tag nested in another, which would make their buttons post the profile
        // instead.
        history(h, ctx, d);
        references(h, ctx, d);
        // defer lets the script run only once the whole page is parsed, so the fields and lists
        // above exist by then.
        h.Markup("<script").Attr("src", staticURL("/static/applicant-profile.js")).Markup(" defer></script>");
      },
      d.ErrMsg.empty() ? d.Flash : "ERR:" + d.ErrMsg);
}

// Returns no frame around the panel, since it is put into a page that is already there. The
// percentage and the bar are always drawn, the chips only when something is missing.
void ProfileCompletenessBar(Html& h, const http::RequestContext& ctx, int pct,
                            const std::vector<std::string>& missing) {
  // One string feeds both the number and the bar: 60 gives the text "60%" and the style "width:
  // 60%". Nothing here limits pct, so it has to arrive as a value from 0 to 100.
  const std::string p = std::to_string(pct);
  h.Markup(
       "<div class=\"mb-4\"><div class=\"flex items-center justify-between mb-1\"><span class=\"text-sm font-medium "
       "text-gray-700\">")
      .Text(T(ctx, "shares.profile_completeness"))
      .Markup("</span><span class=\"text-sm font-bold text-teal-800\">")
      .Text(p + "%")
      .Markup(
          "</span></div><div class=\"w-full h-2 rounded-full bg-gray-200\"><div class=\"h-2 rounded-full bg-teal-600 "
          "transition-all\"")
      .Attr("style", "width: " + p + "%")
      .Markup("></div></div>");
  if (!missing.empty()) {
    h.Markup("<div class=\"mt-2 flex flex-wrap gap-2\">");
    // Each item is a key and not a text: it selects the link target in the model and the label
    // under shares.missing. A new key therefore needs an entry in both places.
    for (const auto& item : missing)
      h.Markup("<a")
          .Attr("href", model::missingItemLink(item))
          .Markup(
              " class=\"inline-block rounded-full border border-amber-300 bg-amber-50 px-2.5 py-0.5 text-xs text-amber-900 "
              "hover:bg-amber-100\">")
          .Text(T(ctx, "shares.missing." + item))
          .Markup("</a>");
    h.Markup("</div>");
  }
  h.Markup("</div>");
}

}  // namespace html
