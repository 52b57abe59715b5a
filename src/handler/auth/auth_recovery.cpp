// Two-factor recovery by questions about the account's own data: the e-mailed link, the question
// page and the judged answers, each link good for a limited number of answer sets.
#include <ctime>

#include "auth/cookies.h"
#include "auth/recovery.h"
#include "auth/sessions.h"
#include "auth/token.h"
#include "handler/auth/auth.h"
#include "handler/helpers.h"
#include "i18n/i18n.h"
#include "mailer/wording.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/auth/totp_recovery.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// Formats a time for the mail bodies. gmtime_r breaks it down in UTC, which is what makes the
// literal Z at the end correct; the epoch itself comes out as 1970-01-01T00:00:00Z, with fractions
// of a second dropped.
std::string rfc3339(runtime::TimePoint t) {
  std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n\v\f");
  // Text made only of whitespace has no first character to keep. Returning empty here lets callers
  // reject it with their plain empty check, and keeps substr from being called with npos, which
  // would throw.
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n\v\f");
  // For " ab " the kept range is b = 1 to e = 2, so the length is 2 - 1 + 1 = 2.
  return s.substr(b, e - b + 1);
}

// "YYYY-MM-DD" seven days before the given date text.
std::string weekBefore(const std::string& ymd) {
  int y = 0, m = 0, d = 0;
  // Text that does not yield three numbers is handed back unchanged.
  if (std::sscanf(ymd.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return ymd;
  using namespace std::chrono;
  sys_days day = year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d);
  // Subtracting on a day count carries across months and leap days: 2024-03-03 becomes 2024-02-25,
  // because that February has 29 days.
  year_month_day w{day - days{7}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(w.year()), unsigned(w.month()), unsigned(w.day()));
  return buf;
}

// The questions about the owner's own data, in order; a question whose data is missing, empty,
// zero or fails to read is left out. Labels are catalogue keys here.
std::vector<auth::RecoveryQuestion> buildRecoveryQuestions(store::Store& db, const std::string& ownerID,
                                                           const runtime::Clock& clock) {
  std::vector<auth::RecoveryQuestion> qs;
  // Each question reads its data inside its own try, so one failing query drops that question and
  // the rest are still asked. An empty answer is the signal for "do not ask".
  auto ask = [&](const char* label, const char* type, auto read) {
    try {
      std::string answer = read();
      if (!answer.empty()) qs.push_back({label, type, answer});
    } catch (const std::exception&) {
    }
  };
  // Runs a one-column query under the owner's own read scope. A missing row and a NULL column both
  // leave v empty, so ask skips the question.
  auto ownerText = [&](const char* sql) {
    std::string v;
    db.WithOwnerRead(ownerID, [&](store::Querier& q) {
      std::optional<std::string> s;
      if (q.QueryRow(sql, {ownerID}).TryScan(s) && s) v = *s;
    });
    return v;
  };
  // Amounts travel as plain digits in cents: 45000 gives "45000", while zero, a negative number or
  // no value gives empty text and therefore no question.
  auto positiveCents = [](std::optional<long long> c) { return c && *c > 0 ? std::to_string(*c) : std::string(); };

  ask("auth.recovery.q_full_name", "name", [&] {
    std::string name;
    db.QueryRowNoRLS("SELECT full_name FROM owners WHERE id = $1", {ownerID}).TryScan(name);
    return name;
  });
  // The rent row with the latest effective_date supplies the answer. The "cents" type is kept with
  // it because matchesAnswer is later given that type along with the typed text.
  ask("auth.recovery.q_rent", "cents", [&] {
    std::optional<long long> cents;
    db.WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow("SELECT weekly_rent_cents FROM rent_schedule WHERE owner_id = $1 ORDER BY effective_date DESC LIMIT 1",
                 {ownerID})
          .TryScan(cents);
    });
    return positiveCents(cents);
  });
  ask("auth.recovery.q_tenant", "name",
      [&] { return ownerText("SELECT full_name FROM tenants WHERE owner_id = $1 ORDER BY created_at DESC LIMIT 1"); });
  ask("auth.recovery.q_address", "address", [&] {
    return ownerText("SELECT address_line1 FROM properties WHERE owner_id = $1 ORDER BY created_at DESC LIMIT 1");
  });
  // Takes the newest 'akahu' transaction dated from seven days before today; with today at
  // 2024-03-10 the range starts at 2024-03-03. abs drops the sign, so money in and money out are
  // asked about alike.
  ask("auth.recovery.q_transaction", "cents", [&] {
    std::optional<long long> cents;
    const std::string since = weekBefore(html::todayStr(clock));
    db.WithOwnerRead(ownerID, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT abs(amount_cents) FROM transactions WHERE owner_id = $1 AND source = 'akahu' "
           "AND txn_date >= $2 ORDER BY txn_date DESC LIMIT 1",
           {ownerID, since})
          .TryScan(cents);
    });
    return positiveCents(cents);
  });
  // The order must survive storage: the position in this list becomes the index of the form field
  // from which UITOTPRecoverySubmit reads the reply.
  return qs;
}

}  // namespace

