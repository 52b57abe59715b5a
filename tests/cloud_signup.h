// An owner made on a cloud node as a person makes one: registered through the owner API, the
// mailed link's button pressed, then signed in through the form (the node's jar keeps the session);
// and an applicant of the applicant portal, made through its forms.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cloud_node.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

namespace cloudtest {

// fromMail: the first mail that may be this sign-up's (the count of mails before it, when others
// signed up on the same server first).
// A node's settings for a test that signs up through mail: the loopback SMTP server, and the
// scheduled jobs held off for the test's length (their first runs an hour after start), so that
// only what the test does writes anything.
inline std::map<std::string, std::string> mailNodeSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"SCHEDULER_TEST_RUN_AFTER", "3600"}};
}

inline void signUpOwner(CloudNode& node, mailtest::SMTPServer& smtp, const std::string& email,
                        const std::string& fullName, size_t fromMail = 0) {
  Answer made =
      node.call("POST", "/owners",
                nlohmann::json{{"email", email}, {"full_name", fullName}, {"password", kCloudPassword}}.dump(),
                "application/json");
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string token = mailtest::AwaitMatch(smtp, std::regex(R"re(/verify-email/([^\s"'<>]+))re"), fromMail);
  ASSERT_FALSE(token.empty()) << "no verification mail";
  node.call("GET", "/verify-email/" + token);
  ASSERT_EQ(node.call("POST", "/verify-email/" + token, cloudFormEncode({{"_csrf", node.jar["tb_csrf"]}}),
                      "application/x-www-form-urlencoded")
                .status,
            303);
  const Answer page = node.call("GET", "/login");
  Answer in =
      node.call("POST", "/app/auth/login",
                cloudFormEncode({{"email", email}, {"password", kCloudPassword}, {"_csrf", node.jar["tb_csrf"]}}) +
                    "&" + tbtest::AntispamForm(page.body),
                "application/x-www-form-urlencoded");
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 400);
}

// A browser of the applicant portal's host.
struct Applicant {
  CloudNode& node;
  std::map<std::string, std::string> jar;

  Answer get(const std::string& path) {
    return send(node.port, jar, "GET", path, "", "", {"Host: apply." + kDomain + ":" + std::to_string(node.port)});
  }
  // The form of the page at formPath posted to action with the page's CSRF and anti-spam fields.
  Answer post(const std::string& formPath, const std::string& action,
              std::vector<std::pair<std::string, std::string>> fields) {
    const Answer page = get(formPath);
    EXPECT_EQ(page.status, 200) << formPath;
    fields.push_back({"_csrf", jar["tb_csrf"]});
    return send(node.port, jar, "POST", action, cloudFormEncode(fields) + "&" + tbtest::AntispamForm(page.body),
                "application/x-www-form-urlencoded", {"Host: apply." + kDomain + ":" + std::to_string(node.port)});
  }
};

// Registers, verifies and signs in an applicant on node.
inline void signUpApplicant(Applicant& a, mailtest::SMTPServer& smtp, const std::string& email,
                            const std::string& password) {
  Answer made =
      a.post("/apply/register", "/apply/auth/register",
             {{"full_name", "Ari Tane"}, {"email", email}, {"password", password}, {"confirm_password", password}});
  ASSERT_EQ(made.status, 200) << made.body.substr(0, 400);
  const std::string token = mailtest::AwaitMatch(smtp, std::regex(R"(/apply/verify-email/([0-9a-f]{64}))"));
  ASSERT_FALSE(token.empty()) << "no verification mail";
  a.get("/apply/verify-email/" + token);
  Answer confirmed =
      send(a.node.port, a.jar, "POST", "/apply/verify-email/" + token, cloudFormEncode({{"_csrf", a.jar["tb_csrf"]}}),
           "application/x-www-form-urlencoded", {"Host: apply." + kDomain + ":" + std::to_string(a.node.port)});
  ASSERT_EQ(confirmed.status, 200) << confirmed.body.substr(0, 400);
  Answer in = a.post("/apply/login", "/apply/auth/login", {{"email", email}, {"password", password}});
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 400);
  ASSERT_EQ(in.location, "/apply/dashboard");
}

}  // namespace cloudtest
