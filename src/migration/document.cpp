// The migration export document: its tables, the manifest over it, its text and the instance builder.
#include "migration/document.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

#include "migration/importer.h"
#include "migration/rows.h"
#include "runtime/encoding.h"
#include "store/store.h"

namespace migration {
namespace {

// The exports read every list in one read-only snapshot (PostgreSQL: REPEATABLE READ READ ONLY).
constexpr store::TxOptions kSnapshot{store::Isolation::RepeatableRead, store::Access::ReadOnly};

// Formats in UTC with whole seconds, so noon on 1 January 2024 gives 2024-01-01T12:00:00Z. That is
// 20 characters and a terminator, which fits the 32-byte buffer.
std::string rfc3339(runtime::TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// A table's position here is a contract for the rest of the code: the table at index i has its
// rows in Lists[i - 1] and its flag in Present[i - 1], with index 0 kept apart as the single owner
// object. The same order decides how keys are written, how tables reach the manifest and how the
// builders query. The order of columns within an entry is the order of its SELECT list.
const std::vector<DocumentTable>& DocumentTables() {
  // Built once on the first call and kept until the program ends, so callers may hold the
  // reference, and the string views point at literals. An entry without a trailing number has
  // since = 1; a table added to a later form must state its form, or older documents would be
  // taken to carry it.
  static const std::vector<DocumentTable> kTables = {
      {"owner",
       "owners",
       {"company_name", "country", "created_at", "email", "email_alias", "full_name", "id", "nzbn", "phone",
        "pm_auto_send_statements", "tax_rate_pct", "tax_type", "updated_at", "vehicle_type"},
       {},
       {"created_at", "updated_at"},
       {"id"}},
      {"properties",
       "properties",
       {"accessibility",
        "address_line1",
        "address_line2",
        "amenities_bitmask",
        "annual_rates_cents",
        "archived_at",
        "bathrooms",
        "bedrooms",
        "bond_weeks",
        "capital_value_cents",
        "carparks",
        "carparks_covered",
        "carparks_offstreet",
        "carparks_street",
        "city",
        "country",
        "created_at",
        "estimated_value_cents",
        "floor_area_sqm",
        "hh_draught_compliant",
        "hh_draught_date",
        "hh_heating_compliant",
        "hh_heating_date",
        "hh_insulation_compliant",
        "hh_insulation_date",
        "hh_moisture_compliant",
        "hh_moisture_date",
        "hh_ventilation_compliant",
        "hh_ventilation_date",
        "id",
        "improvement_value_cents",
        "is_pm_managed",
        "km_from_base",
        "land_area_sqm",
        "land_value_cents",
        "legal_description",
        "listing_asking_rent_cents",
        "listing_available_date",
        "listing_description",
        "listing_slug",
        "listing_status",
        "max_occupants",
        "mortgage_balance_cents",
        "mortgage_fixed_until",
        "mortgage_interest_only",
        "mortgage_rate_bps",
        "owner_id",
        "pets_ok",
        "postcode",
        "property_type",
        "smokers_ok",
        "state",
        "suburb",
        "territorial_authority",
        "title_number",
        "updated_at",
        "valuation_date",
        "landlord_contact_id",
        "land_use",
        "valuation_number",
        "hh_heating_exempt",
        "hh_insulation_exempt",
        "hh_ventilation_exempt",
        "hh_moisture_exempt",
        "hh_draught_exempt",
        "title_owner_id",
        "linz_address_id",
        "enrichment_source",
        "enrichment_updated_at"},
       {},
       {"created_at", "updated_at", "enrichment_updated_at"},
       {"archived_at", "hh_draught_date", "hh_heating_date", "hh_insulation_date", "hh_moisture_date",
        "hh_ventilation_date", "id", "listing_available_date", "mortgage_fixed_until", "owner_id", "valuation_date",
        "accessibility", "landlord_contact_id"}},
      {"tenants",
       "tenants",
       {"created_at", "date_of_birth", "deactivated_at", "email", "email_bounced", "emergency_contact_name",
        "emergency_contact_phone", "full_name", "id", "notes", "owner_id", "phone", "updated_at", "xero_contact_id",
        "email_bounce_reason"},
       {},
       {"created_at", "updated_at"},
       {"date_of_birth", "deactivated_at", "id", "owner_id"}},
      {"tenancies",
       "tenancies",
       {"activated_at",
        "arrears_from",
        "auto_reminders_enabled",
        "bond_amount_cents",
        "bond_lodged",
        "bond_lodgement_number",
        "bond_reference",
        "bond_submission_id",
        "bond_submission_status",
        "created_at",
        "end_date",
        "id",
        "ll_auto_receipt",
        "notes",
        "notice_given_date",
        "owner_id",
        "payment_notifications_enabled",
        "pet_bond_cents",
        "pet_bond_lodged",
        "pet_bond_reference",
        "property_id",
        "start_date",
        "tenancy_type",
        "tenant_id",
        "tenant_insurance_expiry",
        "tenant_insurance_policy",
        "tenant_insurance_provider",
        "tenant_insurance_required",
        "tenant_receipt_pref",
        "tenant_receipt_pref_set_at",
        "tenant_receipt_pref_set_by",
        "tribunal_case_ref",
        "updated_at",
        "agreement_signed_on",
        "agreement_signed_by"},
       {},
       {"activated_at", "created_at", "tenant_receipt_pref_set_at", "updated_at"},
       {"arrears_from", "end_date", "id", "notice_given_date", "owner_id", "property_id", "start_date", "tenant_id",
        "tenant_insurance_expiry"}},
      {"tenancy_tenants", "tenancy_tenants", {"tenancy_id", "tenant_id"}, {}, {}, {"tenancy_id", "tenant_id"}},
      {"rent_schedule",
       "rent_schedule",
       {"created_at", "effective_date", "gst_inclusive", "id", "notes", "owner_id", "payment_frequency", "property_id",
        "rent_cents_per_period", "weekly_rent_cents"},
       {},
       {"created_at"},
       {"effective_date", "id", "owner_id", "property_id"}},
      {"transactions",
       "transactions",
       {"account_id",
        "amount_cents",
        "created_at",
        "description",
        "expense_category",
        "expense_property_id",
        "id",
        "import_hash",
        "match_status",
        "meta_code",
        "meta_particulars",
        "meta_reference",
        "other_party_account",
        "owner_id",
        "provider_id",
        "reconciled_at",
        "reconciled_by",
        "reconciliation_status",
        "replaces_transaction_id",
        "source",
        "txn_date",
        "txn_type",
        "disbursement_statement_id",
        "provider_hash",
        "disbursed_at"},
       {},
       {"created_at", "reconciled_at", "disbursed_at"},
       {"expense_property_id", "id", "owner_id", "reconciled_by", "replaces_transaction_id", "txn_date",
        "disbursement_statement_id"}},
      {"crm_log",
       "crm_log",
       {"body", "created_at", "entry_type", "id", "logged_at", "owner_id", "property_id", "tenancy_id", "tenant_id",
        "visibility"},
       {},
       {"created_at", "logged_at"},
       {"id", "owner_id", "property_id", "tenancy_id", "tenant_id"}},
      {"documents",
       "documents",
       {"content_type", "created_at", "description", "doc_type", "filename", "id", "owner_id", "property_id",
        "retention_until", "s3_key", "sha256", "shared_with_tenant", "size_bytes", "tenancy_id", "tenant_id"},
       {},
       {"created_at", "retention_until"},
       {"id", "owner_id", "property_id", "tenancy_id", "tenant_id"}},
      {"maintenance_requests",
       "maintenance_requests",
       {"actual_cost_cents", "assigned_tradie_id", "completed_at", "created_at", "description", "due_date",
        "estimated_cost_cents", "id", "notes", "owner_id", "priority", "property_id", "status", "tenancy_id", "title",
        "updated_at", "requested_by_owner_id"},
       {},
       {"created_at", "updated_at"},
       {"assigned_tradie_id", "completed_at", "due_date", "id", "owner_id", "property_id", "tenancy_id"}},
      {"expenses",
       "expenses",
       {"amount_cents", "category", "created_at", "description", "expense_date", "gst_inclusive", "id", "notes",
        "owner_id", "property_id", "receipt_doc_id", "updated_at"},
       {},
       {"created_at", "updated_at"},
       {"expense_date", "id", "owner_id", "property_id", "receipt_doc_id"}},
      {"tradies",
       "tradies",
       {"address", "company_name", "contact_type", "created_at", "email", "full_name", "gst_number", "gst_registered",
        "id", "notes", "nzbn", "owner_id", "phone", "updated_at", "website"},
       {},
       {"created_at", "updated_at"},
       {"id", "owner_id"}},
      {"tradie_properties", "tradie_properties", {"property_id", "tradie_id"}, {}, {}, {"property_id", "tradie_id"}},
      {"reminders",
       "reminders",
       {"body", "completed", "completed_at", "created_at", "due_date", "id", "owner_id", "property_id", "tenancy_id",
        "tenant_id", "title", "updated_at"},
       {},
       {"created_at", "updated_at"},
       {"completed_at", "due_date", "id", "owner_id", "property_id", "tenancy_id", "tenant_id"}},
      {"inspections",
       "inspections",
       {"checklist_results",
        "completed_at",
        "created_at",
        "document_id",
        "esign_ceremony_id",
        "id",
        "inspection_date",
        "inspection_type",
        "overall_notes",
        "owner_id",
        "property_id",
        "signoff_requested_at",
        "status",
        "tenancy_id",
        "tenant_ack_ip",
        "tenant_ack_name",
        "tenant_acknowledged_at",
        "tenant_acknowledged_by",
        "tenant_comment",
        "updated_at",
        "notice_sent_at",
        "performed_by_owner_id"},
       {},
       {"completed_at", "created_at", "signoff_requested_at", "tenant_acknowledged_at", "updated_at", "notice_sent_at"},
       {"checklist_results", "document_id", "esign_ceremony_id", "id", "inspection_date", "owner_id", "property_id",
        "tenancy_id", "tenant_acknowledged_by"}},
      {"inspection_items",
       "inspection_items",
       {"condition", "created_at", "id", "inspection_id", "notes", "owner_id", "photo_key", "photo_size", "room"},
       {},
       {"created_at"},
       {"id", "inspection_id", "owner_id"}},
      // A property manager's office, carried since the second form of the document.
      {"landlord_contacts",
       "landlord_contacts",
       {"bank_account", "bank_account_name", "company_name", "created_at", "email", "gst_registered", "id", "name",
        "notes", "owner_id", "phone", "tax_id", "updated_at"},
       {},
       {"created_at", "updated_at"},
       {"id", "owner_id"},
       2},
      {"fee_schedules",
       "fee_schedules",
       {"created_at", "effective_from", "effective_to", "fee_type", "gst_inclusive", "id", "landlord_contact_id",
        "notes", "owner_id", "rate", "rate_type"},
       {},
       {"created_at"},
       {"effective_from", "effective_to", "id", "landlord_contact_id", "owner_id"},
       2},
      {"owner_statements",
       "owner_statements",
       {"created_at",
        "emailed_at",
        "gross_rent_cents",
        "id",
        "landlord_contact_id",
        "letting_fee_cents",
        "maintenance_costs_cents",
        "management_fee_cents",
        "net_payout_cents",
        "notes",
        "other_expenses_cents",
        "other_fees_cents",
        "owner_id",
        "payout_date",
        "payout_reference",
        "pdf_s3_key",
        "period_end",
        "period_start",
        "status",
        "updated_at"},
       {},
       {"created_at", "emailed_at", "updated_at"},
       {"id", "landlord_contact_id", "owner_id", "payout_date", "period_end", "period_start"},
       2},
      {"owner_statement_lines",
       "owner_statement_lines",
       {"amount_cents", "description", "expense_id", "gst_cents", "id", "line_date", "line_type",
        "maintenance_request_id", "owner_id", "property_id", "sort_order", "statement_id", "tenancy_id",
        "transaction_id"},
       {},
       {},
       {"expense_id", "id", "line_date", "maintenance_request_id", "owner_id", "property_id", "statement_id",
        "tenancy_id", "transaction_id"},
       2},
      {"trust_ledger_entries",
       "trust_ledger_entries",
       {"amount_cents", "created_at", "created_by", "description", "entry_date", "entry_type", "id",
        "landlord_contact_id", "notes", "owner_id", "property_id", "statement_id", "statement_line_id",
        "transaction_id"},
       {},
       {"created_at"},
       {"entry_date", "id", "landlord_contact_id", "owner_id", "property_id", "statement_id", "statement_line_id",
        "transaction_id"},
       2},
  };
  return kTables;
}

// The result holds views of the rows and copies none of their bytes, so doc must outlive it.
std::vector<Table> migrationTables(const ExportDocument& doc) {
  std::vector<Table> out;
  const auto& tables = DocumentTables();
  out.reserve(tables.size());
  Table owner{std::string(tables[0].key), {}};
  // The owner table is emitted even without a row, so the manifest then receives an owner table
  // with zero rows instead of no owner table. Both an empty view and a literal null count as no
  // owner.
  if (!doc.Owner.empty() && doc.Owner != "null") owner.Rows.push_back(doc.Owner);
  out.push_back(std::move(owner));
  for (size_t i = 1; i < tables.size(); ++i) {
    // A list the document does not carry is left out altogether, which differs from a carried list
    // with no rows. An older document's manifest was made without the newer tables, so adding them
    // here as empty ones would give a different manifest.
    if (!Carries(doc, i)) continue;
    Table t{std::string(tables[i].key), {}};
    // A document that was only default-constructed has no Lists at all, yet its first-form tables
    // count as carried; they come out empty here instead of being read out of range.
    if (i - 1 < doc.Lists.size()) t.Rows = doc.Lists[i - 1];
    out.push_back(std::move(t));
  }
  return out;
}

// Answers for lists only: index 0, the owner, gives false, and callers handle the owner before
// looping from 1. An index past the last table also gives false.
bool Carries(const ExportDocument& doc, size_t table) {
  const auto& tables = DocumentTables();
  if (table == 0 || table >= tables.size()) return false;
  // First-form tables are carried whatever Present says, so a received document that omits tenants
  // is treated as having an empty tenants list.
  if (tables[table].since <= 1) return true;
  // Newer tables depend on the flag. For example, landlord_contacts is at index 16, so its flag is
  // Present[15]; a Present that is too short counts as not carried.
  return table - 1 < doc.Present.size() && doc.Present[table - 1];
}

// Call this last, once Version, Source, Owner, Lists and Present are final: the manifest is
// computed from them here, and a later change would leave the signature covering other content. An
// empty sign function leaves the document unsigned.
void signExport(ExportDocument& doc, const std::function<std::string(std::string_view)>& sign) {
  if (!sign) return;
  Manifest m = BuildManifest(doc.Version, doc.Source, migrationTables(doc));
  // The signature is stored before the manifest is moved into the document, since m is still
  // needed to form the message. If sign throws, neither member has been set, so a document does
  // not end up with a manifest but no signature.
  doc.ManifestSig = runtime::base64Encode(sign(signedMessage(m)));
  doc.Signed = std::move(m);
}

// Writes the JSON by hand because rows must be copied byte for byte: they are what the manifest
// was computed over, and passing them through a JSON library could reorder members or respell
// numbers.
std::string Serialize(const ExportDocument& doc) {
  std::string out = "{\"version\":" + std::to_string(doc.Version) + ",\"exported_at\":";
  appendString(out, doc.ExportedAt);
  out += ",\"source\":";
  appendString(out, doc.Source);
  out += ",\"owner\":";
  out += doc.Owner.empty() ? std::string_view("null") : doc.Owner;
  const auto& tables = DocumentTables();
  for (size_t i = 1; i < tables.size(); ++i) {
    // Leaves the key out for a list that is not carried, so a document of an older form does not
    // gain newer tables when it is written again.
    if (!Carries(doc, i)) continue;
    out += ",\"";
    out += tables[i].key;
    out += "\":";
    const auto* rows = i - 1 < doc.Lists.size() ? &doc.Lists[i - 1] : nullptr;
    // A carried list without rows keeps its key with the value null, so a reader can still tell it
    // from a list the document never had.
    if (!rows || rows->empty()) {
      out += "null";
      continue;
    }
    out += '[';
    for (size_t r = 0; r < rows->size(); ++r) {
      if (r) out += ',';
      out += (*rows)[r];
    }
    out += ']';
  }
  // The manifest and the signature are tested separately, so each is written exactly when the
  // document holds it. The manifest's tables are written in their stored order and not recomputed
  // from the rows.
  if (doc.Signed) {
    out += ",\"manifest\":{\"version\":" + std::to_string(doc.Signed->Version) + ",\"source\":";
    appendString(out, doc.Signed->Source);
    out += ",\"tables\":[";
    for (size_t i = 0; i < doc.Signed->Tables.size(); ++i) {
      const auto& t = doc.Signed->Tables[i];
      if (i) out += ',';
      out += "{\"name\":";
      appendString(out, t.Name);
      out += ",\"count\":" + std::to_string(t.Count) + ",\"sha256\":";
      appendString(out, t.SHA256);
      out += '}';
    }
    out += "],\"total_sha256\":";
    appendString(out, doc.Signed->Total);
    out += '}';
  }
  if (!doc.ManifestSig.empty()) {
    out += ",\"manifest_sig\":";
    appendString(out, doc.ManifestSig);
  }
  out += '}';
  return out;
}

namespace {

// Reads the members of a received document from text, which outlives doc.
void parseInto(ExportDocument& doc, std::string_view text) {
  const auto& tables = DocumentTables();
  // Both vectors are one shorter than the table list because the owner has its own member.
  // Presence starts as false and is raised only by a key found in the text.
  doc.Lists.assign(tables.size() - 1, {});
  doc.Present.assign(tables.size() - 1, false);
  // Replaces the default of 1, so that a text without a version member yields 0 and cannot pass
  // for a first-form document.
  doc.Version = 0;
  for (const auto& [name, raw] : ObjectMembers(text)) {
    try {
      // Only the small members are decoded with the JSON library. The owner and the lists stay as
      // slices of the text, which keeps each row's exact bytes.
      if (name == "version") {
        doc.Version = nlohmann::json::parse(raw).get<std::int64_t>();
      } else if (name == "exported_at") {
        doc.ExportedAt = nlohmann::json::parse(raw).get<std::string>();
      } else if (name == "source") {
        doc.Source = nlohmann::json::parse(raw).get<std::string>();
      } else if (name == "owner") {
        // A null owner becomes an empty view, the same form a document without an owner member
        // has.
        doc.Owner = raw == "null" ? std::string_view() : raw;
      } else if (name == "manifest_sig") {
        doc.ManifestSig = raw == "null" ? "" : nlohmann::json::parse(raw).get<std::string>();
      } else if (name == "manifest") {
        if (raw == "null") continue;
        // The manifest is decoded into a local and assigned only when complete. A field that is
        // absent or of the wrong type throws, and the handler below reports it under the member's
        // name.
        auto j = nlohmann::json::parse(raw);
        Manifest m;
        m.Version = j.at("version").get<std::int64_t>();
        m.Source = j.at("source").get<std::string>();
        m.Total = j.at("total_sha256").get<std::string>();
        // A null table list is accepted as an empty one.
        if (!j.at("tables").is_null())
          for (const auto& t : j.at("tables"))
            m.Tables.push_back({t.at("name").get<std::string>(), t.at("count").get<std::int64_t>(),
                                t.at("sha256").get<std::string>()});
        doc.Signed = std::move(m);
      } else {
        // Matches the member against the known list keys. A name that matches none of them leaves
        // the document unchanged, so unknown members are ignored and not rejected.
        for (size_t i = 1; i < tables.size(); ++i)
          if (tables[i].key == name) {
            doc.Lists[i - 1] = ArrayElements(raw);
            // The key itself marks the list as carried, even when it holds no rows, which mirrors
            // the null that Serialize writes for an empty list.
            doc.Present[i - 1] = true;
          }
      }
    } catch (const nlohmann::json::exception& e) {
      // Turns the library's exceptions into the one error type callers expect and names the member
      // at fault. Exceptions of other types pass through unchanged.
      throw FormatError("migration: document member " + name + ": " + e.what());
    }
  }
}

}  // namespace

// The text is moved into the document before it is parsed, because views made into the parameter
// would not outlive this call.
ExportDocument Parse(std::string text) {
  ExportDocument doc;
  doc.text = std::move(text);
  parseInto(doc, doc.text);
  return doc;
}

// The text is not copied and doc.text stays empty. The document only holds keep and never looks
// inside it, so keep must be what owns the bytes of text; otherwise the rows would point at
// released memory.
ExportDocument ParseView(std::string_view text, std::shared_ptr<const void> keep) {
  ExportDocument doc;
  doc.kept = std::move(keep);
  parseInto(doc, text);
  return doc;
}

// Ed25519 raw private keys are a 32-byte seed. Of a 64-byte key only the first 32 bytes are passed
// on, and OpenSSL derives the public half from them. Any other length throws before OpenSSL is
// called.
std::string SignEd25519(std::string_view privKey, std::string_view message) {
  if (privKey.size() != 32 && privKey.size() != 64)
    throw std::runtime_error("migration: signing key must be 32 or 64 bytes");
  // Key and context are held by owning pointers, so they are released on the throwing paths as
  // well.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(privKey.data()),
                                   32),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string sig(64, '\0');
  size_t n = sig.size();
  // Null results are tested first, and the short circuit keeps them out of the calls after them.
  // No digest is named, since Ed25519 hashes internally and OpenSSL requires the whole message in
  // one EVP_DigestSign call. On entry n states the room in sig, which is the fixed 64-byte
  // signature size.
  if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &n,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    throw std::runtime_error("migration: sign failed");
  return sig;
}

// Works in stages that must keep their order: find the account, read all rows into rowsOf inside
// the snapshot, move them into own, point the views at them, then sign. Only the shared columns
// are read, and values are written without the conversions that BuildCloudExport makes.
ExportDocument BuildInstanceExport(store::Store& db, runtime::TimePoint now, std::string_view machinePrivKey) {
  ExportDocument doc;
  doc.Source = "self_hosted";
  doc.ExportedAt = rfc3339(now);
  const auto& tables = DocumentTables();
  doc.Lists.assign(tables.size() - 1, {});
  // Marks every list as carried, so the newer tables appear in the text and the manifest even when
  // they have no rows.
  doc.Present.assign(tables.size() - 1, true);
  std::vector<std::vector<std::string>> rowsOf(tables.size());
  std::string ownerID;
  try {
    // The id is read outside the owner's transaction because opening that transaction requires it.
    // An empty owners table ends as the error "owner: no account".
    if (!db.QueryRowNoRLS("SELECT id FROM owners LIMIT 1").TryScan(ownerID)) throw std::runtime_error("no account");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("owner: ") + e.what());
  }
  // One read-only snapshot: every list is of the same state of the database.
  db.WithOwnerTx(ownerID, kSnapshot, [&](store::Querier& q) {
    for (size_t i = 0; i < tables.size(); ++i) {
      const auto& t = tables[i];
      std::string sql = "SELECT ";
      for (size_t c = 0; c < t.columns.size(); ++c) {
        if (c) sql += ", ";
        sql += t.columns[c];
      }
      sql += " FROM ";
      sql += t.table;
      // The document has room for one owner object, so one row is read. The other tables have no
      // filter of their own in the SQL.
      if (i == 0) sql += " LIMIT 1";
      // The names follow the SELECT list exactly; RowWriter pairs them with the result's columns,
      // so both must come from t.columns in the same order.
      std::vector<std::string> names(t.columns.begin(), t.columns.end());
      try {
        auto rows = q.Query(sql);
        const RowWriter writer(names);
        while (rows.Next()) writer.Append(rowsOf[i].emplace_back(), rows);
      } catch (const FormatError& e) {
        // Handled ahead of the general case, so a value that cannot be written as a row is
        // reported as "marshal" and a database failure as "query".
        throw std::runtime_error(std::string(t.key) + " marshal: " + e.what());
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string(t.key) + " query: " + e.what());
      }
    }
  });
  // All rows go into own before any view is taken. Growing the vector may move its strings, and a
  // short string keeps its bytes inside the object, so earlier views would be left pointing at old
  // storage.
  for (auto& rows : rowsOf)
    for (auto& r : rows) doc.own.push_back(std::move(r));
  // Views into `own`, which no longer grows.
  size_t at = 0;
  // Walks tables and rows in the order they were moved, so at keeps step with own. With one owner,
  // three properties and two tenants, own[0] is the owner, own[1] to own[3] go to Lists[0], and
  // own[4] and own[5] go to Lists[1].
  for (size_t i = 0; i < tables.size(); ++i) {
    for (size_t r = 0; r < rowsOf[i].size(); ++r, ++at) {
      if (i == 0) doc.Owner = doc.own[at];
      else doc.Lists[i - 1].push_back(doc.own[at]);
    }
  }
  // A key of any other length, including an empty one, gives an unsigned document and no error,
  // although SignEd25519 itself would also take a 32-byte seed.
  if (machinePrivKey.size() == 64)
    signExport(doc, [&](std::string_view msg) { return SignEd25519(machinePrivKey, msg); });
  return doc;
}

