// The document library from outside: the JSON API and its local upload link, the upload form,
// downloads that are never served as a page, and what eight enormous photos at once cost the
// process in memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "auth/token.h"
#include "documents/testimages.h"
#include "instance.h"

using namespace tbtest;
using nlohmann::json;

namespace {

const std::string kDocumentsSecret = "5a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kOwnerA = "0d6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kOwnerB = "0e6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c12";

void documentsExec(const Instance& in, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

std::string documentsSetCookie(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

// The rows of a query's first column, as text.
std::vector<std::string> column(const std::string& dataDir, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open((dataDir + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::vector<std::string> out;
  while (sqlite3_step(st) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Regular files under a folder, at any depth.
int filesUnder(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) ++n;
  return n;
}

// Resident and peak resident memory of a process, in kB.
long statusKB(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

struct DocumentsSite {
  Instance in;
  std::string csrf;
  explicit DocumentsSite(Options o) : in(std::move(o)) {}
  static Options options() {
    Options o;
    o.migrated = true;
    o.env["TALLOWBROOK_SECRET_KEY"] = kDocumentsSecret;
    return o;
  }
  void start() {
    in.Start();
    documentsExec(in, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kOwnerA +
                          "', 'a@example.com', 'A', 'NZ'), ('" + kOwnerB + "', 'b@example.com', 'B', 'NZ')");
    csrf = documentsSetCookie(in.Get("/login"), "tb_csrf");
    ASSERT_EQ(csrf.size(), 64u);
  }
  std::string cookie(const std::string& owner) {
    return "tb_session=" + auth::SignToken(owner, kDocumentsSecret) + "; tb_csrf=" + csrf;
  }
  HttpResult api(const std::string& owner, const std::string& method, const std::string& path,
                 const std::string& body = "") {
    return in.Request(method, path,
                      {{"Cookie", cookie(owner)}, {"Content-Type", "application/json"}, {"X-CSRF-Token", csrf}}, body);
  }
  HttpResult upload(const std::string& owner, const std::string& name, const std::string& data) {
    return upload(in, owner, name, data);
  }
  // The same post to another process on this site's data folder.
  HttpResult upload(Instance& to, const std::string& owner, const std::string& name, const std::string& data) {
    const std::string b = "bOuNdArYdOcS";
    std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + csrf + "\r\n--" + b +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                       "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--" + b + "--\r\n";
    return to.Request("POST", "/app/documents",
                      {{"Cookie", cookie(owner)}, {"Content-Type", "multipart/form-data; boundary=" + b}}, body);
  }
  // A link of the local store, made absolute links to this site: its path and query.
  std::string local(const std::string& url) { return url.substr(in.BaseURL().size()); }
};

}  // namespace

TEST(DocumentRoutes, JSONAPIUploadLinkConfirmListDownloadDelete) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  auto none = s.in.Get("/documents");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.body, "{\"error\":\"unauthorized\"}\n");

  auto made = s.api(kOwnerA, "POST", "/documents",
                    R"({"filename":"a.pdf","content_type":"application/pdf","size_bytes":1000})");
  ASSERT_EQ(made.status, 201) << made.body;
  json m = json::parse(made.body);
  std::string id = m["document_id"];
  std::string url = m["upload_url"];
  std::string prefix = s.in.BaseURL() + "/internal/upload?key=" + kOwnerA + "%2Fdocs%2F" + id +
                       "%2Fa.pdf&content_type=application%2Fpdf&sig=";
  ASSERT_EQ(url.substr(0, prefix.size()), prefix) << url;

  std::string bytes = "%PDF-1.4\n" + std::string(991, 'q');
  auto put = s.in.Request("PUT", s.local(url), {{"Content-Type", "application/pdf"}}, bytes);
  EXPECT_EQ(put.status, 200) << put.body;
  auto confirmed = s.api(kOwnerA, "POST", "/documents/" + id + "/confirm", R"({"size_bytes":1})");
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(json::parse(confirmed.body)["size_bytes"], 1000);
  EXPECT_EQ(json::parse(confirmed.body)["sha256"].get<std::string>().size(), 64u);

  EXPECT_EQ(s.api(kOwnerB, "GET", "/documents").body, "[]\n");
  EXPECT_EQ(s.api(kOwnerB, "DELETE", "/documents/" + id).status, 404);
  json list = json::parse(s.api(kOwnerA, "GET", "/documents").body);
  ASSERT_EQ(list.size(), 1u);
  auto got = s.in.Get(s.local(list[0]["download_url"]));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, bytes);
  EXPECT_EQ(got.Header("Content-Type"), "application/pdf");
  EXPECT_EQ(got.Header("Content-Disposition"), "attachment; filename=\"a.pdf\"");

  EXPECT_EQ(s.api(kOwnerA, "DELETE", "/documents/" + id).status, 204);
  EXPECT_EQ(s.in.Get(s.local(list[0]["download_url"])).status, 404);
}

TEST(DocumentRoutes, UploadedTextIsNeverServedAsAPage) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  auto up = s.upload(kOwnerA, "notes.txt", "remember: <script>alert(1)</script>");
  ASSERT_EQ(up.status, 303) << up.body;
  EXPECT_EQ(up.Header("Location"), "/app/documents?flash=flash.doc_uploaded");
  json list = json::parse(s.api(kOwnerA, "GET", "/documents").body);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["content_type"], "text/plain; charset=utf-8");
  auto got = s.in.Get(s.local(list[0]["download_url"]));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(got.Header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(got.Header("Content-Disposition"), "attachment; filename=\"notes.txt\"");
  EXPECT_EQ(got.Header("Content-Security-Policy"), "sandbox");

  // The library page lists it for its owner only; the upload form is there.
  auto page = s.in.Request("GET", "/app/documents", {{"Cookie", s.cookie(kOwnerA)}});
  EXPECT_NE(page.body.find("notes.txt"), std::string::npos);
  EXPECT_EQ(s.in.Request("GET", "/app/documents", {{"Cookie", s.cookie(kOwnerB)}}).body.find("notes.txt"),
            std::string::npos);
  EXPECT_EQ(s.in.Request("GET", "/app/documents/upload", {{"Cookie", s.cookie(kOwnerA)}}).status, 200);

  // A file of the full 10 MiB fits the form's body cap.
  auto full = s.upload(kOwnerA, "full.pdf", "%PDF-1.4\n" + std::string(10'485'760 - 9, 'x'));
  EXPECT_EQ(full.status, 303) << full.body.substr(0, 300);
}

// A document larger than many pieces of an answer, uploaded through the form: its local download
// link (and its certified copy, no one having signed it) sends it byte for byte with its length,
// as the file is read, not in chunks.
TEST(DocumentRoutes, ALargeDocumentDownloadsWholeWithItsLength) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  std::string pdf = "%PDF-1.4\n";
  for (int i = 0; pdf.size() < (3u << 20); ++i) pdf += std::to_string(i * 7919) + (i % 16 == 15 ? "\n" : " ");
  ASSERT_EQ(s.upload(kOwnerA, "Harbour-lease.pdf", pdf).status, 303);
  json list = json::parse(s.api(kOwnerA, "GET", "/documents").body);
  ASSERT_EQ(list.size(), 1u);
  const std::string id = list[0]["id"];
  for (const std::string& path : {s.local(list[0]["download_url"]), "/app/documents/" + id + "/download-certified"}) {
    auto got = s.in.Request("GET", path, {{"Cookie", s.cookie(kOwnerA)}}, "", "", 60);
    EXPECT_EQ(got.status, 200) << path;
    EXPECT_TRUE(got.body == pdf) << path << ": " << got.body.size() << " bytes of " << pdf.size();
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(pdf.size())) << path;
    EXPECT_EQ(got.Header("Transfer-Encoding"), "") << path;
    EXPECT_EQ(got.Header("Content-Type"), "application/pdf") << path;
  }
}

