// The cloud edition and a self-hosted instance, both from the built executable, on loopback: the
// owner makes a link code in the cloud, the instance links with it and checks in, an instance
// without SMTP mails a tenant through the cloud's relay, the cloud's queued reply is fetched and
// filed once, the instance's warnings reach the cloud's error log, the instance's address type-ahead
// and council figures come through the cloud's address sources, its grant opens the cloud's geocode
// endpoint and bond API proxy (the cloud on SQLite and on PostgreSQL); and an instance whose cloud
// is away keeps working and says so.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "auth/token.h"
#include "bond/testing/fake_bond.h"
#include "council/testing/fake_sources.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

using namespace tbtest;

namespace {

const std::string kLinkSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kCloudOwner = "11111111-1111-4111-8111-111111111111";
const std::string kOtherOwner = "22222222-2222-4222-8222-222222222222";
const std::string kLinkOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
const std::string kTenancy = "3c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c33";

// Statements and single values on a SQLite file another process also uses.
std::string sql(const std::string& path, const std::string& stmt) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return "<open failed>";
  sqlite3_busy_timeout(db, 10000);
  std::string out = "<none>";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, stmt.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    out = sqlite3_errmsg(db);
  } else {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "";
    } else if (rc != SQLITE_DONE) {
      out = sqlite3_errmsg(db);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The same on a PostgreSQL database, as its superuser (past row-level security).
std::string pgSql(const std::string& appURL, const std::string& stmt) {
  PGconn* c = PQconnectdb(pgtest::AsAdmin(appURL).c_str());
  PGresult* r = PQexec(c, stmt.c_str());
  std::string out = "<none>";
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) out = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return out;
}

// A distinct id for the i-th row a test inserts.
std::string runtimeID(int i) {
  char buf[37];
  std::snprintf(buf, sizeof buf, "7c6c8f5e-2f7d-4c51-9a57-%012d", i);
  return buf;
}

