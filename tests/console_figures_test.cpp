// The property manager's console home and overview from outside, on SQLite and on PostgreSQL: a
// manager made as a person makes one links properties to a landlord contact and lets them through
// the JSON API and the console's forms; after each step (properties added, let periodic and for a
// fixed term, a tenancy ended and reopened, a property moved into and out of the manager's reach, a property removed)
// each page's figures are the ones the step leaves, the home's arrears are the overview's, and `kept check` finds the
// account's kept figures equal to their work-out while the node runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

// Runs the command through the shell with stderr merged into stdout, so a failed check can show
// both. The first value is the exit status, or -1 when the pipe can't be opened or the command
// didn't exit normally, so 0 always means a clean exit.
std::pair<int, std::string> run(const std::string& cmd) {
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // Comes after the read loop has met end of file: closing earlier could cut off a command that is
  // still writing.
  const int st = ::pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Each figure of a console page by its label: the home's cards and the overview's tiles.
std::map<std::string, std::string> figures(const std::string& body) {
  std::map<std::string, std::string> out;
  // The patterns match the markup exactly, class names included. A page whose markup differs
  // yields no entry, and the caller's lookup then gives an empty string that fails its comparison.
  static const std::regex card(
      R"re(<span class="block text-2xl font-bold text-gray-900">([^<]*)</span><span class="block text-sm text-gray-600">([^<]*)</span>)re");
  static const std::regex tile(R"re(<div class="text-lg font-bold">([^<]*)</div><div class="text-xs">([^<]*)</div>)re");
  static const std::regex alert(
      R"re(<span class="block text-sm font-medium text-gray-700">([^<]*)</span><span class="block text-2xl font-bold text-gray-900">([^<]*)</span><span class="block text-xs text-gray-600">([^<]*)</span>)re");
  // Cards and tiles put the value before the label, so group 2 is the key and group 1 the value. A
  // label that occurs twice keeps its last value.
  for (const auto* re : {&card, &tile})
    for (auto it = std::sregex_iterator(body.begin(), body.end(), *re); it != std::sregex_iterator(); ++it)
      out[(*it)[2]] = (*it)[1];
  // Here the label comes first, and the value and its note are joined by a space: a count of 0
  // with its note becomes "0 All rent up to date".
  for (auto it = std::sregex_iterator(body.begin(), body.end(), alert); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = std::string((*it)[2]) + " " + std::string((*it)[3]);
  return out;
}

// Returns void because the ASSERT macros leave the function by a plain return; the first fatal
// failure skips all later steps.
void consoleFigures(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "mere@example.com", "Mere Manager");
  const auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    // The token is read from the cookie jar at each post, so a cookie replaced along the way is
    // followed. The fields are taken by value, which lets the token be added here.
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  const auto api = [&](const std::string& method, const std::string& path, const nlohmann::json& body) {
    // A null body is sent as empty text instead of the word "null"; the DELETE below relies on
    // that.
    return node.call(method, path, body.is_null() ? "" : body.dump(), "application/json",
                     {"X-CSRF-Token: " + node.jar["tb_csrf"]});
  };
  const auto made = [&](const std::string& path, const nlohmann::json& body) {
    const Answer a = api("POST", path, body);
    EXPECT_EQ(a.status, 201) << path << " " << a.body;
    // A failed creation gives an empty id instead of stopping, since a lambda that returns a value
    // can't use ASSERT.
    return a.status == 201 ? nlohmann::json::parse(a.body).value("id", "") : "";
  };
  ASSERT_EQ(form("/app/settings/convert-to-pm", {}).status, 303);
  const Answer contact = form("/app/pm/contacts/new", {{"name", "Kauri Trust"}, {"email", "kauri@example.com"}});
  ASSERT_EQ(contact.status, 303) << contact.body.substr(0, 300);
  std::smatch id;
  ASSERT_TRUE(std::regex_search(contact.location, id, std::regex("/app/pm/contacts/([0-9a-f-]{36})")))
      << contact.location;
  // Copied out as a string, because the match only points into contact.location.
  const std::string kauri = id[1];
  const auto link = [&](const std::string& property, const std::string& to) {
    // An empty contact id unlinks the property, as the step for the first property does.
    EXPECT_EQ(form("/app/pm/properties/" + property + "/assign-contact", {{"contact_id", to}}).status, 303) << property;
  };
  // The rent is in cents, so 40000 is $400.00 a week, and takes effect on the day the tenancies
  // start.
  const auto property = [&](const std::string& line1, std::int64_t weeklyCents) {
    const std::string p = made("/properties", {{"address_line1", line1}, {"city", "Auckland"}, {"postcode", "1010"}});
    EXPECT_FALSE(
        made("/rent-schedule/" + p, {{"effective_date", "2025-01-06"}, {"weekly_rent_cents", weeklyCents}}).empty());
    return p;
  };
  // Periodic, or a fixed term to its end date.
  const auto let = [&](const std::string& p, const std::string& name, const std::string& fixedTo = "") {
    const std::string tenant = made("/tenants", {{"full_name", name}});
    nlohmann::json body = {{"property_id", p},
                           {"tenant_id", tenant},
                           {"start_date", "2025-01-06"},
                           {"tenancy_type", fixedTo.empty() ? "periodic" : "fixed"}};
    // A periodic tenancy is sent without an end date at all.
    if (!fixedTo.empty()) body["end_date"] = fixedTo;
    return made("/tenancies", body);
  };
  // A date ends the tenancy and null reopens it. The type sent is always periodic, so this suits
  // only tenancies let without a fixed term.
  const auto endOn = [&](const std::string& tenancy, const nlohmann::json& end) {
    const Answer a = api("PUT", "/tenancies/" + tenancy,
                         {{"start_date", "2025-01-06"}, {"end_date", end}, {"tenancy_type", "periodic"}});
    EXPECT_EQ(a.status, 200) << a.body;
  };
  // Names the node's own database, so the check reads what the running node has written. The
  // single quotes keep the shell from interpreting characters in the URL.
  const std::string kept = "DATABASE_URL='" + node.db + "' " + tbtest::BinaryPath() + " kept check";

  // Ids filled in by earlier steps and used by later ones through reference captures, so the steps
  // can't be reordered or run alone.
  std::string first, second, third, fourth, onSecond, onThird;
  // The rows below fill these by position, so the order of the members matters.
  struct Shown {
    std::string properties, tenancies;                // the home
    std::string managed, vacant, active, weeklyRent;  // the overview
  };
  const struct {
    std::string step;
    std::function<void()> write;
    Shown shown;
  } steps[] = {
      {"three properties added, two linked to the landlord",
       [&] {
         first = property("1 Kauri St", 40000);
         second = property("2 Kauri St", 50000);
         // Stays unlinked, so the pages show 2 properties although 3 exist.
         third = property("3 Own St", 30000);
         link(first, kauri);
         link(second, kauri);
       },
       {"2", "0", "2", "2", "0", "$0.00"}},
      {"each linked property let",
       [&] {
         let(first, "Ana Tenant");
         // The id is kept because later steps end and reopen this tenancy; the first property's is
         // never needed again.
         onSecond = let(second, "Ben Tenant");
       },
       {"2", "2", "2", "0", "2", "$900.00"}},
      {"a fixed term to 2030 on a fourth property, linked",
       [&] {
         fourth = property("4 Kauri St", 20000);
         link(fourth, kauri);
         // The fixed term counts as the periodic ones do: $400 + $500 + $200 = $1,100.00.
         let(fourth, "Cai Tenant", "2030-06-30");
       },
       {"3", "3", "3", "0", "3", "$1,100.00"}},
      {"the property out of reach let",
       [&] { onThird = let(third, "Dee Tenant"); },
       {"3", "3", "3", "0", "3", "$1,100.00"}},
      {"the second property's tenancy ended",
       [&] { endOn(onSecond, "2025-06-30"); },
       {"3", "2", "3", "1", "2", "$600.00"}},
      {"the property out of reach linked to the landlord",
       [&] { link(third, kauri); },
       {"4", "3", "4", "1", "3", "$900.00"}},
      {"the first property unlinked", [&] { link(first, ""); }, {"3", "2", "3", "1", "2", "$500.00"}},
      {"the ended tenancy reopened", [&] { endOn(onSecond, nullptr); }, {"3", "3", "3", "0", "3", "$1,000.00"}},
      {"the third property's tenancy ended and the property removed",
       [&] {
         // The first property is still unlinked here, so $1,000.00 less this one's $300 leaves the
         // second and fourth: $500 + $200 = $700.00.
         endOn(onThird, "2025-06-30");
         const Answer gone = api("DELETE", "/properties/" + third, nullptr);
         EXPECT_EQ(gone.status, 204) << gone.body;
       },
       {"2", "2", "2", "0", "2", "$700.00"}},
      {"the first property linked again", [&] { link(first, kauri); }, {"3", "3", "3", "0", "3", "$1,100.00"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    // The pages are fetched straight after the write with no wait or retry, so the figures must
    // already be up to date.
    s.write();
    const Answer home = node.call("GET", "/app/pm/");
    const Answer overview = node.call("GET", "/app/pm/overview");
    ASSERT_EQ(home.status, 200);
    ASSERT_EQ(overview.status, 200);
    // Not const, because operator[] adds an empty entry for a label the page lacks.
    auto h = figures(home.body), o = figures(overview.body);
    EXPECT_EQ(h["Properties"], s.shown.properties);
    EXPECT_EQ(h["Tenancies"], s.shown.tenancies);
    EXPECT_EQ(o["Managed"], s.shown.managed);
    EXPECT_EQ(o["Vacant"], s.shown.vacant);
    EXPECT_EQ(o["Active tenancies"], s.shown.active);
    EXPECT_EQ(o["Rent a week, all tenancies"], s.shown.weeklyRent);
    // Every running tenancy with rent has owed since its start and paid nothing: the home counts each
    // of them in arrears, for what the overview's total says they owe.
    EXPECT_EQ(h["Rent arrears"],
              s.shown.active + " " + (s.shown.active == "0" ? "All rent up to date" : o["Arrears total"] + " overdue"));
    // All running tenancies owe, so the rate is 100% whatever their number; only the first step,
    // with none, shows 0%.
    EXPECT_EQ(o["Arrears rate"], s.shown.active == "0" ? "0%" : "100%");
    const auto check = run(kept);
    EXPECT_EQ(check.first, 0) << check.second;
    EXPECT_NE(check.second.find("0 differences in "), std::string::npos) << check.second;
  }
  // Reached only when no fatal check failed; the node must also shut down with status 0.
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

// Takes the port from the running mail server, so that server has to exist before the settings are
// made.
std::map<std::string, std::string> consoleSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"RATE_LIMIT_SCALE", "1000"}};
}

}  // namespace

// The mail server is declared before the node and so outlives it, as locals are destroyed in
// reverse order.
TEST(ConsoleFigures, HomeAndOverviewFollowEachStepOnSQLite) {
  mailtest::SMTPServer smtp;
  const std::string dir = tbtest::TempDir("tb-console-figures");
  auto env = consoleSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + dir + "/cloud.db";
  CloudNode node(env);
  consoleFigures(node, smtp);
}

// Passes no DATABASE_URL; the kept check still reaches the right database because it takes the
// address from node.db.
TEST(ConsoleFigures, HomeAndOverviewFollowEachStepOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(consoleSettings(smtp));
  consoleFigures(node, smtp);
}
