// Moving an account between an instance and its linked cloud account with signed export
// documents: the cloud's export, import and count-check endpoints (grant token), and the
// instance's two settings buttons that pull from and push to the cloud.
#include <fmt/format.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloudlink/link.h"
#include "handler/helpers.h"
#include "handler/json.h"
#include "handler/selfhosted/migrate.h"
#include "handler/selfhosted/sh_link.h"
#include "http/url.h"
#include "migration/document.h"
#include "migration/importer.h"
#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/log.h"
#include "runtime/release.h"
#include "runtime/test_keys.h"
#include "store/store.h"

namespace handler {
namespace {

using json = nlohmann::json;

// These names do three jobs: table names in countSHRows' SQL, JSON keys of the counts the two ends
// exchange, and keys of the document's lists. Their order is that of the subqueries in
// accountCounts, which pairs results with names by position, so adding or moving a name means
// changing that query, its array and the body built in postSHMigrationComplete too.
constexpr std::string_view kCounted[] = {"properties", "tenants", "tenancies", "transactions", "documents"};
constexpr std::string_view kNotLinked = "No cloud account is linked to this instance credential";

// Formats in UTC to match the literal Z, and drops fractions of a second: the epoch gives
// 1970-01-01T00:00:00Z. gmtime_r fills a local struct, so concurrent requests share no buffer.
std::string migrateLinkRfc3339(runtime::TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Every row of the five counted tables of an account, archived properties included: one query.
std::map<std::string, std::int64_t> accountCounts(store::Store& db, const std::string& owner) {
  // One slot per name in kCounted, filled by position from the five subqueries below.
  std::int64_t n[5] = {};
  db.WithAdmin([&](store::Querier& q) {
    q.QueryRow(
         "SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = $1), (SELECT COUNT(*) FROM tenants WHERE owner_id = $1), "
         "(SELECT COUNT(*) FROM tenancies WHERE owner_id = $1), (SELECT COUNT(*) FROM transactions WHERE owner_id = $1), "
         "(SELECT COUNT(*) FROM documents WHERE owner_id = $1)",
         {owner})
        .Scan(n[0], n[1], n[2], n[3], n[4]);
  });
  std::map<std::string, std::int64_t> out;
  // The map starts empty and gets an entry for each counted name, so an account without rows
  // yields five zeros rather than missing keys.
  for (int i = 0; i < 5; ++i) out[std::string(kCounted[i])] = n[i];
  return out;
}

// The rows of a counted list in a document.
std::int64_t listSize(const migration::ExportDocument& doc, std::string_view key) {
  const auto& tables = migration::DocumentTables();
  // Entry 0 of the table list has no counterpart in doc.Lists, so tables[i] belongs to Lists[i -
  // 1]: the table at index 3 has its rows in Lists[2]. The bounds check covers a document that
  // carries fewer lists than there are tables.
  for (size_t i = 1; i < tables.size(); ++i)
    if (tables[i].key == key && i - 1 < doc.Lists.size()) return std::int64_t(doc.Lists[i - 1].size());
  // An unknown key, a list the document lacks and an empty list all count as 0.
  return 0;
}

// The exported owner's id (its row's "id"), "" when the document has none.
std::string exportedOwnerID(const migration::ExportDocument& doc) {
  if (doc.Owner.empty()) return "";
  // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object, so
  // it ends as "" like a missing or non-string id.
  auto o = json::parse(doc.Owner, nullptr, false);
  return o.is_object() && o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : "";
}

// A machine key of the registry (URL-safe base64, padded) as its 32 bytes; nullopt otherwise.
std::optional<std::string> machinePublicKey(std::string_view text) {
  // Refuses the standard alphabet before the translation below; after it, '+' and '-' could no
  // longer be told apart and both spellings of a key would be accepted.
  if (text.find_first_of("+/") != std::string_view::npos) return std::nullopt;
  std::string std(text);
  // Maps the URL-safe characters to the standard ones that the decoder is given; the padding is
  // left as it is.
  for (auto& c : std) c = c == '-' ? '+' : c == '_' ? '/' : c;
  auto raw = runtime::base64Decode(std);
  // A raw Ed25519 public key is exactly 32 bytes, so text that decodes to another length is not a
  // key.
  if (!raw || raw->size() != 32) return std::nullopt;
  return raw;
}

// A file that cannot be opened yields "", the same as an empty one; SHDataExport relies on this to
// treat both as a missing signing key.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts bytes, not characters, and returns shorter text whole. It bounds how much of a remote
// answer reaches logs and redirects.
std::string first(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }

// The key goes into the URL as given, so a caller that appends free text after a "|" must pass
// that text through http::QueryEscape first. The ERR: prefix sets these messages apart from the
// success ones, which go without it.
void migrateError(http::Response& res, const http::Request& req, std::string_view key) {
  uiRedirect(res, req, "/app/settings?tab=migrate&flash=ERR:" + std::string(key));
}

// The documents whose files stay behind (rows of the register that name a stored file).
std::int64_t filesLeftBehind(const migration::ExportDocument& doc) {
  std::int64_t n = 0;
  const auto& tables = migration::DocumentTables();
  for (size_t i = 1; i < tables.size(); ++i) {
    // Uses the same offset by one between tables and lists as listSize.
    if (tables[i].key != "documents" || i - 1 >= doc.Lists.size()) continue;
    for (auto row : doc.Lists[i - 1]) {
      auto r = json::parse(row, nullptr, false);
      // A row that does not parse, or whose s3_key is absent, not a string or empty, has no file
      // to leave behind and is not counted.
      if (r.is_object() && r.contains("s3_key") && r["s3_key"].is_string() && !r["s3_key"].get<std::string>().empty())
        ++n;
    }
  }
  return n;
}

}  // namespace

// ---- The cloud's end ----

void SHDataExport(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  // With no grant the handler adds nothing to the response, which parseSHGrantBearer was given to
  // fill; the other two cloud endpoints do the same.
  if (!grant) return;
  // The 404 is part of the protocol: SHMigrateFromCloud turns it into its own "no cloud account"
  // message instead of a general export failure.
  if (grant->ownerID.empty()) return writeJSONError(res, 404, kNotLinked);
  // The key is read from disk for each export, so a replaced key file takes effect on the next
  // request.
  const std::string pem = h.cfg().SHExportSigningKeyPath.empty() ? "" : readFile(h.cfg().SHExportSigningKeyPath);
  if (pem.empty()) {
    logging::Error("sh/data-export: no export signing key", {{"owner_id", grant->ownerID}});
    return writeJSONError(res, 503, "Migration export signing key not configured");
  }
  // A signature by the tests' key proves nothing to the instance that checks it.
  if (!h.cfg().TrustTestKeys && !runtime::TestKeyName(pem).empty()) {
    logging::Error("sh/data-export: the export signing key is the tests' key, whose private half is public; no export",
                   {{"owner_id", grant->ownerID}});
    return writeJSONError(res, 503, "Migration export signing key is the tests' key");
  }
  migration::ExportDocument doc;
  try {
    // The builder receives a signing callback, not the key text, so the PEM stays inside this
    // handler.
    doc = migration::BuildCloudExport(*h.DB, grant->ownerID, h.clock().Now(),
                                      [&](std::string_view msg) { return runtime::Ed25519SignWithPEM(pem, msg); });
  } catch (const std::exception& e) {
    logging::Error("sh/data-export: build failed", {{"owner_id", grant->ownerID}, {"err", e.what()}});
    return writeJSONError(res, 500, "Export failed");
  }
  logging::Info("sh/data-export: exported", {{"owner_id", grant->ownerID},
                                             {"properties", std::to_string(listSize(doc, "properties"))},
                                             {"tenants", std::to_string(listSize(doc, "tenants"))},
                                             {"tenancies", std::to_string(listSize(doc, "tenancies"))}});
  res.status = 200;
  res.headers.Set("Content-Type", "application/json");
  res.headers.Set("Content-Disposition", "attachment; filename=\"tallowbrook-export.json\"");
  res.body = migration::Serialize(doc) + "\n";
}

// Nothing is written until the document has passed the size, format, version and signature checks,
// in that order. After the import the account's rows are counted again, so a 409 comes when the
// rows are already stored, whereas the earlier refusals leave the account as it was.
void SHDataImport(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  const std::string owner = grant->ownerID;
  if (owner.empty()) return writeJSONError(res, 404, kNotLinked);
  // Checked before parsing, so an oversized upload costs no parsing work.
  if (req.BodySize() > kMigrationMaxBody) return writeJSONError(res, 400, "Invalid or oversized JSON body");
  migration::ExportDocument doc;
  try {
    // A large document is read where the server left it, on disk (mapped, not copied).
    doc =
        req.bodyFile ? migration::ParseView(req.bodyFile->Map(), req.bodyFile) : migration::Parse(std::move(req.body));
  } catch (const std::exception&) {
    return writeJSONError(res, 400, "Invalid or oversized JSON body");
  }
  if (doc.Version != 1) return writeJSONError(res, 400, fmt::format("Unsupported export version: {}", doc.Version));
  // This must come before the verification below, which dereferences doc.Signed.
  if (!doc.Signed || doc.ManifestSig.empty())
    return writeJSONError(
        res, 403,
        "Unsigned migration export. Update your self-hosted binary to a version that signs migrations, then retry.");
  // An owner may have several registered machines and the code takes no hint from the document
  // about which one signed it, so all their keys are gathered as candidates.
  std::vector<std::string> keys;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto rows = q.Query("SELECT pub_key FROM self_hosted_machines WHERE owner_id = $1", {owner});
      while (rows.Next()) {
        std::string k;
        rows.Scan(k);
        keys.push_back(std::move(k));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("sh/data-import: machine pubkey lookup failed", {{"owner", owner}, {"err", e.what()}});
    return writeJSONError(res, 500, "Integrity check failed");
  }
  // Computed once, outside the loop, because the tables are the same whichever key is tried.
  const auto tables = migration::migrationTables(doc);
  bool verified = false;
  for (const auto& k : keys) {
    auto pub = machinePublicKey(k);
    // A registry entry that does not decode to a key is passed over instead of failing the import,
    // since another machine's key may still match.
    if (!pub) continue;
    try {
      // VerifyAgainst reports failure by throwing, so the flag is set only after it returns. With
      // three keys of which the second signed the document, the first throws and is skipped, the
      // second sets the flag, and the third is never tried.
      migration::VerifyAgainst(*pub, doc.ManifestSig, tables, *doc.Signed);
      verified = true;
      break;
    } catch (const std::exception&) {
    }
  }
  // An owner with no registered machine also ends here, as the loop never ran; the "machines"
  // count in the log tells that case (0) from a signature that matched none of the keys.
  if (!verified) {
    logging::Warn("sh/data-import: signature or integrity rejected, nothing written",
                  {{"owner", owner}, {"machines", std::to_string(keys.size())}});
    return writeJSONError(res, 403, "The export failed signature and integrity verification; nothing was imported.");
  }
  logging::Info("sh/data-import: manifest verified against registered machine key", {{"owner", owner}});
  migration::ImportStats stats;
  try {
    migration::ImportOptions opts;
    opts.requireOwnKeys = true;
    // The id comes from the document and is only handed on as an option; the rows go to the
    // account of the grant, which is passed separately as owner.
    opts.keysFromOwner = exportedOwnerID(doc);
    stats = migration::ImportDocument(*h.DB, owner, doc, opts);
  } catch (const migration::ImportError& e) {
    // What the document holds that the cloud cannot take (the record and field named): the
    // instance shows it, so that the record can be corrected there and the move made again.
    logging::Warn("sh/data-import: refused", {{"owner_id", owner}, {"err", e.what()}});
    // SHMigrateToCloud strips the exact prefix "Import failed: " from this text, so the two must
    // change together.
    return writeJSONError(res, 422, std::string("Import failed: ") + e.what());
  } catch (const std::exception& e) {
    logging::Error("sh/data-import: failed", {{"owner_id", owner}, {"err", e.what()}});
    // The exception's own text stays in the log; the caller gets a fixed sentence, because a
    // failure here is not about a record the user could correct.
    return writeJSONError(res, 500, "Import failed: the rows could not be written");
  }
  logging::Info("sh/data-import: completed", {{"owner_id", owner},
                                              {"properties", std::to_string(stats.Get("properties"))},
                                              {"tenants", std::to_string(stats.Get("tenants"))},
                                              {"tenancies", std::to_string(stats.Get("tenancies"))},
                                              {"transactions", std::to_string(stats.Get("transactions"))}});
  std::map<std::string, std::int64_t> got;
  try {
    // Counts the whole account, not just the rows this import wrote, so rows that were there
    // before take part in the comparison.
    got = accountCounts(*h.DB, owner);
  } catch (const std::exception& e) {
    logging::Error("sh/data-import: integrity count query failed", {{"owner", owner}, {"err", e.what()}});
    return writeJSONError(res, 500, "Integrity check failed");
  }
  json expected = json::object(), gotJ = json::object(), mismatches = json::object();
  for (auto name : kCounted) {
    const std::string n(name);
    expected[n] = listSize(doc, name);
    gotJ[n] = got[n];
    // With 3 tenants in the document and 1 unrelated tenant already in the account, expected is 3
    // and got is 4, so mismatches becomes {"tenants": 4}. The value is the cloud's count;
    // SHMigrateToCloud finds the sent count in its own document.
    if (expected[n] != gotJ[n]) mismatches[n] = got[n];
  }
  if (!mismatches.empty()) {
    logging::Warn("sh/data-import: integrity counts do not match",
                  {{"owner", owner}, {"expected", expected.dump()}, {"got", gotJ.dump()}});
    return writeJSON(res, 409,
                     json{{"ok", false},
                          {"message",
                           "Data integrity check failed: the imported row counts do not match the self-hosted "
                           "export. The self-hosted instance remains authoritative; retry after investigating."},
                          {"expected", expected},
                          {"got", gotJ},
                          {"mismatches", mismatches}});
  }
  logging::Info("sh/data-import: integrity verified", {{"owner", owner}, {"counts", gotJ.dump()}});
  json imported = json::object();
  for (const auto& [t, n] : stats.tables) imported[t] = n;
  writeJSON(res, 200,
            json{{"ok", true},
                 {"imported", imported},
                 {"owner_id", owner},
                 {"imported_at", migrateLinkRfc3339(h.clock().Now())}});
}

// Compares and answers but changes no rows, so an instance can repeat the call freely. It is the
// receiving end of postSHMigrationComplete.
void SHMigrationComplete(Handler& h, http::Request& req, http::Response& res) {
  auto grant = parseSHGrantBearer(h, req, res);
  if (!grant) return;
  // A body over 64 KiB is replaced by null without being parsed, so it shares the 400 below with
  // malformed JSON and with JSON that is not an object.
  json body = req.body.size() > 65536 ? json(nullptr) : json::parse(req.body, nullptr, false);
  if (!body.is_object()) return writeJSONError(res, 400, "invalid or oversized JSON body");
  const std::string owner = grant->ownerID;
  if (owner.empty()) return writeJSONError(res, 404, kNotLinked);
  std::map<std::string, std::int64_t> cloud;
  try {
    cloud = accountCounts(*h.DB, owner);
  } catch (const std::exception& e) {
    logging::Error("sh/migration-complete: cloud counts query failed", {{"owner", owner}, {"err", e.what()}});
    return writeJSONError(res, 500, "Database error");
  }
  json mismatches = json::object(), sh = json::object(), cl = json::object();
  for (auto name : kCounted) {
    const std::string n(name);
    // A missing or non-integer count is taken as 0 and so agrees only with an empty table: a body
    // without "documents" against 2 in the cloud gives the mismatch {"documents": 2}.
    std::int64_t reported = body.contains(n) && body[n].is_number_integer() ? body[n].get<std::int64_t>() : 0;
    sh[n] = reported;
    cl[n] = cloud[n];
    if (reported != cloud[n]) mismatches[n] = cloud[n];
  }
  if (!mismatches.empty()) {
    logging::Warn("sh/migration-complete: count mismatch", {{"owner", owner}, {"sh", sh.dump()}, {"cloud", cl.dump()}});
    return writeJSON(res, 409,
                     json{{"ok", false},
                          {"message",
                           "Row counts on the self-hosted binary do not match cloud. Migration halted; retry "
                           "after investigating the discrepancy."},
                          {"mismatches", mismatches}});
  }
  logging::Info("sh/migration-complete: integrity check passed",
                {{"owner", owner}, {"properties", std::to_string(cloud["properties"])}});
  writeJSON(res, 200, json{{"ok", true}});
}

// ---- The instance's end ----

void SHMigrateFromCloud(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().IsSelfHosted()) return res.Error("404 page not found", 404);
  // The key the export is checked against is the tests' (its private half public): anyone could
  // have signed what it accepts.
  if (!h.cfg().TrustTestKeys && !runtime::TestKeyName(buildinfo::kCloudExportPublicKey).empty()) {
    logging::Error(
        "sh migrate from-cloud: this build checks cloud exports with the tests' key, whose private half is "
        "public - not importing (a release build names the cloud's key: CLOUD_EXPORT_PUBKEY)");
    return migrateError(res, req, "flash.migrate.test_key");
  }
  // The stored grant identifies the linked account to the cloud, so the request names no owner.
  const std::string grant = cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey);
  if (grant.empty()) return migrateError(res, req, "flash.migrate.not_linked");
  cloudlink::HttpCall call;
  call.url = cloudlink::CloudURL(h.cfg().CloudBaseURL, "/api/sh/data-export");
  call.headers = {{"Authorization", "Bearer " + grant}};
  call.timeout = kMigrationTimeout;
  call.maxBody = kMigrationMaxBody;
  cloudlink::HttpAnswer a = cloudlink::Do(call);
  // Status 0 means that no HTTP answer arrived; the reason is then in a.error and not in a body.
  if (a.status == 0) {
    logging::Error("sh migrate from-cloud: http error", {{"err", a.error}});
    return migrateError(res, req, "flash.migrate.connect_failed");
  }
  // Tested ahead of the general check so that an unlinked account gets its own message.
  if (a.status == 404) return migrateError(res, req, "flash.migrate.no_cloud_account");
  if (a.status != 200) {
    logging::Error("sh migrate from-cloud: cloud error",
                   {{"status", std::to_string(a.status)}, {"body", first(a.body, 512)}});
    return migrateError(res, req, "flash.migrate.cloud_export_failed");
  }
  migration::ExportDocument doc;
  try {
    // The body is moved into the parser to avoid a second copy of a possibly large export, so
    // a.body must not be used after this.
    doc = migration::Parse(std::move(a.body));
  } catch (const std::exception& e) {
    logging::Error("sh migrate from-cloud: decode error", {{"err", e.what()}});
    return migrateError(res, req, "flash.migrate.invalid_export");
  }
  if (!doc.Signed || doc.ManifestSig.empty()) {
    logging::Error("sh migrate from-cloud: unsigned export rejected");
    return migrateError(res, req, "flash.migrate.unsigned_export");
  }
  // The key is compiled into the build and not taken from the answer, so a document cannot bring
  // along the key it is checked with.
  auto pub = runtime::Ed25519PublicKeyFromPEM(buildinfo::kCloudExportPublicKey);
  if (!pub || pub->size() != 32) {
    logging::Error("sh migrate from-cloud: bad embedded cloud public key", {{"err", "no Ed25519 public key"}});
    return migrateError(res, req, "flash.migrate.integrity_failed");
  }
  try {
    // This has to stay ahead of the import: a throw here is what keeps a document altered after
    // signing from being written.
    migration::VerifyAgainst(*pub, doc.ManifestSig, migration::migrationTables(doc), *doc.Signed);
  } catch (const std::exception& e) {
    logging::Error("sh migrate from-cloud: manifest verification FAILED - not importing", {{"err", e.what()}});
    return migrateError(res, req, "flash.migrate.integrity_failed");
  }
  logging::Info("sh migrate from-cloud: cloud manifest verified - importing");
  migration::ImportStats stats;
  try {
    migration::ImportOptions opts;
    opts.keysFromOwner = exportedOwnerID(doc);
    // The rows go to the owner of this request, whatever owner id the document carries; that id is
    // only passed on through the options.
    stats = migration::ImportDocument(*h.DB, req.ctx.ownerID, doc, opts);
  } catch (const std::exception& e) {
    logging::Error("sh migrate from-cloud: import error", {{"err", e.what()}});
    // One handler covers both kinds of failure. An ImportError's text is shown to the user,
    // escaped; for others the user sees a fixed phrase and the detail stays in the log.
    const bool ours = dynamic_cast<const migration::ImportError*>(&e) != nullptr;
    return migrateError(res, req,
                        "flash.migrate.import_failed|" +
                            http::QueryEscape(ours ? e.what() : "the rows could not be written"));
  }
  logging::Info("sh migrate from-cloud: complete", {{"properties", std::to_string(stats.Get("properties"))},
                                                    {"tenants", std::to_string(stats.Get("tenants"))},
                                                    {"transactions", std::to_string(stats.Get("transactions"))}});
  // The import is already stored by now, so a failed or mismatching check is only logged and the
  // user still sees success.
  if (auto err = postSHMigrationComplete(h, countSHRows(h)); !err.empty())
    logging::Warn("sh migrate from-cloud: migration-complete POST failed (will retry on next migrate click)",
                  {{"err", err}});
  const std::int64_t left = filesLeftBehind(doc);
  const std::string counts = fmt::format("count.properties:{}|count.tenants:{}|count.transactions:{}",
                                         stats.Get("properties"), stats.Get("tenants"), stats.Get("transactions"));
  std::string flash = "flash.migrate.from_cloud_success|" + counts;
  // The longer message is used only when files stay behind. With 2 properties, 5 tenants, 40
  // transactions and 3 such documents it reads
  // flash.migrate.from_cloud_success_files|count.properties:2|count.tenants:5|count.transactions:40|count.documents:3.
  if (left > 0) flash = fmt::format("flash.migrate.from_cloud_success_files|{}|count.documents:{}", counts, left);
  uiRedirect(res, req, "/app/?flash=" + flash);
}

