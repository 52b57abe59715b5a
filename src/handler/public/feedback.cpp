/*
 * Handles the feature-request board for signed-in accounts: listing, creating, voting and
 * deleting. Each handler first checks the login, then the input, then runs its SQL in a callback
 * bound to the account's owner id, and writes its answer after that callback has ended. Visibility
 * is one rule shared by the list and the vote: a request is open to an account if it is visible or
 * its own. Creation sets that flag from the moderation result, and the vote count on a request is
 * kept in step with the vote rows.
 */
#include "handler/public/feedback.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "auth/input_rules.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/public/contact.h"
#include "handler/public/moderation.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/public/feedback.h"

namespace handler {
namespace {

// On false the response already holds the redirect, so the caller must return at once. Status 303
// makes the browser fetch the login page with GET, even after a POST.
bool signedIn(const http::Request& req, http::Response& res) {
  if (!req.ctx.ownerID.empty()) return true;
  res.Redirect("/login", 303);
  return false;
}

// The path's request id in lower case, or empty (after a 404) when it is no UUID.
std::string requestID(const http::Request& req, http::Response& res) {
  std::string id = req.Param("id");
  if (!runtime::Valid(id)) {
    res.Error("404 page not found", 404);
    return "";
  }
  // Where ids are compared as text, an upper-case id would miss its row. The lambda takes unsigned
  // char because tolower is undefined for negative values.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
  return id;
}

// Returns an own string and not a view, because callers pass temporaries such as the result of
// Query, which are gone after the statement.
std::string trim(std::string_view s) { return std::string(trimUnicodeSpace(s)); }

}  // namespace

void UIFeedbackList(Handler& h, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  html::FeedbackPageData d;
  d.Flash = req.Query("flash");
  d.Search = trim(req.Query("q"));
  d.StatusFilter = req.Query("status");
  d.ShowMine = req.Query("mine") == "1";
  d.Now = h.clock().Now();
  // $1 is the viewer throughout. The vote's owner test belongs in the ON clause: in WHERE it would
  // drop the requests the viewer has not voted for, instead of showing them as not voted.
  std::string sql =
      "SELECT fr.id::text, fr.title, fr.description, fr.status, COALESCE(fr.admin_response, ''), fr.vote_count, "
      "fr.created_at, fr.visible, v.owner_id IS NOT NULL, fr.owner_id = $1::uuid "
      "FROM feature_requests fr LEFT JOIN feature_request_votes v "
      "ON v.feature_request_id = fr.id AND v.owner_id = $1::uuid "
      "WHERE (fr.visible = true OR fr.owner_id = $1::uuid)";
  std::vector<store::Arg> args;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      // Must be the first argument, as the base query already uses $1. Later placeholders take
      // their number from the list's size after the push: with search and status they are $2 and
      // $3, with status alone it is $2.
      args.push_back(q.OwnerID());
      if (!d.Search.empty()) {
        args.push_back("%" + d.Search + "%");
        const std::string p = "$" + std::to_string(args.size());
        sql += " AND (fr.title ILIKE " + p + " OR fr.description ILIKE " + p + ")";
      }
      // An empty status and "all" both mean no filter; an unknown status simply matches no rows.
      if (!d.StatusFilter.empty() && d.StatusFilter != "all") {
        args.push_back(d.StatusFilter);
        sql += " AND fr.status = $" + std::to_string(args.size());
      }
      if (d.ShowMine) sql += " AND fr.owner_id = $1::uuid";
      sql += " ORDER BY fr.vote_count DESC, fr.created_at DESC LIMIT 100";
      auto rows = q.Query(sql, args);
      while (rows.Next()) {
        html::FeedbackItem it;
        std::int64_t votes = 0;
        // Scan fills by position, so this order must follow the SELECT list above.
        rows.Scan(it.ID, it.Title, it.Description, it.Status, it.AdminResponse, votes, it.CreatedAt, it.Visible,
                  it.Voted, it.IsMine);
        it.VoteCount = static_cast<long>(votes);
        d.Items.push_back(std::move(it));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("feedback list", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  render(res, req, [&](html::Html& out) { html::FeedbackPage(out, req.ctx, d); });
}

void UIFeedbackCreate(Handler& h, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  std::string title, description;
  try {
    title = trim(req.FormValue("title"));
    description = trim(req.FormValue("description"));
  } catch (const std::exception&) {
    res.Error("bad form", 400);
    return;
  }
  // Runs after trimming, so a title of spaces and tabs counts as missing and is not reported for
  // its control characters.
  if (title.empty()) {
    uiRedirect(res, req, "/app/feedback?flash=ERR:flash.title_required");
    return;
  }
  // Text as typed or refused: no control character is stored.
  if (input::HasControlChar(title) || input::HasControlChar(description)) {
    uiRedirect(res, req, "/app/feedback?flash=ERR:flash.feedback_control_chars");
    return;
  }
  // The limits are bytes, and the cut never splits a character: 100 euro signs of 3 bytes each are
  // 300 bytes and become 66 signs, 198 bytes.
  title = std::string(auth::cutUTF8(title, 200));
  description = std::string(auth::cutUTF8(description, 2000));
  // Judges the text as it will be stored, after the cut. The space keeps the title's last word and
  // the description's first from running together.
  const ModerationResult m = moderateContent(title + " " + description);
  try {
    // A request that moderation does not pass is still stored, with visible off and the note
    // saying why. Its author gets the same success redirect and sees it in the list.
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO feature_requests (id, owner_id, title, description, visible, moderation_note) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6)",
          {runtime::New(), q.OwnerID(), title, description, m.clean,
           m.note ? store::Arg(*m.note) : store::Arg(nullptr)});
    });
  } catch (const std::exception& e) {
    logging::Error("feedback create", {{"err", e.what()}});
    uiRedirect(res, req, "/app/feedback?flash=ERR:flash.could_not_submit");
    return;
  }
  uiRedirect(res, req, "/app/feedback?flash=flash.feature_request_submitted");
}

