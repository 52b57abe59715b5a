// Landlord pages that only read, seen from outside: the rent reconciliation (worked on the page
// while its kept report is stale) and a tenancy's inbox leave the database as they found it. On
// SQLite they answer while another connection holds the one writer (a page that took the writer
// would wait for it and fail); on both databases what they could store is the same after the
// visits. The landlord signs up as a person does and makes the tenancy and its payment through the
// JSON API and the forms.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace {

// What the pages could store: the reconciliation's kept report and its stale marks, the tenancy's
// messages and their read marks. `query` gives one value of a statement on the node's database.
std::string stored(const std::function<std::string(const std::string&)>& query) {
  return query(
      "SELECT (SELECT COUNT(*) FROM owner_reconciliation_stale) || '/' || (SELECT COUNT(*) FROM "
      "owner_reconciliation) || '/' || (SELECT COUNT(*) FROM owner_reconciliation_lines) || '/' || (SELECT "
      "COUNT(*) FROM tenancy_messages) || '/' || (SELECT COUNT(*) FROM tenancy_messages WHERE read_by_owner_at "
      "IS NULL) || '/' || (SELECT COALESCE(CAST(MAX(read_by_owner_at) AS TEXT), '') FROM tenancy_messages)");
}

// The landlord's tenancy with a payment and a message of the landlord's; then the two pages read
// twice while holdWriter holds the writer, each answering in full, and what they could store the
// same before and after. The kept report stays stale: the page worked it and kept nothing.
void readPagesLeaveTheDatabase(CloudNode& node, mailtest::SMTPServer& smtp,
                               const std::function<std::string(const std::string&)>& query,
                               const std::function<void(const std::function<void()>&)>& holdWriter) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "rua@example.com", "Rua Landlord");
  const auto api = [&](const std::string& path, const nlohmann::json& body) {
    Answer a = node.call("POST", path, body.dump(), "application/json", {"X-CSRF-Token: " + node.jar["tb_csrf"]});
    EXPECT_EQ(a.status, 201) << path << " " << a.body;
    return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
  };
  const auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  const std::string property =
      api("/properties", {{"address_line1", "4 Quiet Lane"}, {"city", "Napier"}, {"postcode", "4110"}});
  const std::string tenant = api("/tenants", {{"full_name", "Mere Tenant"}, {"email", "mere@example.com"}});
  const std::string tenancy = api("/tenancies", {{"property_id", property},
                                                 {"tenant_id", tenant},
                                                 {"start_date", "2025-01-06"},
                                                 {"tenancy_type", "periodic"}});
  ASSERT_FALSE(tenancy.empty());
  api("/rent-schedule/" + property, {{"effective_date", "2025-01-06"}, {"weekly_rent_cents", 45000}});
  Answer paid = form("/app/transactions/new", {{"txn_date", "2025-01-06"},
                                               {"description", "RENT MERE"},
                                               {"amount", "450"},
                                               {"tenancy_id", tenancy},
                                               {"confirm_duplicate", "1"}});
  ASSERT_EQ(paid.status, 303) << paid.body.substr(0, 300);
  Answer replied = form("/app/tenancies/" + tenancy + "/inbox/reply", {{"body", "The gutters are cleared on Friday."}});
  ASSERT_EQ(replied.status, 303) << replied.body.substr(0, 300);

  const std::string before = stored(query);
  EXPECT_EQ(before.substr(0, 2), "1/") << "the payment made the kept report stale: " << before;
  struct Visit {
    std::string path, shows;
  };
  const std::vector<Visit> visits = {{"/app/accounting/reconciliation", "4 Quiet Lane, Napier"},
                                     {"/app/tenancies/" + tenancy + "/inbox", "The gutters are cleared on Friday."}};
  holdWriter([&] {
    for (int round = 0; round < 2; ++round)
      for (const auto& v : visits) {
        const Answer page = node.call("GET", v.path);
        EXPECT_EQ(page.status, 200) << v.path << " while the writer is held";
        EXPECT_NE(page.body.find(v.shows), std::string::npos) << v.path;
      }
  });
  EXPECT_EQ(stored(query), before);
  EXPECT_EQ(node.in.Stop(), 0);
  const std::string out = node.in.Output();
  EXPECT_EQ(out.find("level=ERROR"), std::string::npos) << out;
  EXPECT_EQ(out.find("mark read"), std::string::npos) << out;
}

}  // namespace

// The cloud edition on a SQLite file: another connection takes the write lock (BEGIN IMMEDIATE)
// and keeps it while the pages are read.
TEST(LandlordReads, LeaveTheDatabaseAsItWasOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-landlord-reads");
  const std::string file = dir + "/cloud.db";
  auto env = mailNodeSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + file;
  CloudNode node(env);
  const auto query = [&](const std::string& sql) { return sqliteOne(file, sql); };
  readPagesLeaveTheDatabase(node, smtp, query, [&](const std::function<void()>& visit) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    visit();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
}

// On PostgreSQL the rows' versions tell a write that stores the same values again, too.
TEST(LandlordReads, LeaveTheDatabaseAsItWasOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(mailNodeSettings(smtp));
  const auto query = [&](const std::string& sql) {
    return one(node.db, sql) + " " +
           one(node.db,
               "SELECT COALESCE(string_agg(v, ',' ORDER BY v), '') FROM (SELECT 'r' || xmin::text AS v FROM "
               "owner_reconciliation UNION ALL SELECT 'm' || xmin::text FROM tenancy_messages UNION ALL SELECT "
               "'s' || xmin::text FROM owner_reconciliation_stale) x");
  };
  readPagesLeaveTheDatabase(node, smtp, query, [](const std::function<void()>& visit) { visit(); });
}
