// The `kept` command from outside, on SQLite and on PostgreSQL: a landlord's payments are recorded
// and matched through the forms of a running node; once it is stopped, `kept check` finds every
// kept figure equal to its work-out, reports a row corrupted by hand, `kept rebuild` repairs it and
// the next check finds nothing again; so does a row corrupted in each of seven figures at once.
// The landlord has more properties than one slice of the rebuild holds. On SQLite the bank lines'
// text index, corrupted, is reported and repaired too.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace keptcmd {

std::pair<int, std::string> run(const std::string& cmd) {
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

using Query = std::function<std::string(const std::string&)>;

// Records two payments and a refund-free third by hand, matches two of them to the tenancy.
void recordAndMatch(CloudNode& node, mailtest::SMTPServer& smtp, const Query& query) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "kept@example.com", "Kept Landlord");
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
      api("/properties", {{"address_line1", "8 Totara St"}, {"city", "Napier"}, {"postcode", "4110"}});
  // More properties than the command's rebuild takes in one slice, so that it rebuilds in several.
  for (int i = 1; i <= 55; ++i) {
    if (i % 20 == 0) {
      ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
    }
    api("/properties", {{"address_line1", std::to_string(i) + " Rimu Rd"}, {"city", "Napier"}, {"postcode", "4110"}});
  }
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  const std::string tenant = api("/tenants", {{"full_name", "Aroha Tenant"}, {"email", "aroha@example.com"}});
  ASSERT_EQ(form("/app/tenancies", {{"property_id", property},
                                    {"tenant_id", tenant},
                                    {"start_date", "2026-01-05"},
                                    {"payment_frequency", "weekly"},
                                    {"weekly_rent", "660"}})
                .status,
            303);
  const std::string tenancy = query("SELECT id FROM tenancies");
  for (const auto& [date, amount] : std::vector<std::pair<std::string, std::string>>{{"2026-01-12", "660"},
                                                                                     {"2026-01-19", "660"},
                                                                                     {"2026-01-26", "120.50"}}) {
    ASSERT_EQ(form("/app/transactions/new",
                   {{"txn_date", date}, {"description", "RENT"}, {"amount", amount}, {"confirm_duplicate", "1"}})
                  .status,
              303);
  }
  for (const std::string date : {"2026-01-12", "2026-01-19"}) {
    const std::string line = query("SELECT id FROM transactions WHERE txn_date = '" + date + "'");
    const Answer matched = form("/app/transactions/" + line + "/match", {{"tenancy_id", tenancy}});
    ASSERT_EQ(matched.status, 303) << matched.body.substr(0, 300);
    EXPECT_NE(matched.location.find("flash.txn_matched"), std::string::npos) << matched.location;
  }
  EXPECT_EQ(query("SELECT paid_cents FROM tenancy_payment_totals"), "132000");
}

// The command's round: check, corrupt, check, rebuild, check. env names the database.
void checkCorruptRebuild(const std::string& env, const Query& corrupt, const std::string& owner) {
  const std::string kept = env + " " + tbtest::BinaryPath() + " kept ";
  auto clean = run(kept + "check");
  EXPECT_EQ(clean.first, 0) << clean.second;
  EXPECT_NE(clean.second.find("0 differences in "), std::string::npos) << clean.second;

  corrupt("UPDATE tenancy_payment_totals SET paid_cents = paid_cents + 100");
  auto found = run(kept + "check");
  EXPECT_EQ(found.first, 1) << found.second;
  EXPECT_NE(found.second.find("tenancy_payment_totals owner " + owner), std::string::npos) << found.second;
  EXPECT_NE(found.second.find("kept 132100|132000|2, worked out 132000|132000|2"), std::string::npos) << found.second;
  EXPECT_NE(found.second.find("\n1 differences in "), std::string::npos) << found.second;
  // The same for the one owner named.
  auto one = run(kept + "check --owner " + owner);
  EXPECT_EQ(one.first, 1) << one.second;
  EXPECT_NE(one.second.find("1 differences in "), std::string::npos) << one.second;

  auto rebuilt = run(kept + "rebuild --owner " + owner);
  EXPECT_EQ(rebuilt.first, 0) << rebuilt.second;
  auto again = run(kept + "check");
  EXPECT_EQ(again.first, 0) << again.second;
  EXPECT_NE(again.second.find("0 differences in "), std::string::npos) << again.second;

  // One row of each of seven figures (one of them the platform's), by hand: each reported, and a
  // rebuild of everything repairs them all.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"tenancy_payments",
       "UPDATE tenancy_payments SET amount_cents = amount_cents + 7 WHERE txn_date = (SELECT MIN(txn_date) FROM "
       "tenancy_payments)"},
      {"owner_year_income",
       "UPDATE owner_year_income SET income_cents = income_cents + 7 WHERE end_month = (SELECT MIN(end_month) FROM "
       "owner_year_income)"},
      {"tenancy_income_since_start", "UPDATE tenancy_income_since_start SET income_cents = income_cents + 7"},
      {"owner_current_tenancy_steps",
       "UPDATE owner_current_tenancy_steps SET weekly_cents = weekly_cents + 7 WHERE step_date = (SELECT "
       "MIN(step_date) FROM owner_current_tenancy_steps)"},
      {"tenancy_arrears_watch", "UPDATE tenancy_arrears_watch SET paid_cents = paid_cents + 7"},
      {"owner_rent_in_force_changes", "UPDATE owner_rent_in_force_changes SET annual_cents = annual_cents + 7"},
      {"rent_cohort_days",
       "UPDATE rent_cohort_days SET starts = starts + 7 WHERE day = (SELECT MIN(day) FROM rent_cohort_days)"}};
  for (const auto& [table, sql] : rows) corrupt(sql);
  auto each = run(kept + "check");
  EXPECT_EQ(each.first, 1) << each.second;
  for (const auto& [table, sql] : rows)
    EXPECT_NE(each.second.find("\n" + table + (table == "rent_cohort_days" ? " platform [" : " owner " + owner)),
              std::string::npos)
        << table << "\n"
        << each.second;
  EXPECT_NE(each.second.find("\n7 differences in "), std::string::npos) << each.second;
  auto all = run(kept + "rebuild");
  EXPECT_EQ(all.first, 0) << all.second;
  auto repaired = run(kept + "check");
  EXPECT_EQ(repaired.first, 0) << repaired.second;
  EXPECT_NE(repaired.second.find("0 differences in "), std::string::npos) << repaired.second;

  auto usage = run(kept + "mend");
  EXPECT_EQ(usage.first, 2) << usage.second;
}

}  // namespace keptcmd

