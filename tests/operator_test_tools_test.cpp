// The operator console's logo gallery and the test environment's tools from outside, on SQLite and
// on PostgreSQL. A manager claims a public profile of the register through its mailed link and
// uploads a logo in the profile editor; the gallery, behind the console's sign-in, lists that
// profile with its logo and link and not a profile without one. The seed operator, enrolled and
// then locked out by wrong passwords, is put back as it was made (its session ended, the next
// sign-in enrolling a second factor), and made again when it is missing. The test database is
// replaced by the newest dump of the folder (a custom-format dump made by pg_dump, a SQLite
// backup file): what was written after the dump is gone, the node serves the restored accounts
// and the seed operator is made again; a newest file that is no dump leaves the database as it
// was. Outside the test environment the reset has no route and the refresh answers 403.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "auth/totp.h"
#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/clock.h"
#include "store/postgres/testing.h"

using namespace cloudtest;
namespace fs = std::filesystem;

// Named, not anonymous: the folder's test files are built as one unit, beside operator_tools_test.cpp.
namespace testtools {

const std::string kOperator = "ops@example.test";
const std::string kOperatorPassword = "Seed pass 1";
const std::string kForm = "application/x-www-form-urlencoded";

// A 4x4 PNG, as a manager's logo file.
const std::string kPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04\x08\x02\x00\x00"
    "\x00\x26\x93\x09\x29\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\x50\x48\x58\x00\x47\x0c\xc4\x71\x00\xcc\x43\x12"
    "\x01\xb0\xb4\x9c\xd7\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

std::map<std::string, std::string> seedSettings(mailtest::SMTPServer& smtp) {
  auto env = mailNodeSettings(smtp);
  env["OVERLORD_SEED_EMAIL"] = kOperator;
  env["OVERLORD_SEED_PASSWORD"] = kOperatorPassword;
  return env;
}

// A node on SQLite (a file of its own) or on PostgreSQL (a database of its own), and superuser
// statements on its database.
struct Node {
  bool sqlite;
  std::string file;
  CloudNode node;
  Node(bool onSQLite, std::map<std::string, std::string> env, const std::string& dir)
      : sqlite(onSQLite), file(dir + "/cloud.db"), node([&] {
          if (onSQLite) env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
          return env;
        }()) {}
  std::string sql(const std::string& q) { return sqlite ? sqliteOne(file, q) : one(node.db, q); }
};

Answer post(CloudNode& node, const std::string& path, std::vector<std::pair<std::string, std::string>> fields = {},
            std::vector<std::string> headers = {}) {
  fields.push_back({"_csrf", node.jar["tb_csrf"]});
  return node.call("POST", path, cloudFormEncode(fields), kForm, headers);
}

// The operator's password step; its answer.
Answer operatorPassword(CloudNode& node, const std::string& password, std::vector<std::string> headers = {}) {
  node.call("GET", "/overlord/login", "", "", headers);
  return post(node, "/overlord/login", {{"email", kOperator}, {"password", password}}, headers);
}

// The seed operator signed in at its first sign-in: the password, then the enrolment of a second
// factor.
void signInNewOperator(CloudNode& node, std::vector<std::string> headers = {}) {
  Answer in = operatorPassword(node, kOperatorPassword, headers);
  ASSERT_EQ(in.location, "/overlord/login/enrol") << in.status << " " << in.body.substr(0, 300);
  Answer enrol = node.call("GET", "/overlord/login/enrol", "", "", headers);
  std::smatch key;
  ASSERT_TRUE(std::regex_search(enrol.body, key, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
  Answer code =
      post(node, "/overlord/login/enrol",
           {{"totp_code", auth::TOTPCode(key[1].str(), auth::TOTPStep(runtime::SystemClock().Now()))}}, headers);
  ASSERT_EQ(code.location, "/overlord/") << code.body.substr(0, 300);
}

void logoGallery(Node& n, mailtest::SMTPServer& smtp) {
  CloudNode& node = n.node;
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  // Two offices of the public register of agents, as its import writes them.
  const std::string office = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b", bare = "7a2d3c4b-5e6f-4071-8b8c-0d1e2f3a4b5c";
  for (const auto& [id, name, slug, email] :
       {std::tuple{office, "Kowhai Property Management", "kowhai-pm", "rentals@kowhai.example"},
        std::tuple{bare, "Rimu Rentals", "rimu-rentals", "hello@rimu.example"}})
    ASSERT_EQ(n.sql("INSERT INTO public_pm_profiles (id, kind, name, slug, city, city_slug, email_enquiry) VALUES ('" +
                    std::string(id) + "', 'office', '" + name + "', '" + slug + "', 'Hamilton', 'hamilton', '" + email +
                    "') RETURNING slug"),
              slug);

  // The gallery and its images are the operator's.
  EXPECT_EQ(node.call("GET", "/overlord/logos").location, "/overlord/login");
  EXPECT_EQ(node.call("GET", "/overlord/logos/" + office).location, "/overlord/login");

  // The office's manager claims the profile through the mailed code and uploads a logo.
  Answer form = node.call("GET", "/property-managers/claim/" + office);
  ASSERT_EQ(form.status, 200);
  Answer claim = node.call("POST", "/property-managers/claim/" + office,
                           cloudFormEncode({{"email", "rentals@kowhai.example"}, {"_csrf", node.jar["tb_csrf"]}}) +
                               "&" + tbtest::AntispamForm(form.body),
                           kForm);
  ASSERT_EQ(claim.status, 200) << claim.body.substr(0, 300);
  const std::string token = mailtest::AwaitMatch(smtp, std::regex("/property-managers/claim/verify/([A-Za-z0-9]+)"));
  ASSERT_FALSE(token.empty());
  ASSERT_EQ(node.call("GET", "/property-managers/claim/verify/" + token).status, 200);
  Answer claimed = post(node, "/property-managers/claim/verify/" + token);
  ASSERT_EQ(claimed.location, "/app/pm/profile?flash=flash.pm_claim_welcome")
      << claimed.status << " " << claimed.body.substr(0, 300);
  const std::string b = "lOgObOuNdArY";
  const std::string upload = "--" + b + "\r\nContent-Disposition: form-data; name=\"profile\"\r\n\r\n" + office +
                             "\r\n--" + b +
                             "\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"kowhai.png\"\r\n"
                             "Content-Type: image/png\r\n\r\n" +
                             kPNG + "\r\n--" + b + "--\r\n";
  Answer up = node.call("POST", "/app/pm/profile/logo", upload, "multipart/form-data; boundary=" + b,
                        {"X-CSRF-Token: " + node.jar["tb_csrf"]});
  ASSERT_EQ(up.location, "/app/pm/profile?flash=flash.logo_saved") << up.status << " " << up.body.substr(0, 300);

  // The operator's gallery: the profile with its logo, its link and its upload time; not the
  // profile without a logo.
  node.jar.clear();
  signInNewOperator(node);
  Answer page = node.call("GET", "/overlord/logos");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Kowhai Property Management"), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/property-managers/hamilton/kowhai-pm\">kowhai-pm</a>"), std::string::npos);
  EXPECT_NE(page.body.find("src=\"/overlord/logos/" + office + "\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(page.body, std::regex("Uploaded \\d{1,2} [A-Z][a-z]{2} \\d{4}")))
      << page.body.substr(page.body.find("<main"));
  EXPECT_EQ(page.body.find("Rimu Rentals"), std::string::npos);
  EXPECT_NE(page.body.find("href=\"/overlord/logos\""), std::string::npos);  // the sidebar's link
  Answer image = node.call("GET", "/overlord/logos/" + office);
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.headers["content-type"], "image/jpeg");
  EXPECT_EQ(image.body.substr(0, 2), "\xff\xd8");
  EXPECT_EQ(node.call("GET", "/overlord/logos/" + bare).status, 404);
  EXPECT_EQ(node.call("GET", "/overlord/logos/not-an-id").status, 404);

  // A profile taken off the directory stays in the gallery, without a link.
  ASSERT_EQ(n.sql("UPDATE public_pm_profiles SET hidden = true WHERE id = '" + office + "' RETURNING slug"),
            "kowhai-pm");
  page = node.call("GET", "/overlord/logos");
  EXPECT_NE(page.body.find("kowhai-pm</span> <span class=\"text-gray-600\">(not public)</span>"), std::string::npos);
  EXPECT_EQ(page.body.find("href=\"/property-managers/hamilton/kowhai-pm\""), std::string::npos);
}

void seedReset(Node& n) {
  CloudNode& node = n.node;
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signInNewOperator(node);
  ASSERT_EQ(node.call("GET", "/overlord/").status, 200);
  const auto signedIn = node.jar;

  // Ten wrong passwords lock the operator: the right one is then answered as a wrong one.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
    node.jar.clear();
    ASSERT_EQ(operatorPassword(node, "Wrong pass 9").status, 200);
  }
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  node.jar.clear();
  EXPECT_EQ(operatorPassword(node, kOperatorPassword).location, "");

  Answer reset = node.call("POST", "/testing/reset-seed-account");
  EXPECT_EQ(reset.status, 204);
  EXPECT_EQ(reset.body, "");
  // The session of before is over; the next sign-in opens with the password and enrols anew.
  node.jar = signedIn;
  EXPECT_EQ(node.call("GET", "/overlord/").location, "/overlord/login");
  node.jar.clear();
  signInNewOperator(node);
  EXPECT_EQ(node.call("GET", "/overlord/").status, 200);

  // An operator row that is gone is made again, a super-admin as the first operator is.
  ASSERT_EQ(n.sql("DELETE FROM admin_users WHERE email = '" + kOperator + "' RETURNING email"), kOperator);
  EXPECT_EQ(node.call("POST", "/testing/reset-seed-account").status, 204);
  EXPECT_EQ(n.sql("SELECT CAST(is_superadmin AS TEXT) || ' ' || full_name FROM admin_users WHERE email = '" +
                  kOperator + "'"),
            n.sqlite ? "1 " + kOperator : "true " + kOperator);
  node.jar.clear();
  signInNewOperator(node);
}

// A dump of a database whose one account signed up through the application, in the folder: a
// custom-format dump of PostgreSQL, a SQLite backup file; its name.
std::string makeDump(bool sqlite, mailtest::SMTPServer& smtp, const std::string& dir, const std::string& dumps) {
  fs::create_directories(dir);
  Node source(sqlite, mailNodeSettings(smtp), dir);
  EXPECT_EQ(source.node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(source.node, smtp, "kept@example.com", "Kiri Kept", smtp.deliveries().size());
  EXPECT_EQ(source.node.in.Stop(), 0);
  if (sqlite) {
    EXPECT_EQ(sqliteOne(source.file, "VACUUM INTO '" + dumps + "/nightly.db'"), "<none>");
    return "nightly.db";
  }
  const std::string cmd =
      "pg_dump --format=custom --file=" + dumps + "/nightly.dump '" + pgtest::AsAdmin(source.node.db) + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return "nightly.dump";
}

void refreshTestDB(bool sqlite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-refresh-test-db"), dumps = dir + "/dumps";
  fs::create_directories(dumps);
  const std::string dump = makeDump(sqlite, smtp, dir + "/source", dumps);
  ASSERT_TRUE(fs::exists(dumps + "/" + dump));
  // A file newer than the dump that is no dump of either kind.
  { std::ofstream(dumps + "/notes.txt") << "not a dump\n"; }
  fs::last_write_time(dumps + "/" + dump, fs::last_write_time(dumps + "/notes.txt") - std::chrono::hours(1));

  auto env = seedSettings(smtp);
  env["TEST_DB_DUMP_DIR"] = dumps;
  fs::create_directories(dir + "/target");
  Node n(sqlite, env, dir + "/target");
  CloudNode& node = n.node;
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "lost@example.com", "Lou Lost", smtp.deliveries().size());
  node.jar.clear();
  signInNewOperator(node);
  Answer dash = node.call("GET", "/overlord/");
  EXPECT_NE(dash.body.find("Refresh DB from production dump"), std::string::npos);
  EXPECT_NE(dash.body.find("Replace the test database with the latest production dump? All test changes will be lost."),
            std::string::npos);

  // The newest file is no dump: nothing is restored and the database stays as it was.
  Answer failed = post(node, "/overlord/refresh-test-db");
  EXPECT_EQ(failed.status, 303);
  EXPECT_EQ(failed.location.rfind("/overlord/?flashErr=Restore+failed", 0), 0u) << failed.location;
  EXPECT_NE(failed.location.find("notes.txt"), std::string::npos) << failed.location;
  EXPECT_EQ(n.sql("SELECT COUNT(*) FROM owners WHERE email = 'lost@example.com'"), "1");

  fs::remove(dumps + "/notes.txt");
  Answer done = post(node, "/overlord/refresh-test-db");
  EXPECT_EQ(done.status, 303);
  EXPECT_EQ(done.location, "/overlord/?flash=" + std::string("Test+database+restored+from+") + dump)
      << done.location << "\n"
      << node.in.Output();
  EXPECT_EQ(n.sql("SELECT COUNT(*) FROM owners WHERE email = 'lost@example.com'"), "0");
  EXPECT_EQ(n.sql("SELECT full_name FROM owners WHERE email = 'kept@example.com'"), "Kiri Kept");
  // The dump had no operator: the seed operator is made again and enrols at its sign-in; the
  // session of before the restore opens nothing.
  EXPECT_EQ(n.sql("SELECT COUNT(*) FROM admin_users WHERE email = '" + kOperator + "'"), "1");
  EXPECT_EQ(node.call("GET", "/overlord/").location, "/overlord/login");
  node.jar.clear();
  signInNewOperator(node);
  // The node serves the restored account.
  node.jar.clear();
  const Answer login = node.call("GET", "/login");
  Answer in =
      node.call("POST", "/app/auth/login",
                cloudFormEncode(
                    {{"email", "kept@example.com"}, {"password", kCloudPassword}, {"_csrf", node.jar["tb_csrf"]}}) +
                    "&" + tbtest::AntispamForm(login.body),
                kForm);
  EXPECT_EQ(in.status, 303) << in.body.substr(0, 300);
  EXPECT_EQ(node.call("GET", "/app/").status, 200);
  EXPECT_EQ(node.in.Stop(), 0);
}

}  // namespace testtools