std::string linkEventually(const std::function<std::string()>& f, const std::string& want, int seconds = 20) {
  std::string got;
  for (int i = 0; i < seconds * 10 && (got = f()) != want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return got;
}

size_t linkCollect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

struct Plain {
  long status = 0;
  std::string body, location;
};
size_t locationLine(char* p, size_t s, size_t n, void* u) {
  std::string line(p, s * n);
  if (strncasecmp(line.c_str(), "location: ", 10) == 0) {
    auto* out = static_cast<std::string*>(u);
    *out = line.substr(10);
    while (!out->empty() && (out->back() == '\r' || out->back() == '\n')) out->pop_back();
  }
  return s * n;
}

// The cloud node: plain HTTP on 127.0.0.1 with a SQLite database file, or a new PostgreSQL
// database (as the application role, under row-level security).
struct LinkCloudNode {
  bool pg;
  std::string dir = TempDir("tb-cloud");
  std::string dbPath = dir + "/cloud.db";
  std::string pgURL;
  int port = FreePort();
  mailtest::SMTPServer smtp;
  Instance in;
  // extraEnv: settings added to (or replacing) the node's own.
  explicit LinkCloudNode(bool onPostgres = false, const std::map<std::string, std::string>& extraEnv = {})
      : pg(onPostgres), pgURL(onPostgres ? pgtest::NewMigratedDatabase("link") : std::string()), in([&] {
          // Its database starts migrated: these tests are about the linked pair once running.
          if (!pg) storetest::CopyMigratedDatabase(dbPath);
          Options o;
          o.env = {{"APP_ENV", "test"},
                   {"DATABASE_URL", pg ? pgURL : "sqlite:" + dbPath},
                   {"SECRET_KEY", kLinkSecret},
                   {"APP_DOMAIN", "tallowbrook.test"},
                   {"PORT", std::to_string(port)},
                   {"LISTEN_ADDRESS", "127.0.0.1"},
                   {"SH_LINK_ENABLED", "1"},
                   {"SMTP_HOST", "127.0.0.1"},
                   {"SMTP_PORT", smtp.port()},
                   {"SMTP_FROM", "relay@tallowbrook.test"},
                   {"SIGNING_KEY_PATH", dir + "/signing.key"},
                   // Migration exports are signed with the tests' cloud export key, whose public
                   // half the build carries; being the tests', it signs only with the test setting.
                   {"SH_EXPORT_SIGNING_KEY_PATH",
                    std::string(std::getenv("TB_SOURCE_DIR") ? std::getenv("TB_SOURCE_DIR") : ".") +
                        "/tests/keys/cloud-export-test.key"},
                   {"TRUST_TEST_KEYS", "1"}};
          // The cloud signs with a key its operator gives it (seed 0x01..0x20).
          WriteFile(dir + "/signing.key",
                    "-----BEGIN ED25519 PRIVATE KEY-----\nAQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=\n"
                    "-----END ED25519 PRIVATE KEY-----\n");
          o.waitHealthy = false;
          for (const auto& [k, v] : extraEnv) o.env[k] = v;
          return o;
        }()) {
    StartOnFreePort(in, "PORT", port, [&] { return call("GET", "/healthz").status != 0; });
    EXPECT_EQ(call("GET", "/healthz").status, 200) << in.Output();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  // A statement or single value on the cloud's database.
  std::string sql(const std::string& stmt) const { return pg ? pgSql(pgURL, stmt) : ::sql(dbPath, stmt); }
  // A byte-string literal of hex digits in the database's dialect.
  std::string blob(const std::string& hex) const { return pg ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'"; }
  // A time minutes ago in the database's dialect.
  std::string ago(int minutes) const {
    return pg ? "now() - interval '" + std::to_string(minutes) + " minutes'"
              : "datetime('now', '-" + std::to_string(minutes) + " minutes')";
  }
  Plain call(const std::string& method, const std::string& path, const std::string& owner = "",
             const std::string& form = "") {
    Plain a;
    CURL* c = curl_easy_init();
    curl_slist* h = nullptr;
    const std::string csrf(64, 'c');
    if (!owner.empty())
      h = curl_slist_append(
          h, ("Cookie: tb_session=" + auth::SignToken(owner, kLinkSecret) + "; tb_csrf=" + csrf).c_str());
    std::string body = form.empty() ? form : form + "&_csrf=" + csrf;
    if (method == "POST") {
      h = curl_slist_append(h, "Content-Type: application/x-www-form-urlencoded");
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    }
    curl_easy_setopt(c, CURLOPT_URL, (url() + path).c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, linkCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, locationLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.location);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return a;
  }
};

// A self-hosted instance with its owner, a property and a tenancy whose bond is short.
struct SelfHosted {
  Instance in;
  std::string csrf;
  // extraEnv: settings added to (or replacing) the instance's own.
  explicit SelfHosted(const std::string& cloudURL, const std::map<std::string, std::string>& extraEnv = {})
      : in([&] {
          Options o;
          o.migrated = true;
          o.env = {{"TALLOWBROOK_SECRET_KEY", kLinkSecret},
                   {"TALLOWBROOK_CLOUD_URL", cloudURL},
                   {"TALLOWBROOK_PUBLIC_URL", "https://inst.example"},
                   {"SH_FIRST_POLL_SECONDS", "1"},
                   {"SH_POLL_SECONDS", "1"},
                   {"SH_FLUSH_SECONDS", "1"},
                   {"SH_IDLE_SECONDS", "1"},
                   {"SH_RETRY_WAIT_SECONDS", "1,1,1,1"},
                   // The build checks the cloud's exports with the tests' key: trusted in tests only.
                   {"TRUST_TEST_KEYS", "1"}};
          for (const auto& [k, v] : extraEnv) o.env[k] = v;
          return o;
        }()) {
    in.Start();
    std::string db = in.DataDir() + "/tallowbrook.db";
    EXPECT_EQ(sql(db, "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kLinkOwner +
                          "', 'jo@ex.com', 'Jo', 'NZ')"),
              "<none>");
    EXPECT_EQ(sql(db,
                  "INSERT INTO properties (id, owner_id, address_line1, city) VALUES "
                  "('1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '" +
                      kLinkOwner + "', '1 Main St', 'Napier')"),
              "<none>");
    EXPECT_EQ(sql(db,
                  "INSERT INTO tenants (id, owner_id, full_name, email) VALUES "
                  "('2c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22', '" +
                      kLinkOwner + "', 'Tia', 'tia@example.com')"),
              "<none>");
    EXPECT_EQ(sql(db,
                  "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, bond_amount_cents) VALUES "
                  "('" +
                      kTenancy + "', '" + kLinkOwner +
                      "', '1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', "
                      "'2c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22', '2025-01-01', 100000)"),
              "<none>");
    for (auto& v : in.Get("/login").Headers("Set-Cookie"))
      if (v.rfind("tb_csrf=", 0) == 0) csrf = v.substr(8, 64);
    // The property's rent, recorded through the rent schedule's JSON API as the app records it.
    HttpResult rent =
        in.Request("POST", "/rent-schedule/1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11",
                   {{"Cookie", "tb_session=" + auth::SignToken(kLinkOwner, kLinkSecret) + "; tb_csrf=" + csrf},
                    {"Content-Type", "application/json"}},
                   R"({"effective_date": "2025-01-01", "weekly_rent_cents": 60000, "confirm_reprice": true})");
    EXPECT_EQ(rent.status, 201) << rent.body;
  }
  std::string db() const { return in.DataDir() + "/tallowbrook.db"; }
  // The signature of the last post's own flash text, which a browser keeps as a cookie.
  std::string flash;
  HttpResult page(const std::string& path) {
    return in.Request("GET", path,
                      {{"Cookie", "tb_session=" + auth::SignToken(kLinkOwner, kLinkSecret) + "; tb_csrf=" + csrf +
                                      (flash.empty() ? "" : "; tb_flash=" + flash)}});
  }
  HttpResult post(const std::string& path, const std::string& form) {
    HttpResult r =
        in.Request("POST", path,
                   {{"Cookie", "tb_session=" + auth::SignToken(kLinkOwner, kLinkSecret) + "; tb_csrf=" + csrf},
                    {"Content-Type", "application/x-www-form-urlencoded"}},
                   form + "&_csrf=" + csrf);
    for (auto& v : r.Headers("Set-Cookie"))
      if (v.rfind("tb_flash=", 0) == 0) flash = v.substr(9, v.find(';') - 9);
    return r;
  }
};

std::string linkCode(LinkCloudNode& cloud, const std::string& owner) {
  Plain made = cloud.call("POST", "/app/settings/instances/code", owner, "x=1");
  std::smatch m;
  if (!std::regex_search(made.body, m, std::regex("id=\"link-code\"[^>]*>([A-Z0-9]{8})<"))) {
    ADD_FAILURE() << made.status << " " << made.body.substr(0, 400);
    return "";
  }
  return m[1];
}

// A forwarding proxy on loopback between an instance and its cloud, which can alter what passes:
// flip one byte of a row in the cloud's export, or strip the signature from an instance's upload.
struct CloudProxy {
  std::string target;
  int port = 0;
  int fd = -1;
  std::atomic<bool> tamperExport{false}, unsignUpload{false}, stop{false};
  std::thread th;
  explicit CloudProxy(std::string to) : target(std::move(to)) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    th = std::thread([this] { loop(); });
  }
  ~CloudProxy() {
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    th.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  void loop() {
    while (!stop) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      serve(c);
      ::close(c);
    }
  }
  void serve(int c) {
    std::string in;
    char buf[65536];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, size_t(n));
    }
    std::string head = in.substr(0, headEnd), body = in.substr(headEnd + 4);
    size_t length = 0;
    std::vector<std::string> headers;
    std::istringstream lines(head);
    std::string line, method, path;
    std::getline(lines, line);
    std::istringstream(line) >> method >> path;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (strncasecmp(line.c_str(), "content-length:", 15) == 0) length = std::stoul(line.substr(15));
      else if (strncasecmp(line.c_str(), "authorization:", 14) == 0 ||
               strncasecmp(line.c_str(), "content-type:", 13) == 0)
        headers.push_back(line);
    }
    while (body.size() < length) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      body.append(buf, size_t(n));
    }
    if (unsignUpload && path == "/api/sh/data-import") {
      if (auto at = body.find(",\"manifest\":{"); at != std::string::npos) body = body.substr(0, at) + "}";
    }
    CURL* k = curl_easy_init();
    curl_slist* h = nullptr;
    for (const auto& v : headers) h = curl_slist_append(h, v.c_str());
    std::string out;
    long status = 502;
    curl_easy_setopt(k, CURLOPT_URL, (target + path).c_str());
    curl_easy_setopt(k, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
      curl_easy_setopt(k, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(k, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(k, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(k, CURLOPT_WRITEFUNCTION, linkCollect);
    curl_easy_setopt(k, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(k, CURLOPT_TIMEOUT, 60L);
    if (curl_easy_perform(k) == CURLE_OK) curl_easy_getinfo(k, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(h);
    curl_easy_cleanup(k);
    if (tamperExport && path == "/api/sh/data-export") {
      // One byte of one row: the first letter of a street address.
      if (auto at = out.find("\"address_line1\":\""); at != std::string::npos) out[at + 17] ^= 0x20;
    }
    std::string answer = "HTTP/1.1 " + std::to_string(status) +
                         " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(out.size()) +
                         "\r\nConnection: close\r\n\r\n" + out;
    for (size_t off = 0; off < answer.size();) {
      ssize_t n = ::send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += size_t(n);
    }
  }
};

}  // namespace

class InstanceLinkCloud : public ::testing::TestWithParam<bool> {};

TEST_P(InstanceLinkCloud, LinksChecksInRelaysMailAndFetchesReplies) {
  LinkCloudNode cloud(GetParam());
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner +
                      "', 'jo@ex.com', 'Jo'), ('" + kOtherOwner + "', 'bo@ex.com', 'Bo')"),
            "<none>");
  SelfHosted sh(cloud.url());
  // The instance edition serves no cloud end.
  auto own = sh.in.Request("POST", "/api/sh/heartbeat", {{"Content-Type", "application/json"}}, "{}");
  EXPECT_EQ(own.status, 503);
  EXPECT_NE(own.body.find("\"error\""), std::string::npos);
  // Unlinked, with no SMTP server: mail has no transport.
  EXPECT_NE(sh.page("/app/sh/cloud").body.find("Not linked"), std::string::npos);

  // A wrong code, then the owner's code.
  auto wrong = sh.post("/app/sh/cloud/link", "code=AAAA-AAAA");
  EXPECT_EQ(wrong.Header("Location"), "/app/sh/cloud?flashErr=This+link+code+is+not+valid.");
  const std::string code = linkCode(cloud, kCloudOwner);
  auto linked = sh.post("/app/sh/cloud/link", "code=" + code);
  ASSERT_EQ(linked.status, 303) << linked.body;
  EXPECT_EQ(linked.Header("Location"), "/app/sh/cloud?flash=Linked+to+jo%40ex.com");
  std::string cloudPage = sh.page("/app/sh/cloud").body;
  EXPECT_NE(cloudPage.find("Linked to jo@ex.com"), std::string::npos);
  EXPECT_NE(cloudPage.find("Cloud relay"), std::string::npos);
  EXPECT_EQ(sql(sh.db(), "SELECT length(value) FROM tb_config WHERE key = 'sh_grant'"), "64");
  // The same code a second time is spent.
  EXPECT_EQ(sh.post("/app/sh/cloud/link", "code=" + code).Header("Location"),
            "/app/sh/cloud?flashErr=This+link+code+is+not+valid.");

  // The cloud lists the machine with its version and property count; the other owner sees none.
  std::string list = cloud.call("GET", "/app/settings/instances", kCloudOwner).body;
  EXPECT_NE(list.find("<td class=\"px-4 py-2 text-sm\">1</td>"), std::string::npos) << list.substr(0, 3000);
  EXPECT_NE(list.find(">v"), std::string::npos);
  std::string instanceID = cloud.sql("SELECT id FROM sh_instances");
  EXPECT_EQ(cloud.call("GET", "/app/settings/instances", kOtherOwner).body.find(instanceID), std::string::npos);
  EXPECT_EQ(cloud.call("POST", "/app/settings/instances/" + instanceID + "/remove", kOtherOwner, "x=1").status, 404);

  // A bond top-up goes to the tenant (with its unsubscribe link) and the landlord's copy, by the relay.
  auto topup = sh.post("/app/tenancies/" + kTenancy + "/bond-topup-notify", "x=1");
  EXPECT_EQ(topup.Header("Location"), "/app/tenancies/" + kTenancy + "?flash=flash.bond_topup_notify_ok")
      << sh.in.Output();
  auto mails = cloud.smtp.deliveries(2);
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"tia@example.com"});
  EXPECT_EQ(mails[1].Rcpts, std::vector<std::string>{"jo@ex.com"});
  EXPECT_NE(mails[0].Data.find("List-Unsubscribe: <https://inst.example/unsub/"), std::string::npos);
  EXPECT_EQ(mails[1].Data.find("List-Unsubscribe"), std::string::npos);
  EXPECT_EQ(cloud.sql("SELECT COUNT(*) FROM sh_instance_events WHERE event_type = 'sh_mail_sent'"), "2");

  // A tenant's reply queued in the cloud is fetched, filed once, and acknowledged.
  std::string raw =
      "Message-ID: <reply-1@example.com>\r\nFrom: Tia <tia@example.com>\r\nTo: jo@inbox.tallowbrook.test\r\n"
      "Subject: Re: Bond top-up\r\nDate: Sun, 01 Mar 2026 08:00:00 +0000\r\n\r\nWill do.\r\n";
  std::string hex;
  for (unsigned char ch : raw) {
    static const char* d = "0123456789abcdef";
    hex += d[ch >> 4];
    hex += d[ch & 15];
  }
  ASSERT_EQ(cloud.sql(
                "INSERT INTO sh_inbound_queue (id, owner_id, message_id, from_email, to_email, subject, raw_mime) "
                "VALUES ('5c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c55', '" +
                kCloudOwner +
                "', 'reply-1@example.com', 'tia@example.com', 'jo@inbox.tallowbrook.test', "
                "'Re: Bond top-up', " +
                cloud.blob(hex) + ")"),
            "<none>");
  EXPECT_EQ(linkEventually(
                [&] {
                  return sql(sh.db(), "SELECT COUNT(*) FROM inbound_emails WHERE message_id = 'reply-1@example.com'");
                },
                "1"),
            "1")
      << sh.in.Output();
  EXPECT_EQ(linkEventually(
                [&] { return cloud.sql("SELECT COUNT(*) FROM sh_inbound_queue WHERE delivered_at IS NOT NULL"); }, "1"),
            "1");

  // An instance stopped after fetching and filing but before its acknowledgement: once the lease
  // has run out the row is handed out again, acknowledged, and filed no second time.
  ASSERT_EQ(cloud.sql("UPDATE sh_inbound_queue SET delivered_at = NULL, claimed_at = " + cloud.ago(10)), "<none>");
  EXPECT_EQ(linkEventually([&] { return cloud.sql("SELECT lease_count FROM sh_inbound_queue"); }, "2"), "2")
      << sh.in.Output();
  EXPECT_EQ(linkEventually(
                [&] { return cloud.sql("SELECT COUNT(*) FROM sh_inbound_queue WHERE delivered_at IS NOT NULL"); }, "1"),
            "1");
  EXPECT_EQ(sql(sh.db(), "SELECT COUNT(*) FROM inbound_emails WHERE message_id = 'reply-1@example.com'"), "1");

  // The instance's warnings reach the cloud's error log.
  sh.post("/app/sh/cloud/link", "code=BBBB-BBBB");
  EXPECT_EQ(linkEventually(
                [&] {
                  return cloud.sql(
                      "SELECT CASE WHEN COUNT(*) > 0 THEN 1 ELSE 0 END FROM sh_error_logs "
                      "WHERE msg = 'sh link: code refused by the cloud'");
                },
                "1"),
            "1")
      << sh.in.Output();
  EXPECT_EQ(sh.in.Stop(), 0);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

