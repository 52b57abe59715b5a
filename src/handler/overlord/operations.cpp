// The console's operations pages: support inbox with replies to public messages, bug reports,
// exit surveys, help videos, the feature board's operator page, analytics, usage, request metrics,
// e-mail bounces and the clean-up of test accounts.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "handler/health.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/overlord/console.h"
#include "handler/settings/settings.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "mailer/wording.h"
#include "metrics/metrics.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/help_videos.h"
#include "templates/helpers.h"
#include "templates/overlord/pages.h"

namespace handler {
namespace {

// Trims from both ends by moving two indexes inward; text that is all whitespace makes them meet
// and gives an empty string. The cast to unsigned char is needed because std::isspace is undefined
// for negative values, which a plain char can hold in UTF-8 text.
std::string operationsTrimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Works on its own copy, so the caller's string stays as it was. Here it serves only to bring
// route ids to one spelling.
std::string operationsLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Builds the frame the console pages share. The flash and flashErr query parameters are the other
// end of the redirects in this namespace: a handler that changes something puts its message in the
// URL, and the page opened next reads it back here.
html::OverlordShell operationsShellFor(Handler& h, const http::Request& req, std::string title) {
  AdminInfo info = overlordAdminInfo(h, req);
  return {std::move(title), info.name, info.isSuperAdmin, req.Query("flash"), req.Query("flashErr")};
}

// The route's id, lower-cased, or nothing after answering 404 for one that is not a UUID.
std::optional<std::string> routeID(http::Request& req, http::Response& res, std::string_view name = "id") {
  // The check runs before any SQL, so a malformed id ends as a 404 and never reaches the $1::uuid
  // casts, where it would surface as a database error. Once nothing is returned the response is
  // already written, and the caller must simply return.
  std::string id = req.Param(name);
  if (!html::isConsoleUUID(id)) {
    res.Error("404 page not found", 404);
    return std::nullopt;
  }
  // Lower-casing gives the statements and the audit entries the same text for an id whatever its
  // case in the URL.
  return operationsLower(id);
}

// The audit entry of a change: written in the change's transaction when it changed a row.
struct Audit {
  // Held by reference, so an Audit must not outlive the handler call that received the request.
  // The handlers here build it as a local just before adminExec.
  const http::Request& req;
  std::string action, targetType, targetID;
  AuditDetails details = {};
};

// Runs one operator-scope change; 500 "database error" (logged) when it fails.
bool adminExec(Handler& h, http::Response& res, const char* where, std::string_view sql, store::Args args,
               std::int64_t* changed = nullptr, const Audit* audit = nullptr) {
  // The change and its audit entry share one WithAdmin call, so an exception from either lands in
  // the same catch. A true result means the statement ran, not that it found a row: a caller that
  // must tell an unknown id apart has to pass changed and look for 0.
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto n = q.Exec(sql, args);
      // Set while the transaction is still open, so the count means something only when adminExec
      // returns true.
      if (changed) *changed = n;
      // A statement that matched no row leaves no audit entry. Repeating a "mark read" or a delete
      // is therefore not recorded a second time.
      if (audit && n > 0)
        auditLogTx(q, h, audit->req, audit->action, audit->targetType, audit->targetID, audit->details);
    });
    return true;
  } catch (const std::exception& e) {
    logging::Error(std::string(where) + ": db error", {{"err", e.what()}});
    // The answer is complete at this point; callers that get false must not write to the response
    // again.
    res.Error("database error", 500);
    return false;
  }
}

