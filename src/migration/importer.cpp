// The row importer shared by both editions.
#include "migration/importer.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "kept/kept.h"
#include "rent/periods.h"
#include "store/store.h"

namespace migration {
namespace {

using nlohmann::json;

// How a column's value is read from the row object.
enum class Kind {
  Text,         // text; empty text when missing or not text
  TextOrNull,   // text; NULL when missing or not text
  TextDefault,  // text; the default when missing or empty
  Int,          // a number truncated to an integer; 0 otherwise
  IntOrNull,    // a number truncated to an integer; NULL otherwise
  Flag,         // true or a non-zero number; false otherwise
  FlagOrNull,   // as Flag for booleans and numbers; NULL otherwise
  Number,       // a number as it stands; NULL otherwise
  // ImportRows writes a column of this kind even when the row has no such key, because a stored
  // row belongs to the account being imported into and to no owner named in the document.
  Owner,        // the importing owner, whatever the row says
  // The comparison is made against ImportOptions::keysFromOwner, which valueOf receives as
  // fromOwner. When that option is empty, a column of this kind comes out as NULL whatever the row
  // holds.
  SelfOwner,    // an account the row names: the importing owner where it is the account the rows
                // come from, NULL where it is another (whose id means nothing on this side)
  AnnualRent,   // a rent row's year of rent, whatever the row says: rent::AnnualRentOf of its weekly
                // figure, amount per period and frequency, as the rent service writes it
};

// A column's name serves three purposes: it is the JSON key looked up in the row, the SQL
// identifier spliced into the statement, and what isTimestamp and isDate judge the value by. Only
// TextDefault reads def.
struct Column {
  std::string_view name;
  Kind kind;
  std::string_view def{};
};

// The order of columns decides the order of placeholders in the INSERT, and the order of tables
// decides the order of writing. A table without an "id" column must also have an entry in keyedBy,
// or ImportRows will refuse its rows for lacking an id.
struct ImportTable {
  std::string_view name;
  std::vector<Column> columns;
};

// The one list that says what an import may write. A table or key in the document that is not
// named here is passed over without an error, so a new database column stays behind until it is
// added. The names are literals, and the static lives as long as the program, which is why other
// functions can hand out views and use them as map keys. Order alone cannot put each referenced
// row first: signing_requests and document_signatures point at each other, and transactions can
// name an owner statement that is written later.
const std::vector<ImportTable>& importTables() {
  static const std::vector<ImportTable> kTables = {
      // The landlords a property manager acts for; their portal tokens and the account a contact
      // came from stay behind (see ColumnsLeftBehind()).
      {"landlord_contacts",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"name", Kind::Text},
        {"email", Kind::TextOrNull},
        {"phone", Kind::TextOrNull},
        {"company_name", Kind::TextOrNull},
        {"bank_account", Kind::TextOrNull},
        {"bank_account_name", Kind::TextOrNull},
        {"tax_id", Kind::TextOrNull},
        {"gst_registered", Kind::Flag},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"properties",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"address_line1", Kind::Text},
        {"address_line2", Kind::TextOrNull},
        {"suburb", Kind::TextOrNull},
        {"city", Kind::Text},
        {"postcode", Kind::Text},
        {"country", Kind::Text},
        {"property_type", Kind::Text},
        {"bedrooms", Kind::IntOrNull},
        {"bathrooms", Kind::IntOrNull},
        {"carparks", Kind::IntOrNull},
        {"hh_heating_compliant", Kind::Flag},
        {"hh_insulation_compliant", Kind::Flag},
        {"hh_ventilation_compliant", Kind::Flag},
        {"hh_moisture_compliant", Kind::Flag},
        {"hh_draught_compliant", Kind::Flag},
        {"estimated_value_cents", Kind::IntOrNull},
        {"capital_value_cents", Kind::IntOrNull},
        {"land_value_cents", Kind::IntOrNull},
        {"improvement_value_cents", Kind::IntOrNull},
        {"annual_rates_cents", Kind::IntOrNull},
        {"land_area_sqm", Kind::Number},
        {"floor_area_sqm", Kind::Number},
        {"title_number", Kind::TextOrNull},
        {"legal_description", Kind::TextOrNull},
        {"territorial_authority", Kind::TextOrNull},
        {"archived_at", Kind::TextOrNull},
        {"state", Kind::TextOrNull},
        {"is_pm_managed", Kind::Flag},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"accessibility", Kind::TextDefault, "{}"},
        {"mortgage_balance_cents", Kind::IntOrNull},
        {"mortgage_rate_bps", Kind::IntOrNull},
        {"mortgage_fixed_until", Kind::TextOrNull},
        {"mortgage_interest_only", Kind::Flag},
        {"km_from_base", Kind::IntOrNull},
        {"valuation_date", Kind::TextOrNull},
        {"hh_heating_date", Kind::TextOrNull},
        {"hh_insulation_date", Kind::TextOrNull},
        {"hh_ventilation_date", Kind::TextOrNull},
        {"hh_moisture_date", Kind::TextOrNull},
        {"hh_draught_date", Kind::TextOrNull},
        {"listing_status", Kind::TextDefault, "unlisted"},
        {"listing_slug", Kind::TextOrNull},
        {"listing_asking_rent_cents", Kind::IntOrNull},
        {"listing_available_date", Kind::TextOrNull},
        {"listing_description", Kind::TextOrNull},
        {"bond_weeks", Kind::IntOrNull},
        {"carparks_covered", Kind::IntOrNull},
        {"carparks_offstreet", Kind::IntOrNull},
        {"carparks_street", Kind::IntOrNull},
        {"max_occupants", Kind::IntOrNull},
        {"pets_ok", Kind::FlagOrNull},
        {"smokers_ok", Kind::FlagOrNull},
        {"amenities_bitmask", Kind::Int},
        {"landlord_contact_id", Kind::TextOrNull},
        {"linz_address_id", Kind::IntOrNull},
        {"land_use", Kind::TextOrNull},
        {"valuation_number", Kind::TextOrNull},
        {"enrichment_source", Kind::TextOrNull},
        {"enrichment_updated_at", Kind::TextOrNull},
        {"hh_heating_exempt", Kind::Flag},
        {"hh_insulation_exempt", Kind::Flag},
        {"hh_ventilation_exempt", Kind::Flag},
        {"hh_moisture_exempt", Kind::Flag},
        {"hh_draught_exempt", Kind::Flag},
        {"title_owner_id", Kind::SelfOwner}}},
      {"tenants",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"full_name", Kind::Text},
        {"email", Kind::TextOrNull},
        {"phone", Kind::TextOrNull},
        {"date_of_birth", Kind::TextOrNull},
        {"emergency_contact_name", Kind::TextOrNull},
        {"emergency_contact_phone", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"deactivated_at", Kind::TextOrNull},
        {"email_bounced", Kind::Flag},
        {"xero_contact_id", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"email_bounce_reason", Kind::TextOrNull}}},
      {"tradies",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"contact_type", Kind::Text},
        {"company_name", Kind::TextOrNull},
        {"full_name", Kind::Text},
        {"phone", Kind::TextOrNull},
        {"website", Kind::TextOrNull},
        {"address", Kind::TextOrNull},
        {"gst_number", Kind::TextOrNull},
        {"gst_registered", Kind::Flag},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"email", Kind::TextOrNull},
        {"nzbn", Kind::TextOrNull}}},
      {"tenancies",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"tenant_id", Kind::Text},
        {"start_date", Kind::Text},
        {"end_date", Kind::TextOrNull},
        {"bond_amount_cents", Kind::Int},
        {"bond_lodged", Kind::Flag},
        {"bond_reference", Kind::TextOrNull},
        {"tenancy_type", Kind::Text},
        {"notice_given_date", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"arrears_from", Kind::TextOrNull},
        {"auto_reminders_enabled", Kind::Flag},
        {"payment_notifications_enabled", Kind::Flag},
        {"tenant_insurance_required", Kind::Flag},
        {"tenant_insurance_provider", Kind::TextOrNull},
        {"tenant_insurance_policy", Kind::TextOrNull},
        {"tenant_insurance_expiry", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"activated_at", Kind::TextOrNull},
        {"pet_bond_cents", Kind::IntOrNull},
        {"pet_bond_lodged", Kind::Flag},
        {"pet_bond_reference", Kind::TextOrNull},
        {"bond_submission_id", Kind::TextOrNull},
        {"bond_submission_status", Kind::TextOrNull},
        {"bond_lodgement_number", Kind::TextOrNull},
        {"tribunal_case_ref", Kind::TextOrNull},
        {"tenant_receipt_pref", Kind::TextDefault, "unset"},
        {"tenant_receipt_pref_set_at", Kind::TextOrNull},
        {"tenant_receipt_pref_set_by", Kind::TextOrNull},
        {"ll_auto_receipt", Kind::Flag},
        {"agreement_signed_on", Kind::TextOrNull},
        {"agreement_signed_by", Kind::TextOrNull}}},
      {"tenancy_tenants", {{"tenancy_id", Kind::Text}, {"tenant_id", Kind::Text}, {"owner_id", Kind::Owner}}},
      {"rent_schedule",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"effective_date", Kind::Text},
        {"weekly_rent_cents", Kind::Int},
        {"gst_inclusive", Kind::Flag},
        {"payment_frequency", Kind::TextDefault, "weekly"},
        {"created_at", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"rent_cents_per_period", Kind::IntOrNull},
        {"annual_rent_cents", Kind::AnnualRent}}},
      {"transactions",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"provider_id", Kind::TextOrNull},
        {"account_id", Kind::Text},
        {"txn_date", Kind::Text},
        {"description", Kind::Text},
        {"amount_cents", Kind::Int},
        {"txn_type", Kind::Text},
        {"meta_particulars", Kind::TextOrNull},
        {"meta_code", Kind::TextOrNull},
        {"meta_reference", Kind::TextOrNull},
        {"other_party_account", Kind::TextOrNull},
        {"match_status", Kind::Text},
        {"source", Kind::Text},
        {"import_hash", Kind::TextOrNull},
        {"expense_property_id", Kind::TextOrNull},
        {"expense_category", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"reconciled_at", Kind::TextOrNull},
        {"reconciled_by", Kind::TextOrNull},
        {"reconciliation_status", Kind::TextDefault, "fresh"},
        {"replaces_transaction_id", Kind::TextOrNull},
        {"disbursement_statement_id", Kind::TextOrNull},
        {"provider_hash", Kind::TextOrNull},
        {"disbursed_at", Kind::TextOrNull}}},
      {"crm_log",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::TextOrNull},
        {"tenant_id", Kind::TextOrNull},
        {"tenancy_id", Kind::TextOrNull},
        {"entry_type", Kind::Text},
        {"body", Kind::Text},
        {"logged_at", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"visibility", Kind::TextDefault, "private"}}},
      {"documents",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::TextOrNull},
        {"tenant_id", Kind::TextOrNull},
        {"tenancy_id", Kind::TextOrNull},
        {"s3_key", Kind::TextOrNull},
        {"filename", Kind::Text},
        {"content_type", Kind::Text},
        {"size_bytes", Kind::Int},
        {"doc_type", Kind::Text},
        {"description", Kind::Text},
        {"sha256", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"shared_with_tenant", Kind::Flag},
        {"retention_until", Kind::TextOrNull}}},
      {"maintenance_requests",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"tenancy_id", Kind::TextOrNull},
        {"assigned_tradie_id", Kind::TextOrNull},
        {"title", Kind::Text},
        {"description", Kind::TextOrNull},
        {"status", Kind::Text},
        {"priority", Kind::Text},
        {"due_date", Kind::TextOrNull},
        {"completed_at", Kind::TextOrNull},
        {"estimated_cost_cents", Kind::IntOrNull},
        {"actual_cost_cents", Kind::IntOrNull},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"requested_by_owner_id", Kind::SelfOwner}}},
      {"expenses",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"category", Kind::Text},
        {"description", Kind::Text},
        {"amount_cents", Kind::Int},
        {"expense_date", Kind::Text},
        {"gst_inclusive", Kind::Flag},
        {"receipt_doc_id", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tradie_properties", {{"tradie_id", Kind::Text}, {"property_id", Kind::Text}, {"owner_id", Kind::Owner}}},
      {"reminders",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::TextOrNull},
        {"tenant_id", Kind::TextOrNull},
        {"tenancy_id", Kind::TextOrNull},
        {"title", Kind::Text},
        {"body", Kind::TextOrNull},
        {"due_date", Kind::Text},
        {"completed", Kind::Flag},
        {"completed_at", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"inspections",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"tenancy_id", Kind::TextOrNull},
        {"inspection_date", Kind::Text},
        {"inspection_type", Kind::Text},
        {"overall_notes", Kind::TextOrNull},
        {"status", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull},
        {"signoff_requested_at", Kind::TextOrNull},
        {"tenant_acknowledged_at", Kind::TextOrNull},
        {"tenant_acknowledged_by", Kind::TextOrNull},
        {"tenant_ack_name", Kind::TextOrNull},
        {"tenant_ack_ip", Kind::TextOrNull},
        {"checklist_results", Kind::TextOrNull},
        {"completed_at", Kind::TextOrNull},
        {"tenant_comment", Kind::TextOrNull},
        {"document_id", Kind::TextOrNull},
        {"esign_ceremony_id", Kind::TextOrNull},
        {"notice_sent_at", Kind::TextOrNull},
        {"performed_by_owner_id", Kind::SelfOwner}}},
      {"inspection_items",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"inspection_id", Kind::Text},
        {"room", Kind::Text},
        {"condition", Kind::Text},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"photo_key", Kind::TextOrNull},
        {"photo_size", Kind::IntOrNull}}},
      // Tables only the ZIP account export carries.
      {"transaction_matches",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"transaction_id", Kind::Text},
        {"tenancy_id", Kind::Text},
        {"match_type", Kind::Text},
        {"confidence", Kind::Int},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"learned_match_patterns",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"pattern_type", Kind::Text},
        {"pattern_value", Kind::Text},
        {"hit_count", Kind::Int},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"signing_requests",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"document_id", Kind::Text},
        {"document_hash", Kind::Text},
        {"tenant_name", Kind::Text},
        {"tenant_email", Kind::Text},
        {"status", Kind::Text},
        {"token_hash", Kind::Text},
        {"token_expires_at", Kind::TextOrNull},
        {"message", Kind::TextOrNull},
        {"landlord_signature_id", Kind::TextOrNull},
        {"tenant_signature_id", Kind::TextOrNull},
        {"landlord_signed_at", Kind::TextOrNull},
        {"tenant_signed_at", Kind::TextOrNull},
        {"completed_at", Kind::TextOrNull},
        {"cancelled_at", Kind::TextOrNull},
        {"resend_count", Kind::Int},
        {"created_at", Kind::TextOrNull}}},
      {"document_signatures",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"document_id", Kind::TextOrNull},
        {"document_hash", Kind::Text},
        {"signature", Kind::Text},
        {"signer_name", Kind::Text},
        {"signer_email", Kind::Text},
        {"signer_ip", Kind::TextOrNull},
        {"nonce", Kind::Text},
        {"signed_at", Kind::TextOrNull},
        {"certificate_fingerprint", Kind::Text},
        {"consent_text", Kind::Text},
        {"metadata", Kind::TextOrNull},
        {"signing_request_id", Kind::TextOrNull},
        {"signer_role", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"signing_events",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"signing_request_id", Kind::Text},
        {"event_type", Kind::Text},
        {"actor_role", Kind::Text},
        {"ip_address", Kind::TextOrNull},
        {"user_agent", Kind::TextOrNull},
        {"details", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"property_compliance",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"item_key", Kind::Text},
        {"compliant", Kind::FlagOrNull},
        {"compliance_date", Kind::TextOrNull},
        {"exempt", Kind::Flag},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tenancy_checklist",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"tenancy_agreement_signed_at", Kind::TextOrNull},
        {"bond_received_at", Kind::TextOrNull},
        {"bond_amount_cents", Kind::IntOrNull},
        {"bond_lodged_at", Kind::TextOrNull},
        {"bond_lodgement_ref", Kind::TextOrNull},
        {"healthy_homes_statement_at", Kind::TextOrNull},
        {"insulation_statement_at", Kind::TextOrNull},
        {"smoke_alarms_checked_at", Kind::TextOrNull},
        {"meter_readings_at", Kind::TextOrNull},
        {"meter_notes", Kind::TextOrNull},
        {"keys_handed_at", Kind::TextOrNull},
        {"keys_notes", Kind::TextOrNull},
        {"condition_report_at", Kind::TextOrNull},
        {"condition_report_notes", Kind::TextOrNull},
        {"tenant_info_pack_at", Kind::TextOrNull},
        {"general_notes", Kind::TextOrNull},
        {"skipped_steps", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tribunal_cases",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"case_type", Kind::Text},
        {"status", Kind::Text},
        {"tt_application_number", Kind::TextOrNull},
        {"filed_at", Kind::TextOrNull},
        {"hearing_date", Kind::TextOrNull},
        {"hearing_location", Kind::Text},
        {"decision_date", Kind::TextOrNull},
        {"decision_outcome", Kind::TextOrNull},
        {"amount_claimed_cents", Kind::Int},
        {"amount_awarded_cents", Kind::IntOrNull},
        {"bond_ordered_to_landlord", Kind::Flag},
        {"bond_amount_ordered_cents", Kind::IntOrNull},
        {"ordered_weekly_payment_cents", Kind::IntOrNull},
        {"order_payment_start_date", Kind::TextOrNull},
        {"notes", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tribunal_damage_items",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"case_id", Kind::Text},
        {"description", Kind::Text},
        {"item_type", Kind::Text},
        {"install_date", Kind::TextOrNull},
        {"damage_date", Kind::Text},
        {"useful_life_years", Kind::Int},
        {"total_quantity", Kind::Number},
        {"damaged_quantity", Kind::Number},
        {"replacement_cost_cents", Kind::Int},
        {"calculated_claim_cents", Kind::Int},
        {"quote_document_id", Kind::TextOrNull},
        {"notes", Kind::Text},
        {"created_at", Kind::TextOrNull}}},
      {"custom_templates",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"title", Kind::Text},
        {"subject", Kind::Text},
        {"body", Kind::Text},
        {"category", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      // A property manager's office: fees per landlord, statements and their lines, the trust
      // ledger (whose balances the database keeps from the entries).
      {"fee_schedules",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"landlord_contact_id", Kind::Text},
        {"fee_type", Kind::Text},
        {"rate_type", Kind::Text},
        {"rate", Kind::Number},
        {"gst_inclusive", Kind::Flag},
        {"effective_from", Kind::Text},
        {"effective_to", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"owner_statements",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"landlord_contact_id", Kind::Text},
        {"period_start", Kind::Text},
        {"period_end", Kind::Text},
        {"status", Kind::TextDefault, "draft"},
        {"gross_rent_cents", Kind::Int},
        {"management_fee_cents", Kind::Int},
        {"letting_fee_cents", Kind::Int},
        {"other_fees_cents", Kind::Int},
        {"maintenance_costs_cents", Kind::Int},
        {"other_expenses_cents", Kind::Int},
        {"net_payout_cents", Kind::Int},
        {"payout_date", Kind::TextOrNull},
        {"payout_reference", Kind::TextOrNull},
        {"pdf_s3_key", Kind::TextOrNull},
        {"emailed_at", Kind::TextOrNull},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"owner_statement_lines",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"statement_id", Kind::Text},
        {"line_type", Kind::Text},
        {"description", Kind::Text},
        {"property_id", Kind::TextOrNull},
        {"tenancy_id", Kind::TextOrNull},
        {"transaction_id", Kind::TextOrNull},
        {"maintenance_request_id", Kind::TextOrNull},
        {"expense_id", Kind::TextOrNull},
        {"amount_cents", Kind::Int},
        {"gst_cents", Kind::Int},
        {"line_date", Kind::TextOrNull},
        {"sort_order", Kind::Int}}},
      {"trust_ledger_entries",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"entry_type", Kind::Text},
        {"amount_cents", Kind::Int},
        {"entry_date", Kind::Text},
        {"landlord_contact_id", Kind::TextOrNull},
        {"statement_id", Kind::TextOrNull},
        {"statement_line_id", Kind::TextOrNull},
        {"property_id", Kind::TextOrNull},
        {"transaction_id", Kind::TextOrNull},
        {"description", Kind::Text},
        {"notes", Kind::TextOrNull},
        {"created_by", Kind::TextDefault, "system"},
        {"created_at", Kind::TextOrNull}}},
      // The rest of a tenancy's and a property's records.
      {"bond_refund_claims",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"status", Kind::Text},
        {"bond_total_cents", Kind::Int},
        {"tenant_response_note", Kind::TextOrNull},
        {"proposed_at", Kind::TextOrNull},
        {"responded_at", Kind::TextOrNull},
        {"mbie_submission_id", Kind::TextOrNull},
        {"lodged_at", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"bond_refund_deductions",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"claim_id", Kind::Text},
        {"reason", Kind::Text},
        {"amount_cents", Kind::Int},
        {"created_at", Kind::TextOrNull}}},
      {"end_of_tenancy",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"notice_given_at", Kind::TextOrNull},
        {"notice_by", Kind::TextOrNull},
        {"notice_notes", Kind::TextOrNull},
        {"final_inspection_at", Kind::TextOrNull},
        {"inspection_notes", Kind::TextOrNull},
        {"keys_returned_at", Kind::TextOrNull},
        {"keys_notes", Kind::TextOrNull},
        {"utilities_transferred_at", Kind::TextOrNull},
        {"utilities_notes", Kind::TextOrNull},
        {"bond_claim_submitted_at", Kind::TextOrNull},
        {"bond_claim_amount_cents", Kind::IntOrNull},
        {"bond_released_at", Kind::TextOrNull},
        {"bond_released_amount_cents", Kind::IntOrNull},
        {"bond_notes", Kind::TextOrNull},
        {"meter_readings_recorded_at", Kind::TextOrNull},
        {"meter_notes", Kind::TextOrNull},
        {"forwarding_address_got_at", Kind::TextOrNull},
        {"general_notes", Kind::TextOrNull},
        {"skipped_steps", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tenant_recharges",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"property_id", Kind::Text},
        {"period_start", Kind::Text},
        {"period_end", Kind::Text},
        {"status", Kind::Text},
        {"total_cents", Kind::Int},
        {"sent_at", Kind::TextOrNull},
        {"paid_at", Kind::TextOrNull},
        {"paid_transaction_id", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"tenant_recharge_items",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"recharge_id", Kind::Text},
        {"vendor", Kind::Text},
        {"bill_kind", Kind::TextOrNull},
        {"description", Kind::TextOrNull},
        {"amount_cents", Kind::Int},
        {"created_at", Kind::TextOrNull}}},
      {"overdue_rent_notices",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"notice_number", Kind::Int},
        {"issue_date", Kind::Text},
        {"amount_overdue_cents", Kind::Int},
        {"overdue_since", Kind::Text},
        {"window_start", Kind::Text},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"tenancy_messages",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"tenancy_id", Kind::Text},
        {"sender_role", Kind::Text},
        {"body", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"read_by_owner_at", Kind::TextOrNull},
        {"read_by_tenant_at", Kind::TextOrNull}}},
      {"viewings",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"viewing_type", Kind::Text},
        {"scheduled_at", Kind::Text},
        {"duration_minutes", Kind::Int},
        {"contact_name", Kind::TextOrNull},
        {"contact_email", Kind::TextOrNull},
        {"contact_phone", Kind::TextOrNull},
        {"status", Kind::Text},
        {"notes", Kind::TextOrNull},
        {"reminder_sent_at", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"property_records",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"record_type", Kind::Text},
        {"label", Kind::TextOrNull},
        {"provider", Kind::TextOrNull},
        {"reference", Kind::TextOrNull},
        {"start_date", Kind::TextOrNull},
        {"expiry_date", Kind::TextOrNull},
        {"cost_cents", Kind::IntOrNull},
        {"notes", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
      {"inspection_templates",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"items", Kind::Text},
        {"updated_at", Kind::TextOrNull}}},
      {"au_capital_works",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"description", Kind::Text},
        {"construction_date", Kind::Text},
        {"construction_cost_cents", Kind::Int},
        {"deduction_rate_pct", Kind::Number},
        {"updated_at", Kind::TextOrNull}}},
      {"au_depreciation_assets",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"name", Kind::Text},
        {"purchase_date", Kind::Text},
        {"cost_cents", Kind::Int},
        {"effective_life_years", Kind::Int},
        {"method", Kind::Text},
        {"is_new_asset", Kind::Flag},
        {"disposed_date", Kind::TextOrNull}}},
      {"au_land_tax",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"assessment_year", Kind::Int},
        {"assessed_land_value_cents", Kind::Int},
        {"tax_paid_cents", Kind::IntOrNull},
        {"payment_date", Kind::TextOrNull}}},
      {"pm_compliance_items",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"title", Kind::Text},
        {"category", Kind::Text},
        {"checked", Kind::Flag},
        {"notes", Kind::TextOrNull},
        {"expiry_date", Kind::TextOrNull},
        {"reminder_days", Kind::Int},
        {"sort_order", Kind::Int},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"csv_import_templates",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"bank_name", Kind::Text},
        {"template_spec", Kind::Text},
        {"created_at", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      {"property_photos",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"property_id", Kind::Text},
        {"s3_key", Kind::Text},
        {"caption", Kind::TextOrNull},
        {"alt_text", Kind::TextOrNull},
        {"sort_order", Kind::Int},
        {"created_at", Kind::TextOrNull}}},
      {"notification_preferences",
       {{"owner_id", Kind::Owner},
        {"category", Kind::Text},
        {"email_enabled", Kind::Flag},
        {"inapp_enabled", Kind::Flag},
        {"email_cadence", Kind::TextOrNull},
        {"updated_at", Kind::TextOrNull}}},
      // A recipient's choice not to be mailed: one the account already holds, under any id, is the
      // same choice and is kept as it stands.
      {"email_unsubscribes",
       {{"id", Kind::Text},
        {"owner_id", Kind::Owner},
        {"recipient_email", Kind::Text},
        {"scope_kind", Kind::Text},
        {"scope_value", Kind::TextOrNull},
        {"created_at", Kind::TextOrNull}}},
  };
  return kTables;
}

