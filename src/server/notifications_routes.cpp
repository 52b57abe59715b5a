// The notification centre's routes.
#include "server/notifications_routes.h"

#include <string>

#include "handler/notifications/bell.h"
#include "handler/notifications/prefs.h"
#include "server/routes.h"

namespace server {

// Registers the notification pages on the routers it is given, binding the shared handler h to a
// free function for each method and path. Signed-in routes and public unsubscribe links are added
// by separate functions, so the caller can mount them on different routers.
void addNotificationRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/notifications/count", bind(h, handler::UINotificationsCount));
  app.Get("/app/notifications", bind(h, handler::UINotificationsPanel));
  app.Post("/app/notifications/read-all", bind(h, handler::UINotificationsReadAll));
  app.Post("/app/notifications/{id}/read", bind(h, handler::UINotificationMarkRead));
  app.Delete("/app/notifications/{id}", bind(h, handler::UINotificationDelete));

  app.Get("/app/settings/notifications", bind(h, handler::UISettingsNotifications));
  app.Post("/app/settings/notifications", bind(h, handler::UISettingsNotificationsSave));
  app.Post("/app/settings/notifications/test", bind(h, handler::UINotificationSendTest));
}

void addNotificationLinkRoutes(http::Router& r, handler::Handler& h) {
  // One handler serves both methods and both path forms, so it must tell GET from POST itself and
  // cope with a missing token.
  for (std::string p : {"/notifications/unsubscribe", "/notifications/unsubscribe/{token}"}) {
    r.Get(p, bind(h, handler::UINotificationUnsubscribe));
    r.Post(p, bind(h, handler::UINotificationUnsubscribe));
  }
}

}  // namespace server
