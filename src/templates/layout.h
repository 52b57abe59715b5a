// The page layouts: the public document (Base) with its language switcher, canonical links and
// navigation bar, and the signed-in application shell (App) around every /app page.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The three-language switch (links to /set-language/{locale}).
void langSwitcher(Html& h, const http::RequestContext& ctx);
// Canonical and alternate-language links of a public page (belongs in the head).
void canonicalTags(Html& h, const http::RequestContext& ctx);

// The footer a page built on Base ends with: the public site's (its product, resources and legal
// links, and the sign-up button), or only the legal links and the year, for a page a customer's
// client reads (an owner is not a prospect of the product).
enum class BaseFooter { Public, LegalOnly };
// The whole document around a public page; children are the page's content.
void Base(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
          const Component& children, BaseFooter footer = BaseFooter::Public);
// The public site's top navigation bar.
void pubNav(Html& h, const http::RequestContext& ctx);

struct AppArgs {
  std::string title{};   // shown as "<title> - TallowBrook"
  std::string active{};  // the page's sidebar item key
  std::string flash{};   // flash value; empty: the request's flash
  // The zone of the property or tenancy the page is about (IANA name): the printed footer's date is
  // that place's. Empty: the account's zone.
  std::string zone{};
};
// The whole document around a signed-in page; children are the page's content inside <main>.
void App(Html& h, const http::RequestContext& ctx, const AppArgs& args, const Component& children);

// A whole page for an error answer to a browser: what happened, the handler's own short message
// when it has one (never for 5xx), and a way back. In the application shell when someone is
// signed in, else in the public document.
void ErrorPage(Html& h, const http::RequestContext& ctx, int status, std::string_view detail);

// The flash banner for a flash value (nothing for an empty value).
void flashBanner(Html& h, const http::RequestContext& ctx, std::string_view flash);

}  // namespace html
