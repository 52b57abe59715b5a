// The tasks hub.
#include "handler/dashboard/tasks_hub.h"

#include "handler/bond/bond_connection.h"
#include "handler/dashboard/counts.h"
#include "handler/helpers.h"
#include "jurisdiction/context.h"
#include "templates/dashboard/tasks_hub.h"

namespace handler {

void UITasksHub(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  html::TasksHubData d;
  d.IsNZ = jurisdiction::IsNZ(req.ctx);
  d.ArrearsCount = countTenanciesInArrears(h, owner);
  if (d.IsNZ) {
    d.BondLodgeCount = countTenanciesNeedingBondLodge(h, owner);
    d.BondConnected = hasValidBondConnection(h, owner);
  }
  d.ActiveTenancies = countActiveTenancies(h, owner);
  d.PropertyCount = countProperties(h, owner);
  render(res, req, [&](html::Html& b) { html::TasksHubPage(b, req.ctx, d); });
}

}  // namespace handler
