// The small counts the dashboard and the tasks hub share. Each runs in its own read-only owner
// transaction and reads 0 when it fails. "Current" is tenancy::CurrentTenancySQL against the
// owner's today: a tenancy ending today still counts.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

#include "arrears/arrears.h"
#include "handler/handler.h"

namespace handler {

int countActiveTenancies(Handler& h, std::string_view ownerID);
int countProperties(Handler& h, std::string_view ownerID);
// Current tenancies with rent that the arrears engine finds in arrears.
int countTenanciesInArrears(Handler& h, std::string_view ownerID);
// Current tenancies with a bond amount above 0 that is not lodged.
int countTenanciesNeedingBondLodge(Handler& h, std::string_view ownerID);

// The counts above but the arrears, inside the caller's owner read (q.OwnerID()), from one
// statement; today: the owner's local date (ownerToday). The bonds to lodge are read only when
// withBonds. Throws the store's errors.
struct OwnerCounts {
  int activeTenancies = 0, properties = 0, bondsToLodge = 0;
};
OwnerCounts readOwnerCounts(store::Querier& q, const std::string& today, bool withBonds);
// How many of the arrears loader's tenancies (loadOwnerArrears, readOwnerArrears) owe.
int tenanciesInArrears(const std::unordered_map<std::string, arrears::ArrearsResult>& owed);

}  // namespace handler
