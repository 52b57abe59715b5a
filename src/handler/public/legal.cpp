// The legal and policy pages.
#include "handler/public/legal.h"

#include "handler/helpers.h"
#include "jurisdiction/context.h"
#include "templates/public/legal.h"

namespace handler {

// Six handlers each render one policy page from the request's context, and none of them uses the
// Handler. The privacy and terms handlers also read the country from that context and pass it to
// the template, which is how one function can serve either country's document.
void UIPrivacyPage(Handler&, http::Request& req, http::Response& res) {
  const std::string country(jurisdiction::CountryFromContext(req.ctx));
  render(res, req, [&](html::Html& b) { html::PrivacyPage(b, req.ctx, country); });
}

void UITermsPage(Handler&, http::Request& req, http::Response& res) {
  // The lambda takes country by reference, so it is a named local that lives until render returns.
  const std::string country(jurisdiction::CountryFromContext(req.ctx));
  render(res, req, [&](html::Html& b) { html::TermsPage(b, req.ctx, country); });
}

void UISecurityPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::SecurityPage(b, req.ctx); });
}

void UIEthicsPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::EthicsPage(b, req.ctx); });
}

void UIComplaintsPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::ComplaintsPage(b, req.ctx); });
}

void UICDRPolicyPage(Handler&, http::Request& req, http::Response& res) {
  render(res, req, [&](html::Html& b) { html::CDRPolicyPage(b, req.ctx); });
}

}  // namespace handler
