// The Accounting page's days vacant of a tax year for tenancies made through the application's
// forms, on a started server on SQLite and on PostgreSQL: a property let all year by a periodic
// tenancy begun before it, one let all year by a fixed term ending after it, one let from half-way
// through, and one never let; a flat is named by its street with its unit.
#include <gtest/gtest.h>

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
using json = nlohmann::json;

namespace {

void vacancyOfTheYear(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "vera@example.com", "Vera Vacant");
  const std::vector<std::string> csrf = {"X-CSRF-Token: " + node.jar["tb_csrf"]};
  const auto made = [&](const std::string& path, const json& body) {
    const Answer a = node.call("POST", path, body.dump(), "application/json", csrf);
    EXPECT_EQ(a.status, 201) << path << " " << a.body.substr(0, 300);
    return a.status == 201 ? json::parse(a.body)["id"].get<std::string>() : std::string();
  };
  const auto let = [&](const std::string& line1, const std::string& start, const std::string& end) {
    const std::string property =
        made("/properties", {{"address_line1", line1}, {"city", "Napier"}, {"postcode", "4110"}});
    const std::string tenant = made("/tenants", {{"full_name", "Tenant of " + line1}});
    const Answer a = node.call("POST", "/app/tenancies",
                               cloudFormEncode({{"property_id", property},
                                                {"tenant_id", tenant},
                                                {"start_date", start},
                                                {"weekly_rent", "500"},
                                                {"payment_frequency", "weekly"},
                                                {"tenancy_type", end.empty() ? "periodic" : "fixed"},
                                                {"end_date", end},
                                                {"bond_amount", "0"},
                                                {"_csrf", node.jar["tb_csrf"]}}),
                               "application/x-www-form-urlencoded");
    EXPECT_EQ(a.status, 303) << line1 << " " << a.body.substr(0, 400);
  };
  // The New Zealand tax year 2026: 1 April 2025 to 31 March 2026, 365 days.
  let("1 Whole Rd", "2024-06-01", "");           // periodic, begun before the year, no end
  let("2 Term Rd", "2025-01-01", "2026-12-31");  // a fixed term ending after the year
  let("3 Half Rd", "2025-10-01", "");            // let from 1 October: 183 days vacant before
  made("/properties", {{"address_line1", "4 Empty Rd"}, {"city", "Napier"}, {"postcode", "4110"}});

  const auto vacant = [&](const std::string& year) {
    const Answer page = node.call("GET", "/app/accounting?year=" + year);
    EXPECT_EQ(page.status, 200) << page.body.substr(0, 300);
    const std::regex days(">(-?\\d+) days<");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), days); it != std::sregex_iterator(); ++it)
      seen.push_back((*it)[1]);
    return seen;
  };
  EXPECT_EQ(vacant("2026"), (std::vector<std::string>{"0", "0", "183", "365"}));
  // The tax year 2028 (1 April 2027 to 31 March 2028) holds 29 February: 366 days. The fixed term
  // ended on 31 December 2026, so that property stands vacant all of it, as does the one never let.
  EXPECT_EQ(vacant("2028"), (std::vector<std::string>{"0", "366", "0", "366"}));

  // A flat added through the property form: the page names it with its unit.
  const Answer flat = node.call("POST", "/app/properties",
                                cloudFormEncode({{"address_line1", "5 Kauri St"},
                                                 {"address_line2", "Flat 2"},
                                                 {"city", "Napier"},
                                                 {"postcode", "4110"},
                                                 {"country", "NZ"},
                                                 {"_csrf", node.jar["tb_csrf"]}}),
                                "application/x-www-form-urlencoded");
  ASSERT_EQ(flat.status, 303) << flat.body.substr(0, 300);
  const Answer page = node.call("GET", "/app/accounting?year=2026");
  EXPECT_NE(page.body.find(">Flat 2, 5 Kauri St, Napier<"), std::string::npos) << page.body;
  EXPECT_EQ(node.in.Stop(), 0);
}

std::map<std::string, std::string> vacancyNodeSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"SCHEDULER_TEST_RUN_AFTER", "3600"}};
}

}  // namespace

TEST(VacancyForms, DaysVacantOfTenanciesMadeThroughTheFormsOnSQLite) {
  mailtest::SMTPServer smtp;
  auto env = vacancyNodeSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + tbtest::TempDir("tb-vacancy-forms") + "/cloud.db";
  CloudNode node(env);
  vacancyOfTheYear(node, smtp);
}

TEST(VacancyForms, DaysVacantOfTenanciesMadeThroughTheFormsOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(vacancyNodeSettings(smtp));
  vacancyOfTheYear(node, smtp);
}
