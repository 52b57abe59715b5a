// The self-hosted instance's own services seen from outside: documents through signed links,
// the update status, first-run setup and the health report.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "instance.h"
#include "store/localdocs/localdocs.h"
#include "store/localdocs/signed_link.h"
#include "store/migrations/migrate.h"

using namespace tbtest;
namespace fs = std::filesystem;

namespace {

// The started instance gets this secret through its environment and the tests sign links with it
// in their own process, so both sides have to use the same value or correctly made links would be
// refused.
const std::string kLocalServicesSecret = "f3a605ec4cf49688fc71599cd43f54f50aaa323d7b26fc1606721eefd05c8122";

// migrated: the data directory starts with a migrated database, for a test about the running
// instance rather than its first start.
Options withSecret(std::map<std::string, std::string> env = {}, bool migrated = false) {
  // The secret is written after env is moved in, so it replaces an entry of the same name that a
  // caller passed.
  Options o;
  o.env = std::move(env);
  o.env["TALLOWBROOK_SECRET_KEY"] = kLocalServicesSecret;
  o.migrated = migrated;
  return o;
}

// The path and query of a link the document store hands out.
std::string pathOf(const std::string& url, const Instance& in) {
  // rfind with position 0 matches only at the start, so this is a prefix test. A link with another
  // base is reported as a failure, but the function still goes on to cut it.
  EXPECT_EQ(url.rfind(in.BaseURL(), 0), 0u) << url;
  return url.substr(in.BaseURL().size());
}

// A second store in the test process, given the instance's base URL and secret. The tests use it
// only to sign links, so uploads land in the instance's data directory and not in scratch.
std::unique_ptr<localdocs::Store> linkMaker(const Instance& in, const std::string& scratch) {
  return localdocs::Store::New(scratch, in.BaseURL(), {.secretKey = kLocalServicesSecret});
}

// Gives 0 when the path can't be read, so a missing file fails a comparison with 0600 or 0700
// instead of passing unnoticed. The mask drops the file type bits.
unsigned modeOf(const std::string& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// A PUT that announces `declared` bytes and breaks off after `sent`.
CURLcode cutOffUpload(const Instance& in, const std::string& path, size_t declared, size_t sent) {
  struct Src {
    size_t left;
  } src{sent};
  CURL* c = curl_easy_init();
  std::string url = in.BaseURL() + path;
  curl_slist* res = curl_slist_append(nullptr, ("tallowbrook:" + std::to_string(in.Port()) + ":127.0.1.120").c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, res);
  curl_easy_setopt(c, CURLOPT_CAINFO, in.CAFile().c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(declared));
  curl_easy_setopt(c, CURLOPT_READDATA, &src);
  // curl_easy_setopt is variadic and can't convert a lambda itself; the unary plus turns it into
  // the plain function pointer curl expects.
  curl_easy_setopt(
      c, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* p) -> size_t {
        auto* s = static_cast<Src*>(p);
        // Returning 0 would tell curl that the body ended normally. The abort code makes the
        // transfer fail instead, with the server still waiting for the rest of the announced
        // length.
        if (s->left == 0) return CURL_READFUNC_ABORT;
        size_t k = std::min(s->left, size * n);
        std::memset(buf, 'x', k);
        s->left -= k;
        return k;
      });
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(res);
  curl_easy_cleanup(c);
  return rc;
}

// Takes the first cookie of that name. For "tb_csrf=abc; Path=/" the value starts at 8 and the
// semicolon is at 11, so 11 - 7 - 1 = 3 characters are kept. Without a semicolon the count is huge
// and substr stops at the end of the string. The "=" in the prefix keeps a longer cookie name from
// matching.
std::string localServicesCookieValue(const HttpResult& r, const std::string& name) {
  for (auto& v : r.Headers("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return {};
}

std::string localServicesFormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  CURL* c = curl_easy_init();
  for (auto& [k, v] : fields) {
    char* e = curl_easy_escape(c, v.data(), static_cast<int>(v.size()));
    if (!out.empty()) out += '&';
    out += k + "=" + e;
    curl_free(e);
  }
  curl_easy_cleanup(c);
  return out;
}

// Finds a port where a connection is refused: binding with port 0 lets the kernel choose a free
// one, getsockname reads it back, and the socket is closed without ever listening.
unsigned short closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

TEST(LocalDocuments, SignedUploadThenDownload) {
  Instance in(withSecret({}, true));
  in.Start();
  auto links = linkMaker(in, TempDir("tb-links"));
  const std::string key = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11/docs/6a1e/lease.pdf";

  auto put = in.Request("PUT", pathOf(links->PresignPut(key, "application/pdf"), in), {}, "%PDF-1");
  EXPECT_EQ(put.status, 200) << put.error << put.body;
  std::string stored = in.DataDir() + "/documents/" + key;
  EXPECT_EQ(ReadFile(stored), "%PDF-1");
  EXPECT_EQ(modeOf(stored), 0600u);

  std::string get = pathOf(links->PresignGet(key, "x.pdf"), in);
  // The name is changed after signing and the link must still work, so the signature doesn't cover
  // dl. The new value decodes to a, a double quote, a newline and b.pdf; the quote and newline
  // must be gone from the header, leaving ab.pdf.
  get.replace(get.find("dl=x.pdf"), 8, "dl=a%22%0Ab.pdf");
  auto r = in.Get(get);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "%PDF-1");
  EXPECT_EQ(r.Header("Content-Type"), "application/pdf");
  EXPECT_EQ(r.Header("Content-Disposition"), "attachment; filename=\"ab.pdf\"");

  auto inl = in.Get(pathOf(links->PresignGetInline(key, "x.pdf"), in));
  EXPECT_EQ(inl.Header("Content-Disposition"), "inline");

  // A photo key fans out over two folder levels.
  const std::string photo = "property-photos/abcd1234-5678-90ab/0b6c8f5e/ph.jpg";
  EXPECT_EQ(in.Request("PUT", pathOf(links->PresignPut(photo, "image/jpeg"), in), {}, "\xFF\xD8\xFF").status, 200);
  // The first four characters of the second key part become two folders: abcd1234-5678-90ab is
  // stored under ab/cd/1234-5678-90ab.
  EXPECT_TRUE(fs::exists(in.DataDir() + "/documents/property-photos/ab/cd/1234-5678-90ab/0b6c8f5e/ph.jpg"));
  EXPECT_EQ(in.Get(pathOf(links->PresignGet(photo, "ph.jpg"), in)).Header("Content-Type"), "image/jpeg");

  // A large document is read from its file and sent in pieces as it is read, after the file's
  // length, its bytes and fields as a small one's.
  std::string large = "%PDF-1.7\n";
  // Each line carries its own number, so a piece that is lost, repeated or out of order changes
  // the body. The text ends at the first line that reaches 3,000,000 bytes.
  for (int i = 0; large.size() < 3'000'000; ++i) large += std::to_string(i) + " 0 obj\n";
  const std::string bundle = "owner-1/docs/doc-3/bundle.pdf";
  ASSERT_EQ(in.Request("PUT", pathOf(links->PresignPut(bundle, "application/pdf"), in), {}, large).status, 200);
  auto big = in.Get(pathOf(links->PresignGet(bundle, "bundle.pdf"), in));
  EXPECT_EQ(big.status, 200);
  // EXPECT_TRUE with the size keeps a mismatch from printing megabytes of text, as EXPECT_EQ
  // would.
  EXPECT_TRUE(big.body == large) << big.body.size();
  EXPECT_EQ(big.Header("Content-Type"), "application/pdf");
  EXPECT_EQ(big.Header("Content-Disposition"), "attachment; filename=\"bundle.pdf\"");
  // The length must be announced up front, with no chunked encoding in its place.
  EXPECT_EQ(big.Header("Content-Length"), std::to_string(large.size()));
  EXPECT_EQ(big.Header("Transfer-Encoding"), "");
}

// Every file and folder the instance makes in its data directory is its user's alone (0600 and
// 0700), whatever umask it was started with: the database with the files SQLite adds beside it,
// the keys, the log, the certificates and stored documents in their nested folders.
TEST(LocalDocuments, DataDirectoryIsPrivateWhateverTheUmask) {
  // The umask belongs to the whole test process, so it is changed just around the start and then
  // put back. With 022, a file created with the usual 0666 would come out as 0644, which the
  // checks below would catch.
  mode_t old = ::umask(022);
  Instance in(withSecret());
  in.Start();
  ::umask(old);
  auto links = linkMaker(in, TempDir("tb-links"));
  const std::string key = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11/docs/6a1e/lease.pdf";
  ASSERT_EQ(in.Request("PUT", pathOf(links->PresignPut(key, "application/pdf"), in), {}, "%PDF-1").status, 200);
  ASSERT_EQ(in.Request("PUT", pathOf(links->PresignPut("property-photos/abcd1234-5678/0b6c/ph.jpg", "image/jpeg"), in),
                       {}, "\xFF\xD8\xFF")
                .status,
            200);
  // Checks the mode of every entry under the data directory and returns the relative paths it saw,
  // so the caller can also prove that the expected files were there to be checked.
  auto check = [&](const char* when) {
    std::set<std::string> seen;
    EXPECT_EQ(modeOf(in.DataDir()), 0700u) << when;
    for (const auto& e : fs::recursive_directory_iterator(in.DataDir())) {
      std::string rel = fs::relative(e.path(), in.DataDir()).string();
      seen.insert(rel);
      EXPECT_EQ(modeOf(e.path().string()), e.is_directory() ? 0700u : 0600u) << rel << " " << when;
    }
    return seen;
  };
  auto running = check("while running");
  // The -wal and -shm files belong to an open database, so they are looked for before the instance
  // is stopped.
  for (const char* f : {"tallowbrook.db", "tallowbrook.db-wal", "tallowbrook.db-shm", "tallowbrook.log", "machine.key",
                        "certs/ca.key", "documents"})
    EXPECT_TRUE(running.count(f)) << f;
  EXPECT_TRUE(running.count("documents/" + key));
  EXPECT_EQ(in.Stop(), 0);
  check("after stop");

  // A database file an earlier version left readable to others is narrowed at the next start.
  fs::permissions(in.DataDir() + "/tallowbrook.db", fs::perms(0644));
  // The second instance takes over the same data directory, which is why the first had to be
  // stopped before this point.
  Options again = withSecret();
  again.dataDir = in.DataDir();
  Instance second(again);
  second.Start();
  EXPECT_EQ(modeOf(in.DataDir() + "/tallowbrook.db"), 0600u);
  EXPECT_EQ(second.Stop(), 0);
}

TEST(LocalDocuments, UnsignedExpiredAndEscapingLinksAreRefused) {
  Instance in(withSecret({}, true));
  in.Start();
  auto links = linkMaker(in, TempDir("tb-links"));
  const std::string key = "owner-1/docs/doc-1/a.pdf";
  // The document has to exist first, so that the refusals below come from the signature and not
  // from a missing file.
  ASSERT_EQ(in.Request("PUT", pathOf(links->PresignPut(key, "application/pdf"), in), {}, "%PDF-1").status, 200);

  EXPECT_EQ(in.Get("/internal/docs/owner-1%2Fdocs%2Fdoc-1%2Fa.pdf").status, 403) << "unsigned download";
  EXPECT_EQ(in.Request("PUT", "/internal/upload?key=owner-1%2Fdocs%2Fdoc-1%2Fa.pdf", {}, "evil").status, 403);
  auto past = std::chrono::system_clock::now() - std::chrono::seconds(5);
  std::string expired = localdocs::SignLink(kLocalServicesSecret, localdocs::LinkMethod::Get, key, past);
  EXPECT_EQ(in.Get("/internal/docs/owner-1%2Fdocs%2Fdoc-1%2Fa.pdf?sig=" + expired).status, 403);
  // This expiry lies almost an hour ahead, at -5 seconds plus one hour, so the wrong secret is the
  // only reason left to refuse the link.
  std::string wrongKey =
      localdocs::SignLink("another secret", localdocs::LinkMethod::Get, key, past + std::chrono::hours(1));
  EXPECT_EQ(in.Get("/internal/docs/owner-1%2Fdocs%2Fdoc-1%2Fa.pdf?sig=" + wrongKey).status, 403);
  EXPECT_EQ(ReadFile(in.DataDir() + "/documents/" + key), "%PDF-1") << "the refused upload changed nothing";

  // Even a correctly signed key with ".." never reaches a file outside documents/.
  auto up = in.Request("PUT", pathOf(links->PresignPut("../outside.pdf", "application/pdf"), in), {}, "x");
  EXPECT_EQ(up.status, 500);
  EXPECT_EQ(up.body, "storage error\n");
  EXPECT_FALSE(fs::exists(in.DataDir() + "/outside.pdf"));
  // Seen from documents/, this key names secret.key directly in the data directory. The answer is
  // the plain not-found page, which tells the caller nothing about that path.
  auto down = in.Get(pathOf(links->PresignGet("../secret.key", "s"), in));
  EXPECT_EQ(down.status, 404);
  EXPECT_EQ(down.body, "404 page not found\n");

  EXPECT_EQ(in.Get("/internal/upload").status, 405);
  // A missing key is answered with 400, while the unsigned upload above that did name a key got
  // 403.
  EXPECT_EQ(in.Request("PUT", "/internal/upload", {}, "body").status, 400);
}

TEST(LocalDocuments, OversizedOrCutOffUploadsAreNotStored) {
  Instance in(withSecret({}, true));
  in.Start();
  auto links = linkMaker(in, TempDir("tb-links"));
  const std::string big = "owner-1/docs/doc-1/big.bin", cut = "owner-1/docs/doc-2/cut.bin";

  // One byte over 50 MiB: 52,428,800 + 1.
  auto r = in.Request("PUT", pathOf(links->PresignPut(big, ""), in), {}, std::string((50u << 20) + 1, 'x'));
  EXPECT_NE(r.status, 200);
  // The server may refuse and close while the client is still sending, which can surface as a
  // transport error without a status. 413 is therefore required only when the request itself
  // completed.
  if (r.error.empty()) {
    EXPECT_EQ(r.status, 413);
  }
  EXPECT_FALSE(fs::exists(in.DataDir() + "/documents/" + big));

  // Announces 1,048,576 bytes and breaks off after 65,536.
  EXPECT_NE(cutOffUpload(in, pathOf(links->PresignPut(cut, ""), in), 1 << 20, 64 << 10), CURLE_OK);
  EXPECT_EQ(in.Get("/internal/update-status").status, 200) << "the server goes on";
  EXPECT_FALSE(fs::exists(in.DataDir() + "/documents/" + cut));
  EXPECT_FALSE(fs::exists(in.DataDir() + "/documents/owner-1/docs/doc-2")) << "not even a temporary file";
}

TEST(LocalServices, UpdateStatusOfAFreshInstance) {
  // A manifest server that takes the connection and never answers: the first check is still
  // waiting while the status is read.
  int hole = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(hole, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The kernel completes connections into the backlog without an accept call, so the instance
  // connects and then waits. This must be listening before the instance starts.
  ASSERT_EQ(listen(hole, 8), 0);
  socklen_t len = sizeof a;
  getsockname(hole, reinterpret_cast<sockaddr*>(&a), &len);
  Options o;
  o.env["UPDATE_MANIFEST_URL"] = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/latest.json";
  Instance in(o);
  in.Start();
  auto r = in.Get("/internal/update-status");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  auto j = nlohmann::json::parse(r.body);
  std::string v = j["current_version"];
  // Comparing the raw text also fixes the field order and the spacing, which a parsed comparison
  // would miss. Only the version is taken from the reply itself.
  EXPECT_EQ(r.body, "{\"current_version\":\"" + v +
                        "\",\"latest_version\":\"\",\"update_ready\":false,\"release_notes\":\"\",\"error\":\"\"}");
  EXPECT_EQ(v.rfind("v", 0), 0u);
  close(hole);
}

TEST(LocalServices, FirstRunSetup) {
  Instance in(withSecret());
  in.Start();
  auto first = in.Get("/app/");
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.Header("Location"), "/setup");

  auto page = in.Get("/setup?lang=mi");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("<html lang=\"mi\">"), std::string::npos);
  std::string token = localServicesCookieValue(page, "tb_csrf");
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(page.body.find("name=\"_csrf\" value=\"" + token + "\""), std::string::npos);

