// The move-out checklist's page and save.
#include "handler/tenancies/end_of_tenancy.h"

#include <optional>
#include <string>
#include <vector>

#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_checklist.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tenancies/end_of_tenancy.h"
#include "tenancy/tenant_names.h"

namespace handler {
namespace {

// The tenancy as the page shows it, with its property's rules; store::NotFound when it is not
// the scope owner's.
void loadTenancyHead(store::Querier& q, const std::string& id, html::EndOfTenancyData& d) {
  // Kept local because the page data takes only what the rules derive from them.
  std::string country, state;
  // The tenant is an inner join here, so a tenancy without a tenant of the same owner counts as
  // not found. Both joins repeat the owner, which keeps another owner's property or tenant out of
  // the result.
  q.QueryRow("SELECT t.start_date::text, t.end_date::text, COALESCE(p.address_line1 || ', ' || p.city, ''), COALESCE(" +
                 std::string(tenancy::kTenantNamesSQL) +
                 ", ''), COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
                 "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                 "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
                 "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
             {id, q.OwnerID()})
      .Scan(d.StartDate, d.EndDate, d.PropertyAddress, d.AllTenantNames, country, state);
  const auto& rules = propertyRules(country, state);
  // True for every rule set whose country is not AU, rather than a test for NZ itself.
  d.IsNZ = rules.Country != "AU";
  d.BondAuthority = rules.BondAuthorityName;
  d.TenantNoticeDays = rules.TenantPeriodicNoticeDays;
}

}  // namespace

// The tenancy head decides between a page and a 404; the saved checklist is optional and only
// fills in fields on top of it.
void UIEndOfTenancyGet(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::EndOfTenancyData d;
  d.TenancyID = store::NormalizeID(raw);
  d.Flash = req.Query("flash");
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Runs first because it throws for a tenancy outside the owner's scope, which ends the
      // callback before the checklist is read.
      loadTenancyHead(q, d.TenancyID, d);
      // Columns and TryScan targets pair up by position, so a new column has to be added at the
      // same place in both lists. A tenancy whose checklist was never saved has no row here;
      // TryScan does not throw for that, and the page opens with the fields unset.
      q.QueryRow(
           "SELECT notice_given_at::text, notice_by, notice_notes, final_inspection_at::text, inspection_notes, "
           "keys_returned_at::text, keys_notes, utilities_transferred_at::text, utilities_notes, "
           "bond_claim_submitted_at::text, bond_claim_amount_cents, bond_released_at::text, "
           "bond_released_amount_cents, bond_notes, meter_readings_recorded_at::text, meter_notes, "
           "forwarding_address_got_at::text, general_notes, skipped_steps FROM end_of_tenancy "
           "WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid",
           {d.TenancyID, q.OwnerID()})
          .TryScan(d.NoticeGivenAt, d.NoticeBy, d.NoticeNotes, d.FinalInspectionAt, d.InspectionNotes, d.KeysReturnedAt,
                   d.KeysNotes, d.UtilitiesTransferredAt, d.UtilitiesNotes, d.BondClaimSubmittedAt,
                   d.BondClaimAmountCents, d.BondReleasedAt, d.BondReleasedAmountCents, d.BondNotes,
                   d.MeterReadingsRecordedAt, d.MeterNotes, d.ForwardingAddressGotAt, d.GeneralNotes, d.SkippedSteps);
      // The list holds pointers, so the helper changes the page's fields in place. It also runs
      // when no checklist row was found, so the helper must accept unset dates. A new date column
      // belongs in this list too.
      for (auto* date :
           {&d.NoticeGivenAt, &d.FinalInspectionAt, &d.KeysReturnedAt, &d.UtilitiesTransferredAt,
            &d.BondClaimSubmittedAt, &d.BondReleasedAt, &d.MeterReadingsRecordedAt, &d.ForwardingAddressGotAt})
        checklistDateOnly(*date);
    });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UIEndOfTenancyGet: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Rendering happens after the read scope has closed and works only from the values gathered in
  // d.
  render(res, req, [&](html::Html& b) { html::EndOfTenancyPage(b, req.ctx, d); });
}

