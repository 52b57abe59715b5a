// The cloud edition seen from outside, on PostgreSQL (as the application role) with object
// storage: start-up and its refusals, the health report with its cloud checks, and signing in.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "auth/token.h"
#include "cloud_node.h"
#include "instance.h"
#include "store/postgres/migrate.h"
#include "store/postgres/testing.h"
#include "store/s3/s3store.h"

using namespace tbtest;
using namespace cloudtest;

namespace {

const std::string kCloudTestOwner = "11111111-1111-4111-8111-111111111111";

}  // namespace

TEST(CloudEdition, ServesOnPostgresWithObjectStorageAndSignsIn) {
  ASSERT_FALSE(s3URL().empty()) << "no S3 test server (run through ctest)";
  // On an empty database, which the node migrates as it starts.
  CloudNode node({}, true, true);
  auto [status, body] = node.request("GET", "/healthz");
  ASSERT_EQ(status, 200) << body << node.in.Output();
  auto j = nlohmann::json::parse(body);
  EXPECT_EQ(j["status"], "ok");
  EXPECT_EQ(j["checks"]["database"], "ok");
  EXPECT_EQ(j["checks"]["s3"], "ok");
  EXPECT_EQ(j["read_pool"], "not_configured");
  long last = 0;  // the highest file number; reserved numbers may leave gaps
  for (const auto& f : store::PostgresMigrations()) last = std::max(last, std::stol(std::string(f.name)));
  EXPECT_EQ(j["migration"], last);
  EXPECT_EQ(one(node.db, "SELECT COUNT(*) FROM schema_migrations"), std::to_string(store::PostgresMigrations().size()));

  // Sign-in reads the account and writes the login record on PostgreSQL.
  ASSERT_EQ(one(node.db, "INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('" +
                             kCloudTestOwner + "', 'jo@example.com', 'Jo', '" + bcrypt(kCloudPassword) +
                             "', now()) RETURNING 1"),
            "1");
  auto bad =
      node.request("POST", "/auth/login", R"({"email":"jo@example.com","password":"wrong"})", "application/json");
  EXPECT_NE(bad.first, 200) << bad.second;
  // Wrong passwords are counted per account and client address.
  EXPECT_EQ(one(node.db, "SELECT failures FROM login_failures WHERE owner_id = '" + kCloudTestOwner + "'"), "1");
  auto ok = node.request("POST", "/auth/login", R"({"email":"jo@example.com","password":")" + kCloudPassword + "\"}",
                         "application/json");
  EXPECT_EQ(ok.first, 200) << ok.second << node.in.Output();
  EXPECT_EQ(ok.second, "{\"owner_id\":\"" + kCloudTestOwner + "\"}\n");
  EXPECT_EQ(one(node.db, "SELECT COUNT(*) FROM login_failures"), "0");

  // The form sign-in issues the session and writes the login record (a new browser).
  node.jar.clear();
  Answer loginPage = node.call("GET", "/login");
  ASSERT_EQ(loginPage.status, 200);
  ASSERT_TRUE(node.jar.count("tb_csrf")) << "no CSRF cookie";
  // Without the anti-spam fields the form is shown again.
  Answer bare =
      node.call("POST", "/app/auth/login",
                cloudFormEncode(
                    {{"email", "jo@example.com"}, {"password", kCloudPassword}, {"_csrf", node.jar["tb_csrf"]}}),
                "application/x-www-form-urlencoded");
  EXPECT_EQ(bare.status, 200);
  EXPECT_NE(bare.body.find("Please try again"), std::string::npos) << bare.body;
  Answer signedIn =
      node.call("POST", "/app/auth/login",
                cloudFormEncode(
                    {{"email", "jo@example.com"}, {"password", kCloudPassword}, {"_csrf", node.jar["tb_csrf"]}}) +
                    "&" + AntispamForm(loginPage.body),
                "application/x-www-form-urlencoded");
  EXPECT_EQ(signedIn.status, 303) << signedIn.body;
  EXPECT_EQ(signedIn.location, "/app/");
  EXPECT_TRUE(node.jar.count("tb_session"));
  EXPECT_EQ(eventually(node.db, "SELECT COUNT(*) FROM login_events WHERE owner_id = '" + kCloudTestOwner + "'", "1"),
            "1");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// Behind a proxy that ends TLS the session cookie is Secure when the proxy says the request came
