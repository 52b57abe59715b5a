// The operator console's tools from outside, on SQLite and on PostgreSQL: a landlord made as a
// person makes one has a tenancy behind with its rent; the seeded operator signs in (password, then
// the enrolment of a second factor) and runs the reminder jobs from the dashboard twice and once
// more after they end: the jobs run once, under the claims of today's and this month's runs, and
// the landlord's reminders are filed once. The scheduled jobs' page shows the claimed runs, the
// sent-mail page every kind of mail sent (the address confirmation, the password reset, the team's
// and the applicant portal's invitations, the share) without what its links open or its codes,
// and the routes answer a method they lack
// with 405. The video the operator sets for a page shows the "More videos" link to the channel set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>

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
const std::string kChannel = "https://www.youtube.com/@tallowbrook";

std::map<std::string, std::string> toolSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"OVERLORD_SEED_EMAIL", kOperator},
          {"OVERLORD_SEED_PASSWORD", kOperatorPassword},
          {"HELP_VIDEOS_CHANNEL_URL", kChannel}};
}

Answer post(CloudNode& node, const std::string& path, std::vector<std::string> headers = {}) {
  return node.call("POST", path, cloudFormEncode({{"_csrf", node.jar["tb_csrf"]}}), "application/x-www-form-urlencoded",
                   headers);
}

// A date n days before today (UTC), as the JSON API takes it.
std::string daysAgo(int n) {
  const auto d = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) -
                                             std::chrono::days(n));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// The titles of the landlord's stage reminders of rent overdue (the arrears job's), through the
// JSON API.
std::vector<std::string> reminderTitles(CloudNode& node) {
  Answer list = node.call("GET", "/reminders");
  EXPECT_EQ(list.status, 200) << list.body;
  std::vector<std::string> titles;
  for (const auto& r : nlohmann::json::parse(list.body, nullptr, false)) {
    const std::string t = r.value("title", "");
    for (const char* stage : {"Rent overdue (day 3) - ", "Overdue notice due (day 7) - ", "14-day notice due - "})
      if (t.starts_with(stage)) titles.push_back(t);
  }
  std::sort(titles.begin(), titles.end());
  return titles;
}

// The row of a job on the scheduled jobs' page.
std::string jobRow(const std::string& page, const std::string& job) {
  const size_t at = page.find("<tr data-job=\"" + job + "\">");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("</tr>", at) - at);
}

