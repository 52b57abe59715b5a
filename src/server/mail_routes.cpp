// The mail routes.
#include "server/mail_routes.h"

#include "handler/mail/unsubscribe.h"
#include "server/routes.h"

namespace server {

void addMailRoutes(http::Router& r, handler::Handler& h) {
  // Recipient unsubscribe links: GET only asks; the POST (the page's button, or a mail program's
  // RFC 8058 one-click post) records.
  r.Get("/unsub/{token}", bind(h, handler::UIUnsubscribePage));
  r.Post("/unsub/{token}", bind(h, handler::UIUnsubscribeConfirm));
}

}  // namespace server
