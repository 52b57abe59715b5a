// What a cloud node reads of a signed-in account on each request, seen from outside: a manager's
// agent is shown the workspace of its delegations, a landlord with none is not offered it, and an
// agent whose manager ends it is signed out at its next request. Every account is made as people
// make them: the owner API and the mailed link, the team form, the assignment form.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace {

// A browser of the application's host, with its own cookies.
struct Browser {
  CloudNode& node;
  std::map<std::string, std::string> jar;

  Answer get(const std::string& path) { return send(node.port, jar, "GET", path); }
  Answer form(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"_csrf", jar["tb_csrf"]});
    return send(node.port, jar, "POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  }
  Answer signIn(const std::string& email) {
    const Answer page = get("/login");
    return send(node.port, jar, "POST", "/app/auth/login",
                cloudFormEncode({{"email", email}, {"password", kCloudPassword}, {"_csrf", jar["tb_csrf"]}}) + "&" +
                    tbtest::AntispamForm(page.body),
                "application/x-www-form-urlencoded");
  }
  // Presses the button of the verification link mailed after the first `from` mails.
  void verify(mailtest::SMTPServer& smtp, size_t from) {
    const std::string token = mailtest::AwaitMatch(smtp, std::regex(R"re(/verify-email/([^\s"'<>]+))re"), from);
    ASSERT_FALSE(token.empty()) << "no verification mail";
    get("/verify-email/" + token);
    ASSERT_EQ(form("/verify-email/" + token, {}).status, 303);
  }
};

// Registered through the owner API, the mailed link's button pressed, signed in through the form.
void signUp(Browser& b, mailtest::SMTPServer& smtp, const std::string& email, const std::string& name) {
  const size_t mails = smtp.messages().size();
  Answer made = send(b.node.port, b.jar, "POST", "/owners",
                     nlohmann::json{{"email", email}, {"full_name", name}, {"password", kCloudPassword}}.dump(),
                     "application/json");
  ASSERT_EQ(made.status, 201) << made.body;
  b.verify(smtp, mails);
  ASSERT_EQ(b.signIn(email).status, 303);
}

const std::string kWorkspaceLink = "href=\"/app/agent/maintenance\"";

void accountFacts(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  Browser pm{node, {}};
  signUp(pm, smtp, "pat@example.com", "Pat Manager");
  ASSERT_EQ(pm.form("/app/settings/convert-to-pm", {}).status, 303);
  Answer property =
      send(node.port, pm.jar, "POST", "/properties",
           nlohmann::json{{"address_line1", "12 Kauri Road"}, {"city", "Auckland"}, {"postcode", "1010"}}.dump(),
           "application/json", {"X-CSRF-Token: " + pm.jar["tb_csrf"]});
  ASSERT_EQ(property.status, 201) << property.body;
  const std::string propertyID = nlohmann::json::parse(property.body).value("id", "");
  ASSERT_EQ(pm.form("/app/pm/team/create",
                    {{"full_name", "Ana Agent"}, {"email", "ana@example.com"}, {"password", kCloudPassword}})
                .status,
            303);
  std::smatch id;
  const std::string team = pm.get("/app/pm/team").body;
  ASSERT_TRUE(std::regex_search(team, id, std::regex("/app/pm/team/([0-9a-f-]{36})/assign"))) << team.substr(0, 400);
  const std::string agentID = id[1];
  ASSERT_EQ(pm.form("/app/pm/team/" + agentID + "/assign", {{"property_id", propertyID}}).status, 303);

  // The agent confirms its address at its first sign-in, then works on the delegated property.
  Browser agent{node, {}};
  const size_t mails = smtp.messages().size();
  agent.signIn("ana@example.com");
  agent.verify(smtp, mails);
  Answer in = agent.signIn("ana@example.com");
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 400);
  EXPECT_EQ(in.location, "/app/agent/");
  const Answer desk = agent.get("/app/agent/");
  ASSERT_EQ(desk.status, 200);
  EXPECT_NE(desk.body.find("12 Kauri Road"), std::string::npos);
  EXPECT_NE(desk.body.find(kWorkspaceLink), std::string::npos);

  // A landlord holding no delegation is not offered the workspace; each of its pages is its own.
  Browser landlord{node, {}};
  signUp(landlord, smtp, "lee@example.com", "Lee Landlord");
  for (const std::string path : {"/app/", "/app/properties", "/app/tenancies"}) {
    const Answer page = landlord.get(path);
    ASSERT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.body.find(kWorkspaceLink), std::string::npos) << path;
    EXPECT_EQ(page.body.find("12 Kauri Road"), std::string::npos) << path;
  }

  // The manager ends the agent: its session ends at its next request, whatever page it asks for.
  ASSERT_EQ(pm.form("/app/pm/team/" + agentID + "/end", {}).status, 303);
  const Answer after = agent.get("/app/agent/");
  EXPECT_EQ(after.status, 303);
  EXPECT_EQ(after.location, "/login?locked=1");
  EXPECT_EQ(pm.get("/app/pm/team").status, 200);
  EXPECT_EQ(node.in.Stop(), 0);
  const std::string out = node.in.Output();
  EXPECT_EQ(out.find("level=ERROR"), std::string::npos) << out;
}

std::map<std::string, std::string> mailSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"}, {"SMTP_PORT", smtp.port()}, {"SMTP_FROM", "noreply@tallowbrook.test"}};
}

}  // namespace

TEST(SessionFacts, AgentWorkspaceAndEndedAgentOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-session-facts");
  auto env = mailSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
  CloudNode node(env);
  accountFacts(node, smtp);
}

TEST(SessionFacts, AgentWorkspaceAndEndedAgentOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(mailSettings(smtp));
  accountFacts(node, smtp);
}