// Counts whole tables with no owner filter, unlike accountCounts on the cloud, which counts one
// account's rows.
std::map<std::string, std::int64_t> countSHRows(Handler& h) {
  std::map<std::string, std::int64_t> out;
  for (auto name : kCounted) {
    std::int64_t n = 0;
    try {
      // Table names are the fixed list above.
      h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM " + std::string(name)).Scan(n);
    } catch (const std::exception&) {
      // Each table has its own try block, so one failing query does not stop the others. Its count
      // goes out as 0, which the cloud reports as a mismatch unless its own count is 0 too.
      n = 0;
    }
    out[std::string(name)] = n;
  }
  return out;
}

// Returns "" when the cloud confirms the counts and otherwise a reason for the log; the HTTP
// outcome is returned as text, not thrown.
std::string postSHMigrationComplete(Handler& h, const std::map<std::string, std::int64_t>& counts) {
  const std::string grant = cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey);
  if (grant.empty()) return "no grant token - heartbeat first";
  auto get = [&](const char* k) {
    auto it = counts.find(k);
    // A count missing from the map is sent as 0, which is also how the cloud reads an absent one.
    return it == counts.end() ? std::int64_t(0) : it->second;
  };
  // The doubled braces are fmt's escape for literal ones, and since the values are all integers
  // the JSON needs no quoting. The keys must be those of kCounted, because SHMigrationComplete
  // looks them up by name.
  std::string body =
      fmt::format(R"({{"documents":{},"properties":{},"tenancies":{},"tenants":{},"transactions":{}}})",
                  get("documents"), get("properties"), get("tenancies"), get("tenants"), get("transactions"));
  cloudlink::HttpCall call;
  call.method = "POST";
  call.url = cloudlink::CloudURL(h.cfg().CloudBaseURL, "/api/sh/migration-complete");
  call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  call.body = body;
  call.maxBody = 4096;
  cloudlink::HttpAnswer a = cloudlink::Do(call);
  if (a.status == 0) return "http: " + a.error;
  if (a.status == 200) return "";
  if (a.status == 409) return "integrity mismatch: " + first(a.body, 512);
  return fmt::format("cloud returned {}: {}", a.status, first(a.body, 256));
}

