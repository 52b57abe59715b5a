// Large uploads to the cloud edition seen from outside: an instance's account archive of 100 MiB,
// sent as a browser sends the import form, is imported whole while the server's memory grows by a
// fraction of it (the body goes to a temporary file, and the archive is read from there); an upload
// cut off halfway leaves nothing in the server's temporary folder and no file open. The cloud on
// SQLite and on PostgreSQL, documents on object storage.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "auth/token.h"
#include "instance.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

using namespace tbtest;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const std::string kUploadSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kUploadOwner = "11111111-1111-4111-8111-111111111111";
const std::string kOldOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kUploadProperty = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kCSRF(64, 'c');
constexpr int kDocs = 20;
constexpr int kDocMiB = 5;

std::string uploadS3URL() {
  std::string url;
  if (const char* f = std::getenv("TB_TEST_S3_URL_FILE")) std::getline(std::ifstream(f), url);
  return url;
}

std::string uploadQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One value of a statement on the cloud's database.
std::string sqliteOne(const std::string& path, const std::string& stmt) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "<open failed>";
  sqlite3_busy_timeout(db, 10000);
  std::string out = "<none>";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, stmt.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    out = sqlite3_errmsg(db);
  } else if (int rc = sqlite3_step(st); rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
  } else if (rc != SQLITE_DONE) {
    out = sqlite3_errmsg(db);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}
std::string pgOne(const std::string& appURL, const std::string& stmt) {
  PGconn* c = PQconnectdb(pgtest::AsAdmin(appURL).c_str());
  PGresult* r = PQexec(c, stmt.c_str());
  std::string out = "<none>";
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) out = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return out;
}

long uploadStatusKB(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The process's descriptors open on files of dir (an unnamed body file shows as "dir/#123 (deleted)").
int openFilesIn(int pid, const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code lec;
    auto target = fs::read_symlink(e.path(), lec);
    if (!lec && target.string().rfind(dir + "/", 0) == 0) ++n;
  }
  return n;
}

size_t uploadCollect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

// The cloud node with a temporary folder of its own (TMPDIR), so no other test's files show there.
struct Cloud {
  bool pg;
  std::string dir = TempDir("tb-upload-cloud");
  std::string tmp = dir + "/tmp";
  std::string dbPath = dir + "/cloud.db";
  std::string pgURL;
  int port = 0;
  std::unique_ptr<Instance> in;

  explicit Cloud(bool onPostgres) : pg(onPostgres), pgURL(onPostgres ? pgtest::NewMigratedDatabase("upload") : "") {
    fs::create_directories(tmp);
    // Its database starts migrated: the test is about uploads to the running server.
    if (!pg) storetest::CopyMigratedDatabase(dbPath);
    // A port taken meanwhile by another process: start again on another.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port = FreePort();
      Options o;
      o.env = {{"APP_ENV", "test"},
               {"DATABASE_URL", pg ? pgURL : "sqlite:" + dbPath},
               {"SECRET_KEY", kUploadSecret},
               {"APP_DOMAIN", "tallowbrook.test"},
               {"PORT", std::to_string(port)},
               {"LISTEN_ADDRESS", "127.0.0.1"},
               {"TMPDIR", tmp},
               {"AWS_S3_BUCKET", "tallowbrook-test"},
               {"AWS_REGION", "ap-southeast-2"},
               {"AWS_ACCESS_KEY_ID", "S3RVER"},
               {"AWS_SECRET_ACCESS_KEY", "S3RVER"},
               {"AWS_ENDPOINT_URL", uploadS3URL()}};
      o.waitHealthy = false;
      in = std::make_unique<Instance>(o);
      in->Start();
      for (int i = 0; i < 1200 && in->Running() && !healthy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (healthy()) return;
      if (in->Output().find("already in use") == std::string::npos) break;
      in->Stop();
    }
    ADD_FAILURE() << "the cloud node did not start:\n" << in->Output();
  }
  ~Cloud() {
    if (in) in->Stop();
    in.reset();
    fs::remove_all(dir);
  }
  bool healthy() {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + "/healthz").c_str());
    std::string body;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, uploadCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 2L);
    long status = 0;
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    return status == 200;
  }
  std::string one(const std::string& stmt) const { return pg ? pgOne(pgURL, stmt) : sqliteOne(dbPath, stmt); }
  std::string headers(const std::string& contentType, std::uint64_t length) const {
    return "POST /app/account/import-self-hosted HTTP/1.1\r\nHost: tallowbrook.test:" + std::to_string(port) +
           "\r\nCookie: tb_session=" + auth::SignToken(kUploadOwner, kUploadSecret) + "; tb_csrf=" + kCSRF +
           "\r\nX-CSRF-Token: " + kCSRF + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }
};

