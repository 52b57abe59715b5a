// The inspections area's routes: the list and form, a property's checklist, the working page
// with its item and photo routes, and a tenancy's inspections tab.
#pragma once

#include "handler/handler.h"
#include "http/router.h"

namespace server {

void addInspectionRoutes(http::Router& app, handler::Handler& h);
// The tenant's inspection link: its page, the acknowledgement and the photos (no sign-in; the
// token is the credential).
void addInspectionLinkRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
