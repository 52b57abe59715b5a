// The counts the dashboard and the tasks hub share.
#include "handler/dashboard/counts.h"

#include <functional>
#include <string>

#include "handler/activity.h"
#include "handler/dashboard/dashboard.h"
#include "jurisdiction/todays.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// One figure of readCurrentFigures, each tenancy on its property's today; 0 when it fails.
int countOf(Handler& h, std::string_view ownerID, const char* what,
            const std::function<std::int64_t(const CurrentFigures&)>& pick) {
  // The try also covers finding the owner's jurisdiction and the todays, so a failure there gives
  // 0 as well.
  try {
    const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
    std::int64_t n = 0;
    // The whole set of figures is read, arrears included, and pick then takes one number, so each
    // count costs a full read. A caller needing several figures can take them from a single
    // readCurrentFigures.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { n = pick(readCurrentFigures(q, todays)); });
    return static_cast<int>(n);
  } catch (const std::exception& e) {
    // The returned 0 looks the same as a true count of none; this warning, named by what, is the
    // only sign of the failure.
    logging::Warn("dashboard: count failed", {{"count", what}, {"err", e.what()}});
    return 0;
  }
}

}  // namespace

int countActiveTenancies(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "active tenancies", [](const CurrentFigures& f) { return f.figures.tenancies; });
}

int countProperties(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "properties", [](const CurrentFigures& f) { return f.figures.properties; });
}

int countTenanciesNeedingBondLodge(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "bonds to lodge", [](const CurrentFigures& f) { return f.figures.bondsUnlodged; });
}

// Taken from beside figures, not inside it: this number comes from the arrears work, not the
// summed steps.
int countTenanciesInArrears(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "tenancies in arrears", [](const CurrentFigures& f) { return f.inArrears; });
}

}  // namespace handler
