// Pages whose reloads read, seen from outside: the operator's second-factor set-up page shows the
// key it made again on a reload, so a code of the key an authenticator app scanned first still
// confirms. On SQLite a reload answers while another connection holds the one writer (a reload that
// wrote would wait for it and fail); on PostgreSQL the rows a reload could write keep their
// versions. The landlord's page of an applicant's shared profile is the other side: each load is a
// view the applicant's log of views shows, loads at once included. The landlord, the applicant and
// the share are made through the forms and the API as people make them; the operator signs in as
// the console's seeded operator.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "auth/totp.h"
#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/clock.h"

using namespace cloudtest;

namespace {

const std::string kOperator = "ops@example.test";
const std::string kOperatorPassword = "Seed pass 1";

std::map<std::string, std::string> reloadSettings(mailtest::SMTPServer& smtp) {
  auto env = mailNodeSettings(smtp);
  env["OVERLORD_SEED_EMAIL"] = kOperator;
  env["OVERLORD_SEED_PASSWORD"] = kOperatorPassword;
  return env;
}

// How a test reaches the node's database: one value of a statement; the versions of the rows a
// reload could write ("" where the held writer tells instead); the hold of the writer around some
// visits.
struct Database {
  std::function<std::string(const std::string&)> query;
  std::function<std::string()> versions;
  std::function<void(const std::function<void()>&)> holdWriter;
};

std::string keyOf(const Answer& page) {
  std::smatch m;
  return std::regex_search(page.body, m, std::regex("secret=([A-Z2-7]{32})")) ? m[1].str() : "";
}

void reloadsRead(CloudNode& node, mailtest::SMTPServer& smtp, const Database& db) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "rua@example.com", "Rua Landlord");
  const auto landlord = node.jar;
  Applicant ari{node, {}};
  signUpApplicant(ari, smtp, "ari@example.com", "Rental pass 7");
  Answer shared =
      ari.post("/apply/shares", "/apply/shares", {{"recipient_email", "rua@example.com"}, {"recipient_name", "Rua"}});
  ASSERT_EQ(shared.status, 303) << shared.body.substr(0, 300);
  ASSERT_EQ(shared.location.find("flashErr"), std::string::npos) << shared.location;

  // The landlord finds the applicant on the list and opens the profile: one view logged, and one
  // more for each load after it.
  node.jar = landlord;
  const Answer list = node.call("GET", "/app/applicants");
  std::smatch link;
  ASSERT_TRUE(std::regex_search(list.body, link, std::regex("/app/applicants/[0-9a-f-]{36}")))
      << list.body.substr(0, 400);
  const std::string profile = link[0].str();
  const auto views = [&] { return db.query("SELECT COUNT(*) FROM profile_share_views"); };
  Answer first = node.call("GET", profile);
  ASSERT_EQ(first.status, 200) << first.body.substr(0, 300);
  EXPECT_NE(first.body.find("Viewed 1 time<"), std::string::npos);
  EXPECT_EQ(views(), "1");
  EXPECT_EQ(db.query("SELECT viewer_name || ' ' || viewer_email FROM profile_share_views"),
            "Rua Landlord rua@example.com");
  EXPECT_NE(node.call("GET", profile).body.find("Viewed 2 times"), std::string::npos);
  EXPECT_NE(node.call("GET", profile).body.find("Viewed 3 times"), std::string::npos);
  EXPECT_EQ(views(), "3");

  // The operator signs in, enrolling a second factor, and opens the set-up page of a new key.
  std::map<std::string, std::string> op;
  const auto opCall = [&](const std::string& method, const std::string& path, const std::string& body = "") {
    return send(node.port, op, method, path, body, body.empty() ? "" : "application/x-www-form-urlencoded");
  };
  ASSERT_EQ(opCall("GET", "/overlord/login").status, 200);
  Answer in =
      opCall("POST", "/overlord/login",
             cloudFormEncode({{"email", kOperator}, {"password", kOperatorPassword}, {"_csrf", op["tb_csrf"]}}));
  ASSERT_EQ(in.location, "/overlord/login/enrol") << in.body.substr(0, 300);
  std::smatch enrolKey;
  const Answer enrol = opCall("GET", "/overlord/login/enrol");
  ASSERT_TRUE(std::regex_search(enrol.body, enrolKey, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
  const auto codeOf = [](const std::string& key) {
    return auth::TOTPCode(key, auth::TOTPStep(runtime::SystemClock().Now()));
  };
  Answer enrolled = opCall("POST", "/overlord/login/enrol",
                           cloudFormEncode({{"totp_code", codeOf(enrolKey[1].str())}, {"_csrf", op["tb_csrf"]}}));
  ASSERT_EQ(enrolled.location, "/overlord/") << enrolled.body.substr(0, 300);
  const Answer setup = opCall("GET", "/overlord/totp/setup");
  ASSERT_EQ(setup.status, 200);
  EXPECT_EQ(setup.headers.at("cache-control"), "no-store");
  const std::string key = keyOf(setup);
  ASSERT_FALSE(key.empty()) << setup.body.substr(0, 400);
  EXPECT_NE(key, enrolKey[1].str());

  // Reloads of the set-up page read: they answer in full with the writer held, and write nothing.
  const std::string before = db.versions();
  db.holdWriter([&] {
    for (int round = 0; round < 2; ++round) {
      const Answer key2 = opCall("GET", "/overlord/totp/setup");
      EXPECT_EQ(key2.status, 200) << "the set-up page while the writer is held";
      EXPECT_EQ(keyOf(key2), key) << "a reload shows the key already made";
    }
  });
  EXPECT_EQ(db.versions(), before);

  // The key the app scanned first confirms after the reloads; the next set-up makes a new one.
  Answer confirmed =
      opCall("POST", "/overlord/totp/confirm", cloudFormEncode({{"totp_code", codeOf(key)}, {"_csrf", op["tb_csrf"]}}));
  EXPECT_EQ(confirmed.location, "/overlord/?flash=Two-factor+authentication+enabled") << confirmed.body.substr(0, 300);
  const std::string next = keyOf(opCall("GET", "/overlord/totp/setup"));
  EXPECT_FALSE(next.empty());
  EXPECT_NE(next, key);

  // Six loads at once (a browser's tabs) are six views.
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  std::vector<std::thread> tabs;
  std::vector<long> statuses(6);
  for (size_t i = 0; i < statuses.size(); ++i)
    tabs.emplace_back([&, i] {
      auto jar = landlord;
      statuses[i] = send(node.port, jar, "GET", profile).status;
    });
  for (auto& t : tabs) t.join();
  for (long s : statuses) EXPECT_EQ(s, 200);
  EXPECT_EQ(views(), "9");
  EXPECT_NE(node.call("GET", profile).body.find("Viewed 10 times"), std::string::npos);

  EXPECT_EQ(node.in.Stop(), 0);
  const std::string out = node.in.Output();
  EXPECT_EQ(out.find("level=ERROR"), std::string::npos) << out;
}

}  // namespace

