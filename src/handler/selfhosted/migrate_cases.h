// The cloud's import of an instance's ZIP account export, told once and run on SQLite and on
// PostgreSQL: a test file defines the cloud's Env (db, clock, owners A and B) before including this.
// The archive comes from a real instance database through the instance's own exporter.
#pragma once
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "handler/selfhosted/migrate.h"
#include "ledger/ledger.h"
#include "migration/zip_export.h"
#include "migration/zip_import.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/runtime_testing.h"
#include "store/documents.h"
#include "store/store.h"
#include "store/testing/testdb.h"

namespace handler {
namespace migratecases {

using json = nlohmann::json;

// Posts ZIP account archives to the cloud's import handler and checks the answer, the rows and the
// stored objects. A real instance database, filled and exported here, supplies the good archives,
// while bad ones are packed by hand entry by entry and sometimes patched at byte level. Every test
// template builds its own cloud around the Env it is given, so database rows and stored objects do
// not pass from one test to the next. Within a test the order matters: rows go in before the
// export, and later imports and counts build on what the earlier ones left.
const std::string kProp = "a1000000-0000-4000-8000-000000000001";
const std::string kTenant = "a2000000-0000-4000-8000-000000000002";
const std::string kTenancy = "a3000000-0000-4000-8000-000000000003";
const std::string kDoc = "a4000000-0000-4000-8000-000000000004";
const std::string kCase = "a5000000-0000-4000-8000-000000000005";
// The text begins with a PDF signature, matching the application/pdf type expected after the
// import. Its 24 bytes are also the size written in the document's row, so row and object agree.
const std::string kPDF = "%PDF-1.4 lease agreement";

// Keeps documents in a map and serves both sides: the exporter reads the instance's copy, and the
// import writes into the cloud's. Tests look into the map directly to see which keys were stored,
// with which type and bytes. Putting a key that exists replaces its object, so a repeated import
// cannot leave two.
struct MemDocs final : store::DocumentStore {
  std::map<std::string, std::pair<std::string, std::string>> objects;  // key -> (type, bytes)
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  // A missing key throws instead of giving empty bytes, so the caller can tell an absent document
  // from an empty one.
  std::string GetObject(std::string_view key) override {
    auto it = objects.find(std::string(key));
    if (it == objects.end()) throw store::DocumentNotFound("mem: missing");
    return it->second.second;
  }
  std::string PresignGet(std::string_view, std::string_view) override { return ""; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return ""; }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view type, std::string_view data) override {
    objects[std::string(key)] = {std::string(type), std::string(data)};
  }
  // Retention is accepted and dropped, so nothing in these tests can observe it.
  void SetRetention(std::string_view, runtime::TimePoint) override {}
};

// Binary mode keeps the archive's bytes unchanged on platforms that translate line ends. A file
// that cannot be opened gives an empty string, not an error.
inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each call a new directory under one root shared by the whole run. The counter runs on
// across tags, so a first call with "export" makes export-1 and a following one with "zip" makes
// zip-2; two archives therefore never meet in one path. The counter has no lock, so calls belong
// on one thread.
inline std::string tempDir(const std::string& tag) {
  static runtime::testutil::TempDir root;  // removed with everything in it when the run ends
  static int n = 0;
  auto dir = std::filesystem::path(root.path()) / (tag + "-" + std::to_string(++n));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// An instance with a property, a tenant and tenancy, a stored lease, a compliance item, a template
// and a tribunal case whose damage item cites the lease as its quote; its ZIP export's bytes.
struct Instance {
  // Members are initialised in the order they are declared: the database must exist before
  // AddOwner runs on it, and the owner's id before the key that starts with it. Keep this order
  // when adding fields.
  storetest::TestDB t;
  std::string owner = t.AddOwner("inst@example.nz");
  MemDocs docs;
  // The owner's id is the first part of the key. The import must swap it for the importing
  // account's id and keep the rest, the document id and the file name.
  std::string key = owner + "/docs/" + kDoc + "/lease.pdf";
  // Inserts run parents first: the property and tenant before the tenancy, the tenancy before the
  // case, and the case and the document before the damage item that names both. Flags are written
  // as 1 and 0, the instance's form, which the cloud must turn into values it can use as
  // conditions.
  Instance() {
    t.db().WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, postcode, hh_heating_compliant) "
          "VALUES ($1, $2, '4 Kauri Rd', 'Nelson', '7010', 1)",
          {kProp, owner});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, 'Mere Tane', 'mere@example.nz')",
             {kTenant, owner});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, bond_amount_cents, tenancy_type) "
          "VALUES ($1, $2, $3, $4, '2026-02-01', 240000, 'periodic')",
          {kTenancy, owner, kProp, kTenant});
      // The size comes from the very bytes stored below, so changing the sample text cannot leave
      // the row out of step with its object.
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, s3_key, filename, content_type, size_bytes, doc_type) "
          "VALUES ($1, $2, $3, $4, 'lease.pdf', 'application/pdf', $5, 'lease')",
          {kDoc, owner, kProp, key, std::int64_t(kPDF.size())});
      q.Exec(
          "INSERT INTO property_compliance (id, owner_id, property_id, item_key, compliant, compliance_date, exempt) "
          "VALUES ('a6000000-0000-4000-8000-000000000006', $1, $2, 'smoke_alarms', 1, '2026-01-15', 0)",
          {owner, kProp});
      q.Exec(
          "INSERT INTO custom_templates (id, owner_id, title, body) "
          "VALUES ('a7000000-0000-4000-8000-000000000007', $1, 'Welcome', 'Kia ora')",
          {owner});
      q.Exec(
          "INSERT INTO tribunal_cases (id, owner_id, tenancy_id, bond_ordered_to_landlord, hearing_date) "
          "VALUES ($1, $2, $3, 1, '2026-06-01')",
          {kCase, owner, kTenancy});
      // The quantity is a fraction so that a rounding to whole numbers on the way would show: 2.5
      // must come back as 2.5. The quote column makes this row depend on the documents table as
      // well as on its case.
      q.Exec(
          "INSERT INTO tribunal_damage_items (id, owner_id, case_id, description, total_quantity, quote_document_id) "
          "VALUES ('a8000000-0000-4000-8000-000000000008', $1, $2, 'Carpet', 2.5, $3)",
          {owner, kCase, kDoc});
    });
    // The object sits under the same key as the row's s3_key; the exporter is handed this store
    // and finds the lease's bytes through that key.
    docs.objects[key] = {"application/pdf", kPDF};
  }
  // Exports the database as it stands at the call, so extra rows and objects must be added first.
  // Each call works in a fresh directory, and the default time point keeps the real clock out of
  // the export.
  std::string archive() {
    auto dir = tempDir("export");
    migration::WriteZipExport(t.db(), &docs, dir, dir + "/export.zip", runtime::TimePoint{}, "test");
    return readAll(dir + "/export.zip");
  }
};

