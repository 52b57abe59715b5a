// The property manager's rent roll from outside, on SQLite and on PostgreSQL: a manager made as a
// person makes one (registration, the mailed link, the sign-in form, the switch in the settings)
// links its properties to its landlord contacts and lets them through the JSON API; every page of the
// roll, and one past the last, shows its rows in the order of the whole roll's download.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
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

// The property addresses of a page or a download, each once, in the order they first come (a page
// lays its rows out twice, as a table and as cards).
std::vector<std::string> addresses(const std::string& text) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  static const std::regex re(R"(\d{3} Roll St, Auckland)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    if (seen.insert(it->str()).second) out.push_back(it->str());
  return out;
}

void rollPages(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "pat@example.com", "Pat Manager");
  const auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  const auto api = [&](const std::string& path, const nlohmann::json& body) {
    Answer a = node.call("POST", path, body.dump(), "application/json", {"X-CSRF-Token: " + node.jar["tb_csrf"]});
    EXPECT_EQ(a.status, 201) << path << " " << a.body;
    return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
  };
  ASSERT_EQ(form("/app/settings/convert-to-pm", {}).status, 303);
  // Five landlords, two of one name; a contact's properties come together, by address.
  std::vector<std::string> contacts;
  for (const std::string name : {"Kauri Trust", "Aroha Holdings", "Same Name", "Same Name", "Moana Ltd"}) {
    Answer made = form("/app/pm/contacts/new",
                       {{"name", name}, {"email", "landlord" + std::to_string(contacts.size()) + "@example.com"}});
    ASSERT_EQ(made.status, 303) << made.body.substr(0, 300);
    std::smatch id;
    ASSERT_TRUE(std::regex_search(made.location, id, std::regex("/app/pm/contacts/([0-9a-f-]{36})"))) << made.location;
    contacts.push_back(id[1]);
  }
  // 113 lets: pages of 50 fill two pages inside the landlords' rows and leave 13 for the third.
  const int lets = 113;
  for (int i = 0; i < lets; ++i) {
    char street[16];
    std::snprintf(street, sizeof street, "%03d", (i * 37) % 1000);
    const std::string property =
        api("/properties",
            {{"address_line1", std::string(street) + " Roll St"}, {"city", "Auckland"}, {"postcode", "1010"}});
    ASSERT_FALSE(property.empty());
    ASSERT_EQ(form("/app/pm/properties/" + property + "/assign-contact",
                   {{"contact_id", contacts[size_t(i) % contacts.size()]}})
                  .status,
              303);
    const std::string tenant = api("/tenants", {{"full_name", "Tenant " + std::string(street)}});
    ASSERT_FALSE(api("/tenancies", {{"property_id", property},
                                    {"tenant_id", tenant},
                                    {"start_date", "2025-01-06"},
                                    {"tenancy_type", "periodic"}})
                     .empty());
    ASSERT_FALSE(api("/rent-schedule/" + property, {{"effective_date", "2025-01-06"}, {"weekly_rent_cents", 40000 + i}})
                     .empty());
  }
  const Answer csv = node.call("GET", "/app/pm/rentroll.csv");
  ASSERT_EQ(csv.status, 200);
  const std::vector<std::string> whole = addresses(csv.body);
  ASSERT_EQ(whole.size(), static_cast<size_t>(lets));
  struct Page {
    std::string asked;
    size_t from, to;  // the rows of the whole roll it shows
    const char* showing;
  };
  std::vector<std::string> paged;
  for (const Page& p : {Page{"", 0, 50, "Showing 1-50 of 113"}, Page{"2", 50, 100, "Showing 51-100 of 113"},
                        Page{"3", 100, 113, "Showing 101-113 of 113"}, Page{"9", 100, 113, "Showing 101-113 of 113"}}) {
    const Answer page = node.call("GET", "/app/pm/rentroll" + (p.asked.empty() ? "" : "?page=" + p.asked));
    ASSERT_EQ(page.status, 200) << p.asked;
    EXPECT_NE(page.body.find(p.showing), std::string::npos) << p.asked;
    EXPECT_NE(page.body.find("113</b> active tenancies"), std::string::npos) << p.asked;
    EXPECT_EQ(addresses(page.body), std::vector<std::string>(whole.begin() + long(p.from), whole.begin() + long(p.to)))
        << p.asked;
  }
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

std::map<std::string, std::string> rollSettings(mailtest::SMTPServer& smtp) {
  // A test node counts its limits as in service, raised so that the lets are made at once.
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"RATE_LIMIT_SCALE", "1000"}};
}

}  // namespace

TEST(RentRoll, EveryPageInTheOrderOfTheDownloadOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-rent-roll");
  auto env = rollSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
  CloudNode node(env);
  rollPages(node, smtp);
}

TEST(RentRoll, EveryPageInTheOrderOfTheDownloadOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(rollSettings(smtp));
  rollPages(node, smtp);
}
