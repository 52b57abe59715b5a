// The applicant's rental profile, its documents, income (applicant_income_routes.cpp), identity check
// and shares (cloud edition).
#include "server/applicant_profile_routes.h"

#include "server/applicant_income_routes.h"

#include "handler/portals/applicant_applications.h"
#include "handler/portals/applicant_credit.h"
#include "handler/portals/applicant_documents.h"
#include "handler/portals/applicant_profile.h"
#include "handler/portals/applicant_realme.h"
#include "handler/portals/applicant_shares.h"
#include "handler/portals/applicant_viewings.h"
#include "handler/portals/apply_listing.h"

namespace server {

// Binds the applicant's pages and posts to handler functions on routers the caller supplies, and
// adds nothing when the config says self-hosted. The profile set goes below prefix p on the
// signed-in group and pulls in the income routes with the same prefix. The share set depends on
// tokens in its paths instead of a session, and the RealMe forwarder takes one fixed path. None of
// the three functions calls another or keeps state, so a caller may run them in any order.
void addApplicantProfileRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  g.Get(p + "/apply/completeness", bind(d.h, handler::UIApplicantCompleteness));
  g.Get(p + "/apply/profile", bind(d.h, handler::UIApplicantProfilePage));
  g.Post(p + "/apply/profile", bind(d.h, handler::UIApplicantProfileUpdate));
  g.Post(p + "/apply/profile/rental-history", bind(d.h, handler::UIApplicantRentalHistoryAdd));
  g.Post(p + "/apply/profile/rental-history/{id}/delete", bind(d.h, handler::UIApplicantRentalHistoryDelete));
  g.Post(p + "/apply/profile/references", bind(d.h, handler::UIApplicantReferenceAdd));
  g.Post(p + "/apply/profile/references/{id}/delete", bind(d.h, handler::UIApplicantReferenceDelete));
  g.Get(p + "/apply/documents", bind(d.h, handler::UIApplicantDocumentsPage));
  g.Post(p + "/apply/documents", bind(d.h, handler::UIApplicantDocumentUpload));
  g.Post(p + "/apply/documents/{id}/delete", bind(d.h, handler::UIApplicantDocumentDelete));
  g.Get(p + "/apply/realme/start", bind(d.h, handler::UIApplicantRealMeStart));
  g.Get(p + "/apply/realme/callback", bind(d.h, handler::UIApplicantRealMeCallback));
  // The same handler takes the callback as GET and as POST, so RealMe's return works whether it
  // comes as a redirect or as a posted form.
  g.Post(p + "/apply/realme/callback", bind(d.h, handler::UIApplicantRealMeCallback));
  g.Post(p + "/apply/profile/realme/disconnect", bind(d.h, handler::UIApplicantRealMeDisconnect));
  // These two paths carry no prefix, so they are added only on the call with an empty p. With p =
  // "/nz" only /nz/apply/realme/callback exists; without the condition each further prefix would
  // register /callback/realme again.
  if (p.empty()) {
    g.Get("/callback/realme", bind(d.h, handler::UIApplicantRealMeCallback));
    g.Post("/callback/realme", bind(d.h, handler::UIApplicantRealMeCallback));
  }
  // The income function tests the edition again itself, so it can also be called alone.
  addApplicantIncomeRoutes(g, d, p);
  g.Get(p + "/apply/shares", bind(d.h, handler::UIApplicantSharesPage));
  g.Post(p + "/apply/shares", bind(d.h, handler::UIApplicantShareCreate));
  g.Post(p + "/apply/shares/{id}/revoke", bind(d.h, handler::UIApplicantShareRevoke));
  g.Post(p + "/apply/shares/{id}/renew", bind(d.h, handler::UIApplicantShareRenew));
  g.Post(p + "/apply/shares/{id}/accept", bind(d.h, handler::UIApplicantShareAccept));
  g.Get(p + "/apply/api/landlord-check", bind(d.h, handler::UIApplicantLandlordCheck));
  // Applications to landlords, their co-applicants, and the open homes of the properties applied for.
  g.Get(p + "/apply/applications", bind(d.h, handler::UIApplicantApplicationsPage));
  // The fixed segment stands where other paths have {id}, but those are posts with a further
  // segment, so the two do not meet.
  g.Get(p + "/apply/applications/listings-for-email", bind(d.h, handler::UIApplicantListingsForEmail));
  g.Post(p + "/apply/applications", bind(d.h, handler::UIApplicantApplicationCreate));
  g.Post(p + "/apply/applications/{id}/withdraw", bind(d.h, handler::UIApplicantApplicationWithdraw));
  g.Post(p + "/apply/applications/{id}/co-applicant", bind(d.h, handler::UIApplicantCoApplicantAdd));
  // The two path values need different names, because the handler has to tell the application from
  // the co-applicant.
  g.Post(p + "/apply/applications/{id}/co-applicant/{caid}/delete", bind(d.h, handler::UIApplicantCoApplicantDelete));
  g.Get(p + "/apply/viewings", bind(d.h, handler::UIApplicantViewingsPage));
  g.Post(p + "/apply/viewings/{id}/register", bind(d.h, handler::UIApplicantViewingRegister));
  g.Post(p + "/apply/viewings/{id}/cancel", bind(d.h, handler::UIApplicantViewingCancel));
  // The confirmation of an apply-to-listing link (the link itself writes nothing).
  g.Post(p + "/apply/listing/apply", bind(d.h, handler::UIApplyListingConfirm));
  g.Post(p + "/apply/listing/dismiss", bind(d.h, handler::UIApplyListingDismiss));
  g.Get(p + "/apply/credit", bind(d.h, handler::UIApplicantCreditPage));
  g.Post(p + "/apply/profile/consent", bind(d.h, handler::UIApplicantConsentUpdate));
}

// {token} alone opens the share view and the request for full access; the full view and its
// documents need {accessToken} in the path as well. The /apply/l/{slug} landing is the page whose
// confirm and dismiss posts addApplicantProfileRoutes registers.
void addApplicantPublicShareRoutes(http::Router& r, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  r.Get(p + "/apply/share/{token}", bind(d.h, handler::UIApplicantPublicShareView));
  r.Post(p + "/apply/share/{token}/request-full-access", bind(d.h, handler::UIShareRequestFullAccess));
  r.Get(p + "/apply/share/{token}/full/{accessToken}", bind(d.h, handler::UIShareFullAccessView));
  // Each document request repeats both tokens next to the document's id, so it can be checked by
  // itself without relying on an earlier page view.
  r.Get(p + "/apply/share/{token}/full/{accessToken}/doc/{docID}", bind(d.h, handler::UIShareFullAccessDocument));
  r.Get(p + "/apply/l/{slug}", bind(d.h, handler::UIApplyListingLanding));
}

}  // namespace server

namespace server {

// Belongs on a different router from addApplicantProfileRoutes with an empty prefix, since both
// register GET /callback/realme.
void addRealMeForwardRoute(http::Router& r, const RouterDeps& d) {
  if (d.cfg.IsSelfHosted()) return;
  r.Get("/callback/realme", bind(d.h, handler::RealMeCallbackRedirect));
}

}  // namespace server