// A ZIP of the given entries, each as bytes.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto path = tempDir("zip") + "/a.zip";
  int err = 0;
  // ZIP_EXCL makes the open fail if the file is already there, which the fresh directory rules
  // out.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  EXPECT_NE(z, nullptr);
  // libzip does not copy a buffer source, and it reads the bytes only when the archive is closed,
  // so they must stay in place until then. The vector gets its full size at once because growing
  // it could move short strings and leave earlier sources pointing at old memory.
  std::vector<std::string> keep(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    keep[i] = entries[i].second;
    zip_source_t* s = zip_source_buffer(z, keep[i].data(), keep[i].size(), 0);
    EXPECT_GE(zip_file_add(z, entries[i].first.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
  }
  // Closing is what writes the file, so it has to come before the read below.
  EXPECT_EQ(zip_close(z), 0);
  return readAll(path);
}

// The archive with the uncompressed size of the named entries set to `size` in the central
// directory and the local headers: an archive that claims more (or less) than it holds.
inline std::string withDeclaredSize(std::string zip, const std::string& name, std::uint32_t size) {
  // Reads n bytes as a little-endian number, starting from the highest one: the bytes 34 12 give
  // 0x12, then 0x1234. The cast to unsigned char stops bytes from 0x80 up from being sign-extended
  // and spoiling the higher bits.
  auto le = [&](size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
    return v;
  };
  // Writes the reverse way, lowest byte first: 16 becomes 10 00 00 00, and 0xD0000000 becomes 00
  // 00 00 D0. The length stays four bytes, so no offset in the archive shifts.
  auto put = [&](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  // The end record closes a ZIP, so the search runs from the back; the same four bytes inside an
  // entry's data earlier on are passed over. The record gives the start of the central directory
  // at offset 16 and the number of entries at offset 10.
  size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  size_t at = le(eocd + 16, 4);
  for (std::uint64_t n = le(eocd + 10, 2); n > 0; --n) {
    size_t nameLen = le(at + 28, 2), extraLen = le(at + 30, 2), commentLen = le(at + 32, 2);
    // The comparison covers the entry's whole name, so a name that is only the beginning of
    // another does not match. If no entry matches, the archive comes back unchanged.
    if (zip.compare(at + 46, nameLen, name) == 0) {
      put(at + 24, size);
      // The central record holds the offset of the entry's local header, whose own uncompressed
      // size lies 22 bytes in. Both copies get the same value, so the archive does not contradict
      // itself and only the real data differs from the claim.
      put(le(at + 42, 4) + 22, size);
    }
    // A central record is 46 fixed bytes followed by three parts of varying length. For
    // "docs/old-owner/a", 16 characters with no extra field or comment, the next record starts 46
    // + 16 = 62 bytes on.
    at += 46 + nameLen + extraLen + commentLen;
  }
  return zip;
}

// A copy of what the tests need from a response, so it stays valid after the request and response
// are gone.
struct Answer {
  int status = 0;
  std::string body, location;
  // Parsing without exceptions turns a body that is not JSON, such as a page, into a discarded
  // value instead of ending the test with a throw.
  json j() const { return json::parse(body, nullptr, false); }
};

// Joins an Env's database and clock to a handler with in-memory documents. The handler holds
// pointers into this object's own members, so a Cloud must stay where it was built and not be
// copied or moved. Because the configuration is shared by pointer, a test can change cfg between
// calls and the next call sees it.
template <class Env>
struct Cloud {
  Env env;
  runtime::Config cfg;
  MemDocs docs;
  Handler h;
  Cloud() {
    cfg.AppEnv = "test";
    h.DB = env.db();
    h.Cfg = &cfg;
    h.Clock = &env.clock;
    h.DocumentStore = &docs;
  }
  // Calls the handler function directly, with no routing or sign-in before it: the owner put in
  // the context is the signed-in account. The path is the same for the page and the upload, since
  // the caller picks the function itself.
  Answer call(void (*f)(Handler&, http::Request&, http::Response&), const std::string& method, const std::string& owner,
              const std::string& body, const std::string& contentType = "") {
    http::Request req;
    req.method = method;
    req.path = req.rawPath = req.target = "/app/account/import-self-hosted";
    req.ctx.ownerID = owner;
    req.ctx.cspNonce = "n0nce";
    // The header is set only when a type is given. A plain import sends none, so its body is taken
    // as the archive itself, while the form tests pass the multipart type with its boundary.
    if (!contentType.empty()) req.headers.Set("Content-Type", contentType);
    req.body = body;
    http::Response res;
    f(h, req, res);
    return Answer{int(res.status), std::string(res.Body()), res.headers.Get("Location")};
  }
  Answer import(const std::string& owner, const std::string& archive) {
    return call(UIImportFromSelfHosted, "POST", owner, archive);
  }
  // Runs as admin, so it sees the rows of both owners and each query must name the owner or id it
  // means. The value starts as a marker, so a query that fills in nothing does not look like an
  // empty column. Columns of other types are cast to text in the SQL because the result is a
  // string.
  std::string one(const std::string& sql) {
    std::string v = "<none>";
    env.db()->WithAdmin([&](store::Querier& q) { q.QueryRow(sql).TryScan(v); });
    return v;
  }
  // The count comes back as text, so it is compared with "1" or "0". The table and owner are
  // pasted into the SQL, which suits only names and ids the tests supply.
  std::string count(const std::string& table, const std::string& owner) {
    return one("SELECT COUNT(*)::text FROM " + table + " WHERE owner_id = '" + owner + "'");
  }
};

// The instance's rows and lease arrive under the importing account, checked against the manifest;
// the same archive again changes no row; the multipart form gives the same answer.
template <class Env>
void archiveArrivesOnceUnderTheAccount() {
  Cloud<Env> c;
  Instance inst;
  // The archive is made once, because the same bytes are imported three times below: raw, raw
  // again and inside a form.
  const std::string zip = inst.archive();
  Answer a = c.import(c.env.ownerA, zip);
  ASSERT_EQ(a.status, 200) << a.body;
  json j = a.j();
  // A lower bound, because tables are counted even when their file holds no rows; the eight tables
  // named next are the ones that must bring a row each.
  EXPECT_GE(j["tables_imported"].get<int>(), 8);
  for (const char* t : {"properties", "tenants", "tenancies", "documents", "property_compliance", "custom_templates",
                        "tribunal_cases", "tribunal_damage_items"})
    EXPECT_EQ(j["rows_imported"][t], 1) << t;
  EXPECT_EQ(j["docs_uploaded"], 1);
  EXPECT_EQ(j["docs_verified"], 1);
  EXPECT_EQ(j["docs_skipped"], 0);
  // With nothing corrupt the field is null rather than an empty list.
  EXPECT_TRUE(j["docs_corrupt"].is_null());
  EXPECT_TRUE(j["doc_integrity_ok"].get<bool>());
  // The address is that of the instance's owner, read from the archive, not that of the account
  // doing the import.
  EXPECT_EQ(j["owner_email"], "inst@example.nz");
  const std::string A = c.env.ownerA;
  const std::string newKey = A + "/docs/" + kDoc + "/lease.pdf";
  EXPECT_EQ(c.one("SELECT owner_id::text || '|' || address_line1 FROM properties WHERE id = '" + kProp + "'"),
            A + "|4 Kauri Rd");
  EXPECT_EQ(c.one("SELECT s3_key FROM documents WHERE id = '" + kDoc + "'"), newKey);
  // The flag is turned into a word by CASE so that both databases give the same text, whatever way
  // each prints a boolean.
  EXPECT_EQ(c.one("SELECT CASE WHEN compliant THEN 'yes' ELSE 'no' END FROM property_compliance WHERE owner_id = '" +
                  A + "'"),
            "yes");
  EXPECT_EQ(c.one(
                "SELECT CASE WHEN bond_ordered_to_landlord THEN 'yes' ELSE 'no' END FROM tribunal_cases WHERE id = '" +
                kCase + "'"),
            "yes");
  EXPECT_EQ(c.one("SELECT total_quantity::text FROM tribunal_damage_items WHERE owner_id = '" + A + "'"), "2.5");
  ASSERT_TRUE(c.docs.objects.count(newKey));
  EXPECT_EQ(c.docs.objects[newKey].first, "application/pdf");
  EXPECT_EQ(c.docs.objects[newKey].second, kPDF);

  // The second answer must list the same number of tables, since those are counted as read, but
  // zero rows in each, since only rows newly written count. The property count below confirms it
  // from the database.
  Answer again = c.import(A, zip);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.j()["tables_imported"], j["tables_imported"]);
  for (const auto& [t, n] : again.j()["rows_imported"].items()) EXPECT_EQ(n, 0) << t;
  EXPECT_EQ(c.count("properties", A), "1");

  const std::string boundary = "b0undary";
  // In the body each delimiter is the boundary after two dashes, and the last has two more behind
  // it. The line break before the closing delimiter belongs to the delimiter, so the archive's
  // bytes reach the import without an addition at the end.
  std::string form = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"archive\"; filename=\"x.zip\"\r\n"
                     "Content-Type: application/zip\r\n\r\n" +
                     zip + "\r\n--" + boundary + "--\r\n";
  Answer viaForm = c.call(UIImportFromSelfHosted, "POST", A, form, "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(viaForm.status, 200) << viaForm.body;
  // A well-formed form whose only field has another name. It gets 400, not 422, because there is
  // no archive to judge.
  std::string noFile =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--" + boundary + "--\r\n";
  Answer missing = c.call(UIImportFromSelfHosted, "POST", A, noFile, "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.j()["error"], "missing archive field");
}

// Archives refused whole: nothing is written, the answer says why.
template <class Env>
void refusedArchivesWriteNothing() {
  Cloud<Env> c;
  const std::string A = c.env.ownerA, B = c.env.ownerB;
  const std::string manifest = R"({"version":1,"owner_id":"old-owner","owner_email":"o@example.nz","owner_name":"O"})";
  // This property goes beside the bad part in several archives below. A property count of zero
  // afterwards then shows that the refusal held back the whole archive and not just the offending
  // entry.
  const std::string props =
      R"([{"id":")" + kProp + R"(","owner_id":"old-owner","address_line1":"9 Totara St","city":"Napier"}])";
  // B already holds a property whose id an archive claims.
  c.env.db()->WithOwner(B, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, postcode) VALUES "
        "('b1000000-0000-4000-8000-000000000001', $1, '1 Other St', 'Timaru', '7910')",
        {B});
  });
  // Real entries stay at 4096 bytes while the patched headers claim otherwise. Three claims of
  // 0xD0000000 bytes, 3,489,660,928 each, add up to 10,468,982,784, far over the 2 GiB limit. In
  // the next case the same content claims only 16 bytes, so the claim alone passes the limit and
  // the mismatch has to be found on reading.
  const std::string bombFile(4096, 'x');
  // Each case gives the exact error text, or leaves it empty where only the common start of the
  // message is checked. The case with a foreign property reference also carries a tenant of its
  // own, so the tenant count shows whether a partial import was left behind.
  struct Case {
    std::string name, archive, error;
  } cases[] = {
      {"no manifest", zipOf({{"data/properties.json", props}}),
       "import failed: cloudmigration: invalid archive: missing manifest"},
      {"manifest without owner",
       zipOf({{"data/properties.json", props}, {"manifest.json", R"({"version":1,"owner_id":""})"}}),
       "import failed: cloudmigration: invalid archive: missing manifest"},
      {"entry climbing out", zipOf({{"data/properties.json", props}, {"docs/../x", "x"}, {"manifest.json", manifest}}),
       "import failed: cloudmigration: invalid archive: unsafe entry name docs/../x"},
      {"absolute entry", zipOf({{"data/properties.json", props}, {"/etc/x", "x"}, {"manifest.json", manifest}}),
       "import failed: cloudmigration: invalid archive: unsafe entry name /etc/x"},
      {"bomb claiming 10 GB",
       withDeclaredSize(withDeclaredSize(withDeclaredSize(zipOf({{"data/properties.json", props},
                                                                 {"docs/old-owner/a", bombFile},
                                                                 {"docs/old-owner/b", bombFile},
                                                                 {"docs/old-owner/c", bombFile},
                                                                 {"manifest.json", manifest}}),
                                                          "docs/old-owner/a", 0xD0000000u),
                                         "docs/old-owner/b", 0xD0000000u),
                        "docs/old-owner/c", 0xD0000000u),
       "import failed: cloudmigration: invalid archive: more than 2 GiB uncompressed"},
      {"entry holding more than it declares",
       withDeclaredSize(
           zipOf({{"data/properties.json", props}, {"docs/old-owner/a", bombFile}, {"manifest.json", manifest}}),
           "docs/old-owner/a", 16),
       ""},
      {"another account's row",
       zipOf({{"data/properties.json",
               R"([{"id":"b1000000-0000-4000-8000-000000000001","address_line1":"Taken","city":"X"}])"},
              {"manifest.json", manifest}}),
       "import failed: properties: id b1000000-0000-4000-8000-000000000001 belongs to another account"},
      {"document key of another account",
       zipOf({{"data/properties.json", props},
              {"data/documents.json",
               R"([{"id":")" + kDoc + R"(","s3_key":")" + B + R"(/docs/x/y.pdf","filename":"y.pdf"}])"},
              {"manifest.json", manifest}}),
       "import failed: documents: row 1: s3_key lies outside this account"},
      {"reference to another account's property",
       zipOf({{"data/tenants.json", R"([{"id":")" + kTenant + R"(","full_name":"Ann"}])"},
              {"data/tenancies.json", R"([{"id":")" + kTenancy +
                                          R"(","property_id":"b1000000-0000-4000-8000-000000000001","tenant_id":")" +
                                          kTenant + R"(","start_date":"2026-01-01"}])"},
              {"manifest.json", manifest}}),
       "import failed: properties: reference b1000000-0000-4000-8000-000000000001 is not in this account"},
      {"not a zip", "PK not really", ""},
  };
  // All cases run against the same account in turn, so anything one leaves behind would also upset
  // the counts of those after it. The checks do not stop the loop, and the case's name in each
  // message tells which archive failed.
  for (const auto& k : cases) {
    Answer a = c.import(A, k.archive);
    EXPECT_EQ(a.status, 422) << k.name << ": " << a.body;
    if (!k.error.empty()) EXPECT_EQ(a.j()["error"], k.error) << k.name;
    else
      EXPECT_TRUE(a.j()["error"].get<std::string>().starts_with("import failed: cloudmigration: "))
          << k.name << ": " << a.body;
    EXPECT_EQ(c.count("properties", A), "0") << k.name;
    EXPECT_EQ(c.count("tenants", A), "0") << k.name;
    EXPECT_TRUE(c.docs.objects.empty()) << k.name;
  }
  // One archive claimed this row's id with the address "Taken"; the other account's row must still
  // have its own.
  EXPECT_EQ(c.one("SELECT address_line1 FROM properties WHERE owner_id = '" + B + "'"), "1 Other St");
}

