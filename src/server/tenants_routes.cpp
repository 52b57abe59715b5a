// The tenants' routes.
#include "server/tenants_routes.h"

#include <string>

#include "handler/tenants/recharges.h"
#include "handler/tenants/tenants.h"
#include "server/routes.h"

namespace server {

// Binds three groups of paths to free handler functions that share the one handler h: the tenant
// pages and the recharge pages on app, and the JSON calls on api. Each group builds its base path
// once from the caller's prefix, so "/app" gives "/app/tenants" and an empty prefix gives
// "/tenants" for a router that is already mounted deeper.
void addTenantRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix,
                     std::string_view apiPrefix) {
  std::string p = std::string(appPrefix) + "/tenants";
  app.Get(p, bind(h, handler::UITenantsList));
  app.Post(p, bind(h, handler::UITenantCreate));
  app.Get(p + "/new", bind(h, handler::UITenantNew));
  app.Get(p + "/search", bind(h, handler::UITenantSearch));
  app.Post(p + "/{id}", bind(h, handler::UITenantUpdate));
  app.Delete(p + "/{id}", bind(h, handler::UITenantDelete));
  app.Get(p + "/{id}/edit", bind(h, handler::UITenantEdit));
  // Deleting by POST has a path and handler of its own beside the DELETE route, since an HTML form
  // can only send GET or POST.
  app.Post(p + "/{id}/delete", bind(h, handler::UITenantDeletePost));
  app.Post(p + "/{id}/deactivate", bind(h, handler::UITenantDeactivate));
  app.Post(p + "/{id}/reactivate", bind(h, handler::UITenantReactivate));

  // Here {id} is the tenancy and {rid} the recharge. GET "/new" also fits "/{rid}", so the fixed
  // segment has to win in the router.
  std::string r = std::string(appPrefix) + "/tenancies/{id}/recharges";
  app.Get(r, bind(h, handler::UITenancyRechargesList));
  app.Post(r, bind(h, handler::UITenancyRechargeCreate));
  app.Get(r + "/new", bind(h, handler::UITenancyRechargeNew));
  app.Get(r + "/{rid}", bind(h, handler::UITenancyRechargeView));
  app.Post(r + "/{rid}/send", bind(h, handler::UITenancyRechargeSend));
  app.Post(r + "/{rid}/paid", bind(h, handler::UITenancyRechargeMarkPaid));

  std::string a = std::string(apiPrefix) + "/tenants";
  // The root answers with and without a trailing slash.
  api.Get(a, bind(h, handler::ListTenants));
  api.Get(a + "/", bind(h, handler::ListTenants));
  api.Post(a, bind(h, handler::CreateTenant));
  api.Post(a + "/", bind(h, handler::CreateTenant));
  api.Get(a + "/{id}", bind(h, handler::GetTenant));
  api.Put(a + "/{id}", bind(h, handler::UpdateTenant));
  api.Delete(a + "/{id}", bind(h, handler::DeleteTenant));
}

}  // namespace server
