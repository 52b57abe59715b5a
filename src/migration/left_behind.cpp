// The tables and columns holding an account's id that stay behind when the account moves, each
// with its reason; every other such table is in ImportOrder() (a test holds the two lists against
// both databases' catalogues).
#include "migration/importer.h"

namespace migration {

namespace {

// Marks tables that need no copying because writing the source rows fills them. The reason holds
// only while a trigger covers the table, so a total worked out in any other way needs a different
// reason.
constexpr std::string_view kTotals =
    "a kept total: the database's triggers rebuild it from the moved rows as they are written";
// Unlike a kept total, nothing is rebuilt during the import itself; the work waits for the next
// read of the page.
constexpr std::string_view kReport =
    "a report kept by its page, worked again from the moved rows when the page next reads it";
// Used for single columns as well as whole tables: a portal or response token sits in a row that
// otherwise moves.
constexpr std::string_view kSession = "a session, sign-in record or one-time token of this node";
// The key stays with the node, so a copied token could not be opened on the new one; the account
// holder connects the service again instead.
constexpr std::string_view kSealed =
    "an outside service's connection whose tokens are sealed with this node's own key; reconnected on the new one";
constexpr std::string_view kOthers = "names another account's profile; that account keeps its own side";
// Differs from the trigger-kept totals in timing: the count follows the moved rows only after the
// scheduled run, not as they are written.
constexpr std::string_view kCounted =
    "the platform's scheduled count of the account's rows, counted again from the moved rows by its next run";
constexpr std::string_view kPlatform = "the platform's own record of the account, not the account's data";

}  // namespace

// Pairs each table name with the reason it stays. A new table that holds an account's id belongs
// either here or in ImportOrder(), or the test that compares the two lists with the databases'
// catalogues fails.
const std::vector<LeftBehind>& TablesLeftBehind() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid and callers share one list. The language makes that first call safe to race
  // between threads. Most entries share a reason from the constants above; a table with a reason
  // of its own spells it out in place.
  static const std::vector<LeftBehind> kTables = {
      {"owner_month_category_expenses", kTotals},
      {"owner_month_income_own", kTotals},
      {"owner_transaction_counts", kTotals},
      {"owner_record_counts", kTotals},
      {"owner_console_counts", kTotals},
      {"property_console_counts", kTotals},
      {"owner_kept_arrears", kTotals},
      {"owner_contact_counts", kTotals},
      {"owner_rent_in_force_changes", kTotals},
      {"property_rent_in_force_changes", kTotals},
      {"owner_current_tenancy_steps", kTotals},
      {"property_current_tenancy_steps", kTotals},
      {"property_month_expenses", kTotals},
      {"owner_month_cost_rows", kTotals},
      {"property_month_income", kTotals},
      {"property_year_income", kTotals},
      {"owner_year_income", kTotals},
      {"tenancy_day_income", kTotals},
      {"tenancy_income_since_start", kTotals},
      {"tenancy_payment_totals", kTotals},
      {"tenancy_arrears_watch", kTotals},
      {"tenancy_payments", kTotals},
      {"agent_listed_delegations", kTotals},
      {"agent_listed_inspections", kTotals},
      {"rent_cohort_lets", kTotals},
      {"search_grams", kTotals},
      {"search_gram_counts", kTotals},
      {"transactions_text", kTotals},
      {"owner_reconciliation", kReport},
      {"owner_reconciliation_lines", kReport},
      {"owner_reconciliation_stale", kReport},
      {"trust_balances", kTotals},
      {"rent_awaiting_statement", kTotals},
      {"platform_account_counts", kCounted},

      {"login_events", kSession},
      {"login_failures", kSession},
      {"oauth_states", kSession},
      {"owner_portal_sessions", kSession},
      {"password_reset_tokens", kSession},
      {"owner_share_codes", kSession},
      {"totp_recovery_attempts", kSession},
      {"sh_link_codes", kSession},
      {"proxy_cdr_oauth_states", kSession},
      {"sh_cdr_oauth_states", kSession},
      {"owner_invitations", kSession},

      {"bank_connections", kSealed},
      {"bond_connections", kSealed},
      {"xero_connections", kSealed},
      {"trademe_connections", kSealed},
      {"sh_bank_connections", kSealed},
      {"proxy_bank_connections", kSealed},

      {"owner_access", kOthers},
      {"pm_property_assignments", kOthers},
      {"pm_property_agents", kOthers},
      {"pm_management_invites", kOthers},
      {"property_transfers", kOthers},
      {"public_pm_profiles", kOthers},
      {"pm_directory_leads", kOthers},
      {"profile_shares", kOthers},
      {"owner_shares", "a share link whose token this node issued"},
      {"owner_share_views", "the views of this node's share links"},

      {"app_events", kPlatform},
      {"bug_reports", kPlatform},
      {"feature_requests", kPlatform},
      {"feature_request_votes", kPlatform},
      {"support_messages", kPlatform},
      {"self_hosted_machines", kPlatform},
      {"sh_error_logs", kPlatform},
      {"sh_inbound_queue", kPlatform},
      {"sh_instance_events", kPlatform},
      {"sh_instances", kPlatform},
      {"sent_emails", kPlatform},
      {"activity_log", kPlatform},
      {"pending_objects", kPlatform},
      {"tenant_reputation_observations", kPlatform},
      {"notifications", "notices this node showed in its app"},
      {"auto_reminder_log", "this node's record of the reminders it mailed, which keeps it from mailing one twice"},
      {"inbound_emails", "mail received at this node's own address"},
      {"peppol_inbound_log", "e-invoices received through this node's own e-invoicing address"},
      {"statement_imports", "a bank-statement import job of this node; the transactions it made move"},
      {"statement_import_lines", "the staged lines of a bank-statement import job; the transactions it made move"},
      {"xero_pushed_records", "the accounting service's record of what this node's connection sent"},
      {"xero_sync_log", "the accounting service's record of what this node's connection sent"},
      {"trademe_listings", "the listing service's record of what this node's connection listed"},
      {"credit_report_requests", "a credit bureau's reports, obtained under this node's consent and not passed on"},
      {"tribunal_evidence_builds",
       "an evidence pack this node generated from the case, whose files the archive does not carry"},
      {"tribunal_evidence_packages",
       "an evidence pack this node generated from the case, whose files the archive does not carry"},
      {"tenant_applications", "an application is the applicant's own, held with their profile"},
      {"application_co_applicants", "part of an application, which stays with the applicant's profile"},
      {"viewing_attendees", kOthers},
      {"reference_checks", kOthers},
      {"tradie_quotes", kOthers},
      {"tradie_invoices", kOthers},
      {"property_ownership_history", kOthers},
      {"maintenance_request_photos", "a photo sent in with a request names the profile that sent it"},
  };
  return kTables;
}

