// The authenticated route groups of the landlord router and their middleware chains.
#include "server/app_groups.h"

#include <string>

#include "handler/applicants/accept.h"
#include "handler/applicants/credit.h"
#include "handler/applicants/credit_report.h"
#include "handler/applicants/decisions.h"
#include "handler/applicants/detail.h"
#include "handler/applicants/invite.h"
#include "handler/applicants/list.h"
#include "handler/auth/owners_api.h"
#include "handler/badges.h"
#include "handler/public/feedback.h"
#include "handler/public/help.h"
#include "handler/public/support.h"
#include "handler/selfhosted/sh_setup.h"
#include "http/url.h"
#include "jurisdiction/resolve.h"
#include "middleware/acl.h"
#include "middleware/csrf.h"
#include "middleware/flash.h"
#include "middleware/ratelimit.h"
#include "middleware/selfhosted.h"
#include "middleware/share_session.h"
#include "server/accounting_routes.h"
#include "server/agent_routes.h"
#include "server/auth_routes.h"
#include "server/banking_routes.h"
#include "server/bond_routes.h"
#include "server/comms_routes.h"
#include "server/dashboard_routes.h"
#include "server/documents_routes.h"
#include "server/inspections_routes.h"
#include "server/ledger_routes.h"
#include "server/maintenance_routes.h"
#include "server/money_routes.h"
#include "server/notifications_routes.h"
#include "server/overlord_routes.h"
#include "server/pm_routes.h"
#include "server/properties_routes.h"
#include "server/references_routes.h"
#include "server/reminders_routes.h"
#include "server/selfhosted_routes.h"
#include "server/settings_routes.h"
#include "server/shares_routes.h"
#include "server/tenancies_routes.h"
#include "server/tenants_routes.h"
#include "server/tradies_routes.h"
#include "server/tribunal_routes.h"

