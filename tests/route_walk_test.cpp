// Every route of the route list (tests/data/routes.tsv) is registered: sent a method it lacks, it
// answers 405 with its own methods in Allow, never 404. A cloud node (PostgreSQL) walks the rows of
// the cloud edition, a self-hosted instance (SQLite) those of its own; each is signed in as a
// property manager, so that the groups mounted below a prefix (the manager's console, the JSON
// API), which check the session before their routes are matched, are walked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace {

struct Route {
  std::string edition, host, pattern;
  std::vector<std::string> methods;  // {"*"} for every method
  int line = 0;
};

std::vector<std::string> splitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

std::vector<Route> readRoutes() {
  const char* src = std::getenv("TB_SOURCE_DIR");
  const std::string file = std::string(src ? src : ".") + "/tests/data/routes.tsv";
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << "cannot read " << file;
  std::vector<Route> out;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    auto cols = splitOn(line, '\t');
    if (cols.size() != 4) {
      ADD_FAILURE() << file << ":" << n << ": want 4 tab-separated columns: " << line;
      continue;
    }
    // A row of an edition or host no walk knows would be walked by neither.
    static const std::set<std::string> editions = {"both", "cloud", "self-hosted", "test"},
                                       hosts = {"main", "apply", "pm", "listings"};
    if (!editions.count(cols[0]) || !hosts.count(cols[1]) || cols[3].empty() || cols[3][0] != '/') {
      ADD_FAILURE() << file << ":" << n << ": unknown edition or host, or not a path: " << line;
      continue;
    }
    out.push_back({cols[0], cols[1], cols[3], splitOn(cols[2], ','), n});
  }
  return out;
}

// The pattern as a request path: each parameter a made-up id, the trailing wildcard two segments.
std::string fill(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '{') {
      out += "5d2f9c1e-8a4b-4e6f-9b3d-7c1a2e4f6b80";
      i = pattern.find('}', i) + 1;
    } else if (pattern[i] == '*') {
      out += "one/two";
      ++i;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The methods of these that the route lacks, in the order they are tried; none for a route of
// every method.
std::vector<std::string> lacking(const Route& r) {
  std::vector<std::string> out;
  if (has(r.methods, "*")) return out;
  for (const char* m : {"GET", "POST", "PUT", "DELETE", "PATCH"})
    if (!has(r.methods, m)) out.push_back(m);
  return out;
}

struct Reply {
  long status = 0;
  std::vector<std::string> allow;  // the Allow headers' values
};

// What is wrong with route r ("" when nothing), asked through send(method, path). A route of every
// method answers a GET with anything but 404 and 405. Any other is sent the methods it lacks until
// one answers 405 (a handler may serve a method more than the route list names, and a literal
// segment's path is also a parameter's, whose route may have the method), which must name each of
// the route's methods in Allow.
template <class Send>
std::string fault(const Route& r, Send send) {
  const std::string path = fill(r.pattern);
  const auto methods = lacking(r);
  if (methods.empty()) {
    const long status = send("GET", path).status;
    return status == 404 || status == 405 ? "GET answered " + std::to_string(status) : "";
  }
  std::string answers;
  for (const auto& method : methods) {
    const Reply a = send(method, path);
    if (a.status != 405) {
      answers += " " + method + " " + std::to_string(a.status) + ";";
      continue;
    }
    std::set<std::string> allowed;
    for (const auto& header : a.allow)
      for (auto m : splitOn(header, ',')) {
        m.erase(0, m.find_first_not_of(' '));
        allowed.insert(m);
      }
    std::string missing;
    for (const auto& m : r.methods)
      if (!allowed.count(m)) missing += " " + m;
    return missing.empty() ? "" : method + " answered 405 without" + missing + " in Allow";
  }
  return "no method answered 405:" + answers;
}

// Walks the routes of the editions given; send(route, method, path) answers a Reply.
template <class Send>
void walk(const std::vector<Route>& routes, const std::set<std::string>& editions, Send send) {
  std::vector<std::string> faults;
  int walked = 0;
  for (const Route& r : routes) {
    if (!editions.count(r.edition)) continue;
    ++walked;
    const std::string what =
        fault(r, [&](const std::string& method, const std::string& path) { return send(r, method, path); });
    const std::string key = r.host + " " + r.pattern;
    if (!what.empty()) faults.push_back("line " + std::to_string(r.line) + ": " + key + ": " + what);
  }
  EXPECT_GT(walked, 0);
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << walked << " routes:\n" << all;
}

// A CSRF token of the browser's own, sent as its cookie and its header.
const std::string kToken(64, 'c');

}  // namespace

