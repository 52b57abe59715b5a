// The move-out checklist page.
#include "templates/tenancies/end_of_tenancy.h"

#include "model/text.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/checklist_parts.h"
#include "templates/tenancies/tenancies.h"

namespace html {

// Draws the move-out checklist and works out how far along it is. This table fixes the order of
// the steps: for each row the page looks up the date by field name, asks whether the step is
// skipped or done, and draws a card through the shared checklist parts. The same done rule feeds
// the count, the percentage and the look of the cards, so they agree at page load. The number 8 is
// also written out in the percentage, the progress card and the form attributes, and those must
// change together with the table.
const EotStep eotSteps[8] = {
    {"notice", "notice_given_at"},
    {"meters", "meter_readings_recorded_at"},
    {"inspection", "final_inspection_at"},
    {"keys", "keys_returned_at"},
    {"utilities", "utilities_transferred_at"},
    {"bond_claim", "bond_claim_submitted_at"},
    {"bond_released", "bond_released_at"},
    {"forwarding", "forwarding_address_got_at"},
};

// Gives back a reference into d, so d has to outlive the result. A name that matches no field
// yields the static empty optional, which stays valid after the call and reads as "no date". The
// names here must match the table's dateField values letter for letter, or the step would never
// show its date.
const std::optional<std::string>& eotDate(const EndOfTenancyData& d, std::string_view f) {
  static const std::optional<std::string> none;
  if (f == "notice_given_at") return d.NoticeGivenAt;
  if (f == "meter_readings_recorded_at") return d.MeterReadingsRecordedAt;
  if (f == "final_inspection_at") return d.FinalInspectionAt;
  if (f == "keys_returned_at") return d.KeysReturnedAt;
  if (f == "utilities_transferred_at") return d.UtilitiesTransferredAt;
  if (f == "bond_claim_submitted_at") return d.BondClaimSubmittedAt;
  if (f == "bond_released_at") return d.BondReleasedAt;
  if (f == "forwarding_address_got_at") return d.ForwardingAddressGotAt;
  return none;
}

// Walks a comma-separated list and compares whole trimmed entries, so a key that is only part of
// another does not match. With "keys, meters" and key "meters", the first entry "keys" fails, the
// text up to and including the comma is dropped, and " meters" trims to a match.
bool eotIsSkipped(std::string_view key, const EndOfTenancyData& d) {
  if (!d.SkippedSteps) return false;
  std::string_view s = *d.SkippedSteps;
  while (true) {
    size_t comma = s.find(',');
    // Without a further comma the position is npos and substr takes all that is left, so the last
    // entry is tested before the loop ends. An empty list gives one empty entry, which equals no
    // step key.
    if (model::TrimSpace(s.substr(0, comma)) == key) return true;
    if (comma == std::string_view::npos) return false;
    s.remove_prefix(comma + 1);
  }
}

// A skip settles the step before its date is looked at. A date that is present but empty counts as
// no date.
bool eotStepDone(std::string_view key, const std::optional<std::string>& date, const EndOfTenancyData& d) {
  if (eotIsSkipped(key, d)) return true;
  if (date && !date->empty()) return true;
  // Matches the notice_by select on the page, which carries data-done-field for the same reason:
  // the choice alone completes the notice step.
  return key == "notice" && d.NoticeBy && !d.NoticeBy->empty();
}

int eotStepsComplete(const EndOfTenancyData& d) {
  int n = 0;
  // Skipped steps count as complete: three dated and two skipped steps give 5.
  for (const auto& s : eotSteps)
    if (eotStepDone(s.key, eotDate(d, s.dateField), d)) ++n;
  return n;
}

// The multiplication comes first because this is integer division: 6 * 100 / 8 is 75, while 6 / 8
// * 100 would be 0.
int eotProgressPct(const EndOfTenancyData& d) { return eotStepsComplete(d) * 100 / 8; }

// The empty result lets the input's placeholder show, so a stored 0 looks the same on the page as
// no amount.
std::string eotCentsToDollars(const std::optional<std::int32_t>& cents) {
  if (!cents || *cents == 0) return "";
  return centsToDollarsStr(*cents);
}

namespace {

constexpr std::string_view kInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// The input has no visible label, so the placeholder text also serves as its accessible name. The
// value attribute is left out when nothing is recorded.
void text(Html& h, std::string_view name, std::string_view placeholder, const std::optional<std::string>& v) {
  h.Markup("<input type=\"text\"").Attr("name", name).Attr("aria-label", placeholder).Attr("placeholder", placeholder);
  if (v) h.Attr("value", *v);
  h.Markup(" class=\"").Markup(kInput).Markup("\">");
}

// The record holds cents but the input works in dollars: 45050 is shown as 450.50. The dollar sign
// is laid over the input and hidden from screen readers, and pl-7 keeps the digits clear of it.
void amount(Html& h, std::string_view name, std::string_view placeholder, const std::optional<std::int32_t>& cents) {
  h.Markup(
       "<div class=\"relative\"><span aria-hidden=\"true\" class=\"absolute left-3 top-2 text-sm text-gray-600\">$"
       "</span><input type=\"number\" min=\"0\" step=\"0.01\"")
      .Attr("name", name)
      .Attr("aria-label", placeholder)
      .Attr("placeholder", placeholder)
      .Attr("value", eotCentsToDollars(cents))
      .Markup(" class=\"")
      .Markup(kInput)
      .Markup(" pl-7\"></div>");
}

// Picks the text by key, with the tests going from special to general. New Zealand is settled
// first, so the later tests apply only elsewhere.
std::string hint(const http::RequestContext& ctx, const EndOfTenancyData& d, std::string_view key) {
  // The key is copied to a string because it is joined with + below, which a string_view does not
  // offer here.
  const std::string k(key);
  if (d.IsNZ && key == "notice") return Tf(ctx, "ll.eot.hint_notice", std::to_string(d.TenantNoticeDays));
  if (d.IsNZ) return T(ctx, "ll.eot.hint_" + k);
  if (key == "notice" || key == "forwarding") return T(ctx, "ll.eot.hint_" + k + "_au");
  // The two tests for an empty authority must stand before the general bond line, which would
  // otherwise put an empty name into its text.
  if (key == "bond_claim" && d.BondAuthority.empty()) return T(ctx, "ll.eot.hint_bond_claim_nt");
  if (key == "bond_released" && d.BondAuthority.empty()) return T(ctx, "ll.eot.hint_bond_released_nt");
  if (key == "bond_claim" || key == "bond_released") return Tf(ctx, "ll.eot.hint_" + k + "_au", d.BondAuthority);
  // Reached by meters, inspection, keys and utilities, whose hints are the same inside and outside
  // New Zealand.
  return T(ctx, "ll.eot.hint_" + k);
}

// The value is a component rather than a string so that a caller can draw its own markup, as the
// end date does when none is set.
void caption(Html& h, std::string_view label, const Component& value) {
  h.Markup("<div><p class=\"text-xs font-medium uppercase tracking-wide text-gray-600\">").Text(label);
  h.Markup("</p><p class=\"mt-1 text-sm text-gray-900\">").Render(value).Markup("</p></div>");
}

}  // namespace

void EndOfTenancyPage(Html& h, const http::RequestContext& ctx, const EndOfTenancyData& d) {
  App(h, ctx, {.title = T(ctx, "ll.eot.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames);
    TenancyTabBar(h, ctx, d.TenancyID, "moveout", false);
    h.Markup(
         "<div class=\"mb-4 flex items-center justify-between print:hidden\"><h2 class=\"text-lg font-semibold "
         "text-gray-900\">")
        .Text(T(ctx, "ll.eot.title"))
        .Markup("</h2><a")
        .Attr("href", "/app/tenancies/" + d.TenancyID + "/arrears-notice")
        .Markup(
            " class=\"rounded-lg border border-gray-300 bg-white px-3 py-1.5 text-sm text-gray-700 "
            "hover:bg-gray-50\">")
        .Text(T(ctx, "ll.eot.print_arrears"))
        .Markup("</a></div>");
    h.Markup(
        "<div class=\"mb-6 grid grid-cols-2 md:grid-cols-4 gap-4 rounded-xl border border-gray-200 bg-white p-4\">");
    caption(h, T(ctx, "ll.eot.property"), [&](Html& h) { h.Text(d.PropertyAddress); });
    caption(h, T(ctx, "ll.eot.tenants"), [&](Html& h) { h.Text(d.AllTenantNames); });
    caption(h, T(ctx, "ll.eot.start_date"), [&](Html& h) { h.Text(fmtDate(d.StartDate)); });
    // A missing end date and an empty one both show the "not set" text, so fmtDate is given only a
    // non-empty date.
    caption(h, T(ctx, "ll.eot.end_date"), [&](Html& h) {
      if (d.EndDate && !d.EndDate->empty()) h.Text(fmtDate(*d.EndDate));
      else h.Markup("<span class=\"text-gray-600\">").Text(T(ctx, "ll.eot.not_set")).Markup("</span>");
    });
    h.Markup("</div>");
    const int done = eotStepsComplete(d);
    checklistProgressCard(h, "eot", T(ctx, "ll.eot.progress"), T(ctx, "ll.eot.steps_format"),
                          T(ctx, "ll.eot.all_complete"), done, 8, eotProgressPct(d));
    h.Markup("<form id=\"eot-form\" method=\"post\"")
        .Attr("action", "/app/tenancies/" + d.TenancyID + "/end-of-tenancy");
    // The form tag is still open here. These attributes have to be written before the next markup
    // closes it.
    checklistFormAttrs(h, ctx, "eot", 8, "nearest");
    h.Markup(" class=\"space-y-3\">");
    CSRFField(h, ctx);
    for (const auto& s : eotSteps) {
      const auto& date = eotDate(d, s.dateField);
      const bool skipped = eotIsSkipped(s.key, d);
      // StepCard holds only views, so the translated title and hint need named strings that live
      // until the card is drawn.
      const std::string title = T(ctx, "ll.eot.step_" + std::string(s.key)), why = hint(ctx, d, s.key);
      // Skipped is tested before done because eotStepDone is also true for a skipped step, which
      // would otherwise be drawn as Done.
      StepCard c{.prefix = "eot",
                 .key = s.key,
                 .title = title,
                 .dateField = s.dateField,
                 .dateValue = date ? std::string_view(*date) : std::string_view(),
                 .hint = why,
                 .look = skipped                       ? StepLook::Skipped
                         : eotStepDone(s.key, date, d) ? StepLook::Done
                                                       : StepLook::Open,
                 .skipped = skipped};
      // Adds the fields particular to each step. Forwarding has no branch, so its card gets no
      // further fields.
      checklistStepCard(h, ctx, c, [&](Html& h) {
        if (s.key == "notice") {
          h.Markup("<div class=\"grid grid-cols-1 md:grid-cols-3 gap-3\"><select name=\"notice_by\" data-done-field")
              .Attr("aria-label", T(ctx, "ll.eot.notice_by_label"))
              .Markup(" class=\"")
              .Markup(kInput)
              .Markup("\">");
          for (auto [value, key] : {std::pair<std::string_view, std::string_view>{"", "ll.eot.notice_who"},
                                    {"tenant", "ll.eot.notice_tenant"},
                                    {"landlord", "ll.eot.notice_landlord"},
                                    {"mutual", "ll.eot.notice_mutual"},
                                    {"fixed_term", "ll.eot.notice_fixed_term"}}) {
            // The empty prompt is never marked selected. With no recorded value, or one not in the
            // list, no option is marked and the browser shows the first, which is that prompt.
            const bool sel = !value.empty() && d.NoticeBy && *d.NoticeBy == value;
            h.Markup("<option")
                .Attr("value", value)
                .Markup(sel ? " selected>" : ">")
                .Text(T(ctx, key))
                .Markup("</option>");
          }
          h.Markup("</select><div class=\"md:col-span-2\">");
          text(h, "notice_notes", T(ctx, "ll.eot.placeholder_notice"), d.NoticeNotes);
          h.Markup("</div></div>");
        } else if (s.key == "meters") {
          text(h, "meter_notes", T(ctx, "ll.eot.placeholder_meters"), d.MeterNotes);
        } else if (s.key == "inspection") {
          text(h, "inspection_notes", T(ctx, "ll.eot.placeholder_inspection"), d.InspectionNotes);
        } else if (s.key == "keys") {
          text(h, "keys_notes", T(ctx, "ll.eot.placeholder_keys"), d.KeysNotes);
        } else if (s.key == "utilities") {
          text(h, "utilities_notes", T(ctx, "ll.eot.placeholder_utilities"), d.UtilitiesNotes);
        } else if (s.key == "bond_claim") {
          h.Markup("<div class=\"max-w-xs\">");
          amount(h, "bond_claim_amount_dollars", T(ctx, "ll.eot.claim_amount"), d.BondClaimAmountCents);
          h.Markup("</div>");
        } else if (s.key == "bond_released") {
          h.Markup("<div class=\"grid grid-cols-1 md:grid-cols-3 gap-3\">");
          amount(h, "bond_released_amount_dollars", T(ctx, "ll.eot.released_amount"), d.BondReleasedAmountCents);
          h.Markup("<div class=\"md:col-span-2\">");
          text(h, "bond_notes", T(ctx, "ll.eot.bond_notes"), d.BondNotes);
          h.Markup("</div></div>");
        }
      });
    }
    // A textarea has no value attribute, so the saved notes are written as its content.
    h.Markup(
         "<div class=\"rounded-xl border border-gray-200 bg-white p-4\"><label for=\"general_notes\" class=\"block "
         "text-xs font-medium text-gray-700 mb-1\">")
        .Text(T(ctx, "ll.eot.general_notes"))
        .Markup("</label><textarea id=\"general_notes\" name=\"general_notes\" rows=\"3\"")
        .Attr("placeholder", T(ctx, "ll.eot.placeholder_general"))
        .Markup(" class=\"")
        .Markup(kInput)
        .Markup("\">")
        .Text(d.GeneralNotes.value_or(""))
        .Markup(
            "</textarea></div><div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"px-4 py-2 "
            "rounded-lg bg-indigo-600 text-white text-sm font-medium hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.eot.save_checklist"))
        .Markup("</button><span id=\"eot-save-status\" role=\"status\" class=\"hidden text-sm text-green-700\">")
        .Text(T(ctx, "ll.eot.saved"))
        .Markup("</span></div></form>");
    checklistScript(h, ctx);
  });
}

}  // namespace html