// Documents checked against the manifest: an altered one is listed and not stored; one the
// manifest does not know is stored unverified; one the manifest lists but the archive lacks is
// missing; what the instance could not read is reported; content types come from the bytes.
template <class Env>
void documentsCheckedAgainstTheManifest() {
  Cloud<Env> c;
  const std::string A = c.env.ownerA;
  const std::string png = std::string("\x89PNG\r\n", 6) + "img";
  const std::string jpeg = "\xFF\xD8x";
  auto meta = [](const std::string& sha, size_t size) { return json{{"sha256", sha}, {"size", size}}; };
  // Manifest keys lack the "docs/" that entries in the archive carry: the entry
  // docs/old/docs/photo.png is listed as old/docs/photo.png. The size given for altered.pdf, 8, is
  // right for its bytes "%PDF-1.4", so only the digest can give it away.
  json manifest = {{"version", 1},
                   {"owner_id", "old"},
                   {"owner_email", "o@example.nz"},
                   {"owner_name", "O"},
                   {"doc_missing", {"old/docs/gone.pdf"}},
                   {"doc_hashes",
                    {{"old/docs/altered.pdf", meta(std::string(64, '0'), 8)},
                     {"old/docs/photo.png", meta("", 0)},
                     {"old/docs/absent.pdf", meta(std::string(64, '1'), 3)}}}};
  // photo.png's digest is filled in below from its bytes.
  {
    unsigned char d[32];
    unsigned n = 0;
    EVP_Digest(png.data(), png.size(), d, &n, EVP_sha256(), nullptr);
    std::string hex;
    // Two digits per byte keep leading zeros, so 5 becomes "05" and the 32 bytes always make 64
    // characters. This must be done before the manifest is dumped into the archive below.
    for (unsigned i = 0; i < n; ++i) hex += fmt::format("{:02x}", d[i]);
    manifest["doc_hashes"]["old/docs/photo.png"] = meta(hex, png.size());
  }
  std::string zip = zipOf({{"docs/old/docs/altered.pdf", "%PDF-1.4"},
                           {"docs/old/docs/photo.png", png},
                           {"docs/old/docs/unlisted.jpg", jpeg},
                           {"docs/elsewhere/x.bin", "abc"},
                           {"data/properties.json", "[]"},
                           {"manifest.json", manifest.dump()}});
  Answer a = c.import(A, zip);
  ASSERT_EQ(a.status, 200) << a.body;
  json j = a.j();
  // An empty array still counts as a table imported, with no rows.
  EXPECT_EQ(j["tables_imported"], 1);
  EXPECT_EQ(j["rows_imported"]["properties"], 0);
  EXPECT_EQ(j["docs_corrupt"], json({"old/docs/altered.pdf"}));
  EXPECT_EQ(j["docs_missing"], json({"old/docs/absent.pdf"}));
  EXPECT_EQ(j["export_missing"], json({"old/docs/gone.pdf"}));
  // Of the four stored entries, photo.png and unlisted.jpg are uploaded, and only photo.png has a
  // matching digest, hence two uploaded and one verified. The altered file counts as corrupt and
  // the one under docs/elsewhere as skipped.
  EXPECT_EQ(j["docs_uploaded"], 2);
  EXPECT_EQ(j["docs_verified"], 1);
  EXPECT_EQ(j["docs_skipped"], 1);  // a key outside the archive's account
  // Trouble with single documents clears this flag but does not refuse the archive: the status
  // above is still 200.
  EXPECT_FALSE(j["doc_integrity_ok"].get<bool>());
  EXPECT_FALSE(c.docs.objects.count(A + "/docs/altered.pdf"));
  EXPECT_EQ(c.docs.objects[A + "/docs/photo.png"].first, "image/png");
  EXPECT_EQ(c.docs.objects[A + "/docs/unlisted.jpg"].first, "image/jpeg");
}