// A landlord on a linked instance signs a document: the cloud's notary signs and keeps it, the
// instance keeps only the retention date and sends the landlord to the cloud's page, where the
// signature verifies. The notary refuses an upper-case hash and the 201st signature of a day.
TEST_P(InstanceLinkCloud, NotarisesThroughTheCloud) {
  LinkCloudNode cloud(GetParam());
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  SelfHosted sh(cloud.url());
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);
  const std::string doc = "6c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c66";
  const std::string empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  ASSERT_EQ(sql(sh.db(),
                "INSERT INTO documents (id, owner_id, s3_key, filename, content_type, size_bytes, doc_type, sha256) "
                "VALUES ('" +
                    doc + "', '" + kLinkOwner + "', '', 'lease.pdf', 'application/pdf', 0, 'other', '" + empty + "')"),
            "<none>");
  auto signedDoc = sh.post("/app/documents/" + doc + "/sign", "consent=on");
  ASSERT_EQ(signedDoc.status, 303) << signedDoc.body << sh.in.Output();
  EXPECT_EQ(signedDoc.Header("Location"), "https://tallowbrook.test/verify/doc/" + doc) << sh.in.Output();
  EXPECT_EQ(sql(sh.db(), "SELECT COUNT(*) FROM document_signatures"), "0");
  EXPECT_NE(sql(sh.db(), "SELECT retention_until FROM documents WHERE id = '" + doc + "'"), "");
  EXPECT_EQ(cloud.sql("SELECT COUNT(*) FROM document_signatures WHERE owner_id = '" + kCloudOwner + "'"), "1");
  EXPECT_EQ(cloud.sql("SELECT filename FROM documents WHERE id = '" + doc + "'"), "(self-hosted document)");
  EXPECT_NE(cloud.call("GET", "/verify/doc/" + doc).body.find("1 Valid Signatures"), std::string::npos);
  // Signed once: a second confirmation goes to the cloud's page (at the cloud's base URL) and signs nothing.
  EXPECT_EQ(sh.post("/app/documents/" + doc + "/sign", "consent=on").Header("Location"),
            cloud.url() + "/verify/doc/" + doc);
  EXPECT_EQ(cloud.sql("SELECT COUNT(*) FROM document_signatures"), "1");

  const std::string grant = sql(sh.db(), "SELECT value FROM tb_config WHERE key = 'sh_grant'");
  auto notary = [&](const std::string& hash) {
    Plain a;
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, ("Authorization: Bearer " + grant).c_str());
    h = curl_slist_append(h, "Content-Type: application/json");
    std::string body = nlohmann::json{{"document_id", doc},
                                      {"document_hash", hash},
                                      {"signer_name", "Jo"},
                                      {"signer_email", "jo@ex.com"},
                                      {"signer_role", "landlord"}}
                           .dump();
    curl_easy_setopt(c, CURLOPT_URL, (cloud.url() + "/api/sh/notary/sign").c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, linkCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return a;
  };
  std::string upper = empty;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto refused = notary(upper);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, "{\"error\":\"document_hash must be lowercase hex\"}\n");
  // 198 more signatures in the last day: the 200th passes, the 201st is refused.
  std::string instance = cloud.sql("SELECT id FROM sh_instances");
  for (int i = 0; i < 198; ++i)
    ASSERT_EQ(cloud.sql(
                  "INSERT INTO sh_instance_events (id, sh_instance_id, owner_id, event_type, created_at) VALUES ('" +
                  runtimeID(i) + "', '" + instance + "', '" + kCloudOwner + "', 'sh_notary_signed', " + cloud.ago(60) +
                  ")"),
              "<none>");
  auto ok = notary(empty);
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("\"verification_url\":\"https://tallowbrook.test/verify/doc/" + doc + "\""), std::string::npos)
      << ok.body;
  auto limited = notary(empty);
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(limited.body.find("Notary daily limit reached (200 signatures/day)"), std::string::npos) << limited.body;
  EXPECT_EQ(sh.in.Stop(), 0);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