// What a column refers to: the referenced table of an id column.
const std::vector<Reference>& references() {
  // ImportRows checks these columns before it writes anything: the id must be among the document's
  // rows of the target table or already stored for the owner. A column that is not listed goes in
  // unchecked, as inspections.esign_ceremony_id does. The target must be a table with id and
  // owner_id columns, since the lookup selects by both. A table may refer to itself, as
  // transactions does through replaces_transaction_id.
  static const std::vector<Reference> kRefs = {
      {"tenancies", "property_id", "properties"},
      {"tenancies", "tenant_id", "tenants"},
      {"tenancy_tenants", "tenancy_id", "tenancies"},
      {"tenancy_tenants", "tenant_id", "tenants"},
      {"rent_schedule", "property_id", "properties"},
      {"transactions", "expense_property_id", "properties"},
      {"crm_log", "property_id", "properties"},
      {"crm_log", "tenant_id", "tenants"},
      {"crm_log", "tenancy_id", "tenancies"},
      {"documents", "property_id", "properties"},
      {"documents", "tenant_id", "tenants"},
      {"documents", "tenancy_id", "tenancies"},
      {"maintenance_requests", "property_id", "properties"},
      {"maintenance_requests", "tenancy_id", "tenancies"},
      {"maintenance_requests", "assigned_tradie_id", "tradies"},
      {"expenses", "property_id", "properties"},
      {"expenses", "receipt_doc_id", "documents"},
      {"tradie_properties", "tradie_id", "tradies"},
      {"tradie_properties", "property_id", "properties"},
      {"reminders", "property_id", "properties"},
      {"reminders", "tenant_id", "tenants"},
      {"reminders", "tenancy_id", "tenancies"},
      {"inspections", "property_id", "properties"},
      {"inspections", "tenancy_id", "tenancies"},
      {"inspections", "document_id", "documents"},
      {"inspection_items", "inspection_id", "inspections"},
      {"transaction_matches", "transaction_id", "transactions"},
      {"transaction_matches", "tenancy_id", "tenancies"},
      {"learned_match_patterns", "tenancy_id", "tenancies"},
      {"signing_requests", "document_id", "documents"},
      {"signing_requests", "landlord_signature_id", "document_signatures"},
      {"signing_requests", "tenant_signature_id", "document_signatures"},
      {"document_signatures", "document_id", "documents"},
      {"document_signatures", "signing_request_id", "signing_requests"},
      {"signing_events", "signing_request_id", "signing_requests"},
      {"property_compliance", "property_id", "properties"},
      {"tenancy_checklist", "tenancy_id", "tenancies"},
      {"tribunal_cases", "tenancy_id", "tenancies"},
      {"tribunal_damage_items", "case_id", "tribunal_cases"},
      {"tribunal_damage_items", "quote_document_id", "documents"},
      {"transactions", "replaces_transaction_id", "transactions"},
      {"properties", "landlord_contact_id", "landlord_contacts"},
      {"fee_schedules", "landlord_contact_id", "landlord_contacts"},
      {"owner_statements", "landlord_contact_id", "landlord_contacts"},
      {"owner_statement_lines", "statement_id", "owner_statements"},
      {"owner_statement_lines", "property_id", "properties"},
      {"owner_statement_lines", "tenancy_id", "tenancies"},
      {"owner_statement_lines", "transaction_id", "transactions"},
      {"owner_statement_lines", "maintenance_request_id", "maintenance_requests"},
      {"owner_statement_lines", "expense_id", "expenses"},
      {"trust_ledger_entries", "landlord_contact_id", "landlord_contacts"},
      {"trust_ledger_entries", "statement_id", "owner_statements"},
      {"trust_ledger_entries", "statement_line_id", "owner_statement_lines"},
      {"trust_ledger_entries", "property_id", "properties"},
      {"trust_ledger_entries", "transaction_id", "transactions"},
      {"transactions", "disbursement_statement_id", "owner_statements"},
      {"bond_refund_claims", "tenancy_id", "tenancies"},
      {"bond_refund_deductions", "claim_id", "bond_refund_claims"},
      {"end_of_tenancy", "tenancy_id", "tenancies"},
      {"tenant_recharges", "tenancy_id", "tenancies"},
      {"tenant_recharges", "property_id", "properties"},
      {"tenant_recharges", "paid_transaction_id", "transactions"},
      {"tenant_recharge_items", "recharge_id", "tenant_recharges"},
      {"overdue_rent_notices", "tenancy_id", "tenancies"},
      {"tenancy_messages", "tenancy_id", "tenancies"},
      {"viewings", "property_id", "properties"},
      {"property_records", "property_id", "properties"},
      {"inspection_templates", "property_id", "properties"},
      {"au_capital_works", "property_id", "properties"},
      {"au_depreciation_assets", "property_id", "properties"},
      {"au_land_tax", "property_id", "properties"},
      {"property_photos", "property_id", "properties"},
  };
  return kRefs;
}