// over HTTPS, and only a trusted proxy is believed: the same header from another address, or no
// header, leaves it plain (the node is reached over HTTP).
TEST(CloudEdition, SessionCookiesAreSecureWhenATrustedProxySaysHTTPS) {
  CloudNode behind(std::map<std::string, std::string>{{"TRUSTED_PROXIES", "127.0.0.1/32"}});
  CloudNode open(std::map<std::string, std::string>{{"DATABASE_URL", behind.db}});
  ASSERT_EQ(one(behind.db, "INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('" +
                               kCloudTestOwner + "', 'jo@example.com', 'Jo', '" + bcrypt(kCloudPassword) +
                               "', now()) RETURNING 1"),
            "1");
  struct Case {
    CloudNode* node;
    const char* proto;
    bool secure;
  } cases[] = {{&behind, "https", true}, {&behind, "", false}, {&behind, "http", false}, {&open, "https", false}};
  for (const Case& c : cases) {
    std::vector<std::string> headers;
    if (*c.proto) headers.push_back(std::string("X-Forwarded-Proto: ") + c.proto);
    Answer a = c.node->call("POST", "/auth/login", R"({"email":"jo@example.com","password":")" + kCloudPassword + "\"}",
                            "application/json", headers);
    const std::string where = std::string(c.node == &behind ? "trusted" : "untrusted") + " proxy, " + c.proto;
    ASSERT_EQ(a.status, 200) << where << ": " << a.body;
    std::string session;
    for (const auto& sc : a.setCookies)
      if (sc.starts_with("tb_session=")) session = sc;
    ASSERT_FALSE(session.empty()) << where;
    EXPECT_EQ(session.find("; Secure") != std::string::npos, c.secure) << where << ": " << session;
    EXPECT_EQ(a.headers.count("strict-transport-security") == 1, c.secure) << where;
  }
}

TEST(CloudEdition, HealthReportsTheReplicaAndAMissingBucket) {
  ASSERT_FALSE(s3URL().empty()) << "no S3 test server (run through ctest)";
  CloudNode node({{"AWS_S3_BUCKET", "no-such-bucket"}, {"NODE_ROLE", "read"}});
  // The replica: the same database serves as one here. A missing bucket degrades the node, which
  // stays ready: its database's pages work.
  auto [status, body] = node.request("GET", "/healthz");
  EXPECT_EQ(status, 200) << body;
  auto j = nlohmann::json::parse(body);
  EXPECT_EQ(j["status"], "degraded");
  EXPECT_EQ(j["ready"], true);
  EXPECT_EQ(j["degraded"], nlohmann::json::array({"s3"}));
  EXPECT_EQ(j["checks"]["s3"], "FAIL: bucket not found (404)");
  EXPECT_EQ(j["checks"]["database"], "ok");
  EXPECT_EQ(j["role"], "read");
  EXPECT_EQ(j["replication_lag_bytes"], 0);  // a primary has no WAL to replay

  CloudNode withReplica;
  withReplica.in.Stop();
  CloudNode replicated({{"DATABASE_URL", withReplica.db}, {"DATABASE_READ_URL", withReplica.db}});
  auto r = replicated.request("GET", "/healthz");
  EXPECT_EQ(r.first, 200) << r.second;
  EXPECT_EQ(nlohmann::json::parse(r.second)["read_pool"], "ok");
}