// Renders the failure page with the given message. It does not end the handler, so every caller
// has to return right after it.
void Auth::recoveryFailed(http::Request& req, http::Response& res, std::string_view msg) {
  render(res, req, [&](html::Html& h) { html::TOTPRecoveryFailedPage(h, req.ctx, msg); });
}

// Issues a recovery link to someone who is partway through signing in. The checks run in order:
// pending cookie, enough failed codes, no link still live, daily limit, working mail. Only then is
// a token made, its hash stored and the token itself mailed.
void Auth::UITOTPRecoveryStart(http::Request& req, http::Response& res) {
  auto cookie = req.Cookie(auth::kPendingCookie);
  std::optional<std::string> owner;
  // The owner comes from the verified pending token, never from a form or query value, so a
  // visitor cannot name another account here.
  if (cookie) owner = auth::VerifyPendingToken(*cookie, cfg().SecretKey, clock());
  if (!owner || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  store::Store& db = *h_.DB;
  const auto now = clock().Now();
  int failedTOTP = 0;
  std::string email, fullName;
  std::optional<runtime::TimePoint> linkExpires;
  try {
    // The CASE yields an expiry only while a token is stored, so an expiry without a token reads
    // as NULL and does not count as a live link.
    db.QueryRowNoRLS(
          "SELECT failed_totp_attempts, email, full_name, CASE WHEN totp_recovery_token IS NOT NULL "
          "THEN totp_recovery_expires_at END FROM owners WHERE id = $1",
          {*owner})
        .Scan(failedTOTP, email, fullName, linkExpires);
  } catch (const std::exception&) {
    // A failed read may have filled some of the variables, so all are reset. Zero failures then
    // falls under the threshold below, and the visitor goes back to the code page without a link.
    failedTOTP = 0;
    email.clear();
    fullName.clear();
    linkExpires.reset();
  }
  // Recovery opens at the third failed code: 2 failures redirect to the code page, 3 go on.
  if (failedTOTP < 3) {
    res.Redirect("/login/2fa", 303);
    return;
  }
  // While a link is live, asking again shows the same page but makes no new token and sends no
  // mail, so the link already in the mailbox keeps working.
  if (linkExpires && *linkExpires > now) {
    render(res, req, [&](html::Html& h) { html::TOTPRecoverySentPage(h, req.ctx, email); });
    return;
  }
  int recent = 0;
  try {
    // Counts the rows that UITOTPRecoverySubmit writes for judged answer sets, successful ones
    // included, over a rolling 24 hours rather than a calendar day.
    db.QueryRowNoRLS("SELECT count(*) FROM totp_recovery_attempts WHERE owner_id = $1 AND created_at > $2",
                     {*owner, now - std::chrono::hours(24)})
        .Scan(recent);
  } catch (const std::exception& e) {
    // The limit cannot be checked: no new link.
    logging::Error("UITOTPRecoveryStart", {{"err", e.what()}});
    recent = auth::kRecoveryAttemptsPerDay;
  }
  if (recent >= auth::kRecoveryAttemptsPerDay) {
    recoveryFailed(req, res,
                   "Too many recovery attempts. Please contact support at " + svc_.supportEmail +
                       " for manual recovery.");
    return;
  }
  if (!svc_.sendMail || email.empty()) {
    // Without mail the link could never arrive; saying it was sent would be false.
    recoveryFailed(req, res,
                   "Account recovery by email is not available. Please contact support at " + svc_.supportEmail +
                       " for manual recovery.");
    return;
  }
  std::string token;
  try {
    token = auth::NewRecoveryToken();
  } catch (const std::exception&) {
    res.Error("server error", 500);
    return;
  }
  try {
    // The database holds only the hash; the later handlers hash the token they receive and look
    // that up. Each owner has one token column, so a new link replaces an expired one, and the
    // zeroed counter gives it a full number of answer sets.
    db.WithAdmin([&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET totp_recovery_token = $2, totp_recovery_expires_at = $3, "
          "totp_recovery_submissions = 0 WHERE id = $1",
          {*owner, auth::HashRecoveryToken(token), now + std::chrono::minutes(auth::kRecoveryLinkMinutes)});
    });
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoveryStart", {{"err", e.what()}});
  }
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  // The token is the last path segment, which UITOTPRecoveryVerify reads as its "token" parameter.
  // The lifetime is written out as 30 minutes in this text, so a change to kRecoveryLinkMinutes
  // needs a change here too.
  std::string body = mailer::greeting("Hi", fullName) +
                     "\n\nSomeone (possibly you) failed multiple two-factor authentication attempts on your "
                     "TallowBrook account and has requested account recovery.\n\nRecovery details:\n  IP address: " +
                     ip + "\n  Time: " + rfc3339(now) + "\n  Failed TOTP attempts: " + std::to_string(failedTOTP) +
                     "\n\nIf this was you, click this link to verify your identity:\nhttps://" + cfg().AppDomain +
                     "/login/2fa/recover/verify/" + token +
                     "\n\nThis link expires in 30 minutes.\n\nIf you did NOT request this, your account is still "
                     "secure. No action is needed - the recovery link cannot be used without answering security "
                     "questions about your account.\n\n - TallowBrook";
  // The sender, address and body are captured by value because the job may run after this handler
  // has returned and its locals are gone.
  background("totp-recovery-mail", [send = svc_.sendMail, email, body = std::move(body)] {
    send(email, "Security alert: Account recovery requested - TallowBrook", body);
  });
  logging::Info("UITOTPRecoveryStart: recovery email sent", {{"owner", *owner}, {"email", email}});
  render(res, req, [&](html::Html& h) { html::TOTPRecoverySentPage(h, req.ctx, email); });
}