// Tables without an id, keyed by columns of their own: the key, and whether a stored row is left as
// it stands (a link says nothing more than that it exists) or takes the row's values (settings).
struct Keyed {
  // The key is spliced as it stands into ON CONFLICT (...), so it must match a unique constraint
  // of the table, column for column.
  std::string_view table, key;
  std::vector<std::string_view> columns;  // the key's columns a row must carry (owner_id is the importer's)
  // True gives DO NOTHING on a conflict, false gives DO UPDATE. An imported notification
  // preference therefore replaces the stored one of the same category, while a link that exists
  // already is left alone and adds nothing to the count.
  bool keep;
};
// Null means that the table is keyed by "id". ImportRows asks twice: when decoding, to know which
// keys a row must carry, and when writing, to pick the conflict target. The pointer refers to a
// static list and stays valid.
const Keyed* keyedBy(std::string_view t) {
  static const std::vector<Keyed> kKeyed = {
      {"tenancy_tenants", "tenancy_id, tenant_id", {"tenancy_id", "tenant_id"}, true},
      {"tradie_properties", "tradie_id, property_id", {"tradie_id", "property_id"}, true},
      {"notification_preferences", "owner_id, category", {"category"}, false},
  };
  for (const auto& k : kKeyed)
    if (k.table == t) return &k;
  return nullptr;
}

