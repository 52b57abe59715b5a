// The cloud edition on two nodes over one PostgreSQL, as a load balancer spreads a client's
// requests over them: the limits and the anti-spam token hold for the whole service, so does a
// portal account's guessing limit, the morning jobs run once, users stay signed in through a
// database crash, the nodes stay ready without object storage or the replica, a help video set on
// one node shows on the other, a statement import goes on when its node stops, and the hourly
// check of the kept figures runs once.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "auth/totp.h"
#include "cloud_node.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"
#include "own_cluster.h"
#include "runtime/encoding.h"
#include "store/postgres/testing.h"

using namespace cloudtest;

namespace {

// "YYYY-MM-DD", days from today (UTC).
std::string dateFromToday(int days) {
  const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// A landlord made as a person makes one, on node: registered through the owner API, the mailed
// link's button pressed, then signed in through the form (the node's jar keeps the session).
void signUp(CloudNode& node, mailtest::SMTPServer& smtp, const std::string& email) {
  node.jar.clear();  // a new browser
  const size_t before = smtp.deliveries().size();
  Answer made =
      node.call("POST", "/owners",
                nlohmann::json{{"email", email}, {"full_name", "Jo Bloggs"}, {"password", kCloudPassword}}.dump(),
                "application/json");
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string token = mailtest::AwaitMatch(smtp, std::regex(R"re(/verify-email/([^\s"'<>]+))re"), before);
  ASSERT_FALSE(token.empty()) << "no verification mail";
  // The mailed link's page, then its button, whose form carries the page's CSRF token.
  node.call("GET", "/verify-email/" + token);
  Answer verified = node.call("POST", "/verify-email/" + token, cloudFormEncode({{"_csrf", node.jar["tb_csrf"]}}),
                              "application/x-www-form-urlencoded");
  ASSERT_EQ(verified.status, 303) << verified.body;
  const Answer page = node.call("GET", "/login");
  Answer in =
      node.call("POST", "/app/auth/login",
                cloudFormEncode({{"email", email}, {"password", kCloudPassword}, {"_csrf", node.jar["tb_csrf"]}}) +
                    "&" + tbtest::AntispamForm(page.body),
                "application/x-www-form-urlencoded");
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 400);
  ASSERT_TRUE(node.jar.count("tb_session"));
}

// An owner's JSON API call with the page's CSRF token; the created record's id.
std::string create(CloudNode& node, const std::string& path, const nlohmann::json& body) {
  Answer a = node.call("POST", path, body.dump(), "application/json", {"X-CSRF-Token: " + node.jar["tb_csrf"]});
  EXPECT_EQ(a.status, 201) << path << " " << a.body;
  return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
}

// The test process's own PostgreSQL cluster (crashes and replicas), made at first use.
tbtest::OwnCluster& ownCluster() {
  static tbtest::OwnCluster cluster;
  return cluster;
}

// A second database holding what the given one holds now, dropped when it goes.
struct DatabaseCopy {
  std::string url;  // for the application role
  DatabaseCopy(const std::string& of, const std::string& name) : url(of) {
    pgtest::AdminExec(pgtest::AdminURL(), "CREATE DATABASE " + name + " TEMPLATE " + pgtest::DatabaseName(of) +
                                              " OWNER " + pgtest::kAppRole + " STRATEGY FILE_COPY");
    url.replace(url.rfind(pgtest::DatabaseName(of)), pgtest::DatabaseName(of).size(), name);
  }
  ~DatabaseCopy() {
    pgtest::AdminExec(pgtest::AdminURL(), "DROP DATABASE IF EXISTS " + pgtest::DatabaseName(url) + " WITH (FORCE)");
  }
};

Answer signInPost(CloudNode& node, const std::string& spam, const std::string& password = "wrong") {
  return node.call("POST", "/app/auth/login",
                   cloudFormEncode(
                       {{"email", "nobody@example.com"}, {"password", password}, {"_csrf", node.jar["tb_csrf"]}}) +
                       (spam.empty() ? "" : "&" + spam),
                   "application/x-www-form-urlencoded");
}

}  // namespace

// One address's sign-in posts spread over two nodes: ten in ten minutes in all, the eleventh
// refused by either node. A solved anti-spam token is accepted by the first node it reaches and
// refused by the other.
TEST(TwoNodes, ShareTheSignInLimitAndSpendATokenOnce) {
  CloudNode a;
  CloudNode b({{"DATABASE_URL", a.db}});
  ASSERT_EQ(a.call("POST", "/testing/flush-rate-limits").status, 204);

  const Answer page = a.call("GET", "/login");
  ASSERT_EQ(page.status, 200);
  b.jar = a.jar;  // one browser behind the balancer
  const std::string spam = tbtest::AntispamForm(page.body);
  ASSERT_FALSE(spam.empty());
  Answer first = signInPost(a, spam);
  EXPECT_NE(first.body.find("Invalid email or password"), std::string::npos)
      << first.status << first.body.substr(0, 400);
  Answer replayed = signInPost(b, spam);
  EXPECT_EQ(replayed.body.find("Invalid email or password"), std::string::npos) << "the token passed twice";
  EXPECT_NE(replayed.body.find("Please try again"), std::string::npos)
      << replayed.status << replayed.body.substr(0, 400);

  // Eight more posts, alternating: ten in all. The eleventh is refused on both nodes.
  for (int i = 0; i < 8; ++i) ASSERT_NE(signInPost(i % 2 ? a : b, "").status, 429) << i;
  for (CloudNode* n : {&a, &b}) {
    Answer refused = signInPost(*n, "");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.retryAfter, "60");
  }
  // The test-only flush empties the service's count, whichever node is asked.
  ASSERT_EQ(b.call("POST", "/testing/flush-rate-limits").status, 204);
  EXPECT_NE(signInPost(a, "").status, 429);
  EXPECT_EQ(b.in.Stop(), 0) << b.in.Output();
  EXPECT_EQ(a.in.Stop(), 0) << a.in.Output();
}

namespace {

// A browser of the applicant portal behind the balancer: its own cookies and client address (the
// balancer's X-Forwarded-For), each request to the node it is sent to.
struct PortalBrowser {
  std::string address;
  std::map<std::string, std::string> jar;

  Answer call(CloudNode& node, const std::string& method, const std::string& path, const std::string& body = "") {
    return send(node.port, jar, method, path, body, body.empty() ? "" : "application/x-www-form-urlencoded",
                {"Host: apply." + kDomain + ":" + std::to_string(node.port), "X-Forwarded-For: " + address});
  }
  // A form of the page at formPath posted to action, with the page's CSRF and anti-spam fields.
  Answer post(CloudNode& node, const std::string& formPath, const std::string& action,
              std::vector<std::pair<std::string, std::string>> fields) {
    const Answer page = call(node, "GET", formPath);
    EXPECT_EQ(page.status, 200) << formPath;
    fields.push_back({"_csrf", jar["tb_csrf"]});
    return call(node, "POST", action, cloudFormEncode(fields) + "&" + tbtest::AntispamForm(page.body));
  }
  Answer signIn(CloudNode& node, const std::string& email, const std::string& password) {
    return post(node, "/apply/login", "/apply/auth/login", {{"email", email}, {"password", password}});
  }
};

}  // namespace

// An applicant made through the registration form and the mailed link; wrong passwords for the
// account from one address spread over both nodes: after five, both refuse that address even the
// right password, while the applicant signs in from another address at once.
TEST(TwoNodes, ShareAPortalAccountsGuessingLimit) {
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"},
                                                  {"TRUSTED_PROXIES", "127.0.0.0/8"}};
  CloudNode a(env);
  auto other = env;
  other["DATABASE_URL"] = a.db;
  CloudNode b(other);
  const std::string email = "ari@example.com", password = "Rental pass 7";