// Turns a mailed link into the question page. Opening it uses up neither the token nor an answer
// set. Each opening rebuilds the questions and saves them over the previous ones, so a submit is
// judged against the set saved last.
void Auth::UITOTPRecoveryVerify(http::Request& req, http::Response& res) {
  std::string token = req.Param("token");
  if (token.empty()) token = trimmed(req.Query("token"));
  if (token.empty() || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  store::Store& db = *h_.DB;
  std::string owner;
  bool found = false;
  try {
    // Expiry is tested in the query itself. An unknown token, an expired one and a database error
    // all leave found false and end on the same page.
    found = db.QueryRowNoRLS(
                  "SELECT id::text FROM owners WHERE totp_recovery_token = $1 AND "
                  "totp_recovery_expires_at > $2",
                  {auth::HashRecoveryToken(token), clock().Now()})
                .TryScan(owner);
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoveryVerify", {{"err", e.what()}});
  }
  if (!found) {
    recoveryFailed(req, res, "This recovery link has expired or is invalid. Please start over from the login page.");
    return;
  }
  auto qs = buildRecoveryQuestions(db, owner, clock());
  // One question is too little to prove identity: an account with only a full name on file stops
  // here, before anything is stored.
  if (qs.size() < 2) {
    recoveryFailed(req, res,
                   "Not enough account data to verify your identity. Please contact support at " + svc_.supportEmail +
                       ".");
    return;
  }
  std::vector<std::string> labels;
  // Catalogue keys are replaced by text in the visitor's language before the set is saved. Only
  // these labels go to the page; the answers stay on the server.
  for (auto& q : qs) {
    q.Label = i18n::T(req.ctx.locale, q.Label);
    labels.push_back(q.Label);
  }
  try {
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET totp_recovery_answers = $2 WHERE id = $1", {owner, auth::EncodeQuestions(qs)});
    });
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoveryVerify", {{"err", e.what()}});
  }
  render(res, req, [&](html::Html& h) { html::TOTPRecoveryQuestionsPage(h, req.ctx, token, labels); });
}