// For tables whose rows do move, the single columns that do not. A table that stays behind as a
// whole is listed in TablesLeftBehind() and has no entry here.
const std::vector<ColumnLeftBehind>& ColumnsLeftBehind() {
  // Three kinds of column appear: tokens tied to this node, ids that point at another account's
  // profile, and values the database derives from other columns of the same row. The derived ones,
  // such as email_key, come back when the row is written on the new node, so leaving them out
  // loses nothing.
  static const std::vector<ColumnLeftBehind> kColumns = {
      {"landlord_contacts", "portal_token", kSession},
      {"landlord_contacts", "portal_token_expires_at", kSession},
      {"landlord_contacts", "source_owner_id", kOthers},
      {"tenants", "tenant_profile_id", kOthers},
      {"tenants", "email_key", "kept by the database from the e-mail address as the row is written"},
      {"tradies", "email_key", "kept by the database from the e-mail address as the row is written"},
      {"properties", "jurisdiction_place", "kept by the database from the country and state as the row is written"},
      {"bond_refund_claims", "response_token", kSession},
      {"bond_refund_claims", "response_token_expires", kSession},
  };
  return kColumns;
}

// Answers for single columns only and does not consult TablesLeftBehind(): a column of
// login_events gives false although that whole table stays. A caller that needs both answers has
// to ask for the table separately.
bool IsColumnLeftBehind(std::string_view table, std::string_view column) {
  // Table and column must both match, letter case included, because a column name can recur:
  // email_key is listed for tenants and for tradies, each under its own entry. So ("tenants",
  // "email_key") gives true and ("tenants", "portal_token") gives false. The scan runs through the
  // whole list when nothing matches, which stays cheap while the list is this short.
  for (const auto& c : ColumnsLeftBehind())
    if (c.table == table && c.column == column) return true;
  // An unknown or misspelt name also ends here, so false means "not listed", not that the column
  // exists or is carried.
  return false;
}

}  // namespace migration