// The console's first operator comes from the two seed settings, once: a second start, even with
// other values, finds an operator and adds none.
TEST(CloudEdition, SeedsTheFirstOperatorOnce) {
  std::string db;
  {
    CloudNode first({{"OVERLORD_SEED_EMAIL", "ops@example.test"}, {"OVERLORD_SEED_PASSWORD", "Seed pass 1"}});
    db = first.db;
    EXPECT_EQ(first.in.Stop(), 0) << first.in.Output();
  }
  CloudNode again(
      {{"DATABASE_URL", db}, {"OVERLORD_SEED_EMAIL", "other@example.test"}, {"OVERLORD_SEED_PASSWORD", "x"}});
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM admin_users"), "1");
  EXPECT_EQ(
      one(db,
          "SELECT email || ' ' || full_name || ' ' || is_superadmin::text || ' ' || totp_enabled::text FROM admin_users"),
      "ops@example.test ops@example.test true false");
  EXPECT_EQ(again.in.Stop(), 0) << again.in.Output();
  // Without both settings nothing is seeded.
  CloudNode bare(std::map<std::string, std::string>{{"OVERLORD_SEED_EMAIL", "lonely@example.test"}});
  EXPECT_EQ(one(bare.db, "SELECT COUNT(*) FROM admin_users"), "0");
  EXPECT_EQ(bare.in.Stop(), 0);
  // A seed password that breaks the account rule makes no operator, and the log says why.
  CloudNode weak({{"OVERLORD_SEED_EMAIL", "weak@example.test"}, {"OVERLORD_SEED_PASSWORD", "a"}});
  EXPECT_EQ(one(weak.db, "SELECT COUNT(*) FROM admin_users"), "0");
  EXPECT_EQ(weak.in.Stop(), 0);
  EXPECT_NE(weak.in.Output().find("seed password: Password must be at least 10 characters"), std::string::npos)
      << weak.in.Output();
}

TEST(CloudEdition, RunsOnASQLiteFileToo) {
  std::string dir = TempDir("tb-cloud-sqlite");
  CloudNode node({{"DATABASE_URL", "sqlite:" + dir + "/cloud.db"}});
  auto [status, body] = node.request("GET", "/healthz");
  EXPECT_EQ(status, 200) << body;
  auto j = nlohmann::json::parse(body);
  EXPECT_EQ(j["checks"]["database"], "ok");
  EXPECT_GT(j["migration"].get<int>(), 50);
  EXPECT_NE(node.in.Output().find("database=sqlite"), std::string::npos);
  EXPECT_EQ(node.in.Stop(), 0);
  std::filesystem::remove_all(dir);
}

