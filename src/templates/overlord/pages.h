// The operator console's pages, each drawn inside overlordLayout, and the plain records they show.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "runtime/clock.h"
#include "templates/html.h"
#include "templates/overlord/console.h"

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
  // When the platform's property, tenancy and ledger figures were worked out ("13:05 on 10 Mar
  // 2026", New Zealand time): the older of the two runs they come from.
  std::string PlatformFiguresAsOf;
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
  std::string testPattern;      // the test-account address pattern the clean-up form names
  bool cleanTestUsers = false;  // the forms are shown only where their routes exist
  std::string demoEmail;        // the demo account's sign-in address the seed form names ("" when not set)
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

// ---- sent mail ----
inline constexpr int kSentMailsShown = 200;
struct SentMailRow {
  runtime::TimePoint SentAt;
  std::string Account, Kind, To, CC, Subject, Preview;
};
// A sent mail's stored preview as the console shows it: markup taken down to its text, and nothing
// that could open what the mail gave its recipient: every web address is "[link]", and every long
// run of letters and digits holding a digit (a token) and every run of six or more digits (a code)
// is "[code]".
std::string sentMailPreview(std::string_view stored);
// Text with every run of 16 or more letters and digits holding a digit (a token) and every run of
// six or more digits (a one-time code) as "[code]" (a run also takes "_" and "-").
std::string maskCodes(std::string_view text);
void OverlordSentEmailsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                            const std::vector<SentMailRow>& rows);

// ---- scheduled jobs ----
inline constexpr int kSchedulerRecentRuns = 100;
// One claimed run of a job (scheduled_job_runs); no end yet while it runs, or when the node that ran
// it stopped under it.
struct JobRunRow {
  std::string Job, RunKey, Node;
  runtime::TimePoint StartedAt;
  std::optional<runtime::TimePoint> FinishedAt;
};
struct ScheduledJobRow {
  std::string Name;
  std::optional<JobRunRow> Latest;  // none claimed in the runs kept (90 days)
};
// The last run of the sample check of the kept figures.
struct KeptCheckRow {
  std::string RunKey;
  runtime::TimePoint CheckedAt;
  int Owners = 0, Found = 0, Repaired = 0, Failed = 0;
  std::vector<std::string> Tables;  // where rows differed
};
void OverlordSchedulerPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                           const std::vector<ScheduledJobRow>& jobs, const std::vector<JobRunRow>& recent,
                           const std::optional<KeptCheckRow>& keptCheck);

}  // namespace html

namespace html {

// ---- customer accounts ----
struct OverlordOwner {
  std::string ID, Email, FullName;
  std::int64_t PropertyCount = 0;
  std::optional<std::string> Subdomain;
  runtime::TimePoint CreatedAt{};
  bool TOTPEnabled = false;
  std::optional<runtime::TimePoint> DeletionRequestedAt, LockedAt;
  std::optional<std::string> LockedReason, SignupSource, SignupReferrer;
  std::optional<runtime::TimePoint> LastLogin;  // the latest login (list only)
};
struct SignupSourceStat {
  std::string Label;
  std::int64_t Count = 0;
  double Pct = 0;
};
// One page of the account list: the rows, and the cursor of the next page ("" on the last).
struct OwnerListPage {
  std::vector<OverlordOwner> owners;
  std::string next;
  bool paged = false;  // a page after the first
};
void OverlordOwnersPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                        const std::vector<SignupSourceStat>& sources, std::string_view q, const OwnerListPage& page,
                        runtime::TimePoint now);
void overlordOwnerRow(Html& h, const OverlordOwner& o, runtime::TimePoint now);

struct OwnerPropertyLine {
  std::string AddressLine1, City, Postcode, PropertyType;
};
struct LoginEvent {
  std::string Method, IP, CreatedAt;
};
struct OwnerUsage {
  std::int64_t LoginsLast7Days = 0, LoginsLast30Days = 0, LoginsAllTime = 0, DocCount = 0;
  std::int64_t DocStorageBytes = 0, TransactionCount = 0, TenancyCount = 0;
};
struct OverlordOwnerDetailData {
  OverlordOwner Owner;
  std::vector<OwnerPropertyLine> Properties;  // one page of them, in the order they were added
  std::string PropertiesNext;                 // the next page's cursor; empty on the last
  bool PropertiesPaged = false;               // a page after the first
  std::vector<LoginEvent> LoginEvents;
  OwnerUsage Usage;
  bool IsPendingDeletion = false, IsLocked = false;
};
// How long ago a login was: "just now", "12m ago", "3h ago", then "05 Mar 14:07" (New Zealand time).
std::string loginAgeText(runtime::TimePoint at, runtime::TimePoint now);
void OverlordOwnerDetailPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                             const OverlordOwnerDetailData& d);

// ---- applicant accounts ----
struct OverlordApplicant {
  std::string ID, Email, FullName;
  std::optional<runtime::TimePoint> EmailVerifiedAt;
  runtime::TimePoint CreatedAt{};
};
struct ApplicantListPage {
  std::vector<OverlordApplicant> rows;
  std::int64_t total = 0;  // every matching account, over all pages
  std::string next;
  bool paged = false;
};
void OverlordApplicantsPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell, std::string_view q,
                            const ApplicantListPage& page);

struct OverlordApplicantProfile {
  std::string ID, Email, FullName, Phone;
  std::optional<runtime::TimePoint> EmailVerifiedAt;
  std::string DateOfBirth, CurrentAddress, EmploymentStatus, EmployerName, JobTitle;
  std::int64_t AnnualIncomeCents = 0;
  std::string Bio, GoogleID;
  runtime::TimePoint CreatedAt{}, UpdatedAt{};
};
struct OverlordApplicantShare {
  std::string ID, RecipientEmail, RecipientName, ShareType;
  bool Revoked = false;
  runtime::TimePoint CreatedAt{};
  std::optional<runtime::TimePoint> ExpiresAt, FirstViewedAt;
};
// "Revoked" before "Expired" (an expiry before now) before "Active".
std::string shareStatus(const OverlordApplicantShare& s, runtime::TimePoint now);
struct OverlordApplicantDetailData {
  OverlordApplicantProfile Profile;
  std::vector<OverlordApplicantShare> Shares;
  std::int64_t DocCount = 0, ApplicationCount = 0;
};
void OverlordApplicantDetailPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                                 const OverlordApplicantDetailData& d, std::string_view appDomain,
                                 runtime::TimePoint now);

// The logo gallery: every public manager profile with a logo, newest upload first, a page at a time.
struct OverlordLogo {
  std::string ProfileID, Name, Slug;
  std::string ProfileURL;  // the public profile's path; "" while it is hidden or opted out
  std::optional<runtime::TimePoint> UploadedAt;
};
struct LogoGalleryPage {
  std::vector<OverlordLogo> logos;
  std::string next;
  bool paged = false;  // a page after the first
};
void OverlordLogosPage(Html& h, const http::RequestContext& ctx, const OverlordShell& shell,
                       const LogoGalleryPage& page);

}  // namespace html
