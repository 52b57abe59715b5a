// The cloud node of the black-box tests and the helpers its tests share.
#include "cloud_node.h"

#include <crypt.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "store/postgres/testing.h"

namespace cloudtest {
namespace {

// curl may call this many times for one body, so it appends. Returning anything but the full byte
// count would make curl abort the transfer.
size_t collect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

// curl calls this once for each header line, the status line and the closing blank line included.
// Single fields keep the last value seen, while setCookies and allow collect every one.
size_t headerLine(char* p, size_t s, size_t n, void* u) {
  auto* a = static_cast<Answer*>(u);
  // The buffer is not NUL-terminated, so the string is built from its length.
  std::string line(p, s * n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (strncasecmp(line.c_str(), "set-cookie: ", 12) == 0) a->setCookies.push_back(line.substr(12));
  if (strncasecmp(line.c_str(), "location: ", 10) == 0) a->location = line.substr(10);
  if (strncasecmp(line.c_str(), "retry-after: ", 13) == 0) a->retryAfter = line.substr(13);
  // A status line such as "HTTP/1.1 200 OK" has no colon and is skipped. "Retry-After: 5" is
  // stored as "5" under "retry-after"; a header with nothing after the colon is stored as an empty
  // string, where substr would throw on npos.
  if (const size_t colon = line.find(':'); colon != std::string::npos && colon > 0) {
    std::string name = line.substr(0, colon);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    a->headers[name] = line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                       ? line.size()
                                       : line.find_first_not_of(' ', colon + 1));
  }
  if (strncasecmp(line.c_str(), "allow: ", 7) == 0) a->allow.push_back(line.substr(7));
  return s * n;
}

}  // namespace

std::string s3URL() {
  std::string url;
  if (const char* f = std::getenv("TB_TEST_S3_URL_FILE")) std::getline(std::ifstream(f), url);
  return url;
}

std::string one(const std::string& appURL, const std::string& sql) {
  PGconn* c = PQconnectdb(pgtest::AsAdmin(appURL).c_str());
  PGresult* r = PQexec(c, sql.c_str());
  std::string out = "<none>";
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) out = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return out;
}

// The query runs before the first sleep, so a value already there returns at once; otherwise it is
// tried up to 100 times, 50 ms apart.
std::string eventually(const std::string& url, const std::string& sql, const std::string& want) {
  std::string got;
  for (int i = 0; i < 100 && (got = one(url, sql)) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return got;
}

// Cost 4 is the lowest bcrypt accepts, which keeps hashing quick. With no random bytes passed in,
// the library draws the salt itself, so two hashes of one password differ.
std::string bcrypt(const std::string& pw) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  EXPECT_NE(crypt_gensalt_rn("$2b$", 4, nullptr, 0, salt, sizeof salt), nullptr);
  crypt_data data{};
  return crypt_r(pw.c_str(), salt, &data);
}

// Only values are escaped; names go out as given and must already be fit for a form. {"name", "A &
// B"} becomes name=A%20%26%20B.
std::string cloudFormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  CURL* c = curl_easy_init();
  for (auto& [k, v] : fields) {
    char* e = curl_easy_escape(c, v.data(), static_cast<int>(v.size()));
    out += (out.empty() ? "" : "&") + k + "=" + e;
    curl_free(e);
  }
  curl_easy_cleanup(c);
  return out;
}