namespace server {
namespace {

// The links both /app groups start with: share resolution, session authentication and flash.
void appChainStart(http::Router& g, const RouterDeps& d) {
  // Each call makes its own verifier, so the two /app groups do not share one. It is held by
  // shared_ptr because the resolver below is built from a reference to it and runs long after this
  // function has returned.
  auto verifier = std::make_shared<middleware::StoreShareVerifier>(d.db, d.cfg.SecretKey, d.h.clock());
  auto resolver = middleware::NewShareSessionResolver(*verifier, d.db);
  // The verifier lives as long as the middleware that reads it.
  g.Use([verifier, resolver](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    resolver(req, res, next);
  });
  // Comes after share resolution, so a share link has been dealt with before a session is asked
  // for. The links below work on the account settled by these two steps and must stay behind them.
  g.Use(middleware::NewUIAuth(d.db, d.cfg.SecretKey, d.cfg.AppDomain, sessionOptions(d)));
  g.Use(middleware::FlashToContext());
  g.Use(middleware::NewACLEnforcer(d.db, d.cfg.AppDomain));
  // The account's law, for the account the session and any acting-as switch decided.
  g.Use(jurisdiction::AccountMiddleware(d.db));
}

// The link both /app groups end with: the cloud guard of accounts served by an instance. (A
// signed-in request is counted against its account's rate limit by the global chain.)
void appChainEnd(http::Router& g, const RouterDeps& d) {
  // The lookup dereferences d.db, so a router built without a database gets no guard instead of a
  // null dereference.
  if (!d.cfg.IsSelfHosted() && d.db)
    g.Use(middleware::NewSHCloudGuard(middleware::StoreSHAccountLookup(*d.db), d.cfg.SecretKey, d.h.clock()));
}

// 301 to "/app/properties/<id>/summary": the property is looked up at the target.
void propertySummaryRedirect(http::Request& req, http::Response& res) {
  // Escaping keeps the id a single path segment: "a/b" becomes "a%2Fb" and cannot change the
  // target's shape. The query string is not carried over.
  res.Redirect("/app/properties/" + http::PathEscape(req.Param("id")) + "/summary", 301);
}

// Serves a request with a router whose routes carry the full path (the request's own path).
http::HandlerFunc fullPath(const http::Router& sub) {
  // The sub-router's handler is taken once, at mounting, and kept in the closure; it is not
  // fetched again for each request.
  return [h = sub.Handler()](http::Request& req, http::Response& res) {
    // Mounting leaves routing state for the part below the prefix. Once it is cleared, the
    // sub-router matches the whole path: "/properties/7" meets its route "/properties/{id}", where
    // a leftover "/7" would match nothing.
    req.routePath.clear();
    req.routePattern.clear();
    h(req, res);
  };
}

}  // namespace

// The returned router is a separate value, but routes added to it land in the resource passed in.
// Callers can therefore let it go out of scope and mount the resource itself later.
http::Router APIResources::routes(const http::Router& resource) { return resource.With(middleware::JSONCSRFGuard()); }

// Both NewUIAuth and NewAuth take their settings from here, so a session lasts equally long on the
// pages and in the JSON API.
middleware::SessionOptions sessionOptions(const RouterDeps& d) {
  return middleware::SessionOptions{d.cfg.SessionMaxAgeSeconds, d.h.Clock};
}

// Opens no group and adds none of the /app chain, so a rule put into appChainStart does not reach
// the console.
void addOverlordGroup(http::Router& r, const RouterDeps& d) { addOverlordRoutes(r, d); }

void addMiscAppGroup(http::Router& r, const RouterDeps& d, const std::shared_ptr<handler::Auth>& signIn) {
  r.Group([&](http::Router& g) {
    appChainStart(g, d);
    // Needs the account the session check decided, so it follows appChainStart.
    g.Use(middleware::DemoReadOnly(std::string(middleware::kDemoOwnerID)));
    appChainEnd(g, d);

    addAuthAppRoutes(g, signIn, "/app");
    g.Get("/app", redirectTo("/app/", 302));
    addDashboardRoutes(g, d.h);
    // "Stay signed in": passing the session check renews the session cookie.
    g.Get("/app/ping", [](http::Request&, http::Response& res) { res.status = 204; });
    g.Post("/app/bug-report", bind(d.h, handler::UIBugReport));
    addNotificationRoutes(g, d.h);
    addSettingsRoutes(g, d.h);
    g.Get("/app/contact", bind(d.h, handler::UIContactPage));
    g.Post("/app/contact", bind(d.h, handler::UIContactSubmit));
    // Stands outside the edition check below, so the badge is answered in the self-hosted edition
    // too, where the applicant pages are not registered.
    g.Get("/app/applicants/badge", bind(d.h, handler::UIApplicantBadgeCount));
    // Applicants reach landlords through the cloud's applicant portal only.
    if (!d.cfg.IsSelfHosted()) {
      g.Get("/app/applicants", bind(d.h, handler::UIApplicantViewList));
      g.Get("/app/api/applicant-check", bind(d.h, handler::UIApplicantCheck));
      g.Post("/app/applicants/invite", bind(d.h, handler::UIApplicantInvite));
      g.Get("/app/applicants/{id}", bind(d.h, handler::UIApplicantViewDetail));
      g.Get("/app/applicants/{id}/doc/{docId}/view", bind(d.h, handler::UIApplicantDocView));
      g.Post("/app/applicants/{id}/status", bind(d.h, handler::UIApplicantUpdateStatus));
      g.Post("/app/applicants/{id}/notes", bind(d.h, handler::UIApplicantViewNotes));
      g.Get("/app/applicants/{id}/accept", bind(d.h, handler::UIApplicantAcceptPage));
      g.Post("/app/applicants/{id}/accept", bind(d.h, handler::UIApplicantAcceptCreate));
      addReferenceCardRoutes(g, d.h);
      g.Post("/app/applicants/{id}/credit-check", bind(d.h, handler::UIApplicantLLCreditCheckout));
      g.Get("/app/applicants/{id}/credit-report.pdf", bind(d.h, handler::UIApplicantCreditReportPDF));
    }

    // With puts the agent check on this one route; the group's other routes do not get it.
    g.With(middleware::RejectAgent()).Post("/app/sh/apply-update", bind(d.h, handler::SHApplyUpdate));
    addInstanceLinkPages(g, d.h, d.cfg);

    addPMRoutes(g, d.h);
    if (!d.cfg.IsSelfHosted()) addAgentRoutes(g, d.h);
  });
}

// Fills two places at once: pages go on g and run behind this chain, while JSON routes go into
// api, whose routers are not part of this group. A Use added here therefore does not protect the
// JSON routes; that belongs in addAPIGroup. Call this before addAPIGroup, which mounts what has
// been registered.
void addMainAppGroup(http::Router& r, const RouterDeps& d, APIResources& api) {
  r.Group([&](http::Router& g) {
    appChainStart(g, d);
    g.Use(middleware::NewManagedModeTagger(d.db));
    // The demonstration account stays read-only on the portfolio pages too.
    g.Use(middleware::DemoReadOnly(std::string(middleware::kDemoOwnerID)));
    appChainEnd(g, d);

    auto propertiesAPI = APIResources::routes(api.properties);
    // The last two arguments are the path prefixes of the pages and of the JSON routes:
    // "/app/properties" for the first, plain "/properties" for the second. The same pair is passed
    // for tenancies, tenants and the ledger.
    addPropertyRoutes(g, propertiesAPI, d.h, "/app", "");
    g.Get("/app/properties/{id}", propertySummaryRedirect);
    addShareRoutes(g, d.h);
    auto tenanciesAPI = APIResources::routes(api.tenancies);
    addTenancyRoutes(g, tenanciesAPI, d.h, "/app", "");
    addTenancyWizardRoutes(g, d.h);
    auto tenantsAPI = APIResources::routes(api.tenants);
    addTenantRoutes(g, tenantsAPI, d.h, "/app", "");
    auto rentScheduleAPI = APIResources::routes(api.rentSchedule);
    addBankingRoutes(g, d.h, "/app");
    addLedgerRoutes(g, rentScheduleAPI, d.h, "/app", "");
    addWorkHubRoutes(g, d.h);
    auto reportsAPI = APIResources::routes(api.reports);
    addMoneyRoutes(g, reportsAPI, d.h, "/app");
    addAccountingAppRoutes(g, d.h);
    addTradeMeAppRoutes(g, d.h);
    auto documentsAPI = APIResources::routes(api.documents);
    addDocumentRoutes(g, documentsAPI, d.h);
    addMaintenanceRoutes(g, d.h);
    addInspectionRoutes(g, d.h);
    addTradieRoutes(g, d.h);
    addTribunalRoutes(g, d.h);
    g.Get("/app/feedback", bind(d.h, handler::UIFeedbackList));
    g.Post("/app/feedback", bind(d.h, handler::UIFeedbackCreate));
    g.Post("/app/feedback/{id}/vote", bind(d.h, handler::UIFeedbackVote));
    g.Delete("/app/feedback/{id}", bind(d.h, handler::UIFeedbackDelete));
    g.Get("/app/help", bind(d.h, handler::UIHelpPage));
    g.Get("/app/arrears-guide", bind(d.h, handler::UIArrearsGuide));
    auto remindersAPI = APIResources::routes(api.reminders);
    addReminderRoutes(g, remindersAPI, d.h);
    auto commsAPI = APIResources::routes(api.comms);
    addCommsRoutes(g, commsAPI, d.h);
    addBondRoutes(g, d.h);
    // Browsers may cache a 301, so one that has followed it can keep going to this target even
    // after the line is changed.
    g.Get("/app/reports/pnl", redirectTo("/app/accounting/pnl", 301));
    g.Get("/app/reports/tax-summary", redirectTo("/app/accounting", 301));
  });
}

// A shorter chain than that of the pages, with the session check and the demonstration guard. What
// appChainStart adds has to be added here separately if the JSON routes need it.
void addAPIGroup(http::Router& r, const RouterDeps& d, APIResources& api) {
  r.Group([&](http::Router& g) {
    g.Use(middleware::NewAuth(d.db, d.cfg.SecretKey, sessionOptions(d)));
    // The demonstration account is read-only through the JSON API too.
    g.Use(middleware::DemoReadOnlyAPI(std::string(middleware::kDemoOwnerID)));
    // The list holds pointers because a braced list copies its elements, and the routers to mount
    // are the caller's own. The prefix must equal the start of the paths registered in the
    // resource; comms, for instance, is mounted at "/crm".
    for (auto [prefix, sub] : {std::pair<const char*, http::Router*>{"/properties", &api.properties},
                               std::pair<const char*, http::Router*>{"/tenancies", &api.tenancies},
                               std::pair<const char*, http::Router*>{"/tenants", &api.tenants},
                               std::pair<const char*, http::Router*>{"/rent-schedule", &api.rentSchedule},
                               std::pair<const char*, http::Router*>{"/documents", &api.documents},
                               std::pair<const char*, http::Router*>{"/reports", &api.reports},
                               std::pair<const char*, http::Router*>{"/reminders", &api.reminders},
                               std::pair<const char*, http::Router*>{"/crm", &api.comms}}) {
      // Two mounts are needed, as the wildcard covers what follows the slash and not the bare
      // prefix: "/properties" matches here, "/properties/7" on the next line. Taking every method
      // leaves it to the sub-router to answer 405.
      g.HandleAny(prefix, fullPath(*sub));
      g.HandleAny(std::string(prefix) + "/*", fullPath(*sub));
    }
    // Registered directly on the group and not mounted as a resource, so the group covers this
    // exact path and not everything below "/owners".
    g.Get("/owners/me", bind(d.h, handler::GetMe));
    g.Put("/owners/me", bind(d.h, handler::UpdateMe));
  });
}

}  // namespace server