TEST(RouteWalk, EveryRouteOfTheCloudEditionAnswersAMethodItLacksWith405) {
  const auto routes = readRoutes();
  mailtest::SMTPServer smtp;
  CloudNode node({{"SMTP_HOST", "127.0.0.1"},
                  {"SMTP_PORT", smtp.port()},
                  {"SMTP_FROM", "noreply@tallowbrook.test"},
                  {"RATE_LIMIT_SCALE", "1000"}});
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "walker@example.com", "Wren Walker");
  ASSERT_EQ(node.call("POST", "/app/settings/convert-to-pm", cloudFormEncode({{"_csrf", node.jar["tb_csrf"]}}),
                      "application/x-www-form-urlencoded")
                .status,
            303);
  ASSERT_EQ(node.call("GET", "/app/pm/").status, 200) << "not a property manager";
  node.jar["tb_csrf"] = kToken;
  walk(routes, {"both", "cloud", "test"}, [&](const Route& r, const std::string& method, const std::string& path) {
    std::vector<std::string> headers = {"X-CSRF-Token: " + kToken};
    if (r.host != "main") headers.push_back("Host: " + r.host + "." + kDomain + ":" + std::to_string(node.port));
    auto jar = node.jar;  // each request as the same browser, whatever an answer sets
    Answer a = send(node.port, jar, method, path, "", "", headers);
    return Reply{a.status, a.allow};
  });
  EXPECT_EQ(node.in.Stop(), 0) << node.in.Output();
}

TEST(RouteWalk, EveryRouteOfTheSelfHostedEditionAnswersAMethodItLacksWith405) {
  const auto routes = readRoutes();
  tbtest::Options o;
  o.env["TALLOWBROOK_SECRET_KEY"] = "7c6b5a4938271605f4e3d2c1b0a99887766554433221100ffeeddccbbaa9988";
  o.migrated = true;
  tbtest::Instance in(o);
  in.Start();
  std::map<std::string, std::string> jar = {{"tb_csrf", kToken}};
  auto cookies = [&] {
    std::string c;
    for (auto& [k, v] : jar) c += (c.empty() ? "" : "; ") + k + "=" + v;
    return c;
  };
  auto post = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> form) {
    form.push_back({"_csrf", kToken});
    auto r = in.Request("POST", path, {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", cookies()}},
                        cloudFormEncode(form));
    for (auto& line : r.Headers("Set-Cookie")) {
      auto eq = line.find('='), semi = line.find(';');
      jar[line.substr(0, eq)] = line.substr(eq + 1, semi - eq - 1);
    }
    return r;
  };
  // The first run's owner, signed in, made a property manager in the settings.
  ASSERT_EQ(post("/setup", {{"full_name", "Wren Walker"},
                            {"email", "walker@example.com"},
                            {"password", kCloudPassword},
                            {"confirm_password", kCloudPassword}})
                .status,
            303);
  ASSERT_EQ(post("/app/auth/login", {{"email", "walker@example.com"}, {"password", kCloudPassword}}).status, 303);
  ASSERT_EQ(post("/app/settings/convert-to-pm", {}).status, 303);
  ASSERT_EQ(in.Request("GET", "/app/pm/", {{"Cookie", cookies()}}).status, 200) << "not a property manager";
  jar["tb_csrf"] = kToken;
  walk(routes, {"both", "self-hosted"}, [&](const Route&, const std::string& method, const std::string& path) {
    auto r = in.Request(method, path, {{"Cookie", cookies()}, {"X-CSRF-Token", kToken}});
    return Reply{r.status, r.Headers("Allow")};
  });
  EXPECT_EQ(in.Stop(), 0) << in.Output();
}
