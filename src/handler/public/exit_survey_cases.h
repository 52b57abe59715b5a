// The exit survey on either database: the link check, the answers' rules, the address hash.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/overlord/exit_survey_token.h"
#include "handler/public/exit_survey.h"
#include "http/url.h"
#include "runtime/config.h"
#include "store/store.h"

namespace exitsurveytest {

// A well-formed UUID, because the insert casts the instance id to uuid on PostgreSQL.
inline const std::string kLid = "11111111-1111-4111-8111-111111111111";

// Calls the handlers directly, with no routing in between. ctx.clientIP stays unset, so the POST
// handler takes the address from remoteAddr, which is how the tests vary the port. Any method
// other than GET goes to the POST handler.
inline http::Response call(handler::Handler& h, const std::string& method, const std::string& query,
                           const std::string& body = "", const std::string& remote = "203.0.113.7:40001") {
  http::Request r;
  r.method = method;
  r.path = "/exit-survey";
  r.rawQuery = query;
  r.remoteAddr = remote;
  r.ctx.locale = "en";
  r.body = body;
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.headers.Set("User-Agent", "TestAgent/1");
  http::Response res;
  if (method == "GET") handler::UIExitSurveyPage(h, r, res);
  else handler::UIExitSurveyPost(h, r, res);
  return res;
}

// The same encoded string serves as a query for GET and as a form body for POST. Escaping keeps an
// & inside an address from splitting the field.
inline std::string link(const std::string& email, const std::string& token) {
  return "lid=" + kLid + "&email=" + http::QueryEscape(email) + "&token=" + http::QueryEscape(token);
}

// Starts at -1 so that a count that was never read cannot pass for an expected 0. The condition is
// pasted into the SQL, so pass literals written in the tests.
inline long long rows(handler::Handler& h, const std::string& where) {
  long long n = -1;
  h.DB->WithAdmin(
      [&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM sh_exit_surveys WHERE " + where).Scan(n); });
  return n;
}

// Expects an empty sh_exit_surveys table, since the counts cover all rows. The steps build on each
// other: 0 rows after the refusals, 3 after the dropped ratings, 4 after the full answer, then one
// more for the odd address.
inline void Run(handler::Handler& h, runtime::Config& cfg) {
  cfg.SecretKey = "s3cret";
  const std::string token = handler::exitSurveyToken(kLid, "jo@example.nz", "s3cret");
  // Pins the derivation to a fixed result: a change to it would make links that were already
  // handed out invalid.
  EXPECT_EQ(token, "e9e5c403b7a700f44703b63fe7e09635");

  auto page = call(h, "GET", link("jo@example.nz", token));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("One last question"), std::string::npos);

  // Every link problem is the one answer.
  std::string upper = token;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // In turn: the token in upper case, one character short, one character long, a valid token with
  // a differently cased address, a missing id, and nothing at all.
  for (const std::string& q :
       {link("jo@example.nz", upper), link("jo@example.nz", token.substr(0, 31)), link("jo@example.nz", token + "0"),
        link("JO@example.nz", token), std::string("email=jo%40example.nz&token=") + token, std::string("")}) {
    for (const char* m : {"GET", "POST"}) {
      // GET reads the link from the query and POST from the body, so the bad link is placed where
      // the handler looks for it.
      auto res = call(h, m, m == std::string("GET") ? q : "", m == std::string("GET") ? "" : q);
      EXPECT_EQ(res.status, 400) << q;
      EXPECT_NE(res.body.find("Invalid link"), std::string::npos) << q;
    }
  }

  // The link part is valid here, so a refusal can only come from the answers appended to it.
  auto post = [&](const std::string& answers, const std::string& remote = "203.0.113.7:40001") {
    return call(h, "POST", "", link("jo@example.nz", token) + answers, remote);
  };
  auto refused = post("&q1_reason=Price");
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("Invalid q1"), std::string::npos);
  // %00 decodes to a NUL byte in the middle of the text, where trimming could not remove it.
  auto control = post("&q4_free=Bye%00now");
  EXPECT_EQ(control.status, 400);
  EXPECT_NE(control.body.find("Anything else: holds a control character"), std::string::npos) << control.body;
  // Neither refused post may leave a row behind.
  EXPECT_EQ(rows(h, "1 = 1"), 0);

  // Ratings outside 1..5 or not numbers are dropped; "5" is kept.
  for (const char* nps : {"0", "6", "x"}) EXPECT_EQ(post(std::string("&q3_nps=") + nps).status, 200) << nps;
  EXPECT_EQ(rows(h,
                 "q3_nps IS NULL AND q1_reason IS NULL AND q2_one_thing IS NULL AND q3_reason IS NULL AND "
                 "q4_free IS NULL"),
            3);
  // Comes from another port than the three posts before it, so the hash count of 4 below holds
  // only if the port is left out.
  auto thanks = post("&q1_reason=price&q3_nps=5&q2_one_thing=Bulk+import&q4_free=No", "203.0.113.7:51999");
  EXPECT_EQ(thanks.status, 200);
  EXPECT_NE(thanks.body.find("Thank you"), std::string::npos);
  EXPECT_EQ(rows(h,
                 "q3_nps = 5 AND q1_reason = 'price' AND q2_one_thing = 'Bulk import' AND "
                 "user_agent = 'TestAgent/1'"),
            1);
  // The address hash is the bare address's, whatever the connection's port.
  EXPECT_EQ(rows(h, "ip_hash = '7aac7c922261eec63a8cb00bba4de13f'"), 4);

  // An address with ' and & is written back escaped and round-trips with its token.
  const std::string odd = "o'brien&co@example.nz";
  const std::string oddToken = handler::exitSurveyToken(kLid, odd, "s3cret");
  auto oddPage = call(h, "GET", link(odd, oddToken));
  EXPECT_EQ(oddPage.status, 200);
  EXPECT_NE(oddPage.body.find("value=\"o&#39;brien&amp;co@example.nz\""), std::string::npos);
  // A post without a single answer is accepted too; every question is optional.
  EXPECT_EQ(call(h, "POST", "", link(odd, oddToken)).status, 200);
  EXPECT_EQ(rows(h, "email = 'o''brien&co@example.nz'"), 1);
}

// On PostgreSQL an instance id that is no UUID fails the insert: the page says the answers were
// not saved, never thanks.
inline void RunFailedInsert(handler::Handler& h, runtime::Config& cfg) {
  cfg.SecretKey = "s3cret";
  const long long before = rows(h, "1 = 1");
  // The token is made for the malformed id itself, so the link check passes and the failure
  // happens at the insert.
  const std::string badToken = handler::exitSurveyToken("not-a-uuid", "jo@example.nz", "s3cret");
  auto bad = call(h, "POST", "", "lid=not-a-uuid&email=jo%40example.nz&token=" + badToken);
  EXPECT_EQ(bad.status, 200);
  EXPECT_EQ(bad.body.find("Thank you"), std::string::npos);
  EXPECT_NE(bad.body.find("Sorry, your answers could not be saved."), std::string::npos);
  // Compares with the count taken at the start, so the case also works on a table that already has
  // rows.
  EXPECT_EQ(rows(h, "1 = 1"), before);
}

}  // namespace exitsurveytest
