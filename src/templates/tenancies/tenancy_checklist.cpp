// The move-in checklist page.
#include "templates/tenancies/tenancy_checklist.h"

#include <fmt/format.h>

#include "model/text.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/tenancies/checklist_parts.h"
#include "templates/tenancies/tenancies.h"

namespace html {

// Draws the move-in checklist page of a tenancy from one TenancyChecklistData record. The step
// table drives it: the progress count and the page loop both walk the table, look up each step's
// date by field name, test the skip list by key and pass over the New Zealand steps elsewhere.
// Each remaining step becomes a card inside a single form, so the notes and the bond amount are
// posted together. The record is only read here.
const ChecklistStep checklistSteps[10] = {
    {"tenancy_agreement", "tenancy_agreement_signed_at", "tenancy_agreement", false},
    {"bond_received", "bond_received_at", "", false},
    {"bond_lodged", "bond_lodged_at", "bond_lodgement", false},
    {"healthy_homes", "healthy_homes_statement_at", "healthy_homes", true},
    {"insulation", "insulation_statement_at", "", true},
    {"smoke_alarms", "smoke_alarms_checked_at", "", false},
    {"meter_readings", "meter_readings_at", "", false},
    {"keys_handed", "keys_handed_at", "", false},
    {"condition_report", "condition_report_at", "condition_report", false},
    {"tenant_info_pack", "tenant_info_pack_at", "", false},
};
// Repeats the non-empty docType values of checklistSteps, so a step given a new document type
// needs it added here too and the array size raised in the header.
const std::string_view checklistDocTypes[4] = {"tenancy_agreement", "bond_lodgement", "healthy_homes",
                                               "condition_report"};

// Returns a reference into d, valid as long as d is, or to the static empty value when the name
// matches no step. A dateField added to checklistSteps needs its own line here, or its step would
// stay open whatever date is stored.
const std::optional<std::string>& checklistDate(const TenancyChecklistData& d, std::string_view f) {
  static const std::optional<std::string> none;
  if (f == "tenancy_agreement_signed_at") return d.TenancyAgreementSignedAt;
  if (f == "bond_received_at") return d.BondReceivedAt;
  if (f == "bond_lodged_at") return d.BondLodgedAt;
  if (f == "healthy_homes_statement_at") return d.HealthyHomesStatementAt;
  if (f == "insulation_statement_at") return d.InsulationStatementAt;
  if (f == "smoke_alarms_checked_at") return d.SmokeAlarmsCheckedAt;
  if (f == "meter_readings_at") return d.MeterReadingsAt;
  if (f == "keys_handed_at") return d.KeysHandedAt;
  if (f == "condition_report_at") return d.ConditionReportAt;
  if (f == "tenant_info_pack_at") return d.TenantInfoPackAt;
  return none;
}

// Walks the list with a view, so no entry is copied. For key "keys_handed" and "insulation,
// keys_handed" the first comma is at 10, "insulation" fails, 11 characters are dropped, and the
// rest matches once its blank is trimmed. Whole entries are compared, so part of a key does not
// count.
bool checklistIsSkipped(std::string_view key, const TenancyChecklistData& d) {
  if (!d.SkippedSteps) return false;
  std::string_view s = *d.SkippedSteps;
  while (true) {
    size_t comma = s.find(',');
    // Without a comma the length is npos, which takes the whole rest: the last entry needs no case
    // of its own, but must be tested before the loop gives up.
    if (model::TrimSpace(s.substr(0, comma)) == key) return true;
    if (comma == std::string_view::npos) return false;
    s.remove_prefix(comma + 1);
  }
}

// A step that is both skipped and dated counts once. Steps not shown are passed over before the
// skip test, so a skipped "insulation" outside New Zealand adds nothing and the result stays
// within checklistStepsTotal.
int checklistStepsDone(const TenancyChecklistData& d) {
  int n = 0;
  for (const auto& s : checklistSteps) {
    if (s.nzOnly && !d.IsNZ) continue;
    const auto& date = checklistDate(d, s.dateField);
    if (checklistIsSkipped(s.key, d) || (date && !date->empty())) ++n;
  }
  return n;
}

// Must agree with checklistSteps: ten entries, two of them nzOnly, leaves eight. Adding a step or
// changing an nzOnly flag means changing these numbers.
int checklistStepsTotal(const TenancyChecklistData& d) { return d.IsNZ ? 10 : 8; }

// Only an absent amount gives the empty string; a stored 0 is still converted, which keeps "not
// recorded" apart from "no bond".
std::string checklistBondDollars(const std::optional<std::int32_t>& cents) {
  if (!cents) return "";
  return centsToDollarsStr(*cents);
}

namespace {

constexpr std::string_view kTenancyChecklistInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";

// The id must be that of the input written next, since the label's "for" is what ties the two
// together.
void fieldLabel(Html& h, std::string_view id, std::string_view text) {
  h.Markup("<label").Attr("for", id).Markup(" class=\"block text-xs font-medium text-gray-700 mb-1\">").Text(text);
  h.Markup("</label>");
}

// The name doubles as the element id, so the same string has to be given to fieldLabel. An unset
// value writes no value attribute, which lets the placeholder show.
void tenancyChecklistTextInput(Html& h, std::string_view name, std::string_view placeholder,
                               const std::optional<std::string>& v) {
  h.Markup("<input type=\"text\"").Attr("id", name).Attr("name", name).Attr("placeholder", placeholder);
  if (v) h.Attr("value", *v);
  h.Markup(" class=\"").Markup(kTenancyChecklistInput).Markup("\">");
}

// Writes at most one link. A step without a document type gets none; a linked document with an
// address opens in a new tab; otherwise, also when the document has no address, the link leads to
// the property's documents page for an upload.
void docLink(Html& h, const http::RequestContext& ctx, const TenancyChecklistData& d, std::string_view docType) {
  if (docType.empty()) return;
  auto it = d.LinkedDocs.find(std::string(docType));
  if (it != d.LinkedDocs.end() && !it->second.URL.empty()) {
    h.Markup(
         "<a target=\"_blank\" rel=\"noopener\" class=\"inline-block text-xs font-medium text-teal-700 "
         "hover:underline\"")
        .URLAttr("href", it->second.URL)
        .Markup(">")
        .Text(T(ctx, "ll.checklist.view_prefix") + " " + it->second.Filename + " \u2192")
        .Markup("</a>");
    return;
  }
  h.Markup("<a class=\"inline-block text-xs text-gray-600 hover:text-gray-900 hover:underline\"")
      .Attr("href", "/app/documents?property=" + d.PropertyID)
      .Markup(">")
      .Text(T(ctx, "ll.checklist.upload_doc") + " \u2192")
      .Markup("</a>");
}

}  // namespace

// The prefix "cl" is shared by the progress card, the form attributes, the step cards and the save
// status element, so it has to change in all of them together.
void TenancyChecklistPage(Html& h, const http::RequestContext& ctx, const TenancyChecklistData& d) {
  App(h, ctx, {.title = T(ctx, "ll.checklist.title"), .active = "tenancies", .flash = d.Flash}, [&](Html& h) {
    TenancyPageHeader(h, ctx, d.TenancyID, d.PropertyAddress, d.AllTenantNames);
    TenancyTabBar(h, ctx, d.TenancyID, "checklist", false);
    h.Markup("<h2 class=\"text-lg font-semibold text-gray-900 mb-4\">").Text(T(ctx, "ll.checklist.title"));
    h.Markup("</h2>");
    const int done = checklistStepsDone(d), total = checklistStepsTotal(d);
    // The percentage is cut to a whole number: 3 of 8 steps gives 300 / 8 = 37. The multiplication
    // comes first because 3 / 8 alone would be 0, and the total is 10 or 8, so the divisor is
    // never zero.
    checklistProgressCard(h, "cl", T(ctx, "ll.checklist.progress"), T(ctx, "ll.checklist.steps_format"),
                          T(ctx, "ll.checklist.all_complete"), done, total, done * 100 / total);
    h.Markup("<form id=\"checklist-form\" method=\"post\"")
        .Attr("action", "/app/tenancies/" + d.TenancyID + "/checklist");
    // Called while the form's opening tag is still unfinished; the next call closes it.
    checklistFormAttrs(h, ctx, "cl", total, "down");
    h.Markup(" class=\"space-y-3\">");
    CSRFField(h, ctx);
    for (const auto& s : checklistSteps) {
      // The same test as in checklistStepsDone, which keeps the number of cards equal to the total
      // shown above.
      if (s.nzOnly && !d.IsNZ) continue;
      const auto& date = checklistDate(d, s.dateField);
      const bool skipped = checklistIsSkipped(s.key, d);
      const std::string key(s.key);
      std::string title = T(ctx, "ll.checklist.step_" + key), hint = T(ctx, "ll.checklist.hint_" + key);
      // No bond authority (the Northern Territory): the landlord holds the deposit.
      const bool landlordHolds = !d.IsNZ && d.BondAuthority.empty();
      // The cases without a bond authority come first because they also satisfy the !d.IsNZ tests
      // further down, which would put an empty name into the text. In New Zealand no case applies
      // and the step's general texts stand.
      if (landlordHolds && key == "bond_lodged") {
        title = T(ctx, "ll.checklist.step_bond_held_nt");
        hint = T(ctx, "ll.checklist.hint_bond_held_nt");
      } else if (landlordHolds && key == "bond_received") {
        hint = T(ctx, "ll.checklist.hint_bond_received_nt");
      } else if (!d.IsNZ && key == "bond_lodged") {
        title = Tf(ctx, "ll.checklist.step_bond_lodged_au", d.BondAuthority);
        hint = Tf(ctx, "ll.checklist.hint_bond_lodged_au", d.BondAuthority);
      } else if (!d.IsNZ && key == "bond_received") {
        hint = Tf(ctx, "ll.checklist.hint_bond_received_au", d.BondAuthority);
      }
      // A skip outranks a date, so a step with both is drawn as skipped. The date is read only
      // after checking that it is present; an absent one becomes an empty view.
      StepCard c{.prefix = "cl",
                 .key = s.key,
                 .title = title,
                 .dateField = s.dateField,
                 .dateValue = date ? std::string_view(*date) : std::string_view(),
                 .hint = hint,
                 .look = skipped                    ? StepLook::Skipped
                         : (date && !date->empty()) ? StepLook::Done
                                                    : StepLook::Open,
                 .skipped = skipped};
      // The card body captures this iteration's variables by reference, so it has to run before
      // the iteration ends and must not be kept for later.
      checklistStepCard(h, ctx, c, [&](Html& h) {
        docLink(h, ctx, d, s.docType);
        if (key == "bond_received") {
          h.Markup("<div class=\"max-w-xs\">");
          fieldLabel(h, "bond_amount_dollars", T(ctx, "ll.checklist.label_bond_amount"));
          // The field is in dollars while the record holds cents; the step of 0.01 lets the cents
          // be entered.
          h.Markup(
               "<input type=\"number\" id=\"bond_amount_dollars\" name=\"bond_amount_dollars\" step=\"0.01\" "
               "min=\"0\"")
              .Attr("placeholder", T(ctx, "ll.checklist.placeholder_bond_amount"))
              .Attr("value", checklistBondDollars(d.BondAmountCents))
              .Markup(" class=\"")
              .Markup(kTenancyChecklistInput)
              .Markup("\"></div>");
        } else if (key == "bond_lodged" && d.IsNZ) {
          // The reference is asked for in New Zealand only; elsewhere this card's body holds just
          // the document link.
          h.Markup("<div class=\"max-w-xs\">");
          fieldLabel(h, "bond_lodgement_ref", T(ctx, "ll.checklist.label_lodgement_ref"));
          tenancyChecklistTextInput(h, "bond_lodgement_ref", T(ctx, "ll.checklist.placeholder_bond_ref"),
                                    d.BondLodgementRef);
          h.Markup("</div>");
        } else if (key == "meter_readings") {
          h.Markup("<div>");
          fieldLabel(h, "meter_notes", T(ctx, "ll.checklist.label_readings"));
          tenancyChecklistTextInput(h, "meter_notes", T(ctx, "ll.checklist.placeholder_meters"), d.MeterNotes);
          h.Markup("</div>");
        } else if (key == "keys_handed") {
          h.Markup("<div>");
          fieldLabel(h, "keys_notes", T(ctx, "ll.checklist.label_key_details"));
          tenancyChecklistTextInput(h, "keys_notes", T(ctx, "ll.checklist.placeholder_keys"), d.KeysNotes);
          h.Markup("</div>");
        } else if (key == "condition_report") {
          h.Markup("<div>");
          fieldLabel(h, "condition_report_notes", T(ctx, "ll.checklist.label_notes"));
          h.Markup("<textarea id=\"condition_report_notes\" name=\"condition_report_notes\" rows=\"2\"")
              .Attr("placeholder", T(ctx, "ll.checklist.placeholder_condition"))
              .Markup(" class=\"")
              .Markup(kTenancyChecklistInput)
              .Markup("\">")
              .Text(d.ConditionReportNotes.value_or(""))
              .Markup("</textarea></div>");
        }
      });
    }
    // The general notes belong to no step: they are saved with the same form but do not affect the
    // progress count.
    h.Markup("<div class=\"rounded-xl border border-gray-200 bg-white p-4\">");
    fieldLabel(h, "general_notes", T(ctx, "ll.checklist.general_notes"));
    h.Markup("<textarea id=\"general_notes\" name=\"general_notes\" rows=\"3\"")
        .Attr("placeholder", T(ctx, "ll.checklist.placeholder_general"))
        .Markup(" class=\"")
        .Markup(kTenancyChecklistInput)
        .Markup("\">")
        .Text(d.GeneralNotes.value_or(""))
        .Markup(
            "</textarea></div><div class=\"flex items-center gap-3\"><button type=\"submit\" class=\"px-4 py-2 "
            "rounded-lg bg-indigo-600 text-white text-sm font-medium hover:bg-indigo-700\">")
        .Text(T(ctx, "ll.checklist.save_checklist"))
        .Markup("</button><span id=\"cl-save-status\" role=\"status\" class=\"hidden text-sm text-green-700\">")
        .Text(T(ctx, "ll.checklist.saved"))
        .Markup("</span></div></form>");
    checklistScript(h, ctx);
  });
}

}  // namespace html