// Judges a posted answer set. The order matters: find the link, decode its questions, claim one
// submission, compare, then switch the second factor off, and only after that start a session.
void Auth::UITOTPRecoverySubmit(http::Request& req, http::Response& res) {
  const std::string token = trimmed(req.PostForm().Get("token"));
  if (token.empty() || !h_.DB) {
    res.Redirect("/login", 303);
    return;
  }
  store::Store& db = *h_.DB;
  const auto now = clock().Now();
  const std::string hash = auth::HashRecoveryToken(token);
  std::string owner;
  std::optional<std::string> stored;
  bool found = false;
  try {
    found = db.QueryRowNoRLS(
                  "SELECT id::text, totp_recovery_answers FROM owners WHERE totp_recovery_token = $1 AND "
                  "totp_recovery_expires_at > $2",
                  {hash, now})
                .TryScan(owner, stored);
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoverySubmit", {{"err", e.what()}});
  }
  if (!found) {
    recoveryFailed(req, res, "This recovery link has expired. Please start over.");
    return;
  }
  // A link whose question page was never opened has no stored answers and is refused just like
  // undecodable data. This happens before the claim, so it costs no answer set.
  auto qs = stored ? auth::DecodeQuestions(*stored) : std::nullopt;
  if (!qs) {
    recoveryFailed(req, res, "Recovery data corrupted. Please contact support.");
    return;
  }
  // Claim one of the link's answer sets before judging, so parallel posts cannot exceed them.
  int used = 0;
  bool claimed = false;
  try {
    db.WithAdmin([&](store::Querier& q) {
      // Test and increment are one statement, so the database serialises parallel posts. If the
      // limit were 3, the third post would get used = 3 and a fourth would match no row. The token
      // condition also refuses a link that was used or replaced since the lookup above.
      claimed = q.QueryRow(
                     "UPDATE owners SET totp_recovery_submissions = totp_recovery_submissions + 1 "
                     "WHERE id = $1 AND totp_recovery_token = $2 AND totp_recovery_submissions < $3 "
                     "RETURNING totp_recovery_submissions",
                     {owner, hash, auth::kRecoverySubmissionsPerLink})
                    .TryScan(used);
    });
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoverySubmit", {{"err", e.what()}});
  }
  if (!claimed) {
    recoveryFailed(req, res, "This recovery link has expired. Please start over.");
    return;
  }

  const int n = static_cast<int>(qs->size());
  int correct = 0;
  for (int i = 0; i < n; ++i)
    if (auth::matchesAnswer(trimmed(req.PostForm().Get(auth::qFieldName(i))), (*qs)[i].Answer, (*qs)[i].Type))
      ++correct;
  // The pass mark depends on how many questions were stored for this link, as their number varies
  // with the account's data.
  const int needed = auth::RequiredCorrect(n);
  const std::string ip = req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
  // Writes the row that the daily limit in UITOTPRecoveryStart counts. A failed insert is only
  // logged, so it does not change the outcome for the visitor.
  auto recordAttempt = [&](bool success) {
    try {
      db.ExecNoRLS("INSERT INTO totp_recovery_attempts (owner_id, ip, success, created_at) VALUES ($1, $2, $3, $4)",
                   {owner, ip, success, now});
    } catch (const std::exception& e) {
      logging::Error("UITOTPRecoverySubmit", {{"err", e.what()}});
    }
  };

  if (correct < needed) {
    recordAttempt(false);
    // The last permitted wrong set erases the link at once instead of leaving it to expire;
    // earlier wrong sets leave it usable. Matching the token as well keeps a newer link from being
    // erased.
    if (used >= auth::kRecoverySubmissionsPerLink) {
      try {
        db.WithAdmin([&](store::Querier& q) {
          q.Exec(
              "UPDATE owners SET totp_recovery_token = NULL, totp_recovery_expires_at = NULL, "
              "totp_recovery_answers = NULL WHERE id = $1 AND totp_recovery_token = $2",
              {owner, hash});
        });
      } catch (const std::exception& e) {
        logging::Error("UITOTPRecoverySubmit", {{"err", e.what()}});
      }
    }
    logging::Warn("UITOTPRecoverySubmit: failed", {{"owner", owner}, {"correct", correct}, {"threshold", needed}});
    recoveryFailed(req, res,
                   "Your answers did not match (" + std::to_string(correct) + " of " + std::to_string(n) +
                       " correct, need " + std::to_string(needed) + "). Please contact support at " +
                       svc_.supportEmail + " for manual recovery.");
    return;
  }

  std::int64_t changed = 0;
  try {
    db.WithAdmin([&](store::Querier& q) {
      // Switching TOTP off and erasing the link happen in one statement, so neither can take
      // effect alone. Because the token must still match, only one of two parallel correct posts
      // changes a row. The failure counters and login lock are cleared too, so old failures do not
      // carry over.
      changed = q.Exec(
          "UPDATE owners SET totp_enabled = false, totp_secret = NULL, totp_last_step = NULL, failed_totp_attempts = 0, "
          "failed_login_attempts = 0, failed_login_locked_until = NULL, totp_recovery_token = NULL, "
          "totp_recovery_expires_at = NULL, totp_recovery_answers = NULL, totp_recovery_submissions = 0 "
          "WHERE id = $1 AND totp_recovery_token = $2",
          {owner, hash});
    });
  } catch (const std::exception& e) {
    logging::Error("UITOTPRecoverySubmit", {{"err", e.what()}});
  }
  // changed is still 0 if the update threw or the token no longer matched, so both cases end here.
  if (changed != 1) {
    // The second factor is still on: no session may be issued.
    recoveryFailed(req, res, "This recovery link has expired. Please start over.");
    return;
  }
  recordAttempt(true);
  // The reset already stands at this point, so a missing address or failed lookup costs only the
  // notice, not the recovery.
  if (svc_.sendMail) {
    std::string email;
    try {
      db.QueryRowNoRLS("SELECT email FROM owners WHERE id = $1", {owner}).TryScan(email);
    } catch (const std::exception&) {
    }
    if (!email.empty()) {
      std::string body =
          "Two-factor authentication has been disabled on your TallowBrook account via identity "
          "recovery.\n\nIf you did not do this, please contact us immediately at " +
          svc_.supportEmail + ".\n\nIP address: " + ip + "\nTime: " + rfc3339(now) + "\n\n - TallowBrook";
      background("totp-recovery-notice", [send = svc_.sendMail, email, body = std::move(body)] {
        send(email, "Two-factor authentication disabled - TallowBrook", body);
      });
    }
  }
  logging::Info("UITOTPRecoverySubmit: TOTP disabled via recovery", {{"owner", owner}, {"correct", correct}});
  // Reached only after exactly one row was updated, so the session belongs to the owner whose link
  // was just consumed.
  auth::StartSession(res, req, db, owner, cfg().SecretKey, cfg().AppDomain, clock());
  res.Redirect("/app/settings?flash=flash.totp_reset", 303);
}

}  // namespace handler