// Counted rows of one statement: label and count.
std::vector<html::AnalyticsRow> labelCounts(store::Querier& q, std::string_view sql, store::Args args) {
  // The statement must select exactly a label and then a count, in that order, because Scan fills
  // the fields by position. The rows keep the order of the SQL, so sorting and limits belong to
  // the caller's statement.
  std::vector<html::AnalyticsRow> out;
  auto rows = q.Query(sql, args);
  while (rows.Next()) {
    html::AnalyticsRow r;
    rows.Scan(r.Label, r.Count);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

// ---- support inbox ----

void OverlordSupportList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::SupportMessageRow> owners;
  std::vector<html::PublicMessageRow> pub;
  try {
    // Both lists are read in one admin read, newest first and at most 200 each. They are filled
    // into locals, and the page is rendered only after the read has succeeded, so a failure
    // halfway yields a plain 500 and not half a page.
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The LEFT JOIN keeps a message whose owner row cannot be found; its e-mail then comes out
      // as an empty string through COALESCE.
      auto rows = q.Query(
          "SELECT s.id::text, COALESCE(o.email, ''), s.subject, s.message, s.created_at, s.read_at IS NOT NULL "
          "FROM support_messages s LEFT JOIN owners o ON o.id = s.owner_id "
          "ORDER BY s.created_at DESC LIMIT 200");
      while (rows.Next()) {
        html::SupportMessageRow m;
        // Scan goes by position: a column added to the SELECT needs its field at the same place
        // here.
        rows.Scan(m.ID, m.OwnerEmail, m.Subject, m.Message, m.CreatedAt, m.Read);
        owners.push_back(std::move(m));
      }
      auto prow = q.Query(
          "SELECT id::text, name, email, subject, message, referrer, COALESCE(reply_body, ''), created_at, "
          "read_at IS NOT NULL, replied_at FROM public_contact_messages ORDER BY created_at DESC LIMIT 200");
      while (prow.Next()) {
        html::PublicMessageRow m;
        prow.Scan(m.ID, m.Name, m.Email, m.Subject, m.Message, m.Referrer, m.ReplyBody, m.CreatedAt, m.Read,
                  m.RepliedAt);
        pub.push_back(std::move(m));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordSupportList: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Support");
  // This is the same kind of test OverlordSupportPubReply makes before sending, where having no
  // sender ends in a 503. The page is told in advance.
  const bool canReply = mailSender(h) != nullptr;
  render(res, req, [&](html::Html& p) { html::OverlordSupportPage(p, req.ctx, shell, owners, pub, canReply); });
}

void OverlordSupportMarkRead(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  // The target id is copied into the entry, while the request is only referred to.
  const Audit kAudit{req, "read_support_message", "support_message", *id};
  // The read_at IS NULL condition keeps the time of the first reading. A second request changes no
  // row and writes no audit entry, yet still answers 200, and so does an id that does not exist.
  if (adminExec(h, res, "OverlordSupportMarkRead",
                "UPDATE support_messages SET read_at = $2 WHERE id = $1::uuid AND read_at IS NULL",
                {*id, h.clock().Now()}, nullptr, &kAudit))
    res.status = 200;
}

void OverlordSupportDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "delete_support_message", "support_message", *id};
  // Deleting a message that is already gone counts as success: no row changes, no audit entry is
  // written and the status is 200.
  if (adminExec(h, res, "OverlordSupportDelete", "DELETE FROM support_messages WHERE id = $1::uuid", {*id}, nullptr,
                &kAudit))
    res.status = 200;
}

void OverlordSupportPubMarkRead(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "read_public_message", "public_contact_message", *id};
  // Same rule as for the owners' messages: only the first reading sets the time and is audited,
  // and later requests answer 200 without a change.
  if (adminExec(h, res, "OverlordSupportPubMarkRead",
                "UPDATE public_contact_messages SET read_at = $2 WHERE id = $1::uuid AND read_at IS NULL",
                {*id, h.clock().Now()}, nullptr, &kAudit))
    res.status = 200;
}

void OverlordSupportPubDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "delete_public_message", "public_contact_message", *id};
  // As with the owners' messages, a repeated delete still answers 200 and leaves only the one
  // audit entry.
  if (adminExec(h, res, "OverlordSupportPubDelete", "DELETE FROM public_contact_messages WHERE id = $1::uuid", {*id},
                nullptr, &kAudit))
    res.status = 200;
}