void consoleTools(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "lena@example.com", "Lena Landlord");

  // A tenancy 40 days old whose rent was never paid, made through the JSON API.
  const auto api = [&](const std::string& path, const nlohmann::json& body) {
    Answer a = node.call("POST", path, body.dump(), "application/json", {"X-CSRF-Token: " + node.jar["tb_csrf"]});
    EXPECT_EQ(a.status, 201) << path << " " << a.body;
    return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
  };
  const std::string property =
      api("/properties", {{"address_line1", "12 Kowhai Rd"}, {"city", "Hamilton"}, {"postcode", "3200"}});
  const std::string tenant = api("/tenants", {{"full_name", "Tama Tenant"}, {"email", "tama@example.com"}});
  ASSERT_FALSE(
      api("/tenancies",
          {{"property_id", property}, {"tenant_id", tenant}, {"start_date", daysAgo(40)}, {"tenancy_type", "periodic"}})
          .empty());
  ASSERT_FALSE(
      api("/rent-schedule/" + property, {{"effective_date", daysAgo(40)}, {"weekly_rent_cents", 52000}}).empty());
  ASSERT_TRUE(reminderTitles(node).empty());
  // A share with the landlord's accountant: its mail carries the share's link.
  Answer shared = node.call("POST", "/app/settings/shares/create",
                            cloudFormEncode({{"recipient_email", "ari.accounts@example.com"},
                                             {"recipient_name", "Ari"},
                                             {"role", "accountant"},
                                             {"duration_days", "30"},
                                             {"_csrf", node.jar["tb_csrf"]}}),
                            "application/x-www-form-urlencoded");
  ASSERT_EQ(shared.status, 303) << shared.body.substr(0, 300);
  const std::string shareToken = mailtest::AwaitMatch(smtp, std::regex(R"re(/share/([^\s"'<>]+))re"));
  ASSERT_FALSE(shareToken.empty()) << shared.location;
  // An accountant's invitation to the team and an applicant's to the applicant portal, each with its link.
  const auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  ASSERT_EQ(form("/app/accounting/team/invite", {{"email", "cal.accounts@example.com"}, {"role", "accountant"}}).status,
            303);
  ASSERT_FALSE(mailtest::AwaitMatch(smtp, std::regex(R"re(/invite/([^\s"'<>]+))re")).empty()) << "no team invitation";
  ASSERT_EQ(form("/app/applicants/invite",
                 {{"email", "ana.applicant@example.com"}, {"full_name", "Ana Applicant"}, {"consent", "on"}})
                .status,
            303);
  ASSERT_FALSE(mailtest::AwaitMatch(smtp, std::regex(R"re(/apply/i/([^\s"'<>]+))re")).empty()) << "no portal link";
  auto landlord = node.jar;
  // A forgotten password, asked for on the sign-in host's form.
  node.jar.clear();
  const Answer forgot = node.call("GET", "/forgot-password");
  ASSERT_EQ(forgot.status, 200);
  Answer asked = node.call("POST", "/forgot-password",
                           cloudFormEncode({{"email", "lena@example.com"}, {"_csrf", node.jar["tb_csrf"]}}) + "&" +
                               tbtest::AntispamForm(forgot.body),
                           "application/x-www-form-urlencoded");
  ASSERT_LT(asked.status, 400) << asked.body.substr(0, 300);
  ASSERT_FALSE(mailtest::AwaitMatch(smtp, std::regex(R"re(/reset-password/([^\s"'<>]+))re")).empty())
      << "no reset mail";

  // The operator: password, then the enrolment of a second factor.
  node.jar.clear();
  ASSERT_EQ(node.call("GET", "/overlord/login").status, 200);
  Answer in = node.call("POST", "/overlord/login",
                        cloudFormEncode(
                            {{"email", kOperator}, {"password", kOperatorPassword}, {"_csrf", node.jar["tb_csrf"]}}),
                        "application/x-www-form-urlencoded");
  ASSERT_EQ(in.location, "/overlord/login/enrol") << in.body.substr(0, 300);
  Answer enrol = node.call("GET", "/overlord/login/enrol");
  std::smatch key;
  ASSERT_TRUE(std::regex_search(enrol.body, key, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")));
  Answer code = node.call("POST", "/overlord/login/enrol",
                          cloudFormEncode({{"totp_code",
                                            auth::TOTPCode(key[1].str(), auth::TOTPStep(runtime::SystemClock().Now()))},
                                           {"_csrf", node.jar["tb_csrf"]}}),
                          "application/x-www-form-urlencoded");
  ASSERT_EQ(code.location, "/overlord/") << code.body.substr(0, 300);

  // A video for the reminders page.
  Answer video =
      node.call("POST", "/overlord/help-videos/reminders",
                cloudFormEncode(
                    {{"youtube_id", "M7lc1UVf-VE"}, {"label", "Using reminders"}, {"_csrf", node.jar["tb_csrf"]}}),
                "application/x-www-form-urlencoded");
  ASSERT_EQ(video.status, 303);
  ASSERT_EQ(video.location.find("flashErr"), std::string::npos) << video.location;

  // The dashboard offers the run (htmx) and the two pages.
  Answer dash = node.call("GET", "/overlord/");
  ASSERT_EQ(dash.status, 200);
  EXPECT_NE(dash.body.find("hx-post=\"/overlord/run-reminders\""), std::string::npos);
  EXPECT_NE(dash.body.find("href=\"/overlord/scheduler\""), std::string::npos);
  EXPECT_NE(dash.body.find("href=\"/overlord/emails\""), std::string::npos);

  // A method a route lacks: 405, not 404.
  EXPECT_EQ(node.call("GET", "/overlord/run-reminders").status, 405);
  EXPECT_EQ(post(node, "/overlord/scheduler").status, 405);
  EXPECT_EQ(post(node, "/overlord/emails").status, 405);

  // The first press starts both jobs and answers at once; the second, straight after, starts none.
  Answer first = post(node, "/overlord/run-reminders", {"HX-Request: true"});
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "");
  EXPECT_EQ(first.headers["hx-redirect"], "/overlord/?flash=Auto-reminders+triggered");
  Answer second = post(node, "/overlord/run-reminders");
  EXPECT_EQ(second.status, 303);
  EXPECT_EQ(second.location.rfind("/overlord/?flashErr=Auto-reminders+not+triggered", 0), 0u) << second.location;
  EXPECT_NE(
      node.call("GET", second.location)
          .body.find(
              "Auto-reminders not triggered: today&#39;s arrears reminders and this month&#39;s rent-increase reminders "
              "have already run"),
      std::string::npos);

  // Each job's run, claimed once, ends.
  std::string page;
  for (int i = 0; i < 300; ++i) {
    page = node.call("GET", "/overlord/scheduler").body;
    const std::string a = jobRow(page, "reminders"), b = jobRow(page, "rent-increase reminders");
    if (!a.empty() && !b.empty() && a.find("not finished") == std::string::npos &&
        a.find("No claimed run") == std::string::npos && b.find("not finished") == std::string::npos &&
        b.find("No claimed run") == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (const std::string job : {"reminders", "rent-increase reminders"}) {
    const std::string row = jobRow(page, job);
    EXPECT_NE(row, "") << job;
    EXPECT_EQ(row.find("not finished"), std::string::npos) << row;
    EXPECT_EQ(row.find("No claimed run"), std::string::npos) << row;
  }
  // One claim of each among the newest claims.
  for (const std::string job : {"reminders", "rent-increase reminders"}) {
    const std::string cell = "<td class=\"px-4 py-2 text-gray-900\">" + job + "</td>";
    size_t n = 0;
    for (size_t at = page.find(cell); at != std::string::npos; at = page.find(cell, at + 1)) ++n;
    EXPECT_EQ(n, 1u) << job;
  }

  // The landlord's reminders page plays the video, whose player links to the channel set.
  node.jar.swap(landlord);
  Answer reminders = node.call("GET", "/app/reminders", "", "", {"Accept: text/html"});
  ASSERT_EQ(reminders.status, 200);
  const size_t panel = reminders.body.find("data-video-id=\"M7lc1UVf-VE\"");
  ASSERT_NE(panel, std::string::npos);
  EXPECT_TRUE(std::regex_search(reminders.body.substr(panel, 2000),
                                std::regex("<a target=\"_blank\" rel=\"noopener\"[^>]*href=\"" + kChannel +
                                           "\"[^>]*>.*?More videos</a>")))
      << reminders.body.substr(panel, 2000);

  // The landlord's stage reminders were filed by the one run; a press after it ends files nothing more.
  const std::vector<std::string> filed = reminderTitles(node);
  EXPECT_FALSE(filed.empty());
  for (const std::string& t : filed) EXPECT_TRUE(t.ends_with(" - Tama Tenant")) << t;
  node.jar.swap(landlord);
  Answer third = post(node, "/overlord/run-reminders", {"HX-Request: true"});
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(third.headers["hx-redirect"].rfind("/overlord/?flashErr=Auto-reminders+not+triggered", 0), 0u);
  node.jar.swap(landlord);
  EXPECT_EQ(reminderTitles(node), filed);
  node.jar.swap(landlord);

  // The sent mail: every kind of mail sent, without its links or tokens.
  Answer mails = node.call("GET", "/overlord/emails");
  ASSERT_EQ(mails.status, 200);
  for (const char* kind : {"verify_email", "password_reset", "team_invite", "apply_invite", "owner-share"})
    EXPECT_NE(mails.body.find(std::string(">") + kind + "<"), std::string::npos) << kind;
  // The invitations are the landlord's mail, the reset no account's.
  for (const char* to : {"cal.accounts@example.com", "ana.applicant@example.com"}) {
    const size_t at = mails.body.find(to);
    ASSERT_NE(at, std::string::npos) << to;
    const size_t tr = mails.body.rfind("<tr", at);
    EXPECT_NE(mails.body.substr(tr, at - tr).find("lena@example.com"), std::string::npos) << to;
  }
  // No token of any delivered mail's link, nor any one-time code of six or more digits, is on the page.
  const std::regex secret(R"re([A-Za-z0-9_-]{16,}|\b[0-9]{6,}\b)re");
  for (const auto& d : smtp.deliveries()) {
    const std::string text = mailtest::DecodedText(d.Data);
    static const std::regex link(R"re(https?://[^\s"'<>]+)re");
    for (std::sregex_iterator l(text.begin(), text.end(), link), end; l != end; ++l) {
      const std::string url = l->str();
      for (std::sregex_iterator t(url.begin(), url.end(), secret); t != end; ++t)
        EXPECT_EQ(mails.body.find(t->str()), std::string::npos) << "from " << url;
    }
  }
  const size_t row = mails.body.find("ari.accounts@example.com");
  ASSERT_NE(row, std::string::npos) << mails.body.substr(mails.body.find("<main"));
  EXPECT_NE(mails.body.find("lena@example.com", mails.body.rfind("<tr>", row)), std::string::npos);  // the account
  EXPECT_NE(mails.body.find("owner-share"), std::string::npos);                                      // the kind
  EXPECT_EQ(mails.body.find(shareToken), std::string::npos);
  EXPECT_EQ(mails.body.find("/share/"), std::string::npos);
  EXPECT_EQ(mails.body.find("href=\"http"), std::string::npos);
}

}  // namespace

TEST(OperatorTools, RemindersRunOnceAndTheJobsAndMailPagesOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-operator-tools");
  auto env = toolSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
  CloudNode node(env);
  consoleTools(node, smtp);
  EXPECT_EQ(node.in.Stop(), 0);
}

TEST(OperatorTools, RemindersRunOnceAndTheJobsAndMailPagesOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(toolSettings(smtp));
  consoleTools(node, smtp);
  EXPECT_EQ(node.in.Stop(), 0);
}