// The cloud edition on a SQLite file: another connection takes the write lock (BEGIN IMMEDIATE)
// and keeps it while the pages are reloaded.
TEST(Reloads, ReadWhileTheWriterIsHeldOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string file = tbtest::TempDir("tb-reloads") + "/cloud.db";
  auto env = reloadSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + file;
  CloudNode node(env);
  Database db;
  db.query = [&](const std::string& sql) { return sqliteOne(file, sql); };
  db.versions = [] { return std::string(); };
  db.holdWriter = [&](const std::function<void()>& visit) {
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &c), SQLITE_OK);
    sqlite3_busy_timeout(c, 10000);
    ASSERT_EQ(sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    visit();
    sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(c);
  };
  reloadsRead(node, smtp, db);
}

// On PostgreSQL the versions of the operators' rows tell a reload that writes, even one storing
// the same values again.
TEST(Reloads, WriteNothingOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(reloadSettings(smtp));
  Database db;
  db.query = [&](const std::string& sql) { return one(node.db, sql); };
  db.versions = [&] {
    return one(node.db,
               "SELECT COALESCE(string_agg(v, ',' ORDER BY v), '') FROM (SELECT 'a' || xmin::text AS v FROM "
               "admin_users) x");
  };
  db.holdWriter = [](const std::function<void()>& visit) { visit(); };
  reloadsRead(node, smtp, db);
}