// Works in a fixed order: check the typed reply, load the message, find a sender, send, and only
// then mark the row. Nothing is stored until the mail has been handed over, so replied_at is not
// set for a reply that failed to go out.
void OverlordSupportPubReply(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  // Trimming comes before the empty test, so a reply of only spaces or line breaks gets the 400 as
  // well.
  const std::string reply = operationsTrimSpace(req.FormValue("reply"));
  if (reply.empty()) {
    res.Error("Reply cannot be empty", 400);
    return;
  }
  // The limit is input::kNotesChars. The refusal is read only when ok() is false, which is when
  // there is a message to show.
  if (input::Check typed; !typed.Text({"reply", "Reply", input::kNotesChars}, reply).ok()) {
    res.Error(typed.refusal()->message, 422);
    return;
  }
  std::string name, email, subject, message;
  // Keeps "no such message", a 404, apart from a failed query, a 500. The read ends before the
  // mail is sent, so the admin read is not held open while a mail server answers.
  bool found = false;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      found = q.QueryRow("SELECT name, email, subject, message FROM public_contact_messages WHERE id = $1::uuid", {*id})
                  .TryScan(name, email, subject, message);
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordSupportPubReply: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (!found) {
    res.Error("404 page not found", 404);
    return;
  }
  // Asked for by kind, "support_reply", unlike the plain mailSender(h) call of the list page. A
  // null result stops here, before anything is sent or stored.
  auto sender = mailSender(h, "support_reply");
  if (!sender) {
    res.Error("No mail server is configured: the reply was not sent", 503);
    return;
  }
  // The reply goes to the person who wrote, never to the test diversion.
  if (auto* m = smtpMailer(sender.get())) {
    // Reached only when smtpMailer recognises the sender; any other kind of sender goes on to Send
    // unchanged.
    m->TestMode = false;
    m->TestAddress.clear();
    m->TimeoutSeconds = 30;
  }
  // A mail header ends at a line break, so each CR or LF of the stored subject becomes a space.
  // "Leak\r\nurgent" turns into "Re: Leak  urgent", with two spaces, one for each character.
  std::string mailSubject = "Re: ";
  for (char c : subject) mailSubject += (c == '\r' || c == '\n') ? ' ' : c;
  try {
    // The writer's own message is quoted in full below the reply, after a line of dashes, so the
    // mail can be understood by itself.
    sender->Send(email, mailSubject,
                 mailer::greeting("Hi", name) + "\n\n" + reply + "\n\n---\nYour message:\n" + message + "\n");
  } catch (const std::exception& e) {
    logging::Error("OverlordSupportPubReply: send", {{"err", e.what()}, {"msg_id", *id}});
    // The mailer's own words are shown to the operator here, unlike database errors, which are
    // only logged. The row is untouched, so the message still counts as unanswered and can be
    // replied to again.
    res.Error(std::string("The reply was not sent: ") + e.what(), 502);
    return;
  }
  const auto now = h.clock().Now();
  // The address the reply went to is kept in the audit details, because the target id alone names
  // only the message.
  const Audit kAudit{req, "reply_public_message", "public_contact_message", *id, {{"email", email}}};
  // Replying also marks the message as read, but COALESCE keeps an earlier read_at. A second reply
  // replaces replied_at and reply_body, so the row holds the latest reply only.
  if (!adminExec(h, res, "OverlordSupportPubReply",
                 "UPDATE public_contact_messages SET replied_at = $2, reply_body = $3, read_at = COALESCE(read_at, $2) "
                 "WHERE id = $1::uuid",
                 {*id, now, reply}, nullptr, &kAudit))
    return;
  res.status = 200;
  res.Write("sent");
}

// ---- bug reports ----

void OverlordBugReports(Handler& h, http::Request& req, http::Response& res) {
  // Only the exact value "archived" switches the list; a missing or different value shows the open
  // reports.
  const bool archived = req.Query("show") == "archived";
  std::vector<html::BugReportRow> list;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The text added to the statement is one of two fixed words chosen by the flag, so nothing
      // from the request becomes part of the SQL. The screenshot itself is not fetched, only
      // whether there is one, which keeps its data out of a list of up to 200 rows.
      auto rows =
          q.Query(std::string("SELECT b.id::text, b.url, b.description, COALESCE(o.email, ''), "
                              "b.screenshot_data IS NOT NULL, b.created_at, b.read_at IS NOT NULL, "
                              "b.archived_at IS NOT NULL FROM bug_reports b LEFT JOIN owners o ON o.id = b.owner_id "
                              "WHERE b.archived_at IS ") +
                  (archived ? "NOT NULL" : "NULL") + " ORDER BY b.created_at DESC LIMIT 200");
      while (rows.Next()) {
        html::BugReportRow r;
        rows.Scan(r.ID, r.URL, r.Description, r.OwnerEmail, r.HasScreenshot, r.CreatedAt, r.Read, r.Archived);
        list.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordBugReports: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Bug Reports");
  render(res, req, [&](html::Html& p) { html::OverlordBugReportsPage(p, req.ctx, shell, list, archived); });
}

void OverlordBugReportRead(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "read_bug_report", "bug_report", *id};
  // read_at and is_read are set in the same statement and have to stay in step. Only the first
  // reading changes them.
  if (adminExec(h, res, "OverlordBugReportRead",
                "UPDATE bug_reports SET read_at = $2, is_read = true WHERE id = $1::uuid AND read_at IS NULL",
                {*id, h.clock().Now()}, nullptr, &kAudit))
    res.Redirect("/overlord/bug-reports", 303);
}

