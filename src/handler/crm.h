// The communications log as other features write to it: a mail sent about a tenancy.
#pragma once
#include <string_view>

#include "handler/handler.h"

namespace handler {

// Records an "email" entry for the tenancy (with its property and primary tenant) in the owner's
// communications log: "[Email sent: <title>]", a blank line and the body, cut to 4000 bytes
// followed by "..." when longer. A failure is logged and reported as false, never thrown.
bool logCommToCRM(Handler& h, std::string_view ownerID, std::string_view tenancyID, std::string_view title,
                  std::string_view body);

}  // namespace handler