using namespace testtools;

TEST(OperatorTestTools, LogoGalleryListsEveryProfileWithALogoOnSQLite) {
  mailtest::SMTPServer smtp;
  Node n(true, seedSettings(smtp), tbtest::TempDir("tb-logo-gallery"));
  logoGallery(n, smtp);
  EXPECT_EQ(n.node.in.Stop(), 0);
}

TEST(OperatorTestTools, LogoGalleryListsEveryProfileWithALogoOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  Node n(false, seedSettings(smtp), "");
  logoGallery(n, smtp);
  EXPECT_EQ(n.node.in.Stop(), 0);
}

TEST(OperatorTestTools, SeedAccountResetPutsTheOperatorBackAsMadeOnSQLite) {
  mailtest::SMTPServer smtp;
  Node n(true, seedSettings(smtp), tbtest::TempDir("tb-seed-reset"));
  seedReset(n);
  EXPECT_EQ(n.node.in.Stop(), 0);
}

TEST(OperatorTestTools, SeedAccountResetPutsTheOperatorBackAsMadeOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  Node n(false, seedSettings(smtp), "");
  seedReset(n);
  EXPECT_EQ(n.node.in.Stop(), 0);
}

TEST(OperatorTestTools, RefreshRestoresTheNewestSQLiteBackup) { refreshTestDB(true); }

