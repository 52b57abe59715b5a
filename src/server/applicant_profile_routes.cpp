// The applicant's rental profile, its documents, income, identity check and shares (cloud edition).
#include "server/applicant_profile_routes.h"

#include "handler/portals/applicant_documents.h"
#include "handler/portals/applicant_profile.h"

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
}

void addApplicantPublicShareRoutes(http::Router&, const RouterDeps& d, const std::string&) {
  if (d.cfg.IsSelfHosted()) return;
}

}  // namespace server