// A property manager's office moves whole: the landlord (without its portal token), the property's
// link to it, the fee schedule, the statement and its line, the trust entries (whose balance the
// cloud keeps from them), the tenancy's tenants. Links that name another account's rows, or rows
// neither in the archive nor the account's, refuse the archive and write nothing.
template <class Env>
void officeMovesWholeAndForgedLinksAreRefused() {
  const std::string lc = "c1000000-0000-4000-8000-000000000001", fee = "c2000000-0000-4000-8000-000000000002",
                    stmt = "c3000000-0000-4000-8000-000000000003", line = "c4000000-0000-4000-8000-000000000004",
                    txn = "c5000000-0000-4000-8000-000000000005";
  Instance inst;
  // These rows join the ones the instance already has and must be in place before the export
  // further down. Again the order follows the links: the landlord first, then its schedule, the
  // transaction, the statement, its line, and the trust entries that point at them.
  inst.t.db().WithOwner(inst.owner, [&](store::Querier& q) {
    const std::string& o = inst.owner;
    q.Exec(
        "INSERT INTO landlord_contacts (id, owner_id, name, email, bank_account, portal_token) "
        "VALUES ($1, $2, 'Hemi Walker', 'hemi@example.nz', '12-3456-7890123-00', 'portal-secret')",
        {lc, o});
    // Parameters go by number, not by position in the text: the third value, the owner, fills
    // title_owner_id. That column holds an account id outside owner_id, so the import has to
    // translate it too.
    q.Exec("UPDATE properties SET landlord_contact_id = $1, is_pm_managed = 1, title_owner_id = $3 WHERE id = $2",
           {lc, kProp, o});
    q.Exec(
        "INSERT INTO email_unsubscribes (id, owner_id, recipient_email, scope_kind) "
        "VALUES ('ca000000-0000-4000-8000-00000000000a', $1, 'Mere@Example.nz', 'all')",
        {o});
    q.Exec(
        "INSERT INTO notification_preferences (owner_id, category, email_enabled, inapp_enabled, email_cadence) "
        "VALUES ($1, 'statements', 1, 0, 'daily')",
        {o});
    // A request that names another account as its sender: that id means nothing in the cloud.
    q.Exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, priority, requested_by_owner_id) "
        "VALUES ('c8000000-0000-4000-8000-000000000008', $1, $2, 'Leaking tap', 'open', 'normal', "
        "'f0000000-0000-4000-8000-00000000000f')",
        {o, kProp});
    // The pair may be present already, and then the insert does nothing; either way one row must
    // arrive in the cloud.
    q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
           {kTenancy, kTenant, o});
    q.Exec(
        "INSERT INTO fee_schedules (id, owner_id, landlord_contact_id, fee_type, rate_type, rate, effective_from) "
        "VALUES ($1, $2, $3, 'management', 'percent', 8.5, '2026-01-01')",
        {fee, o, lc});
    {
      // The statement's rent, a line kept as matched with no match row of its own.
      ledger::NewLine rent;
      rent.ID = txn;
      rent.AccountID = "acc";
      rent.TxnDate = "2026-02-03";
      rent.Description = "RENT MERE";
      rent.AmountCents = 60000;
      rent.TxnType = "credit";
      rent.MatchStatus = "matched";
      rent.Source = "csv";
      ledger::RecordLine(q, o, rent, ledger::Repeat::Store);
    }
    // The figures fit together: 8.5 percent of the 60000 cents of rent is 5100, which leaves 54900
    // to pay out.
    q.Exec(
        "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status, "
        "gross_rent_cents, management_fee_cents, net_payout_cents) "
        "VALUES ($1, $2, $3, '2026-02-01', '2026-02-28', 'sent', 60000, 5100, 54900)",
        {stmt, o, lc});
    q.Exec(
        "INSERT INTO owner_statement_lines (id, owner_id, statement_id, line_type, description, property_id, tenancy_id, "
        "transaction_id, amount_cents) VALUES ($1, $2, $3, 'rent', 'Rent', $4, $5, $6, 60000)",
        {line, o, stmt, kProp, kTenancy, txn});
    q.Exec(
        "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, "
        "property_id, transaction_id, description) VALUES ('c6000000-0000-4000-8000-000000000006', $1, 'receipt', 60000, "
        "'2026-02-03', $2, $3, $4, 'Rent received')",
        {o, lc, kProp, txn});
    // Both trust entries hold positive amounts, and the entry type decides the direction: the
    // receipt adds 60000 and the fee takes off 5100.
    q.Exec(
        "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, "
        "statement_id, statement_line_id, description) VALUES ('c7000000-0000-4000-8000-000000000007', $1, 'fee', 5100, "
        "'2026-02-28', $2, $3, $4, 'Management fee')",
        {o, lc, stmt, line});
  });
  // Here the owner's id stands third in the key, after the property, so replacing a leading prefix
  // as for documents would miss it.
  const std::string photoKey = "property-photos/" + kProp + "/" + inst.owner + "/p1.jpg";
  inst.t.db().WithOwner(inst.owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO property_photos (id, owner_id, property_id, s3_key, alt_text, sort_order) "
        "VALUES ('c9000000-0000-4000-8000-000000000009', $1, $2, $3, 'Front', 0)",
        {inst.owner, kProp, photoKey});
  });
  inst.docs.objects[photoKey] = {"image/jpeg", "\xFF\xD8photo"};
  const std::string zip = inst.archive();
  EXPECT_EQ(zip.find("portal-secret"), std::string::npos);

  Cloud<Env> c;
  const std::string A = c.env.ownerA, B = c.env.ownerB;
  Answer a = c.import(A, zip);
  ASSERT_EQ(a.status, 200) << a.body;
  json j = a.j();
  for (const auto& [t, n] : std::map<std::string, int>{{"landlord_contacts", 1},
                                                       {"fee_schedules", 1},
                                                       {"owner_statements", 1},
                                                       {"owner_statement_lines", 1},
                                                       {"trust_ledger_entries", 2},
                                                       {"transactions", 1}})
    EXPECT_EQ(j["rows_imported"][t], n) << t;
  EXPECT_EQ(c.count("tenancy_tenants", A), "1");
  // The landlord keeps its id from the instance, while the title owner becomes the importing
  // account.
  EXPECT_EQ(c.one("SELECT landlord_contact_id::text || '|' || title_owner_id::text FROM properties WHERE id = '" +
                  kProp + "'"),
            lc + "|" + A);
  EXPECT_EQ(c.one("SELECT COALESCE(requested_by_owner_id::text, 'none') FROM maintenance_requests WHERE owner_id = '" +
                  A + "'"),
            "none");
  EXPECT_EQ(
      c.one(
          "SELECT CASE WHEN email_enabled AND NOT inapp_enabled THEN 'mail only' ELSE 'other' END || '|' || email_cadence "
          "FROM notification_preferences WHERE owner_id = '" +
          A + "' AND category = 'statements'"),
      "mail only|daily");
  EXPECT_EQ(c.count("email_unsubscribes", A), "1");
  // The property's photo, under the importing account's key, its object stored there.
  const std::string newPhotoKey = "property-photos/" + kProp + "/" + A + "/p1.jpg";
  EXPECT_EQ(c.one("SELECT s3_key FROM property_photos WHERE owner_id = '" + A + "'"), newPhotoKey);
  ASSERT_TRUE(c.docs.objects.count(newPhotoKey));
  EXPECT_EQ(c.docs.objects[newPhotoKey].second, "\xFF\xD8photo");
  // A null would make the whole joined string null, so COALESCE gives the absent token a word of
  // its own and the other two fields can still be compared.
  EXPECT_EQ(c.one("SELECT name || '|' || bank_account || '|' || COALESCE(portal_token, 'none') FROM landlord_contacts "
                  "WHERE owner_id = '" +
                  A + "'"),
            "Hemi Walker|12-3456-7890123-00|none");
  EXPECT_EQ(c.one("SELECT rate::text || '|' || effective_from::text FROM fee_schedules WHERE id = '" + fee + "'"),
            "8.5|2026-01-01");
  EXPECT_EQ(c.one("SELECT period_start::text || '|' || net_payout_cents::text FROM owner_statements WHERE id = '" +
                  stmt + "'"),
            "2026-02-01|54900");
  EXPECT_EQ(c.one("SELECT transaction_id::text FROM owner_statement_lines WHERE id = '" + line + "'"), txn);
  // The balance follows from the two entries: 60000 received less the 5100 fee gives 54900.
  EXPECT_EQ(c.one("SELECT balance_cents::text FROM trust_balances WHERE owner_id = '" + A + "' AND landlord_key = '" +
                  lc + "'"),
            "54900");
  Answer again = c.import(A, zip);
  ASSERT_EQ(again.status, 200) << again.body;
  for (const auto& [t, n] : again.j()["rows_imported"].items()) EXPECT_EQ(n, 0) << t;
  // Importing again must not book the entries twice; that would show here as 109800.
  EXPECT_EQ(c.one("SELECT balance_cents::text FROM trust_balances WHERE owner_id = '" + A + "' AND landlord_key = '" +
                  lc + "'"),
            "54900");

  // A choice the account already held under another id is the same choice: the archive goes in.
  c.env.db()->WithAdmin([&](store::Querier& q) {
    // Gives the account's row another id, so the archive's row no longer matches by id but only by
    // what it says. The next import must succeed and keep the account's id.
    q.Exec("UPDATE email_unsubscribes SET id = 'cb000000-0000-4000-8000-00000000000b' WHERE owner_id = $1", {A});
  });
  ASSERT_EQ(c.import(A, zip).status, 200);
  EXPECT_EQ(c.one("SELECT id::text FROM email_unsubscribes WHERE owner_id = '" + A + "'"),
            "cb000000-0000-4000-8000-00000000000b");

  // Forged links: rows new to the account that name another account's landlord (B's), or rows
  // that are neither in the archive nor the account's.
  const std::string theirs = "d1000000-0000-4000-8000-000000000001";
  c.env.db()->WithOwner(B, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1, $2, 'Their landlord')", {theirs, B});
  });
  const std::string manifest = R"({"version":1,"owner_id":"old-owner","owner_email":"o@example.nz","owner_name":"O"})";
  // The first two ids are for rows that would be new to the account; the last belongs to no row
  // anywhere, in the archives or in the database.
  const std::string lc2 = "e1000000-0000-4000-8000-000000000001", stmt2 = "e3000000-0000-4000-8000-000000000003",
                    none = "e9000000-0000-4000-8000-000000000009";
  // A landlord the account may rightly add, used where the case is about a later link, so that the
  // landlord reference resolves and the refusal comes from the statement or transaction.
  const std::string contact = R"([{"id":")" + lc2 + R"(","name":"New landlord"}])";
  // Every archive here fails at one link or key, and a reference error names the table pointed at,
  // not the one holding the link. The photo case uses a property the account already has, and the
  // case with a foreign landlord's statement uses its own transaction, so those parts cannot be
  // the cause.
  struct Case {
    std::string name, archive, error;
  } cases[] = {
      {"a property whose landlord is another account's",
       zipOf(
           {{"data/properties.json",
             R"([{"id":"e2000000-0000-4000-8000-000000000002","address_line1":"5 Kauri Rd","city":"Nelson","landlord_contact_id":")" +
                 theirs + R"("}])"},
            {"manifest.json", manifest}}),
       "import failed: landlord_contacts: reference " + theirs + " is not in this account"},
      {"a landlord row of another account",
       zipOf({{"data/landlord_contacts.json", R"([{"id":")" + theirs + R"(","name":"Mine now"}])"},
              {"manifest.json", manifest}}),
       "import failed: landlord_contacts: id " + theirs + " belongs to another account"},
      {"a fee schedule of a landlord in neither",
       zipOf({{"data/fee_schedules.json",
               R"([{"id":"e4000000-0000-4000-8000-000000000004","landlord_contact_id":")" + none +
                   R"(","fee_type":"management","rate_type":"percent","rate":8,"effective_from":"2026-01-01"}])"},
              {"manifest.json", manifest}}),
       "import failed: landlord_contacts: reference " + none + " is not in this account"},
      {"a trust entry of a statement in neither",
       zipOf(
           {{"data/landlord_contacts.json", contact},
            {"data/trust_ledger_entries.json",
             R"([{"id":"e6000000-0000-4000-8000-000000000006","entry_type":"fee","amount_cents":100,"entry_date":"2026-02-28","landlord_contact_id":")" +
                 lc2 + R"(","statement_id":")" + none + R"("}])"},
            {"manifest.json", manifest}}),
       "import failed: owner_statements: reference " + none + " is not in this account"},
      {"a statement line of another account's landlord's statement",
       zipOf({{"data/owner_statements.json", R"([{"id":")" + stmt2 + R"(","landlord_contact_id":")" + theirs +
                                                 R"(","period_start":"2026-02-01","period_end":"2026-02-28"}])"},
              {"data/owner_statement_lines.json", R"([{"id":"e5000000-0000-4000-8000-000000000005","statement_id":")" +
                                                      stmt2 + R"(","line_type":"rent","transaction_id":")" + txn +
                                                      R"("}])"},
              {"manifest.json", manifest}}),
       "import failed: landlord_contacts: reference " + theirs + " is not in this account"},
      {"a property photo stored under another account",
       zipOf({{"data/property_photos.json", R"([{"id":"e7000000-0000-4000-8000-000000000007","property_id":")" + kProp +
                                                R"(","s3_key":"property-photos/)" + kProp + "/" + B + R"(/x.jpg"}])"},
              {"manifest.json", manifest}}),
       "import failed: property_photos: row 1: s3_key lies outside this account"},
      {"a statement line of a transaction in neither",
       zipOf({{"data/landlord_contacts.json", contact},
              {"data/owner_statements.json", R"([{"id":")" + stmt2 + R"(","landlord_contact_id":")" + lc2 +
                                                 R"(","period_start":"2026-03-01","period_end":"2026-03-31"}])"},
              {"data/owner_statement_lines.json", R"([{"id":"e5000000-0000-4000-8000-000000000005","statement_id":")" +
                                                      stmt2 + R"(","line_type":"rent","transaction_id":")" + none +
                                                      R"("}])"},
              {"manifest.json", manifest}}),
       "import failed: transactions: reference " + none + " is not in this account"},
  };
  for (const auto& k : cases) {
    Answer r = c.import(A, k.archive);
    EXPECT_EQ(r.status, 422) << k.name << ": " << r.body;
    EXPECT_EQ(r.j()["error"], k.error) << k.name;
    // The expected counts are 1, not 0, because the office imported above is still there; a new
    // landlord or statement left by a refused archive would make 2.
    EXPECT_EQ(c.count("landlord_contacts", A), "1") << k.name;
    EXPECT_EQ(c.count("properties", A), "1") << k.name;
    EXPECT_EQ(c.count("owner_statements", A), "1") << k.name;
  }
  // One archive tried to rename this landlord to "Mine now"; owner and name must both be as
  // before.
  EXPECT_EQ(c.one("SELECT owner_id::text || '|' || name FROM landlord_contacts WHERE id = '" + theirs + "'"),
            B + "|Their landlord");
}