// Members are initialised in the order the struct declares them: db, port, then in. The lambda
// reads db and port, so in must stay declared after both.
CloudNode::CloudNode(std::map<std::string, std::string> extra, bool wait, bool fresh)
    : db(extra.count("DATABASE_URL") ? extra["DATABASE_URL"]
         : fresh                     ? pgtest::NewDatabase("cloud")
                                     : pgtest::NewMigratedDatabase("cloud")),
      in([&] {
        tbtest::Options o;
        o.env = {{"APP_ENV", "test"},
                 {"DATABASE_URL", db},
                 {"SECRET_KEY", kCloudSecret},
                 {"APP_DOMAIN", kDomain},
                 {"PORT", std::to_string(port)},
                 {"LISTEN_ADDRESS", "127.0.1.120"},
                 {"AWS_S3_BUCKET", "tallowbrook-test"},
                 {"AWS_REGION", "ap-southeast-2"},
                 {"AWS_ACCESS_KEY_ID", "S3RVER"},
                 {"AWS_SECRET_ACCESS_KEY", "S3RVER"},
                 {"AWS_ENDPOINT_URL", s3URL()}};
        // Applied after the defaults, so an entry in extra replaces the one of the same name.
        for (auto& [k, v] : extra) o.env[k] = v;
        o.waitHealthy = false;
        return o;
      }()) {
  // Without wait the constructor returns before the node is known to answer, and the caller must
  // find that out itself.
  if (!wait) {
    in.Start();
    return;
  }
  // Any HTTP status counts as an answer, even an error one, because status stays 0 until an
  // exchange completes. ADD_FAILURE records the failure but lets the test go on.
  if (!tbtest::StartOnFreePort(in, "PORT", port, [&] { return request("GET", "/healthz").first > 0; }))
    ADD_FAILURE() << "the cloud node did not answer:\n" << in.Output();
}

std::pair<long, std::string> CloudNode::request(const std::string& method, const std::string& path,
                                                const std::string& body, const std::string& contentType) {
  Answer a = call(method, path, body, contentType);
  return {a.status, a.body};
}

Answer CloudNode::call(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& contentType, const std::vector<std::string>& extraHeaders, long timeoutSec) {
  // Every call passes the node's own jar, so consecutive calls act as one browser, with cookies
  // set by one answer sent in the next.
  return send(port, jar, method, path, body, contentType, extraHeaders, timeoutSec);
}

Answer send(int port, std::map<std::string, std::string>& jar, const std::string& method, const std::string& path,
            const std::string& body, const std::string& contentType, const std::vector<std::string>& extraHeaders,
            long timeoutSec) {
  Answer a;
  CURL* c = curl_easy_init();
  std::string url = "http://" + kDomain + ":" + std::to_string(port) + path;
  // Points the domain at the loopback address without DNS, while the URL and Host header keep the
  // domain. The address must match LISTEN_ADDRESS in the constructor.
  curl_slist* resolve = curl_slist_append(nullptr, (kDomain + ":" + std::to_string(port) + ":127.0.1.120").c_str());
  curl_slist* headers = nullptr;
  if (!contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
  std::string cookies;
  for (auto& [k, v] : jar) cookies += (cookies.empty() ? "" : "; ") + k + "=" + v;
  if (!cookies.empty()) headers = curl_slist_append(headers, ("Cookie: " + cookies).c_str());
  for (const auto& h : extraHeaders) headers = curl_slist_append(headers, h.c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  // The body's own length: a file's bytes may hold a NUL.
  if (!body.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // curl keeps this pointer rather than copying the bytes, so body must stay unchanged until the
    // transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, headerLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSec);
  a.curlCode = curl_easy_perform(c);
  // A transfer that breaks off or times out leaves status at 0, even if headers or part of the
  // body had arrived; curlCode tells why.
  if (a.curlCode == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  // curl does not copy these lists, so they can be freed only after the transfer.
  curl_slist_free_all(resolve);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  for (auto& line : a.setCookies) {
    auto eq = line.find('='), semi = line.find(';');
    // For "tb_session=abc; Path=/", eq is 10 and semi 14, so the value is the 3 characters from
    // 11. Without a semicolon the count is huge and substr stops at the line's end.
    std::string name = line.substr(0, eq), value = line.substr(eq + 1, semi - eq - 1);
    // Max-Age=0 is how a server deletes a cookie. Other attributes, such as Path, are not kept.
    if (line.find("Max-Age=0") != std::string::npos) jar.erase(name);
    else jar[name] = value;
  }
  return a;
}

std::string sqliteOne(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "<none>";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) out = sqlite3_errmsg(db);
    else if (int rc = sqlite3_step(st); rc == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else if (rc != SQLITE_DONE) out = sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  // Called even when the open failed, since SQLite usually hands back a handle then too, and
  // closing a null one does nothing.
  sqlite3_close(db);
  return out;
}

}  // namespace cloudtest
