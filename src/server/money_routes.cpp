// The money area's routes: the expense list, forms and posts, and the water-charge form.
#include "server/money_routes.h"

#include <string>

#include "handler/money/expenses.h"
#include "server/routes.h"

namespace server {

void addMoneyRoutes(http::Router& app, handler::Handler& h, std::string_view appPrefix) {
  std::string e = std::string(appPrefix) + "/expenses";
  app.Get(e, bind(h, handler::UIExpensesList));
  app.Post(e, bind(h, handler::UIExpenseCreate));
  app.Get(e + "/new", bind(h, handler::UIExpenseNew));
  app.Get(e + "/water-charge/new", bind(h, handler::UIWaterChargeNew));
  app.Get(e + "/{id}/edit", bind(h, handler::UIExpenseEdit));
  app.Post(e + "/{id}", bind(h, handler::UIExpenseUpdate));
  app.Post(e + "/{id}/delete", bind(h, handler::UIExpenseDelete));
}

}  // namespace server