// The type of a text value is judged by its column's name, for all tables alike. A new text column
// whose name ends in "_at" will be parsed as a timestamp, and a value that does not parse will
// stop the import.
bool isTimestamp(std::string_view c) { return c.ends_with("_at") || c == "retention_until"; }
// A date column whose name does not end in "_date" has to be named here. Otherwise its text is
// bound as it came, with neither the check nor the cut to ten characters that normaliseDate gives.
bool isDate(std::string_view c) {
  return c.ends_with("_date") || c == "mortgage_fixed_until" || c == "date_of_birth" || c == "arrears_from" ||
         c == "tenant_insurance_expiry" || c == "period_start" || c == "period_end" || c == "effective_from" ||
         c == "effective_to" || c == "overdue_since" || c == "window_start" || c == "agreement_signed_on";
}

// Gives nothing for JSON null, text and booleans, so that the caller can choose between 0 and
// NULL. Fractions are cut towards zero: 2.9 becomes 2 and -2.9 becomes -2.
std::optional<std::int64_t> asInt(const json& v) {
  if (!v.is_number()) return std::nullopt;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  double d = v.get<double>();
  // Converting a double that does not fit in 64 bits is undefined behaviour. The bound of 9e18
  // lies just under the largest std::int64_t, about 9.22e18, so whatever passes this line can be
  // cast.
  if (!std::isfinite(d) || std::fabs(d) > 9e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(d));
}