// Archiving also marks a report as read, keeping an earlier reading time if there is one. A report
// already archived is left alone by the WHERE, so its first archived_at stays and no second audit
// entry appears.
void OverlordBugReportArchive(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "archive_bug_report", "bug_report", *id};
  if (adminExec(h, res, "OverlordBugReportArchive",
                "UPDATE bug_reports SET archived_at = COALESCE(archived_at, $2), archived = true, "
                "read_at = COALESCE(read_at, $2), is_read = true WHERE id = $1::uuid AND archived_at IS NULL",
                {*id, h.clock().Now()}, nullptr, &kAudit))
    res.Redirect("/overlord/bug-reports", 303);
}

void OverlordBugReportDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const Audit kAudit{req, "delete_bug_report", "bug_report", *id};
  // The 303 makes the browser fetch the list with a GET, so reloading the page afterwards does not
  // repeat the delete. The read and archive handlers answer the same way.
  if (adminExec(h, res, "OverlordBugReportDelete", "DELETE FROM bug_reports WHERE id = $1::uuid", {*id}, nullptr,
                &kAudit))
    res.Redirect("/overlord/bug-reports", 303);
}

void OverlordBugReportScreenshot(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  // Optional because the column can be NULL. A report without a screenshot, an empty one and an
  // unknown id all end in the same 404 below.
  std::optional<std::string> shot;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT screenshot_data FROM bug_reports WHERE id = $1::uuid", {*id}).TryScan(shot);
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordBugReportScreenshot: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (!shot || shot->empty()) {
    res.Error("404 page not found", 404);
    return;
  }
  render(res, req, [&](html::Html& p) { html::OverlordBugScreenshotPage(p, *shot); });
}

// ---- exit surveys ----

