// The tasks hub.
#include "handler/dashboard/tasks_hub.h"

#include "handler/activity.h"
#include "handler/bond/bond_connection.h"
#include "handler/dashboard/dashboard.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/context.h"
#include "jurisdiction/todays.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/dashboard/tasks_hub.h"

namespace handler {

void UITasksHub(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = req.ctx.ownerID;
  html::TasksHubData d;
  d.IsNZ = jurisdiction::IsNZ(req.ctx);
  d.CanSign = signingAvailability(h) == html::Signing::Possible;
  // One read-only transaction: the home page's figures and arrears over the current tenancies (each
  // on its property's today, from the kept steps and arrears rows) and the bond connection.
  try {
    const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      const CurrentFigures current = readCurrentFigures(q, todays);
      d.ActiveTenancies = static_cast<int>(current.figures.tenancies);
      d.PropertyCount = static_cast<int>(current.figures.properties);
      if (d.IsNZ) {
        d.BondLodgeCount = static_cast<int>(current.figures.bondsUnlodged);
        d.BondConnected = hasValidBondConnection(h, q);
      }
      d.ArrearsCount = current.inArrears;
    });
  } catch (const std::exception& e) {
    logging::Warn("tasks hub: counts failed", {{"owner", owner}, {"err", e.what()}});
    d.ActiveTenancies = d.PropertyCount = d.BondLodgeCount = d.ArrearsCount = 0;
    d.BondConnected = false;
  }
  render(res, req, [&](html::Html& b) { html::TasksHubPage(b, req.ctx, d); });
}

}  // namespace handler
