// The reminders' routes.
#include "server/reminders_routes.h"

#include "handler/reminders/pages.h"
#include "handler/reminders/reminders.h"
#include "server/routes.h"

namespace server {

// The pages update a reminder by POST because an HTML form cannot send PUT, while the API uses
// PUT. "/app/reminders/new" meets no rival pattern, as no GET is bound to "/app/reminders/{id}".
void addReminderRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  app.Get("/app/reminders", bind(h, handler::UIRemindersList));
  app.Get("/app/reminders/new", bind(h, handler::UIReminderNew));
  app.Post("/app/reminders", bind(h, handler::UIReminderCreate));
  app.Get("/app/reminders/{id}/edit", bind(h, handler::UIReminderEdit));
  app.Post("/app/reminders/{id}", bind(h, handler::UIReminderUpdate));
  app.Delete("/app/reminders/{id}", bind(h, handler::UIReminderDelete));
  app.Post("/app/reminders/{id}/toggle", bind(h, handler::UIReminderToggle));

  // The root answers with and without a trailing slash.
  api.Get("/reminders", bind(h, handler::ListReminders));
  // The two spellings are separate patterns to the router, so each method on the root is bound
  // twice. The {id} routes below have the one form without a trailing slash.
  api.Get("/reminders/", bind(h, handler::ListReminders));
  api.Post("/reminders", bind(h, handler::CreateReminder));
  api.Post("/reminders/", bind(h, handler::CreateReminder));
  api.Put("/reminders/{id}", bind(h, handler::UpdateReminder));
  api.Delete("/reminders/{id}", bind(h, handler::DeleteReminder));
}

}  // namespace server