void OverlordSHSurveys(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::SurveyRow> list;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // The optional text answers turn from NULL into empty strings. The address is the survey's
      // own column and not a join on owners, so a row does not depend on an account still
      // existing. The newest 500 are shown.
      auto rows = q.Query(
          "SELECT submitted_at, email, COALESCE(q1_reason, ''), COALESCE(q2_one_thing, ''), q3_nps, "
          "COALESCE(q3_reason, ''), COALESCE(q4_free, '') FROM sh_exit_surveys "
          "ORDER BY submitted_at DESC LIMIT 500");
      while (rows.Next()) {
        html::SurveyRow r;
        rows.Scan(r.SubmittedAt, r.Email, r.Q1Reason, r.Q2OneThing, r.Q3NPS, r.Q3Reason, r.Q4Free);
        list.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordSHSurveys: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Exit Surveys");
  render(res, req, [&](html::Html& p) { html::OverlordSurveysPage(p, req.ctx, shell, list); });
}

// ---- help videos ----

std::string helpVideoIDOf(std::string_view field) {
  std::string s = operationsTrimSpace(field);
  // The id follows one of these markers in a YouTube link, up to the next separator.
  for (std::string_view marker : {"watch?v=", "&v=", "?v=", "youtu.be/", "/embed/", "/shorts/", "/live/"}) {
    // Markers are tried in list order, not in the order they occur in the link. "&v=" covers links
    // where v is not the first parameter, such as "watch?app=desktop&v=abc123".
    size_t at = s.find(marker);
    if (at == std::string::npos) continue;
    std::string rest = s.substr(at + marker.size());
    // Without a separator this is npos, and substr then takes everything to the end.
    size_t end = rest.find_first_of("?&#/");
    return rest.substr(0, end);
  }
  // No marker was found, so the trimmed text itself is taken as the id.
  return s;
}

void OverlordHelpVideos(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::HelpVideoListRow> rows;
  // The rows come from html::AllHelpVideos and no query runs here, so this page has no database
  // error to handle.
  for (auto& r : html::AllHelpVideos()) rows.push_back({r.PageKey, r.Entry.ID, r.Entry.Title});
  auto shell = operationsShellFor(h, req, "Help Videos");
  render(res, req, [&](html::Html& p) { html::OverlordHelpVideosPage(p, req.ctx, shell, rows); });
}

void OverlordHelpVideoUpdate(Handler& h, http::Request& req, http::Response& res) {
  // The page key comes from the route and names the row; it is the conflict target of the upsert
  // below.
  const std::string key = req.Param("key");
  if (key.empty()) {
    res.Error("missing key", 400);
    return;
  }
  const std::string id = helpVideoIDOf(req.FormValue("youtube_id"));
  const std::string label = operationsTrimSpace(req.FormValue("label"));
  // Typing mistakes go back to the page as a flashErr message, while a missing key or a database
  // failure is answered with an error status.
  if (input::Check typed; !typed.Text({"label", "Label", input::kShortChars}, label).ok()) {
    res.Redirect("/overlord/help-videos?flashErr=" + http::QueryEscape(typed.refusal()->message), 303);
    return;
  }
  if (!html::validHelpVideoID(id)) {
    // QueryEscape is needed because the message repeats what was typed, and an "&" or "#" in it
    // would otherwise cut the parameter short.
    res.Redirect("/overlord/help-videos?flashErr=" + http::QueryEscape("Not a YouTube video id or link: " + id), 303);
    return;
  }
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The first edit for a page inserts its row and later ones overwrite it, so page_key needs a
      // unique constraint for ON CONFLICT to work.
      q.Exec(
          "INSERT INTO help_videos (page_key, label, youtube_id, updated_at) VALUES ($1, $2, $3, $4) "
          "ON CONFLICT (page_key) DO UPDATE SET label = excluded.label, youtube_id = excluded.youtube_id, "
          "updated_at = excluded.updated_at",
          {key, label, id, h.clock().Now()});
      // The target id stays empty because the row is known by its page key, which goes into the
      // details. The entry is written inside the transaction, so it stands or falls with the
      // change.
      auditLogTx(q, h, req, "update_help_video", "help_video", "",
                 {{"page_key", key}, {"youtube_id", id}, {"label", label}});
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordHelpVideoUpdate: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  // Comes after the transaction on purpose: if the write throws, the function has already returned
  // and the table in memory still has the old video.
  html::SetHelpVideo(key, id, label);
  res.Redirect("/overlord/help-videos?flash=" + http::QueryEscape("Help video for " + key + " updated"), 303);
}

// ---- feature board ----

void OverlordFeedbackList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::FeedbackAdminRow> list;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // There is no filter on visible, so hidden requests are listed too and can be made visible
      // again from this page.
      auto rows = q.Query(
          "SELECT f.id::text, f.title, f.description, f.status, COALESCE(f.admin_response, ''), "
          "COALESCE(f.moderation_note, ''), COALESCE(o.email, ''), f.vote_count, f.visible, f.created_at "
          "FROM feature_requests f LEFT JOIN owners o ON o.id = f.owner_id "
          "ORDER BY f.created_at DESC LIMIT 200");
      while (rows.Next()) {
        html::FeedbackAdminRow r;
        rows.Scan(r.ID, r.Title, r.Description, r.Status, r.AdminResponse, r.ModerationNote, r.AuthorEmail, r.Votes,
                  r.Visible, r.CreatedAt);
        list.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordFeedbackList: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Feature Board");
  render(res, req, [&](html::Html& p) { html::OverlordFeedbackPage(p, req.ctx, shell, list); });
}

void OverlordFeedbackUpdate(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req, res);
  if (!id) return;
  const std::string status = req.FormValue("status");
  // The status must match one of these words exactly, letter case included: "Planned" is refused
  // with a 400 before anything else is read.
  static constexpr std::string_view kStatuses[] = {"open", "planned", "in_progress", "shipped", "declined"};
  if (std::find(std::begin(kStatuses), std::end(kStatuses), status) == std::end(kStatuses)) {
    res.Error("invalid status", 400);
    return;
  }
  const std::string response = operationsTrimSpace(req.FormValue("admin_response"));
  const std::string visibleField = req.FormValue("visible");
  // Browsers leave an unticked checkbox out of the form altogether, so a missing field means
  // hidden.
  const bool visible = visibleField == "on" || visibleField == "true";
  const std::string title = operationsTrimSpace(req.FormValue("title"));
  const std::string description = operationsTrimSpace(req.FormValue("description"));
  input::Check typed;
  // The three checks are chained on one Check, and a refusal stops the update before any of the
  // fields is stored.
  typed.Text({"admin_response", "Response", input::kNotesChars}, response)
      .Text({"title", "Title", input::kShortChars}, title)
      .Text({"description", "Description", input::kNotesChars}, description);
  if (typed.refusal()) {
    res.Error(typed.refusal()->message, 422);
    return;
  }
  std::int64_t changed = 0;
  const Audit kAudit{req, "update_feature_request", "feature_request", *id, {{"status", status}}};
  // An empty title or description keeps the stored one, so neither can be blanked here: a title of
  // two spaces is trimmed to "" and the CASE leaves the old title. The response has no such guard,
  // and sending it empty clears it.
  if (!adminExec(h, res, "OverlordFeedbackUpdate",
                 "UPDATE feature_requests SET status = $2, admin_response = $3, visible = $4, updated_at = $5, "
                 "title = CASE WHEN $6 = '' THEN title ELSE $6 END, "
                 "description = CASE WHEN $7 = '' THEN description ELSE $7 END WHERE id = $1::uuid",
                 {*id, status, response, visible, h.clock().Now(), title, description}, &changed, &kAudit))
    return;
  // Since the UPDATE has no condition besides the id, zero changed rows means that the request
  // does not exist. No audit entry was written in that case.
  if (changed == 0) {
    res.Error("404 page not found", 404);
    return;
  }
  res.Redirect("/overlord/feedback?flash=Request+updated", 303);
}