  // The cookie always holds the real token and only the form field varies, so a wrong csrf
  // argument tests the mismatch between the two.
  auto submit = [&](const std::string& email, const std::string& pw, const std::string& csrf) {
    return in.Request("POST", "/setup",
                      {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", "tb_csrf=" + token}},
                      localServicesFormEncode({{"_csrf", csrf},
                                               {"full_name", "Jo Bloggs"},
                                               {"email", email},
                                               {"password", pw},
                                               {"confirm_password", pw}}));
  };
  // This password has only lowercase letters and digits, two of the four kinds. "Str0ng pass!"
  // below has all four.
  auto weak = submit("jo@ex.com", "abcdefgh12", token);
  EXPECT_EQ(weak.status, 200);
  EXPECT_NE(weak.body.find("Password must use at least 3 of: uppercase, lowercase, number, special character"),
            std::string::npos);
  EXPECT_NE(submit("jo@ex.com", "Str0ng pass!", std::string(64, '0')).status, 303) << "wrong CSRF token";

  auto ok = submit("  Jo@Ex.COM ", "Str0ng pass!", token);
  EXPECT_EQ(ok.status, 303) << ok.body;
  EXPECT_EQ(ok.Header("Location"), "/login?flash=flash.sh_activated");

  sqlite3* db = nullptr;
  // Opened read-only because the instance is still running on this database; the busy timeout
  // waits up to 10 seconds for a lock instead of failing at once.
  ASSERT_EQ(sqlite3_open_v2((in.DataDir() + "/tallowbrook.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  // The subquery repeats the total in the row, so one step shows both the stored values and that
  // the refused attempts created no owner.
  ASSERT_EQ(
      sqlite3_prepare_v2(
          db, "SELECT email, password_peppered, jurisdiction, password_hash, (SELECT COUNT(*) FROM owners) FROM owners",
          -1, &st, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "jo@ex.com");
  EXPECT_EQ(sqlite3_column_int(st, 1), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), "NZ");
  // The prefix marks a bcrypt hash with cost 12. The salt and hash after it differ on each run, so
  // they are not compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))).rfind("$2b$12$", 0), 0u);
  EXPECT_EQ(sqlite3_column_int(st, 4), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);

  auto after = in.Get("/setup");
  EXPECT_EQ(after.status, 302);
  EXPECT_EQ(after.Header("Location"), "/");
}

TEST(LocalServices, HealthReport) {
  // Mail is pointed at a port nobody listens on, to show that a failing SMTP check is reported as
  // a warning while the status stays 200 and "ok".
  Instance in(withSecret({{"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", std::to_string(closedPort())}}, true));
  in.Start();
  auto r = in.Get("/healthz");
  EXPECT_EQ(r.status, 200) << r.body;
  auto j = nlohmann::json::parse(r.body);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["checks"]["database"], "ok");
  EXPECT_EQ(j["checks"].size(), 2u);
  // Only the start is compared, since the port differs from run to run and the error text follows
  // it.
  EXPECT_EQ(j["checks"]["smtp"].get<std::string>().rfind("WARN: dial 127.0.0.1:", 0), 0u) << j["checks"]["smtp"];
  // Taken from the migrations linked into the test, so the expected number moves along when one is
  // added.
  EXPECT_EQ(j["migration"], migrations::Latest());
  EXPECT_EQ(j["read_pool"], "not_configured");
}
