// The removal of an account 30 days after its deletion was asked for: first what outlives it (the
// facts of its properties that carry a LINZ address id, copied into the shared property register
// and the anonymised rent and expense histories, none of whose rows names an account, a property,
// a tenancy or a person), then every row of the account in one transaction, then its stored objects.
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "handler/settings/settings.h"
#include "kept/kept.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/savepoint.h"
#include "store/store.h"

namespace handler {

namespace {

// The extract's three statements, each run by `run` (in a transaction of its own, or under a
// savepoint of the caller's); a failed one is logged and the next runs.
template <class Run>
void extractSteps(Handler& h, const std::string& ownerID, Run&& run) {
  // One register row per address: where the account holds two properties at one address, the one
  // with the smallest id speaks for it (a single upsert may not touch a row twice).
  static constexpr std::string_view kRegister =
      "INSERT INTO property_registry (linz_address_id, address_line1, suburb, city, postcode, territorial_authority, "
      "property_type, bedrooms, bathrooms, capital_value_cents, land_value_cents, improvement_value_cents, "
      "annual_rates_cents, valuation_date, land_area_sqm, title_number, legal_description, land_use, enrichment_source, "
      "enrichment_updated_at, updated_at) "
      "SELECT p.linz_address_id, p.address_line1, p.suburb, p.city, COALESCE(p.postcode, ''), p.territorial_authority, "
      "p.property_type, p.bedrooms, p.bathrooms, p.capital_value_cents, p.land_value_cents, p.improvement_value_cents, "
      "p.annual_rates_cents, p.valuation_date, p.land_area_sqm, p.title_number, p.legal_description, p.land_use, "
      "p.enrichment_source, p.enrichment_updated_at, $2 FROM properties p "
      "WHERE p.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM properties p2 "
      "WHERE p2.owner_id = p.owner_id AND p2.linz_address_id = p.linz_address_id AND p2.id < p.id) "
      "ON CONFLICT (linz_address_id) DO UPDATE SET "
      "capital_value_cents = COALESCE(excluded.capital_value_cents, property_registry.capital_value_cents), "
      "land_value_cents = COALESCE(excluded.land_value_cents, property_registry.land_value_cents), "
      "improvement_value_cents = COALESCE(excluded.improvement_value_cents, property_registry.improvement_value_cents), "
      "annual_rates_cents = COALESCE(excluded.annual_rates_cents, property_registry.annual_rates_cents), "
      "valuation_date = COALESCE(excluded.valuation_date, property_registry.valuation_date), "
      "land_area_sqm = COALESCE(excluded.land_area_sqm, property_registry.land_area_sqm), "
      "title_number = COALESCE(excluded.title_number, property_registry.title_number), "
      "legal_description = COALESCE(excluded.legal_description, property_registry.legal_description), "
      "land_use = COALESCE(excluded.land_use, property_registry.land_use), "
      "property_type = COALESCE(excluded.property_type, property_registry.property_type), "
      "bedrooms = COALESCE(excluded.bedrooms, property_registry.bedrooms), "
      "bathrooms = COALESCE(excluded.bathrooms, property_registry.bathrooms), "
      "updated_at = excluded.updated_at";
  static constexpr std::string_view kRent =
      "INSERT INTO rent_history (linz_address_id, amount_cents, txn_date) "
      "SELECT p.linz_address_id, r.weekly_rent_cents, r.effective_date FROM rent_schedule r "
      "JOIN properties p ON p.id = r.property_id AND p.owner_id = $1::uuid "
      "WHERE r.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL";
  static constexpr std::string_view kExpenses =
      "INSERT INTO expense_history (linz_address_id, category, amount_cents, expense_date) "
      "SELECT p.linz_address_id, e.category, e.amount_cents, e.expense_date FROM expenses e "
      "JOIN properties p ON p.id = e.property_id AND p.owner_id = $1::uuid "
      "WHERE e.owner_id = $1::uuid AND p.linz_address_id IS NOT NULL";
  struct Step {
    std::string_view sql, failure;
    bool withNow;
  };
  for (const Step& s : {Step{kRegister, "extractAnonymizedData: property_registry upsert failed", true},
                        Step{kRent, "extractAnonymizedData: rent_history insert failed", false},
                        Step{kExpenses, "extractAnonymizedData: expense_history insert failed", false}}) {
    try {
      run([&](store::Querier& q) {
        if (s.withNow) q.Exec(s.sql, {ownerID, h.clock().Now()});
        else q.Exec(s.sql, {ownerID});
      });
    } catch (const std::exception& e) {
      logging::Warn(s.failure, {{"owner_id", ownerID}, {"err", e.what()}});
    }
  }
  logging::Info("extractAnonymizedData: completed", {{"owner_id", ownerID}});
}

// The extract inside the caller's (operator-scope) transaction: it stands or falls with it.
void extractAnonymizedDataTx(Handler& h, store::Querier& q, const std::string& ownerID) {
  extractSteps(h, ownerID, [&](auto&& step) { store::Savepoint(q, step); });
}

}  // namespace

void extractAnonymizedData(Handler& h, const std::string& ownerID) {
  // The operator scope: the statements read the account's rows and write shared tables.
  extractSteps(h, ownerID, [&](auto&& step) { h.DB->WithAdmin(step); });
}

// ---- the purge of accounts whose deletion was asked for 30 days ago ----

namespace {

// Every table with an owner column but the owners' kept figures, in the order the purge empties
// them of the account's rows. The tenancies go first: their triggers then drop the kept payment
// figures at once, where a match or transaction removed before its tenancy would have them
// recomputed row by row. The rest run children before parents, so PostgreSQL's cascades find
// nothing left and each table's count is its own. The kept figures follow them all (byOwner).
constexpr std::string_view kOwnTables[] = {"tenancies",
                                           "activity_log",
                                           "app_events",
                                           "au_capital_works",
                                           "au_depreciation_assets",
                                           "au_land_tax",
                                           "auto_reminder_log",
                                           "bank_connections",
                                           "bond_connections",
                                           "bond_refund_deductions",
                                           "bond_refund_claims",
                                           "bug_reports",
                                           "credit_report_requests",
                                           "csv_import_templates",
                                           "custom_templates",
                                           "email_unsubscribes",
                                           "end_of_tenancy",
                                           "feature_request_votes",
                                           "feature_requests",
                                           "fee_schedules",
                                           "inbound_emails",
                                           "crm_log",
                                           "inspection_items",
                                           "inspection_templates",
                                           "inspections",
                                           "learned_match_patterns",
                                           "login_events",
                                           "login_failures",
                                           "notification_preferences",
                                           "notifications",
                                           "oauth_states",
                                           "overdue_rent_notices",
                                           "owner_access",
                                           "owner_invitations",
                                           "owner_share_codes",
                                           "owner_share_views",
                                           "owner_shares",
                                           "owner_statement_lines",
                                           "password_reset_tokens",
                                           "pending_objects",
                                           "platform_account_counts",
                                           "peppol_inbound_log",
                                           "expenses",
                                           "pm_compliance_items",
                                           "pm_directory_leads",
                                           "pm_management_invites",
                                           "pm_property_agents",
                                           "pm_property_assignments",
                                           "profile_shares",
                                           "property_compliance",
                                           "property_ownership_history",
                                           "property_photos",
                                           "property_records",
                                           "proxy_bank_connections",
                                           "proxy_cdr_oauth_states",
                                           "reference_checks",
                                           "reminders",
                                           "rent_schedule",
                                           "self_hosted_machines",
                                           "sent_emails",
                                           "support_messages",
                                           "sh_bank_connections",
                                           "sh_cdr_oauth_states",
                                           "sh_error_logs",
                                           "sh_inbound_queue",
                                           "sh_instance_events",
                                           "sh_instances",
                                           "sh_link_codes",
                                           "signing_events",
                                           "signing_requests",
                                           "document_signatures",
                                           "statement_import_lines",
                                           "statement_imports",
                                           "tenancy_checklist",
                                           "tenancy_messages",
                                           "tenancy_tenants",
                                           "application_co_applicants",
                                           "tenant_applications",
                                           "tenant_reputation_observations",
                                           "tenant_recharge_items",
                                           "tenant_recharges",
                                           "totp_recovery_attempts",
                                           "trademe_connections",
                                           "trademe_listings",
                                           "tradie_invoices",
                                           "tradie_properties",
                                           "tradie_quotes",
                                           "maintenance_request_photos",
                                           "maintenance_requests",
                                           "tradies",
                                           "transaction_matches",
                                           "tribunal_damage_items",
                                           "documents",
                                           "tribunal_cases",
                                           "tenants",
                                           "tribunal_evidence_builds",
                                           "tribunal_evidence_packages",
                                           "trust_ledger_entries",
                                           "owner_statements",
                                           "owner_portal_sessions",
                                           "landlord_contacts",
                                           "transactions",
                                           "viewing_attendees",
                                           "viewings",
                                           "properties",
                                           "owner_reconciliation_lines",
                                           "owner_reconciliation",
                                           "xero_connections",
                                           "xero_pushed_records",
                                           "xero_sync_log"};

// The tables the purge empties by their owner column, in its order: kOwnTables, then each owner's
// kept figure of the registry in the registry's order, which puts a figure after the figures it
// is fed by, so that no upkeep writes a row of a figure after the purge has emptied it (a figure
// listed in kOwnTables too takes its place among the figures).
const std::vector<std::string_view>& byOwner() {
  static const std::vector<std::string_view> v = [] {
    std::vector<std::string_view> figures, out;
    for (const kept::Figure& f : kept::Registry())
      if (f.scope == kept::Scope::Owner) figures.push_back(f.table);
    for (std::string_view t : kOwnTables)
      if (std::find(figures.begin(), figures.end(), t) == figures.end()) out.push_back(t);
    out.insert(out.end(), figures.begin(), figures.end());
    return out;
  }();
  return v;
}

// Rows the owner column does not find: rows of tables without one, reached through the account's
// tenancies or properties; children whose own owner column names another account (or none)
// under a parent of this one; shares, assignments and transfers to and from the account that
// other accounts hold. Each runs before the owner-column deletes, while the parents still exist.
struct Reach {
  std::string_view table, sql;
};
#define TB_PURGE_OTHERS "(owner_id IS NULL OR owner_id <> $1::uuid)"
#define TB_PURGE_PROPS "(SELECT id FROM properties WHERE owner_id = $1::uuid)"
#define TB_PURGE_TENANCIES "(SELECT id FROM tenancies WHERE owner_id = $1::uuid)"
constexpr Reach kReached[] = {
    {"payment_notification_optouts",
     "DELETE FROM payment_notification_optouts WHERE tenancy_id IN " TB_PURGE_TENANCIES},
    {"sh_enrichment_cache", "DELETE FROM sh_enrichment_cache WHERE property_id IN " TB_PURGE_PROPS},
    {"property_transfers",
     "DELETE FROM property_transfers WHERE from_owner_id = $1::uuid OR to_owner_id = $1::uuid OR property_id IN " TB_PURGE_PROPS},
    {"tenancy_tenants", "DELETE FROM tenancy_tenants WHERE tenancy_id IN " TB_PURGE_TENANCIES " AND " TB_PURGE_OTHERS},
    {"transaction_matches",
     "DELETE FROM transaction_matches WHERE (tenancy_id IN " TB_PURGE_TENANCIES
     " OR transaction_id IN (SELECT id FROM transactions WHERE owner_id = $1::uuid)) AND " TB_PURGE_OTHERS},
    {"inspection_items",
     "DELETE FROM inspection_items WHERE inspection_id IN (SELECT id FROM inspections WHERE owner_id = $1::uuid) "
     "AND " TB_PURGE_OTHERS},
    {"feature_request_votes",
     "DELETE FROM feature_request_votes WHERE feature_request_id IN (SELECT id FROM feature_requests WHERE owner_id = "
     "$1::uuid) AND " TB_PURGE_OTHERS},
    {"owner_access", "DELETE FROM owner_access WHERE user_id = $1::uuid AND " TB_PURGE_OTHERS},
    {"pm_property_assignments",
     "DELETE FROM pm_property_assignments WHERE (pm_owner_id = $1::uuid OR granted_by = $1::uuid OR property_id IN " TB_PURGE_PROPS
     ") AND " TB_PURGE_OTHERS},
    {"pm_property_agents",
     "DELETE FROM pm_property_agents WHERE (agent_owner_id = $1::uuid OR granted_by = $1::uuid OR property_id IN " TB_PURGE_PROPS
     ") AND " TB_PURGE_OTHERS},
    // What the account's applicant shares carry: their views, full-access links and counted views.
    {"profile_share_views",
     "DELETE FROM profile_share_views WHERE profile_share_id IN (SELECT id FROM profile_shares WHERE owner_id = $1::uuid)"},
    {"full_access_tokens",
     "DELETE FROM full_access_tokens WHERE profile_share_id IN (SELECT id FROM profile_shares WHERE owner_id = $1::uuid)"},
    {"share_document_views",
     "DELETE FROM share_document_views WHERE share_id IN (SELECT id FROM profile_shares WHERE owner_id = $1::uuid)"},
    {"pm_directory_leads", "DELETE FROM pm_directory_leads WHERE pm_owner_id = $1::uuid AND " TB_PURGE_OTHERS},
    {"pm_management_invites",
     "DELETE FROM pm_management_invites WHERE (pm_owner_id = $1::uuid OR property_id IN " TB_PURGE_PROPS
     ") AND " TB_PURGE_OTHERS},
};

// Other accounts' rows that name the account as the one who acted (a team member's work, a
// managing property manager): they stay, without the name.
constexpr std::string_view kUnlinked[] = {
    "UPDATE owners SET agent_parent_pm_id = NULL WHERE agent_parent_pm_id = $1::uuid AND id <> $1::uuid",
    "UPDATE activity_log SET actor_owner_id = NULL WHERE actor_owner_id = $1::uuid AND " TB_PURGE_OTHERS,
    "UPDATE inspections SET performed_by_owner_id = NULL WHERE performed_by_owner_id = $1::uuid AND " TB_PURGE_OTHERS,
    "UPDATE maintenance_requests SET requested_by_owner_id = NULL WHERE requested_by_owner_id = $1::uuid AND " TB_PURGE_OTHERS,
    "UPDATE landlord_contacts SET source_owner_id = NULL WHERE source_owner_id = $1::uuid AND " TB_PURGE_OTHERS,
    "UPDATE properties SET title_owner_id = NULL WHERE title_owner_id = $1::uuid AND " TB_PURGE_OTHERS,
    "UPDATE transactions SET reconciled_by = NULL WHERE reconciled_by = CAST($1::uuid AS TEXT) AND " TB_PURGE_OTHERS,
    // A claimed public profile outlives its claimant: it returns to the directory unclaimed.
    "UPDATE public_pm_profiles SET claimed_owner_id = NULL, claimed_at = NULL, claim_verified_via = NULL "
    "WHERE claimed_owner_id = $1::uuid",
};
#undef TB_PURGE_OTHERS
#undef TB_PURGE_PROPS
#undef TB_PURGE_TENANCIES

// The tables that hold no account's rows: shared reference data, the anonymised extract, the
// public site's and the operator's own records, applicants' profiles (an applicant is not an
// account), and the search indexes kept over crm_log and transactions by their triggers.
constexpr std::string_view kNoAccountRows[] = {
    "admin_login_failures", "admin_sessions", "admin_users", "amenities", "antispam_spent_tokens", "blog_reads",
    "applicant_consent_log", "applicant_income_transactions", "audit_log", "au_landlord_waitlist",
    "credit_report_cache", "crm_log_text", "demo_invites", "crm_log_text_config", "crm_log_text_data",
    "crm_log_text_docsize", "crm_log_text_idx", "email_bounces", "expense_history", "gnaf_addresses", "help_videos",
    "invite_refs", "linz_addresses", "market_rent_data", "market_rent_snapshots", "page_views", "schema_migrations",
    "pending_verified_actions", "property_registry", "transactions_text", "transactions_text_config",
    "transactions_text_data", "transactions_text_docsize", "transactions_text_idx",
    // The platform's property, tenancy and ledger figures as the scheduled job last worked them out
    // (one row each).
    "platform_tenancy_totals", "platform_ledger_totals",
    // The accounts of each sign-up source as the same job last counted them.
    "platform_signup_sources",
    // The rent comparison's kept lets per cohort and day, of every account together, moved by the
    // purge's deletes of the account's rent_cohort_lets rows.
    "rent_cohort_days",
    // The steps the search index counts a text's positions in (constants).
    "search_gram_steps",
    // The sample check's runs of the kept figures (the last owner a run checked, by id alone).
    "kept_check_runs", "profile_login_failures", "public_contact_messages", "public_pm_enquiries", "public_pm_optouts",
    "public_pm_profile_requests", "public_pm_profiles", "rate_limit_counters", "rent_history", "scheduled_job_runs",
    "schema_version", "schools", "sh_exit_surveys", "sh_pomrel_pending", "tb_config", "tb_usage",
    "tenant_profile_documents", "tenant_profiles", "tenant_reputation_identities", "tenant_reputation_scores",
    "tenant_references", "tenant_rental_history", "trademe_locations", "waitlist_signups"};

// The stored objects the account's rows name, read before the rows go.
constexpr std::string_view kObjectKeys =
    "SELECT s3_key FROM documents WHERE owner_id = $1::uuid "
    "UNION ALL SELECT photo_key FROM inspection_items WHERE owner_id = $1::uuid "
    "UNION ALL SELECT pdf_s3_key FROM owner_statements WHERE owner_id = $1::uuid "
    "UNION ALL SELECT s3_key FROM property_photos WHERE owner_id = $1::uuid "
    "UNION ALL SELECT s3_key FROM maintenance_request_photos WHERE owner_id = $1::uuid "
    "UNION ALL SELECT document_key FROM tradie_invoices WHERE owner_id = $1::uuid "
    "UNION ALL SELECT s3_key FROM tribunal_evidence_packages WHERE owner_id = $1::uuid "
    "UNION ALL SELECT s3_key FROM pending_objects WHERE owner_id = $1::uuid "
    "UNION ALL SELECT file_key FROM statement_imports WHERE owner_id = $1::uuid "
    "UNION ALL SELECT pm_logo_s3_key FROM owners WHERE id = $1::uuid";

// One statement counting the account's rows in every owner table: rows of (index in byOwner(),
// count).
const std::string& countsSQL() {
  static const std::string sql = [] {
    std::string s;
    for (size_t i = 0; i < byOwner().size(); ++i) {
      if (!s.empty()) s += " UNION ALL ";
      s.append("SELECT ")
          .append(std::to_string(i))
          .append(", COUNT(*) FROM ")
          .append(byOwner()[i])
          .append(" WHERE owner_id = $1::uuid");
    }
    return s;
  }();
  return sql;
}

}  // namespace

PurgeTables purgeTables() {
  static const std::vector<std::string_view> reached = [] {
    std::vector<std::string_view> v;
    for (const Reach& r : kReached)
      if (std::find(byOwner().begin(), byOwner().end(), r.table) == byOwner().end()) v.push_back(r.table);
    return v;
  }();
  return {byOwner(), reached, kNoAccountRows};
}

std::optional<PurgeResult> purgeAccount(Handler& h, const std::string& ownerID, runtime::TimePoint markedBy,
                                        PurgeOptions opts) {
  const auto stillMarked = [&](store::Querier& q) {
    long one = 0;
    // The row is locked: a reactivation waits for the purge, or the purge sees it.
    return q
        .QueryRow(
            "SELECT 1 FROM owners WHERE id = $1::uuid AND deletion_requested_at IS NOT NULL AND "
            "deletion_requested_at <= $2 FOR UPDATE",
            {ownerID, markedBy})
        .TryScan(one);
  };
  bool marked = true;
  PurgeResult out;
  std::set<std::string> keys;
  h.DB->WithAdmin([&](store::Querier& q) {
    // A reactivation since the list was read keeps everything.
    if (opts.requireMark && !stillMarked(q)) {
      marked = false;
      return;
    }
    // What outlives the account, first: the extract reads the rows the purge removes. It is part
    // of this transaction, so a purge that fails leaves no extract behind and the next day's run
    // does not append the histories a second time.
    if (opts.extract) extractAnonymizedDataTx(h, q, ownerID);
    {
      auto rows = q.Query(kObjectKeys, {ownerID});
      while (rows.Next()) {
        std::optional<std::string> k;
        rows.Scan(k);
        if (k && !k->empty()) keys.insert(std::move(*k));
      }
    }
    const std::vector<std::string_view>& tables = byOwner();
    std::vector<std::int64_t> counts(tables.size(), 0);
    {
      auto rows = q.Query(countsSQL(), {ownerID});
      while (rows.Next()) {
        long long i = 0, n = 0;
        rows.Scan(i, n);
        if (i >= 0 && static_cast<size_t>(i) < counts.size()) counts[static_cast<size_t>(i)] = n;
      }
    }
    std::map<std::string_view, std::int64_t> removed;
    for (const Reach& r : kReached) removed[r.table] += q.Exec(r.sql, {ownerID});
    for (std::string_view sql : kUnlinked) out.unlinked += q.Exec(sql, {ownerID});
    for (size_t i = 0; i < tables.size(); ++i) {
      q.Exec("DELETE FROM " + std::string(tables[i]) + " WHERE owner_id = $1::uuid", {ownerID});
      removed[tables[i]] += counts[i];
    }
    if (q.Exec("DELETE FROM owners WHERE id = $1::uuid", {ownerID}) != 1)
      throw store::Error("PurgeDeletedAccounts: owner row not removed");
    removed["owners"] = 1;
    for (const auto& [table, n] : removed)
      if (n > 0) out.rows.emplace_back(std::string(table), n);
  });
  if (!marked) return std::nullopt;

  // The rows are gone for good; their objects follow. One that will not go is left for the operator.
  for (const std::string& key : keys) {
    if (!h.DocumentStore) {
      logging::Warn("PurgeDeletedAccounts: object not removed",
                    {{"owner_id", ownerID}, {"key", key}, {"err", "no document store"}});
      ++out.objectsFailed;
      continue;
    }
    try {
      h.DocumentStore->Delete(key);
      ++out.objectsRemoved;
    } catch (const store::DocumentNotFound&) {
      ++out.objectsRemoved;
    } catch (const std::exception& e) {
      logging::Warn("PurgeDeletedAccounts: object not removed",
                    {{"owner_id", ownerID}, {"key", key}, {"err", e.what()}});
      ++out.objectsFailed;
    }
  }
  return out;
}

int PurgeDeletedAccounts(Handler& h) {
  // 30 days as 720 hours: the request's moment, not its calendar day.
  const runtime::TimePoint markedBy = h.clock().Now() - std::chrono::hours(720);
  std::vector<std::string> due;
  h.DB->WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT id::text FROM owners WHERE deletion_requested_at IS NOT NULL AND "
        "deletion_requested_at <= $1 ORDER BY deletion_requested_at, id",
        {markedBy});
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      due.push_back(std::move(id));
    }
  });
  int purged = 0;
  for (const std::string& owner : due) {
    try {
      auto r = purgeAccount(h, owner, markedBy);
      if (!r) continue;
      ++purged;
      std::int64_t total = 0;
      std::string tables;
      for (const auto& [table, n] : r->rows) {
        total += n;
        if (!tables.empty()) tables += ' ';
        tables += table + "=" + std::to_string(n);
      }
      logging::Info("PurgeDeletedAccounts: purged", {{"owner_id", owner},
                                                     {"rows", static_cast<long long>(total)},
                                                     {"tables", tables},
                                                     {"unlinked", static_cast<long long>(r->unlinked)},
                                                     {"objects", r->objectsRemoved},
                                                     {"objects_failed", r->objectsFailed}});
    } catch (const std::exception& e) {
      // Nothing of this account changed (one transaction); the next account goes on.
      logging::Error("PurgeDeletedAccounts: purge failed", {{"owner_id", owner}, {"err", e.what()}});
    }
  }
  return purged;
}

}  // namespace handler