// ---- figures ----

void OverlordAnalytics(Handler& h, http::Request& req, http::Response& res) {
  // The two empty lists are the cards and tables, filled in only after the queries have succeeded.
  html::FigurePage p{"Analytics", "Page views of the last 30 days (people, not bots)", {}, {}, false};
  const auto now = h.clock().Now();
  // The windows are counted back in hours from now, 24 and 720, not from midnight, so the figures
  // move on with each reload.
  const auto from30 = now - std::chrono::hours(24 * 30), from1 = now - std::chrono::hours(24);
  std::int64_t day = 0, month = 0, visitors = 0, bots = 0;
  std::vector<html::AnalyticsRow> pages, refs, browsers, devices;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM page_views WHERE created_at >= $1 AND NOT is_bot", {from1}).Scan(day);
      // Visitors are distinct addresses, not people: two readers behind one address count once,
      // and one reader with two addresses counts twice.
      q.QueryRow("SELECT COUNT(*), COUNT(DISTINCT ip_addr) FROM page_views WHERE created_at >= $1 AND NOT is_bot",
                 {from30})
          .Scan(month, visitors);
      q.QueryRow("SELECT COUNT(*) FROM page_views WHERE created_at >= $1 AND is_bot", {from30}).Scan(bots);
      // A column name cannot be a bound parameter, so it is joined into the SQL. It must stay a
      // literal from this function, as in the four calls below, and never come from a request.
      auto top = [&](const char* column) {
        return labelCounts(q,
                           std::string("SELECT ") + column +
                               ", COUNT(*) AS n FROM page_views WHERE created_at >= $1 AND "
                               "NOT is_bot GROUP BY " +
                               column + " ORDER BY n DESC, " + column + " LIMIT 20",
                           {from30});
      };
      // Each call is a query of its own with at most 20 rows. Equal counts are sorted by the
      // label, so two paths with 12 views each keep their order between reloads.
      pages = top("path");
      refs = top("referer");
      browsers = top("browser");
      devices = top("device");
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordAnalytics: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  p.cards = {{"Views (24h)", html::fmtInt(day)},
             {"Views (30d)", html::fmtInt(month)},
             {"Visitors (30d)", html::fmtInt(visitors)},
             {"Bot hits (30d)", html::fmtInt(bots)}};
  p.tables = {{"Top pages", pages}, {"Referrers", refs}, {"Browsers", browsers}, {"Devices", devices}};
  auto shell = operationsShellFor(h, req, "Analytics");
  render(res, req, [&](html::Html& o) { html::OverlordFiguresPage(o, req.ctx, shell, p); });
}

