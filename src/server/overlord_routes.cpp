// The operator console's route table.
#include "server/overlord_routes.h"

#include "handler/listings/trademe_listing.h"
#include "handler/overlord/console.h"
#include "middleware/ratelimit.h"
#include "middleware/session_auth.h"

namespace server {

void addOverlordRoutes(http::Router& r, const RouterDeps& d) {
  if (d.cfg.IsSelfHosted()) return;
  handler::Handler& h = d.h;

  // Sign-in: open to anyone, each post counted in the console's own sign-in limit of the client's
  // address. The password step leads to the code step, or to enrolment of a second factor for an
  // operator without one; no console page opens before a code is confirmed.
  auto limited = r.With(middleware::RateLimitOperatorLogin(limits(d)));
  r.Get("/overlord/login", bind(h, handler::OverlordLoginPage));
  limited.Post("/overlord/login", bind(h, handler::OverlordLogin));
  r.Get("/overlord/login/2fa", bind(h, handler::OverlordLoginTOTPPage));
  limited.Post("/overlord/login/2fa", bind(h, handler::OverlordLoginTOTP));
  r.Get("/overlord/login/enrol", bind(h, handler::OverlordLoginEnrolPage));
  limited.Post("/overlord/login/enrol", bind(h, handler::OverlordLoginEnrol));
  r.Post("/overlord/logout", bind(h, handler::OverlordLogout));

  r.Group([&](http::Router& g) {
    g.Use(middleware::NewAdminAuth(d.db, h.clock()));
    g.Get("/overlord", redirectTo("/overlord/", 302));
    g.Get("/overlord/", bind(h, handler::OverlordDashboard));
    g.Get("/overlord/nav-badges", bind(h, handler::OverlordNavBadges));
    g.Get("/overlord/audit", bind(h, handler::OverlordAuditLog));

    // The operator team and the operator's own second factor.
    g.Get("/overlord/admins", bind(h, handler::OverlordAdminsList));
    g.Post("/overlord/admins", bind(h, handler::OverlordAdminCreate));
    g.Delete("/overlord/admins/{id}", bind(h, handler::OverlordAdminDelete));
    g.Get("/overlord/totp/setup", bind(h, handler::OverlordTOTPSetup));
    g.Post("/overlord/totp/confirm", bind(h, handler::OverlordTOTPConfirm));
    g.Post("/overlord/totp/disable", bind(h, handler::OverlordTOTPDisable));

    // Support inbox: account owners' messages and public contact messages.
    g.Get("/overlord/support", bind(h, handler::OverlordSupportList));
    g.Post("/overlord/support/{id}/read", bind(h, handler::OverlordSupportMarkRead));
    g.Post("/overlord/support/{id}/delete", bind(h, handler::OverlordSupportDelete));
    g.Post("/overlord/support/pub/{id}/read", bind(h, handler::OverlordSupportPubMarkRead));
    g.Post("/overlord/support/pub/{id}/delete", bind(h, handler::OverlordSupportPubDelete));
    g.Post("/overlord/support/pub/{id}/reply", bind(h, handler::OverlordSupportPubReply));

    // Bug reports.
    g.Get("/overlord/bug-reports", bind(h, handler::OverlordBugReports));
    g.Post("/overlord/bug-reports/{id}/read", bind(h, handler::OverlordBugReportRead));
    g.Post("/overlord/bug-reports/{id}/archive", bind(h, handler::OverlordBugReportArchive));
    g.Post("/overlord/bug-reports/{id}/delete", bind(h, handler::OverlordBugReportDelete));
    g.Get("/overlord/bug-reports/{id}/screenshot", bind(h, handler::OverlordBugReportScreenshot));

    // Content and feedback.
    g.Get("/overlord/sh/surveys", bind(h, handler::OverlordSHSurveys));
    g.Get("/overlord/help-videos", bind(h, handler::OverlordHelpVideos));
    g.Post("/overlord/help-videos/{key}", bind(h, handler::OverlordHelpVideoUpdate));
    g.Get("/overlord/feedback", bind(h, handler::OverlordFeedbackList));
    g.Post("/overlord/feedback/{id}", bind(h, handler::OverlordFeedbackUpdate));

    // Read-only figures.
    g.Get("/overlord/analytics", bind(h, handler::OverlordAnalytics));
    g.Get("/overlord/usage", bind(h, handler::OverlordUsage));
    g.Get("/overlord/metrics", bind(h, handler::OverlordMetrics));
    g.Get("/overlord/email-bounces", bind(h, handler::OverlordEmailBounces));
    g.Get("/overlord/blog-stats", bind(h, handler::OverlordBlogStats));
    // The public profiles' logos, and each logo as stored.
    g.Get("/overlord/logos", bind(h, handler::OverlordLogos));
    g.Get("/overlord/logos/{id}", bind(h, handler::OverlordLogoImage));
    // Sent mail (without what its links open) and the scheduled jobs' claimed runs.
    g.Get("/overlord/emails", bind(h, handler::OverlordSentEmails));
    g.Get("/overlord/scheduler", bind(h, handler::OverlordSchedulerLeases));

    // Customer accounts.
    g.Get("/overlord/owners", bind(h, handler::OverlordOwnersList));
    g.Post("/overlord/owners", bind(h, handler::OverlordCreateOwner));
    g.Get("/overlord/owners/{id}", bind(h, handler::OverlordOwnerDetail));
    g.Post("/overlord/owners/{id}/disable-totp", bind(h, handler::OverlordOwnerDisableTOTP));
    g.Post("/overlord/owners/{id}/impersonate", bind(h, handler::OverlordImpersonate));
    g.Post("/overlord/owners/{id}/reactivate", bind(h, handler::OverlordOwnerReactivate));
    g.Post("/overlord/owners/{id}/unlock", bind(h, handler::OverlordOwnerUnlock));

    // Applicant accounts.
    g.Get("/overlord/applicants", bind(h, handler::OverlordApplicantsList));
    g.Post("/overlord/applicants/create", bind(h, handler::OverlordApplicantCreate));
    g.Get("/overlord/applicants/{id}", bind(h, handler::OverlordApplicantDetail));
    g.Post("/overlord/applicants/{id}/password", bind(h, handler::OverlordApplicantSetPassword));
    g.Post("/overlord/applicants/{id}/verify-email", bind(h, handler::OverlordApplicantVerifyEmail));
    g.Post("/overlord/applicants/{id}/impersonate", bind(h, handler::OverlordApplicantImpersonate));

    // Tools.
    // The reminder jobs run now, under the scheduler's claims of today's and this month's runs.
    g.Post("/overlord/run-reminders", bind(h, handler::OverlordRunReminders));
    g.Post("/overlord/clean-test-users", bind(h, handler::OverlordCleanTestUsers));
    g.Post("/overlord/seed-demo", bind(h, handler::OverlordSeedDemo));
    // The test environment's database from the newest dump (403 in any other environment).
    g.Post("/overlord/refresh-test-db", bind(h, handler::OverlordRefreshTestDB));
    // The listing site's places, which the new-listing form's pickers offer.
    g.Post("/overlord/trademe/seed-locations", bind(h, handler::OverlordTradeSeedLocations));
  });
}

}  // namespace server