// Follows the same stages as BuildInstanceExport but limits each query to one owner and assembles
// rows cell by cell, because some values are converted on the way. An id that matches no owner
// leaves Owner empty and does not throw here.
ExportDocument BuildCloudExport(store::Store& db, const std::string& ownerID, runtime::TimePoint now,
                                const std::function<std::string(std::string_view)>& sign) {
  ExportDocument doc;
  doc.Source = "cloud";
  doc.ExportedAt = rfc3339(now);
  const auto& tables = DocumentTables();
  doc.Lists.assign(tables.size() - 1, {});
  doc.Present.assign(tables.size() - 1, true);
  std::vector<std::vector<std::string>> rowsOf(tables.size());
  // One read-only snapshot of the owner's scope: every list is of the same state of the account.
  db.WithOwnerTx(ownerID, kSnapshot, [&](store::Querier& q) {
    for (size_t i = 0; i < tables.size(); ++i) {
      const auto& t = tables[i];
      // Columns that only the cloud has come after the shared ones. This combined list drives both
      // the SELECT and the cell index below, so the two stay aligned.
      std::vector<std::string_view> cols(t.columns.begin(), t.columns.end());
      cols.insert(cols.end(), t.cloudOnly.begin(), t.cloudOnly.end());
      std::string sql = "SELECT ";
      for (size_t c = 0; c < cols.size(); ++c) {
        if (c) sql += ", ";
        sql += cols[c];
      }
      sql += " FROM ";
      sql += t.table;
      // The owner's row is found by its own id, the others by owner_id. A table listed in
      // DocumentTables() therefore needs an owner_id column even where the document does not
      // export it, as with tenancy_tenants and tradie_properties.
      sql += i == 0 ? " WHERE id = $1" : " WHERE owner_id = $1";
      auto isIn = [](const std::vector<std::string_view>& v, std::string_view c) {
        return std::find(v.begin(), v.end(), c) != v.end();
      };
      try {
        auto rows = q.Query(sql, {ownerID});
        while (rows.Next()) {
          std::vector<std::pair<std::string_view, Value>> members;
          std::vector<std::string> texts;
          // Each column adds at most one converted time, so reserving one slot per column means no
          // push_back moves an earlier string while a Value may still refer to it.
          texts.reserve(cols.size());
          for (size_t c = 0; c < cols.size(); ++c) {
            store::Cell cell = rows.Get(int(c));
            Value v;
            // A null cell leaves v as it was constructed, which the accessibility test below
            // relies on. Booleans arrive in the integer field, and blobs are written as text.
            switch (cell.kind) {
              case store::Cell::Kind::Null: break;
              case store::Cell::Kind::Int: v = Value::Int(cell.i); break;
              case store::Cell::Kind::Float: v = Value::Real(cell.f); break;
              case store::Cell::Kind::Bool: v = Value::Bool(cell.i != 0); break;
              case store::Cell::Kind::Text:
              case store::Cell::Kind::Blob: v = Value::Text(cell.s); break;
            }
            // Only text cells of the columns listed in cloudTimes are rewritten. Text that
            // parseTimestamp cannot read is kept as it came, and so is a null time.
            if (v.kind == Value::Kind::Text && isIn(t.cloudTimes, cols[c])) {
              if (auto at = parseTimestamp(v.s)) {
                texts.push_back(rfc3339(*at));
                v = Value::Text(texts.back());
              }
            }
            // Matched by column name alone; properties is the only table here that lists such a
            // column.
            if (v.kind == Value::Kind::Null && cols[c] == "accessibility") v = Value::Text("{}");
            members.emplace_back(cols[c], v);
          }
          // The row is turned into its own string here, before members and texts go out of scope
          // at the end of this pass.
          rowsOf[i].push_back(WriteRow(std::move(members)));
        }
      } catch (const std::exception& e) {
        // Query and conversion failures share one form, the table's key followed by the cause;
        // unlike the instance's export, it does not say which of the two failed.
        throw std::runtime_error(std::string(t.key) + ": " + e.what());
      }
    }
  });
  // As in the instance's export, own must be complete before the loop below takes views into it.
  for (auto& rows : rowsOf)
    for (auto& r : rows) doc.own.push_back(std::move(r));
  size_t at = 0;
  for (size_t i = 0; i < tables.size(); ++i) {
    for (size_t r = 0; r < rowsOf[i].size(); ++r, ++at) {
      if (i == 0) doc.Owner = doc.own[at];
      else doc.Lists[i - 1].push_back(doc.own[at]);
    }
  }
  // Signing happens after the transaction has ended, so a slow signer does not hold the snapshot
  // open.
  if (sign) signExport(doc, sign);
  return doc;
}

}  // namespace migration