void OverlordUsage(Handler& h, http::Request& req, http::Response& res) {
  html::FigurePage p{"Usage", "In-app page use of the last 30 days", {}, {}, true};
  const auto from30 = h.clock().Now() - std::chrono::hours(24 * 30);
  std::int64_t events = 0, owners = 0, sessions = 0;
  std::vector<html::AnalyticsRow> paths;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      // COUNT(DISTINCT ...) skips NULLs, so an event without an owner_id adds to the events but
      // not to the active accounts.
      q.QueryRow(
           "SELECT COUNT(*), COUNT(DISTINCT owner_id), COUNT(DISTINCT session_id) FROM app_events WHERE created_at >= $1",
           {from30})
          .Scan(events, owners, sessions);
      paths = labelCounts(q,
                          "SELECT path, COUNT(*) AS n FROM app_events WHERE created_at >= $1 GROUP BY path "
                          "ORDER BY n DESC, path LIMIT 30",
                          {from30});
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordUsage: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  // The casts keep the fraction: 7 events from 2 accounts give 3.5, not 3. With no accounts the
  // card shows 0 and nothing is divided by zero.
  p.cards = {{"Events", html::fmtInt(events)},
             {"Active accounts", html::fmtInt(owners)},
             {"Sessions", html::fmtInt(sessions)},
             {"Events per account",
              html::fmtFloat(owners > 0 ? static_cast<double>(events) / static_cast<double>(owners) : 0)}};
  p.tables = {{"Most used pages", paths}};
  auto shell = operationsShellFor(h, req, "Usage");
  render(res, req, [&](html::Html& o) { html::OverlordFiguresPage(o, req.ctx, shell, p); });
}

void OverlordMetrics(Handler& h, http::Request& req, http::Response& res) {
  html::FigurePage p{"Metrics", "Requests of this server process since it started, by route", {}, {}, false};
  std::vector<html::AnalyticsRow> rows;
  // One read of the counts serves the total, the routes and the table; only the 50 shown are copied.
  auto summary = metrics::Default().Summarize(50);
  rows.reserve(summary.Top.size());
  // The route names are moved out, so summary.Top must not be read after this loop. The total and
  // the number of routes are separate fields and are still used below.
  for (auto& hit : summary.Top) rows.push_back({std::move(hit.Route), hit.Count});
  p.cards = {{"Requests", html::fmtInt(summary.Total)},
             {"Routes used", html::fmtInt(static_cast<std::int64_t>(summary.Routes))}};
  // The dependencies this node's health checks find degraded (object storage, read replica, ...).
  std::string degraded;
  // Joins the names with commas, such as "a, b". Without a Monitor the text stays empty, and the
  // card reads "None" just as when nothing is degraded.
  if (h.Monitor)
    for (const auto& d : h.Monitor->Degraded()) degraded += (degraded.empty() ? "" : ", ") + d;
  p.cards.push_back({"Degraded dependencies", degraded.empty() ? "None" : degraded});
  p.tables = {{"Busiest routes", rows}};
  auto shell = operationsShellFor(h, req, "Metrics");
  render(res, req, [&](html::Html& o) { html::OverlordFiguresPage(o, req.ctx, shell, p); });
}

void OverlordEmailBounces(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::BounceRow> list;
  // Covers the last 168 hours; older bounces are not shown even when the list is short.
  const auto from = h.clock().Now() - std::chrono::hours(24 * 7);
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT created_at, recipient, notification_type, COALESCE(bounce_type, ''), "
          "COALESCE(diagnostic, '') FROM email_bounces WHERE created_at > $1 "
          "ORDER BY created_at DESC LIMIT 200",
          {from});
      while (rows.Next()) {
        html::BounceRow r;
        // The names differ between table and page: notification_type goes into Type and
        // bounce_type into Subtype.
        rows.Scan(r.CreatedAt, r.Recipient, r.Type, r.Subtype, r.Diagnostic);
        list.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordEmailBounces: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Email Bounces");
  render(res, req, [&](html::Html& p) { html::OverlordBouncesPage(p, req.ctx, shell, list); });
}

// ---- sent mail ----

