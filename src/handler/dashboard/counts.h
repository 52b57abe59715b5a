// The small counts the dashboard and the tasks hub share, each from readCurrentFigures (every
// tenancy read on its own property's today) in its own read-only owner transaction; 0 when it
// fails. "Current": a tenancy ending today still counts.
#pragma once
#include <string_view>

#include "handler/handler.h"

namespace handler {

int countActiveTenancies(Handler& h, std::string_view ownerID);
int countProperties(Handler& h, std::string_view ownerID);
// Current tenancies with rent that the arrears engine finds in arrears.
int countTenanciesInArrears(Handler& h, std::string_view ownerID);
// Current tenancies with a bond amount above 0 that is not lodged.
int countTenanciesNeedingBondLodge(Handler& h, std::string_view ownerID);

}  // namespace handler
