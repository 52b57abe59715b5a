// The notification centre's routes: the bell and the preferences page in a signed-in /app group,
// the unsubscribe page on the public site.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// On app: the bell under /app/notifications and the preferences under /app/settings/notifications.
void addNotificationRoutes(http::Router& app, handler::Handler& h);
// On the landlord router's public part: GET and POST /notifications/unsubscribe[/{p}] (GET asks,
// POST writes; the POST passes the CSRF check).
void addNotificationLinkRoutes(http::Router& r, handler::Handler& h);

}  // namespace server
