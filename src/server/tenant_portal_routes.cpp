// The tenant portal: the my-tenancy page with its posts and downloads, the inspection pages and the
// maintenance form with its photos, and the neighbourhood explorer.
#include "server/tenant_portal_routes.h"

#include "handler/portals/my_tenancy.h"
#include "handler/portals/neighbourhood.h"
#include "handler/portals/tenant_inspection.h"
#include "handler/portals/tenant_maintenance.h"

namespace server {

void tenantPortalRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  g.Get(p + "/apply/my-tenancy", bind(d.h, handler::UIApplicantMyTenancyPage));
  g.Post(p + "/apply/my-tenancy/message", bind(d.h, handler::UIApplicantMyTenancyMessagePost));
  g.Post(p + "/apply/my-tenancy/receipt-pref", bind(d.h, handler::UIApplicantReceiptPrefPost));
  // The id with ".pdf" behind it: "/apply/receipt/<txn id>.pdf".
  g.Get(p + "/apply/receipt/{txnFile}", bind(d.h, handler::UIApplicantReceiptPDF));
  g.Get(p + "/apply/documents/tenancy/{docID}", bind(d.h, handler::UIApplicantTenancyDocDownload));
  g.Get(p + "/apply/inspections/{id}", bind(d.h, handler::UIApplicantInspectionView));
  g.Post(p + "/apply/inspections/{id}/acknowledge", bind(d.h, handler::UIApplicantInspectionAcknowledge));
  g.Get(p + "/apply/inspections/{id}/items/{itemID}/photo", bind(d.h, handler::UIApplicantInspectionItemPhoto));
  g.Get(p + "/apply/maintenance", bind(d.h, handler::UIApplicantMaintenancePage));
  g.Post(p + "/apply/maintenance", bind(d.h, handler::UIApplicantMaintenanceSubmit));
  g.Post(p + "/apply/maintenance/{id}/photo", bind(d.h, handler::UIApplicantMaintenancePhotoUpload));
  g.Get(p + "/apply/maintenance/{id}/photo/{photoID}", bind(d.h, handler::UIApplicantMaintenancePhoto));
  g.Get(p + "/apply/neighbourhood", bind(d.h, handler::UIApplicantNeighbourhood));
}

}  // namespace server