TEST(OperatorTestTools, RefreshRestoresTheNewestPostgreSQLDump) { refreshTestDB(false); }

TEST(OperatorTestTools, OutsideTheTestEnvironmentNeitherToolRuns) {
  mailtest::SMTPServer smtp;
  auto env = testtools::seedSettings(smtp);
  env["APP_ENV"] = "prod";
  env["TEST_DB_DUMP_DIR"] = tbtest::TempDir("tb-prod-dumps");
  Node n(true, env, tbtest::TempDir("tb-prod-tools"));
  CloudNode& node = n.node;
  const std::vector<std::string> browser = {"Accept-Language: en-NZ"};
  EXPECT_EQ(node.call("POST", "/testing/reset-seed-account", "", "", browser).status, 404);
  signInNewOperator(node, browser);
  Answer dash = node.call("GET", "/overlord/", "", "", browser);
  ASSERT_EQ(dash.status, 200);
  EXPECT_EQ(dash.body.find("refresh-test-db"), std::string::npos);
  EXPECT_EQ(dash.body.find("TEST ENVIRONMENT"), std::string::npos);
  Answer refused = testtools::post(node, "/overlord/refresh-test-db", {}, browser);
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.body.find("only available in test environment"), std::string::npos) << refused.body;
  EXPECT_EQ(node.in.Stop(), 0);
}
