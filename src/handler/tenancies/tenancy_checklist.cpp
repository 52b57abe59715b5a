// The move-in checklist's page and save.
#include "handler/tenancies/tenancy_checklist.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "model/money.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/tenancies/tenancy_checklist.h"
#include "tenancy/tenant_names.h"

namespace handler {

// ok is only ever lowered here, so one flag, started at true, can gather the result of many
// fields. A malformed date is still returned as typed, so the caller must look at ok before using
// any value.
std::optional<std::string> checklistFormDate(const http::Request& req, std::string_view field, bool& ok) {
  std::string v = req.FormValue(field);
  if (v.empty()) return std::nullopt;
  if (!rent::ParseDate(v)) ok = false;
  return v;
}

// The returned text does not show whether it passed; that is recorded in c, and the caller has to
// ask for c.refusal().
std::optional<std::string> checklistFormText(const http::Request& req, std::string_view field, input::Check& c) {
  std::string v = req.FormValue(field);
  std::string label(field);
  for (char& ch : label)
    if (ch == '_') ch = ' ';
  // The cast matters because std::toupper is undefined for negative char values, such as non-ASCII
  // bytes where char is signed.
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  c.Text({field, label, input::kNotesChars}, v);
  if (v.empty()) return std::nullopt;
  return v;
}

// The range is tested before narrowing, so a large amount is refused and not wrapped: the highest
// accepted is 2147483647 cents, or $21,474,836.47. Zero is a real amount and comes back as 0,
// distinct from an empty field.
std::optional<std::int32_t> checklistFormCents(const http::Request& req, std::string_view field, bool& ok) {
  std::string v = req.FormValue(field);
  if (v.empty()) return std::nullopt;
  auto cents = model::ParseTypedMoneyCents(v);
  if (!cents || *cents < 0 || *cents > std::numeric_limits<std::int32_t>::max()) {
    ok = false;
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*cents);
}

// "2026-02-27 00:00:00+13" becomes "2026-02-27"; text of ten characters or fewer and a missing
// date stay as they are.
void checklistDateOnly(std::optional<std::string>& v) {
  if (v && v->size() > 10) v->resize(10);
}

namespace {

// The tenancy as the checklist shows it; store::NotFound when it is not the scope owner's.
// Also the rules of its property.
void tenancyChecklistLoadTenancyHead(store::Querier& q, const std::string& id, html::TenancyChecklistData& d) {
  // Both joins repeat the owner condition, so a property or tenant under another owner makes the
  // row disappear instead of leaking into the page. A property with no country is treated as New
  // Zealand.
  std::string country, state;
  q.QueryRow("SELECT t.property_id::text, COALESCE(p.address_line1 || ', ' || p.city, ''), COALESCE(" +
                 std::string(tenancy::kTenantNamesSQL) +
                 ", ''), COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
                 "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                 "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                 "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
             {id, q.OwnerID()})
      .Scan(d.PropertyID, d.PropertyAddress, d.AllTenantNames, country, state);
  const auto& rules = propertyRules(country, state);
  // The test is on the resolved rules, not the stored country: whatever does not resolve to
  // Australian rules counts as New Zealand.
  d.IsNZ = rules.Country != "AU";
  d.BondAuthority = rules.BondAuthorityName;
}

}  // namespace

// Reads the tenancy head, the saved checklist and the property's documents in one owner-scoped
// read, then signs download links and renders. The id is checked first because the queries cast it
// to uuid: a malformed one should be a 404, not a database error.
void UITenancyChecklistGet(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::TenancyChecklistData d;
  d.TenancyID = store::NormalizeID(raw);
  d.Flash = req.Query("flash");
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      tenancyChecklistLoadTenancyHead(q, d.TenancyID, d);
      // A tenancy without a saved checklist has no row; TryScan accepts that, the fields stay
      // empty and the page shows a blank checklist. The 17 columns and the 17 targets are matched
      // by position, so a change to one list needs the same change in the other.
      q.QueryRow(
           "SELECT tenancy_agreement_signed_at::text, bond_received_at::text, bond_amount_cents, bond_lodged_at::text, "
           "bond_lodgement_ref, healthy_homes_statement_at::text, insulation_statement_at::text, "
           "smoke_alarms_checked_at::text, meter_readings_at::text, meter_notes, keys_handed_at::text, keys_notes, "
           "condition_report_at::text, condition_report_notes, tenant_info_pack_at::text, general_notes, skipped_steps "
           "FROM tenancy_checklist WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid",
           {d.TenancyID, q.OwnerID()})
          .TryScan(d.TenancyAgreementSignedAt, d.BondReceivedAt, d.BondAmountCents, d.BondLodgedAt, d.BondLodgementRef,
                   d.HealthyHomesStatementAt, d.InsulationStatementAt, d.SmokeAlarmsCheckedAt, d.MeterReadingsAt,
                   d.MeterNotes, d.KeysHandedAt, d.KeysNotes, d.ConditionReportAt, d.ConditionReportNotes,
                   d.TenantInfoPackAt, d.GeneralNotes, d.SkippedSteps);
      // Only the ten date fields are listed: the same trimming on a note would cut it to ten
      // characters.
      for (auto* date : {&d.TenancyAgreementSignedAt, &d.BondReceivedAt, &d.BondLodgedAt, &d.HealthyHomesStatementAt,
                         &d.InsulationStatementAt, &d.SmokeAlarmsCheckedAt, &d.MeterReadingsAt, &d.KeysHandedAt,
                         &d.ConditionReportAt, &d.TenantInfoPackAt})
        checklistDateOnly(*date);
      // The newest document of each type in the property's library.
      std::vector<std::string> types(std::begin(html::checklistDocTypes), std::end(html::checklistDocTypes));
      // This needs the PropertyID filled in by the head query above. The second sort key, id,
      // settles which document comes first when two share a creation time.
      auto rows = q.Query(
          "SELECT doc_type, s3_key, filename FROM documents WHERE property_id = $1::uuid AND "
          "owner_id = $2::uuid AND doc_type = ANY($3::text[]) ORDER BY created_at DESC, id DESC",
          {d.PropertyID, q.OwnerID(), types});
      while (rows.Next()) {
        std::string type;
        html::ChecklistDoc doc;
        rows.Scan(type, doc.S3Key, doc.Filename);
        d.LinkedDocs.emplace(type, std::move(doc));  // keeps the first (newest) of a type
      }
    });
  } catch (const store::NotFound&) {
    // Raised by the head query when the tenancy is absent or belongs to someone else; both get the
    // same 404.
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyChecklistGet: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Links are optional extras. Without a store, or when signing one link fails, that document
  // keeps its empty URL and the page still renders.
  if (h.DocumentStore) {
    for (auto& [type, doc] : d.LinkedDocs) {
      try {
        doc.URL = h.DocumentStore->PresignGet(doc.S3Key, doc.Filename);
      } catch (const std::exception& e) {
        logging::Warn("UITenancyChecklistGet: presign", {{"err", e.what()}});
      }
    }
  }
  render(res, req, [&](html::Html& b) { html::TenancyChecklistPage(b, req.ctx, d); });
}

