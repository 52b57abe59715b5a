// The feature-request board on either database: moderation on create, what each account lists,
// the vote toggle and the delete, with owner isolation. Owners a and b exist in the store.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/public/feedback.h"
#include "http/url.h"
#include "store/store.h"

namespace feedbacktest {

inline http::Response call(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           const std::string& owner, const std::string& method, const std::string& path,
                           const std::string& body = "", const std::string& id = "") {
  http::Request r;
  r.method = method;
  r.path = path;
  if (size_t q = path.find('?'); q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.body = body;
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  if (!id.empty()) r.params.push_back({"id", id});
  http::Response res;
  fn(h, r, res);
  return res;
}

inline std::string post(handler::Handler& h, const std::string& owner, const std::string& title,
                        const std::string& description = "") {
  auto res = call(h, handler::UIFeedbackCreate, owner, "POST", "/app/feedback",
                  "title=" + http::QueryEscape(title) + "&description=" + http::QueryEscape(description));
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/feedback?flash=flash.feature_request_submitted") << title;
  std::string id;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM feature_requests WHERE owner_id = $1::uuid AND title = $2", {q.OwnerID(), title})
        .Scan(id);
  });
  return id;
}

inline long long scalar(handler::Handler& h, const std::string& sql, const std::string& arg) {
  long long n = -1;
  h.DB->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, {arg}).Scan(n); });
  return n;
}

inline std::string list(handler::Handler& h, const std::string& owner, const std::string& query = "") {
  auto res = call(h, handler::UIFeedbackList, owner, "GET", "/app/feedback" + query);
  EXPECT_EQ(res.status, 200) << res.body;
  return res.body;
}

inline bool lists(const std::string& page, const std::string& id) {
  return page.find("id=\"fr-" + id + "\"") != std::string::npos;
}

inline void Run(handler::Handler& h, const std::string& a, const std::string& b) {
  // Whole words: a request about parsing statements is visible to everyone.
  const std::string parse = post(h, a, "Parse bank statements", "and scrap the Dickens of a job");
  const std::string hidden = post(h, a, "Email me at jo@example.com");
  std::string note;
  h.DB->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT moderation_note FROM feature_requests WHERE id = $1::uuid", {hidden}).Scan(note);
  });
  EXPECT_EQ(note, "Auto-hidden: Contains URL or web link; Contains email address");

  // A sees its hidden request marked "Awaiting review"; B neither lists nor finds it.
  std::string pageA = list(h, a), pageB = list(h, b);
  EXPECT_TRUE(lists(pageA, hidden));
  EXPECT_NE(pageA.find("Awaiting review"), std::string::npos);
  EXPECT_TRUE(lists(pageB, parse));
  EXPECT_FALSE(lists(pageB, hidden));
  EXPECT_EQ(pageB.find("Awaiting review"), std::string::npos);
  EXPECT_FALSE(lists(list(h, b, "?q=jo%40example"), hidden));
  EXPECT_TRUE(lists(list(h, a, "?q=JO%40EXAMPLE"), hidden));
  EXPECT_NE(list(h, b, "?q=zzz").find("No requests matching your filters."), std::string::npos);
  EXPECT_NE(list(h, b, "?status=shipped").find("No feature requests yet."), std::string::npos);
  EXPECT_FALSE(lists(list(h, a, "?mine=1"), "x"));
  EXPECT_FALSE(lists(list(h, b, "?mine=1"), parse));

  // Cuts at 200 and 2000 bytes, never inside a character; a blank title stores nothing.
  auto create = [&](const std::string& title) {
    return call(h, handler::UIFeedbackCreate, b, "POST", "/app/feedback", "title=" + http::QueryEscape(title));
  };
  create(std::string(250, 'x'));
  EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM feature_requests WHERE title = $1", std::string(200, 'x')), 1);
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  create(euros);
  EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM feature_requests WHERE title = $1", euros.substr(0, 66 * 3)), 1);
  auto blank = call(h, handler::UIFeedbackCreate, b, "POST", "/app/feedback", "title=+%09+");
  EXPECT_EQ(blank.headers.Get("Location"), "/app/feedback?flash=ERR:flash.title_required");
  for (const char* body : {"title=Bulk%00import", "title=Bulk&description=Please%1B"}) {
    auto control = call(h, handler::UIFeedbackCreate, b, "POST", "/app/feedback", body);
    EXPECT_EQ(control.headers.Get("Location"), "/app/feedback?flash=ERR:flash.feedback_control_chars") << body;
  }
  EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM feature_requests WHERE owner_id = $1::uuid", b), 2);

  // Votes: B toggles on A's visible request (1, then 0); the count follows in the same step.
  auto vote = [&](const std::string& owner, const std::string& id) {
    return call(h, handler::UIFeedbackVote, owner, "POST", "/app/feedback/" + id + "/vote", "", id);
  };
  auto votes = [&](const std::string& id) {
    return scalar(h, "SELECT COUNT(*) FROM feature_request_votes WHERE feature_request_id = $1::uuid", id);
  };
  auto count = [&](const std::string& id) {
    return scalar(h, "SELECT vote_count FROM feature_requests WHERE id = $1::uuid", id);
  };
  auto v = vote(b, parse);
  EXPECT_EQ(v.status, 303);
  EXPECT_EQ(v.headers.Get("Location"), "/app/feedback");
  EXPECT_EQ(count(parse), 1);
  EXPECT_EQ(votes(parse), 1);
  EXPECT_NE(list(h, b).find("Remove vote"), std::string::npos);
  vote(b, parse);
  EXPECT_EQ(count(parse), 0);
  EXPECT_EQ(votes(parse), 0);

  // B's vote on A's hidden request, an unknown id and a malformed id: 404, no row.
  const std::string unknown = "0f0f0f0f-0000-4000-8000-000000000099";
  for (const std::string& id : {hidden, unknown, std::string("not-a-uuid")}) {
    EXPECT_EQ(vote(b, id).status, 404) << id;
  }
  EXPECT_EQ(votes(hidden) + votes(unknown), 0);
  EXPECT_EQ(count(hidden), 0);
  // The author may vote for its own hidden request; upper-case ids name the same request.
  std::string upper = hidden;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(vote(a, upper).status, 303);
  EXPECT_EQ(count(hidden), 1);

  // Delete: B gets 404 for A's requests and changes nothing; A's delete removes its votes.
  auto del = [&](const std::string& owner, const std::string& id) {
    return call(h, handler::UIFeedbackDelete, owner, "DELETE", "/app/feedback/" + id, "", id);
  };
  vote(b, parse);
  for (const std::string& id : {parse, hidden, unknown, std::string("zz")}) EXPECT_EQ(del(b, id).status, 404) << id;
  EXPECT_EQ(votes(parse), 1);
  auto gone = del(a, parse);
  EXPECT_EQ(gone.status, 200);
  EXPECT_TRUE(gone.body.empty());
  EXPECT_EQ(votes(parse), 0);
  EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM feature_requests WHERE id = $1::uuid", parse), 0);
  EXPECT_EQ(del(a, parse).status, 404);
}

}  // namespace feedbacktest
