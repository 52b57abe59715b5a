// The reminders' routes.
#include "server/reminders_routes.h"

#include "handler/reminders/reminders.h"
#include "server/routes.h"

namespace server {

void addReminderRoutes(http::Router& app, http::Router& api, handler::Handler& h) {
  (void)app;
  api.Get("/reminders", bind(h, handler::ListReminders));
  api.Post("/reminders", bind(h, handler::CreateReminder));
  api.Put("/reminders/{id}", bind(h, handler::UpdateReminder));
  api.Delete("/reminders/{id}", bind(h, handler::DeleteReminder));
}

}  // namespace server