// Text is not read as a flag: "true" in quotes gives nothing, which becomes false for Kind::Flag
// and NULL for Kind::FlagOrNull. The numbers 1 and 0 give true and false.
std::optional<bool> asFlag(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return std::nullopt;
}

// The value bound for a column of a row, with dates and timestamps normalised.
std::string lowerText(std::string s);

// A row as a person finds it again on the instance: its table, the first of its name, address
// or description texts (control characters left out, at most 60 bytes) and its id.
std::string recordOf(const ImportTable& t, const json& row) {
  // The keys are tried in this order and the first that leaves a printable character wins; a text
  // made up of control characters alone falls through to the next key. A property with an address
  // reads as: properties "3 Rata St" (1111...), and a row without a usable text as: tenancies
  // 1111..., with no quotes or brackets.
  std::string label;
  for (const char* k : {"full_name", "name", "company_name", "address_line1", "title", "description"}) {
    auto it = row.find(k);
    if (it == row.end() || !it->is_string()) continue;
    for (char ch : it->get<std::string>())
      if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f && label.size() < 60) label += ch;
    if (!label.empty()) break;
  }
  auto id = row.find("id");
  // Tables keyed by other columns have no id, and then the record is the table's name with the
  // label, if there is one. For the other tables ImportRows has already put the id in lower case,
  // so the message shows that form rather than the document's own spelling.
  const std::string ref = id != row.end() && id->is_string() ? id->get<std::string>() : std::string();
  std::string out(t.name);
  if (!label.empty()) out += " \"" + label + "\"";
  if (!ref.empty()) out += (label.empty() ? " " : " (") + ref + (label.empty() ? "" : ")");
  return out;
}

// Turns one JSON value into the argument bound for its column, as the column's Kind directs.
// ImportRows leaves out columns that the row does not carry, apart from Owner and AnnualRent, and
// neither of those reads v. The fallbacks below are therefore met through a value of the wrong
// type, above all an explicit null: a null in a Text column is written as empty text, in an Int
// column as 0. The owner here is the importing account, fromOwner the account the rows came from.
store::Arg valueOf(const ImportTable& t, const Column& c, const json& row, const std::string& owner,
                   const std::string& fromOwner) {
  auto it = row.find(std::string(c.name));
  const json* v = it == row.end() ? nullptr : &*it;
  auto text = [&]() -> std::optional<std::string> {
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
  };
  // This lambda throws in all cases, and the code below relies on it: the optionals at and d are
  // dereferenced straight after the check that calls it. If it were changed to record the problem
  // and return, those lines would read an empty optional.
  auto fail = [&](const std::string& what) {
    throw ImportError(fmt::format("{}: column {}: {}", recordOf(t, row), c.name, what));
  };
  switch (c.kind) {
    case Kind::Owner: return store::Arg(owner);
    case Kind::SelfOwner: {
      auto s = text();
      // Without the test for an empty fromOwner, a row holding empty text here would match an
      // unknown source and be given to the importing owner. Letter case is ignored, so the same id
      // written in capitals still matches.
      if (s && !fromOwner.empty() && lowerText(*s) == lowerText(fromOwner)) return store::Arg(owner);
      return store::Arg(nullptr);
    }
    // The row's own annual_rent_cents is not read, so a figure that disagrees with the rent cannot
    // enter by way of a document. A figure that is missing or not a number counts as 0, and a
    // frequency that is missing, empty or not text counts as "weekly", the same default the
    // payment_frequency column has in the table list.
    case Kind::AnnualRent: {
      auto number = [&](const char* name) {
        auto f = row.find(name);
        return f == row.end() ? std::int64_t{0} : asInt(*f).value_or(0);
      };
      auto f = row.find("payment_frequency");
      const std::string frequency = f != row.end() && f->is_string() && !f->get<std::string>().empty()
                                        ? f->get<std::string>()
                                        : std::string("weekly");
      return store::Arg(
          rent::AnnualRentOf({rent::Date{}, number("weekly_rent_cents"), number("rent_cents_per_period"), frequency}));
    }
    // Numbers go through asInt, so 12.7 is stored as 12. Text that looks like a number is not
    // converted: "12" in quotes gives 0 here and NULL under IntOrNull.
    case Kind::Int: return store::Arg(v ? asInt(*v).value_or(0) : 0);
    case Kind::IntOrNull: return store::Arg(v ? asInt(*v) : std::optional<std::int64_t>());
    case Kind::Flag: return store::Arg(v ? asFlag(*v).value_or(false) : false);
    case Kind::FlagOrNull: return store::Arg(v ? asFlag(*v) : std::optional<bool>());
    case Kind::Number:
      if (v && v->is_number()) return store::Arg(v->get<double>());
      return store::Arg(nullptr);
    case Kind::Text:
    case Kind::TextOrNull:
    case Kind::TextDefault: {
      auto s = text();
      // The cloud's database cannot hold a NUL in text: the archive is refused, never cut.
      if (s && s->find('\0') != std::string::npos) fail("holds a NUL character, which cannot be stored");
      // Timestamps are bound as points in time rather than as text. Two spellings of one moment,
      // such as 10:00:00Z and 23:00:00+13:00 on the same day, therefore give the same argument,
      // and the upsert's comparison does not take a different spelling for a change.
      if (s && !s->empty() && isTimestamp(c.name)) {
        auto at = parseTimestamp(*s);
        if (!at) fail("not a timestamp: " + *s);
        return store::Arg(*at);
      }
      // A date column accepts a full timestamp as well and keeps its first ten characters:
      // "2026-01-05T00:00:00Z" is bound as "2026-01-05". The day is taken as written, with no
      // shift for a time zone.
      if (s && !s->empty() && isDate(c.name)) {
        auto d = normaliseDate(*s);
        if (!d) fail("not a date: " + *s);
        return store::Arg(*d);
      }
      // Empty text is treated differently by the three kinds: TextDefault replaces it with the
      // default, while Text and TextOrNull both bind it as empty text. TextOrNull gives NULL for a
      // value that is not text, not for one that is empty.
      if (c.kind == Kind::TextDefault) return store::Arg(s && !s->empty() ? *s : std::string(c.def));
      if (c.kind == Kind::Text) return store::Arg(s.value_or(""));
      return store::Arg(s);
    }
  }
  // Each Kind returns or throws inside the switch, so this is reached only by a value outside the
  // enum. A new Kind without a case of its own would end up here and be written as NULL.
  return store::Arg(nullptr);
}