// The multipart body, read from disk as it is sent: the part's head, the archive, the closing line.
struct Upload {
  std::string head, tail;
  std::ifstream file;
  std::uint64_t fileSize = 0, sent = 0;
  static size_t read(char* buf, size_t size, size_t n, void* u) {
    auto* up = static_cast<Upload*>(u);
    const size_t want = size * n;
    const std::uint64_t fileEnd = up->head.size() + up->fileSize, end = fileEnd + up->tail.size();
    size_t out = 0;
    while (out < want && up->sent < end) {
      size_t k = 0;
      if (up->sent < up->head.size()) {
        k = size_t(std::min<std::uint64_t>(want - out, up->head.size() - up->sent));
        std::memcpy(buf + out, up->head.data() + up->sent, k);
      } else if (up->sent < fileEnd) {
        up->file.read(buf + out, std::streamsize(std::min<std::uint64_t>(want - out, fileEnd - up->sent)));
        k = size_t(up->file.gcount());
        if (k == 0) break;
      } else {
        k = size_t(std::min<std::uint64_t>(want - out, end - up->sent));
        std::memcpy(buf + out, up->tail.data() + (up->sent - fileEnd), k);
      }
      out += k;
      up->sent += k;
    }
    return out;
  }
};

// An instance's account archive: one property, kDocs incompressible documents of kDocMiB MiB stored
// as they are, and the manifest with every document's digest and size.
void writeArchive(const std::string& path) {
  const std::string script = R"PY(
import hashlib, json, os, random, sys, zipfile
path, old, prop, docs, mib = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(7)
hashes = {}
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
    z.writestr("data/properties.json", json.dumps([{"id": prop, "owner_id": old, "address_line1": "4 Kauri Rd", "city": "Napier"}]))
    for i in range(docs):
        key = "%s/docs/doc-%02d/scan.bin" % (old, i)
        data = rng.randbytes(mib << 20)
        hashes[key] = {"sha256": hashlib.sha256(data).hexdigest(), "size": len(data)}
        z.writestr("docs/" + key, data)
    z.writestr("manifest.json", json.dumps({"version": 1, "owner_id": old, "owner_email": "jo@ex.com", "owner_name": "Jo", "doc_hashes": hashes}))
)PY";
  const std::string py = path + ".py";
  WriteFile(py, script);
  const std::string cmd = "/usr/bin/python3 " + uploadQuote(py) + " " + uploadQuote(path) + " " + kOldOwner + " " +
                          kUploadProperty + " " + std::to_string(kDocs) + " " + std::to_string(kDocMiB);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

std::string entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  std::string out;
  for (const auto& n : names) out += n + " ";
  return out;
}

int dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

class LargeUpload : public ::testing::TestWithParam<bool> {};