// Saves the whole form at once. All input is checked before the database is opened, so a 422 means
// nothing was written; a field left empty clears the stored value, apart from those the form lacks
// outside New Zealand.
void UITenancyChecklistPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);

  bool ok = true;
  std::vector<std::optional<std::string>> dates;
  // The dates are collected in the order of checklistSteps and later bound by index, dates[0] to
  // dates[9]. Reordering, inserting or removing a step there without changing the bindings would
  // put dates into the wrong columns.
  for (const auto& s : html::checklistSteps) dates.push_back(checklistFormDate(req, s.dateField, ok));
  const std::optional<std::int32_t> bond = checklistFormCents(req, "bond_amount_dollars", ok);
  if (!ok) return res.Error(kChecklistBadInput, 422);
  input::Check checked;
  // The results are dropped because this pass only validates; the values are read again by the
  // text helper when the row is written.
  for (auto f : {"bond_lodgement_ref", "meter_notes", "keys_notes", "condition_report_notes", "general_notes"})
    checklistFormText(req, f, checked);
  if (checked.refusal()) return res.Error(checked.refusal()->message, 422);
  auto text = [&](std::string_view f) -> std::optional<std::string> {
    std::string v = req.FormValue(f);
    if (v.empty()) return std::nullopt;
    return v;
  };

  // Set inside the callback and acted on after it. Were NotFound to leave the callback, the
  // general catch below would turn a missing tenancy into a 500.
  bool found = true;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      html::TenancyChecklistData head;
      try {
        tenancyChecklistLoadTenancyHead(q, id, head);
      } catch (const store::NotFound&) {
        found = false;
        return;
      }
      // The skips of the steps on the form; on a property outside New Zealand the form has no
      // Healthy Homes or insulation step, so their stored skips stay.
      html::TenancyChecklistData stored;
      // With no saved row, stored keeps no skips and the steps missing from the form count as not
      // skipped.
      if (!head.IsNZ)
        q.QueryRow("SELECT skipped_steps FROM tenancy_checklist WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
            .TryScan(stored.SkippedSteps);
      std::string skipped;
      for (const auto& s : html::checklistSteps) {
        // The form decides for the steps it shows, where any non-empty "skip_" field counts as
        // ticked; the stored list decides for the rest. Without this, saving outside New Zealand
        // would wipe the hidden steps' skips.
        const bool on = (s.nzOnly && !head.IsNZ) ? html::checklistIsSkipped(s.key, stored)
                                                 : !req.FormValue("skip_" + std::string(s.key)).empty();
        if (!on) continue;
        // Keys are joined in step order without spaces: skipping steps keyed a and b gives "a,b".
        // When none is skipped the column is set to NULL, not an empty string.
        if (!skipped.empty()) skipped += ',';
        skipped += s.key;
      }
      std::optional<std::string> skippedCol;
      if (!skipped.empty()) skippedCol = skipped;
      // Outside New Zealand the form carries neither the two statements' dates nor the lodgement
      // reference: an existing row keeps them.
      const std::string keepNZ = head.IsNZ ? "EXCLUDED" : "tenancy_checklist";
      // Each tenancy has one row, so a repeat save takes the update branch and the new id is used
      // only on first insert. keepNZ is one of two fixed words, so no form text enters the
      // statement. Outside New Zealand it yields "bond_lodgement_ref =
      // tenancy_checklist.bond_lodgement_ref", which assigns the column to itself; a first insert
      // there stores NULL. The final WHERE leaves a row held by another owner unchanged, without
      // raising an error.
      q.Exec(
          "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id, tenancy_agreement_signed_at, bond_received_at, "
          "bond_amount_cents, bond_lodged_at, bond_lodgement_ref, healthy_homes_statement_at, "
          "insulation_statement_at, smoke_alarms_checked_at, meter_readings_at, meter_notes, keys_handed_at, "
          "keys_notes, condition_report_at, condition_report_notes, tenant_info_pack_at, general_notes, "
          "skipped_steps, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5::date, $6, $7::date, $8, "
          "$9::date, $10::date, $11::date, $12::date, $13, $14::date, $15, $16::date, $17, $18::date, $19, $20, "
          "NOW()) ON CONFLICT (tenancy_id) DO UPDATE SET "
          "tenancy_agreement_signed_at = EXCLUDED.tenancy_agreement_signed_at, "
          "bond_received_at = EXCLUDED.bond_received_at, bond_amount_cents = EXCLUDED.bond_amount_cents, "
          "bond_lodged_at = EXCLUDED.bond_lodged_at, bond_lodgement_ref = " +
              keepNZ +
              ".bond_lodgement_ref, "
              "healthy_homes_statement_at = " +
              keepNZ +
              ".healthy_homes_statement_at, "
              "insulation_statement_at = " +
              keepNZ +
              ".insulation_statement_at, "
              "smoke_alarms_checked_at = EXCLUDED.smoke_alarms_checked_at, "
              "meter_readings_at = EXCLUDED.meter_readings_at, meter_notes = EXCLUDED.meter_notes, "
              "keys_handed_at = EXCLUDED.keys_handed_at, keys_notes = EXCLUDED.keys_notes, "
              "condition_report_at = EXCLUDED.condition_report_at, "
              "condition_report_notes = EXCLUDED.condition_report_notes, "
              "tenant_info_pack_at = EXCLUDED.tenant_info_pack_at, general_notes = EXCLUDED.general_notes, "
              "skipped_steps = EXCLUDED.skipped_steps, updated_at = NOW() "
              "WHERE tenancy_checklist.owner_id = EXCLUDED.owner_id",
          {runtime::New(),
           q.OwnerID(),
           id,
           dates[0],
           dates[1],
           bond,
           dates[2],
           head.IsNZ ? text("bond_lodgement_ref") : std::nullopt,
           head.IsNZ ? dates[3] : std::nullopt,
           head.IsNZ ? dates[4] : std::nullopt,
           dates[5],
           dates[6],
           text("meter_notes"),
           dates[7],
           text("keys_notes"),
           dates[8],
           text("condition_report_notes"),
           dates[9],
           text("general_notes"),
           skippedCol});
    });
  } catch (const std::exception& e) {
    logging::Error("UITenancyChecklistPost: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  // A script's fetch would follow a redirect and load the whole page again just to learn that the
  // save worked, so it gets a bare status; an ordinary form post is sent back to the checklist.
  if (req.Header("X-Requested-With") == "fetch") {
    res.status = 200;
    return;
  }
  uiRedirect(res, req, "/app/tenancies/" + id + "/checklist?flash=flash.checklist_saved");
}

}  // namespace handler