// Ids of `ids` that a query finds, asked in batches of 500.
std::set<std::string> found(store::Querier& q, std::string_view sqlHead, const std::string& owner,
                            const std::vector<std::string>& ids) {
  std::set<std::string> out;
  // For 1,200 ids this makes three queries, of 500, 500 and 200 ids, which keeps the number of
  // bound parameters at 501 or fewer in each. With no ids the loop does not run, so no query with
  // an empty IN list is sent.
  for (size_t at = 0; at < ids.size(); at += 500) {
    const size_t n = std::min<size_t>(500, ids.size() - at);
    std::string sql(sqlHead);
    std::vector<store::Arg> args{store::Arg(owner)};
    sql += " IN (";
    for (size_t i = 0; i < n; ++i) {
      // The owner holds $1, so the first id of a batch is $2. Numbering starts again for each
      // batch because args is built afresh with it.
      sql += (i ? ", $" : "$") + std::to_string(i + 2);
      args.emplace_back(ids[at + i]);
    }
    sql += ")";
    auto rows = q.Query(sql, args);
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      out.insert(id);
    }
  }
  return out;
}

// Changes the ASCII letters A to Z and leaves all other bytes alone, whatever the locale. It is
// used to compare ids, where the same id may come in capitals in one place and in small letters in
// another.
std::string lowerText(std::string s) {
  for (auto& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}

}  // namespace

// A table that was absent or had an empty list has no entry in tables, so it gives 0, just like a
// table whose rows all matched what was stored.
std::int64_t ImportStats::Get(std::string_view name) const {
  for (const auto& [n, c] : tables)
    if (n == name) return c;
  return 0;
}

const std::vector<Reference>& References() { return references(); }

// Decides whether a storage key belongs to the account, by its form alone; nothing is looked up.
// Two forms pass: the owner's id as the first segment, or as the third segment under
// property-photos/. An empty owner is refused at once, since its prefix would be a bare "/". Two
// dots in a row are refused anywhere in the key, even inside a file name such as "a..b.pdf", so
// that no path step can lead out of the prefix.
bool IsAccountKey(std::string_view key, std::string_view ownerID) {
  if (ownerID.empty() || key.find("..") != std::string_view::npos) return false;
  // The closing slash belongs to the test: for owner "o1" the key "o1/lease.pdf" passes, while
  // "o12/lease.pdf" does not.
  const std::string prefix = std::string(ownerID) + "/";
  if (key.starts_with(prefix)) return true;
  // property-photos/<property>/<owner>/<photo>.jpg
  constexpr std::string_view kPhotos = "property-photos/";
  if (!key.starts_with(kPhotos)) return false;
  // Finds the slash after the property segment. For "property-photos/p7/o1/x.jpg" the search
  // starts at index 16 and finds the slash at 18, and the rest, "o1/x.jpg", must begin with "o1/".
  // The property segment may hold any text but may not be empty: with "property-photos//o1/x.jpg"
  // the slash is at 16 itself and the key is refused.
  const auto slash = key.find('/', kPhotos.size());
  return slash != std::string_view::npos && slash > kPhotos.size() && key.substr(slash + 1).starts_with(prefix);
}

// Gives the names in the order of the table list, including owner_id and the columns that are
// worked out on import. A table that is not imported gives an empty list rather than an error. The
// views point into the static list and outlive the call.
std::vector<std::string_view> ImportedColumns(std::string_view table) {
  std::vector<std::string_view> out;
  for (const auto& t : importTables())
    if (t.name == table)
      for (const auto& c : t.columns) out.push_back(c.name);
  return out;
}

// Tells apart a column that is written but whose value in the document has no effect. Today that
// is rent_schedule's annual_rent_cents; the owner columns, also set by the importer, are not
// reported. An unknown table or column gives false.
bool IsWorkedOutOnImport(std::string_view table, std::string_view column) {
  for (const auto& t : importTables())
    if (t.name == table)
      for (const auto& c : t.columns)
        if (c.name == column) return c.kind == Kind::AnnualRent;
  return false;
}

// Built once, on the first call, from the same list that ImportRows walks, so the two orders
// cannot drift apart.
const std::vector<std::string_view>& ImportOrder() {
  static const std::vector<std::string_view> kOrder = [] {
    std::vector<std::string_view> v;
    for (const auto& t : importTables()) v.push_back(t.name);
    return v;
  }();
  return kOrder;
}

// Accepts ten characters of the form YYYY-MM-DD, alone or followed by 'T' or a space, and returns
// those ten. What comes after the separator is not looked at here; parseTimestamp reads it for
// itself. "2026-1-05" fails for its missing zero and "2026-01-05x" for the character after the
// date.
std::optional<std::string> normaliseDate(std::string_view s) {
  if (s.size() < 10) return std::nullopt;
  for (size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  }
  if (s.size() > 10 && s[10] != 'T' && s[10] != ' ') return std::nullopt;
  std::string d(s.substr(0, 10));
  // The loop above has made sure that these positions hold digits, so std::stoi cannot throw. The
  // calendar test that follows refuses days that do not exist: "2026-02-29" has the right form,
  // but 2026 is not a leap year.
  auto ymd = std::chrono::year_month_day{std::chrono::year{std::stoi(d.substr(0, 4))},
                                         std::chrono::month{unsigned(std::stoi(d.substr(5, 2)))},
                                         std::chrono::day{unsigned(std::stoi(d.substr(8, 2)))}};
  if (!ymd.ok()) return std::nullopt;
  return d;
}

