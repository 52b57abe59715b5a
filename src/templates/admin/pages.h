// The operator console's pages, each drawn inside overlordLayout, and the plain records they show.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "runtime/clock.h"
#include "templates/admin/console.h"
#include "templates/html.h"

namespace html {

// ---- dashboard ----
struct WeekCount {
  std::string Week;  // "DD Mon" of the Monday starting the week
  std::int64_t Count = 0;
};
struct RecentOwner {
  std::string ID, Email, FullName;
};
struct OverlordStats {
  std::int64_t TotalOwners = 0, TotalProperties = 0, WaitlistCount = 0;
  std::vector<RecentOwner> RecentOwners;
  std::int64_t CloudLandlords = 0, PMAccounts = 0;
  std::int64_t LoginsToday = 0, LoginsThisWeek = 0, LoginsThisMonth = 0, ActiveThisWeek = 0, ActiveThisMonth = 0;
  std::int64_t TotalTenancies = 0, ActiveTenancies = 0;
  std::int64_t TotalTransactions = 0, MatchedTransactions = 0, UnmatchedTransactions = 0, IgnoredTransactions = 0;
  std::int64_t TotalRentDue30DaysCents = 0, TotalRentReceived30DaysCents = 0;
  std::vector<WeekCount> SignupsByWeek;
};
// (matched + ignored) * 100 / total, "-" with no transactions.
std::string matchRateText(const OverlordStats& s);
// received * 100 / expected capped at 100; -1 when nothing is expected (no bar).
int rentBarPercent(const OverlordStats& s);

struct DashboardView {
  std::string appEnv, version;
  std::string testPattern;   // the test-account address pattern the clean-up form names
  bool cleanTestUsers = false;  // the forms are shown only where their routes exist
};
void OverlordDashboardPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const OverlordStats& s,
                           const DashboardView& v);

// ---- audit trail ----
struct AuditLogEntry {
  std::string ID, AdminName, Action, TargetType, TargetID, TargetName, Details, IP, CreatedAt;
};
void OverlordAuditPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                       const std::vector<AuditLogEntry>& entries);

// ---- operator team ----
struct AdminUser {
  std::string ID, Email, FullName;
  bool IsSuperAdmin = false;
  std::optional<runtime::TimePoint> LastLoginAt;
  runtime::TimePoint CreatedAt;
};
void OverlordAdminsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, std::string_view error,
                        const std::vector<AdminUser>& admins, std::string_view selfID);

// ---- support inbox ----
struct SupportMessageRow {
  std::string ID, OwnerEmail, Subject, Message;
  runtime::TimePoint CreatedAt;
  bool Read = false;
};
struct PublicMessageRow {
  std::string ID, Name, Email, Subject, Message, Referrer, ReplyBody;
  runtime::TimePoint CreatedAt;
  bool Read = false;
  std::optional<runtime::TimePoint> RepliedAt;
};
void OverlordSupportPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<SupportMessageRow>& owners, const std::vector<PublicMessageRow>& pub,
                         bool canReply);

// ---- bug reports ----
struct BugReportRow {
  std::string ID, URL, Description, OwnerEmail;
  bool HasScreenshot = false;
  runtime::TimePoint CreatedAt;
  bool Read = false, Archived = false;
};
void OverlordBugReportsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<BugReportRow>& rows, bool showArchived);
// The stored screenshot text as the source of one image on a dark page.
void OverlordBugScreenshotPage(Html& h, std::string_view screenshot);

// ---- exit surveys ----
struct SurveyRow {
  runtime::TimePoint SubmittedAt;
  std::string Email, Q1Reason, Q2OneThing, Q3Reason, Q4Free;
  std::optional<std::int64_t> Q3NPS;
};
// "n/5", or "-" when there is no score.
std::string npsText(const std::optional<std::int64_t>& nps);
void OverlordSurveysPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<SurveyRow>& rows);

// ---- help videos ----
struct HelpVideoListRow {
  std::string PageKey, VideoID, Title;
};
void OverlordHelpVideosPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<HelpVideoListRow>& rows);

// ---- feature board ----
struct FeedbackAdminRow {
  std::string ID, Title, Description, Status, AdminResponse, ModerationNote, AuthorEmail;
  std::int64_t Votes = 0;
  bool Visible = true;
  runtime::TimePoint CreatedAt;
};
void OverlordFeedbackPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                          const std::vector<FeedbackAdminRow>& rows);

// ---- figures ----
struct FigurePage {
  std::string heading, line;
  std::vector<std::pair<std::string, std::string>> cards;  // label, value (analyticsCard)
  std::vector<std::pair<std::string, std::vector<AnalyticsRow>>> tables;
  bool usageCards = false;  // cards drawn with usageCard
};
void OverlordFiguresPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, const FigurePage& p);

struct BounceRow {
  runtime::TimePoint CreatedAt;
  std::string Recipient, Type, Subtype, Diagnostic;
};
void OverlordBouncesPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                         const std::vector<BounceRow>& rows);

}  // namespace html