  PortalBrowser owner{"203.0.113.5", {}};
  Answer made =
      owner.post(a, "/apply/register", "/apply/auth/register",
                 {{"full_name", "Ari"}, {"email", email}, {"password", password}, {"confirm_password", password}});
  ASSERT_EQ(made.status, 200) << made.body.substr(0, 400);
  ASSERT_NE(made.body.find("Check your email"), std::string::npos) << made.body.substr(0, 400);
  const std::string token = mailtest::AwaitMatch(smtp, std::regex(R"(/apply/verify-email/([0-9a-f]{64}))"));
  ASSERT_FALSE(token.empty()) << "no verification mail";
  owner.call(b, "GET", "/apply/verify-email/" + token);  // the page whose button confirms
  Answer confirmed =
      owner.call(b, "POST", "/apply/verify-email/" + token, cloudFormEncode({{"_csrf", owner.jar["tb_csrf"]}}));
  ASSERT_EQ(confirmed.status, 200);
  ASSERT_NE(confirmed.body.find("Your email has been verified!"), std::string::npos) << confirmed.body.substr(0, 400);
  owner.jar.clear();

  PortalBrowser guesser{"198.51.100.7", {}};
  for (int i = 0; i < 5; ++i) {
    Answer wrong = guesser.signIn(i % 2 ? b : a, email, "Guess number " + std::to_string(i));
    EXPECT_EQ(wrong.status, 200) << i;
    EXPECT_NE(wrong.body.find("Invalid email or password."), std::string::npos) << i << wrong.body.substr(0, 400);
  }
  EXPECT_EQ(one(a.db, "SELECT failures FROM profile_login_failures WHERE client_key = '198.51.100.7'"), "5");
  for (CloudNode* n : {&a, &b}) {
    Answer locked = guesser.signIn(*n, email, password);
    EXPECT_EQ(locked.status, 200);
    EXPECT_NE(locked.body.find("Invalid email or password."), std::string::npos) << locked.body.substr(0, 400);
    EXPECT_FALSE(guesser.jar.count("tb_applicant"));
  }
  Answer in = owner.signIn(b, email, password);
  EXPECT_EQ(in.status, 303) << in.body.substr(0, 400);
  EXPECT_EQ(in.location, "/apply/dashboard");
  EXPECT_EQ(owner.call(a, "GET", "/apply/dashboard").status, 200);
  EXPECT_EQ(one(a.db, "SELECT failures FROM profile_login_failures WHERE client_key = '198.51.100.7'"), "5");
  EXPECT_EQ(b.in.Stop(), 0) << b.in.Output();
  EXPECT_EQ(a.in.Stop(), 0) << a.in.Output();
}