// A linked instance's address type-ahead and council figures come from the cloud, which answers
// from its own address sources (here the loopback fake of the LINZ service and a council layer).
TEST_P(InstanceLinkCloud, AddressTypeAheadAndCouncilFiguresThroughTheCloud) {
  addrfake::FakeSources fake;
  fake.addAddress({1001, "12", "Queen Street", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  fake.addAddress({1002, "12", "Queen Street West", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  fake.addBuilding("Kelburn", "Wellington", "Wellington City");
  fake.addFeature("wellington_city", "Address",
                  R"({"Address":"12 Queen Street\nKelburn\nWellington 6012","CapitalValue":"$1,250,000",)"
                  R"("LandArea":650,"Title":"WN1/23"})");
  LinkCloudNode cloud(GetParam(), {{"LINZ_API_KEY", "key"},
                                   {"LINZ_ROOT_URL", fake.linzRoot()},
                                   {"COUNCIL_LAYER_URLS", "wellington_city=" + fake.layerURL("wellington_city")}});
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  SelfHosted sh(cloud.url());
  auto suggest = [&](const std::string& q) {
    auto r = sh.page("/app/api/address-suggest?q=" + q);
    EXPECT_EQ(r.status, 200) << q;
    EXPECT_EQ(r.Header("Content-Type"), "application/json") << q;
    return nlohmann::json::parse(r.body, nullptr, false);
  };

  // Not linked: the instance's own (empty) copy, and nobody is asked.
  {
    auto r = sh.page("/app/api/address-suggest?q=12%20Queen");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(nlohmann::json::parse(r.body, nullptr, false), nlohmann::json::array()) << r.body;
    EXPECT_EQ(r.Header("X-Address-Data"), "none");  // the form says suggestions need address data
  }
  EXPECT_TRUE(fake.requests().empty());
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);

  // Linked: the cloud asks the address service and the rows it names are kept on the instance.
  auto first = suggest("12%20Queen");
  ASSERT_EQ(first.size(), 2u) << first.dump() << cloud.in.Output();
  EXPECT_EQ(first[0]["full_address"], "12 Queen Street, Kelburn, Wellington");
  EXPECT_EQ(first[0]["address_id"], 1001);
  auto linz = fake.requests("/linz/");
  ASSERT_EQ(linz.size(), 1u);
  EXPECT_EQ(linz[0].query["CQL_FILTER"], "full_address ILIKE '%12 Queen%' AND address_lifecycle='Current'");
  // The cloud's request log (written out twice a second) shows the instance's call answered.
  const std::regex logged(R"(/api/sh/address-suggest\?q=12\+Queen HTTP/1\.1" from \S+ - 200 )");
  EXPECT_EQ(linkEventually([&] { return std::to_string(std::regex_search(cloud.in.Output(), logged)); }, "1", 5), "1")
      << cloud.in.Output();
  EXPECT_EQ(sql(sh.db(),
                "SELECT group_concat(address_id, ',') FROM (SELECT address_id FROM linz_addresses ORDER BY 1)"),
            "1001,1002");

  // Three local matches are not a full page: the cloud's rows lead, the local one follows, once each.
  ASSERT_EQ(sql(sh.db(),
                "INSERT INTO linz_addresses (address_id, full_address, full_road_name, suburb_locality, town_city) "
                "VALUES (5, '1 Queen Lane, Kelburn, Wellington', '1 Queen Lane', 'Kelburn', 'Wellington')"),
            "<none>");
  auto merged = suggest("Queen");
  ASSERT_EQ(merged.size(), 3u) << merged.dump();
  EXPECT_EQ(merged[0]["address_id"], 1001);
  EXPECT_EQ(merged[1]["address_id"], 1002);
  EXPECT_EQ(merged[2]["full_address"], "1 Queen Lane, Kelburn, Wellington");
  EXPECT_EQ(merged[2]["address_id"], 5) << "a kept row keeps its national id";

  // The market-rent hint, with no figures held here, asks the cloud for the suburb's and keeps them.
  ASSERT_EQ(cloud.sql(
                "INSERT INTO market_rent_data (id, suburb, city, bedrooms, median_rent_cents, sample_count, "
                "period_start, period_end) VALUES ('9c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c99', 'Kelburn', 'Wellington', "
                "2, 65000, 12, '2026-01-01', '2026-01-31')"),
            "<none>");
  auto hint = sh.page("/app/api/market-rent-hint?suburb=Kelburn&bedrooms=2");
  EXPECT_EQ(hint.status, 200);
  EXPECT_NE(hint.body.find("$650"), std::string::npos) << hint.body;
  EXPECT_EQ(sql(sh.db(), "SELECT median_rent_cents FROM market_rent_data WHERE suburb = 'Kelburn'"), "65000");

  // Saving the picked address: the cloud's council figures reach the instance's property.
  auto saved = sh.post("/app/properties",
                       "address_line1=12+Queen+Street&suburb=Kelburn&city=Wellington&postcode=6012"
                       "&bedrooms=2&linz_address_id=1001");
  ASSERT_EQ(saved.status, 303) << saved.body;
  const std::string where =
      " FROM properties WHERE owner_id = '" + kLinkOwner + "' AND address_line1 = '12 Queen Street'";
  EXPECT_EQ(linkEventually([&] { return sql(sh.db(), "SELECT capital_value_cents" + where); }, "125000000"),
            "125000000")
      << sh.in.Output();
  EXPECT_EQ(sql(sh.db(), "SELECT linz_address_id || ' ' || title_number || ' ' || territorial_authority" + where),
            "1001 WN1/23 Wellington City");
  EXPECT_FALSE(fake.requests("/arcgis/wellington_city/").empty());

  // The cloud away: the instance's own rows answer.
  EXPECT_EQ(cloud.in.Stop(), 0);
  auto away = suggest("Queen%20Lane");
  ASSERT_EQ(away.size(), 1u) << away.dump();
  EXPECT_EQ(away[0]["full_address"], "1 Queen Lane, Kelburn, Wellington");
  EXPECT_EQ(sh.in.Stop(), 0);
}

// A letter e-mailed from a linked instance carries its signature inside the PDF, made with the
// instance's own key: pdfsig lists exactly one, valid over the whole file; the cloud's notary holds
// the hash of exactly those bytes; the instance's upload check finds it intact.
TEST_P(InstanceLinkCloud, LettersCarryTheirSignatureInsideThePDF) {
  LinkCloudNode cloud(GetParam());
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  SelfHosted sh(cloud.url());
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);
  auto letter = sh.post("/app/tenancies/" + kTenancy + "/email-letter",
                        "letter_type=breach_notice&breach_type=damage&breach_details=The+fence+is+down."
                        "&remedy_action=Repair+the+fence.&landlord_name=Jo&weekly_rent_cents=60000");
  ASSERT_EQ(letter.status, 303) << letter.body << sh.in.Output();
  const std::string doc = sql(sh.db(), "SELECT id FROM documents WHERE tenancy_id = '" + kTenancy + "'");
  const std::string hash = sql(sh.db(), "SELECT sha256 FROM documents WHERE id = '" + doc + "'");
  EXPECT_EQ(cloud.sql("SELECT COUNT(*) FROM document_signatures WHERE document_id = '" + doc +
                      "' AND document_hash = '" + hash + "'"),
            "1");
  EXPECT_EQ(sql(sh.db(), "SELECT COUNT(*) FROM document_signatures"), "0");
  // With no signature recorded here the download is the stored file, byte for byte.
  auto file = sh.page("/app/documents/" + doc + "/download-certified");
  ASSERT_EQ(file.status, 200);
  ASSERT_EQ(file.body.rfind("%PDF-", 0), 0u);
  const std::string path = sh.in.DataDir() + "/letter-check.pdf";
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.body.data(), 1, file.body.size(), out);
    std::fclose(out);
  }
  std::string listed;
  if (FILE* p = popen(("pdfsig " + path + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) listed.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(listed.find("Signature #1"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Signature #2"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Signature Validation: Signature is Valid."), std::string::npos) << listed;
  EXPECT_NE(listed.find("Total document signed"), std::string::npos) << listed;
  // Drawn with the carried fonts, every one embedded (the instance reads fontconfig only for its
  // first letter, not at start).
  std::string fonts;
  if (FILE* p = popen(("pdffonts " + path + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) fonts.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
  EXPECT_EQ(sh.in.Stop(), 0);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

// A linked instance's grant opens the cloud's geocode endpoint (the cloud's copy of the national
// address register) and its bond API proxy (to the loopback bond service, with the cloud's own
// application token); without the grant both answer 401.
TEST_P(InstanceLinkCloud, GeocodesAndReachesTheBondServiceWithTheGrant) {
  bondfake::FakeBond bond("bond-client", "bond-secret", "bond-key-2l");
  LinkCloudNode cloud(GetParam(), {{"MBIE_BOND_CLIENT_ID", "bond-client"},
                                   {"MBIE_BOND_CLIENT_SECRET", "bond-secret"},
                                   {"MBIE_BOND_SUBSCRIPTION_KEY_2L", "bond-key-2l"},
                                   {"MBIE_BOND_GATEWAY_URL", bond.origin()},
                                   {"MBIE_BOND_TOKEN_URL", bond.tokenURL()}});
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  ASSERT_EQ(cloud.sql("INSERT INTO linz_addresses (address_id, full_address, gd2000_xcoord, gd2000_ycoord) VALUES "
                      "(3001, '12 Kauri Road, Mount Eden, Auckland 1024', 174.7633, -36.8485)"),
            "<none>");
  SelfHosted sh(cloud.url());
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);
  const std::string grant = sql(sh.db(), "SELECT value FROM tb_config WHERE key = 'sh_grant'");
  ASSERT_EQ(grant.size(), 64u) << grant;
  auto send = [&](const std::string& method, const std::string& path, const std::string& auth, const std::string& body,
                  const std::string& type) {
    Plain a;
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, "Expect:");
    if (!auth.empty()) h = curl_slist_append(h, ("Authorization: Bearer " + auth).c_str());
    if (!type.empty()) h = curl_slist_append(h, ("Content-Type: " + type).c_str());
    curl_easy_setopt(c, CURLOPT_URL, (cloud.url() + path).c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method != "GET") {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, linkCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
    return a;
  };

  const std::string address = R"({"address_line1":"12 Kauri Road","suburb":"Mount Eden","city":"Auckland"})";
  EXPECT_EQ(send("POST", "/api/sh/geocode", "", address, "application/json").status, 401);
  Plain geo = send("POST", "/api/sh/geocode", grant, address, "application/json");
  EXPECT_EQ(geo.status, 200) << geo.body;
  EXPECT_EQ(
      geo.body,
      "{\"address_id\":3001,\"lat\":-36.8485,\"lng\":174.7633,\"full_address\":\"12 Kauri Road, Mount Eden, Auckland "
      "1024\"}\n");
  Plain far = send("POST", "/api/sh/geocode", grant, R"({"address_line1":"1 Nowhere Terrace","city":"Bluff"})", "");
  EXPECT_EQ(far.status, 404);
  EXPECT_EQ(far.body, "{\"error\":\"no match\"}\n");

  const std::string lodgement = R"({"landlordId":"L1"})";
  EXPECT_EQ(send("POST", "/api/license/proxy/bond/2l/registration", "", lodgement, "application/json").status, 401);
  EXPECT_TRUE(bond.requests().empty());
  Plain reg = send("POST", "/api/license/proxy/bond/2l/registration?x=1", grant, lodgement, "application/json");
  EXPECT_EQ(reg.status, 201) << reg.body << cloud.in.Output();
  EXPECT_EQ(reg.body, R"({"submissionId":"REG-1"})");
  auto sent = bond.requests("/registration");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/gateway/tenancy-services/tenancy-bond/v3/registration");
  EXPECT_EQ(sent[0].query, "");
  EXPECT_EQ(sent[0].authorization, "Bearer app-token");
  EXPECT_EQ(sent[0].subscriptionKey, "bond-key-2l");
  EXPECT_EQ(sent[0].body, lodgement);
  // Every method reaches the service; its own refusal comes back as it was.
  Plain missing = send("DELETE", "/api/license/proxy/bond/2l/lodgements/L-9", grant, "", "");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, R"({"message":"Resource not found"})");
  EXPECT_EQ(bond.requests("/lodgements/L-9").at(0).method, "DELETE");
  EXPECT_EQ(sh.in.Stop(), 0);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, InstanceLinkCloud, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "PostgreSQL" : "SQLite"; });

// A linked instance pulls its cloud account and pushes its own data up, each as a signed document:
// a byte changed on the way in is refused with nothing written; the upload is checked against the
// instance's registered key (an unsigned one refused), lands once however often it runs, keeps an
// archived property counted, refuses a row carrying another account's id, and shows counts that
// differ after the upload as an error.
TEST_P(InstanceLinkCloud, MigratesBothWaysWithSignedDocuments) {
  LinkCloudNode cloud(GetParam());
  const std::string cloudProp = "8c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c81",
                    otherProp = "9c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c91";
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner +
                      "', 'jo@ex.com', 'Jo'), ('" + kOtherOwner + "', 'bo@ex.com', 'Bo')"),
            "<none>");
  ASSERT_EQ(cloud.sql("INSERT INTO properties (id, owner_id, address_line1, city, archived_at) VALUES ('" + cloudProp +
                      "', '" + kCloudOwner + "', 'Rata Street 5', 'Napier', '2026-01-10 00:00:00'), ('" + otherProp +
                      "', '" + kOtherOwner + "', 'Other Road 1', 'Timaru', NULL)"),
            "<none>");
  ASSERT_EQ(cloud.sql(
                "INSERT INTO tenants (id, owner_id, full_name) VALUES ('8c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c82', '" +
                kCloudOwner + "', 'Hemi')"),
            "<none>");
  // A document of the cloud account, whose file stays in the cloud's store when the rows move.
  ASSERT_EQ(cloud.sql("INSERT INTO documents (id, owner_id, property_id, s3_key, filename) VALUES "
                      "('8c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c84', '" +
                      kCloudOwner + "', '" + cloudProp + "', '" + kCloudOwner +
                      "/docs/8c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c84/bond.pdf', 'bond.pdf')"),
            "<none>");
  CloudProxy proxy(cloud.url());
  SelfHosted sh(proxy.url());
  ASSERT_EQ(sql(sh.db(),
                "INSERT INTO documents (id, owner_id, property_id, s3_key, filename) VALUES "
                "('5c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c99', '" +
                    kLinkOwner + "', '1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11', '" + kLinkOwner +
                    "/docs/5c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c99/lease.pdf', 'lease.pdf')"),
            "<none>");
  // Unlinked: no migration buttons, and the posts say so.
  EXPECT_EQ(sh.page("/app/settings").body.find("Import from cloud"), std::string::npos);
  EXPECT_EQ(sh.post("/app/settings/migrate/from-cloud", "x=1").Header("Location"),
            "/app/settings?tab=migrate&flash=ERR:flash.migrate.not_linked");
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);
  std::string settings = sh.page("/app/settings").body;
  EXPECT_NE(settings.find("Import from cloud"), std::string::npos);
  EXPECT_NE(settings.find("Upload to cloud"), std::string::npos);

  auto state = [&] {
    return sql(sh.db(),
               "SELECT group_concat(id || '|' || address_line1, ';') FROM (SELECT id, address_line1 FROM properties ORDER BY id)") +
           "#" + sql(sh.db(), "SELECT group_concat(id, ';') FROM (SELECT id FROM tenants ORDER BY id)");
  };
  const std::string before = state();
  proxy.tamperExport = true;
  EXPECT_EQ(sh.post("/app/settings/migrate/from-cloud", "x=1").Header("Location"),
            "/app/settings?tab=migrate&flash=ERR:flash.migrate.integrity_failed");
  EXPECT_EQ(state(), before);
  proxy.tamperExport = false;
  auto pulled = sh.post("/app/settings/migrate/from-cloud", "x=1");
  EXPECT_EQ(pulled.status, 303);
  EXPECT_EQ(pulled.Header("Location"),
            "/app/?flash=flash.migrate.from_cloud_success_files|count.properties:1|count.tenants:1|"
            "count.transactions:0|count.documents:1")
      << sh.in.Output();
  EXPECT_NE(
      sh.page(pulled.Header("Location"))
          .body.find(
              "Import complete: 1 property, 1 tenant, 0 transactions imported from cloud. The files of 1 document "
              "stayed in the cloud"),
      std::string::npos);
  EXPECT_EQ(
      sql(sh.db(),
          "SELECT owner_id || '|' || address_line1 || '|' || (archived_at IS NOT NULL) FROM properties WHERE id = '" +
              cloudProp + "'"),
      kLinkOwner + "|Rata Street 5|1");

  // Up again: the account's rows and the instance's, the archived property counted on both sides.
  const std::string pushed =
      "/app/settings?tab=migrate&flash=flash.migrate.to_cloud_success_files|count.properties:2|"
      "count.tenants:2|count.transactions:0|count.documents:2";
  auto up = sh.post("/app/settings/migrate/to-cloud", "x=1");
  EXPECT_EQ(up.Header("Location"), pushed) << sh.in.Output() << cloud.in.Output();
  EXPECT_NE(sh.page(pushed).body.find(
                "Uploaded to cloud: 2 properties, 2 tenants, 0 transactions. The files of 2 documents "
                "stayed on this instance"),
            std::string::npos);
  auto counts = [&] {
    return cloud.sql("SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = '" + kCloudOwner + "') || '|' || " +
                     "(SELECT COUNT(*) FROM tenants WHERE owner_id = '" + kCloudOwner + "') || '|' || " +
                     "(SELECT COUNT(*) FROM tenancies WHERE owner_id = '" + kCloudOwner + "') || '|' || " +
                     "(SELECT COUNT(*) FROM documents WHERE owner_id = '" + kCloudOwner + "')");
  };
  EXPECT_EQ(counts(), "2|2|1|2");
  EXPECT_EQ(cloud.sql("SELECT s3_key FROM documents WHERE owner_id = '" + kCloudOwner + "' AND filename = 'lease.pdf'"),
            kCloudOwner + "/docs/5c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c99/lease.pdf");
  EXPECT_EQ(sh.post("/app/settings/migrate/to-cloud", "x=1").Header("Location"), pushed);
  EXPECT_EQ(counts(), "2|2|1|2");

  // An upload stripped of its signature is refused by the cloud.
  proxy.unsignUpload = true;
  EXPECT_EQ(sh.post("/app/settings/migrate/to-cloud", "x=1").Header("Location"),
            "/app/settings?tab=migrate&flash=ERR:flash.migrate.cloud_import_failed");
  proxy.unsignUpload = false;
  const std::string grant = sql(sh.db(), "SELECT value FROM tb_config WHERE key = 'sh_grant'");
  Plain unsigned_;
  {
    CURL* c = curl_easy_init();
    curl_slist* h = curl_slist_append(nullptr, ("Authorization: Bearer " + grant).c_str());
    h = curl_slist_append(h, "Content-Type: application/json");
    const std::string doc = R"({"version":1,"source":"self_hosted","owner":null})";
    curl_easy_setopt(c, CURLOPT_URL, (cloud.url() + "/api/sh/data-import").c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, doc.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, linkCollect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &unsigned_.body);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &unsigned_.status);
    curl_slist_free_all(h);
    curl_easy_cleanup(c);
  }
  EXPECT_EQ(unsigned_.status, 403);
  EXPECT_NE(unsigned_.body.find("Unsigned migration export"), std::string::npos) << unsigned_.body;

  // A row carrying another account's property id is refused; that account's row stays as it was.
  ASSERT_EQ(sql(sh.db(), "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" + otherProp + "', '" +
                             kLinkOwner + "', 'Taken over', 'Napier')"),
            "<none>");
  const std::string taken = sh.post("/app/settings/migrate/to-cloud", "x=1").Header("Location");
  EXPECT_TRUE(taken.starts_with("/app/settings?tab=migrate&flash=ERR:flash.migrate.cloud_refused|")) << taken;
  EXPECT_NE(sh.page(taken).body.find("belongs to another account"), std::string::npos) << taken;
  EXPECT_EQ(cloud.sql("SELECT owner_id || '|' || address_line1 FROM properties WHERE id = '" + otherProp + "'"),
            kOtherOwner + "|Other Road 1");
  EXPECT_EQ(counts(), "2|2|1|2");

  // A record the cloud cannot hold (a tenant's name with a NUL, which an older instance stored)
  // is named on the instance's page as the answer of the cloud (422, never 500), and nothing
  // moves; corrected on the instance, the move goes through.
  ASSERT_EQ(sql(sh.db(), "DELETE FROM properties WHERE id = '" + otherProp + "'"), "<none>");
  ASSERT_EQ(sql(sh.db(),
                "UPDATE tenants SET full_name = 'Ann' || char(0) || 'Smith' WHERE id = (SELECT MIN(id) FROM tenants)"),
            "<none>");
  const std::string nul = sh.post("/app/settings/migrate/to-cloud", "x=1").Header("Location");
  EXPECT_TRUE(nul.starts_with("/app/settings?tab=migrate&flash=ERR:flash.migrate.cloud_refused|")) << nul;
  const std::string named = sh.page(nul).body;
  EXPECT_NE(named.find("AnnSmith"), std::string::npos) << nul;
  EXPECT_NE(named.find("column full_name: holds a NUL character, which cannot be stored"), std::string::npos) << nul;
  EXPECT_NE(named.find("Nothing was moved: correct this record on this instance and move again."), std::string::npos);
  EXPECT_EQ(counts(), "2|2|1|2");
  ASSERT_EQ(sql(sh.db(), "UPDATE tenants SET full_name = 'Ann Smith' WHERE instr(full_name, char(0)) > 0"), "<none>");
  EXPECT_EQ(sh.post("/app/settings/migrate/to-cloud", "x=1").Header("Location"), pushed);

  // The cloud account holds a row the upload does not carry: the rows land, and the counts that
  // differ are shown as an error, never as success.
  ASSERT_EQ(cloud.sql(
                "INSERT INTO tenants (id, owner_id, full_name) VALUES ('8c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c83', '" +
                kCloudOwner + "', 'Aroha')"),
            "<none>");
  auto differ = sh.post("/app/settings/migrate/to-cloud", "x=1");
  EXPECT_EQ(differ.status, 303);
  const std::string where = differ.Header("Location");
  EXPECT_TRUE(where.starts_with("/app/settings?tab=migrate&flash=ERR:flash.migrate.counts_differ|")) << where;
  const std::string shown = sh.page(where).body;
  const size_t banner = shown.find("id=\"flash-banner\" role=\"alert\"");
  EXPECT_NE(banner, std::string::npos) << where;
  EXPECT_NE(shown.find("Imported, but the counts differ: tenants 2 sent, 3 in the cloud", banner), std::string::npos)
      << (banner == std::string::npos ? "" : shown.substr(banner, 400));
  EXPECT_EQ(counts(), "2|3|1|2");
  EXPECT_EQ(sh.in.Stop(), 0);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

// Without the test setting, the tests' keys (their private halves public) are named at start-up on
// both ends and trusted by neither: the instance imports no export they could have signed.
TEST(InstanceLink, TheTestsKeysAreRefusedOutsideTheTests) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  const std::string keys = std::string(src ? src : ".") + "/tests/keys/";
  LinkCloudNode cloud(false,
                      {{"TRUST_TEST_KEYS", ""}, {"POMREL_DOC_DECRYPT_KEY", ReadFile(keys + "pomrel-doc-test.key")}});
  const std::string refused = "msg=\"test keys in use, their private halves public: what they sign is refused";
  EXPECT_NE(cloud.in.Output().find(refused), std::string::npos) << cloud.in.Output();
  EXPECT_NE(cloud.in.Output().find("keys=\"cloud export, payment-reputation document\""), std::string::npos);
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  SelfHosted sh(cloud.url(), {{"TRUST_TEST_KEYS", ""}});
  EXPECT_NE(sh.in.Output().find(refused), std::string::npos) << sh.in.Output();
  EXPECT_NE(sh.in.Output().find("keys=\"release, cloud export, payment-reputation document\""), std::string::npos);
  ASSERT_EQ(sh.post("/app/sh/cloud/link", "code=" + linkCode(cloud, kCloudOwner)).status, 303);
  const std::string before = sql(sh.db(), "SELECT COUNT(*) FROM properties");
  EXPECT_EQ(sh.post("/app/settings/migrate/from-cloud", "x=1").Header("Location"),
            "/app/settings?tab=migrate&flash=ERR:flash.migrate.test_key");
  EXPECT_EQ(sql(sh.db(), "SELECT COUNT(*) FROM properties"), before);
  EXPECT_EQ(cloud.in.Stop(), 0);
}

