// The tasks hub.
#include "handler/dashboard/tasks_hub.h"

#include "handler/activity.h"
#include "handler/bond/bond_connection.h"
#include "handler/dashboard/counts.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/context.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/dashboard/tasks_hub.h"

namespace handler {

void UITasksHub(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  html::TasksHubData d;
  d.IsNZ = jurisdiction::IsNZ(req.ctx);
  d.CanSign = signingAvailability(h) == html::Signing::Possible;
  // One read-only transaction: the counts in one statement, the bond connection, and the current
  // tenancies' arrears from their kept totals and rent schedules.
  try {
    const std::string today = ownerToday(h, owner);
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      const OwnerCounts counts = readOwnerCounts(q, today, d.IsNZ);
      d.ActiveTenancies = counts.activeTenancies;
      d.PropertyCount = counts.properties;
      if (d.IsNZ) {
        d.BondLodgeCount = counts.bondsToLodge;
        d.BondConnected = hasValidBondConnection(h, q);
      }
      d.ArrearsCount = tenanciesInArrears(readOwnerArrears(q, today));
    });
  } catch (const std::exception& e) {
    logging::Warn("tasks hub: counts failed", {{"owner", owner}, {"err", e.what()}});
    d.ActiveTenancies = d.PropertyCount = d.BondLodgeCount = d.ArrearsCount = 0;
    d.BondConnected = false;
  }
  render(res, req, [&](html::Html& b) { html::TasksHubPage(b, req.ctx, d); });
}

}  // namespace handler
