// The applicant portal's pages that only read, seen from outside: on SQLite they answer while
// another connection holds the database's one writer (a page that took the writer would wait for
// it and fail); on PostgreSQL they answer in their read-only transactions. The applicant is made
// as a person makes one: the registration form, the mailed link's button, the sign-in form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"

using namespace cloudtest;

namespace {

// Every page of the portal a GET reads, signed in or not: the signed-in applicant's pages, the
// tenant's and the tradesperson's pages on the same session, and the pages of links.
const std::vector<std::string>& readPages() {
  static const std::vector<std::string> pages = {
      "/apply/dashboard", "/apply/contact", "/apply/completeness", "/apply/profile", "/apply/documents",
      "/apply/income", "/apply/shares", "/apply/applications",
      "/apply/applications/listings-for-email?email=lee%40example.com", "/apply/viewings", "/apply/credit",
      "/apply/api/landlord-check?email=lee%40example.com", "/apply/my-tenancy", "/apply/maintenance",
      "/apply/neighbourhood", "/apply/neighbourhood?address=12+Queen+Street%2C+Auckland",
      "/apply/neighbourhood?lat=-36.8485&lng=174.7633", "/tradie/jobs", "/nz/apply/dashboard", "/au/apply/profile",
      // Pages of links and of signing in, read before any session.
      "/apply/l/no-such-listing", "/apply/share/no-such-share", "/apply/i/no-such-invite",
      "/apply/verify-email/no-such-token", "/apply/reset-password/no-such-token", "/apply/login", "/apply/register",
      "/apply/forgot-password"};
  return pages;
}

// Each read page answers as it does with the database to itself while holdWriter holds the writer
// around the second visit, never with a server's error, and no read fails meanwhile (a page may
// answer a failed read as "not found"): the node's log of those visits, written out as it stops,
// has no error in it.
template <class Hold>
void readPagesAnswer(CloudNode& node, mailtest::SMTPServer& smtp, Hold holdWriter) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  Applicant a{node, {}};
  signUpApplicant(a, smtp, "ari@example.com", "Rental pass 7");
  std::map<std::string, long> alone;
  for (const auto& p : readPages()) {
    alone[p] = a.get(p).status;
    EXPECT_GT(alone[p], 0) << p;
    EXPECT_LT(alone[p], 500) << p;
  }
  ASSERT_EQ(node.in.Output().find("level=ERROR"), std::string::npos) << node.in.Output();
  holdWriter([&] {
    for (const auto& p : readPages()) EXPECT_EQ(a.get(p).status, alone[p]) << p << " while the writer is held";
  });
  EXPECT_EQ(node.in.Stop(), 0);
  const std::string out = node.in.Output();
  EXPECT_EQ(out.find("level=ERROR"), std::string::npos) << out;
}

std::map<std::string, std::string> mailSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", smtp.port()}, {"SMTP_FROM", "noreply@tallowbrook.test"}};
}

}  // namespace

// The cloud edition on a SQLite file: another connection takes the write lock (BEGIN IMMEDIATE)
// and keeps it while the pages are read; a page that began a write transaction would wait out the
// busy timeout and fail.
TEST(ApplicantReads, AnswerWhileTheWriterIsHeldOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-applicant-reads");
  auto env = mailSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
  CloudNode node(env);
  readPagesAnswer(node, smtp, [&](const auto& visit) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir + "/cloud.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    visit();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
}

// On PostgreSQL the same pages answer in their read-only transactions, which refuse any write.
TEST(ApplicantReads, AnswerInReadOnlyTransactionsOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(mailSettings(smtp));
  readPagesAnswer(node, smtp, [](const auto& visit) { visit(); });
}