// Reads a date, a separator and hh:mm:ss, then an optional fraction and an optional offset, and
// gives the moment in UTC. The index i moves along the text, and the text must be used up exactly;
// anything left over gives nothing. A bare date is midnight UTC. A time without seconds, such as
// "2026-01-05 10:30", is refused.
std::optional<runtime::TimePoint> parseTimestamp(std::string_view s) {
  auto date = normaliseDate(s);
  if (!date) return std::nullopt;
  const auto ymd = std::chrono::year_month_day{std::chrono::year{std::stoi(date->substr(0, 4))},
                                               std::chrono::month{unsigned(std::stoi(date->substr(5, 2)))},
                                               std::chrono::day{unsigned(std::stoi(date->substr(8, 2)))}};
  runtime::TimePoint t = std::chrono::sys_days{ymd};
  size_t i = 10;
  if (i == s.size()) return t;
  // Which of the two it is need not be tested again: normaliseDate refuses a longer text whose
  // eleventh character is anything else.
  ++i;  // 'T' or ' '
  // Reads exactly n digits at i and moves past them. On failure i stays where it was, and the
  // callers below return at once. The length test comes first, so a text that ends early is
  // refused instead of being read past its end.
  auto digits = [&](size_t n) -> std::optional<int> {
    if (i + n > s.size()) return std::nullopt;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!std::isdigit(static_cast<unsigned char>(s[i + k]))) return std::nullopt;
      v = v * 10 + (s[i + k] - '0');
    }
    i += n;
    return v;
  };
  auto hh = digits(2);
  if (!hh || i >= s.size() || s[i++] != ':') return std::nullopt;
  auto mm = digits(2);
  if (!mm || i >= s.size() || s[i++] != ':') return std::nullopt;
  auto ss = digits(2);
  // A second of 60 is let through for leap seconds. It is simply added, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (!ss || *hh > 23 || *mm > 59 || *ss > 60) return std::nullopt;
  t += std::chrono::hours(*hh) + std::chrono::minutes(*mm) + std::chrono::seconds(*ss);
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++i;
    // Keeps six digits and fills up with zeros. ".5" reads as 5 with n = 1 and is multiplied by
    // ten five times, giving 500000 microseconds. From ".1234567" the first six digits give
    // 123456, and the seventh is stepped over without rounding, but it must still be consumed for
    // the end of the text to be recognised.
    std::int64_t micros = 0;
    int n = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      if (n < 6) micros = micros * 10 + (s[i] - '0'), ++n;
      ++i;
    }
    while (n++ < 6) micros *= 10;
    t += std::chrono::microseconds(micros);
  }
  // A time with no zone is taken to be UTC, the same as one with a 'Z'. The 'Z' must be the last
  // character and a capital.
  if (i == s.size() || (s[i] == 'Z' && i + 1 == s.size())) return t;
  if (s[i] != '+' && s[i] != '-') return std::nullopt;
  const int sign = s[i++] == '+' ? 1 : -1;
  auto oh = digits(2);
  if (!oh) return std::nullopt;
  int om = 0;
  // The colon in the offset is optional, and so are its minutes: "+13:00", "+1300" and "+13" all
  // mean the same.
  if (i < s.size() && s[i] == ':') ++i;
  if (i < s.size()) {
    auto m = digits(2);
    if (!m) return std::nullopt;
    om = *m;
  }
  if (i != s.size()) return std::nullopt;
  // The local time is ahead of UTC by a positive offset, so the offset is taken away:
  // "2026-01-05T09:30:00+13:00" gives 20:30 UTC on 4 January. With "-05:00" the sign makes it an
  // addition of five hours.
  return t - sign * (std::chrono::hours(*oh) + std::chrono::minutes(om));
}

// Names the document's lists and hands them to ImportRows, which does all the checking of rows. No
// signature is looked at here, so a caller that needs the document verified must do that before
// calling.
ImportStats ImportDocument(store::Store& db, const std::string& ownerID, const ExportDocument& doc,
                           ImportOptions opts) {
  const auto& docTables = DocumentTables();
  std::vector<TableRows> tables;
  // The first of DocumentTables() has no list of its own, so table i goes with list i - 1, and the
  // owner's row travels separately as doc.Owner. The second bound stops the loop early for a
  // document that holds fewer lists than there are tables now; the tables left over are then
  // treated as absent and their stored rows are not touched.
  for (size_t i = 1; i < docTables.size() && i - 1 < doc.Lists.size(); ++i)
    tables.push_back({std::string(docTables[i].key), doc.Lists[i - 1]});
  return ImportRows(db, ownerID, tables, opts, doc.Owner);
}

