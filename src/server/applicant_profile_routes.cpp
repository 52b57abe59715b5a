// The applicant's rental profile, its documents, income, identity check and shares (cloud edition).
#include "server/applicant_profile_routes.h"

#include "handler/portals/applicant_documents.h"
#include "handler/portals/applicant_income.h"
#include "handler/portals/applicant_profile.h"
#include "handler/portals/applicant_realme.h"
#include "handler/portals/applicant_shares.h"

namespace server {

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
  g.Post(p + "/apply/realme/callback", bind(d.h, handler::UIApplicantRealMeCallback));
  g.Post(p + "/apply/profile/realme/disconnect", bind(d.h, handler::UIApplicantRealMeDisconnect));
  if (p.empty()) {
    g.Get("/callback/realme", bind(d.h, handler::UIApplicantRealMeCallback));
    g.Post("/callback/realme", bind(d.h, handler::UIApplicantRealMeCallback));
  }
  g.Get(p + "/apply/income", bind(d.h, handler::UIApplicantIncomePage));
  g.Post(p + "/apply/income/hide/{id}", bind(d.h, handler::UIApplicantIncomeHide));
  g.Post(p + "/apply/income/restore/{id}", bind(d.h, handler::UIApplicantIncomeRestore));
  g.Post(p + "/apply/income/restore-all", bind(d.h, handler::UIApplicantIncomeRestoreAll));
  g.Get(p + "/apply/shares", bind(d.h, handler::UIApplicantSharesPage));
  g.Post(p + "/apply/shares", bind(d.h, handler::UIApplicantShareCreate));
  g.Post(p + "/apply/shares/{id}/revoke", bind(d.h, handler::UIApplicantShareRevoke));
  g.Post(p + "/apply/shares/{id}/renew", bind(d.h, handler::UIApplicantShareRenew));
  g.Post(p + "/apply/shares/{id}/accept", bind(d.h, handler::UIApplicantShareAccept));
  g.Get(p + "/apply/api/landlord-check", bind(d.h, handler::UIApplicantLandlordCheck));
}

void addApplicantPublicShareRoutes(http::Router& r, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  r.Get(p + "/apply/share/{token}", bind(d.h, handler::UIApplicantPublicShareView));
  r.Post(p + "/apply/share/{token}/request-full-access", bind(d.h, handler::UIShareRequestFullAccess));
  r.Get(p + "/apply/share/{token}/full/{accessToken}", bind(d.h, handler::UIShareFullAccessView));
  r.Get(p + "/apply/share/{token}/full/{accessToken}/doc/{docID}", bind(d.h, handler::UIShareFullAccessDocument));
}

}  // namespace server

namespace server {

void addRealMeForwardRoute(http::Router& r, const RouterDeps& d) {
  if (d.cfg.IsSelfHosted()) return;
  r.Get("/callback/realme", bind(d.h, handler::RealMeCallbackRedirect));
}

}  // namespace server