void OverlordSentEmails(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::SentMailRow> list;
  try {
    h.DB->WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT s.sent_at, COALESCE(o.email, ''), s.message_key, s.to_email, COALESCE(s.cc_email, ''), "
          "s.subject, COALESCE(s.body_preview, '') FROM sent_emails s LEFT JOIN owners o ON o.id = s.owner_id "
          "ORDER BY s.sent_at DESC LIMIT $1",
          {html::kSentMailsShown});
      while (rows.Next()) {
        html::SentMailRow r;
        // Both are read into locals because the page gets only a shortened form. The key is cut at
        // its first colon: "rent_due:42" becomes "rent_due", and a key without a colon is kept
        // whole, since find then returns npos.
        std::string key, preview;
        rows.Scan(r.SentAt, r.Account, key, r.To, r.CC, r.Subject, preview);
        // The kind of mail only: the rest of a key can name the row a link of the mail opens.
        r.Kind = key.substr(0, key.find(':'));
        r.Preview = html::sentMailPreview(preview);
        list.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordSentEmails: db error", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  auto shell = operationsShellFor(h, req, "Sent Emails");
  render(res, req, [&](html::Html& p) { html::OverlordSentEmailsPage(p, req.ctx, shell, list); });
}

// ---- clean test users ----

void OverlordCleanTestUsers(Handler& h, http::Request& req, http::Response& res) {
  // The ids are collected first and purged afterwards, outside the listing transaction. Each
  // account is removed by its own call, so a failure partway does not bring back those already
  // gone.
  std::vector<std::string> ids;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      auto rows = q.Query("SELECT id::text, email FROM owners WHERE email LIKE 'test-%@example.com' ORDER BY email");
      while (rows.Next()) {
        // The length test below belongs to the pattern: "test-" has 5 characters and
        // "@example.com" has 12, so more than 17 means at least one character in between. LIKE
        // alone would also accept "test-@example.com", because % matches nothing as well.
        std::string id, email;
        rows.Scan(id, email);
        // LIKE ignores letter case on SQLite; the pattern is taken exactly on both databases.
        if (email.starts_with("test-") && email.ends_with("@example.com") && email.size() > 17) ids.push_back(id);
      }
    });
  } catch (const std::exception& e) {
    logging::Error("OverlordCleanTestUsers: list failed", {{"err", e.what()}});
    // Nothing has been removed at this point, so no audit entry is written.
    res.Redirect("/overlord/?flashErr=" +
                     http::QueryEscape(std::string("Clean-up failed: the accounts could not be listed")),
                 303);
    return;
  }
  int removed = 0;
  std::string removedIDs;
  // One entry for the clean-up, naming every account it removed, whether or not it went through.
  auto record = [&] {
    // Captures by reference, so it reports the count and ids as they stand when it is called. It
    // runs once per clean-up, either at the failure or at the end, and a run that found no
    // accounts is recorded with 0.
    auditLog(h, req, req.ctx.adminID, "clean_test_users", "", "",
             {{"removed", std::to_string(removed)}, {"owner_ids", removedIDs}});
  };
  for (const std::string& id : ids) {
    try {
      // Only a true result counts; an account for which purgeAccount returns false appears in
      // neither the number nor the list of ids.
      if (purgeAccount(h, id, h.clock().Now(), PurgeOptions{.requireMark = false, .extract = false})) {
        ++removed;
        removedIDs += (removedIDs.empty() ? "" : ",") + id;
      }
    } catch (const std::exception& e) {
      logging::Error("OverlordCleanTestUsers: purge failed", {{"owner_id", id}, {"err", e.what()}});
      // The loop stops at the first failure, and the entry has to be written before returning, or
      // the accounts removed so far would go unrecorded.
      record();
      res.Redirect("/overlord/?flashErr=" +
                       http::QueryEscape("Clean-up failed after " + std::to_string(removed) + " account" +
                                         html::overlordPluralS(removed) + "; the server log has the cause"),
                   303);
      return;
    }
  }
  logging::Info("OverlordCleanTestUsers: removed", {{"count", removed}});
  record();
  res.Redirect("/overlord/?flash=" + http::QueryEscape("Deleted " + std::to_string(removed) + " test account" +
                                                       html::overlordPluralS(removed)),
               303);
}

}  // namespace handler
