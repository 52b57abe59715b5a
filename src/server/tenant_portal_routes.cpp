// The tenant portal: the my-tenancy page with its posts and downloads, the inspection pages and the
// maintenance form with its photos, and the neighbourhood explorer.
#include "server/tenant_portal_routes.h"

#include "handler/tenant_portal/inspection.h"
#include "handler/tenant_portal/maintenance.h"
#include "handler/tenant_portal/neighbourhood.h"
#include "handler/tenant_portal/tenancy.h"

namespace server {

void addTenantPortalRoutes(http::Router& g, const RouterDeps& d, const std::string& p) {
  if (d.cfg.IsSelfHosted()) return;
  g.Get(p + "/apply/my-tenancy", bind(d.h, handler::UITenantPortalTenancyPage));
  g.Post(p + "/apply/my-tenancy/message", bind(d.h, handler::UITenantPortalTenancyMessagePost));
  g.Post(p + "/apply/my-tenancy/receipt-pref", bind(d.h, handler::UITenantPortalReceiptPrefPost));
  // The id with ".pdf" behind it: "/apply/receipt/<txn id>.pdf".
  g.Get(p + "/apply/receipt/{txnFile}", bind(d.h, handler::UITenantPortalReceiptPDF));
  g.Get(p + "/apply/documents/tenancy/{docID}", bind(d.h, handler::UITenantPortalTenancyDocDownload));
  g.Get(p + "/apply/inspections/{id}", bind(d.h, handler::UITenantPortalInspectionView));
  g.Post(p + "/apply/inspections/{id}/acknowledge", bind(d.h, handler::UITenantPortalInspectionAcknowledge));
  g.Get(p + "/apply/inspections/{id}/items/{itemID}/photo", bind(d.h, handler::UITenantPortalInspectionItemPhoto));
  g.Get(p + "/apply/maintenance", bind(d.h, handler::UITenantPortalMaintenancePage));
  g.Post(p + "/apply/maintenance", bind(d.h, handler::UITenantPortalMaintenanceSubmit));
  g.Post(p + "/apply/maintenance/{id}/photo", bind(d.h, handler::UITenantPortalMaintenancePhotoUpload));
  g.Get(p + "/apply/maintenance/{id}/photo/{photoID}", bind(d.h, handler::UITenantPortalMaintenancePhoto));
  g.Get(p + "/apply/neighbourhood", bind(d.h, handler::UITenantPortalNeighbourhood));
}

}  // namespace server