using namespace keptcmd;

TEST(KeptCommand, CheckFindsAndRebuildRepairsOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-kept-command");
  const std::string file = dir + "/cloud.db";
  auto env = mailNodeSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + file;
  CloudNode node(env);
  const Query query = [&](const std::string& sql) { return sqliteOne(file, sql); };
  recordAndMatch(node, smtp, query);
  ASSERT_EQ(node.in.Stop(), 0);
  const std::string owner = query("SELECT id FROM owners");
  checkCorruptRebuild("DATABASE_URL='sqlite:" + file + "'", query, owner);

  // The bank lines' text index loses a line's entry: a check over every owner reports the index
  // (one owner's check does not take an index of every account's rows), and a rebuild over every
  // owner makes it whole again.
  const std::string kept = "DATABASE_URL='sqlite:" + file + "' " + tbtest::BinaryPath() + " kept ";
  query(
      "INSERT INTO transactions_text (transactions_text, rowid, description, meta_reference, meta_particulars, "
      "meta_code) SELECT 'delete', rowid, description, meta_reference, meta_particulars, meta_code FROM transactions "
      "WHERE txn_date = '2026-01-12'");
  auto found = run(kept + "check");
  EXPECT_EQ(found.first, 1) << found.second;
  EXPECT_NE(found.second.find("\ntransactions_text: differs from transactions: "), std::string::npos) << found.second;
  EXPECT_EQ(found.second.find("crm_log_text:"), std::string::npos) << found.second;
  EXPECT_NE(found.second.find("\n1 differences in "), std::string::npos) << found.second;
  auto one = run(kept + "check --owner " + owner);
  EXPECT_EQ(one.first, 0) << one.second;
  auto ownerRebuild = run(kept + "rebuild --owner " + owner);
  EXPECT_EQ(ownerRebuild.first, 0) << ownerRebuild.second;
  EXPECT_EQ(run(kept + "check").first, 1);
  auto rebuilt = run(kept + "rebuild");
  EXPECT_EQ(rebuilt.first, 0) << rebuilt.second;
  auto repaired = run(kept + "check");
  EXPECT_EQ(repaired.first, 0) << repaired.second;
  EXPECT_NE(repaired.second.find("0 differences in "), std::string::npos) << repaired.second;
}

TEST(KeptCommand, CheckFindsAndRebuildRepairsOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(mailNodeSettings(smtp));
  const Query query = [&](const std::string& sql) { return one(node.db, sql); };
  recordAndMatch(node, smtp, query);
  ASSERT_EQ(node.in.Stop(), 0);
  checkCorruptRebuild("DATABASE_URL='" + node.db + "'", query, query("SELECT id FROM owners"));
  // The command gave the planner statistics to every table that had none, as a database restored
  // from a dump has none.
  EXPECT_EQ(query("SELECT COUNT(*) FROM pg_stat_user_tables WHERE schemaname = current_schema() AND "
                  "last_analyze IS NULL AND last_autoanalyze IS NULL"),
            "0");
}

// Without DATABASE_URL the command opens the self-hosted data directory's database, and says so
// when there is none.
TEST(KeptCommand, SelfHostedDataDirectory) {
  const std::string empty = tbtest::TempDir("tb-kept-empty");
  auto none = run("TALLOWBROOK_DATA_DIR='" + empty + "' " + tbtest::BinaryPath() + " kept check");
  EXPECT_EQ(none.first, 1) << none.second;
  EXPECT_NE(none.second.find("no database at " + empty + "/tallowbrook.db"), std::string::npos) << none.second;
  tbtest::Options o;
  o.migrated = true;
  tbtest::Instance in(o);
  in.Start();
  ASSERT_EQ(in.Stop(), 0);
  auto clean = run("TALLOWBROOK_DATA_DIR='" + in.DataDir() + "' " + tbtest::BinaryPath() + " kept check");
  EXPECT_EQ(clean.first, 0) << clean.second;
  EXPECT_NE(clean.second.find("0 differences in "), std::string::npos) << clean.second;
}