// An instance has no import: the page goes back to the account, the POST answers 501.
template <class Env>
void instanceHasNoImport() {
  Cloud<Env> c;
  // Changes the edition on a Cloud already built, which works because the handler reads the
  // configuration through its pointer.
  c.cfg.AppEnv = "self-hosted";
  Answer page = c.call(UIImportFromSelfHostedPage, "GET", c.env.ownerA, "");
  EXPECT_EQ(page.status, 302);
  EXPECT_EQ(page.location, "/app/settings#data");
  // The archive is a sound one, so the 501 can only come from the edition. The temporary instance
  // lives until the call returns, and the archive is a copy of the bytes.
  Answer post = c.import(c.env.ownerA, Instance().archive());
  EXPECT_EQ(post.status, 501);
  EXPECT_EQ(post.j()["error"], "Import from self-hosted is only available in cloud mode");
  c.cfg.AppEnv = "test";
  Answer cloudPage = c.call(UIImportFromSelfHostedPage, "GET", c.env.ownerA, "");
  EXPECT_EQ(cloudPage.status, 200);
  EXPECT_NE(cloudPage.body.find("<title>Import from Self-Hosted - TallowBrook</title>"), std::string::npos);
  // The script tag must carry the nonce that call() put in the request's context, or a browser
  // enforcing a policy with that nonce would not run it.
  EXPECT_NE(cloudPage.body.find("<script nonce=\"n0nce\">"), std::string::npos);
}

}  // namespace migratecases
}  // namespace handler