void UIFeedbackVote(Handler& h, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  const std::string id = requestID(req, res);
  if (id.empty()) return;
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The request must exist and be one this account may see; both databases check it here.
      std::int64_t n = 0;
      q.QueryRow(
           "SELECT COUNT(*) FROM feature_requests WHERE id = $1::uuid AND (visible = true OR owner_id = $2::uuid)",
           {id, q.OwnerID()})
          .Scan(n);
      // Leaves only the callback; found stays false and the 404 is written further down.
      if (n == 0) return;
      found = true;
      // The delete doubles as the test for an existing vote: its row count tells which way to
      // toggle, with no separate lookup.
      const std::int64_t removed =
          q.Exec("DELETE FROM feature_request_votes WHERE owner_id = $1::uuid AND feature_request_id = $2::uuid",
                 {q.OwnerID(), id});
      if (removed == 0)
        q.Exec("INSERT INTO feature_request_votes (owner_id, feature_request_id) VALUES ($1::uuid, $2::uuid)",
               {q.OwnerID(), id});
      // Adds 1 for a new vote and subtracts the rows removed for a withdrawn one, so a count of 1
      // goes back to 0 on the second click. It shares the callback with the vote row, so both
      // change together.
      q.Exec("UPDATE feature_requests SET vote_count = vote_count + $2 WHERE id = $1::uuid",
             {id, removed == 0 ? std::int64_t{1} : -removed});
    });
  } catch (const std::exception& e) {
    logging::Error("feedback vote", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (!found) {
    res.Error("404 page not found", 404);
    return;
  }
  uiRedirect(res, req, "/app/feedback");
}

void UIFeedbackDelete(Handler& h, http::Request& req, http::Response& res) {
  if (!signedIn(req, res)) return;
  const std::string id = requestID(req, res);
  if (id.empty()) return;
  std::int64_t deleted = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The owner test is part of the DELETE, so another account's request gives 0 rows, the same
      // 404 as an unknown id, and its votes are left alone.
      deleted = q.Exec("DELETE FROM feature_requests WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
      // SQLite keeps no foreign key to cascade the votes: they go in the same transaction.
      if (deleted > 0) q.Exec("DELETE FROM feature_request_votes WHERE feature_request_id = $1::uuid", {id});
    });
  } catch (const std::exception& e) {
    logging::Error("feedback delete", {{"err", e.what()}});
    // The count may already be 1 if the second DELETE threw, so it is reset; otherwise a failed
    // delete would be answered as done.
    deleted = 0;
  }
  if (deleted == 0) {
    res.Error("404 page not found", 404);
    return;
  }
  // Success is an empty 200, unlike create and vote, which redirect to the board.
  res.status = 200;
}

}  // namespace handler
