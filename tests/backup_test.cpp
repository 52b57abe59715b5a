// The encrypted backup from outside: the pass phrase rule, the six-line file that an independent
// opener (Python's scrypt and AES-GCM) turns into a ZIP that `unzip -t` accepts, the archive's
// entries, the database copy equal to the live data, a restore by the README's one command into an
// empty data directory that starts with the same rows and document bytes, and the server's memory
// while it backs up a large documents folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "auth/token.h"
#include "instance.h"

using namespace tbtest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const std::string kBackupOwner = "0f6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c31";
const std::string kPass = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // "€€€€": 4 characters, 12 bytes

// Runs a shell command; its exit status and what it wrote (standard output and error).
std::pair<int, std::string> run(const std::string& cmd) {
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The independent opener of backup files, in the source tree.
std::string opener() {
  const char* src = std::getenv("TB_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/backup_open.py";
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Every row of a query, its columns joined by '|', rows by '\n'.
std::string dump(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out += "\n";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

void backupExec(const std::string& dbPath, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dbPath.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

std::string setCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

// A signed-in landlord on an instance whose secret is its own secret.key.
struct Landlord {
  Instance& in;
  std::string csrf, secret;
  explicit Landlord(Instance& i) : in(i) {
    secret = ReadFile(in.DataDir() + "/secret.key");
    csrf = setCookie(in.Get("/login"), "tb_csrf");
  }
  std::string cookie() const { return "tb_session=" + auth::SignToken(kBackupOwner, secret) + "; tb_csrf=" + csrf; }
  HttpResult api(const std::string& method, const std::string& path, const std::string& body = "") {
    return in.Request(method, path,
                      {{"Cookie", cookie()}, {"Content-Type", "application/json"}, {"X-CSRF-Token", csrf}}, body);
  }
  HttpResult backup(const std::string& passphrase) {
    std::string form = "_csrf=" + csrf + "&passphrase=";
    for (unsigned char c : passphrase) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      form += hex;
    }
    return in.Request("POST", "/app/settings/sh-backup",
                      {{"Cookie", cookie()}, {"Content-Type", "application/x-www-form-urlencoded"}}, form, "", 180);
  }
  HttpResult upload(const std::string& name, const std::string& data) {
    const std::string b = "bOuNdArYbAcKuP";
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + csrf + "\r\n--" + b +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                       "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    return in.Request("POST", "/app/documents",
                      {{"Cookie", cookie()}, {"Content-Type", "multipart/form-data; boundary=" + b}}, body);
  }
  // Each document's file name and the bytes its download link serves, by file name.
  std::map<std::string, std::string> documents() {
    std::map<std::string, std::string> out;
    auto list = api("GET", "/documents");
    EXPECT_EQ(list.status, 200) << list.body;
    for (auto& d : json::parse(list.body)) {
      std::string url = d["download_url"];
      auto got = in.Get(url.substr(in.BaseURL().size()));
      EXPECT_EQ(got.status, 200) << url;
      out[d["filename"]] = got.body;
    }
    return out;
  }
};

const char* kLiveData =
    "SELECT 'p', id, address_line1, city FROM properties UNION ALL "
    "SELECT 't', id, full_name, COALESCE(email, '') FROM tenants UNION ALL "
    "SELECT 'c', id, property_id, start_date FROM tenancies UNION ALL "
    "SELECT 'd', id, filename, s3_key FROM documents ORDER BY 1, 2";

// The distinct DOS date and time fields of a ZIP's entries, as Python decodes them (all zero fields
// read as 1980, month 0, day 0).
std::string dosTimes(const std::string& zip) {
  return run("/usr/bin/python3 -c 'import sys, zipfile; print(*sorted({i.date_time for i in "
             "zipfile.ZipFile(sys.argv[1]).infolist()}), sep=\"\\n\")' " +
             quote(zip))
      .second;
}

long rssKB(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

}  // namespace

TEST(Backup, FileOpensElsewhereAndRestoresIntoAnEmptyDataDirectory) {
  Instance in;
  in.Start();
  const std::string dbPath = in.DataDir() + "/tallowbrook.db";
  backupExec(dbPath, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kBackupOwner +
                         "', 'owner@example.com', 'Owner', 'NZ')");
  Landlord ll(in);
  ASSERT_EQ(ll.csrf.size(), 64u);

  // Data made through the application: two properties, a tenant, a tenancy, two documents.
  auto p1 = ll.api("POST", "/properties", R"({"address_line1":"1 Main St","city":"Napier","postcode":"4110"})");
  ASSERT_EQ(p1.status, 201) << p1.body;
  ASSERT_EQ(
      ll.api("POST", "/properties", R"({"address_line1":"2 Side Rd","city":"Hastings","postcode":"4120"})").status,
      201);
  auto tenant = ll.api("POST", "/tenants", R"({"full_name":"Ann Lee","email":"ann@example.com"})");
  ASSERT_EQ(tenant.status, 201) << tenant.body;
  auto tenancy = ll.api("POST", "/tenancies",
                        R"({"property_id":")" + json::parse(p1.body)["id"].get<std::string>() + R"(","tenant_id":")" +
                            json::parse(tenant.body)["id"].get<std::string>() + R"(","start_date":"2026-01-05"})");
  ASSERT_EQ(tenancy.status, 201) << tenancy.body;
  std::string pdf = "%PDF-1.4\n" + std::string(5000, 'x');
  ASSERT_EQ(ll.upload("lease.pdf", pdf).status, 303);
  ASSERT_EQ(ll.upload("keys.txt", "Gate code 1234\nM\xC4\x81ori text\n").status, 303);
  const auto docsBefore = ll.documents();
  ASSERT_EQ(docsBefore.size(), 2u);

  // The pass phrase rule counts bytes: 11 ASCII bytes are refused, 4 characters of 3 bytes taken.
  auto weak = ll.backup("abcdefghijk");
  EXPECT_EQ(weak.status, 303);
  EXPECT_EQ(weak.Header("Location"), "/app/settings?flash=ERR:flash.shbackup_weak_passphrase#data");
  auto got = ll.backup(kPass);
  ASSERT_EQ(got.status, 200) << got.body.substr(0, 200);
  EXPECT_EQ(got.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(got.Header("X-Content-Type-Options"), "nosniff");
  const std::string disp = got.Header("Content-Disposition");
  EXPECT_TRUE(disp.starts_with("attachment; filename=\"tallowbrook-backup-20") && disp.ends_with(".tbbak\"") &&
              disp.size() == std::string("attachment; filename=\"tallowbrook-backup-YYYY-MM-DD.tbbak\"").size())
      << disp;

  // Six lines, each ended by LF, no CR.
  EXPECT_EQ(got.body.find('\r'), std::string::npos);
  ASSERT_EQ(got.body.back(), '\n');
  auto ls = lines(got.body);
  ASSERT_EQ(ls.size(), 6u);
  EXPECT_EQ(ls[0], "TALLOWBROOK-BACKUP v1");
  EXPECT_EQ(ls[1], "scrypt N=32768 r=8 p=1 keylen=32");
  EXPECT_EQ(ls[2].substr(0, 5), "salt=");
  EXPECT_EQ(ls[2].size(), 5u + 24u);
  EXPECT_EQ(ls[3], "cipher=aes-256-gcm");
  EXPECT_EQ(ls[4], "---");

  // An independent opener yields the archive; the file is 165 bytes longer than twice it.
  const std::string work = TempDir("tb-bk-test-");
  const std::string file = work + "/b.tbbak", zip = work + "/b.zip";
  WriteFile(file, got.body);
  const std::string openCmd = "/usr/bin/python3 " + quote(opener()) + " ";
  auto wrong = run(openCmd + quote(file) + " " + quote("not the passphrase") + " " + quote(zip));
  EXPECT_EQ(wrong.first, 1) << wrong.second;
  auto opened = run(openCmd + quote(file) + " " + quote(kPass) + " " + quote(zip));
  ASSERT_EQ(opened.first, 0) << opened.second;
  const std::string archive = ReadFile(zip);
  EXPECT_EQ(got.body.size(), 2 * archive.size() + 165);
  auto test = run("unzip -t " + quote(zip));
  EXPECT_EQ(test.first, 0) << test.second;
  auto names = lines(run("unzip -Z1 " + quote(zip)).second);
  ASSERT_GE(names.size(), 6u) << run("unzip -Z1 " + quote(zip)).second;
  EXPECT_EQ(names[0], "tallowbrook.db");
  EXPECT_TRUE(names[1].starts_with("documents/") && names[2].starts_with("documents/") && names[1] < names[2]);
  EXPECT_EQ(names[3], "keys/secret.key");
  EXPECT_EQ(names[4], "keys/machine.key");
  if (fs::exists(in.DataDir() + "/signing.key")) {
    EXPECT_EQ(names[5], "keys/signing.key");
  }
  EXPECT_EQ(names.back(), "BACKUP-INFO.txt");
  EXPECT_EQ(names.size(), fs::exists(in.DataDir() + "/signing.key") ? 7u : 6u);
  auto info = lines(run("unzip -p " + quote(zip) + " BACKUP-INFO.txt").second);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0], "TallowBrook self-hosted backup");
  EXPECT_TRUE(info[1].starts_with("Created: 20") && info[1].ends_with("Z") && info[1].size() == 29) << info[1];
  EXPECT_EQ(info[2], "Skipped (unreadable) documents: 0");
  // No modification times: the DOS date and time fields are zero in every entry.
  EXPECT_EQ(dosTimes(zip), "(1980, 0, 0, 0, 0, 0)\n");
  ASSERT_EQ(run("cd " + quote(work) + " && unzip -q " + quote(zip) + " tallowbrook.db").first, 0);
  EXPECT_EQ(dump(work + "/tallowbrook.db", kLiveData), dump(dbPath, kLiveData));
  EXPECT_NE(dump(dbPath, kLiveData).find("p|"), std::string::npos);

  // Two backups of the same data differ in the salt and the sealed text.
  auto again = lines(ll.backup(kPass).body);
  ASSERT_EQ(again.size(), 6u);
  EXPECT_NE(again[2], ls[2]);
  EXPECT_NE(again[5], ls[5]);

  // Restore by the README's command: a wrong pass phrase writes nothing, a data directory that is
  // not empty is refused, the right one unpacks everything.
  const std::string restored = work + "/restored";
  const std::string restore = BinaryPath() + " restore-backup " + quote(file) + " " + quote(restored);
  auto bad = run("TALLOWBROOK_BACKUP_PASSPHRASE=" + quote("wrong passphrase!") + " " + restore);
  EXPECT_EQ(bad.first, 1);
  EXPECT_NE(bad.second.find("restore: wrong passphrase or damaged backup file"), std::string::npos) << bad.second;
  EXPECT_FALSE(fs::exists(restored));
  auto busy = run("printf '%s\\n' " + quote(kPass) + " | " + BinaryPath() + " restore-backup " + quote(file) + " " +
                  quote(in.DataDir()));
  EXPECT_EQ(busy.first, 1);
  EXPECT_NE(busy.second.find("is not empty"), std::string::npos) << busy.second;
  auto ok = run("printf '%s\\n' " + quote(kPass) + " | " + restore);
  ASSERT_EQ(ok.first, 0) << ok.second;
  EXPECT_EQ(ReadFile(restored + "/secret.key"), ll.secret);
  EXPECT_EQ(ReadFile(restored + "/machine.key"), ReadFile(in.DataDir() + "/machine.key"));
  EXPECT_EQ(fs::status(restored + "/tallowbrook.db").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  in.Stop();

  Options o;
  o.dataDir = restored;
  Instance back(o);
  back.Start();
  Landlord again2(back);
  auto props = again2.api("GET", "/properties");
  ASSERT_EQ(props.status, 200) << props.body;
  EXPECT_EQ(json::parse(props.body).size(), 2u);
  EXPECT_EQ(again2.documents(), docsBefore);
  EXPECT_EQ(dump(restored + "/tallowbrook.db", kLiveData), dump(dbPath, kLiveData));
  back.Stop();
  fs::remove_all(work);
}

TEST(Backup, UnreadableDocumentsAreListedAndLargeFoldersStayOutOfMemory) {
  // The server gets a temporary folder of its own, so other tests' backups running at the same
  // time do not show up in the check for leftovers below.
  const std::string serverTmp = TempDir("tb-bk-tmp-");
  Options o;
  o.env["TMPDIR"] = serverTmp;
  Instance in(o);
  in.Start();
  backupExec(in.DataDir() + "/tallowbrook.db", "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" +
                                                   kBackupOwner + "', 'owner@example.com', 'Owner', 'NZ')");
  Landlord ll(in);
  const fs::path docs = fs::path(in.DataDir()) / "documents" / "bulk";
  fs::create_directories(docs);
  const std::string work = TempDir("tb-bk-test-");

  // An entry that cannot be read (a dangling link) is counted and named; the backup succeeds.
  fs::create_symlink("/nonexistent/target", docs / "gone.pdf");
  WriteFile((docs / "kept.txt").string(), "kept");
  auto small = ll.backup("twelve bytes");
  ASSERT_EQ(small.status, 200) << small.body.substr(0, 200);
  WriteFile(work + "/s.tbbak", small.body);
  auto opened = run("/usr/bin/python3 " + quote(opener()) + " " + quote(work + "/s.tbbak") + " 'twelve bytes' " +
                    quote(work + "/s.zip"));
  ASSERT_EQ(opened.first, 0) << opened.second;
  auto info = lines(run("unzip -p " + quote(work + "/s.zip") + " BACKUP-INFO.txt").second);
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[2], "Skipped (unreadable) documents: 1");
  EXPECT_EQ(info[3], "bulk/gone.pdf");
  auto names = lines(run("unzip -Z1 " + quote(work + "/s.zip")).second);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[1], "documents/bulk/kept.txt");

  // 80 MiB of incompressible documents (a backup held in memory would need 240 MB: the archive and
  // its hex text): the server's memory grows by less than 100 MB.
  std::mt19937_64 rng(7);
  std::string chunk(1 << 20, '\0');
  for (int f = 0; f < 2; ++f) {
    std::ofstream out(docs / ("f" + std::to_string(f) + ".bin"), std::ios::binary);
    for (int m = 0; m < 40; ++m) {
      for (size_t i = 0; i < chunk.size(); i += 8) {
        uint64_t v = rng();
        std::memcpy(chunk.data() + i, &v, 8);
      }
      out.write(chunk.data(), std::streamsize(chunk.size()));
    }
  }
  const long before = rssKB(in.Pid(), "VmRSS");
  ASSERT_GT(before, 0);
  auto got = ll.backup("twelve bytes");
  ASSERT_EQ(got.status, 200) << got.error << got.body.substr(0, 200);
  const long peak = rssKB(in.Pid(), "VmHWM");
  EXPECT_LT(peak - before, 100 * 1024) << "peak " << peak << " kB against " << before << " kB before";
  // No temporary folder of the backup is left behind.
  for (const auto& e : fs::directory_iterator(serverTmp))
    EXPECT_FALSE(e.path().filename().string().starts_with("tb-backup-")) << e.path();

  WriteFile(work + "/b.tbbak", got.body);
  got.body.clear();
  got.body.shrink_to_fit();
  auto ok = run("TALLOWBROOK_BACKUP_PASSPHRASE='twelve bytes' " + BinaryPath() + " restore-backup " +
                quote(work + "/b.tbbak") + " " + quote(work + "/r"));
  ASSERT_EQ(ok.first, 0) << ok.second;
  EXPECT_EQ(fs::file_size(work + "/r/documents/bulk/f1.bin"), 40u << 20);
  EXPECT_EQ(ReadFile(work + "/r/documents/bulk/f0.bin"), ReadFile((docs / "f0.bin").string()));
  EXPECT_EQ(ReadFile(work + "/r/documents/bulk/kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(work + "/r/documents/bulk/gone.pdf"));
  in.Stop();
  fs::remove_all(work);
  fs::remove_all(serverTmp);
}

TEST(ZipExport, RowsDocumentsAndManifest) {
  Instance in;
  in.Start();
  const std::string dbPath = in.DataDir() + "/tallowbrook.db";
  backupExec(dbPath, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kBackupOwner +
                         "', 'owner@example.com', 'Owner & Co', 'NZ')");
  Landlord ll(in);
  auto p1 = ll.api("POST", "/properties", R"({"address_line1":"1 <Main> St","city":"Napier","postcode":"4110"})");
  ASSERT_EQ(p1.status, 201) << p1.body;
  const std::string work = TempDir("tb-zip-test-");
  auto fetch = [&](const std::string& name) {
    auto got = in.Request("GET", "/app/account/export-cloud", {{"Cookie", ll.cookie()}});
    EXPECT_EQ(got.status, 200) << got.body.substr(0, 200);
    EXPECT_EQ(got.Header("Content-Type"), "application/zip");
    EXPECT_TRUE(got.Header("Content-Disposition").starts_with("attachment; filename=\"tallowbrook-export-20"));
    WriteFile(work + "/" + name, got.body);
    EXPECT_EQ(run("unzip -t " + quote(work + "/" + name)).first, 0);
    return work + "/" + name;
  };

  // Properties only: the table file and the manifest, no times, no document members.
  const std::string a = fetch("a.zip");
  EXPECT_EQ(run("unzip -Z1 " + quote(a)).second, "data/properties.json\nmanifest.json\n");
  EXPECT_EQ(dosTimes(a), "(1980, 0, 0, 0, 0, 0)\n");
  json props = json::parse(run("unzip -p " + quote(a) + " data/properties.json").second);
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0]["address_line1"], "1 <Main> St");
  EXPECT_TRUE(props[0].contains("archived_at") && props[0]["archived_at"].is_null());
  const std::string raw = run("unzip -p " + quote(a) + " data/properties.json").second;
  EXPECT_NE(raw.find("1 \\u003cMain\\u003e St"), std::string::npos);
  EXPECT_LT(raw.find("\"address_line1\""), raw.find("\"city\""));
  json m = json::parse(run("unzip -p " + quote(a) + " manifest.json").second);
  EXPECT_EQ(m["version"], 1);
  EXPECT_EQ(m["owner_id"], kBackupOwner);
  EXPECT_EQ(m["owner_name"], "Owner & Co");
  EXPECT_EQ(m["doc_count"], 0);
  EXPECT_EQ(m["doc_expected"], 0);
  EXPECT_FALSE(m.contains("doc_missing"));
  EXPECT_FALSE(m.contains("doc_hashes"));

  // Documents: each one read is in the archive with its digest; one whose file is gone is missing.
  ASSERT_EQ(ll.upload("lease.pdf", "%PDF-1.4\nlease").status, 303);
  ASSERT_EQ(ll.upload("gone.pdf", "%PDF-1.4\ngone").status, 303);
  std::string goneKey = dump(dbPath, "SELECT s3_key FROM documents WHERE filename = 'gone.pdf'");
  goneKey.pop_back();
  std::string keptKey = dump(dbPath, "SELECT s3_key FROM documents WHERE filename = 'lease.pdf'");
  keptKey.pop_back();
  for (const auto& e : fs::recursive_directory_iterator(in.DataDir() + "/documents"))
    if (e.is_regular_file() && e.path().string().ends_with("gone.pdf")) fs::remove(e.path());
  const std::string b = fetch("b.zip");
  json m2 = json::parse(run("unzip -p " + quote(b) + " manifest.json").second);
  EXPECT_EQ(m2["doc_expected"], 2);
  EXPECT_EQ(m2["doc_count"], 1);
  EXPECT_EQ(m2["doc_missing"], json::array({goneKey}));
  const std::string bytes = run("unzip -p " + quote(b) + " " + quote("docs/" + keptKey)).second;
  EXPECT_EQ(bytes, "%PDF-1.4\nlease");
  EXPECT_EQ(m2["doc_hashes"][keptKey]["size"], bytes.size());
  EXPECT_EQ(m2["doc_hashes"][keptKey]["sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(run("printf '%s' " + quote(bytes) + " | sha256sum").second.substr(0, 64),
            m2["doc_hashes"][keptKey]["sha256"].get<std::string>());
  in.Stop();
  fs::remove_all(work);
}