// A document whose stored file has gone: its certified copy is not found, as its plain download is,
// never a server fault; the log names the document, not the owner's file name.
TEST(DocumentRoutes, CertifiedCopyOfAMissingFileIsNotFound) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  ASSERT_EQ(s.upload(kOwnerA, "Harbour-lease.pdf", "%PDF-1.4\nlease of 8 Totara Lane\n").status, 303);
  json list = json::parse(s.api(kOwnerA, "GET", "/documents").body);
  ASSERT_EQ(list.size(), 1u);
  const std::string id = list[0]["id"];
  const std::string certified = "/app/documents/" + id + "/download-certified";
  auto get = [&](const std::string& path) { return s.in.Request("GET", path, {{"Cookie", s.cookie(kOwnerA)}}); };
  ASSERT_EQ(get(certified).status, 200) << "stored: the copy is served";

  const auto keys = column(s.in.DataDir(), "SELECT s3_key FROM documents WHERE id = '" + id + "'");
  ASSERT_EQ(keys.size(), 1u);
  ASSERT_TRUE(std::filesystem::remove(s.in.DataDir() + "/documents/" + keys[0]));
  struct Case {
    const char* what;
    std::string path;
  };
  for (const Case& c : {Case{"plain download", s.local(list[0]["download_url"])}, Case{"certified copy", certified}}) {
    auto r = get(c.path);
    EXPECT_EQ(r.status, 404) << c.what;
    EXPECT_EQ(r.body, "404 page not found\n") << c.what;
  }
  const std::string out = s.in.Output();
  const size_t line = out.find("UIDownloadCertified: stored file missing");
  ASSERT_NE(line, std::string::npos) << out;
  const std::string logged = out.substr(line, out.find('\n', line) - line);
  EXPECT_NE(logged.find(id), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Harbour"), std::string::npos) << logged;
}

