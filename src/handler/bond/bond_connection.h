// The owner's connection to the government bond service, as other features ask about it.
#pragma once
#include <string_view>

#include "handler/handler.h"

namespace handler {

// Whether the owner holds a usable bond-service connection: a bond_connections row whose status
// is not "EXPIRED" and whose token expires more than 5 minutes from now. False when the read fails.
bool hasValidBondConnection(Handler& h, std::string_view ownerID);

}  // namespace handler