TEST_P(LargeUpload, ArchiveImportedFromDiskAndACutOffUploadLeavesNothing) {
  ASSERT_FALSE(uploadS3URL().empty()) << "no S3 test server (run through ctest)";
  Cloud cloud(GetParam());
  ASSERT_TRUE(cloud.healthy());
  ASSERT_EQ(cloud.one("INSERT INTO owners (id, email, full_name) VALUES ('" + kUploadOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  const std::string work = TempDir("tb-upload-test");
  const std::string zip = work + "/export.zip";
  writeArchive(zip);
  const int pid = cloud.in->Pid();
  // What the server keeps in its folder from the start (its fonts' cache): nothing is added to it.
  const std::string atStart = entries(cloud.tmp);

  // The peak is measured from here: the kernel's high-water mark is reset to the present size
  // (where it cannot be, the present size is the base and the start-up's peak is compared).
  std::ofstream(("/proc/" + std::to_string(pid) + "/clear_refs").c_str()) << "5";
  const long before = uploadStatusKB(pid, "VmRSS");
  ASSERT_GT(before, 0);

  Upload up;
  const std::string boundary = "----tbUploadBoundary7MA4YWxkTrZu0gW";
  up.head = "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"archive\"; filename=\"export.zip\"\r\n"
            "Content-Type: application/zip\r\n\r\n";
  up.tail = "\r\n--" + boundary + "--\r\n";
  up.file.open(zip, std::ios::binary);
  up.fileSize = fs::file_size(zip);
  std::string answer;
  long status = 0;
  {
    CURL* c = curl_easy_init();
    curl_slist* h = nullptr;
    h = curl_slist_append(
        h, ("Cookie: tb_session=" + auth::SignToken(kUploadOwner, kUploadSecret) + "; tb_csrf=" + kCSRF).c_str());
    h = curl_slist_append(h, ("X-CSRF-Token: " + kCSRF).c_str());
    h = curl_slist_append(h, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
    h = curl_slist_append(h, "Expect:");
    curl_easy_setopt(
        c, CURLOPT_URL,
        ("http://tallowbrook.test:" + std::to_string(cloud.port) + "/app/account/import-self-hosted").c_str());
    curl_slist* resolve =
        curl_slist_append(nullptr, ("tallowbrook.test:" + std::to_string(cloud.port) + ":127.0.0.1").c_str());
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, Upload::read);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(up.head.size() + up.fileSize + up.tail.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, uploadCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 600L);
    CURLcode rc = curl_easy_perform(c);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(h);
    curl_slist_free_all(resolve);
    curl_easy_cleanup(c);
  }
  const long peak = uploadStatusKB(pid, "VmHWM");
  ASSERT_EQ(status, 200) << answer.substr(0, 400) << "\n" << cloud.in->Output().substr(0, 4000);
  json j = json::parse(answer, nullptr, false);
  EXPECT_EQ(j["tables_imported"], 1) << answer;
  EXPECT_EQ(j["rows_imported"]["properties"], 1) << answer;
  EXPECT_EQ(j["docs_uploaded"], kDocs) << answer;
  EXPECT_EQ(j["docs_verified"], kDocs) << answer;
  EXPECT_EQ(j["doc_integrity_ok"], true) << answer;
  EXPECT_EQ(cloud.one("SELECT owner_id || '|' || address_line1 FROM properties WHERE id = '" + kUploadProperty + "'"),
            kUploadOwner + "|4 Kauri Rd");
  // A body held in memory needs the archive once for the body and once more for the form's file
  // (200 MiB here); from disk the growth is what one document and the libraries' buffers take.
  std::printf("upload of %llu MiB: server RSS %ld kB before, peak %ld kB\n", (unsigned long long)(up.fileSize >> 20),
              before, peak);
  EXPECT_LT(peak - before, 64 * 1024) << "peak " << peak << " kB against " << before << " kB before, for a "
                                      << (up.fileSize >> 20) << " MiB upload";
  // The answer is written before the server lets go of the request that held the body's file: the
  // file is closed a moment after the client has read the answer.
  int open = -1;
  for (int i = 0; i < 400 && (open = openFilesIn(pid, cloud.tmp)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(open, 0);
  EXPECT_EQ(entries(cloud.tmp), atStart);

  // Cut off halfway: while it arrives the body is a file of the server's folder; once the client
  // is gone, that file is closed and nothing is left.
  int fd = dial(cloud.port);
  ASSERT_GE(fd, 0);
  const std::string head = cloud.headers("multipart/form-data; boundary=" + boundary, 50u << 20);
  std::string part = head + up.head + std::string(8u << 20, 'z');
  size_t off = 0;
  while (off < part.size()) {
    ssize_t n = send(fd, part.data() + off, part.size() - off, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    off += size_t(n);
  }
  int during = 0;
  for (int i = 0; i < 200 && (during = openFilesIn(pid, cloud.tmp)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(during, 1) << "the upload in progress is not a file of the server's temporary folder";
  close(fd);
  int after = -1;
  for (int i = 0; i < 200 && (after = openFilesIn(pid, cloud.tmp)) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(after, 0);
  EXPECT_EQ(entries(cloud.tmp), atStart);
  EXPECT_TRUE(cloud.healthy());
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Databases, LargeUpload, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "SQLite"; });