// Mirrors SHMigrateFromCloud: this side builds and signs the document, and the cloud's
// SHDataImport verifies, stores and counts it. The HTTP status alone decides which message the
// user sees.
void SHMigrateToCloud(Handler& h, http::Request& req, http::Response& res) {
  if (!h.cfg().IsSelfHosted()) return res.Error("404 page not found", 404);
  const std::string grant = cloudlink::tbConfigGet(*h.DB, cloudlink::kGrantKey);
  if (grant.empty()) return migrateError(res, req, "flash.migrate.not_linked");
  migration::ExportDocument doc;
  try {
    // The cloud checks the signature against the public keys registered for the linked owner, so
    // the push succeeds only if this machine's key is among them.
    doc = migration::BuildInstanceExport(*h.DB, h.clock().Now(), h.MachinePrivKey);
  } catch (const std::exception& e) {
    logging::Error("sh migrate to-cloud: export error", {{"err", e.what()}});
    return migrateError(res, req, "flash.migrate.export_failed|" + http::QueryEscape(e.what()));
  }
  std::string text;
  try {
    text = migration::Serialize(doc);
  } catch (const std::exception&) {
    return migrateError(res, req, "flash.migrate.serialize_failed");
  }
  cloudlink::HttpCall call;
  call.method = "POST";
  call.url = cloudlink::CloudURL(h.cfg().CloudBaseURL, "/api/sh/data-import");
  call.headers = {{"Authorization", "Bearer " + grant}, {"Content-Type", "application/json"}};
  call.body = std::move(text);
  call.timeout = kMigrationTimeout;
  // Limits the answer, not the upload: 1 MiB is ample for the cloud's short JSON replies.
  call.maxBody = 1 << 20;
  cloudlink::HttpAnswer a = cloudlink::Do(call);
  if (a.status == 0) {
    logging::Error("sh migrate to-cloud: http error", {{"err", a.error}});
    return migrateError(res, req, "flash.migrate.upload_failed");
  }
  if (a.status == 409) {
    // The rows are in the cloud; the account there holds other rows as well.
    logging::Error("sh migrate to-cloud: cloud error", {{"status", "409"}, {"body", first(a.body, 512)}});
    auto j = json::parse(a.body, nullptr, false);
    std::string diff;
    if (j.is_object() && j.contains("mismatches") && j["mismatches"].is_object())
      for (const auto& [name, n] : j["mismatches"].items()) {
        // The answer's mismatches hold only the cloud's counts, so the sent count is taken from
        // the local document. For {"tenants": 4} and 3 tenants sent, the text is "tenants 3 sent,
        // 4 in the cloud"; further tables follow after "; ".
        std::int64_t want = listSize(doc, name);
        diff += fmt::format("{}{} {} sent, {} in the cloud", diff.empty() ? "" : "; ", name, want,
                            n.is_number_integer() ? n.get<std::int64_t>() : 0);
      }
    // If the answer cannot be parsed, the text is empty, but the user is still told that the
    // counts differ.
    return migrateError(res, req, "flash.migrate.counts_differ|" + http::QueryEscape(diff));
  }
  if (a.status == 422) {
    // A record the cloud cannot take, named in the answer: nothing was imported.
    logging::Warn("sh migrate to-cloud: cloud refused", {{"body", first(a.body, 512)}});
    auto j = json::parse(a.body, nullptr, false);
    // A 422 without a readable "error" string falls through to the general status check below, so
    // it still ends as a failure.
    if (j.is_object() && j.contains("error") && j["error"].is_string()) {
      std::string why = j["error"].get<std::string>();
      // 15 is the length of "Import failed: ", including its final space, so only the reason
      // itself remains.
      if (why.starts_with("Import failed: ")) why.erase(0, 15);
      // The text is cut before it is escaped; cutting afterwards could split a percent sequence
      // and break the URL.
      return migrateError(res, req, "flash.migrate.cloud_refused|" + http::QueryEscape(first(why, 400)));
    }
  }
  if (a.status != 200) {
    logging::Error("sh migrate to-cloud: cloud error",
                   {{"status", std::to_string(a.status)}, {"body", first(a.body, 512)}});
    return migrateError(res, req, "flash.migrate.cloud_import_failed");
  }
  // These totals come from the document that was sent. They also hold for the cloud, since
  // SHDataImport answers 200 only when its counts equal the document's.
  logging::Info("sh migrate to-cloud: complete", {{"properties", std::to_string(listSize(doc, "properties"))},
                                                  {"tenants", std::to_string(listSize(doc, "tenants"))}});
  const std::int64_t left = filesLeftBehind(doc);
  const std::string counts =
      fmt::format("count.properties:{}|count.tenants:{}|count.transactions:{}", listSize(doc, "properties"),
                  listSize(doc, "tenants"), listSize(doc, "transactions"));
  std::string flash = "flash.migrate.to_cloud_success|" + counts;
  // Choosing the longer message tells the user that the rows moved but this many stored files did
  // not.
  if (left > 0) flash = fmt::format("flash.migrate.to_cloud_success_files|{}|count.documents:{}", counts, left);
  uiRedirect(res, req, "/app/settings?tab=migrate&flash=" + flash);
}

}  // namespace handler
