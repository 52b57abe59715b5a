// Writes the benchmark portfolio (bench/portfolio.h) through the store into a SQLite database file
// or a PostgreSQL database (a postgres:// or postgresql:// URL of the application role), for the
// load test (bench/load.sh): the database is migrated, an owner who signs in with the given
// e-mail and password (an unpeppered hash, upgraded at the first sign-in) is added, and the
// portfolio is generated for it. Its ledger ends on the owner's today (New Zealand's date now), as
// a server running on the real clock sees it, or on the day given with --ledger-end. A property
// manager's account ("pm-" before the owner's e-mail, the same password) gets a portfolio of the
// same size of its own, every property linked to one of its 50 client landlords, so the console
// reaches 500 properties, 5,000 tenancies and 100,000 transactions; the owner's rows are the same
// as without it. The accounts the portfolio's other pages need, with the same password: a tenant of
// the owner's last current tenancy with a portal account ("tenant-" before the e-mail), an
// applicant ("applicant-"), and an operator of the console ("operator-") whose second factor's
// secret is sealed with the server secret given by --secret-key (the cloud's SECRET_KEY).
// Prints one "<kind> <value>" line per id (bench/load.sh fills route parameters from them):
// ledger-end, tenancy, property, tenant, transaction, inspection, reminder, communication (of the
// owner), pm-tenancy, pm-property, pm-tenant, pm-transaction, landlord-contact (of the manager),
// owner-id, manager-id, manager (e-mail), tenant-account, applicant (e-mails), applicant-id,
// operator (e-mail), operator-totp (the second factor's secret, base32), behind-every (one current
// tenancy in that many is behind with its rent, the last property's among them), and the page rows'
// lines (benchdata::AddPageRows: expense ... agent and tradie-account e-mails, agent-property,
// agent-inspection, the links' tokens: share, share-access, invite, receipt, template, and the rows
// the load test's writes take one a post, a line each: vacant-property, rent-change-tenancy), the
// rows of the links made with the application's own helpers (addLinkRows: reset-token ...
// bug-report) and the ids of the rows --files writes with their stored files (fileRowLines).
//
// With --history-years N the ledger runs back N years instead of about three, at the same density
// (the history-heavy set). With --properties N the portfolio (and the manager's) has N properties
// instead of 500 and everything else in proportion: ten tenancies and 200 bank lines a property, and
// the activity, communications, reminders, inspections and client landlords at the same ratios.
// Every twentieth current tenancy (the last property's among them) is some weeks behind with its
// rent, the others paid ahead. The ledger is left as the application leaves one: the credits the
// matcher places (those naming a current tenant with one or two weeks' rent, and at small sizes some
// by their amount alone) are placed by its pass once the ledger is written, as the import or bank
// sync that brought them would have; the others stay unmatched. (The in-process portfolio of
// bench/portfolio.h leaves them all unmatched, for the benchmarks of the pass.)
//
//   portfolio [--check] [--ledger-end YYYY-MM-DD] [--history-years N] [--properties N] [--secret-key K]
//             <database file | PostgreSQL URL> [email] [password]
//   portfolio [--secret-key K] --files <database file | PostgreSQL URL> <documents folder | S3 URL> <ids file>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "arrears/keep_figures.h"
#include "auth/input_rules.h"
#include "auth/stored_secrets.h"
#include "documents/photos.h"
#include "documents/testimages.h"
#include "handler/applicants/credit.h"
#include "handler/auth/passwords.h"
#include "handler/auth/reset_tokens.h"
#include "handler/documents/esign.h"
#include "handler/inspections/inspections.h"
#include "handler/pm/pm_properties.h"
#include "handler/public/support.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "kept/kept.h"
#include "matching/matching.h"
#include "open_store.h"
#include "portfolio.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/localdocs/localdocs.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/s3/s3store.h"
#include "store/sqlite/sqlite_store.h"

#include <sqlite3.h>

namespace {

constexpr const char* kOperatorTOTP = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";

// The portal, applicant and operator accounts (see the top of the file); the tenant's record of the
// owner's last current tenancy is linked to the portal account.
void addAccounts(store::Store& db, const std::string& owner, const benchdata::Portfolio& p, const std::string& email,
                 const std::string& password, const std::string& secretKey) {
  const std::string hash = handler::hashPassword(password);
  const std::string tenantProfile = "b0000000-0002-4000-8000-000000000001";
  const std::string applicant = "b0000000-0003-4000-8000-000000000001";
  db.ExecNoRLS(
      "INSERT INTO tenant_profiles (id, email, full_name, password_hash, email_verified_at, account_kind) "
      "VALUES ($1::uuid, $2, 'Benchmark Tenant', $3, NOW(), 'applicant')",
      {tenantProfile, "tenant-" + email, hash});
  db.ExecNoRLS(
      "INSERT INTO tenant_profiles (id, email, full_name, password_hash, email_verified_at, account_kind) "
      "VALUES ($1::uuid, $2, 'Benchmark Applicant', $3, NOW(), 'applicant')",
      {applicant, "applicant-" + email, hash});
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec("UPDATE tenants SET tenant_profile_id = $1::uuid, email = $2 WHERE id = $3::uuid AND owner_id = $4::uuid",
           {tenantProfile, "tenant-" + email, p.currentTenants.back(), owner});
  });
  db.ExecNoRLS(
      "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, totp_enabled, totp_secret) "
      "VALUES ($1::uuid, $2, $3, 'Benchmark Operator', true, true, $4)",
      {std::string("b0000000-0004-4000-8000-000000000001"), "operator-" + email, hash,
       auth::SealTOTPSecret(kOperatorTOTP, secretKey)});
}