// The whole form is parsed and refused if bad before the database is touched. One scope then
// checks the tenancy and writes the row, and the response is chosen after that scope has ended.
void UIEndOfTenancyPost(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);

  // Shared by reference with every date and amount field. This relies on the helpers only ever
  // clearing it: one that set it back to true for a good field would hide an earlier bad one.
  bool ok = true;
  input::Check checked;
  // Dates report trouble through ok and text through checked, so neither stops the parsing of
  // later fields. The braced list below evaluates its entries from left to right, hence in form
  // order.
  auto date = [&](std::string_view f) { return checklistFormDate(req, f, ok); };
  auto text = [&](std::string_view f) { return checklistFormText(req, f, checked); };
  // In the order of the insert's placeholders; $1 and $2 (row id, owner) are filled in the scope.
  const std::vector<store::Arg> args{std::string(),
                                     std::string(),
                                     id,
                                     date("notice_given_at"),
                                     text("notice_by"),
                                     text("notice_notes"),
                                     date("final_inspection_at"),
                                     text("inspection_notes"),
                                     date("keys_returned_at"),
                                     text("keys_notes"),
                                     date("utilities_transferred_at"),
                                     text("utilities_notes"),
                                     date("bond_claim_submitted_at"),
                                     checklistFormCents(req, "bond_claim_amount_dollars", ok),
                                     date("bond_released_at"),
                                     checklistFormCents(req, "bond_released_amount_dollars", ok),
                                     text("bond_notes"),
                                     date("meter_readings_recorded_at"),
                                     text("meter_notes"),
                                     date("forwarding_address_got_at"),
                                     text("general_notes")};
  // A bad date or amount is answered first with one fixed message; a refused text comes second
  // with its own message.
  if (!ok) return res.Error(kChecklistBadInput, 422);
  if (checked.refusal()) return res.Error(checked.refusal()->message, 422);
  std::string skipped;
  // Walks the known steps rather than the submitted fields, so an unknown skip_ name is never
  // stored. With steps a, b and c and non-empty skip_a and skip_c, the result is "a,c", in the
  // order of the steps.
  for (const auto& s : html::eotSteps) {
    if (req.FormValue("skip_" + std::string(s.key)).empty()) continue;
    if (!skipped.empty()) skipped += ',';
    skipped += s.key;
  }
  // Left empty when no step is skipped, which keeps that case distinct from a list of keys.
  std::optional<std::string> skippedCol;
  if (!skipped.empty()) skippedCol = skipped;

  // Set from inside the callback. A missing tenancy is caught there and ends the callback
  // normally, since the outer catch would turn the exception into a 500.
  bool found = true;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      html::EndOfTenancyData head;
      try {
        // Called for its ownership check; the loaded head is not used. The insert takes the
        // tenancy id as given and does not itself test that the tenancy belongs to this owner.
        loadTenancyHead(q, id, head);
      } catch (const store::NotFound&) {
        found = false;
        return;
      }
      // A copy, because args is const and still lacks three values. It starts with 21 entries: the
      // first two are replaced here, and the skipped steps are appended as $22, so nothing else
      // may be pushed before them.
      std::vector<store::Arg> a = args;
      // Takes effect only for a first save. On a conflict the update does not set id, so the
      // existing row keeps its own.
      a[0] = store::Arg(runtime::New());
      a[1] = store::Arg(q.OwnerID());
      a.push_back(skippedCol);
      // One row per tenancy: the first save inserts and later ones overwrite each checklist column
      // with the submitted value, so this is a full replacement and not a merge. The conflict
      // target needs a unique index on tenancy_id. The closing WHERE leaves a conflicting row of
      // another owner unchanged. A new column must be added to the column list, the VALUES and the
      // SET list, with its argument in the matching position.
      q.Exec(
          "INSERT INTO end_of_tenancy (id, owner_id, tenancy_id, notice_given_at, notice_by, notice_notes, "
          "final_inspection_at, inspection_notes, keys_returned_at, keys_notes, utilities_transferred_at, "
          "utilities_notes, bond_claim_submitted_at, bond_claim_amount_cents, bond_released_at, "
          "bond_released_amount_cents, bond_notes, meter_readings_recorded_at, meter_notes, "
          "forwarding_address_got_at, general_notes, skipped_steps, updated_at) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4::date, $5, $6, $7::date, $8, $9::date, $10, $11::date, $12, $13::date, $14, $15::date, $16, "
          "$17, $18::date, $19, $20::date, $21, $22, NOW()) ON CONFLICT (tenancy_id) DO UPDATE SET "
          "notice_given_at = EXCLUDED.notice_given_at, notice_by = EXCLUDED.notice_by, "
          "notice_notes = EXCLUDED.notice_notes, final_inspection_at = EXCLUDED.final_inspection_at, "
          "inspection_notes = EXCLUDED.inspection_notes, keys_returned_at = EXCLUDED.keys_returned_at, "
          "keys_notes = EXCLUDED.keys_notes, utilities_transferred_at = EXCLUDED.utilities_transferred_at, "
          "utilities_notes = EXCLUDED.utilities_notes, bond_claim_submitted_at = EXCLUDED.bond_claim_submitted_at, "
          "bond_claim_amount_cents = EXCLUDED.bond_claim_amount_cents, bond_released_at = EXCLUDED.bond_released_at, "
          "bond_released_amount_cents = EXCLUDED.bond_released_amount_cents, bond_notes = EXCLUDED.bond_notes, "
          "meter_readings_recorded_at = EXCLUDED.meter_readings_recorded_at, meter_notes = EXCLUDED.meter_notes, "
          "forwarding_address_got_at = EXCLUDED.forwarding_address_got_at, general_notes = EXCLUDED.general_notes, "
          "skipped_steps = EXCLUDED.skipped_steps, updated_at = NOW() "
          "WHERE end_of_tenancy.owner_id = EXCLUDED.owner_id",
          a);
    });
  } catch (const std::exception& e) {
    logging::Error("UIEndOfTenancyPost: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  // A script that saves through fetch gets a bare 200, as it would otherwise follow the redirect
  // and load the whole page. An ordinary form post is redirected to the page, which picks the
  // flash key up from the query.
  if (req.Header("X-Requested-With") == "fetch") {
    res.status = 200;
    return;
  }
  uiRedirect(res, req, "/app/tenancies/" + id + "/end-of-tenancy?flash=flash.eot_checklist_saved");
}

}  // namespace handler