// Wrong passwords for one landlord from many addresses at once: each answer is held for the
// growing pause without holding a worker, so a visitor's sign-in page is answered while forty of
// them wait, and the landlord signs in from a new address through the held pause.
TEST(CloudSignIn, ManyWrongPasswordsHoldNoWorker) {
  mailtest::SMTPServer smtp;
  CloudNode a({{"SMTP_HOST", "127.0.0.1"},
               {"SMTP_PORT", smtp.port()},
               {"SMTP_FROM", "noreply@tallowbrook.test"},
               {"TRUSTED_PROXIES", "127.0.0.0/8"}});
  const std::string email = "held@example.com";
  signUp(a, smtp, email);

  // One browser per address: its sign-in page (CSRF and anti-spam fields), then its post.
  struct Guess {
    std::map<std::string, std::string> jar;
    std::string address, form;
    std::atomic<bool> answered{false};
    long status = 0;
  };
  auto from = [](const std::string& address) { return std::vector<std::string>{"X-Forwarded-For: " + address}; };
  auto prepare = [&](Guess& g, const std::string& password) {
    const Answer page = send(a.port, g.jar, "GET", "/login", "", "", from(g.address));
    ASSERT_EQ(page.status, 200);
    g.form = cloudFormEncode({{"email", email}, {"password", password}, {"_csrf", g.jar["tb_csrf"]}}) + "&" +
             tbtest::AntispamForm(page.body);
  };
  auto wave = [&](std::vector<std::unique_ptr<Guess>>& guesses, int firstHost) {
    for (int i = 0; i < 40; ++i) {
      guesses.push_back(std::make_unique<Guess>());
      guesses.back()->address =
          "198.51." + std::to_string(100 + firstHost / 200) + "." + std::to_string(1 + i + firstHost % 200);
      prepare(*guesses.back(), "Wrong guess " + std::to_string(i));
    }
    std::vector<std::thread> posts;
    for (auto& g : guesses)
      posts.emplace_back([&, g = g.get()] {
        g->status = send(a.port, g->jar, "POST", "/app/auth/login", g->form, "application/x-www-form-urlencoded",
                         from(g->address), 60)
                        .status;
        g->answered = true;
      });
    return posts;
  };
  auto failures = [&] { return one(a.db, "SELECT COALESCE(SUM(failures), 0) FROM login_failures"); };

  // Forty addresses fail once each, then forty more at once: each of these meets a held pause.
  std::vector<std::unique_ptr<Guess>> first, second;
  for (auto& t : wave(first, 0)) t.join();
  ASSERT_EQ(failures(), "40");
  std::vector<std::thread> posts = wave(second, 200);
  // Every post of the second wave was read and its password checked (its failure counted).
  for (int i = 0; i < 600 && failures() != "80"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(failures(), "80");

  // A visitor's sign-in page, while those answers are held.
  std::map<std::string, std::string> visitor;
  const Answer page = send(a.port, visitor, "GET", "/login", "", "", from("192.0.2.200"));
  int heldAnswered = 0;
  for (const auto& g : second) heldAnswered += g->answered ? 1 : 0;
  EXPECT_EQ(page.status, 200);
  // The last of them checked its password a moment ago and its answer is still held for the pause
  // (a worker that slept the pause out counted the failure at the end of it, then answered).
  EXPECT_LT(heldAnswered, 40) << "the sign-in page waited behind the held answers";

  // The landlord, from a new address, signs in through the pause.
  Guess owner;
  owner.address = "192.0.2.201";
  prepare(owner, kCloudPassword);
  const Answer in = send(a.port, owner.jar, "POST", "/app/auth/login", owner.form, "application/x-www-form-urlencoded",
                         from(owner.address), 60);
  EXPECT_EQ(in.status, 303) << in.body.substr(0, 400);
  EXPECT_TRUE(owner.jar.count("tb_session"));
  for (auto& t : posts) t.join();
  for (const auto& g : second) {
    EXPECT_EQ(g->status, 200) << g->address;  // the sign-in form again, "Invalid email or password"
  }
  EXPECT_EQ(a.in.Stop(), 0) << a.in.Output();
}

namespace {

// What the morning jobs leave in a database: per figure, its count.
std::map<std::string, std::string> jobResults(const std::string& db) {
  std::map<std::string, std::string> out;
  const std::map<std::string, std::string> queries = {
      {"stage reminders",
       "SELECT COUNT(*) FROM reminders WHERE title LIKE 'Rent overdue (day 3) - %' OR title LIKE "
       "'Overdue notice due (day 7) - %' OR title LIKE '14-day notice due - %'"},
      {"stages completed by their mail",
       "SELECT COUNT(*) FROM reminders WHERE completed AND completed_at IS NOT NULL AND "
       "(title LIKE 'Rent overdue (day 3) - %' OR title LIKE '14-day notice due - %')"},
      {"rent-increase reminders", "SELECT COUNT(*) FROM reminders WHERE title LIKE 'Rent increase eligible (%'"},
      {"reminders filed twice",
       "SELECT COUNT(*) FROM (SELECT tenancy_id, title FROM reminders GROUP BY tenancy_id, "
       "title HAVING COUNT(*) > 1) d"},
      {"tenant mails claimed", "SELECT COUNT(*) FROM auto_reminder_log"},
      {"tenant mails sent", "SELECT COUNT(*) FROM sent_emails WHERE message_key LIKE 'auto-reminder:%'"},
      {"runs",
       "SELECT string_agg(job || '@' || run_key, ',' ORDER BY job) FROM scheduled_job_runs WHERE job IN "
       "('reminders', 'rent-increase reminders') AND finished_at IS NOT NULL"},
  };
  for (const auto& [name, sql] : queries) out[name] = one(db, sql);
  return out;
}

// Waits until both morning jobs have run (finished) in db and every node has come to them.
bool jobsDone(const std::string& db, const std::vector<CloudNode*>& nodes) {
  for (int i = 0; i < 600; ++i) {
    bool all = one(db,
                   "SELECT COUNT(*) FROM scheduled_job_runs WHERE job IN ('reminders', 'rent-increase reminders') "
                   "AND finished_at IS NOT NULL") == "2";
    for (CloudNode* n : nodes) {
      const std::string out = n->in.Output();
      for (const char* job : {"job=reminders", "job=\"rent-increase reminders\""}) {
        // This node ran the job (its completion logged) or found the run claimed.
        const bool seen =
            out.find(std::string("msg=\"scheduler: run claimed elsewhere, skipped\" ") + job) != std::string::npos;
        const bool ran = std::string(job) == "job=reminders"
                             ? out.find("SendAutoReminders: complete") != std::string::npos
                             : out.find("SendRentIncreaseReminders: complete") != std::string::npos;
        all = all && (seen || ran);
      }
    }
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

// The morning jobs with their hour brought forward, fired by two nodes at once: each stage
// reminder, tenant mail and rent-increase reminder exists once, the stages mailed are completed
// with their time, and one node's run of the same data gives the same figures, as does the run a
// killed node left unfinished, taken over by the next node once its lease ran out.
TEST(TwoNodes, RunTheMorningJobsOnce) {
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> mail = {{"SMTP_HOST", "127.0.0.1"},
                                                   {"SMTP_PORT", smtp.port()},
                                                   {"SMTP_FROM", "noreply@tallowbrook.test"}};
  std::string db;
  {
    // The landlord's data, made through the application on a node without the early runs: three
    // tenancies 400 days old at $500 a week with nothing paid, automatic reminders on, and an
    // expense entered today (the owner's data is fresh, so the tenants are mailed).
    CloudNode setup(mail);
    db = setup.db;
    signUp(setup, smtp, "jobs@example.com");
    for (int i = 1; i <= 3; ++i) {
      const std::string property =
          create(setup, "/properties",
                 {{"address_line1", std::to_string(i) + " Kauri Road"}, {"city", "Napier"}, {"postcode", "4110"}});
      const std::string tenant = create(setup, "/tenants",
                                        {{"full_name", "Tenant " + std::to_string(i)},
                                         {"email", "tenant" + std::to_string(i) + "@example.com"}});
      Answer t = setup.call("POST", "/app/tenancies",
                            cloudFormEncode({{"property_id", property},
                                             {"tenant_id", tenant},
                                             {"start_date", dateFromToday(-400)},
                                             {"weekly_rent", "500"},
                                             {"auto_reminders", "true"},
                                             {"_csrf", setup.jar["tb_csrf"]}}),
                            "application/x-www-form-urlencoded");
      ASSERT_EQ(t.status, 303) << t.body.substr(0, 400);
    }
    Answer expense = setup.call("POST", "/app/transactions/new",
                                cloudFormEncode({{"txn_date", dateFromToday(0)},
                                                 {"description", "Plumber"},
                                                 {"amount", "120"},
                                                 {"txn_type", "DEBIT"},
                                                 {"_csrf", setup.jar["tb_csrf"]}}),
                                "application/x-www-form-urlencoded");
    ASSERT_EQ(expense.status, 303) << expense.body.substr(0, 400);
    ASSERT_EQ(setup.in.Stop(), 0) << setup.in.Output();
  }
  const DatabaseCopy copy(db, pgtest::DatabaseName(db) + "_one");
  const std::string& single = copy.url;
  const DatabaseCopy cutCopy(db, pgtest::DatabaseName(db) + "_cut");
  const std::string& cut = cutCopy.url;

  auto early = mail;
  early["SCHEDULER_TEST_RUN_AFTER"] = "2";
  early["DATABASE_URL"] = db;
  {
    CloudNode a(early), b(early);
    ASSERT_TRUE(jobsDone(db, {&a, &b})) << a.in.Output() << b.in.Output();
    EXPECT_EQ(a.in.Stop(), 0);
    EXPECT_EQ(b.in.Stop(), 0);
  }
  const std::map<std::string, std::string> two = jobResults(db);
  EXPECT_EQ(two.at("stage reminders"), "9");
  EXPECT_EQ(two.at("stages completed by their mail"), "6");
  EXPECT_EQ(two.at("rent-increase reminders"), "3");
  EXPECT_EQ(two.at("reminders filed twice"), "0");
  EXPECT_EQ(two.at("tenant mails claimed"), "6");
  EXPECT_EQ(two.at("tenant mails sent"), "6");
  std::map<std::string, int> perTenant;
  for (const auto& d : smtp.deliveries())
    for (const auto& r : d.Rcpts)
      if (r.starts_with("tenant")) ++perTenant[r];
  EXPECT_EQ(perTenant, (std::map<std::string, int>{{"tenant1@example.com", 2},
                                                   {"tenant2@example.com", 2},
                                                   {"tenant3@example.com", 2}}));

  // The same data and the same run on one node.
  early["DATABASE_URL"] = single;
  {
    CloudNode alone(early);
    ASSERT_TRUE(jobsDone(single, {&alone})) << alone.in.Output();
    EXPECT_EQ(alone.in.Stop(), 0);
  }
  EXPECT_EQ(jobResults(single), two);

  // A node killed under today's reminder run leaves its claim unfinished; once the claim's lease
  // has run out, the next node to start takes the run over and finishes it, with the same figures.
  EXPECT_EQ(
      one(cut,
          "INSERT INTO scheduled_job_runs (job, run_key, node, started_at, lease_until) VALUES ('reminders', "
          "to_char(now() AT TIME ZONE 'Pacific/Auckland', 'YYYY-MM-DD'), 'killed:1', now() - interval '5 minutes', "
          "now() - interval '3 minutes') RETURNING node"),
      "killed:1");
  early["DATABASE_URL"] = cut;
  {
    CloudNode next(early);
    ASSERT_TRUE(jobsDone(cut, {&next})) << next.in.Output();
    EXPECT_EQ(next.in.Stop(), 0);
  }
  EXPECT_EQ(jobResults(cut), two);
  EXPECT_EQ(one(cut, "SELECT COUNT(*) FROM scheduled_job_runs WHERE job = 'reminders' AND node <> 'killed:1'"), "1");
}

namespace {

// The times text occurs in s.
size_t occurrences(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

}  // namespace

// The hourly sample check of the kept figures, fired by two nodes at once over one database: the
// corrupted figure row of a landlord made through the application is found, logged and repaired
// by one run, which the other node leaves to it; the run's result is kept once.
TEST(TwoNodes, RunTheKeptFiguresCheckOnce) {
  mailtest::SMTPServer smtp;
  std::map<std::string, std::string> env = {{"SMTP_HOST", "127.0.0.1"},
                                            {"SMTP_PORT", smtp.port()},
                                            {"SMTP_FROM", "noreply@tallowbrook.test"}};
  std::string db, tenancy;
  {
    CloudNode setup(env);
    db = setup.db;
    signUp(setup, smtp, "kept@example.com");
    const std::string property =
        create(setup, "/properties", {{"address_line1", "5 Rata Street"}, {"city", "Napier"}, {"postcode", "4110"}});
    const std::string tenant = create(setup, "/tenants", {{"full_name", "Tui Tenant"}, {"email", "tui@example.com"}});
    Answer t = setup.call("POST", "/app/tenancies",
                          cloudFormEncode({{"property_id", property},
                                           {"tenant_id", tenant},
                                           {"start_date", dateFromToday(-30)},
                                           {"weekly_rent", "500"},
                                           {"_csrf", setup.jar["tb_csrf"]}}),
                          "application/x-www-form-urlencoded");
    ASSERT_EQ(t.status, 303) << t.body.substr(0, 400);
    ASSERT_EQ(setup.in.Stop(), 0) << setup.in.Output();
  }
  tenancy = one(db, "SELECT id FROM tenancies");
  // The tenancy's income since its start, none, kept as $123.45.
  ASSERT_EQ(one(db,
                "INSERT INTO tenancy_income_since_start (tenancy_id, owner_id, income_cents) SELECT id, owner_id, "
                "12345 FROM tenancies ON CONFLICT (tenancy_id) DO UPDATE SET income_cents = 12345 RETURNING "
                "income_cents"),
            "12345");

  env["SCHEDULER_TEST_RUN_AFTER"] = "2";
  env["DATABASE_URL"] = db;
  std::string out;
  {
    CloudNode a(env), b(env);
    // Until each node has run the check or found its run claimed.
    const std::string ran = "msg=\"kept: sample check\"";
    const std::string skipped = "msg=\"scheduler: run claimed elsewhere, skipped\" job=\"kept figures check\"";
    bool done = false;
    for (int i = 0; i < 600 && !done; ++i) {
      done = true;
      for (CloudNode* n : {&a, &b}) {
        const std::string o = n->in.Output();
        done = done && (o.find(ran) != std::string::npos || o.find(skipped) != std::string::npos);
      }
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(done) << a.in.Output() << b.in.Output();
    EXPECT_EQ(a.in.Stop(), 0);
    EXPECT_EQ(b.in.Stop(), 0);
    out = a.in.Output() + b.in.Output();
    // One run for each run kept (two only if the nodes' runs fell either side of an hour).
    EXPECT_EQ(std::to_string(occurrences(out, ran)), one(db, "SELECT COUNT(*) FROM kept_check_runs")) << out;
  }
  EXPECT_EQ(one(db, "SELECT COUNT(*) FROM scheduled_job_runs WHERE job = 'kept figures check' AND finished_at IS NULL"),
            "0");
  EXPECT_EQ(occurrences(out, "msg=\"kept: figure differs from its definition\" table=tenancy_income_since_start"), 1u)
      << out;
  EXPECT_NE(out.find("kept=12345"), std::string::npos) << out;
  EXPECT_EQ(one(db,
                "SELECT SUM(differences_found)::text || '|' || SUM(differences_repaired)::text || '|' || "
                "SUM(checks_failed)::text || '|' || string_agg(tables_differing, ',') FILTER (WHERE "
                "tables_differing <> '') || '|' || MAX(owners_checked)::text FROM kept_check_runs"),
            "1|1|0|tenancy_income_since_start|1");
  EXPECT_EQ(one(db, "SELECT COALESCE(SUM(income_cents), 0) FROM tenancy_income_since_start WHERE tenancy_id = '" +
                        tenancy + "'"),
            "0");
}

namespace {

// One signed-in browser of the load: its cookies, what it saw.
struct Browser {
  std::map<std::string, std::string> jar;
  std::vector<std::string> made;      // tenants whose creation was acknowledged (201)
  std::map<long, int> statuses;       // answers by status
  std::vector<std::string> failures;  // answers no outage may give
};

// A light load, over both nodes in turn, until stop: two requests a second, one in ten a page or a
// write (a person's pace), the others the parts a page loads. Every answer is a page, an
// acknowledged write or a 503; never a redirect to sign in, a cleared session or another failure.
void browse(Browser& b, const std::vector<int>& ports, const std::atomic<bool>& stop, int seed, long timeoutSec = 20) {
  for (int i = seed; !stop; ++i) {
    const int port = ports[i % ports.size()];
    Answer a = i % 20 == 0   ? send(port, b.jar, "POST", "/tenants",
                                    nlohmann::json{{"full_name", "Load " + std::to_string(i)}}.dump(), "application/json",
                                    {"X-CSRF-Token: " + b.jar["tb_csrf"], "Accept: application/json"}, timeoutSec)
               : i % 10 == 0 ? send(port, b.jar, "GET", "/app/tenants", "", "", {"Accept: text/html"}, timeoutSec)
                             : send(port, b.jar, "GET", "/app/notifications/count", "", "",
                                    {"HX-Request: true", "Accept: text/html"}, timeoutSec);
    ++b.statuses[a.status];
    // A renewal clears the host-only cookie and sets the domain's; a sign-out clears without setting.
    bool cleared = false, set = false;
    for (const auto& c : a.setCookies) {
      if (!c.starts_with("tb_session=")) continue;
      (c.starts_with("tb_session=;") || c.find("Max-Age=0") != std::string::npos ? cleared : set) = true;
    }
    if (cleared && !set) b.failures.push_back("session cookie cleared");
    if (a.status == 201) b.made.push_back(nlohmann::json::parse(a.body).value("id", ""));
    else if (a.status != 200 && a.status != 503)
      b.failures.push_back(std::to_string(a.status) + " " + a.location + " " + a.body.substr(0, 200));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

}  // namespace

// Twenty signed-in browsers over two nodes while PostgreSQL crashes and restarts: no one is signed
// out, the requests the outage catches answer 503 (none a redirect to sign in), and every write
// that was acknowledged is there afterwards.
TEST(TwoNodes, KeepUsersSignedInThroughADatabaseCrash) {
  tbtest::OwnCluster& pg = ownCluster();
  pg.NewDatabase("crash");
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"DATABASE_URL", pg.URL("crash")},
                                                  {"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env), b(env);
  ASSERT_EQ(a.call("GET", "/healthz").status, 200) << a.in.Output() << pg.Log();

  // Five landlords, each signed in from four browsers.
  std::vector<Browser> browsers(20);
  for (int owner = 0; owner < 5; ++owner) {
    const std::string email = "load" + std::to_string(owner) + "@example.com";
    signUp(a, smtp, email);
    for (int k = 0; k < 4; ++k) {
      if ((owner * 4 + k) % 8 == 0) {
        ASSERT_EQ(a.call("POST", "/testing/flush-rate-limits").status, 204);
      }
      Browser& br = browsers[owner * 4 + k];
      const Answer page = send(a.port, br.jar, "GET", "/login");
      Answer in = send(a.port, br.jar, "POST", "/app/auth/login",
                       cloudFormEncode({{"email", email}, {"password", kCloudPassword}, {"_csrf", br.jar["tb_csrf"]}}) +
                           "&" + tbtest::AntispamForm(page.body),
                       "application/x-www-form-urlencoded");
      ASSERT_EQ(in.status, 303) << in.body.substr(0, 300);
    }
  }
  ASSERT_EQ(a.call("POST", "/testing/flush-rate-limits").status, 204);

  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (size_t i = 0; i < browsers.size(); ++i)
    load.emplace_back(browse, std::ref(browsers[i]), std::vector<int>{a.port, b.port}, std::cref(stop),
                      static_cast<int>(i), 20L);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const bool back = pg.CrashRestart();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  for (auto& t : load) t.join();
  ASSERT_TRUE(back) << pg.Log();

  long unavailable = 0;
  std::vector<std::string> made;
  for (const Browser& br : browsers) {
    for (const auto& f : br.failures) ADD_FAILURE() << f;
    unavailable += br.statuses.count(503) ? br.statuses.at(503) : 0;
    made.insert(made.end(), br.made.begin(), br.made.end());
  }
  EXPECT_GT(unavailable, 0) << "the outage was not seen";
  // Every browser is still signed in, on either node.
  for (size_t i = 0; i < browsers.size(); ++i)
    EXPECT_EQ(
        send(i % 2 ? a.port : b.port, browsers[i].jar, "GET", "/app/tenants", "", "", {"Accept: text/html"}).status,
        200)
        << i;
  std::string ids;
  for (const auto& id : made) ids += (ids.empty() ? "'" : ",'") + id + "'";
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(one(pg.AdminURL("crash"), "SELECT COUNT(*) FROM tenants WHERE id IN (" + ids + ")"),
            std::to_string(made.size()));
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
}

namespace {

// The readiness answer of a node once it has settled on what it reports (its checks run in the
// background): the JSON, after `want` holds or about ten seconds.
nlohmann::json readiness(CloudNode& node, const std::function<bool(const nlohmann::json&)>& want) {
  nlohmann::json j;
  for (int i = 0; i < 100; ++i) {
    Answer a = node.call("GET", "/healthz");
    j = nlohmann::json::parse(a.body, nullptr, false);
    if (!j.is_discarded()) j["http"] = a.status;
    if (!j.is_discarded() && want(j)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return j;
}

bool degradedBy(const nlohmann::json& j, const std::string& name) {
  if (!j.contains("degraded")) return false;
  for (const auto& d : j["degraded"])
    if (d == name) return true;
  return false;
}

}  // namespace

// Object storage out of reach, and separately the read replica stopped: every node stays ready
// (200), says what is degraded in its body, and its pages keep working; its liveness is 200 too.
TEST(TwoNodes, StayReadyWithoutObjectStorageOrTheReplica) {
  tbtest::OwnCluster& pg = ownCluster();
  pg.NewDatabase("degraded");
  ASSERT_TRUE(pg.StartReplica()) << pg.Log();
  mailtest::SMTPServer smtp;
  std::map<std::string, std::string> env = {{"DATABASE_URL", pg.URL("degraded")},
                                            {"DATABASE_READ_URL", pg.ReplicaURL("degraded")},
                                            {"SMTP_HOST", "127.0.0.1"},
                                            {"SMTP_PORT", smtp.port()},
                                            {"SMTP_FROM", "noreply@tallowbrook.test"}};
  auto pagesWork = [&](CloudNode& n, const std::string& what) {
    for (const char* path : {"/app/", "/app/tenants", "/app/properties"})
      EXPECT_EQ(n.call("GET", path, "", "", {"Accept: text/html"}).status, 200) << what << " " << path;
    Answer made = n.call("POST", "/tenants", R"({"full_name":"Ari Ngata"})", "application/json",
                         {"X-CSRF-Token: " + n.jar["tb_csrf"]});
    EXPECT_EQ(made.status, 201) << what << " " << made.body;
    EXPECT_EQ(n.call("GET", "/healthz/live").status, 200) << what;
  };

  // Object storage that does not answer (a closed port).
  {
    auto noS3 = env;
    noS3["AWS_ENDPOINT_URL"] = "http://127.0.0.1:" + std::to_string(tbtest::FreePort());
    CloudNode a(noS3), b(noS3);
    signUp(a, smtp, "degraded@example.com");
    b.jar = a.jar;
    for (CloudNode* n : {&a, &b}) {
      nlohmann::json j = readiness(*n, [](const nlohmann::json& j) { return degradedBy(j, "s3"); });
      EXPECT_EQ(j["http"], 200) << j.dump();
      EXPECT_EQ(j["status"], "degraded");
      EXPECT_EQ(j["ready"], true);
      EXPECT_TRUE(j["checks"]["s3"].get<std::string>().starts_with("FAIL: ")) << j.dump();
      EXPECT_EQ(j["read_pool"], "ok");
      pagesWork(*n, "without object storage");
    }
    EXPECT_EQ(a.in.Stop(), 0);
    EXPECT_EQ(b.in.Stop(), 0);
  }

  // The replica stopped under running nodes: reads go to the primary.
  CloudNode a(env), b(env);
  Answer page = a.call("GET", "/login");
  ASSERT_EQ(page.status, 200);
  Answer in =
      a.call("POST", "/app/auth/login",
             cloudFormEncode(
                 {{"email", "degraded@example.com"}, {"password", kCloudPassword}, {"_csrf", a.jar["tb_csrf"]}}) +
                 "&" + tbtest::AntispamForm(page.body),
             "application/x-www-form-urlencoded");
  ASSERT_EQ(in.status, 303);
  b.jar = a.jar;
  for (CloudNode* n : {&a, &b})
    EXPECT_EQ(readiness(*n, [](const nlohmann::json& j) { return j["status"] == "ok"; })["status"], "ok");
  pg.StopReplica();
  for (CloudNode* n : {&a, &b}) {
    nlohmann::json j = readiness(*n, [](const nlohmann::json& j) { return degradedBy(j, "read_pool"); });
    EXPECT_EQ(j["http"], 200) << j.dump();
    EXPECT_EQ(j["status"], "degraded");
    EXPECT_TRUE(j["read_pool"].get<std::string>().starts_with("FAIL: ")) << j.dump();
    EXPECT_EQ(j["checks"]["database"], "ok");
    pagesWork(*n, "without the replica");
  }
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
}

// The operator sets a page's help video on one node; a landlord's page on the other node shows it.
TEST(TwoNodes, AHelpVideoSetOnOneNodeShowsOnTheOther) {
  mailtest::SMTPServer smtp;
  std::map<std::string, std::string> env = {{"OVERLORD_SEED_EMAIL", "ops@example.test"},
                                            {"OVERLORD_SEED_PASSWORD", "Seed pass 1"},
                                            {"SMTP_HOST", "127.0.0.1"},
                                            {"SMTP_PORT", smtp.port()},
                                            {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env);
  env["DATABASE_URL"] = a.db;
  CloudNode b(env);
  signUp(b, smtp, "videos@example.com");
  const std::string video = "data-video-id=\"M7lc1UVf-VE\"";
  ASSERT_EQ(b.call("GET", "/app/reminders", "", "", {"Accept: text/html"}).body.find(video), std::string::npos);

  ASSERT_EQ(a.call("GET", "/overlord/login").status, 200);
  Answer in =
      a.call("POST", "/overlord/login",
             cloudFormEncode({{"email", "ops@example.test"}, {"password", "Seed pass 1"}, {"_csrf", a.jar["tb_csrf"]}}),
             "application/x-www-form-urlencoded");
  ASSERT_EQ(in.status, 303) << in.body.substr(0, 300);
  // The seeded operator enrols a second factor before any console page opens.
  ASSERT_EQ(in.location, "/overlord/login/enrol");
  Answer enrol = a.call("GET", "/overlord/login/enrol");
  std::smatch key;
  ASSERT_TRUE(std::regex_search(enrol.body, key, std::regex("id=\"totp-secret\"[^>]*>([A-Z2-7]{32})<")))
      << enrol.body.substr(0, 300);
  Answer code =
      a.call("POST", "/overlord/login/enrol",
             cloudFormEncode({{"totp_code", auth::TOTPCode(key[1].str(), auth::TOTPStep(runtime::SystemClock().Now()))},
                              {"_csrf", a.jar["tb_csrf"]}}),
             "application/x-www-form-urlencoded");
  ASSERT_EQ(code.location, "/overlord/") << code.body.substr(0, 300);
  Answer set = a.call("POST", "/overlord/help-videos/reminders",
                      cloudFormEncode({{"youtube_id", "https://www.youtube.com/watch?v=M7lc1UVf-VE"},
                                       {"label", "Reminders in two minutes"},
                                       {"_csrf", a.jar["tb_csrf"]}}),
                      "application/x-www-form-urlencoded");
  ASSERT_EQ(set.status, 303) << set.body.substr(0, 300);
  ASSERT_EQ(set.location.find("flashErr"), std::string::npos) << set.location;
  std::string page;
  for (int i = 0; i < 50 && page.find(video) == std::string::npos; ++i) {
    page = b.call("GET", "/app/reminders", "", "", {"Accept: text/html"}).body;
    if (page.find(video) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(page.find(video), std::string::npos) << "node B still shows the old catalogue";
  EXPECT_NE(page.find("Reminders in two minutes"), std::string::npos);
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
}

namespace {

// A page as a browser opens it: the document, then the parts it loads for itself (htmx's
// hx-trigger "load"), as htmx asks for them. Every status seen.
std::vector<long> openPage(int port, std::map<std::string, std::string>& jar, const std::string& path) {
  std::vector<long> seen;
  Answer doc = send(port, jar, "GET", path, "", "", {"Accept: text/html", "Sec-Fetch-Dest: document"});
  seen.push_back(doc.status);
  static const std::regex part(R"re(hx-get="([^"]+)"[^>]*hx-trigger="load)re");
  for (std::sregex_iterator it(doc.body.begin(), doc.body.end(), part), end; it != end; ++it)
    seen.push_back(send(port, jar, "GET", (*it)[1].str(), "", "",
                        {"HX-Request: true", "HX-Current-URL: http://" + kDomain + path, "Sec-Fetch-Dest: empty"})
                       .status);
  return seen;
}

}  // namespace

// A property manager's office of five behind one address, on two nodes: sixty pages in a minute
// between them, each with the parts it loads, and no 429; the address's own limit still stops a
// visitor who is not signed in at sixty.
TEST(TwoNodes, AnOfficeBehindOneAddressIsNotLimitedButAnonymousFloodsAre) {
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env);
  auto other = env;
  other["DATABASE_URL"] = a.db;
  CloudNode b(other);
  std::vector<std::map<std::string, std::string>> office;
  for (int i = 0; i < 5; ++i) {
    a.jar.clear();
    signUp(a, smtp, "office" + std::to_string(i) + "@example.com");
    office.push_back(a.jar);
  }
  ASSERT_EQ(a.call("POST", "/testing/flush-rate-limits").status, 204);
  const std::vector<std::string> pages = {"/app/", "/app/properties", "/app/tenancies", "/app/tenants",
                                          "/app/reminders"};
  std::map<long, int> statuses;
  size_t parts = 0;
  for (int n = 0; n < 60; ++n) {
    const std::vector<long> seen = openPage(n % 2 ? a.port : b.port, office[n % 5], pages[n % pages.size()]);
    parts += seen.size() - 1;
    for (long s : seen) ++statuses[s];
  }
  EXPECT_EQ(statuses.count(429), 0u) << statuses[429] << " refused";
  EXPECT_GE(parts, 60u) << "the pages load parts of their own";

  // A visitor not signed in, from the same address: sixty requests, then refused on either node.
  std::map<std::string, std::string> visitor;
  for (int n = 0; n < 60; ++n) ASSERT_NE(send(n % 2 ? a.port : b.port, visitor, "GET", "/login").status, 429) << n;
  EXPECT_EQ(send(a.port, visitor, "GET", "/login").status, 429);
  EXPECT_EQ(send(b.port, visitor, "GET", "/nz/").status, 429);
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
}

// A replica that applies what it receives a second and a half late: the landlord's pages read it
// (a fresh browser's tenant list is served there), yet the browser that has just written reads its
// write on its next request, on the other node.
TEST(TwoNodes, ReadTheReplicaButNeverBehindTheUsersOwnWrite) {
  tbtest::OwnCluster& pg = ownCluster();
  pg.NewDatabase("lagging");
  ASSERT_TRUE(pg.StartReplica(1500)) << pg.Log();
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"DATABASE_URL", pg.URL("lagging")},
                                                  {"DATABASE_READ_URL", pg.ReplicaURL("lagging")},
                                                  {"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env), b(env);
  signUp(a, smtp, "replica@example.com");
  std::map<std::string, std::string> fresh = a.jar;  // the same account in another browser
  fresh.erase("tb_wrote");
  // Reads of the tables the tenant list reads (its tenants, and the owner's kept count of them) on
  // the replica so far.
  auto replicaReads = [&] {
    return std::stol(one(pg.ReplicaAdminURL("lagging"),
                         "SELECT COALESCE(SUM(COALESCE(seq_scan, 0) + COALESCE(idx_scan, 0)), 0) "
                         "FROM pg_stat_user_tables WHERE relname IN ('tenants', 'owner_record_counts')"));
  };
  // Once the replica has the account (it applies late), a page read by a browser that wrote
  // nothing lately goes to the replica.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long before = replicaReads();
  ASSERT_EQ(send(b.port, fresh, "GET", "/app/tenants", "", "", {"Accept: text/html"}).status, 200);
  long after = before;
  // A replica backend's table counters reach pg_stat_user_tables when it flushes them: at most once a
  // second while busy, and up to ten seconds after it went idle.
  for (int i = 0; i < 150 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = replicaReads();
  }
  EXPECT_GT(after, before) << "the tenant list was not read on the replica";

  for (int i = 0; i < 5; ++i) {
    const std::string name = "Writer Tenant " + std::to_string(i);
    Answer made = a.call("POST", "/tenants", nlohmann::json{{"full_name", name}}.dump(), "application/json",
                         {"X-CSRF-Token: " + a.jar["tb_csrf"]});
    ASSERT_EQ(made.status, 201) << made.body;
    ASSERT_TRUE(a.jar.count("tb_wrote")) << "the write left no mark for the next request";
    Answer list = send(b.port, a.jar, "GET", "/app/tenants", "", "", {"Accept: text/html"});
    EXPECT_NE(list.body.find(name), std::string::npos) << "the next request missed the write " << i;
  }
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
  pg.StopReplica();
}

// A large statement uploaded with a replica that applies late: the upload takes longer than the
// replica's delay, and the preview right after it still finds the import, every time (the user's
// own write is read from the primary for a while after the request that made it has ended).
TEST(TwoNodes, ThePreviewOfALargeUploadFindsItsImport) {
  tbtest::OwnCluster& pg = ownCluster();
  pg.NewDatabase("preview");
  ASSERT_TRUE(pg.StartReplica(1500)) << pg.Log();
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"DATABASE_URL", pg.URL("preview")},
                                                  {"DATABASE_READ_URL", pg.ReplicaURL("preview")},
                                                  {"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env);
  signUp(a, smtp, "preview@example.com");
  constexpr int kLines = 100000;
  std::string csv = "Date,Description,Amount,Reference\n";
  csv.reserve(kLines * 50);
  char buf[160];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/2025,PAYMENT FROM TENANT NUMBER %d,%d.00,REF%d\n", 1 + i % 28, 1 + i % 12,
                  i, 1000 + i, i);
    csv += buf;
  }
  const std::string b = "clusterpreviewboundary";
  const std::string prefix = "/app/transactions/import/";
  for (int attempt = 0; attempt < 10; ++attempt) {
    Answer up =
        a.call("POST", "/app/transactions/import",
               "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + a.jar["tb_csrf"] + "\r\n--" +
                   b +
                   "\r\nContent-Disposition: form-data; name=\"csv_file\"; filename=\"year.csv\"\r\nContent-Type: "
                   "text/csv\r\n\r\n" +
                   csv + "\r\n--" + b + "--\r\n",
               "multipart/form-data; boundary=" + b, {}, 300);
    ASSERT_EQ(up.status, 303) << up.body.substr(0, 300);
    ASSERT_EQ(up.location.rfind(prefix, 0), 0u) << up.location;
    const Answer preview = a.call("GET", up.location);
    // A lost import is sent back to the upload page with "This import is no longer waiting".
    EXPECT_EQ(preview.status, 200) << "attempt " << attempt << " lost its import: " << preview.location;
    EXPECT_NE(preview.body.find("year.csv"), std::string::npos) << "attempt " << attempt;
  }
  EXPECT_EQ(a.in.Stop(), 0);
  pg.StopReplica();
}

namespace {

// The node whose process works on the import now (its lease names the process), or null.
CloudNode* importWorker(const std::string& db, const std::string& id, const std::vector<CloudNode*>& nodes) {
  const std::string worker = one(db, "SELECT worker FROM statement_imports WHERE id = '" + id + "'");
  for (CloudNode* n : nodes)
    if (n->in.Running() && worker.find(":" + std::to_string(n->in.Pid()) + ":") != std::string::npos) return n;
  return nullptr;
}

// Lines of the import stored so far (its progress), once it has moved past `after`; -1 when it did
// not within about two minutes.
long progressPast(const std::string& db, const std::string& id, long after) {
  for (int i = 0; i < 1200; ++i) {
    const std::string done = one(db, "SELECT progress_done FROM statement_imports WHERE id = '" + id + "'");
    if (done != "<none>" && std::stol(done) > after) return std::stol(done);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

void restart(CloudNode& n) {
  n.in.Start();
  for (int i = 0; i < 600 && n.call("GET", "/healthz").status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

// A 100,000-line statement imported on node A, which is stopped by SIGTERM midway and, started
// again, killed midway: the import goes on where it was, on whichever node takes it, and ends with
// every line stored once; both nodes' progress pages say how far it has come.
TEST(TwoNodes, AStatementImportGoesOnWhenItsNodeStops) {
  mailtest::SMTPServer smtp;
  const std::map<std::string, std::string> env = {{"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env);
  signUp(a, smtp, "import@example.com");
  constexpr int kLines = 100000;
  std::string csv = "Date,Description,Amount,Reference\n";
  csv.reserve(kLines * 50);
  char buf[160];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/2025,PAYMENT FROM TENANT NUMBER %d,%d.00,REF%d\n", 1 + i % 28, 1 + i % 12,
                  i, 1000 + i, i);
    csv += buf;
  }
  const std::string b = "clusterimportboundary";
  Answer up =
      a.call("POST", "/app/transactions/import",
             "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" + a.jar["tb_csrf"] + "\r\n--" + b +
                 "\r\nContent-Disposition: form-data; name=\"csv_file\"; filename=\"year.csv\"\r\nContent-Type: "
                 "text/csv\r\n\r\n" +
                 csv + "\r\n--" + b + "--\r\n",
             "multipart/form-data; boundary=" + b, {}, 300);
  ASSERT_EQ(up.status, 303) << up.body.substr(0, 300);
  const std::string prefix = "/app/transactions/import/";
  ASSERT_EQ(up.location.rfind(prefix, 0), 0u) << up.location;
  const std::string id = up.location.substr(prefix.size());
  Answer confirmed =
      a.call("POST", "/app/transactions/import/confirm",
             cloudFormEncode({{"_csrf", a.jar["tb_csrf"]}, {"import_id", id}}), "application/x-www-form-urlencoded");
  ASSERT_EQ(confirmed.status, 303);
  ASSERT_EQ(confirmed.location, prefix + id + "/progress");

  // SIGTERM midway: the node stores its slice, gives the lease back and exits cleanly.
  const long first = progressPast(a.db, id, 0);
  ASSERT_GT(first, 0);
  EXPECT_EQ(a.in.Stop(), 0) << a.in.Output();
  const long stopped = std::stol(one(a.db, "SELECT progress_done FROM statement_imports WHERE id = '" + id + "'"));
  EXPECT_LT(stopped, kLines) << "the import ended before the stop";
  EXPECT_EQ(one(a.db, "SELECT status || ' ' || worker FROM statement_imports WHERE id = '" + id + "'"), "importing ");
  EXPECT_EQ(stopped, std::stol(one(a.db, "SELECT COUNT(*) FROM transactions")));

  // Started again, it goes on; killed midway, it leaves its lease to run out.
  restart(a);
  ASSERT_GT(progressPast(a.db, id, stopped), stopped);
  ::kill(a.in.Pid(), SIGKILL);
  a.in.WaitExit(10000);
  const long killed = std::stol(one(a.db, "SELECT progress_done FROM statement_imports WHERE id = '" + id + "'"));
  EXPECT_LT(killed, kLines) << "the import ended before the kill";

  // Node B comes up (and A again): one of them takes the import up once the lease has run out.
  auto onB = env;
  onB["DATABASE_URL"] = a.db;
  CloudNode nodeB(onB);
  nodeB.jar = a.jar;
  restart(a);
  ASSERT_GT(progressPast(a.db, id, killed), killed);
  CloudNode* worker = importWorker(a.db, id, {&a, &nodeB});
  // Both nodes' pages say how far it has come while it runs (or that it is done).
  for (CloudNode* n : {&a, &nodeB}) {
    Answer p = n->call("GET", prefix + id + "/progress", "", "", {"HX-Request: true"});
    EXPECT_EQ(p.status, 200);
    EXPECT_TRUE(p.body.find("of 100000 lines") != std::string::npos ||
                p.body.find("Imported 100000") != std::string::npos)
        << p.body;
  }
  std::string status;
  for (int i = 0;
       i < 3000 && (status = one(a.db, "SELECT status FROM statement_imports WHERE id = '" + id + "'")) != "done"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(status, "done") << (worker ? worker->in.Output() : a.in.Output());
  EXPECT_EQ(one(a.db, "SELECT COUNT(*) FROM transactions"), std::to_string(kLines));
  EXPECT_EQ(one(a.db, "SELECT COUNT(DISTINCT import_hash) FROM transactions"), std::to_string(kLines));
  EXPECT_EQ(one(a.db, "SELECT COUNT(*) FROM statement_import_lines"), "0");
  for (CloudNode* n : {&a, &nodeB})
    EXPECT_NE(n->call("GET", prefix + id + "/progress", "", "", {"HX-Request: true"})
                  .body.find("Imported 100000 transactions"),
              std::string::npos);
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(nodeB.in.Stop(), 0);
}

namespace {

// Browsers signed in as a person signs in: `owners` landlords made on node, each signed in from
// `per` browsers of their own.
std::vector<Browser> signedInBrowsers(CloudNode& node, mailtest::SMTPServer& smtp, const std::string& prefix,
                                      int owners, int per) {
  std::vector<Browser> browsers(static_cast<size_t>(owners * per));
  for (int owner = 0; owner < owners; ++owner) {
    const std::string email = prefix + std::to_string(owner) + "@example.com";
    signUp(node, smtp, email);
    for (int k = 0; k < per; ++k) {
      Browser& br = browsers[static_cast<size_t>(owner * per + k)];
      EXPECT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
      const Answer page = send(node.port, br.jar, "GET", "/login");
      Answer in = send(node.port, br.jar, "POST", "/app/auth/login",
                       cloudFormEncode({{"email", email}, {"password", kCloudPassword}, {"_csrf", br.jar["tb_csrf"]}}) +
                           "&" + tbtest::AntispamForm(page.body),
                       "application/x-www-form-urlencoded");
      EXPECT_EQ(in.status, 303) << in.body.substr(0, 300);
    }
  }
  EXPECT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  return browsers;
}

// Thaws the test's own cluster whatever happens, so that it can be stopped at the end.
struct ThawOnExit {
  tbtest::OwnCluster& pg;
  ~ThawOnExit() {
    pg.Freeze(tbtest::OwnCluster::Server::Replica, false);
    pg.Freeze(tbtest::OwnCluster::Server::Primary, false);
  }
};

}  // namespace

// The database frozen (its processes stopped while its host still answers TCP, as in a storage
// freeze), first the replica, then the primary, under signed-in browsers over two nodes. Every
// request answers, none held until the thaw: with the replica frozen the landlord's pages come
// from the primary; with the primary frozen what needs it answers 503 (the JSON API too) while the
// sign-in form answers without waiting on it, and readiness says 503. After the thaw everything
// works again without a restart, and every acknowledged write is stored.
TEST(TwoNodes, AnswerWhileTheDatabaseIsFrozen) {
  using Server = tbtest::OwnCluster::Server;
  tbtest::OwnCluster& pg = ownCluster();
  pg.NewDatabase("frozen");
  ASSERT_TRUE(pg.StartReplica()) << pg.Log();
  ThawOnExit thaw{pg};
  mailtest::SMTPServer smtp;
  // The nodes give a statement 3 seconds, and wait 4 for any answer of the database.
  const std::map<std::string, std::string> env = {{"DATABASE_URL", pg.URL("frozen")},
                                                  {"DATABASE_READ_URL", pg.ReplicaURL("frozen")},
                                                  {"DATABASE_STATEMENT_TIMEOUT", "3"},
                                                  {"RATE_LIMIT_SCALE", "1000"},
                                                  {"SMTP_HOST", "127.0.0.1"},
                                                  {"SMTP_PORT", smtp.port()},
                                                  {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env), b(env);
  ASSERT_EQ(a.call("GET", "/healthz").status, 200) << a.in.Output() << pg.Log();
  std::vector<Browser> browsers = signedInBrowsers(a, smtp, "frozen", 2, 4);
  Browser probe = browsers.back();  // the same account, asked by the test itself
  // A request the freeze would hold is given up by the client long before the thaw.
  constexpr long kHeld = 10;
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (size_t i = 0; i < browsers.size(); ++i)
    load.emplace_back(browse, std::ref(browsers[i]), std::vector<int>{a.port, b.port}, std::cref(stop),
                      static_cast<int>(i), kHeld);
  // Visitors open the sign-in form on both nodes all along; it never waits on the database.
  std::vector<std::string> visitorFailures;
  load.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      std::map<std::string, std::string> visitor;
      Answer form = send(i % 2 ? a.port : b.port, visitor, "GET", "/login", "", "", {"Accept: text/html"}, 3);
      if (form.status != 200)
        visitorFailures.push_back("GET /login " + std::to_string(form.status) + " curl " +
                                  std::to_string(form.curlCode));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // The replica frozen for 14 seconds: once the node has given it up, the pages read the primary.
  ASSERT_TRUE(pg.Freeze(Server::Replica, true));
  for (CloudNode* n : {&a, &b}) {
    nlohmann::json j = readiness(*n, [](const nlohmann::json& j) { return degradedBy(j, "read_pool"); });
    EXPECT_EQ(j["http"], 200) << j.dump();
    EXPECT_TRUE(j["read_pool"].get<std::string>().starts_with("FAIL: ")) << j.dump();
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (CloudNode* n : {&a, &b}) {
    for (const char* path : {"/app/tenants", "/app/properties"})
      EXPECT_EQ(send(n->port, probe.jar, "GET", path, "", "", {"Accept: text/html"}, kHeld).status, 200)
          << "replica frozen: " << path;
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(pg.Freeze(Server::Replica, false));

  // The primary frozen for about 14 seconds.
  ASSERT_TRUE(pg.Freeze(Server::Primary, true));
  for (CloudNode* n : {&a, &b}) {
    nlohmann::json j = readiness(*n, [](const nlohmann::json& j) { return j["http"] == 503; });
    EXPECT_EQ(j["http"], 503) << j.dump();
    EXPECT_TRUE(j["checks"]["database"].get<std::string>().starts_with("FAIL: ")) << j.dump();
    // A visitor's sign-in form needs no database: it answers long before a statement's wait.
    std::map<std::string, std::string> visitor;
    Answer form = send(n->port, visitor, "GET", "/login", "", "", {"Accept: text/html"}, 3);
    EXPECT_EQ(form.status, 200) << "curl " << form.curlCode;
    EXPECT_NE(form.body.find("password"), std::string::npos);
    // What needs the database says "try again": a page, and the JSON API alike.
    Answer page = send(n->port, probe.jar, "GET", "/app/tenants", "", "", {"Accept: text/html"}, kHeld);
    EXPECT_EQ(page.status, 503) << page.body.substr(0, 200);
    Answer api = send(n->port, probe.jar, "POST", "/tenants", R"({"full_name":"Frozen Write"})", "application/json",
                      {"X-CSRF-Token: " + probe.jar["tb_csrf"], "Accept: application/json"}, kHeld);
    EXPECT_EQ(api.status, 503) << api.body;
    EXPECT_EQ(api.body, "{\"error\":\"service unavailable\"}\n");
  }
  std::this_thread::sleep_for(std::chrono::seconds(8));
  ASSERT_TRUE(pg.Freeze(Server::Primary, false));

  // Each node tries the database again by itself once a second: two seconds after the thaw every
  // node is ready and serves what needs the primary, at the first asking.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (CloudNode* n : {&a, &b}) {
    Answer ready = n->call("GET", "/healthz");
    EXPECT_EQ(ready.status, 200) << "port " << n->port << ": " << ready.body;
    Answer write = send(n->port, probe.jar, "POST", "/tenants", R"({"full_name":"Thawed Write"})", "application/json",
                        {"X-CSRF-Token: " + probe.jar["tb_csrf"], "Accept: application/json"}, kHeld);
    EXPECT_EQ(write.status, 201) << "port " << n->port << ": " << write.body;
  }

  // Thawed: ready again, and the pages work, without a restart.
  for (CloudNode* n : {&a, &b}) {
    nlohmann::json j =
        readiness(*n, [](const nlohmann::json& j) { return j["http"] == 200 && j["read_pool"] == "ok"; });
    EXPECT_EQ(j["http"], 200) << j.dump();
    EXPECT_EQ(j["read_pool"], "ok") << j.dump();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  for (auto& t : load) t.join();
  for (const auto& f : visitorFailures) ADD_FAILURE() << f;
  for (CloudNode* n : {&a, &b})
    for (const char* path : {"/app/tenants", "/app/properties"})
      EXPECT_EQ(send(n->port, probe.jar, "GET", path, "", "", {"Accept: text/html"}).status, 200) << "thawed: " << path;

  long unavailable = 0;
  std::vector<std::string> made;
  for (const Browser& br : browsers) {
    for (const auto& f : br.failures) ADD_FAILURE() << f;
    unavailable += br.statuses.count(503) ? br.statuses.at(503) : 0;
    made.insert(made.end(), br.made.begin(), br.made.end());
  }
  EXPECT_GT(unavailable, 0) << "the freeze was not seen";
  ASSERT_FALSE(made.empty());
  std::string ids;
  for (const auto& id : made) ids += (ids.empty() ? "'" : ",'") + id + "'";
  EXPECT_EQ(one(pg.AdminURL("frozen"), "SELECT COUNT(*) FROM tenants WHERE id IN (" + ids + ")"),
            std::to_string(made.size()));
  EXPECT_EQ(a.in.Stop(), 0);
  EXPECT_EQ(b.in.Stop(), 0);
  pg.StopReplica();
}

// A node stopped by SIGTERM under thirty clients, which move to the other node once its readiness
// says it is leaving (as a balancer does): readiness answers 503 "draining" while the node still
// serves, every request it let connect is read and answered (none cut off), it exits cleanly, and
// every write it acknowledged is stored.
TEST(TwoNodes, DrainOnSigtermAnsweringEveryRequest) {
  mailtest::SMTPServer smtp;
  std::map<std::string, std::string> env = {{"DRAIN_SECONDS", "2"},
                                            {"RATE_LIMIT_SCALE", "1000"},
                                            {"SMTP_HOST", "127.0.0.1"},
                                            {"SMTP_PORT", smtp.port()},
                                            {"SMTP_FROM", "noreply@tallowbrook.test"}};
  CloudNode a(env);
  env["DATABASE_URL"] = a.db;
  CloudNode b(env);
  signUp(a, smtp, "drain@example.com");

  std::atomic<bool> draining{false}, stop{false};
  std::mutex mu;
  std::vector<std::string> failures, made;
  std::atomic<int> answeredByA{0}, answeredWhileDraining{0};
  // The balancer's probe of the stopping node.
  std::thread watcher([&] {
    std::map<std::string, std::string> jar;
    while (!stop && !draining) {
      Answer h = send(a.port, jar, "GET", "/healthz", "", "", {}, 5);
      if (h.status == 503 && h.body.find("\"draining\"") != std::string::npos) draining = true;
      else if (h.status != 200) {
        std::lock_guard<std::mutex> lock(mu);
        failures.push_back("readiness before draining: " + std::to_string(h.status) + " curl " +
                           std::to_string(h.curlCode));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::vector<std::thread> clients;
  for (int c = 0; c < 30; ++c)
    clients.emplace_back([&, c] {
      std::map<std::string, std::string> jar = a.jar, visitor;
      for (int i = 0; !stop; ++i) {
        const bool toA = !draining;
        const int port = toA ? a.port : b.port;
        const bool write = (c + i) % 3 == 0;
        Answer r =
            write              ? send(port, jar, "POST", "/tenants",
                                      nlohmann::json{{"full_name", "Drain " + std::to_string(c) + "-" + std::to_string(i)}}.dump(),
                                      "application/json", {"X-CSRF-Token: " + jar["tb_csrf"], "Accept: application/json"})
            : (c + i) % 3 == 1 ? send(port, jar, "GET", "/app/tenants", "", "", {"Accept: text/html"})
                               : send(port, visitor, "GET", "/login", "", "", {"Accept: text/html"});
        std::lock_guard<std::mutex> lock(mu);
        if (failures.size() > 20) return;  // enough to tell what went wrong
        if (r.curlCode != 0) {
          // Refused: the node no longer listens, which only a draining node may do.
          if (!(toA && r.curlCode == 7 && draining))
            failures.push_back((toA ? "node a: " : "node b: ") + std::string(write ? "write" : "read") +
                               " without an answer, curl " + std::to_string(r.curlCode));
          continue;
        }
        if (toA) ++answeredByA;
        if (toA && draining) ++answeredWhileDraining;
        if (write && r.status == 201) made.push_back(nlohmann::json::parse(r.body).value("id", ""));
        else if (r.status != 200 && !(write && r.status == 201))
          failures.push_back(std::to_string(r.status) + " " + r.body.substr(0, 200));
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int beforeStop = answeredByA;
  EXPECT_EQ(a.in.Stop(30000), 0) << a.in.Output().substr(0, 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  watcher.join();
  for (auto& t : clients) t.join();

  EXPECT_GT(beforeStop, 30) << "no load before the stop";
  EXPECT_TRUE(draining) << "readiness never said the node was leaving";
  for (const auto& f : failures) ADD_FAILURE() << f;
  ASSERT_FALSE(made.empty());
  std::string ids;
  for (const auto& id : made) ids += (ids.empty() ? "'" : ",'") + id + "'";
  EXPECT_EQ(one(a.db, "SELECT COUNT(*) FROM tenants WHERE id IN (" + ids + ")"), std::to_string(made.size()));
  EXPECT_EQ(b.in.Stop(), 0);
}
