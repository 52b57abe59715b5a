// The public Xero page.
#include "handler/public/integrations_xero.h"

#include "antispam/antispam.h"
#include "handler/helpers.h"
#include "templates/public/integrations_xero.h"

namespace handler {

void UIIntegrationsXero(Handler& h, http::Request& req, http::Response& res) {
  // Made for each request from the site's secret key and the handler's clock, so two renderings do
  // not share a token.
  const html::SafeHtml fields = antispam::HiddenFields(antispam::Challenge(h.cfg().SecretKey, h.clock()));
  render(res, req, [&](html::Html& b) { html::IntegrationsXeroPage(b, req.ctx, fields); });
}

}  // namespace handler