// Works in three stages, and the order matters. First the rows are decoded and checked without the
// database; then, across accounts, their ids are checked for other owners; last, in the owner's
// scope, the references are checked, the rows written and the kept figures rebuilt. A broken row
// or a foreign id is thus refused before the first write. The strings behind the row views and
// ownerRow must live until the call returns.
ImportStats ImportRows(store::Store& db, const std::string& ownerID, const std::vector<TableRows>& tables,
                       ImportOptions opts, std::string_view ownerRow) {
  // Null means that the caller gave no such table. If a table is given twice, only the first of
  // the two is imported.
  auto listOf = [&](std::string_view name) -> const std::vector<std::string_view>* {
    for (const auto& t : tables)
      if (t.table == name) return &t.rows;
    return nullptr;
  };
  // Every row decoded from its own bytes; null elements, non-objects and empty ids refused.
  std::map<std::string_view, std::vector<json>> rows;
  // The document's own ids in lower case, by table. They are used twice: for the check against
  // other accounts, and to settle references between rows of the same document without asking the
  // database. Tables with a key of their own get no ids here, so the check for foreign ids passes
  // them by.
  std::map<std::string_view, std::set<std::string>> docIDs;
  // The loop goes over the tables that can be imported, not over those that were given, so a list
  // under an unknown name is ignored rather than refused.
  for (const auto& t : importTables()) {
    const auto* list = listOf(t.name);
    if (!list) continue;
    auto& out = rows[t.name];
    for (size_t i = 0; i < list->size(); ++i) {
      json row;
      try {
        row = json::parse((*list)[i]);
      } catch (const json::exception& e) {
        throw ImportError(fmt::format("{}: row {}: {}", t.name, i + 1, e.what()));
      }
      if (!row.is_object()) throw ImportError(fmt::format("{}: row {} is not an object", t.name, i + 1));
      // Rows of a keyed table need their key columns as non-empty text, except owner_id, which the
      // importer fills in. For notification_preferences that leaves category alone to be checked.
      // Row numbers in the messages count from 1.
      if (const Keyed* keyed = keyedBy(t.name)) {
        for (auto column : keyed->columns) {
          auto v = row.find(std::string(column));
          if (v == row.end() || !v->is_string() || v->get<std::string>().empty())
            throw ImportError(fmt::format("{}: row {} has no {}", t.name, i + 1, column));
        }
      } else {
        // The id is put in lower case inside the row as well as in docIDs, so the id that was
        // checked is the very one written. Two rows with the same id are not refused: both are
        // written in turn, and the later one overwrites the values it carries.
        auto id = row.find("id");
        if (id == row.end() || !id->is_string() || id->get<std::string>().empty())
          throw ImportError(fmt::format("{}: row {} has no id", t.name, i + 1));
        *id = lowerText(id->get<std::string>());
        docIDs[t.name].insert(id->get<std::string>());
      }
      // These keys are looked for in rows of any table, whether or not the table imports such a
      // column.
      for (const auto& key : {"photo_key", "s3_key", "pdf_s3_key"}) {
        auto k = row.find(key);
        if (!opts.keysFromOwner.empty() && k != row.end() && k->is_string()) {
          std::string v = k->get<std::string>();
          // The first appearance of the source account's id gives way to the importing one. With
          // "o1" as source and "o2" as target, "property-photos/p7/o1/x.jpg" becomes
          // "property-photos/p7/o2/x.jpg". A key that does not contain the source id stays as it
          // is.
          if (auto at = v.find(opts.keysFromOwner); at != std::string::npos) {
            v.replace(at, opts.keysFromOwner.size(), ownerID);
            *k = v;
          }
        }
        // This comes after the rewriting, so a key moved over from the source account is judged by
        // its new form. Missing, null and empty keys pass, since they point at no object.
        if (opts.requireOwnKeys && k != row.end() && k->is_string() && !k->get<std::string>().empty() &&
            !IsAccountKey(k->get<std::string>(), ownerID))
          throw ImportError(fmt::format("{}: row {}: {} lies outside this account", t.name, i + 1, key));
      }
      out.push_back(std::move(row));
    }
  }
  ImportStats stats;
  // A row's own id must not be another account's: asked across accounts, before the owner's scope
  // (whose row security would hide them). The upsert changes only the owner's rows besides.
  db.WithAdmin([&](store::Querier& q) {
    // One foreign id stops the whole import, before any row has been written. The table names
    // spliced into the query come from importTables(), not from the document, and the ids travel
    // as parameters.
    for (const auto& [table, ids] : docIDs) {
      std::vector<std::string> list(ids.begin(), ids.end());
      auto foreign = found(q, fmt::format("SELECT id FROM {} WHERE owner_id <> $1 AND id", table), ownerID, list);
      if (!foreign.empty())
        throw ImportError(fmt::format("{}: id {} belongs to another account", table, *foreign.begin()));
    }
  });
  db.WithOwner(ownerID, [&](store::Querier& q) {
    // Every referenced id is in the document or already the owner's.
    std::map<std::string_view, std::set<std::string>> wanted;
    // Collects just the ids that the document cannot answer for itself, by target table. For a
    // full export this is often little or nothing, but a partial one may refer to rows imported
    // earlier. The references are read in lower case to match docIDs; absent, null and empty ones
    // refer to nothing and are skipped.
    for (const auto& r : references()) {
      auto it = rows.find(r.table);
      if (it == rows.end()) continue;
      for (const auto& row : it->second) {
        auto v = row.find(std::string(r.column));
        if (v == row.end() || !v->is_string() || v->get<std::string>().empty()) continue;
        std::string id = lowerText(v->get<std::string>());
        // Looking in docIDs covers the whole document, so it does not matter that a referenced row
        // comes later in the list or is written after this one.
        if (!docIDs[r.target].count(id)) wanted[r.target].insert(id);
      }
    }
    for (const auto& [target, ids] : wanted) {
      std::vector<std::string> list(ids.begin(), ids.end());
      // The query filters on the owner, so an id that does not exist and one held by another
      // account give the same error. The sets have removed duplicates, so an id that many rows
      // refer to is asked for once.
      auto mine = found(q, fmt::format("SELECT id FROM {} WHERE owner_id = $1 AND id", target), ownerID, list);
      for (const auto& id : list)
        if (!mine.count(id)) throw ImportError(fmt::format("{}: reference {} is not in this account", target, id));
    }
    // The rows are written one statement each, each kept by the figures' triggers as it is; the
    // rebuild below works every figure of the owner out afresh all the same.
    for (const auto& t : importTables()) {
      // A table whose list is empty is left out of the stats as well. An empty list deletes
      // nothing: an import adds and changes rows, and stored rows that the document does not
      // mention stay.
      auto it = rows.find(t.name);
      if (it == rows.end() || it->second.empty()) continue;
      std::int64_t changed = 0;
      for (const auto& row : it->second) {
        // The columns the row carries (owner always), upserted; a stored row of the owner changes
        // only where a value differs.
        std::vector<const Column*> cols;
        // A key that is absent and one that is null are not the same. An absent column is left out
        // of the statement: a new row takes the database's default, and a stored row keeps its
        // value. A null is passed on and written as its Kind directs. The owner and the year's
        // rent are put in whether the row has them or not.
        for (const auto& c : t.columns)
          if (c.kind == Kind::Owner || c.kind == Kind::AnnualRent || row.contains(std::string(c.name)))
            cols.push_back(&c);
        // The four texts grow together. For a crm_log row with id and body the result is: INSERT
        // INTO crm_log (id, owner_id, body) VALUES ($1, $2, $3) ON CONFLICT (id) DO UPDATE SET
        // body = excluded.body WHERE crm_log.owner_id = $4 AND (crm_log.body IS DISTINCT FROM
        // excluded.body).
        std::string names, params, sets, differs;
        std::vector<store::Arg> args;
        for (size_t i = 0; i < cols.size(); ++i) {
          const auto& c = *cols[i];
          if (i) names += ", ", params += ", ";
          names += c.name;
          params += "$" + std::to_string(i + 1);
          args.push_back(valueOf(t, c, row, ownerID, opts.keysFromOwner));
          // The id and the owner are inserted but never updated, so a conflict cannot move a
          // stored row to another id or another account.
          if (c.name == "id" || c.kind == Kind::Owner) continue;
          if (!sets.empty()) sets += ", ", differs += " OR ";
          sets += fmt::format("{0} = excluded.{0}", c.name);
          // IS DISTINCT FROM treats NULL as an ordinary value. With <> a change from NULL to a
          // text, or back, would compare as unknown and the row would not be updated.
          differs += fmt::format("{0}.{1} IS DISTINCT FROM excluded.{1}", t.name, c.name);
        }
        std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", t.name, names, params);
        const Keyed* keyed = keyedBy(t.name);
        const std::string_view key = keyed ? keyed->key : "id";
        // Without a conflict target the clause covers any unique constraint of the table, not just
        // the id. The same choice stored under a different id is thus skipped instead of failing
        // the import.
        if (t.name == "email_unsubscribes") {
          sql += " ON CONFLICT DO NOTHING";
        } else if ((keyed && keyed->keep) || sets.empty()) {
          sql += fmt::format(" ON CONFLICT ({}) DO NOTHING", key);
        } else {
          // The owner is bound a second time, after the values, so args.size() is exactly the
          // number of its placeholder. This must stay ahead of the format call that uses it.
          args.emplace_back(ownerID);
          sql += fmt::format(" ON CONFLICT ({}) DO UPDATE SET {} WHERE {}.owner_id = ${} AND ({})", key, sets, t.name,
                             args.size(), differs);
        }
        // A stored row that already equals the imported one fails the WHERE clause and is not
        // updated, so importing the same document again should add nothing here.
        changed += q.Exec(sql, args);
      }
      stats.tables.emplace_back(std::string(t.name), changed);
    }
    // The rows arrive in bulk, not through the ledger and rent services: the owner's kept figures
    // are written afresh from them, in this transaction, so that none is read half-kept.
    bool wrote = false;
    // If no table reports a change, the stored rows are what they were, and the rebuild is
    // skipped.
    for (const auto& [table, n] : stats.tables) wrote = wrote || n > 0;
    if (wrote) kept::RebuildOwner(q, ownerID);
    // The profile is changed only when the caller asks for it, and a document with no owner,
    // whether the text is empty or a JSON null, leaves it alone. It comes after the rows in the
    // same owner scope, and its update is not counted in the stats.
    if (opts.ownerProfile && !ownerRow.empty() && ownerRow != "null") {
      json o;
      try {
        o = json::parse(ownerRow);
      } catch (const json::exception& e) {
        throw ImportError(std::string("owner: ") + e.what());
      }
      if (!o.is_object()) throw ImportError("owner: not an object");
      std::string sets;
      std::vector<store::Arg> args{store::Arg(ownerID)};
      // Appends the value first, so that args.size() is the number of its placeholder: $1 is the
      // account's id, and the first column set becomes "full_name = $2". The column names come
      // from the literals below, not from the document.
      auto set = [&](const char* col, store::Arg v) {
        args.push_back(std::move(v));
        sets += fmt::format("{}{} = ${}", sets.empty() ? "" : ", ", col, args.size());
      };
      for (const char* col : {"full_name", "tax_type"})  // never emptied: the account needs them
        if (o.contains(col) && o[col].is_string() && !o[col].get<std::string>().empty())
          set(col, o[col].get<std::string>());
      // Unlike the two above, these can be cleared: a key that is present but not text, such as
      // null, writes NULL, and an empty text is written as empty. A key that is absent leaves the
      // stored value as it is.
      for (const char* col : {"phone", "company_name", "nzbn", "vehicle_type"})
        if (o.contains(col)) set(col, o[col].is_string() ? store::Arg(o[col].get<std::string>()) : store::Arg(nullptr));
      // There is no clearing here: a rate that is null or not a number is passed over, and the
      // account keeps the one it has.
      if (o.contains("tax_rate_pct") && o["tax_rate_pct"].is_number())
        set("tax_rate_pct", o["tax_rate_pct"].get<double>());
      // The condition tests whether a flag could be read, not whether it is true, so an explicit
      // false is written too. Null or text leaves the setting alone.
      if (o.contains("pm_auto_send_statements") && asFlag(o["pm_auto_send_statements"]))
        set("pm_auto_send_statements", *asFlag(o["pm_auto_send_statements"]));
      // With no column to set, the statement would have an empty SET list, so it is not sent at
      // all.
      if (!sets.empty()) q.Exec("UPDATE owners SET " + sets + " WHERE id = $1", args);
    }
  });
  return stats;
}

}  // namespace migration