// Eight enormous photos at once, then eight large ones: each is refused with a message or stored,
// the process never holds 400 MB, and it gives the memory back.
TEST(DocumentRoutes, ManyLargePhotosAtOnceStayWithinMemory) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  ASSERT_GT(s.in.Pid(), 0);
  std::string huge = documents::testimages::Png(10000, 10000, false);
  std::string large = documents::testimages::Png(7000, 7000, false);
  // Warm the page code paths once, then take idle.
  ASSERT_EQ(s.upload(kOwnerA, "warm.txt", "hello").status, 303);
  long idle = statusKB(s.in.Pid(), "VmRSS");
  ASSERT_GT(idle, 0);

  for (const std::string* photo : {&huge, &large}) {
    std::vector<std::future<HttpResult>> sent;
    for (int i = 0; i < 8; ++i)
      sent.push_back(std::async(std::launch::async,
                                [&, i] { return s.upload(kOwnerA, "p" + std::to_string(i) + ".png", *photo); }));
    for (auto& f : sent) {
      auto r = f.get();
      ASSERT_TRUE(r.error.empty()) << r.error;
      bool stored = r.status == 303;
      bool refusedClearly =
          (r.status == 200 && r.body.find("Image too large (100 megapixels) - maximum is 50") != std::string::npos) ||
          (r.status == 503 && !r.Header("Retry-After").empty() &&
           r.body.find("busy with other photos") != std::string::npos);
      EXPECT_TRUE(stored || refusedClearly) << r.status << " " << r.body.substr(0, 200);
      if (photo == &huge) {
        EXPECT_FALSE(stored);
      }
    }
  }
  long peak = statusKB(s.in.Pid(), "VmHWM");
  EXPECT_LT(peak, 400 * 1024) << "peak resident kB";

  // Within a minute the process is back near idle.
  long now = 0;
  for (int i = 0; i < 70; ++i) {
    now = statusKB(s.in.Pid(), "VmRSS");
    if (now - idle < 50 * 1024) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_LT(now - idle, 50 * 1024) << "idle " << idle << " kB, now " << now << " kB";
}

// kill -9 while three clients upload, four rounds; then a start whose sweep takes what no row
// names (the pending records are aged past the hour by hand): as many files as rows, and every
// upload that was answered as stored is there.
TEST(DocumentRoutes, KilledDuringUploadsLeavesNoOrphanObjects) {
  DocumentsSite s(DocumentsSite::options());
  s.start();
  const std::string dir = s.in.DataDir();
  const std::string payload(300'000, 'x');
  std::set<std::string> acknowledged;
  std::mutex mu;
  std::vector<std::unique_ptr<Instance>> runs;
  for (int round = 0; round < 4; ++round) {
    Instance* in = &s.in;
    if (round > 0) {
      Options o = DocumentsSite::options();
      o.dataDir = dir;
      runs.push_back(std::make_unique<Instance>(o));
      in = runs.back().get();
      in->Start();
    }
    ASSERT_GT(in->Pid(), 0);  // never kill(-1)
    std::atomic<bool> killed{false};
    std::atomic<int> stored{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 3; ++c)
      clients.emplace_back([&, c] {
        for (int i = 0; !killed; ++i) {
          const std::string name =
              "r" + std::to_string(round) + "c" + std::to_string(c) + "n" + std::to_string(i) + ".txt";
          auto r = s.upload(*in, kOwnerA, name, payload);
          if (r.status == 303) {
            std::lock_guard lock(mu);
            acknowledged.insert(name);
            ++stored;
          }
        }
      });
    // Some uploads land first; the kill then comes while the clients are mid-post.
    for (int i = 0; i < 2000 && stored < 6 + round; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(in->Pid(), SIGKILL);
    killed = true;
    for (auto& t : clients) t.join();
    in->WaitExit(10000);
  }
  ASSERT_GE(acknowledged.size(), 24u);

  documentsExec(s.in, "UPDATE pending_objects SET created_at = '2000-01-01 00:00:00.000000'");
  // And the files of writes the kill cut short, an hour old too.
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir + "/documents", ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().find(".tmp-") != std::string::npos)
      std::filesystem::last_write_time(it->path(),
                                       std::filesystem::last_write_time(it->path()) - std::chrono::hours(2));
  Options o = DocumentsSite::options();
  o.dataDir = dir;
  Instance last(o);
  last.Start();
  ASSERT_GT(last.Pid(), 0);
  auto rows = [&] { return column(dir, "SELECT filename FROM documents"); };
  for (int i = 0; i < 200 && filesUnder(dir + "/documents") != static_cast<int>(rows().size()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto names = rows();
  EXPECT_EQ(filesUnder(dir + "/documents"), static_cast<int>(names.size()));
  const std::set<std::string> present(names.begin(), names.end());
  for (const auto& name : acknowledged) EXPECT_TRUE(present.count(name)) << name << " was acknowledged";
  EXPECT_EQ(column(dir, "SELECT COUNT(*) FROM pending_objects")[0], "0");
  last.Stop();
}
