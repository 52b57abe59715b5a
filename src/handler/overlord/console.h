// The operator console (cloud edition): sign-in with the second-factor step, the first operator,
// the shell's operator details, the audit trail, the navigation badges, the operator team, the
// operator's own second factor, the dashboard and the operations pages (support inbox, bug
// reports, exit surveys, help videos, feature board, analytics, usage, metrics, e-mail bounces,
// clean-up of test accounts).
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"
#include "templates/overlord/pages.h"

namespace store {
class Store;
class Querier;
}  // namespace store

namespace handler {

// ---- sign-in ----
void OverlordLoginPage(Handler& h, http::Request& req, http::Response& res);
void OverlordLogin(Handler& h, http::Request& req, http::Response& res);
void OverlordLoginTOTPPage(Handler& h, http::Request& req, http::Response& res);
void OverlordLoginTOTP(Handler& h, http::Request& req, http::Response& res);
// Enrolment of the second factor for an operator who has none, after the password: the page shows
// a new key (QR code and text); the post confirms a code of it and completes the sign-in.
void OverlordLoginEnrolPage(Handler& h, http::Request& req, http::Response& res);
void OverlordLoginEnrol(Handler& h, http::Request& req, http::Response& res);
void OverlordLogout(Handler& h, http::Request& req, http::Response& res);

// Wrong codes a pending code step takes; the next post goes back to the password step.
inline constexpr int kMaxOperatorCodeTries = 5;
inline constexpr std::string_view kOperatorTOTPIssuer = "TallowBrook Overlord";
// How long the set-up page shows again the second-factor key it made, while no code of it is
// confirmed; a load after that makes a new one.
inline constexpr std::chrono::minutes kPendingOperatorKeyLife{15};

// Creates the first operator (a super-admin named by its e-mail, no second factor yet: it enrols one
// at its first sign-in) when admin_users is empty; does nothing otherwise. Throws with
// "count admin_users: ", "seed password: " (the password breaks the account password rule),
// "hash password: " or "insert first admin: " and the cause.
void EnsureFirstAdmin(store::Store& db, std::string_view email, std::string_view password);

// ---- shell and audit ----
struct AdminInfo {
  std::string name;
  bool isSuperAdmin = false;
};
// The signed-in operator's name (empty when it cannot be read) and flag, for the shell.
AdminInfo overlordAdminInfo(Handler& h, const http::Request& req);
// The page shell of a console page: its title, the operator's name and flag, the flash texts.
html::OverlordShell consoleShellFor(Handler& h, const http::Request& req, std::string title);
// 303 to path with one flash text (param "flash" or "flashErr").
void consoleRedirectFlash(http::Response& res, std::string_view path, std::string_view param, std::string_view text);

// A list page's cursor: the time and id of the last row shown ("<microseconds>_<id>", "n_<id>"
// when the row has no time); the id a UUID, lower-cased when read.
struct ConsoleCursor {
  std::optional<runtime::TimePoint> at;
  std::string id;
};
std::string consoleCursorText(const std::optional<runtime::TimePoint>& at, const std::string& id);
std::optional<ConsoleCursor> parseConsoleCursor(std::string_view s);

using AuditDetails = std::vector<std::pair<std::string, std::string>>;
// Records one operator change on the background pool: the client address the chain decided, the
// details as a JSON object (null when none). A failed insert is logged at Error; the change stands.
void auditLog(Handler& h, const http::Request& req, std::string adminID, std::string action, std::string targetType,
              std::string targetID, AuditDetails details = {});

// The same entry written by the operator of the request inside the caller's transaction, so that
// the change and its record commit together (or neither does). Throws what the insert throws.
void auditLogTx(store::Querier& q, Handler& h, const http::Request& req, const std::string& action,
                const std::string& targetType, const std::string& targetID, const AuditDetails& details = {});

void OverlordNavBadges(Handler& h, http::Request& req, http::Response& res);
void OverlordAuditLog(Handler& h, http::Request& req, http::Response& res);

// ---- operator team and own second factor ----
void OverlordAdminsList(Handler& h, http::Request& req, http::Response& res);
void OverlordAdminCreate(Handler& h, http::Request& req, http::Response& res);
void OverlordAdminDelete(Handler& h, http::Request& req, http::Response& res);
void OverlordTOTPSetup(Handler& h, http::Request& req, http::Response& res);
void OverlordTOTPConfirm(Handler& h, http::Request& req, http::Response& res);
void OverlordTOTPDisable(Handler& h, http::Request& req, http::Response& res);

// ---- dashboard ----

// The dashboard's windows, reckoned in New Zealand time from now: the starts of today, of this
// week (Monday) and of this month, today's date, the dates 30 days back, and the instant 56 days back.
struct DashboardWindows {
  runtime::TimePoint todayStart, weekStart, monthStart, signupsFrom;
  std::string today, days30Ago;
};
DashboardWindows dashboardWindows(runtime::TimePoint now);

// The Monday starting the New Zealand week of an instant, and its "DD Mon" label.
runtime::TimePoint weekStartNZ(runtime::TimePoint t);
std::string weekLabel(runtime::TimePoint t);

using html::OverlordStats;

// Every figure of the dashboard, read when called: independent groups of figures side by side, each
// group one operator-scope transaction with each statement under its own savepoint, so a figure
// whose statement fails stays 0 and the others stand.
OverlordStats overlordStats(store::Store& db, runtime::TimePoint now);

void OverlordDashboard(Handler& h, http::Request& req, http::Response& res);

// ---- operations ----
void OverlordSupportList(Handler& h, http::Request& req, http::Response& res);
void OverlordSupportMarkRead(Handler& h, http::Request& req, http::Response& res);
void OverlordSupportDelete(Handler& h, http::Request& req, http::Response& res);
void OverlordSupportPubMarkRead(Handler& h, http::Request& req, http::Response& res);
void OverlordSupportPubDelete(Handler& h, http::Request& req, http::Response& res);
void OverlordSupportPubReply(Handler& h, http::Request& req, http::Response& res);
void OverlordBugReports(Handler& h, http::Request& req, http::Response& res);
void OverlordBugReportRead(Handler& h, http::Request& req, http::Response& res);
void OverlordBugReportArchive(Handler& h, http::Request& req, http::Response& res);
void OverlordBugReportDelete(Handler& h, http::Request& req, http::Response& res);
void OverlordBugReportScreenshot(Handler& h, http::Request& req, http::Response& res);
void OverlordSHSurveys(Handler& h, http::Request& req, http::Response& res);
void OverlordHelpVideos(Handler& h, http::Request& req, http::Response& res);
void OverlordHelpVideoUpdate(Handler& h, http::Request& req, http::Response& res);
void OverlordFeedbackList(Handler& h, http::Request& req, http::Response& res);
void OverlordFeedbackUpdate(Handler& h, http::Request& req, http::Response& res);
void OverlordAnalytics(Handler& h, http::Request& req, http::Response& res);
void OverlordUsage(Handler& h, http::Request& req, http::Response& res);
void OverlordMetrics(Handler& h, http::Request& req, http::Response& res);
void OverlordEmailBounces(Handler& h, http::Request& req, http::Response& res);
// GET /overlord/emails: the newest sent mail, with what a preview could open taken out.
void OverlordSentEmails(Handler& h, http::Request& req, http::Response& res);
// GET /overlord/scheduler: each scheduled job's latest claimed run and the newest claims.
void OverlordSchedulerLeases(Handler& h, http::Request& req, http::Response& res);
// POST /overlord/run-reminders: claims today's arrears run and this month's rent-increase run as
// the scheduler does and starts each claimed job on a background task; a run already claimed is
// not made again. Back to the dashboard (HX-Redirect for htmx) with what was started.
void OverlordRunReminders(Handler& h, http::Request& req, http::Response& res);
// GET /overlord/blog-stats?period=7d|30d|all (30d by default).
void OverlordBlogStats(Handler& h, http::Request& req, http::Response& res);
// The start of a blog-stats period: New Zealand midnight (period - 1) days before today, the
// epoch for "all".
runtime::TimePoint blogStatsPeriodStart(std::string_view period, runtime::TimePoint now);
void OverlordCleanTestUsers(Handler& h, http::Request& req, http::Response& res);
// GET /overlord/logos: every public manager profile with a logo, newest upload first, a page at
// a time (?after=); GET /overlord/logos/{id}: that profile's logo from the document store.
void OverlordLogos(Handler& h, http::Request& req, http::Response& res);
void OverlordLogoImage(Handler& h, http::Request& req, http::Response& res);

// ---- the test environment's tools ----
// POST /testing/reset-seed-account (APP_ENV=test only): the operator OVERLORD_SEED_EMAIL names
// back as it was made: the password OVERLORD_SEED_PASSWORD, no second factor (the next sign-in
// enrols one), no lock, every console session and count of wrong passwords ended; made as
// EnsureFirstAdmin makes it when missing. 204; 409 when the settings are not both set or the
// password breaks the account password rule.
void TestingResetSeedAccount(Handler& h, http::Request& req, http::Response& res);
// POST /overlord/refresh-test-db: outside APP_ENV=test 403 "only available in test environment".
// Restores the newest file of TEST_DB_DUMP_DIR over the database (PostgreSQL: a custom-format
// dump by pg_restore in one transaction; SQLite: a SQLite backup file), applies the migrations it
// lacks, then EnsureFirstAdmin with the seed settings when both are set (a failure only logged);
// 303 /overlord/ with flash, or flashErr when the folder is unset, empty or unreadable or the
// restore failed (the database then stays as it was).
void OverlordRefreshTestDB(Handler& h, http::Request& req, http::Response& res);

// ---- the shared demo account ----
// The demo account's sign-in address: the DEMO_EMAIL setting, trimmed and lower-cased ("" when unset).
std::string demoEmailSetting();
// A step of the demo seed that failed: its name ("wipe", "owner", "properties", ...) and the cause.
struct SeedDemoError : std::runtime_error {
  std::string step, cause;
  SeedDemoError(std::string step, std::string cause)
      : std::runtime_error("seed demo: " + step + ": " + cause), step(std::move(step)), cause(std::move(cause)) {}
};
// Removes the demo account (kDemoOwnerID) with all its rows through the account purge, then makes
// it again, signing in as `email` with no password, with its sample New Zealand data written by
// the features' own create functions in one transaction: three properties in two cities, four
// tenants, three live tenancies with their rent, 26 weeks of matched rent payments (one tenancy
// three weeks behind), expenses, two tradespeople, two maintenance jobs and reminders. Dates are
// reckoned back from New Zealand's today. Throws SeedDemoError; a failure after the wipe leaves
// no demo account.
void SeedDemo(Handler& h, const std::string& email);
// POST /overlord/seed-demo: 303 /overlord/ with flash, or flashErr naming the failed step.
void OverlordSeedDemo(Handler& h, http::Request& req, http::Response& res);

// ---- customer and applicant accounts ----
void OverlordOwnersList(Handler& h, http::Request& req, http::Response& res);
void OverlordCreateOwner(Handler& h, http::Request& req, http::Response& res);
void OverlordOwnerDetail(Handler& h, http::Request& req, http::Response& res);
void OverlordOwnerDisableTOTP(Handler& h, http::Request& req, http::Response& res);
void OverlordImpersonate(Handler& h, http::Request& req, http::Response& res);
void OverlordOwnerReactivate(Handler& h, http::Request& req, http::Response& res);
void OverlordOwnerUnlock(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantsList(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantCreate(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantDetail(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantSetPassword(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantVerifyEmail(Handler& h, http::Request& req, http::Response& res);
void OverlordApplicantImpersonate(Handler& h, http::Request& req, http::Response& res);

// Accounts a list page shows.
inline constexpr int kConsoleListPage = 100;
// A search text as a LIKE pattern whose escape character is the backslash: lower-cased, with "%",
// "_" and the backslash escaped, wrapped in "%".
std::string containsPattern(std::string_view text);

// The bare video id of a help-video field: the id itself, or the one a YouTube link carries
// (watch?v=, youtu.be/, embed/, shorts/); the trimmed text unchanged when no link form matches.
std::string helpVideoIDOf(std::string_view field);

}  // namespace handler