TEST(InstanceLink, ACloudThatIsAwayIsNamedAndMailFailsClearly) {
  const int closed = FreePort();
  SelfHosted sh("http://127.0.0.1:" + std::to_string(closed));
  // A linked instance (as after linking) whose cloud does not answer, started again: it checks in
  // at once and fails.
  ASSERT_EQ(sql(sh.db(), "INSERT INTO tb_config (key, value) VALUES ('sh_link_account', 'jo@ex.com')"), "<none>");
  ASSERT_EQ(sh.in.Stop(), 0);
  sh.in.Start();
  for (int i = 0; i < 100 && sql(sh.db(), "SELECT value FROM tb_config WHERE key = 'sh_last_error'") == "<none>"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sh.page("/app/properties").status, 200);
  std::string page = sh.page("/app/sh/cloud").body;
  EXPECT_NE(page.find("heartbeat HTTP: "), std::string::npos) << page.substr(0, 2000);
  auto started = std::chrono::steady_clock::now();
  auto topup = sh.post("/app/tenancies/" + kTenancy + "/bond-topup-notify", "x=1");
  EXPECT_EQ(topup.Header("Location"), "/app/tenancies/" + kTenancy + "?flashErr=flash.bond_topup_notify_failed");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  std::string health;
  for (int i = 0; i < 50; ++i) {
    auto h = sh.in.Get("/healthz");
    EXPECT_EQ(h.status, 200);
    health = h.body;
    if (health.find("\"cloud\":\"WARN: ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto j = nlohmann::json::parse(health);
  EXPECT_EQ(j["checks"]["cloud"].get<std::string>().rfind("WARN: ", 0), 0u) << health;
  EXPECT_EQ(sh.in.Stop(), 0);
}

namespace {

// A request with a body of its own type (an archive) or none, its answer's bytes kept whole.
Plain rawCall(const std::string& url, const std::string& owner, const std::string& method, const std::string& body = "",
              const std::string& contentType = "") {
  Plain a;
  CURL* c = curl_easy_init();
  curl_slist* h = nullptr;
  const std::string csrf(64, 'c');
  h = curl_slist_append(h, ("Cookie: tb_session=" + auth::SignToken(owner, kLinkSecret) + "; tb_csrf=" + csrf).c_str());
  h = curl_slist_append(h, ("X-CSRF-Token: " + csrf).c_str());
  if (!contentType.empty()) h = curl_slist_append(h, ("Content-Type: " + contentType).c_str());
  if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, linkCollect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  return a;
}

// One entry of a ZIP held in memory, read by unzip.
std::string zipEntry(const std::string& zip, const std::string& entry) {
  const std::string dir = TempDir("tb-move-zip");
  WriteFile(dir + "/a.zip", zip);
  std::string out;
  FILE* p = popen(("unzip -p '" + dir + "/a.zip' '" + entry + "' 2>/dev/null").c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// The id that a redirect to "<prefix><id>..." names.
std::string idAfter(const std::string& location, const std::string& prefix) {
  auto at = location.find(prefix);
  return at == std::string::npos ? "" : location.substr(at + prefix.size(), 36);
}

}  // namespace

// A self-hosted landlord becomes a property manager through the settings page, adds a landlord,
// puts the property under it, sets a fee, makes a statement whose rent line takes money into trust
// and pays some of it out, all through
// the application's forms; the instance's archive goes into a cloud account on PostgreSQL, which
// shows the same landlord, statement and trust balance; both account downloads hold them.
TEST(InstanceToCloud, PropertyManagersOfficeMovesWhole) {
  LinkCloudNode cloud(true);
  ASSERT_EQ(cloud.sql("INSERT INTO owners (id, email, full_name) VALUES ('" + kCloudOwner + "', 'jo@ex.com', 'Jo')"),
            "<none>");
  SelfHosted sh(cloud.url());
  const std::string prop = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";

  auto converted = sh.post("/app/settings/convert-to-pm", "x=1");
  ASSERT_EQ(converted.status, 303) << converted.body;
  auto contact =
      sh.post("/app/pm/contacts/new", "name=Hemi+Walker&email=hemi%40example.nz&bank_account=12-3456-7890123-00");
  ASSERT_EQ(contact.status, 303) << contact.body;
  const std::string lc = idAfter(contact.Header("Location"), "/app/pm/contacts/");
  ASSERT_EQ(lc.size(), 36u) << contact.Header("Location");
  EXPECT_EQ(sh.post("/app/pm/properties/" + prop + "/assign-contact", "contact_id=" + lc).status, 303);
  EXPECT_EQ(sh.post("/app/pm/contacts/" + lc + "/fees",
                    "fee_type=management&rate_type=percent&rate=8.50&effective_from=2025-01-01")
                .status,
            303);
  auto generated =
      sh.post("/app/pm/statements/generate", "landlord_contact_id=" + lc + "&period_year=2025&period_month_num=02");
  ASSERT_EQ(generated.status, 303) << generated.body;
  const std::string stmt = idAfter(generated.Header("Location"), "/app/pm/statements/");
  ASSERT_EQ(stmt.size(), 36u) << generated.Header("Location");
  EXPECT_EQ(sh.post("/app/pm/statements/" + stmt + "/lines",
                    "line_type=rent&description=Rent+February&amount_dollars=600.00&line_date=2025-02-03&property_id=" +
                        prop)
                .status,
            303);
  EXPECT_EQ(sh.post("/app/pm/trust/ledger/adjust",
                    "direction=debit&amount=51.00&description=Paid+to+landlord&notes=Part+payout"
                    "&entry_date=2025-02-20&landlord_contact_id=" +
                        lc)
                .status,
            303);
  // The rent line took $600 into trust; the payout took $51 out.
  ASSERT_EQ(sql(sh.db(),
                "SELECT group_concat(entry_type || ':' || amount_cents, ',') FROM (SELECT * FROM trust_ledger_entries "
                "ORDER BY entry_date)"),
            "receipt:60000,disbursement:5100");
  ASSERT_EQ(sql(sh.db(), "SELECT COUNT(*) FROM fee_schedules"), "1");

  // The instance's archive, into the cloud account (a property manager's too).
  const std::string instanceURL = sh.in.BaseURL();
  auto archive =
      sh.in.Request("GET", "/app/account/export-cloud",
                    {{"Cookie", "tb_session=" + auth::SignToken(kLinkOwner, kLinkSecret) + "; tb_csrf=" + sh.csrf}});
  ASSERT_EQ(archive.status, 200) << archive.body.substr(0, 300);
  EXPECT_NE(zipEntry(archive.body, "data/landlord_contacts.json").find("Hemi Walker"), std::string::npos);
  EXPECT_EQ(cloud.call("POST", "/app/settings/convert-to-pm", kCloudOwner, "x=1").status, 303);
  Plain imported =
      rawCall(cloud.url() + "/app/account/import-self-hosted", kCloudOwner, "POST", archive.body, "application/zip");
  ASSERT_EQ(imported.status, 200) << imported.body;
  auto j = nlohmann::json::parse(imported.body);
  EXPECT_EQ(j["rows_imported"]["landlord_contacts"], 1) << imported.body;
  EXPECT_EQ(j["rows_imported"]["fee_schedules"], 1);
  EXPECT_EQ(j["rows_imported"]["owner_statements"], 1);
  EXPECT_EQ(j["rows_imported"]["owner_statement_lines"], 1);
  EXPECT_EQ(j["rows_imported"]["trust_ledger_entries"], 2);
  EXPECT_EQ(cloud.sql("SELECT landlord_contact_id::text FROM properties WHERE id = '" + prop + "'"), lc);

  // The cloud's pages show the landlord, the statement and the trust balance ($600 in, $51 out).
  Plain contacts = cloud.call("GET", "/app/pm/contacts", kCloudOwner);
  ASSERT_EQ(contacts.status, 200);
  EXPECT_NE(contacts.body.find("Hemi Walker"), std::string::npos);
  EXPECT_NE(contacts.body.find("$549"), std::string::npos) << "no trust balance beside the landlord";
  EXPECT_EQ(cloud.call("GET", "/app/pm/contacts/" + lc, kCloudOwner).status, 200);
  Plain statement = cloud.call("GET", "/app/pm/statements/" + stmt, kCloudOwner);
  ASSERT_EQ(statement.status, 200);
  EXPECT_NE(statement.body.find("Rent February"), std::string::npos);
  Plain ledger = cloud.call("GET", "/app/pm/trust/ledger", kCloudOwner);
  ASSERT_EQ(ledger.status, 200);
  EXPECT_NE(ledger.body.find("Paid to landlord"), std::string::npos);
  EXPECT_NE(ledger.body.find("$549"), std::string::npos);

  // Both account downloads hold the landlord, the statement and the ledger.
  Plain cloudDownload = rawCall(cloud.url() + "/app/account/download", kCloudOwner, "GET");
  ASSERT_EQ(cloudDownload.status, 200) << cloudDownload.body.substr(0, 300);
  auto instanceDownload = sh.page("/app/account/download");
  ASSERT_EQ(instanceDownload.status, 200) << instanceDownload.body.substr(0, 300);
  for (const std::string* zip : {&cloudDownload.body, &instanceDownload.body}) {
    EXPECT_NE(zipEntry(*zip, "data/landlord_contacts.json").find("\"name\":\"Hemi Walker\""), std::string::npos);
    EXPECT_NE(zipEntry(*zip, "data/owner_statements.json").find(stmt), std::string::npos);
    EXPECT_NE(zipEntry(*zip, "data/fee_schedules.json").find("\"fee_type\":\"management\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(zipEntry(*zip, "data/trust_ledger_entries.json")).size(), 2u);
    const std::string index = zipEntry(*zip, "index.html");
    EXPECT_NE(index.find("<h2>Trust Ledger</h2>"), std::string::npos);
    EXPECT_NE(index.find("Paid to landlord"), std::string::npos);
    EXPECT_NE(index.find("<td class=\"credit\">$549</td>"), std::string::npos) << index.substr(0, 2000);
  }
}
