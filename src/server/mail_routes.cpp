// The mail routes.
#include "server/mail_routes.h"

#include <memory>

#include "handler/mail/ses_webhook.h"
#include "handler/mail/unsubscribe.h"
#include "server/routes.h"

namespace server {

void addMailRoutes(http::Router& r, handler::Handler& h) {
  // Recipient unsubscribe links: GET only asks; the POST (the page's button, or a mail program's
  // RFC 8058 one-click post) records.
  r.Get("/unsub/{token}", bind(h, handler::UIUnsubscribePage));
  r.Post("/unsub/{token}", bind(h, handler::UIUnsubscribeConfirm));

  // Bounce and complaint reports of the mail service through its notification topic.
  auto sns = std::make_shared<handler::SNSVerifier>();
  auto ses = [&h, sns](http::Request& req, http::Response& res) { handler::SESWebhook(h, *sns, req, res); };
  r.Post("/webhooks/ses", ses);
  r.Post("/callback/ses", ses);
}

}  // namespace server