// The ledger's tables, loaded with their per-row upkeep set aside: every line and match fired
// the kept figures' triggers, each with sub-selects over the owner's history (on SQLite 21 minutes
// and a 21 GB log at 2,000 properties). Their figures are rebuilt once after the load instead.
const std::vector<std::string> kLedgerTables = {"transactions", "transaction_matches"};
// With them, the triggers that keep figures from the income figures the ledger feeds (the day
// rows feed the property's months and the income since the start, the property's months the year
// figures and the expenses' income flag): every
// figure those triggers write is fed by the ledger and rebuilt too, in the registry's order, so
// each rebuild is a plain write instead of a chain of row triggers (half the rebuild's time).
const std::vector<std::string> kSetAside = {"transactions", "transaction_matches", "tenancy_day_income",
                                            "property_month_income", "property_year_income"};

std::string tableList(const std::vector<std::string>& tables) {
  std::string out;
  for (const auto& t : tables) out += (out.empty() ? "'" : ", '") + t + "'";
  return out;
}

// SQLite: the triggers of the tables set aside dropped; returns their statements, to make them again.
std::vector<std::string> dropLedgerTriggers(store::SQLiteStore& db) {
  std::vector<std::pair<std::string, std::string>> triggers;
  db.WithRawDB([&](sqlite3* raw) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN (" +
                            tableList(kSetAside) + ") ORDER BY rowid";
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    for (const auto& [name, sql] : triggers)
      if (sqlite3_exec(raw, ("DROP TRIGGER \"" + name + "\"").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("portfolio: dropping trigger " + name + ": " + sqlite3_errmsg(raw));
  });
  db.ResetStatements();
  std::vector<std::string> out;
  for (auto& t : triggers) out.push_back(std::move(t.second));
  return out;
}

void makeTriggers(store::SQLiteStore& db, const std::vector<std::string>& triggers) {
  db.WithRawDB([&](sqlite3* raw) {
    for (const auto& sql : triggers)
      if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("portfolio: making a trigger again: ") + sqlite3_errmsg(raw));
  });
  db.ResetStatements();
}

// PostgreSQL: the own triggers (not the constraints') of the tables set aside off or on again.
void ledgerTriggers(store::Store& db, bool on) {
  for (const auto& t : kSetAside) db.ExecNoRLS("ALTER TABLE " + t + (on ? " ENABLE" : " DISABLE") + " TRIGGER USER");
}

// The figures the ledger feeds, directly or through another figure so fed (the year figures are
// summed from the property's months, which are summed from the day rows): with the triggers set
// aside, no figure below a rebuilt one follows it, so each is rebuilt too, in the registry's order,
// which puts a figure after those it is summed from.
std::vector<const kept::Figure*> fedByTheLedger() {
  std::vector<std::string> tables = kLedgerTables;
  std::vector<const kept::Figure*> out;
  for (const auto& f : kept::Registry()) {
    const auto fed = kept::FedBy(tables);
    if (std::find(fed.begin(), fed.end(), &f) == fed.end()) continue;
    out.push_back(&f);
    tables.push_back(f.table);
  }
  return out;
}

// The figures the ledger feeds rebuilt for the owners (the platform's once), with the triggers set
// aside still off; with check, every figure is then compared with its definition (after the
// triggers are back) and a figure left different fails the generator.
void rebuildLedgerFigures(store::Store& db, const std::vector<std::string>& owners,
                          const std::function<void()>& committed) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const kept::Figure* f : fedByTheLedger()) {
    if (f->scope == kept::Scope::Platform) {
      kept::Rebuild(db, *f, "");
      if (committed) committed();
      continue;
    }
    const auto f0 = std::chrono::steady_clock::now();
    for (const auto& o : owners) {
      kept::Rebuild(db, *f, o);
      if (committed) committed();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
    if (took >= 1) std::fprintf(stderr, "portfolio: %s rebuilt in %.1f s\n", f->table.c_str(), took);
  }
  std::fprintf(stderr, "portfolio: the ledger's figures rebuilt in %.1f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// The credits the matcher places, placed: on a live ledger every line came in by an import or a bank
// sync whose matching pass placed what it could, so no credit the pass would place now is still
// waiting. The matcher's own pass on the ledger's end day, with the triggers back on (its matches
// written by the ledger, their figures kept by the triggers).
void placeMatchableCredits(store::Store& db, const std::vector<std::string>& owners, rent::Date ledgerEnd) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto todays = jurisdiction::Todays::On(rent::FormatDate(ledgerEnd));
  size_t placed = 0;
  for (const auto& o : owners)
    db.WithOwner(o, [&](store::Querier& q) { placed += matching::runMatchingTx(q, todays).size(); });
  std::fprintf(stderr, "portfolio: %zu credits placed by the matcher in %.1f s\n", placed,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// The arrears figures a live database holds: the arrears figures job keeps each current tenancy's
// figure for today, paced, a few rows a step; on a portfolio just written none is kept yet, and the
// pages that read them (the manager's console) read every tenancy's rows until the job has been
// through them all. Kept here at once, as the job's runs over the day would have kept them.
void keepArrearsFigures(store::Store& db) {
  const auto t0 = std::chrono::steady_clock::now();
  const int kept = arrears::KeepFigures(db, std::chrono::system_clock::now());
  std::fprintf(stderr, "portfolio: %d arrears figures kept in %.1f s\n", kept,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void checkFigures(store::Store& db, const std::vector<std::string>& owners) {
  const auto t1 = std::chrono::steady_clock::now();
  size_t differences = 0;
  for (const auto& f : kept::Registry()) {
    if (f.mark) continue;
    for (const auto& o : owners) {
      const auto d = kept::Check(db, f, o);
      differences += d.size();
      for (size_t i = 0; i < d.size() && i < 3; ++i)
        std::fprintf(stderr, "portfolio: %s differs for %s at %s: kept %s, worked %s\n", d[i].table.c_str(), o.c_str(),
                     d[i].key.c_str(), d[i].kept.c_str(), d[i].worked.c_str());
      if (f.scope == kept::Scope::Platform) break;
    }
  }
  std::fprintf(stderr, "portfolio: every figure checked in %.1f s\n",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
  if (differences) throw std::runtime_error("kept figures differ from their definitions after the load");
}

// The tenant's and the applicant's portal accounts (addAccounts) and the tradesperson's (AddPageRows).
const std::string kTenantProfile = "b0000000-0002-4000-8000-000000000001";
const std::string kApplicantProfile = "b0000000-0003-4000-8000-000000000001";
const std::string kTradieProfile = "b0000000-0006-4000-8000-000000000001";

std::string randomHex32() {
  unsigned char raw[32];
  runtime::RandomBytes(raw, sizeof raw);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// The pages opened by a link's token, and the rows they read: tokens made as the application makes
// them and stored hashed as it stores them. The applicant's password-reset link, an applicant
// account not yet confirmed with its confirmation link (both live for two days, so a portfolio
// written in the morning still opens them), a listing's public page (the owner's first property
// listed, its address as the application makes it), a reference check and a credit check of the
// applicant, whose profile is shared with the owner, and the owner's bug report with its screenshot (the operator's
// page of it). Returns their lines for the ids file.
std::vector<std::pair<std::string, std::string>> addLinkRows(store::Store& db, const benchdata::PageRowsAt& at) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto now = std::chrono::system_clock::now();
  const auto live = now + std::chrono::days{2};
  if (!at.applicantProfile.empty()) {
    const handler::ResetToken reset = handler::generateResetToken();
    db.ExecNoRLS("DELETE FROM password_reset_tokens WHERE profile_id = $1::uuid", {at.applicantProfile});
    db.ExecNoRLS("INSERT INTO password_reset_tokens (profile_id, token_hash, expires_at) VALUES ($1::uuid, $2, $3)",
                 {at.applicantProfile, reset.Hash, live});
    out.emplace_back("reset-token", reset.Token);
  }
  const std::string unconfirmed = "b0000000-0007-4000-8000-000000000001", verify = randomHex32();
  db.ExecNoRLS("DELETE FROM tenant_profiles WHERE id = $1::uuid", {unconfirmed});
  db.ExecNoRLS(
      "INSERT INTO tenant_profiles (id, email, full_name, password_hash, email_verify_token, "
      "email_verify_expires_at, country) VALUES ($1::uuid, $2, 'Aroha Ngata', $3, $4, $5, 'NZ')",
      {unconfirmed, "unconfirmed-" + at.email, at.passwordHash, auth::sha256Hex(verify), store::FormatTime(live)});
  out.emplace_back("verify-token", verify);
  std::string listed, address, suburb, city;
  db.WithOwner(at.owner, [&](store::Querier& q) {
    if (!q.QueryRow(
              "SELECT id::text, address_line1, COALESCE(suburb, ''), city FROM properties WHERE owner_id = $1::uuid "
              "ORDER BY id LIMIT 1",
              {at.owner})
             .TryScan(listed, address, suburb, city))
      return;
    const std::string slug = handler::listingSlugBase(address, suburb, city);
    q.Exec(
        "UPDATE properties SET listing_status = 'listed', listing_slug = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
        {listed, at.owner, slug});
    out.emplace_back("listing-slug", slug);
  });
  if (!at.applicantProfile.empty()) {
    const std::string card = "b00000fc-0000-4000-8000-000000000001";
    db.WithOwner(at.owner, [&](store::Querier& q) {
      q.Exec("DELETE FROM reference_checks WHERE id = $1 AND owner_id = $2", {card, at.owner});
      q.Exec(
          "INSERT INTO reference_checks (id, owner_id, tenant_profile_id, card_type, mode, status, subject_name, "
          "referee_name, referee_phone, referee_email, opened_at, created_at, updated_at) VALUES ($1, $2, $3, "
          "'prev_landlord', 'onscreen', 'open', 'Benchmark Applicant', 'Hemi Walker', '021 555 0199', "
          "'hemi@example.com', $4, $4, $4)",
          {card, at.owner, at.applicantProfile, store::Arg(now)});
    });
    out.emplace_back("reference-card", card);
    // A credit check the owner ordered and paid for, its report in: the bureau's answer kept as the
    // order keeps it (its reference ids removed).
    const std::string cache = "b00000fe-0000-4000-8000-000000000001", order = "b00000fe-0000-4000-8000-000000000002";
    const std::string answer = applicants::stripCentrixReferenceIDs(
        R"({"referenceId":"R-20417","enquiryId":"E-88213","applicationId":"A-5120","score":712,"status":"complete",)"
        R"("detail":{"defaults":0,"judgements":0,"enquiries_12_months":2,"insolvency":"none"}})");
    // The stored answers are the operator scope's, as the order writes them.
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("DELETE FROM credit_report_requests WHERE id = $1::uuid", {order});
      q.Exec("DELETE FROM credit_report_cache WHERE id = $1::uuid", {cache});
      q.Exec(
          "INSERT INTO credit_report_cache (id, tenant_profile_id, requested_at, expires_at, raw_response) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
          {cache, at.applicantProfile, store::Arg(now), store::Arg(now + applicants::kCreditReportLifetime), answer});
      q.Exec(
          "INSERT INTO credit_report_requests (id, cache_id, tenant_profile_id, owner_id, stripe_charge_id, "
          "amount_cents, status, requested_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'pi_bench_1', 2000, "
          "'ready', $5)",
          {order, cache, at.applicantProfile, at.owner, store::Arg(now)});
    });
  }
  // A bug report the owner sent from a page, with the page's screenshot as the report form sends it
  // (a PNG data URL, kept as the form's check keeps it).
  const std::string report = "b00000fd-0000-4000-8000-000000000001";
  const std::string shot = handler::keptScreenshot("data:image/png;base64," +
                                                   runtime::base64Encode(documents::testimages::Png(1280, 800, false)));
  db.WithOwner(at.owner, [&](store::Querier& q) {
    q.Exec("DELETE FROM bug_reports WHERE id = $1::uuid AND owner_id = $2::uuid", {report, at.owner});
    q.Exec(
        "INSERT INTO bug_reports (id, owner_id, url, description, screenshot_data) VALUES ($1::uuid, $2::uuid, "
        "'/app/tenancies', 'The rent column shows the old amount after a rent change', NULLIF($3, ''))",
        {report, at.owner, shot});
  });
  if (!shot.empty()) out.emplace_back("bug-report", report);
  return out;
}

// The rows whose pages read a stored file, by their ids (the same in every portfolio): the tenant's
// tenancy agreement shared in the portal with its signing request (and the owner's document of
// AddPageRows its file), a completed inspection of the
// tenant's tenancy whose kitchen has a photo, the tenant's photo of the owner's maintenance job with
// the tradesperson's invoice for it, and the evidence package of the tribunal case with its build.
struct FileRows {
  std::string document = "b00000fa-0000-4000-8000-000000000001", signing = "b00000fb-0000-4000-8000-000000000001",
              inspection = "b00000f4-0000-4000-8000-000000000001", photoItem = "b00000f5-0000-4000-8000-000000000001",
              lounge = "b00000f5-0000-4000-8000-000000000002", bathroom = "b00000f5-0000-4000-8000-000000000003",
              maintenancePhoto = "b00000f6-0000-4000-8000-000000000001",
              invoice = "b00000f7-0000-4000-8000-000000000001", package = "b00000f8-0000-4000-8000-000000000001",
              build = "b00000f9-0000-4000-8000-000000000001";
};

std::vector<std::pair<std::string, std::string>> fileRowLines() {
  const FileRows r;
  return {{"tenant-document", r.document},           {"esign", r.signing},
          {"tenant-inspection", r.inspection},       {"inspection-item", r.photoItem},
          {"maintenance-photo", r.maintenancePhoto}, {"invoice", r.invoice},
          {"evidence-package", r.package},           {"evidence-build", r.build}};
}

// The files of FileRows stored through the edition's document store (the self-hosted edition's
// documents folder, or the cloud's bucket), then their rows written, as the application stores an
// upload: the photos as a phone's picture is kept (scaled to 1280 pixels), the PDFs as a scanned
// page. The rows are written again over any already there.
void storePageFiles(store::Store& db, store::DocumentStore& docs, const std::map<std::string, std::string>& ids) {
  const auto get = [&](const char* kind) {
    auto it = ids.find(kind);
    if (it == ids.end() || it->second.empty()) throw std::runtime_error(std::string("the ids file has no ") + kind);
    return it->second;
  };
  const FileRows r;
  const std::string owner = get("owner-id"), tenancy = get("tenancy"), property = get("property"),
                    job = get("maintenance"), tradie = get("tradie"), tribunal = get("tribunal"),
                    email = get("tenant-account"), ownerDoc = get("document");
  const auto photo =
      documents::ProcessPhoto(documents::testimages::Jpeg(4032, 3024), "image/jpeg", {.maxSide = 1280, .quality = 70});
  const auto scan = documents::ProcessPhoto(documents::testimages::Jpeg(1240, 1754), "image/jpeg",
                                            {.maxSide = 1920, .quality = 80, .toPDF = true});
  if (photo.refusal != documents::PhotoRefusal::None || scan.refusal != documents::PhotoRefusal::None ||
      !scan.convertedToPDF)
    throw std::runtime_error("the bench's pictures could not be processed");
  const std::string docKey = store::ObjectKey(owner, r.document, "tenancy-agreement.pdf"),
                    itemKey = handler::inspectionPhotoKey(owner, r.photoItem),
                    jobPhotoKey = owner + "/docs/" + r.maintenancePhoto + "/kitchen-tap.jpg",
                    invoiceKey = store::ObjectKey(owner, r.invoice, "invoice-1042.pdf"),
                    packageKey = store::ObjectKey(owner, r.package, "evidence-bundle.pdf"),
                    ownerDocKey = store::ObjectKey(owner, ownerDoc, "tenancy-agreement.pdf");
  for (const auto& key : {docKey, invoiceKey, packageKey, ownerDocKey})
    docs.PutObject(key, "application/pdf", scan.data);
  for (const auto& key : {itemKey, jobPhotoKey}) docs.PutObject(key, photo.contentType, photo.data);
  const std::string scanHash = auth::sha256Hex(scan.data);
  const long long scanSize = static_cast<long long>(scan.data.size()),
                  photoSize = static_cast<long long>(photo.data.size());
  const auto now = std::chrono::system_clock::now();
  const std::string lastWeek =
      rent::FormatDate(*rent::ParseDate(jurisdiction::GetByCode("NZ").Now().DateText()) - std::chrono::days{7});
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec("DELETE FROM tribunal_evidence_builds WHERE id = $1::uuid AND owner_id = $2::uuid", {r.build, owner});
    q.Exec("DELETE FROM tribunal_evidence_packages WHERE id = $1::uuid AND owner_id = $2::uuid", {r.package, owner});
    q.Exec("DELETE FROM tradie_invoices WHERE id = $1::uuid AND owner_id = $2::uuid", {r.invoice, owner});
    q.Exec("DELETE FROM maintenance_request_photos WHERE id = $1::uuid AND owner_id = $2::uuid",
           {r.maintenancePhoto, owner});
    q.Exec("DELETE FROM inspection_items WHERE inspection_id = $1::uuid AND owner_id = $2::uuid",
           {r.inspection, owner});
    q.Exec("DELETE FROM inspections WHERE id = $1::uuid AND owner_id = $2::uuid", {r.inspection, owner});
    q.Exec("DELETE FROM signing_requests WHERE id = $1::uuid AND owner_id = $2::uuid", {r.signing, owner});
    q.Exec("DELETE FROM documents WHERE id = $1::uuid AND owner_id = $2::uuid", {r.document, owner});
    // The owner's document of AddPageRows: its file, as an upload keeps its size and fingerprint.
    q.Exec("UPDATE documents SET s3_key = $3, size_bytes = $4, sha256 = $5 WHERE id = $1::uuid AND owner_id = $2::uuid",
           {ownerDoc, owner, ownerDocKey, scanSize, scanHash});
    q.Exec(
        "INSERT INTO documents (id, owner_id, property_id, tenancy_id, s3_key, filename, content_type, size_bytes, "
        "doc_type, sha256, shared_with_tenant) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, "
        "'tenancy-agreement.pdf', 'application/pdf', $6, 'tenancy_agreement', $7, 1)",
        {r.document, owner, property, tenancy, docKey, scanSize, scanHash});
    const handler::ESignToken token = handler::generateESignToken();
    q.Exec(
        "INSERT INTO signing_requests (id, owner_id, document_id, document_hash, tenant_name, tenant_email, status, "
        "token_hash, token_expires_at, landlord_signed_at, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, "
        "'Benchmark Tenant', $5, 'pending', $6, $7::timestamptz, $8::timestamptz, $8::timestamptz)",
        {r.signing, owner, r.document, scanHash, email, token.tokenHash, now + handler::kESignLinkLife, now});
    q.Exec(
        "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status, "
        "completed_at, overall_notes) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, 'routine', "
        "'completed', $6::timestamptz, 'Tidy and well kept')",
        {r.inspection, owner, property, tenancy, lastWeek, now});
    const std::vector<std::tuple<std::string, const char*, const char*, const char*, std::string, long long>> items = {
        {r.photoItem, "Kitchen", "fair", "Tap drips; bench top worn", itemKey, photoSize},
        {r.lounge, "Lounge", "good", "", "", 0},
        {r.bathroom, "Bathroom", "good", "Extractor fan works", "", 0}};
    for (const auto& [id, room, condition, notes, key, size] : items)
      q.Exec(
          "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, notes, photo_key, photo_size) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8)",
          {id, owner, r.inspection, room, condition, notes, key, size});
    q.Exec(
        "INSERT INTO maintenance_request_photos (id, owner_id, request_id, s3_key, content_type, size_bytes, "
        "uploaded_by_profile_id, uploader_role, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, "
        "$7::uuid, 'tenant', $8::timestamptz)",
        {r.maintenancePhoto, owner, job, jobPhotoKey, photo.contentType, photoSize, kTenantProfile, now});
    q.Exec(
        "INSERT INTO tradie_invoices (id, owner_id, maintenance_request_id, tradie_id, uploader_profile_id, "
        "amount_cents, description, document_key, document_filename, status) VALUES ($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid, $5::uuid, 18500, 'Replaced the kitchen tap washer', $6, 'invoice-1042.pdf', 'submitted')",
        {r.invoice, owner, job, tradie, kTradieProfile, invoiceKey});
    q.Exec(
        "INSERT INTO tribunal_evidence_packages (id, owner_id, case_id, tenancy_id, s3_key, filename, size_bytes, "
        "sha256, included_docs, included_crm, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, "
        "'evidence-bundle.pdf', $6, $7, 1, 0, $8::timestamptz)",
        {r.package, owner, tribunal, tenancy, packageKey, scanSize, scanHash, now});
    q.Exec(
        "INSERT INTO tribunal_evidence_builds (id, owner_id, case_id, status, step, done, total, package_id, "
        "included_docs, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, 'done', 'storing', 1, 1, "
        "$4::uuid, 1, $5::timestamptz, $5::timestamptz)",
        {r.build, owner, tribunal, r.package, now});
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Standard output is the ids; the store's log goes to standard error.
  logging::SetOutput(stderr);
  benchdata::PortfolioSize size;
  size.ledgerEnd = *rent::ParseDate(jurisdiction::GetByCode("NZ").Now().DateText());
  int properties = size.properties, years = 0;
  // The cloud server's secret in bench/load.sh: the operator's second-factor secret is sealed under it.
  std::string secretKey = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // --check: every kept figure compared with its definition once the portfolio is written (at
  // 2,000 properties on SQLite, two and a half minutes).
  bool check = false;
  if (!args.empty() && args[0] == "--check") {
    check = true;
    args.erase(args.begin());
  }
  while (args.size() >= 2 && (args[0] == "--ledger-end" || args[0] == "--history-years" || args[0] == "--properties" ||
                              args[0] == "--secret-key")) {
    if (args[0] == "--secret-key") {
      secretKey = args[1];
    } else if (args[0] == "--properties") {
      try {
        properties = std::stoi(args[1]);
      } catch (const std::exception&) {
        properties = 0;
      }
      if (properties < 10 || properties > 20000) {
        std::fprintf(stderr, "portfolio: --properties wants a number from 10 to 20000, not \"%s\"\n", args[1].c_str());
        return 2;
      }
    } else if (args[0] == "--ledger-end") {
      auto day = rent::ParseDate(args[1]);
      if (!day) {
        std::fprintf(stderr, "portfolio: --ledger-end wants a date YYYY-MM-DD, not \"%s\"\n", args[1].c_str());
        return 2;
      }
      size.ledgerEnd = *day;
    } else {
      // The history-heavy set: the ledger runs back this many years at the default set's density
      // (100,000 lines in 1,100 days), so ten years is 331,818 lines.
      try {
        years = std::stoi(args[1]);
      } catch (const std::exception&) {
        years = 0;
      }
      if (years < 1 || years > 30) {
        std::fprintf(stderr, "portfolio: --history-years wants a number of years from 1 to 30, not \"%s\"\n",
                     args[1].c_str());
        return 2;
      }
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  // Everything in proportion to the default set's 500 properties (100,000 lines in 1,100 days).
  // --migrate-only <target>: a portfolio written earlier the same day, brought to the newest schema
  // by the migrations (which fill any new kept total from the rows), instead of written again.
  if (args.size() == 2 && args[0] == "--migrate-only") {
    try {
      const std::string& target = args[1];
      if (benchdata::IsPostgresURL(target)) {
        store::MigratePostgres(target);
      } else {
        auto db = store::SQLiteStore::Open(target);
        migrations::Migrate(db->RawDB());
        db->Optimize();
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "portfolio: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  // --files <target> <documents folder | S3 URL> <ids file>: the stored files of the pages that read
  // one (storePageFiles), in the self-hosted edition's documents folder or in the bucket
  // "tallowbrook-test" of the S3-compatible service at the URL (the test server's, as the cloud
  // node of the load test is given it), and their rows in the database, written when a server is
  // started on it.
  if (args.size() == 4 && args[0] == "--files") {
    try {
      std::map<std::string, std::string> ids;
      std::ifstream in(args[3]);
      for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space != std::string::npos && line.find(' ', space + 1) == std::string::npos)
          ids[line.substr(0, space)] = line.substr(space + 1);
      }
      const std::string& where = args[2];
      std::unique_ptr<store::DocumentStore> docs;
      if (where.rfind("http://", 0) == 0 || where.rfind("https://", 0) == 0)
        docs = s3store::Client::New({"ap-southeast-2", "tallowbrook-test", "S3RVER", "S3RVER", where});
      else docs = localdocs::Store::New(where, "", {.secretKey = secretKey});
      const std::string& target = args[1];
      storePageFiles(*benchdata::OpenStore(target), *docs, ids);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "portfolio: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  // --extras <target> <ids file>: the rows of AddPageRows added to a portfolio written before them;
  // prints their lines for the ids file.
  if (args.size() == 3 && args[0] == "--extras") {
    try {
      std::map<std::string, std::string> ids;
      std::ifstream in(args[2]);
      for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space != std::string::npos && line.find(' ', space + 1) == std::string::npos)
          ids[line.substr(0, space)] = line.substr(space + 1);
      }
      // The accounts' e-mails after the owner's (the manager's is "pm-" before it), the password the default.
      std::string email = ids["manager"].starts_with("pm-") ? ids["manager"].substr(3) : "bench@example.com";
      benchdata::PageRowsAt at{ids["owner-id"],
                               ids["manager-id"],
                               ids["property"],
                               ids["tenancy"],
                               ids["pm-property"],
                               ids["landlord-contact"],
                               size.ledgerEnd,
                               email,
                               handler::hashPassword("Bench-portfolio-1"),
                               ids["applicant-id"],
                               secretKey};
      if (auto day = rent::ParseDate(ids["ledger-end"])) at.today = *day;
      const std::string& target = args[1];
      std::vector<std::pair<std::string, std::string>> rows;
      auto db = benchdata::OpenStore(target);
      rows = benchdata::AddPageRows(*db, at);
      for (auto& line : addLinkRows(*db, at)) rows.push_back(std::move(line));
      for (auto& line : fileRowLines()) rows.push_back(std::move(line));
      for (const auto& [kind, value] : rows) std::printf("%s %s\n", kind.c_str(), value.c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "portfolio: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  const auto scaled = [&](long n) { return static_cast<int>(n * properties / 500); };
  if (years > 0) size.historyDays = 365 * years;
  size.properties = properties;
  size.transactions = static_cast<int>(scaled(100000) * static_cast<long long>(size.historyDays) / 1100);
  size.unmatchedCredits = scaled(size.unmatchedCredits);
  size.activityRows = scaled(size.activityRows);
  size.communications = scaled(size.communications);
  size.reminders = scaled(size.reminders);
  size.inspections = scaled(size.inspections);
  // One current tenancy in twenty behind with its rent (the last property's among them), so the
  // arrears pages, the home page's and the console's figures and lists have tenancies that owe.
  size.behindEvery = 20;
  const int contacts = std::max(1, scaled(50));
  if (args.empty()) {
    std::fprintf(stderr,
                 "usage: %s [--ledger-end YYYY-MM-DD] [--history-years N] [--properties N] <database file | "
                 "PostgreSQL URL> [email] [password]\n",
                 argv[0]);
    return 2;
  }
  const std::string target = args[0];
  const std::string email = args.size() > 1 ? args[1] : "bench@example.com";
  const std::string password = args.size() > 2 ? args[2] : "Bench-portfolio-1";
  const std::string owner = "b0000000-0000-4000-8000-000000000001";
  // The manager's id starts with another digit than the owner's: the ledger's kept totals are kept
  // per first digit of the owner, so on PostgreSQL the two portfolios are written side by side
  // without waiting on one row.
  const std::string manager = "c0000000-0001-4000-8000-000000000001", managerEmail = "pm-" + email;
  benchdata::PortfolioSize managed = size;
  managed.idSpace = 1;
  try {
    benchdata::Portfolio p, pm;
    std::vector<std::pair<std::string, std::string>> pageRows;
    const auto pageRowsAt = [&] {
      return benchdata::PageRowsAt{owner,
                                   manager,
                                   p.properties.back(),
                                   p.currentTenancies.back(),
                                   pm.properties.back(),
                                   benchdata::LandlordContactID(managed.idSpace, 0),
                                   size.ledgerEnd,
                                   email,
                                   handler::hashPassword(password),
                                   "b0000000-0003-4000-8000-000000000001",
                                   secretKey};
    };
    if (benchdata::IsPostgresURL(target)) {
      store::MigratePostgres(target);
      auto db = benchdata::OpenStore(target);
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, email_verified_at) "
          "VALUES ($1::uuid, $2, 'Benchmark Owner', $3, 0, 'NZ', now())",
          {owner, email, handler::hashPassword(password)});
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, email_verified_at, "
          "account_type) VALUES ($1::uuid, $2, 'Benchmark Manager', $3, 0, 'NZ', now(), 'pm')",
          {manager, managerEmail, handler::hashPassword(password)});
      // The two portfolios at once, each on its own connection (in transactions of its own, see
      // GeneratePortfolio): the database's time is the triggers' work per row, one core per connection.
      std::exception_ptr failed;
      managed.analyze = false;
      ledgerTriggers(*db, false);
      std::thread second([&] {
        try {
          pm = benchdata::GeneratePortfolio(*db, manager, managed);
          benchdata::LinkLandlordContacts(*db, manager, pm, managed.idSpace, contacts);
        } catch (...) {
          failed = std::current_exception();
        }
      });
      try {
        p = benchdata::GeneratePortfolio(*db, owner, size);
      } catch (...) {
        second.join();
        throw;
      }
      second.join();
      if (failed) std::rethrow_exception(failed);
      // The rebuild's statements planned on the loaded ledger, not on the statistics of its start.
      db->ExecNoRLS("ANALYZE");
      rebuildLedgerFigures(*db, {owner, manager}, nullptr);
      ledgerTriggers(*db, true);
      // The pass planned on the figures just rebuilt (the statistics above were taken with them
      // empty: its property months, joined to the month rows, ran past the statement timeout).
      db->ExecNoRLS("ANALYZE");
      placeMatchableCredits(*db, {owner, manager}, size.ledgerEnd);
      if (check) checkFigures(*db, {owner, manager});
      addAccounts(*db, owner, p, email, password, secretKey);
      pageRows = benchdata::AddPageRows(*db, pageRowsAt());
      for (auto& line : addLinkRows(*db, pageRowsAt())) pageRows.push_back(std::move(line));
      keepArrearsFigures(*db);
      db->ExecNoRLS("ANALYZE");
    } else {
      auto db = store::SQLiteStore::Open(target);
      migrations::Migrate(db->RawDB());
      db->ResetStatements();
      // The portfolio goes in as one transaction per account: with the writer's usual page cache its
      // pages spill to the log and are read back from it row after row, and each statement of the
      // triggers keeps its statement journal in a file. The whole file fits in memory here.
      db->WithRawDB([](sqlite3* raw) {
        sqlite3_exec(raw, "PRAGMA cache_size = -4000000; PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY", nullptr,
                     nullptr, nullptr);
      });
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
          "VALUES ($1, $2, 'Benchmark Owner', $3, 0, 'NZ')",
          {owner, email, handler::hashPassword(password)});
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, account_type) "
          "VALUES ($1, $2, 'Benchmark Manager', $3, 0, 'NZ', 'pm')",
          {manager, managerEmail, handler::hashPassword(password)});
      // Each transaction's pages leave the log once committed: the log is checkpointed and cut
      // back after each (it reached 14.5 GB at 2,000 properties, never reset while it was written).
      const auto checkpoint = [&db] {
        db->WithRawDB([](sqlite3* raw) {
          sqlite3_wal_checkpoint_v2(raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        });
      };
      size.committed = checkpoint;
      managed.committed = checkpoint;
      const auto triggers = dropLedgerTriggers(*db);
      p = benchdata::GeneratePortfolio(*db, owner, size);
      pm = benchdata::GeneratePortfolio(*db, manager, managed);
      rebuildLedgerFigures(*db, {owner, manager}, checkpoint);
      makeTriggers(*db, triggers);
      placeMatchableCredits(*db, {owner, manager}, size.ledgerEnd);
      if (check) checkFigures(*db, {owner, manager});
      benchdata::LinkLandlordContacts(*db, manager, pm, managed.idSpace, contacts);
      addAccounts(*db, owner, p, email, password, secretKey);
      pageRows = benchdata::AddPageRows(*db, pageRowsAt());
      for (auto& line : addLinkRows(*db, pageRowsAt())) pageRows.push_back(std::move(line));
      keepArrearsFigures(*db);
      db->Optimize();
    }
    const auto line = [](const char* kind, const std::string& value) {
      if (!value.empty()) std::printf("%s %s\n", kind, value.c_str());
    };
    line("ledger-end", rent::FormatDate(size.ledgerEnd));
    line("tenancy", p.currentTenancies.back());
    line("property", p.properties.back());
    line("tenant", p.currentTenants.back());
    line("transaction", p.matchedCredit);
    line("inspection", p.inspection);
    line("reminder", p.reminder);
    line("communication", p.communication);
    line("pm-tenancy", pm.currentTenancies.back());
    line("pm-property", pm.properties.back());
    line("pm-tenant", pm.currentTenants.back());
    line("pm-transaction", pm.matchedCredit);
    line("landlord-contact", benchdata::LandlordContactID(managed.idSpace, 0));
    line("owner-id", owner);
    line("manager-id", manager);
    line("manager", managerEmail);
    line("tenant-account", "tenant-" + email);
    line("applicant", "applicant-" + email);
    line("applicant-id", "b0000000-0003-4000-8000-000000000001");
    line("operator", "operator-" + email);
    line("operator-totp", kOperatorTOTP);
    line("behind-every", std::to_string(size.behindEvery));
    for (const auto& [kind, value] : pageRows) line(kind.c_str(), value);
    for (const auto& [kind, value] : fileRowLines()) line(kind.c_str(), value);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