TEST(CloudEdition, StartUpRefusesUnsafeOrMissingSettings) {
  // A superuser connection would see through row-level security: the node does not start.
  std::string db = pgtest::NewDatabase("cloudsu");
  CloudNode superuser({{"DATABASE_URL", pgtest::AsAdmin(db)}}, false);
  EXPECT_EQ(superuser.in.WaitExit(30000), 1);
  EXPECT_NE(superuser.in.Output().find("bypasses row-level security"), std::string::npos) << superuser.in.Output();
  // The refused start left nothing behind: the application role then starts on the same database.
  EXPECT_EQ(one(db, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
  {
    CloudNode app({{"DATABASE_URL", db}});
    EXPECT_EQ(app.request("GET", "/healthz").first, 200) << app.in.Output();
  }

  CloudNode noDatabase({{"DATABASE_URL", "mysql://x"}}, false);
  EXPECT_EQ(noDatabase.in.WaitExit(30000), 1);
  EXPECT_NE(noDatabase.in.Output().find("DATABASE_URL must be"), std::string::npos) << noDatabase.in.Output();

  CloudNode shortSecret({{"SECRET_KEY", "short"}}, false);
  EXPECT_EQ(shortSecret.in.WaitExit(30000), 1);
  EXPECT_NE(shortSecret.in.Output().find("SECRET_KEY"), std::string::npos);
}

TEST(CloudEdition, PropertiesAndTenanciesKeepOwnersApart) {
  const std::string a = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11", b = "2b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c22";
  const std::string property = "1c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11", tenant = "3c6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
  CloudNode node;
  // The rows are written as the superuser, outside the application's row-level security.
  ASSERT_EQ(one(node.db, "INSERT INTO owners (id, email, full_name, jurisdiction, email_verified_at) VALUES ('" + a +
                             "', 'a@example.com', 'A', 'NZ', now()), ('" + b +
                             "', 'b@example.com', 'B', 'NZ', now()) RETURNING 1"),
            "1");
  ASSERT_EQ(one(node.db, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('" + property + "', '" +
                             a + "', '1 Main St', 'Napier') RETURNING 1"),
            "1");
  ASSERT_EQ(one(node.db, "INSERT INTO tenants (id, owner_id, full_name) VALUES ('" + tenant + "', '" + a +
                             "', 'Ann Lee') RETURNING 1"),
            "1");
  ASSERT_EQ(node.call("GET", "/login").status, 200);
  ASSERT_EQ(node.jar["tb_csrf"].size(), 64u);
  auto as = [&](const std::string& owner) { node.jar["tb_session"] = auth::SignToken(owner, kCloudSecret); };
  auto json = [&](const std::string& owner, const std::string& method, const std::string& path,
                  const std::string& body = "") {
    as(owner);
    return node.call(method, path, body, "application/json");
  };
  auto page = [&](const std::string& owner, const std::string& path) {
    as(owner);
    return node.call("GET", path);
  };
  auto post = [&](const std::string& owner, const std::string& path, const std::string& form) {
    as(owner);
    return node.call("POST", path, form + "&_csrf=" + node.jar["tb_csrf"], "application/x-www-form-urlencoded");
  };

  // Properties: each owner reaches only their own, through the API and the pages.
  EXPECT_EQ(json(a, "GET", "/properties/" + property).status, 200);
  EXPECT_EQ(json(b, "GET", "/properties/" + property).status, 404);
  EXPECT_EQ(json(b, "GET", "/properties").body, "[]\n");
  EXPECT_EQ(json(b, "DELETE", "/properties/" + property).status, 404);
  EXPECT_EQ(json(b, "PUT", "/properties/" + property, R"({"city":"Mine"})").status, 404);
  EXPECT_EQ(json(a, "GET", "/properties/not-a-uuid").status, 400);
  Answer made = post(a, "/app/properties", "address_line1=3+Hill+Rd&city=Napier&postcode=4110");
  EXPECT_EQ(made.status, 303) << made.body;
  EXPECT_EQ(made.location, "/app/properties?flash=flash.property_created");
  EXPECT_NE(post(a, "/app/properties", "address_line1=+1+MAIN+st&city=napier&postcode=4110")
                .body.find("This property is already in your account"),
            std::string::npos);
  std::string list = page(a, "/app/properties").body;
  EXPECT_NE(list.find("3 Hill Rd"), std::string::npos);
  EXPECT_NE(list.find("1 Main St"), std::string::npos);
  EXPECT_EQ(page(b, "/app/properties").body.find("1 Main St"), std::string::npos);
  EXPECT_EQ(post(b, "/app/properties/" + property + "/delete", "x=1").status, 404);
  EXPECT_EQ(one(node.db, "SELECT COUNT(*) FROM properties WHERE owner_id = '" + a + "'"), "2");

  // Tenancies: the form creates one; the API refuses a second current one; owner B sees none.
  Answer tenancy = post(a, "/app/tenancies",
                        "property_id=" + property + "&tenant_id=" + tenant +
                            "&start_date=2026-01-05&weekly_rent=500&pet_bond_amount=1000");
  EXPECT_EQ(tenancy.status, 303) << tenancy.body;
  EXPECT_EQ(tenancy.location, "/app/tenancies?flash=flash.tenancy_created");
  EXPECT_NE(page(a, "/app/tenancies").body.find("1 Main St, Napier"), std::string::npos);
  EXPECT_EQ(page(b, "/app/tenancies").body.find("1 Main St"), std::string::npos);
  Answer all = json(a, "GET", "/tenancies");
  ASSERT_EQ(all.status, 200) << all.body;
  ASSERT_NE(all.body.find("\"id\":\""), std::string::npos) << all.body;
  std::string id = all.body.substr(all.body.find("\"id\":\"") + 6, 36);
  Answer conflict =
      json(a, "POST", "/tenancies",
           R"({"property_id":")" + property + R"(","tenant_id":")" + tenant + R"(","start_date":"2026-06-01"})");
  EXPECT_EQ(conflict.status, 409) << conflict.body;
  EXPECT_EQ(json(b, "GET", "/tenancies").body, "[]\n");
  EXPECT_EQ(json(b, "GET", "/tenancies/" + id).status, 404);
  EXPECT_EQ(json(b, "PUT", "/tenancies/" + id, R"({"notes":"mine"})").status, 404);
  EXPECT_EQ(page(a, "/app/tenancies/" + id + "/timeline").status, 200);
  EXPECT_EQ(page(b, "/app/tenancies/" + id + "/timeline").status, 404);
  // The tenancy's tenant is listed by the trigger; its reminders were written in the owner's scope.
  EXPECT_EQ(one(node.db, "SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = '" + id + "'"), "1");
  EXPECT_NE(one(node.db, "SELECT COUNT(*) FROM reminders WHERE tenancy_id = '" + id + "'"), "0");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

namespace {

size_t collect(char* p, size_t s, size_t n, void* u) {
  static_cast<std::string*>(u)->append(p, s * n);
  return s * n;
}

// A request to an absolute address (the object storage's presigned links).
std::pair<long, std::string> fetchURL(const std::string& method, const std::string& url, const std::string& body = "",
                                      const std::string& contentType = "") {
  std::string out;
  long status = 0;
  CURL* c = curl_easy_init();
  curl_slist* headers = nullptr;
  if (!contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return {status, out};
}

}  // namespace

// The document library on PostgreSQL and object storage: the upload form, the JSON API's
// presigned upload and confirmation, the list with its download links, and deletion.
TEST(CloudEdition, DocumentLibraryOnObjectStorage) {
  ASSERT_FALSE(s3URL().empty()) << "no S3 test server (run through ctest)";
  CloudNode node;
  ASSERT_EQ(one(node.db, "INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('" +
                             kCloudTestOwner + "', 'jo@example.com', 'Jo', '" + bcrypt(kCloudPassword) +
                             "', now()) RETURNING 1"),
            "1");
  Answer loginPage = node.call("GET", "/login");
  ASSERT_EQ(loginPage.status, 200);
  std::string csrf = node.jar["tb_csrf"];
  ASSERT_EQ(node.call("POST", "/app/auth/login",
                      cloudFormEncode({{"email", "jo@example.com"}, {"password", kCloudPassword}, {"_csrf", csrf}}) +
                          "&" + AntispamForm(loginPage.body),
                      "application/x-www-form-urlencoded")
                .status,
            303);

  const std::string b = "cLoUdBoUnDaRy";
  const std::string pdf = "%PDF-1.4\nlease of 8 Totara Lane\n";
  std::string form = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + csrf + "\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"lease.pdf\"\r\nContent-Type: "
                     "application/octet-stream\r\n\r\n" +
                     pdf + "\r\n--" + b + "--\r\n";
  Answer up = node.call("POST", "/app/documents", form, "multipart/form-data; boundary=" + b);
  EXPECT_EQ(up.status, 303) << up.body << node.in.Output();
  EXPECT_EQ(up.location, "/app/documents?flash=flash.doc_uploaded");

  // The JSON API: an upload link on the bucket, the bytes sent there, the confirmation.
  Answer made = node.call("POST", "/documents", R"({"filename":"notes.txt","content_type":"text/plain"})",
                          "application/json", {"X-CSRF-Token: " + csrf});
  ASSERT_EQ(made.status, 201) << made.body;
  auto m = nlohmann::json::parse(made.body);
  auto put = fetchURL("PUT", m["upload_url"], "gate code 4821\n", "text/plain");
  EXPECT_EQ(put.first, 200) << put.second;
  Answer confirmed = node.call("POST", "/documents/" + m["document_id"].get<std::string>() + "/confirm", "{}",
                               "application/json", {"X-CSRF-Token: " + csrf});
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(nlohmann::json::parse(confirmed.body)["size_bytes"], 15);

  Answer listed = node.call("GET", "/documents");
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto list = nlohmann::json::parse(listed.body);
  ASSERT_EQ(list.size(), 2u);
  std::map<std::string, nlohmann::json> byName;
  for (auto& d : list) byName[d["filename"]] = d;
  ASSERT_TRUE(byName.count("lease.pdf") && byName.count("notes.txt"));
  EXPECT_EQ(byName["lease.pdf"]["content_type"], "application/pdf");
  auto got = fetchURL("GET", byName["lease.pdf"]["download_url"]);
  EXPECT_EQ(got.first, 200);
  EXPECT_EQ(got.second, pdf);
  EXPECT_NE(node.call("GET", "/app/documents").body.find("lease.pdf"), std::string::npos);

  Answer deleted = node.call("DELETE", "/documents/" + byName["lease.pdf"]["id"].get<std::string>(), "", "",
                             {"X-CSRF-Token: " + csrf});
  EXPECT_EQ(deleted.status, 204) << deleted.body;
  EXPECT_EQ(fetchURL("GET", byName["lease.pdf"]["download_url"]).first, 404);
  EXPECT_EQ(one(node.db, "SELECT COUNT(*) FROM documents"), "1");
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// A document whose stored object has gone from the bucket: its certified copy is not found, as its
// bucket link is, never a server fault; the log names the document, not the owner's file name.
TEST(CloudEdition, CertifiedCopyOfAMissingObjectIsNotFound) {
  ASSERT_FALSE(s3URL().empty()) << "no S3 test server (run through ctest)";
  CloudNode node;
  ASSERT_EQ(one(node.db, "INSERT INTO owners (id, email, full_name, password_hash, email_verified_at) VALUES ('" +
                             kCloudTestOwner + "', 'jo@example.com', 'Jo', '" + bcrypt(kCloudPassword) +
                             "', now()) RETURNING 1"),
            "1");
  Answer loginPage = node.call("GET", "/login");
  const std::string csrf = node.jar["tb_csrf"];
  ASSERT_EQ(node.call("POST", "/app/auth/login",
                      cloudFormEncode({{"email", "jo@example.com"}, {"password", kCloudPassword}, {"_csrf", csrf}}) +
                          "&" + AntispamForm(loginPage.body),
                      "application/x-www-form-urlencoded")
                .status,
            303);
  const std::string b = "cLoUdBoUnDaRy";
  const std::string form =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + csrf + "\r\n--" + b +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Harbour-lease.pdf\"\r\nContent-Type: "
      "application/octet-stream\r\n\r\n%PDF-1.4\nlease of 8 Totara Lane\n\r\n--" +
      b + "--\r\n";
  ASSERT_EQ(node.call("POST", "/app/documents", form, "multipart/form-data; boundary=" + b).status, 303);
  auto list = nlohmann::json::parse(node.call("GET", "/documents").body);
  ASSERT_EQ(list.size(), 1u);
  const std::string id = list[0]["id"];
  const std::string certified = "/app/documents/" + id + "/download-certified";
  ASSERT_EQ(node.call("GET", certified).status, 200) << "stored: the copy is served";

  auto bucket = s3store::Client::New({"ap-southeast-2", "tallowbrook-test", "S3RVER", "S3RVER", s3URL()});
  bucket->Delete(one(node.db, "SELECT s3_key FROM documents WHERE id = '" + id + "'"));
  EXPECT_EQ(fetchURL("GET", list[0]["download_url"]).first, 404) << "the bucket link";
  Answer gone = node.call("GET", certified);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, "404 page not found\n");
  const std::string out = node.in.Output();
  const size_t line = out.find("UIDownloadCertified: stored file missing");
  ASSERT_NE(line, std::string::npos) << out;
  const std::string logged = out.substr(line, out.find('\n', line) - line);
  EXPECT_NE(logged.find(id), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Harbour"), std::string::npos) << logged;
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// The applicant portal on its own host: the landing page under /au in the visitor's language and
// country, the forgotten-password pages sharing the landlord form's hourly limit, and a landlord's
// session opening no applicant page.
TEST(CloudEdition, ApplicantPortalOnItsHost) {
  CloudNode node;
  const std::string apply = "Host: apply." + kDomain + ":" + std::to_string(node.port);
  auto landing = node.call("GET", "/au/", "", "", {apply, "Accept-Language: zh-CN,zh;q=0.9"});
  ASSERT_EQ(landing.status, 200) << landing.body;
  EXPECT_NE(landing.body.find("<html lang=\"zh-cn\""), std::string::npos);
  size_t current = 0;
  for (size_t at = landing.body.find("href=\"/set-language/zh-cn\""); at != std::string::npos;
       at = landing.body.find("href=\"/set-language/zh-cn\"", at + 1))
    current +=
        landing.body.substr(at, landing.body.find('>', at) - at).find("aria-current=\"true\"") != std::string::npos;
  EXPECT_EQ(current, 2u);
  EXPECT_NE(landing.body.find("href=\"https://tallowbrook.test/au/privacy\""), std::string::npos);
  EXPECT_NE(landing.body.find("href=\"/apply/register\""), std::string::npos);

  // Five forgotten-password requests an hour from one address, over both sites' forms.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(node.call("GET", "/nz/apply/forgot-password", "", "", {apply}).status, 200) << i;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(node.call("GET", "/forgot-password").status, 200) << i;
  auto sixth = node.call("GET", "/apply/forgot-password", "", "", {apply});
  EXPECT_EQ(sixth.status, 429);
  EXPECT_EQ(sixth.retryAfter, "60");

  // Another verification mail: three an hour from one address, the fourth refused.
  const std::string profile = one(node.db,
                                  "INSERT INTO tenant_profiles (email, full_name) VALUES ('rae@example.com', 'Rae') "
                                  "RETURNING id::text");
  node.call("GET", "/apply/login", "", "", {apply});  // a CSRF token
  node.jar["tb_applicant"] = auth::SignApplicantToken(profile, kCloudSecret);
  for (int i = 0; i < 3; ++i) {
    auto r = node.call("POST", "/apply/resend-verify-email", "_csrf=" + node.jar["tb_csrf"],
                       "application/x-www-form-urlencoded", {apply});
    EXPECT_EQ(r.status, 303) << i << r.body;
    EXPECT_EQ(r.location.rfind("/apply/dashboard", 0), 0u) << r.location;
  }
  auto fourth = node.call("POST", "/apply/resend-verify-email", "_csrf=" + node.jar["tb_csrf"],
                          "application/x-www-form-urlencoded", {apply});
  EXPECT_EQ(fourth.status, 429);
  EXPECT_EQ(fourth.retryAfter, "60");
  node.jar.erase("tb_applicant");

  // A landlord's session is no applicant session.
  node.jar["tb_session"] = auth::SignToken(kCloudTestOwner, kCloudSecret);
  auto dash = node.call("GET", "/apply/dashboard", "", "", {apply});
  EXPECT_EQ(dash.status, 303);
  EXPECT_EQ(dash.location, "/apply/login?next=%2Fapply%2Fdashboard");
  EXPECT_EQ(node.in.Stop(), 0);
}
