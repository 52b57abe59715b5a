// The property-manager console's route table.
#include "server/pm_routes.h"

#include "handler/listings/vacancies.h"
#include "handler/pm/compliance.h"
#include "handler/pm/contacts.h"
#include "handler/pm/dashboard.h"
#include "handler/pm/enquiries.h"
#include "handler/pm/invites.h"
#include "handler/pm/maintenance.h"
#include "handler/pm/overview.h"
#include "handler/pm/owner_portal.h"
#include "handler/pm/pm_properties.h"
#include "handler/pm/profile_edit.h"
#include "handler/pm/properties.h"
#include "handler/pm/rentroll.h"
#include "handler/pm/statements.h"
#include "handler/pm/team.h"
#include "handler/pm/trust.h"
#include "handler/pm/viewings.h"
#include "middleware/acl.h"
#include "server/routes.h"

namespace server {

// Builds the URL table that ties each method and path of the manager's console, the owner portal
// and the management invitations to a handler function. The three functions share no state: each
// registers on the router it is handed and wraps its handlers with bind around the same Handler.
// Console paths are written relative to /app/pm, so "/contacts" here answers at /app/pm/contacts,
// while the other two functions write their paths in full and add no access check. What a request
// may reach is settled in two steps: the edition decides at registration which paths exist, then
// the middleware checks the account on each request.
void addPMRoutes(http::Router& g, handler::Handler& h) {
  g.Route("/app/pm", [&](http::Router& pm) {
    // Set before any route, so the check covers everything registered in this lambda, including
    // the nested team group, which adds its own check to this one.
    pm.Use(middleware::RequirePMAccount());
    pm.Get("/", bind(h, handler::UIPMDashboard));
    // Client landlords.
    pm.Get("/contacts", bind(h, handler::UIPMContactsList));
    pm.Get("/contacts/new", bind(h, handler::UIPMContactNew));
    // Both this pattern and GET /contacts/{id} fit /contacts/search, as they do /contacts/new. The
    // fixed words are listed ahead of the parameter, and a further one-word GET page under
    // /contacts would overlap it in the same way.
    pm.Get("/contacts/search", bind(h, handler::UIPMContactSearch));
    pm.Post("/contacts/new", bind(h, handler::UIPMContactCreate));
    pm.Get("/contacts/{id}", bind(h, handler::UIPMContactDetail));
    pm.Get("/contacts/{id}/edit", bind(h, handler::UIPMContactEdit));
    pm.Post("/contacts/{id}/edit", bind(h, handler::UIPMContactUpdate));
    pm.Post("/contacts/{id}/delete", bind(h, handler::UIPMContactDelete));
    pm.Post("/contacts/{id}/fees", bind(h, handler::UIPMFeeCreate));
    // The path carries two ids, the contact's and the fee's, so the handler can read both without
    // a form field.
    pm.Post("/contacts/{id}/fees/{feeID}/delete", bind(h, handler::UIPMFeeDelete));
    pm.Post("/contacts/{id}/portal-token", bind(h, handler::UIPMGeneratePortalToken));
    pm.Post("/contacts/{id}/portal-token/send", bind(h, handler::UIPMSendPortalLink));
    pm.Post("/contacts/{id}/portal-token/revoke", bind(h, handler::UIPMRevokePortalToken));
    // Owner statements.
    pm.Get("/statements", bind(h, handler::UIPMStatementsList));
    pm.Post("/statements/auto-send", bind(h, handler::UIPMStatementsToggleAutoSend));
    pm.Get("/statements/payouts.csv", bind(h, handler::UIPMPayoutsCSV));
    pm.Get("/statements/generate", bind(h, handler::UIPMStatementGenerate));
    // One handler serves both methods on this path, so a change to UIPMStatementGenerate affects
    // the GET and the POST alike. The contact forms differ: there the page and its submission have
    // separate handlers.
    pm.Post("/statements/generate", bind(h, handler::UIPMStatementGenerate));
    pm.Post("/statements/generate-all", bind(h, handler::UIPMStatementsGenerateAll));
    // GET /statements/generate and /statements/payouts.csv fit this pattern too, so neither word
    // can serve as a statement id.
    pm.Get("/statements/{id}", bind(h, handler::UIPMStatementDetail));
    pm.Post("/statements/{id}/lines", bind(h, handler::UIPMStatementAddLine));
    pm.Post("/statements/{id}/lines/{lineID}/delete", bind(h, handler::UIPMStatementDeleteLine));
    pm.Post("/statements/{id}/notes", bind(h, handler::UIPMStatementSaveNotes));
    pm.Post("/statements/{id}/send", bind(h, handler::UIPMStatementMarkSent));
    pm.Post("/statements/{id}/email", bind(h, handler::UIPMStatementEmailSend));
    pm.Post("/statements/{id}/paid", bind(h, handler::UIPMStatementMarkPaid));
    pm.Post("/statements/{id}/delete", bind(h, handler::UIPMStatementDelete));
    // The trust ledger.
    pm.Get("/trust/ledger", bind(h, handler::UIPMTrustLedger));
    pm.Post("/trust/ledger/adjust", bind(h, handler::UIPMTrustAdjust));
    pm.Get("/trust/ledger.csv", bind(h, handler::UIPMTrustLedgerCSV));
    pm.Get("/trust/reconcile", bind(h, handler::UIPMTrustReconcile));
    pm.Get("/overview", bind(h, handler::UIPMOverview));
    // The portfolio.
    pm.Get("/properties", bind(h, handler::UIPMPropertiesList));
    // The rent roll.
    pm.Get("/rentroll", bind(h, handler::UIPMRentRoll));
    pm.Get("/rentroll.csv", bind(h, handler::UIPMRentRollCSV));
    // Maintenance jobs and their costs.
    pm.Get("/maintenance", bind(h, handler::UIPMMaintenanceList));
    pm.Post("/maintenance/{id}/cost", bind(h, handler::UIPMMaintenanceCost));
    pm.Get("/maintenance/{id}/bill", bind(h, handler::UIPMMaintenanceBill));
    // The same handler as the GET above, while the cost has a POST path of its own.
    pm.Post("/maintenance/{id}/bill", bind(h, handler::UIPMMaintenanceBill));
    // The business compliance checklist.
    pm.Get("/compliance", bind(h, handler::UIPMComplianceList));
    pm.Post("/compliance", bind(h, handler::UIPMComplianceAdd));
    pm.Post("/compliance/{id}/toggle", bind(h, handler::UIPMComplianceToggle));
    pm.Post("/compliance/{id}/expiry", bind(h, handler::UIPMComplianceUpdateExpiry));
    pm.Post("/compliance/{id}/delete", bind(h, handler::UIPMComplianceDelete));
    // The listing state of every managed property.
    pm.Get("/vacancies", bind(h, handler::UIPMVacanciesList));
    // The viewing diary.
    pm.Get("/viewings", bind(h, handler::UIPMViewingsList));
    pm.Get("/viewings/new", bind(h, handler::UIPMViewingNew));
    pm.Post("/viewings/new", bind(h, handler::UIPMViewingNew));
    // Another fixed word beside a parameter: /viewings/properties also has the shape of
    // /viewings/{id}.
    pm.Get("/viewings/properties", bind(h, handler::UIPMViewingPropertySearch));
    pm.Get("/viewings/{id}", bind(h, handler::UIPMViewingDetail));
    // The new status travels in the path: POST /viewings/42/status/done gives id 42 and status
    // done. The pattern lists no permitted values, so it is the handler that receives whatever
    // word was sent.
    pm.Post("/viewings/{id}/status/{status}", bind(h, handler::UIPMViewingUpdateStatus));
    pm.Post("/viewings/{id}/notes", bind(h, handler::UIPMViewingSaveNotes));
    pm.Post("/viewings/{id}/delete", bind(h, handler::UIPMViewingDelete));
    // The enquiry pipeline.
    pm.Get("/enquiries", bind(h, handler::UIPMEnquiriesList));
    pm.Post("/enquiries/{id}/stage", bind(h, handler::UIPMEnquirySetStage));
    pm.Post("/enquiries/{id}/contacted", bind(h, handler::UIPMEnquiryMarkContacted));
    pm.Post("/enquiries/{id}/delete", bind(h, handler::UIPMEnquiryDelete));
    // A landlord invited by mail to hand a property into the manager's management.
    pm.Post("/invite", bind(h, handler::UIPMSendManagementInvite));
    // The manager's cards on a managed property's summary page.
    pm.Post("/properties/{id}/assign-contact", bind(h, handler::UIPMAssignContact));
    pm.Post("/properties/{id}/listing", bind(h, handler::UIPMListingUpdate));
    // The claimed public profile's editor and its logo (cloud edition).
    if (!h.cfg().IsSelfHosted()) {
      // The edition is read once, while the table is built. On a self-hosted installation these
      // paths are never registered, so their handlers need no edition test for requests arriving
      // this way.
      pm.Get("/profile", bind(h, handler::UIPMProfileEdit));
      pm.Post("/profile", bind(h, handler::UIPMProfileEdit));
      pm.Post("/profile/logo", bind(h, handler::UIPMProfileLogoUpload));
      pm.Post("/profile/logo/delete", bind(h, handler::UIPMProfileLogoDelete));
    }
    // The team and its delegations: the cloud edition's (the self-hosted schema keeps no agents).
    if (!h.cfg().IsSelfHosted()) {
      pm.Get("/properties/{id}/agents", bind(h, handler::UIPMPropertyAgentsList));
      pm.Post("/properties/{id}/agents", bind(h, handler::UIPMPropertyAgentAdd));
      pm.Post("/properties/{id}/agents/{agentID}/remove", bind(h, handler::UIPMPropertyAgentRemove));
    }
    // A group adds middleware without adding a path prefix, so these routes still sit directly
    // under /app/pm. RequirePMOnly applies to what is registered on team and leaves the routes on
    // pm as they were.
    pm.Group([&](http::Router& team) {
      team.Use(middleware::RequirePMOnly());
      // Leaves only this inner lambda, with the group empty. The routes registered on pm above are
      // unaffected, but anything added to the group below this line exists in the cloud edition
      // alone.
      if (h.cfg().IsSelfHosted()) return;
      team.Get("/team", bind(h, handler::UIPMTeamList));
      team.Post("/team/create", bind(h, handler::UIPMTeamCreate));
      team.Post("/team/{agentID}/end", bind(h, handler::UIPMTeamEnd));
      team.Get("/team/{agentID}/assign", bind(h, handler::UIPMTeamAgentAssign));
      team.Post("/team/{agentID}/assign", bind(h, handler::UIPMTeamAgentAssignSave));
    });
  });
}

// Each path starts from the contact's id, the same kind of id the console uses under /contacts.
// Opening a verify link is a GET that reaches the page handler; UIPMOwnerPortalVerify runs only on
// the POST to the same path, so following the link does not call it.
void addOwnerPortalRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/owner/{contactID}", bind(h, handler::UIPMOwnerPortal));
  r.Post("/owner/{contactID}/request-access", bind(h, handler::UIPMOwnerPortalRequestAccess));
  r.Get("/owner/{contactID}/verify/{token}", bind(h, handler::UIPMOwnerPortalVerifyPage));
  r.Post("/owner/{contactID}/verify/{token}", bind(h, handler::UIPMOwnerPortalVerify));
  r.Get("/owner/{contactID}/statement/{file}", bind(h, handler::UIPMOwnerPortalStatementPDF));
}

// The token is part of all three paths, so each request names its invitation by itself. Accepting
// and declining have separate paths and handlers, and the answer is never read from a form field
// by the router.
void addManagementInviteRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/accept-management/{token}", bind(h, handler::UIPMAcceptManagementInvite));
  r.Post("/accept-management/{token}/accept", bind(h, handler::UIPMAcceptManagementInviteAccept));
  r.Post("/accept-management/{token}/decline", bind(h, handler::UIPMAcceptManagementInviteDecline));
}

}  // namespace server
